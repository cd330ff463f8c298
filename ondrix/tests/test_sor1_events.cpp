// Revision-1 key events, landmarks, data points and the maker's event block.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/handles.h"
#include "core/views.h"
#include "formats/rev1_maker.h"
#include "formats/sor1_blocks.h"
#include "ondrix.h"
#include "test_byte_builder.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

// One file event: time, lead-in attenuation, loss, reflectance, code, comment.
void PutEvent(Bytes& f, int32_t time, int16_t lead, int16_t loss, int32_t refl, const char* code,
              const char* comment = " ") {
  // The event number is 1 for each event written, so the order in the table has to come from the
  // order in the file.
  f.put<uint16_t>(1).put(time).put(lead).put(loss).put(refl).raw(code).raw("LS").text(comment);
}

// Like the fixture of the block tests, but with a 2 km trace already set and software revision
// 3.0, which selects the newer reading of the lead-in attenuation. Load carries file bytes into
// the event table, and AddEvent fills the table directly for the tests that write.
class RevOneEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t e;
    rec = LookupHandle(OTDRInitLib(&e));
    CDataObj bind(rec);
    FileSoftwareRevision = 3.0;
    LastUnitsCode = 0;
    LastKeyEventsRevision = 101;
    Geometry(2000, 1000000);
  }
  void TearDown() override { OTDRFreeAll(); }
  TraceElement& el() { return rec->Element; }
  // Each call destroys the previous view and builds a new one on the bound record, so a pointer
  // from an earlier call must not be used afterwards. The optionals allow this to wait until SetUp
  // has bound the record.
  CEventTableObj* EventView() { return &events_.emplace(); }
  CLandmarkObj* LandmarkView() { return &landmarks_.emplace(); }
  void Geometry(uint32_t points, uint32_t sampleDistance) {
    ParameterBlock& p = el().Parameters;
    p.StartValue = 0;
    // Points times micrometres, divided by 1,000, gives mm. The product needs 64 bits: 2,000
    // samples of 4,000,000 make 8,000,000,000, beyond what 32 bits hold.
    p.StopValue = int32_t(uint64_t(points) * sampleDistance / 1000);
    p.PulseWidth = 100;
    p.Sections[0].RefrIndex = 146800;
    p.Sections[0].SampleDistance = sampleDistance;
    p.Sections[1].StartIndex = kSectionEnd;
    rec->WorkingParameters = p;
    std::vector<uint16_t> s(points, 20000);
    CTraceObj().SetTrace(s.data(), points);
  }
  // Time (100 ps) of a position in mm at the group index of the fixture.
  static int32_t TimeOf(int32_t mm) { return int32_t(146800.0 * (mm * 100.0) / kSpeedOfLight); }
  // Reads and takes over in one step, stopping with the reader's result if the block is refused.
  // The revision is fixed at 101; tests choose an older behaviour through the globals instead.
  int16_t Load(const Bytes& f, int32_t maker = 6) {
    ByteReader in = f.in();
    RevOneKeyEventsBlock k;
    int16_t r = k.ReadBlock(in, 101, maker);
    if (r) return r;
    uint16_t count = 0;
    k.ToRecord(el().Events, &count, EventView());
    return 0;
  }
  // The slot is cleared first, so sample index and markers stay 0 until a test sets them.
  void AddEvent(int32_t pos, uint32_t code, int32_t refl = 0, uint32_t flags = 0, int16_t att = 0) {
    EventRecord& e = el().Events[el().DataPoints.NumberOfEvents++];
    e = EventRecord{};
    e.Position = pos;
    e.Code = code;
    e.Reflectance = refl;
    e.Flags = flags;
    e.Attenuation = att;
  }
  TraceRecord* rec = nullptr;
  std::optional<CEventTableObj> events_;
  std::optional<CLandmarkObj> landmarks_;
};

Bytes KeyBlock(int16_t count) {
  Bytes f;
  f.put(count);
  return f;
}

