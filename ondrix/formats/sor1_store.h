// The few event and landmark table operations the revision-1 blocks need.
#pragma once

#include <cstdint>

namespace ondrix {

// Zeroes the stored events of the current trace and sets the count to 0.
void ClearEventStore();
void SetEventStoreCount(uint16_t count);
// 1-based number of the landmark that is the comment of event i, found as the landmark nearest
// to the event's position within the pulse tolerance; 0 when there is none.
int LandmarkNumberOfEvent(int32_t position, uint16_t i);

}  // namespace ondrix
