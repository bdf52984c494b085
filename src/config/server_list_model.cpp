/*
 * Keeps the server list window's state in memory: the network names, the selected index, that
 * network's parsed entries and a dirty flag. Server edits (add, set, move, delete) only change
 * servers_ and set dirty_. Flush writes them, and SelectNetwork, NewNetwork and Close call it
 * before the selection changes or the window goes away. Renaming and deleting a network are
 * written at once through EditFile, and the in-memory state changes only after the write succeeds.
 * ServerProperties converts between a stored entry and the dialog's fields.
 */
#include "config/server_list_model.h"

#include <algorithm>

#include "config/ini_file.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::config {
namespace {

constexpr std::string_view kFileName = "servers.ini";
constexpr std::string_view kNetworks = "NETWORKS";
constexpr std::string_view kCount = "count";

// Always returns false, so callers can return its result directly.
bool Fail(std::string* error, std::string_view why) {
  if (error) *error = std::string(why);
  return false;
}

std::vector<std::string> Format(const std::vector<ServerEntry>& servers) {
  std::vector<std::string> entries;
  entries.reserve(servers.size());
  for (const ServerEntry& s : servers) entries.push_back(FormatServerEntry(s));
  return entries;
}

bool Listed(const std::vector<std::string>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return text::EqualsNoCase(n, name); });
}

// One rewrite of the list file with the data directory in place.
bool EditFile(const platform::DataDir& data_dir, std::string* error, const std::function<bool(IniDocument&)>& edit) {
  if (!data_dir.Ensure(error)) return false;
  auto ini = IniFile::Open(data_dir.File(kFileName));
  if (ini->Update(edit)) return true;
  // Falls back to a fixed message when the ini reports no error text, so a failed edit callback
  // still leaves `error` set.
  return Fail(error, ini->last_error().empty() ? "the server list could not be written" : ini->last_error());
}

}  // namespace

ServerProperties ServerProperties::From(const ServerEntry& entry) {
  // An entry with "+6697,+7000" shows tls ticked and port "6697,7000"; "+6697,6667" keeps its '+'
  // and leaves tls off.
  ServerProperties p{entry.description, entry.host, entry.port.empty() ? std::string(kDefaultIrcPort) : entry.port};
  if (PortListUsesTls(p.port)) {
    p.tls = true;
    p.port = PortListWithTls(p.port, false);
  }
  return p;
}

std::optional<ServerEntry> ServerProperties::Accept(std::string* error) const {
  // Host and port are trimmed before the checks and before storage; the description is kept as
  // typed.
  const std::string_view host = TrimIniBlanks(this->host);
  const std::string_view port = TrimIniBlanks(this->port);
  if (host.empty()) {
    Fail(error, "No host given");
    return std::nullopt;
  }
  // Any of these characters would end the field early when ParseServerEntry reads the entry back.
  if (host.find_first_of(" :;") != host.npos || port.find(';') != port.npos || HasLineBreakOrNul(host) ||
      HasLineBreakOrNul(port) || HasLineBreakOrNul(description)) {
    Fail(error, "The host or port holds a character a server entry cannot keep");
    return std::nullopt;
  }
  ServerEntry e;
  e.host = std::string(host);
  if (port.empty())
    e.port = tls ? kDefaultTlsPort : kDefaultIrcPort;
  else
    e.port = tls ? PortListWithTls(port, true) : std::string(port);
  e.description = description.empty() ? e.host : description;
  return e;
}

ServerListModel::ServerListModel(platform::DataDir data_dir)
    : data_dir_(std::move(data_dir)), networks_(ReadNetworks(data_dir_)) {}

void ServerListModel::LoadServers() {
  servers_.clear();
  // Expects selected_ to be -1 or a valid index into networks_.
  if (selected_ < 0) return;
  for (const std::string& e : ReadServers(data_dir_, networks_[static_cast<std::size_t>(selected_)]))
    servers_.push_back(ParseServerEntry(e));
}

bool ServerListModel::Flush(std::string* error) {
  // With nothing pending there is no write. On failure dirty_ stays set, so the changes are kept
  // for another try.
  if (!dirty_) return true;
  const std::vector<std::string> entries = Format(servers_);
  const bool ok = EditFile(data_dir_, error, [&](IniDocument& d) {
    if (!d.WriteList(kNetworks, kCount, "", networks_)) return false;
    // The network list is rewritten too, which is how a network added by NewNetwork reaches the
    // file; with no selection only the list is written.
    return selected_ < 0 || d.WriteList(networks_[static_cast<std::size_t>(selected_)], kCount, "", entries);
  });
  if (ok) dirty_ = false;
  return ok;
}

bool ServerListModel::SelectNetwork(int index, std::string* error) {
  // -1 is accepted and deselects after flushing.
  if (index < -1 || index >= static_cast<int>(networks_.size())) return Fail(error, "no such network");
  // Reselecting the current network neither writes nor reloads, so unsaved edits stay in servers_.
  if (index == selected_) return true;
  if (!Flush(error)) return false;
  selected_ = index;
  LoadServers();
  return true;
}

bool ServerListModel::SelectNetwork(std::string_view name, std::string* error) {
  for (std::size_t i = 0; i < networks_.size(); ++i)
    if (text::EqualsNoCase(networks_[i], name)) return SelectNetwork(static_cast<int>(i), error);
  return Fail(error, "no such network");
}

