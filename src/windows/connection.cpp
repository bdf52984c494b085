/*
 * Ties one server session to the program's windows and services. A Connection builds the
 * dispatcher, CTCP handler, server window, script engine, command processor, timers and, when
 * there is a socket layer, the DCC parts, wiring them together through hook structs and raw
 * pointers. Its destructor takes them down in an order that keeps later parts from calling into
 * freed ones. The Connection also implements the frame, dispatch, set and live-option callbacks,
 * mostly by forwarding to the frame view when one exists. ConnectionList owns every Connection,
 * numbers them, finds them and drives their periodic ticks.
 */
#include "windows/connection.h"

#include <algorithm>

#include "config/ini_file.h"
#include "config/server_list.h"
#include "display/color_profile.h"
#include "irc/command_table.h"
#include "irc/tokenizer.h"
#include "script/variables.h"
#include "services/url_parts.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "windows/file_server_link.h"
#include "windows/frame_commands.h"

namespace torva::windows {

// The window side of the connection's commands: windows opened by commands get the views'
// widgets, /CLEAR reaches the views, and the frame's commands run after the language's.
class Connection::Commands final : public WindowCommands {
 public:
  // The base gets the server and a launcher hook; the Connection reference is kept for the
  // delegated commands below.
  Commands(Connection& connection, irc::Prompts* prompts)
      : WindowCommands(connection.server(), MessageWindowHooks{.launcher = connection.services().launcher}, prompts),
        connection_(connection) {}

  bool RunDelegated(irc::ServerWindow& server, irc::SessionWindow* source, int id, std::string_view word,
                    std::string_view rest) override {
    // Commands are tried in a fixed order: the base class, /SET bookkeeping, scripts, timers, DCC,
    // finger and DNS, file-server commands, fetch, URL loading and finally the frame; the first
    // handler that claims the id wins.
    if (WindowCommands::RunDelegated(server, source, id, word, rest)) return true;
    // The processor runs /SET right after this; its window switches act on the source.
    if (id == irc::kCmdSet) {
      // Remembered for Switch, which takes and clears it; returning false lets the processor
      // handle /SET itself.
      connection_.set_source_ = source;
      return false;
    }
    if (connection_.scripts_->RunCommand(source, id, rest)) return true;
    if (id == irc::kCmdTimer) {
      connection_.timers_->Command(source, rest);
      return true;
    }
    // Without a DCC service, /DCC falls through to the later handlers.
    if (id == irc::kCmdDcc && connection_.dcc_) return connection_.dcc_->RunCommand(rest);
    if (id == irc::kCmdFinger || id == irc::kCmdDns) return connection_.StartAddressTool(id == irc::kCmdFinger, rest);
    if (RunFileServerCommand(connection_, source, id, rest)) return true;
    if (id == irc::kCmdFetch) {
      connection_.Fetch(source, rest);
      return true;
    }
    if (id == irc::kCmdLoadUrl) {
      std::string_view cursor = rest;
      irc::SkipChars(cursor, irc::kSpace);
      // Leading spaces are skipped, and only the first word is opened.
      connection_.list_.web().catcher().OpenInBrowser(irc::NextToken(cursor, irc::kSpace));
      return true;
    }
    return RunFrameCommand(connection_, source, id, rest);
  }
  void ClearWindow(irc::ServerWindow&, irc::SessionWindow* window) override { connection_.views_.ClearText(window); }

 protected:
  std::shared_ptr<MessageWindow> CreateWindow(WindowKind kind, std::string name) override {
    // Windows opened by commands go through Connection::OpenWindow, so they get a view, hooks and
    // the timers' closing hook like any other.
    return connection_.OpenWindow(kind, std::move(name));
  }

