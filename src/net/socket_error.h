#pragma once
// The socket layer's one exception and its message texts. Errors carry the classic socket
// error numbers (10004..11004) so every message reads the same on every platform; errno
// and name-lookup codes are mapped onto them here and nowhere else.

#include <stdexcept>
#include <string>
#include <string_view>

namespace torva::net {

// Context codes: what the layer was doing when an error happened.
enum SockContext : int {
  kCtxNone = 0,
  kCtxFindingAddress = 20001,
  kCtxGetHostByAddr = 20002,
  kCtxGetHostByName = 20003,
  kCtxGetServByName = 20004,
  kCtxGetServByPort = 20005,
  kCtxFindingHost = 20006,
  kCtxBinding = 20007,
  kCtxConnecting = 20008,
  kCtxCreating = 20009,
  kCtxGetPeerName = 20010,
  kCtxGetSockName = 20011,
  kCtxBytesAvailable = 20012,
  kCtxListening = 20013,
  kCtxReceiving = 20014,
  kCtxSending = 20015,
  kCtxStartup = 20016,
  kCtxNoAddress = 20017,
  kCtxNotOpen = 20018,
  kCtxReverseZero = 20019,
  kCtxAlreadyOpened = 20020,
};

// Error numbers the layer itself produces.
enum SockErrorCode : int {
  kErrWouldBlock = 10035,
  kErrConnAborted = 10053,
  kErrConnReset = 10054,
  kErrIsConn = 10056,
  kErrTimedOut = 10060,
  kErrConnRefused = 10061,
  kErrHostNotFound = 11001,
  kErrNoData = 11004,
};

// The text of an error number or a context code; "Unknown error" for any other number.
std::string_view SockErrorText(int code);

// The message for `error` met in `context`: the context text with its "%d" and "%s"
// filled (in the order they occur) by the number and its text; the bare error text when
// the context is 0; the context text alone when it has no place-holder.
std::string SockErrorMessage(int error, int context);

// errno (as set by a socket call) and getaddrinfo/getnameinfo results as error numbers.
int SockErrorFromErrno(int err);
int SockErrorFromLookup(int gai_error, int saved_errno);

class SocketError : public std::runtime_error {
 public:
  explicit SocketError(const std::string& message, int error = 0) : std::runtime_error(message), error_(error) {}
  SocketError(int error, int context) : SocketError(SockErrorMessage(error, context), error) {}
  // The error number behind the message (0 for the layer's own messages).
  int Error() const { return error_; }

 private:
  int error_;
};

}  // namespace torva::net
