// The landmark store.
#include <gtest/gtest.h>

#include <cstring>

#include "core/landmarks.h"
#include "test_events_fixture.h"

using namespace ondrix;
using evtest::TraceTest;

namespace {

// Builds a free landmark, as -1 links it to no event; fields not set here stay zero.
LandmarkRecord Landmark(int32_t position, const char* text = "") {
  LandmarkRecord l{};
  l.Position = position;
  l.LinkedEvent = -1;
  SetLandmarkText(l.Text, text);
  return l;
}

// At equal positions the later insertion goes in front, so "new" precedes "old". Insertion
// overwrites some of the caller's fields: the values 7 and 8 become 0 and the code becomes "OT",
// while the event link 4 is kept.
TEST_F(TraceTest, InsertOrdersNewestFirstAndStampsTheCode) {
  ASSERT_NE(evtest::MakeTrace({}), 0u);
  CLandmarkObj store;
  LandmarkRecord l = Landmark(2000, "old");
  l.LandmarkValue1 = 7;
  l.LandmarkValue2 = 8;
  l.LandmarkCode[0] = 'X';
  l.LinkedEvent = 4;
  ASSERT_EQ(store.InsertLandmark(l), 0);
  ASSERT_EQ(store.InsertLandmark(Landmark(2000, "new")), 0);
  ASSERT_EQ(store.InsertLandmark(Landmark(1000, "first")), 0);
  const LandmarkRecord* s = store.GetLandmarks();
  EXPECT_STREQ(s[0].Text, "first");
  EXPECT_STREQ(s[1].Text, "new");
  EXPECT_STREQ(s[2].Text, "old");
  EXPECT_EQ(s[2].LandmarkValue1, 0);
  EXPECT_EQ(s[2].LandmarkValue2, 0);
  EXPECT_EQ(std::memcmp(s[2].LandmarkCode, "OT", 2), 0);
  EXPECT_EQ(s[2].LinkedEvent, 4);
}

// The 101st insertion is refused with 1 and leaves the count alone.
TEST_F(TraceTest, HoldsAtMost100Landmarks) {
  ASSERT_NE(evtest::MakeTrace({}), 0u);
  CLandmarkObj store;
  for (int i = 0; i < kMaxLandmarks; ++i) ASSERT_EQ(store.InsertLandmark(Landmark(i)), 0);
  EXPECT_EQ(store.InsertLandmark(Landmark(5)), 1);
  EXPECT_EQ(store.GetNumberOfLandmarks(), kMaxLandmarks);
}

// "a" was inserted last and therefore stands before "b" at 3000, so it is the one deleted. The
// position must match exactly: 3001 finds nothing.
TEST_F(TraceTest, DeleteAtPositionRemovesOnlyTheFirstMatch) {
  ASSERT_NE(evtest::MakeTrace({}), 0u);
  CLandmarkObj store;
  store.InsertLandmark(Landmark(3000, "b"));
  store.InsertLandmark(Landmark(3000, "a"));
  store.InsertLandmark(Landmark(4000, "c"));
  EXPECT_EQ(store.DeleteLandmarkAtPosition(3001), 1);
  ASSERT_EQ(store.DeleteLandmarkAtPosition(3000), 0);
  ASSERT_EQ(store.GetNumberOfLandmarks(), 2);
  EXPECT_STREQ(store.GetLandmarks()[0].Text, "b");
  // The freed slot is zeroed.
  LandmarkRecord zero{};
  EXPECT_EQ(std::memcmp(&store.GetLandmarks()[2], &zero, sizeof zero), 0);
}

TEST_F(TraceTest, NearestLandmarkWithinThePulseTolerance) {
  struct Case {
    uint16_t pulse;
    int32_t distance;
    int16_t expected;
  };
  // The limit itself is outside the tolerance: at pulse width 500 a distance of 99999 is found and
  // 100000 is not. At 2000 the limit is 200000, so it does not grow in proportion to the pulse.
  const Case cases[] = {{500, 99999, 0}, {500, 100000, 1}, {2000, 199999, 0}, {2000, 200000, 1}};
  for (const Case& c : cases) {
    evtest::TraceShape shape;
    shape.pulseWidth = c.pulse;
    ASSERT_NE(evtest::MakeTrace({}, shape), 0u);
    CLandmarkObj store;
    store.InsertLandmark(Landmark(1000000, "x"));
    LandmarkRecord out{};
    EXPECT_EQ(store.FindNearestLandmark(1000000 + c.distance, &out), c.expected) << c.pulse << " " << c.distance;
    EXPECT_EQ(store.FindNearestLandmark(1000000 - c.distance, &out), c.expected);
  }
  CLandmarkObj empty;
  // Setting the count to 0 is enough to empty the table for the search.
  empty.SetNumberOfLandmarks(0);
  LandmarkRecord out{};
  EXPECT_EQ(empty.FindNearestLandmark(0, &out), 1);
}

// An index past the end returns 1 but still fills the output: index 2 of two landmarks gives the
// last one, "b". The junk record shows that an empty table overwrites the output too.
TEST_F(TraceTest, GetLandmarkBeyondTheCount) {
  ASSERT_NE(evtest::MakeTrace({}), 0u);
  CLandmarkObj store;
  LandmarkRecord out = Landmark(1, "junk");
  EXPECT_EQ(store.GetLandmark(0, &out), 1);
  EXPECT_EQ(out.Position, 0);  // empty table: a zeroed record
  store.InsertLandmark(Landmark(10, "a"));
  store.InsertLandmark(Landmark(20, "b"));
  EXPECT_EQ(store.GetLandmark(2, &out), 1);
  EXPECT_STREQ(out.Text, "b");
  EXPECT_EQ(store.GetLandmark(0, &out), 0);
  EXPECT_STREQ(out.Text, "a");
}

// The array has 53 bytes with its terminator, the field only 52, so the text is stored
// unterminated and its length must come from LandmarkTextLength. The pattern in LandmarkValue1
// would change if a terminator ran over into it.
TEST_F(TraceTest, FiftyTwoCharacterTextFillsTheField) {
  const char text[] = "0123456789012345678901234567890123456789012345678901";  // 52
  static_assert(sizeof text == 53);
  LandmarkRecord l{};
  l.LandmarkValue1 = 0x11223344;
  SetLandmarkText(l.Text, text);
  EXPECT_EQ(std::memcmp(l.Text, text, 52), 0);
  EXPECT_EQ(LandmarkTextLength(l.Text), 52u);
  EXPECT_EQ(l.LandmarkValue1, 0x11223344);
}

}  // namespace
