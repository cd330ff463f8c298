#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/grids/GridTestSupport.h"
#include "views/grids/TraceGroup.h"

namespace kalviro {
namespace {

using test::GridTest;

class GridsTraceGroup : public GridTest {
 protected:
  // Builds over the files with the reference; the option bytes as Reset takes them.
  void Build(CTraceGroup& g, std::vector<CKLFile*> files, CKLFile* reference, uint8_t failed = 0,
             uint8_t spliceOnly = 0, uint8_t nonSplice = 0, uint8_t all = 0) {
    g.Reset(failed, spliceOnly, nonSplice, all);
    g.SetTraces(files, reference);
    g.Build();
  }
  static std::vector<std::pair<int32_t, int16_t>> Columns(const CTraceGroup& g) {
    std::vector<std::pair<int32_t, int16_t>> out;
    for (int32_t j = 0; j < g.GetLocationCount(); ++j)
      out.emplace_back(g.GetLocationGroup(j)->position, g.GetLocationGroup(j)->type);
    return out;
  }
  using Cols = std::vector<std::pair<int32_t, int16_t>>;
};

constexpr int32_t P = 1000000, Q = 5000000;

TEST_F(GridsTraceGroup, ReferenceSeedsLocationsInKeyOrder) {
  CKLFile* ref = AddBuiltFile("ref", {{Q + 500, 2, 50}, {P, 2, 100}, {Q, 1, 300, 45000}});
  CTraceGroup g;
  Build(g, {ref}, ref);
  EXPECT_EQ(Columns(g), (Cols{{P, 2}, {Q, 1}, {Q, kCompanionType}, {Q + 500, 2}}));
  // The companion carries the reflective location's events and copies its figures.
  const CEventLocationGroup* companion = g.GetLocationGroup(2);
  EXPECT_EQ(companion->mainGroup, g.GetLocationGroup(1));
  EXPECT_EQ(g.GetEventAt(0, 2), g.GetEventAt(0, 1));
  EXPECT_EQ(companion->distanceFromPrevious, Q - P);
  EXPECT_EQ(g.GetLocationGroup(3)->distanceFromPrevious, 500);
  EXPECT_EQ(g.GetLocationGroup(0)->distanceFromPrevious, 0);
  EXPECT_EQ(g.GetLocationGroup(0)->distanceToLast, Q + 500 - P);
  EXPECT_EQ(g.GetLocationGroup(1)->mean, -45000);
  EXPECT_EQ(companion->mean, 300);
  // Getters outside the grid.
  EXPECT_EQ(g.GetTraceFile(1), nullptr);
  EXPECT_EQ(g.GetTraceFile(-1), nullptr);
  EXPECT_EQ(g.GetLocationGroup(4), nullptr);
  EXPECT_EQ(g.GetEventAt(0, -1), nullptr);
}

// Traces with events of their own: each trace's distance from previous runs between its own
// events, never to another trace's event that lies in between.
TEST_F(GridsTraceGroup, DistancesComeFromEachTracesOwnEvents) {
  CKLFile* ref = AddBuiltFile("ref", {{2000000, 2, 100}, {10000000, 4}}, 100);
  CKLFile* other = AddBuiltFile("other", {{863000, 2, 50}, {2149000, 2, 60}}, 100);
  CTraceGroup g;
  Build(g, {ref, other}, ref);
  ASSERT_EQ(Columns(g), (Cols{{863000, 2}, {2000000, 2}, {2149000, 2}, {10000000, 4},
                              {10000000, kCompanionType}}));
  struct Want {
    int32_t fromPrevious, toLast;
  } want[] = {{0, 10000000 - 863000},
              {0, 10000000 - 2000000},
              {2149000 - 863000, 10000000 - 2149000},
              {10000000 - 2000000, 0},
              {10000000 - 2000000, 0}};
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(g.GetLocationGroup(j)->distanceFromPrevious, want[j].fromPrevious) << j;
    EXPECT_EQ(g.GetLocationGroup(j)->distanceToLast, want[j].toLast) << j;
  }
  // A location both traces share shows the mean of their own distances.
  CKLFile* third = AddBuiltFile("third", {{1000000, 2}, {2000000, 2}}, 100);
  CKLFile* fourth = AddBuiltFile("fourth", {{1500000, 2}, {2000000, 2}}, 100);
  CTraceGroup h;
  Build(h, {third, fourth}, third);
  ASSERT_EQ(Columns(h), (Cols{{1000000, 2}, {1500000, 2}, {2000000, 2}}));
  EXPECT_EQ(h.GetLocationGroup(2)->distanceFromPrevious, (1000000 + 500000) / 2);
  EXPECT_EQ(h.GetLocationGroup(0)->distanceToLast, 1000000);
}

TEST_F(GridsTraceGroup, EventsJoinTheNearestLocationWithinTheirTolerance) {
  struct Case {
    int32_t tolerance;
    Cols columns;
  } cases[] = {{500, {{P, 2}, {Q, 1}, {Q, kCompanionType}, {Q + 500, 2}}},
               {100, {{P, 2}, {Q, 1}, {Q, kCompanionType}, {Q + 300, 2}, {Q + 500, 2}}}};
  for (const Case& k : cases) {
    CKLFile* ref = AddBuiltFile("ref", {{P, 2}, {Q, 1, 0, 40000}, {Q + 500, 2}});
    CKLFile* other = AddBuiltFile("other", {{Q + 300, 2, 120}}, k.tolerance);
    CTraceGroup g;
    Build(g, {ref, other}, ref);
    EXPECT_EQ(Columns(g), k.columns) << k.tolerance;
    ASSERT_NE(g.GetEventAt(1, 3), nullptr);  // the other trace's row, the fourth column
    EXPECT_EQ(g.GetEventAt(1, 3)->insertionLoss, 120);
  }
}

TEST_F(GridsTraceGroup, FirstOfTwoEquallyNearLocationsWins) {
  CKLFile* ref = AddBuiltFile("ref", {{1000, 2}, {2000, 2}});
  CKLFile* other = AddBuiltFile("other", {{1500, 2, 7}}, 1000);
  CTraceGroup g;
  Build(g, {ref, other}, ref);
  ASSERT_EQ(g.GetLocationCount(), 2);
  EXPECT_EQ(g.GetEventAt(1, 0)->insertionLoss, 7);
  EXPECT_EQ(g.GetEventAt(1, 1), nullptr);
  EXPECT_EQ(g.GetLocationGroup(0)->eventCount, 2);
}

TEST_F(GridsTraceGroup, LandmarksOfTheReferenceSeedNothing) {
  CKLFile* ref = AddBuiltFile("ref", {{P, 2}, {3000000, OTDR_TYPE_LANDMARK}});
  CKLFile* other = AddBuiltFile("other", {{P, 2}, {3000000, OTDR_TYPE_LANDMARK, 0, 0, "", "Poste"}});
  CTraceGroup g;
  // The reference is not among the rows: only its seeds take part.
  Build(g, {other}, ref);
  EXPECT_EQ(Columns(g), (Cols{{P, 2}, {3000000, OTDR_TYPE_LANDMARK}}));
  EXPECT_EQ(g.GetLocationGroup(1)->eventCount, 1);
  EXPECT_EQ(g.GetEventAt(0, 1)->reference, "Poste");
}

TEST_F(GridsTraceGroup, FailedOnlyDropsLocationsNobodyFails) {
  CKLFile* ref = AddBuiltFile("ref", {{P, 2}, {Q, 2}});
  CKLFile* other = AddBuiltFile("other", {{P, 2}, {Q, 2}});
  CTraceGroup g;
  Build(g, {ref, other}, ref, 1);
  EXPECT_EQ(g.GetLocationCount(), 0);
  EXPECT_EQ(g.GetTraceCount(), 2);
  other->events[1]->passFailMarks = 1;
  Build(g, {ref, other}, ref, 1);
  EXPECT_EQ(Columns(g), (Cols{{Q, 2}}));
  EXPECT_EQ(g.GetEventAt(0, 0), nullptr);
  EXPECT_NE(g.GetEventAt(1, 0), nullptr);
}

TEST_F(GridsTraceGroup, HiddenEventsCountInMeansWithAverageAll) {
  CKLFile* a = AddBuiltFile("a", {{P, 2, 100, 0, "CX"}});
  CKLFile* b = AddBuiltFile("b", {{P, 2, 300}});
  CTraceGroup g;
  Build(g, {a, b}, a, 0, 1, 0, 0);
  EXPECT_EQ(g.GetLocationGroup(0)->mean, 100);
  EXPECT_EQ(g.GetEventAt(1, 0), nullptr);
  Build(g, {a, b}, a, 0, 1, 0, 1);
  EXPECT_EQ(g.GetLocationGroup(0)->mean, 200);
  EXPECT_EQ(g.GetEventAt(1, 0), nullptr);  // still not a cell
  Build(g, {a, b}, a, 0, 0, 1, 0);
  EXPECT_EQ(g.GetEventAt(0, 0), nullptr);
  EXPECT_EQ(g.GetEventAt(1, 0)->insertionLoss, 300);
}

TEST_F(GridsTraceGroup, PerTraceFigures) {
  struct Case {
    std::vector<Entry> entries;
    int32_t largest, meanLoss;
  } cases[] = {
      {{{P, 1, 0, 0}, {Q, 1, 0, -5}}, 0, 0},
      {{{P, 2, -3}, {Q, 2, -4}}, 0, -2},  // -7 / 2 = -3, plus 0.5, truncated
      {{{P, 2, 3}, {Q, 2, 4}}, 0, 3},
      // The worst reflection is the strongest: the smallest magnitude below 0 dB.
      {{{P, 1, 200, 42000}, {Q, 4, 0, 30000}, {Q + 10, 2, 100}}, -30000, 150},
      {{{P, 1, 200, 57072}, {Q, 1, 0, 0}, {Q + 10, 4, 0, 17249}}, -17249, 100},
  };
  for (const Case& k : cases) {
    CKLFile* f = AddBuiltFile("f", k.entries);
    CTraceGroup g;
    Build(g, {f}, f);
    EXPECT_EQ(g.FiguresOf(f).largestReflectance, k.largest);
    EXPECT_EQ(g.FiguresOf(f).meanInsertionLoss, k.meanLoss);
  }
}

TEST_F(GridsTraceGroup, NothingWithoutFilesOrReference) {
  CTraceGroup g;
  g.Reset(0, 0, 0, 0);
  g.SetTraces({}, nullptr);
  g.Build();
  EXPECT_EQ(g.GetLocationCount(), 0);
  CKLFile* f = AddBuiltFile("f", {{P, 2}});
  Build(g, {f}, nullptr);  // no reference and no file marked as template
  EXPECT_EQ(g.GetLocationCount(), 0);
  EXPECT_EQ(g.GetTraceCount(), 0);
}

// Two real traces at one location each: the real file and a copy with one event deleted and
// a reflective event added, both saved through the library.
TEST_F(GridsTraceGroup, RealTracesShareTheirLocations) {
  const std::string refPath = TraceCopy("anritsu-mt1000a-1310.sor", "ref.sor");
  if (refPath.empty()) GTEST_SKIP() << "test trace anritsu-mt1000a-1310.sor is absent";
  const std::string otherPath = TraceCopy("anritsu-mt1000a-1310.sor", "other.sor", [](OTDRHANDLE h) {
    EXPECT_EQ(int16_t(OTDRDelEvent(h, nullptr, 2)), 0);
    EXPECT_GE(int16_t(OTDRSetEvent(h, nullptr, 1, 6000000, nullptr, nullptr)), 0);
  });
  CKLFile* ref = AddFile(refPath, "A", 1);
  CKLFile* other = AddFile(otherPath, "A", 2);
  ASSERT_EQ(ref->events.size(), 6u);
  ASSERT_EQ(other->events.size(), 6u);
  // Without a given reference, the file Ondrix marks as template is taken.
  OTDRSetTemplateTrace(other->Handle(), 1, 1);
  CTraceGroup g;
  Build(g, {ref, other}, nullptr);
  EXPECT_EQ(g.reference, other);
  OTDRSetTemplateTrace(other->Handle(), 0, 0);
  Build(g, {ref, other}, ref);
  ASSERT_EQ(g.GetTraceCount(), 2);
  // Non-reflective events 1, 3, 4, 5 and the end of both traces meet; event 2 only in the
  // reference; the added reflective event only in the copy.
  int shared = 0, onlyRef = 0, onlyOther = 0;
  for (int32_t j = 0; j < g.GetLocationCount(); ++j) {
    const bool inRef = g.GetEventAt(0, j) != nullptr, inOther = g.GetEventAt(1, j) != nullptr;
    shared += inRef && inOther;
    onlyRef += inRef && !inOther;
    onlyOther += !inRef && inOther;
    if (inRef && inOther) {
      EXPECT_LE(std::abs(g.GetEventAt(0, j)->position - g.GetEventAt(1, j)->position), 100000);
    }
  }
  EXPECT_EQ(shared, 6);   // four non-reflective, the end and its loss companion
  EXPECT_EQ(onlyRef, 1);
  EXPECT_EQ(onlyOther, 2);  // the reflective event and its companion
  const CEventLocationGroup* second = g.GetLocationGroup(1);
  EXPECT_EQ(second->type, OTDR_TYPE_NON_REFLECTIVE);
  EXPECT_EQ(second->eventCount, 1);
  EXPECT_EQ(g.GetEventAt(0, 1)->position, ref->events[1]->position);
}

} // namespace
} // namespace kalviro
