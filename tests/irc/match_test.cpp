#include "irc/match.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "match_reference.h"

using namespace torva::irc;

TEST(WildcardMatch, Table) {
  struct Case {
    std::string_view pattern, text;
    int code;
  } cases[] = {
      {"", "", kWildMatch},
      {"", "a", kWildTextLeft},
      {"*", "", kWildMatch},
      {"ab**", "ab", kWildPatternLeft},  // only a single trailing star takes the empty rest
      {"ab*", "ab", kWildMatch},
      {"ab**", "abc", kWildMatch},
      {"*.txt", "my.file.txt", kWildMatch},
      {"*.TXT", "My.File.txt", kWildMatch},
      {"*?", "a", kWildMatch},
      {"*?", "", kWildPatternLeft},
      {"*??", "a", kWildPatternLeft},
      {"[a-c]x", "Bx", kWildMatch},
      {"[A-C]x", "bx", kWildMatch},
      {"[c-a]", "b", kWildSetMismatch},  // high-to-low range holds nothing
      {"[!a]", "b", kWildMatch},
      {"[^a]", "a", kWildSetMismatch},
      {"[!a]", "a", kWildSetMismatch},
      {"[]", "any text", kWildMalformed},
      {"[!]", "x", kWildMalformed},
      {"[ab", "a", kWildMalformed},  // not closed
      {"[ab", "x", kWildMalformed},
      {"[", "x", kWildMalformed},
      {"[a-]", "a", kWildMalformed},  // range end is "]"
      {"[a-", "a", kWildMalformed},
      {"[ab-]", "a", kWildMatch},      // after a hit the rest of the set is not checked
      {"[xa-]", "y", kWildMalformed},  // ...but without a hit it is
      {"[*]", "*", kWildMatch},        // a star inside a set is a member
      {"[*]", "a", kWildSetMismatch},
      {"a?c", "abc", kWildMatch},
      {"abc", "abd", kWildCharMismatch},
      {"abc", "ab", kWildPatternLeft},
      {"*a*a", "xaya", kWildMatch},
      {"*a*b", "aaa", kWildPatternLeft},
      {"*a**", "xa", kWildPatternLeft},  // the sub-match ends on "**" with no text
      {"*a**", "xab", kWildMatch},
      {"*[]", "abc", kWildPatternLeft},  // failed tries after a star give 3
      {"*[a-c]?", "zzbq", kWildMatch},
      {"\xE0*", "\xE0\xE1", kWildMatch},  // Thai bytes compare exactly
      {"\xC0", "\xE0", kWildCharMismatch},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatchCode(c.pattern, c.text), c.code) << c.pattern << " / " << c.text;
    EXPECT_EQ(WildcardMatch(c.pattern, c.text), c.code == kWildMatch) << c.pattern << " / " << c.text;
  }
}

