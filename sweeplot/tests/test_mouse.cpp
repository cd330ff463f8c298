// Mouse and keyboard: marker, landmark and trace drags, rubber band, tooltip, plot keys.
#include "sweeplot_test_support.h"

#include <QKeyEvent>
#include <QTest>

using namespace sweeplot;

namespace {

// Drives a control with simulated mouse and key events and checks it through its getters, its
// private state and the signals recorded in three vectors. SetUp loads one synthetic trace,
// connects the recorders and paints once, because the tests turn trace positions into pixels with
// the painted plot. A drag is a Press, one or more Moves and a Release; tests clear a vector when
// they only want what follows. Marker 1 starts as the active one, and samples lie 1000 position
// units apart, so sample 5000 is at 5000000.
class SweeplotMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static member is shared by all controls and outlives each test, so the x of an earlier
    // test's drag would otherwise carry over.
    SweeplotPrivate::lastDragX = -1;
    trace_ = BuildTrace();
    // Index -1 adds the trace; from here on the tests address it as index 0.
    c_.SetOndrixPointer(-1, int32_t(trace_.handle), QStringLiteral("synthetic"));
    QObject::connect(&c_, &CSweeplotCtrl::MarkerMove,
                     [this](int16_t state, int32_t, int32_t, const MarkerInfo*) { states_.push_back(state); });
    // Only the step argument is kept, so the zoom tests compare how often the signal fired and
    // with which step.
    QObject::connect(&c_, &CSweeplotCtrl::ZoomStateChanged,
                     [this](int16_t, int16_t step, int32_t, int32_t, int32_t, int32_t) { zooms_.push_back(step); });
    QObject::connect(&c_, &CSweeplotCtrl::LandmarkMoved,
                     [this](int32_t a, int32_t b) { landmarks_.push_back({a, b}); });
    ShowAndPaint(c_, 800, 500);
  }
  // Runs before the members are destroyed, so the handle is freed while c_ still exists.
  void TearDown() override { OTDRFreeLib(trace_.handle); }
  SweeplotPrivate& D() { return SweeplotTestAccess::D(c_); }
  // Reads the live plot on each call: a pixel computed before a change of offset or zoom is stale
  // and has to be asked for again.
  int X(int32_t position) { return D().plot.XOfPosition(position); }
  QWidget* V() { return c_.viewport(); }
  void Press(int x, int y) { QTest::mousePress(V(), Qt::LeftButton, {}, QPoint(x, y)); }
  void Move(int x, int y) { QTest::mouseMove(V(), QPoint(x, y)); }
  void Release(int x, int y) { QTest::mouseRelease(V(), Qt::LeftButton, {}, QPoint(x, y)); }

  // Declared ahead of c_ so that it is constructed first and destroyed last; Qt needs an
  // application object before a widget can exist.
  SweeplotAppGuard app_;
  BuiltTrace trace_;
  CSweeplotCtrl c_;
  std::vector<int16_t> states_;
  std::vector<int16_t> zooms_;
  std::vector<std::pair<int32_t, int32_t>> landmarks_;
  // A press on the curve itself would start a trace drag, and one in the bar could catch a
  // landmark, so marker tests press here.
  static constexpr int kFreeY = 350;  // below the curve, above the event bar
};

}  // namespace

TEST_F(SweeplotMouse, ClickOnTheOtherMarkerMakesItActiveWithoutMovingIt) {
  const int32_t b = c_.GetMarkerPosition(0);
  Press(X(b), kFreeY);
  Release(X(b), kFreeY);
  EXPECT_EQ(c_.GetActiveMarker(), 0);
  EXPECT_EQ(c_.GetMarkerPosition(0), b);
  // State 0 closes the gesture; a plain click reports it once and never reports the moving state
  // 1.
  EXPECT_EQ(states_, (std::vector<int16_t>{0}));
}

