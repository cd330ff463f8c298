// Placing non-reflective events where the backscatter level changes.
//
// The step passes find a loss or a gain somewhere inside their averaging windows, which for a
// long response or coarse windows can lie tens of metres from the event. The trace itself says
// where it is: the pulse turns a step of the backscatter level into a ramp one pulse long that
// starts at the event, and the receiver, slower than the samples, smooths that ramp further and
// delays it. Each loss or gain is therefore moved to the start of the edge (the ramp through a
// first-order receiver) that, together with one straight fibre line (the same fibre before and
// after), fits the trace around it best in the least-squares sense.
#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/detect.h"
#include "analysis/numeric.h"
#include "core/events.h"

namespace ondrix {

namespace {

// How far around the detected place the event is looked for, in pulse windows: the step passes'
// widest averaging window with its gap is 9 pulse windows.
constexpr int32_t kSearchWindows = 9;
// Fibre fitted on either side of the search, in pulse windows.
constexpr int32_t kFitWindows = 3;
// A step of its own stands out of the fibre's noise by more than this many of its standard
// errors, over the many places the search tries.
constexpr double kOwnStepSigmas = 5.0;
// How far short of what its stretch should show, in standard errors, a step may stand.
constexpr double kShortfallSigmas = 3.0;
// The receiver's response is not known for every trace: its time constant is tried at these
// fractions of the pulse length (none, a quarter .. two pulses), and at the one measured on the
// trace's reflections where there is one (a real pulse's own edges are no perfect ramp).
constexpr double kResponsePulses[] = {0.0, 0.25, 0.5, 1.0, 2.0};
// A receiver slower by this factor gives the change of a pulse's shape with its time constant.
constexpr double kSlowerReceiver = 1.1;
// An edge has reached its new level once it is within this share of the step.
constexpr double kEdgeSettled = 1e-3;
// A receiver follows a step to within 5 % in this many of its time constants.
constexpr double kResponseTaus = 3.0;
// Two places read off samples (a foot and a peak) lie this many samples further apart at most.
constexpr int32_t kSampledPlaces = 2;
// A reflection peak stands this many noise deviations above the backscatter before it.
constexpr double kPeakSigmas = 6.0;
// A big step's edge is fitted again, bent for the size last read, at most this many times, and
// until that size changes by less than this share.
constexpr int kBendPasses = 4;
constexpr double kBendSettled = 0.01;
// The foot is placed only when the pulse spans at least this many samples.
constexpr int32_t kMinFootPulseSamples = 4;
// A pulse of fewer samples cannot be told from a noise spike by its shape.
constexpr int32_t kMinShapePulseSamples = 4;
// The spread of window medians along the fibre is taken from at least this many windows.
constexpr int32_t kMinSpreadWindows = 4;
// No two spikes lift the median of this many samples.
constexpr int32_t kSpikeProofMedian = 5;
// The fewest samples a median is taken of: one spike lifts none.
constexpr int32_t kMinMedianSamples = 3;

}  // namespace

double PulseLengthInSamples(const AnalysisContext& c) {
  if (c.SampleSpacing == 0 || c.RefractiveIndex == 0) return 0.0;
  return double(c.PulseWidth) * kLight / (double(c.RefractiveIndex) * 0.01) / 2.0 / double(c.SampleSpacing);
}

int32_t PulseSamples(const AnalysisContext& c) {
  if (c.SampleSpacing == 0 || c.RefractiveIndex == 0) return 1;
  return std::max(1, int32_t(std::lround(std::min(PulseLengthInSamples(c), 1e6))));
}

double ReceiverTau(const AnalysisContext& c) {
  return c.ResponseTau > 0 ? c.ResponseTau : double(Detect.ResponseSamples) / std::numbers::pi;
}

int32_t LongestRise(const AnalysisContext& c) {
  return int32_t(std::ceil(2.0 * PulseLengthInSamples(c) + kResponseTaus * std::max(ReceiverTau(c), 0.0))) +
         kSampledPlaces;
}

double StepBehindLine(const FittedLine& before, int64_t at, const uint16_t* s, int32_t n, int32_t a, int32_t b) {
  return before.At(double(at)) - (MeanLevel(a, b, s, n) - before.slope * ((a + b) / 2.0 - double(at)));
}

int32_t ReceiverLagSamples(double stepLevels, double noiseLevels, double pulse, double tau) {
  if (!(tau > 0) || !(pulse > 0)) return 0;
  const double lag = ShareAbove(std::fabs(stepLevels)) * tau / pulse * -std::expm1(-pulse / tau);
  const double noise = std::expm1(std::max(noiseLevels, 1.0) / kLevelsPerNeper);
  return lag > noise ? int32_t(std::ceil(std::min(tau * std::log(lag / noise), 1e6))) : 0;
}

namespace {

// The edge of a unit step one pulse long through a first-order receiver of time constant tau
// (samples), from the event on: 0 before it, rising to 1; the values until it has settled.
// The receiver ramps the light; the trace holds its level (a logarithm), which follows that ramp
// only for small steps. For a step of `step` levels (positive: the level falls) the edge is the
// level's share of the step as the light ramps: a big loss falls mostly at the ramp's end.
std::vector<double> EdgeShape(int32_t pulse, double tau, double step = 0.0) {
  std::vector<double> shape;
  const double a = tau > 0 ? 1.0 - std::exp(-1.0 / tau) : 1.0;
  // No trace holds a step beyond its own range of levels.
  step = std::clamp(step, -65535.0, 65535.0);
  const double share = ShareAbove(-step);
  const double whole = std::log1p(share);
  auto level = [&](double light) { return std::fabs(whole) > 1e-12 ? std::log1p(share * light) / whole : light; };
  // By then the light is within kEdgeSettled of the step's light ratio, however small: where
  // doubles cannot settle the level further, the edge stops there.
  const int32_t longest =
      pulse + int32_t(std::ceil(std::max(tau, 0.0) * (std::log(1.0 / kEdgeSettled) + std::fabs(step) / kLevelsPerNeper))) + 1;
  double y = 0;
  for (int32_t j = 0;; ++j) {
    const double ramp = std::min(double(j + 1) / double(pulse + 1), 1.0);
    y += a * (ramp - y);
    const double v = level(y);
    shape.push_back(v);
    if ((j + 1 >= pulse && 1.0 - v < kEdgeSettled) || j >= longest) break;
  }
  return shape;
}

// Whether a step of `step` levels bends its edge, seen in levels, off the light's (by at most
// share / 8 of the step, halfway up the ramp) by more than the trace's noise `deviation`: less
// is lost in it, and a bent edge fitted to it only fits that noise better.
bool BendsItsEdge(double step, double deviation) {
  return std::fabs(step * ShareAbove(-step)) / 8.0 > std::max(deviation, 1.0);
}

// A unit pulse `pulse` samples long through a first-order receiver of time constant tau
// (samples): its level j samples after the pulse's start, 0 before it.
class ReceivedPulse {
 public:
  ReceivedPulse(int32_t pulse, double tau) : pulse_(pulse), a_(tau > 0 ? 1.0 - std::exp(-1.0 / tau) : 1.0) {}
  double operator()(int32_t j) const { return Rise(j) - Rise(j - pulse_); }

 private:
  double Rise(int32_t j) const { return j < 0 ? 0.0 : 1.0 - std::pow(1.0 - a_, j + 1); }
  int32_t pulse_;
  double a_;
};

// The receiver time constants tried for a pulse of `pulse` samples, samples.
std::vector<double> ResponseTaus(const AnalysisContext& c, int32_t pulse) {
  std::vector<double> taus;
  for (double t : kResponsePulses) taus.push_back(t * pulse);
  if (c.ResponseTau > 0) taus.push_back(c.ResponseTau);
  return taus;
}

// Least-squares fit of y = a + b x - d r(x) over [from, to], r the edge starting at e;
// returns the residual sum of squares and the step d (positive: the level falls).
struct StepFit {
  double residual;
  double step;
};

class StepFitter {
 public:
  StepFitter(const uint16_t* s, int32_t from, int32_t to, const std::vector<double>& edge)
      : from_(from), to_(to), edge_(edge), ramp_(int32_t(edge.size())) {
    // Prefix sums of the edge's r, r^2 and j r over its samples j.
    r0_.assign(size_t(ramp_) + 1, 0.0);
    r1_ = r2_ = r0_;
    for (int32_t j = 0; j < ramp_; ++j) {
      const double r = edge[size_t(j)];
      r0_[size_t(j) + 1] = r0_[size_t(j)] + r;
      r1_[size_t(j) + 1] = r1_[size_t(j)] + double(j) * r;
      r2_[size_t(j) + 1] = r2_[size_t(j)] + r * r;
    }
    // Prefix sums (from `from`) of 1, x, x^2, y, xy; x counted from `from`.
    const int32_t n = to - from + 1;
    p1_.assign(size_t(n) + 1, 0.0);
    px_ = py_ = pxy_ = p1_;
    y_.assign(s + from, s + to + 1);
    for (int32_t k = 0; k < n; ++k) {
      const double x = k, y = s[from + k];
      p1_[size_t(k) + 1] = p1_[size_t(k)] + 1;
      px_[size_t(k) + 1] = px_[size_t(k)] + x;
      py_[size_t(k) + 1] = py_[size_t(k)] + y;
      pxy_[size_t(k) + 1] = pxy_[size_t(k)] + x * y;
      sxx_ += x * x;
      syy_ += y * y;
    }
  }

  StepFit At(int32_t e) const {
    const int32_t k0 = e - from_, n = to_ - from_ + 1;
    const int32_t jlo = std::clamp(-k0, 0, ramp_), jhi = std::clamp(n - k0, jlo, ramp_);
    double sry = 0;
    for (int32_t j = jlo; j < jhi; ++j) sry += edge_[size_t(j)] * y_[size_t(k0 + j)];
    return Solve(e, sry);
  }

  // The fits at every place from first to last, in turn. Where the whole edge lies in the range,
  // four places' r y are summed side by side, each in the order At sums it: the same fits, without
  // one long chain of dependent additions.
  template <class Visit>
  void Each(int32_t first, int32_t last, Visit visit) const {
    const int32_t n = to_ - from_ + 1;
    int32_t e = first;
    for (; e + 3 <= last && e >= from_ && e + 3 - from_ + ramp_ <= n; e += 4) {
      const double* y = y_.data() + (e - from_);
      double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      for (int32_t j = 0; j < ramp_; ++j) {
        const double r = edge_[size_t(j)];
        s0 += r * y[j];
        s1 += r * y[j + 1];
        s2 += r * y[j + 2];
        s3 += r * y[j + 3];
      }
      visit(e, Solve(e, s0));
      visit(e + 1, Solve(e + 1, s1));
      visit(e + 2, Solve(e + 2, s2));
      visit(e + 3, Solve(e + 3, s3));
    }
    for (; e <= last; ++e) visit(e, At(e));
  }

