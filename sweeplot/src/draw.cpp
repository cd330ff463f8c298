// Drawing: the off-screen picture (grid, curves, offset line, scale legend), the overlays
// (event bar, markers, overview tracker), the print path, scale rounding and the zoom members.
#include "sweeplot_private.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace sweeplot {

namespace {

// 10 to the power of the truncated log10 of raw; 1 for a raw step of 0 or less.
double DecadeOf(double raw) {
  // The negated test also catches NaN, which log10 could not turn into a usable exponent.
  if (!(raw > 0.0)) return 1.0;
  // The exponent is cut toward zero: 6553.5 has log10 3.8 and gives 1000, while 0.5 has log10 -0.3
  // and gives 1, not 0.1.
  return std::pow(10.0, double(int32_t(std::log10(raw))));
}

// The largest step of the level table whose divisions fit into span; the smallest step when
// none does.
int32_t FittingLevelStep(int64_t span, int32_t divisions) {
  // The table runs from largest to smallest, so the first step that fits is the largest one.
  const std::vector<int32_t>& steps = LevelSteps();
  for (int32_t v : steps)
    if (int64_t(v) * divisions <= span) return v;
  return steps.back();
}

// Seven points at the device's resolution, a point being 1/72 inch: 96 dots per inch give 96 * 7 /
// 72 = 9 pixels.
LogFont SevenPointFont(const Dc& dc, bool printing) {
  return LogFont{dc.LogPixelsY() * 7 / 72, 300,
                 printing ? QStringLiteral("Arial") : QStringLiteral("MS Sans Serif")};
}

}  // namespace

void SweeplotPrivate::ZoomRegionToFullRange() {
  zoomDistStart = fullDistStart;
  zoomDistStop = fullDistStop;
  zoomLevelStart = fullLevelBottom;
  zoomLevelStop = fullLevelTop;
}

void SweeplotPrivate::FireZoomState(int16_t step, int32_t start, int32_t stop, int32_t bottom, int32_t top) {
  emit q->ZoomStateChanged(int16_t(overViewType), step, start, stop, bottom, top);
}

// Turns the requested zoom region into whole scale steps, one significant digit per division,
// keeps the window inside the full range and stores it in both plot and the zoom fields. The full
// range must be set beforehand. Because the zoom fields are overwritten, the next call starts from
// the rounded window rather than from the request.
void SweeplotPrivate::ComputeScaleSteps() {
  const int32_t n = distanceDivisions > 0 ? distanceDivisions : 10;
  // Level axis.
  int64_t levelStart = zoomLevelStart, levelStop = zoomLevelStop;
  int64_t centre = (levelStart + levelStop) / 2;
  if (levelStop - levelStart == 0) {
    levelStart = 32765;
    levelStop = 32767;
    centre = 1;
  }
  // For levels 20000..32000 in 10 divisions raw is 1200, the decade 1000 and 1.2 rounds to 1, so a
  // division is 1000. Centred on 26000 the window becomes 21000..31000, narrower than what was
  // asked for.
  const double raw = double(levelStop - levelStart) / n;
  const double step = DecadeOf(raw);
  int32_t perDiv = Trunc32(double(Trunc32(raw / step + 0.5)) * step);
  if (perDiv < 10) perDiv = 10;
  int64_t top = int64_t(n / 2) * perDiv + centre;
  int64_t bottom = top - int64_t(n) * perDiv;
  bool overflow = false;
  // The top edge is pulled in first and the bottom edge second, so the bottom wins when the window
  // is taller than the range; the test after these two then finds the top still outside.
  if (top > fullLevelTop) {
    top = fullLevelTop;
    bottom = top - int64_t(n) * perDiv;
  }
  if (bottom < fullLevelBottom) {
    bottom = fullLevelBottom;
    top = bottom + int64_t(n) * perDiv;
  }
  if (top > fullLevelTop) {
    // Ten divisions of the rounded step do not fit the range: the largest step that does.
    perDiv = FittingLevelStep(int64_t(fullLevelTop) - fullLevelBottom, n);
    top = bottom + int64_t(n) * perDiv;
    overflow = true;
  }
  // Distance axis.
  const double rawD = (double(zoomDistStop) - double(zoomDistStart)) / n;
  const double stepD = DecadeOf(rawD);
  double perDivD = stepD * double(Trunc32(rawD / stepD + 0.5));
  if (perDivD < 500.0) perDivD = 500.0;
  const int64_t whole = int64_t(Trunc32(perDivD));
  int64_t stop = whole * n / 2 + (int64_t(zoomDistStart) + zoomDistStop) / 2;
  int64_t start = stop - whole * n;
  if (stop > fullDistStop) {
    stop = fullDistStop;
    start = stop - whole * n;
  }
  if (start < fullDistStart) {
    start = fullDistStart;
    stop = start + whole * n;
  }
  if (stop > fullDistStop) {
    stop = fullDistStop;
    perDivD = double((int64_t(fullDistStop) - start) / n);
    // Neither axis can hold its rounded window, so the zoom is dropped. Callers have to test
    // zoomed again after this call, as OnDraw and DrawPrintPath do.
    if (overflow) zoomed = 0;
  }
  plot.levelBase = int32_t(bottom);
  plot.levelPerDivision = perDiv;
  plot.distanceBase = int32_t(start);
  plot.distancePerDivision = perDivD;
  visStart = int32_t(start);
  visStop = int32_t(stop);
  zoomDistStart = int32_t(start);
  zoomDistStop = int32_t(stop);
  zoomLevelStart = int32_t(bottom);
  zoomLevelStop = int32_t(top);
}

