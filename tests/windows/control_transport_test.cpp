// The control service's transport: the framing, a service that answers every client in
// bounded slices whatever the clients do, and the private socket directory it insists on.

#include "platform/control_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "net/poll_loop.h"
#include "platform/local_socket.h"
#include "support/temp_dir.h"

namespace torva::platform {
namespace {

// A header line "VERB len len…\n" is followed by the fields' bytes, back to back. In the first
// case the 13-byte header plus fields of 12 and 1 bytes make 26 consumed.
TEST(ControlFraming, MessagesAreCutByTheirHeaderLengths) {
  struct Case {
    std::string buffer;
    ControlParse result;
    std::string verb = {};
    std::vector<std::string> fields = {};
    std::size_t consumed = 0;
  };
  // Correct in form but 70 bytes long, so it is refused like the 65 bytes with no line break.
  const std::string big_header = "POKE 1 2 " + std::string(60, '3') + "\n";
  // In the second case an 11-byte header and fields of 1, 0 and 5 bytes give 17; the NODATA after
  // them is left for the next parse.
  const std::vector<Case> cases = {
      {"REQUEST 12 1\nIRC_NICKNAME1", ControlParse::kMessage, "REQUEST", {"IRC_NICKNAME", "1"}, 26},
      // Fields hold any bytes, line breaks and spaces included; what follows is the next message.
      {"POKE 1 0 5\nXa b\nc\nNODATA\n", ControlParse::kMessage, "POKE", {"X", "", "a b\nc"}, 17},
      {"NODATA\n", ControlParse::kMessage, "NODATA", {}, 7},
      {"REQUEST 12 1\nIRC_NICK", ControlParse::kNeedMore},
      {"REQUEST 12", ControlParse::kNeedMore},
      {"", ControlParse::kNeedMore},
      {"request 1 1\nab", ControlParse::kMalformed},  // verbs are upper case
      {"REQUEST  1\na", ControlParse::kMalformed},    // one space between words
      {"REQUEST 1 \na", ControlParse::kMalformed},
      {"REQUEST -1\n", ControlParse::kMalformed},
      {"REQUEST 0x1\na", ControlParse::kMalformed},
      {"POKE 1 1 1 1\nabcd", ControlParse::kMalformed},  // at most three fields
      {std::string(65, 'A'), ControlParse::kMalformed},  // no header line in sight
      {big_header, ControlParse::kMalformed},
      {"POKE 1 65536\n", ControlParse::kTooLarge},
      {"POKE 999999999\n", ControlParse::kTooLarge},
  };
  for (const Case& c : cases) {
    ControlMessage message;
    std::size_t consumed = 0;
    // consumed and the message are only checked when a whole message was parsed.
    EXPECT_EQ(ParseControlMessage(c.buffer, kControlMaxRequest, message, consumed), c.result) << c.buffer;
    if (c.result != ControlParse::kMessage) continue;
    EXPECT_EQ(message.verb, c.verb);
    EXPECT_EQ(message.fields, c.fields);
    EXPECT_EQ(consumed, c.consumed) << c.buffer;
  }
  // Field lengths 11, 1 and 8 go in the header, and the fields follow without separators.
  EXPECT_EQ(EncodeControlMessage(kVerbPoke, {"IRC_COMMAND", "1", "/join #a"}), "POKE 11 1 8\nIRC_COMMAND1/join #a");
  EXPECT_EQ(EncodeControlMessage(kReplyAck), "ACK\n");
}

// Answers with what it was asked; records pokes.
struct RecordingHandler final : ControlHandler {
  std::vector<std::string> pokes;
  std::vector<std::string> Topics() override { return {"ECHO", "EMPTY"}; }
  bool Serves(std::string_view topic) override { return topic == "ECHO" || topic == "EMPTY"; }
  std::optional<std::string> Request(std::string_view topic, std::string_view item) override {
    if (topic == "EMPTY") return std::nullopt;
    return "echo:" + std::string(item);
  }
  bool Poke(std::string_view topic, std::string_view item, std::string_view data) override {
    pokes.push_back(std::string(topic) + "|" + std::string(item) + "|" + std::string(data));
    // Only item "1" is acknowledged, so one test poke gets ACK and the other NACK.
    return item == "1";
  }
  // Every Execute is refused, which gives NACK for EXECUTE messages.
  bool Execute(std::string_view, std::string_view) override { return false; }
};

// A client socket whose replies are gathered on the test's loop.
class TestClient {
 public:
  TestClient(net::EventLoop& loop, const std::filesystem::path& path) : loop_(loop) {
    fd_ = ConnectLocalSocket(path);
    if (fd_ < 0) return;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    watch_ = loop.Watch(fd_, net::kIoRead, [this](unsigned) {
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) {
        input.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        closed = true;
        loop_.SetEvents(watch_, 0);
      }
    });
  }
  ~TestClient() {
    if (fd_ < 0) return;
    loop_.Unwatch(watch_);
    ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  void Send(std::string_view bytes) { ASSERT_TRUE(SendAll(fd_, bytes)); }
  // Waits until `count` complete replies arrived; they are taken from the input.
  std::vector<ControlMessage> Replies(std::size_t count, int ms = 5000) {
    std::vector<ControlMessage> replies;
    loop_.RunUntil(
        [&] {
          ControlMessage m;
          std::size_t consumed = 0;
          // Stops at count, so any extra replies stay in input. kControlMaxReply bounds replies,
          // not requests.
          while (replies.size() < count &&
                 ParseControlMessage(input, kControlMaxReply, m, consumed) == ControlParse::kMessage) {
            replies.push_back(m);
            input.erase(0, consumed);
          }
          // Also ends early when the socket closed, so the caller gets fewer replies instead of
          // waiting out the timeout.
          return replies.size() == count || closed;
        },
        ms);
    return replies;
  }
  bool WaitClosed(int ms = 5000) {
    return loop_.RunUntil([&] { return closed; }, ms);
  }

  std::string input;
  bool closed = false;

 private:
  net::EventLoop& loop_;
  int fd_ = -1;
  net::EventLoop::WatchId watch_ = 0;
};

// Shows a reply as its verb with each field in brackets, e.g. "DATA [echo:b]".
std::string Reply(const ControlMessage& m) {
  std::string out = m.verb;
  for (const std::string& f : m.fields) out += " [" + f + "]";
  return out;
}

class ControlServerTest : public ::testing::Test {
 protected:
  ControlServerTest() {
    // Small slices: every message of these tests takes several readiness calls.
    server = std::make_unique<ControlServer>(loop, handler, ControlServer::Limits{.read_slice = 7, .idle_ms = 500});
  }
  void Listen() { ASSERT_TRUE(server->Listen(path, &error)) << error; }

