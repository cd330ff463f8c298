/*
 * Keeps short texts in a record's slot area, each found by a numeric kind held in a parallel tag
 * array. Used slots stay packed at the front, and both the lookup and the removal depend on that.
 */
#include "text_slots.h"

#include <cstring>

namespace ondrix {
namespace {

int FindSlot(const TextSlotArea& area, int kind) {
  // The count is capped before use, so a record with an oversized count cannot lead the search
  // past the arrays.
  uint32_t count = area.Count > kTextSlots ? kTextSlots : area.Count;
  for (uint32_t i = 0; i < count; ++i) {
    if (area.Tags[i] == 0) break;
    if (area.Tags[i] == kind) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

int16_t GetTextSlot(const TraceRecord* record, int kind, char* out, int size) {
  if (!record || !out || size < 1 || kind < 1 || kind > 6) return -1;
  const TextSlotArea& area = record->Element.TextSlots;
  int slot = FindSlot(area, kind);
  if (slot < 0) return -1;
  size_t n = strnlen(area.Slots[slot], kTextSlotSize - 1);
  if (n > size_t(size) - 1) n = size_t(size) - 1;
  std::memcpy(out, area.Slots[slot], n);
  out[n] = '\0';
  // The length returned is that of the copy, after any shortening to the caller's buffer.
  return static_cast<int16_t>(n);
}

int16_t SetTextSlot(TraceRecord* record, int kind, const char* text) {
  if (!record || kind < 1 || kind > 6) return -1;
  TextSlotArea& area = record->Element.TextSlots;
  if (area.Count > kTextSlots) area.Count = kTextSlots;
  int slot = FindSlot(area, kind);
  if (!text) {
    if (slot < 0) return -1;
    // Later slots move down to close the gap: removing slot 0 of three moves 1 to 0 and 2 to 1,
    // then clears slot 2.
    uint32_t last = area.Count - 1;
    for (uint32_t i = uint32_t(slot); i < last; ++i) {
      std::memcpy(area.Slots[i], area.Slots[i + 1], kTextSlotSize);
      area.Tags[i] = area.Tags[i + 1];
    }
    std::memset(area.Slots[last], 0, kTextSlotSize);
    area.Tags[last] = 0;
    area.Count = last;
    return 0;
  }
  if (slot < 0) {
    if (area.Count >= kTextSlots) return -1;
    slot = static_cast<int>(area.Count++);
    area.Tags[slot] = static_cast<uint16_t>(kind);
  }
  // Keep a terminator inside the slot so readers never run past it.
  size_t n = strnlen(text, kTextSlotSize - 1);
  std::memset(area.Slots[slot], 0, kTextSlotSize);
  std::memcpy(area.Slots[slot], text, n);
  return static_cast<int16_t>(n);
}

}  // namespace ondrix
