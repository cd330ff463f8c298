// Curves: the level window that holds the shown traces, the per-column reduction and the real
// trace files on the screen, in the overview and on paper.
#include "sweeplot_test_support.h"

#include <QDir>
#include <QPainter>

#include <algorithm>
#include <climits>

using namespace sweeplot;

namespace {

int CountColour(const QImage& img, QRgb colour, QRect area) {
  int n = 0;
  area = area.intersected(img.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (img.pixel(x, y) == colour) ++n;
  return n;
}

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

std::vector<std::string> RealFiles() {
  std::vector<std::string> files;
  const QDir dir(QStringLiteral(OTDR_TESTDATA_DIR "/sor"));
  for (const QString& name : dir.entryList({QStringLiteral("*.sor"), QStringLiteral("*.trc")}, QDir::Files))
    files.push_back(dir.filePath(name).toStdString());
  return files;
}

// A control with one real file, plain colours and nothing drawn over the curve.
void LoadPlain(CSweeplotCtrl& c, const std::string& path) {
  c.SetGrid(0);
  c.SetShowEventBar(0);
  c.SetCurrentTraceHighlighted(1);
  ASSERT_EQ(c.AddTraceIgnoreCRC(QString::fromStdString(path)), 0) << path;
  c.SetTraceColourByIndex(0, 0xC00000);  // dark blue, also the current curve's ForeColor
  auto& d = SweeplotTestAccess::D(c);
  d.markerA.reset();
  d.markerB.reset();
  d.active = d.other = nullptr;
}

// Pixels where two pictures differ; drawn gets the number not white in the first.
int Differences(const QImage& a, const QImage& b, int* drawn) {
  int differ = 0;
  *drawn = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) ++differ;
      if (a.pixel(x, y) != qRgb(255, 255, 255)) ++*drawn;
    }
  return differ;
}

// The dots of first..last drawn per column, or a dot per sample widened to the first w offsets
// as the reference; and the number of pixels where the two differ.
int DottedDifference(const PlotArea& plot, const uint16_t* values, int64_t first, int64_t last, int w, QSize size,
                     int* drawn) {
  auto picture = [&](bool reference) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    Dc dc(&img);
    if (reference) {
      static constexpr int kOffsets[5] = {0, -1, 1, -2, 2};
      std::vector<Point> every;
      CurvePoints(plot, values, first, last, true, every);
      for (const Point& p : every)
        for (int k = 0; k < w; ++k) dc.SetPixel(p.x, p.y + kOffsets[k], 0);
    } else {
      std::vector<DotRun> runs;
      std::vector<int32_t> scratch;
      CurveDots(plot, values, first, last, runs, scratch);
      EXPECT_LE(runs.size(), size_t(last - first + 1));
      DrawDots(dc, runs, 0, w);
    }
    return img;
  };
  return Differences(picture(true), picture(false), drawn);
}

QImage DrawScreen(CSweeplotCtrl& c, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(Qt::white);
  Dc dc(&img);
  SweeplotTestAccess::D(c).OnDraw(dc, Rect{0, 0, w, h});
  return img;
}

// The current curve of a screen drawing of the given width: its samples and the range shown.
struct ShownCurve {
  std::vector<uint16_t> buffer;
  CurveSource source;
  int64_t first = 0, last = 0;
};

void DrawAndTakeCurve(CSweeplotCtrl& c, int width, ShownCurve& shown) {
  DrawScreen(c, width, 450);
  auto& d = SweeplotTestAccess::D(c);
  ASSERT_TRUE(d.CurveOf(-1, shown.buffer, shown.source));
  d.SampleRange(shown.source, &shown.first, &shown.last);
}

}  // namespace

TEST(SweeplotLevelWindow, HoldsTheLevelsWithAMarginInWholeSteps) {
  struct Case {
    int64_t lo, hi;
    int32_t base, perDivision;
  } cases[] = {
      {30000, 30000, 29500, 100},           // flat: half a dB either side
      {0, 30000, 0, 4000},                  // from 0 dB up: never below 0
      {2000, 45000, 0, 5000},               // 0 to 50 dB as before
      {31000, 62000, 28000, 4000},          // above 50 dB
      {-3000, 20000, -6000, 3000},          // a negative offset goes below 0
      {0, 131070, 0, 20000},                // the highest sample raised by the highest offset
      {-2000000, 2000000, -2200000, 100000},  // wider than the largest step: from the bottom up
  };
  for (const Case& k : cases) {
    const LevelWindow w = FitLevels(k.lo, k.hi, 10);
    EXPECT_EQ(w.base, k.base) << k.lo << ".." << k.hi;
    EXPECT_EQ(w.perDivision, k.perDivision) << k.lo << ".." << k.hi;
    if (k.hi - k.lo <= 1000000) {
      EXPECT_TRUE(w.base < k.lo || (w.base == 0 && k.lo == 0));
      EXPECT_GT(int64_t(w.base) + 10 * int64_t(w.perDivision), k.hi);
    }
  }
}

