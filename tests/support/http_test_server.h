#pragma once
// A scripted web server on a free loopback port, run on its own thread: it takes one
// request at a time, records it, answers from its table by path (404 otherwise) and
// closes, as an HTTP/1.0 server does. A reply can come in pieces sent apart, go on with
// a long run of filler, or never come (a server that keeps the connection and stays quiet).
//
//   HttpTestServer web;
//   web.WakeOnActivity([&loop] { loop.Post([] {}); });
//   web.Route("/chan.motd", {.pieces = {"HTTP/1.0 200 OK\r\n\r\n<b>Hi</b>"}});

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"

namespace torva::testing {

class HttpTestServer {
 public:
  struct Reply {
    std::vector<std::string> pieces;  // each written apart, a moment after the one before
    std::size_t filler = 0;           // then this many 'x' bytes (stops when the client goes)
    bool stall = false;               // send nothing and keep the connection until stopped
  };

  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void Route(std::string path, Reply reply);
  // The requests received so far, each whole (up to and including the blank line).
  std::vector<std::string> requests() const;
  void WakeOnActivity(std::function<void()> wake);

 private:
  void Run();
  void Serve(int fd);
  bool SendAll(int fd, const char* data, std::size_t size);
  void Wake();

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  WakePipe stop_pipe_;
  mutable std::mutex mutex_;
  std::map<std::string, Reply> routes_;
  std::vector<std::string> requests_;
  std::function<void()> wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace torva::testing
