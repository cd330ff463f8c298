// The event store and the merged view of events and landmarks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/events.h"
#include "core/events_link.h"
#include "core/landmarks.h"
#include "test_events_fixture.h"

using namespace ondrix;
using evtest::TraceTest;

namespace {

// Tests the event store, the landmark list and the view that merges both by position. The records
// belong to the trace that MakeTrace registers, not to the objects, so separate store objects see
// the same events and a test makes its trace before using them. Counting the entries of a
// CEventLinkObj builds the merged pairs, and that build may also unlink or move stored landmarks.
// The traces have no samples, so no measurement overwrites what the edits store.
EventRecord Event(int32_t position, uint32_t code = kCodeLoss) {
  EventRecord e{};
  e.Position = position;
  e.SampleIndex = position / 1000;
  e.Code = code;
  return e;
}

// A trace without samples: edits are stored without being re-measured.
OTDRHANDLE EmptyTrace() { return evtest::MakeTrace({}); }

// Writes through a store object of its own; the caller's object sees the events, since both work
// on the current trace.
void Store(std::initializer_list<EventRecord> events) {
  CEventTableObj store;
  std::vector<EventRecord> v(events);
  store.StoreEvents(v.data(), uint16_t(v.size()), nullptr);
}

LandmarkRecord Landmark(int32_t position, int16_t linked, const char* text = "") {
  LandmarkRecord l{};
  l.Position = position;
  l.LinkedEvent = linked;
  SetLandmarkText(l.Text, text);
  return l;
}

// CountEntries(0) has to run before GetPairs, because it builds the list. In a pair -1 stands for
// the missing side: {0, -1} is an event without a comment, {-1, 0} a free landmark.
std::vector<std::pair<int, int>> Pairs(CEventLinkObj& link) {
  std::vector<std::pair<int, int>> out;
  uint16_t n = link.CountEntries(0);
  for (uint16_t i = 0; i < n; ++i) out.emplace_back(link.GetPairs()[i].Event, link.GetPairs()[i].Landmark);
  return out;
}

TEST_F(TraceTest, NewElementHasAllEventRecordsZeroed) {
  ASSERT_NE(EmptyTrace(), 0u);
  CDataObj view;
  // The records are dirtied after the trace is made and before the store exists, so the zeros
  // found below can only come from the store.
  std::memset(view.GetEventsSection(), 0x5A, sizeof(EventRecord) * kMaxEvents);
  CEventTableObj store;
  const auto* bytes = reinterpret_cast<const uint8_t*>(store.GetEvents());
  for (size_t i = 0; i < sizeof(EventRecord) * kMaxEvents; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(TraceTest, InsertKeepsPositionOrderAndRefusesThe201st) {
  ASSERT_NE(EmptyTrace(), 0u);
  CEventTableObj store;
  Store({Event(1000), Event(3000)});
  EventRecord e = Event(3000, kCodeReflective);
  e.Flags = kFlagModified | kFlagDeleted;
  ASSERT_EQ(store.InsertEvent(e), 0);
  // Equal positions: the new event goes first, marked as added by hand.
  EXPECT_EQ(store.GetEvents()[1].Code, kCodeReflective);
  EXPECT_EQ(store.GetEvents()[1].Flags, uint32_t(kFlagAdded));
  EXPECT_EQ(store.GetCurrentEvent(), 1);
  for (int i = 3; i < kMaxEvents; ++i) ASSERT_EQ(store.InsertEvent(Event(10000 + i)), 0);
  EventRecord before[kMaxEvents];
  std::memcpy(before, store.GetEvents(), sizeof before);
  // Position 5 would go to the front and shift every record; the byte comparison shows that the
  // refusal comes before anything is moved.
  EXPECT_EQ(store.InsertEvent(Event(5)), 1);
  EXPECT_EQ(store.GetNumberOfEvents(), kMaxEvents);
  EXPECT_EQ(std::memcmp(before, store.GetEvents(), sizeof before), 0);
}

TEST_F(TraceTest, RepeatedPositionsStayInOrder) {
  ASSERT_NE(EmptyTrace(), 0u);
  CEventTableObj store;
  Store({Event(1000), Event(1000)});
  store.InsertEvent(Event(2000));
  EXPECT_EQ(store.GetEvents()[2].Position, 2000);
}

TEST_F(TraceTest, InsertBehindAnEndDemotesItByItsPeak) {
  ASSERT_NE(EmptyTrace(), 0u);
  CEventTableObj store;
  EventRecord reflectiveEnd = Event(1000, kCodeEnd);
  // The third reflectance marker decides what a former end becomes: with it set the event turns
  // reflective; without it, as for the end at 5000, it turns into a plain loss.
  reflectiveEnd.ReflMarkers[2] = 7;
  Store({reflectiveEnd, Event(5000, kCodeEnd)});
  store.InsertEvent(Event(3000));
  EXPECT_EQ(store.GetEvents()[0].Code, kCodeReflective);
  EXPECT_EQ(store.GetEvents()[2].Code, kCodeEnd);  // behind the new one: left alone
  store.InsertEvent(Event(9000));
  EXPECT_EQ(store.GetEvents()[2].Code, kCodeLoss);
}

TEST_F(TraceTest, DeclareEndDropsTheEventsBehind) {
  ASSERT_NE(EmptyTrace(), 0u);
  CEventTableObj store;
  EventRecord e3 = Event(4000);
  e3.Reflectance = 45000;
  e3.ReflMarkers[2] = 40;
  e3.Attenuation = 350;
  e3.CumulativeLoss = 1200;
  e3.Flags = kFlagAdded;
  Store({Event(1000), Event(2000), Event(3000), e3, Event(5000), Event(6000)});
  ASSERT_EQ(store.DeclareEnd(3), 0);
  EXPECT_EQ(store.GetNumberOfEvents(), 4);
  const EventRecord& end = store.GetEvents()[3];
  EXPECT_EQ(end.Code, kCodeEnd);
  EXPECT_EQ(end.Flags, uint32_t(kFlagModified | kFlagFiberEnd));
  EXPECT_EQ(end.Attenuation, 0);
  // The declaration stores 30000 itself, and without samples no measured loss replaces it. The
  // cumulative loss of 1200 stays, and is read below as the end-to-end loss.
  EXPECT_EQ(end.InsertionLoss, 30000);
  EXPECT_EQ(end.Reflectance, 0);
  EXPECT_EQ(end.ReflMarkers[2], 0);
  CAnalysisObj scan;
  EXPECT_EQ(scan.GetFiberEndPosition(), 4000);
  EXPECT_EQ(scan.GetEndToEndLoss(), 1200);
  // Event 3 is the end already, and index 4 lies past the four events that are left, so both calls
  // are refused.
  EXPECT_EQ(store.DeclareEnd(3), 1);
  EXPECT_EQ(store.DeclareEnd(4), 1);
}

TEST_F(TraceTest, CursorRulesAndLookups) {
  ASSERT_NE(EmptyTrace(), 0u);
  CEventTableObj store;
  Store({Event(1000), Event(3000), Event(5000)});
  EXPECT_EQ(store.SetCurrentEvent(3), 0);
  EXPECT_EQ(store.SetCurrentEvent(4), 1);
  EXPECT_EQ(store.SetCurrentEvent(kNoCurrentEvent), 0);
  EventRecord r;
  store.GetCurrentEventRecord(&r);
  EXPECT_EQ(r.Code, kCodeNone);
  store.SetCurrentEvent(3);  // on the count: no event either
  store.GetCurrentEventRecord(&r);
  EXPECT_EQ(r.Code, kCodeNone);
  // Ties keep the lower index.
  EXPECT_EQ(store.FindNearestEventIndex(2000), 0);
  // 4001 lies 1001 from the event at 3000 and 999 from the one at 5000.
  EXPECT_EQ(store.FindNearestEventIndex(4001), 2);
  EXPECT_EQ(store.FindEventAtPosition(3000), 1);
  EXPECT_EQ(store.FindEventAtPosition(3001), -1);
  EXPECT_EQ(store.SelectEventByRecord(nullptr), 1);
}

TEST_F(TraceTest, CountsFromOutsideNeverReachPastTheArrays) {
  ASSERT_NE(EmptyTrace(), 0u);
  CDataObj view;
  // The counts are written straight into the section, past the store and the list, so the getters
  // have to clamp them on reading.
  view.GetDataPointsSection()->NumberOfEvents = 999;
  view.GetDataPointsSection()->NumberOfLandmarks = 999;
  CEventTableObj store;
  CLandmarkObj landmarks;
  EXPECT_EQ(store.GetNumberOfEvents(), kMaxEvents);
  EXPECT_EQ(landmarks.GetNumberOfLandmarks(), kMaxLandmarks);
  CEventLinkObj link(&store, &landmarks);
  EXPECT_LE(link.CountEntries(0), kMaxMergedEntries);
}

// ---- merged view ----

TEST_F(TraceTest, MergedListOrdersEventsAndFreeLandmarks) {
  ASSERT_NE(EmptyTrace(), 0u);
  CEventTableObj store;
  CLandmarkObj landmarks;
  Store({Event(1000), Event(3000)});
  landmarks.InsertLandmark(Landmark(1500, -1));
  CTraceObj().SetHorizontalOffset(500);  // key 2000
  CEventLinkObj link(&store, &landmarks);
  EXPECT_EQ(Pairs(link), (std::vector<std::pair<int, int>>{{0, -1}, {-1, 0}, {1, -1}}));
}

TEST_F(TraceTest, EventComesBeforeAFreeLandmarkWithTheSameKey) {
  ASSERT_NE(EmptyTrace(), 0u);
  CEventTableObj store;
  CLandmarkObj landmarks;
  Store({Event(2000)});
  landmarks.InsertLandmark(Landmark(2000, -1));
  CEventLinkObj link(&store, &landmarks);
  EXPECT_EQ(Pairs(link), (std::vector<std::pair<int, int>>{{0, -1}, {-1, 0}}));
}

TEST_F(TraceTest, BuildSeparatesEqualPositionsAndUnlinksSecondComments) {
  ASSERT_NE(EmptyTrace(), 0u);
  CEventTableObj store;
  CLandmarkObj landmarks;
  Store({Event(1000), Event(5000)});
  landmarks.InsertLandmark(Landmark(7000, -1));
  landmarks.InsertLandmark(Landmark(7000, -1));
  landmarks.InsertLandmark(Landmark(5000, 1, "b"));
  landmarks.InsertLandmark(Landmark(1000, 0, "a"));
  // A landmark goes in front of others at its position, so a2 ends up before a and keeps event 0.
  // The build unlinks a, which as a free landmark beside a comment then moves from 1000 to 1001.
  landmarks.InsertLandmark(Landmark(1000, 0, "a2"));  // a second comment on event 0
  CEventLinkObj link(&store, &landmarks);
  auto pairs = Pairs(link);
  const LandmarkRecord* l = landmarks.GetLandmarks();
  // Table order: a2(1000) a(1000->1001) b(5000) free(7000) free(7000->7001).
  EXPECT_EQ(l[1].LinkedEvent, -1);
  EXPECT_EQ(l[1].Position, 1001);
  EXPECT_EQ(l[4].Position, 7001);
  EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{0, 0}, {-1, 1}, {1, 2}, {-1, 3}, {-1, 4}}));
}

