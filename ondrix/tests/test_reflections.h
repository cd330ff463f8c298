// The check that a trace's stored reflective events lie on the reflections of its samples,
// written apart from the library's own frame check.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/handles.h"
#include "ondrix.h"

namespace ondrix_test {

// Each stored reflective event lies on its reflection: the rising edge of the strongest sample
// near it (half-way up from the backscatter before it) lies within one pulse length of the
// event's sample, and the reflection stands out of that backscatter.
inline void ExpectReflectionsOnTheirPeaks(OTDRHANDLE h) {
  const ondrix::TraceElement& e = ondrix::LookupHandle(h)->Element;
  const uint16_t* level = e.DataPoints.Samples;
  int64_t points = e.DataPoints.NumberOfPoints;
  const ondrix::ParameterBlock& p = e.Parameters;
  double metresPerSample = p.Sections[0].SampleDistance / 1e6;
  double pulseMetres = p.PulseWidth * 1e-9 * 299792458.0 / (p.Sections[0].RefrIndex / 1e5) / 2.0;
  int64_t w = int64_t(std::ceil(pulseMetres / metresPerSample));
  int checked = 0;
  for (int i = 0; i < e.DataPoints.NumberOfEvents; ++i) {
    const ondrix::EventRecord& ev = e.Events[i];
    if (!(ev.Flags & 0x40)) continue;  // stored as reflective
    int64_t k = ev.SampleIndex;
    int64_t lo = std::max<int64_t>(0, k - 2 * w), hi = std::min<int64_t>(points, k + 3 * w + 1);
    ASSERT_LT(lo, hi) << "event " << i;
    int64_t peak = lo;
    for (int64_t j = lo; j < hi; ++j)
      if (level[j] > level[peak]) peak = j;
    uint16_t base = 65535;
    for (int64_t j = std::max<int64_t>(0, k - 3 * w); j < std::max<int64_t>(1, k - w); ++j)
      base = std::min(base, level[j]);
    EXPECT_GE(int(level[peak]) - int(base), 500) << "no reflection at event " << i;
    int64_t onset = lo;
    while (onset < peak && level[onset] < base + (level[peak] - base) / 2) ++onset;
    EXPECT_LE(std::abs(onset - k), w + 1) << "event " << i << " at sample " << k << ", reflection at " << onset;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}


}  // namespace ondrix_test
