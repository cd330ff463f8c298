// The event-table and measurement exports, through the shared library.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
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

// Drives the event-table and measurement exports through trace handles and checks their status
// codes, the tables they fill and the values they measure. The samples are straight lines with
// steps and peaks of known size, so expected losses follow by arithmetic: one level unit is 1/1000
// dB and one sample is 1 m. An event set by hand or in a whole table is measured as it is stored,
// and the tests read the result from a table. The last tests compare the two ways in, event by
// event and as one table.
constexpr uint32_t kPoints = 20000;
// Exports that return a uint16_t count deliver an error code as its unsigned bit pattern. Without
// this cast a code of -1 would be compared with 65535 as an int and would not match.
constexpr uint16_t U(int16_t code) { return uint16_t(code); }

// make_unique value-initialises the table, so its counts and entries start at zero, and keeps the
// 300 entries off the stack.
std::unique_ptr<OtdrEventTable> NewTable() { return std::make_unique<OtdrEventTable>(); }

// The line loses 0.5 dB at sample 10,000: sample 9,999 is 30001 and sample 10,000 is 29500 instead
// of 30000.
std::vector<uint16_t> StepTrace() {
  auto s = Line(kPoints);
  for (uint32_t i = 10000; i < kPoints; ++i) s[i] -= 500;
  return s;
}

TEST_F(TraceTest, EveryRefusalOfTheEventTableExports) {
  OTDRHANDLE h = MakeTrace(Line(kPoints));
  ASSERT_NE(h, 0u);
  const int32_t stop = PositionOf(kPoints - 1);
  auto table = NewTable();
  OtdrEventTableElement entry{};
  const int32_t none[3] = {-1, -1, -1};
  // A marker of -1 is not set; the second one lies 1 mm past the last sample's position of
  // 19,999,000 mm and alone makes the event invalid.
  const int32_t outside[4] = {-1, stop + 1, -1, -1};
  const std::string text52(52, 't'), text53(53, 't');

  EXPECT_EQ(OTDRGetEventTable(h, nullptr), 0);
  EXPECT_EQ(OTDRGetEventTable(h, table.get()), 0);
  EXPECT_EQ(table->NumEntries, 0);
  EXPECT_EQ(OTDRGetEventTableElement(h, &entry, 0), 0);
  EXPECT_EQ(OTDRGetEventTableElement(h, nullptr, 0), OTDR_ERR_NULL_POINTER);
  EXPECT_EQ(OTDRSetEvent(h, nullptr, 3, 1000, none, nullptr), U(OTDR_ERR_EVENT_TYPE));
  // Type 5 occurs in tables as an out-of-range entry, but it cannot be set by hand.
  EXPECT_EQ(OTDRSetEvent(h, nullptr, 5, 1000, none, nullptr), U(OTDR_ERR_EVENT_TYPE));
  EXPECT_EQ(OTDRSetEvent(h, nullptr, 2, stop + 1, none, nullptr), U(OTDR_ERR_POSITION));
  EXPECT_EQ(OTDRSetEvent(h, nullptr, 2, 5000, none, outside), U(OTDR_ERR_POSITION));
  EXPECT_EQ(OTDRDelEvent(h, nullptr, 1), U(OTDR_ERR_NUMBER));
  EXPECT_EQ(OTDRSetEventComment(h, nullptr, 1, "x"), OTDR_ERR_NUMBER);
  EXPECT_EQ(OTDRSetEventFlag(h, nullptr, 5000, 1), U(OTDR_ERR_POSITION));
  EXPECT_EQ(OTDRGetEventFlag(h, 0, 5000), OTDR_ERR_POSITION);
  EXPECT_EQ(OTDRGetEventIndexFromPosition(h, 5000), -1);
  EXPECT_EQ(OTDRSetLandmark(h, nullptr, stop + 1, "x"), OTDR_ERR_POSITION);
  EXPECT_EQ(OTDRSetLandmark(h, nullptr, 1000, text53.c_str()), OTDR_ERR_TEXT_TOO_LONG);
  EXPECT_EQ(OTDRSetLandmark(h, nullptr, 1000, nullptr), OTDR_ERR_TEXT_TOO_LONG);
  EXPECT_EQ(OTDRSetLandmark(h, nullptr, -5, text52.c_str()), 0);  // no lower bound
  EXPECT_EQ(OTDRDelLandmark(h, nullptr, 0), U(OTDR_ERR_NUMBER));
  EXPECT_EQ(OTDRDelLandmark(h, nullptr, 2), U(OTDR_ERR_NUMBER));

  // When a table is passed the call returns its number of entries instead of 0. Here these are the
  // new event and the landmark at -5.
  ASSERT_EQ(OTDRSetEvent(h, table.get(), 2, 5000, none, nullptr), 2);
  EXPECT_EQ(OTDRDelEvent(h, nullptr, 0), U(OTDR_ERR_NUMBER));
  EXPECT_EQ(OTDRDelEvent(h, nullptr, 2), U(OTDR_ERR_NUMBER));
  EXPECT_EQ(OTDRSetEventComment(h, nullptr, 2, "x"), OTDR_ERR_NUMBER);
  EXPECT_EQ(OTDRSetEventComment(h, nullptr, 1, nullptr), OTDR_ERR_TEXT_TOO_LONG);
  EXPECT_EQ(OTDRSetEventComment(h, nullptr, 1, text53.c_str()), OTDR_ERR_TEXT_TOO_LONG);
  // Still 2: the comment joins its event's entry and adds none of its own.
  EXPECT_EQ(OTDRSetEventComment(h, table.get(), 1, text52.c_str()), 2);
  // Elements are counted from 0, unlike event numbers, so 2 is one past the last entry; that gives
  // 0 and not an error.
  EXPECT_EQ(OTDRGetEventTableElement(h, &entry, 2), 0);
  EXPECT_EQ(OTDRSetEventTable(h, nullptr), 0);

  // Without reflectance markers, a trace that does not start at 0 refuses the event.
  evtest::TraceShape late;
  late.start = 1000;
  OTDRHANDLE g = MakeTrace(Line(kPoints), late);
  // All splice markers are marked as not set, so the refusal can only come from the missing
  // reflectance markers.
  const int32_t noSplice[4] = {-1, -1, -1, -1};
  EXPECT_EQ(OTDRSetEvent(g, nullptr, 2, 5000, nullptr, noSplice), U(OTDR_ERR_POSITION));
}

