// Conversions of the analysis: truncation toward zero that never overflows the target.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace ondrix {

constexpr double kLight = 299792458.0;

inline int32_t Trunc(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(x);
}

inline int64_t TruncWide(double x) {
  if (!(x == x)) return 0;
  if (x >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (x <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(x);
}

// A fitted or measured level held in a 16-bit sample: below 0 gives 0, above 65,535 gives 65,535.
inline int32_t ClampLevel(double x) {
  if (!(x >= 0.0)) return 0;
  if (x > 65535.0) return 65535;
  return static_cast<int32_t>(x);
}

}  // namespace ondrix