// The tail behind the events: total loss, its start and end, return loss, and its start and end.
// The end time comes twice because both measurements run to the same place.
void PutSummary(Bytes& f, int32_t endTime = 0) {
  f.put<int32_t>(5000).put<int32_t>(0).put(endTime).put<uint16_t>(40000).put<int32_t>(0).put(endTime);
}

// Shows how code text, comment and reflectance become a table entry. The first character tells the
// reflection, the second the kind: "1A" gives code 5, "0E" the end, code 7. The comment can
// overrule the code, as "0F" with "Out Of Range " gives 8. Reflectance is negative in the file and
// positive in the table.
TEST_F(RevOneEvents, CodesAndMarkersFromTheFile) {
  Bytes f = KeyBlock(4);
  PutEvent(f, TimeOf(1000), 0, 0, 0, "0F9999");   // index 1: markers use m = 2
  PutEvent(f, TimeOf(500000), 300, 200, -45000, "1A0001");
  PutEvent(f, TimeOf(800000), 350, 100, 0, "0F9999", "Out Of Range ");
  PutEvent(f, TimeOf(1500000), 400, 0, 0, "0E9999");
  PutSummary(f, TimeOf(1500000));
  ASSERT_EQ(Load(f), 0);
  ASSERT_EQ(el().DataPoints.NumberOfEvents, 4);
  const EventRecord* e = el().Events;
  EXPECT_EQ(e[0].Code, 2u);
  EXPECT_EQ(e[0].Flags, 0x20u);
  EXPECT_EQ(e[0].SpliceMarkers[0], 0);
  EXPECT_EQ(e[0].SpliceMarkers[1], 2);
  EXPECT_EQ(e[1].Code, 5u);
  EXPECT_EQ(e[1].Flags, 0x61u);
  EXPECT_EQ(e[1].Reflectance, 45000);
  EXPECT_EQ(e[1].Attenuation, 350);  // software 3.0: the next event's lead-in
  EXPECT_EQ(e[2].Code, 8u);
  EXPECT_EQ(e[3].Code, 7u);
  EXPECT_EQ(e[3].Attenuation, 0);
  // The markers of the end event all fall together on its own sample index.
  int32_t m = e[3].SampleIndex;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(e[3].ReflMarkers[k], m);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(e[3].SpliceMarkers[k], m);
  EXPECT_EQ(el().Scan.EndToEndLoss, 5000);
  EXPECT_EQ(el().Scan.ReturnLoss, 40000);
  EXPECT_EQ(el().Scan.AnalysisValid, 1);
  EXPECT_NEAR(el().Scan.FiberEndPosition, 1500000, 21);  // one time unit is 20 mm
}

TEST_F(RevOneEvents, LeadInAttenuationByRevision) {
  // Software 1.2 stored the attenuation with the event itself, so 100 and 300 stay in place. From
  // 3.0 the value belongs to the stretch behind an event and is found as the lead-in of the next:
  // the first event gets 200, and the last, with none after it, gets 0.
  for (auto [rev, first, last] : {std::tuple{1.2, 100, 300}, {3.0, 200, 0}}) {
    FileSoftwareRevision = rev;
    Bytes f = KeyBlock(3);
    PutEvent(f, TimeOf(100000), 100, 0, 0, "0F9999");
    PutEvent(f, TimeOf(200000), 200, 0, 0, "0F9999");
    PutEvent(f, TimeOf(300000), 300, 0, 0, "0F9999");
    PutSummary(f);
    ASSERT_EQ(Load(f), 0);
    EXPECT_EQ(el().Events[0].Attenuation, first) << rev;
    EXPECT_EQ(el().Events[2].Attenuation, last) << rev;
  }
}

