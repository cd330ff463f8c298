// The program's instrument commands against the test instrument: connecting through the
// dialogs over TCP and a pseudo-terminal (COM3), measuring with the main frame's timers,
// fetching the trace into the project, stopping, settings both ways, the link watchdog and
// the boot configuration.
#include <QComboBox>
#include <QProgressDialog>
#include <QTimer>
#include <QtTest/QTest>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/instrumentui/InstrumentUiFixture.h"
#include "instrument/OtdrConnection.h"
#include "instrument/ui/ConnectionDialogs.h"
#include "instrument/ui/InstrConfigSheet.h"
#include "instrument/ui/InstrumentUi.h"
#include "instrument/ui/InstrumentWait.h"
#include "otdr/io/clock.h"
#include "instrument/ui/MeasurementControl.h"
#include "instrument/ui/MeasureProgressDlg.h"
#include "instrument/ui/MeasurementSetupDlg.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "base/CommandIds.h"
#include "app/OtdrDoc.h"
#include "services/ProjectViewOps.h"
#include "viewbase/ViewBase.h"
#include "sim_process.h"

using namespace kalviro;
namespace fs = std::filesystem;

namespace {

class InstrumentE2e : public InstrumentUiTest {
 protected:
  void TearDown() override {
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
    ASSERT_TRUE(sim.start(o, &error)) << error;
  }
  // A file of the instrument's storage device.
  std::string Stored(const std::string& device, const std::string& name) {
    fs::create_directories(fs::path(sim.storage()) / device);
    return (fs::path(sim.storage()) / device / name).string();
  }

  static QPushButton* Button(QWidget* d, int id) { return DlgItem<QPushButton>(d, id); }

  // The connect dialog: LAN with the test instrument's port.
  void ConnectTcp() {
    WhenDialog<CConnectDlg>([this](CConnectDlg* d) {
      DlgItem<QRadioButton>(d, 4456)->click();
      WhenDialog<CTcpIpSettingsDlg>([this](CTcpIpSettingsDlg* t) {
        DlgItem<QLineEdit>(t, 4588)->setText("127.0.0.1");
        DlgItem<QLineEdit>(t, 4585)->setText(QString::fromStdString(sim.tcpPortText()));
        Button(t, otdr::ui::IDOK)->click();
      });
      Button(d, 4459)->click();
      Button(d, otdr::ui::IDOK)->click();
    });
    Command(cmd::kConnectDialog);
  }
  // The connect dialog: RS232 on COM3 with a handheld ("Tiva").
  void ConnectSerial() {
    // The settings of an earlier session: the instrument's line stands for COM3.
    app->m_nComPort = 2;
    app->m_strSerialDevice = sim.ptyPath();
    WhenDialog<CConnectDlg>([this](CConnectDlg* d) {
      DlgItem<QRadioButton>(d, 4455)->click();
      WhenDialog<CRs232SettingsDlg>([this](CRs232SettingsDlg* r) {
        EXPECT_EQ(DlgItem<QComboBox>(r, 4245)->currentData().toString().toStdString(), sim.ptyPath());
        DlgItem<QComboBox>(r, 4589)->setCurrentText("57600");
        Button(r, otdr::ui::IDOK)->click();
      });
      Button(d, 32852)->click();
      Button(d, otdr::ui::IDOK)->click();
    });
    Command(cmd::kConnectDialog);
  }

  // Opens the settings dialog, chooses the averaging text and presses Start.
  void StartMeasurementWith(const char* averaging) {
    WhenDialog<CMeasurementSetupDlg>([averaging](CMeasurementSetupDlg* d) {
      EXPECT_TRUE(Button(d, CMeasurementSetupDlg::kStart)->isEnabled());
      DlgItem<QComboBox>(d, 1012)->setCurrentText(QString::fromUtf8(averaging));
      Button(d, CMeasurementSetupDlg::kStart)->click();
    });
    Command(cmd::kMeasureRun);
  }

