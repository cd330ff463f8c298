// Detection driver, thresholds, window sizes and the candidate list.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/analysis.h"
#include "analysis/detect.h"
#include "analysis/numeric.h"

namespace ondrix {

CandidateEntry CandidateList[kMaxCandidates];
DetectionState Detect;
int32_t LevelDifference[kMaxAnalysisPoints];
int64_t SamplePrefix[kMaxAnalysisPoints + 1];

void BuildSamplePrefix() {
  const AnalysisContext& c = Context();
  const int32_t n = std::clamp<int32_t>(c.PointCount, 0, kMaxAnalysisPoints);
  SamplePrefix[0] = 0;
  for (int32_t i = 0; i < n; ++i) SamplePrefix[i + 1] = SamplePrefix[i] + c.Samples[i];
}

const uint16_t* NoiseMarginTable() {
  static const struct Table {
    uint16_t v[133];
    Table() : v{} {
      for (int i = 0; i <= 66; ++i) v[i] = 16000;
      for (int k = 1; k <= 66; ++k) {
        double r = std::pow(10.0, -256.0 * k / 5000.0);
        v[66 + k] = static_cast<uint16_t>(Trunc(5000.0 * std::log10((1.0 + r) / (1.0 - r))));
      }
    }
  } table;
  return table.v;
}

void ResetDetectionState() {
  std::memset(&Detect, 0, sizeof Detect);
  Detect.StopIndex = kNoStopIndex;
  Detect.FloorRunIndex = kNoRunIndex;
  Detect.NoiseRunIndex = kNoRunIndex;
  std::memset(CandidateList, 0, sizeof CandidateList);
}

void ComputeWindows() {
  const AnalysisContext& c = Context();
  DetectionState& d = Detect;
  // Real coefficients are tens of dB; a damaged one is held where later sums cannot wrap.
  d.BackscatterLevel = static_cast<int32_t>(std::clamp<int64_t>(
      int64_t{c.ScatterCoefficient} - Trunc((std::log10(double(c.PulseWidth)) - 3.0) * 10000.0),
      -10000000, 10000000));
  int32_t minThr = 0;
  if (c.ReflectiveThreshold != 0)
    minThr = Trunc((double(d.BackscatterLevel) - double(c.ReflectiveThreshold)) * 0.3 + 0.5);
  int32_t nonRefl = Trunc(double(c.NonReflectiveThreshold) * 0.7 + 0.5);
  if (nonRefl < minThr) minThr = nonRefl;
  if (minThr > 500) minThr = 500;
  d.MinThreshold = minThr;

  const double spacing = double(c.SampleSpacing);
  const int32_t limitDigits = static_cast<int32_t>(c.DetectionLimit % 100);
  // Held in 32 bits: a long pulse added to the response must not wrap to a tiny time.
  d.ResponseTime = static_cast<uint32_t>(std::max(0, Trunc(500000.0 / double(c.Bandwidth) + 0.5)));
  // Damaged constants can ask for more samples than any trace holds; kept within range.
  d.ResponseSamples = static_cast<uint32_t>(std::clamp<int64_t>(
      int64_t{std::max(0, Trunc(double(d.ResponseTime) * 100000.0 / spacing))} + limitDigits, 0,
      int64_t{1} << 24));
  if (d.ResponseTime < c.PulseWidth) d.ResponseTime += c.PulseWidth;
  double w = double(d.ResponseTime) * kLight / (double(c.RefractiveIndex) * 0.01) / 2.0 / spacing;
  int64_t wInt = TruncWide(w) % 65536;
  d.PulseWindow = std::max<int32_t>(static_cast<int32_t>(wInt) + limitDigits, 3);
  d.PulseLength = static_cast<uint32_t>(
      TruncWide(double(d.ResponseTime) * kLight / (double(c.RefractiveIndex) * 20.0)));
}

void ComputePassWindows() {
  const AnalysisContext& c = Context();
  DetectionState& d = Detect;
  const int32_t w = d.PulseWindow;
  d.HalfWindow = std::max(w / 2, 2);
  d.QuarterWindow = std::max(w / 4, 2);
  int32_t l = w < 5 ? w : (d.HalfWindow < 5 ? d.HalfWindow : d.QuarterWindow);
  d.SmoothLength = std::max(l, 3);
  d.PairDistance = d.SmoothLength;
  d.PeakCap = Trunc(double(c.Bandwidth) / 7.3 * d.SmoothLength * double(c.SampleSpacing) / 1e6 + 0.5);
}

int32_t ThresholdOffsetFor(uint32_t gain, uint32_t responseTime) {
  double l = std::log10(double(responseTime));
  // A response of 1 ns or less would divide by zero: take a threshold nothing can pass.
  if (!(l > 0.0)) return 65535;
  return Trunc(double(gain) / l);
}

int32_t ReferenceLevelFor(int32_t c, int32_t n) {
  const DetectionState& d = Detect;
  double x = (n > 0 && uint32_t(n) > d.ResponseSamples)
                 ? double(n) - std::sqrt(double(d.ResponseSamples))
                 : std::sqrt(double(std::max(n, 0)));
  if (!(x > 0.0)) x = 1.0;
  return int32_t(Context().NoiseLevel) - Trunc(double(c) * std::log(x));
}

int32_t DetectionThreshold(int32_t level) {
  const DetectionState& d = Detect;
  const uint16_t* t = NoiseMarginTable();
  int32_t diff = level - d.ReferenceLevel;
  int32_t v;
  if (diff <= -16896) {
    v = -diff;
  } else if (diff >= 16896) {
    v = 0;
  } else {
    int32_t i = (diff >> 8) + 66;
    int32_t f = diff & 255;
    v = t[i] + ((f * (int32_t(t[i + 1]) - int32_t(t[i]))) >> 8);
  }
  v += d.ThresholdOffset;
  return std::max(v, d.MinThreshold);
}

void AddCandidate(uint8_t type, int32_t startIndex, int32_t endIndex, uint8_t flag) {
  DetectionState& d = Detect;
  if (d.CandidateCount >= d.CandidateRoom - 2) return;
  CandidateEntry* e = CallEntries();
  int32_t p = 0;
  while (p < d.CandidateCount && e[p].StartIndex < startIndex) ++p;
  for (int32_t k = d.CandidateCount; k > p; --k) e[k] = e[k - 1];
  e[p].Type = type;
  e[p].Flag = flag;
  e[p].InSecondPart = Context().PartOffset != 0 ? 1 : 0;
  e[p].StartIndex = startIndex;
  e[p].EndIndex = endIndex;
  ++d.CandidateCount;
}

int32_t HighestLevel(const uint16_t* samples, int32_t count) {
  int32_t highest = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t v = samples[i];
    if (i >= 2 && i + 2 < count) {
      const auto [low, high] = std::minmax({samples[i - 2], samples[i - 1], samples[i + 1], samples[i + 2]});
      if (high - low <= kClipBand && v > high + kClipBand) v = high;
    }
    highest = std::max(highest, v);
  }
  return highest;
}

