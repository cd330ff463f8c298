/*
 * Manages the event and landmark tables inside the trace element, with their counts and the
 * current event. The setters store counts unchecked, so clearing and searching cap them at the
 * array sizes.
 */
#include "store_access.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ondrix::filestore {

CEventTableObj::CEventTableObj() {
  // An empty table is wiped on construction, so no old records show through when events are added.
  if (element_->DataPoints.NumberOfEvents == 0) std::memset(element_->Events, 0, sizeof element_->Events);
}

int16_t CEventTableObj::SetNumberOfEvents(uint16_t n, int16_t) {
  element_->DataPoints.NumberOfEvents = n;
  return 0;
}

uint16_t CEventTableObj::GetCurrentEvent(int16_t) const {
  uint16_t c = element_->DataPoints.CurrentEvent;
  // An index equal to the count is let through: with 5 events, 5 is returned but 6 gives 0xFFFF,
  // the value for no current event.
  return c > element_->DataPoints.NumberOfEvents ? uint16_t(0xFFFF) : c;
}

int16_t CEventTableObj::SetCurrentEvent(uint16_t index, int16_t) {
  if (index != 0xFFFF && index > element_->DataPoints.NumberOfEvents) return 1;
  element_->DataPoints.CurrentEvent = index;
  return 0;
}

int16_t CEventTableObj::GetCurrentEventRecord(EventRecord* out, int16_t) const {
  uint16_t c = GetCurrentEvent();
  // Without a valid current event the caller gets a zeroed record with code 9, and still a return
  // of 0.
  if (c == 0xFFFF || c >= element_->DataPoints.NumberOfEvents) {
    std::memset(out, 0, sizeof *out);
    out->Code = 9;
    return 0;
  }
  *out = element_->Events[c];
  return 0;
}

int16_t CEventTableObj::Clear() {
  uint16_t n = std::min<uint16_t>(element_->DataPoints.NumberOfEvents, kMaxEvents);
  std::memset(element_->Events, 0, sizeof(EventRecord) * n);
  element_->DataPoints.NumberOfEvents = 0;
  return 0;
}

CLandmarkObj::CLandmarkObj() {
  if (element_->DataPoints.NumberOfLandmarks == 0)
    std::memset(element_->Landmarks, 0, sizeof element_->Landmarks);
}

int16_t CLandmarkObj::SetNumberOfLandmarks(uint16_t n, int16_t) {
  element_->DataPoints.NumberOfLandmarks = n;
  return 0;
}

int16_t CLandmarkObj::FindNearestLandmark(int32_t position, LandmarkRecord* out) const {
  int n = std::min<int>(element_->DataPoints.NumberOfLandmarks, kMaxLandmarks);
  // The pulse width counts as at least 1000, so the tolerance is 100000 or more. A landmark
  // exactly that far away is refused, and of two equally near the first wins.
  int64_t tolerance = int64_t(std::max<uint16_t>(element_->Parameters.PulseWidth, 1000)) * 100;
  int64_t best = 0x7FFFFFFF;
  int found = -1;
  for (int i = 0; i < n; ++i) {
    int64_t d = std::llabs(int64_t(position) - element_->Landmarks[i].Position);
    if (d < best) {
      best = d;
      found = i;
    }
  }
  if (found < 0 || best >= tolerance) return 1;
  *out = element_->Landmarks[found];
  return 0;
}

}  // namespace ondrix::filestore
