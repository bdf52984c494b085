// The desktop under a flood: a scripted server floods a visible channel window. The view
// is repainted with new lines several times while the flood lasts, and a line typed into
// the channel's input line during the flood is sent before the flood's last line has been
// handled (reading gives the loop back in slices). No timing is asserted.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <charconv>
#include <memory>
#include <string>

#include "irc/net_transport.h"
#include "net/fake_resolver.h"
#include "net/sockets.h"
#include "qt/desktop.h"
#include "qt/main_window.h"
#include "qt/message_view.h"
#include "qt/qt_loop.h"
#include "qt/server_view.h"
#include "qt/text_view.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

using namespace torva;

namespace {

constexpr int kFloodLines = 300000;  // long enough to last many frames
constexpr std::string_view kMarker = "flood line ";
const std::string kTyped = "typed during the flood";

// The number of the newest flood line a view holds, or -1.
int NewestFloodLine(qt::TextView& view) {
  auto& s = view.scroller();
  for (int r = s.TextCount() - 1; r >= 0; --r) {
    const std::string_view row = s.Text(r);
    const auto at = row.find(kMarker);
    if (at == std::string_view::npos) continue;
    int n = -1;
    std::from_chars(row.data() + at + kMarker.size(), row.data() + row.size(), n);
    return n;
  }
  return -1;
}

// The connection as the program makes it, with every send reported first.
class WatchedTransport final : public irc::SessionTransport {
 public:
  WatchedTransport(std::unique_ptr<irc::SessionTransport> inner, std::function<void(std::string_view)> on_send)
      : inner_(std::move(inner)), on_send_(std::move(on_send)) {}
  void SetHandlers(Handlers h) override { inner_->SetHandlers(std::move(h)); }
  void Open(const std::string& host, bool is_address, std::uint16_t port, int timeout) override {
    inner_->Open(host, is_address, port, timeout);
  }
  bool Connected() const override { return inner_->Connected(); }
  std::size_t Receive(char* buffer, std::size_t size) override { return inner_->Receive(buffer, size); }
  void Send(std::string_view bytes) override {
    on_send_(bytes);
    inner_->Send(bytes);
  }
  void SetLinger(bool linger) override { inner_->SetLinger(linger); }
  void SetCancelled() override { inner_->SetCancelled(); }
  bool Cancelled() const override { return inner_->Cancelled(); }
  std::string LocalAddressText() const override { return inner_->LocalAddressText(); }
  std::uint32_t LocalAddress() const override { return inner_->LocalAddress(); }
  std::uint16_t LocalPort() const override { return inner_->LocalPort(); }
  std::string PeerAddressText() const override { return inner_->PeerAddressText(); }
  std::uint16_t PeerPort() const override { return inner_->PeerPort(); }
  void PeerHostName(std::function<void(std::string)> done) override { inner_->PeerHostName(std::move(done)); }
  void ResolveHost(const std::string& host, std::function<void(int, std::uint32_t)> done) override {
    inner_->ResolveHost(host, std::move(done));
  }
  std::string LocalHostName() const override { return inner_->LocalHostName(); }
  std::string Description() const override { return inner_->Description(); }

 private:
  std::unique_ptr<irc::SessionTransport> inner_;
  std::function<void(std::string_view)> on_send_;
};

// Records what a text view's newest flood line was at each of its paints.
class PaintWatch final : public QObject {
 public:
  explicit PaintWatch(qt::TextView& view) : view_(view) { view.surface()->installEventFilter(this); }
  std::vector<int> seen;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) seen.push_back(NewestFloodLine(view_));
    return false;
  }

 private:
  qt::TextView& view_;
};

