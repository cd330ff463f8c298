/*
 * Turns a bench instrument file in memory into the current trace record, in two stages.
 * ParseBenchFile decodes the bytes into a BenchTrace and touches no record; ReadBenchTrace checks
 * the checksum, calls it, and then fills the record through the views. Both stages count samples
 * from the first word kept, so the skip count is taken off each stored index. The record is reset
 * only after the checks pass, and samples and parameters must be stored before the events are
 * measured on them.
 */
#include "bench.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "analysis/event_measure.h"
#include "analysis/orl.h"
#include "codec.h"
#include "core/events.h"
#include "core/landmarks.h"
#include "crc16.h"

namespace ondrix {

uint8_t ReadByteAt(const uint8_t* data, size_t size, size_t offset) {
  return offset < size ? data[offset] : 0;
}

// A field that straddles the end keeps its first byte: with size 10, offset 9 gives the last byte
// as the high half and 0 as the low half.
uint16_t ReadU16BEAt(const uint8_t* data, size_t size, size_t offset) {
  return uint16_t(ReadByteAt(data, size, offset) << 8 | ReadByteAt(data, size, offset + 1));
}

uint32_t ReadU32BEAt(const uint8_t* data, size_t size, size_t offset) {
  return uint32_t(ReadU16BEAt(data, size, offset)) << 16 | ReadU16BEAt(data, size, offset + 2);
}

// The size test comes first because the comparison reads four bytes at offset 9997, so at least
// 10,001 bytes are needed.
bool IsBenchFile(const uint8_t* data, size_t size) {
  return size >= kBenchModelOffset + 4 && data[0] == 0xFC && data[1] == 0x0D &&
         std::memcmp(data + kBenchModelOffset, "6391", 4) == 0;
}

// Two 12-bit values share three bytes, and the middle byte gives its high nibble to the first and
// its low nibble to the second. Bytes 12 34 56 at e[2] give A = 0x123 and B = 0x564. C and D are
// packed the same way from e[5]; F and G are plain 16-bit words.
BenchEntry DecodeBenchEntry(const uint8_t e[12]) {
  BenchEntry b;
  b.Type = e[0] >> 4;
  b.RawIndex = uint16_t((e[0] << 8 | e[1]) & 0x0FFF);
  b.A = uint16_t((e[2] << 8 | e[3]) >> 4);
  b.B = uint16_t(e[4] * 16 + (e[3] & 0x0F));
  b.C = uint16_t((e[5] << 8 | e[6]) >> 4);
  b.D = uint16_t(e[7] * 16 + (e[6] & 0x0F));
  b.F = uint16_t(e[8] << 8 | e[9]);
  b.G = uint16_t(e[10] << 8 | e[11]);
  return b;
}

// Each pair of digits is judged alone and the separators are not looked at. A bad month, day or
// time part falls back to its lowest value, but an unreadable year becomes 1900, which ends as 0.
uint32_t BenchTimeStamp(const char text[17]) {
  auto two = [&](int at) {
    char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
  };
  int month = two(0), day = two(3), year = two(6), hour = two(9), minute = two(12),
      second = two(15);
  std::tm t{};
  // The month is written 01..12; a two-digit year below 70 lies in 2000..2069.
  t.tm_mon = month >= 1 && month <= 12 ? month - 1 : 0;
  t.tm_mday = day >= 1 && day <= 31 ? day : 1;
  t.tm_year = year < 0 ? 0 : year < 70 ? year + 100 : year;
  t.tm_hour = hour >= 0 && hour <= 23 ? hour : 0;
  t.tm_min = minute >= 0 && minute <= 59 ? minute : 0;
  t.tm_sec = second >= 0 && second <= 59 ? second : 0;
  // A negative value lets mktime work out whether daylight saving time applies on that date.
  t.tm_isdst = -1;
  std::time_t v = std::mktime(&t);
  return v < 0 ? 0 : uint32_t(v);
}

namespace {
template <size_t N>
void TextAt(const uint8_t* data, size_t size, size_t offset, size_t length, char (&dest)[N]) {
  // Clearing first and copying at most N - 1 characters keeps the text terminated, even when
  // length is as large as the array.
  std::memset(dest, 0, N);
  for (size_t i = 0; i < length && i + 1 < N; ++i) dest[i] = char(ReadByteAt(data, size, offset + i));
}
}  // namespace

// Pass a fresh BenchTrace: events and landmarks are appended without clearing, and the number of
// landmarks also selects the next text. After a refusal for the word count, the fields decoded
// before it stay filled.
int16_t ParseBenchFile(const uint8_t* data, size_t size, BenchTrace* out) {
  if (!data || size < kBenchMinimumSize || !IsBenchFile(data, size)) return 105;
  BenchTrace& t = *out;
  t.StoredWavelength = ReadU16BEAt(data, size, 9740);
  if (t.StoredWavelength < 1100) {
    t.Wavelength = 850;
    t.WavelengthCode = 2;
  } else {
    t.Wavelength = t.StoredWavelength < 1420 ? 1310 : 1550;
    t.WavelengthCode = 1;
  }
  t.Averages = ReadU32BEAt(data, size, 9790);
  t.Start = int32_t(ReadU32BEAt(data, size, 9730));
  // The sum is formed in unsigned arithmetic, so a large value wraps instead of overflowing a
  // signed integer.
  t.Stop = int32_t(uint32_t(t.Start) + ReadU32BEAt(data, size, 9734));
  t.PulseWidth = ReadU16BEAt(data, size, 9738);
  t.RefrIndex = ReadU32BEAt(data, size, 9742) / 10;
  t.Optimization = ReadByteAt(data, size, 9756) ? 3 : 2;

  // Leading 80 02 words of the sample area.
  uint32_t m = 0;
  while (2 + 2 * size_t(m) + 1 < kBenchSampleAreaEnd && data[2 + 2 * m] == 0x80 &&
         data[3 + 2 * m] == 0x02)
    ++m;
  // The last of the leading words is kept as the first sample: five of them give a skip of 4. With
  // a nonzero start the skip is 8, however many were found.
  uint32_t k = m ? m - 1 : 0;
  if (t.Start != 0) k = 8;
  t.Skip = k;
  uint32_t words = ReadU16BEAt(data, size, 9772);
  // The samples must lie inside the sample area, and two points at least give a spacing.
  if (words <= k + 1 || 2 + 2 * size_t(words) > kBenchSampleAreaEnd) return 105;
  uint32_t n = words - k;
  t.Samples.resize(n);
  // Adding 32768 modulo 65536 flips the top bit, which maps signed samples to unsigned ones in the
  // same order: 0x8002 becomes 2 and 0 becomes 32768.
  for (uint32_t i = 0; i < n; ++i)
    t.Samples[i] = uint16_t(ReadU16BEAt(data, size, 2 + 2 * size_t(k + i)) + 32768);
  uint32_t first = ReadU32BEAt(data, size, 9774);
  uint32_t span = ReadU32BEAt(data, size, 9778);
  // This equals words - 1, because the stored span covers the skipped words too. A span of 40,000
  // over 4,001 words gives a step of 10 and a SampleDistance of 10,000.
  double steps = double(n + k - 1);
  t.SampleDistance = uint32_t(double(span) * 1000.0 / steps);
  double step = double(span) / steps;
  t.HorizontalOffset = int32_t(std::clamp(double(t.Start) - (double(first) + double(k) * step),
                                          -2147483648.0, 2147483647.0));

  int slots = 0;
  for (int i = 0; i < kBenchEventEntries && slots < kMaxEvents; ++i) {
    BenchEntry b = DecodeBenchEntry(data + 8434 + 12 * i);
    uint32_t code;
    switch (b.Type) {
      case 1: code = 1; break;
      case 3: code = 2; break;
      case 4: code = 5; break;
      case 6: code = 6; break;
      default: continue;  // 2 (an end) is not kept; 0, 5, 7..15 mean nothing
    }
    int64_t index = int64_t(b.RawIndex) - k;
    if (index < 0 || index >= int64_t(n)) continue;  // not on the trace
    // Landmarks use up slots as well as events, so together they stay within kMaxEvents.
    ++slots;
    // An event lies on its sample: the stored index counts the skipped words too.
    double place = double(t.Start) + double(index) * step;
    int32_t position = int32_t(std::clamp(place, -2147483648.0, 2147483647.0));
    if (code == 6) {
      if (t.Landmarks.size() >= size_t(kMaxLandmarks)) continue;
      LandmarkRecord lm{};
      lm.Position = position;
      lm.LinkedEvent = -1;
      std::memcpy(lm.LandmarkCode, "OT", 2);
      size_t at = 8194 + 25 * t.Landmarks.size();
      for (size_t c = 0; c < 25; ++c) lm.Text[c] = char(ReadByteAt(data, size, at + c));
      t.Landmarks.push_back(lm);
      continue;
    }
    EventRecord ev{};
    ev.Code = code;
    ev.SampleIndex = int32_t(index);
    ev.Position = position;
    int64_t i64 = index;
    auto at0 = [](int64_t v) { return int32_t(std::max<int64_t>(v, 0)); };
    // The inner marker is fixed first because the outer one is measured from it. With index 100, a
    // stored 105 (skip removed) is pulled to 99 and a stored 98 to 96. On the far side 90 becomes
    // 101 and 102 becomes 104. Near the start at0 stops the lower markers at 0, so the gaps can
    // shrink there.
    ev.SpliceMarkers[1] = at0(std::min<int64_t>(int64_t(b.B) - k, i64 - 1));
    ev.SpliceMarkers[0] = at0(std::min<int64_t>(int64_t(b.A) - k, ev.SpliceMarkers[1] - 3));
    ev.SpliceMarkers[2] = int32_t(std::max<int64_t>(int64_t(b.C) - k, i64 + 1));
    ev.SpliceMarkers[3] = int32_t(std::max<int64_t>(int64_t(b.D) - k, ev.SpliceMarkers[2] + 3));
    ev.ReflMarkers[0] = at0(std::min<int64_t>(int64_t(b.F) - k, i64 - 3));
    ev.ReflMarkers[1] = int32_t(index);
    ev.ReflMarkers[2] = int32_t(std::max<int64_t>(int64_t(b.G) - k, i64 + 1));
    t.Events.push_back(ev);
  }

  char stamp[17];
  for (int i = 0; i < 17; ++i) stamp[i] = char(ReadByteAt(data, size, 9979 + i));
  t.TimeStamp = BenchTimeStamp(stamp);
  TextAt(data, size, 9997, 11, t.Instrument);
  TextAt(data, size, 10009, 11, t.SerialNumber);
  TextAt(data, size, 10021, 7, t.Firmware);
  TextAt(data, size, 10075, 35, t.Comments[0]);
  TextAt(data, size, 10111, 41, t.Comments[1]);
  TextAt(data, size, 10159, 41, t.Comments[2]);
  TextAt(data, size, 10207, 11, t.ModuleType);
  TextAt(data, size, 10223, 11, t.ModuleNumber);
  return 0;
}

int16_t ReadBenchTrace(const uint8_t* data, size_t size, const char* path) {
  // A buffer shorter than two bytes gives 0 here and is refused before the checksum is computed.
  uint16_t stored = size >= 2 ? ReadU16BEAt(data, size, size - 2) : 0;
  if (stored == 0 || stored != CalcBufferCRCFromByte2(data, size)) return kCodecChecksum;
  BenchTrace t;
  int16_t rc = ParseBenchFile(data, size, &t);
  if (rc != 0) return rc;
  // Refusals up to this point leave the current record as it was. A failure in SetTrace further
  // down comes after the reset, so the previous trace is gone by then.
  ResetTraceForLoad();

  CTraceInfoObj info;
  HardwareBlock hw;
  info.GetHardwareBlock(&hw);
  hw.HwWavelength = t.StoredWavelength;
  hw.HwField13 = t.WavelengthCode;
  hw.HwAverages = t.Averages & 0xFFFF;
  hw.Bandwidth = 0;
  hw.PulseSplitIndex = 0;
  hw.FrontConnectorRefl = 0;
  info.SetHardwareBlock(&hw);

  CParamObj params;
  ParameterBlock pb;
  params.GetParameterBlock(&pb, 0);
  pb.StartValue = t.Start;
  pb.StopValue = t.Stop;
  pb.PulseWidth = t.PulseWidth;
  pb.WaveLength = t.Wavelength;
  RefractiveSection& s0 = pb.Sections[0];
  s0.StartIndex = 0;
  s0.StartPosition = t.Start;
  s0.RefrIndex = t.RefrIndex;
  if (t.Wavelength == 1310) s0.ScatterCoeff = 48400;
  if (t.Wavelength == 1550) s0.ScatterCoeff = 51500;
  if (t.Wavelength == 850) s0.ScatterCoeff = 31000;  // the instrument's own 850 nm default
  s0.SampleDistance = t.SampleDistance;
  // Section 0 starts at index 0 and the end mark sits in section 1, so a single refractive section
  // covers the whole trace.
  pb.Sections[1].StartIndex = kSectionEnd;
  pb.Optimization = t.Optimization;
  pb.AutoMeas = 1;
  CTraceObj trace;
  if (trace.SetTrace(t.Samples.data(), uint32_t(t.Samples.size())) != 0) return 1;
  trace.SetHorizontalOffset(t.HorizontalOffset);
  params.SetParameterBlock(&pb, 0);
  params.FetchParameters();

  // The events are measured on the trace as the analysis measures its own.
  CEventTableObj events;
  events.Clear();
  EventRecord slots[kMaxEvents] = {};
  uint16_t count = uint16_t(std::min<size_t>(t.Events.size(), kMaxEvents));
  std::copy_n(t.Events.begin(), count, slots);
  ScanTraceInfo& scan = *events.GetAnalysisSection();
  if (count != 0) {
    std::qsort(slots, count, sizeof(EventRecord), CompareByPosition);
    // The count goes in by address and is read again for SetNumberOfEvents, so a change made
    // during measuring reaches the record.
    DetectAndStoreEvents(slots, &count, 0, 0);
    scan.AnalysisValid = 1;
    events.SetNumberOfEvents(count);
  } else {
    scan.AnalysisValid = 0;
  }
  CLandmarkObj landmarks;
  uint16_t marks = uint16_t(std::min<size_t>(t.Landmarks.size(), kMaxLandmarks));
  std::copy_n(t.Landmarks.begin(), marks, landmarks.GetLandmarks());
  landmarks.SetNumberOfLandmarks(marks);

  CSupplierObj supplier;
  TraceInfoBlock ti;
  supplier.GetInfoBlock(&ti);
  ti.TimeStamp = t.TimeStamp;
  std::memcpy(ti.Instrument, t.Instrument, sizeof t.Instrument);
  std::memcpy(ti.SerialNumber, t.SerialNumber, sizeof t.SerialNumber);
  std::memcpy(ti.FirmwareRev, t.Firmware, sizeof t.Firmware);
  for (int k = 0; k < 3; ++k) std::memcpy(ti.Comments[k], t.Comments[k], sizeof t.Comments[k]);
  std::memcpy(ti.ModuleType, t.ModuleType, sizeof t.ModuleType);
  std::memcpy(ti.ModuleNumber, t.ModuleNumber, sizeof t.ModuleNumber);
  std::memset(ti.CalDate, 0, sizeof ti.CalDate);
  supplier.SetInfoBlock(&ti);

  trace.SetTraceOrigin(kOriginBench);
  trace.SetFileState(1);
  CHardwareObj().SetInstrumentKind(1);
  if (path) supplier.SetFileName(FileNameOf(path));
  CommonThresholds none{};
  CThresholdObj().SetCommonThresholds(&none);
  // The model is invalidated before Prepare runs, and both wait until the samples, parameters and
  // events of the new trace are in the record.
  COrlObj::InvalidateModel();
  COrlObj().Prepare();
  return 0;
}

}  // namespace ondrix
