// Drawing: scaling record, scale rounding, curve strokes, grid, legend, print path, pictures.
#include "sweeplot_test_support.h"

#include <QScrollBar>

using namespace sweeplot;

namespace {

// Owns the trace handles that the tests hand to their controls. Each control is a local of the
// test body and is therefore destroyed before TearDown frees the handles, so no control outlives
// the trace it shows.
class SweeplotDraw : public ::testing::Test {
 protected:
  void SetUp() override { SweeplotTestApp(); }
  void TearDown() override {
    for (OTDRHANDLE h : handles_) OTDRFreeLib(h);
  }
  // A trace of n samples spread over start..stop, every sample at level.
  OTDRHANDLE Flat(int32_t n, int32_t start, int32_t stop, uint16_t level) {
    std::vector<uint16_t> s(size_t(n), level);
    return FromSamples(s, start, stop);
  }
  OTDRHANDLE FromSamples(const std::vector<uint16_t>& s, int32_t start, int32_t stop) {
    handles_.push_back(TraceFromSamples(s, start, stop));
    return handles_.back();
  }
  static QImage Draw(CSweeplotCtrl& c, int w = 400, int h = 300) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      // The inner block destroys the Dc before the image is returned and its pixels are read.
      Dc dc(&img);
      SweeplotTestAccess::D(c).OnDraw(dc, Rect{0, 0, w, h});
    }
    return img;
  }
  std::vector<OTDRHANDLE> handles_;
};

// Counts exact matches. QRect's bottom() and right() are the last row and column inside the area,
// hence the <= in both loops.
int CountColour(const QImage& img, QRgb colour, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (img.pixel(x, y) == colour) ++n;
  return n;
}

}  // namespace

// The scale settles over two drawings. The first divides 12345678 by 10 and gets 1234567.8, then
// pulls the stop back to 10 * 1234567 = 12345670; the second divides that and gets a whole
// 1234567.
TEST_F(SweeplotDraw, UnzoomedDistanceFallsOnWholeDivisions) {
  CSweeplotCtrl c;
  c.SetOndrixPointer(-1, int32_t(Flat(1001, 0, 12345678, 30000)), QStringLiteral("t"));
  auto& d = SweeplotTestAccess::D(c);
  Draw(c);
  EXPECT_DOUBLE_EQ(d.plot.distancePerDivision, 1234567.8);
  EXPECT_EQ(d.stopPos, 12345670);
  Draw(c);
  EXPECT_DOUBLE_EQ(d.plot.distancePerDivision, 1234567.0);
  // The level window fits the flat curve at 30 dB: 29.5 dB on the bottom edge, 30.5 dB on the top.
  EXPECT_EQ(d.plot.levelBase, 29500);
  // The window of 29500 to 30500 is 1000 thousandths of a dB, so ten divisions take 100 each,
  // which the zoom text shows as 0.10 dB. Distances are in millimetres: 1234567 reads as 1.235 km.
  EXPECT_EQ(d.plot.levelPerDivision, 100);
  EXPECT_EQ(d.plot.YOfLevel(30500), d.plot.bounds.top);
  EXPECT_EQ(d.plot.YOfLevel(29500), d.plot.bounds.bottom);
  EXPECT_EQ(c.GetZoomStateStr(), QStringLiteral("  0.10 dB/Div, 1.235 km/Div"));
}

