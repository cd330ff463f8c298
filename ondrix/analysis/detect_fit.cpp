// Fitted step pass: small losses and gains on plain fibre that the difference passes miss. Between
// the events already found, the backscatter either side of a place is fitted with two parallel
// lines (one fibre, one attenuation) joined by a ramp of one pulse length, which the fit skips:
// its shape is the receiver's. A step counts when its fitted height stands out of the fit's own
// residual noise by more than chance allows over all the places tried, and is at least the
// user's non-reflective threshold.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/detect.h"
#include "analysis/numeric.h"

namespace ondrix {

namespace {

// Shortest fibre fitted each side of a place, in pulse lengths: enough samples to average the
// noise down, few enough that a neighbouring small step rarely lies inside. Longer fits double
// it up to the events either side.
constexpr int32_t kSidePulses = 16;
// Steps a few pulses apart spoil each other's fits of that length so that none of them stands
// out: fits half as long are tried as well (no shorter than the least side below).
constexpr int kShorterScales = 1;
// Never fewer samples a side than this: a line through fewer is no fit of the noise.
constexpr int32_t kStepSideSamples = 16;
// Nor fewer bins of a pulse length a side. Long pulses leave events only a few pulse lengths
// apart; eight bins in all still leave the noise five degrees of freedom, which the step's t
// allows for.
constexpr int kMinSideBins = 4;
// Chance that noise alone passes as a step anywhere on one trace.
constexpr double kFalseStepChance = 0.01;
// Beyond this the bins hardly carry independent noise and the fit says nothing.
constexpr double kMaxBinCorrelation = 0.9;
// A length's scatter is read from no fewer fits than this.
constexpr size_t kMinCalibrationFits = 30;
// The fibre behind a reflection's window is fitted over this many side lengths: the shelf before
// the step is short, and the slope the two share must come from the fibre after it.
constexpr int32_t kBehindSides = 4;
// Fewest half-pulse bins of the shelf behind a reflection's tail: a line through two says
// nothing about whether the tail still falls.
constexpr int32_t kShelfBins = 3;
// Fewest samples of a reflection's tail before a step on it: the decay is fitted on them.
constexpr int32_t kMinTailSamples = 4;
// The receiver's time constants tried on a tail: from half a sample up to the slowest receiver.
constexpr double kMinTauSamples = 0.5;
// Ratio of neighbouring time constants on the first ladder, and the golden-section steps after.
constexpr double kTauLadder = 1.189207115002721;  // 2^(1/4)
constexpr int kTauRefinements = 12;
// The tail without a step is refined until its time constant is exact to a few parts in a
// billion: the step is judged against it, and on a tail tens of dB high a time constant off by a
// thousandth leaves more residual than a trace with hardly any noise has.
constexpr int kNoStepTauRefinements = 40;
// A slow part of a receiver's response is tried up to this many pulses, on a coarser ladder.
constexpr double kSlowTauPulses = 8.0;
constexpr double kTwoDecayLadder = 1.4142135623730951;  // 2^(1/2)
// Places of a step on a tail first tried this many to a pulse.
constexpr double kTailGrid = 8.0;
// Steps close together are looked for in groups of up to this many, each this many pulse lengths
// at most from the one before, at places a quarter pulse apart.
constexpr int kMaxGroup = 3;
constexpr double kGroupPulses = 6.0;
// Groups are fitted around no more than this many places of a stretch.
constexpr size_t kMaxScreenedPlaces = 16;

// Runs work(own, k) for every stretch k on the machine's cores, the longest first; each k on one
// thread, so that what work writes to its own slot needs no lock. Each thread works on its own
// copy of `state`, and keeps its room from one stretch to the next.
template <class State, class Work>
void InParallel(const std::vector<GapRange>& stretches, const State& state, Work work) {
  std::vector<size_t> order(stretches.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return stretches[a].To - stretches[a].From > stretches[b].To - stretches[b].From;
  });
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failureLock;
  auto run = [&] {
    try {
      State own = state;
      for (size_t k; (k = next++) < order.size();) work(own, order[k]);
    } catch (...) {
      // Handed to the caller once every thread has stopped; the others run out of work.
      next = order.size();
      const std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  const size_t cores = std::max<size_t>(std::thread::hardware_concurrency(), 1);
  std::vector<std::thread> helpers;
  // Room first: a vector growing while threads run could not give them back on failure.
  helpers.reserve(std::min(cores, order.size()));
  try {
    for (size_t t = 1; t < std::min(cores, order.size()); ++t) helpers.emplace_back(run);
  } catch (const std::system_error&) {
    // No more threads: this one does the rest.
  }
  run();
  for (std::thread& t : helpers) t.join();
  if (failure) std::rethrow_exception(failure);
}

// Student's t of `dof` degrees of freedom, taken to the normal scale (Wallace's approximation:
// never above the exact tail's, and under a tenth below it from three degrees of freedom). It grows
// without bound with t, as the tail's probability falls: a clear step on a short stretch, fitted
// on few bins, stands out however few they are.
double NormalScale(double tv, double dof) {
  dof = std::max(dof, 1.0);
  const double z = (8.0 * dof + 1.0) / (8.0 * dof + 3.0) * std::sqrt(dof * std::log1p(tv * tv / dof));
  return tv < 0 ? -z : z;
}

// The factor (1 + rho) / (1 - rho) on a residual variance, rho the residuals' lag-one
// correlation from the sum of products of neighbours and the sum of squares.
double WideningFactor(double lagged, double squared) {
  const double rho = squared > 0 ? std::clamp(lagged / squared, 0.0, kMaxBinCorrelation) : 0.0;
  return (1.0 + rho) / (1.0 - rho);
}

// Noise that the receiver smooths over more than a pulse length still links neighbouring
// residuals of a fit; their lag-one correlation widens the errors of its parameters as it does
// the error of a mean. Residuals are added in order along the trace.
class LagOneWidening {
 public:
  void Add(double r) {
    squared_ += r * r;
    if (running_) lagged_ += r * previous_;
    previous_ = r;
    running_ = true;
  }
  double Factor() const { return WideningFactor(lagged_, squared_); }

 private:
  double squared_ = 0, lagged_ = 0, previous_ = 0;
  bool running_ = false;
};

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

// Sums over runs of bins of `bin` samples that start a whole number of bins apart within
// [lo, hi): of the bins' totals S, of a*S (a the bin's first sample), of S squared and of the
// products of neighbours, each from one prefix sum along the bins' chain. Integers, and exact in
// 128 bits, so that a fit costs the same at any length and rounds as a sum of its bins.
__extension__ typedef __int128 Wide;

double ToDouble(Wide v) {
  const int64_t narrow = int64_t(v);
  return Wide(narrow) == v ? double(narrow) : double(v);
}

class BinChains {
 public:
  struct Run {
    Wide s = 0, as = 0, ss = 0, lag = 0;  // lag: S of each bin times S of the next, over the run
  };

  void Build(const Sums& sums, int32_t lo, int32_t hi, int32_t bin) {
    lo_ = lo, bin_ = bin;
    const int32_t count = std::max(hi - bin - lo + 1, 0);
    s_.resize(size_t(count)), as_.resize(size_t(count)), ss_.resize(size_t(count)), lag_.resize(size_t(count));
    auto total = [&](int32_t a) { return sums.y[size_t(a + bin)] - sums.y[size_t(a)]; };
    // Totals of 16-bit samples over bins of up to 2^15 samples stay below 2^31, and so do the
    // places: their products are exact in 64 bits, which cost far less than 128.
    const bool narrow = int64_t(bin) * 65535 < (int64_t(1) << 31);
    auto product = [narrow](int64_t x, int64_t y) { return narrow ? Wide(x * y) : Wide(x) * y; };
    for (int32_t i = 0; i < count; ++i) {
      const int32_t a = lo + i;
      const int64_t v = total(a), next = a + 2 * bin <= hi ? total(a + bin) : 0;
      const bool chained = i >= bin;
      s_[size_t(i)] = v + (chained ? s_[size_t(i - bin)] : 0);
      as_[size_t(i)] = product(a, v) + (chained ? as_[size_t(i - bin)] : 0);
      ss_[size_t(i)] = product(v, v) + (chained ? ss_[size_t(i - bin)] : 0);
      lag_[size_t(i)] = product(v, next) + (chained ? lag_[size_t(i - bin)] : 0);
    }
  }

  int32_t Bin() const { return bin_; }

  // The total of the bin from `a`.
  Wide Total(int32_t a) const {
    const size_t i = size_t(a - lo_);
    return s_[i] - (a - bin_ >= lo_ ? s_[i - size_t(bin_)] : 0);
  }

  // The lowest total of the run of `count` bins from `first`.
  Wide LowestTotal(int32_t first, int32_t count) const {
    Wide lowest = Total(first);
    for (int32_t k = 1; k < count; ++k) lowest = std::min(lowest, Total(first + k * bin_));
    return lowest;
  }

  // The run of `count` bins from `first` (all inside [lo, hi)).
  Run Of(int32_t first, int32_t count) const {
    Run r;
    const size_t last = size_t(first - lo_ + (count - 1) * bin_);
    const bool before = first - bin_ >= lo_;
    const size_t prior = before ? size_t(first - bin_ - lo_) : 0;
    r.s = s_[last] - (before ? s_[prior] : 0);
    r.as = as_[last] - (before ? as_[prior] : 0);
    r.ss = ss_[last] - (before ? ss_[prior] : 0);
    if (count > 1) r.lag = lag_[last - size_t(bin_)] - (before ? lag_[prior] : 0);
    return r;
  }

 private:
  int32_t lo_ = 0, bin_ = 1;
  std::vector<Wide> s_, as_, ss_, lag_;
};

// A run of k bins from `first` along a chain, its means taken less one level (u = (S - R) / bin)
// at centres c relative to `origin`: the count, the mean, the sums of c, c squared, u, u squared,
// c times u and of each u times the next, and the first and last bins' u and c.
struct RunMoments {
  double k, mean, c, cc, u, uu, cu, lag, firstU, lastU, firstC, lastC;
};

RunMoments MomentsOf(const BinChains& chains, int32_t first, int32_t k, int32_t origin, Wide level) {
  const int32_t bin = chains.Bin();
  const double b = bin;
  const BinChains::Run r = chains.Of(first, k);
  const Wide wk = k, sumA = wk * first + Wide(bin) * (wk * (wk - 1) / 2);
  const Wide s = r.s - wk * level;
  RunMoments m;
  const double c0 = double(first - origin) + b / 2.0;
  m.k = k;
  m.mean = ToDouble(r.s) / (b * k);
  m.c = k * c0 + b * k * (k - 1) / 2.0;
  m.cc = k * c0 * c0 + b * c0 * k * (k - 1) + b * b * double(k - 1) * k * (2.0 * k - 1) / 6.0;
  m.u = ToDouble(s) / b;
  m.uu = ToDouble(r.ss - 2 * level * r.s + wk * level * level) / (b * b);
  // Sum of 2c (S - R) = (2a + bin - 2 origin)(S - R), in integers.
  m.cu = ToDouble(2 * (r.as - level * sumA) + Wide(bin - 2 * origin) * s) / (2.0 * b);
  const Wide firstS = chains.Total(first), lastS = chains.Total(first + (k - 1) * bin);
  m.lag = ToDouble(r.lag - level * (2 * r.s - firstS - lastS) + (wk - 1) * level * level) / (b * b);
  m.firstU = ToDouble(firstS - level) / b, m.lastU = ToDouble(lastS - level) / b;
  m.firstC = c0, m.lastC = c0 + b * (k - 1);
  return m;
}

// The sum over a run's pairs of neighbours of the product of their residuals from the line
// g = alpha + slope * c; the next bin's g is this one's plus slope * bin.
double RunLag(const RunMoments& m, double alpha, double slope, double bin) {
  const double pairs = m.k - 1;
  const double headU = m.u - m.lastU, headCu = m.cu - m.lastC * m.lastU;  // without the last bin
  const double tailU = m.u - m.firstU, tailCu = m.cu - m.firstC * m.firstU;  // without the first
  const double headC = m.c - m.lastC, headCc = m.cc - m.lastC * m.lastC;
  const double ug = (alpha + slope * bin) * headU + slope * headCu;  // u of a bin, g of the next
  const double gu = (alpha - slope * bin) * tailU + slope * tailCu;  // g of a bin, u of the next
  const double g = pairs * alpha + slope * headC;
  const double gg = pairs * alpha * alpha + 2 * alpha * slope * headC + slope * slope * headCc;
  return m.lag - ug - gu + gg + slope * bin * g;
}

// Least squares y = a + b*(i - x) + s*[right] on the means of the bins over [l0, x) and
// [x + ramp, r1). The backscatter's noise is smoothed by the pulse and the receiver: samples
// closer than a pulse length are not independent, bins of a pulse length nearly are, and the
// scatter of their means is the noise the step has to stand out of.
Fit FitStep(const BinChains& chains, int32_t l0, int32_t x, int32_t ramp, int32_t r1) {
  Fit f;
  const int32_t bin = chains.Bin(), r0 = x + ramp;
  const int32_t nl = (x - l0) / bin, nr = (r1 - r0) / bin;
  if (nl < 2 || nr < 2) return f;
  const double b = bin;
  // The bins' means less one level common to both sides (the total of the bin just before x), so
  // that the sums stay small.
  const Wide level = chains.Total(x - bin);
  const RunMoments left = MomentsOf(chains, x - nl * bin, nl, x, level), right = MomentsOf(chains, r0, nr, x, level);
  const double n = nl + nr, t = left.c + right.c, tt = left.cc + right.cc, y = left.u + right.u,
               ty = left.cu + right.cu, yy = left.uu + right.uu;
  // Normal equations M * (a, b, s) = v.
  const double m[3][3] = {{n, t, right.k}, {t, tt, right.c}, {right.k, right.c, right.k}};
  const double v[3] = {y, ty, right.u};
  double beta[3];
  if (!Solve3(m, v, beta)) return f;
  const double det = Det3(m);
  const double rss = std::max(yy - (beta[0] * v[0] + beta[1] * v[1] + beta[2] * v[2]), 0.0);
  // Neighbouring residuals within each side.
  const double lagged = RunLag(left, beta[0], beta[1], b) + RunLag(right, beta[0] + beta[2], beta[1], b);
  const double variance = rss / std::max(n - 3.0, 1.0) * WideningFactor(lagged, rss);
  // The step's diagonal element of the inverse normal matrix.
  const double inv = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  const double se = std::sqrt(std::max(variance * inv, 1e-12));
  f.step = beta[2];
  f.slope = beta[1];
  f.t = NormalScale(beta[2] / se, n - 3.0);
  f.left = left.mean;
  f.right = right.mean;
  f.bins = int(n);
  return f;
}

// Solves the symmetric system m * x = v of `size` unknowns and gives the diagonal of m's inverse;
// false when m is singular. `a` is the solver's room, kept between calls.
bool SolveSymmetric(const std::vector<double>& m, const std::vector<double>& v, int size, std::vector<double>& x,
                    std::vector<double>& inverseDiagonal, std::vector<double>& a) {
  // Gauss-Jordan on [m | v | I].
  const int cols = 2 * size + 1;
  a.assign(size_t(size * cols), 0.0);
  for (int r = 0; r < size; ++r) {
    for (int c = 0; c < size; ++c) a[size_t(r * cols + c)] = m[size_t(r * size + c)];
    a[size_t(r * cols + size)] = v[size_t(r)];
    a[size_t(r * cols + size + 1 + r)] = 1.0;
  }
  for (int c = 0; c < size; ++c) {
    int pivot = c;
    for (int r = c + 1; r < size; ++r)
      if (std::fabs(a[size_t(r * cols + c)]) > std::fabs(a[size_t(pivot * cols + c)])) pivot = r;
    if (!(std::fabs(a[size_t(pivot * cols + c)]) > 1e-300)) return false;
    for (int k = 0; k < cols; ++k) std::swap(a[size_t(c * cols + k)], a[size_t(pivot * cols + k)]);
    const double d = a[size_t(c * cols + c)];
    for (int k = 0; k < cols; ++k) a[size_t(c * cols + k)] /= d;
    for (int r = 0; r < size; ++r) {
      if (r == c) continue;
      const double f = a[size_t(r * cols + c)];
      if (f != 0)
        for (int k = 0; k < cols; ++k) a[size_t(r * cols + k)] -= f * a[size_t(c * cols + k)];
    }
  }
  x.assign(size_t(size), 0.0);
  inverseDiagonal.assign(size_t(size), 0.0);
  for (int r = 0; r < size; ++r) {
    x[size_t(r)] = a[size_t(r * cols + size)];
    inverseDiagonal[size_t(r)] = a[size_t(r * cols + size + 1 + r)];
  }
  return true;
}

// Several steps close together: one fibre line with a step at each of `at` (sorted, each with its
// ramp skipped), on bin means over [l0, r1). The fibre before the first and after the last is
// binned as in FitStep; the short fibre between two steps is split into bins of about `bin`
// samples (at least one), each weighted by its length, so that every stretch between two
// neighbours gives its level.
struct MultiFit {
  std::vector<double> step, t;  // per step: right level less left level, and over its error
  double slope = 0;
  double lowest = HUGE_VAL;  // lowest bin mean
  int bins = 0;
  bool ok = false;
};

// The fit keeps its room between calls: a search fits many groups. The fibre before the first
// step and after the last is binned along `chains` (bins of the chains' size), whose sums give
// those runs whole.
class MultiFitter {
 public:
  const MultiFit& Fit(const Sums& s, const BinChains& chains, int32_t l0, int32_t r1, const std::vector<int32_t>& at,
                      int32_t ramp) {
    MultiFit& f = fit_;
    f.step.clear(), f.t.clear();
    f.slope = 0, f.lowest = HUGE_VAL, f.bins = 0, f.ok = false;
    const int steps = int(at.size());
    if (steps == 0) return f;
    const int32_t bin = chains.Bin(), r0 = at.back() + ramp;
    const double b = bin;
    const int32_t nl = (at[0] - l0) / bin, nr = std::max((r1 - r0) / bin, 0);
    // Fibre is needed before the first step and after the last: without it that step's level
    // is the line's own and the system has no solution.
    if (nl < 1 || nr < 1) return f;
    // Means are taken less the total of the bin just before the first step, so that the sums
    // stay small; only the line's level moves with that.
    const Wide level = chains.Total(at[0] - bin);
    const double levelMean = ToDouble(level) / b;
    between_.clear();
    for (int j = 1; j < steps; ++j) {
      const int32_t a = at[size_t(j - 1)] + ramp, e = at[size_t(j)];
      if (e - a < kMinStretchSamples) return f;
      const int32_t parts = std::max<int32_t>(int32_t(std::lround(double(e - a) / b)), 1);
      for (int32_t k = 0; k < parts; ++k) {
        const int32_t from = a + (e - a) * k / parts, to = a + (e - a) * (k + 1) / parts;
        between_.push_back({(from + to) / 2.0 - at[0], s.Mean(from, to), double(to - from) / b, j});
      }
    }
    const int size = 2 + steps, n = nl + nr + int(between_.size());
    if (n <= size) return f;
    const RunMoments left = MomentsOf(chains, at[0] - nl * bin, nl, at[0], level);
    const RunMoments right = MomentsOf(chains, r0, nr, at[0], level);
    // The columns are 1, the centre and, per step, whether the bin lies behind it: the normal
    // equations need only each segment's sums.
    segments_.assign(size_t(steps + 1), Segment{});
    segments_[0] = {left.k, left.c, left.cc, left.u, left.cu};
    segments_[size_t(steps)] = {right.k, right.c, right.cc, right.u, right.cu};
    double yy = left.uu + right.uu;
    f.lowest = std::min(ToDouble(chains.LowestTotal(at[0] - nl * bin, nl)), ToDouble(chains.LowestTotal(r0, nr))) / b;
    for (const Bin& e : between_) {
      Segment& g = segments_[size_t(e.segment)];
      const double y = e.mean - levelMean;
      g.w += e.weight, g.c += e.weight * e.centre, g.cc += e.weight * e.centre * e.centre;
      g.y += e.weight * y, g.cy += e.weight * e.centre * y;
      yy += e.weight * y * y;
      f.lowest = std::min(f.lowest, e.mean);
    }
    m_.assign(size_t(size * size), 0.0), v_.assign(size_t(size), 0.0);
    // Sums over the segments behind step j, j from the last down.
    double w = 0, c = 0, y = 0;
    for (int j = steps - 1; j >= 0; --j) {
      const Segment& g = segments_[size_t(j + 1)];
      w += g.w, c += g.c, y += g.y;
      m_[size_t(2 + j)] = m_[size_t((2 + j) * size)] = w;
      m_[size_t(size + 2 + j)] = m_[size_t((2 + j) * size + 1)] = c;
      for (int i = 0; i <= j; ++i) m_[size_t((2 + i) * size + 2 + j)] = m_[size_t((2 + j) * size + 2 + i)] = w;
      v_[size_t(2 + j)] = y;
    }
    for (const Segment& g : segments_) {
      m_[0] += g.w, m_[1] += g.c, m_[size_t(size + 1)] += g.cc;
      v_[0] += g.y, v_[1] += g.cy;
    }
    m_[size_t(size)] = m_[1];
    if (!SolveSymmetric(m_, v_, size, beta_, inverse_, solver_)) return f;
    double rss = yy;
    for (int r = 0; r < size; ++r) rss -= beta_[size_t(r)] * v_[size_t(r)];
    rss = std::max(rss, 0.0);
    // Each segment's level above the first's; neighbouring residuals along the trace, each
    // weighted by the root of its bin's weight: within the two runs, then from the last bin
    // before the first step through the bins between to the first after the last.
    offsets_.assign(size_t(steps + 1), 0.0);
    for (int j = 0; j < steps; ++j) offsets_[size_t(j + 1)] = offsets_[size_t(j)] + beta_[size_t(2 + j)];
    auto residual = [&](double u, double centre, double weight, int segment) {
      return (u - (beta_[0] + beta_[1] * centre + offsets_[size_t(segment)])) * std::sqrt(weight);
    };
    double lagged = RunLag(left, beta_[0], beta_[1], b) + RunLag(right, beta_[0] + offsets_[size_t(steps)], beta_[1], b);
    double previous = residual(left.lastU, left.lastC, 1.0, 0);
    for (const Bin& e : between_) {
      const double r = residual(e.mean - levelMean, e.centre, e.weight, e.segment);
      lagged += previous * r;
      previous = r;
    }
    lagged += previous * residual(right.firstU, right.firstC, 1.0, steps);
    const double variance = rss / std::max(double(n - size), 1.0) * WideningFactor(lagged, rss);
    for (int j = 0; j < steps; ++j) {
      const double value = beta_[size_t(2 + j)];
      const double se = std::sqrt(std::max(variance * inverse_[size_t(2 + j)], 1e-12));
      f.step.push_back(value);
      f.t.push_back(NormalScale(value / se, double(n - size)));
    }
    f.slope = beta_[1];
    f.bins = n;
    f.ok = true;
    return f;
  }

 private:
  struct Bin {
    double centre, mean, weight;
    int segment;
  };
  struct Segment {
    double w = 0, c = 0, cc = 0, y = 0, cy = 0;
  };
  MultiFit fit_;
  std::vector<Bin> between_;
  std::vector<Segment> segments_;
  std::vector<double> m_, v_, beta_, inverse_, solver_, offsets_;
};

}  // namespace

double TailThreshold(double tries) {
  const double target = kFalseStepChance / std::max(tries, 1.0);
  double lo = 0, hi = 40;
  for (int k = 0; k < 60; ++k) {
    const double mid = (lo + hi) / 2;
    (std::erfc(mid / std::sqrt(2.0)) > target ? lo : hi) = mid;
  }
  return hi;
}

int32_t TailStart(const uint16_t* y, int32_t peak, int32_t settled, int32_t ramp) {
  auto power = [&](int32_t i) { return std::pow(10.0, (double(y[i]) - double(y[settled])) / 5000.0); };
  double fibre = 0;
  for (int32_t i = settled; i < settled + ramp; ++i) fibre += power(i) / ramp;
  for (int32_t i = peak + 1; i < settled; ++i)
    if (power(i) - fibre < (power(peak) - fibre) / 2) return i;
  return -1;
}

namespace {

// A golden-section search of rss(tau) on the log of tau, within one ladder step either side of
// `tau` (the best of the ladder); rss keeps the best it sees.
template <typename Rss>
void RefineTau(double tau, Rss rss, int refinements = kTauRefinements) {
  const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = std::log(tau / kTauLadder), b = std::log(tau * kTauLadder);
  double c = b - golden * (b - a), d = a + golden * (b - a);
  double fc = rss(std::exp(c)), fd = rss(std::exp(d));
  for (int k = 0; k < refinements; ++k) {
    if (fc < fd) {
      b = d, d = c, fd = fc;
      c = b - golden * (b - a);
      fc = rss(std::exp(c));
    } else {
      a = c, c = d, fc = fd;
      d = a + golden * (b - a);
      fd = rss(std::exp(d));
    }
  }
}

// The tail-and-step model of FitTailStep over one stretch of samples: the powers, their weights
// and the fibre line are fixed; the decay and the filtered ramp depend on the time constant only,
// and are tabled once per time constant for every place of the step.
class TailFitter {
 public:
  struct Tables {
    double tau = 0;
    std::vector<double> decay;  // by sample from `from`
    std::vector<double> ramp;   // by samples behind the step's start
  };
  struct Model {
    double m[3][3] = {}, v[3] = {}, beta[3] = {}, rss = HUGE_VAL;
    bool ok = false;
  };

