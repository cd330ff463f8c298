// Measurement of a list of events: position, attenuation after each event, cumulative loss from
// the start level, insertion loss, reflectance, the fibre end and (in a scan) the threshold
// test. Works in place on the caller's array with the element's own samples.
#pragma once

#include <cstdint>

#include "core/record.h"

namespace ondrix {

// Mode 0 re-measures stored events (no thresholds, nothing dropped); mode 1 is the scan's mode.
constexpr uint16_t kRemeasure = 0;
constexpr uint16_t kScanMeasure = 1;

// Start level that the last DetectEvents found (1/1000 dB); 0 when none.
extern int32_t StartLevelValue;

// Measures events[0..*count) of the element; returns the number of events kept and lowers *count
// when events are dropped or the fibre end is declared early. 0 without samples.
uint16_t DetectEvents(EventRecord* events, uint16_t* count, uint16_t mode, int16_t element);
// DetectEvents, then stores the start level, the fibre-end fields and the measured events in the
// element. A trace without samples keeps its events untouched.
int16_t DetectAndStoreEvents(EventRecord* events, uint16_t* count, uint16_t mode, int16_t element);
// EndToEndLoss and FiberEndPosition of the scan information from the last event (or the one
// before a trailing out-of-range event) when it is the fibre end, else 0.
int16_t SetFiberEndInfo(const EventRecord* events, uint16_t count, int16_t element);

// Events added or changed by hand whose fit ranges cannot be measured (none given, single
// points, ranges outside the trace or on the wrong side of the event) get the ranges the scan
// would give them: straight fibre on either side, clear of the neighbours, and the peak.
void FitHandAddedRanges(EventRecord* events, int32_t count, const TraceElement& el);

// Gives the events of another maker's trace, as its file stored them, the cumulative loss
// measured on the trace; nothing else of them changes. Own traces are left alone.
void MeasureStoredCumulativeLosses();
// The cumulative loss a file of ours keeps for an event of the trace: another maker's event that
// nobody changed keeps the 0 its file gave, its measured value belongs to the trace in memory.
int32_t CumulativeLossToSave(const EventRecord& event, uint16_t traceOrigin);

// Sample-range helpers (indexes are bounded by the n samples given).
uint8_t AnyAboveLevel(const uint16_t* samples, int32_t n, int32_t a, int32_t b, int32_t level);
uint16_t TopPercentLevel(const uint16_t* samples, int32_t n, int32_t a, int32_t b, int32_t level);
uint16_t MinSample(const uint16_t* samples, int32_t n, int32_t a, int32_t b);
uint16_t RangeMinimum(const uint16_t* samples, int32_t n, int32_t a, int32_t b);

}  // namespace ondrix
