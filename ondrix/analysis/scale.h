// Distance scale: sample index <-> position across up to 20 refractive sections.
#pragma once

#include <cstdint>

#include "core/record.h"

namespace ondrix {

class CScaleObj {
 public:
  CScaleObj();

  void Init(int32_t start, int32_t end, int32_t points, const RefractiveSection* sections);
  // Fills the scale from the current record's element.
  void InitFromElement(const TraceElement& element);

  uint16_t FindSectionByPosition(int32_t position) const;
  uint16_t FindSectionByIndex(int32_t index) const;
  // 0x80000000 (INT32_MIN) when the index is not below the number of points.
  int32_t IndexToPosition(int32_t index) const;
  // 1 converted, 0 refused (index 0): outside the range or a section without sample distance.
  int16_t PositionToIndex(int32_t position, uint32_t* index) const;

  int16_t SetCurrentIndex(int32_t index);
  int32_t StepAndGetPosition();
  uint16_t GetDistWhole() const { return static_cast<uint16_t>(DistWhole); }
  int32_t GetCurrentPosition();

  int32_t GetPoints() const { return Points; }
  uint16_t GetSectionCount() const { return SectionCount; }

 private:
  void CacheSection(int k);

  uint32_t CurrentIndex;
  uint16_t CurrentSection;
  uint16_t SectionCount;
  int32_t StartPos;
  uint32_t EndPos;
  int32_t Points;
  RefractiveSection Sections[kMaxSections];
  RefractiveSection Terminator;
  uint32_t DistWhole;
  uint32_t DistFraction;
  uint16_t CurSectionStartIndex;
  uint32_t CurSectionStartPos;
  int16_t NextSectionStartIndex;
};

constexpr int32_t kNoPosition = INT32_MIN;

}  // namespace ondrix