  TailFitter(const uint16_t* y, int32_t from, int32_t to, double pulse, double slope)
      : y_(y), from_(from), to_(to), pulse_(pulse), slope_(slope), count_(size_t(std::max(to - from, 0))) {
    obs_.resize(count_);
    weight_.resize(count_);
    line_.resize(count_);
    // Powers relative to the last sample, weighted so that the fit is one of the log scale.
    for (size_t k = 0; k < count_; ++k) {
      obs_[k] = std::pow(10.0, (double(y[from + int32_t(k)]) - double(y[to - 1])) / 5000.0);
      weight_[k] = 1.0 / (obs_[k] * obs_[k]);
      line_[k] = std::pow(10.0, slope * double(k) / 5000.0);
    }
  }

  bool Usable() const { return count_ > 3 && pulse_ > 0; }

  // The decay of time constant tau, and the step's ramp over one pulse through the same
  // receiver: a first-order response to a linear ramp.
  Tables For(double tau) const {
    Tables t;
    t.tau = tau;
    t.decay.resize(count_);
    t.ramp.resize(count_ + 1);
    const double r = pulse_;
    for (size_t k = 0; k < count_; ++k) t.decay[k] = std::exp(-double(k) / tau);
    for (size_t k = 0; k <= count_; ++k) {
      const double u = double(k);
      t.ramp[k] = u <= r ? (u - tau * (1.0 - std::exp(-u / tau))) / r
                         : 1.0 - tau / r * (std::exp(-(u - r) / tau) - std::exp(-u / tau));
    }
    return t;
  }

