/*
 * Fetches one URL over HTTP/1.0, directly or through a SOCKS4 proxy, into memory or into a file.
 * Start resets the per-attempt state, opens a fresh socket and arms an idle check that ticks once
 * a second. Connected sends either the HTTP request or a SOCKS4 request; Read takes the proxy
 * reply first and then sorts the incoming bytes into header and body. ServerClosed hands a 200
 * body to on_page or on_file, follows a 302 by posting a new Start, and otherwise just ends. Every
 * end goes through Finish, which sets finish_posted_ so that later events and ticks do nothing,
 * and which posts on_finished.
 */
#include "services/http_fetch.h"

#include <charconv>

#include "irc/socks4.h"
#include "net/address.h"
#include "text/ascii_case.h"
#include "text/byte_string.h"

namespace torva::services {
namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
// Built with an explicit length so that the NUL byte belongs to the set.
constexpr std::string_view kWordBreaks{" \r\n\0", 4};

// The words of a header, separated by runs of NUL, CR, LF and space.
template <typename Fn>
void ForEachWord(std::string_view header, Fn&& fn) {
  std::size_t pos = 0;
  while ((pos = header.find_first_not_of(kWordBreaks, pos)) != std::string_view::npos) {
    // find_first_of gives npos at the end of the header; min turns that into the header's size.
    const std::size_t end = std::min(header.find_first_of(kWordBreaks, pos), header.size());
    // A callback that returns false ends the walk.
    if (!fn(header.substr(pos, end - pos))) return;
    pos = end;
  }
}

// Splits "host:port" into host and port: "web.example:8080" gives 8080. No colon, or a port that
// is empty, not numeric, zero or above 65535, gives 80; the host part is kept in every case.
std::uint16_t PortOf(std::string_view host, std::string& web_host) {
  const std::size_t colon = host.find(':');
  web_host = std::string(host.substr(0, colon));
  if (colon == std::string_view::npos) return 80;
  const std::string_view digits = host.substr(colon + 1);
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (ec != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) return 80;
  return static_cast<std::uint16_t>(port);
}

}  // namespace

std::string BuildFetchRequest(const UrlParts& url) {
  // The path is what a URL may carry: never a line break that would end the request line.
  const std::string path = url.directory + url.name + url.extension;
  return text::Cat(
      {"GET ", text::UpToLineBreak(path), " HTTP/1.0\r\nUser-Agent: ", kFetchUserAgent, "\r\nAccept: *.* q=1\r\n\r\n"});
}

// The second word is the status: "HTTP/1.0 302 Found" gives 302. The result is -1 when that word
// is missing or is not wholly a number.
int ResponseStatus(std::string_view header) {
  int status = -1;
  int index = 0;
  ForEachWord(header, [&](std::string_view word) {
    if (++index < 2) return true;
    int value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec == std::errc() && end == word.data() + word.size()) status = value;
    return false;
  });
  return status;
}

std::string RedirectTarget(std::string_view header, const UrlParts& current) {
  std::string target;
  bool next = false;
  ForEachWord(header, [&](std::string_view word) {
    if (next) {
      target = std::string(word);
      return false;
    }
    next = text::EqualsNoCase(word, "LOCATION:");
    return true;
  });
  if (target.starts_with('/')) target = text::Cat({"http://", current.host, target});
  return target;
}

HttpFetch::HttpFetch(net::SocketLayer& layer, FetchLimits limits) : layer_(layer), limits_(limits) {}

HttpFetch::~HttpFetch() {
  // Ending the liveness first makes posted calls and timer ticks do nothing once this object is
  // gone.
  alive_.End();
  if (idle_timer_) layer_.Loop().CancelTimer(idle_timer_);
  // The handlers are unhooked before the close, so none of them reaches a fetch that is being
  // destroyed.
  if (socket_) {
    socket_->OnConnect = nullptr;
    socket_->OnRead = nullptr;
    socket_->OnDisconnect = nullptr;
    socket_->OnError = nullptr;
  }
  CloseSocket();
}

