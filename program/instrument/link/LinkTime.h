// Waits of the link in nominal milliseconds, run on the program's one clock (scaled by
// OTDR_TIME_SCALE in tests).
#pragma once
#include <cstdint>

#include "otdr/io/clock.h"

namespace kalviro {

// A nominal time-out as real milliseconds for a system call; at least 1 for a positive one.
inline uint32_t RealTimeoutMs(int32_t nominalMs) {
  if (nominalMs <= 0) return 0;
  const auto us = otdr::io::realDuration(nominalMs).count();
  const int64_t ms = (us + 999) / 1000;
  return ms < 1 ? 1u : static_cast<uint32_t>(ms);
}

} // namespace kalviro