void SweeplotPrivate::UpdateScrollBars(bool zoomedBars) {
  QScrollBar* hBar = q->horizontalScrollBar();
  QScrollBar* vBar = q->verticalScrollBar();
  // Setting range and value would otherwise emit the bars' change signals, as if the user had
  // scrolled.
  const QSignalBlocker bh(hBar), bv(vBar);
  // A Windows range min..max with page p lets the thumb run min..max-p+1.
  auto set = [](QScrollBar* bar, int32_t min, int32_t max, int32_t page, int32_t pos, bool enabled) {
    bar->setPageStep(std::max(page, 1));
    bar->setRange(min, std::max(min, max - page + 1));
    // Comes after the range, since a scroll bar clamps its value to the range in force at that
    // moment.
    bar->setValue(pos);
    bar->setEnabled(enabled);
  };
  if (!zoomedBars) {
    set(hBar, 0, 100, 100, 100, false);
    set(vBar, 0, 100, 100, 100, false);
    return;
  }
  const double full = double(fullDistStop) - fullDistStart;
  const double span = double(zoomDistStop) - zoomDistStart;
  // Requires a window strictly smaller than the full range, which keeps 1 - r and full - span
  // above zero. With a quarter of the range visible, r is 0.25, max is 133 and page is 33.
  if (full > span && full > 0) {
    const double r = span / full;
    const int32_t max = Trunc32(100.0 / (1.0 - r));
    const int32_t page = Trunc32(max * r);
    const int32_t pos = Trunc32((double(zoomDistStart) - fullDistStart) * 100.0 / (full - span));
    set(hBar, 0, max, page, pos, true);
  } else {
    set(hBar, 0, 100, 100, 100, false);
  }
  const double levels = double(fullLevelTop) - fullLevelBottom;
  const double levelSpan = double(zoomLevelStop) - zoomLevelStart;
  if (levels > levelSpan && levels > 0) {
    const int32_t page = Trunc32(levelSpan / levels * 100.0);
    // Levels grow upwards and scroll positions downwards, hence the subtraction: a window at the
    // bottom of the full range gives 100.
    const int32_t pos = 100 - Trunc32((double(zoomLevelStart) - fullLevelBottom) * 100.0 / (levels - levelSpan));
    set(vBar, page, page + 100, page, pos, true);
  } else {
    set(vBar, 0, 100, 100, 100, false);
  }
}

