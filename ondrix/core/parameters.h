// The exported parameter record and the trace record, both directions, with the validation
// that every writer of parameters runs first.
#pragma once

#include "ondrix.h"
#include "record.h"

namespace ondrix {

void FillParameters(const TraceRecord& record, OtdrParameters* out);
// Normalises the point count, the measure mode and a zero sample distance in the caller's
// record, then checks it; 0 or the first failing code (-20..-30).
int16_t ValidateParameters(OtdrParameters* in, uint32_t pointCount);
void StoreParameters(TraceRecord& record, const OtdrParameters& in);

}  // namespace ondrix
