// Two traces of one fibre: the two-way event table measured from both ends, the difference of two
// traces, and the rescaling of a trace to another refractive index.
#pragma once

#include <cstdint>

#include "core/record.h"

namespace ondrix {

constexpr int kTwoWayItems = 99;

// The two-way position list kept in text slots 1..4: 99 positions, -1 for an empty item.
void ReadTwoWayList(const TraceRecord* record, int32_t items[kTwoWayItems]);
void WriteTwoWayList(TraceRecord* record, const int32_t items[kTwoWayItems]);
// 1-based number of the first item within a sample distance of the position; -1 none.
int16_t FindTwoWayPosition(const TraceRecord* record, int32_t position);
// Sets item n (1..99; other numbers change nothing) and writes the whole list back.
void SetTwoWayPosition(TraceRecord* record, int32_t position, int n);

// Merges the events of a and b (measured from the two ends; references 1-based) into r. The
// caller has checked the handles, the samples, the wavelengths and the references. r's event
// count.
int16_t MergeTwoWay(const TraceRecord* a, const TraceRecord* b, TraceRecord* r, int refEventA,
                    int refEventB, int32_t tolerance, int32_t flags);

// Difference of two traces into r; 0 or -7 (ranges that do not overlap or do not match).
int16_t SubtractTraces(const TraceRecord* a, const TraceRecord* b, TraceRecord* r, int32_t startA,
                       int32_t startB);

// Rescales the current record to a refractive index (x 100,000): every distance scales by the
// ratio of the indexes, the samples, losses and reflectances stay. 0, -1 without events.
// *position gets the new horizontal offset added; *points receives the point count, which does
// not change (so no halving is ever needed; allowHalving is accepted and not used).
int16_t RescaleToRefractiveIndex(int32_t newIndex, int32_t* position, uint32_t* points,
                                 int32_t allowHalving);

// Index of the event nearest to position within tolerance whose code fits type (1 or 4:
// reflective or end; 2: non-reflective loss); -1 none.
int16_t EventFor2WayAvg(const TraceRecord* record, int32_t position, int16_t type,
                        int32_t tolerance);

}  // namespace ondrix
