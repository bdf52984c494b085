/*
 * Fills a LoginIdentity from the real user's password entry, falling back to the environment for
 * the login, and from gethostname.
 */
#include "platform/login_identity.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace torva::platform {

LoginIdentity CurrentLoginIdentity() {
  LoginIdentity id;
  // A fixed 4096 bytes: an entry that does not fit makes getpwuid_r fail, leaving the fields
  // empty.
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    if (found->pw_name) id.login = found->pw_name;
    if (found->pw_gecos) {
      id.full_name = found->pw_gecos;
      // Example: "Ann Lee,Room 4,," keeps "Ann Lee".
      id.full_name.resize(id.full_name.find(',') == std::string::npos ? id.full_name.size() : id.full_name.find(','));
    }
  }
  // $USER is tried before $LOGNAME, and only when the database gave no login.
  for (const char* name : {"USER", "LOGNAME"}) {
    if (!id.login.empty()) break;
    if (const char* value = std::getenv(name)) id.login = value;
  }
  char host[256] = {};
  // One byte held back and the zeroed array keep the name terminated even if truncated.
  if (::gethostname(host, sizeof host - 1) == 0) id.host = host;
  return id;
}

}  // namespace torva::platform
