/*
 * Checks the progress bar's arithmetic and painting, then the dialog that wraps it. The bar tests
 * set a range, move the position and read back the percentage or sampled pixels. The dialog tests
 * measure how a long text widens the window, how cancelling is recorded, and which clicks get
 * through while the dialog pumps messages. To land inside a pump, a click is queued with a zero
 * timer just before it.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "otdr/ui/progress.h"
#include "qt_app.h"

using namespace otdr::ui;

TEST(ui_Progress, PercentOfTheBar) {
  TestApp();
  ProgressCtrl bar;
  EXPECT_EQ(bar.GetPercent(), 0);
  bar.OffsetPos(5);
  EXPECT_EQ(bar.GetPercent(), 0);  // range 0 shows 0 %
  // Setting a range also takes the position back to 0, which the case table further down relies
  // on.
  bar.SetRange(3);
  EXPECT_EQ(bar.Pos(), 0u);
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(bar.OffsetPos(1));
    seen.push_back(bar.GetPercent());
  }
  // Percentages are cut off, not rounded: 2 of 3 is 66.67 and shows as 66.
  EXPECT_EQ(seen, (std::vector<int>{33, 66, 100}));
  EXPECT_FALSE(bar.OffsetPos(0));

  // 1 of 200 is 0.5 and gives 0; 3 of 200 is 1.5 and gives 1. Positions past the range stop at
  // 101, for 5000 of 100 as well. The last case needs more than 32 bits when multiplied by 100.
  struct Case {
    uint32_t range, pos;
    int percent;
  } cases[] = {{200, 1, 0}, {200, 3, 1}, {100, 100, 100}, {100, 101, 101}, {100, 5000, 101},
               {0xFFFFFFFFu, 0xFFFFFFFFu, 100}};
  for (const Case& c : cases) {
    bar.SetRange(c.range);
    // The cast turns 0xFFFFFFFF into -1, so from position 0 the unsigned position has to wrap
    // round to the top value for the last case to give 100.
    bar.OffsetPos(static_cast<int32_t>(c.pos));
    EXPECT_EQ(bar.GetPercent(), c.percent) << c.range << " " << c.pos;
  }
}

TEST(ui_Progress, TheFilledPartShowsTheHighlightTheRestTheWindowColour) {
  TestApp();
  ProgressCtrl bar;
  bar.resize(200, 20);
  bar.SetRange(2);
  bar.OffsetPos(1);
  QImage shot = bar.grab().toImage();
  // 1 of 2 on a bar 200 pixels wide puts the edge of the fill near x = 100. The samples at 2 and
  // 197 lie near the two ends, well away from it.
  EXPECT_EQ(QColor(shot.pixel(2, 18)), bar.palette().color(QPalette::Highlight));
  EXPECT_EQ(QColor(shot.pixel(197, 18)), bar.palette().color(QPalette::Base));
}

TEST(ui_ProgressDlg, ALongTextWidensTheDialogByTheMissingWidthPlus20) {
  TestApp();
  ProgressDlg dlg("Abrindo", nullptr, false, true);
  EXPECT_EQ(dlg.windowTitle(), "Abrindo");
  EXPECT_TRUE(dlg.isVisible());
  const int w0 = dlg.width(), line0 = dlg.TextLine()->width(), bar0 = dlg.Bar()->width();
  dlg.SetText("curto");
  EXPECT_EQ(dlg.width(), w0);
  QString longText(200, QChar('W'));
  int textWidth = dlg.TextLine()->fontMetrics().horizontalAdvance(longText);
  dlg.SetText(longText);
  // With a text of 1000 pixels and a line of 300, the growth is 1000 - 300 + 20 = 720. Dialog,
  // text line and bar must all grow by that same amount.
  int grow = textWidth - line0 + 20;
  EXPECT_EQ(dlg.width(), w0 + grow);
  EXPECT_EQ(dlg.TextLine()->width(), line0 + grow);
  EXPECT_EQ(dlg.Bar()->width(), bar0 + grow);
}

TEST(ui_ProgressDlg, CancelSetsTheFlagAndLeavesTheDialogOpen) {
  TestApp();
  ProgressDlg dlg("t", nullptr, false, true);
  EXPECT_FALSE(dlg.IsCanceled());
  QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
  EXPECT_TRUE(dlg.IsCanceled());
  EXPECT_TRUE(dlg.isVisible());

  // The last argument is false here, so cancelling is not allowed: the button is disabled, and
  // Escape and close() must neither set the flag nor hide the dialog.
  ProgressDlg locked("t", nullptr, false, false);
  EXPECT_FALSE(locked.CancelButton()->isEnabled());
  QTest::keyClick(&locked, Qt::Key_Escape);
  locked.close();
  EXPECT_FALSE(locked.IsCanceled());
  EXPECT_TRUE(locked.isVisible());
}

TEST(ui_ProgressDlg, WhileItPumpsOnlyPressesOnCancelGetThrough) {
  TestApp();
  QWidget caller;
  auto* other = new QPushButton("other", &caller);
  caller.setGeometry(0, 0, 200, 100);
  caller.show();
  QSignalSpy otherClicks(other, &QPushButton::clicked);

  ProgressDlg dlg("t", &caller, true, true);
  // The dialog is placed 75 pixels right of and below the top left corner of the caller's frame.
  EXPECT_EQ(dlg.pos(), caller.frameGeometry().topLeft() + QPoint(75, 75));
  dlg.SetRange(10);
  QTimer::singleShot(0, [&] { QTest::mouseClick(other, Qt::LeftButton); });
  dlg.StepIt(1, "passo 1");
  dlg.PumpMessages(30);
  EXPECT_EQ(otherClicks.count(), 0);
  EXPECT_FALSE(dlg.IsCanceled());
  // One step in a range of 10 gives 10 percent.
  EXPECT_EQ(dlg.Bar()->GetPercent(), 10);
  EXPECT_EQ(dlg.TextLine()->text(), "passo 1");

  QTimer::singleShot(0, [&] { QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton); });
  dlg.PumpMessages(30);
  EXPECT_TRUE(dlg.IsCanceled());

  // Outside the pumps the caller's windows work as usual.
  QTest::mouseClick(other, Qt::LeftButton);
  // The count is 1, so the click blocked during the pump was discarded and not delivered
  // afterwards.
  EXPECT_EQ(otherClicks.count(), 1);
}
