/*
 * Builds and runs the widgets of one channel, query or collector window: a read-only header, a
 * splitter holding the text view and the member pane, and an input line beside the operator panel.
 * Attach ties the view to a core MessageWindow, held weakly, and a command processor. Typed lines
 * then go through that window's input line, and each member command builds a fresh MemberActions
 * when it runs. The core keeps the text and the member list in step by calling AddLine,
 * MembersReset, MemberInserted and MemberRemoved, and the owner listens through std::function
 * hooks such as on_caption and on_closed. Nearly every action first checks that the window is
 * attached and not closed. Loops that run commands hold a shared_ptr to the window, because a
 * command can close it.
 */
#include "qt/message_view.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "display/categories.h"
#include "qt/ban_list_dialog.h"
#include "qt/dialog_prompts.h"
#include "qt/format_input.h"
#include "qt/mode_dialog.h"
#include "qt/page_banner_bar.h"
#include "qt/qt_text.h"
#include "qt/text_view.h"
#include "text/byte_string.h"

namespace torva::qt {

MessageView::MessageView(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  header_ = new QLineEdit(this);
  header_->setReadOnly(true);
  header_->hide();  // shown when the window has a header (window tags)
  layout->addWidget(header_);
  split_ = new QSplitter(Qt::Horizontal, this);
  text_ = new TextView(split_);
  side_ = new QWidget(split_);
  auto* side_layout = new QVBoxLayout(side_);
  side_layout->setContentsMargins(0, 0, 0, 0);
  side_layout->setSpacing(2);
  count_ = new QLabel(side_);
  members_ = new QListWidget(side_);
  side_layout->addWidget(count_);
  side_layout->addWidget(members_, 1);
  split_->addWidget(text_);
  split_->addWidget(side_);
  split_->setStretchFactor(0, 1);
  split_->setSizes({600, 140});
  layout->addWidget(split_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(2);
  input_ = new QLineEdit(this);
  bottom->addWidget(input_, 1, Qt::AlignBottom);
  // The panel is built before the member menu, so the UpdateOpButtons call inside it finds the
  // menu's toggle actions still null.
  BuildOpPanel();
  bottom->addWidget(op_panel_);
  layout->addLayout(bottom);
  // Giving focus to the view gives it to the input line.
  setFocusProxy(input_);
  // The input line's keys are filtered here first: history, nick completion, paging and key
  // aliases.
  input_->installEventFilter(this);
  // A click into the text hands the keys back to the input line.
  text_->surface()->installEventFilter(this);
  // Made before BuildWindowMenu, because the window menu takes this object's format submenu.
  format_ = new FormatInput(input_);
  BuildWindowMenu();
  prompts_ = std::make_unique<DialogPrompts>(this);

  // Several members can be selected, and each command acts on all of them.
  members_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  members_->setContextMenuPolicy(Qt::CustomContextMenu);
  member_menu_ = new QMenu(this);
  // One item per action. The status items are captioned as the panel's buttons are, and
  // every operator command is enabled only while the user is an operator there
  // (UpdateOpButtons).
  toggle_ops_action_ =
      member_menu_->addAction("Operator", this, [this] { RunMemberCommand(MemberCommand::kToggleOps); });
  toggle_ops_action_->setObjectName("toggleOps");
  toggle_voice_action_ =
      member_menu_->addAction("Voice", this, [this] { RunMemberCommand(MemberCommand::kToggleVoice); });
  toggle_voice_action_->setObjectName("toggleVoice");
  static constexpr struct {
    const char* caption;
    MemberCommand command;
  } kKicks[] = {{"Kick", MemberCommand::kKick}, {"Ban", MemberCommand::kBan}, {"Kick/Ban", MemberCommand::kKickBan}};
  // The three kick and ban actions go to operator_actions_ in order. Channel Modes... is pushed
  // after them, and UpdateOpButtons relies on it being back().
  for (const auto& item : kKicks) {
    const MemberCommand command = item.command;
    operator_actions_.push_back(
        member_menu_->addAction(item.caption, this, [this, command] { RunMemberCommand(command); }));
  }
  member_menu_->addSeparator();
  member_menu_->addAction("Whois", this, [this] { RunMemberCommand(MemberCommand::kWhois); });
  member_menu_->addAction("Query", this, [this] { RunMemberCommand(MemberCommand::kQuery); });
  member_menu_->addSeparator();
  QMenu* ctcp = member_menu_->addMenu("CTCP");
  for (const char* query : {"PING", "USERINFO", "CLIENTINFO", "VERSION", "FINGER", "TIME"}) {
    const std::string word = query;
    // The first letter is kept and the rest lowercased, so "USERINFO" is captioned "Userinfo". The
    // command itself sends the word in uppercase.
    ctcp->addAction(QString(query).left(1) + QString(query).mid(1).toLower(), this, [this, word] {
      // Sends one /CTCP line for each selected nick.
      ForEachSelectedNick([&](const std::string& nick) { return "/CTCP " + nick + " " + word; });
    });
  }
  member_menu_->addAction("DCC Chat", this, [this] {
    if (const auto nick = FirstSelectedNick(); !nick.empty()) Execute("/DCC CHAT " + nick);
  });
  member_menu_->addAction("DCC Send", this, [this] {
    const auto nick = FirstSelectedNick();
    if (nick.empty()) return;
    // The path goes on as the file system's bytes.
    const QString file = QFileDialog::getOpenFileName(this, "DCC Send to " + FromCp874(nick));
    if (!file.isEmpty()) Execute("/DCC SEND " + nick + " " + file.toStdString());
  });
  member_menu_->addAction("Lookup address", this, [this] { LookupAddresses(); });
  QMenu* add = member_menu_->addMenu("Add to");
  static constexpr struct {
    const char* caption;
    windows::AddToList list;
  } kLists[] = {{"Ignore", windows::AddToList::kIgnore},
                {"Protect", windows::AddToList::kProtect},
                {"Auto Op", windows::AddToList::kAutoOp},
                {"Notify", windows::AddToList::kNotify}};
  for (const auto& l : kLists) {
    const windows::AddToList list = l.list;
    add->addAction(l.caption, this, [this, list] {
      // Once the window has closed, Actions() returns null and the choice does nothing.
      if (auto actions = Actions())
        actions->AddSelectedToList(windows::SelectedMembers(*window(), SelectedPositions()), list);
    });
  }
  member_menu_->addSeparator();
  member_menu_->addAction("Ban List...", this, [this] { RequestBanList(); });
  operator_actions_.push_back(member_menu_->addAction("Channel Modes...", this, [this] { OpenModeDialog(); }));
  UpdateOpButtons();
  // Operator status may have changed since the selection did.
  connect(member_menu_, &QMenu::aboutToShow, this, [this] { UpdateOpButtons(); });
  connect(members_, &QListWidget::itemSelectionChanged, this, [this] { UpdateOpButtons(); });
  connect(members_, &QListWidget::itemDoubleClicked, this, [this] {
    if (const auto nick = FirstSelectedNick(); !nick.empty()) Execute("/QUERY " + nick);
  });
  connect(members_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The menu opens only on an open channel that has a processor. User popup entries are added
    // each time, just before it shows.
    if (!window() || window()->closed() || !processor_ || !window()->IsChannel()) return;
    if (fill_user_menu) fill_user_menu(member_menu_, windows::PopupPlace::kMemberList);
    member_menu_->popup(members_->viewport()->mapToGlobal(at));
  });
  // What is typed goes to the connection's command line.
  connect(input_, &QLineEdit::returnPressed, this, [this] {
    // The box is cleared even when the line is then dropped because the window has closed.
    const std::string line = ToCp874(input_->text());
    input_->clear();
    format_->ClearChecks();
    // A closed window's connection may be gone.
    if (!window() || window()->closed() || line.empty()) return;
    if (input_line_) {
      // The box keeps what the input line leaves in it ("/msg " in the collector).
      input_->setText(FromCp874(input_line_->Enter(line)));
    } else {
      // Without an input line (no processor attached), the line goes straight to the server.
      window()->server().ExecuteLine(line);
    }
  });
}

MessageView::~MessageView() {
  // Set first so that the Closed() call-back that w->Close() may trigger returns early and
  // on_closed does not fire during destruction.
  closed_ = true;
  if (auto w = window_.lock(); w && !w->closed()) {
    // Unhooked so that the input line no longer writes into this widget while it is being
    // destroyed.
    if (input_line_) input_line_->put_text = nullptr;
    w->Close();
  }
  window_.reset();
}

void MessageView::Attach(const std::shared_ptr<windows::MessageWindow>& window, irc::CommandProcessor* processor) {
  window_ = window;
  processor_ = processor;
  // Only a channel has members: other windows give the text the whole width.
  side_->setVisible(!window || window->IsChannel());
  if (window && processor) {
    input_line_ = &window->input_line(*processor);
    // With append, the text is added after what the box already holds; without it, the box is
    // replaced.
    input_line_->put_text = [this](std::string_view text, bool append) {
      input_->setText(append ? input_->text() + FromCp874(text) : FromCp874(text));
    };
  }
}

void MessageView::BuildOpPanel() {
  // Two rows beside the input line: the status toggles, then the kick and ban buttons.
  op_panel_ = new QWidget(this);
  auto* rows = new QVBoxLayout(op_panel_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  auto* toggles = new QHBoxLayout;
  auto* kicks = new QHBoxLayout;
  toggles->setSpacing(2);
  kicks->setSpacing(2);
  rows->addLayout(toggles);
  rows->addLayout(kicks);
  // Each button takes no focus and runs its member command when clicked.
  const auto add = [&](QHBoxLayout* row, const char* caption, MemberCommand command) {
    auto* b = new QPushButton(caption, op_panel_);
    b->setFocusPolicy(Qt::NoFocus);  // the keys stay in the input line
    row->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, command] { RunMemberCommand(command); });
    return b;
  };
  op_button_ = add(toggles, "Operator", MemberCommand::kToggleOps);
  voice_button_ = add(toggles, "Voice", MemberCommand::kToggleVoice);
  kick_button_ = add(kicks, "Kick", MemberCommand::kKick);
  ban_button_ = add(kicks, "Ban", MemberCommand::kBan);
  kick_ban_button_ = add(kicks, "Kick/Ban", MemberCommand::kKickBan);
  // Room for the longest caption, so the panel keeps its width as the selection changes.
  const int wide = op_button_->fontMetrics().horizontalAdvance("Toggle Voice") + 16;
  op_button_->setMinimumWidth(wide);
  voice_button_->setMinimumWidth(wide);
  op_panel_->hide();  // shown while the user is an operator, when the settings ask for it
  UpdateOpButtons();
}