// Draws the control in two layers: grid, curves and offset line go into a cached picture, and
// event bar, markers, legend and tracker are drawn over its copy each time. Clearing pictureValid
// therefore forces the curves to be redrawn, while a moved marker needs just another call. A
// pending print request takes the separate path through DrawPrintPath and leaves the picture out.
void SweeplotPrivate::OnDraw(Dc& dc, const Rect& drawBounds) {
  // DrawPrintPath sets this flag while it works, so a nested call cannot change plot halfway
  // through a page.
  if (drawingInProgress) return;
  COLORREF background = TranslateColor(backColor);
  dc.SetPrinting(prepareOlePrinting != 0);
  if (prepareOlePrinting) background = Rgb(255, 255, 255);

  bounds = drawBounds;
  plot.SetRect(bounds);
  plot.levelBase = 0;
  plot.levelPerDivision = 5000;
  plot.verticalOffset = HasTrace() ? vOffset[size_t(current)] : 0;

  // Must precede ComputeScaleSteps, which clamps the zoom window to this full range. The level
  // range comes from the window fitted at an earlier drawing.
  visStart = fullDistStart = startPos;
  visStop = fullDistStop = stopPos;
  SetFullLevelRange();

  if (prepareOlePrinting) {
    DrawPrintPath(dc);
    return;
  }

  dc.SetPrinting(false);
  if (zoomed && !overViewType) {
    ComputeScaleSteps();
    if (zoomEventPending) {
      // The event waited for this drawing so that it carries the rounded region. The flag is
      // cleared before the signal goes out, so a handler that causes another drawing does not get
      // the event twice.
      zoomEventPending = 0;
      FireZoomState(int16_t(zoomed), zoomDistStart, zoomDistStop, zoomLevelStart, zoomLevelStop);
    }
    UpdateScrollBars(true);
  } else {
    if (HasTrace()) {
      plot.distanceBase = startPos;
      plot.distancePerDivision = (double(stopPos) - startPos) / distanceDivisions;
      // Trims the end to whole divisions: 0..50007 in 10 divisions is 5000.7 each, and the end
      // becomes 50000. Repeating the step on the trimmed value changes nothing.
      stopPos = int32_t(int64_t(Trunc32(plot.distancePerDivision)) * distanceDivisions + startPos);
    }
    if (!overViewType) {
      ZoomRegionToFullRange();
      UpdateScrollBars(false);
    }
  }
  const bool fitLevels = !zoomed || overViewType;

  // The picture covers the drawing bounds (at printer resolution a bitmap from the page origin
  // would be several times larger).
  const QSize size(std::max(1, drawBounds.Width()), std::max(1, drawBounds.Height()));
  // A fresh picture has no curves yet, so creating one also invalidates it.
  if (!bitmapsCreated || picture.size() != size) {
    picture = QImage(size, QImage::Format_RGB32);
    picture.fill(ToQColor(background));
    bitmapsCreated = 1;
    pictureValid = 0;
  }

  const bool redraw = !pictureValid || !HasTrace();
  // The level scale in plot was reset above. A cached picture still needs the scale it was drawn
  // with, or the markers laid over it would sit at other heights than the curve.
  if (fitLevels) {
    if (redraw) FitLevelWindow();
    else UseFittedLevels();
  }

  if (redraw) {
    Dc pdc(&picture, dc.LogPixelsX(), dc.LogPixelsY());
    // Drawing uses the coordinates of the bounds, while the picture starts at 0,0; the shift lets
    // the same routines serve both.
    pdc.Translate(-drawBounds.left, -drawBounds.top);
    pdc.SetTextColor(TranslateColor(foreColor));
    pdc.SetBkMode(TRANSPARENT);
    pdc.FillRect(bounds, background);
    DrawGrid(pdc, bounds);
    if (HasTrace()) {
      // With zoomed at 0, SampleRange returns whole traces, which the overview has to show. The
      // value is put back because the tracker below is drawn when it is set.
      const int32_t savedZoomed = zoomed;
      if (overViewType) zoomed = 0;
      if (!showOnlyCurrentTrace)
        for (int s = 0; s < count; ++s)
          if (s != sampleSlot) DrawTraces(pdc, bounds, s);
      // The current trace comes last, so it lies on top, and DrawTraces leaves its sample
      // distance, start and offset in plot for the markers that follow.
      DrawTraces(pdc, bounds, -1);
      zoomed = savedZoomed;
    }
    DrawHorizontalOffsetLine(pdc);
  }

  dc.DrawImage(drawBounds.left, drawBounds.top, picture);
  DrawEventBar(dc, bounds, false);
  DrawMarkers(dc, overViewType != 0);
  if (scaleVisible && HasTrace() && numPoints > 0) DrawScaleLegend(dc, bounds);
  if (overViewType && zoomed) DrawTracker(dc);
  pictureValid = 1;
}

