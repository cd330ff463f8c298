// Other makers' files whose fields disagree about the distance scale or the events' zero: the
// samples decide, and a key-event table that claims more than its block holds is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/frame_check.h"
#include "test_files_fixture.h"
#include "test_foreign_rev2.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

constexpr double kC = 299792458.0;

// Sample distance (1e-9 km) a data spacing gives at a group index, as the standard reads it.
uint32_t SpacingDistance(uint32_t spacing, uint32_t group) {
  return uint32_t(kC / group * spacing * 0.001);
}
// File time of a distance in metres.
int32_t Time(double metres, uint32_t group) { return ForeignRev2::TimeOf(metres * 1000.0, group); }

// Events stored at these distances (km) from the first sample, each on a reflection where the
// data spacing puts it.
void PlaceEvents(ForeignRev2* f, std::initializer_list<double> kilometres) {
  const double metres = SpacingDistance(f->spacing, f->group) / 1e6;
  for (double km : kilometres) {
    f->reflections.push_back(uint32_t(std::lround(km * 1000.0 / metres)));
    f->eventTimes.push_back(Time(km * 1000.0, f->group));
  }
}

struct FrameCase {
  const char* name;
  ForeignRev2 file;
  uint32_t sampleDistance;  // what the load must end with
};

// A maker's multi-pulse file: its acquisition range field (73,320) is shorter than what it
// recorded, while its data spacing places the four stored events on their reflections.
FrameCase ShortRangeField() {
  ForeignRev2 f;
  f.group = 146770;
  f.spacing = 78125;
  f.points = 15676;
  f.pulseWidth = 30;
  f.rangeTime = 73320;
  f.reflections = {6282, 10169, 12713, 15100};
  const double metres = SpacingDistance(f.spacing, f.group) / 1e6;
  f.userOffset = Time(6282 * metres, f.group);  // the events count from the first one, at 1,002 m
  for (uint32_t r : f.reflections) f.eventTimes.push_back(Time(r * metres, f.group) - f.userOffset);
  f.eventCodes = {"1F9999", "1F9999", "1F9999", "1E9999"};
  return {"ShortRangeField", f, SpacingDistance(f.spacing, f.group)};
}

// A maker that writes no acquisition range, backscatter or number of averages: 20 ns spacing,
// 10 us pulses, seven events from 1.12 to 120.03 km.
FrameCase NoRangeField() {
  ForeignRev2 f;
  f.group = 146800;
  f.spacing = 2000000;
  f.points = 39173;
  f.pulseWidth = 10000;
  f.rangeTime = 0;
  f.backscatter = 0;
  f.averages = 0;
  PlaceEvents(&f, {1.12, 20.0, 40.5, 61.0, 80.25, 100.0, 120.03});
  return {"NoRangeField", f, SpacingDistance(f.spacing, f.group)};
}

// The same maker with a range field that makes the trace 1.2 km long: 40.9 mm a sample by range
// and points, 2.046 m by the data spacing, and the events say 2.046 m.
FrameCase RangeFieldFarTooShort() {
  ForeignRev2 f;
  f.group = 146500;
  f.spacing = 1000000;
  f.points = 29320;
  f.pulseWidth = 1000;
  f.rangeTime = Time(1200.0, f.group);
  PlaceEvents(&f, {5.0, 21.5, 44.0, 59.0});
  return {"RangeFieldFarTooShort", f, SpacingDistance(f.spacing, f.group)};
}

// A data spacing given as a round-trip time: twice what range and points give, and the
// reflections lie where half of it puts the events.
FrameCase RoundTripSpacing() {
  ForeignRev2 f;
  f.spacing = 2 * 489672;
  f.reflections = {500, 1500};
  f.eventTimes = {Time(500.0, f.group), Time(1500.0, f.group)};
  return {"RoundTripSpacing", f, SpacingDistance(f.spacing, f.group) / 2};
}

// A file of one instrument with its user, acquisition and front panel offsets, 0.2 m a sample
// (10 time units), and the reflections where the event times, counted from fromFirstSample
// behind the first sample, put them.
ForeignRev2 FrontPanelFile(int32_t user, int32_t acq, int32_t front, std::vector<int32_t> times,
                           int32_t fromFirstSample) {
  ForeignRev2 f;
  f.group = 146750;
  f.spacing = 100000;
  f.points = 30000;
  f.pulseWidth = 30;
  f.range = 6000000.0;
  f.userOffset = user;
  f.acqOffset = acq;
  f.frontPanelOffset = front;
  f.eventTimes = times;
  for (int32_t t : times) f.reflections.push_back(uint32_t((t + fromFirstSample) / 10));
  return f;
}