// While the window is open, the toggle captions come from the core for the current selection;
// otherwise the plain captions are used.
void MessageView::UpdateOpButtons() {
  const std::vector<int> rows = SelectedPositions();
  const bool live = window() && !window()->closed();
  const auto caption = [&](windows::Toggle what, const char* none) {
    return live ? FromCp874(windows::ToggleCaption(*window(), rows, what)) : QString(none);
  };
  const QString op = caption(windows::Toggle::kOps, "Operator");
  const QString voice = caption(windows::Toggle::kVoice, "Voice");
  op_button_->setText(op);
  voice_button_->setText(voice);
  const bool any = live && !rows.empty();
  const bool op_here = live && window()->we_are_op();
  // The panel's buttons need only a selection. The menu's toggles also need operator status in
  // this channel.
  for (QPushButton* b : {op_button_, voice_button_, kick_button_, ban_button_, kick_ban_button_}) b->setEnabled(any);
  // The member menu's items follow the selection as the buttons do, and its operator
  // commands need operator status in this channel.
  for (auto [action, text] : {std::pair{toggle_ops_action_, op}, std::pair{toggle_voice_action_, voice}}) {
    if (!action) continue;  // the panel is built before the menu
    action->setText(text);
    action->setEnabled(any && op_here);
  }
  // Kick, Ban and Kick/Ban need operator status and a selection; Channel Modes... needs only
  // operator status. For example, an operator with nothing selected gets only Channel Modes...
  // enabled.
  for (QAction* a : operator_actions_) a->setEnabled(op_here && (any || a == operator_actions_.back()));
}