// For maker 9 the extreme values 32,767, -32,767 and 2,147,483,647 mean no value and are read as
// 0. For maker 13 the reflectance is kept as stored.
TEST_F(RevOneEvents, OtherMakersValues) {
  Bytes f = KeyBlock(1);
  PutEvent(f, 2001, 32767, -32767, 2147483647, "1F9999");
  PutSummary(f);
  ByteReader in = f.in();
  RevOneKeyEventsBlock anritsu;
  ASSERT_EQ(anritsu.ReadBlock(in, 101, 9), 0);
  EXPECT_EQ(anritsu.Events[0].EventReflectance, 0);
  EXPECT_EQ(anritsu.Events[0].LeadInAttenuation, 0);
  EXPECT_EQ(anritsu.Events[0].EventLoss, 0);
  EXPECT_EQ(anritsu.Events[0].PropagationTime, 2001);
  // Here the older revision counts the time double, so 2,001 is halved to 1,000 in whole numbers.
  // The global decides this, since the revision passed to ReadBlock is 101 both times.
  for (auto [rev, time] : {std::pair{100, 1000}, {101, 2001}}) {
    LastKeyEventsRevision = uint16_t(rev);
    ByteReader again = f.in();
    RevOneKeyEventsBlock exfo;
    ASSERT_EQ(exfo.ReadBlock(again, 101, 13), 0);
    EXPECT_EQ(exfo.Events[0].PropagationTime, time);
    EXPECT_EQ(exfo.Events[0].EventReflectance, 2147483647);
  }
}

// Events beyond the store are counted, not treated as an error: of 250, 200 are loaded and 50
// reported as left out.
TEST_F(RevOneEvents, CountsAreBounded) {
  Bytes many = KeyBlock(250);
  for (int i = 0; i < 250; ++i) PutEvent(many, TimeOf(1000 * (i + 1)), 0, 0, 0, "0F9999");
  PutSummary(many);
  ASSERT_EQ(Load(many), 0);
  EXPECT_EQ(el().DataPoints.NumberOfEvents, kMaxEvents);  // every slot of the store
  EXPECT_EQ(rec->MakerFields.EventsNotLoaded, 50);  // and the trace knows the rest
  // A count the file cannot hold is refused before anything is allocated.
  Bytes lying = KeyBlock(30000);
  PutEvent(lying, 1, 0, 0, 0, "0F9999");
  EXPECT_EQ(Load(lying), 1);
}

// Writing turns the table's conventions back into the file's. Flag 0x100 on a reflective event
// gives the leading 2, the declared end gives D, and the reflectance changes its sign. The last
// four digits name a linked landmark, 0001 for the second event, or 9999 where there is none.
TEST_F(RevOneEvents, WrittenFromTheEventTable) {
  AddEvent(500, 5, 40000, 0x100);        // saturated reflection, front connector
  AddEvent(300000, 8, 0, 0x10, 250);     // out of range
  AddEvent(600000, 7, 0, 0x2 | 0x8);     // a declared end
  el().Scan.EndToEndLoss = 7000;
  el().Scan.ReturnLoss = 0x12345;
  LandmarkRecord& lm = el().Landmarks[el().DataPoints.NumberOfLandmarks++];
  lm.Position = 300100;
  lm.LinkedEvent = 1;
  // Flag 1 writes an out-of-range event without its comment and also changes its code in the
  // record from 8 to 2. Flag 0 writes the comment and leaves the record alone.
  for (int flag : {0, 1}) {
    RevOneKeyEventsBlock k;
    ASSERT_EQ(k.FromRecord(EventView(), flag), 0);
    EXPECT_EQ(std::string(k.Events[0].EventCodeText, 6), "2F9999");
    EXPECT_EQ(k.Events[0].EventReflectance, -40000);
    EXPECT_EQ(k.Events[1].LeadInAttenuation, 0);
    // The 250 belongs to the second event in the table and moves to the third in the file, the
    // reverse of the shift made on reading.
    EXPECT_EQ(k.Events[2].LeadInAttenuation, 250);
    EXPECT_EQ(std::string(k.Events[1].EventCodeText, 6), "0O0001");
    EXPECT_EQ(std::string(k.Events[2].EventCodeText, 6), "0D9999");
    EXPECT_STREQ(k.Events[1].EventComment, flag == 1 ? " " : "Out Of Range ");
    EXPECT_EQ(el().Events[1].Code, flag == 1 ? 2u : 8u);
    EXPECT_EQ(k.OpticalReturnLoss, 0x2345);
    ByteWriter s;
    k.Build(s, 0);
    EXPECT_EQ(s.Size(), k.BlockSize() + 10);
    // Undoes the change made under flag 1; the read-back below needs the event to be out of range
    // again.
    el().Events[1].Code = 8;
  }
  // Read back: the first event is within 1 m, so it gives the front-connector reflectance.
  RevOneKeyEventsBlock k;
  k.FromRecord(EventView(), 0);
  ByteWriter s;
  k.Build(s, 1);
  ByteReader in(s.Bytes().data(), s.Size());
  RevOneKeyEventsBlock r;
  ASSERT_EQ(r.ReadBlock(in, 101, 6), 0);
  uint16_t count = 0;
  r.ToRecord(el().Events, &count, EventView());
  EXPECT_EQ(el().Events[1].Code, 8u);
  EXPECT_EQ(el().Events[0].Flags & 0x100, 0x100u);
  EXPECT_EQ(el().Hardware.FrontConnectorRefl, 40000);
}

