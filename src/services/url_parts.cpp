/*
 * Splits a web address into scheme, host, directory, name and extension. The path is rebuilt to
 * start with exactly one "/" before the directory and last segment are cut from it.
 */
#include "services/url_parts.h"

#include "text/ascii_case.h"

namespace torva::services {

UrlParts SplitUrl(std::string_view url) {
  url = url.substr(0, url.find_first_of(std::string_view("\0 ", 2)));
  UrlParts p;
  std::string_view rest = url;
  if (const auto mark = url.find("://"); mark != std::string_view::npos) {
    p.scheme = text::LowerAZ(url.substr(0, mark));
    rest = url.substr(mark + 3);
  } else {
    p.scheme = "http";
  }
  p.scheme_code = p.scheme == "http" ? UrlScheme::kHttp : p.scheme == "ftp" ? UrlScheme::kFtp : UrlScheme::kOther;
  const auto slash = rest.find('/');
  p.host = std::string(rest.substr(0, slash));
  rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  while (rest.starts_with('/')) rest.remove_prefix(1);
  const std::string path = "/" + std::string(rest);
  const auto last = path.rfind('/');
  p.directory = path.substr(0, last + 1);
  const std::string segment = path.substr(last + 1);
  if (const auto dot = segment.rfind('.'); dot != std::string::npos) {
    p.name = segment.substr(0, dot);
    p.extension = segment.substr(dot);
  } else {
    // An address without a path, such as "h", gives directory "/" and an empty name.
    p.name = segment.empty() ? segment : segment + "/";
  }
  return p;
}

}  // namespace torva::services