TEST_F(TraceTest, UnknownHandlesAreRefusedByTheEventExports) {
  auto table = NewTable();
  OtdrEventTableElement entry{};
  int32_t words[7], value = 0;
  const int32_t markers[4] = {};
  char box[24];
  // One handle is null, the other was never registered. Exports returning uint16_t report both as
  // 0xFFFF, those returning int16_t as -1, which is the same bit pattern.
  for (OTDRHANDLE h : {OTDRHANDLE(0), OTDRHANDLE(0xBADF00D)}) {
    EXPECT_EQ(OTDRSetEvent(h, table.get(), 2, 0, nullptr, nullptr), 0xFFFF);
    EXPECT_EQ(OTDRGetEventTable(h, table.get()), 0xFFFF);
    EXPECT_EQ(OTDRDelEvent(h, table.get(), 1), 0xFFFF);
    EXPECT_EQ(OTDRDelLandmark(h, table.get(), 1), 0xFFFF);
    EXPECT_EQ(OTDRSetEventFlag(h, table.get(), 0, 1), 0xFFFF);
    EXPECT_EQ(OTDRGetEventTableElement(h, &entry, 0), -1);
    EXPECT_EQ(OTDRGetEventSpliceBox(h, 0, box), -1);
    EXPECT_EQ(OTDRSetEventSpliceBox(h, 0, "x"), -1);
    EXPECT_EQ(OTDRGetEvtPosTolerance(h, 100), -1);
    EXPECT_EQ(OTDRCalculateSpliceLoss(h, 0, markers, &value, words, words), -1);
    EXPECT_EQ(OTDRCalculateReturnLoss(h, 0, markers, &value, words), -1);
  }
}

