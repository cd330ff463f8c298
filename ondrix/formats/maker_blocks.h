// The maker's "Threshold" and "DLExtended" trace-file blocks: bodies and conversion from and to
// the trace record. The codecs add the framing (Map entry, position in the file).
#pragma once

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <vector>

#include "byte_io.h"
#include "core/views.h"
#include "core/events.h"
#include "core/landmarks.h"

namespace ondrix {


#pragma pack(push, 1)
struct RawThresholdBlock {
  uint16_t EventNumber;  // position in the event table, from 1
  ThresholdSet A;        // the event's first set
  ThresholdSet B;        // zero
  ThresholdSet C;        // the event's second set
  ThresholdSet D;        // the event's third set
};
#pragma pack(pop)
static_assert(sizeof(RawThresholdBlock) == 34);

// "Threshold": the five common sets (stored 1, 2, 4, 3, 5) and the events' own sets.
class ThresholdFileBlock {
 public:
  int16_t FromRecord(CEventTableObj* events);  // 0, 1 on failure
  int16_t ToRecord(CEventTableObj* events);    // 0, 1 on failure
  void Build(ByteWriter& out, uint32_t flag) const;
  // 0; 1 when the stored record count does not fit in the bytes present.
  int16_t ReadBlock(ByteReader& in);
  uint32_t BlockSize() const { return 42 + 34 * uint32_t(records_.size()); }
  uint16_t BlockChecksum(uint16_t crc, uint32_t flag) const;

  const CommonThresholds& Common() const { return common_; }
  const std::vector<RawThresholdBlock>& Records() const { return records_; }

 private:
  CommonThresholds common_{};
  std::vector<RawThresholdBlock> records_;
};

// "DLExtended": pass/fail data, per-event flag sets, text slots, event markers, maker codes and
// splice-box names, each section present when its mask bit is set.
class ExtendedFileBlock {
 public:
  ExtendedFileBlock();

  int16_t FromRecord();  // 0, 104
  int16_t ToRecord();    // 0, 104
  void Build(ByteWriter& out, uint32_t flag);  // the block's bytes
  // 0; 3 when memory runs out; -1 for a bad block revision or a count above its array.
  int16_t ReadBlock(ByteReader& in);
  uint32_t BlockSize();  // recomputes the section sizes
  uint16_t BlockChecksum(uint16_t crc, uint32_t flag);

  uint16_t Mask() const { return mask_; }
  // The file maker code the block carries for the trace, 0 when it carries none.
  uint32_t CarriedMakerCode() const {
    uint32_t code = 0;
    if (mask_ & 0x40) std::memcpy(&code, codes_, sizeof code);
    return code;
  }
  uint16_t Revision() const { return revision_; }

  static constexpr uint16_t kNameSectionLimit = 54;  // index, 51 characters and the NUL

 private:
  uint16_t revision_ = 100;
  uint16_t mask_ = 0xFF;
  uint16_t option_ = 1;
  PassFailHeader passFail_{};
  std::vector<PassFailRowRecord> rows_;  // at most 100
  uint16_t rowCount_ = 0;
  CFlagSet128 flags_[3];
  uint16_t sizes_[8] = {};
  uint16_t eventCount_ = 0;
  uint16_t nameCount_ = 0;
  uint16_t nameSectionSize_ = 0;
  std::vector<uint8_t> rawNames_;  // read side
  DisplayBlock display_{};
  std::vector<int32_t> reflMarkers_;    // 3 per event
  std::vector<int32_t> spliceMarkers_;  // 4 per event
  std::vector<uint32_t> sampleIndex_;
  TextSlotArea slots_{};
  uint8_t codes_[12] = {};
  // Write side: the names and event indexes of the events with a splice box.
  std::vector<std::pair<uint16_t, std::vector<char>>> names_;
};

// The splice-box name field of an event: 52 bytes from SpliceBox to the end of the record.
constexpr size_t kSpliceNameField = sizeof(EventRecord) - offsetof(EventRecord, SpliceBox);
static_assert(kSpliceNameField == 52);
inline char* SpliceNameOf(EventRecord& e) {
  return reinterpret_cast<char*>(&e) + offsetof(EventRecord, SpliceBox);
}

}  // namespace ondrix
