// The terminal and the instrument utilities against the test instrument: a handheld over a
// pseudo-terminal (COM3) and a mainframe over TCP.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "tests/instrumentui/InstrumentUiFixture.h"
#include "instrument/OtdrConnection.h"
#include "instrument/remote/KeyboardModeDlg.h"
#include "instrument/remote/RemoteCommandDlg.h"
#include "instrument/remote/TerminalDlg.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "sim_process.h"

using namespace kalviro;

namespace {

// The tests drive the dialogs against a simulated instrument and check the bytes it received.
// Order matters: StartSim comes first, since the serial path and the TCP port come from the
// running simulator, then StartProgram, then UseSerial or UseTcp, which write into app, and last
// Connect, unless the command under test connects by itself.
class RemoteE2e : public InstrumentUiTest {
 protected:
  void TearDown() override {
    // The program goes down first, while the instrument at the other end of its line is still
    // running.
    InstrumentUiTest::TearDown();
    sim.stop();
  }

  void StartSim(const std::string& kind, bool pty, std::vector<std::string> extra = {}) {
    otdrsim::SimProcess::Options o;
    o.kind = kind;
    o.tcp = !pty;
    o.pty = pty;
    o.extra = std::move(extra);
    std::string error;
    // A failed ASSERT in a helper returns only from the helper, so the test itself goes on after
    // it. The same holds for Connect.
    ASSERT_TRUE(sim.start(o, &error)) << error;
  }
  // The stored connection settings: COM3 at 57600 baud, or the test instrument's TCP port.
  void UseSerial() {
    app->m_bTcpActive = app->m_bUsbActive = false;
    // The port number counts from zero: 2 is COM3.
    app->m_nComPort = 2;
    app->m_strSerialDevice = sim.ptyPath();  // the instrument's line stands for COM3
    app->m_nTransferBaud = 57600;
  }
  void UseTcp() {
    app->m_bTcpActive = true;
    app->m_bUsbActive = false;
    app->m_strActiveHost = "127.0.0.1";
    app->m_strActivePort = sim.tcpPortText();
  }
  void Connect() {
    Command(cmd::kConnect);
    ASSERT_TRUE(app->m_bConnected) << StatusText();
  }

  // Sends the remote command of that name; answers the result box's text.
  QString RemoteCommand(CRemoteCommandDlg* d, const char* name) {
    DlgItem<QComboBox>(d, CRemoteCommandDlg::kCommand)->setCurrentText(QString::fromUtf8(name));
    // Cleared after the choice and before the click, so that received() holds just this command's
    // bytes. The answer is in the result box by the time click returns, so no pumping is needed.
    sim.clear();
    Button(d, CRemoteCommandDlg::kSend)->click();
    return DlgItem<QPlainTextEdit>(d, CRemoteCommandDlg::kResult)->toPlainText();
  }

  static QPushButton* Button(QWidget* d, int id) { return DlgItem<QPushButton>(d, id); }
  static QString Answer(QWidget* d) { return DlgItem<QPlainTextEdit>(d, CTerminalDlg::kAnswer)->toPlainText(); }
  // Unlike RemoteCommand, this returns before the answer is there; callers pump the event loop
  // until Answer shows it.
  static void Send(QWidget* d, const char* command) {
    DlgItem<QComboBox>(d, CTerminalDlg::kCommandList)->setCurrentText(QString::fromUtf8(command));
    Button(d, CTerminalDlg::kSend)->click();
  }

  otdrsim::SimProcess sim;
};

}  // namespace

