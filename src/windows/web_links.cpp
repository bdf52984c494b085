/*
 * Runs web fetches and routes their results: FetchUrl builds a FetchJob around an HttpFetch whose
 * callbacks set a page as a conversation window's banner, open a stored file with the extension
 * map's program, report lines, and on finishing let Finished drop the job from jobs_. Each visible
 * fetch moves the previous address into the history. The fetch options and the link catcher share
 * one settings file in the data directory, and neither is read or written without a data
 * directory.
 */
#include "windows/web_links.h"

#include <algorithm>

#include "irc/session_profile.h"
#include "services/page_banner.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "windows/connection.h"

namespace torva::windows {
namespace {

constexpr std::string_view kSettingsFile = "vizerazo.ini";

}  // namespace

FetchSettings FetchSettings::Load(config::IniFile& ini) {
  FetchSettings s;
  // A missing key keeps the member default; the scroll delay is held at 1 or more.
  s.time_out = ini.ReadInteger(kFetchSection, kFetchTimeOutKey, s.time_out);
  s.scroll_delay = std::max(1, ini.ReadInteger(kFetchSection, kFetchScrollDelayKey, s.scroll_delay));
  s.minimized = ini.ReadBool(kFetchSection, kFetchMinKey, s.minimized);
  s.smooth = ini.ReadBool(kFetchSection, kFetchScrollSmoothKey, s.smooth);
  s.auto_pause = ini.ReadBool(kFetchSection, kAutoPauseKey, s.auto_pause);
  s.scroll_step = ini.ReadInteger(kFetchSection, kFetchScrollStepKey, s.scroll_step);
  s.scroll_priority = ini.ReadInteger(kFetchSection, kFetchScrollPriorityKey, s.scroll_priority);
  // The index must lie inside kScrollPriorities, 0 to 5; anything else becomes 2.
  if (s.scroll_priority < 0 || s.scroll_priority >= static_cast<int>(std::size(kScrollPriorities)))
    s.scroll_priority = 2;
  return s;
}

bool FetchSettings::Save(config::IniFile& ini) const {
  return ini.Update([&](config::IniDocument& d) {
    // && stops at the first failed write, leaving later keys unwritten and the lambda returning
    // false.
    return d.WriteString(kFetchSection, kFetchTimeOutKey, text::IntToStr(time_out)) &&
           d.WriteString(kFetchSection, kFetchScrollDelayKey, text::IntToStr(std::max(1, scroll_delay))) &&
           d.WriteString(kFetchSection, kFetchMinKey, minimized ? "1" : "0") &&
           d.WriteString(kFetchSection, kFetchScrollSmoothKey, smooth ? "1" : "0") &&
           d.WriteString(kFetchSection, kAutoPauseKey, auto_pause ? "1" : "0") &&
           d.WriteString(kFetchSection, kFetchScrollStepKey, text::IntToStr(scroll_step)) &&
           d.WriteString(kFetchSection, kFetchScrollPriorityKey, text::IntToStr(scroll_priority));
  });
}

bool IsPageType(std::string_view extension) {
  // An empty extension counts as a page, and the ".htm" prefix also takes ".html", in any case.
  return extension.empty() || text::EqualsNoCase(extension, ".motd") || text::EqualsNoCase(extension, ".shtml") ||
         text::StartsWithNoCase(extension, ".htm");
}

LinkKind LinkKindOf(std::string_view extension) {
  if (IsPageType(extension)) return LinkKind::kPage;
  if (text::EqualsNoCase(extension, ".mid") || text::EqualsNoCase(extension, ".wav")) return LinkKind::kSound;
  return LinkKind::kFile;
}

std::string FetchFileName(const services::UrlParts& url) {
  std::string name = text::Cat({text::Limit(url.name, 8), text::Limit(url.extension, 4)});
  // Whatever the address holds, the name stays a name inside its folder.
  for (char& c : name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == ':') c = '_';
  while (!name.empty() && name.back() == '_' && url.name.ends_with('/')) name.pop_back();
  // After trailing '_' are dropped from a name ending in '/', a name of only dots and underscores
  // or none is prefixed: ".." gives "fetched..", "" gives "fetched".
  if (name.find_first_not_of("._") == std::string::npos) name = "fetched" + name;
  return name;
}

std::string FetchCommandAddress(std::string_view url, std::string_view window_name, std::string_view topic) {
  std::string address(url);
  // With nothing typed, the address derived from the topic is tried, then ".motd".
  if (address.empty() && !window_name.empty()) address = services::BannerAddress(topic, window_name);
  if (address.empty()) address = ".motd";
  if (address.find("://") == std::string::npos) {
    if (!address.starts_with('.')) address.insert(0, ".");
    address = text::Cat({kDefaultWebLocation, text::LowerAZ(window_name), address});
  }
  return address;
}

WebLinks::WebLinks(ConnectionList& connections)
    : connections_(connections),
      catcher_(connections.services().data_dir.path().empty() ? std::filesystem::path()
                                                              : connections.services().data_dir.File(kSettingsFile),
               connections.services().launcher) {
  // Without a data directory the catcher has an empty path and nothing is loaded; the callbacks
  // below are assigned only after Load.
  const platform::DataDir& dir = connections.services().data_dir;
  if (!dir.path().empty()) {
    fetch_settings_ = FetchSettings::Load(*config::IniFile::Open(dir.File(kSettingsFile)));
    catcher_.Load();
  }
  catcher_.on_changed = [this] {
    links_changed_ = true;
    if (view_) view_->LinksChanged();
  };
  catcher_.on_message = [this](std::string_view message, std::string_view title) {
    if (view_) view_->MessageBox(message, title);
  };
  catcher_.on_beep = [this] {
    if (view_) view_->Beep();
  };
}

WebLinks::~WebLinks() {
  // Callbacks are cut before the jobs are destroyed so no fetch reaches Finished while jobs_ is
  // being cleared; changed links are then saved.
  for (auto& job : jobs_) job->fetch->on_finished = nullptr;
  jobs_.clear();
  SaveLinks();
}

void WebLinks::SaveLinks() {
  if (!links_changed_ || connections_.services().data_dir.path().empty()) return;
  // The flag clears only when saving succeeds, so a failed save is tried again on the next call.
  if (catcher_.Save()) links_changed_ = false;
}

bool WebLinks::SaveFetchSettings() {
  const platform::DataDir& dir = connections_.services().data_dir;
  return !dir.path().empty() && fetch_settings_.Save(*config::IniFile::Open(dir.File(kSettingsFile)));
}

bool WebLinks::FetchUrl(const FetchRequester& requester, std::string_view url_text, bool silent, bool force_file) {
  const ProgramServices& program = connections_.services();
  // The address ends at the first space or NUL; the two-character view is needed because a plain
  // literal would stop at the NUL.
  const std::string url(url_text.substr(0, url_text.find_first_of(std::string_view(" \0", 2))));
  const services::UrlParts parts = services::SplitUrl(url);
  const bool page = IsPageType(parts.extension);
  if (!program.sockets) {
    ShowLine(requester, "Fetching web pages is not available here");
    return false;
  }

  std::filesystem::path file;
  std::string program_name;
  // Only a visible file fetch, or one forced to be a file, gets a target path; pages and silent
  // fetches pass an empty one.
  if (!silent && (force_file || !page)) {
    const std::string name = FetchFileName(parts);
    const dcc::ExtMap::Place place = connections_.ext_map().Lookup({}, name);
    std::filesystem::path folder =
        place.directory.empty() ? program.data_dir.path() : platform::NameToPath(place.directory);
    // A relative folder from the extension map lies under the data directory; failure to create it
    // is ignored here.
    if (folder.is_relative()) folder = program.data_dir.path() / folder;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    file = folder / platform::NameToPath(name);
    // With no program to open the file the user picks its path; without a view the preset stands,
    // and Cancel starts nothing.
    if (place.program.empty()) {
      const auto chosen = view_ ? view_->AskSaveFile(kRenameTargetTitle, file) : std::optional(file);
      if (!chosen) return false;
      file = *chosen;
    }
  }

  auto job = std::make_unique<FetchJob>();
  job->fetch = std::make_unique<services::HttpFetch>(*program.sockets, [&] {
    services::FetchLimits limits = limits_.value_or(services::FetchLimits{});
    // Limits set through SetFetchLimits replace the time-out option entirely.
    if (!limits_ && fetch_settings_.time_out > 0) limits.idle_seconds = fetch_settings_.time_out;
    return limits;
  }());
  job->requester = requester;
  job->silent = silent;
  // A silent file fetch is delivered to the frame, the only target DeliverFile acts on.
  job->target = page || !silent ? requester : FetchRequester::Frame();
  const irc::SocksSettings socks = irc::ReadSocksSettings(program.data_dir);
  if (socks.enabled) {
    services::FetchProxy proxy;
    proxy.enabled = true;
    proxy.host = socks.socks_host;
    // A port that is not a number gives 0; the clamp keeps the cast from wrapping.
    proxy.port = static_cast<std::uint16_t>(std::clamp(std::atoi(socks.socks_port.c_str()), 0, 65535));
    proxy.user_id = socks.userid;
    job->fetch->SetProxy(std::move(proxy));
  }
  // The callbacks hold this raw pointer, valid while the job stays in jobs_.
  FetchJob* raw = job.get();
  services::HttpFetch& fetch = *job->fetch;
  fetch.on_page = [this, raw](services::FetchedPage& result) { Deliver(raw->target, result); };
  fetch.on_file = [this, raw](const std::filesystem::path& f) { DeliverFile(raw->target, f); };
  fetch.on_message = [this](std::string_view text) {
    if (view_) view_->MessageBox(text, kFetchWindowCaption);
  };
  fetch.on_stopped = [this, raw](std::string_view why) { ShowLine(raw->requester, why); };
  fetch.on_progress = [this, raw] {
    if (view_ && !raw->silent) view_->FetchChanged(*raw);
  };
  fetch.on_finished = [this, raw] { Finished(raw); };
  jobs_.push_back(std::move(job));
  if (!silent && view_) view_->FetchOpened(*raw);
  // A silent fetch shows activity on the frame instead of a window; Finished switches it off.
  if (silent && program.frame) program.frame->SetActivity(true);

  // A failed start clears the current address and leaves the history unchanged.
  if (!fetch.Start(url, silent ? 1 : 0, file)) {
    current_address_.clear();
    return false;
  }
  if (!silent) Remember(url);
  return true;
}

void WebLinks::Remember(std::string_view url) {
  // The previous address moves to the front, keeping its old entry if listed: history [A, B] with
  // current B and new C becomes [B, A], current C; entries past 25 drop off.
  if (!current_address_.empty()) {
    const auto it = std::find_if(history_.begin(), history_.end(),
                                 [&](const HistoryEntry& e) { return e.address == current_address_; });
    HistoryEntry entry{current_address_, LinkKindOf(services::SplitUrl(current_address_).extension)};
    if (it != history_.end()) {
      entry = *it;
      history_.erase(it);
    }
    history_.insert(history_.begin(), std::move(entry));
    if (history_.size() > kMaxHistory) history_.resize(kMaxHistory);
  }
  current_address_ = std::string(url);
}

void WebLinks::Cancel(const FetchJob& job) { job.fetch->Cancel(); }

void WebLinks::Finished(const FetchJob* job) {
  const auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& j) { return j.get() == job; });
  if (it == jobs_.end()) return;
  // Held until return so FetchClosed still sees the job after it has left jobs_.
  std::unique_ptr<FetchJob> done = std::move(*it);
  jobs_.erase(it);
  if (done->silent && connections_.services().frame) connections_.services().frame->SetActivity(false);
  if (view_) view_->FetchClosed(*done);
}

