/*
 * Drives the running program from within a test, on the program's own event loop. A test first
 * arms a handler with WhenModal and then sends the command that opens a dialog. That command
 * blocks in the dialog's own event loop, where a 10 ms timer finds the dialog and runs the
 * handler. There is one timer, so arming a handler replaces the one before it.
 */
#include "tests/instrumentui/InstrumentUiFixture.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

#include <cstdlib>

#include "base/CommandIds.h"
#include "instrument/OtdrConnection.h"
#include "instrument/ui/ConnectionDialogs.h"
#include "otdr/ui/messages.h"

namespace {
// Before the first window and the first wait: no display, and the program's clock (and the
// test instrument's, which inherits it) fifty times faster.
const bool g_environment = [] {
  // The last argument 0 keeps a value already set in the environment, so a run can choose its own
  // platform or time scale.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("OTDR_TIME_SCALE", "0.02", 0);
  return true;
}();
}  // namespace

void InstrumentUiTest::TearDown() {
  // A handler still armed must not fire while the program is being taken down.
  watcher_.stop();
  kalviro::g_otdrConnection.Close(0);
  AppFixture::TearDown();
}

void InstrumentUiTest::StartProgram() {
  ASSERT_TRUE(Start());
  dismisser.reset();
  Frame()->resize(1100, 700);
}

void InstrumentUiTest::Command(uint32_t id) {
  otdr::ui::SendMessage(Frame()->hwnd(), otdr::ui::WM_COMMAND, id, 0);
}

void InstrumentUiTest::WhenModal(std::function<bool(QDialog*)> action) {
  QObject::disconnect(&watcher_, nullptr, nullptr, nullptr);
  QObject::connect(&watcher_, &QTimer::timeout, [this, action] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    // Stopped before the action runs, because the action may open a nested dialog and arm the
    // timer again for it.
    watcher_.stop();
    // False means another dialog is in front, so polling goes on.
    if (!action(d)) watcher_.start(10);
  });
  watcher_.start(10);
}

void InstrumentUiTest::ConnectTcpThroughTheDialogs(const std::string& port) {
  using kalviro::CConnectDlg;
  using kalviro::CTcpIpSettingsDlg;
  WhenDialog<CConnectDlg>([this, port](CConnectDlg* d) {
    DlgItem<QRadioButton>(d, 4456)->click();
    WhenDialog<CTcpIpSettingsDlg>([port](CTcpIpSettingsDlg* t) {
      DlgItem<QLineEdit>(t, 4588)->setText("127.0.0.1");
      DlgItem<QLineEdit>(t, 4585)->setText(QString::fromStdString(port));
      DlgItem<QPushButton>(t, otdr::ui::IDOK)->click();
    });
    // Returns only after the handler armed above has confirmed the inner dialog.
    DlgItem<QPushButton>(d, 4459)->click();
    DlgItem<QPushButton>(d, otdr::ui::IDOK)->click();
  });
  Command(kalviro::cmd::kConnectDialog);
}

bool InstrumentUiTest::PumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  // Asked once more, so a condition met by the last events handled still counts after the time is
  // up.
  return done();
}

void InstrumentUiTest::SavePicture(QWidget* widget, const char* name) {
  widget->grab().save(QString(SCREENSHOT_DIR) + "/" + name);
}

std::string InstrumentUiTest::StatusText() const {
  return Frame()->statusBar()->currentMessage().toStdString();
}

int InstrumentUiTest::Shown(int stringId) const {
  int n = 0;
  for (const auto& box : prompts.boxes) n += box.stringId == stringId;
  return n;
}
