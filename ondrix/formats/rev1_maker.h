// The maker's "DLEvent" block of revision-1 files (sample indexes, cumulative losses, codes and
// markers of the events) and the hardware defaults of older own files.
#pragma once

#include <cstdint>
#include <vector>

#include "core/record.h"
#include "sor1_blocks.h"

namespace ondrix {

#pragma pack(push, 1)
struct EventFileRecord {
  uint32_t SampleIndex;  // the position (1e-6 km) in blocks older than revision 221
  uint32_t CumulativeLoss;
  uint16_t Code;
  uint32_t ReflMarkers[3];
  uint32_t SpliceMarkers[4];
};
static_assert(sizeof(EventFileRecord) == 38);
#pragma pack(pop)

constexpr size_t kEventFileRecordBytes = 24;

// 24-byte file form: marker indexes keep their low 16 bits.
void EventToFileForm(const EventFileRecord& in, uint8_t out[kEventFileRecordBytes]);
void EventFromFileForm(const uint8_t in[kEventFileRecordBytes], EventFileRecord* out);

// A marker index read back from its low 16 bits: on a trace longer than 65,536 samples the
// high bits are those that put it nearest to the event's own sample index.
uint32_t WidenMarkerIndex(uint16_t low, int64_t eventIndex, uint32_t points);

class EventFileBlock {
 public:
  uint16_t Count = 0;
  std::vector<EventFileRecord> Records;

  // 0; 1 when the trace has no events (the block is left out).
  int16_t FromRecord();
  uint32_t BlockSize() const { return 2 + uint32_t(kEventFileRecordBytes) * Count; }
  void Build(ByteWriter& out, int32_t flag) const;
  // 0; 99 when the records announced are not in the file.
  int16_t ReadBlock(ByteReader& in);
  // Restores codes, sample indexes, losses and markers of the events read from the key-event
  // block, then fits the attenuation of a last event stored without one.
  int16_t ToRecord(EventRecord* events, uint16_t eventCount, uint32_t isRevision221);
};

// Analysis mode by optimisation (1..4; any other value counts as 1) and range class (0..8).
uint16_t AnalysisModeFor(int optimization, int rangeClass);
// Range class of a stop position: 0 up to 2 km, doubling up to 7 (256 km), 8 above.
int RangeClassOf(uint32_t stop);

// Fills the analysis defaults of the hardware block of an older own file.
void RecomputeHardwareDefaults();

// The attenuation of a last event that was stored without one, fitted behind it.
void RepairLastEventAttenuation(EventRecord* events, uint16_t eventCount);

}  // namespace ondrix
