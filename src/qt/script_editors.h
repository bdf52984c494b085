#pragma once
// The events editor and the alias editor of a connection's files, over the core models
// of script/script_editors.h. Both work on a copy: Save writes the file and rebinds the
// connections that use it; closing otherwise changes nothing. Questions and messages go
// through replaceable functions, so tests answer them.

#include <QDialog>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "script/script_editors.h"

class QCheckBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace torva::qt {

// The questions an editor asks.
struct EditorQuestions {
  // A line of text: nothing on Cancel.
  std::function<std::optional<std::string>(std::string_view caption, std::string_view prompt, std::string_view initial)>
      ask_line;
  std::function<bool(std::string_view question)> ask_yes_no;
  // A file to open or to save as: nothing on Cancel.
  std::function<std::optional<std::filesystem::path>(std::string_view title, std::string_view filter,
                                                     const std::filesystem::path& start, bool save)>
      ask_file;
  std::function<void(std::string_view message)> inform;
};

class EventsEditor final : public QDialog {
 public:
  EventsEditor(script::ScriptFiles& registry, std::filesystem::path profile, const script::EventsFile& file,
               QWidget* parent = nullptr);

  EditorQuestions questions;
  const script::EventsEditorModel& model() const { return model_; }
  QListWidget* levels() const { return levels_; }
  QListWidget* users() const { return users_; }
  QPlainTextEdit* lines() const { return lines_; }
  QCheckBox* events_enabled() const { return enabled_; }

  void AddLevel();
  void RenameLevel();
  void DeleteLevel();
  void AddUser();
  void RemoveUser();
  void Load();
  // Writes the file and rebinds; the editor closes unless the file could not be written.
  void Save();

 private:
  void ShowLevels(int select);
  void ShowLevel(int index);
  // The shown level's users and lines go back into the model.
  void Keep();

  script::EventsEditorModel model_;
  QListWidget* levels_;
  QListWidget* users_;
  QPlainTextEdit* lines_;
  QCheckBox* enabled_;
  int shown_ = -1;
  bool filling_ = false;
};

class AliasEditor final : public QDialog {
 public:
  AliasEditor(script::ScriptFiles& registry, std::filesystem::path profile, const script::AliasFile& file,
              const std::filesystem::path& settings_file, QWidget* parent = nullptr);
  ~AliasEditor() override;

  EditorQuestions questions;
  const script::AliasEditorModel& model() const { return model_; }
  QListWidget* names() const { return names_; }
  QPlainTextEdit* body() const { return body_; }
  QCheckBox* backup() const { return backup_; }

  void Add();
  void Rename();
  void Delete();
  void Load();
  // Saves to the file (as ".taf", after asking when that changes its name) and closes.
  void Save();
  void SaveAs();

 private:
  void ShowNames(int select);
  void ShowBody(int index);
  void Keep();
  void SaveTo(std::filesystem::path file);

  script::AliasEditorModel model_;
  std::filesystem::path settings_file_;  // where the list's width is kept
  QListWidget* names_;
  QPlainTextEdit* body_;
  QCheckBox* backup_;
  int shown_ = -1;
  bool filling_ = false;
};

}  // namespace torva::qt
