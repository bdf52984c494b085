/*
 * Tests a link catcher that takes web and ftp addresses out of message text into a list. Newly
 * caught entries carry a leading '*' until they are visited, and visiting starts a browser through
 * a Launcher. The list and its options go to an ini file with Save and come back with Load. The
 * fixture builds each catcher with a launcher that records calls and with counters for messages
 * and beeps. Calling Make again stands for a restart that reads what the last Save wrote. The two
 * free functions that pick a browser setup are checked at the end.
 */
#include "services/link_catcher.h"

#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "support/temp_dir.h"

namespace torva::services {
namespace {

// Keeps every launch in order. An OpenDocument call is stored with an empty program and the
// document as its one argument. StartProgram reports failure with "not found" while programs_start
// is false.
struct RecordingLauncher : platform::Launcher {
  struct Call {
    std::string program;  // empty: OpenDocument
    std::vector<std::string> args;
  };
  std::vector<Call> calls;
  bool programs_start = true;
  bool OpenDocument(const std::filesystem::path& d, std::string*) override {
    calls.push_back({"", {d.string()}});
    return true;
  }
  bool StartProgram(const std::filesystem::path& p, const std::vector<std::string>& args, std::string* error) override {
    calls.push_back({p.string(), args});
    if (!programs_start) *error = "not found";
    return programs_start;
  }
};

struct CatcherFixture : ::testing::Test {
  testing::TempDir dir;
  RecordingLauncher launcher;
  std::vector<std::string> messages;
  int beeps = 0;
  // Members are built in declaration order, so dir, launcher, messages and beeps already exist
  // when Make runs here.
  std::unique_ptr<LinkCatcher> catcher = Make();