TEST(SweeplotLevelWindow, UserZoomIsKeptAndOtherTracesCount) {
  SweeplotTestApp();
  std::vector<OTDRHANDLE> handles;
  auto make = [&](uint16_t level) {
    handles.push_back(TraceFromSamples(std::vector<uint16_t>(2001, level), 0, 10000000));
    return handles.back();
  };
  CSweeplotCtrl c;
  c.SetOndrixPointer(-1, int32_t(make(20000)), QStringLiteral("low"));
  c.SetOndrixPointer(-1, int32_t(make(60000)), QStringLiteral("high"));
  auto& d = SweeplotTestAccess::D(c);
  DrawScreen(c, 400, 300);
  // Both curves inside: 20 and 60 dB with a 2 dB margin in 5 dB steps from 15 dB.
  EXPECT_EQ(d.plot.levelBase, 15000);
  EXPECT_EQ(d.plot.levelPerDivision, 5000);
  int32_t zoomed = 1, bottom = 0, top = 0;
  c.GetZoomRegion(&zoomed, nullptr, nullptr, &bottom, &top);
  EXPECT_EQ(zoomed, 0);
  EXPECT_EQ(bottom, 15000);
  EXPECT_EQ(top, 65000);
  // Only the current one shown: the window follows it alone.
  c.SetShowOnlyCurrentTrace(1);
  c.Repaint();
  DrawScreen(c, 400, 300);
  EXPECT_EQ(d.plot.levelBase, 59500);
  // A user's zoom is kept as it is.
  ASSERT_EQ(c.SetZoomRegion(0, 10000000, 0, 50000), 0);
  DrawScreen(c, 400, 300);
  EXPECT_EQ(d.plot.levelBase, 0);
  EXPECT_EQ(d.plot.levelPerDivision, 5000);
  for (OTDRHANDLE h : handles) OTDRFreeLib(h);
}

// The column reduction covers the same pixels as a stroke through every sample: the columns'
// whole extents and the same joins.
TEST(SweeplotCurveColumns, SamePictureAsEverySampleOnARealTrace) {
  const std::string path = SorPath("emulator-200000-points.sor");
  SWEEPLOT_REQUIRE_FILE(path);
  SweeplotTestApp();
  CSweeplotCtrl c;
  LoadPlain(c, path);
  auto& d = SweeplotTestAccess::D(c);
  for (const int width : {1280, 517}) {
    for (const bool current : {false, true}) {
      ShownCurve shown;
      ASSERT_NO_FATAL_FAILURE(DrawAndTakeCurve(c, width, shown));
      std::vector<Point> every, columns;
      CurvePoints(d.plot, shown.source.values, shown.first, shown.last, true, every);
      CurvePoints(d.plot, shown.source.values, shown.first, shown.last, false, columns);
      EXPECT_LT(columns.size(), size_t(width) * 4 + 4);
      EXPECT_GT(every.size(), columns.size());
      auto paint = [&](const std::vector<Point>& pts, bool reference) {
        QImage img(width, 450, QImage::Format_RGB32);
        img.fill(Qt::white);
        Dc dc(&img);
        dc.SetPen(PS_SOLID, 1, 0);
        if (reference && !current) {
          // A stroke from every point to the next.
          dc.MoveTo(pts[0].x, pts[0].y);
          for (size_t i = 1; i < pts.size(); ++i) dc.LineTo(pts[i].x, pts[i].y);
        } else {
          DrawCurve(dc, pts, 3, current);
        }
        return img;
      };
      int drawn = 0;
      const int differ = Differences(paint(every, true), paint(columns, false), &drawn);
      EXPECT_GT(drawn, width) << width;
      EXPECT_LE(differ, 8) << "width " << width << (current ? " current" : " other");
    }
  }
}

// Dotted curves: the rows each column's samples occupy give the same pixels as a dot per sample.
TEST(SweeplotCurveColumns, DotsSamePictureAsADotPerSampleOnARealTrace) {
  const std::string path = SorPath("emulator-200000-points.sor");
  SWEEPLOT_REQUIRE_FILE(path);
  SweeplotTestApp();
  CSweeplotCtrl c;
  LoadPlain(c, path);
  c.SetDotted(1);
  auto& d = SweeplotTestAccess::D(c);
  for (const int width : {1280, 517}) {
    ShownCurve shown;
    ASSERT_NO_FATAL_FAILURE(DrawAndTakeCurve(c, width, shown));
    ASSERT_GT(shown.last - shown.first, 100000);
    std::vector<DotRun> runs;
    std::vector<int32_t> scratch;
    CurveDots(d.plot, shown.source.values, shown.first, shown.last, runs, scratch);
    // Far fewer runs than samples: the drawing follows the picture, not the trace.
    EXPECT_LT(runs.size(), size_t(shown.last - shown.first) / 10) << width;
    for (const int w : {1, 3}) {
      int drawn = 0;
      EXPECT_EQ(DottedDifference(d.plot, shown.source.values, shown.first, shown.last, w, QSize(width, 450), &drawn), 0)
          << "width " << width << " dots of " << w;
      EXPECT_GT(drawn, width) << width;
    }
  }
}

