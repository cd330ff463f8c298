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
  double ResponseTau;   // receiver time constant measured on the trace, samples; 0: not measured
};

AnalysisContext& Context();

// The part holds the instrument's front panel within one pulse length of its first sample: it
// starts there, or before it (a negative start, kept in the unsigned field as given).
inline bool StartsAtInstrument(const AnalysisContext& c, uint32_t pulseLength) {
  return int64_t(int32_t(c.StartPosition)) <= int64_t(pulseLength);
}
// The sample at the front panel: 0 unless the part starts before it.
inline int32_t PanelIndex(const AnalysisContext& c) {
  const int64_t start = int32_t(c.StartPosition);
  if (start >= 0 || c.SampleSpacing == 0) return 0;
  const int64_t k = -start * 1000 / int64_t(c.SampleSpacing);
  return int32_t(k < c.PointCount ? k : (c.PointCount > 0 ? c.PointCount - 1 : 0));
}
// The steepest fall of fibre the scan allows, in level units (1/1000 dB) per sample.
inline double SteepestFibrePerSample(const AnalysisContext& c) {
  return double(c.MaxAttenuation) * double(c.SampleSpacing) / 1e9;
}
// The analysis copy of the samples; the detection raises its floor in place.
uint16_t* SampleBuffer();

}  // namespace ondrix
