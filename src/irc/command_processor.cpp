/*
 * Turns typed command lines into protocol lines and window output for one server window.
 * ServerInput splits pasted text into lines and passes each through the input hook to ExecuteLine.
 * ExecuteCommand, which Install registers as the server's executor, parses the leading "/word",
 * looks up its id and runs Dispatch inside a nesting-depth guard. Dispatch either acts here, sends
 * the word raw, or hands it to CommandHooks for aliases and for actions owned by the front end,
 * scripts and players. Most echoes appear only after Send returns true, and WHOIS, WHO and
 * USERHOST requests register a pending lookup before the request goes out.
 */
#include "irc/command_processor.h"
#include "display/format_codes.h"

#include <memory>

#include "config/options.h"
#include "config/set_command.h"
#include "display/categories.h"
#include "irc/command_args.h"
#include "irc/command_table.h"
#include "irc/commands_lists.h"
#include "irc/ctcp_table.h"
#include "irc/match.h"
#include "irc/tokenizer.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::irc {

using namespace torva::text::literals;
using text::Cat;
namespace cat = display;

namespace {

// Words end at a space or NUL. The NUL is written with a sized view so it isn't taken as the end
// of the literal.
constexpr CharSet kWordEnd{std::string_view("\0 ", 2)};
// A host word also ends at a colon.
constexpr CharSet kHostEnd{std::string_view("\0 :", 3)};

std::string_view NextWord(std::string_view& rest) { return NextToken(rest, kWordEnd); }

std::string_view FileNameOnly(std::string_view path) {
  // Either separator counts, so "C:\snd\ding" and "snd/ding" both give "ding".
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The mask type of the member commands: a number, else -1 (the BanMethod setting).
bool IsNumber(std::string_view word) { return TryIntValue(word).has_value(); }

}  // namespace

void CommandHooks::AddLookup(ServerWindow& server, LookupKind kind, std::string_view key, std::string_view hash_value,
                             std::string_view script) {
  switch (kind) {
    case LookupKind::kWhois: server.lookups().AddWhois(key, hash_value, script); break;
    case LookupKind::kWho: server.lookups().AddWho(key, hash_value, script); break;
    case LookupKind::kUserhost: server.lookups().AddUserhost(key, hash_value, script); break;
  }
}

// ---- input history ----------------------------------------------------------------------

// ---- processor --------------------------------------------------------------------------

struct CommandProcessor::Call {
  SessionWindow* source;  // the message window the command came from; nullptr: server window
  std::string word;       // upper-cased
  int id;
  // A view into ExecuteCommand's local line, valid only while Dispatch runs. Each Take or Next
  // call on it moves it forward.
  std::string_view rest;
  std::string hash_value;  // the source window's name, or my nick
};

CommandProcessor::CommandProcessor(ServerWindow& server, CommandHooks* hooks)
    : server_(server), hooks_(hooks ? *hooks : default_hooks_) {}

CommandProcessor::~CommandProcessor() {
  // The executor lambda captures this, so it is cleared on destruction whenever Install set it.
  if (installed_) server_.SetCommandExecutor({});
}

void CommandProcessor::Install() {
  // Lines run through the executor have no source window and act as if typed in the server window.
  server_.SetCommandExecutor([this](ServerWindow&, std::string_view line) { ExecuteCommand(nullptr, line); });
  installed_ = true;
}

void CommandProcessor::Error(std::string_view text, bool separator) {
  server_.Show(cat::kErrorMessage, text);
  if (separator) server_.ShowSeparator();
}

void CommandProcessor::NotAvailable(std::string_view word) { Error(Cat({"Command not available: ", word}), true); }

void CommandProcessor::ServerInput(std::string_view text, const std::function<void(std::string_view)>& accepted) {
  // Splits on LF: "/join #a\r\n/part" becomes "/join #a" and "/part", and empty lines are dropped.
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string line(text.substr(0, lf));
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    // Removes the CR before an LF and any stray CR inside the line.
    std::erase_if(line, [](char ch) { return ch == '\r' || ch == '\n'; });
    if (line.empty()) continue;
    // Unless verbose is set, only lines starting with "/" or "?" are accepted. Any other line is
    // shown as an error and skipped.
    if (line.front() != '/' && line.front() != '?' && !server_.settings().verbose) {
      Error(Cat({"-ไม่ใช่คำสั่ง"_cp874, display::MessageMarks(2), " - ", line}));
      continue;
    }
    // The line is cut to kMaxCommandLine before the accepted callback and the input hook see it.
    line.resize(std::min(line.size(), kMaxCommandLine));
    if (accepted) accepted(line);
    // The hook may consume the line, so the line runs only when the hook returns true.
    if (hooks_.RaiseInput(server_, nullptr, line)) ExecuteLine(nullptr, line);
  }
}