// A front reflectance beyond what the trace's 16-bit word holds is kept at its largest value,
// never wrapped to a strong reflection.
TEST_F(RevOneEvents, FrontReflectanceSaturates) {
  // The first event lies within 1 m, so it supplies the front reflectance. Cut to 16 bits, 77,061
  // would become 11,525, and as the sign is dropped, a smaller number means a stronger reflection.
  // The event itself keeps the full value.
  Bytes f = KeyBlock(2);
  PutEvent(f, TimeOf(500), 0, 0, -77061, "1F9999");
  PutEvent(f, TimeOf(1500000), 400, 0, 0, "0E9999");
  PutSummary(f, TimeOf(1500000));
  ASSERT_EQ(Load(f), 0);
  ASSERT_EQ(el().Events[0].Reflectance, 77061);
  EXPECT_EQ(el().Hardware.FrontConnectorRefl, 65535);
}

// With nothing to write FromRecord returns 1, and a Build after that adds neither a name nor a
// count of zero.
TEST_F(RevOneEvents, EmptyTablesWriteNothing) {
  RevOneKeyEventsBlock k;
  EXPECT_EQ(k.FromRecord(EventView(), 1), 1);
  RevOneLnkParamsBlock l;
  EXPECT_EQ(l.FromRecord(LandmarkView()), 1);
  ByteWriter s;
  k.Build(s, 0);
  l.Build(s, 0);
  EXPECT_EQ(s.Size(), 0u);
}

// ---- landmarks ----

void PutLandmark(Bytes& f, int32_t time, int16_t related, const char* code, const char* comment) {
  // The fixed part is 32 bytes, followed by the comment and its NUL. Exactly two characters of the
  // code are copied, so blanks and NULs can be passed as well.
  f.put<uint16_t>(1).raw(std::string(code, 2)).put(time).put(related).put<int32_t>(0).put<int32_t>(0);
  f.put<uint16_t>(0).put<int32_t>(0).put<int32_t>(0).raw("mt").put<uint16_t>(90).text(comment);
}

