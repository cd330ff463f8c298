// Optical return loss of a stretch of fibre, from a model built on the stored event table:
// Rayleigh backscatter of every section plus the reflections of the reflective events, each
// weighted by the round-trip loss up to where it arises.
#pragma once

#include <cstdint>

#include "core/views.h"

namespace ondrix {

// The model is library-wide: one computation at a time. It keeps copies of the event values it
// needs, so a model left behind never points into a freed trace.
class COrlObj : public CDataObj {
 public:
  COrlObj() : CDataObj(int16_t(0)) {}

  // Marks the model stale; the next Prepare rebuilds it from the current trace.
  static void InvalidateModel();
  // 0 model valid; 1 the element has no events.
  int16_t Prepare();
  // ORL (dB) from position (1e-6 km) to the fibre end; 0 or 1.
  int16_t TotalOrl(double* out, double position);
  // ORL (dB) between two positions (1e-6 km); 0 or 1.
  int16_t TwoPointOrl(double* out, int32_t position1, int32_t position2);
  // -10 log10 of the backscatter and reflection between x1 and x2 (km); 1 on failure.
  int16_t OrlBetween(double* out, double x1, double x2);
  // Backscatter and reflection between x1 and x2 (km), relative to the power at the nearer end.
  int16_t IntegrateInterval(double* backscatter, double* reflection, double x1, double x2);
};

double DefaultFiberAttenuation(uint16_t wavelength);
double DbToRatio(double db);
double RatioToDb(double ratio);
// Backscatter of a section of length km with attenuation alpha (dB/km) and coefficient bs (dB),
// p the loss factor at its start.
double SectionBackscatter(double p, double length, double alpha, double bs);

}  // namespace ondrix