namespace {

std::string RandomString(std::mt19937& rng, std::string_view alphabet, std::size_t maxLen) {
  std::uniform_int_distribution<std::size_t> len(0, maxLen), pick(0, alphabet.size() - 1);
  std::string s(len(rng), ' ');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

}  // namespace

TEST(WildcardMatch, AgreesWithNaiveMatcherOnRandomInputs) {
  std::mt19937 rng(20240611);
  int seen[7] = {};
  // Short inputs over a small alphabet, stars and set syntax weighted up, so that every
  // branch (sets, ranges, negation, malformed sets, star runs with "?") comes up often.
  for (int i = 0; i < 60000; ++i) {
    const std::string p = RandomString(rng, "ab**?[]!-^Ac*", 10);
    const std::string t = RandomString(rng, "abAB[]*-c", 12);
    const int code = WildcardMatchCode(p, t);
    ASSERT_EQ(code, reference::WildcardMatchCode(p, t)) << p << " / " << t;
    ++seen[code];
  }
  // The inputs reach every outcome, matches not least.
  for (int code = 1; code <= 6; ++code) EXPECT_GT(seen[code], 300) << "code " << code;
  // Longer ones with few stars, which the naive matcher still finishes quickly.
  for (int i = 0; i < 3000; ++i) {
    std::string p = RandomString(rng, "ab?[]!-c", 16);
    const std::string t = RandomString(rng, "abcab[]-", 30);
    std::uniform_int_distribution<std::size_t> at(0, p.size());
    for (int s = 0; s < 3; ++s) p.insert(at(rng), "*");
    ASSERT_EQ(WildcardMatchCode(p, t), reference::WildcardMatchCode(p, t)) << p << " / " << t;
  }
  // Address-like masks against address-like texts.
  for (int i = 0; i < 20000; ++i) {
    const std::string p = RandomString(rng, "*!@.n?*ab", 9);
    const std::string t = RandomString(rng, "!@.nab", 14);
    ASSERT_EQ(WildcardMatchCode(p, t), reference::WildcardMatchCode(p, t)) << p << " / " << t;
  }
}

TEST(WildcardMatch, ManyStarsStayPolynomial) {
  // Each of these makes the retrying matcher explore exponentially many splits.
  std::string stars;
  for (int i = 0; i < 40; ++i) stars += "*a";
  const std::string as(200, 'a');
  EXPECT_FALSE(WildcardMatch(stars + "b", as));
  EXPECT_TRUE(WildcardMatch(stars, as));
  EXPECT_EQ(WildcardMatchCode(stars + "*?b", as), kWildPatternLeft);
  std::string sets;
  for (int i = 0; i < 40; ++i) sets += "*[a-b]";
  EXPECT_FALSE(WildcardMatch(sets + "c", std::string(300, 'b')));
  EXPECT_FALSE(WildcardMatch(std::string(5000, '*') + "x", std::string(5000, 'y')));
  EXPECT_TRUE(WildcardMatch(std::string(5000, '*') + "?", std::string(5000, 'y')));
}

TEST(MatchText, StarMatchTable) {
  struct Case {
    std::string_view pattern, text;
    bool result;
  } cases[] = {
      {"", "", false},
      {"*", "", false},
      {"", "x", false},
      {"*", "x", true},
      {"a?c", "abc", false},  // "?" is an ordinary character
      {"a?c", "A?C", true},
      {"*.com", "host.com", true},
      {"*.com", "HOST.COM", true},
      {"*.com", "host.org", false},
      {"*.com", ".com", true},
      {"a**b", "axb", false},  // the second star is looked for as a character
      {"a**b", "a*b", true},
      {"a*b", "ab", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "axbyc", true},
      {"a*b*c", "acb", false},
      {"abc", "abcd", false},
      {"abc", "abc", true},
      {"ab*", "abxyz", true},
      {"*b*", "abc", true},
      {"*x*", "abc", false},
      {"[a]*", "[a]z", true},  // no sets either
      {"\xE0*", "\xE0\xE1", true},
      {"\xC0*", "\xE0\xE1", false},  // no folding outside A-Z
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchText(c.pattern, c.text, kMatchStar), c.result) << c.pattern << " / " << c.text;
}

TEST(MatchText, SegmentsCompareOnAtMost180Characters) {
  const std::string head(180, 'h');
  // A tail longer than 180: only its first 180 characters are anchored at the text's end.
  EXPECT_FALSE(MatchText("*" + head + "zz", "xx" + head, kMatchStar));
  EXPECT_TRUE(MatchText("*" + head, "xx" + head, kMatchStar));
  // A literal segment longer than 180 is compared on its first 180 characters.
  EXPECT_TRUE(MatchText(head + "qqq*", head + "rest", kMatchStar));
}

TEST(MatchText, OtherModes) {
  struct Case {
    std::string_view pattern, text;
    int mode;
    bool result;
  } cases[] = {
      {"abc", "ABC", kMatchEqual, true},  {"ab", "abc", kMatchEqual, false},   {"AB", "abc", kMatchPrefix, true},
      {"bc", "abc", kMatchPrefix, false}, {"BC", "abc", kMatchSuffix, true},   {"ab", "abc", kMatchSuffix, false},
      {"B", "abc", kMatchContains, true}, {"x", "abc", kMatchContains, false}, {"abc", "abc", 5, false},
      {"abc", "abc", -1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchText(c.pattern, c.text, c.mode), c.result) << c.pattern << " " << c.mode;
}

TEST(StripStars, RemovesStarsAndCutsTo50) {
  EXPECT_EQ(StripStars("*!*@*.example.net"), "!@.example.net");
  EXPECT_EQ(StripStars(std::string(60, 'a') + "*"), std::string(50, 'a'));
  EXPECT_EQ(StripStars("**"), "");
}

TEST(AddressMatches, Cases) {
  struct Case {
    std::string_view address, mask;
    bool nickOnly, result;
  } cases[] = {
      {"bob!u@h.example.net", "*!*@*.example.net", false, true},
      {"bob!u@h.example.org", "*!*@*.example.net", false, false},
      {"BOB!U@H.EXAMPLE.NET", "bob!*u@*.example.net", false, true},
      {"bob!*@*", "*!*@*.example.net", true, false},  // a "*" nick on one side only
      {"bob!*@*", "bob!x@y", true, true},
      {"*!*@*", "*!a@b", true, true},                // "*" on both sides
      {"!u@h", "bob!u@h", false, true},              // an empty part agrees...
      {"!u@h", "bob!u@h", true, false},              // ...except a nick under nick-only
      {"bob", "bob!any@where.net", false, true},     // a mask without "!" is only a nick
      {"bob", "bobby!any@where.net", false, false},  // without stars a part matches whole
      {"al", "bob!any@where.net", false, false},
      {"bob!!u@@h", "bob!u@h", false, true},        // doubled separators are one
      {"bob!~u@h.net", "*!*u@*.net", false, true},  // a mask side is matched against the other stripped
      {"bob!u@h.net", "bob!v@h.net", false, false},
      {"x!u@h.net", "*x*!*@*", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddressMatches(c.address, c.mask, c.nickOnly), c.result)
        << c.address << " / " << c.mask << " " << c.nickOnly;
    EXPECT_EQ(AddressMatches(c.mask, c.address, c.nickOnly), c.result)  // order never matters
        << c.mask << " / " << c.address << " " << c.nickOnly;
  }
}

TEST(MakeAddressMask, ExampleTableAndIdentForms) {
  struct Row {
    std::string_view address;
    std::string_view masks[6];
  } rows[] = {
      {"Nick!~user@dial7.example.net",
       {"Nick!*user@dial7.example.net", "*!*user@dial7.example.net", "*!*user@*.example.net", "*!*@dial7.example.net",
        "Nick!*@*", "*!*@*.example.net"}},
      {"Nick!user@10.1.2.3",
       {"Nick!*user@10.1.2.3", "*!*user@10.1.2.3", "*!*user@10.1.2.*", "*!*@10.1.2.3", "Nick!*@*", "*!*@10.1.2.*"}},
      {"Nick!user@localhost",
       {"Nick!*user@*.localhost", "*!*user@*.localhost", "*!*user@*.localhost", "*!*@*.localhost", "Nick!*@*",
        "*!*@*.localhost"}},
      {"N!*id@a.b", {"N!*id@a.b", "*!*id@a.b", "*!*id@*.b", "*!*@a.b", "N!*@*", "*!*@*.b"}},
      {"N!~~x@h..net", {"N!*~x@h.net", "*!*~x@h.net", "*!*~x@*.net", "*!*@h.net", "N!*@*", "*!*@*.net"}},
      // No nick: type 4 would be "*!*@*", so the lone "*" nick comes back.
      {"user@host.net", {"*!*user@host.net", "*!*user@host.net", "*!*user@*.net", "*!*@host.net", "*", "*!*@*.net"}},
      {"N!u@1234", {"N!*u@.1234", "*!*u@.1234", "*!*u@.*", "*!*@.1234", "N!*@*", "*!*@.*"}},
      // A trailing dot leaves an empty last number: the port part is "." alone.
      {"N!u@1.2.3.", {"N!*u@1.2.3.", "*!*u@1.2.3.", "*!*u@1.2.3.*", "*!*@1.2.3.", "N!*@*", "*!*@1.2.3.*"}},
  };
  for (const auto& r : rows)
    for (int type = 0; type < 6; ++type)
      EXPECT_EQ(MakeAddressMask(type, r.address), r.masks[type]) << r.address << " type " << type;
  EXPECT_EQ(MakeAddressMask(9, "Nick!user@h.net"), MakeAddressMask(0, "Nick!user@h.net"));
}

TEST(MakeAddressMask, SplitAddressParts) {
  struct Case {
    std::string_view address, nick, ident, port, server;
    bool numeric;
  } cases[] = {
      {"Nick!~user@dial7.example.net", "Nick", "~user", "dial7.", "example.net", false},
      {"Nick!user@10.1.2.3", "Nick", "user", ".3", "10.1.2", true},
      {"n!u@42", "n", "u", ".42", "", true},
      {"!u@h.net", "*", "!u", "h.", "net", false},     // "!" first: no nick; it stays in the ident
      {"n!u@.h.net", "n", "u", "*", ".h.net", false},  // a dot first: no port part
      {"n!u@h.", "n", "u", "h.", "*", false},
      {"n!u@", "n", "u", "*", "*", false},
      {"Nick", "*", "*", "*", "Nick", false},
  };
  for (const auto& c : cases) {
    const AddressParts p = SplitAddress(c.address);
    EXPECT_EQ(p.nick, c.nick) << c.address;
    EXPECT_EQ(p.ident, c.ident) << c.address;
    EXPECT_EQ(p.portPart, c.port) << c.address;
    EXPECT_EQ(p.serverPart, c.server) << c.address;
    EXPECT_EQ(p.numeric, c.numeric) << c.address;
  }
}

TEST(MakeAddressMask, MaskTypeSelection) {
  EXPECT_EQ(MaskTypeOrBanMethod(3, 1), 3);
  EXPECT_EQ(MaskTypeOrBanMethod(-1, 5), 5);
  EXPECT_EQ(MaskTypeOrBanMethod(6, 2), 2);
  EXPECT_EQ(MaskTypeOrBanMethod(-1, 9), 0);
  EXPECT_EQ(kMaskTypeNames[3], "Port,Server ( *!*@port.server )");
}

TEST(IsFullAddress, Cases) {
  EXPECT_TRUE(IsFullAddress("nick!user@host"));
  EXPECT_TRUE(IsFullAddress("!@"));
  EXPECT_FALSE(IsFullAddress("user@host!x"));
  EXPECT_FALSE(IsFullAddress("nick!user"));
  EXPECT_FALSE(IsFullAddress("nick"));
  EXPECT_TRUE(IsNickOnlyAddress("bob!*@*"));
  EXPECT_FALSE(IsNickOnlyAddress("bob!*@h"));
  EXPECT_FALSE(IsNickOnlyAddress("bob"));
}

TEST(IgnoreTest, FirstMatchingEntryIgnoresOnlyWhenEnabled) {
  const std::vector<std::string> list = {"troll", "*!*@*.spam.example", "x!*bad@*"};
  struct Case {
    std::string_view nick, address;
    bool ignored;
  } cases[] = {
      {"Troll", "a@b.net", true}, {"ann", "u@host.spam.example", true}, {"x", "~bad@c.net", true},
      {"x", "good@c.net", false}, {"ann", "u@host.example", false},
  };
  for (const auto& c : cases) {
    const std::string full = FullAddress(c.nick, c.address);
    EXPECT_EQ(IsIgnored(full, list, true), c.ignored) << full;
    EXPECT_FALSE(IsIgnored(full, list, false)) << full;
  }
  EXPECT_EQ(FullAddress("n", std::string(200, 'a')).size(), kMaxFullAddress);
  // Entries are cut to 80 characters before matching.
  const std::vector<std::string> longEntry = {"n!u@" + std::string(76, 'h') + "zzz"};
  EXPECT_TRUE(IsIgnored(FullAddress("n", "u@" + std::string(76, 'h')), longEntry, true));
}

TEST(AddressMatches, LongHostsStillMatch) {
  // Parts are cut to 60; a host of 51 to 60 characters must still match its own mask.
  const std::string host = std::string(43, 'h') + ".example.net";  // 55 characters
  EXPECT_TRUE(AddressMatches("bob!u@" + host, "*!*@*.example.net", false));
  EXPECT_TRUE(AddressMatches("bob!u@" + host, "bob!u@" + host, false));
  EXPECT_FALSE(AddressMatches("bob!u@" + host, "*!*@*.example.org", false));
  // Beyond 60 characters only the first 60 take part.
  const std::string longer = std::string(60, 'h');
  EXPECT_TRUE(AddressMatches("b!u@" + longer + "x", "b!u@" + longer + "y", false));
}

namespace {

// The mask cases of the shared parser test data: mask, texts that match, texts that fail.
struct MaskCase {
  std::string mask;
  std::vector<std::string> matches, fails;
};

std::string Unquote(std::string s) {
  const auto a = s.find('"'), b = s.rfind('"');
  return a == std::string::npos || b == a ? s : s.substr(a + 1, b - a - 1);
}

std::vector<MaskCase> ReadMaskCases() {
  std::ifstream in(TORVA_SOURCE_DIR "/tests/irc/match_mask_cases.yaml");
  std::vector<MaskCase> cases;
  std::vector<std::string>* list = nullptr;
  for (std::string line; std::getline(in, line);) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] == '#') continue;
    const std::string_view item = std::string_view(line).substr(first);
    if (item.starts_with("- mask:")) {
      cases.push_back({Unquote(line), {}, {}});
      list = nullptr;
    } else if (item.starts_with("matches:") && !cases.empty()) {
      list = &cases.back().matches;
    } else if (item.starts_with("fails:") && !cases.empty()) {
      list = &cases.back().fails;
    } else if (item.starts_with("- \"") && list) {
      list->push_back(Unquote(line));
    }
  }
  return cases;
}

}  // namespace

