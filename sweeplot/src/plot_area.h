/*
 * Keeps each axis as a base value and an amount per division, next to the pixel rectangle that
 * SetRect derives. The conversions compute from these fields on each call, so a changed scale
 * takes effect at once. Drawing goes from sample to position to pixel and the mouse rules lead
 * back. A zero span or size gives a fixed result instead of a division by zero.
 */
#pragma once
// Scaling record of the plot: maps positions (1e-6 km) and levels (1/1000 dB) to pixels and back.

#include "dc.h"

#include <cstdint>

namespace sweeplot {

// double -> int32 truncating toward zero, held inside the int32 range.
inline int32_t Trunc32(double v) {
  // NaN is the one value unequal to itself. The checks come first because casting an out-of-range
  // double is undefined.
  if (!(v == v)) return 0;
  if (v > 2147483647.0) return 2147483647;
  if (v < -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

struct PlotArea {
  Rect bounds;  // deflated by the margin
  int32_t left = 1;
  int32_t bottom = 1;
  double width = 10.0;
  int32_t height = 100;
  double distanceDivisions = 10.0;
  int32_t levelDivisions = 10;
  int32_t margin = 8;
  int32_t levelBase = 0;
  int32_t levelPerDivision = 5000;
  int32_t distanceBase = 1;
  double distancePerDivision = 50000000.0;
  int32_t sampleDistance = 100;
  int32_t startPosition = 1;
  int32_t verticalOffset = 0;

  void Init() { *this = PlotArea(); }
  void SetRect(const Rect& r) {
    // Uses the current margin, so a new margin needs another SetRect.
    bounds = r.Inflated(-margin, -margin);
    left = bounds.left;
    bottom = bounds.bottom;
    width = double(bounds.right - left);
    height = bounds.bottom - bounds.top;
  }

  double DistancePerSample() const { return sampleDistance * 0.001; }
  int32_t LevelBaseLessOffset() const { return levelBase - verticalOffset; }
  double DistanceSpan() const { return distancePerDivision * distanceDivisions; }
  double NegativeLevelSpan() const { return -(double(levelPerDivision) * levelDivisions); }

  // Drawing rules.
  int32_t PositionOfSample(int64_t i, int32_t start, double perSample) const {
    return Trunc32(start + double(Trunc32(double(i) * perSample)));
  }
  int32_t XOfPosition(int64_t p) const {
    const double span = DistanceSpan();
    if (span == 0.0) return 0;
    // With left 8, width 500, base 0 and a span of 10000, position 4000 gives 200 + 8 = 208.
    return Trunc32(left + double(Trunc32(double(p - distanceBase) * width / span)));
  }
  int32_t XOfSample(int64_t i) const {
    return XOfPosition(PositionOfSample(i, startPosition, DistancePerSample()));
  }
  int32_t YOfLevel(int64_t v) const {
    const double span = NegativeLevelSpan();
    if (span == 0.0) return bottom;
    // The span is negative because y grows downward: level 10000 at height 400 and span -50000
    // lies 80 pixels above bottom.
    return Trunc32(double(Trunc32(double(v - LevelBaseLessOffset()) * height / span)) + bottom);
  }

  // Mouse rules.
  int32_t PositionOfX(int32_t x) const {
    if (width == 0.0) return 0;
    return Trunc32(double(Trunc32(double(x - left) * distancePerDivision * distanceDivisions / width)) +
                   distanceBase);
  }
  int32_t LevelOfY(int32_t y) const {
    if (height == 0) return 0;
    // Reverses that example: 80 pixels above bottom gives 10000 with base 0.
    return int32_t(levelBase - int64_t(y - bottom) * levelDivisions * levelPerDivision / height);
  }
  int32_t YOfSampleMouse(int64_t s, int32_t offset) const {
    const int64_t divisor = int64_t(levelPerDivision) * levelDivisions;
    if (divisor == 0) return 0;
    return int32_t(bottom - (s - levelBase + offset) * height / divisor);
  }
};

}  // namespace sweeplot
