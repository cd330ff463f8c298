// Loading and saving trace files, and their checksums.
#include <cstdio>
#include <cstring>

#include "formats/codec.h"
#include "formats/crc16.h"
#include "handles.h"
#include "ondrix.h"
#include "views.h"

using namespace ondrix;

namespace {

// Shared body of the two load exports, which differ only in ignoreCRC and take the library lock
// before calling. It runs the reader on the handle's record and folds the reader's codes into the
// smaller set of export codes.
int16_t LoadExport(OTDRHANDLE handle, const char* path, uint32_t ignoreCRC) {
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  int16_t rc;
  // The callers are extern "C" exports, so an exception stops here. It becomes kCodecRead and
  // reaches the caller as OTDR_ERR_FILE.
  try {
    CDataObj bind(record);
    rc = bind.LoadFile(path, ignoreCRC);
  } catch (...) {
    rc = kCodecRead;
  }
  // Runs after a failed load as well as after a good one, because it stands outside the try block.
  CDataObj(record).SelectElement(0);
  switch (rc) {
    case kCodecCreate:
    case kCodecOpen:
    case kCodecRead:
      return OTDR_ERR_FILE;
    case kCodecChecksum:
      return OTDR_ERR_CHECKSUM;
    case kCodecMissingBlock:
      return OTDR_ERR_FIXED_PARAMS;
    case kCodecReserved:
      return OTDR_ERR_FILE_REFUSED;
    // A reader code without a case above counts as a successful load, so a new failure code needs
    // its own case.
    default:
      return OTDR_OK;
  }
}

// Hands back the writer's code unchanged, where 0 means saved; each export decides whether to
// translate it.
int16_t SaveWithRevision(TraceRecord* record, const char* path, int16_t revision) {
  try {
    CDataObj bind(record);
    return bind.SaveFile(path, revision);
  } catch (...) {
    return kCodecWrite;
  }
}

}  // namespace

extern "C" {

int16_t OTDRLoadTrace(OTDRHANDLE handle, const char* path) {
  const LibraryLock lock;
  return LoadExport(handle, path, 0);
}

int16_t OTDRLoadTraceIgnoreCRC(OTDRHANDLE handle, const char* path) {
  const LibraryLock lock;
  return LoadExport(handle, path, 1);
}

int16_t OTDRSaveTrace(OTDRHANDLE handle, const char* path) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  return SaveWithRevision(record, path, 1) != 0 ? OTDR_ERR_FILE : OTDR_OK;
}

// The writer's own code goes to the caller here, while OTDRSaveTrace folds every nonzero code into
// OTDR_ERR_FILE.
int16_t OTDRSaveTraceWithRevision(OTDRHANDLE handle, const char* path, int16_t revision) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  return SaveWithRevision(record, path, revision);
}

int16_t OTDRSaveNewTraceWithRevision(OTDRHANDLE handle, const char* path, int16_t revision) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CTraceObj trace(record);
  // A sample buffer is allocated only if the record has none, sized by its current point count.
  if (!trace.GetDataPoints() && trace.AllocateDataPoints(trace.GetNumberOfPoints()) != 0)
    return OTDR_ERR_FILE;
  return SaveWithRevision(record, path, revision) != 0 ? OTDR_ERR_FILE : OTDR_OK;
}

// Tests the file by really loading it, so the handle's record is affected by the call.
uint8_t OTDRCheckCRC(OTDRHANDLE handle, const char* path) {
  const LibraryLock lock;
  FILE* f = OpenRegularFile(path);
  if (!f) return 0;
  char head[4] = {};
  bool map = StreamGets(head, sizeof head, f) && std::strcmp(head, "Map") == 0;
  CloseStream(f);
  if (!map) return 0;
  // OTDRLoadTrace takes LibraryLock while this call still holds it, so the lock has to allow
  // nesting on one thread.
  return OTDRLoadTrace(handle, path) == OTDR_ERR_CHECKSUM ? 1 : 0;
}

uint16_t OTDRCalculateFileCRC(const char* path) {
  const LibraryLock lock;
  FILE* f = OpenRegularFile(path);
  if (!f) return 0;
  uint16_t crc = CalcFileCRCExceptLast2(f, 0);
  CloseStream(f);
  return crc;
}

}  // extern "C"
