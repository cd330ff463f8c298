// Measurements on one trace: splice loss and reflectance of an event, loss and attenuation
// between two positions, return loss and cumulative loss. Every call measures with fresh
// objects, so nothing of one trace carries over into a call on another.
#include <cstring>

#include "analysis/measure.h"
#include "analysis/numeric.h"
#include "analysis/orl.h"
#include "analysis/scale.h"
#include "core/handles.h"
#include "core/views.h"
#include "ondrix.h"

using namespace ondrix;

namespace {

// Reads the element of whichever record is bound, so callers must bind theirs first. The scale is
// returned by value and each call gets its own.
CScaleObj ScaleOfCurrent() {
  CDataObj view;
  CScaleObj scale;
  scale.InitFromElement(*view.GetElement());
  return scale;
}

// Sample index of a position; 0 outside the trace.
uint32_t IndexOf(const CScaleObj& scale, int32_t position) {
  // The preset 0 is what the caller gets when the position has no sample. No error is raised, so
  // such a position measures from the first sample.
  uint32_t index = 0;
  scale.PositionToIndex(position, &index);
  return index;
}

// A measurement reads samples around the event's index: one outside the trace is refused
// before anything is computed from it.
bool IndexInTrace(const TraceRecord& record, int32_t sampleIndex) {
  // With 1000 points, 0 to 999 pass and 1000 is refused. A trace without points refuses every
  // index. The sign is tested before the cast, which would turn -1 into 4294967295.
  return sampleIndex >= 0 && uint32_t(sampleIndex) < record.Element.DataPoints.NumberOfPoints;
}

void CopyLine(int32_t* out, const ::FittedLineRecord& line) {
  // Callers pass a plain array of OTDR_FITTED_LINE_WORDS integers. The assertion stops the build
  // if the record grows or shrinks, since the copy would then no longer match that array.
  static_assert(sizeof line == OTDR_FITTED_LINE_WORDS * sizeof(int32_t));
  if (out) std::memcpy(out, &line, sizeof line);
}

}  // namespace

extern "C" {

// Measures at sampleIndex with four marker positions, which are converted to sample indexes first.
// The positions are required; the loss and both fitted lines are optional outputs.
int16_t OTDRCalculateSpliceLoss(OTDRHANDLE handle, int32_t sampleIndex, const int32_t* positions,
                                int32_t* loss, int32_t* fitBefore, int32_t* fitAfter) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!positions) return OTDR_ERR_NULL_POINTER;
  if (!IndexInTrace(*record, sampleIndex)) return OTDR_ERR_RANGE;
  CDataObj bind(record);
  const CScaleObj scale = ScaleOfCurrent();
  int32_t markers[4];
  for (int i = 0; i < 4; ++i) markers[i] = int32_t(IndexOf(scale, positions[i]));
  // The outputs start at zero, so whatever the measurement does not write reaches the caller as
  // zero.
  CMeasureObj measure;
  ::FittedLineRecord before{}, after{};
  uint16_t value = 0;
  measure.SpliceLoss(sampleIndex, markers, &value, &before, &after);
  // The measurement delivers 16 unsigned bits that hold a signed loss. The cast restores the sign
  // before widening: 65436 becomes -100.
  if (loss) *loss = int16_t(value);
  CopyLine(fitBefore, before);
  CopyLine(fitAfter, after);
  return OTDR_OK;
}

// Works like OTDRCalculateSpliceLoss but with three markers and one fitted line. The value is
// already a signed 32-bit number and needs no cast.
int16_t OTDRCalculateReturnLoss(OTDRHANDLE handle, int32_t sampleIndex, const int32_t* positions,
                                int32_t* reflectance, int32_t* fit) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!positions) return OTDR_ERR_NULL_POINTER;
  if (!IndexInTrace(*record, sampleIndex)) return OTDR_ERR_RANGE;
  CDataObj bind(record);
  const CScaleObj scale = ScaleOfCurrent();
  int32_t markers[3];
  for (int i = 0; i < 3; ++i) markers[i] = int32_t(IndexOf(scale, positions[i]));
  CMeasureObj measure;
  ::FittedLineRecord line{};
  int32_t value = 0;
  measure.ReturnLoss(sampleIndex, markers, &value, &line);
  if (reflectance) *reflectance = value;
  CopyLine(fit, line);
  return OTDR_OK;
}

// The return value carries either the loss or an export error code. Both positions are turned into
// sample indexes through the record's scale before measuring.
int32_t OTDRTwoPointLoss(OTDRHANDLE handle, int32_t position1, int32_t position2) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  CDataObj bind(record);
  const CScaleObj scale = ScaleOfCurrent();
  const uint32_t first = IndexOf(scale, position1);
  const uint32_t last = IndexOf(scale, position2);
  CMeasureObj measure;
  int32_t loss = 0;
  measure.TwoPointLoss(&loss, first, last, -1);
  return loss;
}

int32_t OTDRTwoPointAttenuation(OTDRHANDLE handle, int32_t position1, int32_t position2) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  CDataObj bind(record);
  const CScaleObj scale = ScaleOfCurrent();
  const uint32_t first = IndexOf(scale, position1);
  const uint32_t last = IndexOf(scale, position2);
  CMeasureObj measure;
  int32_t attenuation = 0;
  // The arguments are those of the two-point loss; only the measuring method differs.
  measure.TwoPointAttenuation(&attenuation, first, last, -1);
  return attenuation;
}

int32_t OTDRLsaAttenuation(OTDRHANDLE handle, int32_t position1, int32_t position2) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  CDataObj bind(record);
  const CScaleObj scale = ScaleOfCurrent();
  const uint32_t first = IndexOf(scale, position1);
  const uint32_t last = IndexOf(scale, position2);
  CMeasureObj measure;
  int32_t attenuation = 0;
  // A failed fit returns 0, whatever the method may have left in the variable.
  if (measure.LsaAttenuation(&attenuation, first, last, -1) != 0) return 0;
  return attenuation;
}

int32_t OTDRTwoPointOpticalReturnLoss(OTDRHANDLE handle, int32_t position1, int32_t position2) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  CDataObj bind(record);
  COrlObj orl;
  // The model is dropped through the class, not through this object, so it can outlive a call.
  // Dropping it before Prepare keeps a model made for another trace out of this result.
  COrlObj::InvalidateModel();
  orl.Prepare();
  double value = 0;
  // This measurement takes the positions themselves, not sample indexes. If it fails, the result
  // is 0.
  if (orl.TwoPointOrl(&value, position1, position2) != 0) value = 0;
  // The result is handed out in thousandths as an integer: 32.5 becomes 32500.
  return Trunc(value * 1000.0);
}

int32_t OTDRCumlativeLoss(OTDRHANDLE handle, int32_t position) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  CDataObj bind(record);
  // A position outside the trace becomes index 0 here as well.
  const uint32_t index = IndexOf(ScaleOfCurrent(), position);
  CMeasureObj measure;
  return measure.CumulativeLoss(int32_t(index), 0, -1);
}

}  // extern "C"