  torva::testing::TempDir home;
  // The "run" directory does not exist yet; Listen makes it, and the first test checks its mode.
  std::filesystem::path path = home.path() / "run" / "TORVA";
  net::PollLoop loop;
  RecordingHandler handler;
  std::unique_ptr<ControlServer> server;
  std::string error;
};

TEST_F(ControlServerTest, RequestsInPiecesAndInOneWriteAreAnsweredInOrder) {
  Listen();
  // The directory it made is the user's alone.
  struct stat st;
  ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  TestClient client(loop, path);
  ASSERT_TRUE(client.connected());
  const std::string first = EncodeControlMessage(kVerbRequest, {"ECHO", "a long item, with commas and spaces"});
  // Nine bytes: part of the header only.
  client.Send(first.substr(0, 9));
  EXPECT_TRUE(client.Replies(1, 200).empty()) << "half a message is not answered";
  // The rest of the first request and six more messages arrive in one write, and the replies must
  // follow the sending order.
  client.Send(first.substr(9) + EncodeControlMessage(kVerbRequest, {"EMPTY", "x"}) +
              EncodeControlMessage(kVerbPoke, {"ECHO", "1", "/join #a\r\n/msg #a two words"}) +
              EncodeControlMessage(kVerbPoke, {"ECHO", "2", "refused"}) +
              EncodeControlMessage(kVerbRequest, {"NOPE", ""}) + EncodeControlMessage(kVerbExecute, {"ECHO", "/quit"}) +
              EncodeControlMessage(kVerbTopics));
  const auto replies = client.Replies(7);
  std::vector<std::string> shown;
  for (const auto& r : replies) shown.push_back(Reply(r));
  EXPECT_EQ(shown, (std::vector<std::string>{"DATA [echo:a long item, with commas and spaces]", "NODATA", "ACK", "NACK",
                                             "NOTOPIC", "NACK", "DATA [ECHO\nEMPTY\n]"}));
  EXPECT_EQ(handler.pokes, (std::vector<std::string>{"ECHO|1|/join #a\r\n/msg #a two words", "ECHO|2|refused"}));
  // None of these replies ends the connection.
  EXPECT_FALSE(client.closed);
}

TEST_F(ControlServerTest, AStalledClientHoldsNobodyUpAndIsClosed) {
  Listen();
  TestClient stalled(loop, path);
  // The header announces fields of 4 and 100 bytes, but only 18 bytes follow, so the message never
  // completes.
  stalled.Send("REQUEST 4 100\nECHOonly part of it");
  TestClient other(loop, path);
  other.Send(EncodeControlMessage(kVerbRequest, {"ECHO", "b"}));
  const auto replies = other.Replies(1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(Reply(replies[0]), "DATA [echo:b]");
  EXPECT_FALSE(stalled.closed);
  // Without a complete message in time, the connection goes.
  EXPECT_TRUE(stalled.WaitClosed());
  // Closed without a single reply byte.
  EXPECT_TRUE(stalled.input.empty());
  // The server also drops the client from its own count.
  EXPECT_TRUE(loop.RunUntil([&] { return server->client_count() == 0; }, 5000));
}

TEST_F(ControlServerTest, BadRequestsGetAnErrorAndTheConnectionEnds) {
  Listen();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"POKE 11 1 70000\nIRC_COMMAND1", "ERROR [request too large]"},
      {"hello\n", "ERROR [malformed request]"},
      {std::string(100, 'X'), "ERROR [malformed request]"},
      {"REQUEST 4\nECHO", "ERROR [unknown request]"},  // a request has a topic and an item
      {"FROB\n", "ERROR [unknown request]"},
  };
  for (const auto& [sent, expected] : cases) {
    TestClient client(loop, path);
    client.Send(sent);
    const auto replies = client.Replies(1);
    ASSERT_EQ(replies.size(), 1u) << sent;
    EXPECT_EQ(Reply(replies[0]), expected);
    EXPECT_TRUE(client.WaitClosed()) << sent;
  }
  // The oversized POKE never reached the handler.
  EXPECT_TRUE(handler.pokes.empty());
}

TEST_F(ControlServerTest, TheBlockingClientGetsItsAnswer) {
  Listen();
  // The answer arrives on another thread: the loop looks at it often.
  const auto wake = loop.AddTimer(5, true, [] {});
  // Cancels the wake timer at scope exit, even when an ASSERT returns early.
  struct Cancel {
    net::EventLoop& loop;
    net::EventLoop::TimerId id;
    ~Cancel() { loop.CancelTimer(id); }
  } cancel{loop, wake};
  auto call = std::async(std::launch::async, [&] {
    // A 4-byte topic with a 99,980-byte item exceeds the request limit; the blocking call still
    // reports kReplied and carries the ERROR reply.
    return CallControlService(path, EncodeControlMessage(kVerbRequest, {"ECHO", std::string(100000 - 20, 'y')}), 5000);
  });
  ASSERT_TRUE(
      loop.RunUntil([&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
  const ControlCall result = call.get();
  // Too large for a request: refused, and the client says so.
  ASSERT_EQ(result.status, ControlCallStatus::kReplied) << result.detail;
  EXPECT_EQ(Reply(result.reply), "ERROR [request too large]");

  // The same service goes on answering ordinary requests after refusing one.
  auto small = std::async(std::launch::async, [&] {
    return CallControlService(path, EncodeControlMessage(kVerbRequest, {"ECHO", "z"}), 5000);
  });
  ASSERT_TRUE(
      loop.RunUntil([&] { return small.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
  const ControlCall answered = small.get();
  ASSERT_EQ(answered.status, ControlCallStatus::kReplied) << answered.detail;
  EXPECT_EQ(Reply(answered.reply), "DATA [echo:z]");
}

TEST_F(ControlServerTest, OnlyAPrivateDirectoryOfTheUserIsUsed) {
  const std::string request = EncodeControlMessage(kVerbTopics);
  // Another user's directory: as root one is made, otherwise the root directory is one.
  std::filesystem::path foreign = "/";
  if (::getuid() == 0) {
    foreign = home.path() / "foreign";
    std::filesystem::create_directory(foreign);
    // As root, the directory is handed to another uid so that it belongs to someone else.
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    ::chmod(foreign.c_str(), 0700);
  }
  const std::filesystem::path open = home.path() / "open";
  std::filesystem::create_directory(open);
  ::chmod(open.c_str(), 0777);
  std::filesystem::create_directory(home.path() / "real");
  // A symlink to a private directory is refused too.
  std::filesystem::create_directory_symlink(home.path() / "real", home.path() / "link");

  for (const std::filesystem::path& dir : {foreign, open, home.path() / "link"}) {
    ControlServer refused(loop, handler);
    EXPECT_FALSE(refused.Listen(dir / "TORVA", &error)) << dir;
    EXPECT_FALSE(error.empty());
    // The client side refuses the same directories before connecting.
    EXPECT_EQ(CallControlService(dir / "TORVA", request, 1000).status, ControlCallStatus::kUnsafeDirectory) << dir;
  }
  // An open directory is refused, not quietly taken over.
  struct stat st;
  ASSERT_EQ(::stat(open.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777u);

  // Nobody listening, or no directory at all: no service.
  EXPECT_EQ(CallControlService(path, request, 1000).status, ControlCallStatus::kNoServer);
  std::filesystem::create_directories(path.parent_path());
  ::chmod(path.parent_path().c_str(), 0700);
  EXPECT_EQ(CallControlService(path, request, 1000).status, ControlCallStatus::kNoServer);

  // A second service on the same socket is refused while the first lives; a socket left
  // behind by a program that is gone is taken over.
  Listen();
  ControlServer second(loop, handler);
  // The second Listen fails while the first service is still accepting on the socket.
  EXPECT_FALSE(second.Listen(path, &error));
  // Destroying the service removes its socket file, as the next check shows.
  server.reset();
  EXPECT_FALSE(std::filesystem::exists(path)) << "the socket goes with its service";
  // Leaves a socket file that nobody accepts on, like one left behind by an exited program.
  const int stale = ListenLocalSocket(path, &error);
  ASSERT_GE(stale, 0) << error;
  ::close(stale);
  EXPECT_TRUE(std::filesystem::exists(path));
  ControlServer third(loop, handler);
  // The stale socket is replaced instead of refused.
  EXPECT_TRUE(third.Listen(path, &error)) << error;
}

}  // namespace
}  // namespace torva::platform
