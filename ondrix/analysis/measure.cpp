/*
 * Turns sample ranges of the element's trace into figures: fitted lines, losses, attenuations,
 * reflectance and the level at the fibre's start. LsaFit does the groundwork: it gives the level
 * at a range's first sample and the slope per sample, and the loss and reflectance methods carry
 * such lines to the event's sample and compare levels there. SpliceLoss and ReturnLoss run the
 * same measurements on a temporary event record, for markers that belong to no stored event. The
 * scale behind ScalePtr is shared by these methods, so each sets it up with InitScale before
 * reading positions. A nonzero return means the range was refused.
 */
#include "analysis/measure.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/numeric.h"

namespace ondrix {

bool ScatterCoefficientReplaced(const TraceElement& el) {
  // Held as a 32-bit signed value, as every level of the analysis.
  return OndrixScatterCoeffReplaced(int32_t(el.Parameters.Sections[0].ScatterCoeff),
                                    el.Parameters.WaveLength) != 0;
}

int32_t ScatterCoefficientOf(const TraceElement& el) {
  return OndrixScatterCoeffUsed(int32_t(el.Parameters.Sections[0].ScatterCoeff),
                                el.Parameters.WaveLength);
}

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Callers that need only the figures pass a null line. The last level is computed from the slope,
// not read from the trace.
void FillLine(FittedLineRecord* line, int32_t first, int32_t last, int32_t level, double slope) {
  if (!line) return;
  line->FirstIndex = uint32_t(first);
  line->LastIndex = uint32_t(last);
  line->FirstLevel = uint32_t(level);
  line->LastLevel = uint32_t(uint16_t(ClampLevel(level + double(last - first) * slope)));
  line->FirstLevel2 = uint32_t(level);
  line->Slope = slope;
}

}  // namespace

CMeasureObj::CMeasureObj() : CDataObj(int16_t(0)), ScalePtr(&Scale) {}

const uint16_t* CMeasureObj::ElementSamples() const { return element_->DataPoints.Samples; }
// Counts no points when the samples are missing, so an index check against this number also guards
// against a null sample pointer.
uint32_t CMeasureObj::ElementPoints() const {
  return element_->DataPoints.Samples ? element_->DataPoints.NumberOfPoints : 0;
}

// The element number is not used: the scale is built from element_ whatever a caller passes.
int16_t CMeasureObj::InitScale(CScaleObj* scale, int16_t) {
  const ParameterBlock& p = element_->Parameters;
  scale->Init(p.StartValue, p.StopValue, int32_t(element_->DataPoints.NumberOfPoints), p.Sections);
  return 0;
}

