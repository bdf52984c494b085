// The settings dialogs offscreen: the options dialog round trip through the profile, the
// server list window editing "servers.ini", the connection dialog's validation.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/ini_file.h"
#include "config/options.h"
#include "config/options_apply.h"
#include "config/options_dialog_model.h"
#include "config/profile.h"
#include "platform/data_dir.h"
#include "qt/autoconn_dialog.h"
#include "qt/autoexec_dialog.h"
#include "qt/connect_dialog.h"
#include "qt/network_explorer.h"
#include "qt/options_dialog.h"
#include "qt/qt_text.h"
#include "support/sample_server_list.h"
#include "support/temp_dir.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::text::literals;

namespace {

// Converts the control's key name to a QString as Latin-1; widgets are looked up by object names
// equal to these key names.
QString NameOf(const config::OptionsControl& c) {
  return QString::fromLatin1(c.name.data(), static_cast<qsizetype>(c.name.size()));
}

// Counts calls so that the accept test can require exactly one of each.
struct CountingTarget final : config::LiveOptionsTarget {
  void ApplySessionSettings() override { ++session; }
  void ListsChanged() override { ++lists; }
  int session = 0, lists = 0;
};

// Sets every control of the dialog through its widget to a value other than the record's,
// and makes the same change to `expected`.
void EditEveryControl(qt::OptionsDialog& dialog, config::OptionsRecord& expected) {
  using Kind = config::OptionsControlKind;
  int list_round = 0;
  // Add prompts with an empty initial text and gets "entry1", "entry2", ...; Edit prompts with the
  // entry's text and gets a Thai label in CP874.
  dialog.prompt_entry = [&list_round](const std::string& initial) -> std::optional<std::string> {
    return initial.empty() ? "entry" + std::to_string(++list_round) : std::string("ป้าย"_cp874);
  };
  // Each control kind maps to one widget type, found by the control's name, and the loop covers
  // every control of the table.
  for (const config::OptionsControl& c : config::OptionsControls()) {
    SCOPED_TRACE(std::string(c.name));
    switch (c.kind) {
      case Kind::kCheck: {
        auto* box = dialog.findChild<QCheckBox*>(NameOf(c));
        ASSERT_NE(box, nullptr);
        box->click();
        auto m = std::get<bool config::OptionsRecord::*>(c.member);
        expected.*m = !(expected.*m);
        break;
      }
      case Kind::kNumber: {
        auto* spin = dialog.findChild<QSpinBox*>(NameOf(c));
        ASSERT_NE(spin, nullptr);
        auto m = std::get<int config::OptionsRecord::*>(c.member);
        // One step up unless already at the maximum, then one step down, so the value stays in
        // range: with max 10, 3 becomes 4 and 10 becomes 9.
        const int value = expected.*m < c.max ? expected.*m + 1 : expected.*m - 1;
        spin->setValue(value);
        expected.*m = value;
        break;
      }
      case Kind::kChoice: {
        auto* group = dialog.findChild<QGroupBox*>(NameOf(c));
        ASSERT_NE(group, nullptr);
        auto radios = group->findChildren<QRadioButton*>();
        ASSERT_EQ(radios.size(), static_cast<qsizetype>(c.choices.size()));
        auto m = std::get<int config::OptionsRecord::*>(c.member);
        // The next radio, wrapping round: with three radios, index 2 goes to 0.
        const int value = (expected.*m + 1) % static_cast<int>(radios.size());
        radios[value]->click();
        expected.*m = value;
        break;
      }
      case Kind::kFont: {
        // A button showing the face and size; the chooser's answer is stored.
        auto* button = dialog.findChild<QPushButton*>(NameOf(c));
        ASSERT_NE(button, nullptr);
        auto m = std::get<std::string config::OptionsRecord::*>(c.member);
        // The button must already show the record's font; the spec is then changed in face, size
        // and boldness, and choose_font returns the same changes so the stored text is FontText of
        // the changed spec.
        config::FontSpec font = config::ParseFontText(expected.*m);
        EXPECT_EQ(button->text(), qt::FontButtonText(font));
        font.name = "Serif";
        font.size += 1;
        font.bold = !font.bold;
        // Captures `font` by reference and is set before the click, so each font control gets its
        // own answer.
        dialog.choose_font = [&](const QFont& initial) -> std::optional<QFont> {
          QFont f(initial);
          f.setFamily("Serif");
          f.setPointSize(font.size);
          f.setBold(font.bold);
          return f;
        };
        button->click();
        expected.*m = config::FontText(font);
        EXPECT_TRUE(button->text().startsWith("Serif, " + QString::number(font.size) + " pt"));
        break;
      }
      case Kind::kText:
      case Kind::kDirectory: {
        auto* edit = dialog.findChild<QLineEdit*>(NameOf(c));
        ASSERT_NE(edit, nullptr);
        auto m = std::get<std::string config::OptionsRecord::*>(c.member);
        std::string value;
        // Directories get "/data/<name>" and text fields a Thai prefix plus the name; the widget
        // is given Unicode and the record keeps CP874 bytes.
        if (c.kind == Kind::kDirectory) {
          value = "/data/" + std::string(c.name);
        } else {
          value = std::string("ลาก่อน "_cp874) + std::string(c.name);
        }
        edit->setText(qt::FromCp874(value));
        expected.*m = value;
        break;
      }
      case Kind::kList: {
        auto* list = dialog.findChild<QListWidget*>(NameOf(c));
        ASSERT_NE(list, nullptr);
        // Finds a button named after the control plus a caption, for example name + "Add"; an
        // ASSERT failure inside returns only from this lambda.
        auto button = [&](const char* caption) {
          auto* b = dialog.findChild<QPushButton*>(NameOf(c) + caption);
          ASSERT_NE(b, nullptr);
          b->click();
        };
        // Add two, edit the first, delete the second: one edited entry stays.
        button("Add");
        button("Add");
        ASSERT_EQ(list->count(), 2);
        list->setCurrentRow(0);
        // Edit replaces "entry1" with the Thai label; Delete then removes "entry2".
        button("Edit");
        list->setCurrentRow(1);
        button("Delete");
        ASSERT_EQ(list->count(), 1);
        EXPECT_EQ(list->item(0)->text(), QString::fromUtf8("ป้าย"));
        auto m = std::get<std::vector<std::string> config::OptionsRecord::*>(c.member);
        (expected.*m) = {std::string("ป้าย"_cp874)};
        break;
      }
    }
  }
}

// Every widget shows the record's value.
void ExpectWidgetsShow(const qt::OptionsDialog& dialog, const config::OptionsRecord& record) {
  using Kind = config::OptionsControlKind;
  // Reads each widget back and compares it with the record; text is converted back to CP874, a
  // choice checks the radio at the record's index.
  for (const config::OptionsControl& c : config::OptionsControls()) {
    SCOPED_TRACE(std::string(c.name));
    switch (c.kind) {
      case Kind::kCheck:
        EXPECT_EQ(dialog.findChild<QCheckBox*>(NameOf(c))->isChecked(),
                  record.*std::get<bool config::OptionsRecord::*>(c.member));
        break;
      case Kind::kNumber:
        EXPECT_EQ(dialog.findChild<QSpinBox*>(NameOf(c))->value(),
                  record.*std::get<int config::OptionsRecord::*>(c.member));
        break;
      case Kind::kChoice: {
        const auto radios = dialog.findChild<QGroupBox*>(NameOf(c))->findChildren<QRadioButton*>();
        EXPECT_TRUE(radios[record.*std::get<int config::OptionsRecord::*>(c.member)]->isChecked());
        break;
      }
      case Kind::kText:
      case Kind::kDirectory:
        EXPECT_EQ(qt::ToCp874(dialog.findChild<QLineEdit*>(NameOf(c))->text()),
                  record.*std::get<std::string config::OptionsRecord::*>(c.member));
        break;
      case Kind::kFont:
        EXPECT_EQ(dialog.findChild<QPushButton*>(NameOf(c))->text(),
                  qt::FontButtonText(
                      config::ParseFontText(record.*std::get<std::string config::OptionsRecord::*>(c.member))));
        break;
      case Kind::kList: {
        const auto* list = dialog.findChild<QListWidget*>(NameOf(c));
        const auto& entries = record.*std::get<std::vector<std::string> config::OptionsRecord::*>(c.member);
        // An ASSERT failure here returns from this helper only.
        ASSERT_EQ(list->count(), static_cast<int>(entries.size()));
        for (int i = 0; i < list->count(); ++i)
          EXPECT_EQ(qt::ToCp874(list->item(i)->text()), entries[static_cast<std::size_t>(i)]);
        break;
      }
    }
  }
}

}  // namespace

