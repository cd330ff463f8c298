// Events, landmarks, comments, flags and splice boxes of a trace, read and edited as one merged
// table in position order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/event_measure.h"
#include "core/event_table.h"
#include "core/events_link.h"
#include "core/handles.h"
#include "core/parameters.h"
#include "ondrix.h"

using namespace ondrix;

namespace {

// 200 events plus 100 landmarks, so a full merged list fits without being cut.
constexpr int kWholeTable = kMaxMergedEntries;

// The merged entry count refilled into a caller's table, or 0 without one.
uint16_t TableResult(OtdrEventTable* table) {
  return table ? BuildEventTable(table, 0, kWholeTable) : 0;
}

// Functions that return uint16_t pass error codes through as a bit pattern: a code of -3 would
// read as 65533, and the caller gets it back by converting to int16_t.
uint16_t Unsigned(int16_t code) { return uint16_t(code); }

// Stores an entry the way a replaced table does: the landmark at the entry's position, the event
// through the link, a fibre end declared on the event just stored. Without measure the event
// is not measured yet; the index of a declared end is returned then (else -1).
int32_t StoreTableEntry(CEventTableObj& events, CEventLinkObj& link, OtdrEventTableElement& entry,
                        bool measure = true, EventRecord* beforeEnd = nullptr) {
  // An entry can carry a landmark and an event at once, so this branch goes on to the event part
  // instead of returning.
  if (HasLandmarkPart(entry)) {
    LandmarkRecord l{};
    l.Position = entry.Position;
    l.LandmarkValue1 = entry.LandmarkValue1;
    l.LandmarkValue2 = entry.LandmarkValue2;
    SetLandmarkText(l.Text, entry.Reference);
    link.AddFreeLandmark(l);
  }
  if (!HasEventPart(entry)) return -1;
  const EventRecord event = EventFromEntry(entry);
  const int16_t stored = link.InsertEvent(event, measure);
  // The end is declared only after the event was really stored; otherwise the lookup below could
  // turn some older neighbour into the fibre end.
  if (entry.Type == OTDR_TYPE_FIBER_END && stored == 0 &&
      events.GetCurrentEvent() < events.GetNumberOfEvents()) {
    const uint16_t end = events.FindNearestEventIndex(event.Position);
    // Copied before DeclareEnd changes the record, because the later measurement needs the code
    // and flags the event had until then.
    const EventRecord before = events.GetEvents()[end];
    if (events.DeclareEnd(end) == 0) {
      if (beforeEnd) *beforeEnd = before;
      return end;
    }
  }
  return -1;
}

// Measures a table stored entry by entry without measuring, as the entries measured one by one
// in position order would leave it: the start level the cumulative losses refer to is the one
// of the table before its last event, and a fibre end still declared at the end keeps the end's
// values; it was measured as the reflective event it was stored as. `end` is the index of the
// last declared end and `before` the event record it had then.
void MeasureStoredTable(CEventTableObj& events, int32_t end, const EventRecord& before) {
  const uint16_t n = events.GetNumberOfEvents();
  EventRecord* e = events.GetEvents();
  // The end stands only if nothing was stored behind it: with end 4, a count of 5 qualifies and a
  // count of 6 does not.
  const bool endStands = end >= 0 && end + 1 == n && e[end].Code == kCodeEnd;
  if (endStands) {
    e[end].Code = before.Code;
    e[end].Flags = before.Flags;
  }
  if (n >= 2) {
    // The first pass measures all events but the last, for the start level it leaves behind. The
    // full table is copied beforehand and then put back with its count, so that the second pass
    // starts from unmeasured records. With five events the passes cover four and then five.
    const std::vector<EventRecord> all(e, e + n);
    std::vector<EventRecord> head(all.begin(), all.end() - 1);
    uint16_t m = uint16_t(n - 1);
    DetectAndStoreEvents(head.data(), &m, kRemeasure, -1);
    std::copy(all.begin(), all.end(), e);
    events.SetNumberOfEvents(n);
  }
  uint16_t count = n;
  DetectAndStoreEvents(e, &count, kRemeasure, -1);
  // The count is read again because measuring may have changed it, and the end index must still be
  // inside the table.
  if (endStands && end < events.GetNumberOfEvents()) events.DeclareEnd(uint16_t(end));
}

}  // namespace

extern "C" {

int16_t OTDRGetNumberOfEvents(OTDRHANDLE handle) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  // The stored count is capped at 200, so the conversion to int16_t loses nothing.
  return int16_t(CEventTableObj(record).GetNumberOfEvents());
}

int16_t OTDRGetNumberOfLandmarks(OTDRHANDLE handle) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  return int16_t(CLandmarkObj(record).GetNumberOfLandmarks());
}

