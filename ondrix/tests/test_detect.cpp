// Building blocks of the event detection: thresholds, windows, difference arrays, baseline
// segments, fits, templates and the candidate list.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/detect.h"

using namespace ondrix;

namespace {

// A part of `samples` set up as the one under analysis, with plausible instrument values.
class DetectCoreTest : public ::testing::Test {
 protected:
  // The detection state and the context are shared by all tests, so both are reset here; a test
  // then sets just the values it depends on. Spacing 500000 is 0.5 m and index 146800 is 1.468, as
  // the window arithmetic further down uses them.
  void SetUp() override {
    ResetDetectionState();
    AnalysisContext& c = Context();
    c = AnalysisContext{};
    c.NoiseLevel = 11800;
    c.PulseWidth = 100;
    c.SampleSpacing = 500000;
    c.Bandwidth = 10000;
    c.RefractiveIndex = 146800;
    c.ScatterCoefficient = 50000;
    c.MaxAttenuation = 1000;
    c.DetectionFactor = 100;
    c.EndThreshold = 3000;
  }
  // Only the pointer is kept, so the vector must outlive the calls under test and must not be
  // resized meanwhile. The non-const reference keeps temporaries out.
  void Use(std::vector<uint16_t>& samples) {
    Context().Samples = samples.data();
    Context().PointCount = int32_t(samples.size());
  }
  // Falls by step per sample. The caller keeps start - step * (n - 1) at 0 or above, as the cast
  // would wrap: Ramp(2000, 60000, 10) ends at 40010.
  static std::vector<uint16_t> Ramp(int n, int start, int step) {
    std::vector<uint16_t> s(n);
    for (int i = 0; i < n; ++i) s[i] = uint16_t(start - step * i);
    return s;
  }
};

TEST_F(DetectCoreTest, NoiseMarginTableRows) {
  // Entry 66 belongs to a level equal to the reference; entries below it are flat at 16000 and
  // those after it fall towards 0.
  const uint16_t* t = NoiseMarginTable();
  for (int i = 0; i <= 66; ++i) EXPECT_EQ(t[i], 16000) << i;
  const std::pair<int, int> rows[] = {{1, 6150}, {2, 4652}, {3, 3784}, {6, 2344},
                                      {12, 1076}, {24, 256}, {48, 15}, {66, 1}};
  for (auto [k, v] : rows) EXPECT_EQ(t[66 + k], v) << "k=" << k;
}

TEST_F(DetectCoreTest, ThresholdCurve) {
  Detect.ReferenceLevel = 10000;
  Detect.ThresholdOffset = 40;
  Detect.MinThreshold = 0;
  EXPECT_EQ(DetectionThreshold(10000), 16040);
  // One table row covers 256 units, so 10256 reads entry 67: 6150 + 40 = 6190.
  EXPECT_EQ(DetectionThreshold(10256), 6190);
  EXPECT_EQ(DetectionThreshold(10000 + 16896), 40);
  // 16896 is 66 x 256. That far below the reference the result follows the distance itself, which
  // here exceeds the table's 16000.
  EXPECT_EQ(DetectionThreshold(10000 - 16896), 16896 + 40);
  int32_t previous = INT32_MAX;
  // The step of 37 does not divide 256, so the levels fall at changing places between the rows.
  // The threshold may never rise with the level.
  for (int32_t level = -8000; level < 30000; level += 37) {
    int32_t v = DetectionThreshold(level);
    EXPECT_LE(v, previous) << level;
    previous = v;
  }
  Detect.MinThreshold = 500;
  // This level is far past the table, where only the offset 40 would remain, so the floor of 500
  // wins.
  EXPECT_EQ(DetectionThreshold(60000), 500);
}

TEST_F(DetectCoreTest, MinimumThreshold) {
  struct Row {
    int32_t reflective, nonReflective, expected;
  } rows[] = {
      {0, 50, 0},         // no reflective threshold
      {0, -100, -69},     // a negative non-reflective threshold still lowers it
      {59000, 2000, 300},  // (60000 - 59000) x 0.3
      {40000, 2000, 500},  // capped
      {59000, 100, 70},    // 0.7 x the non-reflective threshold is smaller
  };
  for (const Row& r : rows) {
    Context().ReflectiveThreshold = r.reflective;
    Context().NonReflectiveThreshold = r.nonReflective;
    ComputeWindows();
    // The 60000 in the row arithmetic is this level. In the second row 0.7 x -100 is -70, yet -69
    // is expected, which is what adding 0.5 and truncating gives.
    EXPECT_EQ(Detect.BackscatterLevel, 60000);
    EXPECT_EQ(Detect.MinThreshold, r.expected) << r.reflective << "/" << r.nonReflective;
  }
}

TEST_F(DetectCoreTest, ResponseTimeAndPulseWindow) {
  AnalysisContext& c = Context();
  c.Bandwidth = 1667;  // 300 ns
  c.PulseWidth = 1000;
  ComputeWindows();
  // The longer pulse of 1000 ns adds to the 300 ns response. Below, a 300 ns pulse against a 1000
  // ns response leaves 1000.
  EXPECT_EQ(Detect.ResponseTime, 1300u);
  c.Bandwidth = 500;  // 1000 ns
  c.PulseWidth = 300;
  ComputeWindows();
  EXPECT_EQ(Detect.ResponseTime, 1000u);
  // 1000 ns at n = 1.468: 102.1 m one way over 0.5 m samples.
  EXPECT_EQ(Detect.PulseWindow, 204);
  c.DetectionLimit = 1203;  // the last two digits widen the windows
  ComputeWindows();
  // 1203 ends in 03, so 204 + 3 = 207.
  EXPECT_EQ(Detect.PulseWindow, 207);
  c.DetectionLimit = 0;
  c.SampleSpacing = 400000000;  // very coarse: at least 3 samples
  c.PulseWidth = 10;
  // The limit was set back to 0 above, since its extra samples would otherwise hide the minimum of
  // 3.
  c.Bandwidth = 65000;
  ComputeWindows();
  EXPECT_EQ(Detect.PulseWindow, 3);
}

TEST_F(DetectCoreTest, SmoothLengthByWindow) {
  // The rows fit three ranges: the whole window up to 4, half of it from 5 to 9, a quarter from 10
  // on, the latter two at least 3. The length therefore drops from 4 to 3 between windows 9 and
  // 10.
  const std::pair<int, int> rows[] = {{3, 3}, {4, 4}, {5, 3}, {7, 3}, {8, 4}, {9, 4},
                                      {10, 3}, {11, 3}, {12, 3}, {40, 10}, {100, 25}};
  for (auto [w, l] : rows) {
    Detect.PulseWindow = w;
    ComputePassWindows();
    EXPECT_EQ(Detect.SmoothLength, l) << "W=" << w;
  }
}

TEST_F(DetectCoreTest, StepDifferenceOfARamp) {
  auto s = Ramp(200, 50000, 10);
  Use(s);
  Detect.SmoothLength = 7;
  BuildStepDifference();
  for (int i = 0; i < 200; ++i) {
    // Two adjacent averages of 7 samples have centres 7 samples apart, so a fall of 10 per sample
    // gives +70. A falling trace counts as positive.
    int expected = (i >= 7 && i < 193) ? 70 : 0;
    EXPECT_EQ(LevelDifference[i], expected) << i;
  }
  // Only 2L samples: just D[L].
  auto shortPart = Ramp(14, 50000, 10);
  Use(shortPart);
  BuildStepDifference();
  EXPECT_EQ(LevelDifference[7], 70);
  // The array still held 70 at 8 to 13 from the longer part, so this also shows that a build
  // clears what an earlier one left.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(LevelDifference[i], i == 7 ? 70 : 0) << i;
  // Shorter than both windows: nothing is read past the part.
  auto tiny = Ramp(10, 50000, 10);
  Use(tiny);
  BuildStepDifference();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(LevelDifference[i], 0);
}

TEST_F(DetectCoreTest, GapDifferenceOfARamp) {
  auto s = Ramp(300, 50000, 10);
  Use(s);
  Detect.AverageLength = 8;
  Detect.GapLength = 20;
  BuildGapDifference(0, 300);
  for (int i = 0; i < 300; ++i) {
    // Two averages of 8 samples with 20 between them have centres 28 apart: 28 x 10 = 280. The
    // 36-sample span fits in 300 samples at 265 places, but 291 entries are expected to be set, so
    // the tail past the last full placement holds 280 as well.
    int expected = (i >= 8 && i <= 298) ? 280 : 0;
    EXPECT_EQ(LevelDifference[i], expected) << i;
  }
}

TEST_F(DetectCoreTest, BaselineSegmentsOfSteepTraceAreOneSyntheticSegment) {
  auto s = Ramp(2000, 60000, 10);  // 20 dB/km at 0.5 m per sample: steeper than any fibre
  Use(s);
  Detect.PulseWindow = 30;
  Detect.SmoothLength = 7;
  Detect.ReferenceLevel = 10000;
  Detect.ThresholdOffset = 40;
  BuildStepDifference();
  FindBaselineSegments(0, 1999, 60, 7, 0, 7);
  // The count includes the closing entry, so 2 means one segment. The closing entry starts at 1999
  // - 7 = 1992.
  ASSERT_EQ(Detect.SegmentCount, 2);
  EXPECT_EQ(Detect.Segments[0].Synthetic, 1);
  EXPECT_GE(Detect.Segments[0].Level, 1);
  EXPECT_EQ(Detect.Segments[1].Level, 0);  // the closing entry
  EXPECT_EQ(Detect.Segments[1].StartIndex, 1992);
}

TEST_F(DetectCoreTest, BaselineSegmentOfPlainFibre) {
  std::vector<uint16_t> s(3000);
  // One unit is lost every five samples through the integer division. At 0.5 m per sample that is
  // 400 units per km, with 1000 units to the dB.
  for (int i = 0; i < 3000; ++i) s[i] = uint16_t(40000 - i / 5);  // 0.4 dB/km
  Use(s);
  Detect.PulseWindow = 30;
  Detect.SmoothLength = 7;
  Detect.ReferenceLevel = 10000;
  Detect.ThresholdOffset = 40;
  BuildStepDifference();
  FindBaselineSegments(0, 2999, 60, 7, 0, 7);
  ASSERT_GE(Detect.SegmentCount, 2);
  // The last entry is left out, because level 0 is kept for the closing mark and a real segment
  // has at least 1.
  for (int k = 0; k < Detect.SegmentCount - 1; ++k) EXPECT_GE(Detect.Segments[k].Level, 1);
  EXPECT_EQ(Detect.Segments[Detect.SegmentCount - 1].Level, 0);
}

TEST_F(DetectCoreTest, MeanAndLineFits) {
  std::vector<uint16_t> s = {100, 200, 300, 400, 500, 600};
  // Both bounds are inclusive, so 2..2 is the single sample 300.
  EXPECT_EQ(MeanLevel(2, 2, s.data(), 6), 300.0);
  EXPECT_EQ(MeanLevel(0, 3, s.data(), 6), 250.0);
  double slope = -1, level = -1;
  // One sample defines no line: the result is 0 and the outputs keep their -1.
  EXPECT_EQ(FitLine(3, 3, s.data(), 6, &slope, &level), 0.0);
  EXPECT_EQ(slope, -1);
  EXPECT_EQ(level, -1);
  EXPECT_NEAR(FitLine(1, 5, s.data(), 6, &slope, &level), 0.0, 1e-9);
  EXPECT_DOUBLE_EQ(slope, 100.0);
  // The level is the line's value at the first sample of the range, index 1, and not at index 0,
  // where it would be 100.
  EXPECT_DOUBLE_EQ(level, 200.0);
  EXPECT_EQ(FitLine(1, 2, s.data(), 6, &slope, &level), 0.0);  // two samples: exact
  std::vector<uint16_t> zig = {0, 10, 0, 10, 0, 10, 0, 10};
  // The samples lie about 5 either side of a nearly flat line, so the bound of 4 leaves a little
  // room.
  EXPECT_GT(LineResidual(0, 7, zig.data(), 8), 4.0);
}

// The running sums give the fit a direct pass does, at samples high on the scale and far along.
TEST_F(DetectCoreTest, LineSumsFitAsTheDirectFit) {
  std::vector<uint16_t> s(500000);
  uint32_t state = 12345;
  for (size_t i = 0; i < s.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    // The smallest possible value is 65535 - 4999 - 255 = 60281, so the cast never wraps. The
    // fixed seed repeats the same noise on each run.
    s[i] = uint16_t(65535 - i / 100 - (state >> 24));
  }
  const LineSums sums(s.data(), int32_t(s.size()));
  // A short range far along is the hardest case, since it is the small difference of two large
  // sums. The squared positions up to 499999 add up to about 4.2e16, more than a double holds
  // exactly.
  for (const auto& [a, b] :
       std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {5, 600}, {499000, 499999}, {1000, 450000}, {0, 499999}}) {
    const FittedLine direct = FitLineOver(a, b, s.data(), int32_t(s.size())), fast = sums.Over(a, b);
    EXPECT_NEAR(fast.level, direct.level, 1e-6 * std::max(1.0, std::fabs(direct.level))) << a;
    EXPECT_NEAR(fast.slope, direct.slope, 1e-9) << a;
    EXPECT_NEAR(fast.deviation, direct.deviation, 1e-6 * std::max(1.0, direct.deviation)) << a;
  }
}