TEST(OptionsDialog, EveryFieldGoesThroughTheProfileAndComesBack) {
  torva::testing::TempDir dir;
  const platform::DataDir data_dir(dir.path());
  const auto profile = dir.path() / "torva.ini";
  config::OptionsRecord live;
  // Writing the defaults and reading them back gives `live` the values a read yields, the same
  // path used when the profile is reread below.
  ASSERT_TRUE(config::WriteOptions(profile, live));
  config::ReadOptions(profile, live, data_dir);
  config::OptionsRecord expected = live;

  CountingTarget target;
  {
    // The dialog works on its own model; `live` changes only when it is accepted.
    qt::OptionsDialog dialog(live, profile, &target);
    ExpectWidgetsShow(dialog, live);
    EditEveryControl(dialog, expected);
    // Guards against a table whose edits changed nothing, which would make the round trip prove
    // nothing.
    ASSERT_NE(expected, live);
    EXPECT_EQ(dialog.model().record(), expected);
    // Accept writes the profile, copies the model to `live` and notifies the target once for
    // session settings and once for lists.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.lastError().empty()) << dialog.lastError();
  }
  EXPECT_EQ(live, expected);
  EXPECT_EQ(target.session, 1);
  EXPECT_EQ(target.lists, 1);

  config::OptionsRecord read;
  config::ReadOptions(profile, read, data_dir);
  EXPECT_EQ(read, expected);
  // Reopening with no target shows that the widgets load the values read from the profile.
  qt::OptionsDialog reopened(read, profile, nullptr);
  ExpectWidgetsShow(reopened, expected);
}

