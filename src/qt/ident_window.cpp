/*
 * Builds the ident server's tool window and keeps it in step with the server in both directions.
 * The constructor fills three edits and a check box from the server's settings. It wires each edit
 * to the matching server setter. It then installs two server callbacks: one appends log lines, the
 * other runs FollowServer. FollowServer copies the server's on/off state and user id back into the
 * window. The destructor clears both callbacks so the server cannot call into a deleted window.
 * The window's place is read from the settings file on its first show and written back only after
 * it has been shown.
 */
#include "qt/ident_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "config/ini_file.h"
#include "qt/qt_text.h"
#include "qt/text_view.h"
#include "text/cp874.h"
#include "windows/window_positions.h"

namespace torva::qt {

using namespace torva::text::literals;

namespace {
// The section of the settings file that keeps the window's place.
constexpr std::string_view kPlaceSection = "IdentServerForm";
}  // namespace

// Qt::Tool with the stay-on-top hint makes this a small floating window above its parent rather
// than a separate main window.
IdentWindow::IdentWindow(services::IdentServer& server, std::filesystem::path settings_file, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), server_(server), settings_file_(std::move(settings_file)) {
  setObjectName("identWindow");
  setWindowTitle(FromCp874("ยืนยันเซิฟเวอร์"_cp874));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  // Appends a label and then an edit to the shared row, so the row reads label, edit, label, edit,
  // label, edit in call order, with the check box added last.
  auto edit = [&](std::string_view label, const char* name, const std::string& value) {
    row->addWidget(new QLabel(FromCp874(label)));
    auto* e = new QLineEdit(FromCp874(value));
    e->setObjectName(name);
    // Typed input is capped at the server's per-value limit; with a single-byte code page one
    // character becomes one byte.
    e->setMaxLength(static_cast<int>(services::IdentSettings::kMaxValueBytes));
    row->addWidget(e);
    return e;
  };
  // A single copy of the settings seeds the edits; after this only typing or FollowServer changes
  // them.
  const services::IdentSettings s = server_.settings();
  user_id_ = edit("ไอเด็น"_cp874, "identUserId", s.user_id);
  system_ = edit("ระบบ"_cp874, "identSystem", s.system);
  port_ = edit("พอร์ท"_cp874, "identPort", s.port);
  active_ = new QCheckBox(FromCp874("ทำงาน"_cp874));
  active_->setObjectName("identActive");
  row->addWidget(active_);
  layout->addLayout(row);
  log_ = new TextView;
  log_->setObjectName("identLog");
  layout->addWidget(log_, 1);
  resize(520, 260);

  // The user id and system word apply to the next reply; the port to the next start.
  connect(user_id_, &QLineEdit::textEdited, this, [this](const QString& t) { server_.SetUserId(ToCp874(t)); });
  connect(system_, &QLineEdit::textEdited, this, [this](const QString& t) { server_.SetSystem(ToCp874(t)); });
  connect(port_, &QLineEdit::textEdited, this, [this](const QString& t) { server_.SetPortText(ToCp874(t)); });
  // clicked is emitted only for the user's own click, not for setChecked, so FollowServer checking
  // the box never starts or stops the server again.
  connect(active_, &QCheckBox::clicked, this, [this](bool on) { Switch(on); });
  // Assigning replaces any log handler the server had before this window existed.
  server_.on_log = [this](std::string_view line) { log_->AddLine(line); };
  server_.on_state_changed = [this] { FollowServer(); };
  // Brings the box and the edits' enabled state into line with the server before the window is
  // first shown.
  FollowServer();
}

IdentWindow::~IdentWindow() {
  // Cleared first so a log line or state change arriving during teardown has nowhere to go.
  server_.on_log = nullptr;
  server_.on_state_changed = nullptr;
}

void IdentWindow::Switch(bool on) {
  std::string error;
  // Only a failed switch reports anything; the error text is whatever the server put into error.
  if (!server_.SetActive(on, &error)) ReportStartFailure(error);
}

void IdentWindow::ReportStartFailure(const std::string& error) {
  // Carriage returns become line feeds so a multi-line server error shows as separate lines, e.g.
  // "a\rb" becomes "a\nb".
  const QString message = FromCp874(error).replace('\r', '\n');
  // When a handler is installed it receives the text instead of any message box being made.
  if (show_failure) {
    show_failure(message);
    return;
  }
  // Shown without waiting: the loop is never run from inside a handler.
  auto* box = new QMessageBox(QMessageBox::Warning, "TORVAXP", message, QMessageBox::Ok, this);
  box->setObjectName("identFailure");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->show();
}

void IdentWindow::FollowServer() {
  const bool on = server_.active();
  active_->setChecked(on);
  // The values are only read at reply or start time, so they are locked while the server runs.
  for (QLineEdit* e : {user_id_, system_, port_}) e->setEnabled(!on);
  // A user id given by /SET shows here too.
  const QString user = FromCp874(server_.user_id());
  // setText does not emit textEdited, so this does not echo back to the server; comparing first
  // leaves the cursor alone when nothing changed.
  if (user_id_->text() != user) user_id_->setText(user);
}

void IdentWindow::ShowAtPlace() {
  // Only the first show reads the stored place; later shows keep wherever the user last left the
  // window.
  if (!placed_) {
    placed_ = true;
    // With no stored place the constructor's 520 by 260 size stands.
    if (const auto rect = windows::ReadWindowPosition(*config::IniFile::Open(settings_file_), kPlaceSection))
      setGeometry(rect->x, rect->y, rect->w, rect->h);
  }
  show();
  raise();
  activateWindow();
}

void IdentWindow::SavePlace() {
  if (!placed_) return;  // never shown: the stored place stays
  // The current on-screen geometry is stored even when the window is hidden at the time.
  const QRect g = geometry();
  (void)windows::WriteWindowPosition(*config::IniFile::Open(settings_file_), kPlaceSection,
                                     {g.x(), g.y(), g.width(), g.height()});
}

}  // namespace torva::qt
