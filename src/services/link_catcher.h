#pragma once
// The link catcher: web and FTP addresses seen in chat text, kept in a list the user can
// edit, visit in the web browser and keep across runs, with the browser's settings.
// The browser is a program started with the address as its argument (never through a
// shell); when it cannot be started the desktop's opener takes the address.
//
//   services::LinkCatcher catcher(data_dir.File("vizerazo.ini"), launcher);
//   catcher.Load();
//   catcher.CatchLinks("see http://example.org/a.html now");   // "*http://example.org/a.html"
//   catcher.Visit(0);                                          // opened, "*" dropped

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/launcher.h"
#include "text/cp874.h"

namespace torva::services {

using namespace text::literals;

// Sections and keys of the utility settings file ("vizerazo.ini").
inline constexpr std::string_view kUrlOptionsSection = "URLOptions";
inline constexpr std::string_view kUrlEnabledKey = "urlEnabled";  // catch links from chat text
inline constexpr std::string_view kUrlPurgeKey = "urlPurge";      // drop unvisited entries on save
inline constexpr std::string_view kBrowserKey = "browser";        // the web browser program
inline constexpr std::string_view kBrowserAppKey = "app";         // the browser choice of the setup
inline constexpr std::string_view kDdeServiceKey = "ddeservice";  // "SERVICE | topic" of the browser
inline constexpr std::string_view kDdeFormatKey = "ddeformat";    // the open request, "$url" = address
inline constexpr std::string_view kUrlListSection = "URLList";
inline constexpr std::string_view kUrlListCountKey = "urlCount";  // the number of entries
inline constexpr std::string_view kUrlListItemPrefix = "url";     // "url1".."urlN": the entries
// The window's placement.
inline constexpr std::string_view kUrlCatcherPlacementSection = "UrlCatcher85";

// A caught entry not visited yet starts with this mark.
inline constexpr char kUnvisitedMark = '*';

inline constexpr std::string_view kDefaultDdeFormat = "$url,,0xFFFFFFFF,0x4,,,";
inline constexpr std::string_view kBrowserNotSetUp = "Browser information has not been set up.";

struct BrowserPreset {
  std::string_view name;
  std::string_view service_topic;  // empty: edited by hand
};
inline constexpr std::array<BrowserPreset, 4> kBrowserPresets{{
    {"Netscape Navigator", "NETSCAPE | WWW_OpenURL"},
    {"Microsoft Internet Explorer", "IEXPLORE | WWW_OpenURL"},
    {"NCSA Mosaic", "MOSAIC | WWW_OpenURL"},
    {"Custom", ""},
}};

// The choice the setup dialog makes for a browser program's file name (without its
// folder and extension); nothing for a name of one character (the choice stays).
std::optional<std::string_view> BrowserChoiceFor(std::string_view program_path);

// The browser's open request: the format with its first "$url" replaced by the address.
std::string BrowserRequestItem(std::string_view format, std::string_view address);

struct LinkCatcherSettings {
  bool enabled = false;
  bool purge = true;
  std::string browser = "netscape.exe";
  std::string app = "Custom";
  std::string dde_service = "NETSCAPE | WWW_OpenURL";
  std::string dde_format{kDefaultDdeFormat};
};

class LinkCatcher {
 public:
  LinkCatcher(std::filesystem::path settings_file, platform::Launcher* launcher);

  // A message box: the text and its title ("Error").
  std::function<void(std::string_view text, std::string_view title)> on_message;
  std::function<void()> on_changed;  // the list or the selection changed
  std::function<void()> on_beep;     // an empty entry was confirmed

  void Load();
  // Writes the settings and the list (unvisited entries dropped when purging); false when
  // the file could not be written.
  bool Save();

  const LinkCatcherSettings& settings() const { return settings_; }
  // Confirmed setup: stored, and settings and list saved at once.
  bool ApplySettings(LinkCatcherSettings settings);

  // The first "http://" and the first "ftp://" address of a shown chat text, each up to
  // the next space, join the list marked unvisited unless listed already (with or
  // without the mark). Nothing while catching is off.
  void CatchLinks(std::string_view text);

  const std::vector<std::string>& entries() const { return entries_; }
  std::optional<std::size_t> selected() const { return selected_; }
  void Select(std::optional<std::size_t> index);
  // The selected entry as it stands (the URL identifier).
  std::optional<std::string> SelectedEntry() const;

  // The selected entry loses its mark and is opened in the browser.
  void VisitSelected();
  // The selected entry loses its mark; its address (for the fetcher), if any.
  std::optional<std::string> TakeSelectedForFetch();
  // Entry dialog results: false (and a beep) for an empty text.
  bool Add(std::string_view text);
  bool EditSelected(std::string_view text);
  void RemoveSelected();

  // Opens the address in the browser; false when it could not be handed over.
  bool OpenInBrowser(std::string_view address);
  // What the browser shows: 0 the address, 1 the title, 2 both; empty when unknown.
  std::string BrowserPage(int kind);

 private:
  bool BrowserSetUp();
  void Changed() {
    if (on_changed) on_changed();
  }

  std::filesystem::path settings_file_;
  platform::Launcher* launcher_;
  LinkCatcherSettings settings_;
  std::vector<std::string> entries_;
  std::optional<std::size_t> selected_;
  std::string shown_address_;  // the last address handed to the browser
  std::string shown_title_;
};

}  // namespace torva::services