TEST(OptionsDialog, ControlsReadAsWordsAndEveryPageIsInReach) {
  config::OptionsRecord live;
  // The dialog is rejected by destruction only, so this profile name is never written.
  qt::OptionsDialog dialog(live, "unused.ini", nullptr);
  dialog.resize(700, 500);
  // Shown and sized so that item geometry in the page list is laid out for the visibility check
  // below.
  dialog.show();
  // Labels say what the setting means; no label is a key name run together.
  for (const config::OptionsControl& c : config::OptionsControls())
    EXPECT_NE(config::OptionsControlLabel(c.name), c.name) << c.name;
  const std::pair<const char*, const char*> named[] = {
      {"UseDCCDragNDrop", "DCC drag and drop"}, {"UseLFNSupport", "Long file names"}, {"AutoTile", "Auto tile"}};
  for (const auto& [name, label] : named) EXPECT_EQ(dialog.findChild<QCheckBox*>(name)->text(), label) << name;
  const auto labels = dialog.findChildren<QLabel*>();
  QStringList texts;
  for (QLabel* l : labels) texts << l->text();
  for (const char* caption :
       {"CTCP FINGER reply", "DCC block size (bytes)", "Input height adjustment", "Server window font"})
    EXPECT_TRUE(texts.contains(caption)) << caption;
  for (const QString& t : texts) EXPECT_FALSE(t.contains("CTCPFinger") || t.contains("DCCBuffer")) << t.toStdString();
  // The ban method's "&" is shown, not taken as a shortcut mark.
  bool ident_port_server = false;
  // Qt displays "&&" as a single "&", so the text holding "&&" is what shows one "&".
  for (QRadioButton* r : dialog.findChild<QGroupBox*>("BanMethod")->findChildren<QRadioButton*>())
    ident_port_server |= r->text() == "Ident, Port && Server (*!user@example.com)";
  EXPECT_TRUE(ident_port_server);
  // Fonts show their face and size.
  EXPECT_EQ(dialog.findChild<QPushButton*>("ServerFont")->text(), "system, 9 pt");
  // All thirteen pages are listed and each can be brought up.
  QListWidget* pages = dialog.pageList();
  ASSERT_EQ(pages->count(), 13);
  for (int i = 0; i < pages->count(); ++i) {
    // Every page item lies at least partly inside the list's viewport at 700 by 500, so none needs
    // scrolling to reach.
    EXPECT_TRUE(pages->visualItemRect(pages->item(i)).intersects(pages->viewport()->rect())) << i;
    pages->setCurrentRow(i);
    EXPECT_EQ(dialog.pageStack()->currentIndex(), i);
  }
}

