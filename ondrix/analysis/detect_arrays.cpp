// Level-difference arrays, baseline segments, line fits and event templates of the detection.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "analysis/analysis.h"
#include "analysis/detect.h"
#include "analysis/numeric.h"

namespace ondrix {

namespace {

// Noise correlated more closely than this from sample to sample is no noise any mean averages.
constexpr double kMaxNoiseCorrelation = 0.999;

// Minimum and maximum of the difference array over power-of-two blocks (node 1 the whole array,
// node k the halves 2k and 2k+1), built again on first use after the array changes.
struct DiffTree {
  // Nodes are laid out as a heap: point i sits at Leaves + i and node 0 is unused. With 5 points
  // Leaves is 8, so point 0 is node 8 and nodes 13 to 15 are padding.
  int32_t Min[2 * kMaxAnalysisPoints];
  int32_t Max[2 * kMaxAnalysisPoints];
  int32_t Leaves = 1;
  int32_t Points = 0;
  // ClearDifference drops this flag. A write to LevelDifference after the tree is built, without
  // passing through there, would leave queries answering from old blocks.
  bool Valid = false;
};
DiffTree g_tree;

DiffTree& Tree() {
  DiffTree& t = g_tree;
  if (t.Valid) return t;
  t.Points = std::clamp(Context().PointCount, 0, kMaxAnalysisPoints);
  t.Leaves = 1;
  while (t.Leaves < t.Points) t.Leaves *= 2;
  // Padding leaves take the neutral extremes, INT32_MAX for the minimum and INT32_MIN for the
  // maximum, so they never change a parent's value.
  for (int32_t i = 0; i < t.Leaves; ++i) {
    const bool in = i < t.Points;
    t.Min[t.Leaves + i] = in ? LevelDifference[i] : INT32_MAX;
    t.Max[t.Leaves + i] = in ? LevelDifference[i] : INT32_MIN;
  }
  // Runs from the highest inner node down to the root, because both children must be final before
  // their parent is folded.
  for (int32_t k = t.Leaves - 1; k >= 1; --k) {
    t.Min[k] = std::min(t.Min[2 * k], t.Min[2 * k + 1]);
    t.Max[k] = std::max(t.Max[2 * k], t.Max[2 * k + 1]);
  }
  t.Valid = true;
  return t;
}

// First (or last) index of a..b whose value passes `hit`, where `may` tells from a block's
// minimum and maximum whether it can hold one; -1 when none does.
template <class May, class Hit>
int32_t Find(const DiffTree& t, int32_t node, int32_t lo, int32_t hi, int32_t a, int32_t b,
             bool last, May may, Hit hit) {
  // A block that straddles the edge of a..b can pass `may` on a value outside the range. The
  // descent then yields -1 and the search goes on with the other half.
  if (hi < a || lo > b || !may(t.Min[node], t.Max[node])) return -1;
  if (lo == hi) return hit(LevelDifference[lo]) ? lo : -1;
  const int32_t mid = lo + (hi - lo) / 2;
  // The half nearer the wanted end is searched first, so the first hit returned at line-end of the
  // recursion is already the answer and the other half is skipped.
  const int32_t first = last ? 2 * node + 1 : 2 * node;
  const int32_t r = last ? Find(t, first, mid + 1, hi, a, b, last, may, hit)
                         : Find(t, first, lo, mid, a, b, last, may, hit);
  if (r >= 0) return r;
  return last ? Find(t, 2 * node, lo, mid, a, b, last, may, hit)
              : Find(t, 2 * node + 1, mid + 1, hi, a, b, last, may, hit);
}

// Clamping b to the last real point keeps the padding leaves out of the result, and a range left
// empty by the clamping gives -1.
int32_t FindAtLeast(int32_t a, int32_t b, int32_t x, bool last) {
  const DiffTree& t = Tree();
  a = std::max(a, 0);
  b = std::min(b, t.Points - 1);
  if (a > b) return -1;
  return Find(t, 1, 0, t.Leaves - 1, a, b, last, [x](int32_t, int32_t mx) { return mx >= x; },
              [x](int32_t v) { return v >= x; });
}

int32_t FindAtMost(int32_t a, int32_t b, int32_t x, bool last) {
  const DiffTree& t = Tree();
  a = std::max(a, 0);
  b = std::min(b, t.Points - 1);
  if (a > b) return -1;
  return Find(t, 1, 0, t.Leaves - 1, a, b, last, [x](int32_t mn, int32_t) { return mn <= x; },
              [x](int32_t v) { return v <= x; });
}

// Must run before the array is refilled: it marks the tree stale and zeroes the entries that the
// averaging windows will not reach. No query may come between this call and the last write, or the
// tree would be built from half-filled data.
void ClearDifference() {
  g_tree.Valid = false;
  int32_t n = std::clamp(Context().PointCount, 0, kMaxAnalysisPoints);
  std::memset(LevelDifference, 0, size_t(n) * sizeof(int32_t));
}

int64_t SumSamples(int32_t a, int32_t b) {  // a..b-1
  int64_t s = 0;
  for (int32_t i = a; i < b; ++i) s += PartSample(i);
  return s;
}

// Writes outside the part are dropped silently.
void SetDiff(int32_t i, int32_t v) {
  if (i >= 0 && i < Context().PointCount) LevelDifference[i] = v;
}

}  // namespace

namespace {
// Folds the blocks that cover a..b of one of the tree's arrays.
template <class Pick>
int32_t FoldRange(int32_t a, int32_t b, bool maxima, int32_t none, Pick pick) {
  const DiffTree& t = Tree();
  const int32_t* v = maxima ? t.Max : t.Min;
  int32_t m = none;
  // Climbs from the leaves with a half-open node range l..r-1, taking a node whenever it is not
  // covered whole by its parent. With 8 leaves and a..b = 1..4, l = 9 and r = 13: nodes 9 and 12
  // are taken, then node 5, which holds points 2 and 3. An empty range returns `none`.
  for (int32_t l = std::max(a, 0) + t.Leaves, r = std::min(b, t.Points - 1) + t.Leaves + 1; l < r;
       l /= 2, r /= 2) {
    if (l & 1) m = pick(m, v[l++]);
    if (r & 1) m = pick(m, v[--r]);
  }
  return m;
}
}  // namespace

// An empty range gives INT32_MIN, which fails any "at least" test above that value.
int32_t DiffRangeMax(int32_t a, int32_t b) {
  return FoldRange(a, b, true, INT32_MIN, [](int32_t x, int32_t y) { return std::max(x, y); });
}

int32_t DiffRangeMin(int32_t a, int32_t b) {
  return FoldRange(a, b, false, INT32_MAX, [](int32_t x, int32_t y) { return std::min(x, y); });
}

int32_t DiffFirstAtLeast(int32_t a, int32_t b, int32_t x) { return FindAtLeast(a, b, x, false); }
int32_t DiffLastAtLeast(int32_t a, int32_t b, int32_t x) { return FindAtLeast(a, b, x, true); }
int32_t DiffFirstAtMost(int32_t a, int32_t b, int32_t x) { return FindAtMost(a, b, x, false); }
int32_t DiffLastAtMost(int32_t a, int32_t b, int32_t x) { return FindAtMost(a, b, x, true); }

// Each entry is the mean of the l samples ending at i minus the mean of the l samples after it, so
// a falling level gives a positive value. Entries nearer than l to either end stay 0.
void BuildStepDifference() {
  const AnalysisContext& c = Context();
  const int32_t n = c.PointCount;
  const int32_t l = Detect.SmoothLength;
  const uint16_t* s = c.Samples;
  ClearDifference();
  if (l <= 0) return;
  // A part shorter than both windows keeps D[L] at 0 rather than reading past its end.
  if (int64_t(2) * l <= n) SetDiff(l, int32_t((SumSamples(0, l) - SumSamples(l, 2 * l)) / l));
  if (l >= n - l) return;
  // At index i, s1 covers i-l+1..i and s2 covers i+1..i+l. Each step adds one sample and drops
  // one, so the cost does not grow with l.
  int64_t s1 = SumSamples(1, l + 1);
  int64_t s2 = SumSamples(l + 1, 2 * l + 1);
  for (int32_t i = l; i < n - l; ++i) {
    LevelDifference[i] = int32_t((s1 - s2) / l);
    // The sums move on only if another entry follows; otherwise s[i + l + 1] would be read past
    // the end.
    if (i + 1 < n - l) {
      s1 += s[i + 1] - s[i - l + 1];
      s2 += s[i + l + 1] - s[i + 1];
    }
  }
}

// Like the step difference, but g samples between the two averages are left out, so a transition
// lying inside the gap does not blur either mean. Entries are indexed relative to `from`.
void BuildGapDifference(int32_t from, int32_t to) {
  const AnalysisContext& c = Context();
  const int32_t n = c.PointCount;
  const int32_t a = Detect.AverageLength;
  const int32_t g = Detect.GapLength;
  const uint16_t* s = c.Samples;
  ClearDifference();
  if (a <= 0) return;
  int32_t last = -1;
  // This value survives only when the windows just fit; otherwise the loop below writes entry a
  // again with both windows one sample further on.
  if (int64_t(from) + 2 * a + g <= n && from >= 0) {
    SetDiff(a, int32_t((SumSamples(from, from + a) - SumSamples(from + a + g, from + 2 * a + g)) / a));
    last = a;
  }
  const int32_t end = std::min(to, n) - from - a - g;
  if (a < end && from >= 0) {
    int64_t s1 = SumSamples(from + 1, from + a + 1);
    int64_t s2 = SumSamples(from + a + g + 1, from + 2 * a + g + 1);
    for (int32_t i = a; i < end; ++i) {
      LevelDifference[i] = int32_t((s1 - s2) / a);
      last = i;
      if (i + 1 < end) {
        s1 += s[from + i + 1] - s[from + i - a + 1];
        s2 += s[from + i + g + a + 1] - s[from + i + g + 1];
      }
    }
  }
  // Past the last position where both windows fit, the last value is repeated instead of dropping
  // to 0. With from 0, to = n = 100, a = 4 and g = 10, entry 85 is the last computed and 86..98
  // copy it.
  if (last >= 0 && last < n) {
    const int32_t v = LevelDifference[last];
    const int32_t stop = std::min(to - 2, n - 1);
    for (int32_t i = last + 1; i <= stop; ++i) LevelDifference[i] = v;
  }
}

// Splits the difference array into stretches that stay near their own running mean. A sample joins
// if it lies within the detection threshold of that mean; a long enough run of misses closes the
// stretch and starts a new one.
void FindBaselineSegments(int32_t from, int32_t to, int32_t minLength, int32_t skipStart,
                          int32_t skipEnd, int32_t scale) {
  const AnalysisContext& c = Context();
  DetectionState& d = Detect;
  d.MaxSlope = Trunc(double(scale) * double(c.MaxAttenuation) * double(c.SampleSpacing) / 1e9);
  d.SegmentCount = 0;
  // Starting from a mean of 65536 makes the slope test fail while MaxSlope is no larger, so the
  // first real segment is seeded from a measured difference rather than from this value.
  int64_t sum = 65536;
  int64_t count = 1;
  int32_t miss = 0;
  int32_t segStart = from;
  bool open = false;
  const int32_t first = from + skipStart;
  const int32_t stop = to - skipStart - skipEnd;
  int32_t i = first;
  // A baseline is fibre, which falls no faster than the steepest fibre: a segment that ran on
  // into a fall to the noise does not lift the baseline of the fibre it started on.
  auto store = [&](int32_t end, int64_t mean) {
    d.Segments[d.SegmentCount++] = {segStart, end, int32_t(std::clamp<int64_t>(mean, 1, std::max(d.MaxSlope, 1))), 0};
  };
  for (; i < stop; ++i) {
    const int32_t t = DetectionThreshold(PartSample(i));
    const int64_t mean = sum / count;
    const int32_t di = Diff(i);
    // The tolerance widens by one for each miss in a row, and missed samples are kept out of the
    // mean. A mean that reaches MaxSlope stops accepting samples.
    if (std::llabs(di - mean) < int64_t(t) + miss && mean < d.MaxSlope) {
      ++count;
      sum += di;
      miss = 0;
      // The count includes the seed but not the misses, so a segment may span more than minLength
      // samples before it qualifies.
      if (count >= minLength) open = true;
      continue;
    }
    ++miss;
    // Short disturbances are bridged: with t = 80 nine misses in a row are tolerated and the tenth
    // ends the segment.
    if (miss < t / 8) continue;
    miss = 0;
    if (open) {
      store(i, mean);
      open = false;
      // Leaves room for the leading entry and the closing entry added below, which makes 100
      // entries at most.
      if (d.SegmentCount >= 98) break;
    }
    segStart = i;
    count = 1;
    sum = std::max(di, 0);
  }
  if (open) store(i, sum / count);

  const int32_t w = d.PulseWindow;
  // When the first segment begins late, the stretch before it borrows that segment's level, kept
  // one pulse window clear at both ends. The last field is 1 on entries whose level is assumed
  // rather than averaged.
  if (d.SegmentCount > 0 && d.Segments[0].StartIndex > 2 * w && from == 0) {
    for (int32_t k = d.SegmentCount; k > 0; --k) d.Segments[k] = d.Segments[k - 1];
    ++d.SegmentCount;
    d.Segments[0] = {w, d.Segments[1].StartIndex - w, d.Segments[1].Level, 1};
  }
  if (scale != 0 && d.SegmentCount == 0) {
    int32_t lo = 65535, hi = 0;
    for (int32_t k = first; k < stop; ++k) {
      lo = std::min(lo, Diff(k));
      hi = std::max(hi, Diff(k));
    }
    // Without a segment, a fifth of MaxSlope is assumed and pulled into the range of differences
    // seen. MaxSlope 100 gives 20, but differences of 30..50 raise it to 30. An empty scan ends at
    // level 1.
    int32_t level = d.MaxSlope / 5;
    if (level < lo) level = lo;
    if (level > hi) level = hi;
    level = std::max(level, 1);
    d.Segments[d.SegmentCount++] = {from, std::max(first, stop), level, 1};
  }
  // Closing entry with level 0, starting where the scan stops.
  d.Segments[d.SegmentCount++] = {stop, 0, 0, 0};
}

// Both ends are inclusive and clamped to the samples. If they meet or cross after clamping, the
// sample at a is returned.
double MeanLevel(int32_t a, int32_t b, const uint16_t* samples, int32_t n) {
  if (n <= 0) return 0.0;
  a = std::clamp(a, 0, n - 1);
  b = std::clamp(b, 0, n - 1);
  if (a >= b) return samples[a];
  int64_t s = 0;
  for (int32_t i = a; i <= b; ++i) s += samples[i];
  return double(s) / double(b - a + 1);
}

// Returns the first start index whose window has a mean at or below `noise`, or -1. The sum is
// compared with noise * window, so no division rounds the test.
int32_t WhereWindowSinks(const uint16_t* s, int32_t n, int32_t from, int32_t to, int32_t window, int32_t noise) {
  from = std::max(from, 0);
  to = std::min(to, n - window);
  if (window <= 0 || from > to) return -1;
  int64_t sum = 0;
  for (int32_t i = from; i < from + window; ++i) sum += s[i];
  for (int32_t i = from;; ++i) {
    if (sum <= int64_t(noise) * window) return i;
    // Tested before the window slides, since at i == to the next sample may lie past the end.
    if (i == to) return -1;
    sum += int64_t(s[i + window]) - s[i];
  }
}

// Least squares with inclusive ends; `level` is the line's value at a, not at the middle. On an
// empty or single-sample range the outputs are left untouched, so callers that use them must set
// them beforehand.
double FitLine(int32_t a, int32_t b, const uint16_t* samples, int32_t n, double* slope,
               double* level) {
  if (n <= 0) return 0.0;
  a = std::clamp(a, 0, n - 1);
  b = std::clamp(b, 0, n - 1);
  if (a >= b) return 0.0;
  const double m = MeanLevel(a, b, samples, n);
  // Measuring x from the middle makes its sum zero, so slope and mean separate and the slope is
  // simply sxy / sxx.
  const double c = a + (b - a) / 2.0;
  double sxx = 0, sxy = 0, syy = 0;
  for (int32_t i = a; i <= b; ++i) {
    const double x = i - c, y = samples[i] - m;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
  }
  const double k = sxy / sxx;
  if (slope) *slope = k;
  if (level) *level = m - (c - a) * k;
  // Two samples leave no degree of freedom: a perfect fit.
  if (b - a - 1 <= 0) return 0.0;
  // Slope and level use up two degrees of freedom, so five samples divide by 3. Rounding can push
  // the value slightly below zero, hence the test before the root.
  const double v = (syy - sxy * sxy / sxx) / double(b - a - 1);
  return v > 0.0 ? std::sqrt(v) : 0.0;
}

// Takes the values by copy because it reorders and overwrites them; they must not be empty. For
// {1, 2, 3, 4, 100} the median is 3 and the median distance from it is 1, so the outlier has no
// pull. An even count uses the upper middle value.
double RobustDeviation(std::vector<double> v, double* median) {
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  *median = v[v.size() / 2];
  for (double& x : v) x = std::fabs(x - *median);
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return kMadToDeviation * v[v.size() / 2];
}

// The divisor is the root of the summed squared distances from the middle: for 5 samples 5 * 24 /
// 12 = 10, which is 4 + 1 + 0 + 1 + 4. Needs a count above 1.
double SlopeError(double residual, double count) {
  return residual / std::sqrt(count * (count * count - 1.0) / 12.0);
}

// Error of the fitted line at x: the error of the mean, plus the slope's error carried over the
// distance from the middle, added as squares. It is smallest at the middle and grows for x outside
// a..b.
double LevelError(double residual, int32_t a, int32_t b, int64_t x) {
  const double count = double(b - a + 1);
  const double carried = (double(x) - (a + (b - a) / 2.0)) * SlopeError(residual, count);
  return std::sqrt(residual * residual / count + carried * carried);
}

// Estimates neighbour correlation from how often samples cross their fitted line. For Gaussian
// noise the crossing rate p gives a correlation of cos(pi * p); a mean run of 4 samples gives p =
// 0.25 and about 0.71.
double NoiseCorrelationOver(const uint16_t* samples, int32_t n, int32_t a, int32_t b, double* run) {
  auto runOf = [&](int32_t from, int32_t to) {
    double slope = 0, level = 0;
    FitLine(from, to, samples, n, &slope, &level);
    int32_t changes = 0;
    for (int32_t i = from + 1; i <= to; ++i)
      changes += (samples[i] > level + slope * (i - from)) != (samples[i - 1] > level + slope * (i - 1 - from));
    return double(to - from + 1) / (changes + 1);
  };
  a = std::max(a, 0);
  b = std::min(b, n - 1);
  const int32_t middle = a + (b - a) / 2;
  // Each half gets its own line and the shorter run wins, so a bend or step in one half does not
  // pass for correlated noise. Fewer than four samples count as uncorrelated.
  const double shorter = b - a >= 3 ? std::min(runOf(a, middle), runOf(middle + 1, b)) : 2.0;
  if (run) *run = shorter;
  const double change = std::clamp(1.0 / shorter, 0.0, 0.5);
  return std::sin(std::numbers::pi * (0.5 - change));
}

// How much larger the variance of a mean is than for independent samples, when correlation decays
// as rho to the power of the distance. For rho 0.5 and 2 samples: 3 - 1.5 = 1.5.
double MeanVarianceFactor(double count, double rho) {
  if (rho <= 0 || count <= 1) return 1.0;
  // Keeps 1 - rho away from zero in the divisions below.
  rho = std::min(rho, kMaxNoiseCorrelation);
  const double whole = (1.0 + rho) / (1.0 - rho);
  const double ends = 2.0 * rho * (1.0 - std::pow(rho, count)) / (count * (1.0 - rho) * (1.0 - rho));
  return std::max(whole - ends, 1.0);
}

// `from` and `to` record the range as passed while FitLine clamps it, so the level belongs to
// `from` only if a lies within the samples.
FittedLine FitLineOver(int32_t a, int32_t b, const uint16_t* samples, int32_t n) {
  FittedLine line;
  line.from = a;
  line.to = b;
  line.deviation = FitLine(a, b, samples, n, &line.slope, &line.level);
  return line;
}

// Entry i of each array sums the samples before i, so a range a..b is entry b + 1 minus entry a,
// and each later fit takes constant time.
LineSums::LineSums(const uint16_t* samples, int32_t n)
    : y_(size_t(std::max(n, 0)) + 1, 0), iy_(y_.size(), 0), yy_(y_.size(), 0) {
  for (int32_t i = 0; i < n; ++i) {
    const int64_t v = samples[i];
    y_[size_t(i) + 1] = y_[size_t(i)] + v;
    iy_[size_t(i) + 1] = iy_[size_t(i)] + int64_t(i) * v;
    yy_[size_t(i) + 1] = yy_[size_t(i)] + v * v;
  }
}

// Gives the same line as FitLineOver without walking the samples, but does not clamp: it needs 0
// <= a < b < n.
FittedLine LineSums::Over(int32_t a, int32_t b) const {
  // Exact in 128 bits: the sums about the range's middle, times the count (twice for x).
  __extension__ typedef __int128 Wide;
  FittedLine line;
  line.from = a;
  line.to = b;
  const int64_t count = int64_t(b) - a + 1;
  const Wide sy = y_[size_t(b) + 1] - y_[size_t(a)], siy = iy_[size_t(b) + 1] - iy_[size_t(a)],
             syy = yy_[size_t(b) + 1] - yy_[size_t(a)];
  const double sxx = double(count) * (double(count) * double(count) - 1.0) / 12.0;
  // Twice the middle is a + b, a whole number, so the subtraction stays exact. Samples 10 and 14
  // at 0 and 1 give 2 * 14 - 1 * 24 = 4, halved to 2; with sxx = 0.5 the slope is 4.
  const double sxy = double(2 * siy - Wide(int64_t(a) + b) * sy) / 2.0;
  const double centred = double(Wide(count) * syy - sy * sy) / double(count);
  const double mean = double(sy) / double(count);
  line.slope = sxy / sxx;
  line.level = mean - (double(b) - double(a)) / 2.0 * line.slope;
  const double v = count > 2 ? (centred - sxy * sxy / sxx) / double(count - 2) : 0.0;
  line.deviation = v > 0.0 ? std::sqrt(v) : 0.0;
  return line;
}

// Ranges of fewer than three samples give 0.
double LineResidual(int32_t a, int32_t b, const uint16_t* samples, int32_t n) {
  return FitLine(a, b, samples, n, nullptr, nullptr);
}

// ---- templates ----

namespace {

void FinishTemplate(EventTemplate* t, int32_t m) {
  double sum = 0, sq = 0;
  for (int32_t i = 0; i < m; ++i) {
    sum += t->Values[i];
    sq += double(int64_t(t->Values[i]) * t->Values[i]);
  }
  t->Mean = m > 0 ? sum / m : 0.0;
  t->Variance = m > 0 ? sq / m - t->Mean * t->Mean : 0.0;
  // Flooring makes a variance below 1 count as flat, and a deviation of 0 makes CorrelateTemplate
  // report 0 for this template.
  t->Deviation = std::sqrt(std::max(0.0, std::floor(t->Variance)));
}

double Decay(double x, double k) {
  double e = -x * k;
  return e < -100.0 ? 0.0 : std::exp(e);
}

// The level around a step of size `step` (a fall, or a rise for a gain), smeared by the pulse
// and the receiver's exponential response, on the fibre's slope.
void BuildTemplate(EventTemplate* t, int32_t step, double slope, int32_t pulse, bool gain) {
  const AnalysisContext& c = Context();
  DetectionState& d = Detect;
  const int32_t w3 = 3 * d.PulseWindow;
  // Thins three pulse windows to at most 48 values: a window of 100 gives 300 samples, every 7th
  // kept, so 42 values if kTemplateValues allows.
  const int32_t dec = w3 / 49 + 1;
  const int32_t m = std::min(w3 / dec, kTemplateValues);
  // Shared by every template in use. CorrelateTemplate reads these two, so templates compared with
  // each other must be built under the same PulseWindow.
  d.Decimation = dec;
  d.TemplateLength = m;
  std::memset(t->Values, 0, sizeof t->Values);
  const int32_t third = m / 3;
  const int32_t rise = pulse / dec;
  const int32_t edge = third + rise;
  // A loss starts at `step` and settles near 0; a gain starts at 10 and settles near 10 + step,
  // before the slope is added.
  const int32_t top = gain ? 10 : step;
  for (int32_t i = 0; i < third; ++i) t->Values[i] = top;
  // Levels run at 5000 units per decade, so a loss of 500 leaves a ratio of 10^-0.1, about 0.79.
  const double r = std::pow(10.0, (gain ? step : -step) / 5000.0);
  const double k = double(c.SampleSpacing) * 1e-14 * dec * double(c.Bandwidth) * 6.283185308 * 1000.0;
  const double g = (1.0 - r) * dec / pulse;
  // Running integral of the response 1 - exp(-k * x): how much of the step has arrived x values
  // after the edge. A k of 0 leaves the template without a step.
  auto ramp = [&](double x) { return k > 0.0 ? x - (1.0 - Decay(x, k)) / k : 0.0; };
  auto level = [&](double f) {
    double v = 1.0 - f;
    // The logarithm has no value at or below zero, so such points take a very low level.
    return v > 0.0 ? Trunc(5000.0 * std::log10(v) + 0.5) : -65535;
  };
  for (int32_t j = 0; j < rise && third + j < m; ++j)
    t->Values[third + j] = top + level(g * ramp(j));
  const double shift = double(pulse) / dec;
  // Once the whole pulse is past the edge, its start and its end both contribute. The difference
  // of the two ramps tends to the pulse length, which takes the level to the full step.
  for (int32_t j = 0; j < m - edge; ++j)
    t->Values[edge + j] = top + level((ramp(j + shift) - ramp(j)) * g);
  // The slope is measured back from the last value, which gets nothing, so the first is raised
  // most.
  for (int32_t i = m - 1; i >= 0; --i) t->Values[i] += Trunc((m - 1 - i) * slope * dec + 0.5);
  FinishTemplate(t, m);
}

// The minimum of 2 applies after `extra` is added and keeps BuildTemplate from dividing by zero.
int32_t PulseSamples(int32_t extra) {
  const AnalysisContext& c = Context();
  return std::max(Trunc(double(c.PulseWidth) * 100000.0 / double(c.SampleSpacing) + 0.5) + extra, 2);
}

// Overwritten by each Correlate call, so a result has to be copied out into a Pick before the next
// one.
int32_t g_eventScratch[kCorrelationScratch];
int32_t g_referenceScratch[kCorrelationScratch];

struct Pick {
  int32_t index, difference, event, reference;
};

// `from` is the bound to beat, strictly, so ties keep the earliest position. If nothing beats it,
// index is -1 and the difference stays at `from`.
Pick Correlate(int32_t start, int32_t count, int32_t stride, const EventTemplate* ev,
               bool largest, int32_t from) {
  count = std::min(count, kCorrelationScratch);
  CorrelateTemplate(start, count, stride, ev, g_eventScratch, &Detect.ReferenceTmpl, g_referenceScratch);
  Pick p{-1, from, 0, 0};
  for (int32_t j = 0; j < count; ++j) {
    int32_t diff = g_eventScratch[j] - g_referenceScratch[j];
    if (largest ? diff > p.difference : diff < p.difference)
      p = {j, diff, g_eventScratch[j], g_referenceScratch[j]};
  }
  return p;
}

}  // namespace

// AverageLength + BaseGapLength is the distance between the centres of the two averaging windows,
// so dividing turns a level difference into a slope per sample.
void BuildLossTemplate(EventTemplate* t, int32_t step, int32_t slopeBase) {
  const DetectionState& d = Detect;
  slopeBase = std::max(slopeBase, 7);
  const int32_t span = d.AverageLength + d.BaseGapLength;
  BuildTemplate(t, step, span > 0 ? double(slopeBase) / span : 0.0, PulseSamples(0), false);
}

void BuildGainTemplate(EventTemplate* t, int32_t step, int32_t slopeBase) {
  const DetectionState& d = Detect;
  step = std::min(step, 2000);
  const int32_t span = d.AverageLength + d.GapLength;
  // The last two digits of DetectionLimit lengthen the pulse here, as they lengthen PulseWindow in
  // ComputeWindows.
  BuildTemplate(t, step, span > 0 ? double(slopeBase) / span : 0.0,
                PulseSamples(int32_t(Context().DetectionLimit % 100)), true);
}

// Normalised correlation times 1000 at `count` positions, `stride` apart. A second template shares
// the sample sums, so both are scored in one pass over exactly the same samples.
void CorrelateTemplate(int32_t start, int32_t count, int32_t stride, const EventTemplate* t,
                       int32_t* out, const EventTemplate* second, int32_t* secondOut) {
  const AnalysisContext& c = Context();
  const DetectionState& d = Detect;
  const int32_t dec = std::max(d.Decimation, 1);
  const bool both = second != nullptr && secondOut != nullptr;
  auto scaled = [](double sxv, double mean, double sd, int32_t m, const EventTemplate* tm) {
    if (sd == 0.0 || tm->Deviation == 0.0) return 0;
    return Trunc((sxv / m - tm->Mean * mean) * 1000.0 / (tm->Deviation * sd));
  };
  for (int32_t n = 0; n < count; ++n) {
    const int32_t p = start + n * stride;
    // Near the end of the part fewer values are compared, so the last sample read stays inside it;
    // with none left the result is 0.
    const int32_t m = std::min(d.TemplateLength, (c.PointCount - p) / dec);
    if (m <= 0) {
      out[n] = 0;
      if (both) secondOut[n] = 0;
      continue;
    }
    double sxv = 0, sxv2 = 0, sx = 0, sxx = 0;
    for (int32_t j = 0; j < m; ++j) {
      const int32_t idx = p + j * dec;
      // Positions before the part read as 0.
      const double x = idx < 0 ? 0.0 : c.Samples[idx];
      sxv += x * t->Values[j];
      if (both) sxv2 += x * second->Values[j];
      sx += x;
      sxx += x * x;
    }
    const double mean = sx / m;
    const double sd = std::sqrt(std::max(0.0, std::floor(sxx / m - mean * mean)));
    out[n] = scaled(sxv, mean, sd, m, t);
    if (both) secondOut[n] = scaled(sxv2, mean, sd, m, second);
  }
}

// Finds where the event template beats the reference template by most, then measures the same
// difference one pulse window to either side. ReferenceTmpl must already be built. Returns 1 only
// if the averaging windows fit around the position found.
int32_t MatchEventTemplate(const EventTemplate* t, int32_t index, int32_t lowLimit,
                           int32_t highLimit) {
  const AnalysisContext& c = Context();
  DetectionState& d = Detect;
  const int32_t w = d.PulseWindow;
  const int32_t n = c.PointCount;
  if (int64_t(index) + 2 * w > int64_t(n) - w) return 0;
  int32_t s = index - w / 4;
  const int32_t stride = w / 20 + 1;
  // The template's edge sits about one pulse window in, so correlation starts w earlier to put the
  // edge at s. With w = 100 the stride is 6 and ten positions cover index - 25 to index + 29.
  Pick best = Correlate(s - w, 10, stride, t, true, -9000);
  int32_t j = std::max(best.index, 0);
  d.BestEventCorrelation = best.event;
  d.BestReferenceCorrelation = best.reference;
  d.BestDifference = best.difference;
  if (stride > 1) {
    // Refines from one stride before the coarse best. With stride 6 and j = 4, offsets 18 to 29
    // are tried around 24.
    s += (j - 1) * stride;
    best = Correlate(s - w, 2 * stride, 1, t, true, -1000);
    if (best.index < 0) return 0;
    j = best.index;
    d.BestEventCorrelation = best.event;
    d.BestReferenceCorrelation = best.reference;
    d.BestDifference = best.difference;
  }
  const int32_t p = s + j;
  // A position too near a limit is refused, yet still left in BestPosition.
  if (p < d.AverageLength || p < lowLimit || p > highLimit - d.GapLength ||
      p > n - d.GapLength - d.AverageLength) {
    d.BestPosition = p;
    return 0;
  }
  // Starting at p - 3 without the shift by w puts the edge about one window after p; the search
  // below puts it one window before. Each keeps the smallest difference of ten positions.
  Pick after = Correlate(p - 3, 10, 1, t, false, 2000);
  d.AfterDifference = after.difference;
  d.AfterEventCorrelation = after.event;
  d.AfterReferenceCorrelation = after.reference;
  Pick before = Correlate(p - 2 * w - 3, 10, 1, t, false, 2000);
  d.BeforeDifference = before.difference;
  d.BeforeEventCorrelation = before.event;
  d.BeforeReferenceCorrelation = before.reference;
  d.BestPosition = p;
  return 1;
}

}  // namespace ondrix
