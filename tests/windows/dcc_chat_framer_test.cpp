// The chat line framer: line ends of every kind, reads split anywhere, lines longer than
// the buffer, NUL bytes, and stopping half way.
#include "windows/dcc_chat_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torva::windows {
namespace {

using Lines = std::vector<std::string>;

// Feeds each read in turn to the same framer and collects every line handed on; the handler always
// returns true, so no read is cut short, and bytes without a line end stay in the framer for
// pending().
Lines FeedAll(ChatLineFramer& framer, const std::vector<std::string>& reads) {
  Lines lines;
  for (const auto& r : reads)
    framer.Feed(r, [&](std::string_view l) {
      lines.emplace_back(l);
      return true;
    });
  return lines;
}

// Each case is fed to a fresh framer and checked twice: the lines handed on, and how many bytes
// are still held after the last read.
TEST(ChatLineFramer, CutsLinesWhateverTheReads) {
  // Exactly kCapacity bytes, the most one line can hold; the cases below use it to show that a
  // full buffer becomes a line even without a line end.
  const std::string full(ChatLineFramer::kCapacity, 'x');
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    Lines lines;
    // Bytes held after the last read; for "a\nb\nc" only "c" is left, so 1.
    std::size_t pending;
  };
  const Case cases[] = {
      {"LF", {"one\ntwo\n"}, {"one", "two"}, 0},
      {"CR LF", {"one\r\ntwo\r\n"}, {"one", "two"}, 0},
      {"CR alone", {"one\rtwo\r"}, {"one", "two"}, 0},
      {"CR LF split between reads", {"one\r", "\ntwo\n"}, {"one", "two"}, 0},
      {"a word without its end waits", {"hel", "lo"}, {}, 5},
      {"the end arrives later", {"hel", "lo", "\n"}, {"hello"}, 0},
      {"two lines in one read, in order", {"a\nb\nc"}, {"a", "b"}, 1},
      {"empty lines stay empty", {"\n\r\n\n"}, {"", "", ""}, 0},
      {"NUL bytes are dropped", {std::string("a\0b\n", 4), std::string("\0\n", 2)}, {"ab", ""}, 0},
      {"a full buffer without an end is one line", {full + "tail\n"}, {full, "tail"}, 0},
      {"a full buffer arriving byte by byte", {full.substr(0, 4000), full.substr(4000), "y"}, {full}, 1},
      {"twice the buffer and a rest", {full + full + "abc\n"}, {full, full, "abc"}, 0},
  };
  // A new framer per case keeps held bytes from one case out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChatLineFramer framer;
    EXPECT_EQ(FeedAll(framer, c.reads), c.lines);
    EXPECT_EQ(framer.pending(), c.pending);
  }
}

// With no line end at all, every piece handed on must be exactly kCapacity bytes, and the pieces
// plus what is still held must be the whole stream in order.
TEST(ChatLineFramer, EveryByteOfAnEndlessStreamIsHandedOn) {
  // 100 KiB of text without a single line end, read in odd sizes.
  std::string stream;
  // The letters run a to z over and over, so a byte out of place changes the text compared at the
  // end.
  for (int i = 0; stream.size() < 100 * 1024; ++i) stream += static_cast<char>('a' + i % 26);
  ChatLineFramer framer;
  std::string joined;
  std::size_t at = 0;
  // Read sizes follow step*7%3001+1: 1, 8, 57, 400, 2801, 1602 and so on, always between 1 and
  // 3001, so reads end at many different places inside the buffer.
  for (std::size_t step = 1; at < stream.size(); step = step * 7 % 3001 + 1) {
    // substr clamps the last read to the bytes left, so at ends exactly on stream.size().
    const std::string_view read = std::string_view(stream).substr(at, step);
    at += read.size();
    framer.Feed(read, [&](std::string_view l) {
      EXPECT_EQ(l.size(), ChatLineFramer::kCapacity);
      joined += l;
      return true;
    });
  }
  // No byte is lost: the bytes handed on plus those held add up to the whole 100 KiB.
  EXPECT_EQ(joined.size() + framer.pending(), stream.size());
  // The bytes handed on are the start of the stream, in the same order.
  EXPECT_EQ(joined, stream.substr(0, joined.size()));
}

TEST(ChatLineFramer, StopsWhenTheHandlerSaysTheChatIsOver) {
  ChatLineFramer framer;
  Lines lines;
  const bool went_on = framer.Feed("a\nb\nc\n", [&](std::string_view l) {
    lines.emplace_back(l);
    framer.Clear();  // the chat ended inside the handler
    // For the first line "a" this returns false, so Feed stops there and never hands on "b" or
    // "c"; pending() of 0 shows that clearing inside the handler left nothing behind.
    return l != "a";
  });
  EXPECT_FALSE(went_on);
  EXPECT_EQ(lines, Lines{"a"});
  EXPECT_EQ(framer.pending(), 0u);
}

}  // namespace
}  // namespace torva::windows
