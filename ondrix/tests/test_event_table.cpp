// Entries of the exported table: text lines, validation and the entry built from a pair.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/event_table.h"
#include "test_events_fixture.h"

using namespace ondrix;
using evtest::TraceTest;

namespace {

// Checks table entries as text lines, against the range of a trace, in the mapping between entry
// types and event codes, and as built from a stored event with its comment. The text, mapping and
// validation tests work on hand-filled values and need no registered trace. The last test does
// need one: it stores an event and a landmark there and reads both back through BuildEventTable.
// The values set here have more digits than some lines print, so rounding shows.
OtdrEventTableElement Entry(int16_t type) {
  OtdrEventTableElement e{};
  e.Type = type;
  e.Position = 1234567;
  e.Reflectance = 45678;
  e.InsertionLoss = 250;
  e.Attenuation = 350;
  e.CumulativeLoss = 1234;
  return e;
}

// The buffer is filled with '#' first, so a line that is not terminated where it ends shows up as
// a mismatch. The entry is a copy, because the formatter may write to the one it gets.
std::string Format(OtdrEventTableElement e, uint16_t precision, int16_t size = 200) {
  char out[256];
  std::memset(out, '#', sizeof out);
  EXPECT_EQ(FormatEventElementData(&e, out, size, precision, 0), 0);
  return out;
}

TEST(EventTableText, LinesForEveryType) {
  struct Case {
    OtdrEventTableElement entry;
    uint16_t precision;
    const char* line;
  };
  OtdrEventTableElement withText = Entry(OTDR_TYPE_NON_REFLECTIVE);
  std::strcpy(withText.Reference, "Splice A");
  OtdrEventTableElement noRefl = Entry(OTDR_TYPE_OUT_OF_RANGE);
  noRefl.Reflectance = 0;
  noRefl.CumulativeLoss = 0;
  OtdrEventTableElement landmark = Entry(OTDR_TYPE_LANDMARK);
  landmark.Position = 2000000;
  std::strcpy(landmark.Reference, "Pole 7");
  // Positions are in mm and print as km: 1234567 gives 1.235 with three digits and 1 with none. An
  // end prints dashes for insertion loss and attenuation although both are set; in the
  // out-of-range entry a zero reflectance leaves its column blank and a zero cumulative loss
  // prints dashes.
  const Case cases[] = {
      {Entry(OTDR_TYPE_REFLECTIVE), 3, "Reflective       1.235  -45.678    0.250  0.350   1.234"},
      {withText, 3, "NonReflective    1.235  -45.678    0.250  0.350   1.234  Splice A"},
      {Entry(OTDR_TYPE_FIBER_END), 3, "End              1.235  -45.678    -.---  -.---   1.234"},
      {noRefl, 2, "Out-of-Range     1.23            0.25  0.35   -.--"},
      {Entry(OTDR_TYPE_REFLECTIVE), 0, "Reflective        1   -46     0   0    1"},
      {landmark, 3, "Landmark         2.000  Pole 7"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.entry, c.precision), c.line);
}

TEST(EventTableText, EndEntryLosesItsInsertionLoss) {
  OtdrEventTableElement e = Entry(OTDR_TYPE_FIBER_END);
  char out[128];
  // Called directly and not through Format, whose copy of the entry would hide the change.
  ASSERT_EQ(FormatEventElementData(&e, out, sizeof out, 3, 0), 0);
  EXPECT_EQ(e.InsertionLoss, 0);
}

TEST(EventTableText, HeaderCodesAndTruncation) {
  char out[128];
  // With the last argument 1 the header is written: the entry may then be null, and a precision of
  // 9 is accepted, though an entry line refuses 6.
  ASSERT_EQ(FormatEventElementData(nullptr, out, sizeof out, 9, 1), 0);
  EXPECT_STREQ(out,
               "  Event Type        Pos (km)   Refl.Loss   Ins.Loss   Atten   Cum.Loss   Reference");
  // The line is cut to the buffer and always terminated.
  EXPECT_EQ(Format(Entry(OTDR_TYPE_REFLECTIVE), 3, 11), "Reflective");
  ASSERT_EQ(FormatEventElementData(nullptr, out, 5, 0, 1), 0);
  EXPECT_STREQ(out, "  Ev");

  OtdrEventTableElement e = Entry(OTDR_TYPE_REFLECTIVE);
  OtdrEventTableElement bad = Entry(OTDR_TYPE_NONE);
  OtdrEventTableElement six = Entry(6);
  EXPECT_EQ(FormatEventElementData(&e, out, 0, 3, 0), OTDR_ERR_OUTPUT_SIZE);
  EXPECT_EQ(FormatEventElementData(&e, out, -4, 3, 1), OTDR_ERR_OUTPUT_SIZE);
  EXPECT_EQ(FormatEventElementData(nullptr, out, 10, 3, 0), OTDR_ERR_NULL_POINTER);
  EXPECT_EQ(FormatEventElementData(&e, nullptr, 10, 3, 0), OTDR_ERR_NULL_POINTER);
  EXPECT_EQ(FormatEventElementData(&e, out, 10, 6, 0), OTDR_ERR_RANGE);
  EXPECT_EQ(FormatEventElementData(&bad, out, 10, 3, 0), OTDR_ERR_EVENT_TYPE);
  EXPECT_EQ(FormatEventElementData(&six, out, 10, 3, 0), OTDR_ERR_EVENT_TYPE);
}

TEST(EventTableText, FullReferenceIsReadWithinItsField) {
  OtdrEventTableElement e = Entry(OTDR_TYPE_LANDMARK);
  std::memset(e.Reference, 'r', sizeof e.Reference);  // 52 characters, no terminator
  e.Type = OTDR_TYPE_LANDMARK;
  std::string line = Format(e, 1);
  EXPECT_EQ(line, "Landmark     " + std::string("    1.2") + "  " + std::string(52, 'r'));
}

TEST(EventTableCodes, TypesAndCodesMapBothWays) {
  const uint32_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 77};
  // Codes 1 to 4 share entry type 2, so the way back cannot return the code that went in; type 2
  // gives kCodeLoss. Codes 9 and 77 give 0.
  const int16_t types[] = {0, 2, 2, 2, 2, 1, 0, 4, 0 + 5, 0, 0};
  for (size_t i = 0; i < std::size(codes); ++i) EXPECT_EQ(EntryTypeOfCode(codes[i]), types[i]) << codes[i];
  EXPECT_EQ(CodeOfEntryType(1), kCodeReflective);
  EXPECT_EQ(CodeOfEntryType(2), kCodeLoss);
  EXPECT_EQ(CodeOfEntryType(4), kCodeReflective);
  EXPECT_EQ(CodeOfEntryType(5), kCodeOutOfRange);
  EXPECT_EQ(CodeOfEntryType(6), kCodeNone);
}