TEST_F(SweeplotDraw, ZoomRegionIsRoundedToWholeDivisionsAtTheNextDrawing) {
  // The first case hits the smallest steps: 500 * 10 = 5000 of distance and 10 * 10 = 100 of
  // level. In the third, 25000 / 10 = 2500 goes up to 3000; a span of 30000 from 9975000 would
  // pass the end at 10000000, so the region moves back to 9970000. Its levels do likewise: 153.5
  // becomes 200, and 65535 - 2000 = 63535.
  struct Case {
    int32_t start, stop, bottom, top;
    double perDivision;
    int32_t levelPerDivision, expStart, expStop, expBottom, expTop;
  } cases[] = {
      {0, 10, 0, 10, 500.0, 10, 0, 5000, 0, 100},
      {2000000, 4000000, 20000, 30000, 200000.0, 1000, 2000000, 4000000, 20000, 30000},
      {9975000, 10000000, 64000, 65535, 3000.0, 200, 9970000, 10000000, 63535, 65535},
  };
  for (const Case& k : cases) {
    CSweeplotCtrl c;
    c.SetOndrixPointer(-1, int32_t(Flat(10001, 0, 10000000, 30000)), QStringLiteral("t"));
    Draw(c);
    ASSERT_EQ(c.SetZoomRegion(k.start, k.stop, k.bottom, k.top), 0);
    // SetZoomRegion stores the request and this drawing rounds it, so the scale and the region are
    // read afterwards.
    Draw(c);
    auto& d = SweeplotTestAccess::D(c);
    EXPECT_DOUBLE_EQ(d.plot.distancePerDivision, k.perDivision) << k.start;
    EXPECT_EQ(d.plot.levelPerDivision, k.levelPerDivision) << k.start;
    int32_t zoomed = 0, s = 0, e = 0, b = 0, t = 0;
    c.GetZoomRegion(&zoomed, &s, &e, &b, &t);
    EXPECT_EQ(zoomed, 1);
    EXPECT_EQ(s, k.expStart);
    EXPECT_EQ(e, k.expStop);
    EXPECT_EQ(b, k.expBottom);
    EXPECT_EQ(t, k.expTop);
  }
}

