/*
 * Runs a modal colour editor over a ColorSetupModel that holds its own copy of the scheme, and
 * mirrors that model in the widgets. Selecting an entry asks the model for that entry's grid mark
 * and checks the matching swatch. Clicking a swatch picks that colour through the model, repaints
 * the preview with the new scheme and re-reads the mark. A colour-mode radio sets the mode and
 * repaints the preview too. EditColorScheme copies the model's scheme back only on OK.
 */
#include "qt/color_setup_dialog.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "qt/qt_text.h"
#include "qt/text_view.h"

namespace torva::qt {

using display::ColorSetupModel;

namespace {
// Resolves a scheme colour to its RGB triple through display::ResolveColor, then builds the QColor
// from it.
QColor ToQColor(display::TColor c) {
  const display::Rgb rgb = display::ResolveColor(c);
  return QColor(rgb.r, rgb.g, rgb.b);
}
}  // namespace

// One cell of the colour grid; the checked cell carries the mark, in black or white
// against its own colour.
class ColorSetupDialog::Swatch final : public QAbstractButton {
 public:
  // Checkable so that one cell at a time can show the mark; strong focus lets the keyboard reach
  // each cell.
  Swatch(QColor color, QWidget* parent) : QAbstractButton(parent), color_(color) {
    setCheckable(true);
    setFixedSize(28, 22);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  // The fill sits one pixel in from the edge, inside a frame in the palette's dark colour. A
  // checked cell gets a second frame 3 pixels further in, black on colours with lightness above
  // 128 and white on darker ones, so the mark stays visible on any cell.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect r = rect().adjusted(1, 1, -2, -2);
    p.fillRect(r, color_);
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(r);
    if (!isChecked()) return;
    const QColor mark = color_.lightness() > 128 ? Qt::black : Qt::white;
    p.setPen(QPen(mark, 2));
    p.drawRect(r.adjusted(3, 3, -3, -3));
  }

 private:
  QColor color_;
};

ColorSetupDialog::ColorSetupDialog(const display::ColorScheme& scheme, QWidget* parent)
    : QDialog(parent), model_(scheme) {
  setWindowTitle("Color Setup");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  entries_ = new QListWidget(this);
  for (int e = 0; e < ColorSetupModel::kEntryCount; ++e) entries_->addItem(FromCp874(ColorSetupModel::EntryName(e)));
  entries_->setMinimumWidth(160);
  top->addWidget(entries_, 1);

  auto* side = new QVBoxLayout;
  auto* grid = new QGridLayout;
  grid->setSpacing(2);
  // Eight cells to a row: index i goes to row i/8, column i%8, so index 11 lands at row 1, column
  // 3. Each click hands its own index to Pick.
  for (int i = 0; i < ColorSetupModel::kGridSize; ++i) {
    auto* cell = new Swatch(ToQColor(ColorSetupModel::GridColors()[static_cast<std::size_t>(i)]), this);
    grid_[static_cast<std::size_t>(i)] = cell;
    grid->addWidget(cell, i / 8, i % 8);
    connect(cell, &QAbstractButton::clicked, this, [this, i] { Pick(i); });
  }
  side->addLayout(grid);
  auto* group = new QGroupBox(FromCp874(ColorSetupModel::ColorModeGroupCaption()), this);
  auto* group_layout = new QVBoxLayout(group);
  for (int m = 0; m < display::kColorModeCount; ++m) {
    auto* radio = new QRadioButton(FromCp874(ColorSetupModel::ColorModeCaption(m)), group);
    modes_[static_cast<std::size_t>(m)] = radio;
    // The radio is checked before its toggled handler is connected, so this first check never
    // reaches the handler, which uses preview_ before it is made.
    radio->setChecked(m == model_.Scheme().color_mode);
    group_layout->addWidget(radio);
    connect(radio, &QRadioButton::toggled, this, [this, m](bool on) {
      // toggled fires both for the radio switched off and for the one switched on; only the one
      // switched on updates the model.
      if (!on) return;
      model_.SetColorMode(m);
      preview_->scroller().SetColorScheme(model_.Scheme());
    });
  }
  side->addWidget(group);
  side->addStretch(1);
  top->addLayout(side);
  layout->addLayout(top);

  preview_ = new TextView(this);
  preview_->setMinimumSize(420, 260);
  auto& scroller = preview_->scroller();
  scroller.SetShowTags(true);
  scroller.SetUseTimeStamps(false);
  scroller.SetColorScheme(model_.Scheme());
  // No OnURLClick: a link in the preview is only shown, never followed. The lines come
  // with the first showing, wrapped to the preview's real width.
  layout->addWidget(preview_, 1);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons_);

  // The handler is connected before the first row is set. EntrySelected(0) is also called
  // directly, so the grid carries the first entry's mark whether or not setCurrentRow reports a
  // change.
  connect(entries_, &QListWidget::currentRowChanged, this, [this](int row) { EntrySelected(row); });
  entries_->setCurrentRow(0);
  EntrySelected(0);
}

void ColorSetupDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The lines are added on the first show only; a later show keeps them instead of adding them
  // again.
  if (filled_) return;
  filled_ = true;
  for (const std::string& line : ColorSetupModel::PreviewLines()) preview_->AddLine(line);
  preview_->scroller().SetScrollPosition(0);  // the categories from the first
}

int ColorSetupDialog::gridMark() const {
  // Scans in grid order and returns the first checked cell.
  for (int i = 0; i < ColorSetupModel::kGridSize; ++i)
    if (grid_[static_cast<std::size_t>(i)]->isChecked()) return i;
  return -1;
}

void ColorSetupDialog::EntrySelected(int entry) {
  // A row of -1 (no current item) is ignored. A model mark of -1 leaves every cell unchecked.
  if (entry < 0) return;
  model_.SelectEntry(entry);
  const int mark = model_.GridMark();
  for (int i = 0; i < ColorSetupModel::kGridSize; ++i) grid_[static_cast<std::size_t>(i)]->setChecked(i == mark);
}

void ColorSetupDialog::Pick(int index) {
  // The model stores the picked colour for the selected entry, so the preview is given the whole
  // scheme again.
  model_.PickGridColor(index);
  preview_->scroller().SetColorScheme(model_.Scheme());
  EntrySelected(model_.SelectedEntry());  // the mark moves to the picked colour
}

bool EditColorScheme(display::ColorScheme& scheme, QWidget* parent, std::function<void(ColorSetupDialog&)> test_hook) {
  ColorSetupDialog dialog(scheme, parent);
  // The zero-delay timer runs the hook from inside exec()'s event loop once the dialog is up.
  // Capturing dialog and test_hook by reference holds because exec() blocks until the dialog
  // closes.
  if (test_hook) QTimer::singleShot(0, &dialog, [&dialog, &test_hook] { test_hook(dialog); });
  if (dialog.exec() != QDialog::Accepted) return false;
  scheme = dialog.model().Scheme();
  return true;
}

}  // namespace torva::qt
