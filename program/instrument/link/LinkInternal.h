// What the link's own sources share: the usual request settings and the record check.
#pragma once
#include <cstdint>

#include "instrument/link/OtdrLink.h"

namespace kalviro::link_detail {

constexpr uint32_t kAttempts = 3;
constexpr int32_t kFirstMs = 3000;  // wait for an answer's first byte
constexpr int32_t kGapMs = 1000;    // wait between its pieces

inline bool Usable(const OtdrLink* link) {
  return link && link->transport && link->state && link->identity;
}

} // namespace kalviro::link_detail
