#pragma once
// The program's web side, next to its connections: fetches of web addresses (each with
// its own small progress window), their results (a page shown as the scrolling banner of
// a channel or query window, a file stored by the extension map and opened with its
// program), the history of fetched addresses, the fetch options, and the link catcher.
//
//   windows::WebLinks& web = connections.web();
//   web.FetchUrl(windows::FetchRequester::Window(channel), "http://127.0.0.1:8080/x.motd", false, false);

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini_file.h"
#include "services/http_fetch.h"
#include "services/link_catcher.h"
#include "services/url_parts.h"
#include "text/cp874.h"
#include "windows/message_window.h"

namespace torva::windows {

using namespace text::literals;

class Connection;
class ConnectionList;

// The fetch options: section "Fetch" of "vizerazo.ini".
inline constexpr std::string_view kFetchSection = "Fetch";
inline constexpr std::string_view kFetchTimeOutKey = "FetchTimeOut";                // seconds a server may stay silent
inline constexpr std::string_view kFetchScrollDelayKey = "FetchScrollDelay";        // banner delay, milliseconds
inline constexpr std::string_view kFetchMinKey = "FetchMin";                        // fetch windows open minimized
inline constexpr std::string_view kFetchScrollSmoothKey = "FetchScrollSmooth";      // banner scrolls smoothly
inline constexpr std::string_view kAutoPauseKey = "AutoPause";                      // banner stops in inactive windows
inline constexpr std::string_view kFetchScrollStepKey = "FetchScrollStepRate";      // banner step, pixels
inline constexpr std::string_view kFetchScrollPriorityKey = "FetchScrollPriority";  // index of kScrollPriorities

inline constexpr std::string_view kScrollPriorities[] = {"สูงที่สุด"_cp874,  "ระดับสูง"_cp874, "ปานกลาง"_cp874,
                                                         "ระดับต่ำ"_cp874, "ต่ำที่สุด"_cp874,  "ว่าง"_cp874};

// Texts of the fetch window, the banner's menu and the options dialog.
inline constexpr std::string_view kFetchWindowCaption = "TORVAXP Fetch";
inline constexpr std::string_view kFetchCancelCaption = "ยกเลิก"_cp874;
inline constexpr std::string_view kBannerCloseCaption = "ปิดการเชื่อมโยง"_cp874;
inline constexpr std::string_view kBannerOptionsCaption = "ปรับแต่ง..."_cp874;
inline constexpr std::string_view kFetchOptionsCaption = "ปรับแต่งการเก็บรายชื่อ"_cp874;
inline constexpr std::string_view kRenameTargetTitle = "Rename target file";

// The banner address used when a fetch names no web location of its own.
inline constexpr std::string_view kDefaultWebLocation = "http://localhost/";

struct FetchSettings {
  int time_out = 120;
  int scroll_delay = 200;
  bool minimized = false;
  bool smooth = false;
  bool auto_pause = true;
  int scroll_step = 1;
  int scroll_priority = 2;

  static FetchSettings Load(config::IniFile& ini);
  [[nodiscard]] bool Save(config::IniFile& ini) const;
};

// The kinds of a fetched address, as the history keeps them.
enum class LinkKind { kPage = 0, kFile = 1, kSound = 2 };
bool IsPageType(std::string_view extension);
LinkKind LinkKindOf(std::string_view extension);

// The file a fetched address is stored as: at most 8 characters of its name and 4 of its
// extension, made into a plain file name (no folder, never "." or "..").
std::string FetchFileName(const services::UrlParts& url);

// The /FETCH address: `url` as typed (may be empty) for a window named `window_name`
// whose channel topic is `topic`.
std::string FetchCommandAddress(std::string_view url, std::string_view window_name, std::string_view topic);

// Who asked for a fetch: a conversation window gets a page as its banner; the frame opens
// a stored file with its program; a server window takes nothing.
struct FetchRequester {
  std::weak_ptr<MessageWindow> window;
  Connection* connection = nullptr;  // a server window's
  bool frame = false;

  static FetchRequester Window(const std::shared_ptr<MessageWindow>& w) { return {w, nullptr, false}; }
  static FetchRequester Server(Connection& c) { return {{}, &c, false}; }
  static FetchRequester Frame() { return {{}, nullptr, true}; }
};

// One running fetch, as its window shows it.
struct FetchJob {
  std::unique_ptr<services::HttpFetch> fetch;
  FetchRequester target;
  FetchRequester requester;  // where lines about it go
  bool silent = false;
};

// What the front end shows of the web side.
class WebView {
 public:
  virtual ~WebView() = default;
  // A fetch window: shown (unless the fetch is silent), its labels changed, closed.
  virtual void FetchOpened(const FetchJob&) {}
  virtual void FetchChanged(const FetchJob&) {}
  virtual void FetchClosed(const FetchJob&) {}
  virtual void MessageBox(std::string_view /*text*/, std::string_view /*title*/) {}
  // The save dialog for a fetched file; nothing on Cancel.
  virtual std::optional<std::filesystem::path> AskSaveFile(std::string_view /*title*/,
                                                           const std::filesystem::path& preset) {
    return preset;
  }
  virtual void Beep() {}
  virtual void LinksChanged() {}
};

struct HistoryEntry {
  std::string address;
  LinkKind kind = LinkKind::kPage;
};

class WebLinks final : public LinkOffer {
 public:
  static constexpr std::size_t kMaxHistory = 25;
  static constexpr std::size_t kMaxBannerAddress = 160;

  explicit WebLinks(ConnectionList& connections);
  ~WebLinks() override;
  WebLinks(const WebLinks&) = delete;
  WebLinks& operator=(const WebLinks&) = delete;

  void SetView(WebView* view) { view_ = view; }

  // Starts a fetch as the FETCH command, the link catcher or a banner's links ask; false
  // when it did not start.
  bool FetchUrl(const FetchRequester& requester, std::string_view url, bool silent, bool force_file);
  // Ends a fetch at once (its window's Cancel).
  void Cancel(const FetchJob& job);
  const std::vector<std::unique_ptr<FetchJob>>& jobs() const { return jobs_; }

  const std::string& current_address() const { return current_address_; }
  const std::vector<HistoryEntry>& history() const { return history_; }

  FetchSettings& fetch_settings() { return fetch_settings_; }
  [[nodiscard]] bool SaveFetchSettings();
  services::LinkCatcher& catcher() { return catcher_; }
  // Saves the catcher's settings and list when they changed since they were loaded.
  void SaveLinks();

  // Chat text shown in a channel or query window.
  void OfferText(std::string_view text) override { catcher_.CatchLinks(text); }

  // Extra limits for fetches (tests).
  void SetFetchLimits(const services::FetchLimits& limits) { limits_ = limits; }

 private:
  void Deliver(const FetchRequester& target, services::FetchedPage& page);
  void DeliverFile(const FetchRequester& target, const std::filesystem::path& file);
  void ShowLine(const FetchRequester& requester, std::string_view text);
  void Finished(const FetchJob* job);
  void Remember(std::string_view url);

  ConnectionList& connections_;
  WebView* view_ = nullptr;
  services::LinkCatcher catcher_;
  bool links_changed_ = false;
  FetchSettings fetch_settings_;
  std::optional<services::FetchLimits> limits_;
  std::vector<std::unique_ptr<FetchJob>> jobs_;
  std::string current_address_;
  std::vector<HistoryEntry> history_;
};

}  // namespace torva::windows
