#pragma once
// The server list window without its widgets: the networks of "servers.ini", the
// servers of the selected one (description, host, port), moving a server, new, rename
// and delete of networks and servers, and the server properties dialog.
//
// Deleting or renaming a network is written at once. Changes to the servers of a
// network are written when another network is selected or the window closes: the
// network list with its count, then that network's section with its count and entries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/server_list.h"
#include "platform/data_dir.h"

namespace torva::config {

inline constexpr std::string_view kLastServerMessage = "You can not delete the last server in this list.";
inline constexpr std::string_view kDeleteServerQuestion = "Are you sure you want to delete this server?";
inline constexpr std::string_view kNewNetworkName = "New";

// The server properties dialog: description, host and port as the user edits them, and
// the TLS tick box.
struct ServerProperties {
  std::string description, host, port;
  bool tls = false;  // every port is stored as "+port"; the port field shows them without

  // An entry without a port shows "6667"; one whose ports all have a "+" ticks TLS (a
  // list that mixes them shows the "+" in the port field instead).
  static ServerProperties From(const ServerEntry& entry);
  // OK: an empty description becomes the host, an empty port "6667" ("+6697" with
  // TLS), each port gets its "+" when TLS is ticked. Nothing (with
  // `error`) when there is no host, or a field holds a character that would end it in
  // the stored entry (a blank, ":" or ";" in the host, ";" in the port, a line break).
  std::optional<ServerEntry> Accept(std::string* error = nullptr) const;
};

class ServerListModel {
 public:
  explicit ServerListModel(platform::DataDir data_dir);

  const std::vector<std::string>& networks() const { return networks_; }
  // The selected network's index, or -1.
  int selected() const { return selected_; }
  const std::vector<ServerEntry>& servers() const { return servers_; }
  bool dirty() const { return dirty_; }

  // Writes the pending changes of the network left, then loads the servers of `index`.
  // False (the selection unchanged) when the write fails.
  bool SelectNetwork(int index, std::string* error = nullptr);
  // Selects the network of that name (A-Z case ignored); false when it is not listed.
  bool SelectNetwork(std::string_view name, std::string* error = nullptr);

  // New network: appends "New" (numbered when the name is taken), selects it and returns
  // its index for the view to start editing the name; -1 when the pending write failed.
  int NewNetwork(std::string* error = nullptr);
  // Renames a network; its servers move with it. Refuses an empty name or one already
  // listed.
  bool RenameNetwork(int index, std::string_view name, std::string* error = nullptr);
  // Erases the network's section and rewrites the network list.
  bool DeleteNetwork(int index, std::string* error = nullptr);

  // Moves the selected network's server at `from` so that it ends at `to`.
  bool MoveServer(std::size_t from, std::size_t to);
  bool AddServer(const ServerEntry& entry);  // false when no network is selected
  bool SetServer(std::size_t index, const ServerEntry& entry);

  // Delete server: first the view asks; the answer is either the refusal for the last
  // server or the question to confirm.
  struct DeleteServerStep {
    bool allowed = false;
    std::string_view message;
  };
  DeleteServerStep AskDeleteServer(std::size_t index) const;
  // After a yes: removes the server (never the last one).
  bool DeleteServer(std::size_t index);

  // The window closes: writes the pending changes.
  bool Close(std::string* error = nullptr) { return Flush(error); }

 private:
  bool Flush(std::string* error);
  void LoadServers();

  platform::DataDir data_dir_;
  std::vector<std::string> networks_;
  int selected_ = -1;
  std::vector<ServerEntry> servers_;
  bool dirty_ = false;
};

}  // namespace torva::config
