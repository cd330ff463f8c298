// Event detection core: finds where the level of one trace part changes more than the noise
// allows, in four passes (reflections, then three step passes with growing averaging windows),
// and lists the candidates. All state is static: one detection runs at a time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/context.h"

namespace ondrix {

constexpr int kMaxCandidates = 200;
constexpr int kMaxBaselineSegments = 100;
constexpr int kMaxStepCandidates = 200;
constexpr int kTemplateValues = 48;
// Room for the correlation scratch of the widest possible pulse window (W < 65,636).
constexpr int kCorrelationScratch = 6600;
constexpr int32_t kNoRunIndex = 524288;
// Every gap start passes before the reflective pass finds a fibre end.
constexpr uint32_t kNoStopIndex = 0xFFFFFFFFu;

// Levels within this of the receiver's ceiling count as on it, 1/1000 dB.
constexpr int32_t kClipBand = 10;

// The trace's highest level. Noise rides on a clipped top as it does on the fibre: a lone sample
// standing out of a top held flat for two samples either side counts at the top's level.
int32_t HighestLevel(const uint16_t* samples, int32_t count);

// The receiver's ceiling: the instrument's saturation level where it gives one, else the
// trace's highest level.
int32_t ReceiverCeiling(const uint16_t* samples, int32_t count);
// ReceiverCeiling of the part the context holds; its highest level is found once per part.
int32_t PartCeiling();

enum CandidateType : uint8_t {
  kCandidateEnd = 0,
  kCandidateLoss = 1,
  kCandidateGain = 2,
  kCandidateReflection = 3,
  kCandidateNoise = 4,
};

struct CandidateEntry {
  uint8_t Type;
  uint8_t Flag;  // type 3: 4 fibre end, 3 cut at the gap end; type 1: 2 segment boundary
  uint8_t InSecondPart;
  int32_t StartIndex;
  int32_t EndIndex;
};

struct BaselineSegment {
  int32_t StartIndex;
  int32_t EndIndex;
  int32_t Level;
  int32_t Synthetic;
};

struct EventTemplate {
  int32_t Values[kTemplateValues];
  double Mean;
  double Variance;
  double Deviation;
};

struct StepCandidate {
  int32_t Center;
  int32_t RightEdge;
  int32_t LeftEdge;
  int32_t Value;
  int32_t FirstExtreme;
};

struct GapRange {
  int32_t From;
  int32_t To;
};

// Values derived from the context and the pass schedule, plus the core's working arrays.
struct DetectionState {
  // Derived once per call.
  int32_t BackscatterLevel;
  int32_t MinThreshold;
  uint32_t ResponseTime;     // ns, pulse added when the response is shorter
  uint32_t ResponseSamples;  // samples
  int32_t PulseWindow;       // W
  uint32_t PulseLength;      // 1e-6 km
  int32_t HalfWindow;
  int32_t QuarterWindow;
  int32_t SmoothLength;  // L
  int32_t PeakCap;
  // The highest level of the part the context holds, found once (PartCeiling).
  const uint16_t* CeilingOf;
  int32_t CeilingCount;
  int32_t HighestOfPart;
  // Per pass.
  uint32_t DetectionGain;
  int32_t ThresholdOffset;
  int32_t ReferenceLevel;
  int32_t AverageLength;
  int32_t GapLength;
  int32_t BaseGapLength;
  int32_t PairDistance;
  // Core state.
  uint32_t StopIndex;
  int32_t FloorRunIndex;
  int32_t NoiseRunIndex;
  int32_t ClearFrom;  // first sample of the first pulse window clear of the noise, -1 none
  int32_t StepPassFirst;
  int32_t RetryCount;
  int32_t CandidateBase;
  int32_t CandidateCount;
  int32_t CandidateRoom;
  GapRange Gaps[kMaxCandidates + 1];
  int32_t GapCount;
  // Baseline segments of the last search.
  BaselineSegment Segments[kMaxBaselineSegments];
  int32_t SegmentCount;
  int32_t MaxSlope;
  // Templates and the last match.
  EventTemplate EventTmpl;
  EventTemplate ReferenceTmpl;
  int32_t TemplateLength;
  int32_t Decimation;
  int32_t BestPosition;
  int32_t BestEventCorrelation;
  int32_t BestReferenceCorrelation;
  int32_t BestDifference;
  int32_t AfterDifference;
  int32_t AfterEventCorrelation;
  int32_t AfterReferenceCorrelation;
  int32_t BeforeDifference;
  int32_t BeforeEventCorrelation;
  int32_t BeforeReferenceCorrelation;
  // Step candidates of the current stretch.
  StepCandidate StepCandidates[kMaxStepCandidates];
  int32_t StepCandidateCount;
  int32_t CollectThreshold;
};

// The list and the state live for the whole library; the next detection overwrites them.
extern CandidateEntry CandidateList[kMaxCandidates];
extern DetectionState Detect;
// Level-difference array, one value per possible sample.
extern int32_t LevelDifference[kMaxAnalysisPoints];
// Running sums of the part's samples after floor raising: SamplePrefix[k] is the sum of samples
// 0..k-1, so every window mean costs the same whatever its length.
extern int64_t SamplePrefix[kMaxAnalysisPoints + 1];
void BuildSamplePrefix();
// Range queries over the difference array within the part (a and b are clamped to it): the
// largest and smallest value of a..b, and the first or last index of a..b whose value is at
// least or at most x (-1 when none is).
int32_t DiffRangeMax(int32_t a, int32_t b);
int32_t DiffRangeMin(int32_t a, int32_t b);
int32_t DiffFirstAtLeast(int32_t a, int32_t b, int32_t x);
int32_t DiffLastAtLeast(int32_t a, int32_t b, int32_t x);
int32_t DiffFirstAtMost(int32_t a, int32_t b, int32_t x);
int32_t DiffLastAtMost(int32_t a, int32_t b, int32_t x);
// Sum of the part's samples a..b (both within the part, a <= b).
inline int64_t SampleSum(int32_t a, int32_t b) { return SamplePrefix[b + 1] - SamplePrefix[a]; }
// Threshold curve: 133 entries in steps of 256 level units around the reference level.
const uint16_t* NoiseMarginTable();

// Clears the results that the step passes carry from one match to the next, so that one scan
// never depends on the trace scanned before it.
void ResetDetectionState();

// first != 0 starts a new list, 0 appends to the previous call's entries.
CandidateEntry* EventDetectionCore(uint16_t first);

// ---- thresholds and windows ----
void ComputeWindows();  // BackscatterLevel .. PulseLength
void ComputePassWindows();  // HalfWindow .. PeakCap
int32_t ThresholdOffsetFor(uint32_t gain, uint32_t responseTime);
int32_t ReferenceLevelFor(int32_t c, int32_t n);
int32_t DetectionThreshold(int32_t level);

// ---- candidate list ----
void AddCandidate(uint8_t type, int32_t startIndex, int32_t endIndex, uint8_t flag);
int32_t LastCandidateEndBefore(int32_t index);
void BuildGapList();
inline CandidateEntry* CallEntries() { return CandidateList + Detect.CandidateBase; }

// ---- difference arrays, baselines and fits ----
void BuildStepDifference();
void BuildGapDifference(int32_t from, int32_t to);
void FindBaselineSegments(int32_t from, int32_t to, int32_t minLength, int32_t skipStart,
                          int32_t skipEnd, int32_t scale);
double MeanLevel(int32_t a, int32_t b, const uint16_t* samples, int32_t n);
// The first place in [from, to] whose window of `window` samples has its mean at `noise` or
// below (half its samples lie above that level); -1 when none has.
int32_t WhereWindowSinks(const uint16_t* s, int32_t n, int32_t from, int32_t to, int32_t window, int32_t noise);
double LineResidual(int32_t a, int32_t b, const uint16_t* samples, int32_t n);
double FitLine(int32_t a, int32_t b, const uint16_t* samples, int32_t n, double* slope,
               double* level);
// The correlation of neighbouring samples' noise over [a, b], from how often they change sides of
// a line fitted there: a normal pair correlated by rho does so with the chance 1/2 - asin(rho)/pi.
// Each half of the range is read on its own line and the shorter runs count: the fibre's own bend
// (a tail, the start of a fall) lengthens them in one half only. `run`, if given, takes the mean
// run of samples on one side (2 for white noise).
double NoiseCorrelationOver(const uint16_t* samples, int32_t n, int32_t a, int32_t b, double* run = nullptr);
// How many times the variance of a mean of `count` samples exceeds that of as many independent
// ones, where neighbouring samples' noise correlates by `rho` (and samples k apart by rho^k).
double MeanVarianceFactor(double count, double rho);
// The median of `v` (not empty) and the standard deviation its median absolute deviation gives,
// as normal noise would: a scatter that a few outliers do not move.
double RobustDeviation(std::vector<double> v, double* median);
// Standard error of the slope FitLine gives over `count` samples, from its residual deviation.
double SlopeError(double residual, double count);
// The step size in standard errors that noise alone passes with a chance of one in a hundred
// over `tries` independent places (two-sided normal tail).
double TailThreshold(double tries);
// Standard error of the level at x of a line FitLine gives over a..b, from its residual
// deviation: the level's own error and the slope's, carried from the range's middle to x.
double LevelError(double residual, int32_t a, int32_t b, int64_t x);
// A line FitLine fitted over [from, to], with its level anywhere and that level's error.
struct FittedLine {
  int32_t from = 0, to = 0;
  double slope = 0, level = 0, deviation = 0;  // level at `from`; residual deviation
  double At(double x) const { return level + slope * (x - double(from)); }
  double ErrorAt(int64_t x) const { return LevelError(deviation, from, to, x); }
  // Standard error, against the line, of the mean of `count` samples centred at x: their own
  // noise and the line's error there, both widened where neighbouring samples' noise correlates
  // by `rho` (0: independent samples).
  double MeanErrorAt(int32_t count, double x, double rho = 0.0) const {
    const double d = std::max(deviation, 1.0), e = ErrorAt(int64_t(x));
    return std::sqrt(d * d / count * MeanVarianceFactor(count, rho) + e * e * MeanVarianceFactor(to - from + 1, rho));
  }
};
FittedLine FitLineOver(int32_t a, int32_t b, const uint16_t* samples, int32_t n);
// Running sums of a trace's samples that fit FitLineOver's line over any range in constant time.
class LineSums {
 public:
  LineSums(const uint16_t* samples, int32_t n);
  // FitLineOver(a, b) of the samples, for 0 <= a < b < n.
  FittedLine Over(int32_t a, int32_t b) const;

