// Event measurement: position, attenuation after the event, cumulative loss, insertion loss,
// reflectance, the fibre end, and (in a scan) dropping events below the user's thresholds.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/analysis.h"
#include "analysis/measure.h"
#include "analysis/numeric.h"

namespace ondrix::scan {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Placeholder written into Attenuation and InsertionLoss of an event whose successor was dropped.
// The second loop of Run finds it there and measures the value again over the widened range.
constexpr int16_t kRemeasure = 9999;

int16_t Clamp16s(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Run walks the events in order and compacts the array in place, so count shrinks while the walk
// goes on. Members are initialised in declaration order: measure must stay above el, el above the
// values read from it, and mode above the thresholds.
struct Measurer {
  EventRecord* ev;
  uint32_t count;
  uint16_t mode;
  int16_t element;
  CMeasureObj measure;
  CScaleObj scale;
  const TraceElement& el = *measure.GetElement();
  const uint16_t* samples = el.DataPoints.Samples;
  const int32_t n = int32_t(el.DataPoints.NumberOfPoints);
  const int32_t nf = el.Hardware.NoiseFloor;
  const int32_t s0 = el.Parameters.StartValue;
  const uint16_t bandwidth = el.Hardware.Bandwidth;
  const uint16_t pulse = el.Parameters.PulseWidth;
  // Guards the result fields written here; on traces of other origins these writes are skipped,
  // and no event is dropped for being below a threshold.
  const bool own = el.DataPoints.TraceOrigin <= 2;
  const bool inBand = el.Parameters.WaveLength >= 851 && el.Parameters.WaveLength <= 1749;
  const int64_t pulseLength =
      el.Parameters.Sections[0].RefrIndex
          ? TruncWide(double(pulse) * kLight / (double(el.Parameters.Sections[0].RefrIndex) * 20.0))
          : 0;
  // The thresholds apply in mode 1 only. In mode 0 they are all 0, which turns off EndCheck and
  // the dropping, so stored events are measured again without being thinned out.
  const int32_t rThr = mode == 1 ? el.Scan.ReflectThreshold : 0;
  const int32_t nThr = mode == 1 ? el.Scan.NonReflThreshold : 0;
  const int32_t eThr = mode == 1 ? el.Scan.EndThreshold : 0;

  Measurer(EventRecord* e, uint32_t c, uint16_t m, int16_t elmt) : ev(e), count(c), mode(m), element(elmt) {}

  // An index outside the trace reads the nearest end sample. This needs n > 0, which Run checks
  // first.
  int32_t S(int32_t i) const { return samples[std::clamp(i, 0, n - 1)]; }

  bool AnyAboveLevel(int32_t a, int32_t b, int32_t level) const {
    if (a >= b) return true;
    for (int32_t i = std::max(a, 0); i < std::min(b, n); ++i)
      if (samples[i] > level) return true;
    return false;
  }

  // The 2% top of a range that lies wholly in the noise: the k-th largest non-zero sample.
  int32_t TopPercentLevel(int32_t a, int32_t b, int32_t level) const {
    // A result of 0 means no level: fewer than three samples, or one of them above `level`.
    a = std::max(a, 0);
    b = std::min(b, n);
    if (a >= b - 2 || AnyAboveLevel(a, b, level)) return 0;
    // For example, 500 samples give the 10th largest; 40 samples give 0.8, so the largest is
    // taken.
    const int32_t k = std::max(Trunc((b - a) * 0.02), 1);
    // All samples are at most `level`: count them by value, from the top.
    static uint32_t histogram[65536];
    // The histogram is static and shared between calls. Clearing the entries up to `level` is
    // enough, because the check above leaves no higher sample.
    std::memset(histogram, 0, size_t(level + 1) * sizeof(uint32_t));
    for (int32_t i = a; i < b; ++i) ++histogram[samples[i]];
    int32_t seen = 0, smallest = 0;
    for (int32_t v = level; v >= 1; --v) {
      if (!histogram[v]) continue;
      smallest = v;
      seen += int32_t(histogram[v]);
      if (seen >= k) return v;
    }
    // Fewer than k samples are non-zero: the smallest of them is returned, or 0 when there is
    // none.
    return smallest;
  }

  // Both ends are included. An empty range gives 65535, so a test for 0 fails on it.
  int32_t MinSample(int32_t a, int32_t b) const {
    int32_t m = 65535;
    for (int32_t i = std::max(a, 0); i <= std::min(b, n - 1); ++i) m = std::min<int32_t>(m, samples[i]);
    return m;
  }

  // Unlike MinSample, b is left out, and an empty range gives the sample at a.
  int32_t RangeMinimum(int32_t a, int32_t b) const {
    int32_t m = S(a);
    for (int32_t i = std::max(a, 0); i < b && i < n - 1; ++i) m = std::min<int32_t>(m, samples[i]);
    return m;
  }

  int32_t LsaAttenuation(int32_t a, int32_t b) {
    int32_t r = 0;
    if (a >= 0 && b >= 0) measure.LsaAttenuation(&r, uint32_t(a), uint32_t(b), element);
    return r;
  }

  // The next event moves into slot i, so callers must not advance afterwards, and references to
  // ev[i] then show that next event.
  void Drop(uint32_t i) {
    std::memmove(ev + i, ev + i + 1, size_t(count - i - 1) * sizeof(EventRecord));
    --count;
  }

  // Attenuation of the fibre after event i, measured up to the noise or the next event.
  void MeasureAttenuation(uint32_t i, uint32_t nx, bool remeasure) {
    EventRecord& e = ev[i];
    const int32_t* m = e.SpliceMarkers;
    if (own) e.Attenuation = 0;
    const int32_t s = m[2];
    // At least 25 samples behind marker 2 are wanted; a re-measurement accepts fewer where marker
    // 3 comes first.
    int32_t end = remeasure ? std::min(m[2] + 25, m[3]) : s + 25;
    const int32_t low = RangeMinimum(s, end);
    auto freeAt = [&](int32_t x, bool loose) {
      return nx >= count || x < ev[nx].SpliceMarkers[1] || (loose && x == ev[nx].SpliceMarkers[1]);
    };
    if (end < n - 1 && freeAt(end, remeasure) && low > nf) {
      while (end < n - 1 && freeAt(end, false) && S(end) > nf) ++end;
      // The loop stops on the first sample that fails its test, so the fit ends one before it.
      --end;
      const int32_t a = LsaAttenuation(s, end);
      if (own) {
        // The sign is turned: a fit of -350 is stored as 350. Inside the wavelength band a
        // magnitude of 1000 or more is not believed, and the preceding event's value is used; the
        // first event keeps 0.
        if (!inBand || std::abs(a) < 1000) e.Attenuation = Clamp16s(-int64_t(a));
        else if (i > 0) e.Attenuation = ev[i - 1].Attenuation;
      }
    } else if (i > 0 && i + 1 < count && own) {
      e.Attenuation = ev[i - 1].Attenuation;
    }
  }

  bool EndCheck(uint32_t i) {
    // A loss above the threshold makes this event the last one. With a threshold of 3000, a loss
    // of 3500 at index 4 sets count to 5.
    if (eThr != 0 && eThr < ev[i].InsertionLoss) {
      ev[i].Code = 7;
      count = i + 1;
      return true;
    }
    return false;
  }

  void Zero(EventRecord& e) const {
    if (own) e.InsertionLoss = 0;
  }

  int32_t NoiseLimit(uint32_t i, bool endCase) const {
    // Later assignments win: a code 5 event directly behind i limits the noise search before one
    // two places on, since its pulse would hide the noise.
    int32_t limit = n - 1;
    if (i + 2 < count && ev[i + 2].Code == 5) limit = ev[i + 2].SampleIndex;
    if (i + 1 < count && ev[i + 1].Code == 5) limit = ev[i + 1].SampleIndex;
    if (endCase && i + 1 == count && ev[i].Code == 7) limit = ev[i].SpliceMarkers[3];
    return limit;
  }

  // pass 0: preliminary (A); 1: final (B); 2: re-measure of a 9999 loss.
  void InsertionLoss(uint32_t i, int32_t mn, int pass) {
    EventRecord& e = ev[i];
    const int32_t* m = e.SpliceMarkers;
    const bool startCode = e.Code == 5 || (pass == 1 && e.Code == 7);
    // Within a pulse length of the start there is no fibre before the event to compare with, so
    // its loss is 0. Code 7 counts here in the final pass only.
    if (startCode && s0 < pulseLength && (i == 0 || m[1] == 0)) {
      Zero(e);
    } else if (mn > nf) {
      bool noise = e.Code == 7 || S(m[2]) <= nf;
      if (pass == 1) noise = noise || (S(m[3]) <= nf && MinSample(m[2], m[3]) == 0);
      if (noise) {
        const int32_t limit = NoiseLimit(i, pass != 2);
        if (pass == 2) {
          // The loss is the drop from the level before the event to the top of the noise, or to
          // the noise floor if no top is found: 20000 before it and a floor of 12000 give 8000.
          int32_t q = TopPercentLevel(m[2], limit, nf);
          if (q == 0) q = nf;
          if (own) e.InsertionLoss = Clamp16s(Trunc(1000.0 * ((mn - q) / 1000.0)));
        } else {
          measure.SpliceLossFit(&e, nullptr, nullptr);
          int32_t from = m[2];
          // The event starts above the noise and ends in it, so the noise is looked for behind
          // marker 3 only.
          if (pass == 1 && S(m[2]) >= nf && S(m[3]) <= nf && limit > m[3]) from = m[3];
          const int32_t q = TopPercentLevel(from, limit, nf);
          if (q == 0 && S(m[2]) < nf && S(m[3]) < nf && own)
            e.InsertionLoss = Clamp16s(Trunc(1000.0 * ((mn - nf) / 1000.0)));
          if (pass == 1 && MinSample(m[0], m[1]) == 0) Zero(e);
        }
        EndCheck(i);
      } else if (i + 1 < count && e.Code == 5 && (ev[i + 1].Code == 5 || ev[i + 1].Code == 7) &&
                 ev[i + 1].SpliceMarkers[1] <= m[2]) {
        Zero(e);
      } else {
        measure.SpliceLossFit(&e, nullptr, nullptr);
        EndCheck(i);
      }
    } else {
      // The level before the event is already in the noise, so no loss can be measured. With an
      // end threshold set, the last event then becomes the end.
      Zero(e);
      if (eThr != 0 && i + 1 == count) {
        e.Code = 7;
        count = i + 1;
      }
    }
    if (own) {
      // Keeps code and sign in step, code 2 for losses from 0 up and code 3 for negative ones;
      // Small relies on this when it compares magnitudes.
      if (e.Code == 2 && e.InsertionLoss < 0) e.Code = 3;
      else if (e.Code == 3 && e.InsertionLoss >= 0) e.Code = 2;
    }
  }

  bool Small(const EventRecord& e) const {
    return (e.Code == 2 && e.InsertionLoss < nThr) || (e.Code == 3 && -int32_t(e.InsertionLoss) < nThr);
  }

  uint16_t Run() {
    if (!samples || n <= 0) return 0;
    measure.InitScale(&scale, element);
    int32_t& startLevel = StartLevelValue();
    startLevel = 0;
    // The unsigned comparison also refuses a negative start value. The start level then stays 0,
    // which switches off the cumulative losses.
    if (count > 0 && uint32_t(s0) <= uint32_t(std::min<int64_t>(pulseLength, UINT32_MAX)))
      startLevel = StartLevelOf(ev, count, nf);
    const uint32_t split = el.Hardware.PulseSplitIndex;
    const uint32_t scatter = el.Parameters.Sections[0].ScatterCoeff;
    bool outOfRangeSeen = false;
    uint32_t i = 0;
    while (i < count) {
      EventRecord& e = ev[i];
      const uint32_t nx = (i + 1 + 2 < count && e.Code == 8) ? i + 2 : i + 1;
      // Samples before the split index were taken with a tenth of the pulse, as in
      // PrepareAnalysis.
      const double w = uint32_t(e.SampleIndex) < split ? pulse / 10 : pulse;
      // Scales the scatter coefficient to the pulse, 10000 per decade: w = 1000 leaves it as it
      // is, w = 100 adds 10000.
      const int64_t sPrime = int64_t(int32_t(scatter)) - Trunc((std::log10(w) - 3.0) * 10000.0);
      // Tested before the clamping below, which would otherwise hide such an index. The casts make
      // negative indices fail too.
      if (uint32_t(e.SampleIndex) > uint32_t(n - 1) || uint32_t(e.SpliceMarkers[2]) > uint32_t(n - 1)) break;
      // Markers outside the samples are brought inside them.
      for (int k = 0; k < 4; ++k) e.SpliceMarkers[k] = std::clamp(e.SpliceMarkers[k], 0, n - 1);
      for (int k = 0; k < 3; ++k) e.ReflMarkers[k] = std::clamp(e.ReflMarkers[k], 0, n - 1);
      e.Position = scale.IndexToPosition(e.SampleIndex);
      e.CumulativeLoss = 0;
      if (outOfRangeSeen) e.Flags |= 0x10;
      if (e.Code == 8) {
        outOfRangeSeen = true;
        if (i > 0 && startLevel != 0 && own) e.CumulativeLoss = startLevel - S(e.SampleIndex);
        ++i;
        continue;
      }
      MeasureAttenuation(i, nx, false);
      const int32_t* m = e.SpliceMarkers;
      const int32_t mn = RangeMinimum(m[0], m[1]);
      if (e.SampleIndex != 0 && startLevel != 0 && m[0] < m[1]) {
        double k = 0;
        uint16_t c = 0;
        measure.LsaFit(uint32_t(m[0]), uint32_t(m[1]), &k, &c, samples, nullptr);
        if (k > 0) k = 0;
        // The line before the event is carried on to it: level 30000 at marker 0, slope -0.5 and
        // 400 samples give 29800. A rising slope counts as flat, and one steeper than 3 per sample
        // is replaced by the sample itself.
        int32_t y = Trunc(c + (e.SampleIndex - m[0]) * k);
        if (std::fabs(k) > 3.0) y = S(e.SampleIndex);
        if (y > nf && own) {
          const int32_t stored = GetStartLevel(element);
          e.CumulativeLoss = stored > y ? stored - y : startLevel - y;
        }
      }
      const int16_t kept = e.InsertionLoss;
      InsertionLoss(i, mn, 0);
      // The preliminary pass is kept for its effect on Code and count, which the final pass reads;
      // its loss is undone.
      e.InsertionLoss = kept;
      InsertionLoss(i, mn, 1);
      if (mode == 1 && own && Small(e)) {
        if (i > 0) {
          EventRecord& p = ev[i - 1];
          // The previous event takes over the dropped one's range, up to 600 samples past its own
          // marker 2: with marker 2 at 5000, a marker 3 of 6200 becomes 5600.
          p.SpliceMarkers[3] = std::min(e.SpliceMarkers[3], p.SpliceMarkers[2] + 600);
          p.Attenuation = kRemeasure;
          if (i > 1 && p.InsertionLoss != 0) p.InsertionLoss = kRemeasure;
        }
        Drop(i);
        continue;
      }
      if (e.Code == 5 || (e.Code == 7 && e.ReflMarkers[2] != 0)) {
        if (i == 0 && s0 < pulseLength && e.SampleIndex == 0) {
          if (own) e.Reflectance = Trunc(1000.0 * (el.Hardware.FrontConnectorRefl / 1000.0));
        } else if (m[1] < 1 || mn <= nf) {
          const int32_t base = m[1] == 0 ? startLevel : nf;
          // No usable fibre level lies before the reflection, so its height is taken over the
          // start level or the noise floor. A height of 5000 gives 10^1 - 1 = 9 below, which takes
          // about 9542 off sPrime.
          const int32_t h = S(e.ReflMarkers[2]) - base;
          double v = 0;
          if (h > 0 && w > 0)
            v = (double(sPrime) - 10000.0 * std::log10(std::pow(10.0, h / 5000.0) - 1.0)) / 1000.0;
          if (bandwidth != 0) {
            // A short pulse does not let a first-order receiver reach its full height: 1000 kHz
            // and 100 ns give x = -0.63, which lowers v by about 3.3.
            const double x = -kTwoPi * bandwidth * w * 1e-6;
            v += 10.0 * std::log10(1.0 - (x < -100.0 ? 0.0 : std::exp(x)));
          }
          // The negated test turns NaN into 0 as well.
          if (!(v >= 0.0)) v = 0;
          if (own) e.Reflectance = Trunc(1000.0 * v);
        } else {
          measure.ReflectanceFit(&e, uint16_t(w), nullptr);
        }
        // A larger value is a weaker reflection: with a threshold of 45000, 52000 is dropped and
        // 40000 kept. The next event's range may then start earlier, up to 600 samples before the
        // dropped event's marker 1.
        if (mode == 1 && own && rThr != 0 && (e.Reflectance == 0 || (e.Reflectance > rThr && e.Code != 7))) {
          if (i > 0 && i + 1 < count)
            ev[i + 1].SpliceMarkers[0] = std::max(e.SpliceMarkers[1] - 600, e.SpliceMarkers[0]);
          Drop(i);
          continue;
        }
      }
      ++i;
    }
    // Events the walk did not reach lie outside the samples: they are not kept.
    count = std::min(count, i);
    for (uint32_t j = 0; j < count; ++j) {
      // Going upwards matters: an attenuation taken over from the event before has itself been
      // measured again by then.
      if (ev[j].Attenuation == kRemeasure) MeasureAttenuation(j, j + 1, true);
      if (ev[j].InsertionLoss == kRemeasure) InsertionLoss(j, RangeMinimum(ev[j].SpliceMarkers[0], ev[j].SpliceMarkers[1]), 2);
    }
    if (mode == 1 && own) {
      // Losses measured again may now lie below the threshold, so the list is swept once more.
      for (uint32_t j = 0; j < count;) {
        if (Small(ev[j])) Drop(j);
        else ++j;
      }
    }
    // No fibre follows the end.
    if (count > 0 && ev[count - 1].Code == 7 && own) ev[count - 1].Attenuation = 0;
    return uint16_t(count);
  }
};

}  // namespace

uint16_t DetectEvents(EventRecord* events, uint16_t* count, uint16_t mode, int16_t element) {
  // Works in place: records behind the returned count are leftovers and must not be read.
  Measurer m(events, std::min<uint32_t>(*count, kMaxEvents), mode, element);
  const uint16_t kept = m.Run();
  *count = kept;
  return kept;
}

}  // namespace ondrix::scan
