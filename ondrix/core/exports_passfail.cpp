// Threshold sets, pass/fail limits and the pass/fail result table.
#include <cstring>

#include "handles.h"
#include "ondrix.h"
#include "thresholds.h"
#include "views.h"

using namespace ondrix;

extern "C" {

int16_t OTDRGetCommonThreshold(OTDRHANDLE handle, uint16_t* values, int16_t which) {
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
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
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  int set = CommonThresholdSet(which);
  if (set < 0) return OTDR_ERR_THRESHOLD_SELECTOR;
  if (!values) return OTDR_ERR_NULL_POINTER;
  CThresholdObj view(record);
  CommonThresholds t;
  view.GetCommonThresholds(&t);
  std::memcpy(t.Sets[set].Values, values, sizeof t.Sets[set].Values);
  view.SetCommonThresholds(&t);
  return OTDR_OK;
}

int16_t OTDRSetPassFailTestParameters(OTDRHANDLE handle, const OtdrPassFailTestParameters* in) {
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!in) return OTDR_ERR_NULL_POINTER;
  StoreTestParameters(*record, *in);
  return OTDR_OK;
}

int16_t OTDRGetPassFailTestParameters(OTDRHANDLE handle, OtdrPassFailTestParameters* out) {
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!out) return OTDR_ERR_NULL_POINTER;
  CDataObj bind(record);
  ReadTestParameters(*record, out);
  return OTDR_OK;
}

int16_t OTDRGetPassFailTable(OTDRHANDLE handle, OtdrPassFailTable* out) {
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
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!in) return OTDR_ERR_NULL_POINTER;
  CPassFailObj view(record);
  PassFailArea& area = *view.GetPassFailSection();
  std::memset(&area, 0, sizeof area);
  int n = in->RowCount;
  if (n < 0) n = 0;
  if (n > OTDR_MAX_STORED_PASSFAIL_ROWS) n = OTDR_MAX_STORED_PASSFAIL_ROWS;
  for (int i = 0; i < n; ++i) area.Rows[i] = ImportRow(in->Rows[i]);
  area.RowCount = static_cast<uint16_t>(n);
  return OTDR_OK;
}

}  // extern "C"
