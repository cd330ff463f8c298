// Threshold sets, pass/fail limits and the pass/fail result table.
#include <cstring>

#include "analysis/passfail.h"
#include "events_link.h"
#include "handles.h"
#include "ondrix.h"
#include "thresholds.h"
#include "views.h"

using namespace ondrix;

namespace {

// The event of merged entry entryIndex of the bound record: its index, or the export's code
// (-7 no such entry, -5 the entry has no event).
int EventOfEntry(int16_t entryIndex) {
  CEventTableObj events;
  CLandmarkObj landmarks;
  // With neither events nor landmarks there is nothing to merge, so every index is out of range
  // and no link is built.
  if (events.GetNumberOfEvents() == 0 && landmarks.GetNumberOfLandmarks() == 0)
    return OTDR_ERR_RANGE;
  CEventLinkObj link(&events, &landmarks);
  const int n = link.CountEntries(0);
  // With 5 entries, indexes 0 to 4 pass, and -1 or 5 gives OTDR_ERR_RANGE.
  if (entryIndex < 0 || entryIndex >= n) return OTDR_ERR_RANGE;
  // A merged entry need not have an event behind it. The test on the next line catches that, and
  // it also keeps the returned index inside the event count.
  const int16_t event = link.GetPairs()[entryIndex].Event;
  if (event < 0 || event >= events.GetNumberOfEvents()) return OTDR_ERR_EVENT_TYPE;
  return event;
}

}  // namespace

extern "C" {

int16_t OTDRGetCommonThreshold(OTDRHANDLE handle, uint16_t* values, int16_t which) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  // The selector is translated to a set number, negative if unknown. It is checked before the
  // pointer, so a call with both wrong reports the selector.
  int set = CommonThresholdSet(which);
  if (set < 0) return OTDR_ERR_THRESHOLD_SELECTOR;
  if (!values) return OTDR_ERR_NULL_POINTER;
  CThresholdObj view(record);
  CommonThresholds t;
  view.GetCommonThresholds(&t);
  std::memcpy(values, t.Sets[set].Values, sizeof t.Sets[set].Values);
  return OTDR_OK;
}

int16_t OTDRSetCommonThreshold(OTDRHANDLE handle, const uint16_t* values, int16_t which) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  int set = CommonThresholdSet(which);
  if (set < 0) return OTDR_ERR_THRESHOLD_SELECTOR;
  if (!values) return OTDR_ERR_NULL_POINTER;
  CThresholdObj view(record);
  CommonThresholds t;
  // All sets are read first and only the chosen one is overwritten, so storing the block back
  // leaves the other sets as they were.
  view.GetCommonThresholds(&t);
  std::memcpy(t.Sets[set].Values, values, sizeof t.Sets[set].Values);
  view.SetCommonThresholds(&t);
  return OTDR_OK;
}

int16_t OTDRGetEventThreshold(OTDRHANDLE handle, uint16_t* values, int16_t which,
                              int16_t entryIndex) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  // EventOfEntry takes no record and builds its tables from the bound one, so the binding has to
  // come first.
  CDataObj bind(record);
  int event = EventOfEntry(entryIndex);
  // A negative result is already an export code and is passed on as it stands.
  if (event < 0) return static_cast<int16_t>(event);
  const EventRecord& e = record->Element.Events[event];
  // The values are handed out only if the event is flagged as having its own. This is tested
  // before the selector and the pointer.
  if (!(e.Flags & pf::kEventOwnThresholds)) return OTDR_ERR_EVENT_TYPE;
  int set = EventThresholdSet(which);
  if (set < 0) return OTDR_ERR_THRESHOLD_SELECTOR;
  if (!values) return OTDR_ERR_NULL_POINTER;
  std::memcpy(values, e.Thresholds[set].Values, sizeof e.Thresholds[set].Values);
  return OTDR_OK;
}

