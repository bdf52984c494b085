#pragma once
// The server list window over ServerListModel: the networks of "servers.ini" on the left,
// the selected network's servers on the right, and the buttons of both lists. The model
// decides and writes; the window asks the user what the model tells it to ask.

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/server_list_model.h"

class QListWidget;
class QTreeWidget;

namespace torva::qt {

class NetworkExplorer final : public QDialog {
 public:
  explicit NetworkExplorer(platform::DataDir data_dir, QWidget* parent = nullptr);

  const config::ServerListModel& model() const { return model_; }
  QListWidget* networkList() const { return networks_; }
  QTreeWidget* serverList() const { return servers_; }

  // The user's side, replaceable by tests: a yes/no question, a message, and the server
  // properties dialog (nothing when cancelled).
  std::function<bool(std::string_view question)> confirm;
  std::function<void(std::string_view message)> inform;
  std::function<std::optional<config::ServerEntry>(const config::ServerEntry&)> edit_server;

  // The buttons.
  void NewNetwork();
  void DeleteNetwork();
  void NewServer();
  void DeleteServer();
  void EditServer();
  void MoveServer(int by);  // -1 up, +1 down

  void done(int result) override;  // closing writes the pending changes

 private:
  void RefreshNetworks();
  void RefreshServers(int current);
  void Report(const std::string& error);

  config::ServerListModel model_;
  QListWidget* networks_;
  QTreeWidget* servers_;
};

// The server properties dialog; keeps asking until the entry is sound or it is cancelled.
std::optional<config::ServerEntry> AskServerProperties(const config::ServerEntry& entry, QWidget* parent);

}  // namespace torva::qt
