/*
 * Translates between the exported pass/fail parameters and the form stored in a record's element:
 * header limits, test and option bits, and marks kept as event flags. Storing starts from the
 * existing header and writes it back through CPassFailObj, while reading takes the fields straight
 * from the element. Result rows are converted field by field in both directions, and small tables
 * map export selectors to stored threshold sets.
 */
#include "thresholds.h"

#include <cstring>

#include "views.h"

namespace ondrix {

// Selectors count from 1 and follow a different order from the stored sets: 1 addresses set 3, 4
// addresses set 0.
int CommonThresholdSet(int16_t which) {
  static constexpr int kSets[5] = {3, 4, 2, 0, 1};
  return which >= 1 && which <= 5 ? kSets[which - 1] : -1;
}

int EventThresholdSet(int16_t which) {
  static constexpr int kSets[3] = {1, 2, 0};
  return which >= 1 && which <= 3 ? kSets[which - 1] : -1;
}

namespace {

// Warning and failure limit of a set get the same value.
void SetLimit(ThresholdSet& set, int32_t limit) {
  // Element 1 is not written and keeps its stored value.
  set.Values[0] = static_cast<uint16_t>(limit);
  set.Values[2] = static_cast<uint16_t>(limit);
}

// The stored word is read as signed, so a limit of -1, held as 65535, comes back as -1.
int32_t FailureLimit(const ThresholdSet& set) { return static_cast<int16_t>(set.Values[2]); }

}  // namespace

void StoreTestParameters(TraceRecord& record, const OtdrPassFailTestParameters& in) {
  CPassFailObj view(&record);
  PassFailHeader h;
  // Start from the stored header, so that fields and bits without a counterpart in the input
  // survive.
  view.GetTestParameters(&h);
  SetLimit(h.NonReflectiveLimits, in.LimitNonReflectiveEvents);
  SetLimit(h.ReflectanceLimits, in.LimitReflectiveEvents);
  SetLimit(h.ConnectorLimits, in.LimitConnectorLoss);
  SetLimit(h.AttenuationLimits, in.LimitAttenuation);
  h.LossLimits[0] = static_cast<uint32_t>(in.LimitTotalLinkLoss);
  h.LossLimits[2] = static_cast<uint32_t>(in.LimitTotalLinkLoss);
  h.LinkLength = static_cast<uint32_t>(in.LimitLinkLength);
  h.LinkTolerance = static_cast<uint32_t>(in.LimitLinkDeviation);
  h.StartPosition = static_cast<uint32_t>(in.StartPosition);
  h.TestBits |= in.SortFor ? pf::kSortByPosition : pf::kSortBySeverity;
  // Cleared first and set again below only when FindNewEvents is exactly 1, so this option follows
  // the input, unlike the test bits, which only accumulate.
  h.OptionBits &= ~pf::kFindNewEvents;
  h.TestBits |= pf::kNoRefSamples | pf::kNoRefEvents;
  // A nonzero limit switches its test on, together with kBasic. A zero limit adds no bit but does
  // not remove one set earlier.
  if (h.LinkLength) h.TestBits |= pf::kBasic | pf::kLinkLength;
  if (h.LossLimits[2]) h.TestBits |= pf::kBasic | pf::kTotalLoss;
  if (h.AttenuationLimits.Values[2]) h.TestBits |= pf::kBasic | pf::kAttenuation;
  if (h.ReflectanceLimits.Values[2]) h.TestBits |= pf::kBasic | pf::kReflective;
  if (h.ConnectorLimits.Values[2]) h.TestBits |= pf::kBasic | pf::kReflective;
  if (h.NonReflectiveLimits.Values[2]) h.TestBits |= pf::kBasic | pf::kNonReflective;
  h.TestBits |= pf::kFromOffset;
  if (in.FindNewEvents == 1) h.OptionBits |= pf::kFindNewEvents;
  // The translation changes limits, not results: the stored rows stay.
  view.SetTestParameters(&h, 0, 1);

  TraceElement& e = record.Element;
  int count = e.DataPoints.NumberOfEvents;
  // The stored count may exceed the event array, so it is capped before indexing.
  if (count > kMaxEvents) count = kMaxEvents;
  for (int i = 0; i < count; ++i) {
    // With UseEventMarks other than 1, the flag is cleared on all counted events, whatever
    // EventMarks holds.
    if (in.UseEventMarks == 1 && in.EventMarks[i] == 1)
      e.Events[i].Flags |= pf::kEventMarked;
    else
      e.Events[i].Flags &= ~pf::kEventMarked;
  }
}

void ReadTestParameters(const TraceRecord& record, OtdrPassFailTestParameters* out) {
  const TraceElement& e = record.Element;
  const PassFailHeader& h = e.PassFail.Header;
  out->LimitNonReflectiveEvents = FailureLimit(h.NonReflectiveLimits);
  out->LimitReflectiveEvents = FailureLimit(h.ReflectanceLimits);
  out->LimitConnectorLoss = FailureLimit(h.ConnectorLimits);
  out->LimitTotalLinkLoss = static_cast<int32_t>(h.LossLimits[2]);
  out->LimitAttenuation = FailureLimit(h.AttenuationLimits);
  out->LimitLinkLength = static_cast<int32_t>(h.LinkLength);
  out->LimitLinkDeviation = static_cast<int32_t>(h.LinkTolerance);
  out->FindNewEvents = (h.OptionBits & pf::kFindNewEvents) ? 1 : 0;
  // Clear the whole array first, because the loop visits only the counted events and the rest must
  // read as unmarked.
  std::memset(out->EventMarks, 0, sizeof out->EventMarks);
  out->UseEventMarks = 0;
  int count = e.DataPoints.NumberOfEvents;
  if (count > kMaxEvents) count = kMaxEvents;
  for (int i = 0; i < count; ++i) {
    if (e.Events[i].Flags & pf::kEventMarked) {
      out->EventMarks[i] = 1;
      // The record stores no separate switch for marks; it is derived from at least one event
      // carrying the flag.
      out->UseEventMarks = 1;
    }
  }
}

void ExportRow(const PassFailRowRecord& row, OtdrPassFailRow* out) {
  std::memset(out, 0, sizeof *out);
  out->Class = row.Word0;
  out->Severity = row.Word1;
  out->Kind = row.Word2;
  out->Position = row.Long0;
  out->EventIndex = static_cast<int16_t>(row.Word3);
  out->RefEventIndex = static_cast<int16_t>(row.Word4);
  out->Limit = static_cast<int32_t>(row.Long1);
  out->Value = static_cast<int32_t>(row.Long2);
  out->RefValue = static_cast<int32_t>(row.Long3);
}

// Inverse of ExportRow. An event index of -1 is stored as 65535 and comes back as -1.
PassFailRowRecord ImportRow(const OtdrPassFailRow& row) {
  PassFailRowRecord r{};
  r.Word0 = row.Class;
  r.Word1 = row.Severity;
  r.Word2 = row.Kind;
  r.Long0 = row.Position;
  r.Word3 = static_cast<uint16_t>(row.EventIndex);
  r.Word4 = static_cast<uint16_t>(row.RefEventIndex);
  r.Long1 = static_cast<uint32_t>(row.Limit);
  r.Long2 = static_cast<uint32_t>(row.Value);
  r.Long3 = static_cast<uint32_t>(row.RefValue);
  return r;
}

}  // namespace ondrix
