#pragma once
// The file server: users the owner names (FACCESS) are invited by a chat offer that points
// at our own listening socket. A user who connects types its nickname first; once that
// matches an invitation, it gets the sign-on text and a prompt in which it lists folders,
// changes folder, reads text files, searches, and asks for files, which go out as ordinary
// file sends. Everything runs on the loop thread; listings, searches and reads advance a
// bounded step per loop pass and wait while the user does not read what it was sent.
//
//   fserve::FileServer server({.sockets = layer, .host = host, .data_dir = dir});
//   server.SetView(&window);
//   if (server.Open()) server.Invite({.nick = "ann", .network = "EFnet"});   // then the chat offer
//   server.Tick();                                                           // once a second

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini_file.h"
#include "net/sockets.h"

namespace torva::fserve {

// The utility settings file and the file server's section and keys in it.
inline constexpr std::string_view kSettingsFile = "vizerazo.ini";
inline constexpr std::string_view kSettingsSection = "FileServer";
inline constexpr std::string_view kKeyForceDns = "ForceDNS";              // stored only
inline constexpr std::string_view kKeyOneConnection = "OneConnection";    // stored only
inline constexpr std::string_view kKeyIdleTimeout = "IdleTimeout";        // minutes
inline constexpr std::string_view kKeyDefaultMaxGets = "DefaultMaxGets";  // files per session
inline constexpr std::string_view kKeyDefaultHomedir = "DefaultHomedir";  // home without FACCESS's
inline constexpr std::string_view kKeySignonFile = "SignonFile";          // sign-on text
// The help file (an ini file of sections "HELP", "HELP <topic>", "HELP UNKNOWN").
inline constexpr std::string_view kHelpFile = "fshelp.txt";

struct Options {
  bool force_dns = false;
  bool one_connection = true;
  int idle_timeout_minutes = 2;
  int default_max_gets = 5;
  std::string default_homedir;  // the data folder's "public" when the file names none
  std::string signon_file = "fserver.txt";

  static Options Load(config::IniFile& ini, std::string_view default_homedir);
  [[nodiscard]] bool Save(config::IniFile& ini) const;
  // A number typed in the options dialog; what is not one becomes 2.
  static int NumberOrTwo(std::string_view typed);
};

// The connections the file server works through, found by network name.
class Host {
 public:
  virtual ~Host() = default;
  // Whether a server window of that network is open.
  virtual bool HasServer(std::string_view network) = 0;
  // A numbered event through that network's server window; the answer is the keep-going
  // flag (true when there is no such window).
  virtual bool RaiseEvent(std::string_view network, int event_id, std::string_view nick, std::string_view address,
                          std::string_view text) = 0;
  // The sign-on lines filled in by the command language with the nick as parameter, in
  // place; false when that failed.
  virtual bool ExpandSignon(std::string_view network, std::vector<std::string>& lines, std::string_view nick) = 0;
  // A command line (from the sign-on text) run by that network's command processor.
  virtual void RunCommand(std::string_view network, std::string_view line) = 0;
  // Sends the file to the nick through that network's transfers; false after an error.
  virtual bool SendFile(std::string_view network, std::string_view nick, const std::filesystem::path& path,
                        bool tsend) = 0;
};

// The file server window.
class View {
 public:
  virtual ~View() = default;
  // One display line (category byte first, or "-" for a separator).
  virtual void AddLine(std::string_view line) = 0;
  virtual void UsersChanged() = 0;
};

// One invited nick, later its logged-in session.
struct Grant {
  std::string nick;                          // lower case, at most 45 characters
  std::string peer_address = "Unvalidated";  // the peer's address once logged in
  std::string irc_address;                   // nick!user@host from FACCESS, else "*@" + peer address
  std::string network;                       // of the server window that invited
  std::string home_text;                     // the home folder as the owner typed it
  std::filesystem::path home;
  std::filesystem::path current;  // below the home folder
  int max_gets = 5;
  int get_count = 0;
  std::int64_t time_limit_ms = 120000;
  std::int64_t invited_ms = 0;
  std::int64_t last_activity_ms = 0;
  bool warned = false;
  std::uint64_t bytes_received = 0;  // since the login
};

class FileServer {
 public:
  struct Setup {
    net::SocketLayer& sockets;
    Host& host;
    std::filesystem::path data_dir;               // the program's folder: settings, sign-on and help files
    std::function<std::int64_t()> clock = {};     // monotonic ms; the loop's when empty
    std::function<std::string()> date_time = {};  // the open and close lines' stamp
  };
  struct Invitation {
    std::string nick = {};  // optionally "nick!user@host"
    std::string network = {};
    std::string homedir = {};  // empty: the default
    int max_gets = -1;         // negative: the default
  };
  enum class Delivery { kSent, kNotConnected, kNotOpen };

