/*
 * Error codes and their texts are checked here. SockErrorMessage combines a code with a context
 * phrase, and system errno and address-lookup results are mapped onto one code table. Dotted IPv4
 * text must parse strictly.
 */
#include "net/socket_error.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>

#include "net/address.h"

using namespace torva::net;

// Context 20008 appends "connecting" and 20001 "finding address for host". With context 0 the
// code's plain text is used. With code 0 the context's own message is used. Code 5 has no table
// text and shows "Unknown error" in parentheses. Context 20021 replaces the whole message with
// "Unknown error".
TEST(SockError, MessagesFillContextPlaceholders) {
  struct Case {
    int error, context;
    const char* message;
  } const cases[] = {
      {10061, 20008, "Error 10061 (Connection refused) connecting"},
      {10060, 20001, "Error 10060 (Connection timed out) finding address for host"},
      {11001, 20003, "Error 11001 (Host not found) calling WSAAsyncGetHostByName"},
      {10056, 0, "Socket is already connected"},
      {0, 20017, "No address specified"},
      {0, 20020, "Socket Already opened"},
      {10054, 20014, "Error 10054 (Connection reset by peer) recieving"},
      {5, 20015, "Error 5 (Unknown error) sending"},
      {10061, 20021, "Unknown error"},
      {10037, 0, "Operation: result := already in progress"},
  };
  for (const auto& c : cases) EXPECT_EQ(SockErrorMessage(c.error, c.context), c.message) << c.error << "/" << c.context;
  // SocketError carries the same message in what() and keeps the code for Error().
  EXPECT_EQ(SocketError(10061, 20008).what(), std::string("Error 10061 (Connection refused) connecting"));
  EXPECT_EQ(SocketError(10061, 20008).Error(), 10061);
}

TEST(SockError, SystemErrorsMapOntoOneTable) {
  struct Case {
    int err, code;
  } const errnos[] = {
      {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},  {EAGAIN, 10035},  {EWOULDBLOCK, 10035},  {EPIPE, 10054},
      {ECONNRESET, 10054},   {EADDRINUSE, 10048}, {EISCONN, 10056}, {EHOSTUNREACH, 10065}, {0, 0}};
  // EAGAIN and EWOULDBLOCK share 10035, EPIPE and ECONNRESET both give 10054, and 0 stays 0.
  for (const auto& c : errnos) EXPECT_EQ(SockErrorFromErrno(c.err), c.code) << c.err;
  EXPECT_EQ(SockErrorFromLookup(EAI_NONAME, 0), 11001);
  EXPECT_EQ(SockErrorFromLookup(EAI_AGAIN, 0), 11002);
  // For EAI_SYSTEM the second argument, an errno, decides the code.
  EXPECT_EQ(SockErrorFromLookup(EAI_SYSTEM, ECONNREFUSED), 10061);
  EXPECT_EQ(SockErrorFromLookup(0, 0), 0);
  // Every number the system can produce has its own text, never "No Error".
  for (const auto& c : errnos)
    if (c.code) {
      EXPECT_NE(SockErrorText(c.code), "Unknown error");
    }
}

TEST(Address, DottedTextIsStrict) {
  std::uint32_t a = 1;
  EXPECT_TRUE(ParseDotted("0.0.0.0", a));
  EXPECT_EQ(a, 0u);
  EXPECT_TRUE(ParseDotted("127.0.0.1", a));
  // The result is in host order: the first part is the top byte.
  EXPECT_EQ(a, 0x7f000001u);
  EXPECT_EQ(DottedText(0xc0a80001u), "192.168.0.1");
  // Rejects missing or extra parts, parts over 255, empty parts, surrounding characters and
  // over-long parts such as 0001.
  for (const char* bad : {"", "1.2.3", "1.2.3.4.", "256.1.1.1", "1..2.3", " 1.2.3.4", "1.2.3.4x", "0001.2.3.4"})
    EXPECT_FALSE(ParseDotted(bad, a)) << bad;
}
