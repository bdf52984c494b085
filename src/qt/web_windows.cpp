/*
 * Desktop widgets for the web side. The two dialogs copy a settings struct into their fields, and
 * settings() reads the fields back. LinkCatcherWindow shows the catcher's entries. It passes its
 * tool bar, context menu and list actions on to the catcher, and keeps its place in a settings
 * file. DesktopWebView registers itself as the WebLinks view. It keeps one FetchWindow per job,
 * keyed by the job's address: created on FetchOpened, updated on FetchChanged and deleted on
 * FetchClosed. If the user closes a window first, its job is cancelled. LinksChanged refreshes the
 * catcher window.
 */
#include "qt/web_windows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

#include "qt/qt_text.h"
#include "windows/window_positions.h"

namespace torva::qt {

using namespace text::literals;

namespace {

// Captions and hints of the link catcher's tool bar: object name, caption, hint.
struct ToolButton {
  // The object name is what LinkCatcherWindow::action() later searches for.
  const char* name;
  std::string_view caption, hint;
};
const ToolButton kToolButtons[] = {
    {"close", "ปิด"_cp874, "ปิด|ปิดหน้าต่าง"_cp874},
    {"visit", "เข้าชม"_cp874, "เข้าชม|เข้าชมเว็บที่เลือก"_cp874},
    {"add", "เพิ่ม"_cp874, "เพิ่ม|เพิ่มชื่อเว็บไซต์"_cp874},
    {"remove", "ลบ"_cp874, "ลบ|ลบชื่อเว็บไซต์"_cp874},
    {"edit", "แก้ใข"_cp874, "แก้ใข|แก้ใขชื่อเว็บ"_cp874},
    {"setup", "ตั้งค่า"_cp874, "ตั้งค่า|ตั้งค่าเว็บเบราเซอร์"_cp874},
    {"help", "ช่วยเหลือ"_cp874, "ช่วยเหลือ|ช่วยเหลือในหน้าต่างนี้"_cp874},
};

// The short part of a "short|long" hint is the tool tip, the long part the status tip.
void SetHint(QAction* action, std::string_view hint) {
  // Without a bar, find gives npos, so both tips get the whole hint. "A|B" gives tool tip "A" and
  // status tip "B".
  const std::size_t bar = hint.find('|');
  action->setToolTip(FromCp874(hint.substr(0, bar)));
  action->setStatusTip(FromCp874(bar == std::string_view::npos ? hint : hint.substr(bar + 1)));
}

}  // namespace

// ---- setup ----------------------------------------------------------------------------

WebSetupDialog::WebSetupDialog(const services::LinkCatcherSettings& s, QWidget* parent) : QDialog(parent) {
  setWindowTitle(FromCp874("ตั้งค่าเว็บเบราเซอร์"_cp874));
  auto* form = new QFormLayout(this);
  browser_ = new QLineEdit(FromCp874(s.browser), this);
  browser_->setObjectName("browserName");
  auto* pick = new QPushButton("...", this);
  // The file chooser starts at the field's current text. Cancelling leaves the field as it was.
  connect(pick, &QPushButton::clicked, this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, "Locate web browser", browser_->text(),
                                                   "Programs (*.exe *.com *.pif);;All files (*)");
    if (!f.isEmpty()) browser_->setText(f);
  });
  auto* row = new QHBoxLayout;
  row->addWidget(browser_, 1);
  row->addWidget(pick);
  form->addRow("Browser", row);
  choice_ = new QComboBox(this);
  choice_->setObjectName("browserChoice");
  // One item per preset, in the same order, so the combo index is the preset index that
  // ChoiceChanged uses.
  for (const auto& p : services::kBrowserPresets) choice_->addItem(FromCp874(p.name));
  // A name matching no item leaves the selection where the first addItem put it.
  choice_->setCurrentText(FromCp874(s.app));
  form->addRow("", choice_);
  format_ = new QLineEdit(FromCp874(s.dde_format), this);
  format_->setObjectName("requestFormat");
  service_ = new QLineEdit(FromCp874(s.dde_service), this);
  service_->setObjectName("serviceTopic");
  form->addRow("Format", format_);
  form->addRow("Service", service_);
  purge_ = new QCheckBox(FromCp874("ล้างชื่อเว็บที่ไม่ได้ใช้"_cp874), this);
  purge_->setChecked(s.purge);
  catching_ = new QCheckBox(FromCp874("เก็บชื่อเว็บจากการคุย "_cp874), this);
  catching_->setObjectName("enableCatcher");
  catching_->setChecked(s.enabled);
  form->addRow(purge_);
  form->addRow(catching_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
  // This is connected only after the initial selection. Otherwise that selection would run
  // ChoiceChanged and overwrite the stored format and service.
  connect(choice_, &QComboBox::currentIndexChanged, this, [this] { ChoiceChanged(); });
  // textEdited fires only when the user types, not on setText, so a path picked with "..." leaves
  // the choice alone.
  connect(browser_, &QLineEdit::textEdited, this, [this](const QString& path) {
    if (const auto choice = services::BrowserChoiceFor(ToCp874(path))) choice_->setCurrentText(FromCp874(*choice));
  });
  // The initial visibility follows the last preset. ChoiceChanged instead tests the preset's empty
  // service topic.
  const bool custom = choice_->currentIndex() == static_cast<int>(services::kBrowserPresets.size()) - 1;
  format_->setVisible(custom);
  service_->setVisible(custom);
}

