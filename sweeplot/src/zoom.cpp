// Zoom state: the stepwise zoom of the arrow keys, ZoomOut, the scroll bars, the scale texts
// and the offset members of the current trace.
#include "sweeplot_private.h"

#include <QMouseEvent>

#include <cmath>

namespace sweeplot {

namespace {

// Distances per division in millimetres, from 100 km down to 10 cm. The order must stay
// descending, as StepBelow takes the first smaller value from the front and StepAbove the first
// larger one from the back.
const std::vector<int32_t>& DistanceSteps() {
  static const std::vector<int32_t> steps = [] {
    std::vector<int32_t> s;
    for (int32_t v = 100000000; v >= 10000000; v -= 10000000) s.push_back(v);
    for (int32_t v = 9000000; v >= 1000000; v -= 1000000) s.push_back(v);
    for (int32_t v = 900000; v >= 100000; v -= 100000) s.push_back(v);
    for (int32_t v = 90000; v >= 10000; v -= 10000) s.push_back(v);
    for (int32_t v : {5000, 2000, 1000, 500, 200, 100}) s.push_back(v);
    return s;
  }();
  return steps;
}

// The first table value below q, searching from the largest; 0 when none.
int32_t StepBelow(const std::vector<int32_t>& table, int64_t q) {
  for (int32_t v : table)
    if (v < q) return v;
  return 0;
}

// The first table value above q, searching from the smallest; 0 when none.
int32_t StepAbove(const std::vector<int32_t>& table, int64_t q) {
  for (auto it = table.rbegin(); it != table.rend(); ++it)
    if (*it > q) return *it;
  return 0;
}

}  // namespace

// Levels per division in thousandths of a dB, from 100 dB down to 0.05 dB, in the same descending
// order that the step searches need.
const std::vector<int32_t>& LevelSteps() {
  static const std::vector<int32_t> steps = [] {
    std::vector<int32_t> s;
    for (int32_t v = 100000; v >= 10000; v -= 10000) s.push_back(v);
    for (int32_t v = 9000; v >= 1000; v -= 1000) s.push_back(v);
    for (int32_t v = 900; v >= 100; v -= 100) s.push_back(v);
    s.push_back(50);
    return s;
  }();
  return steps;
}

QString SweeplotPrivate::FormatDistancePerDivision(int32_t v) const {
  switch (lengthUnitsDraw) {
    case 0: {
      const double m = v * 0.001;
      if (std::fabs(m) > 1000.0) return QString::asprintf("%.3lf km", m * 0.001);
      // Zero has to be caught before the test for centimetres, which it would also pass.
      if (m == 0.0) return QString::asprintf("%.3lf km", 0.0);
      if (std::fabs(m) < 1.0) return QString::asprintf("%.2lf cm", m * 100.0);
      return QString::asprintf("%.2lf m", m);
    }
    case 1: {
      const double f = v * 0.0032808398950131233;
      if (std::fabs(f) > 1000.0) return QString::asprintf("%.3lf kft", f * 0.001);
      if (std::fabs(f) < 1.0 && f != 0.0) return QString::asprintf("%.2lf in", f * 12.0);
      return QString::asprintf("%.2lf ft", f);
    }
    case 2: {
      // Units are tried from large to small: 500000 mm is 0.311 mi, 100000 mm is 109.36 yd and 100
      // mm is 3.9 in.
      const double u = v * 6.213727366498067e-7;
      if (std::fabs(u) >= 1.0 || u == 0.0) return QString::asprintf("%.2lf mi", u);
      if (std::fabs(u) >= 0.1) return QString::asprintf("%.3lf mi", u);
      if (std::fabs(u) * 1760.0 >= 1.0) return QString::asprintf("%.2lf yd", u * 1760.0);
      return QString::asprintf("%.1lf in", u * 63360.0);
    }
    default: return QString();
  }
}

// Narrows the window about its centre to the next smaller step. With 10 divisions, 0 to 10000000
// is 1000000 per division, the step becomes 900000, h is 500000 and the window 500000 to 9500000.
// At the smallest step nothing changes and nothing is sent. distanceDivisions must not be 0.
void SweeplotPrivate::ZoomDistanceIn() {
  const int64_t d = distanceDivisions;
  const int64_t s = int64_t(zoomDistStop) - zoomDistStart;
  const int32_t t = StepBelow(DistanceSteps(), s / d);
  if (t == 0) return;
  const int64_t h = (s - int64_t(t) * d) / 2;
  zoomDistStart = int32_t(zoomDistStart + h);
  zoomDistStop = int32_t(zoomDistStop - h);
  zoomed = 1;
  pictureValid = 0;
  Invalidate();
  q->SendZoomInformation();
}

void SweeplotPrivate::ZoomDistanceOut() {
  const int64_t d = distanceDivisions;
  const int64_t s = int64_t(zoomDistStop) - zoomDistStart;
  const int64_t full = int64_t(fullDistStop) - fullDistStart;
  const int32_t t = StepAbove(DistanceSteps(), s / d);
  // With no larger step, or one that reaches the full range, everything is shown instead. For 10
  // divisions and a full range of 20000000, a window at 1000000 per division finds 2000000, which
  // equals full / d, and so goes to full zoom.
  if (t == 0 || t >= full / d) {
    q->ZoomOutFull();
    q->SendZoomInformation();
    return;
  }
  if (int64_t(t) * d >= full) return;
  const int64_t h = (int64_t(t) * d - s) / 2;
  zoomDistStart = int32_t(zoomDistStart - h);
  zoomDistStop = int32_t(zoomDistStop + h);
  zoomed = 1;
  pictureValid = 0;
  Invalidate();
  q->SendZoomInformation();
}

// Works like ZoomDistanceIn on the level window, which is split by distanceDivisions too: 0 to
// 50000 with 10 divisions goes from 5000 to 4000 per division and becomes 5000 to 45000.
void SweeplotPrivate::ZoomLevelIn() {
  const int64_t d = distanceDivisions;
  const int64_t s = int64_t(zoomLevelStop) - zoomLevelStart;
  const int32_t t = StepBelow(LevelSteps(), s / d);
  if (t == 0) return;
  const int64_t h = (s - int64_t(t) * d) / 2;
  zoomLevelStart = int32_t(zoomLevelStart + h);
  zoomLevelStop = int32_t(zoomLevelStop - h);
  zoomed = 1;
  pictureValid = 0;
  Invalidate();
  q->SendZoomInformation();
}

void SweeplotPrivate::ZoomLevelOut() {
  const int64_t d = distanceDivisions;
  const int64_t s = int64_t(zoomLevelStop) - zoomLevelStart;
  const int64_t full = int64_t(largest) - smallest;
  const int32_t t = StepAbove(LevelSteps(), s / d);
  if (t == 0 || t >= full / d) {
    q->ZoomOutFull();
    q->SendZoomInformation();
    return;
  }
  if (int64_t(t) * d >= full) return;
  // Each side gains h: a window 50000 wide that steps to 6000 in 10 divisions needs 60000, so 5000
  // goes on either end.
  const int64_t h = (int64_t(t) * d - s) / 2;
  zoomLevelStart = int32_t(zoomLevelStart - h);
  zoomLevelStop = int32_t(zoomLevelStop + h);
  zoomed = 1;
  pictureValid = 0;
  Invalidate();
  q->SendZoomInformation();
}

// Speeds up a held scroll bar: scrollRepeat counts the scroll calls since the last code 8, so the
// first five line steps count once and the next twenty 25 times.
int32_t SweeplotPrivate::LineMultiplier() const {
  if (scrollRepeat <= 5) return 1;
  if (scrollRepeat <= 25) return 25;
  if (scrollRepeat <= 75) return 50;
  return 200;
}

// One line step is the distance under one client pixel times LineMultiplier: a span of 10000000
// over 1000 pixels moves 10000, or 250000 at multiplier 25. The stop is set from the new start, so
// rounding can't change the span; a zero width leaves the window where it was.
void SweeplotPrivate::ScrollLeftLine() {
  const int64_t s = int64_t(zoomDistStop) - zoomDistStart;
  const int64_t w = ClientRect().Width();
  if (w > 0) zoomDistStart = int32_t(zoomDistStart - s * LineMultiplier() / w);
  zoomDistStop = int32_t(zoomDistStart + s);
}

void SweeplotPrivate::ScrollRightLine() {
  const int64_t s = int64_t(zoomDistStop) - zoomDistStart;
  const int64_t w = ClientRect().Width();
  if (w > 0) zoomDistStop = int32_t(zoomDistStop + s * LineMultiplier() / w);
  zoomDistStart = int32_t(zoomDistStop - s);
}

void SweeplotPrivate::ScrollLeftPage() {
  const int64_t s = int64_t(zoomDistStop) - zoomDistStart;
  // Eight tenths of the span, so a fifth of the old view stays on the screen.
  zoomDistStart = int32_t(zoomDistStart + (-8 * s) / 10);
  zoomDistStop = int32_t(zoomDistStart + s);
}

void SweeplotPrivate::ScrollRightPage() {
  const int64_t s = int64_t(zoomDistStop) - zoomDistStart;
  zoomDistStop = int32_t(zoomDistStop + 8 * s / 10);
  zoomDistStart = int32_t(zoomDistStop - s);
}

void SweeplotPrivate::OnHScroll(int code, int pos) {
  pictureValid = 0;
  ++scrollRepeat;
  // Code 8 ends the run: it resets the repeat count and neither moves the window nor marks an
  // event.
  if (code == 8) {
    scrollRepeat = 0;
    return;
  }
  const int64_t s = int64_t(zoomDistStop) - zoomDistStart;
  switch (code) {
    case 0: ScrollLeftLine(); break;
    case 1: ScrollRightLine(); break;
    case 2: ScrollLeftPage(); break;
    case 3: ScrollRightPage(); break;
    case 4:
    case 5:
      // pos is a percentage of the free travel, the full range less the span. With 0 to 40000000
      // full and 10000000 shown, pos 50 gives 15000000 to 25000000.
      zoomDistStart = Trunc32(fullDistStart + (double(fullDistStop) - fullDistStart - double(s)) * pos / 100.0);
      zoomDistStop = int32_t(zoomDistStart + s);
      break;
    default: return;
  }
  // Marks the event as pending, where the stepwise zoom calls SendZoomInformation at once.
  zoomEventPending = 1;
  Invalidate();
}

void SweeplotPrivate::OnVScroll(int code, int pos) {
  pictureValid = 0;
  ++scrollRepeat;
  if (code == 8) {
    scrollRepeat = 0;
    return;
  }
  const int64_t s = int64_t(zoomLevelStop) - zoomLevelStart;
  const int64_t h = ClientRect().Height();
  switch (code) {
    case 0:
      if (h > 0) zoomLevelStop = int32_t(zoomLevelStop + s * LineMultiplier() / h);
      zoomLevelStart = int32_t(zoomLevelStop - s);
      break;
    case 1:
      if (h > 0) zoomLevelStart = int32_t(zoomLevelStart - s * LineMultiplier() / h);
      zoomLevelStop = int32_t(zoomLevelStart + s);
      break;
    case 2:
      zoomLevelStop = int32_t(zoomLevelStop + 8 * s / 10);
      zoomLevelStart = int32_t(zoomLevelStop - s);
      break;
    case 3:
      zoomLevelStart = int32_t(zoomLevelStart + (-8 * s) / 10);
      zoomLevelStop = int32_t(zoomLevelStart + s);
      break;
    case 4:
    case 5:
      zoomLevelStart = Trunc32((double(fullLevelTop) - fullLevelBottom - double(s)) * (100 - pos) / 100.0);
      zoomLevelStop = int32_t(zoomLevelStart + s);
      break;
    default: return;
  }
  zoomEventPending = 1;
  Invalidate();
}

void SweeplotPrivate::OnLButtonDblClk() {
  // In the overview the reset runs even when nothing is zoomed.
  if (!zoomed && !overViewType) return;
  zoomed = 0;
  pictureValid = 0;
  Invalidate();
  FireZoomState(0, fullDistStart, fullDistStop, fullLevelBottom, fullLevelTop);
}

}  // namespace sweeplot

