#pragma once
// The options dialog without its widgets: a copy of the active connection's record that
// the controls edit, the list pages, and OK (copy back, write the profile, re-apply).
// Cancel is dropping the model.
//
// Every control of the dialog is a row of OptionsControls(), named as the control and
// bound to its field, so a view can be built (and tested) by walking the table.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/options.h"

namespace torva::config {

class LiveOptionsTarget;

enum class OptionsControlKind { kCheck, kNumber, kChoice, kText, kDirectory, kFont, kList };

struct OptionsControl {
  std::string_view name;  // the control's name
  OptionsControlKind kind;
  std::variant<bool OptionsRecord::*, int OptionsRecord::*, std::string OptionsRecord::*,
               std::vector<std::string> OptionsRecord::*>
      member;
  int min = 0, max = 0;                       // numbers and choices
  std::size_t max_len = std::string::npos;    // texts and fonts, in bytes
  std::span<const std::string_view> choices;  // the labels of a radio group
};

// Every control, in the order of the record's fields.
std::span<const OptionsControl> OptionsControls();
const OptionsControl* FindOptionsControl(std::string_view name);

// What a control is shown as: the setting's meaning in words ("DCC drag and drop",
// "Connect time-out (seconds)"); the control's name when it has none.
std::string_view OptionsControlLabel(std::string_view name);

// The labels of the ban method radio group, mask types 0 to 5.
std::span<const std::string_view> BanMethodLabels();

enum class OptionsListPage { kHighlight, kNotify, kIgnore, kAutoOp, kProtect };

class OptionsDialogModel {
 public:
  explicit OptionsDialogModel(const OptionsRecord& live) : record_(live) {}

  const OptionsRecord& record() const { return record_; }
  OptionsRecord& record() { return record_; }

  // Generic access through a control of the table. The setters refuse (false, nothing
  // changed) a value of the wrong kind or outside the control's range; texts longer than
  // the control allows are cut.
  bool GetCheck(const OptionsControl& c) const;
  bool SetCheck(const OptionsControl& c, bool on);
  int GetNumber(const OptionsControl& c) const;
  bool SetNumber(const OptionsControl& c, int value);
  std::string GetText(const OptionsControl& c) const;  // texts, directories, fonts
  bool SetText(const OptionsControl& c, std::string_view value);
  FontSpec GetFont(const OptionsControl& c) const;
  bool SetFont(const OptionsControl& c, const FontSpec& font);

  // List pages: add and edit take one entry from a prompt; an empty entry is refused.
  const std::vector<std::string>& List(OptionsListPage page) const;
  bool AddEntry(OptionsListPage page, std::string_view entry);
  bool EditEntry(OptionsListPage page, std::size_t index, std::string_view entry);
  bool DeleteEntry(OptionsListPage page, std::size_t index);

  // OK: copies the edited record into `live`, writes it to the profile and pushes what
  // changed to the connection (when `target` is given). The record takes effect even
  // when the write fails; false with `error` then, for the view to show.
  bool Accept(OptionsRecord& live, const std::filesystem::path& profile, LiveOptionsTarget* target,
              std::string* error = nullptr) const;

 private:
  std::vector<std::string>& MutableList(OptionsListPage page);
  OptionsRecord record_;
};

}  // namespace torva::config