// A move of 3 pixels still counts as a click, one of 6 starts a drag. The drag reports state 1 for
// each of its two moves and 0 for the release, hence {1, 1, 0}.
TEST_F(SweeplotMouse, SmallMovesDoNotDragALargerOneDoes) {
  const int32_t a = c_.GetMarkerPosition(1);
  const int x = X(a);
  Press(x, kFreeY);
  Move(x + 3, kFreeY);
  Release(x + 3, kFreeY);
  EXPECT_EQ(c_.GetMarkerPosition(1), a);
  EXPECT_EQ(states_, (std::vector<int16_t>{0}));
  states_.clear();
  Press(x, kFreeY);
  Move(x + 6, kFreeY);
  Move(x + 40, kFreeY);
  Release(x + 40, kFreeY);
  EXPECT_EQ(states_, (std::vector<int16_t>{1, 1, 0}));
  // The marker rests on samples, not on pixels: the pointer's position is turned into a sample
  // index and back, so the raw position of the pixel would not match.
  const int32_t expected =
      OTDRGetPositionFromIndex(trace_.handle, uint32_t(OTDRGetIndexFromPosition(trace_.handle, D().plot.PositionOfX(x + 40))));
  EXPECT_EQ(c_.GetMarkerPosition(1), expected);
}

TEST_F(SweeplotMouse, LockedPairMovesTogether) {
  c_.LockMarkers(1);
  const int32_t a = c_.GetMarkerPosition(1), b = c_.GetMarkerPosition(0);
  const int x = X(a);
  Press(x, kFreeY);
  // This short move gets past the click threshold before the jump to the target.
  Move(x + 10, kFreeY);
  Move(X(a + 1000000), kFreeY);
  Release(X(a + 1000000), kFreeY);
  const int32_t movedA = c_.GetMarkerPosition(1) - a;
  // With a trace of 10000000 units across a window 800 pixels wide, one pixel covers at least
  // 12500 units, so the target can only be met to about a pixel. The distance between the markers
  // is held tighter, to one sample.
  EXPECT_NEAR(movedA, 1000000, 20000);
  EXPECT_NEAR(c_.GetMarkerPosition(0) - b, movedA, 1000);
}

TEST_F(SweeplotMouse, MoveDisabledLineStaysButItsSubMarkersMove) {
  c_.SetMarkerType(1, 2);
  c_.DisableMarkerMove(1, 1);
  c_.Repaint();
  // The grab rectangles read below come from drawing. Repaint makes the picture stale and the
  // viewport's repaint() paints at once, without waiting for the event loop.
  c_.viewport()->repaint();
  const int32_t a = c_.GetMarkerPosition(1);
  Press(X(a), kFreeY);
  Move(X(a) + 30, kFreeY);
  Release(X(a) + 30, kFreeY);
  EXPECT_EQ(c_.GetMarkerPosition(1), a);
  // A blocked line reports nothing at all, not even the closing state 0.
  EXPECT_TRUE(states_.empty());
  // S4 is grabbed by its circle.
  const Rect grab = D().markerA->SubMarkerAt(SUB_S4).grab;
  ASSERT_FALSE(grab.IsEmpty());
  const int32_t s4Before = D().markerA->SubMarkerAt(SUB_S4).offset;
  const int cx = (grab.left + grab.right) / 2, cy = (grab.top + grab.bottom) / 2;
  Press(cx, cy);
  Move(cx + 10, cy);
  Move(cx + 30, cy);
  Release(cx + 30, cy);
  // Only the sub-marker's offset grows; the line it belongs to keeps its position even though the
  // drag is 30 pixels long.
  EXPECT_GT(D().markerA->SubMarkerAt(SUB_S4).offset, s4Before);
  EXPECT_EQ(c_.GetMarkerPosition(1), a);
}

