// Loads that repair or refuse what a file gets wrong, and saves that keep the file's place.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_files_fixture.h"
#include "test_foreign_rev2.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

class Repairs : public ::testing::Test {
 protected:
  void SetUp() override { h = New(); }
  void TearDown() override { OTDRFreeAll(); }
  OTDRHANDLE New() {
    int16_t e;
    return OTDRInitLib(&e);
  }
  int16_t Load(OTDRHANDLE x, const std::vector<uint8_t>& bytes) {
    WriteBytes(path, bytes);
    return OTDRLoadTrace(x, path.c_str());
  }
  TraceElement& El(OTDRHANDLE x) { return LookupHandle(x)->Element; }
  OTDRHANDLE h = 0;
  TempDir dir;
  std::string path = dir.File("trace.sor");
};

// A data spacing twice what range and points give is repaired before the events get their
// sample indexes, and a save keeps the events where they were.
TEST_F(Repairs, SampleDistanceIsRepairedBeforeTheEventsAreConverted) {
  ForeignRev2 f;
  f.spacing *= 2;
  ASSERT_EQ(Load(h, f.Build()), 0);
  const TraceElement& e = El(h);
  uint32_t distance = e.Parameters.Sections[0].SampleDistance;
  ASSERT_NEAR(distance, 1000000.0, 10000.0);  // range / points, not twice that
  ASSERT_EQ(e.DataPoints.NumberOfEvents, 2);
  for (int i = 0; i < 2; ++i) {
    const EventRecord& ev = e.Events[i];
    EXPECT_EQ(ev.SampleIndex, std::lround(ev.Position * 1000.0 / distance)) << i;
    EXPECT_NEAR(ev.Position, f.events[i], 30.0) << i;
  }
  for (int32_t revision : {200, 0}) {
    std::string copy = dir.File("copy.sor");
    ASSERT_EQ(OTDRSaveTraceWithRevision(h, copy.c_str(), revision), 0);
    OTDRHANDLE back = New();
    ASSERT_EQ(OTDRLoadTrace(back, copy.c_str()), 0);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(El(back).Events[i].SampleIndex, e.Events[i].SampleIndex) << revision << " " << i;
      EXPECT_NEAR(El(back).Events[i].Position, e.Events[i].Position, 30.0) << revision << " " << i;
    }
  }
}

}  // namespace