void CommandProcessor::ExecuteCommand(SessionWindow* source, std::string_view text) {
  // The line is owned here because c.rest and the words taken from it point into it.
  const std::string line(text.substr(0, kMaxCommandLine));
  if (line.empty() || line.front() != '/') {
    Error(Cat({" ** ใช้ภายใน ** "_cp874, line, " *** ไม่ใช่คำสั่ง"_cp874, display::MessageMarks(1)}));
    return;
  }
  std::string_view rest(line);
  rest.remove_prefix(1);
  Call c{source, {}, 0, {}, {}};
  // "//" makes the word "/" and leaves the rest of the line as the script text.
  if (!rest.empty() && rest.front() == '/') {  // "//": an inline script
    c.word = "/";
    rest.remove_prefix(1);
  } else {
    c.word = NextWord(rest);
    // A bare "/" runs nothing.
    if (c.word.empty()) return;
  }
  c.rest = rest;
  c.id = LookupCommand(c.word);
  // Lookups are registered under this value: the source window's name, or the current nick when
  // the command came from the server window.
  c.hash_value = source ? source->Name() : server_.CurrentNick();
  // Leave's destructor calls LeaveNested on every return from Dispatch. It is only reached when
  // EnterNested counted the call, which keeps depth_ balanced through nested commands.
  if (!EnterNested(line)) return;
  struct Leave {
    CommandProcessor& p;
    ~Leave() { p.LeaveNested(); }
  } leave{*this};
  Dispatch(c);
}

bool CommandProcessor::EnterNested(std::string_view what) {
  // At kMaxCommandDepth the command is refused, and the first 80 characters of its line are shown.
  if (depth_ >= kMaxCommandDepth) {
    Error(Cat({"Commands nested too deeply; stopped at: ", what.substr(0, 80)}), true);
    return false;
  }
  ++depth_;
  return true;
}

void CommandProcessor::Echo(const Call& c, std::string_view target, int same_code, std::string_view same_text,
                            int other_code, std::string_view other_text, display::Category server_category,
                            std::string_view server_text) {
  // From the server window only server_text is shown, and an empty one shows nothing. In a message
  // window the same_ pair is used when that window is the target (compared case-insensitively),
  // and the other_ pair otherwise.
  if (!c.source) {
    if (!server_text.empty()) server_.Show(server_category, server_text);
  } else if (text::EqualsNoCase(c.source->Name(), target)) {
    hooks_.ShowMessageLine(*c.source, same_code, server_.CurrentNick(), same_text);
  } else {
    hooks_.ShowMessageLine(*c.source, other_code, server_.CurrentNick(), other_text);
  }
}