TEST_F(RemoteE2e, SerialTerminalConnectsFirstAndPollsTheAnswer) {
  StartSim("handheld", true);
  StartProgram();
  UseSerial();
  bool answered = false;
  // There is no Connect before this: the terminal opens the connection itself and notes that in
  // m_bConnectedHere.
  WhenDialog<CTerminalDlg>([&](CTerminalDlg* d) {
    EXPECT_TRUE(app->m_bConnected);
    EXPECT_EQ(d->m_bConnectedHere, 1);
    EXPECT_TRUE(d->HasTimer(CTerminalDlg::kTimerId));
    // The read time-out is down to 100 while the terminal polls; the last check of this test sees
    // 15000 once it has closed.
    EXPECT_EQ(g_otdrConnection.m_portSettings.TimeOut, 100);
    EXPECT_TRUE(Button(d, otdr::ui::IDCANCEL)->isEnabled());
    sim.clear();
    Send(d, "*idn?");
    answered = PumpUntil([d] { return Answer(d).contains("R7210"); }, 8000);
    EXPECT_EQ(sim.received(), "*idn?\r\n");
    SavePicture(d, "remote_terminal_serial.png");
    // A, CR LF, B (the line's last byte is the answer's end): A, two line breaks, B.
    sim.control("send 410d0a420a");
    // The whole box is compared, so the identity answer must be gone from it. CR and LF each
    // become a line break, and the final LF is dropped.
    EXPECT_TRUE(PumpUntil([d] { return Answer(d) == "A\n\nB"; }, 8000)) << Answer(d).toStdString();
    Button(d, otdr::ui::IDOK)->click();
  });
  Command(cmd::kTerminal);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(g_otdrConnection.IsOpen());  // OK leaves the port open
  EXPECT_EQ(g_otdrConnection.m_portSettings.TimeOut, 15000);
}

TEST_F(RemoteE2e, LanTerminalReadsOneAnswerAndCloseDisconnects) {
  StartSim("mainframe", false);
  StartProgram();
  UseTcp();
  Connect();
  WhenDialog<CTerminalDlg>([&](CTerminalDlg* d) {
    EXPECT_EQ(d->m_bConnectedHere, 0);
    EXPECT_TRUE(DlgItem<QLabel>(d, CTerminalDlg::kNote)->text().startsWith("Press OK to leave LAN"));
    EXPECT_FALSE(d->HasTimer(CTerminalDlg::kTimerId));  // no polling on a link
    Send(d, "*idn?");
    EXPECT_TRUE(d->HasTimer(CTerminalDlg::kTimerId));
    EXPECT_TRUE(PumpUntil([d] { return Answer(d).contains("NRD5000"); }, 8000)) << Answer(d).toStdString();
    EXPECT_FALSE(d->HasTimer(CTerminalDlg::kTimerId));  // one read per command

    // A command without a question mark waits for nothing; a line with a line end is not sent.
    sim.clear();
    Send(d, "*rst");
    EXPECT_FALSE(d->HasTimer(CTerminalDlg::kTimerId));
    EXPECT_TRUE(PumpUntil([this] { return sim.received().find("*RST") != std::string::npos ||
                                          sim.received().find("*rst") != std::string::npos; }, 3000));
    sim.clear();
    // Both a CR LF and a bare LF inside the text must hold the line back, otherwise the instrument
    // would get two commands from one.
    Send(d, "*rst\r\n*idn?");
    Send(d, "*rst\n:SYST:ERR?");
    // A condition that never holds just runs the event loop for 300 ms, time for a wrongly sent
    // line to arrive.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(sim.received(), "");
    // Cancel closes the link even though it was open before the terminal; OK in the serial test
    // leaves the port open.
    Button(d, otdr::ui::IDCANCEL)->click();
  });
  Command(cmd::kTerminal);
  EXPECT_FALSE(app->m_bConnected);
  EXPECT_FALSE(g_otdrConnection.IsOpen());
}