int16_t CMeasureObj::LsaFit(uint32_t first, uint32_t last, double* slope, uint16_t* level,
                            const uint16_t* samples, double* correlation) {
  if (correlation) *correlation = 0.0;
  // A range past the trace's samples would read outside them: refuse it like a bad end.
  const uint32_t points = element_->DataPoints.NumberOfPoints;
  // Markers arrive cast from signed values, so a negative one becomes a huge index (-1 turns into
  // 4294967295) and is refused here too.
  if (!samples || first > 0x80000 || last > 0x80000 || first >= points || last >= points) {
    *slope = 0.0;
    *level = 0;
    return 1;
  }
  // A range of one sample, or a reversed one, counts as success: a flat line at the level of
  // sample last.
  if (int32_t(first) >= int32_t(last)) {
    *slope = 0.0;
    *level = samples[last];
    return 0;
  }
  InitScale(ScalePtr, -1);
  CScaleObj& sc = *ScalePtr;
  // Within one section the samples are evenly spaced, so the sample index can stand for the
  // position. Across sections the fit has to go by position.
  if (sc.FindSectionByIndex(int32_t(first)) == sc.FindSectionByIndex(int32_t(last))) {
    const int64_t n = int64_t(last) - first + 1;
    int64_t s0 = 0, s1 = 0;
    double sq = 0.0;
    // The weights 2i - (n - 1) are twice the distance from the middle of the range and sum to
    // zero. For levels 10, 8, 6 they are -2, 0, 2, so s1 is -8, den is 4, the slope is -2 and the
    // level at the first sample is (24 + 6) / 3 = 10.
    for (int64_t i = 0; i < n; ++i) {
      const int64_t y = samples[first + i];
      s0 += y;
      s1 += (2 * i - (n - 1)) * y;
      sq += double(y * y);
    }
    const double dn = double(n);
    const double den = (dn * dn - 1.0) * dn / 6.0;
    const double k = double(s1) / den;
    *slope = k;
    *level = uint16_t(ClampLevel((double(s0) - double((n - 1) * n / 2) * k) / dn));
    // A falling line gives a negative correlation, -1 when it is perfect. A level range without
    // variation has no defined correlation and reports 1.0, which keeps it out of the window in
    // which BuildEventRecords trims a range.
    if (correlation) {
      const double q = sq - double(s0) * double(s0) / dn;
      const double v = den / 2.0;
      *correlation = (v * q >= 1e-10) ? double(s1) / (2.0 * std::sqrt(v * q)) : 1.0;
    }
    return 0;
  }
  const int64_t n = std::llabs(int64_t(last) - int64_t(first) + 1);
  // On this return slope and level are not written, so callers set them beforehand.
  if (!sc.SetCurrentIndex(int32_t(first))) return 1;
  const double p0 = sc.IndexToPosition(int32_t(first));
  double sx = 0, sxx = 0, syy = 0, sxy = 0;
  int64_t sy = 0;
  for (int64_t i = 0; i < n; ++i) {
    const double x = double(i == 0 ? sc.GetCurrentPosition() : sc.StepAndGetPosition()) - p0;
    const int64_t y = samples[first + i];
    sx += x;
    sxx += x * x;
    sy += y;
    syy += double(y * y);
    sxy += x * double(y);
  }
  const double dn = double(n);
  const double den = dn * sxx - sx * sx;
  // Positions that all coincide give a zero line and still count as success, while a zero sample
  // distance below is refused.
  if (den == 0.0) {
    *slope = 0.0;
    *level = 0;
    return 0;
  }
  const double dist = sc.GetDistWhole();
  if (dist == 0.0) {
    *slope = 0.0;
    *level = 0;
    return 1;
  }
  // The fit is in levels per position unit; multiplying by the distance per sample gives levels
  // per sample, as on a single section.
  const double k = (dn * sxy - double(sy) * sx) / den * dist;
  *slope = k;
  if (correlation) {
    // Centred, as on a single section: the same line gives the same correlation on both paths.
    const double vy = dn * syy - double(sy) * double(sy);
    *correlation = (den * vy >= 1e-10) ? (dn * sxy - double(sy) * sx) / std::sqrt(den * vy) : 1.0;
  }
  // The line is carried back from the mean position to the first sample. The mean level loses its
  // fraction first, because sy / n is an integer division.
  const double lv = std::trunc(double(sy / n) - (sx / dist / dn) * k);
  *level = uint16_t(lv >= 65536.0 ? 65535 : ClampLevel(lv));
  return 0;
}

// Positive when the level falls from first to last.
int16_t CMeasureObj::TwoPointLoss(int32_t* loss, uint32_t first, uint32_t last, int16_t) {
  *loss = 0;
  const uint32_t points = ElementPoints();
  if (first >= points || last >= points) return 1;
  if (first != last) *loss = int32_t(ElementSamples()[first]) - int32_t(ElementSamples()[last]);
  return 0;
}

namespace {
// Distance per sample in thousandths of the position unit, from the whole part.
int64_t DistancePerSample(CScaleObj& sc, uint32_t first, uint32_t last) {
  if (first == last) return 0;
  const int64_t span = int64_t(sc.IndexToPosition(int32_t(last))) - sc.IndexToPosition(int32_t(first));
  // The division comes before the factor 1000, so a fraction is lost: 1050 units over 100 samples
  // give 10000, not 10500. Less than one unit per sample gives 0, and the callers then leave the
  // attenuation at 0.
  return span / (int64_t(last) - int64_t(first)) * 1000;
}
}  // namespace

