// Threshold sets, the translation of pass/fail limits into the stored header, and the stored table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/handles.h"
#include "core/thresholds.h"
#include "ondrix.h"

namespace ondrix {
namespace {

// Gives a test a library handle and the record behind it, so that it can call the exported
// functions and then look at what they stored. Events are written straight into the record, past
// the exported setters.
class Thresholds : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the bodies use h and record without
  // checking them. TearDown still runs.
  void SetUp() override {
    int16_t error;
    h = OTDRInitLib(&error);
    ASSERT_NE(h, 0u);
    record = LookupHandle(h);
  }
  void TearDown() override { OTDRFreeAll(); }
  // Overwrites the first n events and makes n the event count; slots from n up keep what they
  // held. Positions ascend from 1,000,000 in equal steps, which the entry numbers in
  // EntryRulesAndSelectors rely on.
  void AddEvents(int n) {
    for (int i = 0; i < n; ++i) {
      record->Element.Events[i] = EventRecord{};
      record->Element.Events[i].Position = 1000000 * (i + 1);
      record->Element.Events[i].Code = 2;
    }
    record->Element.DataPoints.NumberOfEvents = static_cast<uint16_t>(n);
  }
  const PassFailHeader& Header() const { return record->Element.PassFail.Header; }

  OTDRHANDLE h = 0;
  TraceRecord* record = nullptr;
};

// A selector is no index: 1 to 5 address the sets 3, 4, 2, 0 and 1. The selector itself is stored
// as the first value, so selector 1 must leave a 1 in set 3 and a 0 in the other four.
TEST_F(Thresholds, CommonSelectorsAddressTheStoredSets) {
  struct Case { int16_t which; int set; } cases[] = {{1, 3}, {2, 4}, {3, 2}, {4, 0}, {5, 1}};
  for (const auto& c : cases) {
    // Without this the values stored by earlier rounds would still stand in the other sets and
    // fail the check for 0.
    std::memset(&record->Element.Thresholds, 0, sizeof record->Element.Thresholds);
    uint16_t in[4] = {uint16_t(c.which), 2, 3, 65535};
    ASSERT_EQ(OTDRSetCommonThreshold(h, in, c.which), 0);
    for (int s = 0; s < 5; ++s) {
      uint16_t expected = s == c.set ? uint16_t(c.which) : 0;
      EXPECT_EQ(record->Element.Thresholds.Sets[s].Values[0], expected) << c.which << " set " << s;
    }
    uint16_t out[4] = {};
    ASSERT_EQ(OTDRGetCommonThreshold(h, out, c.which), 0);
    EXPECT_EQ(std::memcmp(out, in, sizeof in), 0);
  }
  uint16_t v[4] = {};
  // 0 and 6 lie just outside the valid range, and -1 shows that the sign counts too.
  for (int16_t bad : {0, 6, -1}) {
    EXPECT_EQ(OTDRGetCommonThreshold(h, v, bad), OTDR_ERR_THRESHOLD_SELECTOR);
    EXPECT_EQ(OTDRSetCommonThreshold(h, v, bad), OTDR_ERR_THRESHOLD_SELECTOR);
  }
  // An event's own thresholds follow another mapping with three selectors: 3 means set 2 among the
  // common sets but set 0 here, so the two mappings cannot be swapped. -1 stands for no set.
  EXPECT_EQ(EventThresholdSet(1), 1);
  EXPECT_EQ(EventThresholdSet(2), 2);
  EXPECT_EQ(EventThresholdSet(3), 0);
  EXPECT_EQ(EventThresholdSet(0), -1);
  EXPECT_EQ(EventThresholdSet(4), -1);
}

// With every field zero the header still gets 0x10003200: 0x10000000 goes with SortFor 0, and
// 0x3000 and 0x200 are set whatever the limits are.
TEST_F(Thresholds, NoLimitsSetOnlyTheModeBits) {
  OtdrPassFailTestParameters p{};
  ASSERT_EQ(OTDRSetPassFailTestParameters(h, &p), 0);
  EXPECT_EQ(Header().TestBits, 0x10000000u | 0x3000u | 0x200u);
  EXPECT_EQ(Header().OptionBits, 0u);
}

// Six of the limits raise bit 0x1 beside bits of their own; reflective events and connector loss
// share 0x20, and non-reflective events take both 0x40 and 0x80. SortFor 1 gives 0x20000000 in
// place of 0x10000000, so a link length alone yields 0x20003203.
TEST_F(Thresholds, EachLimitSwitchesItsTest) {
  struct Case { int32_t OtdrPassFailTestParameters::*field; uint32_t bits; } cases[] = {
      {&OtdrPassFailTestParameters::LimitLinkLength, 0x3},
      {&OtdrPassFailTestParameters::LimitTotalLinkLoss, 0x5},
      {&OtdrPassFailTestParameters::LimitAttenuation, 0x11},
      {&OtdrPassFailTestParameters::LimitReflectiveEvents, 0x21},
      {&OtdrPassFailTestParameters::LimitConnectorLoss, 0x21},
      {&OtdrPassFailTestParameters::LimitNonReflectiveEvents, 0xC1},
      // A deviation alone switches nothing on.
      {&OtdrPassFailTestParameters::LimitLinkDeviation, 0x0},
  };
  for (const auto& c : cases) {
    // Test bits add up over calls, as TestBitsAreNeverCleared shows, so each case has to start
    // from an empty area.
    std::memset(&record->Element.PassFail, 0, sizeof record->Element.PassFail);
    OtdrPassFailTestParameters p{};
    p.*c.field = 700;
    p.SortFor = 1;
    ASSERT_EQ(OTDRSetPassFailTestParameters(h, &p), 0);
    EXPECT_EQ(Header().TestBits, 0x20000000u | 0x3000u | 0x200u | c.bits) << c.bits;
  }
}

// A 16-bit limit goes into values 0 and 2 of its set, while 1 and 3 stay 0. The total link loss
// has 32-bit slots and keeps 100000 whole, where 0x12345 shrinks to 0x2345.
TEST_F(Thresholds, LimitsAreStoredAsWarningAndFailure) {
  OtdrPassFailTestParameters p{};
  p.LimitNonReflectiveEvents = 500;
  p.LimitReflectiveEvents = 0x12345;  // only the low 16 bits are kept
  p.LimitConnectorLoss = 750;
  p.LimitTotalLinkLoss = 100000;
  p.LimitAttenuation = 350;
  p.StartPosition = 4000;
  ASSERT_EQ(OTDRSetPassFailTestParameters(h, &p), 0);
  const PassFailHeader& hd = Header();
  EXPECT_EQ(hd.NonReflectiveLimits.Values[0], 500);
  EXPECT_EQ(hd.NonReflectiveLimits.Values[1], 0);
  EXPECT_EQ(hd.NonReflectiveLimits.Values[2], 500);
  EXPECT_EQ(hd.NonReflectiveLimits.Values[3], 0);
  EXPECT_EQ(hd.ReflectanceLimits.Values[2], 0x2345);
  EXPECT_EQ(hd.ConnectorLimits.Values[0], 750);
  EXPECT_EQ(hd.AttenuationLimits.Values[2], 350);
  EXPECT_EQ(hd.LossLimits[0], 100000u);
  EXPECT_EQ(hd.LossLimits[2], 100000u);
  EXPECT_EQ(hd.StartPosition, 4000u);
}

TEST_F(Thresholds, SetThenGetKeepsLimitsLinkValuesAndMarks) {
  // Marks are kept in the flags of the events themselves, so a mark without an event has nowhere
  // to go: with four events, mark 7 is dropped and reads back as 0.
  AddEvents(4);
  OtdrPassFailTestParameters p{};
  p.LimitNonReflectiveEvents = 400;
  p.LimitReflectiveEvents = 4000;
  p.LimitConnectorLoss = 900;
  p.LimitTotalLinkLoss = 25000;
  p.LimitAttenuation = 400;
  p.LimitLinkLength = 10000000;
  p.LimitLinkDeviation = 10000;
  p.FindNewEvents = 1;
  p.UseEventMarks = 1;
  p.EventMarks[1] = 1;
  p.EventMarks[3] = 1;
  p.EventMarks[7] = 1;  // beyond the events: ignored
  ASSERT_EQ(OTDRSetPassFailTestParameters(h, &p), 0);
  EXPECT_EQ(record->Element.Events[1].Flags, pf::kEventMarked);
  EXPECT_EQ(record->Element.Events[0].Flags, 0u);

  OtdrPassFailTestParameters q;
  // The fill shows which fields the getter writes: one it leaves alone still reads 0x5A5A
  // afterwards, as SortFor does.
  std::memset(&q, 0x5A, sizeof q);
  ASSERT_EQ(OTDRGetPassFailTestParameters(h, &q), 0);
  EXPECT_EQ(q.LimitNonReflectiveEvents, 400);
  EXPECT_EQ(q.LimitReflectiveEvents, 4000);
  EXPECT_EQ(q.LimitConnectorLoss, 900);
  EXPECT_EQ(q.LimitTotalLinkLoss, 25000);
  EXPECT_EQ(q.LimitAttenuation, 400);
  EXPECT_EQ(q.LimitLinkLength, 10000000);
  EXPECT_EQ(q.LimitLinkDeviation, 10000);
  EXPECT_EQ(q.FindNewEvents, 1);
  EXPECT_EQ(q.UseEventMarks, 1);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(q.EventMarks[i], (i == 1 || i == 3) ? 1 : 0) << i;
  // Not read back.
  EXPECT_EQ(q.SortFor, 0x5A5A);

  // Marks given without UseEventMarks clear the flags; FindNewEvents 0 clears the option.
  p.UseEventMarks = 0;
  p.FindNewEvents = 0;
  ASSERT_EQ(OTDRSetPassFailTestParameters(h, &p), 0);
  // q still holds the ones of the first read, so the zeros below can come only from this call.
  ASSERT_EQ(OTDRGetPassFailTestParameters(h, &q), 0);
  EXPECT_EQ(q.UseEventMarks, 0);
  EXPECT_EQ(q.EventMarks[1], 0);
  EXPECT_EQ(q.FindNewEvents, 0);
}

// 40000 is 0x9C40, whose top bit is set, so the 16-bit value reads back as -25536. Limits up to
// 32767 come back unchanged.
TEST_F(Thresholds, SixteenBitLimitsReadBackWithTheirSign) {
  OtdrPassFailTestParameters p{};
  p.LimitReflectiveEvents = 40000;
  ASSERT_EQ(OTDRSetPassFailTestParameters(h, &p), 0);
  ASSERT_EQ(OTDRGetPassFailTestParameters(h, &p), 0);
  EXPECT_EQ(p.LimitReflectiveEvents, 40000 - 65536);
}

// The first call leaves 0x20003203. The second has SortFor 0 and no limit, yet it only adds
// 0x10000000: the old sort bit and the link length test stay on.
TEST_F(Thresholds, TestBitsAreNeverCleared) {
  OtdrPassFailTestParameters p{};
  p.SortFor = 1;
  p.LimitLinkLength = 5;
  ASSERT_EQ(OTDRSetPassFailTestParameters(h, &p), 0);
  p = OtdrPassFailTestParameters{};
  ASSERT_EQ(OTDRSetPassFailTestParameters(h, &p), 0);
  EXPECT_EQ(Header().TestBits, 0x30000000u | 0x3000u | 0x200u | 0x3u);
}

TEST_F(Thresholds, TableRoundTripAndRowLimit) {
  OtdrPassFailTestParameters p{};
  p.LimitNonReflectiveEvents = 500;
  ASSERT_EQ(OTDRSetPassFailTestParameters(h, &p), 0);

  // Static storage outlives a run of the test, so both tables are reset before they are used.
  static OtdrPassFailTable in{}, out{};
  in = OtdrPassFailTable{};
  in.RowCount = 150;
  // The fields vary with the row, so a row stored at the wrong index shows: row 5 carries 205, 5,
  // 5000 and 605.
  for (int i = 0; i < 200; ++i) {
    in.Rows[i] = OtdrPassFailRow{3, uint16_t(200 + i % 100), 10, int16_t(i), -1, {0, 0},
                                 uint32_t(1000 * i), 500, 600 + i, -7};
  }
  ASSERT_EQ(OTDRSetPassFailTable(h, &in), 0);
  // The limits and test bits went with the area.
  EXPECT_EQ(Header().TestBits, 0u);
  EXPECT_EQ(Header().NonReflectiveLimits.Values[2], 0);
  const PassFailRowRecord& r = record->Element.PassFail.Rows[5];
  EXPECT_EQ(r.Word0, 3);
  EXPECT_EQ(r.Word1, 205);
  EXPECT_EQ(r.Word2, 10);
  EXPECT_EQ(r.Long0, 5000u);
  EXPECT_EQ(r.Word3, 5);
  // The row's -1 is kept as its bit pattern in an unsigned word.
  EXPECT_EQ(r.Word4, 0xFFFF);
  EXPECT_EQ(r.Long1, 500u);
  EXPECT_EQ(r.Long2, 605u);
  EXPECT_EQ(static_cast<int32_t>(r.Long3), -7);

  std::memset(&out, 0, sizeof out);
  // The getter leaves Passed alone, so the 9 must survive the read.
  out.Passed = 9;
  ASSERT_EQ(OTDRGetPassFailTable(h, &out), 0);
  EXPECT_EQ(out.RowCount, 100);
  EXPECT_EQ(out.Passed, 9);
  EXPECT_EQ(std::memcmp(out.Rows, in.Rows, 100 * sizeof(OtdrPassFailRow)), 0);
  // Row 100 was filled in the input but is still zero here, because rows beyond the hundredth are
  // not kept.
  EXPECT_EQ(out.Rows[100].Class, 0);

  // A negative count is taken as an empty table, not refused.
  in.RowCount = -3;
  ASSERT_EQ(OTDRSetPassFailTable(h, &in), 0);
  ASSERT_EQ(OTDRGetPassFailTable(h, &out), 0);
  EXPECT_EQ(out.RowCount, 0);
}

// Each call has one thing wrong, either the handle or the pointer, so the code it returns can be
// traced to that one fault.
TEST_F(Thresholds, UnknownHandleAndNullRecords) {
  OtdrPassFailTestParameters p{};
  static OtdrPassFailTable t{};
  uint16_t v[4] = {};
  EXPECT_EQ(OTDRGetCommonThreshold(h + 100, v, 1), -1);
  EXPECT_EQ(OTDRSetPassFailTestParameters(h + 100, &p), -1);
  EXPECT_EQ(OTDRGetPassFailTable(h + 100, &t), -1);
  EXPECT_EQ(OTDRSetPassFailTestParameters(h, nullptr), OTDR_ERR_NULL_POINTER);
  EXPECT_EQ(OTDRGetPassFailTable(h, nullptr), OTDR_ERR_NULL_POINTER);
  EXPECT_EQ(OTDRGetCommonThreshold(h, nullptr, 1), OTDR_ERR_NULL_POINTER);
}

}  // namespace
}  // namespace ondrix