// Rejecting must leave the record untouched and never create the profile.
TEST(OptionsDialog, CancelLeavesTheRecordAndTheProfileAlone) {
  torva::testing::TempDir dir;
  const auto profile = dir.path() / "torva.ini";
  config::OptionsRecord live;
  const config::OptionsRecord before = live;
  {
    qt::OptionsDialog dialog(live, profile, nullptr);
    dialog.findChild<QCheckBox*>("AutoReconnect")->click();
    dialog.reject();
  }
  EXPECT_EQ(live, before);
  EXPECT_FALSE(std::filesystem::exists(profile));
}

namespace {

class NetworkExplorerTest : public ::testing::Test {
 protected:
  // Each test gets a fresh copy of the sample servers.ini.
  void SetUp() override { tmp.Write("servers.ini", std::string(torva::testing::kSampleServersIni)); }
  std::vector<std::string> Stored(std::string_view section) {
    // Reads the "Count" list of a section straight from the file, so tests see what was written
    // rather than what is shown.
    return config::IniFile::Open(tmp.path() / "servers.ini")->ReadList(section, "Count", "");
  }
  // The explorer with the user's answers recorded instead of shown.
  std::unique_ptr<qt::NetworkExplorer> Open() {
    auto w = std::make_unique<qt::NetworkExplorer>(platform::DataDir(tmp.path()));
    w->inform = [this](std::string_view m) { informed.emplace_back(m); };
    // Records each question and answers with `answer`.
    w->confirm = [this](std::string_view q) {
      asked.emplace_back(q);
      return answer;
    };
    return w;
  }
  void SelectServer(qt::NetworkExplorer& w, int row) {
    w.serverList()->setCurrentItem(w.serverList()->topLevelItem(row));
  }

  torva::testing::TempDir tmp;
  std::vector<std::string> informed, asked;
  bool answer = true;
};

// Host names from column 1 of the server list, converted to CP874.
std::vector<std::string> HostsShown(const qt::NetworkExplorer& w) {
  std::vector<std::string> hosts;
  for (int i = 0; i < w.serverList()->topLevelItemCount(); ++i)
    hosts.push_back(qt::ToCp874(w.serverList()->topLevelItem(i)->text(1)));
  return hosts;
}

}  // namespace

TEST_F(NetworkExplorerTest, MovesAreWrittenWhenAnotherNetworkIsChosenOrTheWindowCloses) {
  auto w = Open();
  ASSERT_EQ(w->networkList()->count(), 2);
  EXPECT_EQ(HostsShown(*w), (std::vector<std::string>{"a.example", "b.example", "c.example"}));
  SelectServer(*w, 2);
  w->MoveServer(-1);  // c above b
  SelectServer(*w, 0);
  w->MoveServer(1);  // a below c
  EXPECT_EQ(HostsShown(*w), (std::vector<std::string>{"c.example", "a.example", "b.example"}));
  // Moves are kept in the window until another network is chosen.
  EXPECT_EQ(Stored("EFnet")[0], "a.example:6667;Alpha");  // not yet
  w->networkList()->setCurrentRow(1);
  // Choosing another network writes EFnet in the new order; the c.example entry is written with
  // port and description filled in.
  EXPECT_EQ(Stored("EFnet"),
            (std::vector<std::string>{"c.example:6667;c.example", "a.example:6667;Alpha", "b.example:6668;Beta"}));
  EXPECT_EQ(HostsShown(*w), (std::vector<std::string>{"only.example"}));

  // Properties, then closing writes.
  w->edit_server = [](const config::ServerEntry& e) {
    config::ServerEntry changed = e;
    changed.port = "7001";
    return std::optional(changed);
  };
  SelectServer(*w, 0);
  w->EditServer();
  // Closing writes the pending change to Solo, with no message.
  w->reject();
  EXPECT_EQ(Stored("Solo"), (std::vector<std::string>{"only.example:7001;Only"}));
  EXPECT_TRUE(informed.empty());
}