  double Ramp(const Tables& t, int32_t x, size_t k) const {
    const int32_t u = from_ + int32_t(k) - x;
    return u <= 0 ? 0.0 : t.ramp[size_t(std::min<int32_t>(u, int32_t(count_)))];
  }

  Model Fit(int32_t x, const Tables& t) const {
    Model md;
    double yy = 0;
    for (size_t k = 0; k < count_; ++k) {
      const double r = Ramp(t, x, k), w = weight_[k];
      const double col[3] = {line_[k] * (1.0 - r), line_[k] * r, t.decay[k]};
      for (int a = 0; a < 3; ++a) {
        for (int b = a; b < 3; ++b) md.m[a][b] += w * col[a] * col[b];
        md.v[a] += w * col[a] * obs_[k];
      }
      yy += w * obs_[k] * obs_[k];
    }
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < a; ++b) md.m[a][b] = md.m[b][a];
    md.ok = Solve3(md.m, md.v, md.beta) && md.beta[0] > 0 && md.beta[1] > 0 && md.beta[2] > 0;
    if (md.ok) md.rss = std::max(yy - (md.beta[0] * md.v[0] + md.beta[1] * md.v[1] + md.beta[2] * md.v[2]), 0.0);
    return md;
  }

  // The time constants tried first: a ladder from half a sample up to two pulses.
  std::vector<Tables> Ladder() const {
    std::vector<Tables> ladder;
    for (double tau = kMinTauSamples; tau <= kSlowestReceiverPulses * pulse_; tau *= kTauLadder) ladder.push_back(For(tau));
    return ladder;
  }

