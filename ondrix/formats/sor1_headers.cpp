// Revision-1 general, supplier and fixed-parameters blocks.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/views.h"
#include "sor1_blocks.h"

namespace ondrix {

namespace {

// The array type supplies N, so the limit handed to ReadCString is the field's own size and cannot
// get out of step with it.
template <size_t N>
void ReadText(char (&field)[N], ByteReader& in) {
  ReadCString(field, in, uint16_t(N));  // a text without terminator leaves the field as it was
}

// Copies a file text into a record field and keeps a terminator in it.
void TakeText(char* dest, const char* src, uint16_t n) {
  // n must be at least 1. The last byte is overwritten after the copy, so a 42-byte field keeps at
  // most 41 characters.
  CopyBoundedText(dest, src, n);
  dest[n - 1] = 0;
}

}  // namespace

// ---- GenParams ----

int16_t RevOneGenParamsBlock::FromRecord() {
  // The record's texts and fixed defaults go in first, then the texts kept from a loaded file
  // replace some of them. A refused info block ends with 104 before a field is changed, and
  // WriteSorRev1 then gives up the save.
  CSupplierObj info;
  TraceInfoBlock ib;
  if (info.GetInfoBlock(&ib) != 0) return 104;
  const MakerFileFields& kept = CurrentMakerFields();
  std::memcpy(LanguageCode, kept.Valid ? kept.Language : "EN", 2);
  // The five comment slots hold cable, fiber, the two locations and the operator. ToRecord fills
  // them in the same order, so the two methods must change together.
  OddLengthText(CableId, sizeof CableId, ib.Comments[0], 42);
  OddLengthText(FiberId, sizeof FiberId, ib.Comments[1], 42);
  OddLengthText(OrigLocation, sizeof OrigLocation, ib.Comments[2], 42);
  OddLengthText(TermLocation, sizeof TermLocation, ib.Comments[3], 42);
  OddLengthText(Operator, sizeof Operator, ib.Comments[4], 42);
  Wavelength = CParamObj().GetWavelength(0);
  std::strcpy(CableCode, " ");
  // Another maker's trace keeps its build condition. The user offset stays 0: the events are
  // written from the front panel, and a file with the library's trailer is read back that way.
  std::memcpy(BuildCondition, kept.Valid && IsForeignOrigin(CTraceObj().GetTraceOrigin())
                                  ? info.GetElement()->General.BuildCondition
                                  : "CC",
              2);
  UserOffset = 0;
  std::strcpy(Comment, "Orvanta Emulation SW ");
  // Another maker's texts go back as its file had them (with the odd-length rule).
  if (kept.Valid) {
    // These two overwrite the blank and the program's comment set above, so they have to come
    // after them.
    OddLengthText(CableCode, sizeof CableCode, kept.CableCode, sizeof kept.CableCode);
    OddLengthText(Comment, sizeof Comment, kept.Comment, sizeof kept.Comment);
  }
  return 0;
}

// The order of the calls is the file layout, and ReadBlock depends on it field by field.
void RevOneGenParamsBlock::Build(ByteWriter& out, int32_t flag) const {
  PutBlockName(out, flag, kRevOneGenParams);
  out.Put(LanguageCode, 2);
  out.PutField(CableId, sizeof CableId);
  out.PutField(FiberId, sizeof FiberId);
  out.Put(Wavelength);
  out.PutField(OrigLocation, sizeof OrigLocation);
  out.PutField(TermLocation, sizeof TermLocation);
  out.PutField(CableCode, sizeof CableCode);
  out.Put(BuildCondition, 2);
  out.Put(UserOffset);
  out.PutField(Operator, sizeof Operator);
  out.PutField(Comment, sizeof Comment);
}

// Measures the block by building it into a scratch writer, so the size follows any change to
// Build. Flag 1 selects the layout without block names, which WriteSorRev1 uses for flag 0 only.
uint32_t RevOneGenParamsBlock::BlockSize() const {
  ByteWriter s;
  Build(s, 1);
  return uint32_t(s.Size());
}

int16_t RevOneGenParamsBlock::ReadBlock(ByteReader& in, uint16_t revision) {
  in.ExpectName(RevOneBlockNameTable[kRevOneGenParams]);
  in.Read(LanguageCode, 2);
  ReadText(CableId, in);
  ReadText(FiberId, in);
  in.Read(&Wavelength, 2);
  ReadText(OrigLocation, in);
  ReadText(TermLocation, in);
  ReadText(CableCode, in);
  in.Read(BuildCondition, 2);
  // The revision decides the width of the offset: 2 bytes in 100, widened into UserOffset
  // afterwards, and 4 bytes in 101.
  if (revision == 100) {
    in.Read(&ShortUserOffset, 2);
    UserOffset = ShortUserOffset;
  } else if (revision == 101) {
    in.Read(&UserOffset, 4);
  } else {
    // Other revisions, 110 for one, still have the 4 bytes read so that the reader stands on
    // Operator; the value is then dropped.
    in.Read(&UserOffset, 4);
    UserOffset = 0;
  }
  ReadText(Operator, in);
  ReadText(Comment, in);
  return 0;
}

// Starts from the stored info block and changes its comments and labels only, so the instrument
// texts that the supplier block keeps there survive.
int16_t RevOneGenParamsBlock::ToRecord() {
  CSupplierObj info;
  TraceInfoBlock ib;
  if (info.GetInfoBlock(&ib) != 0) return 104;
  TakeText(ib.Comments[0], CableId, 42);
  TakeText(ib.Comments[1], FiberId, 42);
  TakeText(ib.Comments[2], OrigLocation, 42);
  TakeText(ib.Comments[3], TermLocation, 42);
  TakeText(ib.Comments[4], Operator, 42);
  // The odd-length rule may have appended a blank on saving; left here, it would become part of
  // the text in the record.
  for (auto& comment : ib.Comments) DropPaddingBlank(comment, sizeof comment);
  static const char* const kLabels[5] = {"Cable ID", "Fiber ID", "Orig. Location",
                                         "Term. Location", "Operator"};
  // The longest labels, the two locations, have 14 characters and fit the 16 bytes with their
  // terminator.
  for (int i = 0; i < 5; ++i) CopyBoundedText(ib.Labels[i], kLabels[i], 16);
  if (info.SetInfoBlock(&ib) != 0) return 104;
  // Set after the info block is accepted, so a refusal leaves the old wavelength in place.
  CParamObj().SetWavelength(Wavelength, 0);
  return 0;
}

// ---- SupParams ----

const char* RevOneSupplierName(uint32_t fileMakerCode, int32_t lastLoadOrigin) {
  return SupplierNameOf(fileMakerCode, lastLoadOrigin, "Orvanta Technologies ");
}

int16_t RevOneSupParamsBlock::FromRecord(int32_t) {
  CSupplierObj info;
  TraceInfoBlock ib;
  if (info.GetInfoBlock(&ib) != 0) return 104;
  CopyBoundedText(SupplierName, SupplierNameToWrite("Orvanta Technologies "), sizeof SupplierName);
  SupplierName[sizeof SupplierName - 1] = 0;
  const MakerFileFields& kept = CurrentMakerFields();
  // KeptMakerText gets both the record's text and the one kept from the loaded file, because the
  // record may hold a shortened form.
  OddLengthText(MainframeId, sizeof MainframeId, KeptMakerText(ib.Instrument, sizeof ib.Instrument, kept.Instrument),
                sizeof kept.Instrument);
  OddLengthText(MainframeSerial, sizeof MainframeSerial,
                KeptMakerText(ib.SerialNumber, sizeof ib.SerialNumber, kept.SerialNumber), sizeof kept.SerialNumber);
  OddLengthText(ModuleId, sizeof ModuleId, KeptMakerText(ib.ModuleType, sizeof ib.ModuleType, kept.ModuleType),
                sizeof kept.ModuleType);
  OddLengthText(ModuleSerial, sizeof ModuleSerial,
                KeptMakerText(ib.ModuleNumber, sizeof ib.ModuleNumber, kept.ModuleNumber), sizeof kept.ModuleNumber);
  // 3.0 stands unless a file was loaded and the record's firmware text still resolves to the
  // revision kept from it; then that text is written instead.
  std::strcpy(SoftwareRevision, "3.0");
  if (kept.Valid && std::strcmp(KeptMakerText(ib.FirmwareRev, sizeof ib.FirmwareRev, kept.SoftwareRevision),
                                kept.SoftwareRevision) == 0)
    OddLengthText(SoftwareRevision, sizeof SoftwareRevision, kept.SoftwareRevision, sizeof kept.SoftwareRevision);
  // Room for both texts in full, the line feed between them and a final zero, which the zero fill
  // supplies. A board revision of 2 characters and a date of 7 give 2 + 1 + 7 = 10 characters with
  // the line feed at index 2, where ToRecord splits them.
  char other[sizeof ib.BoardRev + 1 + sizeof ib.CalDate + 1] = {};
  size_t b = strnlen(ib.BoardRev, sizeof ib.BoardRev);
  std::memcpy(other, ib.BoardRev, b);
  other[b] = '\n';
  std::memcpy(other + b + 1, ib.CalDate, strnlen(ib.CalDate, sizeof ib.CalDate));
  // Another maker's text, which the trace keeps no board revision or calibration date of.
  if (kept.Valid && !ib.BoardRev[0] && !ib.CalDate[0])
    OddLengthText(OtherInfo, sizeof OtherInfo, kept.Other, sizeof kept.Other);
  else
    OddLengthText(OtherInfo, sizeof OtherInfo, other, sizeof other);
  return 0;
}

void RevOneSupParamsBlock::Build(ByteWriter& out, int32_t flag) const {
  PutBlockName(out, flag, kRevOneSupParams);
  out.PutField(SupplierName, sizeof SupplierName);
  out.PutField(MainframeId, sizeof MainframeId);
  out.PutField(MainframeSerial, sizeof MainframeSerial);
  out.PutField(ModuleId, sizeof ModuleId);
  out.PutField(ModuleSerial, sizeof ModuleSerial);
  out.PutField(SoftwareRevision, sizeof SoftwareRevision);
  out.PutField(OtherInfo, sizeof OtherInfo);
}

// The revision makes no difference here: the seven texts are read in the order in which Build puts
// them.
int16_t RevOneSupParamsBlock::ReadBlock(ByteReader& in, uint16_t) {
  in.ExpectName(RevOneBlockNameTable[kRevOneSupParams]);
  ReadText(SupplierName, in);
  ReadText(MainframeId, in);
  ReadText(MainframeSerial, in);
  ReadText(ModuleId, in);
  ReadText(ModuleSerial, in);
  ReadText(SoftwareRevision, in);
  ReadText(OtherInfo, in);
  return 0;
}

int16_t RevOneSupParamsBlock::ToRecord(bool ownFile) {
  CSupplierObj info;
  TraceInfoBlock ib;
  if (info.GetInfoBlock(&ib) != 0) return 104;
  TakeText(ib.Instrument, MainframeId, sizeof ib.Instrument);
  TakeText(ib.SerialNumber, MainframeSerial, sizeof ib.SerialNumber);
  TakeText(ib.ModuleType, ModuleId, sizeof ib.ModuleType);
  TakeText(ib.ModuleNumber, ModuleSerial, sizeof ib.ModuleNumber);
  TakeText(ib.FirmwareRev, SoftwareRevision, sizeof ib.FirmwareRev);

  // RevOneFxdParamsBlock::ToRecord tests this value, so the supplier block has to be converted
  // before the fixed parameters.
  FileSoftwareRevision = ParseSoftwareRevision(SoftwareRevision);

  // Board revision and calibration date travel as one text split by a line feed.
  size_t n = 0;
  while (n < 50 && OtherInfo[n] && OtherInfo[n] != '\n') ++n;
  // 50 stands for a text without a line feed, whether it ended early or ran past the search limit.
  // It fails the test against 13 below, so nothing is split.
  if (n == 50 || !OtherInfo[n]) n = 50;
  // Zeroed up front because the copies below add no terminator, and because a text that is not
  // split must leave both fields empty: FromRecord then writes the kept text whole.
  std::memset(ib.BoardRev, 0, sizeof ib.BoardRev);
  std::memset(ib.CalDate, 0, sizeof ib.CalDate);
  bool known = std::strcmp(SupplierName, "Delvane") == 0 || ownFile;
  if (known && n <= 13) {
    // A board revision longer than its field is cut so that the last byte stays zero.
    std::memcpy(ib.BoardRev, OtherInfo, std::min<size_t>(n, sizeof ib.BoardRev - 1));
    const char* date = OtherInfo + n + 1;
    // At most 11 characters are taken, fewer when OtherInfo ends sooner. With n = 2 and a
    // 7-character date the text has 10 characters and is padded to 11; len is then 8, 2 + 1 + 8 is
    // odd and equals the whole length, so the blank goes and len becomes 7.
    size_t len = strnlen(date, std::min<size_t>(11, sizeof OtherInfo - n - 1));
    // Our writer pads the whole text to odd length with one blank; take that blank off.
    if (ownFile && len > 0 && date[len - 1] == ' ' && (n + 1 + len) % 2 == 1 &&
        strnlen(OtherInfo, sizeof OtherInfo) == n + 1 + len)
      --len;
    std::memcpy(ib.CalDate, date, len);
  }
  if (info.SetInfoBlock(&ib) != 0) return 104;
  return 0;
}

// ---- FxdParams ----

namespace {
// Times in 100 ps from positions in 1e-6 km, and back, with the group index x 100,000.
int32_t FxdTime(double position, uint32_t n) { return TruncToI32(position * 100.0 / kSpeedOfLight * n); }
// An index of 0 gives position 0 instead of a division by zero. With g = 150000 a time of 10000 (1
// microsecond) becomes 199861, and FxdTime turns that into 9999: both directions truncate, so a
// round trip can lose a unit.
int32_t FxdPosition(double time, int32_t g) {
  return g == 0 ? 0 : TruncToI32(time * kSpeedOfLight / g / 100.0);
}
}  // namespace

int16_t RevOneFxdParamsBlock::FromRecord() {
  CTraceInfoObj hwView;
  HardwareBlock hw;
  ParameterBlock pb;
  if (hwView.GetHardwareBlock(&hw) != 0) return 104;
  if (CParamObj().GetParameterBlock(&pb, 0) != 0) return 104;
  const TraceElement& el = *hwView.GetElement();
  uint32_t n = pb.Sections[0].RefrIndex;
  DateTime = el.Info.TimeStamp;
  // Written as metres whatever unit a loaded file named; ToRecord maps it to units code 0.
  std::memcpy(DistanceUnits, "mt", 2);
  ActualWavelength = hw.HwWavelength;
  // A single pulse is written, so each array gets one entry and the block takes 44 + 10 = 54
  // bytes.
  PulseCount = 1;
  PulseWidths.assign(1, pb.PulseWidth);
  // The cast makes a spacing with the top bit set count as missing, like 0. It is then worked out
  // from the sample distance: 99930 with index 150000 gives 49999.
  DataSpacings.assign(1, int32_t(hw.SampleSpacing) > 0
                             ? hw.SampleSpacing
                             : TruncToU32(double(pb.Sections[0].SampleDistance) * n * 1000.0 /
                                        kSpeedOfLight));
  PointCounts.assign(1, el.DataPoints.NumberOfPoints);
  AcqOffset = n ? FxdTime(pb.StartValue, n) : 0;
  GroupIndex = int32_t(n);
  // Reverses the step in ToRecord: 50000 / 100 + 300 = 800.
  BackscatterCoeff = uint16_t(pb.Sections[0].ScatterCoeff / 100 + 300);
  NumAverages = hw.HwAverages;
  // This is a length, not an end position; ToRecord adds it to AcqOffset to get the stop back.
  // Subtracting in 64 bits keeps the difference from overflowing.
  AcqRange = n ? uint32_t(FxdTime(double(uint32_t(int64_t(pb.StopValue) - int64_t(pb.StartValue))), n)) : 0;
  FrontPanelOffset = 0;
  NoiseFloorLevel = uint16_t(65535 - hw.NoiseFloor);
  NoiseFloorScale = 1000;
  PowerOffset = 0;
  LossThreshold = uint16_t(el.Scan.NonReflThreshold);
  ReflectanceThreshold = uint16_t(el.Scan.ReflectThreshold);
  EndOfFiberThreshold = uint16_t(el.Scan.EndThreshold);
  return 0;
}

void RevOneFxdParamsBlock::Build(ByteWriter& out, int32_t flag) const {
  PutBlockName(out, flag, kRevOneFxdParams);
  out.Put(DateTime);
  out.Put(DistanceUnits, 2);
  out.Put(ActualWavelength);
  out.Put(AcqOffset);
  out.Put(PulseCount);
  // A negative count writes no entries and a short array is filled up with zeros, so the bytes
  // written agree with BlockSize, which goes by PulseCount alone.
  size_t p = PulseCount > 0 ? size_t(PulseCount) : 0;
  // All widths come first, then all spacings, then all point counts; they are not interleaved by
  // pulse.
  for (size_t i = 0; i < p; ++i) out.Put(i < PulseWidths.size() ? PulseWidths[i] : uint16_t(0));
  for (size_t i = 0; i < p; ++i) out.Put(i < DataSpacings.size() ? DataSpacings[i] : 0u);
  for (size_t i = 0; i < p; ++i) out.Put(i < PointCounts.size() ? PointCounts[i] : 0u);
  out.Put(GroupIndex);
  out.Put(BackscatterCoeff);
  out.Put(NumAverages);
  out.Put(AcqRange);
  out.Put(FrontPanelOffset);
  out.Put(NoiseFloorLevel);
  out.Put(NoiseFloorScale);
  out.Put(PowerOffset);
  out.Put(LossThreshold);
  out.Put(ReflectanceThreshold);
  out.Put(EndOfFiberThreshold);
}

uint32_t RevOneFxdParamsBlock::BlockSize() const {
  // 44 is the 14 bytes up to and including PulseCount plus the 30 behind the arrays. Each pulse
  // adds 2 + 4 + 4 = 10; a block name is not counted.
  return 44 + 10 * uint32_t(PulseCount > 0 ? PulseCount : 0);
}

int16_t RevOneFxdParamsBlock::ReadBlock(ByteReader& in, uint16_t revision) {
  in.ExpectName(RevOneBlockNameTable[kRevOneFxdParams]);
  uint8_t head[14] = {};
  // Revision 101 has the 4-byte AcqOffset between wavelength and pulse count, which makes its head
  // 14 bytes instead of 10. ReadSorRev1Buffer passes 110 on as 101.
  if (revision == 101) {
    in.Read(head, 14);
    std::memcpy(&AcqOffset, head + 8, 4);
    std::memcpy(&PulseCount, head + 12, 2);
  } else {
    in.Read(head, 10);
    AcqOffset = 0;
    std::memcpy(&PulseCount, head + 8, 2);
  }
  std::memcpy(&DateTime, head, 4);
  std::memcpy(DistanceUnits, head + 4, 2);
  std::memcpy(&ActualWavelength, head + 6, 2);
  // Emptied first, so a count of 0 or less leaves no old entries. The tail is still read in that
  // case, and ToRecord later refuses the block.
  PulseWidths.clear();
  DataSpacings.clear();
  PointCounts.clear();
  if (PulseCount > 0) {
    size_t p = size_t(PulseCount);
    // The arrays and the 30-byte tail must be in the file.
    if (in.Remaining() < 10 * p + 30) return 1;
    PulseWidths.resize(p);
    DataSpacings.resize(p);
    PointCounts.resize(p);
    in.Read(PulseWidths.data(), 2 * p);
    in.Read(DataSpacings.data(), 4 * p);
    in.Read(PointCounts.data(), 4 * p);
    // The zero makes ToRecord derive the sample distance from the span and the point count.
    if (revision != 101) DataSpacings[0] = 0;
  }
  // The fields are packed without alignment, NumAverages at byte 6 for example, so each is copied
  // from its own offset.
  uint8_t tail[30] = {};
  in.Read(tail, sizeof tail);
  std::memcpy(&GroupIndex, tail, 4);
  std::memcpy(&BackscatterCoeff, tail + 4, 2);
  std::memcpy(&NumAverages, tail + 6, 4);
  std::memcpy(&AcqRange, tail + 10, 4);
  std::memcpy(&FrontPanelOffset, tail + 14, 4);
  std::memcpy(&NoiseFloorLevel, tail + 18, 2);
  std::memcpy(&NoiseFloorScale, tail + 20, 2);
  std::memcpy(&PowerOffset, tail + 22, 2);
  std::memcpy(&LossThreshold, tail + 24, 2);
  std::memcpy(&ReflectanceThreshold, tail + 26, 2);
  std::memcpy(&EndOfFiberThreshold, tail + 28, 2);
  return 0;
}

int16_t RevOneFxdParamsBlock::ToRecord(int32_t lastLoadOrigin) {
  CTraceInfoObj hwView;
  CParamObj params;
  HardwareBlock hw;
  ParameterBlock pb;
  // hw and pb are copies that go back at the end, while the time stamp, units code and number of
  // points are set at once and stay changed if a later step returns 104.
  if (hwView.GetHardwareBlock(&hw) != 0 || params.GetParameterBlock(&pb, 0) != 0) return 104;
  CSupplierObj().SetTimeStamp(DateTime);
  if (std::memcmp(DistanceUnits, "ft", 2) == 0)
    LastUnitsCode = 1;
  else if (std::memcmp(DistanceUnits, "mi", 2) == 0)
    LastUnitsCode = 2;
  else
    LastUnitsCode = 0;
  ResetHardwareForFixedBlock(&hw, ActualWavelength);
  // The indexes 0 and k below need at least one pulse. Checking one array is enough after
  // ReadBlock, which gives all three the same length.
  if (PulseCount <= 0 || PulseWidths.size() < size_t(PulseCount)) return 104;
  size_t k = 0;
  // Finds the longest pulse, compared as signed 16-bit values; the first one wins a tie. Widths of
  // 100, 1000 and 1000 give k = 1.
  for (size_t i = 1; i < size_t(PulseCount); ++i)
    if (int16_t(PulseWidths[i]) > int16_t(PulseWidths[k])) k = i;
  pb.PulseWidth = PulseWidths[k];
  hw.SampleSpacing = DataSpacings[k];
  CTraceObj().SetNumberOfPoints(PointCounts[0]);

  int32_t g = GroupIndex;
  pb.StartValue = FxdPosition(AcqOffset, g);
  // Added as doubles, because offset plus range can exceed 32 bits.
  pb.StopValue = FxdPosition(double(AcqOffset) + double(AcqRange), g);
  RefractiveSection& s0 = pb.Sections[0];
  s0.StartIndex = 0;
  s0.StartPosition = pb.StartValue;
  s0.RefrIndex = uint32_t(g);
  int32_t scatter = (int32_t(int16_t(BackscatterCoeff)) - 300) * 100;
  // Brings two ways of storing the coefficient to one value: 800 gives 50000 directly, while 200
  // gives -10000 and is lifted to the same 50000.
  if (scatter < 20000) scatter += 60000;
  s0.ScatterCoeff = uint32_t(scatter);
  // Here the result is in 1e-9 km: spacing 50000 with index 150000 gives 99930.
  s0.SampleDistance = g == 0 ? 0 : TruncToU32(kSpeedOfLight / g * DataSpacings[0] * 0.001);
  // Taken before the fallback below, so it stays 0 when the file's own spacing gave no distance.
  FileSpacingDistance = s0.SampleDistance;
  if (s0.SampleDistance == 0) {
    // One point or none gives no spacing to derive: the distance stays 0.
    uint32_t span = uint32_t(int64_t(pb.StopValue) - int64_t(pb.StartValue));
    // The points enclose one gap fewer than their number: a span of 99930 over 1001 points gives
    // 99930 * 1000 / 1000 = 99930.
    s0.SampleDistance = PointCounts[0] > 1 ? TruncToU32(double(span) * 1000.0 / (PointCounts[0] - 1)) : 0;
  }
  pb.Sections[1].StartIndex = kSectionEnd;
  // Has to wait until the sample distance is final, since a file without a spacing gets it from
  // the derived distance.
  if (hw.SampleSpacing == 0)
    hw.SampleSpacing = TruncToU32(double(g) * 1000.0 * s0.SampleDistance / kSpeedOfLight);
  hw.HwAverages = NumAverages & 0xFFFF;
  // Levels above 30000 count as stored upside down, the way FromRecord writes them: a floor of
  // 20000 goes out as 45535 and comes back as 20000.
  hw.NoiseFloor = NoiseFloorLevel > 30000 ? uint16_t(65535 - NoiseFloorLevel) : NoiseFloorLevel;

  // Points into the record itself, so the thresholds need no set call at the end as pb and hw do.
  ScanTraceInfo& scan = *hwView.GetAnalysisSection();
  scan.NonReflThreshold = LossThreshold;
  scan.ReflectThreshold = ReflectanceThreshold;
  scan.EndThreshold = EndOfFiberThreshold;
  if (ReflectanceThreshold == 60000 && FileSoftwareRevision < 1.6 && lastLoadOrigin == 1)
    scan.ReflectThreshold = 0;

  pb.AverageTime = 0;
  pb.AutoMeas = 1;
  pb.Optimization = 1;
  pb.AcqExtra = 0;
  if (params.SetParameterBlock(&pb, 0) != 0 || params.FetchParameters() != 0) return 104;
  if (hwView.SetHardwareBlock(&hw) != 0) return 104;
  return 0;
}

}  // namespace ondrix