// The event table is written only when the landmark is dropped inside the bar. Leaving the bar
// ends the drag during the move itself, so the later release finds nothing to drop and neither the
// signal nor the table changes.
TEST_F(SweeplotMouse, LandmarkDragLeavingTheBarSnapsBackReleasedInsideMovesIt) {
  SetEntries(trace_.handle, {{OTDR_TYPE_NON_REFLECTIVE, 3000000}, {OTDR_TYPE_LANDMARK, 5000000, 0, 0, "pole"}});
  c_.ReloadEventBarItems();
  c_.viewport()->repaint();
  const int bottom = D().bounds.bottom;
  const int x = X(5000000);
  Press(x, bottom - 5);
  ASSERT_EQ(D().landmarkDrag, 1);
  Move(x + 50, bottom - 5);
  Move(x + 50, bottom - 60);  // out of the bar's zone
  EXPECT_EQ(D().landmarkDrag, 0);
  Release(x + 50, bottom - 60);
  EXPECT_TRUE(landmarks_.empty());
  OtdrEventTableElement e{};
  OTDRGetEventTableElement(trace_.handle, &e, 1);
  EXPECT_EQ(e.Position, 5000000);

  c_.SetHorizontalOffset(1000000);
  // The bar items are reloaded and painted after the offset change, so that the landmark can be
  // grabbed at its shifted place.
  c_.ReloadEventBarItems();
  c_.viewport()->repaint();
  const int xs = X(6000000);  // stored 5 km + offset 1 km
  Press(xs, bottom - 5);
  ASSERT_EQ(D().landmarkDrag, 1);
  Move(xs + 40, bottom - 5);
  Release(xs + 40, bottom - 5);
  ASSERT_EQ(landmarks_.size(), 1u);
  // The plot works with the offset included while the table stores positions without it, so the
  // 1000000 is taken off again. The signal carries the old and the new stored position.
  const int32_t expected =
      OTDRGetPositionFromIndex(trace_.handle, uint32_t(OTDRGetIndexFromPosition(trace_.handle, D().plot.PositionOfX(xs + 40)))) -
      1000000;
  EXPECT_EQ(landmarks_[0].first, 5000000);
  EXPECT_EQ(landmarks_[0].second, expected);
  OTDRGetEventTableElement(trace_.handle, &e, 1);
  EXPECT_EQ(e.Position, expected);
  // Moving the landmark rewrites its position but has to leave its text alone.
  EXPECT_STREQ(e.Reference, "pole");
}

// The first drag is released at y = -30, above the viewport, and is dropped. That leaves the curve
// in place, so the second drag can grab it at the same y.
TEST_F(SweeplotMouse, TraceDragSetsTheVerticalOffsetOnlyWhenReleasedInside) {
  const int x = X(5000000);
  const int y = D().plot.YOfSampleMouse(SyntheticSamples()[5000], 0);
  Press(x, y);
  ASSERT_EQ(D().traceDrag, 1);
  Move(x, y - 20);
  Release(x, -30);
  EXPECT_EQ(c_.GetVerticalOffset(0), 0);
  Press(x, y);
  Move(x, y - 20);
  Release(x, y - 20);
  // The new offset is the level under the pointer minus the grabbed sample, which puts that sample
  // under the pointer. Dragging up gives a positive offset.
  const int32_t expected = D().plot.LevelOfY(y - 20) - int32_t(D().grabbedSample);
  EXPECT_EQ(c_.GetVerticalOffset(0), expected);
  EXPECT_GT(expected, 0);
  EXPECT_TRUE(states_.empty());
}

