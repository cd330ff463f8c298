// The countdown of the expected measurement time and the progress display, on the program's
// clock (fifty times faster) and without an instrument.
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

#include "tests/instrumentui/InstrumentUiFixture.h"
#include "instrument/ui/MeasureProgressDlg.h"
#include "instrument/ui/MeasurementControl.h"
#include "otdr/io/clock.h"
#include "app/OtdrDoc.h"

using namespace kalviro;

TEST(Countdown, PiecesShorterThanAMinute) {
  struct Case {
    uint16_t seconds;
    int32_t pieces;
    uint32_t periodMs;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{10, 1, 14000}, Case{56, 2, 30000}, Case{180, 4, 46000},
                        Case{125, 3, 43000}}) {
    const Countdown d = CountdownFor(c.seconds);
    EXPECT_EQ(d.pieces, c.pieces) << c.seconds;
    EXPECT_EQ(d.periodMs, c.periodMs) << c.seconds;
  }
}

namespace {

class ProgressDisplay : public InstrumentUiTest {
 protected:
  CMeasureProgressDlg& Progress() { return MeasurementOf(app->m_pDoc)->Progress(); }
  QString Label() { return DlgItem<QLabel>(&Progress(), 1126)->text(); }
  // Waits until the display's clock has passed seconds.
  void WaitSeconds(double seconds) {
    const int64_t until = otdr::io::nowMs() + static_cast<int64_t>(seconds * 1000);
    PumpUntil([until] { return otdr::io::nowMs() >= until; });
    Pump(30);
  }
};

}  // namespace

TEST_F(ProgressDisplay, UnlimitedTimeKeepsTheBarAtZero) {
  StartProgram();
  app->m_bMeasuring = true;
  Progress().Start(CMeasureProgressDlg::kShowDialog, 0);
  EXPECT_TRUE(Progress().isVisible());
  WaitSeconds(3);
  EXPECT_EQ(Label(), "Total Time: Unlimited");
  EXPECT_EQ(Progress().m_nPercent, 0);
  EXPECT_TRUE(Progress().IsRunning());
  // The display stops ticking once no measurement runs.
  app->m_bMeasuring = false;
  EXPECT_TRUE(PumpUntil([this] { return !Progress().IsRunning(); }, 2000));
}

TEST_F(ProgressDisplay, TotalTimeAndFullBar) {
  StartProgram();
  app->m_bMeasuring = true;
  Progress().SetLabel("Measurement Progress...");
  Progress().UpdateData(false);
  Progress().Start(CMeasureProgressDlg::kShowDialog, 125);
  WaitSeconds(63);
  EXPECT_EQ(Label(), "Total Time: 2:05");
  EXPECT_NEAR(Progress().m_nPercent, 50, 2);
  SavePicture(&Progress(), "instrumentui_progress.png");
  WaitSeconds(70);
  EXPECT_EQ(Progress().m_nPercent, 100);
  // Cancel hides the window; the display goes on.
  DlgItem<QPushButton>(&Progress(), otdr::ui::IDCANCEL)->click();
  EXPECT_FALSE(Progress().isVisible());
  EXPECT_TRUE(Progress().IsRunning());
  Progress().EndProgress();
  EXPECT_FALSE(Progress().IsRunning());
}

TEST_F(ProgressDisplay, StatusBarModeEmptiesThePaneOnce) {
  // The pane empties within the display's first ten seconds: on a clock only five times faster
  // than real, a busy machine's pauses do not skip past that window.
  const double scale = otdr::io::timeScale();
  otdr::io::setTimeScale(0.2);
  StartProgram();
  Frame()->show();
  app->m_bMeasuring = true;
  Frame()->statusBar()->showMessage("Medição em andamento");
  Progress().Start(CMeasureProgressDlg::kPaintStatusBar, 60);
  EXPECT_FALSE(Progress().isVisible());
  WaitSeconds(2);
  EXPECT_EQ(StatusText(), "");
  Frame()->statusBar()->showMessage("depois");
  WaitSeconds(12);
  EXPECT_EQ(StatusText(), "depois");
  EXPECT_GT(Progress().m_nPercent, 20);
  SavePicture(Frame()->statusBar(), "instrumentui_progress_statusbar.png");
  Progress().EndProgress();
  otdr::io::setTimeScale(scale);
}
