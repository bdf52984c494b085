/*
 * Runs a small file server for IRC users over TCP. An invitation stores a pending Grant; an
 * accepted connection is asked for its nick and becomes a user when the nick matches an
 * unvalidated invitation, after which each typed line is dispatched as a command (HELP, GET, TGET,
 * DIR, CD/CHDIR, READ, WHEREIS, EXIT/BYE). Listings, searches and file reads run as Jobs that a
 * loop timer steps a bounded number of items at a time, pausing a peer while its socket output is
 * at the high-water mark. Lines typed while a job runs wait in the peer's queue, and the socket is
 * not read until the job ends. Closed peers move to ended_ and are freed by a posted release, and
 * alive_ tokens are checked after host calls that may destroy the server.
 */
#include "fserve/file_server.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <system_error>
#include <utility>

#include "display/categories.h"
#include "fserve/home_paths.h"
#include "irc/event_ids.h"
#include "irc/line_assembler.h"
#include "irc/match.h"
#include "irc/vocabulary.h"
#include "platform/data_dir.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::fserve {

namespace fs = std::filesystem;
using namespace text::literals;

namespace {

// The commands a logged-in user types.
enum Command : int { kHelp = 0, kGet, kTGet, kPut, kDir, kChangeDir, kRead, kMotd, kExit, kWhereIs };
// CD and CHDIR both map to kChangeDir, and BYE and EXIT both map to kExit. PUT and MOTD have rows,
// but Dispatch has no case for them, so they get the "Unimplemented command" reply.
inline constexpr irc::VocabRow kCommandRows[] = {
    {"HELP", kHelp},    {"GET", kGet},   {"TGET", kTGet}, {"PUT", kPut},   {"DIR", kDir},  {"CHDIR", kChangeDir},
    {"CD", kChangeDir}, {"READ", kRead}, {"MOTD", kMotd}, {"EXIT", kExit}, {"BYE", kExit}, {"WHEREIS", kWhereIs},
};
// Any value Find yields that Dispatch does not handle, including the one for an unknown word,
// reaches Dispatch's default branch.
inline constexpr irc::VocabTable kCommandTable{kCommandRows, irc::CaseRule::Upper, -1};

constexpr std::string_view kNickPrompt = "Before proceeding you must enter your IRC Nickname ";
// Invite cuts an invited nick to this many bytes before lowering it.
constexpr std::size_t kMaxNick = 45;
// Size of ReadFrom's buffer, and the number of bytes drained from a flooding peer before it is
// disconnected.
constexpr std::size_t kFloodDiscard = 8191;
// Wraps a folder path in replies, e.g. the mark, then the path and "/", then the mark again.
constexpr char kMark = '\x05';  // highlights a folder name in a reply

// Builds a log line for the view: the category byte comes first, then the text, as the view's
// AddLine expects.
std::string Line(display::Category category, std::string_view text) {
  std::string line(1, static_cast<char>(category));
  line += text;
  return line;
}

// Local time as "mm/dd/yyyy hh:mm:ss". It is used in the open and close log lines when the setup
// gives no date_time source.
std::string DefaultDateTime() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%m/%d/%Y %H:%M:%S", &tm);
  return buf;
}

// "mm/dd/yyyy hh:mm am " of a file's time stamp, local time.
std::string StampOf(fs::file_time_type when) {
  // Converts the file clock to system time and cuts it to whole seconds so to_time_t can take it.
  const auto sys = std::chrono::file_clock::to_sys(when);
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(sys));
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%m/%d/%Y %I:%M %p ", &tm);
  std::string s = buf;
  // The 12-hour format prints "AM"/"PM"; lowering makes listings show "am"/"pm". The format leaves
  // a trailing space.
  text::LowerAZInPlace(s);
  return s;
}

// Pads and never truncates: a 25-byte name asked for width 20 stays 25 bytes.
std::string PadRight(std::string s, std::size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

// Right-aligns the text, e.g. "<DIR>" at width 8 becomes three spaces followed by "<DIR>".
std::string PadLeft(std::string_view s, std::size_t width) {
  std::string out;
  if (s.size() < width) out.append(width - s.size(), ' ');
  out += s;
  return out;
}

std::string_view FirstWord(std::string_view s) {
  const std::size_t end = s.find(' ');
  return end == std::string_view::npos ? s : s.substr(0, end);
}

// Splits at the first single space only. "a  b" gives " b" with its leading space, so callers
// trim.
std::string_view AfterFirstWord(std::string_view s) {
  const std::size_t end = s.find(' ');
  if (end == std::string_view::npos) return {};
  s.remove_prefix(end + 1);
  return s;
}

// Only spaces are trimmed; tabs stay.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// "  -w  *.txt " gives "-w" and "*.txt". Every word has at least one byte, which CmdDir and
// CmdWhereIs rely on when they read w.front().
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  while (true) {
    s = TrimSpaces(s);
    if (s.empty()) return words;
    words.push_back(FirstWord(s));
    s = AfterFirstWord(s);
  }
}

bool HasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The leaf name converted from UTF-8 to cp874, the text that replies and wildcard matching use.
std::string NameText(const fs::path& name) { return text::Utf8ToCp874(name.filename().string()); }

// A listing shows the entries a folder browser would: no hidden ("." names) and nothing
// that is neither a file nor a folder.
enum class EntryKind { kSkip, kFile, kFolder };
// A status check that fails leaves both tests false, so an entry that cannot be examined is
// skipped rather than listed.
EntryKind KindOf(const fs::directory_entry& e) {
  const std::string name = e.path().filename().string();
  if (name.empty() || name.front() == '.') return EntryKind::kSkip;
  std::error_code ec;
  if (e.is_directory(ec)) return EntryKind::kFolder;
  if (e.is_regular_file(ec)) return EntryKind::kFile;
  return EntryKind::kSkip;
}

}  // namespace

// ---- options ----------------------------------------------------------------------------

Options Options::Load(config::IniFile& ini, std::string_view default_homedir) {
  // Defaults: DNS off, one connection on, 2 idle minutes, 5 gets and "fserver.txt". The caller
  // supplies the home folder used when none is stored.
  Options o;
  o.force_dns = ini.ReadBool(kSettingsSection, kKeyForceDns, false);
  o.one_connection = ini.ReadBool(kSettingsSection, kKeyOneConnection, true);
  o.idle_timeout_minutes = ini.ReadInteger(kSettingsSection, kKeyIdleTimeout, 2);
  o.default_max_gets = ini.ReadInteger(kSettingsSection, kKeyDefaultMaxGets, 5);
  o.default_homedir = ini.ReadString(kSettingsSection, kKeyDefaultHomedir, default_homedir);
  o.signon_file = ini.ReadString(kSettingsSection, kKeySignonFile, "fserver.txt");
  return o;
}

