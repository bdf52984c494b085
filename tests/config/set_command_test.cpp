/*
 * Tests RunSetCommand, the /SET handler, over the 35 options in SetOptionTable. Each option either
 * lands in the options record, the program settings, the verbose flag or the DDE tag, or goes to
 * the target callbacks. The handler returns notice or error lines. Run builds a SetContext over a
 * State and copies the recorded calls into it. Each case can then compare the whole result against
 * a default State with the case's effect applied. RunSaveCommand is tested for writing the live
 * record to a profile.
 */
#include "config/set_command.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "config/options_apply.h"
#include "support/temp_dir.h"
#include "text/cp874.h"

namespace torva::config {
namespace {

using namespace torva::text::literals;
using torva::testing::TempDir;

// Records what /SET did outside the record; refuses the options named in `refuse`.
struct RecordingTarget : SetTarget, LiveOptionsTarget {
  // One text entry per callback, such as "IDENTD on me" or "TITLE:my  title -q".
  std::vector<std::string> calls;
  // Options whose Switch call fails with a fixed error.
  std::set<SetOption> refuse;
  // A refused option sets the error, returns false and records nothing. Otherwise the name is
  // taken from the table row indexed by the enum value, which works because row i holds option i.
  // The call is recorded with on/off and any extra text.
  bool Switch(SetOption option, bool on, std::string_view extra, std::string* error) override {
    if (refuse.count(option)) {
      *error = "Ident server could not start: Address already in use";
      return false;
    }
    std::string call = std::string(SetOptionTable()[static_cast<int>(option)].name) + (on ? " on" : " off");
    if (!extra.empty()) call += " " + std::string(extra);
    calls.push_back(call);
    return true;
  }
  // Recorded as "NAME:text", so inner spaces in the text stay visible.
  void SetText(SetOption option, std::string_view text) override {
    calls.push_back(std::string(SetOptionTable()[static_cast<int>(option)].name) + ":" + std::string(text));
  }
  // Recorded as "reapply"; the FLOOD and NOTIFY cases expect exactly one such call.
  void ApplySessionSettings() override { calls.push_back("reapply"); }
};

// Everything /SET may touch, compared whole so that a stray change shows.
struct State {
  OptionsRecord options;
  ProgramSettings program;
  bool verbose = false;
  std::string dde_tag;
  std::vector<std::string> calls;
  // The defaulted == compares every field, so a change to any field a case did not expect fails.
  bool operator==(const State&) const = default;
};

// gtest uses this to print States on failure. The line end is shown by its size because it holds
// control characters.
void PrintTo(const State& s, std::ostream* os) {
  *os << "debug=" << s.program.debug << " win=" << s.program.script_window << " editor=" << s.program.editor
      << " eol=" << s.program.dcc_line_end.size() << " verbose=" << s.verbose << " tag=" << s.dde_tag << " calls:";
  for (const auto& c : s.calls) *os << " [" << c << "]";
}

// Builds the line kinds /SET returns. Several error cases expect an error followed by a separator.
SetLine Notice(std::string_view text) { return {kSetNoticeCategory, std::string(text)}; }
SetLine Error(std::string_view text) { return {kSetErrorCategory, std::string(text)}; }
const SetLine kSep = SetLine::Separator();

// A null effect means the State must stay exactly default.
struct Case {
  std::string args;
  SetWindowKind window;
  std::vector<SetLine> lines;
  std::function<void(State&)> effect;  // applied to the starting state gives the expected one
};

class SetCommandTest : public ::testing::Test {
 protected:
  // Calls are cleared first so each run records only its own. The target is passed twice, as the
  // SetTarget and as the LiveOptionsTarget. The window defaults to a server window.
  SetCommandResult Run(std::string_view args, State& state, SetWindowKind window = SetWindowKind::kServer) {
    target.calls.clear();
    SetContext ctx{state.options, state.program, state.verbose, state.dde_tag, window, &data, &target, &target};
    SetCommandResult r = RunSetCommand(args, ctx);
    state.calls = target.calls;
    return r;
  }

  TempDir tmp;
  platform::DataDir data{tmp.path()};
  RecordingTarget target;
};

// Checks the table has 35 unique names and that row i holds option i, the property RecordingTarget
// relies on. Lookup matches a mixed-case name but does not match a prefix such as "HILITE".
TEST_F(SetCommandTest, TableHasThirtyFiveNumberedRowsFoundInAnyCase) {
  const auto table = SetOptionTable();
  ASSERT_EQ(table.size(), 35u);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(table[i].option), i) << table[i].name;
    names.insert(table[i].name);
  }
  EXPECT_EQ(names.size(), 35u);
  ASSERT_NE(FindSetOption("hiliteOwnMsg"), nullptr);
  EXPECT_EQ(FindSetOption("hiliteOwnMsg")->option, SetOption::kHiliteOwnMsg);
  EXPECT_EQ(FindSetOption("HILITE"), nullptr);
}

