// Another maker's file states its distance scale and its events' zero in several fields that do
// not always agree (data spacing, acquisition range, user, acquisition and front-panel offsets).
// The samples settle it: of the readings the fields allow, the one that puts the stored
// reflective events on the trace's reflections is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ondrix {

// One reading of a file's frame: the sample distance (1e-9 km per sample) and the time (100 ps,
// in the samples' time frame) that the stored event times count from.
struct FrameReading {
  uint32_t SampleDistance;
  int32_t EventShift;
};

// What the fields of a file say about its frame.
struct FrameFields {
  uint32_t SpacingDistance;  // from the data spacing, 0 when it is missing or impossible
  uint32_t RangeDistance;    // acquisition range / points, 0 when the range is missing
  int32_t DefaultShift;      // the zero the standard's sum of the offsets gives
  int32_t UserOffset;        // 100 ps
  int32_t AcqOffset;         // 100 ps
  int32_t FrontPanelOffset;  // 100 ps
};

// The readings worth trying, the standard one first: the data spacing as given (or range /
// points when there is no usable spacing), and, only where spacing and range disagree, the
// spacing taken as a round-trip time and range / points; each with the zero sums the offsets
// allow.
std::vector<FrameReading> FrameCandidates(const FrameFields& fields);

// Samples and scale the check works on.
struct FrameTrace {
  const uint16_t* Levels;  // 1/1000 dB, higher is more light
  uint32_t Points;
  int32_t StartValue;      // position of the first sample, 1e-6 km
  uint32_t GroupIndex;     // x 100,000
  uint32_t PulseWidth;     // ns
};

// The pulse length in samples (at least 1) for a sample distance.
int64_t PulseSamples(uint32_t pulseWidthNs, uint32_t groupIndex, uint32_t sampleDistance);
// The sample index a stored event time falls on in a reading, -1 before the first sample.
int64_t EventSample(const FrameTrace& trace, const FrameReading& reading, int32_t time);
// True when a reflection (a rise of the samples that stands out of the noise of the backscatter
// before it) starts within w samples of sample k.
bool StartsReflectionNear(const uint16_t* levels, int64_t points, int64_t k, int64_t w);
// How many of the reflective events' times lie on reflections in a reading.
int EventsOnReflections(const FrameTrace& trace, const FrameReading& reading,
                        const std::vector<int32_t>& reflectiveTimes);
// Index of the reading to take: the first of those that put the most events on reflections;
// 0 when no reading puts any there.
size_t ChooseFrame(const FrameTrace& trace, const std::vector<FrameReading>& candidates,
                   const std::vector<int32_t>& reflectiveTimes);

}  // namespace ondrix
