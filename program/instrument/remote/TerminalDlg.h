// The program's plain terminal (dialog 142): the user types an instrument command, sends it
// and reads the raw answer. On a serial connection it writes through the instrument library
// and polls the port every second; on USB and LAN it sends through the program's link and
// reads one answer 500 ms later.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "otdr/ui/dialogs.h"
#include "otdr/ui/messages.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kalviro {

// Every carriage return and every line feed of an answer becomes the pair CR LF, so "\r\n"
// shows as two line breaks.
std::string ExpandLineBreaks(std::string_view answer);

class CTerminalDlg : public otdr::ui::Dialog, public otdr::ui::MessageWindow {
  Q_OBJECT
 public:
  enum : uint32_t { kTimerId = 8, kPollMs = 1000, kAnswerDelayMs = 500 };
  enum : int { kCommandList = 1065, kSend = 1154, kAnswer = 1135, kNote = 1106 };
  static constexpr uint32_t kAnswerBytes = 890;
  static constexpr int kMaxCommandChars = 127;

  explicit CTerminalDlg(QWidget* parent = nullptr);
  ~CTerminalDlg() override;

  // Set when the dialog had to connect first.
  int32_t m_bConnectedHere = 0;

  intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnSend();
  void OnTimer();
  void ShowAnswer(const char* bytes, uint32_t length);
  // The port settings' time-out word of a serial connection.
  void SetSerialTimeOut(uint16_t ms);

  QComboBox* commands_;
  QPushButton* send_;
  QPlainTextEdit* answer_;
  QLabel* note_;
  QPushButton* close_;
};

}  // namespace kalviro