void WebLinks::ShowLine(const FetchRequester& requester, std::string_view text) {
  // An open window gets one error-category line cut at the first line break; else a still-listed
  // connection's server window; else the whole text in a message box.
  if (const auto window = requester.window.lock(); window && !window->closed()) {
    std::string line(1, static_cast<char>(display::kErrorMessage));
    line += text::UpToLineBreak(text);
    window->AddToWindow(line);
  } else if (requester.connection && connections_.Contains(requester.connection)) {
    requester.connection->server().Show(display::kErrorMessage, text::UpToLineBreak(text));
  } else if (view_) {
    view_->MessageBox(text, kFetchWindowCaption);
  }
}

void WebLinks::Deliver(const FetchRequester& target, services::FetchedPage& page) {
  const auto window = target.window.lock();
  // Only an open channel or query window takes a page.
  if (!window || window->closed() || !(window->IsChannel() || window->IsQuery())) return;
  services::BannerPage converted = services::PageToBanner(page.body, services::SplitUrl(page.url));
  if (!converted.error.empty()) {
    if (view_) view_->MessageBox(converted.error, kFetchWindowCaption);
    return;
  }
  PageBanner banner;
  // The current banner's address becomes the previous one; the new address is cut to
  // kMaxBannerAddress, 160 characters.
  if (window->banner()) banner.previous_address = window->banner()->address;
  banner.address = page.url.substr(0, kMaxBannerAddress);
  banner.text = std::move(converted.text);
  banner.links = std::move(converted.links);
  window->SetBanner(std::move(banner));
}

void WebLinks::DeliverFile(const FetchRequester& target, const std::filesystem::path& file) {
  if (!target.frame) return;
  const dcc::ExtMap::Place place = connections_.ext_map().Lookup({}, file.filename().string());
  platform::Launcher* launcher = connections_.services().launcher;
  // Nothing happens without a program in the extension map or a launcher, and a launch error is
  // discarded.
  if (place.program.empty() || !launcher) return;
  std::string error;
  launcher->StartProgram(platform::NameToPath(place.program), {file.string()}, &error);
}

}  // namespace torva::windows
