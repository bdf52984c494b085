// The settings dialogs offscreen: the options dialog round trip through the profile, the
// server list window editing "servers.ini", the connection dialog's validation.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <string>
#include <variant>

#include "config/options.h"
#include "config/options_apply.h"
#include "config/options_dialog_model.h"
#include "platform/data_dir.h"
#include "qt/options_dialog.h"
#include "qt/qt_text.h"
#include "support/temp_dir.h"
#include "text/cp874.h"

using namespace torva;
using namespace torva::text::literals;

namespace {

QString NameOf(const config::OptionsControl& c) {
  return QString::fromLatin1(c.name.data(), static_cast<qsizetype>(c.name.size()));
}

struct CountingTarget final : config::LiveOptionsTarget {
  void ApplySessionSettings() override { ++session; }
  void ListsChanged() override { ++lists; }
  int session = 0, lists = 0;
};

// Sets every control of the dialog through its widget to a value other than the record's,
// and makes the same change to `expected`.
void EditEveryControl(qt::TOptionsDialog& dialog, config::OptionsRecord& expected) {
  using Kind = config::OptionsControlKind;
  int list_round = 0;
  dialog.prompt_entry = [&list_round](const std::string& initial) -> std::optional<std::string> {
    return initial.empty() ? "entry" + std::to_string(++list_round) : std::string("ป้าย"_cp874);
  };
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
        const int value = (expected.*m + 1) % static_cast<int>(radios.size());
        radios[value]->click();
        expected.*m = value;
        break;
      }
      case Kind::kText:
      case Kind::kDirectory:
      case Kind::kFont: {
        auto* edit = dialog.findChild<QLineEdit*>(NameOf(c));
        ASSERT_NE(edit, nullptr);
        auto m = std::get<std::string config::OptionsRecord::*>(c.member);
        std::string value;
        if (c.kind == Kind::kFont) {
          config::FontSpec font = config::ParseFontText(expected.*m);
          font.size += 1;
          font.bold = !font.bold;
          value = config::FontText(font);
        } else if (c.kind == Kind::kDirectory) {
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
void ExpectWidgetsShow(const qt::TOptionsDialog& dialog, const config::OptionsRecord& record) {
  using Kind = config::OptionsControlKind;
  for (const config::OptionsControl& c : config::OptionsControls()) {
    SCOPED_TRACE(std::string(c.name));
    switch (c.kind) {
      case Kind::kCheck:
        EXPECT_EQ(dialog.findChild<QCheckBox*>(NameOf(c))->isChecked(),
                  record.*std::get<bool config::OptionsRecord::*>(c.member));
        break;
      case Kind::kNumber:
        EXPECT_EQ(dialog.findChild<QSpinBox*>(NameOf(c))->value(), record.*std::get<int config::OptionsRecord::*>(c.member));
        break;
      case Kind::kChoice: {
        const auto radios = dialog.findChild<QGroupBox*>(NameOf(c))->findChildren<QRadioButton*>();
        EXPECT_TRUE(radios[record.*std::get<int config::OptionsRecord::*>(c.member)]->isChecked());
        break;
      }
      case Kind::kText:
      case Kind::kDirectory:
      case Kind::kFont:
        EXPECT_EQ(qt::ToCp874(dialog.findChild<QLineEdit*>(NameOf(c))->text()),
                  record.*std::get<std::string config::OptionsRecord::*>(c.member));
        break;
      case Kind::kList: {
        const auto* list = dialog.findChild<QListWidget*>(NameOf(c));
        const auto& entries = record.*std::get<std::vector<std::string> config::OptionsRecord::*>(c.member);
        ASSERT_EQ(list->count(), static_cast<int>(entries.size()));
        for (int i = 0; i < list->count(); ++i) EXPECT_EQ(qt::ToCp874(list->item(i)->text()), entries[static_cast<std::size_t>(i)]);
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
  ASSERT_TRUE(config::WriteOptions(profile, live));
  config::ReadOptions(profile, live, data_dir);
  config::OptionsRecord expected = live;

  CountingTarget target;
  {
    qt::TOptionsDialog dialog(live, profile, &target);
    ExpectWidgetsShow(dialog, live);
    EditEveryControl(dialog, expected);
    ASSERT_NE(expected, live);
    EXPECT_EQ(dialog.model().record(), expected);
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
  qt::TOptionsDialog reopened(read, profile, nullptr);
  ExpectWidgetsShow(reopened, expected);
}

TEST(OptionsDialog, CancelLeavesTheRecordAndTheProfileAlone) {
  torva::testing::TempDir dir;
  const auto profile = dir.path() / "torva.ini";
  config::OptionsRecord live;
  const config::OptionsRecord before = live;
  {
    qt::TOptionsDialog dialog(live, profile, nullptr);
    dialog.findChild<QCheckBox*>("AutoReconnect")->click();
    dialog.reject();
  }
  EXPECT_EQ(live, before);
  EXPECT_FALSE(std::filesystem::exists(profile));
}