bool HttpFetch::Start(std::string url, int tag, std::filesystem::path file) {
  tag_ = tag;
  url_ = std::move(url);
  file_ = std::move(file);
  url_label_ = text::Cat({"Loading: ", url_});
  header_.clear();
  body_.clear();
  first_bytes_.clear();
  // Every per-attempt field is reset here, because a redirect calls Start again on the same
  // object.
  kind_known_ = header_seen_ = header_complete_ = socks_reply_awaited_ = false;
  socks_reply_.clear();
  // -1 means no bytes have been read yet; the rate is measured from the first read.
  start_ms_ = -1;
  byte_count_ = body_bytes_ = 0;
  begun_ms_ = layer_.Loop().NowMs();
  if (on_progress) on_progress();

  parts_ = SplitUrl(url_);
  // An FTP URL is refused at once, and on_finished is still posted through Finish.
  if (parts_.scheme_code == UrlScheme::kFtp) {
    if (on_message)
      on_message(text::Cat({text::UpperAZ(parts_.scheme), " protocol has not been implemented at this time."}));
    Finish();
    return false;
  }
  // A file is opened, and truncated, only for a visible fetch; any other fetch keeps the body in
  // memory.
  if (!file_.empty() && visible()) {
    out_.close();
    out_.clear();
    out_.open(file_, std::ios::binary | std::ios::trunc);
    if (!out_) {
      if (on_stopped) on_stopped(text::Cat({"Unable to create ", file_.string()}));
      Finish();
      return false;
    }
  }
  web_port_ = PortOf(parts_.host, web_host_);

  // A new socket per attempt: a redirection leaves the old one closing behind it.
  CloseSocket();
  socket_ = std::make_unique<net::ClientSocket>(layer_);
  socket_->OnConnect = [this](net::SocketComponent&, net::TcpSocket& s) {
    if (s.LastError() != 0) return Stop(text::Cat({"Unable to fetch ", url_, ": ", s.LastErrorText()}));
    Connected(s);
  };
  socket_->OnRead = [this](net::SocketComponent&, net::TcpSocket& s) { Read(s); };
  socket_->OnDisconnect = [this](net::SocketComponent&, net::TcpSocket&) { ServerClosed(); };
  socket_->OnError = [this](net::SocketComponent&, net::TcpSocket*, const std::string& message) {
    Stop(text::Cat({"Unable to fetch ", url_, ": ", message}));
  };
  // With a proxy the socket connects to the proxy, and the web host is named later in the SOCKS4
  // request.
  const std::string& host = proxy_.enabled ? proxy_.host : web_host_;
  std::uint32_t numeric = 0;
  if (net::ParseDotted(host, numeric))
    socket_->SetAddress(host);
  else
    socket_->SetHost(host);
  socket_->SetPort(proxy_.enabled ? proxy_.port : web_port_);
  try {
    socket_->Open();
  } catch (const std::exception& e) {
    if (on_stopped) on_stopped(text::Cat({"Unable to fetch ", url_, ": ", e.what()}));
    Finish();
    return false;
  }
  // After a redirect the timer of the first attempt is still armed, and ArmIdle keeps it.
  ArmIdle();
  return true;
}

void HttpFetch::ArmIdle() {
  if (idle_timer_) return;
  last_activity_ms_ = layer_.Loop().NowMs();
  const net::Liveness::Token token = alive_.token();
  idle_timer_ = layer_.Loop().AddTimer(1000, true, [this, token] {
    // Ticks after Finish or after destruction do nothing.
    if (!token.alive() || finish_posted_) return;
    const std::int64_t now = layer_.Loop().NowMs();
    // With idle_seconds at 30, a tick 30000 ms or more after the last activity stops the fetch.
    // The total limit counts from the latest Start, so each redirect restarts it.
    if (now - last_activity_ms_ >= std::int64_t{limits_.idle_seconds} * 1000)
      Stop(text::Cat({"No answer from ", parts_.host, " for ", text::IntToStr(limits_.idle_seconds),
                      " seconds; the fetch of ", url_, " was stopped"}));
    else if (now - begun_ms_ >= std::int64_t{limits_.total_seconds} * 1000)
      Stop(text::Cat({"The fetch of ", url_, " took longer than ", text::IntToStr(limits_.total_seconds),
                      " seconds and was stopped"}));
  });
}

