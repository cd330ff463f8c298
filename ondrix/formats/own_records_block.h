// The maker's special-information block: the record blocks the standard blocks cannot express,
// byte for byte, closed by the trailer that marks the maker's own files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "byte_io.h"
#include "core/record.h"

namespace ondrix {

constexpr size_t kDisplayFileForm = 52;
constexpr uint32_t kSpecialInfoMagic = 1234567890;  // revision 1
constexpr uint32_t kRevisionTwoMagic = 0x8530CCD2;

// Marker indexes travel as their low 16 bits; the last 32 bytes (zoom states, flags) unchanged.
void DisplayToFileForm(const DisplayBlock& in, uint8_t out[kDisplayFileForm]);
void DisplayFromFileForm(const uint8_t in[kDisplayFileForm], DisplayBlock* out);

#pragma pack(push, 1)
struct SpecialTail {
  double StartKm;
  double StopKm;
  uint16_t PulseWidth;
  uint16_t WaveLength;
  uint32_t TimeStamp;
  char Comment[42];
  uint32_t Magic;
  uint16_t Origin;
};

// The 1,506-byte body shared by "DLSpecialInfo" (revision 222) and "OVSpecialInfo".
struct SpecialBody {
  OptionsBlock Options;
  uint8_t Display[kDisplayFileForm];
  SpecialInfoRecord Special;
  HardwareBlock Hardware;
  SpecialInfoExtras Extras;
  TraceInfoBlock Info;
  AcquisitionBlock Acquisition;
  ParameterBlock Parameters;
  SpecialTail Tail;
  uint16_t StartLevel;
};
#pragma pack(pop)
static_assert(sizeof(SpecialTail) == 72);
static_assert(sizeof(SpecialBody) == 1506);
static_assert(offsetof(SpecialBody, Acquisition) == 670);
static_assert(offsetof(SpecialBody, Tail) == 1432);

// "DLSpecialInfo" and the older "DLSpecial" and "DLTivaSpecial" forms of revision-1 files, and
// "OVSpecialInfo" of revision-2 files: the revision-222 body under its own name and magic.
class SpecialInfoFileBlock {
 public:
  explicit SpecialInfoFileBlock(bool revisionTwo = false);

  int16_t FromRecord();  // 0, 104
  uint32_t BlockSize() const { return sizeof(SpecialBody); }
  void Build(ByteWriter& out, uint32_t flag) const;  // the name only when flag is 0
  // selector: the Map revision of "DLSpecialInfo" (100..222), 1 or 2 for "DLSpecial" 200 or
  // 210, 1 or 0 for "DLTivaSpecial" 101 or other; the form follows LastLoadOrigin. Reads are not
  // checked: what the file lacks keeps its prefilled value.
  int16_t ReadBlock(ByteReader& in, uint32_t selector);
  // Revision 2: the name and the body as written; false (nothing read) without the name.
  bool ReadRevisionTwo(ByteReader& in);
  int16_t ToRecord(uint32_t isRevision222);  // 0, 104

  SpecialBody Body{};
  DisplayBlock Display{};

 private:
  const char* name_;
  uint32_t magic_;
  // Whether the form read carries these two record blocks (else they are rebuilt).
  bool carriesAcquisition_ = true;
  bool carriesSpecial_ = true;
};

}  // namespace ondrix