void SweeplotPrivate::DrawMarkers(Dc& dc, bool overview) {
  if (numPoints <= 0 || !markerA || !markerB || !active || !other) return;
  dc.SetBkMode(OPAQUE);
  dc.SetClipRect(bounds);
  // Whichever marker is drawn last covers the other where they overlap: the active one in the
  // overview, the other one in the normal view.
  if (overview) {
    other->Draw(dc, plot, lengthUnitsDraw, false, false);
    active->Draw(dc, plot, lengthUnitsDraw, false, false);
  } else {
    active->Draw(dc, plot, lengthUnitsDraw, true, true);
    other->Draw(dc, plot, lengthUnitsDraw, true, true);
  }
  dc.ClearClip();
}

// Outlines the zoom region on the overview. An edge on or beyond the bounds is moved two pixels
// inside so that it stays visible, and the result is kept in trackerRect before normalising.
void SweeplotPrivate::DrawTracker(Dc& dc) {
  Rect r{plot.XOfPosition(zoomDistStart), plot.YOfLevel(zoomLevelStop), plot.XOfPosition(zoomDistStop),
         plot.YOfLevel(zoomLevelStart)};
  if (r.left <= bounds.left) r.left = bounds.left + 2;
  if (r.top <= bounds.top) r.top = bounds.top + 2;
  if (r.right >= bounds.right) r.right = bounds.right - 2;
  if (r.bottom >= bounds.bottom) r.bottom = bounds.bottom - 2;
  trackerRect = r;
  dc.SetRop2(R2_COPYPEN);
  dc.SetPen(PS_SOLID, 1, Rgb(0, 0, 0));
  dc.SetNullBrush();
  dc.Rectangle(r.Normalized());
  // Resize handles outside the rectangle.
  const Rect n = r.Normalized();
  const int hs = 5;
  // For a rectangle from 100 to 200 the handles start at 95, 148 and 200: just outside each edge
  // and centred between them. The loop leaves out the middle of the nine places.
  const int xs[3] = {n.left - hs, (n.left + n.right) / 2 - hs / 2, n.right};
  const int ys[3] = {n.top - hs, (n.top + n.bottom) / 2 - hs / 2, n.bottom};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != 1 || j != 1) dc.FillRect(Rect{xs[i], ys[j], xs[i] + hs, ys[j] + hs}, Rgb(0, 0, 0));
}

// Draws one page straight to the device without the cached picture, so lines come out at the
// printer's resolution. OnDraw has already set bounds, plot rectangle and full ranges. The print
// request is cleared here, so it serves a single drawing.
void SweeplotPrivate::DrawPrintPath(Dc& dc) {
  drawingInProgress = 1;
  prepareOlePrinting = 0;
  prepareOlePreview = 0;
  if (zoomed) {
    ComputeScaleSteps();
  } else if (HasTrace()) {
    // The unzoomed scale, also for a control that has not been drawn on the screen yet.
    plot.distanceBase = startPos;
    plot.distancePerDivision = (double(stopPos) - startPos) / distanceDivisions;
  }
  // Tested afresh instead of in an else branch, because ComputeScaleSteps may just have dropped
  // the zoom and the levels then have to be fitted.
  if (!zoomed) FitLevelWindow();
  dc.SelectFont(SevenPointFont(dc, true));
  dc.SetClipRect(bounds);
  dc.SetBkMode(TRANSPARENT);
  DrawGrid(dc, bounds);
  if (HasTrace()) {
    if (!showOnlyCurrentTrace)
      for (int s = 0; s < count; ++s)
        if (s != sampleSlot) DrawTraces(dc, bounds, s);
    DrawTraces(dc, bounds, -1);
  }
  DrawHorizontalOffsetLine(dc);
  DrawEventBar(dc, bounds, true);
  if (numPoints > 0 && markerA && markerB && active && other) {
    dc.SetBkMode(OPAQUE);
    active->Draw(dc, plot, lengthUnitsDraw, true, true);
    other->Draw(dc, plot, lengthUnitsDraw, true, true);
  }
  if (scaleVisible && HasTrace() && numPoints > 0) DrawScaleLegend(dc, bounds);
  dc.ClearClip();
  // The plot scales now belong to the page, so the screen picture is discarded and the next screen
  // drawing rebuilds it.
  bitmapsCreated = 0;
  pictureValid = 0;
  drawingInProgress = 0;
}