void MessageView::SetOpControls(bool visible) {
  op_panel_->setVisible(visible);
  // Keeps the menu's check mark in step with the panel. This needs BuildWindowMenu to have run.
  op_controls_action_->setChecked(visible);
  UpdateOpButtons();
}

void MessageView::BuildWindowMenu() {
  window_menu_ = new QMenu(this);
  window_menu_->addAction("Clear window", this, [this] { ClearText(); });
  window_menu_->addAction("Font...", this, [this] { ChooseFont(); });
  window_menu_->addAction("Re-wrap", this, [this] { text_->scroller().Rewrap(); });
  window_menu_->addMenu(format_->MakeMenu(window_menu_));
  window_menu_->addSeparator();
  op_controls_action_ = window_menu_->addAction("Operator controls", this, [this](bool on) { SetOpControls(on); });
  op_controls_action_->setCheckable(true);
  header_action_ = window_menu_->addAction("Header", this, [this](bool on) { ShowHeader(on); });
  header_action_->setCheckable(true);
  header_action_->setChecked(show_header_);
  members_left_action_ =
      window_menu_->addAction("Member list on the left", this, [this](bool on) { SetMembersLeft(on); });
  members_left_action_->setCheckable(true);
  window_menu_->addSeparator();
  window_menu_->addAction("View log", this, [this] {
    if (window() && !window()->closed()) window()->ViewLog();
  });
  QAction* leave = window_menu_->addAction("Leave channel", this, [this] { Leave(); });
  // Runs each time the menu opens. For a non-channel window the channel-only items are hidden and
  // Leave is captioned "Close window"; conversation windows also get the user's popup entries.
  connect(window_menu_, &QMenu::aboutToShow, this, [this, leave] {
    const bool channel = window() && window()->IsChannel();
    op_controls_action_->setVisible(channel);
    members_left_action_->setVisible(channel);
    leave->setText(channel ? "Leave channel" : "Close window");
    const bool conversation = window() && (channel || window()->IsQuery() || window()->IsDccChat());
    if (fill_user_menu && conversation)
      fill_user_menu(window_menu_, channel ? windows::PopupPlace::kChannelText : windows::PopupPlace::kQueryText);
  });
  text_->AddCopyAction(window_menu_);
  QWidget* surface = text_->surface();
  surface->setContextMenuPolicy(Qt::CustomContextMenu);
  // A right click on the text opens this same window menu.
  connect(surface, &QWidget::customContextMenuRequested, this,
          [this, surface](const QPoint& at) { window_menu_->popup(surface->mapToGlobal(at)); });
}

