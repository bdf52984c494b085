/*
 * Tests OptionsDialogModel, which holds a working copy of an OptionsRecord edited through typed
 * setters addressed by OptionsControl entries, and its Accept, which copies the edits into the
 * live record, writes the profile and notifies a LiveOptionsTarget. The control table is checked
 * for unique names and distinct fields. Every control is then changed and saved, so each must
 * reach its own profile key and read back. The setters are checked for range and content refusals,
 * and Accept's notifications are recorded to check that only changed groups are pushed, in a fixed
 * order.
 */
#include "config/options_dialog_model.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "config/ini_file.h"
#include "config/options_apply.h"
#include "support/temp_dir.h"

namespace torva::config {
namespace {

using torva::testing::TempDir;
using Kind = OptionsControlKind;

// Records each notification as a line of text, so the order and arguments of Accept's calls can be
// compared as one vector.
struct RecordingLive : LiveOptionsTarget {
  std::vector<std::string> calls;
  void ApplySessionSettings() override { calls.push_back("session"); }
  void SetScrollBufferSize(int lines) override { calls.push_back("scroll " + std::to_string(lines)); }
  void SetFonts(const WindowFonts& f) override { calls.push_back("fonts " + f.channel.name); }
  void ListsChanged() override { calls.push_back("lists"); }
  void DisplayChanged() override { calls.push_back("display"); }
};

// Maps each list control's name to the page AddEntry takes; at() throws for a kList control
// missing from this map.
const std::map<std::string_view, OptionsListPage> kPages = {
    {"HighlightList", OptionsListPage::kHighlight}, {"NotifyList", OptionsListPage::kNotify},
    {"IgnoreList", OptionsListPage::kIgnore},       {"AutoopList", OptionsListPage::kAutoOp},
    {"ProtectList", OptionsListPage::kProtect},
};

// Gives the control a value other than the one it has, through the model only.
void ChangeControl(OptionsDialogModel& m, const OptionsControl& c) {
  const std::string tag(c.name);
  switch (c.kind) {
    // ASSERT_* in a void helper only returns from the helper; the caller's SCOPED_TRACE names the
    // failing control.
    case Kind::kCheck: ASSERT_TRUE(m.SetCheck(c, !m.GetCheck(c))); break;
    case Kind::kNumber: ASSERT_TRUE(m.SetNumber(c, m.GetNumber(c) + 1)); break;
    // Wraps back to 0 after the last choice, so the new index always stays within the choices.
    case Kind::kChoice: ASSERT_TRUE(m.SetNumber(c, (m.GetNumber(c) + 1) % static_cast<int>(c.choices.size()))); break;
    case Kind::kText: ASSERT_TRUE(m.SetText(c, "text of " + tag)); break;
    case Kind::kDirectory: ASSERT_TRUE(m.SetText(c, "/dirs/" + tag + "/")); break;
    case Kind::kFont: ASSERT_TRUE(m.SetFont(c, FontSpec{"Face " + tag, 11, true, false, true, false})); break;
    case Kind::kList:
      // Adding two entries makes the stored count and the numbered keys differ from an empty
      // default list.
      ASSERT_TRUE(m.AddEntry(kPages.at(c.name), tag + "1"));
      ASSERT_TRUE(m.AddEntry(kPages.at(c.name), tag + "2"));
      break;
  }
}

class OptionsDialogModelTest : public ::testing::Test {
 protected:
  TempDir tmp;
  platform::DataDir data{tmp.path()};
  std::filesystem::path profile = tmp.path() / "me.ini";
};

TEST_F(OptionsDialogModelTest, ControlsAreNamedOnceAndBoundToDistinctFields) {
  const auto controls = OptionsControls();
  // 77 single-key settings plus five lists, matching the 77 + 5 profile keys counted in the
  // round-trip test.
  ASSERT_EQ(controls.size(), 82u);
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    names.insert(controls[i].name);
    // Each control's member pointer is compared with every earlier one, so no two controls can
    // edit the same field.
    for (std::size_t j = 0; j < i; ++j) EXPECT_FALSE(controls[i].member == controls[j].member) << controls[i].name;
  }
  EXPECT_EQ(names.size(), controls.size());
  ASSERT_NE(FindOptionsControl("banmethod"), nullptr);
  EXPECT_EQ(FindOptionsControl("banmethod")->choices.size(), 6u);
  EXPECT_EQ(BanMethodLabels()[3], "Port,Server ( *!*@port.server )");
}

// Every control changed through the model reaches its own key of the profile and reads
// back: no key of the profile keeps its default, and the record read back is the one
// edited.
TEST_F(OptionsDialogModelTest, EveryControlRoundTripsThroughTheProfile) {
  OptionsRecord live;
  ReadOptions(profile, live, data);
  // default.ini holds the record read from a missing profile; it is the baseline that every saved
  // key must differ from.
  ASSERT_TRUE(WriteOptions(tmp.path() / "default.ini", live));

  OptionsDialogModel model(live);
  for (const OptionsControl& c : OptionsControls()) {
    SCOPED_TRACE(c.name);
    ChangeControl(model, c);
  }
  std::string error;
  // A null target skips the live notifications; only the record copy and the profile write are
  // checked here.
  ASSERT_TRUE(model.Accept(live, profile, nullptr, &error)) << error;
  EXPECT_EQ(live, model.record());
  OptionsRecord back;
  ReadOptions(profile, back, data);
  EXPECT_EQ(back, live);

  const auto before = IniFile::Open(tmp.path() / "default.ini");
  const auto after = IniFile::Open(profile);
  int keys = 0;
  for (const std::string& section : before->Sections())
    for (const std::string& key : before->Keys(section)) {
      ++keys;
      EXPECT_NE(before->ReadString(section, key), after->ReadString(section, key)) << section << "/" << key;
    }
  EXPECT_EQ(keys, 77 + 5);  // every plain key and the count key of each list
}

TEST_F(OptionsDialogModelTest, SettersRefuseWhatTheRecordCannotHold) {
  OptionsDialogModel m{OptionsRecord{}};
  const auto& scroll = *FindOptionsControl("ScrollBufferSize");
  EXPECT_FALSE(m.SetNumber(scroll, 50));
  EXPECT_TRUE(m.SetNumber(scroll, 500));
  // BanMethod has six choices, indexed 0 to 5, so 6 is one past the end.
  EXPECT_FALSE(m.SetNumber(*FindOptionsControl("BanMethod"), 6));
  EXPECT_FALSE(m.SetCheck(scroll, true));  // wrong kind
  const auto& kick = *FindOptionsControl("DefaultKickMsg");
  EXPECT_TRUE(m.SetText(kick, std::string(100, 'k')));
  // Overlong text is accepted but cut to 80 characters.
  EXPECT_EQ(m.GetText(kick).size(), 80u);
  EXPECT_FALSE(m.SetText(kick, "two\r\nlines"));
  // A comma in the face name would split the comma-separated font text, so the font is refused.
  EXPECT_FALSE(m.SetFont(*FindOptionsControl("ServerFont"), FontSpec{"a,b", 9}));
  EXPECT_EQ(m.record().scroll_buffer_size, 500);

  EXPECT_FALSE(m.AddEntry(OptionsListPage::kNotify, "  "));
  EXPECT_TRUE(m.AddEntry(OptionsListPage::kNotify, "alice"));
  EXPECT_TRUE(m.AddEntry(OptionsListPage::kNotify, "bob"));
  EXPECT_TRUE(m.EditEntry(OptionsListPage::kNotify, 0, "carol"));
  // Only indices 0 and 1 exist, so editing index 2 fails.
  EXPECT_FALSE(m.EditEntry(OptionsListPage::kNotify, 2, "dave"));
  EXPECT_TRUE(m.DeleteEntry(OptionsListPage::kNotify, 1));
  EXPECT_EQ(m.List(OptionsListPage::kNotify), std::vector<std::string>{"carol"});
  EXPECT_TRUE(m.List(OptionsListPage::kIgnore).empty());
}

TEST_F(OptionsDialogModelTest, AcceptPushesOnlyWhatChanged) {
  OptionsRecord live;
  RecordingLive target;
  OptionsDialogModel unchanged(live);
  ASSERT_TRUE(unchanged.Accept(live, profile, &target));
  EXPECT_TRUE(target.calls.empty());

  OptionsDialogModel m(live);
  m.record().flood_delay_rate = 900;
  m.record().scroll_buffer_size = 300;
  m.record().channel_font = "Tahoma,10,1000";
  m.record().ignore_list = {"*!*@spam"};
  m.record().use_timestamps = true;
  ASSERT_TRUE(m.Accept(live, profile, &target));
  // One call per changed group, in this order: the flood delay gives session, then the scroll
  // size, the channel font by face name, the ignore list, and the timestamp flag as display.
  EXPECT_EQ(target.calls, (std::vector<std::string>{"session", "scroll 300", "fonts Tahoma", "lists", "display"}));
  EXPECT_EQ(live.flood_delay_rate, 900);

  // A profile that cannot be written: the settings still take effect, the failure is told.
  target.calls.clear();
  OptionsDialogModel again(live);
  again.record().enable_flood_control = true;
  std::string error;
  // The parent directory does not exist, so the save fails; the live record is still updated and
  // only the session group is pushed.
  EXPECT_FALSE(again.Accept(live, tmp.path() / "missing" / "me.ini", &target, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(live.enable_flood_control);
  EXPECT_EQ(target.calls, std::vector<std::string>{"session"});
}

}  // namespace
}  // namespace torva::config
