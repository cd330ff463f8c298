#include "analysis/event_measure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/detect.h"
#include "analysis/measure.h"
#include "analysis/numeric.h"
#include "analysis/scale.h"
#include "core/events.h"
#include "core/views.h"

namespace ondrix {

int32_t StartLevelValue = 0;

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Marks a field that the pass after the walk measures again.
constexpr int16_t kMeasureAgain = 9999;

// Scratch for the percentile of a noise stretch.
uint16_t g_scratch[kMaxPoints];

int16_t ToInt16(double v) {
  if (!(v == v)) return 0;
  return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

int32_t Bound(int64_t i, int32_t n) {
  if (i < 0) return 0;
  if (i > n - 1) return n - 1;
  return int32_t(i);
}

}  // namespace

uint8_t AnyAboveLevel(const uint16_t* s, int32_t n, int32_t a, int32_t b, int32_t level) {
  if (a >= b) return 1;
  int32_t from = std::max(a, 0), to = std::min(b, n);
  for (int32_t i = from; i < to; ++i)
    if (s[i] > level) return 1;
  return 0;
}

uint16_t TopPercentLevel(const uint16_t* s, int32_t n, int32_t a, int32_t b, int32_t level) {
  if (int64_t(a) >= int64_t(b) - 2 || AnyAboveLevel(s, n, a, b, level)) return 0;
  int64_t k = int64_t((int64_t(b) - a) * 0.02);
  if (k < 1) k = 1;
  int32_t from = std::max(a, 0), to = std::min(b, n);
  int64_t m = 0;
  for (int32_t i = from; i < to; ++i)
    if (s[i] != 0) g_scratch[m++] = s[i];
  if (m == 0) return 0;
  if (m < k) return *std::min_element(g_scratch, g_scratch + m);
  std::nth_element(g_scratch, g_scratch + (k - 1), g_scratch + m, std::greater<uint16_t>());
  return g_scratch[k - 1];
}

uint16_t MinSample(const uint16_t* s, int32_t n, int32_t a, int32_t b) {
  int32_t from = Bound(a, n), to = Bound(b, n);
  uint16_t m = s[from];
  for (int32_t i = from + 1; i <= to; ++i) m = std::min(m, s[i]);
  return m;
}

uint16_t RangeMinimum(const uint16_t* s, int32_t n, int32_t a, int32_t b) {
  int32_t from = Bound(a, n);
  uint16_t m = s[from];
  for (int32_t j = from; j < b && j < n - 1; ++j) m = std::min(m, s[j]);
  return m;
}

namespace {

// One pulse length in position units; 0 without a refractive index.
int64_t PulseLengthOf(const TraceElement& el) {
  const uint32_t refr = el.Parameters.Sections[0].RefrIndex;
  return refr ? TruncWide(double(el.Parameters.PulseWidth) * kLight / (double(refr) * 20.0)) : 0;
}

// The level the cumulative losses of these events refer to; 0 when the trace does not hold the
// fibre's start or no level can be found.
int32_t StartLevelFor(const TraceElement& el, const EventRecord* events, int count, int32_t noise) {
  if (count <= 0 || el.Parameters.StartValue > PulseLengthOf(el)) return 0;
  return StartLevelOf(events, uint32_t(count), noise);
}

// Cumulative loss of events[i]: the start level less the backscatter level at the event, fitted
// over the fibre before it. Our own events fit their before-range; another maker's event that
// nobody changed may carry a stored range of single points, so it is fitted over the fibre
// between the previous event's pulse and the event instead. 0 when nothing can be measured.
int32_t CumulativeLossOf(CMeasureObj& measure, const EventRecord* events, int i, bool ownRange,
                         int32_t start, int16_t element, int32_t noise) {
  const TraceElement& el = *measure.GetElement();
  const uint16_t* s = el.DataPoints.Samples;
  const int32_t n = int32_t(el.DataPoints.NumberOfPoints);
  const EventRecord& ev = events[i];
  if (start == 0 || ev.SampleIndex < 0 || ev.SampleIndex >= n) return 0;
  if (ev.Code == kCodeOutOfRange) return i > 0 ? start - s[ev.SampleIndex] : 0;
  if (ev.SampleIndex == 0) return 0;
  int64_t first = ev.SpliceMarkers[0], last = ev.SpliceMarkers[1];
  // A range of fibre before the event (as a scan gives) is used whoever made the event.
  if (first >= 0 && first + 1 < last && last <= ev.SampleIndex) ownRange = true;
  if (!ownRange) {
    const uint32_t spacing = el.Parameters.Sections[0].SampleDistance;
    const int64_t pulse = spacing ? std::max<int64_t>(PulseLengthOf(el) * 1000 / spacing, 1) : 1;
    last = ev.SampleIndex - 1;  // the event's own sample may already rise or fall
    first = last - std::max<int64_t>(4 * pulse, 25);
    if (i > 0) first = std::max<int64_t>(first, int64_t(events[i - 1].SampleIndex) + 2 * pulse);
    // No fibre left between the two events: the level at the event itself.
    first = std::clamp<int64_t>(first, 0, last);
  }
  int64_t y = s[ev.SampleIndex];
  if (ownRange || first < last) {
    if (!(first < last && first >= 0)) return 0;
    double k = 0;
    uint16_t c = 0;
    if (measure.LsaFit(uint32_t(first), uint32_t(last), &k, &c, s, nullptr) != 0) return 0;
    if (k > 0) k = 0;
    // A line steeper than any fibre is no fibre's; the sample at the event stands instead, unless
    // it already stands above the fibre's last level (the event sits on its reflection's rise).
    // On coarse samples fibre falls by more than 3/1000 dB a sample.
    const double steepest = SteepestFibreFall(el.Parameters.Sections[0].SampleDistance);
    if (std::fabs(k) <= std::max(3.0, steepest)) y = TruncWide(c + double(int64_t(ev.SampleIndex) - first) * k);
    else y = std::min<int64_t>(y, TruncWide(c + double(last - first) * k));
  }
  if (y <= noise) return 0;
  const int64_t stored = GetStartLevel(element);
  return int32_t(stored > y ? stored - y : start - y);
}

}  // namespace

namespace {

// The single-mode band, nm: there an attenuation of 1 dB/km or more is no fibre's.
constexpr uint16_t kSingleModeBandLow = 851;
constexpr uint16_t kSingleModeBandHigh = 1749;
constexpr int32_t kMaxSingleModeAttenuation = 1000;  // 1/1000 dB per km
// Samples after an event's after-range start that must stay clear of the noise for the fibre
// after it to be fitted.
constexpr int32_t kAttenuationProbe = 25;
// Steps with less fibre than this many pulse lengths between them are measured together: the fit
// ranges of each, a receiver's response clear of both events, leave too little of it for a line.
constexpr int64_t kCloseStretchPulses = 4;
// A loss within this many standard errors of nothing is the noise's.
constexpr double kLossSigmas = 3.0;
// The scatter of a loss measured at places of plain fibre: places a quarter of the measurement's
// span apart, no more than so many along the trace, and no fewer than so many (three spans'
// worth: what few places tell is discounted by its own error) to tell anything.
constexpr int32_t kPlacesPerSpan = 4;
constexpr int64_t kMaxWideningPlaces = 512;
constexpr size_t kMinWideningPlaces = 12;
// Values further than this many deviations from their median are left out of their deviation,
// which comes out smaller than the whole normal's by the second factor; its relative standard
// error from m independent values, times the square root of m, is the third.
constexpr double kClipDeviations = 3.0;
constexpr double kClippedDeviation = 0.9866;
constexpr double kClippedDeviationError = 0.75;

// Stretches of one fibre line [from, to) with a level of their own each and a common slope: the
// step between stretch `part` and the next (level before less level after) and its standard
// error (the two levels and the slope carried between them, from the fit's residuals).
bool CommonSlopeStep(const uint16_t* s, int32_t n, const std::vector<std::pair<int64_t, int64_t>>& parts,
                     size_t part, double* loss, double* error) {
  std::vector<double> meanX, meanY, size;
  double sxy = 0, sxx = 0, syy = 0, samples = 0;
  for (const auto& [from, to] : parts) {
    if (from < 0 || to > n || to - from < kMinStretchSamples) return false;
    double x = 0, y = 0;
    for (int64_t i = from; i < to; ++i) x += double(i), y += s[i];
    x /= double(to - from), y /= double(to - from);
    for (int64_t i = from; i < to; ++i) {
      sxy += (double(i) - x) * (s[i] - y);
      sxx += (double(i) - x) * (double(i) - x);
      syy += (s[i] - y) * (s[i] - y);
    }
    meanX.push_back(x);
    meanY.push_back(y);
    size.push_back(double(to - from));
    samples += double(to - from);
  }
  if (!(sxx > 0) || part + 1 >= parts.size()) return false;
  const double slope = sxy / sxx;
  const double before = meanY[part] - slope * meanX[part], after = meanY[part + 1] - slope * meanX[part + 1];
  *loss = before - after;
  const double freedom = samples - double(parts.size()) - 1.0;
  const double variance = freedom > 0 ? std::max(syy - slope * sxy, 0.0) / freedom : 0.0;
  const double dx = meanX[part] - meanX[part + 1];
  *error = std::sqrt(variance * (1.0 / size[part] + 1.0 / size[part + 1] + dx * dx / sxx));
  return true;
}

// One measurement of a list of events: the trace, the settings it is measured with, and the
// passes over the events.
class EventMeasurement {
 public:
  EventMeasurement(EventRecord* events, int count, uint16_t mode, int16_t element, CMeasureObj& measure)
      : ev_(events), count_(count), mode_(mode), element_(element), measure_(measure), el_(*measure.GetElement()) {
    const DataPointsHeader& dp = el_.DataPoints;
    s_ = dp.Samples;
    n_ = (s_ && dp.NumberOfPoints <= dp.SampleCapacity) ? int32_t(dp.NumberOfPoints) : 0;
    noiseFloor_ = NoiseFloorOf(el_);
    traceStart_ = el_.Parameters.StartValue;
    bandwidth_ = el_.Hardware.Bandwidth;
    pulseWidth_ = el_.Parameters.PulseWidth;
    const uint16_t wavelength = el_.Parameters.WaveLength;
    inBand_ = wavelength >= kSingleModeBandLow && wavelength <= kSingleModeBandHigh;
    scatter_ = ScatterCoefficientOf(el_);
    own_ = IsOwnOrigin(dp.TraceOrigin);
    pulseLength_ = PulseLengthOf(el_);
    const bool scan = mode == kScanMeasure;
    reflectThreshold_ = scan ? el_.Scan.ReflectThreshold : 0;
    lossThreshold_ = scan ? el_.Scan.NonReflThreshold : 0;
    endThreshold_ = scan ? el_.Scan.EndThreshold : 0;
    split_ = el_.Hardware.PulseSplitIndex;
    scale_.InitFromElement(el_);
    // The scan's context holds this trace's samples (it always does in a scan; a check, not a
    // trust, since the fit ranges are rebuilt from it).
    const AnalysisContext& c = Context();
    // The scan lifts samples deep in the noise to its floor; the rest are the trace's own.
    const int32_t floor = SampleFloor(c.NoiseLevel);
    contextHoldsTrace_ = scan && c.Samples && n_ > 0 && c.PointCount == n_;
    for (int32_t i = 0; contextHoldsTrace_ && i < n_; ++i)
      contextHoldsTrace_ = c.Samples[i] == s_[i] || (s_[i] < floor && c.Samples[i] == floor);
  }