TEST_F(TraceTest, CleanHalfDbStepThroughTheExports) {
  OTDRHANDLE h = MakeTrace(StepTrace());
  ASSERT_NE(h, 0u);
  // The lines are fitted over samples 9,000 to 9,990 and 10,010 to 11,000. Extended to sample
  // 10,000 they give 30000 and 29500, and the difference is the loss of 500.
  auto splice = SpliceAround(10000);
  int32_t loss = -1, before[7] = {}, after[7] = {};
  ASSERT_EQ(OTDRCalculateSpliceLoss(h, 10000, splice.data(), &loss, before, after), 0);
  EXPECT_EQ(loss, 500);
  FittedLineRecord line;
  // The export hands the fitted line over in seven int32_t words. It is copied out because an
  // int32_t array need not be aligned for the double in the record.
  std::memcpy(&line, before, sizeof line);
  EXPECT_EQ(line.FirstIndex, 9000u);
  EXPECT_EQ(line.LastIndex, 9990u);
  EXPECT_EQ(line.FirstLevel, 31000u);
  EXPECT_EQ(line.LastLevel, 30010u);
  EXPECT_DOUBLE_EQ(line.Slope, -1.0);
  EXPECT_EQ(OTDRCalculateSpliceLoss(h, 10000, nullptr, &loss, nullptr, nullptr), OTDR_ERR_NULL_POINTER);

  // The same step set by hand is measured when it is stored.
  const int32_t refl[3] = {-1, -1, -1};
  auto table = NewTable();
  ASSERT_EQ(OTDRSetEvent(h, table.get(), 2, PositionOf(10000), refl, splice.data()), 1);
  const OtdrEventTableElement& e = table->Entries[0];
  EXPECT_EQ(e.Type, OTDR_TYPE_NON_REFLECTIVE);
  EXPECT_EQ(e.InsertionLoss, 500);
  EXPECT_EQ(e.SampleIndex, 10000);
  EXPECT_EQ(e.Flags & 0x7, 0x1);
  EXPECT_EQ(e.SpliceMarkers[3], PositionOf(11000));
  // Cumulative losses refer to the backscatter behind the first event extrapolated to the
  // start: 40 dB less the 0.5 dB step.
  EXPECT_EQ(OTDRCumlativeLoss(h, PositionOf(5000)), 4500);
  EXPECT_EQ(e.CumulativeLoss, 9500);
  // Without samples the fit fails: still 0, with no loss.
  ASSERT_EQ(OTDRNullifyDataPointsPointer(h), 0);
  // Index 10,000 is still accepted after the samples are taken away, while a trace made without
  // samples refuses even index 0.
  EXPECT_EQ(OTDRCalculateSpliceLoss(h, 10000, splice.data(), &loss, before, after), 0);
  EXPECT_EQ(loss, 0);
}

TEST_F(TraceTest, HandDeclaredEndKeepsItsMeasuredLoss) {
  OTDRHANDLE h = MakeTrace(StepTrace());
  ASSERT_NE(h, 0u);
  const int32_t refl[3] = {-1, -1, -1};
  auto first = SpliceAround(4000), end = SpliceAround(10000);
  ASSERT_EQ(OTDRSetEvent(h, nullptr, 2, PositionOf(4000), refl, first.data()), 0);
  auto table = NewTable();
  ASSERT_EQ(OTDRSetEvent(h, table.get(), 4, PositionOf(10000), refl, end.data()), 2);
  const OtdrEventTableElement& e = table->Entries[1];
  EXPECT_EQ(e.Type, OTDR_TYPE_FIBER_END);
  // DeclareEnd on its own stores 30000 as the insertion loss, so 500 can only come from the
  // samples.
  EXPECT_EQ(e.InsertionLoss, 500);
  OtdrScanTraceInfo scan{};
  OTDRGetScanTraceInfo(h, &scan);
  EXPECT_EQ(scan.FiberEndPosition, PositionOf(10000));
  // An event set behind the end turns the end into an ordinary event.
  auto behind = SpliceAround(15000);
  ASSERT_EQ(OTDRSetEvent(h, table.get(), 2, PositionOf(15000), refl, behind.data()), 3);
  // The end had no reflectance marker set, so it becomes non-reflective and not reflective.
  EXPECT_EQ(table->Entries[1].Type, OTDR_TYPE_NON_REFLECTIVE);
}