 private:
  Connection& connection_;
};

namespace {

// Maps the session's open kinds to window kinds; any value outside the three falls back to a
// collector.
WindowKind KindOf(irc::OpenKind kind) {
  switch (kind) {
    case irc::OpenKind::kChannel: return WindowKind::kChannel;
    case irc::OpenKind::kQuery: return WindowKind::kQuery;
    case irc::OpenKind::kCollector: return WindowKind::kCollector;
  }
  return WindowKind::kCollector;
}

// Gives nullptr for any session window that is not a MessageWindow; each caller here checks before
// using it.
MessageWindow* AsMessageWindow(irc::SessionWindow& w) { return dynamic_cast<MessageWindow*>(&w); }

}  // namespace

// Order matters: the dispatcher exists before the server window that takes it as a hook, the
// server window before the commands, timers and DCC parts that use it, and the script files are
// bound only after the event sink is set.
Connection::Connection(ConnectionList& list, irc::SessionSettings settings, ConnectionViews& views)
    : list_(list), views_(views), log_(views.ServerTextView(), list.services().log_clock) {
  const ProgramServices& program = list.services();
  irc::DispatchSetup dispatch;
  dispatch.host = this;
  dispatch.data_dir = program.data_dir;
  dispatch.debug = &list.program_settings().debug;
  dispatch.channel_list_limit = program.channel_list_limit;
  // The LINKS flags live with the commands.
  dispatch.links_request = [this] { return commands_ ? processor().links_request() : irc::LinksOptions{}; };
  // Without a launcher there is no sound player, and the CTCP handler is given a null one.
  if (program.launcher) sound_player_ = std::make_unique<platform::LauncherSoundPlayer>(*program.launcher);
  ctcp_ = std::make_unique<irc::CtcpHandler>(
      irc::CtcpSetup{.sound_player = sound_player_.get(), .opener = program.launcher});
  dispatch.ctcp = ctcp_.get();
  dispatcher_ = std::make_unique<irc::ServerDispatcher>(std::move(dispatch));

  irc::ServerWindowHooks hooks;
  hooks.view = this;
  hooks.frame = this;
  hooks.dispatcher = dispatcher_.get();
  hooks.prompts = views.Prompts();
  // Made before the server window, because the window's hooks hold the scripts as callbacks.
  scripts_ = std::make_unique<ConnectionScripts>(*this, &alias_callbacks_);
  hooks.callbacks = scripts_.get();
  hooks.notify = &notify_reports_;
  server_ = std::make_unique<irc::ServerWindow>(program.loop, program.transports, std::move(settings), hooks);
  log_.Bind(*server_);
  server_->on_session_end = [this] { scripts_->SessionEnded(); };
  ctcp_->Attach(*server_);

  commands_ = std::make_unique<Commands>(*this, views.Prompts());
  script::CommandLanguage& language = commands_->script();
  language.SetFileDirectory(program.data_dir.path());
  language.SetHost(views.ScriptHost());
  if (program.identifiers) language.identifiers().SetEnvironment(program.identifiers);
  // The ident server and the link catcher go to the program-wide identifiers when there are any,
  // otherwise to this command set's own identifiers.
  if (program.ident_server)
    (program.identifiers ? *program.identifiers : commands_->window_identifiers()).SetIdentServer(program.ident_server);
  (program.identifiers ? *program.identifiers : commands_->window_identifiers()).link_catcher = &list.web().catcher();
  // The alias callbacks reach the language through this pointer; the destructor clears it before
  // the commands are freed.
  alias_callbacks_.language = &language;
  irc::CommandProcessor& processor = commands_->processor();
  processor.SetDispatcher(dispatcher_.get());
  processor.SetLiveOptionsTarget(this);
  processor.SetSetTarget(this);
  processor.SetProgramSettings(&list.program_settings());
  commands_->Install();
  // UserTimers takes the Connection through its Host base.
  UserTimers::Host& timer_host = *this;
  timers_ = std::make_unique<UserTimers>(program.loop, timer_host);

  // DCC, chats and the CTCP offer consumer exist only with a socket layer; otherwise dcc_ and
  // chats_ stay null, which later code checks.
  if (program.sockets) {
    dcc_host_ = std::make_unique<dcc::ServerWindowHost>(
        *server_,
        dcc::ServerWindowHost::Setup{
            .sockets = *program.sockets,
            .jobs = list.transfer_jobs(),
            .program_directory = program.data_dir.path(),
            .ext_map = &list.ext_map(),
            .run_program = [launcher = program.launcher](std::string_view program_path, std::string_view file) {
              // The error text is dropped; with no launcher nothing is started.
              std::string error;
              if (launcher) launcher->StartProgram(std::string(program_path), {std::string(file)}, &error);
            }});
    dcc_ = std::make_unique<dcc::DccService>(*dcc_host_);
    dcc_->SetProgressLines(program.dcc_progress_seconds);
    ctcp_->SetOfferConsumer(dcc_.get());
    chats_ = std::make_unique<DccChats>(DccChats::Setup{.server = *server_,
                                                        .sockets = *program.sockets,
                                                        .local_address = [this] { return dcc_host_->LocalAddress(); },
                                                        .open_window =
                                                            [this](std::string nick) {
                                                              // A DCC chat window is placed in the frame the same
                                                              // way as a window opened by the server.
                                                              auto window =
                                                                  OpenWindow(WindowKind::kDccChat, std::move(nick));
                                                              if (FrameView* frame = services().frame)
                                                                frame->PlaceNewWindow(*this, *window);
                                                              return window;
                                                            },
                                                        .prompts = [this] { return prompts(); },
                                                        .sounds = &ctcp_->sounds()});
    dcc_->SetChats(chats_.get());
  }

  // The profile's alias and events files; the events engine takes the events of the
  // server window and of every conversation window.
  server_->SetEventSink(&language.events());
  language.events().SetFileReport(list.script_files().report());
  scripts_->SetUserLevels(this);
  files_ =
      std::make_unique<script::ConnectionFiles>(list.script_files(), program.data_dir, server_->settings().profile);
  // Each time this hook runs, the language is pointed at the files' current alias store and
  // events.
  files_->on_bound = [this] {
    script().SetAliasStore(files_->alias_store());
    script().events().Bind(files_->events());
  };
  files_->Bind();

  // Loaded and saved at once, so that the profile holds the whole table afterwards.
  if (const auto& profile = server_->settings().profile; !profile.empty()) {
    // When InitColorScheme reports failure, the color-table error is shown in the server window;
    // the connection still opens.
    if (!display::InitColorScheme(*config::IniFile::Open(profile), colors_))
      server_->Show(display::kErrorMessage, display::kColorTableError);
  }
}

// Teardown runs against construction: request and timer callbacks stop first, the CTCP handler
// stops handing offers to DCC before the DCC parts go, scripts close before the server window
// closes, and the server window outlives the commands that point at it.
Connection::~Connection() {
  address_tools_.clear();  // no request reports into a connection that is going
  timers_.reset();         // no tick runs into a connection that is going
  // ctcp_ is not reset here and outlives dcc_, so it must drop its pointer to the service first.
  ctcp_->SetOfferConsumer(nullptr);
  // chats_ is freed next; the DCC service must not keep pointing at it.
  if (dcc_) dcc_->SetChats(nullptr);
  chats_.reset();
  dcc_.reset();
  dcc_host_.reset();
  // Scripts close while the server window still exists.
  scripts_->Close();
  server_->CloseWindow();
  // The event sink is the language's events, and the language goes away with commands_ below.
  server_->SetEventSink(nullptr);
  files_.reset();
  // The log is bound to the server window, so it stops before that window is freed.
  log_.Stop();
  alias_callbacks_.language = nullptr;
  commands_.reset();
  server_.reset();
  // The views hear of the end last, after every part that could still write to them is gone.
  views_.ConnectionEnded();
}

const ProgramServices& Connection::services() const { return list_.services(); }

// Every message window is made here: a view from the views, the launcher and link hooks, and a
// closing hook that hands the window to the timers.
std::shared_ptr<MessageWindow> Connection::OpenWindow(WindowKind kind, std::string name) {
  MessageWindowHooks hooks;
  hooks.view = views_.CreateWindowView(kind, name);
  hooks.launcher = services().launcher;
  hooks.links = &list_.web();
  MessageWindowSetup setup;
  setup.data_dir = services().data_dir.path();
  // Read at each call, so a later change of the editor setting is used.
  setup.editor = [this] { return list_.program_settings().editor; };
  setup.clock = services().log_clock;
  setup.closing = [this](MessageWindow& w) {
    // Checked because timers_ is reset in the destructor before the server window closes its
    // windows.
    if (timers_) timers_->OwnerClosed(w);
  };
  auto window = MessageWindow::Create(*server_, kind, std::move(name), hooks, setup);
  views_.WindowCreated(window);
  return window;
}

// The scheme is kept and the views updated even when saving fails; the result only says whether it
// was saved, and with no profile it counts as saved.
bool Connection::SetColors(const display::ColorScheme& scheme) {
  colors_ = scheme;
  bool saved = true;
  if (const auto& profile = server_->settings().profile; !profile.empty())
    saved = display::SaveColorScheme(*config::IniFile::Open(profile), colors_);
  views_.ColorsChanged(colors_);
  return saved;
}

void Connection::ClickLink(irc::SessionWindow* window, std::string_view link,
                           const std::vector<std::string>* commands) {
  // A link with its own commands runs them as an alias body with the URL's parts as url*
  // variables; no default action follows.
  if (commands && !commands->empty()) {
    const services::UrlParts url = services::SplitUrl(link);
    script::VariableList params;
    params.Set("urlclicked", link);
    params.Set("urlproto", url.scheme);
    params.Set("urlhost", url.host);
    params.Set("urlpath", url.directory);
    params.Set("urlrelativepath", url.RelativePath());
    params.Set("urlfile", url.RelativeFile());
    params.Set("urlfilename", url.name);
    params.Set("urlext", url.extension);
    script().RunAliasBody(window, *commands, {}, params);
    return;
  }
  // Without commands, a link starting with '#' or '&' is joined as a channel; anything else goes
  // to the launcher, and an error line is shown when it cannot be opened. With no launcher nothing
  // happens.
  if (link.starts_with('#') || link.starts_with('&')) {
    processor().ExecuteLine(window, "/JOIN " + std::string(link));
  } else if (platform::Launcher* launcher = services().launcher) {
    std::string error;
    if (!launcher->OpenDocument(std::string(link), &error))
      server_->Show(display::kErrorMessage, "Unable to open " + std::string(link) + ": " + error);
  }
}

void Connection::Fetch(irc::SessionWindow* source, std::string_view rest) {
  bool silent = false, force_file = false;
  std::string_view cursor = rest;
  irc::SkipChars(cursor, irc::kSpace);
  std::string_view url = irc::NextToken(cursor, irc::kSpace);
  // A first word starting with '-' holds options: any 's' or 'S' makes the fetch silent, any 'f'
  // or 'F' forces a file, and the URL is the next word. Example: "-sf x" fetches x silently into a
  // file.
  if (url.starts_with('-')) {
    silent = url.find_first_of("sS") != std::string_view::npos;
    force_file = url.find_first_of("fF") != std::string_view::npos;
    url = irc::NextToken(cursor, irc::kSpace);
  }
  MessageWindow* window = source ? AsMessageWindow(*source) : nullptr;
  // The source window's name and, for a channel, its topic are passed to build the address; with
  // no message window both are empty.
  const std::string address = FetchCommandAddress(url, window ? window->Name() : std::string(),
                                                  window && window->IsChannel() ? window->topic() : std::string());
  // Results go back to the source message window, or to the connection when there is none.
  const FetchRequester requester =
      window ? FetchRequester::Window(window->shared_from_this()) : FetchRequester::Server(*this);
  list_.web().FetchUrl(requester, address, silent, force_file);
}

// Only a std::exception thrown by the command makes the result false.
bool Connection::RunTimerCommand(irc::SessionWindow* owner, std::string_view command) {
  try {
    // The owner's own input line; the command was filled in when /TIMER itself ran and is
    // not expanded again.
    if (owner) {
      // The command may close its own window: it stays until the command is over.
      const auto keep = AsMessageWindow(*owner) ? AsMessageWindow(*owner)->shared_from_this() : nullptr;
      // With an owner the command goes through that window's input handling; without one the
      // processor runs it with no source window.
      commands_->HandleInput(*owner, command);
    } else {
      processor().ExecuteLine(nullptr, command);
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void Connection::StartOrStopServerLog() {
  // The log starts only while the session is active; when the option is on but the session is not,
  // the log is left as it is.
  if (server_->settings().options.log_server_msg && server_->active())
    log_.Start(services().data_dir.path());
  else if (!server_->settings().options.log_server_msg)
    log_.Stop();
}

// ---- irc::SessionFrame ----------------------------------------------------------------

void Connection::SetCaptionEntry(irc::ServerWindow&, std::string_view text) {
  // The caption changes when the session learns its server's name: the name of the log.
  StartOrStopServerLog();
  // Without a frame the caption is not shown anywhere, but the log is still started or stopped.
  if (FrameView* frame = services().frame) frame->SetCaptionEntry(*this, text);
}

void Connection::SetStatusText(std::string_view text) {
  if (FrameView* frame = services().frame) frame->SetStatusText(text);
}

void Connection::SetActivity(bool busy) {
  if (FrameView* frame = services().frame) frame->SetActivity(busy);
}

// A zero position and a zero maximum reset the gauge.
void Connection::ResetGauge() { SetGauge(0, 0); }

void Connection::Beep() {
  if (FrameView* frame = services().frame) frame->Beep();
}

void Connection::NotifyAddNetwork(std::string_view network) {
  // The notify window gets the network with its current online list, and then the server may be
  // added to the saved list.
  if (NotifyWindow* w = list_.notify_window()) w->AddNetwork(network, server_->notify().online());
  ListServerInUse();
}

void Connection::ListServerInUse() {
  // The server list holds every server the user has connected to, also one typed in or
  // given on the command line.
  const irc::ServerWindow& s = server();
  const platform::DataDir& data_dir = services().data_dir;
  // Nothing is recorded without a data directory, a network name and a server host.
  if (data_dir.path().empty() || s.NetworkName().empty() || s.ServerHost().empty()) return;
  for (const std::string& entry : config::ReadServers(data_dir, s.NetworkName()))
    if (text::EqualsNoCase(config::ParseServerEntry(entry).host, s.ServerHost())) return;
  // Entries are "host:port", with the default IRC port when the session has no port in use.
  const std::string port = s.CurrentPort().empty() ? std::string(config::kDefaultIrcPort) : s.CurrentPort();
  if (!config::AddServerToList(data_dir, s.NetworkName(), s.ServerHost() + ":" + port)) return;
  // The frame hears only of a server that was actually added.
  if (FrameView* frame = services().frame) frame->ServerListChanged();
}

void Connection::NotifyRemoveNetwork(std::string_view network) {
  if (NotifyWindow* w = list_.notify_window()) w->RemoveNetwork(network);
}

bool Connection::OtherServerWindowHasNetwork(const irc::ServerWindow& server, std::string_view network) {
  // True when a connection other than the one owning `server` is on the same network, ignoring
  // case.
  return std::any_of(list_.connections().begin(), list_.connections().end(), [&](const auto& c) {
    return &c->server() != &server && text::EqualsNoCase(c->server().NetworkName(), network);
  });
}

// ---- irc::DispatchHost ----------------------------------------------------------------

irc::SessionWindow* Connection::OpenWindow(irc::ServerWindow&, irc::OpenKind kind, std::string_view name) {
  // The server window's list keeps the window alive.
  auto window = OpenWindow(KindOf(kind), std::string(name));
  // The raw pointer returned is the same window the frame has just placed.
  if (FrameView* frame = services().frame) frame->PlaceNewWindow(*this, *window);
  return window.get();
}

void Connection::HandleChannelEvent(irc::SessionWindow& w, int code, std::string_view nick, std::string_view text,
                                    std::string_view address) {
  // Events for session windows that are not message windows are dropped; the three forwarders
  // below do the same.
  if (auto* m = AsMessageWindow(w)) m->HandleChannelEvent(code, nick, text, address);
}

void Connection::ShowMessageLine(irc::SessionWindow& w, int code, std::string_view nick, std::string_view text,
                                 std::string_view address) {
  if (auto* m = AsMessageWindow(w)) m->ShowMessageLine(code, nick, text, address);
}

void Connection::SetMembers(irc::SessionWindow& w, const std::vector<std::string>& names) {
  if (auto* m = AsMessageWindow(w)) m->SetMembers(names);
}

void Connection::ApplyModeString(irc::SessionWindow& w, std::string_view modes) {
  if (auto* m = AsMessageWindow(w)) m->ApplyModeString(modes);
}

void Connection::Attention(irc::SessionWindow& w, bool take_focus) {
  if (FrameView* frame = services().frame) frame->Attention(w, take_focus);
}

// is_server is cleared first so it is defined when there is no frame, in which case no window is
// active.
irc::SessionWindow* Connection::ActiveWindow(irc::ServerWindow&, bool* is_server) {
  *is_server = false;
  FrameView* frame = services().frame;
  return frame ? frame->ActiveWindow(*this, is_server) : nullptr;
}

void Connection::RecordChannel(std::string_view channel) {
  if (FrameView* frame = services().frame) frame->RecordChannel(channel);
}

void Connection::SetGauge(int position, int max) {
  if (FrameView* frame = services().frame) frame->SetGauge(position, max);
}

void Connection::ChannelListChanged(irc::ServerWindow&, const irc::ChannelList& list, irc::ChannelListChange change) {
  views_.ChannelListChanged(list, change);
}

void Connection::OpenLinksWindow(irc::ServerWindow&, const std::vector<std::string>& entries) {
  if (FrameView* frame = services().frame) frame->OpenLinksWindow(*this, entries);
}

void Connection::NotifyOnline(std::string_view network, const std::vector<std::string>& online) {
  if (NotifyWindow* w = list_.notify_window()) w->RefreshNetwork(network, online);
}

// ---- finger and name lookups ----------------------------------------------------------

bool Connection::StartAddressTool(bool finger, std::string_view target) {
  net::SocketLayer* sockets = services().sockets;
  // Without a socket layer the command counts as not handled.
  if (!sockets) return false;
  // Requests that have ended are let go here, never from inside their own callbacks.
  std::erase_if(address_tools_, [](const auto& tool) { return !tool->busy(); });
  // One output sink, made on first use, is shared by every request and writes to the server
  // window.
  if (!lookup_output_) lookup_output_ = std::make_unique<ServerLookupOutput>(*server_);
  // Every command gets a request of its own, so none is refused as busy.
  auto& tool = address_tools_.emplace_back(std::make_unique<services::FingerClient>(*sockets));
  // Finger and DNS requests differ only in the call; a DNS lookup also gets the server window.
  if (finger)
    tool->Finger(*lookup_output_, target);
  else
    tool->DnsLookup(server_.get(), *lookup_output_, target);
  return true;
}

// Counts only busy requests; finished ones stay in the list until the next start erases them.
std::size_t Connection::RunningAddressTools() const {
  return static_cast<std::size_t>(
      std::count_if(address_tools_.begin(), address_tools_.end(), [](const auto& tool) { return tool->busy(); }));
}

// ---- config::SetTarget ----------------------------------------------------------------

std::string Connection::LevelOf(std::string_view address, std::string_view channel) {
  // A user with no level gives the empty text.
  return script().events().UserLevelOf(address, channel).value_or(std::string());
}

bool Connection::Switch(config::SetOption option, bool on, std::string_view extra, std::string* error) {
  // The window saved by RunDelegated for this /SET, cleared so a later switch with no /SET line
  // sees none.
  irc::SessionWindow* source = std::exchange(set_source_, nullptr);
  // The source may have closed while the line ran.
  if (source) {
    const auto& windows = server_->windows();
    // Compared by address with the server's windows; a source no longer among them is treated as
    // no source.
    if (std::none_of(windows.begin(), windows.end(), [&](const auto& w) { return w.get() == source; }))
      source = nullptr;
  }
  // EVENTS switches the event engine whatever the source.
  if (option == config::SetOption::kEvents) {
    script().events().SetEnabled(on);
    return true;
  }
  // LOGS with no source window acts on the server window's own log; with a source it goes on to
  // the frame.
  if (option == config::SetOption::kLogs && !source) {
    // The server window's own log.
    if (on)
      log_.Start(services().data_dir.path());
    else
      log_.Stop();
    return true;
  }
  switch (option) {
    case config::SetOption::kCtcp: ctcp_->SetDisabled(!on); return true;
    case config::SetOption::kIdentd:
      // With an ident server, an extra word sets the user id before switching, and a failed switch
      // returns false with the failure text; without one, IDENTD is refused like DIRECTLINE.
      if (services::IdentServer* ident = services().ident_server) {
        if (!extra.empty()) ident->SetUserId(std::string(extra));
        std::string failure;
        if (ident->SetActive(on, &failure)) return true;
        // One line in the window: the message box's line break becomes a space.
        std::replace(failure.begin(), failure.end(), '\r', ' ');
        if (error) *error = std::move(failure);
        return false;
      }
      [[fallthrough]];
    case config::SetOption::kDirectLine:
      // Switches of parts this version does not have: refused rather than confirmed.
      if (error)
        *error = text::Cat({option == config::SetOption::kIdentd ? "IDENTD" : "DIRECTLINE",
                            ": not available in this version; nothing changed"});
      // Refused without changing anything, with the option's name in the error.
      return false;
    default: break;
  }
  FrameView* frame = services().frame;
  // Any other option goes to the frame; with no frame it is accepted as done.
  return frame ? frame->Switch(*this, source, option, on, extra, error) : true;
}

void Connection::SetText(config::SetOption option, std::string_view text) {
  if (FrameView* frame = services().frame) frame->SetText(option, text);
}

// ---- config::LiveOptionsTarget --------------------------------------------------------

void Connection::ApplySessionSettings() { server_->ApplySettings(); }

void Connection::SetScrollBufferSize(int lines) {
  // Without live options from the views, the change is ignored; the three setters below behave the
  // same way.
  if (auto* live = views_.LiveOptions()) live->SetScrollBufferSize(lines);
}

void Connection::SetFonts(const config::WindowFonts& fonts) {
  if (auto* live = views_.LiveOptions()) live->SetFonts(fonts);
}

void Connection::ListsChanged() {
  if (auto* live = views_.LiveOptions()) live->ListsChanged();
}

void Connection::DisplayChanged() {
  // A display change may turn the server-log option on or off, so the log is started or stopped
  // first.
  StartOrStopServerLog();
  if (auto* live = views_.LiveOptions()) live->DisplayChanged();
}

// ---- ConnectionList -------------------------------------------------------------------

ConnectionList::ConnectionList(ProgramServices services)
    : services_(std::move(services)),
      program_settings_(services_.program_settings ? services_.program_settings : &own_program_settings_) {
  // The extension map is loaded only when there is a data directory; program settings come from
  // the services when given, otherwise from the list's own.
  if (!services_.data_dir.path().empty())
    ext_map_ = dcc::ExtMap::Load(*config::IniFile::Open(services_.data_dir.File("vizerazo.ini")));
  web_ = std::make_unique<WebLinks>(*this);
}

ConnectionList::~ConnectionList() {
  // Connections close first, while web_ and the file server are still there.
  CloseAll();
  web_.reset();
  file_server_.reset();
}

// Made on first use and only with a socket layer, otherwise nullptr every time; once made, the
// program-wide identifiers are pointed at it.
fserve::FileServer* ConnectionList::file_server() {
  if (!file_server_ && services_.sockets) {
    file_server_host_ = std::make_unique<ConnectionsFileServerHost>(*this);
    file_server_ = std::make_unique<fserve::FileServer>(fserve::FileServer::Setup{
        .sockets = *services_.sockets, .host = *file_server_host_, .data_dir = services_.data_dir.path()});
    if (services_.identifiers) services_.identifiers->SetFileServer(file_server_.get());
  }
  return file_server_.get();
}

NotifyWindow& ConnectionList::OpenNotifyWindow() {
  if (!notify_window_) notify_window_ = std::make_unique<NotifyWindow>(*this);
  return *notify_window_;
}

PopupSet& ConnectionList::popups() {
  if (!popups_) {
    popups_ = std::make_unique<PopupSet>(services_.data_dir);
    // Loaded once, on first access.
    popups_->Load();
  }
  return *popups_;
}

Connection& ConnectionList::Open(irc::SessionSettings settings, ConnectionViews& views) {
  connections_.push_back(std::make_unique<Connection>(*this, std::move(settings), views));
  // Numbers start at 1 and rise with each open, so a number is not reused within this list even
  // after closes.
  connections_.back()->number_ = ++last_number_;
  return *connections_.back();
}

void ConnectionList::Close(Connection& connection) {
  const auto it =
      std::find_if(connections_.begin(), connections_.end(), [&](const auto& c) { return c.get() == &connection; });
  // A connection not in the list is ignored.
  if (it == connections_.end()) return;
  // Out of the list first: what the closing runs may look the connections up.
  std::unique_ptr<Connection> closing = std::move(*it);
  connections_.erase(it);
  // Destroyed while the list no longer holds it, so Contains and the finders return nothing for it
  // during its destructor.
  closing.reset();
}

// Closes from the back, so the newest connection goes first.
void ConnectionList::CloseAll() {
  while (!connections_.empty()) Close(*connections_.back());
}

Connection* ConnectionList::Find(const irc::ServerWindow& server) const {
  for (const auto& c : connections_)
    if (&c->server() == &server) return c.get();
  return nullptr;
}

bool ConnectionList::Contains(const Connection* connection) const {
  return std::any_of(connections_.begin(), connections_.end(), [&](const auto& c) { return c.get() == connection; });
}

Connection* ConnectionList::FindNumber(int number) const {
  for (const auto& c : connections_)
    if (c->number() == number) return c.get();
  return nullptr;
}

// Matches the server's name or its host, ignoring case; the first connection in opening order
// wins.
Connection* ConnectionList::FindServer(std::string_view server_name) const {
  for (const auto& c : connections_)
    if (text::EqualsNoCase(c->server().ServerName(), server_name) ||
        text::EqualsNoCase(c->server().ServerHost(), server_name))
      return c.get();
  return nullptr;
}

Connection* ConnectionList::FindNetwork(std::string_view network) const {
  for (const auto& c : connections_)
    if (text::EqualsNoCase(c->server().NetworkName(), network)) return c.get();
  return nullptr;
}

void ConnectionList::Tick() {
  // A tick may close a connection: walk a snapshot and re-check each.
  std::vector<Connection*> snapshot;
  for (const auto& c : connections_) snapshot.push_back(c.get());
  // Each connection is checked with Contains before its server ticks and again before its DCC
  // ticks, since either tick may close it.
  for (Connection* c : snapshot)
    if (Contains(c)) {
      c->server().Tick();
      if (Contains(c) && c->dcc()) c->dcc()->Tick();
    }
  // The file server ticks once per round, after every connection.
  if (file_server_) file_server_->Tick();
}

}  // namespace torva::windows