  bool HasSamples() const { return n_ > 0; }
  int Count() const { return count_; }

  // 0. Events added by hand without usable ranges are measured from the trace around them.
  void FitHandAdded() { FitHandAddedRanges(ev_, count_, el_); }

  // 1. The level the cumulative losses refer to.
  void FindStartLevel() { StartLevelValue = StartLevelFor(el_, ev_, count_, noiseFloor_); }

  // 2. The walk: position, cumulative loss, attenuation, loss, reflectance of each event, with
  // the scan's drops. Returns the index at which the walk ended.
  int Walk() {
    bool outOfRangeSeen = false;
    int i = 0;
    while (i < count_) {
      EventRecord& ev = ev_[i];
      const uint32_t last = uint32_t(n_ - 1);
      if (uint32_t(ev.SampleIndex) > last || uint32_t(ev.SpliceMarkers[2]) > last) break;
      ClampRanges(ev);
      ev.Position = scale_.IndexToPosition(ev.SampleIndex);
      // Every event's cumulative loss is measured, another maker's too: the level before it is
      // the trace's, whatever else of the event stays as stored.
      ev.CumulativeLoss = CumulativeLossOf(measure_, ev_, i, Mine(ev), StartLevelValue, element_, noiseFloor_);
      if (outOfRangeSeen) ev.Flags |= kFlagOutOfRange;
      if (ev.Code == kCodeOutOfRange) {
        outOfRangeSeen = true;
        ++i;
        continue;
      }
      MergeCrowdedSteps(i);
      const int next = (i + 1 < count_ - 2 && ev.Code == kCodeOutOfRange) ? i + 2 : i + 1;
      MeasureAttenuation(i, next, false);
      const int32_t lowBefore = RangeMinimum(s_, n_, ev.SpliceMarkers[0], ev.SpliceMarkers[1]);
      const int16_t kept = ev.InsertionLoss;
      MeasureLoss(i, Pass::A, lowBefore);
      ev.InsertionLoss = kept;
      MeasureLoss(i, Pass::B, lowBefore);
      if (mode_ == kScanMeasure && Mine(ev) && (IsSmall(ev) || !Measurable(i))) {
        DropSmall(i);
        continue;
      }
      if (ev.Code == kCodeReflective || (ev.Code == kCodeEnd && ev.ReflMarkers[2] != 0)) {
        MeasureReflectance(i, lowBefore);
        if (IsWeakReflection(ev) ||
            (Mine(ev) && std::abs(int32_t(ev.InsertionLoss)) < std::max(lossThreshold_, 1) && IsSpike(ev))) {
          if (i > 0 && i + 1 < count_)
            ev_[i + 1].SpliceMarkers[0] =
                int32_t(std::max<int64_t>(int64_t(ev.SpliceMarkers[1]) - kMaxRangeSamples, ev.SpliceMarkers[0]));
          Drop(i);
          continue;
        }
      }
      ++i;
    }
    return i;
  }

  // 3. Fields the drops left to measure again.
  void MeasureAgain(int walked) {
    for (int j = 0; j < count_ && j < walked; ++j) {
      EventRecord& ev = ev_[j];
      if (ev.Attenuation == kMeasureAgain) MeasureAttenuation(j, j + 1, true);
      if (ev.InsertionLoss == kMeasureAgain)
        MeasureLoss(j, Pass::Again, RangeMinimum(s_, n_, ev.SpliceMarkers[0], ev.SpliceMarkers[1]));
    }
  }

  // 4. Small events once more (a scan only). Returns the kept count of the walked events.
  int DropSmallOnceMore(int result) {
    if (mode_ != kScanMeasure) return result;
    return DropWhere(0, result, [&](int j) { return IsSmall(ev_[j]) || !Measurable(j); });
  }