void CommandProcessor::Dispatch(Call& c) {
  // r is a reference to c.rest, so TakeTarget in the cases below consumes words from the call
  // itself.
  std::string_view& r = c.rest;
  switch (c.id) {
    case kCmdPrivmsg: return CmdMessage(c);
    case kCmdNotice: return CmdNotice(c);
    case kCmdCtcp: return CmdCtcp(c);
    case kCmdPing: {
      const std::string_view target = TakeTarget(r);
      // The current Unix time is the PING argument, and the query is shown only when Send accepted
      // the line.
      if (Send(Cat({"PRIVMSG ", target, " :\x01PING ", text::IntToStr(hooks_.UnixTime()), "\x01"})))
        server_.Show(cat::kCtcpQuery, Cat({"*", target, "* PING"}));
      return;
    }
    case kCmdMe: return CmdMe(c);
    case kCmdDescribe: return CmdDescribe(c);
    case kCmdSound:
    case kCmdMedia: return CmdSound(c);
    case kCmdQuery: return CmdQuery(c);
    case kCmdOpNotice:
    case kCmdOpMsg: return CmdOpMessage(c);
    case kCmdWallChops: return CmdWallChops(c);
    case kCmdDccMsg: {
      const std::string_view nick = TakeTarget(r);
      // A true second argument asks FindWindow for the DCC chat window, as CmdPlayFile does for
      // its D flag.
      if (SessionWindow* w = server_.FindWindow(nick, true))
        hooks_.HandleInput(*w, MessageText(r));
      else
        Error(Cat({"No DCC connection created for ", nick}));
      return;
    }
    case kCmdJoin: return CmdJoin(c);
    case kCmdPart: return CmdPart(c);
    case kCmdKick: {
      const std::string_view channel = TakeTarget(r);
      const std::string_view nick = TakeTarget(r);
      Send(Cat({"KICK ", channel, " ", nick, " :", MessageText(r)}));
      return;
    }
    case kCmdTopic: return CmdTopic(c);
    case kCmdIson:
      server_.notify().IsonSent();
      Send(Cat({"ISON ", r}));
      return;
    case kCmdWallops: Send(Cat({"WALLOPS :", MessageText(r)})); return;
    case kCmdAway: Send(Cat({"AWAY :", MessageText(r)})); return;
    // An AWAY with empty text clears the away status.
    case kCmdUnaway: Send("AWAY :"); return;
    case kCmdKill: {
      const std::string_view nick = TakeTarget(r);
      Send(Cat({"KILL ", nick, " :", MessageText(r)}));
      return;
    }
    case kCmdWho: return CmdLookup(c, LookupKind::kWho);
    case kCmdUserHost: return CmdLookup(c, LookupKind::kUserhost);
    case kCmdList: return CmdList(c);
    case kCmdLinks: return CmdLinks(c);
    case kCmdBan:
    case kCmdUnban:
    case kCmdMassBan:
    case kCmdMassOp:
    case kCmdMassDeop:
    case kCmdMassKick:
    case kCmdMassKickBan: return CmdMass(c);
    case kCmdIgnore:
    case kCmdProtect:
    case kCmdAutoOp: return CmdEntryList(c);
    case kCmdNotify: return CmdNotify(c);
    case kCmdFinger:
    case kCmdDns: return CmdFingerOrDns(c);
    case kCmdQuit: return CmdQuit(c);
    case kCmdServer: return CmdServer(c);
    case kCmdQuote:
      // The rest goes out exactly as typed, and an empty /quote sends nothing.
      if (!r.empty()) Send(r);
      return;
    // Drops the lines still waiting in the send queue.
    case kCmdFlush: server_.send_queue().Clear(); return;
    case kCmdSave:
      // The delegated handler goes first, and CmdSave runs only when it declines; SET below works
      // the same way.
      if (!hooks_.RunDelegated(server_, c.source, c.id, c.word, r)) CmdSave();
      return;
    case kCmdSet:
      if (!hooks_.RunDelegated(server_, c.source, c.id, c.word, r)) CmdSet(c);
      return;
    case kCmdClose: return CmdWindowOp(c);
    case kCmdNewWindow: {
      const std::string_view name = TakeTarget(r);
      // Nothing opens for an empty name or a window that is already open.
      if (!name.empty() && !server_.FindWindow(name, false)) hooks_.OpenOutputWindow(server_, name);
      return;
    }
    case kCmdDisplay: return CmdDisplay(c);
    case kCmdClear: hooks_.ClearWindow(server_, c.source); return;
    case kCmdAutoType: return CmdAutoType(c);
    case kCmdAChan:
    case kCmdAWin: return CmdForWindows(c);
    case kCmdCallback: return CmdCallback(c);
    case kCmdPlayFile: return CmdPlayFile(c);
    case kCmdPlayPause:
    case kCmdPlayResume:
    case kCmdPlayStop:
      // Player controls act only from a message window.
      if (c.source)
        hooks_.PlayControl(*c.source, c.id == kCmdPlayPause    ? PlayAction::kPause
                                      : c.id == kCmdPlayResume ? PlayAction::kResume
                                                               : PlayAction::kStop);
      return;
    case kNotACommand:
    case kCmdMode:
    case kCmdNick:
    case kCmdInvite:
    case kCmdTempBan:
    case kCmdForEach:
    case kCmdPong:
      // Built-ins win over aliases; these words have no built-in action.
      if (hooks_.RunAlias(server_, c.source, c.word, r)) return;
      // With no alias, the word and rest go out as one raw line. A word with an empty rest goes
      // out alone, without a trailing space.
      Send(r.empty() ? c.word : Cat({c.word, " ", r}));
      return;
    default:
      // Commands whose effect belongs elsewhere (frame, scripts, DCC, files, settings).
      if (!hooks_.RunDelegated(server_, c.source, c.id, c.word, r)) NotAvailable(c.word);
      return;
  }
}

// ---- messages ---------------------------------------------------------------------------

void CommandProcessor::CmdMessage(Call& c) {
  // After Send accepts the line, the target's own window shows the text with code 1. Another
  // message window shows " *target* text" with code 2, and the server window shows it as kNotice.
  const std::string_view target = TakeTarget(c.rest);
  const std::string_view text = MessageText(c.rest);
  if (!Send(Cat({"PRIVMSG ", target, " :", text}))) return;
  const std::string other = Cat({" *", target, "* ", text});
  Echo(c, target, 1, text, 2, other, cat::kNotice, other);
}

void CommandProcessor::CmdNotice(Call& c) {
  const std::string_view target = TakeTarget(c.rest);
  const std::string_view text = MessageText(c.rest);
  if (!Send(Cat({"NOTICE ", target, " :", text}))) return;
  // A NOTICE from the server window that starts with \x01 is a CTCP reply and is not echoed. From
  // a message window it is still echoed.
  if (!c.source && !text.empty() && text.front() == '\x01') return;  // a CTCP reply
  Echo(c, target, 2, text, 2, Cat({"*", target, "* ", text}), cat::kNotice, Cat({"[", target, "] ", text}));
}

