// The program's own message boxes (real QMessageBox windows, not the scripted prompts) after
// waits of the instrument that last long enough for the wait dialog to show: on the serial
// line (the test instrument behind a pseudo-terminal), on USB (a scripted bus playing the
// instrument in this process) and on LAN, through the main window. Each box is read and
// closed from a timer, as a user would; the window must live on after it.
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/QtPrompts.h"
#include "base/CommandIds.h"
#include "base/Profile.h"
#include "base/StringTable.h"
#include "framer.h"
#include "instrument.h"
#include "instrument/OtdrConnection.h"
#include "instrument/transfer/FileTransferDlg.h"
#include "instrument/transfer/TransferNames.h"
#include "instrument/ui/InstrumentWait.h"
#include "instrument/ui/MeasurementSetupDlg.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "otdr/io/clock.h"
#include "otdr/ui/dialogs.h"
#include "sim_process.h"
#include "tests/instrument/fakes.h"
#include "tests/instrumentui/InstrumentUiFixture.h"

using namespace kalviro;
namespace fs = std::filesystem;

namespace {

// Answers every real message box that comes up (OK, else Yes, else its default button),
// noting its text, whether its owner was a wait or progress window and whether the
// instrument's wait dialog had been up before it.
class BoxCloser {
 public:
  struct Seen {
    std::string text;
    bool ownedByTransient = false;
    bool afterWaitDialog = false;
  };

  BoxCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(5);
  }

  bool Saw(const std::string& start) const {
    for (const Seen& s : seen)
      if (s.text.rfind(start, 0) == 0) return true;
    return false;
  }
  std::string Texts() const {
    std::string all;
    for (const Seen& s : seen) all += s.text + " | ";
    return all;
  }

  std::vector<Seen> seen;
  bool waitDialogShown = false;

 private:
  void Tick() {
    if (QProgressDialog* d = instrument_wait::Dialog(); d && d->isVisible()) waitDialogShown = true;
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // Read for a while, as a user would: the program's timers run meanwhile.
    if (box != reading_) {
      reading_ = box;
      readFor_.start();
    }
    if (readFor_.elapsed() < kReadMs) return;
    reading_ = nullptr;
    Seen s;
    s.text = box->text().toStdString();
    QWidget* owner = box->parentWidget();
    s.ownedByTransient = owner && (otdr::ui::IsTransient(owner) || qobject_cast<QProgressDialog*>(owner->window()));
    s.afterWaitDialog = waitDialogShown;
    seen.push_back(s);
    QAbstractButton* button = box->button(QMessageBox::Ok);
    if (!button) button = box->button(QMessageBox::Yes);
    if (!button) button = box->defaultButton();
    if (button) button->click();
  }

  static constexpr int kReadMs = 300;
  QTimer timer_;
  QPointer<QMessageBox> reading_;
  QElapsedTimer readFor_;
};

// The instrument's model on a scripted USB bus, with answers that can be held back for a
// while of the program's clock.
class UsbInstrument {
 public:
  explicit UsbInstrument(const std::string& storage) {
    otdrsim::Config config;
    config.kind = otdrsim::Kind::Mainframe;
    config.storageRoot = storage;
    config.points = 1000;
    instrument_ = std::make_unique<otdrsim::Instrument>(config);
    bus.waitsOut = true;
    bus.onWrite = [this](test::FakeUsbBus& b) {
      framer_.feed(b.out.substr(fed_));
      fed_ = b.out.size();
      otdrsim::Command command;
      while (framer_.next(&command)) {
        otdrsim::Reply reply = instrument_->handle(session_, command, otdr::io::nowMs());
        if (!reply.bytes.empty()) held_.push_back({otdr::io::nowMs() + lateMs, reply.bytes});
      }
    };
    bus.beforeRead = [this](test::FakeUsbBus& b) {
      while (!held_.empty() && held_.front().due <= otdr::io::nowMs()) {
        b.in.push_back(held_.front().bytes);
        held_.pop_front();
      }
    };
  }

  test::FakeUsbBus bus;
  int64_t lateMs = 0;  // nominal milliseconds every answer is held back

 private:
  struct Held {
    int64_t due;
    std::string bytes;
  };
  std::unique_ptr<otdrsim::Instrument> instrument_;
  otdrsim::Framer framer_;
  otdrsim::Session session_;
  size_t fed_ = 0;
  std::deque<Held> held_;
};

