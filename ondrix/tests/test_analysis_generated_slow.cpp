// The scan on generated traces with known truth: every event the noise lets be seen is found
// within a pulse length, nothing is found behind the fibre end, and the end lies within a pulse
// length of the true one.
#include <gtest/gtest.h>

#include "test_param_name.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/event_measure.h"
#include "core/events.h"
#include "test_event_list.h"
#include "test_trace_generator.h"

namespace {

class GeneratedTrace : public ::testing::TestWithParam<gen::Fibre> {};

TEST_P(GeneratedTrace, FindsWhatTheNoiseAllowsAndNothingBeyondTheEnd) {
  const gen::Fibre& f = GetParam();
  const gen::Run r = gen::ScanAndCompare(f);
  ASSERT_EQ(r.refused, 0) << "the scan refused the trace";
  const gen::Score& s = r.score;
  for (const std::string& note : s.notes) std::printf("  %s: %s\n", f.name, note.c_str());
  std::printf("  %s: truth", f.name);
  for (const gen::Truth& t : r.trace.events) std::printf(" %d", t.index);
  std::printf("\n  %s: found", f.name);
  for (const ondrix::EventRecord& e : r.events) std::printf(" %d%s", e.SampleIndex, e.Code == 7 ? "E" : e.Code == 8 ? "O" : e.Code == 5 ? "R" : "");
  std::printf("\n");
  EXPECT_EQ(s.beyondEnd, 0) << "events behind the fibre end";
  EXPECT_LE(s.extra, f.extrasAllowed) << "events the fibre does not have";
  // A row with a known shortfall says so and is held to the rules above only; the bench reports it.
  if (*f.shortfall) {
    std::printf("  %s: open: %s\n", f.name, f.shortfall);
    return;
  }
  for (int c = 0; c < int(gen::Class::Count); ++c)
    EXPECT_EQ(s.visibleFound[c], s.visible[c]) << gen::ClassName(gen::Class(c)) << " events missed";
  EXPECT_EQ(s.wrongKind, 0) << "reflections listed as steps or steps as reflections";
  if (r.trace.endIndex >= 0) {
    EXPECT_TRUE(s.endFound) << "the fibre end was not placed on the true end";
  } else {
    EXPECT_EQ(EndIndex(r.events), -1) << "an end placed on a fibre that goes on behind the trace";
  }
  if (f.lossToleranceDb > 0) {
    EXPECT_LE(s.worstLossError, f.lossToleranceDb) << "a loss measured off its truth";
  }
  // A loss or gain lies where the level starts to change, not where the receiver's smoothed edge
  // is steepest: on average within an eighth of a pulse (a sample and a half on coarse traces).
  if (s.stepsPlaced > 0) {
    EXPECT_LE(s.stepOffsets / s.stepsPlaced, std::max(1.5, r.trace.pulseSamples / 8.0)) << "steps placed off their edge";
  }
}

// The losses a scan measured are measured again from the events read back from a file (which
// keep no event's end): steps close together and steps on a reflection's tail find the ranges
// they were measured on in their markers.
TEST_P(GeneratedTrace, ReadBackEventsAreMeasuredAlike) {
  const gen::Fibre& f = GetParam();
  const gen::Generated g = gen::Generate(f);
  ondrix::TraceRecord* record = ondrix::AllocateTraceRecord();
  {
    ondrix::CDataObj bind(record);
    gen::LoadInto(record->Element, f, g);
    ASSERT_EQ(ondrix::BeginTraceScan(), 0);
    ondrix::FinishTraceScan();
    ondrix::TraceElement& el = record->Element;
    const uint16_t count = uint16_t(std::min<uint32_t>(el.DataPoints.NumberOfEvents, ondrix::kMaxEvents));
    std::vector<ondrix::EventRecord> readBack(el.Events, el.Events + count);
    for (ondrix::EventRecord& e : readBack) e.EndIndex = 0;
    // Measured as our own trace, whose events a re-measure measures again.
    el.DataPoints.TraceOrigin = 0;
    uint16_t n = count;
    ondrix::DetectEvents(readBack.data(), &n, ondrix::kRemeasure, -1);
    ASSERT_EQ(n, count);
    for (uint16_t k = 0; k < count; ++k) {
      if (el.Events[k].Code == ondrix::kCodeLoss || el.Events[k].Code == ondrix::kCodeGain) {
        EXPECT_EQ(readBack[k].InsertionLoss, el.Events[k].InsertionLoss) << "event at " << el.Events[k].SampleIndex;
      }
    }
  }
  ondrix::FreeTraceRecord(record);
}

INSTANTIATE_TEST_SUITE_P(Table, GeneratedTrace, ::testing::ValuesIn(gen::Table()), [](const auto& info) { return ParamName(info.param.name); });

// A lone small splice on plain fibre, long and short pulses, fine and coarse sampling: found
// within a pulse length where the noise lets it be seen, and the same fibre without it gets no
// event of its own.
struct LoneStep {
  const char* name;
  uint16_t wavelength, pulseNs;
  double metresPerSample;
  int32_t points;
  double dynamicDb, stepDb;
  uint64_t seed;
};

void PrintTo(const LoneStep& c, std::ostream* os) { *os << c.name; }

class LoneSplice : public ::testing::TestWithParam<LoneStep> {};

TEST_P(LoneSplice, FoundOnPlainFibreAndNothingWithout) {
  const LoneStep& c = GetParam();
  const double length = c.metresPerSample * c.points;
  for (const bool withSplice : {true, false}) {
    SCOPED_TRACE(withSplice ? "with the splice" : "plain fibre");
    gen::Fibre f{c.name, c.wavelength, c.pulseNs, c.metresPerSample, c.points, c.dynamicDb, {}, true, 0, 99, c.seed};
    if (withSplice) f.items.push_back({gen::Class::Splice, 0.4 * length, c.stepDb, 0});
    f.items.push_back({gen::Class::NonReflectiveEnd, 0.8 * length, 0, 0});
    const gen::Run r = gen::ScanAndCompare(f);
    ASSERT_EQ(r.refused, 0);
    const gen::Score& s = r.score;
    for (const std::string& note : s.notes) std::printf("  %s: %s\n", c.name, note.c_str());
    EXPECT_EQ(s.extra, 0) << "events the fibre does not have";
    EXPECT_EQ(s.beyondEnd, 0);
    const int splice = int(gen::Class::Splice);
    EXPECT_EQ(s.visible[splice], withSplice ? 1 : 0) << "the case no longer tests a visible splice";
    EXPECT_EQ(s.visibleFound[splice], s.visible[splice]) << "the splice was missed";
  }
}

const LoneStep kLoneSteps[] = {
    {"2.5us-1550-8m-0.1dB", 1550, 2500, 8.0, 12000, 28, 0.1, 31},
    {"2.5us-1550-8m-0.1dB-low", 1550, 2500, 8.0, 12000, 20, 0.1, 41},
    {"1us-1550-4m-0.1dB", 1550, 1000, 4.0, 16000, 26, 0.1, 32},
    {"1us-1550-4m-0.1dB-low", 1550, 1000, 4.0, 16000, 19, 0.1, 42},
    {"100ns-1310-1m-0.1dB", 1310, 100, 1.0, 30000, 26, 0.1, 33},
    {"100ns-1310-1m-0.1dB-low", 1310, 100, 1.0, 30000, 20, 0.1, 43},
    {"10us-1625-40m-0.2dB", 1625, 10000, 40.0, 4000, 34, 0.2, 34},
    {"20ns-1550-0.3m-0.15dB", 1550, 20, 0.3, 30000, 26, 0.15, 35},
    {"20ns-1550-0.3m-0.15dB-low", 1550, 20, 0.3, 30000, 20, 0.15, 45},
};

INSTANTIATE_TEST_SUITE_P(Table, LoneSplice, ::testing::ValuesIn(kLoneSteps), [](const auto& info) { return ParamName(info.param.name); });

// The receiver's time constant read off a trace's reflections lies near the generator's; a trace
// whose reflections all reach the receiver's ceiling gives none (the stand-in is kept).
struct Receiver {
  const char* name;
  uint16_t pulseNs;
  double metresPerSample;
  double responseNs;  // 0: half the pulse
  double saturationDb;
};

void PrintTo(const Receiver& c, std::ostream* os) { *os << c.name; }

class ReceiverResponse : public ::testing::TestWithParam<Receiver> {};

TEST_P(ReceiverResponse, MeasuredOnTheReflections) {
  const Receiver& c = GetParam();
  const double length = 4000.0 * std::max(1.0, c.metresPerSample);
  gen::Fibre f{c.name, 1550, c.pulseNs, c.metresPerSample, int32_t(1.25 * length / c.metresPerSample), 28, {},
               true, 0, c.saturationDb, 61};
  f.responseNs = c.responseNs;
  f.items = {{gen::Class::Reflection, 0.25 * length, 0.3, 40},
             {gen::Class::Reflection, 0.5 * length, 0.3, 45},
             {gen::Class::ReflectiveEnd, length, 0, 35}};
  const gen::Generated g = gen::Generate(f);
  const ondrix::ReceiverResponse r =
      ondrix::MeasureReceiverResponse(g.samples.data(), int32_t(g.samples.size()), g.pulseSamples);
  if (c.saturationDb < 10) {
    EXPECT_EQ(r.reflections, 0);
    EXPECT_EQ(r.tauSamples, 0.0);
    return;
  }
  EXPECT_GE(r.reflections, 2);
  EXPECT_NEAR(r.tauSamples, g.tauSamples, 0.1 * g.tauSamples) << "true " << g.tauSamples << " samples";
}

const Receiver kReceivers[] = {
    {"10ns-0.16m-fast", 10, 0.16, 4, 99},
    {"30ns-0.2m-half-pulse", 30, 0.2, 0, 99},
    {"100ns-1m-slow", 100, 1.0, 400, 99},
    {"1us-2m-slow", 1000, 2.0, 3000, 99},
    {"10us-40m-half-pulse", 10000, 40.0, 0, 99},
    {"1us-2m-clipped", 1000, 2.0, 0, 2},
};

INSTANTIATE_TEST_SUITE_P(Table, ReceiverResponse, ::testing::ValuesIn(kReceivers), [](const auto& info) { return ParamName(info.param.name); });

// Two connectors a few pulses apart: the second rises out of the first's tail, with no settled
// fibre between them to read a loss on. Each is placed at its own foot, and their losses, neither
// read off a receiver's tail, add up to both.
TEST(CloseReflections, EachAtItsFootAndTheirLossesAddUp) {
  struct Case {
    uint16_t pulseNs;
    double metresPerSample, apart;
  };
  for (const Case k : {Case{100, 1.0, 15}, Case{100, 1.0, 30}, Case{30, 0.25, 10}, Case{3, 0.05, 2}, Case{5, 0.1, 2},
                       Case{10, 0.2, 5}}) {
    const double at = 100.0 * k.pulseNs;
    const gen::Fibre f{"close-connectors", 1310, k.pulseNs, k.metresPerSample, int32_t(2.5 * at / k.metresPerSample), 24,
                       {{gen::Class::Reflection, at, 0.3, 45}, {gen::Class::Reflection, at + k.apart, 0.3, 45},
                        {gen::Class::ReflectiveEnd, 2 * at, 0, 30}},
                       true, 0, 99, 904};
    const gen::Run r = gen::ScanAndCompare(f);
    ASSERT_EQ(r.refused, 0);
    const std::string which = std::to_string(k.pulseNs) + " ns, " + std::to_string(int(k.apart)) + " m apart";
    std::vector<const ondrix::EventRecord*> pair;
    for (const ondrix::EventRecord& e : r.events)
      if (e.Code == 5 && e.SampleIndex > 0) pair.push_back(&e);
    ASSERT_EQ(pair.size(), 2u) << which;
    EXPECT_NEAR(pair[0]->SampleIndex, at / k.metresPerSample, 1) << which;
    EXPECT_NEAR(pair[1]->SampleIndex, (at + k.apart) / k.metresPerSample, 1) << which;
    EXPECT_GE(pair[0]->InsertionLoss, 0) << which;
    EXPECT_GE(pair[1]->InsertionLoss, 0) << which;
    EXPECT_NEAR((pair[0]->InsertionLoss + pair[1]->InsertionLoss) / 1000.0, 0.6, 0.05) << which;
  }
}

// A 0.3 dB connector and a 0.3 dB splice `pulses` pulses apart (the splice first or behind it),
// and the events the scan lists between the front and the end.
struct SpliceBesideAConnector {
  uint16_t pulseNs;
  double metresPerSample, pulses;
  bool spliceFirst;

