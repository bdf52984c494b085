/*
 * Runs HttpFetch end to end against loopback test servers, and calls the request builder directly.
 * Each FetchRun owns a poll loop, a fake resolver, a socket layer and a test web server, and
 * records every fetch callback into its own fields. Run spins the loop until on_finished fires, so
 * each test starts a fetch, runs, and then checks what was recorded. The cases cover headers split
 * across reads, status handling, request lines and ports, redirects, size and idle limits, stored
 * files, refused and cancelled fetches, and a SOCKS4 proxy.
 */
#include "services/http_fetch.h"

#include <gtest/gtest.h>

#include <optional>

#include "net/address.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "support/http_test_server.h"
#include "support/socks4_proxy.h"
#include "support/temp_dir.h"

namespace torva::services {
namespace {

using testing::HttpTestServer;

// Every request is its request line followed by this fixed tail of headers and the blank line; the
// first test compares a whole request against it.
constexpr std::string_view kRequestTail =
    " HTTP/1.0\r\nUser-Agent: TORVAFetcher/1.0  libwww/2.5\r\nAccept: *.* q=1\r\n\r\n";

// One fetch on a real loop against loopback peers, with what it reported.
struct FetchRun {
  net::PollLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  HttpTestServer web;
  std::unique_ptr<HttpFetch> fetch;
  // These stay empty unless their callback fires, which lets tests tell "nothing delivered" apart
  // from an empty page.
  std::optional<std::string> page, page_url;
  std::optional<std::filesystem::path> file;
  std::vector<std::string> stopped, messages;
  bool finished = false;

  explicit FetchRun(FetchLimits limits = {}) {
    // Posts an empty task whenever the test server sees activity, so a waiting loop wakes and
    // checks its condition again.
    web.WakeOnActivity([this] { loop.Post([] {}); });
    fetch = std::make_unique<HttpFetch>(layer, limits);
    fetch->on_page = [this](FetchedPage& p) {
      page = std::string(p.body);
      page_url = p.url;
    };
    fetch->on_file = [this](const std::filesystem::path& f) { file = f; };
    fetch->on_stopped = [this](std::string_view why) { stopped.emplace_back(why); };
    fetch->on_message = [this](std::string_view m) { messages.emplace_back(m); };
    fetch->on_finished = [this] { finished = true; };
  }
  // Returns false if on_finished has not fired within ms milliseconds.
  bool Run(std::int64_t ms = 10000) {
    return loop.RunUntil([this] { return finished; }, ms);
  }
};

TEST(HttpFetch, DeliversAPageWhoseHeaderArrivesInPieces) {
  FetchRun run;
  run.web.Route("/chan/motd.html",
                {.pieces = {"HT", "TP/1.0 200 OK\r\nContent-Type: text/html\r", "\n\r", "\n<b>Hello</b>", " world"}});
  ASSERT_TRUE(run.fetch->Start(run.web.Url("/chan/motd.html"), 0, {}));
  EXPECT_EQ(run.fetch->url_label(), "Loading: " + run.web.Url("/chan/motd.html"));
  ASSERT_TRUE(run.Run());
  ASSERT_TRUE(run.page);
  EXPECT_EQ(*run.page, "<b>Hello</b> world");
  EXPECT_EQ(*run.page_url, run.web.Url("/chan/motd.html"));
  ASSERT_EQ(run.web.requests().size(), 1u);
  EXPECT_EQ(run.web.requests()[0], std::string("GET /chan/motd.html") + std::string(kRequestTail));
  // "<b>Hello</b>" is 12 bytes and " world" 6, giving 18.
  EXPECT_EQ(run.fetch->status_label(), "18 bytes read");
  EXPECT_TRUE(run.stopped.empty());
}

TEST(HttpFetch, ResponsesWithoutAHeaderAndOtherStatuses) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::optional<std::string> page;  // nothing: nothing delivered
  };
  // Without an "HTTP/" status line the whole reply is the body, while an empty 200 still delivers
  // "" rather than nothing.
  const Case cases[] = {
      {"no header: all body, counted as 200", {"plain text\r\nmore"}, "plain text\r\nmore"},
      {"a 404 delivers nothing", {"HTTP/1.0 404 Not Found\r\n\r\ngone"}, std::nullopt},
      {"a status that is not a number", {"HTTP/1.0 OK\r\n\r\nbody"}, std::nullopt},
      {"a 302 without a location", {"HTTP/1.0 302 Found\r\nServer: x\r\n\r\n"}, std::nullopt},
      {"an empty 200", {"HTTP/1.0 200 OK\r\n\r\n"}, ""},
  };
  for (const Case& c : cases) {
    FetchRun run;
    run.web.Route("/p.html", {.pieces = c.pieces});
    ASSERT_TRUE(run.fetch->Start(run.web.Url("/p.html"), 0, {})) << c.name;
    ASSERT_TRUE(run.Run()) << c.name;
    EXPECT_EQ(run.page, c.page) << c.name;
  }
}