void CommandProcessor::CmdCtcp(Call& c) {
  const std::string_view target = TakeTarget(c.rest);
  // The keyword keeps the case it was typed in and is sent that way.
  std::string keyword(NextWord(c.rest));
  if (keyword.empty()) return;
  const std::string_view text = c.rest;
  // For PING, any text is replaced by the current time. SOUND and MEDIA also ask the player to
  // play the text's first word. Other keywords go with the text, or alone when there is none.
  switch (LookupWord(kCtcpTable, keyword)) {
    case kCtcpPing:
      if (!Send(Cat({"PRIVMSG ", target, " :\x01PING ", text::IntToStr(hooks_.UnixTime()), "\x01"}))) return;
      break;
    case kCtcpSound:
    case kCtcpMedia:
      if (!Send(Cat({"PRIVMSG ", target, " :\x01", keyword, " ", text, "\x01"}))) return;
      server_.Show(cat::kCtcpQuery, Cat({"[", target, "] ", keyword, " "}));
      {
        // Heard here too, as /SOUND does (the media player's part).
        std::string_view rest = text;
        const std::string_view file = NextWord(rest);
        if (!file.empty())
          hooks_.RunDelegated(server_, c.source, keyword == "SOUND" ? kCmdSound : kCmdMedia, keyword, file);
      }
      break;
    default:
      if (!Send(text.empty() ? Cat({"PRIVMSG ", target, " :\x01", keyword, "\x01"})
                             : Cat({"PRIVMSG ", target, " :\x01", keyword, " ", text, "\x01"})))
        return;
      break;
  }
  // Every kind ends with the "*target* keyword text" line. For PING this shows the typed text, not
  // the time that was sent.
  server_.Show(cat::kCtcpQuery, Cat({"*", target, "* ", keyword, " ", text}));
}

void CommandProcessor::CmdMe(Call& c) {
  // The command needs a message window to know its target, so from the server window it does
  // nothing.
  if (!c.source) return;
  const std::string_view text = c.rest;
  // A DCC chat gets the ACTION through its own input path instead of a PRIVMSG.
  if (c.source->IsDccChat()) {
    hooks_.HandleInput(*c.source, Cat({"\x01"
                                       "ACTION ",
                                       text, "\x01"}));
    return;
  }
  const std::string name = c.source->Name();
  if (Send(Cat({"PRIVMSG ", name,
                " :\x01"
                "ACTION ",
                text, "\x01"})))
    hooks_.ShowMessageLine(*c.source, 0, server_.CurrentNick(), text);
}

void CommandProcessor::CmdDescribe(Call& c) {
  const std::string_view target = TakeTarget(c.rest);
  const std::string_view text = c.rest;
  if (!Send(Cat({"PRIVMSG ", target,
                 " :\x01"
                 "ACTION ",
                 text, "\x01"})))
    return;
  const std::string other = Cat({" *", target, "* ", text});
  // The echo uses code 0 in the target's window, 7 in any other window, and kAction in the server
  // window.
  Echo(c, target, 0, text, 7, other, cat::kAction, other);
}

void CommandProcessor::CmdSound(Call& c) {
  const std::string_view target = TakeTarget(c.rest);
  std::string file(NextWord(c.rest));
  if (file.empty()) return;
  // Only the file-name part is checked for a dot: "ding" becomes "ding.wav", and "dir.x/ding"
  // becomes "dir.x/ding.wav".
  if (FileNameOnly(file).find('.') == std::string_view::npos) file += ".wav";
  const std::string_view name = FileNameOnly(file);
  const std::string_view text = c.rest;
  // The target receives only the bare name, while the full path goes to the delegated player
  // below.
  if (!Send(Cat({"PRIVMSG ", target, " :\x01", c.word, " ", name, " ", text, "\x01"}))) return;
  server_.Show(cat::kCtcpQuery, Cat({"*", target, "* ", c.word, " "}));
  // Playing it locally is the media player's.
  hooks_.RunDelegated(server_, c.source, c.id, c.word, file);
  // The echo happens only in a message window, with kCmdSound as both codes.
  if (c.source) {
    const std::string shown = Cat({name, " ", text});
    Echo(c, target, kCmdSound, shown, kCmdSound, Cat({"*", target, "* ", shown}), display::kNotice, {});
  }
}

void CommandProcessor::CmdQuery(Call& c) {
  const std::string nick(TakeTarget(c.rest));
  const std::string_view text = MessageText(c.rest);
  bool is_server = false;
  // The server test comes before the empty-nick test, so a name matching the server window is
  // refused with an error.
  server_.FindWindow(nick, false, &is_server);
  if (is_server) {
    Error("Can not query the server", true);
    return;
  }
  if (nick.empty()) return;
  // The query window opens even with no text, and a line is shown there only when text was sent.
  const bool sent = !text.empty() && Send(Cat({"PRIVMSG ", nick, " :", text}));
  SessionWindow* w = hooks_.OpenQuery(server_, nick);
  if (w && sent) hooks_.ShowMessageLine(*w, 1, server_.CurrentNick(), text);
}

void CommandProcessor::CmdOpMessage(Call& c) {
  const std::string_view channel = TakeTarget(c.rest);
  SessionWindow* w = server_.FindWindow(channel, false);
  // The target must name an open channel window.
  if (!w || !w->IsChannel()) {
    Error(Cat({"No window or invalid channel: ", channel}));
    return;
  }
  hooks_.SendToAllOps(*w, channel, c.id == kCmdOpNotice ? "NOTICE" : "PRIVMSG", MessageText(c.rest));
}

