// Scans of random traces with random instrument values: every scan ends, stays inside the
// samples (checked by the sanitizer build) and leaves a table that respects the record's rules.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/analysis.h"
#include "test_analysis_synth.h"

using namespace ondrix;

namespace {

// Each of the 300 rounds draws settings and samples from one seeded generator and loads them into
// a new trace. If BeginTraceScan accepts them, the scan is finished and its event table checked.
// The fixed seed repeats the same rounds on every run, so the round number in a failure message
// leads back to its trace.
TEST(AnalysisRandom, ScansOfArbitraryTracesStayInBounds) {
  synth::Noise rng(20261214);
  // Both ends are included: Uniform stays below 1, so pick(1, 20000) adds at most 19,999 to lo.
  auto pick = [&](int lo, int hi) { return lo + int(rng.Uniform() * (hi - lo + 1)); };
  for (int round = 0; round < 300; ++round) {
    synth::Setup s;
    s.points = pick(1, 20000);
    s.pulseWidth = uint16_t(pick(1, 20000));
    s.sampleDistance = uint32_t(pick(1, 5000000));
    s.refrIndex = uint32_t(pick(100000, 200000));
    s.bandwidth = uint16_t(pick(1, 65535));
    s.noiseFloor = uint16_t(pick(0, 60000));
    s.maxAttenuation = uint16_t(pick(1, 65535));
    s.detectionFactor = uint16_t(pick(1, 1000));
    s.endThreshold = pick(0, 40000);
    std::vector<uint16_t> samples(size_t(s.points));
    const int style = round % 3;
    double level = pick(0, 65535);
    for (auto& v : samples) {
      if (style == 0) v = uint16_t(pick(0, 65535));  // pure garbage
      else {
        // A random walk, with steps of up to 100 either way in style 1 and 3,000 in style 2. The
        // clamp must come before the cast, since converting a double outside the range of uint16_t
        // is undefined.
        level += (rng.Uniform() - 0.5) * (style == 1 ? 200 : 6000);
        if (rng.Uniform() < 0.002) level += pick(-20000, 20000);
        level = std::clamp(level, 0.0, 65535.0);
        v = uint16_t(level);
      }
    }
    synth::Trace t;
    t.Load(s, samples);
    // These fields are set after Load, which would overwrite both scan thresholds with the setup's
    // values. The split index can equal the number of points, one past the last sample.
    t.Element().Hardware.PulseSplitIndex = uint16_t(round % 4 == 0 ? pick(0, s.points) : 0);
    t.Element().Hardware.DetectionLimit = uint32_t(pick(0, 199));
    t.Element().Scan.ReflectThreshold = pick(0, 70000);
    t.Element().Scan.NonReflThreshold = pick(-100, 3000);
    SCOPED_TRACE("round " + std::to_string(round));
    // A refusal is a valid outcome for random settings; FinishTraceScan runs only after a
    // successful begin.
    if (BeginTraceScan() != 0) continue;
    FinishTraceScan();
    const TraceElement& el = t.Element();
    ASSERT_LE(el.DataPoints.NumberOfEvents, kMaxEvents);
    for (int k = 0; k < el.DataPoints.NumberOfEvents; ++k) {
      const EventRecord& e = el.Events[k];
      EXPECT_GE(+e.SampleIndex, 0);
      EXPECT_LT(+e.SampleIndex, s.points);
      for (int m = 0; m < 4; ++m) {
        EXPECT_GE(+e.SpliceMarkers[m], 0);
        EXPECT_LT(+e.SpliceMarkers[m], s.points);
      }
    }
    // Re-measuring and recomputing the markers work on whatever the scan left.
    EXPECT_EQ(RecalculateStoredEvents(), 0);
    RecalculateAuxMarkers();
  }
}

}  // namespace
