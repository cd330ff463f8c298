// The scan of whole synthetic traces: events found, their codes, positions, losses and
// reflectances; determinism; refusals; long and two-pulse traces; re-measuring stored events.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "test_analysis_synth.h"

using namespace ondrix;
using synth::Kind;

namespace {

constexpr int32_t kWindow = 30;  // pulse window of the synthetic setup (100 ns, 0.5 m)

// One event the scan must report. The codes follow the features planted: 2 a loss, 3 a gain, 5 a
// reflection, 7 the fibre end, 8 the point where the signal is lost in the noise. Losses are in
// 0.001 dB, and a gain is a negative loss.
struct Expected {
  uint32_t code;
  int32_t index;
  int32_t loss;         // insertion loss, checked when `checkLoss`
  int32_t reflectance;  // checked when not 0
  bool checkLoss;
};

// Features to plant and the complete event list expected back, in trace order. A row that leaves
// out the last two fields gets 0.35 dB/km and no front reflection.
struct Scenario {
  const char* name;
  std::vector<synth::Feature> features;
  std::vector<Expected> events;
  double attenuation = 0.35;
  bool frontReflection = false;
};

// The start of a trace measured from the instrument is its front-connector event.
const Expected kFront{5, 0, 0, 45000, false};

// The test suite picks rows by index, so a row added here also needs the range in
// INSTANTIATE_TEST_SUITE_P raised. Reflectances are magnitudes: a higher peak gives a smaller
// number, 42060 for 9000 but 36000 for 12000. In the last row 10200 samples are 5.1 km, which at 5
// dB/km plus the 0.5 dB splice puts the signal 26 dB down, where code 8 is expected.
std::vector<Scenario> Scenarios() {
  return {
      {"splice_and_end",
       {{Kind::Loss, 3000, 500}, {Kind::End, 10000, 0}},
       {kFront, {2, 3000, 500, 0, true}, {7, 10000, 0, 0, false}}},
      {"connector",
       {{Kind::Reflection, 6000, 10000}, {Kind::End, 11000, 0}},
       {kFront, {5, 6000, 0, 40040, true}, {7, 11000, 0, 0, false}}},
      {"gain",
       {{Kind::Gain, 8000, 300}, {Kind::End, 12000, 0}},
       {kFront, {3, 8000, -300, 0, true}, {7, 12000, 0, 0, false}}},
      {"reflective_end",
       {{Kind::Loss, 4000, 700}, {Kind::ReflectiveEnd, 12000, 12000}},
       {kFront, {2, 4000, 700, 0, true}, {7, 12000, 0, 36000, false}}},
      {"front_reflection",
       {{Kind::Loss, 5000, 500}, {Kind::End, 9000, 0}},
       {kFront, {2, 5000, 500, 0, true}, {7, 9000, 0, 0, false}},
       0.35,
       true},
      {"close_reflections",
       {{Kind::Reflection, 5000, 9000}, {Kind::Reflection, 5080, 9000}, {Kind::End, 9000, 0}},
       {kFront, {5, 5000, 0, 42060, false}, {5, 5080, 0, 42060, false}, {7, 9000, 0, 0, false}}},
      {"into_the_noise",
       {{Kind::Loss, 3000, 500}},
       {{2, 3000, 500, 0, true}, {8, 10200, 0, 0, false}},
       5.0},
  };
}

struct Found {
  std::vector<EventRecord> events;
  ScanTraceInfo scan;
};

// Scans the whole trace and returns copies of its events and scan results, so a later scan of the
// same trace cannot change what a test has kept. Bind comes first because the scan works on the
// current element, and tests with several traces switch between them. The check is an EXPECT,
// since gtest's ASSERT cannot be used in a function that returns a value.
Found Scan(synth::Trace& t) {
  t.Bind();
  EXPECT_EQ(BeginTraceScan(), 0);
  FinishTraceScan();
  const TraceElement& el = t.Element();
  return {std::vector<EventRecord>(el.Events, el.Events + el.DataPoints.NumberOfEvents), el.Scan};
}

// One line of text for all events, shown by SCOPED_TRACE when a check fails.
std::string Describe(const std::vector<EventRecord>& events) {
  std::string s;
  for (const EventRecord& e : events)
    s += "[" + std::to_string(e.Code) + " @" + std::to_string(e.SampleIndex) + " il " +
         std::to_string(e.InsertionLoss) + " r " + std::to_string(e.Reflectance) + "] ";
  return s;
}

// The parameters are the index of a row in Scenarios() and the seed of the synthetic trace.
class AnalysisScenario : public ::testing::TestWithParam<std::tuple<size_t, uint64_t>> {};

TEST_P(AnalysisScenario, FindsTheEvents) {
  const Scenario sc = Scenarios()[std::get<0>(GetParam())];
  synth::Setup setup;
  setup.features = sc.features;
  setup.attenuation = sc.attenuation;
  setup.frontReflection = sc.frontReflection;
  setup.seed = std::get<1>(GetParam());
  synth::Trace t;
  t.Load(setup);
  const Found f = Scan(t);
  SCOPED_TRACE(std::string(sc.name) + ": " + Describe(f.events));
  // The loop below indexes both lists with the same k, so a different count has to end the test
  // here.
  ASSERT_EQ(f.events.size(), sc.events.size());
  for (size_t k = 0; k < sc.events.size(); ++k) {
    const Expected& x = sc.events[k];
    const EventRecord& e = f.events[k];
    // The unary plus hands gtest a temporary value instead of a reference to the field, which a
    // packed field or a bit-field could not give.
    EXPECT_EQ(+e.Code, x.code) << k;
    EXPECT_NEAR(+e.SampleIndex, x.index, kWindow) << k;
    // The position must follow exactly from the index found, not from the one planted. Sample
    // distances are in micrometres and positions in millimetres: 10000 x 500000 / 1000 = 5000000,
    // or 5 km. The product is 5e9 before the division, too large for 32 bits.
    EXPECT_EQ(+e.Position, int32_t(int64_t(+e.SampleIndex) * setup.sampleDistance / 1000)) << k;
    if (x.checkLoss) {
      EXPECT_NEAR(+e.InsertionLoss, x.loss, 60) << k;
    }
    if (x.reflectance) {
      EXPECT_NEAR(+e.Reflectance, x.reflectance, 500) << k;
    }
  }
  EXPECT_EQ(+f.scan.AnalysisValid, 1);
  const EventRecord& last = f.events.back();
  if (last.Code == 7) {
    EXPECT_EQ(+f.scan.FiberEndPosition, +last.Position);
    EXPECT_EQ(+f.scan.EndToEndLoss, +last.CumulativeLoss);
    // The loss to the end: fibre attenuation plus the steps before it, within 0.1 dB.
    double expected = sc.attenuation * last.Position / 1e6 * 1000.0;
    // Reflections add nothing to the sum. In splice_and_end an end at exactly 10000 gives 5 km x
    // 350 = 1750 plus 500 for the splice, so 2250 is expected.
    for (const synth::Feature& feat : sc.features) {
      if (feat.kind == Kind::Loss) expected += feat.size;
      if (feat.kind == Kind::Gain) expected -= feat.size;
    }
    EXPECT_NEAR(+last.CumulativeLoss, expected, 100);
  } else {
    // A trace whose signal only sinks into the noise has no fibre end, and its position stays 0.
    EXPECT_EQ(+f.scan.FiberEndPosition, 0);
  }
}

// Range leaves out its upper bound, so rows 0 to 6 each run with two seeds, 14 tests in all.
INSTANTIATE_TEST_SUITE_P(AnalysisSynthetic, AnalysisScenario,
                         ::testing::Combine(::testing::Range<size_t>(0, 7), ::testing::Values(1u, 77u)),
                         [](const auto& info) {
                           // gtest wants unique names of letters, digits and underscores, such as
                           // splice_and_end_seed77; the scenario names must keep to that.
                           return std::string(Scenarios()[std::get<0>(info.param)].name) + "_seed" +
                                  std::to_string(std::get<1>(info.param));
                         });

// Compares bytes, so fields no other test looks at must repeat too. The sizes are compared first,
// which keeps memcmp inside both lists.
bool SameEvents(const Found& a, const Found& b) {
  return a.events.size() == b.events.size() &&
         std::memcmp(a.events.data(), b.events.data(), a.events.size() * sizeof(EventRecord)) == 0 &&
         std::memcmp(&a.scan, &b.scan, sizeof a.scan) == 0;
}

TEST(AnalysisScan, RepeatedScansGiveTheSameTable) {
  synth::Setup a;
  a.features = {{Kind::Loss, 3000, 500}, {Kind::Reflection, 6000, 10000}, {Kind::Gain, 8000, 300},
                {Kind::ReflectiveEnd, 12000, 12000}};
  synth::Setup b;
  // A different pulse width, seed and set of features, so anything the scan kept from this trace
  // would be likely to show in the next scan of the first one.
  b.pulseWidth = 1000;
  b.seed = 9;
  b.features = {{Kind::Gain, 2500, 400}, {Kind::Reflection, 7000, 6000}, {Kind::End, 9000, 0}};
  synth::Trace ta, tb;
  ta.Load(a);
  tb.Load(b);
  const Found first = Scan(ta);
  ASSERT_TRUE(SameEvents(first, Scan(ta)));
  // Another trace scanned in between leaves nothing behind that changes the result.
  Scan(tb);
  EXPECT_TRUE(SameEvents(first, Scan(ta)));
}

TEST(AnalysisScan, NoiseOnlyTraceHasNoEvents) {
  synth::Setup s;
  // Without backscatter the samples hold no fibre, and the scan must succeed with an empty table
  // instead of reporting noise as events.
  s.startLevel = 0;
  synth::Trace t;
  t.Load(s);
  EXPECT_TRUE(Scan(t).events.empty());
}

// Instruments blank their dead zone to the noise: the fibre behind it is still searched.
TEST(AnalysisScan, BlankedFrontStillHasItsEvents) {
  synth::Setup s;
  s.features = {{Kind::Loss, 3000, 500}, {Kind::End, 10000, 0}};
  // The end is at 10000, so samples 12000 to 12399 used below hold only noise. The setup must keep
  // at least 12400 points.
  std::vector<uint16_t> samples = synth::Samples(s);
  // The first 400 samples take the level of the noise beyond the end.
  std::copy(samples.begin() + 12000, samples.begin() + 12400, samples.begin());
  synth::Trace t;
  t.Load(s, samples);
  const Found f = Scan(t);
  SCOPED_TRACE(Describe(f.events));
  // Only the two planted events are asked for. Whatever the scan reports at the edge of the
  // blanked part, near sample 400, is not judged.
  auto near = [&](int32_t index, uint32_t code) {
    return std::any_of(f.events.begin(), f.events.end(), [&](const EventRecord& e) {
      return e.Code == code && std::abs(e.SampleIndex - index) <= kWindow;
    });
  };
  EXPECT_TRUE(near(3000, 2));
  EXPECT_TRUE(near(10000, 7));
}

// Another maker's trace is measured like ours, with a noise floor from its own samples where
// the stored word lies above the whole trace or is missing.
TEST(AnalysisScan, OtherMakersTraceKeepsItsLosses) {
  synth::Setup s;
  s.features = {{Kind::Loss, 3000, 500}, {Kind::Reflection, 6000, 10000}, {Kind::End, 10000, 0}};
  synth::Trace own;
  own.Load(s);
  const Found mine = Scan(own);
  ASSERT_FALSE(mine.events.empty());
  // Both tables must end with the fibre end, because the end-to-end losses are compared below.
  ASSERT_EQ(+mine.events.back().Code, 7u);
  for (const uint16_t word : {uint16_t(60000), uint16_t(0), s.noiseFloor}) {
    synth::Trace other;
    other.Load(s);
    // Only the origin of the trace changes here. A maker code of 6 in the file is a different
    // field, and RefusedTracesKeepTheirEvents expects that one to be refused.
    other.Element().DataPoints.TraceOrigin = 6;
    other.Element().Hardware.NoiseFloor = word;
    const Found theirs = Scan(other);
    SCOPED_TRACE(std::to_string(word) + ": " + Describe(theirs.events));
    ASSERT_EQ(theirs.events.size(), mine.events.size());
    for (size_t k = 0; k < mine.events.size(); ++k) {
      EXPECT_EQ(+theirs.events[k].Code, +mine.events[k].Code) << k;
      // The end's loss is its fall into the noise, which depends on the floor.
      if (mine.events[k].Code != 7) {
        EXPECT_NEAR(+theirs.events[k].InsertionLoss, +mine.events[k].InsertionLoss, 60) << k;
      }
      EXPECT_NEAR(+theirs.events[k].CumulativeLoss, +mine.events[k].CumulativeLoss, 100) << k;
      EXPECT_NEAR(+theirs.events[k].Attenuation, +mine.events[k].Attenuation, 30) << k;
    }
    EXPECT_GT(+theirs.scan.EndToEndLoss, 0);
    EXPECT_NEAR(+theirs.scan.EndToEndLoss, +mine.scan.EndToEndLoss, 100);
  }
}

TEST(AnalysisScan, FindsEventsBeyondSample65535) {
  synth::Setup s;
  s.points = 300000;
  // At 0.35 dB/km the loss at sample 150000, 75 km out, would lie 26 dB down, about where
  // into_the_noise loses the signal. At 0.2 dB/km it is only 15 dB down.
  s.attenuation = 0.2;
  s.features = {{Kind::Loss, 3000, 500}, {Kind::Reflection, 70000, 8000}, {Kind::Loss, 150000, 700}};
  synth::Trace t;
  t.Load(s);
  const Found f = Scan(t);
  SCOPED_TRACE(Describe(f.events));
  // Indices cut to 16 bits would fail here: 70000 would come back as 4464.
  auto has = [&](uint32_t code, int32_t index) {
    for (const EventRecord& e : f.events)
      if (e.Code == code && std::abs(e.SampleIndex - index) <= kWindow) return true;
    return false;
  };
  EXPECT_TRUE(has(2, 3000));
  EXPECT_TRUE(has(5, 70000));
  EXPECT_TRUE(has(2, 150000));
}

TEST(AnalysisScan, RefusedTracesKeepTheirEvents) {
  // Each row spoils one setting of a good trace. The changes are lambdas without captures, which
  // convert to plain function pointers.
  struct Row {
    const char* what;
    void (*change)(TraceElement&);
    int16_t result;  // 0: analysed after all
  } rows[] = {
      {"other maker 6", [](TraceElement& e) { e.FileMakerCode = 6; }, 1},
      {"instrument kind 2", [](TraceElement& e) { e.Options.InstrumentKind = 2; }, 1},
      {"no pulse width", [](TraceElement& e) { e.Parameters.PulseWidth = 0; }, 1},
      {"no sample distance", [](TraceElement& e) { e.Parameters.Sections[0].SampleDistance = 0; }, 1},
      {"no refractive index", [](TraceElement& e) { e.Parameters.Sections[0].RefrIndex = 0; }, 1},
      // Our own trace without the instrument's analysis constants is damaged: refused.
      {"no bandwidth", [](TraceElement& e) { e.Hardware.Bandwidth = 0; }, 1},
      {"no maximum attenuation", [](TraceElement& e) { e.Hardware.MaxAttenuation = 0; }, 1},
      {"no detection factor", [](TraceElement& e) { e.Hardware.DetectionFactor = 0; }, 1},
      // Another maker's trace without them is analysed with an unnamed other maker's defaults.
      {"other maker without bandwidth",
       [](TraceElement& e) {
         e.DataPoints.TraceOrigin = 8;
         e.Hardware.Bandwidth = 0;
       },
       0},
  };
  synth::Setup s;
  s.features = {{Kind::Loss, 3000, 500}};
  for (const Row& r : rows) {
    synth::Trace t;
    t.Load(s);
    // Leftovers of an earlier analysis. A refusal must keep the events but clear AnalysisValid,
    // which is why it is set to 1 first.
    t.Element().DataPoints.NumberOfEvents = 3;
    t.Element().Events[0].Code = 2;
    t.Element().Scan.AnalysisValid = 1;
    r.change(t.Element());
    ASSERT_EQ(BeginTraceScan(), r.result) << r.what;
    if (r.result == 0) {
      FinishTraceScan();
      EXPECT_EQ(+t.Element().Scan.AnalysisValid, 1) << r.what;
      // An accepted trace gets a new table, so the checks for kept events do not apply to it.
      continue;
    }
    EXPECT_EQ(+t.Element().DataPoints.NumberOfEvents, 3) << r.what;
    EXPECT_EQ(+t.Element().Events[0].Code, 2u) << r.what;
    // The kept events are no analysis of this trace's any more.
    EXPECT_EQ(+t.Element().Scan.AnalysisValid, 0) << r.what;
  }
}

TEST(AnalysisScan, InstrumentKindZeroIsTheOwnInstrument) {
  synth::Setup s;
  synth::Trace t;
  t.Load(s);
  // Kind 0 is accepted, while RefusedTracesKeepTheirEvents expects kind 2 to be refused.
  t.Element().Options.InstrumentKind = 0;
  EXPECT_EQ(BeginTraceScan(), 0);
}

TEST(AnalysisScan, OtherMakersTraceUsesItsOwnSettings) {
  synth::Setup s;
  s.features = {{Kind::Loss, 3000, 500}, {Kind::End, 10000, 0}};
  synth::Trace t;
  t.Load(s);
  t.Element().FileMakerCode = 9;
  t.Element().DataPoints.TraceOrigin = 8;
  ASSERT_EQ(BeginTraceScan(), 0);
  // BeginTraceScan has filled the context by now, so the settings chosen for this origin can be
  // read before the scan is finished.
  EXPECT_EQ(Context().Bandwidth, 2000);
  EXPECT_EQ(Context().DetectionFactor, 60u);
  EXPECT_EQ(Context().MaxAttenuation, 1000u);
  FinishTraceScan();
  EXPECT_EQ(+t.Element().AnalysisOriginCode, 7u);
  EXPECT_EQ(+t.Element().ReanalysedFlag, 1u);
  EXPECT_GT(+t.Element().DataPoints.NumberOfEvents, 0);
}

TEST(AnalysisScan, TwoPulseTraces) {
  synth::Setup s;
  s.features = {{Kind::Loss, 3000, 500}, {Kind::Loss, 10000, 600}, {Kind::End, 14000, 0}};
  synth::Trace t;
  t.Load(s);
  // A split index at or beyond the points is one part.
  t.Element().Hardware.PulseSplitIndex = uint16_t(s.points);
  ASSERT_EQ(BeginTraceScan(), 0);
  EXPECT_EQ(Context().PartNumber, 0);
  // A real split: both parts are searched and the list is in trace order.
  t.Element().Hardware.PulseSplitIndex = 6000;
  ASSERT_EQ(BeginTraceScan(), 0);
  // Once both parts have been searched, the context covers the whole trace again: offset 0 and the
  // full point count.
  EXPECT_EQ(Context().PartNumber, 2);
  EXPECT_EQ(Context().PartOffset, 0u);
  EXPECT_EQ(Context().PointCount, s.points);
  bool second = false;
  // The list carries no count; an entry of type kCandidateEnd closes it.
  for (int k = 0; CandidateList[k].Type != kCandidateEnd; ++k) {
    if (k > 0) {
      EXPECT_LE(CandidateList[k - 1].StartIndex, CandidateList[k].StartIndex);
    }
    // Start indices count from the start of the trace, not of the part: the loss at 10000 must not
    // appear as 4000, its distance from the split.
    if (CandidateList[k].InSecondPart && std::abs(CandidateList[k].StartIndex - 10000) <= kWindow) second = true;
  }
  EXPECT_TRUE(second);
  FinishTraceScan();
  EXPECT_GT(+t.Element().DataPoints.NumberOfEvents, 1);
}

TEST(AnalysisScan, TinyTracesAreSafe) {
  for (int n : {1, 2, 5, 31, 64, 200, 700}) {
    synth::Setup s;
    s.points = n;
    synth::Trace t;
    t.Load(s);
    // Such a short trace may be refused or scanned; either way at most two events may be stored.
    if (BeginTraceScan() == 0) FinishTraceScan();
    EXPECT_LE(+t.Element().DataPoints.NumberOfEvents, 2) << n;
  }
}

TEST(AnalysisScan, FibreEndFieldsSkipATrailingOutOfRangeEvent) {
  synth::Trace t;
  EventRecord e[3]{};
  e[0].Code = 2;
  e[1].Code = 7;
  e[1].Position = 4000000;
  e[1].CumulativeLoss = 2100;
  e[2].Code = 8;
  // The last event has code 8, so the end is taken from the code 7 before it. Once that one
  // becomes an ordinary loss there is no end, and the position returns to 0. An empty list
  // likewise gives a loss of 0.
  scan::SetFiberEndInfo(e, 3, -1);
  EXPECT_EQ(+t.Element().Scan.FiberEndPosition, 4000000);
  EXPECT_EQ(+t.Element().Scan.EndToEndLoss, 2100);
  e[1].Code = 2;
  scan::SetFiberEndInfo(e, 3, -1);
  EXPECT_EQ(+t.Element().Scan.FiberEndPosition, 0);
  scan::SetFiberEndInfo(e, 0, -1);
  EXPECT_EQ(+t.Element().Scan.EndToEndLoss, 0);
}

TEST(AnalysisScan, RecalculationMeasuresWithoutDropping) {
  synth::Setup s;
  s.features = {{Kind::Loss, 3000, 500}, {Kind::Gain, 6000, 300}, {Kind::End, 10000, 0}};
  synth::Trace t;
  t.Load(s);
  const Found f = Scan(t);
  // The front event comes first, so index 1 is the loss and index 2 the gain in the lines below.
  ASSERT_EQ(f.events.size(), 4u);
  TraceElement& el = t.Element();
  el.Events[1].InsertionLoss = 0;
  el.Events[2].Attenuation = 0;
  // A threshold of 5 dB is far above the 0.5 dB loss, which would be dropped if thresholds counted
  // here.
  el.Scan.NonReflThreshold = 5000;  // mode 0 ignores the thresholds
  EXPECT_EQ(RecalculateStoredEvents(), 0);
  EXPECT_EQ(+el.DataPoints.NumberOfEvents, 4);
  EXPECT_NEAR(+el.Events[1].InsertionLoss, 500, 60);
  // f.events is a copy from before the field was cleared, so this asks for exactly the value of
  // the first scan.
  EXPECT_EQ(+el.Events[2].Attenuation, +f.events[2].Attenuation);
}

TEST(AnalysisScan, HandAddedOutOfRangeEventGetsItsOwnMarkers) {
  synth::Setup s;
  s.features = {{Kind::Loss, 3000, 500}, {Kind::End, 10000, 0}};
  synth::Trace t;
  t.Load(s);
  Scan(t);
  TraceElement& el = t.Element();
  const int n = el.DataPoints.NumberOfEvents;
  ASSERT_LT(n, kMaxEvents);
  EventRecord& added = el.Events[n];
  added = EventRecord{};
  added.Code = 8;
  added.Flags = 0x1;
  added.SampleIndex = 15000;
  // The markers start at 1, 0, 0 and 0, so 15000 in all four can only come from the recalculation.
  // The event itself lies behind the fibre end at 10000.
  added.SpliceMarkers[0] = 1;
  // The count is raised by one so that the recalculation includes the new record.
  el.DataPoints.NumberOfEvents = uint16_t(n + 1);
  const EventRecord before = el.Events[1];
  RecalculateAuxMarkers();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(+added.SpliceMarkers[k], 15000);
  // The loss found by the scan keeps its marker; adding an event must not move those of the
  // others.
  EXPECT_EQ(+el.Events[1].SpliceMarkers[1], +before.SpliceMarkers[1]);
}

}  // namespace

