/*
 * Carries the control protocol over a Unix-domain socket: messages are framed by
 * EncodeControlMessage and read back by ParseControlMessage, and both the server and the blocking
 * client use these two functions. The server accepts connections on the event loop and keeps one
 * Client per connection in clients_, keyed by id. It reads input in bounded slices, answers
 * complete messages through Handle and the ControlHandler, queues the replies, and Flush writes
 * them out. Callbacks capture the id rather than a pointer, and each pass looks the client up
 * again, because a handler may run the loop and drop the client or the server.
 */
#include "platform/control_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <system_error>

#include "platform/local_socket.h"

namespace torva::platform {

namespace {

// A header carries at most three lengths, which is what POKE needs; a fourth length word makes the
// header malformed.
constexpr std::size_t kMaxFields = 3;

// A verb is 1 to 16 ASCII upper-case letters, so "request" and "REQ1" are refused.
bool IsVerb(std::string_view word) {
  if (word.empty() || word.size() > 16) return false;
  for (char c : word)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

// How many fields each request verb carries; nothing for a verb that is not a request.
std::optional<std::size_t> RequestFieldCount(std::string_view verb) {
  if (verb == kVerbRequest || verb == kVerbExecute) return 2;
  if (verb == kVerbPoke) return 3;
  // TOPICS takes no fields, so "TOPICS\n" is the whole request; a reply verb such as DATA gives
  // nothing here and is answered "unknown request".
  if (verb == kVerbTopics) return 0;
  return std::nullopt;
}

}  // namespace

// All lengths go in the header first and the field bytes follow back to back: "DATA" with "alice"
// gives "DATA 5\nalice", and a verb with no fields gives "ACK\n".
std::string EncodeControlMessage(std::string_view verb, std::initializer_list<std::string_view> fields) {
  std::string out(verb);
  for (std::string_view f : fields) {
    out += ' ';
    out += std::to_string(f.size());
  }
  out += '\n';
  for (std::string_view f : fields) out += f;
  return out;
}

// Traced: "REQUEST 12 1\nIRC_NICKNAME1" has eol 12 and lengths 12 and 1 (total 13); the 13 bytes
// after the LF are all present, so the fields are "IRC_NICKNAME" and "1" and consumed is 26. The
// buffer may hold further messages after these bytes.
ControlParse ParseControlMessage(std::string_view buffer, std::size_t max_fields_size, ControlMessage& out,
                                 std::size_t& consumed) {
  const std::size_t eol = buffer.find('\n');
  // With no LF yet, more than kControlMaxHeader bytes can no longer become a valid header.
  if (eol == std::string_view::npos)
    return buffer.size() > kControlMaxHeader ? ControlParse::kMalformed : ControlParse::kNeedMore;
  if (eol > kControlMaxHeader) return ControlParse::kMalformed;
  std::string_view header = buffer.substr(0, eol);
  const std::size_t space = header.find(' ');
  const std::string_view verb = header.substr(0, space);
  if (!IsVerb(verb)) return ControlParse::kMalformed;
  std::vector<std::size_t> lengths;
  std::size_t total = 0;
  bool too_large = false;
  if (space != std::string_view::npos) {
    header.remove_prefix(space + 1);
    while (true) {
      const std::size_t next = header.find(' ');
      const std::string_view word = header.substr(0, next);
      // An empty word comes from a double or trailing space. The 9-digit cap keeps each length
      // below a billion, so three of them cannot overflow total.
      if (word.empty() || word.size() > 9 || lengths.size() == kMaxFields) return ControlParse::kMalformed;
      std::size_t n = 0;
      const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
      // A sign or trailing characters such as "12x" make the word malformed.
      if (ec != std::errc() || end != word.data() + word.size()) return ControlParse::kMalformed;
      lengths.push_back(n);
      total += n;
      // Parsing continues past an oversized length, so a malformed word later in the header is
      // still reported as malformed.
      if (total > max_fields_size) too_large = true;
      if (next == std::string_view::npos) break;
      header.remove_prefix(next + 1);
    }
  }
  if (too_large) return ControlParse::kTooLarge;
  // The header is complete but the field bytes are not all here yet.
  if (buffer.size() - eol - 1 < total) return ControlParse::kNeedMore;
  out.verb = std::string(verb);
  out.fields.clear();
  std::size_t at = eol + 1;
  for (std::size_t n : lengths) {
    out.fields.emplace_back(buffer.substr(at, n));
    at += n;
  }
  consumed = at;
  return ControlParse::kMessage;
}

// ---- the server ----

struct ControlServer::Client {
  // Key in clients_; loop callbacks and timers carry this rather than a pointer, so they do
  // nothing once the client is dropped.
  std::uint64_t id = 0;
  int fd = -1;
  net::EventLoop::WatchId watch = 0;
  net::EventLoop::TimerId idle_timer = 0;
  std::string input;
  std::string output;
  bool busy = false;           // a message of this client is being answered
  bool answer_posted = false;  // more complete messages wait for a later pass
  bool closing = false;        // close once the output is written
  bool input_ended = false;    // the client has shut down its side
};

ControlServer::ControlServer(net::EventLoop& loop, ControlHandler& handler, Limits limits)
    : loop_(loop), handler_(handler), limits_(limits) {}

ControlServer::~ControlServer() {
  // Ending the token first makes any Answer already posted to the loop do nothing after
  // destruction.
  alive_.End();
  while (!clients_.empty()) Drop(clients_.begin()->first);
  if (listen_fd_ >= 0) {
    loop_.Unwatch(listen_watch_);
    ::close(listen_fd_);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

bool ControlServer::Listen(const std::filesystem::path& socket_path, std::string* error) {
  // A second call returns true without looking at the new path.
  if (listen_fd_ >= 0) return true;
  if (!PreparePrivateDirectory(socket_path.parent_path(), OpenDirectory::kRefuse, error)) return false;
  const int fd = ListenLocalSocket(socket_path, error);
  if (fd < 0) return false;
  listen_fd_ = fd;
  path_ = socket_path;
  listen_watch_ = loop_.Watch(fd, net::kIoRead, [this](unsigned) { Accept(); });
  return true;
}

void ControlServer::Accept() {
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  // The directory keeps others out; a connection that still comes from another user is
  // not served.
  const long peer = PeerUserId(fd);
  // A peer whose user id cannot be read (negative) is admitted. A connection past max_clients is
  // closed without any reply.
  if ((peer >= 0 && peer != static_cast<long>(::getuid())) || clients_.size() >= limits_.max_clients) {
    ::close(fd);
    return;
  }
  auto client = std::make_unique<Client>();
  client->id = next_id_++;
  client->fd = fd;
  const std::uint64_t id = client->id;
  client->watch = loop_.Watch(fd, net::kIoRead, [this, id](unsigned ready) { OnReady(id, ready); });
  ArmIdleTimer(*client);
  clients_.emplace(id, std::move(client));
}

void ControlServer::ArmIdleTimer(Client& client) {
  // Each complete message restarts the countdown.
  if (client.idle_timer) loop_.CancelTimer(client.idle_timer);
  const std::uint64_t id = client.id;
  client.idle_timer = loop_.AddTimer(limits_.idle_ms, false, [this, id] {
    const auto it = clients_.find(id);
    if (it == clients_.end()) return;
    // Zeroed before acting, so Drop does not cancel a timer that has already fired.
    it->second->idle_timer = 0;
    // A client whose message is still being answered gets a fresh timer instead of being dropped.
    if (it->second->busy) return ArmIdleTimer(*it->second);
    Drop(id);
  });
}

void ControlServer::OnReady(std::uint64_t id, unsigned ready) {
  const auto it = clients_.find(id);
  if (it == clients_.end()) return;
  Client& client = *it->second;
  // Gone while its message is being answered: the answer has nowhere to go.
  if (client.busy && (ready & net::kIoError)) return Drop(id);
  if (ready & net::kIoWrite) {
    // Flush may drop the client, so the lookup is repeated.
    Flush(id);
    if (!clients_.contains(id)) return;
  }
  if (!(ready & (net::kIoRead | net::kIoError)) || client.busy || client.closing || client.input_ended) return;
  // One bounded slice, then back to the loop.
  const std::size_t old_size = client.input.size();
  // The buffer grows by a full slice and then shrinks to the bytes actually received.
  client.input.resize(old_size + limits_.read_slice);
  const ssize_t n = ::recv(client.fd, client.input.data() + old_size, limits_.read_slice, 0);
  client.input.resize(old_size + (n > 0 ? static_cast<std::size_t>(n) : 0));
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  // End of stream or a hard error: complete messages are still answered, and Flush drops the
  // client once its output is written.
  if (n <= 0) {
    // The client said all it will say: answer what is complete, then close.
    client.input_ended = true;
    client.closing = true;
  }
  Answer(id);
}

void ControlServer::Answer(std::uint64_t id) {
  const auto token = alive_.token();
  // The client is looked up on every pass, because Handle may have run the loop.
  for (int handled = 0;; ++handled) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) return;
    Client& client = *it->second;
    // Its message is being answered further up (a dialog runs the loop): that one first.
    if (client.busy) return;
    client.answer_posted = false;
    // With the default of 16, the 17th pass hands the rest to a posted task instead of answering
    // it, so one client cannot hold the loop.
    if (handled == limits_.messages_per_slice) {
      // More may wait: on a later pass, with the reading paused meanwhile.
      client.answer_posted = true;
      UpdateEvents(client);
      loop_.Post([this, token, id] {
        if (token.alive()) Answer(id);
      });
      return;
    }
    ControlMessage message;
    std::size_t consumed = 0;
    const ControlParse parsed = ParseControlMessage(client.input, kControlMaxRequest, message, consumed);
    if (parsed == ControlParse::kNeedMore) {
      // A partial message after the client shut down can never complete; clearing it lets the
      // connection close.
      if (client.input_ended && !client.input.empty()) client.input.clear();  // cut off mid-message
      break;
    }
    // Malformed or too large: one ERROR reply, then the connection closes after it is flushed.
    if (parsed != ControlParse::kMessage) {
      Queue(client, EncodeControlMessage(
                        kReplyError, {parsed == ControlParse::kTooLarge ? "request too large" : "malformed request"}));
      client.input.clear();
      client.closing = true;
      break;
    }
    client.input.erase(0, consumed);
    ArmIdleTimer(client);
    // The handler runs commands, which may open dialogs and run the loop: this client is
    // read no further until its answer is queued, and is looked up again afterwards.
    client.busy = true;
    UpdateEvents(client);
    Handle(client, message);
    // The server was destroyed inside the handler; no member may be touched.
    if (!token.alive()) return;
    const auto again = clients_.find(id);
    if (again == clients_.end()) return;
    again->second->busy = false;
  }
  // Writes the queued replies, and drops the client if it is closing and everything has gone out.
  Flush(id);
}

void ControlServer::Handle(Client& client, const ControlMessage& message) {
  const std::uint64_t id = client.id;
  const auto expected = RequestFieldCount(message.verb);
  // A known verb with the wrong number of fields is treated like an unknown one and closes the
  // connection.
  if (!expected || *expected != message.fields.size()) {
    Queue(client, EncodeControlMessage(kReplyError, {"unknown request"}));
    client.closing = true;
    client.input.clear();
    return;
  }
  std::string reply;
  if (message.verb == kVerbTopics) {
    // Each name ends with LF: topics A and B give "A\nB\n". No topics gives "DATA 0\n".
    std::string names;
    for (const std::string& topic : handler_.Topics()) {
      names += topic;
      names += '\n';
    }
    reply = EncodeControlMessage(kReplyData, {names});
  } else if (!handler_.Serves(message.fields[0])) {
    reply = EncodeControlMessage(kReplyNoTopic);
  } else if (message.verb == kVerbRequest) {
    const auto data = handler_.Request(message.fields[0], message.fields[1]);
    reply = data ? EncodeControlMessage(kReplyData, {*data}) : EncodeControlMessage(kReplyNoData);
  } else {
    const bool taken = message.verb == kVerbPoke
                           ? handler_.Poke(message.fields[0], message.fields[1], message.fields[2])
                           : handler_.Execute(message.fields[0], message.fields[1]);
    reply = EncodeControlMessage(taken ? kReplyAck : kReplyNack);
  }
  // The handler may have run the loop, and this server or client may be gone.
  const auto it = clients_.find(id);
  // The client is found by id again; if it is gone, the reply is discarded.
  if (it != clients_.end()) Queue(*it->second, std::move(reply));
}

void ControlServer::Queue(Client& client, std::string bytes) {
  client.output += bytes;
  // Once the limit is passed, both buffers are emptied and the client is marked closing, so the
  // next Flush drops it.
  if (client.output.size() > limits_.max_pending_output) {
    // It asks and does not read: it gets nothing more.
    client.output.clear();
    client.input.clear();
    client.closing = true;
  }
}

void ControlServer::Flush(std::uint64_t id) {
  const auto it = clients_.find(id);
  if (it == clients_.end()) return;
  Client& client = *it->second;
  while (!client.output.empty()) {
    // MSG_NOSIGNAL makes writing to a closed peer return an error instead of raising SIGPIPE.
    const ssize_t n = ::send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // The socket is full: the rest stays in output, and UpdateEvents asks for write readiness.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) return Drop(id);
    client.output.erase(0, static_cast<std::size_t>(n));
  }
  // A busy client is not dropped here, because Handle still has to queue its answer.
  if (client.output.empty() && client.closing && !client.busy) return Drop(id);
  UpdateEvents(client);
}

void ControlServer::UpdateEvents(Client& client) {
  unsigned events = 0;
  // Reading is paused while a message is being answered, while more answers are pending, and after
  // closing or end of input.
  if (!client.busy && !client.answer_posted && !client.closing && !client.input_ended) events |= net::kIoRead;
  if (!client.output.empty()) events |= net::kIoWrite;
  loop_.SetEvents(client.watch, events);
}

void ControlServer::Drop(std::uint64_t id) {
  // An unknown id is ignored, so Drop may be reached twice for the same client.
  const auto it = clients_.find(id);
  if (it == clients_.end()) return;
  Client& client = *it->second;
  loop_.Unwatch(client.watch);
  if (client.idle_timer) loop_.CancelTimer(client.idle_timer);
  ::close(client.fd);
  clients_.erase(it);
}

// ---- the client ----

ControlCall CallControlService(const std::filesystem::path& socket_path, std::string_view request, int timeout_ms) {
  ControlCall call;
  // The directory is checked before connecting. A missing directory means nobody listens; any
  // other non-private state sends nothing.
  const DirectoryState state = CheckPrivateDirectory(socket_path.parent_path());
  if (state == DirectoryState::kMissing) {
    call.status = ControlCallStatus::kNoServer;
    call.detail = DirectoryProblem(socket_path.parent_path(), state);
    return call;
  }
  if (state != DirectoryState::kPrivate) {
    call.status = ControlCallStatus::kUnsafeDirectory;
    call.detail = DirectoryProblem(socket_path.parent_path(), state);
    return call;
  }
  const int fd = ConnectLocalSocket(socket_path);
  if (fd < 0) {
    call.status = ControlCallStatus::kNoServer;
    call.detail = socket_path.string() + ": " + std::strerror(errno);
    return call;
  }
  // A service that refuses a request may answer and close before it has read all of it:
  // the answer is read even when the rest of the request could not be written.
  const bool sent = SendAll(fd, request);
  std::string input;
  // The status is preset: if no complete reply arrives in time, it stays timed out, or broken when
  // the request could not be fully written.
  call.status = sent ? ControlCallStatus::kTimedOut : ControlCallStatus::kBroken;
  call.detail = sent ? "no reply in time" : "the service closed the connection";
  pollfd p{fd, POLLIN, 0};
  int left = timeout_ms;
  const auto start = std::chrono::steady_clock::now();
  // The loop ends when poll times out or fails. The remaining time shrinks each pass: with 1000 ms
  // and 300 ms spent, the next poll waits 700 ms.
  while (left > 0 && ::poll(&p, 1, left) > 0) {
    char buf[16384];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      call.status = ControlCallStatus::kBroken;
      call.detail = "the service closed the connection";
      break;
    }
    input.append(buf, static_cast<std::size_t>(n));
    std::size_t consumed = 0;
    // The whole input is parsed again after every read; anything after the first complete message
    // is ignored.
    const ControlParse parsed = ParseControlMessage(input, kControlMaxReply, call.reply, consumed);
    if (parsed == ControlParse::kMessage) {
      call.status = ControlCallStatus::kReplied;
      call.detail.clear();
      break;
    }
    if (parsed != ControlParse::kNeedMore) {
      call.status = ControlCallStatus::kBroken;
      call.detail = "the reply is not one of this protocol";
      break;
    }
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    left = timeout_ms - static_cast<int>(spent);
  }
  ::close(fd);
  return call;
}

}  // namespace torva::platform
