/*
 * Checks LineAssembler: Append buffers raw reads, and ProcessLines passes each LF-terminated line
 * to a handler until the handler returns false. The tests cover splitting across reads, the length
 * cut, large bursts, early stops, nested reads and endless lines.
 */
#include "irc/line_assembler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using torva::irc::LineAssembler;

namespace {

// Processes after every chunk, the way a read handler would, so any partial line has to wait for
// later chunks.
std::vector<std::string> Feed(LineAssembler& a, const std::vector<std::string>& chunks) {
  std::vector<std::string> lines;
  for (const auto& c : chunks) {
    a.Append(c);
    a.ProcessLines([&](std::string& l) {
      lines.push_back(l);
      return true;
    });
  }
  return lines;
}

TEST(LineAssembler, CutsLinesAcrossReadsAndKeepsCrForTheParser) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  } cases[] = {
      {{"PING :a\r\n"}, {"PING :a\r"}},
      {{"PI", "NG :a", "\r\n"}, {"PING :a\r"}},  // parsed once, when LF arrives
      {{"a\nb\r\nc"}, {"a", "b\r"}},             // c waits for its LF
      {{"x\ry\n"}, {"x\ry"}},                    // CR inside a line stays
      // A NUL cuts only its own line, also when the line goes on in the next read.
      {{std::string("one\ntw\0o\nPING :x\n", 17), "four\n"}, {"one", "tw", "PING :x", "four"}},
      {{std::string("ab\0c", 5), "d\nnext\n"}, {"ab", "next"}},
      {{"\n\n"}, {"", ""}},
  };
  // A fresh assembler for each case keeps leftover bytes from one case out of the next.
  for (const auto& c : cases) {
    LineAssembler a;
    EXPECT_EQ(Feed(a, c.chunks), c.lines);
  }
}

TEST(LineAssembler, LongLinesAreCutToTheLineBuffer) {
  LineAssembler a;
  // The 2000-byte line is delivered cut to kMaxLineLength, and the rest of it is dropped up to its
  // LF, so "next" comes through whole.
  const auto lines = Feed(a, {std::string(2000, 'x') + "\nnext\n"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), LineAssembler::kMaxLineLength);
  EXPECT_EQ(lines[1], "next");
}

TEST(LineAssembler, BurstLargerThanTheBufferLosesNothingAndKeepsOrder) {
  LineAssembler a;
  std::string all;
  for (int i = 0; i < 5000; ++i) all += ":srv 372 me :motd line " + std::to_string(i) + "\r\n";
  // Append everything before processing, in receive-sized chunks, as a slow handler would see it.
  for (std::size_t pos = 0; pos < all.size(); pos += LineAssembler::kMaxRead)
    a.Append(std::string_view(all).substr(pos, LineAssembler::kMaxRead));
  // With no processing yet, nothing has been dropped: every appended byte is still buffered, even
  // past kMaxRead.
  EXPECT_EQ(a.buffered(), all.size());
  int n = 0;
  a.ProcessLines([&](std::string& l) {
    EXPECT_EQ(l, ":srv 372 me :motd line " + std::to_string(n) + "\r");
    ++n;
    return true;
  });
  EXPECT_EQ(n, 5000);
  EXPECT_EQ(a.buffered(), 0u);
}

TEST(LineAssembler, LineThatEndsTheSessionDiscardsTheRest) {
  LineAssembler a;
  a.Append("QUIT\nlater1\nlater2\n");
  std::vector<std::string> seen;
  a.ProcessLines([&](std::string& l) {
    seen.push_back(l);
    // Returning false ends processing, and the lines still buffered after QUIT are thrown away,
    // not kept for later.
    return false;
  });
  EXPECT_EQ(seen, std::vector<std::string>{"QUIT"});
  EXPECT_EQ(a.buffered(), 0u);
}

TEST(LineAssembler, ReenteredReadOnlyAppends) {
  LineAssembler a;
  a.Append("first\n");
  std::vector<std::string> seen;
  std::function<bool(std::string&)> handler = [&](std::string& l) {
    seen.push_back(l);
    if (l == "first") {
      a.Append("second\n");
      // The inner call only appends: "second" must not reach the handler until the outer pass
      // moves on.
      a.ProcessLines(handler);  // nested read: must not parse out of order
      EXPECT_TRUE(seen.size() == 1);
    }
    return true;
  };
  a.ProcessLines(handler);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
}

TEST(LineAssembler, EndlessLineIsCutAndTheStreamRecovers) {
  LineAssembler a;
  std::vector<std::string> seen;
  auto handler = [&](std::string& l) {
    seen.push_back(l);
    return true;
  };
  a.Append("before\n");
  a.ProcessLines(handler);
  for (int i = 0; i < 7; ++i) {  // over 100 KB without a line feed: memory stays bounded
    a.Append(std::string(LineAssembler::kMaxRead, 'z'));
    a.ProcessLines(handler);
    // Memory stays bounded: the buffer holds no more than the assembly capacity plus one read.
    EXPECT_LE(a.buffered(), LineAssembler::kAssemblyCapacity + LineAssembler::kMaxRead);
  }
  a.Append("zzz tail\nafter\n");
  a.ProcessLines(handler);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "before");
  // The endless line reaches the handler cut to kMaxLineLength once its LF arrives, and " tail" is
  // dropped with the rest.
  EXPECT_EQ(seen[1], std::string(LineAssembler::kMaxLineLength, 'z'));  // cut, not lost
  EXPECT_EQ(seen[2], "after");
  EXPECT_EQ(a.buffered(), 0u);
}

}  // namespace
