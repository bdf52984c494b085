#pragma once
// The connection dialog without its widgets: the profile's "User" fields, the network and
// server boxes over "servers.ini", the user-name check, Connect, Load profile and Save
// profile as.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile.h"
#include "platform/data_dir.h"

namespace torva::config {

inline constexpr std::string_view kUsernameLabel = "Username";
inline constexpr std::string_view kEmailLabel = "E-mail";  // the designed caption
inline constexpr std::string_view kEmailLabelNetwork = "TALKCITY";
inline constexpr std::string_view kLoadProfileTitle = "Load profile";
inline constexpr std::string_view kLoadProfileFilter = "All files (*.*)|*.*|Profiles (*.ini)|*.ini";
inline constexpr std::string_view kSaveProfileTitle = "Save profile as";
inline constexpr std::string_view kSaveProfileFilter = "Profiles (*.ini)|*.ini";
// The form the user-name field must have, shown in the empty field and as its hint.
inline constexpr std::string_view kUserNameForm = "user@host";

// A message box: title and text.
struct DialogMessage {
  std::string title, text;
  bool operator==(const DialogMessage&) const = default;
};

class ConnectionDialogModel {
 public:
  // Opens on the default profile.
  explicit ConnectionDialogModel(platform::DataDir data_dir);
  ConnectionDialogModel(platform::DataDir data_dir, std::filesystem::path profile);

  const std::filesystem::path& profile() const { return profile_; }
  // The edited fields; the network and server are set through the boxes below.
  ProfileUser& user() { return user_; }
  const ProfileUser& user() const { return user_; }

  // Load profile: reads the "User" keys into the fields and sets the boxes from them.
  void LoadProfile(const std::filesystem::path& profile);

  // The network box: the networks of "servers.ini".
  const std::vector<std::string>& networks() const { return networks_; }
  // Choosing a network fills the server box with its entries and selects the first.
  void ChooseNetwork(std::string_view network);
  // The server box: the chosen network's entries as stored; the selected one, or -1
  // when the profile's server is not among them (its text is kept).
  const std::vector<std::string>& servers() const { return servers_; }
  int selected_server() const { return selected_server_; }
  bool ChooseServer(int index);
  // The TLS tick box: whether the server's port is written "+port", and switching it,
  // which rewrites only the port of the server text (an entry without a port takes
  // "+6697"). The text may then no longer be one of the list's entries.
  bool uses_tls() const;
  void SetTls(bool on);
  // Re-reads the lists after the server list window was used.
  void ReloadServerList();

  // A new user: the blank nicks, real name and user name are made from the login name,
  // the account's full name and the host ("login@host"). Fields already set are kept.
  void FillBlanksFromLogin(std::string_view login, std::string_view full_name, std::string_view host);

  // "Username", or the designed caption for TALKCITY.
  std::string_view user_name_label() const;

  // Closing other than by Cancel: the user-name field must hold "@" after its first
  // character. Nothing when it does; the message box to show otherwise.
  std::optional<DialogMessage> Validate() const;

  // Connect: validates, then writes the "User" keys to the profile. False with the
  // message box to show (a failed write included).
  bool Connect(DialogMessage* message);

  // Save profile as: copies the current profile to `target` when the names differ,
  // makes it the profile and writes the "User" keys. False with `error`; the profile
  // stays the old one then.
  bool SaveProfileAs(const std::filesystem::path& target, std::string* error = nullptr);

 private:
  void SelectServerText(std::string_view entry);

  platform::DataDir data_dir_;
  std::filesystem::path profile_;
  ProfileUser user_;
  std::vector<std::string> networks_;
  std::vector<std::string> servers_;
  int selected_server_ = -1;
};

}  // namespace torva::config
