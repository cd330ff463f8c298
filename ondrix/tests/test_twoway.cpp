// Two-way tables, subtraction of traces, refractive-index rescaling, length correction and the
// template mark.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/twoway.h"
#include "core/handles.h"
#include "core/text_slots.h"
#include "ondrix.h"

namespace ondrix {
namespace {

struct Ev {
  int32_t position;
  uint32_t code;
  int16_t loss;
  int32_t refl = 0;
  int16_t attenuation = 0;
};

class TwoWay : public ::testing::Test {
 protected:
  void TearDown() override { OTDRFreeAll(); }

  // A trace of `points` samples, 1 m per sample at index 1.468, with the given events.
  OTDRHANDLE Trace(const std::vector<Ev>& events, uint32_t points = 20000,
                   uint32_t sampleDistance = 1000000, uint32_t refr = 146800,
                   uint16_t wavelength = 1550) {
    int16_t error;
    OTDRHANDLE h = OTDRInitLib(&error);
    TraceRecord* r = LookupHandle(h);
    std::vector<uint16_t> samples(points);
    for (uint32_t i = 0; i < points; ++i) samples[i] = uint16_t(40000 - i / 4);
    EXPECT_EQ(OTDRSetTrace(h, samples.data(), points), 0);
    ParameterBlock& p = r->Element.Parameters;
    p.StopValue = int32_t(int64_t(points - 1) * sampleDistance / 1000);
    p.PulseWidth = 1000;
    p.WaveLength = wavelength;
    p.Sections[0] = RefractiveSection{0, 0, refr, 48400, sampleDistance};
    p.Sections[1].StartIndex = kSectionEnd;
    p.MaxSamples = 16000;
    p.MeasureMode = 16;
    p.AutoMeas = 2;
    p.Optimization = 1;
    r->WorkingParameters = p;
    r->Element.Hardware.SampleSpacing =
        uint32_t(double(sampleDistance) * refr * 1000.0 / 299792458.0);
    for (const Ev& e : events) {
      EventRecord& x = r->Element.Events[r->Element.DataPoints.NumberOfEvents++];
      x = EventRecord{};
      x.Position = e.position;
      x.SampleIndex = int32_t(int64_t(e.position) * 1000 / sampleDistance);
      x.Code = e.code;
      x.InsertionLoss = e.loss;
      x.Reflectance = e.refl;
      x.Attenuation = e.attenuation;
    }
    return h;
  }
  static TraceRecord* R(OTDRHANDLE h) { return LookupHandle(h); }
  static std::string Comment(OTDRHANDLE h, int event) {
    const TraceElement& e = R(h)->Element;
    for (int i = 0; i < e.DataPoints.NumberOfLandmarks; ++i)
      if (e.Landmarks[i].LinkedEvent == event) return e.Landmarks[i].Text;
    return "<none>";
  }
};

TEST_F(TwoWay, TablesRefusals) {
  OTDRHANDLE a = Trace({{0, 5, 500}});
  OTDRHANDLE b = Trace({{0, 5, 500}, {1000000, 2, 100}});
  OTDRHANDLE r = Trace({});
  int16_t error;
  OTDRHANDLE empty = OTDRInitLib(&error);
  OTDRHANDLE otherWave = Trace({{0, 5, 500}}, 20000, 1000000, 146800, 1310);
  OTDRHANDLE noEvents = Trace({});
  struct Case { OTDRHANDLE a, b, r; uint16_t refA; int16_t refB; int16_t result; } cases[] = {
      {a + 999, b, r, 1, 1, -1},  {empty, b, r, 1, 1, -13},     {a, b + 999, r, 1, 1, -1},
      {a, empty, r, 1, 1, -13},   {a, b, r + 999, 1, 1, -1},    {a, otherWave, r, 1, 1, -1},
      {noEvents, b, r, 1, 1, -2}, {a, b, r, 1, 0, -2},          {a, b, r, 1, 3, -2},
      {a, b, r, 1, -1, -2},       {a, b, r, 0, 1, -2},          {a, b, r, 2, 1, -2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OTDRTwoWayTables(c.a, c.b, c.r, c.refA, c.refB, 100, 0), c.result)
        << c.refA << " " << c.refB;
  EXPECT_EQ(R(r)->Element.DataPoints.NumberOfEvents, 0);
}

TEST_F(TwoWay, IdenticalSingleEventTraces) {
  for (int32_t flags : {0, 3}) {
    OTDRHANDLE a = Trace({{0, 5, 600, 40000}});
    OTDRHANDLE r = Trace({});
    ASSERT_EQ(OTDRTwoWayTables(a, a, r, 1, 1, 0, flags), 1);
    const EventRecord& e = R(r)->Element.Events[0];
    EXPECT_EQ(e.InsertionLoss, flags ? 600 : 0);
    EXPECT_EQ(e.Code, 5u);
    EXPECT_EQ(e.Reflectance, 40000);
    EXPECT_EQ(Comment(r, 0), "   A(0) - B(0)");
  }
}

TEST_F(TwoWay, MergesEventsSeenFromBothEnds) {
  // A fibre of 10 km: A sees a splice at 5 km that B does not; B sees one at 7 km (3 km from its
  // end) that A does not.
  OTDRHANDLE a = Trace({{0, 5, 500, 45000, 350}, {5000000, 2, 400, 0, 340}, {10000000, 7, 800, 30000}});
  OTDRHANDLE b = Trace({{0, 5, 300, 42000, 330}, {3000000, 2, 200, 0, 360}, {10000000, 7, 700, 35000}});
  OTDRHANDLE r = Trace({});
  ASSERT_EQ(OTDRTwoWayTables(a, b, r, 1, 3, 1000, 0), 4);
  const TraceElement& e = R(r)->Element;
  struct Want { int32_t position; int16_t loss; int32_t cumulative; const char* comment; } want[] = {
      {0, 0, 0, "   A(0) - B(2)"},
      {5000000, 200, 0, "   A(1) - 0"},
      {7000000, 100, 0, "   B(1) - 0"},
      {10000000, 0, 0, "   A(2) - B(0)"},
  };
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(e.Events[k].Position, want[k].position) << k;
    EXPECT_EQ(e.Events[k].InsertionLoss, want[k].loss) << k;
    EXPECT_EQ(Comment(r, k), want[k].comment) << k;
    EXPECT_EQ(e.Events[k].SpliceMarkers[3], e.Events[k].SampleIndex) << k;
    EXPECT_EQ(e.Events[k].Flags, 0u) << k;
  }
  // The first event's section: A's attenuation at 0 and B's before its end event agree within the
  // tolerance only when the sections do; here they differ, so the shorter section (A's) counts.
  EXPECT_EQ(e.Events[0].Attenuation, 350);
  EXPECT_EQ(e.Events[3].Code, 7u);
  EXPECT_EQ(e.Events[3].Reflectance, 30000);
  EXPECT_EQ(e.Scan.FiberEndPosition, 10000000);
  EXPECT_EQ(e.DataPoints.NumberOfLandmarks, 4);

  // Keeping the losses of the last events.
  OTDRHANDLE r2 = Trace({});
  ASSERT_EQ(OTDRTwoWayTables(a, b, r2, 1, 3, 1000, 3), 4);
  EXPECT_EQ(R(r2)->Element.Events[0].InsertionLoss, (500 + 700) / 2);
  EXPECT_EQ(R(r2)->Element.Events[3].InsertionLoss, (800 + 300) / 2);
}

TEST_F(TwoWay, CumulativeLossFollowsTheSections) {
  // Matching sections of 10 km at 0.35 dB/km: 3.5 dB, counted in 64 bits.
  OTDRHANDLE a = Trace({{0, 5, 500, 45000, 350}, {10000000, 7, 800, 30000}});
  OTDRHANDLE r = Trace({});
  ASSERT_EQ(OTDRTwoWayTables(a, a, r, 1, 2, 1000, 3), 2);
  const TraceElement& e = R(r)->Element;
  EXPECT_EQ(e.Events[0].CumulativeLoss, 0);
  EXPECT_EQ(e.Events[1].CumulativeLoss, (500 + 800) / 2 + 3500);
}

TEST_F(TwoWay, CumulativeLossAddsEventsSeenFromOneSide) {
  // The table of MergesEventsSeenFromBothEnds: A's splice at 5 km and B's at 7 km lie on one
  // side only; their halved losses and the fibre between the entries still add up.
  OTDRHANDLE a = Trace({{0, 5, 500, 45000, 350}, {5000000, 2, 400, 0, 340}, {10000000, 7, 800, 30000}});
  OTDRHANDLE b = Trace({{0, 5, 300, 42000, 330}, {3000000, 2, 200, 0, 360}, {10000000, 7, 700, 35000}});
  OTDRHANDLE r = Trace({});
  ASSERT_EQ(OTDRTwoWayTables(a, b, r, 1, 3, 1000, 0), 4);
  const EventRecord* e = R(r)->Element.Events;
  const int32_t want[] = {0, 350 * 5, 350 * 5 + 200 + 340 * 2, 350 * 5 + 200 + 340 * 2 + 100 + 330 * 3};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(e[k].CumulativeLoss, want[k]) << k;
  for (int k = 1; k < 4; ++k) EXPECT_GT(e[k].CumulativeLoss, e[k - 1].CumulativeLoss) << k;
}

TEST_F(TwoWay, OtherRefractiveIndexOfBLeavesBUnchanged) {
  OTDRHANDLE a = Trace({{0, 5, 500}, {10000000, 7, 800}});
  // The same fibre measured with 1.5: positions read longer by 1.5 / 1.468.
  OTDRHANDLE b = Trace({{0, 5, 500}, {9786666, 7, 800}}, 20000, 1000000, 150000);
  OTDRHANDLE r = Trace({});
  ASSERT_EQ(OTDRTwoWayTables(a, b, r, 1, 2, 1000, 0), 2);
  // B's end on A's index is 9,999,999; the merged position is the mean of both views.
  EXPECT_EQ(R(r)->Element.Events[1].Position, (9999999 + 10000000) / 2);
  EXPECT_EQ(R(b)->Element.Events[1].Position, 9786666);
}

TEST_F(TwoWay, MergeNeverWritesMoreThan200Events) {
  std::vector<Ev> ea, eb;
  for (int i = 0; i < 200; ++i) ea.push_back({i * 100000, 2, 100});
  for (int i = 0; i < 200; ++i) eb.push_back({i * 100000 + 50000, 2, 100});
  OTDRHANDLE a = Trace(ea, 30000);
  OTDRHANDLE b = Trace(eb, 30000);
  OTDRHANDLE r = Trace({});
  EXPECT_EQ(OTDRTwoWayTables(a, b, r, 1, 200, 10, 0), 200);
  EXPECT_EQ(R(r)->Element.DataPoints.NumberOfEvents, 200);
  EXPECT_EQ(R(r)->Element.DataPoints.NumberOfLandmarks, 100);  // the landmark store is full
}

TEST_F(TwoWay, ResultMayBeAnInput) {
  OTDRHANDLE a = Trace({{0, 5, 500}, {5000000, 2, 400}, {10000000, 7, 800}});
  OTDRHANDLE b = Trace({{0, 5, 300}, {3000000, 2, 200}, {10000000, 7, 700}});
  OTDRHANDLE r = Trace({});
  ASSERT_EQ(OTDRTwoWayTables(a, b, r, 1, 3, 1000, 0), 4);
  ASSERT_EQ(OTDRTwoWayTables(a, b, a, 1, 3, 1000, 0), 4);
  for (int k = 0; k < 4; ++k)
    EXPECT_EQ(R(a)->Element.Events[k].Position, R(r)->Element.Events[k].Position) << k;
}

TEST_F(TwoWay, PositionListInTextSlots) {
  OTDRHANDLE h = Trace({});
  TraceRecord* r = R(h);
  EXPECT_EQ(FindTwoWayPosition(r, 5000), -1);
  SetTwoWayPosition(r, 5000000, 3);
  SetTwoWayPosition(r, 123456789, 99);
  int32_t items[kTwoWayItems];
  ReadTwoWayList(r, items);
  EXPECT_EQ(items[0], -1);
  EXPECT_EQ(items[2], 5000000);
  EXPECT_EQ(items[98], 123456789);
  // Within one sample distance (1 m here), first item wins.
  EXPECT_EQ(FindTwoWayPosition(r, 5000999), 3);
  EXPECT_EQ(FindTwoWayPosition(r, 5001000), -1);
  EXPECT_EQ(FindTwoWayPosition(nullptr, 5000000), -1);
  // 99 long items fill more than one slot and join again.
  for (int k = 1; k <= 99; ++k) SetTwoWayPosition(r, 100000000 + k, k);
  ReadTwoWayList(r, items);
  for (int k = 0; k < 99; ++k) EXPECT_EQ(items[k], 100000001 + k);
  char slot[kTextSlotSize];
  EXPECT_EQ(GetTextSlot(r, 1, slot, sizeof slot), 255);

  // A list whose first slot is full (256 bytes, no terminator) joins with the next.
  std::string text;
  for (int k = 0; k < 99; ++k) text += std::to_string(1000000 + k) + ",";
  TextSlotArea& area = r->Element.TextSlots;
  std::memset(&area, 0, sizeof area);
  for (int s = 0; s < 4; ++s) {
    area.Tags[s] = uint16_t(s + 1);
    std::string chunk = text.substr(std::min<size_t>(text.size(), s * 256), 256);
    std::memcpy(area.Slots[s], chunk.data(), chunk.size());
  }
  area.Count = 4;
  ReadTwoWayList(r, items);
  for (int k = 0; k < 99; ++k) EXPECT_EQ(items[k], 1000000 + k);
}

TEST_F(TwoWay, ListNumbersFollowTheEventsOfA) {
  OTDRHANDLE a = Trace({{0, 5, 500}, {5000000, 2, 400}, {10000000, 7, 800}});
  OTDRHANDLE b = Trace({{0, 5, 300}, {5000000, 2, 200}, {10000000, 7, 700}});
  OTDRHANDLE r = Trace({});
  SetTwoWayPosition(R(a), 5000000, 7);
  ASSERT_EQ(OTDRTwoWayTables(a, b, r, 1, 3, 1000, 0), 3);
  EXPECT_EQ(FindTwoWayPosition(R(r), 5000000), 7);
}

TEST_F(TwoWay, EventFor2WayAvg) {
  OTDRHANDLE h = Trace({{1000000, 5, 0}, {2000000, 2, 0}, {3000000, 7, 0}, {3100000, 8, 0}});
  struct Case { int32_t position; int16_t type; int32_t tolerance; int16_t result; } cases[] = {
      {1100000, 1, 200000, 0}, {2900000, 4, 200000, 2}, {1900000, 2, 200000, 1},
      {1900000, 1, 200000, -1}, {1900000, 2, 99999, -1}, {3100000, 5, 200000, -1},
      {2000000, 1, 1000000, 0},  // nearest fitting event, the first of equals
  };
  for (const auto& c : cases)
    EXPECT_EQ(OTDRGetEventFor2WayAvg(h, c.position, c.type, c.tolerance), c.result) << c.position;
  EXPECT_EQ(OTDRGetEventFor2WayAvg(Trace({}), 0, 1, 100), -1);
  EXPECT_EQ(OTDRGetEventFor2WayAvg(h + 99, 0, 1, 100), -1);
}

TEST_F(TwoWay, SubtractingATraceFromItself) {
  OTDRHANDLE a = Trace({}, 5000);
  OTDRHANDLE r = Trace({});
  ASSERT_EQ(OTDRSubtractTraces(a, a, r, -1, -1), 0);
  std::vector<uint16_t> out(5000);
  ASSERT_EQ(OTDRGetTrace(r, out.data()), 5000);
  for (uint16_t s : out) ASSERT_EQ(s, 25000);
  OtdrParameters p{};
  ASSERT_EQ(OTDRGetParameters(r, &p), 0);
  EXPECT_EQ(p.StartValue, 0);
  EXPECT_EQ(p.StopValue, 4999000);
  EXPECT_EQ(p.SampleDistance, 1000000);
}

TEST_F(TwoWay, SubtractionRangesMustMatch) {
  OTDRHANDLE a = Trace({}, 10001);  // 10 km, 10,000 intervals
  OTDRHANDLE r = Trace({});
  // B over the same 10 km with 20 % and with 21 % more samples.
  OTDRHANDLE b20 = Trace({}, 12001, 833333);
  OTDRHANDLE b21 = Trace({}, 12101, 826446);
  R(b20)->Element.Parameters.StopValue = 10000000;
  R(b21)->Element.Parameters.StopValue = 10000000;
  EXPECT_EQ(OTDRSubtractTraces(a, b21, r, -1, -1), OTDR_ERR_RANGE);
  ASSERT_EQ(OTDRSubtractTraces(a, b20, r, -1, -1), 0);
  OtdrParameters p{};
  ASSERT_EQ(OTDRGetParameters(r, &p), 0);
  EXPECT_EQ(OTDRGetNumberOfPoints(r), 10001);
  EXPECT_EQ(p.SampleDistance, int32_t(10000000.0 * 1000 / 10001));  // the distances differed
  // Ranges that do not overlap.
  EXPECT_EQ(OTDRSubtractTraces(a, b20, r, 10000000, -1), OTDR_ERR_RANGE);
  int16_t error;
  OTDRHANDLE empty = OTDRInitLib(&error);
  EXPECT_EQ(OTDRSubtractTraces(empty, a, r, -1, -1), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRSubtractTraces(a, empty, r, -1, -1), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRSubtractTraces(a, a, r + 999, -1, -1), OTDR_ERR_HANDLE);
}

TEST_F(TwoWay, RescaleToTheSameIndexChangesNothing) {
  OTDRHANDLE h = Trace({{1000000, 5, 500}, {5000000, 7, 800}});
  TraceRecord before = *R(h);
  int32_t position = 7;
  uint32_t points = 9;
  EXPECT_EQ(OTDRAdjustRefractiveIndex(h, nullptr, 146800, &position, &points, 0), 0);
  EXPECT_EQ(position, 7);
  EXPECT_EQ(points, 9u);
  EXPECT_EQ(std::memcmp(&before.Element.Events, &R(h)->Element.Events, sizeof before.Element.Events), 0);
  static OtdrEventTable table;
  EXPECT_EQ(OTDRAdjustRefractiveIndex(h, &table, 146800, &position, &points, 0), 2);
}

TEST_F(TwoWay, RescaleMovesEventsCommentsAndOffset) {
  OTDRHANDLE h = Trace({{1000000, 5, 500, 45000, 350}, {5000000, 7, 800, 30000}});
  TraceRecord* r = R(h);
  static OtdrEventTable table;
  ASSERT_GE(OTDRSetEventComment(h, nullptr, 2, "end"), 0);
  r->Element.DataPoints.HorizontalOffset = 2000000;
  ASSERT_GE(OTDRSetLandmark(h, nullptr, 1500000, "poste"), 0);  // 1.5 km from the zero
  r->Element.Scan.FiberEndPosition = 5000000;
  const TraceRecord before = *r;
  const std::vector<uint16_t> samplesBefore(r->Element.DataPoints.Samples, r->Element.DataPoints.Samples + 20000);
  int32_t position = 100;
  uint32_t points = 0;
  ASSERT_GE(OTDRAdjustRefractiveIndex(h, &table, 150000, &position, &points, 0), 0);
  const double factor = 146800.0 / 150000.0;
  EXPECT_EQ(points, 20000u);
  EXPECT_EQ(r->Element.Parameters.Sections[0].RefrIndex, 150000u);
  EXPECT_EQ(r->WorkingParameters.Sections[0].RefrIndex, 150000u);
  EXPECT_NEAR(r->Element.Parameters.Sections[0].SampleDistance, 1000000 * factor, 1);
  EXPECT_NEAR(r->Element.Parameters.StopValue, before.Element.Parameters.StopValue * factor, 1);
  EXPECT_NEAR(r->Element.DataPoints.HorizontalOffset, 2000000 * factor, 1);
  EXPECT_EQ(r->Element.Scan.FiberEndPosition, r->Element.Events[1].Position);  // stays on the end
  EXPECT_EQ(position, r->Element.DataPoints.HorizontalOffset + 100);
  // The samples are times: every one is kept, and the events stay on theirs with their losses.
  EXPECT_EQ(r->Element.DataPoints.NumberOfPoints, 20000u);
  EXPECT_EQ(std::memcmp(r->Element.DataPoints.Samples, samplesBefore.data(), 20000 * 2), 0);
  for (int i = 0; i < 2; ++i) {
    const EventRecord &was = before.Element.Events[i], &is = r->Element.Events[i];
    // On its sample, whose distance is stored to 1e-9 km (half a unit per sample after rounding).
    EXPECT_NEAR(is.Position, was.Position * factor, 1 + was.SampleIndex * 0.0005) << i;
    EXPECT_EQ(is.SampleIndex, was.SampleIndex) << i;
    EXPECT_EQ(is.InsertionLoss, was.InsertionLoss) << i;
    EXPECT_EQ(is.Reflectance, was.Reflectance) << i;
    EXPECT_EQ(is.CumulativeLoss, was.CumulativeLoss) << i;
  }
  // The same loss over a shorter distance: more of it per km.
  EXPECT_EQ(r->Element.Events[0].Attenuation, int16_t(350 / factor + 0.5));
  ASSERT_EQ(r->Element.DataPoints.NumberOfLandmarks, 2);
  EXPECT_EQ(r->Element.Landmarks[0].LinkedEvent, -1);
  EXPECT_NEAR(r->Element.Landmarks[0].Position, 1500000 * factor, 1);
  EXPECT_EQ(r->Element.Landmarks[1].Position, r->Element.Events[1].Position);
  EXPECT_STREQ(r->Element.Landmarks[1].Text, "end");
  std::vector<uint16_t> samples(r->Element.DataPoints.NumberOfPoints);
  EXPECT_EQ(OTDRGetTrace(h, samples.data()), int32_t(samples.size()));
}

TEST_F(TwoWay, RescaleKeepsEverySample) {
  // 300,000 samples at 0.1 m: an index of 3.0 halves every distance and drops nothing, with
  // or without leave to halve.
  for (int32_t allowHalving : {0, 1}) {
    OTDRHANDLE h = Trace({{1000000, 5, 500}, {20000000, 7, 800}}, 300000, 100000);
    TraceRecord* r = R(h);
    const uint32_t spacing = r->Element.Hardware.SampleSpacing;
    std::vector<uint16_t> before(r->Element.DataPoints.Samples, r->Element.DataPoints.Samples + 300000);
    int32_t position = 0;
    uint32_t points = 400000;
    ASSERT_EQ(OTDRAdjustRefractiveIndex(h, nullptr, 300000, &position, &points, allowHalving), 0);
    EXPECT_EQ(points, 300000u);
    EXPECT_EQ(r->Element.DataPoints.NumberOfPoints, 300000u);
    EXPECT_EQ(r->Element.Hardware.SampleSpacing, spacing);
    EXPECT_EQ(std::memcmp(r->Element.DataPoints.Samples, before.data(), before.size() * 2), 0);
    EXPECT_EQ(r->Element.Events[1].SampleIndex, 200000);
    EXPECT_NEAR(r->Element.Events[1].Position, 20000000 * 146800.0 / 300000.0, 1 + 200000 * 0.0005);
  }
  // Without events the rescaling answers -1 and changes nothing.
  OTDRHANDLE bare = Trace({}, 300000, 100000);
  const TraceRecord before = *R(bare);
  int32_t position = 0;
  uint32_t points = 0;
  EXPECT_EQ(OTDRAdjustRefractiveIndex(bare, nullptr, 300000, &position, &points, 1), -1);
  EXPECT_EQ(std::memcmp(&before.Element.Parameters, &R(bare)->Element.Parameters, sizeof before.Element.Parameters), 0);
}

TEST_F(TwoWay, LengthCorrectionAppliedAndUndone) {
  OTDRHANDLE h = Trace({{1000000, 5, 500}, {5000000, 7, 800}});
  TraceRecord* r = R(h);
  char slot[kTextSlotSize];
  ASSERT_EQ(OTDRCorrectLength(h, 1, 1.01), 0);
  EXPECT_EQ(r->Element.Parameters.Sections[0].RefrIndex, 148268u);
  EXPECT_GT(GetTextSlot(r, 6, slot, sizeof slot), 0);
  EXPECT_STREQ(slot, "146800");
  ASSERT_EQ(OTDRCorrectLength(h, 1, 1.01), 0);
  EXPECT_EQ(r->Element.Parameters.Sections[0].RefrIndex, 149750u);
  EXPECT_STREQ(slot, "146800");
  ASSERT_EQ(OTDRCorrectLength(h, 0, 0), 0);
  EXPECT_EQ(r->Element.Parameters.Sections[0].RefrIndex, 146800u);
  EXPECT_EQ(GetTextSlot(r, 6, slot, sizeof slot), -1);
  EXPECT_EQ(OTDRCorrectLength(h, 0, 0), 0);  // nothing to undo
  EXPECT_EQ(r->Element.Parameters.Sections[0].RefrIndex, 146800u);
  EXPECT_EQ(OTDRCorrectLength(h + 99, 1, 1.0), OTDR_ERR_HANDLE);
}

TEST_F(TwoWay, TemplateMark) {
  OTDRHANDLE h = Trace({});
  uint32_t value = 0;
  EXPECT_EQ(OTDRGetTemplateTrace(h, &value), 0);
  ASSERT_EQ(OTDRSetTemplateTrace(h, 1, 17), 0);
  EXPECT_EQ(OTDRGetTemplateTrace(h, &value), 1);
  EXPECT_EQ(value, 17u);
  EXPECT_EQ(OTDRGetTemplateTrace(h, nullptr), 1);
  ASSERT_EQ(OTDRSetTemplateTrace(h, 1, 4000000000u), 0);
  EXPECT_EQ(OTDRGetTemplateTrace(h, &value), 1);
  EXPECT_EQ(value, 4000000000u);
  ASSERT_EQ(OTDRSetTemplateTrace(h, 0, 0), 0);
  EXPECT_EQ(OTDRGetTemplateTrace(h, &value), 0);
  EXPECT_EQ(OTDRSetTemplateTrace(h + 99, 1, 1), OTDR_ERR_HANDLE);
  EXPECT_EQ(OTDRGetTemplateTrace(h + 99, &value), 0);
}

}  // namespace
}  // namespace ondrix
