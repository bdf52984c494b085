#pragma once
// The window side of a server window's command processor: echoes into conversation
// windows, private and output windows opened by command, typed text handed on, and the
// member commands. The desktop derives from it to add the frame's commands
// (RunDelegated) and widget-backed windows (CreateWindow).
//
//   windows::WindowCommands commands(server_window);
//   commands.Install();   // every command line of the connection runs through it

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "irc/command_processor.h"
#include "script/command_language.h"
#include "windows/input_line.h"
#include "windows/message_window.h"
#include "windows/play_file.h"
#include "windows/window_identifiers.h"

namespace torva::windows {

class WindowCommands : public irc::CommandHooks {
 public:
  explicit WindowCommands(irc::ServerWindow& server, MessageWindowHooks window_hooks = {},
                          irc::Prompts* prompts = nullptr)
      : server_(server), window_hooks_(window_hooks), prompts_(prompts), processor_(server, this) {
    script_.SetPrompts(prompts);
    script_.SetLauncher(window_hooks.launcher);
    script_.identifiers().SetEnvironment(&window_identifiers_);
  }

  ~WindowCommands() override {
    if (installed_) server_.lookups().SetInlineScriptRunner({});
  }

  // Every command line of the connection, and the inline script lines of its lookups, run
  // through these commands from now on.
  void Install() {
    processor_.Install();
    server_.lookups().SetInlineScriptRunner([this](std::string_view text, const irc::LookupVariables& values) {
      script_.RunLookupInlineScript(text, values);
    });
    installed_ = true;
  }
  irc::CommandProcessor& processor() { return processor_; }
  // What the identifiers read when the front end gives no environment of its own.
  WindowIdentifiers& window_identifiers() { return window_identifiers_; }
  // The connection's aliases, user variables and command-language commands.
  script::CommandLanguage& script() { return script_; }

  // The input line shown for a window, for /AUTOTYPE; registered while it exists.
  void RegisterInputLine(const MessageWindow& window, InputLine& input) { input_lines_[&window] = &input; }
  void UnregisterInputLine(const MessageWindow& window) { input_lines_.erase(&window); }

  // ---- irc::CommandHooks ----
  void ShowMessageLine(irc::SessionWindow& w, int code, std::string_view nick, std::string_view text) override;
  void AddToWindow(irc::SessionWindow& w, std::string_view display_line) override;
  void ShowTopic(irc::SessionWindow& w) override;
  irc::SessionWindow* OpenQuery(irc::ServerWindow& server, std::string_view nick) override;
  irc::SessionWindow* OpenOutputWindow(irc::ServerWindow& server, std::string_view name) override;
  void HandleInput(irc::SessionWindow& w, std::string_view text) override;
  void SendToAllOps(irc::SessionWindow& channel, std::string_view target, std::string_view command,
                    std::string_view text) override;
  bool MassCommand(irc::SessionWindow& channel, irc::MassAction action, std::string_view names, int mask_type) override;
  bool AutoType(irc::ServerWindow& server, std::string_view flags, std::string_view name,
                std::string_view text) override;
  bool RaiseInput(irc::ServerWindow& server, irc::SessionWindow* source, std::string_view line) override;
  bool PlayFile(irc::SessionWindow& w, std::string_view file, std::string_view delay, bool notices) override;
  void PlayControl(irc::SessionWindow& w, irc::PlayAction action) override;
  // The connection's alias of that name; false when there is none.
  bool RunAlias(irc::ServerWindow& server, irc::SessionWindow* source, std::string_view name,
                std::string_view args) override;
  // The command language's own commands (//, /EXECREAD, /WRITE, ...). A front end that
  // adds commands of its own calls this for the words it does not know.
  bool RunDelegated(irc::ServerWindow& server, irc::SessionWindow* source, int id, std::string_view word,
                    std::string_view rest) override;

  // What plays (or played) in the window; nullptr when nothing was started there.
  PlayQueue* FindPlay(const MessageWindow& window) { return PlayFor(window).get(); }

 protected:
  // Makes a conversation window of this connection (the desktop adds its widgets).
  virtual std::shared_ptr<MessageWindow> CreateWindow(WindowKind kind, std::string name);

  irc::ServerWindow& server_;
  MessageWindowHooks window_hooks_;
  irc::Prompts* prompts_;

 private:
  irc::SessionWindow* FindOrCreate(WindowKind kind, std::string_view name);
  // The window's play queue; the queues of closed windows go first.
  std::shared_ptr<PlayQueue> PlayFor(const MessageWindow& window);

  irc::CommandProcessor processor_;
  WindowIdentifiers window_identifiers_;  // before the language that reads it
  script::CommandLanguage script_{processor_};
  std::unordered_map<const MessageWindow*, InputLine*> input_lines_;
  std::vector<std::shared_ptr<PlayQueue>> plays_;  // one per window that played a file
  bool installed_ = false;
};

}  // namespace torva::windows
