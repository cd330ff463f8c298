/*
 * Computes optical return loss in dB from one file-wide model of the fibre. Prepare fills the
 * model from the current element's event table with running sums of backscatter and reflection up
 * to each event, and the queries take differences of those sums instead of walking the fibre
 * again. Prepare must have returned 0 first, because a query on an unprepared model fails with 1.
 * Losses count twice throughout, since light travels out and back.
 */
#include "analysis/orl.h"

#include <algorithm>
#include <cmath>

#include "analysis/measure.h"
#include "core/events.h"

namespace ondrix {

namespace {

struct OrlModel {
  int32_t Prepared = 0;
  double FiberEnd = 0;    // km
  double FiberStart = 0;  // km
  double Step = 0;        // km per sample
  int32_t StepWhole = 0;  // 1e-6 km per sample
  int16_t Count = 0;
  int16_t Element = 0;
  double Coefficient = 0;                  // dB
  double LeadIn = double(0.35f);           // dB/km before the first event
  // Copies of the event values the model uses.
  double Position[kMaxEvents] = {};        // km
  double InsertionLoss[kMaxEvents] = {};   // dB
  int32_t Reflectance[kMaxEvents] = {};    // 1/1000 dB
  bool Reflects[kMaxEvents] = {};
  double SectionAttenuation[kMaxEvents] = {};
  double Level[kMaxEvents] = {};
  // Backscatter from the fibre start up to event i, relative to the launched power. It excludes
  // the section behind the event, whereas ReflectionSum[i] already includes event i's own
  // reflection.
  double BackscatterSum[kMaxEvents] = {};
  double ReflectionSum[kMaxEvents] = {};
};

OrlModel g_model;

// 0 within half a step, 1 when a lies beyond b, -1 otherwise.
int CompareWithinHalfStep(double a, double b) {
  // Half a sample step is the tolerance for calling two positions equal, so a position slightly
  // before an event still counts as on it.
  if (std::fabs(a - b) <= g_model.Step / 2.0) return 0;
  return a > b ? 1 : -1;
}

// Last event that does not lie beyond x; -1 when the first already does.
int FindSectionAt(double x) {
  // The scan stops at the first event beyond x, so events must be stored in ascending position.
  int found = -1;
  for (int i = 0; i < g_model.Count; ++i) {
    if (CompareWithinHalfStep(g_model.Position[i], x) == 1) break;
    found = i;
  }
  return found;
}

double AttenuationOf(int i) { return i < 0 ? g_model.LeadIn : g_model.SectionAttenuation[i]; }

// Loss from the fibre start to x, behind event i's own loss.
double LossAt(double x, int i) {
  if (i < 0) return (x - g_model.FiberStart) * g_model.LeadIn;
  return (x - g_model.Position[i]) * g_model.SectionAttenuation[i] + g_model.InsertionLoss[i] +
         g_model.Level[i];
}

double BackscatterUpTo(double x, int i) {
  const OrlModel& m = g_model;
  if (i < 0) return SectionBackscatter(1.0, x - m.FiberStart, m.LeadIn, m.Coefficient);
  return m.BackscatterSum[i] + SectionBackscatter(DbToRatio(m.InsertionLoss[i] + m.Level[i]),
                                                  x - m.Position[i], m.SectionAttenuation[i],
                                                  m.Coefficient);
}

}  // namespace

double DefaultFiberAttenuation(uint16_t wavelength) {
  return wavelength == 1310 ? double(0.35f) : double(0.2f);
}

double DbToRatio(double db) { return std::pow(10.0, db / 10.0); }
double RatioToDb(double ratio) { return 10.0 * std::log10(ratio); }

double SectionBackscatter(double p, double length, double alpha, double bs) {
  if (length < 0) return 0;
  // Round-trip attenuation per km on a natural-log scale: 0.2 dB/km gives 0.2 * 2.3026 / 5 =
  // 0.0921, so 10 km returns 1 - exp(-0.921) = 0.602 of what an endless section would. The result
  // is divided by p squared because the loss ahead of the section is passed twice.
  const double a = alpha * std::log(10.0) / 5.0;
  if (a == 0 || p == 0) return 0;
  return (1.0 - std::exp(-a * length)) * 5.0 * std::pow(10.0, -bs / 10.0) / (a * p * p);
}

// Needed after the events or samples of the same element change, because Prepare itself only
// notices a different element number.
void COrlObj::InvalidateModel() { g_model.Prepared = 0; }

int16_t COrlObj::Prepare() {
  OrlModel& m = g_model;
  const EventRecord* ev = element_->Events;
  const int count = std::min<int>(element_->DataPoints.NumberOfEvents, kMaxEvents);
  const int16_t element = int16_t(*currentElement_);
  if (element != m.Element) {
    m.Prepared = 0;
    m.Element = element;
  }
  if (m.Prepared) return 0;

  const ParameterBlock& p = element_->Parameters;
  const uint16_t wavelength = p.WaveLength;
  m.FiberStart = p.StartValue / 1e6;
  m.Step = p.Sections[0].SampleDistance / 1e9;
  m.StepWhole = int32_t(p.Sections[0].SampleDistance / 1000);
  m.Count = int16_t(count);
  for (int i = 0; i < count; ++i) {
    m.Position[i] = ev[i].Position / 1e6;
    m.InsertionLoss[i] = ev[i].InsertionLoss / 1000.0;
    m.Reflectance[i] = ev[i].Reflectance;
    // A reflectance of 0 means no reflection here; in the sum it would otherwise count as 10^0 =
    // 1, total reflection.
    m.Reflects[i] =
        (ev[i].Code == kCodeReflective || ev[i].Code == kCodeEnd) && ev[i].Reflectance != 0;
  }

  // Section attenuations: each event's own, or the length-weighted average of the usable ones.
  double weighted = 0, total = 0;
  // The last event has no section up to a next event, so it is left out of the average. Example:
  // 0.2 dB/km over 10 km and 0.4 dB/km over 30 km give (2 + 12) / 40 = 0.35 dB/km.
  for (int i = 0; i + 1 < count; ++i) {
    if (ev[i].Attenuation > 0 && ev[i].Attenuation < 5000) {
      const double length = m.Position[i + 1] - m.Position[i];
      weighted += ev[i].Attenuation / 1000.0 * length;
      total += length;
    }
  }
  const double average = total != 0 ? weighted / total : 0.0;
  for (int i = 0; i < count; ++i) {
    if (ev[i].Attenuation != 0 && ev[i].Attenuation <= 5000)
      m.SectionAttenuation[i] = ev[i].Attenuation / 1000.0;
    else
      m.SectionAttenuation[i] = average != 0 ? average : DefaultFiberAttenuation(wavelength);
  }

  // Lead-in: fitted on the backscatter before the first event when there is fibre before it.
  m.LeadIn = DefaultFiberAttenuation(wavelength);
  if (count == 0 || ev[0].Position > p.StartValue) {
    const DataPointsHeader& dp = element_->DataPoints;
    const uint32_t points = (dp.Samples && dp.NumberOfPoints <= dp.SampleCapacity) ? dp.NumberOfPoints : 0;
    const uint16_t threshold = uint16_t(element_->Hardware.NoiseFloor - 1800);
    int64_t limit = count ? int64_t(ev[0].SpliceMarkers[1]) : int64_t(points);
    limit = std::min<int64_t>(limit, points);
    int64_t k = 1;
    while (k < limit && dp.Samples[k] > threshold) ++k;
    const int64_t last = k - 1;
    // The fit needs at least 202 samples (0 to 201); with fewer, or when the fit fails, LeadIn
    // keeps the default for the wavelength.
    if (last >= 201) {
      CMeasureObj measure;
      int32_t a = 0;
      if (measure.LsaAttenuation(&a, 0, uint32_t(last), -1) == 0) m.LeadIn = -a / 1000.0;
    }
  }

  // Prepared stays 0, so queries fail and the next Prepare builds the model again.
  if (count == 0) {
    m.Prepared = 0;
    return 1;
  }

  // Levels: loss from the fibre start up to each event, before the event's own loss.
  m.Level[0] = ev[0].Position > p.StartValue ? (m.Position[0] - m.FiberStart) * m.LeadIn
                                             : ev[0].CumulativeLoss / 1000.0;
  for (int i = 1; i < count; ++i) {
    // A stored cumulative loss is used only if it is nonzero and not below the previous event's
    // loss including its own. Otherwise the level is carried forward: 2.0 dB, plus 0.1 dB at the
    // event, plus 10 km at 0.2 dB/km gives 4.1 dB.
    const int64_t floor = int64_t(ev[i - 1].CumulativeLoss) + ev[i - 1].InsertionLoss;
    if (ev[i].CumulativeLoss != 0 && ev[i].CumulativeLoss >= floor)
      m.Level[i] = ev[i].CumulativeLoss / 1000.0;
    else
      m.Level[i] = m.Level[i - 1] + m.InsertionLoss[i - 1] +
                   (m.Position[i] - m.Position[i - 1]) * m.SectionAttenuation[i - 1];
  }

  m.Coefficient = ScatterCoefficientOf(*element_) / 1000.0;
  double reflection = 0, backscatter = 0;
  for (int i = 0; i < count; ++i) {
    if (m.Reflects[i]) {
      // One-way power ratio, squared below for the round trip. At a level of 3 dB, r * r is 0.251,
      // and a reflectance of 40000 adds 0.251 * 10^-4 to the sum.
      const double r = DbToRatio(-m.Level[i]);
      reflection += r * r * std::pow(10.0, -m.Reflectance[i] / 10000.0);
    }
    if (i == 0) {
      if (m.Position[0] > m.FiberStart)
        backscatter += SectionBackscatter(1.0, m.Position[0] - m.FiberStart, m.LeadIn, m.Coefficient);
    } else {
      // The section starts behind event i - 1, so that event's own loss already weakens its
      // backscatter.
      backscatter += SectionBackscatter(DbToRatio(m.Level[i - 1] + m.InsertionLoss[i - 1]),
                                        m.Position[i] - m.Position[i - 1],
                                        m.SectionAttenuation[i - 1], m.Coefficient);
    }
    m.BackscatterSum[i] = backscatter;
    m.ReflectionSum[i] = reflection;
  }
  m.FiberEnd = m.Position[count - 1];
  m.Prepared = 1;
  return 0;
}

int16_t COrlObj::IntegrateInterval(double* backscatter, double* reflection, double x1, double x2) {
  const OrlModel& m = g_model;
  if (x1 > x2) std::swap(x1, x2);
  if (!m.Prepared || x2 - x1 < m.Step) return 1;
  const int i1 = FindSectionAt(x1);
  const int i2 = FindSectionAt(x2);
  const bool onEvent = i1 >= 0 && CompareWithinHalfStep(x1, m.Position[i1]) == 0 && m.Reflects[i1];

  // Both ends lie in one section, so the sums are not needed: power at x1 is taken as 1 and only a
  // reflection right at x1 can contribute.
  if (i1 == i2) {
    *reflection = onEvent ? std::pow(10.0, -m.Reflectance[i1] / 10000.0) : 0.0;
    *backscatter = SectionBackscatter(1.0, x2 - x1, AttenuationOf(i1), m.Coefficient);
    return 0;
  }

  double lossAtX1 = LossAt(x1, i1);
  double reflectionBefore = i1 < 0 ? 0.0 : m.ReflectionSum[i1];
  if (onEvent) {
    // A reflection at the first position belongs to the interval.
    reflectionBefore -= std::pow(10.0, -m.Reflectance[i1] / 10000.0 - 2.0 * m.Level[i1] / 10.0);
    // The reference power is the one arriving at the event, before its own loss, so that its
    // reflection comes out as exactly 10^(-Reflectance / 10000) after scaling.
    lossAtX1 -= m.InsertionLoss[i1];
  }
  // Rescales from launched power to power at x1. The factor 2 undoes the round trip: 5 dB one way
  // gives 10^(10 / 10) = 10.
  const double s = DbToRatio(2.0 * lossAtX1);
  *reflection = (m.ReflectionSum[i2] - reflectionBefore) * s;
  *backscatter = (BackscatterUpTo(x2, i2) - BackscatterUpTo(x1, i1)) * s;
  return 0;
}

int16_t COrlObj::OrlBetween(double* out, double x1, double x2) {
  double backscatter = 0, reflection = 0;
  if (IntegrateInterval(&backscatter, &reflection, x1, x2) != 0) return 1;
  const double sum = backscatter + reflection;
  // Written so that NaN fails too; on failure *out keeps its old value.
  if (!(sum > 0)) return 1;
  *out = -RatioToDb(sum);
  return 0;
}

int16_t COrlObj::TotalOrl(double* out, double position) {
  *out = 0;
  const OrlModel& m = g_model;
  // A position of 0 or less asks for the whole fibre, which is refused when the trace starts
  // beyond 0.
  if (position <= 0) {
    if (element_->Parameters.StartValue > 0) return 1;
    return OrlBetween(out, m.FiberStart, m.FiberEnd);
  }
  const double x = position / 1e6;
  if (x < m.FiberEnd - m.Step / 2.0) return OrlBetween(out, x, m.FiberEnd);
  return 1;
}

// The positions may come in either order, since IntegrateInterval swaps them.
int16_t COrlObj::TwoPointOrl(double* out, int32_t position1, int32_t position2) {
  return OrlBetween(out, position1 / 1e6, position2 / 1e6);
}

}  // namespace ondrix