TEST_F(DetectCoreTest, TemplateDecimation) {
  // The rows fit a template of three pulse windows thinned to at most 48 points: window 17 spans
  // 51 samples, which needs every second one and gives 51 / 2 = 25; window 100 gives 300 / 7 = 42.
  const std::tuple<int, int, int> rows[] = {{16, 1, 48}, {17, 2, 25}, {100, 7, 42}};
  for (auto [w, dec, m] : rows) {
    Detect.PulseWindow = w;
    Detect.AverageLength = 10;
    Detect.BaseGapLength = Detect.GapLength = w;
    BuildLossTemplate(&Detect.EventTmpl, 500, 20);
    EXPECT_EQ(Detect.Decimation, dec) << w;
    EXPECT_EQ(Detect.TemplateLength, m) << w;
  }
}

TEST_F(DetectCoreTest, ReferenceTemplateIsTheFibreSlope) {
  Detect.PulseWindow = 16;
  Detect.AverageLength = 10;
  Detect.BaseGapLength = Detect.GapLength = 16;
  BuildLossTemplate(&Detect.ReferenceTmpl, 0, 52);  // 2 units per sample
  // The build sets the length, so it is read afterwards. Window 16 needs no thinning, so one
  // template step is one sample, and the values run from 94 down to 0.
  const int m = Detect.TemplateLength;
  for (int i = 0; i < m; ++i) EXPECT_EQ(Detect.ReferenceTmpl.Values[i], 2 * (m - 1 - i)) << i;
  // A loss template starts at the step and falls through one pulse.
  BuildLossTemplate(&Detect.EventTmpl, 500, 7);
  EXPECT_GT(Detect.EventTmpl.Values[0], Detect.EventTmpl.Values[m - 1] + 400);
}

