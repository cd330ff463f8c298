// The part of a trace under analysis and the working storage every analysis stage shares.
// Process-wide: one analysis runs at a time.
#pragma once

#include <cstdint>

namespace ondrix {

constexpr int32_t kMaxAnalysisPoints = 524288;

struct AnalysisContext {
  uint16_t* Samples;  // first sample of the part, inside SampleBuffer
  int32_t PointCount;
  uint32_t PartOffset;  // first sample of the part in the whole trace (32-bit: long traces)
  uint16_t NoiseLevel;
  uint16_t PulseWidth;
  uint32_t StartPosition;
  uint32_t SampleSpacing;  // 1e-9 km per sample
  uint16_t Bandwidth;
  uint32_t DetectionLimit;
  uint32_t RefractiveIndex;
  uint32_t ScatterCoefficient;
  uint32_t MaxAttenuation;
  uint32_t DetectionFactor;
  int32_t NonReflectiveThreshold;
  int32_t ReflectiveThreshold;
  int32_t EndThreshold;
  uint16_t PartNumber;  // 0 single part, 1 short pulse, 2 long pulse
};

AnalysisContext& Context();
// The analysis copy of the samples; the detection raises its floor in place.
uint16_t* SampleBuffer();

}  // namespace ondrix