TEST(EventTableValidate, PositionsAndMarkersInsideTheTrace) {
  OtdrParameters p{};
  p.StartValue = 1000;
  p.StopValue = 20000000;
  p.SampleDistance = 1020000;  // 1.02 m
  OtdrEventTableElement e{};
  // One sample is 1020 mm, so 10200 mm behind the start value is sample 10. Without subtracting
  // the start, 11200 / 1020 would round to 11.
  e.Position = 1000 + 10200;
  for (auto& m : e.SpliceMarkers) m = -1;
  // INT32_MIN and -1 both pass as markers that are not set; the other two sit exactly on the
  // limits, which count as inside.
  e.ReflectanceMarkers[0] = INT32_MIN;
  e.ReflectanceMarkers[1] = 1000;
  e.ReflectanceMarkers[2] = 20000000;
  EXPECT_EQ(ValidateEventTableElement(&e, p), 0);
  EXPECT_EQ(e.SampleIndex, 10);
  e.Position = 1000 + 10200 + 510;  // half a sample rounds up
  ValidateEventTableElement(&e, p);
  EXPECT_EQ(e.SampleIndex, 11);
  e.SpliceMarkers[2] = 999;
  EXPECT_EQ(ValidateEventTableElement(&e, p), -2);
  e.SpliceMarkers[2] = -1;
  e.ReflectanceMarkers[1] = 20000001;
  EXPECT_EQ(ValidateEventTableElement(&e, p), -3);
  // The marker at 20000001 is still in the entry, so the result -1 shows that the position is
  // checked before the markers.
  e.Position = 999;
  EXPECT_EQ(ValidateEventTableElement(&e, p), -1);
  e.Position = 20000001;
  EXPECT_EQ(ValidateEventTableElement(&e, p), -1);
  // Without a sample distance the index is 0.
  p.SampleDistance = 0;
  e = OtdrEventTableElement{};
  e.Position = 5000;
  e.ReflectanceMarkers[0] = e.ReflectanceMarkers[1] = e.ReflectanceMarkers[2] = 5000;
  e.SpliceMarkers[0] = e.SpliceMarkers[1] = e.SpliceMarkers[2] = e.SpliceMarkers[3] = 5000;
  EXPECT_EQ(ValidateEventTableElement(&e, p), 0);
  EXPECT_EQ(e.SampleIndex, 0);
}

