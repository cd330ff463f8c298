// Loss, attenuation, splice-loss and reflectance measurements on the current trace.
#pragma once

#include <cstdint>

#include "analysis/scale.h"
#include "ondrix.h"
#include "core/record.h"
#include "core/views.h"

namespace ondrix {

// FittedLineRecord (the exported fitted line) comes from the interface header.

// The element's coefficient when it lies within the physical range for its wavelength, else
// the usual one (the rule of ondrix.h, shared with the program).
int32_t ScatterCoefficientOf(const TraceElement& el);
bool ScatterCoefficientReplaced(const TraceElement& el);

// The largest loss a measurement reports, 1/1000 dB; a larger one saturates there.
constexpr double kLargestLoss = 32750.0;

class CMeasureObj : public CDataObj {
 public:
  CMeasureObj();
  CMeasureObj(const CMeasureObj&) = delete;
  CMeasureObj& operator=(const CMeasureObj&) = delete;

  int16_t InitScale(CScaleObj* scale, int16_t element);
  // Least-squares line over samples[first..last]; slope in level units per sample, level the
  // fitted value at first. 1 when the range is unusable.
  int16_t LsaFit(uint32_t first, uint32_t last, double* slope, uint16_t* level,
                 const uint16_t* samples, double* correlation);
  int16_t TwoPointLoss(int32_t* loss, uint32_t first, uint32_t last, int16_t element);
  int16_t TwoPointAttenuation(int32_t* attenuation, uint32_t first, uint32_t last, int16_t element);
  int16_t LsaAttenuation(int32_t* attenuation, uint32_t first, uint32_t last, int16_t element);
  int16_t SpliceLossFit(EventRecord* event, FittedLineRecord* before, FittedLineRecord* after);
  // Loss of the fibre's end: the fibre level at the event, from the line before it, above the
  // noise floor the trace falls into. 1 when the range before is unusable.
  int16_t EndLossToFloor(EventRecord* event, int32_t floor);
  int16_t SpliceLoss(int32_t eventIndex, const int32_t markers[4], uint16_t* loss,
                     FittedLineRecord* before, FittedLineRecord* after);
  int16_t ReflectanceFit(EventRecord* event, uint16_t pulseWidth, FittedLineRecord* line);
  int16_t ReturnLoss(int32_t eventIndex, const int32_t markers[3], int32_t* reflectance,
                     FittedLineRecord* line);
  int32_t CumulativeLoss(int32_t index, uint16_t reference, int16_t element);

  CScaleObj* ScalePtr;
  CScaleObj Scale;

 private:
  const uint16_t* ElementSamples() const;
  uint32_t ElementPoints() const;
};

// Backscatter level of the current trace extrapolated to sample 0 from its stored events.
uint16_t StartLevel(int16_t element);
// The start level the last scan stored, or StartLevel when none was stored.
uint16_t GetStartLevel(int16_t element);
// StartLevel over given events; noise is the level the backscatter must stay above.
uint16_t StartLevelOf(const EventRecord* events, uint32_t count, int32_t noise);

}  // namespace ondrix