// The file re-saved by another maker's software: user offset 24,640, acquisition offset
// -2,139, front panel offset 2,150 and the first event's time 2,150, the front panel itself:
// its times count from the user offset + acquisition offset - front panel offset.
FrameCase ResavedFrontPanelZero() {
  ForeignRev2 f = FrontPanelFile(24640, -2139, 2150, {2150, 7150, 22150}, 24640 - 2150);
  return {"ResavedFrontPanelZero", f, SpacingDistance(f.spacing, f.group)};
}

// The instrument's original file: user offset 24,641, acquisition offset -2,147, front panel
// offset 2,147, first event time 0; its times count from the standard sum.
FrameCase StandardFrontPanelZero() {
  ForeignRev2 f = FrontPanelFile(24641, -2147, 2147, {0, 5000, 20000}, 24641 + 2147);
  return {"StandardFrontPanelZero", f, SpacingDistance(f.spacing, f.group)};
}

class FrameFromSamples : public ::testing::TestWithParam<FrameCase (*)()> {
 protected:
  void SetUp() override {
    int16_t e;
    h = OTDRInitLib(&e);
  }
  void TearDown() override { OTDRFreeAll(); }
  OTDRHANDLE h = 0;
  TempDir dir;
};

TEST_P(FrameFromSamples, StoredEventsLieOnTheirReflections) {
  const FrameCase c = GetParam()();
  std::string path = dir.File("trace.sor");
  WriteBytes(path, c.file.Build());
  ASSERT_EQ(OTDRLoadTrace(h, path.c_str()), 0) << c.name;
  const TraceElement& e = LookupHandle(h)->Element;
  const ParameterBlock& p = e.Parameters;
  EXPECT_EQ(p.Sections[0].SampleDistance, c.sampleDistance) << c.name;
  // The trace reaches as far as its samples.
  double last = p.StartValue + double(p.Sections[0].SampleDistance) / 1000.0 * (c.file.points - 1);
  EXPECT_GE(double(p.StopValue), last - 1.0) << c.name;
  ASSERT_EQ(e.DataPoints.NumberOfEvents, c.file.EventCount()) << c.name;
  int64_t w = PulseSamples(p.PulseWidth, p.Sections[0].RefrIndex, p.Sections[0].SampleDistance);
  for (size_t i = 0; i < c.file.EventCount(); ++i) {
    EXPECT_LE(std::llabs(int64_t(e.Events[i].SampleIndex) - int64_t(c.file.reflections[i])), w + 1)
        << c.name << " event " << i << " at " << e.Events[i].SampleIndex << ", reflection at "
        << c.file.reflections[i];
    EXPECT_LT(uint32_t(e.Events[i].SampleIndex), c.file.points) << c.name << " event " << i;
  }
  // A revision-2 save and a load give the same frame back.
  std::string copy = dir.File("copy.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, copy.c_str(), 200), 0);
  int16_t err;
  OTDRHANDLE back = OTDRInitLib(&err);
  ASSERT_EQ(OTDRLoadTrace(back, copy.c_str()), 0);
  const TraceElement& b = LookupHandle(back)->Element;
  EXPECT_EQ(b.Parameters.Sections[0].SampleDistance, p.Sections[0].SampleDistance) << c.name;
  EXPECT_EQ(b.DataPoints.HorizontalOffset, e.DataPoints.HorizontalOffset) << c.name;
  ASSERT_EQ(b.DataPoints.NumberOfEvents, e.DataPoints.NumberOfEvents) << c.name;
  for (size_t i = 0; i < c.file.EventCount(); ++i)
    EXPECT_EQ(b.Events[i].SampleIndex, e.Events[i].SampleIndex) << c.name << " event " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameFromSamples,
                         ::testing::Values(ShortRangeField, NoRangeField, RangeFieldFarTooShort,
                                           RoundTripSpacing, ResavedFrontPanelZero,
                                           StandardFrontPanelZero),
                         [](const auto& info) { return std::string(info.param().name); });

// Without reflections to go by, the data spacing stays whatever the range field says.
TEST(FrameFromSamplesPlain, WithoutReflectionsTheDataSpacingStays) {
  ForeignRev2 f;
  f.spacing *= 2;  // the range field says half of it
  TempDir dir;
  std::string path = dir.File("trace.sor");
  WriteBytes(path, f.Build());
  int16_t e;
  OTDRHANDLE h = OTDRInitLib(&e);
  ASSERT_EQ(OTDRLoadTrace(h, path.c_str()), 0);
  EXPECT_EQ(LookupHandle(h)->Element.Parameters.Sections[0].SampleDistance,
            SpacingDistance(f.spacing, ForeignRev2::kGroup));
  OTDRFreeAll();
}

// The rise test itself: a reflection is found within a pulse length of its start, not farther,
// and not in plain backscatter or in noise of the same size.
TEST(FrameFromSamplesPlain, ReflectionStartsAreFoundWithinAPulseLength) {
  ForeignRev2 f;
  f.reflections = {1000};
  std::vector<uint16_t> levels(f.points);
  for (uint32_t i = 0; i < f.points; ++i) levels[i] = f.Level(i);
  const int64_t w = 5;
  EXPECT_TRUE(StartsReflectionNear(levels.data(), f.points, 1000, w));
  EXPECT_TRUE(StartsReflectionNear(levels.data(), f.points, 1000 - w, w));
  EXPECT_TRUE(StartsReflectionNear(levels.data(), f.points, 1000 + w, w));
  EXPECT_FALSE(StartsReflectionNear(levels.data(), f.points, 1000 - 4 * w, w));
  EXPECT_FALSE(StartsReflectionNear(levels.data(), f.points, 1500, w));
  EXPECT_FALSE(StartsReflectionNear(levels.data(), f.points, -1, w));
  EXPECT_FALSE(StartsReflectionNear(levels.data(), f.points, f.points, w));
  // A damaged header's pulse far longer than the trace: the reflection is still seen.
  EXPECT_TRUE(StartsReflectionNear(levels.data(), f.points, 1000, int64_t(f.points) * 1000));
}

// A key-event table whose count claims more events than its block holds is refused; one that
// holds them all loads.
TEST(KeyEventCount, ClaimingMoreThanTheBlockHoldsIsRefused) {
  TempDir dir;
  std::string path = dir.File("trace.sor");
  int16_t e;
  OTDRHANDLE h = OTDRInitLib(&e);
  ForeignRev2 f;
  f.events.clear();
  for (int i = 0; i < 13; ++i) f.events.push_back(100000.0 * (i + 1));
  for (int claimed : {4000, 14}) {
    f.claimedEvents = claimed;
    WriteBytes(path, f.Build());
    EXPECT_EQ(OTDRLoadTrace(h, path.c_str()), OTDR_ERR_FILE) << claimed;
    EXPECT_EQ(OTDRGetNumberOfEvents(h), 0) << claimed;
  }
  f.claimedEvents = 13;
  WriteBytes(path, f.Build());
  ASSERT_EQ(OTDRLoadTrace(h, path.c_str()), 0);
  EXPECT_EQ(OTDRGetNumberOfEvents(h), 13);
  OTDRFreeAll();
}

// A table of more events than the trace holds loads its first 200; the rest are counted, and the
// count reaches the caller in the high half of the scan information's start-level word. A later
// load on the same handle says only what its own file left out.
TEST(KeyEventCount, EventsBeyondTheStoreAreCountedNotLoaded) {
  TempDir dir;
  const std::string path = dir.File("trace.sor");
  int16_t e;
  const OTDRHANDLE h = OTDRInitLib(&e);
  ASSERT_NE(h, 0u);
  struct Case {
    int stored, loaded, left;
  };
  for (const Case c : {Case{230, 200, 30}, Case{200, 200, 0}, Case{201, 200, 1}, Case{13, 13, 0}}) {
    ForeignRev2 f;
    f.events.clear();
    for (int i = 0; i < c.stored; ++i) f.events.push_back(5000.0 + 8000.0 * i);  // 5 m .. 1,837 m
    WriteBytes(path, f.Build());
    ASSERT_EQ(OTDRLoadTrace(h, path.c_str()), 0) << c.stored;
    EXPECT_EQ(OTDRGetNumberOfEvents(h), c.loaded) << c.stored;
    OtdrScanTraceInfo scan{};
    ASSERT_EQ(OTDRGetScanTraceInfo(h, &scan), 0);
    EXPECT_EQ(static_cast<uint32_t>(scan.StartLevelWord) >> 16, uint32_t(c.left)) << c.stored;
    // The ones kept are the file's first, in its order.
    OtdrEventTableElement last{};
    ASSERT_GT(OTDRGetEventTableElement(h, &last, int16_t(c.loaded - 1)), 0);
    EXPECT_EQ(last.EventNumber, c.loaded) << c.stored;
    EXPECT_NEAR(last.Position, f.events[size_t(c.loaded - 1)], 2000) << c.stored;
  }
  OTDRFreeAll();
}

}  // namespace
