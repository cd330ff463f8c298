#include "frame_check.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "byte_io.h"
#include "core/record.h"

namespace ondrix {
namespace {

// The smallest rise that counts as a reflection: 0.1 dB, below what any connector or break
// reflects, and six times the typical sample-to-sample step of the backscatter before it.
constexpr int64_t kLeastRise = 100;
constexpr int64_t kNoiseFactor = 6;
// Bounds on the work of one frame check, whatever a damaged header says: a pulse is looked for
// over at most this many samples, the noise before it read from at most this many, and the
// frame is chosen by at most this many reflective events (more say nothing new).
constexpr int64_t kMostPulseSamples = 4096;
constexpr int64_t kMostNoiseSamples = 8 * kMostPulseSamples;
constexpr size_t kMostEventsLookedAt = 64;

int64_t MedianStep(const uint16_t* levels, int64_t from, int64_t to) {
  std::vector<int64_t> steps;
  for (int64_t i = std::max<int64_t>(from, 0); i + 1 < to; ++i)
    steps.push_back(std::llabs(int64_t(levels[i + 1]) - levels[i]));
  if (steps.empty()) return 0;
  auto mid = steps.begin() + steps.size() / 2;
  std::nth_element(steps.begin(), mid, steps.end());
  return *mid;
}

void AddUnique(std::vector<FrameReading>* out, FrameReading r) {
  for (const FrameReading& x : *out)
    if (x.SampleDistance == r.SampleDistance && x.EventShift == r.EventShift) return;
  out->push_back(r);
}

int32_t Sum(int64_t a, int64_t b, int64_t c) {
  return int32_t(std::clamp<int64_t>(a + b + c, INT32_MIN, INT32_MAX));
}

}  // namespace

std::vector<FrameReading> FrameCandidates(const FrameFields& f) {
  std::vector<uint32_t> distances;
  if (f.SpacingDistance != 0) {
    distances.push_back(f.SpacingDistance);
    double s = f.SpacingDistance, r = f.RangeDistance;
    if (f.RangeDistance != 0 && (s < 0.75 * r || s > 1.3 * r)) {
      if (f.SpacingDistance / 2 != 0) distances.push_back(f.SpacingDistance / 2);
      distances.push_back(f.RangeDistance);
    }
  } else {
    distances.push_back(f.RangeDistance);
  }
  const int64_t uo = f.UserOffset, ao = f.AcqOffset, fp = f.FrontPanelOffset;
  const int32_t shifts[] = {f.DefaultShift,   Sum(uo, ao, fp), Sum(uo, ao, -fp), Sum(uo, ao, 0),
                            Sum(uo, fp, 0),   Sum(uo, -fp, 0), Sum(uo, 0, 0),    Sum(ao, fp, 0),
                            Sum(ao, -fp, 0),  Sum(ao, 0, 0),   Sum(fp, 0, 0),    Sum(-fp, 0, 0),
                            0};
  std::vector<FrameReading> out;
  for (uint32_t d : distances)
    for (int32_t shift : shifts) AddUnique(&out, {d, shift});
  return out;
}

int64_t PulseSamples(uint32_t pulseWidthNs, uint32_t groupIndex, uint32_t sampleDistance) {
  if (groupIndex == 0 || sampleDistance == 0) return 1;
  // The pulse's length in the fibre: c t / 2n, in metres; a sample is sampleDistance / 1e6 m.
  double metres = pulseWidthNs * 1e-9 * kSpeedOfLight / (groupIndex / 1e5) / 2.0;
  return std::max<int64_t>(1, int64_t(std::ceil(metres / (sampleDistance / 1e6))));
}

int64_t EventSample(const FrameTrace& t, const FrameReading& r, int32_t time) {
  if (t.GroupIndex == 0 || r.SampleDistance == 0) return -1;
  double position = (double(time) + double(r.EventShift)) * kSpeedOfLight / 100.0 / t.GroupIndex;
  double index = (position - t.StartValue) * 1000.0 / r.SampleDistance;
  if (index < -0.5 || index > double(INT32_MAX)) return -1;
  return int64_t(index + 0.5);
}

bool StartsReflectionNear(const uint16_t* levels, int64_t points, int64_t k, int64_t w) {
  if (k < 0 || k >= points || points < 2) return false;
  w = std::min(w, kMostPulseSamples);
  int64_t first = std::max<int64_t>(0, k - w - 1), last = std::min<int64_t>(points - 2, k + w + 1);
  // The noise of the backscatter before the place looked at; near the start, of the trace's start.
  int64_t span = std::min(std::max<int64_t>(32, 8 * w), kMostNoiseSamples);
  int64_t noise = first >= 8 ? MedianStep(levels, first - span, first) : MedianStep(levels, 0, std::min(points, span));
  int64_t least = std::max(kLeastRise, kNoiseFactor * noise);
  // A reflection reaches its top within about two pulse lengths of its start: the highest level
  // of the window (s, s + 2w + 2] behind each start s, kept as the window slides on.
  std::deque<int64_t> top;  // indices of the window, their levels falling
  int64_t next = first + 1;
  for (int64_t s = first; s <= last; ++s) {
    int64_t end = std::min<int64_t>(points - 1, s + 2 * w + 2);
    for (; next <= end; ++next) {
      while (!top.empty() && levels[top.back()] <= levels[next]) top.pop_back();
      top.push_back(next);
    }
    while (!top.empty() && top.front() <= s) top.pop_front();
    if (!top.empty() && int64_t(levels[top.front()]) - levels[s] >= least) return true;
  }
  return false;
}

int EventsOnReflections(const FrameTrace& t, const FrameReading& r, const std::vector<int32_t>& times) {
  if (!t.Levels || t.Points == 0) return 0;
  int64_t w = PulseSamples(t.PulseWidth, t.GroupIndex, r.SampleDistance);
  int hits = 0;
  const size_t count = std::min(times.size(), kMostEventsLookedAt);
  for (size_t i = 0; i < count; ++i)
    if (StartsReflectionNear(t.Levels, t.Points, EventSample(t, r, times[i]), w)) ++hits;
  return hits;
}

size_t ChooseFrame(const FrameTrace& t, const std::vector<FrameReading>& candidates,
                   const std::vector<int32_t>& times) {
  size_t best = 0;
  int bestHits = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    int hits = EventsOnReflections(t, candidates[i], times);
    if (hits > bestHits) {
      best = i;
      bestHits = hits;
    }
  }
  return best;
}

}  // namespace ondrix
