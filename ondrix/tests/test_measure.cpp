// Loss, attenuation, splice-loss and reflectance measurements on a bound trace.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/measure.h"
#include "test_analysis_synth.h"

using namespace ondrix;

namespace {

class MeasureObjTest : public ::testing::Test {
 protected:
  // A straight trace falling by `step` per sample from `start`.
  void LoadLine(int n, int start, double step) {
    std::vector<uint16_t> s(n);
    for (int i = 0; i < n; ++i) s[i] = uint16_t(std::lround(start - step * i));
    trace.Load(setup, s);
  }
  synth::Setup setup;
  synth::Trace trace;
};

TEST_F(MeasureObjTest, LsaFitOfAStraightLine) {
  LoadLine(400, 60000, 200);
  CMeasureObj m;
  double slope = 0, corr = 0;
  uint16_t level = 0;
  ASSERT_EQ(+m.LsaFit(100, 199, &slope, &level, +trace.Element().DataPoints.Samples, &corr), 0);
  EXPECT_DOUBLE_EQ(slope, -200.0);
  EXPECT_EQ(level, 60000 - 200 * 100);
  EXPECT_NEAR(corr, -1.0, 1e-12);
}

TEST_F(MeasureObjTest, LsaFitRanges) {
  LoadLine(400, 60000, 200);
  CMeasureObj m;
  const uint16_t* s = trace.Element().DataPoints.Samples;
  double slope = 5;
  uint16_t level = 5;
  EXPECT_EQ(+m.LsaFit(150, 150, &slope, &level, s, nullptr), 0);  // degenerate: the sample at last
  EXPECT_EQ(slope, 0.0);
  EXPECT_EQ(level, s[150]);
  EXPECT_EQ(+m.LsaFit(10, 0x80001, &slope, &level, s, nullptr), 1);
  EXPECT_EQ(+m.LsaFit(10, 400, &slope, &level, s, nullptr), 1);  // past the samples
  EXPECT_EQ(+m.LsaFit(10, 20, &slope, &level, nullptr, nullptr), 1);
  EXPECT_EQ(level, 0);
}

TEST_F(MeasureObjTest, LsaFitAcrossSections) {
  LoadLine(400, 60000, 10);
  ParameterBlock& p = trace.Element().Parameters;
  // Section 1 from index 200 with the same spacing: the walk gives the single-section result.
  p.Sections[1] = {200, int32_t(200 * setup.sampleDistance / 1000), setup.refrIndex, setup.scatter,
                   setup.sampleDistance};
  p.Sections[2].StartIndex = 0xFFFF;
  CMeasureObj m;
  double slope = 0, corr = 0;
  uint16_t level = 0;
  ASSERT_EQ(+m.LsaFit(150, 250, &slope, &level, +trace.Element().DataPoints.Samples, &corr), 0);
  EXPECT_NEAR(slope, -10.0, 1e-9);
  EXPECT_EQ(level, 60000 - 10 * 150);
  EXPECT_NEAR(corr, -1.0, 1e-9);
}

TEST_F(MeasureObjTest, TwoPointLossAndAttenuation) {
  LoadLine(4000, 40000, 0.2);  // 0.4 dB/km at 0.5 m per sample
  CMeasureObj m;
  int32_t v = -1;
  EXPECT_EQ(+m.TwoPointLoss(&v, 100, 100, 0), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(+m.TwoPointLoss(&v, 0, 2000, 0), 0);
  EXPECT_EQ(v, 400);
  EXPECT_EQ(+m.TwoPointAttenuation(&v, 0, 2000, 0), 0);
  EXPECT_EQ(v, 400);
  EXPECT_EQ(+m.LsaAttenuation(&v, 0, 3999, 0), 0);
  EXPECT_NEAR(v, -400, 1);  // falling along the fibre: negative
}

TEST_F(MeasureObjTest, LsaAttenuationOverZeroDistanceIsZero) {
  setup.sampleDistance = 1;  // neighbouring samples convert to the same position
  LoadLine(100, 40000, 5);
  CMeasureObj m;
  int32_t v = -1;
  EXPECT_EQ(+m.LsaAttenuation(&v, 0, 1, 0), 0);
  EXPECT_EQ(v, 0);
}

TEST_F(MeasureObjTest, SpliceLossFromTwoLines) {
  std::vector<uint16_t> s(1000);
  for (int i = 0; i < 1000; ++i) s[i] = uint16_t(i < 500 ? 40000 : 39500);
  trace.Load(setup, s);
  CMeasureObj m;
  const int32_t markers[4] = {100, 480, 520, 900};
  uint16_t loss = 0;
  FittedLineRecord before{}, after{};
  EXPECT_EQ(+m.SpliceLoss(500, markers, &loss, &before, &after), 0);
  EXPECT_EQ(loss, 500);
  EXPECT_EQ(+before.FirstIndex, 100u);
  EXPECT_EQ(+before.LastIndex, 480u);
  EXPECT_EQ(+before.FirstLevel, 40000u);
  EXPECT_EQ(+before.LastLevel, 40000u);
  EXPECT_EQ(+after.FirstLevel2, 39500u);

  for (int i = 500; i < 1000; ++i) s[i] = 0;  // 40 dB apart: limited
  trace.Load(setup, s);
  EXPECT_EQ(+m.SpliceLoss(500, markers, &loss, nullptr, nullptr), 0);
  EXPECT_EQ(loss, 32750);
  const int32_t bad[4] = {100, 480, 520, 5000};
  EXPECT_EQ(+m.SpliceLoss(500, bad, &loss, nullptr, nullptr), 1);
  EXPECT_EQ(loss, 0);
}

TEST_F(MeasureObjTest, Reflectance) {
  std::vector<uint16_t> s(1000, 30000);
  s[500] = 40000;  // 10 dB above the backscatter
  setup.pulseWidth = 1000;
  setup.bandwidth = 0;
  trace.Load(setup, s);
  CMeasureObj m;
  int32_t r = 0;
  const int32_t markers[3] = {100, 480, 500};
  ASSERT_EQ(+m.ReturnLoss(500, markers, &r, nullptr), 0);
  // Pulse of 1 us: no pulse term; no bandwidth term.
  EXPECT_EQ(r, 50000 - int32_t(10000.0 * std::log10(std::pow(10.0, 2.0) - 1.0)));
  // A slow receiver lowers the return loss by its response term.
  trace.Element().Hardware.Bandwidth = 200;
  int32_t withBand = 0;
  m.ReturnLoss(500, markers, &withBand, nullptr);
  const double term = 10000.0 * std::log10(1.0 - std::exp(-6.283185307179586 * 200 * 1000 * 1e-6));
  EXPECT_EQ(withBand, r + int32_t(term + 0.5));
  // Not above the line: 0. Very high: at least 1.
  s[500] = 30000;
  trace.Load(setup, s);
  m.ReturnLoss(500, markers, &r, nullptr);
  EXPECT_EQ(r, 0);
  s[500] = 65535;
  trace.Load(setup, s);
  m.ReturnLoss(500, markers, &r, nullptr);
  EXPECT_GE(r, 1);
}

// Files that hold an impossible coefficient are measured with the usual one for the wavelength.
TEST_F(MeasureObjTest, ImplausibleScatterCoefficientTakesTheUsualOne) {
  std::vector<uint16_t> s(1000, 30000);
  s[500] = 40000;
  setup.pulseWidth = 1000;
  setup.bandwidth = 0;
  const int32_t markers[3] = {100, 480, 500};
  auto measure = [&](uint32_t scatter, uint16_t wavelength) {
    setup.scatter = scatter;
    trace.Load(setup, s);
    trace.Element().Parameters.WaveLength = wavelength;
    CMeasureObj m;
    int32_t r = 0;
    m.ReturnLoss(500, markers, &r, nullptr);
    return r;
  };
  const int32_t peakTerm = int32_t(10000.0 * std::log10(std::pow(10.0, 2.0) - 1.0));
  const struct {
    uint32_t stored;
    uint16_t wavelength;
    int32_t used;
  } cases[] = {{50000, 1310, 50000},           {uint32_t(-50000), 1310, 49400}, {30000, 1310, 49400},
               {30000, 1550, 51700},           {0, 1625, 52300},                {38500, 850, 38500},
               {48000, 1550, 48000}};
  for (const auto& c : cases) {
    EXPECT_EQ(measure(c.stored, c.wavelength), c.used - peakTerm) << c.stored << " at " << c.wavelength;
    EXPECT_EQ(ScatterCoefficientOf(trace.Element()), c.used);
    EXPECT_EQ(ScatterCoefficientReplaced(trace.Element()), c.used != int32_t(c.stored));
  }
}

TEST_F(MeasureObjTest, CumulativeLossAndStartLevel) {
  LoadLine(4000, 40000, 0.2);
  CMeasureObj m;
  EXPECT_EQ(StartLevel(-1), 0);  // no events
  EXPECT_EQ(+m.CumulativeLoss(2000, 40000, 0), 400);
  EXPECT_EQ(+m.CumulativeLoss(0, 40000, 0), 0);
  EXPECT_EQ(+m.CumulativeLoss(4000, 40000, 0), 0);  // outside the trace
  // One stored event: the backscatter after it extrapolated to sample 0.
  TraceElement& el = trace.Element();
  el.Events[0].SpliceMarkers[2] = 100;
  el.DataPoints.NumberOfEvents = 1;
  EXPECT_NEAR(StartLevel(-1), 40000, 1);
  EXPECT_NEAR(+m.CumulativeLoss(2000, 0, 0), 400, 1);
  el.Parameters.StartValue = 1;
  EXPECT_EQ(+m.CumulativeLoss(2000, 40000, 0), 0);
}

}  // namespace
