// The socket components over every event loop, on loopback only, with the fake resolver.

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/fake_resolver.h"
#include "net/sockets.h"
#include "support/net_loops.h"
#include "support/net_peer.h"

using namespace torva::net;
using namespace torva::testing;

namespace {

// Each test gets its own loop, fake resolver and SocketLayer. Members are destroyed in reverse
// order, so the sockets go before the layer that the loop and the resolver serve.
class SocketSuite : public ::testing::TestWithParam<LoopKind> {
 protected:
  std::unique_ptr<EventLoop> loop = GetParam().make();
  FakeResolver resolver{*loop};
  SocketLayer layer{*loop, resolver, /*tick_ms=*/20};
  // Declared after the layer, so destroyed before it.
  std::unique_ptr<ServerSocket> server;
  std::unique_ptr<ClientSocket> client;
  // Pointers handed to OnAccept and not owned here; a test stops using one once its connection is
  // closed.
  std::vector<TcpSocket*> accepted;
  // Set by MakeClient's OnConnect, which some tests replace with their own handler.
  bool client_connect_seen = false;

  // Five seconds of loop time by default, so a missing event fails the test instead of hanging it.
  bool Wait(const std::function<bool()>& done, std::int64_t ms = 5000) { return loop->RunUntil(done, ms); }

  // Runs `passes` loop passes: events that were going to come have come.
  void Settle(int passes = 8) {
    int n = 0;
    std::function<void()> step = [&] {
      // A task posted during a pass runs on the next pass, so n counts passes. Wait returns once
      // the requested number have turned.
      if (++n < passes) loop->Post(step);
    };
    loop->Post(step);
    Wait([&] { return n >= passes; });
  }

  std::uint16_t ListenServer(const std::string& address = "127.0.0.1") {
    server = std::make_unique<ServerSocket>(layer);
    server->SetAddress(address);
    // Port 0 lets the system choose a free port, which is then read back from the listening
    // socket.
    server->SetPort(0);
    // Only records the connection. Accepted() reads this list, so a test that replaces OnAccept
    // must still push_back, as the lookup test does.
    server->OnAccept = [this](SocketComponent&, TcpSocket& s) { accepted.push_back(&s); };
    server->Listen();
    return server->ListeningSocket().LocalPort();
  }

  void MakeClient(std::uint16_t port, const std::string& address = "127.0.0.1") {
    // Replacing the pointer destroys any earlier client.
    client = std::make_unique<ClientSocket>(layer);
    client->SetAddress(address);
    client->SetPort(port);
    client->OnConnect = [this](SocketComponent&, TcpSocket&) { client_connect_seen = true; };
  }

  // A client connected to a listening server, both ends seen.
  void ConnectPair() {
    MakeClient(ListenServer());
    client->Open();
    // Both ends must be seen: the client's OnConnect and the server's accept.
    ASSERT_TRUE(Wait([&] { return client_connect_seen && accepted.size() == 1; }));
    ASSERT_TRUE(client->Connected());
  }