TEST_F(RemoteE2e, RemoteCommandsSendTheirBytesAndShowTheAnswer) {
  StartSim("handheld", true);
  StartProgram();
  UseSerial();
  Connect();
  RemoteCommandValues() = RemoteCommandState();
  WhenDialog<CRemoteCommandDlg>([&](CRemoteCommandDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Enviar comando OTDR remoto");
    EXPECT_EQ(DlgItem<QComboBox>(d, CRemoteCommandDlg::kCommand)->currentText(), "Get Unit Options");
    EXPECT_EQ(DlgItem<QPlainTextEdit>(d, CRemoteCommandDlg::kResult)->toPlainText(), "<none>");
    const QString identity = RemoteCommand(d, "Get Unit Identity");
    // This command has an LF of its own before the closing CR LF; SYST:VERS? below has none.
    EXPECT_EQ(sim.received(), std::string("*IDN?\n\r\n"));
    EXPECT_TRUE(identity.startsWith("*IDN?")) << identity.toStdString();
    EXPECT_TRUE(identity.contains("R7210")) << identity.toStdString();
    EXPECT_TRUE(RemoteCommand(d, "Get Unit Version").contains("1999.0"));
    EXPECT_EQ(sim.received(), "SYST:VERS?\r\n");
    RemoteCommand(d, "Directory");
    EXPECT_EQ(sim.received(), "");  // a name without a command sends nothing
    SavePicture(d, "remote_command.png");
    RemoteCommand(d, "Set Keyboard Mode");
    RemoteCommand(d, "End Keyboard Mode");
    // Only the end command's bytes are here, because RemoteCommand cleared those of the set
    // command.
    EXPECT_EQ(sim.received(), "\x1a\r\n");  // firmware 2.80
    Button(d, otdr::ui::IDCANCEL)->click();
  });
  Command(cmd::kScpiCommands);
  EXPECT_EQ(RemoteCommandValues().command, "End Keyboard Mode");
  EXPECT_EQ(RemoteCommandValues().keyboardMode, 0);
}

TEST_F(RemoteE2e, OldFirmwareEndsKeyboardModeWithAHash) {
  // The replaced identity reports revision 2.70, for which keyboard mode ends with # instead of
  // the 0x1a used at 2.80. The two tests fix these two revisions, not where between them the
  // change lies.
  StartSim("handheld", true, {"--idn", "DL R7210 OTDR,SN 100234,SW_Rev.:2.70"});
  StartProgram();
  UseSerial();
  Connect();
  WhenDialog<CRemoteCommandDlg>([&](CRemoteCommandDlg* d) {
    RemoteCommand(d, "End Keyboard Mode");
    EXPECT_EQ(sim.received(), "#\r\n");
    Button(d, otdr::ui::IDCANCEL)->click();
  });
  Command(cmd::kScpiCommands);
}