// The data expects hostmask globbing of the whole string: "*" and "?" special, "[" literal.
// WildcardMatch agrees except that "[...]" is a character set here. AddressMatches works
// part by part with only "*" special, so it agrees only on masks of that form.
TEST(MaskTestData, WildcardMatchAgreesExceptOnSets) {
  const auto cases = ReadMaskCases();
  ASSERT_EQ(cases.size(), 6u);
  int checked = 0;
  for (const auto& c : cases) {
    if (c.mask.find('[') != std::string::npos) continue;
    for (const auto& t : c.matches) {
      EXPECT_TRUE(WildcardMatch(c.mask, t)) << c.mask << " / " << t;
      ++checked;
    }
    for (const auto& t : c.fails) {
      EXPECT_FALSE(WildcardMatch(c.mask, t)) << c.mask << " / " << t;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 22);
  // "cool[guy]" is a set of g, u, y here: the data's verdicts are reversed.
  EXPECT_FALSE(WildcardMatch("cool[guy]!*@*", "cool[guy]!guy@127.0.0.1"));
  EXPECT_TRUE(WildcardMatch("cool[guy]!*@*", "coolg!ab@127.0.0.1"));
  EXPECT_FALSE(WildcardMatch("cool[guy]!*@*", "cool[!ac@127.0.1.1"));
}

TEST(MaskTestData, AddressMatchesOnFullStarMasks) {
  for (const auto& c : ReadMaskCases()) {
    if (c.mask != "cool!*@*") continue;
    for (const auto& t : c.matches) EXPECT_TRUE(AddressMatches(t, c.mask, false)) << t;
    for (const auto& t : c.fails) EXPECT_FALSE(AddressMatches(t, c.mask, false)) << t;
  }
  // A mask without "!" is a nick pattern, and "?" is an ordinary character.
  EXPECT_FALSE(AddressMatches("coolguy!ab@127.0.0.1", "*@127.0.0.1", false));
  EXPECT_FALSE(AddressMatches("cool!ausername@127.0.0.1", "cool!?username@*", false));
  EXPECT_TRUE(AddressMatches("cool!?username@h", "cool!?username@*", false));
}