// Smooth slopes, noise, reflections and sparse samples, at level scales from the whole range
// down to a few hundredths of a dB per row.
TEST(SweeplotCurveColumns, DotsSamePictureAsADotPerSampleAtEveryScale) {
  SweeplotTestApp();
  std::vector<uint16_t> s(40000);
  uint32_t noise = 99;
  for (size_t i = 0; i < s.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    const int jitter = int((noise >> 16) % 600) - 300;
    int level = 40000 - int(i / 2);                       // slope of half a level per sample
    if (i % 5000 < 30) level += 8000;                     // reflections
    if (i > 30000) level = 12000 + 6 * jitter;            // noise floor
    else if (i % 7 == 0) level += jitter / 10;
    s[i] = uint16_t(std::clamp(level, 0, 65535));
  }
  struct Case {
    int64_t first, last;
    int32_t levelBase, perDivision;
  } cases[] = {
      {0, 39999, 0, 5000},        // everything: ~150 samples per column
      {0, 39999, 10000, 500},     // a fifth of a dB per row
      {0, 39999, 38000, 10},      // a few thousandths of a dB per row: rows far off the picture
      {29000, 29399, 24000, 300}, // fewer samples than columns
      {30500, 39999, 10000, 400}, // noise floor only: jumps of many rows
  };
  for (const Case& k : cases) {
    PlotArea plot;
    plot.SetRect(Rect{0, 0, 616, 316});
    plot.sampleDistance = 100000;  // 100 position units per sample
    plot.startPosition = 0;
    plot.distanceBase = int32_t(k.first * 100);
    plot.distancePerDivision = double(k.last - k.first) * 10.0;
    plot.levelBase = k.levelBase;
    plot.levelPerDivision = k.perDivision;
    for (const int w : {1, 2, 5}) {
      int drawn = 0;
      EXPECT_EQ(DottedDifference(plot, s.data(), k.first, k.last, w, QSize(616, 316), &drawn), 0)
          << k.first << ".." << k.last << " at " << k.perDivision << " per division, dots of " << w;
      EXPECT_GT(drawn, 0) << k.first << ".." << k.last << " at " << k.perDivision;
    }
  }
}

// Levels so far off the picture that their rows reach the ends of the integer range draw nothing.
TEST(SweeplotCurveColumns, DotsFarOffThePictureDrawNothing) {
  SweeplotTestApp();
  std::vector<uint16_t> s(3000);
  for (size_t i = 0; i < s.size(); ++i) s[i] = uint16_t(i % 3 == 0 ? 65535 : i * 7);
  for (const int32_t levelBase : {INT32_MIN, INT32_MAX}) {
    PlotArea plot;
    plot.SetRect(Rect{0, 0, 216, 116});
    plot.sampleDistance = 100000;
    plot.startPosition = 0;
    plot.distanceBase = 0;
    plot.distancePerDivision = 30000.0;
    plot.levelBase = levelBase;
    plot.levelPerDivision = 10;
    std::vector<DotRun> runs;
    std::vector<int32_t> scratch;
    CurveDots(plot, s.data(), 0, int64_t(s.size()) - 1, runs, scratch);
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [](const DotRun& r) {
      return r.top < INT32_MIN + 1000 || r.bottom == INT32_MAX;
    })) << levelBase;
    QImage img(216, 116, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      Dc dc(&img);
      DrawDots(dc, runs, 0, 5);
    }
    EXPECT_EQ(CountColour(img, qRgb(0, 0, 0), img.rect()), 0) << levelBase;
  }
}

