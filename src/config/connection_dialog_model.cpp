/*
 * Holds the connection dialog's state: the profile path, its "User" fields, the network names and
 * the chosen network's server entries, all read from the data directory. Loading a profile picks
 * its network (the first one when it names none), fills the server list and reselects the stored
 * server text. The selected index stays -1 when that text is not one of the entries. Connect and
 * SaveProfileAs are the only methods that write, each putting the "User" fields into a profile
 * file.
 */
#include "config/connection_dialog_model.h"

#include <system_error>

#include "config/ini_file.h"
#include "config/options.h"
#include "config/server_list.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::config {
namespace {

// When equivalent reports no match, paths that resolve to the same canonical form also count, so
// saving onto the current profile under another spelling skips the copy.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  return std::filesystem::weakly_canonical(a, ec) == std::filesystem::weakly_canonical(b, ec);
}

}  // namespace

ConnectionDialogModel::ConnectionDialogModel(platform::DataDir data_dir)
    : ConnectionDialogModel(data_dir, DefaultProfilePath(data_dir)) {}

ConnectionDialogModel::ConnectionDialogModel(platform::DataDir data_dir, std::filesystem::path profile)
    : data_dir_(std::move(data_dir)), networks_(ReadNetworks(data_dir_)) {
  LoadProfile(profile);
}

void ConnectionDialogModel::LoadProfile(const std::filesystem::path& profile) {
  profile_ = profile;
  user_ = ReadProfileUser(profile_);
  // The server text is saved first because ChooseNetwork clears server_pref and selects the list's
  // first entry.
  const std::string server = user_.server_pref;
  const std::string network = user_.network_pref.empty() && !networks_.empty() ? networks_.front() : user_.network_pref;
  ChooseNetwork(network);
  if (!server.empty()) SelectServerText(server);
}

void ConnectionDialogModel::ChooseNetwork(std::string_view network) {
  user_.network_pref = std::string(network);
  servers_ = ReadServers(data_dir_, network);
  selected_server_ = -1;
  // Cleared before ChooseServer(0), so the server text stays empty when the network has no
  // entries.
  user_.server_pref.clear();
  ChooseServer(0);
}

bool ConnectionDialogModel::ChooseServer(int index) {
  if (index < 0 || index >= static_cast<int>(servers_.size())) return false;
  selected_server_ = index;
  user_.server_pref = servers_[static_cast<std::size_t>(index)];
  return true;
}

void ConnectionDialogModel::SelectServerText(std::string_view entry) {
  user_.server_pref = std::string(entry);
  selected_server_ = -1;
  for (std::size_t i = 0; i < servers_.size(); ++i)
    if (servers_[i] == entry) selected_server_ = static_cast<int>(i);
}

bool ConnectionDialogModel::uses_tls() const { return ServerEntryUsesTls(user_.server_pref); }

void ConnectionDialogModel::SetTls(bool on) {
  if (on == uses_tls() || user_.server_pref.empty()) return;
  SelectServerText(ServerEntryWithTls(user_.server_pref, on));
}

void ConnectionDialogModel::ReloadServerList() {
  networks_ = ReadNetworks(data_dir_);
  const std::string server = user_.server_pref;
  servers_ = ReadServers(data_dir_, user_.network_pref);
  SelectServerText(server);
}

void ConnectionDialogModel::FillBlanksFromLogin(std::string_view login, std::string_view full_name,
                                                std::string_view host) {
  // A nick holds letters, digits and []\`_^{|}- and does not start with a digit or "-".
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string nick;
  for (const char c : login)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c) ||
        std::string_view("[]\\`_^{|}-").find(c) != std::string_view::npos)
      nick += c;
  // E.g. login "9lives" gives "_9lives", and "j.doe@x" loses "." and "@" to give "jdoex".
  if (!nick.empty() && (digit(nick.front()) || nick.front() == '-')) nick.insert(0, "_");
  if (nick.empty()) nick = "guest";
  // The user part is the raw login up to its first "@", unfiltered; an empty login falls back to
  // the nick made above, which is then "guest".
  const std::string user = login.empty() ? nick : std::string(login.substr(0, login.find('@')));
  if (user_.nick1.empty()) user_.nick1 = nick;
  if (user_.nick2.empty()) user_.nick2 = user_.nick1 + "_";
  if (user_.name.empty()) user_.name = full_name.empty() ? user : std::string(full_name);
  if (user_.email.empty()) user_.email = text::Cat({user, "@", host.empty() ? std::string_view("localhost") : host});
}

std::string_view ConnectionDialogModel::user_name_label() const {
  return text::EqualsNoCase(user_.network_pref, kEmailLabelNetwork) ? kEmailLabel : kUsernameLabel;
}

std::optional<DialogMessage> ConnectionDialogModel::Validate() const {
  // The search starts at index 1, so "@host" is refused while "a@" passes; an empty field finds
  // nothing and is refused.
  if (user_.email.find('@', 1) != std::string::npos) return std::nullopt;
  return DialogMessage{"Error", text::Cat({"Invalid ", user_name_label()})};
}

bool ConnectionDialogModel::Connect(DialogMessage* message) {
  if (auto invalid = Validate()) {
    if (message) *message = std::move(*invalid);
    return false;
  }
  std::string error;
  if (WriteProfileUser(profile_, user_, &error)) return true;
  if (message) *message = {"Error", text::Cat({"Unable to write the profile: ", error})};
  return false;
}

bool ConnectionDialogModel::SaveProfileAs(const std::filesystem::path& target, std::string* error) {
  // Copying first keeps the profile's other sections in the new file, and the "User" keys are then
  // written over the copy. When the old profile does not exist, the target gets only the "User"
  // keys.
  if (!SameFile(profile_, target)) {
    std::error_code ec;
    if (std::filesystem::exists(profile_, ec)) {
      std::string bytes;
      if (!ReadWholeFile(profile_, bytes, error) || !WriteFileAtomic(target, bytes, error)) return false;
    }
  }
  if (!WriteProfileUser(target, user_, error)) return false;
  profile_ = target;
  return true;
}

}  // namespace torva::config
