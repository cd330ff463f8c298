// The event and landmark areas of the current element, as the trace-file codecs use them.
// These carry the store operations the codecs need until the shared event and landmark stores
// take their place; names and behaviour follow those stores.
#pragma once

#include <cstdint>

#include "core/views.h"

namespace ondrix::filestore {

class CEventTableObj : public CDataObj {
 public:
  CEventTableObj();  // zeroes the whole array when the count is 0

  uint16_t GetNumberOfEvents(int16_t = -1) const { return element_->DataPoints.NumberOfEvents; }
  int16_t SetNumberOfEvents(uint16_t n, int16_t = -1);
  EventRecord* GetEvents(int16_t = -1) const { return element_->Events; }
  uint16_t GetCurrentEvent(int16_t = -1) const;
  int16_t SetCurrentEvent(uint16_t index, int16_t = -1);
  // The current event, or an empty record with code 9 when there is none.
  int16_t GetCurrentEventRecord(EventRecord* out, int16_t = -1) const;
  int16_t Clear();
};

class CLandmarkObj : public CDataObj {
 public:
  CLandmarkObj();  // zeroes the whole array when the count is 0

  uint16_t GetNumberOfLandmarks(int16_t = -1) const { return element_->DataPoints.NumberOfLandmarks; }
  int16_t SetNumberOfLandmarks(uint16_t n, int16_t = -1);
  LandmarkRecord* GetLandmarks(int16_t = -1) const { return element_->Landmarks; }
  // The landmark nearest to the position within max(pulse width, 1000) x 100; 0 found, 1 none.
  int16_t FindNearestLandmark(int32_t position, LandmarkRecord* out) const;
};

}  // namespace ondrix::filestore