TEST_F(TraceTest, EntryOfAnEventWithItsComment) {
  ASSERT_NE(evtest::MakeTrace(evtest::Line(100)), 0u);
  CEventTableObj events;
  CLandmarkObj landmarks;
  EventRecord e{};
  e.Position = 5000;
  e.SampleIndex = 5;
  e.Code = kCodeEnd;
  // The entry's flags field has 16 bits: of 0x12345 only 0x2345 is kept.
  e.Flags = 0x12345 | kFlagSpliceBox;
  // Markers are sample indexes in the record and positions in the entry: 1 becomes 1000 mm at 1 m
  // per sample.
  e.SpliceMarkers[0] = 1;
  e.ReflMarkers[2] = 6;
  std::memcpy(e.SpliceBox, "Box-24-characters-long!!", 24);
  events.StoreEvents(&e, 1, nullptr);
  CEventLinkObj link(&events, &landmarks);
  link.AttachEventComment(e, "note");
  landmarks.GetLandmarks()[0].LandmarkValue1 = 11;

  OtdrEventTable table;
  // The comment shares its event's entry, so two stored records give a count of 1.
  ASSERT_EQ(BuildEventTable(&table, 0, 300), 1);
  const OtdrEventTableElement& x = table.Entries[0];
  EXPECT_EQ(x.EventNumber, 1);
  EXPECT_EQ(x.LandmarkNumber, 1);
  EXPECT_EQ(x.Type, OTDR_TYPE_FIBER_END);
  EXPECT_EQ(x.Position, 5000);
  EXPECT_EQ(x.Flags, int16_t(0x2345 | kFlagSpliceBox));
  EXPECT_EQ(x.SpliceMarkers[0], 1000);
  EXPECT_EQ(x.ReflectanceMarkers[2], 6000);
  EXPECT_STREQ(x.Reference, "note");
  EXPECT_EQ(x.LandmarkValue1, 11);
  EXPECT_EQ(std::memcmp(x.SpliceBox, "Box-24-characters-long!!", 24), 0);
  EXPECT_EQ(table.NumEvents, 1);
  EXPECT_EQ(table.NumLandmarks, 1);
  EXPECT_EQ(table.NumEntries, 1);
  // A window of the table: entries from 1 on only.
  EXPECT_EQ(BuildEventTable(&table, 1, 300), 0);
  EXPECT_EQ(BuildEventTable(nullptr, 0, 300), 0xFFFF);
}

}  // namespace
