// Zoom states, the stepwise zoom, scrolling, scale texts and the offset members.
#include "sweeplot_test_support.h"

#include <QTest>

using namespace sweeplot;

namespace {

// One received ZoomStateChanged signal, with its arguments in signal order. In these tests step is
// 0 for the whole trace and 1 for a zoomed region.
struct ZoomEvent {
  int16_t state, step;
  int32_t start, stop, bottom, top;
};

// Each test starts with one adopted 10 km trace in a control of fixed size that has been drawn
// once. Signals are collected in events_, so a test can check both the stored region and what was
// reported about it.
class SweeplotZoom : public ::testing::Test {
 protected:
  void SetUp() override {
    trace_ = BuildTrace();
    c_.SetOndrixPointer(-1, int32_t(trace_.handle), QStringLiteral("synthetic"));
    // Connected after the trace is adopted, so signals sent during adoption are not counted. The
    // first drawing below is counted, and tests that expect an empty list rely on it sending
    // nothing.
    QObject::connect(&c_, &CSweeplotCtrl::ZoomStateChanged,
                     [this](int16_t state, int16_t step, int32_t a, int32_t b, int32_t c, int32_t d) {
                       events_.push_back({state, step, a, b, c, d});
                     });
    c_.resize(600, 400);
    Draw();
  }
  void TearDown() override { OTDRFreeLib(trace_.handle); }
  // Paints straight into an off-screen image of the client size. This makes drawing synchronous,
  // so a test decides exactly when a pending zoom event is sent and when the plot scales are
  // recalculated.
  void Draw() {
    auto& d = SweeplotTestAccess::D(c_);
    const Rect r = d.ClientRect();
    QImage img(r.right, r.bottom, QImage::Format_RGB32);
    Dc dc(&img);
    d.OnDraw(dc, r);
  }
  // Element 0 is the zoomed flag, followed by start, stop, bottom level and top level.
  std::array<int32_t, 5> Region() {
    std::array<int32_t, 5> r{};
    c_.GetZoomRegion(&r[0], &r[1], &r[2], &r[3], &r[4]);
    return r;
  }
  // Declared before c_ so that it is constructed first and destroyed last: a Qt widget needs its
  // application object to exist.
  SweeplotAppGuard app_;
  BuiltTrace trace_;
  CSweeplotCtrl c_;
  std::vector<ZoomEvent> events_;
};

}  // namespace

TEST_F(SweeplotZoom, ZoomOutDoublesTheRegionAndTheDrawingBringsItBack) {
  // Nothing is zoomed yet, so there is nothing to widen and the answer is 0.
  EXPECT_EQ(c_.ZoomOut(), 0);
  c_.SetZoomRegion(2000000, 4000000, 20000, 30000);
  ASSERT_EQ(c_.ZoomOut(), 1);
  // The region grows around its centre: 2 to 4 km is centred on 3 km and becomes 1 to 5 km, and
  // levels 20000 to 30000 become 15000 to 35000.
  EXPECT_EQ(Region()[1], 1000000);
  EXPECT_EQ(Region()[2], 5000000);
  EXPECT_EQ(Region()[3], 15000);
  EXPECT_EQ(Region()[4], 35000);
  ASSERT_EQ(c_.ZoomOut(), 1);
  // The stored region may pass the start of the trace. Doubling 4 km around 3 km gives -1 to 7 km,
  // and it stays so until the next drawing.
  EXPECT_EQ(Region()[1], -1000000);
  EXPECT_EQ(Region()[2], 7000000);
  EXPECT_TRUE(events_.empty());
  Draw();
  ASSERT_EQ(events_.size(), 1u) << "pending until the next drawing";
  // Drawing shifts the region back and keeps its 8 km width, so -1 to 7 km becomes 0 to 8 km.
  EXPECT_EQ(events_[0].start, 0);
  EXPECT_EQ(events_[0].stop, 8000000);
  EXPECT_EQ(events_[0].step, 1);
  // The event was used up by the previous drawing, so another one must not repeat it.
  Draw();
  EXPECT_EQ(events_.size(), 1u);
  c_.SetOverViewType(1);
  EXPECT_EQ(c_.ZoomOut(), 0);
}

