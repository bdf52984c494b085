// The commands of levels and users: /ADDUSER and /REMUSER (by address, or by nick through
// a WHOIS), /ENABLE and /DISABLE of events, levels and groups, /CHLEVEL and /TRIGGER; each
// change is written to the events file.
#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "script/events_file.h"
#include "script/events_fixture.h"

using namespace torva;
using namespace torva::script;
using namespace torva::script::testing;

namespace {

std::string NoteLine(std::string_view text) { return text::Cat({"\x07", text}); }

class EventCommands : public EventsFixture {
 protected:
  EventCommands() {
    Level("friends", {}, {"#away:ON TEXT:*:#:/quote away-line", "ON JOIN:#:/quote join-line", "VERSION:/quote v"});
    Level("friends2", {}, {"#AWAY:ON PART:#:/quote part-line"});
    Level("ops", {}, {});
  }
  void Run(std::string_view line) { processor->ExecuteLine(nullptr, line); }
  std::vector<std::string> Shown() { return std::exchange(view.lines, {}); }
  // The events file as written.
  EventSystem Saved() {
    EventSystem saved;
    bool failed = false;
    LoadEventsFile(events().file(), saved, failed);
    return saved;
  }
};

TEST_F(EventCommands, AddAndRemoveUsersByAddress) {
  Run("/adduser friend bob!~bob@dial7.example.net 3");
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{NoteLine("bob (*!*@dial7.example.net) has been added to friends"),
                                      NoteLine("bob (*!*@dial7.example.net) has been added to friends2"), "-"}));
  // Present already; and a list of patterns, one of which names nothing.
  Run("/adduser friends,zz,op bob!~bob@DIAL7.example.net 3");
  EXPECT_EQ(Shown(), (std::vector<std::string>{NoteLine("bob (*!*@DIAL7.example.net) found in level friends"),
                                               NoteLine("bob (*!*@DIAL7.example.net) found in level friends2"),
                                               NoteLine("bob (*!*@DIAL7.example.net) has been added to ops"), "-"}));
  EXPECT_EQ(Saved().level(2).UserTexts(), std::vector<std::string>{"*!*@DIAL7.example.net"});
  // Quiet, and a removal that finds nothing says nothing.
  Run("/remuser -q friends2 bob!x@dial7.example.net 3");
  Run("/remuser ops,friends bob!x@nowhere 0");
  EXPECT_EQ(Shown(), std::vector<std::string>{"-"});
  EXPECT_TRUE(Saved().level(1).users().empty());
  Run("/remuser ops bob!x@dial7.example.net 3");
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{NoteLine("bob (*!*@dial7.example.net) has been removed from ops"), "-"}));
  // A pattern that names no level shows nothing.
  Run("/adduser nobody bob!x@h 0");
  EXPECT_TRUE(Shown().empty());
  // The backup keeps the previous version.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "events.bak"));
}

TEST_F(EventCommands, MaskModesAreChecked) {
  struct Case {
    std::string mode, shown;
  };
  for (const auto& c : std::vector<Case>{{"9", "Mask mode out of range [0..5]: 9"},
                                         {"-1", "Mask mode out of range [0..5]: -1"},
                                         {"x", "Invalid mask mode [0..5]: x"}}) {
    Run("/adduser friends bob!b@h " + c.mode);
    EXPECT_EQ(Shown(), (std::vector<std::string>{ErrorLine(c.shown), "-"})) << c.mode;
  }
  Run("/adduser friends bob!b@h");  // a missing word: nothing happens
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(events().level(0).users().empty());
  EXPECT_FALSE(std::filesystem::exists(events().file()));
}

TEST_F(EventCommands, ANickIsLookedUpFirst) {
  Run("/adduser -q friends,ops bob 2");
  EXPECT_EQ(Sent(), std::vector<std::string>{"WHOIS bob"});
  EXPECT_TRUE(events().level(0).users().empty());
  net.Deliver(
      ":irc.test 311 me bob ~bob dial7.example.net * :Bob\r\n"
      ":irc.test 318 me bob :End of WHOIS\r\n");
  EXPECT_EQ(events().level(0).UserTexts(), std::vector<std::string>{"*!*bob@*.example.net"});
  EXPECT_EQ(events().level(2).UserTexts(), std::vector<std::string>{"*!*bob@*.example.net"});
  EXPECT_TRUE(Shown().empty());  // quiet, and the WHOIS replies of a lookup are not shown
}

