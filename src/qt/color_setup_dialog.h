#pragma once
// The colour set-up dialog over ColorSetupModel: the entry list, the 16-colour grid with
// its mark, the colour-mode group and a preview that follows every change at once.

#include <QDialog>

#include <array>
#include <functional>

#include "display/color_scheme.h"
#include "display/color_setup.h"

class QAbstractButton;
class QDialogButtonBox;
class QListWidget;
class QRadioButton;

namespace torva::qt {

class TextView;

class ColorSetupDialog final : public QDialog {
 public:
  explicit ColorSetupDialog(const display::ColorScheme& scheme, QWidget* parent = nullptr);

  const display::ColorSetupModel& model() const { return model_; }
  QListWidget* entryList() const { return entries_; }
  QAbstractButton* gridButton(int index) const { return grid_[static_cast<std::size_t>(index)]; }
  // The grid index that carries the mark, -1 when none does.
  int gridMark() const;
  QRadioButton* modeButton(int mode) const { return modes_[static_cast<std::size_t>(mode)]; }
  TextView* preview() const { return preview_; }
  QDialogButtonBox* buttons() const { return buttons_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  class Swatch;
  void EntrySelected(int entry);
  void Pick(int index);

  display::ColorSetupModel model_;
  QListWidget* entries_;
  std::array<QAbstractButton*, display::ColorSetupModel::kGridSize> grid_{};
  std::array<QRadioButton*, display::kColorModeCount> modes_{};
  TextView* preview_;
  QDialogButtonBox* buttons_;
  bool filled_ = false;
};

// Shows the dialog modally on a copy of `scheme`; OK writes the edit back and returns
// true. `test_hook` runs once the dialog is up (tests drive it and close it there).
bool EditColorScheme(display::ColorScheme& scheme, QWidget* parent = nullptr,
                     std::function<void(ColorSetupDialog&)> test_hook = {});

}  // namespace torva::qt
