// Placing events on their features: a loss or gain found anywhere inside the detection's windows
// moves to where the backscatter level starts to change, a reflection to its foot.
#include <gtest/gtest.h>

#include "test_param_name.h"

#include <cstdlib>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/detect.h"
#include "core/events.h"
#include "test_trace_generator.h"

using namespace ondrix;

namespace {

struct Case {
  const char* what;
  gen::Class cls;
  double lossDb;
  double reflectanceDb;
  int32_t offsetWindows;  // where the event record starts, in detection windows from the true place
};

class Placement : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override { FreeTraceRecord(record_); }
  TraceRecord* record_ = AllocateTraceRecord();
};

TEST_P(Placement, EventMovesOntoItsFeature) {
  const Case& c = GetParam();
  gen::Fibre f{"placement", 1310, 20, 0.25, 20000, 28,
               {{c.cls, 1500, c.lossDb, c.reflectanceDb}, {gen::Class::NonReflectiveEnd, 4000, 0, 0}},
               false, 0, 99, 7};
  const gen::Generated g = gen::Generate(f);
  CDataObj bind(record_);
  gen::LoadInto(record_->Element, f, g);
  ASSERT_EQ(PrepareAnalysis(-1), 0);
  const int32_t truth = g.events[0].index;
  const int32_t pulse = int32_t(g.pulseSamples + 0.5);
  const int32_t start = truth + c.offsetWindows * std::max(Detect.PulseWindow, pulse);
  EventRecord ev[2]{};
  const bool reflective = c.cls == gen::Class::Reflection;
  ev[0].Code = reflective ? kCodeReflective : c.cls == gen::Class::Gain ? kCodeGain : kCodeLoss;
  ev[0].SampleIndex = start;
  ev[0].EndIndex = uint32_t(start + 4 * pulse);
  ev[0].SpliceMarkers[0] = start - 600;
  ev[0].SpliceMarkers[1] = start - 2 * pulse;
  ev[0].SpliceMarkers[2] = start + 6 * pulse;
  ev[0].SpliceMarkers[3] = start + 600;
  if (reflective) {
    ev[0].ReflMarkers[0] = truth - 600;
    ev[0].ReflMarkers[1] = truth - 2 * pulse;
    int32_t peak = truth;
    for (int32_t i = truth; i < truth + 3 * pulse; ++i)
      if (g.samples[size_t(i)] > g.samples[size_t(peak)]) peak = i;
    ev[0].ReflMarkers[2] = peak;
  }
  ev[1].Code = kCodeEnd;
  ev[1].SampleIndex = g.endIndex;
  if (reflective)
    PlaceReflections(ev, 2);
  else
    PlaceStepEvents(ev, 2);
  EXPECT_LE(std::abs(ev[0].SampleIndex - truth), pulse) << c.what << ": placed at " << ev[0].SampleIndex
                                                         << " for " << truth << " from " << start;
  // The fit ranges stay on either side of the placed event.
  EXPECT_LE(ev[0].SpliceMarkers[1], ev[0].SampleIndex) << c.what;
  EXPECT_GE(ev[0].SpliceMarkers[2], ev[0].SampleIndex) << c.what;
  EXPECT_LT(ev[0].SpliceMarkers[0], ev[0].SpliceMarkers[1]) << c.what;
  EXPECT_LT(ev[0].SpliceMarkers[2], ev[0].SpliceMarkers[3]) << c.what;
}

const Case kCases[] = {
    {"loss found early", gen::Class::Splice, 0.3, 0, -8},
    {"loss found late", gen::Class::Splice, 0.3, 0, 6},
    {"small loss found early", gen::Class::Splice, 0.1, 0, -4},
    {"gain found early", gen::Class::Gain, 0.28, 0, -8},
    {"gain found late", gen::Class::Gain, 0.28, 0, 4},
    {"reflection found late", gen::Class::Reflection, 0.3, 45, 2},
};

INSTANTIATE_TEST_SUITE_P(Steps, Placement, ::testing::ValuesIn(kCases), [](const auto& info) { return ParamName(info.param.what); });