int32_t ReceiverCeiling(const uint16_t* samples, int32_t count) {
  if (SaturationLevel() != 0) return SaturationLevel();
  return HighestLevel(samples, count);
}

int32_t PartCeiling() {
  if (SaturationLevel() != 0) return SaturationLevel();
  const AnalysisContext& c = Context();
  DetectionState& d = Detect;
  if (d.CeilingOf != c.Samples || d.CeilingCount != c.PointCount) {
    d.HighestOfPart = HighestLevel(c.Samples, c.PointCount);
    d.CeilingOf = c.Samples;
    d.CeilingCount = c.PointCount;
  }
  return d.HighestOfPart;
}

int32_t LastCandidateEndBefore(int32_t index) {
  const CandidateEntry* e = CallEntries();
  int32_t result = 0;
  for (int32_t k = 0; k < Detect.CandidateCount; ++k) {
    if (e[k].EndIndex > index) break;
    result = e[k].EndIndex;
  }
  return result;
}

void BuildGapList() {
  DetectionState& d = Detect;
  const CandidateEntry* e = CallEntries();
  int32_t k = 0;
  int32_t from = 0;
  d.GapCount = 0;
  if (d.CandidateCount > 0 && e[0].StartIndex == 0) {
    from = e[0].EndIndex;
    k = 1;
  }
  for (; k < d.CandidateCount && d.GapCount < kMaxCandidates; ++k) {
    d.Gaps[d.GapCount++] = {from, e[k].StartIndex};
    from = e[k].EndIndex;
  }
  d.Gaps[d.GapCount++] = {from, Context().PointCount - 1};
}

