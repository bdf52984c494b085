/*
 * Tests IniDocument, an in-memory INI text that is parsed, searched with ASCII-only case folding
 * and edited line by line, and IniFile, one shared cached document per path on disk. The reading
 * rules are a table of ReadCase rows run through Parse and Find, followed by the integer, boolean
 * and numbered-list readers. The writing tests check that edits keep unrelated lines, that output
 * uses CRLF, and that any value the readers could not give back is refused without touching the
 * document. The file tests cover writes that leave no temporary file, sharing between opens of one
 * path, reloading after outside changes, and failures that must leave the disk as it was.
 */
#include "config/ini_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "support/temp_dir.h"
#include "text/cp874.h"

namespace torva::config {
namespace {

using namespace torva::text::literals;
using torva::testing::TempDir;

// ---- reading rules -----------------------------------------------------------------

struct ReadCase {
  // Used as the instance name by the generator lambda below, so it must be unique and made only of
  // letters, digits and underscores.
  const char* name;
  std::string file;
  const char* section;
  const char* key;
  // std::nullopt means Find must report the key as absent, which is a different result from an
  // empty value.
  std::optional<std::string> want;
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, FindsValue) {
  const ReadCase& c = GetParam();
  const IniDocument doc = IniDocument::Parse(c.file);
  EXPECT_EQ(doc.Find(c.section, c.key), c.want);
}

// The trailing lambda names each instance after ReadCase::name, so failures show the rule by name
// instead of by index.
INSTANTIATE_TEST_SUITE_P(
    Rules, IniReadTest,
    ::testing::Values(
        ReadCase{"SectionAndKeyIgnoreCase", "[General]\r\nLogDir=/x\r\n", "gENERAL", "LOGDIR", "/x"},
        ReadCase{"OnlyAZFold", "[\xC1\r\nk=1\r\n", "\xE1", "k", std::nullopt},
        ReadCase{"FirstDuplicateKeyWins", "[s]\nk=first\nK=second\n", "s", "k", "first"},
        ReadCase{"FirstDuplicateSectionWins", "[s]\na=1\n[S]\nb=2\n", "s", "b", std::nullopt},
        ReadCase{"SemicolonCommentsOnlyAtLineStart", "[s]\n;k=no\n  ;j=no\nv=a;b\n", "s", "k", std::nullopt},
        ReadCase{"IndentedCommentIsComment", "[s]\n  ;j=no\n", "s", ";j", std::nullopt},
        ReadCase{"SemicolonInValueIsData", "[s]\nv=a ; b\n", "s", "v", "a ; b"},
        ReadCase{"BlanksTrimmed", "[s]\n  k \t=  spaced value \t\r\n", "s", "k", "spaced value"},
        ReadCase{"OnePairOfQuotesRemoved", "[s]\nk=\"\"two\"\"\n", "s", "k", "\"two\""},
        ReadCase{"QuotesKeepInnerBlanks", "[s]\nk=\" x \"\n", "s", "k", " x "},
        ReadCase{"LoneQuoteKept", "[s]\nk=\"\n", "s", "k", "\""},
        ReadCase{"ThaiBytesKept", "[s]\nk=" + std::string("สวัสดี"_cp874) + "\n", "s", "k", std::string("สวัสดี"_cp874)},
        ReadCase{"NbspIsNotTrimmed", "[s]\nk=\xA0x\xA0\n", "s", "k", "\xA0x\xA0"},
        ReadCase{"EqualsInValue", "[s]\nk=a=b\n", "s", "k", "a=b"},
        ReadCase{"KeyBeforeAnySectionUnreachable", "k=1\n[s]\n", "", "k", std::nullopt},
        ReadCase{"LineWithoutEqualsIsNoKey", "[s]\njunk\n", "s", "junk", std::nullopt},
        ReadCase{"HeaderBlanksTrimmed", "  [ Sp ace ]  \nk=v", "sp ace", "k", "v"},
        ReadCase{"EmptyValue", "[s]\nk=\n", "s", "k", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
  const char* stored;
  int want;  // default is -7
};

// Only a whole decimal int with at most one leading sign is read. Trailing letters, an empty
// value, overflow, doubled or lone signs all give the default. The quoted case becomes " 8" once
// its quotes are removed, and the leading blank makes it unreadable. INT_MIN itself is in range. A
// default-constructed document has no sections, so it returns the default too.
TEST(IniDocumentTest, ReadIntegerTakesDefaultForUnreadable) {
  for (const NumberCase& c :
       {NumberCase{"42", 42}, NumberCase{"-3", -3}, NumberCase{"+5", 5}, NumberCase{"12abc", -7}, NumberCase{"abc", -7},
        NumberCase{"", -7}, NumberCase{"99999999999", -7}, NumberCase{"\" 8\"", -7}, NumberCase{"+-5", -7},
        NumberCase{"+", -7}, NumberCase{"-2147483648", INT_MIN}}) {
    const IniDocument doc = IniDocument::Parse(std::string("[s]\nk=") + c.stored + "\n");
    EXPECT_EQ(doc.ReadInteger("s", "k", -7), c.want) << c.stored;
  }
  EXPECT_EQ(IniDocument().ReadInteger("s", "k", -7), -7);
}

TEST(IniDocumentTest, ReadBoolStyles) {
  const IniDocument doc =
      IniDocument::Parse("[s]\none=1\nzero=0\ntwo=2\nt=true\nT=True\nf=false\nx=yes\nmin=-2147483648\n");
  using enum BoolStyle;
  EXPECT_TRUE(doc.ReadBool("s", "one", false));
  EXPECT_FALSE(doc.ReadBool("s", "zero", true));
  EXPECT_TRUE(doc.ReadBool("s", "two", false));
  // With the default style, any integer other than 0 is true, including INT_MIN.
  EXPECT_TRUE(doc.ReadBool("s", "min", false));  // every number other than 0
  EXPECT_TRUE(doc.ReadBool("s", "x", true));     // unreadable: default
  EXPECT_FALSE(doc.ReadBool("s", "x", false));
  EXPECT_TRUE(doc.ReadBool("s", "missing", true));
  EXPECT_TRUE(doc.ReadBool("s", "t", false, kTrueFalse));
  EXPECT_FALSE(doc.ReadBool("s", "f", true, kTrueFalse));
  // Under kTrueFalse a present value other than true reads as false rather than as the default;
  // only a missing key gives the default.
  EXPECT_FALSE(doc.ReadBool("s", "x", true, kTrueFalse));
  EXPECT_TRUE(doc.ReadBool("s", "missing", true, kTrueFalse));
  // The first duplicate "t" wins over "T".
  EXPECT_EQ(doc.ReadString("s", "T"), "true");
}

// Each name is listed once, under the first spelling seen. Because the first section of a name
// wins, z under the later [B] cannot be reached, and the later X is a duplicate of x.
TEST(IniDocumentTest, SectionsAndKeysListedOnceInFileOrder) {
  const IniDocument doc = IniDocument::Parse("[b]\nx=1\nY=2\nX=3\n[a]\n[B]\nz=1\n");
  EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(doc.Keys("B"), (std::vector<std::string>{"x", "Y"}));
  EXPECT_TRUE(doc.KeyExists("b", "y"));
  EXPECT_FALSE(doc.KeyExists("b", "z"));
}

TEST(IniDocumentTest, ReadListSkipsGapsAndEmptiesAndHonoursCount) {
  const IniDocument doc = IniDocument::Parse(
      "[AutoExec]\nautoCount=5\nauto1=/join #a\nauto2=\nauto4=/msg x\nauto01=zero-padded\n"
      "AUTO5=\"  spaced\"\nauto6=beyond count\nauto1=duplicate\n");
  // The count 5 is found despite its different case. auto2 is empty and auto3 is missing, so both
  // are skipped. auto01 does not match auto1, and auto6 lies beyond the count. The second auto1
  // loses to the first, and AUTO5 has its quotes removed but keeps its blanks.
  EXPECT_EQ(doc.ReadList("autoexec", "AutoCount", "auto"),
            (std::vector<std::string>{"/join #a", "/msg x", "  spaced"}));
  // The last argument cuts each entry to 3 characters, so "  spaced" becomes "  s".
  EXPECT_EQ(doc.ReadList("autoexec", "autoCount", "auto", 3), (std::vector<std::string>{"/jo", "/ms", "  s"}));
  const IniDocument bad = IniDocument::Parse("[s]\nCount=x\n1=a\n");
  // An unreadable count gives an empty list even though key 1 exists; the empty prefix makes the
  // entry keys bare numbers.
  EXPECT_TRUE(bad.ReadList("s", "Count", "").empty());
  // A huge count does not make the reader walk two billion numbers.
  const IniDocument huge = IniDocument::Parse("[s]\nCount=2147483647\n1=a\n2147483647=b\n");
  // Both the first and the very last number within the count are returned.
  EXPECT_EQ(huge.ReadList("s", "count", ""), (std::vector<std::string>{"a", "b"}));
}

// ---- writing rules -----------------------------------------------------------------

TEST(IniDocumentTest, WritePreservesOtherLinesAndWritesCrLf) {
  IniDocument doc = IniDocument::Parse("; top comment\n[General]\nA = 1\n; note\n\n[Other]\nb=2");
  ASSERT_TRUE(doc.WriteString("general", "a", "5"));
  ASSERT_TRUE(doc.WriteString("GENERAL", "New", "n"));
  ASSERT_TRUE(doc.WriteString("Third", "k", "v"));
  // The rewritten line keeps the stored spelling A but drops the blanks around '='. The new key
  // goes straight after the section's last key, ahead of the trailing comment and blank line. The
  // new section is added at the end after one blank line, and every line, including the
  // unterminated b=2, ends in CRLF.
  EXPECT_EQ(doc.Serialize(),
            "; top comment\r\n[General]\r\nA=5\r\nNew=n\r\n; note\r\n\r\n[Other]\r\nb=2\r\n\r\n[Third]\r\nk=v\r\n");
}

TEST(IniDocumentTest, WriteUpdatesTheKeyThatReads) {
  IniDocument doc = IniDocument::Parse("[s]\nk=first\nk=second\n");
  ASSERT_TRUE(doc.WriteString("s", "K", "new"));
  EXPECT_EQ(doc.ReadString("s", "k"), "new");
  // Only the first copy, the one reads return, is rewritten; the duplicate below it stays in the
  // text.
  EXPECT_EQ(doc.Serialize(), "[s]\r\nk=new\r\nk=second\r\n");
  doc.DeleteKey("s", "k");  // every copy goes: the old duplicate must not resurface
  EXPECT_FALSE(doc.KeyExists("s", "k"));
}

TEST(IniDocumentTest, ValuesReadBackExactly) {
  for (const std::string& v :
       std::vector<std::string>{"plain", " leading", "trailing\t", "\"quoted\"", "\"", "a;b", "=x", "", " ",
                                std::string("ภาษาไทย"_cp874), std::string("\x01\x7F\xFF")}) {
    IniDocument doc;
    ASSERT_TRUE(doc.WriteString("s", "k", v));
    // Bare blanks, surrounding quotes, a lone quote or an empty value would each change under the
    // read rules above, so the writer must encode them such that Parse and ReadString return the
    // same bytes. The "default" argument shows the empty value is found, not missing.
    EXPECT_EQ(IniDocument::Parse(doc.Serialize()).ReadString("s", "k", "default"), v) << v;
  }
}

TEST(IniDocumentTest, RefusesWhatCannotBeStored) {
  struct Bad {
    const char* section;
    const char* key;
    std::string value;
  };
  // Each row holds something the read rules could not give back: a line break or NUL in the value;
  // a key with '=', a leading ';', '[' or blank, or no text; a section with ']' or no text.
  for (const Bad& b : {Bad{"s", "k", "a\nb=injected"}, Bad{"s", "k", "a\rb"}, Bad{"s", "k", std::string("a\0b", 3)},
                       Bad{"s", "k=v", "x"}, Bad{"s", ";k", "x"}, Bad{"s", "[k", "x"}, Bad{"s", "", "x"},
                       Bad{"s]", "k", "x"}, Bad{"", "k", "x"}, Bad{"s", " k", "x"}}) {
    IniDocument doc = IniDocument::Parse("[s]\nk=old\n");
    EXPECT_FALSE(doc.WriteString(b.section, b.key, b.value)) << b.key;
    EXPECT_FALSE(doc.error().empty());
    EXPECT_FALSE(doc.modified());
    EXPECT_EQ(doc.ReadString("s", "k"), "old");
  }
}

TEST(IniDocumentTest, WriteListRenumbersWithoutGapsAndKeepsOtherKeys) {
  IniDocument doc =
      IniDocument::Parse("[highlight]\nhlEnabled=1\nhlCount=4\nhl1=a\nhl2=b\nhl3=c\nhl4=d\nhlbeep=0\n; end\n");
  ASSERT_TRUE(doc.WriteList("Highlight", "hlCount", "hl", {"x", "", "y"}));
  // The empty entry is dropped, so two entries are numbered 1 and 2 and hlCount becomes 2. The
  // stale hl3 and hl4 are removed, and the section keeps its stored spelling "highlight".
  EXPECT_EQ(doc.Serialize(), "[highlight]\r\nhlEnabled=1\r\nhlCount=2\r\nhl1=x\r\nhl2=y\r\nhlbeep=0\r\n; end\r\n");
  ASSERT_TRUE(doc.WriteList("notify", "noCount", "no", {}));
  // An empty list still writes a count of 0 into a new section, so the -1 default is not returned.
  EXPECT_EQ(doc.ReadInteger("notify", "noCount", -1), 0);
  EXPECT_TRUE(doc.ReadList("notify", "noCount", "no").empty());
}

// ---- the file on disk ----------------------------------------------------------------

TEST(IniFileTest, WritesThroughAtomicallyAndLeavesNoTemporaryFile) {
  TempDir dir;
  dir.Write("p.ini", "; keep me\n[User]\nNick1=old\n");
  auto ini = IniFile::Open(dir.file("p.ini"));
  ASSERT_TRUE(ini->WriteString("user", "nick1", "new"));
  // The comment line survives and every line ending becomes CRLF.
  EXPECT_EQ(dir.Read("p.ini"), "; keep me\r\n[User]\r\nNick1=new\r\n");
  // After the write the directory must hold exactly one entry, so any temporary file used for the
  // write has to be gone.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(IniFileTest, OneSharedCachePerPath) {
  TempDir dir;
  auto a = IniFile::Open(dir.file("shared.ini"));
  auto b = IniFile::Open(dir.path() / "." / "shared.ini");
  // A path spelled with "." gives the same shared object, so writes through a are seen by b.
  EXPECT_EQ(a, b);
  const auto before = b->Snapshot();
  ASSERT_TRUE(a->WriteInteger("s", "n", 7));
  EXPECT_EQ(b->ReadInteger("s", "n", 0), 7);
  EXPECT_FALSE(before->KeyExists("s", "n"));  // snapshots do not change under the reader
}

TEST(IniFileTest, PicksUpChangesMadeByAnotherProgram) {
  TempDir dir;
  dir.Write("ext.ini", "[s]\nk=1\n");
  auto ini = IniFile::Open(dir.file("ext.ini"));
  EXPECT_EQ(ini->ReadString("s", "k"), "1");
  dir.Write("ext.ini", "[s]\nk=22\n");
  EXPECT_EQ(ini->ReadString("s", "k"), "22");
  // Replaced by rename (same size, new file): still seen.
  dir.Write("other", "[s]\nk=33\n");
  std::filesystem::rename(dir.path() / "other", dir.path() / "ext.ini");
  EXPECT_EQ(ini->ReadString("s", "k"), "33");
  // A later write keeps the other program's keys.
  dir.Write("ext.ini", "[s]\nk=33\nmine=x\n");
  ASSERT_TRUE(ini->WriteString("s", "k", "4"));
  EXPECT_EQ(dir.Read("ext.ini"), "[s]\r\nk=4\r\nmine=x\r\n");
  // Once the file is removed, reads see an empty document rather than the last cached contents.
  std::filesystem::remove(dir.path() / "ext.ini");
  EXPECT_FALSE(ini->KeyExists("s", "k"));
}

TEST(IniFileTest, FailedWriteIsReportedAndChangesNothing) {
  TempDir dir;
  dir.Write("notadir", "x");
  // The parent is a regular file: no temporary file can be made (also as root).
  auto ini = IniFile::Open(dir.path() / "notadir" / "p.ini");
  EXPECT_FALSE(ini->WriteString("s", "k", "v"));
  // The error text names the file that could not be written.
  EXPECT_NE(ini->last_error().find("p.ini"), std::string::npos);
  EXPECT_FALSE(ini->KeyExists("s", "k"));

  auto good = IniFile::Open(dir.file("good.ini"));
  EXPECT_FALSE(good->WriteString("s", "k", "line\nbreak"));
  EXPECT_FALSE(good->last_error().empty());
  // A refused value must not create the file.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "good.ini"));
  // An Update whose edit fails midway writes none of it.
  EXPECT_FALSE(
      good->Update([](IniDocument& d) { return d.WriteString("s", "a", "1") && d.WriteString("s", "", "2"); }));
  EXPECT_FALSE(good->KeyExists("s", "a"));
}

TEST(IniFileTest, UnreadableFileIsNeverOverwritten) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "is-a-dir.ini");
  auto ini = IniFile::Open(dir.path() / "is-a-dir.ini");
  // A directory at the path cannot be read as a profile, so the write fails and the directory is
  // left in place.
  EXPECT_FALSE(ini->WriteString("s", "k", "v"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "is-a-dir.ini"));
}

TEST(IniFileTest, UnchangedEditCreatesNoFile) {
  TempDir dir;
  auto ini = IniFile::Open(dir.file("none.ini"));
  // Deleting a section that does not exist counts as success, but because nothing changed, no file
  // is created.
  EXPECT_TRUE(ini->DeleteSection("s"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.ini"));
}

TEST(IniFileTest, KeepsModeAndWritesThroughSymlink) {
  TempDir dir;
  dir.Write("real.ini", "[s]\n");
  std::filesystem::permissions(dir.path() / "real.ini", std::filesystem::perms(0640));
  std::filesystem::create_symlink(dir.path() / "real.ini", dir.path() / "link.ini");
  auto ini = IniFile::Open(dir.file("link.ini"));
  // The write goes through link.ini; afterwards the link must still be a link, the target must
  // hold the new text, and its 0640 mode must be kept.
  ASSERT_TRUE(ini->WriteString("s", "k", "v"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.ini"));
  EXPECT_EQ(dir.Read("real.ini"), "[s]\r\nk=v\r\n");
  EXPECT_EQ(std::filesystem::status(dir.path() / "real.ini").permissions(), std::filesystem::perms(0640));
}

}  // namespace
}  // namespace torva::config
