// Aliases called through the command processor: what reaches the server, where the
// lines run, the "#" value, built-in commands winning, failures in the middle of a body,
// // inline scripts and recursion that stops.
#include <gtest/gtest.h>

#include "script/script_fixture.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::script;
using namespace torva::script::testing;
using namespace torva::text::literals;

namespace {

class AliasCall : public ScriptFixture {};

TEST_F(AliasCall, AnAliasSendsItsExpandedLines) {
  aliases().Set("myalias",
                {"; greets", "/msg $1 hello $2", "/notice $2 from *1", "/quote MODE # +m", "/quote glued $# +m"});
  processor->ExecuteLine(nullptr, "/MyAlias a b");
  EXPECT_EQ(Sent(),
            (std::vector<std::string>{"PRIVMSG a :hello b", "NOTICE b :from a b",
                                      "MODE " + server->ServerName() + " +m", "glued " + server->ServerName() + "+m"}));
}

TEST_F(AliasCall, BuiltInCommandsWinOverAliasesOfTheSameName) {
  aliases().Set("JOIN", {"/quote NOPE"});
  aliases().Set("CALLER", {"/join #y"});
  processor->ExecuteLine(nullptr, "/join #x");
  processor->ExecuteLine(nullptr, "/caller");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"JOIN #x", "JOIN #y"}));
  // A word in the table without an action of its own runs the alias.
  aliases().Set("MODE", {"/quote MODE $1 +i"});
  processor->ExecuteLine(nullptr, "/mode me");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"MODE me +i"}));
  // Without an alias, an unknown word goes to the server as it is.
  processor->ExecuteLine(nullptr, "/whois bob");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"WHOIS bob"}));
}

TEST_F(AliasCall, LinesRunInTheWindowTheCallCameFrom) {
  aliases().Set("say", {"hi $1 from $#", "/topic # new"});
  const auto channel = Window("#c", TestWindow::kChannel);
  const auto query = Window("bob", TestWindow::kQuery);
  const auto chat = Window("carol", TestWindow::kChat);
  processor->ExecuteLine(channel.get(), "/say x");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"PRIVMSG #c :hi x from #c", "TOPIC #c :new"}));
  processor->ExecuteLine(query.get(), "/say y");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"PRIVMSG bob :hi y from bob", "TOPIC bob :new"}));
  // A chat window sends text over the chat; its "#" is the user's nick.
  processor->ExecuteLine(chat.get(), "/say z");
  EXPECT_EQ(hooks.chat_lines, std::vector<std::string>{"hi z from me"});
  EXPECT_EQ(Sent(), (std::vector<std::string>{"TOPIC me :new"}));
}

TEST_F(AliasCall, AFailureInTheMiddleOfABody) {
  // A required value missing anywhere: nothing of the body runs.
  aliases().Set("f", {"/quote one", "/quote $$3", "/quote three"});
  processor->ExecuteLine(nullptr, "/f a");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"one", "three"}));  // "0" exists: $$3 is no failure
  VariableList popup;                                             // no "0": the line cannot be made
  EXPECT_FALSE(language->RunAliasBody(nullptr, *aliases().Fetch("f"), "", popup));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(view.lines, std::vector<std::string>{ErrorLine("ไม่สามารถดำเนินการคำสั่ง"_cp874)});

  // An ini value that cannot be read stops the lines from there on.
  view.lines.clear();
  aliases().Set("g", {"/quote one", "/quote $READINI f.ini", "/quote three"});
  processor->ExecuteLine(nullptr, "/g");
  EXPECT_EQ(Sent(), std::vector<std::string>{"one"});
  EXPECT_EQ(view.lines, std::vector<std::string>{ErrorLine("ไม่สามารถดำเนินการคำสั่ง"_cp874)});
}

TEST_F(AliasCall, UserVariablesDefinedByALineAreSeenByTheNext) {
  // Stands for /DEFINE: a line that sets a user variable while the body runs.
  aliases().Set("SETV", {"/quote set"});
  aliases().Set("h", {"/quote before $v", "/setv", "/quote after $v"});
  processor->ExecuteLine(nullptr, "/h");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"before $v", "set", "after $v"}));
  language->user_variables().Set("v", "now");
  processor->ExecuteLine(nullptr, "/h");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"before now", "set", "after now"}));
}