  // The step at x, its time constant the best of the ladder refined by a golden-section search
  // on its log.
  TailStep At(int32_t x, const std::vector<Tables>& ladder) const {
    TailStep result;
    Model best;
    double bestTau = 0;
    auto tryTau = [&](const Tables& t) {
      const Model md = Fit(x, t);
      if (md.ok && md.rss < best.rss) {
        best = md;
        bestTau = t.tau;
      }
      return md.rss;
    };
    for (const Tables& t : ladder) tryTau(t);
    if (!best.ok) return result;
    RefineTau(bestTau, [&](double tau) { return tryTau(For(tau)); });
    // The fit's residual noise, and how much its correlation along the tail widens it.
    const Tables t = For(bestTau);
    LagOneWidening lagOne;
    for (size_t k = 0; k < count_; ++k) {
      const double r = Ramp(t, x, k);
      const double model =
          best.beta[0] * line_[k] * (1.0 - r) + best.beta[1] * line_[k] * r + best.beta[2] * t.decay[k];
      lagOne.Add((obs_[k] - model) * std::sqrt(weight_[k]));
    }
    const double widening = lagOne.Factor();
    const double variance = best.rss / std::max(double(count_) - 3.0, 1.0) * widening;
    // Covariance of the two levels: the variance times the inverse normal matrix.
    const double (&m)[3][3] = best.m;
    const double det = Det3(m);
    const double i00 = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    const double i11 = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    const double i01 = -(m[0][1] * m[2][2] - m[0][2] * m[2][1]) / det;
    const double b0 = best.beta[0], b1 = best.beta[1], scale = kLevelsPerNeper;
    // The levels at x: the fibre line is 1 at `from`.
    const double atX = double(y_[to_ - 1]) + slope_ * double(x - from_);
    result.before = atX + scale * std::log(b0);
    result.after = atX + scale * std::log(b1);
    const double se =
        scale * std::sqrt(std::max(variance * (i00 / (b0 * b0) + i11 / (b1 * b1) - 2.0 * i01 / (b0 * b1)), 1e-12));
    result.t = NormalScale((result.after - result.before) / se, double(count_) - 3.0);
    result.rss = best.rss;
    result.widening = widening;
    result.ok = true;
    return result;
  }

  // The tail without a step: the fibre under one first-order decay, its time constant refined
  // as the step's is. The weighted residual sum, on the scale of Fit's; HUGE_VAL when none fits.
  double OneDecayResidual() const {
    double best = HUGE_VAL, bestTau = 0;
    auto fit = [&](double tau) {
      double m00 = 0, m01 = 0, m11 = 0, v0 = 0, v1 = 0, yy = 0;
      for (size_t k = 0; k < count_; ++k) {
        const double w = weight_[k], l = line_[k], d = std::exp(-double(k) / tau);
        m00 += w * l * l, m01 += w * l * d, m11 += w * d * d;
        v0 += w * l * obs_[k], v1 += w * d * obs_[k], yy += w * obs_[k] * obs_[k];
      }
      const double det = m00 * m11 - m01 * m01;
      if (!(det > 0)) return HUGE_VAL;
      const double b0 = (v0 * m11 - v1 * m01) / det, b1 = (m00 * v1 - m01 * v0) / det;
      if (b0 <= 0) return HUGE_VAL;
      const double rss = std::max(yy - (b0 * v0 + b1 * v1), 0.0);
      if (rss < best) best = rss, bestTau = tau;
      return rss;
    };
    for (double tau = kMinTauSamples; tau <= kSlowestReceiverPulses * pulse_; tau *= kTauLadder) fit(tau);
    if (bestTau > 0) RefineTau(bestTau, fit, kNoStepTauRefinements);
    return best;
  }