TEST_F(SweeplotZoom, ZoomByStepAnswersOnlyAboutItsArguments) {
  struct Case {
    int16_t mdb, mm;
    int32_t result;
  } cases[] = {{0, 0, 1}, {7, 100, 1}, {8, 0, 0}, {-1, 0, 0}, {0, -1, 0}};
  for (const Case& k : cases) EXPECT_EQ(c_.ZoomByStep(k.mdb, k.mm), k.result) << k.mdb << " " << k.mm;
  // Even the accepted arguments leave the control unzoomed.
  EXPECT_EQ(Region()[0], 0);
}

TEST_F(SweeplotZoom, ArrowKeysZoomInStepsAndBackToTheFullTrace) {
  QTest::keyClick(&c_, Qt::Key_Right);
  // A key step is reported at once, unlike ZoomOut, which waits for a drawing.
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].step, 1);
  // One step takes the scale from 1 km to 0.9 km per division. Ten divisions then span 9 km around
  // the 5 km centre, hence 0.5 to 9.5 km.
  EXPECT_EQ(events_[0].start, 500000);
  EXPECT_EQ(events_[0].stop, 9500000);
  EXPECT_DOUBLE_EQ(SweeplotTestAccess::D(c_).plot.distancePerDivision, 900000.0);
  QTest::keyClick(&c_, Qt::Key_Left);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[1].step, 0);
  EXPECT_EQ(events_[1].start, 0);
  EXPECT_EQ(events_[1].stop, 10000000);
  EXPECT_EQ(events_[1].top, 65535);
  // Level zoom in starts from the window on the screen: 6 dB per division (0 to 60 dB) -> 5 dB.
  QTest::keyClick(&c_, Qt::Key_Up);
  // Levels count 1000 per dB, so ten divisions of 5 dB are 50000. Centred on 30 dB, the window
  // runs from 5000 to 55000.
  EXPECT_EQ(Region()[4] - Region()[3], 50000);
  EXPECT_EQ(Region()[3], 5000);
}

TEST_F(SweeplotZoom, LevelZoomStopsAtTheFinestStep) {
  c_.SetZoomRegion(1000000, 2000000, 30000, 30500);
  QTest::keyClick(&c_, Qt::Key_Up);
  EXPECT_EQ(Region()[4] - Region()[3], 500);
  // Taken after the first key press, so that only the second one has to leave the whole region
  // unchanged.
  const auto before = Region();
  QTest::keyClick(&c_, Qt::Key_Up);
  EXPECT_EQ(Region(), before);
}

TEST_F(SweeplotZoom, DistancePerDivisionTexts) {
  auto& d = SweeplotTestAccess::D(c_);
  // Values are in millimetres, and units 0, 1 and 2 give metric, feet and mile texts. The unit
  // within a system depends on the size: 250 reads as 25.00 cm and 1500000 as 1.500 km. Zero and
  // negative values have their own rows, and an unknown unit system gives an empty text.
  struct Case {
    int32_t units, value;
    const char* text;
  } cases[] = {
      {0, 1500000, "1.500 km"}, {0, 250, "25.00 cm"},  {0, 0, "0.000 km"},       {0, 500000, "500.00 m"},
      {0, -2000000, "-2.000 km"}, {1, 1000000, "3.281 kft"}, {1, 100, "3.94 in"}, {1, 200000, "656.17 ft"},
      {2, 3218680, "2.00 mi"},  {2, 1609340, "1.000 mi"}, {2, 0, "0.00 mi"},     {2, 500000, "0.311 mi"},
      {2, 100000, "109.36 yd"}, {2, 500, "19.7 in"},      {3, 1000, ""},
  };
  for (const Case& k : cases) {
    // Set directly on the private data, so the formatter is tested without a drawing.
    d.lengthUnitsDraw = k.units;
    EXPECT_EQ(d.FormatDistancePerDivision(k.value).toStdString(), k.text) << k.units << " " << k.value;
  }
}

TEST_F(SweeplotZoom, ZoomStateTextDescribesTheLastDrawing) {
  // Exactly 1000 m is not above 1000 m.
  // The synthetic trace runs from 4.8 to 49.4 dB: 6 dB per division holds it with its margin.
  EXPECT_EQ(c_.GetZoomStateStr().toStdString(), "  6.00 dB/Div, 1000.00 m/Div");
  c_.SetLengthUnits(1);
  EXPECT_EQ(c_.GetZoomStateStr().toStdString(), "  6.00 dB/Div, 3.281 kft/Div");
  EXPECT_TRUE(events_.empty()) << "changing units fires nothing";
  CSweeplotCtrl empty;
  EXPECT_EQ(empty.GetZoomStateStr(), QString());
}

