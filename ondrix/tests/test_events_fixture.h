// Traces built through the exports for the event, landmark and measurement tests: 1 m per
// sample from position 0 (sample i lies at i x 1000 mm), falling 1/1000 dB per sample.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ondrix.h"

namespace evtest {

struct TraceShape {
  int32_t start = 0;
  uint16_t pulseWidth = 100;
  uint16_t wavelength = 1550;
  uint16_t noiseFloor = 5000;
  uint16_t bandwidth = 0;
  int32_t scatter = 50000;
  uint32_t sampleDistance = 1000000;  // 1e-9 km per sample: 1 m
};

// A straight backscatter line: top at sample 0, falling `perSample` per sample.
inline std::vector<uint16_t> Line(uint32_t points, int32_t top = 40000, int32_t perSample = 1) {
  std::vector<uint16_t> s(points);
  for (uint32_t i = 0; i < points; ++i) s[i] = uint16_t(top - int32_t(i) * perSample);
  return s;
}

inline int32_t PositionOf(uint32_t index, const TraceShape& shape = {}) {
  return shape.start + int32_t(index * (shape.sampleDistance / 1000));
}

// Splice markers 990 samples wide on each side of sample s.
inline std::vector<int32_t> SpliceAround(uint32_t s, const TraceShape& shape = {}) {
  return {PositionOf(s - 1000, shape), PositionOf(s - 10, shape), PositionOf(s + 10, shape),
          PositionOf(s + 1000, shape)};
}

// A registered trace with the samples and parameters given; 0 when a step fails.
inline OTDRHANDLE MakeTrace(const std::vector<uint16_t>& samples, const TraceShape& shape = {}) {
  int16_t error = 0;
  OTDRHANDLE h = OTDRInitLib(&error);
  if (!h) return 0;
  if (!samples.empty() && OTDRSetTrace(h, samples.data(), uint32_t(samples.size())) != 0) return 0;
  OtdrParameters p{};
  p.StartValue = shape.start;
  uint32_t points = samples.empty() ? 20000u : uint32_t(samples.size());
  p.StopValue = PositionOf(points - 1, shape);
  p.RefrIndex = 146800;
  p.ScatterCoeff = shape.scatter;
  p.MaxSamples = 64000;
  p.PulseWidth = shape.pulseWidth;
  p.WaveLength = shape.wavelength;
  p.Optimization = 1;
  p.MeasureMode = 16;
  p.AutoMeas = 1;
  p.SampleDistance = int32_t(shape.sampleDistance);
  if (OTDRSetParameters(h, &p) != 0) return 0;
  OtdrHardwareInfo hw{};
  OTDRGetHardwareInfo(h, &hw);
  hw.NoiseFloor = shape.noiseFloor;
  hw.Bandwidth = shape.bandwidth;
  hw.InstrumentKind = 1;
  if (OTDRSetHardwareInfo(h, &hw) != 0) return 0;
  return h;
}

class TraceTest : public ::testing::Test {
 protected:
  void TearDown() override { OTDRFreeAll(); }
};

}  // namespace evtest
