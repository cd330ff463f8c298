// Trace curves reduced to pixel columns, so a redraw costs the same for 2,000 and 200,000 points.
#include "curve.h"

#include <algorithm>

namespace sweeplot {

namespace {

constexpr int kStrokeOffsets[5] = {0, -1, 1, -2, 2};

int64_t FloorTo(int64_t v, int64_t step) {
  const int64_t q = v / step;
  return (v % step != 0 && v < 0 ? q - 1 : q) * step;
}

}  // namespace

std::pair<uint16_t, uint16_t> LowestHighest(const uint16_t* first, const uint16_t* last) {
  uint16_t lo = 65535, hi = 0;
  for (const uint16_t* p = first; p != last; ++p) {
    lo = std::min(lo, *p);
    hi = std::max(hi, *p);
  }
  return {lo, hi};
}

LevelWindow FitLevels(int64_t lo, int64_t hi, int32_t divisions) {
  if (divisions <= 0) divisions = 10;
  if (hi < lo) std::swap(lo, hi);
  // A twentieth of the span on each side, at least half a dB, so a flat curve is not on an edge.
  const int64_t margin = std::max<int64_t>((hi - lo) / 20, 500);
  const int64_t bottom = lo >= 0 ? std::max<int64_t>(lo - margin, 0) : lo - margin;
  const int64_t top = hi + margin;
  const std::vector<int32_t>& steps = LevelSteps();
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const int64_t base = FloorTo(bottom, *it);
    if (base + int64_t(*it) * divisions >= top) return LevelWindow{int32_t(base), *it};
  }
  // Wider than the largest step allows: show from the bottom up.
  const int32_t step = steps.front();
  return LevelWindow{int32_t(std::clamp<int64_t>(FloorTo(bottom, step), INT32_MIN / 2, INT32_MAX / 2)), step};
}

void CurvePoints(const PlotArea& plot, const uint16_t* values, int64_t first, int64_t last, bool everySample,
                 std::vector<Point>& out) {
  out.clear();
  if (!values || last < first) return;
  const double perSample = plot.DistancePerSample();
  auto xOf = [&](int64_t i) { return plot.XOfPosition(plot.PositionOfSample(i, plot.startPosition, perSample)); };
  auto push = [&](int32_t x, uint16_t v) {
    const Point p{x, plot.YOfLevel(v)};
    if (out.empty() || out.back().x != p.x || out.back().y != p.y) out.push_back(p);
  };
  if (everySample) {
    out.reserve(size_t(last - first + 1));
    for (int64_t i = first; i <= last; ++i) push(xOf(i), values[i]);
    return;
  }
  // x never falls as the sample number grows unless the scale is negative: then walk sample by sample.
  const bool monotone = perSample >= 0.0 && plot.DistanceSpan() > 0.0 && plot.width >= 0.0;
  for (int64_t i = first; i <= last;) {
    const int32_t x = xOf(i);
    int64_t end = i;  // last sample of the column
    if (monotone) {
      int64_t inside = i, outside = last + 1, step = 1;
      while (inside + step <= last) {
        if (xOf(inside + step) != x) {
          outside = inside + step;
          break;
        }
        inside += step;
        step *= 2;
      }
      while (outside - inside > 1) {
        const int64_t mid = inside + (outside - inside) / 2;
        if (xOf(mid) == x) inside = mid;
        else outside = mid;
      }
      end = inside;
    } else {
      while (end < last && xOf(end + 1) == x) ++end;
    }
    const uint16_t* a = values + i;
    const uint16_t* b = values + end + 1;
    const auto [lo, hi] = LowestHighest(a, b);
    const int64_t iLo = std::find(a, b, lo) - values;
    const int64_t iHi = std::find(a, b, hi) - values;
    push(x, values[i]);
    push(x, values[std::min(iLo, iHi)]);
    push(x, values[std::max(iLo, iHi)]);
    push(x, values[end]);
    i = end + 1;
  }
}

void DrawCurve(Dc& dc, const std::vector<Point>& points, COLORREF colour, int width, bool current, bool dotted) {
  if (points.empty()) return;
  const int w = std::clamp(width, 1, 5);
  if (dotted) {
    for (const Point& p : points)
      for (int k = 0; k < w; ++k) dc.SetPixel(p.x, p.y + kStrokeOffsets[k], colour);
    return;
  }
  if (!current) {
    // The points of one column are joined by vertical strokes over the column's extent: one
    // stroke from its top to its bottom leaves out the same end pixel and needs fewer lines.
    dc.MoveTo(points[0].x, points[0].y);
    for (size_t i = 0; i < points.size();) {
      const int32_t x = points[i].x;
      int32_t lo = points[i].y, hi = points[i].y;
      size_t j = i;
      while (j + 1 < points.size() && points[j + 1].x == x) {
        ++j;
        lo = std::min(lo, points[j].y);
        hi = std::max(hi, points[j].y);
      }
      if (i > 0) dc.LineTo(x, points[i].y);
      if (lo != hi) {
        dc.MoveTo(x, lo);
        dc.LineTo(x, hi);
      }
      dc.MoveTo(x, points[j].y);
      i = j + 1;
    }
    return;
  }
  for (size_t i = 1; i < points.size(); ++i) {
    const Point& a = points[i - 1];
    const Point& b = points[i];
    if (a.x < 0 || a.y < 0) continue;
    for (int k = 0; k < w; ++k) {
      dc.MoveTo(a.x, a.y + kStrokeOffsets[k]);
      dc.LineTo(b.x, b.y + kStrokeOffsets[k]);
    }
  }
}

}  // namespace sweeplot