// A reflection the detection cut in two (its rise and its top, less than a pulse apart) is one
// reflection, from the first part's start to the second's end with the higher peak; a second
// reflection two pulses behind stays its own.
TEST(ReflectionParts, WithinAPulseAreOneReflection) {
  TraceRecord* record = AllocateTraceRecord();
  {
    gen::Fibre f{"parts", 1310, 20, 0.25, 20000, 28,
                 {{gen::Class::Reflection, 1500, 0.3, 40}, {gen::Class::Reflection, 1510, 0.3, 40},
                  {gen::Class::NonReflectiveEnd, 4000, 0, 0}},
                 false, 0, 99, 8};
    const gen::Generated g = gen::Generate(f);
    CDataObj bind(record);
    gen::LoadInto(record->Element, f, g);
    ASSERT_EQ(PrepareAnalysis(-1), 0);
    const int32_t first = g.events[0].index, second = g.events[1].index;
    const int32_t pulse = int32_t(g.pulseSamples + 0.5);
    ASSERT_GE(second - first, 2 * pulse) << "the second reflection lies two pulses behind";
    EventRecord ev[4]{};
    for (EventRecord& e : ev) e.Code = kCodeReflective;
    ev[0].SampleIndex = first;
    ev[0].EndIndex = uint32_t(first + pulse / 2);
    ev[0].ReflMarkers[2] = first + pulse / 2 - 1;
    ev[1].SampleIndex = first + pulse / 2;
    ev[1].EndIndex = uint32_t(first + 2 * pulse);
    ev[1].ReflMarkers[2] = first + pulse - 1;
    ev[1].SpliceMarkers[2] = first + 2 * pulse;
    ev[1].SpliceMarkers[3] = second - pulse;
    ev[2].SampleIndex = second;
    ev[2].EndIndex = uint32_t(second + 2 * pulse);
    ev[3].Code = kCodeEnd;
    ev[3].SampleIndex = g.endIndex;
    ASSERT_EQ(MergeReflectionsWithinAPulse(ev, 4), 3);
    EXPECT_EQ(ev[0].SampleIndex, first);
    EXPECT_EQ(ev[0].EndIndex, uint32_t(first + 2 * pulse));
    EXPECT_EQ(ev[0].ReflMarkers[2], first + pulse - 1) << "the higher peak, at the pulse's end";
    EXPECT_EQ(ev[0].SpliceMarkers[2], first + 2 * pulse);
    EXPECT_EQ(ev[0].SpliceMarkers[3], second - pulse);
    EXPECT_EQ(ev[1].SampleIndex, second);
    EXPECT_EQ(ev[2].Code, kCodeEnd);
  }
  FreeTraceRecord(record);
}

// On a pulse of a few samples the height over both fibres is a median of three samples, which
// two spikes can lift: a "step" that two spikes made, with no level change across it, stays a step
// (the scan then drops it as too small), where a connector becomes a reflection.
TEST(StepsAsReflections, TwoSpikesOnAShortPulseMakeNoReflection) {
  TraceRecord* record = AllocateTraceRecord();
  {
    gen::Fibre f{"spikes", 1310, 100, 2.0, 20000, 28, {{gen::Class::NonReflectiveEnd, 30000, 0, 0}}, false, 0, 99, 9};
    gen::Generated g = gen::Generate(f);
    const int32_t x = 5000, pulse = int32_t(g.pulseSamples + 0.5);
    ASSERT_LT(pulse / 2, 5) << "the case needs a pulse too short for a median of five";
    for (int32_t i : {x + 1, x + 2}) g.samples[size_t(i)] = uint16_t(g.samples[size_t(i)] + 3000);
    CDataObj bind(record);
    gen::LoadInto(record->Element, f, g);
    ASSERT_EQ(PrepareAnalysis(-1), 0);
    EventRecord ev[2]{};
    ev[0].Code = kCodeLoss;
    ev[0].SampleIndex = x;
    ev[0].EndIndex = uint32_t(x + pulse);
    ev[0].SpliceMarkers[0] = x - 300;
    ev[0].SpliceMarkers[1] = x - 1;
    ev[0].SpliceMarkers[2] = x + 2 * pulse;
    ev[0].SpliceMarkers[3] = x + 300;
    ev[1].Code = kCodeEnd;
    ev[1].SampleIndex = g.endIndex;
    ReflectionsFoundAsSteps(ev, 2);
    EXPECT_EQ(ev[0].Code, kCodeLoss) << "two spikes were taken for a reflected pulse";
  }
  FreeTraceRecord(record);
}

// A fall into the noise is where the trace leaves the fibre line and soon reaches the noise: a dip
// of the noise that comes back to the line is none.
TEST(FallIntoTheNoise, LeavesTheLineForGood) {
  const int32_t n = 3000, noise = 10000, fibre = 20000, dip = 1200, fall = 2000;
  std::vector<uint16_t> s(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) s[size_t(i)] = uint16_t(fibre - i / 100 + (i % 3) * 4);
  for (int32_t i = dip; i < dip + 12; ++i) s[size_t(i)] = uint16_t(s[size_t(i)] - 200);
  const int32_t tail = 20;  // samples the fall takes to reach the noise
  for (int32_t i = fall; i < n; ++i)
    s[size_t(i)] = uint16_t(i - fall < tail ? s[size_t(i)] - 50 - (i - fall) * (fibre - noise) / tail
                                            : noise - 500 + (i % 7) * 100);
  EXPECT_EQ(WhereTraceLeavesLine(s.data(), n, noise, 500, 1000, 1001, n - 1), dip) << "any departure";
  EXPECT_EQ(WhereTraceLeavesLine(s.data(), n, noise, 500, 1000, 1001, n - 1, 0, 60), fall) << "a fall";
}

}  // namespace
