// Samples, trace and hardware information, display settings, offsets and index conversion.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "analysis/scale.h"
#include "handles.h"
#include "ondrix.h"
#include "views.h"

using namespace ondrix;

namespace {

// Distance per division of the zoom steps (1e-6 km) and level per division (1/1000 dB).
constexpr int32_t kDistanceSteps[19] = {0,       50000000, 20000000, 10000000, 5000000,
                                        2000000, 1000000,  500000,   200000,   100000,
                                        50000,   20000,    10000,    5000,     2000,
                                        1000,    500,      200,      100};
// Both tables run from coarse to fine and are indexed by the zoom steps, so ZoomStepXFor and
// ZoomStepYFor must return indexes that match their order.
constexpr int32_t kLevelSteps[8] = {10000, 5000, 2000, 1000, 500, 200, 100, 50};

CScaleObj ScaleOf(const TraceRecord& record) {
  CScaleObj scale;
  scale.InitFromElement(record.Element);
  return scale;
}

// The unsigned comparison also covers an empty trace, where every index gives kNoPosition.
int32_t IndexToPositionOf(const CScaleObj& scale, uint32_t index) {
  if (index >= static_cast<uint32_t>(scale.GetPoints())) return kNoPosition;
  return scale.IndexToPosition(static_cast<int32_t>(index));
}

// Picks the finest step that is at least d wide. The limits are the step table from its fine end,
// so limits[i] equals kDistanceSteps[18 - i]. For d = 1500 the first limit that fits is 2000 at i
// = 4, giving step 14, whose entry is 2000. Change either table only together with the other.
uint16_t ZoomStepXFor(int32_t d) {
  static constexpr int32_t limits[] = {100,    200,    500,     1000,    2000,    5000,
                                       10000,  20000,  50000,   100000,  200000,  500000,
                                       1000000, 2000000, 5000000, 10000000, 20000000};
  for (int i = 0; i < 17; ++i)
    if (d <= limits[i]) return static_cast<uint16_t>(18 - i);
  // Past the last limit of 20000000, values up to 50000000 take step 1, and larger ones take step
  // 0, the unzoomed entry.
  return d > 50000000 ? 0 : 1;
}

// The same idea for levels: 300 is above 200 but not above 500, so it gives step 4, whose entry in
// kLevelSteps is 500. Anything over 5000 takes the coarsest step, 0.
uint16_t ZoomStepYFor(int32_t l) {
  if (l < 50) return 7;
  if (l <= 100) return 6;
  if (l <= 200) return 5;
  if (l <= 500) return 4;
  if (l <= 1000) return 3;
  if (l <= 2000) return 2;
  return l > 5000 ? 0 : 1;
}

}  // namespace

extern "C" {

int32_t OTDRGetNumberOfPoints(OTDRHANDLE handle) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  return static_cast<int32_t>(CTraceObj(record).GetNumberOfPoints());
}

// Returns the number of samples copied. The caller's buffer must have room for as many values as
// OTDRGetNumberOfPoints reports.
int32_t OTDRGetTrace(OTDRHANDLE handle, uint16_t* out) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CTraceObj trace(record);
  uint32_t n = trace.GetNumberOfPoints();
  // An empty trace answers 0 before the buffer is looked at, so a null pointer is accepted in that
  // case.
  if (n == 0) return 0;
  if (!trace.HasSamples()) return OTDR_ERR_NO_DATA;
  if (!out) return OTDR_ERR_NULL_POINTER;
  trace.CopyDataPoints(out);
  return static_cast<int32_t>(n);
}

int16_t OTDRSetTrace(OTDRHANDLE handle, const uint16_t* samples, uint32_t count) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  // A count of 0 may come with a null pointer. Too many points and missing samples both give
  // OTDR_ERR_NO_DATA, and the record is not touched.
  if (count > kMaxPoints || (count && !samples)) return OTDR_ERR_NO_DATA;
  CTraceObj trace(record);
  return trace.SetTrace(samples, count) == 0 ? OTDR_OK : OTDR_ERR_NO_DATA;
}

