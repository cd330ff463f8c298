/*
 * Gives typed access to the parts of the current trace record: samples, parameters, hardware and
 * display blocks, supplier texts, pass/fail data and thresholds. The views hold pointers into the
 * record instead of copies, so a change made through one is seen by the others at once. Parameters
 * exist twice, as the record's working block and as the element's own block, and move between them
 * through fetch, commit and element selection. Changes to the measured range also update the
 * analysis flag.
 */
#include "views.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "handles.h"

namespace ondrix {

// Refuses a text that does not fit instead of shortening it, leaving the field unchanged: a
// 42-byte field takes at most 41 characters. Zeroing the whole field first removes the rest of a
// longer old text.
bool CopyText(char* field, size_t fieldSize, const char* text) {
  if (!text) return false;
  size_t n = strnlen(text, fieldSize);
  if (n >= fieldSize) return false;
  std::memset(field, 0, fieldSize);
  std::memcpy(field, text, n);
  return true;
}

uint16_t TemplateWavelengthTag(const InstrumentTemplate& t, int k) {
  uint16_t tag;
  // Copied bytewise because the tag sits at a byte offset inside a raw record and need not be
  // aligned.
  std::memcpy(&tag, t.WavelengthRecords[k] + 154, sizeof tag);
  return tag;
}

// ---- CDataObj ----

CDataObj::CDataObj(TraceRecord* record) {
  // Binding comes first so that CurrentRecord below returns the requested record. A null argument
  // keeps the record already bound.
  if (record && CurrentRecord() != record) BindRecord(record);
  record_ = CurrentRecord();
  element_ = &record_->Element;
  currentElement_ = &record_->CurrentElement;
}

// The argument is ignored; the view attaches to whichever record is bound.
CDataObj::CDataObj(int16_t) {
  record_ = CurrentRecord();
  element_ = &record_->Element;
  currentElement_ = &record_->CurrentElement;
}

// A record has a single element, so only index 0 is accepted.
int16_t CDataObj::SelectElement(int16_t idx) {
  if (idx != 0) return 1;
  if (record_->SampleBufferToggle && !element_->DataPoints.Samples)
    CTraceObj().AllocateDataPoints(element_->DataPoints.NumberOfPoints);
  record_->SampleBufferToggle = 0;
  *currentElement_ = 0;
  // Without points the working parameters stay, so selecting an empty element does not wipe a
  // setup prepared for the next measurement.
  if (element_->DataPoints.NumberOfPoints) record_->WorkingParameters = element_->Parameters;
  return 0;
}

// ---- CTraceObj ----

bool CTraceObj::HasSamples() const {
  const DataPointsHeader& dp = element_->DataPoints;
  // SetNumberOfPoints can change the count without touching the buffer, so the count is checked
  // against the capacity before samples are read.
  return dp.Samples && dp.NumberOfPoints <= dp.SampleCapacity;
}

// The caller's buffer must hold NumberOfPoints values. The result is 0 also when there was nothing
// to copy.
int16_t CTraceObj::CopyDataPoints(uint16_t* out, int16_t idx) const {
  if (idx >= 1) return 1;
  if (HasSamples() && out)
    std::memcpy(out, element_->DataPoints.Samples,
                size_t(element_->DataPoints.NumberOfPoints) * sizeof(uint16_t));
  return 0;
}

int16_t CTraceObj::AllocateDataPoints(uint32_t count) {
  if (count > kMaxPoints) return 1;
  DataPointsHeader& dp = element_->DataPoints;
  uint32_t capacity = SampleCapacityFor(count);
  // The new buffer is obtained before the old one is freed, so a failed allocation leaves the
  // existing trace intact. Old samples are not carried over.
  auto* buffer = static_cast<uint16_t*>(std::calloc(capacity, sizeof(uint16_t)));
  if (!buffer) return 1;
  std::free(dp.Samples);
  dp.Samples = buffer;
  dp.SampleCapacity = capacity;
  return 0;
}

int16_t CTraceObj::SetTrace(const uint16_t* samples, uint32_t count, int16_t idx) {
  if (count > kMaxPoints || idx >= 1) return 1;
  DataPointsHeader& dp = element_->DataPoints;
  uint32_t needed = SampleCapacityFor(count);
  // A larger trace in a reused handle gets a new buffer: never write past the old one.
  if (!dp.Samples || dp.SampleCapacity < needed) {
    if (AllocateDataPoints(count) != 0) return 1;
  }
  // With null samples only the count is set and the buffer keeps its contents up to that point.
  if (count && samples) std::memcpy(dp.Samples, samples, size_t(count) * sizeof(uint16_t));
  // A reused buffer may still hold a longer earlier trace, so the tail is zeroed. This relies on
  // SampleCapacityFor returning at least count.
  std::memset(dp.Samples + count, 0, size_t(needed - count) * sizeof(uint16_t));
  dp.NumberOfPoints = count;
  record_->SampleBufferToggle ^= 1;
  return 0;
}

int16_t CTraceObj::NullifyDataPoints() {
  FreeSamples(record_);
  return 0;
}

int16_t CTraceObj::SetNumberOfPoints(uint32_t count, int16_t) {
  if (count > kMaxPoints) return 1;
  element_->DataPoints.NumberOfPoints = count;
  return 0;
}

int16_t CTraceObj::SetHorizontalOffset(int32_t value, int16_t) {
  element_->DataPoints.HorizontalOffset = value;
  return 0;
}

int16_t CTraceObj::SetTraceOrigin(uint16_t code) {
  element_->DataPoints.TraceOrigin = code;
  return 0;
}

int16_t CTraceObj::SetFileState(uint16_t value) {
  element_->DataPoints.FileState = value;
  return 0;
}

// ---- CParamObj ----

void CParamObj::InvalidateAnalysis() {
  // The flag follows the event count: 1 when the element has events, 0 when it has none.
  element_->Scan.AnalysisValid = element_->DataPoints.NumberOfEvents ? 1 : 0;
}

int16_t CParamObj::SetStopValue(int32_t value, int16_t idx) {
  ParameterBlock* b = Block(idx);
  // The comparison has to precede the store, or the change would go unnoticed.
  if (b->StopValue != value) InvalidateAnalysis();
  b->StopValue = value;
  return 0;
}

// Swaps the section table along with the wavelength. The old table goes to the store of the
// template whose tag is near the old wavelength, then the table kept for the new one is loaded.
// When no tag matches the new wavelength, the current sections stay.
int16_t CParamObj::SetWavelength(uint16_t value, int16_t idx) {
  if (value == 0) return 1;
  ParameterBlock& work = record_->WorkingParameters;
  if (work.WaveLength == value) return 0;
  uint16_t old = work.WaveLength;
  work.WaveLength = value;
  if (idx == 0) element_->Parameters.WaveLength = value;
  // Near means less than 20 apart: a tag of 1310 matches 1291 to 1329.
  auto near = [](uint16_t tag, uint16_t wl) { return std::abs(int(tag) - int(wl)) < 20; };
  // Save before loading: the second loop overwrites the working sections, and the old table would
  // be lost.
  for (int k = 0; k < 2; ++k)
    if (near(TemplateWavelengthTag(record_->Template, k), old))
      std::memcpy(record_->WavelengthStore[k], work.Sections, sizeof work.Sections);
  for (int k = 0; k < 2; ++k)
    if (near(TemplateWavelengthTag(record_->Template, k), value))
      std::memcpy(work.Sections, record_->WavelengthStore[k], sizeof work.Sections);
  return 0;
}

int16_t CParamObj::GetParameterBlock(ParameterBlock* out, int16_t idx) const {
  *out = *Block(idx);
  return 0;
}

int16_t CParamObj::SetParameterBlock(const ParameterBlock* in, int16_t idx) {
  const ParameterBlock& cur = element_->Parameters;
  // Checked before the assignment, because Block(idx) may be the very block being compared.
  if (in->StopValue != cur.StopValue || in->StartValue != cur.StartValue ||
      in->PulseWidth != cur.PulseWidth)
    InvalidateAnalysis();
  *Block(idx) = *in;
  return 0;
}

int16_t CParamObj::GetWorkingParameters(ParameterBlock* out) const {
  *out = record_->WorkingParameters;
  return 0;
}

int16_t CParamObj::SetWorkingParameters(const ParameterBlock* in) {
  record_->WorkingParameters = *in;
  return 0;
}

int16_t CParamObj::FetchParameters() {
  record_->WorkingParameters = element_->Parameters;
  return 0;
}

int16_t CParamObj::CommitParameters() {
  const ParameterBlock& w = record_->WorkingParameters;
  const ParameterBlock& e = element_->Parameters;
  // Compares only values that bear on the analysis, and of the sections only the first one's
  // index. The copy has to wait until this is known.
  bool same = w.StopValue == e.StopValue && w.StartValue == e.StartValue &&
              w.PulseWidth == e.PulseWidth && w.Optimization == e.Optimization &&
              w.WaveLength == e.WaveLength && w.Sections[0].RefrIndex == e.Sections[0].RefrIndex;
  if (!same || w.AutoMeas == 2) InvalidateAnalysis();
  element_->Parameters = w;
  return 0;
}

int16_t CParamObj::StoreAcquisitionBlock(const ParameterBlock* block) {
  // Zero-initialized, so sections and fields not set below hold no leftovers. Only the first
  // refractive section is taken over: it begins at the start value, and the end marker follows it.
  AcquisitionBlock a{};
  a.StartValue = block->StartValue;
  a.StopValue = block->StopValue;
  a.PulseWidth = block->PulseWidth;
  a.WaveLength = block->WaveLength;
  a.Sections[0].StartIndex = 0;
  a.Sections[0].StartPosition = block->StartValue;
  a.Sections[0].RefrIndex = block->Sections[0].RefrIndex;
  a.Sections[0].ScatterCoeff = block->Sections[0].ScatterCoeff;
  a.Sections[0].SampleDistance = block->Sections[0].SampleDistance;
  a.Sections[1].StartIndex = kSectionEnd;
  a.AverageTime = block->AverageTime;
  // The split at 272 is the one MeasureModeText uses: mode 272 gives 10, mode 16 gives 9.
  a.ModeCode = block->MeasureMode >= 272 ? 10 : 9;
  a.AutoMeas = block->AutoMeas;
  a.Optimization = block->Optimization;
  a.AcqExtra = block->AcqExtra;
  record_->Acquisition = a;
  return 0;
}

int16_t CParamObj::GetAcquisitionBlock(AcquisitionBlock* out) const {
  *out = record_->Acquisition;
  return 0;
}

int16_t CParamObj::SetAcquisitionBlock(const AcquisitionBlock* in) {
  record_->Acquisition = *in;
  return 0;
}

// ---- CTraceInfoObj ----

int16_t CTraceInfoObj::GetHardwareBlock(HardwareBlock* out, int16_t) const {
  *out = element_->Hardware;
  return 0;
}

int16_t CTraceInfoObj::SetHardwareBlock(const HardwareBlock* in, int16_t) {
  element_->Hardware = *in;
  return 0;
}

int16_t CTraceInfoObj::SetFrontConnectorRefl(uint16_t value, int16_t) {
  element_->Hardware.FrontConnectorRefl = value;
  return 0;
}

int16_t CTraceInfoObj::GetSpecialInfo(SpecialInfoRecord* out) const {
  *out = record_->SpecialInfo;
  return 0;
}

int16_t CTraceInfoObj::SetSpecialInfo(const SpecialInfoRecord* in) {
  record_->SpecialInfo = *in;
  return 0;
}

int16_t CTraceInfoObj::SetSpecialInfoFromHardware(const HardwareBlock* hw) {
  SpecialInfoRecord& s = record_->SpecialInfo;
  // Integer division by ten: 13100 becomes 1310.
  s.Wavelength = hw->HwWavelength / 10;
  // Only the low 16 bits are kept, so a count of 70000 is stored as 4464.
  s.AveragesLow = static_cast<uint16_t>(hw->HwAverages);
  s.SaturationWord = hw->SaturationWord;
  s.NoiseFloor = hw->NoiseFloor;
  s.HwWord3 = hw->HwWord3;
  s.ConstantOne = 1;
  s.DetectionLimitLow = hw->DetectionLimit & 0xFF;
  s.HwField12 = hw->HwField12;
  s.HwField13 = hw->HwField13;
  s.HwField15 = hw->HwField15;
  s.SampleSpacing = hw->SampleSpacing;
  s.ConstantZero = 0;
  s.FrontConnectorRefl = hw->FrontConnectorRefl;
  return 0;
}

// The caller's buffer must have room for 508 bytes.
int16_t CTraceInfoObj::GetTemplateSettings(uint8_t* out508) const {
  std::memcpy(out508, &record_->Template, 508);
  return 0;
}

int16_t CTraceInfoObj::SetTemplateSettings(const uint8_t* in508) {
  std::memcpy(&record_->Template, in508, 508);
  return 0;
}

int16_t CTraceInfoObj::ComputeDefaultThresholds(uint32_t packed, int mode, uint16_t level,
                                                uint16_t wavelength, uint16_t out[5]) const {
  // The three low bytes of packed are used separately: 0x0A0508 gives b0 = 8, b1 = 5 and b2 = 10.
  // The largest, held between 2 and 40, becomes out[0], here 10.
  uint32_t b0 = packed & 0xFF, b1 = (packed >> 8) & 0xFF, b2 = (packed >> 16) & 0xFF;
  uint32_t width = std::max(b0, std::max(b1, b2));
  width = std::min<uint32_t>(std::max<uint32_t>(width, 2), 40);
  out[0] = static_cast<uint16_t>(width);
  out[1] = mode == 0 ? 700 : mode == 2 ? 5200 : mode == 3 ? 12000 : 2700;

  const RefractiveSection& s0 = record_->WorkingParameters.Sections[0];
  double denom = 2.0 * double(s0.RefrIndex) * double(s0.SampleDistance);
  // Pulse width expressed in samples, from the working parameters' first section. A missing index
  // or distance would make the divisor zero, so the result is then 0.
  double p = denom == 0 ? 0.0
                        : double(record_->WorkingParameters.PulseWidth) * 100.0 * kSpeedOfLight / denom;
  uint32_t a = std::min(b0, b1), b = std::max(b0, b1);
  // A damaged record can make the pulse span absurdly many samples; no trace has 10^7 of them.
  uint32_t n = static_cast<uint32_t>(std::min(p + 0.5, 1e7));
  // Takes b2 percent of the pulse samples: 10 percent of 50 is 5. The cap above also keeps the
  // product within 32 bits, since 255 times 10^7 is 2550000000.
  n = b2 * n / 100;
  if (b2 != 0 && n == 0) n = 2;
  // Raising both to at least 1 keeps a / b defined and m above zero for the logarithm. As a is
  // never larger than b, the quotient is 1 when they are equal and 0 otherwise.
  if (a == 0) a = 1;
  if (b == 0) b = 1;
  // With a = 5, b = 8 and n = 5 this is 32 / 7 + 5 + 5 / 8 = 4 + 5 + 0 = 9. The next lines then
  // add 3414 to level.
  uint32_t m = 4 * b / (n + 2) + n + a / b;
  double lg = std::log10(double(m)) * 2150.0 * (1.0 + std::exp(-double(m) / 22.0));
  out[2] = static_cast<uint16_t>(level + static_cast<int32_t>(lg));
  // The bounds are exclusive, so 1301 to 1319 count as this band. Wavelengths outside the three
  // bands take the final branch.
  if (wavelength > 1300 && wavelength < 1320) {
    out[3] = 1500; out[4] = 100;
  } else if (wavelength > 1540 && wavelength < 1560) {
    out[3] = 1000; out[4] = 150;
  } else if (wavelength > 1640 && wavelength < 1660) {
    out[3] = 1250; out[4] = 150;
  } else {
    out[3] = 1500; out[4] = 150;
  }
  return 0;
}

// ---- CHardwareObj / CDisplayObj ----

int16_t CHardwareObj::GetOptionsBlock(OptionsBlock* out, int16_t idx) const {
  // Indexes 0 and 1 both lead to the same element's block.
  if (idx > 1) return 1;
  *out = element_->Options;
  return 0;
}

int16_t CHardwareObj::SetOptionsBlock(const OptionsBlock* in, int16_t idx) {
  if (idx > 1) return 1;
  element_->Options = *in;
  return 0;
}

uint8_t CHardwareObj::GetInstrumentKind(int16_t) const {
  uint8_t k = element_->Options.InstrumentKind;
  // A stored 0 means the kind was not set and is reported as 1. SetInstrumentKind accepts 1 to 7,
  // so it cannot store 0 itself.
  return k == 0 ? 1 : k;
}

int16_t CHardwareObj::SetInstrumentKind(int kind, int16_t) {
  if (kind < 1 || kind > 7) return 2;
  element_->Options.InstrumentKind = static_cast<uint8_t>(kind);
  return 0;
}

int16_t CDisplayObj::GetDisplayBlock(DisplayBlock* out, int16_t idx) const {
  if (idx > 1) return 1;
  *out = element_->Display;
  return 0;
}

int16_t CDisplayObj::SetDisplayBlock(const DisplayBlock* in, int16_t idx) {
  if (idx > 1) return 1;
  element_->Display = *in;
  return 0;
}

// ---- CSupplierObj ----

int16_t CSupplierObj::GetInfoBlock(TraceInfoBlock* out, int16_t) const {
  *out = element_->Info;
  return 0;
}

int16_t CSupplierObj::SetInfoBlock(const TraceInfoBlock* in, int16_t) {
  element_->Info = *in;
  return 0;
}

int16_t CSupplierObj::SetTimeStamp(uint32_t t) {
  // A time of 0 asks for the current time.
  element_->Info.TimeStamp = t ? t : static_cast<uint32_t>(std::time(nullptr));
  return 0;
}

int16_t CSupplierObj::SetComment(const char* text, int n) {
  if (n < 0 || n >= 5) return 1;
  return CopyText(element_->Info.Comments[n], 42, text) ? 0 : 1;
}

int16_t CSupplierObj::SetInstrument(const char* text) {
  return CopyText(element_->Info.Instrument, sizeof element_->Info.Instrument, text) ? 0 : 1;
}

int16_t CSupplierObj::SetFirmwareRevision(const char* text) {
  return CopyText(element_->Info.FirmwareRev, sizeof element_->Info.FirmwareRev, text) ? 0 : 1;
}

int16_t CSupplierObj::SetFileName(const char* text, int16_t) {
  return CopyText(element_->Info.FileName, sizeof element_->Info.FileName, text) ? 0 : 1;
}

// ---- CPassFailObj / CThresholdObj ----

int16_t CPassFailObj::SetTestParameters(const PassFailHeader* header, int16_t, int keepRows) {
  PassFailArea& area = element_->PassFail;
  // Any differing byte in the header, even an option bit, drops the rows unless keepRows is set.
  // Only the count is reset; the row data stays in place.
  if (std::memcmp(&area.Header, header, sizeof(PassFailHeader)) != 0 && keepRows == 0)
    area.RowCount = 0;
  area.Header = *header;
  return 0;
}

int16_t CPassFailObj::GetTestParameters(PassFailHeader* out) const {
  *out = element_->PassFail.Header;
  return 0;
}

int16_t CPassFailObj::SetResultRowCount(uint16_t n, int16_t) {
  // 100 is the same row limit that SetResultRows enforces.
  element_->PassFail.RowCount = n > 100 ? 100 : n;
  return 0;
}

int16_t CPassFailObj::SetResultRows(const PassFailRowRecord* rows, int n, int16_t) {
  PassFailArea& area = element_->PassFail;
  // Too many rows empty the list instead of being cut to 100, and the call still returns 0.
  if (n < 1 || n > 100 || !rows) {
    area.RowCount = 0;
    return 0;
  }
  std::memcpy(area.Rows, rows, size_t(n) * sizeof(PassFailRowRecord));
  area.RowCount = static_cast<uint16_t>(n);
  return 0;
}

int16_t CThresholdObj::GetCommonThresholds(CommonThresholds* out, int16_t) const {
  *out = element_->Thresholds;
  return 0;
}

int16_t CThresholdObj::SetCommonThresholds(const CommonThresholds* in, int16_t) {
  element_->Thresholds = *in;
  return 0;
}

// ---- small shared routines ----

void CFlagSet128::Clear() { std::memset(words_, 0, sizeof words_); }
// Word n / 32, bit n % 32: flag 70 is bit 6 of word 2. The mask keeps the index within four words,
// so numbers from 128 up wrap around, and 133 shares bit 5 of word 0 with flag 5.
void CFlagSet128::Set(int n) { words_[(n / 32) & 3] |= 1u << (n % 32); }
// The result is the bit mask itself, so test it against zero, not against 1.
uint32_t CFlagSet128::Test(int n) const { return words_[(n / 32) & 3] & (1u << (n % 32)); }

// Comparator in the qsort style for elements that begin with a 32-bit signed position. Two
// comparisons replace a subtraction, which could overflow for positions far apart.
int CompareByPosition(const void* a, const void* b) {
  int32_t x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return (x > y) - (x < y);
}

}  // namespace ondrix
