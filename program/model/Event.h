// The program's copy of one entry (event or landmark) of a trace's merged event table.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace kalviro {

class CKLFile;

struct CEvent {
  int16_t landmarkNumber = 0;
  int16_t eventNumber = 0;
  int16_t tableIndex = -1;
  int16_t type = 0;               // 1 reflective, 2 non-reflective, 3 landmark, 4 end, 5 out of range
  int32_t position = -1;          // mm
  int32_t distanceFromPrevious = -1;
  int32_t distanceToEnd = -1;
  int32_t landmarkValue1 = 0, landmarkValue2 = 0;
  int16_t attenuation = 0;
  int16_t insertionLoss = 0;
  int32_t cumulativeLoss = 0;
  int32_t reflectance = 0;
  int16_t flags = 0;
  std::string reference;          // UTF-8
  std::string spliceBox;          // UTF-8
  std::array<int32_t, 7> markers{};  // three reflectance, then four splice sub-markers
  int32_t shownNumber = 0;
  int16_t passFailMarks = 0;      // bit 0 loss or gain limit failed, bit 1 reflectance
  CKLFile* owner = nullptr;
};

} // namespace kalviro
