/*
 * Connects server events and the event commands to the connection's events file. RaiseEvent and
 * RaiseNamedEvent build the facts of an event, ask the file's EventSystem for a matching line, and
 * pass its body to RunHandler. RunHandler builds the parameters and "#" value and runs the
 * commands through the language's RunAliasBody. /ADDUSER, /REMUSER, /ENABLE and /DISABLE edit the
 * loaded levels and then Save, which writes the file unless it failed to load. /TRIGGER parses its
 * operands into event arguments and raises the event itself.
 */
#include "script/event_engine.h"

#include <algorithm>
#include <vector>

#include "irc/command_table.h"
#include "irc/match.h"
#include "irc/server_window.h"
#include "irc/tokenizer.h"
#include "script/command_language.h"
#include "script/file_backup.h"
#include "script/words.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::script {

namespace {

// The longest name of an event parameter.
constexpr std::size_t kMaxParamName = 80;

// The first parameter whose name matches, ignoring case. A missing one gives an empty view, which
// HasParam tells apart from a value that is empty.
std::string_view ParamValue(std::span<const irc::EventParam> params, std::string_view name) {
  for (const auto& p : params)
    if (text::EqualsNoCase(p.name, name)) return p.value;
  return {};
}

bool HasParam(std::span<const irc::EventParam> params, std::string_view name) {
  return std::any_of(params.begin(), params.end(), [&](const auto& p) { return text::EqualsNoCase(p.name, name); });
}

// Levels named by a "," list of patterns; a pattern without "*" names every level whose
// name begins with it.
std::vector<std::size_t> LevelsNamed(const EventSystem& events, std::string_view patterns) {
  std::vector<std::size_t> found;
  while (!patterns.empty()) {
    const std::size_t comma = patterns.find(',');
    std::string pattern(patterns.substr(0, comma));
    // Empty pieces such as those in "op,,friend" are skipped. A level matched by two patterns is
    // listed once for each.
    patterns.remove_prefix(comma == std::string_view::npos ? patterns.size() : comma + 1);
    if (pattern.empty()) continue;
    // "op" becomes "op*", so it names every level whose name starts with "op".
    if (pattern.find('*') == std::string::npos) pattern += '*';
    for (std::size_t i = 0; i < events.level_count(); ++i)
      if (irc::WildcardMatch(pattern, events.level(i).name())) found.push_back(i);
  }
  return found;
}

}  // namespace

// ---- raising ----------------------------------------------------------------------------

bool EventEngine::RaiseEvent(irc::ServerWindow&, int event_id, const irc::EventArgs& args) {
  // The caller's keep_going is returned unless a handler's body changes it.
  bool keep_going = args.keep_going;
  // The file stays loaded while its handler runs, whatever the handler rebinds.
  const std::shared_ptr<EventsFile> file = file_;
  if (!file || !file->events.enabled() || !file->events.MayHandle(event_id)) return keep_going;
  irc::SessionWindow* window = args.window;
  // With no window, the channel fact comes from the event's target text.
  const std::string channel = window ? window->Name() : std::string(args.target);
  const UserAddress sender = MakeUserAddress(args.nick, args.address);
  EventSystem::Raise raise;
  raise.event = event_id;
  raise.sender = &sender;
  raise.facts.text = args.text;
  raise.facts.channel = channel;
  raise.facts.in_channel = window && window->IsChannel();
  raise.we_are_op = window && window->WeAreOperator();
  std::optional<UserAddress> victim;
  // A victim address is built only for relation events that carry a "victim" parameter. Its host
  // part comes from the window's member list, or is empty with no window. The optional outlives
  // the Match call, so raise.victim stays valid.
  if (irc::EventKindOf(event_id) == irc::EventKind::kRelation && HasParam(args.params, "victim")) {
    const std::string_view nick = ParamValue(args.params, "victim");
    victim = MakeUserAddress(nick, window ? window->AddressOfMember(nick) : std::string());
    raise.victim = &*victim;
  }
  const auto match = file->events.Match(raise);
  if (match) RunHandler(match->body, window, args, keep_going);
  return keep_going;
}

bool EventEngine::RaiseNamedEvent(irc::ServerWindow&, std::string_view word, const irc::EventArgs& args) {
  bool keep_going = args.keep_going;
  const std::shared_ptr<EventsFile> file = file_;
  if (!file || !file->events.enabled()) return keep_going;
  const UserAddress sender = MakeUserAddress(args.nick, args.address);
  // Named events carry only the sender; there are no window facts.
  const auto match = file->events.MatchNamed(word, sender, {});
  if (match) RunHandler(match->body, nullptr, args, keep_going);
  return keep_going;
}