namespace ondrix {
namespace {

// Adds samples to the base fixture, because the per-event calls answer OTDR_ERR_NO_DATA on a trace
// without any.
class EventThresholds : public Thresholds {
 protected:
  void SetUp() override {
    Thresholds::SetUp();
    std::vector<uint16_t> samples(1000, 20000);
    ASSERT_EQ(OTDRSetTrace(h, samples.data(), 1000), 0);
  }
};

// Entry numbers run over events and landmarks together, in order of position: the event at
// 1,000,000 is entry 0, the landmark at 1,500,000 is entry 1, and the event at 2,000,000 is entry
// 2, which is stored as Events[1].
TEST_F(EventThresholds, EntryRulesAndSelectors) {
  uint16_t v[4] = {};
  EXPECT_EQ(OTDRGetEventThreshold(h, v, 1, 0), OTDR_ERR_RANGE);  // neither events nor landmarks
  AddEvents(2);
  // A free landmark between the two events: entry 1.
  LandmarkRecord& l = record->Element.Landmarks[0];
  l = LandmarkRecord{};
  l.Position = 1500000;
  l.LinkedEvent = -1;
  record->Element.DataPoints.NumberOfLandmarks = 1;

  EXPECT_EQ(OTDRGetEventThreshold(h, v, 1, 3), OTDR_ERR_RANGE);
  EXPECT_EQ(OTDRGetEventThreshold(h, v, 1, -1), OTDR_ERR_RANGE);
  // One error code covers two cases. Entry 1 is a landmark and can neither give nor take
  // thresholds; entry 2 is an event that has none yet, and the writes below succeed on it.
  EXPECT_EQ(OTDRGetEventThreshold(h, v, 1, 1), OTDR_ERR_EVENT_TYPE);
  EXPECT_EQ(OTDRSetEventThreshold(h, v, 1, 1), OTDR_ERR_EVENT_TYPE);
  EXPECT_EQ(OTDRGetEventThreshold(h, v, 1, 2), OTDR_ERR_EVENT_TYPE);  // no thresholds of its own

  uint16_t in[4] = {11, 22, 33, 44};
  struct Case { int16_t which; int set; } cases[] = {{1, 1}, {2, 2}, {3, 0}};
  // A write also sets flag 0x80 on the event, and from then on the getter answers for it.
  for (const auto& c : cases) {
    ASSERT_EQ(OTDRSetEventThreshold(h, in, c.which, 2), 0);
    EXPECT_EQ(record->Element.Events[1].Flags & 0x80u, 0x80u);
    EXPECT_EQ(std::memcmp(record->Element.Events[1].Thresholds[c.set].Values, in, sizeof in), 0);
    uint16_t out[4] = {};
    ASSERT_EQ(OTDRGetEventThreshold(h, out, c.which, 2), 0);
    EXPECT_EQ(std::memcmp(out, in, sizeof in), 0);
    // Changes the first value from 11 to 12 and 13, so a round cannot pass on what the round
    // before it stored.
    in[0]++;
  }
  EXPECT_EQ(OTDRGetEventThreshold(h, v, 0, 2), OTDR_ERR_THRESHOLD_SELECTOR);
  EXPECT_EQ(OTDRGetEventThreshold(h, v, 4, 2), OTDR_ERR_THRESHOLD_SELECTOR);
  EXPECT_EQ(OTDRSetEventThreshold(h, v, 4, 2), OTDR_ERR_THRESHOLD_SELECTOR);
  // Selector 0 drops the event's own thresholds.
  EXPECT_EQ(OTDRSetEventThreshold(h, nullptr, 0, 2), 0);
  EXPECT_EQ(OTDRGetEventThreshold(h, v, 1, 2), OTDR_ERR_EVENT_TYPE);

  // The event lost its own thresholds just above, so a check of the entry would give
  // OTDR_ERR_EVENT_TYPE. Getting OTDR_ERR_NO_DATA shows that the samples are checked first.
  OTDRNullifyDataPointsPointer(h);
  record->Element.DataPoints.NumberOfPoints = 0;
  EXPECT_EQ(OTDRGetEventThreshold(h, v, 1, 2), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRSetEventThreshold(h, v, 1, 2), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRGetEventThreshold(h + 9, v, 1, 2), OTDR_ERR_HANDLE);
}

}  // namespace
}  // namespace ondrix