TEST_F(DetectCoreTest, GainTemplateStepIsCapped) {
  Detect.PulseWindow = 30;
  Detect.AverageLength = 10;
  Detect.BaseGapLength = Detect.GapLength = 30;
  EventTemplate a{}, b{};
  // Steps of 2000 and 6000 must give identical templates, so the cap is at 2000 or lower. The rise
  // checked at the end stays above 1500 although the fibre slope works against it.
  BuildGainTemplate(&a, 2000, 20);
  BuildGainTemplate(&b, 6000, 20);
  for (int i = 0; i < Detect.TemplateLength; ++i) EXPECT_EQ(a.Values[i], b.Values[i]);
  EXPECT_GT(a.Values[Detect.TemplateLength - 1], a.Values[0] + 1500);
}

TEST_F(DetectCoreTest, FlatWindowCorrelatesAsZeroAndMatchNeedsRoom) {
  std::vector<uint16_t> s(1000, 30000);
  Use(s);
  Detect.PulseWindow = 30;
  Detect.AverageLength = 10;
  Detect.BaseGapLength = Detect.GapLength = 30;
  BuildLossTemplate(&Detect.EventTmpl, 500, 20);
  BuildLossTemplate(&Detect.ReferenceTmpl, 0, 20);
  int32_t out[5];
  CorrelateTemplate(100, 5, 3, &Detect.EventTmpl, out);
  // A flat window has no variance to normalise by, so its correlation is expected as 0 and not as
  // the result of a division by zero.
  for (int32_t v : out) EXPECT_EQ(v, 0);
  // A match needs three pulse windows, 90 samples. From 911 they would end one sample past the
  // 1000 available.
  EXPECT_EQ(MatchEventTemplate(&Detect.EventTmpl, 1000 - 3 * 30 + 1, 0, 1000), 0);
}