TEST_F(RemoteE2e, ReclaimShowsTheSpaceTheInstrumentReports) {
  StartSim("handheld", true);
  StartProgram();
  UseSerial();
  Connect();
  QString shown;
  bool suspended = false;
  WhenDialog<CReclaimSpaceDlg>([&](CReclaimSpaceDlg* d) {
    suspended = app->m_bLinkCheckSuspended;
    auto* text = DlgItem<QLabel>(d, CReclaimSpaceDlg::kText);
    EXPECT_EQ(text->text(), QString::fromUtf8("Tiva-OTDR:\n\nSolicitar espaço livre?"));
    SavePicture(d, "remote_reclaim.png");
    sim.clear();
    Button(d, CReclaimSpaceDlg::kReclaim)->click();
    shown = text->text();
    EXPECT_FALSE(Button(d, CReclaimSpaceDlg::kReclaim)->isEnabled());
    EXPECT_TRUE(Button(d, otdr::ui::IDCANCEL)->isEnabled());
    EXPECT_EQ(d->m_bBusy, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    SavePicture(d, "remote_reclaim_done.png");
    // While the instrument reclaims, the dialog stays.
    d->m_bBusy = 1;
    // The busy flag is set by hand to stand for a running request. It must be back at 0 before the
    // click below, or the dialog would refuse to close and Command would not return.
    d->reject();
    EXPECT_TRUE(d->isVisible());
    d->m_bBusy = 0;
    Button(d, otdr::ui::IDCANCEL)->click();
  });
  Command(cmd::kFreeSpace);
  EXPECT_TRUE(suspended);
  EXPECT_NE(sim.received().find("MMEM:FREE\r\n"), std::string::npos);
  int32_t freeBytes = 0, other = 0;
  ASSERT_EQ(g_otdrConnection.GetFreeSpace(&freeBytes, &other), 0);
  ASSERT_GT(freeBytes, 0);
  // Both figures are whole K, rounded down: 1536 bytes give 1K. The sum is widened to 64 bits
  // first, since for example 2000000000 + 500000000 does not fit in an int32_t.
  EXPECT_EQ(shown.toStdString(), "TIVA OTDR\n\nEspaço solicitado( " + std::to_string(freeBytes / 1024) + "K de " +
                                     std::to_string((int64_t{freeBytes} + other) / 1024) + "K).");
}

TEST_F(RemoteE2e, ReclaimIsRefusedByABenchInstrument) {
  StartSim("bench", true);
  StartProgram();
  UseSerial();
  Connect();
  Command(cmd::kFreeSpace);
  // The bench kind is refused with message 309 and no dialog, so no dialog handler is registered.
  EXPECT_EQ(Shown(309), 1);
}

TEST_F(RemoteE2e, ReclaimReportsAnInstrumentThatNeverAnswers) {
  StartSim("handheld", true);
  StartProgram();
  UseSerial();
  Connect();
  QString shown;
  WhenDialog<CReclaimSpaceDlg>([&](CReclaimSpaceDlg* d) {
    // Silenced only now, because connecting needs the instrument's answers.
    sim.control("silent on");
    Button(d, CReclaimSpaceDlg::kReclaim)->click();
    shown = DlgItem<QLabel>(d, CReclaimSpaceDlg::kText)->text();
    // Starts at 7 so that the 0 below proves the failed call wrote it.
    int32_t freeBytes = 7, other = 7;
    EXPECT_LT(g_otdrConnection.GetFreeSpace(&freeBytes, &other), 0);
    EXPECT_EQ(freeBytes, 0);
    sim.control("silent off");
    Button(d, otdr::ui::IDCANCEL)->click();
  });
  Command(cmd::kFreeSpace);
  EXPECT_EQ(shown.toStdString(), LoadStr(479));
}

TEST_F(RemoteE2e, KeyboardModeSendsEachKeyTranslated) {
  StartSim("handheld", true);
  StartProgram();
  UseSerial();
  Connect();
  sim.clear();
  std::vector<std::string> sent;
  WhenDialog<CKeyboardModeDlg>([&](CKeyboardModeDlg* d) {
    EXPECT_EQ(d->m_bKeyboardMode, 1);
    CKeyCaptureEdit* edit = d->Edit();
    // take() returns the received bytes and empties the record, so each entry of sent holds one
    // step. This first one is what opening the dialog sent.
    sent.push_back(sim.take());
    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, 'B', Qt::ShiftModifier);  // the text a keyboard gives: "B"
    QTest::keyClick(edit, Qt::Key_Up);
    QTest::keyClick(edit, 'C');  // Caps Lock on shows in the letter's case
    QTest::keyClick(edit, 'd');
    sent.push_back(sim.take());
    // A held key: one send per key-down message, with its repeat count.
    QKeyEvent held(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x", true, 3);
    QApplication::sendEvent(edit, &held);
    sent.push_back(sim.take());
    // F1 goes out when it is released.
    QTest::keyPress(edit, Qt::Key_F1);
    sent.push_back(sim.take());
    QTest::keyRelease(edit, Qt::Key_F1);
    sent.push_back(sim.take());
    SavePicture(d, "remote_keyboard.png");
    // Esc while a key is being sent leaves the dialog open.
    edit->m_bSending = 1;
    d->reject();
    EXPECT_TRUE(d->isVisible());
    edit->m_bSending = 0;
    QTest::keyClick(edit, Qt::Key_Escape);
  });
  Command(cmd::kKeyboardMode);
  // Read after the dialog has closed, so it holds both the Escape key itself and the bytes that
  // end keyboard mode.
  sent.push_back(sim.take());
  // "\x1b" "0P" is split because a hex escape takes every hex digit after it and would swallow the
  // 0. The mode commands end in two CR LF here, one more than the remote command dialog sends.
  EXPECT_EQ(sent, (std::vector<std::string>{"KEYB\r\n\r\n", "aB\x1b[ACd", "xxx", "", "\x1b" "0P",
                                            "\x1b\x1a\r\n\r\n"}));
  EXPECT_FALSE(app->m_bLinkCheckSuspended);
}

TEST_F(RemoteE2e, KeyboardModeIsRefusedByABenchInstrument) {
  StartSim("bench", true);
  StartProgram();
  UseSerial();
  Connect();
  Command(cmd::kKeyboardMode);
  EXPECT_EQ(Shown(309), 1);
}
