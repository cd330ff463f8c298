// A trace made through the library's exports, for tests that need a real handle or file
// without the shared test data.
#pragma once

#include <cstdint>
#include <vector>

#include "ondrix.h"

namespace kalviro::test {

// 10 km at 1550 nm with the samples given; 0 when the library refuses them.
inline OTDRHANDLE OwnTrace(const std::vector<uint16_t>& samples) {
  int16_t error = 0;
  const OTDRHANDLE h = OTDRInitLib(&error);
  OtdrParameters p{};
  p.StopValue = 10000000;
  p.RefrIndex = 146800;
  p.ScatterCoeff = 49500;
  p.PulseWidth = 100;
  p.WaveLength = 1550;
  p.Optimization = 1;
  p.AutoMeas = 1;
  p.MaxSamples = 4000;
  if (h && OTDRSetParameters(h, &p) == 0 &&
      OTDRSetTrace(h, samples.data(), static_cast<uint32_t>(samples.size())) == 0)
    return h;
  if (h) OTDRFreeLib(h);
  return 0;
}

}  // namespace kalviro::test
