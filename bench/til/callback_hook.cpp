// The callback benchmark through a whole connection: 100000 server lines arrive on the
// session's transport, are read in slices, split, parsed and offered to the callback
// registry, which runs the cached TIL program with $0 = the line, as in a real session.
//
//   til_callback_bench FILE [LINES]
//
// Prints lines, privs, seen and words (the program's globals) and the number of lines the
// script swallowed; on stderr the processor time of delivering the lines with the
// callback installed, without it (the session's own handling), and their difference, the
// time of the callbacks ("loop seconds", compared with callback.lua's loop).

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "irc/fake_transport.h"
#include "net/poll_loop.h"
#include "server_lines.h"
#include "text/byte_string.h"
#include "windows/connection.h"

namespace {

using namespace torva;

struct CountingView final : irc::ServerWindowView {
  void AddLine(std::string_view) override {}
  void SetConnectCaption(std::string_view) override {}
  void SetButtons(const Buttons&) override {}
  void ShowToolbar() override {}
  void FocusInput() override {}
};

struct QuietViews final : windows::ConnectionViews {
  CountingView server;
  irc::ServerWindowView* ServerTextView() override { return &server; }
};

struct Session {
  net::PollLoop loop;
  testing::FakeNet net;
  QuietViews views;
  std::unique_ptr<windows::ConnectionList> list;
  windows::Connection* c = nullptr;

  Session() {
    list = std::make_unique<windows::ConnectionList>(
        windows::ProgramServices{.loop = loop,
                                 .transports = [this] { return std::make_unique<testing::FakeTransport>(net); },
                                 .data_dir = platform::DataDir(std::filesystem::temp_directory_path())});
    irc::SessionSettings s;
    s.connection_entry = "Bench:127.0.0.1:6667";
    s.nick = "me";
    c = &list->Open(std::move(s), views);
    c->server().ConnectOrCancel();
    net.AcceptConnect();
    Deliver(":srv 001 me :Welcome\r\n:srv 376 me :End of MOTD\r\n");
  }
  // Hands the bytes to the session the way readiness does (a read slice per call, the
  // rest when the loop comes round again) and runs the loop until the PING after them has
  // been answered: every line before it has been handled.
  void Deliver(const std::string& bytes) {
    const std::string mark = "PONG :mark" + std::to_string(++marks);
    const std::string ping = "PING :mark" + std::to_string(marks) + "\r\n";
    std::size_t at = 0;  // what the fake socket has been given, in pieces of a socket buffer's size
    loop.RunUntil(
        [&] {
          if (net.incoming.empty() && at <= bytes.size()) {
            constexpr std::size_t kPiece = 64 * 1024;
            net.incoming.assign(bytes, at, kPiece);
            at += kPiece;
            if (at > bytes.size()) net.incoming += ping;
          }
          if (!net.incoming.empty() && net.handlers.on_read) net.handlers.on_read();
          if (net.sent.find(mark) != std::string::npos) return true;
          loop.Post([] {});  // come round again at once
          return false;
        },
        600000);
  }
  int marks = 0;
};

double Seconds(std::clock_t since) { return static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: til_callback_bench FILE [LINES]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
  std::string bytes;
  for (const auto& l : CallbackServerLines(count)) bytes += ":" + l + "\r\n";  // as a server sends them

  // The session alone.
  double without = 0;
  {
    Session s;
    const std::clock_t started = std::clock();
    s.Deliver(bytes);
    without = Seconds(started);
  }
  // With the script as the PRIVMSG callback.
  Session s;
  s.c->script().aliases().Set("[callback]", text::SplitLines(source));
  s.c->TypeServerInput("/callback PRIVMSG callback");
  s.Deliver(":nick0!user@host0.example.net PRIVMSG #warm :compiles the script\r\n");
  const auto program = s.c->scripts().Cached("callback");
  if (!program) {
    std::fprintf(stderr, "the script did not compile\n");
    return 1;
  }
  const auto before = [&](const char* name) {
    const til::Value* v = program->Global(name);
    return v ? v->ToInt() : 0;
  };
  const int warm_lines = before("lines"), warm_privs = before("privs"), warm_words = before("words");
  const std::clock_t started = std::clock();
  s.Deliver(bytes);
  const double with = Seconds(started);
  const auto global = [&](const char* name) {
    const til::Value* v = program->Global(name);
    return v ? v->ToInt() : 0;
  };
  std::printf("%d %d %d %d\n", global("lines") - warm_lines, global("privs") - warm_privs, global("seen"),
              global("words") - warm_words);
  std::fprintf(stderr, "session with callback: %.4f s, without: %.4f s\n", with, without);
  std::fprintf(stderr, "loop seconds: %.4f\n", with - without);
  return 0;
}