  // The traces of the active project that came from the instrument.
  std::vector<CKLFile*> Downloaded() const {
    std::vector<CKLFile*> out;
    for (CKLFile* f : app->GetActiveProject()->files)
      if (f && f->path.rfind(app->m_strDataDir, 0) == 0) out.push_back(f);
    return out;
  }

  // With the instrument silent, a status query keeps the window's events flowing, offers a
  // progress dialog after a while, and its Cancel ends the query long before the query's
  // own time-outs would (LAN: 3 x 10 s, serial: 5 x 6.5 s).
  void CancelASilentQuery() {
    QTest::qWait(100);  // back in the program's loop: the connect is over
    sim.control("silent on");
    int ticks = 0, ticksAtCancel = -1;
    bool dialogShown = false;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      ++ticks;
      if (QProgressDialog* d = instrument_wait::Dialog(); d && d->isVisible() && !dialogShown) {
        dialogShown = true;
        EXPECT_EQ(d->labelText().toStdString(), "Aguardando resposta do instrumento...");
        d->cancel();
        ticksAtCancel = ticks;
      }
    });
    tick.start();
    EXPECT_EQ(g_otdrConnection.IsMeasurementComplete(), -1);
    tick.stop();
    EXPECT_TRUE(dialogShown);
    EXPECT_GE(ticks, 2) << "the window's events were handled during the wait";
    // Counted, not timed: after the Cancel the attempts left end at their first look at the
    // window's events, a few ticks at most; waited out, they would handle the window's events
    // for 28 s nominal more, a hundred ticks at this time scale.
    EXPECT_LE(ticks - ticksAtCancel, 10) << "Cancel ended the wait";
    // Back in the program's loop the operation is over: the next one waits afresh.
    EXPECT_TRUE(PumpUntil([] { return !instrument_wait::Dialog() && !instrument_wait::Cancelled(); }, 2000));
  }

  otdrsim::SimProcess sim;
};

}  // namespace

TEST_F(InstrumentE2e, ConnectsOverTcpThroughTheDialogsAndDisconnects) {
  StartSim("mainframe", false);
  StartProgram();
  ConnectTcp();
  ASSERT_TRUE(app->m_bConnected) << StatusText();
  EXPECT_EQ(StatusText().rfind("TCP Opened to ", 0), 0u) << StatusText();
  EXPECT_EQ(app->m_strActivePort, sim.tcpPortText());
  EXPECT_TRUE(app->m_bTcpActive);
  EXPECT_TRUE(Frame()->HasTimer(COMMS_WATCHDOG_TIMER));
  EXPECT_FALSE(Frame()->Router().Update(cmd::kCommSettings).enabled());
  EXPECT_FALSE(Frame()->Router().Update(cmd::kInstrumentConfig).enabled());  // not on LAN

  // The connect button now disconnects.
  Command(cmd::kConnectDialog);
  EXPECT_FALSE(app->m_bConnected);
  EXPECT_EQ(Shown(320), 1);
  EXPECT_FALSE(Frame()->HasTimer(COMMS_WATCHDOG_TIMER));
}

TEST_F(InstrumentE2e, ConnectsOverAPseudoTerminalAndSetsTheDate) {
  StartSim("handheld", true);
  StartProgram();
  ConnectSerial();
  ASSERT_TRUE(app->m_bConnected) << StatusText();
  EXPECT_EQ(StatusText().rfind(sim.ptyPath() + ": 57600, 8, 1, N, R to ", 0), 0u) << StatusText();
  EXPECT_EQ(app->m_nComPort, 2);
  EXPECT_TRUE(app->m_bRealTimeCapable);

  prompts.boxAnswers = {IDOK};
  Command(cmd::kInstrumentTime);
  EXPECT_EQ(Shown(414), 1);
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  EXPECT_EQ(sim.control("value SYST:DATE"), std::to_string(local.tm_year + 1900) + "," +
                                               std::to_string(local.tm_mon + 1) + "," + std::to_string(local.tm_mday));
}

