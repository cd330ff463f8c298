// The maker's special-information block: the compact 52-byte display form shared by every
// form of the block.
#pragma once

#include <cstdint>

#include "core/record.h"

namespace ondrix {

constexpr size_t kDisplayFileForm = 52;

// Marker indexes travel as their low 16 bits; the last 32 bytes (zoom states, flags) unchanged.
void DisplayToFileForm(const DisplayBlock& in, uint8_t out[kDisplayFileForm]);
void DisplayFromFileForm(const uint8_t in[kDisplayFileForm], DisplayBlock* out);

}  // namespace ondrix