// Writes all six keys in one Update, with booleans stored as "1"/"0". The result is Update's.
bool Options::Save(config::IniFile& ini) const {
  return ini.Update([this](config::IniDocument& doc) {
    doc.WriteString(kSettingsSection, kKeyForceDns, force_dns ? "1" : "0");
    doc.WriteString(kSettingsSection, kKeyOneConnection, one_connection ? "1" : "0");
    doc.WriteString(kSettingsSection, kKeyIdleTimeout, text::IntToStr(idle_timeout_minutes));
    doc.WriteString(kSettingsSection, kKeyDefaultMaxGets, text::IntToStr(default_max_gets));
    doc.WriteString(kSettingsSection, kKeyDefaultHomedir, default_homedir);
    doc.WriteString(kSettingsSection, kKeySignonFile, signon_file);
    return true;
  });
}

// Parses a typed count. An empty value, more than 9 characters, or any non-digit gives 2; nine
// digits at most keeps the value within int. " 15 " gives 15, while "1a" and "-3" give 2.
int Options::NumberOrTwo(std::string_view typed) {
  typed = TrimSpaces(typed);
  if (typed.empty() || typed.size() > 9) return 2;
  int value = 0;
  for (char c : typed) {
    if (c < '0' || c > '9') return 2;
    value = value * 10 + (c - '0');
  }
  return value;
}

// ---- connections and their work ---------------------------------------------------------

// One accepted connection: pending until it gives an invited nick, then a user.
struct FileServer::Peer {
  // Points at the socket the listener handed to Accept; the Peer never deletes it.
  net::TcpSocket* socket = nullptr;
  std::string address;
  // CheckIdle measures a pending connection's idle time from this moment.
  std::int64_t arrived_ms = 0;
  // Login moves the matched invitation here.
  std::unique_ptr<Grant> user;  // null while pending
  // Holds a partial line between reads.
  irc::LineAssembler assembler;
  // Filled by ReadFrom and drained by RunQueue one line at a time until a line starts a job.
  std::deque<std::string> queue;  // lines received, waiting for a running job to end
  // At most one job per peer. While it is set, ReadFrom takes nothing from the socket.
  std::unique_ptr<Job> job;
  // Set before the peer leaves peers_, so code still holding a Peer& can see the connection has
  // ended and stop.
  bool closed = false;
};

// A listing, search or read: a bounded step at a time.
class FileServer::Job {
 public:
  virtual ~Job() = default;
  // One bounded step; true when the work is over.
  virtual bool Step(FileServer& server, Peer& peer) = 0;
};

class FileServer::ListJob final : public FileServer::Job {
 public:
  // A folder that cannot be opened becomes an end iterator, so the first Step writes only the
  // closing lines. A pattern that matches "." starts the count at 2, so "*" on an empty folder
  // reports 2 files.
  ListJob(fs::path folder, std::string pattern, bool wide) : pattern_(std::move(pattern)), wide_(wide) {
    std::error_code ec;
    it_ = fs::directory_iterator(folder, ec);
    if (ec) it_ = fs::directory_iterator();
    if (irc::WildcardMatch(pattern_, ".")) examined_ = 2;  // "." and ".." count as examined
  }
  // Examines up to kStepItems entries per call and stops early when the peer's output is full. It
  // returns false while entries remain, so StepJobs calls it again.
  bool Step(FileServer& server, Peer& peer) override {
    std::error_code ec;
    // Entries are advanced through the error-code overload. After an increment error the loop
    // breaks and the iterator is reset below, which ends the listing.
    for (int n = 0; n < kStepItems && it_ != fs::directory_iterator() && !server.Full(peer); ++n, it_.increment(ec)) {
      if (ec) break;
      const EntryKind kind = KindOf(*it_);
      if (kind == EntryKind::kSkip) continue;
      const std::string name = NameText(it_->path());
      if (!irc::WildcardMatch(pattern_, name)) continue;
      ++examined_;
      // In wide mode, items build up in wide_line_, and a line is sent once it holds 64 bytes or
      // more.
      if (wide_) {
        std::string item = kind == EntryKind::kFolder ? "<" + name + ">" : name;
        item += ' ';
        item = PadRight(std::move(item), (item.size() + 15) / 16 * 16);
        wide_line_ += item;
        if (wide_line_.size() >= 64) server.Reply(peer, std::exchange(wide_line_, {}));
        if (peer.closed) return true;
        continue;
      }
      std::error_code e2;
      const std::string size =
          kind == EntryKind::kFolder ? "<DIR>" : text::IntToStr(static_cast<long long>(it_->file_size(e2)));
      const fs::file_time_type when = it_->last_write_time(e2);
      // A detail line is the name padded to 20 columns, the size (or "<DIR>") right-aligned in 8,
      // then the stamp.
      server.Reply(peer, PadRight(name, 20) + " " + PadLeft(size, 8) + " " + StampOf(when));
      if (peer.closed) return true;
    }
    if (ec) it_ = fs::directory_iterator();
    if (it_ != fs::directory_iterator()) return false;
    // A partial wide line is flushed before the count line.
    if (!wide_line_.empty()) server.Reply(peer, wide_line_);
    server.Reply(peer, "End of list... " + text::IntToStr(examined_) + " files.");
    // A single-space line closes every listing, search and help reply.
    server.Reply(peer, " ");
    return true;
  }

 private:
  fs::directory_iterator it_;
  std::string pattern_;
  bool wide_;
  long long examined_ = 0;
  std::string wide_line_;
};

