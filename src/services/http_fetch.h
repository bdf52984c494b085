#pragma once
// One web address fetched over HTTP/1.0, kept in memory or stored in a file, directly or
// through a SOCKS 4 proxy. It follows a temporary redirection in place, reports its
// progress and ends by delivering the result or by stopping; either way `on_finished`
// follows on a later loop pass, after which the owner may destroy the fetch.
//
//   services::HttpFetch fetch(layer);
//   fetch.on_page = [](services::FetchedPage& page) { show(page.body); };
//   fetch.on_finished = [&] { ... };
//   fetch.Start("http://127.0.0.1:8080/chan.motd", 0, {});
//
// What a server sends is bounded: a header or a body beyond the limits, too many
// redirections, or a server that goes quiet stop the fetch with a line saying why.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "net/liveness.h"
#include "net/sockets.h"
#include "services/url_parts.h"

namespace torva::services {

// The request line's client name.
inline constexpr std::string_view kFetchUserAgent = "TORVAFetcher/1.0  libwww/2.5";
// The longest request sent (a longer one is cut).
inline constexpr std::size_t kMaxRequestBytes = 255;
// At most this much is read per read event.
inline constexpr std::size_t kFetchReadBytes = 8192;

struct FetchLimits {
  std::size_t max_header_bytes = 16 * 1024;
  std::size_t max_memory_body = 1024 * 1024;           // a page kept in memory
  std::uint64_t max_file_body = 256ull * 1024 * 1024;  // a file stored on disk
  int max_redirects = 5;
  int idle_seconds = 120;    // nothing connected or received for this long
  int total_seconds = 3600;  // a fetch never runs longer
};

struct FetchProxy {
  bool enabled = false;
  std::string host;  // digits and dots: an address; otherwise a name to look up
  std::uint16_t port = 1080;
  std::string user_id;
};

// A page kept in memory, as delivered (valid only during the call).
struct FetchedPage {
  std::string_view body;
  std::string url;
  int tag = 0;
};

// The request bytes for the address's directory, name and extension.
std::string BuildFetchRequest(const UrlParts& url);
// The status of a response header: its second word as a number; -1 when it is not one.
int ResponseStatus(std::string_view header);
// The address a redirection names ("Location:"), empty when none; an address relative to
// the server is made absolute with `current`'s host.
std::string RedirectTarget(std::string_view header, const UrlParts& current);

class HttpFetch {
 public:
  explicit HttpFetch(net::SocketLayer& layer, FetchLimits limits = {});
  ~HttpFetch();
  HttpFetch(const HttpFetch&) = delete;
  HttpFetch& operator=(const HttpFetch&) = delete;

  std::function<void(FetchedPage&)> on_page;
  std::function<void(const std::filesystem::path&)> on_file;
  // A message for a message box (an unsupported scheme, the proxy's refusal).
  std::function<void(std::string_view)> on_message;
  // Why the fetch was stopped by one of its limits (a line for the user).
  std::function<void(std::string_view)> on_stopped;
  std::function<void()> on_progress;  // the labels changed
  std::function<void()> on_finished;  // posted: the fetch is over

  // Starts fetching `url`: into `file` when it is not empty and the fetch is shown (tag 0
  // or less), else into memory. False when nothing could be started (an FTP address, a
  // file that cannot be made, a socket error); on_finished follows then too.
  bool Start(std::string url, int tag, std::filesystem::path file);
  void SetProxy(FetchProxy proxy) { proxy_ = std::move(proxy); }
  // Ends the fetch at once, delivering nothing.
  void Cancel();

  bool visible() const { return tag_ <= 0; }
  int tag() const { return tag_; }
  const std::string& url() const { return url_; }
  const std::filesystem::path& file() const { return file_; }
  std::uint16_t web_port() const { return web_port_; }
  const std::string& url_label() const { return url_label_; }        // "Loading: " + URL
  const std::string& status_label() const { return status_label_; }  // "<n> bytes read"
  const std::string& cps_label() const { return cps_label_; }        // "<n> cps"
  bool finished() const { return finish_posted_; }

 private:
  void Connected(net::TcpSocket& socket);
  void SendRequest(net::TcpSocket& socket);
  void Read(net::TcpSocket& socket);
  void ServerClosed();
  void AddBody(std::string_view bytes);
  void Stop(std::string_view why);
  void Finish();
  void CloseSocket();
  void ArmIdle();

  net::SocketLayer& layer_;
  FetchLimits limits_;
  FetchProxy proxy_;
  std::unique_ptr<net::ClientSocket> socket_;
  int tag_ = 0;
  std::string url_;
  UrlParts parts_;
  std::filesystem::path file_;
  std::ofstream out_;
  std::string body_;
  std::string header_;
  std::string first_bytes_;  // what came before the response's kind was known
  bool kind_known_ = false;
  bool header_seen_ = false;
  bool header_complete_ = false;
  bool socks_reply_awaited_ = false;
  std::string socks_reply_;
  std::string web_host_;
  std::uint16_t web_port_ = 80;
  std::int64_t start_ms_ = -1;
  std::int64_t begun_ms_ = 0;
  std::uint64_t byte_count_ = 0;  // shown (visible fetches only)
  std::uint64_t body_bytes_ = 0;  // received, for the limits
  std::int64_t last_activity_ms_ = 0;
  int redirects_ = 0;
  std::string url_label_;
  std::string status_label_ = "0 bytes read";
  std::string cps_label_ = "0 cps";
  net::EventLoop::TimerId idle_timer_ = 0;
  bool finish_posted_ = false;
  net::Liveness alive_;
};

}  // namespace torva::services