// A falling trace gives a positive figure: a drop of 50 over 100 samples at a distance of 5000
// gives 100000. LsaAttenuation has the opposite sign.
int16_t CMeasureObj::TwoPointAttenuation(int32_t* attenuation, uint32_t first, uint32_t last,
                                         int16_t element) {
  *attenuation = 0;
  InitScale(ScalePtr, element);
  int32_t loss = 0;
  if (TwoPointLoss(&loss, first, last, element)) return 1;
  const int64_t d = DistancePerSample(*ScalePtr, first, last);
  if (first != last && d != 0)
    *attenuation = Trunc(double(loss) * 1e9 / (double(int64_t(last) - int64_t(first)) * double(d)));
  return 0;
}

// Keeps the sign of the slope, so falling fibre is negative: -0.5 per sample at a distance of 5000
// gives -100000. RemoveBogusEvents and BuildEventRecords rely on this when they take a value above
// zero for a rise.
int16_t CMeasureObj::LsaAttenuation(int32_t* attenuation, uint32_t first, uint32_t last,
                                    int16_t element) {
  *attenuation = 0;
  InitScale(ScalePtr, element);
  double slope = 0;
  uint16_t level = 0;
  if (LsaFit(first, last, &slope, &level, ElementSamples(), nullptr)) return 1;
  // LsaFit may have stepped the shared scale along the range, so it is set up afresh before
  // positions are read.
  InitScale(ScalePtr, element);
  const int64_t d = DistancePerSample(*ScalePtr, first, last);
  if (first != last && d != 0) *attenuation = Trunc(slope / double(d) * 1e9);
  return 0;
}

// Carries the line before (markers 0 and 1) and the line after (2 and 3) to the event's sample and
// takes the difference there; a gain is negative. With 30000 at sample 100, 29380 at 220 and both
// slopes -1, an event at 200 has 29900 - 29400 = 500. If a fit is refused the stored loss stays as
// it was.
int16_t CMeasureObj::SpliceLossFit(EventRecord* event, FittedLineRecord* before,
                                   FittedLineRecord* after) {
  const int32_t* m = event->SpliceMarkers;
  double k1 = 0, k2 = 0;
  uint16_t l1 = 0, l2 = 0;
  if (LsaFit(uint32_t(m[0]), uint32_t(m[1]), &k1, &l1, ElementSamples(), nullptr)) return 1;
  FillLine(before, m[0], m[1], l1, k1);
  const double y1 = l1 + double(event->SampleIndex - m[0]) * k1;
  if (LsaFit(uint32_t(m[2]), uint32_t(m[3]), &k2, &l2, ElementSamples(), nullptr)) return 1;
  FillLine(after, m[2], m[3], l2, k2);
  const double y2 = l2 - double(m[2] - event->SampleIndex) * k2;
  const double loss = std::clamp(y1 - y2, -kLargestLoss, kLargestLoss);
  // Rounded, not truncated: the whole part would make every loss and gain smaller by half a
  // unit on average, and a loss at the user's threshold fall below it.
  event->InsertionLoss = int16_t(std::lround(loss));
  return 0;
}

// Behind the end there is no fibre to fit a line to: a reflection's recovery tail, noise spikes
// and ghosts. A line over them, carried back to the event, can reach any level; the backscatter
// cannot fall further than into the floor.
int16_t CMeasureObj::EndLossToFloor(EventRecord* event, int32_t floor) {
  const int32_t* m = event->SpliceMarkers;
  double k = 0;
  uint16_t level = 0;
  if (LsaFit(uint32_t(m[0]), uint32_t(m[1]), &k, &level, ElementSamples(), nullptr)) return 1;
  const double y = level + double(event->SampleIndex - m[0]) * k;
  // A line already at or below the floor gives 0, never a gain.
  event->InsertionLoss = int16_t(Trunc(std::clamp(y - floor, 0.0, kLargestLoss)));
  return 0;
}

