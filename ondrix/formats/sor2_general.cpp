#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codec.h"
#include "sor2.h"

namespace ondrix {
namespace {

constexpr char kGenName[] = "GenParams";
constexpr char kSupName[] = "SupParams";
constexpr char kOwnSupplier[] = "Orvanta Technologies";

// Copies a file text into a fixed record field, always leaving the terminator inside it.
void CopyCut(char* field, size_t fieldSize, const char* text, size_t maxLen = SIZE_MAX) {
  std::memset(field, 0, fieldSize);
  size_t n = strnlen(text, fieldSize - 1);
  if (n > maxLen) n = maxLen;
  std::memcpy(field, text, n);
}

std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// A text of any length up to its NUL; what does not fit dest is stepped over.
void ReadLongText(ByteReader& in, char* dest, size_t destSize) {
  std::memset(dest, 0, destSize);
  size_t n = 0;
  while (in.Remaining() > 0) {
    char ch = static_cast<char>(in.Get<uint8_t>());
    if (ch == 0) break;
    if (n + 1 < destSize) dest[n++] = ch;
  }
}

}  // namespace

const char* DistanceUnitToWrite() {
  const MakerFileFields& kept = CurrentMakerFields();
  return kept.Valid && kept.DistanceUnit[0] ? kept.DistanceUnit : "mt";
}

int32_t UserOffsetDistanceToWrite(int32_t horizontalOffset) {
  const MakerFileFields& kept = CurrentMakerFields();
  if (kept.Valid && kept.LoadedHorizontalOffset == horizontalOffset) return kept.UserOffsetDistance;
  // In the file's distance unit, as the standard has it.
  return TruncToI32(std::llround(horizontalOffset / 1000.0 / DistanceUnitFactor(DistanceUnitToWrite())));
}

int32_t WrittenFrontPanelTime() {
  const MakerFileFields& kept = CurrentMakerFields();
  const int32_t start = CDataObj().GetElement()->Parameters.StartValue;
  if (!kept.Valid || start != kept.LoadedStartValue) return 0;
  return FrontPanelTime(kept.AcqOffset, kept.FrontPanelOffset);
}

int32_t WrittenUserOffsetTime() {
  ParameterBlock pb;
  CParamObj params;
  if (params.GetParameterBlock(&pb, 0) != 0) return 0;
  uint32_t n = pb.Sections[0].RefrIndex;
  int32_t offset = params.GetElement()->DataPoints.HorizontalOffset;
  return n == 0 ? 0 : TruncToI32(double(offset) * 100.0 / kSpeedOfLight * double(n));
}

void ApplyGeneralDefaults() {
  CDataObj view;
  GeneralExtras& g = view.GetElement()->General;
  g.FiberType = 652;
  g.Extra[0] = 0;
  std::memcpy(g.BuildCondition, "BC", 2);
}

int16_t WriteGenParamsRev2(ByteWriter& out) {
  CSupplierObj info;
  ParameterBlock pb;
  CParamObj params;
  if (params.GetParameterBlock(&pb, 0) != 0) return kCodecNoData;
  TraceInfoBlock ti;
  if (info.GetInfoBlock(&ti) != 0) return kCodecNoData;
  const TraceElement& e = *info.GetElement();

  int32_t offset = e.DataPoints.HorizontalOffset;
  // The events are written from the horizontal offset's time; the user offset is that time less
  // the front panel's place when the fixed block gives the front panel offset.
  int32_t userOffset = AddFileTimes(WrittenUserOffsetTime(), -int64_t(WrittenFrontPanelTime()));

  const MakerFileFields& kept = CurrentMakerFields();
  out.Put(kGenName, sizeof kGenName);
  out.Put(kept.Valid ? kept.Language : "EN", 2);
  out.PutCString(ti.Comments[0], 42);
  out.PutCString(ti.Comments[1], 42);
  out.Put(e.General.FiberType);
  out.Put(pb.WaveLength);
  out.PutCString(ti.Comments[2], 42);
  out.PutCString(ti.Comments[3], 42);
  out.PutCString(kept.Valid ? kept.CableCode : " ");
  out.Put(e.General.BuildCondition, 2);
  out.Put(userOffset);
  out.Put(UserOffsetDistanceToWrite(offset));
  // The operator string with its NUL always has an even size.
  std::string op = FieldText(ti.Comments[4], 42);
  if (op.size() % 2 == 0) op += ' ';
  out.PutCString(op.c_str());
  out.PutCString(kept.Valid ? kept.Comment : "Orvanta Emulation SW");
  return 0;
}

int16_t ReadGenParamsRev2(ByteReader& in) {
  CParamObj params;
  ParameterBlock pb;
  if (params.GetParameterBlock(&pb, 0) != 0) return kCodecNoData;
  if (!in.ExpectName(kGenName)) return 1;

  // The standard's language code has two bytes; the library's earlier files carry three.
  uint8_t lang[3];
  in.Read(lang, FileLegacyLayout ? 3 : 2);
  char text[5][64] = {};
  char cableCode[64] = {};
  ReadCString(text[0], in, 50);
  ReadCString(text[1], in, 50);
  uint16_t fiberType = in.Get<uint16_t>();
  uint16_t wavelength = in.Get<uint16_t>();
  ReadCString(text[2], in, 50);
  ReadCString(text[3], in, 50);
  ReadCString(cableCode, in, 50);
  char build[2] = {};
  in.Read(build, 2);
  int32_t userOffset = in.Get<int32_t>();
  int32_t userOffsetDistance = in.Get<int32_t>();
  ReadCString(text[4], in, 50);

  // What the record keeps shortened or not at all, kept as the file has it for a later save.
  MakerFileFields& kept = CurrentMakerFields();
  kept.Valid = 1;
  std::memcpy(kept.Language, lang, 2);
  CopyCut(kept.CableCode, sizeof kept.CableCode, cableCode);
  kept.UserOffsetDistance = userOffsetDistance;
  ReadLongText(in, kept.Comment, sizeof kept.Comment);

  CSupplierObj info;
  TraceInfoBlock ti;
  if (info.GetInfoBlock(&ti) != 0) return kCodecNoData;
  for (int k = 0; k < 5; ++k) CopyCut(ti.Comments[k], sizeof ti.Comments[k], text[k]);
  // Only the operator text is padded by the writer; the other texts are kept as the maker wrote
  // them, blanks included, so that a save gives them back unchanged.
  DropPaddingBlank(ti.Comments[4], sizeof ti.Comments[4]);

  params.SetWavelength(wavelength, 0);
  GeneralExtras& g = params.GetElement()->General;
  std::memcpy(g.BuildCondition, build, 2);
  g.FiberType = fiberType;

  uint32_t n = pb.Sections[0].RefrIndex;
  int32_t offset = userOffsetDistance;
  if (FileLegacyLayout) {
    if (userOffset != 0 && n != 0)
      offset = TruncToI32(double(userOffset) * FileUnitFactor * kSpeedOfLight / double(n) / 100.0);
    KeyEventTimeShift = 0;  // the earlier files store their events in the samples' frame
  } else {
    // The events count from the user offset behind the front panel, and so does the trace's
    // distance zero. A time has no distance unit.
    int32_t userTime = userOffset != 0 ? userOffset : PositionToFileTime(userOffsetDistance, n);
    FileUserOffsetTime = userTime;
    KeyEventTimeShift = AddFileTimes(userTime, FileFrontPanelTime);
    if (userOffset != 0 && n != 0)
      offset = FileTimeToPosition(KeyEventTimeShift, n, false);
    else if (n != 0)
      offset = TruncToI32(double(offset) + FileTimeToPosition(FileFrontPanelTime, n, false));
  }
  CTraceObj(int16_t(0)).SetHorizontalOffset(offset);

  static const char* const kLabels[5] = {"Cable ID", "Fiber ID", "Orig. Location", "Term. Location",
                                         "Operator"};
  for (int k = 0; k < 5; ++k) CopyCut(ti.Labels[k], sizeof ti.Labels[k], kLabels[k]);
  if (info.SetInfoBlock(&ti) != 0) return kCodecNoData;
  return 0;
}

std::string OtherTextToWrite(const TraceInfoBlock& ti) {
  const MakerFileFields& kept = CurrentMakerFields();
  // Another maker's text, which the trace keeps no board revision or calibration date of.
  if (kept.Valid && !ti.BoardRev[0] && !ti.CalDate[0]) return kept.Other;
  return FieldText(ti.BoardRev, sizeof ti.BoardRev) + '\n' + FieldText(ti.CalDate, sizeof ti.CalDate);
}

int16_t WriteSupParamsRev2(ByteWriter& out) {
  CSupplierObj info;
  TraceInfoBlock ti;
  if (info.GetInfoBlock(&ti) != 0) return kCodecNoData;
  const char* supplier = SupplierNameToWrite(kOwnSupplier);
  out.Put(kSupName, sizeof kSupName);
  out.PutCString(supplier);
  const MakerFileFields& kept = CurrentMakerFields();
  out.PutCString(KeptMakerText(ti.Instrument, sizeof ti.Instrument, kept.Instrument), sizeof kept.Instrument);
  out.PutCString(KeptMakerText(ti.SerialNumber, sizeof ti.SerialNumber, kept.SerialNumber), sizeof kept.SerialNumber);
  out.PutCString(KeptMakerText(ti.ModuleType, sizeof ti.ModuleType, kept.ModuleType), sizeof kept.ModuleType);
  out.PutCString(KeptMakerText(ti.ModuleNumber, sizeof ti.ModuleNumber, kept.ModuleNumber), sizeof kept.ModuleNumber);
  out.PutCString(kept.Valid && std::strcmp(KeptMakerText(ti.FirmwareRev, sizeof ti.FirmwareRev, kept.SoftwareRevision),
                                           kept.SoftwareRevision) == 0
                     ? kept.SoftwareRevision
                     : "4.0");
  out.PutCString(OtherTextToWrite(ti).c_str());
  return 0;
}

int16_t ReadSupParamsRev2(ByteReader& in) {
  if (!in.ExpectName(kSupName)) return 1;
  char text[7][64] = {};
  for (auto& t : text) ReadCString(t, in, 50);
  const char* supplier = text[0];
  const char* other = text[6];

  CSupplierObj info;
  TraceInfoBlock ti;
  if (info.GetInfoBlock(&ti) != 0) return kCodecNoData;
  CopyCut(ti.Instrument, sizeof ti.Instrument, text[1]);
  CopyCut(ti.SerialNumber, sizeof ti.SerialNumber, text[2]);
  CopyCut(ti.ModuleType, sizeof ti.ModuleType, text[3]);
  CopyCut(ti.ModuleNumber, sizeof ti.ModuleNumber, text[4]);
  CopyCut(ti.FirmwareRev, sizeof ti.FirmwareRev, text[5]);
  MakerFileFields& kept = CurrentMakerFields();
  CopyCut(kept.Instrument, sizeof kept.Instrument, text[1]);
  CopyCut(kept.SerialNumber, sizeof kept.SerialNumber, text[2]);
  CopyCut(kept.ModuleType, sizeof kept.ModuleType, text[3]);
  CopyCut(kept.ModuleNumber, sizeof kept.ModuleNumber, text[4]);
  CopyCut(kept.SoftwareRevision, sizeof kept.SoftwareRevision, text[5]);
  CopyCut(kept.Other, sizeof kept.Other, other);
  // Another maker's trace keeps its maker's name through later saves; an own file brings the
  // name back with its trace information, if it had one.
  CopyCut(ti.SecondName, sizeof ti.SecondName, LastLoadOrigin == kOriginForeign ? supplier : "");
  FileSoftwareRevision = ParseSoftwareRevision(text[5]);

  size_t k = 0;
  while (k < 50 && other[k] && other[k] != '\n') ++k;
  if (k < 50 && other[k] != '\n') k = 50;
  if (std::strcmp(supplier, kOwnSupplier) == 0 && k < 14) {
    CopyCut(ti.BoardRev, sizeof ti.BoardRev, other, k);
    CopyCut(ti.CalDate, sizeof ti.CalDate, other + k + 1, 11);
  } else {
    ti.BoardRev[0] = 0;
    ti.CalDate[0] = 0;
  }
  if (info.SetInfoBlock(&ti) != 0) return kCodecNoData;
  return 0;
}

}  // namespace ondrix
