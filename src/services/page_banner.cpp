/*
 * Turns a fetched HTML page into banner text plus a list of "description:address" links, and
 * builds the banner address that a channel topic points at. PageToBanner refuses empty or
 * oversized pages, then Converter walks the page once with pos_. Line breaks become spaces, '&'
 * goes to Entity, '<' goes to Tag, and other bytes are copied. Tag opens a link and EndLink closes
 * it, so address_, description_ and in_link_ carry state between the two. Relative link addresses
 * are made absolute with the page's UrlParts.
 */
#include "services/page_banner.h"

#include <algorithm>
#include <charconv>

#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::services {
namespace {

constexpr std::string_view kGap = "          ";  // 10 spaces

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// The replacement of an entity name (lower case, without '&' and ';').
std::string EntityText(std::string_view name) {
  if (name == "amp") return "&";
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "nbsp") return " ";
  if (name == "copy") return "(c)";
  if (name == "#") return "&#";
  if (name.starts_with('#')) {
    const std::string_view digits = name.substr(1);
    int code = -1;
    // from_chars must consume every digit. "&#65;" gives name "#65" and the byte 65, while
    // "&#300;" or "&#6x;" keep their name as written, without the '&'.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    // A byte of text only: no NUL and nothing beyond one byte.
    if (ec == std::errc() && end == digits.data() + digits.size() && code > 0 && code < 256)
      return std::string(1, static_cast<char>(code));
    return std::string(name);
  }
  // Any other name, such as "quot", becomes '*'.
  return "*";
}

class Converter {
 public:
  Converter(std::string_view page, const UrlParts& url) : page_(page), url_(url) {}

  BannerPage Run() {
    BannerPage out;
    out.text.reserve(page_.size() + kGap.size());
    out.text = kGap;
    while (pos_ < page_.size()) {
      const char c = page_[pos_++];
      if (IsLineBreak(c)) {
        out.text += ' ';
        if (in_link_ && description_.size() < kMaxLinkDescription) description_ += ' ';
      } else if (c == '&') {
        Entity(out.text);
      } else if (c == '<') {
        Tag(out);
      } else {
        // Control bytes still enter the description but not the text; the unsigned cast keeps
        // bytes 128 and up, which a signed char holds as negative.
        if (in_link_ && description_.size() < kMaxLinkDescription) description_ += c;
        if (static_cast<unsigned char>(c) >= 32) out.text += c;
      }
    }
    return out;
  }

 private:
  void Entity(std::string& text) {
    // An '&' before a space stays literal, and Run copies the space.
    if (pos_ < page_.size() && page_[pos_] == ' ') {
      text += '&';
      return;
    }
    const std::size_t start = pos_;
    while (pos_ < page_.size() && page_[pos_] != '\0' && page_[pos_] != ' ' && page_[pos_] != ';') ++pos_;
    const std::string name = text::LowerAZ(page_.substr(start, pos_ - start));
    while (pos_ < page_.size() && (page_[pos_] == '\0' || page_[pos_] == ' ' || page_[pos_] == ';')) ++pos_;
    text += EntityText(name);
  }

  void Tag(BannerPage& out) {
    const std::size_t close = page_.find('>', pos_);
    const std::string_view tag = page_.substr(pos_, close == std::string_view::npos ? page_.npos : close - pos_);
    pos_ = close == std::string_view::npos ? page_.size() : close + 1;
    const std::size_t equals = tag.find('=');
    // Tags without '=' are compared whole, so "br /" does not match, and every name starting "/h",
    // "/head" included, adds a gap.
    if (equals == std::string_view::npos) {
      const std::string name = text::LowerAZ(tag);
      if (name == "/a")
        EndLink(out.links);
      else if (name == "br" || name == "/p" || name.starts_with("/h"))
        out.text += kGap;
      return;
    }
    // The name runs to the first '"' or '=' with trailing blanks trimmed, so <A HREF = "x.htm">
    // matches. Any other tag carrying '=' is ignored.
    std::size_t name_end = tag.find_first_of("\"=");
    std::string_view name = tag.substr(0, name_end);
    while (!name.empty() && (name.back() == ' ' || IsLineBreak(name.back()))) name.remove_suffix(1);
    if (text::LowerAZ(name) != "a href") return;
    std::size_t v = name_end + 1;
    while (v < tag.size() && (tag[v] == ' ' || tag[v] == '"' || IsLineBreak(tag[v]))) ++v;
    const std::size_t v_end = std::min(tag.find('"', v), tag.size());
    address_ = std::string(tag.substr(std::min(v, tag.size()), v_end - std::min(v, tag.size())));
    description_.clear();
    in_link_ = true;
  }

  void EndLink(std::vector<std::string>& links) {
    if (!description_.empty()) {
      std::string_view address = address_;
      if (address.starts_with('"')) address.remove_prefix(1);
      if (address.ends_with('"')) address.remove_suffix(1);
      std::replace(description_.begin(), description_.end(), ':', '-');
      std::string_view description = description_;
      constexpr std::string_view kBlank = "\t\n\f ";
      const std::size_t first = description.find_first_not_of(kBlank);
      description = first == description.npos
                        ? std::string_view()
                        : description.substr(first, description.find_last_not_of(kBlank) - first + 1);
      if (description.empty()) description = "<No Description>";
      if (text::StartsWithNoCase(address, "http")) {
        links.push_back(text::Cat({description, ":", address}));
      } else {
        const std::string absolute = address.starts_with('/')
                                         ? text::Cat({"http://", url_.host, address})
                                         : text::Cat({"http://", url_.host, url_.directory, address});
        std::string entry = text::Cat({description, ":", absolute});
        if (std::find(links.begin(), links.end(), entry) == links.end()) links.push_back(std::move(entry));
      }
    }
    description_.clear();
    address_.clear();
    in_link_ = false;
  }

  std::string_view page_;
  const UrlParts& url_;
  std::size_t pos_ = 0;
  bool in_link_ = false;
  std::string address_;
  std::string description_;
};

}  // namespace

BannerPage PageToBanner(std::string_view page, const UrlParts& page_url) {
  BannerPage out;
  if (page.empty()) {
    out.error = kPageInvalid;
    return out;
  }
  // Together with the terminator bytes the page must stay below the limit: 65509 bytes pass and
  // 65510 are refused. A refusal sets only error.
  if (page.size() + kPageTerminatorBytes >= kMaxBannerPageBytes) {
    out.error = kPageTooLarge;
    return out;
  }
  return Converter(page, page_url).Run();
}

std::string BannerAddress(std::string_view topic, std::string_view channel) {
  const std::size_t at = topic.find("http://");
  if (at == std::string_view::npos) return {};
  std::string_view address = topic.substr(at);
  address = address.substr(0, address.find_first_of(std::string_view(" \0", 2)));
  const UrlParts parts = SplitUrl(address);
  return text::Cat({"http://", parts.host, parts.directory, text::LowerAZ(channel), ".motd"});
}

}  // namespace torva::services
