// The connection object as both programs use it: the frame's commands decide and speak in
// the core (a front end without windows gets the same texts), link clicks run their
// prefix's commands, the server window writes its log, and a closed connection tells its
// views.

#include "windows/connection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "irc/net_transport.h"
#include "irc/raw_client.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/manual_loop.h"
#include "support/ngircd_server.h"
#include "support/temp_dir.h"
#include "windows/window_fixture.h"

namespace torva::windows {
namespace {

using testing::Line;
using testing::RecordingLauncher;
using testing::RecordingServerView;
using testing::RecordingView;

// The views of one connection, recorded.
struct RecordingViews final : ConnectionViews {
  RecordingServerView server;
  std::map<std::string, RecordingView> windows;
  int ended = 0;
  irc::ServerWindowView* ServerTextView() override { return &server; }
  MessageWindowView* CreateWindowView(WindowKind, std::string_view name) override {
    return &windows[std::string(name)];
  }
  void ConnectionEnded() override { ++ended; }
};

// A frame that records what it was asked to do; `has_windows` false is a frame like
// torva-cli's, with nothing to arrange.
struct RecordingFrame final : FrameView {
  bool has_windows = true;
  std::vector<std::string> calls;
  std::vector<std::string> rows{"first row", "second row"};
  MenuResult menu = MenuResult::kChosen;
  bool Arrange(Connection&, irc::SessionWindow* w, WindowAction a) override {
    calls.push_back("arrange " + (w ? w->Name() : std::string("server")) + " " + std::to_string(static_cast<int>(a)));
    return has_windows;
  }
  bool Tile() override {
    calls.push_back("tile");
    return has_windows;
  }
  void Exit() override { calls.push_back("exit"); }
  bool OpenProfile(const std::filesystem::path& p) override {
    calls.push_back("profile " + p.filename().string());
    return has_windows;
  }
  MenuResult ChooseMenuItem(std::string_view name) override {
    calls.push_back("menu " + std::string(name));
    return menu;
  }
  std::optional<std::vector<std::string>> TextRows(Connection&, irc::SessionWindow*) override { return rows; }
};

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() {
    list = std::make_unique<ConnectionList>(ProgramServices{.loop = loop,
                                                            .transports = [] { return nullptr; },
                                                            .data_dir = platform::DataDir(home.path()),
                                                            .frame = &frame,
                                                            .launcher = &launcher});
    irc::SessionSettings s;
    s.nick = "me";
    connection = &list->Open(std::move(s), views);
  }
  // Runs a typed line in the server window and returns what it showed there.
  std::vector<std::string> Type(std::string_view line) {
    views.server.lines.clear();
    connection->TypeServerInput(line);
    return views.server.lines;
  }

  torva::testing::TempDir home;
  torva::testing::ManualLoop loop;
  RecordingFrame frame;
  RecordingLauncher launcher;
  RecordingViews views;
  std::unique_ptr<ConnectionList> list;
  Connection* connection = nullptr;
};

TEST_F(ConnectionTest, FrameCommandsSpeakTheSameTextsWithOrWithoutWindows) {
  home.Write("alice.ini", "[User]\r\nNick1=alice\r\n");
  home.Write("tada.wav", "RIFF");
  struct Case {
    std::string line;
    std::vector<std::string> shown;  // in the server window
    std::string frame_call;          // what the frame was asked (empty: nothing)
    // What a frame that cannot carry the command out shows instead (none: the same).
    std::optional<std::vector<std::string>> headless = std::nullopt;
  };
  const std::vector<std::string> no_min = {Line(15, "Command not available: MIN"), "-"};
  const std::vector<Case> cases = {
      {"/login nobody", {Line(15, "Connection profile not found: nobody"), "-"}, ""},
      {"/login", {Line(15, "Connection profile not found: "), "-"}, ""},
      {"/login alice.ini", {}, "profile alice.ini", {{Line(15, "Command not available: LOGIN"), "-"}}},
      {"/playmedia missing.mid", {Line(15, "File not found: missing.mid"), "-"}, ""},
      {"/playmedia tada.wav", {}, ""},
      {"/runmenu options", {}, "menu OPTIONS"},
      {"/exit", {}, "exit"},
      {"/min", {}, "arrange server 1", no_min},
      {"/tile", {}, "tile", {{Line(15, "Command not available: TILE"), "-"}}},
      {"/close nowhere", {}, ""},  // no window of that name: nothing happens
  };
  for (bool windows : {true, false}) {
    frame.has_windows = windows;
    for (const Case& c : cases) {
      frame.calls.clear();
      const auto shown = Type(c.line);
      EXPECT_EQ(shown, !windows && c.headless ? *c.headless : c.shown)
          << c.line << (windows ? " (desktop)" : " (headless)");
      EXPECT_EQ(frame.calls, c.frame_call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.frame_call})
          << c.line;
    }
  }
  // A media file found in the data directory went to the desktop's opener, by its full path.
  ASSERT_FALSE(launcher.calls.empty());
  EXPECT_EQ(launcher.calls.back().args, (std::vector<std::string>{(home.path() / "tada.wav").string()}));

