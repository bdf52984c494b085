#pragma once
// What the desktop tests share: a frame over a private ngircd and a second user on a
// plain socket.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

#include "irc/net_transport.h"
#include "net/fake_resolver.h"
#include "net/sockets.h"
#include "qt/desktop.h"
#include "qt/main_window.h"
#include "qt/message_view.h"
#include "qt/qt_loop.h"
#include "qt/server_view.h"
#include "qt/text_view.h"
#include "support/net_peer.h"
#include "support/ngircd_server.h"
#include "support/temp_dir.h"

namespace torva::testing {

// Whether a stored row of the view holds `needle`.
inline bool Shows(qt::TextView& view, std::string_view needle) {
  auto& s = view.scroller();
  for (int i = 0; i < s.TextCount(); ++i)
    if (s.Text(i).find(needle) != std::string_view::npos) return true;
  return false;
}

// The item of a menu or of its submenus with that caption, or nullptr.
inline QAction* FindAction(QMenu* menu, const QString& caption) {
  for (QAction* a : menu->actions()) {
    if (a->text() == caption) return a;
    if (a->menu())
      if (QAction* found = FindAction(a->menu(), caption)) return found;
  }
  return nullptr;
}

// Another user on a plain socket watched by the loop; it answers the server's pings and
// keeps everything it receives.
class Peer {
 public:
  Peer(net::EventLoop& loop, std::uint16_t port, const std::string& nick) : loop_(loop) {
    fd_ = PlainConnect(port);
    watch_ = loop_.Watch(fd_.get(), net::kIoRead, [this](unsigned) {
      if (!PlainRead(fd_.get(), in_)) loop_.SetEvents(watch_, 0);
      for (auto at = in_.find("PING ", answered_); at != std::string::npos; at = in_.find("PING ", answered_)) {
        const auto end = in_.find('\n', at);
        if (end == std::string::npos) break;
        Send("PONG " + in_.substr(at + 5, end - at - 5) + "\n");
        answered_ = end;
      }
    });
    EXPECT_TRUE(loop_.RunUntil([&] { return PlainConnected(fd_.get()); }, 5000));
    Send("NICK " + nick + "\r\nUSER " + nick + " 0 * :Peer\r\n");
    EXPECT_TRUE(WaitFor(" 001 "));
  }
  ~Peer() { loop_.Unwatch(watch_); }
  void Send(const std::string& s) { ASSERT_EQ(PlainWrite(fd_.get(), s), s.size()); }
  // Everything received so far.
  const std::string& received() const { return in_; }
  // Waits for `needle` after what earlier waits matched.
  bool WaitFor(const std::string& needle) {
    return loop_.RunUntil(
        [&] {
          const auto at = in_.find(needle, seen_);
          if (at == std::string::npos) return false;
          seen_ = at + needle.size();
          return true;
        },
        10000);
  }

 private:
  net::EventLoop& loop_;
  PlainFd fd_;
  net::EventLoop::WatchId watch_ = 0;
  std::string in_;
  std::size_t answered_ = 0;
  std::size_t seen_ = 0;
};

// A shown frame with its own data directory, connected to nothing yet.
class FrameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(NgircdServer::Available()) << "ngircd must be installed (scripts/install-deps)";
    ASSERT_TRUE(server.running()) << server.error();
    // The default alias file, so that no connection is told it is missing (the message
    // box would take the focus from the frame).
    home.Write("aliases.taf", "");
    desktop = std::make_unique<qt::Desktop>(loop, irc::NetTransportFactory(layer), platform::DataDir(home.path()));
    frame = &desktop->frame();
    frame->resize(1200, 800);
    frame->show();
  }
  void TearDown() override {
    frame = nullptr;
    desktop.reset();
  }

  // A connection as `nick`, joining `channel` once logged in (none when empty).
  qt::ServerView* Connect(const std::string& nick, const std::string& channel) {
    irc::SessionSettings s;
    s.connection_entry = "Test:127.0.0.1:" + std::to_string(server.port());
    s.nick = nick;
    s.alternate_nick = nick + "_";
    qt::ServerView* view = desktop->OpenConnection(std::move(s), false);
    if (!channel.empty()) view->window().rejoin_list().push_back(channel);
    view->window().ConnectOrCancel();
    return view;
  }
  // The conversation window of that name (MessageView has no meta-object: dynamic_cast).
  qt::MessageView* FindView(std::string_view name) {
    for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList())
      if (auto* v = dynamic_cast<qt::MessageView*>(sub->widget()); v && v->window() && v->window()->Name() == name)
        return v;
    return nullptr;
  }
  // Waits for the window of that name to list `members` members; nullptr when it does
  // not within ten seconds.
  qt::MessageView* WaitForMembers(std::string_view name, int members) {
    qt::MessageView* view = nullptr;
    const bool found = loop.RunUntil(
        [&] { return (view = FindView(name)) != nullptr && view->memberList()->count() == members; }, 10000);
    return found ? view : nullptr;
  }

  TempDir home;
  NgircdServer server;
  qt::QtLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  std::unique_ptr<qt::Desktop> desktop;
  qt::MainWindow* frame = nullptr;
};

}  // namespace torva::testing