TEST_F(SetCommandTest, EveryOptionKind) {
  // One editor file exists and one does not, so the EDITOR check can be shown both ways.
  tmp.Write("vi", "#!/bin/sh\n");
  const std::string editor = tmp.file("vi");
  const std::string missing = tmp.file("nano");
  using W = SetWindowKind;
  const auto conf = [](std::string_view thai) { return Notice(thai); };
  // Notable rules in this list: a trailing -q or -Q anywhere after the value suppresses
  // confirmation. ON is matched without regard to case. DDETAG is cut to 25 characters, and an
  // empty GETPATH falls back to the data folder's setting. TITLE keeps inner spaces and even "-q"
  // as text. Window switches reach the target only for the window kinds listed. DCCEOLM confirms
  // even when quiet.
  const std::vector<Case> cases = {
      // ON/OFF switches: stored in the record (or program-wide), confirmed unless quiet.
      {"flood on",
       W::kServer,
       {conf("FLOOD ตั้ง : ON"_cp874)},
       [](State& s) {
         s.options.enable_flood_control = true;
         // Changing flood control also re-applies session settings, so the target sees one reapply
         // call.
         s.calls = {"reapply"};
       }},
      {"DEBUG on", W::kServer, {conf("DEBUG ตั้ง : ON"_cp874)}, [](State& s) { s.program.debug = true; }},
      {"notify On",
       W::kServer,
       {conf("NOTIFY ตั้ง : ON"_cp874)},
       [](State& s) {
         s.options.enable_notify = true;
         s.calls = {"reapply"};
       }},
      {"ignore on", W::kServer, {conf("IGNORE ตั้ง : ON"_cp874)}, [](State& s) { s.options.ignore_enabled = true; }},
      {"autoop on", W::kServer, {conf("AUTOOP ตั้ง : ON"_cp874)}, [](State& s) { s.options.enable_auto_op = true; }},
      {"sound on -q", W::kServer, {}, [](State& s) { s.options.enable_sounds = true; }},
      {"sound on x -Q", W::kServer, {}, [](State& s) { s.options.enable_sounds = true; }},
      {"sound maybe", W::kServer, {Error("Allowed values for SOUND are \x02ON\x02 or \x02OFF\x02"), kSep}, nullptr},
      {"automin on", W::kServer, {conf("AUTOMIN ตั้ง : ON"_cp874)}, [](State& s) { s.options.auto_min_new_msgs = true; }},
      {"nopopup on", W::kServer, {conf("NOPOPUP ตั้ง : ON"_cp874)}, [](State& s) { s.options.no_msg_interrupts = true; }},
      {"hiliteownmsg on",
       W::kServer,
       {conf("HILITEOWNMSG ตั้ง : ON"_cp874)},
       [](State& s) { s.options.hilite_own_msg = true; }},
      {"protect on", W::kServer, {conf("PROTECT ตั้ง : ON"_cp874)}, [](State& s) { s.options.enable_protect = true; }},
      {"protect off", W::kServer, {conf("PROTECT ตั้ง : OFF"_cp874)}, nullptr},
      {"events off", W::kServer, {conf("EVENTS ตั้ง : OFF"_cp874)}, [](State& s) { s.calls = {"EVENTS off"}; }},
      {"identd on me", W::kServer, {conf("IDENTD ตั้ง : ON"_cp874)}, [](State& s) { s.calls = {"IDENTD on me"}; }},
      // ON/else switches: no confirmation, except CTCP, which names the state taken.
      {"ctcp maybe", W::kServer, {conf("CTCP ตั้ง : OFF"_cp874)}, [](State& s) { s.calls = {"CTCP off"}; }},
      {"ctcp on -q", W::kServer, {}, [](State& s) { s.calls = {"CTCP on"}; }},
      {"chanlist on", W::kServer, {}, [](State& s) { s.calls = {"CHANLIST on"}; }},
      {"verbose on", W::kServer, {}, [](State& s) { s.verbose = true; }},
      {"cmdbar off", W::kServer, {}, [](State& s) { s.calls = {"CMDBAR off"}; }},
      {"toolbar ON", W::kServer, {}, [](State& s) { s.calls = {"TOOLBAR on"}; }},
      {"tabs off", W::kServer, {}, [](State& s) { s.calls = {"TABS off"}; }},
      {"tabs whatever", W::kServer, {}, [](State& s) { s.calls = {"TABS off"}; }},
      {"statusbar on", W::kServer, {}, [](State& s) { s.calls = {"STATUSBAR on"}; }},
      // Switches of the current window act on channels and queries only.
      {"logs on", W::kChannel, {}, [](State& s) { s.calls = {"LOGS on"}; }},
      {"logs on", W::kServer, {}, nullptr},
      {"timestamps on", W::kServer, {}, [](State& s) { s.calls = {"TIMESTAMPS on"}; }},
      {"timestamps on", W::kOther, {}, nullptr},
      {"tag on", W::kQuery, {}, [](State& s) { s.calls = {"TAG on"}; }},
      {"directline on hello", W::kChannel, {}, [](State& s) { s.calls = {"DIRECTLINE on hello"}; }},
      {"oppanel on", W::kChannel, {}, [](State& s) { s.calls = {"OPPANEL on"}; }},
      {"oppanel on", W::kServer, {}, nullptr},
      {"headers on", W::kChannel, {}, nullptr},
      // Text values.
      {"debugwin @out", W::kServer, {}, [](State& s) { s.program.script_window = "@out"; }},
      {"logpath /l", W::kServer, {}, [](State& s) { s.options.log_directory = "/l"; }},
      {"soundpath /s", W::kServer, {}, [](State& s) { s.options.sound_path = "/s"; }},
      {"getpath", W::kServer, {}, [&](State& s) { s.options.default_dcc_get_path = data.AsSetting(); }},
      {"sendpath /u -q", W::kServer, {}, [](State& s) { s.options.default_dcc_send_path = "/u"; }},
      {"ddetag abcdefghijklmnopqrstuvwxyz0123",
       W::kServer,
       {},
       [](State& s) { s.dde_tag = "abcdefghijklmnopqrstuvwxy"; }},
      {"title  my  title -q", W::kServer, {}, [](State& s) { s.calls = {"TITLE:my  title -q"}; }},
      {"cliptext some text", W::kServer, {}, [](State& s) { s.calls = {"CLIPTEXT:some text"}; }},
      // The editor must exist; nothing is confirmed that was not stored.
      {"editor " + editor,
       W::kServer,
       {conf(std::string("EDITOR ตั้ง : "_cp874) + editor)},
       [&](State& s) { s.program.editor = editor; }},
      {"editor " + missing, W::kServer, {Error("File not found: " + missing)}, nullptr},
      // Line ends: confirmed even when quiet.
      {"dcceolm \n -q", W::kServer, {conf("DCCEOLM ตั้ง : \n"_cp874)}, [](State& s) { s.program.dcc_line_end = "\n"; }},
      {"dcceolm abc", W::kServer, {Error("Invalid setting for DCCEOLM"), kSep}, nullptr},
      {"dcceolm \r\n\r", W::kServer, {Error("Invalid setting for DCCEOLM"), kSep}, nullptr},
      // Unknown options name the word as typed.
      {"bogus on", W::kServer, {Error("Unknown option: bogus"), kSep}, nullptr},
  };
  // Gathers the option each run reports. All 35 must appear, so every option has at least one
  // case.
  std::set<std::string> covered;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Each case starts from a fresh default State on both sides.
    State state, expected;
    const SetCommandResult r = Run(c.args, state, c.window);
    if (c.effect) c.effect(expected);
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(state, expected);
    // options_changed must be true when the record ends up different from a default one. It must
    // also be true for "protect off", which stores a value equal to the default into the record.
    EXPECT_EQ(r.options_changed, state.options != OptionsRecord{} || c.args.starts_with("protect off"));
    if (r.option) covered.insert(std::string(r.option->name));
  }
  EXPECT_EQ(covered.size(), 35u);
}