uint16_t OTDRGetEventTable(OTDRHANDLE handle, OtdrEventTable* table) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return Unsigned(OTDR_ERR_HANDLE);
  // Without a table nothing is built and the result is 0, the same as for a trace with no entries.
  if (!table) return 0;
  CDataObj bind(record);
  return BuildEventTable(table, 0, kWholeTable);
}

// Returns the size of the merged list, not a plain success code. With five entries, index 4 fills
// the output and returns 5, while index 5 returns 0 and leaves the output untouched.
int16_t OTDRGetEventTableElement(OTDRHANDLE handle, OtdrEventTableElement* out, int16_t index) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!out) return OTDR_ERR_NULL_POINTER;
  CEventTableObj events(record);
  // Takes no record: it works on the one the event store has just bound, so the order of these two
  // declarations matters.
  CLandmarkObj landmarks;
  if (events.GetNumberOfEvents() == 0 && landmarks.GetNumberOfLandmarks() == 0) return 0;
  CEventLinkObj link(&events, &landmarks);
  // Counting builds the merged list, which can adjust landmark positions even though the caller
  // only reads.
  const uint16_t n = link.CountEntries(0);
  if (index < 0 || index >= n) return 0;
  ReadMergedEntry(index, out);
  return int16_t(n);
}

// Type, position and free space are checked before the trace is changed, so a refused event leaves
// the table as it was.
uint16_t OTDRSetEvent(OTDRHANDLE handle, OtdrEventTable* table, uint16_t type, int32_t position,
                      const int32_t* reflectanceMarkers, const int32_t* spliceMarkers) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return Unsigned(OTDR_ERR_HANDLE);
  if (type != OTDR_TYPE_REFLECTIVE && type != OTDR_TYPE_NON_REFLECTIVE && type != OTDR_TYPE_FIBER_END)
    return Unsigned(OTDR_ERR_EVENT_TYPE);
  CDataObj bind(record);
  OtdrEventTableElement entry{};
  entry.Position = position;
  entry.Type = int16_t(type);
  // The caller's arrays must hold three and four values. A null pointer leaves those markers at
  // zero.
  if (reflectanceMarkers) std::memcpy(entry.ReflectanceMarkers, reflectanceMarkers, 3 * sizeof(int32_t));
  if (spliceMarkers) std::memcpy(entry.SpliceMarkers, spliceMarkers, 4 * sizeof(int32_t));
  OtdrParameters params{};
  FillParameters(*record, &params);
  if (ValidateEventTableElement(&entry, params) != 0) return Unsigned(OTDR_ERR_POSITION);
  // Tested up front so that a full store gets its own error code.
  if (CEventTableObj(record).GetNumberOfEvents() >= kMaxEvents) return Unsigned(OTDR_ERR_EVENTS_FULL);
  InsertEventTableElement(&entry);
  return TableResult(table);
}

uint16_t OTDRDelEvent(OTDRHANDLE handle, OtdrEventTable* table, int16_t eventNumber) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return Unsigned(OTDR_ERR_HANDLE);
  CEventTableObj events(record);
  CLandmarkObj landmarks;
  // Event numbers start at 1 here, while the store counts from 0: number 3 removes index 2.
  if (eventNumber < 1 || eventNumber > events.GetNumberOfEvents()) return Unsigned(OTDR_ERR_NUMBER);
  const int16_t removed = int16_t(eventNumber - 1);
  events.DeleteEvent(uint16_t(removed));
  // The later events have moved down, so the old cursor could point at a different event or past
  // the last one.
  events.GetDataPointsSection()->CurrentEvent = 0;
  // Comments refer to events by index, so the landmark store has to be told which index went.
  landmarks.RemoveEventComments(removed, 1);
  return TableResult(table);
}

int16_t OTDRSetLandmark(OTDRHANDLE handle, OtdrEventTable* table, int32_t position, const char* text) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CEventTableObj events(record);
  CLandmarkObj landmarks;
  if (landmarks.GetNumberOfLandmarks() >= kMaxLandmarks) return OTDR_ERR_LANDMARKS_FULL;
  // The scan stops one byte past the limit, so an overlong text is not read to its end. A text of
  // exactly the full size is accepted.
  if (!text || strnlen(text, kLandmarkTextSize + 1) > size_t(kLandmarkTextSize))
    return OTDR_ERR_TEXT_TOO_LONG;
  // A landmark exactly at StopValue is still accepted.
  if (position > landmarks.GetParameterSection()->StopValue) return OTDR_ERR_POSITION;
  LandmarkRecord l{};
  l.Position = position;
  SetLandmarkText(l.Text, text);
  CEventLinkObj link(&events, &landmarks);
  link.AddFreeLandmark(l);
  return int16_t(TableResult(table));
}