  frame.menu = FrameView::MenuResult::kNotFound;
  EXPECT_EQ(Type("/runmenu nothing"), (std::vector<std::string>{Line(15, "Menu item not found: NOTHING"), "-"}));
  frame.menu = FrameView::MenuResult::kNoCommand;
  EXPECT_EQ(Type("/runmenu servers"), (std::vector<std::string>{Line(15, "Menu item has no command: SERVERS"), "-"}));
}

TEST_F(ConnectionTest, SpeechGoesToTheProgramTheSettingsNameElseTheFirstInstalled) {
  launcher.calls.clear();
  EXPECT_TRUE(Type("/speak -w file hello").empty());
  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_EQ(launcher.calls[0].program, "spd-say");
  // The text can never be taken for an option of the speech program.
  EXPECT_EQ(launcher.calls[0].args, (std::vector<std::string>{"--", "-w file hello"}));

  home.Write("vizerazo.ini", "[TextToSpeech]\r\nSpeechAppName=mytalker\r\n");
  launcher.calls.clear();
  Type("/speak hi");
  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_EQ(launcher.calls[0].program, "mytalker");

  EXPECT_EQ(Type("/speak"), (std::vector<std::string>{Line(15, "Unable to speak text."), "-"}));
}

TEST_F(ConnectionTest, SaveBufferWritesTheWindowsRowsAndAsksBeforeOverwriting) {
  EXPECT_TRUE(Type("/savebuffer kept.txt").empty());
  EXPECT_EQ(home.Read("kept.txt"), "first row\r\nsecond row\r\n");
  frame.rows = {"new"};
  Type("/savebuffer kept.txt");  // the frame answers no to the overwrite question
  EXPECT_EQ(home.Read("kept.txt"), "first row\r\nsecond row\r\n");
}

TEST_F(ConnectionTest, LinkClicksRunThePrefixCommandsWithTheLinksParts) {
  // The prefix's command lines run with the link's parts as parameters.
  connection->server().SetNewNick("me");
  const std::vector<std::string> commands = {"/write clicked.txt $urlproto $urlhost $urlfile $urlext"};
  connection->ClickLink(nullptr, "http://www.example.org/docs/page.html", &commands);
  EXPECT_EQ(home.Read("clicked.txt"), "http www.example.org docs/page.html .html\r\n");

  // Without commands a web link goes to the desktop's opener.
  launcher.calls.clear();
  connection->ClickLink(nullptr, "http://www.example.org/", nullptr);
  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_EQ(launcher.calls[0].args, (std::vector<std::string>{"http://www.example.org/"}));
}

TEST_F(ConnectionTest, ClosingAConnectionTellsItsViewsAndForgetsIt) {
  auto room = connection->OpenWindow(WindowKind::kChannel, "#room");
  ASSERT_TRUE(views.windows.count("#room"));
  EXPECT_EQ(list->Find(connection->server()), connection);
  list->Close(*connection);
  EXPECT_EQ(views.ended, 1);
  EXPECT_TRUE(list->empty());
  EXPECT_TRUE(room->closed());
  EXPECT_EQ(views.windows["#room"].closed, 1);
}

TEST(ConnectionServerLog, TheServerWindowWritesItsLogAgainstARealServer) {
  torva::testing::NgircdServer server;
  ASSERT_TRUE(server.running()) << server.error();
  torva::testing::TempDir home;
  net::PollLoop loop;
  net::FakeResolver resolver(loop);
  net::SocketLayer layer(loop, resolver);
  RecordingViews views;
  ConnectionList list(
      {.loop = loop, .transports = irc::NetTransportFactory(layer), .data_dir = platform::DataDir(home.path())});
  irc::SessionSettings s;
  s.connection_entry = "Test:127.0.0.1:" + std::to_string(server.port());
  s.nick = "logger";
  s.options.log_server_msg = true;
  Connection& c = list.Open(std::move(s), views);
  c.server().ConnectOrCancel();
  ASSERT_TRUE(loop.RunUntil([&] { return c.server().logged_in(); }, 10000));
  ASSERT_TRUE(loop.RunUntil([&] { return !views.server.lines.empty() && views.server.lines.back() == "-"; }, 10000));
  ASSERT_TRUE(c.server_log().logging());
  const std::filesystem::path file = c.server_log().path();
  EXPECT_EQ(file.parent_path(), home.path());
  list.CloseAll();
  std::ifstream in(file, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(written.find("Torva test server"), std::string::npos) << written;  // the message of the day
  EXPECT_NE(written.find("*** "), std::string::npos) << "the opening and closing lines";
}

}  // namespace
}  // namespace torva::windows