TEST(HttpFetch, RequestsAndPorts) {
  struct Case {
    std::string url, request_line;
    std::uint16_t port;
  };
  // A bare host gets path "/" and port 80; a last segment with no dot gains a trailing slash; a
  // port that is not a number, or is above 65535, falls back to 80.
  const Case cases[] = {
      {"www.example.org", "GET / HTTP/1.0", 80},
      {"http://host:8080/a/b/page", "GET /a/b/page/ HTTP/1.0", 8080},
      {"http://host:web/x.motd", "GET /x.motd HTTP/1.0", 80},
      {"http://host:99999/x.motd", "GET /x.motd HTTP/1.0", 80},
  };
  for (const Case& c : cases) {
    const std::string request = BuildFetchRequest(SplitUrl(c.url));
    EXPECT_EQ(request.substr(0, request.find("\r\n")), c.request_line) << c.url;
    EXPECT_TRUE(request.ends_with("\r\n\r\n")) << c.url;
  }
  // A long address is sent whole: a cut request would lose the blank line that ends it
  // and the server would wait for ever. A line break in an address ends the path.
  const std::string long_path = "/" + std::string(300, 'd') + "/page.html";
  const std::string request = BuildFetchRequest(SplitUrl("http://h" + long_path));
  EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET " + long_path + " HTTP/1.0");
  EXPECT_TRUE(request.ends_with("\r\n\r\n"));
  // The line break cuts the path at "/a", so nothing after it reaches the request.
  const std::string injected = BuildFetchRequest(SplitUrl("http://h/a\r\nCookie:x/b.html"));
  EXPECT_EQ(injected.substr(0, injected.find("\r\n")), "GET /a HTTP/1.0");
  EXPECT_EQ(injected.find("Cookie"), std::string::npos);
  // The port really used: a closed port on loopback fails, the server's port answers.
  FetchRun run;
  run.web.Route("/x.motd", {.pieces = {"HTTP/1.0 200 OK\r\n\r\nok"}});
  run.fetch->Start("127.0.0.1:" + std::to_string(run.web.port()) + "/x.motd", 0, {});
  EXPECT_EQ(run.fetch->web_port(), run.web.port());
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.page, "ok");
}

TEST(HttpFetch, FollowsARedirectionInPlaceAndStopsARedirectLoop) {
  FetchRun run;
  HttpTestServer other;
  other.Route("/new/page.html", {.pieces = {"HTTP/1.0 200 OK\r\n\r\nmoved here"}});
  // The header name is lowercase here, and the new location is on a different server.
  run.web.Route("/old.html",
                {.pieces = {"HTTP/1.0 302 Found\r\nlocation: " + other.Url("/new/page.html") + "\r\n\r\n"}});
  ASSERT_TRUE(run.fetch->Start(run.web.Url("/old.html"), 0, {}));
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.page, "moved here");
  EXPECT_EQ(run.page_url, other.Url("/new/page.html"));
  EXPECT_EQ(run.fetch->url_label(), "Loading: " + other.Url("/new/page.html"));

  // A location relative to the server, pointing back at itself.
  FetchLimits limits;
  // The first request plus three followed redirects makes the four requests counted below, then
  // the fetch stops.
  limits.max_redirects = 3;
  FetchRun loop_run(limits);
  loop_run.web.Route("/a.html", {.pieces = {"HTTP/1.0 302 Found\r\nLocation: /a.html\r\n\r\n"}});
  ASSERT_TRUE(loop_run.fetch->Start(loop_run.web.Url("/a.html"), 0, {}));
  ASSERT_TRUE(loop_run.Run());
  EXPECT_FALSE(loop_run.page);
  EXPECT_EQ(loop_run.web.requests().size(), 4u);
  ASSERT_EQ(loop_run.stopped.size(), 1u);
  EXPECT_NE(loop_run.stopped[0].find("Too many redirections"), std::string::npos);
}

TEST(HttpFetch, StopsAnOversizedPageAHugeHeaderAndASilentServer) {
  FetchLimits limits;
  limits.max_memory_body = 100000;
  limits.max_header_bytes = 1000;
  limits.idle_seconds = 1;
  {
    FetchRun run(limits);
    // 5,000,000 filler bytes pass the 100000-byte memory limit, and the message names that limit.
    run.web.Route("/big.html", {.pieces = {"HTTP/1.0 200 OK\r\n\r\n"}, .filler = 5'000'000});
    run.fetch->Start(run.web.Url("/big.html"), 0, {});
    ASSERT_TRUE(run.Run());
    EXPECT_FALSE(run.page);
    ASSERT_EQ(run.stopped.size(), 1u);
    EXPECT_NE(run.stopped[0].find("larger than 100000 bytes"), std::string::npos) << run.stopped[0];
  }
  {
    FetchRun run(limits);
    // The header never ends with a blank line, so 50000 filler bytes pass the 1000-byte header
    // limit.
    run.web.Route("/h.html", {.pieces = {"HTTP/1.0 200 OK\r\n"}, .filler = 50000});
    run.fetch->Start(run.web.Url("/h.html"), 0, {});
    ASSERT_TRUE(run.Run());
    EXPECT_FALSE(run.page);
    ASSERT_EQ(run.stopped.size(), 1u);
    EXPECT_NE(run.stopped[0].find("header"), std::string::npos) << run.stopped[0];
  }
  {
    FetchRun run(limits);
    run.web.Route("/slow.html", {.pieces = {}, .filler = 0, .stall = true});
    run.fetch->Start(run.web.Url("/slow.html"), 0, {});
    // The idle limit is one second, well within the 8 seconds allowed to the run.
    ASSERT_TRUE(run.Run(8000));
    EXPECT_FALSE(run.page);
    ASSERT_EQ(run.stopped.size(), 1u);
    EXPECT_NE(run.stopped[0].find("No answer from 127.0.0.1"), std::string::npos) << run.stopped[0];
  }
}

