/*
 * Keeps a trace's landmarks as a packed array sorted by position, with the count held apart in the
 * data points header. Inserting and deleting shift the records after the place concerned and then
 * update the count, so the records in use always start at index 0. Views hold no copy: they work
 * directly on the element of their record. The ascending order matters outside too, since
 * LoadLandmarks stops matching at the first larger position.
 */
#include "core/landmarks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ondrix {

size_t LandmarkTextLength(const char (&text)[kLandmarkTextSize]) {
  return strnlen(text, kLandmarkTextSize);
}

// A text of 52 bytes or more fills the field without a terminator, so read it back through
// LandmarkTextLength. Null clears the field. The text must not lie inside the field, which is
// zeroed before the copy.
void SetLandmarkText(char (&field)[kLandmarkTextSize], const char* text) {
  size_t n = text ? strnlen(text, kLandmarkTextSize) : 0;
  std::memset(field, 0, kLandmarkTextSize);
  if (n) std::memcpy(field, text, n);
}

// The cast picks the element-index constructor; a plain 0 would convert to a record pointer just
// as well.
CLandmarkObj::CLandmarkObj() : CDataObj(int16_t(0)) { ZeroWhenEmpty(); }

CLandmarkObj::CLandmarkObj(TraceRecord* record) : CDataObj(record) { ZeroWhenEmpty(); }

// Merely constructing a view can therefore write to the record: with a count of 0, leftovers in
// the array are wiped.
void CLandmarkObj::ZeroWhenEmpty() {
  if (element_->DataPoints.NumberOfLandmarks == 0)
    std::memset(element_->Landmarks, 0, sizeof element_->Landmarks);
}

uint16_t CLandmarkObj::GetNumberOfLandmarks(int16_t) const {
  return std::min<uint16_t>(element_->DataPoints.NumberOfLandmarks, kMaxLandmarks);
}

// Changes the count alone; the records themselves are neither cleared nor sorted.
int16_t CLandmarkObj::SetNumberOfLandmarks(uint16_t count, int16_t) {
  element_->DataPoints.NumberOfLandmarks = std::min<uint16_t>(count, kMaxLandmarks);
  return 0;
}

int16_t CLandmarkObj::GetLandmark(uint16_t n, LandmarkRecord* out, int16_t) const {
  uint16_t count = GetNumberOfLandmarks();
  if (n < count) {
    *out = element_->Landmarks[n];
    return 0;
  }
  if (count)
    *out = element_->Landmarks[count - 1];
  else
    *out = LandmarkRecord{};
  return 1;
}

// The search stops at the first position not below the new one, so a new landmark goes before
// others at the same position: inserting 200 into 100, 200, 300 puts it at index 1. A full store
// returns 1 unchanged. The caller's two values and code are overwritten.
int16_t CLandmarkObj::InsertLandmark(LandmarkRecord record) {
  if (element_->DataPoints.NumberOfLandmarks >= kMaxLandmarks) return 1;
  uint16_t count = GetNumberOfLandmarks();
  LandmarkRecord* l = element_->Landmarks;
  uint16_t place = 0;
  while (place < count && l[place].Position < record.Position) ++place;
  if (place < count) std::memmove(l + place + 1, l + place, size_t(count - place) * sizeof *l);
  record.LandmarkValue1 = 0;
  record.LandmarkValue2 = 0;
  record.LandmarkCode[0] = 'O';
  record.LandmarkCode[1] = 'T';
  l[place] = record;
  element_->DataPoints.NumberOfLandmarks = uint16_t(count + 1);
  return 0;
}

int16_t CLandmarkObj::DeleteLandmark(uint16_t n) {
  uint16_t count = GetNumberOfLandmarks();
  if (n >= count) return 1;
  LandmarkRecord* l = element_->Landmarks;
  // With 5 landmarks and n = 1, three records move down and index 4 is zeroed.
  std::memmove(l + n, l + n + 1, size_t(count - n - 1) * sizeof *l);
  std::memset(l + count - 1, 0, sizeof *l);
  element_->DataPoints.NumberOfLandmarks = uint16_t(count - 1);
  return 0;
}

void CLandmarkObj::RemoveEventComments(int16_t first, int16_t count) {
  LandmarkRecord* l = element_->Landmarks;
  // Runs backwards because DeleteLandmark moves later records down, and those have been handled
  // already. With first 3 and count 2, links 3 and 4 are deleted and link 7 becomes 5.
  for (int i = int(GetNumberOfLandmarks()) - 1; i >= 0; --i) {
    const int32_t linked = l[i].LinkedEvent;
    // With first at 0 or above, this also skips free landmarks, whose link is -1.
    if (linked < first) continue;
    if (linked < int32_t(first) + count)
      DeleteLandmark(uint16_t(i));
    else
      l[i].LinkedEvent = int16_t(linked - count);
  }
}

int16_t CLandmarkObj::DeleteLandmarkAtPosition(int32_t position) {
  uint16_t count = GetNumberOfLandmarks();
  for (uint16_t i = 0; i < count; ++i)
    if (element_->Landmarks[i].Position == position) return DeleteLandmark(i);
  return 1;
}

int16_t CLandmarkObj::FindNearestLandmark(int32_t position, LandmarkRecord* out) const {
  uint16_t count = GetNumberOfLandmarks();
  // The reach is 100 times the pulse width, which counts as at least 1000: a width of 500 gives
  // 100000, 2500 gives 250000. A landmark exactly that far away is refused.
  int64_t tolerance = int64_t(std::max<uint16_t>(element_->Parameters.PulseWidth, 1000)) * 100;
  int64_t best = 0x7FFFFFFF;
  int bestIndex = -1;
  for (uint16_t i = 0; i < count; ++i) {
    // Widened to 64 bits, as the difference of two int32 positions can overflow. On a tie the
    // earlier landmark wins.
    int64_t d = std::llabs(int64_t(position) - element_->Landmarks[i].Position);
    if (d < best) {
      best = d;
      bestIndex = i;
    }
  }
  if (bestIndex < 0 || best >= tolerance) return 1;
  *out = element_->Landmarks[bestIndex];
  return 0;
}

}  // namespace ondrix