void EventEngine::RunHandler(std::string_view body, irc::SessionWindow* window, const irc::EventArgs& args,
                             bool& keep_going) {
  const HandlerBody handler = ReadHandlerBody(body);
  // The handler's keep-going choice applies even when the body has no commands to run.
  if (handler.keep_going) keep_going = *handler.keep_going;
  auto lines = SplitScriptText(handler.commands);
  if (!lines) return;
  VariableList params;
  const auto items = [&] {
    // Parameter names longer than 80 characters are cut to 80.
    for (const auto& p : args.params) params.Set(p.name.substr(0, kMaxParamName), p.value);
  };
  std::string hash;
  // The Set order differs between the two cases. With a window, the items come first, and "#",
  // nick, address and a non-empty text are set after them. Without one, "0" is set before the
  // items.
  if (window) {
    items();
    hash = window->Name();
    params.Set("#", hash);
    params.Set("nick", args.nick);
    params.Set("address", args.address);
    if (!args.text.empty()) params.Set("0", args.text);
  } else {
    params.Set("0", args.text);
    items();
    params.Set("nick", args.nick);
    params.Set("address", args.address);
    const std::string* given = params.Find("#");
    // Without a window, "#" is an item named "#" if the event gave one, else the server's local
    // host.
    hash = given ? *given : language_.server().LocalHost();
  }
  language_.RunAliasBody(window, std::move(*lines), hash, params);
}

// ---- levels and users -------------------------------------------------------------------

std::optional<std::string> EventEngine::UserLevelOf(std::string_view address, std::string_view channel) const {
  if (!file_) return std::nullopt;
  const std::size_t bang = address.find('!');
  // "nick!user@host" is split at the first "!"; text without "!" is taken as a nick with no
  // address.
  const UserAddress sender = bang == std::string_view::npos
                                 ? MakeUserAddress(address, {})
                                 : MakeUserAddress(address.substr(0, bang), address.substr(bang + 1));
  const int level = file_->events.FindUserLevel(sender, channel);
  if (level < 0) return std::nullopt;
  return file_->events.level(static_cast<std::size_t>(level)).name();
}

void EventEngine::SetEnabled(bool on) {
  if (file_) file_->events.SetEnabled(on);
}

void EventEngine::Note(std::string_view text) { language_.server().Show(display::kNote, text); }

void EventEngine::Report(const std::vector<std::string>& messages) const {
  for (const auto& m : messages) {
    // Messages go to the report callback when one is set, else to the server window as errors.
    if (report_)
      report_(m);
    else
      language_.server().Show(display::kErrorMessage, m);
  }
}

void EventEngine::Save() {
  if (!file_) return;
  // A file that failed to load is never saved, so its unread contents on disk are not replaced.
  if (file_->load_failed) {
    Report({text::Cat({"The events file ", FileNameText(file_->events.file()),
                       " could not be read when it was loaded: it is not overwritten"})});
    return;
  }
  Report(SaveEventsFile(file_->events.file(), file_->events, true).messages);
}

bool EventEngine::RunCommand(irc::SessionWindow*, int id, std::string_view rest) {
  switch (id) {
    case irc::kCmdAddUser: CmdUsers(true, rest); return true;
    case irc::kCmdRemUser: CmdUsers(false, rest); return true;
    // /CHLEVEL only saves the file.
    case irc::kCmdChLevel: Save(); return true;
    case irc::kCmdEnable: CmdEnable(true, rest); return true;
    case irc::kCmdDisable: CmdEnable(false, rest); return true;
    case irc::kCmdTrigger: CmdTrigger(rest); return true;
    default: return false;
  }
}

// /ADDUSER and /REMUSER [-q] levels user mask-mode.
void EventEngine::CmdUsers(bool add, std::string_view rest) {
  std::string_view word = NextWord(rest);
  const bool quiet = text::EqualsNoCase(word, "-q");
  if (quiet) word = NextWord(rest);
  const std::string_view levels = word, user = NextWord(rest), mode_word = NextWord(rest);
  // When the levels, user or mask mode is missing, the command does nothing and shows nothing.
  if (levels.empty() || user.empty() || mode_word.empty()) return;
  const auto mode = irc::TryIntValue(mode_word);
  if (!mode || !irc::IsValidMaskType(*mode)) {
    // The message tells a number outside the valid mask types apart from text that is not a
    // number.
    language_.server().Show(
        display::kErrorMessage,
        text::Cat({mode ? "Mask mode out of range [0..5]: " : "Invalid mask mode [0..5]: ", mode_word}));
    language_.server().ShowSeparator();
    return;
  }
  irc::CommandProcessor& processor = language_.processor();
  // A bare nick has no address to mask. A WHOIS lookup is registered whose script repeats this
  // command with the full-address placeholder, and the WHOIS is sent.
  if (user.find('!') == std::string_view::npos) {
    // The address comes with the WHOIS reply; the command runs again then.
    const std::string script = text::Cat(
        {add ? "/ADDUSER " : "/REMUSER ", quiet ? "-q " : "", levels, " ", irc::kLookupFullAddress, " ", mode_word});
    processor.hooks().AddLookup(language_.server(), irc::LookupKind::kWhois, user, language_.server().CurrentNick(),
                                script);
    processor.ExecuteLine(nullptr, text::Cat({"/WHOIS ", user}));
    return;
  }
  if (!file_) return;
  EventSystem& events = file_->events;
  const std::string mask = irc::MakeAddressMask(*mode, user);
  const std::string_view nick = user.substr(0, user.find('!'));
  const auto targets = LevelsNamed(events, levels);
  for (const std::size_t i : targets) {
    const std::string name = events.level(i).name();
    if (add) {
      const bool added = events.EditLevel(i).AddUser(mask);
      // Adding a mask that is already there is reported as found in the level rather than added.
      if (!quiet) Note(text::Cat({nick, " (", mask, added ? ") has been added to " : ") found in level ", name}));
    } else if (events.EditLevel(i).RemoveUser(mask) && !quiet) {
      Note(text::Cat({nick, " (", mask, ") has been removed from ", name}));
    }
  }
  if (!targets.empty() && !quiet) language_.server().ShowSeparator();
  // The file is saved even when no level matched.
  Save();
}