uint16_t OTDRDelLandmark(OTDRHANDLE handle, OtdrEventTable* table, int16_t landmarkNumber) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return Unsigned(OTDR_ERR_HANDLE);
  CLandmarkObj landmarks(record);
  // The number counts all stored landmarks, event comments included. It is not a row of the merged
  // table.
  if (landmarkNumber < 1 || landmarkNumber > landmarks.GetNumberOfLandmarks())
    return Unsigned(OTDR_ERR_NUMBER);
  landmarks.DeleteLandmark(uint16_t(landmarkNumber - 1));
  return TableResult(table);
}

int16_t OTDRSetEventComment(OTDRHANDLE handle, OtdrEventTable* table, int16_t eventNumber,
                            const char* comment) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CEventTableObj events(record);
  CLandmarkObj landmarks;
  if (landmarks.GetNumberOfLandmarks() >= kMaxLandmarks) return OTDR_ERR_LANDMARKS_FULL;
  if (eventNumber < 1 || eventNumber > events.GetNumberOfEvents()) return OTDR_ERR_NUMBER;
  if (!comment || strnlen(comment, kLandmarkTextSize + 1) > size_t(kLandmarkTextSize))
    return OTDR_ERR_TEXT_TOO_LONG;
  CEventLinkObj link(&events, &landmarks);
  // A copy of the event goes to the link, which looks it up again by its contents rather than by
  // number.
  const EventRecord event = events.GetEvents()[eventNumber - 1];
  const int16_t rc = link.AttachEventComment(event, comment);
  // Both stores exist here, so 1 can only mean that the landmark store is full.
  if (rc == 1) return OTDR_ERR_LANDMARKS_FULL;
  if (rc == 2) return OTDR_ERR_NUMBER;
  return int16_t(TableResult(table));
}

// Replaces all events and landmarks of the trace. A null table changes nothing and returns 0,
// while a table with no entries empties both stores.
int16_t OTDRSetEventTable(OTDRHANDLE handle, OtdrEventTable* in) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!in) return 0;
  CEventTableObj events(record);
  CLandmarkObj landmarks;
  // A count beyond the table's 300 entries is never read past.
  const int n = std::min<int>(in->NumEntries, OTDR_MAX_TABLE_ENTRIES);
  // This writes into the caller's table: a reference that fills its field loses its last byte, so
  // that it can be read as a string.
  for (int i = 0; i < n; ++i) in->Entries[i].Reference[OTDR_REFERENCE_LEN - 1] = '\0';

  // Records and counts are both cleared, because the insertions below need to start from empty
  // stores.
  std::memset(landmarks.GetLandmarks(), 0, sizeof(LandmarkRecord) * kMaxLandmarks);
  landmarks.SetNumberOfLandmarks(0);
  if (events.GetNumberOfEvents() > 0) events.GetDataPointsSection()->CurrentEvent = 0;
  std::memset(events.GetEvents(), 0, sizeof(EventRecord) * kMaxEvents);
  events.SetNumberOfEvents(0);

  // Entries go in by position (equal positions in table order), so any order of the caller's
  // table stores the same events; they are measured once they are all in.
  std::vector<int> order(size_t(std::max(n, 0)));
  // Indexes are sorted instead of the entries, so the caller's order stays. Positions 500, 200 and
  // 500 give the order 1, 0, 2.
  for (int i = 0; i < n; ++i) order[size_t(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return in->Entries[a].Position < in->Entries[b].Position;
  });
  CEventLinkObj link(&events, &landmarks);
  int32_t end = -1;
  EventRecord beforeEnd{};
  for (int i : order) {
    // A copy, since StoreTableEntry takes a reference it could write through.
    OtdrEventTableElement entry = in->Entries[i];
    const int32_t declared = StoreTableEntry(events, link, entry, false, &beforeEnd);
    // When several ends are declared, the last one counts, and beforeEnd holds the record that
    // goes with it.
    if (declared >= 0) end = declared;
  }
  MeasureStoredTable(events, end, beforeEnd);
  EventRecord* e = events.GetEvents();
  // Each insertion marked its event as added by hand. A table set as a whole does not count as
  // hand-edited, so the group is cleared after measuring.
  for (uint16_t i = 0; i < events.GetNumberOfEvents(); ++i) e[i].Flags &= ~uint32_t(kFlagHandEdits);
  return 0;
}

uint16_t OTDRSetEventFlag(OTDRHANDLE handle, OtdrEventTable* table, int32_t position, int16_t flags) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return Unsigned(OTDR_ERR_HANDLE);
  CEventTableObj events(record);
  const int32_t index = events.FindEventAtPosition(position);
  if (index < 0) return Unsigned(OTDR_ERR_POSITION);
  EventRecord& e = events.GetEvents()[index];
  // The three hand-edit bits are replaced as a group, while other bits are only added and cannot
  // be cleared here. Flags 0x21 become 0x22 when 0x2 is passed, and 0x61 when 0x40 is passed.
  if (flags & int16_t(kFlagHandEdits)) e.Flags &= ~uint32_t(kFlagHandEdits);
  e.Flags |= uint32_t(int32_t(flags));
  return TableResult(table);
}