int16_t OTDRGetTraceInfo(OTDRHANDLE handle, OtdrTraceInfo* out) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!out) return OTDR_ERR_NULL_POINTER;
  CSupplierObj supplier(record);
  const TraceInfoBlock& info = *supplier.GetInfoSection();
  out->TimeDate = info.TimeStamp;
  // From the comments on, the exported record has the block's layout.
  static_assert(sizeof(OtdrTraceInfo) - offsetof(OtdrTraceInfo, Comments) ==
                sizeof(TraceInfoBlock) - offsetof(TraceInfoBlock, Comments));
  // The length runs to the end of the record, not just over the comments, so the fields behind
  // them are copied too. That is why the assertion above compares the two tails.
  std::memcpy(out->Comments, info.Comments, sizeof(OtdrTraceInfo) - offsetof(OtdrTraceInfo, Comments));
  return OTDR_OK;
}

// Takes over the comments and labels only. The time stamp and the other fields of the block keep
// their values.
int16_t OTDRSetTraceInfo(OTDRHANDLE handle, const OtdrTraceInfo* in) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!in) return OTDR_ERR_NULL_POINTER;
  CDataObj view(record);
  TraceInfoBlock& info = *view.GetInfoSection();
  std::memcpy(info.Comments, in->Comments, sizeof info.Comments);
  std::memcpy(info.Labels, in->Labels, sizeof info.Labels);
  // Every line keeps a terminator inside its field.
  for (auto& line : info.Comments) line[sizeof line - 1] = '\0';
  for (auto& label : info.Labels) label[sizeof label - 1] = '\0';
  return OTDR_OK;
}

// The fields are copied one by one because names and order differ between the two records. A field
// added here also belongs in OTDRSetHardwareInfo.
int16_t OTDRGetHardwareInfo(OTDRHANDLE handle, OtdrHardwareInfo* out) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!out) return OTDR_ERR_NULL_POINTER;
  CDataObj view(record);
  const HardwareBlock& hw = *view.GetHardwareSection();
  out->WaveLength = hw.HwWavelength;
  out->HwWord06 = hw.SaturationWord;
  out->NoiseFloor = hw.NoiseFloor;
  out->HwWord10 = hw.HwWord3;
  out->Bandwidth = hw.Bandwidth;
  out->HwWord14 = hw.HwWord5;
  out->StitchIndex = hw.PulseSplitIndex;
  out->HwWord28 = hw.HwField12;
  out->DetectionLimit = hw.DetectionLimit;
  out->SampleSpacing = hw.SampleSpacing;
  out->Averages = hw.HwAverages;
  out->HwLong32 = hw.HwField15;
  out->HwWord36 = hw.HwWord6;
  out->HwWord38 = hw.HwWord7;
  out->RLFrontConnector = hw.FrontConnectorRefl;
  out->HwWord42 = hw.MaxAttenuation;
  out->DetectionFactor = hw.DetectionFactor;
  uint8_t kind = view.GetOptionsSection()->InstrumentKind;
  // Kinds 0 and 3 are reported as 1, so a 3 stored through OTDRSetHardwareInfo reads back as 1.
  out->InstrumentKind = (kind == 0 || kind == 3) ? 1 : kind;
  out->HwWord26 = hw.HwField11;
  out->HwByte30 = hw.HwField13;
  out->HwByte31 = hw.HwField14;
  out->HwWord46 = hw.HwField21;
  return OTDR_OK;
}