TEST_F(TraceTest, ReflectanceFollowsTheFormula) {
  auto samples = Line(kPoints);
  for (uint32_t i = 15000; i < 15003; ++i) samples[i] += 8000;
  evtest::TraceShape shape;
  // The formula needs a bandwidth above 0: with the fixture's default of 0 its last term would be
  // the logarithm of 0.
  shape.bandwidth = 1000;
  OTDRHANDLE h = MakeTrace(samples, shape);
  ASSERT_NE(h, 0u);
  // Backscatter before the peak at 15,000 fitted over 14,000..14,990: 25,000 at the event.
  const double height = samples[15001] - 25000.0;
  const double w = shape.pulseWidth;
  // Each term is cut to an integer on its own; adding them up first could change the last digit,
  // and the results are compared exactly. With these values it is 50000 + 10000 - 15887 - 3310 =
  // 40803.
  int64_t expected = shape.scatter + int64_t(10000.0 * std::log10(1000.0 / w));
  expected -= int64_t(10000.0 * std::log10(std::pow(10.0, height / 5000.0) - 1.0));
  expected += int64_t(10000.0 * std::log10(1.0 - std::exp(-2.0 * std::numbers::pi * shape.bandwidth * w * 1e-6)) + 0.5);

  // The first two markers bound the fit of the backscatter before the peak, the third is where the
  // peak is read.
  const int32_t refl[3] = {PositionOf(14000), PositionOf(14990), PositionOf(15001)};
  int32_t value = 0, fit[7];
  ASSERT_EQ(OTDRCalculateReturnLoss(h, 15000, refl, &value, fit), 0);
  EXPECT_EQ(value, expected);
  auto splice = SpliceAround(15000);
  auto table = NewTable();
  ASSERT_EQ(OTDRSetEvent(h, table.get(), 1, PositionOf(15000), refl, splice.data()), 1);
  EXPECT_EQ(table->Entries[0].Type, OTDR_TYPE_REFLECTIVE);
  EXPECT_EQ(table->Entries[0].Reflectance, expected);
}

TEST_F(TraceTest, TwoPointAndLeastSquaresMeasurements) {
  OTDRHANDLE h = MakeTrace(Line(kPoints));
  ASSERT_NE(h, 0u);
  EXPECT_EQ(OTDRTwoPointLoss(h, PositionOf(1000), PositionOf(5000)), 4000);
  EXPECT_EQ(OTDRTwoPointLoss(h, PositionOf(1000), PositionOf(1000)), 0);
  // 4000 units over 4000 m are 4 dB over 4 km, so 1000 per km. The least-squares version below
  // returns the slope of the line and is negative on falling fibre.
  EXPECT_EQ(OTDRTwoPointAttenuation(h, PositionOf(1000), PositionOf(5000)), 1000);
  EXPECT_EQ(OTDRLsaAttenuation(h, PositionOf(1000), PositionOf(5000)), -1000);
  // A stretch without length gives 0, so no caller has to rule it out before asking for a slope.
  EXPECT_EQ(OTDRLsaAttenuation(h, PositionOf(1000), PositionOf(1000)), 0);
  OTDRHANDLE empty = MakeTrace({});
  EXPECT_EQ(OTDRTwoPointLoss(empty, 0, 1000), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRTwoPointAttenuation(empty, 0, 1000), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRLsaAttenuation(empty, 0, 1000), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRCumlativeLoss(empty, 0), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRTwoPointOpticalReturnLoss(empty, 0, 1000), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRTwoPointLoss(0, 0, 1000), OTDR_ERR_HANDLE);
}

TEST_F(TraceTest, CommentsLandmarksAndDeletion) {
  OTDRHANDLE h = MakeTrace(Line(kPoints));
  ASSERT_NE(h, 0u);
  const int32_t none[3] = {-1, -1, -1};
  auto table = NewTable();
  ASSERT_EQ(OTDRSetLandmark(h, nullptr, PositionOf(1000), "free"), 0);
  ASSERT_EQ(OTDRSetEvent(h, nullptr, 2, PositionOf(5000), none, nullptr), 0);
  const std::string text52(52, 'c');
  ASSERT_EQ(OTDRSetEventComment(h, table.get(), 1, text52.c_str()), 2);
  const OtdrEventTableElement& commented = table->Entries[1];
  EXPECT_EQ(commented.EventNumber, 1);
  // Landmarks are numbered by position, comments included: the free one at 1,000 m is 1, the
  // comment at 5,000 m is 2.
  EXPECT_EQ(commented.LandmarkNumber, 2);
  EXPECT_EQ(commented.Position, PositionOf(5000));
  // A text of 52 characters fills the field and leaves no room for a terminator, so the length has
  // to be given.
  EXPECT_EQ(std::string(commented.Reference, 52), text52);
  OtdrEventTableElement single{};
  // The result is the number of entries in the whole table, not a status for the one entry
  // fetched.
  EXPECT_EQ(OTDRGetEventTableElement(h, &single, 1), 2);
  EXPECT_EQ(single.LandmarkNumber, 2);
  // Deleting the event takes its comment and keeps the free landmark.
  EXPECT_EQ(OTDRDelEvent(h, table.get(), 1), 1);
  EXPECT_EQ(OTDRGetNumberOfLandmarks(h), 1);
  EXPECT_STREQ(table->Entries[0].Reference, "free");
  EXPECT_EQ(OTDRDelLandmark(h, table.get(), 1), 0);
  EXPECT_EQ(OTDRGetNumberOfLandmarks(h), 0);
}

