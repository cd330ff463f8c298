#include "handles.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ondrix {
namespace {

OTDRHANDLE g_slots[kMaxHandles];
TraceRecord* g_records[kMaxHandles];
int32_t g_count = 0;
uint32_t g_nextId = 1;

// The default record stays zero apart from what views store into it while it is current.
struct DefaultRecordHolder {
  TraceRecord* record = static_cast<TraceRecord*>(std::calloc(1, sizeof(TraceRecord)));
  ~DefaultRecordHolder() {
    if (record) {
      FreeSamples(record);
      std::free(record);
    }
  }
};

DefaultRecordHolder& Default() {
  static DefaultRecordHolder holder;
  return holder;
}

std::recursive_mutex g_libraryMutex;
// Counts the records freed so far; a thread whose binding predates a free may name freed memory.
uint64_t g_freed = 0;

thread_local TraceRecord* t_current = nullptr;
thread_local uint64_t t_freedSeen = 0;
thread_local int t_depth = 0;

OTDRHANDLE NextFreeId() {
  // Ids are not reused while the counter has not wrapped, so a freed handle stays invalid.
  for (;;) {
    OTDRHANDLE id = g_nextId++;
    if (g_nextId == 0) g_nextId = 1;
    if (id != 0 && FindHandle(id) < 0) return id;
  }
}

}  // namespace

int16_t FindHandle(OTDRHANDLE handle) {
  if (handle == 0) return -1;
  for (int32_t i = 0; i < g_count; ++i)
    if (g_slots[i] == handle) return static_cast<int16_t>(i);
  return -1;
}

TraceRecord* LookupHandle(OTDRHANDLE handle) {
  int16_t slot = FindHandle(handle);
  return slot < 0 ? nullptr : g_records[slot];
}

OTDRHANDLE RegisterRecord(TraceRecord* record, int16_t* error) {
  if (g_count == 0) {
    std::memset(g_slots, 0, sizeof g_slots);
    std::memset(g_records, 0, sizeof g_records);
  }
  if (g_count >= kMaxHandles) {
    if (error) *error = OTDR_ERR_HANDLES_FULL;
    return 0;
  }
  OTDRHANDLE id = NextFreeId();
  g_slots[g_count] = id;
  g_records[g_count] = record;
  ++g_count;
  return id;
}

int16_t RemoveHandle(OTDRHANDLE handle) {
  int16_t slot = FindHandle(handle);
  if (slot < 0) return -1;
  --g_count;
  for (int32_t i = slot; i < g_count; ++i) {
    g_slots[i] = g_slots[i + 1];
    g_records[i] = g_records[i + 1];
  }
  g_slots[g_count] = 0;
  g_records[g_count] = nullptr;
  return 0;
}

int32_t HandleCount() { return g_count; }

void FreeAllHandles() {
  int32_t n = g_count;
  for (int32_t i = 0; i < n; ++i) {
    if (g_slots[i]) FreeTraceRecord(g_records[i]);
    g_slots[i] = 0;
    g_records[i] = nullptr;
    --g_count;
  }
}

TraceRecord* AllocateTraceRecord() {
  return static_cast<TraceRecord*>(std::calloc(1, sizeof(TraceRecord)));
}

void FreeSamples(TraceRecord* record) {
  DataPointsHeader& dp = record->Element.DataPoints;
  std::free(dp.Samples);
  dp.Samples = nullptr;
  dp.SampleCapacity = 0;
}

void FreeTraceRecord(TraceRecord* record) {
  if (!record) return;
  if (t_current == record) t_current = nullptr;
  ++g_freed;
  FreeSamples(record);
  std::free(record);
}

int32_t HasDataPoints(OTDRHANDLE handle) {
  TraceRecord* r = LookupHandle(handle);
  if (!r) return -1;
  uint32_t n = r->Element.DataPoints.NumberOfPoints;
  return (n >= 1 && n <= kMaxPoints) ? 1 : -1;
}

TraceRecord* DefaultRecord() { return Default().record; }

TraceRecord* CurrentRecord() { return t_current ? t_current : DefaultRecord(); }

void BindRecord(TraceRecord* record) { t_current = record == DefaultRecord() ? nullptr : record; }

LibraryLock::LibraryLock() {
  g_libraryMutex.lock();
  // Every export binds its own handle's record, so dropping a binding costs nothing; keeping it
  // could name a record freed, or its address reused, by another thread.
  if (t_depth++ == 0 && t_freedSeen != g_freed) {
    t_freedSeen = g_freed;
    t_current = nullptr;
  }
}

LibraryLock::~LibraryLock() {
  --t_depth;
  g_libraryMutex.unlock();
}

}  // namespace ondrix