// Related events count from 1 in the file and from 0 in the record. A landmark is linked if it
// lies within one sample distance, here 4 m, of the event it names: 3 m off passes, 5 m off does
// not, and event 9 does not exist.
TEST_F(RevOneEvents, LandmarksLinkWithinOneSampleDistance) {
  Geometry(2000, 4000000);  // 4 m per sample
  AddEvent(100000, 2);
  AddEvent(200000, 5);
  Bytes f;
  f.put<int16_t>(4);
  PutLandmark(f, TimeOf(203000), 2, "MH", "three metres off");
  PutLandmark(f, TimeOf(205000), 2, "  ", "five metres off");
  PutLandmark(f, TimeOf(100500), 1, std::string("\0\0", 2).c_str(), "free");
  PutLandmark(f, TimeOf(300000), 9, "AB", "no such event");
  ByteReader in = f.in();
  RevOneLnkParamsBlock l;
  ASSERT_EQ(l.ReadBlock(in, 101), 0);
  ASSERT_EQ(l.ToRecord(LandmarkView(), EventView(), 6), 0);
  ASSERT_EQ(el().DataPoints.NumberOfLandmarks, 4);
  const LandmarkRecord* lm = el().Landmarks;
  EXPECT_EQ(lm[0].LinkedEvent, 1);
  // A linked landmark takes over the exact position of its event, while a free one keeps the place
  // worked out from its own time, good to about 20 mm.
  EXPECT_EQ(lm[0].Position, 200000);
  EXPECT_EQ(std::string(lm[0].LandmarkCode, 2), "MH");
  EXPECT_EQ(lm[1].LinkedEvent, -1);
  EXPECT_NEAR(lm[1].Position, 205000, 21);
  // Blanks, NULs and codes starting below 'B' are replaced by "OT".
  EXPECT_EQ(std::string(lm[1].LandmarkCode, 2), "OT");
  EXPECT_EQ(std::string(lm[2].LandmarkCode, 2), "OT");
  EXPECT_EQ(lm[2].LinkedEvent, 0);
  EXPECT_EQ(lm[3].LinkedEvent, -1);
  EXPECT_EQ(std::string(lm[3].LandmarkCode, 2), "OT");  // 'A' is below 'B'
  EXPECT_STREQ(lm[3].Text, "no such event");
}

// In these files the time field holds a distance in the units of the file: 150 m, 2 miles of
// 1,609.34 m, or 10 feet of 304.8 mm, each turned into mm.
TEST_F(RevOneEvents, OldOwnLandmarksAreDistances) {
  FileSoftwareRevision = 1.2;
  for (auto [units, time, position] : {std::tuple{0, 150, 150000}, {2, 2, 3218680}, {1, 10, 3048}}) {
    LastUnitsCode = units;
    Bytes f;
    f.put<int16_t>(1);
    PutLandmark(f, time, 1, "MH", "x");
    ByteReader in = f.in();
    RevOneLnkParamsBlock l;
    l.ReadBlock(in, 101);
    l.ToRecord(LandmarkView(), EventView(), 1);
    // Slot 0 is checked in each round, so this also shows that ToRecord replaces the earlier
    // landmarks rather than adding to them.
    EXPECT_EQ(el().Landmarks[0].Position, position) << units;
  }
}

// Too many landmarks are cut to the store's size, but a count the bytes cannot bear, 50 with one
// landmark present, makes the whole block fail.
TEST_F(RevOneEvents, LandmarkCountsAreBounded) {
  Bytes f;
  f.put<int16_t>(120);
  for (int i = 0; i < 120; ++i) PutLandmark(f, TimeOf(1000 * i), 1, "MH", "x");
  ByteReader in = f.in();
  RevOneLnkParamsBlock l;
  ASSERT_EQ(l.ReadBlock(in, 101), 0);
  l.ToRecord(LandmarkView(), EventView(), 6);
  EXPECT_EQ(el().DataPoints.NumberOfLandmarks, kMaxLandmarks);  // every slot of the store
  Bytes lying;
  lying.put<int16_t>(50);
  PutLandmark(lying, 0, 1, "MH", "x");
  ByteReader in2 = lying.in();
  RevOneLnkParamsBlock l2;
  EXPECT_EQ(l2.ReadBlock(in2, 101), 1);
}