  // The tail without a step: the fibre under two first-order decays (a receiver's response
  // often has a slow part beside the fast one). The weighted residual sum of the best pair of
  // time constants, on the scale of Fit's; HUGE_VAL when none fits.
  double TwoDecaysResidual() const {
    std::vector<std::vector<double>> decays;
    for (double tau = kMinTauSamples; tau <= kSlowTauPulses * pulse_; tau *= kTwoDecayLadder) {
      decays.emplace_back(count_);
      for (size_t k = 0; k < count_; ++k) decays.back()[k] = std::exp(-double(k) / tau);
    }
    auto fit = [&](const std::vector<double>& fast, const std::vector<double>& slow) {
      double m[3][3] = {}, v[3] = {}, beta[3] = {}, yy = 0;
      for (size_t k = 0; k < count_; ++k) {
        const double col[3] = {line_[k], fast[k], slow[k]};
        for (int a = 0; a < 3; ++a) {
          for (int b = 0; b < 3; ++b) m[a][b] += weight_[k] * col[a] * col[b];
          v[a] += weight_[k] * col[a] * obs_[k];
        }
        yy += weight_[k] * obs_[k] * obs_[k];
      }
      if (!Solve3(m, v, beta) || beta[0] <= 0) return HUGE_VAL;
      return std::max(yy - (beta[0] * v[0] + beta[1] * v[1] + beta[2] * v[2]), 0.0);
    };
    double best = HUGE_VAL;
    for (size_t a = 0; a < decays.size(); ++a)
      for (size_t b = a + 1; b < decays.size(); ++b) best = std::min(best, fit(decays[a], decays[b]));
    return best;
  }

 private:
  const uint16_t* y_;
  int32_t from_, to_;
  double pulse_, slope_;
  size_t count_;
  std::vector<double> obs_, weight_, line_;
};

}  // namespace

TailStep FitTailStep(const uint16_t* y, int32_t from, int32_t to, int32_t x, double pulse, double slope) {
  const TailFitter fitter(y, from, to, pulse, slope);
  if (!fitter.Usable()) return TailStep{};
  return fitter.At(x, fitter.Ladder());
}

namespace {

// Whether the tail-and-step fit `best` over [from, to) explains the trace better than a tail of
// one decay or two does, by what chance allows at `limit` standard errors: the step's fit must
// leave less residual, on its own residual noise widened by its correlation.
bool BeatsDecays(const TailFitter& fitter, const TailStep& best, int32_t from, int32_t to, double limit) {
  const double noStep = std::min(fitter.OneDecayResidual(), fitter.TwoDecaysResidual());
  const double noiseVariance = best.rss / std::max(double(to - from) - 5.0, 1.0) * best.widening;
  return (noStep - best.rss) / noiseVariance >= limit * limit;
}

}  // namespace

bool TailLossStands(const uint16_t* y, int32_t from, int32_t to, int32_t x, double pulse, double slope,
                    double sigmas) {
  const TailFitter fitter(y, from, to, pulse, slope);
  if (!fitter.Usable()) return false;
  const TailStep best = fitter.At(x, fitter.Ladder());
  if (!best.ok || !(best.after < best.before)) return false;
  const int32_t ramp = std::max(int32_t(std::ceil(pulse)), 1) + 1;
  const double limit = std::max(sigmas, TailThreshold(std::max(double(x - from) / double(ramp), 1.0)));
  return -best.t >= limit && BeatsDecays(fitter, best, from, to, limit);
}

namespace {

struct Pass {
  const Sums& sums;
  int32_t ramp, side, noise, minStep, bin;
  double maxSlope;  // steepest fibre, 1/1000 dB per sample
  double threshold;
  std::vector<CandidateEntry> found;
  // Per fitted length: how much wider the step's scatter along the trace is than its fits say;
  // over all fibre, and over fibre clear of the noise (kClearOfNoise above its level).
  std::vector<double> spread, clearSpread;
  double pulse;  // one pulse, samples
  double tries;  // independent places of the trace a step could lie at
  // Room of the fits' bins and of which places a memo knows, kept between searches (no search
  // runs inside another's fits): one Pass per thread (InParallel gives each its own).
  mutable BinChains chains_;
  mutable std::vector<std::pair<bool, const Fit*>> knownFits_;

  // The fits of one search that counted, kept for the searches of the stretches either side of the
  // step it found: a place on the same grid whose window the cut does not reach has the same fit
  // there, so only the places near the cut are fitted again.
  struct FitMemo {
    int32_t from = 0, to = 0, first = 0, stride = 1;
    std::vector<std::vector<std::pair<int32_t, Fit>>> kept;  // by scale, in place order

    // Whether this search fitted x at `scale` over [l0, r1); `f` is its fit when it counted.
    bool Knows(int32_t x, int scale, int32_t reach, int32_t ramp, int32_t l0, int32_t r1, const Fit** f) const {
      if (size_t(scale) >= kept.size() || x < first || (x - first) % stride != 0 ||
          x + ramp + kStepSideSamples > to || std::max(from, x - reach) != l0 || std::min(to, x + ramp + reach) != r1)
        return false;
      const auto& row = kept[size_t(scale)];
      const auto it = std::lower_bound(row.begin(), row.end(), x,
                                       [](const std::pair<int32_t, Fit>& e, int32_t v) { return e.first < v; });
      *f = it != row.end() && it->first == x ? &it->second : nullptr;
      return true;
    }
  };

  // Every fit of a place x in [from, to) that describes plain fibre: the fibre either side, from
  // the shortest fit up to the whole stretch between the events around, in bins that grow with
  // the fitted length (the scatter of their means is the noise at that length, the fibre's own
  // unevenness included). `visit` says whether the fit counted; with `memo`, those are kept
  // there, and the fits `known` holds are not fitted again.
  template <class Visit>
  void ForEachFit(int32_t from, int32_t to, int32_t stride, bool scaledStride, Visit visit,
                  const FitMemo* known = nullptr, FitMemo* memo = nullptr) const {
    if (memo) *memo = FitMemo{from, to, from + kStepSideSamples, stride, {}};
    const int32_t first = from + kStepSideSamples;
    for (int scale = 0;; ++scale) {
      const int32_t reach = scale < kShorterScales ? std::max(side >> (kShorterScales - scale), kStepSideSamples)
                                                   : side << (scale - kShorterScales);
      const int32_t b = bin << std::max(scale - kShorterScales, 0);
      const int32_t step = scaledStride ? std::max(b / 4, 1) : stride;
      bool whole = true;
      if (memo) memo->kept.emplace_back();
      // The fits `known` holds first: the bins are summed only over what the others reach.
      knownFits_.clear();
      int32_t lo = to, hi = from;
      for (int32_t x = first; x + ramp + kStepSideSamples <= to; x += step) {
        const int32_t l0 = std::max(from, x - reach), r1 = std::min(to, x + ramp + reach);
        const Fit* before = nullptr;
        if (known && known->Knows(x, scale, reach, ramp, l0, r1, &before)) {
          knownFits_.push_back({true, before});
        } else {
          knownFits_.push_back({false, nullptr});
          lo = std::min(lo, l0), hi = std::max(hi, r1);
        }
      }
      if (lo < hi) chains_.Build(sums, lo, hi, b);
      size_t k = 0;
      for (int32_t x = first; x + ramp + kStepSideSamples <= to; x += step, ++k) {
        const int32_t l0 = std::max(from, x - reach), r1 = std::min(to, x + ramp + reach);
        whole = whole && l0 == from && r1 == to;
        const bool full = l0 == x - reach && r1 == x + ramp + reach;
        if (knownFits_[k].first) {
          const Fit* before = knownFits_[k].second;
          if (before && visit(x, scale, *before, full) && memo) memo->kept.back().push_back({x, *before});
          continue;
        }
        const Fit f = FitStep(chains_, l0, x, ramp, r1);
        // Fibre falls, never faster than the steepest fibre: anything else is a reflection's tail.
        if (f.bins >= 2 * kMinSideBins && std::min(f.left, f.right) >= noise && f.slope <= 0.1 * maxSlope &&
            f.slope >= -maxSlope && visit(x, scale, f, full) && memo)
          memo->kept.back().push_back({x, f});
      }
      if (whole || reach > to - from || scale >= 20) break;
    }
  }

