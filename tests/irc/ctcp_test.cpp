// CTCP of a connection on the scripted server and a virtual clock: the answers and what
// they show, replies to our own queries, Disable CTCP, the flood guard against
// alternating hosts, the answer budget, sound requests and the offer queues.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "irc/ctcp.h"
#include "irc/dispatch_fixture.h"
#include "irc/event_ids.h"
#include "irc/version.h"
#include "platform/launcher.h"
#include "platform/sound_player.h"
#include "support/temp_dir.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::irc;
using namespace text::literals;
using torva::testing::S;
using Lines = std::vector<std::string>;
namespace cat = torva::display;

namespace {

struct RecordingPlayer : platform::SoundPlayer {
  Lines played;  // "wave <path>" or "media <path>"
  bool Play(const std::filesystem::path& file, platform::SoundKind kind, bool, std::string*) override {
    played.push_back((kind == platform::SoundKind::kWave ? "wave " : "media ") + file.string());
    return true;
  }
};

struct RecordingLauncher : platform::Launcher {
  Lines calls;
  bool OpenDocument(const std::filesystem::path& document, std::string*) override {
    calls.push_back("open " + document.string());
    return true;
  }
  bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>&, std::string*) override {
    calls.push_back("start " + program.string());
    return true;
  }
};

struct RecordingPrompts : Prompts {
  Lines asked;
  bool answer = false;
  bool AskYesNo(std::string_view question) override {
    asked.emplace_back(question);
    return answer;
  }
};

struct RecordingConsumer : OfferConsumer {
  Lines taken;
  void ProcessOffer(ServerWindow&, const Offer& offer) override {
    taken.push_back((offer.kind == OfferKind::kDcc ? "dcc " : "bio ") + offer.Entry());
  }
};

constexpr std::int64_t kUnixNow = 1700000000;
constexpr std::string_view kTimeText = "Sun Mar 03 10:20:30 2024";

std::string Query(std::string_view from, std::string_view target, std::string_view body) {
  return text::Cat({":", from, " PRIVMSG ", target, " :\x01", body, "\x01"});
}

class CtcpTest : public torva::testing::DispatchTest {
 protected:
  void MakeCtcp() {
    CtcpSetup setup;
    setup.sound_player = &player;
    setup.opener = &launcher;
    setup.unix_time = [] { return kUnixNow; };
    setup.local_time_text = [] { return std::string(kTimeText); };
    ctcp = std::make_unique<CtcpHandler>(std::move(setup));
    hooks.prompts = &prompts;
    DispatchSetup dispatch;
    dispatch.ctcp = ctcp.get();
    irc::SessionSettings s = Settings();
    s.real_name = "Real Name";
    Make(std::move(s), std::move(dispatch));
    ctcp->Attach(*server);
  }
  config::OptionsRecord& options() { return server->settings().options; }
  Lines Sent() { return net.TakeSentLines(); }
  // The lines shown that contain `needle`.
  long Shown(std::string_view needle) const {
    return std::count_if(view.lines.begin(), view.lines.end(),
                         [&](const std::string& l) { return l.find(needle) != std::string::npos; });
  }

  RecordingPlayer player;
  RecordingLauncher launcher;
  RecordingPrompts prompts;
  std::unique_ptr<CtcpHandler> ctcp;
};

