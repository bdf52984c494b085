#pragma once
// The channel mode dialog: a box per mode the model keeps, the key and the limit, and
// the topic. OK hands the boxes to the member actions.

#include <QDialog>

#include <string>
#include <string_view>

#include "windows/channel_modes.h"

class QCheckBox;
class QLineEdit;

namespace torva::qt {

class ModeDialog final : public QDialog {
 public:
  ModeDialog(std::string_view channel, const windows::ChannelModes& modes, std::string_view topic,
             QWidget* parent = nullptr);

  windows::ChannelModes modes() const;
  std::string topic() const;
  // The box of a mode letter (s t i m n p k l), or nullptr.
  QCheckBox* box(char letter) const;
  QLineEdit* keyEdit() const { return key_; }
  QLineEdit* limitEdit() const { return limit_; }
  QLineEdit* topicEdit() const { return topic_; }

 private:
  static constexpr std::string_view kLetters = "stimnpkl";
  QCheckBox* boxes_[kLetters.size()];
  QLineEdit* key_;
  QLineEdit* limit_;
  QLineEdit* topic_;
};

}  // namespace torva::qt
