/*
 * Converts the display block to and from its 52-byte file form. Ten marker words shrink to 16 bits
 * each in bytes 0 to 19, and the tail from ZoomA on is copied as it is to byte 20. Both directions
 * must keep the same word order.
 */
#include "special_info.h"

#include <cstring>

namespace ondrix {

// The copies from ZoomA run through to the end of the struct, so its tail must stay exactly 32
// bytes.
static_assert(sizeof(DisplayBlock) - offsetof(DisplayBlock, ZoomA) == 32);

void DisplayToFileForm(const DisplayBlock& in, uint8_t out[kDisplayFileForm]) {
  uint32_t words[10] = {in.MarkerA,         in.MarkerB,         in.MarkerActive,
                        in.SpliceMarkers[0], in.SpliceMarkers[1], in.SpliceMarkers[2],
                        in.SpliceMarkers[3], in.ReflMarkers[0],   in.ReflMarkers[1],
                        in.ReflMarkers[2]};
  for (int i = 0; i < 10; ++i) {
    uint16_t low = static_cast<uint16_t>(words[i]);
    std::memcpy(out + 2 * i, &low, 2);
  }
  std::memcpy(out + 20, &in.ZoomA, 32);
}

void DisplayFromFileForm(const uint8_t in[kDisplayFileForm], DisplayBlock* out) {
  uint32_t words[10];
  for (int i = 0; i < 10; ++i) {
    uint16_t low;
    std::memcpy(&low, in + 2 * i, 2);
    // The upper 16 bits come back as zero.
    words[i] = low;
  }
  out->MarkerA = words[0];
  out->MarkerB = words[1];
  out->MarkerActive = words[2];
  for (int k = 0; k < 4; ++k) out->SpliceMarkers[k] = words[3 + k];
  for (int k = 0; k < 3; ++k) out->ReflMarkers[k] = words[7 + k];
  std::memcpy(&out->ZoomA, in + 20, 32);
}

}  // namespace ondrix
