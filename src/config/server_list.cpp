#include "config/server_list.h"

#include <algorithm>

#include "config/ini_file.h"
#include "text/ascii_case.h"

namespace torva::config {
namespace {

constexpr std::string_view kFileName = "servers.ini";
constexpr std::string_view kNetworks = "NETWORKS";
constexpr std::string_view kCount = "count";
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
  if (std::any_of(networks.begin(), networks.end(),
                  [&](const std::string& n) { return text::EqualsNoCase(n, network); }))
    return true;
  networks.emplace_back(network);
  return d.WriteList(kNetworks, kCount, kNoPrefix, networks);
}

}  // namespace

ServerEntry ParseServerEntry(std::string_view entry) {
  ServerEntry e;
  const std::size_t host_end = entry.find_first_of(" :;");
  e.host = std::string(entry.substr(0, host_end));
  if (host_end != entry.npos) {
    std::string_view rest = entry.substr(host_end);
    if (rest.front() != ';') rest.remove_prefix(1);
    const std::size_t semi = rest.find(';');
    e.port = std::string(TrimIniBlanks(rest.substr(0, semi)));
    if (semi != rest.npos) e.description = std::string(rest.substr(semi + 1));
  }
  if (e.port.empty()) e.port = kDefaultIrcPort;
  if (e.description.empty()) e.description = e.host;
  return e;
}

std::string FormatServerEntry(const ServerEntry& entry) {
  return entry.host + ":" + (entry.port.empty() ? std::string(kDefaultIrcPort) : entry.port) + ";" + entry.description;
}

std::vector<std::string> ReadNetworks(const platform::DataDir& data_dir) {
  return OpenList(data_dir)->ReadList(kNetworks, kCount, kNoPrefix);
}

std::vector<std::string> ReadServers(const platform::DataDir& data_dir, std::string_view network) {
  if (network.empty()) return {};
  return OpenList(data_dir)->ReadList(network, kCount, kNoPrefix);
}

bool AddServerToList(const platform::DataDir& data_dir, std::string_view network, std::string_view server,
                     std::string* error) {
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
    return EnsureNetworkListed(d, network) && d.WriteList(network, kCount, kNoPrefix, entries);
  });
}

bool DeleteNetwork(const platform::DataDir& data_dir, std::string_view network, std::string* error) {
  return EditList(data_dir, error, [&](IniDocument& d) {
    std::vector<std::string> networks = d.ReadList(kNetworks, kCount, kNoPrefix);
    std::erase_if(networks, [&](const std::string& n) { return text::EqualsNoCase(n, network); });
    d.DeleteSection(network);
    return d.WriteList(kNetworks, kCount, kNoPrefix, networks);
  });
}

}  // namespace torva::config
