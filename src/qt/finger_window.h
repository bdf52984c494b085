#pragma once
// The finger and name-lookup tool window: an address box with the addresses fingered
// before, the Finger, DNS and clear buttons, the state of the request and its lines.
// The buttons are off while a request runs. The history is read when the window is made
// and kept when it goes.

#include <QWidget>

#include <filesystem>
#include <memory>

#include "services/finger_client.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace torva::qt {

class TextView;

class FingerWindow final : public QWidget, private services::LookupOutput {
 public:
  // `settings_file` ("vizerazo.ini") holds the history.
  FingerWindow(net::SocketLayer& sockets, std::filesystem::path settings_file, QWidget* parent = nullptr);
  ~FingerWindow() override;

  QComboBox* addressBox() const { return address_; }
  QToolButton* fingerButton() const { return finger_; }
  QToolButton* dnsButton() const { return dns_; }
  QToolButton* clearButton() const { return clear_; }
  QLabel* stateLabel() const { return state_; }
  TextView* output() const { return view_; }
  services::FingerClient& client() { return *client_; }

 private:
  void Line(display::Category category, std::string_view text) override;
  void Separator() override;
  void FillHistory();

  std::filesystem::path settings_file_;
  services::FingerHistory history_;
  std::unique_ptr<services::FingerClient> client_;
  QComboBox* address_;
  QToolButton* finger_;
  QToolButton* dns_;
  QToolButton* clear_;
  QLabel* state_;
  TextView* view_;
};

}  // namespace torva::qt
