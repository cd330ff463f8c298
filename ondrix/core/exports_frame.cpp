// Creating and releasing trace handles.
#include <cstring>

#include "handles.h"
#include "ondrix.h"
#include "views.h"

using namespace ondrix;

extern "C" {

OTDRHANDLE OTDRInitLib(int16_t* error) {
  const LibraryLock lock;
  int16_t dummy;
  // A caller without an error variable gets a local one, so the writes below need no null test.
  if (!error) error = &dummy;
  *error = OTDR_OK;
  if (HandleCount() >= kMaxHandles) {
    *error = OTDR_ERR_HANDLES_FULL;
    return 0;
  }
  TraceRecord* record = AllocateTraceRecord();
  if (!record) {
    *error = OTDR_ERR_NO_MEMORY;
    return 0;
  }
  // RegisterRecord reports its own failure through error. Until it returns a nonzero handle, the
  // record belongs to this function and must be freed here.
  OTDRHANDLE handle = RegisterRecord(record, error);
  if (!handle) {
    FreeTraceRecord(record);
    return 0;
  }
  CDataObj bind(record);
  return handle;
}

int16_t OTDRFreeLib(OTDRHANDLE handle) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  // The default record is bound before the free, so the current binding does not point at released
  // memory. The handle also goes before its record does.
  BindRecord(DefaultRecord());
  RemoveHandle(handle);
  FreeTraceRecord(record);
  return OTDR_OK;
}

int16_t OTDRFreeAll(void) {
  const LibraryLock lock;
  // With no handles open, this succeeds and leaves the binding alone.
  if (HandleCount() == 0) return OTDR_OK;
  BindRecord(DefaultRecord());
  FreeAllHandles();
  return OTDR_OK;
}

int16_t OTDRNullifyDataPointsPointer(OTDRHANDLE handle) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CTraceObj trace(record);
  trace.NullifyDataPoints();
  return OTDR_OK;
}

}  // extern "C"
