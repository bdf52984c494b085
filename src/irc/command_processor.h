#pragma once
// The command processor of a server window: every command line of the client, typed or
// produced by the program, ends here. A line "/WORD rest" runs the built-in command of
// that word, else the user's alias of that name, else goes to the server as "WORD rest".
//
// The processor owns no windows. What it does to conversation windows, the frame and the
// parts that own delegated commands goes through CommandHooks; windows/ implements the
// window side (windows::WindowCommands), the front ends add the frame.
//
//   irc::CommandProcessor processor(server_window, &hooks);
//   processor.Install();          // ServerWindow::ExecuteLine now runs the processor
//   processor.ExecuteCommand(&channel_window, "/msg bob hi");

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "config/options_apply.h"
#include "config/set_command.h"
#include "irc/dispatch.h"
#include "irc/server_window.h"

namespace torva::irc {

inline constexpr std::size_t kMaxCommandLine = 512;
inline constexpr std::size_t kMaxTargetLength = 80;
// Command text that runs command text (command lines, alias bodies, inline scripts,
// /EXECREAD, ACHAN, lookups, the handlers of events raised by handlers) stops at this depth.
inline constexpr int kMaxCommandDepth = 16;

// The filter the LIST command stores for the channel-list pane.
struct ChannelListFilter {
  int min_users = -1, max_users = -1;
  std::string mask;  // upper-cased
};

// The full address a WHOIS lookup script gets from the reply (the lookup runner puts
// each variable in place inside the word).
inline constexpr std::string_view kLookupFullAddress = "$nick!$ident@$address";

enum class MassAction { kOp, kDeop, kKick, kBan, kUnban, kKickBan };
enum class LookupKind { kWhois, kWho, kUserhost };
enum class PlayAction { kPause, kResume, kStop };

class CommandHooks {
 public:
  virtual ~CommandHooks() = default;

  // ---- conversation windows ----
  // A line in the window's own format (the codes of the window's message lines).
  virtual void ShowMessageLine(SessionWindow&, int /*code*/, std::string_view /*nick*/, std::string_view /*text*/) {}
  virtual void AddToWindow(SessionWindow& w, std::string_view display_line) { w.AddLine(display_line); }
  virtual void ShowTopic(SessionWindow&) {}
  // The private window for a nick, opened when missing; nullptr when none can be made.
  virtual SessionWindow* OpenQuery(ServerWindow&, std::string_view /*nick*/) { return nullptr; }
  virtual SessionWindow* OpenOutputWindow(ServerWindow&, std::string_view /*name*/) { return nullptr; }
  // Text handled as if typed into the window's input line.
  virtual void HandleInput(SessionWindow&, std::string_view /*text*/) {}
  virtual void SendToAllOps(SessionWindow& /*channel*/, std::string_view /*target*/, std::string_view /*command*/,
                            std::string_view /*text*/) {}
  // A member command on the window's member list; false when the window has none.
  virtual bool MassCommand(SessionWindow& /*channel*/, MassAction, std::string_view /*names*/, int /*mask_type*/) {
    return false;
  }
  // Puts text into a window's input line; false when there is no such window.
  virtual bool AutoType(ServerWindow&, std::string_view /*flags*/, std::string_view /*name*/,
                        std::string_view /*text*/) {
    return false;
  }
  // Clears the text view of the window (nullptr: the server window).
  virtual void ClearWindow(ServerWindow&, SessionWindow* /*window*/) {}
  // Plays a text file into the window (`delay` as typed); false when nothing here plays
  // files. Read errors are the player's to show.
  virtual bool PlayFile(SessionWindow&, std::string_view /*file*/, std::string_view /*delay*/, bool /*notices*/) {
    return false;
  }
  // Pause, resume or stop what plays in the window.
  virtual void PlayControl(SessionWindow&, PlayAction) {}

  // ---- the rest of the program ----
  // ON INPUT for a typed line; false when the handler stops it.
  virtual bool RaiseInput(ServerWindow&, SessionWindow* /*source*/, std::string_view /*line*/) { return true; }
  // Runs the alias `name` with `args`; false when there is no such alias.
  virtual bool RunAlias(ServerWindow&, SessionWindow* /*source*/, std::string_view /*name*/,
                        std::string_view /*args*/) {
    return false;
  }
  // A command carried out elsewhere (frame, scripts, DCC, settings, files, media...);
  // false when nothing carries it out, and the processor says it is not available.
  // SOUND and MEDIA also come here with the file to play locally after they are sent
  // (the answer is not used); SAVE comes here before the processor writes the profile.
  virtual bool RunDelegated(ServerWindow&, SessionWindow* /*source*/, int /*id*/, std::string_view /*word*/,
                            std::string_view /*rest*/) {
    return false;
  }
  // Registers a pending lookup whose reply runs `script` (may be empty) with "#" =
  // `hash_value`, in the server window's lookups. The processor sends the query itself.
  virtual void AddLookup(ServerWindow&, LookupKind, std::string_view key, std::string_view hash_value,
                         std::string_view script);
  virtual std::int64_t UnixTime() { return static_cast<std::int64_t>(std::time(nullptr)); }
};

class CommandProcessor {
 public:
  CommandProcessor(ServerWindow& server, CommandHooks* hooks = nullptr);
  ~CommandProcessor();
  CommandProcessor(const CommandProcessor&) = delete;
  CommandProcessor& operator=(const CommandProcessor&) = delete;

