// Two-way tables, trace subtraction, refractive-index rescaling, length correction and the
// template mark.
#include <cstdio>
#include <cstdlib>

#include "analysis/numeric.h"
#include "analysis/twoway.h"
#include "event_table.h"
#include "handles.h"
#include "ondrix.h"
#include "text_slots.h"
#include "views.h"

using namespace ondrix;

namespace {

constexpr int kTemplateSlot = 5;
constexpr int kCorrectedIndexSlot = 6;

// Decimal value of a text slot; false when the slot is absent or empty.
bool SlotNumber(const TraceRecord* record, int kind, long long* value) {
  // The buffer has the full slot size, so a slot's text fits whole before it is parsed.
  char text[kTextSlotSize];
  // Only a missing or empty text gives false. Text without leading digits still counts as present
  // and reads as 0, because strtoll reports no error here.
  if (GetTextSlot(record, kind, text, sizeof text) <= 0) return false;
  *value = std::strtoll(text, nullptr, 10);
  return true;
}

void SetSlotNumber(TraceRecord* record, int kind, int32_t value) {
  // The longest value, -2147483648, takes 11 characters and a terminator, so 16 bytes never
  // truncate.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  SetTextSlot(record, kind, text);
}

// A null table means the caller wants no events, and the count is then 0. Otherwise the table is
// built from entry 0, up to OTDR_MAX_TABLE_ENTRIES, and the result is narrowed to the export's
// return type.
int16_t EntryCount(OtdrEventTable* table) {
  return table ? static_cast<int16_t>(BuildEventTable(table, 0, OTDR_MAX_TABLE_ENTRIES)) : 0;
}

}  // namespace

extern "C" {

int16_t OTDRTwoWayTables(OTDRHANDLE handleA, OTDRHANDLE handleB, OTDRHANDLE handleResult,
                         uint16_t refEventA, int16_t refEventB, int32_t tolerance, int32_t flags) {
  // Taken before the first lookup: the record pointers stay valid only while no other thread can
  // free a handle.
  const LibraryLock lock;
  TraceRecord* a = LookupHandle(handleA);
  if (!a) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handleA) != 1) return OTDR_ERR_NO_DATA;
  TraceRecord* b = LookupHandle(handleB);
  if (!b) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handleB) != 1) return OTDR_ERR_NO_DATA;
  // The result handle must be registered but needs no data points, unlike the two inputs.
  TraceRecord* r = LookupHandle(handleResult);
  if (!r) return OTDR_ERR_HANDLE;
  // Both directions must have been measured at the same wavelength setting; a mismatch returns the
  // same code as an unknown handle.
  if (a->Element.Parameters.WaveLength != b->Element.Parameters.WaveLength) return OTDR_ERR_HANDLE;
  const int nA = a->Element.DataPoints.NumberOfEvents;
  // nB needs no zero test of its own below: with nB = 0, a refEventB of 1 or more is already
  // greater than nB. References are 1-based, so nA itself is still valid.
  const int nB = b->Element.DataPoints.NumberOfEvents;
  // Both reference events must name stored events.
  if (nA == 0 || refEventB < 1 || refEventB > nB || refEventA < 1 || refEventA > nA)
    return OTDR_ERR_TWOWAY_REFERENCE;
  return MergeTwoWay(a, b, r, refEventA, refEventB, tolerance, flags);
}

// An unknown handle and a trace without events give the same OTDR_ERR_NOT_FOUND.
int16_t OTDRGetEventFor2WayAvg(OTDRHANDLE handle, int32_t position, int16_t type,
                               int32_t tolerance) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record || record->Element.DataPoints.NumberOfEvents == 0) return OTDR_ERR_NOT_FOUND;
  CDataObj bind(record);
  return EventFor2WayAvg(record, position, type, tolerance);
}

int16_t OTDRSubtractTraces(OTDRHANDLE handleA, OTDRHANDLE handleB, OTDRHANDLE handleResult,
                           int32_t startA, int32_t startB) {
  const LibraryLock lock;
  TraceRecord* a = LookupHandle(handleA);
  if (!a) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handleA) != 1) return OTDR_ERR_NO_DATA;
  TraceRecord* b = LookupHandle(handleB);
  if (!b) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handleB) != 1) return OTDR_ERR_NO_DATA;
  TraceRecord* r = LookupHandle(handleResult);
  if (!r) return OTDR_ERR_HANDLE;
  // Only the result is bound as the current record; both inputs are passed explicitly.
  CDataObj bind(r);
  return SubtractTraces(a, b, r, startA, startB);
}

// Returns the first nonzero code of the rescale, or else the number of table entries, which is 0
// when no table is given. The table is built after the rescale, so it describes the trace at its
// new index.
int16_t OTDRAdjustRefractiveIndex(OTDRHANDLE handle, OtdrEventTable* table, int32_t newIndex,
                                  int32_t* position, uint32_t* points, int32_t allowHalving) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CDataObj bind(record);
  // Position and point count are optional for the caller; these locals take their place so that
  // the rescale gets valid pointers.
  int32_t noPosition = 0;
  uint32_t noPoints = 0;
  int16_t rc = RescaleToRefractiveIndex(newIndex, position ? position : &noPosition,
                                        points ? points : &noPoints, allowHalving);
  if (rc != 0) return rc;
  return EntryCount(table);
}

// Slot 6 holds the index from before the first correction and doubles as the mark that one is
// active. Corrections compound on the current index: from 160000, a factor of 0.875 gives 140000
// and a second one 122500, while the slot keeps 160000. With apply 0 the trace goes back to 160000
// in one step.
int16_t OTDRCorrectLength(OTDRHANDLE handle, uint8_t apply, double factor) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CDataObj bind(record);
  const uint32_t current = record->Element.Parameters.Sections[0].RefrIndex;
  int32_t position = 0;
  uint32_t points = 0;
  long long before = 0;
  if (apply) {
    // Here the read only tests whether a baseline exists; overwriting it on a second correction
    // would lose the original index.
    if (!SlotNumber(record, kCorrectedIndexSlot, &before))
      SetSlotNumber(record, kCorrectedIndexSlot, static_cast<int32_t>(current));
    RescaleToRefractiveIndex(Trunc(double(current) * factor), &position, &points, 1);
  } else if (SlotNumber(record, kCorrectedIndexSlot, &before) && before != 0) {
    // Clearing the slot lets the next correction record a new baseline. The value to restore is
    // already in before.
    SetTextSlot(record, kCorrectedIndexSlot, nullptr);
    RescaleToRefractiveIndex(Trunc(double(before)), &position, &points, 1);
  }
  return OTDR_OK;
}

// The mark is stored as signed text: 4294967295 is written as "-1", and OTDRGetTemplateTrace casts
// it back to 4294967295.
int16_t OTDRSetTemplateTrace(OTDRHANDLE handle, uint8_t set, uint32_t value) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (set)
    SetSlotNumber(record, kTemplateSlot, static_cast<int32_t>(value));
  else
    SetTextSlot(record, kTemplateSlot, nullptr);
  return OTDR_OK;
}

// Returns 1 when a mark is set. On 0, for an unknown handle or no mark, *value is left untouched;
// a null value just tests for the mark.
uint8_t OTDRGetTemplateTrace(OTDRHANDLE handle, uint32_t* value) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return 0;
  long long stored;
  if (!SlotNumber(record, kTemplateSlot, &stored)) return 0;
  if (value) *value = static_cast<uint32_t>(stored);
  return 1;
}

}  // extern "C"
