// The event analysis of a trace: a full scan, re-measuring the stored events, the splice
// markers, and the whole-fibre summary.
#include <memory>

#include "analysis/analysis.h"
#include "analysis/numeric.h"
#include "analysis/orl.h"
#include "core/event_table.h"
#include "core/handles.h"
#include "core/landmarks.h"
#include "core/views.h"
#include "ondrix.h"

using namespace ondrix;

namespace {

// BuildEventTable gets no handle, so the caller must have bound the record first. The result is
// the entry count, at most 300, or 0 when no table was passed.
int16_t TableResult(OtdrEventTable* table) {
  return table ? static_cast<int16_t>(BuildEventTable(table, 0, OTDR_MAX_TABLE_ENTRIES)) : 0;
}

}  // namespace

extern "C" {

int16_t OTDRScanTrace(OTDRHANDLE handle, OtdrEventTable* table) {
  // Held until return, so that no other locked call can bind a different record between the
  // binding here and its use.
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  CDataObj bind(record);
  if (BeginTraceScan() != 0) return OTDR_ERR_NO_DATA;
  // Comments lose their events; free landmarks stay.
  CLandmarkObj landmarks;
  // Runs downwards so that a deletion does not shift the entries still to be visited. The signed
  // index lets an empty store start at -1 and skip the loop.
  for (int k = int(landmarks.GetNumberOfLandmarks()) - 1; k >= 0; --k) {
    const LandmarkRecord& mark = landmarks.GetLandmarks()[k];
    if (mark.LinkedEvent != -1) landmarks.DeleteLandmarkAtPosition(mark.Position);
  }
  FinishTraceScan();
  return TableResult(table);
}

// Measures the stored events again without a new scan; this function leaves the landmarks alone.
int16_t OTDRRecalculateEventTable(OTDRHANDLE handle, OtdrEventTable* table) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  CDataObj bind(record);
  if (RecalculateStoredEvents() != 0) return OTDR_ERR_NO_DATA;
  return TableResult(table);
}

// The three unnamed arguments are ignored, and the trace is not checked for data points. Once the
// handle resolves, the result is OTDR_OK.
int16_t OTDRRecalculateAuxMarkers(OTDRHANDLE handle, int32_t, double, uint32_t) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CDataObj bind(record);
  RecalculateAuxMarkers();
  return OTDR_OK;
}

int16_t OTDRGetTotalFiberInfo(OTDRHANDLE handle, OtdrTotalFiberInfo* out) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  if (!out) return OTDR_ERR_NULL_POINTER;
  CDataObj bind(record);
  FillTotalFiberInfo(out);
  if (out->TotalLength == 0) {
    // No fibre end from the analysis: the first end entry of the merged table, else the
    // farthest entry before it.
    auto merged = std::make_unique<OtdrEventTable>();
    uint16_t n = BuildEventTable(merged.get(), 0, OTDR_MAX_TABLE_ENTRIES);
    // A count above the table's capacity is treated as no entries, so the loop cannot read past
    // the array.
    if (n > OTDR_MAX_TABLE_ENTRIES) n = 0;
    int32_t farthest = 0;
    for (uint16_t i = 0; i < n; ++i) {
      const OtdrEventTableElement& entry = merged->Entries[i];
      // Entries at 1000 and 5000 with an end at 8000 give 8000, and whatever follows the end is
      // not read. An end at position 0 leaves 5000.
      if (entry.Type == OTDR_TYPE_FIBER_END) {
        if (entry.Position != 0) farthest = entry.Position;
        break;
      }
      if (entry.Position > farthest) farthest = entry.Position;
    }
    out->TotalLength = farthest;
  }
  COrlObj orl;
  // The call is static, so the model belongs to no single object. Dropping it before Prepare keeps
  // one built earlier, perhaps for another trace, from being used.
  COrlObj::InvalidateModel();
  double value = 0;
  if (orl.Prepare() != 0 || orl.TotalOrl(&value, bind.GetDataPointsSection()->HorizontalOffset) != 0)
    value = 0;
  // Stored in thousandths: 32.5 becomes 32500. A failed calculation stores 0 and the call still
  // succeeds.
  out->TotalReturnLoss = Trunc(value * 1000.0);
  return OTDR_OK;
}

}  // extern "C"
