/*
 * Sets measurement parameters on a registered trace and checks what is refused, what is adjusted
 * and what is read back. The tests start from one acceptable set and change a few fields.
 * OTDRSetParameters also writes adjusted values into the caller's struct, which is why several
 * tests inspect their own copy after the call. Each test registers a new trace, so no stored
 * parameters carry over.
 */
#include <gtest/gtest.h>

#include "ondrix.h"

namespace {

// A set that passes validation. The sample distance of 0 asks for it to be derived, and the span
// of 64,999,000 mm is chosen to divide evenly over 64,999 intervals.
OtdrParameters Valid() {
  OtdrParameters p{};
  p.StartValue = 0;
  p.StopValue = 64999000;
  p.RefrIndex = 146000;
  p.ScatterCoeff = 50000;
  p.MaxSamples = 16000;
  p.PulseWidth = 100;
  p.WaveLength = 1550;
  p.Optimization = 1;
  p.ReflectThreshold = 500;
  p.NonReflThreshold = 100;
  p.FCThreshold = 300;
  p.EndThreshold = 3000;
  p.AverageTime = 0x12345;
  p.MeasureMode = 16;
  p.AutoMeas = 1;
  p.SampleDistance = 0;
  return p;
}

class Parameters : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t e;
    h = OTDRInitLib(&e);
  }
  void TearDown() override { OTDRFreeAll(); }
  OTDRHANDLE h = 0;
};

TEST_F(Parameters, ValidationCodes) {
  struct Case {
    const char* what;
    void (*change)(OtdrParameters&);
    int16_t code;
  };
  // Limits are tried on both sides: a span of exactly 400,000,000 mm passes, one more fails. The
  // case with two bad thresholds fixes the order of the checks, as -29 for the fibre end must win
  // over -30.
  const Case cases[] = {
      {"valid", [](OtdrParameters&) {}, 0},
      {"stop equals start", [](OtdrParameters& p) { p.StopValue = p.StartValue; }, -20},
      {"span 400 km", [](OtdrParameters& p) { p.StopValue = p.StartValue + 400000000; }, 0},
      {"span above 400 km", [](OtdrParameters& p) { p.StopValue = p.StartValue + 400000001; }, -20},
      {"stop below start", [](OtdrParameters& p) { p.StopValue = -5; }, -20},
      {"index 100000", [](OtdrParameters& p) { p.RefrIndex = 100000; }, 0},
      {"index 200000", [](OtdrParameters& p) { p.RefrIndex = 200000; }, 0},
      {"index 99999", [](OtdrParameters& p) { p.RefrIndex = 99999; }, -21},
      {"index 200001", [](OtdrParameters& p) { p.RefrIndex = 200001; }, -21},
      {"scatter low", [](OtdrParameters& p) { p.ScatterCoeff = 9999; }, -22},
      {"scatter high", [](OtdrParameters& p) { p.ScatterCoeff = 70001; }, -22},
      {"averaging mode", [](OtdrParameters& p) { p.AutoMeas = 3; }, -25},
      {"optimisation 0", [](OtdrParameters& p) { p.Optimization = 0; }, -26},
      {"optimisation 5", [](OtdrParameters& p) { p.Optimization = 5; }, -26},
      {"reflective threshold", [](OtdrParameters& p) { p.ReflectThreshold = 65001; }, -27},
      {"non-reflective threshold", [](OtdrParameters& p) { p.NonReflThreshold = -1; }, -28},
      {"fibre-end before front connector",
       [](OtdrParameters& p) { p.EndThreshold = 70000; p.FCThreshold = 70000; }, -29},
      {"front-connector threshold", [](OtdrParameters& p) { p.FCThreshold = 65001; }, -30},
  };
  for (const Case& c : cases) {
    OtdrParameters p = Valid();
    c.change(p);
    EXPECT_EQ(OTDRSetParameters(h, &p), c.code) << c.what;
  }
}

// The wavelength 1310 is acceptable by itself, but the bad optimisation rejects the whole set.
// Reading back 1550 shows that no field is stored before validation has passed.
TEST_F(Parameters, FailedSetStoresNothing) {
  OtdrParameters p = Valid();
  ASSERT_EQ(OTDRSetParameters(h, &p), 0);
  OtdrParameters bad = Valid();
  bad.WaveLength = 1310;
  bad.Optimization = 9;
  ASSERT_EQ(OTDRSetParameters(h, &bad), -26);
  OtdrParameters out{};
  ASSERT_EQ(OTDRGetParameters(h, &out), 0);
  EXPECT_EQ(out.WaveLength, 1550);
}

