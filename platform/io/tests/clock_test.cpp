#include <gtest/gtest.h>

#include <chrono>

#include "otdr/io/clock.h"

using namespace otdr::io;

namespace {

struct ScaleGuard {
  double saved = timeScale();
  ~ScaleGuard() {
    setTimeScale(saved);
    setIdleFunction(nullptr, nullptr);
  }
};

}  // namespace

TEST(IoClock, ScaleShortensRealWaitsButNotNominalTime) {
  ScaleGuard g;
  setTimeScale(0.01);
  EXPECT_EQ(realDuration(2000), std::chrono::milliseconds(20));
  // Nominal time runs a hundred times the real clock, however long the machine keeps us.
  auto real0 = std::chrono::steady_clock::now();
  int64_t nominal0 = nowMs();
  EXPECT_EQ(waitMs(2000), 0);
  int64_t nominal = nowMs() - nominal0;
  auto real = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - real0).count();
  EXPECT_GE(nominal, 2000);
  EXPECT_LE(nominal, real * 100 + 1);
}

TEST(IoClock, IdleFunctionRunsDuringWaitsAndNegativeResultEndsThem) {
  ScaleGuard g;
  setTimeScale(0.01);
  static int calls;
  calls = 0;
  setIdleFunction([](void*) { return ++calls >= 3 ? -7 : 0; }, nullptr);
  // -7, not 0: the idle result ended the wait before its time was up.
  EXPECT_EQ(waitMs(100000), -7);
  EXPECT_EQ(calls, 3);
}

TEST(IoClock, RefusesNonsenseScales) {
  ScaleGuard g;
  setTimeScale(0.5);
  setTimeScale(0.0);
  setTimeScale(-1.0);
  EXPECT_DOUBLE_EQ(timeScale(), 0.5);
}
