/*
 * Answers the control service's topics. A topic name maps through a case-ignoring table to
 * ControlTopic. Request first answers the topics that need no window. For the others it resolves
 * the item's first field to a connection through FindWindow, then reads further comma fields as
 * window and identifier names. Poke serves only IRC_COMMAND and types each line of its data into
 * the named window.
 */
#include "windows/control_service.h"

#include <memory>

#include "irc/tokenizer.h"
#include "irc/vocabulary.h"
#include "platform/data_dir.h"
#include "platform/local_socket.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "windows/connection.h"
#include "windows/message_window.h"

namespace torva::windows {

namespace {

constexpr irc::VocabRow kTopicRows[] = {
    {"IRC_CHANNELS", 0},    {"IRC_CHANVARIABLE", 1}, {"IRC_COMMAND", 2},   {"IRC_CONNECTED", 3}, {"IRC_EXENAME", 4},
    {"IRC_LISTTAGS", 5},    {"IRC_LOCALPORT", 6},    {"IRC_MEMBERS", 7},   {"IRC_NICKNAME", 8},  {"IRC_PROFILE", 9},
    {"IRC_SERVERPORT", 10}, {"IRC_TAGINFO", 11},     {"IRC_VARIABLE", 12}, {"IRC_VERSION", 13},
};
constexpr irc::VocabTable kTopicTable{kTopicRows, irc::CaseRule::Upper, -1};
// Each row's id equals its index and follows the enum order, because ControlTopicName indexes the
// rows by enum value.
static_assert(std::size(kTopicRows) == kControlTopicCount);

constexpr irc::CharSet kComma{","};

// The next comma-separated field of an item, without the spaces around it.
std::string_view NextField(std::string_view& item) {
  std::string_view field = irc::TakeTokenOnce(item, kComma);
  irc::Trim(field, irc::kSpace);
  return field;
}

MessageWindow* AsMessageWindow(irc::SessionWindow* window) { return dynamic_cast<MessageWindow*>(window); }

// A conversation window of the connection by name, DCC chats included.
irc::SessionWindow* FindByName(Connection& connection, std::string_view name) {
  if (name.empty()) return nullptr;
  // An ordinary window of that name is tried first, then the chat-window search.
  if (irc::SessionWindow* w = connection.server().FindWindow(name, false)) return w;
  return connection.server().FindWindow(name, true);
}

std::string Joined(const std::vector<std::string_view>& parts, char separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// For example, name "foo" gives "DDEERR: Undefined variable (foo)".
std::string UndefinedVariable(std::string_view name) { return text::Cat({kControlUndefinedVariable, name, ")"}); }

// An identifier's value as seen from `window` (nullptr: the server window).
std::string IdentifierReply(Connection& connection, irc::SessionWindow* window, std::string_view name) {
  std::string value;
  // Any result other than kUnknown returns the value, even when it is empty.
  if (connection.script().identifiers().Lookup(connection.server(), window, name, value) ==
      script::IdentifierResult::kUnknown)
    return UndefinedVariable(name);
  return value;
}

}  // namespace

std::optional<ControlTopic> LookupControlTopic(std::string_view name) {
  std::string word(name);
  const int id = irc::LookupWord(kTopicTable, word);
  // A negative id from the table means the name is no topic.
  if (id < 0) return std::nullopt;
  return static_cast<ControlTopic>(id);
}

std::string_view ControlTopicName(ControlTopic topic) { return kTopicRows[static_cast<int>(topic)].name; }

std::filesystem::path ControlSocketPath(std::string_view dir_option) {
  const std::filesystem::path dir =
      dir_option.empty() ? platform::LocalSocketDirectory() : std::filesystem::path(std::string(dir_option));
  return dir / std::string(kControlServiceName);
}

ControlTopics::ControlTopics(ConnectionList& connections, ActiveWindowQuery active)
    : connections_(connections), active_(std::move(active)) {
  if (!active_) {
    // The default picks the first connection in list order for which the frame reports either an
    // active conversation window or its server window as active.
    active_ = [this]() -> std::optional<ControlWindow> {
      FrameView* frame = connections_.services().frame;
      if (!frame) return std::nullopt;
      for (const auto& c : connections_.connections()) {
        bool is_server = false;
        irc::SessionWindow* window = frame->ActiveWindow(*c, &is_server);
        if (window || is_server) return ControlWindow{c.get(), window};
      }
      return std::nullopt;
    };
  }
}

std::vector<std::string> ControlTopics::Topics() {
  std::vector<std::string> names;
  for (const irc::VocabRow& row : kTopicRows) names.emplace_back(row.name);
  return names;
}

std::optional<ControlWindow> ControlTopics::FindWindow(std::string_view id) {
  // The id must be exactly two double-quote characters, or "active" in any A-Z case.
  if (id == "\"\"" || text::EqualsNoCase(id, "active")) {
    auto active = active_();
    // A connection that is no longer in the list counts as no window.
    if (!active || !connections_.Contains(active->connection)) return std::nullopt;
    return active;
  }
  // A numeric id names the server window of the connection with that number.
  const auto number = irc::TryIntValue(id);
  if (!number) return std::nullopt;
  Connection* c = connections_.FindNumber(*number);
  if (!c) return std::nullopt;
  return ControlWindow{c, nullptr};
}

std::optional<std::string> ControlTopics::Request(std::string_view topic_name, std::string_view item) {
  const auto topic = LookupControlTopic(topic_name);
  if (!topic) return std::nullopt;
  switch (*topic) {
    // IRC_COMMAND works only through Poke, and these three topics give no reply to a request.
    case ControlTopic::kCommand:
    case ControlTopic::kLocalPort:
    case ControlTopic::kServerPort: return std::nullopt;
    case ControlTopic::kVersion: return std::string(kControlVersionReply);
    case ControlTopic::kExeName: return platform::OwnExecutablePath().string();
    case ControlTopic::kListTags: {
      // Newest first.
      std::string tags;
      const auto& all = connections_.connections();
      // With connections numbered 1, 2, 3 in list order, the reply is "3,2,1".
      for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!tags.empty()) tags += ',';
        tags += text::IntToStr((*it)->number());
      }
      return tags;
    }
    default: break;
  }
  std::string_view rest = item;
  const auto found = FindWindow(NextField(rest));
  if (!found) return std::string(kControlInvalidWindowId);
  Connection& c = *found->connection;
  irc::ServerWindow& server = c.server();
  switch (*topic) {
    case ControlTopic::kChannels: {
      std::vector<std::string_view> names;
      // Here the names are stored as owned strings so the views in names stay valid. The reserve
      // stops reallocation from moving short strings whose views were already taken.
      std::vector<std::string> kept;
      kept.reserve(server.windows().size());
      for (const auto& w : server.windows()) {
        if (!w->IsChannel()) continue;
        kept.push_back(w->Name());
        names.push_back(kept.back());
      }
      return Joined(names, ' ');
    }
    case ControlTopic::kConnected: return std::string(server.connected() ? "1" : "0");
    case ControlTopic::kNickname: return server.CurrentNick();
    case ControlTopic::kProfile: return server.settings().profile.string();
    // Item "active,foo" looks up identifier foo as seen from the server window.
    case ControlTopic::kVariable: return IdentifierReply(c, nullptr, NextField(rest));
    case ControlTopic::kChanVariable: {
      irc::SessionWindow* window = FindByName(c, NextField(rest));
      if (!window) return std::string(kControlNoSuchWindow);
      return IdentifierReply(c, window, NextField(rest));
    }
    case ControlTopic::kMembers: {
      const std::string_view name = NextField(rest);
      // An empty name is refused. A window that is not a channel answers with its own name only.
      if (name.empty()) return std::string(kControlInvalidFunction);
      irc::SessionWindow* window = FindByName(c, name);
      if (!window) return std::string(kControlNoSuchWindow);
      const MessageWindow* m = AsMessageWindow(window);
      if (!m || !m->IsChannel()) return window->Name();
      std::string members;
      for (std::size_t i = 0; i < m->members().size(); ++i) {
        if (i > 0) members += ' ';
        members += m->members().DisplayAt(i);
      }
      return members;
    }
    case ControlTopic::kTagInfo: {
      const std::string_view name = NextField(rest);
      // With no name, the reply is "0,host,nick,usermode,network". A channel gives
      // "1,name,nick,modes,topic". Any other window gives its kind plus one, then the nick, the
      // name and two empty fields.
      if (name.empty())
        return text::Cat({"0,", server.ServerHost(), ",", server.CurrentNick(), ",", server.EncodeUserMode(), ",",
                          server.NetworkName()});
      irc::SessionWindow* window = FindByName(c, name);
      if (!window) return std::string(kControlNoSuchWindow);
      const MessageWindow* m = AsMessageWindow(window);
      if (m && m->IsChannel())
        return text::Cat({"1,", m->Name(), ",", server.CurrentNick(), ",", m->modes().ModeText(), ",", m->topic()});
      const int kind = m ? static_cast<int>(m->kind()) : static_cast<int>(WindowKind::kDisplay);
      return text::Cat({text::IntToStr(kind + 1), ",", server.CurrentNick(), ",", window->Name(), ",,"});
    }
    default: return std::nullopt;
  }
}

