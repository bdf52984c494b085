#pragma once
// A fetched web page turned into the text of a channel's scrolling banner and the list of
// links it holds, and the banner address a channel's topic points at.
//
//   auto banner = services::PageToBanner(body, services::SplitUrl(url));
//   if (banner.error.empty()) show(banner.text, banner.links);   // "Title:http://..."

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "services/url_parts.h"

namespace torva::services {

// A page is kept with 10 terminating zero bytes; a page that reaches this size with them
// is refused.
inline constexpr std::size_t kMaxBannerPageBytes = 65520;
inline constexpr std::size_t kPageTerminatorBytes = 10;
// The longest description kept for one link.
inline constexpr std::size_t kMaxLinkDescription = 128;

// The refusals, shown in a message box.
inline constexpr std::string_view kPageTooLarge = "HTML Stream is limited in this version... this URL is too large";
inline constexpr std::string_view kPageInvalid = "Invalid HTML Stream";

struct BannerPage {
  std::string text;                // plain text, starting with 10 spaces
  std::vector<std::string> links;  // "description:address", in page order
  std::string error;               // set when the page was refused; text and links are empty
};

// Plain text of the page: tags dropped (line breaks, paragraph and heading ends become
// gaps of 10 spaces), entities replaced, links collected with relative addresses made
// absolute against the page's host and directory.
BannerPage PageToBanner(std::string_view page, const UrlParts& page_url);

// The banner address of a channel whose topic names a web address: that address's host
// and directory, the channel name in lower case and ".motd". Empty when the topic holds
// no "http://".
std::string BannerAddress(std::string_view topic, std::string_view channel);

}  // namespace torva::services