TEST_F(TraceTest, FreeLandmarkBesideACommentMovesOneMillimetre) {
  ASSERT_NE(EmptyTrace(), 0u);
  CEventTableObj store;
  CLandmarkObj landmarks;
  Store({Event(3000)});
  CTraceObj().SetHorizontalOffset(1000);
  landmarks.InsertLandmark(Landmark(3000, 0, "comment"));
  landmarks.InsertLandmark(Landmark(3000, -1));  // stored first; key 4000
  LandmarkRecord* l = landmarks.GetLandmarks();
  // A free landmark is placed by its position plus the horizontal offset, here 2000 + 1000.
  // Writing the record directly creates the clash after the insert, and the build puts the shift
  // of 1 mm back into this same record.
  l[0].Position = 2000;  // key 3000 = the comment's position
  CEventLinkObj link(&store, &landmarks);
  link.CountEntries(0);
  EXPECT_EQ(l[0].Position, 2001);
}

TEST_F(TraceTest, CommentsFollowTheirEvents) {
  ASSERT_NE(EmptyTrace(), 0u);
  CEventTableObj store;
  CLandmarkObj landmarks;
  Store({Event(1000), Event(3000)});
  CEventLinkObj link(&store, &landmarks);
  ASSERT_EQ(link.AttachEventComment(store.GetEvents()[1], "first"), 0);
  ASSERT_EQ(link.AttachEventComment(store.GetEvents()[1], "second"), 0);
  ASSERT_EQ(landmarks.GetNumberOfLandmarks(), 1);
  EXPECT_STREQ(landmarks.GetLandmarks()[0].Text, "second");
  EXPECT_EQ(store.GetCurrentEvent(), 0);  // the cursor is restored
  // The insert goes through the link so that LinkedEvent follows: the event at 500 takes index 0
  // and the commented one moves from 1 to 2.
  ASSERT_EQ(link.InsertEvent(Event(500)), 0);
  EXPECT_EQ(landmarks.GetLandmarks()[0].LinkedEvent, 2);
  // An event at the same place as a commented one goes before it; the comment stays with it.
  ASSERT_EQ(link.InsertEvent(Event(3000)), 0);
  EXPECT_EQ(landmarks.GetLandmarks()[0].LinkedEvent, 3);
  EXPECT_EQ(Pairs(link), (std::vector<std::pair<int, int>>{{0, -1}, {1, -1}, {2, -1}, {3, 0}}));
  EventRecord unknown = Event(77000);
  // The result 2 means that the event is not in the store; missing objects and a full landmark
  // list give 1.
  EXPECT_EQ(link.AttachEventComment(unknown, "x"), 2);
}

