// The desktop's web windows offscreen: a fetched page scrolls as the channel window's
// banner with its links menu, a fetch has its own window with Cancel, and the link
// catcher's window lists caught links and hands a visited one to the launcher.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "config/ini_file.h"
#include "irc/net_transport.h"
#include "net/fake_resolver.h"
#include "net/sockets.h"
#include "qt/desktop.h"
#include "qt/message_view.h"
#include "qt/page_banner_bar.h"
#include "qt/qt_loop.h"
#include "qt/qt_text.h"
#include "qt/server_view.h"
#include "qt/web_windows.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"
#include "text/cp874.h"

namespace torva::qt {
namespace {

using namespace text::literals;

// Records each launcher call as a string and reports success without starting anything: a document
// becomes "open <path>", a program becomes "<program> <first argument>", so the catcher's visit
// shows up as one entry naming the browser and the address.
struct Launches final : platform::Launcher {
  std::vector<std::string> calls;
  bool OpenDocument(const std::filesystem::path& d, std::string*) override {
    calls.push_back("open " + d.string());
    return true;
  }
  bool StartProgram(const std::filesystem::path& p, const std::vector<std::string>& args, std::string*) override {
    // Only the first argument is kept, and none gives an empty string after the blank.
    calls.push_back(p.string() + " " + (args.empty() ? std::string() : args[0]));
    return true;
  }
};

class WebWindowsTest : public ::testing::Test {
 protected:
  // Each test gets a fresh home folder, one server connection with nick "me", and an open "#web"
  // channel window whose banner and catcher the tests drive.
  void SetUp() override {
    home.Write("aliases.taf", "");
    // Turns URL catching on and sets the fetch's scroll delay and auto pause to zero; the banner
    // test expects its offset to change within its wait.
    home.Write("vizerazo.ini", "[URLOptions]\r\nurlEnabled=true\r\n[Fetch]\r\nFetchScrollDelay=0\r\nAutoPause=0\r\n");
    // Posting an empty task on each request wakes the Qt loop, so a pending RunUntil checks its
    // condition again.
    web.WakeOnActivity([this] { loop.Post([] {}); });
    desktop = std::make_unique<Desktop>(loop, irc::NetTransportFactory(layer), platform::DataDir(home.path()));
    // Points the connection services at the same socket layer as the connection's transport, so
    // both go through the fake resolver.
    desktop->connections().services().sockets = &layer;
    desktop->SetLauncher(&launches);
    irc::SessionSettings s;
    s.nick = "me";
    server = desktop->OpenConnection(std::move(s), false);
    channel = desktop->OpenMessageWindow(*server, "#web", windows::WindowKind::kChannel);
    // An assertion in SetUp ends the test here, so no test runs with a null channel.
    ASSERT_NE(channel, nullptr);
  }
  void TearDown() override {
    // The launcher is detached before the desktop goes, so nothing in it is left pointing at the
    // Launches member.
    desktop->SetLauncher(nullptr);
    desktop.reset();
  }
  // Runs a line as if typed in the channel window, so "/fetch" binds its banner to that window.
  void Type(const std::string& line) { server->connection()->processor().ExecuteLine(channel->window(), line); }