  // 4b. Ghosts (a scan only): light reflected by a strong reflection, back at the front panel
  // and out again shows as a reflection at twice its distance. Such a reflection with no loss of
  // its own (the fibre there has nothing), or a gain (read on the tail of the reflection before
  // it), is dropped, its reflectance read or not. Its strength says little: the reflection that
  // makes it is often clipped, and its measured reflectance then too small.
  // A ghost too faint for the reflective pass shows as a gain (its rise) and the loss right
  // behind it (its fall), a pulse and the receiver's response apart, which cancel: both go. So
  // does such a pair anywhere with nothing but noise between them, a spike on the backscatter.
  int DropGhosts(int result) {
    if (mode_ != kScanMeasure) return result;
    const int64_t sample = int64_t(el_.Parameters.Sections[0].SampleDistance) / 1000 + 1;
    auto reflective = [](const EventRecord& e) { return e.Code == kCodeReflective; };
    // Twice the distance of a reflection before event j lies within [from, to] (positions). A
    // reflection placed up to a pulse off puts its ghost's place twice that off.
    auto atGhostPlace = [&](int j, int64_t from, int64_t to) {
      for (int k = 0; k < j; ++k) {
        const EventRecord& r = ev_[k];
        const int64_t at = r.Position, off = 2 * pulseLength_ + sample;
        if ((r.Code == kCodeReflective || r.Code == kCodeEnd) && at > pulseLength_ && 2 * at >= from - off &&
            2 * at <= to + off)
          return true;
      }
      return false;
    };
    int live = result;  // events left, as the drops go
    // A gain and a loss with no fibre between them (as the placement fits it) that cancel.
    auto cancellingPair = [&](int j) {
      if (j + 1 >= live || ev_[j].Code != kCodeGain || ev_[j + 1].Code != kCodeLoss) return false;
      const int32_t pulse = PulseSamples(Context()), window = std::max(Detect.PulseWindow, pulse);
      const int32_t rise = -int32_t(ev_[j].InsertionLoss), fall = ev_[j + 1].InsertionLoss;
      return ev_[j + 1].SampleIndex - ev_[j].SampleIndex <= pulse + window + kMinFitSamples &&
             std::abs(fall - rise) <= std::max<int32_t>(lossThreshold_, std::min(rise, fall) / 10);
    };
    // A short stretch of other fibre between a gain and a loss holds the level up by the rise;
    // noise between two placements (a spike) leaves it on the fibre line before the rise.
    auto shelfBetween = [&](int j) {
      const int32_t* m = ev_[j].SpliceMarkers;
      if (m[0] < 0 || m[1] - m[0] + 1 < kMinLineSamples || m[1] >= n_) return true;
      const FittedLine fibre = FitLineOver(m[0], m[1], s_, n_);
      const int32_t pulse = PulseSamples(Context());
      int32_t from = ev_[j].SampleIndex + pulse;  // past the rise's edge
      const int32_t to = std::min(ev_[j + 1].SampleIndex, n_);
      if (to - from < kMinLineSamples) from = ev_[j].SampleIndex;
      if (to - from < kMinLineSamples || from < 0) return true;
      std::vector<double> above;
      for (int32_t i = from; i < to; ++i) above.push_back(double(s_[i]) - fibre.At(i));
      std::nth_element(above.begin(), above.begin() + std::ptrdiff_t(above.size() / 2), above.end());
      return above[above.size() / 2] > -double(ev_[j].InsertionLoss) / 2.0;
    };
    bool partner = false;  // the fall of a ghost pair whose rise just went
    return DropWhere(1, result, [&](int j) {
      bool drop = partner;
      partner = false;
      const EventRecord& g = ev_[j];
      if (!drop && reflective(g) && (std::abs(int32_t(g.InsertionLoss)) < std::max(lossThreshold_, 1) || g.InsertionLoss < 0))
        drop = atGhostPlace(j, g.Position, g.Position);
      else if (!drop)
        drop = partner = cancellingPair(j) && (atGhostPlace(j, g.Position, ev_[j + 1].Position) || !shelfBetween(j));
      live -= drop ? 1 : 0;
      return drop;
    });
  }

  // 5. Cumulative losses a scan could not read from the trace (the level before an event lay in
  // a neighbour's tail or the noise) continue from the event before it; no loss is negative. A
  // section whose backscatter could not be fitted is the same fibre as the next one.
  void CarryUnreadValues(int result) {
    if (mode_ != kScanMeasure || StartLevelValue == 0) return;
    for (int j = 0; j < result; ++j) {
      EventRecord& ev = ev_[j];
      if (ev.Code == kCodeOutOfRange || ev.CumulativeLoss > 0) continue;
      ev.CumulativeLoss = 0;
      if (j == 0) continue;
      const EventRecord& prev = ev_[j - 1];
      const double km = (double(ev.Position) - double(prev.Position)) / 1e6;
      const double carried = std::max<int32_t>(prev.CumulativeLoss, 0) + std::max<int16_t>(prev.InsertionLoss, 0) +
                             std::max<int16_t>(prev.Attenuation, 0) * std::max(km, 0.0);
      if (prev.Code != kCodeEnd) ev.CumulativeLoss = Trunc(carried);
    }
    for (int j = result - 2; j >= 0; --j)
      if (ev_[j].Attenuation <= 0 && ev_[j].Code != kCodeEnd && ev_[j].Code != kCodeOutOfRange &&
          ev_[j + 1].Code != kCodeOutOfRange)
        ev_[j].Attenuation = std::max<int16_t>(ev_[j + 1].Attenuation, 0);
  }

  // 6. The fibre end has no fibre after it.
  void ClearEndAttenuation(int result) {
    if (result > 0 && ev_[result - 1].Code == kCodeEnd && Mine(ev_[result - 1])) ev_[result - 1].Attenuation = 0;
  }

  // 7. The ranges of close steps are the stretches between them: what they were measured on, and
  // what a measurement of the file read back (which keeps no event's end) measures them on again.
  void MarkCloseSteps(int result) {
    for (int j = 0; j < result;) {
      int first = j, last = j;
      if (!CloseGroup(j, &first, &last) || last >= result) {
        ++j;
        continue;
      }
      const std::vector<std::pair<int64_t, int64_t>> parts = Stretches(first, last);
      for (int k = first; k < last; ++k) {
        const auto& [from, to] = parts[size_t(k - first + 1)];
        ev_[k].SpliceMarkers[2] = ev_[k + 1].SpliceMarkers[0] = int32_t(from);
        ev_[k].SpliceMarkers[3] = ev_[k + 1].SpliceMarkers[1] = int32_t(to - 1);
      }
      j = last + 1;
    }
  }

  // 8. A step on a reflection's tail and the reflection share the tail as their range between
  // them: what they were measured on, and how a measurement of the file read back finds them.
  void MarkTailSteps(int result) {
    for (int k = 2; k < result; ++k) {
      int32_t from = 0;
      if (!TailStepAt(k) || !TailStretch(k, &from)) continue;
      ev_[k - 1].SpliceMarkers[2] = ev_[k].SpliceMarkers[0] = from;
      ev_[k - 1].SpliceMarkers[3] = ev_[k].SpliceMarkers[1] = ev_[k].SampleIndex - 1;
    }
  }

 private:
  enum class Pass { A, B, Again };

  // Other makers' traces: a scan measures every event like ours; re-measuring after an edit
  // measures the events added or changed by hand and keeps what the others hold (their fit
  // ranges are often single points, which would measure nonsense).
  bool Mine(const EventRecord& ev) const { return own_ || mode_ == kScanMeasure || IsHandEdited(ev.Flags); }
  int32_t At(int64_t i) const { return s_[Bound(i, n_)]; }
  // x lies before the range of the event after it (or there is none).
  bool Free(int64_t x, int next) const { return next >= count_ || x < ev_[next].SpliceMarkers[1]; }
  bool IsSmall(const EventRecord& ev) const {
    return (ev.Code == kCodeLoss && ev.InsertionLoss < lossThreshold_) ||
           (ev.Code == kCodeGain && -int32_t(ev.InsertionLoss) < lossThreshold_);
  }
  // A scan lists a loss or gain only where its own measurement can tell it from nothing: both
  // fit ranges hold a line (three samples or more), and on fibre above the noise the loss stands
  // out of its standard error (from the two fits' residuals and lengths, carried to the event,
  // widened as the trace's noise needs) by three. Where a range reaches into the noise the loss
  // is read from the noise's level, which these fits do not describe.
  bool Measurable(int j) const {
    const EventRecord& ev = ev_[j];
    if (ev.Code != kCodeLoss && ev.Code != kCodeGain) return true;
    const double size = std::abs(int32_t(ev.InsertionLoss));
    // A step of a close group is measured on the group's line, not on its own short ranges.
    int first = j, last = j;
    if (CloseGroup(j, &first, &last)) {
      const std::vector<std::pair<int64_t, int64_t>> stretches = Stretches(first, last);
      const size_t step = size_t(j - first);
      auto measure = [&](int64_t shift, double* loss, double* error) {
        std::vector<std::pair<int64_t, int64_t>> moved = stretches;
        for (auto& [from, to] : moved) {
          from += shift, to += shift;
          if (shift != 0 && (from < 0 || to > n_ || ReachesFloor(int32_t(from), int32_t(to - 1))))
            return false;
        }
        if (!CommonSlopeStep(s_, n_, moved, step, loss, error)) return false;
        // The measurement itself keeps whole units: each fitted level and the loss lose up to
        // one (a uniform error of variance 1/12 each).
        *error = std::sqrt(*error * *error + 3.0 / 12.0);
        return true;
      };
      double loss = 0, error = 0;
      if (measure(0, &loss, &error)) {
        const double limit = kLossSigmas * error;
        double widening = 1.0;
        if (size > limit) ScatterWidening(stretches.front().first, stretches.back().second - 1, measure, &widening);
        return size > limit * widening;
      }
    }
    // A loss on a reflection's tail is measured with that tail: a line over the tail before it
    // tells nothing of its error; the joint fit tells, as the search on a tail judges it. A gain
    // there may be the receiver's slow recovery, and keeps the test of two lines.
    TailSpan t;
    if (ev.Code == kCodeLoss && TailStepAt(j) && SpanOnTail(j, &t))
      return TailLossStands(s_, t.from, t.to, t.x, t.pulse, t.slope, kLossSigmas);
    const int32_t* sm = ev.SpliceMarkers;
    if (sm[0] < 0 || sm[1] - sm[0] + 1 < kMinLineSamples || sm[3] - sm[2] + 1 < kMinLineSamples || sm[3] >= n_)
      return false;
    if (MinSample(s_, n_, sm[0], sm[1]) <= noiseFloor_ || MinSample(s_, n_, sm[2], sm[3]) <= noiseFloor_)
      return true;
    // The two lines over the event's ranges, shifted.
    auto measure = [&](int64_t shift, double* loss, double* error) {
      const int32_t a0 = int32_t(sm[0] + shift), a1 = int32_t(sm[1] + shift), b0 = int32_t(sm[2] + shift),
                    b1 = int32_t(sm[3] + shift);
      if (a0 < 0 || a0 > a1 || a1 >= n_ || b0 < 0 || b0 > b1 || b1 >= n_) return false;
      if (ReachesFloor(a0, a1) || ReachesFloor(b0, b1)) return false;
      const int64_t at = ev.SampleIndex + shift;
      const FittedLine before = Sums().Over(a0, a1), after = Sums().Over(b0, b1);
      const double e0 = before.ErrorAt(at), e1 = after.ErrorAt(at);
      *loss = before.At(double(at)) - after.At(double(at));
      *error = std::sqrt(e0 * e0 + e1 * e1 + 3.0 / 12.0);
      return true;
    };
    double loss = 0, error = 0;
    measure(0, &loss, &error);
    const double limit = kLossSigmas * error;
    double widening = 1.0;
    if (size > limit) ScatterWidening(sm[0], sm[3], measure, &widening);
    return size > limit * widening;
  }

