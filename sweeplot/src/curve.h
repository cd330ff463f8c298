#pragma once
// Trace curves: the level window that fits the shown traces, the points of a curve and their strokes.

#include "dc.h"
#include "plot_area.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace sweeplot {

// Level per division of the stepwise zoom, largest first (thousandths of a dB).
const std::vector<int32_t>& LevelSteps();

struct LevelWindow {
  int32_t base = 0;            // level at the bottom edge
  int32_t perDivision = 5000;  // 0 to 50 dB when nothing is shown
};

// The lowest and highest of the samples first..last-1 (65535 and 0 when there are none).
std::pair<uint16_t, uint16_t> LowestHighest(const uint16_t* first, const uint16_t* last);

// The smallest window of whole steps that holds lo..hi (shown levels, offsets included) with a
// margin; it starts at a multiple of its step and not below 0 unless the levels do.
LevelWindow FitLevels(int64_t lo, int64_t hi, int32_t divisions);

// The points of the samples first..last in drawing order. With everySample each sample gives a
// point; otherwise each pixel column gives its first, lowest, highest and last sample in sample
// order, which covers the same pixels: the column's whole extent and the same joins.
void CurvePoints(const PlotArea& plot, const uint16_t* values, int64_t first, int64_t last, bool everySample,
                 std::vector<Point>& out);

// Strokes through the points in the pen already selected. The current trace is drawn width
// parallel strokes (offsets 0, -1, +1, -2, +2) and starts no segment at a point above or left of
// the picture.
void DrawCurve(Dc& dc, const std::vector<Point>& points, int width, bool current);

// Rows top..bottom of pixel column x that hold a dot.
struct DotRun {
  int32_t x, top, bottom;
};

// The dots of the samples first..last: per pixel column the rows its samples fall on, as runs of
// rows. The same pixels as a dot per sample; a column drawn with few runs however many samples it
// holds. scratch is working space kept between calls.
void CurveDots(const PlotArea& plot, const uint16_t* values, int64_t first, int64_t last, std::vector<DotRun>& out,
               std::vector<int32_t>& scratch);

// The runs in the colour, each dot widened to the first width of the offsets 0, -1, +1, -2, +2.
void DrawDots(Dc& dc, const std::vector<DotRun>& runs, COLORREF colour, int width);

}  // namespace sweeplot
