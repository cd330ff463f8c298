// Two small dialogs that send fixed instrument commands: the remote command dialog (121),
// which sends one of 18 named commands and shows the answer, and the reclaim-space dialog
// (123), which asks a handheld instrument to reclaim the free space of its flash memory.
// Their values live for the whole run: each opening shows what the last one left.
#pragma once
#include <QString>

#include <cstdint>
#include <string>

#include "otdr/ui/dialogs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kalviro {

// The names of the remote command list, in list order.
constexpr int kRemoteCommandCount = 18;
extern const char* const kRemoteCommandNames[kRemoteCommandCount];

// The bytes sent for list entry index; empty for an entry without a command (0 to 7) or an
// index outside the list. newFirmware: 2.8 or later, where the byte 0x1A ends keyboard mode.
std::string RemoteCommandBytes(int index, bool newFirmware);

// The values of the remote command dialog that outlive it.
struct RemoteCommandState {
  QString command = QStringLiteral("Get Unit Options");
  QString parameterA, parameterB;
  QString result = QStringLiteral("<none>");
  int32_t keyboardMode = 0;  // set by "Set Keyboard Mode", cleared by "End Keyboard Mode"
};
RemoteCommandState& RemoteCommandValues();

class CRemoteCommandDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  enum : int { kCommand = 1129, kParameterA = 1130, kParameterB = 1131, kResult = 1135, kSend = 1154 };
  static constexpr uint32_t kAnswerBytes = 890;

  explicit CRemoteCommandDlg(QWidget* parent = nullptr);

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  void OnSend();
  // Exchanges the values with the controls: save true reads them.
  void UpdateData(bool save);

  RemoteCommandState& state_;
  QComboBox* command_;
  QLineEdit* parameterA_;
  QLineEdit* parameterB_;
  QPlainTextEdit* result_;
  QPushButton* send_;
};

class CReclaimSpaceDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  enum : int { kReclaim = 1169, kText = 1072, kHelp = 1054 };

  explicit CReclaimSpaceDlg(QWidget* parent = nullptr);
  ~CReclaimSpaceDlg() override;

  int32_t m_bBusy = 0;

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  void OnReclaim();
  void SetBusy(bool busy);

  QLabel* text_;
  QPushButton* reclaim_;
  QPushButton* close_;
};

}  // namespace kalviro