int16_t OTDRSetEventThreshold(OTDRHANDLE handle, const uint16_t* values, int16_t which,
                              int16_t entryIndex) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  CDataObj bind(record);
  int event = EventOfEntry(entryIndex);
  if (event < 0) return static_cast<int16_t>(event);
  EventRecord& e = record->Element.Events[event];
  // Selector 0 switches the event's own thresholds off and needs no values, so a null pointer is
  // accepted here. The stored numbers stay in place, but OTDRGetEventThreshold refuses to return
  // them while the flag is clear.
  if (which == 0) {
    e.Flags &= ~pf::kEventOwnThresholds;
    return OTDR_OK;
  }
  int set = EventThresholdSet(which);
  if (set < 0) return OTDR_ERR_THRESHOLD_SELECTOR;
  if (!values) return OTDR_ERR_NULL_POINTER;
  std::memcpy(e.Thresholds[set].Values, values, sizeof e.Thresholds[set].Values);
  // One flag covers all sets of the event. After one set is stored, the getter serves the others
  // too, with whatever they held before. It is set last, so a refused call does not turn it on.
  e.Flags |= pf::kEventOwnThresholds;
  return OTDR_OK;
}

int16_t OTDRSetPassFailTestParameters(OTDRHANDLE handle, const OtdrPassFailTestParameters* in) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!in) return OTDR_ERR_NULL_POINTER;
  StoreTestParameters(*record, *in);
  return OTDR_OK;
}

int16_t OTDRGetPassFailTestParameters(OTDRHANDLE handle, OtdrPassFailTestParameters* out) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!out) return OTDR_ERR_NULL_POINTER;
  CDataObj bind(record);
  ReadTestParameters(*record, out);
  return OTDR_OK;
}

// Runs the test and turns its answer into a return code: 0 is OTDR_OK, 1 the notice, 2 the warning
// and anything else the failure. The table is optional; without it the caller gets just the
// verdict.
int16_t OTDRPassFailTest(OTDRHANDLE handle, OtdrPassFailTable* out) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CPassFailObj view(record);
  int16_t answer = FindNewEvents(0);
  // The notice returns before the table is touched, so the caller's old contents remain.
  if (answer == 1) return OTDR_PASSFAIL_NOTICE;
  if (out) {
    std::memset(out, 0, sizeof *out);
    int n = view.GetResultRowCount();
    // The stored count is capped at the size of the exported table before it is used as the loop
    // limit.
    if (n > OTDR_MAX_STORED_PASSFAIL_ROWS) n = OTDR_MAX_STORED_PASSFAIL_ROWS;
    const PassFailRowRecord* rows = view.GetResultRows();
    for (int i = 0; i < n; ++i) ExportRow(rows[i], &out->Rows[i]);
    out->RowCount = static_cast<int16_t>(n);
    // Only answer 0 counts as passed. A warning fills the table with Passed at 0.
    out->Passed = answer == 0 ? 1 : 0;
  }
  if (answer == 0) return OTDR_OK;
  return answer == 2 ? OTDR_PASSFAIL_WARNING : OTDR_PASSFAIL_FAILURE;
}

// Copies out the rows already stored in the record and does not run the test again.
int16_t OTDRGetPassFailTable(OTDRHANDLE handle, OtdrPassFailTable* out) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!out) return OTDR_ERR_NULL_POINTER;
  CPassFailObj view(record);
  int n = view.GetResultRowCount();
  if (n > OTDR_MAX_STORED_PASSFAIL_ROWS) n = OTDR_MAX_STORED_PASSFAIL_ROWS;
  const PassFailRowRecord* rows = view.GetResultRows();
  for (int i = 0; i < n; ++i) ExportRow(rows[i], &out->Rows[i]);
  out->RowCount = static_cast<int16_t>(n);
  return OTDR_OK;
}

int16_t OTDRSetPassFailTable(OTDRHANDLE handle, const OtdrPassFailTable* in) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!in) return OTDR_ERR_NULL_POINTER;
  CPassFailObj view(record);
  PassFailArea& area = *view.GetPassFailSection();
  // The whole section is cleared first, so rows past the new count stay zero and nothing of an
  // earlier result remains.
  std::memset(&area, 0, sizeof area);
  int n = in->RowCount;
  // The caller's count is forced into range before it indexes either array: -3 becomes 0 and
  // leaves an empty table, and a count above the maximum keeps only the first rows.
  if (n < 0) n = 0;
  if (n > OTDR_MAX_STORED_PASSFAIL_ROWS) n = OTDR_MAX_STORED_PASSFAIL_ROWS;
  for (int i = 0; i < n; ++i) area.Rows[i] = ImportRow(in->Rows[i]);
  area.RowCount = static_cast<uint16_t>(n);
  return OTDR_OK;
}

}  // extern "C"