// A link to event 0 is written as 1, and a free landmark gets 1 too, so the number alone does not
// tell them apart in the file. The reader settles it by distance.
TEST_F(RevOneEvents, LandmarksWrittenFromTheTable) {
  AddEvent(100000, 2);
  for (int j = 0; j < 2; ++j) {
    LandmarkRecord& lm = el().Landmarks[el().DataPoints.NumberOfLandmarks++];
    lm.Position = 100000 * (j + 1);
    lm.LinkedEvent = int16_t(j == 0 ? 0 : -1);
    lm.LandmarkValue1 = j == 0 ? 400000000 : 5;
    std::memcpy(lm.LandmarkCode, "MH", 2);
    std::strcpy(lm.Text, j == 0 ? "ab" : "abc");
  }
  RevOneLnkParamsBlock l;
  ASSERT_EQ(l.FromRecord(LandmarkView()), 0);
  EXPECT_EQ(l.Landmarks[0].RelatedEvent, 1);
  EXPECT_EQ(l.Landmarks[1].RelatedEvent, 1);  // free
  EXPECT_EQ(l.Landmarks[0].LandmarkValue1, 400000000);
  // FromRecord also changes the table: the large value goes into the block and is then set to 0 in
  // the record, while the small one stays.
  EXPECT_EQ(el().Landmarks[0].LandmarkValue1, 0);
  EXPECT_EQ(el().Landmarks[1].LandmarkValue1, 5);
  EXPECT_EQ(l.Landmarks[0].ModeFieldDiameter, 90);
  EXPECT_EQ(l.Landmarks[1].ModeFieldDiameter, 999);
  EXPECT_STREQ(l.Landmarks[0].LandmarkComment, "ab ");
  // The count, two fixed parts of 32 bytes, and two comments of 4 bytes each: "ab" is padded to
  // three characters, so both texts end up the same length.
  EXPECT_EQ(l.BlockSize(), 2u + 2 * 32 + 4 + 4);
}

// ---- data points ----

TEST_F(RevOneEvents, DataPointsWrittenInverted) {
  std::vector<uint16_t> s(16000, 100);
  s[0] = 0;
  s[1] = 65535;
  CTraceObj().SetTrace(s.data(), 16000);
  RevOneDataPtsBlock d;
  ASSERT_EQ(d.FromRecord(), 0);
  // 4 bytes for the total, 2 for the number of groups, 4 + 2 for the size and factor of the one
  // group, then 16,000 values of 2 bytes.
  EXPECT_EQ(d.BlockSize(), 32012u);
  // The file counts downwards from the top: each value is 65,535 less the sample, so 0 and 65,535
  // change places.
  EXPECT_EQ(d.Groups[0].Values[0], 65535);
  EXPECT_EQ(d.Groups[0].Values[1], 0);
  ByteWriter out;
  d.Build(out, 0);
  EXPECT_EQ(out.Size(), 32012u + 8);
  ByteReader in(out.Bytes().data(), out.Size());
  RevOneDataPtsBlock r;
  ASSERT_EQ(r.ReadBlock(in, 101), 0);
  ASSERT_EQ(r.ToRecord(1), 0);
  EXPECT_EQ(std::vector<uint16_t>(el().DataPoints.Samples, el().DataPoints.Samples + 16000), s);
}

// The total is given apart from the groups so that the two can disagree. Only the first value in
// each group is set, the others are 0.
Bytes Groups(uint32_t total, std::vector<std::pair<uint32_t, uint16_t>> groups, uint16_t value) {
  Bytes f;
  f.put(total).put<int16_t>(int16_t(groups.size()));
  for (auto [n, factor] : groups) {
    f.put(n).put(factor);
    for (uint32_t i = 0; i < n; ++i) f.put<uint16_t>(i == 0 ? value : 0);
  }
  return f;
}

TEST_F(RevOneEvents, DataPointScaleFactors) {
  // Factors are in thousandths: 1,000 leaves a value as it is, 2,000 doubles 40,000 to 80,000.
  // That no longer fits a 16-bit sample, so the scaled values are shifted down before they are
  // stored.
  Bytes f = Groups(3, {{1, 2000}, {2, 1000}}, 40000);
  ByteReader in = f.in();
  RevOneDataPtsBlock d;
  ASSERT_EQ(d.ReadBlock(in, 101), 0);
  ASSERT_EQ(d.ToRecord(0), 0);
  EXPECT_EQ(el().DataPoints.Samples[0], 65534);  // 80,000 less the offset 14,466
  EXPECT_EQ(el().DataPoints.NumberOfPoints, 3u);
}

