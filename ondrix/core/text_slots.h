// Small tagged texts kept with a trace (kinds 1..6, one slot each, stored without gaps).
#pragma once

#include <cstdint>

#include "record.h"

namespace ondrix {

// Length of the stored text, or -1 (null arguments, bad kind, no slot of that kind).
// Copies at most min(size, 255) bytes and always terminates the output.
int16_t GetTextSlot(const TraceRecord* record, int kind, char* out, int size);
// Stores (at most 255 bytes and a terminator) and returns the length; a null text removes the
// slot (0, or -1 when there is none).
int16_t SetTextSlot(TraceRecord* record, int kind, const char* text);

}  // namespace ondrix