TEST_F(NetworkExplorerTest, TheLastServerIsRefusedAndOthersAreDeletedAfterAYes) {
  auto w = Open();
  // Solo has one server: deleting it is refused with a message and no question.
  w->networkList()->setCurrentRow(1);
  SelectServer(*w, 0);
  w->DeleteServer();
  EXPECT_EQ(informed, (std::vector<std::string>{"You can not delete the last server in this list."}));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(HostsShown(*w).size(), 1u);

  w->networkList()->setCurrentRow(0);
  SelectServer(*w, 1);
  // No keeps all three servers; Yes then removes b.example, the same question being asked both
  // times.
  answer = false;
  w->DeleteServer();
  EXPECT_EQ(HostsShown(*w).size(), 3u);
  answer = true;
  w->DeleteServer();
  EXPECT_EQ(asked, (std::vector<std::string>(2, "Are you sure you want to delete this server?")));
  EXPECT_EQ(HostsShown(*w), (std::vector<std::string>{"a.example", "c.example"}));
  w->reject();
  // Closing writes EFnet with the two remaining servers.
  EXPECT_EQ(Stored("EFnet").size(), 2u);
}

TEST_F(NetworkExplorerTest, NewNetworkIsNamedByEditingItsItem) {
  auto w = Open();
  w->NewNetwork();
  ASSERT_EQ(w->networkList()->count(), 3);
  EXPECT_EQ(w->networkList()->currentRow(), 2);
  // A name already in use is refused with one message and the item keeps "New"; an unused name is
  // written to NETWORKS at once.
  w->networkList()->item(2)->setText("Solo");  // taken: refused, the name stays
  EXPECT_EQ(informed.size(), 1u);
  EXPECT_EQ(w->networkList()->item(2)->text(), "New");
  w->networkList()->item(2)->setText("Libera");
  EXPECT_EQ(Stored("NETWORKS"), (std::vector<std::string>{"EFnet", "Solo", "Libera"}));
  w->networkList()->setCurrentRow(1);
  // Deleting Solo drops it from NETWORKS and empties its section.
  w->DeleteNetwork();
  EXPECT_EQ(Stored("NETWORKS"), (std::vector<std::string>{"EFnet", "Libera"}));
  EXPECT_TRUE(Stored("Solo").empty());
}

TEST(ConnectionDialog, ConnectNeedsAUserNameWithAnAtAndWritesTheProfile) {
  torva::testing::TempDir tmp;
  tmp.Write("servers.ini",
            "[NETWORKS]\r\ncount=2\r\n1=EFnet\r\n2=TALKCITY\r\n"
            "[EFnet]\r\ncount=3\r\n1=a.example:6667;Alpha\r\n2=b.example:6668;Beta\r\n3=c.example\r\n"
            "[TALKCITY]\r\ncount=1\r\n1=chat.example:6667;Chat\r\n");
  const auto profile = tmp.path() / "me.ini";
  config::ProfileUser user;
  user.network_pref = "EFnet";
  // Matches the second EFnet server, so the server box selects index 1.
  user.server_pref = "b.example:6668;Beta";
  user.nick1 = "สมชาย"_cp874;
  // No "@" at all, so accepting with EFnet's Username field fails.
  user.email = "nope";
  ASSERT_TRUE(config::WriteProfileUser(profile, user));

  qt::ConnectionDialog dialog(platform::DataDir(tmp.path()), profile);
  std::vector<config::DialogMessage> shown;
  dialog.inform = [&](const config::DialogMessage& m) { shown.push_back(m); };
  EXPECT_EQ(dialog.nickEdit()->text(), QString::fromUtf8("สมชาย"));
  EXPECT_EQ(dialog.networkBox()->currentText(), "EFnet");
  EXPECT_EQ(dialog.serverBox()->count(), 3);
  EXPECT_EQ(dialog.serverBox()->currentIndex(), 1);
  // The field's label depends on the network: "Username" for EFnet, "E-mail" for TALKCITY, and the
  // error message names the same label.
  EXPECT_EQ(dialog.userNameLabel()->text(), "Username");

  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (config::DialogMessage{"Error", "Invalid Username"}));

  // Changing the network refills the server box with TALKCITY's single server.
  dialog.networkBox()->setCurrentText("TALKCITY");
  EXPECT_EQ(dialog.userNameLabel()->text(), "E-mail");
  EXPECT_EQ(dialog.serverBox()->count(), 1);
  dialog.userNameEdit()->setText("@host");  // "@" must come after the first character
  dialog.accept();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], (config::DialogMessage{"Error", "Invalid E-mail"}));

  // Accepted; the profile gets the e-mail, the new network and its server, and the nick is kept.
  dialog.userNameEdit()->setText("me@host");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(shown.size(), 2u);
  const config::ProfileUser stored = config::ReadProfileUser(profile);
  EXPECT_EQ(stored.email, "me@host");
  EXPECT_EQ(stored.network_pref, "TALKCITY");
  EXPECT_EQ(stored.server_pref, "chat.example:6667;Chat");
  EXPECT_EQ(stored.nick1, "สมชาย"_cp874);
}