TEST_F(SweeplotZoom, HeldScrollArrowAccelerates) {
  // A 1 km window in a 10 km trace leaves room to the right, so the end of the trace does not
  // shorten the steps measured below.
  c_.SetZoomRegion(4000000, 5000000, 0, 65535);
  Draw();
  auto& d = SweeplotTestAccess::D(c_);
  const int64_t w = d.ClientRect().Width();
  const int64_t span = int64_t(d.zoomDistStop) - d.zoomDistStart;
  std::vector<int64_t> steps;
  // 27 repeats reach past both changes of speed, which come at the 6th and the 26th call.
  for (int i = 0; i < 27; ++i) {
    const int32_t before = d.zoomDistStart;
    d.OnHScroll(1, 0);
    steps.push_back(int64_t(d.zoomDistStart) - before);
  }
  // Calls 1 to 5 move one pixel's worth of distance, calls 6 to 25 move 25 pixels and later ones
  // 50.
  EXPECT_EQ(steps[0], span / w);
  EXPECT_EQ(steps[4], span / w);
  // Multiplied before dividing, so the rounding happens once. 25 times the truncated one-pixel
  // step could come out smaller.
  EXPECT_EQ(steps[5], span * 25 / w);
  EXPECT_EQ(steps[24], span * 25 / w);
  EXPECT_EQ(steps[25], span * 50 / w);
  // Code 8 ends the scroll and resets the repeat count, so the next arrow call starts slowly
  // again.
  d.OnHScroll(8, 0);
  const int32_t before = d.zoomDistStart;
  d.OnHScroll(1, 0);
  EXPECT_EQ(int64_t(d.zoomDistStart) - before, span / w) << "released: one pixel again";
  // Scrolling moves both edges together and keeps the width of the window.
  EXPECT_EQ(int64_t(d.zoomDistStop) - d.zoomDistStart, span);
}

TEST_F(SweeplotZoom, VerticalThumbAtZeroShowsTheTopLevels) {
  c_.SetZoomRegion(1000000, 2000000, 10000, 20000);
  auto& d = SweeplotTestAccess::D(c_);
  // The thumb runs opposite to the levels: position 0 gives 55535 to 65535, and 100 gives 0 to
  // 10000.
  d.OnVScroll(5, 0);
  EXPECT_EQ(d.zoomLevelStop, 65535);
  EXPECT_EQ(d.zoomLevelStop - d.zoomLevelStart, 10000);
  d.OnVScroll(5, 100);
  EXPECT_EQ(d.zoomLevelStart, 0);
  // Dragging only marks the event as pending.
  EXPECT_EQ(d.zoomEventPending, 1);
}

TEST_F(SweeplotZoom, DoubleClickReturnsToTheWholeTrace) {
  c_.show();
  QTest::mouseDClick(c_.viewport(), Qt::LeftButton, {}, QPoint(300, 300));
  EXPECT_TRUE(events_.empty()) << "an unzoomed main plot ignores it";
  c_.SetZoomRegion(1000000, 2000000, 10000, 20000);
  QTest::mouseDClick(c_.viewport(), Qt::LeftButton, {}, QPoint(300, 300));
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].step, 0);
  EXPECT_EQ(events_[0].start, 0);
  EXPECT_EQ(events_[0].stop, 10000000);
  EXPECT_EQ(events_[0].bottom, 0);
  EXPECT_EQ(events_[0].top, 65535);
  c_.SetOverViewType(1);
  // The plot is already back at the whole trace, yet in this view the double click is still
  // reported, with state 1.
  QTest::mouseDClick(c_.viewport(), Qt::LeftButton, {}, QPoint(300, 300));
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[1].state, 1);
}

TEST_F(SweeplotZoom, OffsetMembersOfTheCurrentTrace) {
  // One more than 65535, the largest 16-bit sample value, is refused. Negative offsets such as
  // -2000 are allowed.
  EXPECT_EQ(c_.SetVerticalOffset(65536), 0);
  EXPECT_EQ(c_.SetVerticalOffset(-2000), 1);
  EXPECT_EQ(c_.GetVerticalOffset(0), -2000);
  // A slot that does not exist reads as 0, the same as a slot without an offset.
  EXPECT_EQ(c_.GetVerticalOffset(1), 0);
  EXPECT_EQ(c_.GetVerticalOffset(-1), 0);
  EXPECT_EQ(c_.SetHorizontalOffset(2500000), 1);
  EXPECT_EQ(OTDRGetHorizontalOffset(trace_.handle), 2500000) << "no snapping to the splice at 3 km";
  // 20 km lies beyond the 10 km trace. The return value does not tell whether the library took the
  // offset, so it is read back from the handle.
  EXPECT_EQ(c_.SetHorizontalOffset(20000000), 1);
  EXPECT_EQ(OTDRGetHorizontalOffset(trace_.handle), 2500000) << "refused by Ondrix, still TRUE";
  CSweeplotCtrl empty;
  // Without a current trace both setters answer 0.
  EXPECT_EQ(empty.SetHorizontalOffset(0), 0);
  EXPECT_EQ(empty.SetVerticalOffset(0), 0);
}