TEST_F(AliasCall, AWindowClosedByALineIsNotUsedAfterwards) {
  aliases().Set("bye", {"/close", "after", "/quote done"});
  auto channel = Window("#c", TestWindow::kChannel);
  TestWindow* raw = channel.get();
  channel.reset();  // only the server window's list keeps it
  processor->ExecuteLine(raw, "/bye");
  EXPECT_TRUE(server->windows().empty());
  // "after" reaches the processor from the server window, which refuses plain text.
  EXPECT_EQ(Sent(), std::vector<std::string>{"done"});
  ASSERT_EQ(view.lines.size(), 1u);
  EXPECT_NE(view.lines[0].find("after"), std::string::npos);
}

TEST_F(AliasCall, AWindowClosedWhileAPromptIsOpenIsNotUsedAfterwards) {
  // $WIN: the name of the expansion's current window.
  struct CurrentName : IdentifierSource {
    IdentifierResult Lookup(irc::ServerWindow&, irc::SessionWindow* current, std::string_view name,
                            std::string& value) override {
      if (!text::EqualsNoCase(name, "WIN")) return IdentifierResult::kUnknown;
      value = current ? current->Name() : "none";
      return IdentifierResult::kValue;
    }
  } window_identifier;
  language->SetIdentifiers(&window_identifier);
  aliases().Set("ask", {"/quote $? $win", "text"});
  auto channel = Window("#c", TestWindow::kChannel);
  TestWindow* raw = channel.get();
  channel.reset();
  prompts.answers = {"answer"};
  prompts.while_asking = [&] { raw->Close(); };
  processor->ExecuteLine(raw, "/ask");
  EXPECT_EQ(Sent(), std::vector<std::string>{"answer none"});
  ASSERT_EQ(view.lines.size(), 1u);  // "text" was refused by the server window
  EXPECT_NE(view.lines[0].find("text"), std::string::npos);
}

TEST_F(AliasCall, InlineScriptsRunTheirPiecesExpanded) {
  const auto channel = Window("#c", TestWindow::kChannel);
  processor->ExecuteLine(channel.get(), "// /quote A $# | ;no | /quote B $2 | text");
  EXPECT_EQ(Sent(), (std::vector<std::string>{"A #c", "B A", "PRIVMSG #c :text"}));
  processor->ExecuteLine(nullptr, "//  ");
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(view.lines.empty());
}

TEST_F(AliasCall, CallbacksOnServerMessagesRunAliases) {
  aliases().Set("onmsg", {"/quote SEEN $1 *3"});
  aliases().Set("broken", {"/quote $?"});  // the prompt is cancelled
  server->RegisterCallback("PRIVMSG", "onmsg");
  server->RegisterCallback("NOTICE", "broken");
  server->RegisterCallback("TOPIC", "missing");
  net.Deliver(":bob!b@host PRIVMSG me :hi there\r\n");
  EXPECT_EQ(Sent(), std::vector<std::string>{"SEEN bob!b@host me :hi there"});
  EXPECT_TRUE(view.lines.empty());  // consumed

  net.Deliver(":bob!b@host NOTICE me :x\r\n:bob!b@host TOPIC #c :t\r\n");
  EXPECT_TRUE(Sent().empty());
  // The halted run and the missing alias both leave their messages to the normal path.
  ASSERT_EQ(view.lines.size(), 3u);
  EXPECT_NE(view.lines[0].find("NOTICE"), std::string::npos);
  EXPECT_EQ(view.lines[1], ErrorLine(text::Cat({"ไม่เจอสคริบชื่อ"_cp874, "\x10: missing"})));
  EXPECT_NE(view.lines[2].find("TOPIC"), std::string::npos);
}

TEST_F(AliasCall, RecursionThroughTheProcessorStops) {
  // MODE is a command word, so its line is not inlined but run: each run calls the alias
  // again until the processor's depth limit.
  aliases().Set("MODE", {"/mode x"});
  aliases().Set("A", {"/b"});
  aliases().Set("B", {"/quote b", "/a"});
  processor->ExecuteLine(nullptr, "/mode");
  EXPECT_TRUE(Sent().empty());
  ASSERT_FALSE(view.lines.empty());
  EXPECT_NE(view.lines[0].find("/mode x"), std::string::npos);
  view.lines.clear();
  processor->ExecuteLine(nullptr, "/a");
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(view.lines[0].substr(0, 45), ErrorLine("Aliases expansion halted at expansion line: "));
}

}  // namespace