 private:
  std::vector<int64_t> y_, iy_, yy_;  // of y, i * y and y * y over samples 0..k-1
};

// ---- templates ----
void BuildLossTemplate(EventTemplate* t, int32_t step, int32_t slopeBase);
void BuildGainTemplate(EventTemplate* t, int32_t step, int32_t slopeBase);
// With `second`, that template is correlated at the same places into `secondOut`.
void CorrelateTemplate(int32_t start, int32_t count, int32_t stride, const EventTemplate* t,
                       int32_t* out, const EventTemplate* second = nullptr, int32_t* secondOut = nullptr);
int32_t MatchEventTemplate(const EventTemplate* t, int32_t index, int32_t lowLimit,
                           int32_t highLimit);

// ---- passes ----
void ReflectiveEventPass();
int32_t TestFiberEnd(int32_t start, int32_t end, int32_t footLevel, int32_t peak);
void StepEventPass();
// Small steps on plain fibre between the events found, by fitting the fibre either side.
void FittedStepPass();

// A step on a reflection's tail. Behind the reflected pulse the receiver's response decays onto
// the fibre, in power a first-order decay A e^(-(i - from) / tau) over the backscatter; a step
// there changes the backscatter over one pulse (`pulse` samples), seen through the same
// receiver. Samples [from, to) are fitted with both (weighted to the log scale of the samples),
// the fibre falling by `slope` per sample, the step starting at x; the decay's time constant
// (the receiver's, which other makers' traces do not give) is the one of the best fit. `t` is
// the step over its standard error, widened by the correlation of the fit's residuals.
struct TailStep {
  bool ok = false;
  double before = 0, after = 0;  // fibre levels either side at x, 1/1000 dB
  double t = 0;
  double rss = 0;       // weighted residual sum
  double widening = 1;  // of the residual noise by its correlation
};
TailStep FitTailStep(const uint16_t* samples, int32_t from, int32_t to, int32_t x, double pulse, double slope);
// Whether a loss at x on that tail stands out as the search on a tail requires: by `sigmas` standard
// errors at least, and by what chance allows over the places from `from` to x, and better than
// a tail of one decay or two explains the trace.
bool TailLossStands(const uint16_t* samples, int32_t from, int32_t to, int32_t x, double pulse, double slope,
                    double sigmas);
// Where the tail of a reflection peaking at `peak` starts: its excess over the fibre at `settled`
// (a ramp's mean) has halved, the pulse no longer arriving. -1 when it does not before `settled`.
int32_t TailStart(const uint16_t* samples, int32_t peak, int32_t settled, int32_t ramp);

// ---- step candidates and step tests ----
void CollectStepCandidates(int32_t from, int32_t to, int32_t gain);
int32_t WalkEdgeForward(int32_t start, int32_t limit, int32_t ref);
int32_t WalkEdgeBackward(int32_t start, int32_t limit, int32_t ref);
int32_t RelativeEdgeWidth(int32_t k, int32_t base);
int32_t TestLargeStep(int32_t k, int32_t base, int32_t t, int32_t position);
int32_t TestSegmentStep(int32_t k, int32_t seg, int32_t base, int32_t position, int32_t gapStart,
                        int32_t pending, int32_t low, int32_t high);
int32_t TestIsolatedStep(int32_t k, int32_t base, int32_t gapStart, int32_t gapEnd, int32_t gain,
                         int32_t position, int32_t t);
int32_t FindNextEdge(int32_t index, int32_t gap, int32_t seg);

// Bounded reads of the part under analysis: indexes outside the part read its nearest sample,
// and the difference array reads 0 outside the part.
inline int32_t PartSample(int32_t i) {
  const AnalysisContext& c = Context();
  if (c.PointCount <= 0) return 0;
  if (i < 0) i = 0;
  if (i >= c.PointCount) i = c.PointCount - 1;
  return c.Samples[i];
}
inline int32_t Diff(int32_t i) {
  return (i >= 0 && i < Context().PointCount) ? LevelDifference[i] : 0;
}

}  // namespace ondrix