TEST_F(TraceTest, LinkRefusalsAndEmptyTrace) {
  ASSERT_NE(EmptyTrace(), 0u);
  CEventTableObj store;
  CLandmarkObj landmarks;
  CEventLinkObj none(nullptr, nullptr);
  EXPECT_EQ(none.InsertEvent(Event(1)), 1);
  EXPECT_EQ(none.AddFreeLandmark(Landmark(1, -1)), 1);
  EXPECT_EQ(none.AttachEventComment(Event(1), "x"), 1);
  CEventLinkObj link(&store, &landmarks);
  EXPECT_EQ(link.CountEntries(0), 0);
  // AddFreeLandmark overwrites the link to event 3 passed in here with -1.
  for (int i = 0; i < kMaxLandmarks; ++i) ASSERT_EQ(link.AddFreeLandmark(Landmark(i * 10, 3)), 0);
  EXPECT_EQ(landmarks.GetLandmarks()[0].LinkedEvent, -1);
  EXPECT_EQ(link.AddFreeLandmark(Landmark(5, -1)), 1);
  Store({Event(1000)});
  // A comment is stored as a landmark, so a full list refuses it although the event exists.
  EXPECT_EQ(link.AttachEventComment(store.GetEvents()[0], "full"), 1);
  // Argument 1 counts the events alone and 2 the landmarks alone, while 0 counts the merged
  // entries.
  EXPECT_EQ(link.CountEntries(1), 1);
  EXPECT_EQ(link.CountEntries(2), kMaxLandmarks);
}

}  // namespace