// A band 14 pixels wide is refused although it is 200 high; one of 150 by 200 zooms. The region
// changes on release, but the signal waits for the next paint.
TEST_F(SweeplotMouse, RubberBandZoomsOnlyWhenLargeEnough) {
  Press(300, 150);
  Move(314, 350);
  Release(314, 350);
  int32_t zoomed = 1;
  c_.GetZoomRegion(&zoomed, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(zoomed, 0);
  Press(300, 150);
  Move(450, 350);
  Release(450, 350);
  c_.GetZoomRegion(&zoomed, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(zoomed, 1);
  EXPECT_TRUE(zooms_.empty()) << "fired with the next drawing";
  c_.viewport()->repaint();
  EXPECT_EQ(zooms_, (std::vector<int16_t>{1}));
}

TEST_F(SweeplotMouse, FocusLossEndsAMarkerDragWhereItIs) {
  const int x = X(c_.GetMarkerPosition(1));
  Press(x, kFreeY);
  Move(x + 10, kFreeY);
  Move(x + 30, kFreeY);
  const int32_t during = c_.GetMarkerPosition(1);
  // Cleared before the focus event, so the final check covers both the focus loss and the late
  // release: neither reports a state.
  states_.clear();
  QFocusEvent out(QEvent::FocusOut);
  // sendEvent delivers synchronously, so the drag has already ended when the next line looks at
  // it.
  QApplication::sendEvent(&c_, &out);
  EXPECT_EQ(D().markerDrag, 0);
  Release(x + 60, kFreeY);
  EXPECT_EQ(c_.GetMarkerPosition(1), during);
  EXPECT_TRUE(states_.empty());
}

TEST_F(SweeplotMouse, PendingEditKeepsTheLineFromPassingTheOffset) {
  c_.SetHorizontalOffset(1500000);
  c_.SetEditPending(1);
  const int x = X(c_.GetMarkerPosition(1));
  Press(x, kFreeY);
  Move(x - 10, kFreeY);
  Move(X(500000), kFreeY);
  Release(X(500000), kFreeY);
  // The pointer went on to 500000, but with an edit pending the line stops at the horizontal
  // offset.
  EXPECT_EQ(c_.GetMarkerPosition(1), 1500000);
}

TEST_F(SweeplotMouse, TooltipNamesTheCurveUnderThePointer) {
  // Index 0 replaces the entry made in SetUp instead of adding a second trace.
  c_.SetOndrixPointer(0, int32_t(trace_.handle), QString(60, QLatin1Char('n')) + QStringLiteral("END"));
  c_.viewport()->repaint();
  const int x = X(5000000);
  const int y = D().plot.YOfSampleMouse(SyntheticSamples()[5000], 0);
  Move(x, y);
  EXPECT_TRUE(D().tooltipShown);
  // The name has 63 characters. The tooltip keeps its tail: three dots plus the last 47, which are
  // 44 times n and END, make 50.
  EXPECT_EQ(D().tooltipText.size(), 50);
  EXPECT_TRUE(D().tooltipText.startsWith(QStringLiteral("...")));
  EXPECT_TRUE(D().tooltipText.endsWith(QStringLiteral("nEND")));
  Move(x, y + 40);
  EXPECT_FALSE(D().tooltipShown);
}

// In overview mode the release itself fires the signal, with no paint in between. The plot keeps
// its scale, so the pixels 200 and 400 still convert to the new start and stop.
TEST_F(SweeplotMouse, OverviewRectangleFiresAtOnce) {
  c_.SetOverViewType(1);
  Press(200, 100);
  Move(400, 300);
  Release(400, 300);
  ASSERT_EQ(zooms_.size(), 1u);
  EXPECT_EQ(zooms_[0], 1);
  int32_t zoomed = 0, start = 0, stop = 0;
  c_.GetZoomRegion(&zoomed, &start, &stop, nullptr, nullptr);
  EXPECT_EQ(zoomed, 1);
  EXPECT_EQ(start, D().plot.PositionOfX(200));
  EXPECT_EQ(stop, D().plot.PositionOfX(400));
  // Moving the rectangle by its inside fires again with the moved region.
  c_.viewport()->repaint();
  // (300, 200) is the middle of the rectangle drawn from (200, 100) to (400, 300), so the press
  // there moves it instead of starting a new one.
  Move(300, 200);
  EXPECT_EQ(c_.viewport()->cursor().shape(), Qt::SizeAllCursor);
  Press(300, 200);
  Move(350, 200);
  Release(350, 200);
  ASSERT_EQ(zooms_.size(), 2u);
  c_.GetZoomRegion(nullptr, &start, nullptr, nullptr, nullptr);
  EXPECT_GT(start, D().plot.PositionOfX(200));
}

// ---- keys -----------------------------------------------------------------------------------

TEST_F(SweeplotMouse, ShiftArrowStepsGrowAndRestart) {
  c_.MoveMarker(1, OTDRGetPositionFromIndex(trace_.handle, 100));
  // Shift is sent as a key of its own and the arrows carry no modifier, so the control has to
  // remember that it is held.
  QTest::keyPress(&c_, Qt::Key_Shift);
  std::vector<int32_t> seen;
  for (int i = 0; i < 8; ++i) {
    QTest::keyPress(&c_, Qt::Key_Right);
    seen.push_back(c_.GetMarkerIndex(1));
  }
  // The steps are 1, 2, 4, 8, 16, 32, 50, 50: each press doubles the step until it is capped at
  // 50. Releasing the arrow brings it back to 1, hence 264 below.
  EXPECT_EQ(seen, (std::vector<int32_t>{101, 103, 107, 115, 131, 163, 213, 263}));
  EXPECT_EQ(states_.size(), 8u);
  QTest::keyRelease(&c_, Qt::Key_Right);
  QTest::keyPress(&c_, Qt::Key_Right);
  EXPECT_EQ(c_.GetMarkerIndex(1), 264);
  // Near the end the marker stops at the stop position.
  c_.MoveMarker(1, OTDRGetPositionFromIndex(trace_.handle, 9990));
  // Ten samples are left. Even from step 1 the sum 1 + 2 + 4 + 8 = 15 passes them by the fourth
  // press, so the remaining presses have to hold at the end.
  for (int i = 0; i < 6; ++i) QTest::keyPress(&c_, Qt::Key_Right);
  EXPECT_EQ(c_.GetMarkerPosition(1), 10000000);
  QTest::keyRelease(&c_, Qt::Key_Shift);
}

// X11 and Wayland repeat a held key as release/press pairs marked auto-repeat.
TEST_F(SweeplotMouse, HeldShiftArrowWithX11AutoRepeatKeepsAccelerating) {
  c_.MoveMarker(1, OTDRGetPositionFromIndex(trace_.handle, 100));
  c_.viewport()->repaint();
  auto send = [&](QEvent::Type type, int key, bool repeat) {
    QKeyEvent e(type, key, Qt::ShiftModifier, QString(), repeat);
    QApplication::sendEvent(&c_, &e);
  };
  send(QEvent::KeyPress, Qt::Key_Shift, false);
  send(QEvent::KeyPress, Qt::Key_Right, false);
  std::vector<int32_t> seen{c_.GetMarkerIndex(1)};
  for (int i = 0; i < 7; ++i) {
    // A flagged release of Shift must not clear shiftHeld, and a flagged release of the arrow must
    // not restart the step; either would break the sequence below.
    send(QEvent::KeyRelease, Qt::Key_Shift, true);
    send(QEvent::KeyPress, Qt::Key_Shift, true);
    send(QEvent::KeyRelease, Qt::Key_Right, true);
    send(QEvent::KeyPress, Qt::Key_Right, true);
    seen.push_back(c_.GetMarkerIndex(1));
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{101, 103, 107, 115, 131, 163, 213, 263}));
  EXPECT_EQ(D().shiftHeld, 1);
  // Only the markers moved: the picture of the curves is kept for the next paint.
  EXPECT_EQ(D().pictureValid, 1);
  // The real release restarts the step.
  send(QEvent::KeyRelease, Qt::Key_Right, false);
  send(QEvent::KeyPress, Qt::Key_Right, false);
  EXPECT_EQ(c_.GetMarkerIndex(1), 264);
  send(QEvent::KeyRelease, Qt::Key_Shift, false);
  EXPECT_EQ(D().shiftHeld, 0);
}

// Qt under X flags only some repeats; unflagged, a repeat is a release and a press of the same
// key with one time stamp, and a real release has a time stamp of its own.
TEST_F(SweeplotMouse, UnflaggedRepeatsAreToldByTheirTimeStamps) {
  c_.MoveMarker(1, OTDRGetPositionFromIndex(trace_.handle, 100));
  auto send = [&](QEvent::Type type, int key, quint64 time) {
    QKeyEvent e(type, key, Qt::ShiftModifier, QString(), false);
    // The constructor does not take a time stamp, so it is set before sending; here it is the only
    // mark of a repeat.
    e.setTimestamp(time);
    QApplication::sendEvent(&c_, &e);
  };
  quint64 time = 1000;
  send(QEvent::KeyPress, Qt::Key_Shift, time);
  send(QEvent::KeyPress, Qt::Key_Right, ++time);
  std::vector<int32_t> seen{c_.GetMarkerIndex(1)};
  for (int i = 0; i < 7; ++i) {
    time += 30;
    // Release and press share one time, 30 after the previous pair, which makes them a repeat
    // although neither is flagged.
    send(QEvent::KeyRelease, Qt::Key_Right, time);
    send(QEvent::KeyPress, Qt::Key_Right, time);
    seen.push_back(c_.GetMarkerIndex(1));
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{101, 103, 107, 115, 131, 163, 213, 263}));
  struct Case {
    const char* what;
    int releasedKey;
    // The first delay runs from the previous event to the release, the second from the release to
    // the press. In the second case that is 0, but the released key differs, so it is no repeat.
    quint64 releaseDelay, pressDelay;
    int32_t step;
  } cases[] = {
      {"a real release restarts the step", Qt::Key_Right, 200, 150, 1},
      {"a press of another key after the release", Qt::Key_Left, 10, 0, 1},
  };
  for (const Case& k : cases) {
    // Planting a large step makes a missed restart visible as a long jump instead of a single
    // sample.
    D().keyStep = 32;
    time += k.releaseDelay;
    send(QEvent::KeyRelease, k.releasedKey, time);
    time += k.pressDelay;
    const int32_t before = c_.GetMarkerIndex(1);
    send(QEvent::KeyPress, Qt::Key_Right, time);
    EXPECT_EQ(c_.GetMarkerIndex(1) - before, k.step) << k.what;
  }
  // After the last release no press follows: the marker stays where it is.
  send(QEvent::KeyRelease, Qt::Key_Right, time + 40);
  const int32_t stopped = c_.GetMarkerIndex(1);
  // Lets work queued by the release run, so that a late move would show up in the next check.
  QApplication::processEvents();
  EXPECT_EQ(c_.GetMarkerIndex(1), stopped);
  send(QEvent::KeyRelease, Qt::Key_Shift, time + 50);
  EXPECT_EQ(D().shiftHeld, 0);
}