 private:
  // The fit with the edge starting at e, given the sum of r y over the edge's ramp.
  StepFit Solve(int32_t e, double sry) const {
    // Sums of r, r^2, r x: the ramp part's from the edge's prefix sums, the flat part's from the
    // trace's.
    const int32_t k0 = e - from_, n = to_ - from_ + 1;
    const int32_t jlo = std::clamp(-k0, 0, ramp_), jhi = std::clamp(n - k0, jlo, ramp_);
    double sr = r0_[size_t(jhi)] - r0_[size_t(jlo)], srr = r2_[size_t(jhi)] - r2_[size_t(jlo)];
    double srx = double(k0) * sr + (r1_[size_t(jhi)] - r1_[size_t(jlo)]);
    const int32_t flat = std::clamp(k0 + ramp_, 0, n);
    sr += p1_[size_t(n)] - p1_[size_t(flat)];
    srr += p1_[size_t(n)] - p1_[size_t(flat)];
    srx += px_[size_t(n)] - px_[size_t(flat)];
    sry += py_[size_t(n)] - py_[size_t(flat)];
    // Normal equations for (a, b, -d).
    const double m[3][3] = {{p1_[size_t(n)], px_[size_t(n)], sr}, {px_[size_t(n)], sxx_, srx}, {sr, srx, srr}};
    const double v[3] = {py_[size_t(n)], pxy_[size_t(n)], sry};
    double beta[3];
    if (!Solve3(m, v, beta, 1e-9)) return {INFINITY, 0};
    const double explained = beta[0] * v[0] + beta[1] * v[1] + beta[2] * v[2];
    return {syy_ - explained, -beta[2]};
  }