void WebSetupDialog::ChoiceChanged() {
  // currentIndex is -1 when nothing is selected, so it is clamped to the first preset.
  const auto& preset = services::kBrowserPresets[static_cast<std::size_t>(std::max(0, choice_->currentIndex()))];
  const bool custom = preset.service_topic.empty();
  format_->setVisible(custom);
  service_->setVisible(custom);
  // A custom choice keeps whatever the fields hold. A preset overwrites the service and resets the
  // format to the default.
  if (custom) return;
  service_->setText(FromCp874(preset.service_topic));
  format_->setText(FromCp874(services::kDefaultDdeFormat));
}

// Fields that are hidden are still read back. All text is converted to CP874.
services::LinkCatcherSettings WebSetupDialog::settings() const {
  services::LinkCatcherSettings s;
  s.browser = ToCp874(browser_->text());
  s.app = ToCp874(choice_->currentText());
  s.dde_format = ToCp874(format_->text());
  s.dde_service = ToCp874(service_->text());
  s.purge = purge_->isChecked();
  s.enabled = catching_->isChecked();
  return s;
}

// ---- fetch options ------------------------------------------------------------------------

FetchOptionsDialog::FetchOptionsDialog(const windows::FetchSettings& s, QWidget* parent)
    : QDialog(parent), settings_(s) {
  setWindowTitle(FromCp874(windows::kFetchOptionsCaption));
  auto* form = new QFormLayout(this);
  // The range is set before the value, so stored values outside it are clamped. A time-out of 5000
  // shows as 3600.
  auto spin = [this](int value, int min, int max) {
    auto* box = new QSpinBox(this);
    box->setRange(min, max);
    box->setValue(value);
    return box;
  };
  time_out_ = spin(s.time_out, 0, 3600);
  delay_ = spin(s.scroll_delay, 1, 10000);
  step_ = spin(s.scroll_step, 1, 100);
  priority_ = new QComboBox(this);
  for (const std::string_view p : windows::kScrollPriorities) priority_->addItem(FromCp874(p));
  priority_->setCurrentIndex(s.scroll_priority);
  smooth_ = new QCheckBox("Smooth", this);
  smooth_->setChecked(s.smooth);
  smooth_->setEnabled(false);
  auto_pause_ = new QCheckBox("Pause in inactive windows", this);
  auto_pause_->setChecked(s.auto_pause);
  minimized_ = new QCheckBox("Fetch windows minimized", this);
  minimized_->setChecked(s.minimized);
  form->addRow("Time-out (s)", time_out_);
  form->addRow("Delay (ms)", delay_);
  form->addRow("Step", step_);
  form->addRow("Priority", priority_);
  form->addRow(smooth_);
  form->addRow(auto_pause_);
  form->addRow(minimized_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

// Starting from the stored copy carries through every field this dialog does not write, such as
// the disabled smooth flag.
windows::FetchSettings FetchOptionsDialog::settings() const {
  windows::FetchSettings s = settings_;
  s.time_out = time_out_->value();
  s.scroll_delay = std::max(1, delay_->value());
  s.scroll_step = step_->value();
  s.scroll_priority = priority_->currentIndex();
  s.auto_pause = auto_pause_->isChecked();
  s.minimized = minimized_->isChecked();
  return s;
}

// ---- the link catcher's window ------------------------------------------------------------

LinkCatcherWindow::LinkCatcherWindow(windows::WebLinks& web, std::filesystem::path settings_file, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), web_(web), settings_file_(std::move(settings_file)) {
  setObjectName("linkCatcher");
  setWindowTitle(FromCp874("เชื่อมโยงเว็บไซต์"_cp874));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QToolBar(this);
  layout->addWidget(bar);
  list_ = new QListWidget(this);
  layout->addWidget(list_, 1);
  // Each tool action gets its table name, which is how the connections below find it.
  for (const ToolButton& b : kToolButtons) {
    QAction* a = bar->addAction(FromCp874(b.caption));
    a->setObjectName(b.name);
    SetHint(a, b.hint);
  }
  // The lambdas keep a reference to the catcher, so the WebLinks object must outlive this window.
  services::LinkCatcher& catcher = web_.catcher();
  connect(action("close"), &QAction::triggered, this, &QWidget::close);
  connect(action("visit"), &QAction::triggered, this, [&catcher] { catcher.VisitSelected(); });
  connect(action("remove"), &QAction::triggered, this, [&catcher] { catcher.RemoveSelected(); });
  // ask_entry is read when the action fires, not when it is connected, so replacing it later takes
  // effect.
  connect(action("add"), &QAction::triggered, this, [this, &catcher] {
    if (const auto text = ask_entry("ใส่ชื่อเว็บ"_cp874, {})) catcher.Add(*text);
  });
  connect(action("edit"), &QAction::triggered, this, [this, &catcher] {
    // Edit does nothing unless the catcher has a selected entry.
    const auto current = catcher.SelectedEntry();
    if (!current) return;
    if (const auto text = ask_entry("แก้ชื่อเว็บ "_cp874, *current)) catcher.EditSelected(*text);
  });
  connect(action("setup"), &QAction::triggered, this, [this] { Setup(); });
  connect(list_, &QListWidget::itemDoubleClicked, this, [&catcher] { catcher.VisitSelected(); });
  // Both signals lead to SelectionChanged, which reads the current state, so a repeated call does
  // no harm.
  connect(list_, &QListWidget::currentRowChanged, this, [this] { SelectionChanged(); });
  connect(list_, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });

  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* menu = new QMenu(this);
  QAction* go = menu->addAction(FromCp874("โหลด url ในเว็บเบราเซอร์"_cp874));
  go->setObjectName("openInBrowser");
  connect(go, &QAction::triggered, this, [&catcher] { catcher.VisitSelected(); });
  QAction* fetch = menu->addAction(FromCp874("เอามา"_cp874));
  fetch->setObjectName("fetchEntry");
  // The fetch entry is created hidden, and nothing in this window shows it.
  fetch->setVisible(false);
  connect(fetch, &QAction::triggered, this, [this, &catcher] {
    if (const auto address = catcher.TakeSelectedForFetch())
      web_.FetchUrl(windows::FetchRequester::Frame(), *address, false, false);
  });
  // The click position is given in viewport coordinates and is mapped to the screen for popup.
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this, menu](const QPoint& at) { menu->popup(list_->viewport()->mapToGlobal(at)); });

  // The default entry dialog returns nothing on Cancel. The prompt and the text are converted from
  // and to CP874.
  ask_entry = [this](std::string_view prompt, std::string_view text) -> std::optional<std::string> {
    bool ok = false;
    const QString s =
        QInputDialog::getText(this, windowTitle(), FromCp874(prompt), QLineEdit::Normal, FromCp874(text), &ok);
    if (!ok) return std::nullopt;
    return ToCp874(s);
  };
  // The default runs the dialog modally. Setup then reads its result().
  run_setup = [](WebSetupDialog& d) { d.exec(); };
  resize(360, 240);
  Refresh();
}

