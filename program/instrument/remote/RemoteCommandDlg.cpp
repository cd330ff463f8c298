/*
 * Sends a command picked from a list to the connected instrument and shows its raw answer; a
 * second dialog has the instrument reclaim storage and reports the space. In the first, the combo
 * box index selects the command bytes, OnSend passes them through the link or through m_hComDev,
 * and command and answer go to the result box and to a state object that outlives the dialog. The
 * second locks its controls, runs two calls in order and turns the numbers into kilobytes. Both
 * use g_otdrConnection and refuse to close while work is under way.
 */
#include "instrument/remote/RemoteCommandDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "instrument/remote/RemoteUi.h"
#include "instrument/OtdrConnection.h"
#include "instrument/ui/DialogItems.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"

namespace kalviro {
namespace {

enum : int { IDS_RECLAIMING = 478, IDS_RECLAIM_TIMED_OUT = 479, IDS_RECLAIMED = 480 };
constexpr int kFirstWithCommand = 8;
constexpr int32_t kLinkFirstByteMs = 3000;
constexpr int32_t kLinkGapMs = 1000;

// What the result box shows: a CR LF pair is one line break; other line-end bytes too.
QString ShownText(const std::string& bytes) {
  QString text = FromInstrument(bytes);
  // The pair has to go first: replacing single CRs before it would turn "OK\r\n" into two line
  // breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  return text;
}

}  // namespace

// The position is the command number. RemoteCommandBytes switches on it and OnSend tests for 16
// and 17, so moving or inserting a name here changes what the following entries send.
const char* const kRemoteCommandNames[kRemoteCommandCount] = {
    "Directory", "Change Directory", "Delete File", "Load File", "Change Storage Device",
    "Rename Current Trace", "Get Current Trace Name", "Save  File", "Get Current Directory",
    "Get Current Device", "Get Free Storage Space", "Get Unit Version", "Get Unit Options",
    "Get Unit Identity", "Reclaim Flash", "Check Error Queue", "Set Keyboard Mode", "End Keyboard Mode"};

// An index without bytes of its own, including -1 for no selection, gives an empty string, which
// OnSend takes as nothing to send.
std::string RemoteCommandBytes(int index, bool newFirmware) {
  switch (index) {
    case 8: return "MMEM:CDIR?\r\n";
    case 9: return "MMEM:MSIS?\r\n";
    case 10: return "MMEM:FREE?\r\n";
    case 11: return Format("%s%s\r\n", "SYST:", "VERS?");
    case 12: return "*OPT?\n\r\n";
    case 13: return "*IDN?\n\r\n";
    case 14: return "MMEM:FREE\r\n";
    case 15: return "SYST:ERR?\r\n";
    case 16: return "KEYB\r\n";
    // Keyboard mode ends with Ctrl+Z (0x1A) on newer firmware and with "#" on older; OnSend draws
    // the line at 2.8.
    case 17: return newFirmware ? std::string("\x1a\r\n") : std::string("#\r\n");
    default: return {};
  }
}

// One object serves the whole run. The dialog keeps a reference to it, so the last command,
// parameters and result are there again when it is reopened.
RemoteCommandState& RemoteCommandValues() {
  static RemoteCommandState state;
  return state;
}

// ---- remote command (121) ------------------------------------------------------------------

CRemoteCommandDlg::CRemoteCommandDlg(QWidget* parent) : Dialog(parent), state_(RemoteCommandValues()) {
  setWindowTitle(Qs("Enviar comando OTDR remoto"));
  auto* layout = new QGridLayout(this);
  command_ = WithId(new QComboBox(this), kCommand);
  for (const char* name : kRemoteCommandNames) command_->addItem(Qs(name));
  command_->setMaxVisibleItems(kRemoteCommandCount);
  parameterA_ = WithId(new QLineEdit(this), kParameterA);
  parameterB_ = WithId(new QLineEdit(this), kParameterB);
  result_ = WithId(new QPlainTextEdit(this), kResult);
  result_->setReadOnly(true);
  result_->setMinimumSize(360, 120);
  send_ = WithId(new QPushButton(Qs("&Enviar"), this), kSend);
  auto* close = WithId(new QPushButton(Qs("Fechar"), this), otdr::ui::IDCANCEL);
  layout->addWidget(new QLabel(Qs("Comando:"), this), 0, 0);
  layout->addWidget(command_, 0, 1);
  layout->addWidget(send_, 0, 2);
  layout->addWidget(new QLabel(Qs("Parâmetro A:"), this), 1, 0);
  layout->addWidget(parameterA_, 1, 1);
  layout->addWidget(new QLabel(Qs("Parâmetro B:"), this), 2, 0);
  layout->addWidget(parameterB_, 2, 1);
  layout->addWidget(new QLabel(Qs("Resultado:"), this), 3, 0);
  layout->addWidget(result_, 4, 0, 1, 3);
  layout->addWidget(close, 5, 2);
  send_->setDefault(true);
  connect(send_, &QPushButton::clicked, this, [this] { OnSend(); });
  connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CRemoteCommandDlg::OnInitDialog() {
  UpdateData(false);
  CenterDialog(this);
  return true;
}

// Copies the widgets into the state when save is true, else the state into the widgets. The result
// is only copied outwards, because OnSend stores it itself.
void CRemoteCommandDlg::UpdateData(bool save) {
  if (save) {
    state_.command = command_->currentIndex() < 0 ? QString() : command_->currentText();
    state_.parameterA = parameterA_->text();
    state_.parameterB = parameterB_->text();
    return;
  }
  // A stored text that is not in the list, such as an empty one, gives index -1 and so no
  // selection.
  command_->setCurrentIndex(command_->findText(state_.command));
  parameterA_->setText(state_.parameterA);
  parameterB_->setText(state_.parameterB);
  result_->setPlainText(ShownText(ToInstrument(state_.result)));
}

void CRemoteCommandDlg::OnSend() {
  COtdrConnection& c = g_otdrConnection;
  if (c.IsBusy()) return;
  send_->setEnabled(false);
  UpdateData(true);
  const int index = command_->currentIndex();
  const std::string command = RemoteCommandBytes(index, c.IsFirmwareAtLeast(2.8) != 0);
  if (command.empty()) {
    send_->setEnabled(true);
    return;
  }
  if (index == 16) state_.keyboardMode = 1;
  if (index == 17) state_.keyboardMode = 0;
  // Shown before sending; it remains as the whole result when no answer comes.
  state_.result = FromInstrument(command);
  result_->setPlainText(ShownText(command));
  // Filled with zeros, so a buffer that no call has written to counts as an empty answer below.
  char answer[kAnswerBytes] = {};
  uint32_t length = kAnswerBytes;
  if (c.m_bViaLink) {
    // USB and LAN: the same command through the program's link.
    length = 0;
    // length stays 0 unless the link is open and has taken the command, so a failed send adds no
    // answer.
    if (c.IsOpen() && LinkSendCommand(c.m_pLink, command.c_str(), -1, "UNKNOWN") == 0) {
      // Offers one byte less than the buffer holds, which leaves room for the terminating zero.
      length = kAnswerBytes - 1;
      LinkReadAnswer(c.m_pLink, answer, &length, kLinkFirstByteMs, kLinkGapMs);
    }
  } else if (OTDRCOMSendMessage(c.m_hComDev, command.data(), static_cast<uint32_t>(command.size())) >= 0) {
    OTDRCOMReceiveMessageResponse(c.m_hComDev, answer, &length);
  } else {
    length = 0;
  }
  // Ends the answer at its first zero byte and leaves the last byte of the buffer out, whatever
  // length the receiving call reported.
  length = static_cast<uint32_t>(strnlen(answer, std::min<uint32_t>(length, kAnswerBytes - 1)));
  if (length > 0) {
    // Command and answer appear together: "SYST:ERR?\r\n" followed by "0\r\n" shows as two lines.
    const std::string shown = command + std::string(answer, length);
    state_.result = FromInstrument(shown);
    result_->setPlainText(ShownText(shown));
  }
  send_->setEnabled(true);
}

void CRemoteCommandDlg::OnCancel() {
  if (g_otdrConnection.IsBusy()) return;
  EndDialog(otdr::ui::IDCANCEL);
}

// ---- reclaim space (123) -------------------------------------------------------------------

CReclaimSpaceDlg::CReclaimSpaceDlg(QWidget* parent) : Dialog(parent) {
  setWindowTitle(Qs("Solicitar espaço livre"));
  auto* layout = new QHBoxLayout(this);
  text_ = WithId(new QLabel(Qs("Tiva-OTDR:\n\nSolicitar espaço livre?"), this), kText);
  text_->setMinimumSize(260, 90);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(text_, 1);
  auto* column = new QVBoxLayout;
  reclaim_ = WithId(new QPushButton(Qs("&Recuperar"), this), kReclaim);
  close_ = WithId(new QPushButton(Qs("&Fechar"), this), otdr::ui::IDCANCEL);
  auto* help = WithId(new QPushButton(Qs("Aj&uda"), this), kHelp);
  column->addWidget(reclaim_);
  column->addWidget(close_);
  column->addWidget(help);
  column->addStretch();
  layout->addLayout(column);
  reclaim_->setDefault(true);
  connect(reclaim_, &QPushButton::clicked, this, [this] { OnReclaim(); });
  connect(close_, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(help, &QPushButton::clicked, this, [] {
    // The connection help file beside the program, when it is there.
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/OTDRCONN.HLP");
    if (QFileInfo::exists(file)) QDesktopServices::openUrl(QUrl::fromLocalFile(file));
  });
}

// Takes the wait cursor back if the dialog goes away while still busy.
CReclaimSpaceDlg::~CReclaimSpaceDlg() { SetBusy(false); }

bool CReclaimSpaceDlg::OnInitDialog() {
  CenterDialog(this);
  m_bBusy = 0;
  return true;
}

void CReclaimSpaceDlg::SetBusy(bool busy) {
  // Qt stacks override cursors, so each one set needs exactly one restore. Ignoring a state that
  // is already in force keeps them paired and lets the destructor call this at any time.
  if (busy == (m_bBusy != 0)) return;
  m_bBusy = busy ? 1 : 0;
  if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

void CReclaimSpaceDlg::OnReclaim() {
  // reclaim_ is not enabled again below, so an opened dialog runs one reclaim.
  reclaim_->setEnabled(false);
  close_->setEnabled(false);
  SetBusy(true);
  setEnabled(false);
  text_->setText(Qs(LoadStr(IDS_RECLAIMING)));
  // Paints at once, since a queued paint might not run before the calls below have finished.
  text_->repaint();

  COtdrConnection& c = g_otdrConnection;
  int32_t first = 0, second = 0;
  // Each step runs only if the one before it succeeded, so the free space is not asked for after a
  // failed reclaim.
  bool ok = c.ReclaimSpace() >= 0;
  ok = ok && c.GetFreeSpace(&first, &second) >= 0;
  // An instrument that stayed silent leaves both numbers 0: no storage was reported.
  ok = ok && (first != 0 || second != 0);

  // Enabled by itself as well, because enabling the dialog does not enable a child that was
  // disabled on its own.
  close_->setEnabled(true);
  setEnabled(true);
  SetBusy(false);
  if (ok) {
    // Widened before adding, since the sum can exceed 32 bits: with both numbers at 2,000,000,000
    // the results are 1953125 and 3906250. The loaded string has to take these two as long values,
    // in this order.
    const int64_t kilobytes = static_cast<int64_t>(first) / 1024;
    const int64_t totalKilobytes = (static_cast<int64_t>(first) + second) / 1024;
    text_->setText(Qs(Format(LoadStr(IDS_RECLAIMED).c_str(), static_cast<long>(kilobytes),
                             static_cast<long>(totalKilobytes))));
  } else {
    text_->setText(Qs(LoadStr(IDS_RECLAIM_TIMED_OUT)));
  }
  // The focus goes to the button that can still be used.
  close_->setFocus();
}

void CReclaimSpaceDlg::OnCancel() {
  if (m_bBusy) return;  // the instrument is reclaiming: stay until it answers again
  EndDialog(otdr::ui::IDCANCEL);
}

}  // namespace kalviro