TEST_F(DetectCoreTest, CandidateListKeepsRoomForItsEndMark) {
  std::vector<uint16_t> s(100, 30000);
  Use(s);
  Detect.CandidateBase = 0;
  Detect.CandidateCount = 0;
  Detect.CandidateRoom = kMaxCandidates;
  // Starts come in falling order, so each new entry belongs at the front and the sorting is
  // exercised on every call.
  for (int k = 0; k < 250; ++k) AddCandidate(kCandidateLoss, 1000 - k, 1000 - k, 0);
  EXPECT_EQ(Detect.CandidateCount, 198);
  for (int k = 1; k < 198; ++k) EXPECT_LE(CandidateList[k - 1].StartIndex, CandidateList[k].StartIndex);

  // An appending call after 150 entries stores at most 48 more.
  Detect.CandidateCount = 150;
  Detect.CandidateBase = 150;
  Detect.CandidateRoom = 50;
  // The count is that of the appending call alone and starts again at 0. The 48 stored are two
  // fewer than the room of 50.
  Detect.CandidateCount = 0;
  for (int k = 0; k < 80; ++k) AddCandidate(kCandidateGain, k, k, 0);
  EXPECT_EQ(Detect.CandidateCount, 48);
}

TEST_F(DetectCoreTest, SameStartKeepsTheLaterAddedFirst) {
  Detect.CandidateBase = 0;
  Detect.CandidateCount = 0;
  Detect.CandidateRoom = kMaxCandidates;
  AddCandidate(kCandidateLoss, 50, 60, 0);
  AddCandidate(kCandidateGain, 50, 70, 0);
  AddCandidate(kCandidateReflection, 10, 20, 0);
  ASSERT_EQ(Detect.CandidateCount, 3);
  EXPECT_EQ(CandidateList[0].Type, kCandidateReflection);
  EXPECT_EQ(CandidateList[1].Type, kCandidateGain);
  EXPECT_EQ(CandidateList[2].Type, kCandidateLoss);
  // In list order the ends are 20, 70 and 60. The answer is 20 and not 60, as the entry ending at
  // 70 stands before the one ending at 60.
  EXPECT_EQ(LastCandidateEndBefore(65), 20);
  EXPECT_EQ(LastCandidateEndBefore(5), 0);

  std::vector<uint16_t> s(500, 30000);
  Use(s);
  BuildGapList();
  // One gap before each of the three candidates and one after the last. The final gap starts at
  // 60, the end of the last entry in the list, although another entry reaches 70, and it stops at
  // the last sample, 499.
  ASSERT_EQ(Detect.GapCount, 4);
  EXPECT_EQ(Detect.Gaps[0].From, 0);
  EXPECT_EQ(Detect.Gaps[0].To, 10);
  EXPECT_EQ(Detect.Gaps[3].From, 60);
  EXPECT_EQ(Detect.Gaps[3].To, 499);
}