  // Noise alone makes the steps' t scatter by one; fibre that is no straight line at a length
  // widens that scatter. Its robust width (median absolute deviation over every place of the
  // trace whose fit is not cut short by an event, where steps are few) scales the t of that
  // length; longer fits are never trusted more than shorter ones.
  void Calibrate(const std::vector<GapRange>& stretches) {
    // Per stretch, then per length: the median and its deviation do not depend on the order.
    // Fibre near the noise, where the log of backscatter and noise scatters otherwise, widens
    // the spread of all fibre but not that of the fibre clear of it.
    struct Ts {
      std::vector<std::vector<double>> all, clear;
    };
    std::vector<Ts> each(stretches.size());
    InParallel(stretches, *this, [&](const Pass& own, size_t k) {
      Ts& ts = each[k];
      own.ForEachFit(stretches[k].From, stretches[k].To, 1, true, [&](int32_t, int scale, const Fit& f, bool full) {
        if (ts.all.size() <= size_t(scale)) ts.all.resize(size_t(scale) + 1), ts.clear.resize(size_t(scale) + 1);
        if (!full) return false;
        ts.all[size_t(scale)].push_back(f.t);
        if (std::min(f.left, f.right) >= noise + kClearOfNoise) ts.clear[size_t(scale)].push_back(f.t);
        return false;
      });
    });
    // Too few fits clear of the noise at a length take the spread of all fibre there.
    auto spreads = [&](std::vector<std::vector<double>> Ts::*which, std::vector<double>& out,
                       const std::vector<double>* fewer) {
      std::vector<std::vector<double>> ts;
      for (const Ts& one : each) {
        const std::vector<std::vector<double>>& part = one.*which;
        if (ts.size() < part.size()) ts.resize(part.size());
        for (size_t scale = 0; scale < part.size(); ++scale)
          ts[scale].insert(ts[scale].end(), part[scale].begin(), part[scale].end());
      }
      // The spread only widens with the length from the usual fits on; the shorter ones each have
      // their own.
      double wider = 1.0;
      for (size_t scale = 0; scale < ts.size(); ++scale) {
        double median = 0, own = 1.0;
        if (ts[scale].size() >= kMinCalibrationFits)
          own = std::max(own, RobustDeviation(std::move(ts[scale]), &median));
        else if (fewer && scale < fewer->size())
          own = std::max(own, (*fewer)[scale]);
        if (scale < size_t(kShorterScales)) {
          out.push_back(own);
          continue;
        }
        wider = std::max(wider, own);
        out.push_back(wider);
      }
    };
    spreads(&Ts::all, spread, nullptr);
    spreads(&Ts::clear, clearSpread, &spread);
  }

  // A step hidden behind a reflection: the difference passes leave the receiver's response window
  // behind it alone, the fits above start after it. Once the tail has settled (bins of half a
  // pulse no longer fall by more than their noise), the level it settles on is fibre; where it
  // then steps to another level within a ramp, the two parallel lines with the settled shelf on
  // the left explain the trace where one line cannot. The search spans the window behind the
  // reflection; the chance of a false step is that of the places tried there.
  // Returns where the tail has settled (the shelf starts) when a step was found, else -1.
  int32_t SearchBehindReflection(int32_t peakFrom, int32_t peakTo, int32_t windowEnd, int32_t next) {
    const int32_t half = std::max(bin / 2, 2);
    if (peakTo >= next) return -1;
    int32_t peak = peakFrom;
    for (int32_t i = peakFrom; i <= peakTo; ++i)
      if (sums.Mean(i, i + 1) > sums.Mean(peak, peak + 1)) peak = i;
    // Noise of the difference of two neighbouring bin means, from the fibre after the window.
    const int32_t probeFrom = std::min(windowEnd, next), probeTo = std::min(next, probeFrom + side);
    std::vector<double> diffs;
    for (int32_t a = probeFrom; a + 2 * half <= probeTo; a += half)
      diffs.push_back(std::fabs(sums.Mean(a, a + half) - sums.Mean(a + half, a + 2 * half)));
    if (diffs.size() < kMinCalibrationFits) return -1;
    std::nth_element(diffs.begin(), diffs.begin() + diffs.size() / 2, diffs.end());
    const double sigma = kMadToDeviation * diffs[diffs.size() / 2];
    int32_t settled = peak;
    while (settled + 2 * half < windowEnd &&
           sums.Mean(settled, settled + half) - sums.Mean(settled + half, settled + 2 * half) > 3.0 * sigma)
      ++settled;
    const int32_t first = settled + kShelfBins * half, last = std::min(windowEnd, next - ramp - kStepSideSamples);
    if (first >= last) return -1;
    const double limit = TailThreshold(std::max(double(last - first) / double(ramp), 1.0));
    Fit best;
    double bestT = 0;
    int32_t at = -1;
    BinChains& chains = chains_;
    chains.Build(sums, settled, std::min(next, last + ramp + kBehindSides * side), half);
    for (int32_t x = first; x <= last; ++x) {
      const int32_t r1 = std::min(next, x + ramp + kBehindSides * side);
      const Fit f = FitStep(chains, settled, x, ramp, r1);
      if (f.bins < kMinSideBins || std::min(f.left, f.right) < noise || f.slope > 0.1 * maxSlope ||
          f.slope < -maxSlope || !ShelfIsFibre(settled, x, f.slope, sigma / std::sqrt(2.0), half))
        continue;
      const double t = f.t / SpreadAt(kShorterScales, std::min(f.left, f.right));
      // The shelf is short: a tail still settling below the noise of one bin pair cannot be told
      // from a step, so the step must stand out of that noise too.
      const bool clear = std::fabs(f.step) >= std::max(double(minStep), 3.0 * sigma);
      if (clear && std::fabs(t) >= limit && std::fabs(t) > bestT) {
        best = f;
        bestT = std::fabs(t);
        at = x;
      }
    }
    // A best fit at the first place tried wants the step earlier still: the tail's own fall.
    if (at <= first) return -1;
    found.push_back({uint8_t(best.step < 0 ? kCandidateLoss : kCandidateGain), 0, 0, at, at + ramp});
    return settled;
  }

  // A step on a reflection's tail, before the tail has settled (see FitTailStep): every place
  // from where the tail starts to the end of the reflection's window is tried, the best fit
  // kept; the step counts when it stands out of the fit's noise by more than chance allows over
  // the places tried. Returns the step's place, -1 when there is none.
  int32_t SearchOnTail(int32_t peakFrom, int32_t peakTo, int32_t windowEnd, int32_t next) {
    const AnalysisContext& c = Context();
    const uint16_t* y = c.Samples;
    if (peakTo >= next || windowEnd >= next) return -1;
    int32_t peak = peakFrom;
    for (int32_t i = peakFrom; i <= peakTo; ++i)
      if (y[i] > y[peak]) peak = i;
    const int32_t to = std::min(next, windowEnd + (windowEnd - peak));  // as much fibre as tail
    if (windowEnd + ramp > to) return -1;
    const int32_t from = TailStart(y, peak, windowEnd, ramp);
    if (from < 0 || windowEnd - from < kMinTailSamples) return -1;
    for (int32_t i = from; i < to; ++i)
      if (y[i] < noise) return -1;
    double slope = 0;
    FitLine(windowEnd, to - 1, y, c.PointCount, &slope, nullptr);
    if (slope > 0.1 * maxSlope || slope < -maxSlope) return -1;
    // Every place on a coarse grid at every time constant of the ladder, then the places around
    // the best one by one, then the best place with its time constant refined.
    const TailFitter fitter(y, from, to, pulse, slope);
    if (!fitter.Usable()) return -1;
    const std::vector<TailFitter::Tables> ladder = fitter.Ladder();
    const int32_t first = from + kMinTailSamples, stride = std::max<int32_t>(int32_t(pulse / kTailGrid), 1);
    double bestRss = HUGE_VAL;
    int32_t at = -1;
    auto tryPlace = [&](int32_t x) {
      for (const TailFitter::Tables& t : ladder) {
        const TailFitter::Model md = fitter.Fit(x, t);
        if (md.ok && md.rss < bestRss) {
          bestRss = md.rss;
          at = x;
        }
      }
    };
    for (int32_t x = first; x <= windowEnd; x += stride) tryPlace(x);
    if (at < 0) return -1;
    const int32_t coarse = at;
    for (int32_t x = std::max(first, coarse - stride + 1); x <= std::min(windowEnd, coarse + stride - 1); ++x)
      if (x != coarse) tryPlace(x);
    const TailStep best = fitter.At(at, ladder);
    if (!best.ok) return -1;
    const double step = best.after - best.before;
    const double limit = TailThreshold(std::max(double(windowEnd - from) / double(ramp), 1.0));
    // A receiver's slow recovery keeps the level up longer than one decay does, and so looks like
    // a gain: only a loss (a fall faster than the receiver recovers) can be told from it.
    if (-step < minStep || -best.t < limit) return -1;
    // A tail of one decay or two that explains the trace as well is no step.
    if (!BeatsDecays(fitter, best, from, to, limit)) return -1;
    found.push_back({kCandidateLoss, 0, 0, at, at + ramp});
    return at;
  }

