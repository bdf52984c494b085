// The TLS filter between two memory ends: what verifies, what fails and why, and that
// text crosses whole both ways.

#include "net/tls_session.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "support/test_certificates.h"

namespace torva::net {
namespace {

// Each test gets its own temporary directory, holding test certificates made for that test, so
// nothing is shared between tests.
class TlsSessionTest : public ::testing::Test {
 protected:
  // certs is built from dir.path() in the initializer. That works only because dir is declared
  // before certs and members are constructed in declaration order. Swapping the two fields would
  // read a TempDir that is not yet constructed.
  TlsSessionTest() : certs(torva::testing::MakeTestCertificates(dir.path())) {}

  // Moves encrypted bytes between the two until neither has any left.
  static void Pump(TlsSession& a, TlsSession& b) {
    // Each round moves a's output to b, then b's output to a, so a reply that b produced in the
    // same round comes straight back. The handshake needs several such exchanges. The cap of 50
    // rounds keeps a session that never stops producing bytes from hanging the test.
    for (int round = 0; round < 50 && (a.HasEncrypted() || b.HasEncrypted()); ++round) {
      const std::string ab = a.TakeEncrypted();
      if (!ab.empty()) b.FeedEncrypted(ab.data(), ab.size());
      const std::string ba = b.TakeEncrypted();
      if (!ba.empty()) a.FeedEncrypted(ba.data(), ba.size());
    }
  }
  static std::string ReadAll(TlsSession& s) {
    std::string out;
    char buf[4096];
    // ReadPlain is called until it returns 0, taking at most 4096 bytes per call. For example,
    // 10000 buffered bytes come back as 4096, 4096 and 1808.
    for (std::size_t n; (n = s.ReadPlain(buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
  }
  std::unique_ptr<TlsSession> Server(bool self_signed = false) {
    std::string error;
    auto s = TlsSession::Server({self_signed ? certs.self_signed_cert_file : certs.server_cert_file,
                                 self_signed ? certs.self_signed_key_file : certs.server_key_file},
                                &error);
    // This uses EXPECT rather than ASSERT because gtest's ASSERT macros work only in functions
    // returning void. A failed load is reported and the null session is returned.
    EXPECT_TRUE(s) << error;
    return s;
  }

  torva::testing::TempDir dir;
  torva::testing::TestCertificates certs;
};

TEST_F(TlsSessionTest, WhatVerifiesAndWhatFails) {
  struct Case {
    const char* what;
    TlsClientOptions options;
    bool self_signed;
    const char* error;  // nullptr: the session opens
  };
  // Builds client options that trust the test authority and check the given name.
  auto trusting = [&](std::string name) {
    TlsClientOptions o;
    o.server_name = std::move(name);
    o.ca_file = certs.ca_file;
    return o;
  };
  // untrusted sets no ca_file, so the test authority is not among the trusted ones and
  // verification stops at the issuer.
  TlsClientOptions untrusted;
  untrusted.server_name = "127.0.0.1";
  const Case cases[] = {
      {"trusted authority, address", trusting("127.0.0.1"), false, nullptr},
      {"trusted authority, host name", trusting("localhost"), false, nullptr},
      {"authority not trusted", untrusted, false, "certificate verify failed: unable to get local issuer certificate"},
      {"another address", trusting("127.0.0.2"), false, "certificate verify failed: IP address mismatch"},
      {"another host name", trusting("irc.example.org"), false, "certificate verify failed: hostname mismatch"},
      {"self-signed", trusting("127.0.0.1"), true, "certificate verify failed: self-signed certificate"},
  };
  // Each case makes a fresh client and server pair, so no handshake state carries from one case to
  // the next.
  for (const Case& c : cases) {
    std::string error;
    auto client = TlsSession::Client(c.options, &error);
    ASSERT_TRUE(client) << error;
    auto server = Server(c.self_signed);
    // Start must come before Pump. Until it runs, neither side holds encrypted bytes and Pump's
    // loop ends at once.
    client->Start();
    Pump(*client, *server);
    if (!c.error) {
      EXPECT_EQ(client->state(), TlsSession::State::kOpen) << c.what << ": " << client->error();
      EXPECT_NE(client->Description().find("TLS"), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(client->state(), TlsSession::State::kFailed) << c.what;
      EXPECT_EQ(client->error(), c.error) << c.what;
      // Nothing the session held back goes out after a failure.
      client->WritePlain("NICK x\r\n");
      EXPECT_FALSE(client->HasEncrypted()) << c.what;
    }
    // The fingerprint is present even when verification failed, which the pinning test below
    // relies on.
    EXPECT_EQ(client->peer_fingerprint().size(), 95u) << c.what;  // 32 bytes as AB:CD:...
  }
}

TEST_F(TlsSessionTest, APinnedCertificateStandsInForTheChain) {
  // Learn the self-signed certificate's fingerprint from a failed attempt, as a user would.
  TlsClientOptions o;
  o.server_name = "127.0.0.1";
  // A null error pointer is passed because this test never reads the message.
  auto first = TlsSession::Client(o, nullptr);
  auto server = Server(true);
  first->Start();
  Pump(*first, *server);
  // The attempt fails because no ca_file is set and the server's certificate is self-signed.
  ASSERT_EQ(first->state(), TlsSession::State::kFailed);
  const std::string fingerprint = first->peer_fingerprint();

  // Both the colon form reported by the session and NormalizeFingerprint's form of it must open.
  // Sixty-four 'a' characters are well-formed but name a different certificate, so that pin must
  // fail.
  for (const auto& [pin, opens] : {std::pair{fingerprint, true}, std::pair{NormalizeFingerprint(fingerprint), true},
                                   std::pair{std::string(64, 'a'), false}}) {
    o.pinned_sha256 = pin;
    auto client = TlsSession::Client(o, nullptr);
    auto peer = Server(true);
    client->Start();
    Pump(*client, *peer);
    EXPECT_EQ(client->state() == TlsSession::State::kOpen, opens) << pin;
  }
  // NormalizeFingerprint gives an empty string both for too few digits and for the right length
  // made of non-hex characters.
  EXPECT_EQ(NormalizeFingerprint("ab:cd"), "");
  EXPECT_EQ(NormalizeFingerprint(std::string(64, 'g')), "");
}

TEST_F(TlsSessionTest, TextCrossesWholeBothWaysIncludingWhatWasWrittenEarly) {
  TlsClientOptions o;
  o.server_name = "127.0.0.1";
  o.ca_file = certs.ca_file;
  auto client = TlsSession::Client(o, nullptr);
  auto server = Server();
  client->Start();
  client->WritePlain("NICK early\r\n");  // before the handshake ended: kept, then sent
  Pump(*client, *server);
  ASSERT_EQ(client->state(), TlsSession::State::kOpen);
  std::string big;
  // Lines are appended until the text reaches at least 1,000,000 bytes. That is far more than one
  // TLS record carries, so it must cross as many records.
  for (int i = 0; big.size() < 1'000'000; ++i) big += ":srv PRIVMSG #c :line " + std::to_string(i) + "\r\n";
  server->WritePlain(big);
  client->WritePlain("USER u 0 * :r\r\n");
  std::string got;
  for (int round = 0; round < 1000 && (server->HasEncrypted() || client->HasEncrypted()); ++round) {
    // In pieces of odd sizes, as a socket hands them out.
    std::string bytes = server->TakeEncrypted();
    // The server's output is fed in pieces of at most 7919 bytes, which cut records at arbitrary
    // points. For example, 20000 bytes go in as 7919, 7919 and 4162.
    for (std::size_t at = 0; at < bytes.size(); at += 7919)
      client->FeedEncrypted(bytes.data() + at, std::min<std::size_t>(7919, bytes.size() - at));
    got += ReadAll(*client);
    // The client's upstream bytes, including the two written lines, go to the server in each
    // round.
    const std::string up = client->TakeEncrypted();
    if (!up.empty()) server->FeedEncrypted(up.data(), up.size());
  }
  EXPECT_EQ(got, big);
  // The server receives both lines in the order they were written, with the one written before the
  // handshake first.
  EXPECT_EQ(ReadAll(*server), "NICK early\r\nUSER u 0 * :r\r\n");

  // The closing alert ends the other side's stream.
  client->Close();
  const std::string bye = client->TakeEncrypted();
  server->FeedEncrypted(bye.data(), bye.size());
  EXPECT_EQ(ReadAll(*server), "");
  EXPECT_EQ(server->state(), TlsSession::State::kClosed);
}

TEST_F(TlsSessionTest, FilesThatDoNotLoadAreSaid) {
  TlsClientOptions o;
  o.ca_file = (dir.path() / "missing.pem").string();
  std::string error;
  EXPECT_FALSE(TlsSession::Client(o, &error));
  // rfind with position 0 tests only that the message starts with this prefix. The reason after
  // the colon is left open.
  EXPECT_EQ(error.rfind("Unable to load certificate authorities from " + o.ca_file + ": ", 0), 0u) << error;
  // Resetting the options drops the missing ca_file, so the second failure can come only from the
  // client certificate.
  o = {};
  o.client_certificate_file = certs.ca_file;  // a certificate without its key
  EXPECT_FALSE(TlsSession::Client(o, &error));
  EXPECT_EQ(error.rfind("Unable to load the client certificate ", 0), 0u) << error;
}

}  // namespace
}  // namespace torva::net
