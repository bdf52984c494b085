/*
 * Unit tests for the DCC pieces that need no network: reading and refusing offer text, building
 * outgoing payloads, cleaning received file names, choosing which addresses may be connected to
 * without asking, widening 32-bit acknowledgements, block size and time formatting, the extension
 * map with its INI storage, and the job list. Offer reading is table-driven: each row gives the
 * text after "DCC ", whether a refusal is due, whether an offer comes out, and the fields
 * expected. A round trip checks that SendPayload and AcceptPayload output reads back through
 * ReadOffer. A known digest guards the SHA-256 helper that the transfer tests compare files with.
 */
#include "dcc/offer.h"

#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "dcc/ext_map.h"
#include "dcc/jobs.h"
#include "dcc/send.h"
#include "support/sha256.h"
#include "support/temp_dir.h"

namespace torva::dcc {
namespace {

// One row of the ReadOffer table. invalid and has_offer vary independently: a bare "SEND" yields
// neither, while a size too large for 64 bits still gives an offer, with size 0.
struct OfferCase {
  const char* text;
  bool invalid;    // the refusal line is due
  bool has_offer;  // an offer comes out
  const char* name;
  std::uint16_t port;
  // Compared with position for RESUME and ACCEPT, and with size for every other type.
  std::uint64_t size_or_position;
};

TEST(DccOffer, ReadsAndRefusesOffers) {
  const OfferCase cases[] = {
      {"SEND file.txt 3232235777 1024 500", false, true, "file.txt", 1024, 500},
      {"send file.txt 3232235777 1024 500", false, true, "file.txt", 1024, 500},
      {"TSEND file.txt 3232235777 1024 500", false, true, "file.txt", 1024, 500},
      {"SEND \"my file.txt\" 2130706433 5000 1234", false, true, "my file.txt", 5000, 1234},
      {"SEND my file.txt 2130706433 5000 1234", true, false, "", 0, 0},  // unquoted: "file.txt" is no address
      {"SEND file.txt 192.168.1.1 1024 500", true, false, "", 0, 0},     // dotted address
      {"SEND file.txt 1234 1024 500", true, false, "", 0, 0},            // four digits
      {"SEND file.txt 00000 1024 500", true, false, "", 0, 0},           // address 0
      {"SEND file.txt 4294967296 1024 500", true, false, "", 0, 0},      // above 32 bits
      {"SEND file.txt 4294967295 1024 500", false, true, "file.txt", 1024, 500},
      {"SEND file.txt 3232235777 139 500", true, false, "", 0, 0},
      {"SEND file.txt 3232235777 19 500", true, false, "", 0, 0},
      {"SEND file.txt 3232235777 150 500", true, false, "", 0, 0},
      {"SEND file.txt 3232235777 0 500", true, false, "", 0, 0},  // port 0 without a token
      {"SEND file.txt 3232235777 65536 500", true, false, "", 0, 0},
      {"SEND file.txt 3232235777 -5 500", true, false, "", 0, 0},
      {"SEND file.txt 3232235777 1024", false, true, "file.txt", 1024, 0},      // no size
      {"SEND file.txt 3232235777 1024 big", false, true, "file.txt", 1024, 0},  // size not a number
      {"SEND file.txt 3232235777 0 500 77", false, true, "file.txt", 0, 500},   // passive
      {"SEND file.txt 3232235777 1024 9223372036854775808", false, true, "file.txt", 1024, 1ull << 63},
      {"SEND file.txt 3232235777 1024 99999999999999999999", false, true, "file.txt", 1024, 0},
      {"SEND \"unterminated 3232235777 1024 5", true, false, "", 0, 0},
      {"SEND", false, false, "", 0, 0},  // nothing offered: dropped quietly
      {"FOO bar", true, false, "", 0, 0},
      {"RESUME file.txt 5000 4096", false, true, "file.txt", 5000, 4096},
      {"RESUME my file.txt 5000 4096", false, true, "my file.txt", 5000, 4096},
      {"RESUME \"my file.txt\" 5000 4096", false, true, "my file.txt", 5000, 4096},
      {"ACCEPT file.txt  5000 4096", false, true, "file.txt", 5000, 4096},
      {"ACCEPT file.txt 0 4096 12", false, true, "file.txt", 0, 4096},
      {"RESUME file.txt 139 4096", true, false, "", 0, 0},
      {"RESUME file.txt 0 4096", true, false, "", 0, 0},
      {"RESUME file.txt 5000 x", true, false, "", 0, 0},
      {"RESUME 5000", true, false, "", 0, 0},
      {"GET file.txt 3232235777 1024", false, false, "", 0, 0},
      {"CHAT chat 3232235777 1024", false, true, "chat", 1024, 0},
      {"CHAT chat 127.0.0.1 1024", true, false, "", 0, 0},
      {"CHAT chat 3232235777 0", true, false, "", 0, 0},  // nothing to connect to
      {"CHAT chat 3232235777 0 77", true, false, "", 0, 0},
  };
  for (const OfferCase& c : cases) {
    SCOPED_TRACE(c.text);
    OfferCheck check = ReadOffer(c.text);
    EXPECT_EQ(check.invalid, c.invalid);
    // ASSERT ends the test on a mismatch, so the field checks below never dereference an empty
    // optional; rows expecting no offer stop here.
    ASSERT_EQ(check.offer.has_value(), c.has_offer);
    if (!c.has_offer) continue;
    EXPECT_EQ(check.offer->name, c.name);
    EXPECT_EQ(check.offer->port, c.port);
    const Offer& o = *check.offer;
    const bool resume = o.type == DccType::kResume || o.type == DccType::kAccept;
    EXPECT_EQ(resume ? o.position : o.size, c.size_or_position);
  }
}

TEST(DccOffer, RefusalLineAndPayloadsHaveTheirExactForm) {
  EXPECT_EQ(RefusalText("ann", "file.txt 1 2 3"), "Ignoring DCC Request from ann\r (Invalid) - file.txt 1 2 3");
  // AcceptPayload leaves an empty field between name and port, hence the double space;
  // ResumePayload does not.
  EXPECT_EQ(AcceptPayload("file.txt", 5000, 1000), "DCC ACCEPT file.txt  5000 1000");
  EXPECT_EQ(ResumePayload("file.txt", 5000, 4096), "DCC RESUME file.txt 5000 4096");
  EXPECT_EQ(SendPayload(false, "a.txt", 2130706433, 4000, 12), "DCC SEND a.txt 2130706433 4000 12");
  // The optional last argument is appended after the size.
  EXPECT_EQ(SendPayload(true, "a.txt", 3232235777u, 4000, 0, "5"), "DCC TSEND a.txt 3232235777 4000 0 5");
  // With the second argument true, spaces become underscores; otherwise a name holding a space is
  // quoted and a plain name is left bare.
  EXPECT_EQ(OfferedName("/tmp/my file.txt", true), "my_file.txt");
  EXPECT_EQ(OfferedName("/tmp/my file.txt", false), "\"my file.txt\"");
  EXPECT_EQ(OfferedName("/tmp/plain.txt", false), "plain.txt");
  // What we send reads back as we meant it.
  auto back = ReadOffer(SendPayload(false, OfferedName("/x/my file.txt", false), 2130706433, 4000, 12).substr(4));
  ASSERT_TRUE(back.offer);
  EXPECT_EQ(back.offer->name, "my file.txt");
  // The double space AcceptPayload emits and a quoted name must both still parse.
  auto accept = ReadOffer(AcceptPayload("\"my file.txt\"", 5000, 1000).substr(4));
  ASSERT_TRUE(accept.offer);
  EXPECT_EQ(accept.offer->position, 1000u);
  EXPECT_EQ(accept.offer->port, 5000);
}

TEST(DccOffer, ReceivedNamesStayInsideTheFolder) {
  struct Case {
    std::string offered;
    std::optional<std::string> stored;
  };
  // 300 a's plus ".txt" is 304 characters; the expected name keeps the extension and 251 a's, 255
  // characters in all.
  const std::string long_name = std::string(300, 'a') + ".txt";
  const Case cases[] = {
      {"../x", "x"},
      {"..\\x", "x"},
      {"/etc/passwd", "passwd"},
      {"C:\\x", "x"},
      {"C:x", "x"},
      {"dir/sub\\y.bin", "y.bin"},
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"a/..", std::nullopt},
      {"a/", std::nullopt},
      {"bad\x01name", std::nullopt},
      {"tab\tname", std::nullopt},
      {"del\x7fname", std::nullopt},
      {"quo\"te", "quo\"te"},
      {".bashrc", ".bashrc"},
      {"my file.txt", "my file.txt"},
      {long_name, std::string(251, 'a') + ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    EXPECT_EQ(SafeReceivedName(c.offered), c.stored);
  }
}

TEST(DccOffer, AutoConnectAvoidsLocalAndSpecialAddresses) {
  // Refused here: loopback, zero, multicast and the all-ones address; a private address passes.
  EXPECT_FALSE(AutoConnectAllowed(0x7F000001, false));  // 127.0.0.1
  EXPECT_FALSE(AutoConnectAllowed(0, false));
  EXPECT_FALSE(AutoConnectAllowed(0xE0000001, false));  // 224.0.0.1
  EXPECT_FALSE(AutoConnectAllowed(0xFFFFFFFF, false));
  EXPECT_TRUE(AutoConnectAllowed(0xC0A80101, false));  // 192.168.1.1
  EXPECT_TRUE(AutoConnectAllowed(0x7F000001, true));   // our own server is on loopback
}

TEST(DccAck, WidensToTheValueNearestWhatWasSent) {
  constexpr std::uint64_t k4G = 1ull << 32;
  // The 32-bit ack is placed in the 4 GiB window nearest to the 64-bit count sent, so 100 with 4
  // GiB + 200 sent gives 4 GiB + 100.
  EXPECT_EQ(FileSend::WidenAck(1000, 5000), 1000u);
  EXPECT_EQ(FileSend::WidenAck(5000, 5000), 5000u);
  EXPECT_EQ(FileSend::WidenAck(100, k4G + 200), k4G + 100);
  // Sent has wrapped, the ack has not yet.
  EXPECT_EQ(FileSend::WidenAck(0xFFFFFF00u, k4G + 200), 0xFFFFFF00u);
  // 4608 MiB minus 4 GiB is 512 MiB, the low 32 bits a receiver reports at the end of the
  // large-file case, which widen back to the full 4.5 GiB.
  EXPECT_EQ(FileSend::WidenAck(static_cast<std::uint32_t>(4608ull * 1024 * 1024 - k4G), 4608ull * 1024 * 1024),
            4608ull * 1024 * 1024);
  // An ack above what was sent stays above it (a bogus ack).
  EXPECT_GT(FileSend::WidenAck(6000, 5000), 5000u);
}

TEST(DccSend, BlockSizeFollowsTheSetting) {
  // 0 falls back to 1024, 20000 is capped at 8192, 2048 stands; with the second argument true,
  // 2048 comes back as 4096.
  EXPECT_EQ(SendBlockSize(0, false), 1024);
  EXPECT_EQ(SendBlockSize(20000, false), 8192);
  EXPECT_EQ(SendBlockSize(2048, false), 2048);
  EXPECT_EQ(SendBlockSize(2048, true), 4096);
  // 3723 seconds is 1 h, 2 min, 3 s; hours are not padded, minutes and seconds are.
  EXPECT_EQ(TimeLeftText(3723), "1:02:03");
  EXPECT_EQ(TimeLeftText(9), "0:00:09");
}

TEST(DccExtMap, LooksUpByLastExtensionAndStoresItsSection) {
  ExtMap map;
  // One entry may list several extensions split by spaces or semicolons; matching ignores case and
  // uses only the last extension, so "archive.tar.gz" hits "gz", while the ".txt" entry, written
  // with its dot, does not match "notes.txt" and the default folder comes back.
  map.SetEntries({{"jpg gif;png", "/pics", ""}, {".txt", "/never", ""}, {"gz", "/archives", "/usr/bin/unpack"}});
  EXPECT_EQ(map.Lookup("/dl", "photo.PNG").directory, "/pics");
  EXPECT_EQ(map.Lookup("/dl", "photo.PNG").program, "");
  EXPECT_EQ(map.Lookup("/dl", "archive.tar.gz").directory, "/archives");
  EXPECT_EQ(map.Lookup("/dl", "archive.tar.gz").program, "/usr/bin/unpack");
  EXPECT_EQ(map.Lookup("/dl", "notes.txt").directory, "/dl");
  EXPECT_EQ(map.Lookup("/dl", "README").directory, "/dl");
  EXPECT_EQ(ExtMap().Lookup("/dl", "a.jpg").directory, "/dl");

  testing::TempDir dir;
  auto ini = config::IniFile::Open(dir.path() / "vizerazo.ini");
  // This stale key must be gone after Save, so Save has to clear the whole section before writing.
  ASSERT_TRUE(ini->WriteString("ExtMap", "stale", "1"));
  // The empty middle entry is skipped: emCount is 2 and entries are numbered from em1 as
  // extensions|directory|program.
  map.SetEntries({{"jpg", "/pics", ""}, {}, {"gz", "/a", "p"}});
  ASSERT_TRUE(map.Save(*ini));
  EXPECT_EQ(ini->ReadString("ExtMap", "emCount"), "2");
  EXPECT_EQ(ini->ReadString("ExtMap", "em1"), "jpg|/pics|");
  EXPECT_EQ(ini->ReadString("ExtMap", "em2"), "gz|/a|p");
  EXPECT_FALSE(ini->KeyExists("ExtMap", "stale"));
  const ExtMap loaded = ExtMap::Load(*ini);
  ASSERT_EQ(loaded.entries().size(), 2u);
  EXPECT_EQ(loaded.entries()[1].program, "p");
}

TEST(DccJobs, IdsCountUpAndEndedJobsClear) {
  JobManager jobs;
  // Ids are four digits, zero-padded, counting from 0001 across both directions.
  const std::string a = jobs.Start(Direction::kReceive, 100, "ann", "/x/a");
  const std::string b = jobs.Start(Direction::kSend, 0, "bob", "/x/b");
  EXPECT_EQ(a, "0001");
  EXPECT_EQ(b, "0002");
  jobs.Progress(a, 50, 10);
  EXPECT_EQ(JobManager::StatusText(*jobs.Find(a)), "50%");
  jobs.End(a, true);
  jobs.End(b, false);
  EXPECT_EQ(JobManager::StatusText(*jobs.Find(a)), "Finished");
  EXPECT_EQ(JobManager::StatusText(*jobs.Find(b)), "Failed");
  jobs.Start(Direction::kSend, 0, "cy", "/x/c");
  // ClearEnded drops finished and failed jobs alike and keeps running ones; ids are not reused, so
  // the new job stays 0003.
  jobs.ClearEnded();
  ASSERT_EQ(jobs.jobs().size(), 1u);
  EXPECT_EQ(jobs.jobs()[0].id, "0003");
}

TEST(Sha256Support, KnownDigest) {
  // The standard SHA-256 test vector for "abc".
  EXPECT_EQ(testing::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace torva::dcc
