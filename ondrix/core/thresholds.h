// Threshold sets and pass/fail limits: selectors of the exports, the translation of the exported
// limits into the stored pass/fail header, and the exported form of the stored result rows.
#pragma once

#include <cstdint>

#include "ondrix.h"
#include "record.h"

namespace ondrix {

namespace pf {
// Test bits of the pass/fail header.
constexpr uint32_t kBasic = 0x1;            // "no events" rows, comparison of the descriptions
constexpr uint32_t kLinkLength = 0x2;
constexpr uint32_t kTotalLoss = 0x4;
constexpr uint32_t kStartLevel = 0x8;       // start level and cumulative loss
constexpr uint32_t kAttenuation = 0x10;
constexpr uint32_t kReflective = 0x20;      // set beside event limits; the run does not read them
constexpr uint32_t kNonReflective = 0xC0;
constexpr uint32_t kReturnLoss = 0x100;
constexpr uint32_t kFromOffset = 0x200;     // measure from the horizontal offset
constexpr uint32_t kNoRefSamples = 0x1000;  // single-trace evaluation
constexpr uint32_t kNoRefEvents = 0x2000;
constexpr uint32_t kAbsDeviation = 0x10000;
constexpr uint32_t kSortBySeverity = 0x10000000;
constexpr uint32_t kSortByPosition = 0x20000000;
// Option bits.
constexpr uint32_t kFindNewEvents = 0x10;
// Event flags read by the test.
constexpr uint32_t kEventOwnThresholds = 0x80;
constexpr uint32_t kEventMarked = 0x800;
}  // namespace pf

// Stored common set (0..4) addressed by an export's selector 1..5; -1 for any other selector.
int CommonThresholdSet(int16_t which);
// Stored event set (0..2) addressed by an export's selector 1..3; -1 for any other selector.
int EventThresholdSet(int16_t which);

// Limits into the stored header of the current record's element, and the event marks into its
// events. Bits set earlier stay set.
void StoreTestParameters(TraceRecord& record, const OtdrPassFailTestParameters& in);
// The stored limits, link values, find-new-events option and event marks; StartPosition and
// SortFor are left as they are in *out.
void ReadTestParameters(const TraceRecord& record, OtdrPassFailTestParameters* out);

void ExportRow(const PassFailRowRecord& row, OtdrPassFailRow* out);
PassFailRowRecord ImportRow(const OtdrPassFailRow& row);

}  // namespace ondrix
