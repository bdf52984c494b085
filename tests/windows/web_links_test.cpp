// The web side as a connection uses it: /FETCH in a channel shows the page as the
// window's banner, files go where the extension map says and are opened with its
// program, chat text feeds the link catcher, /LOADURL and $url reach the catcher.

#include "windows/web_links.h"

#include <gtest/gtest.h>

#include <map>

#include "config/ini_file.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "services/page_banner.h"
#include "support/http_test_server.h"
#include "support/temp_dir.h"
#include "windows/connection.h"
#include "windows/window_fixture.h"

namespace torva::windows {
namespace {

using testing::RecordingLauncher;
using testing::RecordingView;

// Each window name gets its own recording view, created on first request; std::map keeps element
// addresses stable, so handed-out pointers stay valid as more windows open.
struct Views final : ConnectionViews {
  testing::RecordingServerView server;
  std::map<std::string, RecordingView> windows;
  irc::ServerWindowView* ServerTextView() override { return &server; }
  MessageWindowView* CreateWindowView(WindowKind, std::string_view name) override {
    return &windows[std::string(name)];
  }
};

// Counts fetch window openings and closings and collects message box text, so tests can tell
// silent fetches from shown ones.
struct RecordingWebView final : WebView {
  std::vector<std::string> boxes;
  int opened = 0, closed = 0;
  std::optional<std::filesystem::path> save_answer;
  bool asked = false;
  void FetchOpened(const FetchJob&) override { ++opened; }
  void FetchClosed(const FetchJob&) override { ++closed; }
  void MessageBox(std::string_view text, std::string_view) override { boxes.emplace_back(text); }
  std::optional<std::filesystem::path> AskSaveFile(std::string_view, const std::filesystem::path& preset) override {
    asked = true;
    // Answers with save_answer when one is set, otherwise accepts the suggested path; either way
    // it records that the dialog was asked.
    return save_answer ? save_answer : preset;
  }
};

class WebLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings file enables URL catching and maps .zip to the downloads folder with unzip as
    // its program; it is written before the list is created from this directory.
    home.Write("vizerazo.ini",
               "[URLOptions]\r\nurlEnabled=true\r\n[ExtMap]\r\nemCount=1\r\nem1=zip|downloads|unzip\r\n");
    // Posting an empty task on server activity wakes the poll loop, so a RunUntil waiting there
    // rechecks its condition.
    web_server.WakeOnActivity([this] { loop.Post([] {}); });
    list = std::make_unique<ConnectionList>(ProgramServices{.loop = loop,
                                                            .transports = [] { return nullptr; },
                                                            .data_dir = platform::DataDir(home.path()),
                                                            .launcher = &launcher,
                                                            .sockets = &layer});
    // The web view is attached before any fetch runs, so every open, close, and dialog call is
    // recorded.
    list->web().SetView(&web_view);
    irc::SessionSettings s;
    s.nick = "me";
    connection = &list->Open(std::move(s), views);
    channel = connection->OpenWindow(WindowKind::kChannel, "#Thai");
  }
  bool FetchesDone() {
    // Runs the loop until no fetch job remains, with 10000 as the limit; the tests assert on its
    // result.
    return loop.RunUntil([this] { return list->web().jobs().empty(); }, 10000);
  }

  torva::testing::TempDir home;
  // Declaration order matters: the resolver and socket layer take the loop by reference, and the
  // list is destroyed before all of them because members are destroyed in reverse order.
  net::PollLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  torva::testing::HttpTestServer web_server;
  RecordingLauncher launcher;
  RecordingWebView web_view;
  Views views;
  std::unique_ptr<ConnectionList> list;
  Connection* connection = nullptr;
  std::shared_ptr<MessageWindow> channel;
};

