// Measurement settings files and landmark files.
#include <cstring>

#include "event_table.h"

#include "handles.h"
#include "ondrix.h"
#include "parameters.h"
#include "settings_file.h"
#include "thresholds.h"
#include "views.h"

using namespace ondrix;

namespace {

// A record of our own for the settings exports that work without a caller's trace. It is
// registered like a handle and always freed and unregistered again before the export returns.
class TemporaryRecord {
 public:
  // Three things can go wrong: no free handle, no memory, or a refused registration. Each leaves
  // record_ null and nothing behind, so callers only have to test Get().
  TemporaryRecord() {
    if (HandleCount() >= kMaxHandles) return;
    TraceRecord* record = AllocateTraceRecord();
    if (!record) return;
    int16_t error = 0;
    handle_ = RegisterRecord(record, &error);
    if (!handle_) {
      FreeTraceRecord(record);
      return;
    }
    // Set only after registration has succeeded, which lets the destructor decide by this one
    // pointer whether there is anything to undo.
    record_ = record;
    // CSettingsFile is given no record and works on the bound one, so the temporary record has to
    // be current.
    BindRecord(record_);
  }
  ~TemporaryRecord() {
    if (!record_) return;
    // The default record is bound first, because the record is about to be freed.
    BindRecord(DefaultRecord());
    RemoveHandle(handle_);
    FreeTraceRecord(record_);
  }
  // A copy would free the same record and handle a second time.
  TemporaryRecord(const TemporaryRecord&) = delete;
  TemporaryRecord& operator=(const TemporaryRecord&) = delete;

  TraceRecord* Get() const { return record_; }

 private:
  TraceRecord* record_ = nullptr;
  OTDRHANDLE handle_ = 0;
};

}  // namespace

extern "C" {

// The table is optional. With one, the return value is whatever BuildEventTable reports, not a
// fixed OTDR_OK.
int16_t OTDRLoadLandmarks(OTDRHANDLE handle, OtdrEventTable* table, const char* path) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CDataObj bind(record);
  if (CSettingsFile().LoadLandmarks(path) != 0) return OTDR_ERR_FILE;
  if (!table) return OTDR_OK;
  return static_cast<int16_t>(BuildEventTable(table, 0, OTDR_MAX_TABLE_ENTRIES));
}

// The second parameter is accepted but has no effect.
int16_t OTDRSaveLandmarks(OTDRHANDLE handle, int32_t, const char* path) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CDataObj bind(record);
  return CSettingsFile().SaveLandmarks(path) == 0 ? OTDR_OK : OTDR_ERR_FILE;
}

int16_t OTDRLoadTraceSettings(OTDRHANDLE handle, const char* path) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CDataObj bind(record);
  return CSettingsFile().LoadSettings(path) == 0 ? OTDR_OK : OTDR_ERR_FILE;
}

int16_t OTDRSaveTraceSettings(OTDRHANDLE handle, const char* path) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  // Saving requires samples in the record; OTDRLoadTraceSettings makes no such demand.
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  CDataObj bind(record);
  return CSettingsFile().SaveSettings(path) == 0 ? OTDR_OK : OTDR_ERR_FILE;
}

// Loads into a temporary record, copies the parameters out and lets the record go on return, so no
// caller's trace is changed.
int16_t OTDRLoadSettings(OtdrParameters* out, const char* path) {
  const LibraryLock lock;
  if (!out) return OTDR_ERR_NULL_POINTER;
  TemporaryRecord temp;
  TraceRecord* record = temp.Get();
  if (!record) return OTDR_ERR_NO_MEMORY;
  if (CSettingsFile().LoadSettings(path) != 0) return OTDR_ERR_FILE;
  CParamObj params(record);
  params.SetParameterBlock(&record->WorkingParameters, 0);
  FillParameters(*record, out);
  // These four are cleared after FillParameters, which would otherwise overwrite the zeros.
  out->Averages = 0;
  out->NoiseFloor = 0;
  out->RLFrontConnector = 0;
  out->StitchIndex = 0;
  return OTDR_OK;
}

int16_t OTDRSaveSettings(OtdrParameters* params, const OtdrPassFailTestParameters* limits,
                         const char* path) {
  const LibraryLock lock;
  if (!params || !limits) return OTDR_ERR_NULL_POINTER;
  // Checked before the temporary record is made, so rejected parameters cost neither a handle nor
  // memory.
  int16_t rc = ValidateParameters(params, 65000);
  if (rc != OTDR_OK) return rc;
  TemporaryRecord temp;
  TraceRecord* record = temp.Get();
  if (!record) return OTDR_ERR_NO_MEMORY;
  StoreTestParameters(*record, *limits);
  StoreParameters(*record, *params);

  // The settings are those of the parameters' wavelength.
  CTraceInfoObj info(record);
  uint8_t settings[508];
  info.GetTemplateSettings(settings);
  // The wavelength goes into the two bytes at offset 154 of the first wavelength record. The
  // second record starts 156 bytes later, so its field is at 156 + 154 = 310 and is set to zero.
  uint16_t tag = params->WaveLength, none = 0;
  std::memcpy(settings + offsetof(InstrumentTemplate, WavelengthRecords) + 154, &tag, 2);
  std::memcpy(settings + offsetof(InstrumentTemplate, WavelengthRecords) + 156 + 154, &none, 2);
  // The edits above were made in a local copy and take effect only through this call.
  info.SetTemplateSettings(settings);

  constexpr uint32_t kPoints = 65000;
  CTraceObj trace(record);
  if (trace.AllocateDataPoints(kPoints) != 0) return OTDR_ERR_NO_MEMORY;
  uint16_t* samples = trace.GetBuffer();
  // Fills the trace with a falling ramp: sample 0 is 65000 and the last one 65000 - 64999 = 1.
  // Every value fits in 16 bits and none is zero.
  for (uint32_t i = 0; i < kPoints; ++i) samples[i] = static_cast<uint16_t>(kPoints - i);
  trace.SetNumberOfPoints(kPoints);

  return CSettingsFile().SaveSettings(path) == 0 ? OTDR_OK : OTDR_ERR_FILE;
}

}  // extern "C"
