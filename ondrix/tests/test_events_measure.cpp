// Measurement of event lists on traces built through the exports: 2 m per sample, the
// backscatter falling one level unit per sample (0.5 dB/km), noise floor 5 dB.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/event_measure.h"
#include "analysis/measure.h"
#include "core/events.h"
#include "test_events_fixture.h"

using namespace ondrix;
using evtest::TraceTest;

namespace {

constexpr uint32_t kPoints = 20000;

evtest::TraceShape Shape(uint16_t wavelength = 1550) {
  evtest::TraceShape s;
  s.sampleDistance = 2000000;
  s.wavelength = wavelength;
  return s;
}

// An event at sample s fitted over 990 samples on each side.
EventRecord Ev(int32_t s, uint32_t code = kCodeLoss) {
  EventRecord e{};
  e.SampleIndex = s;
  e.Code = code;
  e.SpliceMarkers[0] = s - 1000;
  e.SpliceMarkers[1] = s - 10;
  e.SpliceMarkers[2] = s + 10;
  e.SpliceMarkers[3] = s + 1000;
  return e;
}

// Adds `delta` to every sample from `from` on.
void Step(std::vector<uint16_t>& s, uint32_t from, int32_t delta) {
  for (uint32_t i = from; i < s.size(); ++i) s[i] = uint16_t(int32_t(s[i]) + delta);
}

ScanTraceInfo& Scan() { return *CDataObj().GetAnalysisSection(); }

TEST_F(TraceTest, WithoutSamplesNothingIsMeasuredOrLost) {
  ASSERT_NE(evtest::MakeTrace({}, Shape()), 0u);
  EventRecord events[2] = {Ev(3000), Ev(9000)};
  events[0].InsertionLoss = 321;
  uint16_t count = 2;
  EXPECT_EQ(DetectEvents(events, &count, kRemeasure, -1), 0);
  EXPECT_EQ(events[0].InsertionLoss, 321);
  CEventTableObj store;
  store.StoreEvents(events, 2, nullptr);
  EXPECT_EQ(DetectAndStoreEvents(store.GetEvents(), &count, kRemeasure, -1), 0);
  EXPECT_EQ(store.GetNumberOfEvents(), 2);
}

TEST_F(TraceTest, CleanStepGivesItsLossPositionAndFibreAttenuation) {
  auto samples = evtest::Line(kPoints);
  Step(samples, 10000, -500);
  ASSERT_NE(evtest::MakeTrace(samples, Shape()), 0u);
  EventRecord e = Ev(10000);
  uint16_t count = 1;
  ASSERT_EQ(DetectEvents(&e, &count, kRemeasure, -1), 1);
  EXPECT_EQ(e.Position, 20000000);
  EXPECT_EQ(e.InsertionLoss, 500);
  EXPECT_EQ(e.Attenuation, 500);
  EXPECT_EQ(e.Code, kCodeLoss);
}

TEST_F(TraceTest, MeasuredLossSignDecidesLossOrGainOnOwnTracesOnly) {
  auto samples = evtest::Line(kPoints);
  Step(samples, 10000, +500);
  ASSERT_NE(evtest::MakeTrace(samples, Shape()), 0u);
  EventRecord e = Ev(10000);
  uint16_t count = 1;
  DetectEvents(&e, &count, kRemeasure, -1);
  EXPECT_EQ(e.InsertionLoss, -500);
  EXPECT_EQ(e.Code, kCodeGain);

  // Another maker's trace: positions are set, losses keep what the records had; the cumulative
  // loss, which other makers' files do not carry, is measured on the fibre before the event.
  const int32_t cumulative = e.CumulativeLoss;
  ASSERT_GT(cumulative, 0);
  CTraceObj().SetTraceOrigin(8);
  EventRecord foreign = Ev(10000);
  foreign.Attenuation = 55;
  foreign.CumulativeLoss = 777;
  foreign.Position = 1;
  count = 1;
  DetectEvents(&foreign, &count, kRemeasure, -1);
  EXPECT_EQ(foreign.Position, 20000000);
  EXPECT_EQ(foreign.Attenuation, 55);
  EXPECT_NEAR(foreign.CumulativeLoss, cumulative, 5);
  EXPECT_EQ(foreign.Code, kCodeLoss);
}

TEST_F(TraceTest, EndThresholdDeclaresTheEndInAScanOnly) {
  auto samples = evtest::Line(kPoints);
  Step(samples, 10000, -500);
  ASSERT_NE(evtest::MakeTrace(samples, Shape()), 0u);
  Scan().EndThreshold = 300;
  Scan().NonReflThreshold = 0;
  Scan().ReflectThreshold = 0;
  EventRecord list[3] = {Ev(3000), Ev(10000), Ev(15000)};

  EventRecord remeasured[3] = {list[0], list[1], list[2]};
  uint16_t count = 3;
  EXPECT_EQ(DetectEvents(remeasured, &count, kRemeasure, -1), 3);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(remeasured[1].Code, kCodeLoss);

  count = 3;
  EXPECT_EQ(DetectEvents(list, &count, kScanMeasure, -1), 2);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(list[1].Code, kCodeEnd);
  EXPECT_EQ(list[1].InsertionLoss, 500);
  EXPECT_EQ(list[1].Attenuation, 0);
}

TEST_F(TraceTest, LastEventInTheNoiseBecomesTheEndWithoutLoss) {
  auto samples = evtest::Line(kPoints);
  for (uint32_t i = 16000; i < kPoints; ++i) samples[i] = 3000;  // below the noise floor
  ASSERT_NE(evtest::MakeTrace(samples, Shape()), 0u);
  Scan().EndThreshold = 300;
  EventRecord list[2] = {Ev(3000), Ev(18000)};
  list[1].InsertionLoss = 1111;
  uint16_t count = 2;
  EXPECT_EQ(DetectEvents(list, &count, kScanMeasure, -1), 2);
  EXPECT_EQ(list[1].Code, kCodeEnd);
  EXPECT_EQ(list[1].InsertionLoss, 0);
}

TEST_F(TraceTest, AttenuationAboveOneDbPerKmIsTrustedOutsideTheBandOnly) {
  // 0.5 dB/km up to the event at sample 10000, 1.2 dB/km behind it.
  std::vector<uint16_t> samples(kPoints);
  for (uint32_t i = 0; i < kPoints; ++i)
    samples[i] = uint16_t(i < 10000 ? 40000 - int32_t(i) : 30000 - std::lround(2.4 * (i - 10000)));
  struct Case {
    uint16_t wavelength;
    int16_t low, high;
  };
  for (const Case& c : {Case{1310, 500, 500}, Case{850, 1195, 1205}}) {
    ASSERT_NE(evtest::MakeTrace(samples, Shape(c.wavelength)), 0u);
    EventRecord list[2] = {Ev(4000), Ev(10000)};
    uint16_t count = 2;
    DetectEvents(list, &count, kRemeasure, -1);
    EXPECT_EQ(list[0].Attenuation, 500) << c.wavelength;
    EXPECT_GE(list[1].Attenuation, c.low) << c.wavelength;
    EXPECT_LE(list[1].Attenuation, c.high) << c.wavelength;
  }
}

TEST_F(TraceTest, ReflectionAtTheStartTakesTheFrontConnectorValue) {
  ASSERT_NE(evtest::MakeTrace(evtest::Line(kPoints), Shape()), 0u);
  CDataObj().GetHardwareSection()->FrontConnectorRefl = 45000;
  EventRecord e = Ev(0, kCodeReflective);
  e.SpliceMarkers[0] = e.SpliceMarkers[1] = 0;
  e.ReflMarkers[2] = 3;
  uint16_t count = 1;
  DetectEvents(&e, &count, kRemeasure, -1);
  EXPECT_EQ(e.Reflectance, 45000);
}

TEST_F(TraceTest, StoredEventsAreReMeasuredWithTheStartLevelAndFibreEnd) {
  auto samples = evtest::Line(kPoints);
  Step(samples, 10000, -500);
  ASSERT_NE(evtest::MakeTrace(samples, Shape()), 0u);
  EventRecord list[2] = {Ev(3000), Ev(10000, kCodeEnd)};
  CEventTableObj store;
  store.StoreEvents(list, 2, nullptr);
  uint16_t count = 2;
  ASSERT_EQ(DetectAndStoreEvents(store.GetEvents(), &count, kRemeasure, -1), 0);
  ASSERT_EQ(store.GetNumberOfEvents(), 2);
  // The backscatter line extrapolated to sample 0 is the start level.
  EXPECT_EQ(Scan().StartLevelWord & 0xFFFF, 40000);
  EXPECT_EQ(store.GetEvents()[1].CumulativeLoss, 10000);
  EXPECT_EQ(Scan().FiberEndPosition, 20000000);
  EXPECT_EQ(Scan().EndToEndLoss, 10000);
}

// A loss, a gain and a loss 25 samples apart (5 pulse lengths), each level change spread over
// its edge of 8 samples as the pulse and the receiver spread it: the fibre between two of them
// is too short for a line, the group is measured on one line through it. A measurement of the
// events read back from a file (which keeps no event's end) measures them on the same stretches.
TEST_F(TraceTest, CloseStepsAreMeasuredTogetherAndAgainAfterReadingBack) {
  auto samples = evtest::Line(kPoints);
  const int32_t at[3] = {10000, 10025, 10050}, change[3] = {-96, 80, -120}, edge = 8;
  for (int k = 0; k < 3; ++k)
    for (int32_t i = 1; i <= edge; ++i) Step(samples, uint32_t(at[k] + i), change[k] / edge);
  ASSERT_NE(evtest::MakeTrace(samples, Shape()), 0u);
  // As the scan leaves them: each event ends behind its edge, its ranges squeezed by the others.
  EventRecord list[3];
  for (int k = 0; k < 3; ++k) {
    list[k] = Ev(at[k], change[k] < 0 ? kCodeLoss : kCodeGain);
    list[k].EndIndex = uint32_t(at[k] + edge);
    list[k].SpliceMarkers[1] = at[k] - 1;
    list[k].SpliceMarkers[2] = at[k] + 2;
    list[k].SpliceMarkers[3] = at[k] + 5;
  }
  list[0].SpliceMarkers[0] = at[0] - 1000;
  list[2].SpliceMarkers[3] = at[2] + 1000;
  for (int k = 1; k < 3; ++k) list[k].SpliceMarkers[0] = at[k - 1] + 2;
  uint16_t count = 3;
  ASSERT_EQ(DetectEvents(list, &count, kScanMeasure, -1), 3);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(list[k].InsertionLoss, -change[k], 2) << "event " << k;
  EventRecord readBack[3];
  for (int k = 0; k < 3; ++k) {
    readBack[k] = list[k];
    readBack[k].EndIndex = 0;
  }
  ASSERT_EQ(DetectEvents(readBack, &count, kRemeasure, -1), 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(readBack[k].InsertionLoss, list[k].InsertionLoss) << "event " << k;
}

TEST_F(TraceTest, StraightLineFitsExactly) {
  ASSERT_NE(evtest::MakeTrace(evtest::Line(kPoints, 60000, 200)), 0u);
  CMeasureObj measure;
  double slope = 0, correlation = 0;
  uint16_t level = 0;
  ASSERT_EQ(measure.LsaFit(100, 199, &slope, &level, CTraceObj().GetDataPoints(), &correlation), 0);
  EXPECT_DOUBLE_EQ(slope, -200.0);
  EXPECT_EQ(level, 60000 - 100 * 200);
  EXPECT_NEAR(correlation, -1.0, 1e-12);
}

TEST(SampleRanges, PercentileOfANoiseStretch) {
  std::vector<uint16_t> s = {9, 0, 3, 7, 1, 5, 0, 2, 8, 4, 6};
  const int32_t n = int32_t(s.size());
  EXPECT_EQ(AnyAboveLevel(s.data(), n, 0, n, 9), 0);
  EXPECT_EQ(AnyAboveLevel(s.data(), n, 0, n, 8), 1);
  EXPECT_EQ(AnyAboveLevel(s.data(), n, 4, 4, 100), 1);
  // One value in 2 %: the largest; anything above the level gives 0.
  EXPECT_EQ(TopPercentLevel(s.data(), n, 0, n, 9), 9);
  EXPECT_EQ(TopPercentLevel(s.data(), n, 0, n, 8), 0);
  EXPECT_EQ(TopPercentLevel(s.data(), n, 3, 5, 9), 0);
  std::vector<uint16_t> noise(200, 0);
  for (int i = 0; i < 200; i += 2) noise[i] = uint16_t(100 + i);  // 100 non-zero values
  EXPECT_EQ(TopPercentLevel(noise.data(), 200, 0, 200, 1000), 292);  // 4th largest
  std::vector<uint16_t> sparse(200, 0);
  sparse[10] = 50;
  sparse[20] = 40;
  EXPECT_EQ(TopPercentLevel(sparse.data(), 200, 0, 200, 1000), 40);  // fewer than 4: smallest
  // Ranges reaching past the samples read only inside them.
  EXPECT_EQ(MinSample(s.data(), n, 5, 50), 0);
  EXPECT_EQ(RangeMinimum(s.data(), n, -5, 3), 0);
  EXPECT_EQ(RangeMinimum(s.data(), n, 40, 50), 6);
}

}  // namespace
