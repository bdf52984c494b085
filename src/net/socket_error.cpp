/*
 * Maps error numbers and context codes to texts through one table sorted by code, and builds
 * messages by filling a context text's "%d" and "%s" with an error's number and text. It also
 * translates errno values and name-lookup results onto the same numbers. SockErrorText is a binary
 * search over the table, and SockErrorMessage calls it once for the error and once for the
 * context. SockErrorFromLookup hands EAI_SYSTEM to SockErrorFromErrno with the errno the caller
 * saved.
 */
#include "net/socket_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include <netdb.h>

#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::net {

namespace {

// One table row. The text views string literals, so the views SockErrorText returns stay valid for
// the whole program.
struct Entry {
  int code;
  std::string_view text;
};

// Sorted by code.
constexpr Entry kTexts[] = {
    {0, "No Error"},
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation: result := already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Net dropped connection or reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references: result := can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No Route to Host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc Quota Exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network SubSystem is unavailable"},
    {10092, "WINSOCK DLL Version out of range"},
    {10093, "Successful WSASTARTUP not yet performed"},
    {11001, "Host not found"},
    {11002, "Non-Authoritative Host not found"},
    {11003, "Non-Recoverable errors: FORMERR: result := REFUSED: result := NOTIMP"},
    {11004, "Valid name: result := no data record of requested type"},
    {20001, "Error %d (%s) finding address for host"},
    {20002, "Error %d (%s) calling WSAAsyncGetHostByAddr"},
    {20003, "Error %d (%s) calling WSAAsyncGetHostByName"},
    {20004, "Error %d (%s) calling WSAAsyncGetServByName"},
    {20005, "Error %d (%s) calling WSAAsyncGetServByPort"},
    {20006, "Error %d (%s) finding host for address"},
    {20007, "Error %d (%s) Binding Socket"},
    {20008, "Error %d (%s) connecting"},
    {20009, "Error %d (%s) creating new socket"},
    {20010, "Error %d (%s) calling getpeername"},
    {20011, "Error %d (%s) calling getsockname"},
    {20012, "Error %d (%s) getting # of bytes in Receive Buffer"},
    {20013, "Error %d (%s) listining"},
    {20014, "Error %d (%s) recieving"},
    {20015, "Error %d (%s) sending"},
    {20016, "Error %d (%s) starting up WinSock"},
    {20017, "No address specified"},
    {20018, "Socket not open"},
    {20019, "Can't do reverse lookup on address 0.0.0.0"},
    {20020, "Socket Already opened"},
};

// Requires strictly rising codes, so a duplicate code fails as well. The static_assert below turns
// an out-of-order edit into a compile error, and the lower_bound in SockErrorText depends on that
// order.
constexpr bool SortedByCode() {
  for (std::size_t i = 1; i < std::size(kTexts); ++i)
    if (kTexts[i - 1].code >= kTexts[i].code) return false;
  return true;
}
static_assert(SortedByCode());

// errno -> error number, for the errors with a counterpart.
constexpr std::pair<int, int> kErrno[] = {
    {EINTR, 10004},           {EBADF, 10009},           {EACCES, 10013},        {EPERM, 10013},
    {EFAULT, 10014},          {EINVAL, 10022},          {EMFILE, 10024},        {ENFILE, 10024},
    {EAGAIN, 10035},          {EINPROGRESS, 10036},     {EALREADY, 10037},      {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
    {ENETUNREACH, 10051},     {ENETRESET, 10052},       {ECONNABORTED, 10053},  {ECONNRESET, 10054},
    {EPIPE, 10054},           {ENOBUFS, 10055},         {ENOMEM, 10055},        {EISCONN, 10056},
    {ENOTCONN, 10057},        {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059},  {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},    {ELOOP, 10062},           {ENAMETOOLONG, 10063},  {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},       {EUSERS, 10068},        {EDQUOT, 10069},
    {ESTALE, 10070},          {EREMOTE, 10071},
};

}  // namespace

// lower_bound yields the first row whose code is not below `code`. For 10036 that is its own row.
// For 10000 it is the 10004 row, whose code differs, so the result is "Unknown error". For
// anything above 20020 it is the end.
std::string_view SockErrorText(int code) {
  const auto it =
      std::lower_bound(std::begin(kTexts), std::end(kTexts), code, [](const Entry& e, int c) { return e.code < c; });
  // Both tests are needed: the end iterator must not be dereferenced, and a neighbour's row must
  // not be taken for a missing code.
  if (it == std::end(kTexts) || it->code != code) return "Unknown error";
  return it->text;
}

std::string SockErrorMessage(int error, int context) {
  const std::string_view err_text = SockErrorText(error);
  // Context 0 yields the bare text. Error 0 with context 0 reads "No Error".
  if (context == 0) return std::string(err_text);
  const std::string_view ctx = SockErrorText(context);
  std::string out;
  // This is only a size estimate for the filled text, and the string grows if a long number
  // exceeds it.
  out.reserve(ctx.size() + err_text.size() + 12);
  for (std::size_t i = 0; i < ctx.size(); ++i) {
    // A '%' as the last character has no letter after it and is copied as it stands.
    if (ctx[i] == '%' && i + 1 < ctx.size()) {
      // The letter is compared after ToUpperAZ, so "%D" and "%S" are filled like "%d" and "%s".
      const char k = text::ToUpperAZ(ctx[i + 1]);
      if (k == 'D' || k == 'S') {
        // Error 10061 in context 20008 turns "Error %d (%s) connecting" into "Error 10061
        // (Connection refused) connecting". Any other "%x" pair falls through and is copied
        // unchanged.
        out += k == 'D' ? text::IntToStr(error) : std::string(err_text);
        // Skips the place-holder letter so it is not copied too.
        ++i;
        continue;
      }
    }
    out += ctx[i];
  }
  return out;
}

// EWOULDBLOCK is tested on its own because it may differ from EAGAIN, and both map to 10035. The
// scan takes the first match, and several errno values share a number: EPERM and EACCES give
// 10013, EPIPE and ECONNRESET give 10054.
int SockErrorFromErrno(int err) {
  if (err == EWOULDBLOCK) return 10035;
  for (const auto& [e, code] : kErrno)
    if (e == err) return code;
  return err;  // no counterpart: the number stays, its text is "Unknown error"
}

// A result of 0 means success and stays 0. The caller must save errno right after the failing
// call, because only EAI_SYSTEM consults it.
int SockErrorFromLookup(int gai_error, int saved_errno) {
  switch (gai_error) {
    case 0: return 0;
    case EAI_NONAME: return 11001;
#ifdef EAI_NODATA
    case EAI_NODATA: return 11004;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return 11004;
#endif
    case EAI_SERVICE: return 11004;
    // A temporary lookup failure maps to the "Non-Authoritative Host not found" number.
    case EAI_AGAIN: return 11002;
    case EAI_MEMORY: return 10055;
    case EAI_SYSTEM: return SockErrorFromErrno(saved_errno);
    // Every other lookup failure shares the 11003 text.
    default: return 11003;
  }
}

}  // namespace torva::net