TEST_F(Parameters, PointCountsAndModesAreNormalised) {
  struct Case {
    uint16_t in, out;
  };
  // Counts are raised to the next of 4000, 8000, 16000 and 64000, so 4001 gives 8000. Above 64000
  // they are cut: 65535 gives 64000. Mode 17 becomes 16 each time.
  for (Case c : {Case{0, 4000}, Case{4000, 4000}, Case{4001, 8000}, Case{8001, 16000},
                 Case{16000, 16000}, Case{16001, 64000}, Case{65535, 64000}}) {
    OtdrParameters p = Valid();
    p.MaxSamples = c.in;
    p.MeasureMode = 17;
    ASSERT_EQ(OTDRSetParameters(h, &p), 0);
    EXPECT_EQ(p.MaxSamples, c.out) << c.in;
    EXPECT_EQ(p.MeasureMode, 16);
  }
}

TEST_F(Parameters, SampleDistanceIsDerivedFromTheSpan) {
  OtdrParameters p = Valid();  // no points: 65,000 are assumed
  ASSERT_EQ(OTDRSetParameters(h, &p), 0);
  // 64,999,000 mm over 64,999 intervals is 1000 mm, held in thousandths of a millimetre. The
  // spacing is the one-way travel time over that metre at index 1.46: 1.46 / 299792458 s is about
  // 4.87003 ns, or 487003 units of 0.01 ps with the fraction cut off.
  EXPECT_EQ(p.SampleDistance, 1000000);
  EXPECT_EQ(p.SampleSpacing, 487003);
  // A given distance is kept and the spacing left alone.
  OtdrParameters q = Valid();
  q.SampleDistance = 2000000;
  q.SampleSpacing = 42;
  ASSERT_EQ(OTDRSetParameters(h, &q), 0);
  EXPECT_EQ(q.SampleSpacing, 42);
}

// Averages and noise floor belong to the hardware information: the 1 and 2 set through the
// parameters must not replace 4096 and 1234.
TEST_F(Parameters, RoundTripKeepsValuesAndReportsHardwareFields) {
  OtdrHardwareInfo hw{};
  hw.Averages = 4096;
  hw.NoiseFloor = 1234;
  hw.RLFrontConnector = 45000;
  hw.StitchIndex = 777;
  ASSERT_EQ(OTDRSetHardwareInfo(h, &hw), 0);
  OtdrParameters p = Valid();
  p.Averages = 1;
  p.NoiseFloor = 2;
  ASSERT_EQ(OTDRSetParameters(h, &p), 0);
  OtdrParameters out{};
  ASSERT_EQ(OTDRGetParameters(h, &out), 0);
  EXPECT_EQ(out.StartValue, p.StartValue);
  EXPECT_EQ(out.StopValue, p.StopValue);
  EXPECT_EQ(out.RefrIndex, p.RefrIndex);
  EXPECT_EQ(out.ScatterCoeff, p.ScatterCoeff);
  EXPECT_EQ(out.ReflectThreshold, p.ReflectThreshold);
  EXPECT_EQ(out.NonReflThreshold, p.NonReflThreshold);
  EXPECT_EQ(out.FCThreshold, p.FCThreshold);
  EXPECT_EQ(out.EndThreshold, p.EndThreshold);
  EXPECT_EQ(out.PulseWidth, p.PulseWidth);
  EXPECT_EQ(out.WaveLength, p.WaveLength);
  EXPECT_EQ(out.Optimization, p.Optimization);
  EXPECT_EQ(out.MeasureMode, p.MeasureMode);
  EXPECT_EQ(out.AutoMeas, p.AutoMeas);
  EXPECT_EQ(out.MaxSamples, p.MaxSamples);
  EXPECT_EQ(out.SampleDistance, p.SampleDistance);
  EXPECT_EQ(out.SampleSpacing, p.SampleSpacing);
  // Only the low 16 bits of 0x12345 survive.
  EXPECT_EQ(out.AverageTime, 0x2345);
  EXPECT_EQ(out.Averages, 4096);
  EXPECT_EQ(out.NoiseFloor, 1234);
  EXPECT_EQ(out.RLFrontConnector, 45000);
  EXPECT_EQ(out.StitchIndex, 777);
}

// One sample has no interval to divide the span by, so the distance stays 0.
TEST_F(Parameters, SinglePointTraceDoesNotDivideByZero) {
  uint16_t one = 100;
  ASSERT_EQ(OTDRSetTrace(h, &one, 1), 0);
  OtdrParameters p = Valid();
  ASSERT_EQ(OTDRSetParameters(h, &p), 0);
  EXPECT_EQ(p.SampleDistance, 0);
}

}  // namespace