void CommandProcessor::CmdWallChops(Call& c) {
  const std::string_view channel = TakeTarget(c.rest);
  const std::string_view text = MessageText(c.rest);
  if (!Send(Cat({"WALLCHOPS ", channel, " :", text}))) return;
  // The line is shown in the source window when that window is the channel, and in the server
  // window as kWallop otherwise.
  if (c.source && text::EqualsNoCase(c.source->Name(), channel))
    hooks_.ShowMessageLine(*c.source, kCmdWallChops, server_.CurrentNick(), text);
  else
    server_.Show(cat::kWallop, Cat({"*", channel, "* ", text}));
}

// ---- channels and users -----------------------------------------------------------------

void CommandProcessor::CmdJoin(Call& c) {
  // Names without a prefix from support().channel_types get "#", and each line from BuildJoinLines
  // is sent separately.
  for (const auto& line : BuildJoinLines(c.rest, support().channel_types)) Send(line);
}

void CommandProcessor::CmdPart(Call& c) {
  // A bare /part leaves the source window's channel; from the server window it does nothing.
  if (c.rest.empty()) {
    if (c.source) Send(Cat({"PART ", c.source->Name()}));
    return;
  }
  const std::string_view channel = TakeTarget(c.rest);
  const std::string_view text = MessageText(c.rest);
  // Without a part message, PART is sent with no trailing ":".
  Send(text.empty() ? Cat({"PART ", channel}) : Cat({"PART ", channel, " :", text}));
}

void CommandProcessor::CmdTopic(Call& c) {
  if (c.rest.empty()) {
    // A bare /topic shows the window's topic locally without sending anything.
    if (c.source) hooks_.ShowTopic(*c.source);
    return;
  }
  const std::string_view channel = TakeTarget(c.rest);
  // Without text the topic is asked for; an explicit ":" still clears it.
  if (c.rest.empty())
    Send(Cat({"TOPIC ", channel}));
  else
    Send(Cat({"TOPIC ", channel, " :", MessageText(c.rest)}));
}

void CommandProcessor::CmdLookup(Call& c, LookupKind kind) {
  // There are three forms. "target > script" registers the script to run on the reply. Extra words
  // register under the lower-cased target for WHO but "*" for USERHOST, and target plus words are
  // cut together to kMaxTargetLength. A bare target registers with no script. For example,
  // "/userhost a b" registers "*" and sends "USERHOST a b".
  const std::string_view word = kind == LookupKind::kWho ? "WHO " : "USERHOST ";
  const std::string_view target = TakeTarget(c.rest);
  // Without a target, nothing is registered or sent.
  if (target.empty()) return;
  const std::string key = text::LowerAZ(target);
  if (!c.rest.empty() && c.rest.front() == '>') {
    std::string_view script = c.rest.substr(1);
    // The script starts after ">" and any spaces that follow it.
    DropLeading(script, kSpace);
    hooks_.AddLookup(server_, kind, key, c.hash_value, script);
    Send(Cat({word, target}));
  } else if (!c.rest.empty()) {
    hooks_.AddLookup(server_, kind, kind == LookupKind::kWho ? std::string_view(key) : "*", c.hash_value, {});
    Send(Cat({word, Cat({target, " ", c.rest}).substr(0, kMaxTargetLength)}));
  } else {
    hooks_.AddLookup(server_, kind, key, c.hash_value, {});
    Send(Cat({word, target}));
  }
}

void CommandProcessor::CmdList(Call& c) {
  ChannelListFilter filter;
  // Each -MIN and -MAX takes the following word as its number. Any other word becomes the
  // upper-cased mask, with a later word replacing an earlier one.
  while (!c.rest.empty()) {
    const std::string_view word = NextWord(c.rest);
    if (text::EqualsNoCase(word, "-MIN")) {
      filter.min_users = IntValue(NextWord(c.rest));
    } else if (text::EqualsNoCase(word, "-MAX")) {
      filter.max_users = IntValue(NextWord(c.rest));
    } else if (!word.empty()) {
      filter.mask = text::UpperAZ(word);
    }
  }
  // The filter is stored and the list marked running before LIST goes out, so even the first
  // replies meet them.
  list_filter_ = std::move(filter);
  server_.SetChannelListRunning(true);
  // IRCX servers get LISTX, and a network named UNDERNET (in any case) gets "LIST >0".
  if (ircx())
    Send("LISTX");
  else if (text::EqualsNoCase(server_.NetworkName(), "UNDERNET"))
    Send("LIST >0");
  else
    Send("LIST");
}

