// Row texts of the trace test table, keys and source events of the micro-bending grid, time
// texts of the duplicates search.
#include <gtest/gtest.h>

#include "tests/grids/GridTestSupport.h"
#include "model/AppContext.h"
#include "views/grids/DuplicateFilesPage.h"
#include "views/grids/MicroBendGridPane.h"
#include "views/grids/PassFailTablePane.h"

namespace kalviro {
namespace {

using test::GridTest;

// Fixture for the text and key checks below. Row builds a table row directly, so a test can choose
// kind, position and event index without running a trace test first.
class GridsRowTexts : public GridTest {
 protected:
  // Position is in km and a negative one means none. Number, reason and unit are not set here; the
  // key test fills them in itself.
  CPassFailTableRow Row(int32_t kind, float position, float value, float limit, int32_t eventIndex,
                        CKLFile* file) {
    CPassFailTableRow r;
    r.kind = kind;
    r.position = position;
    r.value = value;
    r.limit = limit;
    r.eventIndex = eventIndex;
    r.file = file;
    return r;
  }
};

TEST_F(GridsRowTexts, EventNumbersAroundTheHorizontalOffset) {
  CKLFile* f = AddBuiltFile("f", {{500000, 2}, {1500000, 2}});
  f->horizontalOffset = 1000000;  // 1 km
  f->eventsBeforeOffset = 1;
  // Results of 0 and above are event numbers, -1 is a listed row with an empty event cell and -2 a
  // row that is not listed. With earlier events hidden, numbering restarts after the offset: index
  // 1 less the one event before it gives 0. At 0.998 km the row is near enough to be listed, but
  // its event 0 lies before the offset, so it is dropped.
  struct Case {
    float position;
    int32_t eventIndex;
    int32_t hidden, shown;  // GetEventNumber with events before the offset hidden, shown
  } cases[] = {
      {0.995f, -1, -1, -1},  // 5 m before the offset, no event: listed, empty event cell
      {0.980f, -1, -2, -1},  // 20 m before: not listed
      {0.998f, 0, -2, 0},    // its event lies before the offset
      {1.5f, 1, 0, 1},
      {-1.0f, 1, -1, 1},     // no position
  };
  for (const Case& k : cases) {
    const CPassFailTableRow r = Row(10, k.position, 0.3f, 0.2f, k.eventIndex, f);
    host_.showBefore = false;
    EXPECT_EQ(r.GetEventNumber(), k.hidden) << k.position;
    host_.showBefore = true;
    EXPECT_EQ(r.GetEventNumber(), k.shown) << k.position;
  }
  host_.showBefore = false;
  // Locations are measured from the offset: 1.5 km - 1 km = 0.500.
  EXPECT_EQ(Row(10, 1.5f, 0, 0, 1, f).GetLocationText(), "0.500");
  EXPECT_EQ(Row(10, -1.0f, 0, 0, 1, f).GetLocationText(), "");
}

TEST_F(GridsRowTexts, ValuesLimitsAndUnitsByLengthUnit) {
  CKLFile* f = AddBuiltFile("f", {{500000, 2}});
  // Attenuation is per length, so it scales inversely to distance: 0.350 dB/km becomes 0.350 /
  // 3.28084 = 0.107 dB/kft, while 2 km becomes 6.562 kft.
  struct Case {
    int16_t unit;
    const char *attenuation, *length, *attenuationUnit, *lengthUnit, *location;
  } cases[] = {{0, "0.350", "12.345", "dB/km", "km", "2.000"},
               {1, "0.107", "40.502", "dB/kft", "kft", "6.562"},
               {2, "0.563", "7.671", "dB/mi", "mi", "1.243"}};
  for (const Case& k : cases) {
    AppContext::Get().lengthUnit = k.unit;
    const CPassFailTableRow att = Row(21, 2.0f, 0.350f, 0.4f, -1, f);
    // The value of this kind is in metres, unlike the position: 12345 shows as 12.345 km. A limit
    // of -1 gives an empty text.
    const CPassFailTableRow link = Row(22, 2.0f, 12345.0f, -1.0f, -1, f);
    EXPECT_EQ(att.GetValueText(), k.attenuation);
    EXPECT_EQ(att.GetUnitText(), k.attenuationUnit);
    EXPECT_EQ(link.GetValueText(), k.length);
    EXPECT_EQ(link.GetLimitText(), "");
    EXPECT_EQ(link.GetUnitText(), k.lengthUnit);
    EXPECT_EQ(att.GetLocationText(), k.location);
  }
  // The length unit is application-wide state, so it is put back for whatever runs next.
  AppContext::Get().lengthUnit = 0;
  const int32_t dB[] = {10, 12, 24};
  for (int32_t kind : dB) EXPECT_EQ(Row(kind, 0, 0, 0, -1, f).GetUnitText(), "dB");
  for (int32_t kind : {11, 13, 20, 23, 30, 200}) EXPECT_EQ(Row(kind, 0, 0, 0, -1, f).GetUnitText(), "");
}

TEST_F(GridsRowTexts, KeysFollowTheSortColumn) {
  CKLFile* f = AddBuiltFile("trace7", {{500000, 2}});
  CPassFailTableRow r = Row(10, -1.5f, 0.25f, 2.0f, 3, f);
  r.number = 12;
  r.reason = "Perda de evento";
  r.unit = "dB";
  // Numbers are zero-padded so that keys of equal width compare as text: integers to five digits,
  // decimals to ten characters with five places, the minus sign included. Index 8 gives the row
  // number again, as index 1 does.
  const char* expected[] = {"trace7", "00012", "Perda de evento", "-001.50000", "0000.25000",
                            "0002.00000", "dB", "00003", "00012"};
  for (int32_t key = 0; key <= 8; ++key) {
    CPassFailTableRow::currentSortKey = key;
    EXPECT_STREQ(r.GetKey(), expected[key]) << key;
  }
  // The sort key is static and shared by all rows, so the test leaves it at 1.
  CPassFailTableRow::currentSortKey = 1;
}

TEST_F(GridsRowTexts, MicroBendRowKeysPutTheEndLast) {
  // The end ranks 5 here but 1 in CEventLocationGroup::MakeKey, so keys from the two classes must
  // not be mixed in one sorted list.
  EXPECT_EQ(CMicroBendRow::MakeKey(7, OTDR_TYPE_FIBER_END), "00000000000000000007_5");
  EXPECT_EQ(CMicroBendRow::MakeKey(7, kCompanionType), "00000000000000000007_2");
  EXPECT_EQ(CMicroBendRow::MakeKey(7, OTDR_TYPE_NON_REFLECTIVE), "00000000000000000007_3");
  EXPECT_LT(CMicroBendRow::MakeKey(7, OTDR_TYPE_LANDMARK), CMicroBendRow::MakeKey(7, OTDR_TYPE_FIBER_END));
}

TEST_F(GridsRowTexts, SourceEventsFromTwoWayReferenceTexts) {
  const std::string path = TraceCopy("anritsu-mt9085.sor", "source.sor");
  if (path.empty()) GTEST_SKIP() << "test trace anritsu-mt9085.sor is absent";
  CKLFile* source = AddFile(path, "A", 1);
  // The cases below index events up to 2, so a shorter list has to stop the test here.
  ASSERT_EQ(source->events.size(), 3u);
  // The number in brackets after a side's letter is a zero-based index into the events of the
  // source trace: "A(0) - B(2)" gives event 2 for side B. A side the text does not name, or free
  // text such as "Poste", gives null.
  struct Case {
    const char* text;
    char side;
    int index;  // -1 none
  } cases[] = {{"   A(0) - B(2)", 'A', 0}, {"   A(0) - B(2)", 'B', 2}, {"   B(1) - 0", 'B', 1},
               {"   B(1) - 0", 'A', -1},    {"   A(2) - 0 ", 'A', 2},   {"Poste", 'A', -1},
               {"", 'B', -1}};
  for (const Case& k : cases) {
    const CEvent* ev = CMicroBendGridPane::FindSourceEvent(source, k.text, k.side);
    if (k.index < 0) {
      EXPECT_EQ(ev, nullptr) << k.text << " " << k.side;
    } else {
      EXPECT_EQ(ev, source->events[k.index].get()) << k.text << " " << k.side;
    }
  }
  EXPECT_EQ(CMicroBendGridPane::FindSourceEvent(nullptr, "   A(0) - B(2)", 'A'), nullptr);
}

// A file without a measurement time and a null file both give an empty text. The expected text is
// the UTC reading: 1592094230 is 1430 seconds, or 23:50 minutes, past midnight on 14 June 2020.
TEST_F(GridsRowTexts, TimeTextOfTheMeasurement) {
  CKLFile f;
  EXPECT_EQ(DuplicateTimeText(&f), "");
  f.traceInfo.TimeDate = 1592094230;
  EXPECT_EQ(DuplicateTimeText(&f), "Sun Jun 14 00:23:50 2020");
  EXPECT_EQ(DuplicateTimeText(nullptr), "");
}

} // namespace
} // namespace kalviro
