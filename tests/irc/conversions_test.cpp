/*
 * Pins the conversion helpers to exact outputs. FormatDuration writes signed H:MM:SS with
 * unbounded hours. A DateTime counts days, with 1899-12-30 as day 0 and 1970-01-01 as day 25569,
 * and must round-trip whole Unix seconds. Civil dates format and split back field by field, and
 * dotted IPv4 text converts to and from its 32-bit decimal form, with separate failure strings for
 * each direction.
 */
#include "irc/conversions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace torva::irc;

TEST(Conversions, FormatDuration) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {3725, "1:02:05"},   {0, "0:00:00"},
      {59, "0:00:59"},     {3600, "1:00:00"},
      {86399, "23:59:59"}, {360000, "100:00:00"},
      {-61, "-0:01:01"},   {std::numeric_limits<std::int64_t>::min(), "-2562047788015215:30:08"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST(Conversions, UnixTimeRoundTripsThroughDateTime) {
  EXPECT_DOUBLE_EQ(UnixToDateTime(0).days, 25569.0);
  EXPECT_DOUBLE_EQ(UnixToDateTime(43200).days, 25569.5);
  EXPECT_DOUBLE_EQ(UnixToDateTime(-86400).days, 25568.0);
  // Whole seconds come back whole, including ones whose day fraction is not exact in
  // binary (truncating the product naively loses a second for some of these).
  for (std::int64_t s :
       {std::int64_t{3725}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{86399}, std::int64_t{1234567890},
        std::int64_t{2147483647}, std::int64_t{4102444799}, std::int64_t{-2208988800}}) {
    EXPECT_EQ(DateTimeToUnix(UnixToDateTime(s)), s) << s;
  }
  // A step of 997 seconds over three days lands on many different day fractions, checking the
  // round trip well beyond the hand-picked values.
  for (std::int64_t s = 1600000000; s < 1600000000 + 86400 * 3; s += 997)
    ASSERT_EQ(DateTimeToUnix(UnixToDateTime(s)), s) << s;
  // A genuine fraction of a second truncates toward zero.
  EXPECT_EQ(DateTimeToUnix(DateTime{25569.0 + 1.5 / 86400}), 1);
  EXPECT_EQ(DateTimeToUnix(DateTime{25569.0 - 1.5 / 86400}), -1);
}

TEST(Conversions, CivilTime) {
  EXPECT_EQ(FormatDateTime(UnixToDateTime(1234567890)), "2009-02-13 23:31:30");
  EXPECT_EQ(FormatDateTime(DateTime{0}), "1899-12-30 00:00:00");
  // 951782400 falls on 29 February 2000, a leap day in a century year divisible by 400.
  EXPECT_EQ(FormatDateTime(UnixToDateTime(951782400)), "2000-02-29 00:00:00");
  EXPECT_EQ(FormatDateTime(UnixToDateTime(-1)), "1969-12-31 23:59:59");
  const CivilTime t{2024, 2, 29, 13, 5, 9};
  const CivilTime back = ToCivilTime(MakeDateTime(t));
  EXPECT_EQ(back.year, 2024);
  EXPECT_EQ(back.month, 2);
  EXPECT_EQ(back.day, 29);
  EXPECT_EQ(back.hour, 13);
  EXPECT_EQ(back.minute, 5);
  EXPECT_EQ(back.second, 9);
  // One day plus one second after the epoch: 86400 + 1.
  EXPECT_EQ(DateTimeToUnix(MakeDateTime({1970, 1, 2, 0, 0, 1})), 86401);
}

TEST(Conversions, AddressToLongText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"127.0.0.1", "2130706433"},
      {"10.1.2.3", "167838211"},
      {"255.255.255.255", "4294967295"},
      {"0.0.0.1", "1"},
      {"010.0.0.1", "167772161"},  // leading zeros are decimal
      {"0.0.0.0", "error"},
      {"", "error"},
      {"1.2.3", "error"},
      {"1.2.3.4.5", "error"},
      {"256.1.1.1", "error"},
      {"1.2.3.4 ", "error"},
      {"1..3.4", "error"},
      {"a.b.c.d", "error"},
      {"1.2.3.-4", "error"},
      {"1.2.3.0004", "error"},
      {"host.example.net", "error"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressToLongText(c.in), c.out) << c.in;
}

TEST(Conversions, LongTextToAddress) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2130706433", "127.0.0.1"},
      {"167838211", "10.1.2.3"},
      {"0", "0.0.0.0"},
      {"4294967295", "255.255.255.255"},
      {"+1", "0.0.0.1"},
      {"4294967296", "0000000000"},
      {"-1", "0000000000"},
      {"99999999999999999999999", "0000000000"},
      {"", "Error"},
      {"12ab", "Error"},
      {"1.2.3.4", "Error"},
      {" 1", "Error"},
      {"-", "Error"},
  };
  for (const auto& c : cases) EXPECT_EQ(LongTextToAddress(c.in), c.out) << c.in;
  // Both directions agree.
  EXPECT_EQ(LongTextToAddress(AddressToLongText("192.168.200.7")), "192.168.200.7");
}
