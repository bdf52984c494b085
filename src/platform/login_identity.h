#pragma once
// Who runs the program and on which machine: what a new user's connection settings are
// filled in from.

#include <string>

namespace torva::platform {

struct LoginIdentity {
  std::string login;      // the account's login name; empty when it cannot be found
  std::string full_name;  // the account's own description up to its first comma; may be empty
  std::string host;       // the machine's name; empty when it cannot be found
};

// The account of the running process ($USER or $LOGNAME when the account database has
// no entry) and the host name.
LoginIdentity CurrentLoginIdentity();

}  // namespace torva::platform
