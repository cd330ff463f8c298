/*
 * Turns the data of one trace into display text and numbers, and writes a few user edits back.
 * Most methods resolve an id through FindTraceFileById and read the records cached in the trace
 * file, so they also answer while no library handle is open. Sample data, index conversion,
 * offsets and landmark files need the open handle. Setters change the cached copy, pass it to the
 * library and mark the file modified. The class formats with its own lengthUnit, while the free
 * functions at the end read the unit held by AppContext.
 */
#include "model/LengthUnits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

#include "model/KLFile.h"
#include "model/OndrixImports.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "base/PathUtil.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"

namespace kalviro {
namespace {

// A field filled to its last byte has no terminator; strnlen then stops at size, so the whole
// field is the text.
std::string FixedText(const char* field, size_t size) {
  return Cp1252ToUtf8(std::string(field, strnlen(field, size)));
}

// Copies text into a fixed field, cut so that the terminator always fits.
void StoreFixedText(char* field, size_t size, const std::string& utf8) {
  // Converting before cutting makes the limit count in Cp1252 bytes, one per character, so the cut
  // never splits a character. size must be at least 1, since size - 1 would wrap at 0.
  const std::string bytes = Utf8ToCp1252(utf8);
  const size_t n = std::min(bytes.size(), size - 1);
  // Clearing the whole field supplies the terminator and removes the tail of a longer earlier
  // text.
  std::memset(field, 0, size);
  std::memcpy(field, bytes.data(), n);
}

// The pointer leads into the trace file's own cache, so it must not be kept beyond the life of
// that file. Null means that the id matches no file or that there is no current trace.
const OtdrParameters* ParametersOf(int16_t id) {
  const CKLFile* f = CLengthUnits::FindTraceFileById(id);
  return f ? &f->parameters : nullptr;
}

// Casting a double outside the int32_t range is undefined in C++, so the limits are applied first.
// NaN, the one value unequal to itself, becomes 0; infinities end at the limits.
int32_t ClampToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

} // namespace

// Since -1 selects the current trace, which may be null, a file whose plotId is still the initial
// -1 cannot be found by its id. If two files share an id, the first in project order is taken.
CKLFile* CLengthUnits::FindTraceFileById(int16_t id) {
  AppContext& app = AppContext::Get();
  if (id == -1) return app.currentTrace;
  for (CProject* p : app.openProjects)
    for (CKLFile* f : p->files)
      if (f->plotId == id) return f;
  return nullptr;
}

// The offset taken off is the current trace's, whichever trace the distance came from. Subtracting
// in double keeps extreme positions from overflowing 32 bits.
std::string CLengthUnits::FormatDistance(int32_t mm, bool subtractOffset) const {
  double d = mm;
  if (subtractOffset) d -= GetHorizontalOffset(-1);
  return FormatDistanceIn(lengthUnit, d);
}

std::string CLengthUnits::FormatDistanceParts(int32_t mm, double* scale, std::string* unitName,
                                              bool subtractOffset) const {
  double d = mm;
  if (subtractOffset) d -= GetHorizontalOffset(-1);
  return FormatDistancePartsIn(lengthUnit, d, scale, unitName);
}

// The range stays in the main unit with no sub-units, and the decimals of the stop value depend on
// that unit. In kilofeet, 0 to 15240000 mm reads "0.0-50 kft".
std::string CLengthUnits::FormatRange(int16_t id) const {
  const OtdrParameters* p = ParametersOf(id);
  if (!p) return std::string();
  const double f = UnitPerMm(lengthUnit);
  switch (lengthUnit) {
    case kUnitKm: return Format("%.1lf-%.1lf km", p->StartValue * f, p->StopValue * f);
    case kUnitKft: return Format("%.1lf-%.0lf kft", p->StartValue * f, p->StopValue * f);
    case kUnitMi: return Format("%.1lf-%.2lf mi", p->StartValue * f, p->StopValue * f);
    default: return std::string();
  }
}

// The width is in nanoseconds: 275 gives "275 ns", 2000 gives "2 µs" and 2500 gives "2.500 µs".
std::string CLengthUnits::FormatPulseWidth(int16_t id) const {
  const OtdrParameters* p = ParametersOf(id);
  if (!p) return std::string();
  const unsigned w = p->PulseWidth;
  if (w < 1000) return Format("%u ns", w);
  if (w % 1000 == 0) return Format("%u µs", w / 1000);
  return Format("%.3f µs", w * 0.001);
}

std::string CLengthUnits::FormatOptimization(int16_t id) const {
  const OtdrParameters* p = ParametersOf(id);
  // The stored value is an offset from the first string id, so the string ids must be consecutive
  // and in the order of the values.
  return p ? LoadStr(IDS_OPTIMIZATION_MIN + p->Optimization) : std::string();
}

// The index is stored multiplied by 100000: 146800 gives "1.46800".
std::string CLengthUnits::FormatRefractiveIndex(int16_t id) const {
  const OtdrParameters* p = ParametersOf(id);
  return p ? Format("%.5lf", p->RefrIndex * 0.00001) : std::string();
}

std::string CLengthUnits::FormatScatterCoef(int16_t id) const {
  const OtdrParameters* p = ParametersOf(id);
  if (!p) return std::string();
  const std::string note = ScatterCoefNote(id);
  // The coefficient is stored in thousandths of a dB, so 49000 reads "49.00 dB". The blank is
  // added only together with a note.
  return Format("%.2f dB", p->ScatterCoeff * 0.001) + (note.empty() ? note : " " + note);
}

std::string CLengthUnits::FormatScatterCoefShort(int16_t id) const {
  const OtdrParameters* p = ParametersOf(id);
  return p ? Format("%.1lf", p->ScatterCoeff * 0.001) : std::string();
}

std::string CLengthUnits::FormatScatterCoefUsedShort(int16_t id) const {
  const OtdrParameters* p = ParametersOf(id);
  return p ? Format("%.1lf", OndrixScatterCoeffUsed(p->ScatterCoeff, p->WaveLength) * 0.001)
           : std::string();
}

std::string CLengthUnits::ScatterCoefNote(int16_t id) const {
  const OtdrParameters* p = ParametersOf(id);
  if (!p || !OndrixScatterCoeffReplaced(p->ScatterCoeff, p->WaveLength)) return std::string();
  // The string resource serves as the format and must hold exactly one placeholder for a double,
  // in each translation too.
  return Format(LoadStr(IDS_USUAL_SCATTER_COEF).c_str(), OndrixUsualScatterCoeff(p->WaveLength) * 0.001);
}

std::string CLengthUnits::FormatSampleDistance(int16_t id) const {
  const OtdrParameters* p = ParametersOf(id);
  if (!p) return std::string();
  // Sample distances are in thousandths of a millimetre; adding 500 rounds to the nearest one, so
  // 1499 gives 1 mm and 1500 gives 2 mm. The 64-bit sum cannot overflow. No offset is taken off
  // because this is a spacing, not a position.
  return FormatDistance(static_cast<int32_t>((static_cast<int64_t>(p->SampleDistance) + 500) / 1000),
                        false);
}

std::string CLengthUnits::FormatWavelength(int16_t id) const {
  const OtdrParameters* p = ParametersOf(id);
  return p ? Format("%u nm", static_cast<unsigned>(p->WaveLength)) : std::string();
}

// The time is in seconds, of which the low 16 bits count: 45 gives "45 sec.", 125 gives "2:05
// min.", and 0 stands for a measurement without a time limit.
std::string CLengthUnits::FormatAveragingTime(int16_t id) const {
  const OtdrParameters* p = ParametersOf(id);
  if (!p) return std::string();
  const unsigned t = static_cast<uint16_t>(p->AverageTime);
  if (t == 0) return LoadStr(IDS_UNLIMITED);
  if (t < 60) return Format("%u sec.", t);
  return Format("%u:%02u min.", t / 60, t % 60);
}

std::string CLengthUnits::FormatAveragingTimeShort(int16_t id) const {
  const OtdrParameters* p = ParametersOf(id);
  if (!p) return std::string();
  const int t = static_cast<uint16_t>(p->AverageTime);
  // Minutes are padded to three places so that entries line up. Zero appears as "0:00" here, not
  // as the text for unlimited.
  return Format("%3d:%02d", t / 60, t % 60);
}

std::string FormatTimeStamp(uint32_t stamp) {
  if (stamp == 0 || stamp > 0x7FFFFFFFu) return LoadStr(IDS_NOT_AVAILABLE);
  const time_t t = static_cast<time_t>(stamp);
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%m/%d/%y %H:%M:%S", &tm);
  return buf;
}

std::string CLengthUnits::FormatMeasuredDate(int16_t id) const {
  const CKLFile* f = FindTraceFileById(id);
  if (!f) return LoadStr(IDS_NOT_AVAILABLE);
  // The library's record replaces a local copy while a handle is open, so the cached traceInfo
  // stays as it was.
  OtdrTraceInfo info = f->traceInfo;
  if (f->Handle()) OTDRGetTraceInfo(f->Handle(), &info);
  return FormatTimeStamp(info.TimeDate);
}

// The separators stay in place when a field is empty, so the position of each part still tells
// which one it is.
std::string CLengthUnits::FormatInstrument() const {
  const CKLFile* f = FindTraceFileById(-1);
  if (!f) return std::string();
  const OtdrTraceInfo& i = f->traceInfo;
  return FixedText(i.Instrument, sizeof i.Instrument) + ", " +
         FixedText(i.Serial, sizeof i.Serial) + ", " + FixedText(i.FirmRev, sizeof i.FirmRev);
}

std::string CLengthUnits::FormatModule() const {
  const CKLFile* f = FindTraceFileById(-1);
  if (!f) return std::string();
  const OtdrTraceInfo& i = f->traceInfo;
  return FixedText(i.ModuleType, sizeof i.ModuleType) + ", " +
         FixedText(i.ModuleNum, sizeof i.ModuleNum);
}

std::string CLengthUnits::GetTraceComment(int n) const {
  const CKLFile* f = FindTraceFileById(-1);
  if (!f || n < 0 || n > 4) return std::string();
  return FixedText(f->traceInfo.Comments[n], sizeof f->traceInfo.Comments[n]);
}

std::string CLengthUnits::GetTraceLabel(int n) const {
  const CKLFile* f = FindTraceFileById(-1);
  if (!f || n < 0 || n > 4) return std::string();
  return FixedText(f->traceInfo.Labels[n], sizeof f->traceInfo.Labels[n]);
}

int CLengthUnits::SetTraceComment(const std::string& text, int n) {
  CKLFile* f = FindTraceFileById(-1);
  if (!f || n < 0 || n > 4) return -1;
  StoreFixedText(f->traceInfo.Comments[n], sizeof f->traceInfo.Comments[n], text);
  // The library receives the whole cached record, not just the changed comment. Without a handle
  // the edit lives in the cache alone.
  if (f->Handle()) OTDRSetTraceInfo(f->Handle(), &f->traceInfo);
  f->SetModified(true);
  return 0;
}

int CLengthUnits::SetTraceLabel(const std::string& text, int n) {
  CKLFile* f = FindTraceFileById(-1);
  if (!f || n < 0 || n > 4) return -1;
  StoreFixedText(f->traceInfo.Labels[n], sizeof f->traceInfo.Labels[n], text);
  if (f->Handle()) OTDRSetTraceInfo(f->Handle(), &f->traceInfo);
  f->SetModified(true);
  return 0;
}

// On -1 the caller's record is left untouched, unlike GetTraceRange, which zeroes its outputs
// first.
int CLengthUnits::GetTraceParameters(int16_t id, TraceParameterRecord* out) const {
  const OtdrParameters* p = ParametersOf(id);
  if (!p || !out) return -1;
  out->StartValue = p->StartValue;
  out->StopValue = p->StopValue;
  out->PulseWidth = p->PulseWidth;
  out->SampleDistance = p->SampleDistance;
  out->SampleSpacing = p->SampleSpacing;
  out->RefrIndex = p->RefrIndex;
  out->ScatterCoeff = p->ScatterCoeff;
  out->WaveLength = p->WaveLength;
  out->AverageTime = p->AverageTime;
  out->MaxSamples = p->MaxSamples;
  out->MeasureMode = p->MeasureMode;
  out->AutoMeas = p->AutoMeas;
  out->Optimization = p->Optimization;
  return 0;
}

// Either pointer may be null when the caller wants one end only.
int CLengthUnits::GetTraceRange(int16_t id, int32_t* start, int32_t* stop) const {
  if (start) *start = 0;
  if (stop) *stop = 0;
  const OtdrParameters* p = ParametersOf(id);
  if (!p) return -1;
  if (start) *start = p->StartValue;
  if (stop) *stop = p->StopValue;
  return 0;
}

int32_t CLengthUnits::GetPulseLengthInPoints(int16_t id) const {
  const OtdrParameters* p = ParametersOf(id);
  if (!p || p->RefrIndex == 0 || p->SampleDistance == 0) return 0;
  // Width in ns times light speed in m/s, divided by the index times 0.01, gives the length in the
  // fibre in thousandths of a millimetre, the unit of SampleDistance. The factor 0.5 accounts for
  // the light's way out and back, and the last 0.5 rounds. With 1000 ns, index 150000 and spacing
  // 1000000 this is 99.93 + 0.5, so 100 points.
  return ClampToInt((p->PulseWidth * 299792458.0) / (p->RefrIndex * 0.01) * 0.5 /
                        p->SampleDistance + 0.5);
}

int32_t CLengthUnits::PositionToIndex(int32_t mm) const {
  const CKLFile* f = FindTraceFileById(-1);
  if (!f || !f->Handle()) return 0;
  // std::clamp requires its lower bound not to exceed the upper one, so the ends are ordered
  // first. Positions outside the measured range go to the nearer end.
  const int32_t lo = std::min(f->parameters.StartValue, f->parameters.StopValue);
  const int32_t hi = std::max(f->parameters.StartValue, f->parameters.StopValue);
  return OTDRGetIndexFromPosition(f->Handle(), std::clamp(mm, lo, hi));
}

int32_t CLengthUnits::IndexToPosition(uint16_t index) const {
  const CKLFile* f = FindTraceFileById(-1);
  if (!f || !f->Handle())
    return 0;
  uint32_t i = index;
  const int32_t points = OTDRGetNumberOfPoints(f->Handle());
  // An index past the end means the last point: 65535 on a trace of 16000 points becomes 15999.
  if (points > 0 && i >= static_cast<uint32_t>(points)) i = static_cast<uint32_t>(points - 1);
  return OTDRGetPositionFromIndex(f->Handle(), i);
}

int32_t CLengthUnits::GetHorizontalOffset(int16_t id) const {
  const CKLFile* f = FindTraceFileById(id);
  return f ? f->horizontalOffset : 0;
}

int CLengthUnits::SetHorizontalOffset(int16_t id, int32_t position) {
  CKLFile* f = FindTraceFileById(id);
  if (!f) return -1;
  // Zero is accepted even if the measured range does not contain it, because it removes the
  // offset. Other positions must lie within the range, ends included. A refused call changes
  // nothing.
  if (position != 0 &&
      (position < f->parameters.StartValue || position > f->parameters.StopValue))
    return -1;
  if (!f->Handle())
    return -1;
  f->horizontalOffset = position;
  OTDRSetHorizontalOffset(f->Handle(), position, -1);
  // The library's own figure is read back, so the cache holds what the library actually took.
  f->horizontalOffset = OTDRGetHorizontalOffset(f->Handle());
  // The reload must follow the change of offset, so that the cached copies and then the event list
  // are taken from the trace with the new offset.
  f->Load(true);
  f->LoadEvents(true);
  f->SetModified(true);
  AppContext& app = AppContext::Get();
  // Only the current trace's offset is announced through this hook, whereas the views are
  // refreshed for whichever trace was changed.
  if (app.currentTrace == f) app.Hooks().HorizontalOffsetChanged(f, f->horizontalOffset);
  app.Hooks().UpdateAllViews(0xFFFFFF);
  return 0;
}

int16_t CLengthUnits::GetTraceFileKind(int16_t id) const {
  const CKLFile* f = FindTraceFileById(id);
  // Without a file the answer is 0, while a file whose kind was never set answers its initial -1.
  return f ? f->traceKind : 0;
}

int32_t CLengthUnits::GetTraceData(int16_t id, uint16_t* buffer, size_t capacity) const {
  const CKLFile* f = FindTraceFileById(id);
  if (!f || !buffer || !f->Handle())
    return 0;
  const int32_t points = OTDRGetNumberOfPoints(f->Handle());
  if (points <= 0) return 0;
  // The library writes every point; a short buffer gets the first ones.
  std::vector<uint16_t> all(static_cast<size_t>(points));
  const int32_t n = OTDRGetTrace(f->Handle(), all.data());
  if (n <= 0) return 0;
  // capacity counts samples, not bytes. With 16000 points and room for 4000, the first 4000 are
  // copied and 4000 is returned.
  const size_t copy = std::min({static_cast<size_t>(n), capacity, all.size()});
  std::copy_n(all.begin(), copy, buffer);
  return static_cast<int32_t>(copy);
}

int CLengthUnits::LoadLandmarks() {
  FileDialogRequest req;
  req.defaultExt = "lmk";
  req.initialName = "LANDMARK.LMK";
  req.filter = LoadStr(IDS_FILTER_LANDMARKS);
  req.title = LoadStr(IDS_LOAD_LANDMARKS);
  req.helpId = 12293;
  req.flags = OFN_FILEMUSTEXIST | OFN_READONLY_HIDDEN;
  const auto chosen = GetPrompts().FileDialog(req);
  CKLFile* f = FindTraceFileById(-1);
  if (!chosen || !f) return -1;
  // A trace without a handle gets the library's file error as its result, so the check below
  // handles both cases. A cancelled dialog or a missing current trace has already returned without
  // a message.
  const int16_t r = f->Handle()
                        ? OTDRLoadLandmarks(f->Handle(), nullptr, FsPath(chosen->path).c_str())
                        : static_cast<int16_t>(OTDR_ERR_FILE);
  if (r < 0) {
    MessageBoxId(IDS_LANDMARKS_NOT_READ, MB_OK | MB_ICONEXCLAMATION, 200053);
    return -1;
  }
  f->SetModified(true);
  return 0;
}

int CLengthUnits::SaveLandmarks() {
  FileDialogRequest req;
  req.save = true;
  req.defaultExt = "lmk";
  req.initialName = "landmark.lmk";
  req.filter = LoadStr(IDS_FILTER_LANDMARKS);
  req.title = LoadStr(IDS_SAVE_LANDMARKS);
  req.helpId = 12294;
  req.flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_READONLY_HIDDEN;
  const auto chosen = GetPrompts().FileDialog(req);
  // Cancelling answers 1, distinct from the -1 for a missing trace or a failed write;
  // LoadLandmarks answers -1 for a cancel as well.
  if (!chosen) return 1;
  CKLFile* f = FindTraceFileById(-1);
  if (!f || !f->Handle()) return -1;
  if (OTDRSaveLandmarks(f->Handle(), 0, FsPath(chosen->path).c_str()) >= 0) return 0;
  // A folder that is gone or read-only: the user hears that nothing was written.
  FileWriteFailedBox(chosen->path);
  return -1;
}

// The result is brought to four decimals, which suits display but loses detail: 1234567 mm becomes
// 1.2346 km, about 33 mm off when converted back. LengthToUnitsExact skips that step.
double LengthToUnits(int32_t mm) {
  const AppContext& app = AppContext::Get();
  return app.hasDocument ? LengthToUnitsIn(app.lengthUnit, mm) : 0.0;
}

double LengthToUnitsExact(double mm) {
  const AppContext& app = AppContext::Get();
  return app.hasDocument ? LengthToUnitsExactIn(app.lengthUnit, mm) : 0.0;
}

// The 0 returned without a document cannot be told from a real length of zero.
int32_t UnitsToLength(double value) {
  const AppContext& app = AppContext::Get();
  return app.hasDocument ? UnitsToLengthIn(app.lengthUnit, value) : 0;
}

// A loss per millimetre grows with the unit's length: 0.0000002 dB per mm is 0.2 dB/km.
double AttenuationToUnits(double perMm) {
  const AppContext& app = AppContext::Get();
  return app.hasDocument ? AttenuationToUnitsIn(app.lengthUnit, perMm) : 0.0;
}

std::string GetLengthUnitName() {
  const AppContext& app = AppContext::Get();
  return app.hasDocument ? LengthUnitName(app.lengthUnit) : std::string();
}

std::string GetAttenuationUnitName() {
  const AppContext& app = AppContext::Get();
  return app.hasDocument ? AttenuationUnitName(app.lengthUnit) : std::string();
}

} // namespace kalviro