// Two real traces whose fitted window passes the samples' 65.535 dB: distance zoom steps keep
// that window, so neither curve leaves the plot, at every step.
TEST(SweeplotRealZoom, DistanceStepsKeepEveryCurveInsideThePlot) {
  const std::string first = SorPath("anritsu-mt1000a-1310.sor"), second = SorPath("emulator-200000-points.sor");
  SWEEPLOT_REQUIRE_FILE(first);
  SWEEPLOT_REQUIRE_FILE(second);
  SweeplotTestApp();
  CSweeplotCtrl c;
  c.resize(800, 500);
  ASSERT_EQ(c.AddTraceIgnoreCRC(QString::fromStdString(first)), 0);
  ASSERT_EQ(c.AddTraceIgnoreCRC(QString::fromStdString(second)), 0);
  auto& d = SweeplotTestAccess::D(c);
  auto draw = [&] {
    const Rect r = d.ClientRect();
    QImage img(r.right, r.bottom, QImage::Format_RGB32);
    Dc dc(&img);
    d.OnDraw(dc, r);
  };
  // Every sample of every slot inside the visible distance window lies in the level window.
  auto checkInside = [&](int step) {
    const int64_t bottom = d.plot.levelBase;
    // The plot stores its level window as a base and a division size, so the top has to be worked
    // out.
    const int64_t top = bottom + int64_t(d.plot.levelPerDivision) * d.plot.levelDivisions;
    int drawn = 0;
    for (int s = 0; s < d.count; ++s) {
      const OTDRHANDLE h = d.handle[size_t(s)];
      std::vector<uint16_t> v(size_t(OTDRGetNumberOfPoints(h)));
      ASSERT_EQ(OTDRGetTrace(h, v.data()), int32_t(v.size()));
      OtdrParameters p{};
      ASSERT_EQ(OTDRGetParameters(h, &p), 0);
      // A slot that merely touches the edge of the window counts as not drawn.
      if (d.visStart >= p.StopValue || d.visStop <= p.StartValue) continue;  // not drawn
      // Both indices are clamped to the sample array, because a position at either end of the
      // trace may map outside it.
      const int32_t a = std::max(0, OTDRGetIndexFromPosition(h, std::max(d.visStart, p.StartValue)));
      const int32_t b = std::min<int32_t>(int32_t(v.size()) - 1,
                                          OTDRGetIndexFromPosition(h, std::min(d.visStop, p.StopValue)));
      // An empty range would make minmax_element return its end iterator, which must not be
      // dereferenced below.
      ASSERT_LE(a, b) << "slot " << s << " step " << step;
      ++drawn;
      const auto [lo, hi] = std::minmax_element(v.begin() + a, v.begin() + b + 1);
      // The slot's vertical offset is added because the curve is drawn shifted by it.
      EXPECT_GE(int64_t(*lo) + d.vOffset[size_t(s)], bottom) << "slot " << s << " step " << step;
      EXPECT_LE(int64_t(*hi) + d.vOffset[size_t(s)], top) << "slot " << s << " step " << step;
    }
    // If every slot were skipped, the checks above would pass without testing anything.
    EXPECT_GE(drawn, 1) << step;
  };
  draw();
  checkInside(0);
  // Read after the first drawing, which fits the level window to both traces.
  const int32_t fittedPerDivision = d.plot.levelPerDivision;
  for (int step = 1; step <= 3; ++step) {
    const double before = d.plot.distancePerDivision;
    // The key changes the zoom, but the plot scales are compared only after the drawing that
    // follows.
    QTest::keyClick(&c, Qt::Key_Right);
    draw();
    ASSERT_EQ(d.zoomed, 1) << step;
    EXPECT_LT(d.plot.distancePerDivision, before) << step;
    EXPECT_EQ(d.plot.levelPerDivision, fittedPerDivision) << "a distance step keeps the level window";
    checkInside(step);
  }
}