TEST(AutoExecForm, ShowsEveryLineUpToTheCountWholeAndSavesThemWhole) {
  torva::testing::TempDir tmp;
  const std::string long_line = "/msg nickserv identify " + std::string(100, 'x');
  // autoCount is 4 but auto3 is missing, so three lines are shown; the long line appears whole.
  tmp.Write("me.ini", "[AutoExec]\r\nautoCount=4\r\nauto1=/join #a\r\nauto2=" + long_line + "\r\nauto4=/msg x hi\r\n");
  qt::AutoExecDialog form(tmp.path() / "me.ini");
  EXPECT_EQ(form.editor()->toPlainText(), QString::fromStdString("/join #a\n" + long_line + "\n/msg x hi"));
  // On save the blank line is dropped and the Thai line is stored as CP874.
  form.editor()->setPlainText(QString::fromStdString(long_line + "\n\n") + QString::fromUtf8("/join #ไทย"));
  form.accept();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(config::ReadAutoExecForEdit(tmp.path() / "me.ini"),
            (std::vector<std::string>{long_line, std::string("/join #ไทย"_cp874)}));
}

TEST(AutoConnSetupForm, ClosingWithChangesAsksAndOnlyYesWrites) {
  torva::testing::TempDir tmp;
  const platform::DataDir data(tmp.path());
  qt::AutoConnectDialog form(data);
  std::vector<std::string> asked, informed;
  config::CloseAnswer answer = config::CloseAnswer::kCancel;
  form.ask = [&](std::string_view q) {
    asked.emplace_back(q);
    return answer;
  };
  form.inform = [&](const std::string& m) { informed.push_back(m); };
  std::filesystem::path next = "a,b.ini";
  form.choose_profile = [&] { return std::optional(next); };
  form.AddProfile();  // a name the list file cannot hold
  EXPECT_EQ(informed.size(), 1u);
  EXPECT_EQ(form.profileList()->count(), 0);
  // Two valid profiles are added and the first deleted, leaving one.
  next = "/home/Me/EFnet.ini";
  form.AddProfile();
  next = "other.ini";
  form.AddProfile();
  form.profileList()->setCurrentRow(0);
  form.DeleteProfile();
  ASSERT_EQ(form.profileList()->count(), 1);
  EXPECT_EQ(form.profileList()->item(0)->text(), "other.ini");

  form.show();
  // The close question is asked; Cancel keeps the form open and no list file is written.
  form.reject();  // Cancel: stays open, nothing written
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(asked, (std::vector<std::string>{"Save startup connection settings?"}));
  EXPECT_EQ(config::ReadAutoConnList(data), std::nullopt);
  // Yes writes the remaining profile and closes the form.
  answer = config::CloseAnswer::kYes;
  form.reject();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(config::ReadAutoConnList(data), (std::vector<std::string>{"other.ini"}));
}