// The destructor saves the window's place. SavePlace writes only while the window is visible.
LinkCatcherWindow::~LinkCatcherWindow() { SavePlace(); }

void LinkCatcherWindow::showEvent(QShowEvent* event) {
  // The place is read again on every show. An empty settings path skips this.
  if (!settings_file_.empty()) {
    if (const auto rect =
            windows::ReadWindowPosition(*config::IniFile::Open(settings_file_), services::kUrlCatcherPlacementSection))
      setGeometry(rect->x, rect->y, rect->w, rect->h);
  }
  QWidget::showEvent(event);
}

void LinkCatcherWindow::closeEvent(QCloseEvent* event) {
  SavePlace();
  QWidget::closeEvent(event);
}

void LinkCatcherWindow::SavePlace() {
  // A hidden window is not written. After closeEvent has saved, the destructor's call therefore
  // changes nothing.
  if (settings_file_.empty() || !isVisible()) return;
  const QRect g = geometry();
  (void)windows::WriteWindowPosition(*config::IniFile::Open(settings_file_), services::kUrlCatcherPlacementSection,
                                     {g.x(), g.y(), g.width(), g.height()});
}

// findChild searches all children by object name and returns null when the name is not found.
QAction* LinkCatcherWindow::action(const char* name) const { return findChild<QAction*>(name); }

