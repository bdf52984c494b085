/*
 * Turns a name a user typed into a path below the home folder, checks that path on disk, and turns
 * it back into text to show. ResolveBelowHome splits on either separator, converts each name from
 * code page 874 and folds "." and ".." into the current folder; a leading separator instead takes
 * the normalized full path relative to the absolute home. StaysInside then follows links and
 * compares the real paths, and ShownPath converts back for display.
 */
#include "fserve/home_paths.h"

#include <system_error>
#include <vector>

#include "text/cp874.h"

namespace torva::fserve {

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDriveForm(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return false;
  const char c = name[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "a\b/c" -> {"a", "b", "c"}; empty names between separators are dropped.
std::vector<std::string_view> Names(std::string_view text) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || IsSeparator(text[i])) {
      if (i > start) names.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return names;
}

// Whether `path` is `base` or below it, name by name (so "/srv/pub" does not hold
// "/srv/public").
bool AtOrBelow(const fs::path& base, const fs::path& path) {
  auto b = base.begin(), p = path.begin();
  for (; b != base.end(); ++b, ++p) {
    // Iterating a path ending in a separator yields an empty last element, so "/srv/pub/" still
    // holds "/srv/pub/x".
    if (b->empty()) continue;  // a trailing separator of the base
    if (p == path.end() || *b != *p) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> ResolveBelowHome(const fs::path& home, const fs::path& current, std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32) return std::nullopt;
  if (IsDriveForm(name)) return std::nullopt;

  std::vector<std::string> stack;
  if (!name.empty() && IsSeparator(name.front())) {
    // A full path: only a place at or below the home folder.
    const std::vector<std::string_view> names = Names(name);
    if (names.empty()) return fs::path();  // a lone separator: the home folder
    fs::path full("/");
    for (std::string_view n : names) full /= text::Cp874ToUtf8(n);
    full = full.lexically_normal();
    // The full path is compared with the absolute home, so a relative home is also matched against
    // a leading-separator name.
    const fs::path base = fs::absolute(home).lexically_normal();
    if (!AtOrBelow(base, full)) return std::nullopt;
    const fs::path below = full.lexically_relative(base);
    // lexically_relative of equal paths gives ".", which becomes the empty path that means the
    // home folder itself.
    return below == "." ? fs::path() : below;
  }
  for (const fs::path& part : current) stack.push_back(part.string());
  for (std::string_view n : Names(name)) {
    if (n == ".") continue;
    if (n == "..") {
      // Climbing above the home folder refuses the whole name: with current "a", "..\.." pops "a"
      // and then finds the stack empty.
      if (stack.empty()) return std::nullopt;
      stack.pop_back();
      continue;
    }
    stack.push_back(text::Cp874ToUtf8(n));
  }
  fs::path below;
  for (const std::string& s : stack) below /= s;
  return below;
}

bool StaysInside(const fs::path& home, const fs::path& below) {
  std::error_code ec;
  // canonical needs the home to exist, while weakly_canonical lets trailing names be missing.
  const fs::path real_home = fs::canonical(home, ec);
  if (ec) return false;
  const fs::path real = fs::weakly_canonical(home / below, ec);
  if (ec) return false;
  return AtOrBelow(real_home, real);
}

std::string ShownPath(std::string_view home_text, const fs::path& below) {
  std::string shown(home_text);
  while (shown.size() > 1 && IsSeparator(shown.back())) shown.pop_back();
  for (const fs::path& part : below) {
    if (shown.empty() || !IsSeparator(shown.back())) shown += '/';
    shown += text::Utf8ToCp874(part.string());
  }
  return shown;
}

}  // namespace torva::fserve
