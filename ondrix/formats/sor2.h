// Revision-2 (SR-4731 issue 2) trace files: Map, block codecs, reader and writer.
// Block writers append their bytes to a ByteWriter; block readers read from the file in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/scale.h"
#include "byte_io.h"
#include "core/record.h"
#include "codec.h"
#include "core/events.h"
#include "core/landmarks.h"

namespace ondrix {


#pragma pack(push, 1)
struct MapHeader {
  uint16_t Revision;
  uint32_t Size;
  int16_t Count;
};
static_assert(sizeof(MapHeader) == 8);

#pragma pack(pop)

constexpr int kMapEntries = 50;

// Writer state of the save under way on this thread, rebuilt by every revision-2 save.
extern thread_local MapEntry BlockDirectory[kMapEntries];
extern thread_local uint16_t RunningCrc;

// ---- Map ----
int16_t WriteMapRev2(ByteWriter& out, const MapEntry* entries, int16_t count);
int16_t ReadMapRev2(ByteReader& in, MapHeader* header, MapEntry entries[kMapEntries]);
// File offset of the named block (-1 none) and its revision (0 none); the last entry is never found.
int64_t MapBlockOffset(const char* name, const MapHeader* header, const MapEntry* entries);
uint16_t MapBlockRevision(const char* name, const MapHeader* header, const MapEntry* entries);
// True when the Map's count includes the Map itself (the standard's count), false when it counts
// only the blocks behind it (the library's earlier files).
bool MapCountsItself(const MapHeader* header, const MapEntry* entries);
// Where the last block the Map lists ends: the Map's size and the sizes of the entries that
// fill it (an entry read behind the Map, where the count includes the Map itself, is not one).
uint64_t MapExtent(const MapHeader* header, const MapEntry* entries);
// Map size of the named block, 0 when absent.
uint32_t MapBlockSize(const char* name, const MapHeader* header, const MapEntry* entries);

// ---- general and supplier blocks ----
int16_t WriteGenParamsRev2(ByteWriter& out);
int16_t ReadGenParamsRev2(ByteReader& in);
int16_t WriteSupParamsRev2(ByteWriter& out);
int16_t ReadSupParamsRev2(ByteReader& in);
// The user offset the general block is written with (100 ps): the horizontal offset as a time.
// The written event, marker and landmark times count from it.
int32_t WrittenUserOffsetTime();
// The distance unit the fixed block is written with: the file's for a trace read from one, else
// "mt"; and the user offset distance in it: the file's value while the horizontal offset is what
// the load made of it.
const char* DistanceUnitToWrite();
// Where the front panel lies in the written file (100 ps): the file's acquisition + front panel
// offset while the trace's start is what the load made of it and the file gave a front panel
// offset, else 0.
int32_t WrittenFrontPanelTime();
int32_t UserOffsetDistanceToWrite(int32_t horizontalOffset);
// Fibre type 652 and build condition "BC" (the number of averages is left as it is).
void ApplyGeneralDefaults();

// ---- fixed parameters ----
int16_t WriteFxdParamsRev2(ByteWriter& out);
int16_t ReadFxdParamsRev2(ByteReader& in);

// ---- key events and landmarks ----
int16_t WriteKeyEventsRev2(ByteWriter& out, CEventTableObj* events);
// Reads the block that in holds (from its start): 0; 1 when its count claims more events than
// the block holds, or the buffer cannot be had. At most 200 events are kept.
int16_t ReadKeyEventsRev2(ByteReader& in, uint16_t* count, CEventTableObj* events);
// The stored times (100 ps) of the reflective events of a key-event block (in holds the block).
std::vector<int32_t> ReflectiveEventTimesRev2(ByteReader in);
int16_t WriteLnkParamsRev2(ByteWriter& out, CLandmarkObj* landmarks, CEventTableObj* events);
int16_t ReadLnkParamsRev2(ByteReader& in, CLandmarkObj* landmarks, CEventTableObj* events);
// Nearest sample index of a position; 0 outside the scale or without a sample distance.
uint32_t PositionToIndexRounded(const CScaleObj& scale, int32_t position);

// ---- data points ----
int16_t WriteDataPtsRev2(ByteWriter& out);
int16_t ReadDataPtsRev2(ByteReader& in);

// ---- maker blocks ----
int16_t WriteMakerEventsRev2(ByteWriter& out, CEventTableObj* events);
int16_t ReadMakerEventsRev2(ByteReader& in, EventRecord* events, uint16_t count);
int16_t WriteThresholdRev2(ByteWriter& out);
int16_t ReadThresholdRev2(ByteReader& in);
int16_t WriteSpecialInfoRev2(ByteWriter& out);
int16_t ReadSpecialInfoRev2(ByteReader& in);

// ---- whole files ----
int16_t ReadSorRev2Buffer(const uint8_t* data, size_t size, const char* path, uint32_t ignoreCRC);
int16_t WriteSorRev2(const char* path);


}  // namespace ondrix