TEST_F(DetectCoreTest, PartShorterThanOnePulseWindow) {
  std::vector<uint16_t> s(20, 30000);
  Use(s);
  // At the instrument even a part this short yields one reflection of zero length at sample 0,
  // followed by the end mark.
  const CandidateEntry* list = EventDetectionCore(1);
  EXPECT_EQ(list[0].Type, kCandidateReflection);
  EXPECT_EQ(list[0].StartIndex, 0);
  EXPECT_EQ(list[0].EndIndex, 0);
  EXPECT_EQ(list[0].Flag, 0);
  EXPECT_EQ(list[1].Type, kCandidateEnd);
  // Not at the instrument: nothing.
  Context().StartPosition = 5000000;
  EXPECT_EQ(EventDetectionCore(1)[0].Type, kCandidateEnd);
}

TEST_F(DetectCoreTest, NoNoiseCandidateAboveTheNoise) {
  std::vector<uint16_t> s(4000);
  // The trace ends at 39201, far above the noise level of 11800. Other candidate types are allowed
  // here; only noise is ruled out.
  for (int i = 0; i < 4000; ++i) s[i] = uint16_t(40000 - i / 5);
  Use(s);
  const CandidateEntry* list = EventDetectionCore(1);
  for (int k = 0; list[k].Type != kCandidateEnd; ++k) EXPECT_NE(list[k].Type, kCandidateNoise);
  // With the end threshold at 0 nothing counts as the fibre end.
  Context().EndThreshold = 0;
  EXPECT_EQ(TestFiberEnd(100, 200, 40000, 45000), 0);
}