  // The shelf [a, x) falls like the fibre fitted behind the step, within three standard errors of
  // its own line through the means of its bins (each of noise `noise`): what still falls faster is
  // the reflection's tail.
  bool ShelfIsFibre(int32_t a, int32_t x, double fibreSlope, double noise, int32_t width) const {
    const int32_t bins = (x - a) / width;
    if (bins < kShelfBins) return false;
    double st = 0, sy = 0, stt = 0, sty = 0;
    for (int32_t k = 0; k < bins; ++k) {
      const double t = k * double(width), y = sums.Mean(a + k * width, a + (k + 1) * width);
      st += t, sy += y, stt += t * t, sty += t * y;
    }
    const double den = bins * stt - st * st;
    if (!(den > 0)) return false;
    const double slope = (bins * sty - st * sy) / den;
    const double se = noise * std::sqrt(double(bins) / den);
    return std::fabs(slope - fibreSlope) <= 3.0 * se;
  }

  // The spread of a fit at `scale` whose lower side (or lowest bin, for groups) lies at `lowest`.
  double SpreadAt(int scale, double lowest) const {
    const std::vector<double>& s = lowest >= noise + kClearOfNoise ? clearSpread : spread;
    if (s.empty()) return 1.0;
    return s[std::min(size_t(scale), s.size() - 1)];
  }