  // Whether a sample of [a, b] (within the trace) lies at the noise floor or below.
  bool ReachesFloor(int32_t a, int32_t b) const {
    if (atFloor_.empty()) {
      atFloor_.assign(size_t(n_) + 1, 0);
      for (int32_t i = 0; i < n_; ++i) atFloor_[size_t(i) + 1] = atFloor_[size_t(i)] + (s_[i] <= noiseFloor_ ? 1 : 0);
    }
    return atFloor_[size_t(b) + 1] > atFloor_[size_t(a)];
  }
  const LineSums& Sums() const {
    if (!sums_) sums_ = std::make_unique<LineSums>(s_, n_);
    return *sums_;
  }

  // The errors above hold for noise that is independent from sample to sample. Most receivers
  // smooth their noise over several samples, and a mean of such noise scatters far more. So the
  // same measurement over samples [first, last], `measure(shift, &loss, &error)`, is made again
  // shifted to places of this trace's plain fibre, where the loss is nothing: how much wider its
  // results scatter than their errors say, robustly, is the widening. Only what the trace shows
  // beyond the error of that reading counts (the estimate less one standard error, from as many
  // independent places as the fibre held): white noise is widened seldom, and then by little.
  // False, the widening left as it is, where too few places of plain fibre hold the span.
  template <class Measure>
  bool ScatterWidening(int64_t first, int64_t last, Measure measure, double* widening) const {
    const int64_t span = last - first + 1;
    // Plain fibre: behind the first event, before the last, outside every event's edge (from the
    // end of its fibre before to the start of its fibre after).
    if (count_ < 2 || span <= 0) return false;
    const int64_t from = int64_t(ev_[0].SpliceMarkers[2]) - first;
    const int64_t to = int64_t(ev_[count_ - 1].SpliceMarkers[1]) - last;
    if (to <= from) return false;
    const int64_t stride =
        std::max<int64_t>({span / kPlacesPerSpan, (to - from + kMaxWideningPlaces - 1) / kMaxWideningPlaces, 1});
    std::vector<double> ratios;
    for (int64_t shift = from; shift <= to; shift += stride) {
      const bool onEdge = std::any_of(ev_, ev_ + count_, [&](const EventRecord& e) {
        return e.SpliceMarkers[1] <= last + shift && e.SpliceMarkers[2] >= first + shift;
      });
      if (onEdge) continue;
      double loss = 0, error = 0;
      if (measure(shift, &loss, &error) && error > 0) ratios.push_back(loss / error);
    }
    const double independent = double(ratios.size()) * double(std::min(stride, span)) / double(span);
    if (ratios.size() < kMinWideningPlaces || independent < 1.0) return false;
    // The deviation of the ratios within three robust deviations of their median (an event or a
    // spike in reach of a place lies beyond), for a truncated normal's: nearly as exact as the
    // plain deviation, which the median absolute deviation is far from.
    double median = 0;
    const double robust = RobustDeviation(ratios, &median);
    double squares = 0;
    size_t kept = 0;
    for (double r : ratios)
      if (std::fabs(r - median) <= kClipDeviations * robust) squares += (r - median) * (r - median), ++kept;
    const double width = kept > 1 ? std::sqrt(squares / double(kept - 1)) / kClippedDeviation : robust;
    *widening = std::max(1.0, width * (1.0 - kClippedDeviationError / std::sqrt(independent)));
    return true;
  }
  bool IsWeakReflection(const EventRecord& ev) const {
    return mode_ == kScanMeasure && own_ && reflectThreshold_ != 0 &&
           (ev.Reflectance == 0 || (ev.Reflectance > reflectThreshold_ && ev.Code != kCodeEnd));
  }
  // A reflected pulse stands above half its height, over the fibre, for about a pulse; a
  // "reflection" that does so for less than half a pulse, where the pulse spans two samples or
  // more, is a cluster of noise spikes (kept where it carries a loss, which is the fibre's). Only
  // one with no loss to speak of is asked, so the fibre under it is one line: the longer of its two
  // ranges' (the other may be a few samples before the next event). Nor is the next event's rise
  // any part of it. True too where nothing stands out of the fibre's scatter.
  bool IsSpike(const EventRecord& ev) const {
    const double pulse = PulseLength();
    const int32_t at = ev.SampleIndex;
    const int32_t* sm = ev.SpliceMarkers;
    // A spike lies on fibre, with fibre before it (the front has none).
    if (mode_ != kScanMeasure || ev.Code != kCodeReflective || pulse < 2.0 || at < 0 || sm[0] < 0 || sm[1] >= n_ ||
        sm[1] - sm[0] + 1 < kMinLineSamples || sm[2] < 0 || sm[3] >= n_)
      return false;
    const bool afterLonger = sm[3] - sm[2] > sm[1] - sm[0];
    const int32_t from = afterLonger ? sm[2] : sm[0], to = afterLonger ? sm[3] : sm[1];
    const FittedLine fibre = FitLineOver(from, to, s_, n_);
    int32_t end = at + int32_t(std::ceil(2.0 * pulse));
    if (sm[3] > at) end = std::min(end, sm[3] + 1);
    if (end > n_ || end - at < 2) return false;
    double top = 0;
    for (int32_t i = at; i < end; ++i) top = std::max(top, double(s_[i]) - fibre.At(i));
    // Nothing standing out of the fibre's own scatter is a reflection either.
    if (top <= kLossSigmas * std::max(fibre.deviation, 1.0)) return true;
    int32_t above = 0;
    for (int32_t i = at; i < end; ++i) above += double(s_[i]) - fibre.At(i) > top / 2 ? 1 : 0;
    return 2.0 * double(above) < pulse;
  }

  void ClampRanges(EventRecord& ev) const {
    const int32_t last = n_ - 1;
    if (uint32_t(ev.SpliceMarkers[3]) > uint32_t(last)) ev.SpliceMarkers[3] = last;
    if (uint32_t(ev.ReflMarkers[2]) > uint32_t(last)) ev.ReflMarkers[2] = last;
    // Fit ranges end inside the trace: none starts before its first sample.
    for (int k = 0; k < 2; ++k) ev.ReflMarkers[k] = std::clamp<int32_t>(ev.ReflMarkers[k], 0, last);
  }