bool ControlTopics::Poke(std::string_view topic, std::string_view item, std::string_view data) {
  // False when the topic is not IRC_COMMAND or the window id resolves to nothing.
  if (LookupControlTopic(topic) != ControlTopic::kCommand) return false;
  std::string_view rest = item;
  const auto found = FindWindow(NextField(rest));
  if (!found) return false;
  Connection* c = found->connection;
  // A message window stays while its commands run, whatever they close.
  MessageWindow* m = AsMessageWindow(found->window);
  const std::shared_ptr<MessageWindow> keep = m ? m->shared_from_this() : nullptr;
  // Text data ends at its first NUL. Each line is typed on its own, as from the input box;
  // what a command fills in later is never split again.
  const std::string_view text = data.substr(0, data.find('\0'));
  for (const std::string& line : text::SplitLines(text)) {
    if (line.empty()) continue;
    // An earlier line may drop the connection or close the window, and the remaining lines are
    // then skipped.
    if (!connections_.Contains(c) || (keep && keep->closed())) break;
    // Lines for a message window go through its input handling. The server window, or a window
    // that is not a MessageWindow, runs them on the processor.
    if (keep)
      c->commands().HandleInput(*keep, line);
    else
      c->processor().ExecuteLine(nullptr, line);
  }
  return true;
}

}  // namespace torva::windows