void MessageView::ClearText() { text_->scroller().Clear(); }

void MessageView::SetWindowFont(const display::BaseFont& font) {
  // Marks the font as chosen for this window, so later kind-wide fonts from ApplyKindFont no
  // longer replace it.
  own_font_ = true;
  text_->SetTextFont(font);
}

void MessageView::ApplyKindFont(const display::BaseFont& font) {
  if (!own_font_) text_->SetTextFont(font);
}

void MessageView::ChooseFont() {
  const display::BaseFont& now = text_->scroller().TextFont();
  QFont current = text_->font();
  // An empty stored name keeps the widget's own family.
  if (!now.name.empty()) current.setFamily(QString::fromStdString(now.name));
  current.setPointSize(now.size);
  current.setBold(now.style & display::kStyleBold);
  current.setItalic(now.style & display::kStyleItalic);
  current.setUnderline(now.style & display::kStyleUnderline);
  const int size_now = now.size;
  bool ok = false;
  // The window may close while the dialog is up (a kick, a command): the dialog hangs on
  // the frame, and the answer counts only when the window is still there.
  const QPointer<MessageView> self(this);
  const QFont picked = QFontDialog::getFont(&ok, current, QWidget::window(), "Font");
  if (!ok || !self) return;
  display::BaseFont font;
  font.name = picked.family().toStdString();
  // pointSize() is -1 for a font sized in pixels; the previous size is kept then.
  font.size = picked.pointSize() > 0 ? picked.pointSize() : size_now;
  // Bold, italic and underline are packed back into the style bits.
  font.style = static_cast<std::uint8_t>((picked.bold() ? display::kStyleBold : 0) |
                                         (picked.italic() ? display::kStyleItalic : 0) |
                                         (picked.underline() ? display::kStyleUnderline : 0));
  SetWindowFont(font);
}

