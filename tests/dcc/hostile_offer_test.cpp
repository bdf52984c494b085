// Offers meant to write where they should not: nothing lands outside the download folder,
// nothing existing is replaced without the user's choice, every refusal says so.

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "dcc_fixture.h"
#include "support/net_peer.h"

namespace torva::dcc {
namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DccHostileOffers, NothingLandsOutsideTheDownloadFolder) {
  Pair p;
  SideHost& host = p.bob_host;
  const auto& dl = host.downloads();
  std::ofstream(host.root() / "outside.txt") << "outside";
  std::ofstream(dl / "existing.txt") << "keep";
  std::filesystem::create_symlink(host.root() / "outside.txt", dl / "link.txt");
  // The offers point at a listener that never serves, so receives stay running.
  std::uint16_t port = 0;
  testing::PlainFd listener = testing::PlainListen(64, port);
  const std::string at = " 2130706433 " + std::to_string(port) + " ";
  const std::string long_name = std::string(300, 'n') + ".txt";

  struct Case {
    std::string text;
    const char* stored;  // the name in the download folder; nullptr: refused, null "" : waits
  };
  const Case cases[] = {
      {"SEND ../x" + at + "10", "x"},
      {"SEND ..\\x" + at + "10", ""},  // x exists now: the user decides
      {"SEND /etc/passwd" + at + "10", "passwd"},
      {"SEND C:\\x" + at + "10", ""},
      {"SEND \"\"" + at + "10", nullptr},
      {"SEND .." + at + "10", nullptr},
      {"SEND \"a/..\"" + at + "10", nullptr},
      {"SEND bad\x02name" + at + "10", nullptr},
      {"SEND " + long_name + at + "10", nullptr},  // checked below: cut to 255 bytes
      {"SEND quo\"te" + at + "10", "quo\"te"},
      {"SEND .bashrc" + at + "10", ".bashrc"},
      {"SEND existing.txt" + at + "10", ""},
      {"SEND link.txt" + at + "10", ""},
      {"SEND big1" + at + "4294967296", "big1"},
      {"SEND big2" + at + "9223372036854775808", "big2"},
      {"SEND big3" + at + "18446744073709551616", "big3"},  // not a number: size unknown
      {"SEND p.txt 2130706433 port 10", nullptr},
      {"SEND p.txt addr " + std::to_string(port) + " 10", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::size_t lines_before = host.lines.size();
    p.bob.HandleOffer("mallory", "m@h", c.text);
    const std::string rest = c.text.substr(5);
    const bool refused = host.Saw("Ignoring DCC Request from mallory\r (Invalid) - " + rest);
    if (c.text.find(long_name) != std::string::npos) {
      EXPECT_TRUE(std::filesystem::exists(dl / (std::string(251, 'n') + ".txt")));
      continue;
    }
    if (!c.stored) {
      EXPECT_TRUE(refused) << host.AllLines();
    } else if (*c.stored == '\0') {
      EXPECT_FALSE(refused);
      EXPECT_GT(host.lines.size(), lines_before);
      EXPECT_TRUE(host.Saw("/DCC GET mallory")) << host.AllLines();
    } else {
      EXPECT_FALSE(refused);
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dl / c.stored))) << host.AllLines();
    }
  }
  EXPECT_EQ(p.bob.waiting().size(), 3u);  // x, existing.txt, link.txt
  // The user takes the offer whose name is a link: it goes to a new file beside it.
  ASSERT_TRUE(p.bob.RunCommand("GET mallory link.txt"));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dl / "link(1).txt")));

  // Only the download folder changed.
  std::set<std::string> outside;
  for (const auto& e : std::filesystem::recursive_directory_iterator(host.root())) {
    const auto rel = e.path().lexically_relative(dl);
    if (rel.empty() || rel.native().starts_with("..")) outside.insert(e.path().filename().string());
  }
  EXPECT_EQ(outside, (std::set<std::string>{"outside.txt"}));
  EXPECT_EQ(ReadAll(host.root() / "outside.txt"), "outside");
  EXPECT_EQ(ReadAll(dl / "existing.txt"), "keep");
  p.bob.CancelAll();
}

// The user chose to replace a file another receive is still writing: it goes beside it.
TEST(DccHostileOffers, TwoRunningReceivesNeverShareAPath) {
  Pair p;
  std::uint16_t port = 0;
  testing::PlainFd listener = testing::PlainListen(8, port);
  const std::string offer = "SEND x.bin 2130706433 " + std::to_string(port) + " 10";
  p.bob.HandleOffer("mallory", "m@h", offer);
  struct Replace final : OfferConfirmer {
    OfferAnswer Confirm(const OfferQuestion&) override { return {OfferAnswer::Choice::kAccept, {}}; }
  } replace;
  p.bob.SetConfirmer(&replace);
  p.bob.HandleOffer("mallory", "m@h", offer);
  ASSERT_EQ(p.bob.transfers().size(), 2u);
  EXPECT_EQ(p.bob.transfers()[0]->path(), p.bob_host.downloads() / "x.bin");
  EXPECT_EQ(p.bob.transfers()[1]->path(), p.bob_host.downloads() / "x(1).bin");
  p.bob.CancelAll();
}

TEST(DccHostileOffers, AutoAcceptDoesNotConnectToLocalAddressesFromAfar) {
  Pair p;
  p.bob_host.loopback_server = false;
  p.bob.HandleOffer("mallory", "m@h", "SEND a.txt 2130706433 5000 10");  // 127.0.0.1
  p.bob.HandleOffer("mallory", "m@h", "SEND b.txt 4294967295 5000 10");  // broadcast
  p.bob.HandleOffer("mallory", "m@h", "SEND c.txt 3758096385 5000 10");  // 224.0.0.1
  EXPECT_TRUE(p.net.jobs.jobs().empty());
  EXPECT_EQ(p.bob.waiting().size(), 3u);
}

}  // namespace
}  // namespace torva::dcc
