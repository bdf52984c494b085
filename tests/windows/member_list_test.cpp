// The member list against a plain sorted-vector model, and the caption mode text.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "text/ascii_case.h"
#include "windows/channel_modes.h"
#include "windows/member_list.h"

using namespace torva;
using namespace torva::windows;

namespace {

// One row of the model: the display string that is sorted, and the host used to check the host
// buckets.
struct ModelEntry {
  std::string display, host;
};

// Entries starting with '@' or '.' come before unmarked ones. Within each group, whole displays
// are compared without regard to case. ".dave" comes before "@al" because '.' sorts below '@'.
bool ModelBefore(const ModelEntry& a, const ModelEntry& b) {
  const bool am = a.display[0] == '@' || a.display[0] == '.';
  const bool bm = b.display[0] == '@' || b.display[0] == '.';
  if (am != bm) return am;
  return text::CompareNoCase(a.display, b.display) < 0;
}

// Turns a display back into its nick, so the model can find an entry whatever marks it has.
std::string NickOf(std::string_view display) { return MemberEntry::Parse(display).nick; }

// Random joins, parts, renames and mark changes over a small nick space (so collisions
// and re-inserts are frequent); after each step the order, every position and the host
// buckets agree with a model that sorts a vector from scratch. Small blocks make the
// order's blocks split and merge all the time.
class MemberListChurn : public ::testing::TestWithParam<std::size_t> {};
// Block sizes of 2 and 5 force the blocks to split and merge far more often than the default size.
INSTANTIATE_TEST_SUITE_P(BlockSizes, MemberListChurn, ::testing::Values(2, 5, MemberList::kBlockSize));

// The fixed seed makes every run replay the same 3000 steps.
TEST_P(MemberListChurn, AgreesWithASortedModel) {
  std::mt19937 rng(12345);
  MemberList list(GetParam());
  std::vector<ModelEntry> model;
  // The 80 values map onto 40 nicks. 40 is even, so a given number always gets the same case: 3
  // and 43 both give "Nick3".
  auto nick_at = [&](int i) { return std::string(i % 2 ? "Nick" : "nick") + std::to_string(i % 40); };
  const char marks[] = {0, '@', '.'};
  for (int step = 0; step < 3000; ++step) {
    const std::string nick = nick_at(static_cast<int>(rng() % 80));
    auto in_model = std::find_if(model.begin(), model.end(),
                                 [&](const ModelEntry& e) { return text::EqualsNoCase(NickOf(e.display), nick); });
    // About one step in three is a removal. Removing an absent nick must return -1 and leave the
    // list unchanged.
    if (rng() % 3 == 0) {
      const int at = list.Remove(nick);
      if (in_model == model.end()) {
        EXPECT_EQ(at, -1);
      } else {
        model.erase(in_model);
      }
    } else {
      MemberEntry e;
      e.nick = nick;
      e.mark = marks[rng() % 3];
      e.voice = rng() % 2;
      // There are five host numbers in two spellings of case. The later checks must count "h1.NET"
      // and "h1.net" as the same host.
      const std::string host = "h" + std::to_string(rng() % 5) + (rng() % 2 ? ".NET" : ".net");
      e.address = MemberAddress{"u@" + host};
      // Put replaces an existing entry, so the model drops the old row before adding the new one.
      if (in_model != model.end()) model.erase(in_model);
      model.push_back({e.Display(), host});
      list.Put(std::move(e));
    }
    // The model is sorted again from scratch each step, and the list has to match it at every
    // position.
    std::sort(model.begin(), model.end(), ModelBefore);
    ASSERT_EQ(list.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(list.DisplayAt(i), model[i].display) << "step " << step;
      // Find takes the upper-cased nick and must return the same index that DisplayAt was checked
      // at.
      ASSERT_EQ(list.Find(text::UpperAZ(NickOf(model[i].display))), static_cast<int>(i));
    }
    // Every 100 steps, each bucket is checked under an upper-case "H" spelling: WithHost,
    // CountWithHost and every returned entry must all match the model's case-blind count.
    if (step % 100 == 0) {
      for (int h = 0; h < 5; ++h) {
        const std::string host = "H" + std::to_string(h) + ".net";
        const auto n = std::count_if(model.begin(), model.end(),
                                     [&](const ModelEntry& e) { return text::EqualsNoCase(e.host, host); });
        EXPECT_EQ(list.WithHost(host).size(), static_cast<std::size_t>(n));
        EXPECT_EQ(list.CountWithHost(host), static_cast<std::size_t>(n));
        for (const MemberEntry* e : list.WithHost(host)) EXPECT_TRUE(text::EqualsNoCase(e->Host(), host));
      }
    }
  }
}

// RecordAddress matches nicks without regard to case, keeps the first address it is given, and
// ignores nicks that are not listed.
TEST(MemberList, AssignKeepsKnownAddressesAndRecordsOnlyOnce) {
  MemberList list;
  list.Assign({"a", "@b"});
  list.RecordAddress("A", "x@one.net");
  list.RecordAddress("a", "y@two.net");  // already known: kept
  list.RecordAddress("ghost", "g@h");
  EXPECT_EQ(list.Get("a")->address->address, "x@one.net");
  // A new names list keeps a's known address and takes voice from "+a". b is not in the new list
  // and is dropped.
  list.Assign({"+a", "c"});
  ASSERT_NE(list.Get("a"), nullptr);
  EXPECT_TRUE(list.Get("a")->voice);
  EXPECT_EQ(list.Get("a")->address->address, "x@one.net");
  EXPECT_EQ(list.Get("b"), nullptr);
  EXPECT_EQ(list.WithHost("ONE.net").size(), 1u);
  // An empty host matches no one.
  EXPECT_TRUE(list.WithHost("").empty());
  // A 100-byte address is cut down to kMaxMemberAddress.
  list.RecordAddress("c", std::string(100, 'z'));
  EXPECT_EQ(list.Get("c")->address->address.size(), kMaxMemberAddress);
}

// Each row applies a mode string to fresh modes, then reads the caption text. The compact form
// lists only the letters that are set. The full form adds the unset shown letters after "-".
// Letters z, d, e and u never appear. A later "-n" cancels an earlier "+n".
TEST(ChannelModes, CaptionText) {
  const struct {
    std::string apply;
    bool full;
    std::string text;
  } cases[] = {
      {"", false, ""},
      {"", true, "-mintsklp"},
      {"+ptnmz", false, "+mntp"},
      {"+ptnmz", true, "+mntp-iskl"},
      {"+kl key 5", false, "+kl key 5"},
      {"+sdeu", true, "+s-mintklp"},
      {"+nt-n", false, "+t"},
  };
  for (const auto& c : cases) {
    // A new ChannelModes for each row, so no flag carries over from the previous case.
    ChannelModes m;
    m.ApplyModeString(c.apply);
    EXPECT_EQ(m.ModeText(c.full), c.text) << c.apply;
  }
}

}  // namespace