TEST_F(CtcpTest, QueriesAreAnsweredWithANoticeAndShown) {
  MakeCtcp();
  options().ctcp_finger = "Idle at the keyboard";
  AddWindow("#x");
  const std::string version = VersionAnswer();
  EXPECT_EQ(version, text::Cat({"TORVAXP:WIN 9x/ME/NT/XP/:1.1 (build ", BuildVersion(), ") "}));
  struct Case {
    std::string target, query, sent, shown;
  } cases[] = {
      {"me", "VERSION", "\x01VERSION " + version + "\x01", "[bob VERSION]"},
      {"#x", "VERSION", "\x01VERSION " + version + "\x01", "[bob VERSION]"},
      {"me", "version", "\x01version " + version + "\x01", "[bob version]"},
      {"me", "PING 12345", "\x01PING 12345\x01", "[bob PING]"},
      {"me", "PING 1717243200 312031", "\x01PING 1717243200 312031\x01", "[bob PING]"},
      {"me", "PING", "\x01PING \x01", "[bob PING]"},
      {"me", "PING 123456789012345678901234567890123 x", "\x01PING 123456789012345678901234567890\x01", "[bob PING]"},
      {"me", "TIME", text::Cat({"\x01TIME ", kTimeText, "\x01"}), "[bob TIME]"},
      {"me", "USERINFO", "\x01USERINFO Real Name\x01", "[bob USERINFO]"},
      {"me", "FINGER",
       "\x01"
       "FINGER Idle at the keyboard\x01",
       "[bob FINGER]"},
      {"me", "CLIENTINFO",
       "\x01"
       "CLIENTINFO TORVAXP Desktop Edition Powered By the Torva developers\x01",
       "[bob CLIENTINFO]"},
      {"me", "HELP",
       "\x01HELP Available CTCP Commands are: HELP, USERINFO, CLIENTINFO, VERSION, FINGER, DCC, SOUND, MEDIA\x01",
       "[bob HELP]"},
      {"#x", "GAME", text::Cat({"\x01GAME ", "ไม่สามารถหาที่ตั้งส่วนของเกม"_cp874, "\x10\x01"}), "[bob GAME]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query + " to " + c.target);
    Reset();
    Feed({Query("bob!b@client.test", c.target, c.query)});
    EXPECT_EQ(Sent(), Lines{"NOTICE bob :" + c.sent});
    EXPECT_EQ(view.lines, Lines{S(cat::kCtcpQuery, c.shown)});
    EXPECT_TRUE(host.calls.empty());
    loop.Advance(1000);  // a fresh second of the answer budget
  }
  // The profile's USERINFO text wins over the real name.
  options().ctcp_user_info = "Ask me about Thai food";
  Reset();
  Feed({Query("bob!b@client.test", "me", "USERINFO")});
  EXPECT_EQ(Sent(), Lines{"NOTICE bob :\x01USERINFO Ask me about Thai food\x01"});

  // Unknown words, DIE and REMOTE: no answer and no line.
  for (const char* query : {"FOO bar", "DIE", "REMOTE x", ""}) {
    SCOPED_TRACE(query);
    loop.Advance(1000);
    Reset();
    Feed({Query("bob!b@client.test", "me", query)});
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(view.lines.empty());
    EXPECT_TRUE(host.calls.empty());
  }
}

TEST_F(CtcpTest, UserEventsAndTheIgnoreListComeBeforeAnswers) {
  MakeCtcp();
  Feed({Query("bob!b@client.test", "me", "VERSION now")});
  EXPECT_EQ(events.named, Lines{"VERSION bob b@client.test now me"});
  EXPECT_EQ(Sent().size(), 1u);

  // A user's CTCP event that stops the query: shown, not answered.
  loop.Advance(1000);
  Reset();
  events.named_answers["VERSION"] = false;
  Feed({Query("bob!b@client.test", "me", "VERSION")});
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(view.lines, Lines{S(cat::kCtcpQuery, "[bob VERSION] ")});

  // An ignored sender: ON IGNORE, nothing answered or shown, no CTCP event.
  Reset();
  options().ignore_enabled = true;
  options().ignore_list = {"*!*@bad.host"};
  Feed({Query("eve!e@bad.host", "me", "PING 1"), ":eve!e@bad.host NOTICE me :\x01VERSION Evil 1.0\x01"});
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(view.lines.empty());
  EXPECT_TRUE(events.named.empty());
  EXPECT_EQ(events.raised, (Lines{"26 eve e@bad.host 1 me", "26 eve e@bad.host Evil 1.0 me"}));

  // An ACTION is no query: the target's window shows it.
  Reset();
  AddWindow("#x");
  Feed({Query("bob!b@client.test", "#x", "ACTION waves")});
  EXPECT_EQ(host.calls, Lines{"line #x 0 bob waves b@client.test"});
  EXPECT_TRUE(Sent().empty());
}

TEST_F(CtcpTest, RepliesAreShownOnceWithThePingRoundTrip) {
  MakeCtcp();
  Feed({":bob!b@h NOTICE me :\x01PING " + std::to_string(kUnixNow - 5) + "\x01",
        ":bob!b@h NOTICE me :\x01VERSION Other client 2.0\x01", ":bob!b@h NOTICE me :\x01PING soon\x01"});
  EXPECT_EQ(view.lines, (Lines{S(cat::kCtcpReply, "[bob PING Response]: 5 seconds"), "-",
                               S(cat::kCtcpReply, "[bob VERSION Response]: Other client 2.0"), "-"}));
  EXPECT_EQ(events.raised[0], "12 bob b@h PING " + std::to_string(kUnixNow - 5) + " ");
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(Sent().empty());

  // ON CTCPREPLY may keep it from being shown.
  Reset();
  events.answers[kOnCtcpReply] = false;
  Feed({":bob!b@h NOTICE me :\x01VERSION Other client 2.0\x01"});
  EXPECT_TRUE(view.lines.empty());
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(CtcpTest, DisableCtcpShowsQueriesButStillPlaysSounds) {
  torva::testing::TempDir dir;
  MakeCtcp();
  std::filesystem::create_directory(dir.path() / "sounds");
  dir.Write("sounds/bell.wav", "RIFF");
  options().sound_path = (dir.path() / "sounds").string();
  options().enable_sounds = true;
  ctcp->SetDisabled(true);
  AddWindow("#x");
  Feed({Query("bob!b@client.test", "me", "VERSION"), Query("bob!b@client.test", "#x", "SOUND bell hello")});
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(view.lines, Lines{S(cat::kCtcpQuery, "[bob!b@client.test VERSION] ")});
  EXPECT_EQ(player.played, Lines{"wave " + (dir.path() / "sounds" / "bell.wav").string()});
  EXPECT_EQ(host.calls, Lines{"line #x 25 bob bell hello b@client.test"});

  // An ignored sender is not shown either.
  Reset();
  options().ignore_enabled = true;
  options().ignore_list = {"*!*@bad.host"};
  Feed({Query("eve!e@bad.host", "me", "VERSION")});
  EXPECT_TRUE(view.lines.empty());
  EXPECT_EQ(events.raised, Lines{"26 eve e@bad.host  me"});
}

// Two hosts alternate queries every 300 ms for ten seconds: each is answered once, and
// the guard tells of each flood once. (A guard whose trackers vanish whenever another
// host queries would answer all of them.)
TEST_F(CtcpTest, FloodGuardHoldsAgainstAlternatingHosts) {
  MakeCtcp();
  options().enable_ctcp_control = true;
  options().ctcp_flood_rate = 2000;
  for (int i = 0; i < 34; ++i) {
    Feed({Query(i % 2 ? "bob!b@127.0.0.3" : "ann!a@127.0.0.2", "me", "VERSION")});
    loop.Advance(300);
    if (i % 4 == 3) server->Tick();  // the periodic duty runs meanwhile
  }
  EXPECT_EQ(Sent(), (Lines{"NOTICE ann :\x01VERSION " + VersionAnswer() + "\x01",
                           "NOTICE bob :\x01VERSION " + VersionAnswer() + "\x01"}));
  EXPECT_EQ(Shown("Ignoring CTCP flood from 127.0.0.2"), 1);
  EXPECT_EQ(Shown("Ignoring CTCP flood from 127.0.0.3"), 1);
  EXPECT_EQ(std::count_if(events.raised.begin(), events.raised.end(),
                          [](const std::string& e) { return e.starts_with("11 "); }),
            2);
  EXPECT_EQ(Shown("Removing CTCP ignore"), 0);

  // Another host meanwhile is answered as usual.
  Feed({Query("cat!c@127.0.0.4", "me", "PING 7")});
  EXPECT_EQ(Sent(), Lines{"NOTICE cat :\x01PING 7\x01"});

  // Quiet for the cool-down: each ignore is lifted once, and the host is answered again.
  loop.Advance(CtcpFloodGuard::CoolDownMs(2000) + 1000);
  server->Tick();
  server->Tick();
  EXPECT_EQ(Shown("Removing CTCP ignore from 127.0.0.2"), 1);
  EXPECT_EQ(Shown("Removing CTCP ignore from 127.0.0.3"), 1);
  Feed({Query("ann!a@127.0.0.2", "me", "VERSION")});
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(CtcpTest, FloodGuardKeepsFewTrackers) {
  CtcpFloodGuard guard;
  for (int i = 0; i < 2000; ++i)
    EXPECT_EQ(guard.Check("u@host" + std::to_string(i), i, 2000), CtcpFloodGuard::Verdict::kAnswer);
  EXPECT_LE(guard.size(), CtcpFloodGuard::kMaxHosts);
  guard.Purge(2000 + CtcpFloodGuard::CoolDownMs(2000), 2000);
  EXPECT_EQ(guard.size(), 0u);
}

// Fifty users on fifty hosts all ask at once: a few answers a second leave, the rest are
// dropped without a line.
TEST_F(CtcpTest, ManyHostsGetABoundedNumberOfAnswers) {
  MakeCtcp();
  for (const bool guard : {false, true}) {
    options().enable_ctcp_control = guard;
    for (int second = 0; second < 3; ++second) {
      Reset();
      for (int i = 0; i < 50; ++i) {
        const std::string n = std::to_string(i);
        Feed({Query("n" + n + "!u@10.0." + std::to_string(second) + "." + n, "me", i % 2 ? "VERSION" : "PING 1")});
      }
      EXPECT_EQ(Sent().size(), 3u);
      EXPECT_EQ(Shown("[n"), 3);
      loop.Advance(1000);
    }
  }
}

TEST_F(CtcpTest, SoundRequestsPlayOnlyKnownTypesFromTheSoundFolder) {
  torva::testing::TempDir dir;
  const auto sounds = dir.path() / "sounds";
  std::filesystem::create_directory(sounds);
  for (const char* name : {"bell.wav", "Tune.MID", "notes.txt", "run.sh"})
    dir.Write(std::string("sounds/") + name, "x");
  dir.Write("secret.wav", "x");
  MakeCtcp();
  AddWindow("#x");
  options().sound_path = sounds.string();
  options().enable_sounds = true;
  options().snd_file_not_found = true;
  struct Case {
    std::string file, played, missing;  // what plays, or the name reported missing
  } cases[] = {
      {"bell", "wave " + (sounds / "bell.wav").string(), ""},
      {"BELL.WAV", "wave " + (sounds / "bell.wav").string(), ""},
      {"tune.mid", "media " + (sounds / "Tune.MID").string(), ""},
      {"../secret.wav", "", "secret.wav"},
      {"..\\..\\secret.wav", "", "secret.wav"},
      {dir.file("secret.wav"), "", "secret.wav"},
      {"/etc/passwd", "", "passwd.wav"},
      {"notes.txt", "", ""},
      {"run.sh", "", ""},
      {"..", "", ""},
      {".", "", ""},
      {"sounds/", "", ""},
      {"a.toolong", "", ""},
  };
  int sender = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Reset();
    player.played.clear();
    Feed({Query("bob!b@10.1.1." + std::to_string(++sender), "#x", "SOUND " + c.file + " hi")});
    EXPECT_EQ(player.played, c.played.empty() ? Lines{} : Lines{c.played});
    if (!c.played.empty()) {
      EXPECT_EQ(events.raised.size(), 1u);
      EXPECT_TRUE(events.raised[0].starts_with("53 bob ")) << events.raised[0];
      EXPECT_TRUE(events.params[0].starts_with("#=#x filename=")) << events.params[0];
    }
    if (!c.missing.empty()) {
      EXPECT_EQ(view.lines, Lines{S(cat::kErrorMessage, "File does not exist: " + c.missing + " played by bob")});
      ASSERT_EQ(events.raised.size(), 1u);
      EXPECT_EQ(events.raised[0], "36 bob b@10.1.1." + std::to_string(sender) + " " + c.missing + " #x");
    }
    if (c.played.empty() && c.missing.empty()) {
      EXPECT_TRUE(view.lines.empty());
      EXPECT_TRUE(events.raised.empty());
    }
    // The target's window shows the request either way.
    EXPECT_EQ(host.calls, Lines{"line #x 25 bob " + c.file + " hi b@10.1.1." + std::to_string(sender)});
    EXPECT_TRUE(Sent().empty());
  }
  EXPECT_TRUE(launcher.calls.empty()) << "another user's request never opens a file";

  // MEDIA is the same request; sounds off plays nothing at all.
  Reset();
  player.played.clear();
  options().enable_sounds = false;
  Feed({Query("bob!b@10.1.2.1", "#x", "MEDIA bell.wav")});
  EXPECT_TRUE(player.played.empty());
  EXPECT_TRUE(events.raised.empty());
}

TEST_F(CtcpTest, SoundsFromOneHostAreSpacedOutAndPassTheFloodGuard) {
  torva::testing::TempDir dir;
  dir.Write("bell.wav", "x");
  MakeCtcp();
  AddWindow("#x");
  options().sound_path = dir.path().string();
  options().enable_sounds = true;
  options().enable_ctcp_control = true;
  auto sound = [&](std::string_view from) { Feed({Query(from, "#x", "SOUND bell.wav")}); };
  // The host floods with queries: it is ignored, yet its sounds still play, spaced out.
  Feed({Query("bob!b@10.2.0.1", "me", "VERSION"), Query("bob!b@10.2.0.1", "me", "VERSION")});
  EXPECT_EQ(Shown("Ignoring CTCP flood from 10.2.0.1"), 1);
  for (int i = 0; i < 10; ++i) {
    sound("bob!b@10.2.0.1");
    loop.Advance(250);
  }
  EXPECT_EQ(player.played.size(), 1u);
  sound("ann!a@10.2.0.2");  // another host is not held back
  EXPECT_EQ(player.played.size(), 2u);
  loop.Advance(SoundRequests::kHostIntervalMs);
  sound("bob!b@10.2.0.1");
  EXPECT_EQ(player.played.size(), 3u);
}

TEST_F(CtcpTest, OffersWaitBoundedAndAreHandedOverOnePerTick) {
  MakeCtcp();
  RecordingConsumer dcc;
  ctcp->SetOfferConsumer(&dcc);
  Feed({Query("bob!b@h1", "me", "DCC SEND file.zip 2130706433 5000 100"),
        Query("ann!a@h2", "me", "BIO user.bio 2130706433 5001 10"), Query("bob!b@h1", "me", "DCC CHAT chat 1 2")});
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(view.lines.empty());
  EXPECT_TRUE(ctcp->offers().pending());
  EXPECT_EQ(ctcp->offers().dcc().front().Entry(), "bob!b@h1 SEND file.zip 2130706433 5000 100");

  // A third from one host, and anything past the limit, is dropped with one notice.
  Feed({Query("bob2!b@h1", "me", "DCC SEND more 1 2 3")});
  for (int i = 0; i < 30; ++i)
    Feed({Query("u" + std::to_string(i) + "!u@x" + std::to_string(i), "me", "DCC SEND f 1 2 3")});
  EXPECT_EQ(ctcp->offers().size(), OfferQueues::kMaxOffers);
  EXPECT_EQ(view.lines, Lines{S(cat::kNotice, "Too many DCC requests are waiting: further requests are dropped")});

  // Six or more waiting: the user is asked; No goes on with one offer per tick, DCC first.
  EXPECT_TRUE(ctcp->Tick(*server));
  ASSERT_EQ(prompts.asked.size(), 1u);
  EXPECT_EQ(prompts.asked[0], "There are 20 DCC messages pending. Do you want to cancel and suspend DCC activity?");
  EXPECT_EQ(dcc.taken, Lines{"dcc bob!b@h1 SEND file.zip 2130706433 5000 100"});
  EXPECT_TRUE(ctcp->Tick(*server));
  EXPECT_EQ(dcc.taken.back(), "dcc bob!b@h1 CHAT chat 1 2");
  EXPECT_EQ(ctcp->offers().size(), 18u);

  // Yes empties both queues and switches CTCP off.
  prompts.answer = true;
  EXPECT_TRUE(ctcp->Tick(*server));
  EXPECT_EQ(ctcp->offers().size(), 0u);
  EXPECT_FALSE(ctcp->offers().pending());
  EXPECT_TRUE(ctcp->disabled());
  EXPECT_FALSE(ctcp->Tick(*server));

  // The bio offer comes after the DCC one.
  ctcp->SetDisabled(false);
  prompts.answer = false;
  Reset();
  Feed({Query("ann!a@h2", "me", "BIO user.bio 2130706433 5001 10"), Query("bob!b@h1", "me", "DCC CHAT chat 1 2")});
  server->Tick();
  server->Tick();
  EXPECT_EQ(Lines(dcc.taken.end() - 2, dcc.taken.end()),
            (Lines{"dcc bob!b@h1 CHAT chat 1 2", "bio ann!a@h2 user.bio 2130706433 5001 10"}));
  EXPECT_FALSE(ctcp->offers().pending());

  // Offers of a session that ended are dropped.
  Feed({Query("bob!b@h1", "me", "DCC CHAT chat 1 2")});
  server->Disconnect();
  EXPECT_FALSE(ctcp->Tick(*server));
  EXPECT_EQ(ctcp->offers().size(), 0u);
}

}  // namespace