// The signed loss is returned in an unsigned word: a gain of 100 comes out as 65436, and the
// caller must convert it back to int16_t.
int16_t CMeasureObj::SpliceLoss(int32_t eventIndex, const int32_t markers[4], uint16_t* loss,
                                FittedLineRecord* before, FittedLineRecord* after) {
  EventRecord e{};
  std::memcpy(e.SpliceMarkers, markers, sizeof e.SpliceMarkers);
  e.SampleIndex = eventIndex;
  InitScale(ScalePtr, -1);
  e.Position = ScalePtr->IndexToPosition(eventIndex);
  *loss = 0;
  if (SpliceLossFit(&e, before, after)) return 1;
  *loss = uint16_t(e.InsertionLoss);
  return 0;
}

// Measures how far the peak at marker 2 stands above the backscatter line carried to the event. A
// higher peak gives a smaller figure.
int16_t CMeasureObj::ReflectanceFit(EventRecord* event, uint16_t pulseWidth, FittedLineRecord* line) {
  const int32_t* m = event->ReflMarkers;
  double k = 0;
  uint16_t level = 0;
  if (LsaFit(uint32_t(m[0]), uint32_t(m[1]), &k, &level, ElementSamples(), nullptr)) return 1;
  FillLine(line, m[0], m[1], level, k);
  if (uint32_t(m[2]) >= ElementPoints()) return 1;
  const int32_t yE = ClampLevel(level + double(event->SampleIndex - m[0]) * k);
  const int32_t h = ClampLevel(double(ElementSamples()[m[2]]) - yE);
  // A height of zero would lead to the logarithm of zero below.
  if (h == 0) {
    event->Reflectance = 0;
    return 0;
  }
  const int64_t s = ScatterCoefficientOf(*element_);
  uint32_t w = pulseWidth;
  // Without a width from the caller the trace's own applies, a tenth of it for events before the
  // split index. The division drops the fraction, so a width under 10 becomes 0 and is refused.
  if (w == 0) {
    w = element_->Parameters.PulseWidth;
    if (int64_t(element_->Hardware.PulseSplitIndex) > event->SampleIndex) w /= 10;
  }
  // No pulse, no backscatter to compare the peak with.
  if (w == 0) return 1;
  const double wd = double(w);
  // The coefficient is taken as valid for a width of 1000: a width of 10000 lowers it by 10000, a
  // width of 100 raises it by as much.
  const int64_t sPrime = s + (w >= 1000 ? -int64_t(Trunc(10000.0 * std::log10(wd / 1000.0)))
                                        : int64_t(Trunc(10000.0 * std::log10(1000.0 / wd))));
  // Levels run at 5000 per decade of power. A height of 5000 is a ratio of 10, less 1 for the
  // backscatter under the peak, so 9542 is subtracted.
  int64_t r = sPrime - Trunc(10000.0 * std::log10(std::pow(10.0, h / 5000.0) - 1.0));
  const uint16_t b = element_->Hardware.Bandwidth;
  // A receiver of limited bandwidth does not reach the full height within a short pulse. With b =
  // 1000 and a width of 100 it reaches about 47 percent, which lowers the figure by about 3310.
  if (b != 0) r += Trunc(10000.0 * std::log10(1.0 - std::exp(-kTwoPi * b * wd * 1e-6)) + 0.5);
  // Zero is kept for a peak without height.
  if (r < 1) r = 1;
  event->Reflectance = int32_t(std::min<int64_t>(r, INT32_MAX));
  return 0;
}

int16_t CMeasureObj::ReturnLoss(int32_t eventIndex, const int32_t markers[3], int32_t* reflectance,
                                FittedLineRecord* line) {
  EventRecord e{};
  std::memcpy(e.ReflMarkers, markers, sizeof e.ReflMarkers);
  e.SampleIndex = eventIndex;
  InitScale(ScalePtr, -1);
  e.Position = ScalePtr->IndexToPosition(eventIndex);
  *reflectance = 0;
  if (ReflectanceFit(&e, 0, line)) return 1;
  *reflectance = e.Reflectance;
  return 0;
}