  torva::testing::TempDir home;
  torva::testing::HttpTestServer web;
  // Members are built in declaration order: the loop exists before the resolver and the layer that
  // take it, and all of them before the desktop.
  QtLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  Launches launches;
  std::unique_ptr<Desktop> desktop;
  // Neither pointer owns anything; both point into the desktop and go stale once it is reset.
  ServerView* server = nullptr;
  MessageView* channel = nullptr;
};

TEST_F(WebWindowsTest, APageBecomesTheChannelsScrollingBanner) {
  // Pages are code page 874, as all text.
  web.Route("/c/news.html",
            {.pieces = {"HTTP/1.0 200 OK\r\n\r\n" + std::string("ข่าว"_cp874) + " <a href=\"more.html\">More</a>"},
             .filler = 0,
             .stall = false});
  EXPECT_EQ(channel->banner(), nullptr);
  Type("/fetch " + web.Url("/c/news.html"));
  // The banner is created asynchronously once the page arrives, so the loop runs until it appears
  // or the limit of 10000 passes.
  ASSERT_TRUE(loop.RunUntil([&] { return channel->banner() != nullptr; }, 10000));
  PageBannerBar* bar = channel->banner();
  // The text begins with ten blanks, and the anchor becomes just its text "More"; the page's code
  // page 874 bytes come out as the same Thai in the QString.
  EXPECT_EQ(bar->text(), QString::fromUtf8("          ข่าว More"));
  EXPECT_TRUE(bar->scrolling());
  const int before = bar->offset();
  // A change in offset shows the banner scrolls on its own while the loop runs.
  ASSERT_TRUE(loop.RunUntil([&] { return bar->offset() != before; }, 5000));

  // The links chooser fetches the chosen address in the window.
  QMenu* links = bar->BuildLinksMenu();
  // One action per link; its data holds the address resolved against the page, so "more.html"
  // under "/c/news.html" becomes "/c/more.html".
  ASSERT_EQ(links->actions().size(), 1);
  EXPECT_EQ(links->actions()[0]->text(), "More");
  EXPECT_EQ(links->actions()[0]->data().toString().toStdString(), web.Url("/c/more.html"));
  // The route is added before the action fires, so the second fetch finds it.
  web.Route("/c/more.html", {.pieces = {"HTTP/1.0 200 OK\r\n\r\nSecond page"}, .filler = 0, .stall = false});
  links->actions()[0]->trigger();
  ASSERT_TRUE(loop.RunUntil([&] { return bar->text() == "          Second page"; }, 10000));
  QMenu* back = bar->BuildLinksMenu();
  // After moving to a second page, the menu gains a "bannerBack" action whose data is the previous
  // address.
  ASSERT_NE(back->findChild<QAction*>("bannerBack"), nullptr);
  EXPECT_EQ(back->findChild<QAction*>("bannerBack")->data().toString().toStdString(), web.Url("/c/news.html"));

  // Its menu removes it.
  bar->popupMenu()->findChild<QAction*>("closeBanner")->trigger();
  // Removal is asynchronous, so the loop runs until the view drops the bar; the session window's
  // banner flag must be cleared as well.
  ASSERT_TRUE(loop.RunUntil([&] { return channel->banner() == nullptr; }, 5000));
  EXPECT_FALSE(channel->window()->banner());
}

TEST_F(WebWindowsTest, AFetchHasAWindowThatCancels) {
  // A stalling route never answers, so the job stays alive until it is cancelled.
  web.Route("/slow.html", {.pieces = {}, .filler = 0, .stall = true});
  Type("/fetch " + web.Url("/slow.html"));
  windows::WebLinks& links = desktop->connections().web();
  // The job exists as soon as the line runs, before any byte arrives, so the window's first labels
  // show zero.
  ASSERT_EQ(links.jobs().size(), 1u);
  FetchWindow* window = desktop->web_view().WindowOf(*links.jobs()[0]);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "TORVAXP Fetch");
  EXPECT_EQ(window->urlLabel()->text().toStdString(), "Loading: " + web.Url("/slow.html"));
  EXPECT_EQ(window->statusLabel()->text(), "0 bytes read");
  EXPECT_EQ(window->cpsLabel()->text(), "0 cps");
  EXPECT_EQ(window->cancelButton()->text(), QString::fromUtf8("ยกเลิก"));
  // Waits until the server has seen the request, so the cancel stops a fetch already under way.
  ASSERT_TRUE(loop.RunUntil([&] { return web.requests().size() == 1; }, 5000));
  window->cancelButton()->click();
  ASSERT_TRUE(loop.RunUntil([&] { return links.jobs().empty(); }, 5000));
  // A cancelled fetch leaves no banner.
  EXPECT_EQ(channel->banner(), nullptr);
}

TEST_F(WebWindowsTest, TheLinkCatchersWindowListsAndVisits) {
  desktop->ShowLinkCatcher();
  LinkCatcherWindow& w = desktop->web_view().catcher();
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("เชื่อมโยงเว็บไซต์"));
  // A private message with an address is caught; the leading "*" in the list marks a link not yet
  // visited.
  channel->window()->ShowMessageLine(windows::kCodePrivmsg, "bob", "see http://a.example/x.html", "b@h");
  ASSERT_EQ(w.list()->count(), 1);
  EXPECT_EQ(w.list()->item(0)->text(), "*http://a.example/x.html");
  // Visit stays disabled until a row is selected.
  EXPECT_FALSE(w.action("visit")->isEnabled());
  EXPECT_EQ(w.action("visit")->toolTip(), QString::fromUtf8("เข้าชม"));
  EXPECT_EQ(w.action("visit")->statusTip(), QString::fromUtf8("เข้าชมเว็บที่เลือก"));

  w.list()->setCurrentRow(0);
  EXPECT_TRUE(w.action("visit")->isEnabled());
  w.action("visit")->trigger();
  EXPECT_EQ(launches.calls, std::vector<std::string>{"netscape.exe http://a.example/x.html"});
  // Visiting clears the "*" mark.
  EXPECT_EQ(w.list()->item(0)->text(), "http://a.example/x.html");

  std::string prompt;
  // Stands in for the entry dialog: it records the prompt, given in code page 874, and answers
  // with an address.
  w.ask_entry = [&](std::string_view p, std::string_view) -> std::optional<std::string> {
    prompt = std::string(p);
    return std::string("http://typed.example/");
  };
  w.action("add")->trigger();
  EXPECT_EQ(FromCp874(prompt), QString::fromUtf8("ใส่ชื่อเว็บ"));
  ASSERT_EQ(w.list()->count(), 2);
  w.list()->setCurrentRow(1);
  w.action("remove")->trigger();
  EXPECT_EQ(w.list()->count(), 1);
  // Once the selected row is removed nothing is selected, so Remove is disabled again.
  EXPECT_FALSE(w.action("remove")->isEnabled());

  // The setup: a preset fills the service; confirming stores it.
  w.run_setup = [](WebSetupDialog& d) {
    d.choice()->setCurrentIndex(1);
    d.browser()->setText("/usr/bin/firefox");
    d.accept();
  };
  w.action("setup")->trigger();
  EXPECT_EQ(desktop->connections().web().catcher().settings().dde_service, "IEXPLORE | WWW_OpenURL");
  EXPECT_EQ(desktop->connections().web().catcher().settings().browser, "/usr/bin/firefox");

  // Its place is kept when it closes.
  w.close();
  // Closing writes the window's place to the "UrlCatcher85" section of the ini file.
  EXPECT_TRUE(config::IniFile::Open(home.path() / "vizerazo.ini")->SectionExists("UrlCatcher85"));
}

}  // namespace
}  // namespace torva::qt
