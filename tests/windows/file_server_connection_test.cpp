// The file server as a connection uses it, against a real server: FACCESS invites a user
// through the server, the user logs in on the server's own socket, gets its sign-on text
// filled in by the command language, and fetches a file through the connection's transfers.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "irc/net_transport.h"
#include "irc/raw_client.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/irssi_peer.h"
#include "support/net_peer.h"
#include "support/ngircd_server.h"
#include "support/temp_dir.h"
#include "windows/connection.h"
#include "windows/window_fixture.h"

namespace torva::windows {
namespace {

// Gives the connection one recording server view and one recording view per window name, made on
// first request by the map's operator[]; map entries keep their addresses, so the pointers handed
// out stay valid as more windows are added.
struct Views final : ConnectionViews {
  testing::RecordingServerView server;
  std::map<std::string, testing::RecordingView> windows;
  irc::ServerWindowView* ServerTextView() override { return &server; }
  MessageWindowView* CreateWindowView(WindowKind, std::string_view name) override {
    return &windows[std::string(name)];
  }
  // True when any line shown in the server view contains part.
  bool Saw(std::string_view part) const {
    for (const auto& l : server.lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// The number after `word ` in `text`, up to the next space.
std::string WordAfter(const std::string& text, const std::string& word) {
  const std::size_t at = text.find(word);
  if (at == std::string::npos) return {};
  const std::size_t from = at + word.size();
  // Takes text from the end of word up to the next space or \x01; when neither follows,
  // find_first_of gives npos and substr takes the rest. For "DCC TSEND a.txt 2130706433 40001\x01"
  // and that prefix the result is "40001"; an absent word gives an empty string.
  return text.substr(from, text.find_first_of(" \x01", from) - from);
}

class FileServerThroughConnection : public ::testing::Test {
 protected:
  // resolver and layer need the loop; loop is declared before them, so it is built first.
  FileServerThroughConnection() : resolver(loop), layer(loop, resolver) {}

  void SetUp() override {
    ASSERT_TRUE(server.running()) << server.error();
    std::filesystem::create_directories(home.path() / "files");
    // These bytes are what the transfer in the test must read back exactly.
    std::ofstream(home.path() / "files" / "a.txt", std::ios::binary) << "the file's bytes";
    // The sign-on text; the test expects "Hello ann from bot", so $1 is filled with the nick that
    // logged in and $me with the connection's own nick.
    std::ofstream(home.path() / "fserver.txt", std::ios::binary) << "Hello $1 from $me\r\n";
    // file_server_opening hands over the file server when FACCESS creates it; made is the only way
    // the tests reach its port and users.
    list = std::make_unique<ConnectionList>(
        ProgramServices{.loop = loop,
                        .transports = irc::NetTransportFactory(layer),
                        .data_dir = platform::DataDir(home.path()),
                        .sockets = &layer,
                        .file_server_opening = [this](fserve::FileServer& s) { made = &s; }});
    irc::SessionSettings s;
    s.connection_entry = "Test:127.0.0.1:" + std::to_string(server.port());
    s.nick = "bot";
    me = &list->Open(std::move(s), views);
    me->server().ConnectOrCancel();
    // The connection must be logged in before ann registers, with ten seconds to do so.
    ASSERT_TRUE(loop.RunUntil([&] { return me->server().logged_in(); }, 10000));
    ann = std::make_unique<torva::testing::RawIrcClient>(loop, server.port(), "127.0.0.2");
    ASSERT_TRUE(ann->ok());
    ASSERT_TRUE(ann->Register("ann"));
  }
  // Runs the loop, appending whatever fd has to into, until into holds until or ten seconds pass;
  // into keeps what was read before, so later calls can wait for text further on.
  bool Read(torva::testing::PlainFd& fd, std::string& into, const std::string& until) {
    return loop.RunUntil(
        [&] {
          torva::testing::PlainRead(fd.get(), into);
          return into.find(until) != std::string::npos;
        },
        10000);
  }

  torva::testing::NgircdServer server;
  torva::testing::TempDir home;
  net::PollLoop loop;
  net::FakeResolver resolver;
  net::SocketLayer layer;
  Views views;
  std::unique_ptr<ConnectionList> list;
  Connection* me = nullptr;
  fserve::FileServer* made = nullptr;
  std::unique_ptr<torva::testing::RawIrcClient> ann;
};

TEST_F(FileServerThroughConnection, InvitesLogsInAndSendsAFile) {
  // Before FACCESS nothing listens, and messages have nowhere to go.
  me->TypeServerInput("/fservmsg ann hi");
  EXPECT_TRUE(
      views.Saw("\x0f"
                "FSERVMSG: File server is not open. Message to ann not sent."));
  EXPECT_EQ(list->file_server_if_open(), nullptr);

  // The nick is typed as Ann, but the offer expected below goes to ann.
  me->TypeServerInput("/faccess Ann " + (home.path() / "files").string() + " 2");
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->open());
  const std::string offer =
      "PRIVMSG ann :\x01"
      "DCC CHAT file 2130706433 " +
      std::to_string(made->port()) + "\x01";
  ASSERT_TRUE(ann->WaitFor(offer, 10000)) << ann->received();

  torva::testing::PlainFd chat = torva::testing::PlainConnect(made->port());
  std::string got;
  // The server first asks for the nick; the answer is "ann\n", 4 bytes, after which the sign-on
  // text and the current directory follow.
  ASSERT_TRUE(Read(chat, got, "IRC Nickname \r\n"));
  ASSERT_EQ(torva::testing::PlainWrite(chat.get(), "ann\n"), 4u);
  ASSERT_TRUE(Read(chat, got, "Current directory is"));
  EXPECT_NE(got.find("Hello ann from bot\r\n"), std::string::npos) << got;

  me->TypeServerInput("/fservmsg bob hi");
  EXPECT_TRUE(
      views.Saw("\x0f"
                "FSERVMSG: bob is not connected to the file server."));
  // A message to a logged-in user arrives on that user's chat, ended with CR LF.
  me->TypeServerInput("/fservmsg ann one moment");
  ASSERT_TRUE(Read(chat, got, "one moment\r\n"));

  // tget answers with a DCC TSEND offer sent through IRC; its port is taken from what ann received
  // and the transfer is read from a plain connect.
  ASSERT_EQ(torva::testing::PlainWrite(chat.get(), "tget a.txt\n"), 11u);
  ASSERT_TRUE(ann->WaitFor("DCC TSEND a.txt 2130706433 ", 10000)) << ann->received();
  const std::string port = WordAfter(ann->received(), "DCC TSEND a.txt 2130706433 ");
  torva::testing::PlainFd transfer = torva::testing::PlainConnect(static_cast<std::uint16_t>(std::stoi(port)));
  std::string bytes;
  ASSERT_TRUE(Read(transfer, bytes, "the file's bytes"));
  EXPECT_EQ(bytes, "the file's bytes");

  // FSERVKILL sends the message and then ends the chat: the peer reads "bye" and then the end of
  // the stream, and the user list is empty.
  me->TypeServerInput("/fservkill ann bye");
  std::string rest;
  ASSERT_TRUE(loop.RunUntil([&] { return !torva::testing::PlainRead(chat.get(), rest); }, 10000));
  EXPECT_NE(rest.find("bye\r\n"), std::string::npos);
  EXPECT_TRUE(made->users().empty());
}

// A real client takes the chat offer, logs in and lists the home folder.
TEST_F(FileServerThroughConnection, IrssiTakesTheOfferAndTypesCommands) {
  const std::string missing = torva::testing::IrssiPeer::MissingProgram();
  // MissingProgram names the program that cannot be found; an empty name means the test can run.
  if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/install-deps)";
  torva::testing::IrssiPeer irssi({.nick = "zed", .port = server.port()});
  ASSERT_TRUE(irssi.running()) << irssi.error();
  ASSERT_TRUE(irssi.WaitFor(loop, "End of MOTD", 20000)) << irssi.Screen();

  me->TypeServerInput("/faccess zed " + (home.path() / "files").string());
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(irssi.WaitFor(loop, "DCC CHAT", 20000)) << irssi.Log();
  irssi.Type("/dcc chat bot");
  ASSERT_TRUE(irssi.WaitFor(loop, "IRC Nickname", 20000)) << irssi.Log();
  // =bot sends over the DCC chat rather than through the IRC server; zed is the answer to the nick
  // prompt.
  irssi.Type("/msg =bot zed");
  ASSERT_TRUE(irssi.WaitFor(loop, "Current directory is", 20000)) << irssi.Log();
  ASSERT_EQ(made->users().size(), 1u);
  irssi.Type("/msg =bot dir");
  ASSERT_TRUE(irssi.WaitFor(loop, "End of list... 3 files.", 20000)) << irssi.Log();
  EXPECT_NE(irssi.Log().find("a.txt"), std::string::npos);
  irssi.Type("/msg =bot bye");
  // Typing bye in the chat ends the user's session; the wait ends once the file server has no
  // users.
  ASSERT_TRUE(loop.RunUntil([&] { return made->users().empty(); }, 20000));
}

}  // namespace
}  // namespace torva::windows