// Without an argument, /fetch takes the folder of the address in the topic and appends the
// lower-cased channel name with ".motd", as the address tests below trace; the route is registered
// under exactly that path.
TEST_F(WebLinksTest, FetchWithoutAnAddressShowsTheChannelsBannerPage) {
  channel->SetTopic("News at " + web_server.Url("/chan/index.html") + " daily");
  web_server.Route("/chan/#thai.motd",
                   {.pieces = {"HTTP/1.0 200 OK\r\n\r\nWelcome &amp; <a href=\"rules.html\">Rules</a>"},
                    .filler = 0,
                    .stall = false});
  connection->processor().ExecuteLine(channel.get(), "/fetch");
  ASSERT_TRUE(FetchesDone());
  ASSERT_TRUE(channel->banner());
  EXPECT_EQ(channel->banner()->address, web_server.Url("/chan/#thai.motd"));
  // The expected banner text keeps a run of leading spaces, turns &amp; into &, and keeps only the
  // link's words; the link's target is listed separately.
  EXPECT_EQ(channel->banner()->text, "          Welcome &Rules");
  // Each link is listed as its words, a colon, and the href resolved against the page's folder:
  // "rules.html" under /chan/ becomes /chan/rules.html.
  EXPECT_EQ(channel->banner()->links, std::vector<std::string>{"Rules:" + web_server.Url("/chan/rules.html")});
  EXPECT_EQ(web_view.opened, 1);
  EXPECT_EQ(web_view.closed, 1);
  EXPECT_EQ(list->web().current_address(), web_server.Url("/chan/#thai.motd"));

  // A second page: the first is the banner's way back and the history's newest entry.
  web_server.Route("/other.htm", {.pieces = {"HTTP/1.0 200 OK\r\n\r\nSecond"}, .filler = 0, .stall = false});
  // A second fetch into the same window replaces the banner's page; the test then checks that the
  // first address became previous_address and the single history entry.
  connection->processor().ExecuteLine(channel.get(), "/fetch " + web_server.Url("/other.htm"));
  ASSERT_TRUE(FetchesDone());
  EXPECT_EQ(channel->banner()->previous_address, web_server.Url("/chan/#thai.motd"));
  EXPECT_EQ(channel->banner()->text, "          Second");
  ASSERT_EQ(list->web().history().size(), 1u);
  EXPECT_EQ(list->web().history()[0].address, web_server.Url("/chan/#thai.motd"));

  // Removing the banner leaves the window with none.
  channel->RemoveBanner();
  EXPECT_FALSE(channel->banner());
}

TEST_F(WebLinksTest, FetchAddressesForTheCommand) {
  EXPECT_EQ(FetchCommandAddress("", "#Thai", "see http://www.example.org/a/b.html"),
            "http://www.example.org/a/#thai.motd");
  EXPECT_EQ(FetchCommandAddress("", "#Thai", "no address"), "http://localhost/#thai.motd");
  EXPECT_EQ(FetchCommandAddress("news.html", "#Thai", ""), "http://localhost/#thai.news.html");
  EXPECT_EQ(FetchCommandAddress("http://h/x", "#Thai", ""), "http://h/x");
  // A name made from an address stays inside its folder.
  for (const char* url : {"http://h/../../etc/passwd", "http://h/a/..", "http://h/a/.", "http://h/x%2F..%2Fy/"}) {
    const std::string name = FetchFileName(services::SplitUrl(url));
    EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << url;
    EXPECT_NE(name.find_first_not_of('.'), std::string::npos) << url;
  }
  // Long names are cut to eight characters and three of extension: "averyverylongname.extension"
  // gives "averyver.ext".
  EXPECT_EQ(FetchFileName(services::SplitUrl("http://h/dir/averyverylongname.extension")), "averyver.ext");
  EXPECT_EQ(FetchFileName(services::SplitUrl("http://h/page")), "page");
  // A final ".." part yields "fetched.." rather than a bare dots name.
  EXPECT_EQ(FetchFileName(services::SplitUrl("http://h/a/..")), "fetched..");
}

TEST_F(WebLinksTest, AFileGoesWhereTheExtensionMapSaysAndIsOpenedWithItsProgram) {
  web_server.Route("/pub/setup.zip", {.pieces = {"HTTP/1.0 200 OK\r\n\r\nPK-bytes"}, .filler = 0, .stall = false});
  // As the link catcher asks: the frame is the requester.
  ASSERT_TRUE(list->web().FetchUrl(FetchRequester::Frame(), web_server.Url("/pub/setup.zip"), false, false));
  ASSERT_TRUE(FetchesDone());
  EXPECT_EQ(home.Read("downloads/setup.zip"), "PK-bytes");
  EXPECT_FALSE(web_view.asked);  // the map names a program: no dialog
  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_EQ(launcher.calls[0].program, "unzip");
  EXPECT_EQ(launcher.calls[0].args, std::vector<std::string>{(home.path() / "downloads" / "setup.zip").string()});

  // A silent fetch of a file is kept in memory and goes to the frame: nothing further.
  web_server.Route("/pub/other.tar", {.pieces = {"HTTP/1.0 200 OK\r\n\r\ntar"}, .filler = 0, .stall = false});
  // A silent fetch writes no file, starts nothing, sets no banner, and leaves the open count at
  // one.
  connection->processor().ExecuteLine(channel.get(), "/fetch -s " + web_server.Url("/pub/other.tar"));
  ASSERT_TRUE(FetchesDone());
  EXPECT_FALSE(std::filesystem::exists(home.path() / "other.tar"));
  EXPECT_EQ(launcher.calls.size(), 1u);
  EXPECT_FALSE(channel->banner());
  EXPECT_EQ(web_view.opened, 1);  // a silent fetch shows no window

  // No program for the type: the save dialog decides; Cancel ends the request.
  web_view.save_answer = std::nullopt;
  // This view refuses every save, so FetchUrl reports false and no job is left behind.
  struct Cancel final : WebView {
    std::optional<std::filesystem::path> AskSaveFile(std::string_view, const std::filesystem::path&) override {
      return std::nullopt;
    }
  } cancel;
  list->web().SetView(&cancel);
  EXPECT_FALSE(list->web().FetchUrl(FetchRequester::Frame(), web_server.Url("/pub/x.tar"), false, false));
  EXPECT_TRUE(list->web().jobs().empty());
  // Points the service back at the fixture's view before the local Cancel goes out of scope, so
  // the list never keeps a pointer to a destroyed view.
  list->web().SetView(&web_view);
}

