/*
 * Exercises the per-server table of pending WHOIS, WHO and USERHOST lookups and the filling of
 * their reply scripts. Keys match in any case and are stored lower-cased. A repeated key queues
 * behind the earlier entry, which Find returns until it is removed. FillLookupLine replaces $name
 * tokens from a variable set whose names also ignore case.
 */
#include <gtest/gtest.h>

#include "irc/pending_lookups.h"

namespace torva::irc {
namespace {

TEST(PendingLookups, KeysFoldCaseAndKeepRequestOrder) {
  PendingLookups l;
  l.AddWhois("Bob", "#a", "first");
  l.AddWhois("bob", "#b", "second");
  l.AddWho("#chan", "", "");
  l.AddWho("*.net", "", "");
  l.AddUserhost("Ann", "", "");
  l.AddUserhost("Cid", "", "");
  ASSERT_NE(l.FindWhois("BOB"), nullptr);
  EXPECT_EQ(l.FindWhois("BOB")->script, "first");
  EXPECT_EQ(l.FindWhois("bob")->key, "bob");
  // Removal in mixed case takes only the older "bob" entry, so the second request answers after
  // it.
  EXPECT_TRUE(l.RemoveWhois("BoB"));
  EXPECT_EQ(l.FindWhois("bob")->script, "second");
  EXPECT_EQ(l.OldestWho()->key, "#chan");
  l.RemoveOldestWho();
  EXPECT_EQ(l.OldestWho()->key, "*.net");
  EXPECT_EQ(l.FindUserhost("CID")->key, "cid");
  EXPECT_TRUE(l.RemoveUserhost("cid"));
  EXPECT_FALSE(l.RemoveUserhost("cid"));
  EXPECT_EQ(l.OldestUserhost()->key, "ann");
  l.Clear();
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(l.OldestWho(), nullptr);
}

TEST(PendingLookups, ScriptExpansion) {
  PendingLookup e;
  e.variables.Set("#", "#chan");
  e.variables.Set("nick", "Bob");
  e.variables.Set("address", "host.example");
  e.variables.Set("NICK", "Bob2");  // same name, case ignored: replaces
  const struct {
    const char* script;
    const char* expanded;
  } cases[] = {
      {"/dns $address", "/dns host.example"},
      {"/msg $# $nick is $address.", "/msg #chan Bob2 is host.example."},
      {"$nickname $unknown $$address $", "Bob2name $unknown $address $"},
      {"", ""},
  };
  // Trace of the third case: $nick matches inside $nickname, giving Bob2name. $unknown stays as
  // written, $$ gives one literal $, and a trailing lone $ stays.
  for (const auto& c : cases) {
    e.script = c.script;
    EXPECT_EQ(FillLookupLine(c.script, e.variables), c.expanded) << c.script;
  }
  EXPECT_EQ(e.variables.size(), 3u);
}

}  // namespace
}  // namespace torva::irc
