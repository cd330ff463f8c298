// Revision-1 trace files: the shared conventions (texts, optional block names, the Map) and the
// in-memory holders of the standard blocks. Every holder serialises itself once into a byte
// sink; the file write and the dry-run checksum both use those bytes, so they cannot disagree.
// Readers work on an open "rb" stream and bound every count by the bytes the file still has.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/record.h"

namespace ondrix {

// Library-wide values of the last revision-1 read (they steer later conversions).
extern double FileSoftwareRevision;  // supplier block's software revision; 0 without digits
extern int32_t LastUnitsCode;        // 0 metres, 1 feet, 2 miles
extern uint16_t LastKeyEventsRevision;

// Codec result codes used by this codec.
namespace sor1code {
constexpr int16_t kOk = 0;
constexpr int16_t kBuildFailed = 1;
constexpr int16_t kCreateFailed = 99;
constexpr int16_t kChecksum = 100;
constexpr int16_t kMissingBlock = 101;
constexpr int16_t kTooManyPoints = 102;
constexpr int16_t kOpenFailed = 103;
constexpr int16_t kNoPointsOrTakeOver = 104;
constexpr int16_t kReadFailed = 105;
constexpr int16_t kWriteFailed = 106;
}  // namespace sor1code

// Block names, in the library's fixed order.
enum RevOneBlock : int {
  kRevOneMap, kRevOneGenParams, kRevOneFxdParams, kRevOneSupParams, kRevOneKeyEvents,
  kRevOneLnkParams, kRevOneDataPts, kRevOneCksum, kRevOneDLEvent, kRevOneDLSpecialInfo,
  kRevOneThreshold, kRevOneDLExtended
};
extern const char* const RevOneBlockNameTable[12];

// Little-endian byte image of a block as it goes into the file.
class ByteSink {
 public:
  void Raw(const void* data, size_t n);
  template <class T>
  void Put(T value) { Raw(&value, sizeof value); }
  void Text(const char* text);                 // the text and its NUL
  void Field(const char* field, size_t size);  // a fixed field's text (at most size-1) and NUL
  void Name(int32_t flag, const char* name) {  // flag 0: the named layout
    if (flag == 0) Text(name);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

// 0, or 106 when the stream takes fewer bytes.
int16_t WriteSink(std::FILE* stream, const ByteSink& sink);

// A whole file held in memory. Reads never pass its end: bytes not present leave the
// destination as it was, and the position still moves on as in a file.
class RevOneInput {
 public:
  RevOneInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Size() const { return size_; }
  size_t Tell() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }
  size_t Remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }
  const uint8_t* Data() const { return data_; }
  size_t Read(void* dst, size_t n);
  template <class T>
  T Get() {
    T v{};
    Read(&v, sizeof v);
    return v;
  }
  // The block name and its NUL when they stand here; otherwise the position stays.
  bool ExpectName(const char* name);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Text functions.
int16_t ReadCString(char* dest, RevOneInput& in, uint16_t limit);
int16_t WriteCString(std::FILE* stream, const char* text);
void CopyBoundedText(char* dest, const char* src, uint16_t n);
// Odd-length rule: a text of even length gets a trailing blank, so text and NUL take an even
// number of bytes. src is a field of srcSize bytes, possibly without terminator.
void OddLengthText(char* dest, size_t destSize, const char* src, size_t srcSize);

#pragma pack(push, 1)
struct MapEntry {
  char Name[32];
  uint16_t Revision;
  uint32_t Size;
};
static_assert(sizeof(MapEntry) == 38);
#pragma pack(pop)

class RevOneMapBlock {
 public:
  uint16_t Revision = 100;
  uint32_t Size = 0;
  uint16_t Count = 0;
  std::vector<MapEntry> Entries;  // Count - 1 of them

  int16_t Build(const MapEntry* entries, uint16_t n);
  uint16_t ComputeSize() const;
  int32_t FindOffset(const char* name, uint16_t n) const;
  uint16_t FindRevision(const char* name, uint16_t n) const;
  // The named layout's Map: revision 110 and a size that counts the name.
  void UseNamedLayout();
  int16_t WriteBlock(std::FILE* stream, int32_t flag) const;
  int16_t ReadBlock(RevOneInput& in);
  void Serialize(ByteSink& out, int32_t flag) const;
};

// General parameters: cable and fibre names, places, operator.
class RevOneGenParamsBlock {
 public:
  char LanguageCode[2] = {};
  uint16_t Wavelength = 0;
  char BuildCondition[2] = {};
  int16_t ShortUserOffset = 0;
  int32_t UserOffset = 0;
  char CableId[50] = {};
  char FiberId[50] = {};
  char OrigLocation[50] = {};
  char TermLocation[50] = {};
  char CableCode[50] = {};
  char Operator[50] = {};
  char Comment[50] = {};

  int16_t FromRecord();
  int16_t ToRecord();
  int16_t ReadBlock(RevOneInput& in, uint16_t revision);
  int16_t WriteBlock(std::FILE* stream, int32_t flag) const;
  uint32_t BlockSize() const;
  void Serialize(ByteSink& out, int32_t flag) const;
};

// Supplier parameters: maker, mainframe, module, software.
class RevOneSupParamsBlock {
 public:
  char SupplierName[50] = {};
  char MainframeId[50] = {};
  char MainframeSerial[50] = {};
  char ModuleId[50] = {};
  char ModuleSerial[50] = {};
  char SoftwareRevision[50] = {};
  char OtherInfo[50] = {};

