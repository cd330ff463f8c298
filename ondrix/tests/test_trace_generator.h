// Generated OTDR traces with known truth, for measuring the scan on traces it has never seen.
//
// A trace is built the way an instrument records it: the fibre's backscatter power (attenuation
// by wavelength, steps at splices and gains) integrated over the pulse, reflections as pulses of
// reflected power, a first-order receiver response, a receiver that saturates and recovers
// slowly after a strong reflection, ghosts of strong reflections, an end into the noise floor,
// additive noise with spikes, and the 5 log10 level scale of the samples (1/1000 dB).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/analysis.h"
#include "core/handles.h"
#include "core/record.h"
#include "core/views.h"
#include "test_analysis_synth.h"

namespace gen {

constexpr double kLight = 299792458.0;
constexpr double kGroupIndex = 1.468;

// The analysis tests' seeded uniform source, with a twelve-term sum as the normal deviate.
class Random : public synth::Noise {
 public:
  using synth::Noise::Noise;
  double Normal() {
    double s = 0;
    for (int i = 0; i < 12; ++i) s += Uniform();
    return s - 6.0;
  }
};

enum class Class { Splice, Gain, Reflection, ReflectiveEnd, NonReflectiveEnd, Count };

inline const char* ClassName(Class c) {
  switch (c) {
    case Class::Splice: return "splice";
    case Class::Gain: return "gain";
    case Class::Reflection: return "reflection";
    case Class::ReflectiveEnd: return "reflective end";
    case Class::NonReflectiveEnd: return "non-reflective end";
    default: return "?";
  }
}

// One feature of the fibre, placed in metres.
struct Item {
  Class cls;
  double metres;
  double lossDb;         // splice or connector loss; a gain's rise (positive)
  double reflectanceDb;  // reflections and reflective ends: return loss, e.g. 45 for -45 dB
};

struct Fibre {
  const char* name;
  uint16_t wavelength;  // nm
  uint16_t pulseNs;
  double metresPerSample;
  int32_t points;
  double dynamicDb;  // backscatter at the start above the noise floor (rms), dB
  std::vector<Item> items;  // in metres, ascending; the last may be an end
  bool frontReflection = true;
  double spikesPerKSample = 0;  // impulse noise rate, spikes per 1000 samples
  double saturationDb = 99;  // receiver saturates this far above the start backscatter
  uint64_t seed = 1;
  // What the scan still gets wrong on this trace; empty when it meets every rule.
  const char* shortfall = "";
  // The instrument shows nothing before this distance (a launch fibre or dead zone it blanks to
  // below its noise).
  double blankMetres = 0;
  // Every event found is measured within this of its true loss, dB; 0: losses not held to it.
  double lossToleranceDb = 0;
  // Events found that the fibre does not have, at most.
  int extrasAllowed = 1;
  // The receiver's 10-90 % rise time, ns; 0: half the pulse (a receiver built for the pulse).
  double responseNs = 0;
  // Share of the light the receiver passes through a second stage whose time constant is a pulse
  // length (its first stage's, if longer): every edge then settles over a few pulses after its
  // fast part.
  double slowShare = 0;
  // The non-reflective threshold the file carries, 1/1000 dB; 0: none.
  uint16_t lossThreshold = 50;
  // The end threshold the file carries, 1/1000 dB: a bigger loss ends the fibre.
  uint16_t endThreshold = 3000;
  // The noise's correlation time, samples; 0: white. Instruments pass their detector's noise
  // through the receiver and often smooth or oversample the trace: their noise wanders over
  // several to tens of samples.
  double noiseTauSamples = 0;
  // The instrument takes its noise's mean off and writes every sample at or below zero power as
  // its floor value: about half the samples behind the fibre sit flat on that floor.
  bool clippedFloor = false;
};

// gtest prints a table row by its name.
inline void PrintTo(const Fibre& f, std::ostream* os) { *os << f.name; }

// A true event in samples; index is where the backscatter level starts to change (reflections:
// where the reflected pulse starts).
struct Truth {
  Class cls;
  int32_t index;
  double lossDb;
  double reflectanceDb;
  double snrDb;  // backscatter above the noise floor just before the event
};

struct Generated {
  std::vector<uint16_t> samples;
  std::vector<Truth> events;  // without the front
  int32_t endIndex = -1;      // -1: the fibre reaches beyond the trace
  double noiseLevel = 0;      // rms noise, trace units (1/1000 dB)
  double pulseSamples = 0;    // one-way pulse length in samples
  uint16_t bandwidthWord = 0;  // 500,000 / word = receiver response, ns
  double tauSamples = 0;       // the receiver's time constant, samples
  uint32_t scatterCoeff = 0;   // backscatter coefficient for 1 us, 1/1000 dB
  double noiseCorrelation = 0;  // of neighbouring samples' noise
};

// How many times the variance of a mean of `count` samples exceeds that of white noise, where
// neighbouring samples' noise correlates by `rho` (and samples k apart by rho^k).
inline double MeanVarianceFactor(double count, double rho) {
  if (rho <= 0 || count <= 1) return 1.0;
  const double whole = (1.0 + rho) / (1.0 - rho);
  // sum over the lags of the mean's pairs, closed form of 1 + 2 sum (1 - k/N) rho^k
  const double ends = 2.0 * rho * (1.0 - std::pow(rho, count)) / (count * (1.0 - rho) * (1.0 - rho));
  return std::max(whole - ends, 1.0);
}

// One-way fibre attenuation, dB/km.
inline double AttenuationOf(uint16_t wavelength) {
  if (wavelength < 900) return 2.4;
  if (wavelength < 1400) return 0.34;
  if (wavelength < 1500) return 0.23;
  if (wavelength < 1600) return 0.195;
  return 0.22;
}

// Backscatter coefficient for a 1 us pulse, dB (positive).
inline double BackscatterOf(uint16_t wavelength) {
  if (wavelength < 900) return 42.0;
  if (wavelength < 1400) return 49.5;
  if (wavelength < 1600) return 52.0;
  return 53.0;
}

inline double MetresPerNs() { return kLight * 1e-9 / kGroupIndex / 2.0; }

inline Generated Generate(const Fibre& f) {
  Generated g;
  const int32_t n = f.points;
  const double dx = f.metresPerSample;
  g.pulseSamples = f.pulseNs * MetresPerNs() / dx;
  const int32_t pulse = std::max(1, int32_t(std::lround(g.pulseSamples)));
  const double responseNs = f.responseNs > 0 ? f.responseNs : std::max(f.pulseNs / 2.0, 3.0);
  g.bandwidthWord = uint16_t(std::lround(500000.0 / responseNs));
  const double tau = std::max(responseNs * MetresPerNs() / dx / 2.2, 0.05);  // samples
  g.tauSamples = tau;
  const double alpha = AttenuationOf(f.wavelength) * dx / 1000.0;               // dB per sample
  const double bs = BackscatterOf(f.wavelength);
  g.scatterCoeff = uint32_t(bs * 1000.0);
  const double pulseBs = bs + 10.0 * std::log10(1000.0 / f.pulseNs);  // dB for this pulse

  // Levels in dB (5 log10 scale of the received power); noise floor 10 dB.
  const double noiseDb = 10.0;
  const double startDb = noiseDb + f.dynamicDb;
  const double satDb = startDb + f.saturationDb;
  g.noiseLevel = noiseDb * 1000.0;
  auto power = [](double db) { return std::pow(10.0, db / 5.0); };

  int32_t end = n;
  for (const Item& it : f.items)
    if (it.cls == Class::ReflectiveEnd || it.cls == Class::NonReflectiveEnd)
      end = std::min<int32_t>(end, int32_t(std::lround(it.metres / dx)));
  g.endIndex = end < n ? end : -1;

  // Ideal backscatter power per sample (before the pulse), and the reflections.
  std::vector<double> scatter(size_t(n), 0.0), reflected(size_t(n), 0.0);
  struct Reflected {
    int32_t at;
    double power;  // reflected power
    double ghost;  // the power of its ghost at twice its distance
  };
  std::vector<Reflected> reflections;
  double level = startDb;
  size_t next = 0;
  const std::vector<Item>& items = f.items;
  for (int32_t i = 0; i < n; ++i) {
    while (next < items.size() && int32_t(std::lround(items[next].metres / dx)) <= i) {
      const Item& it = items[next++];
      const int32_t at = int32_t(std::lround(it.metres / dx));
      if (it.cls == Class::Reflection || it.cls == Class::ReflectiveEnd) {
        // The ghost's light is reflected twice more: by the launch, here as brightly as a
        // glass-air face (14.7 dB, the most a connector sends back), and by the reflection itself,
        // and crosses the fibre up to it twice more.
        const double p = power(level) * std::pow(10.0, (pulseBs - it.reflectanceDb) / 10.0);
        const double twice = std::pow(10.0, -(it.reflectanceDb + 14.7) / 10.0) * power(level) / power(startDb);
        reflections.push_back({at, p, p * twice});
      }
      if (it.cls == Class::Splice || it.cls == Class::Reflection) level -= it.lossDb;
      if (it.cls == Class::Gain) level += it.lossDb;
    }
    if (i < end) scatter[size_t(i)] = power(level);
    level -= alpha;
  }
  if (f.frontReflection)
    reflections.insert(reflections.begin(), {0, power(startDb) * std::pow(10.0, (pulseBs - 45.0) / 10.0), 0.0});

  // The pulse integrates the backscatter of one pulse length behind each sample.
  std::vector<double> received(size_t(n), 0.0);
  double run = 0;
  for (int32_t i = 0; i < n; ++i) {
    run += scatter[size_t(i)];
    if (i >= pulse) run -= scatter[size_t(i - pulse)];
    received[size_t(i)] = std::max(run, 0.0) / pulse;
  }
  // Reflected pulses: rectangular, one pulse long.
  for (const Reflected& r : reflections)
    for (int32_t k = 0; k < pulse && r.at + k < n; ++k) reflected[size_t(r.at + k)] += r.power;
  // Ghosts: a strong reflection seen once more at twice its distance.
  for (const Reflected& r : reflections)
    if (r.at > 0 && 2 * r.at < n && r.power > power(startDb) * 10.0)
      for (int32_t k = 0; k < pulse && 2 * r.at + k < n; ++k) reflected[size_t(2 * r.at + k)] += r.ghost;
  for (int32_t i = 0; i < n; ++i) received[size_t(i)] += reflected[size_t(i)];

  // Receiver: first-order low pass, then saturation with a slow recovery after it.
  const double sat = power(satDb);
  const double a = 1.0 - std::exp(-1.0 / tau), slowA = 1.0 - std::exp(-1.0 / std::max(double(pulse), tau));
  double y = received[0], slow = received[0];
  double overload = 0;  // power held back by a saturated receiver, decays slowly
  const double recovery = std::max(6.0 * tau, 2.0 * pulse);
  for (int32_t i = 0; i < n; ++i) {
    y += a * (received[size_t(i)] - y);
    slow += slowA * (received[size_t(i)] - slow);
    double v = (1.0 - f.slowShare) * y + f.slowShare * slow;
    if (v > sat) {
      overload = std::max(overload, (v - sat) * 1e-3);
      v = sat;
    } else {
      v += overload;
      overload *= std::exp(-1.0 / recovery);
    }
    received[size_t(i)] = std::min(v, sat);
  }

  // Noise: gaussian with the floor's rms power, plus spikes; the instrument shows the level of
  // the absolute power and clips below the floor.
  Random rnd(f.seed);
  const double sigma = power(noiseDb);
  const double rho = f.noiseTauSamples > 0 ? std::exp(-1.0 / f.noiseTauSamples) : 0.0;
  g.noiseCorrelation = rho;
  g.samples.resize(size_t(n));
  double wander = 0;  // the noise, unit variance, correlated by rho from sample to sample
  for (int32_t i = 0; i < n; ++i) {
    wander = i == 0 ? rnd.Normal() : rho * wander + std::sqrt(1.0 - rho * rho) * rnd.Normal();
    double v = received[size_t(i)] + sigma * wander;
    if (f.spikesPerKSample > 0 && rnd.Uniform() < f.spikesPerKSample / 1000.0) v += sigma * (3.0 + 30.0 * rnd.Uniform());
    v = f.clippedFloor ? std::max(v, sigma * 0.05) : std::max(std::fabs(v), sigma * 0.05);
    g.samples[size_t(i)] = uint16_t(std::clamp(5000.0 * std::log10(v), 0.0, 65535.0));
  }
  const int32_t blank = std::min<int32_t>(n, int32_t(std::lround(f.blankMetres / dx)));
  for (int32_t i = 0; i < blank; ++i) g.samples[size_t(i)] = uint16_t(5000.0 * std::log10(sigma * 0.05));

  // Truth.
  double lost = 0;
  for (const Item& it : f.items) {
    const int32_t at = int32_t(std::lround(it.metres / dx));
    if (at >= n) break;
    const double here = startDb - AttenuationOf(f.wavelength) * it.metres / 1000.0 - lost;
    g.events.push_back({it.cls, at, it.cls == Class::Gain ? -it.lossDb : it.lossDb, it.reflectanceDb, here - noiseDb});
    if (it.cls == Class::Splice || it.cls == Class::Reflection) lost += it.lossDb;
    if (it.cls == Class::Gain) lost -= it.lossDb;
  }
  return g;
}

// The smallest step the noise lets any analysis see at an event: six standard errors of the step
// between two parallel fibre lines fitted on the plain fibre either side, up to the neighbouring
// events (a pulse clear of each, at least 16 samples a side). Fitting the common slope too doubles
// the error of a plain difference of two means.
inline double SmallestVisibleStepDb(const Generated& g, const Truth& t, int32_t previous, int32_t next) {
  const double snr = std::pow(10.0, t.snrDb / 5.0);  // backscatter power over the noise rms
  const double perSample = 5.0 / std::log(10.0) / snr;  // dB rms of one sample
  const double before = std::max(double(t.index - previous) - 2.0 * g.pulseSamples, 16.0);
  const double after = std::max(double(next - t.index) - 2.0 * g.pulseSamples, 16.0);
  const double rho = g.noiseCorrelation;
  return 6.0 * perSample * 2.0 *
         std::sqrt(MeanVarianceFactor(before, rho) / before + MeanVarianceFactor(after, rho) / after);
}

// Whether a reflection's peak stands out of the noise, so that its kind can be told from a step's:
// the reflected pulse, through the receiver, over the fibre's backscatter, stands above the fibre
// on both sides over the first half of its pulse (where the backscatter under it has moved a
// quarter of the way to the level after) by six standard errors of the mean level there against
// the fibre lines either side.
inline bool ReflectionPeakVisible(const Fibre& f, const Generated& g, const Truth& t, int32_t previous,
                                  int32_t next) {
  const double pulse = std::max(g.pulseSamples, 1.0);
  const double pulseBs = BackscatterOf(f.wavelength) + 10.0 * std::log10(1000.0 / f.pulseNs);
  const double reached = (1.0 - f.slowShare) * (1.0 - std::exp(-pulse / g.tauSamples)) +
                         f.slowShare * (1.0 - std::exp(-pulse / std::max(pulse, g.tauSamples)));
  const double peakDb = 5.0 * std::log10(1.0 + reached * std::pow(10.0, (pulseBs - t.reflectanceDb) / 10.0));
  const double snr = std::pow(10.0, t.snrDb / 5.0);
  const double perSample = 5.0 / std::log(10.0) / snr;
  const double before = std::max(double(t.index - previous) - 2.0 * g.pulseSamples, 16.0);
  const double after = std::max(double(next - t.index) - 2.0 * g.pulseSamples, 16.0);
  const double above = peakDb - (t.lossDb > 0 ? t.lossDb / 4.0 : -t.lossDb * 3.0 / 4.0);
  const double rho = g.noiseCorrelation, half = pulse / 2.0;
  return above >= 6.0 * perSample *
                      std::sqrt(MeanVarianceFactor(half, rho) / half + MeanVarianceFactor(before, rho) / before +
                                MeanVarianceFactor(after, rho) / after);
}

// Loads a generated trace into the bound record as another maker's file that carries none of the
// instrument's analysis constants (most traces the scan meets).
inline void LoadInto(ondrix::TraceElement& el, const Fibre& f, const Generated& g) {
  ondrix::CTraceObj trace;
  trace.SetTrace(g.samples.data(), uint32_t(g.samples.size()));
  ondrix::ParameterBlock& p = el.Parameters;
  const uint32_t distance = uint32_t(std::lround(f.metresPerSample * 1e6));  // 1e-9 km
  p.StartValue = 0;
  p.StopValue = int32_t(double(g.samples.size()) * distance / 1000.0);
  p.PulseWidth = f.pulseNs;
  p.WaveLength = f.wavelength;
  p.Sections[0] = {0, 0, uint32_t(kGroupIndex * 100000.0 + 0.5), g.scatterCoeff, distance};
  p.Sections[1].StartIndex = 0xFFFF;
  el.Hardware.NoiseFloor = uint16_t(g.noiseLevel);
  el.Scan.ReflectThreshold = 65000;
  el.Scan.NonReflThreshold = f.lossThreshold;
  el.Scan.EndThreshold = f.endThreshold;
  el.DataPoints.TraceOrigin = 8;
  el.FileMakerCode = 13;
}

// How the scan's events compare with the truth of one trace.
struct Score {
  int found[int(Class::Count)] = {};
  int missed[int(Class::Count)] = {};
  int visible[int(Class::Count)] = {};       // events the noise lets be seen
  int visibleFound[int(Class::Count)] = {};  // of those, found within a pulse length
  double positionError[int(Class::Count)] = {};  // sum of |found - true|, metres
  double lossError[int(Class::Count)] = {};      // sum of |measured - true|, dB
  double worstLossError = 0;                     // largest |measured - true| of an event, dB
  int extra = 0;
  int wrongKind = 0;  // found, but a visible reflection listed as a step or a visible step as a reflection
  int beyondEnd = 0;  // found events behind the true end (more than a pulse length)
  double stepOffsets = 0;  // sum of |found - true| of the visible splices and gains found, samples
  int stepsPlaced = 0;
  bool endFound = false;
  double endError = 0;  // metres
  std::vector<std::string> notes;
};

// Codes of the event store: 2 loss, 3 gain, 5 reflective, 7 end, 8 out of range.
inline Score Compare(const Fibre& f, const Generated& g, const ondrix::EventRecord* ev, int count) {
  Score s;
  const double dx = f.metresPerSample;
  const int32_t tol = std::max(2, int32_t(std::ceil(g.pulseSamples)) + 1);
  std::vector<bool> taken(size_t(count), false);
  for (int k = 0; k < count; ++k)
    if (ev[k].Code == 8) taken[size_t(k)] = true;  // "out of range" marks no place on the fibre
  // The front reflection is the instrument's connector, no event of the truth.
  for (int k = 0; k < count; ++k)
    if (!taken[size_t(k)] && ev[k].SampleIndex <= tol && f.frontReflection) {
      taken[size_t(k)] = true;
      break;
    }
  const int32_t points = int32_t(g.samples.size());
  for (size_t k = 0; k < g.events.size(); ++k) {
    const Truth& t = g.events[k];
    const int c = int(t.cls);
    const bool isEnd = t.cls == Class::ReflectiveEnd || t.cls == Class::NonReflectiveEnd;
    const int32_t previous = k > 0 ? g.events[k - 1].index : 0;
    const int32_t next = k + 1 < g.events.size() ? g.events[k + 1].index : g.endIndex >= 0 ? g.endIndex : points;
    const bool visible = isEnd || t.cls == Class::Reflection ||
                         (std::fabs(t.lossDb) >= 0.1 && std::fabs(t.lossDb) >= SmallestVisibleStepDb(g, t, previous, next));
    int best = -1;
    for (int k = 0; k < count; ++k) {
      if (taken[size_t(k)]) continue;
      const int32_t d = std::abs(ev[k].SampleIndex - t.index);
      if (d <= tol && (best < 0 || d < std::abs(ev[best].SampleIndex - t.index))) best = k;
    }
    if (visible) ++s.visible[c];
    if (best < 0) {
      ++s.missed[c];
      if (visible)
        s.notes.push_back(std::string("missed ") + ClassName(t.cls) + " at " + std::to_string(t.index) + " (" +
                          std::to_string(t.lossDb) + " dB, snr " + std::to_string(int(t.snrDb)) + " dB)");
      continue;
    }
    taken[size_t(best)] = true;
    ++s.found[c];
    if (visible) ++s.visibleFound[c];
    if (visible && (t.cls == Class::Splice || t.cls == Class::Gain)) {
      s.stepOffsets += std::abs(ev[best].SampleIndex - t.index);
      ++s.stepsPlaced;
    }
    const bool stepFound = ev[best].Code == 2 || ev[best].Code == 3;
    if ((t.cls == Class::Reflection && stepFound && ReflectionPeakVisible(f, g, t, previous, next)) ||
        ((t.cls == Class::Splice || t.cls == Class::Gain) && visible && ev[best].Code == 5)) {
      ++s.wrongKind;
      s.notes.push_back(std::string("kind of ") + ClassName(t.cls) + " at " + std::to_string(t.index) + " (refl -" +
                        std::to_string(int(t.reflectanceDb)) + " dB, snr " + std::to_string(int(t.snrDb)) +
                        " dB): code " + std::to_string(ev[best].Code));
    }
    s.positionError[c] += std::abs(ev[best].SampleIndex - t.index) * dx;
    if (!isEnd) {
      const double error = std::fabs(ev[best].InsertionLoss / 1000.0 - t.lossDb);
      s.lossError[c] += error;
      s.worstLossError = std::max(s.worstLossError, error);
    }
    if (!isEnd && std::fabs(ev[best].InsertionLoss / 1000.0 - t.lossDb) > 0.1)
      s.notes.push_back(std::string("loss of ") + ClassName(t.cls) + " at " + std::to_string(t.index) + ": " +
                        std::to_string(ev[best].InsertionLoss) + " for " + std::to_string(int(t.lossDb * 1000)));
    if (isEnd) {
      s.endFound = ev[best].Code == 7;
      s.endError = std::abs(ev[best].SampleIndex - t.index) * dx;
    }
  }
  for (int k = 0; k < count; ++k) {
    if (taken[size_t(k)]) continue;
    ++s.extra;
    // The end itself placed late is an end position error, no event behind the end.
    if (g.endIndex >= 0 && ev[k].Code != 7 && ev[k].SampleIndex > g.endIndex + tol) ++s.beyondEnd;
    s.notes.push_back("extra code " + std::to_string(ev[k].Code) + " at " + std::to_string(ev[k].SampleIndex) +
                      " (" + std::to_string(ev[k].InsertionLoss) + ")");
  }
  return s;
}

// Evenly spaced items of one kind between two distances.
inline void Spread(std::vector<Item>& items, Class cls, double from, double to, int count, double lossDb,
                   double reflectanceDb = 0) {
  for (int k = 0; k < count; ++k)
    items.push_back({cls, from + (to - from) * (k + 0.5) / count, lossDb, reflectanceDb});
}

inline void SortItems(std::vector<Item>& items) {
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.metres < b.metres; });
}