TEST_F(DetectCoreTest, OnlyTheFirstStepPassMeasuresLargeSteps) {
  std::vector<uint16_t> s(1000, 30000);
  Use(s);
  // 0 marks a later pass. The step of 9000 would be large enough to measure, so the -1 comes from
  // the pass and not from the size; the 1234 below is a marker that would be lost if the
  // differences were rebuilt.
  Detect.StepPassFirst = 0;
  Detect.StepCandidates[0] = {500, 0, 0, 9000, 500};
  LevelDifference[3] = 1234;
  EXPECT_EQ(TestLargeStep(0, 10, 100, 500), -1);
  EXPECT_EQ(LevelDifference[3], 1234);  // the pass's differences stay
}

TEST_F(DetectCoreTest, IsolatedStepNeedsQuietFlanks) {
  std::vector<uint16_t> s(2000, 30000);
  Use(s);
  Detect.PulseWindow = 10;
  Detect.AverageLength = 10;
  Detect.GapLength = 10;
  Detect.CandidateBase = 0;
  Detect.CandidateCount = 0;
  Detect.CandidateRoom = kMaxCandidates;
  Detect.StepCandidates[0] = {1000, 0, 0, 310, 1000};  // base 10: mid = 110
  // Flanks: c-20..c-50 and c+20..c+49, 61 samples; 2 of them disturbed stores nothing.
  for (int i = 0; i < 2000; ++i) LevelDifference[i] = 10;
  // Both places are 40 from the centre, inside the flanks, and 200 lies above the mid value of
  // 110.
  LevelDifference[960] = LevelDifference[1040] = 200;
  // The return is the centre plus 10 whether or not the step is stored, so only the candidate
  // count tells the two outcomes apart.
  EXPECT_EQ(TestIsolatedStep(0, 10, 0, 2000, 0, 1000, 50), 1010);
  EXPECT_EQ(Detect.CandidateCount, 0);
  LevelDifference[960] = LevelDifference[1040] = 10;
  EXPECT_EQ(TestIsolatedStep(0, 10, 0, 2000, 0, 1000, 50), 1010);
  EXPECT_EQ(Detect.CandidateCount, 1);
  // The left flank reaches down to 950, below the gap start of 960.
  EXPECT_EQ(TestIsolatedStep(0, 10, 960, 2000, 0, 1000, 50), -1);  // too close to the gap start
}