  int32_t from_, to_;
  const std::vector<double>& edge_;
  int32_t ramp_;
  std::vector<double> r0_, r1_, r2_;
  std::vector<double> p1_, px_, py_, pxy_;
  std::vector<double> y_;  // the trace over [from, to]
  double sxx_ = 0, syy_ = 0;
};

// Event `next` is part of event `into`: the fibre after `into` starts where it starts after `next`.
void JoinStep(EventRecord& into, const EventRecord& next) {
  into.EndIndex = std::max(into.EndIndex, next.EndIndex);
  into.SpliceMarkers[2] = std::max(into.SpliceMarkers[2], next.SpliceMarkers[2]);
  into.SpliceMarkers[3] = std::max(into.SpliceMarkers[3], next.SpliceMarkers[3]);
}

// The event after event k, a mark of the noise reached being none; count when there is none.
int32_t NextEvent(const EventRecord* ev, int32_t k, int32_t count) {
  int32_t next = k + 1;
  while (next < count && ev[next].Code == kCodeOutOfRange) ++next;
  return next;
}

// Where event k's neighbours leave the trace free: after the previous event's own stretch and
// before the next event.
void FreeStretch(const EventRecord* ev, int32_t k, int32_t count, int32_t pulse, int32_t window, int32_t points,
                 int32_t* lo, int32_t* hi) {
  *lo = 0;
  *hi = points - 1;
  for (int32_t j = k - 1; j >= 0; --j) {
    if (ev[j].Code == kCodeOutOfRange) continue;
    // A reflection's tail ends where the receiver has recovered, a window after its end.
    const int32_t own = IsStep(ev[j].Code)
                            ? ev[j].SampleIndex + pulse + window
                            : std::max<int32_t>(int32_t(ev[j].EndIndex), ev[j].SampleIndex + pulse) + window;
    *lo = std::max(*lo, own);
    break;
  }
  if (const int32_t next = NextEvent(ev, k, count); next < count) *hi = std::min(*hi, ev[next].SampleIndex - 1);
}

// A loss into the noise: the first sample off the fibre line fitted before it by more than that
// line's noise, up or down (an end reflection rises before the trace falls), from which the trace
// reaches the noise within `reach` samples. The fit ranges stay on either side.
void PlaceFallIntoNoise(EventRecord& e, const uint16_t* s, int32_t n, int32_t noise, int32_t from, int32_t to,
                        int32_t reach) {
  int32_t* m = e.SpliceMarkers;
  const int32_t at = WhereTraceLeavesLine(s, n, noise, m[0], m[1], from, to, 0, reach);
  if (at < 0) return;
  e.SampleIndex = at;
  m[2] = std::max(m[2], at);
  m[3] = std::max(m[3], m[2]);
}

}  // namespace

int32_t WhereTraceLeavesLine(const uint16_t* s, int32_t n, int32_t noise, int32_t a, int32_t b, int32_t from,
                             int32_t to, int side, int32_t sinkWithin) {
  if (!(a >= 0 && b - a >= kMinFitSamples && b < n)) return -1;
  for (int32_t i = a; i <= b; ++i)
    if (s[i] <= noise) return -1;
  double slope = 0, level = 0;
  const double sigma = std::max(FitLine(a, b, s, n, &slope, &level), 1.0);
  // A few samples lifted off the line (spikes, a ghost's bump) swell its deviation: a rise is
  // judged by that deviation, a fall by the spread of the bulk of the samples (their median
  // distance off the line, scaled to a normal deviation).
  std::vector<double> distance;
  distance.reserve(size_t(b - a + 1));
  for (int32_t i = a; i <= b; ++i) distance.push_back(std::fabs(double(s[i]) - (level + slope * (i - a))));
  std::nth_element(distance.begin(), distance.begin() + distance.size() / 2, distance.end());
  const double bulk = std::clamp(kMadToDeviation * distance[distance.size() / 2], 1.0, sigma);
  // Noise that wanders over several samples (most instruments pass it through their receiver
  // and smoothing) stays off the line for as many at a time: the run that leaves it must last
  // as many of the noise's own runs as white noise's, which changes sides of a line every other
  // sample. Beyond the fitted range the line's own error counts too, and that of wandering noise
  // averages away far more slowly than white noise's.
  double noiseRun = 2.0;
  const double wander = std::sqrt(MeanVarianceFactor(b - a + 1, NoiseCorrelationOver(s, n, a, b, &noiseRun)));
  const int32_t departure = std::max(kDepartureRun, int32_t(kDepartureRun * noiseRun / 2.0));
  auto sideOf = [&](int32_t i) {  // -1 below the line, 1 above, 0 on it
    const double d = double(s[i]) - (level + slope * (i - a));
    const double line = LevelError(sigma, a, b, i) * wander;
    return d > kDepartureSigmas * std::hypot(sigma, line) ? 1 : d < -kDepartureSigmas * std::hypot(bulk, line) ? -1 : 0;
  };
  for (int32_t i = std::max(b + 1, from), last = std::min(to, n - 1); i <= last; ++i) {
    const int here = sideOf(i);
    if (here == 0 || (side != 0 && here != side)) continue;
    int32_t run = 1;
    while (run < departure && i + run < n && sideOf(i + run) == here) ++run;
    if (run < departure) continue;
    if (sinkWithin < 0) return i;
    for (int32_t j = i, end = std::min(n - 1, i + sinkWithin); j <= end; ++j)
      if (s[j] <= noise) return i;
  }
  return -1;
}

int32_t PlaceStepEvents(EventRecord* ev, int32_t count) {
  const AnalysisContext& c = Context();
  const int32_t n = c.PointCount;
  const uint16_t* s = c.Samples;
  if (!s || n <= 0) return count;
  const int32_t pulse = PulseSamples(c);
  const int32_t window = std::max(Detect.PulseWindow, pulse);
  const int32_t noise = c.NoiseLevel;
  std::vector<std::vector<double>> edges;
  const std::vector<double> taus = ResponseTaus(c, pulse);
  for (double tau : taus) edges.push_back(EdgeShape(pulse, tau));
  // The noise is told by a window's mean: half its samples lie above its level.
  auto inNoise = [&](int32_t from) { return MeanLevel(from, from + window - 1, s, n) <= noise; };
  int32_t shortened = -1, shorterHi = 0;  // an event placed again on a shorter stretch
  std::vector<EventRecord> added;  // steps found beside the detected ones
  for (int32_t k = 0; k < count; ++k) {
    EventRecord& e = ev[k];
    if (!IsStep(e.Code)) continue;
    int32_t lo = 0, hi = 0;
    FreeStretch(ev, k, count, pulse, window, n, &lo, &hi);
    const bool again = k == shortened;
    if (again) hi = std::min(hi, shorterHi);
    shortened = -1;
    // A step found on the shelf behind a reflection's tail, inside the receiver's window or less
    // than a window behind it: the shelf, from where the detection ended the reflection, is the
    // free fibre before it.
    if (e.SampleIndex - lo < window) {
      const EventRecord* p = k > 0 ? &ev[k - 1] : nullptr;
      if (p && !IsStep(p->Code) && int32_t(p->EndIndex) + kMinFitSamples < e.SampleIndex) lo = int32_t(p->EndIndex);
      else if (lo > e.SampleIndex) continue;
    }
    const int32_t reach = kSearchWindows * window;
    // Fibre that sinks into the noise further on, behind this step's edge (the fibre's end, not
    // an event yet), is fitted up to a pulse before its fall starts: that fall is no part of this
    // step.
    const int32_t edgeEnd = e.SampleIndex + pulse + window;
    int32_t fibreTo = hi;
    // The fall starts where the windows before the place it sinks stop falling by more than
    // kFallDb each.
    int32_t top = WhereWindowSinks(s, n, edgeEnd, hi, window, noise);
    while (top >= 0 && top - window >= edgeEnd &&
           MeanLevel(top - window, top - 1, s, n) - MeanLevel(top, top + window - 1, s, n) > kFallDb)
      top -= window;
    if (top - pulse - edgeEnd >= window + kMinFitSamples) fibreTo = top - pulse;
    const int32_t fitFrom = std::max(lo, e.SampleIndex - reach - kFitWindows * window);
    const int32_t fitTo = std::min(fibreTo, e.SampleIndex + reach + kFitWindows * window + pulse);
    const int32_t searchFrom = std::max(fitFrom + kMinFitSamples, e.SampleIndex - reach);
    const int32_t searchTo = std::min(fitTo - pulse - kMinFitSamples, e.SampleIndex + reach);
    if (searchTo <= searchFrom) continue;
    // Near the noise the level is no straight line: only fibre whose windows all stand above the
    // noise is fitted (single samples of the last fibre dip below it). A loss into the noise (the
    // fibre's end) lies where the trace leaves the fibre line before it.
    if (WhereWindowSinks(s, n, fitFrom, fitTo - window + 1, window, noise) >= 0) {
      if (e.Code == kCodeLoss) PlaceFallIntoNoise(e, s, n, noise, searchFrom, searchTo, pulse + window);
      continue;
    }
    // The best edge of this event's kind fitted on [from, to], its place searched on [first, last].
    struct Fitted {
      int32_t at = -1, last = -1;
      const std::vector<double>* edge = nullptr;
      double residual = INFINITY, step = 0;
    };
    // Edges bent for a big step's size; they stay with this event's fits.
    std::deque<std::vector<double>> bent;
    auto fitEdge = [&](int32_t from, int32_t to, int32_t first, int32_t lastPlace, bool loss) {
      Fitted b;
      // A bent edge's tail (the receiver's decay, seen in levels) may run past the stretch: the
      // pulse's own ramp and a line behind it are enough to tell its place.
      auto fitWith = [&](const std::vector<double>& edge, bool isBent = false) {
        const int32_t ramp = isBent ? std::min(int32_t(edge.size()), pulse + 1) : int32_t(edge.size());
        if (lastPlace - first < 1 || to - ramp < first) return false;
        const StepFitter fitter(s, from, to, edge);
        const int32_t last = std::min(lastPlace, to - ramp - kMinFitSamples);
        fitter.Each(first, last, [&](int32_t at, const StepFit& f) {
          const bool sameKind = loss ? f.step > 0 : f.step < 0;
          if (sameKind && f.residual < b.residual) b = {at, last, &edge, f.residual, f.step};
        });
        return true;
      };
      for (const std::vector<double>& edge : edges)
        if (!fitWith(edge)) break;
      // A big step's edge is bent by its own size, which the straight edge reads short: fitted
      // again with edges bent for the size last read, until that size holds.
      double step = b.step;
      const double deviation = std::sqrt(std::max(b.residual, 0.0) / std::max(to - from - 2, 1));
      for (int pass = 0; pass < kBendPasses && b.at >= 0 && BendsItsEdge(step, deviation); ++pass) {
        const Fitted best = b;
        b = Fitted{};
        for (double tau : taus) {
          bent.push_back(EdgeShape(pulse, tau, step));
          if (!fitWith(bent.back(), true)) break;
        }
        const Fitted tried = b;
        b = tried.residual < best.residual ? tried : best;
        if (tried.at < 0 || std::fabs(tried.step - step) <= kBendSettled * std::fabs(step)) break;
        step = tried.step;
      }
      return b;
    };
    // How far a step whose fit on [from, to] leaves `residual` stands out of the fibre's noise,
    // squared, in standard errors: the residual it saves over a line, against its own.
    auto stepSigmas2 = [&](int32_t from, int32_t to, double residual) {
      const double length = to - from + 1, deviation = LineResidual(from, to, s, n);
      return (deviation * deviation * (length - 2.0) - residual) / std::max(residual / (length - 3.0), 1e-9);
    };
    const bool loss = e.Code == kCodeLoss;
    Fitted fit = fitEdge(fitFrom, fitTo, searchFrom, searchTo, loss), far;
    // The detection may take a step for one of the other kind where a reflection's tail or the
    // front is close before it. Where no edge of the found kind fits inside the search (the best
    // lies on its bound) and one of the other kind stands far out of the noise within reach of the
    // found place, the step is of that kind.
    if (fit.at < 0 || fit.at == searchFrom || fit.at == fit.last) {
      const Fitted other = fitEdge(fitFrom, fitTo, searchFrom, searchTo, !loss);
      if (other.at > searchFrom && other.at < other.last && std::abs(other.at - e.SampleIndex) <= pulse + window &&
          stepSigmas2(fitFrom, fitTo, other.residual) > kOwnStepSigmas * kOwnStepSigmas) {
        e.Code = loss ? kCodeGain : kCodeLoss;
        fit = other;
      }
    }
    // A bigger step of the same kind further off, one the detection missed, draws the fit away
    // from the step found. Where the fibre on the found place's side of that edge, fitted alone,
    // holds a step of its own where the detection found it, standing far out of its noise, the
    // event stays on that step. A fit on a bound of its search only says the edge lies beyond it:
    // that is the bigger step's own edge, which the detection found late.
    if (fit.at >= 0 && std::abs(fit.at - e.SampleIndex) > pulse + window) {
      const bool after = fit.at > e.SampleIndex;
      const int32_t from = after ? fitFrom : fit.at + int32_t(fit.edge->size());
      const int32_t to = after ? fit.at - 1 : fitTo;
      const int32_t ownFirst = std::max(from + kMinFitSamples, searchFrom);
      const Fitted own =
          fitEdge(from, to, ownFirst, std::min(to - pulse - kMinFitSamples, searchTo), e.Code == kCodeLoss);
      if (own.at > ownFirst && own.at < own.last && std::abs(own.at - e.SampleIndex) <= pulse + window &&
          to - from >= kMinFitSamples && stepSigmas2(from, to, own.residual) > kOwnStepSigmas * kOwnStepSigmas)
        far = fit, fit = own;
    }
    // Moved further than a pulse and a window back from where the detection found it, the edge
    // must stand out of the fibre before that place alone too, as far as that shorter stretch
    // lets it: an edge of the other kind there (a reflection's loss the detection took for a gain)
    // bends the one line fitted across both and draws a phantom edge of this kind, which the
    // fibre before it alone does not show. Where it falls short by more than its noise allows
    // and to less than half (the shorter stretch also holds less of the fibre's slope), the found
    // place stands. A step fitted over n1 samples before its edge and n2 after stands out,
    // squared in standard errors, in proportion to n1 n2 / (n1 + n2).
    if (fit.at >= 0 && far.at < 0 && e.SampleIndex - fit.at > pulse + window) {
      const int32_t shortTo = e.SampleIndex - 1;
      const int32_t last = std::min(searchTo, shortTo - pulse - kMinFitSamples);
      if (fit.at < last) {
        auto weight = [](double n1, double n2) { return n1 * n2 / (n1 + n2); };
        const double n1 = fit.at - fitFrom;
        const double expected = std::max(stepSigmas2(fitFrom, fitTo, fit.residual), 0.0) *
                                weight(n1, shortTo - fit.at) / weight(n1, fitTo - fit.at);
        const Fitted alone = fitEdge(fitFrom, shortTo, searchFrom, last, loss);
        const double seen = alone.at < 0 ? 0.0 : std::max(stepSigmas2(fitFrom, shortTo, alone.residual), 0.0);
        const double least = std::min(std::sqrt(expected) - kShortfallSigmas, std::sqrt(expected) / 2.0);
        if (std::sqrt(seen) < least) continue;
      }
    }
    const int32_t best = fit.at, bestLast = fit.last;
    const std::vector<double>* bestEdge = fit.edge;
    const double bestStep = fit.step;
    // The edge wants to lie further on than the next step leaves fibre for, and that step, of the
    // same kind, starts before a line could be fitted behind this one's edge: both are one step,
    // its start and its end found by different step passes. They become one event, placed again.
    if (best >= 0 && best == bestLast && k + 1 < count && ev[k + 1].Code == e.Code && hi == ev[k + 1].SampleIndex - 1 &&
        ev[k + 1].SampleIndex - (e.SampleIndex + pulse + window) < kMinFitSamples) {
      JoinStep(e, ev[k + 1]);
      std::copy(ev + k + 2, ev + count, ev + k + 1);
      --count;
      --k;
      continue;
    }
    // Before a loss into the noise, the fit may have taken in the fibre's own fall, which the
    // detection may have found up to a pulse late: where the stretch's last pulse leaves the line
    // of the fibre behind the fitted edge (or no such line fits), the step is placed again on the
    // fibre before that fall could start.
    auto lastPulseOffFibre = [&](int32_t fibreFrom) {
      const int32_t tail = hi - pulse;
      if (tail - fibreFrom < kMinFitSamples) return true;
      const FittedLine line = FitLineOver(fibreFrom, tail, s, n);
      const double off = MeanLevel(tail + 1, hi, s, n) - line.At((tail + 1 + hi) / 2.0);
      return std::fabs(off) > kDepartureSigmas * line.MeanErrorAt(pulse, tail + pulse / 2);
    };
    const int32_t next = NextEvent(ev, k, count);
    if (!again && best >= 0 && next < count && hi == ev[next].SampleIndex - 1 && ev[next].Code == kCodeLoss &&
        inNoise(ev[next].SampleIndex + pulse + window) && lastPulseOffFibre(best + int32_t(bestEdge->size()))) {
      shortened = k, shorterHi = hi - pulse;
      --k;
      continue;
    }
    // The step that drew the fit away is the fibre's own too where, fitted on the fibre beyond
    // this one's edge, it stands as far out of the noise: it becomes an event of its own.
    if (far.at >= 0) {
      const bool after = far.at > best;
      const int32_t from = after ? best + int32_t(fit.edge->size()) : fitFrom;
      const int32_t to = after ? fitTo : best - 1;
      if (far.at - from >= kMinFitSamples && to - far.at - int32_t(far.edge->size()) >= kMinFitSamples) {
        const double residual = StepFitter(s, from, to, *far.edge).At(far.at).residual;
        if (stepSigmas2(from, to, residual) > kOwnStepSigmas * kOwnStepSigmas) {
          EventRecord a = e;
          a.SampleIndex = far.at;
          a.EndIndex = uint32_t(far.at + pulse);
          int32_t* m = a.SpliceMarkers;
          m[0] = from, m[1] = far.at - 1, m[2] = std::min(far.at + pulse + window, to), m[3] = to;
          added.push_back(a);
        }
      }
    }
    if (best < 0 || best == e.SampleIndex) continue;
    // The best fit on the first place the search may try, past where the detection found the
    // step, only says the edge lies before any place the fibre lets the search try: the found
    // place stands.
    if (best == searchFrom && e.SampleIndex < searchFrom) continue;
    // On the last place it may try, short of where the detection found the step, the fit only says
    // the edge lies further on than the fibre before the next event lets an edge fit (a ghost or
    // reflection right behind it): the step lies where the trace leaves the fibre's line before it,
    // and where it does not, the found place stands.
    int32_t place = best;
    if (best == bestLast && e.SampleIndex > bestLast) {
      const int32_t left = WhereTraceLeavesLine(s, n, noise, fitFrom, bestLast - 1, bestLast, e.SampleIndex + pulse,
                                                e.Code == kCodeLoss ? -1 : 1);
      if (left < 0) continue;
      place = left;
    }
    // On the last place it may try, the fit range may hold the edge of the next event beyond: where
    // the step fitted there is more than this one's again (or this one, fitted where it was
    // found, is no step of its kind), that edge is another's, and the found place stands.
    if (best == bestLast && e.SampleIndex < bestLast && e.SampleIndex >= fitFrom &&
        e.SampleIndex + int32_t(bestEdge->size()) <= fitTo) {
      const double found = StepFitter(s, fitFrom, fitTo, *bestEdge).At(e.SampleIndex).step;
      if (found * bestStep <= 0 || std::abs(bestStep) > 2.0 * std::abs(found)) continue;
    }
    e.SampleIndex = place;
    // The fit ranges stay on straight fibre either side of the moved event.
    int32_t* m = e.SpliceMarkers;
    m[1] = std::min(m[1], place);
    m[0] = std::clamp(std::min(m[0], m[1] - kMinFitSamples), std::min(lo, m[1]), m[1]);
    m[2] = std::max(m[2], std::min(place + pulse + window, hi));
    m[3] = std::clamp(std::max(m[3], m[2] + kMinFitSamples), m[2], std::max(hi, m[2]));
    m[3] = std::min(m[3], n - 1);
    m[2] = std::min(m[2], m[3]);
  }
  for (const EventRecord& a : added) {
    if (count >= kMaxEvents) break;
    int32_t at = 0;
    while (at < count && ev[at].SampleIndex < a.SampleIndex) ++at;
    std::copy_backward(ev + at, ev + count, ev + count + 1);
    ev[at] = a;
    ++count;
  }
  return count;
}

int32_t GhostPlaceOf(int32_t index) {
  const AnalysisContext& c = Context();
  const int32_t panel = PanelIndex(c);
  return index > panel + PulseSamples(c) ? 2 * index - panel : -1;
}

int32_t GhostPlace(const EventRecord& e) {
  return (e.Flags & kFlagReflectiveMeasure) != 0 ? GhostPlaceOf(e.SampleIndex) : -1;
}

int32_t HighestSample(const EventRecord& e) {
  const AnalysisContext& c = Context();
  const int32_t from = std::clamp(e.SampleIndex, 0, c.PointCount - 1);
  const int32_t to = std::clamp(int32_t(e.EndIndex), from, c.PointCount - 1);
  return *std::max_element(c.Samples + from, c.Samples + to + 1);
}

bool HeldOnCeiling(const EventRecord& e) {
  const AnalysisContext& c = Context();
  const int32_t ceiling = PartCeiling();
  const int32_t from = std::clamp(e.SampleIndex, 0, c.PointCount - 1);
  const int32_t to = std::clamp(int32_t(e.EndIndex), from, c.PointCount - 1);
  const int32_t held = int32_t(std::count_if(c.Samples + from, c.Samples + to + 1,
                                             [&](uint16_t v) { return v >= ceiling - kClipBand; }));
  return held >= std::max(2, PulseSamples(c) / 2);
}

bool AtGhostPlace(const EventRecord* ev, int32_t count, int32_t index, int32_t tolerance, int32_t top) {
  return GhostPlaceNear(ev, count, index, tolerance, top) >= 0;
}

namespace {

// The reflections among the first `count` events whose ghost may lie within `tolerance` of
// `index`: fn(j) for each; stops where fn returns true.
template <class Fn>
void ForEachGhostSourceNear(const EventRecord* ev, int32_t count, int32_t index, int32_t tolerance, int32_t top,
                            Fn fn) {
  const int32_t pulse = PulseSamples(Context());
  auto ghostOf = [&](int32_t j, int32_t at, int32_t within) {
    const int32_t place = GhostPlace(ev[j]);
    return place >= 0 && std::abs(at - place) <= within;
  };
  // Two tops clipped on the receiver's ceiling differ by its noise only: neither shows the other
  // lower, and a ghost, its source's light sent back twice more, lies far below it.
  auto above = [&](int32_t j) { return top < 0 || HighestSample(ev[j]) > top + kClipBand; };
  for (int32_t j = 0; j < count; ++j) {
    if (!ghostOf(j, index, tolerance) || !above(j)) continue;
    // A ghost, its foot within a pulse of its place, sends out no ghost of its own that any trace
    // shows: its light is down twice over.
    bool itselfGhost = false;
    for (int32_t i = 0; i < j && !itselfGhost; ++i) itselfGhost = ghostOf(i, ev[j].SampleIndex, pulse);
    if (!itselfGhost && fn(j)) return;
  }
}

// The fibre's level at reflection `e`'s start: that of the fibre before it where its markers
// hold one (its deviation into `deviation`), else the sample there.
double FootLevel(const EventRecord& e, double* deviation = nullptr) {
  const AnalysisContext& c = Context();
  const int32_t a = e.ReflMarkers[0], b = e.ReflMarkers[1];
  if (a >= 0 && b - a >= kMinFitSamples && b < c.PointCount) {
    const FittedLine fibre = FitLineOver(a, b, c.Samples, c.PointCount);
    if (deviation) *deviation = fibre.deviation;
    return fibre.At(e.SampleIndex);
  }
  if (deviation) *deviation = 0;
  return double(c.Samples[std::clamp(e.SampleIndex, 0, c.PointCount - 1)]);
}

// The most the ghost of reflection `e` can stand over the backscatter where it shows (at level
// `there`), in level units. Its light is reflected once more by the launch (at most all of it)
// and once more by the reflection itself, whose reflectance is its reflected power x over the
// fibre's backscatter times the pulse's backscatter coefficient B, and crosses the fibre up to it
// twice more (at most all of it gets through). Over the backscatter at the reflection that is
// x * x * B; the backscatter where the ghost shows is lower by the fibre and the events between.
// A top held on the receiver's ceiling shows no x: unbounded.
double GhostHeightBound(const EventRecord& e, double there) {
  if (HeldOnCeiling(e)) return INFINITY;
  const int32_t top = HighestSample(e);
  const double foot = FootLevel(e);
  const double x = ShareAbove(double(top) - foot);
  const double coefficient = std::pow(10.0, -double(Detect.BackscatterLevel) / 10000.0);
  const double fallen = std::pow(10.0, std::max(foot - there, 0.0) / 5000.0);
  return 5000.0 * std::log10(1.0 + std::max(x, 0.0) * std::max(x, 0.0) * coefficient * fallen);
}

}  // namespace

int32_t GhostPlaceNear(const EventRecord* ev, int32_t count, int32_t index, int32_t tolerance, int32_t top) {
  int32_t place = -1;
  ForEachGhostSourceNear(ev, count, index, tolerance, top, [&](int32_t j) {
    place = GhostPlace(ev[j]);
    return true;
  });
  return place;
}

bool HigherThanAnyGhost(const EventRecord* ev, int32_t k, int32_t tolerance) {
  const EventRecord& e = ev[k];
  double deviation = 0;
  const double foot = FootLevel(e, &deviation);
  const int32_t top = HighestSample(e);
  const double height = double(top) - foot - kPeakSigmas * std::max(deviation, 1.0);
  bool higher = true;
  ForEachGhostSourceNear(ev, k, e.SampleIndex, tolerance, top, [&](int32_t j) {
    higher = height > GhostHeightBound(ev[j], foot);
    return !higher;
  });
  return higher;
}

namespace {

// Where the reflection `ev[k]` holds a ghost's bump before its own rise: the first sample of that
// rise, else -1. The bump must sink back by more than the fibre's noise before the top.
int32_t FootBehindGhost(const EventRecord* ev, int32_t k, int32_t guard) {
  const AnalysisContext& c = Context();
  const uint16_t* s = c.Samples;
  const EventRecord& g = ev[k];
  const int32_t a = g.ReflMarkers[0], b = g.ReflMarkers[1], from = g.SampleIndex;
  const int32_t to = std::min(int32_t(g.EndIndex), c.PointCount - 1);
  if (!(a >= 0 && b - a >= kMinFitSamples && b <= from && from < to)) return -1;
  // Bumps, dips and rises last a pulse: where a pulse spans several samples, each is read as the
  // median of itself and its neighbours, so that a spike on a flat top makes none of them.
  const bool smooth = PulseSamples(c) >= kMinFootPulseSamples;
  auto level = [&](int32_t i) {
    if (!smooth || i <= 0 || i + 1 >= c.PointCount) return int32_t(s[i]);
    const int32_t x = s[i - 1], y = s[i], z = s[i + 1];
    return std::max(std::min(x, y), std::min(std::max(x, y), z));
  };
  int32_t peak = from;
  for (int32_t i = from + 1; i <= to; ++i)
    if (level(i) > level(peak)) peak = i;
  if (peak <= from + 1) return -1;
  // Walking back down the rise from the top, the lowest sample until the trace stands above it
  // by more than the noise again.
  const double rise = kFootSigmas * std::max(FitLineOver(a, b, s, c.PointCount).deviation, 1.0);
  int32_t dip = peak - 1, i = peak - 1;
  for (; i > from; --i) {
    if (level(i) < level(dip)) dip = i;
    else if (double(level(i)) - double(level(dip)) > rise) break;
  }
  if (i <= from) return -1;
  int32_t bump = level(from);
  for (int32_t j = from + 1; j < dip; ++j) bump = std::max(bump, level(j));
  if (!AtGhostPlace(ev, k, from, guard, bump)) return -1;
  return dip + 1;
}

// How closely a reflection's start and the place of a ghost are told apart: a quarter pulse and
// a sample (a sample off in the ghost's source's start is two at its place).
int32_t StartTolerance(int32_t pulse) { return pulse / 4 + 1; }

// A step under a ghost's bump, told from the ghost by their shapes: the trace over [from, to]
// fitted as one fibre line, the pulse of a reflection starting at g (a rectangle a pulse long
// through the receiver), the ghost's own pulse at `echo` where g lies elsewhere (a reflection of
// the fibre's own at a ghost's place holds both), and a step's edge starting at e, no earlier than
// g. A reflection of the fibre's own has its loss on its own start (e = g); a ghost, the light of
// an earlier reflection, has none, and a step behind it is the fibre's. Returns the best fit's e
// and step, and how far it stands out of the best fit with e = g, squared, in standard errors.
struct BumpAndStep {
  int32_t at = -1;
  double step = 0, sigmas2 = 0;
};

BumpAndStep StepUnderBump(const uint16_t* s, const FittedLine& fibre, int32_t from, int32_t to, int32_t start,
                          int32_t echo, int32_t pulse, int32_t reach, const std::vector<double>& taus) {
  const int32_t len = to - from + 1;
  if (len < 4 * kMinFitSamples) return {};
  const size_t size = size_t(len);
  // Every shape is fitted with the line taken out: projected off the span of 1 and x.
  const double mx = (len - 1) / 2.0;
  double sxx = 0;
  for (int32_t i = 0; i < len; ++i) sxx += (i - mx) * (i - mx);
  auto project = [&](std::vector<double>& v) {
    double mean = 0, sx = 0;
    for (int32_t i = 0; i < len; ++i) mean += v[size_t(i)], sx += (i - mx) * v[size_t(i)];
    mean /= len;
    const double slope = sx / sxx;
    for (int32_t i = 0; i < len; ++i) v[size_t(i)] -= mean + slope * (i - mx);
  };
  auto dot = [&](const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0;
    for (int32_t i = 0; i < len; ++i) sum += a[size_t(i)] * b[size_t(i)];
    return sum;
  };
  // Light adds up in power, not in dB: the trace is fitted as power against the fibre's line
  // before, on which a pulse of constant power sinks as that line rises.
  std::vector<double> y(size), weight(size);
  for (int32_t i = 0; i < len; ++i) {
    y[size_t(i)] = std::pow(10.0, (double(s[from + i]) - fibre.At(from + i)) / 5000.0);
    weight[size_t(i)] = std::pow(10.0, (fibre.At(start) - fibre.At(from + i)) / 5000.0);
  }
  project(y);
  const double yy = dot(y, y);
  const int32_t apart = StartTolerance(pulse);
  const int32_t gFirst = std::max(from + kMinFitSamples, start - apart), gLast = start + apart;
  const int32_t eLast = std::min(gLast + reach, to - pulse - kMinFitSamples);
  if (gLast > eLast) return {};
  // Places are tried a sixteenth of a pulse apart at most: the event is wanted within a pulse,
  // and the work stays bounded on long pulses.
  const int32_t stride = std::max(1, pulse / 16);
  BumpAndStep out;
  double best = INFINITY, bestSame = INFINITY;
  for (double tau : taus) {
    // A pulse through a receiver of time constant t, starting at g.
    auto pulseAt = [&](int32_t g, double t) {
      const ReceivedPulse received(pulse, t);
      std::vector<double> b(size);
      for (int32_t i = 0; i < len; ++i) b[size_t(i)] = received(from + i - g) * weight[size_t(i)];
      return b;
    };
    // The tried time constants are steps apart: the change of the pulse with a slightly slower
    // receiver is fitted too, so that the remaining misfit of its rise and fall draws no edge.
    auto shapes = [&](int32_t g, std::vector<double>* b, std::vector<double>* slower) {
      *b = pulseAt(g, tau);
      if (tau > 0) {
        *slower = pulseAt(g, tau * kSlowerReceiver);
        for (size_t i = 0; i < size; ++i) (*slower)[i] -= (*b)[i];
        project(*slower);
      }
      project(*b);
    };
    const std::vector<double> edgeShape = EdgeShape(pulse, tau);
    std::vector<double> ghost = pulseAt(echo, tau);
    project(ghost);
    std::vector<std::vector<double>> edges;
    for (int32_t e = gFirst; e <= eLast; e += stride) {
      std::vector<double> r(size);
      for (int32_t i = 0; i < len; ++i) {
        const int32_t k = from + i - e;
        r[size_t(i)] = k < 0 ? 0.0 : k < int32_t(edgeShape.size()) ? edgeShape[size_t(k)] : 1.0;
      }
      project(r);
      edges.push_back(std::move(r));
    }
    for (int32_t g = gFirst; g <= gLast; g += stride) {
      std::vector<double> b, slower;
      shapes(g, &b, &slower);
      // Columns: this pulse, its change with the receiver, the ghost's pulse (where g lies off the
      // ghost's place), the edge. Both pulses are of positive power.
      std::vector<const std::vector<double>*> cols = {&b};
      if (tau > 0) cols.push_back(&slower);
      const int ownCols = int(cols.size());
      for (int withGhost = 0; withGhost < 2; ++withGhost) {
        if (withGhost && g == echo) break;
        cols.resize(size_t(ownCols));
        if (withGhost) cols.push_back(&ghost);
        const int k = int(cols.size()) + 1;
        double m0[4][4] = {}, v0[4] = {};
        for (int p = 0; p + 1 < k; ++p) {
          v0[p] = dot(*cols[size_t(p)], y);
          for (int q = p; q + 1 < k; ++q) m0[p][q] = m0[q][p] = dot(*cols[size_t(p)], *cols[size_t(q)]);
        }
        for (int32_t e = g; e <= eLast; e += stride) {
          const std::vector<double>& r = edges[size_t((e - gFirst) / stride)];
          double m[4][4], v[4], beta[4] = {};
          std::copy(&m0[0][0], &m0[0][0] + 16, &m[0][0]);
          std::copy(v0, v0 + 4, v);
          for (int p = 0; p + 1 < k; ++p) m[p][k - 1] = m[k - 1][p] = dot(*cols[size_t(p)], r);
          m[k - 1][k - 1] = dot(r, r);
          v[k - 1] = dot(r, y);
          double mm[4][4], vv[4];
          std::copy(&m[0][0], &m[0][0] + 16, &mm[0][0]);
          std::copy(v, v + 4, vv);
          if (!SolveSmall(k, mm, vv, beta) || !(beta[0] > 0) || (withGhost && !(beta[k - 2] > 0))) continue;
          // The residual of these amplitudes as they are, not as the exact solution's would be.
          double residual = yy;
          for (int p = 0; p < k; ++p) {
            residual -= 2 * beta[p] * v[p];
            for (int q = 0; q < k; ++q) residual += beta[p] * m[p][q] * beta[q];
          }
          if (e == g) bestSame = std::min(bestSame, residual);
          if (residual < best) best = residual, out.at = e, out.step = -beta[k - 1];
        }
      }
    }
  }
  if (out.at < 0 || !std::isfinite(bestSame)) return {};
  out.sigmas2 = (bestSame - best) / std::max(best / (len - 8.0), 1e-12);
  return out;
}

}  // namespace

int32_t StepsUnderGhosts(EventRecord* ev, int32_t count) {
  const AnalysisContext& c = Context();
  const int32_t n = c.PointCount;
  const uint16_t* s = c.Samples;
  if (!s || n <= 0) return count;
  const int32_t pulse = PulseSamples(c);
  const int32_t guard = pulse + std::max(Detect.PulseWindow, pulse);  // the ghost's pulse and response
  // A line falling faster than the steepest fibre lies on a receiver still recovering.
  auto fibre = [&](const FittedLine& l) {
    return -l.slope <= SteepestFibreFall(c.SampleSpacing) + 3.0 * SlopeError(l.deviation, double(l.to - l.from + 1));
  };
  auto fit = [&](int32_t a, int32_t b, FittedLine* line) {
    if (a < 0 || b >= n || b - a < kMinFitSamples) return false;
    *line = FitLineOver(a, b, s, n);
    return true;
  };
  const std::vector<double> taus = ResponseTaus(c, pulse);
  for (int32_t k = 1; k + 1 < count; ++k) {
    EventRecord& g = ev[k];
    if (g.Code != kCodeReflective) continue;
    // A reflection's rise never dips: where the trace sinks back out of a ghost's bump before
    // rising to the top, a reflection of the fibre's own starts behind the ghost and the
    // detection took both for one. The event is that reflection.
    if (const int32_t foot = FootBehindGhost(ev, k, guard); foot > g.SampleIndex) {
      g.SampleIndex = foot;
      continue;
    }
    const int32_t echo = GhostPlaceNear(ev, k, g.SampleIndex, guard, HighestSample(g));
    if (echo < 0 || HigherThanAnyGhost(ev, k, guard)) continue;
    // A step or a reflection (no ghost itself, its foot off a ghost's place by more than a pulse)
    // found just before it, the ghost within its edge or tail and the receiver's response: that
    // is the fibre's event, and the ghost goes. So where a step lies just behind it, if its foot
    // lies within half a pulse of the ghost's place (two samples at least: a sample off in the
    // source's start is two at its ghost): a reflection of the fibre's own a little further off
    // may have a step on its tail.
    const EventRecord& p = ev[k - 1];
    const bool fibreEventBefore =
        IsStep(p.Code) || (k > 1 && p.Code == kCodeReflective && !AtGhostPlace(ev, k - 1, p.SampleIndex, pulse));
    if ((fibreEventBefore && g.SampleIndex - p.SampleIndex <= 2 * guard) ||
        (IsStep(ev[k + 1].Code) && ev[k + 1].SampleIndex - g.SampleIndex <= 2 * guard &&
         AtGhostPlace(ev, k, g.SampleIndex, std::max(pulse / 2, 2), HighestSample(g)))) {
      std::copy(ev + k + 1, ev + count, ev + k);
      --count;
      --k;
      continue;
    }
    // The fibre either side, from the previous event's tail to the next event, a guard clear of
    // the ghost.
    const int32_t at = g.SampleIndex;
    FittedLine before, after;
    if (!fit(std::max(int32_t(ev[k - 1].EndIndex) + 1, at - kMaxRangeSamples), at - guard, &before) ||
        !fibre(before)) {
      // No fibre between the ghost and the clipped reflection before it, which sends it out: the
      // ghost lies on the tail of a receiver recovering slowly from its overload, and goes.
      const int32_t source = GhostPlace(p);
      if (source >= 0 && std::abs(at - source) <= guard &&
          HighestSample(p) >= PartCeiling() - kClipBand) {
        std::copy(ev + k + 1, ev + count, ev + k);
        --count;
        --k;
      }
      continue;
    }
    // A ghost's light comes back no earlier than its place (as closely as the starts are placed):
    // a rise starting further before it is a reflection of the fibre's own.
    if (at < echo - StartTolerance(pulse)) continue;
    if (!fit(at + guard, std::min(ev[k + 1].SampleIndex - 2, at + kMaxRangeSamples), &after)) continue;
    const double step = before.At(at) - after.At(at);
    const double error = std::hypot(before.ErrorAt(at), after.ErrorAt(at));
    if (std::abs(step) <= std::max(3.0 * error, double(c.NonReflectiveThreshold))) continue;
    // The step lies where the trace leaves the fibre before it the step's way: before the ghost
    // rises, or behind the ghost's pulse and response where the trace is back on that fibre first
    // (nearer it than the fibre after). A step inside the ghost's bump is left to the ghost's own
    // measurement.
    auto stepsAt = [&](int32_t edge) { return edge >= 0 && (double(s[edge]) < before.At(edge)) == (step > 0); };
    // Whether the trace over [a, b) lies nearer the fibre before the ghost than the fibre after.
    auto nearerBefore = [&](int32_t a, int32_t b) {
      double mean = 0;
      for (int32_t i = a; i < b; ++i) mean += double(s[i]);
      mean /= double(b - a);
      return std::abs(mean - before.At((a + b) / 2)) < std::abs(mean - after.At((a + b) / 2));
    };
    const int32_t from = at + guard;
    int32_t edge = WhereTraceLeavesLine(s, n, c.NoiseLevel, before.from, before.to, before.to + 1, at + 1);
    int32_t afterFrom = after.from;
    // A gain's edge before the ghost may be the ghost's own rise: where the fibre just behind the
    // ghost is still the fibre before it, the step lies further on.
    if (!stepsAt(edge) || nearerBefore(from, std::min(from + std::max(pulse, kMinFitSamples), after.to))) {
      edge = WhereTraceLeavesLine(s, n, c.NoiseLevel, before.from, before.to, from, after.to - kMinFitSamples);
      if (!stepsAt(edge) || edge == from || !nearerBefore(from, edge)) {
        // The step lies inside the bump. Where the bump starts at the ghost's place, as closely as
        // the two starts are placed, the shapes tell whether it starts behind it; a reflection
        // starting off that place is the fibre's own, its loss on its start. The fibre just
        // before the bump is the reference (the fibre before may have started on an earlier
        // reflection's tail).
        const int32_t near = std::max(before.from, at - 2 * guard);
        FittedLine fibre;
        if (std::abs(at - echo) > StartTolerance(pulse) || !fit(near, before.to, &fibre)) continue;
        const BumpAndStep under =
            StepUnderBump(s, fibre, near, std::min(after.to, at + 3 * guard), at, echo, pulse, guard, taus);
        if (under.at - at <= pulse / 2 || under.step * step <= 0 ||
            under.sigmas2 <= kOwnStepSigmas * kOwnStepSigmas)
          continue;
        edge = under.at;
      }
      // The fibre after the step starts past its edge.
      afterFrom = std::min(std::max(after.from, edge + guard), after.to - kMinFitSamples);
    }
    g.Code = step > 0 ? kCodeLoss : kCodeGain;
    g.Flags &= ~uint32_t(kFlagReflectiveMeasure);
    std::fill(std::begin(g.ReflMarkers), std::end(g.ReflMarkers), 0);
    g.SampleIndex = edge;
    g.SpliceMarkers[0] = before.from;
    g.SpliceMarkers[1] = std::min(before.to, edge - 1);
    g.SpliceMarkers[2] = afterFrom;
    g.SpliceMarkers[3] = after.to;
  }
  return count;
}

int32_t LossesOnAClippedFall(EventRecord* ev, int32_t count) {
  const AnalysisContext& c = Context();
  const int32_t n = c.PointCount;
  const uint16_t* s = c.Samples;
  if (!s || n <= 0) return count;
  const int32_t pulse = PulseSamples(c), window = std::max(Detect.PulseWindow, pulse);
  const int32_t ceiling = PartCeiling();
  int32_t out = 0;
  for (int32_t k = 0; k < count; ++k) {
    const EventRecord& e = ev[k];
    if (out > 0 && e.Code == kCodeLoss && e.SampleIndex >= 0 && e.SampleIndex < n) {
      EventRecord& p = ev[out - 1];
      const int32_t a = p.ReflMarkers[0], b = p.ReflMarkers[1], at = e.SampleIndex;
      if ((p.Code == kCodeReflective || p.Code == kCodeEnd) && a >= 0 && b - a >= kMinFitSamples &&
          b < p.SampleIndex && p.SampleIndex < at) {
        // The reflection's top held flat at the receiver's ceiling (that of this trace is not
        // always known: a clipped top is flat to the last unit), and the loss within a window of it.
        const int32_t top = *std::max_element(s + p.SampleIndex, s + at + 1);
        int32_t held = 0, lastHeld = -1;
        for (int32_t i = p.SampleIndex; i <= at; ++i)
          if (s[i] >= std::min(top, ceiling) - kClipBand) ++held, lastHeld = i;
        const FittedLine fibre = FitLineOver(a, b, s, n);
        const double noise = fibre.MeanErrorAt(1, at);
        const int32_t later = std::min(at + window, n - 1);
        const double fall = double(s[at]) - MeanLevel(later, std::min(later + window - 1, n - 1), s, n);
        if (held >= std::max(2, pulse / 2) && at - lastHeld <= window &&
            double(s[at]) - fibre.At(at) > kFootSigmas * noise && fall > kFallDb) {
          JoinStep(p, e);
          continue;
        }
      }
    }
    ev[out++] = e;
  }
  return out;
}

int32_t ReflectionsFoundAsSteps(EventRecord* ev, int32_t count) {
  const AnalysisContext& c = Context();
  const int32_t n = c.PointCount;
  const uint16_t* s = c.Samples;
  const int32_t pulse = PulseSamples(c);
  if (!s || n <= 0 || pulse < kMinShapePulseSamples) return count;
  const std::vector<double> taus = ResponseTaus(c, pulse);
  // The edge is the running sum of the pulse fitted with it: it reaches the new level on the
  // pulse's last sample. The pulse through the receiver, over the edge's samples (it has settled
  // with the edge).
  std::vector<std::vector<double>> edges, pulses;
  for (double tau : taus) {
    edges.push_back(EdgeShape(pulse - 1, tau));
    const ReceivedPulse received(pulse, tau);
    std::vector<double> shape(edges.back().size());
    for (size_t j = 0; j < shape.size(); ++j) shape[j] = received(int32_t(j));
    pulses.push_back(std::move(shape));
  }
  const int32_t stride = std::max(1, pulse / 16);
  // Whether step k, with the fibre after it over [a2, b2], is a reflection; if so, it becomes one.
  auto becomesReflection = [&](int32_t k, int32_t a2, int32_t b2) {
    EventRecord& e = ev[k];
    const int32_t x = e.SampleIndex, b0 = e.SpliceMarkers[0];
    if (!(b0 >= 0 && x - b0 >= kMinFitSamples && b2 < n && a2 - x >= pulse && b2 - a2 >= kMinFitSamples)) return false;
    const int32_t gFirst = std::max(b0 + kMinFitSamples, x - 2 * pulse), gLast = std::min(x + pulse / 2, a2 - pulse);
    // Near the noise the trace bends off any line: the fibre before and the edge stand clear of
    // it, and the fibre after on the whole.
    if (gFirst > gLast || *std::min_element(s + b0, s + a2) <= c.NoiseLevel ||
        MeanLevel(a2, b2, s, n) <= c.NoiseLevel)
      return false;
    const FittedLine after = FitLineOver(a2, b2, s, n);
    // The pulse adds up the fibre's light in power: across the edge the level moves from the
    // fibre before to the fibre after by the edge's share of their power, not of their dB.
    const double change = after.At(x) - FitLineOver(b0, x - 1, s, n).At(x);
    // Over a short pulse the median is of fewer samples than two spikes could lift: where the
    // fibre's level does not change across the event either (no spike changes it), it stays a
    // step, and one too small to keep.
    const int32_t width = pulse / 2 >= kSpikeProofMedian ? pulse / 2 : kMinMedianSamples;
    if (width < kSpikeProofMedian && std::abs(change) < std::max(c.NonReflectiveThreshold, 1)) return false;
    const double ratio = std::pow(10.0, change / 5000.0);
    const double scale = std::abs(ratio - 1.0) > 1e-9 ? 1.0 / std::log(ratio) : 0.0;
    std::vector<std::vector<double>> shares;
    for (const std::vector<double>& edge : edges) {
      std::vector<double> share(edge.size());
      for (size_t j = 0; j < edge.size(); ++j)
        share[j] = scale != 0 ? std::log(1.0 - edge[j] + edge[j] * ratio) * scale : edge[j];
      shares.push_back(std::move(share));
    }
    // Behind a settled edge the trace is fitted by the fibre after alone.
    std::vector<double> settled(size_t(a2 - gFirst) + 1, 0.0);
    for (int32_t i = a2 - 1; i >= gFirst; --i)
      settled[size_t(i - gFirst)] = settled[size_t(i - gFirst) + 1] + std::pow(double(s[i]) - after.At(i), 2);
    // Every fit runs over [b0, b2]: the fibre before up to the place tried, the edge and the pulse
    // from there to the fibre after, which is the same for all.
    struct Fit {
      double residual = INFINITY;
      int32_t at = -1;
      size_t shape = 0;
    } bump;
    for (int32_t g = gFirst; g <= gLast; g += stride) {
      const FittedLine before = FitLineOver(b0, g - 1, s, n);
      const double lineResidual = before.deviation * before.deviation * double(g - 1 - b0 - 1);
      for (size_t t = 0; t < taus.size(); ++t) {
        const int32_t span = std::min(int32_t(shares[t].size()), a2 - g);
        double rr = settled[size_t(g + span - gFirst)], rp = 0, pp = 0;
        for (int32_t j = 0; j < span; ++j) {
          const int32_t i = g + j;
          const double level = before.At(i), p = pulses[t][size_t(j)];
          const double r = double(s[i]) - level - (after.At(i) - level) * shares[t][size_t(j)];
          rr += r * r, rp += r * p, pp += p * p;
        }
        if (pp > 0 && rp > 0 && lineResidual + rr - rp * rp / pp < bump.residual)
          bump = {lineResidual + rr - rp * rp / pp, g, t};
      }
    }
    if (bump.at < 0) return false;
    // A step's edge moves from one fibre's level to the other's and never stands above both: a
    // reflected pulse does, from its start on. The median of half a pulse's samples is asked,
    // so that a spike or two lift none (of three samples where half a pulse is fewer than five:
    // a short pulse stands above both fibres for only a few). Both fibres have one fibre's slope:
    // the level after, from its own stretch, carries no slope of its few samples back to the edge.
    const FittedLine before = FitLineOver(b0, bump.at - 1, s, n);
    // A ghost's pulse on or near a step's edge is the light of an earlier reflection; the step is
    // the fibre's. A pulse there is a reflection only where it stands out by more than the
    // highest such ghost can.
    double ghost = 0;
    ForEachGhostSourceNear(ev, k, bump.at, 2 * pulse, -1, [&](int32_t j) {
      ghost = std::max(ghost, GhostHeightBound(ev[j], before.At(bump.at)));
      return false;
    });
    const int32_t afterCount = b2 - a2 + 1;
    double offset = 0;
    for (int32_t i = a2; i <= b2; ++i) offset += double(s[i]) - before.At(i);
    offset /= afterCount;
    const double slopeError = SlopeError(std::max(before.deviation, 1.0), double(bump.at - b0));
    const double afterError = std::max(after.deviation, 1.0) / std::sqrt(double(afterCount));
    // The pulse's top: from its start to half a pulse and the receiver's lag on.
    const int32_t top = std::min(a2, bump.at + pulse / 2 + int32_t(std::ceil(taus[bump.shape])) + width);
    std::vector<double> over(static_cast<size_t>(width));
    auto medianOver = [&](int32_t from, double lift) {
      for (int32_t i = from; i < from + width; ++i) over[size_t(i - from)] = double(s[i]) - before.At(i) - lift;
      std::nth_element(over.begin(), over.begin() + width / 2, over.end());
      return over[size_t(width / 2)];
    };
    // Real fibre is no white noise: its backscatter wanders off a straight line over many samples,
    // which no average takes away. The medians of the fibre before, window by window, show how far;
    // fibre too short to show it (four windows, of five samples at least) says nothing of the
    // event either.
    double spread = 0;
    int32_t windows = 0;
    // A reflected pulse also stands higher than the fibre before ever does over a window.
    double highest = 0;
    for (int32_t i = b0; i + width <= bump.at; i += width, ++windows) {
      const double median = medianOver(i, 0.0);
      spread += median * median;
      highest = std::max(highest, median);
    }
    if (bump.at - b0 < kMinSpreadWindows * std::max(width, kSpikeProofMedian)) return false;
    const double windowNoise =
        std::max(1.25 * std::max(before.deviation, 1.0) / std::sqrt(double(width)), std::sqrt(spread / windows));
    bool stands = false;
    int32_t peak = bump.at;
    for (int32_t w = bump.at; w + width <= top && !stands; w += std::max(width / 4, 1)) {
      const double median = medianOver(w, std::max(offset, 0.0));
      const int64_t mid = w + width / 2;
      const double lineError = offset > 0 ? std::hypot(afterError, slopeError * std::abs(mid - (a2 + b2) / 2.0))
                                          : before.ErrorAt(mid);
      stands = median - ghost > kPeakSigmas * std::hypot(windowNoise, lineError) && median > highest;
    }
    if (!stands) return false;
    for (int32_t i = bump.at; i < top; ++i)
      if (s[i] > s[peak]) peak = i;
    e.Code = kCodeReflective;
    e.Flags |= kFlagReflectiveMeasure;
    e.SampleIndex = bump.at;
    e.EndIndex = uint32_t(std::max(int32_t(e.EndIndex), std::min(bump.at + pulse, a2)));
    e.SpliceMarkers[1] = bump.at - 1;
    e.ReflMarkers[0] = b0;
    e.ReflMarkers[1] = bump.at - 1;
    e.ReflMarkers[2] = peak;
    e.SpliceMarkers[2] = a2;
    e.SpliceMarkers[3] = b2;
    return true;
  };
  for (int32_t k = 0; k < count; ++k) {
    if (!IsStep(ev[k].Code)) continue;
    // A reflection too faint for the detection's thresholds may also be found as its rise and its
    // fall: a gain and, within a pulse and a half (the fall is found up to half a pulse late), a
    // loss. The two are then tried as one event, with the fibre after the loss.
    if (ev[k].Code == kCodeGain && k + 1 < count && ev[k + 1].Code == kCodeLoss &&
        ev[k + 1].SampleIndex - ev[k].SampleIndex <= pulse + pulse / 2 &&
        becomesReflection(k, ev[k + 1].SpliceMarkers[2], ev[k + 1].SpliceMarkers[3])) {
      ev[k].EndIndex = std::max(ev[k].EndIndex, ev[k + 1].EndIndex);
      std::copy(ev + k + 2, ev + count, ev + k + 1);
      --count;
      continue;
    }
    becomesReflection(k, ev[k].SpliceMarkers[2], ev[k].SpliceMarkers[3]);
  }
  return count;
}

int32_t StepsOnAnEdgesTail(EventRecord* ev, int32_t count) {
  const AnalysisContext& c = Context();
  const int32_t n = c.PointCount;
  const uint16_t* s = c.Samples;
  if (!s || n <= 0) return count;
  const int32_t pulse = PulseSamples(c);
  int32_t out = 0;
  for (int32_t k = 0; k < count; ++k) {
    const EventRecord& e = ev[k];
    if (out > 0 && IsStep(e.Code) && ev[out - 1].Code == e.Code) {
      EventRecord& p = ev[out - 1];
      const int32_t x = e.SampleIndex;
      // The level's rate of change, in the step's direction (a fall for a loss), from the end of
      // the edge before (its pulse at least, wherever the placement moved it) to the step's place,
      // and as long again from it, short of the next event.
      const int32_t w = x - std::max(int32_t(p.EndIndex), p.SampleIndex + pulse);
      const int32_t next = NextEvent(ev, k, count);
      const int32_t freeTo = next < count ? ev[next].SampleIndex : n;
      if (w >= kMinFitSamples && w <= 2 * pulse && x + w <= freeTo) {
        const FittedLine before = FitLineOver(x - w, x - 1, s, n), from = FitLineOver(x, x + w - 1, s, n);
        const double sign = e.Code == kCodeLoss ? -1.0 : 1.0;
        const double slowing = sign * (before.slope - from.slope);
        const double error = std::hypot(SlopeError(std::max(before.deviation, 1.0), w),
                                        SlopeError(std::max(from.deviation, 1.0), w));
        if (slowing > kDepartureSigmas * error) {
          JoinStep(p, e);
          continue;
        }
      }
    }
    ev[out++] = e;
  }
  return out;
}

// Two reflections whose pulses start less than a pulse apart overlap into one top: no trace can
// tell them apart, and the detection's windows, short for a fast receiver, may have cut a
// reflection's rise or top off as one of its own. Each such pair is one reflection, from the
// first one's start to the second one's end, peaking at the higher of the two peaks.
int32_t MergeReflectionsWithinAPulse(EventRecord* ev, int32_t count) {
  const AnalysisContext& c = Context();
  const uint16_t* s = c.Samples;
  const int32_t n = c.PointCount;
  if (!s || n <= 0) return count;
  const int32_t pulse = PulseSamples(c);
  int32_t out = 0;
  for (int32_t k = 0; k < count; ++k) {
    EventRecord& e = ev[k];
    if (out > 0) {
      EventRecord& p = ev[out - 1];
      if (p.Code == kCodeReflective && e.Code == kCodeReflective && e.SampleIndex - p.SampleIndex < pulse) {
        const int32_t a = p.ReflMarkers[2], b = e.ReflMarkers[2];
        if (b >= 0 && b < n && (a < 0 || a >= n || s[b] > s[a])) p.ReflMarkers[2] = b;
        p.EndIndex = std::max(p.EndIndex, e.EndIndex);
        p.SpliceMarkers[2] = e.SpliceMarkers[2];
        p.SpliceMarkers[3] = e.SpliceMarkers[3];
        continue;
      }
    }
    ev[out++] = e;
  }
  return out;
}

bool IsImpulse(const EventRecord& e) {
  const AnalysisContext& c = Context();
  const uint16_t* s = c.Samples;
  const int32_t n = c.PointCount;
  const int32_t pulse = PulseSamples(c);
  const int32_t a = e.ReflMarkers[0], b = e.ReflMarkers[1], peak = e.ReflMarkers[2];
  if (!s || n <= 0 || !(a >= 0 && b < peak && peak < n) || s[peak] <= c.NoiseLevel) return false;
  // Too little fibre before it (a step right before): the fibre after it is the line.
  int32_t lineFrom = a, lineTo = b;
  if (b - a < kMinFitSamples) {
    lineFrom = e.SpliceMarkers[2], lineTo = e.SpliceMarkers[3];
    if (!(lineFrom > peak && lineTo - lineFrom >= kMinFitSamples && lineTo < n)) return false;
  }
  const FittedLine line = FitLineOver(lineFrom, lineTo, s, n);
  auto above = [&](int32_t i) { return double(s[i]) - line.At(i); };
  const double rise = kFootSigmas * std::max(line.deviation, 1.0);
  int32_t from = peak, to = peak;
  while (from - 1 > b && above(from - 1) > rise) --from;
  while (to + 1 < n && above(to + 1) > rise) ++to;
  // Back on the line a pulse after it (a loss shows once the backscatter's fall is through).
  double after = 0;
  const int32_t settled = to + std::max(pulse, 1);
  for (int32_t i = settled; i < settled + kMinFitSamples && i < n; ++i) after += above(i) / kMinFitSamples;
  if (!(above(peak) > rise && settled + kMinFitSamples <= n && std::fabs(after) <= rise)) return false;
  if (pulse >= kMinFootPulseSamples) return 2 * (to - from + 1) <= pulse;
  // A pulse of a few samples is no narrower than a spike, but the receiver lets no light go
  // faster than its time constant: from the last sample above the fibre to the next, the light
  // above the fibre falls by no more than that decay, within the noise of the two samples. A
  // spike stands no longer than a pulse.
  if (to - from + 1 > pulse) return false;
  const double tau = ReceiverTau(c);
  if (!(tau > 0) || to + 1 >= n) return false;
  // The fibre's noise read robustly: spikes are what is judged here, and lift a deviation.
  std::vector<double> off;
  for (int32_t i = lineFrom; i <= lineTo; ++i) off.push_back(std::fabs(above(i)));
  std::nth_element(off.begin(), off.begin() + std::ptrdiff_t(off.size() / 2), off.end());
  const double sigma = std::max(kMadToDeviation * off[off.size() / 2], 1.0);
  // Light above the fibre, as a share of the fibre's, and its noise there.
  auto excess = [&](int32_t i) { return ShareAbove(above(i)); };
  auto spread = [&](int32_t i) { return sigma / kLevelsPerNeper * (1.0 + excess(i)); };
  // Whatever the receiver, a pulse stands at half its top or more for about as many samples as
  // it is long: a spike for fewer.
  int32_t wide = 0;
  for (int32_t i = std::max(from - 1, b + 1); i <= to + 1; ++i)
    wide += excess(i) + kFootSigmas * spread(i) >= excess(peak) / 2 ? 1 : 0;
  if (wide < int32_t(PulseLengthInSamples(c))) return true;
  const double decay = std::exp(-1.0 / tau);
  const double shortfall = decay * excess(to) - excess(to + 1);
  return shortfall > kFootSigmas * std::hypot(decay * spread(to), spread(to + 1));
}

int32_t DropImpulses(EventRecord* ev, int32_t count) {
  int32_t out = 0;
  for (int32_t k = 0; k < count; ++k) {
    // The front and the fibre's end are judged elsewhere.
    if (k > 0 && ev[k].Code == kCodeReflective && IsImpulse(ev[k])) continue;
    ev[out++] = ev[k];
  }
  return out;
}

// A reflection starts where the trace leaves the backscatter before it: walking back from the
// peak, the first sample that no longer stands out of that line's noise ends the foot. Its tail
// ends where the trace, walking on from the peak, stops falling by more than that noise from one
// sample to the next: the fibre after it is fitted from there on, never on the tail.
void PlaceReflections(EventRecord* ev, int32_t count) {
  const AnalysisContext& c = Context();
  const int32_t n = c.PointCount;
  const uint16_t* s = c.Samples;
  if (!s || n <= 0) return;
  // A pulse of a few samples leaves the foot to the sample the detection chose.
  const bool placeFoot = PulseSamples(c) >= kMinFootPulseSamples;
  const int32_t longestRise = LongestRise(c);
  for (int32_t k = 0; k < count; ++k) {
    EventRecord& e = ev[k];
    if (e.Code != kCodeReflective && e.Code != kCodeEnd) continue;
    const int32_t a = e.ReflMarkers[0], b = e.ReflMarkers[1], peak = e.ReflMarkers[2];
    if (!(a >= 0 && b - a >= kMinFitSamples && b < peak && peak < n)) continue;
    bool clear = true;
    for (int32_t i = a; i <= b && clear; ++i) clear = s[i] > c.NoiseLevel;
    if (!clear) continue;
    double slope = 0, level = 0;
    const double sigma = FitLine(a, b, s, n, &slope, &level);
    auto line = [&](int32_t i) { return level + slope * (i - a); };
    const double rise = kFootSigmas * std::max(sigma, 1.0);
    if (double(s[peak]) - line(peak) <= rise) continue;
    if (placeFoot) {
      // Walking back, the rise climbs to each next sample by more than the noise of the two (in
      // light above the fibre: the noise is the fibre's, however high the reflection), or, where
      // it settles or saturates, holds more of its top than its longest rise spreads evenly.
      // Noise wandering off the line extrapolated from the fibre does neither.
      auto excess = [&](int32_t i) { return ShareAbove(double(s[i]) - line(i)); };
      const double high = excess(peak) / double(std::max(longestRise, 1));
      const double climb = kFootSigmas * std::numbers::sqrt2 * ShareAbove(std::max(sigma, 1.0));
      auto inRise = [&](int32_t i) {
        return double(s[i]) - line(i) > rise && (excess(i) >= high || excess(i + 1) - excess(i) > climb);
      };
      // A reflection close behind another rises out of that one's tail: its foot lies behind the
      // event before it, and behind the lowest sample between the two tops.
      int32_t first = b;
      if (k > 0 && ev[k - 1].SampleIndex < peak) {
        const EventRecord& p = ev[k - 1];
        first = std::max(first, p.SampleIndex);
        const int32_t top = p.ReflMarkers[2];
        if ((p.Code == kCodeReflective || p.Code == kCodeEnd) && top > first && top < peak)
          first = int32_t(std::min_element(s + top, s + peak) - s);
      }
      int32_t foot = peak;
      while (foot > first && inRise(foot - 1)) --foot;
      // A foot further back than a pulse rises only says that noise wandering off the line
      // extrapolated from the fibre before kept above it: the found place stands.
      if (peak - foot > longestRise) foot = e.SampleIndex;
      if (foot != e.SampleIndex) e.SampleIndex = foot;
      e.SpliceMarkers[1] = std::min(e.SpliceMarkers[1], foot);
      e.ReflMarkers[1] = std::min(e.ReflMarkers[1], foot);
    }
    if (e.Code != kCodeReflective) continue;
    int32_t tail = peak;
    while (tail + 1 < n && double(s[tail]) - double(s[tail + 1]) > rise) ++tail;
    int32_t* m = e.SpliceMarkers;
    const int32_t next = k + 1 < count ? ev[k + 1].SampleIndex : n;
    if (m[2] < tail && tail + kMinFitSamples < std::min(m[3], next)) m[2] = tail;
    // A step on the shelf behind the tail: the shelf is the fibre after the reflection and before
    // the step, and neither range reaches over the other event, nor leaves part of the shelf out.
    // The detection ends such a reflection where its tail settled.
    const int32_t shelf = std::max(tail, int32_t(e.EndIndex));
    if (k + 1 < count && IsStep(ev[k + 1].Code) && (m[3] >= next || m[3] - m[2] < next - 1 - shelf) &&
        shelf + kMinFitSamples <= next) {
      m[2] = shelf;
      m[3] = next - 1;
      int32_t* after = ev[k + 1].SpliceMarkers;
      after[0] = shelf;
      after[1] = next - 1;
    }
  }
}

}  // namespace ondrix