void LinkCatcherWindow::Refresh() {
  // While this flag is set, SelectionChanged ignores the signals that takeItem and setCurrentRow
  // raise below. Otherwise they would write back to the catcher mid-refresh.
  refreshing_ = true;
  const services::LinkCatcher& catcher = web_.catcher();
  // Items are changed in place where they can be: this may run inside the list's own
  // signals (a double click that visits an entry).
  const auto& entries = catcher.entries();
  while (list_->count() > static_cast<int>(entries.size())) delete list_->takeItem(list_->count() - 1);
  // Example: 5 rows and 3 entries. The loop above deletes rows 4 and 3, then rows 0 to 2 get new
  // text only where it differs.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const QString text = FromCp874(entries[i]);
    if (static_cast<int>(i) < list_->count()) {
      if (list_->item(static_cast<int>(i))->text() != text) list_->item(static_cast<int>(i))->setText(text);
    } else {
      list_->addItem(text);
    }
  }
  if (catcher.selected())
    list_->setCurrentRow(static_cast<int>(*catcher.selected()));
  else
    list_->clearSelection();
  refreshing_ = false;
  // The buttons follow the catcher's selection. Visit, Remove and Edit need one.
  const bool selected = catcher.selected().has_value();
  action("visit")->setEnabled(selected);
  action("remove")->setEnabled(selected);
  action("edit")->setEnabled(selected);
}

void LinkCatcherWindow::SelectionChanged() {
  if (refreshing_) return;
  const int row = list_->currentRow();
  // currentRow can stay set after the selection is cleared, so the item must also be selected.
  const bool selected = row >= 0 && list_->currentItem() && list_->currentItem()->isSelected();
  web_.catcher().Select(selected ? std::optional<std::size_t>(static_cast<std::size_t>(row)) : std::nullopt);
}

void LinkCatcherWindow::Setup() {
  // The dialog lives on the stack. Its settings are applied only when it was accepted.
  WebSetupDialog dialog(web_.catcher().settings(), this);
  run_setup(dialog);
  if (dialog.result() == QDialog::Accepted) web_.catcher().ApplySettings(dialog.settings());
}

// ---- fetch windows ------------------------------------------------------------------------

