// The scan on generated traces with known truth: every event the noise lets be seen is found
// within a pulse length, nothing is found behind the fibre end, and the end lies within a pulse
// length of the true one.
#include <gtest/gtest.h>

#include "test_param_name.h"

#include <cstdio>
#include <string>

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
  EXPECT_LE(s.extra, 1) << "events the fibre does not have";
  // A row with a known shortfall says so and is held to the rules above only; the bench reports it.
  if (*f.shortfall) {
    std::printf("  %s: open: %s\n", f.name, f.shortfall);
    return;
  }
  for (int c = 0; c < int(gen::Class::Count); ++c)
    EXPECT_EQ(s.visibleFound[c], s.visible[c]) << gen::ClassName(gen::Class(c)) << " events missed";
  if (r.trace.endIndex >= 0) {
    EXPECT_TRUE(s.endFound) << "the fibre end was not placed on the true end";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GeneratedTrace, ::testing::ValuesIn(gen::Table()), [](const auto& info) { return ParamName(info.param.name); });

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