  double At() const { return 50.0 * pulseNs; }
  double Apart() const { return pulses * pulseNs * 0.1022; }
  std::string Name() const {
    return std::to_string(pulseNs) + " ns, " + std::to_string(metresPerSample) + " m, " + std::to_string(pulses) +
           " pulses apart";
  }
  std::vector<ondrix::EventRecord> Scan() const {
    const gen::Item connector{gen::Class::Reflection, spliceFirst ? At() + Apart() : At(), 0.3, 45};
    const gen::Item splice{gen::Class::Splice, spliceFirst ? At() : At() + Apart(), 0.3, 0};
    std::vector<gen::Item> items = spliceFirst ? std::vector{splice, connector} : std::vector{connector, splice};
    items.push_back({gen::Class::ReflectiveEnd, 2 * At(), 0, 30});
    const gen::Fibre f{"splice-beside-a-connector", 1310, pulseNs, metresPerSample, int32_t(2.5 * At() / metresPerSample),
                       24, items, true, 0, 99, 907};
    const gen::Run r = gen::ScanAndCompare(f);
    std::vector<ondrix::EventRecord> between;
    if (r.refused != 0) return between;
    for (const ondrix::EventRecord& e : r.events)
      if (e.SampleIndex > 0 && e.Code != 7) between.push_back(e);
    return between;
  }
};

// A splice three or four pulses behind a connector, on the connector's receiver tail, where a
// pigtail is spliced behind a patch panel: the tail and the step, fitted together, show the
// splice clear of the noise, and each keeps its own loss (neither is read across the other).
TEST(CloseReflections, ASpliceOnAConnectorsTailKeepsItsOwnLoss) {
  const SpliceBesideAConnector behind[] = {{10, 0.1, 3, false}, {10, 0.1, 4, false}, {10, 0.2, 4, false}, {30, 0.25, 3, false}};
  for (const SpliceBesideAConnector& k : behind) {
    const std::vector<ondrix::EventRecord> pair = k.Scan();
    ASSERT_EQ(pair.size(), 2u) << k.Name();
    EXPECT_EQ(pair[0].Code, 5u) << k.Name();
    EXPECT_EQ(pair[1].Code, 2u) << k.Name();
    EXPECT_NEAR(pair[1].SampleIndex, (k.At() + k.Apart()) / k.metresPerSample, 2) << k.Name();
    EXPECT_NEAR(pair[0].InsertionLoss / 1000.0, 0.3, 0.03) << k.Name();
    EXPECT_NEAR(pair[1].InsertionLoss / 1000.0, 0.3, 0.03) << k.Name();
  }
}

// A splice two or three pulses before a connector, too close to it for its own fibre after it to
// tell it from the noise: whether or not it is listed, its loss is not lost, and the connector is
// found at its foot.
TEST(CloseReflections, ASpliceJustBeforeAConnectorKeepsItsLoss) {
  const SpliceBesideAConnector before[] = {{10, 0.1, 3, true}, {100, 0.5, 2, true}};
  for (const SpliceBesideAConnector& k : before) {
    const std::vector<ondrix::EventRecord> events = k.Scan();
    double total = 0;
    int connectors = 0;
    for (const ondrix::EventRecord& e : events) {
      total += e.InsertionLoss / 1000.0;
      if (e.Code != 5) continue;
      ++connectors;
      EXPECT_NEAR(e.SampleIndex, (k.At() + k.Apart()) / k.metresPerSample, 2) << k.Name();
    }
    EXPECT_EQ(connectors, 1) << k.Name();
    EXPECT_NEAR(total, 0.6, 0.03) << k.Name();
  }
}

// A big loss (a splitter, a crushed cable) on a 3 us pulse with a splice five pulses behind it:
// the receiver still trails the loss's light for several time constants after the pulse has
// passed, and the fibre the two are measured on starts behind that. Each keeps its own loss, and
// the splice reads no gain.
TEST(BigLoss, ASpliceAFewPulsesBehindKeepsItsOwnLoss) {
  for (const double loss : {3.0, 5.0, 7.0, 10.0}) {
    gen::Fibre f{"big-loss-then-a-splice", 1310, 3000, 8, 1125, 40,
                 {{gen::Class::Reflection, 1000, 0.3, 45}, {gen::Class::Splice, 3000, loss, 0},
                  {gen::Class::Splice, 4500, 0.2, 0}, {gen::Class::ReflectiveEnd, 6000, 0, 40}},
                 true, 0, 99, 911};
    f.endThreshold = 20000;
    const gen::Run r = gen::ScanAndCompare(f);
    ASSERT_EQ(r.refused, 0);
    std::vector<const ondrix::EventRecord*> steps;
    for (const ondrix::EventRecord& e : r.events)
      if (e.Code == 2 || e.Code == 3) steps.push_back(&e);
    ASSERT_EQ(steps.size(), 2u) << loss << " dB";
    EXPECT_NEAR(steps[0]->InsertionLoss / 1000.0, loss, 0.05) << loss << " dB";
    EXPECT_EQ(steps[1]->Code, 2u) << loss << " dB";
    EXPECT_NEAR(steps[1]->InsertionLoss / 1000.0, 0.2, 0.03) << loss << " dB";
  }
}

// A connector 51 samples (a pulse) off the ghost's place of the one before it, with a step found
// on its tail: it is no ghost, and neither it nor the connector before it loses its loss to it.
TEST(GhostPlace, AConnectorNearAGhostsPlaceKeepsTheLossesAround) {
  const gen::Fibre f{"5us-1550-9.93m-connector-near-a-ghost", 1550, 5000, 9.928124, 2376, 18.385755,
                     {{gen::Class::Reflection, 4584.198, 0.1633, 31.909}, {gen::Class::Reflection, 8668.564, 0.1861, 42.043},
                      {gen::Class::NonReflectiveEnd, 15316.372, 0, 0}},
                     true, 0, 5.00828, 1139};
  const gen::Run r = gen::ScanAndCompare(f);
  ASSERT_EQ(r.refused, 0);
  int near = 0;
  for (const ondrix::EventRecord& e : r.events) {
    if (e.Code == 7 || e.Code == 8 || e.SampleIndex < 400) continue;
    // The first connector, and whatever stands for the second (a pulse late as a splice).
    const double truth = e.SampleIndex < 700 ? 0.1633 : 0.1861;
    EXPECT_NEAR(e.InsertionLoss / 1000.0, truth, 0.05) << "event at " << e.SampleIndex;
    ++near;
  }
  EXPECT_EQ(near, 2);
}

// The ghost of a connector 27 samples from the front, read on that connector's tail as a gain:
// a ghost all the same, and no event.
TEST(GhostPlace, AGhostReadAsAGainIsNoEvent) {
  const gen::Fibre f{"300ns-1310-8.89m-ghost-read-as-a-gain", 1310, 300, 8.890486, 1568, 17.913653,
                     {{gen::Class::Reflection, 246.887, 0.2243, 36.641}, {gen::Class::Gain, 2227.387, 0.3807, 0},
                      {gen::Class::Gain, 3081.576, 0.1085, 0}, {gen::Class::Reflection, 4413.114, 0.8928, 34.297},
                      {gen::Class::Splice, 5942.119, 0.4346, 0}, {gen::Class::NonReflectiveEnd, 7683.494, 0, 0}},
                     true, 0, 99, 1190};
  const gen::Run r = gen::ScanAndCompare(f);
  ASSERT_EQ(r.refused, 0);
  const int ghost = 2 * 28, pulse = int(std::ceil(r.trace.pulseSamples));
  for (const ondrix::EventRecord& e : r.events)
    EXPECT_GT(std::abs(e.SampleIndex - ghost), pulse) << "an event at the ghost, " << e.SampleIndex;
  EXPECT_EQ(r.score.extra, 0);
}

// The ghost of a connector on nearly noise-free fibre, in the fibre fitted before a splice far
// behind it: that fibre's slope says nothing of the fibre after the ghost, which settles as fibre
// does, and no loss stands at the ghost.
TEST(GhostPlace, AGhostBendingTheFibreBeforeASpliceIsNoLoss) {
  const gen::Fibre f{"100ns-1625-0.21m-ghost-on-clean-fibre", 1625, 100, 0.20554871350973727, 238507, 25.331994816998328,
                     {{gen::Class::Reflection, 631.57936258043424, 0.27740484901870738, 48.600792260529929},
                      {gen::Class::Splice, 7312.7473927514138, 0.73691389749818081, 0},
                      {gen::Class::Splice, 10434.94446253121, 0.12129986677560084, 0},
                      {gen::Class::Splice, 12603.215705333578, 0.40609111948982851, 0},
                      {gen::Class::Reflection, 14944.221625851145, 0.20642396416344755, 35.247153509823669},
                      {gen::Class::NonReflectiveEnd, 25725.451798244107, 0, 0}},
                     true, 0, 99, 1085};
  const gen::Run r = gen::ScanAndCompare(f);
  ASSERT_EQ(r.refused, 0);
  EXPECT_EQ(r.score.extra, 0);
  EXPECT_EQ(r.score.visibleFound[int(gen::Class::Splice)], 3);
}

// A connector's ghost on a 3 ns trace whose connector is placed most of a pulse early: the
// ghost's place is off by twice that, and the ghost, with no loss of its own, still goes.
TEST(GhostPlace, TheGhostOfAConnectorPlacedEarlyIsNoEvent) {
  const gen::Fibre f{"3ns-850-0.09m-ghost-of-a-connector-placed-early", 850, 3, 0.087934357885344788, 23784,
                     28.334854007445028,
                     {{gen::Class::Splice, 104.39344846325254, 0.4655894511047351, 0},
                      {gen::Class::Reflection, 194.99584610137882, 0.78686131210458898, 30.772571016894634},
                      {gen::Class::Splice, 345.29698790871407, 0.69447647393287892, 0},
                      {gen::Class::Splice, 400.91836152621971, 0.52952157121814492, 0},
                      {gen::Class::Splice, 737.93028907443966, 0.48521068844630239, 0},
                      {gen::Class::ReflectiveEnd, 1464.5535461553218, 0, 38.083177982708534}},
                     true, 0, 99, 1176};
  const gen::Run r = gen::ScanAndCompare(f);
  ASSERT_EQ(r.refused, 0);
  EXPECT_EQ(r.score.extra, 0);
  EXPECT_EQ(r.score.visibleFound[int(gen::Class::Reflection)], 1);
}

// A connector clipped on the receiver's ceiling 7 m out, its ghost on the receiver's slow
// recovery from it: that recovery falls faster than any fibre, so no step is read under the
// ghost, and the ghost goes.
TEST(GhostPlace, AGhostOnAClippedConnectorsRecoveryIsNoStep) {
  const gen::Fibre f{"10ns-1550-0.05m-ghost-on-a-recovery", 1550, 10, 0.05, 40000, 25.217683662049229,
                     {{gen::Class::Reflection, 7.3367997198592274, 0.21868544183074956, 46.844147357556068},
                      {gen::Class::Reflection, 963.50108669570056, 0.89053427199321333, 52.461702106160786},
                      {gen::Class::NonReflectiveEnd, 1500, 0, 0}},
                     true, 0, 6.4189656736765439, 1056};
  const gen::Run r = gen::ScanAndCompare(f);
  ASSERT_EQ(r.refused, 0);
  EXPECT_EQ(r.score.extra, 0);
  EXPECT_EQ(r.score.visibleFound[int(gen::Class::Reflection)], 2);
}

// A faint end reflection on a long pulse, a few decibels over the noise: its top hardly rises off
// the fading backscatter, and the trace falls into the noise a pulse after the fibre ends. The
// end lies at the reflection's foot, not at that fall.
TEST(FibreEnd, AFaintEndReflectionEndsTheFibreAtItsFoot) {
  struct Case {
    uint16_t pulseNs;
    double reflectanceDb, dynamicDb;
  };
  const Case cases[] = {{20000, 38, 14}, {20000, 40, 14}, {20000, 42, 15}, {10000, 40, 14.5}, {10000, 44, 14.5}};
  for (const Case& k : cases)
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      const gen::Fibre f{"faint-end", 1550, k.pulseNs, 50, 2000, k.dynamicDb,
                         {{gen::Class::Splice, 15000, 0.5, 0}, {gen::Class::ReflectiveEnd, 50000, 0, k.reflectanceDb}},
                         true, 0, 99, 4000 + seed};
      const gen::Run r = gen::ScanAndCompare(f);
      ASSERT_EQ(r.refused, 0);
      const double snr = r.trace.events.back().snrDb;
      EXPECT_NEAR(EndIndex(r.events), r.trace.endIndex, r.trace.pulseSamples / 2)
          << k.pulseNs << " ns, -" << k.reflectanceDb << " dB, " << snr << " dB over the noise, seed " << seed;
    }
}

