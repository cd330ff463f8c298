/*
 * Checks CScaleObj, which converts between sample index and position along the fibre. A test fills
 * a section table, hands it to Init with the first position, the last position and the number of
 * points, then converts single values or steps the cursor. Positions are in millimetres and sample
 * distances in micrometres. The cursor is state inside the scale, so SetCurrentIndex places it
 * before StepAndGetPosition moves it.
 */
#include <gtest/gtest.h>

#include "analysis/scale.h"

using namespace ondrix;

namespace {

struct Sections {
  RefractiveSection s[kMaxSections] = {};
  // Unused entries carry the end mark from the start; zeroed ones would read as sections that
  // begin at sample 0.
  Sections() {
    for (auto& x : s) x.StartIndex = kSectionEnd;
  }
  Sections& Add(int k, uint16_t index, int32_t position, uint32_t distance) {
    s[k].StartIndex = index;
    s[k].StartPosition = position;
    s[k].SampleDistance = distance;
    s[k].RefrIndex = 146800;
    return *this;
  }
};

TEST(Scale, SingleSectionRoundsHalfUp) {
  Sections sec;
  sec.Add(0, 0, 0, 1000500);
  CScaleObj scale;
  scale.Init(0, 100000000, 10000, sec.s);
  // 3 * 1000500 / 1000 is 3001.5 and rounds up to 3002; the way back must land on sample 3 again.
  EXPECT_EQ(scale.IndexToPosition(3), 3002);
  uint32_t index = 99;
  EXPECT_EQ(scale.PositionToIndex(3002, &index), 1);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(scale.IndexToPosition(9999), 9999 * 1000 + (9999 * 500 + 500) / 1000);
  EXPECT_EQ(scale.IndexToPosition(10000), kNoPosition);
}

TEST(Scale, TwoSections) {
  Sections sec;
  sec.Add(0, 0, 0, 500000).Add(1, 1000, 500000, 250000);
  CScaleObj scale;
  scale.Init(0, 1000000, 3000, sec.s);
  EXPECT_EQ(scale.GetSectionCount(), 2);
  EXPECT_EQ(scale.IndexToPosition(999), 499500);
  EXPECT_EQ(scale.IndexToPosition(1000), 500000);
  EXPECT_EQ(scale.IndexToPosition(1004), 501000);
  uint32_t index = 0;
  ASSERT_EQ(scale.PositionToIndex(500000, &index), 1);
  EXPECT_EQ(index, 1000u);
  ASSERT_EQ(scale.PositionToIndex(501000, &index), 1);
  EXPECT_EQ(index, 1004u);
  // The cursor walks across the section boundary.
  ASSERT_EQ(scale.SetCurrentIndex(998), 1);
  // The step moves first and reports afterwards: from 998 it gives sample 999, then the start of
  // the second section, then 250 mm more.
  EXPECT_EQ(scale.StepAndGetPosition(), 499500);
  EXPECT_EQ(scale.StepAndGetPosition(), 500000);
  EXPECT_EQ(scale.StepAndGetPosition(), 500250);
}

TEST(Scale, RefusesPositionsOutsideTheRangeAndZeroDistance) {
  Sections sec;
  sec.Add(0, 0, 1000, 1000000);
  CScaleObj scale;
  scale.Init(1000, 5000, 5, sec.s);
  uint32_t index = 7;
  EXPECT_EQ(scale.PositionToIndex(999, &index), 0);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(scale.PositionToIndex(5001, &index), 0);
  Sections zero;
  zero.Add(0, 0, 0, 0);
  CScaleObj flat;
  flat.Init(0, 5000, 0, zero.s);  // no points and no distance: no division
  EXPECT_EQ(flat.GetPoints(), 1);
  EXPECT_EQ(flat.PositionToIndex(100, &index), 0);
}

TEST(Scale, SectionCountAndDefaults) {
  Sections all;
  for (int k = 0; k < kMaxSections; ++k) all.Add(k, uint16_t(k * 10), k * 10000, 1000000);
  CScaleObj scale;
  scale.Init(0, 1000000, 1000, all.s);
  EXPECT_EQ(scale.GetSectionCount(), 20);
  CScaleObj empty;
  empty.Init(0, 1000000, 0, all.s);
  EXPECT_EQ(empty.GetSectionCount(), 1);
  // End 0 is read as 10 km.
  Sections one;
  one.Add(0, 0, 0, 1000000);
  CScaleObj noEnd;
  noEnd.Init(0, 0, 20000, one.s);
  uint32_t index = 0;
  EXPECT_EQ(noEnd.PositionToIndex(10000000, &index), 1);
  EXPECT_EQ(noEnd.PositionToIndex(10000001, &index), 0);
}

TEST(Scale, IndexBeyondThirtyTwoBitsIsRefused) {
  // A damaged file: a tiny sample distance over a range of kilometres.
  Sections sec;
  sec.Add(0, 0, 0, 1);
  CScaleObj scale;
  scale.Init(0, 2000000000, 1000, sec.s);
  uint32_t index = 7;
  // 2000000000 mm at 1 micrometre per sample would be index 2 * 10^12, so the call fails and
  // clears the index. 4 mm gives 4000, which passes although the trace has 1000 points.
  EXPECT_EQ(scale.PositionToIndex(2000000000, &index), 0);
  EXPECT_EQ(index, 0u);
  ASSERT_EQ(scale.PositionToIndex(4, &index), 1);
  EXPECT_EQ(index, 4000u);
}

TEST(Scale, LargeSampleDistancesDoNotOverflow) {
  struct Case {
    uint32_t distance;
    uint32_t index;
  };
  for (Case c : {Case{3999999, 60000}, Case{4000000, 50000}, Case{39999999, 9000}, Case{40000000, 9000},
                 Case{80000000, 5000}}) {
    Sections sec;
    sec.Add(0, 0, 0, c.distance);
    CScaleObj scale;
    scale.Init(0, 2000000000, 65000, sec.s);
    // 60000 * 3999999 is about 2.4 * 10^11, too large for 32 bits before the division by 1000,
    // while the result 239999940 fits.
    int32_t pos = scale.IndexToPosition(int32_t(c.index));
    ASSERT_GT(pos, 0) << c.distance;
    uint32_t back = 0;
    ASSERT_EQ(scale.PositionToIndex(pos, &back), 1);
    EXPECT_NEAR(double(back), double(c.index), 1.0) << c.distance;
  }
}

TEST(Scale, CursorStaysInTheLastSectionBeyondIndex65535) {
  Sections sec;
  sec.Add(0, 0, 0, 1000000);
  CScaleObj scale;
  scale.Init(0, 2000000000, 524288, sec.s);
  // Four steps pass 65535, the largest 16-bit start index; the unused entries must not be taken
  // for a new section there.
  ASSERT_EQ(scale.SetCurrentIndex(65534), 1);
  for (int i = 0; i < 4; ++i) scale.StepAndGetPosition();
  EXPECT_EQ(scale.GetCurrentPosition(), 65538 * 1000);
  EXPECT_EQ(scale.IndexToPosition(524287), 524287 * 1000);
}

}  // namespace
