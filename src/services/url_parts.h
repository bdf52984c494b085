#pragma once
// A web address cut into its parts, as the fetcher requests it, link clicks hand it to
// their commands and received files are placed by their extension.

#include <string>
#include <string_view>

namespace torva::services {

enum class UrlScheme { kOther = 0, kHttp = 1, kFtp = 2 };

struct UrlParts {
  std::string scheme;     // lower case, without "://"
  std::string host;       // may carry ":" and a port
  std::string directory;  // from the first "/" up to and including the last "/"
  std::string name;       // the last segment without its extension ("page/" for "page")
  std::string extension;  // from the last "." of the last segment, with the dot
  UrlScheme scheme_code = UrlScheme::kOther;

  // The directory without its leading "/", and that followed by name and extension.
  std::string RelativePath() const { return directory.empty() ? std::string() : directory.substr(1); }
  std::string RelativeFile() const { return RelativePath() + name + extension; }
};

// Cut at the first NUL or space; without "://" the address is taken as "http://" + it.
// A last segment without a dot is a directory: "a/page" has the name "page/".
UrlParts SplitUrl(std::string_view url);

}  // namespace torva::services