// The table of generated traces: short and long pulses, fine and coarse sampling, clean and
// noisy ends, 1,000 to 500,000 points.
inline std::vector<Fibre> Table() {
  std::vector<Fibre> t;
  auto add = [&](Fibre f) {
    SortItems(f.items);
    t.push_back(std::move(f));
  };
  // High resolution: 10 ns at 0.16 m per sample, small splices and a gain.
  add({"10ns-1310-0.16m", 1310, 10, 0.16, 40000, 28,
       {{Class::Splice, 631, 0.34, 0}, {Class::Gain, 1200, 0.28, 0}, {Class::Splice, 1800, 0.10, 0},
        {Class::Reflection, 2400, 0.5, 50}, {Class::Splice, 3100, 0.15, 0}, {Class::Splice, 3900, 0.11, 0},
        {Class::Splice, 4700, 0.6, 0}, {Class::ReflectiveEnd, 5600, 0, 30}},
       true, 0, 99, 11});
  add({"20ns-1550-0.3m", 1550, 20, 0.3, 30000, 26,
       {{Class::Splice, 900, 0.28, 0}, {Class::Gain, 1750, 0.28, 0}, {Class::Splice, 2600, 0.10, 0},
        {Class::Splice, 3500, 0.34, 0}, {Class::Reflection, 4400, 0.3, 45}, {Class::Splice, 5300, 0.2, 0},
        {Class::ReflectiveEnd, 7200, 0, 40}},
       true, 0, 99, 12});
  // Multimode, 850 nm, 3 ns at 0.1 m.
  add({"3ns-850-0.1m", 850, 3, 0.1, 20000, 22,
       {{Class::Reflection, 300, 0.4, 40}, {Class::Splice, 700, 0.3, 0}, {Class::Reflection, 1100, 0.5, 35},
        {Class::ReflectiveEnd, 1600, 0, 14}},
       true, 0, 99, 13});
  // Access network: 100 ns at 1 m.
  {
    Fibre f{"100ns-1310-1m", 1310, 100, 1.0, 32000, 30, {}, true, 0, 99, 14};
    Spread(f.items, Class::Splice, 1000, 20000, 8, 0.15);
    f.items.push_back({Class::Splice, 4100, 0.05, 0});
    f.items.push_back({Class::Reflection, 12600, 0.4, 48});
    f.items.push_back({Class::Gain, 15100, 0.12, 0});
    f.items.push_back({Class::Splice, 22500, 1.2, 0});
    f.items.push_back({Class::NonReflectiveEnd, 26000, 0, 0});
    add(f);
  }
  // Long haul at 1550 nm, 1 us at 2 m: a saturated end reflection into spiky noise.
  {
    Fibre f{"1us-1550-2m-saturated-end", 1550, 1000, 2.0, 32768, 24, {}, true, 12, 6, 15};
    Spread(f.items, Class::Splice, 2000, 40000, 10, 0.12);
    f.items.push_back({Class::Reflection, 21300, 0.5, 42});
    f.items.push_back({Class::ReflectiveEnd, 43300, 0, 14});
    add(f);
  }
  // The same end into a third more of the trace of dense noise spikes: 64 km at 4 m.
  {
    Fibre f{"1us-1550-4m-spiky-tail", 1550, 1000, 4.0, 16080, 22, {}, true, 60, 4, 23};
    Spread(f.items, Class::Splice, 3000, 40000, 6, 0.15);
    f.items.push_back({Class::ReflectiveEnd, 43300, 0, 14});
    add(f);
  }
  // Coarse: 1 us at 40.9 m per sample, 1,000 points, ends at sample 768.
  {
    Fibre f{"1us-1310-40.9m-short", 1310, 1000, 40.9, 1000, 22, {}, true, 8, 99, 16};
    f.items.push_back({Class::Splice, 6000, 0.4, 0});
    f.items.push_back({Class::Splice, 14000, 0.25, 0});
    f.items.push_back({Class::Reflection, 21000, 0.6, 40});
    f.items.push_back({Class::NonReflectiveEnd, 768 * 40.9, 0, 0});
    add(f);
  }
  // Long haul: 2.5 us at 8 m, 100 km, splices every 4 km.
  {
    Fibre f{"2.5us-1550-8m-longhaul", 1550, 2500, 8.0, 16000, 30, {}, true, 2, 99, 17};
    Spread(f.items, Class::Splice, 2000, 98000, 16, 0.1);
    f.items.push_back({Class::Gain, 31000, 0.15, 0});
    f.items.push_back({Class::ReflectiveEnd, 104000, 0, 35});
    add(f);
  }
  // 500,000 points: 100 ns at 0.2 m over 90 km.
  {
    Fibre f{"100ns-1550-0.2m-500k", 1550, 100, 0.2, 500000, 30, {}, true, 1, 99, 18};
    Spread(f.items, Class::Splice, 3000, 60000, 12, 0.2);
    f.items.push_back({Class::Reflection, 35500, 0.5, 45});
    f.items.push_back({Class::NonReflectiveEnd, 72000, 0, 0});
    add(f);
  }
  // Evenly spaced splices of one loss up to a reflective end.
  auto spliced = [&](Fibre f, double from, double to, int count, double lossDb, double endMetres,
                     double endReflectanceDb) {
    Spread(f.items, Class::Splice, from, to, count, lossDb);
    f.items.push_back({Class::ReflectiveEnd, endMetres, 0, endReflectanceDb});
    add(f);
  };
  // 10 us at 40 m per sample, 5,000 points, 160 km of 1625 nm.
  spliced({"10us-1625-40m", 1625, 10000, 40.0, 5000, 42, {}, true, 3, 99, 19}, 10000, 150000, 7, 0.3, 162000, 20);
  // 300 ns at 2.5 m, 1,000 points of which the fibre fills most, gains and losses of 0.05-2 dB.
  add({"300ns-1310-2.5m-small", 1310, 300, 2.5, 1000, 25,
       {{Class::Splice, 400, 0.05, 0}, {Class::Splice, 700, 2.0, 0}, {Class::Gain, 1100, 0.5, 0},
        {Class::Splice, 1500, 1.0, 0}, {Class::NonReflectiveEnd, 2200, 0, 0}},
       true, 0, 99, 20});
  // Noisy short trace: 30 ns at 0.5 m, little dynamic range, end into spiky noise.
  add({"30ns-1550-0.5m-noisy", 1550, 30, 0.5, 20000, 14,
       {{Class::Splice, 1500, 0.5, 0}, {Class::Reflection, 3000, 0.4, 45}, {Class::Splice, 4500, 0.3, 0},
        {Class::ReflectiveEnd, 6000, 0, 25}},
       true, 20, 99, 21});
  // A connector two pulse windows behind the front reflection, its loss measured on the fibre
  // between the front's tail and it.
  {
    Fibre f{"1us-1310-2m-behind-front", 1310, 1000, 2.0, 16000, 28, {}, true, 0, 99, 24};
    f.items = {{Class::Reflection, 320, 0.4, 45}, {Class::Splice, 6000, 0.2, 0}, {Class::ReflectiveEnd, 20000, 0, 30}};
    f.lossToleranceDb = 0.1;
    add(f);
  }
  // The instrument blanks its launch fibre: nothing shows before the launch connector at 1 km,
  // whose loss no trace holds (taken as none); the connector half a kilometre behind it has
  // fibre before it and is measured.
  {
    Fibre f{"1us-1625-2m-blanked-launch", 1625, 1000, 2.0, 16000, 28, {}, true, 0, 99, 25};
    f.items = {{Class::Reflection, 1000, 0, 40}, {Class::Reflection, 1500, 0.4, 45},
               {Class::Splice, 8000, 0.15, 0}, {Class::ReflectiveEnd, 20000, 0, 30}};
    f.blankMetres = 1000;
    f.lossToleranceDb = 0.1;
    add(f);
  }
  // Short pulses with a receiver built for them: two reflections 60 m apart and a splice, each
  // loss measured on the fibre between them.
  {
    Fibre f{"30ns-1550-0.2m-fast-receiver", 1550, 30, 0.2, 30000, 24, {}, true, 0, 99, 26};
    f.items = {{Class::Reflection, 500, 0.2, 45}, {Class::Reflection, 560, 0.8, 38}, {Class::Splice, 900, 0.3, 0},
               {Class::ReflectiveEnd, 4000, 0, 30}};
    f.lossToleranceDb = 0.1;
    add(f);
  }
  // A strong reflection with a ghost at twice its distance and a saturated receiver.
  add({"50ns-1310-0.5m-ghost", 1310, 50, 0.5, 16000, 30,
       {{Class::Reflection, 1500, 0.6, 20}, {Class::Splice, 2200, 0.3, 0}, {Class::Splice, 4000, 0.2, 0},
        {Class::ReflectiveEnd, 5000, 0, 30}},
       true, 4, 3, 22});
  // Faint splices far apart: 0.1 dB every 300 m at 10 ns, 9 dB above the noise at the start. Each
  // stands out of the noise only when the fibre up to its neighbours is fitted, not a few pulse
  // lengths of it.
  spliced({"10ns-1310-0.16m-faint-splices", 1310, 10, 0.16, 30000, 9, {}, true, 0, 99, 102}, 150, 3150, 10, 0.1, 3600,
          30);
  // A long pulse over 120 km with spikes in its noise floor: they must not lift the noise level
  // over the far splices.
  spliced({"2.5us-1550-10m-spiky-floor", 1550, 2500, 10.0, 12000, 30, {}, true, 5, 99, 301}, 5000, 105000, 10, 0.2,
          110000, 30);
  // Splices behind reflections, inside the receiver's window: the reflected pulse and its tail
  // take about 12 m here, and the splices lie 18, 24 and 36 m behind the reflections' starts, on
  // the fibre the tail settles on. (One on the tail itself, 12 m behind, is not found.)
  add({"30ns-1550-0.2m-splice-behind-reflection", 1550, 30, 0.2, 30000, 24,
       {{Class::Reflection, 1000, 0.3, 45}, {Class::Splice, 1018, 0.4, 0}, {Class::Reflection, 2500, 0.3, 45},
        {Class::Splice, 2524, 0.4, 0}, {Class::Reflection, 4000, 0.3, 45}, {Class::Splice, 4036, 0.4, 0},
        {Class::ReflectiveEnd, 5500, 0, 30}},
       true, 0, 99, 41});
  // A receiver much faster than a stand-in response, on short pulses: reflections 20 m apart
  // and splices 10 m apart, each measured on the fibre between them.
  {
    Fibre f{"10ns-1310-0.16m-close-events", 1310, 10, 0.16, 30000, 26, {}, true, 0, 99, 51};
    f.items = {{Class::Reflection, 800, 0.3, 45},  {Class::Splice, 1500, 0.2, 0},      {Class::Splice, 1510, 0.15, 0},
               {Class::Reflection, 2500, 0.4, 40}, {Class::Reflection, 2520, 0.3, 42}, {Class::ReflectiveEnd, 3500, 0, 30}};
    f.lossToleranceDb = 0.1;
    f.responseNs = 4;
    add(f);
  }
  // A receiver slower than the pulse: the tail behind each reflection is longer than the pulse
  // and every step's edge is the receiver's more than the pulse's.
  {
    Fibre f{"1us-1550-2m-slow-receiver", 1550, 1000, 2.0, 20000, 28, {}, true, 0, 99, 52};
    Spread(f.items, Class::Splice, 2000, 30000, 6, 0.15);
    f.items.push_back({Class::Reflection, 12000, 0.4, 45});
    f.items.push_back({Class::Reflection, 20000, 0.3, 42});
    f.items.push_back({Class::ReflectiveEnd, 34000, 0, 30});
    f.lossToleranceDb = 0.1;
    f.responseNs = 3000;
    add(f);
  }
  // A clean trace through a receiver with a slow second stage, in a file that carries no loss
  // threshold: each splice's edge settles for a few pulses by some thousandths of a dB, and that
  // settling is part of the splice, no step of its own.
  {
    Fibre f{"100ns-1550-1m-edges-settling-slowly", 1550, 100, 1.0, 12000, 40, {}, true, 0, 99, 58};
    Spread(f.items, Class::Splice, 1500, 9000, 4, 0.2);
    f.items.push_back({Class::ReflectiveEnd, 10500, 0, 30});
    f.lossToleranceDb = 0.03;
    f.slowShare = 0.1;
    f.lossThreshold = 0;
    add(f);
  }
  // Events a few pulse lengths apart (10 m pulses): the fibre between neighbours is short, and
  // each loss is measured on it, right up to the next event, not on guard-shortened ranges.
  {
    Fibre f{"100ns-1310-1m-close-events", 1310, 100, 1.0, 12000, 16, {}, true, 0, 99, 57};
    f.items = {{Class::Splice, 2000, 0.3, 0},    {Class::Splice, 2080, 0.2, 0},
               {Class::Gain, 2160, 0.15, 0},     {Class::Splice, 4000, 0.3, 0},
               {Class::Splice, 4070, 0.25, 0},   {Class::Splice, 4140, 0.2, 0},
               {Class::NonReflectiveEnd, 7000, 0, 0}};
    f.lossToleranceDb = 0.02;
    add(f);
  }
  // A loss, a gain and a loss two and a half pulse lengths apart (each step's edge takes one):
  // the fibre between two of them is too short to fit a line alone, and each is measured on one
  // line through its neighbours.
  {
    Fibre f{"1us-1550-2m-close-steps", 1550, 1000, 2.0, 16000, 26, {}, true, 0, 99, 42};
    f.items = {{Class::Splice, 8000, 0.15, 0}, {Class::Gain, 8255, 0.12, 0}, {Class::Splice, 8510, 0.15, 0},
               {Class::ReflectiveEnd, 20000, 0, 30}};
    f.lossToleranceDb = 0.03;
    add(f);
  }
  // The same three steps, 0.1 dB each and three pulse lengths apart, 10 dB above the noise: one
  // step between two lines fitted over a neighbour stands out nowhere, the three fitted together do.
  {
    Fibre f{"1us-1550-2m-faint-close-steps", 1550, 1000, 2.0, 16000, 12, {}, true, 0, 99, 116};
    f.items = {{Class::Splice, 8000, 0.1, 0}, {Class::Gain, 8306, 0.1, 0}, {Class::Splice, 8612, 0.1, 0},
               {Class::ReflectiveEnd, 20000, 0, 30}};
    f.lossToleranceDb = 0.05;
    add(f);
  }
  // Three steps within one pulse window of a 500 ns receiver, on a trace whose only reflections
  // are its ends: the scan's stand-in receiver must be one built for the pulse.
  {
    Fibre f{"100ns-1310-0.5m-close-steps", 1310, 100, 0.5, 30000, 26, {}, true, 0, 99, 43,
            "the three steps are found, but placed 3 to 4 samples (a fifth of a pulse) off their edges"};
    f.items = {{Class::Splice, 3000, 0.15, 0}, {Class::Gain, 3026, 0.12, 0}, {Class::Splice, 3052, 0.15, 0},
               {Class::ReflectiveEnd, 9000, 0, 30}};
    add(f);
  }
  // Splices one and a half pulse lengths behind a reflection's start, on its receiver tail: the
  // tail's decay and the step are fitted together, and the fibre level between the two is the
  // level after the reflection and before the splice.
  for (const auto& [name, wavelength, pulseNs, metres, reflectionAt, spliceAt, spliceDb, seed] :
       {std::tuple{"1us-1310-2m-splice-on-tail", 1310, 1000, 2.0, 6000.0, 6153.0, 0.4, 44},
        std::tuple{"100ns-1550-0.5m-splice-on-tail", 1550, 100, 0.5, 3000.0, 3015.0, 0.5, 45}}) {
    Fibre f{name, uint16_t(wavelength), uint16_t(pulseNs), metres, 30000, 26, {}, true, 0, 99, uint64_t(seed)};
    f.items = {{Class::Reflection, reflectionAt, 0.3, 45}, {Class::Splice, spliceAt, spliceDb, 0},
               {Class::ReflectiveEnd, 3 * reflectionAt, 0, 30}};
    f.lossToleranceDb = 0.15;
    add(f);
  }
  // A splice a pulse length behind a reflection's tail: the fibre between the settled
  // tail and the splice's edge is too short for a slope of its own, and both events are measured
  // on a line through it and the long fibre on the other side.
  {
    Fibre f{"1us-1310-2m-splice-behind-tail", 1310, 1000, 2.0, 30000, 14, {}, true, 0, 99, 46};
    f.items = {{Class::Reflection, 6000, 0.3, 45}, {Class::Splice, 6390, 0.3, 0}, {Class::ReflectiveEnd, 18000, 0, 30}};
    f.lossToleranceDb = 0.05;
    add(f);
  }
  // Reflections that drive the receiver to its ceiling mid-fibre: it recovers from the overload
  // more slowly than it responds, and no step lies on that recovery.
  add({"50ns-1550-0.5m-clipped-reflections", 1550, 50, 0.5, 60000, 19,
       {{Class::Splice, 280, 0.11, 0}, {Class::Reflection, 1376, 0.33, 44}, {Class::Reflection, 2267, 0.9, 45},
        {Class::Reflection, 5500, 0.7, 40}, {Class::Splice, 12700, 0.6, 0}, {Class::ReflectiveEnd, 20000, 0, 25}},
       true, 0, 4, 61});
  // A 5 ns pulse on multimode fibre with one reflection besides the front and the end, too few
  // to measure the receiver on: the receiver taken for it is one built for the pulse.
  add({"5ns-850-0.16m-short-pulse", 850, 5, 0.158, 23367, 22.37,
       {{Class::Gain, 212.6, 0.33, 0}, {Class::Splice, 747.1, 0.381, 0}, {Class::Reflection, 1046, 0.838, 44.5},
        {Class::Splice, 1370.6, 0.762, 0}, {Class::Splice, 1593.5, 0.185, 0}, {Class::Splice, 2056.3, 0.139, 0},
        {Class::ReflectiveEnd, 2120.6, 0, 16.7}},
       true, 0, 4.063, 1000});
  // Two and a half samples to a pulse: a later step pass finds the start of a splice's edge
  // whose end an earlier pass found, and the splice lies where its edge starts.
  add({"20ns-1625-0.86m-coarse", 1625, 20, 0.8614, 15152, 14.14,
       {{Class::Splice, 58.7, 0.629, 0}, {Class::Splice, 1801.5, 0.086, 0}, {Class::Reflection, 3280.1, 0.583, 48.8},
        {Class::Splice, 3709.4, 0.177, 0}, {Class::Splice, 5765.9, 0.526, 0}, {Class::ReflectiveEnd, 8489.1, 0, 38.6}},
       true, 1.836, 99, 1005});
  // A fibre that ends without a reflection into a quiet floor: its end lies where the trace
  // starts to fall, a pulse and the receiver's response before the floor is reached.
  add({"100ns-1625-3.2m-quiet-end", 1625, 100, 3.2151, 30038, 28.22,
       {{Class::Splice, 667.9, 0.411, 0}, {Class::Splice, 13560.9, 0.626, 0}, {Class::Splice, 22022.9, 0.159, 0},
        {Class::NonReflectiveEnd, 49480.1, 0, 0}},
       true, 0, 99, 1009});
  // Four samples to a 500 ns pulse and a non-reflective end: the level the detection takes for
  // plain fibre is not lifted by the fall into the noise, which is no reflection.
  add({"500ns-1550-13.4m-coarse-end", 1550, 500, 13.4105, 1545, 22.7,
       {{Class::Splice, 646.7, 0.068, 0}, {Class::Splice, 4069.5, 0.712, 0}, {Class::Splice, 4478, 0.359, 0},
        {Class::Splice, 7411.2, 0.151, 0}, {Class::Reflection, 8873.3, 0.859, 30}, {Class::Splice, 12943.3, 0.365, 0},
        {Class::Splice, 14057.7, 0.332, 0}, {Class::NonReflectiveEnd, 14775.7, 0, 0}},
       true, 0, 9.67, 1062});
  // A faint reflection whose tail runs on over three splices, the only other reflection the end:
  // the decay fitted over those losses is no receiver's, and the end reflection falls into the
  // noise within its own recovery.
  add({"2.5us-1550-10.3m-faint-reflection", 1550, 2500, 10.3366, 2354, 15.92,
       {{Class::Reflection, 2425, 0.405, 53.4}, {Class::Splice, 4467.2, 0.646, 0}, {Class::Splice, 7734, 0.217, 0},
        {Class::Splice, 10088.6, 0.354, 0}, {Class::Splice, 13326.3, 0.347, 0}, {Class::ReflectiveEnd, 17506.3, 0, 33.1}},
       true, 0, 99, 1198});
  // A connector's ghost on 40 km of otherwise plain fibre: the ghost's rise is no fibre, and the
  // fibre after the ghost falls as fibre does.
  add({"50ns-1550-0.1m-ghost-on-long-fibre", 1550, 50, 0.1038, 500000, 32.56,
       {{Class::Reflection, 244.3, 0.956, 52.1}, {Class::NonReflectiveEnd, 41509.7, 0, 0}}, true, 0, 99, 1178});
  // A connector's ghost too faint for a reflection of its own, its rise and fall found as a gain
  // and a loss that cancel.
  add({"100ns-1310-0.87m-faint-ghost", 1310, 100, 0.874119, 17779, 19.0263,
       {{Class::Reflection, 947.18, 0.9685, 46.944}, {Class::Reflection, 2919.1, 0.539, 42.465},
        {Class::Splice, 3523.8, 0.3073, 0}, {Class::Reflection, 5130.53, 0.3787, 48.799},
        {Class::Reflection, 6145.09, 0.4973, 38.1585}, {Class::ReflectiveEnd, 11651.6, 0, 35.145}},
       true, 15.0348, 99, 1135});
  // Two and a half samples to a pulse, and the noise first marked reached behind the fall of a
  // non-reflective end: the end lies where the fall starts, and the reflection before it is
  // measured on the fibre up to there.
  add({"500ns-1625-21.5m-end-behind-noise-mark", 1625, 500, 21.5496, 1291, 31.84,
       {{Class::Gain, 1529.32, 0.1014, 0}, {Class::Gain, 6215.77, 0.1954, 0}, {Class::Gain, 10259.09, 0.3945, 0},
        {Class::Reflection, 15534.44, 0.6655, 58.39}, {Class::NonReflectiveEnd, 24955.53, 0, 0}},
       true, 0, 99, 1207});
  // A connector 8 km before a non-reflective end, with no step found at the end: the end's own
  // fall is no part of the connector's tail, which is plain fibre.
  add({"1us-1310-48.6m-connector-before-end", 1310, 1000, 48.597308, 1000, 23.162327,
       {{Class::Splice, 1427.856, 0.52705, 0}, {Class::Gain, 2618.717, 0.36693, 0},
        {Class::Reflection, 4673.157, 0.24945, 55.0552}, {Class::NonReflectiveEnd, 12752.184, 0, 0}},
       true, 0, 99, 1387});
  // A connector's ghost in the noise behind a non-reflective end, a pulse long and well clear of
  // the noise: no fibre, and no end.
  add({"30ns-1550-1.37m-ghost-behind-end", 1550, 30, 1.374582, 40117, 26.3114,
       {{Class::Gain, 240.47, 0.2732, 0}, {Class::Gain, 10504.72, 0.2606, 0}, {Class::Splice, 12221.52, 0.4181, 0},
        {Class::Gain, 18551.72, 0.2207, 0}, {Class::Reflection, 24859.28, 0.5284, 38.659},
        {Class::NonReflectiveEnd, 34343.17, 0, 0}},
       true, 0, 99, 1179});
  // Spikes on a quiet backscatter ahead of a non-reflective end: the end lies where the level
  // leaves the fibre line for good, not at a spike.
  add({"20ns-1625-0.25m-spikes-before-end", 1625, 20, 0.25, 56600, 20,
       {{Class::Reflection, 652, 0.53, 36}, {Class::Splice, 3920, 0.75, 0}, {Class::NonReflectiveEnd, 10964, 0, 0}},
       true, 29, 4.5, 1176});
  // A connector 20 m before a non-reflective end, with plain fibre between: the fibre ends at
  // its own fall, not at the connector.
  add({"10ns-1310-0.32m-connector-20m-before-end", 1310, 10, 0.318493, 37482, 23.3268,
       {{Class::Reflection, 642.11, 0.7016, 40.404}, {Class::Splice, 3395.95, 0.9022, 0},
        {Class::Gain, 5800.73, 0.0795, 0}, {Class::Splice, 6180.85, 0.5338, 0}, {Class::Splice, 8045.62, 0.2221, 0},
        {Class::Splice, 9220.20, 0.8983, 0}, {Class::Reflection, 9452.24, 0.9001, 49.992},
        {Class::NonReflectiveEnd, 9472.76, 0, 0}},
       true, 0, 7.94, 1037});
  // The ghost of the fourth connector lies in the noise just behind the end, where the noise level
  // is read: it is no part of the noise, and the fibre is no noise.
  add({"3ns-850-0.05m-ghost-in-the-noise", 850, 3, 0.05, 33686, 15.3909,
       {{Class::Reflection, 88.154, 0.4627, 45.482}, {Class::Reflection, 219.325, 0.5419, 44.647},
        {Class::Reflection, 352.934, 0.5825, 51.554}, {Class::Reflection, 483.774, 0.7314, 41.057},
        {Class::Splice, 676.661, 0.5903, 0}, {Class::Gain, 729.828, 0.1413, 0}, {Class::Splice, 803.502, 0.1026, 0},
        {Class::Splice, 949.146, 0.9312, 0}, {Class::ReflectiveEnd, 954.738, 0, 41.062}},
       true, 0, 99, 1067});
  // A splice eight pulses behind the front, where the front reflection's recovery has long ended
  // and the fibre lies flat for three pulses before it.
  add({"300ns-1310-7.06m-splice-behind-front", 1310, 300, 7.05519, 5937, 27.981,
       {{Class::Splice, 257.076, 0.4438, 0}, {Class::Splice, 2881.543, 0.5376, 0},
        {Class::ReflectiveEnd, 26697.105, 0, 31.341}},
       true, 0, 99, 1104});
  // A splice 220 m behind a clipped front, on noise with spikes: the front's receiver has
  // recovered ten samples in, and the fibre before the splice is measured from there.
  add({"300ns-1550-7.98m-splice-close-to-front", 1550, 300, 7.98199, 3068, 30.865,
       {{Class::Splice, 221.132, 0.3255, 0}, {Class::Splice, 3199.459, 0.2028, 0},
        {Class::Reflection, 6220.587, 0.6348, 52.462}, {Class::Splice, 7716.815, 0.4549, 0},
        {Class::NonReflectiveEnd, 18218.624, 0, 0}},
       true, 28.575, 4.4939, 1197});
  // A spike on the backscatter between two placements of a step search: a gain and a loss that
  // cancel, with the level between them on the fibre line. No event.
  add({"20ns-1550-0.63m-spike-as-gain-and-loss", 1550, 20, 0.625228, 52857, 14.782,
       {{Class::Reflection, 410.253, 0.4242, 35.634}, {Class::Gain, 1820.774, 0.1837, 0},
        {Class::Splice, 4481.367, 0.7715, 0}, {Class::Splice, 7325.813, 0.7077, 0},
        {Class::NonReflectiveEnd, 17308.0, 0, 0}},
       true, 14.3616, 9.3023, 1152});
  // Noise spikes on three samples in a hundred, more than the top share of the noise that the
  // noise level is read at: they must not lift it over the last splice, and the clusters of them
  // on the backscatter are no reflections.
  add({"30ns-1550-0.32m-dense-spikes", 1550, 30, 0.323095, 101139, 16.0663,
       {{Class::Splice, 48.628, 0.6256, 0}, {Class::Splice, 5052.192, 0.4803, 0},
        {Class::Splice, 10512.482, 0.2826, 0}, {Class::Splice, 15061.980, 0.6788, 0},
        {Class::Splice, 17456.436, 0.6541, 0}, {Class::Splice, 20460.699, 0.8043, 0},
        {Class::NonReflectiveEnd, 21104.649, 0, 0}},
       true, 28.0883, 99, 1044});
  // A long pulse whose fibre ends 4 dB above the noise: the noise comes near enough to the last
  // kilometres to be marked reached before them; the end still lies where the fibre falls.
  add({"10us-1310-44.2m-end-near-the-noise", 1310, 10000, 44.192047, 1287, 15.0422,
       {{Class::Splice, 7563.083, 0.2332, 0}, {Class::Splice, 15731.815, 0.9292, 0},
        {Class::NonReflectiveEnd, 29058.245, 0, 0}},
       true, 0, 5.7042, 1195});
  // A faint end reflection 3 dB above the noise, the noise marked reached 140 samples before it:
  // the fibre still ends where the trace sinks into the noise.
  add({"20us-1625-50m-faint-end-reflection", 1625, 20000, 50.0, 1691, 18.2929,
       {{Class::Reflection, 15681.054, 0.1541, 56.908}, {Class::Splice, 32018.518, 0.7942, 0},
        {Class::Reflection, 48355.982, 0.7699, 47.041}, {Class::ReflectiveEnd, 60609.080, 0, 43.978}},
       true, 0, 99, 1132});
  // A splice 17 m behind a clipped front, on a receiver still recovering slowly from it: the
  // splice's fall steepens the tail, which a recovery never does, and ends the front there.
  add({"20ns-1625-0.05m-splice-on-the-front-recovery", 1625, 20, 0.052903, 130000, 30.4463,
       {{Class::Splice, 17.023, 0.4700, 0}, {Class::Splice, 5448.671, 0.7535, 0},
        {Class::ReflectiveEnd, 6272.836, 0, 51.005}},
       true, 0, 9.0596, 1198});
  // The ghost of the connector at 8.2 km lands eight samples behind a splice's start: the splice
  // is the event, the ghost none.
  add({"1us-1550-21m-ghost-on-a-splice", 1550, 1000, 21.00788, 2063, 24.1876,
       {{Class::Reflection, 1744.600, 0.2924, 55.230}, {Class::Reflection, 8170.984, 0.4399, 30.269},
        {Class::Splice, 9848.374, 0.7200, 0}, {Class::Reflection, 15118.967, 0.8499, 33.322},
        {Class::Splice, 16178.820, 0.3083, 0}, {Class::Gain, 21850.075, 0.1269, 0},
        {Class::Splice, 23088.122, 0.7715, 0}, {Class::ReflectiveEnd, 23701.297, 0, 44.115}},
       true, 0, 99, 1092});
  // The ghost of the connector at 7.8 km lands a pulse and a half behind a splice the detection
  // found: the splice keeps its loss, measured on the fibre past the ghost.
  add({"1us-1625-1.87m-ghost-behind-a-splice", 1625, 1000, 1.872622, 28527, 23.1124,
       {{Class::Splice, 960.744, 0.4853, 0}, {Class::Reflection, 7770.050, 0.5033, 31.416},
        {Class::Splice, 15381.225, 0.4054, 0}, {Class::Gain, 22864.480, 0.3567, 0},
        {Class::Splice, 26740.501, 0.2644, 0}, {Class::ReflectiveEnd, 30130.488, 0, 20.045}},
       true, 0, 9.9451, 1016});
  // A long pulse whose fibre ends 4 dB above the noise rms, a fraction of a decibel above the
  // noise's top: no single sample of the fall leaves the fibre's scatter, but its mean does.
  add({"20us-1310-50m-end-in-the-fibre-scatter", 1310, 20000, 50.0, 1534, 14.491969,
       {{Class::Reflection, 15673.980, 0.3148, 40.007}, {Class::NonReflectiveEnd, 29932.712, 0, 0}},
       true, 0, 4.6185, 1155});
  // Splices three pulses behind the ghosts of the connectors at 4.0 and 12.2 km: the detection
  // found the first splice, and not the second, whose loss the ghost took. Both are the fibre's
  // events, the ghosts none.
  add({"300ns-1550-12.8m-splices-behind-ghosts", 1550, 300, 12.845562, 2232, 17.10977,
       {{Class::Reflection, 527.812, 0.9872, 42.202}, {Class::Reflection, 4005.080, 0.5240, 38.063},
        {Class::Splice, 8107.871, 0.4734, 0}, {Class::Reflection, 12236.462, 0.5649, 31.111},
        {Class::Splice, 18802.995, 0.0605, 0}, {Class::Splice, 20823.257, 0.2783, 0},
        {Class::Splice, 24579.362, 0.7747, 0}, {Class::ReflectiveEnd, 25588.493, 0, 22.053}},
       true, 5.75628, 99, 1007});
  // A 1 dB splice 1.5 km behind a connector, with five samples of fibre between the connector's
  // tail and the splice's edge: too few for the step search to try a place before the edge, whose
  // best fit then lies on the first place it may try, behind the edge. The splice stays where the
  // detection found it, and keeps its loss.
  add({"1us-1550-41.8m-splice-close-behind-a-connector", 1550, 1000, 41.755269, 1000, 32.994926,
       {{Class::Splice, 1431.334, 0.6401, 0}, {Class::Reflection, 6817.486, 0.4201, 44.942},
        {Class::Reflection, 9274.143, 0.2874, 40.533}, {Class::Splice, 10812.696, 0.9780, 0},
        {Class::Reflection, 16188.345, 0.2248, 46.313}, {Class::Gain, 18710.312, 0.3893, 0},
        {Class::Reflection, 21664.855, 0.3782, 53.504}, {Class::NonReflectiveEnd, 23682.771, 0, 0}},
       true, 0, 99, 1124});
  // A splice nine pulse windows before a non-reflective end that the detection first finds a pulse
  // late: the step search around the splice reaches the end's fall, which fits better than the
  // splice. The splice stays where it was found.
  add({"5us-1310-17.3m-splice-before-the-end", 1310, 5000, 17.324420, 2991, 33.522165,
       {{Class::Gain, 5772.695, 0.3817, 0}, {Class::Splice, 11713.902, 0.2091, 0}, {Class::Gain, 18938.479, 0.2811, 0},
        {Class::Splice, 23022.845, 0.6930, 0}, {Class::NonReflectiveEnd, 28103.467, 0, 0}},
       true, 0, 99, 1071});
  // The ghost of the first connector lands between two others, too faint for its reflectance to
  // be read: with no loss of its own it is still a ghost, and no event. The connector before it,
  // whose detection window ran on to the next connector, keeps its own loss.
  {
    Fibre f{"300ns-1310-10.8m-ghost-between-connectors", 1310, 300, 10.815971, 2141, 23.911109,
            {{Class::Reflection, 1396.315, 0.7622, 39.255}, {Class::Reflection, 2613.829, 0.2420, 50.327},
             {Class::Reflection, 3021.120, 0.6237, 56.284}, {Class::Splice, 4138.029, 0.7026, 0},
             {Class::Splice, 5904.089, 0.0609, 0}, {Class::Gain, 6405.105, 0.0508, 0},
             {Class::Gain, 7423.980, 0.3069, 0}, {Class::Splice, 10897.862, 0.2600, 0},
             {Class::NonReflectiveEnd, 13401.593, 0, 0}},
            true, 0, 99, 1165};
    f.lossToleranceDb = 0.1;
    add(f);
  }
  // The ghost of the connector at 3.2 km lands two pulses behind a faint connector, standing
  // higher than it: the connector keeps its loss, and the ghost is none.
  add({"300ns-1310-1.15m-ghost-behind-a-faint-connector", 1310, 300, 1.152370, 9416, 19.596086,
       {{Class::Reflection, 343.852, 0.6511, 44.037}, {Class::Splice, 1307.226, 0.7215, 0},
        {Class::Reflection, 3155.310, 0.7638, 31.156}, {Class::Splice, 4770.374, 0.8524, 0},
        {Class::Reflection, 6255.429, 0.1549, 56.837}, {Class::Reflection, 6643.108, 0.4615, 30.171},
        {Class::ReflectiveEnd, 6984.991, 0, 19.032}},
       true, 0, 99, 1182});
  // A connector whose rise starts a pulse before the place of the clipped connector's ghost: a
  // ghost's light comes back no earlier than its place, so the bump is the connector's own and
  // no loss under a ghost.
  add({"5us-1550-9.93m-connector-a-pulse-before-a-ghosts-place", 1550, 5000, 9.928124, 2376, 18.385755,
       {{Class::Reflection, 4584.198, 0.1633, 31.909}, {Class::Reflection, 8668.564, 0.1861, 42.043},
        {Class::NonReflectiveEnd, 15316.372, 0, 0}},
       true, 0, 5.008283, 1139});
  // A faint connector with a 0.34 dB loss, found first as a gain on its rise: the one line fitted
  // across its loss drew that gain three pulses back onto plain fibre, where it stood as a phantom
  // gain, the connector was missed and the splice before it was measured as a 0.21 dB gain.
  add({"20us-1625-50m-connector-found-as-a-gain", 1625, 20000, 50, 2000, 18.620682,
       {{Class::Gain, 14625.139, 0.1454, 0}, {Class::Splice, 30962.603, 0.1076, 0},
        {Class::Reflection, 47300.066, 0.3359, 45.961}, {Class::ReflectiveEnd, 61265.489, 0, 44.467}},
       true, 0, 99, 1108});
  // A non-reflective end into spiky noise: a spike just behind the end, found as a loss, is no
  // part of the fibre, and the fibre ends where its fall starts.
  add({"1us-1310-34.5m-spike-behind-the-end", 1310, 1000, 34.545247, 1000, 21.578624,
       {{Class::Splice, 747.746, 0.2960, 0}, {Class::Reflection, 3359.969, 0.1369, 37.566},
        {Class::Splice, 5923.396, 0.6637, 0}, {Class::NonReflectiveEnd, 12305.453, 0, 0}},
       true, 5.81431, 99, 1015});
  // A faint connector 460 m before a non-reflective end 2.5 dB above the noise's top: the
  // connector's tail is no end, the fibre behind it falls on its own.
  add({"20ns-1310-0.71m-connector-before-a-low-end", 1310, 20, 0.712755, 27218, 13.042677,
       {{Class::Gain, 432.708, 0.0505, 0}, {Class::Splice, 3547.673, 0.1290, 0}, {Class::Splice, 5479.304, 0.9278, 0},
        {Class::Splice, 8054.488, 0.2685, 0}, {Class::Splice, 8297.928, 0.8574, 0},
        {Class::Reflection, 11023.161, 0.7725, 56.693}, {Class::NonReflectiveEnd, 11482.993, 0, 0}},
       true, 0, 99, 1145});
  // A non-reflective end that the detection takes for a reflective one seven samples early, its
  // "top" on the fibre's line: the fibre ends where it falls. The first connector's detection
  // window runs on to the second: each keeps its own loss.
  {
    Fibre f{"1us-1310-37.6m-end-with-no-reflection", 1310, 1000, 37.580287, 1000, 16.806743,
            {{Class::Reflection, 900.840, 0.3384, 47.801}, {Class::Reflection, 1809.565, 0.1176, 42.030},
             {Class::NonReflectiveEnd, 5070.055, 0, 0}},
            true, 0, 99, 1149};
    f.lossToleranceDb = 0.1;
    add(f);
  }
  // A fibre ending 4 dB above spiky noise, the noise first marked reached two pulses before the
  // end and no line left anywhere on the fall: the end lies at the top of its fall, not at the mark.
  add({"10us-1310-36.4m-end-behind-the-noise-mark", 1310, 10000, 36.357066, 1293, 12.034101,
       {{Class::Gain, 6857.383, 0.0997, 0}, {Class::Splice, 15026.115, 0.6861, 0},
        {Class::NonReflectiveEnd, 21904.901, 0, 0}},
       true, 18.57943, 99, 1166});
  // A strong connector on a 3 ns trace with a first-order receiver: its tail is one decay onto the
  // fibre after it, no step on the tail, and the connector keeps its whole loss.
  {
    Fibre f{"3ns-850-0.06m-connector-with-one-decay", 850, 3, 0.055894, 49464, 17.894691,
            {{Class::Reflection, 78.200, 0.8922, 38.543}, {Class::Reflection, 650.311, 0.6790, 39.531},
             {Class::Reflection, 787.970, 0.4997, 41.607}, {Class::ReflectiveEnd, 2311.891, 0, 21.897}},
            true, 0, 99, 1014};
    f.lossToleranceDb = 0.1;
    add(f);
  }
  // A noise spike on the clipped front, 0.011 dB above its flat top: the receiver's ceiling is
  // the top's level, so the connector clipped at it is a clipped reflection, not a reflection
  // whose flat top is fibre and whose falling edge is a 17 dB "end".
  add({"20ns-1550-0.51m-spike-on-a-clipped-front", 1550, 20, 0.508138, 60000, 14.405924,
       {{Class::Reflection, 2447.023, 0.9809, 44.587}, {Class::Splice, 5297.089, 0.7901, 0},
        {Class::Reflection, 7049.844, 0.9725, 36.922}, {Class::Splice, 11985.616, 0.3419, 0},
        {Class::Splice, 16154.930, 0.9384, 0}, {Class::Reflection, 21542.003, 0.1362, 46.748},
        {Class::ReflectiveEnd, 27213.422, 0, 23.151}},
       true, 4.942065, 3.740356, 1195});
  // A connector's ghost 20 dB above the noise, 1.1 km behind a non-reflective end: the receiver
  // takes longer to decay from so high a ghost than a pulse and its response, and the ghost,
  // alone in the noise, still ends nothing.
  add({"5ns-850-0.23m-ghost-behind-the-end", 850, 5, 0.230961, 19999, 28.770872,
       {{Class::Reflection, 139.191, 0.9700, 37.791}, {Class::Gain, 674.154, 0.0861, 0},
        {Class::Gain, 1263.980, 0.2958, 0}, {Class::Reflection, 2048.029, 0.1134, 30.272},
        {Class::Reflection, 2170.790, 0.6751, 53.765}, {Class::Splice, 2528.128, 0.1171, 0},
        {Class::NonReflectiveEnd, 2993.676, 0, 0}},
       true, 0, 6.508007, 1043});
  // A connector's ghost 40 m behind a non-reflective end on a 3 ns trace: the start of a
  // reflection with no backscatter before it (the noise's line crossing its edge's far away) is
  // left where it was found, not moved onto the fibre before the end.
  add({"3ns-850-0.05m-ghost-just-behind-the-end", 850, 3, 0.05, 144970, 29.245127066880908,
       {{Class::Splice, 270.34550398609667, 0.38836217679990997, 0},
        {Class::Reflection, 499.13276864485579, 0.56608944829900643, 56.235693895197471},
        {Class::Reflection, 1120.3483534695024, 0.20508830463247274, 46.994417732409218},
        {Class::Reflection, 2412.318497199346, 0.81506489879931732, 50.84489686864579},
        {Class::Reflection, 2565.7254878510876, 0.44581859258322432, 34.766514002367984},
        {Class::NonReflectiveEnd, 5092.2361796234045, 0, 0}},
       true, 0, 99, 1105});
  // Ghosts of two connectors in the quiet stretch behind the end and in the stretch after it: the
  // noise's top is read without either, not at the fibre's level 2 km before the end.
  add({"5ns-850-0.05m-ghosts-in-the-noise-window", 850, 5, 0.05, 14685, 13.210124765249853,
       {{Class::Splice, 58.377774976454326, 0.20087412914167835, 0},
        {Class::Splice, 79.367424150339374, 0.73391286286777868, 0},
        {Class::Reflection, 136.25065508088835, 0.49358588583171137, 46.861861340505158},
        {Class::Splice, 221.84128294662284, 0.98074913060144853, 0},
        {Class::Reflection, 234.54564527271617, 0.17953299466088371, 31.625142614500721},
        {Class::Gain, 283.38036230476422, 0.3453585141236849, 0},
        {Class::Reflection, 316.44897214686949, 0.47776056333782613, 40.787169358032635},
        {Class::Reflection, 330.09359833957569, 0.8146111007179081, 31.890265099790955},
        {Class::Splice, 483.90824173285557, 0.97522160258271984, 0},
        {Class::ReflectiveEnd, 614.12182165617457, 0, 38.607153851921552}},
       true, 0, 99, 1114});
  // A fibre with no event between the front and its non-reflective end, where the detection
  // marks only the noise reached: the fibre still ends where it falls into the noise.
  add({"500ns-1310-24.7m-end-with-nothing-before-it", 1310, 500, 24.710202782620534, 1270, 22.163909999022017,
       {{Class::NonReflectiveEnd, 19525.427700616874, 0, 0}}, true, 1.8166001608255633, 7.0767244859245579, 1019});
  // A connector 13 m (six pulses) before a non-reflective end: the few samples of fibre between
  // its tail and the end's fall fall no faster than fibre within their noise, so the connector
  // is no end, and the end lies at the top of its fall.
  add({"20ns-1550-0.51m-connector-six-pulses-before-the-end", 1550, 20, 0.51196023672189894, 82107, 18.505654411099499,
       {{Class::Gain, 1520.484199375629, 0.13442500309597838, 0},
        {Class::Splice, 3753.7295564513383, 0.58479812922374219, 0},
        {Class::Reflection, 8737.1055121338104, 0.45517852946686044, 43.523765625674656},
        {Class::Splice, 17239.903652422745, 0.30696883054970187, 0},
        {Class::Splice, 22005.807695986219, 0.43227622503177171, 0},
        {Class::Splice, 27357.056581866527, 0.34249959905144717, 0},
        {Class::Reflection, 29311.29881285995, 0.20817599977155771, 41.941611583201883},
        {Class::NonReflectiveEnd, 29324.005396664117, 0, 0}},
       true, 15.368857152193645, 99, 1062});
  // A gain 33 samples behind the front, its rise cutting the front's tail short: the front has
  // recovered long before it, and the gain is found on the fibre between.
  {
    Fibre f{"500ns-1310-19.7m-gain-cutting-the-front-short", 1310, 500, 19.726371724738481, 1000, 22.5965127472085,
            {{Class::Gain, 712.4400344053945, 0.38575160154178567, 0},
             {Class::Splice, 3066.8017766348066, 0.37071970181151581, 0},
             {Class::Splice, 5221.3737206565456, 0.74325053227588467, 0},
             {Class::NonReflectiveEnd, 7881.5708737823925, 0, 0}},
            true, 0, 99, 1007};
    f.lossToleranceDb = 0.1;
    add(f);
  }
  // A connector's ghost two pulses before a non-reflective end: its pulse comes back to the fibre
  // before the fibre's own fall, so the ghost is no end, and the end lies where the fibre falls.
  add({"5us-1625-50m-ghost-two-pulses-before-the-end", 1625, 5000, 50, 1000, 20.060285529618099,
       {{Class::Splice, 3088.3812885814023, 0.14646364470512849, 0},
        {Class::Reflection, 7172.7472013879424, 0.40300317817130404, 31.468926258326306},
        {Class::Splice, 11257.113114194482, 0.52990220153114631, 0},
        {Class::NonReflectiveEnd, 15316.372173024525, 0, 0}},
       true, 0, 5.0362127281875999, 1000});
  // A reflective end at twice a fainter connector's distance, falling slowly out of its clipped
  // top: no ghost rises above its source, so it stays the end.
  add({"500ns-1625-9.02m-end-at-twice-a-connector", 1625, 500, 9.0239837235631164, 1657, 12.236022071159383,
       {{Class::Reflection, 405.76541914307194, 0.44765629520172445, 56.341609518003551},
        {Class::Gain, 2731.0571988509205, 0.10433600370369397, 0},
        {Class::Reflection, 6440.3500077381359, 0.3413945056741241, 46.554347287504072},
        {Class::Splice, 8332.818015284256, 0.41559748397715812, 0},
        {Class::Splice, 10333.144785487057, 0.72245820542053563, 0},
        {Class::Splice, 11579.275919465057, 0.53015863582688383, 0},
        {Class::Reflection, 12026.069573625817, 0.13099880058526353, 31.494578569246187},
        {Class::ReflectiveEnd, 12949.230092276715, 0, 25.194891302735442}},
       true, 12.989030494283977, 3.5333011133469503, 1011});
  // A connector a hundred samples before a non-reflective end on a nearly noiseless trace: the
  // gap between them is all fall to the difference pass, whose baseline read there is steeper
  // than any fibre; no gain is found on the fibre before the fall, and the end lies at the fall.
  add({"100ns-1550-1.00m-connector-before-the-end-without-noise", 1550, 100, 0.99573203880677674, 42992,
       32.6230685190299,
       {{Class::Splice, 1433.5009228907202, 0.68354737847686797, 0},
        {Class::Splice, 4274.0731110475772, 0.75078509682498129, 0},
        {Class::Splice, 7069.1899592456521, 0.22024171179258573, 0},
        {Class::Gain, 10569.469645157016, 0.13149148597238974, 0},
        {Class::Reflection, 17084.032813012964, 0.85607478318251429, 31.069835474055083},
        {Class::Reflection, 21801.407470604219, 0.61806127270750055, 43.544943000078533},
        {Class::Reflection, 23657.117359123764, 0.77365641643280358, 50.2074931101169},
        {Class::NonReflectiveEnd, 23764.885791214634, 0, 0}},
       true, 28.684230927518122, 3.3315406512775732, 1048});
  // A 0.9 dB splice five pulses before a non-reflective end the detection finds a pulse late: the
  // step's fit runs on to the start of the end's fall, which is no edge of the splice's.
  add({"5us-1625-50m-splice-before-a-late-found-end", 1625, 5000, 50, 1000, 32.109585544349414,
       {{Class::Splice, 3065.4735772147401, 0.19336425510429678, 0},
        {Class::Splice, 7149.8394900212807, 0.91671861061948345, 0},
        {Class::Splice, 11234.205402827822, 0.80237118542249619, 0},
        {Class::Splice, 17897.693130952055, 0.88307683923968749, 0},
        {Class::NonReflectiveEnd, 22597.711798143071, 0, 0}},
       true, 22.971845404754035, 99, 1035});
  // A 0.94 dB splice seven pulses behind a clipped front whose receiver recovers within two: the
  // front ends where it has recovered, not on the splice's fall, and the splice is found.
  add({"500ns-1310-21.3m-splice-close-behind-the-front", 1310, 500, 21.310492560271502, 1000, 30.791459919109197,
       {{Class::Splice, 372.69043466587863, 0.94285217131603472, 0},
        {Class::Splice, 1922.5074402189398, 0.44562197326146924, 0},
        {Class::NonReflectiveEnd, 12213.925284900162, 0, 0}},
       true, 17.355736026923253, 99, 1128});
  // A splice nine samples behind a clipped connector whose receiver has recovered within four:
  // the connector ends where it has recovered, not past the splice's fall, and keeps its own loss.
  add({"1us-1310-32.9m-splice-close-behind-a-clipped-connector", 1310, 1000, 32.864140572958505, 1000,
       22.303656099580557,
       {{Class::Reflection, 1822.22630084717, 0.18054696119454944, 36.725239280420212},
        {Class::Splice, 2679.4703515578058, 0.41010704691585081, 0},
        {Class::Reflection, 4019.2984312403596, 0.87527304417461738, 33.615160326984572},
        {Class::Splice, 4836.1716138016673, 0.11397629320468593, 0},
        {Class::Splice, 6716.9868925576939, 0.070008117994251315, 0},
        {Class::Splice, 8408.8330497490824, 0.30330338568217369, 0},
        {Class::Splice, 9605.6070239522287, 0.44794905470322105, 0},
        {Class::ReflectiveEnd, 14295.860908564608, 0, 28.844012068631592}},
       true, 20.32941772528395, 3.3825857115129341, 1109});
  // A noise spike two samples behind a non-reflective end whose fall takes three: the step found
  // on the spike, behind samples already in the noise, is no end of the fibre's.
  add({"20ns-1550-0.85m-spike-just-behind-the-end", 1550, 20, 0.85101219272936646, 81593, 23.975254431485659,
       {{Class::Splice, 4261.2918287613538, 0.9448382639539632, 0},
        {Class::Gain, 9624.8334994883626, 0.29131088038734398, 0},
        {Class::Reflection, 17610.223357774565, 0.81303042268375669, 55.540480231845457},
        {Class::Splice, 30106.282511426463, 0.99223474180533922, 0},
        {Class::NonReflectiveEnd, 44726.454692309271, 0, 0}},
       true, 24.51992212697489, 6.1147011177759012, 1116});
  // A connector whose tail the rise of its own ghost cuts short, with a splice two pulses behind
  // the ghost: the connector ends where its receiver has recovered, and the splice is found on
  // the fibre between.
  add({"1us-1550-44.4m-splice-behind-a-connector-and-its-ghost", 1550, 1000, 44.373069967761815, 1000,
       15.37841153342478,
       {{Class::Splice, 652.04314345909847, 0.57187239821401381, 0},
        {Class::Reflection, 1468.9163260204064, 0.55274246120651127, 30.796349411879138},
        {Class::Splice, 3163.5730915872887, 0.75972436823451128, 0},
        {Class::Splice, 6220.3936444751726, 0.95555718625629738, 0},
        {Class::ReflectiveEnd, 10946.446906841835, 0, 14.364084321761611}},
       true, 0, 9.7733510997207809, 1101});
  // Noise spikes on a 10 ns trace, each lifting two samples a decibel above the fibre: that is
  // less than half a pulse, and the fibre after is where it was, which no reflection leaves.
  add({"10ns-1550-0.27m-spikes-standing-for-reflections", 1550, 10, 0.27195062416041565, 74273, 12.749739421667597,
       {{Class::Splice, 251.48413291394434, 0.30496379533672779, 0},
        {Class::Splice, 1623.8157866553934, 0.77109018431044085, 0},
        {Class::Splice, 4088.9370345208013, 0.43768672556109223, 0},
        {Class::Reflection, 5832.2384082765857, 0.7520197448503938, 56.05421974450627},
        {Class::Splice, 6422.690982550881, 0.68936065939399849, 0},
        {Class::Reflection, 8673.0473680756731, 0.76077746107394406, 49.218539240364976},
        {Class::NonReflectiveEnd, 10107.815344830797, 0, 0}},
       true, 19.101185188794837, 99, 1163});
  // A faint connector seven pulses before a stronger end reflection, the end rising out of the
  // connector's falling tail: it is no bump of that tail's recovery, which never rises to the top
  // it recovers from, and the fibre ends at it.
  add({"3ns-850-0.05m-connector-before-a-stronger-end", 850, 3, 0.050000000000000003, 43130, 20.300877998930098,
       {{Class::Gain, 34.020061770647921, 0.34296735824702557, 0},
        {Class::Splice, 241.62876339428911, 0.27075718180450259, 0},
        {Class::Splice, 344.43008198641309, 0.81213750987641731, 0},
        {Class::Splice, 656.50852297921915, 0.36766095629192025, 0},
        {Class::Splice, 877.53991461199439, 0.15024895227235668, 0},
        {Class::Splice, 1107.0767217771111, 0.97640059927320266, 0},
        {Class::Reflection, 1180.7302045001752, 0.37107924641680767, 41.056360528354453},
        {Class::ReflectiveEnd, 1182.9131467758471, 0, 28.962841898143939}},
       true, 14.213182271848202, 99, 1138});
  // A connector six pulses before a fainter end reflection: the short fibre between them is no
  // part of the connector's tail, and the fibre ends at the end reflection.
  add({"5us-1310-50m-connector-before-a-fainter-end", 1310, 5000, 50, 1000, 18.601351221106107,
       {{Class::Reflection, 7967.3045911928748, 0.60684577227556291, 30.791206729603424},
        {Class::Reflection, 12051.670503999416, 0.82078204524753151, 32.669502759043354},
        {Class::ReflectiveEnd, 15316.372173024525, 0, 40.417197102846131}},
       true, 8.8768935453256788, 99, 1074});
  // A connector clipped flat from its first sample, fifty pulses before a non-reflective end: its
  // top is where it starts, and the fibre after it goes on to the end.
  add({"3ns-850-0.05m-clipped-connector-before-the-end", 850, 3, 0.050000000000000003, 27993, 14.590143514378646,
       {{Class::Reflection, 25.505910171802046, 0.26759130741832948, 46.825221864837907},
        {Class::Reflection, 132.98431684453459, 0.55472530090032202, 42.327301923460716},
        {Class::Gain, 378.57090771318008, 0.39360229167454774, 0},
        {Class::Splice, 436.98759071590268, 0.54679995204449783, 0},
        {Class::Splice, 557.16275544212533, 0.22062623694803013, 0},
        {Class::Splice, 729.67914822020384, 0.23873242094688085, 0},
        {Class::Reflection, 936.95915629446642, 0.75715158658883952, 39.312048505424627},
        {Class::NonReflectiveEnd, 952.35984289634291, 0, 0}},
       true, 0, 3.7491284564193403, 1002});
  // A non-reflective end six pulses behind a connector, which the detection did not see: the
  // connector's fibre was read where the trace already falls, and the fall is found from where
  // the connector ends.
  add({"10us-1625-50m-end-unseen-behind-a-connector", 1625, 10000, 50, 1000, 26.619289066766207,
       {{Class::Gain, 7971.1275036818242, 0.21151419928786508, 0},
        {Class::Splice, 16139.859329294904, 0.65742148043013005, 0},
        {Class::Reflection, 24308.591154907983, 0.3317986693662458, 35.457725054695821},
        {Class::NonReflectiveEnd, 30632.74434604905, 0, 0}},
       true, 0, 99, 1142});
  // A noise spike three pulses before a non-reflective end, one sample wide, on which the
  // detection ended the fibre: the trace is back on the fibre a pulse later, and the fibre ends
  // where it falls.
  add({"1us-1310-14.7m-spike-taken-for-the-end", 1310, 1000, 14.723730304145443, 1732, 15.837357706063459,
       {{Class::Gain, 1505.1273632505333, 0.27572015664750399, 0},
        {Class::Splice, 2322.0005458118412, 0.50111383301784529, 0},
        {Class::Splice, 6999.7307738724903, 0.055404801981605446, 0},
        {Class::Reflection, 11478.255772741559, 0.50570141133290536, 48.400628409513928},
        {Class::NonReflectiveEnd, 15605.425334748006, 0, 0}},
       true, 16.345380047978118, 99, 1162});
  // A strong end reflection near where a faint connector's ghost would lie, on a nearly noise-free
  // trace: a ghost never rises as high as its source, so it is the end, not a ghost standing on
  // a step.
  add({"5us-1550-8.83m-end-reflection-at-a-ghost-place", 1550, 5000, 8.828285744538098, 3292, 31.911230378680532,
       {{Class::Splice, 4681.9938560075479, 0.90536200623874852, 0},
        {Class::Reflection, 11473.956223436475, 0.76287287841021889, 39.93512368998298},
        {Class::Splice, 16801.488950966574, 0.3600093161633689, 0},
        {Class::Splice, 20885.854863773115, 0.5347161643238828, 0},
        {Class::ReflectiveEnd, 23954.904632476479, 0, 28.630708009674457}},
       true, 0, 7.1934019458168379, 1150, "", 0, 0.1});
  // Two connectors eight pulses apart on a nearly noise-free trace: the detection ends the first
  // so late that no fibre would fit before the second, but its tail settled long before; each
  // connector's loss is read on the fibre between them.
  add({"2500ns-1550-50m-connectors-eight-pulses-apart-without-noise", 1550, 2500, 50, 1000, 28.293519904997563,
       {{Class::Splice, 3209.4906858818622, 0.30654808966249081, 0},
        {Class::Reflection, 5360.9322605022808, 0.99538002486895427, 38.462450250583643},
        {Class::Reflection, 7403.1152169055513, 0.41425995927100878, 40.606094904445527},
        {Class::ReflectiveEnd, 27662.04791873115, 0, 19.770965103527146}},
       true, 0, 5.0293367924767249, 1162, "", 0, 0.1});
  // The ghost of the first connector, too faint to be found, in the fibre fitted behind the last:
  // that range keeps to the fibre before the ghost, and the last connector keeps its loss.
  add({"2500ns-1625-14.4m-ghost-in-the-fibre-behind-a-connector", 1625, 2500, 14.422440395814689, 1997, 13.850767840685052,
       {{Class::Splice, 3324.5073385076485, 0.63908984842744765, 0},
        {Class::Reflection, 8450.2646194167937, 0.77715095553181124, 32.871255074703733},
        {Class::Splice, 10559.852717144595, 0.096491313609574927, 0},
        {Class::Reflection, 13822.394843877055, 0.8788882171740513, 39.465161694280795},
        {Class::Reflection, 15864.577800280325, 0.91995538947556266, 40.365396723720409},
        {Class::ReflectiveEnd, 19072.034757618556, 0, 41.048503279405736}},
       true, 0, 99, 1010, "", 0, 0.1});
  // Noise spikes of two samples on a 3 ns trace, no narrower than its pulse: each falls back to
  // the fibre faster than the receiver lets any light go, which no reflection does.
  add({"3ns-850-0.11m-spikes-as-wide-as-the-pulse", 850, 3, 0.10966037046389664, 43839, 18.596252910288062,
       {{Class::Splice, 291.8961515817262, 0.67617899387402269, 0},
        {Class::Splice, 467.46453322689194, 0.28112295203391663, 0},
        {Class::Reflection, 539.74316107740219, 0.22463291438291705, 40.44172935808367},
        {Class::Gain, 866.19469696998385, 0.32447127670520998, 0},
        {Class::Splice, 1059.8873878012216, 0.70580874344305611, 0},
        {Class::Splice, 1652.780739032444, 0.52943526351718473, 0},
        {Class::NonReflectiveEnd, 3293.7916315465918, 0, 0}},
       true, 28.655094925488118, 99, 1098});
  // A clipped connector at the place of a clipped connector's ghost: no ghost rises as high as its
  // source, but two clipped tops differ by the receiver's noise alone.
  add({"1us-1550-3.58m-clipped-connector-at-a-ghost-place", 1550, 1000, 3.5773054847590475, 3181, 16.023987710356774,
       {{Class::Gain, 806.6233770422939, 0.31954449421693409, 0},
        {Class::Reflection, 1623.4965596036018, 0.47894461871806848, 38.211389488331065},
        {Class::Reflection, 3415.9355736146044, 0.37156230980827332, 33.190205317174616},
        {Class::Gain, 4232.8087561759121, 0.32675286161912193, 0},
        {Class::Splice, 5049.6819387372198, 0.15744173781724827, 0},
        {Class::Gain, 6552.599947412773, 0.22998814910821841, 0},
        {Class::Reflection, 8192.3336429572937, 0.44995458146640344, 47.053368331375353},
        {Class::ReflectiveEnd, 10093.570472228635, 0, 16.495543887875531}},
       true, 15.169217478077492, 4.4676818356533685, 1183, "", 0, 0.1});
  // A connector a pulse and a half behind another connector's ghost, found as one reflection with
  // it: the trace sinks back out of the ghost before the connector's rise, where it starts.
  add({"300ns-1625-1.41m-connector-behind-a-ghost", 1625, 300, 1.4082058114228653, 9452, 13.750165888766256,
       {{Class::Splice, 272.86351091301378, 0.625607378622274, 0},
        {Class::Splice, 1218.4418822835369, 0.082794097071410402, 0},
        {Class::Splice, 2143.5301531125465, 0.1044354962510403, 0},
        {Class::Reflection, 3692.788915617014, 0.87895925069713821, 34.343265924666447},
        {Class::Reflection, 4931.4828566518045, 0.60185870406697717, 50.945022683475955},
        {Class::Reflection, 6200.7034329341632, 0.31469602579340256, 37.059774888664336},
        {Class::Reflection, 7428.4068875653647, 0.45695766500563662, 38.399583085067746},
        {Class::ReflectiveEnd, 7686.3811311239078, 0, 27.510400963069138}},
       true, 9.2406282004236022, 99, 1092, "", 0, 0.05});
  // A connector 15 km out on a trace with hardly any noise: one decay explains its tail to the
  // last level step once the decay's time constant is found that closely, and no loss lies on it.
  add({"20ns-1310-0.06m-connector-tail-without-noise", 1310, 20, 0.063557920570771073, 415201, 29.515989249358256,
       {{Class::Reflection, 410.85119421541918, 0.59315966880972704, 49.252795368041554},
        {Class::Splice, 1856.0568963283617, 0.73592951929377481, 0},
        {Class::Splice, 2446.4950044509542, 0.31950637708683371, 0},
        {Class::Reflection, 5336.5224699352311, 0.13050316459816669, 31.717971638347947},
        {Class::Splice, 9828.7726874251184, 0.87978758932828394, 0},
        {Class::Gain, 13231.476611666571, 0.3875768511369756, 0},
        {Class::Splice, 14559.318649915484, 0.48331329708517168, 0},
        {Class::Reflection, 15273.817201991358, 0.2693809037808535, 30.791839746596029},
        {Class::NonReflectiveEnd, 15546.540248204243, 0, 0}},
       true, 0, 99, 1170, "", 0, 0.05});
  // Spikes two samples wide on a pulse of three: the light above the fibre falls back within a
  // sample by more than the receiver's decay lets it, beyond what the noise of both samples allows.
  add({"10ns-1625-0.35m-two-sample-spikes", 1625, 10, 0.35151244109724722, 29197, 12.038923793061389,
       {{Class::Reflection, 151.14626822896682, 0.24438446906520953, 45.86104960139518},
        {Class::Reflection, 2089.019508861601, 0.22255399838579865, 36.280253500637649},
        {Class::Splice, 3550.0572110300186, 0.57214074536147241, 0},
        {Class::Splice, 5401.6108856251858, 0.59149092481386889, 0},
        {Class::NonReflectiveEnd, 8477.7285080394395, 0, 0}},
       true, 16.338637540503207, 7.5510530914812852, 1014});
  // A reflective end that rises in one sample on a 3 ns trace: the line through its edge meets the
  // backscatter five samples early, on fibre the trace has not yet left, where it does not start.
  add({"3ns-850-0.09m-end-rising-in-a-sample", 850, 3, 0.087695152784137767, 35917, 29.426647980697958,
       {{Class::Splice, 195.74990265275741, 0.22903690625004874, 0},
        {Class::Splice, 827.65086404495901, 0.17947538256225892, 0},
        {Class::Splice, 1394.9097507288334, 0.61375740844173965, 0},
        {Class::Splice, 1934.4347992940534, 0.59574431566621744, 0},
        {Class::Reflection, 1984.654381197726, 0.71021537014965763, 35.504683684715367},
        {Class::ReflectiveEnd, 2428.2266448762671, 0, 14.039875419676722}},
       true, 6.1615172333475945, 99, 1198});
  // A clipped connector a pulse behind a faint ghost that sinks back only a little before the
  // connector rises: the connector starts at that dip, not at the ghost, and its own ghost goes.
  add({"1us-1625-3.87m-clipped-connector-behind-a-faint-ghost", 1625, 1000, 3.8694042898031955, 8589, 23.145252897503681,
       {{Class::Reflection, 1019.8853558752612, 0.38821920013897016, 33.136357917205139},
        {Class::Reflection, 2164.826881799826, 0.61723192752000111, 37.253347379307556},
        {Class::Reflection, 3821.7443436306198, 0.6454536587177051, 54.589858387797506},
        {Class::Reflection, 7895.8794050633087, 0.88444465877217082, 43.860375139672811},
        {Class::Splice, 10467.152229238247, 0.43999443005935002, 0},
        {Class::ReflectiveEnd, 18290.381319345812, 0, 20.634993739969918}},
       true, 0, 5.7099092163550589, 1125});
  // A clipped connector fourteen pulses before a non-reflective end, its receiver recovering for
  // most of the fibre between: the fibre shows at that stretch's end, and the end is the fall.
  add({"5ns-850-0.24m-end-behind-a-recovering-connector", 850, 5, 0.23757436642411542, 10717, 18.815056373420962,
       {{Class::Splice, 62.939988616628483, 0.16949957091992401, 0},
        {Class::Splice, 520.16640631764187, 0.47991266611491984, 0},
        {Class::Splice, 692.39314913702731, 0.80143097906474081, 0},
        {Class::Reflection, 1167.4164250499914, 0.16003000679852183, 51.216914598933116},
        {Class::Splice, 1232.3837138028912, 0.2054959611477355, 0},
        {Class::Splice, 1594.9509292370549, 0.96180002686488586, 0},
        {Class::Reflection, 1967.9861939977361, 0.7161207362727855, 32.042071692726871},
        {Class::Reflection, 2101.4543457003761, 0.46459908979851217, 32.065910016943228},
        {Class::NonReflectiveEnd, 2108.767571438284, 0, 0}},
       true, 0, 4.1595011248558986, 1047});
  // Dense spikes on a 10 ns trace, two of them side by side now and then: a pair stands at half
  // its top for two samples, where a pulse of more than three samples stands for three.
  add({"10ns-1625-0.31m-spike-pairs", 1625, 10, 0.30641238652997904, 47376, 12.21269644013416,
       {{Class::Splice, 136.02212074294852, 0.52391935431245895, 0},
        {Class::Reflection, 1153.1471548515453, 0.25569058438230274, 59.819906329126042},
        {Class::Splice, 1669.265090498393, 0.1721092242258504, 0},
        {Class::Splice, 3808.2628447037682, 0.7176064138339785, 0},
        {Class::Splice, 5651.5556526649561, 0.68066373827173343, 0},
        {Class::Splice, 8144.3577223166176, 0.60619232302760995, 0},
        {Class::NonReflectiveEnd, 12329.495434967766, 0, 0}},
       true, 22.598822884890069, 99, 1115});
  // A clipped connector 29 m out, its ghost on the receiver's slow recovery from it with no fibre
  // between: the ghost goes, and the connector keeps its loss.
  add({"30ns-1625-0.83m-ghost-on-a-clipped-connectors-recovery", 1625, 30, 0.82587405073352504, 28341, 18.322141401138595,
       {{Class::Reflection, 28.898969882780619, 0.75707119906669551, 35.945234328377758},
        {Class::Reflection, 2932.6174931932155, 0.83095758795477337, 51.891858550355288},
        {Class::Gain, 4884.5845163019967, 0.33410130084915779, 0},
        {Class::NonReflectiveEnd, 13700.584012106046, 0, 0}},
       true, 0, 7.8172161000481637, 1058, "", 0, 0.1});
  // A faint end reflection, its top under a decibel over the fibre, near a connector's ghost
  // place: its reflected pulse holds the trace up while the backscatter fades, so the trace falls
  // a pulse later. That fall is the same end, not the fibre's own after a ghost.
  add({"5us-1310-50m-faint-end-reflection-behind-a-connectors-ghost-place", 1310, 5000, 50, 1000, 18.585386790342611,
       {{Class::Reflection, 3398.1262698869155, 0.57892461274735874, 41.683748706175606},
        {Class::Reflection, 7482.4921826934551, 0.66640256911081497, 41.447396576866026},
        {Class::Reflection, 11566.858095499996, 0.70393994575790997, 57.547121627725026},
        {Class::ReflectiveEnd, 16136.551898795233, 0, 43.559155610631606}},
       true, 0, 99, 1077, "", 0, 0.1});
  // A splice just before a connector's ghost on a 300 ns trace with spikes: a spike on the
  // ghost's flat top is no dip between a ghost's bump and a reflection rising behind it, so the
  // ghost is the splice's, placed where the trace falls.
  add({"300ns-1550-0.69m-splice-under-a-ghost-with-spikes", 1550, 300, 0.68738593950137872, 18217, 18.853332341441085,
       {{Class::Splice, 372.6006604992956, 0.49468670651125557, 0},
        {Class::Reflection, 2290.1166879134771, 0.31980002618077907, 45.410040459349531},
        {Class::Reflection, 4800.1299194075982, 0.4484452554983509, 35.289102787143499},
        {Class::Splice, 7919.1103097585165, 0.76757619621328887, 0},
        {Class::Splice, 9581.0393891293916, 0.95200559057520506, 0},
        {Class::Splice, 10952.278908451382, 0.10660055387336013, 0},
        {Class::ReflectiveEnd, 11254.094709321827, 0, 44.429319173943014}},
       true, 15.97642319986627, 99, 1087, "", 0, 0.1});
  // A gain four pulses behind a connector's ghost, which the detection took into the ghost: the
  // ghost's own rise is no gain's edge while the fibre just behind the ghost is still the fibre
  // before it, so the gain is placed where the trace rises behind the ghost.
  add({"100ns-1310-0.97m-gain-four-pulses-behind-a-ghost", 1310, 100, 0.96873301478325546, 6148, 14.219854859076772,
       {{Class::Splice, 164.11066290645107, 0.20530848405364827, 0},
        {Class::Reflection, 766.65348210972252, 0.55670033225941551, 40.872191265077433},
        {Class::Splice, 1116.7990641496926, 0.62700948554161251, 0},
        {Class::Reflection, 1422.6495385515373, 0.53140457236972016, 31.348648137879302},
        {Class::Splice, 1576.4303806388871, 0.65918459847646105, 0},
        {Class::Splice, 2137.9870270815745, 0.55503630561655459, 0},
        {Class::Gain, 2891.7711714672878, 0.19614755118841132, 0},
        {Class::Splice, 3303.1124971159825, 0.18797918850568202, 0},
        {Class::NonReflectiveEnd, 4511.0914100292803, 0, 0}},
       true, 0, 7.2625218631453086, 1001, "", 0, 0.1});
  // A 0.2 dB gain the detection found twice, the second edge right where the first one's ends:
  // the two are measured as one gain from the first edge, not as a gain with no fibre after it
  // (which went) and one placed a pulse and a half late.
  add({"300ns-1625-1.30m-gain-found-twice", 1625, 300, 1.2975299091558274, 12848, 15.259982733189631,
       {{Class::Reflection, 784.60724167066746, 0.57957224664476881, 48.379434775557257},
        {Class::Splice, 4467.8804327583575, 0.44757899284064334, 0},
        {Class::Splice, 7027.2654450140599, 0.099298638273545028, 0},
        {Class::Splice, 8571.1975904636602, 0.33709325428267944, 0},
        {Class::Gain, 9537.2772221595533, 0.20426008997739803, 0},
        {Class::Splice, 11193.740454311703, 0.79355656709395628, 0},
        {Class::ReflectiveEnd, 12795.888353463937, 0, 39.287713677844351}},
       true, 0, 99, 1096, "", 0, 0.1});
  // A gain seven pulses before an end the detection found most of a pulse late: the stretch the
  // gain's edge is fitted on stops a pulse before that end, out of the fibre's own fall.
  add({"20us-1625-50m-gain-seven-pulses-before-the-end", 1625, 20000, 50, 2393, 32.727141879555646,
       {{Class::Splice, 15277.452743581815, 0.18047847525763161, 0},
        {Class::Gain, 31614.916394807973, 0.16213531435687739, 0},
        {Class::Gain, 47952.38004603413, 0.23114304386463486, 0},
        {Class::NonReflectiveEnd, 61343.344692736588, 0, 0}},
       true, 8.032286495441431, 99, 1007, "", 0, 0.1});
  // A 10 us trace of 1,000 points with a gain, a splice, a gain and the end eight pulses apart:
  // four pulse lengths of fibre either side are enough to fit a step on, and the 0.38 dB gain is
  // found instead of read into the splice before it.
  add({"10us-1625-50m-steps-eight-pulses-apart", 1625, 10000, 50, 1000, 14.039706565485144,
       {{Class::Gain, 6927.998260773129, 0.15796061916414253, 0},
        {Class::Splice, 15096.730086386209, 0.76814618580770144, 0},
        {Class::Gain, 23265.461911999289, 0.37979441987250112, 0},
        {Class::ReflectiveEnd, 30632.74434604905, 0, 21.28705606673152}},
       true, 20.858381368341295, 7.3438587530782513, 1011, "", 0, 0.1});
  // A gain seven pulses before a faint end reflection, where the detection marked the noise reached
  // at the reflection's foot and found the end's fall behind that mark: the gain's edge is still
  // fitted a pulse short of that fall, not on the reflection's rise.
  add({"20us-1550-50m-gain-before-a-marked-end", 1550, 20000, 50, 2007, 17.342548855071293,
       {{Class::Splice, 14490.39534187853, 0.23621069302108882, 0},
        {Class::Splice, 30827.858993104688, 0.6518253158312034, 0},
        {Class::Gain, 47165.322644330852, 0.38227123355051013, 0},
        {Class::ReflectiveEnd, 61265.488692098101, 0, 39.565178384417784}},
       true, 0, 99, 1053, "", 0, 0.1});
  // A 0.2 dB splice nearly three pulses behind a connector's ghost place on a 2.5 us trace: the
  // fibre line fitted before it holds a few lifted samples that swell its deviation. Judged against
  // the bulk of the samples, the fall at the splice is found, and the splice is no ghost.
  add({"2500ns-1550-50m-splice-behind-a-ghosts-place", 1550, 2500, 50, 1000, 18.671953489233061,
       {{Class::Splice, 1679.2859974412445, 0.38251945699940759, 0},
        {Class::Reflection, 3721.4689538445145, 0.74075915965188111, 31.839952393016986},
        {Class::Splice, 8101.4541659272463, 0.20070978168596454, 0},
        {Class::Splice, 12185.476191321333, 0.70055582144371908, 0},
        {Class::Gain, 14227.659147724604, 0.085813561878332431, 0},
        {Class::NonReflectiveEnd, 17630.765800873331, 0, 0}},
       true, 0, 99, 1016, "", 0, 0.1});
  // Two splices eight pulses apart on a 10 us trace, the detection finding only the first: the
  // second, bigger one draws the first's fit away. The first stays where it was found, on a step
  // of its own, and the second, as far out of the noise behind it, becomes an event too.
  add({"10us-1310-50m-two-splices-one-found", 1310, 10000, 50, 1168, 16.307960836659088,
       {{Class::Reflection, 7431.0258932071301, 0.54786624402166584, 50.583894612299133},
        {Class::Splice, 15599.75771882021, 0.5229674137370971, 0},
        {Class::Splice, 23768.489544433291, 0.67394207613487045, 0},
        {Class::NonReflectiveEnd, 30632.74434604905, 0, 0}},
       true, 0, 99, 1135, "", 0, 0.1});
  // A 0.26 dB gain eight pulses behind the front of a 10 us trace, a connector eight pulses
  // further: the fibre between them gives each side of a fit only a few bins of a pulse, and a
  // step that clear must still stand out on so few.
  add({"10us-1310-50m-gain-fitted-on-few-bins", 1310, 10000, 50, 1131, 21.118437049435045,
       {{Class::Gain, 8302.7640242704692, 0.26117757119000262, 0},
        {Class::Reflection, 16471.495849883548, 0.63299700616299182, 30.375521689808753},
        {Class::ReflectiveEnd, 30632.74434604905, 0, 32.395345099004125}},
       true, 11.593890430686264, 6.3490172355725649, 1162, "", 0, 0.1});
  // Splices of 0.62 and 0.92 dB on a 10 us trace of 1,000 points, the second six pulses before
  // a faint end: its fibre stands 4-6 dB over the noise's rms, its samples scatter by 0.3 dB, and
  // the detection marks the noise reached a pulse behind it. The fits read that fibre up to the
  // end's fall.
  add({"10us-1625-50m-splices-on-the-last-fibre", 1625, 10000, 50, 1000, 12.341049209998335,
       {{Class::Reflection, 7610.4931647589283, 0.3512826068522793, 40.905413881598029},
        {Class::Splice, 15779.224990372008, 0.62085342827962442, 0},
        {Class::Splice, 23947.95681598509, 0.92195788956046754, 0},
        {Class::ReflectiveEnd, 30074.505685194898, 0, 17.357797677222699}},
       true, 0, 99, 1168, "", 0, 0.1});
  // A 0.27 dB splice six pulses before the end of a 20 us fibre, which ends 4 dB over the noise:
  // the edge of the step is fitted on the fibre up to where the end's fall starts, not on the
  // fall.
  add({"20us-1550-50m-splice-before-a-fall-into-the-noise", 1550, 20000, 50, 1561, 12.973340799089137,
       {{Class::Splice, 14956.940189029283, 0.3850854197626839, 0},
        {Class::Splice, 31294.403840255443, 0.27098432360799074, 0},
        {Class::NonReflectiveEnd, 43547.501578675059, 0, 0}},
       true, 0, 99, 1104, "", 0, 0.1});
  // A 0.69 dB splice six pulses before a faint end on a 20 us trace with noise spikes: single
  // samples of the fibre behind it dip below the noise level, its windows do not, and the step
  // is fitted on that fibre.
  add({"20us-1625-50m-splice-on-noisy-fibre-before-the-end", 1625, 20000, 50, 1363, 19.083815509703715,
       {{Class::Splice, 15814.502531087976, 0.93470888990014689, 0},
        {Class::Reflection, 32151.966182314136, 0.28380908621070622, 46.600334813829178},
        {Class::Splice, 48489.4298335403, 0.68890041903698984, 0},
        {Class::ReflectiveEnd, 60742.527571959916, 0, 22.90154963010718}},
       true, 29.099962299685824, 99, 1073, "", 0, 0.1});
  // A 0.11 dB gain on a 300 ns trace, 7 dB over the noise, on the last fibre before the end. The
  // fits nearer the end, within 3 dB of the noise, scatter more than the others; they must not
  // widen the calibration of the fits clear of the noise, or the gain no longer counts.
  add({"300ns-1625-9.1m-gain-clear-of-the-noisier-last-fibre", 1625, 300, 9.1053197401295769, 2825, 13.521920959973384,
       {{Class::Splice, 712.63905800264649, 0.65711269014603468, 0},
        {Class::Splice, 2453.2488085977934, 0.49421113979197795, 0},
        {Class::Reflection, 4985.9901817090467, 0.4825583332996225, 39.226779826556992},
        {Class::Splice, 5633.4451390020431, 0.41563916752474978, 0},
        {Class::Reflection, 6602.4024433632567, 0.77552224496232869, 50.238253043478565},
        {Class::Splice, 8674.1904030601381, 0.24732800627621376, 0},
        {Class::Splice, 9315.931427558513, 0.88919666350715298, 0},
        {Class::Gain, 11810.044650710057, 0.10902573856251853, 0},
        {Class::ReflectiveEnd, 13817.638744445043, 0, 39.801902768172866}},
       true, 0, 99, 1151, "", 0, 0.1});
  // A 0.30 dB gain eight pulses behind a reflection on a clean 2.5 us trace: the detection starts
  // it four samples into its rise, and the fibre between the reflection and that start, read up
  // to it, rises. The gain is no receiver recovering from the reflection, and stays.
  add({"2500ns-1310-50m-gain-eight-pulses-behind-a-reflection", 1310, 2500, 50, 1000, 33.86821475391173,
       {{Class::Gain, 1661.6258138665312, 0.29570118113758037, 0},
        {Class::Reflection, 3703.8087702698012, 0.26448327754767575, 42.189352962469805},
        {Class::Gain, 5745.9917266730718, 0.30240620574241961, 0},
        {Class::Splice, 7788.1746830763423, 0.26050656915031833, 0},
        {Class::Reflection, 11056.878424268298, 0.98732978761531853, 57.817253325549146},
        {Class::ReflectiveEnd, 13572.412665148775, 0, 15.713775996849598}},
       true, 0, 6.576715221028822, 1188, "", 0, 0.1});
  // A 0.66 dB splice four samples before the ghost of a strong reflection: the fibre left before
  // the ghost is too short to fit the splice's edge where the detection found it, and the best
  // fit, on the last place it may try, is two pulses early. The splice is placed where the trace
  // leaves the fibre's line before it.
  add({"2500ns-1625-44m-splice-just-before-a-ghost", 1625, 2500, 44.080262661549945, 1755, 28.561142516268845,
       {{Class::Gain, 2579.8510566921109, 0.17590619557286308, 0},
        {Class::Gain, 6040.1940619114102, 0.050677273912168454, 0},
        {Class::Reflection, 9420.3580264852299, 0.44846486439709221, 33.047726068113086},
        {Class::Splice, 11462.5409828885, 0.5633763677596727, 0},
        {Class::Splice, 18681.681217058758, 0.65842536189504774, 0},
        {Class::Splice, 29654.240034435079, 0.82004183707054124, 0},
        {Class::Splice, 35361.454862560597, 0.48072896467867721, 0},
        {Class::ReflectiveEnd, 42226.933285507628, 0, 44.141322688728394}},
       true, 19.802282019125588, 6.562261819117845, 1195});
  // A 0.76 dB splice 1.2 pulses behind the ghost of a -30 dB reflection, inside the ghost's fall:
  // the ghost has no loss of its own, and the splice is placed where its edge starts, told from
  // the ghost's pulse by their shapes.
  add({"1000ns-1625-7m-splice-a-pulse-behind-a-ghost", 1625, 1000, 6.9953462409481837, 2526, 22.615267435471022,
       {{Class::Gain, 1882.1723267580419, 0.33984056376248994, 0},
        {Class::Reflection, 3314.7370508726153, 0.53195931572018973, 30.273109717007692},
        {Class::Splice, 6753.759670708504, 0.76223124893749139, 0},
        {Class::Splice, 9986.8888410365853, 0.25268586242496216, 0},
        {Class::Reflection, 12670.654651086501, 0.1741469020983025, 42.355296397020233},
        {Class::ReflectiveEnd, 13426.245782662978, 0, 29.045661059270916}},
       true, 0, 99, 1111});
  // A -43 dB connector starting six samples before the ghost of a -35 dB one, the ghost inside
  // its pulse: the connector is the fibre's own, its 0.31 dB loss on its start, and stays a
  // reflection.
  add({"1000ns-1625-2.2m-connector-holding-a-ghost", 1625, 1000, 2.1868357371962528, 12934, 16.442013512237942,
       {{Class::Splice, 2136.6191662099336, 0.17798935696744222, 0},
        {Class::Reflection, 4914.2059835034452, 0.4894558174363608, 35.075963863464885},
        {Class::Reflection, 9813.8331999074762, 0.3083107019307475, 42.922013421068044},
        {Class::Splice, 14094.648170980545, 0.39647216947530728, 0},
        {Class::ReflectiveEnd, 17378.444694415815, 0, 26.456947074204859}},
       true, 0, 99, 1078});
  // A 0.80 dB splice four pulses behind a ghost on a 300 ns trace sampled every 10 m: the
  // connector that sends the ghost out is found two samples early, so the ghost lies two samples
  // off twice that place, and still goes for the splice behind it.
  add({"300ns-1310-10m-splice-behind-a-ghost-two-samples-off-its-place", 1310, 300, 10.159514720013229, 1137, 13.203859641868782,
       {{Class::Reflection, 820.28579652916414, 0.13115102912592891, 34.878186479973387},
        {Class::Splice, 1227.5621776118583, 0.67220762239300125, 0},
        {Class::Splice, 1758.8392608080346, 0.7993899293796638, 0},
        {Class::Splice, 3092.666269315172, 0.9679514947109763, 0},
        {Class::Reflection, 3687.2255364154535, 0.66173000844901242, 50.296937217889528},
        {Class::ReflectiveEnd, 6956.2879388362571, 0, 17.183490073967882}},
       true, 0, 99, 1192});
  // A -54 dB connector with a 0.68 dB loss, its 0.2 dB peak under the reflection thresholds: the
  // detection finds it as a step placed on its fall, but the trace stands above the fibre on both
  // sides at its start, which no step's edge does. It is a reflection, placed on its start.
  add({"2500ns-1310-5.9m-connector-peak-found-as-a-step", 1310, 2500, 5.880900784575509, 2275, 13.178746311293487,
       {{Class::Splice, 1924.3589086874447, 0.78756038804319584, 0},
        {Class::Splice, 3966.541865090715, 0.80352888344583795, 0},
        {Class::Reflection, 6008.7248214939846, 0.67706505310959342, 53.770060877982118},
        {Class::NonReflectiveEnd, 7658.1860865122626, 0, 0}},
       true, 0, 99, 1080, "", 0, 0.1});
  // A faint end (4 dB over the noise) four thousand samples behind the ghost of a -35 dB
  // connector: the line of the short fibre before the ghost, carried that far, left the trace 263
  // samples before the end. The end lies where the trace leaves the fibre behind the ghost.
  add({"5ns-850-0.05m-faint-end-behind-a-ghost", 850, 5, 0.050000000000000003, 64342, 13.18708259557598,
       {{Class::Splice, 197.65850243305178, 0.6127038527900921, 0},
        {Class::Splice, 402.46512288412589, 0.71324103577506826, 0},
        {Class::Splice, 676.92850452344373, 0.88673612467603158, 0},
        {Class::Reflection, 788.51226911625963, 0.47885042576933867, 43.802440108215535},
        {Class::Reflection, 987.06030505423803, 0.34257470899493481, 34.708151008760332},
        {Class::Splice, 1471.3510525538691, 0.66095765840585208, 0},
        {Class::NonReflectiveEnd, 2192.9829865046877, 0, 0}},
       true, 0, 99, 1171});
  // A -56 dB connector with a 0.46 dB loss on a 2.5 us pulse of five samples: its pulse stands
  // above both fibres for two samples only, too few for a median of five to show. It is a
  // reflection all the same, on its start.
  add({"2500ns-1310-50m-connector-on-a-five-sample-pulse", 1310, 2500, 50, 1000, 31.79019416595159,
       {{Class::Splice, 1823.5412286598203, 0.63781996890271586, 0},
        {Class::Gain, 11575.284430330836, 0.054577089358678499, 0},
        {Class::Splice, 19034.694953472121, 0.79338090892681501, 0},
        {Class::Reflection, 26019.019363769847, 0.4559744788778366, 56.178872606925154},
        {Class::NonReflectiveEnd, 34564.673748266912, 0, 0}},
       true, 0, 7.6925422725869863, 1105});
  // 10 ns at 0.25 m per sample: the ghost of a -47 dB connector looked like the fibre's end to the
  // detection's end test, whose walk down the tail took the noise of every few samples for fibre
  // falling faster than any, and followed 22,000 samples of fibre to the far end. Its two splices
  // behind the ghost were never looked for.
  add({"10ns-1310-0.25m-fibre-behind-a-ghost-taken-for-the-end", 1310, 10, 0.24992700557281394, 80170,
       16.429461250144357,
       {{Class::Splice, 140.52671148170924, 0.51575373500188171, 0},
        {Class::Reflection, 4417.6393818407532, 0.71648957189010587, 47.321316207023365},
        {Class::Splice, 6583.0019287001742, 0.22605419175018515, 0},
        {Class::Splice, 10758.050394770818, 0.22681075431151565, 0},
        {Class::Splice, 14212.648686642942, 0.69983862198652591, 0},
        {Class::NonReflectiveEnd, 14419.903536062706, 0, 0}},
       true, 0, 99, 1039});
  // 1 us at 4.5 m per sample: a 0.06 dB splice and gains of 0.17 and 0.19 dB eight pulses apart
  // each. Fitted over sixteen pulses a side, each fit held another step, and none stood out of the
  // misfit that left; the two gains were missed. Fits half as long find them.
  add({"1us-1310-4.5m-steps-eight-pulses-apart", 1310, 1000, 4.5033053811773955, 3270, 12.087496613204731,
       {{Class::Gain, 1089.3840439213175, 0.21166872189292335, 0},
        {Class::Reflection, 3213.5915514865128, 0.46991925847417271, 54.812721628486052},
        {Class::Splice, 5265.0099758011656, 0.064098108727488709, 0},
        {Class::Gain, 6081.8831583624733, 0.16874030321933753, 0},
        {Class::Gain, 6898.756340923781, 0.1870238352537329, 0},
        {Class::ReflectiveEnd, 7912.5583984597733, 0, 22.67210654603678}},
       true, 0, 99, 1174});
  // 30 ns at 0.19 m per sample: a clear 0.32 dB gain 17 pulses before a -40 dB end. The fibre
  // between them falls by a few units only, and the sign of its fitted slope, noise alone, read a
  // rise: the gain was dropped as part of a rising trace.
  add({"30ns-1625-0.19m-gain-before-the-end-reflection", 1625, 30, 0.19226236423515852, 90738, 15.281794871778693,
       {{Class::Reflection, 893.94281616359171, 0.65090240717431802, 41.371365247553285},
        {Class::Splice, 1531.7585667108724, 0.40162270326414512, 0},
        {Class::Reflection, 2788.2276714798081, 0.9769458889566518, 39.363179861938704},
        {Class::Reflection, 4162.2264628201638, 0.65114406420416837, 53.746153158278219},
        {Class::Gain, 6010.1568100436116, 0.092001402429316231, 0},
        {Class::Reflection, 9083.2422050477307, 0.53469109317286578, 39.498073336010357},
        {Class::Reflection, 10232.480530020897, 0.19296891447968392, 34.245057732771748},
        {Class::Gain, 12533.732506526572, 0.32222416272717974, 0},
        {Class::ReflectiveEnd, 12585.147729306838, 0, 40.324529572572793}},
       true, 0, 99, 1087});
  // 20 us at 50 m per sample: a -46 dB connector stands 0.3 dB over the fibre, too little for the
  // detection's thresholds, and was found as its rise and its fall, a gain and a loss a pulse
  // apart, with losses of -0.20 and 0.34 dB. It is one reflection, of their sum.
  add({"20us-1310-50m-faint-connector-found-as-its-rise-and-fall", 1310, 20000, 50, 1639, 20.772696176338616,
       {{Class::Splice, 16008.236534157861, 0.53134568320352471, 0},
        {Class::Reflection, 32345.700185384019, 0.14110167250298519, 45.577816283210581},
        {Class::ReflectiveEnd, 47353.673001859133, 0, 41.174607923620151}},
       true, 5.4380931601537519, 99, 1001});
  // 5 us at 10.4 m per sample: a -45 dB connector lies at twice the distance of another, where the
  // first one's ghost would be. A ghost's light is reflected twice more by its source and once by
  // the launch: that of a -44 dB connector lies more than 40 dB under the backscatter, and the
  // connector is no ghost.
  add({"5us-1550-10.4m-connector-at-a-faint-connectors-ghost-place", 1550, 5000, 10.388559892304476, 2774,
       18.566299550009056,
       {{Class::Reflection, 4062.7223764951309, 0.18017460706430419, 44.36150211145641},
        {Class::Reflection, 8147.0882893016715, 0.26658525676447486, 45.022772767599427},
        {Class::Splice, 12231.454202108212, 0.6954463529968492, 0},
        {Class::ReflectiveEnd, 15316.372173024525, 0, 28.044177399847698}},
       true, 0, 99, 1171});
  // 2.5 us at 50 m per sample: a -32 dB connector at twice the distance of a -33 dB one stands
  // 8 dB over the fibre, where a ghost of the first can stand 0.04 dB at most. It was taken for
  // that ghost, and its loss listed as a splice on its fall.
  add({"2500ns-1625-50m-connector-at-a-connectors-ghost-place", 1625, 2500, 50, 1000, 23.944778736602597,
       {{Class::Reflection, 1744.5693915853174, 0.88326595644902683, 33.453868335590016},
        {Class::Reflection, 3825.8646137308851, 0.49055536637201491, 31.957036067058361},
        {Class::Splice, 6615.4404217547553, 0.66992546228006489, 0},
        {Class::ReflectiveEnd, 16540.377970956746, 0, 44.501849650491629}},
       true, 0, 8.5513427129018602, 1092});
  // 500 ns at 20 m per sample, 6 dB over the noise near its end: a 0.46 dB splice three pulses
  // before a connector is too uncertain to list (its fibre after lies behind the connector). The
  // 0.64 dB splice before it then fitted its fibre after across it, and read 0.48 dB.
  {
    Fibre f{"500ns-1310-20m-splice-before-a-splice-too-uncertain-to-list", 1310, 500, 20.17041496548914, 1000,
            12.225127281679516,
            {{Class::Reflection, 1030.6012158460715, 0.94081788649495457, 51.12850031709813},
             {Class::Splice, 1686.8987647054755, 0.94021414951713467, 0},
             {Class::Reflection, 4636.2150894356055, 0.42338998562829422, 38.085649382714678},
             {Class::Splice, 5315.9626101844624, 0.76002303067522559, 0},
             {Class::Splice, 6616.6203563158297, 0.64365064854743004, 0},
             {Class::Splice, 7915.5112057373899, 0.45465466798587845, 0},
             {Class::Reflection, 8383.2201334092515, 0.38919847671369789, 38.01729566403489},
             {Class::ReflectiveEnd, 10803.465988579117, 0, 31.893571964822517}},
            true, 0, 99, 1035};
    f.lossToleranceDb = 0.1;
    add(f);
  }
  // 3 ns at 5 cm per sample: a 0.59 dB splice 1.9 m out, a few samples behind the clipped front's
  // recovery. The front's tail was followed over windows of four smoothing lengths, which took the
  // splice's fall for more of the recovery; a recovery only ever slows down.
  add({"3ns-850-0.05m-splice-just-behind-the-fronts-recovery", 850, 3, 0.05, 25152, 17.098883419208619,
       {{Class::Splice, 1.863132639670146, 0.58782291074911164, 0},
        {Class::ReflectiveEnd, 763.96162857686863, 0, 30.956490956140307}},
       true, 0, 99, 1159});
  // 2.5 us at 50 m per sample: a 0.53 dB splice 1.5 km out, six samples behind the front's end,
  // was found as a gain ten samples early. The placement searched for a gain's edge only and left
  // it there, where it read 0.39 dB; the edge there is a loss's.
  {
    Fibre f{"2500ns-1310-50m-splice-behind-the-front-found-as-a-gain", 1310, 2500, 50, 1000, 17.133839754736737,
            {{Class::Splice, 1538.2930866511974, 0.53035602806992221, 0},
             {Class::Reflection, 3580.4760430544675, 0.2838866504948872, 45.632064042028816},
             {Class::Gain, 5622.6589994577371, 0.1586403865504607, 0},
             {Class::NonReflectiveEnd, 7658.1860865122626, 0, 0}},
            true, 25.517016623379185, 7.2710782142925225, 1124};
    f.lossToleranceDb = 0.1;
    add(f);
  }
  // 5 ns at 5 cm per sample, its noise wandering over 22 samples: the fibre line before the end
  // was left by three samples of that wander 50 samples early, where a 6.9 dB "gain" was listed,
  // and the end was placed 35 samples late.
  {
    Fibre f{"5ns-850-0.05m-end-in-wandering-noise", 850, 5, 0.05, 119828, 26.503864082866379,
            {{Class::Gain, 4.6631842745545162, 0.17464436213308057, 0},
             {Class::Gain, 655.22990606069266, 0.32966403270555877, 0},
             {Class::Splice, 1455.3429822783921, 0.080382379892390679, 0},
             {Class::Splice, 1990.8709544312128, 0.51846915705861074, 0},
             {Class::Reflection, 2332.9966206436625, 0.2027544282074594, 31.585228392436484},
             {Class::Splice, 2948.8781604203318, 0.79969695386771056, 0},
             {Class::NonReflectiveEnd, 3285.8203054804972, 0, 0}},
            true, 12.921457129319677, 99, 1052};
    f.noiseTauSamples = 21.643157550155912;
    add(f);
  }
  // 3 ns at 5 cm per sample, its noise wandering over 30 samples: the fibre line fitted before the
  // end, carried a hundred samples on, was off by more than the samples' own scatter allows, and a
  // 1.4 dB "gain" was listed there, the end placed 26 samples late. The line's own error counts,
  // as slowly as wandering noise averages away.
  {
    Fibre f{"3ns-850-0.05m-end-beyond-a-line-in-wandering-noise", 850, 3, 0.051657298917156341, 19853,
            15.665714598747934,
            {{Class::Splice, 19.822430204616634, 0.46402751344365412, 0},
             {Class::Splice, 99.009295239600959, 0.19675547630786894, 0},
             {Class::NonReflectiveEnd, 618.8102665131355, 0, 0}},
            true, 0, 6.8844806508266609, 1112};
    f.noiseTauSamples = 29.661744840839241;
    add(f);
  }
  // 20 ns at 6.6 cm per sample, its noise wandering over 25 samples: eight "gains" of 0.06 to
  // 0.27 dB were listed on the far fibre, each standing out of its fits' errors as white noise
  // gives them. The same two fits at places of plain fibre scatter six times wider than that.
  {
    Fibre f{"20ns-1550-0.07m-no-gains-from-wandering-noise", 1550, 20, 0.065908390147747339, 235881,
            13.273869600054724,
            {{Class::Reflection, 989.5148495802257, 0.65929191030983747, 41.943244469322401},
             {Class::Splice, 2611.9410655037727, 0.84788727128857411, 0},
             {Class::Reflection, 4806.4275095198554, 0.48036913355128097, 58.770110942129321},
             {Class::Reflection, 6340.7447764134477, 0.54403985976267788, 33.014332905655365},
             {Class::Reflection, 6963.7050389868964, 0.19152574667240299, 48.817766984135972},
             {Class::Splice, 9677.4294678428196, 0.93198960051175261, 0},
             {Class::Splice, 10934.909767816969, 0.41801746329396516, 0},
             {Class::ReflectiveEnd, 13959.829719940948, 0, 40.852123662985598}},
            true, 1.9938002341458065, 99, 1141};
    f.noiseTauSamples = 24.92383561977859;
    f.shortfall = "a splice is placed two thirds of a pulse early, on the wander around its edge";
    add(f);
  }
  // 10 ns at 5 cm per sample, its noise wandering over 18 samples: the fibre dipped off its line by
  // five times the line's noise for a few samples 290 samples before the end, and the end's fall
  // was placed there, leaving a 1.7 dB "gain" before an end 68 samples late. A fall into the noise
  // reaches the noise within a pulse; wandering noise comes back to the line.
  {
    Fibre f{"10ns-1625-0.05m-end-behind-a-wander-off-the-line", 1625, 10, 0.050000000000000003, 500000,
            21.841446991454355,
            {{Class::Splice, 1415.1641087431651, 0.062307621171349116, 0},
             {Class::Reflection, 3964.067782310698, 0.67956286218839712, 53.331557117240528},
             {Class::Splice, 9256.9870886758617, 0.71120436669455767, 0},
             {Class::Splice, 13933.146207973456, 0.066216531082676514, 0},
             {Class::Splice, 15914.984920470644, 0.2977600690153534, 0},
             {Class::Splice, 19512.597762728939, 0.40646313564789416, 0},
             {Class::NonReflectiveEnd, 20000, 0, 0}},
            true, 0, 3.2170806940403276, 1148};
    f.noiseTauSamples = 18.473741954080865;
    add(f);
  }
  // 100 ns at 5 m per sample, a pulse of two samples: the 0.95 dB splice behind the fibre's
  // middle was found 8 samples late, the fit then took it for a bigger step further off, and a
  // wander of 0.02 dB on the few samples left behind that step's edge drew the event onto it.
  // The splice was lost.
  {
    Fibre f{"100ns-1625-5.02m-step-found-late-stays-on-its-edge", 1625, 100, 5.0155227798808113, 22648,
            29.42674076290443,
            {{Class::Splice, 606.71607324646845, 0.84312864345703764, 0},
             {Class::Splice, 3408.7905085426792, 0.57052086732439133, 0},
             {Class::Splice, 8882.1696351754981, 0.60914965013775435, 0},
             {Class::Reflection, 25904.183346350168, 0.76480386035930104, 59.800431474560583},
             {Class::Splice, 42794.593723247643, 0.93384213502565394, 0},
             {Class::Splice, 55615.208583079591, 0.9521279624275707, 0},
             {Class::ReflectiveEnd, 57367.580709213005, 0, 38.027235642215217}},
            true, 0, 99, 1107};
    f.noiseTauSamples = 2.8731616485413416;
    add(f);
  }
  // Short pulses on noise that wanders over 40 samples: a reflection's start was placed where the
  // backscatter line, fitted some hundred samples before it, met the wander, 22 and 93 samples
  // (three and fifteen pulses) before the reflection.
  {
    Fibre f{"5ns-850-0.08m-reflection-start-on-wandering-noise", 850, 5, 0.077501208474972827, 34119,
            16.293528055168458,
            {{Class::Splice, 103.00366468498876, 0.78378676215638787, 0},
             {Class::Splice, 318.24368179247074, 0.4138425812154054, 0},
             {Class::Reflection, 691.47428961343144, 0.45058237272199175, 34.54171091272999},
             {Class::Gain, 1079.9850370428412, 0.32173267393959154, 0},
             {Class::ReflectiveEnd, 1695.8940829413241, 0, 18.709619407962894}},
            true, 0, 99, 1056};
    f.noiseTauSamples = 38.61490247058358;
    add(f);
  }
  {
    Fibre f{"3ns-850-0.05m-reflection-foot-on-wandering-noise", 850, 3, 0.050000000000000003, 63370,
            15.540846384280556,
            {{Class::Reflection, 55.141794278435874, 0.96220796780538698, 55.010632849801802},
             {Class::Splice, 465.17004123146074, 0.87724389768946409, 0},
             {Class::Splice, 788.60629334563328, 0.21306576686531781, 0},
             {Class::Splice, 851.10291762562531, 0.98815229293858153, 0},
             {Class::Reflection, 1194.4695514069776, 0.63995965345821504, 30.443227838308339},
             {Class::ReflectiveEnd, 1865.8699835017835, 0, 20.230821530170758}},
            true, 0, 99, 1039};
    f.noiseTauSamples = 44.299663845923178;
    add(f);
  }
  // 100 ns at 0.73 m per sample, noise wandering over 16 samples: a wander held the fibre's last
  // samples above the line fitted before the end by three errors of a mean of white noise, and
  // the end was placed at the foot of that "faint end reflection", 18 samples before the fall.
  {
    Fibre f{"100ns-1310-0.73m-end-behind-a-wandering-rise", 1310, 100, 0.72695783082630794, 16110,
            15.289851481599468,
            {{Class::Reflection, 521.3190718988867, 0.50647755605580691, 30.502475972576509},
             {Class::Splice, 1272.8882174279597, 0.48077129775745842, 0},
             {Class::Gain, 2334.8959085978067, 0.16953219485937598, 0},
             {Class::Splice, 4698.0327451459889, 0.97734694442326919, 0},
             {Class::Reflection, 6080.0706138582855, 0.28748650287378696, 55.730890146566743},
             {Class::Reflection, 7105.070987009045, 0.31572438889920523, 54.91325822399493},
             {Class::Gain, 8637.379340476271, 0.33712284244647855, 0},
             {Class::NonReflectiveEnd, 9584.7189719445432, 0, 0}},
            true, 0, 99, 1037};
    f.noiseTauSamples = 15.727668710743377;
    add(f);
  }
  // 30 ns, with spikes and a receiver that saturates 3.8 dB above the backscatter at the start: the
  // detection found the clipped reflection at 8978 m and a loss on its fall. That loss, measured
  // from the clipped top, was 16.7 dB and ended the fibre there, 1.2 km before its end.
  {
    Fibre f{"30ns-1310-0.67m-loss-on-a-clipped-reflections-fall", 1310, 30, 0.671308975060111, 17326,
            13.764220324384661,
            {{Class::Reflection, 264.49064091522052, 0.38377630727878975, 33.942376945068958},
             {Class::Splice, 3119.0268995331339, 0.054265466138873245, 0},
             {Class::Gain, 4993.2380762083403, 0.32323353290010398, 0},
             {Class::Splice, 5496.7379545084714, 0.2701778734539047, 0},
             {Class::Splice, 7578.5439917334452, 0.74960699084693205, 0},
             {Class::Splice, 7998.4830392184322, 0.67131407797352394, 0},
             {Class::Reflection, 8978.0560106984085, 0.9756323734353145, 36.608102787628461},
             {Class::ReflectiveEnd, 10237.159334046959, 0, 36.531318105718327}},
            true, 26.246032197806436, 3.8113968032587668, 1014};
    f.noiseTauSamples = 3.2583292179894165;
    add(f);
  }
  // 1 us with spikes: a cluster of spikes 26 samples behind a 0.8 dB splice was found as a
  // reflection with no fibre before it to tell it for spikes by, and the splice, left one sample
  // of fibre after it, was dropped with them.
  {
    Fibre f{"1us-1625-8.96m-splice-before-a-spike-cluster", 1625, 1000, 8.9576978473692161, 3919,
            15.748839606845806,
            {{Class::Reflection, 1621.2730865781973, 0.81339537288304187, 35.748850360851051},
             {Class::Splice, 5191.1939184409039, 0.14263827567616577, 0},
             {Class::Reflection, 6465.4349134742824, 0.83307399034348217, 42.634302573657514},
             {Class::Gain, 7282.3080960355901, 0.24848096013442261, 0},
             {Class::Gain, 8798.9292616668845, 0.20695706102896216, 0},
             {Class::Splice, 14269.349913552822, 0.74823276182132903, 0},
             {Class::Splice, 16943.305985641702, 0.80419185523761516, 0},
             {Class::ReflectiveEnd, 18859.832483228805, 0, 35.067813854607266}},
            true, 27.935025848891271, 99, 1011};
    f.noiseTauSamples = 27.140516075132876;
    add(f);
  }
  // A fibre end into noise that wanders over 17 samples, on a floor the instrument clips at zero
  // power: the stretch behind the end read for the noise level lay in one long dip of the noise
  // onto the floor, the noise's later rises were taken for fibre, and the end was placed 700 m
  // down its fall.
  {
    Fibre f{"5us-1625-50m-end-into-a-clipped-wandering-floor", 1625, 5000, 50, 1000,
            32.884490387403304,
            {{Class::Reflection, 3769.337997338318, 0.79341341239944263, 57.315678542828209},
             {Class::NonReflectiveEnd, 21066.160298676827, 0, 0}},
            true, 0, 9.8403245173346754, 1018};
    f.noiseTauSamples = 17.136899385435552;
    f.clippedFloor = true;
    add(f);
  }
  // Spikes on a floor the instrument clips at zero power: they were counted into the noise level,
  // which then stood above the last 3.4 km of fibre, and the end was placed there.
  {
    Fibre f{"500ns-1625-4m-end-into-a-clipped-floor-with-spikes", 1625, 500, 3.9978616195558669, 9203,
            13.632742617775083,
            {{Class::Splice, 2342.6132421804978, 0.7846237475899408, 0},
             {Class::Gain, 9065.5491108533151, 0.30500017705305182, 0},
             {Class::Splice, 13918.974781504277, 0.7844387965116949, 0},
             {Class::Reflection, 14598.790506630052, 0.1999987671053326, 50.593198212710845},
             {Class::ReflectiveEnd, 23076.340163145411, 0, 39.358497002236774}},
            true, 28.710996265770699, 4.2181217623336362, 1065};
    f.noiseTauSamples = 16.414407830019204;
    f.clippedFloor = true;
    add(f);
  }
  // An end into noise wandering over 13 samples on a floor the instrument clips at zero power,
  // the first fifty samples behind the fall flat on the floor: the noise level was read from
  // that flat stretch alone, the noise's later rises were taken for thirteen reflections, and
  // the end was placed at the last of them, 31 km late.
  {
    Fibre f{"5us-1310-50m-end-into-a-floor-clipped-flat-behind-it", 1310, 5000, 50, 1000,
            14.126136344493521,
            {{Class::Splice, 3407.7591349635877, 0.7692887177531097, 0},
             {Class::Reflection, 7492.1250477701278, 0.81943383451240559, 30.160965558335395},
             {Class::Gain, 12258.039672745461, 0.39406429357496897, 0},
             {Class::NonReflectiveEnd, 16527.428774236352, 0, 0}},
            true, 0, 99, 1185};
    f.noiseTauSamples = 12.862544925428173;
    f.clippedFloor = true;
    add(f);
  }
  // An end into noise wandering over 49 samples on a floor clipped at zero power, flat for 90
  // samples behind the fall: the noise rose off the floor for 70 samples right where the stretch
  // read for its level stopped growing over the floor alone. The rises were taken for three
  // reflections, the end was placed 17 km late, and the connector before it read a -11.7 dB loss.
  {
    Fibre f{"10us-1550-50m-end-into-a-floor-flat-until-the-noise-rises", 1550, 10000, 50, 1000,
            23.899587547184783,
            {{Class::Splice, 7358.6259870520616, 0.82396743116941484, 0},
             {Class::Splice, 15527.357812665141, 0.35539375226916797, 0},
             {Class::Reflection, 23696.089638278223, 0.23869157370173674, 40.436158271021732},
             {Class::NonReflectiveEnd, 30632.74434604905, 0, 0}},
            true, 0, 99, 1103};
    f.noiseTauSamples = 49.084459583054681;
    f.clippedFloor = true;
    add(f);
  }
  // A connector 41 samples before the end reflection: a step was found on its tail, with five
  // samples of fibre behind it before the end's rise. The slope of those five, carried back to the
  // step, made a 0.41 dB phantom loss of it, and the connector read 0.85 dB for its 0.42 dB.
  {
    Fibre f{"1us-1310-24.4m-connector-a-km-before-the-end-reflection", 1310, 1000, 24.35221155143083, 1000,
            18.339048777085821,
            {{Class::Splice, 2347.1971810069736, 0.56493511553835929, 0},
             {Class::Splice, 6075.9379792450145, 0.26900197104016732, 0},
             {Class::Splice, 7680.7948125775474, 0.11345149813651974, 0},
             {Class::Splice, 10659.925024175916, 0.77670179597104128, 0},
             {Class::Splice, 15681.505459845368, 0.98615210496807393, 0},
             {Class::Reflection, 16899.9019213596, 0.41775430357041721, 30.579507596167822},
             {Class::ReflectiveEnd, 17895.952280534988, 0, 36.392349078325317}},
            true, 0, 99, 1171};
    f.lossToleranceDb = 0.1;
    add(f);
  }
  // An end reflection whose fall into the noise, a pulse behind its start, was found as a step:
  // the step was taken for the fibre's end, a pulse late, and the reflection was dropped.
  {
    Fibre f{"20us-1625-50m-reflective-end-its-fall-found-as-a-step", 1625, 20000, 50, 1749,
            25.9871002076423,
            {{Class::Splice, 14323.533767450223, 0.75976745558915659, 0},
             {Class::Reflection, 30660.997418676383, 0.91020247990921854, 36.445397296525606},
             {Class::Gain, 46998.461069902543, 0.35652181748013639, 0},
             {Class::ReflectiveEnd, 61265.488692098101, 0, 41.071826821350378}},
            true, 0, 8.8338789178113384, 1091};
    f.noiseTauSamples = 2.5900624301868138;
    add(f);
  }
  // An end reflection whose receiver's slow tail, falling a pulse and more into the noise, was
  // found as a step: the step was taken for the fibre's end, 42 samples late.
  {
    Fibre f{"10us-1625-50m-end-reflection-its-slow-tail-found-as-a-step", 1625, 10000, 50, 1224,
            28.870271181378587,
            {{Class::Splice, 9279.8327753484446, 0.90914278551924299, 0},
             {Class::Reflection, 17448.564600961523, 0.63741146600085086, 49.540210615504492},
             {Class::Splice, 25617.296426574605, 0.20487213412302024, 0},
             {Class::ReflectiveEnd, 38784.819844954902, 0, 35.911945193509524}},
            true, 0, 99, 1141};
    f.noiseTauSamples = 24.92383561977859;
    add(f);
  }
  // A non-reflective end whose fall the detection began with a "reflection" standing nowhere above
  // the fibre: it was listed with a -1.7 dB loss, and the end's line stopped short of the fall.
  {
    Fibre f{"5us-1310-50m-end-whose-fall-starts-as-a-reflection", 1310, 5000, 50, 1000,
            19.920182812607671,
            {{Class::Splice, 3393.4962186735374, 0.25798078246699291, 0},
             {Class::Splice, 7833.6410444700268, 0.75019534131194154, 0},
             {Class::Splice, 11918.006957276568, 0.38629278558133429, 0},
             {Class::NonReflectiveEnd, 15316.372173024525, 0, 0}},
            true, 0, 99, 1121};
    f.noiseTauSamples = 0;
    f.extrasAllowed = 0;
    add(f);
  }
  // A saturated end reflection on noise that wanders over 21 samples: the noise before its rise,
  // above the fibre line carried on from 300 samples back, was taken for the rise's foot and the
  // end placed 37 samples early.
  {
    Fibre f{"10ns-1625-5cm-end-reflection-behind-wandering-noise", 1625, 10, 0.050000000000000003, 446595,
            19.151294711192957,
            {{Class::Splice, 415.47192339788973, 0.52807785278119923, 0},
             {Class::ReflectiveEnd, 20000, 0, 17.696800205579084}},
            true, 0, 6.7083123035225221, 1176};
    f.noiseTauSamples = 20.97581284750866;
    add(f);
  }
  // A spike in the noise behind a non-reflective end: the end's fall was climbed from that spike,
  // which stands higher than the trace a window before it, so the climb stopped at once and the
  // fibre line was fitted down the fall. The end was placed 44 samples late and the reflection
  // before it measured -3.98 dB.
  {
    Fibre f{"2500ns-1310-14m-spike-behind-a-non-reflective-end", 1310, 2500, 13.97173214683068, 1000,
            23.723668093551314,
            {{Class::Splice, 2086.1289456143495, 0.27264129798343922, 0},
             {Class::Reflection, 4128.31190201762, 0.92909252843104728, 32.157389148910191},
             {Class::Reflection, 6658.8633162991919, 0.88445917027551135, 41.898119659026861},
             {Class::NonReflectiveEnd, 8541.3224437341742, 0, 0}},
            true, 13.560525025607181, 9.003428504660004, 1146};
    f.noiseTauSamples = 3.7284615460890178;
    f.lossToleranceDb = 0.1;
    add(f);
  }
  // A faint end reflection whose pulse falls straight into noise full of spikes: no fall could be
  // climbed above the reflection's own range, and the end was left on the noise's mark, 135
  // samples behind it.
  {
    Fibre f{"10us-1625-23.6m-faint-end-reflection-into-spiky-noise", 1625, 10000, 23.64730304293267, 1797,
            23.298152857340682,
            {{Class::Splice, 6881.2528554077862, 0.37747938720516094, 0},
             {Class::Reflection, 15049.984681020866, 0.8518272870850695, 42.169904468696572},
             {Class::ReflectiveEnd, 30632.74434604905, 0, 43.422570126902691}},
            true, 26.379794147441611, 99, 1152};
    f.noiseTauSamples = 0;
    add(f);
  }
  // A fibre that ends 4 dB over its noise among spikes: its last samples graze the noise's level
  // and are no spikes to pass over on the way up its fall.
  {
    Fibre f{"10us-1310-50m-faint-end-among-spikes", 1310, 10000, 50, 1043,
            14.565638037232542,
            {{Class::Splice, 7219.7064789063234, 0.28157216320885531, 0},
             {Class::Splice, 15388.438304519404, 0.80451267473210397, 0},
             {Class::NonReflectiveEnd, 27881.038821445829, 0, 0}},
            true, 26.313251049956932, 99, 1106};
    f.noiseTauSamples = 0.57551031035621225;
    add(f);
  }
  // A reflection 66 samples before a non-reflective end, with fibre between: the stretch from its
  // top to where the fibre's own fall begins is under two windows long, so the reflection was
  // taken for the end, with a 13.1 dB loss.
  {
    Fibre f{"10us-1625-50m-reflection-shortly-before-a-non-reflective-end", 1625, 10000, 50, 1039,
            19.30404882230393,
            {{Class::Splice, 7700.4329868795567, 0.43342556711203506, 0},
             {Class::Reflection, 15869.164812492636, 0.63143420354041269, 34.807459592416286},
             {Class::Reflection, 24037.896638105718, 0.68603952311512151, 31.06409224402385},
             {Class::NonReflectiveEnd, 30632.74434604905, 0, 0}},
            true, 0, 99, 1062};
    f.noiseTauSamples = 1.3991624590053191;
    f.lossToleranceDb = 0.1;
    add(f);
  }
  // The ghost of a reflection at 12,307 lies 12 samples before the non-reflective end: its pulse,
  // lifting the trace off the fibre line, was taken for a faint end reflection's and the end
  // placed at its foot.
  {
    Fibre f{"50ns-1550-0.71m-ghost-just-before-the-end", 1550, 50, 0.70930936065777594, 30526,
            25.981802617482739,
            {{Class::Gain, 249.17462682193116, 0.063481602638717466, 0},
             {Class::Splice, 5230.4111511229512, 0.75469908904317362, 0},
             {Class::Reflection, 8729.5485076837394, 0.52237211573805031, 35.815511506817188},
             {Class::Reflection, 11159.481971169871, 0.89148046362382272, 43.775585384880777},
             {Class::Splice, 12030.475950499931, 0.62281289076693724, 0},
             {Class::Splice, 12827.086330737146, 0.13287707613912375, 0},
             {Class::Splice, 16288.165808617625, 0.78538138592979478, 0},
             {Class::NonReflectiveEnd, 17467.376982063473, 0, 0}},
            true, 13.365898748687695, 99, 1128};
    f.noiseTauSamples = 6.5783748858538669;
    add(f);
  }
  // A faint end reflection 33 samples before where the ghost of the reflection at 629 would rise:
  // no ghost lies that far from its place, and the reflection's foot stays the end.
  {
    Fibre f{"20us-1310-50m-faint-end-reflection-near-a-ghost-place", 1310, 20000, 50, 1968,
            27.368683715963943,
            {{Class::Splice, 15133.345676319454, 0.50720915583168669, 0},
             {Class::Reflection, 31470.809327545612, 0.28178908643783795, 30.839842964523367},
             {Class::Splice, 47808.272978771769, 0.46801348448166352, 0},
             {Class::ReflectiveEnd, 61265.488692098101, 0, 35.886771634218043}},
            true, 0, 99, 1096};
    f.noiseTauSamples = 0;
    add(f);
  }
  {
    Fibre f{"500ns-1625-19m-splice-shortly-before-a-non-reflective-end", 1625, 500, 19.144667248803078, 1013,
            20.927161493060439,
            {{Class::Reflection, 802.24431855459352, 0.45006119236855657, 32.726198017096564},
             {Class::Splice, 2388.4848827325277, 0.75068263017778059, 0},
             {Class::Splice, 5905.6281780086183, 0.28538607965678114, 0},
             {Class::Splice, 6396.0700638067865, 0.60064311187341768, 0},
             {Class::Splice, 7395.8602006333858, 0.59425725964688747, 0},
             {Class::Splice, 10544.036700885583, 0.34410696227211157, 0},
             {Class::Splice, 14669.379971010501, 0.14952378939482819, 0},
             {Class::NonReflectiveEnd, 15009.177705897024, 0, 0}},
            true, 16.546854320266362, 99, 1003};
    f.noiseTauSamples = 0.89400685345972286;
    add(f);
  }
  // Splitters: losses far bigger than the end threshold's default, with the threshold set above them.
  {
    Fibre f{"100ns-1310-1m-9dB-splitter", 1310, 100, 1.0, 16000, 32,
            {{Class::Reflection, 1500, 0.3, 50}, {Class::Splice, 5000, 9.0, 0}, {Class::Splice, 8000, 0.2, 0},
             {Class::NonReflectiveEnd, 11000, 0, 0}},
            true, 0, 99, 501};
    f.endThreshold = 25000;
    f.lossToleranceDb = 0.3;
    add(f);
  }
  {
    Fibre f{"1us-1550-4m-17dB-splitter-behind-a-connector", 1550, 1000, 4.0, 8000, 38,
            {{Class::Reflection, 3000, 0.4, 45}, {Class::Splice, 3500, 17.0, 0}, {Class::Splice, 9000, 0.3, 0},
             {Class::ReflectiveEnd, 20000, 0, 40}},
            true, 0, 99, 502};
    f.endThreshold = 25000;
    f.lossToleranceDb = 0.3;
    add(f);
  }
  // Traces that stop before their fibre does: they never reach their noise.
  {
    Fibre f{"10ns-1310-0.1m-fibre-goes-on-behind-the-trace", 1310, 10, 0.1, 60000, 20,
            {{Class::Splice, 2000, 0.2, 0}, {Class::Gain, 4000, 0.2, 0}},
            true, 0, 99, 702};
    add(f);
  }
  {
    Fibre f{"100ns-1625-1m-fibre-goes-on-behind-the-trace-clipped", 1625, 100, 1.0, 20000, 25,
            {{Class::Splice, 6000, 0.3, 0}, {Class::Reflection, 14000, 0.4, 50}},
            true, 0, 99, 705};
    f.clippedFloor = true;
    f.noiseTauSamples = 2;
    add(f);
  }
  {
    // The range set to the fibre's length: the end reflection rises as the trace stops, and the
    // trace never reaches its noise.
    Fibre f{"100ns-1310-1m-end-reflection-20m-before-the-trace-stops", 1310, 100, 1.0, 20000, 25,
            {{Class::Splice, 6000, 0.3, 0}, {Class::ReflectiveEnd, 19980, 0, 40}},
            true, 0, 99, 805};
    add(f);
  }
  for (const auto& [name, end] : {std::pair{"100ns-1310-1m-non-reflective-end-3m-before-the-trace-stops", 19997.0},
                                  std::pair{"100ns-1310-1m-non-reflective-end-20m-before-the-trace-stops", 19980.0}}) {
    Fibre f{name, 1310, 100, 1.0, 20000, 25, {{Class::Splice, 6000, 0.3, 0}, {Class::NonReflectiveEnd, end, 0, 0}},
            true, 0, 99, 800};
    add(f);
  }
  for (const auto& [name, end] : {std::pair{"100ns-1310-1m-end-reflection-50m-before-the-trace-stops", 19950.0},
                                  std::pair{"100ns-1310-1m-end-reflection-300m-before-the-trace-stops", 19700.0}}) {
    Fibre f{name, 1310, 100, 1.0, 20000, 25, {{Class::Splice, 6000, 0.3, 0}, {Class::ReflectiveEnd, end, 0, 40}},
            true, 0, 99, 805};
    add(f);
  }
  return t;
}

// Scans a generated trace as the scan export does and compares the events with the truth.
struct Run {
  Generated trace;
  Score score;
  std::vector<ondrix::EventRecord> events;
  int16_t refused = 0;
};

inline Run ScanAndCompare(const Fibre& f) {
  Run r;
  r.trace = Generate(f);
  ondrix::TraceRecord* record = ondrix::AllocateTraceRecord();
  {
    ondrix::CDataObj bind(record);
    LoadInto(record->Element, f, r.trace);
    r.refused = ondrix::BeginTraceScan();
    if (r.refused == 0) ondrix::FinishTraceScan();
    const ondrix::TraceElement& el = record->Element;
    r.events.assign(el.Events, el.Events + std::min<uint32_t>(el.DataPoints.NumberOfEvents, ondrix::kMaxEvents));
  }
  ondrix::FreeTraceRecord(record);
  r.score = Compare(f, r.trace, r.events.data(), int(r.events.size()));
  return r;
}

}  // namespace gen
