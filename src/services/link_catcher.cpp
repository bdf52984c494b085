/*
 * Keeps the caught address list and the browser settings in an INI file, and hands addresses to
 * the platform launcher. Load replaces the settings and the list and clears the selection;
 * CatchLinks, Select and the entry methods change them and report it through on_changed; Save
 * writes them back. An entry starting with kUnvisitedMark has not been visited, and taking or
 * visiting it strips the mark in place. The last address opened successfully is kept for
 * BrowserPage.
 */
#include "services/link_catcher.h"

#include <algorithm>

#include "config/ini_file.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::services {
namespace {

constexpr std::string_view kErrorTitle = "Error";

bool Listed(const std::vector<std::string>& entries, std::string_view address) {
  return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
    return e == address || (e.size() == address.size() + 1 && e[0] == kUnvisitedMark && e.ends_with(address));
  });
}

}  // namespace

std::optional<std::string_view> BrowserChoiceFor(std::string_view program_path) {
  // With no slash or backslash, npos + 1 wraps to 0 and the whole path is the name.
  std::string_view name = program_path.substr(program_path.find_last_of("/\\") + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  // "C:\Apps\iexplore.exe" gives "iexplore"; ".exe" leaves an empty name and gives nothing.
  if (name.size() <= 1) return std::nullopt;
  // The N test comes first; "iexplore" then matches "IE", "Mozilla" lands on Mosaic, and anything
  // else on Custom.
  if (text::ToUpperAZ(name[0]) == 'N') return kBrowserPresets[0].name;
  if (text::StartsWithNoCase(name, "IE")) return kBrowserPresets[1].name;
  if (text::ToUpperAZ(name[0]) == 'M') return kBrowserPresets[2].name;
  return kBrowserPresets[3].name;
}

std::string BrowserRequestItem(std::string_view format, std::string_view address) {
  std::string item(format);
  // "$url $url" becomes the address followed by " $url"; a format without "$url" comes back
  // unchanged.
  if (const std::size_t at = item.find("$url"); at != std::string::npos) item.replace(at, 4, address);
  return item;
}

LinkCatcher::LinkCatcher(std::filesystem::path settings_file, platform::Launcher* launcher)
    : settings_file_(std::move(settings_file)), launcher_(launcher) {}

void LinkCatcher::Load() {
  const auto ini = config::IniFile::Open(settings_file_);
  const LinkCatcherSettings defaults;
  // A switch is on exactly when it reads "true".
  settings_.enabled = ini->ReadString(kUrlOptionsSection, kUrlEnabledKey, "false") == "true";
  settings_.purge = ini->ReadString(kUrlOptionsSection, kUrlPurgeKey, "true") == "true";
  settings_.browser = ini->ReadString(kUrlOptionsSection, kBrowserKey, defaults.browser);
  settings_.app = ini->ReadString(kUrlOptionsSection, kBrowserAppKey, defaults.app);
  settings_.dde_service = ini->ReadString(kUrlOptionsSection, kDdeServiceKey, defaults.dde_service);
  settings_.dde_format = ini->ReadString(kUrlOptionsSection, kDdeFormatKey, defaults.dde_format);
  entries_ = ini->ReadList(kUrlListSection, kUrlListCountKey, kUrlListItemPrefix);
  // The old index may point past the new list.
  selected_.reset();
  Changed();
}

bool LinkCatcher::Save() {
  // Only the saved copy is filtered; entries_ keeps unvisited entries until the next Load.
  std::vector<std::string> kept;
  for (const std::string& e : entries_)
    if (!e.empty() && !(settings_.purge && e[0] == kUnvisitedMark)) kept.push_back(e);
  const auto ini = config::IniFile::Open(settings_file_);
  return ini->Update([&](config::IniDocument& d) {
    const auto flag = [](bool on) { return on ? "true" : "false"; };
    bool ok = d.WriteString(kUrlOptionsSection, kUrlEnabledKey, flag(settings_.enabled)) &&
              d.WriteString(kUrlOptionsSection, kUrlPurgeKey, flag(settings_.purge)) &&
              d.WriteString(kUrlOptionsSection, kBrowserKey, settings_.browser) &&
              d.WriteString(kUrlOptionsSection, kBrowserAppKey, settings_.app) &&
              d.WriteString(kUrlOptionsSection, kDdeServiceKey, settings_.dde_service) &&
              d.WriteString(kUrlOptionsSection, kDdeFormatKey, settings_.dde_format);
    // Cleared first so that a shorter list leaves no stale keys: saving 3 entries over 5 would
    // otherwise keep url4 and url5.
    d.DeleteSection(kUrlListSection);
    // Because of &&, WriteList runs only when every option write succeeded.
    return ok && d.WriteList(kUrlListSection, kUrlListCountKey, kUrlListItemPrefix, kept);
  });
}

bool LinkCatcher::ApplySettings(LinkCatcherSettings settings) {
  // Stored even when saving fails; the result reports only the write.
  settings_ = std::move(settings);
  return Save();
}

void LinkCatcher::CatchLinks(std::string_view text) {
  if (!settings_.enabled) return;
  bool added = false;
  for (const std::string_view scheme : {std::string_view("http://"), std::string_view("ftp://")}) {
    const std::size_t at = text.find(scheme);
    if (at == std::string_view::npos) continue;
    std::string_view address = text.substr(at);
    address = address.substr(0, address.find(' '));
    if (Listed(entries_, address)) continue;
    entries_.push_back(text::Cat({std::string_view(&kUnvisitedMark, 1), address}));
    added = true;
  }
  if (added) Changed();
}

void LinkCatcher::Select(std::optional<std::size_t> index) {
  // An out-of-range index clears the selection.
  if (index && *index >= entries_.size()) index.reset();
  selected_ = index;
  Changed();
}

std::optional<std::string> LinkCatcher::SelectedEntry() const {
  if (!selected_) return std::nullopt;
  return entries_[*selected_];
}

std::optional<std::string> LinkCatcher::TakeSelectedForFetch() {
  if (!selected_) return std::nullopt;
  std::string& entry = entries_[*selected_];
  // on_changed fires whether or not a mark was removed; the returned copy is the unmarked entry.
  if (entry.starts_with(kUnvisitedMark)) entry.erase(0, 1);
  Changed();
  return entry;
}

void LinkCatcher::VisitSelected() {
  // The mark is gone before opening, so it stays gone even when the browser fails.
  if (const auto address = TakeSelectedForFetch()) OpenInBrowser(*address);
}

bool LinkCatcher::Add(std::string_view text) {
  if (text.empty()) {
    if (on_beep) on_beep();
    return false;
  }
  // Stored as typed: no mark and no duplicate check.
  entries_.emplace_back(text);
  Changed();
  return true;
}

bool LinkCatcher::EditSelected(std::string_view text) {
  if (!selected_) return false;
  if (text.empty()) {
    if (on_beep) on_beep();
    return false;
  }
  entries_[*selected_] = std::string(text);
  Changed();
  return true;
}

void LinkCatcher::RemoveSelected() {
  if (!selected_) return;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*selected_));
  // Later indexes shift after the erase.
  selected_.reset();
  Changed();
}

bool LinkCatcher::BrowserSetUp() {
  if (!settings_.browser.empty()) return true;
  if (on_message) on_message(kBrowserNotSetUp, kErrorTitle);
  return false;
}

bool LinkCatcher::OpenInBrowser(std::string_view address) {
  // BrowserSetUp runs first, so its message appears even without a launcher.
  if (!BrowserSetUp() || !launcher_) return false;
  std::string error;
  // The browser program with the address as its one argument; failing that (no such
  // program here), whatever the desktop opens web addresses with.
  bool opened = launcher_->StartProgram(settings_.browser, {std::string(address)}, &error) ||
                launcher_->OpenDocument(std::string(address), &error);
  if (opened) {
    shown_address_ = std::string(address);
    shown_title_.clear();
  }
  return opened;
}

std::string LinkCatcher::BrowserPage(int kind) {
  if (!BrowserSetUp()) return {};
  if (shown_address_.empty()) return {};
  // Any other kind gives the address; the result is empty before anything has been opened.
  if (kind == 1) return shown_title_;
  if (kind == 2) return text::Cat({shown_address_, " - ", shown_title_});
  return shown_address_;
}

}  // namespace torva::services