void CommandProcessor::CmdLinks(Call& c) {
  // Options from an earlier /links are reset on every call.
  links_ = {};
  std::string_view args = c.rest;
  // Flags come only in a first word starting with "-": S is silent and U adds the links to the
  // server list, and the words after the flag word go out as the mask. Without flags only the
  // first word is sent. "/links -s *.net" sends "LINKS *.net" and shows nothing locally.
  if (!args.empty() && args.front() == '-') {
    for (char f : NextWord(args).substr(1)) {
      f = text::ToUpperAZ(f);
      if (f == 'S') links_.silent = true;
      if (f == 'U') links_.add_to_server_list = true;
    }
  } else {
    args = NextWord(args);
  }
  Send(args.empty() ? std::string("LINKS") : Cat({"LINKS ", args}));
  if (dispatcher_) dispatcher_->links_options() = links_;
  if (!links_.silent) {
    server_.Show(cat::kNote, "Loading links...");
    server_.ShowSeparator();
  }
}

void CommandProcessor::CmdMass(Call& c) {
  const std::string_view channel = TakeTarget(c.rest);
  std::string_view names = c.rest;
  int mask_type = -1;
  // Only BAN, UNBAN and MASSBAN take a trailing mask type.
  const bool takes_type = c.id == kCmdBan || c.id == kCmdUnban || c.id == kCmdMassBan;
  if (takes_type) {
    std::string_view before = names;
    // Trimming first keeps trailing spaces from hiding the number. "/ban #c bob 3 " gives names
    // ending before "3" and mask type 3, while "/ban #c bob" keeps mask type -1 and the whole rest
    // as names.
    Trim(before, kSpace);
    std::string_view last = TakeLastWord(before, kSpace);
    if (IsNumber(last)) {
      mask_type = IntValue(last);
      names = before;
    }
  }
  // Ban is the default action, used by BAN and MASSBAN.
  MassAction action = MassAction::kBan;
  switch (c.id) {
    case kCmdUnban: action = MassAction::kUnban; break;
    case kCmdMassOp: action = MassAction::kOp; break;
    case kCmdMassDeop: action = MassAction::kDeop; break;
    case kCmdMassKick: action = MassAction::kKick; break;
    case kCmdMassKickBan: action = MassAction::kKickBan; break;
    default: break;
  }
  SessionWindow* w = server_.FindWindow(channel, false);
  // A missing channel window and a rejection by the hook give the same error.
  if (!w || !hooks_.MassCommand(*w, action, names, mask_type)) {
    Error(Cat({"Unable to validate names for ", channel}), true);
  }
}

void CommandProcessor::CmdEntryList(Call& c) {
  auto& o = server_.settings().options;
  // Ignore is the default; PROTECT and AUTOOP switch both the list and its enable flag.
  std::vector<std::string>* list = &o.ignore_list;
  bool* enabled = &o.ignore_enabled;
  if (c.id == kCmdProtect) {
    list = &o.protect_list;
    enabled = &o.enable_protect;
  } else if (c.id == kCmdAutoOp) {
    list = &o.auto_op_list;
    enabled = &o.enable_auto_op;
  }
  // The lower-cased word names the list, both for EditEntryList and in the command that is run
  // again later.
  const std::string list_name = text::LowerAZ(c.word);
  std::string_view args = c.rest;
  std::string_view entry = NextWord(args);
  const bool removing = text::EqualsNoCase(entry, "-d");
  if (removing) entry = NextWord(args);
  const std::string_view type_text = NextWord(args);
  // Without a type word, the whole rest, -d included, goes to EditEntryList unchanged.
  if (type_text.empty()) {
    EditEntryList(server_, list_name, c.rest, *enabled, *list);
    return;
  }
  const auto type = TryIntValue(type_text);
  // The type must be a number that IsValidMaskType accepts.
  if (!type || !IsValidMaskType(*type)) {
    Error(Cat({"Invalid mask mode : ", type_text}), true);
    return;
  }
  const std::string_view del = removing ? "-d " : "";
  // A full address is turned into a mask straight away.
  if (IsFullAddress(entry)) {
    EditEntryList(server_, list_name, Cat({del, MakeAddressMask(*type, entry)}), *enabled, *list);
    return;
  }
  // A bare nick: its address is asked for, and the command runs again with it.
  hooks_.AddLookup(server_, LookupKind::kWhois, text::LowerAZ(entry), c.hash_value,
                   Cat({"/", list_name, " ", del, kLookupFullAddress, " ", type_text}));
  Send(Cat({"WHOIS ", entry}));
}

// FINGER user@host and DNS host go to the finger client (delegated); a nick is looked up
// first and the command runs again with the address found.
void CommandProcessor::CmdFingerOrDns(Call& c) {
  const bool finger = c.id == kCmdFinger;
  std::string_view args = c.rest;
  const std::string_view target = NextWord(args);
  // An address holds "@" for FINGER and "." for DNS. An empty target holds neither and falls
  // through to the check below.
  if (target.find(finger ? '@' : '.') != std::string_view::npos) {
    if (!hooks_.RunDelegated(server_, c.source, c.id, c.word, target)) NotAvailable(c.word);
    return;
  }
  if (target.empty()) {
    Error("Unable to process address lookup-No Nickname supplied", true);
    return;
  }
  hooks_.AddLookup(server_, LookupKind::kWhois, text::LowerAZ(target), c.hash_value,
                   finger ? "/finger $ident $+ @ $+ $address" : "/DNS $address");
  Send(Cat({"WHOIS ", target}));
}