  // Steps too close together for one step between two lines: the fibre between two of them is
  // shorter than a fit's side, and a neighbour inside the fit spoils it. Each place is fitted
  // again with the steps already found around it as known steps; where no single step then
  // stands out, groups of two or three new steps a few pulse lengths apart are fitted around
  // the places where one step nearly does, and a group counts when each of its steps stands out
  // by what chance allows over the places and spacings tried.
  void SearchGroups(int32_t from, int32_t to) {
    std::vector<int32_t> known;
    for (const CandidateEntry& c : found)
      if (c.StartIndex >= from && c.StartIndex < to) known.push_back(c.StartIndex);
    const int32_t stride = std::max(bin / 4, 1), spacingStride = std::max(bin / 2, 1);
    const int32_t nearest = ramp + std::max(bin / 2, kMinStretchSamples), farthest = int32_t(kGroupPulses * ramp);
    const int spacings = std::max((farthest - nearest) / spacingStride + 1, 1);
    const int32_t first = from + kStepSideSamples, last = to - ramp - kStepSideSamples;
    // The fit of new steps at `news` (sorted) with the known ones in reach; the new steps' t and
    // sizes, empty when the places do not fit plain fibre.
    MultiFitter fitter;
    BinChains& chains = chains_;
    chains.Build(sums, from, to, bin);
    std::vector<int32_t> all;
    auto fitNew = [&](const std::vector<int32_t>& news, std::vector<double>& ts, std::vector<double>& sizes) {
      ts.clear();
      sizes.clear();
      if (news.front() < first || news.back() > last) return;
      const int32_t l0 = std::max(from, news.front() - side), r1 = std::min(to, news.back() + ramp + side);
      all = news;
      for (int32_t k : known) {
        for (int32_t x : news)
          if (std::abs(k - x) < ramp + kMinStretchSamples) return;
        if (k >= l0 + kStepSideSamples && k + ramp + kStepSideSamples <= r1) all.push_back(k);
        else if (k + ramp > l0 && k < r1) return;  // a known step cut by the fit's end
      }
      std::sort(all.begin(), all.end());
      const MultiFit& f = fitter.Fit(sums, chains, l0, r1, all, ramp);
      if (!f.ok || f.bins < 2 * kMinSideBins || f.lowest < noise || f.slope > 0.1 * maxSlope || f.slope < -maxSlope)
        return;
      // A rise and a fall within one pulse window of the receiver is a reflection's pulse (a
      // ghost's, where none was found), no pair of steps.
      for (size_t j = 0; j + 1 < all.size(); ++j)
        if (f.step[j] > 0 && f.step[j + 1] < 0 && all[j + 1] - all[j] < Detect.PulseWindow) return;
      for (int32_t x : news) {
        const size_t j = size_t(std::find(all.begin(), all.end(), x) - all.begin());
        ts.push_back(f.t[j] / SpreadAt(kShorterScales, f.lowest));
        sizes.push_back(f.step[j]);
      }
    };
    auto stands = [&](const std::vector<double>& ts, const std::vector<double>& sizes, double limit) {
      double weakest = HUGE_VAL;
      for (size_t j = 0; j < ts.size(); ++j) {
        if (std::fabs(sizes[j]) < minStep || std::fabs(ts[j]) < limit) return 0.0;
        weakest = std::min(weakest, std::fabs(ts[j]));
      }
      return ts.empty() ? 0.0 : weakest;
    };
    auto accept = [&](const std::vector<int32_t>& news, const std::vector<double>& sizes) {
      for (size_t j = 0; j < news.size(); ++j) {
        found.push_back({uint8_t(sizes[j] < 0 ? kCandidateLoss : kCandidateGain), 0, 0, news[j], news[j] + ramp});
        known.push_back(news[j]);
      }
    };
    std::vector<double> ts, sizes;
    for (int round = 0; round < kMaxCandidates; ++round) {
      // One new step among the known ones.
      std::vector<int32_t> best, screened, places;
      std::vector<double> bestSizes, placeSizes;
      double bestT = 0;
      for (int32_t x = first; x <= last; x += stride) {
        fitNew({x}, ts, sizes);
        if (ts.empty()) continue;
        const double t = stands(ts, sizes, threshold);
        if (t > bestT) {
          bestT = t;
          best = {x};
          bestSizes = sizes;
        }
        places.push_back(x);
        placeSizes.push_back(sizes[0]);
      }
      if (!best.empty()) {
        accept(best, bestSizes);
        continue;
      }
      // A group is fitted only around a place where one step's size stands out of the scatter of
      // the sizes around it (robustly: steps are few) as far as a step must: a neighbour inside
      // the fit spoils that step's own error far more than its size. The scatter is read over
      // as many independent fits either side as a scatter needs, since the noise grows along
      // the fibre as the backscatter falls towards the floor.
      if (places.size() < kMinCalibrationFits) return;
      const int32_t reach = int32_t(kMinCalibrationFits) * (2 * side + ramp) / 2, block = std::max(reach / 2, 1);
      std::vector<double> medians(places.size()), screens(places.size());
      for (size_t k = 0; k < places.size();) {
        const int32_t blockFrom = places[k], blockTo = blockFrom + block;
        size_t end = k;
        while (end < places.size() && places[end] < blockTo) ++end;
        size_t a = size_t(std::lower_bound(places.begin(), places.end(), blockFrom - reach) - places.begin());
        size_t b = size_t(std::lower_bound(places.begin(), places.end(), blockTo + reach) - places.begin());
        if (b - a < kMinCalibrationFits) a = 0, b = places.size();
        double median = 0;
        const double deviation = RobustDeviation(
            std::vector<double>(placeSizes.begin() + std::ptrdiff_t(a), placeSizes.begin() + std::ptrdiff_t(b)), &median);
        const double screen = std::max(double(minStep), threshold * deviation);
        for (; k < end; ++k) medians[k] = median, screens[k] = screen;
      }
      // Local peaks of the size, a ramp apart, with how far each stands out of its screen.
      double peak = 0;
      std::vector<double> standing;
      for (size_t k = 0; k < places.size(); ++k) {
        const double size = std::fabs(placeSizes[k] - medians[k]);
        if (size < screens[k]) continue;
        if (!screened.empty() && places[k] - screened.back() < ramp) {
          if (size > peak) peak = size, screened.back() = places[k], standing.back() = size / screens[k];
        } else {
          peak = size;
          screened.push_back(places[k]);
          standing.push_back(size / screens[k]);
        }
      }
      // Only the places that stand out most: on fibre a few steps close together stand out in a
      // few places, and a stretch where many do is no fibre under noise; groups fitted around
      // every one of them would cost time out of all proportion.
      if (screened.size() > kMaxScreenedPlaces) {
        std::vector<size_t> order(screened.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::nth_element(order.begin(), order.begin() + std::ptrdiff_t(kMaxScreenedPlaces - 1), order.end(),
                         [&](size_t x, size_t y) { return standing[x] > standing[y]; });
        order.resize(kMaxScreenedPlaces);
        std::sort(order.begin(), order.end());
        std::vector<int32_t> kept;
        for (size_t k : order) kept.push_back(screened[k]);
        screened = std::move(kept);
      }
      // Groups of new steps around the screened places.
      for (int size = 2; size <= kMaxGroup; ++size) {
        const double limit = TailThreshold(tries * std::pow(double(spacings), double(size - 1)));
        for (int32_t centre : screened)
          for (int32_t g0 = centre - (size - 1) * farthest; g0 <= centre; g0 += stride) {
            std::vector<int32_t> news(size_t(size), g0);
            std::vector<int> index(size_t(size - 1), 0);
            for (;;) {
              for (int j = 1; j < size; ++j)
                news[size_t(j)] = news[size_t(j - 1)] + nearest + index[size_t(j - 1)] * spacingStride;
              // The group must hold the screened place within a ramp of one of its steps.
              bool holds = false;
              for (int32_t x : news) holds = holds || std::abs(x - centre) < ramp;
              if (holds) {
                fitNew(news, ts, sizes);
                const double t = stands(ts, sizes, limit);
                if (t > bestT) {
                  bestT = t;
                  best = news;
                  bestSizes = sizes;
                }
              }
              int j = 0;
              while (j < size - 1 && ++index[size_t(j)] >= spacings) index[size_t(j++)] = 0;
              if (j == size - 1) break;
            }
          }
        if (!best.empty()) break;
      }
      if (best.empty()) return;
      accept(best, bestSizes);
    }
  }

  // Binary segmentation: the strongest step of [from, to) first, then the stretches either side,
  // which reuse the fits of this search that the step's place does not cut.
  void Search(int32_t from, int32_t to, int depth, const FitMemo* known = nullptr) {
    if (depth > 40 || to - from < ramp + 2 * kStepSideSamples) return;
    Fit best;
    double bestT = 0;
    int32_t at = -1;
    FitMemo memo;
    ForEachFit(
        from, to, std::max(bin / 4, 1), false,
        [&](int32_t x, int scale, const Fit& f, bool) {
          const double t = f.t / SpreadAt(scale, std::min(f.left, f.right));
          if (std::fabs(f.step) < minStep || std::fabs(t) < threshold) return false;
          if (at < 0 || std::fabs(t) > bestT) {
            best = f;
            bestT = std::fabs(t);
            at = x;
          }
          return true;
        },
        known, &memo);
    if (at < 0) return;
    found.push_back({uint8_t(best.step < 0 ? kCandidateLoss : kCandidateGain), 0, 0, at, at + ramp});
    Search(from, at, depth + 1, &memo);
    Search(at + ramp, to, depth + 1, &memo);
  }
};

}  // namespace

void FittedStepPass() {
  const AnalysisContext& c = Context();
  const DetectionState& d = Detect;
  const int32_t n = c.PointCount;
  if (n <= 0 || d.ClearFrom < 0 || c.SampleSpacing == 0 || c.RefractiveIndex == 0) return;
  const double pulse = PulseLengthInSamples(c);
  const int32_t ramp = std::max(int32_t(std::ceil(pulse)), 1) + 1;
  const int32_t side = std::max(kSidePulses * ramp, kStepSideSamples);

  // The fibre: from where the trace is first clear of the noise to where it sinks into it or the
  // fibre ends in a reflection. The detection marks the noise reached once a pulse window's worth
  // of samples has come within reach of it; on the last fibre of a long pulse, whose samples
  // scatter widely, that comes pulses before the fibre's own level sinks to the noise. The fits
  // read that fibre too: up to a ramp (the fall's start) before a pulse window's mean first lies
  // at the noise level. Above that level the log of backscatter and noise bends by a few
  // hundredths of a dB at most, while each sample there scatters by tenths: no step the fits can
  // tell from that scatter is the bend.
  const CandidateEntry* e = CallEntries();
  const int32_t noise = c.NoiseLevel;
  int32_t last = std::min(d.NoiseRunIndex, n);
  if (last < n) {
    const int32_t w = std::max(d.PulseWindow, 1), sinks = WhereWindowSinks(c.Samples, n, last, n - 1, w, noise);
    last = std::max(last, (sinks >= 0 ? sinks : n - w) - ramp);
  }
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
  Pass pass{s, ramp, side, noise, std::max(c.NonReflectiveThreshold, 0),
            std::max(int32_t(std::lround(pulse)), 1), maxSlope, TailThreshold(tries), {}, {}, {}, pulse, tries, {}, {}};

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
  // Each stretch is searched on its own: steps are found only inside it.
  std::vector<std::vector<CandidateEntry>> each(stretches.size());
  InParallel(stretches, pass, [&](Pass& own, size_t k) {
    own.found.clear();
    own.Search(stretches[k].From, stretches[k].To, 0);
    own.SearchGroups(stretches[k].From, stretches[k].To);
    each[k] = std::move(own.found);
  });
  for (const std::vector<CandidateEntry>& one : each) pass.found.insert(pass.found.end(), one.begin(), one.end());
  const int32_t ceiling = ReceiverCeiling(c.Samples, n);
  for (int32_t k = 0; k < d.CandidateCount; ++k) {
    // The front's dead zone is the launch, not fibre behind a reflection.
    if (e[k].Type != kCandidateReflection || e[k].Flag == 4 || e[k].StartIndex <= 0 || e[k].StartIndex >= last)
      continue;
    const int32_t next = k + 1 < d.CandidateCount ? std::min(last, e[k + 1].StartIndex) : last;
    const int32_t peakTo = std::min(e[k].EndIndex, next - 1), windowEnd = e[k].EndIndex + d.PulseWindow;
    // A receiver driven to its ceiling recovers from its overload at its own pace, no decay
    // a fit can take off: behind such a reflection no step can be told from the recovery.
    const int32_t topTo = std::min(peakTo + 1, n);
    if (topTo > e[k].StartIndex &&
        *std::max_element(c.Samples + e[k].StartIndex, c.Samples + topTo) >= ceiling - kClipBand)
      continue;
    int32_t settled = pass.SearchBehindReflection(e[k].StartIndex, peakTo, windowEnd, next);
    if (settled < 0) settled = pass.SearchOnTail(e[k].StartIndex, peakTo, windowEnd, next);
    // The reflection ends where its tail has settled on the shelf before the step, or where the
    // step on its tail starts.
    if (settled >= 0) CallEntries()[k].EndIndex = std::min(e[k].EndIndex, settled);
  }
  for (const CandidateEntry& f : pass.found) AddCandidate(f.Type, f.StartIndex, f.EndIndex, 0);
}

}  // namespace ondrix