using namespace sweeplot;

// Doubles both spans about their centres without the step tables: 2000000 to 4000000 becomes
// 1000000 to 5000000. Returns 0 and changes nothing when not zoomed or in the overview.
int32_t CSweeplotCtrl::ZoomOut() {
  auto& d = *d_;
  if (!d.zoomed || d.overViewType) return 0;
  const int32_t h = (d.zoomDistStop - d.zoomDistStart) / 2;
  d.zoomDistStart -= h;
  d.zoomDistStop += h;
  const int32_t v = (d.zoomLevelStop - d.zoomLevelStart) / 2;
  d.zoomLevelStart -= v;
  d.zoomLevelStop += v;
  d.pictureValid = 0;
  d.zoomEventPending = 1;
  d.InvalidateIfAuto();
  return 1;
}

int32_t CSweeplotCtrl::ZoomByStep(int16_t sMdbStep, int16_t sMmStep) {
  return (sMdbStep >= 0 && sMmStep >= 0 && sMdbStep < 8) ? 1 : 0;
}

void CSweeplotCtrl::Repaint() {
  d_->pictureValid = 0;
  d_->Invalidate();
}

QString CSweeplotCtrl::GetZoomStateStr() const {
  const auto& d = *d_;
  if (!d.HasTrace()) return QString();
  return QString::asprintf("  %.2lf dB", d.plot.levelPerDivision * 0.001) + LoadString(2096) +
         QStringLiteral(", ") + d.FormatDistancePerDivision(Trunc32(d.plot.distancePerDivision)) +
         LoadString(2096);
}

// A bad index gives 0, the same as a trace with no offset.
int32_t CSweeplotCtrl::GetVerticalOffset(int16_t sIndex) const {
  if (sIndex < 0 || sIndex >= d_->count) return 0;
  return d_->vOffset[size_t(sIndex)];
}

int32_t CSweeplotCtrl::SetVerticalOffset(int32_t lmdbOffset) {
  // Only the upper end is limited; a negative offset is accepted.
  if (!d_->HasTrace() || lmdbOffset > 65535) return 0;
  d_->vOffset[size_t(d_->current)] = lmdbOffset;
  return 1;
}

// This offset is kept behind the trace's handle, not in an array of the control like vOffset.
int32_t CSweeplotCtrl::GetHorizontalOffset(int16_t sIndex) const {
  if (sIndex < 0 || sIndex >= d_->count) return 0;
  return OTDRGetHorizontalOffset(d_->handle[size_t(sIndex)]);
}

int32_t CSweeplotCtrl::SetHorizontalOffset(int32_t lmmPosition) {
  if (!d_->HasTrace()) return 0;
  OTDRSetHorizontalOffset(d_->CurrentHandle(), lmmPosition, -1);
  return 1;
}
