// Revision-1 trace files: the shared conventions (texts, optional block names, the Map) and the
// in-memory holders of the standard blocks. Every holder builds its bytes once into a
// ByteWriter; the writer checksums and writes those bytes, so the two cannot disagree. Readers
// work on the file held in memory and bound every count by the bytes the file still has.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_io.h"
#include "codec.h"
#include "core/events.h"
#include "core/landmarks.h"
#include "core/record.h"

namespace ondrix {

// Library-wide values of the last revision-1 read (they steer later conversions).
extern thread_local int32_t LastUnitsCode;  // 0 metres, 1 feet, 2 miles
extern thread_local uint16_t LastKeyEventsRevision;

// Block names, in the library's fixed order.
enum RevOneBlock : int {
  kRevOneMap, kRevOneGenParams, kRevOneFxdParams, kRevOneSupParams, kRevOneKeyEvents,
  kRevOneLnkParams, kRevOneDataPts, kRevOneCksum, kRevOneDLEvent, kRevOneDLSpecialInfo,
  kRevOneThreshold, kRevOneDLExtended
};
extern const char* const RevOneBlockNameTable[12];

// The block's name and its NUL, written only in the named layout (flag 0).
inline void PutBlockName(ByteWriter& out, int32_t flag, RevOneBlock block) {
  if (flag == 0) out.PutCString(RevOneBlockNameTable[block]);
}

void CopyBoundedText(char* dest, const char* src, uint16_t n);
// Odd-length rule: a text of even length gets a trailing blank, so text and NUL take an even
// number of bytes. src is a field of srcSize bytes, possibly without terminator.
void OddLengthText(char* dest, size_t destSize, const char* src, size_t srcSize);

class RevOneMapBlock {
 public:
  uint16_t Revision = 100;
  uint32_t Size = 0;
  uint16_t Count = 0;
  std::vector<MapEntry> Entries;  // Count - 1 of them

  // From the entries of the blocks behind the Map: revision 100, count n + 1.
  int16_t Build(const MapEntry* entries, uint16_t n);
  uint16_t ComputeSize() const;
  int32_t FindOffset(const char* name, uint16_t n) const;
  uint16_t FindRevision(const char* name, uint16_t n) const;
  uint32_t FindSize(const char* name, uint16_t n) const;  // 0 when no entry matches
  // The named layout's Map: revision 110 and a size that counts the name.
  void UseNamedLayout();
  int16_t ReadBlock(ByteReader& in);  // 0, or 1 for a bad count or entry
  // The bytes of the block; flag 0 puts the name first.
  void Build(ByteWriter& out, int32_t flag) const;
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
  int16_t ReadBlock(ByteReader& in, uint16_t revision);
  uint32_t BlockSize() const;
  void Build(ByteWriter& out, int32_t flag) const;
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
  int16_t ReadBlock(ByteReader& in, uint16_t revision);
  void Build(ByteWriter& out, int32_t flag) const;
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
  int16_t ReadBlock(ByteReader& in, uint16_t revision);
  uint32_t BlockSize() const;
  void Build(ByteWriter& out, int32_t flag) const;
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
  int16_t FromRecord(CEventTableObj* events, int32_t flag);
  int16_t ToRecord(EventRecord* table, uint16_t* countOut, CEventTableObj* events);
  // Other makers' values are repaired by the maker code of the file's marker.
  int16_t ReadBlock(ByteReader& in, uint16_t revision, int32_t lastFileMakerCode);
  uint32_t BlockSize() const;
  void Build(ByteWriter& out, int32_t flag) const;
};

// Landmarks: named places and event comments.
class RevOneLnkParamsBlock {
 public:
  int16_t LandmarkCount = 0;
  std::vector<RevOneLandmark> Landmarks;

  int16_t FromRecord(CLandmarkObj* landmarks);  // 1: no landmarks to write
  int16_t ToRecord(CLandmarkObj* landmarks, CEventTableObj* events, int32_t lastLoadOrigin);
  int16_t ReadBlock(ByteReader& in, uint16_t revision);
  uint32_t BlockSize() const;
  void Build(ByteWriter& out, int32_t flag) const;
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
  int16_t ReadBlock(ByteReader& in, uint16_t revision);
  uint32_t BlockSize() const;
  void Build(ByteWriter& out, int32_t flag) const;
};

}  // namespace ondrix
