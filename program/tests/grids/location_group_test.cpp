/*
 * Checks how events from several traces are gathered at one location and summarised there. Events
 * enter a group through AddEvent, keyed by their owner trace, and BuildTitle and ComputeAverage
 * then derive the title and mean from what was gathered. Separate tests cover the sort key that
 * orders groups along the fibre and CreateForEvent, which makes a group from a single event. The
 * group stores pointers to the events, so they have to stay alive while it is used.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/grids/GridTestSupport.h"
#include "base/ObList.h"
#include "views/grids/EventLocationGroup.h"

namespace kalviro {
namespace {

using test::GridTest;

class GridsLocationGroup : public GridTest {};

// Leaves position alone, because groups here get theirs from the constructor; the CreateForEvent
// test sets it itself. A null owner gives an event that belongs to no trace.
CEvent MakeEvent(CKLFile* owner, int16_t type, int16_t loss = 0, int32_t reflectance = 0,
                 const std::string& box = "") {
  CEvent e;
  e.owner = owner;
  e.type = type;
  e.insertionLoss = loss;
  e.reflectance = reflectance;
  e.spliceBox = box;
  return e;
}

TEST_F(GridsLocationGroup, KeysOrderByPositionThenClass) {
  MyCObList list(true);
  // Added in a scrambled order; 999 is the loss companion of a reflective location.
  list.Add(new CEventLocationGroup(500, OTDR_TYPE_LANDMARK));
  list.Add(new CEventLocationGroup(500, OTDR_TYPE_NON_REFLECTIVE));
  list.Add(new CEventLocationGroup(500, kCompanionType));
  list.Add(new CEventLocationGroup(99, OTDR_TYPE_LANDMARK));
  list.Add(new CEventLocationGroup(500, OTDR_TYPE_REFLECTIVE));
  list.Sort(false, false, false);
  // At one position the reflective group comes first, directly followed by its loss companion,
  // then the non-reflective group and the landmark.
  const std::pair<int32_t, int16_t> expected[] = {
      {99, OTDR_TYPE_LANDMARK}, {500, OTDR_TYPE_REFLECTIVE}, {500, kCompanionType},
      {500, OTDR_TYPE_NON_REFLECTIVE}, {500, OTDR_TYPE_LANDMARK}};
  for (int i = 0; i < 5; ++i) {
    const auto* g = static_cast<CEventLocationGroup*>(list.GetAt(i));
    EXPECT_EQ(g->position, expected[i].first) << i;
    EXPECT_EQ(g->type, expected[i].second) << i;
  }
  // The position is padded to twenty digits so that text order equals numeric order; unpadded,
  // "500" would sort before "99". The digit after the underscore ranks the class within one
  // position.
  EXPECT_EQ(CEventLocationGroup::MakeKey(42, OTDR_TYPE_FIBER_END), "00000000000000000042_1");
  EXPECT_EQ(CEventLocationGroup::MakeKey(42, OTDR_TYPE_NON_REFLECTIVE), "00000000000000000042_3");
}

TEST_F(GridsLocationGroup, AnEventPerTraceAndNoneWithoutTrace) {
  CKLFile a, b;
  CEventLocationGroup g(1000, OTDR_TYPE_NON_REFLECTIVE);
  CEvent first = MakeEvent(&a, 2, 100), second = MakeEvent(&a, 2, 300), other = MakeEvent(&b, 2);
  CEvent orphan = MakeEvent(nullptr, 2);
  g.AddEvent(&first);
  g.AddEvent(&second);
  g.AddEvent(&orphan);
  // Two events of trace a leave one entry, the later replacing the earlier, and the event without
  // an owner is ignored.
  ASSERT_EQ(g.eventsByTrace.size(), 1u);
  EXPECT_EQ(g.eventsByTrace[&a], &second);
  g.AddEvent(&other);
  EXPECT_EQ(g.eventsByTrace.size(), 2u);
}

TEST_F(GridsLocationGroup, TitleFromSpliceBoxes) {
  CKLFile a, b, c;
  // An empty name counts as a different name: two "X" and one blank give the mixed title, while
  // three blanks agree and give an empty one.
  struct Case {
    const char* names[3];
    const char* title;
  } cases[] = {{{"X", "X", ""}, "<misturado>"}, {{"X", "X", "X"}, "X"}, {{"", "", ""}, ""}};
  for (const Case& k : cases) {
    CEventLocationGroup g(0, OTDR_TYPE_NON_REFLECTIVE);
    CEvent e[3] = {MakeEvent(&a, 2, 0, 0, k.names[0]), MakeEvent(&b, 2, 0, 0, k.names[1]),
                   MakeEvent(&c, 2, 0, 0, k.names[2])};
    for (CEvent& ev : e) g.AddEvent(&ev);
    g.BuildTitle();
    EXPECT_EQ(g.title, k.title);
  }
  CEventLocationGroup empty(0, OTDR_TYPE_NON_REFLECTIVE);
  // A stale title must be cleared even when the group has no events.
  empty.title = "old";
  empty.BuildTitle();
  EXPECT_EQ(empty.title, "");
}

TEST_F(GridsLocationGroup, MeansOfTheGroupsFigure) {
  CKLFile a, b;
  {
    CEventLocationGroup g(0, OTDR_TYPE_NON_REFLECTIVE);
    CEvent e1 = MakeEvent(&a, 2, 100), e2 = MakeEvent(&b, 2, 300);
    g.AddEvent(&e1);
    g.AddEvent(&e2);
    g.ComputeAverage(false);
    EXPECT_EQ(g.mean, 200);
  }
  {
    // The group's type selects the figure, not the events' type: these reflective events are
    // averaged by loss here, and by reflectance in the reflective group below, where 85000 / 2 is
    // negated to -42500.
    CEventLocationGroup g(0, kCompanionType);
    CEvent e1 = MakeEvent(&a, 1, 200, 45000), e2 = MakeEvent(&b, 1, 401, 40000);
    g.AddEvent(&e1);
    g.AddEvent(&e2);
    g.ComputeAverage(false);
    EXPECT_EQ(g.mean, 300);  // 601 / 2, truncated
    CEventLocationGroup reflective(0, OTDR_TYPE_REFLECTIVE);
    reflective.AddEvent(&e1);
    reflective.AddEvent(&e2);
    reflective.ComputeAverage(false);
    EXPECT_EQ(reflective.mean, -42500);
  }
  {
    // The loss companion of an end location has no figure.
    CEventLocationGroup g(0, kCompanionType);
    CEvent end = MakeEvent(&a, 4, 700, 14000);
    g.AddEvent(&end);
    g.ComputeAverage(false);
    EXPECT_EQ(g.mean, 0);
  }
  {
    // A sum of 0 keeps the mean that was there; hidden events count only when asked.
    CEventLocationGroup g(0, OTDR_TYPE_NON_REFLECTIVE);
    g.mean = 77;
    // 100 and -100 cancel, so 77 survives. With the hidden event the sum is 400 and the divisor 3,
    // so the cancelling events still count.
    CEvent e1 = MakeEvent(&a, 2, 100), e2 = MakeEvent(&b, 2, -100), hidden = MakeEvent(&b, 2, 400);
    g.AddEvent(&e1);
    g.AddEvent(&e2);
    g.ComputeAverage(false);
    EXPECT_EQ(g.mean, 77);
    g.extraEvents.push_back(&hidden);
    g.ComputeAverage(true);
    EXPECT_EQ(g.mean, 133);  // 400 / 3
  }
}

TEST_F(GridsLocationGroup, GroupForAnEventOnTheTemplateAxis) {
  CKLFile trace;
  trace.fibreEnd = 10000000;
  CEvent ev = MakeEvent(&trace, OTDR_TYPE_REFLECTIVE, 0, 0, "CX");
  ev.position = 0;
  // This has to run before a template is installed, since mirroring needs one.
  EXPECT_EQ(CEventLocationGroup::CreateForEvent(&ev, true), nullptr);  // no template trace A
  auto* templ = new CKLFile;
  templ->fibreEnd = -1;
  project_->files.push_back(templ);
  project_->templateA = templ;
  // The caller owns the returned group. Mirroring measures from the far end: 10000000 - 0 gives
  // 10000000.
  std::unique_ptr<CEventLocationGroup> mirrored(CEventLocationGroup::CreateForEvent(&ev, true));
  ASSERT_NE(mirrored, nullptr);
  EXPECT_EQ(mirrored->position, 10000000);  // the trace's own end stands in for the template's
  EXPECT_EQ(mirrored->type, OTDR_TYPE_REFLECTIVE);
  EXPECT_EQ(mirrored->title, "CX");
  // Beyond the end the mirrored position would be 10000000 - 12000000 = -2000000, which is clamped
  // to 0.
  ev.position = 12000000;
  std::unique_ptr<CEventLocationGroup> clamped(CEventLocationGroup::CreateForEvent(&ev, true));
  EXPECT_EQ(clamped->position, 0);
  // Without a fibre end the result is null even when no mirroring is requested.
  trace.fibreEnd = -1;
  EXPECT_EQ(CEventLocationGroup::CreateForEvent(&ev, false), nullptr);  // no fibre end known
}

} // namespace
} // namespace kalviro
