#pragma once
// The program's questions as Qt dialogs: the one-line entry, yes/no and message boxes of
// the session and the member actions, and the file dialog and beep of the command
// language. The dialogs hang on the anchor's top-level window at the time they are asked:
// a conversation window may close while one is up and must not take the dialog with it.

#include "irc/session_hooks.h"
#include "script/script_host.h"

class QWidget;

namespace torva::qt {

class DialogPrompts final : public irc::Prompts {
 public:
  explicit DialogPrompts(QWidget* anchor) : anchor_(anchor) {}
  std::optional<std::string> AskLine(std::string_view caption, std::string_view help,
                                     std::string_view initial) override;
  bool AskYesNo(std::string_view question) override;
  void MessageBox(std::string_view text, std::string_view title) override;

 private:
  QWidget* Parent() const;
  QWidget* anchor_;
};

class DialogScriptHost final : public script::ScriptHost {
 public:
  explicit DialogScriptHost(QWidget* anchor) : anchor_(anchor) {}
  std::optional<std::string> PickFile(std::string_view title, std::string_view initial_dir,
                                      std::string_view initial_name, std::string_view filter) override;
  void Beep() override;

 private:
  QWidget* anchor_;
};

}  // namespace torva::qt
