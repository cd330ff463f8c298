/*
 * Keeps the event list of a trace record: a fixed array ordered by position, with its count and a
 * cursor in DataPoints. The methods edit the array in place, so the count alone decides which
 * records are live, and old ones may remain behind it. InsertEvent maintains the order that the
 * other edits preserve, and DeclareEnd shortens the list so that the fibre end is its last event.
 * Methods with a status return 0 when done and 1 when refused.
 */
#include "core/events.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "analysis/event_measure.h"
#include "core/landmarks.h"

namespace ondrix {

EventRecord NoEventRecord() {
  EventRecord e{};
  e.Code = kCodeNone;
  return e;
}

CEventTableObj::CEventTableObj() : CDataObj(int16_t(0)) { ZeroWhenEmpty(); }

CEventTableObj::CEventTableObj(TraceRecord* record) : CDataObj(record) { ZeroWhenEmpty(); }

// Called by both constructors, so merely creating the object on a record without events writes to
// it and wipes leftovers.
void CEventTableObj::ZeroWhenEmpty() {
  if (element_->DataPoints.NumberOfEvents == 0)
    std::memset(element_->Events, 0, sizeof element_->Events);
}

uint16_t CEventTableObj::GetNumberOfEvents(int16_t) const {
  // The cap keeps loops inside the array even when the stored count is too large.
  return std::min<uint16_t>(element_->DataPoints.NumberOfEvents, kMaxEvents);
}

int16_t CEventTableObj::SetNumberOfEvents(uint16_t count, int16_t) {
  element_->DataPoints.NumberOfEvents = std::min<uint16_t>(count, kMaxEvents);
  return 0;
}

uint16_t CEventTableObj::GetCurrentEvent(int16_t) const {
  uint16_t cursor = element_->DataPoints.CurrentEvent;
  return cursor > GetNumberOfEvents() ? kNoCurrentEvent : cursor;
}

int16_t CEventTableObj::SetCurrentEvent(uint16_t index, int16_t) {
  // The count itself is accepted as a cursor: with 5 events, 0 to 5 are valid, and 5 stands behind
  // the last event.
  if (index != kNoCurrentEvent && index > GetNumberOfEvents()) return 1;
  element_->DataPoints.CurrentEvent = index;
  return 0;
}

int16_t CEventTableObj::GetCurrentEventRecord(EventRecord* out, int16_t) const {
  uint16_t cursor = GetCurrentEvent();
  // A cursor on the count names the stale record behind the last event: no event either.
  if (cursor == kNoCurrentEvent || cursor >= GetNumberOfEvents())
    *out = NoEventRecord();
  else
    *out = element_->Events[cursor];
  return 0;
}

// Compares the sample index only and takes the first match; without one the cursor stays where it
// was.
int16_t CEventTableObj::SelectEventByRecord(const EventRecord* record, int16_t) {
  if (!record) return 1;
  uint16_t n = GetNumberOfEvents();
  for (uint16_t i = 0; i < n; ++i) {
    if (element_->Events[i].SampleIndex == record->SampleIndex) {
      element_->DataPoints.CurrentEvent = i;
      return 0;
    }
  }
  return 1;
}

uint16_t CEventTableObj::FindNearestEventIndex(int32_t position) const {
  uint16_t n = GetNumberOfEvents();
  // 0 is also the answer for an empty list, so callers must check the count.
  if (n == 0) return 0;
  const EventRecord* e = element_->Events;
  int64_t best = std::llabs(int64_t(e[0].Position) - position);
  uint16_t bestIndex = 0;
  for (uint16_t i = 1; i < n; ++i) {
    int64_t d = std::llabs(int64_t(e[i].Position) - position);
    // The strict comparison gives a tie to the lower index, where InsertEvent puts a new event
    // among equal positions. Event 0 is the starting candidate whatever its code.
    if (d < best && e[i].Code != kCodeNone) {
      best = d;
      bestIndex = i;
    }
  }
  return bestIndex;
}

int16_t CEventTableObj::InsertEvent(const EventRecord& record, bool measure) {
  uint16_t n = GetNumberOfEvents();
  // Must come before the shift below, which needs one free slot; a refused insertion changes
  // nothing.
  if (element_->DataPoints.NumberOfEvents >= kMaxEvents) return 1;
  EventRecord* e = element_->Events;
  // The first event not below the new one: equal positions put the new event first, and the
  // order holds even where stored positions repeat.
  uint16_t i = 0;
  while (i < n && e[i].Position < record.Position) ++i;
  if (i < n) std::memmove(e + i + 1, e + i, size_t(n - i) * sizeof(EventRecord));
  e[i] = record;
  ++n;
  element_->DataPoints.NumberOfEvents = n;
  element_->DataPoints.CurrentEvent = i;
  e[i].Flags = (e[i].Flags & ~uint32_t(kFlagModified | kFlagDeleted)) | kFlagAdded;
  // An end ahead of the new event can no longer be the end. It becomes reflective if its third
  // reflectance marker is set, otherwise a loss.
  for (uint16_t k = 0; k < i; ++k)
    if (e[k].Code == kCodeEnd) e[k].Code = e[k].ReflMarkers[2] != 0 ? kCodeReflective : kCodeLoss;
  // Comes last, so the measurement works on the ordered list with corrected codes.
  if (measure) DetectAndStoreEvents(e, &n, kRemeasure, -1);
  return 0;
}

int16_t CEventTableObj::DeclareEnd(uint16_t n) {
  uint16_t count = GetNumberOfEvents();
  if (n >= count) return 1;
  EventRecord& e = element_->Events[n];
  if (e.Code == kCodeEnd) return 1;
  // The cleared marker also makes InsertEvent turn this end back into a loss, not a reflection, if
  // an event is later added behind it.
  if (e.Code != kCodeReflective) {
    e.Reflectance = 0;
    e.ReflMarkers[2] = 0;
  }
  e.Code = kCodeEnd;
  e.Flags = (e.Flags & ~uint32_t(kFlagAdded | kFlagDeleted)) | kFlagFiberEnd;
  // Marked as modified only when later events are cut off: with 5 events, n = 3 sets the flag and
  // n = 4 does not.
  if (n + 1 < count) e.Flags |= kFlagModified;
  e.Attenuation = 0;
  e.InsertionLoss = 30000;
  element_->DataPoints.NumberOfEvents = uint16_t(n + 1);
  // The comments of the dropped events would stay as landmarks nobody sees.
  CLandmarkObj(record_).RemoveEventComments(int16_t(n + 1), kMaxEvents);
  SetFiberEndInfo(element_->Events, uint16_t(n + 1), -1);
  return 0;
}

// Source and destination may overlap. The count is set in this record even when the copy goes to
// another destination.
int16_t CEventTableObj::StoreEvents(const EventRecord* source, uint16_t count,
                                    EventRecord* destination, int16_t) {
  if (!source) return 1;
  count = std::min<uint16_t>(count, kMaxEvents);
  if (!destination) destination = element_->Events;
  if (count && destination != source)
    std::memmove(destination, source, size_t(count) * sizeof(EventRecord));
  element_->DataPoints.NumberOfEvents = count;
  return 0;
}

int16_t CEventTableObj::Clear() {
  // The count is read here, so it must not be reset before this line.
  std::memset(element_->Events, 0, size_t(GetNumberOfEvents()) * sizeof(EventRecord));
  element_->DataPoints.NumberOfEvents = 0;
  return 0;
}

int16_t CEventTableObj::DeleteEvent(uint16_t n) {
  uint16_t count = GetNumberOfEvents();
  if (n >= count) return 1;
  EventRecord* e = element_->Events;
  // With 5 events and n = 1, three records move down and slot 4 is zeroed; for the last event
  // nothing moves.
  std::memmove(e + n, e + n + 1, size_t(count - n - 1) * sizeof(EventRecord));
  std::memset(e + count - 1, 0, sizeof(EventRecord));
  element_->DataPoints.NumberOfEvents = uint16_t(count - 1);
  return 0;
}

// Needs an exact position, unlike FindNearestEventIndex, and returns the first of several equal
// ones.
int32_t CEventTableObj::FindEventAtPosition(int32_t position) const {
  uint16_t n = GetNumberOfEvents();
  for (uint16_t i = 0; i < n; ++i)
    if (element_->Events[i].Position == position) return i;
  return -1;
}

}  // namespace ondrix