  // Drops the events from `first` on among the `result` kept ones that `drop` names (asked in
  // order, after the drops before them); returns how many are kept.
  template <typename Pred>
  int DropWhere(int first, int result, Pred drop) {
    for (int j = first; j < result;) {
      if (drop(j)) {
        Drop(j);
        --result;
      } else {
        ++j;
      }
    }
    return result;
  }

  void Drop(int i) {
    if (i + 1 < count_) std::memmove(ev_ + i, ev_ + i + 1, size_t(count_ - i - 1) * sizeof(EventRecord));
    --count_;
  }

  // Two losses or gains so close that no fibre shows between them (the second lies in the
  // first's edge and the receiver's settling) cannot be measured apart: they are one event,
  // which starts where the first starts and ends where the last has settled. The later ones go,
  // and the ranges from the first on are fitted again on the fibre now free.
  void MergeCrowdedSteps(int i) {
    if (!contextHoldsTrace_) return;
    auto step = [](const EventRecord& e) { return e.Code == kCodeLoss || e.Code == kCodeGain; };
    const int32_t pulse = PulseSamples(Context());
    int32_t reach = -1;  // the merged event's last sample besides its first edge
    bool merged = false;
    // Steps with a few samples of fibre between their edges are measured together instead.
    auto apart = [&](int k) {
      const auto [from, to] = Between(k);
      return to - from >= kMinStretchSamples;
    };
    while (i + 1 < count_ && step(ev_[i]) && step(ev_[i + 1]) && !apart(i) &&
           FreeSamplesAfter(ev_, count_, i, reach) < kMinSideSamples) {
      reach = std::max(reach, SettledAfter(ev_, count_, i + 1, -1) - pulse - 1);
      Drop(i + 1);
      merged = true;
    }
    if (merged) FitRangesOnFreeFibre(ev_, count_, i, reach);
  }

  // The standard error of the level fitted over [from, to] at sample `at`; infinite without a
  // line (it tells nothing).
  double FittedLevelError(int32_t from, int32_t to, int32_t at) const {
    if (from < 0 || to - from + 1 < kMinLineSamples || to >= n_) return INFINITY;
    double slope = 0, level = 0;
    return LevelError(FitLine(from, to, s_, n_, &slope, &level), from, to, at);
  }

  // A small event goes; its neighbour before it takes its range and is measured again, and the
  // neighbour after it (not measured yet) fits the fibre before it from where the dropped
  // event's range began. A step too uncertain to list but not small goes too; where the level
  // changes across it by more than a neighbour's own fit can tell, that neighbour keeps its
  // range: fitted across the step, its level would be off by it.
  void DropSmall(int i) {
    const double change = IsSmall(ev_[i]) ? 0.0 : std::abs(int32_t(ev_[i].InsertionLoss));
    if (i + 1 < count_) {
      EventRecord& next = ev_[i + 1];
      int32_t* m = next.SpliceMarkers;
      const int32_t* dropped = ev_[i].SpliceMarkers;
      const int32_t from = int32_t(std::max<int64_t>(dropped[0], int64_t(m[1]) - kMaxRangeSamples));
      const bool mirrored = next.ReflMarkers[0] == m[0] && next.ReflMarkers[1] == m[1];
      if (from >= 0 && from < m[0] && from + 1 < m[1]) {
        if (change <= kLossSigmas * FittedLevelError(m[0], m[1], next.SampleIndex)) {
          if (mirrored) next.ReflMarkers[0] = from;
          m[0] = from;
        } else if (next.Code == kCodeReflective &&
                   next.SampleIndex - ev_[i].SampleIndex <= kCloseStretchPulses * std::max<int64_t>(PulseInSamples(), 1) &&
                   dropped[1] - dropped[0] + 1 >= kMinLineSamples && dropped[1] < m[0]) {
          // A step a few pulses before a reflection, too close to it to be told from the noise on
          // its own, yet no small one: the reflection is measured over the fibre before the step
          // and takes its loss, as events within a dead zone are.
          if (mirrored) next.ReflMarkers[0] = dropped[0], next.ReflMarkers[1] = dropped[1];
          m[0] = dropped[0];
          m[1] = dropped[1];
        }
      }
    }
    if (i > 0) {
      EventRecord& prev = ev_[i - 1];
      const int32_t* m = prev.SpliceMarkers;
      if (change <= kLossSigmas * FittedLevelError(m[2], m[3], prev.SampleIndex)) {
        prev.SpliceMarkers[3] =
            int32_t(std::min<int64_t>(ev_[i].SpliceMarkers[3], int64_t(prev.SpliceMarkers[2]) + kMaxRangeSamples));
        prev.Attenuation = kMeasureAgain;
        if (i > 1 && prev.InsertionLoss != 0) prev.InsertionLoss = kMeasureAgain;
      }
    }
    Drop(i);
  }

  // One pulse length in samples of the trace, and in whole samples; 0 when the trace gives no
  // spacing.
  double PulseLength() const {
    const uint32_t distance = el_.Parameters.Sections[0].SampleDistance;  // 1e-9 km per sample
    return distance == 0 ? 0.0 : double(pulseLength_) * 1000.0 / double(distance);
  }
  int64_t PulseInSamples() const { return int64_t(PulseLength()); }

  bool CloseStep(int k) const {
    return (ev_[k].Code == kCodeLoss || ev_[k].Code == kCodeGain) && Mine(ev_[k]) && !IsHandEdited(ev_[k].Flags);
  }

  // The fibre between step k's edge and step k + 1, [from, to): the edge ends where the scan
  // ended the event, or later where the receiver still trails the step's light, or (in a file
  // read back) where its range after it starts.
  std::pair<int64_t, int64_t> Between(int k) const {
    const EventRecord& e = ev_[k];
    const int64_t edge = int64_t(e.EndIndex) > e.SampleIndex ? std::max<int64_t>(e.EndIndex, ReceiverCaughtUp(k))
                                                             : int64_t(e.SpliceMarkers[2]);
    return {std::max<int64_t>(edge, int64_t(e.SampleIndex) + 1), int64_t(ev_[k + 1].SampleIndex)};
  }

  // Where the trace behind step k has caught up with the step's light, its size read from the
  // fibre before it and the level just before the next event, along the same slope; -1 where the
  // receiver never trails it by more than the noise, or the trace does not tell.
  int64_t ReceiverCaughtUp(int k) const {
    const EventRecord& e = ev_[k];
    const int32_t* m = e.SpliceMarkers;
    const int64_t next = ev_[k + 1].SampleIndex, quarter = std::max<int64_t>(PulseInSamples() / 4, 1);
    if (m[0] < 0 || m[1] - m[0] + 1 < kMinLineSamples || m[1] >= n_ || next - quarter <= e.SampleIndex ||
        next > n_)
      return -1;
    const FittedLine before = FitLineOver(m[0], m[1], s_, n_);
    const double step = StepBehindLine(before, e.SampleIndex, s_, n_, int32_t(next - quarter), int32_t(next - 1));
    const double pulse = PulseLength();
    const int32_t lag = ReceiverLagSamples(step, before.deviation, pulse, ReceiverTau(Context()));
    return lag > 0 ? int64_t(e.SampleIndex) + int64_t(std::ceil(pulse)) + lag : -1;
  }

  // The steps [first, last] around step j with less fibre between neighbours than a line needs;
  // false when j has no such neighbour.
  bool CloseGroup(int j, int* first, int* last) const {
    if (el_.Parameters.Sections[0].SampleDistance == 0 || !CloseStep(j)) return false;
    const int64_t pulse = std::max<int64_t>(PulseInSamples(), 1);
    auto close = [&](int k) {
      if (k < 0 || k + 1 >= count_ || !CloseStep(k) || !CloseStep(k + 1)) return false;
      const auto [from, to] = Between(k);
      return to - from < kCloseStretchPulses * pulse && to - from >= kMinStretchSamples;
    };
    *first = *last = j;
    while (close(*first - 1)) --*first;
    while (close(*last)) ++*last;
    return *first != *last;
  }