enum class Road { Serial, Usb, Lan };

class WaitPromptE2e : public InstrumentUiTest, public ::testing::WithParamInterface<Road> {
 protected:
  void TearDown() override {
    closer_.reset();
    SetPrompts(&prompts);
    InstrumentUiTest::TearDown();
    usbScope_.reset();
    usb_.reset();
    sim.stop();
  }

  // The program with its real message boxes, set to reach the instrument on this road.
  void StartOn(Road road, const std::string& kind = "mainframe") {
    if (road == Road::Usb) {
      usb_ = std::make_unique<UsbInstrument>(Folder().toStdString() + "/usb-storage");
      usbScope_ = std::make_unique<test::FakeUsbScope>(&usb_->bus);
    } else {
      otdrsim::SimProcess::Options o;
      o.kind = road == Road::Serial ? "handheld" : kind;
      o.tcp = road == Road::Lan;
      o.pty = road == Road::Serial;
      std::string error;
      ASSERT_TRUE(sim.start(o, &error)) << error;
    }
    StartProgram();
    app->m_bTcpActive = road == Road::Lan;
    app->m_bUsbActive = road == Road::Usb;
    if (road == Road::Lan) {
      app->m_strActiveHost = "127.0.0.1";
      app->m_strActivePort = sim.tcpPortText();
    }
    if (road == Road::Serial) {
      app->m_nComPort = 2;
      app->m_strSerialDevice = sim.ptyPath();
    }
    SetPrompts(&real_);
    closer_ = std::make_unique<BoxCloser>();
  }

  // Every answer of the instrument comes this many nominal milliseconds late.
  void AnswerLate(Road road, int64_t ms) {
    if (road == Road::Usb) usb_->lateMs = ms;
    else sim.control("late " + std::to_string(ms));
  }

  void ExpectTheWindowLives() {
    ASSERT_NE(Frame(), nullptr);
    EXPECT_TRUE(Frame()->isVisible());
    for (const BoxCloser::Seen& s : closer_->seen) EXPECT_FALSE(s.ownedByTransient) << s.text;
    // Nothing left behind: no box, no wait dialog once the program's loop runs again.
    EXPECT_TRUE(PumpUntil([] { return !QApplication::activeModalWidget() && !instrument_wait::Dialog(); }, 3000));
  }

  // The traces of the active project that came from the instrument.
  std::vector<CKLFile*> Downloaded() const {
    std::vector<CKLFile*> out;
    for (CKLFile* f : app->GetActiveProject()->files)
      if (f && f->path.rfind(app->m_strDataDir, 0) == 0) out.push_back(f);
    return out;
  }

  otdrsim::SimProcess sim;
  std::unique_ptr<BoxCloser> closer_;

 private:
  QtPrompts real_;
  std::unique_ptr<UsbInstrument> usb_;
  std::unique_ptr<test::FakeUsbScope> usbScope_;
};

// The instrument answers the time and date commands two seconds late: the wait dialog shows,
// then the success message; then the disconnect's message.
TEST_P(WaitPromptE2e, AMessageAfterALongWaitIsShownAndClosed) {
  const Road road = GetParam();
  StartOn(road);
  Command(cmd::kConnect);
  ASSERT_TRUE(app->m_bConnected) << StatusText() << " / " << closer_->Texts();
  AnswerLate(road, 2000);
  Command(cmd::kInstrumentTime);
  EXPECT_TRUE(closer_->waitDialogShown);
  ASSERT_FALSE(closer_->seen.empty());
  EXPECT_TRUE(closer_->Saw(LoadStr(322))) << closer_->Texts();  // the question before
  ASSERT_TRUE(closer_->Saw(LoadStr(414))) << closer_->Texts();
  EXPECT_TRUE(closer_->seen.back().afterWaitDialog);
  ExpectTheWindowLives();
  EXPECT_TRUE(app->m_bConnected);

  AnswerLate(road, 0);
  Command(cmd::kDisconnect);
  EXPECT_FALSE(app->m_bConnected);
  EXPECT_TRUE(closer_->Saw(LoadStr(320))) << closer_->Texts();
  ExpectTheWindowLives();
}

INSTANTIATE_TEST_SUITE_P(Roads, WaitPromptE2e, ::testing::Values(Road::Serial, Road::Usb, Road::Lan),
                         [](const ::testing::TestParamInfo<Road>& i) {
                           return i.param == Road::Serial ? "Serial" : i.param == Road::Usb ? "Usb" : "Lan";
                         });

