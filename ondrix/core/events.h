// The event store: at most 200 events of a trace element in ascending position order, with the
// event count and the current-event cursor kept in the element's sample header.
#pragma once

#include <cstdint>

#include "core/record.h"
#include "core/views.h"

namespace ondrix {

// Event codes of EventRecord::Code.
enum EventCode : uint32_t {
  kCodeNotSet = 0,
  kCodeBenchNonReflective = 1,  // from the bench instrument's native file
  kCodeLoss = 2,
  kCodeGain = 3,
  kCodeNonReflective = 4,
  kCodeReflective = 5,
  kCodeBenchLandmark = 6,
  kCodeEnd = 7,
  kCodeOutOfRange = 8,
  kCodeNone = 9,  // the empty record a lookup returns when there is no such event
};

// A loss or a gain: a step of the backscatter level.
inline bool IsStep(uint32_t code) { return code == kCodeLoss || code == kCodeGain; }

// Bits of EventRecord::Flags.
enum EventFlag : uint32_t {
  kFlagAdded = 0x1,
  kFlagModified = 0x2,
  kFlagDeleted = 0x4,
  kFlagHandEdits = 0x7,  // the three above form one group
  kFlagFiberEnd = 0x8,
  kFlagOutOfRange = 0x10,
  kFlagDetected = 0x20,
  kFlagReflectiveMeasure = 0x40,
  kFlagOwnThresholds = 0x80,
  kFlagSaturated = 0x100,
  kFlagTestMark = 0x800,
  kFlagSpliceBox = 0x1000,
};
// Added or changed by hand since the trace was measured or loaded.
inline bool IsHandEdited(uint32_t flags) { return (flags & (kFlagAdded | kFlagModified)) != 0; }


constexpr uint16_t kNoCurrentEvent = 0xFFFF;

// Element arguments accept 0 and -1 (the record holds one element). Results: 0 success, 1 refused.
class CEventTableObj : public CDataObj {
 public:
  CEventTableObj();
  explicit CEventTableObj(TraceRecord* record);

  // The stored count, never more than the 200 records of the array.
  uint16_t GetNumberOfEvents(int16_t idx = -1) const;
  int16_t SetNumberOfEvents(uint16_t count, int16_t idx = -1);
  EventRecord* GetEvents(int16_t idx = -1) const { return element_->Events; }
  uint16_t GetCurrentEvent(int16_t idx = -1) const;
  int16_t SetCurrentEvent(uint16_t index, int16_t idx = -1);
  int16_t GetCurrentEventRecord(EventRecord* out, int16_t idx = -1) const;
  int16_t SelectEventByRecord(const EventRecord* record, int16_t idx = -1);
  uint16_t FindNearestEventIndex(int32_t position) const;
  // Inserts in position order, marks the event added by hand and re-measures all events
  // (measure false leaves the measuring to the caller, who stores a whole table).
  int16_t InsertEvent(const EventRecord& record, bool measure = true);
  // Turns event n into the fibre end and drops the events behind it with their comments.
  int16_t DeclareEnd(uint16_t n);
  int16_t StoreEvents(const EventRecord* source, uint16_t count, EventRecord* destination,
                      int16_t idx = -1);
  int16_t Clear();

  // Removes event n (0-based): later events move down, the freed last record is zeroed.
  int16_t DeleteEvent(uint16_t n);
  // Index of the first event exactly at the position, -1 when there is none.
  int32_t FindEventAtPosition(int32_t position) const;

 private:
  void ZeroWhenEmpty();
};

// Empty record of a failed lookup.
EventRecord NoEventRecord();

}  // namespace ondrix