namespace {

TEST(AnalysisScan, TotalFiberInfoFromTheOffset) {
  synth::Setup s;
  s.features = {{Kind::Loss, 3000, 500}, {Kind::End, 10000, 0}};
  synth::Trace t;
  t.Load(s);
  const Found f = Scan(t);
  ASSERT_EQ(f.events.size(), 3u);
  OtdrTotalFiberInfo info{};
  FillTotalFiberInfo(&info);
  EXPECT_EQ(+info.TotalLength, +f.scan.FiberEndPosition);
  EXPECT_EQ(+info.TotalLoss, +f.scan.EndToEndLoss);
  // Over the whole fibre this is 2250 / 5 = 450 per km, the splice included.
  EXPECT_NEAR(+info.TotalAttenuation, 350 + 500.0 / 5.0, 20);  // 0.35 dB/km and 0.5 dB over 5 km
  EXPECT_EQ(+info.TotalNumOfEvents, 3);
  // An offset behind the front event: one event fewer, loss counted from the offset.
  t.Element().DataPoints.HorizontalOffset = 1000000;  // 1 km
  FillTotalFiberInfo(&info);
  EXPECT_EQ(+info.TotalNumOfEvents, 2);
  EXPECT_EQ(+info.TotalLength, f.scan.FiberEndPosition - 1000000);
  // The first kilometre takes 0.35 dB with it, so about 2250 - 350 = 1900 remains.
  EXPECT_NEAR(+info.TotalLoss, f.scan.EndToEndLoss - 350, 30);
}

TEST(AnalysisScan, MeasuringWithoutSamplesKeepsTheEvents) {
  // Nothing is loaded, so there are no samples to measure. Both calls must still return 0 and
  // leave the two events written by hand in place.
  synth::Trace t;
  TraceElement& el = t.Element();
  el.DataPoints.NumberOfEvents = 2;
  el.Events[0].Code = 2;
  el.Events[1].Code = 7;
  uint16_t n = 2;
  EXPECT_EQ(scan::DetectAndStoreEvents(el.Events, &n, 0, -1), 0);
  EXPECT_EQ(+el.DataPoints.NumberOfEvents, 2);
  EXPECT_EQ(RecalculateStoredEvents(), 0);
  EXPECT_EQ(+el.Events[1].Code, 7u);
}

}  // namespace