  // Replies never exceed this, CR LF included.
  static constexpr std::size_t kMaxReply = 255;
  // More than this waiting on a connection is flooding.
  static constexpr std::size_t kFloodBytes = 160;
  // A listing, search or read pauses while this much of its output is not yet taken.
  static constexpr std::size_t kOutputHighWater = 16 * 1024;
  // Entries or lines one step of a listing, search or read handles.
  static constexpr int kStepItems = 64;
  // Levels of folders WHEREIS goes below its start.
  static constexpr int kSearchDepth = 16;
  // Display lines the log keeps for a window that opens later.
  static constexpr std::size_t kLogLines = 1000;

  explicit FileServer(Setup setup);
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  void SetView(View* view) { view_ = view; }
  const std::deque<std::string>& log() const { return log_; }

  // Reads the options and the sign-on file and listens; false after an error line.
  bool Open();
  bool open() const { return open_; }
  std::uint16_t port() const;
  // Makes (or replaces) the invitation of a nick; the caller sends the chat offer.
  // False when the server is not open or the nick is not one word.
  bool Invite(const Invitation& invitation);
  // FSERVMSG and FSERVKILL: to one logged-in nick or "*" for all.
  Delivery Message(std::string_view nick, std::string_view text, bool disconnect);
  // Once a second; every eleventh call checks idle sessions, invitations and connections.
  void Tick();
  void CheckIdle();
  // Drops everything and stops listening.
  void Shutdown();
  // The user-list buttons.
  void DisconnectUser(std::string_view nick);

  const Options& options() const { return options_; }
  // Stores the options in the settings file; false when it could not be written.
  bool SetOptions(const Options& options);

  // Logged-in users, in the order they logged in.
  std::vector<const Grant*> users() const;
  const std::vector<Grant>& invitations() const { return invitations_; }
  // Open connections, logged in or not.
  int connection_count() const;
  // Bytes sent to a logged-in user that it has not taken yet, and whether its listing,
  // search or read waits for it to take them.
  std::size_t queued_bytes(std::string_view nick);
  bool waiting_for_reader(std::string_view nick);
  // Bytes a logged-in user sent that were taken but not yet handled.
  std::size_t buffered_input(std::string_view nick);
  // Idle checks happen every this many ticks.
  static constexpr int kIdleCheckTicks = 11;

 private:
  struct Peer;
  class Job;
  class ListJob;
  class SearchJob;
  class ReadJob;

  std::int64_t Now() const;
  void Log(std::string_view display_line);
  void Separator() { Log("-"); }
  std::filesystem::path DataFile(std::string_view name) const;

  void Accept(net::TcpSocket& socket);
  void ReadFrom(Peer& peer);
  void RunQueue(Peer& peer);
  void HandleLine(Peer& peer, std::string_view line);
  void Login(Peer& peer, std::size_t invitation);
  void Dispatch(Peer& peer, std::string_view word, std::string_view rest);
  void Disconnect(Peer& peer, bool by_peer);
  void ClosePeer(Peer& peer);
  Peer* FindPeer(const net::TcpSocket& socket);
  Peer* FindUser(std::string_view nick);

  // One reply line: control line breaks dropped, cut to fit kMaxReply with CR LF.
  void Reply(Peer& peer, std::string_view text);
  // A reply classed as an error: FSERVUSERERR may keep it from being sent.
  void ErrorReply(Peer& peer, std::string_view text);
  // Whether the user has not taken enough of what it was sent for more to be added.
  bool Full(const Peer& peer) const;
  bool Raise(Peer& peer, int event_id, std::string_view text);

  void SendSignon(Peer& peer);
  void CmdHelp(Peer& peer, std::string_view topic);
  void CmdGet(Peer& peer, std::string_view name, bool tsend);
  void CmdDir(Peer& peer, std::string_view args);
  void CmdChangeDir(Peer& peer, std::string_view arg);
  void CmdRead(Peer& peer, std::string_view name);
  void CmdWhereIs(Peer& peer, std::string_view args);
  void StartJob(Peer& peer, std::unique_ptr<Job> job);
  void ScheduleJobs(std::int64_t delay_ms);
  void StepJobs();
  void PostRelease();
  void ReleaseEnded();

  Setup setup_;
  Options options_;
  View* view_ = nullptr;
  std::deque<std::string> log_;
  std::unique_ptr<net::ServerSocket> listener_;
  std::vector<std::unique_ptr<net::ServerSocket>> retired_;  // shut down, released on a later pass
  bool open_ = false;
  std::vector<std::string> signon_;
  std::vector<Grant> invitations_;
  std::vector<std::unique_ptr<Peer>> peers_;  // in order of arrival
  std::vector<std::unique_ptr<Peer>> ended_;  // released on a later pass
  int ticks_ = 0;
  net::EventLoop::TimerId job_timer_ = 0;
  bool release_posted_ = false;
  net::Liveness alive_;
};

}  // namespace torva::fserve
