/*
 * Tests how a fetched page becomes one banner line and how the banner's address is found.
 * PageToBanner starts the text with a ten-space gap. It turns line breaks into two spaces, decodes
 * entities, maps some tags to the gap and drops others. It also collects each link as
 * "description:absolute address" and sets an error for an empty or oversized page. BannerAddress
 * builds a channel's banner address from the first address in its topic.
 */
#include "services/page_banner.h"

#include <gtest/gtest.h>

namespace torva::services {
namespace {

// Every banner text begins with this gap, and the tags that act as breaks add it again.
const std::string kGap(10, ' ');

TEST(PageToBanner, TextAndEntities) {
  const UrlParts url = SplitUrl("http://www.example.org/chan/x.motd");
  struct Case {
    std::string page, text;
  };
  // A numeric entity must give a byte from 1 to 255: "&#65;" is "A", while "&#0;" and "&#300;"
  // keep only '#' and the digits. An unknown named entity becomes '*'. A lone '&' followed by a
  // space stays as it is. <br>, </P> and </h2> each add the gap, while <h1>, <font> and tabs leave
  // nothing.
  const Case cases[] = {
      {"Hello", kGap + "Hello"},
      {"a\r\nb", kGap + "a  b"},
      {"x&copy;y", kGap + "x(c)y"},
      {"&#65;", kGap + "A"},
      {"&#;", kGap + "&#"},
      {"&#zz;", kGap + "#zz"},
      // Only a byte of text: never a NUL, nothing beyond 255.
      {"a&#0;b&#300;", kGap + "a#0b#300"},
      {"&bogus;x", kGap + "*x"},
      {"a & b", kGap + "a & b"},
      {"a&amp; b", kGap + "a&b"},
      {"&lt;tag&gt;&nbsp;", kGap + "<tag> "},
      {"one<br>two</P>three<h1>t</h2>", kGap + "one" + kGap + "two" + kGap + "threet" + kGap},
      {"<font color=\"red\">red</font>", kGap + "red"},
      {"tab\there\x01", kGap + "tabhere"},
  };
  for (const Case& c : cases) {
    const BannerPage b = PageToBanner(c.page, url);
    EXPECT_EQ(b.text, c.text) << c.page;
    EXPECT_TRUE(b.error.empty()) << c.page;
  }
}

// A colon in a description becomes '-', and surrounding spaces and line breaks are trimmed. A
// relative link resolves against the page's "/chan/" directory and a leading '/' resolves against
// the host. A link with empty text is dropped, and one with only a space gets "<No Description>".
TEST(PageToBanner, LinksAreCollectedAndMadeAbsolute) {
  const UrlParts url = SplitUrl("http://www.example.org/chan/x.motd");
  const BannerPage b = PageToBanner(
      "<a href=\"news.html\">Today: news</a> "
      "<A HREF=\"/top.html\">  Top\r\n</a>"
      "<a href=\"news.html\">Today: news</a>"
      "<a href=\"http://other.example/\">Other</a><a href=\"http://other.example/\">Other</a>"
      "<a href=\"empty.html\"></a>"
      "<a href=\"blank.html\"> </a>",
      url);
  const std::vector<std::string> expected = {
      "Today- news:http://www.example.org/chan/news.html",
      "Top:http://www.example.org/top.html",
      "Other:http://other.example/",
      "Other:http://other.example/",
      "<No Description>:http://www.example.org/chan/blank.html",
  };
  EXPECT_EQ(b.links, expected);
  // A line break inside a link is a space in the text too.
  EXPECT_EQ(b.text, kGap + "Today: news   Top  Today: newsOtherOther ");
}

TEST(PageToBanner, RefusesEmptyAndOversizedPages) {
  const UrlParts url = SplitUrl("http://h/x.motd");
  EXPECT_EQ(PageToBanner("", url).error, kPageInvalid);
  // 65510 bytes is refused and 65509 is accepted. The accepted text is 65509 + 10 gap = 65519
  // bytes.
  EXPECT_EQ(PageToBanner(std::string(65510, 'a'), url).error, kPageTooLarge);
  const BannerPage fits = PageToBanner(std::string(65509, 'a'), url);
  EXPECT_TRUE(fits.error.empty());
  EXPECT_EQ(fits.text.size(), 65519u);
}

// The channel name is lowercased and takes the place of the file name in the topic address's
// directory, with ".motd" added. A bare host gets "/" as its directory, and a topic without an
// address gives an empty string.
TEST(BannerAddress, FromTheChannelTopic) {
  EXPECT_EQ(BannerAddress("Welcome! see http://www.example.org/pages/index.html for news", "#Thai"),
            "http://www.example.org/pages/#thai.motd");
  EXPECT_EQ(BannerAddress("http://host:8080", "#A"), "http://host:8080/#a.motd");
  EXPECT_EQ(BannerAddress("no address here", "#a"), "");
}

}  // namespace
}  // namespace torva::services