class FileServer::SearchJob final : public FileServer::Job {
 public:
  // Walks depth-first beneath start, a path relative to the user's home, with pending_ used as a
  // stack.
  SearchJob(fs::path start, std::string pattern, bool first_only, bool quiet, bool no_subfolders)
      : pattern_(std::move(pattern)), first_only_(first_only), quiet_(quiet), no_subfolders_(no_subfolders) {
    pending_.push_back({std::move(start), 0});
  }
  bool Step(FileServer& server, Peer& peer) override {
    // Jobs are started only by commands from logged-in users, so user is set.
    const Grant& user = *peer.user;
    for (int n = 0; n < kStepItems && !server.Full(peer); ++n) {
      // Each iteration either opens the next folder, finishes the current one, or examines one
      // entry, and each counts toward kStepItems.
      if (!in_folder_) {
        if (pending_.empty() || stop_) return Finish(server, peer);
        current_ = std::move(pending_.back());
        pending_.pop_back();
        std::error_code ec;
        // Folder paths stay relative to home and are joined only when a folder is opened, so
        // ShownPath can present them.
        it_ = fs::directory_iterator(user.home / current_.below, ec);
        if (ec) it_ = fs::directory_iterator();
        in_folder_ = true;
        subfolders_.clear();
        if (!quiet_) server.Reply(peer, "Searching: " + ShownPath(user.home_text, current_.below));
        if (peer.closed) return true;
        continue;
      }
      // When a folder is finished, its subfolders are pushed in reverse so the first one found is
      // popped first. For a, b, c the pushes are c, b, a, and a is searched next.
      if (it_ == fs::directory_iterator()) {
        in_folder_ = false;
        if (!quiet_) server.Reply(peer, "-");
        if (peer.closed) return true;
        // Folders at depth kSearchDepth are searched but not descended into.
        if (!no_subfolders_ && current_.depth < kSearchDepth)
          for (auto s = subfolders_.rbegin(); s != subfolders_.rend(); ++s)
            pending_.push_back({current_.below / *s, current_.depth + 1});
        continue;
      }
      // The entry is copied before increment because incrementing changes what *it_ refers to.
      const fs::directory_entry entry = *it_;
      std::error_code ec;
      it_.increment(ec);
      if (ec) it_ = fs::directory_iterator();
      const EntryKind kind = KindOf(entry);
      std::error_code e2;
      // Folders reached through a link are not entered: the search stays in the tree.
      if (kind == EntryKind::kFolder && !entry.is_symlink(e2)) subfolders_.push_back(entry.path().filename());
      // Only files are matched against the pattern; folders are recorded for descent whether or
      // not they match.
      if (kind != EntryKind::kFile || !irc::WildcardMatch(pattern_, NameText(entry.path()))) continue;
      ++found_;
      server.Reply(peer, "Found: " + ShownPath(user.home_text, current_.below / entry.path().filename()));
      if (peer.closed) return true;
      // With -F the search ends at the first match.
      if (first_only_) {
        stop_ = true;
        return Finish(server, peer);
      }
    }
    // A search ends only through Finish; false asks StepJobs for another step.
    return false;
  }

 private:
  struct Folder {
    fs::path below;
    int depth = 0;
  };
  // When the search stopped early, the "-" that closes the current folder is written here because
  // that folder never finished normally. Quiet mode writes none.
  bool Finish(FileServer& server, Peer& peer) {
    if (stop_ && !quiet_) server.Reply(peer, "-");
    if (peer.closed) return true;
    server.Reply(peer, "End of list... " + text::IntToStr(found_) + " files.");
    server.Reply(peer, " ");
    return true;
  }

  std::string pattern_;
  bool first_only_, quiet_, no_subfolders_;
  std::vector<Folder> pending_;
  Folder current_;
  bool in_folder_ = false;
  bool stop_ = false;
  fs::directory_iterator it_;
  std::vector<fs::path> subfolders_;
  long long found_ = 0;
};

class FileServer::ReadJob final : public FileServer::Job {
 public:
  // Opened in binary mode; CmdRead checks failed() before starting the job.
  explicit ReadJob(const fs::path& file) : in_(file, std::ios::binary) {}
  bool failed() const { return !in_.is_open(); }
  bool Step(FileServer& server, Peer& peer) override {
    std::string line;
    for (int n = 0; n < kStepItems && !server.Full(peer); ++n) {
      // getline fails both at end of file and on an error; bad() tells the two apart, so a clean
      // end sends nothing more.
      if (!std::getline(in_, line)) {
        if (in_.bad()) server.Reply(peer, "** Read Error **");
        return true;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      server.Reply(peer, line);
      if (peer.closed) return true;
    }
    return false;
  }

 private:
  std::ifstream in_;
};

// ---- the server -------------------------------------------------------------------------

FileServer::FileServer(Setup setup) : setup_(std::move(setup)) {
  // The default home is "public" under the data folder, as cp874 text, used when the settings
  // store none.
  const std::string home = text::Utf8ToCp874((setup_.data_dir / "public").string());
  options_ = Options::Load(*config::IniFile::Open(DataFile(kSettingsFile)), home);
}

FileServer::~FileServer() {
  // Tokens taken earlier now report dead, so posted tasks and code returning from host calls stop
  // touching this object.
  alive_.End();
  // Cancelled so StepJobs cannot run after destruction.
  if (job_timer_) setup_.sockets.Loop().CancelTimer(job_timer_);
  // Sockets close without events: the listener component goes with the server.
  for (auto& p : peers_) p->closed = true;
  peers_.clear();
  ended_.clear();
  // What the closing sockets still report goes nowhere.
  for (net::ServerSocket* l : {listener_.get()}) {
    if (!l) continue;
    // The callbacks are cleared before the listener is destroyed, so events it raises while
    // closing sockets do not call into this object.
    l->OnAccept = nullptr;
    l->OnRead = nullptr;
    l->OnDisconnect = nullptr;
    l->OnError = nullptr;
  }
  listener_.reset();
  // Drops listeners that Shutdown kept until a release.
  retired_.clear();
}

// Uses the setup's clock when one is given, otherwise the loop's milliseconds.
std::int64_t FileServer::Now() const { return setup_.clock ? setup_.clock() : setup_.sockets.Loop().NowMs(); }

// Without a data folder, the bare name is used.
fs::path FileServer::DataFile(std::string_view name) const {
  return setup_.data_dir.empty() ? fs::path(std::string(name)) : setup_.data_dir / std::string(name);
}

// Keeps the last kLogLines lines for a view attached later and echoes each line to the current
// view.
void FileServer::Log(std::string_view display_line) {
  log_.emplace_back(display_line);
  while (log_.size() > kLogLines) log_.pop_front();
  if (view_) view_->AddLine(display_line);
}

// Settings are reloaded at each open, keeping the current home folder as the fallback.
bool FileServer::Open() {
  if (open_) return true;
  options_ = Options::Load(*config::IniFile::Open(DataFile(kSettingsFile)), options_.default_homedir);
  listener_ = std::make_unique<net::ServerSocket>(setup_.sockets);
  net::ServerSocket& l = *listener_;
  // Port 0 lets the system choose; port() reads the chosen one back.
  l.SetPort(0);
  l.OnAccept = [this](net::SocketComponent&, net::TcpSocket& s) { Accept(s); };
  l.OnRead = [this](net::SocketComponent&, net::TcpSocket& s) {
    // A socket with no live Peer is drained in 512-byte chunks and the data is discarded.
    if (Peer* p = FindPeer(s)) return ReadFrom(*p);
    char scrap[512];  // a connection we have let go of: what it still sends is dropped
    while (s.Receive(scrap, sizeof scrap) > 0) {}
  };
  l.OnDisconnect = [this](net::SocketComponent&, net::TcpSocket& s) {
    if (Peer* p = FindPeer(s)) Disconnect(*p, true);
  };
  // Errors are always logged, but a peer is disconnected only when its socket is no longer
  // connected.
  l.OnError = [this](net::SocketComponent&, net::TcpSocket* s, const std::string& message) {
    Log(Line(display::kErrorMessage, message));
    if (s && !s->Connected())
      if (Peer* p = FindPeer(*s)) Disconnect(*p, true);
  };
  try {
    // Listen throws SocketError on failure; the listener is dropped and the server stays closed.
    l.Listen(5);
  } catch (const net::SocketError& e) {
    Log(Line(display::kErrorMessage, e.what()));
    listener_.reset();
    return false;
  }
  open_ = true;
  const std::string when = setup_.date_time ? setup_.date_time() : DefaultDateTime();
  Log(Line(display::kNotice, "File server opened on " + when));
  Log(Line(display::kNotice, "Max. connections: " + text::IntToStr(l.MaxConnections()) + " " + "Hold queue: 5"));
  signon_.clear();
  // Loads at most 500 signon lines and strips a trailing CR from each.
  const fs::path signon = DataFile(options_.signon_file);
  std::ifstream in(signon, std::ios::binary);
  // Without the file the server still opens; users then get no signon, because SendSignon returns
  // on an empty list.
  if (!in) {
    Log(Line(display::kErrorMessage, "Unable to load MOTD [" + text::Utf8ToCp874(signon.string()) + "]"));
    Separator();
  } else {
    std::string line;
    while (std::getline(in, line) && signon_.size() < 500) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      signon_.push_back(line);
    }
  }
  Log(Line(display::kNotice,
           "IP: " + l.ListeningSocket().LocalAddressText() + " " + "Listening on Port: " + text::IntToStr(port())));
  Log(Line(display::kNotice, "Online & waiting connections..."));
  Separator();
  return true;
}

