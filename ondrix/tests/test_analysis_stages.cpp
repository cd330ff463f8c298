// Scan stages on hand-made candidate lists: clean-up, event records with their fit ranges, start
// refinement, and the measurement rules of the stored events.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/analysis.h"
#include "test_analysis_synth.h"
#include "test_param_name.h"

using namespace ondrix;
using synth::Kind;

namespace {

class AnalysisStageTest : public ::testing::Test {
 protected:
  // A clean trace prepared for analysis; the tests then write their own candidate list.
  void Prepare(const synth::Setup& s) {
    trace.Load(s);
    ASSERT_EQ(PrepareAnalysis(-1), 0);
  }
  void Prepare(const synth::Setup& s, const std::vector<uint16_t>& samples) {
    trace.Load(s, samples);
    ASSERT_EQ(PrepareAnalysis(-1), 0);
  }
  static void SetCandidates(std::initializer_list<CandidateEntry> list) {
    int k = 0;
    for (const CandidateEntry& c : list) CandidateList[k++] = c;
    CandidateList[k].Type = kCandidateEnd;
  }
  static int Count() {
    int n = 0;
    while (CandidateList[n].Type != kCandidateEnd) ++n;
    return n;
  }
  synth::Setup setup;
  synth::Trace trace;
  EventRecord ev[kMaxEvents];
};

TEST_F(AnalysisStageTest, GainAfterReflectionOnRisingTraceIsDropped) {
  std::vector<uint16_t> s(8000);
  for (int i = 0; i < 8000; ++i) s[i] = uint16_t(i < 2000 ? 40000 - i / 10 : 39800 + (i - 2000) / 10);
  Prepare(setup, s);
  SetCandidates({{3, 0, 0, 1000, 1060}, {2, 0, 0, 1900, 1930}, {1, 0, 0, 4000, 4030}});
  RemoveBogusEvents();
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(CandidateList[1].Type, kCandidateLoss);
  // A gain after a loss stays, and so does one on falling fibre.
  SetCandidates({{1, 0, 0, 1000, 1060}, {2, 0, 0, 1900, 1930}});
  RemoveBogusEvents();
  EXPECT_EQ(Count(), 2);
}

TEST_F(AnalysisStageTest, EventRecordsFromCandidates) {
  Prepare(setup);
  SetCandidates({});
  EXPECT_EQ(BuildEventRecords(ev, -1), 0);

  SetCandidates({{1, 0, 0, 100, 130},      // first: range before starts at 0
                 {1, 0, 0, 120, 140},      // overlaps the previous one: skipped
                 {2, 0, 0, 3000, 3030},
                 {4, 0, 0, 5000, 5000},    // noise reached
                 {3, 4, 0, 7000, 7100},    // fibre end
                 {1, 0, 0, 9000, 9030}});  // behind the end: no record
  ASSERT_EQ(BuildEventRecords(ev, -1), 4);
  EXPECT_EQ(+ev[0].Code, 2u);
  EXPECT_EQ(+ev[0].SpliceMarkers[0], 0);
  EXPECT_EQ(+ev[0].Flags, 0x20u);
  EXPECT_EQ(+ev[1].Code, 3u);
  EXPECT_EQ(+ev[1].SampleIndex, 3000);
  EXPECT_EQ(+ev[2].Code, 8u);
  EXPECT_EQ(+ev[2].Flags, 0x10u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(+ev[2].SpliceMarkers[k], 5000);
  EXPECT_EQ(+ev[3].Code, 7u);
  EXPECT_EQ(+ev[3].Flags, 0x8u | 0x20u | 0x40u);
  EXPECT_EQ(+ev[3].EndIndex, 7100u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_GE(+ev[1].SpliceMarkers[k], 0);
    EXPECT_LT(+ev[1].SpliceMarkers[k], setup.points);
  }
  EXPECT_LT(+ev[1].SpliceMarkers[1], 3000);
  EXPECT_GT(+ev[1].SpliceMarkers[2], 3000);
}

TEST_F(AnalysisStageTest, CloseReflectionsShareTheRangeBefore) {
  setup.features = {{Kind::Reflection, 4000, 9000}, {Kind::Reflection, 4070, 9000}};
  Prepare(setup);
  SetCandidates({{3, 0, 0, 4000, 4060}, {3, 0, 0, 4070, 4120}});
  ASSERT_EQ(BuildEventRecords(ev, -1), 2);
  EXPECT_EQ(+ev[1].SpliceMarkers[0], +ev[0].SpliceMarkers[0]);
  EXPECT_EQ(+ev[1].SpliceMarkers[1], +ev[0].SpliceMarkers[1]);
  EXPECT_EQ(+ev[0].ReflMarkers[0], +ev[0].SpliceMarkers[0]);
  EXPECT_GT(+ev[0].ReflMarkers[2], 4000);
  EXPECT_LT(+ev[0].ReflMarkers[2], 4060);
  EXPECT_EQ(+ev[0].Flags & 0x100u, 0u);  // no saturation level for this origin
}

TEST_F(AnalysisStageTest, SaturatedReflection) {
  setup.features = {{Kind::Reflection, 4000, 20000}};
  trace.Load(setup);
  trace.Element().Hardware.SaturationWord = 50000;  // origin 0: the word itself
  ASSERT_EQ(PrepareAnalysis(-1), 0);
  EXPECT_EQ(SaturationLevel(), 50000);
  SetCandidates({{3, 0, 0, 4000, 4060}});
  ASSERT_EQ(BuildEventRecords(ev, -1), 1);
  EXPECT_EQ(+ev[0].Flags & 0x100u, 0x100u);
}

TEST_F(AnalysisStageTest, StartRefinementOnlyForShortPulses) {
  std::vector<uint16_t> s(2000, 30000);
  for (int i = 1000; i < 1010; ++i) s[i] = uint16_t(30000 + (i - 999) * 1500);
  for (int i = 1010; i < 1030; ++i) s[i] = 45000;
  int32_t x = 0;
  const uint32_t d = 50000;  // 5 cm per sample
  EXPECT_EQ(RefineEventStart(900, 990, 1015, d, 10, s.data(), 1004, &x, 2000), 0);
  EXPECT_NEAR(x, 1000, 2);
  EXPECT_EQ(RefineEventStart(900, 990, 1015, d, 31, s.data(), 1004, &x, 2000), -1);
  EXPECT_EQ(x, 1004);
  EXPECT_EQ(RefineEventStart(900, 990, 1015, 90001, 10, s.data(), 1004, &x, 2000), -2);
  EXPECT_EQ(RefineEventStart(900, 990, 1015, d, 10, s.data(), 30, &x, 2000), -4);
  s[1015] = 39999;  // 9.999 dB above the end of the fit range
  EXPECT_EQ(RefineEventStart(900, 990, 1015, d, 10, s.data(), 1004, &x, 2000), -3);
  EXPECT_EQ(RefineEventStart(900, 990, 1015, d, 10, s.data(), 1004, &x, 1012), -3);  // peak outside
}

class AnalysisMeasureTest : public AnalysisStageTest {
 protected:
  // Runs the measurement on copies of the records and returns the kept events.
  std::vector<EventRecord> Measure(std::vector<EventRecord> events, uint16_t mode) {
    uint16_t n = uint16_t(events.size());
    const uint16_t kept = scan::DetectEvents(events.data(), &n, mode, -1);
    events.resize(kept);
    return events;
  }
  // The event records of the scan of the loaded trace, before their measurement.
  std::vector<EventRecord> Records() {
    trace.Bind();
    EXPECT_EQ(PrepareAnalysis(-1), 0);
    RemoveBogusEvents();
    const uint16_t n = BuildEventRecords(ev, -1);
    return std::vector<EventRecord>(ev, ev + n);
  }
  static const EventRecord* Near(const std::vector<EventRecord>& events, int32_t index) {
    for (const EventRecord& e : events)
      if (std::abs(e.SampleIndex - index) <= 30) return &e;
    return nullptr;
  }
};

TEST_F(AnalysisMeasureTest, ThresholdsDropSmallEventsOnlyInAScan) {
  setup.features = {{Kind::Loss, 3000, 500}, {Kind::Loss, 6000, 150}, {Kind::End, 10000, 0}};
  trace.Load(setup);
  const auto records = Records();
  ASSERT_NE(Near(records, 6000), nullptr);
  trace.Element().Scan.NonReflThreshold = 300;
  const auto scanned = Measure(records, 1);
  EXPECT_EQ(Near(scanned, 6000), nullptr);  // the 0.15 dB loss goes
  ASSERT_NE(Near(scanned, 3000), nullptr);
  EXPECT_EQ(+scanned.back().Code, 7u);
  // Re-measuring keeps every event and declares no end.
  const auto again = Measure(records, 0);
  EXPECT_EQ(again.size(), records.size());
  EXPECT_NEAR(+Near(again, 6000)->InsertionLoss, 150, 60);
}

TEST_F(AnalysisMeasureTest, LossAboveTheEndThresholdEndsTheFibre) {
  setup.features = {{Kind::Loss, 3000, 5000}, {Kind::Loss, 7000, 500}, {Kind::End, 10000, 0}};
  trace.Load(setup);
  const auto records = Records();
  ASSERT_NE(Near(records, 7000), nullptr);
  trace.Element().Scan.EndThreshold = 3000;
  const auto kept = Measure(records, 1);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(+kept[1].Code, 7u);
  EXPECT_NEAR(+kept[1].SampleIndex, 3000, 30);
}

TEST_F(AnalysisMeasureTest, LossAndGainCodesFollowTheSign) {
  setup.features = {{Kind::Gain, 3000, 400}, {Kind::End, 10000, 0}};
  trace.Load(setup);
  auto records = Records();
  ASSERT_GE(records.size(), 2u);
  ASSERT_NEAR(+records[1].SampleIndex, 3000, 30);
  records[1].Code = 2;  // called a loss, measured as a gain
  auto kept = Measure(records, 0);
  EXPECT_EQ(+kept[1].Code, 3u);
  EXPECT_NEAR(+kept[1].InsertionLoss, -400, 60);
  // Another maker's trace keeps the codes it had.
  trace.Element().DataPoints.TraceOrigin = 8;
  records[1].Code = 2;
  kept = Measure(records, 0);
  EXPECT_EQ(+kept[1].Code, 2u);
  EXPECT_EQ(+kept[1].Position, int32_t(int64_t(+kept[1].SampleIndex) * setup.sampleDistance / 1000));
}

TEST_F(AnalysisMeasureTest, SteepAttenuationIsReplacedInTheBand) {
  setup.attenuation = 1.2;
  setup.features = {{Kind::Loss, 2000, 500}, {Kind::Loss, 5000, 500}, {Kind::End, 9000, 0}};
  trace.Load(setup);
  const auto records = Records();
  ASSERT_NE(Near(records, 5000), nullptr);
  auto kept = Measure(records, 0);
  // 1.2 dB/km at 1310 nm is not believed: the event before gives its value.
  const EventRecord* second = Near(kept, 5000);
  EXPECT_EQ(+second->Attenuation, +(second - 1)->Attenuation);
  trace.Element().Parameters.WaveLength = 850;
  kept = Measure(records, 0);
  EXPECT_NEAR(+Near(kept, 5000)->Attenuation, 1200, 30);
}

}  // namespace

namespace {

// The noise level read from another maker's trace: a fibre falling into a floor of noise, shown
// as the instrument shows it (5 log10 of the absolute power).
struct NoiseFloorCase {
  const char* name;
  double spikesPerKSample;  // impulses of 10 to 30 times the noise rms
  double clippedShare;      // share of floor samples the instrument shows as 0
  // The instrument takes the noise's mean off and shows every sample at or below zero power as
  // 0: about half the floor samples.
  bool zeroMean = false;
};

// Noise rms at level 10,000.
const double kNoiseRms = std::pow(10.0, 10000.0 / 5000.0);

// The level read for that noise where its top hundredth stands z times its rms: that top plus
// the 1.8 dB margin.
double NoiseLevelAt(double z) { return 10000.0 + 5000.0 * std::log10(z) + 1800.0; }

std::vector<uint16_t> FibreIntoNoise(const NoiseFloorCase& c) {
  // The plain noise is the same in every case; spikes and clipping come from a source of their own.
  synth::Noise noise(7), spikes(11);
  const int32_t n = 20000;
  const double sigma = kNoiseRms;
  std::vector<uint16_t> s(size_t(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    // 10 dB of fibre over the noise up to its end halfway.
    const double fibre = i < n / 2 ? std::pow(10.0, (30000.0 - i) / 5000.0) : 0.0;
    double v = fibre + sigma * noise.Normal();
    if (!c.zeroMean) v = std::fabs(v);
    if (spikes.Uniform() < c.spikesPerKSample / 1000.0) v += sigma * (10.0 + 20.0 * spikes.Uniform());
    const bool clipped = i >= n / 2 && spikes.Uniform() < c.clippedShare;
    s[size_t(i)] = clipped ? 0 : synth::Shown(v);
  }
  return s;
}

void PrintTo(const NoiseFloorCase& c, std::ostream* os) { *os << c.name; }

class NoiseFloorEstimate : public ::testing::TestWithParam<NoiseFloorCase> {};

// Spikes in the floor leave the noise level where the plain noise puts it; a floor the instrument
// clips to 0 but for its peaks keeps the level of the peaks.
TEST_P(NoiseFloorEstimate, FollowsThePlainNoiseNotItsSpikes) {
  const NoiseFloorCase& c = GetParam();
  const NoiseFloorCase plain{"plain", 0, c.clippedShare, c.zeroMean};
  const std::vector<uint16_t> with = FibreIntoNoise(c), without = FibreIntoNoise(plain);
  const int32_t level = ondrix::NoiseByWindow(with.data(), int32_t(with.size()));
  const int32_t reference = ondrix::NoiseByWindow(without.data(), int32_t(without.size()));
  // The plain noise tops out a few dB above its rms level (10,000) and far below the fibre.
  EXPECT_GT(reference, 11000);
  EXPECT_LT(reference, 16000);
  // A tenth of a dB is the spread of the top of plain noise between stretches of it.
  EXPECT_NEAR(level, reference, 300) << "spikes moved the noise level";
}

const NoiseFloorCase kNoiseFloors[] = {
    {"sparse-spikes", 3, 0},
    {"spikes", 8, 0},
    {"dense-spikes", 30, 0},
    {"clipped-floor-with-spikes", 3, 0.9},
    {"zero-mean-floor-with-dense-spikes", 30, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Floors, NoiseFloorEstimate, ::testing::ValuesIn(kNoiseFloors), [](const auto& info) { return ParamName(info.param.name); });

// Noise that wanders over twenty samples behind the fibre of a short trace: the stretch read for
// its level holds few independent samples of it at the length that serves white noise. Its level
// stays within a dB of the level the noise reaches (its top hundredth plus the 1.8 dB margin), on
// a floor shown as the absolute power and on one the instrument clips at zero power alike.
TEST(NoiseFloorEstimate, WanderingNoiseOnAShortTraceReadsItsTop) {
  const double rho = std::exp(-1.0 / 20.0);
  for (const bool clipped : {false, true}) {
    // The top hundredth of the noise: |z| > 2.576 shown as absolute power, z > 2.326 clipped.
    const double top = NoiseLevelAt(clipped ? 2.326 : 2.576);
    for (uint64_t seed = 1; seed <= 8; ++seed) {
      synth::Noise noise(seed);
      const int32_t n = 2000;
      std::vector<uint16_t> s(static_cast<size_t>(n));
      double wander = noise.Normal();
      for (int32_t i = 0; i < n; ++i) {
        wander = rho * wander + std::sqrt(1.0 - rho * rho) * noise.Normal();
        // 10 dB of fibre over the noise up to its end at a quarter of the trace.
        const double fibre = i < n / 4 ? std::pow(10.0, (30000.0 - 4.0 * i) / 5000.0) : 0.0;
        double v = fibre + kNoiseRms * wander;
        if (!clipped) v = std::fabs(v);
        s[size_t(i)] = synth::Shown(v);
      }
      EXPECT_NEAR(ondrix::NoiseByWindow(s.data(), n), top, 1000.0) << (clipped ? "clipped" : "absolute") << " seed " << seed;
    }
  }
}

// A floor the instrument clips at zero power, shown flat: where the trace lies flat on it for
// longer than the stretch read for the noise, that stretch holds nothing of the noise's top, and
// the level is read on behind it, where the noise rises off the floor. A stretch flat on the floor
// before the fibre (a blanked start) holds no noise either, and the fibre behind it is none.
TEST(NoiseFloorEstimate, AFlatStretchOnTheFloorIsReadOnIntoTheNoiseNotTheFibre) {
  const double rho = std::exp(-1.0 / 13.0);
  const double top = NoiseLevelAt(2.326);  // clipped: z > 2.326
  const int32_t n = 2000;
  auto fibre = [](int32_t i) { return std::pow(10.0, (30000.0 - 4.0 * i) / 5000.0); };
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    synth::Noise noise(seed);
    std::vector<uint16_t> s(static_cast<size_t>(n));
    double wander = noise.Normal();
    for (int32_t i = 0; i < n; ++i) {
      wander = rho * wander + std::sqrt(1.0 - rho * rho) * noise.Normal();
      // Fibre to a quarter of the trace, then 150 samples flat on the floor, then the noise.
      s[size_t(i)] = i < n / 4         ? synth::Shown(fibre(i) + kNoiseRms * wander)
                     : i < n / 4 + 150 ? 0
                                       : synth::Shown(kNoiseRms * wander);
    }
    EXPECT_NEAR(ondrix::NoiseByWindow(s.data(), n), top, 1000.0) << "seed " << seed;
  }
  // Blanked to the floor for 100 samples, then fibre to the end of the trace.
  std::vector<uint16_t> blanked(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) blanked[size_t(i)] = i < 100 ? 0 : synth::Shown(fibre(i));
  EXPECT_LT(ondrix::NoiseByWindow(blanked.data(), n), blanked.back() - 3000);
}

// A fibre that ends a hundred or so samples before the trace stops: the trace's lowest sample
// lies in the short noise behind the end, and the stretch read for the noise, reaching back from
// it, must not take in the end's reflection or its fall. The level stays within a dB of the
// noise's top.
TEST(NoiseFloorEstimate, AnEndJustBeforeTheStopStaysOutOfTheNoise) {
  const double top = NoiseLevelAt(2.576);  // shown as absolute power: |z| > 2.576
  const int32_t n = 20000;
  for (const int32_t noiseSamples : {150, 250, 400})
    for (uint64_t seed = 1; seed <= 6; ++seed) {
      synth::Noise noise(seed);
      const int32_t end = n - noiseSamples;
      std::vector<uint16_t> s(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) {
        // 20 dB of fibre over the noise; at its end a reflection 10 samples long, 10 dB over the
        // fibre, whose light the receiver lets go over a few samples.
        double light = std::pow(10.0, (35000.0 - 0.2 * i) / 5000.0);
        if (i >= end) light *= i < end + 10 ? 100.0 : 100.0 * std::exp(-(i - end - 9) / 2.0);
        s[size_t(i)] = synth::Shown(std::fabs(light + kNoiseRms * noise.Normal()));
      }
      EXPECT_NEAR(ondrix::NoiseByWindow(s.data(), n), top, 1000.0) << noiseSamples << " samples of noise, seed " << seed;
    }
}

}  // namespace