// Spikes of the noise on the last pulse of fibre before a non-reflective end lift single samples
// only, several to a window: no end reflection's rise, and the end stays where the fibre ends.
TEST(FibreEnd, SpikesOnTheLastFibreAreNoEndReflection) {
  const gen::Fibre f{"300ns-1310-3.74m-spikes-before-the-end", 1310, 300, 3.7421590255662425, 9537, 19.672187743943262,
                     {{gen::Class::Reflection, 1110.6251208397307, 0.65248127564929781, 49.48783082188892},
                      {gen::Class::Gain, 5310.0674040544418, 0.25560874089639601, 0},
                      {gen::Class::NonReflectiveEnd, 18468.655014869451, 0, 0}},
                     true, 29.546243719796575, 99, 1063};
  const gen::Run r = gen::ScanAndCompare(f);
  ASSERT_EQ(r.refused, 0);
  EXPECT_NEAR(EndIndex(r.events), r.trace.endIndex, r.trace.pulseSamples / 2);
}

// Noise spikes close before the next event leave too little fibre behind them for a line of their
// own, and a "reflection" the detection made of such a spike, or of nothing, is none: neither
// fibre holds a reflection but the front.
TEST(Spikes, CloseBeforeTheNextEventAreNoReflections) {
  const gen::Fibre fibres[] = {
      {"5us-1625-50m-spikes-before-the-end", 1625, 5000, 50, 1000, 13.235189755991554,
       {{gen::Class::Splice, 3880.2423345040843, 0.99770098881441438, 0},
        {gen::Class::Splice, 7964.6082473106244, 0.59206673351662054, 0},
        {gen::Class::ReflectiveEnd, 18385.100383396362, 0, 17.358773873735291}},
       true, 22.690300276096419, 99, 1068},
      {"500ns-1625-18.4m-nothing-before-the-end", 1625, 500, 18.410056925087723, 1963, 24.432238586172705,
       {{gen::Class::Splice, 1211.0734629769481, 0.78092445397824106, 0},
        {gen::Class::Splice, 4860.5196650640955, 0.97107725906387954, 0},
        {gen::Class::Gain, 7171.5550432251848, 0.12450227303987146, 0},
        {gen::Class::Splice, 14024.373421536984, 0.8279188858067198, 0},
        {gen::Class::Splice, 15535.489683285858, 0.75118039084897059, 0},
        {gen::Class::Gain, 19359.137394965554, 0.066842972493887154, 0},
        {gen::Class::Splice, 20334.293487234634, 0.33530888652251012, 0},
        {gen::Class::NonReflectiveEnd, 23314.315349055058, 0, 0}},
       true, 17.594093761972701, 3.5616691766360091, 1144},
  };
  for (const gen::Fibre& f : fibres) {
    const gen::Run r = gen::ScanAndCompare(f);
    ASSERT_EQ(r.refused, 0) << f.name;
    for (const ondrix::EventRecord& e : r.events)
      EXPECT_FALSE(e.Code == ondrix::kCodeReflective && e.SampleIndex > 0) << f.name << ": reflection at " << e.SampleIndex;
  }
}