void MessageView::ApplyDisplayOptions(const config::OptionsRecord& o) {
  text_->scroller().SetUseTimeStamps(o.use_timestamps);
  text_->scroller().SetShowTags(o.enhanced_events);
  SetMembersLeft(o.left_nick_list);
  // The member pane: 152 pixels wide with the wide list, else 102.
  const int pane = o.wide_nick_list ? 152 : 102;
  QList<int> sizes = split_->sizes();
  // The total is at least three pane widths. For example, a split 200 pixels wide with a pane of
  // 102 gives a total of 306, and the text gets 204.
  const int total = std::max(split_->width(), pane * 3);
  const int side = split_->indexOf(side_);
  // With two widgets, whichever index the pane is not at belongs to the text.
  if (sizes.size() == 2 && side >= 0) {
    sizes[side] = pane;
    sizes[1 - side] = total - pane;
    split_->setSizes(sizes);
  }
  count_->setVisible(o.show_member_count);
}

void MessageView::ShowHeader(bool on) {
  show_header_ = on;
  header_action_->setChecked(on);
  // The header shows only when it is switched on and has text.
  header_->setVisible(on && !header_->text().isEmpty());
}

void MessageView::SetMembersLeft(bool left) {
  // Returns early when the pane is already on that side, since the size swap below would otherwise
  // trade the widths.
  if (left == membersLeft()) return;
  QList<int> sizes = split_->sizes();
  // Reversed so that each widget keeps its own width after the swap; for example, [600, 140]
  // becomes [140, 600] with the pane now first.
  std::reverse(sizes.begin(), sizes.end());
  split_->insertWidget(left ? 0 : 1, side_);
  // The indices changed with the move, so the stretch factors are set again: the text stretches
  // and the pane does not.
  split_->setStretchFactor(split_->indexOf(text_), 1);
  split_->setStretchFactor(split_->indexOf(side_), 0);
  split_->setSizes(sizes);
  members_left_action_->setChecked(left);
}

bool MessageView::membersLeft() const { return split_->indexOf(side_) == 0; }

void MessageView::Leave() {
  // Closing the conversation parts a joined channel; the frame closes the widgets.
  if (window() && !window()->closed())
    window()->Close();
  else
    close();
}