void HttpFetch::Connected(net::TcpSocket& socket) {
  last_activity_ms_ = layer_.Loop().NowMs();
  // Without a proxy the request goes out at once.
  if (!proxy_.enabled) return SendRequest(socket);
  auto send_socks = [this](std::uint32_t address) {
    socks_reply_awaited_ = true;
    socks_reply_.clear();
    if (socket_ && socket_->Socket())
      socket_->Socket()->SendString(irc::BuildSocks4Request(address, web_port_, text::Limit(proxy_.user_id, 20)));
  };
  std::uint32_t address = 0;
  // A dotted web host needs no lookup. A name is resolved first, because the SOCKS4 request
  // carries a numeric address.
  if (net::ParseDotted(web_host_, address)) return send_socks(address);
  socket_->ResolveHost(web_host_, [this, send_socks](const net::SocketComponent::LookupResult& r) {
    // An answer that arrives after the fetch has ended is ignored.
    if (finish_posted_) return;
    if (r.error != 0) {
      if (on_message) on_message("Unable to connect via PROXY");
      return Finish();
    }
    send_socks(r.address);
  });
}

void HttpFetch::SendRequest(net::TcpSocket& socket) { socket.SendString(BuildFetchRequest(parts_)); }

void HttpFetch::Read(net::TcpSocket& socket) {
  if (finish_posted_) return;
  char buffer[kFetchReadBytes];
  if (socks_reply_awaited_) {
    // Reads no more than the rest of the fixed-size proxy reply, so any bytes after it stay in the
    // socket for the HTTP reply.
    const std::size_t n = socket.Receive(buffer, irc::kSocks4ReplySize - socks_reply_.size());
    socks_reply_.append(buffer, n);
    if (socks_reply_.size() < irc::kSocks4ReplySize) return;
    socks_reply_awaited_ = false;
    const int code = irc::Socks4ReplyCode(socks_reply_);
    // Code 90 is the SOCKS4 grant, and only then does the HTTP request go out; any other code ends
    // the fetch with its text.
    if (code == 90) return SendRequest(socket);
    if (on_message) on_message(irc::Socks4ReplyText(code));
    return Finish();
  }
  const std::size_t n = socket.Receive(buffer, sizeof buffer);
  if (n == 0) return;
  last_activity_ms_ = layer_.Loop().NowMs();
  if (start_ms_ < 0) start_ms_ = last_activity_ms_;
  std::string_view data(buffer, n);
  std::string early;  // the first bytes, once the response's kind is known
  if (!kind_known_) {
    // A response with a header starts with "HTTP/"; anything else is all body.
    first_bytes_.append(data);
    constexpr std::string_view kStatusStart = "HTTP/";
    const std::size_t have = std::min(first_bytes_.size(), kStatusStart.size());
    // Until 5 bytes have arrived, a prefix of "HTTP/" leaves the kind undecided: "HT" waits, while
    // "<h" is taken at once as body.
    if (first_bytes_.size() < kStatusStart.size() && first_bytes_ == kStatusStart.substr(0, have)) return;
    kind_known_ = true;
    header_seen_ = first_bytes_.starts_with(kStatusStart);
    // The held bytes, including this read, are handled as one chunk.
    early.swap(first_bytes_);
    data = early;
  }
  if (header_seen_ && !header_complete_) {
    const std::size_t old = header_.size();
    header_.append(data);
    // The search starts 3 bytes before the new data so that a blank line split across reads is
    // still found: with "\r\n\r" held and "\n" arriving, the match begins in the held bytes.
    const std::size_t end = header_.find(kHeaderEnd, old < 3 ? 0 : old - 3);
    if (end == std::string::npos) {
      // Only a header that has not ended yet counts against the limit.
      if (header_.size() > limits_.max_header_bytes)
        Stop(text::Cat({"The header sent for ", url_, " is longer than ",
                        text::IntToStr(static_cast<long long>(limits_.max_header_bytes)),
                        " bytes; the fetch was stopped"}));
      return;
    }
    header_complete_ = true;
    // Bytes after the blank line are the start of the body; the header keeps its closing CRLFCRLF.
    const std::string body = header_.substr(end + kHeaderEnd.size());
    header_.resize(end + kHeaderEnd.size());
    AddBody(body);
    return;
  }
  AddBody(data);
}

