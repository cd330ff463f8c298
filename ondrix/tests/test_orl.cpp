// Optical return loss of the event-table model against closed forms.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/orl.h"
#include "core/events.h"
#include "test_events_fixture.h"

using namespace ondrix;
using evtest::TraceTest;

namespace {

EventRecord Ev(int32_t position, uint32_t code, int32_t reflectance, int16_t attenuation,
               int32_t cumulative) {
  EventRecord e{};
  e.Position = position;
  e.Code = code;
  e.Reflectance = reflectance;
  e.Attenuation = attenuation;
  e.CumulativeLoss = cumulative;
  return e;
}

// Backscatter of a uniform fibre of length km, attenuation alpha dB/km, coefficient bs dB, from a
// point whose one-way loss is loss dB: the integral of 5 x 10^(-bs/10) x 10^(-2 (loss + alpha x) / 10).
double UniformBackscatter(double km, double alpha, double bs, double loss) {
  const double a = 2.0 * alpha * std::log(10.0) / 10.0;
  return 5.0 * std::pow(10.0, -bs / 10.0) * std::pow(10.0, -2.0 * loss / 10.0) *
         (1.0 - std::exp(-a * km)) / a;
}

// A 10 km fibre at 0.35 dB/km: a -40 dB connector at the start and a -14 dB end at 10 km.
class TwoEventModel : public TraceTest {
 protected:
  void SetUp() override {
    handle_ = evtest::MakeTrace(evtest::Line(12000), Shape());
    ASSERT_NE(handle_, 0u);
    CEventTableObj store;
    EventRecord events[2] = {Ev(0, kCodeReflective, 40000, 350, 0),
                             Ev(10000000, kCodeEnd, 14000, 0, 3500)};
    store.StoreEvents(events, 2, nullptr);
    COrlObj::InvalidateModel();
    ASSERT_EQ(COrlObj().Prepare(), 0);
  }
  static evtest::TraceShape Shape() {
    evtest::TraceShape s;
    s.scatter = 50000;
    return s;
  }
  OTDRHANDLE handle_ = 0;
};

TEST_F(TwoEventModel, TotalReturnLossMatchesTheClosedForm) {
  const double expected =
      -10.0 * std::log10(1e-4 + std::pow(10.0, -1.4 - 2 * 0.35) + UniformBackscatter(10, 0.35, 50, 0));
  COrlObj orl;
  double value = 0;
  ASSERT_EQ(orl.TotalOrl(&value, 0), 0);
  EXPECT_NEAR(value, expected, 1e-9);
  EXPECT_EQ(OTDRTwoPointOpticalReturnLoss(handle_, 0, 10000000), int32_t(expected * 1000.0));
}

TEST_F(TwoEventModel, IntervalInsideTheFibreAndEitherOrder) {
  // 2..6 km: backscatter only, relative to the power at 2 km.
  const double expected = -10.0 * std::log10(UniformBackscatter(4, 0.35, 50, 0));
  COrlObj orl;
  double a = 0, b = 0;
  ASSERT_EQ(orl.TwoPointOrl(&a, 2000000, 6000000), 0);
  ASSERT_EQ(orl.TwoPointOrl(&b, 6000000, 2000000), 0);
  EXPECT_NEAR(a, expected, 1e-9);
  EXPECT_DOUBLE_EQ(a, b);
  // From 5 km to the end: the end reflection seen through 5 km of fibre.
  const double toEnd = -10.0 * std::log10(std::pow(10.0, -1.4 - 2 * 0.35 * 5 / 10.0) +
                                          UniformBackscatter(5, 0.35, 50, 0));
  ASSERT_EQ(orl.TotalOrl(&a, 5000000), 0);
  EXPECT_NEAR(a, toEnd, 1e-9);
}

TEST_F(TwoEventModel, RefusedIntervals) {
  COrlObj orl;
  double value = 7;
  EXPECT_EQ(orl.TwoPointOrl(&value, 3000000, 3000500), 1);  // shorter than one 1 m step
  EXPECT_EQ(value, 7);
  EXPECT_EQ(orl.TotalOrl(&value, 9999600), 1);  // within half a step of the end
  EXPECT_EQ(value, 0);
}

TEST_F(TraceTest, NoEventsNoModel) {
  OTDRHANDLE h = evtest::MakeTrace(evtest::Line(1000));
  ASSERT_NE(h, 0u);
  COrlObj orl;
  COrlObj::InvalidateModel();
  EXPECT_EQ(orl.Prepare(), 1);
  double value = 5;
  EXPECT_EQ(orl.TotalOrl(&value, 0), 1);
  EXPECT_EQ(orl.TwoPointOrl(&value, 0, 500000), 1);
  EXPECT_EQ(OTDRTwoPointOpticalReturnLoss(h, 0, 500000), 0);
}

TEST_F(TraceTest, UnusableAttenuationsFallBackToTheWavelengthDefault) {
  for (uint16_t wavelength : {uint16_t(1310), uint16_t(1550)}) {
    evtest::TraceShape shape;
    shape.wavelength = wavelength;
    ASSERT_NE(evtest::MakeTrace(evtest::Line(12000), shape), 0u);
    CEventTableObj store;
    EventRecord events[2] = {Ev(0, kCodeLoss, 0, 6000, 0), Ev(10000000, kCodeLoss, 0, 0, 0)};
    store.StoreEvents(events, 2, nullptr);
    COrlObj::InvalidateModel();
    COrlObj orl;
    ASSERT_EQ(orl.Prepare(), 0);
    double value = 0;
    ASSERT_EQ(orl.TwoPointOrl(&value, 1000000, 3000000), 0);
    const double alpha = wavelength == 1310 ? double(0.35f) : double(0.2f);
    EXPECT_NEAR(value, -10.0 * std::log10(UniformBackscatter(2, alpha, 50, 0)), 1e-9) << wavelength;
  }
}

TEST_F(TwoEventModel, ReflectionAtTheFirstPositionCountsInside) {
  COrlObj orl;
  double value = 0;
  ASSERT_EQ(orl.TwoPointOrl(&value, 0, 4000000), 0);
  EXPECT_NEAR(value, -10.0 * std::log10(1e-4 + UniformBackscatter(4, 0.35, 50, 0)), 1e-9);
}

}  // namespace
