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
  auto real0 = std::chrono::steady_clock::now();
  int64_t nominal0 = nowMs();
  EXPECT_EQ(waitMs(2000), 0);
  auto realMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - real0).count();
  EXPECT_GE(nowMs() - nominal0, 2000);
  EXPECT_LT(realMs, 1000);
}

TEST(IoClock, IdleFunctionRunsDuringWaitsAndNegativeResultEndsThem) {
  ScaleGuard g;
  setTimeScale(0.01);
  static int calls;
  calls = 0;
  setIdleFunction([](void*) { return ++calls >= 3 ? -7 : 0; }, nullptr);
  int64_t t0 = nowMs();
  EXPECT_EQ(waitMs(100000), -7);
  EXPECT_EQ(calls, 3);
  EXPECT_LT(nowMs() - t0, 100000);
}

TEST(IoClock, RefusesNonsenseScales) {
  ScaleGuard g;
  setTimeScale(0.5);
  setTimeScale(0.0);
  setTimeScale(-1.0);
  EXPECT_DOUBLE_EQ(timeScale(), 0.5);
}