void CommandProcessor::CmdNotify(Call& c) {
  auto& o = server_.settings().options;
  if (!c.rest.empty()) EditEntryList(server_, "notify", c.rest, o.enable_notify, o.notify_list);
  // The notify check restarts even when the list was not edited.
  server_.notify().Restart();
}

// ---- connection -------------------------------------------------------------------------

void CommandProcessor::CmdQuit(Call& c) {
  const std::string text(c.rest);
  // An empty rest means no quit message at all, not an empty message.
  server_.UserDisconnect(text.empty() ? std::nullopt : std::optional<std::string_view>(text));
  const auto windows = server_.windows();  // closing edits the list
  // DCC chats stay open after quitting the server.
  for (const auto& w : windows)
    if (!w->IsDccChat()) w->Close();
}

void CommandProcessor::CmdServer(Call& c) {
  std::string_view args = c.rest;
  std::string network = server_.NetworkName();
  const std::string_view first = args.substr(0, args.find(' '));
  // A first word "net;host" sets the network, cut to 25 characters, while "net;" alone is not
  // split. "/server EFnet;irc.x.org 6697" stores "EFnet:irc.x.org:6697".
  const auto semi = first.find(';');
  if (semi != std::string_view::npos && semi + 1 < first.size()) {
    network = std::string(first.substr(0, std::min<std::size_t>(semi, 25)));
    args.remove_prefix(semi + 1);
  }
  const std::string host(NextToken(args, kHostEnd));
  if (host.empty()) return;
  Trim(args, kSpace);
  // Without a port, 6667 is used; otherwise the rest of the line is taken as the ports, as
  // written.
  const std::string ports = args.empty() ? std::string("6667") : std::string(args);
  // The old connection is dropped before the entry is rewritten and the new connection starts.
  server_.Disconnect("Changing servers");
  server_.settings().connection_entry = Cat({network, ":", host, ":", ports});
  if (server_.reconnect_pending()) server_.ConnectOrCancel();  // cancels the waiting attempt
  server_.ConnectOrCancel();
}

void CommandProcessor::CmdSave() {
  // Separator lines become window separators, and other lines are shown with the category they
  // carry.
  for (const auto& line : config::RunSaveCommand(server_.settings().profile, server_.settings().options)) {
    if (line.is_separator())
      server_.ShowSeparator();
    else
      server_.Show(static_cast<display::Category>(line.category), line.text);
  }
}

namespace {

// Re-applies the session's own settings and passes the rest on to the front end.
class SessionLiveOptions final : public config::LiveOptionsTarget {
 public:
  SessionLiveOptions(ServerWindow& server, config::LiveOptionsTarget* next) : server_(server), next_(next) {}
  // The server window applies the settings first, then the next target; the other methods only
  // pass calls on.
  void ApplySessionSettings() override {
    server_.ApplySettings();
    if (next_) next_->ApplySessionSettings();
  }
  void SetScrollBufferSize(int lines) override {
    if (next_) next_->SetScrollBufferSize(lines);
  }
  void SetFonts(const config::WindowFonts& fonts) override {
    if (next_) next_->SetFonts(fonts);
  }
  void ListsChanged() override {
    if (next_) next_->ListsChanged();
  }
  void DisplayChanged() override {
    if (next_) next_->DisplayChanged();
  }

 private:
  ServerWindow& server_;
  config::LiveOptionsTarget* next_;
};

}  // namespace

void CommandProcessor::CmdSet(Call& c) {
  // Used when no program settings were given; being static, it keeps its values for the whole
  // process.
  static config::ProgramSettings process_settings;
  // live wraps live_, so the session re-applies its own settings before the front end hears of a
  // change.
  SessionLiveOptions live(server_, live_);
  config::SetContext ctx{server_.settings().options, program_ ? *program_ : process_settings,
                         server_.settings().verbose, dde_tag_};
  // Tells the SET command which kind of window ran it.
  ctx.current_window = !c.source               ? config::SetWindowKind::kServer
                       : c.source->IsChannel() ? config::SetWindowKind::kChannel
                       : c.source->IsQuery()   ? config::SetWindowKind::kQuery
                                               : config::SetWindowKind::kOther;
  ctx.target = set_target_;
  ctx.live = &live;
  // A copy taken before the command, so a change that wasn't already applied can be applied by
  // comparing the old and new records.
  const config::OptionsRecord before = server_.settings().options;
  const config::SetCommandResult result = config::RunSetCommand(c.rest, ctx);
  // Whatever the option, a changed record reaches the live connection.
  if (result.options_changed && !result.reapplied) config::ApplyOptionsChange(before, server_.settings().options, live);
  for (const auto& line : result.lines) {
    // In a message window a separator is the line "-", and other lines carry their category as a
    // first byte.
    if (line.is_separator()) {
      if (c.source)
        hooks_.AddToWindow(*c.source, "-");
      else
        server_.ShowSeparator();
    } else if (c.source) {
      std::string display(1, static_cast<char>(line.category));
      display += line.text;
      hooks_.AddToWindow(*c.source, display);
    } else {
      server_.Show(static_cast<display::Category>(line.category), line.text);
    }
  }
}

