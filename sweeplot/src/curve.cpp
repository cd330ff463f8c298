// Trace curves reduced to pixel columns, so a redraw costs the same for 2,000 and 200,000 points.
#include "curve.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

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

namespace {

// Calls f(x, i, end) for each run of samples i..end that share the pixel column x, in sample order.
// The column's end is found by galloping and bisection, so the cost follows the columns, not the
// samples; a negative scale, where x can fall, walks sample by sample.
template <class F>
void ForEachColumn(const PlotArea& plot, int64_t first, int64_t last, F&& f) {
  const double perSample = plot.DistancePerSample();
  auto xOf = [&](int64_t i) { return plot.XOfPosition(plot.PositionOfSample(i, plot.startPosition, perSample)); };
  const bool monotone = perSample >= 0.0 && plot.DistanceSpan() > 0.0 && plot.width >= 0.0;
  for (int64_t i = first; i <= last;) {
    const int32_t x = xOf(i);
    int64_t end = i;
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
    f(x, i, end);
    i = end + 1;
  }
}

// The largest change between neighbouring samples of first..last-1.
uint16_t LargestStep(const uint16_t* first, const uint16_t* last) {
  int32_t step = 0;
  for (const uint16_t* p = first + 1; p < last; ++p) step = std::max(step, std::abs(int32_t(p[0]) - int32_t(p[-1])));
  return uint16_t(step);
}

}  // namespace

void CurvePoints(const PlotArea& plot, const uint16_t* values, int64_t first, int64_t last, bool everySample,
                 std::vector<Point>& out) {
  out.clear();
  if (!values || last < first) return;
  auto push = [&](int32_t x, uint16_t v) {
    const Point p{x, plot.YOfLevel(v)};
    if (out.empty() || out.back().x != p.x || out.back().y != p.y) out.push_back(p);
  };
  if (everySample) {
    out.reserve(size_t(last - first + 1));
    for (int64_t i = first; i <= last; ++i) push(plot.XOfSample(i), values[i]);
    return;
  }
  ForEachColumn(plot, first, last, [&](int32_t x, int64_t i, int64_t end) {
    const uint16_t* a = values + i;
    const uint16_t* b = values + end + 1;
    const auto [lo, hi] = LowestHighest(a, b);
    const int64_t iLo = std::find(a, b, lo) - values;
    const int64_t iHi = std::find(a, b, hi) - values;
    push(x, values[i]);
    push(x, values[std::min(iLo, iHi)]);
    push(x, values[std::max(iLo, iHi)]);
    push(x, values[end]);
  });
}

void CurveDots(const PlotArea& plot, const uint16_t* values, int64_t first, int64_t last, std::vector<DotRun>& out,
               std::vector<int32_t>& scratch) {
  out.clear();
  if (!values || last < first) return;
  // Rows change at every levelsPerRow levels (the row around the level base is twice as tall), so
  // neighbours closer than that lie on the same or adjacent rows.
  const double levelsPerRow = plot.height != 0 ? std::abs(plot.NegativeLevelSpan() / plot.height) : 0.0;
  ForEachColumn(plot, first, last, [&](int32_t x, int64_t i, int64_t end) {
    const uint16_t* a = values + i;
    const uint16_t* b = values + end + 1;
    const auto [lo, hi] = LowestHighest(a, b);
    const int32_t yLo = plot.YOfLevel(lo), yHi = plot.YOfLevel(hi);
    const int32_t top = std::min(yLo, yHi), bottom = std::max(yLo, yHi);
    // Samples that only step to the next row fill every row from the lowest to the highest.
    if (int64_t(bottom) - top <= 1 || double(LargestStep(a, b)) < levelsPerRow) {
      out.push_back(DotRun{x, top, bottom});
      return;
    }
    // Jumps leave rows empty: take the rows the samples occupy, as runs.
    const int64_t n = end - i + 1;
    const int64_t rows = int64_t(bottom) - top + 1;
    if (rows <= 2 * n + 64) {
      scratch.assign(size_t(rows), 0);
      // Stop looking once every row holds a dot: noisy columns fill theirs after a few samples.
      int64_t empty = rows;
      for (const uint16_t* p = a; p != b && empty > 0; ++p) {
        int32_t& row = scratch[size_t(plot.YOfLevel(*p) - top)];
        empty -= 1 - row;
        row = 1;
      }
      for (int64_t r = 0; r < rows;) {
        if (!scratch[size_t(r)]) {
          ++r;
          continue;
        }
        int64_t e = r;
        while (e + 1 < rows && scratch[size_t(e + 1)]) ++e;
        out.push_back(DotRun{x, int32_t(top + r), int32_t(top + e)});
        r = e + 1;
      }
    } else {
      scratch.clear();
      for (const uint16_t* p = a; p != b; ++p) scratch.push_back(plot.YOfLevel(*p));
      std::sort(scratch.begin(), scratch.end());
      for (size_t r = 0; r < scratch.size();) {
        size_t e = r;
        while (e + 1 < scratch.size() && int64_t(scratch[e + 1]) - scratch[e] <= 1) ++e;
        out.push_back(DotRun{x, scratch[r], scratch[e]});
        r = e + 1;
      }
    }
  });
}

void DrawDots(Dc& dc, const std::vector<DotRun>& runs, COLORREF colour, int width) {
  // A dot is widened to the first w of the stroke offsets: a run of rows grows by their extent.
  const int w = std::clamp(width, 1, 5);
  const int up = *std::min_element(kStrokeOffsets, kStrokeOffsets + w);
  const int down = *std::max_element(kStrokeOffsets, kStrokeOffsets + w);
  // Rows of levels far off the picture are held at the ends of the integer range.
  auto row = [](int64_t y) { return int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)); };
  for (const DotRun& r : runs)
    if (r.x != INT32_MAX) dc.FillRect(Rect{r.x, row(int64_t(r.top) + up), r.x + 1, row(int64_t(r.bottom) + down + 1)}, colour);
}

void DrawCurve(Dc& dc, const std::vector<Point>& points, int width, bool current) {
  if (points.empty()) return;
  const int w = std::clamp(width, 1, 5);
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
