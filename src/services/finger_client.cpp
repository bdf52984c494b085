/*
 * FingerHistory keeps recent finger addresses in a settings file. FingerClient runs one request at
 * a time over a single client socket, whose callbacks are set up in the constructor. Finger and
 * DnsLookup mark the client busy and remember the output. A finger request then moves through the
 * socket's connect, read and disconnect events, while a name lookup chains two asynchronous
 * lookups that end in DnsFound or DnsFailed. Handlers reached through output lines and callbacks
 * may destroy the client, so methods that call out take a liveness token and stop once it reports
 * the client gone.
 */
#include "services/finger_client.h"

#include <algorithm>
#include <array>

#include "config/ini_file.h"
#include "irc/event_ids.h"
#include "irc/server_window.h"
#include "irc/session_hooks.h"
#include "net/address.h"
#include "services/control_bytes.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"
#include "text/cp874.h"

namespace torva::services {

using namespace torva::text::literals;

namespace {

bool DigitsAndDots(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

// ---- history ----------------------------------------------------------------------------

FingerHistory FingerHistory::Load(const std::filesystem::path& settings_file) {
  FingerHistory h;
  h.entries_ = config::IniFile::Open(settings_file)->ReadList(kFingerSection, kFingerCountKey, kFingerEntryPrefix);
  // A file edited by hand may list more than kMaxEntries; the extra entries at the end, the
  // oldest, are dropped.
  if (h.entries_.size() > kMaxEntries) h.entries_.resize(kMaxEntries);
  return h;
}

bool FingerHistory::Save(const std::filesystem::path& settings_file) const {
  return config::IniFile::Open(settings_file)->Update([&](config::IniDocument& doc) {
    // Deleting the section first removes numbered keys left over from a longer earlier list.
    doc.DeleteSection(kFingerSection);
    long long n = 0;
    for (const std::string& entry : entries_) {
      // Empty entries get no number, so the keys stay contiguous: the entries "a", "", "b" become
      // fngr1 and fngr2 with a count of 2.
      if (entry.empty()) continue;
      // A failed write returns false at once, and the count is then never written.
      if (!doc.WriteString(kFingerSection, text::Cat({kFingerEntryPrefix, text::IntToStr(++n)}), entry)) return false;
    }
    // The count is written last and equals the number of keys written.
    return doc.WriteInteger(kFingerSection, kFingerCountKey, n);
  });
}

void FingerHistory::Add(std::string_view address) {
  // Lower-cased first, so "Bob@Host" and "bob@host" make one entry.
  std::string entry = text::LowerAZ(address);
  // Removing any equal entry before the insert keeps each address listed once.
  std::erase(entries_, entry);
  entries_.insert(entries_.begin(), std::move(entry));
  // Adding to a full list of 25 drops the 26th entry, the oldest.
  if (entries_.size() > kMaxEntries) entries_.resize(kMaxEntries);
}

// ---- client -----------------------------------------------------------------------------

std::string_view FingerClient::ProgressWord(net::SocketProgress code) {
  // Indexed by the numeric value of the progress code, so the order of the words must follow the
  // order of the codes.
  static constexpr std::array<std::string_view, 11> kWords = {
      "หยุดเฉยๆ"_cp874, "Looking up host", "กำลงติดต่อ"_cp874, "เชื่อมต่อ"_cp874, "กำลังรอ"_cp874, "ยังอ่าน"_cp874,
      "ส่งอยู่"_cp874,    "Closed",          "Timed Out",      "Accepted",     "Error",
  };
  const auto i = static_cast<std::size_t>(code);
  // A code past the table's 11 words gives an empty state text.
  return i < kWords.size() ? kWords[i] : std::string_view();
}

FingerClient::FingerClient(net::SocketLayer& layer) : socket_(layer) {
  socket_.SetService("finger");
  socket_.SetTimeOut(kTimeOutSeconds);
  // Each socket event is routed to a member handler; the lambdas capture this and are held by
  // socket_, which is destroyed with the client.
  socket_.OnConnect = [this](net::SocketComponent&, net::TcpSocket& s) { Connected(s); };
  socket_.OnRead = [this](net::SocketComponent&, net::TcpSocket& s) { Readable(s); };
  socket_.OnDisconnect = [this](net::SocketComponent&, net::TcpSocket&) { Disconnected(); };
  socket_.OnTimeOut = [this](net::SocketComponent&, net::TcpSocket*) { TimedOut(); };
  socket_.OnInfo = [this](net::SocketComponent&, net::SocketProgress code, net::TcpSocket*) {
    SetState(std::string(ProgressWord(code)));
  };
}

FingerClient::~FingerClient() {
  // With the owner's callbacks cleared first, closing the socket below calls none of them.
  on_busy_changed = nullptr;
  on_state_text = nullptr;
  on_history_changed = nullptr;
  socket_.OnInfo = nullptr;
  // The socket is marked cancelled before it is closed, as TimedOut also does.
  socket_.SetCancelled(true);
  CloseQuietly();
}

void FingerClient::SetState(std::string state) {
  state_text_ = std::move(state);
  if (on_state_text) on_state_text(state_text_);
}

void FingerClient::BecomeBusy(LookupOutput& output, Mode mode) {
  // Only a pointer is kept: every later line of the request goes through it, so the output must
  // outlive the request.
  output_ = &output;
  mode_ = mode;
  busy_ = true;
  if (on_busy_changed) on_busy_changed(true);
}

void FingerClient::BecomeIdle() {
  // The busy callback may destroy the client, so "Idle" is set only while the token reports it
  // alive.
  const auto alive = alive_.token();
  busy_ = false;
  mode_ = Mode::kNone;
  // The server window is forgotten, so it is held no longer than one lookup.
  dns_server_ = nullptr;
  if (on_busy_changed) on_busy_changed(false);
  if (alive.alive()) SetState("Idle");
}

// Before the first request output_ is null, and the line is dropped.
void FingerClient::Error(std::string_view message) {
  if (output_) output_->Line(display::kErrorMessage, message);
}

void FingerClient::Info(std::string_view text) {
  if (output_) output_->Line(display::kInformation, text);
}

void FingerClient::Separator() {
  if (output_) output_->Separator();
}

void FingerClient::CloseQuietly() {
  // With no open socket there is nothing to close. An error from the close is swallowed, because
  // each caller is already ending the request.
  if (!socket_.Socket()) return;
  try {
    socket_.Close();
  } catch (const std::exception&) {}
}

void FingerClient::Finger(LookupOutput& output, std::string_view address) {
  // A request made while busy is refused on its own output, which leaves the running request's
  // output and state untouched.
  if (busy_) {
    output.Line(display::kErrorMessage, "Busy... wait for process to finish.");
    output.Separator();
    return;
  }
  // The client is marked busy before the address is checked, so a bad address still goes through
  // BecomeIdle and its busy callback.
  BecomeBusy(output, Mode::kFinger);
  if (address.starts_with('~')) address.remove_prefix(1);
  // Only the text before the first line break is used.
  address = text::UpToLineBreak(address);
  if (address.empty() || address.find('@') == std::string_view::npos) {
    // The output is taken before BecomeIdle, whose callback may change the client; the error lines
    // then go to it directly.
    LookupOutput& out = *output_;
    BecomeIdle();
    out.Line(display::kErrorMessage,
             address.empty() ? "Please supply a person to finger" : "No Local Host names allowed");
    out.Line(display::kErrorMessage, "Format is user@host");
    out.Separator();
    return;
  }
  // Split at the first '@': "a@b@c" gives the user "a" and the host "b@c".
  const std::size_t at = address.find('@');
  user_ = std::string(address.substr(0, at));
  host_ = std::string(address.substr(at + 1));
  // Whatever an earlier reply left unended belongs to that reply, not this one.
  reply_.clear();
  reply_bytes_ = 0;
  Info(text::Cat({"Connecting to ", host_}));
  if (DigitsAndDots(host_))
    socket_.SetAddress(host_);
  else
    socket_.SetHost(host_);
  // Kept locally: a handler run during Open or BecomeIdle may start another request with a
  // different output, and the separator belongs to this one. It is written only while the client
  // is alive.
  LookupOutput& out = *output_;
  const auto alive = alive_.token();
  try {
    socket_.Open();
  } catch (const net::SocketError& e) {
    Error(e.what());
    BecomeIdle();
  }
  if (alive.alive()) out.Separator();
}

void FingerClient::Connected(net::TcpSocket& socket) {
  // A connect event while no finger is running is ignored.
  if (mode_ != Mode::kFinger) return;
  // A failed connect arrives here with a nonzero error instead of as an exception.
  if (socket.LastError() != 0) {
    // Said in the output too: a request made by a command has no state label to read.
    const std::string message = socket.LastErrorText();
    CloseQuietly();
    Error(message);
    Separator();
    BecomeIdle();
    return;
  }
  Info(text::Cat({"Finger client connected to ", socket_.Host(), "  (", socket_.Address(), ")"}));
  // The query is the user followed by a blank and CRLF, so "bob" sends "bob \r\n".
  std::string query = text::Cat({user_, " \r\n"});
  // Cut to 255 bytes; for a user name of 300 bytes this keeps 255 bytes of the name and drops the
  // line ending.
  if (query.size() > kMaxQueryBytes) query.resize(kMaxQueryBytes);
  try {
    socket.SendString(query);
  } catch (const net::SocketError& e) {
    Error(e.what());
    CloseQuietly();
    BecomeIdle();
    return;
  }
  // A peer that accepts and then stays silent ends the request after the same time-out.
  socket_.StartTimeOut();
}

void FingerClient::ShowReplyLine(std::string_view line) { Info(ControlBytesAsText(line)); }

void FingerClient::Readable(net::TcpSocket& socket) {
  const auto alive = alive_.token();
  std::array<char, kReadBytes> buffer;
  // Receive is called until it returns zero, so each readable event drains the socket.
  for (;;) {
    std::size_t n = 0;
    try {
      n = socket.Receive(buffer.data(), buffer.size());
    } catch (const net::SocketError& e) {
      // The token is checked before any member is used, since the client may already be gone.
      if (!alive.alive()) return;
      Error(e.what());
      CloseQuietly();
      if (alive.alive() && busy_) BecomeIdle();
      return;
    }
    if (!alive.alive() || n == 0) return;
    if (mode_ != Mode::kFinger) continue;  // after a time-out: drained, not shown
    // Each chunk restarts the time-out, so only silence ends the request, never a long reply.
    socket_.StartTimeOut();
    reply_bytes_ += n;
    // All reply bytes are counted, line ends included. Once the total passes 262144 bytes, the
    // chunk that crossed the limit is discarded and the connection is closed.
    if (reply_bytes_ > kMaxReplyBytes) {
      Error("Finger reply too long; connection closed");
      Separator();
      CloseQuietly();
      if (alive.alive() && busy_) BecomeIdle();
      return;
    }
    std::string_view data(buffer.data(), n);
    while (!data.empty()) {
      const std::size_t lf = data.find('\n');
      // Room is what the held line can still take; because reply_ stays below kMaxLineBytes, room
      // is at least 1.
      const std::size_t room = kMaxLineBytes - reply_.size();
      // A chunk with no line feed that fits is held until the next read.
      if (lf == std::string_view::npos && data.size() < room) {
        reply_ += data;
        break;
      }
      // With 500 bytes held and 20 new bytes without a line feed, room is 11: those 11 go out with
      // the 500 as one 511-byte piece, and the other 9 are held in the next round.
      if (lf == std::string_view::npos || lf >= room) {
        // A line longer than a display line: shown in pieces.
        reply_ += data.substr(0, room);
        data.remove_prefix(room);
        ShowReplyLine(reply_);
        reply_.clear();
        // Showing a line calls the output, which may end the client; the loop stops at once if it
        // does.
        if (!alive.alive()) return;
        continue;
      }
      reply_ += data.substr(0, lf);
      data.remove_prefix(lf + 1);
      // Dropping the CR of a CRLF ending keeps it from showing as "^M".
      if (!reply_.empty() && reply_.back() == '\r') reply_.pop_back();
      ShowReplyLine(reply_);
      reply_.clear();
      if (!alive.alive()) return;
    }
  }
}

void FingerClient::Disconnected() {
  // Ignored after a time-out and during a name lookup, because those paths end the request
  // themselves.
  if (mode_ != Mode::kFinger) return;
  const auto alive = alive_.token();
  CloseQuietly();
  // Closing may run handlers, so the mode is checked again in case they ended the request or
  // started another one.
  if (!alive.alive() || mode_ != Mode::kFinger) return;
  Info("Process Complete");
  Separator();
  if (history_) {
    // The address is recorded only after a reply has ended normally; Add lower-cases it.
    history_->Add(text::Cat({user_, "@", host_}));
    if (on_history_changed) on_history_changed();
    // The history callback may destroy the client, so BecomeIdle runs only while the client lives.
    if (!alive.alive()) return;
  }
  BecomeIdle();
}

void FingerClient::TimedOut() {
  if (mode_ != Mode::kFinger) return;  // a lookup that runs out of time fails on its own
  Error("Connection timed out");
  const auto alive = alive_.token();
  socket_.SetCancelled(true);
  CloseQuietly();
  // The client becomes idle only if nothing run during the close ended it.
  if (alive.alive()) BecomeIdle();
}

// ---- name lookups -----------------------------------------------------------------------

void FingerClient::DnsLookup(irc::ServerWindow* server, LookupOutput& output, std::string_view text) {
  // As in Finger, a request made while busy is refused on the new output.
  if (busy_) {
    output.Line(display::kErrorMessage, "Busy... wait for process to finish.");
    output.Separator();
    return;
  }
  BecomeBusy(output, Mode::kDns);
  dns_server_ = server;
  const std::size_t at = text.find('@');
  if (at != std::string_view::npos) text.remove_prefix(at + 1);
  const std::string target(text::UpToLineBreak(text));
  SetState(text::Cat({"Looking up ", target, "..."}));
  Info(text::Cat({"Looking up ", target, "..."}));
  // Clears the cancelled mark that a finger time-out leaves set.
  socket_.SetCancelled(false);
  const auto alive = alive_.token();
  // A dotted address is turned into a name and that name back into an address; a name is resolved
  // and its address turned back into a name. Both branches therefore end with a name and an
  // address.
  if (DigitsAndDots(target)) {
    // Each callback checks the token, because the client may be gone by the time an answer
    // arrives.
    socket_.ReverseLookup(target, [this, alive](const net::SocketComponent::LookupResult& r) {
      if (!alive.alive()) return;
      if (r.error) return DnsFailed(r.message);
      // Copied, so the inner callback holds its own name.
      const std::string name = r.name;
      socket_.ResolveHost(name, [this, alive, name](const net::SocketComponent::LookupResult& f) {
        if (!alive.alive()) return;
        if (f.error) return DnsFailed(f.message);
        // DnsFound gets the reverse name together with the forward address of that name, which may
        // differ from the address typed.
        DnsFound(name, f.address);
      });
    });
  } else {
    socket_.ResolveHost(target, [this, alive](const net::SocketComponent::LookupResult& f) {
      if (!alive.alive()) return;
      if (f.error) return DnsFailed(f.message);
      const net::Ipv4 address = f.address;
      socket_.ReverseLookup(net::DottedText(address),
                            [this, alive, address](const net::SocketComponent::LookupResult& r) {
                              if (!alive.alive()) return;
                              if (r.error) return DnsFailed(r.message);
                              DnsFound(r.name, address);
                            });
    });
  }
}

// A failed step ends the lookup with the resolver's message.
void FingerClient::DnsFailed(const std::string& message) {
  Error(message);
  Separator();
  BecomeIdle();
}

void FingerClient::DnsFound(const std::string& found_name, net::Ipv4 found_address) {
  const auto alive = alive_.token();
  // Only the first line of the found name is used, in the event and in the lines shown.
  const std::string name(text::UpToLineBreak(found_name));
  const std::string address = net::DottedText(found_address);
  bool show = true;
  if (dns_server_) {
    // ON DNS is raised only for a server window that has an event sink.
    if (irc::EventSink* events = dns_server_->events()) {
      // The event's sender reads like "*@host.example", with the nick "*".
      const std::string sender = text::Cat({"*@", name});
      const irc::EventParam params[] = {{"ipname", name}, {"ipaddress", address}};
      irc::EventArgs args;
      args.nick = "*";
      args.address = sender;
      args.params = params;
      args.keep_going = true;
      // The result decides only whether the Name and Address lines are shown; "Process Complete"
      // is shown either way.
      show = events->RaiseEvent(*dns_server_, irc::kOnDns, args);
      // If a handler destroyed the client, nothing more is written and BecomeIdle is not called.
      if (!alive.alive()) return;
    }
  }
  if (show) {
    Info(text::Cat({"Name: ", name}));
    Info(text::Cat({"Address: ", address}));
  }
  Info("Process Complete");
  Separator();
  BecomeIdle();
}

}  // namespace torva::services
