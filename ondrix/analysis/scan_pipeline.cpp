// Scan pipeline: context preparation, stages, storing the measured events.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/numeric.h"
#include "analysis/measure.h"
#include "core/events.h"
#include "core/views.h"
#include "ondrix.h"

namespace ondrix {

namespace {
EventRecord g_scanEvents[kMaxEvents];
int32_t g_saturationLevel = 0;

// Stand-in constants for traces that carry none, 1/1000 dB per km and nm (the multimode one is
// kMultimodeMaxAttenuation).
constexpr uint32_t kSingleModeMaxAttenuation = 1000;
constexpr uint16_t kMultimodeBandTop = 1000;

bool ForeignMaker(uint32_t m) { return m == 8 || m == 9 || m == 10 || m == 11 || m == 13; }

uint16_t Clamp16(int64_t v) { return uint16_t(std::clamp<int64_t>(v, 0, 65535)); }

// A fibre's fall stands out of its noise by this many standard errors of the slope.
constexpr double kFibreSlopeSigmas = 5.0;
// Share of the quietest stretch's samples above the top of its noise.
constexpr double kNoiseTopShare = 0.01;
// Fewest peaks lasting two samples off a clipped floor whose top says how high the noise's own
// peaks reach.
constexpr int32_t kNoisePeakPairs = 10;

// An instrument's receiver is built for its pulse: a response (500,000 / bandwidth, ns) of half
// the pulse, the pulse's own edges' time. Never slower than 500 ns: a long pulse's window is
// the pulse and that response together.
uint16_t PulseMatchedBandwidth(uint16_t pulseNs) {
  return uint16_t(std::clamp<int64_t>(1000000 / std::max<int64_t>(pulseNs, 1), 1000, 65535));
}

// Traces without receiver constants: the receiver's bandwidth (kHz) of a first-order receiver
// with the time constant measured on the trace's reflections, f = 1 / (2 pi tau), which the
// context also keeps for the step placement. `standIn` when no reflection allows a measurement.
uint16_t MeasuredBandwidth(AnalysisContext& c, uint16_t standIn) {
  if (c.SampleSpacing == 0 || c.RefractiveIndex == 0) return standIn;
  const double pulse = PulseLengthInSamples(c);
  const ReceiverResponse r = MeasureReceiverResponse(c.Samples, c.PointCount, pulse);
  if (!(r.tauSamples > 0)) return standIn;
  // Two-way time of flight over one sample, ns.
  const double nsPerSample = 2.0 * double(c.RefractiveIndex) * 1e-5 * double(c.SampleSpacing) * 1e-6 / kLight * 1e9;
  c.ResponseTau = r.tauSamples;
  return uint16_t(std::clamp(std::lround(1e6 / (2.0 * std::numbers::pi * r.tauSamples * nsPerSample)), 1L, 65535L));
}
}  // namespace

EventRecord* ScanEventArray() { return g_scanEvents; }
int32_t& SaturationLevel() { return g_saturationLevel; }

uint16_t NoiseByMinimum(const uint16_t* samples, int32_t n) {
  if (n <= 0) return 0;
  int32_t low = 99999, at = 0;
  for (int32_t i = 0; i < n; ++i)
    if (samples[i] < low) {
      low = samples[i];
      at = i;
    }
  int32_t top = 0;
  for (int32_t i = std::max(at - 10, 0); i <= std::min(at + 90, n - 1); ++i) top = std::max<int32_t>(top, samples[i]);
  return uint16_t(top);
}

namespace {

// The middle level of samples from..to.
uint16_t MedianLevel(const uint16_t* samples, int32_t from, int32_t to) {
  std::vector<uint16_t> v(samples + from, samples + to + 1);
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The level that only the top share of the samples exceed.
int32_t TopShare(std::vector<uint16_t> v) {
  if (v.empty()) return 0;
  const size_t k = size_t(double(v.size() - 1) * (1.0 - kNoiseTopShare));
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(k), v.end());
  return v[k];
}

// The same of samples from..to.
int32_t TopShareOf(const uint16_t* samples, int32_t from, int32_t to) {
  return TopShare(std::vector<uint16_t>(samples + from, samples + to + 1));
}

// The top of the noise in samples from..to: the level that only a hundredth of them exceed.
// Plain noise reaches about that high over a stretch; spikes hit fewer samples and are left out.
int32_t NoiseTop(const uint16_t* samples, int32_t from, int32_t to) {
  if (to < from) return 0;
  // Spikes so dense that they reach the top share: a spike is one sample standing clear of the
  // top of the noise with its neighbours below that, where the noise's own peaks last as long as
  // the receiver's response. The top of the stretch's two-sample minima says where that is; on a
  // floor the instrument clips most samples to, the top of those off the floor. Where too few
  // peaks last two samples there to show that top, all of them are kept.
  const uint16_t bottom = *std::min_element(samples + from, samples + to + 1);
  const bool clipped = MedianLevel(samples, from, to) == bottom;
  std::vector<uint16_t> lows;
  for (int32_t i = from; i < to; ++i) {
    const uint16_t low = std::min(samples[i], samples[i + 1]);
    if (!clipped || low > bottom) lows.push_back(low);
  }
  if (clipped && int32_t(lows.size()) < kNoisePeakPairs) return TopShareOf(samples, from, to);
  const int32_t clear = TopShare(std::move(lows)) + kClearOfNoise;
  std::vector<uint16_t> v;
  for (int32_t i = from; i <= to; ++i) {
    const bool spike = samples[i] > clear && (i == from || samples[i - 1] <= clear) && (i == to || samples[i + 1] <= clear);
    if (!spike) v.push_back(samples[i]);
  }
  return TopShare(std::move(v));
}

// The top of the noise in samples from..to, as NoiseTop. A ghost (a reflection sent out once more
// by the front panel) in that stretch lifts its top: a run of samples standing clear of the top
// of the same noise in the stretch after it. The top is then taken without such runs. That
// stretch may hold a ghost of its own (`depth` more stretches are looked at behind it).
int32_t TopWithoutGhost(const uint16_t* samples, int32_t n, int32_t from, int32_t to, int depth = 1) {
  const int32_t top = NoiseTop(samples, from, to);
  const int32_t length = to - from + 1;
  if (int64_t(to) + length >= n) return top;
  const int32_t next = depth > 0 ? TopWithoutGhost(samples, n, to + 1, to + length, depth - 1)
                                 : NoiseTop(samples, to + 1, to + length);
  if (next <= MedianLevel(samples, from, to)) return top;  // a fill of the instrument's floor, not noise
  // Runs of samples above that top with three or more standing clear of it: a spike is one
  // sample, and dense spikes meet in pairs, where a ghost lasts a pulse and the receiver's
  // response.
  std::vector<uint16_t> rest;
  bool removed = false;
  for (int32_t i = from; i <= to;) {
    int32_t j = i, clear = 0;
    for (; j <= to && samples[j] > next; ++j)
      if (samples[j] > next + kClearOfNoise) ++clear;
    if (clear >= 3) {
      removed = true;
    } else {
      rest.insert(rest.end(), samples + i, samples + std::max(j, i + 1));
    }
    i = std::max(j, i + 1);
  }
  return !removed || rest.empty() ? top : NoiseTop(rest.data(), 0, int32_t(rest.size()) - 1);
}

// The stretch a trace's noise is read over, samples.
int32_t NoiseStretch(int32_t n) { return std::min(n / 20, 500); }

// Where the stretch read for the noise around the lowest sample `at` starts: at that sample, or,
// where fewer than half a stretch follow it, a tenth of a stretch before it.
int32_t NoiseReachBack(int32_t at, int32_t n) {
  const int32_t w = NoiseStretch(n);
  return at >= n - w / 2 ? std::max(at - w / 10, 0) : at;
}

}  // namespace

uint16_t NoiseByWindow(const uint16_t* samples, int32_t n) {
  if (n <= 0) return 0;
  const int32_t w = NoiseStretch(n);
  int32_t low = 99999, at = std::min(5, n - 1);
  for (int32_t i = 5; i < n; ++i)
    if (samples[i] < low) {
      low = samples[i];
      at = i;
    }
  int32_t from = NoiseReachBack(at, n);
  int32_t to = std::min(at + 9 * w / 10, n - 1);
  // Reaching back from a lowest sample close to the stop, the window may take in the fibre's end
  // (its reflection, its fall into the noise): it starts behind the last two samples in a row
  // that stand clear of the top of the noise from that sample on, where enough follow it to show
  // that top. Noise alone, spikes aside, hardly ever does.
  if (from < at && to - at + 1 >= 2 * kNoisePeakPairs) {
    const int32_t clear = NoiseTop(samples, at, to) + kClearOfNoise;
    for (int32_t i = at - 2; i >= from; --i)
      if (std::min(samples[i], samples[i + 1]) > clear) {
        from = i + 2;
        break;
      }
  }
  // White noise forgets from sample to sample, and the window holds enough of it: neighbouring
  // samples lie on either side of its middle level as often as on the same side (give or take
  // 0.075 of the pairs over the shortest window, 44 pairs). Where they cross it in fewer than 35
  // of 100 pairs, the noise wanders (on a clipped floor, in and out of the floor), and its top in
  // such a window says little: the window then grows by its own length while the trace behind it
  // still comes down into the noise it holds (not onto fibre standing clear of it), over at most
  // half the trace behind it, so that a ghost can still be told by the stretch after the window.
  // A window the instrument clipped flat onto its floor holds nothing of the noise's top: it grows
  // while the trace behind comes back down to the floor, in the stretch it grows by and in the
  // one after that, as noise wandering in and out of it does; fibre rising out of the floor
  // (behind a blanked start) does not.
  const uint16_t middle = MedianLevel(samples, from, to);
  int32_t crossings = 0;
  for (int32_t i = from; i < to; ++i) crossings += (samples[i] > middle) != (samples[i + 1] > middle);
  if (to - from >= 2 && crossings < 0.35 * (to - from)) {
    const int32_t step = to - from + 1, last = from + (n - from - 1) / 2 - 1;
    int32_t top = TopShareOf(samples, from, to), measured = step;
    const bool flat = crossings == 0;
    auto comesDown = [&](int32_t a, int32_t b) { return *std::min_element(samples + a, samples + std::min(b, n - 1) + 1) <= top; };
    auto holdsNoise = [&](int32_t a, int32_t b) {
      return comesDown(a, b) && (!flat || top > low || comesDown(b + 1, b + step));
    };
    while (to + step <= last && holdsNoise(to + 1, to + step)) {
      to += step;
      if (to - from + 1 >= 2 * measured) {  // the top read again as the window doubles
        measured = to - from + 1;
        top = TopShareOf(samples, from, to);
      }
    }
  }
  return Clamp16(int64_t(TopWithoutGhost(samples, n, from, to)) + 1800);
}

namespace {

// A trace that stops before its fibre does never reaches its noise: its quietest stretch is
// fibre, the last, or the one up to its lowest sample where an end reflection rises at the very
// end. Fibre falls there, significantly (its noise's correlation allowed for), and no faster than
// fibre can; noise keeps its level, and a receiver recovering falls faster. Such fibre holds light
// whose noise is d / kLevelsPerNeper of it where its level scatters by d (1/1000 dB): the noise's
// top lies that far below it, less the 1.8 dB NoiseByWindow adds, and the fibre and every sample
// of the stretch stand a decibel above that top (noise itself scatters too far to). Else
// NoiseByWindow.
uint16_t NoiseLevelOf(const uint16_t* samples, int32_t n, uint32_t sampleSpacing) {
  const uint16_t estimate = NoiseByWindow(samples, n);
  const int32_t length = NoiseStretch(n);
  if (length < 2 * kMinFitSamples) return estimate;
  // The noise's top below fibre over [a, b]; -1: the stretch is no such fibre.
  auto belowFibre = [&](int32_t a, int32_t b) {
    double slope = 0, level = 0;
    const double deviation = std::max(FitLine(a, b, samples, n, &slope, &level), 1.0);
    const double rho = NoiseCorrelationOver(samples, n, a, b);
    const double error = SlopeError(deviation, b - a + 1) * std::sqrt(MeanVarianceFactor(b - a + 1, rho));
    if (!(-slope > kFibreSlopeSigmas * error && -slope <= SteepestFibreFall(sampleSpacing) + 3.0 * error)) return -1.0;
    const double below = kLevelsPerNeper * std::log(kLevelsPerNeper / deviation) - 1800.0;
    const double top = level + slope * (b - a) - below;
    if (!(below > kFallDb && top + kFallDb < double(*std::min_element(samples + a, samples + b + 1)) &&
          top < double(estimate)))
      return -1.0;
    return std::max(top, 0.0);
  };
  double top = belowFibre(n - length, n - 1);
  const int32_t lowest = int32_t(std::min_element(samples, samples + n) - samples);
  if (top < 0 && lowest >= length && lowest < n - 1) top = belowFibre(lowest - length + 1, lowest);
  // A window reaching back from a lowest sample near the stop holds the fibre's end where that
  // lies so close to the stop: the fibre before it then ends just before the window.
  const int32_t reach = NoiseReachBack(lowest, n);
  if (top < 0 && reach < lowest && reach > length) top = belowFibre(reach - length, reach - 1);
  return top < 0 ? estimate : uint16_t(top);
}

}  // namespace

uint16_t NoiseFloorOf(const TraceElement& el) {
  const uint16_t word = el.Hardware.NoiseFloor;
  const DataPointsHeader& dp = el.DataPoints;
  if (IsOwnOrigin(dp.TraceOrigin) || !dp.Samples || dp.NumberOfPoints == 0 || dp.NumberOfPoints > dp.SampleCapacity)
    return word;
  const int32_t estimate =
      int32_t(NoiseLevelOf(dp.Samples, int32_t(dp.NumberOfPoints), el.Parameters.Sections[0].SampleDistance)) - 1800;
  if (word != 0 && std::abs(int32_t(word) - estimate) <= 3000) return word;
  return Clamp16(estimate);
}

int16_t PrepareAnalysis(int16_t) {
  CTraceObj trace;
  TraceElement& el = *trace.GetElement();
  AnalysisContext& c = Context();
  const HardwareBlock& hw = el.Hardware;
  const RefractiveSection& s0 = el.Parameters.Sections[0];
  ResetDetectionState();

  uint16_t* buffer = SampleBuffer();
  const uint32_t points = trace.HasSamples() ? std::min(el.DataPoints.NumberOfPoints, kMaxPoints) : 0;
  if (points) std::memcpy(buffer, el.DataPoints.Samples, size_t(points) * sizeof(uint16_t));
  // Nothing of an earlier trace stays behind the samples.
  std::memset(buffer + points, 0, size_t(kMaxAnalysisPoints + 1 - points) * sizeof(uint16_t));

  c = AnalysisContext{};
  c.Samples = buffer;
  c.StartPosition = uint32_t(el.Parameters.StartValue);
  c.PointCount = int32_t(points);
  c.Bandwidth = hw.Bandwidth;
  c.DetectionLimit = hw.DetectionLimit;
  c.NoiseLevel = Clamp16(int64_t(NoiseFloorOf(el)) + 1800);
  c.SampleSpacing = s0.SampleDistance;
  c.RefractiveIndex = s0.RefrIndex;
  c.ScatterCoefficient = uint32_t(ScatterCoefficientOf(el));
  c.NonReflectiveThreshold = el.Scan.NonReflThreshold;
  c.ReflectiveThreshold = el.Scan.ReflectThreshold;
  c.EndThreshold = el.Scan.EndThreshold;
  c.MaxAttenuation = hw.MaxAttenuation;
  c.DetectionFactor = hw.DetectionFactor;
  c.PulseWidth = el.Parameters.PulseWidth;

  switch (el.DataPoints.TraceOrigin) {
    case 0: g_saturationLevel = hw.SaturationWord; break;
    case 1:
    case 2:
      g_saturationLevel = int32_t(hw.SaturationWord) / 2 + 32268 -
                          (el.Parameters.WaveLength > 1600 ? 1500 : 0);
      break;
    default: g_saturationLevel = 0;
  }

  const uint32_t maker = el.FileMakerCode;
  // Other makers' revision-2 files name no maker and carry none of the instrument's analysis
  // constants: they are analysed like a file of an unnamed other maker instead of refused. Our
  // own traces always carry them; one that lacks them is damaged and refused.
  const bool lacksConstants = !IsOwnOrigin(el.DataPoints.TraceOrigin) &&
                              (c.Bandwidth == 0 || c.MaxAttenuation == 0 || c.DetectionFactor == 0);
  // Other makers' traces carry neither our receiver's bandwidth nor our detection constants, and
  // their noise word is not ours: they get stand-ins by maker and a noise level read from the
  // trace's own quietest stretch.
  if (ForeignMaker(maker) || lacksConstants) {
    if (c.EndThreshold == 0) c.EndThreshold = 20000;
    // The steepest fibre the end test allows: 1 dB/km for single-mode fibre; multimode fibre at
    // 850 nm loses up to about 3.5 dB/km.
    c.MaxAttenuation = el.Parameters.WaveLength != 0 && el.Parameters.WaveLength < kMultimodeBandTop
                           ? kMultimodeMaxAttenuation
                           : kSingleModeMaxAttenuation;
    c.DetectionFactor = 50;
    c.DetectionLimit = 0;
    switch (maker) {
      case 8: c.Bandwidth = 700; c.NoiseLevel = NoiseByMinimum(c.Samples, c.PointCount); c.DetectionFactor = 50; break;
      case 9: c.Bandwidth = 2000; c.NoiseLevel = NoiseLevelOf(c.Samples, c.PointCount, c.SampleSpacing); c.DetectionFactor = 60; break;
      case 10:
      case 11: c.Bandwidth = 500; c.NoiseLevel = NoiseLevelOf(c.Samples, c.PointCount, c.SampleSpacing); c.DetectionFactor = 100; break;
      default: c.Bandwidth = MeasuredBandwidth(c, PulseMatchedBandwidth(c.PulseWidth)); c.NoiseLevel = NoiseLevelOf(c.Samples, c.PointCount, c.SampleSpacing); c.DetectionFactor = 100; break;
    }
  }

  const bool makerOk = maker == 0 || maker == 1 || maker == 7 || ForeignMaker(maker) || lacksConstants;
  const uint8_t kind = el.Options.InstrumentKind ? el.Options.InstrumentKind : 1;
  // Sample spacing and refractive index are divisors of every window size: refuse them at 0 too.
  if (!makerOk || kind != 1 || c.PointCount == 0 || c.NoiseLevel == 0 || c.PulseWidth == 0 ||
      c.Bandwidth == 0 || c.MaxAttenuation == 0 || c.DetectionFactor == 0 || c.SampleSpacing == 0 ||
      c.RefractiveIndex == 0)
    return 1;

  uint32_t split = hw.PulseSplitIndex;
  if (split >= uint32_t(c.PointCount)) split = 0;
  if (split == 0) {
    c.PartOffset = 0;
    c.PartNumber = 0;
    EventDetectionCore(1);
  } else {
    const uint16_t wide = c.PulseWidth;
    auto pulseSamples = [&](double pw) {
      return TruncWide(pw * kLight / (double(c.RefractiveIndex) * 0.01) / 2.0 / double(c.SampleSpacing));
    };
    c.PulseWidth = uint16_t(wide / 10);
    const int64_t l1 = std::max<int64_t>(pulseSamples(c.PulseWidth), 20);
    // The short-pulse part never reaches past the samples.
    c.PointCount = int32_t(std::min<int64_t>(int64_t(split) + 4 * l1, points));
    c.PartOffset = 0;
    c.PartNumber = 1;
    if (c.PulseWidth != 0) EventDetectionCore(1);
    else Detect.CandidateCount = 0, CandidateList[0].Type = kCandidateEnd;

    c.PulseWidth = wide;
    const int64_t l2 = pulseSamples(wide);
    int64_t cut = int64_t(split) - 2 * l2;
    if (cut <= 2 * l2) cut = split;
    c.Samples = buffer + cut;
    c.PartOffset = uint32_t(cut);
    c.PointCount = int32_t(points - uint32_t(cut));
    c.StartPosition = uint32_t(el.Parameters.StartValue) + uint32_t(TruncWide(double(c.SampleSpacing) / 1000.0 * double(cut)));
    c.PartNumber = 2;
    EventDetectionCore(0);

    c.Samples = buffer;
    c.StartPosition = uint32_t(el.Parameters.StartValue);
    c.PointCount = int32_t(points);
    c.PulseWidth = wide;
    c.PartOffset = 0;

    int32_t count = 0;
    while (count < kMaxCandidates && CandidateList[count].Type != kCandidateEnd) {
      if (CandidateList[count].InSecondPart) {
        CandidateList[count].StartIndex += int32_t(cut);
        CandidateList[count].EndIndex += int32_t(cut);
      }
      ++count;
    }
    std::stable_sort(CandidateList, CandidateList + count,
                     [](const CandidateEntry& a, const CandidateEntry& b) { return a.StartIndex < b.StartIndex; });
  }
  if (ForeignMaker(maker)) {
    el.AnalysisOriginCode = 7;
    el.ReanalysedFlag = 1;
  }
  return 0;
}

namespace {

// Other makers' traces carry no end threshold we can trust and often no analysis constants, so
// the detection's own end test (which needs them) rarely fires on them. Their fibre end is
// placed here instead: the fibre ends at the last event before the trace sinks into the noise
// for good. That is not the front reflection, nor a bump of the receiver's recovery after a
// strong end reflection, nor a spike in the noise. Returns the new record count.
uint16_t PlaceFibreEnd(EventRecord* ev, uint16_t n) {
  const AnalysisContext& c = Context();
  const DetectionState& d = Detect;
  const int32_t points = c.PointCount, w = d.PulseWindow;
  if (n == 0 || c.PartNumber != 0 || points <= 0 || w <= 0) return n;
  const uint16_t* s = c.Samples;
  // The detection may have ended the fibre on a spike of the noise. Where no end is placed here,
  // the list stays as the detection left it.
  const std::vector<EventRecord> detected(ev, ev + n);
  auto asDetected = [&] {
    std::copy(detected.begin(), detected.end(), ev);
    return uint16_t(detected.size());
  };
  n = uint16_t(std::remove_if(ev + 1, ev + n, [](const EventRecord& e) { return e.Code == kCodeEnd && IsImpulse(e); }) - ev);
  const int32_t q = std::max(w / 4, 1);
  auto mean = [&](int32_t from) {  // of q samples from `from`, inside the trace
    from = std::clamp(from, 0, std::max(points - q, 0));
    int64_t sum = 0;
    const int32_t to = std::min(from + q, points);
    for (int32_t i = from; i < to; ++i) sum += s[i];
    return to > from ? int32_t(sum / (to - from)) : 0;
  };
  // Where the trace stops being clear of the noise for good: the end of its last run of two
  // pulse windows above the noise level (a spike in the noise is shorter), not a ghost: light of
  // a reflection sent out once more from the front panel, at twice that reflection's distance,
  // standing alone in the noise. It lasts a pulse and the receiver's response, and as long again
  // as the receiver takes to decay from the ghost's top to the noise.
  const int32_t noise = c.NoiseLevel;
  const int32_t pulse = PulseSamples(c);
  const double tau = ReceiverTau(c);
  auto ghostLength = [&](int32_t top) {
    return double(pulse + 2 * w) + tau * double(std::max(top - noise, 0)) / kLevelsPerNeper;
  };
  int32_t quietFrom = -1;
  {
    int64_t sum = 0;
    int32_t run = 0;
    for (int32_t i = points - 1; i >= 0; --i) {
      sum += s[i];
      if (i + q < points) sum -= s[i + q];
      const int32_t avg = int32_t(sum / std::min(q, points - i));
      run = avg > noise ? run + 1 : 0;
      if (run >= 2 * w) {
        // Where the run starts, as far back as a ghost could.
        const int32_t to = i + run + q;
        int32_t from = i, top = *std::max_element(s + i, s + std::min(to, points));
        while (from > 0 && mean(from - 1) > noise && to - from < ghostLength(top)) top = std::max<int32_t>(top, s[--from]);
        const bool alone = to - from <= ghostLength(top) && (from == 0 || mean(from - 1) <= noise);
        if (alone && AtGhostPlace(ev, n, from, pulse + w)) {
          run = 0;
          continue;
        }
        quietFrom = to;
        break;
      }
    }
  }
  if (quietFrom < 0) return asDetected();
  const bool startsAtInstrument = StartsAtInstrument(c, d.PulseLength);
  auto isFront = [&](int k) {
    return k == 0 && startsAtInstrument && ev[0].Code == kCodeReflective && d.ClearFrom >= 0 &&
           ev[0].SampleIndex <= std::max(d.ClearFrom, PanelIndex(c)) + w;
  };
  // A reflection stands out of the fibre before it: where the detection ended the fibre on a
  // "reflection" whose top lies on that fibre's line, the fibre only falls there.
  auto reflective = [&](const EventRecord& e) {
    if ((e.Flags & kFlagReflectiveMeasure) == 0) return false;
    const int32_t a = e.ReflMarkers[0], b = e.ReflMarkers[1], peak = e.ReflMarkers[2];
    if (!(a >= 0 && a <= b && b < peak && peak < points)) return true;
    // Too few samples for a line: the fibre only falls, so a top stands above all of them.
    if (b - a < kMinFitSamples) return s[peak] > *std::max_element(s + a, s + b + 1);
    const FittedLine line = FitLineOver(a, b, s, points);
    return double(s[peak]) - line.At(peak) > kFootSigmas * std::max(line.deviation, 1.0);
  };
  // An event found past where the trace sinks into the noise, on a sample in the noise, is a
  // peak of the noise, not the fibre's last event; so is a step found behind such a sample (on a
  // spike). A reflection may rise out of the noise: a faint fibre's end reflection.
  auto inTheNoise = [&](int j) {
    const int32_t at = ev[j].SampleIndex;
    if (at <= quietFrom || at >= points) return false;
    return s[at] <= noise || (IsStep(ev[j].Code) && *std::min_element(s + quietFrom, s + at) <= noise);
  };
  int k = -1;
  for (int j = 0; j < n; ++j)
    if (ev[j].Code != kCodeOutOfRange && ev[j].SampleIndex <= quietFrom + w && !isFront(j) && !inTheNoise(j)) k = j;
  // Nothing but the front before the noise: the fibre still ends where it falls into the noise.
  if (k < 0 && n > 0 && isFront(0)) k = 0;
  if (k < 0) return asDetected();

  // A reflection whose tail falls faster than any fibre can (the receiver recovering) ends the
  // fibre; the events on that tail are none of the fibre's.
  const double maxLoss = 3.0 * std::max(double(c.MaxAttenuation), 1000.0);  // 1/1000 dB per km
  const double kmPerSample = double(c.SampleSpacing) / 1e9;
  // Whether the trace over [a, b] falls faster than any fibre can, by more than its noise allows.
  auto fallsFaster = [&](int32_t a, int32_t b) {
    const FittedLine line = FitLineOver(a, b, s, points);
    const double se = SlopeError(line.deviation, double(b - a + 1));
    return -line.slope / kmPerSample > maxLoss + 3.0 * se / kmPerSample;
  };
  // A step with no fibre between it and the reflection before it is that reflection's own fall
  // into the noise, and the reflection the fibre's last event: the step starts as the reflected
  // pulse ends, or the trace before it is the receiver recovering, falling faster than fibre. A
  // "reflection" whose top stands nowhere above the fibre, within a pulse before such a step, is
  // only where the fall begins.
  if (k > 0 && IsStep(ev[k].Code) && !isFront(k - 1)) {
    const int32_t a = ev[k].SpliceMarkers[0], b = ev[k].SpliceMarkers[1];
    const bool withinPulse = ev[k].SampleIndex <= ev[k - 1].SampleIndex + pulse + w;
    int drop = -1;
    if (reflective(ev[k - 1])) {
      if (withinPulse || (a > ev[k - 1].SampleIndex && b - a + 1 >= kMinFitSamples && fallsFaster(a, b))) drop = k;
    } else if (ev[k - 1].Code == kCodeReflective && withinPulse) {
      drop = k - 1;
    }
    if (drop >= 0) {
      std::copy(ev + drop + 1, ev + n, ev + drop);
      --n;
      --k;
    }
  }
  // Where the trace still stands above the noise two windows before it reaches it by more than a
  // window of fibre may fall, the fibre ends in a fall of its own there.
  const int32_t fibreTo = quietFrom - q - 2 * w;
  const bool fallOfItsOwn = fibreTo > 0 && mean(fibreTo - q) > noise + kFallDb;
  // The fibre goes on behind a reflection whose top is at `top` when the trace stays clear of
  // the noise from there to such a fall.
  auto fibreBehind = [&](int32_t top) {
    if (!fallOfItsOwn || top >= fibreTo) return false;
    for (int32_t i = top; i < fibreTo; i += q)
      if (mean(i) <= noise) return false;
    return true;
  };
  auto topOf = [&](const EventRecord& e) {
    const int32_t peak = e.ReflMarkers[2];
    // A clipped top starts where the reflection does.
    return peak >= e.SampleIndex && peak < int32_t(e.EndIndex) ? peak : int32_t(e.EndIndex);
  };
  auto steepAfter = [&](int j) {
    // The fall is judged from the reflection's top: where the detection ended a clipped
    // reflection it may already have followed the recovery, and what is left of it falls no
    // faster than fibre.
    const int32_t from = topOf(ev[j]);
    // A tail that runs on to the noise ends the fibre, unless fibre goes on behind it.
    if (int32_t(ev[j].EndIndex) >= quietFrom - w && !fibreBehind(from)) return true;
    // Up to the next event or the noise; a fall of the fibre's own says nothing of this
    // reflection's tail: the stretch stops short of it.
    int32_t last = fallOfItsOwn && fibreTo > from ? fibreTo : quietFrom;
    int32_t to = last;
    for (int x = j + 1; x < n; ++x)
      if (ev[x].Code != kCodeOutOfRange) {
        // A reflection starts where the trace rises out of the fibre: the fibre's own fall, if
        // any, lies behind it.
        if (ev[x].SampleIndex < quietFrom && reflective(ev[x])) last = quietFrom;
        to = std::min(last, ev[x].SampleIndex);
        break;
      }
    // Reaching the noise within two windows of its top, the reflection leaves no fibre behind it,
    // unless the trace, settled behind it, runs on as fibre (clear of the noise, falling no faster
    // than fibre) to a fall of the fibre's own.
    if (to - from < 2 * w) {
      const int32_t settled = std::max(int32_t(ev[j].EndIndex), from);
      const bool fibreToItsFall = fallOfItsOwn && last == fibreTo && fibreBehind(from) &&
                                  to - settled >= kMinFitSamples && !fallsFaster(settled, to - 1);
      return to == last && !fibreToItsFall;
    }
    // The receiver's recovery lies at the start of the stretch: the fibre, if any, shows in its
    // second half, falling no faster than fibre by more than its noise allows.
    const int32_t half = from + (to - from) / 2;
    if (!fallsFaster(half, to - 1)) return false;
    // A recovery may take most of the stretch: fibre clear of the noise at its end, falling no
    // faster than fibre, goes on behind the reflection all the same.
    const int32_t end = std::max(kMinFitSamples, (to - from) / 4);
    if (to - end <= half) return true;
    int64_t sum = 0;
    for (int32_t i = to - end; i < to; ++i) sum += s[i];
    return double(sum) / end <= noise + kFallDb || fallsFaster(to - end, to - 1);
  };
  // The noise is reached a pulse and the receiver's response after the fibre ends: the end lies
  // where the trace leaves the fibre line before that fall. Back from `at`, out of the noise and
  // up the fall (a window falling by more than a decibel and the steepest fibre), the line is
  // fitted before it, from `lineFrom` on. -1: no line fits there.
  const int32_t fallPerWindow = kFallDb + int32_t(maxLoss * double(c.SampleSpacing) / 1e9 * w);
  int32_t fallTop = -1;  // the top of the last fall fallStart climbed
  auto fallStart = [&](int32_t at, int32_t lineFrom) {
    int32_t i = std::min(at, points - 1);
    // Down out of the noise. A sample or two standing clear above it (by more than a decibel)
    // between samples in it are spikes, no top of a fall; a faint fibre's last samples only
    // graze the noise's level.
    for (const int32_t start = i; i > lineFrom;) {
      if (s[i] <= noise) {
        --i;
        continue;
      }
      const bool noiseAfter = i == start || s[i + 1] <= noise;
      const int32_t before = s[i - 1] <= noise ? i - 1 : i - 2;
      const bool clear = std::max(s[i], s[i - 1]) > noise + kFallDb;
      if (!noiseAfter || !clear || before <= lineFrom || s[before] > noise) break;
      i = before;
    }
    while (i - w > lineFrom && s[i] < s[i - w] - fallPerWindow) --i;
    fallTop = i;
    const int32_t lineTo = i - w - 1, a = std::max(lineFrom, lineTo - kMaxRangeSamples);
    const FittedLine line = FitLineOver(a, lineTo, s, points);
    int32_t left = WhereTraceLeavesLine(s, points, noise, a, lineTo, lineTo + 1, at - 1);
    // A ghost of a reflection before it (rising at its place, within the q samples a rise is read
    // over) lifts the trace off the line without ending the fibre: the fibre ends where the trace
    // then leaves the line downwards.
    if (left >= 0 && AtGhostPlace(ev, n, left, q) && double(s[left]) > line.At(left))
      left = WhereTraceLeavesLine(s, points, noise, a, lineTo, left, at - 1, -1);
    if (lineTo - a < kMinFitSamples || lineTo + q >= at) return left;
    // Where the fibre ends only a few decibels above its noise, its samples scatter too far for
    // any one of them to leave the line: the fall starts where the mean of q samples does, by more
    // than that mean's noise and the line's own error there. A faint end reflection lifts the
    // trace off the line instead, for its pulse, before the fall: where the mean stays above the
    // line for more than q places from a pulse before the fall's top, the fibre ends at that
    // rise's foot, unless a ghost of a reflection before it lies there. A rise any later is the
    // line's own error. Spikes only ever lift a sample, and may come several to a window: the
    // rise is read without each window's highest sample.
    // Noise that wanders lifts a mean, and the line, for many samples at a time: a rise stands
    // out of their errors as widened by the noise's correlation along the line.
    const double rho = NoiseCorrelationOver(s, points, a, lineTo);
    int64_t sum = 0;
    for (int32_t j = lineTo + 1; j < lineTo + 1 + q; ++j) sum += s[j];
    for (int32_t j = lineTo + 1, rise = -1; j + q <= (left >= 0 ? left : at); ++j) {
      const double mid = j + (q - 1) / 2.0;
      if (left < 0 && double(sum) / q < line.At(mid) - kDepartureSigmas * line.MeanErrorAt(q, mid)) return j;
      const int32_t highest = *std::max_element(s + j, s + j + q);
      const bool risen = q > 1 && double(sum - highest) / (q - 1) - line.At(mid) >
                                      kDepartureSigmas * line.MeanErrorAt(q - 1, mid, rho);
      if (!risen) rise = -1;
      else if (rise < 0) rise = j;
      else if (j - rise >= q && i - rise >= pulse - q && !AtGhostPlace(ev, n, rise, q)) return rise;
      if (j + q < points) sum += s[j + q] - s[j];
    }
    return left;
  };
  // Behind a reflection's top, a receiver recovering to the noise passes the level of the fibre
  // before the reflection in the time its decay takes across a band around that level. Where the
  // trace stays in that band longer than that and as long as the fibre's own fall starts in it
  // (the backscatter fading over a pulse), the pulse came back to that fibre and the fibre's own
  // end follows: a ghost's pulse a pulse or two before the end. The ghost settles where the trace
  // is back in the band; the fibre ends where the trace then leaves its line downwards.
  auto fibreFallsAfter = [&](const EventRecord& e, int32_t* settled, int32_t* fall) {
    const int32_t a = e.ReflMarkers[0], b = e.ReflMarkers[1], top = topOf(e);
    if (!(a >= 0 && b - a >= kMinFitSamples && b < top && top < quietFrom)) return false;
    const FittedLine line = FitLineOver(a, b, s, points);
    const double sigma = std::max(line.deviation, 1.0), band = std::max(double(kFallDb), kFootSigmas * sigma);
    // The longest run of samples in the band: the noise at the fibre's level rarely leaves it.
    int32_t inBand = 0;
    *settled = -1;
    for (int32_t i = top, run = 0; i < quietFrom; ++i) {
      run = std::fabs(double(s[i]) - line.At(i)) <= band ? run + 1 : 0;
      if (run > inBand) inBand = run, *settled = i - run + 1;
    }
    const double crossing = 2.0 * band * tau / kLevelsPerNeper;
    const double fading = (1.0 - std::pow(10.0, -band / 5000.0)) * pulse;
    // A pulse standing on fibre that goes on stays above it for the whole pulse; where the
    // backscatter fades under it (a faint end reflection) the trace is back in the band sooner.
    if (*settled < 0 || *settled - b < pulse || !(inBand > crossing + fading)) return false;
    *fall = WhereTraceLeavesLine(s, points, noise, a, b, *settled, quietFrom - kDepartureRun, -1);
    // A faint end reflection, its top within the band, holds the trace up while the backscatter
    // fades under it: the trace leaves the line within its pulse and the receiver's response.
    // Only a fall behind that is the fibre's own after a ghost.
    if (double(s[top]) - line.At(top) <= band && *fall - e.SampleIndex <= pulse + 2.0 * tau + 1.0) return false;
    return *fall > *settled;
  };
  int end = -1;
  int32_t settled = -1, fall = -1;
  auto topLevel = [&](const EventRecord& e) { return int32_t(s[std::min(topOf(e), points - 1)]); };
  const bool split = n < kMaxEvents && reflective(ev[k]) &&
                     AtGhostPlace(ev, k, ev[k].SampleIndex, pulse + w, topLevel(ev[k])) && steepAfter(k) &&
                     fibreFallsAfter(ev[k], &settled, &fall);
  if (split) {
    // The ghost stays a reflection (the measurement tells it for a ghost); the end follows it.
    std::copy_backward(ev + k + 1, ev + n, ev + n + 1);
    ++n;
    EventRecord& r = ev[k];
    r.Code = kCodeReflective;
    r.Flags &= ~uint32_t(kFlagFiberEnd);
    r.EndIndex = uint32_t(settled);
    r.SpliceMarkers[2] = std::min(r.SpliceMarkers[2], settled);
    r.SpliceMarkers[3] = std::min(r.SpliceMarkers[3], fall - 1);
    end = ++k;
    // The fibre before the ghost told only that the fibre goes on behind it; its line carried far
    // on is no measure of where the fibre ends. Where the fibre behind the ghost holds a line of
    // its own, the end lies where the trace leaves that line.
    const int32_t own = fallStart(std::clamp(quietFrom, 1, points - 1), settled);
    if (own > settled) fall = own;
    EventRecord& e = ev[end];
    e = EventRecord{};
    e.SampleIndex = fall;
    e.EndIndex = uint32_t(fall);
    int32_t* m = e.SpliceMarkers;
    m[0] = settled, m[1] = std::max(settled, fall - 1), m[2] = fall, m[3] = std::min(fall + w, points - 1);
  }
  for (int j = k; !split && j >= 0 && !isFront(j); --j) {
    if (ev[j].Code == kCodeOutOfRange) continue;
    if (!reflective(ev[j]) || !steepAfter(j)) break;
    // A bump of a receiver's recovery never rises to the top it recovers from.
    if (end >= 0 && topLevel(ev[end]) >= topLevel(ev[j])) break;
    end = j;
  }
  if (end < 0 && (reflective(ev[k]) || ev[k].SampleIndex < quietFrom - 3 * w)) {
    // The trace falls into the noise for good well behind the last event: the fibre ends there,
    // where the detection only marked the noise as reached.
    int j = k + 1;
    while (j < n && !(ev[j].Code == kCodeOutOfRange && std::abs(ev[j].SampleIndex - quietFrom) <= 3 * w)) ++j;
    if (j >= n) {
      // No noise is marked where the trace reaches it. Where the detection ended the fibre at
      // this reflection, that stands unless fibre goes on behind it.
      if (n >= kMaxEvents || (ev[k].Code == kCodeEnd && !fibreBehind(topOf(ev[k])))) return n;
      if (ev[k].Code == kCodeEnd) {
        EventRecord& r = ev[k];
        r.Code = kCodeReflective;
        r.Flags &= ~uint32_t(kFlagFiberEnd);
        // Its tail ran on to the noise; it settles where the trace is back on the fibre behind it.
        const int32_t peak = std::max(r.ReflMarkers[2], r.SampleIndex);
        const int32_t fibre = mean(fibreTo - q);
        int32_t settled = peak;
        while (settled < quietFrom && s[settled] > fibre + DetectionThreshold(s[settled])) ++settled;
        r.EndIndex = uint32_t(std::min(settled, quietFrom));
        r.SpliceMarkers[2] = std::min(r.SpliceMarkers[2], int32_t(r.EndIndex));
      }
      j = n++;
      ev[j] = EventRecord{};
      ev[j].Code = kCodeOutOfRange;
      ev[j].SampleIndex = quietFrom;
      ev[j].EndIndex = uint32_t(quietFrom);
    }
    EventRecord& e = ev[j];
    // The mark may lie before the trace sinks into the noise for good, where the noise's peaks
    // reach the last of the fibre: the fall is looked for back from where it does sink.
    const int32_t at = std::clamp(std::max(e.SampleIndex, quietFrom), 1, points - 1);
    int32_t* m = e.SpliceMarkers;
    m[1] = at - 1;
    m[0] = std::max({m[1] - kMaxRangeSamples, ev[k].SpliceMarkers[2], ev[k].SampleIndex + 1});
    m[0] = std::min(m[0], m[1]);
    m[2] = at;
    m[3] = std::min(at + w, points - 1);
    int32_t fall = fallStart(at, m[0]);
    // The fibre behind the last event was read where the trace already falls (the detection saw
    // no end there): the line then starts where that event ends, if the fall's top lies behind that.
    const int32_t own = std::max({m[1] - kMaxRangeSamples, int32_t(ev[k].EndIndex), ev[k].SampleIndex + 1});
    if (fall < 0 && fallTop - w <= m[0] && own < m[0]) {
      const int32_t top = fallTop, again = fallStart(at, own);
      if (fallTop - w > own) fall = again, m[0] = own;
      else fallTop = top;
    }
    // No line to leave: the fibre ends no later than the top of its fall, and a mark before that
    // is only where the noise first touched the fibre. Behind the mark, only a top clear of the
    // noise is one.
    if (fall < 0 && fallTop > m[0] && (fallTop > e.SampleIndex || s[fallTop] > noise + kFallDb)) fall = fallTop;
    // A trace that stops before its fibre does never sinks into its noise, and neither leaves the
    // line nor falls at its end: the fibre's end is not on it, and only an end the detection saw
    // stands.
    if (quietFrom >= points && fallTop >= points - 1 && (fall < 0 || fall >= points - 1)) return asDetected();
    if (fall < 0 && fallTop - w <= m[0] && reflective(ev[k])) {
      // Still no fall, and none could be climbed above the last event's range: the trace falls
      // from that reflection's tail into the noise, with no fibre between. The reflection ends it.
      end = k;
    } else {
      if (fall > 0) {
        e.SampleIndex = fall;
        m[1] = std::max(m[0], fall - 1);
      }
      e.Flags &= ~uint32_t(kFlagOutOfRange);
      // It becomes the last event: the events between k and it are none.
      if (j != k + 1) ev[k + 1] = e;
      end = k + 1;
    }
  } else if (end < 0) {
    // A loss into the noise: the end where the trace starts to fall.
    end = k;
    EventRecord& e = ev[end];
    const int32_t before = mean(e.SampleIndex - q);
    int32_t i = std::max(e.SampleIndex, 0);
    bool rises = false;  // an end reflection: the end is its foot, where the event already is
    // Placed in the noise already, the event is behind the fall: only the fall's start is looked for.
    const bool inNoise = i < points && s[i] <= noise;
    for (; !inNoise && i < points - 1 && s[i] >= before - 1000; ++i)
      if (s[i] > before + 1000) rises = true;
    if (!rises) {
      // No reflection: nothing of one is measured.
      e.Flags &= ~uint32_t(kFlagReflectiveMeasure);
      std::fill(std::begin(e.ReflMarkers), std::end(e.ReflMarkers), 0);
      e.SampleIndex = std::max(i - 1, 0);
      int32_t lineFrom = 0;
      for (int j = end - 1; j >= 0; --j)
        if (ev[j].Code != kCodeOutOfRange) {
          lineFrom = std::max(ev[j].SpliceMarkers[2], ev[j].SampleIndex + 1);
          break;
        }
      const int32_t fall = fallStart(e.SampleIndex + 1, lineFrom);
      if (fall > 0) e.SampleIndex = fall;
    }
  }
  // Where the noise was marked reached behind the end's new place, it is no mark of the fibre's.
  {
    const EventRecord last = ev[end];
    int kept = 0;
    for (int j = 0; j < end; ++j)
      if (!(ev[j].Code == kCodeOutOfRange && ev[j].SampleIndex >= last.SampleIndex)) ev[kept++] = ev[j];
    ev[kept] = last;
    end = kept;
  }
  EventRecord& e = ev[end];
  e.Code = kCodeEnd;
  e.Flags |= kFlagFiberEnd | kFlagDetected;
  // No fit range before the end reaches past it into the noise.
  for (int j = 0; j < end; ++j) {
    int32_t* m = ev[j].SpliceMarkers;
    if (m[3] >= e.SampleIndex && e.SampleIndex - 1 > m[2] + 1) m[3] = e.SampleIndex - 1;
  }
  return uint16_t(end + 1);
}

}  // namespace

uint16_t BuildScanEvents(EventRecord* events, int16_t element) {
  uint16_t n = BuildEventRecords(events, element);
  RefineReflectiveStarts(events, n);
  n = uint16_t(MergeReflectionsWithinAPulse(events, n));
  n = uint16_t(DropImpulses(events, n));
  PlaceReflections(events, n);
  n = uint16_t(PlaceStepEvents(events, n));
  CTraceObj trace;
  if (!IsOwnOrigin(trace.GetElement()->DataPoints.TraceOrigin)) {
    n = uint16_t(LossesOnAClippedFall(events, n));
    n = uint16_t(StepsUnderGhosts(events, n));
    n = uint16_t(StepsOnAnEdgesTail(events, n));
    n = PlaceFibreEnd(events, n);
    n = uint16_t(ReflectionsFoundAsSteps(events, n));
  }
  FitRangesOnFreeFibre(events, n);
  return n;
}

int16_t ScanTraceStages(int16_t element) {
  RemoveBogusEvents();
  uint16_t n = BuildScanEvents(g_scanEvents, element);
  return scan::DetectAndStoreEvents(g_scanEvents, &n, 1, element);
}


// ---- export entry points ----

int16_t BeginTraceScan() {
  CDataObj view;
  TraceElement& el = *view.GetElement();
  const uint32_t count = std::min<uint32_t>(el.DataPoints.NumberOfEvents, kMaxEvents);
  // A refused scan leaves the trace's events as they were.
  std::vector<EventRecord> kept(el.Events, el.Events + count);
  std::memset(el.Events, 0, count * sizeof(EventRecord));
  el.DataPoints.NumberOfEvents = 0;
  el.Scan.AnalysisValid = 0;
  const int16_t result = PrepareAnalysis(-1);
  // A refused trace keeps its events, but they are no analysis of this scan's.
  if (result != 0) {
    std::copy(kept.begin(), kept.end(), el.Events);
    el.DataPoints.NumberOfEvents = count;
  }
  return result;
}

void FinishTraceScan() {
  ScanTraceStages(-1);
  CDataObj view;
  view.GetElement()->Scan.AnalysisValid = 1;
}

int16_t RecalculateStoredEvents() {
  CDataObj view;
  TraceElement& el = *view.GetElement();
  uint16_t count = uint16_t(std::min<uint32_t>(el.DataPoints.NumberOfEvents, kMaxEvents));
  return scan::DetectAndStoreEvents(el.Events, &count, 0, -1) != 0 ? 1 : 0;
}

namespace {

// Loss of the fibre from its start to a position, read from the measured events: the level after
// the last event before the position (its cumulative loss and its own loss) less the fibre's
// attenuation behind it. The trace's own level there may lie in the front reflection or in an
// instrument's blanked dead zone, where it says nothing about the loss.
double LossBefore(const TraceElement& el, int32_t position) {
  const uint32_t count = std::min<uint32_t>(el.DataPoints.NumberOfEvents, kMaxEvents);
  const EventRecord* ev = el.Events;
  int last = -1;
  for (uint32_t k = 0; k < count; ++k)
    if (ev[k].Code != kCodeOutOfRange && ev[k].Position <= position) last = int(k);
  if (last < 0) {
    // Before the first event: the fibre behind the start, at the first section's attenuation.
    const int first = count ? 0 : -1;
    const double attenuation = first >= 0 ? std::max<int16_t>(ev[0].Attenuation, 0) : 0;
    return attenuation * (double(position) - double(el.Parameters.StartValue)) / 1e6;
  }
  const EventRecord& e = ev[last];
  const double km = (double(position) - double(e.Position)) / 1e6;
  return std::max<int32_t>(e.CumulativeLoss, 0) + std::max<int16_t>(e.InsertionLoss, 0) +
         std::max<int16_t>(e.Attenuation, 0) * km;
}

}  // namespace

void FillTotalFiberInfo(OtdrTotalFiberInfo* out) {
  CMeasureObj measure;
  const TraceElement& el = *measure.GetElement();
  *out = OtdrTotalFiberInfo{};
  const int32_t offset = el.DataPoints.HorizontalOffset;
  double d = double(el.Scan.FiberEndPosition) - double(offset);
  if (d < 0) d = 0;
  out->TotalLength = Trunc(d);
  // The loss from the offset to the end is part of the end-to-end loss: never negative, never
  // more than the whole.
  const double endToEnd = el.Scan.EndToEndLoss;
  double loss = endToEnd;
  if (offset > 0 && endToEnd > 0) loss = endToEnd - std::clamp(LossBefore(el, offset), 0.0, endToEnd);
  out->TotalLoss = Trunc(loss);
  // From the loss as reported: on a short fibre the loss's last digit is worth several of the
  // attenuation's, and the two must agree.
  out->TotalAttenuation = d != 0 ? Trunc(double(out->TotalLoss) / d * 1e6) : 0;
  const uint32_t count = std::min<uint32_t>(el.DataPoints.NumberOfEvents, kMaxEvents);
  uint32_t before = 0;
  if (offset != 0)
    for (uint32_t k = 0; k < count; ++k)
      if (el.Events[k].Position < offset) ++before;
  out->TotalNumOfEvents = int16_t(count - before);
}

}  // namespace ondrix
