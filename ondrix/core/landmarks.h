// The landmark store: at most 100 landmarks of a trace element in ascending order of their
// stored position. A landmark is free (LinkedEvent -1) or the comment of an event.
#pragma once

#include <cstdint>

#include "core/record.h"
#include "core/views.h"

namespace ondrix {

constexpr int kLandmarkTextSize = 52;

// Length of a landmark text: the field may be filled without a terminator.
size_t LandmarkTextLength(const char (&text)[kLandmarkTextSize]);
// Copies at most 52 bytes of text into the field and zero-fills the rest.
void SetLandmarkText(char (&field)[kLandmarkTextSize], const char* text);

// Element arguments accept 0 and -1. Results: 0 success, 1 refused.
class CLandmarkObj : public CDataObj {
 public:
  CLandmarkObj();
  explicit CLandmarkObj(TraceRecord* record);

  // The stored count, never more than the 100 records of the array.
  uint16_t GetNumberOfLandmarks(int16_t idx = -1) const;
  int16_t SetNumberOfLandmarks(uint16_t count, int16_t idx = -1);
  LandmarkRecord* GetLandmarks(int16_t idx = -1) const { return element_->Landmarks; }
  // Landmark n; beyond the count the last one (or a zeroed record when there is none) and 1.
  int16_t GetLandmark(uint16_t n, LandmarkRecord* out, int16_t idx = -1) const;
  int16_t InsertLandmark(LandmarkRecord record);
  int16_t DeleteLandmarkAtPosition(int32_t position);
  int16_t FindNearestLandmark(int32_t position, LandmarkRecord* out) const;

  // Removes landmark n (0-based): later ones move down, the freed last record is zeroed.
  int16_t DeleteLandmark(uint16_t n);
  // Events first .. first + count - 1 are gone from the event store: their comments go with them
  // and the comments of later events follow their events down. Free landmarks stay.
  void RemoveEventComments(int16_t first, int16_t count);

 private:
  void ZeroWhenEmpty();
};

}  // namespace ondrix