  // Stretches of fibre of a group, in samples [from, to): before it, between its steps, after it.
  std::vector<std::pair<int64_t, int64_t>> Stretches(int first, int last) const {
    std::vector<std::pair<int64_t, int64_t>> parts;
    parts.push_back({ev_[first].SpliceMarkers[0], int64_t(ev_[first].SpliceMarkers[1]) + 1});
    for (int k = first; k < last; ++k) parts.push_back(Between(k));
    parts.push_back({ev_[last].SpliceMarkers[2], int64_t(ev_[last].SpliceMarkers[3]) + 1});
    return parts;
  }

  // Attenuation of the fibre after event j, fitted from its after-range into the backscatter.
  void MeasureAttenuation(int j, int next, bool again) {
    EventRecord& ev = ev_[j];
    const int32_t* sm = ev.SpliceMarkers;
    if (Mine(ev)) ev.Attenuation = 0;
    const int64_t first = sm[2];
    int64_t e = again ? std::min<int64_t>(int64_t(sm[2]) + kAttenuationProbe, sm[3])
                      : int64_t(sm[2]) + kAttenuationProbe;
    const int32_t low = RangeMinimum(s_, n_, sm[2], int32_t(std::min<int64_t>(e, INT32_MAX)));
    const bool probeFree = again ? (next >= count_ || e <= ev_[next].SpliceMarkers[1]) : Free(e, next);
    if (e < n_ - 1 && probeFree && low > noiseFloor_) {
      while (e < n_ - 1 && Free(e, next) && At(e) > noiseFloor_) ++e;
      --e;
      int32_t a = 0;
      if (first >= 0 &&
          measure_.LsaAttenuation(&a, uint32_t(first), uint32_t(std::max<int64_t>(e, 0)), element_) == 0 &&
          Mine(ev)) {
        // A fibre never amplifies: a rising fit is noise or a neighbour's tail, and so is a
        // steep one inside the single-mode band.
        if (a <= 0 && (!inBand_ || std::abs(int64_t(a)) < kMaxSingleModeAttenuation))
          ev.Attenuation = ToInt16(-double(a));
        else if (j > 0)
          ev.Attenuation = ev_[j - 1].Attenuation;
      }
    } else if (j > 0 && j < count_ - 1 && Mine(ev)) {
      ev.Attenuation = ev_[j - 1].Attenuation;
    }
  }

  // Insertion loss of event j, pass A (preliminary), B (final) or Again (after a drop); an end
  // decision of any pass lowers the count.
  void MeasureLoss(int j, Pass pass, int32_t lowBefore) {
    EventRecord& ev = ev_[j];
    const int32_t* sm = ev.SpliceMarkers;
    auto zero = [&] {
      if (Mine(ev)) ev.InsertionLoss = 0;
    };
    auto endCheck = [&] {
      if (endThreshold_ != 0 && endThreshold_ < ev.InsertionLoss) {
        ev.Code = kCodeEnd;
        count_ = j + 1;
      }
    };
    const bool passB = pass == Pass::B;
    const bool reflective = ev.Code == kCodeReflective || (passB && ev.Code == kCodeEnd);
    // The front has no fibre before it, whatever code a file gave it; a first reflection further
    // on has. A trace that starts before the front panel has the front at the panel (position 0).
    const bool atFront = j == 0 && int64_t(ev.Position) - std::max<int64_t>(traceStart_, 0) <= pulseLength_;
    if (traceStart_ < pulseLength_ && ((reflective && sm[1] == 0) || atFront)) {
      if (!atFront && pass != Pass::Again && Mine(ev) && SettledBefore(j)) {
        measure_.SpliceLossFit(&ev, nullptr, nullptr);
        endCheck();
      } else {
        zero();
      }
    } else if (lowBefore > noiseFloor_) {
      const bool noise = ev.Code == kCodeEnd || At(sm[2]) <= noiseFloor_ ||
                         (passB && At(sm[3]) <= noiseFloor_ && MinSample(s_, n_, sm[2], sm[3]) == 0);
      if (noise) {
        if (pass != Pass::Again && Mine(ev)) {
          if (ev.Code == kCodeEnd)
            MeasureEndLoss(ev);
          else
            measure_.SpliceLossFit(&ev, nullptr, nullptr);
        }
        int32_t limit = n_ - 1;
        if (j < count_ - 2 && ev_[j + 2].Code == kCodeReflective) limit = ev_[j + 2].SampleIndex;
        if (j < count_ - 1 && ev_[j + 1].Code == kCodeReflective) limit = ev_[j + 1].SampleIndex;
        if (pass != Pass::Again && j == count_ - 1 && ev.Code == kCodeEnd) limit = sm[3];
        int32_t start = sm[2];
        if (passB && At(sm[2]) >= noiseFloor_ && At(sm[3]) <= noiseFloor_ && limit > sm[3]) start = sm[3];
        int32_t q = TopPercentLevel(s_, n_, start, limit, noiseFloor_);
        if (pass == Pass::Again) {
          if (q == 0) q = noiseFloor_;
          if (Mine(ev)) ev.InsertionLoss = ToInt16(std::trunc(1000.0 * (double(lowBefore - q) / 1000.0)));
        } else if (q == 0 && At(sm[2]) < noiseFloor_ && At(sm[3]) < noiseFloor_ && Mine(ev)) {
          ev.InsertionLoss = ToInt16(std::trunc(1000.0 * (double(lowBefore - noiseFloor_) / 1000.0)));
        }
        if (passB && MinSample(s_, n_, sm[0], sm[1]) == 0) zero();
        endCheck();
      } else if (j < count_ - 1 && ev.Code == kCodeReflective &&
                 (ev_[j + 1].Code == kCodeReflective || ev_[j + 1].Code == kCodeEnd) &&
                 ev_[j + 1].SpliceMarkers[1] <= sm[2]) {
        zero();  // two reflections too close for a line between them
      } else {
        if (Mine(ev) && !MeasureCloseSteps(j) && !MeasureOnTail(j) && !MeasureOnOneSlope(j))
          measure_.SpliceLossFit(&ev, nullptr, nullptr);
        endCheck();
      }
    } else {
      zero();  // the fibre before the event lies in the noise
      if (endThreshold_ != 0 && j == count_ - 1) {
        ev.Code = kCodeEnd;
        count_ = j + 1;
      }
    }
    if (Mine(ev)) {
      if (ev.Code == kCodeLoss && ev.InsertionLoss < 0)
        ev.Code = kCodeGain;
      else if (ev.Code == kCodeGain && ev.InsertionLoss >= 0)
        ev.Code = kCodeLoss;
    }
  }

  // The end's loss. Where the fibre goes on behind it (an event made the end for its size), the
  // line after it is fibre and the two lines give the loss. Behind a true end lie a recovery
  // tail, noise and ghosts, no fibre: the loss is the fibre's level at the event above the floor,
  // which also bounds any fit.
  void MeasureEndLoss(EventRecord& ev) {
    if (measure_.EndLossToFloor(&ev, noiseFloor_) != 0 || !FibreBehind(ev)) return;
    const int16_t toFloor = ev.InsertionLoss;
    if (measure_.SpliceLossFit(&ev, nullptr, nullptr) == 0 && ev.InsertionLoss > toFloor)
      ev.InsertionLoss = toFloor;
  }

  // The range after the event holds fibre: it lies above the floor, starts no further from the
  // event than its own length (a slope carried further multiplies its error), and falls like the
  // fibre before it: no faster than twice as fast and no rise, within three standard errors.
  bool FibreBehind(const EventRecord& ev) const {
    const int32_t* sm = ev.SpliceMarkers;
    const int32_t a = sm[2], b = sm[3];
    if (sm[1] - sm[0] < 4 || b - a < 4 || a < ev.SampleIndex || b >= n_) return false;
    if (a - ev.SampleIndex > b - a || MinSample(s_, n_, a, b) <= noiseFloor_) return false;
    double before = 0, after = 0, level = 0;
    FitLine(sm[0], sm[1], s_, n_, &before, &level);
    const double sd = FitLine(a, b, s_, n_, &after, &level);
    const double se = SlopeError(sd, double(b - a + 1));
    return -after <= 2.0 * std::max(-before, 0.0) + 3.0 * se && after <= 3.0 * se;
  }

