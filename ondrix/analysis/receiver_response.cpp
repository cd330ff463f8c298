// The receiver's response read off the trace's own reflections.
//
// A reflection is the pulse's reflected power on top of the backscatter. Through a first-order
// receiver it rises while the pulse lasts and, once the pulse has passed, its excess over the
// backscatter decays as exp(-t / tau). A reflection that stays below the receiver's ceiling
// therefore shows the receiver's time constant on its falling side. The noise of an averaged
// trace adds in received power, not in its logarithm, so the tail is fitted in linear power: an
// exponential on a straight backscatter line, the time constant chosen by least squares.
#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/detect.h"
#include "analysis/numeric.h"

namespace ondrix {

namespace {

// Sample levels are 5 log10 of the received power, in 1/1000 dB.
double Power(uint16_t level) { return std::pow(10.0, double(level) / 5000.0); }

// A reflection used for the measurement stands this many noise deviations (of the backscatter
// before it, linear power) above that backscatter: its tail stays out of the noise for several
// time constants.
constexpr double kStandOutSigmas = 30.0;
// The fitted decay's height stands this many noise deviations out of the backscatter.
constexpr double kDecayStandOutSigmas = 15.0;
// The tail is fitted from where the excess has fallen below this share of the peak's: past the
// pulse's top, on the receiver's decay alone.
constexpr double kPastTop = 0.7;
// The fitted fall ends where the trace rises this many noise deviations above its lowest level
// so far: the next event.
constexpr double kRiseSigmas = 6.0;
// ... and this share of the reflection's height: the noise of a smoothed trace hides from its
// second differences.
constexpr double kRiseShare = 0.01;
// Samples of backscatter before a reflection that give its level and noise.
constexpr int32_t kBeforeSamples = 32;
// Time constants tried, samples: from a third of a sample, by this factor.
constexpr double kTauFirst = 0.3;
constexpr double kTauFactor = 1.08;
// A fitted window spans at least this many time constants, so that the backscatter under the
// tail is seen; and at least this many samples.
constexpr double kWindowTaus = 6.0;
constexpr int32_t kMinWindow = 24;
// The longest window, in pulse lengths, and in samples.
constexpr int32_t kMaxWindowPulses = 40;
constexpr int32_t kMaxWindow = 4096;
// Reflections a measurement needs at least.
constexpr int32_t kMinReflections = 2;
// Reflections measured at most (the first ones along the fibre).
constexpr int32_t kMaxReflections = 16;

// Fits p(t) = A exp(-t / tau) + B + C t over p[0..m) for each tau; the tau with the smallest
// residual, 0 when the best lies on the edge of the range tried or the decay has no height.
double FitDecay(const std::vector<double>& p, int32_t m, double sigma) {
  double bestTau = 0, bestResidual = INFINITY, bestHeight = 0;
  bool atEdge = false;
  const double tauLast = double(m) / kWindowTaus;
  for (double tau = kTauFirst; tau <= tauLast; tau *= kTauFactor) {
    // Normal equations of the three basis functions e, 1, t.
    double s[3][3] = {}, v[3] = {};
    for (int32_t k = 0; k < m; ++k) {
      const double f[3] = {std::exp(-double(k) / tau), 1.0, double(k)};
      for (int a = 0; a < 3; ++a) {
        v[a] += f[a] * p[size_t(k)];
        for (int b = 0; b < 3; ++b) s[a][b] += f[a] * f[b];
      }
    }
    double x[3];
    if (!Solve3(s, v, x)) return 0;
    double residual = 0;
    for (int32_t k = 0; k < m; ++k) {
      const double d = p[size_t(k)] - (x[0] * std::exp(-double(k) / tau) + x[1] + x[2] * double(k));
      residual += d * d;
    }
    if (residual < bestResidual) {
      bestResidual = residual;
      bestTau = tau;
      bestHeight = x[0];
      atEdge = tau == kTauFirst || tau * kTauFactor > tauLast;
    }
  }
  if (atEdge || !(bestHeight > kDecayStandOutSigmas * sigma)) return 0;
  return bestTau;
}

}  // namespace

ReceiverResponse MeasureReceiverResponse(const uint16_t* s, int32_t n, double pulseSamples) {
  ReceiverResponse out;
  if (!s || n < 2 * kBeforeSamples) return out;
  const int32_t pulse = std::max(1, int32_t(std::lround(std::min(pulseSamples, 1e6))));
  const int32_t reach = std::max(2 * pulse, 4);
  const int32_t ceiling = HighestLevel(s, n);
  const int32_t maxWindow = std::min(kMaxWindow, std::max(kMaxWindowPulses * pulse, kMinWindow));
  std::vector<double> taus, p;
  for (int32_t i = reach + kBeforeSamples; i + kMinWindow < n && int32_t(taus.size()) < kMaxReflections; ++i) {
    // A peak: the highest level within the pulse's reach on either side.
    const int32_t hi = std::min(n - 1, i + reach);
    bool peak = true;
    for (int32_t j = i - reach; j <= hi && peak; ++j) peak = j == i || s[j] < s[i] || (j > i && s[j] == s[i]);
    if (!peak) continue;
    // The peak's top is its last sample on the top's level.
    int32_t top = i;
    while (top + 1 < n && s[top + 1] == s[i]) ++top;
    // A clipped top shows the receiver's ceiling and its overload, not its response.
    if (int32_t(ceiling) - int32_t(s[i]) <= kClipBand) {
      i = top;
      continue;
    }
    // The backscatter before the rise: its level and noise, linear power.
    const int32_t before = i - reach;
    double mean = 0, spread = 0;
    for (int32_t j = before - kBeforeSamples; j < before; ++j) mean += Power(s[j]);
    mean /= kBeforeSamples;
    // Second differences: the fibre's slope drops out, the noise adds up six times.
    for (int32_t j = before - kBeforeSamples + 1; j + 1 < before; ++j) {
      const double d = Power(s[j + 1]) - 2.0 * Power(s[j]) + Power(s[j - 1]);
      spread += d * d;
    }
    const double sigma = std::sqrt(spread / (kBeforeSamples - 2) / 6.0);
    const double height = Power(s[i]) - mean;
    if (!(sigma > 0) || height < kStandOutSigmas * sigma) continue;
    // The backscatter under the tail falls exponentially with the fibre's attenuation, which a
    // long window shows as curvature: the fall is fitted with the fibre's decay (read off the
    // backscatter before) taken out, and put back into the time constant. The window stays
    // within one decay length, where taking it out hardly lifts the noise.
    double slope = 0, level = 0;
    FitLine(before - kBeforeSamples, before - 1, s, n, &slope, &level);
    const double fibreRate = std::max(-slope * std::log(10.0) / 5000.0, 0.0);  // per sample
    const int32_t window =
        fibreRate > 0 ? int32_t(std::min<double>(maxWindow, std::max<double>(kMinWindow, 1.0 / fibreRate))) : maxWindow;
    // The fall: from below kPastTop of the height on, until the trace rises into another peak or
    // the window is full.
    int32_t from = top + 1;
    while (from < n && Power(s[from]) - mean > kPastTop * height) ++from;
    if (from + kMinWindow >= n) break;
    const double rise = std::max(kRiseSigmas * sigma, kRiseShare * height);
    int32_t to = from;
    double low = Power(s[from]);
    while (to + 1 < n && to - from + 1 < window && Power(s[to + 1]) <= low + rise) {
      ++to;
      low = std::min(low, Power(s[to]));
    }
    const int32_t m = to - from + 1;
    i = std::max(i, from);
    if (m < kMinWindow) continue;
    p.assign(size_t(m), 0.0);
    for (int32_t k = 0; k < m; ++k) p[size_t(k)] = Power(s[from + k]) * std::exp(fibreRate * k);
    const double flat = FitDecay(p, m, sigma);
    // A decay slower than two pulses is no receiver built for this pulse: losses in the tail's
    // window, which the fitted decay stretched over.
    const double tau = flat > 0 ? 1.0 / (1.0 / flat + fibreRate) : 0.0;
    if (tau > 0 && tau <= kSlowestReceiverPulses * pulseSamples) taus.push_back(tau);
  }
  out.reflections = int32_t(taus.size());
  // One reflection's tail may hold an event of its own: a measurement needs a second one.
  if (int32_t(taus.size()) < kMinReflections) return out;
  // The median (of two, the slower): a reflection with a neighbour in its tail is outvoted.
  std::nth_element(taus.begin(), taus.begin() + std::ptrdiff_t(taus.size() / 2), taus.end());
  out.tauSamples = taus[taus.size() / 2];
  return out;
}

}  // namespace ondrix