// The generator itself: the truth it reports is on the trace it builds.
TEST(TraceGenerator, LevelsFollowTheTruth) {
  gen::Fibre f{"check", 1310, 100, 1.0, 20000, 30,
               {{gen::Class::Splice, 5000, 1.0, 0}, {gen::Class::NonReflectiveEnd, 12000, 0, 0}},
               false, 0, 99, 5};
  const gen::Generated g = gen::Generate(f);
  ASSERT_EQ(g.samples.size(), 20000u);
  ASSERT_EQ(g.events.size(), 2u);
  EXPECT_EQ(g.events[0].index, 5000);
  EXPECT_EQ(g.endIndex, 12000);
  auto mean = [&](int from, int to) {
    double s = 0;
    for (int i = from; i < to; ++i) s += g.samples[size_t(i)];
    return s / (to - from);
  };
  // 1 dB step plus 0.34 dB/km over the distance between the two windows' centres (0.4 km).
  const double step = (mean(4700, 4900) - mean(5150, 5350)) / 1000.0;
  EXPECT_NEAR(step, 1.0 + 0.34 * 0.45, 0.05);
  // Behind the end the trace is noise around the 10 dB floor, far below the backscatter.
  EXPECT_LT(mean(12500, 19000), mean(11000, 11900) - 10000.0);
  EXPECT_NEAR(mean(12500, 19000), 10000.0, 3000.0);
}

}  // namespace
