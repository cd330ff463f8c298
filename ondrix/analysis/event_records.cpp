// Scan stages around the event records: doubtful gains after reflections are dropped, each
// candidate becomes an event record with its fit ranges, and short-pulse reflections start at
// the foot of their edge.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "analysis/analysis.h"
#include "analysis/detect.h"
#include "analysis/measure.h"
#include "analysis/numeric.h"
#include "core/events.h"
#include "core/record.h"
#include "core/views.h"

namespace ondrix {

namespace {

// Response length of the receiver in samples, rounded.
int32_t ResponseLength() {
  const AnalysisContext& c = Context();
  double r = Trunc(500000.0 / double(c.Bandwidth) + 0.5);
  if (r < c.PulseWidth) r += c.PulseWidth;
  const int64_t n = int64_t(Trunc(r * kLight / (double(c.RefractiveIndex) * 0.01) / 2.0 /
                                   double(c.SampleSpacing) + 0.5)) +
                    int64_t(c.DetectionLimit % 100);
  // Damaged constants can ask for more samples than any trace holds; later sums stay in range.
  return int32_t(std::min<int64_t>(n, int64_t{1} << 24));
}

int32_t CandidateCountInList() {
  int32_t n = 0;
  while (n < kMaxCandidates && CandidateList[n].Type != kCandidateEnd) ++n;
  return n;
}

int32_t Attenuation(CMeasureObj& m, int32_t first, int32_t last) {
  int32_t a = 0;
  if (first < 0 || last < 0) return 0;
  m.LsaAttenuation(&a, uint32_t(first), uint32_t(last), -1);
  return a;
}

}  // namespace

void RemoveCandidate(int32_t k, int32_t count) {
  if (count > 1 && k < count && count < kMaxCandidates)
    std::memmove(CandidateList + k, CandidateList + k + 1, size_t(count - k) * sizeof(CandidateEntry));
}

// A fibre's slope is taken for a rise this many standard errors above level.
constexpr double kRiseSigmas = 3.0;

void RemoveBogusEvents() {
  const int32_t l = ResponseLength();
  const int32_t g = 2 * l / 3;
  int32_t count = CandidateCountInList();
  CMeasureObj measure;
  // The detection may start a gain a few samples into its own rise, and the fibre before it, read
  // up to that start, then rises with the gain itself: a clear gain a few pulses behind a
  // reflection was dropped. On other makers' traces that fibre ends a pulse before the start,
  // where any of it is left.
  CTraceObj trace;
  const bool other = !IsOwnOrigin(trace.GetElement()->DataPoints.TraceOrigin);
  const int32_t pulse = PulseSamples(Context());
  for (int32_t k = 1; k < count && CandidateList[k].Type != kCandidateNoise;) {
    const CandidateEntry& prev = CandidateList[k - 1];
    const CandidateEntry& cur = CandidateList[k];
    const int32_t off = cur.StartIndex - prev.EndIndex > 2 * g ? g : 0;
    if (prev.Type == kCandidateReflection && cur.Type == kCandidateGain) {
      int32_t fibreTo = cur.StartIndex;
      if (other && fibreTo - pulse - (prev.EndIndex + off) >= 2) fibreTo -= pulse;
      // On other makers' traces fibre rises only where its slope stands above its own error: over a
      // short stretch the sign of a fibre's slight fall is the noise's.
      auto rises = [&](int32_t from, int32_t to) {
        if (!other || to - from < kMinFitSamples) return Attenuation(measure, from, to) > 0;
        const FittedLine line = FitLineOver(from, to, Context().Samples, Context().PointCount);
        return line.slope > kRiseSigmas * SlopeError(std::max(line.deviation, 1.0), double(to - from + 1));
      };
      if (rises(prev.EndIndex + off, fibreTo) ||
          (CandidateList[k + 1].Type != kCandidateEnd && rises(cur.EndIndex, CandidateList[k + 1].StartIndex))) {
        RemoveCandidate(k, count);
        --count;
        continue;
      }
    }
    ++k;
  }
}

uint16_t BuildEventRecords(EventRecord* events, int16_t) {
  const AnalysisContext& c = Context();
  const int32_t n = c.PointCount;
  const int32_t l = ResponseLength();
  const int32_t h = std::max({l / 2, Trunc(15000000.0 / double(c.SampleSpacing) + 0.5), 2});
  const int32_t step = std::max(l, 3);
  const uint16_t* samples = c.Samples;
  CMeasureObj measure;
  auto sample = [&](int32_t i) { return samples[std::clamp(i, 0, std::max(n - 1, 0))]; };
  auto exists = [](int32_t k) { return k >= 0 && k < kMaxCandidates && CandidateList[k].Type != kCandidateEnd; };

  int32_t e = 0;
  for (int32_t ci = 0; ci < kMaxCandidates && CandidateList[ci].Type != kCandidateEnd && e < kMaxEvents; ++ci) {
    CandidateEntry& cand = CandidateList[ci];
    const CandidateEntry* prev = ci > 0 ? &CandidateList[ci - 1] : nullptr;
    if (prev && cand.StartIndex < prev->EndIndex) continue;
    const CandidateEntry* next = exists(ci + 1) ? &CandidateList[ci + 1] : nullptr;
    const CandidateEntry* next2 = next && exists(ci + 2) ? &CandidateList[ci + 2] : nullptr;

    EventRecord& ev = events[e];
    std::memset(&ev, 0, sizeof ev);
    ev.SampleIndex = cand.StartIndex;
    ev.EndIndex = uint32_t(cand.EndIndex);
    switch (cand.Type) {
      case kCandidateLoss: ev.Code = 2; ev.Flags = 0x20; break;
      case kCandidateGain: ev.Code = 3; ev.Flags = 0x20; break;
      case kCandidateReflection: ev.Code = 5; ev.Flags = 0x20 | 0x40; break;
      default: ev.Code = 8; ev.Flags = 0x10; break;
    }
    if (cand.Flag & 4) {
      ev.Code = 7;
      ev.Flags |= 0x8 | 0x20;
    }
    if (ev.Code == 8) {
      for (int32_t& m : ev.SpliceMarkers) m = cand.StartIndex;
      ++e;
      continue;
    }
    // Range before the event.
    int32_t m0 = cand.StartIndex - 600;
    if (prev && m0 <= prev->EndIndex + h) {
      m0 = prev->EndIndex + h;
      if (cand.StartIndex < prev->EndIndex + h) m0 = prev->EndIndex + h / 3;
    }
    m0 = std::max(std::min(m0, cand.StartIndex - l / 4), 0);
    int32_t m1 = cand.StartIndex;
    if (m0 + 1 + h / 2 < cand.StartIndex - h) m1 = cand.StartIndex - h;
    ev.SpliceMarkers[0] = m0;
    ev.SpliceMarkers[1] = m1;
    if (prev && e > 0 && cand.Type == kCandidateReflection && prev->Type == kCandidateReflection &&
        cand.StartIndex - prev->EndIndex < 20) {
      ev.SpliceMarkers[0] = events[e - 1].SpliceMarkers[0];
      ev.SpliceMarkers[1] = events[e - 1].SpliceMarkers[1];
    }
    // Range after the event.
    int32_t m2 = std::min(cand.EndIndex, n - 1);
    int32_t m3 = cand.EndIndex + 600;
    if (next && next->Type != kCandidateNoise) m3 = std::min(m3, next->StartIndex - h);
    if (next && next->Type == kCandidateNoise && next2) m3 = std::min(m3, next2->StartIndex - h);
    m3 = std::min(std::max(m3, m2 + l / 4), n - 1);
    if (m2 + h < m3 - h / 2 - 1) m2 += h;
    m2 = std::clamp(m2, 0, std::max(n - 1, 0));
    m3 = std::clamp(m3, 0, std::max(n - 1, 0));

    if (ev.Code != 7) {
      // The trace rises after the event: try the second half of a longer range.
      const int32_t a1 = Attenuation(measure, m2, m3);
      if (a1 > 0 && e > 0) {
        const int32_t span = m3 - m2;
        const int32_t limit = next ? std::min(next->StartIndex, m3 + 2 * span)
                                   : std::min((3 * m3 - 1 + n) / 4, m3 + 2 * span);
        const int32_t mid = m2 + (limit - m2) / 2;
        if (Attenuation(measure, mid, limit) < a1 && limit < n) {
          m2 = mid;
          m3 = limit;
        }
      }
      // Trim the range while a straight line fits it poorly.
      if (!(sample(m2) < c.NoiseLevel || sample(m3) < c.NoiseLevel)) {
        auto fit = [&](int32_t a, int32_t b, double* rho) {
          double slope = 0;
          uint16_t level = 0;
          *rho = 0;
          measure.LsaFit(uint32_t(a), uint32_t(b), &slope, &level, samples, rho);
          return slope;
        };
        auto trim = [&](bool front) {
          double rho = 0;
          double slope = fit(m2, m3, &rho);
          for (int moves = 0; rho > -0.9 && rho < -0.2 && moves < 4 && m3 - m2 >= 3 * step / 2; ++moves) {
            if (front) {
              m2 += step;
              cand.EndIndex += step;
            } else {
              m3 -= step;
            }
            double rho2 = 0;
            const double slope2 = fit(m2, m3, &rho2);
            if (rho2 > rho && !(std::fabs(slope2) < std::fabs(slope))) {
              if (front) {
                m2 -= step;
                cand.EndIndex -= step;
              } else {
                m3 += step;
              }
              break;
            }
            rho = rho2;
            slope = slope2;
          }
        };
        trim(true);
        trim(false);
      }
    }
    ev.SpliceMarkers[2] = m2;
    ev.SpliceMarkers[3] = m3;
    // Reflectance ranges.
    ev.Flags |= 0x20;
    if (cand.Type == kCandidateReflection) {
      ev.Flags |= 0x40;
      ev.ReflMarkers[0] = ev.SpliceMarkers[0];
      ev.ReflMarkers[1] = ev.SpliceMarkers[1];
      int32_t peak = 0, at = 0;
      for (int32_t i = std::max(cand.StartIndex + 1, 0); i < std::min(cand.EndIndex, n); ++i)
        if (samples[i] > peak) {
          peak = samples[i];
          at = i;
        }
      ev.ReflMarkers[2] = at;
      if (SaturationLevel() != 0 && peak > SaturationLevel()) ev.Flags |= 0x100;
    }
    ++e;
    if (ev.Code == 7) break;
  }
  return uint16_t(e);
}

namespace {

// Fewest samples of the window whose line tells whether the fibre after an event has settled.
constexpr int32_t kMinSettleWindow = 8;
// A slope within this many standard errors of the fibre's is the fibre's.
constexpr double kSlopeSigmas = 3.0;

bool Reflective(const EventRecord& e) { return e.Code == kCodeReflective || e.Code == kCodeEnd; }

// Samples a..b lie inside the trace and above the noise level.
bool ClearOfNoise(const uint16_t* s, int32_t n, int32_t a, int32_t b, int32_t noise) {
  if (a < 0 || b >= n || a > b) return false;
  for (int32_t i = a; i <= b; ++i)
    if (s[i] <= noise) return false;
  return true;
}

// Where the trace after an event at `at` has settled back onto the fibre: no earlier than one
// pulse after the event has passed (the step's ramp, or the reflection's peak) plus one pulse for
// the receiver, and then from the first window whose line falls no faster than the fibre (`fall`
// per sample, known to `fallError`) and rises no more than its noise, within three standard
// errors. A reflection's recovery tail and a step's smoothed edge fail that test. `last` is the
// last sample the fibre may be fitted to; `tail` the last sample the event is known to reach;
// `noise` the level at and below which the trace is noise. With `fibreNoise` (the deviation of
// the fibre before the event about its line; -1: none) the errors are those of that noise, not
// the window's own: a reflection's tail still decaying strays from a line by more than noise,
// which would otherwise widen the very error it is judged by. Behind a clipped reflection
// (`decays`) the receiver's slow recovery may fall no faster than another fibre could; but it
// slows down, and fibre does not: the window must also fall no faster than the next one, within
// three standard errors.
int32_t SettledFrom(const uint16_t* s, int32_t n, int32_t at, int32_t peak, int32_t pulse, double fall,
                    double fallError, int32_t last, int32_t tail, int32_t noise, double fibreNoise, bool decays) {
  const int32_t span = std::max(2 * pulse, kMinSettleWindow);
  const int32_t step = std::max(pulse / 2, 1);
  int32_t x = std::max({peak, at + pulse, tail}) + pulse + 1;
  // The slope of the window from `from` on, and its standard error into `error`.
  auto windowSlope = [&](int32_t from, double* error) {
    double slope = 0, level = 0;
    const double deviation = FitLine(from, from + span - 1, s, n, &slope, &level);
    *error = SlopeError(fibreNoise >= 0 ? fibreNoise : deviation, double(span));
    return slope;
  };
  while (true) {
    // A tail that reaches the noise before it settles never comes back to fibre: the flat noise
    // would pass for it.
    if (x <= last && !ClearOfNoise(s, n, x, std::min(x + span - 1, last), noise)) return last + 1;
    if (x + span - 1 > last) break;
    double own = 0;
    const double slope = windowSlope(x, &own);
    const double se = std::sqrt(own * own + fallError * fallError);
    if (-slope <= fall + kSlopeSigmas * se && slope <= kSlopeSigmas * se) {
      if (!decays || x + 2 * span - 1 > last) break;
      double nextError = 0;
      const double nextSlope = windowSlope(x + span, &nextError);
      if (slope >= nextSlope - kSlopeSigmas * std::hypot(own, nextError)) break;
    }
    x += step;
  }
  return x;
}

// Free fibre to fit, from..to (`to` below `from`: none).
struct FreeFibre {
  int32_t from, to;
  bool intoNoise;  // the trace sinks into the noise within it
};

// The fibre after event k that is free to fit: from where the trace has settled after it
// towards the next event (short of where that one's edge may begin), no further than the scan's
// range length and the noise. `reach` is the last sample the event is known to change besides
// its own edge (-1: none).
FreeFibre FibreAfter(const EventRecord* ev, int32_t count, int32_t k, int32_t reach) {
  const AnalysisContext& c = Context();
  const int32_t n = c.PointCount;
  const uint16_t* s = c.Samples;
  const EventRecord& e = ev[k];
  const int32_t* m = e.SpliceMarkers;
  const int32_t at = e.SampleIndex;
  const int32_t pulse = PulseSamples(c);
  // How fast the fibre may fall: twice as fast as before the event (another fibre may follow a
  // splice; within that slope's error), or where that cannot be fitted, or rises there as no
  // fibre does, as fast as the steepest fibre.
  double fall = SteepestFibrePerSample(c), fallError = 0, fibreNoise = -1;
  const bool lineBefore = m[0] >= 0 && m[1] - m[0] + 1 >= kMinLineSamples && m[1] < n;
  const FittedLine before = lineBefore ? FitLineOver(m[0], m[1], s, n) : FittedLine{};
  if (lineBefore) {
    const double slope = before.slope, deviation = before.deviation;
    const double error = SlopeError(deviation, double(m[1] - m[0] + 1));
    // Only behind a reflection: behind a step, where the settled fibre starts decides which
    // steps a measurement of the file read back takes for close ones, and must stay as the scan
    // found it.
    if (Reflective(e)) fibreNoise = deviation;
    if (slope < 0) {
      fall = -2.0 * slope;
      fallError = error;
    }
  }
  // A loss or gain starts where it is placed; a reflection's foot may rise a pulse before.
  int32_t last = n - 1;
  bool nextReflects = false;
  for (int32_t j = k + 1; j < count; ++j)
    if (ev[j].Code != kCodeOutOfRange) {
      nextReflects = ev[j].Code == kCodeReflective;
      last = std::min(last, ev[j].SampleIndex - 2 - (Reflective(ev[j]) ? pulse : 0));
      break;
    }
  const int32_t peak = Reflective(e) && e.ReflMarkers[2] > at ? e.ReflMarkers[2] : at;
  // A reflection's tail lasts at least as long as the detection found it, unless the detection's
  // window ran on into the next event's edge, or so near it that no line fits between once the
  // receiver has settled, which says only where that event starts: the tail is then followed
  // from the end of the reflection's top (a clipped top lasts as long as the receiver stays at
  // its ceiling).
  int32_t found = Reflective(e) ? int32_t(std::min<uint32_t>(e.EndIndex, uint32_t(n))) : at;
  if (Reflective(e) ? found + pulse + kMinLineSamples > last : found > last) {
    found = std::max(e.ReflMarkers[2] > at && e.ReflMarkers[2] < n ? e.ReflMarkers[2] : at, 0);
    while (found + 1 < n && s[found + 1] >= s[found]) ++found;
  }
  const int32_t tail = std::max(found, reach);
  // A receiver driven to its ceiling recovers slowly.
  const bool clipped = Reflective(e) && HeldOnCeiling(e);
  int32_t from = SettledFrom(s, n, at, peak, pulse, fall, fallError, last, tail, c.NoiseLevel, fibreNoise, clipped);
  // The fibre before the event may be bent by what no event marks (a ghost's bump) into a slope
  // the fibre after it never keeps to: where it does not settle to that, it settles to the
  // steepest fibre.
  const double steepest = SteepestFibrePerSample(c);
  // No window of the settling test fits between `from` and the next event.
  auto noWindow = [&] { return from + std::max(2 * pulse, kMinSettleWindow) - 1 > last; };
  if (noWindow() && fall < steepest)
    from = SettledFrom(s, n, at, peak, pulse, steepest, 0, last, tail, c.NoiseLevel, fibreNoise, clipped);
  // Too close to the reflection behind it for a window to show the trace settled: the receiver's
  // decay (where the trace showed it) from this reflection's top must have brought the tail below
  // the fibre's noise by then, or no fibre lies between the two.
  const double tau = ReceiverTau(c);
  if (nextReflects && tau > 0 && fibreNoise > 0 && !clipped && from <= last && noWindow()) {
    const double top = ShareAbove(double(s[peak]) - MeanLevel(from, last, s, n));
    const double left = top * std::exp(-double(from - peak) / tau);
    if (kLevelsPerNeper * std::log1p(left) > std::max(fibreNoise, 1.0)) from = last + 1;
  }
  // Behind a big loss the receiver may still trail the step's light where a window's slope
  // already passes for fibre's.
  if (!Reflective(e) && lineBefore && from <= last) {
    const int32_t b = std::min(last, from + std::max(2 * pulse, kMinSettleWindow) - 1);
    const double length = PulseLengthInSamples(c), step = StepBehindLine(before, at, s, n, from, b);
    from = std::max(from, at + int32_t(std::ceil(length)) + ReceiverLagSamples(step, before.deviation, length, tau));
  }
  int32_t to = std::min(last, from + kMaxRangeSamples - 1);
  bool intoNoise = false;
  for (int32_t i = std::max(from, 0); i <= to; ++i)
    if (s[i] <= c.NoiseLevel) {
      to = i - 1;
      intoNoise = true;
    }
  return {from, to, intoNoise};
}

}  // namespace

int32_t FreeSamplesAfter(const EventRecord* ev, int32_t count, int32_t k, int32_t reach) {
  const AnalysisContext& c = Context();
  if (!c.Samples || c.PointCount <= 0 || k < 0 || k >= count) return 0;
  const FreeFibre f = FibreAfter(ev, count, k, reach);
  return std::max(f.to - f.from + 1, 0);
}

int32_t SettledAfter(const EventRecord* ev, int32_t count, int32_t k, int32_t reach) {
  const AnalysisContext& c = Context();
  if (!c.Samples || c.PointCount <= 0 || k < 0 || k >= count) return -1;
  return FibreAfter(ev, count, k, reach).from;
}

// A least-squares splice measurement fits the fibre on either side of an event. The fibre free
// of events runs from where the previous event's trace has settled to this event's start, and
// from where this event's trace has settled towards the next event. The builder's ranges keep
// guard distances from the receiver's nominal response, which on a short pulse leave most of
// that fibre unused, and ranges that a neighbour dropped later had bounded; here each event
// takes the free fibre itself. A range that would be too short for a line keeps what the builder
// chose.
void FitRangesOnFreeFibre(EventRecord* ev, int32_t count, int32_t first, int32_t reach) {
  const AnalysisContext& c = Context();
  const int32_t n = c.PointCount;
  const uint16_t* s = c.Samples;
  if (!s || n <= 0) return;
  // A reflection's light sent back once more from the front panel shows at twice its distance,
  // for its pulse and the receiver's response, often too faint to be found as an event. Where it
  // stands out of the line through the rest of a range, the range keeps the fibre on one side of
  // it: the side whose line gives the level at the event `at` the smaller error.
  const int32_t pulse = PulseSamples(c);
  auto clearOfGhosts = [&](int32_t at, int32_t* from, int32_t* to) {
    for (int32_t j = 0; j < count; ++j) {
      const int32_t place = GhostPlace(ev[j]);
      if (place < 0 || ev[j].Code == kCodeOutOfRange) continue;
      const int32_t ghostFrom = place - pulse / 2, ghostTo = place + 2 * pulse;
      if (ghostTo < *from || ghostFrom > *to) continue;
      FittedLine best;
      double bestError = HUGE_VAL;
      for (const auto& [a, b] : {std::pair{*from, ghostFrom - 1}, std::pair{ghostTo + 1, *to}}) {
        if (b - a + 1 < kMinFitSamples) continue;
        const FittedLine line = FitLineOver(a, b, s, n);
        if (line.ErrorAt(at) < bestError) best = line, bestError = line.ErrorAt(at);
      }
      if (!(bestError < HUGE_VAL)) continue;
      const int32_t g0 = std::max(ghostFrom, *from), g1 = std::min(ghostTo, *to);
      double sum = 0;
      for (int32_t i = g0; i <= g1; ++i) sum += double(s[i]) - best.At(i);
      const double mid = (g0 + g1) / 2.0, samples = g1 - g0 + 1;
      const double error = std::hypot(best.deviation / std::sqrt(samples), best.ErrorAt(int64_t(mid)));
      if (sum / samples <= kFootSigmas * error) continue;
      *from = best.from, *to = best.to;
    }
  };
  int32_t settled = -1;  // where the fibre after the previous event has settled
  for (int32_t k = 0; k < count; ++k) {
    EventRecord& e = ev[k];
    if (e.Code == kCodeOutOfRange) continue;
    int32_t* m = e.SpliceMarkers;
    const int32_t at = e.SampleIndex;
    if (at < 0 || at >= n) break;
    // The sample before the event may already lie on its edge where the edge starts between
    // two samples.
    int32_t a = std::max(settled, at - kMaxRangeSamples), b = at - 2;
    if (settled >= 0 && a >= 0) clearOfGhosts(at, &a, &b);
    if (k >= first && settled >= 0 && b - a + 1 >= kMinLineSamples && ClearOfNoise(s, n, a, b, c.NoiseLevel)) {
      m[0] = a;
      m[1] = b;
      if (e.Code == kCodeReflective || e.ReflMarkers[2] != 0) {
        e.ReflMarkers[0] = a;
        e.ReflMarkers[1] = b;
      }
    }
    if (e.Code == kCodeEnd) break;
    FreeFibre f = FibreAfter(ev, count, k, k == first ? reach : -1);
    // Where the trace never settles before the next event's edge, that event rises out of this
    // one's tail: no fibre lies between them, and the next keeps the range the records gave it.
    settled = f.from <= f.to ? f.from : -1;
    // Two connectors with no fibre between them to fit a line to are measured as one: the second
    // over the fibre before the first, and the first, with no fibre after it, loses nothing of
    // its own.
    if (f.to - f.from + 1 < kMinLineSamples && !f.intoNoise && k >= first && k + 1 < count &&
        e.Code == kCodeReflective && ev[k + 1].Code == kCodeReflective && m[0] >= 0 &&
        m[1] - m[0] + 1 >= kMinLineSamples) {
      EventRecord& next = ev[k + 1];
      next.SpliceMarkers[0] = next.ReflMarkers[0] = m[0];
      next.SpliceMarkers[1] = next.ReflMarkers[1] = m[1];
      m[3] = m[2];
      settled = -1;
      continue;
    }
    if (f.from >= 0 && f.to < n) clearOfGhosts(at, &f.from, &f.to);
    // Where the trace sinks into the noise right behind the event (an end), there is no fibre
    // after it: the measurement reads its loss from the noise through the builder's range.
    const int32_t room = f.to - f.from + 1;
    if (k >= first && f.from >= 0 && room >= (f.intoNoise ? kMinSideSamples : kMinLineSamples)) {
      m[2] = f.from;
      m[3] = f.to;
    }
  }
}

namespace {
const int32_t kEdgeKernel[25] = {-6,   28,   65,   128,  219, 338, 480, 636, 793,
                                 938,  1054, 1129, 1156, 1129, 1054, 938, 793, 636,
                                 480,  338,  219,  128,  65,   28,   -6};
}  // namespace

int32_t RefineEventStart(int32_t a, int32_t b, int32_t peak, uint32_t sampleSpacing,
                         uint32_t pulseWidth, const uint16_t* samples, int32_t index,
                         int32_t* newIndex, int32_t pointCount) {
  *newIndex = index;
  if (pulseWidth > 30) return -1;
  if (sampleSpacing > 90000) return -2;
  auto inside = [&](int32_t i) { return i >= 0 && i < pointCount; };
  if (!inside(a) || !inside(b) || !inside(peak)) return -3;
  if (int32_t(samples[peak]) - int32_t(samples[b]) < 10000 || b - a < 40) return -3;
  if (index - 38 < 0 || index + 37 > pointCount - 1) return -4;
  int32_t f[52], g[51];
  for (int32_t j = 0; j < 52; ++j) {
    int64_t s = 0;
    for (int32_t t = 0; t < 25; ++t) s += int64_t(kEdgeKernel[t]) * samples[index - 38 + j + t];
    f[j] = int32_t(s / 10000);
  }
  for (int32_t j = 0; j < 51; ++j) g[j] = f[j + 1] - f[j];
  int32_t best = 0, at = 0;
  for (int32_t j = 1; j <= 50; ++j)
    if (g[j] >= best) {
      best = g[j];
      at = j;
    }
  const int32_t e = index + at - 26;
  const int32_t s = e - 3;
  double k1 = 0, c1 = 0, k2 = 0, c2 = 0;
  FitLine(a, b, samples, pointCount, &k1, &c1);
  FitLine(s, e, samples, pointCount, &k2, &c2);
  const double y1 = (index - a) * k1 + c1;
  const double y2 = (index - s) * k2 + c2;
  if (k1 == k2) return -5;
  const double x = std::trunc(index + (y2 - y1) / (k1 - k2) + 0.5);
  // Nearly parallel lines cross far away: keep the start rather than move it before the
  // backscatter fitted before it (a reflection in the noise has no backscatter line there) or
  // past its peak, both inside the trace.
  if (!(x >= double(a) && x <= double(peak))) return -6;
  *newIndex = int32_t(x);
  return 0;
}

void RefineReflectiveStarts(EventRecord* events, int32_t count) {
  const AnalysisContext& c = Context();
  if (c.PulseWidth >= 31) return;
  for (int32_t i = 0; i < count; ++i) {
    EventRecord& ev = events[i];
    if (ev.Code != 5 && ev.Code != 7) continue;
    int32_t x = ev.SampleIndex;
    const int32_t r = RefineEventStart(ev.ReflMarkers[0], ev.ReflMarkers[1], ev.ReflMarkers[2], c.SampleSpacing,
                                       c.PulseWidth, c.Samples, ev.SampleIndex, &x, c.PointCount);
    if (r < 0 || x == ev.SampleIndex) continue;
    // On a rise of a sample or two the edge's line is steep only at its last sample and meets the
    // backscatter early: a start is never placed on fibre the trace has not yet left.
    const int32_t a = ev.ReflMarkers[0], b = ev.ReflMarkers[1], peak = ev.ReflMarkers[2];
    if (x < ev.SampleIndex && a >= 0 && b - a >= kMinFitSamples && b < x && peak < c.PointCount) {
      const FittedLine line = FitLineOver(a, b, c.Samples, c.PointCount);
      const double rise = kFootSigmas * std::max(line.deviation, 1.0);
      int32_t foot = x;
      while (foot < peak && double(c.Samples[foot]) - line.At(foot) <= rise) ++foot;
      x = std::min(foot, ev.SampleIndex);
    }
    // A start further back than a pulse rises lies where the backscatter line, extrapolated from
    // further back, has met wandering noise, not the edge: the found start stands.
    if (peak >= 0 && peak < c.PointCount && peak - x > LongestRise(c)) continue;
    ev.SampleIndex = x;
  }
}

}  // namespace ondrix
