/*
 * Parses, formats and TLS-marks server entries of the form host:port;description, and reads or
 * edits the network and server sections of the server list file. Every edit goes through EditList,
 * which makes sure the data directory exists and runs a single Update over the file.
 * EnsureNetworkListed keeps any network whose section gets written named in "NETWORKS". Lists use
 * an empty key prefix, so entries are numbered keys under a "count".
 */
#include "config/server_list.h"

#include <algorithm>

#include "config/ini_file.h"
#include "text/ascii_case.h"

namespace torva::config {
namespace {

constexpr std::string_view kFileName = "servers.ini";
constexpr std::string_view kNetworks = "NETWORKS";
constexpr std::string_view kCount = "count";
// With this prefix the list keys are the bare numbers "1", "2", ...
constexpr std::string_view kNoPrefix = "";

std::shared_ptr<IniFile> OpenList(const platform::DataDir& data_dir) { return IniFile::Open(data_dir.File(kFileName)); }

// Runs one edit of the list file with the data directory in place.
bool EditList(const platform::DataDir& data_dir, std::string* error, const std::function<bool(IniDocument&)>& edit) {
  if (!data_dir.Ensure(error)) return false;
  auto ini = OpenList(data_dir);
  if (ini->Update(edit)) return true;
  if (error) *error = ini->last_error();
  return false;
}

// Lists the network in "NETWORKS" when it is not there yet.
bool EnsureNetworkListed(IniDocument& d, std::string_view network) {
  std::vector<std::string> networks = d.ReadList(kNetworks, kCount, kNoPrefix);
  // The match ignores case, so adding "undernet" when "UNDERNET" is listed writes nothing.
  if (std::any_of(networks.begin(), networks.end(),
                  [&](const std::string& n) { return text::EqualsNoCase(n, network); }))
    return true;
  networks.emplace_back(network);
  return d.WriteList(kNetworks, kCount, kNoPrefix, networks);
}

}  // namespace

ServerEntry ParseServerEntry(std::string_view entry) {
  ServerEntry e;
  // "h:6667;Net" gives host "h", port "6667" and description "Net". "h;Net" keeps the ';' in
  // `rest`, so the port is empty and defaults to "6667". A bare "h" gets the default port and "h"
  // as description.
  const std::size_t host_end = entry.find_first_of(" :;");
  e.host = std::string(entry.substr(0, host_end));
  if (host_end != entry.npos) {
    std::string_view rest = entry.substr(host_end);
    // Only a blank or ':' is dropped; a ';' must stay so the find below sees an empty port.
    if (rest.front() != ';') rest.remove_prefix(1);
    const std::size_t semi = rest.find(';');
    e.port = std::string(TrimIniBlanks(rest.substr(0, semi)));
    if (semi != rest.npos) e.description = std::string(rest.substr(semi + 1));
  }
  // Defaults are filled after parsing, so a parsed entry never has an empty port or description.
  if (e.port.empty()) e.port = kDefaultIrcPort;
  if (e.description.empty()) e.description = e.host;
  return e;
}

std::string FormatServerEntry(const ServerEntry& entry) {
  return entry.host + ":" + (entry.port.empty() ? std::string(kDefaultIrcPort) : entry.port) + ";" + entry.description;
}

bool PortListUsesTls(std::string_view ports) {
  if (ports.empty()) return false;
  while (true) {
    // `comma` is clamped to the size so the last element is handled like the rest. "+6697,+7000"
    // is true; "+6697,6667" and "+6697," are false, the latter because its empty last element has
    // no '+'.
    const std::size_t comma = std::min(ports.find(','), ports.size());
    if (!ports.substr(0, comma).starts_with('+')) return false;
    if (comma == ports.size()) return true;
    ports.remove_prefix(comma + 1);
  }
}

std::string PortListWithTls(std::string_view ports, bool tls) {
  std::string out;
  out.reserve(ports.size() + 8);
  while (true) {
    const std::size_t comma = std::min(ports.find(','), ports.size());
    std::string_view port = ports.substr(0, comma);
    while (port.starts_with('+')) port.remove_prefix(1);
    if (tls && !port.empty()) out += '+';
    out += port;
    if (comma == ports.size()) return out;
    out += ',';
    ports.remove_prefix(comma + 1);
  }
}

bool ServerEntryUsesTls(std::string_view entry) { return PortListUsesTls(ParseServerEntry(entry).port); }

std::string ServerEntryWithTls(std::string_view entry, bool tls) {
  // Where ParseServerEntry finds the port: after the host and its one separator, to ";".
  const std::size_t host_end = entry.find_first_of(" :;");
  // With no separator there is no port; TLS appends the default TLS port, so "h" becomes
  // "h:+6697".
  if (host_end == entry.npos) return tls ? std::string(entry) + ":" + std::string(kDefaultTlsPort) : std::string(entry);
  // Mirrors ParseServerEntry: a ';' right after the host is not skipped, so the port field is
  // empty.
  const std::size_t port_begin = entry[host_end] == ';' ? host_end : host_end + 1;
  const std::size_t port_end = std::min(entry.find(';', port_begin), entry.size());
  const std::string_view field = entry.substr(port_begin, port_end - port_begin);
  const std::string_view port = TrimIniBlanks(field);
  std::string out(entry.substr(0, port_begin));
  if (port.empty()) {
    if (!tls) return std::string(entry);
    // With tls, "h;Net" needs a ':' added before the port to give "h:+6697;Net"; after a blank or
    // ':' the separator is already in `out`.
    if (entry[host_end] == ';') out += ':';
    out += kDefaultTlsPort;
  } else {
    // The trimmed port is a view into `field`, so the pointer difference counts the blanks trimmed
    // off the front. Those blanks and the trailing ones are copied back, so only the port text
    // changes: "h: 6667;Net" becomes "h: +6667;Net".
    const std::size_t lead = static_cast<std::size_t>(port.data() - field.data());
    out += field.substr(0, lead);
    out += PortListWithTls(port, tls);
    out += field.substr(lead + port.size());
  }
  out += entry.substr(port_end);
  return out;
}

std::vector<std::string> ReadNetworks(const platform::DataDir& data_dir) {
  return OpenList(data_dir)->ReadList(kNetworks, kCount, kNoPrefix);
}

std::vector<std::string> ReadServers(const platform::DataDir& data_dir, std::string_view network) {
  // An empty network name returns nothing without opening the file.
  if (network.empty()) return {};
  return OpenList(data_dir)->ReadList(network, kCount, kNoPrefix);
}

bool AddServerToList(const platform::DataDir& data_dir, std::string_view network, std::string_view server,
                     std::string* error) {
  // "h 7000" and "h:7000" both give host "h" and port "7000"; any description in `server` is not
  // stored.
  const ServerEntry given = ParseServerEntry(TrimIniBlanks(server));
  if (network.empty() || given.host.empty()) {
    if (error) *error = "no network or no server to add";
    return false;
  }
  return EditList(data_dir, error, [&](IniDocument& d) {
    if (!EnsureNetworkListed(d, network)) return false;
    std::vector<std::string> entries = d.ReadList(network, kCount, kNoPrefix);
    for (const std::string& e : entries)
      if (text::EqualsNoCase(ParseServerEntry(e).host, given.host)) return true;
    entries.push_back(given.host + ":" + given.port);
    return d.WriteList(network, kCount, kNoPrefix, entries);
  });
}

bool WriteNetworks(const platform::DataDir& data_dir, const std::vector<std::string>& networks, std::string* error) {
  return EditList(data_dir, error, [&](IniDocument& d) { return d.WriteList(kNetworks, kCount, kNoPrefix, networks); });
}

bool WriteServers(const platform::DataDir& data_dir, std::string_view network, const std::vector<std::string>& entries,
                  std::string* error) {
  return EditList(data_dir, error, [&](IniDocument& d) {
    // Short-circuits: when listing the network fails, its entries are not written.
    return EnsureNetworkListed(d, network) && d.WriteList(network, kCount, kNoPrefix, entries);
  });
}

bool DeleteNetwork(const platform::DataDir& data_dir, std::string_view network, std::string* error) {
  return EditList(data_dir, error, [&](IniDocument& d) {
    std::vector<std::string> networks = d.ReadList(kNetworks, kCount, kNoPrefix);
    // Removes every case-insensitive match from the list, then the section under the name exactly
    // as given.
    std::erase_if(networks, [&](const std::string& n) { return text::EqualsNoCase(n, network); });
    d.DeleteSection(network);
    return d.WriteList(kNetworks, kCount, kNoPrefix, networks);
  });
}

}  // namespace torva::config