FetchWindow::FetchWindow(windows::WebLinks& web, const windows::FetchJob& job, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint), job_(job) {
  setObjectName("fetchWindow");
  // The focus stays with the window the user works in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(FromCp874(windows::kFetchWindowCaption));
  // Closing deletes the window. The destroyed signal then lets DesktopWebView cancel the fetch.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  url_ = new QLabel(this);
  status_ = new QLabel(this);
  cps_ = new QLabel(this);
  cps_->setAlignment(Qt::AlignRight);
  cancel_ = new QPushButton(FromCp874(windows::kFetchCancelCaption), this);
  layout->addWidget(url_);
  auto* row = new QHBoxLayout;
  row->addWidget(status_, 1);
  row->addWidget(cps_);
  layout->addLayout(row);
  layout->addWidget(cancel_, 0, Qt::AlignRight);
  // The job is captured by reference, so the window must be gone before the job. FetchClosed
  // deletes it.
  connect(cancel_, &QPushButton::clicked, this, [&web, &job] { web.Cancel(job); });
  Update();
}

void FetchWindow::Update() {
  // The label texts come from the job's fetch, converted from CP874.
  url_->setText(FromCp874(job_.fetch->url_label()));
  status_->setText(FromCp874(job_.fetch->status_label()));
  cps_->setText(FromCp874(job_.fetch->cps_label()));
}

// ---- the web side's view ------------------------------------------------------------------

DesktopWebView::DesktopWebView(windows::WebLinks& web, const std::filesystem::path& settings_file, QWidget* frame)
    : web_(web), frame_(frame), catcher_(new LinkCatcherWindow(web, settings_file, frame)) {
  // The view is registered here and unregistered first thing in the destructor.
  web_.SetView(this);
}

DesktopWebView::~DesktopWebView() {
  web_.SetView(nullptr);
  // The map is moved out and emptied. The destroyed handlers are dropped before each delete, so no
  // fetch is cancelled and the map is not changed while the loop runs.
  const auto windows = std::move(windows_);
  windows_.clear();
  for (const auto& [job, window] : windows) {
    QObject::disconnect(window, &QObject::destroyed, nullptr, nullptr);
    delete window;
  }
}

FetchWindow* DesktopWebView::WindowOf(const windows::FetchJob& job) const {
  const auto it = windows_.find(&job);
  return it == windows_.end() ? nullptr : it->second;
}

void DesktopWebView::FetchOpened(const windows::FetchJob& job) {
  // The window has no parent. It lives until its fetch closes, the user closes it, or this view is
  // destroyed.
  auto* w = new FetchWindow(web_, job, nullptr);
  windows_[&job] = w;
  // Closing the window ends its fetch.
  QObject::connect(w, &QObject::destroyed, [this, key = &job] {
    windows_.erase(key);
    web_.Cancel(*key);
  });
  // The fetch settings decide whether new windows open minimized.
  if (web_.fetch_settings().minimized)
    w->showMinimized();
  else
    w->show();
}

void DesktopWebView::FetchChanged(const windows::FetchJob& job) {
  if (FetchWindow* w = WindowOf(job)) w->Update();
}

void DesktopWebView::FetchClosed(const windows::FetchJob& job) {
  // The handler is dropped before deleting, so a close from the web side does not cancel the fetch
  // a second time. A job with no window is ignored.
  if (FetchWindow* w = WindowOf(job)) {
    windows_.erase(&job);
    QObject::disconnect(w, &QObject::destroyed, nullptr, nullptr);
    delete w;
  }
}

void DesktopWebView::MessageBox(std::string_view text, std::string_view title) {
  // Shown without waiting: the fetch goes on ending meanwhile.
  auto* box = new QMessageBox(title == "Error" ? QMessageBox::Critical : QMessageBox::Information, FromCp874(title),
                              FromCp874(text), QMessageBox::Ok, frame_);
  box->setObjectName("webMessage");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

std::optional<std::filesystem::path> DesktopWebView::AskSaveFile(std::string_view title,
                                                                 const std::filesystem::path& preset) {
  // An empty result means the dialog was cancelled, which gives nothing. The chosen name is
  // converted with toStdString.
  const QString f = QFileDialog::getSaveFileName(frame_, FromCp874(title), QString::fromStdString(preset.string()),
                                                 "All Files (*.*)");
  if (f.isEmpty()) return std::nullopt;
  return std::filesystem::path(f.toStdString());
}

void DesktopWebView::Beep() { QApplication::beep(); }

// The catcher window redraws its list from the catcher's current entries.
void DesktopWebView::LinksChanged() { catcher_->Refresh(); }

}  // namespace torva::qt