namespace {

// Samples far below the noise carry no information: lift them to a floor, and note where the
// trace has stayed near the noise for a whole pulse window. True when the trace rises clear of
// the noise for a whole window somewhere.
bool RaiseFloor() {
  AnalysisContext& c = Context();
  DetectionState& d = Detect;
  const int32_t floor = SampleFloor(int32_t(c.NoiseLevel));
  const int32_t nearNoise = int32_t(c.NoiseLevel) + 2000;
  d.FloorRunIndex = d.NoiseRunIndex = kNoRunIndex;
  // Where the trace first stays clear of the noise for a window: a front blanked to the noise
  // before it (an instrument's dead zone) says nothing about where the fibre ends.
  int32_t front = -1;
  for (int32_t i = 0, clear = 0; i < c.PointCount; ++i) {
    clear = c.Samples[i] < nearNoise ? 0 : clear + 1;
    if (clear >= d.PulseWindow) {
      front = i + 1 - clear;
      break;
    }
  }
  int32_t raised = 0, quiet = 0;
  for (int32_t i = 0; i < c.PointCount; ++i) {
    if (c.Samples[i] < floor) {
      c.Samples[i] = static_cast<uint16_t>(floor);
      if (i >= front && ++raised == d.PulseWindow) d.FloorRunIndex = i;
    }
    if (c.Samples[i] < nearNoise && i >= front && ++quiet == d.PulseWindow) d.NoiseRunIndex = i;
  }
  d.ClearFrom = front;
  return front >= 0;
}

// Step pass set-up shared by the three step passes; false when its windows do not fit.
bool StartStepPass(uint32_t gain, int32_t average, int32_t pairDistance, int32_t refC,
                   int32_t refN, bool fits) {
  DetectionState& d = Detect;
  d.DetectionGain = gain;
  d.ThresholdOffset = ThresholdOffsetFor(gain, d.ResponseTime);
  d.GapLength = d.BaseGapLength = d.PulseWindow;
  d.AverageLength = average;
  d.PairDistance = pairDistance;
  if (!fits) return false;
  BuildGapList();
  BuildGapDifference(0, Context().PointCount);
  d.ReferenceLevel = ReferenceLevelFor(refC, refN);
  return true;
}

}  // namespace

CandidateEntry* EventDetectionCore(uint16_t first) {
  AnalysisContext& c = Context();
  DetectionState& d = Detect;
  d.StopIndex = kNoStopIndex;
  if (first != 0) {
    d.CandidateBase = 0;
    d.CandidateCount = 0;
    d.CandidateRoom = kMaxCandidates;
  } else {
    d.CandidateBase = std::clamp(d.CandidateBase + d.CandidateCount, 0, kMaxCandidates - 3);
    d.CandidateRoom = kMaxCandidates - d.CandidateBase;
    d.CandidateCount = 0;
  }
  d.StepPassFirst = 0;
  d.DetectionGain = c.DetectionFactor;
  ComputeWindows();
  const int32_t w = d.PulseWindow;
  const int32_t n = c.PointCount;

  if (w >= n) {
    if (StartsAtInstrument(c, d.PulseLength)) AddCandidate(kCandidateReflection, 0, 0, 0);
  } else {
    ComputePassWindows();
    d.ThresholdOffset = ThresholdOffsetFor(d.DetectionGain, d.ResponseTime);
    d.ReferenceLevel = ReferenceLevelFor(650, d.SmoothLength);
    // A front blanked to the noise (an instrument's dead zone) still has a trace behind it; only
    // a part that never rises clear of the noise holds nothing to detect.
    if (!RaiseFloor() && d.NoiseRunIndex == w - 1) {
      CallEntries()[d.CandidateCount].Type = kCandidateEnd;
      return CandidateList;
    }
    BuildSamplePrefix();

    BuildStepDifference();
    BuildGapList();
    ReflectiveEventPass();

    d.StepPassFirst = 1;
    int32_t a = w > 80 ? w / 4 : w > 40 ? w / 2 : w > 20 ? w : 2 * w;
    if (StartStepPass(c.DetectionFactor >> 1, a, a + w, 900, a, int64_t(3) * a + w < n)) {
      d.RetryCount = 0;
      StepEventPass();
      d.StepPassFirst = 0;
      a = w > 80 ? w : w > 40 ? 2 * w : w > 20 ? 4 * w : 8 * w;
      if (StartStepPass(c.DetectionFactor, a, a + w, 1100, a, int64_t(3) * a + w < n)) {
        StepEventPass();
        if (StartStepPass(c.DetectionFactor * 2, 2, w + 2, 1100, 2, int64_t(6) + w < n))
          StepEventPass();
      }
    }
    d.StepPassFirst = 0;
    FittedStepPass();
    if (d.NoiseRunIndex < n) AddCandidate(kCandidateNoise, d.NoiseRunIndex, d.NoiseRunIndex, 0);
  }
  CallEntries()[d.CandidateCount].Type = kCandidateEnd;
  return CandidateList;
}

}  // namespace ondrix
