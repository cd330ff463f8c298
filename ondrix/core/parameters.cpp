/*
 * Moves the exported parameter record to and from a trace, whose values are spread over the
 * parameter, scan and hardware blocks. Reading is a plain gather. Writing goes through
 * ValidateParameters first, which corrects some fields in the caller's record and refuses others,
 * and only then through StoreParameters, so a refused set leaves the trace's parameters as they
 * were. Of the refractive sections, just the first is exchanged with the caller.
 */
#include "parameters.h"

#include <algorithm>
#include <climits>

#include "handles.h"
#include "views.h"

namespace ondrix {

// Averages, NoiseFloor, RLFrontConnector and StitchIndex go outward only: StoreParameters does not
// write them back.
void FillParameters(const TraceRecord& record, OtdrParameters* out) {
  const TraceElement& e = record.Element;
  const ParameterBlock& p = e.Parameters;
  const HardwareBlock& hw = e.Hardware;
  out->StartValue = p.StartValue;
  out->StopValue = p.StopValue;
  out->RefrIndex = static_cast<int32_t>(p.Sections[0].RefrIndex);
  out->ScatterCoeff = static_cast<int32_t>(p.Sections[0].ScatterCoeff);
  out->MaxSamples = p.MaxSamples;
  out->PulseWidth = p.PulseWidth;
  out->WaveLength = p.WaveLength;
  out->Optimization = p.Optimization;
  out->ReflectThreshold = e.Scan.ReflectThreshold;
  out->NonReflThreshold = e.Scan.NonReflThreshold;
  out->FCThreshold = e.Scan.FCThreshold;
  out->EndThreshold = e.Scan.EndThreshold;
  out->AverageTime = p.AverageTime;
  out->MeasureMode = p.MeasureMode;
  out->AutoMeas = p.AutoMeas;
  out->SampleDistance = static_cast<int32_t>(p.Sections[0].SampleDistance);
  out->SampleSpacing = static_cast<int32_t>(hw.SampleSpacing);
  out->Averages = static_cast<int32_t>(hw.HwAverages);
  out->NoiseFloor = hw.NoiseFloor;
  out->RLFrontConnector = hw.FrontConnectorRefl;
  out->StitchIndex = hw.PulseSplitIndex;
}

// Checks stop at the first failure, so their order decides which code the caller sees. Fields
// normalised before that point stay changed in the caller's record.
int16_t ValidateParameters(OtdrParameters* in, uint32_t pointCount) {
  // Unsigned subtraction avoids signed overflow and turns a stop slightly below the start into a
  // huge span: start 10 and stop 5 give 4294967291, which is refused.
  uint32_t span = static_cast<uint32_t>(in->StopValue) - static_cast<uint32_t>(in->StartValue);
  if (span == 0 || span > 400000000u) return OTDR_ERR_SPAN;
  // As unsigned, a negative index becomes a huge number and fails the upper limit; the scatter
  // coefficient works the same way.
  uint32_t index = static_cast<uint32_t>(in->RefrIndex);
  if (index < 100000u || index > 200000u) return OTDR_ERR_REFR_INDEX;
  uint32_t scatter = static_cast<uint32_t>(in->ScatterCoeff);
  if (scatter < 10000u || scatter > 70000u) return OTDR_ERR_SCATTER_COEFF;

  // Rounds up to the next supported count instead of refusing: 4000 stays, 4001 becomes 8000, and
  // anything above 16000 becomes 64000.
  if (in->MaxSamples > 16000) in->MaxSamples = 64000;
  else if (in->MaxSamples > 8000) in->MaxSamples = 16000;
  else if (in->MaxSamples > 4000) in->MaxSamples = 8000;
  else in->MaxSamples = 4000;
  // An unknown mode falls back to averaging, with no error.
  if (in->MeasureMode != 16 && in->MeasureMode != 272) in->MeasureMode = 16;

  if (in->AutoMeas != 1 && in->AutoMeas != 2) return OTDR_ERR_AVERAGING_MODE;
  if (in->Optimization < 1 || in->Optimization > 4) return OTDR_ERR_OPTIMIZATION;
  // Both ends, 0 and 65000, are accepted.
  auto outside = [](int32_t v) { return v < 0 || v > 65000; };
  if (outside(in->ReflectThreshold)) return OTDR_ERR_REFLECT_THRESHOLD;
  if (outside(in->NonReflThreshold)) return OTDR_ERR_NONREFL_THRESHOLD;
  if (outside(in->EndThreshold)) return OTDR_ERR_END_THRESHOLD;
  if (outside(in->FCThreshold)) return OTDR_ERR_FC_THRESHOLD;

  // Fewer than two points leave no interval to derive the distance from; it stays 0.
  if (in->SampleDistance == 0 && pointCount >= 2) {
    // There is one interval fewer than points. A span of 64999000 over 65000 points gives 1000 per
    // interval, times 1000 is 1000000, in units of 1e-9 km: one metre per sample.
    double distance = double(span) / double(pointCount - 1) * 1000.0;
    // A span of 400000000 over two points would give 4e11, beyond int32, hence the cap.
    in->SampleDistance = static_cast<int32_t>(std::min(distance, double(INT32_MAX)));
    // One-way travel time per sample in 1e-14 s, the index being scaled by 100000. A distance of
    // 1000000 at index 150000 gives 500346, about 5 ns. The index limit keeps the result below the
    // distance, so it fits too. A distance supplied by the caller leaves the spacing as given.
    in->SampleSpacing = static_cast<int32_t>(
        double(in->SampleDistance) * (double(in->RefrIndex) * 1000.0) / kSpeedOfLight);
  }
  return OTDR_OK;
}

// Expects values that passed ValidateParameters: modes are narrowed to 8 bits here without a
// check.
void StoreParameters(TraceRecord& record, const OtdrParameters& in) {
  TraceElement& e = record.Element;
  ParameterBlock& p = e.Parameters;
  e.Scan.ReflectThreshold = in.ReflectThreshold;
  e.Scan.NonReflThreshold = in.NonReflThreshold;
  e.Scan.FCThreshold = in.FCThreshold;
  e.Scan.EndThreshold = in.EndThreshold;
  p.StartValue = in.StartValue;
  p.StopValue = in.StopValue;
  e.Hardware.SampleSpacing = static_cast<uint32_t>(in.SampleSpacing);
  p.Sections[0].RefrIndex = static_cast<uint32_t>(in.RefrIndex);
  p.Sections[0].ScatterCoeff = static_cast<uint32_t>(in.ScatterCoeff);
  p.Sections[0].SampleDistance = static_cast<uint32_t>(in.SampleDistance);
  // Ends the section list after the first entry, so sections left from an earlier setup no longer
  // apply.
  p.Sections[1] = RefractiveSection{};
  p.Sections[1].StartIndex = kSectionEnd;
  p.PulseWidth = in.PulseWidth;
  p.WaveLength = in.WaveLength;
  p.AverageTime = static_cast<uint16_t>(in.AverageTime);
  p.MaxSamples = in.MaxSamples;
  p.MeasureMode = in.MeasureMode;
  p.AutoMeas = static_cast<uint8_t>(in.AutoMeas);
  p.Optimization = static_cast<uint8_t>(in.Optimization);
  // Has to stay last, so that the working copy takes in all the fields set above.
  record.WorkingParameters = p;
}

}  // namespace ondrix

using namespace ondrix;

extern "C" {

int16_t OTDRGetParameters(OTDRHANDLE handle, OtdrParameters* out) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!out) return OTDR_ERR_NULL_POINTER;
  CDataObj bind(record);
  FillParameters(*record, out);
  return OTDR_OK;
}

int16_t OTDRSetParameters(OTDRHANDLE handle, OtdrParameters* in) {
  const LibraryLock lock;
  TraceRecord* record = LookupHandle(handle);
  if (!record) return OTDR_ERR_HANDLE;
  if (!in) return OTDR_ERR_NULL_POINTER;
  CDataObj bind(record);
  uint32_t points = record->Element.DataPoints.NumberOfPoints;
  // A trace without points is validated as if it had 65000, so that a zero sample distance can
  // still be derived.
  int16_t rc = ValidateParameters(in, points ? points : 65000);
  if (rc != OTDR_OK) return rc;
  StoreParameters(*record, *in);
  return OTDR_OK;
}

}  // extern "C"