// /ENABLE and /DISABLE [-Q] [level-pattern] [group], or [-Q] #group.
void EventEngine::CmdEnable(bool on, std::string_view rest) {
  if (!file_) return;
  EventSystem& events = file_->events;
  const std::string_view state = on ? "Enabled" : "Disabled";
  std::string_view first = NextWord(rest);
  const bool quiet = text::EqualsNoCase(first, "-Q");
  if (quiet) first = NextWord(rest);
  irc::ServerWindow& server = language_.server();
  // With no level pattern, the whole event system is switched on or off.
  if (first.empty()) {
    events.SetEnabled(on);
    if (!quiet) {
      Note(text::Cat({"Events have been ", state}));
      server.ShowSeparator();
    }
    Save();
    return;
  }
  std::string pattern, group;
  if (first.front() == '#') {
    // A "#group" word on its own applies to every level.
    pattern = "*";
    group = text::UpperAZ(first);
  } else {
    pattern = text::UpperAZ(first);
    group = text::UpperAZ(NextWord(rest));
  }
  if (pattern.find('*') == std::string::npos) pattern += '*';
  bool matched = false;
  for (std::size_t i = 0; i < events.level_count(); ++i) {
    const std::string name = events.level(i).name();
    if (!irc::WildcardMatch(pattern, name)) continue;
    matched = true;
    if (group.empty()) {
      events.EditLevel(i).SetEnabled(on);
      if (!quiet) Note(text::Cat({"Event level ", name, " has been ", state}));
      continue;
    }
    // Lines whose first field is the group (enabling) or the group (disabling) are
    // rewritten with the field in upper case and the "!" taken off or put on.
    const std::string from = on ? "!" + group : group, to = on ? group : "!" + group;
    int changed = 0;
    // The line texts are a copy taken before any edit, so index j keeps naming the same line while
    // lines are rewritten.
    const std::vector<std::string> lines = events.level(i).LineTexts();
    for (std::size_t j = 0; j < lines.size(); ++j) {
      const std::size_t colon = std::min(lines[j].find(':'), lines[j].size());
      if (!text::EqualsNoCase(std::string_view(lines[j]).substr(0, colon), from)) continue;
      events.EditLevel(i).SetEventLine(j, to + lines[j].substr(colon));
      ++changed;
    }
    // Only what changed is reported: a group word that names no line changes nothing.
    if (changed > 0 && !quiet) Note(text::Cat({"Event Group ", group, " in level ", name, " has been ", state}));
  }
  if (!quiet) {
    if (!matched) {
      // The error repeats the pattern as typed, before upper-casing or the added "*".
      server.Show(display::kErrorMessage, text::Cat({"Event level ", first, " was not found."}));
      server.ShowSeparator();
    } else {
      server.ShowSeparator();
    }
  }
  Save();
}

// /TRIGGER [ON] event window nick address items text.
void EventEngine::CmdTrigger(std::string_view rest) {
  std::string_view word = NextWord(rest);
  if (text::EqualsNoCase(word, "ON")) word = NextWord(rest);
  const int id = irc::EventByName(text::Cat({"ON ", word}));
  // An unknown event name is ignored without a message.
  if (id == 0) return;
  const std::string_view window_name = NextWord(rest), nick = NextWord(rest), address = NextWord(rest);
  std::string_view items = NextWord(rest);
  // Items are name=value pairs separated by "|"; a lone "|" is none.
  std::vector<irc::EventParam> params;
  if (items != "|") {
    while (!items.empty()) {
      const std::size_t bar = items.find('|');
      const std::string_view item = items.substr(0, bar);
      items.remove_prefix(bar == std::string_view::npos ? items.size() : bar + 1);
      if (item.empty()) continue;
      const std::size_t eq = item.find('=');
      // "a=1|b|" yields a = "1" and b = "", and an empty piece adds nothing.
      params.push_back({item.substr(0, eq), eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1)});
    }
  }
  irc::ServerWindow& server = language_.server();
  irc::SessionWindow* window = server.FindWindow(window_name, false);
  // The window is looked up with the false flag first and the true flag second.
  if (!window) window = server.FindWindow(window_name, true);
  // Everything after the items is the event's text.
  irc::EventArgs args{nick, address, rest, {}, params};
  if (window)
    args.window = window;
  else
    args.target = window_name;
  RaiseEvent(server, id, args);
}

}  // namespace torva::script