TEST_F(InstrumentE2e, MeasuresPollsAndFetchesTheTraceIntoTheProject) {
  StartSim("mainframe", false, {"--measure-ms", "20000"});
  StartProgram();
  ConnectTcp();
  ASSERT_TRUE(app->m_bConnected);
  sim.clear();
  StartMeasurementWith("10 sec");
  // Start waits 8 s, then counts 14 s down in one piece.
  EXPECT_TRUE(app->m_bMeasuring);
  EXPECT_TRUE(Frame()->HasTimer(MEASUREMENT_WAIT_TIMER));
  EXPECT_EQ(app->m_pDoc->m_nMeasureCountdown, 1);
  const std::string sent = sim.received();
  EXPECT_NE(sent.find("SYST:SET #"), std::string::npos);
  EXPECT_NE(sent.find("INIT"), std::string::npos);

  ASSERT_TRUE(PumpUntil([this] { return !Downloaded().empty(); }, 20000)) << StatusText();
  CKLFile* file = Downloaded().front();
  EXPECT_TRUE(file->IsLoaded());
  EXPECT_NE(file->Handle(), 0u);
  EXPECT_EQ(file->path.substr(file->path.size() - 4), ".sor");
  EXPECT_EQ(file->label.rfind("Cur", 0), 0u);
  EXPECT_FALSE(app->m_bMeasuring);
  EXPECT_FALSE(app->m_bStatusPolling);
  EXPECT_FALSE(Frame()->HasTimer(MEASUREMENT_STATUS_TIMER));
  EXPECT_EQ(StatusText().rfind("Traço atual foi salvo do instrumento como ", 0), 0u) << StatusText();
  EXPECT_NE(sim.received().find("MMEM:NAME \"CURRENT.SOR\""), std::string::npos);
}

TEST_F(InstrumentE2e, StopDuringAnUnlimitedMeasurementFetchesAtTheFirstCompleteAnswer) {
  StartSim("mainframe", false, {"--measure-ms", "600000"});
  StartProgram();
  ConnectTcp();
  ASSERT_TRUE(app->m_bConnected);
  StartMeasurementWith("Ilimitado");
  EXPECT_EQ(Shown(308), 1);
  EXPECT_TRUE(app->m_bMeasuring);
  EXPECT_FALSE(Frame()->HasTimer(MEASUREMENT_WAIT_TIMER));
  ASSERT_TRUE(Frame()->Router().Update(cmd::kMeasureStop).enabled());
  sim.clear();
  Command(cmd::kMeasureStop);
  EXPECT_NE(sim.received().find("ABOR"), std::string::npos);
  EXPECT_TRUE(app->m_bStatusPolling);
  EXPECT_TRUE(Frame()->HasTimer(MEASUREMENT_STATUS_TIMER));
  ASSERT_TRUE(PumpUntil([this] { return !Downloaded().empty(); }, 10000));
  EXPECT_FALSE(app->m_bStatusPolling);
}

TEST_F(InstrumentE2e, StatusQueryFindsAMeasurementStartedOnTheInstrument) {
  StartSim("mainframe", false, {"--measure-ms", "600000"});
  StartProgram();
  ConnectTcp();
  ASSERT_TRUE(app->m_bConnected);
  EXPECT_FALSE(Frame()->Router().Update(cmd::kMeasureStop).enabled());
  g_otdrConnection.StartMeasurement();  // as the instrument's own keys would
  Command(cmd::kMeasureStatus);
  EXPECT_EQ(Shown(407), 1);
  EXPECT_TRUE(app->m_bMeasuring);
  EXPECT_TRUE(Frame()->Router().Update(cmd::kMeasureStop).enabled());
}

