#pragma once
// The control service "TORVA": other programs of the same user ask the running program
// about its connections and windows and type commands into them. The topics, their items
// and replies live here; platform/control_channel.h carries them over a local socket.
//
// An item is comma-separated fields; the first is a window id: a server window's number
// (Connection::number), or "active" or the item "" (two double quotes), meaning the window
// of the selected tab.
//
//   windows::ControlService control(loop, connections);
//   if (!control.Start(windows::ControlSocketPath(dir_option), &why)) show(windows::kControlRegistrationFailed);

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/event_loop.h"
#include "platform/control_channel.h"

namespace torva::irc {
class SessionWindow;
}

namespace torva::windows {

class Connection;
class ConnectionList;

// The topics, numbered as in the service's table.
enum class ControlTopic : int {
  kChannels = 0,
  kChanVariable,
  kCommand,
  kConnected,
  kExeName,
  kListTags,
  kLocalPort,
  kMembers,
  kNickname,
  kProfile,
  kServerPort,
  kTagInfo,
  kVariable,
  kVersion,
};
inline constexpr int kControlTopicCount = 14;
// The topic that name means (A-Z case ignored); nothing for another name.
std::optional<ControlTopic> LookupControlTopic(std::string_view name);
std::string_view ControlTopicName(ControlTopic topic);

// The service's own texts.
inline constexpr std::string_view kControlServiceName = platform::kControlSocketName;  // "TORVA"
inline constexpr std::string_view kControlVersionReply = "TorvaDDE 1.0";
inline constexpr std::string_view kControlInvalidWindowId = "DDEERR: Invalid Window Id";
inline constexpr std::string_view kControlNoSuchWindow = "DDEERR: No such nick/channel";
inline constexpr std::string_view kControlUndefinedVariable = "DDEERR: Undefined variable (";  // + name + ")"
inline constexpr std::string_view kControlInvalidFunction = "DDEERR: Invalid function for window class";
// Shown when the service cannot be started; the program goes on without it.
inline constexpr std::string_view kControlRegistrationFailed = "DDE Registration failed.";

// The socket: in `dir_option` when given, else in the user's socket directory.
std::filesystem::path ControlSocketPath(std::string_view dir_option = {});

// A window as the service finds it: a server window (window nullptr) or a conversation
// window of the connection.
struct ControlWindow {
  Connection* connection = nullptr;
  irc::SessionWindow* window = nullptr;
};

class ControlTopics final : public platform::ControlHandler {
 public:
  // The window of the selected tab; nothing when there is none. The default asks the
  // frame (ProgramServices::frame) about each connection.
  using ActiveWindowQuery = std::function<std::optional<ControlWindow>()>;

  explicit ControlTopics(ConnectionList& connections, ActiveWindowQuery active = {});

  std::vector<std::string> Topics() override;
  bool Serves(std::string_view topic) override { return LookupControlTopic(topic).has_value(); }
  std::optional<std::string> Request(std::string_view topic, std::string_view item) override;
  // IRC_COMMAND only: each line of the data is typed into the window the item names.
  bool Poke(std::string_view topic, std::string_view item, std::string_view data) override;
  // Executes are not served: every topic declines them.
  bool Execute(std::string_view, std::string_view) override { return false; }

 private:
  std::optional<ControlWindow> FindWindow(std::string_view id);

  ConnectionList& connections_;
  ActiveWindowQuery active_;
};

// The topics over the local socket.
class ControlService {
 public:
  ControlService(net::EventLoop& loop, ConnectionList& connections, ControlTopics::ActiveWindowQuery active = {})
      : topics_(connections, std::move(active)), server_(loop, topics_) {}

  // False with `error` when the socket cannot be made (its directory is not the user's
  // own, another program serves there): the caller shows kControlRegistrationFailed.
  bool Start(const std::filesystem::path& socket_path, std::string* error = nullptr) {
    return server_.Listen(socket_path, error);
  }
  bool running() const { return server_.listening(); }
  ControlTopics& topics() { return topics_; }

 private:
  ControlTopics topics_;
  platform::ControlServer server_;
};

}  // namespace torva::windows
