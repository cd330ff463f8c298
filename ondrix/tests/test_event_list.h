// Reading a scan's event list in tests.
#pragma once

#include <cstdint>
#include <vector>

#include "core/record.h"

// Where the list places the fibre end, as a sample index; -1: no end.
inline int32_t EndIndex(const std::vector<ondrix::EventRecord>& events) {
  for (const ondrix::EventRecord& e : events)
    if (e.Code == 7) return e.SampleIndex;
  return -1;
}