TEST_F(SweeplotMouse, LockedPairStopsAtTheTraceStartKeepingItsDistance) {
  c_.MoveMarker(1, OTDRGetPositionFromIndex(trace_.handle, 10));
  c_.MoveMarker(0, OTDRGetPositionFromIndex(trace_.handle, 30));
  c_.LockMarkers(1);
  // The planted step is longer than the 10 samples marker 1 has left. The pair moves by those 10
  // only, taking marker 0 from 30 to 20 and keeping their distance of 20.
  D().keyStep = 16;
  QTest::keyPress(&c_, Qt::Key_Shift);
  QTest::keyPress(&c_, Qt::Key_Left);
  QTest::keyRelease(&c_, Qt::Key_Shift);
  EXPECT_EQ(c_.GetMarkerIndex(1), 0);
  EXPECT_EQ(c_.GetMarkerPosition(0), OTDRGetPositionFromIndex(trace_.handle, 20));
}

TEST_F(SweeplotMouse, TabSwapsTheActiveMarker) {
  QTest::keyClick(&c_, Qt::Key_Tab);
  EXPECT_EQ(c_.GetActiveMarker(), 0);
  QTest::keyClick(&c_, Qt::Key_Tab);
  EXPECT_EQ(c_.GetActiveMarker(), 1);
  EXPECT_EQ(states_.size(), 2u);
}

