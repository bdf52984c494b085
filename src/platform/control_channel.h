#pragma once
// The local control service's transport: other programs of the same user ask the running
// program for information and hand it commands over a Unix-domain stream socket in the
// user's private socket directory (platform/local_socket.h). This file knows the framing
// and the connections; what the topics mean is the handler's business
// (windows/control_service.h), so another transport can carry the same topics.
//
// Every message, both ways, is a header line of ASCII words and then the bytes of its
// fields, back to back, with nothing between them:
//
//   VERB [LENGTH ...] LF FIELD...
//
//   REQUEST <topic> <item>           ->  DATA <text> | NODATA | NOTOPIC
//   POKE <topic> <item> <data>       ->  ACK | NACK | NOTOPIC
//   EXECUTE <topic> <command>        ->  ACK | NACK | NOTOPIC
//   TOPICS                           ->  DATA <topic names, one per line>
//   (anything else)                  ->  ERROR <text>, and the connection is closed
//
// e.g. "REQUEST 12 1\nIRC_NICKNAME1" is answered "DATA 5\nalice". Lengths are decimal
// byte counts; fields are bytes (code page 874 text), so they may hold spaces and line
// breaks. A connection may carry any number of messages; replies come in order.
//
//   platform::ControlServer server(loop, handler);
//   server.Listen(platform::LocalSocketDirectory() / platform::kControlSocketName, &error);

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/event_loop.h"
#include "net/liveness.h"

namespace torva::platform {

// The socket's name in the socket directory: the service's name.
inline constexpr std::string_view kControlSocketName = "TORVA";

inline constexpr std::string_view kVerbRequest = "REQUEST";
inline constexpr std::string_view kVerbPoke = "POKE";
inline constexpr std::string_view kVerbExecute = "EXECUTE";
inline constexpr std::string_view kVerbTopics = "TOPICS";
inline constexpr std::string_view kReplyData = "DATA";
inline constexpr std::string_view kReplyNoData = "NODATA";
inline constexpr std::string_view kReplyAck = "ACK";
inline constexpr std::string_view kReplyNack = "NACK";
inline constexpr std::string_view kReplyNoTopic = "NOTOPIC";
inline constexpr std::string_view kReplyError = "ERROR";

// A header line longer than this is refused.
inline constexpr std::size_t kControlMaxHeader = 64;
// The most field bytes a request may carry.
inline constexpr std::size_t kControlMaxRequest = 64 * 1024;
// The most field bytes a client takes in a reply.
inline constexpr std::size_t kControlMaxReply = 16 * 1024 * 1024;

struct ControlMessage {
  std::string verb;
  std::vector<std::string> fields;
};

std::string EncodeControlMessage(std::string_view verb, std::initializer_list<std::string_view> fields = {});

enum class ControlParse {
  kNeedMore,   // the message is not complete yet
  kMessage,    // `out` holds it; `consumed` bytes of the buffer were it
  kMalformed,  // not a message of this protocol
  kTooLarge,   // its fields are longer than allowed
};
// The first message of `buffer`. A header is an upper-case verb and at most three
// lengths, separated by single spaces.
ControlParse ParseControlMessage(std::string_view buffer, std::size_t max_fields_size, ControlMessage& out,
                                 std::size_t& consumed);

// What the service answers.
class ControlHandler {
 public:
  virtual ~ControlHandler() = default;
  // The topic names served, in table order.
  virtual std::vector<std::string> Topics() = 0;
  virtual bool Serves(std::string_view topic) = 0;
  // A served topic's reply; nothing for no data.
  virtual std::optional<std::string> Request(std::string_view topic, std::string_view item) = 0;
  // Whether the data or command was taken.
  virtual bool Poke(std::string_view topic, std::string_view item, std::string_view data) = 0;
  virtual bool Execute(std::string_view topic, std::string_view command) = 0;
};

class ControlServer {
 public:
  struct Limits {
    std::size_t read_slice = 16 * 1024;         // bytes read per readiness call
    int messages_per_slice = 16;                // messages answered before returning to the loop
    std::size_t max_clients = 32;               // connections beyond this are closed at once
    std::int64_t idle_ms = 10000;               // a connection without a complete message this long is closed
    std::size_t max_pending_output = 4u << 20;  // a client that reads no replies is dropped beyond this
  };

  ControlServer(net::EventLoop& loop, ControlHandler& handler) : ControlServer(loop, handler, Limits{}) {}
  ControlServer(net::EventLoop& loop, ControlHandler& handler, Limits limits);
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Listens at `socket_path` once its directory is a private directory of this user (made
  // when missing; refused when another user owns it or others may write it). False with
  // `error` otherwise, or when a live program listens there already.
  bool Listen(const std::filesystem::path& socket_path, std::string* error = nullptr);
  bool listening() const { return listen_fd_ >= 0; }
  const std::filesystem::path& socket_path() const { return path_; }
  std::size_t client_count() const { return clients_.size(); }

 private:
  struct Client;
  void Accept();
  void OnReady(std::uint64_t id, unsigned ready);
  void Answer(std::uint64_t id);
  void Handle(Client& client, const ControlMessage& message);
  void Queue(Client& client, std::string bytes);
  void Flush(std::uint64_t id);
  void UpdateEvents(Client& client);
  void ArmIdleTimer(Client& client);
  void Drop(std::uint64_t id);

  net::EventLoop& loop_;
  ControlHandler& handler_;
  Limits limits_;
  int listen_fd_ = -1;
  net::EventLoop::WatchId listen_watch_ = 0;
  std::filesystem::path path_;
  std::map<std::uint64_t, std::unique_ptr<Client>> clients_;
  std::uint64_t next_id_ = 1;
  net::Liveness alive_;
};

// The client side, blocking (a command-line client has nothing else to do).
enum class ControlCallStatus {
  kReplied,          // `reply` holds the service's answer
  kUnsafeDirectory,  // the socket's directory is not the user's own: nothing was sent
  kNoServer,         // nobody listens there
  kTimedOut,         // no complete reply in time
  kBroken,           // the connection failed or the reply was not of this protocol
};
struct ControlCall {
  ControlCallStatus status = ControlCallStatus::kBroken;
  ControlMessage reply;
  std::string detail;  // why, for the other statuses
};
ControlCall CallControlService(const std::filesystem::path& socket_path, std::string_view request, int timeout_ms);

}  // namespace torva::platform