int16_t OTDRSetHardwareInfo(OTDRHANDLE handle, OtdrHardwareInfo* in) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!in) return OTDR_ERR_NULL_POINTER;
  CDataObj view(record);
  HardwareBlock& hw = *view.GetHardwareSection();
  // Kinds 0 to 8 are accepted and anything else becomes 1. The correction is made in the caller's
  // own structure, and it also makes the later cast to one byte lossless.
  if (static_cast<int16_t>(in->InstrumentKind) < 0 || in->InstrumentKind > 8) in->InstrumentKind = 1;
  hw.HwWavelength = in->WaveLength;
  hw.SaturationWord = in->HwWord06;
  hw.NoiseFloor = in->NoiseFloor;
  hw.HwWord3 = in->HwWord10;
  hw.Bandwidth = in->Bandwidth;
  hw.HwWord5 = in->HwWord14;
  hw.PulseSplitIndex = in->StitchIndex;
  hw.HwField12 = in->HwWord28;
  hw.DetectionLimit = in->DetectionLimit;
  hw.SampleSpacing = in->SampleSpacing;
  hw.HwAverages = in->Averages;
  hw.HwField15 = in->HwLong32;
  hw.HwWord6 = in->HwWord36;
  hw.HwWord7 = in->HwWord38;
  hw.FrontConnectorRefl = in->RLFrontConnector;
  hw.MaxAttenuation = in->HwWord42;
  hw.DetectionFactor = in->DetectionFactor;
  hw.HwField11 = in->HwWord26;
  hw.HwField13 = in->HwByte30;
  hw.HwField14 = in->HwByte31;
  hw.HwField21 = in->HwWord46;
  // This field has no counterpart in the exported record, so it gets a fixed value.
  hw.Spare = 0;
  view.GetOptionsSection()->InstrumentKind = static_cast<uint8_t>(in->InstrumentKind);
  return OTDR_OK;
}

int16_t OTDRGetScanTraceInfo(OTDRHANDLE handle, OtdrScanTraceInfo* out) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!out) return OTDR_ERR_NULL_POINTER;
  // The block is copied byte for byte, which is only valid while both types have the same size.
  static_assert(sizeof(OtdrScanTraceInfo) == sizeof(ScanTraceInfo));
  std::memcpy(out, CDataObj(record).GetAnalysisSection(), sizeof(OtdrScanTraceInfo));
  // The start level takes the low half only; the high half says how many stored events of the
  // loaded file lie behind the event store's last slot.
  out->StartLevelWord = static_cast<int32_t>((static_cast<uint32_t>(out->StartLevelWord) & 0xFFFFu) |
                                             uint32_t{record->MakerFields.EventsNotLoaded} << 16);
  return OTDR_OK;
}