int32_t CMeasureObj::CumulativeLoss(int32_t index, uint16_t reference, int16_t element) {
  if (element_->Parameters.StartValue != 0) return 0;
  if (index < 1 || uint32_t(index) >= ElementPoints()) return 0;
  const int32_t sample = ElementSamples()[index];
  int32_t ref = reference;
  // A reference below the sample cannot be the fibre's start, so the start level is worked out
  // from the events instead.
  if (ref == 0 || ref < sample) ref = StartLevel(element);
  return ref - sample;
}

// Extends the fibre behind the first event back to sample 0. A result of 0 means that no start
// level could be found.
uint16_t StartLevelOf(const EventRecord* events, uint32_t count, int32_t noise) {
  CMeasureObj measure;
  const TraceElement& el = *measure.GetElement();
  const uint32_t points = el.DataPoints.Samples ? el.DataPoints.NumberOfPoints : 0;
  const uint32_t refr = el.Parameters.Sections[0].RefrIndex;
  if (count == 0 || points == 0 || refr == 0) return 0;
  const uint32_t pulse =
      uint32_t(TruncWide(double(el.Parameters.PulseWidth) * kLight / (double(refr) * 20.0)));
  // A trace that starts before the front panel (a negative start) holds the fibre's start too.
  if (int64_t(el.Parameters.StartValue) > int64_t(pulse)) return 0;
  const uint16_t* s = el.DataPoints.Samples;
  const EventRecord& e0 = events[0];
  // With at least 25 samples between the two events' ranges a line is fitted, over 600 samples at
  // most. A level of 40000 at sample 200 with slope -0.5 gives 40100 at the start.
  if (count == 1 || e0.SpliceMarkers[2] + 25 <= events[1].SpliceMarkers[1]) {
    int64_t last = int64_t(e0.SpliceMarkers[2]) + 600;
    if (count >= 2) last = std::min<int64_t>(last, events[1].SpliceMarkers[1]);
    last = std::min<int64_t>(last, points - 1);
    double slope = 0;
    uint16_t level = 0;
    if (e0.SpliceMarkers[2] < 0 ||
        measure.LsaFit(uint32_t(e0.SpliceMarkers[2]), uint32_t(last), &slope, &level, s, nullptr))
      return 0;
    const double v = std::trunc(level - double(e0.SpliceMarkers[2]) * slope);
    return (v < 0.0 || v > 65535.0) ? 0 : uint16_t(v);
  }
  // Too little fibre for a line: reflections that follow closely are passed over, and one sample
  // behind the last of them is carried back.
  uint32_t k = 1;
  while (k < count && events[k].Code == 5 &&
         events[k].SpliceMarkers[1] < events[k - 1].SpliceMarkers[2] + 20)
    ++k;
  const int32_t m = events[k - 1].SpliceMarkers[2];
  if (m < 0 || uint32_t(m) >= points) return 0;
  const int32_t v = s[m];
  // Here the slope is a positive fall per sample from the hardware's figure, so it is added on the
  // way back.
  const double slope = double(el.Parameters.Sections[0].SampleDistance) *
                       double(el.Hardware.MaxAttenuation) / 1e9 / 5.0;
  if (v <= noise) return 0;
  const double r = std::trunc(v + m * slope);
  return (r < 0.0 || r > 65535.0) ? 0 : uint16_t(r);
}

uint16_t StartLevel(int16_t) {
  CDataObj view;
  const TraceElement& el = *view.GetElement();
  return StartLevelOf(el.Events, std::min<uint32_t>(el.DataPoints.NumberOfEvents, kMaxEvents),
                      int32_t(el.Hardware.NoiseFloor) + 1800);
}

// A stored word whose low 16 bits are zero counts as not set, and the level is then computed on
// every call without being stored.
uint16_t GetStartLevel(int16_t element) {
  CDataObj view;
  const uint16_t stored = uint16_t(view.GetElement()->Scan.StartLevelWord & 0xFFFF);
  return stored != 0 ? stored : StartLevel(element);
}

}  // namespace ondrix