void SweeplotPrivate::DrawGrid(Dc& dc, const Rect& r) {
  if (!grid) return;
  COLORREF c = GetSysColor(COLOR_INACTIVEBORDER);
  // When the system colours make the lines equal to the window colour, the shift keeps the grid
  // visible.
  if (c == GetSysColor(COLOR_WINDOW)) c += 10000;
  const bool printing = dc.IsPrinting();
  const int w = r.Width(), h = r.Height();
  for (int k = 1; k <= 9; ++k) {
    const bool solid = !printing && k % 3 == 0;
    dc.SetPen(solid ? PS_SOLID : PS_DOT, 1, c);
    // Multiplying before dividing spreads the remainder: at width 255 the ninth line is at 229,
    // where 9 * (255 / 10) would put it at 225.
    const int x = r.left + k * w / 10;
    dc.MoveTo(x, r.top);
    dc.LineTo(x, r.bottom);
    const int y = r.top + k * h / 10;
    dc.MoveTo(r.left, y);
    dc.LineTo(r.right, y);
  }
}

// Describes the samples of one slot, or of the current trace for -1, which are already in memory.
// Other slots are read into buffer, and out.values points into it, so the result holds until the
// buffer is next filled. Returns false when there is nothing to draw.
bool SweeplotPrivate::CurveOf(int slot, std::vector<uint16_t>& buffer, CurveSource& out) const {
  if (slot == -1) {
    out.sampleDistance = sampleDistance;
    out.start = startPos;
    out.verticalOffset = sampleSlot >= 0 ? vOffset[size_t(sampleSlot)] : 0;
    // Takes the smaller of the two counts, so an index never runs past the stored samples.
    out.n = std::min<int64_t>(numPoints, int64_t(samples.size()));
    out.values = samples.data();
    return out.n > 0;
  }
  OtdrParameters p{};
  if (OTDRGetParameters(handle[size_t(slot)], &p) != 0) return false;
  // A trace wholly outside the visible distances is skipped before its samples are read.
  if (visStart >= p.StopValue || visStop <= p.StartValue) return false;
  const int32_t got = ReadSamples(handle[size_t(slot)], buffer);
  if (got <= 0) return false;
  out.values = buffer.data();
  out.n = got;
  out.sampleDistance = p.SampleDistance;
  out.start = p.StartValue;
  out.verticalOffset = vOffset[size_t(slot)];
  return true;
}

// Gives the inclusive range of samples to show. When zoomed, last can end up below first for a
// trace that starts beyond the window; FitLevelWindow and the curve routines treat that as empty.
void SweeplotPrivate::SampleRange(const CurveSource& c, int64_t* first, int64_t* last) const {
  *first = 0;
  *last = c.n - 1;
  if (!zoomed) return;
  const double perSample = c.sampleDistance * 0.001;
  if (perSample == 0.0) {
    *last = 1;
  } else {
    const int64_t f = int64_t(Trunc32((double(zoomDistStart) - c.start) / perSample));
    *first = f > 0 ? f : 0;
    // One sample more than the window's end, so the curve runs on to the right edge. With 5 per
    // sample and a start of 0, the window 1000..2000 gives samples 200..401.
    const int64_t l = int64_t(Trunc32((double(zoomDistStop) - c.start) / perSample));
    *last = l < c.n - 1 ? l + 1 : c.n - 1;
  }
  *last = std::min(*last, c.n - 1);
}

// Finds the lowest and highest shown level over the traces being drawn, offsets included, and
// stores the window that FitLevels makes of them. It reads the samples of each trace it considers,
// so OnDraw calls it just when the picture is redrawn.
void SweeplotPrivate::FitLevelWindow() {
  bool any = false;
  int64_t lo = 0, hi = 0;
  auto take = [&](int slot) {
    CurveSource c;
    if (!CurveOf(slot, curveBuffer, c)) return;
    int64_t first = 0, last = 0;
    SampleRange(c, &first, &last);
    if (last < first) return;
    const auto [mn, mx] = LowestHighest(c.values + first, c.values + last + 1);
    const int64_t a = int64_t(mn) + c.verticalOffset, b = int64_t(mx) + c.verticalOffset;
    // The first trace sets the limits outright; starting from the zeros would stretch the window
    // down to level 0.
    lo = any ? std::min(lo, a) : a;
    hi = any ? std::max(hi, b) : b;
    any = true;
  };
  if (HasTrace()) {
    if (!showOnlyCurrentTrace)
      for (int s = 0; s < count; ++s)
        if (s != sampleSlot) take(s);
    take(-1);
  }
  const LevelWindow w = any ? FitLevels(lo, hi, plot.levelDivisions) : LevelWindow{};
  fitLevelBase = w.base;
  fitLevelPerDivision = w.perDivision;
  UseFittedLevels();
}

