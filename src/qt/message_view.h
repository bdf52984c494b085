#pragma once
// The widgets of a channel, query or collector window: header (topic) line, text view,
// member list with its count, input line, over the conversation window object that
// decides what they show.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "config/options.h"
#include "display/canvas.h"
#include "irc/command_processor.h"
#include "windows/input_line.h"
#include "windows/member_actions.h"
#include "windows/message_window.h"
#include "windows/popup_menus.h"
#include "windows/web_links.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;

namespace torva::qt {

class BanListDialog;
class PageBannerBar;
class FormatInput;
class ModeDialog;
class TextView;

// The member list's context actions and the operator buttons over the selected members.
enum class MemberCommand {
  kOp,
  kDeop,
  kVoice,
  kDevoice,
  kToggleOps,
  kToggleVoice,
  kKick,
  kBan,
  kKickBan,
  kWhois,
  kQuery
};

class MessageView final : public QWidget, public windows::MessageWindowView {
 public:
  explicit MessageView(QWidget* parent = nullptr);
  // Closing the widgets closes the conversation (a joined channel is parted).
  ~MessageView() override;

  // Binds the widgets to their conversation; typed lines go through the connection's
  // command processor as the window's input line.
  void Attach(const std::shared_ptr<windows::MessageWindow>& window, irc::CommandProcessor* processor = nullptr);
  void FocusInput();
  // The conversation while it exists (its server window's list holds it).
  windows::MessageWindow* window() const { return window_.lock().get(); }

  TextView& text() { return *text_; }
  QListWidget* memberList() const { return members_; }
  QLineEdit* header() const { return header_; }
  QLineEdit* input() const { return input_; }
  QLabel* memberCount() const { return count_; }
  // The member list's context menu (also: Ban List, Channel Modes).
  QMenu* memberMenu() const { return member_menu_; }
  void RunMemberCommand(MemberCommand command);
  // Asks the server for the ban list; ShowBanList opens the dialog at its end.
  void RequestBanList();
  void OpenModeDialog();
  BanListDialog* banList() const;
  ModeDialog* modeDialog() const;

  // The operator control panel: Op and Voice toggle the selection's status (captions
  // follow it), Kick, Ban and Kick/Ban act on it.
  QWidget* opPanel() const { return op_panel_; }
  QPushButton* opButton() const { return op_button_; }
  QPushButton* voiceButton() const { return voice_button_; }
  QPushButton* kickButton() const { return kick_button_; }
  QPushButton* banButton() const { return ban_button_; }
  QPushButton* kickBanButton() const { return kick_ban_button_; }

  // The window's own menu (right button on the text): clear, font, operator controls,
  // header, member pane side, leave.
  QMenu* windowMenu() const { return window_menu_; }
  // The first selected member's nick (without its marks); empty when none is selected.
  std::string FirstSelectedNick() const;
  // The formatting codes of the input line (keys and the window menu's Format items).
  FormatInput* format() const { return format_; }
  void ClearText();
  // A font chosen for this window stays until the window closes; the connection's font
  // for its kind applies only while there is none.
  void SetWindowFont(const display::BaseFont& font);
  void ApplyKindFont(const display::BaseFont& font);
  void ShowHeader(bool on);
  // The connection's display options: time stamps, event tags, the member pane's side and
  // width and the member count (at opening, and when the options change). The header has
  // a text only when the window tags are on.
  void ApplyDisplayOptions(const config::OptionsRecord& options);
  void SetMembersLeft(bool left);
  bool membersLeft() const;

  // The frame's side: whether this window is the active one, tab marking, tab text,
  // window caption, the window having closed.
  std::function<bool()> is_active;
  std::function<void(bool)> on_attention;
  std::function<void(std::string_view)> on_tab_text;
  std::function<void(std::string_view)> on_caption;
  std::function<void()> on_closed;
  // Adds the user's entries of that place to a context menu about to show.
  std::function<void(QMenu*, windows::PopupPlace)> fill_user_menu;
  // The fetch options the window's banner scrolls by.
  std::function<windows::FetchSettings()> banner_settings;
  // The banner menu's options entry.
  std::function<void(PageBannerBar&)> on_banner_options;
  // The page banner across the top (nullptr while none is shown).
  PageBannerBar* banner() const { return banner_; }
  // The selected member-list entries as shown, in list order.
  std::vector<std::string> SelectedEntries() const;

  // windows::MessageWindowView
  void AddLine(std::string_view display_line) override;
  void MembersReset(const windows::MemberList& members) override;
  void MemberInserted(int index, std::string_view display) override;
  void MemberRemoved(int index) override;
  void MemberAwayChanged(int index, bool away) override;
  std::vector<int> SelectedMemberPositions() const override { return SelectedPositions(); }
  void SetMemberCount(std::string_view text) override;
  void SetCaption(std::string_view caption) override;
  void SetTabText(std::string_view text) override;
  void SetHeader(std::string_view text) override;
  void SetOpControls(bool visible) override;
  void ShowBanList(const std::vector<std::string>& entries) override;
  void ShowBanner(const windows::PageBanner* banner) override;
  bool IsActive() const override;
  void SetAttention(bool on) override;
  void Beep() override;
  void Closed() override;

 protected:
  // Up, Down and Tab in the input line.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<int> SelectedPositions() const;
  std::unique_ptr<windows::MemberActions> Actions();
  // A command line in this window's context (nothing once the window has closed).
  void Execute(const std::string& line);
  void ForEachSelectedNick(const std::function<std::string(const std::string& nick)>& line_for);
  // "/DNS host" for each selected member whose address is known.
  void LookupAddresses();
  void BuildOpPanel();
  void BuildWindowMenu();
  void UpdateOpButtons();
  void ChooseFont();
  void Leave();

  TextView* text_;
  QLineEdit* header_;
  QListWidget* members_;
  QLabel* count_;
  QLineEdit* input_;
  QSplitter* split_;
  QWidget* side_;
  QWidget* op_panel_ = nullptr;
  QPushButton* op_button_ = nullptr;
  QPushButton* voice_button_ = nullptr;
  QPushButton* kick_button_ = nullptr;
  QPushButton* ban_button_ = nullptr;
  QPushButton* kick_ban_button_ = nullptr;
  QMenu* window_menu_ = nullptr;
  FormatInput* format_ = nullptr;
  QAction* op_controls_action_ = nullptr;
  QAction* header_action_ = nullptr;
  QAction* members_left_action_ = nullptr;
  bool show_header_ = true;
  bool own_font_ = false;
  std::weak_ptr<windows::MessageWindow> window_;
  windows::InputLine* input_line_ = nullptr;  // the window's
  irc::CommandProcessor* processor_ = nullptr;
  PageBannerBar* banner_ = nullptr;
  std::unique_ptr<irc::Prompts> prompts_;
  QMenu* member_menu_ = nullptr;
  QAction* toggle_ops_action_ = nullptr;
  QAction* toggle_voice_action_ = nullptr;
  std::vector<QAction*> operator_actions_;  // kick, ban, kick/ban, then channel modes
  QPointer<BanListDialog> ban_list_;
  QPointer<ModeDialog> mode_dialog_;
  bool closed_ = false;
};

}  // namespace torva::qt
