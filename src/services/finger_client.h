#pragma once
// The finger client: asks a host's finger service about a user and shows the reply line
// by line; the same client looks a host up in the name service in both directions. The
// lines go to an output given with each request: the tool window's own log, or a server
// window's text when the FINGER and DNS commands made the request.
//
//   services::FingerClient client(layer);
//   client.Finger(output, "bob@host.example");        // "Connecting to host.example", ...
//   client.DnsLookup(&server, output, "host.example"); // raises ON DNS on the server window
//
// One request at a time: a second one while the first runs is refused with the busy line.
// Reply lines are shown at most kMaxLineBytes at a time (longer ones in pieces), their
// control bytes as "^" and a letter; a reply longer than kMaxReplyBytes is cut off.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/categories.h"
#include "net/liveness.h"
#include "net/sockets.h"

namespace torva::irc {
class ServerWindow;
}

namespace torva::services {

// Where a request's lines go.
class LookupOutput {
 public:
  virtual ~LookupOutput() = default;
  virtual void Line(display::Category category, std::string_view text) = 0;
  virtual void Separator() = 0;
};

// The finger addresses used before, newest first, at most kMaxEntries; kept in
// "vizerazo.ini", section "Finger", as "fngrCount" and "fngr1", "fngr2", ...
class FingerHistory {
 public:
  static constexpr std::size_t kMaxEntries = 25;

  // A count that is not a number reads as no entries; empty entries are skipped.
  static FingerHistory Load(const std::filesystem::path& settings_file);
  // Erases the section, then writes the entries renumbered from 1 and the count last.
  bool Save(const std::filesystem::path& settings_file) const;

  // Puts the address (lower-cased) at the top: moved there when listed, else inserted,
  // the oldest dropped past kMaxEntries.
  void Add(std::string_view address);
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

// The settings file and the names the history is kept under.
inline constexpr std::string_view kFingerSettingsFile = "vizerazo.ini";
inline constexpr std::string_view kFingerSection = "Finger";
inline constexpr std::string_view kFingerCountKey = "fngrCount";
inline constexpr std::string_view kFingerEntryPrefix = "fngr";

class FingerClient {
 public:
  static constexpr int kTimeOutSeconds = 30;
  static constexpr std::size_t kMaxQueryBytes = 255;
  static constexpr std::size_t kReadBytes = 1024;
  static constexpr std::size_t kMaxLineBytes = 511;
  static constexpr std::size_t kMaxReplyBytes = 256 * 1024;

  explicit FingerClient(net::SocketLayer& layer);
  ~FingerClient();
  FingerClient(const FingerClient&) = delete;
  FingerClient& operator=(const FingerClient&) = delete;

  // Fingers "user@host" (a leading "~" dropped); the lines go to `output`, which must
  // stay until the request has ended (idle() again).
  void Finger(LookupOutput& output, std::string_view address);
  // Looks up a host name or a dotted address (anything up to an "@" dropped): the name
  // and the address. With a server window, ON DNS is raised on it first; a handler that
  // clears the default flag keeps the Name and Address lines from being shown.
  void DnsLookup(irc::ServerWindow* server, LookupOutput& output, std::string_view text);

  bool busy() const { return busy_; }
  // Where earlier finger addresses are recorded; none: nowhere.
  void SetHistory(FingerHistory* history) { history_ = history; }
  // The state word shown beside the buttons ("Idle", "Looking up host.example...", ...).
  const std::string& state_text() const { return state_text_; }

  // After every change of busy().
  std::function<void(bool busy)> on_busy_changed;
  // After every change of state_text().
  std::function<void(std::string_view)> on_state_text;
  // A finger completed and its address went into the history.
  std::function<void()> on_history_changed;

  // The word for a progress code of the socket layer, in code order.
  static std::string_view ProgressWord(net::SocketProgress code);

 private:
  enum class Mode { kNone, kFinger, kDns };

  void BecomeBusy(LookupOutput& output, Mode mode);
  void BecomeIdle();
  void SetState(std::string state);
  void Error(std::string_view message);
  void Info(std::string_view text);
  void Separator();
  void CloseQuietly();

  void Connected(net::TcpSocket& socket);
  void Readable(net::TcpSocket& socket);
  void Disconnected();
  void TimedOut();
  void ShowReplyLine(std::string_view line);

  void DnsFound(const std::string& name, net::Ipv4 address);
  void DnsFailed(const std::string& message);

  net::ClientSocket socket_;
  LookupOutput* output_ = nullptr;
  FingerHistory* history_ = nullptr;
  irc::ServerWindow* dns_server_ = nullptr;
  Mode mode_ = Mode::kNone;
  bool busy_ = false;
  std::string user_;
  std::string host_;
  std::string reply_;  // received bytes not ended by a line feed yet (< kMaxLineBytes)
  std::size_t reply_bytes_ = 0;
  std::string state_text_ = "Idle";
  net::Liveness alive_;
};

}  // namespace torva::services
