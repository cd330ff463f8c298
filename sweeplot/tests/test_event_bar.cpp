// Event bar: items built from the merged table, numbering, offsets, host items.
#include "sweeplot_test_support.h"

using namespace sweeplot;

namespace {

// Each test gets a fresh trace, fills its event table and then calls Load, which attaches the
// trace and draws once so that the plot has a scale before LayoutEventBar is asked for places.
// Load returns a reference into the control, valid only while that control lives. TearDown frees
// the trace after the test's control is gone.
class SweeplotEventBar : public ::testing::Test {
 protected:
  void SetUp() override {
    SweeplotTestApp();
    trace_ = BuildTrace(false);
  }
  void TearDown() override { OTDRFreeLib(trace_.handle); }
  SweeplotPrivate& Load(CSweeplotCtrl& c) {
    c.SetOndrixPointer(-1, int32_t(trace_.handle), QStringLiteral("t"));
    auto& d = SweeplotTestAccess::D(c);
    QImage img(800, 400, QImage::Format_RGB32);
    Dc dc(&img);
    d.OnDraw(dc, Rect{0, 0, 800, 400});
    return d;
  }
  std::vector<int> Numbers(SweeplotPrivate& d) {
    std::vector<int> n;
    // Uses the same 800 by 400 rectangle as the drawing in Load, so the layout matches the scale
    // set there.
    for (const EventBarPlace& p : d.LayoutEventBar(Rect{0, 0, 800, 400})) n.push_back(p.number);
    return n;
  }
  BuiltTrace trace_;
};

}  // namespace