  // Makes ServerWindow::ExecuteLine run this processor (with the server window as the
  // source); undone by the destructor.
  void Install();
  // The connection's dispatcher, which takes the LINKS flags and
  // says whether the server announced IRCX.
  void SetDispatcher(ServerDispatcher* dispatcher) { dispatcher_ = dispatcher; }

  // Runs one command line from `source` (nullptr: the server window).
  void ExecuteCommand(SessionWindow* source, std::string_view line);
  // ExecuteCommand on the first 512 characters.
  void ExecuteLine(SessionWindow* source, std::string_view text) {
    ExecuteCommand(source, text.substr(0, kMaxCommandLine));
  }
  // Enter in the server window's input box: each line that is a command runs (after ON
  // INPUT); `accepted` hears each such line first (the input box's history).
  void ServerInput(std::string_view text, const std::function<void(std::string_view)>& accepted = {});

  // The connection's one nesting limit for command text that runs command text. False,
  // with an error line naming `what`, when the limit is reached; otherwise the caller
  // leaves again with LeaveNested.
  bool EnterNested(std::string_view what);
  void LeaveNested() { --depth_; }

  ServerWindow& server() { return server_; }
  CommandHooks& hooks() { return hooks_; }
  // What the server announced (channel types, mode limit): the dispatcher's when one is
  // attached, else the defaults, which the owner may set.
  const ServerSupport& support() const { return dispatcher_ ? dispatcher_->support() : support_; }
  ServerSupport& default_support() { return support_; }
  bool ircx() const { return ircx_ || (dispatcher_ && dispatcher_->ircx()); }
  void SetIrcx(bool on) { ircx_ = on; }
  const ChannelListFilter& list_filter() const { return list_filter_; }
  const LinksOptions& links_request() const { return links_; }
  const std::string& dde_tag() const { return dde_tag_; }

  // What /SET reaches beyond the connection's record: the program-wide values (shared by
  // every connection; a process-wide instance when none is given) and the switches of the
  // front end's windows and services (none: those switches are confirmed and change
  // only the record).
  void SetProgramSettings(config::ProgramSettings* program) { program_ = program; }
  void SetSetTarget(config::SetTarget* target) { set_target_ = target; }
  // Told when /SET changed what a live connection shows (scroll buffer, fonts, lists);
  // the session's own pacing and notify settings are re-applied in any case.
  void SetLiveOptionsTarget(config::LiveOptionsTarget* live) { live_ = live; }

 private:
  struct Call;
  void Dispatch(Call& c);
  // Queues a protocol line; false when there is no connection to send it on (the queue
  // shows the error): a message that was not sent is not echoed as sent.
  bool Send(std::string_view line) {
    const bool connected = server_.connected();
    server_.QueueLine(line);
    return connected;
  }
  void Error(std::string_view text, bool separator = false);
  void NotAvailable(std::string_view word);
  void Echo(const Call& c, std::string_view target, int same_code, std::string_view same_text, int other_code,
            std::string_view other_text, display::Category server_category, std::string_view server_text);

  void CmdMessage(Call& c);
  void CmdNotice(Call& c);
  void CmdCtcp(Call& c);
  void CmdMe(Call& c);
  void CmdDescribe(Call& c);
  void CmdSound(Call& c);
  void CmdQuery(Call& c);
  void CmdOpMessage(Call& c);
  void CmdWallChops(Call& c);
  void CmdJoin(Call& c);
  void CmdPart(Call& c);
  void CmdTopic(Call& c);
  void CmdLookup(Call& c, LookupKind kind);
  void CmdList(Call& c);
  void CmdLinks(Call& c);
  void CmdMass(Call& c);
  void CmdEntryList(Call& c);
  void CmdNotify(Call& c);
  void CmdFingerOrDns(Call& c);
  void CmdQuit(Call& c);
  void CmdServer(Call& c);
  void CmdWindowOp(Call& c);
  void CmdDisplay(Call& c);
  void CmdAutoType(Call& c);
  void CmdForWindows(Call& c);
  void CmdCallback(Call& c);
  void CmdPlayFile(Call& c);
  void CmdSave();
  void CmdSet(Call& c);

  ServerWindow& server_;
  ServerDispatcher* dispatcher_ = nullptr;
  CommandHooks default_hooks_;
  CommandHooks& hooks_;
  ServerSupport support_;
  bool ircx_ = false;
  ChannelListFilter list_filter_;
  LinksOptions links_;
  int depth_ = 0;
  bool installed_ = false;
  config::ProgramSettings* program_ = nullptr;
  config::SetTarget* set_target_ = nullptr;
  config::LiveOptionsTarget* live_ = nullptr;
  std::string dde_tag_;
};

}  // namespace torva::irc