// Two checks at two stages. ReadBlock refuses a total that differs from the sum of the groups, in
// either direction. ToRecord refuses 524,288 points with 102, one more than the largest trace it
// takes; an empty trace is accepted by both.
TEST_F(RevOneEvents, DataPointLimits) {
  struct { uint32_t total; std::vector<std::pair<uint32_t, uint16_t>> groups; int16_t read, take; } cases[] = {
      {524287, {{524287, 1000}}, 0, 0},
      {524288, {{524288, 1000}}, 0, 102},
      {0, {}, 0, 0},
      {10, {{5, 1000}}, 1, 0},         // groups hold fewer values than announced
      {4, {{3, 1000}, {3, 1000}}, 1, 0},  // or more
  };
  for (auto& c : cases) {
    Bytes f = Groups(c.total, c.groups, 7);
    ByteReader in = f.in();
    RevOneDataPtsBlock d;
    ASSERT_EQ(d.ReadBlock(in, 101), c.read) << c.total;
    if (c.read == 0) {
      EXPECT_EQ(d.ToRecord(1), c.take) << c.total;
    }
  }
  Bytes beyond = Groups(1000, {{1000, 1000}}, 7);
  beyond.b.resize(beyond.b.size() - 2);  // one value short of the announced group
  ByteReader in = beyond.in();
  RevOneDataPtsBlock d;
  EXPECT_EQ(d.ReadBlock(in, 101), 1);
}

// ---- the maker's event block ----

TEST_F(RevOneEvents, MakerEventBlockRoundTrip) {
  // The trace is longer than 65,536 samples on purpose, since only then do the 16-bit markers in
  // the file lose part of their value and have to be restored on reading.
  Geometry(200000, 1000000);
  AddEvent(100000, 2);
  AddEvent(150000, 8);
  EventRecord& far = el().Events[1];
  far.SampleIndex = 150000;
  far.CumulativeLoss = 1234;
  for (int k = 0; k < 3; ++k) far.ReflMarkers[k] = 149990 + k;
  for (int k = 0; k < 4; ++k) far.SpliceMarkers[k] = 149900 + 100 * k;
  el().Events[0].SampleIndex = 100;
  el().Events[0].SpliceMarkers[1] = 100;
  EventFileBlock w;
  ASSERT_EQ(w.FromRecord(), 0);
  EXPECT_EQ(w.BlockSize(), 2u + 48);
  ByteWriter s;
  w.Build(s, 0);
  ASSERT_EQ(s.Size(), 2u + 48 + 8);
  // Skips the 8-byte name, the count and the first 24-byte record, then 10 bytes into the second,
  // to its first reflection marker. 149,990 is stored there as 18,918, that is, less 131,072.
  uint16_t stored;
  std::memcpy(&stored, s.Bytes().data() + 8 + 2 + 24 + 10, 2);
  EXPECT_EQ(stored, uint16_t(149990));  // the file keeps the low 16 bits

  ByteReader in(s.Bytes().data(), s.Size());
  EventFileBlock r;
  ASSERT_EQ(r.ReadBlock(in), 0);
  EventRecord table[2] = {};
  ASSERT_EQ(r.ToRecord(table, 2, 1), 0);
  // The sample index comes back whole, which makes it the reference for restoring the markers.
  EXPECT_EQ(table[1].SampleIndex, 150000);
  EXPECT_EQ(table[1].Code, 8u);
  EXPECT_EQ(table[1].CumulativeLoss, 1234);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(table[1].ReflMarkers[k], 149990 + k);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(table[1].SpliceMarkers[k], 149900 + 100 * k);
  EXPECT_EQ(table[0].SpliceMarkers[1], 100);
}

// The arguments are the stored word, the event's index and the trace length. A trace within 16
// bits keeps the word. Otherwise the candidate nearest the index is taken: 4,464 near 69,990
// becomes 70,000, and 65,530 stays below 65,540. In the last case 131,080 would lie past the end
// at 131,050, so it steps back by 65,536 to 65,544.
TEST(RevOneMarkers, WideningKeepsShortTracesAsStored) {
  EXPECT_EQ(WidenMarkerIndex(100, 40000, 60000), 100u);
  EXPECT_EQ(WidenMarkerIndex(uint16_t(70000), 69990, 100000), 70000u);
  EXPECT_EQ(WidenMarkerIndex(uint16_t(65530), 65540, 100000), 65530u);
  EXPECT_EQ(WidenMarkerIndex(uint16_t(131080), 131000, 131050), uint32_t(131080 - 65536));
}