void HttpFetch::AddBody(std::string_view bytes) {
  if (bytes.empty() || finish_posted_) return;
  // Every body byte counts toward the limit, and the check comes before the write, so the chunk
  // that crosses the limit is never stored.
  body_bytes_ += bytes.size();
  if (out_.is_open()) {
    if (body_bytes_ > limits_.max_file_body)
      return Stop(
          text::Cat({"The file at ", url_, " is larger than ",
                     text::IntToStr(static_cast<long long>(limits_.max_file_body)), " bytes; the fetch was stopped"}));
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_) {
      if (on_stopped) on_stopped(text::Cat({"Unable to write ", file_.string()}));
      return Finish();
    }
  } else {
    if (body_bytes_ > limits_.max_memory_body)
      return Stop(text::Cat({"The page at ", url_, " is larger than ",
                             text::IntToStr(static_cast<long long>(limits_.max_memory_body)),
                             " bytes; the fetch was stopped"}));
    body_.append(bytes);
  }
  // Progress labels are updated only for a visible fetch.
  if (!visible()) return;
  byte_count_ += bytes.size();
  status_label_ = text::Cat({text::IntToStr(static_cast<long long>(byte_count_)), " bytes read"});
  // The rate is measured from the first read: 50000 bytes over 2000 ms gives 25000 cps, and zero
  // elapsed gives 0.
  const std::int64_t elapsed = layer_.Loop().NowMs() - start_ms_;
  const long long cps =
      elapsed <= 0 ? 0
                   : static_cast<long long>(static_cast<double>(byte_count_) * 1000.0 / static_cast<double>(elapsed));
  cps_label_ = text::Cat({text::IntToStr(cps), " cps"});
  if (on_progress) on_progress();
}

void HttpFetch::ServerClosed() {
  if (finish_posted_) return;
  // Bytes still held as a possible "HTTP/" start, such as "HT", become the body once the server
  // closes.
  if (!kind_known_ && !first_bytes_.empty()) {
    kind_known_ = true;
    const std::string early = std::move(first_bytes_);
    first_bytes_.clear();
    AddBody(early);
    if (finish_posted_) return;
  }
  // With no header the reply had no status line, and it is treated as 200.
  const int status = header_.empty() ? 200 : ResponseStatus(header_);
  if (status == 200) {
    if (out_.is_open()) {
      out_.close();
      if (on_file) on_file(file_);
    } else if (on_page) {
      FetchedPage page{body_, url_, tag_};
      on_page(page);
    }
    return Finish();
  }
  // Only 302 is followed; any other status, and a 302 without a Location, ends the fetch without
  // output.
  if (status == 302) {
    std::string target = RedirectTarget(header_, parts_);
    if (!target.empty()) {
      // Start leaves redirects_ alone, so it counts the whole chain: with max_redirects at 5, the
      // sixth redirect stops the fetch.
      if (++redirects_ > limits_.max_redirects)
        return Stop(text::Cat({"Too many redirections from ", url_, "; the fetch was stopped"}));
      CloseSocket();
      const net::Liveness::Token token = alive_.token();
      const int tag = tag_;
      std::filesystem::path file = file_;
      // Start is posted rather than called, so it runs after this socket event returns; the token
      // and finish_posted_ drop it if the fetch ended in the meantime.
      layer_.Loop().Post([this, token, target = std::move(target), tag, file = std::move(file)]() mutable {
        if (token.alive() && !finish_posted_) Start(std::move(target), tag, std::move(file));
      });
      return;
    }
  }
  Finish();
}

void HttpFetch::Stop(std::string_view why) {
  // The reason is reported only once; every Stop after Finish is silent.
  if (finish_posted_) return;
  if (on_stopped) on_stopped(why);
  Finish();
}

void HttpFetch::Cancel() { Finish(); }

void HttpFetch::CloseSocket() {
  if (!socket_) return;
  // Errors while closing are swallowed, and the socket object stays until it is replaced or
  // destroyed.
  try {
    if (socket_->Socket()) socket_->Close();
  } catch (const std::exception&) {}
}

void HttpFetch::Finish() {
  if (finish_posted_) return;
  // Set first, so any handler run by the close below sees the fetch as ended.
  finish_posted_ = true;
  CloseSocket();
  if (idle_timer_) layer_.Loop().CancelTimer(idle_timer_);
  idle_timer_ = 0;
  if (out_.is_open()) out_.close();  // a file keeps what was written
  body_.clear();
  // Releases the memory of a large page; a complete page has already been handed to on_page.
  body_.shrink_to_fit();
  const net::Liveness::Token token = alive_.token();
  // on_finished is posted, so it runs later from the loop, outside the socket event or Start that
  // ended the fetch.
  layer_.Loop().Post([this, token] {
    if (!token.alive() || !on_finished) return;
    // The owner may destroy this fetch from inside: the call runs on a copy.
    const std::function<void()> finished = on_finished;
    finished();
  });
}

}  // namespace torva::services