  std::unique_ptr<LinkCatcher> Make() {
    auto c = std::make_unique<LinkCatcher>(dir.path() / "vizerazo.ini", &launcher);
    c->on_message = [this](std::string_view text, std::string_view title) {
      messages.push_back(std::string(title) + ": " + std::string(text));
    };
    c->on_beep = [this] { ++beeps; };
    // Load reads the file, so a later Make picks up what the previous catcher saved.
    c->Load();
    return c;
  }
  // Catching is off by default, so this copies the current settings, turns the switch on and
  // applies them.
  void Enable() {
    LinkCatcherSettings s = catcher->settings();
    s.enabled = true;
    ASSERT_TRUE(catcher->ApplySettings(s));
  }
};

TEST_F(CatcherFixture, CatchesTheFirstWebAndFtpAddressOfEachMessage) {
  catcher->CatchLinks("off by default: http://a.example/");
  EXPECT_TRUE(catcher->entries().empty());
  Enable();
  struct Case {
    std::string text;
    std::vector<std::string> entries_after;
  };
  // Only the first web address and the first ftp address of each message are caught. Trailing
  // punctuation stays part of the address ("y!", "pub,"), and an address already in the list is
  // not added again. In the third message the http entry lands before the ftp entry even though
  // ftp comes first in the text.
  const Case cases[] = {
      {"see http://a.example/x.html and http://b.example/", {"*http://a.example/x.html"}},
      {"again http://a.example/x.html http://a.example/x.html", {"*http://a.example/x.html"}},
      {"files ftp://f.example/pub, web http://c.example/y!",
       {"*http://a.example/x.html", "*http://c.example/y!", "*ftp://f.example/pub,"}},
      {"no link here", {"*http://a.example/x.html", "*http://c.example/y!", "*ftp://f.example/pub,"}},
  };
  for (const Case& c : cases) {
    catcher->CatchLinks(c.text);
    EXPECT_EQ(catcher->entries(), c.entries_after) << c.text;
  }
  // A visited entry (no mark) is not caught again either.
  catcher->Select(0);
  catcher->VisitSelected();
  catcher->CatchLinks("http://a.example/x.html");
  EXPECT_EQ(catcher->entries().size(), 3u);
  EXPECT_EQ(catcher->entries()[0], "http://a.example/x.html");
}

TEST_F(CatcherFixture, PurgingDropsUnvisitedEntriesOnSaveAndKeysAreKept) {
  Enable();
  catcher->CatchLinks("http://seen.example/");
  catcher->CatchLinks("http://visited.example/");
  // A typed entry is stored without a mark. Entry 1 is the visited.example address, so only
  // seen.example keeps its '*' and is dropped on Save, leaving url1 and url2.
  catcher->Add("www.typed.example");
  catcher->Select(1);
  catcher->VisitSelected();
  ASSERT_TRUE(catcher->Save());
  auto ini = config::IniFile::Open(dir.path() / "vizerazo.ini");
  EXPECT_EQ(ini->ReadString("URLList", "urlCount"), "2");
  EXPECT_EQ(ini->ReadString("URLList", "url1"), "http://visited.example/");
  EXPECT_EQ(ini->ReadString("URLList", "url2"), "www.typed.example");
  EXPECT_EQ(ini->ReadString("URLOptions", "urlEnabled"), "true");
  EXPECT_EQ(ini->ReadString("URLOptions", "urlPurge"), "true");
  EXPECT_EQ(ini->ReadString("URLOptions", "ddeformat"), "$url,,0xFFFFFFFF,0x4,,,");

  catcher = Make();  // a restart
  EXPECT_EQ(catcher->entries(), (std::vector<std::string>{"http://visited.example/", "www.typed.example"}));
  EXPECT_TRUE(catcher->settings().enabled);

  // Without purging the marks stay; a switch is on only when it reads exactly "true".
  LinkCatcherSettings s = catcher->settings();
  s.purge = false;
  ASSERT_TRUE(catcher->ApplySettings(s));
  catcher->CatchLinks("http://kept.example/");
  ASSERT_TRUE(catcher->Save());
  // The old ini handle writes "True" straight into the file. The next restart then reads the
  // switch as off, because only the exact word "true" counts.
  ASSERT_TRUE(ini->WriteString("URLOptions", "urlEnabled", "True"));
  catcher = Make();
  EXPECT_EQ(catcher->entries().back(), "*http://kept.example/");
  EXPECT_FALSE(catcher->settings().enabled);
}

TEST_F(CatcherFixture, VisitingOpensTheBrowserWithTheAddress) {
  Enable();
  catcher->CatchLinks("http://a.example/page.html");
  // Nothing is selected after catching, so there is no selected entry.
  EXPECT_EQ(catcher->SelectedEntry(), std::nullopt);
  catcher->Select(0);
  EXPECT_EQ(catcher->SelectedEntry(), "*http://a.example/page.html");
  catcher->VisitSelected();
  ASSERT_EQ(launcher.calls.size(), 1u);
  EXPECT_EQ(launcher.calls[0].program, "netscape.exe");
  EXPECT_EQ(launcher.calls[0].args, std::vector<std::string>{"http://a.example/page.html"});
  EXPECT_EQ(catcher->SelectedEntry(), "http://a.example/page.html");
  // BrowserPage(0) gives the bare address, and BrowserPage(2) gives it with " - " added.
  EXPECT_EQ(catcher->BrowserPage(0), "http://a.example/page.html");
  EXPECT_EQ(catcher->BrowserPage(2), "http://a.example/page.html - ");

  // A browser that cannot be started: the desktop's opener takes the address.
  launcher.calls.clear();
  launcher.programs_start = false;
  // The failed StartProgram is recorded first and the OpenDocument fallback second. The address,
  // shell characters and all, reaches each of them as a single argument.
  EXPECT_TRUE(catcher->OpenInBrowser("http://b.example/; rm -rf ~"));
  ASSERT_EQ(launcher.calls.size(), 2u);
  EXPECT_EQ(launcher.calls[1].program, "");
  EXPECT_EQ(launcher.calls[1].args, std::vector<std::string>{"http://b.example/; rm -rf ~"});

  // No browser set up: said so, nothing started.
  launcher.calls.clear();
  LinkCatcherSettings s = catcher->settings();
  s.browser.clear();
  ASSERT_TRUE(catcher->ApplySettings(s));
  // With no browser program, neither call starts anything, and the error message is recorded once
  // for each of the two calls.
  EXPECT_FALSE(catcher->OpenInBrowser("http://c.example/"));
  EXPECT_EQ(catcher->BrowserPage(0), "");
  EXPECT_TRUE(launcher.calls.empty());
  EXPECT_EQ(messages, (std::vector<std::string>{"Error: Browser information has not been set up.",
                                                "Error: Browser information has not been set up."}));
}

// An empty entry is refused by both Add and EditSelected, with a beep each time. An edit keeps the
// selection where it was, and removing the selected entry clears the selection. Select with an
// index past the end leaves nothing selected.
TEST_F(CatcherFixture, EditingTheList) {
  EXPECT_FALSE(catcher->Add(""));
  EXPECT_EQ(beeps, 1);
  ASSERT_TRUE(catcher->Add("http://one.example/"));
  ASSERT_TRUE(catcher->Add("*http://two.example/"));
  catcher->Select(1);
  EXPECT_FALSE(catcher->EditSelected(""));
  EXPECT_EQ(beeps, 2);
  ASSERT_TRUE(catcher->EditSelected("http://2.example/"));
  EXPECT_EQ(catcher->selected(), 1u);
  EXPECT_EQ(catcher->TakeSelectedForFetch(), "http://2.example/");
  catcher->Select(0);
  catcher->RemoveSelected();
  EXPECT_EQ(catcher->selected(), std::nullopt);
  EXPECT_EQ(catcher->entries(), std::vector<std::string>{"http://2.example/"});
  catcher->Select(5);
  EXPECT_EQ(catcher->selected(), std::nullopt);
}

// The choice comes from the program's file name, whatever its case and directory. A known name
// maps to its browser entry, an unknown name with an executable-like path gives "Custom", and
// "/usr/bin/x" gives no choice.
TEST(BrowserSetup, ChoiceFromTheProgramNameAndTheRequestItem) {
  struct Case {
    std::string path;
    std::optional<std::string_view> choice;
  };
  const Case cases[] = {
      {"/usr/bin/netscape", "Netscape Navigator"},
      {"C:\\Program Files\\IEXPLORE.EXE", "Microsoft Internet Explorer"},
      {"mosaic.exe", "NCSA Mosaic"},
      {"/usr/bin/firefox", "Custom"},
      {"/usr/bin/ie", "Microsoft Internet Explorer"},
      {"/usr/bin/x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(BrowserChoiceFor(c.path), c.choice) << c.path;
  // Only the first "$url" in the format is replaced. A format without "$url" comes back unchanged.
  EXPECT_EQ(BrowserRequestItem(kDefaultDdeFormat, "http://a/"), "http://a/,,0xFFFFFFFF,0x4,,,");
  EXPECT_EQ(BrowserRequestItem("no address", "http://a/"), "no address");
  EXPECT_EQ(BrowserRequestItem("$url $url", "u"), "u $url");
}

}  // namespace
}  // namespace torva::services
