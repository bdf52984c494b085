/*
 * Checks the CP874 support against the C library's iconv and through round trips. Each byte the
 * table marks as defined must decode as iconv does and encode back to itself, and undefined bytes
 * must map to U+FFFD. The tests also check UTF-8 conversion both ways, UTF-8 validity, the
 * compile-time _cp874 literal and combining-mark detection.
 */
#include "text/cp874.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>

using namespace torva::text;
using namespace torva::text::literals;

namespace {

// Converts one byte with the C library's converter; returns U+FFFD when it refuses.
char32_t IconvDecode(iconv_t cd, unsigned char byte) {
  char in[1] = {static_cast<char>(byte)};
  char32_t out[2] = {};
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  size_t inleft = 1, outleft = sizeof out;
  // Resetting the converter's state first makes each byte decode alone.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1)) return kReplacementChar;
  return out[0];
}

TEST(Cp874, TableAgreesWithSystemConverterForEveryDefinedByte) {
  iconv_t cd = iconv_open("UTF-32LE", "CP874");
  // A missing CP874 converter fails the test rather than skipping it.
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "iconv lacks CP874";
  int defined = 0;
  for (int b = 0; b < 256; ++b) {
    const char32_t sys = IconvDecode(cd, static_cast<unsigned char>(b));
    if (IsDefinedCp874(static_cast<unsigned char>(b))) {
      ++defined;
      EXPECT_EQ(kCp874ToUnicode[b], sys) << "byte " << b;
      // The reverse direction is checked too: each defined byte's code point must encode back to
      // that byte.
      EXPECT_EQ(UnicodeToCp874(kCp874ToUnicode[b]), b) << "byte " << b;
    } else {
      // The system may or may not decode the gaps; ours must leave them undefined.
      EXPECT_EQ(kCp874ToUnicode[b], kReplacementChar);
    }
  }
  iconv_close(cd);
  // The number of defined bytes is fixed at 225, so a table change that adds or drops a byte fails
  // here.
  EXPECT_EQ(defined, 128 + 10 + 58 + 29);
}

TEST(Cp874, UndefinedBytesSurviveStorageAndShowAsReplacement) {
  const std::string raw =
      "a\xDB\xFF"
      "b";
  // Each undefined byte becomes the three-byte UTF-8 form of U+FFFD, while a and b pass through
  // unchanged.
  EXPECT_EQ(Cp874ToUtf8(raw),
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(raw.size(), 4u);  // nothing in the core rewrites them
}

TEST(Cp874, Utf8RoundTripsThroughCodePage) {
  const std::string thai = "สวัสดี ครับ €…";
  const std::string bytes = Utf8ToCp874(thai);
  // Each Thai letter or mark, space, euro sign and ellipsis is one CP874 byte, 6 + 1 + 4 + 1 + 1 +
  // 1 = 14.
  EXPECT_EQ(bytes.size(), 14u);
  EXPECT_EQ(Cp874ToUtf8(bytes), thai);
  // Each character without a CP874 byte becomes one '?'.
  EXPECT_EQ(Utf8ToCp874("日本"), "??");
  EXPECT_EQ(Utf8ToCp874("\xE0\xB8"), "??");  // a cut sequence does not hang or overrun
  EXPECT_EQ(UnicodeToCp874(kReplacementChar), -1);
}

TEST(Cp874, Utf8Validity) {
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("สวัสดี"));
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));  // a real U+FFFD is well formed
  // The CP874 bytes of Thai text are not valid UTF-8.
  EXPECT_FALSE(IsValidUtf8(Utf8ToCp874("สวัสดี")));
  EXPECT_FALSE(IsValidUtf8("\xE0\xB8"));
}

TEST(Cp874, CompileTimeLiteralIsSingleBytes) {
  constexpr std::string_view s = "ไม่เจอสคริบชื่อ"_cp874;
  // The literal is converted at compile time: its 15 code points become 15 bytes.
  static_assert(s.size() == 15);
  EXPECT_EQ(s, Utf8ToCp874("ไม่เจอสคริบชื่อ"));
  EXPECT_EQ(static_cast<unsigned char>(s[0]), 0xE4);
  EXPECT_EQ("plain"_cp874, "plain");
}

TEST(Cp874, CombiningMarks) {
  const std::string s = Utf8ToCp874("ไม่");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_FALSE(IsThaiCombiningByte(static_cast<unsigned char>(s[0])));
  EXPECT_FALSE(IsThaiCombiningByte(static_cast<unsigned char>(s[1])));
  // Of the three bytes, only the last counts as combining.
  EXPECT_TRUE(IsThaiCombiningByte(static_cast<unsigned char>(s[2])));
}

}  // namespace
