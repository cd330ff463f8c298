/*
 * Clears and counts the current trace's event table in place, and finds the landmark that comments
 * an event.
 */
#include "sor1_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/views.h"

namespace ondrix {

void ClearEventStore() {
  TraceElement& el = *CDataObj().GetElement();
  // The cap keeps the clearing inside the table even if the stored count is too large.
  uint16_t count = std::min<uint16_t>(el.DataPoints.NumberOfEvents, kMaxEvents);
  std::memset(el.Events, 0, sizeof(EventRecord) * count);
  el.DataPoints.NumberOfEvents = 0;
}

void SetEventStoreCount(uint16_t count) {
  CDataObj().GetElement()->DataPoints.NumberOfEvents = std::min<uint16_t>(count, kMaxEvents);
}

int LandmarkNumberOfEvent(int32_t position, uint16_t i) {
  const TraceElement& el = *CDataObj().GetElement();
  int count = std::min<int>(el.DataPoints.NumberOfLandmarks, kMaxLandmarks);
  // Pulse widths below 1000 count as 1000, so a width of 500 gives a tolerance of 100000; the
  // distance must be smaller.
  int64_t tolerance = int64_t(std::max<uint16_t>(el.Parameters.PulseWidth, 1000)) * 100;
  int best = -1;
  int64_t bestDistance = 0x7FFFFFFF;
  for (int j = 0; j < count; ++j) {
    int64_t d = std::llabs(int64_t(position) - el.Landmarks[j].Position);
    if (d < bestDistance) {
      bestDistance = d;
      best = j;
    }
  }
  if (best < 0 || bestDistance >= tolerance || el.Landmarks[best].LinkedEvent != int16_t(i))
    return 0;
  // The nearest landmark only confirms the link. The number returned is that of the first landmark
  // linked to i, possibly another one.
  for (int j = 0; j < count; ++j)
    if (el.Landmarks[j].LinkedEvent == int16_t(i)) return j + 1;
  return 0;
}

}  // namespace ondrix
