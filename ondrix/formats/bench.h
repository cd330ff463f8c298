// The bench instrument's native trace file (read only): fixed layout, big-endian fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "core/record.h"

namespace ondrix {

constexpr size_t kBenchModelOffset = 9997;
// The fields read reach offset 10,234; the checksum word follows at the very end.
constexpr size_t kBenchMinimumSize = 10236;
constexpr size_t kBenchSampleAreaEnd = 8194;  // landmark texts start here
constexpr int kBenchEventEntries = 101;

// Field readers at absolute offsets; 0 for bytes beyond the end.
uint8_t ReadByteAt(const uint8_t* data, size_t size, size_t offset);
uint16_t ReadU16BEAt(const uint8_t* data, size_t size, size_t offset);
uint32_t ReadU32BEAt(const uint8_t* data, size_t size, size_t offset);

// Recognition: FC 0D at offset 0 and "6391" at the model offset.
bool IsBenchFile(const uint8_t* data, size_t size);

struct BenchEntry {
  uint8_t Type;
  uint16_t RawIndex;
  uint16_t A, B, C, D, F, G;
};
BenchEntry DecodeBenchEntry(const uint8_t e[12]);

// Everything a bench file gives, decoded and checked against its own layout.
struct BenchTrace {
  uint16_t StoredWavelength = 0;  // nm
  uint16_t Wavelength = 0;        // 850, 1310 or 1550
  uint8_t WavelengthCode = 0;     // hardware field 13
  uint32_t Averages = 0;
  int32_t Start = 0;
  int32_t Stop = 0;
  uint16_t PulseWidth = 0;
  uint32_t RefrIndex = 0;  // x 100,000
  uint8_t Optimization = 0;
  uint32_t Skip = 0;       // leading words left out (k)
  std::vector<uint16_t> Samples;
  uint32_t SampleDistance = 0;
  // Where the instrument's distance zero lies in the frame of the samples: the sample area's
  // first word (k included) lies at the stored first position, the first sample kept at Start.
  int32_t HorizontalOffset = 0;
  std::vector<EventRecord> Events;      // in file order, before sorting and measuring
  std::vector<LandmarkRecord> Landmarks;
  uint32_t TimeStamp = 0;
  char Instrument[12] = {}, SerialNumber[12] = {}, Firmware[8] = {};
  char Comments[3][42] = {};
  char ModuleType[12] = {}, ModuleNumber[12] = {};
};

// 0, or 105 when the file is too short or its counts disagree with its layout.
int16_t ParseBenchFile(const uint8_t* data, size_t size, BenchTrace* out);

// Local calendar time of the bench file's "MM?DD?YY?hh?mm?ss" text.
uint32_t BenchTimeStamp(const char text[17]);

// Loads a bench file held in memory into the current record, its events measured by the
// analysis; path names the trace (may be NULL). 0; 100 when the checksum word is 0 or not the
// file's checksum (whether or not checksums are ignored); 105 when the file is too short or
// inconsistent; 1 when memory runs out.
int16_t ReadBenchTrace(const uint8_t* data, size_t size, const char* path);

}  // namespace ondrix