int16_t OTDRGetEventFlag(OTDRHANDLE handle, uint32_t, int32_t position) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CEventTableObj events(record);
  const int32_t index = events.FindEventAtPosition(position);
  if (index < 0) return OTDR_ERR_POSITION;
  // Only the low 16 bits fit the result; the unnamed second argument is ignored.
  return int16_t(events.GetEvents()[index].Flags & 0xFFFF);
}

// The index counts entries of the merged table, whereas OTDRSetEventSpliceBox counts events. The
// two differ as soon as a free landmark lies before the event.
int16_t OTDRGetEventSpliceBox(OTDRHANDLE handle, int16_t entryIndex, char* out) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CDataObj bind(record);
  OtdrEventTableElement entry;
  ReadMergedEntry(entryIndex, &entry);
  // The whole field is copied, so the caller's buffer must be that large, and a name that fills it
  // arrives without a terminator.
  if (out) std::memcpy(out, entry.SpliceBox, sizeof entry.SpliceBox);
  return OTDR_OK;
}

int16_t OTDRSetEventSpliceBox(OTDRHANDLE handle, int16_t eventIndex, const char* name) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CEventTableObj events(record);
  // An index outside the array, or a record whose code is not set, is passed over without an
  // error.
  if (eventIndex < 0 || eventIndex >= kMaxEvents) return OTDR_OK;
  EventRecord& e = events.GetEvents()[eventIndex];
  if (e.Code == kCodeNotSet) return OTDR_OK;
  if (name && name[0]) {
    e.Flags |= kFlagSpliceBox;
    // At most 24 bytes; a name that fills the field has no terminator in it.
    std::memset(e.SpliceBox, 0, sizeof e.SpliceBox);
    std::memcpy(e.SpliceBox, name, strnlen(name, sizeof e.SpliceBox));
  } else {
    // A null or empty name clears only the flag; the bytes of the earlier name stay in the record.
    e.Flags &= ~uint32_t(kFlagSpliceBox);
  }
  return OTDR_OK;
}

// The index starts at 0 and refers to the event store, not to the merged table. The position must
// match exactly.
int32_t OTDRGetEventIndexFromPosition(OTDRHANDLE handle, int32_t position) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_NOT_FOUND;
  return CEventTableObj(record).FindEventAtPosition(position);
}

int32_t OTDRGetEvtPosTolerance(OTDRHANDLE handle, uint16_t percent) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CDataObj view(record);
  const ParameterBlock& p = *view.GetParameterSection();
  const HardwareBlock& hw = *view.GetHardwareSection();
  const uint32_t bandwidth = hw.Bandwidth;
  const uint32_t refr = p.Sections[0].RefrIndex;
  const uint32_t distance = p.Sections[0].SampleDistance;
  // Each of these divides below; a trace without them has no tolerance to give.
  if (bandwidth == 0 || refr == 0 || distance == 0) return OTDR_ERR_NO_DATA;
  // A bandwidth of 1000 gives 500. A PulseWidth of 1000 is larger and is added, making 1500, while
  // one of 100 leaves 500.
  int64_t pulse = int64_t(500000.0 / bandwidth + 0.5);
  if (pulse < p.PulseWidth) pulse += p.PulseWidth;
  // Converts the pulse time to a distance through the speed of light and the refractive index,
  // halves it for the way out and back, and rounds it to whole samples.
  const int64_t q = int64_t(double(pulse) * kSpeedOfLight / (refr * 0.01) / 2.0 / distance + 0.5);
  // Only the last two decimal digits of DetectionLimit enter the average: 1234 counts as 34.
  int64_t t = (q + hw.DetectionLimit % 100) / 2;
  const int64_t m = int64_t(15000000.0 / distance + 0.5);
  t = std::max({t, m, int64_t(2)});
  // For a sample distance of 500000 the floor m is 30 samples; if that is the largest value, 100
  // percent gives 30 * 500 * 1 = 15000. The product is formed in 64 bits and then clamped to the
  // result type.
  const int64_t result = t * int64_t(distance / 1000) * int64_t(percent / 100);
  return int32_t(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
}

// Needs no handle, because it formats the passed entry and not a stored one.
int16_t OTDRFormatEventElementData(OtdrEventTableElement* entry, char* out, int16_t size,
                                   uint16_t precision, int16_t header) {
  const LibraryLock lock;
  return FormatEventElementData(entry, out, size, precision, header);
}

}  // extern "C"