// The same program and instrument, on one road each.
class WaitPromptSerialE2e : public WaitPromptE2e {};
class WaitPromptLanE2e : public WaitPromptE2e {};

// A serial download of a trace of 418,062 bytes through the transfer dialog: the question
// before, the copy's waits, the final count after them, and the file on disk.
TEST_F(WaitPromptSerialE2e, ADownloadLongerThanTheWaitEndsInItsCount) {
  StartOn(Road::Serial);
  const std::string payload(418062, 'k');
  const fs::path stored = fs::path(sim.storage()) / "FLAS" / "GRANDE.SOR";
  fs::create_directories(stored.parent_path());
  std::ofstream(stored, std::ios::binary) << payload;
  const fs::path local = fs::path(Folder().toStdString()) / "recebidos";
  fs::create_directories(local);
  ASSERT_TRUE(SetLocalCurrentFolder(local.string()));
  Command(cmd::kConnect);
  ASSERT_TRUE(app->m_bConnected) << StatusText() << " / " << closer_->Texts();

  bool ran = false;
  WhenDialog<CFileTransferDlg>([&ran](CFileTransferDlg* d) {
    ran = true;
    auto* list = d->findChild<QListWidget*>(QString::number(CFileTransferDlg::kRemoteList));
    for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(list->item(i)->text() == "GRANDE.SOR");
    DlgItem<QPushButton>(d, CFileTransferDlg::kReceive)->click();
    DlgItem<QPushButton>(d, CFileTransferDlg::kClose)->click();
  });
  Command(cmd::kCopyFiles);
  ASSERT_TRUE(ran);
  EXPECT_TRUE(closer_->waitDialogShown);
  EXPECT_TRUE(closer_->Saw(" 1 / 1 " + LoadStr(515))) << closer_->Texts();
  EXPECT_TRUE(closer_->seen.back().afterWaitDialog);
  std::ifstream in(local / "GRANDE.SOR", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), payload);
  ExpectTheWindowLives();
  EXPECT_TRUE(app->m_bConnected);
}

// A connect to an instrument that does not answer ends in the open's message after its whole
// wait; the next connect, with the instrument answering, works.
TEST_F(WaitPromptSerialE2e, AFailedConnectEndsInItsMessage) {
  StartOn(Road::Serial);
  sim.control("silent on");
  Command(cmd::kConnect);
  EXPECT_FALSE(app->m_bConnected);
  EXPECT_TRUE(closer_->waitDialogShown);
  ASSERT_TRUE(closer_->Saw(LoadStr(486))) << closer_->Texts();
  EXPECT_EQ(StatusText(), LoadStr(321));
  ExpectTheWindowLives();

  sim.control("silent off");
  Command(cmd::kConnect);
  EXPECT_TRUE(app->m_bConnected) << StatusText() << " / " << closer_->Texts();
}

// Averaging "Ilimitado" on the serial line: the start's message after the settings' waits,
// then Parar, the status polls and the trace fetched into the project.
TEST_F(WaitPromptSerialE2e, AnUnlimitedMeasurementIsStartedAndStoppedWithParar) {
  StartOn(Road::Serial);
  sim.control("measure 600000");
  Command(cmd::kConnect);
  ASSERT_TRUE(app->m_bConnected) << StatusText() << " / " << closer_->Texts();
  sim.clear();
  WhenDialog<CMeasurementSetupDlg>([](CMeasurementSetupDlg* d) {
    DlgItem<QComboBox>(d, 1012)->setCurrentText(QString::fromUtf8("Ilimitado"));
    DlgItem<QPushButton>(d, CMeasurementSetupDlg::kStart)->click();
  });
  Command(cmd::kMeasureRun);
  ASSERT_TRUE(closer_->Saw(LoadStr(308))) << closer_->Texts();
  EXPECT_TRUE(closer_->waitDialogShown);
  EXPECT_TRUE(app->m_bMeasuring);
  EXPECT_NE(sim.received().find("INIT"), std::string::npos) << sim.received();
  ExpectTheWindowLives();

  ASSERT_TRUE(Frame()->Router().Update(cmd::kMeasureStop).enabled());
  sim.clear();
  Command(cmd::kMeasureStop);
  EXPECT_NE(sim.received().find("ABOR"), std::string::npos) << sim.received();
  ASSERT_TRUE(PumpUntil([this] { return !Downloaded().empty(); }, 20000)) << StatusText() << " / " << closer_->Texts();
  EXPECT_FALSE(app->m_bMeasuring);
  EXPECT_TRUE(Downloaded().front()->IsLoaded());
  ExpectTheWindowLives();
}