  // A reflection close behind the front has no fit range before it. Where the trace just before
  // it has settled on the fibre (a line over the last half pulse, at least four samples, falls no
  // faster than twice the fibre after the event and the line's noise allow), that line is the
  // level before it: the event gets it as its range before. Still on the front's tail, nothing
  // honest can be said, and the loss stays 0.
  bool SettledBefore(int j) {
    EventRecord& ev = ev_[j];
    const uint32_t distance = el_.Parameters.Sections[0].SampleDistance;  // 1e-9 km per sample
    if (distance == 0 || j == 0) return false;
    const int64_t pulse = PulseInSamples();
    const int64_t m = std::max<int64_t>(4, pulse / 2);
    const int64_t last = int64_t(ev.SampleIndex) - 1;
    const int64_t first = last - m + 1;
    if (first <= ev_[j - 1].SampleIndex || last >= n_) return false;
    for (int64_t k = first; k <= last; ++k)
      if (s_[k] <= noiseFloor_) return false;
    double slope = 0, level = 0;
    const double sd = FitLine(int32_t(first), int32_t(last), s_, n_, &slope, &level);
    const double se = SlopeError(sd, double(m));
    const double fibre = std::max<int16_t>(ev.Attenuation, 0) * double(distance) / 1e9;  // per sample
    if (-slope > 2.0 * fibre + 3.0 * se) return false;
    ev.SpliceMarkers[0] = ev.ReflMarkers[0] = int32_t(first);
    ev.SpliceMarkers[1] = ev.ReflMarkers[1] = int32_t(last);
    return true;
  }

  // Losses and gains closer together than a slope can be fitted between them: the fibre between
  // two such steps (behind one's edge, before the next) is shorter than a few pulse lengths, and
  // the samples of one pulse length are not independent. The fibre is one line through the whole
  // group, its slope fitted on every stretch of it (the long ranges before the first step and
  // after the last carry it), its level stepping at each event: the event's loss is the level
  // before it less the level after it. Steps placed by hand keep their own ranges, and so do
  // other makers' events a re-measure leaves alone; false where the event has no such neighbour.
  bool MeasureCloseSteps(int j) {
    double loss = 0, error = 0;
    if (!CloseStepFit(j, &loss, &error)) return false;
    ev_[j].InsertionLoss = int16_t(Trunc(std::clamp(loss, -kLargestLoss, kLargestLoss)));
    return true;
  }

  // The loss of step j of a close group on the group's line, and its standard error (the two
  // stretches' levels and the common slope carried between them, from the fit's residuals).
  bool CloseStepFit(int j, double* loss, double* error) const {
    int first = j, last = j;
    if (!CloseGroup(j, &first, &last)) return false;
    return CommonSlopeStep(s_, n_, Stretches(first, last), size_t(j - first), loss, error);
  }

  // An event with less fibre on one side than a line's slope needs (under a few pulse lengths,
  // whose samples are not independent) is measured on one line through both sides: a slope
  // fitted on so short a range, carried to the event, would carry its error many times over.
  // So is one whose sides hold lines of their own, where their two slopes agree within their
  // errors (one fibre either side) and, carried to the event, leave its loss less certain than
  // one common slope does (the noisy fibre before the end). The ranges stay what they are, an
  // event placed by hand's too. False where the event keeps its own lines, or either side lies
  // in the noise.
  bool MeasureOnOneSlope(int j) {
    EventRecord& ev = ev_[j];
    if (el_.Parameters.Sections[0].SampleDistance == 0 || !Mine(ev) ||
        (ev.Code != kCodeLoss && ev.Code != kCodeGain && ev.Code != kCodeReflective))
      return false;
    const int64_t pulse = std::max<int64_t>(PulseInSamples(), 1);
    const int32_t* sm = ev.SpliceMarkers;
    const std::vector<std::pair<int64_t, int64_t>> parts = {{sm[0], int64_t(sm[1]) + 1},
                                                            {sm[2], int64_t(sm[3]) + 1}};
    for (const auto& [from, to] : parts)
      if (from < 0 || to > n_ || to - from < kMinStretchSamples ||
          MinSample(s_, n_, int32_t(from), int32_t(to - 1)) <= noiseFloor_)
        return false;
    const int64_t shorter = std::min(parts[0].second - parts[0].first, parts[1].second - parts[1].first);
    double loss = 0, error = 0;
    if (!CommonSlopeStep(s_, n_, parts, 0, &loss, &error)) return false;
    if (shorter >= kCloseStretchPulses * pulse) {
      const FittedLine before = FitLineOver(sm[0], sm[1], s_, n_), after = FitLineOver(sm[2], sm[3], s_, n_);
      const double own = std::hypot(before.ErrorAt(ev.SampleIndex), after.ErrorAt(ev.SampleIndex));
      const double slopes = std::hypot(SlopeError(before.deviation, sm[1] - sm[0] + 1),
                                       SlopeError(after.deviation, sm[3] - sm[2] + 1));
      if (!(own > error && std::fabs(before.slope - after.slope) <= kLossSigmas * slopes)) return false;
    }
    ev.InsertionLoss = int16_t(std::lround(std::clamp(loss, -kLargestLoss, kLargestLoss)));
    return true;
  }

  // A step the scan found on a reflection's tail and that reflection: no line fits the fibre
  // between them. The tail's decay and the step are fitted together on the tail and the fibre
  // after the step; the fibre level between the two is the level after the reflection and
  // before the step. False where event j is neither.
  bool MeasureOnTail(int j) {
    const int step = TailStepAt(j) ? j : TailStepAt(j + 1) ? j + 1 : -1;
    TailSpan t;
    if (step < 0 || !SpanOnTail(step, &t)) return false;
    const double slope = t.slope;
    const TailStep f = FitTailStep(s_, t.from, t.to, t.x, t.pulse, slope);
    if (!f.ok) return false;
    double loss = f.before - f.after;
    if (step != j) {
      // The reflection: the fibre before it, carried to it, less the level between, carried back.
      const EventRecord& r = ev_[step - 1];
      const int32_t* m = r.SpliceMarkers;
      if (!(m[0] >= 0 && m[1] > m[0])) return false;
      double beforeSlope = 0, beforeLevel = 0;
      FitLine(m[0], m[1], s_, n_, &beforeSlope, &beforeLevel);
      loss = beforeLevel + beforeSlope * double(r.SampleIndex - m[0]) -
             (f.before - slope * double(ev_[step].SampleIndex - r.SampleIndex));
    }
    ev_[j].InsertionLoss = int16_t(Trunc(std::clamp(loss, -kLargestLoss, kLargestLoss)));
    return true;
  }

  // Step k on the tail of the reflection before it, to be fitted together with that tail: the
  // samples [from, to) of the tail and the fibre after the step, the step's place, the pulse, and
  // the fibre's slope. False where step k is no such step.
  struct TailSpan {
    int32_t from = 0, to = 0, x = 0;
    double pulse = 0, slope = 0;
  };
  bool SpanOnTail(int k, TailSpan* t) const {
    if (!TailStretch(k, &t->from)) return false;
    const EventRecord &r = ev_[k - 1], &e = ev_[k];
    const int32_t settled = e.SpliceMarkers[2];
    t->x = e.SampleIndex;
    t->to = e.SpliceMarkers[3] + 1;
    FitLine(settled, t->to - 1, s_, n_, &t->slope, nullptr);
    // Fibre after the step too short for a slope of its own: the fibre before the reflection,
    // the same fibre, gives it where it is longer.
    const int32_t* m = r.SpliceMarkers;
    const int64_t pulse = std::max<int64_t>(PulseInSamples(), 1);
    if (t->to - settled < kCloseStretchPulses * pulse && m[0] >= 0 && m[1] > m[0] && m[1] - m[0] + 1 > t->to - settled)
      FitLine(m[0], m[1], s_, n_, &t->slope, nullptr);
    t->pulse = PulseLength();
    return true;
  }

