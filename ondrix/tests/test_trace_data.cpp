/*
 * Checks how a trace handle stores and returns its samples, descriptive texts, hardware data,
 * display window, markers and horizontal offset, and how it converts between sample index and
 * position. The fixture opens a fresh handle for each test and frees it afterwards. Tests that
 * work with positions first call MakeTrace, which loads the samples and then the parameters that
 * give them a scale. Results are read through the matching getter or from the record behind the
 * handle. Some tests write the record directly, to set up states without going through a setter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/handles.h"
#include "core/text_slots.h"
#include "ondrix.h"

using namespace ondrix;

namespace {

class TraceData : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t e;
    h = OTDRInitLib(&e);
  }
  void TearDown() override { OTDRFreeAll(); }

  // A 10 km trace of 10,001 points, one per metre.
  void MakeTrace(uint32_t points = 10001, int32_t stop = 10000000) {
    // The 10,001 points have 10,000 intervals between them, so a stop value of 10,000,000 makes
    // one interval 1000 units and puts the last sample, index 10000, exactly on the stop value.
    std::vector<uint16_t> s(points, 20000);
    ASSERT_EQ(OTDRSetTrace(h, s.data(), points), 0);
    OtdrParameters p{};
    p.StopValue = stop;
    p.RefrIndex = 146800;
    p.ScatterCoeff = 50000;
    p.AutoMeas = 1;
    p.Optimization = 1;
    p.MeasureMode = 16;
    ASSERT_EQ(OTDRSetParameters(h, &p), 0);
  }
  TraceRecord* Record() { return LookupHandle(h); }
  OTDRHANDLE h = 0;
};

// The limit is inclusive: kMaxPoints is accepted, and one more is refused with the handle still
// empty. A null pointer is valid only with a count of 0, which empties the trace; with a count of
// 5 it is refused.
TEST_F(TraceData, SetTraceLimitsAndBufferBlocks) {
  std::vector<uint16_t> big(kMaxPoints + 1, 1);
  EXPECT_EQ(OTDRSetTrace(h, big.data(), kMaxPoints + 1), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRGetNumberOfPoints(h), 0);
  EXPECT_EQ(OTDRSetTrace(h, big.data(), kMaxPoints), 0);
  EXPECT_EQ(OTDRGetNumberOfPoints(h), int32_t(kMaxPoints));
  EXPECT_EQ(OTDRSetTrace(h, nullptr, 0), 0);
  EXPECT_EQ(OTDRGetHorizontalOffset(h), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRSetTrace(h, nullptr, 5), OTDR_ERR_NO_DATA);
}

TEST_F(TraceData, TailOfTheLastBlockIsZeroedAndLargerTracesReallocate) {
  std::vector<uint16_t> small(1024, 0xAAAA);
  ASSERT_EQ(OTDRSetTrace(h, small.data(), 1024), 0);
  // The reference is to the header inside the record, not to the sample buffer, so it shows the
  // new pointer and capacity after the second OTDRSetTrace.
  const DataPointsHeader& dp = Record()->Element.DataPoints;
  ASSERT_EQ(dp.SampleCapacity, 2048u);
  // 1024 samples get room for 2048, so the entries from 1024 up belong to no sample and must read
  // 0.
  for (uint32_t i = 1024; i < 2048; ++i) ASSERT_EQ(dp.Samples[i], 0) << i;
  // A much larger trace in the same handle must not write past the old buffer.
  std::vector<uint16_t> large(100000, 0x5555);
  ASSERT_EQ(OTDRSetTrace(h, large.data(), 100000), 0);
  EXPECT_GE(dp.SampleCapacity, SampleCapacityFor(100000));
  std::vector<uint16_t> out(100000);
  EXPECT_EQ(OTDRGetTrace(h, out.data()), 100000);
  EXPECT_EQ(out, large);
}

// The time stamp and the instrument name belong to the record: the setter ignores the values 99
// and "other" passed in for them.
TEST_F(TraceData, TraceInfoStoresOnlyCommentsAndLabels) {
  Record()->Element.Info.TimeStamp = 1234567;
  std::strcpy(Record()->Element.Info.Instrument, "OTDR-X");
  OtdrTraceInfo in{};
  in.TimeDate = 99;
  std::strcpy(in.Comments[4], "fibre 12");
  std::strcpy(in.Labels[0], "A");
  std::strcpy(in.Instrument, "other");
  std::memset(in.Comments[1], 'x', 42);  // no terminator: must be cut, not overrun
  ASSERT_EQ(OTDRSetTraceInfo(h, &in), 0);
  OtdrTraceInfo out{};
  ASSERT_EQ(OTDRGetTraceInfo(h, &out), 0);
  EXPECT_EQ(out.TimeDate, 1234567u);
  EXPECT_STREQ(out.Instrument, "OTDR-X");
  EXPECT_STREQ(out.Comments[4], "fibre 12");
  EXPECT_STREQ(out.Labels[0], "A");
  // The 42 characters given leave no room for a terminator, so 41 are kept.
  EXPECT_EQ(std::strlen(out.Comments[1]), 41u);
}

TEST_F(TraceData, HardwareInfoMapsEveryFieldAndCorrectsTheKind) {
  OtdrHardwareInfo in{};
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&in);
  // Gives neighbouring bytes different values, so that fields swapped or skipped on the way
  // through the record show in the comparison.
  for (size_t i = 0; i < sizeof in; ++i) bytes[i] = uint8_t(i + 1);
  in.InstrumentKind = 9;
  ASSERT_EQ(OTDRSetHardwareInfo(h, &in), 0);
  // The setter corrects the kind in the caller's own structure as well, which is why in and out
  // can be compared byte for byte below.
  EXPECT_EQ(in.InstrumentKind, 1);
  OtdrHardwareInfo out{};
  ASSERT_EQ(OTDRGetHardwareInfo(h, &out), 0);
  EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
  const HardwareBlock& hw = Record()->Element.Hardware;
  EXPECT_EQ(hw.HwWavelength, in.WaveLength);
  EXPECT_EQ(hw.SaturationWord, in.HwWord06);
  EXPECT_EQ(hw.HwAverages, in.Averages);
  EXPECT_EQ(hw.MaxAttenuation, in.HwWord42);
  EXPECT_EQ(hw.HwField13, in.HwByte30);
  // Kind 3 is reported as 1, others as stored.
  for (uint16_t kind : {3, 2, 7}) {
    in.InstrumentKind = kind;
    ASSERT_EQ(OTDRSetHardwareInfo(h, &in), 0);
    ASSERT_EQ(OTDRGetHardwareInfo(h, &out), 0);
    // Compares with the loop's value and not with in, since the setter may rewrite the field
    // there.
    EXPECT_EQ(out.InstrumentKind, kind == 3 ? 1 : kind);
  }
}

TEST_F(TraceData, WholeTraceDisplay) {
  MakeTrace();
  OtdrDisplaySettings in{};
  in.ActiveMarker = 7;
  in.MarkerA = 1000000;
  in.MarkerB = 2000000;
  in.ZoomStart = 0;
  in.ZoomStop = 10000000;
  in.LevelStart = 0;
  in.LevelStop = 65535;
  ASSERT_EQ(OTDRSetDisplaySettings(h, &in), 0);
  // An unknown active marker is replaced by 1 in the caller's structure, and ActivePosition below
  // then follows marker A.
  EXPECT_EQ(in.ActiveMarker, 1);
  OtdrDisplaySettings out{};
  ASSERT_EQ(OTDRGetDisplaySettings(h, &out), 0);
  EXPECT_EQ(out.ZoomStart, 0);
  EXPECT_EQ(out.ZoomStop, 10000000);
  EXPECT_EQ(out.LevelStart, 0);
  EXPECT_EQ(out.LevelStop, 65535);
  EXPECT_EQ(out.Zoomed, 0);
  EXPECT_EQ(out.MarkerA, 1000000);
  EXPECT_EQ(out.MarkerB, 2000000);
  EXPECT_EQ(out.ActivePosition, 1000000);
  EXPECT_EQ(out.MarkerKind, 0);
}

TEST_F(TraceData, ZoomWindowsUseTheStepTables) {
  MakeTrace();
  struct Case {
    int32_t zs, ze, ls, le;
    uint16_t stepX, stepY;
    int32_t gs, ge, gls, gle;
  };
  // A window is kept as a centre and a step, so what is read back can differ from what was asked.
  // Levels 0 to 500 have their centre at 250, and step 6 reaches 500 to each side: -250 is cut to
  // 0, and the top is 750. In the last case the zero-width zoom widens to 500 on each side, and
  // level step 7 reaches 250 to each side of 20,001.
  const Case cases[] = {
      {0, 10000000, 0, 500, 6, 6, 0, 10000000, 0, 750},
      {4000000, 6000000, 10000, 30000, 8, 2, 4000000, 6000000, 10000, 30000},
      // The level centre rounds half up: 20,001.
      {5000000, 5000000, 20000, 20001, 18, 7, 4999500, 5000500, 19751, 20251},
  };
  for (const Case& c : cases) {
    OtdrDisplaySettings in{};
    in.ActiveMarker = 2;
    in.MarkerA = 0;
    in.MarkerB = 3000000;
    in.ZoomStart = c.zs;
    in.ZoomStop = c.ze;
    in.LevelStart = c.ls;
    in.LevelStop = c.le;
    in.Zoomed = 1;
    ASSERT_EQ(OTDRSetDisplaySettings(h, &in), 0);
    const ZoomState& z = Record()->Element.Options.Zoom;
    EXPECT_EQ(z.ZoomStepX, c.stepX) << c.zs;
    EXPECT_EQ(z.ZoomStepY, c.stepY) << c.ls;
    OtdrDisplaySettings out{};
    ASSERT_EQ(OTDRGetDisplaySettings(h, &out), 0);
    EXPECT_EQ(out.ZoomStart, c.gs);
    EXPECT_EQ(out.ZoomStop, c.ge);
    EXPECT_EQ(out.LevelStart, c.gls);
    EXPECT_EQ(out.LevelStop, c.gle);
    EXPECT_EQ(out.Zoomed, 1);
    // Marker 2 is active, so the position is that of marker B.
    EXPECT_EQ(out.ActivePosition, 3000000);
  }
}

TEST_F(TraceData, StoredZoomStatesAreNormalisedOnRead) {
  MakeTrace();
  TraceElement& e = Record()->Element;
  e.Options.ViewMode = 6;
  // The stored level centre of 0 is replaced by 25000 on reading, and level step 2 reaches 10000
  // to each side, so the window starts at 15000.
  e.Options.Zoom = ZoomState{5000000, 0, 0, 2};  // step X 0 with a level step: zero-width window
  OtdrDisplaySettings out{};
  ASSERT_EQ(OTDRGetDisplaySettings(h, &out), 0);
  EXPECT_EQ(out.ZoomStart, 5000000);
  EXPECT_EQ(out.ZoomStop, 5000000);
  EXPECT_EQ(out.LevelStart, 25000 - 5 * 2000);
  // The level centre falls back to 25000 and the level step to one that reaches 25000 to each
  // side, which gives 0 to 50000; horizontally the whole trace is shown.
  e.Options.Zoom = ZoomState{-7, 65001, 40, 9};  // every field out of range
  ASSERT_EQ(OTDRGetDisplaySettings(h, &out), 0);
  EXPECT_EQ(out.ZoomStart, 0);
  EXPECT_EQ(out.ZoomStop, 10000000);
  EXPECT_EQ(out.LevelStart, 0);
  EXPECT_EQ(out.LevelStop, 25000 + 5 * 5000);
  // Markers beyond the trace are clamped to the last sample.
  e.Display.MarkerA = 999999;
  ASSERT_EQ(OTDRGetDisplaySettings(h, &out), 0);
  EXPECT_EQ(out.MarkerA, 10000000);
}

TEST_F(TraceData, DisplaySettingsRefusals) {
  MakeTrace();
  struct Case {
    OtdrDisplaySettings s;
    int16_t code;
  };
  auto base = [] {
    OtdrDisplaySettings s{};
    s.ActiveMarker = 1;
    s.ZoomStop = 10000000;
    s.LevelStop = 65535;
    return s;
  };
  std::vector<Case> cases;
  // The unchanged base must be accepted; that ties each refusal below to the one thing its case
  // changes: -20 for the zoom range, -31 for the levels, -32 for a marker.
  cases.push_back({base(), 0});
  { auto s = base(); s.ZoomStop = 10000001; cases.push_back({s, -20}); }
  { auto s = base(); s.ZoomStart = 6; s.ZoomStop = 5; cases.push_back({s, -20}); }
  { auto s = base(); s.LevelStop = 65536; cases.push_back({s, -31}); }
  { auto s = base(); s.LevelStart = 10; s.LevelStop = 9; cases.push_back({s, -31}); }
  { auto s = base(); s.MarkerB = -1; cases.push_back({s, -32}); }
  for (auto& c : cases) EXPECT_EQ(OTDRSetDisplaySettings(h, &c.s), c.code);
}

TEST_F(TraceData, AuxiliaryMarkers) {
  MakeTrace();
  OtdrDisplaySettings in{};
  in.ActiveMarker = 1;
  in.ZoomStop = 10000000;
  in.LevelStop = 65535;
  // Kind 2 selects the splice markers, so the four positions come back there and the reflectance
  // markers stay 0.
  in.MarkerKind = 2;
  for (int i = 0; i < 4; ++i) in.SpliceMarkers[i] = 1000000 * (i + 1);
  ASSERT_EQ(OTDRSetDisplaySettings(h, &in), 0);
  OtdrDisplaySettings out{};
  ASSERT_EQ(OTDRGetDisplaySettings(h, &out), 0);
  EXPECT_EQ(out.MarkerKind, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out.SpliceMarkers[i], 1000000 * (i + 1));
  EXPECT_EQ(out.ReflectanceMarkers[0], 0);
}

TEST_F(TraceData, HorizontalOffsetWithSnap) {
  MakeTrace();
  TraceElement& e = Record()->Element;
  e.DataPoints.NumberOfEvents = 2;
  e.Events[0].Position = 3000000;
  e.Events[1].Position = 3100000;
  struct Case {
    int32_t position, snap, stored;
  };
  // A position moves to the nearest event if that lies within the snap distance, the distance
  // itself included: 3040000 is 40000 from the first event and moves to it, while 3300000 is
  // 200000 from the second and stays. A snap of -1 turns this off.
  for (Case c : {Case{3040000, 50000, 3000000}, Case{3060000, 50000, 3100000},
                 Case{3050000, 50000, 3000000},  // equal distance: the first event
                 Case{3300000, 50000, 3300000}, Case{3040000, -1, 3040000}, Case{0, 0, 0}}) {
    // The setter returns the offset it replaces, so the old one has to be read before each call.
    int32_t before = e.DataPoints.HorizontalOffset;
    EXPECT_EQ(OTDRSetHorizontalOffset(h, c.position, c.snap), before);
    EXPECT_EQ(OTDRGetHorizontalOffset(h), c.stored) << c.position;
  }
  EXPECT_EQ(OTDRSetHorizontalOffset(h, 10000001, -1), OTDR_ERR_RANGE);
}

TEST_F(TraceData, IndexPositionConversion) {
  MakeTrace();
  EXPECT_EQ(OTDRGetPositionFromIndex(h, 2500), 2500000);
  // Index 10001 is one past the last sample. The error value is the smallest int32_t, since 0 is a
  // valid position.
  EXPECT_EQ(OTDRGetPositionFromIndex(h, 10001), int32_t(0x80000000));
  EXPECT_EQ(OTDRGetPositionFromIndex(h, 0xFFFFFFFFu), int32_t(0x80000000));
  EXPECT_EQ(OTDRGetIndexFromPosition(h, 2500400), 2500);
  // Positions round to the nearest sample, with halves going up: 2500500 gives 2501. A position
  // beyond the trace gives 0, which looks the same as the first sample.
  EXPECT_EQ(OTDRGetIndexFromPosition(h, 2500500), 2501);
  EXPECT_EQ(OTDRGetIndexFromPosition(h, 10000001), 0);
  EXPECT_EQ(OTDRGetNearestPos2SetEvent(h, 2500499), 2500000);
}

// Storing and reading return the length of the text, and -1 means a missing or invalid slot.
// Storing under a tag already in use replaces its text, so three tags remain after four writes.
TEST_F(TraceData, TextSlots) {
  TraceRecord* r = Record();
  char buf[256];
  EXPECT_EQ(GetTextSlot(r, 5, buf, 256), -1);
  EXPECT_EQ(SetTextSlot(r, 7, "x"), -1);
  EXPECT_EQ(SetTextSlot(r, 1, "one"), 3);
  EXPECT_EQ(SetTextSlot(r, 5, "five"), 4);
  EXPECT_EQ(SetTextSlot(r, 5, "again"), 5);
  EXPECT_EQ(SetTextSlot(r, 6, "six"), 3);
  EXPECT_EQ(r->Element.TextSlots.Count, 3u);
  // A null text removes the slot, and the later ones move up to close the gap: tags 1, 5, 6 become
  // 5, 6, 0. Removing it again finds nothing and gives -1.
  EXPECT_EQ(SetTextSlot(r, 1, nullptr), 0);
  EXPECT_EQ(SetTextSlot(r, 1, nullptr), -1);
  EXPECT_EQ(r->Element.TextSlots.Tags[0], 5);
  EXPECT_EQ(r->Element.TextSlots.Tags[1], 6);
  EXPECT_EQ(r->Element.TextSlots.Tags[2], 0);
  ASSERT_EQ(GetTextSlot(r, 5, buf, 256), 5);
  EXPECT_STREQ(buf, "again");
  // A small output buffer is never written past, and stays terminated.
  char small[4] = {'#', '#', '#', '#'};
  // The size of 3 includes the terminator, so two characters fit, and the fourth byte must keep
  // its '#'.
  EXPECT_EQ(GetTextSlot(r, 5, small, 3), 2);
  EXPECT_STREQ(small, "ag");
  EXPECT_EQ(small[3], '#');
  // A text that fills the slot keeps a terminator inside it.
  std::string longText(300, 'z');
  EXPECT_EQ(SetTextSlot(r, 2, longText.c_str()), 255);
  ASSERT_EQ(GetTextSlot(r, 2, buf, 256), 255);
}

}  // namespace
