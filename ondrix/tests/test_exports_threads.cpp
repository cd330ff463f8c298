// The library used from two threads at once, as the program does: the window thread paints and
// edits one trace while a copy worker loads, checks and frees traces of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ondrix.h"
#include "test_events_fixture.h"
#include "test_temp_dir.h"

using evtest::Line;
using evtest::MakeTrace;
using evtest::PositionOf;
using evtest::SpliceAround;
using evtest::TraceTest;

namespace {

constexpr uint32_t kPoints = 20000;
constexpr int kRounds = 300;

// What the window thread sees of its trace: samples, the merged table and one measurement.
struct Seen {
  std::vector<uint16_t> samples;
  std::vector<int32_t> positions;
  int32_t loss = 0;

  bool operator==(const Seen&) const = default;
};

Seen Look(OTDRHANDLE h) {
  Seen s;
  s.samples.resize(kPoints);
  if (OTDRGetTrace(h, s.samples.data()) != int32_t(kPoints)) s.samples.clear();
  auto table = std::make_unique<OtdrEventTable>();
  const uint16_t n = OTDRGetEventTable(h, table.get());
  for (uint16_t i = 0; i < n && i < OTDR_MAX_TABLE_ENTRIES; ++i)
    s.positions.push_back(table->Entries[i].Position);
  auto splice = SpliceAround(10000);
  int32_t before[7], after[7];
  OTDRCalculateSpliceLoss(h, 10000, splice.data(), &s.loss, before, after);
  return s;
}

TEST_F(TraceTest, PaintingWhileAnotherThreadLoadsAndFrees) {
  // The window thread's trace: a 0.5 dB step at 10,000 with a hand-set event there.
  auto samples = Line(kPoints);
  for (uint32_t i = 10000; i < kPoints; ++i) samples[i] -= 500;
  OTDRHANDLE shown = MakeTrace(samples);
  ASSERT_NE(shown, 0u);
  const int32_t none[3] = {-1, -1, -1};
  auto splice = SpliceAround(10000);
  ASSERT_EQ(OTDRSetEvent(shown, nullptr, 2, PositionOf(10000), none, splice.data()), 0);
  const Seen expected = Look(shown);
  ASSERT_EQ(expected.samples.size(), kPoints);
  ASSERT_EQ(expected.loss, 500);

  // The downloaded file: another shape, other events.
  const ondrix_test::TempDir dir;
  ASSERT_TRUE(dir.Made());
  const std::string path = dir.File("threads_download.sor");
  {
    OTDRHANDLE other = MakeTrace(Line(kPoints, 50000, 2));
    ASSERT_NE(other, 0u);
    for (uint32_t s : {3000u, 7000u, 15000u})
      ASSERT_EQ(OTDRSetEvent(other, nullptr, 1, PositionOf(s), none, nullptr), 0);
    ASSERT_EQ(OTDRSaveTraceWithRevision(other, path.c_str(), 200), 0);
    ASSERT_EQ(OTDRFreeLib(other), 0);
  }

  std::atomic<bool> stop{false};
  std::atomic<int> loads{0}, loadFailures{0};
  std::thread worker([&] {
    while (!stop.load()) {
      int16_t error = 0;
      OTDRHANDLE h = OTDRInitLib(&error);
      if (!h) {
        ++loadFailures;
        break;
      }
      if (OTDRCheckCRC(h, path.c_str()) != 0) ++loadFailures;
      if (OTDRLoadTrace(h, path.c_str()) != 0 || OTDRGetNumberOfEvents(h) != 3) ++loadFailures;
      OTDRFreeLib(h);
      ++loads;
    }
  });

  int differences = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Painting reads; an edit and its undo re-measure the trace's events.
    if (!(Look(shown) == expected)) ++differences;
    const int32_t at = PositionOf(5000);
    if (OTDRSetEvent(shown, nullptr, 2, at, none, nullptr) != 0) ++differences;
    const int32_t index = OTDRGetEventIndexFromPosition(shown, at);
    if (index != 0 || OTDRDelEvent(shown, nullptr, int16_t(index + 1)) != 0) ++differences;
  }
  // The worker has had its turns while the window thread worked.
  while (loads.load() < 20 && loadFailures.load() == 0) std::this_thread::yield();
  stop = true;
  worker.join();

  EXPECT_EQ(differences, 0);
  EXPECT_EQ(loadFailures.load(), 0);
  EXPECT_TRUE(Look(shown) == expected);
}

}  // namespace