void SweeplotPrivate::SetFullLevelRange() {
  // The samples span 0..65535; offsets and the fitted window's margins may reach past that, and
  // the zoom must be able to keep every curve it showed unzoomed.
  const int64_t fitTop = int64_t(fitLevelBase) + int64_t(fitLevelPerDivision) * plot.levelDivisions;
  // A fitted base of 20000 with 10 divisions of 5000 reaches 70000, so the range becomes 0..70000;
  // a base of -2000 lowers the bottom to -2000 and leaves the top at 65535.
  fullLevelBottom = std::min<int32_t>(0, fitLevelBase);
  fullLevelTop = int32_t(std::clamp<int64_t>(fitTop, 65535, INT32_MAX / 2));
}

// Puts the stored window back into plot without reading any samples, which is what a drawing from
// the cached picture needs.
void SweeplotPrivate::UseFittedLevels() {
  plot.levelBase = fitLevelBase;
  plot.levelPerDivision = fitLevelPerDivision;
  SetFullLevelRange();
  // Unzoomed, the level steps start from the window on the screen.
  if (!zoomed && !overViewType) {
    zoomLevelStart = fitLevelBase;
    zoomLevelStop = Trunc32(double(fitLevelBase) + double(fitLevelPerDivision) * plot.levelDivisions);
  }
}

// Draws one slot, or the current trace for -1. It overwrites the sample fields of plot, so the
// last trace drawn decides what later conversions through plot refer to.
void SweeplotPrivate::DrawTraces(Dc& dc, const Rect& r, int slot) {
  const bool printing = dc.IsPrinting() || printedPicture;
  COLORREF c;
  if (slot != -1) c = colour[size_t(slot)];
  else if (printing) c = sampleSlot >= 0 ? colour[size_t(sampleSlot)] : colour[0];
  else c = TranslateColor(foreColor);
  dc.SetRop2(R2_COPYPEN);
  dc.SetPen(PS_SOLID, dc.IsPrinting() ? 2 : 1, c);

  CurveSource source;
  if (!CurveOf(slot, curveBuffer, source)) return;
  // These have to be set before the points are computed, because sample numbers and levels are
  // turned into pixels through plot.
  plot.sampleDistance = source.sampleDistance;
  plot.startPosition = source.start;
  plot.verticalOffset = source.verticalOffset;

  int64_t first = 0, last = 0;
  SampleRange(source, &first, &last);
  // Kept for the current trace alone; the test avoids dividing by zero when a single sample is
  // shown.
  if (slot == -1 && last > first) pixelsPerSample = double(r.right - r.left) / double(last - first);

  const int width = currentTraceHighlighted;
  // The highlight value doubles as the stroke width. Outside 1..5 the current trace is not drawn,
  // yet its scale has already been stored above; other traces use width 1.
  if (slot == -1 && !(width >= 1 && width <= 5)) return;
  if (dotted) {
    CurveDots(plot, source.values, first, last, curveDots, dotRows);
    DrawDots(dc, curveDots, c, slot == -1 ? width : 1);
    return;
  }
  CurvePoints(plot, source.values, first, last, false, curvePoints);
  DrawCurve(dc, curvePoints, slot == -1 ? width : 1, slot == -1);
}

