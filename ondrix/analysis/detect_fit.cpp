// Fitted step pass: small losses and gains on plain fibre that the difference passes miss. Between
// the events already found, the backscatter either side of a place is fitted with two parallel
// lines (one fibre, one attenuation) joined by a ramp of one pulse length, which the fit skips:
// its shape is the receiver's. A step counts when its fitted height stands out of the fit's own
// residual noise by more than chance allows over all the places tried, and is at least the
// user's non-reflective threshold.
#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/detect.h"
#include "analysis/numeric.h"

namespace ondrix {

namespace {

// Shortest fibre fitted each side of a place, in pulse lengths: enough samples to average the
// noise down, few enough that a neighbouring small step rarely lies inside. Longer fits double
// it up to the events either side.
constexpr int32_t kSidePulses = 16;
// Never fewer samples a side than this: a line through fewer is no fit of the noise.
constexpr int32_t kMinSideSamples = 16;
// Nor fewer bins of a pulse length a side.
constexpr int kMinSideBins = 6;
// Chance that noise alone passes as a step anywhere on one trace.
constexpr double kFalseStepChance = 0.01;
// A fit stays clear of the noise by this much (1/1000 dB): the log of backscatter plus noise is
// then a straight line to within about 0.01 dB, far below any step the noise lets be seen.
constexpr int32_t kClearOfNoise = 3000;
// Beyond this the bins hardly carry independent noise and the fit says nothing.
constexpr double kMaxBinCorrelation = 0.9;
// A length's scatter is read from no fewer fits than this.
constexpr size_t kMinCalibrationFits = 30;
// Median absolute deviation of normal noise to its standard deviation.
constexpr double kMadToDeviation = 1.4826;

struct Sums {
  std::vector<int64_t> y;  // prefix sums of the samples
  double Mean(int32_t a, int32_t b) const { return double(y[b] - y[a]) / double(b - a); }
};

struct Fit {
  double step = 0;   // right level less left level, 1/1000 dB
  double t = 0;      // step over its standard error
  double slope = 0;  // of the fibre, 1/1000 dB per sample
  double left = 0, right = 0;  // mean levels of the two sides
  int bins = 0;
};

// Least squares y = a + b*(i - x) + s*[right] on the means of bins of `bin` samples over
// [l0, x) and [x + ramp, r1). The backscatter's noise is smoothed by the pulse and the receiver:
// samples closer than a pulse length are not independent, bins of a pulse length nearly are, and
// the scatter of their means is the noise the step has to stand out of.
Fit FitStep(const Sums& s, int32_t l0, int32_t x, int32_t ramp, int32_t r1, int32_t bin) {
  Fit f;
  const int32_t r0 = x + ramp;
  const int32_t nl = (x - l0) / bin, nr = (r1 - r0) / bin;
  if (nl < 2 || nr < 2) return f;
  double n = 0, t = 0, tt = 0, y = 0, ty = 0, yy = 0, nR = 0, tR = 0, yR = 0, yL = 0;
  auto add = [&](int32_t a, bool right) {
    const double m = s.Mean(a, a + bin), c = (a + bin / 2.0) - x;
    n += 1, t += c, tt += c * c, y += m, ty += c * m, yy += m * m;
    if (right) nR += 1, tR += c, yR += m;
    else yL += m;
  };
  for (int32_t k = 1; k <= nl; ++k) add(x - k * bin, false);
  for (int32_t k = 0; k < nr; ++k) add(r0 + k * bin, true);
  // Normal equations M * (a, b, s) = v, solved by Cramer's rule.
  const double m[3][3] = {{n, t, nR}, {t, tt, tR}, {nR, tR, nR}};
  const double v[3] = {y, ty, yR};
  auto det3 = [](const double a[3][3]) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  };
  const double det = det3(m);
  if (!(std::fabs(det) > 0)) return f;
  double beta[3];
  for (int k = 0; k < 3; ++k) {
    double mk[3][3];
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) mk[r][col] = col == k ? v[r] : m[r][col];
    beta[k] = det3(mk) / det;
  }
  const double rss = std::max(yy - (beta[0] * v[0] + beta[1] * v[1] + beta[2] * v[2]), 0.0);
  // Noise that the receiver smooths over more than a pulse length still links neighbouring bins;
  // their lag-one correlation widens the step's error as it does the error of a mean.
  double lagged = 0, squared = 0;
  auto residual = [&](int32_t a, bool right) {
    return s.Mean(a, a + bin) - (beta[0] + beta[1] * ((a + bin / 2.0) - x) + (right ? beta[2] : 0.0));
  };
  for (int side = 0; side < 2; ++side) {
    const int32_t count = side ? nr : nl;
    double prev = 0;
    for (int32_t k = 0; k < count; ++k) {
      const double r = side ? residual(r0 + k * bin, true) : residual(x - (k + 1) * bin, false);
      squared += r * r;
      if (k > 0) lagged += r * prev;
      prev = r;
    }
  }
  const double rho = squared > 0 ? std::clamp(lagged / squared, 0.0, kMaxBinCorrelation) : 0.0;
  const double variance = rss / std::max(n - 3.0, 1.0) * (1.0 + rho) / (1.0 - rho);
  // The step's diagonal element of the inverse normal matrix.
  const double inv = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  const double se = std::sqrt(std::max(variance * inv, 1e-12));
  f.step = beta[2];
  f.slope = beta[1];
  // Student's t of n - 3 degrees of freedom, taken to the normal scale.
  const double dof = std::max(n - 3.0, 1.0), tv = beta[2] / se;
  f.t = tv * (1.0 - 1.0 / (4.0 * dof)) / std::sqrt(1.0 + tv * tv / (2.0 * dof));
  f.left = yL / nl;
  f.right = yR / nr;
  f.bins = int(n);
  return f;
}