// Turns the stored markers and zoom into positions and level limits. Markers are kept as sample
// indexes and zoom as a centre with step numbers, so both need converting.
int16_t OTDRGetDisplaySettings(OTDRHANDLE handle, OtdrDisplaySettings* out) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  if (!out) return OTDR_ERR_NULL_POINTER;
  CDisplayObj view(record);
  const DisplayBlock& d = *view.GetDisplaySection();
  const OptionsBlock& o = *view.GetOptionsSection();
  const ParameterBlock& p = *view.GetParameterSection();
  // The subtraction is unsigned and relies on at least one point; a count of 0 would wrap to
  // 4294967295.
  uint32_t last = view.GetDataPointsSection()->NumberOfPoints - 1;
  CScaleObj scale = ScaleOf(*record);
  auto pos = [&](uint32_t index) { return IndexToPositionOf(scale, index); };

  std::memset(out, 0, sizeof *out);
  // Any stored value other than 2 means marker A.
  out->ActiveMarker = d.ActiveMarker == 2 ? 2 : 1;
  // A marker index beyond the end is pulled back to the last sample, so it gives a real position
  // and not kNoPosition.
  out->MarkerA = pos(std::min(uint32_t{d.MarkerA}, last));
  out->MarkerB = pos(std::min(uint32_t{d.MarkerB}, last));
  int32_t active = out->ActiveMarker == 2 ? out->MarkerB : out->MarkerA;
  out->ActivePosition = active;

  // The marker kind is not stored but inferred from which set has a nonzero index. If both sets
  // do, reflectance wins; if neither does, the kind is 0.
  bool refl = d.ReflMarkers[0] || d.ReflMarkers[1] || d.ReflMarkers[2];
  bool splice = d.SpliceMarkers[0] || d.SpliceMarkers[1] || d.SpliceMarkers[2] || d.SpliceMarkers[3];
  out->MarkerKind = refl ? 1 : splice ? 2 : 0;
  // Markers of a kind that is not in use report the position of sample 0.
  for (int i = 0; i < 3; ++i) out->ReflectanceMarkers[i] = pos(refl ? d.ReflMarkers[i] : 0);
  for (int i = 0; i < 4; ++i)
    out->SpliceMarkers[i] = pos(out->MarkerKind == 2 ? d.SpliceMarkers[i] : 0);

  ZoomState z;
  // Chooses the zoom by view mode. Modes 1 and 2 use their own zoom if it has a level and the
  // general one otherwise. Modes 1 to 3 centre on the active marker, while 5 keeps its stored
  // centre. All other modes, among them the 4 and 6 that OTDRSetDisplaySettings writes, use the
  // general zoom.
  switch (o.ViewMode) {
    case 1: z = d.ZoomA.ZoomLevel ? d.ZoomA : o.Zoom; z.ZoomCentre = active; break;
    case 2: z = d.ZoomB.ZoomLevel ? d.ZoomB : o.Zoom; z.ZoomCentre = active; break;
    case 3: z = d.ZoomC; z.ZoomCentre = active; break;
    case 5: z = d.ZoomA.ZoomLevel ? d.ZoomA : o.Zoom; break;
    default: z = o.Zoom; break;
  }

  // Start from the full span and the full level range; these stand unless a zoom is applied below.
  out->ZoomStart = p.StartValue;
  out->ZoomStop = p.StopValue;
  out->LevelStart = 0;
  out->LevelStop = 65535;
  out->Zoomed = 0;
  // The stored steps index tables of 19 and 8 entries, so they are brought into range before use.
  // A centre outside the span falls back to the active marker, and an unusable level to 25000.
  if (z.ZoomStepX > 18) z.ZoomStepX = 1;
  if (z.ZoomStepY >= 8) z.ZoomStepY = 1;
  if (z.ZoomCentre < p.StartValue || z.ZoomCentre > p.StopValue) z.ZoomCentre = active;
  if (z.ZoomLevel == 0 || z.ZoomLevel > 65000) z.ZoomLevel = 25000;
  // Distance step 0 with level step 0 or 1 stands for the unzoomed view. OTDRSetDisplaySettings
  // stores 0 and 1 for it.
  if (!(z.ZoomStepX == 0 && z.ZoomStepY < 2)) {
    // The window reaches five divisions to each side of the centre. Step 9 is 100000, so a centre
    // of 2000000 gives 1500000 to 2500000, cut to the trace's span. The 64-bit type keeps the sums
    // from overflowing before they are clamped.
    int64_t dx = 5 * int64_t(kDistanceSteps[z.ZoomStepX]);
    int64_t lo = z.ZoomCentre - dx, hi = z.ZoomCentre + dx;
    out->ZoomStart = static_cast<int32_t>(std::clamp<int64_t>(lo, p.StartValue, p.StopValue));
    out->ZoomStop = static_cast<int32_t>(std::clamp<int64_t>(hi, p.StartValue, p.StopValue));
    int32_t dl = 5 * kLevelSteps[z.ZoomStepY];
    // With level 25000 and step 1 the half height is 5 * 5000, giving 0 to 50000. The lower limit
    // does not go below 0.
    out->LevelStart = std::max(0, int32_t(z.ZoomLevel) - dl);
    out->LevelStop = int32_t(z.ZoomLevel) + dl;
    out->Zoomed = out->LevelStop - out->LevelStart >= 1 ? 1 : 0;
  }
  return OTDR_OK;
}