TEST_F(WebLinksTest, ErrorsReachTheRequestingWindow) {
  services::FetchLimits limits;
  // An idle limit of one second lets the stalled route below end the fetch quickly instead of
  // hanging the test.
  limits.idle_seconds = 1;
  list->web().SetFetchLimits(limits);
  web_server.Route("/slow.html", {.pieces = {}, .filler = 0, .stall = true});
  connection->processor().ExecuteLine(channel.get(), "/fetch " + web_server.Url("/slow.html"));
  ASSERT_TRUE(FetchesDone());
  ASSERT_FALSE(views.windows["#Thai"].lines.empty());
  // The timeout message lands in the requesting channel's view with category 15 and names the
  // server's host, port, limit, and address.
  EXPECT_EQ(views.windows["#Thai"].lines.back(),
            testing::Line(15, "No answer from 127.0.0.1:" + std::to_string(web_server.port()) +
                                  " for 1 seconds; the fetch of " + web_server.Url("/slow.html") + " was stopped"));

  // A page too large for a banner is refused with the message box.
  web_server.Route("/big.html", {.pieces = {"HTTP/1.0 200 OK\r\n\r\n"}, .filler = 70000, .stall = false});
  connection->processor().ExecuteLine(channel.get(), "/fetch " + web_server.Url("/big.html"));
  ASSERT_TRUE(FetchesDone());
  EXPECT_EQ(web_view.boxes, std::vector<std::string>{std::string(services::kPageTooLarge)});
  EXPECT_FALSE(channel->banner());
}

TEST_F(WebLinksTest, ChatTextFeedsTheCatcherAndCommandsReachIt) {
  // Both a PRIVMSG and a NOTICE line feed the catcher; each caught entry carries a leading '*'.
  channel->ShowMessageLine(kCodePrivmsg, "bob", "look http://a.example/x.html", "bob@h");
  channel->ShowMessageLine(kCodeNotice, "bob", "ftp://f.example/pub", "bob@h");
  services::LinkCatcher& catcher = list->web().catcher();
  EXPECT_EQ(catcher.entries(), (std::vector<std::string>{"*http://a.example/x.html", "*ftp://f.example/pub"}));

  // The settings name no browser, so /loadurl starts the program the expectation names, with the
  // address as its only argument.
  connection->processor().ExecuteLine(channel.get(), "/loadurl http://b.example/");
  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_EQ(launcher.calls[0].program, "netscape.exe");
  EXPECT_EQ(launcher.calls[0].args, std::vector<std::string>{"http://b.example/"});

  // The selected entry is what the script's selected link reads; the browser page is the address
  // last sent by /loadurl.
  catcher.Select(0);
  // What the URL and ACTIVEURL identifiers of the connection's scripts read.
  script::IdentifierEnvironment& identifiers = connection->commands().window_identifiers();
  EXPECT_EQ(identifiers.SelectedLink(), "*http://a.example/x.html");
  ASSERT_TRUE(identifiers.BrowserPage());
  EXPECT_EQ(identifiers.BrowserPage()->address, "http://b.example/");

  // Kept for the next start (unvisited entries are purged).
  catcher.VisitSelected();
  list.reset();
  auto ini = config::IniFile::Open(home.path() / "vizerazo.ini");
  EXPECT_EQ(ini->ReadString("URLList", "urlCount"), "1");
  EXPECT_EQ(ini->ReadString("URLList", "url1"), "http://a.example/x.html");
}

}  // namespace
}  // namespace torva::windows