TEST_F(InstrumentE2e, SettingsGoToTheInstrumentAndComeBack) {
  StartSim("mainframe", false);
  const std::string sample = SampleTrace();
  if (sample.empty()) GTEST_SKIP() << "no trace file in " << OTDR_TESTDATA_DIR;
  StartProgram();
  // Reading settings needs a current trace.
  CKLFile* trace = app->ProjectView()->AddFileToProject(sample, app->GetActiveProject(), 0, "A", 1, true, true);
  ASSERT_NE(trace, nullptr);
  app->SetCurrentTrace(trace);
  ConnectTcp();
  ASSERT_TRUE(app->m_bConnected);
  sim.clear();
  WhenDialog<CMeasurementSetupDlg>([this](CMeasurementSetupDlg* d) {
    auto* wavelengths = DlgItem<QComboBox>(d, 1021);
    EXPECT_EQ(wavelengths->count(), 2);  // what the instrument offers
    wavelengths->setCurrentText("1310 nm");
    emit wavelengths->activated(wavelengths->currentIndex());
    EXPECT_EQ(DlgItem<QLineEdit>(d, 1024)->text(), "1.47180");
    DlgItem<QComboBox>(d, 1020)->setEditText("300 ns");
    DlgItem<QComboBox>(d, 1012)->setCurrentText("3 min");
    // The range of the current trace is replaced by one the instrument takes.
    DlgItem<QLineEdit>(d, 1134)->setText("0");
    DlgItem<QLineEdit>(d, 1019)->setText("20");
    Button(d, CMeasurementSetupDlg::kUseSettings)->click();
    EXPECT_NE(sim.received().find("SYST:SET #"), std::string::npos);
    // Other values on screen, then the instrument's settings read back.
    DlgItem<QComboBox>(d, 1020)->setEditText("10 ns");
    Button(d, CMeasurementSetupDlg::kGetSettings)->click();
    EXPECT_EQ(DlgItem<QComboBox>(d, 1020)->currentText(), "300 ns");
    EXPECT_EQ(DlgItem<QComboBox>(d, 1021)->currentText(), "1310 nm");
    EXPECT_EQ(DlgItem<QComboBox>(d, 1012)->currentText(), "3 min");
    EXPECT_TRUE(Button(d, CMeasurementSetupDlg::kStart)->isEnabled());
    Button(d, otdr::ui::IDCANCEL)->click();
  });
  Command(cmd::kMeasureRun);
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(InstrumentE2e, RealTimeViewPreviewsFiveHundredSamples) {
  StartSim("mainframe", false, {"--points", "16000", "--measure-ms", "600000"});
  StartProgram();
  ConnectTcp();
  ASSERT_TRUE(app->m_bConnected);
  WhenDialog<CMeasurementSetupDlg>([this](CMeasurementSetupDlg* d) {
    ASSERT_TRUE(Button(d, CMeasurementSetupDlg::kRealTime)->isEnabled());
    WhenDialog<CRealTimeViewDlg>([this](CRealTimeViewDlg* v) {
      EXPECT_EQ(v->windowTitle(), "Visualização em tempo real");
      // A trace of 16,000 points is read every 32nd point.
      EXPECT_TRUE(PumpUntil([v] { return v->m_lTracePoints == 16000 && v->m_samples[1] != 0; }, 5000));
      EXPECT_EQ(v->m_nStep, 32);
      EXPECT_EQ(v->m_nCount, 500);
      EXPECT_EQ(v->m_samples[1], 1000 + 7 * 32);
      EXPECT_TRUE(app->m_bMeasuring);
      sim.clear();
      Button(v, otdr::ui::IDOK)->click();
    });
    DlgItem<QLineEdit>(d, 1019)->setText("20");
    Button(d, CMeasurementSetupDlg::kRealTime)->click();
    EXPECT_NE(sim.received().find("ABOR"), std::string::npos);  // stopped when the view closed
    Button(d, otdr::ui::IDCANCEL)->click();
  });
  Command(cmd::kMeasureRun);
  EXPECT_FALSE(app->m_bMeasuring);
}

TEST_F(InstrumentE2e, WatchdogRearmsItselfAndReportsALostLinkOnce) {
  StartSim("mainframe", false);
  StartProgram();
  ConnectTcp();
  ASSERT_TRUE(app->m_bConnected);
  sim.clear();
  // Two watchdog rounds: each asks the instrument and arms the next.
  ASSERT_TRUE(PumpUntil([this] {
    const std::string rx = sim.received();
    const size_t first = rx.find("*OPC?");
    return first != std::string::npos && rx.find("*OPC?", first + 1) != std::string::npos;
  }, 5000));
  EXPECT_TRUE(Frame()->HasTimer(COMMS_WATCHDOG_TIMER));
  EXPECT_TRUE(app->m_bLinkOk);

  sim.control("silent on");
  ASSERT_TRUE(PumpUntil([this] { return !app->m_bConnected; }, 15000));
  EXPECT_EQ(Shown(642), 1);
  EXPECT_FALSE(Frame()->HasTimer(COMMS_WATCHDOG_TIMER));
  EXPECT_TRUE(app->m_bLinkLostReported);
}

TEST_F(InstrumentE2e, BootConfigurationIsEditedAndStored) {
  StartSim("handheld", true);
  std::vector<uint8_t> record(1444, 0);
  const uint32_t magic = kBootMagic1444;
  std::memcpy(record.data(), &magic, 4);
  record[boot::kStartScreen] = 1;
  const uint32_t backlight = 30;
  std::memcpy(record.data() + boot::kBacklightOff, &backlight, 4);
  const std::string stored = Stored("FLAS", "BOOT.CFG");
  std::ofstream(stored, std::ios::binary).write(reinterpret_cast<const char*>(record.data()), 1444);
  StartProgram();
  ConnectSerial();
  ASSERT_TRUE(app->m_bConnected);
  ASSERT_TRUE(Frame()->Router().Update(cmd::kInstrumentConfig).enabled());

  WhenDialog<CInstrConfigSheet>([](CInstrConfigSheet* s) {
    EXPECT_EQ(DlgItem<QComboBox>(s->Pages()[0], 1036)->currentText(), "Modo OTDR");
    DlgItem<QLineEdit>(s->Pages()[0], 1035)->setText(QString::fromUtf8("Técnico"));
    s->SetActivePage(3);
    EXPECT_EQ(DlgItem<QComboBox>(s->Pages()[3], 1048)->currentText(), "30 sec");
    DlgItem<QComboBox>(s->Pages()[3], 1048)->setCurrentText("1 min");
    Button(s, otdr::ui::IDOK)->click();
  });
  prompts.boxAnswers = {IDYES};  // restart now
  Command(cmd::kInstrumentConfig);

  EXPECT_EQ(Shown(328), 1);
  EXPECT_EQ(Shown(329), 1);  // firmware 2.80 restarts by hand
  EXPECT_EQ(Shown(320), 0);  // closed without a message
  EXPECT_FALSE(app->m_bConnected);
  std::ifstream in(stored, std::ios::binary);
  std::vector<char> back((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(back.size(), 1444u);
  EXPECT_EQ(std::string(back.data() + boot::kOperator), "T\xE9" "cnico");
  uint32_t seconds = 0;
  std::memcpy(&seconds, back.data() + boot::kBacklightOff, 4);
  EXPECT_EQ(seconds, 60u);
  EXPECT_EQ(back[boot::kSerial1DataBits], 8);
}

TEST_F(InstrumentE2e, FibreBreakLocatorIsRestartedAfterTheStore) {
  StartSim("fbl", true);
  std::vector<uint8_t> record(1384, 0);
  const uint32_t magic = kBootMagic1384;
  std::memcpy(record.data(), &magic, 4);
  std::ofstream(Stored("FLAS", "BOOT.CFG"), std::ios::binary).write(reinterpret_cast<const char*>(record.data()), 1384);
  StartProgram();
  ConnectSerial();
  ASSERT_TRUE(app->m_bConnected);
  WhenDialog<CInstrConfigSheet>([](CInstrConfigSheet* s) {
    EXPECT_EQ(s->Pages().size(), 4u);
    Button(s, otdr::ui::IDOK)->click();
  });
  prompts.boxAnswers = {IDYES};
  sim.clear();
  Command(cmd::kInstrumentConfig);
  EXPECT_EQ(Shown(329), 0);
  EXPECT_NE(sim.received().find("PROG:EXPL:EXEC \"REBOOT\""), std::string::npos);
  EXPECT_FALSE(app->m_bConnected);
  EXPECT_EQ(fs::file_size(Stored("FLAS", "BOOT.CFG")), 1384u);
}

TEST_F(InstrumentE2e, ASilentInstrumentOverLanLeavesTheWindowResponsiveAndCancelEndsTheWait) {
  StartSim("mainframe", false);
  StartProgram();
  ConnectTcp();
  ASSERT_TRUE(app->m_bConnected) << StatusText();
  CancelASilentQuery();
}

TEST_F(InstrumentE2e, ASilentInstrumentOnTheSerialLineLeavesTheWindowResponsiveAndCancelEndsTheWait) {
  StartSim("handheld", true);
  StartProgram();
  ConnectSerial();
  ASSERT_TRUE(app->m_bConnected) << StatusText();
  CancelASilentQuery();
}

// A link found lost is closed at once: no speed switch-back with its identifications.
TEST_F(InstrumentE2e, ALostSerialLinkIsClosedWithoutTheSpeedSwitchBack) {
  StartSim("handheld", true);
  StartProgram();
  ConnectSerial();
  ASSERT_TRUE(app->m_bConnected) << StatusText();
  EXPECT_EQ(sim.control("baud"), "57600 57600");
  sim.clear();
  sim.control("silent on");
  ASSERT_TRUE(PumpUntil([this] { return !app->m_bConnected; }, 15000));
  EXPECT_EQ(Shown(642), 1);
  const std::string sent = sim.received();
  EXPECT_EQ(sent.find("SYST:COMM:SER:BAUD"), std::string::npos) << "no switch-back";
  EXPECT_EQ(sent.find("*IDN?"), std::string::npos) << "no identification";
}

// The measurement settings dialog asks the serial instrument for its wavelengths: an answer
// that comes late is not taken for the next query's, so only wavelengths go out as WAV.
TEST_F(InstrumentE2e, ALateAnswerDoesNotBecomeTheSettingsDialogsCommand) {
  StartSim("handheld", true);
  StartProgram();
  ConnectSerial();
  ASSERT_TRUE(app->m_bConnected) << StatusText();
  sim.clear();
  sim.control("late 8000");  // every answer comes after the first-character time-out
  bool shown = false;
  WhenDialog<CMeasurementSetupDlg>([&](CMeasurementSetupDlg* d) {
    shown = true;
    Button(d, otdr::ui::IDCANCEL)->click();
  });
  Command(cmd::kMeasureRun);
  ASSERT_TRUE(shown);
  const std::string sent = sim.received();
  size_t commands = 0;
  for (size_t at = 0; (at = sent.find("WAV ", at)) != std::string::npos; at += 4) {
    const int nm = std::atoi(sent.c_str() + at + 4);
    // The wavelengths the dialog tries, and puts back.
    EXPECT_TRUE(nm == 850 || nm == 1300 || nm == 1310 || nm == 1550 || nm == 1625 || nm == 1650)
        << sent.substr(at, 12);
    ++commands;
  }
  EXPECT_GT(commands, 0u) << sent;
}
