/*
 * Runs the terminal dialog: it connects if needed, sends the typed line and shows what comes back.
 * On a serial port a timer set at opening polls for bytes all the time, whether or not something
 * was sent. On USB and LAN a timer is started just for a line with a question mark, and its first
 * usable tick reads one answer. OK leaves the connection open, Close ends it, and both stop the
 * timer first.
 */
#include "instrument/remote/TerminalDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

#include "instrument/remote/RemoteUi.h"
#include "instrument/OtdrConnection.h"
#include "instrument/ui/DialogItems.h"
#include "instrument/ui/InstrumentCommands.h"
#include "base/Profile.h"
#include "base/Prompts.h"

namespace kalviro {
namespace {

constexpr const char* kSection = "Modem";
constexpr const char* kSerialNote =
    "Pressione OK para deixar a porta COM aberta \n(sem trocar para velocidade de transferência!), ou Fechar!";
constexpr const char* kUsbNote = "Press OK to leave USB connection opened,\npress Close to close the connection.";
constexpr const char* kLanNote = "Press OK to leave LAN connection opened,\npress Close to close the connection.";
// The short time-out holds while the timer polls the serial port from the window thread; OnOK puts
// the normal one back.
constexpr uint16_t kTerminalTimeOut = 100;
constexpr uint16_t kNormalTimeOut = 15000;
constexpr int32_t kFirstByteMs = 3000;
constexpr int32_t kGapMs = 1000;

}  // namespace

std::string ExpandLineBreaks(std::string_view answer) {
  std::string out;
  // A character grows to two at most, so twice the size avoids any further allocation.
  out.reserve(answer.size() * 2);
  for (char c : answer) {
    if (c == '\r' || c == '\n') out += "\r\n";
    else out += c;
  }
  return out;
}

CTerminalDlg::CTerminalDlg(QWidget* parent) : Dialog(parent) {
  setWindowTitle(Qs("Terminal OTDR"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  commands_ = WithId(new QComboBox(this), kCommandList);
  commands_->setEditable(true);
  commands_->setInsertPolicy(QComboBox::NoInsert);
  commands_->lineEdit()->setMaxLength(kMaxCommandChars);
  commands_->setMinimumWidth(300);
  send_ = WithId(new QPushButton(Qs("&Enviar"), this), kSend);
  row->addWidget(commands_, 1);
  row->addWidget(send_);
  layout->addLayout(row);
  answer_ = WithId(new QPlainTextEdit(this), kAnswer);
  answer_->setReadOnly(true);
  answer_->setMinimumSize(420, 200);
  layout->addWidget(answer_, 1);
  note_ = WithId(new QLabel(Qs(kSerialNote), this), kNote);
  layout->addWidget(note_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = WithId(new QPushButton(Qs("OK"), this), otdr::ui::IDOK);
  close_ = WithId(new QPushButton(Qs("Fechar"), this), otdr::ui::IDCANCEL);
  close_->setEnabled(false);
  buttons->addWidget(ok);
  buttons->addWidget(close_);
  layout->addLayout(buttons);
  send_->setDefault(true);
  connect(send_, &QPushButton::clicked, this, [this] { OnSend(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(close_, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CTerminalDlg::~CTerminalDlg() = default;

bool CTerminalDlg::OnInitDialog() {
  Profile& profile = Profile::App();
  const std::string init = profile.GetString(kSection, "Init", "init");
  const std::string dial = profile.GetString(kSection, "Dial", "abort");
  const std::string hangup = profile.GetString(kSection, "Hangup", "prog:expl:exec \"scan\"");
  // The values are written back at once, so that defaults appear in the profile and can be edited
  // there.
  profile.WriteString(kSection, "Init", init);
  profile.WriteString(kSection, "Dial", dial);
  profile.WriteString(kSection, "Hangup", hangup);

  commands_->clear();
  for (const char* fixed : {"*idn?", "*opc?", "*rst", "syst:err?", "syst:comm:ser:baud?"})
    commands_->addItem(Qs(fixed));
  for (const std::string* stored : {&init, &dial, &hangup}) commands_->addItem(Qs(*stored));
  CenterDialog(this);

  COtdrConnection& c = g_otdrConnection;
  if (c.IsOpen()) {
    m_bConnectedHere = 0;
  } else {
    // A busy connection ends the set-up: no connection attempt, no timer, and Close stays
    // disabled.
    if (c.IsBusy()) return true;
    m_bConnectedHere = 1;
    ConnectIfDisconnected();
  }
  // Asked again after the attempt to connect, which may have failed.
  close_->setEnabled(c.IsOpen() != 0);
  // The link needs no polling timer; OnSend starts one for each query.
  if (c.m_bViaLink && c.m_pLink) {
    note_->setText(Qs(c.m_pLink->connectionKind == kTransportUsb ? kUsbNote : kLanNote));
    return true;
  }
  // The current settings are read first because SetSerialTimeOut changes one field and writes the
  // whole structure back.
  if (c.m_hComDev && OTDRCOMGetPortSettings(c.m_hComDev, &c.m_portSettings) >= 0) {
    SetSerialTimeOut(kTerminalTimeOut);
    if (!SetTimer(kTimerId, kPollMs)) MessageBoxText("Can't set TERMINAL timer", "", MB_OK | MB_ICONHAND);
  }
  return true;
}

void CTerminalDlg::SetSerialTimeOut(uint16_t ms) {
  COtdrConnection& c = g_otdrConnection;
  if (c.m_bViaLink || !c.m_hComDev) return;
  c.m_portSettings.TimeOut = ms;
  OTDRCOMSetupPort(c.m_hComDev, c.m_portSettings);
}

void CTerminalDlg::OnSend() {
  COtdrConnection& c = g_otdrConnection;
  if (c.IsBusy()) return;
  std::string command = ToInstrument(commands_->currentText());
  // The line goes out whole or not at all: a line end inside would send commands unseen.
  if (HasLineEnd(command) || std::memchr(command.data(), 0, command.size())) return;
  // The limit applies to the bytes after conversion; with the line end added, at most 129 bytes go
  // out.
  if (command.size() > static_cast<size_t>(kMaxCommandChars)) command.resize(kMaxCommandChars);
  command += "\r\n";
  answer_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  answer_->clear();
  if (c.IsBusy() || !c.IsOpen()) return;
  if (c.m_bViaLink) {
    // The timer starts before the command is sent, so a query whose answer could not be fetched is
    // not sent at all. A command without a question mark expects no answer and starts none.
    if (command.find('?') != std::string::npos && !SetTimer(kTimerId, kAnswerDelayMs)) {
      MessageBoxText("Can't set TERMINAL timer. \nSCPI command not sent!", "", MB_OK | MB_ICONHAND);
      return;
    }
    LinkSendCommand(c.m_pLink, command.c_str(), -1, "UNKNOWN");
    return;
  }
  OTDRCOMSendMessage(c.m_hComDev, command.data(), static_cast<uint32_t>(command.size()));
}

intptr_t CTerminalDlg::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t) {
  if (msg == otdr::ui::WM_TIMER && wParam == kTimerId) OnTimer();
  return 0;
}

void CTerminalDlg::OnTimer() {
  COtdrConnection& c = g_otdrConnection;
  // A busy connection leaves the timer running, so the next tick tries again.
  if (c.IsBusy()) return;
  char buffer[kAnswerBytes] = {};
  uint32_t length = 0;
  if (c.m_bViaLink) {
    // One read for each query: without this the timer would go on and wait for answers nobody
    // asked for.
    KillTimer(kTimerId);
    if (!c.IsOpen()) return;
    // One byte less than the buffer, which was zeroed, so the text stays terminated.
    length = kAnswerBytes - 1;
    LinkReadAnswer(c.m_pLink, buffer, &length, kFirstByteMs, kGapMs);
  } else {
    if (!c.IsOpen()) return;
    length = kAnswerBytes;
    // A failed read that still delivered bytes is shown; just a failure without any is dropped.
    if (OTDRCOMReadPortDirect(c.m_hComDev, buffer, &length) < 0 && length == 0) return;
  }
  // Only what the buffer holds counts, up to the first zero byte.
  length = static_cast<uint32_t>(strnlen(buffer, std::min<uint32_t>(length, kAnswerBytes - 1)));
  if (length == 0) return;
  ShowAnswer(buffer, length);
}

void CTerminalDlg::ShowAnswer(const char* bytes, uint32_t length) {
  // The edit box shows a CR LF pair as one line break.
  QString text = FromInstrument(ExpandLineBreaks(std::string_view(bytes, length)));
  // The pairs become single breaks for the control. An answer "a\r\nb" was expanded to
  // "a\r\n\r\nb" and so shows with an empty line between a and b.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  answer_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  answer_->setPlainText(text);
}

void CTerminalDlg::OnOK() {
  KillTimer(kTimerId);
  // Has an effect on a serial connection only, which stays open and needs its normal time-out for
  // the rest of the program.
  SetSerialTimeOut(kNormalTimeOut);
  EndDialog(otdr::ui::IDOK);
}

void CTerminalDlg::OnCancel() {
  // Stopped before the connection is closed, so that no further tick reads from it.
  KillTimer(kTimerId);
  DisconnectIfConnected();
  EndDialog(otdr::ui::IDCANCEL);
}

}  // namespace kalviro