std::uint16_t FileServer::port() const { return listener_ ? listener_->ListeningSocket().LocalPort() : 0; }

// The nick may come as "Nick!u@h": the full text is kept as irc_address and "Nick" becomes the
// nick.
bool FileServer::Invite(const Invitation& invitation) {
  if (!open_) return false;
  std::string_view nick = invitation.nick;
  std::string irc_address;
  if (const std::size_t bang = nick.find('!'); bang != std::string_view::npos) {
    irc_address = std::string(nick);
    nick = nick.substr(0, bang);
  }
  // An empty nick, or one holding a space, CR or LF, is refused.
  if (nick.empty() || nick.find_first_of(" \r\n") != std::string_view::npos) return false;
  Grant g;
  // The nick is stored lowercased and cut to kMaxNick bytes; lookups compare without case.
  g.nick = text::LowerAZ(nick.substr(0, kMaxNick));
  g.irc_address = irc_address;
  g.network = invitation.network;
  g.home_text = invitation.homedir.empty() ? options_.default_homedir : invitation.homedir;
  g.home = platform::NameToPath(g.home_text);
  // A relative home is resolved against the data folder, and home_text is rewritten to the full
  // path.
  if (g.home.is_relative()) {
    // A folder named without a full path is one in the program's folder.
    g.home = fs::absolute(setup_.data_dir / g.home);
    g.home_text = text::Utf8ToCp874(g.home.string());
  }
  // A negative max_gets means the configured default.
  g.max_gets = invitation.max_gets >= 0 ? invitation.max_gets : options_.default_max_gets;
  // Idle minutes times 60000, e.g. 2 gives 120000 ms. The same limit expires the invitation and
  // the logged-in user.
  g.time_limit_ms = static_cast<std::int64_t>(options_.idle_timeout_minutes) * 60 * 1000;
  g.invited_ms = Now();
  // One invitation per nick: inviting again replaces it and restarts its clock.
  for (auto& existing : invitations_)
    if (existing.nick == g.nick) {
      existing = std::move(g);
      return true;
    }
  invitations_.push_back(std::move(g));
  return true;
}

// "*" addresses every user. Recipients are collected first because Disconnect removes peers from
// peers_.
FileServer::Delivery FileServer::Message(std::string_view nick, std::string_view text, bool disconnect) {
  if (!open_) return Delivery::kNotOpen;
  std::vector<Peer*> to;
  for (auto& p : peers_)
    if (p->user && !p->closed && (nick == "*" || text::EqualsNoCase(p->user->nick, nick))) to.push_back(p.get());
  if (to.empty()) return Delivery::kNotConnected;
  Log(Line(display::kServerNotices, text::Cat({nick, ": ", text})));
  for (Peer* p : to) {
    // A recipient may already have closed during the host event of an earlier recipient's
    // disconnect.
    if (p->closed) continue;
    Reply(*p, text);
    if (disconnect && !p->closed) Disconnect(*p, false);
  }
  return Delivery::kSent;
}

// Only every kIdleCheckTicks-th call runs the idle check.
void FileServer::Tick() {
  if (++ticks_ < kIdleCheckTicks) return;
  ticks_ = 0;
  CheckIdle();
}