// Checks everything before it writes, so a refused call leaves the record as it was. Accepted
// values are stored as a centre and step numbers, so a zoom window can read back wider than it was
// set.
int16_t OTDRSetDisplaySettings(OTDRHANDLE handle, OtdrDisplaySettings* in) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  if (!in) return OTDR_ERR_NULL_POINTER;
  CDisplayObj view(record);
  const ParameterBlock& p = *view.GetParameterSection();
  // Both ends of the span count as inside.
  auto inside = [&](int32_t v) { return v >= p.StartValue && v <= p.StopValue; };
  if (!inside(in->ZoomStart) || !inside(in->ZoomStop) || in->ZoomStop < in->ZoomStart)
    return OTDR_ERR_SPAN;
  if (in->LevelStart < 0 || in->LevelStop > 65535 || in->LevelStop < in->LevelStart ||
      in->LevelStart > 65535 || in->LevelStop < 0)
    return OTDR_ERR_LEVEL_RANGE;
  if (!inside(in->MarkerA) || !inside(in->MarkerB)) return OTDR_ERR_MARKER;
  // The correction is written into the caller's structure.
  if (in->ActiveMarker != 1 && in->ActiveMarker != 2) in->ActiveMarker = 1;

  // Both blocks are edited as local copies and stored together at the end.
  OptionsBlock o = *view.GetOptionsSection();
  DisplayBlock d = *view.GetDisplaySection();
  ZoomState z{};
  o.DisplayOption3 = 0;
  if (in->Zoomed) {
    o.ViewMode = 6;
    // The midpoint is computed in double, so the difference cannot overflow, and 0.5 is added
    // before the cast cuts the fraction. For 1000 to 2001 that is 1000 + 500.5 + 0.5 = 1501.
    z.ZoomCentre = static_cast<int32_t>(in->ZoomStart + (double(in->ZoomStop) - in->ZoomStart) / 2.0 + 0.5);
    z.ZoomLevel = static_cast<uint16_t>(in->LevelStart + (double(in->LevelStop) - in->LevelStart) / 2.0 + 0.5);
    // One division is a tenth of the window, matching the five divisions to each side that
    // OTDRGetDisplaySettings opens. A width of 2000000 gives 200000, which is exactly step 8. A
    // width of 3000000 gives 300000, which goes up to the 500000 step and reads back 5000000 wide
    // before clamping.
    int32_t dx = static_cast<int32_t>((double(in->ZoomStop) - in->ZoomStart) / 10.0 + 0.5);
    int32_t dl = static_cast<int32_t>((double(in->LevelStop) - in->LevelStart) / 10.0 + 0.5);
    z.ZoomStepX = ZoomStepXFor(dx);
    z.ZoomStepY = ZoomStepYFor(dl);
  } else {
    o.ViewMode = 4;
    // These two steps are the pair that OTDRGetDisplaySettings recognises as unzoomed.
    z.ZoomStepX = 0;
    z.ZoomStepY = 1;
    z.ZoomCentre = static_cast<int32_t>(in->ZoomStart + (int64_t(in->ZoomStop) - in->ZoomStart) / 2);
    z.ZoomLevel = static_cast<uint16_t>(in->LevelStart + (in->LevelStop - in->LevelStart) / 2);
  }

  CScaleObj scale = ScaleOf(*record);
  auto index = [&](int32_t position) {
    // As in the other conversions, a position without a sample ends up as index 0.
    uint32_t i = 0;
    scale.PositionToIndex(position, &i);
    return i;
  };
  d.MarkerA = index(in->MarkerA);
  d.MarkerB = index(in->MarkerB);
  d.MarkerActive = 0;
  d.ActiveMarker = static_cast<uint8_t>(in->ActiveMarker);
  d.DisplayFlag = 1;
  // Every zoom slot gets the same state, so the window stays the same if the view mode later
  // selects another slot.
  d.ZoomA = d.ZoomB = d.ZoomC = o.Zoom = z;
  // Both sets are cleared and at most one is filled again, because the getter infers the kind from
  // the nonzero entries and leftovers would mislead it.
  std::memset(d.SpliceMarkers, 0, sizeof d.SpliceMarkers);
  std::memset(d.ReflMarkers, 0, sizeof d.ReflMarkers);
  if (in->MarkerKind == 1)
    for (int i = 0; i < 3; ++i) d.ReflMarkers[i] = index(in->ReflectanceMarkers[i]);
  else if (in->MarkerKind == 2)
    for (int i = 0; i < 4; ++i) d.SpliceMarkers[i] = index(in->SpliceMarkers[i]);
  view.SetOptionsBlock(&o);
  view.SetDisplayBlock(&d);
  return OTDR_OK;
}