// Three records need 72 bytes and 48 are there. This block reports the failure as 99, where the
// standard blocks return 1.
TEST_F(RevOneEvents, MakerEventBlockBounds) {
  Bytes f;
  f.raw("DLEvent").put<uint8_t>(0).put<uint16_t>(3);
  f.b.resize(f.b.size() + 2 * 24);  // one record short
  ByteReader in = f.in();
  EventFileBlock r;
  EXPECT_EQ(r.ReadBlock(in), 99);
}

// The stored markers are all 0, so the values expected here cannot be copies: for this instrument
// kind they are placed around the sample index 150 with the help of the pulse width. Both
// parameter blocks carry the changed pulse.
TEST_F(RevOneEvents, SpliceMarkersPlacedByPulseForBenchKinds) {
  Geometry(1000, 1000000);
  el().Parameters.PulseWidth = 1000;
  rec->WorkingParameters = el().Parameters;
  el().Options.InstrumentKind = 2;
  EventFileBlock b;
  b.Count = 1;
  b.Records.assign(1, EventFileRecord{150, 0, 2, {}, {}});
  EventRecord table[1] = {};
  b.ToRecord(table, 1, 1);
  EXPECT_EQ(table[0].SpliceMarkers[0], 0);
  EXPECT_EQ(table[0].SpliceMarkers[1], 150);
  EXPECT_EQ(table[0].SpliceMarkers[2], 300);
  EXPECT_EQ(table[0].SpliceMarkers[3], 400);
}

// The helpers are checked first, with ranges in mm, then the function that combines them. It works
// from the working parameters and replaces the noise floor it starts from.
TEST_F(RevOneEvents, HardwareDefaultsOfOldOwnFiles) {
  EXPECT_EQ(RangeClassOf(3000000), 1);
  EXPECT_EQ(RangeClassOf(2000000), 0);
  EXPECT_EQ(RangeClassOf(300000000), 8);
  EXPECT_EQ(AnalysisModeFor(1, 1), 2);
  EXPECT_EQ(AnalysisModeFor(2, 3), 2);
  EXPECT_EQ(AnalysisModeFor(9, 6), 0);
  ParameterBlock& w = rec->WorkingParameters;
  w.StopValue = 3000000;
  w.Optimization = 1;
  w.WaveLength = 1310;
  // P = 100 samples: pulse 100 x c / (2 x 146,800 x 10) / sd.
  w.PulseWidth = 1000;
  // Dividing by 100.5 instead of 100 leaves half a sample of room, so that cutting the distance
  // and then the quotient to whole numbers still gives 100, not 99.
  w.Sections[0].SampleDistance = uint32_t(1000.0 * kSpeedOfLight / (2.0 * 146800 * 10) / 100.5);
  el().Hardware.NoiseFloor = 65000;  // above 20,000: counts as 535
  RecomputeHardwareDefaults();
  uint16_t expect[5];
  // The noise argument is 65,535 - 65,000 = 535, and the first one packs two small numbers into a
  // word, 2 in the high byte and 3 in the low. The expectation is computed with the same routine,
  // so this test covers the inputs chosen, not the threshold formula.
  CTraceInfoObj().ComputeDefaultThresholds(2 * 256 + 3, 2, 535, 1310, expect);
  EXPECT_EQ(el().Hardware.DetectionLimit, expect[0]);
  EXPECT_EQ(el().Hardware.Bandwidth, 5200);
  EXPECT_EQ(el().Hardware.NoiseFloor, expect[2]);
  EXPECT_EQ(el().Hardware.MaxAttenuation, 1500);
  EXPECT_EQ(el().Hardware.DetectionFactor, 100);
}

}  // namespace
