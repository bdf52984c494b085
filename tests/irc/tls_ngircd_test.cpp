// A session over TLS against ngircd with a certificate made for the test: verified with
// the test's authority trusted, refused without it (a clear line, no plain-text
// fall-back, no new attempt), accepted by a pinned fingerprint.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/profile.h"
#include "irc/net_transport.h"
#include "irc/raw_client.h"
#include "irc/recorded_lines.h"
#include "irc/server_window.h"
#include "net/fake_resolver.h"
#include "net/poll_loop.h"
#include "net/sockets.h"
#include "support/ngircd_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

using namespace torva;
using namespace torva::irc;

namespace {

// Members are built in declaration order: dir before certs, which are written into it, and certs
// before server, whose options name their files.
class TlsSession : public ::testing::Test {
 protected:
  TlsSession()
      : resolver(loop), layer(loop, resolver), certs(torva::testing::MakeTestCertificates(dir.path())), server([&] {
          torva::testing::NgircdOptions o;
          o.tls_certificate_file = certs.server_cert_file;
          o.tls_key_file = certs.server_key_file;
          return o;
        }()) {}

  // Each call replaces window, destroying any previous session. prompts may be null and profile
  // empty; the '+' in the entry selects the server's TLS port.
  void Start(TlsSettings tls, Prompts* prompts = nullptr, std::filesystem::path profile = {}) {
    SessionSettings s;
    s.connection_entry = "Secure:127.0.0.1:+" + std::to_string(server.tls_port());
    s.nick = "secure";
    s.ident = "tv";
    s.real_name = "Torva";
    s.reconnect_base_ms = 50;
    s.tls = std::move(tls);
    s.profile = std::move(profile);
    ServerWindow::Hooks hooks;
    hooks.view = &view;
    hooks.prompts = prompts;
    window = std::make_unique<ServerWindow>(loop, NetTransportFactory(layer), std::move(s), hooks);
    window->ConnectOrCancel();
  }

  net::PollLoop loop;
  net::FakeResolver resolver;
  net::SocketLayer layer;
  torva::testing::TempDir dir;
  torva::testing::TestCertificates certs;
  torva::testing::NgircdServer server;
  torva::testing::RecordedLines view;
  std::unique_ptr<ServerWindow> window;
};

// Answers the yes-or-no questions as the test says and keeps them.
struct AnsweringPrompts : Prompts {
  bool yes = false;
  std::vector<std::string> asked;
  bool AskYesNo(std::string_view question) override {
    asked.emplace_back(question);
    return yes;
  }
};

// Reads the whole file in binary mode, so CR LF line ends are compared exactly.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(TlsSession, VerifiedAgainstTheTrustedAuthorityAndTalks) {
  ASSERT_TRUE(server.running()) << server.error();
  TlsSettings trusted;
  trusted.ca_file = certs.ca_file;
  Start(trusted);
  ASSERT_TRUE(loop.RunUntil([&] { return window->logged_in(); }, 10000)) << view.Dump();
  // The "TLSv1." prefix accepts whichever TLS 1.x version was agreed.
  EXPECT_TRUE(view.Contains("Secure connection: TLSv1.")) << view.Dump();

  // Another user on the plain port hears what goes through the encrypted one.
  torva::testing::RawIrcClient other(loop, server.port());
  ASSERT_TRUE(other.Register("plain"));
  other.Send("JOIN #tls");
  // Reply 366, the end of the channel's name list, shows the plain user is in the channel before
  // the session joins it.
  ASSERT_TRUE(other.WaitFor(" 366 "));
  window->QueueLine("JOIN #tls");
  ASSERT_TRUE(other.WaitFor(":secure!~tv@127.0.0.1 JOIN :#tls"));
  window->QueueLine("PRIVMSG #tls :over TLS");
  ASSERT_TRUE(other.WaitFor("PRIVMSG #tls :over TLS\r\n"));
  other.Send("PRIVMSG #tls :back in plain text");
  ASSERT_TRUE(loop.RunUntil([&] { return view.Contains("back in plain text"); }, 10000)) << view.Dump();
}