bool MessageView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == text_->surface()) {
    // The release is not consumed, so the text view still handles its own selection.
    if (event->type() == QEvent::MouseButtonRelease) input_->setFocus();
    return QWidget::eventFilter(watched, event);
  }
  // Keys are intercepted only while an input line is attached and the window is open.
  if (watched != input_ || event->type() != QEvent::KeyPress || !input_line_ || !window() || window()->closed())
    return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  const auto mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  switch (key->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
      auto& s = text_->scroller();
      // Paging moves by one client height, upwards for Page Up.
      const int step = key->key() == Qt::Key_PageUp ? -s.ClientHeight() : s.ClientHeight();
      s.SetScrollPosition(s.VertScrollBar().position + step);
      return true;
    }
    case Qt::Key_Up:
      // Modified arrows fall through to the line edit.
      if (mods) break;
      // When HistoryUp has nothing further back, the box is left unchanged.
      if (auto line = input_line_->HistoryUp()) input_->setText(FromCp874(*line));
      return true;
    case Qt::Key_Down:
      if (mods) break;
      input_->setText(FromCp874(input_line_->HistoryDown()));
      return true;
    case Qt::Key_Tab:
      // Tab stays in the box: it completes a nick or does nothing.
      if (mods) break;
      // When no completion is found, the text stays as it is. After a completion, the cursor goes
      // to the end.
      if (auto done = windows::CompleteNick(window()->members(), ToCp874(input_->text()))) {
        input_->setText(FromCp874(*done));
        input_->end(false);
      }
      return true;
    default: {
      const int k = key->key();
      // Only Esc and F1 to F12 can run key aliases. For example, F5 gives 5 and the name "F5". A
      // key with no alias passes on.
      if (k != Qt::Key_Escape && (k < Qt::Key_F1 || k > Qt::Key_F12)) break;
      const std::string name = k == Qt::Key_Escape ? std::string("Esc") : "F" + text::IntToStr(k - Qt::Key_F1 + 1);
      const auto selected = windows::SelectedMembers(*window(), SelectedPositions());
      if (input_line_->RunKeyAlias(name, mods & Qt::ShiftModifier, mods & Qt::ControlModifier, mods & Qt::AltModifier,
                                   selected))
        return true;
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

std::vector<std::string> MessageView::SelectedEntries() const {
  std::vector<std::string> entries;
  if (!window()) return entries;
  const windows::MemberList& members = window()->members();
  // Rows outside the current member list are skipped.
  for (int row : SelectedPositions())
    if (row >= 0 && static_cast<std::size_t>(row) < members.size())
      entries.push_back(members.DisplayAt(static_cast<std::size_t>(row)));
  return entries;
}

std::vector<int> MessageView::SelectedPositions() const {
  std::vector<int> rows;
  for (const QModelIndex& i : members_->selectionModel()->selectedRows()) rows.push_back(i.row());
  // Sorted ascending, so rows[0] is the topmost selected row whatever the click order.
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::unique_ptr<windows::MemberActions> MessageView::Actions() {
  // Builds a fresh MemberActions on each call; returns null when the window is closed or no
  // processor is attached.
  if (!window() || window()->closed() || !processor_) return nullptr;
  return std::make_unique<windows::MemberActions>(*window(), *processor_, prompts_.get());
}

void MessageView::RunMemberCommand(MemberCommand command) {
  auto actions = Actions();
  if (!actions) return;
  // Keeps the window alive while the commands below run.
  const auto keep = window_.lock();
  const std::vector<int> rows = SelectedPositions();
  const std::vector<std::string> names = windows::SelectedMembers(*window(), rows);
  // With no selection, nothing is sent.
  if (names.empty()) return;
  // Toggle Ops / Toggle Voice: "-" lines for those who have it, "+" lines for the others.
  if (command == MemberCommand::kToggleOps || command == MemberCommand::kToggleVoice) {
    actions->ToggleStatus(rows, command == MemberCommand::kToggleOps ? windows::Toggle::kOps : windows::Toggle::kVoice);
    return;
  }
  // Voice and devoice touch only those who lack it or have it.
  const auto with_voice = [&](bool voiced) {
    std::vector<int> picked;
    for (int r : rows)
      if (static_cast<std::size_t>(r) < window()->members().size() &&
          window()->members().at(static_cast<std::size_t>(r)).voice == voiced)
        picked.push_back(r);
    return picked;
  };
  switch (command) {
    case MemberCommand::kOp: actions->MassMode(names, '+'); break;
    case MemberCommand::kDeop: actions->MassMode(names, '-'); break;
    case MemberCommand::kVoice: actions->ToggleStatus(with_voice(false), windows::Toggle::kVoice); break;
    case MemberCommand::kDevoice: actions->ToggleStatus(with_voice(true), windows::Toggle::kVoice); break;
    case MemberCommand::kKick: actions->KickBan(names, true, false); break;
    case MemberCommand::kBan: actions->KickBan(names, false, true); break;
    case MemberCommand::kKickBan: actions->KickBan(names, true, true); break;
    case MemberCommand::kToggleOps:
    case MemberCommand::kToggleVoice: break;  // above
    case MemberCommand::kWhois: ForEachSelectedNick([](const std::string& nick) { return "/WHOIS " + nick; }); break;
    case MemberCommand::kQuery: Execute("/QUERY " + FirstSelectedNick()); break;
  }
}

// Lines are dropped once the window has closed or when no processor is attached.
void MessageView::Execute(const std::string& line) {
  if (window() && !window()->closed() && processor_) processor_->ExecuteLine(window(), line);
}

std::string MessageView::FirstSelectedNick() const {
  const auto rows = SelectedPositions();
  // Empty when nothing is selected or when the topmost row is past the end of the list.
  if (rows.empty() || !window() || static_cast<std::size_t>(rows[0]) >= window()->members().size()) return {};
  return window()->members().at(static_cast<std::size_t>(rows[0])).nick;
}

void MessageView::ForEachSelectedNick(const std::function<std::string(const std::string& nick)>& line_for) {
  if (!window()) return;
  const auto keep = window_.lock();  // a command may close the window
  for (int r : SelectedPositions()) {
    // Stops at the first row past the end, or as soon as a command has closed the window.
    if (window()->closed() || static_cast<std::size_t>(r) >= window()->members().size()) break;
    Execute(line_for(window()->members().at(static_cast<std::size_t>(r)).nick));
  }
}

void MessageView::LookupAddresses() {
  if (!window() || window()->closed()) return;
  const auto keep = window_.lock();
  for (int r : SelectedPositions()) {
    if (window()->closed() || static_cast<std::size_t>(r) >= window()->members().size()) break;
    const windows::MemberEntry& m = window()->members().at(static_cast<std::size_t>(r));
    // A member with no known host gets an information line in the server window and is skipped;
    // every other member gets a /DNS of the host.
    if (m.Host().empty()) {
      window()->server().Show(display::kInformation, "No user info registered for " + m.nick);
      continue;
    }
    Execute("/DNS " + std::string(m.Host()));
  }
}

BanListDialog* MessageView::banList() const { return ban_list_; }
ModeDialog* MessageView::modeDialog() const { return mode_dialog_; }

void MessageView::RequestBanList() {
  if (auto actions = Actions()) actions->RequestBanList();
}

void MessageView::ShowBanner(const windows::PageBanner* banner) {
  // A null banner removes the bar.
  if (!banner) {
    delete banner_;
    banner_ = nullptr;
    return;
  }
  if (!banner_) {
    banner_ = new PageBannerBar(this);
    // Created once, at the top of the layout, above the header.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, banner_);
    banner_->is_active = [this] { return IsActive(); };
    banner_->on_fetch = [this](const std::string& address) {
      if (window() && !window()->closed() && processor_) processor_->ExecuteLine(window(), "/fetch " + address);
    };
    banner_->on_options = [this] {
      if (on_banner_options) on_banner_options(*banner_);
    };
    banner_->on_close = [this] {
      // After the menu's own handling: removing the banner deletes the menu's owner.
      QTimer::singleShot(0, this, [this] {
        if (window()) window()->RemoveBanner();
      });
    };
  }
  // The settings are applied again before each new banner.
  if (banner_settings) banner_->ApplySettings(banner_settings());
  banner_->SetBanner(*banner);
}

void MessageView::ShowBanList(const std::vector<std::string>& entries) {
  auto actions = Actions();
  if (!actions) return;
  const auto rows = actions->BanListDone(entries);
  // No dialog appears when the core returns no rows; otherwise any previous list is closed and
  // replaced.
  if (rows.empty()) return;
  if (ban_list_) ban_list_->close();
  ban_list_ = new BanListDialog(window()->Name(), rows, this);
  ban_list_->setAttribute(Qt::WA_DeleteOnClose);
  ban_list_->on_unban = [this](const std::vector<std::string>& masks) {
    // Builds a fresh MemberActions on each call, so unbanning does nothing once the window has
    // closed.
    if (auto a = Actions()) a->Unban(masks);
  };
  ban_list_->show();
}

void MessageView::OpenModeDialog() {
  if (!window() || window()->closed() || !processor_) return;
  // Only one mode dialog is open at a time; a new request closes the old one.
  if (mode_dialog_) mode_dialog_->close();
  mode_dialog_ = new ModeDialog(window()->Name(), window()->modes(), window()->topic(), this);
  mode_dialog_->setAttribute(Qt::WA_DeleteOnClose);
  connect(mode_dialog_, &QDialog::accepted, this, [this] {
    // The dialog's pointer is checked again, because the dialog may already be gone when the
    // signal is handled.
    if (!mode_dialog_) return;
    if (auto a = Actions()) a->ApplyModeDialog(mode_dialog_->modes(), mode_dialog_->topic());
  });
  mode_dialog_->show();
}

void MessageView::FocusInput() { input_->setFocus(); }

void MessageView::AddLine(std::string_view display_line) { text_->AddLine(display_line); }

void MessageView::MembersReset(const windows::MemberList& members) {
  members_->clear();
  for (std::size_t i = 0; i < members.size(); ++i) {
    members_->addItem(FromCp874(members.DisplayAt(i)));
    // The away shading is applied to each row just after it is added.
    if (members.at(i).away) MemberAwayChanged(static_cast<int>(i), true);
  }
  UpdateOpButtons();
}

// Members who are away are drawn in the disabled text colour, as lists show what is idle.
void MessageView::MemberAwayChanged(int index, bool away) {
  QListWidgetItem* item = members_->item(index);
  if (!item) return;
  // Away members take the palette's disabled text brush. Clearing the role restores the default
  // colour.
  if (away)
    item->setForeground(members_->palette().brush(QPalette::Disabled, QPalette::Text));
  else
    item->setData(Qt::ForegroundRole, QVariant());
  item->setToolTip(away ? "Away" : QString());
}

// A selected member whose status changed is taken out and put back: the captions follow.
void MessageView::MemberInserted(int index, std::string_view display) {
  members_->insertItem(index, FromCp874(display));
  UpdateOpButtons();
}

void MessageView::MemberRemoved(int index) {
  // takeItem hands the item over to the caller, so it is deleted here.
  delete members_->takeItem(index);
  UpdateOpButtons();
}

void MessageView::SetMemberCount(std::string_view text) { count_->setText(FromCp874(text)); }

void MessageView::SetCaption(std::string_view caption) {
  if (on_caption) on_caption(caption);
}

void MessageView::SetTabText(std::string_view text) {
  if (on_tab_text) on_tab_text(text);
}

void MessageView::SetHeader(std::string_view text) {
  header_->setText(FromCp874(text));
  header_->setCursorPosition(0);
  header_->setVisible(show_header_ && !text.empty());
}

// Without a hook, the view counts as active.
bool MessageView::IsActive() const { return is_active ? is_active() : true; }

void MessageView::SetAttention(bool on) {
  if (on_attention) on_attention(on);
}

void MessageView::Beep() { QApplication::beep(); }

void MessageView::Closed() {
  // Runs at most once; the destructor also sets closed_.
  if (closed_) return;
  closed_ = true;
  if (on_closed) on_closed();
}

}  // namespace torva::qt
