// The handle table: 32-bit ids in registration order, each naming one trace record.
#pragma once

#include <cstdint>

#include "ondrix.h"
#include "record.h"

namespace ondrix {

constexpr int kMaxHandles = 4000;

// Slot of a registered handle, or -1 (null or unregistered).
int16_t FindHandle(OTDRHANDLE handle);
// The record behind a registered handle, or null.
TraceRecord* LookupHandle(OTDRHANDLE handle);
// Registers a record; 0 and *error = -14 when the table is full.
OTDRHANDLE RegisterRecord(TraceRecord* record, int16_t* error);
// -1 when not registered; otherwise removes it keeping the order of the others.
int16_t RemoveHandle(OTDRHANDLE handle);
int32_t HandleCount();
// Frees every registered record and empties the table.
void FreeAllHandles();

// A zero-filled record, or null when memory is short.
TraceRecord* AllocateTraceRecord();
void FreeTraceRecord(TraceRecord* record);
void FreeSamples(TraceRecord* record);

// 1 when the handle is registered and its trace has 1..524,288 points, else -1.
int32_t HasDataPoints(OTDRHANDLE handle);

// The record every view works on; the built-in default record when no caller's record is bound.
// The binding belongs to the calling thread.
TraceRecord* CurrentRecord();
void BindRecord(TraceRecord* record);
TraceRecord* DefaultRecord();

// Held by every export for the whole call: the handle table, the analysis objects and the other
// library-wide state are used by one call at a time, whichever thread makes it. Exports that call
// other exports take it again on the same thread. Entering the outermost export after a record
// was freed anywhere drops the thread's binding, which may name that record.
class LibraryLock {
 public:
  LibraryLock();
  ~LibraryLock();
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;
};

}  // namespace ondrix