// The step size in standard errors that noise alone passes with the given chance over `tries`
// independent places (two-sided normal tail, by bisection).
double TailThreshold(double tries) {
  const double target = kFalseStepChance / std::max(tries, 1.0);
  double lo = 0, hi = 40;
  for (int k = 0; k < 60; ++k) {
    const double mid = (lo + hi) / 2;
    (std::erfc(mid / std::sqrt(2.0)) > target ? lo : hi) = mid;
  }
  return hi;
}

struct Pass {
  const Sums& sums;
  int32_t ramp, side, noise, minStep, bin;
  double maxSlope;  // steepest fibre, 1/1000 dB per sample
  double threshold;
  std::vector<CandidateEntry> found;
  // Per fitted length: how much wider the step's scatter along the trace is than its fits say.
  std::vector<double> spread;

  // Every fit of a place x in [from, to) that describes plain fibre: the fibre either side, from
  // the shortest fit up to the whole stretch between the events around, in bins that grow with
  // the fitted length (the scatter of their means is the noise at that length, the fibre's own
  // unevenness included).
  template <class Visit>
  void ForEachFit(int32_t from, int32_t to, int32_t stride, bool scaledStride, Visit visit) const {
    for (int scale = 0;; ++scale) {
      const int32_t reach = side << scale, b = bin << scale;
      const int32_t step = scaledStride ? std::max(b / 4, 1) : stride;
      bool whole = true;
      for (int32_t x = from + kMinSideSamples; x + ramp + kMinSideSamples <= to; x += step) {
        const int32_t l0 = std::max(from, x - reach), r1 = std::min(to, x + ramp + reach);
        whole = whole && l0 == from && r1 == to;
        const Fit f = FitStep(sums, l0, x, ramp, r1, b);
        // Fibre falls, never faster than the steepest fibre: anything else is a reflection's tail.
        if (f.bins >= 2 * kMinSideBins && std::min(f.left, f.right) >= noise && f.slope <= 0.1 * maxSlope &&
            f.slope >= -maxSlope)
          visit(x, scale, f, l0 == x - reach && r1 == x + ramp + reach);
      }
      if (whole || reach > to - from || scale >= 20) break;
    }
  }

  // Noise alone makes the steps' t scatter by one; fibre that is no straight line at a length
  // widens that scatter. Its robust width (median absolute deviation over every place of the
  // trace whose fit is not cut short by an event, where steps are few) scales the t of that
  // length; longer fits are never trusted more than shorter ones.
  void Calibrate(const std::vector<GapRange>& stretches) {
    std::vector<std::vector<double>> ts;
    for (const GapRange& g : stretches)
      ForEachFit(g.From, g.To, 1, true, [&](int32_t, int scale, const Fit& f, bool full) {
        if (ts.size() <= size_t(scale)) ts.resize(size_t(scale) + 1);
        if (full) ts[size_t(scale)].push_back(f.t);
      });
    double wider = 1.0;
    for (std::vector<double>& t : ts) {
      if (t.size() >= kMinCalibrationFits) {
        std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
        const double median = t[t.size() / 2];
        for (double& v : t) v = std::fabs(v - median);
        std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
        wider = std::max(wider, kMadToDeviation * t[t.size() / 2]);
      }
      spread.push_back(wider);
    }
  }