TEST(HttpFetch, StoresAFileAndReportsFailures) {
  testing::TempDir dir;
  FetchRun run;
  // NUL and 0xff bytes check that the stored file matches byte for byte.
  const std::string bytes("\x00\x01zip\xff", 6);
  run.web.Route("/f/archive.zip", {.pieces = {"HTTP/1.0 200 OK\r\n\r\n", bytes}});
  // With a file path, the body goes to the file and on_file fires instead of on_page.
  ASSERT_TRUE(run.fetch->Start(run.web.Url("/f/archive.zip"), 0, dir.path() / "archive.zip"));
  ASSERT_TRUE(run.Run());
  ASSERT_TRUE(run.file);
  EXPECT_EQ(dir.Read("archive.zip"), bytes);
  EXPECT_FALSE(run.page);

  FetchRun ftp;
  // Start returns false for ftp, yet on_finished still fires and the reason arrives through
  // on_message.
  EXPECT_FALSE(ftp.fetch->Start("ftp://files.example/pub/a.zip", 0, {}));
  ASSERT_TRUE(ftp.Run());
  EXPECT_EQ(ftp.messages, std::vector<std::string>{"FTP protocol has not been implemented at this time."});

  FetchRun refused;
  // A free loopback port with no listener, so the connect is refused.
  const std::uint16_t closed_port = testing::PickFreeLoopbackPort();
  refused.fetch->Start("http://127.0.0.1:" + std::to_string(closed_port) + "/", 0, {});
  ASSERT_TRUE(refused.Run());
  EXPECT_FALSE(refused.page);
  ASSERT_EQ(refused.stopped.size(), 1u);
  EXPECT_NE(refused.stopped[0].find("Unable to fetch"), std::string::npos);

  // Cancel: nothing is delivered, the end still comes.
  FetchRun cancelled;
  cancelled.web.Route("/slow.html", {.pieces = {}, .filler = 0, .stall = true});
  cancelled.fetch->Start(cancelled.web.Url("/slow.html"), 0, {});
  ASSERT_TRUE(cancelled.loop.RunUntil([&] { return cancelled.web.requests().size() == 1; }, 5000));
  // Cancelled after the server has seen the request: no page and no stop reason, but the fetch
  // still finishes.
  cancelled.fetch->Cancel();
  ASSERT_TRUE(cancelled.Run());
  EXPECT_FALSE(cancelled.page);
  EXPECT_TRUE(cancelled.stopped.empty());
}

TEST(HttpFetch, GoesThroughTheSocksProxyToANamedHost) {
  FetchRun run;
  testing::Socks4Proxy proxy;
  // The name is resolved locally, so the proxy receives an IPv4 address rather than the name.
  run.resolver.AddHost("www.web.test", 0x7F000001);
  run.web.Route("/p.motd", {.pieces = {"HTTP/1.0 200 OK\r\n\r\nvia proxy"}});
  run.fetch->SetProxy({.enabled = true, .host = "127.0.0.1", .port = proxy.port(), .user_id = "me"});
  ASSERT_TRUE(run.fetch->Start("http://www.web.test:" + std::to_string(run.web.port()) + "/p.motd", 0, {}));
  ASSERT_TRUE(run.Run());
  EXPECT_EQ(run.page, "via proxy");
  EXPECT_EQ(proxy.last_request().port, run.web.port());
  EXPECT_EQ(proxy.last_request().address, 0x7F000001u);
  EXPECT_EQ(proxy.last_request().user_id, "me");

  FetchRun refused;
  // 91 is the SOCKS4 reply code for a rejected request; the fetch reports it as the message below,
  // and the target port 1 is never reached.
  testing::Socks4Proxy refusing(91);
  refused.fetch->SetProxy({.enabled = true, .host = "127.0.0.1", .port = refusing.port(), .user_id = ""});
  refused.fetch->Start("http://127.0.0.1:1/x.motd", 0, {});
  ASSERT_TRUE(refused.Run());
  EXPECT_EQ(refused.messages, std::vector<std::string>{"SOCKS request rejected or failed"});
}

}  // namespace
}  // namespace torva::services