TEST_F(SweeplotMouse, CtrlArrowsScrollAndReportAtOnce) {
  c_.SetZoomRegion(4000000, 5000000, 20000, 40000);
  c_.viewport()->repaint();
  // Drops what setting the region and painting it reported, so the two arrow presses alone account
  // for the two entries expected.
  zooms_.clear();
  int32_t before = 0;
  c_.GetZoomRegion(nullptr, &before, nullptr, nullptr, nullptr);
  QTest::keyPress(&c_, Qt::Key_Control);
  QTest::keyPress(&c_, Qt::Key_Right);
  QTest::keyPress(&c_, Qt::Key_Up);
  QTest::keyRelease(&c_, Qt::Key_Control);
  int32_t after = 0;
  c_.GetZoomRegion(nullptr, &after, nullptr, nullptr, nullptr);
  EXPECT_GT(after, before);
  EXPECT_EQ(zooms_.size(), 2u);
  EXPECT_EQ(D().scrollRepeat, 0) << "the Ctrl key-up resets the repeat counter";
}

// A control without a trace has no marker to move and no region to scroll, so these keys must fire
// neither signal. Both connections share one counter.
TEST_F(SweeplotMouse, KeysOnAnEmptyControlDoNothing) {
  CSweeplotCtrl empty;
  int events = 0;
  QObject::connect(&empty, &CSweeplotCtrl::MarkerMove, [&] { ++events; });
  QObject::connect(&empty, &CSweeplotCtrl::ZoomStateChanged, [&] { ++events; });
  for (Qt::Key k : {Qt::Key_Right, Qt::Key_Up, Qt::Key_Tab}) QTest::keyClick(&empty, k);
  EXPECT_EQ(events, 0);
}
