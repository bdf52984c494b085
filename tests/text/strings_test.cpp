/*
 * Tests the ASCII-only case helpers, which fold just A to Z and compare bytes as unsigned. It also
 * tests the one-based Pos, Copy, Delete and Insert, which clamp out-of-range positions instead of
 * failing.
 */
#include "text/ascii_case.h"
#include "text/byte_string.h"

#include <gtest/gtest.h>

using namespace torva::text;

TEST(AsciiCase, FoldsOnlyAToZ) {
  EXPECT_TRUE(EqualsNoCase("#Chan[x]", "#cHAN[X]"));
  EXPECT_FALSE(EqualsNoCase("[", "{"));        // no RFC 1459 folding
  EXPECT_FALSE(EqualsNoCase("\xE0", "\xC0"));  // high bytes are never folded
  EXPECT_EQ(UpperAZ("ab\xE0z"), "AB\xE0Z");
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  // A proper prefix sorts first: "ab" comes before "ABC".
  EXPECT_LT(CompareNoCase("ab", "ABC"), 0);
  EXPECT_GT(CompareNoCase("\xE0", "z"), 0);  // unsigned byte order
  EXPECT_EQ(FindNoCase("Hello World", "WORLD"), 6u);
  EXPECT_EQ(HashNoCase{}("Nick"), HashNoCase{}("nICK"));
}

TEST(ByteString, OneBasedPositionsClampLikeTheAlgorithmsExpect) {
  // Positions are one-based, so '!' is the fifth character. 0 means not found, including for an
  // empty needle.
  EXPECT_EQ(Pos("!", "nick!user@host"), 5u);
  EXPECT_EQ(Pos('x', "abc"), 0u);
  EXPECT_EQ(Pos("", "abc"), 0u);
  EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
  // A start of 0 acts like 1.
  EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
  EXPECT_EQ(Copy("abcdef", 5, 100), "ef");
  // A start past the end gives an empty string.
  EXPECT_EQ(Copy("abcdef", 7, 1), "");
  EXPECT_EQ(CopyFrom("abcdef", 4), "def");
  std::string s = "abcdef";
  Delete(s, 2, 2);
  EXPECT_EQ(s, "adef");
  // A delete past the end changes nothing, and the insert below at 99 appends.
  Delete(s, 10, 2);
  EXPECT_EQ(s, "adef");
  Insert(s, "XY", 2);
  EXPECT_EQ(s, "aXYdef");
  Insert(s, "!", 99);
  EXPECT_EQ(s, "aXYdef!");
  EXPECT_EQ(IntToStr(-42), "-42");
}
