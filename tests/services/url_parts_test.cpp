/*
 * Tests SplitUrl, which cuts an address into a lowercased scheme, host, directory, name, extension
 * and scheme code. An address without a scheme is taken as http, text after a space is ignored,
 * and repeated slashes collapse to one. The extension is only what follows the last dot, as in
 * "x.tar" plus ".gz". The relative helpers give the directory and file without the leading slash.
 */
#include "services/url_parts.h"

#include <gtest/gtest.h>

namespace torva::services {
namespace {

TEST(SplitUrl, CutsAddressesIntoTheirParts) {
  struct Case {
    std::string url, scheme, host, directory, name, extension;
    UrlScheme code;
  };
  const Case cases[] = {
      {"http://www.example.org/docs/page.html", "http", "www.example.org", "/docs/", "page", ".html", UrlScheme::kHttp},
      {"HTTP://Example.org", "http", "Example.org", "/", "", "", UrlScheme::kHttp},
      // A last segment without a dot is a directory.
      {"http://host:8080//a/b/readme", "http", "host:8080", "/a/b/", "readme/", "", UrlScheme::kHttp},
      {"www.example.com/x.tar.gz trailing words", "http", "www.example.com", "/", "x.tar", ".gz", UrlScheme::kHttp},
      {"ftp://files.example/pub/", "ftp", "files.example", "/pub/", "", "", UrlScheme::kFtp},
      {"irc://irc.example.net/#thai", "irc", "irc.example.net", "/", "#thai/", "", UrlScheme::kOther},
  };
  for (const Case& c : cases) {
    const UrlParts p = SplitUrl(c.url);
    EXPECT_EQ(p.scheme, c.scheme) << c.url;
    EXPECT_EQ(p.host, c.host) << c.url;
    EXPECT_EQ(p.directory, c.directory) << c.url;
    EXPECT_EQ(p.name, c.name) << c.url;
    EXPECT_EQ(p.extension, c.extension) << c.url;
    EXPECT_EQ(p.scheme_code, c.code) << c.url;
  }
  const UrlParts p = SplitUrl("http://h/docs/a/page.html");
  EXPECT_EQ(p.RelativePath(), "docs/a/");
  EXPECT_EQ(p.RelativeFile(), "docs/a/page.html");
}

}  // namespace
}  // namespace torva::services
