#include "analysis/event_measure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "analysis/analysis.h"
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

enum class Pass { A, B, Again };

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
    if (std::fabs(k) <= 3.0) y = TruncWide(c + double(int64_t(ev.SampleIndex) - first) * k);
  }
  if (y <= noise) return 0;
  const int64_t stored = GetStartLevel(element);
  return int32_t(stored > y ? stored - y : start - y);
}

}  // namespace

uint16_t DetectEvents(EventRecord* events, uint16_t* countPtr, uint16_t mode, int16_t element) {
  CMeasureObj measure;
  const TraceElement& el = *measure.GetElement();
  const DataPointsHeader& dp = el.DataPoints;
  const uint16_t* s = dp.Samples;
  const int32_t n = (s && dp.NumberOfPoints <= dp.SampleCapacity) ? int32_t(dp.NumberOfPoints) : 0;
  if (n == 0 || !events || !countPtr) return 0;

  int count = std::min<int>(*countPtr, kMaxEvents);
  const int32_t NF = NoiseFloorOf(el);
  const int64_t S0 = el.Parameters.StartValue;
  const uint16_t B = el.Hardware.Bandwidth;
  const uint16_t w = el.Parameters.PulseWidth;
  const uint16_t wavelength = el.Parameters.WaveLength;
  const double scatter = ScatterCoefficientOf(el);
  const bool own = IsOwnOrigin(dp.TraceOrigin);
  // Other makers' traces: a scan measures every event like ours; re-measuring after an edit
  // measures the events added or changed by hand and keeps what the others hold (their fit
  // ranges are often single points, which would measure nonsense).
  auto mine = [&](const EventRecord& ev) {
    return own || mode == kScanMeasure || IsHandEdited(ev.Flags);
  };
  const bool inBand = wavelength >= 851 && wavelength <= 1749;
  const int64_t T = PulseLengthOf(el);
  const int32_t rThr = mode == kScanMeasure ? el.Scan.ReflectThreshold : 0;
  const int32_t nThr = mode == kScanMeasure ? el.Scan.NonReflThreshold : 0;
  const int32_t eThr = mode == kScanMeasure ? el.Scan.EndThreshold : 0;
  const uint32_t split = el.Hardware.PulseSplitIndex;
  CScaleObj scale;
  scale.InitFromElement(el);

  auto at = [&](int64_t i) -> int32_t { return s[Bound(i, n)]; };
  auto isFree = [&](int64_t x, int nx) { return nx >= count || x < events[nx].SpliceMarkers[1]; };
  auto drop = [&](int i) {
    if (i + 1 < count)
      std::memmove(events + i, events + i + 1, size_t(count - i - 1) * sizeof(EventRecord));
    --count;
  };

  // Attenuation of the fibre after event j, fitted from its after-range into the backscatter.
  auto measureAttenuation = [&](int j, int nx, bool again) {
    EventRecord& ev = events[j];
    const int32_t* sm = ev.SpliceMarkers;
    if (mine(ev)) ev.Attenuation = 0;
    int64_t first = sm[2];
    int64_t e = again ? std::min<int64_t>(int64_t(sm[2]) + 25, sm[3]) : int64_t(sm[2]) + 25;
    int32_t m = RangeMinimum(s, n, sm[2], int32_t(std::min<int64_t>(e, INT32_MAX)));
    bool firstFree = again ? (nx >= count || e <= events[nx].SpliceMarkers[1]) : isFree(e, nx);
    if (e < n - 1 && firstFree && m > NF) {
      while (e < n - 1 && isFree(e, nx) && at(e) > NF) ++e;
      --e;
      int32_t a = 0;
      if (first >= 0 && measure.LsaAttenuation(&a, uint32_t(first), uint32_t(std::max<int64_t>(e, 0)),
                                               element) == 0 &&
          mine(ev)) {
        // A fibre never amplifies: a rising fit is noise or a neighbour's tail, and so is a
        // steep one inside the single-mode band.
        if (a <= 0 && (!inBand || std::abs(int64_t(a)) < 1000))
          ev.Attenuation = ToInt16(-double(a));
        else if (j > 0)
          ev.Attenuation = events[j - 1].Attenuation;
      }
    } else if (j > 0 && j < count - 1 && mine(ev)) {
      ev.Attenuation = events[j - 1].Attenuation;
    }
  };

  // Insertion loss of event j, pass A (preliminary), B (final) or Again (after a drop).
  auto measureLoss = [&](int j, Pass pass, int32_t mn) {
    EventRecord& ev = events[j];
    const int32_t* sm = ev.SpliceMarkers;
    auto zero = [&] {
      if (mine(ev)) ev.InsertionLoss = 0;
    };
    auto endCheck = [&] {
      if (eThr != 0 && eThr < ev.InsertionLoss) {
        ev.Code = kCodeEnd;
        count = j + 1;
      }
    };
    const bool passB = pass == Pass::B;
    const bool reflective = ev.Code == kCodeReflective || (passB && ev.Code == kCodeEnd);
    // The front has no fibre before it, whatever code a file gave it; a first reflection further
    // on has.
    const bool atFront = j == 0 && int64_t(ev.Position) - S0 <= T;
    if (S0 < T && ((reflective && sm[1] == 0) || atFront)) {
      zero();
    } else if (mn > NF) {
      const bool noise = ev.Code == kCodeEnd || at(sm[2]) <= NF ||
                         (passB && at(sm[3]) <= NF && MinSample(s, n, sm[2], sm[3]) == 0);
      if (noise) {
        if (pass != Pass::Again && mine(ev)) measure.SpliceLossFit(&ev, nullptr, nullptr);
        int32_t limit = n - 1;
        if (j < count - 2 && events[j + 2].Code == kCodeReflective) limit = events[j + 2].SampleIndex;
        if (j < count - 1 && events[j + 1].Code == kCodeReflective) limit = events[j + 1].SampleIndex;
        if (pass != Pass::Again && j == count - 1 && ev.Code == kCodeEnd) limit = sm[3];
        int32_t start = sm[2];
        if (passB && at(sm[2]) >= NF && at(sm[3]) <= NF && limit > sm[3]) start = sm[3];
        int32_t q = TopPercentLevel(s, n, start, limit, NF);
        if (pass == Pass::Again) {
          if (q == 0) q = NF;
          if (mine(ev)) ev.InsertionLoss = ToInt16(std::trunc(1000.0 * (double(mn - q) / 1000.0)));
        } else if (q == 0 && at(sm[2]) < NF && at(sm[3]) < NF && mine(ev)) {
          ev.InsertionLoss = ToInt16(std::trunc(1000.0 * (double(mn - NF) / 1000.0)));
        }
        if (passB && MinSample(s, n, sm[0], sm[1]) == 0) zero();
        endCheck();
      } else if (j < count - 1 && ev.Code == kCodeReflective &&
                 (events[j + 1].Code == kCodeReflective || events[j + 1].Code == kCodeEnd) &&
                 events[j + 1].SpliceMarkers[1] <= sm[2]) {
        zero();
      } else {
        if (mine(ev)) measure.SpliceLossFit(&ev, nullptr, nullptr);
        endCheck();
      }
    } else {
      zero();
      if (eThr != 0 && j == count - 1) {
        ev.Code = kCodeEnd;
        count = j + 1;
      }
    }
    if (mine(ev)) {
      if (ev.Code == kCodeLoss && ev.InsertionLoss < 0)
        ev.Code = kCodeGain;
      else if (ev.Code == kCodeGain && ev.InsertionLoss >= 0)
        ev.Code = kCodeLoss;
    }
  };

  auto isSmall = [&](const EventRecord& ev) {
    return (ev.Code == kCodeLoss && ev.InsertionLoss < nThr) ||
           (ev.Code == kCodeGain && -int32_t(ev.InsertionLoss) < nThr);
  };

  // 0. Events added by hand without usable ranges are measured from the trace around them.
  FitHandAddedRanges(events, count, el);

  // 1. The level the cumulative losses refer to.
  StartLevelValue = StartLevelFor(el, events, count, NF);

  // 2. The walk.
  bool outOfRangeSeen = false;
  int i = 0;
  while (i < count) {
    EventRecord& ev = events[i];
    int32_t* sm = ev.SpliceMarkers;
    int32_t* rm = ev.ReflMarkers;
    const int nx = (i + 1 < count - 2 && ev.Code == kCodeOutOfRange) ? i + 2 : i + 1;
    const uint16_t wp = uint32_t(ev.SampleIndex) < split ? uint16_t(w / 10) : w;
    const double sPrime = wp ? scatter - std::trunc((std::log10(double(wp)) - 3.0) * 10000.0) : scatter;

    const uint32_t last = uint32_t(n - 1);
    if (uint32_t(ev.SampleIndex) > last || uint32_t(sm[2]) > last) break;
    if (uint32_t(sm[3]) > last) sm[3] = int32_t(last);
    if (uint32_t(rm[2]) > last) rm[2] = int32_t(last);
    // Fit ranges end inside the trace: none starts before its first sample.
    for (int k = 0; k < 2; ++k) rm[k] = std::clamp<int32_t>(rm[k], 0, int32_t(last));

    ev.Position = scale.IndexToPosition(ev.SampleIndex);
    // Every event's cumulative loss is measured, another maker's too: the level before it is
    // the trace's, whatever else of the event stays as stored.
    ev.CumulativeLoss = CumulativeLossOf(measure, events, i, mine(ev), StartLevelValue, element, NF);
    if (outOfRangeSeen) ev.Flags |= kFlagOutOfRange;

    if (ev.Code == kCodeOutOfRange) {
      outOfRangeSeen = true;
      ++i;
      continue;
    }

    measureAttenuation(i, nx, false);

    const int32_t mn = RangeMinimum(s, n, sm[0], sm[1]);

    const int16_t before = ev.InsertionLoss;
    measureLoss(i, Pass::A, mn);
    ev.InsertionLoss = before;
    measureLoss(i, Pass::B, mn);

    if (mode == kScanMeasure && mine(ev) && isSmall(ev)) {
      if (i > 0) {
        EventRecord& prev = events[i - 1];
        prev.SpliceMarkers[3] =
            int32_t(std::min<int64_t>(sm[3], int64_t(prev.SpliceMarkers[2]) + 600));
        prev.Attenuation = kMeasureAgain;
        if (i > 1 && prev.InsertionLoss != 0) prev.InsertionLoss = kMeasureAgain;
      }
      drop(i);
      continue;
    }

    if (ev.Code == kCodeReflective || (ev.Code == kCodeEnd && rm[2] != 0)) {
      if (i == 0 && S0 < T && ev.SampleIndex == 0) {
        if (mine(ev))
          ev.Reflectance = Trunc(1000.0 * (double(el.Hardware.FrontConnectorRefl) / 1000.0));
      } else if (sm[1] < 1 || mn <= NF) {
        const int32_t base = sm[1] == 0 ? StartLevelValue : NF;
        const double h = double(at(rm[2])) - base;
        double v = 0;
        if (h > 0) v = (sPrime - 10000.0 * std::log10(std::pow(10.0, h / 5000.0) - 1.0)) / 1000.0;
        if (B != 0) {
          const double x = -kTwoPi * B * wp * 1e-6;
          const double ex = x < -100.0 ? 0.0 : std::exp(x);
          v = ex < 1.0 ? v + 10.0 * std::log10(1.0 - ex) : 0.0;
        }
        if (v < 0) v = 0;
        if (mine(ev)) ev.Reflectance = Trunc(1000.0 * v);
      } else if (mine(ev)) {
        measure.ReflectanceFit(&ev, wp, nullptr);
      }
      if (mode == kScanMeasure && own && rThr != 0 &&
          (ev.Reflectance == 0 || (ev.Reflectance > rThr && ev.Code != kCodeEnd))) {
        if (i > 0 && i + 1 < count)
          events[i + 1].SpliceMarkers[0] =
              int32_t(std::max<int64_t>(int64_t(sm[1]) - 600, sm[0]));
        drop(i);
        continue;
      }
    }
    ++i;
  }
  int result = i;

  // 3. Fields the drops left to measure again.
  for (int j = 0; j < count && j < result; ++j) {
    EventRecord& ev = events[j];
    if (ev.Attenuation == kMeasureAgain) measureAttenuation(j, j + 1, true);
    if (ev.InsertionLoss == kMeasureAgain)
      measureLoss(j, Pass::Again, RangeMinimum(s, n, ev.SpliceMarkers[0], ev.SpliceMarkers[1]));
  }
  result = std::min(result, count);

  // 4. Small events once more.
  if (mode == kScanMeasure) {
    for (int j = 0; j < result;) {
      if (isSmall(events[j])) {
        drop(j);
        --result;
      } else {
        ++j;
      }
    }
  }

  // 5. Cumulative losses a scan could not read from the trace (the level before an event lay in
  // a neighbour's tail or the noise) continue from the event before it; no loss is negative.
  if (mode == kScanMeasure && StartLevelValue != 0) {
    for (int j = 0; j < result; ++j) {
      EventRecord& ev = events[j];
      if (ev.Code == kCodeOutOfRange || ev.CumulativeLoss > 0) continue;
      ev.CumulativeLoss = 0;
      if (j == 0) continue;
      const EventRecord& prev = events[j - 1];
      const double km = (double(ev.Position) - double(prev.Position)) / 1e6;
      const double carried = std::max<int32_t>(prev.CumulativeLoss, 0) + std::max<int16_t>(prev.InsertionLoss, 0) +
                              std::max<int16_t>(prev.Attenuation, 0) * std::max(km, 0.0);
      if (prev.Code != kCodeEnd) ev.CumulativeLoss = Trunc(carried);
    }
    // A section whose backscatter could not be fitted is the same fibre as the next one.
    for (int j = result - 2; j >= 0; --j)
      if (events[j].Attenuation <= 0 && events[j].Code != kCodeEnd && events[j].Code != kCodeOutOfRange &&
          events[j + 1].Code != kCodeOutOfRange)
        events[j].Attenuation = std::max<int16_t>(events[j + 1].Attenuation, 0);
  }

  // 6. The fibre end has no fibre after it.
  if (result > 0 && events[result - 1].Code == kCodeEnd && mine(events[result - 1])) events[result - 1].Attenuation = 0;

  *countPtr = uint16_t(count);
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