// Every real file shows its curve inside the plot at full zoom: on the screen, in the overview,
// on the print path and in the report's graph.
TEST(SweeplotRealFiles, EveryFileShowsItsCurveInsideThePlot) {
  SweeplotTestApp();
  const std::vector<std::string> files = RealFiles();
  if (files.empty()) GTEST_SKIP() << "no real trace files in " << OTDR_TESTDATA_DIR;
  const QRgb screen = qRgb(0, 0, 0xC0), printed = screen;
  for (const std::string& path : files) {
    for (const int overview : {0, 1}) {
      CSweeplotCtrl c;
      LoadPlain(c, path);
      c.SetOverViewType(overview);
      const QImage img = DrawScreen(c, 1280, 450);
      const Rect inside = SweeplotTestAccess::D(c).plot.bounds;
      EXPECT_GT(CountColour(img, screen, ToQRect(inside)), 640) << path << " overview " << overview;
    }
    CSweeplotCtrl c;
    LoadPlain(c, path);
    c.SetPrepareOlePrinting(1);
    QImage page(1700, 1100, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
      QPainter p(&page);
      c.DrawTo(&p, QRect(100, 100, 1500, 900), 200, 200);
    }
    auto& d = SweeplotTestAccess::D(c);
    EXPECT_GT(CountColour(page, printed, ToQRect(d.plot.bounds)), 1500) << path << " printed";
    // The report's graph.
    QImage sheet(1700, 1100, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
      Dc dc(&sheet, 200, 200);
      dc.SetPrinting(true);
      ReportPrintContext ctx;
      d.ReportCreateFonts(dc, ctx);
      d.ReportDrawGraph(dc, ctx, Rect{100, 100, 1600, 1000});
    }
    EXPECT_GT(CountColour(sheet, printed, QRect(100, 100, 1500, 900)), 1500) << path << " report";
  }
}

// On paper each trace keeps its own colour; the current one is not drawn in the first one's.
TEST(SweeplotRealFiles, PrintedTracesKeepTheirOwnColours) {
  const std::string first = SorPath("exfo-maxtester730c.sor"), second = SorPath("anritsu-mt9085.sor");
  SWEEPLOT_REQUIRE_FILE(first);
  SWEEPLOT_REQUIRE_FILE(second);
  SweeplotTestApp();
  CSweeplotCtrl c;
  c.SetGrid(0);
  c.SetShowEventBar(0);
  c.SetCurrentTraceHighlighted(1);
  ASSERT_EQ(c.AddTraceIgnoreCRC(QString::fromStdString(first)), 0);
  ASSERT_EQ(c.AddTraceIgnoreCRC(QString::fromStdString(second)), 0);
  c.SetTraceColourByIndex(0, 0xC00000);
  c.SetTraceColourByIndex(1, 0x00A000);
  c.SetCurrentTraceIndex(1);
  auto& d = SweeplotTestAccess::D(c);
  d.markerA.reset();
  d.markerB.reset();
  d.active = d.other = nullptr;
  c.SetPrepareOlePrinting(1);
  QImage page(1700, 1100, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    c.DrawTo(&p, QRect(100, 100, 1500, 900), 200, 200);
  }
  EXPECT_GT(CountColour(page, qRgb(0, 0, 0xC0), page.rect()), 1000);
  EXPECT_GT(CountColour(page, qRgb(0, 0xA0, 0), page.rect()), 1000);
}

// The scale legend stays readable on every real trace: the offset line and marker lines that
// pass where it stands are drawn under it, so its box shows exactly the legend drawn alone.
TEST(SweeplotRealFiles, NothingCrossesTheScaleLegend) {
  const std::vector<std::string> files = RealFiles();
  if (files.empty()) GTEST_SKIP() << "no real trace files";
  SweeplotTestApp();
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    CSweeplotCtrl c;
    c.resize(900, 500);
    c.SetScaleVisible(1);
    ASSERT_EQ(c.AddTraceIgnoreCRC(QString::fromStdString(path)), 0);
    auto& d = SweeplotTestAccess::D(c);
    const Rect r = d.ClientRect();
    auto draw = [&] {
      QImage img(r.right, r.bottom, QImage::Format_RGB32);
      img.fill(Qt::white);
      Dc dc(&img);
      d.OnDraw(dc, r);
      return img;
    };
    draw();
    // The legend alone on a colour the plot never uses gives its box.
    QImage alone(r.right, r.bottom, QImage::Format_RGB32);
    const QRgb unused = qRgb(1, 254, 3);
    alone.fill(unused);
    {
      Dc dc(&alone);
      d.DrawScaleLegend(dc, d.bounds);
    }
    QRect box;
    for (int y = 0; y < alone.height(); ++y)
      for (int x = 0; x < alone.width(); ++x)
        if (alone.pixel(x, y) != unused) box |= QRect(x, y, 1, 1);
    ASSERT_FALSE(box.isEmpty()) << "a legend is drawn";
    // Both markers through the legend's figures.
    c.MoveMarker(1, d.plot.PositionOfX(box.left() + box.width() / 4));
    c.MoveMarker(0, d.plot.PositionOfX(box.left() + box.width() / 2));
    d.pictureValid = 0;
    const QImage shown = draw();
    int differ = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        if (shown.pixel(x, y) != alone.pixel(x, y)) ++differ;
    EXPECT_EQ(differ, 0) << "pixels of the legend's box drawn over";
  }
}