TEST_F(EventCommands, EnableAndDisable) {
  struct Case {
    std::string command;
    std::vector<std::string> shown;
  };
  const auto state = [&] {
    std::string s = events().enabled() ? "on:" : "off:";
    for (std::size_t i = 0; i < events().level_count(); ++i) {
      s += events().level(i).enabled() ? " +" : " -";
      for (const auto& l : events().level(i).LineTexts()) s += " [" + l.substr(0, l.find(':')) + "]";
    }
    return s;
  };
  const std::vector<std::pair<Case, std::string>> cases = {
      {{"/disable", {NoteLine("Events have been Disabled"), "-"}}, "off: + [#away] [ON JOIN] [VERSION] + [#AWAY] +"},
      {{"/enable -Q", {}}, "on: + [#away] [ON JOIN] [VERSION] + [#AWAY] +"},
      {{"/disable friends",
        {NoteLine("Event level friends has been Disabled"), NoteLine("Event level friends2 has been Disabled"), "-"}},
       "on: - [#away] [ON JOIN] [VERSION] - [#AWAY] +"},
      {{"/enable friends*2", {NoteLine("Event level friends2 has been Enabled"), "-"}},
       "on: - [#away] [ON JOIN] [VERSION] + [#AWAY] +"},
      // A group in every level: each level whose lines changed says so.
      {{"/disable #away",
        {NoteLine("Event Group #AWAY in level friends has been Disabled"),
         NoteLine("Event Group #AWAY in level friends2 has been Disabled"), "-"}},
       "on: - [!#AWAY] [ON JOIN] [VERSION] + [!#AWAY] +"},
      {{"/enable friends2 #away", {NoteLine("Event Group #AWAY in level friends2 has been Enabled"), "-"}},
       "on: - [!#AWAY] [ON JOIN] [VERSION] + [#AWAY] +"},
      // A second word that is no group's changes no line and claims no change.
      {{"/disable ops lunch", {"-"}}, "on: - [!#AWAY] [ON JOIN] [VERSION] + [#AWAY] +"},
      {{"/disable friends version", {NoteLine("Event Group VERSION in level friends has been Disabled"), "-"}},
       "on: - [!#AWAY] [ON JOIN] [!VERSION] + [#AWAY] +"},
      {{"/enable nothing", {ErrorLine("Event level nothing was not found."), "-"}},
       "on: - [!#AWAY] [ON JOIN] [!VERSION] + [#AWAY] +"},
  };
  for (const auto& [c, after] : cases) {
    Run(c.command);
    EXPECT_EQ(Shown(), c.shown) << c.command;
    EXPECT_EQ(state(), after) << c.command;
  }
  // Every change reached the file.
  const EventSystem saved = Saved();
  EXPECT_TRUE(saved.enabled());
  EXPECT_FALSE(saved.level(0).enabled());
  EXPECT_EQ(saved.level(0).LineTexts()[0], "!#AWAY:ON TEXT:*:#:/quote away-line");
}

TEST_F(EventCommands, TriggerRaisesInANamedWindowOrTheServerWindow) {
  events().EditLevel(0).SetUsers({"*!*@*"});
  events().EditLevel(0).SetEventLines(
      {"ON TEXT:*:#:/quote text # $nick $address $0 $a $b", "ON SNOTICE:*:/quote snotice # $0 $a"});
  const auto chan = Window("#c", TestWindow::kChannel);
  Run("/trigger on text #C bob b@h a=1|b=2 hello there");
  Run("/trigger snotice status irc.test x |  server text");
  Run("/trigger snotice status irc.test x #=#chosen|a=3 more");
  Run("/trigger nosuchevent #c bob b@h | ignored");
  EXPECT_EQ(Sent(),
            (std::vector<std::string>{"text #c bob b@h hello there 1 2",
                                      "snotice " + server->LocalHost() + " server text $a", "snotice #chosen more 3"}));
}

TEST_F(EventCommands, ChlevelWritesTheFileAndAFailedLoadIsNeverOverwritten) {
  Run("/chlevel");
  EXPECT_EQ(Saved().level_count(), 3u);
  // A file that could not be read when it was loaded is kept as it is.
  file->load_failed = true;
  std::filesystem::remove(events().file());
  Run("/adduser ops bob!b@h 0");
  EXPECT_FALSE(std::filesystem::exists(events().file()));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("not overwritten"), std::string::npos);
}

}  // namespace
