#pragma once
// The server list "servers.ini" in the data directory: section "NETWORKS" holds "count"
// and the network names under "1", "2", ...; each network's own section holds "count"
// and its server entries the same way. A missing file is an empty list.

#include <string>
#include <string_view>
#include <vector>

#include "platform/data_dir.h"

namespace torva::config {

inline constexpr std::string_view kDefaultIrcPort = "6667";

// One server entry: host ":" port ";" description.
struct ServerEntry {
  std::string host;
  std::string port;         // "6667" when the entry has none
  std::string description;  // the host when the entry has none
  bool operator==(const ServerEntry&) const = default;
};

// The host runs to the first blank, ":" or ";"; after that one separator the port runs
// to the first ";"; the description is the rest.
ServerEntry ParseServerEntry(std::string_view entry);
// host ":" port (default "6667") ";" description.
std::string FormatServerEntry(const ServerEntry& entry);

// TLS is asked for by a "+" before a port ("+6697"). A port list uses TLS when every port
// in it has the "+"; with `tls` each port gets one, without it each loses it.
bool PortListUsesTls(std::string_view ports);
std::string PortListWithTls(std::string_view ports, bool tls);
// The same for the port of a stored entry, the rest of the entry kept byte for byte; an
// entry without a port takes the usual TLS port "+6697" when TLS is switched on.
bool ServerEntryUsesTls(std::string_view entry);
std::string ServerEntryWithTls(std::string_view entry, bool tls);
inline constexpr std::string_view kDefaultTlsPort = "+6697";

std::vector<std::string> ReadNetworks(const platform::DataDir& data_dir);
// The network's entries as stored (empty ones skipped).
std::vector<std::string> ReadServers(const platform::DataDir& data_dir, std::string_view network);

// Adds the network to "NETWORKS" when missing (names compared without regard to case),
// then appends host ":" port taken from `server` (a host and an optional port after a
// blank or ":") unless an entry of that network already has the host (without regard to
// case, whatever its port). False, with `error`, when the file cannot be written or the
// names are unusable.
bool AddServerToList(const platform::DataDir& data_dir, std::string_view network, std::string_view server,
                     std::string* error = nullptr);

// Rewrites "NETWORKS" with these names, in order.
bool WriteNetworks(const platform::DataDir& data_dir, const std::vector<std::string>& networks,
                   std::string* error = nullptr);
// Rewrites one network's entries (and lists the network in "NETWORKS" when missing).
bool WriteServers(const platform::DataDir& data_dir, std::string_view network, const std::vector<std::string>& entries,
                  std::string* error = nullptr);
// Erases the network's section and takes it out of "NETWORKS".
bool DeleteNetwork(const platform::DataDir& data_dir, std::string_view network, std::string* error = nullptr);

}  // namespace torva::config