void SweeplotPrivate::DrawHorizontalOffsetLine(Dc& dc) {
  if (!HasTrace()) return;
  const int32_t hoff = OTDRGetHorizontalOffset(CurrentHandle());
  if (hoff < 1) return;
  const bool printing = dc.IsPrinting();
  COLORREF c = colour[size_t(current)];
  // A printer with fewer than three colours gets black; a negative count is not taken as a limit.
  if (printing && dc.NumColors() >= 0 && dc.NumColors() < 3) c = Rgb(0, 0, 0);
  // Without a distance scale the offset has no pixel column.
  if (plot.distanceDivisions == 0.0 || plot.distancePerDivision == 0.0) return;
  dc.SetRop2(R2_COPYPEN);
  dc.SetPen(PS_DASH, 1, c);
  const int32_t x = plot.XOfPosition(hoff);
  if (x < bounds.left || x > bounds.right) return;
  if (!printing) {
    dc.MoveTo(x, bounds.top);
    dc.LineTo(x, bounds.bottom);
  } else {
    // Three adjacent lines on paper, where one device pixel would be very thin.
    for (int dx = -1; dx <= 1; ++dx) {
      dc.MoveTo(x + dx, bounds.top);
      dc.LineTo(x + dx, bounds.bottom);
    }
  }
}

void SweeplotPrivate::DrawScaleLegend(Dc& dc, const Rect& r) {
  const QString text = QString::asprintf("  %.2lf dB", plot.levelPerDivision * 0.001) + LoadString(2096) +
                       QStringLiteral(", ") +
                       FormatDistancePerDivision(Trunc32(plot.distancePerDivision)) + LoadString(2096);
  const QFont saved = dc.Font();
  dc.SelectFont(SevenPointFont(dc, dc.IsPrinting()));
  const TextMetrics tm = dc.GetTextMetrics();
  const int h = tm.height;
  dc.SetTextColor(sampleSlot >= 0 ? colour[size_t(sampleSlot)] : TranslateColor(foreColor));
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  // Above the tallest event symbol and its number, so neither overprints the legend.
  const int bar = EventSymbolHeight(tm, dc.IsPrinting(), true) + (showEventNumbering ? h : 0);
  // With a text height of 12 and a bar of 20 the legend starts 34 pixels above the bottom edge,
  // and 17 pixels above it without the bar.
  const int y = showEventBar == 1 ? r.bottom - bar - h - 2 : r.bottom - h - 5;
  // Drawn last, on a patch of the background: the offset line and the marker lines that pass
  // under the legend would otherwise cut through its figures.
  const QSize extent = dc.GetTextExtent(text);
  const COLORREF background = dc.IsPrinting() ? Rgb(255, 255, 255) : TranslateColor(backColor);
  dc.FillRect(Rect{r.left + 1, y, r.left + 1 + extent.width(), y + std::max(extent.height(), h)}, background);
  dc.SetBkMode(TRANSPARENT);
  dc.TextOut(r.left + 1, y, text);
  dc.SelectFont(saved);
}

}  // namespace sweeplot

using namespace sweeplot;

void CSweeplotCtrl::paintEvent(QPaintEvent*) {
  auto& d = *d_;
  const Rect client = d.ClientRect();
  // At least one pixel each way, since a painter cannot work on an empty image.
  QImage frame(QSize(std::max(1, client.right), std::max(1, client.bottom)), QImage::Format_RGB32);
  frame.fill(ToQColor(TranslateColor(d.backColor)));
  {
    Dc dc(&frame);
    d.OnDraw(dc, client);
    // Lines the Windows control inverts on the window while the mouse drags.
    if (d.traceDrag) {
      // The dragged lines are drawn on a frame built anew for each paint, so they vanish with the
      // next one and need no second inverting stroke to erase them.
      dc.SetRop2(R2_NOTXORPEN);
      const COLORREF c = d.indexField == d.current || d.indexField < 0
                             ? TranslateColor(d.foreColor)
                             : d.colour[size_t(std::clamp<int32_t>(d.indexField, 0, kMaxSlots - 1))];
      dc.SetPen(PS_SOLID, 1, c);
      dc.MoveTo(client.left, d.lineY);
      dc.LineTo(client.right, d.lineY);
      dc.SetRop2(R2_COPYPEN);
    }
    if (d.band == SweeplotPrivate::Band::Zoom || d.band == SweeplotPrivate::Band::OverviewNew) {
      // The drag may run in any direction, so the corners are put in order first.
      const Rect band = Rect{d.bandStart.x, d.bandStart.y, d.bandEnd.x, d.bandEnd.y}.Normalized();
      dc.SetRop2(R2_NOTXORPEN);
      dc.SetPen(PS_DOT, 1, Rgb(0, 0, 0));
      dc.SetNullBrush();
      dc.Rectangle(band);
      dc.SetRop2(R2_COPYPEN);
    }
  }
  QPainter painter(viewport());
  painter.drawImage(0, 0, frame);
}