  // Event k is a step on the tail of the reflection before it: the scan found it within a pulse
  // of the reflection's end, before the tail settled; in events read back from a file (which keep
  // no event's end), its range before it is the tail, as the measurement marked it.
  bool TailStepAt(int k) const {
    const uint32_t distance = el_.Parameters.Sections[0].SampleDistance;
    if (distance == 0 || k < 2 || k >= count_) return false;
    const EventRecord &r = ev_[k - 1], &e = ev_[k];
    auto ours = [&](const EventRecord& v) { return Mine(v) && !IsHandEdited(v.Flags); };
    if (!ours(r) || !ours(e) || (e.Code != kCodeLoss && e.Code != kCodeGain) || r.Code != kCodeReflective ||
        e.SampleIndex <= r.ReflMarkers[2])
      return false;
    if (int64_t(r.EndIndex) > r.SampleIndex)
      return int64_t(e.SampleIndex) < int64_t(r.EndIndex) + PulseInSamples();
    int32_t from = 0;
    return r.SpliceMarkers[2] == e.SpliceMarkers[0] && r.SpliceMarkers[3] == e.SpliceMarkers[1] &&
           e.SpliceMarkers[1] == e.SampleIndex - 1 && TailStretch(k, &from) && from == e.SpliceMarkers[0];
  }

  // Where the tail before step k starts (the reflected pulse no longer arriving); false when the
  // fibre after the step cannot carry the fit.
  bool TailStretch(int k, int32_t* from) const {
    const int32_t ramp = int32_t(std::min<int64_t>(std::max<int64_t>(PulseInSamples(), 1) + 1, n_));
    const EventRecord& e = ev_[k];
    const int32_t x = e.SampleIndex, settled = e.SpliceMarkers[2], to = e.SpliceMarkers[3] + 1;
    if (settled <= x || to - settled < ramp || to > n_) return false;
    *from = TailStart(s_, ev_[k - 1].ReflMarkers[2], settled, ramp);
    return *from >= 0 && *from < x;
  }

  // Reflectance of event i: the front connector's at the very start, from the peak height above
  // the start level or the noise where no backscatter lies before it, else from the fit.
  void MeasureReflectance(int i, int32_t lowBefore) {
    EventRecord& ev = ev_[i];
    const int32_t* sm = ev.SpliceMarkers;
    const uint16_t pulse = uint32_t(ev.SampleIndex) < split_ ? uint16_t(pulseWidth_ / 10) : pulseWidth_;
    if (i == 0 && traceStart_ < pulseLength_ && ev.SampleIndex == 0) {
      if (Mine(ev)) ev.Reflectance = Trunc(1000.0 * (double(el_.Hardware.FrontConnectorRefl) / 1000.0));
    } else if (sm[1] < 1 || lowBefore <= noiseFloor_) {
      const double backscatter =
          pulse ? scatter_ - std::trunc((std::log10(double(pulse)) - 3.0) * 10000.0) : scatter_;
      const int32_t base = sm[1] == 0 ? StartLevelValue : noiseFloor_;
      const double h = double(At(ev.ReflMarkers[2])) - base;
      double v = 0;
      if (h > 0) v = (backscatter - 10000.0 * std::log10(ShareAbove(h))) / 1000.0;
      if (bandwidth_ != 0) {
        const double x = -kTwoPi * bandwidth_ * pulse * 1e-6;
        const double ex = x < -100.0 ? 0.0 : std::exp(x);
        v = ex < 1.0 ? v + 10.0 * std::log10(1.0 - ex) : 0.0;
      }
      if (v < 0) v = 0;
      if (Mine(ev)) ev.Reflectance = Trunc(1000.0 * v);
    } else if (Mine(ev)) {
      measure_.ReflectanceFit(&ev, pulse, nullptr);
    }
  }

  EventRecord* ev_;
  int count_;
  uint16_t mode_;
  int16_t element_;
  CMeasureObj& measure_;
  const TraceElement& el_;
  const uint16_t* s_ = nullptr;
  int32_t n_ = 0;
  int32_t noiseFloor_ = 0;      // the trace's noise floor, 1/1000 dB
  int64_t traceStart_ = 0;      // position of the first sample
  uint16_t bandwidth_ = 0;      // receiver bandwidth word
  uint16_t pulseWidth_ = 0;     // ns
  bool inBand_ = false;
  double scatter_ = 0;          // backscatter coefficient for 1 us
  bool own_ = false;
  int64_t pulseLength_ = 0;     // one pulse in position units
  int32_t reflectThreshold_ = 0, lossThreshold_ = 0, endThreshold_ = 0;  // a scan's only
  uint32_t split_ = 0;          // first sample of the long pulse of a two-pulse trace
  bool contextHoldsTrace_ = false;  // a scan's context holds these samples
  CScaleObj scale_;
  // Built when first asked: samples at the floor before each sample, and the line fits' sums.
  mutable std::vector<int32_t> atFloor_;
  mutable std::unique_ptr<LineSums> sums_;
};

}  // namespace

uint16_t DetectEvents(EventRecord* events, uint16_t* countPtr, uint16_t mode, int16_t element) {
  if (!events || !countPtr) return 0;
  CMeasureObj measure;
  EventMeasurement m(events, std::min<int>(*countPtr, kMaxEvents), mode, element, measure);
  if (!m.HasSamples()) return 0;
  m.FitHandAdded();
  m.FindStartLevel();
  const int walked = m.Walk();
  m.MeasureAgain(walked);
  int result = m.DropSmallOnceMore(std::min(walked, m.Count()));
  result = m.DropGhosts(result);
  m.CarryUnreadValues(result);
  m.ClearEndAttenuation(result);
  m.MarkCloseSteps(result);
  m.MarkTailSteps(result);
  *countPtr = uint16_t(m.Count());
  return uint16_t(std::max(result, 0));
}

int16_t SetFiberEndInfo(const EventRecord* events, uint16_t count, int16_t) {
  CAnalysisObj analysis;
  if (count == 0 || !events) {
    analysis.SetFiberEndPosition(0);
    analysis.SetEndToEndLoss(0);
    return 0;
  }
  int k = count - 1;
  if (k > 0 && events[k].Code == kCodeOutOfRange) k = count - 2;
  if (events[k].Code != kCodeEnd) {
    analysis.SetFiberEndPosition(0);
    analysis.SetEndToEndLoss(0);
  } else {
    analysis.SetFiberEndPosition(events[k].Position);
    analysis.SetEndToEndLoss(events[k].CumulativeLoss);
  }
  return 0;
}

int16_t DetectAndStoreEvents(EventRecord* events, uint16_t* count, uint16_t mode, int16_t element) {
  CTraceObj trace;
  // Without samples nothing can be measured: the stored events stay as they are.
  if (!trace.HasSamples() || trace.GetNumberOfPoints() == 0 || !events || !count) return 0;
  uint16_t n = DetectEvents(events, count, mode, element);
  ScanTraceInfo& scan = *trace.GetAnalysisSection();
  scan.StartLevelWord = int32_t((uint32_t(scan.StartLevelWord) & 0xFFFF0000u) |
                                (uint32_t(StartLevelValue) & 0xFFFFu));
  const int32_t lossBefore = scan.EndToEndLoss;
  SetFiberEndInfo(events, n, element);
  // Another maker's end that nobody changed keeps the end-to-end loss its file gave, not the
  // cumulative loss measured at it.
  const int last = n > 1 && events[n - 1].Code == kCodeOutOfRange ? n - 2 : n - 1;
  if (mode != kScanMeasure && trace.GetElement()->DataPoints.TraceOrigin > 2 && last >= 0 &&
      events[last].Code == kCodeEnd && !IsHandEdited(events[last].Flags))
    scan.EndToEndLoss = lossBefore;
  CEventTableObj store;
  store.StoreEvents(events, n, nullptr, element);
  return 0;
}

void MeasureStoredCumulativeLosses() {
  CMeasureObj measure;
  TraceElement& el = *measure.GetElement();
  const DataPointsHeader& dp = el.DataPoints;
  if (IsOwnOrigin(dp.TraceOrigin) || !dp.Samples || dp.NumberOfPoints == 0 || dp.NumberOfPoints > dp.SampleCapacity)
    return;
  const int count = std::min<int>(dp.NumberOfEvents, kMaxEvents);
  const int32_t noise = NoiseFloorOf(el);
  const int32_t start = StartLevelFor(el, el.Events, count, noise);
  for (int i = 0; i < count; ++i)
    el.Events[i].CumulativeLoss = CumulativeLossOf(measure, el.Events, i, false, start, -1, noise);
}

int32_t CumulativeLossToSave(const EventRecord& event, uint16_t traceOrigin) {
  return IsOwnOrigin(traceOrigin) || IsHandEdited(event.Flags) ? event.CumulativeLoss : 0;
}

}  // namespace ondrix