// A serial link lost while the instrument was at its transfer speed: the instrument cannot be
// switched back, yet the next connect finds it there, and the disconnect that follows takes
// it back to its connect speed.
TEST_F(WaitPromptSerialE2e, ALostLinkIsConnectedAgain) {
  StartOn(Road::Serial);
  Command(cmd::kConnect);
  ASSERT_TRUE(app->m_bConnected) << StatusText();
  EXPECT_EQ(sim.control("baud").rfind("57600 ", 0), 0u);
  sim.control("silent on");
  ASSERT_TRUE(PumpUntil([this] { return !app->m_bConnected; }, 20000)) << closer_->Texts();
  EXPECT_TRUE(closer_->Saw(LoadStr(642))) << closer_->Texts();
  // The instrument stays at its transfer speed: nobody could tell it otherwise.
  EXPECT_EQ(sim.control("baud").rfind("57600 ", 0), 0u);

  sim.control("silent off");
  Command(cmd::kConnect);
  ASSERT_TRUE(app->m_bConnected) << StatusText() << " / " << closer_->Texts();
  EXPECT_FALSE(app->m_bLinkLostReported);
  Command(cmd::kDisconnect);
  EXPECT_FALSE(app->m_bConnected);
  EXPECT_EQ(sim.control("baud"), "19200 19200");
  Command(cmd::kConnect);
  EXPECT_TRUE(app->m_bConnected) << StatusText();
  ExpectTheWindowLives();
}

// The link the user confirms in the connect dialog is stored at once, not only at exit, and
// the status line and the transfer dialog name it.
TEST_F(WaitPromptLanE2e, TheConfirmedLinkIsStoredAndNamed) {
  StartOn(Road::Lan);
  app->m_bTcpActive = false;
  ConnectTcpThroughTheDialogs(sim.tcpPortText());
  ASSERT_TRUE(app->m_bConnected) << StatusText();
  // What a program that never reaches its exit leaves in its settings file.
  Profile stored(Folder().toStdString() + "/config/OTDR Kalviro III+.ini");
  EXPECT_EQ(stored.GetInt("TCPIP", "Active", 0), 1);
  EXPECT_EQ(stored.GetString("TCPIP", "ActiveHostName", ""), "127.0.0.1");
  EXPECT_EQ(stored.GetString("TCPIP", "ActiveHostPort", ""), sim.tcpPortText());
  EXPECT_EQ(g_otdrConnection.LinkName(), "TCP 127.0.0.1:" + sim.tcpPortText());
}

// A LAN instrument that falls silent: the watchdog asks three times, one try a tick, with the
// program's own loop running between the tries, then reports the lost link and closes it.
TEST_F(WaitPromptLanE2e, ASilentInstrumentIsReportedAfterThreeWatchdogTries) {
  StartOn(Road::Lan);
  Command(cmd::kConnect);
  ASSERT_TRUE(app->m_bConnected) << StatusText();
  QTest::qWait(50);
  sim.clear();
  sim.control("silent on");
  int waitsEnded = 0;  // tries over while the link was still up
  bool inWait = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const bool now = instrument_wait::InWait();
    if (inWait && !now && app->m_bConnected && !app->m_bLinkLostReported) ++waitsEnded;
    inWait = now;
  });
  watch.start(1);
  ASSERT_TRUE(PumpUntil([this] { return !app->m_bConnected; }, 20000)) << closer_->Texts();
  watch.stop();
  EXPECT_TRUE(closer_->Saw(LoadStr(642))) << closer_->Texts();
  EXPECT_TRUE(app->m_bLinkLostReported);
  const std::string asked = sim.received();
  size_t tries = 0;
  for (size_t at = 0; (at = asked.find("*OPC?", at)) != std::string::npos; ++at) ++tries;
  EXPECT_EQ(tries, static_cast<size_t>(COtdrConnection::kAliveTries)) << asked;
  EXPECT_GE(waitsEnded, COtdrConnection::kAliveTries - 1);
  ExpectTheWindowLives();
}

}  // namespace