  // at(0) throws when nothing has been accepted yet, instead of reading past the end.
  TcpSocket& Accepted() { return *accepted.at(0); }
};

// Fails the test if the call returns. Only SocketError is caught, so any other exception leaves
// through the test and fails it there.
void ExpectSockError(const std::function<void()>& call, const char* message) {
  try {
    call();
    ADD_FAILURE() << "no exception, expected " << message;
  } catch (const SocketError& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

// Reads everything waiting into `into` on each OnRead.
SocketHandler ReadAllInto(std::string& into) {
  // Calls Receive until it yields 0, taking everything the current announcement offers.
  return [&into](SocketComponent&, TcpSocket& s) {
    char buf[4096];
    while (std::size_t n = s.Receive(buf, sizeof buf)) into.append(buf, n);
  };
}

TEST_P(SocketSuite, RefusedConnectReportsThroughOnConnect) {
  // RefusingPort gives a loopback port where the connect is refused.
  MakeClient(RefusingPort());
  std::vector<SocketProgress> infos;
  client->OnInfo = [&](SocketComponent&, SocketProgress code, TcpSocket*) { infos.push_back(code); };
  int last_error = -1;
  std::string text;
  // A failed connect arrives here with LastError set, not as an exception from Open.
  client->OnConnect = [&](SocketComponent&, TcpSocket& s) {
    last_error = s.LastError();
    text = s.LastErrorText();
  };
  client->Open();
  // -1 marks "not called yet", because 0 is the success code.
  ASSERT_TRUE(Wait([&] { return last_error != -1; }));
  EXPECT_EQ(last_error, 10061);
  EXPECT_EQ(text, "Error 10061 (Connection refused) connecting");
  EXPECT_FALSE(client->Connected());
  EXPECT_EQ(std::count(infos.begin(), infos.end(), SocketProgress::kConnected), 0);
  // Even with an address given directly, the progress reports begin with kLookUp and then
  // kConnecting.
  EXPECT_EQ(std::vector<SocketProgress>(infos.begin(), infos.begin() + 2),
            (std::vector<SocketProgress>{SocketProgress::kLookUp, SocketProgress::kConnecting}));
  // Reopening after a failure is allowed and fails the same way.
  last_error = -1;
  // The same component can be opened again after a failure, and it fails the same way.
  client->Open();
  ASSERT_TRUE(Wait([&] { return last_error != -1; }));
  EXPECT_EQ(last_error, 10061);
}

TEST_P(SocketSuite, AddressingErrorsAndStates) {
  // Neither host nor address.
  MakeClient(6667, "");
  ExpectSockError([&] { client->Open(); }, "No address specified");
  // After the failed Open the socket's handle is -1.
  EXPECT_EQ(client->Socket()->Handle(), -1);  // the half-made socket was not leaked
  ClientSocket never_opened(layer);
  ExpectSockError([&] { never_opened.Close(); }, "Socket not open");
  // Setting an address clears the host and the other way round.
  client->SetHost("irc.example");
  EXPECT_EQ(client->Address(), "");
  client->SetAddress("10.0.0.1");
  EXPECT_EQ(client->Host(), "");
  // Port and service follow each other through the service table.
  client->SetService("ident");
  EXPECT_EQ(client->Port(), 113);
  client->SetPort(6667);
  EXPECT_EQ(client->Service(), "irc");
  // A negative time-out is stored as 0.
  client->SetTimeOut(-5);
  EXPECT_EQ(client->TimeOut(), 0);
}

TEST_P(SocketSuite, ConnectedSocketRefusesASecondConnect) {
  ConnectPair();
  TcpSocket& s = *client->Socket();
  // Both the socket-level Connect and the component-level Open throw on a live connection, with
  // different messages.
  ExpectSockError([&] { s.Connect("", kNotifyRead, server->ListeningSocket().LocalPort(), "", "127.0.0.1"); },
                  "Socket is already connected");
  ExpectSockError([&] { client->Open(); }, "Socket Already opened");
  // The connection is untouched.
  std::string got;
  server->OnRead = ReadAllInto(got);
  // SendString returns the bytes taken, and LastSent agrees.
  EXPECT_EQ(s.SendString("still here"), 10u);
  EXPECT_EQ(s.LastSent(), 10u);
  ASSERT_TRUE(Wait([&] { return got == "still here"; }));
}

TEST_P(SocketSuite, AnyAddressListensAndConnectsOnZero) {
  const std::uint16_t port = ListenServer("0.0.0.0");
  EXPECT_EQ(server->ListeningSocket().LocalAddress(), 0u);
  MakeClient(port, "0.0.0.0");
  int err = -1;
  client->OnConnect = [&](SocketComponent&, TcpSocket& s) { err = s.LastError(); };
  client->Open();
  ASSERT_TRUE(Wait([&] { return err != -1 && accepted.size() == 1; }));
  EXPECT_EQ(err, 0);
  EXPECT_EQ(client->Socket()->PeerAddressText(), "127.0.0.1");
}

TEST_P(SocketSuite, PeerAddressIsQuestionMarkUnlessConnected) {
  ClientSocket fresh(layer);
  // A TcpSocket made over a component but never opened reports "?" and zeros.
  TcpSocket unopened(fresh);
  EXPECT_EQ(unopened.PeerAddressText(), "?");
  EXPECT_EQ(unopened.PeerPort(), 0);
  EXPECT_EQ(unopened.LocalAddress(), 0u);
  ConnectPair();
  TcpSocket& s = *client->Socket();
  EXPECT_EQ(s.PeerAddressText(), "127.0.0.1");
  EXPECT_EQ(s.PeerPort(), server->ListeningSocket().LocalPort());
  // The two ends cross-match: each end's peer port is the other's local port.
  EXPECT_EQ(Accepted().PeerPort(), s.LocalPort());
  client->Close();
  // Once the socket is closed, the peer fields go back to "?" and 0.
  EXPECT_EQ(s.PeerAddressText(), "?");
  EXPECT_EQ(s.PeerPort(), 0);
}

TEST_P(SocketSuite, WriteReadinessOnceAfterConnectThenOnlyAfterBlocking) {
  int client_writes = 0, server_writes = 0;
  MakeClient(ListenServer());
  // Each side announces write readiness once when the connection comes up.
  client->OnWrite = [&](SocketComponent&, TcpSocket&) { ++client_writes; };
  server->OnWrite = [&](SocketComponent&, TcpSocket&) { ++server_writes; };
  client->Open();
  ASSERT_TRUE(Wait([&] { return client_writes == 1 && server_writes == 1; }));
  TcpSocket& s = *client->Socket();
  const std::string small(100, 'a');
  s.SendString(small);  // taken whole: no new announcement
  Settle();
  EXPECT_EQ(client_writes, 1);
  // Fill everything until Send takes less than offered; the peer does not read yet.
  const std::string block(256 * 1024, 'b');
  std::size_t total = small.size(), taken;
  int rounds = 0;
  while ((taken = s.Send(block.data(), block.size())) == block.size() && ++rounds < 1000) total += taken;
  total += taken;
  ASSERT_LT(taken, block.size());
  EXPECT_GT(s.PendingOutput(), 0u);
  Settle();
  // Becoming blocked does not itself announce anything; only space opening again does.
  EXPECT_EQ(client_writes, 1);
  std::string got;
  server->OnRead = ReadAllInto(got);
  // Calling the handler directly drains the data announced before it existed; without a read, no
  // new read would be announced.
  server->OnRead(*server, Accepted());  // its first announcement found no handler
  ASSERT_TRUE(Wait([&] { return got.size() == total; }, 20000));
  // Once the peer drains, the client gets its second write announcement, and Settle shows no third
  // one.
  ASSERT_TRUE(Wait([&] { return client_writes == 2; }));
  Settle();
  EXPECT_EQ(client_writes, 2);
  EXPECT_EQ(got.substr(0, 100), small);
  // Order check: 100 'a' bytes, then only 'b' bytes.
  EXPECT_EQ(got.find_first_not_of('b', 100), std::string::npos);
}

TEST_P(SocketSuite, ReadAnnouncedAgainOnlyAfterReceiveAndCloseAfterAllData) {
  std::uint16_t port = ListenServer();
  // A plain loopback socket stands in for the remote peer.
  PlainFd peer = PlainConnect(port);
  ASSERT_TRUE(Wait([&] { return accepted.size() == 1; }));
  std::string payload;
  for (int i = 0; i < 3000; ++i) payload += "line " + std::to_string(i) + "\r\n";
  std::size_t written = 0;
  ASSERT_TRUE(Wait([&] {
    // PlainWrite may take only part of what is offered, so each predicate call sends the remainder
    // while the loop turns between calls.
    written += PlainWrite(peer.get(), payload.substr(written));
    return written == payload.size();
  }));
  peer.Reset();  // the peer hangs up right after its data

  // A handler that reads nothing is not called again.
  int idle_reads = 0;
  // Waiting data that nobody reads is announced once and not again.
  server->OnRead = [&](SocketComponent&, TcpSocket&) { ++idle_reads; };
  ASSERT_TRUE(Wait([&] { return idle_reads == 1; }));
  Settle();
  EXPECT_EQ(idle_reads, 1);

  // Small reads per announcement: all data, then exactly one close.
  std::string got;
  std::size_t at_close = 0;
  int closes = 0;
  server->OnRead = [&](SocketComponent&, TcpSocket& s) {
    char buf[700];
    got.append(buf, s.Receive(buf, sizeof buf));
  };
  server->OnDisconnect = [&](SocketComponent&, TcpSocket&) {
    ++closes;
    at_close = got.size();
  };
  std::string first;
  first.resize(10);
  // Receiving 10 bytes directly re-arms read announcements, so the new handler resumes with the
  // rest; got is seeded with those 10 bytes.
  first.resize(Accepted().Receive(first.data(), first.size()));  // re-arms
  got = first;
  ASSERT_TRUE(Wait([&] { return closes == 1; }));
  // The disconnect is reported only after every byte has been read: at_close equals the payload
  // size.
  EXPECT_EQ(at_close, payload.size());
  EXPECT_EQ(got, payload);
  // The released connection leaves the list.
  ASSERT_TRUE(Wait([&] { return server->ConnectionCount() == 0; }));
  EXPECT_EQ(closes, 1);
}

// A reader that loops until Receive returns 0 still gets only a bounded slice per loop
// pass, by size or by time, and the next pass announces the rest: nothing is lost or
// reordered and the loop turns between slices.
TEST_P(SocketSuite, ReadingComesInBoundedSlicesPerPass) {
  struct Case {
    const char* name;
    std::size_t slice_bytes;
    std::int64_t slice_ms;
    std::size_t most_per_call;  // what one announcement may hand out
  };
  const Case cases[] = {
      {"by size", 8192, 60000, 8192}, {"by time", std::size_t{1} << 30, 0, 4096},  // the first Receive of a pass only
  };
  std::string payload;
  // At least 400000 bytes, far above either slice size.
  for (int i = 0; payload.size() < 400000; ++i) payload += "line " + std::to_string(i) + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new server, so the pointers from the previous case are dropped.
    accepted.clear();
    const std::uint16_t port = ListenServer();
    PlainFd peer = PlainConnect(port);
    ASSERT_TRUE(Wait([&] { return accepted.size() == 1; }));
    Accepted().SetReadSlice(c.slice_bytes, c.slice_ms);
    std::string got;
    std::size_t largest = 0;
    int calls = 0;
    server->OnRead = [&](SocketComponent&, TcpSocket& s) {
      ++calls;
      std::size_t this_call = 0;
      char buf[4096];
      while (std::size_t n = s.Receive(buf, sizeof buf)) {
        got.append(buf, n);
        this_call += n;
      }
      largest = std::max(largest, this_call);
    };
    std::size_t written = 0;
    // Writing and reading interleave in one wait: each predicate call writes what the socket
    // takes, and the loop passes in between deliver reads.
    ASSERT_TRUE(Wait([&] {
      written += PlainWrite(peer.get(), payload.substr(written));
      return written == payload.size() && got.size() == payload.size();
    }));
    EXPECT_EQ(got, payload);
    EXPECT_LE(largest, c.most_per_call);
    // For example, 400000 / 8192 needs at least 48 announcements by size, and 400000 / 4096 at
    // least 97 by time.
    EXPECT_GE(static_cast<std::size_t>(calls), payload.size() / c.most_per_call);
    peer.Reset();
    // Destroying the server releases its connection before the next case listens again.
    server.reset();
  }
}

TEST_P(SocketSuite, BytesAvailableReportsMoreThan64K) {
  std::uint16_t port = ListenServer();
  PlainFd peer = PlainConnect(port);
  ASSERT_TRUE(Wait([&] { return accepted.size() == 1; }));
  const std::string block(100000, 'z');
  std::size_t written = 0;
  ASSERT_TRUE(Wait([&] {
    written += PlainWrite(peer.get(), block.substr(written));
    // Stops as soon as more than 64 KiB is waiting, or when all 100000 bytes are written.
    return Accepted().BytesAvailable() > 65536 || written == block.size();
  }));
  // Covers the case where all the bytes were written before the count passed 64 KiB; it must not
  // be capped at 65536.
  ASSERT_TRUE(Wait([&] { return Accepted().BytesAvailable() > 65536; }));
}

TEST_P(SocketSuite, CloseOffersRemainingInputAndEndsWhenHandlerReadsNothing) {
  std::uint16_t port = ListenServer();
  PlainFd peer = PlainConnect(port);
  ASSERT_TRUE(Wait([&] { return accepted.size() == 1; }));
  ASSERT_EQ(PlainWrite(peer.get(), "pending"), 7u);
  // Waits until the 7 bytes are waiting in the accepted socket before closing it.
  ASSERT_TRUE(Wait([&] { return Accepted().BytesAvailable() == 7; }));
  int offered = 0;
  std::vector<SocketProgress> infos;
  server->OnRead = [&](SocketComponent&, TcpSocket&) { ++offered; };  // reads nothing
  server->OnInfo = [&](SocketComponent&, SocketProgress code, TcpSocket*) { infos.push_back(code); };
  // Closing with unread input offers it to OnRead at least once. A handler that reads nothing must
  // not keep Close looping.
  Accepted().Close();  // must return
  EXPECT_GE(offered, 1);
  EXPECT_EQ(infos.back(), SocketProgress::kClosed);
  // After Close the handle is -1 and the last report is kClosed.
  EXPECT_EQ(Accepted().Handle(), -1);
  ASSERT_TRUE(Wait([&] { return server->ConnectionCount() == 0; }));
}

TEST_P(SocketSuite, GracefulCloseDeliversEverythingSentBeforeIt) {
  ConnectPair();
  TcpSocket& s = *client->Socket();
  // The 4 MiB send limit lets 2 MiB plus the QUIT line be taken in one SendString.
  s.SetLinger(false);
  s.SetSendBufferLimit(4 << 20);
  std::string data(2 << 20, 'q');
  data += "QUIT :bye\r\n";
  ASSERT_EQ(s.SendString(data), data.size());
  client->Close();  // at once: most of it is still in the output buffer
  std::string got;
  bool closed = false;
  server->OnRead = ReadAllInto(got);
  server->OnDisconnect = [&](SocketComponent&, TcpSocket&) { closed = true; };
  // Every byte, the QUIT line last, reaches the server before it sees the disconnect.
  ASSERT_TRUE(Wait([&] { return closed; }, 20000));
  EXPECT_EQ(got.size(), data.size());
  EXPECT_EQ(got.substr(got.size() - 11), "QUIT :bye\r\n");
  // The layer keeps closing sockets only until their output is delivered.
  ASSERT_TRUE(Wait([&] { return layer.LingeringCount() == 0; }));
}

TEST_P(SocketSuite, SendToAPeerThatHungUpNeverKillsTheProgram) {
  ConnectPair();
  TcpSocket& s = *client->Socket();
  bool closed = false;
  client->OnDisconnect = [&](SocketComponent&, TcpSocket&) { closed = true; };
  // The server side drops the connection, leaving the client writing into a connection that has
  // been reset.
  server->CloseAll();
  const std::string line(1000, 'x');
  // Writes into a reset connection: an error or a close, never SIGPIPE.
  bool raised = false;
  // Each predicate call sends one line, until OnDisconnect fires or SendString throws 10054. The
  // process surviving shows that SIGPIPE did not end it.
  ASSERT_TRUE(Wait([&] {
    try {
      if (s.Connected()) s.SendString(line);
    } catch (const SocketError& e) {
      raised = true;
      EXPECT_EQ(e.Error(), 10054) << e.what();
    }
    return closed || raised;
  }));
}

TEST_P(SocketSuite, MaxConnectionsHoldsBackAcceptsUntilARelease) {
  const std::uint16_t port = ListenServer();
  server->SetMaxConnections(2);
  // All three connects complete at the TCP level, but only two are accepted while the limit holds.
  PlainFd peers[3] = {PlainConnect(port), PlainConnect(port), PlainConnect(port)};
  ASSERT_TRUE(Wait([&] { return accepted.size() == 2; }));
  Settle();
  EXPECT_EQ(accepted.size(), 2u);
  EXPECT_EQ(server->ConnectionCount(), 2u);
  // Freeing one makes room for the queued connection.
  accepted[0]->Close();
  // Closing one accepted connection lets the held-back one through, and the count stays at 2.
  ASSERT_TRUE(Wait([&] { return accepted.size() == 3; }));
  EXPECT_EQ(server->ConnectionCount(), 2u);
  // A peer disconnect frees a slot as well, once.
  int disconnects = 0;
  server->OnDisconnect = [&](SocketComponent&, TcpSocket&) { ++disconnects; };
  for (auto& p : peers) p.Reset();
  ASSERT_TRUE(Wait([&] { return server->ConnectionCount() == 0; }));
  Settle();
  // Two disconnects: the connection closed earlier is already gone, and each remaining one is
  // reported once.
  EXPECT_EQ(disconnects, 2);
}

TEST_P(SocketSuite, HostLookupResultsReachOnConnect) {
  const std::uint16_t port = ListenServer();
  resolver.AddHost("irc.test", 0x7f000001);
  struct Case {
    const char* host;
    int error;
    const char* text;
  } const cases[] = {
      {"irc.test", 0, ""},
      {"nowhere.test", 11001, "Error 11001 (Host not found) finding address for host"},
  };
  for (const auto& c : cases) {
    client = std::make_unique<ClientSocket>(layer);
    client->SetHost(c.host);
    client->SetPort(port);
    int err = -1;
    std::string text;
    client->OnConnect = [&](SocketComponent&, TcpSocket& s) {
      err = s.LastError();
      text = s.LastErrorText();
    };
    client->Open();
    // OnConnect is never called from inside Open, even when the fake resolver knows the host.
    EXPECT_EQ(err, -1) << "never from inside Open";
    ASSERT_TRUE(Wait([&] { return err != -1; }));
    EXPECT_EQ(err, c.error) << c.host;
    EXPECT_EQ(text, c.text);
    if (!c.error) {
      // After a successful lookup, Address holds the resolved dotted text.
      EXPECT_EQ(client->Address(), "127.0.0.1");
    }
  }
}

// While a lookup held by the fake resolver is in flight, events for the server's connections are
// queued, and DeferredCount counts them. On release the lookup callback runs first, then the
// queued read, then the queued accept. The logged counts 2, 1, 0 show that one queued event is
// delivered per pass.
TEST_P(SocketSuite, EventsDuringALookupAreReplayedInOrderOnePerPass) {
  const std::uint16_t port = ListenServer();
  PlainFd first = PlainConnect(port);
  ASSERT_TRUE(Wait([&] { return accepted.size() == 1; }));
  std::vector<std::string> log;
  server->OnRead = [&](SocketComponent&, TcpSocket& s) {
    // Logs the queue length at the moment of delivery.
    log.push_back("read:" + s.ReceiveString() + " queued=" + std::to_string(server->DeferredCount()));
  };
  server->OnAccept = [&](SocketComponent&, TcpSocket& s) {
    accepted.push_back(&s);
    log.push_back("accept queued=" + std::to_string(server->DeferredCount()));
  };
  resolver.AddHost("peer.test", 0x7f000001);
  resolver.Hold(true);
  server->ResolveHost("peer.test", [&](const SocketComponent::LookupResult& r) {
    log.push_back("lookup " + std::to_string(r.error) + " queued=" + std::to_string(server->DeferredCount()));
  });
  ASSERT_EQ(PlainWrite(first.get(), "a"), 1u);
  // The read is queued before the second connect, so the replay order is read, then accept.
  ASSERT_TRUE(Wait([&] { return server->DeferredCount() == 1; }));
  PlainFd second = PlainConnect(port);
  ASSERT_TRUE(Wait([&] { return server->DeferredCount() == 2; }));
  Settle();
  EXPECT_TRUE(log.empty()) << "nothing is delivered while the lookup is in flight";
  resolver.Release();
  ASSERT_TRUE(Wait([&] { return log.size() == 3; }));
  EXPECT_EQ(log, (std::vector<std::string>{"lookup 0 queued=2", "read:a queued=1", "accept queued=0"}));
}

// A read event queued during a held lookup must be dropped once its connection is closed, even
// after a new listener takes the same descriptor number. Otherwise it would reach the wrong socket
// or report an error.
TEST_P(SocketSuite, AStaleEventNeverReachesAReusedDescriptor) {
  const std::uint16_t port = ListenServer();
  PlainFd peer = PlainConnect(port);
  ASSERT_TRUE(Wait([&] { return accepted.size() == 1; }));
  TcpSocket* old_conn = &Accepted();
  const int old_fd = old_conn->Handle();
  int reads = 0, errors = 0;
  server->OnRead = [&](SocketComponent&, TcpSocket&) { ++reads; };
  server->OnInfo = [&](SocketComponent&, SocketProgress code, TcpSocket*) { errors += code == SocketProgress::kError; };
  resolver.Hold(true);
  server->ResolveHost("anything.test", [](const SocketComponent::LookupResult&) {});
  ASSERT_EQ(PlainWrite(peer.get(), "x"), 1u);
  ::shutdown(peer.get(), SHUT_WR);  // keeps the peer's descriptor number taken
  ASSERT_TRUE(Wait([&] { return server->DeferredCount() >= 1; }));
  // The connection goes; its read event is still queued.
  server->OnRead = nullptr;
  old_conn->Close();
  ASSERT_TRUE(Wait([&] { return server->ConnectionCount() == 0; }));
  // A second server takes the descriptor number at once.
  std::vector<TcpSocket*> other_accepted;
  int other_reads = 0;
  ServerSocket other(layer);
  other.SetAddress("127.0.0.1");
  other.OnAccept = [&](SocketComponent&, TcpSocket& s) { other_accepted.push_back(&s); };
  other.OnRead = [&](SocketComponent&, TcpSocket&) { ++other_reads; };
  other.Listen();
  PlainFd peer2 = PlainConnect(other.ListeningSocket().LocalPort());
  ASSERT_TRUE(Wait([&] { return other_accepted.size() == 1; }));
  // Without the number being reused, the test would prove nothing.
  EXPECT_EQ(other.ListeningSocket().Handle(), old_fd) << "descriptor not reused";
  // Restored so that a stale delivery after the release would be counted.
  server->OnRead = [&](SocketComponent&, TcpSocket&) { ++reads; };
  resolver.Release();
  // Waits until the lookup has ended and the queue is empty before counting.
  ASSERT_TRUE(Wait([&] { return !server->LookupInFlight() && server->DeferredCount() == 0; }));
  Settle();
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(other_reads, 0);
  EXPECT_EQ(errors, 0);
}

TEST_P(SocketSuite, ConnectTimesOutWhileTheConnectNeverCompletes) {
  // MakeHungListener gives a port where the connect stays pending.
  HungListener hung = MakeHungListener();
  MakeClient(hung.port);
  client->SetTimeOut(3);
  int timeouts = 0;
  std::vector<SocketProgress> infos;
  client->OnTimeOut = [&](SocketComponent&, TcpSocket* s) {
    ++timeouts;
    EXPECT_EQ(s, client->Socket());
  };
  client->OnInfo = [&](SocketComponent&, SocketProgress code, TcpSocket*) { infos.push_back(code); };
  client->Open();
  // The countdown is still running after Open returns.
  EXPECT_TRUE(client->TimeOutRunning()) << "the countdown outlives the connect call";
  ASSERT_TRUE(Wait([&] { return timeouts == 1; }));
  EXPECT_TRUE(client->TimedOut());
  EXPECT_FALSE(client_connect_seen);
  EXPECT_EQ(infos.back(), SocketProgress::kTimedOut);
  // A countdown that has fired leaves the layer's list.
  EXPECT_EQ(layer.TimeOutCount(), 0);
  Settle();
  // Settle shows that it fires only once.
  EXPECT_EQ(timeouts, 1);
}

TEST_P(SocketSuite, TimeOutsCountDownIndependently) {
  HungListener hung = MakeHungListener();
  std::vector<std::string> fired;
  auto make = [&](const char* name, int seconds) {
    auto c = std::make_unique<ClientSocket>(layer);
    c->SetAddress("127.0.0.1");
    c->SetPort(hung.port);
    c->SetTimeOut(seconds);
    c->OnTimeOut = [&fired, name](SocketComponent&, TcpSocket*) { fired.push_back(name); };
    c->Open();
    return c;
  };
  // Three countdowns of 2, 4 and 3 seconds run on the layer's one list. b fires at 4 s, inside
  // Wait's default 5000 ms.
  auto a = make("a", 2);
  auto b = make("b", 4);
  auto c = make("c", 3);
  auto no_handler = std::make_unique<ClientSocket>(layer);
  no_handler->SetTimeOut(1);  // without a handler no countdown runs
  no_handler->StartTimeOut();
  // Three, not four: the component without a handler never joined the list.
  EXPECT_EQ(layer.TimeOutCount(), 3);
  c.reset();  // leaves the chain; the others keep ticking
  EXPECT_EQ(layer.TimeOutCount(), 2);
  ASSERT_TRUE(Wait([&] { return fired.size() == 2; }));
  // a and b fire in order of expiry; c was destroyed before it could fire.
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(layer.TimeOutCount(), 0);
}

// Three components expire on the same tick. The first handler that runs destroys the other two and
// then itself. fired staying 1 shows that the expiries of destroyed components are dropped within
// that tick. The layer is left with no countdowns and no components.
TEST_P(SocketSuite, ATimeOutHandlerMayDestroyItsOwnAndOtherComponents) {
  HungListener hung = MakeHungListener();
  std::unique_ptr<ClientSocket> clients[3];
  int fired = 0;
  for (auto& c : clients) {
    c = std::make_unique<ClientSocket>(layer);
    c->SetAddress("127.0.0.1");
    c->SetPort(hung.port);
    c->SetTimeOut(1);  // all expire on the same tick
    c->OnTimeOut = [&](SocketComponent& sender, TcpSocket*) {
      ++fired;
      std::unique_ptr<ClientSocket>* self = nullptr;
      // self is always found, since the sender is one of the three.
      for (auto& d : clients)
        if (d.get() != &sender)
          d.reset();
        else
          self = &d;
      self->reset();  // itself, as the handler's last act (the handler goes with it)
    };
    c->Open();
  }
  ASSERT_TRUE(Wait([&] { return fired > 0; }));
  Settle();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(layer.TimeOutCount(), 0);
  EXPECT_EQ(layer.ComponentCount(), 0);
}

TEST_P(SocketSuite, AHandlerMayDestroyItsComponent) {
  ConnectPair();
  bool gone = false;
  client->OnRead = [&](SocketComponent&, TcpSocket&) {
    gone = true;
    // Destroying the client closes its connection, which the server then sees as one disconnect.
    client.reset();  // last: the handler belongs to the component
  };
  // Three bytes from the server make the client's OnRead run.
  ASSERT_EQ(Accepted().SendString("bye"), 3u);
  ASSERT_TRUE(Wait([&] { return gone; }));
  int disconnects = 0;
  server->OnDisconnect = [&](SocketComponent&, TcpSocket&) { ++disconnects; };
  ASSERT_TRUE(Wait([&] { return disconnects == 1; }));
}

// One suite instance for each loop kind, named by LoopName.
INSTANTIATE_TEST_SUITE_P(Loops, SocketSuite, ::testing::ValuesIn(AllLoops()), LoopName);

}  // namespace