int ServerListModel::NewNetwork(std::string* error) {
  // Pending edits of the network being left are written first, since servers_ is cleared below.
  if (!Flush(error)) return -1;
  // Two networks of one name would share one section: number the new one instead.
  std::string name(kNewNetworkName);
  // If "New" is taken the name becomes "New 2", then "New 3", and so on. The check ignores case,
  // so a listed "new" also counts as taken.
  for (int n = 2; Listed(networks_, name); ++n) name = text::Cat({kNewNetworkName, " ", text::IntToStr(n)});
  networks_.push_back(std::move(name));
  selected_ = static_cast<int>(networks_.size()) - 1;
  servers_.clear();
  // The new network exists only in memory until the next Flush writes the list and its empty
  // section.
  dirty_ = true;
  return selected_;
}

bool ServerListModel::RenameNetwork(int index, std::string_view name, std::string* error) {
  name = TrimIniBlanks(name);
  if (index < 0 || index >= static_cast<int>(networks_.size())) return Fail(error, "no such network");
  const std::string old = networks_[static_cast<std::size_t>(index)];
  // The comparison is exact, so a change of case only ("net" to "Net") goes through, and the
  // duplicate check below skips the network's own index.
  if (name == old) return true;
  if (name.empty()) return Fail(error, "A network needs a name");
  for (std::size_t i = 0; i < networks_.size(); ++i)
    if (static_cast<int>(i) != index && text::EqualsNoCase(networks_[i], name))
      return Fail(error, text::Cat({"A network named ", name, " is already listed"}));
  std::vector<std::string> renamed = networks_;
  renamed[static_cast<std::size_t>(index)] = std::string(name);
  const bool is_selected = index == selected_;
  const bool ok = EditFile(data_dir_, error, [&](IniDocument& d) {
    // For the selected network the in-memory entries move, unsaved edits included; for any other
    // the old section is copied from the file.
    const std::vector<std::string> entries = is_selected ? Format(servers_) : d.ReadList(old, kCount, "");
    d.DeleteSection(old);
    return d.WriteList(name, kCount, "", entries) && d.WriteList(kNetworks, kCount, "", renamed);
  });
  // On failure networks_ and the selection are left untouched.
  if (!ok) return false;
  networks_ = std::move(renamed);
  // The selected network's entries were just written under the new name, so nothing is pending any
  // more.
  if (is_selected) dirty_ = false;
  return true;
}

bool ServerListModel::DeleteNetwork(int index, std::string* error) {
  if (index < 0 || index >= static_cast<int>(networks_.size())) return Fail(error, "no such network");
  std::vector<std::string> left = networks_;
  const std::string name = left[static_cast<std::size_t>(index)];
  left.erase(left.begin() + index);
  const bool ok = EditFile(data_dir_, error, [&](IniDocument& d) {
    d.DeleteSection(name);
    return d.WriteList(kNetworks, kCount, "", left);
  });
  if (!ok) return false;
  networks_ = std::move(left);
  // Deleting the selected network discards its unsaved edits. Deleting one before it shifts the
  // index down by one, so it still points at the same name.
  if (index == selected_) {
    selected_ = -1;
    servers_.clear();
    dirty_ = false;
  } else if (index < selected_) {
    --selected_;
  }
  return true;
}

bool ServerListModel::MoveServer(std::size_t from, std::size_t to) {
  if (from >= servers_.size() || to >= servers_.size()) return false;
  if (from == to) return true;
  const auto first = servers_.begin();
  // The rotation shifts the elements between the two positions by one: in [A,B,C,D], moving 1 to 3
  // gives [A,C,D,B] and moving 3 to 1 gives [A,D,B,C].
  if (from < to)
    std::rotate(first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(from) + 1,
                first + static_cast<std::ptrdiff_t>(to) + 1);
  else
    std::rotate(first + static_cast<std::ptrdiff_t>(to), first + static_cast<std::ptrdiff_t>(from),
                first + static_cast<std::ptrdiff_t>(from) + 1);
  dirty_ = true;
  return true;
}

bool ServerListModel::AddServer(const ServerEntry& entry) {
  // With no selection there is no network for the entry to be flushed to.
  if (selected_ < 0) return false;
  servers_.push_back(entry);
  dirty_ = true;
  return true;
}

bool ServerListModel::SetServer(std::size_t index, const ServerEntry& entry) {
  // servers_ is empty when nothing is selected, so this check also refuses that case.
  if (index >= servers_.size()) return false;
  servers_[index] = entry;
  dirty_ = true;
  return true;
}

ServerListModel::DeleteServerStep ServerListModel::AskDeleteServer(std::size_t index) const {
  // An out-of-range index yields the default: not allowed, with an empty message.
  if (index >= servers_.size()) return {};
  if (servers_.size() == 1) return {false, kLastServerMessage};
  return {true, kDeleteServerQuestion};
}

bool ServerListModel::DeleteServer(std::size_t index) {
  // Reuses the ask step's rule, so the last server is refused even if the view skipped asking.
  if (!AskDeleteServer(index).allowed) return false;
  servers_.erase(servers_.begin() + static_cast<std::ptrdiff_t>(index));
  dirty_ = true;
  return true;
}

}  // namespace torva::config