TEST_F(TlsSession, AnUntrustedCertificateIsRefusedThenTrustedByItsFingerprint) {
  ASSERT_TRUE(server.running()) << server.error();
  // Empty TlsSettings: no CA file and no pinned fingerprint.
  Start({});  // the system's store does not know the test's authority
  ASSERT_TRUE(loop.RunUntil([&] { return view.Contains("TLS: certificate verify failed"); }, 10000)) << view.Dump();
  EXPECT_TRUE(view.Contains("TLS: certificate verify failed: unable to get local issuer certificate")) << view.Dump();
  std::string fingerprint;
  for (const auto& l : view.lines)
    if (const auto at = l.find("SHA-256 fingerprint "); at != std::string::npos) fingerprint = l.substr(at + 20);
  ASSERT_EQ(fingerprint.size(), 95u) << view.Dump();
  // No fall-back to plain text and no new attempt: the session stays down.
  loop.RunUntil([] { return false; }, 300);
  EXPECT_FALSE(window->logged_in());
  EXPECT_FALSE(view.Contains(" 001 ")) << view.Dump();

  view.lines.clear();
  TlsSettings pinned;
  // The pinned fingerprint alone is enough to accept the certificate, with no CA file given.
  pinned.pinned_sha256 = fingerprint;
  Start(pinned);
  ASSERT_TRUE(loop.RunUntil([&] { return window->logged_in(); }, 10000)) << view.Dump();
}

TEST_F(TlsSession, TheUserMayTrustARefusedCertificateIntoTheProfile) {
  ASSERT_TRUE(server.running()) << server.error();
  const std::filesystem::path profile = dir.path() / "me.ini";
  const std::string stored = "[User]\r\nNick1=secure\r\n\r\n[TLS]\r\nCAFile=\r\n";
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "trusted" : "refused");
    { std::ofstream(profile, std::ios::binary) << stored; }
    view.lines.clear();
    AnsweringPrompts prompts;
    prompts.yes = yes;
    Start({}, &prompts, profile);
    ASSERT_TRUE(loop.RunUntil([&] { return !prompts.asked.empty(); }, 10000)) << view.Dump();
    ASSERT_EQ(prompts.asked.size(), 1u);
    std::string fingerprint;
    for (const auto& l : view.lines)
      if (const auto at = l.find("SHA-256 fingerprint "); at != std::string::npos) fingerprint = l.substr(at + 20);
    ASSERT_EQ(fingerprint.size(), 95u) << view.Dump();
    // The question must name both the fingerprint and the reason verification failed.
    EXPECT_NE(prompts.asked[0].find(fingerprint), std::string::npos) << prompts.asked[0];
    EXPECT_NE(prompts.asked[0].find("unable to get local issuer certificate"), std::string::npos) << prompts.asked[0];
    EXPECT_TRUE(view.Contains("put Fingerprint=" + fingerprint + " in the [TLS] section")) << view.Dump();
    if (!yes) {
      loop.RunUntil([] { return false; }, 300);
      EXPECT_FALSE(window->logged_in());
      EXPECT_EQ(FileText(profile), stored);  // untouched, byte for byte
      continue;
    }
    ASSERT_TRUE(loop.RunUntil([&] { return window->logged_in(); }, 10000)) << view.Dump();
    const std::string saved = FileText(profile);
    // Trusting adds the fingerprint, and the profile's other keys survive the rewrite.
    EXPECT_NE(saved.find("Fingerprint=" + fingerprint), std::string::npos) << saved;
    EXPECT_NE(saved.find("Nick1=secure"), std::string::npos) << saved;
    // After trusting, the session logs in without asking a second time.
    EXPECT_EQ(prompts.asked.size(), 1u);
  }
}

}  // namespace