namespace ondrix {

namespace {

// Fit ranges a measurement can use: before-range and after-range of straight fibre on either
// side of the event, inside the trace.
bool UsableRanges(const EventRecord& e, int32_t n) {
  const int32_t* m = e.SpliceMarkers;
  const bool splice = m[0] >= 0 && m[0] + 1 < m[1] && m[1] <= e.SampleIndex && e.SampleIndex <= m[2] &&
                      m[2] + 1 < m[3] && m[3] < n;
  if (!splice) return false;
  if (e.Code != kCodeReflective) return true;
  const int32_t* r = e.ReflMarkers;
  return r[0] >= 0 && r[0] + 1 < r[1] && r[1] <= e.SampleIndex && e.SampleIndex <= r[2] && r[2] < n;
}

}  // namespace

void FitHandAddedRanges(EventRecord* ev, int32_t count, const TraceElement& el) {
  const DataPointsHeader& dp = el.DataPoints;
  const int32_t n = int32_t(std::min(dp.NumberOfPoints, dp.SampleCapacity));
  const uint16_t* s = dp.Samples;
  const RefractiveSection& s0 = el.Parameters.Sections[0];
  if (!s || n < 4 || s0.SampleDistance == 0 || s0.RefrIndex == 0) return;
  const double pulseSamples =
      double(el.Parameters.PulseWidth) * kLight / (double(s0.RefrIndex) * 0.01) / 2.0 / double(s0.SampleDistance);
  const int32_t pulse = std::max(1, int32_t(std::lround(std::min(pulseSamples, 1e6))));
  // Guard around an event: half a pulse, and at least 15 m, as the scan keeps.
  const int32_t guard = std::max({pulse / 2, int32_t(std::lround(15000000.0 / double(s0.SampleDistance))), 2});
  for (int32_t k = 0; k < count; ++k) {
    EventRecord& e = ev[k];
    if (!IsHandEdited(e.Flags) || e.Code == kCodeOutOfRange || UsableRanges(e, n)) continue;
    const int32_t at = std::clamp(e.SampleIndex, 0, n - 1);
    const bool reflective = e.Code == kCodeReflective || (e.Code == kCodeEnd && e.ReflMarkers[2] != 0);
    // The neighbours' own stretches.
    int32_t lo = 0, hi = n - 1;
    const int32_t* nextBefore = nullptr;  // the next event's range before it, where it lies after this one
    if (k > 0) {
      const EventRecord& p = ev[k - 1];
      const bool pr = p.Code == kCodeReflective || p.Code == kCodeEnd;
      lo = p.SampleIndex + (pr ? 2 * pulse : pulse) + guard;
      // The neighbour's own range after it lies on fibre that has recovered from it.
      if (p.SpliceMarkers[2] > p.SampleIndex && p.SpliceMarkers[2] < at) lo = std::max(lo, p.SpliceMarkers[2]);
      lo = std::min(lo, at);
    }
    if (k + 1 < count) {
      const EventRecord& q = ev[k + 1];
      hi = q.SampleIndex - guard;
      if (q.SpliceMarkers[1] < q.SampleIndex && q.SpliceMarkers[1] > at) hi = std::min(hi, q.SpliceMarkers[1]);
      hi = std::max(hi, at);
      if (q.SpliceMarkers[0] > at && q.SpliceMarkers[0] + 1 < q.SpliceMarkers[1] && q.SpliceMarkers[1] <= q.SampleIndex)
        nextBefore = q.SpliceMarkers;
    }
    int32_t* m = e.SpliceMarkers;
    m[0] = std::clamp(at - kMaxRangeSamples, std::max(lo, 0), at);
    m[1] = m[0] + 1 + guard / 2 < at - guard ? at - guard : at;
    m[2] = std::min(at + (reflective ? 2 * pulse : pulse) + guard, hi);
    m[3] = std::clamp(m[2] + kMaxRangeSamples, m[2], hi);
    // Too close to the next event for the usual guard: the fibre between the two is the stretch
    // the next event was measured from.
    if (nextBefore && m[3] - m[2] < kMinFitSamples) {
      m[2] = nextBefore[0];
      m[3] = nextBefore[1];
    }
    if (reflective) {
      e.ReflMarkers[0] = m[0];
      e.ReflMarkers[1] = m[1];
      // The peak marker only where a reflection stands out of the backscatter's noise: without
      // one the event carries no reflection (and an end placed on it is no reflective event).
      int32_t peak = at;
      for (int32_t i = at; i <= std::min(at + 2 * pulse + 2, n - 1); ++i)
        if (s[i] > s[peak]) peak = i;
      double spread = 0;
      for (int32_t i = m[0]; i < m[1]; ++i) spread += double(s[i + 1] - s[i]) * double(s[i + 1] - s[i]);
      const double sigma = m[1] > m[0] ? std::sqrt(spread / (m[1] - m[0]) / 2.0) : 0.0;
      if (double(s[peak]) - double(s[m[1]]) > kPeakSigmas * sigma + 1.0) e.ReflMarkers[2] = peak;
    }
  }
}

}  // namespace ondrix