// ---- windows ----------------------------------------------------------------------------

void CommandProcessor::CmdWindowOp(Call& c) {
  const std::string_view name = NextWord(c.rest);
  if (!name.empty()) {
    // A named window that isn't open is ignored. Without a name the source window closes, and from
    // the server window the action is delegated.
    if (SessionWindow* w = server_.FindWindow(name, false)) w->Close();
  } else if (c.source) {
    c.source->Close();
  } else if (!hooks_.RunDelegated(server_, nullptr, c.id, c.word, {})) {
    NotAvailable(c.word);
  }
}

void CommandProcessor::CmdDisplay(Call& c) {
  std::string_view text = c.rest;
  SessionWindow* w = c.source;
  // ">" alone or followed by a space redirects the text to the named window, while ">>x" or ">x"
  // is shown as text. An unknown name leaves w null, so the text goes raw to the server window.
  if (text.size() >= 1 && text.front() == '>' && (text.size() == 1 || text[1] == ' ')) {
    text.remove_prefix(1);
    DropLeading(text, kSpace);
    const std::string_view name = TakeToken(text, kSpace);
    w = server_.FindWindow(name, false);
  }
  if (w)
    hooks_.AddToWindow(*w, text);
  else
    server_.ShowRaw(text);
}

void CommandProcessor::CmdAutoType(Call& c) {
  std::string_view args = c.rest;
  std::string_view flags;
  // Flags come from a first word starting with "-", without the dash.
  if (!args.empty() && args.front() == '-') flags = NextWord(args).substr(1);
  const std::string_view name = NextWord(args);
  // A false result from the hook is reported as no window for the name.
  if (!hooks_.AutoType(server_, flags, name, args)) Error(Cat({c.word, ": No window for ", name}));
}

void CommandProcessor::CmdForWindows(Call& c) {
  const std::string command(c.rest);
  const auto windows = server_.windows();  // a command may open or close windows
  for (const auto& w : windows) {
    // ACHAN sends only to channel windows, and AWIN to every window in the copy.
    if (c.id == kCmdAChan && !w->IsChannel()) continue;
    hooks_.HandleInput(*w, command);
  }
}

void CommandProcessor::CmdCallback(Call& c) {
  std::string_view args = c.rest;
  std::string_view word = NextWord(args);
  // With no argument, the registered callbacks are listed (or "none installed" is shown), followed
  // by a separator.
  if (word.empty()) {
    if (server_.callbacks().empty()) {
      server_.Show(cat::kNotice, "No callbacks installed");
    } else {
      for (const auto& [command, name] : server_.callbacks())
        server_.Show(cat::kInformation, Cat({"Call back for ", command, ": ", name}));
    }
    server_.ShowSeparator();
    return;
  }
  // -D removes the callback for the next word. Otherwise the word is the command and the next word
  // is the alias.
  if (text::EqualsNoCase(word, "-D")) {
    server_.UnregisterCallback(NextWord(args));
    return;
  }
  const std::string_view alias = NextWord(args);
  if (alias.empty()) {
    Error("No call back script provided", true);
    return;
  }
  server_.RegisterCallback(word, alias);
}

// ---- playing a file ---------------------------------------------------------------------

void CommandProcessor::CmdPlayFile(Call& c) {
  const std::string_view target = TakeTarget(c.rest);
  bool dcc = false, notices = false;
  // The flag word must follow the target: D looks for a DCC chat window, and N is passed on to the
  // player as notices.
  if (!c.rest.empty() && c.rest.front() == '-') {
    for (char f : NextWord(c.rest).substr(1)) {
      f = text::ToUpperAZ(f);
      dcc |= f == 'D';
      notices |= f == 'N';
    }
  }
  // The file name may be quoted, and the delay is the word after it.
  const std::string_view file = NextQuotedToken(c.rest, kWordEnd);
  const std::string_view delay = NextWord(c.rest);
  if (target.empty() || file.empty()) return;
  bool is_server = false;
  SessionWindow* w = server_.FindWindow(target, dcc, &is_server);
  if (is_server) {
    Error("Can not playfile to the server", true);
    return;
  }
  // With D the DCC window must already exist; otherwise a missing window is opened as a query.
  if (!w && dcc) {
    Error(Cat({"No DCC connection created for ", target}));
    return;
  }
  if (!w) w = hooks_.OpenQuery(server_, target);
  // A window that could not be opened and a player that refuses are both reported as the command
  // not being available.
  if (!w || !hooks_.PlayFile(*w, file, delay, notices)) NotAvailable(c.word);
}

}  // namespace torva::irc