  double SpreadAt(int scale) const {
    if (spread.empty()) return 1.0;
    return spread[std::min(size_t(scale), spread.size() - 1)];
  }

  // Binary segmentation: the strongest step of [from, to) first, then the pieces either side.
  void Search(int32_t from, int32_t to, int depth) {
    if (depth > 40 || to - from < ramp + 2 * kMinSideSamples) return;
    Fit best;
    double bestT = 0;
    int32_t at = -1;
    ForEachFit(from, to, std::max(bin / 4, 1), false, [&](int32_t x, int scale, const Fit& f, bool) {
      const double t = f.t / SpreadAt(scale);
      if (std::fabs(f.step) >= minStep && std::fabs(t) >= threshold && (at < 0 || std::fabs(t) > bestT)) {
        best = f;
        bestT = std::fabs(t);
        at = x;
      }
    });
    if (at < 0) return;
    found.push_back({uint8_t(best.step < 0 ? kCandidateLoss : kCandidateGain), 0, 0, at, at + ramp});
    Search(from, at, depth + 1);
    Search(at + ramp, to, depth + 1);
  }
};

}  // namespace

void FittedStepPass() {
  const AnalysisContext& c = Context();
  const DetectionState& d = Detect;
  const int32_t n = c.PointCount;
  if (n <= 0 || d.ClearFrom < 0 || c.SampleSpacing == 0 || c.RefractiveIndex == 0) return;
  const double pulse =
      double(c.PulseWidth) * kLight / (double(c.RefractiveIndex) * 0.01) / 2.0 / double(c.SampleSpacing);
  const int32_t ramp = std::max(int32_t(std::ceil(pulse)), 1) + 1;
  const int32_t side = std::max(kSidePulses * ramp, kMinSideSamples);

  // The fibre: from where the trace is first clear of the noise to where it stays in it or the
  // fibre ends in a reflection.
  const CandidateEntry* e = CallEntries();
  int32_t last = std::min(d.NoiseRunIndex, n);
  for (int32_t k = 0; k < d.CandidateCount; ++k)
    if (e[k].Type == kCandidateReflection && e[k].Flag == 4) last = std::min(last, e[k].StartIndex);

  Sums s;
  s.y.assign(size_t(n) + 1, 0);
  for (int32_t i = 0; i < n; ++i) s.y[i + 1] = s.y[i] + c.Samples[i];
  // The end test's steepest fibre, 1/1000 dB per km, thrice (a fibre at its worst wavelength).
  const double maxLoss = 3.0 * std::max(double(c.MaxAttenuation), 1000.0);
  const double maxSlope = maxLoss * double(c.SampleSpacing) / 1e9;
  // Places a ramp apart count as independent tries for the shortest fits; each doubling of the
  // fitted length halves the independent tries, so all lengths together count twice.
  const double tries = std::max(2.0 * double(last - d.ClearFrom) / double(ramp), 1.0);
  Pass pass{s, ramp, side, int32_t(c.NoiseLevel) + kClearOfNoise, std::max(c.NonReflectiveThreshold, 0),
            std::max(int32_t(std::lround(pulse)), 1), maxSlope, TailThreshold(tries), {}, {}};

  // Between the events found: behind a reflection's end by a pulse window (its tail), behind a
  // step's end (its edge: the pulse and the receiver's response), before the next one's start by
  // a ramp.
  std::vector<GapRange> stretches;
  int32_t from = d.ClearFrom;
  for (int32_t k = 0; k <= d.CandidateCount; ++k) {
    const bool atEnd = k == d.CandidateCount || e[k].Type == kCandidateNoise;
    const int32_t to = atEnd ? last : std::min(last, e[k].StartIndex - ramp);
    if (to > from) stretches.push_back({from, to});
    if (atEnd || e[k].StartIndex >= last) break;
    const bool step = e[k].Type == kCandidateLoss || e[k].Type == kCandidateGain;
    from = std::max(from, e[k].EndIndex + (step ? 0 : d.PulseWindow));
  }
  pass.Calibrate(stretches);
  for (const GapRange& g : stretches) pass.Search(g.From, g.To, 0);
  for (const CandidateEntry& f : pass.found) AddCandidate(f.Type, f.StartIndex, f.EndIndex, 0);
}

}  // namespace ondrix