void FileServer::CheckIdle() {
  if (!open_) return;
  const std::int64_t now = Now();
  try {
    // A snapshot is taken because Disconnect moves peers out of peers_ while the loop runs.
    std::vector<Peer*> snapshot;
    for (auto& p : peers_) snapshot.push_back(p.get());
    for (Peer* p : snapshot) {
      if (p->closed) continue;
      if (p->user) {
        Grant& u = *p->user;
        const std::int64_t idle = now - u.last_activity_ms;
        // With a 120000 ms limit, idle time of 90000 ms or more sends one warning and sets warned;
        // 120000 ms disconnects. HandleLine clears warned on activity.
        if (idle >= u.time_limit_ms) {
          Log(Line(display::kNotice, "Disconnecting idle connection for " + u.nick + " (" + p->address + ")"));
          Disconnect(*p, false);
        } else if (idle >= u.time_limit_ms - 30000 && !u.warned) {
          u.warned = true;
          Reply(*p, "\x03Idle connection will timeout in approximately 30 seconds\x03");
        }
      } else if (now - p->arrived_ms >= static_cast<std::int64_t>(options_.idle_timeout_minutes) * 60 * 1000) {
        Log(Line(display::kNotice, "Disconnecting idle/invalidated connection for " + p->address));
        Disconnect(*p, false);
      }
    }
    // Expired invitations are erased; the index advances only when nothing was erased.
    for (std::size_t i = 0; i < invitations_.size();) {
      const Grant& g = invitations_[i];
      if (now - g.invited_ms >= g.time_limit_ms) {
        Log(Line(display::kNotice, "Cancelling connection for " + g.nick + " (" + g.nick + ")"));
        invitations_.erase(invitations_.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  } catch (const std::exception&) {
    Log(Line(display::kErrorMessage, "Unable to complete idle timout check"));
  }
}

// Drops invitations and closes each peer directly, with no host close event or per-user log line.
// The listener is closed and kept in retired_ until the posted release frees it.
void FileServer::Shutdown() {
  if (!open_) return;
  open_ = false;
  invitations_.clear();
  std::vector<Peer*> snapshot;
  for (auto& p : peers_) snapshot.push_back(p.get());
  for (Peer* p : snapshot) {
    if (p->closed) continue;
    try {
      ClosePeer(*p);
    } catch (const net::SocketError&) {
      Log(Line(display::kNotice, "101"));
    }
  }
  if (view_) view_->UsersChanged();
  listener_->Close();
  retired_.push_back(std::move(listener_));
  const std::string when = setup_.date_time ? setup_.date_time() : DefaultDateTime();
  Log(Line(display::kNotice, "File server closed on " + when));
  Separator();
  PostRelease();
}

void FileServer::DisconnectUser(std::string_view nick) {
  if (Peer* p = FindUser(nick)) Disconnect(*p, false);
}

// The in-memory options are replaced even when saving fails; the result reports the save.
bool FileServer::SetOptions(const Options& options) {
  options_ = options;
  return options_.Save(*config::IniFile::Open(DataFile(kSettingsFile)));
}

// Closed peers are left out.
std::vector<const Grant*> FileServer::users() const {
  std::vector<const Grant*> out;
  for (const auto& p : peers_)
    if (p->user && !p->closed) out.push_back(p->user.get());
  return out;
}

int FileServer::connection_count() const {
  return static_cast<int>(std::count_if(peers_.begin(), peers_.end(), [](const auto& p) { return !p->closed; }));
}

// Gives 0 for an unknown nick or a disconnected socket.
std::size_t FileServer::queued_bytes(std::string_view nick) {
  const Peer* p = FindUser(nick);
  return p && p->socket->Connected() ? p->socket->PendingOutput() : 0;
}

// Counts the partial line still in the assembler plus the lines queued behind a job.
std::size_t FileServer::buffered_input(std::string_view nick) {
  const Peer* p = FindUser(nick);
  if (!p) return 0;
  std::size_t n = p->assembler.buffered();
  for (const auto& l : p->queue) n += l.size();
  return n;
}

// True when the user has a job held up by a full output buffer.
bool FileServer::waiting_for_reader(std::string_view nick) {
  const Peer* p = FindUser(nick);
  return p && p->job && Full(*p);
}

// Closed peers are skipped, so late socket events for them find nothing.
FileServer::Peer* FileServer::FindPeer(const net::TcpSocket& socket) {
  for (auto& p : peers_)
    if (p->socket == &socket && !p->closed) return p.get();
  return nullptr;
}

FileServer::Peer* FileServer::FindUser(std::string_view nick) {
  for (auto& p : peers_)
    if (p->user && !p->closed && text::EqualsNoCase(p->user->nick, nick)) return p.get();
  return nullptr;
}

// ---- connections ------------------------------------------------------------------------

void FileServer::Accept(net::TcpSocket& socket) {
  const std::string address = socket.PeerAddressText();
  // One address holds at most one connection: a second one closes both.
  for (auto& p : peers_) {
    if (p->closed || p->address != address) continue;
    // A logged-in user is closed through Disconnect (host event and log line); a pending one is
    // closed directly.
    if (p->user) {
      Disconnect(*p, false);
    } else {
      Log(Line(display::kNotice, "Killing attempted duplicate connection from " + address));
      ClosePeer(*p);
    }
    // The new socket is closed as well and no Peer is made for it; the loop stops at the first
    // match.
    socket.Close();
    return;
  }
  auto peer = std::make_unique<Peer>();
  peer->socket = &socket;
  peer->address = address;
  peer->arrived_ms = Now();
  Peer& p = *peer;
  peers_.push_back(std::move(peer));
  Log(Line(display::kNotice, "Received connection from " + address));
  Reply(p, kNickPrompt);
}

void FileServer::ReadFrom(Peer& peer) {
  // While a listing runs or lines wait, nothing more is taken: the rest stays with the
  // system, and the job's end reads on.
  if (peer.closed || peer.job || !peer.queue.empty()) return;
  net::TcpSocket& s = *peer.socket;
  char buffer[kFloodDiscard];
  // More than kFloodBytes waiting counts as flooding: up to kFloodDiscard bytes are drained, a
  // notice is sent, and the peer is disconnected.
  if (s.BytesAvailable() > kFloodBytes) {
    s.Receive(buffer, kFloodDiscard);
    Reply(peer,
          "\x02"
          "Disconnected for flooding!\x02");
    if (!peer.closed) Disconnect(peer, false);
    return;
  }
  // At most kFloodBytes are taken per read.
  const std::size_t n = s.Receive(buffer, kFloodBytes);
  if (n == 0) return;
  // Received bytes are counted only for logged-in users.
  if (peer.user) peer.user->bytes_received += n;
  // Lines end at CR or at LF.
  std::replace(buffer, buffer + n, '\r', '\n');
  peer.assembler.Append(std::string_view(buffer, n));
  // Empty lines are dropped, so "dir\r\n", which becomes "dir\n\n", queues only "dir".
  peer.assembler.ProcessLines([&peer](std::string& line) {
    if (!line.empty()) peer.queue.push_back(line);
    return true;
  });
  RunQueue(peer);
}

// Stops when a line starts a job; the remaining lines wait until StepJobs finishes that job.
void FileServer::RunQueue(Peer& peer) {
  while (!peer.closed && !peer.job && !peer.queue.empty()) {
    // The line is popped before handling because HandleLine may close the peer, which clears the
    // queue.
    const std::string line = std::move(peer.queue.front());
    peer.queue.pop_front();
    HandleLine(peer, line);
  }
}

// The command word ends at the first NUL, space, CR or LF.
void FileServer::HandleLine(Peer& peer, std::string_view line) {
  line = text::UpToLineBreak(line);
  const std::size_t end = line.find_first_of(std::string_view("\0 \r\n", 4));
  const std::string_view word = line.substr(0, end);
  // A pending peer logs in only with the nick of an invitation whose peer_address is still
  // "Unvalidated"; Login overwrites that with the peer's address.
  if (!peer.user) {
    for (std::size_t i = 0; i < invitations_.size(); ++i)
      if (text::EqualsNoCase(invitations_[i].nick, word) && invitations_[i].peer_address == "Unvalidated")
        return Login(peer, i);
    // Anything else repeats the nick prompt.
    return Reply(peer, kNickPrompt);
  }
  // The host event may refuse the line or close the peer. Only a line that passes counts as
  // activity and clears the idle warning.
  if (!Raise(peer, irc::kOnFservText, line) || peer.closed) return;
  peer.user->last_activity_ms = Now();
  peer.user->warned = false;
  // The arguments are everything after the first separator byte.
  Dispatch(peer, word, end == std::string_view::npos ? std::string_view() : line.substr(end + 1));
}

// The invitation moves into the peer and leaves the list, so one invitation admits a single
// connection.
void FileServer::Login(Peer& peer, std::size_t invitation) {
  peer.user = std::make_unique<Grant>(std::move(invitations_[invitation]));
  invitations_.erase(invitations_.begin() + static_cast<std::ptrdiff_t>(invitation));
  Grant& u = *peer.user;
  u.peer_address = peer.address;
  u.last_activity_ms = Now();
  // A user invited by bare nick gets "*@" plus the peer address as irc_address.
  if (u.irc_address.empty()) u.irc_address = "*@" + peer.address;
  Log(Line(display::kNotice, u.nick + " (" + peer.address + ") has logged in."));
  if (view_) view_->UsersChanged();
  // Raise runs host code that may destroy the server or close the peer, so both are checked
  // afterwards.
  const auto alive = alive_.token();
  // The signon is sent only when the login event allows it; the current-directory line follows in
  // either case.
  if (Raise(peer, irc::kOnFservLogin, {})) {
    if (!alive.alive() || peer.closed) return;
    SendSignon(peer);
  }
  if (!alive.alive() || peer.closed) return;
  Reply(peer, std::string("Current directory is ") + kMark + ShownPath(u.home_text, u.current) + "/" + kMark);
}

// Lines are copied so the host can expand them per user when the network has a server. If
// expansion fails, nothing is sent.
void FileServer::SendSignon(Peer& peer) {
  if (signon_.empty()) return;
  const std::string network = peer.user->network;
  std::vector<std::string> lines = signon_;
  if (setup_.host.HasServer(network) && !setup_.host.ExpandSignon(network, lines, peer.user->nick)) {
    Log(Line(display::kErrorMessage, "Error in MOTD"));
    return;
  }
  const auto alive = alive_.token();
  for (const std::string& l : lines) {
    // A line starting with '/' runs as a host command on the network instead of being sent to the
    // user.
    if (!l.empty() && l.front() == '/') {
      setup_.host.RunCommand(network, l);
      if (!alive.alive()) return;
    } else {
      Reply(peer, l);
    }
    if (peer.closed) return;
  }
}

void FileServer::Dispatch(Peer& peer, std::string_view word, std::string_view rest) {
  switch (kCommandTable.Find(word)) {
    case kHelp: return CmdHelp(peer, rest);
    case kGet: return CmdGet(peer, rest, false);
    case kTGet: return CmdGet(peer, rest, true);
    case kDir: return CmdDir(peer, rest);
    case kChangeDir: return CmdChangeDir(peer, rest);
    case kRead: return CmdRead(peer, rest);
    case kExit: return Disconnect(peer, false);
    case kWhereIs: return CmdWhereIs(peer, rest);
    default: Reply(peer, text::Cat({"*** Unimplemented command ** [", word, "]"}));
  }
}

// by_peer means the remote end closed. In that case no close event is raised and the close is
// always logged; otherwise kOnFservClose decides whether it is logged.
void FileServer::Disconnect(Peer& peer, bool by_peer) {
  if (peer.closed) return;
  if (peer.user) {
    const Grant user = *peer.user;
    // Marked closed while the host event runs, so a Disconnect or Reply reached from it does
    // nothing.
    peer.closed = true;
    if (view_) view_->UsersChanged();
    const auto alive = alive_.token();
    bool log_it = true;
    if (!by_peer) {
      log_it = setup_.host.RaiseEvent(user.network, irc::kOnFservClose, user.nick, user.irc_address, {});
      if (!alive.alive()) return;
    }
    if (log_it) Log(Line(display::kNotice, "Connection closed for " + user.nick));
  } else {
    Log(Line(display::kNotice, "Invalidated connection closed for   (" + peer.address + ") "));
  }
  peer.closed = false;
  ClosePeer(peer);
}

// Drops the job and queued lines, then moves the Peer into ended_ so references held by callers
// stay valid until the posted release. A peer not found in peers_ returns before its socket is
// closed again.
void FileServer::ClosePeer(Peer& peer) {
  peer.closed = true;
  peer.job.reset();
  peer.queue.clear();
  const auto it = std::find_if(peers_.begin(), peers_.end(), [&](const auto& p) { return p.get() == &peer; });
  if (it == peers_.end()) return;
  ended_.push_back(std::move(*it));
  peers_.erase(it);
  PostRelease();
  peer.socket->Close();
}

// At most one release is posted at a time; the token makes it a no-op after destruction.
void FileServer::PostRelease() {
  if (release_posted_) return;
  release_posted_ = true;
  setup_.sockets.Loop().Post([this, token = alive_.token()] {
    if (token.alive()) ReleaseEnded();
  });
}

void FileServer::ReleaseEnded() {
  release_posted_ = false;
  ended_.clear();
  retired_.clear();
}

// CR, LF and NUL are dropped, and the text is cut to kMaxReply-2 bytes so the line with its CRLF
// is at most kMaxReply. Send errors are logged, not thrown.
void FileServer::Reply(Peer& peer, std::string_view text) {
  if (peer.closed || !peer.socket->Connected()) return;
  std::string line;
  line.reserve(kMaxReply);
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\0') continue;
    if (line.size() == kMaxReply - 2) break;
    line += c;
  }
  line += "\r\n";
  try {
    peer.socket->SendString(line);
  } catch (const net::SocketError& e) {
    Log(Line(display::kErrorMessage, e.what()));
  }
}

// Jobs and StepJobs pause a peer while this holds.
bool FileServer::Full(const Peer& peer) const { return peer.socket->PendingOutput() >= kOutputHighWater; }

// The host event may suppress the reply.
void FileServer::ErrorReply(Peer& peer, std::string_view text) {
  if (Raise(peer, irc::kOnFservUserErr, text) && !peer.closed) Reply(peer, text);
}

// Requires a logged-in peer, since it dereferences user.
bool FileServer::Raise(Peer& peer, int event_id, std::string_view text) {
  const Grant& u = *peer.user;
  return setup_.host.RaiseEvent(u.network, event_id, u.nick, u.irc_address, text);
}

// ---- commands ---------------------------------------------------------------------------

void FileServer::CmdHelp(Peer& peer, std::string_view topic) {
  Log(Line(display::kInformation, peer.user->nick + ": help " + std::string(topic)));
  // Reads section "HELP" for no topic, or "HELP <TOPIC>", e.g. "help get" reads "HELP GET". Keys
  // "1" up to the section's key count are read in order.
  auto ini = config::IniFile::Open(DataFile(kHelpFile));
  const auto section_lines = [&](const std::string& section) {
    std::vector<std::string> lines;
    const std::size_t count = ini->Keys(section).size();
    for (std::size_t i = 1; i <= count; ++i)
      lines.push_back(ini->ReadString(section, text::IntToStr(static_cast<long long>(i))));
    return lines;
  };
  const std::string_view first = FirstWord(TrimSpaces(topic));
  std::vector<std::string> lines = section_lines(first.empty() ? "HELP" : "HELP " + text::UpperAZ(first));
  // Falls back to "HELP UNKNOWN", then to a fixed line.
  if (lines.empty()) lines = section_lines("HELP UNKNOWN");
  if (lines.empty()) lines.push_back("No help for " + std::string(topic));
  for (const std::string& l : lines) {
    Reply(peer, l);
    if (peer.closed) return;
  }
  Reply(peer, " ");
}

void FileServer::CmdGet(Peer& peer, std::string_view name, bool tsend) {
  Grant& u = *peer.user;
  Log(Line(display::kInformation, u.nick + ": get " + std::string(name)));
  name = TrimSpaces(name);
  // The name is resolved from the user's current folder, and the result must stay inside home
  // before anything on disk is checked.
  const auto below = ResolveBelowHome(u.home, u.current, name);
  if (!below || !StaysInside(u.home, *below))
    return Reply(peer, "You do not have permission to access " + std::string(name));
  const fs::path file = u.home / *below;
  const std::string shown = ShownPath(u.home_text, *below);
  std::error_code ec;
  if (name.empty() || !fs::is_regular_file(file, ec)) return ErrorReply(peer, "File not found: " + shown);
  // With no server for the user's network, the request ends without a reply.
  if (!setup_.host.HasServer(u.network)) return;
  const auto alive = alive_.token();
  // The host may refuse the get through kOnFservGet.
  if (!Raise(peer, irc::kOnFservGet, text::Utf8ToCp874(file.string())) || !alive.alive() || peer.closed) return;
  Reply(peer, std::string("ส่งอยู่ "_cp874) + kMark + shown + kMark);
  // Copies are taken so the arguments do not refer into the Grant while SendFile runs host code.
  const std::string network = u.network, nick = u.nick;
  setup_.host.SendFile(network, nick, file, tsend);
  if (!alive.alive() || peer.closed) return;
  // With max_gets 5, the fifth get brings the count to 5 and closes the connection; with 0, the
  // first get does.
  if (++u.get_count < u.max_gets) return;
  if (!Raise(peer, irc::kOnFservMaxGet, {}) || !alive.alive() || peer.closed) return;
  Reply(peer, "Maximum session downloads requested. Closing Connection");
  Disconnect(peer, false);
}

void FileServer::CmdChangeDir(Peer& peer, std::string_view arg) {
  Grant& u = *peer.user;
  // The log shows the argument lowercased; an empty argument does nothing and sends no reply.
  Log(Line(display::kInformation, u.nick + ": cd " + text::LowerAZ(arg)));
  arg = TrimSpaces(arg);
  if (arg.empty()) return;
  const auto below = ResolveBelowHome(u.home, u.current, arg);
  if (!below) return ErrorReply(peer, "You do not have permission to use " + std::string(arg));
  const std::string shown = ShownPath(u.home_text, *below);
  // Refused before anything is looked at: what lies outside is not even confirmed to exist.
  if (!StaysInside(u.home, *below)) return ErrorReply(peer, "You do not have permission to use " + shown);
  std::error_code ec;
  if (!fs::is_directory(u.home / *below, ec)) return ErrorReply(peer, "Invalid directory " + shown);
  // The current folder is stored relative to home.
  u.current = *below;
  Reply(peer, std::string("Current directory is now ") + kMark + shown + "/" + kMark);
  if (!peer.closed) Reply(peer, " ");
}

void FileServer::CmdRead(Peer& peer, std::string_view name) {
  Grant& u = *peer.user;
  Log(Line(display::kInformation, u.nick + ": read " + std::string(name)));
  name = TrimSpaces(name);
  const auto below = ResolveBelowHome(u.home, u.current, name);
  if (!below || !StaysInside(u.home, *below))
    return Reply(peer, "You do not have permission to access " + std::string(name));
  const fs::path file = u.home / *below;
  std::error_code ec;
  if (name.empty() || !fs::is_regular_file(file, ec))
    return Reply(peer, "File not found: " + ShownPath(u.home_text, *below));
  // Only ".txt" files (any case) can be read; the contents are sent line by line through a
  // ReadJob.
  if (!text::EqualsNoCase(file.extension().string(), ".txt"))
    return Reply(peer, "ERROR: READ can only be used with text (.txt) files.");
  auto job = std::make_unique<ReadJob>(file);
  if (job->failed()) return Reply(peer, "** Read Error **");
  StartJob(peer, std::move(job));
}

void FileServer::CmdDir(Peer& peer, std::string_view args) {
  Grant& u = *peer.user;
  Log(Line(display::kInformation, u.nick + ": dir " + std::string(args)));
  bool wide = false;
  std::string_view pattern;
  // -w or /w selects wide output. Other options get an "Unknown parameter" reply but the command
  // goes on. The last plain word is the pattern.
  for (std::string_view w : Words(args)) {
    if (w.front() == '-' || w.front() == '/') {
      if (w.size() == 2 && text::ToLowerAZ(w[1]) == 'w')
        wide = true;
      else
        Reply(peer, "Unknown parameter: " + std::string(w.substr(1)));
      if (peer.closed) return;
    } else {
      pattern = w;
    }
  }
  if (pattern.empty()) pattern = "*.*";
  // The last name may hold wildcards; a name without them that is a folder lists it.
  std::string_view folder_part, name_part = pattern;
  if (const std::size_t cut = pattern.find_last_of("/\\"); cut != std::string_view::npos) {
    folder_part = pattern.substr(0, cut + 1);
    name_part = pattern.substr(cut + 1);
  }
  // With wildcards only the folder part is resolved; without them the whole pattern is, since it
  // may name a folder.
  auto below = ResolveBelowHome(u.home, u.current, HasWildcard(name_part) ? folder_part : pattern);
  std::string wildcard(HasWildcard(name_part) ? name_part : "*");
  std::error_code ec;
  if (below && !HasWildcard(name_part) && !fs::is_directory(u.home / *below, ec)) {
    // One file named outright: its folder, that name.
    wildcard = text::Utf8ToCp874(below->filename().string());
    *below = below->parent_path();
  }
  if (!below || !StaysInside(u.home, *below))
    return Reply(peer, "You do not have permission to use " + std::string(pattern));
  // "*.*" matches as "*" and is shown back as "*.*".
  if (wildcard == "*.*") wildcard = "*";
  Reply(peer, "Directory of " + ShownPath(u.home_text, *below) + "/" + (wildcard == "*" ? "*.*" : wildcard));
  if (peer.closed) return;
  StartJob(peer, std::make_unique<ListJob>(u.home / *below, wildcard, wide));
}

void FileServer::CmdWhereIs(Peer& peer, std::string_view args) {
  Grant& u = *peer.user;
  Log(Line(display::kInformation, u.nick + ": whereis " + std::string(args)));
  bool first = false, quiet = false, no_subfolders = false;
  std::string_view pattern;
  // Option letters can be combined, as in "-fq"; each unknown letter gets its own reply.
  for (std::string_view w : Words(args)) {
    if (w.front() != '-') {
      pattern = w;
      continue;
    }
    for (char c : w.substr(1)) {
      switch (text::ToUpperAZ(c)) {
        case 'F': first = true; break;
        case 'Q': quiet = true; break;
        case 'S': no_subfolders = true; break;
        default: Reply(peer, "***Unknown parameter: " + std::string(1, c));
      }
      if (peer.closed) return;
    }
  }
  if (pattern.empty()) pattern = "*.*";
  std::string_view folder_part, name_part = pattern;
  if (const std::size_t cut = pattern.find_last_of("/\\"); cut != std::string_view::npos) {
    folder_part = pattern.substr(0, cut + 1);
    name_part = pattern.substr(cut + 1);
  }
  const auto below = ResolveBelowHome(u.home, u.current, folder_part);
  // The name part must be non-empty and free of NUL, CR and LF.
  if (!below || !StaysInside(u.home, *below) || name_part.empty() ||
      name_part.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos)
    return Reply(peer, "You do not have permission to use " + std::string(pattern));
  std::string wildcard(name_part == "*.*" ? "*" : name_part);
  StartJob(peer, std::make_unique<SearchJob>(*below, std::move(wildcard), first, quiet, no_subfolders));
}

// ---- jobs -------------------------------------------------------------------------------

void FileServer::StartJob(Peer& peer, std::unique_ptr<Job> job) {
  // Starting a job arms the step timer with no delay.
  peer.job = std::move(job);
  ScheduleJobs(0);
}

void FileServer::ScheduleJobs(std::int64_t delay_ms) {
  // Only one timer is pending at a time; calls while one is armed do nothing.
  if (job_timer_) return;
  job_timer_ = setup_.sockets.Loop().AddTimer(delay_ms, false, [this] {
    job_timer_ = 0;
    StepJobs();
  });
}

// Gives each peer with a job at most one step per timer run, in peers_ order, over a snapshot
// because steps may close peers.
void FileServer::StepJobs() {
  const auto alive = alive_.token();
  bool more = false, waiting = false;
  std::vector<Peer*> snapshot;
  for (auto& p : peers_) snapshot.push_back(p.get());
  for (Peer* p : snapshot) {
    if (!alive.alive()) return;
    if (p->closed || !p->job) continue;
    // A job whose socket has disconnected is dropped without a step.
    if (!p->socket->Connected()) {
      p->job.reset();
      continue;
    }
    // A user that does not read what it was sent holds its own work up, nobody else's.
    if (Full(*p)) {
      waiting = true;
      continue;
    }
    if (!p->job->Step(*this, *p)) {
      more = true;
      continue;
    }
    if (!alive.alive()) return;
    if (p->closed) continue;
    p->job.reset();
    // Lines typed meanwhile, then what the system still holds.
    RunQueue(*p);
    // ReadFrom refused input while the job ran, so a read is posted to take what the system still
    // holds; it runs only if the peer is still in peers_ and open.
    if (!p->closed && !p->job)
      setup_.sockets.Loop().Post([this, token = alive_.token(), p] {
        if (!token.alive()) return;
        for (auto& again : peers_)
          if (again.get() == p && !p->closed) return ReadFrom(*p);
      });
    if (!p->closed && p->job) more = true;
  }
  // Steps again at once while work remains, after 50 ms when every job is waiting on output, and
  // not at all otherwise.
  if (more)
    ScheduleJobs(0);
  else if (waiting)
    ScheduleJobs(50);
}

}  // namespace torva::fserve