TEST_F(SweeplotEventBar, SymbolKindFollowsTypeAndFlags) {
  // Flag 0x10 selects another symbol for the same type: a reflective event gets 9 instead of 5, a
  // non-reflective one 12 instead of 2. The splice box on entry 1 leaves its kind at 2 and shows
  // up in a field of its own.
  SetEntries(trace_.handle, {{OTDR_TYPE_REFLECTIVE, 1000000, 0, 0x10},
                             {OTDR_TYPE_NON_REFLECTIVE, 3000000},
                             {OTDR_TYPE_LANDMARK, 4000000, 0, 0, "hut"},
                             {OTDR_TYPE_REFLECTIVE, 6000000},
                             {OTDR_TYPE_NON_REFLECTIVE, 7000000, 0, 0x10},
                             {OTDR_TYPE_FIBER_END, 8000000}});
  ASSERT_EQ(OTDRSetEventSpliceBox(trace_.handle, 1, "Box 7"), 0);
  CSweeplotCtrl c;
  auto& d = Load(c);
  const uint16_t expected[] = {9, 2, 6, 5, 12, 7};
  // Stops here on a wrong count, since the loop below indexes the items by the expected table.
  ASSERT_EQ(d.eventBarCount, std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(d.eventBar[i].kind, expected[i]) << i;
  EXPECT_EQ(d.eventBar[1].spliceBox, 1);
  EXPECT_EQ(d.eventBar[0].spliceBox, 0);
  EXPECT_EQ(d.eventBar[2].sampleIndex, OTDRGetIndexFromPosition(trace_.handle, 4000000));
  // The first number starts at its symbol; the others are centred.
  const auto places = d.LayoutEventBar(Rect{0, 0, 800, 400});
  ASSERT_EQ(places.size(), std::size(expected));
  EXPECT_FALSE(places[0].centred);
  EXPECT_TRUE(places[1].centred);
  EXPECT_EQ(c.ReloadEventBarItems(), int16_t(std::size(expected)));
}

TEST_F(SweeplotEventBar, GainsShowTheStepUp) {
  const std::string path = SorPath("anritsu-mt1000a-1310.sor");
  SWEEPLOT_REQUIRE_FILE(path);
  CSweeplotCtrl c;
  ASSERT_EQ(c.AddTraceIgnoreCRC(QString::fromStdString(path)), 0);
  auto& d = SweeplotTestAccess::D(c);
  // Five non-reflective events, the second with a negative loss, and the fibre end.
  const uint16_t plain[] = {2, 3, 2, 2, 2, 7};
  ASSERT_EQ(d.eventBarCount, std::size(plain));
  for (size_t i = 0; i < std::size(plain); ++i) EXPECT_EQ(d.eventBar[i].kind, plain[i]) << i;
  OtdrEventTableElement e{};
  const OTDRHANDLE h = d.CurrentHandle();
  // Flags the three kinds found above: 2 becomes 12, the gain's 3 becomes 11 and the fibre end's 7
  // becomes 10. The flag is set by position, so each element is read first to get it.
  for (int16_t i : {0, 1, 5}) {
    OTDRGetEventTableElement(h, &e, i);
    OTDRSetEventFlag(h, nullptr, e.Position, 0x10);
  }
  // The flags were written straight to the trace, behind the control's back, so the items have to
  // be rebuilt before their kinds are compared.
  c.ReloadEventBarItems();
  EXPECT_EQ(d.eventBar[0].kind, 12);
  EXPECT_EQ(d.eventBar[1].kind, 11);
  EXPECT_EQ(d.eventBar[5].kind, 10);
}

TEST_F(SweeplotEventBar, OnlyTheFirst200EntriesGetItems) {
  std::vector<EntryRow> rows;
  // Events and landmarks have separate positions, 10000 and 20000 plus multiples of 40000, so none
  // coincide and the merged table holds 200 + 50 = 250 entries. The bar stops at 200 of them.
  for (int i = 0; i < 200; ++i) rows.push_back({OTDR_TYPE_NON_REFLECTIVE, 10000 + i * 40000, 50});
  for (int i = 0; i < 50; ++i) rows.push_back({OTDR_TYPE_LANDMARK, 20000 + i * 40000, 0, 0, "L"});
  SetEntries(trace_.handle, rows);
  OtdrEventTableElement e{};
  ASSERT_EQ(OTDRGetEventTableElement(trace_.handle, &e, 0), 250);
  CSweeplotCtrl c;
  auto& d = Load(c);
  EXPECT_EQ(d.eventBarCount, 200);
}

TEST_F(SweeplotEventBar, ItemsBeforeTheOffsetAreNeitherDrawnNorCountedWhenHidden) {
  SetEntries(trace_.handle, {{OTDR_TYPE_NON_REFLECTIVE, 1000000, 100},
                             {OTDR_TYPE_NON_REFLECTIVE, 2000000, 100},
                             {OTDR_TYPE_REFLECTIVE, 5000000, 100},
                             {OTDR_TYPE_FIBER_END, 8000000}});
  CSweeplotCtrl c;
  auto& d = Load(c);
  EXPECT_EQ(Numbers(d), (std::vector<int>{1, 2, 3, 4}));
  // Two of the four events lie before 3000000. While they are shown the count still starts at the
  // first item; once hidden, the event at 5000000 becomes number 1.
  c.SetHorizontalOffsetEx(0, 3000000);
  EXPECT_EQ(Numbers(d), (std::vector<int>{1, 2, 3, 4}));
  c.SetShowEventsBeforeHOffset(0);
  EXPECT_EQ(Numbers(d), (std::vector<int>{1, 2}));
  // The place refers to its item by index in the full list, so hiding the first two shifts the
  // numbers but not the index, which stays 2.
  EXPECT_EQ(d.LayoutEventBar(Rect{0, 0, 800, 400})[0].item, 2);
  c.SetShowEventBar(0);
  EXPECT_TRUE(Numbers(d).empty());
}

// The file's offset lies a rounding behind its first event's sample (151,601 against 151,600):
// that event is still the first one counted, as the event table counts it.
TEST_F(SweeplotEventBar, TheEventAtTheOffsetIsNumberOne) {
  const std::string path = SorPath("exfo-ftb4-1310.sor");
  SWEEPLOT_REQUIRE_FILE(path);
  CSweeplotCtrl c;
  ASSERT_EQ(c.AddTraceIgnoreCRC(QString::fromStdString(path)), 0);
  c.SetShowEventsBeforeHOffset(0);
  auto& d = SweeplotTestAccess::D(c);
  const OTDRHANDLE h = d.CurrentHandle();
  // Guards the premise: the first event's sample must really lie below the offset, or the test
  // would pass without the rounding case. A plain comparison of positions would hide this event
  // and start the count one too late.
  ASSERT_LT(OTDRGetPositionFromIndex(h, uint32_t(d.eventBar[0].sampleIndex)), OTDRGetHorizontalOffset(h));
  const std::vector<int> n = Numbers(d);
  ASSERT_EQ(n.size(), size_t(d.eventBarCount));
  for (size_t i = 0; i < n.size(); ++i) EXPECT_EQ(n[i], int(i) + 1);
}

TEST_F(SweeplotEventBar, LandmarkPastTheEndWithTheOffsetHasNoItem) {
  SetEntries(trace_.handle, {{OTDR_TYPE_LANDMARK, 6000000, 0, 0, "near"},
                             {OTDR_TYPE_LANDMARK, 9000000, 0, 0, "far"}});
  CSweeplotCtrl c;
  auto& d = Load(c);
  EXPECT_EQ(d.eventBarCount, 2);
  // The offset moves the landmarks to 8000000 and 11000000; the second is then past the end of the
  // trace and loses its item.
  c.SetHorizontalOffsetEx(0, 2000000);
  ASSERT_EQ(d.eventBarCount, 1);
  // Landmarks sit at the offset plus their stored position.
  EXPECT_EQ(d.eventBar[0].sampleIndex, OTDRGetIndexFromPosition(trace_.handle, 8000000));
}

TEST_F(SweeplotEventBar, HostItemsGoToTheCurrentTraceUntilTheNextRebuild) {
  CSweeplotCtrl c;
  EXPECT_EQ(c.ReloadEventBarItems(), -1);
  auto& d = Load(c);
  ASSERT_EQ(d.eventBarCount, 0);
  // Types 1 to 4 map to kinds 5, 2, 6 and 7, and type 5 is refused. Slots 0 and 1 are both
  // accepted and add to the same list, while 2 and -1 are refused.
  struct Case {
    int16_t slot, type;
    int32_t ok;
    uint16_t kind;
  } cases[] = {{0, 1, 1, 5}, {0, 2, 1, 2}, {1, 4, 1, 7}, {0, 3, 1, 6}, {0, 5, 0, 0}, {2, 1, 0, 0}, {-1, 1, 0, 0}};
  int added = 0;
  for (const Case& k : cases) {
    EXPECT_EQ(c.AddEventBarItem(k.slot, 1000000, k.type), k.ok) << k.slot << " " << k.type;
    if (k.ok) {
      ++added;
      ASSERT_EQ(d.eventBarCount, added);
      EXPECT_EQ(d.eventBar[size_t(added - 1)].kind, k.kind);
    }
  }
  c.DeleteEventBarItems();
  EXPECT_EQ(d.eventBarCount, 0);
  // Further calls still return 1 once the list is full, but the count stays at 300, so the return
  // value does not tell a host whether its item was kept.
  for (int i = 0; i < 310; ++i) EXPECT_EQ(c.AddEventBarItem(0, 1000000, 1), 1);
  EXPECT_EQ(d.eventBarCount, 300);
}

TEST_F(SweeplotEventBar, SpliceBoxItemsAreDrawnOnTheirTab) {
  SetEntries(trace_.handle, {{OTDR_TYPE_NON_REFLECTIVE, 5000000, 100}});
  OTDRSetEventSpliceBox(trace_.handle, 0, "Box");
  CSweeplotCtrl c;
  c.SetGrid(0);
  auto& d = Load(c);
  // A marker line near the event could blacken the probed pixels, so both markers are removed and
  // the picture is drawn again without them.
  d.markerA.reset();
  d.markerB.reset();
  QImage img(800, 400, QImage::Format_RGB32);
  {
    Dc dc(&img);
    d.OnDraw(dc, Rect{0, 0, 800, 400});
  }
  const int x = d.LayoutEventBar(Rect{0, 0, 800, 400})[0].x;
  // The tab's top edge (row bottom-18, columns 3..12 of the 16-pixel tab) is black.
  for (int dx = 3; dx <= 12; ++dx) EXPECT_EQ(img.pixel(x - 8 + dx, 400 - 18), qRgb(0, 0, 0)) << dx;
}