  // The supplier name follows the trace's maker code and the origin of the last load.
  int16_t FromRecord(int32_t lastLoadOrigin);
  // ownFile: the file carries the maker's trailer, so its board revision and calibration
  // date are taken back whatever supplier name it has.
  int16_t ToRecord(bool ownFile);
  int16_t ReadBlock(RevOneInput& in, uint16_t revision);
  int16_t WriteBlock(std::FILE* stream, int32_t flag) const;
  uint32_t BlockSize() const;
  void Serialize(ByteSink& out, int32_t flag) const;
};

// The supplier name the writer uses for a trace with this maker code.
const char* RevOneSupplierName(uint32_t fileMakerCode, int32_t lastLoadOrigin);

// Fixed parameters: time stamp, wavelength, range, pulses, group index, thresholds.
class RevOneFxdParamsBlock {
 public:
  uint32_t DateTime = 0;
  char DistanceUnits[2] = {};
  uint16_t ActualWavelength = 0;
  int32_t AcqOffset = 0;
  int16_t PulseCount = 1;
  std::vector<uint16_t> PulseWidths;
  std::vector<uint32_t> DataSpacings;
  std::vector<uint32_t> PointCounts;
  int32_t GroupIndex = 0;
  uint16_t BackscatterCoeff = 0;
  uint32_t NumAverages = 0;
  uint32_t AcqRange = 0;
  int32_t FrontPanelOffset = 0;
  uint16_t NoiseFloorLevel = 0;
  uint16_t NoiseFloorScale = 0;
  uint16_t PowerOffset = 0;
  uint16_t LossThreshold = 0;
  uint16_t ReflectanceThreshold = 0;
  uint16_t EndOfFiberThreshold = 0;

  int16_t FromRecord();
  int16_t ToRecord(int32_t lastLoadOrigin);
  int16_t ReadBlock(RevOneInput& in, uint16_t revision);
  int16_t WriteBlock(std::FILE* stream, int32_t flag) const;
  uint32_t BlockSize() const;
  void Serialize(ByteSink& out, int32_t flag) const;
};

#pragma pack(push, 1)
struct RevOneKeyEvent {
  uint16_t EventNumber;
  int32_t PropagationTime;
  int16_t LeadInAttenuation;
  int16_t EventLoss;
  int32_t EventReflectance;
  char EventCodeText[6];
  char LossTechnique[2];
  char EventComment[52];
};
static_assert(sizeof(RevOneKeyEvent) == 74);
static_assert(offsetof(RevOneKeyEvent, EventComment) == 22);

struct RevOneLandmark {
  uint16_t LandmarkNumber;
  char LandmarkCodeText[2];
  int32_t LandmarkTime;
  int16_t RelatedEvent;
  int32_t LandmarkValue1;
  int32_t LandmarkValue2;
  uint16_t FiberCorrection;
  int32_t SheathMarkIn;
  int32_t SheathMarkOut;
  char SheathUnits[2];
  uint16_t ModeFieldDiameter;
  char LandmarkComment[52];
};
static_assert(sizeof(RevOneLandmark) == 84);
static_assert(offsetof(RevOneLandmark, LandmarkComment) == 32);
#pragma pack(pop)

// Key events: times, losses, reflectances and the six-character codes.
class RevOneKeyEventsBlock {
 public:
  int16_t EventCount = 0;
  std::vector<RevOneKeyEvent> Events;
  int32_t EndToEndLoss = 0;
  int32_t EndToEndStart = 0;
  int32_t EndToEndEnd = 0;
  uint16_t OpticalReturnLoss = 0;
  int32_t OrlStart = 0;
  int32_t OrlEnd = 0;

  // flag 1 turns the trace's out-of-range events into plain events. 1: no events to write.
  int16_t FromRecord(int32_t flag);
  int16_t ToRecord(EventRecord* table, uint16_t* countOut);
  // Other makers' values are repaired by the maker code of the file's marker.
  int16_t ReadBlock(RevOneInput& in, uint16_t revision, int32_t lastFileMakerCode);
  int16_t WriteBlock(std::FILE* stream, int32_t flag) const;
  uint32_t BlockSize() const;
  void Serialize(ByteSink& out, int32_t flag) const;
};

// Landmarks: named places and event comments.
class RevOneLnkParamsBlock {
 public:
  int16_t LandmarkCount = 0;
  std::vector<RevOneLandmark> Landmarks;

  int16_t FromRecord();  // 1: no landmarks to write
  int16_t ToRecord(int32_t lastLoadOrigin);
  int16_t ReadBlock(RevOneInput& in, uint16_t revision);
  int16_t WriteBlock(std::FILE* stream, int32_t flag) const;
  uint32_t BlockSize() const;
  void Serialize(ByteSink& out, int32_t flag) const;
};

struct RevOneDataPtsGroup {
  uint32_t GroupPoints = 0;
  uint16_t ScaleFactor = 1000;
  std::vector<uint16_t> Values;
};

// Samples, in groups with their own scale factors.
class RevOneDataPtsBlock {
 public:
  uint32_t TotalPoints = 0;
  int16_t GroupCount = 0;
  std::vector<RevOneDataPtsGroup> Groups;

  int16_t FromRecord();
  int16_t ToRecord(uint32_t inverted);
  int16_t ReadBlock(RevOneInput& in, uint16_t revision);
  int16_t WriteBlock(std::FILE* stream, int32_t flag) const;
  uint32_t BlockSize() const;
  void Serialize(ByteSink& out, int32_t flag) const;
};

}  // namespace ondrix