// The target's own error text is shown with a separator. Nothing is confirmed or recorded.
TEST_F(SetCommandTest, RefusedSwitchReportsWhyAndConfirmsNothing) {
  target.refuse = {SetOption::kIdentd};
  State state;
  const SetCommandResult r = Run("identd on me", state);
  EXPECT_EQ(r.lines, (std::vector<SetLine>{Error("Ident server could not start: Address already in use"), kSep}));
  EXPECT_TRUE(state.calls.empty());
}

// /SET changes only the live record in State. Reading the profile again shows flood control still
// off until RunSaveCommand writes the record.
TEST_F(SetCommandTest, ChangesLiveRecordOnlyAndSaveWritesIt) {
  const auto profile = tmp.path() / "me.ini";
  State state;
  // The profile does not exist yet, so this loads default options for the data folder.
  ReadOptions(profile, state.options, data);  // the live record, as a connection reads it
  Run("flood on", state);
  Run("sound on -q", state);
  Run("logpath /var/log/irc", state);
  OptionsRecord stored;
  ReadOptions(profile, stored, data);
  EXPECT_FALSE(stored.enable_flood_control);

  // An empty result means the save succeeded with nothing to show.
  EXPECT_TRUE(RunSaveCommand(profile, state.options).empty());
  ReadOptions(profile, stored, data);
  EXPECT_EQ(stored, state.options);
  EXPECT_TRUE(stored.enable_flood_control && stored.enable_sounds);
  EXPECT_EQ(stored.log_directory, "/var/log/irc");

  // A profile that cannot be written is reported, not passed over.
  const auto lines = RunSaveCommand(tmp.path() / "no-such-dir" / "me.ini", state.options);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].category, kSetErrorCategory);
  EXPECT_TRUE(lines[1].is_separator());
}

}  // namespace
}  // namespace torva::config