TEST_F(TraceTest, DeclaredEndTakesTheCommentsOfTheEventsBehindIt) {
  OTDRHANDLE h = MakeTrace(Line(kPoints));
  ASSERT_NE(h, 0u);
  const int32_t none[3] = {-1, -1, -1};
  for (uint32_t s : {2000u, 6000u, 12000u, 16000u})
    ASSERT_EQ(OTDRSetEvent(h, nullptr, 2, PositionOf(s), none, nullptr), 0);
  for (int16_t n = 1; n <= 4; ++n) {
    const std::string text = "comment " + std::to_string(n);
    ASSERT_EQ(OTDRSetEventComment(h, nullptr, n, text.c_str()), 0);
  }
  ASSERT_EQ(OTDRSetLandmark(h, nullptr, PositionOf(18000), "free behind"), 0);
  ASSERT_EQ(OTDRGetNumberOfLandmarks(h), 5);

  // The end at 10,000 drops the events at 12,000 and 16,000 and their comments.
  auto table = NewTable();
  // The end becomes the third event, behind those at 2,000 and 6,000. Three events and the free
  // landmark make 4 entries, and the comments that stay share the entries of their events.
  ASSERT_EQ(OTDRSetEvent(h, table.get(), 4, PositionOf(10000), none, nullptr), 4);
  EXPECT_EQ(OTDRGetNumberOfEvents(h), 3);
  EXPECT_EQ(OTDRGetNumberOfLandmarks(h), 3);
  EXPECT_STREQ(table->Entries[0].Reference, "comment 1");
  EXPECT_STREQ(table->Entries[1].Reference, "comment 2");
  EXPECT_EQ(table->Entries[2].Type, OTDR_TYPE_FIBER_END);
  EXPECT_STREQ(table->Entries[3].Reference, "free behind");
  // Event number 0 marks an entry that is a landmark without an event, even though it lies behind
  // the end.
  EXPECT_EQ(table->Entries[3].EventNumber, 0);

  // Saved and loaded again, no dropped comment comes back as a free landmark.
  const ondrix_test::TempDir dir;
  ASSERT_TRUE(dir.Made());
  const std::string path = dir.File("declared_end.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, path.c_str(), 200), 0);
  OTDRHANDLE back = MakeTrace({});
  ASSERT_EQ(OTDRLoadTrace(back, path.c_str()), 0);
  EXPECT_EQ(OTDRGetNumberOfLandmarks(back), 3);
}

TEST_F(TraceTest, MeasurementsRefuseSampleIndexesOutsideTheTrace) {
  OTDRHANDLE h = MakeTrace(StepTrace());
  ASSERT_NE(h, 0u);
  OTDRHANDLE empty = MakeTrace({});
  ASSERT_NE(empty, 0u);
  auto splice = SpliceAround(10000);
  const int32_t refl[3] = {PositionOf(9000), PositionOf(9990), PositionOf(10001)};
  struct Case {
    OTDRHANDLE handle;
    int32_t index;
    int16_t expected;
  };
  // Sample 0 and the last sample are both accepted, so the limits are inclusive. The markers stay
  // the same in every case, which leaves the index and the trace to decide.
  const Case cases[] = {
      {h, INT32_MIN, OTDR_ERR_RANGE}, {h, -1, OTDR_ERR_RANGE},
      {h, int32_t(kPoints), OTDR_ERR_RANGE}, {h, INT32_MAX, OTDR_ERR_RANGE},
      {empty, 0, OTDR_ERR_RANGE}, {h, 0, OTDR_OK}, {h, int32_t(kPoints - 1), OTDR_OK},
  };
  for (const Case& c : cases) {
    // The outputs start at 7 so that a refused call which still wrote a result, even a 0, would be
    // noticed.
    int32_t loss = 7, reflectance = 7, fit[7] = {}, before[7] = {}, after[7] = {};
    EXPECT_EQ(OTDRCalculateSpliceLoss(c.handle, c.index, splice.data(), &loss, before, after),
              c.expected) << c.index;
    EXPECT_EQ(OTDRCalculateReturnLoss(c.handle, c.index, refl, &reflectance, fit), c.expected)
        << c.index;
    if (c.expected != OTDR_OK) {
      EXPECT_EQ(loss, 7) << "nothing written for a refused index " << c.index;
      EXPECT_EQ(reflectance, 7) << c.index;
    }
  }
}

TEST_F(TraceTest, FlagsAndSpliceBoxes) {
  OTDRHANDLE h = MakeTrace(Line(kPoints));
  ASSERT_NE(h, 0u);
  const int32_t none[3] = {-1, -1, -1};
  const int32_t at = PositionOf(5000);
  ASSERT_EQ(OTDRSetEvent(h, nullptr, 2, at, none, nullptr), 0);
  EXPECT_EQ(OTDRGetEventIndexFromPosition(h, at), 0);
  EXPECT_EQ(OTDRGetEventFlag(h, 0, at) & 0x7, 0x1);
  EXPECT_EQ(OTDRSetEventFlag(h, nullptr, at, 4), 0);
  // Flag 4 replaces the 1 that the event got when it was set by hand, whereas 0x800 below is added
  // and leaves the 4 in place.
  EXPECT_EQ(OTDRGetEventFlag(h, 0, at) & 0x7, 0x4);
  EXPECT_EQ(OTDRSetEventFlag(h, nullptr, at, 0x800), 0);
  EXPECT_EQ(OTDRGetEventFlag(h, 0, at) & 0x807, 0x804);

  // The field has 24 characters and may come back unterminated; the 25th byte, zero from the
  // start, ends the string for the comparison.
  char box[25] = {};
  EXPECT_EQ(OTDRSetEventSpliceBox(h, 0, "Cabinet 12"), 0);
  EXPECT_EQ(OTDRGetEventSpliceBox(h, 0, box), 0);
  EXPECT_STREQ(box, "Cabinet 12");
  EXPECT_EQ(OTDRGetEventSpliceBox(h, 0, nullptr), 0);
  const char full[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // longer than the field: 24 kept
  EXPECT_EQ(OTDRSetEventSpliceBox(h, 0, full), 0);
  std::memset(box, 0, sizeof box);
  OTDRGetEventSpliceBox(h, 0, box);
  EXPECT_EQ(std::string(box, 24), std::string(full, 24));
  EXPECT_EQ(OTDRSetEventSpliceBox(h, 0, ""), 0);
  // Filled with 'x' so that the empty text has to be written by the export and is not left over
  // from the buffer.
  std::memset(box, 'x', sizeof box);
  OTDRGetEventSpliceBox(h, 0, box);
  EXPECT_EQ(box[0], '\0');
  // Records outside the array or never set are left alone.
  EXPECT_EQ(OTDRSetEventSpliceBox(h, 200, "x"), 0);
  EXPECT_EQ(OTDRSetEventSpliceBox(h, -1, "x"), 0);
  // Index 1 is inside the array but holds no event. The call still returns 0, so success does not
  // prove that a text was stored.
  EXPECT_EQ(OTDRSetEventSpliceBox(h, 1, "x"), 0);
  EXPECT_EQ(OTDRGetEventSpliceBox(h, 7, box), 0);
  EXPECT_EQ(box[0], '\0');
}

TEST_F(TraceTest, EventPositionTolerance) {
  evtest::TraceShape shape;
  shape.bandwidth = 1000;
  OTDRHANDLE h = MakeTrace(Line(kPoints), shape);
  ASSERT_NE(h, 0u);
  OtdrHardwareInfo hw{};
  OTDRGetHardwareInfo(h, &hw);
  hw.DetectionLimit = 1234;
  OTDRSetHardwareInfo(h, &hw);
  // Response 500 ns; pulse length 51 samples; (51 + 34) / 2 = 42 samples of 1 m.
  EXPECT_EQ(OTDRGetEvtPosTolerance(h, 100), 42000);
  // The argument counts in whole hundreds: 100 gives the tolerance once, 250 twice and 99 not at
  // all.
  EXPECT_EQ(OTDRGetEvtPosTolerance(h, 250), 84000);
  EXPECT_EQ(OTDRGetEvtPosTolerance(h, 99), 0);
  hw.Bandwidth = 0;
  OTDRSetHardwareInfo(h, &hw);
  EXPECT_EQ(OTDRGetEvtPosTolerance(h, 100), OTDR_ERR_NO_DATA);
}

// 200 events and 100 landmarks: 300 entries, the most a table holds.
std::unique_ptr<OtdrEventTable> FullTable() {
  auto t = NewTable();
  int n = 0;
  for (int i = 0; i < 200; ++i) {
    OtdrEventTableElement& e = t->Entries[n++];
    e.Type = OTDR_TYPE_NON_REFLECTIVE;
    // The last event lies at sample 50 + 199 * 90 = 17960, still inside the 20,000 samples.
    e.SampleIndex = 50 + i * 90;
    e.Position = PositionOf(uint32_t(e.SampleIndex));
    // The low flag bits are set here to show that storing the table clears them.
    e.Flags = 0x3;
    for (auto& m : e.ReflectanceMarkers) m = -1;
    for (auto& m : e.SpliceMarkers) m = -1;
  }
  for (int i = 0; i < 100; ++i) {
    OtdrEventTableElement& e = t->Entries[n++];
    e.Type = OTDR_TYPE_LANDMARK;
    // Each landmark lies halfway between two events, 95 between 50 and 140, so no two entries
    // share a position and nothing is moved when the lists are merged.
    e.Position = PositionOf(uint32_t(95 + i * 180));
    std::memset(e.Reference, 'L', sizeof e.Reference);  // cut to 51 on the way in
  }
  t->NumEntries = uint16_t(n);
  return t;
}

TEST_F(TraceTest, TableAtItsLimits) {
  OTDRHANDLE h = MakeTrace(Line(kPoints));
  ASSERT_NE(h, 0u);
  auto in = FullTable();
  ASSERT_EQ(OTDRSetEventTable(h, in.get()), 0);
  // Entry 200 is the first landmark. The call writes into the caller's table, cutting the text to
  // 51 characters and a terminator.
  EXPECT_EQ(in->Entries[200].Reference[51], '\0');
  auto out = NewTable();
  ASSERT_EQ(OTDRGetEventTable(h, out.get()), 300);
  EXPECT_EQ(out->NumEvents, 200);
  EXPECT_EQ(out->NumLandmarks, 100);
  for (int i = 0; i < 300; ++i) {
    if (out->Entries[i].EventNumber) {
      EXPECT_EQ(out->Entries[i].Flags & 0x7, 0) << i;
    }
    if (i > 0) {
      EXPECT_LE(out->Entries[i - 1].Position, out->Entries[i].Position) << i;
    }
  }
  EXPECT_EQ(std::string(out->Entries[1].Reference), std::string(51, 'L'));
  const int32_t none[3] = {-1, -1, -1};
  // The 201st event is refused, not dropped behind a success.
  EXPECT_EQ(OTDRSetEvent(h, out.get(), 2, PositionOf(7), none, nullptr), U(OTDR_ERR_EVENTS_FULL));
  // An end at sample 7 would drop all 200 events behind it, but the full list refuses it before
  // that and keeps them.
  EXPECT_EQ(OTDRSetEvent(h, nullptr, 4, PositionOf(7), none, nullptr), U(OTDR_ERR_EVENTS_FULL));
  EXPECT_EQ(OTDRGetNumberOfEvents(h), 200);
  EXPECT_EQ(OTDRGetEventIndexFromPosition(h, PositionOf(7)), -1);
  EXPECT_EQ(OTDRSetLandmark(h, nullptr, 0, "x"), OTDR_ERR_LANDMARKS_FULL);
  // A comment needs a landmark record of its own, so it is refused although event 1 exists.
  EXPECT_EQ(OTDRSetEventComment(h, nullptr, 1, "x"), OTDR_ERR_LANDMARKS_FULL);
}

TEST_F(TraceTest, CallersCountAboveThreeHundredIsClamped) {
  OTDRHANDLE h = MakeTrace(Line(kPoints));
  ASSERT_NE(h, 0u);
  // Exactly one table on the heap: a read past entry 299 would leave it.
  auto in = FullTable();
  in->NumEntries = 0xFFFF;
  ASSERT_EQ(OTDRSetEventTable(h, in.get()), 0);
  EXPECT_EQ(OTDRGetNumberOfEvents(h), 200);
  EXPECT_EQ(OTDRGetNumberOfLandmarks(h), 100);
}

}  // namespace

namespace {

// Losses of 0.2 dB every 2,000 samples and a reflection at every third.
std::vector<uint16_t> StepsTrace() {
  // Each pass lowers everything from its step on, so the losses add up to 1600 at the end of the
  // trace. The peaks at k = 3 and 6 stand one sample behind their steps.
  auto s = Line(kPoints);
  for (uint32_t k = 1; k <= 8; ++k) {
    for (uint32_t i = 2000 * k; i < kPoints; ++i) s[i] -= 200;
    if (k % 3 == 0) s[2000 * k + 1] += 5000;
  }
  return s;
}

std::unique_ptr<OtdrEventTable> StepsTable(bool withEnd) {
  auto t = NewTable();
  for (int k = 1; k <= 8; ++k) {
    OtdrEventTableElement& e = t->Entries[k - 1];
    const uint32_t s = 2000 * uint32_t(k);
    e.Type = k % 3 == 0 ? OTDR_TYPE_REFLECTIVE : OTDR_TYPE_NON_REFLECTIVE;
    if (withEnd && k == 8) e.Type = OTDR_TYPE_FIBER_END;
    e.Position = PositionOf(s);
    e.SampleIndex = int32_t(s);
    // The fits reach 1,000 samples to each side and the steps are 2,000 apart, so neighbouring
    // ranges meet halfway and none runs over another step.
    const auto splice = SpliceAround(s);
    std::copy(splice.begin(), splice.end(), e.SpliceMarkers);
    const int32_t refl[3] = {PositionOf(s - 1000), PositionOf(s - 10), PositionOf(s + 1)};
    std::copy(refl, refl + 3, e.ReflectanceMarkers);
  }
  t->NumEntries = 8;
  return t;
}

// Holds the values that must agree between two ways of filling a table. Flags are left out,
// because an event set by hand carries 0x1 while a replaced table has its low bits cleared.
struct Measured {
  int32_t position, index, cumulative, reflectance;
  int16_t attenuation, loss, type;
  bool operator==(const Measured&) const = default;
};

std::vector<Measured> MeasuredEvents(OTDRHANDLE h) {
  auto t = NewTable();
  OTDRGetEventTable(h, t.get());
  std::vector<Measured> out;
  for (int i = 0; i < t->NumEntries; ++i) {
    const OtdrEventTableElement& e = t->Entries[i];
    out.push_back({e.Position, e.SampleIndex, e.CumulativeLoss, e.Reflectance, e.Attenuation,
                   e.InsertionLoss, e.Type});
  }
  return out;
}

}  // namespace

// A whole table is measured once it is in, as entering its events one by one measures them.
TEST_F(TraceTest, ReplacedTableIsMeasuredAsEnteredEventByEvent) {
  OTDRHANDLE one = MakeTrace(StepsTrace());
  OTDRHANDLE whole = MakeTrace(StepsTrace());
  ASSERT_NE(one, 0u);
  ASSERT_NE(whole, 0u);
  auto in = StepsTable(false);
  for (int i = 0; i < in->NumEntries; ++i) {
    const OtdrEventTableElement& e = in->Entries[i];
    // Without an output table the call returns 0, so each step can be checked for success without
    // counting entries.
    ASSERT_EQ(OTDRSetEvent(one, nullptr, uint16_t(e.Type), e.Position, e.ReflectanceMarkers, e.SpliceMarkers), 0);
  }
  ASSERT_EQ(OTDRSetEventTable(whole, in.get()), 0);
  const auto expected = MeasuredEvents(one);
  ASSERT_EQ(expected.size(), 8u);
  EXPECT_EQ(MeasuredEvents(whole), expected);
  // These two checks guard the comparison above, which would also hold if neither trace had been
  // measured. Entry 4 is the fifth event, a plain step of 0.2 dB.
  EXPECT_NE(expected[4].cumulative, 0);
  EXPECT_NEAR(expected[4].loss, 200, 20);
}

// The order of the caller's entries does not change what is stored.
TEST_F(TraceTest, ReplacedTableIsTheSameInAnyOrder) {
  OTDRHANDLE h = MakeTrace(StepsTrace());
  ASSERT_NE(h, 0u);
  auto in = StepsTable(true);
  ASSERT_EQ(OTDRSetEventTable(h, in.get()), 0);
  const auto inOrder = MeasuredEvents(h);
  ASSERT_EQ(inOrder.size(), 8u);
  EXPECT_EQ(inOrder.back().type, OTDR_TYPE_FIBER_END);
  // The end, last by position, comes first in one order and second in the other, so its place in
  // the result has to come from its position.
  for (const auto& order : {std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0}, std::vector<int>{3, 7, 0, 5, 1, 6, 2, 4}}) {
    auto shuffled = NewTable();
    for (size_t k = 0; k < order.size(); ++k) shuffled->Entries[k] = in->Entries[order[k]];
    shuffled->NumEntries = 8;
    // The same handle is used again: each call replaces the eight events of the one before, so the
    // count stays at eight.
    ASSERT_EQ(OTDRSetEventTable(h, shuffled.get()), 0);
    EXPECT_EQ(MeasuredEvents(h), inOrder);
  }
}