TEST(DesktopFlood, TheViewFillsAndTypedInputIsSentDuringTheFlood) {
  torva::testing::TempDir home;
  torva::testing::ScriptedServer server;
  server.SetResponder([](const std::string& line) -> std::string {
    if (line.starts_with("USER ")) return ":irc.flood.test 001 tester :Welcome\r\n:irc.flood.test 376 tester :End\r\n";
    if (line.starts_with("JOIN ")) return ":tester!u@h JOIN :#flood\r\n:irc.flood.test 366 tester #flood :End\r\n";
    if (line.starts_with("PING ")) return ":irc.flood.test PONG " + line.substr(5) + "\r\n";
    return {};
  });
  qt::QtLoop loop;
  net::FakeResolver resolver{loop};
  net::SocketLayer layer{loop, resolver};
  qt::TextView* channel = nullptr;
  int handled_when_sent = -1;  // the newest flood line shown when the typed line left
  const auto base = irc::NetTransportFactory(layer);
  auto transports = [&]() -> std::unique_ptr<irc::SessionTransport> {
    return std::make_unique<WatchedTransport>(base(), [&](std::string_view bytes) {
      if (bytes.find(kTyped) != std::string_view::npos && channel) handled_when_sent = NewestFloodLine(*channel);
    });
  };
  auto desktop = std::make_unique<qt::Desktop>(loop, transports, platform::DataDir(home.path()));
  qt::MainWindow* frame = &desktop->frame();
  frame->resize(1000, 700);
  frame->show();

  irc::SessionSettings s;
  s.connection_entry = "Flood:127.0.0.1:" + std::to_string(server.port());
  s.nick = "tester";
  s.alternate_nick = "tester_";
  qt::ServerView* view = desktop->OpenConnection(std::move(s), false);
  view->window().rejoin_list().push_back("#flood");
  view->window().ConnectOrCancel();
  qt::MessageView* room = nullptr;
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        for (QMdiSubWindow* sub : frame->mdiArea()->subWindowList())
          if (auto* v = dynamic_cast<qt::MessageView*>(sub->widget());
              v && v->window() && v->window()->Name() == "#flood")
            room = v;
        return room != nullptr;
      },
      10000));
  channel = &room->text();
  frame->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(room->parentWidget()));
  room->parentWidget()->showMaximized();
  PaintWatch paints(*channel);

  std::string flood;
  for (int i = 1; i <= kFloodLines; ++i)
    flood +=
        ":n" + std::to_string(i % 50) + "!u@h PRIVMSG #flood :" + std::string(kMarker) + std::to_string(i) + "\r\n";
  server.Send(flood);

  // The user types as soon as the flood shows.
  bool typed = false;
  ASSERT_TRUE(loop.RunUntil(
      [&] {
        if (!typed && NewestFloodLine(*channel) > 0) {
          room->input()->setText(QString::fromStdString(kTyped));
          emit room->input()->returnPressed();
          typed = true;
        }
        return NewestFloodLine(*channel) == kFloodLines;
      },
      120000));
  ASSERT_TRUE(typed);
  ASSERT_TRUE(loop.RunUntil([&] { return server.received().find(kTyped) != std::string::npos; }, 10000));
  EXPECT_GE(handled_when_sent, 0) << "the typed line was sent after the flood";
  EXPECT_LT(handled_when_sent, kFloodLines) << "the typed line waited for the whole flood";

  // Painted while the flood lasted, with newer lines each time.
  ASSERT_TRUE(loop.RunUntil([&] { return !channel->framePending(); }, 10000));
  int updates = 0, last = -1;
  for (int n : paints.seen)
    if (n > last && n < kFloodLines) {
      ++updates;
      last = n;
    }
  EXPECT_GE(updates, 3) << "paints during the flood: " << paints.seen.size();

  // Nothing lost or reordered at the end of the view: consecutive lines up to the last.
  auto& rows = channel->scroller();
  int expect = kFloodLines;
  for (int r = rows.TextCount() - 1; r >= 0 && expect > kFloodLines - 50; --r) {
    const std::string_view row = rows.Text(r);
    const auto at = row.find(kMarker);
    if (at == std::string_view::npos) continue;
    EXPECT_EQ(std::string(row.substr(at + kMarker.size())), std::to_string(expect));
    --expect;
  }
  desktop.reset();
}

}  // namespace