// ZoomOutFull returns 1 when there was a zoom to undo and 0 otherwise. SetZoomRegion rejects an
// empty or reversed range with -1. The event counter must stay 0 through all these calls: a zoom
// set by the host is not reported back to it.
TEST_F(SweeplotDraw, ZoomMembersCheckTheirArgumentsAndFireNothing) {
  CSweeplotCtrl c;
  c.SetOndrixPointer(-1, int32_t(Flat(1001, 0, 10000000, 30000)), QStringLiteral("t"));
  int events = 0;
  QObject::connect(&c, &CSweeplotCtrl::ZoomStateChanged, [&] { ++events; });
  Draw(c);
  EXPECT_EQ(c.ZoomOutFull(), 0);
  EXPECT_EQ(c.SetZoomRegion(10, 10, 0, 100), -1);
  EXPECT_EQ(c.SetZoomRegion(0, 100, 100, 0), -1);
  // Clamped into the full range; the full range itself is no zoom.
  EXPECT_EQ(c.SetZoomRegion(-5, 20000000, -1, 70000), 0);
  // Starts at 1 so that a 0 afterwards proves the call wrote it. Outputs the caller does not want
  // may be null.
  int32_t zoomed = 1;
  c.GetZoomRegion(&zoomed, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(zoomed, 0);
  EXPECT_EQ(c.SetZoomRegion(1000000, 2000000, 0, 65535), 0);
  EXPECT_EQ(c.ZoomOutFull(), 1);
  EXPECT_EQ(events, 0);
}

TEST_F(SweeplotDraw, CurrentCurveWidthDrawsParallelStrokes) {
  const QRgb black = qRgb(0, 0, 0);
  // Offsets are rows relative to the curve's own row. Width 3 covers -1 to 1 and width 5 covers -2
  // to 2, while widths 0 and 6 draw no stroke at all.
  struct Case {
    int16_t width;
    std::vector<int> drawnOffsets;
  } cases[] = {{1, {0}}, {3, {-1, 0, 1}}, {5, {-2, -1, 0, 1, 2}}, {6, {}}, {0, {}}};
  for (const Case& k : cases) {
    CSweeplotCtrl c;
    // Grid, event bar and markers are switched off so that they cannot put black pixels into the
    // column being probed.
    c.SetGrid(0);
    c.SetShowEventBar(0);
    c.SetOndrixPointer(-1, int32_t(Flat(1001, 0, 10000000, 25000)), QStringLiteral("t"));
    c.SetCurrentTraceHighlighted(k.width);
    auto& d = SweeplotTestAccess::D(c);
    d.markerA.reset();  // markers off the picture
    d.markerB.reset();
    const QImage img = Draw(c);
    const int y = d.plot.YOfLevel(25000);
    // Probing from -3 to 3 goes one row beyond the widest case on both sides, so a stroke too many
    // fails as well as a missing one.
    for (int off = -3; off <= 3; ++off) {
      const bool drawn = std::find(k.drawnOffsets.begin(), k.drawnOffsets.end(), off) != k.drawnOffsets.end();
      EXPECT_EQ(img.pixel(200, y + off) == black, drawn) << "width " << k.width << " offset " << off;
    }
  }
}

TEST_F(SweeplotDraw, NoSegmentStartsAbovetheTopOfThePicture) {
  std::vector<uint16_t> s(1001, 30000);
  // Samples 0 to 499 lie at 65 dB and the rest at 30 dB, so the one step in the curve falls at
  // index 500, halfway along the trace.
  for (int i = 0; i < 500; ++i) s[size_t(i)] = 65000;  // above the picture
  CSweeplotCtrl c;
  c.SetGrid(0);
  c.SetShowEventBar(0);
  c.SetOndrixPointer(-1, int32_t(FromSamples(s, 0, 10000000)), QStringLiteral("t"));
  // The user's zoom to 0..50 dB puts the first half above the picture.
  ASSERT_EQ(c.SetZoomRegion(0, 10000000, 0, 50000), 0);
  auto& d = SweeplotTestAccess::D(c);
  const QImage img = Draw(c);
  // Guards the premise: if 65 dB were inside the picture, the check for a missing stroke would
  // mean nothing.
  ASSERT_LT(d.plot.YOfLevel(65000), 0);
  const int x = d.plot.XOfPosition(OTDRGetPositionFromIndex(d.CurrentHandle(), 500));
  const int y30 = d.plot.YOfLevel(30000);
  // The drop from above the picture to 30 dB leaves no vertical stroke at the step.
  EXPECT_EQ(CountColour(img, qRgb(0, 0, 0), QRect(x - 1, 0, 3, y30 - 5)), 0);
  EXPECT_EQ(img.pixel(x + 10, y30), qRgb(0, 0, 0));
}

// No trace is loaded, so the grid colour is counted on an otherwise plain picture. A single
// drawing must also clear the printing flag, whether or not the grid is shown.
TEST_F(SweeplotDraw, GridOffDrawsNoGridAlsoWhenPrinting) {
  const QRgb gridColour = ToQColor(GetSysColor(COLOR_INACTIVEBORDER)).rgb();
  for (int printing : {0, 1}) {
    for (int grid : {1, 0}) {
      CSweeplotCtrl c;
      c.SetGrid(grid);
      c.SetPrepareOlePrinting(printing);
      const QImage img = Draw(c);
      EXPECT_EQ(CountColour(img, gridColour, img.rect()) > 0, grid == 1) << printing << grid;
      EXPECT_EQ(c.GetPrepareOlePrinting(), 0) << "the print path runs once";
    }
  }
}

TEST_F(SweeplotDraw, ScaleLegendSitsAboveTheEventBarNumbers) {
  CSweeplotCtrl c;
  c.SetGrid(0);
  c.SetScaleVisible(1);
  c.SetOndrixPointer(-1, int32_t(Flat(1001, 0, 10000000, 65000)), QStringLiteral("t"));
  auto& d = SweeplotTestAccess::D(c);
  d.markerA.reset();
  d.markerB.reset();
  // Above the 18-pixel symbols (splice-box tab) and their numbers, 2 pixels apart.
  struct Case {
    // The expected top is the height of 300 less heights times the text height, less extra. With
    // bar and numbers that is two text lines plus 18 + 2 pixels; without numbers, one line plus
    // 20. With the bar hidden the numbering setting adds nothing, leaving one line plus 5.
    int32_t eventBar, numbering, heights, extra;
  } cases[] = {{1, 1, 2, 20}, {1, 0, 1, 20}, {0, 1, 1, 5}};
  Dc measure;
  // Measures with a 7 point font at 96 dpi, which is 9 pixels in integer arithmetic, to get the
  // line height the expected rows are built from.
  measure.SelectFont(LogFont{96 * 7 / 72, 300, QStringLiteral("MS Sans Serif")});
  const int h = measure.GetTextMetrics().height;
  for (const Case& k : cases) {
    c.SetShowEventBar(k.eventBar);
    c.SetShowEventNumbering(k.numbering);
    c.Repaint();
    const QImage img = Draw(c, 400, 300);
    int top = -1;
    for (int y = 0; y < 300 && top < 0; ++y)
      for (int x = 0; x < 200; ++x)
        if (qBlue(img.pixel(x, y)) > 200 && qRed(img.pixel(x, y)) < 160) {  // antialiased blue text
          top = y;
          break;
        }
    const int expected = 300 - k.heights * h - k.extra;
    EXPECT_GE(top, expected) << k.eventBar << k.numbering;
    // Glyphs start somewhat below the top of their text cell, so the first blue row may lie up to
    // half a line under the computed one.
    EXPECT_LE(top, expected + h / 2) << k.eventBar << k.numbering;
  }
}

TEST_F(SweeplotDraw, ScrollBarsFollowTheZoom) {
  CSweeplotCtrl c;
  c.SetOndrixPointer(-1, int32_t(Flat(10001, 0, 10000000, 30000)), QStringLiteral("t"));
  Draw(c);
  EXPECT_FALSE(c.horizontalScrollBar()->isEnabled());
  c.SetZoomRegion(0, 2000000, 0, 65535);
  Draw(c);
  EXPECT_TRUE(c.horizontalScrollBar()->isEnabled());
  EXPECT_EQ(c.horizontalScrollBar()->value(), 0);
  // Thumb at 100 shows the end of the trace.
  SweeplotTestAccess::D(c).OnHScroll(5, 100);
  Draw(c);
  int32_t start = 0, stop = 0;
  c.GetZoomRegion(nullptr, &start, &stop, nullptr, nullptr);
  EXPECT_EQ(stop, 10000000);
  EXPECT_EQ(start, 8000000);
}

TEST_F(SweeplotDraw, PictureOfARealTraceWithMarkersAndEvents) {
  const std::string path = SorPath("exfo-maxtester730c.sor");
  SWEEPLOT_REQUIRE_FILE(path);
  CSweeplotCtrl c;
  c.SetCurrentTraceHighlighted(2);
  ASSERT_EQ(c.AddTraceIgnoreCRC(QString::fromStdString(path)), 0);
  // Colours are given with blue in the high byte, so 0xC00000 is the pure blue qRgb(0, 0, 0xC0)
  // counted below.
  c.SetTraceColourByIndex(0, 0xC00000);
  c.SetScaleVisible(1);
  c.MoveMarker(1, 1500000);
  c.MoveMarker(0, 3700000);
  c.SetMarkerType(0, 1);
  ShowAndPaint(c, 900, 520);
  const QImage img = Grab(c);
  ASSERT_TRUE(img.save(QStringLiteral(SWEEPLOT_PICTURE_DIR "/sweeplot_exfo.png")));
  // The curve, both marker lines and the event symbols are on it.
  EXPECT_GT(CountColour(img, qRgb(0, 0, 0xC0), img.rect()), 500);
  auto& d = SweeplotTestAccess::D(c);
  EXPECT_TRUE(d.markerA->Visible());
  EXPECT_TRUE(d.markerB->Visible());
  EXPECT_EQ(d.eventBarCount, 6);
}

TEST_F(SweeplotDraw, HostDrawingTakesThePrintPathOnce) {
  CSweeplotCtrl c;
  c.SetOndrixPointer(-1, int32_t(Flat(1001, 0, 10000000, 25000)), QStringLiteral("t"));
  c.SetBackColor(0x00C0FFC0);
  // Both flags are raised before one DrawTo, and both must be down after it; otherwise the next
  // screen drawing would still take the print path.
  c.SetPrepareOlePrinting(1);
  c.SetPrepareOlePreview(1);
  QImage page(600, 400, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    // The host's rectangle starts at 50, so column 250 is its middle and the plot's left edge at
    // 58 lies 8 pixels inside it.
    c.DrawTo(&p, QRect(50, 50, 400, 300), 300, 300);
  }
  EXPECT_EQ(c.GetPrepareOlePrinting(), 0);
  EXPECT_EQ(c.GetPrepareOlePreview(), 0);
  // Printing ignores the back colour; the current curve is drawn in slot 0's colour, 2 pixels wide.
  EXPECT_EQ(CountColour(page, qRgb(0xC0, 0xFF, 0xC0), page.rect()), 0);
  auto& d = SweeplotTestAccess::D(c);
  const int y = d.plot.YOfLevel(25000);
  EXPECT_EQ(page.pixel(250, y), qRgb(0, 0, 255));
  EXPECT_EQ(d.plot.bounds.left, 58) << "the plot lies in the host's bounds";
  // The next drawing is a screen drawing again.
  QImage screen(400, 300, QImage::Format_RGB32);
  {
    QPainter p(&screen);
    c.DrawTo(&p, QRect(0, 0, 400, 300), 96, 96);
  }
  // The back colour must now appear, which shows that the control kept it while printing and
  // merely left it out.
  EXPECT_GT(CountColour(screen, qRgb(0xC0, 0xFF, 0xC0), screen.rect()), 1000);
}

TEST_F(SweeplotDraw, PictureOfAZoomedSpliceMarker) {
  const std::string path = SorPath("anritsu-mt1000a-1310.sor");
  SWEEPLOT_REQUIRE_FILE(path);
  CSweeplotCtrl c;
  c.SetCurrentTraceHighlighted(2);
  ASSERT_EQ(c.AddTraceIgnoreCRC(QString::fromStdString(path)), 0);
  c.SetTraceColourByIndex(0, 0x806000);
  c.SetScaleVisible(1);
  int32_t h = 0;
  c.GetOndrixPointer(0, &h);
  OtdrEventTableElement e{};
  // The stored event supplies the marker's position together with its three reflectance and four
  // splice sub-marker positions, so the marker reproduces the event exactly.
  OTDRGetEventTableElement(OTDRHANDLE(h), &e, 2);  // the splice at 3.28 km
  c.SetMarker(1, 2, e.Position, e.ReflectanceMarkers[0], e.ReflectanceMarkers[1], e.ReflectanceMarkers[2],
              e.SpliceMarkers[0], e.SpliceMarkers[1], e.SpliceMarkers[2], e.SpliceMarkers[3]);
  c.MoveMarker(0, e.Position + 600000);
  c.SetActiveMarker(1);
  // The window reaches 2000000 before the splice and 1000000 after it, so the second marker,
  // 600000 behind the splice, stays in view.
  c.SetZoomRegion(e.Position - 2000000, e.Position + 1000000, 31000, 39000);
  ShowAndPaint(c, 900, 520);
  const QImage img = Grab(c);
  ASSERT_TRUE(img.save(QStringLiteral(SWEEPLOT_PICTURE_DIR "/sweeplot_zoomed_splice.png")));
  // The splice marker's fitted sections are drawn: both grab circles lie on the picture.
  auto& d = SweeplotTestAccess::D(c);
  // An empty grab area means a sub-marker has no place on the picture, so all four must have one.
  for (int s : {SUB_S1, SUB_S2, SUB_S3, SUB_S4}) EXPECT_FALSE(d.markerA->SubMarkerAt(s).grab.IsEmpty()) << s;
  EXPECT_EQ(c.IsMarkerSplice(1), 1);
}