int32_t OTDRGetHorizontalOffset(OTDRHANDLE handle) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  return CTraceObj(record).GetHorizontalOffset();
}

// Returns the offset that was in force before the call, not the new one.
int32_t OTDRSetHorizontalOffset(OTDRHANDLE handle, int32_t position, int32_t snap) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (HasDataPoints(handle) != 1) return OTDR_ERR_NO_DATA;
  CTraceObj trace(record);
  const ParameterBlock& p = *trace.GetParameterSection();
  // Position 0 is accepted even when it lies outside the span; any other position must be inside
  // it.
  if (position != 0 && (position < p.StartValue || position > p.StopValue)) return OTDR_ERR_RANGE;
  int32_t offset = position;
  // A snap of -1 takes the position as given. Otherwise snap is the greatest distance at which an
  // event may attract it.
  if (snap != -1) {
    const DataPointsHeader& dp = *trace.GetDataPointsSection();
    const EventRecord* events = trace.GetEventsSection();
    // The header's count can exceed the event store, so the search stops at the store's last slot.
    int count = std::min<int>(dp.NumberOfEvents, kMaxEvents);
    int best = -1;
    int64_t bestDistance = 0;
    for (int i = 0; i < count; ++i) {
      int64_t distance = std::llabs(int64_t(events[i].Position) - position);
      // The comparison is strict, so of two events equally far away the earlier one in the table
      // wins.
      if (best < 0 || distance < bestDistance) {
        best = i;
        bestDistance = distance;
      }
    }
    // For position 1000 and events at 940 and 1030, the nearest is 30 away. A snap of 50 moves the
    // offset to 1030, while a snap of 20 leaves it at 1000.
    if (best >= 0 && bestDistance <= snap) offset = events[best].Position;
  }
  // Read before the new offset replaces it, as it is the return value.
  int32_t previous = trace.GetHorizontalOffset();
  trace.SetHorizontalOffset(offset);
  return previous;
}

int32_t OTDRGetPositionFromIndex(OTDRHANDLE handle, uint32_t index) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CDataObj bind(record);
  return IndexToPositionOf(ScaleOf(*record), index);
}

int32_t OTDRGetIndexFromPosition(OTDRHANDLE handle, int32_t position) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CDataObj bind(record);
  // The result is 0 both for the first sample and for a position outside the trace.
  uint32_t index = 0;
  ScaleOf(*record).PositionToIndex(position, &index);
  return static_cast<int32_t>(index);
}

// Rounds a position to the sample grid by converting it to an index and back; no event is
// consulted. A position outside the trace gives that of sample 0, and an empty trace gives
// kNoPosition.
int32_t OTDRGetNearestPos2SetEvent(OTDRHANDLE handle, int32_t position) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  CDataObj bind(record);
  CScaleObj scale = ScaleOf(*record);
  uint32_t index = 0;
  scale.PositionToIndex(position, &index);
  return IndexToPositionOf(scale, index);
}

}  // extern "C"