void CSweeplotCtrl::DrawTo(QPainter* painter, const QRect& bounds, int logPixelsX, int logPixelsY) {
  if (!painter || !painter->isActive()) return;
  Dc dc(painter, logPixelsX, logPixelsY);
  // The right and bottom edges are computed from the size because QRect::right() and bottom() are
  // one less than the exclusive edges used by Rect.
  d_->OnDraw(dc, Rect{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()});
}

// Returns 1 when a zoom was switched off and 0 when there was none. The region fields keep their
// old values until a drawing outside the overview resets them.
int32_t CSweeplotCtrl::ZoomOutFull() {
  if (!d_->zoomed) return 0;
  d_->zoomed = 0;
  d_->pictureValid = 0;
  d_->InvalidateIfAuto();
  return 1;
}

// Stores the region cut to the full range and returns 0, or -1 with nothing changed when a start
// is not below its stop. Rounding to whole steps is left to ComputeScaleSteps at the next drawing.
int16_t CSweeplotCtrl::SetZoomRegion(int32_t mmStart, int32_t mmStop, int32_t mdbStart, int32_t mdbStop) {
  auto& d = *d_;
  if (!(mmStart < mmStop && mdbStart < mdbStop)) return -1;
  // The full range is the current trace's, also before its first drawing.
  if (d.HasTrace()) {
    d.fullDistStart = d.startPos;
    d.fullDistStop = d.stopPos;
    d.SetFullLevelRange();
  }
  mmStart = std::max(mmStart, d.fullDistStart);
  mdbStart = std::max(mdbStart, d.fullLevelBottom);
  mmStop = std::min(mmStop, d.fullDistStop);
  mdbStop = std::min(mdbStop, d.fullLevelTop);
  d.zoomDistStart = mmStart;
  d.zoomDistStop = mmStop;
  d.zoomLevelStart = mdbStart;
  d.zoomLevelStop = mdbStop;
  const bool full = mmStart == d.fullDistStart && mmStop == d.fullDistStop &&
                    mdbStart == d.fullLevelBottom && mdbStop == d.fullLevelTop;
  // A region equal to the full range leaves zoomed as it was; ZoomOutFull is the call that clears
  // it.
  if (!full) d.zoomed = 1;
  d.pictureValid = 0;
  d.InvalidateIfAuto();
  return 0;
}

// Null pointers are skipped. Right after SetZoomRegion this gives the clamped request, and after a
// drawing the rounded window.
void CSweeplotCtrl::GetZoomRegion(int32_t* pbZoomed, int32_t* plmmStart, int32_t* plmmStop,
                                  int32_t* plmdbStart, int32_t* plmdbStop) const {
  if (pbZoomed) *pbZoomed = d_->zoomed;
  if (plmmStart) *plmmStart = d_->zoomDistStart;
  if (plmmStop) *plmmStop = d_->zoomDistStop;
  if (plmdbStart) *plmdbStart = d_->zoomLevelStart;
  if (plmdbStop) *plmdbStop = d_->zoomLevelStop;
}

void CSweeplotCtrl::SendZoomInformation() {
  auto& d = *d_;
  if (!d.HasTrace()) return;
  // Repeats the preparation OnDraw does, so the region can be rounded and reported without
  // painting first.
  d.bounds = d.ClientRect();
  d.plot.SetRect(d.bounds);
  d.plot.levelBase = d.fitLevelBase;
  d.plot.levelPerDivision = d.fitLevelPerDivision;
  d.fullDistStart = d.visStart = d.startPos;
  d.fullDistStop = d.visStop = d.stopPos;
  d.SetFullLevelRange();
  if (d.zoomed) {
    d.ComputeScaleSteps();
    d.FireZoomState(1, d.zoomDistStart, d.zoomDistStop, d.zoomLevelStart, d.zoomLevelStop);
  } else {
    d.FireZoomState(0, d.startPos, d.stopPos, 0, 65535);
  }
}