TEST_F(DetectCoreTest, LossStretchPeakingAtItsEdgeGivesNoCandidate) {
  std::vector<uint16_t> s(2000, 30000);
  Use(s);
  Detect.PulseWindow = 10;
  Detect.AverageLength = 20;
  Detect.GapLength = Detect.BaseGapLength = 10;
  Detect.CollectThreshold = 50;
  for (int i = 0; i < 2000; ++i) LevelDifference[i] = 0;
  // The value is 100 at 500, the first index of the stretch, so there is no rise before the peak
  // inside it.
  for (int i = 500; i <= 600; ++i) LevelDifference[i] = 600 - i;  // largest at the start
  CollectStepCandidates(500, 600, 0);
  EXPECT_EQ(Detect.StepCandidateCount, 0);
  // Now the values climb from 50, the collecting threshold, to 100 at 550 and back to 50, which
  // puts the peak well inside.
  for (int i = 500; i <= 600; ++i) LevelDifference[i] = 100 - std::abs(i - 550);
  CollectStepCandidates(500, 600, 0);
  ASSERT_EQ(Detect.StepCandidateCount, 1);
  EXPECT_EQ(Detect.StepCandidates[0].Center, 550);
  EXPECT_EQ(Detect.StepCandidates[1].Center, 0);  // end mark
}

}  // namespace

// The range queries over the difference array answer as plain walks over it do.
TEST_F(DetectCoreTest, DifferenceRangeQueriesAgreeWithWalks) {
  std::vector<uint16_t> s(3001, 30000);
  Use(s);
  Detect.AverageLength = 4;
  Detect.GapLength = 4;
  uint32_t x = 12345;
  // The walks read this separate copy, so the expected answers do not depend on the array being
  // queried.
  std::vector<int32_t> values(s.size());
  for (int32_t& v : values) {
    x = x * 1103515245u + 12345u;
    v = int32_t((x >> 16) % 41) - 20;  // many ties
  }
  // A build is what makes the queries look at the array again; the values go in behind it.
  BuildGapDifference(0, 0);
  std::copy(values.begin(), values.end(), LevelDifference);
  for (int k = 0; k < 200; ++k) {
    x = x * 1103515245u + 12345u;
    const int32_t a = int32_t((x >> 8) % s.size());
    x = x * 1103515245u + 12345u;
    // Both ends are inclusive. The range covers 1 to 1500 samples and is cut at the last sample,
    // 3000.
    const int32_t b = std::min<int32_t>(int32_t(s.size()) - 1, a + int32_t((x >> 8) % 1500));
    x = x * 1103515245u + 12345u;
    // Drawn from the same -20..20 as the values, so exact equality with the level comes up often.
    const int32_t level = int32_t((x >> 16) % 41) - 20;
    // -1 stays when nothing in the range reaches the level, and the four searches must return the
    // same -1.
    int32_t mx = INT32_MIN, mn = INT32_MAX, firstHigh = -1, lastHigh = -1, firstLow = -1, lastLow = -1;
    for (int32_t i = a; i <= b; ++i) {
      mx = std::max(mx, values[i]);
      mn = std::min(mn, values[i]);
      // Each hit overwrites the last index, while the first is set only as long as it is still
      // negative.
      if (values[i] >= level) lastHigh = i, firstHigh = firstHigh < 0 ? i : firstHigh;
      if (values[i] <= level) lastLow = i, firstLow = firstLow < 0 ? i : firstLow;
    }
    SCOPED_TRACE(std::to_string(a) + ".." + std::to_string(b) + " at " + std::to_string(level));
    EXPECT_EQ(DiffRangeMax(a, b), mx);
    EXPECT_EQ(DiffRangeMin(a, b), mn);
    EXPECT_EQ(DiffFirstAtLeast(a, b, level), firstHigh);
    EXPECT_EQ(DiffLastAtLeast(a, b, level), lastHigh);
    EXPECT_EQ(DiffFirstAtMost(a, b, level), firstLow);
    EXPECT_EQ(DiffLastAtMost(a, b, level), lastLow);
  }
}
