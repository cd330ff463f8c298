// Pass/fail link tests: link length, total loss, return loss, start level and cumulative loss,
// and the attenuation of the fibre sections between events.
#include <algorithm>
#include <cstdlib>

#include "analysis/measure.h"
#include "analysis/numeric.h"
#include "analysis/orl.h"
#include "analysis/passfail.h"
#include "core/thresholds.h"

namespace ondrix {

// The nominal length is the configured LinkLength. When that is 0 and stored events are in use, it
// comes from the end of the stored trace. A deviation within the tolerance on either side adds no
// row, and a LinkTolerance of 0 selects DefaultTolerance().
void CPassFailTester::TestLinkLength() {
  int end = EndEvent(a_);
  if (end < 0) return;
  const EventRecord& ev = a_.Events[end];
  const int64_t endPosition = ev.Position;
  const int64_t tol = header_->LinkTolerance ? header_->LinkTolerance : DefaultTolerance();
  int64_t nominal;
  int64_t d;
  int refIndex = -1;
  if (!(bits_ & pf::kNoRefEvents) && b_.EventCount > 0) {
    nominal = header_->LinkLength;
    if (nominal == 0) {
      int refEnd = EndEvent(b_);
      nominal = refEnd >= 0 && b_.Events[refEnd].Code == 7 ? b_.Events[refEnd].Position
                                                           : b_.StopValue;
    }
    if (nominal == 0) return;
    // Without an end event of code 7 the trace's own StopValue serves as the measured end.
    int64_t measured = (ev.Code == 7 ? endPosition : int64_t(a_.StopValue)) - a_.Offset;
    d = measured - nominal;
    refIndex = b_.EventCount - 1;
  } else {
    // With no stored events to fall back on, a verdict needs both a configured length and an end
    // event of code 7.
    if (header_->LinkLength == 0 || ev.Code != 7) return;
    nominal = header_->LinkLength;
    d = (endPosition - a_.Offset) - nominal;
  }
  if (d >= -tol && d <= tol) return;
  PassFailRowRecord* row =
      AddRow(3, 22, Score(double(std::llabs(d)), 50000, 96), static_cast<uint32_t>(endPosition));
  // The row names the bound that was crossed: nominal 10000 with tolerance 50 and a measured 10080
  // gives d = 80 and the limit 10050; a measured 9900 gives the limit 9950.
  int64_t limit = d > tol ? nominal + tol : nominal - tol;
  Fill(row, static_cast<uint32_t>(limit), static_cast<int32_t>(endPosition - a_.Offset),
       static_cast<int32_t>(nominal), a_.EventCount - 1, refIndex);
}

// Judges the cumulative loss at the end event, read from the event when nonzero and measured
// otherwise. With an offset, the loss up to the offset sample is subtracted.
void CPassFailTester::TestTotalLoss() {
  int end = EndEvent(a_);
  if (end < 0 || a_.Events[end].Code != 7) return;
  const EventRecord& ev = a_.Events[end];
  CMeasureObj measure;
  int64_t loss = ev.CumulativeLoss ? ev.CumulativeLoss
                                   : measure.CumulativeLoss(ev.SampleIndex, 0, int16_t(a_.Element));
  if (a_.Offset != 0) loss -= measure.CumulativeLoss(OffsetIndex(), 0, int16_t(a_.Element));
  const int64_t failure = header_->LossLimits[2];
  const int64_t warning = header_->LossLimits[0];
  PassFailRowRecord* row;
  int64_t limit;
  // The failure limit is tried first, so a loss above both limits yields a single class 3 row; a
  // limit of 0 is off. With warning 10000 and failure 12000, a loss of 12500 is reported against
  // 12000 with an excess of 500.
  if (failure != 0 && loss > failure) {
    limit = failure;
    row = AddRow(3, 24, Score(double(loss - failure), 50000, 96), uint32_t(ev.Position));
  } else if (warning != 0 && loss > warning) {
    limit = warning;
    row = AddRow(2, 24, Score(double(loss - warning), 50000, 96), uint32_t(ev.Position));
  } else {
    return;
  }
  Fill(row, uint32_t(limit), int32_t(loss), 0, a_.EventCount - 1, -1);
}

void CPassFailTester::TestReturnLoss() {
  int end = EndEvent(a_);
  if (end < 0 || a_.Events[end].Code != 7) return;
  COrlObj::InvalidateModel();
  COrlObj orl;
  if (orl.Prepare() != 0) return;
  double value;
  // A return loss that cannot be computed is not judged.
  if (orl.TotalOrl(&value, a_.Offset) != 0) return;
  // The limit is a minimum: a value of 27.5 becomes 27500, and against a limit of 30000 the
  // shortfall of 2500 scores 55. A value equal to the limit passes.
  const int64_t o = Trunc(1000.0 * value);
  const int64_t limit = header_->OrlLimits[2];
  if (limit == 0 || o >= limit) return;
  Fill(AddRow(3, 30, Score(double(limit - o), 1000, 60), uint32_t(a_.Events[end].Position)),
       uint32_t(limit), int32_t(o), 0, a_.EventCount - 1, -1);
}

// Without reference samples the start level alone is judged, against StartLevelLimit; otherwise
// the two traces are compared at the stored events. A start level of 0 ends the test without a
// row.
void CPassFailTester::TestStartLevel() {
  const bool single = (bits_ & pf::kNoRefSamples) != 0;
  const uint16_t level = GetStartLevel(int16_t(single ? a_.Element : b_.Element));
  if (level == 0) return;
  if (single) {
    const uint32_t limit = header_->StartLevelLimit;
    if (level < limit) Fill(AddRow(2, 23, 17, 0), limit, level, int32_t(limit), -1, -1);
    return;
  }
  if (GetStartLevel(int16_t(a_.Element)) == 0) return;
  const int64_t warning = header_->LossLimits[1];
  const int64_t failure = header_->LossLimits[3];
  if (warning == 0) return;  // the deviation check is off
  CMeasureObj measure;
  // Holds the e of the last row, which is taken off the deviations that follow. With a warning
  // limit of 200, a constant shift of 500 gives a row at the first event that shows it and 500 -
  // 500 = 0 at the next, which is passed over.
  int64_t drift = 0;
  int first = 0;
  for (int j = 0; j < b_.EventCount; ++j) {
    const EventRecord& ref = b_.Events[j];
    int64_t cB = measure.CumulativeLoss(ref.SampleIndex, 0, int16_t(b_.Element));
    int64_t cA = measure.CumulativeLoss(ref.SampleIndex, 0, int16_t(a_.Element));
    if (cB == 0 || cA == 0) continue;
    if (cB != ref.CumulativeLoss) cB = ref.CumulativeLoss;
    // A row needs two findings: the cumulative losses must differ by more than the warning limit,
    // and the sample levels at the event's marker must differ by at least as much. The row reports
    // the level difference.
    if (std::llabs(cA - cB - drift) <= warning) continue;
    int64_t e = int64_t(SampleAt(b_, ref.SpliceMarkers[1])) - SampleAt(a_, ref.SpliceMarkers[1]) -
                drift;
    if (std::llabs(e) < warning) continue;
    drift = e;
    bool fails = failure != 0 && std::llabs(e) > failure;
    PassFailRowRecord* row =
        AddRow(fails ? 3 : 2, 20, Score(double(std::llabs(e)), 1000, 30), uint32_t(ref.Position));
    Fill(row, uint32_t(fails ? failure : warning), int32_t(e), 0, -1, -1);
    if (first == 0) first = j;
  }
  if (first > 0 && failure != 0) {
    const EventRecord& p = b_.Events[first - 1];
    int64_t y = int64_t(measure.CumulativeLoss(p.SpliceMarkers[2], 0, int16_t(b_.Element))) -
                measure.CumulativeLoss(p.SpliceMarkers[2], 0, int16_t(a_.Element));
    if (std::llabs(y) > failure) {
      int64_t w = y;
      int64_t cB = measure.CumulativeLoss(p.SampleIndex, 0, int16_t(b_.Element));
      // Takes out of y whatever the stored trace measures at p beyond its recorded loss. With
      // failure 600, y = 900 and a measured 700 against a recorded 300, w is 500 and no row is
      // added.
      if (cB != p.CumulativeLoss) w = y - (cB - p.CumulativeLoss);
      if (std::llabs(w) > failure) AddRow(3, 20, 99, uint32_t(p.Position));
    }
  }
}

int CPassFailTester::BuildAttenuationSpans() {
  spanCount_ = 0;
  const EventRecord* ev = a_.Events;
  for (int i = 0; i + 1 < a_.EventCount && spanCount_ < kMaxSpans; ++i) {
    if (ev[i].Code == 8) {
      // A code 8 event ends the walk and becomes the end of the last span. With no span yet, the
      // write lands in entry 0, which spanCount_ does not count.
      spans_[spanCount_ > 1 ? spanCount_ - 1 : 0][1] = ev[i].SampleIndex;
      break;
    }
    int next = i + 1;
    if (ev[next].Code == 8 && next + 1 < a_.EventCount) next = next + 1;
    int32_t start = ev[i].SpliceMarkers[2];
    const int32_t end = ev[next].SpliceMarkers[1];
    // Each pass stores the piece up to the next stored event and goes on behind it. For a span 100
    // to 1000 and a stored event with markers 480 and 520, the result is 100 to 480 and 520 to
    // 1000.
    while (spanCount_ < kMaxSpans) {
      if (b_.Points != 0 && end >= 0 && uint32_t(end) >= b_.Points) return spanCount_;
      if (start >= end || end - start < 200) break;
      // A reference event inside the span splits it.
      const EventRecord* split = nullptr;
      // The first stored event past start decides alone, which relies on the events being in
      // ascending sample order.
      for (int j = 0; j < b_.EventCount; ++j) {
        const EventRecord& r = b_.Events[j];
        if (r.Code != 8 && r.SampleIndex > start) {
          if (r.SampleIndex < end) split = &r;
          break;
        }
      }
      if (!split) {
        spans_[spanCount_][0] = start;
        spans_[spanCount_][1] = end;
        ++spanCount_;
        break;
      }
      if (split->SpliceMarkers[1] - start > 200) {
        spans_[spanCount_][0] = start;
        spans_[spanCount_][1] = split->SpliceMarkers[1];
        ++spanCount_;
      }
      if (split->SpliceMarkers[2] <= start) break;  // no progress: the rest is not judged
      start = split->SpliceMarkers[2];
    }
  }
  return spanCount_;
}

// The last event at or before start owns the span, taken from the stored events when there are
// any. Its own third threshold set goes before the header's limits, which also serve a span with
// no owner. The pointer refers into the event or the header and is valid only as long as they are.
const ThresholdSet* CPassFailTester::GetAttenuationLimits(int32_t start) const {
  const TraceDescription& d = b_.EventCount > 0 ? b_ : a_;
  const EventRecord* owner = nullptr;
  for (int k = 0; k < d.EventCount; ++k)
    if (d.Events[k].SampleIndex <= start) owner = &d.Events[k];
  if (owner && (owner->Flags & pf::kEventMarked)) return nullptr;
  if (owner && (owner->Flags & pf::kEventOwnThresholds)) return &owner->Thresholds[2];
  return &header_->AttenuationLimits;
}

void CPassFailTester::TestAttenuation() {
  // Built before the check for samples, so SpanCount() and Span() describe this trace even when
  // nothing can be fitted.
  BuildAttenuationSpans();
  if (!a_.Samples) return;
  CMeasureObj measure;
  for (int k = 0; k < spanCount_; ++k) {
    const int32_t start = spans_[k][0], end = spans_[k][1];
    // Spans run along the fibre, so the first one that starts below the noise floor of either
    // trace ends the test.
    if (!(bits_ & pf::kNoRefSamples) && SampleAt(b_, start) < b_.NoiseFloor) break;
    if (SampleAt(a_, start) < a_.NoiseFloor) break;
    const ThresholdSet* limits = GetAttenuationLimits(start);
    if (!limits) continue;
    double slope;
    uint16_t level;
    if (measure.LsaFit(uint32_t(start), uint32_t(end), &slope, &level, a_.Samples, nullptr) != 0)
      continue;
    // Span length in km; the start position cancels out of the difference.
    const double length = std::abs(double(end - start)) * double(b_.SampleDistance) / 1e9;
    // A sample distance of 0 gives no length to divide by.
    if (length == 0.0) continue;
    // Falling levels have a negative slope, hence the sign. A slope of -1 over 1000 samples of
    // distance 5000000 is a loss of 1 dB over 5 km, so a = 200, in 1/1000 dB per km.
    const int64_t a = Trunc(1000.0 * (-slope * (end - start) / 1000.0 / length));
    const int64_t warning = limits->Values[0], failure = limits->Values[2];
    if (a < 0 || a <= warning) continue;
    const uint32_t position =
        uint32_t(a_.StartValue + Trunc(double(start) * a_.SampleDistance / 1000.0));
    PassFailRowRecord* row;
    uint32_t limit;
    // Failure is judged even with the warning limit off: warning 0, failure 300 and a = 350 give a
    // class 3 row with an excess of 50.
    if (failure != 0 && a > failure) {
      limit = uint32_t(failure);
      row = AddRow(3, 21, Score(double(a - failure), 1000, 40), position);
    } else if (warning != 0) {
      limit = uint32_t(warning);
      row = AddRow(2, 21, Score(double(a - warning), 1000, 40), position);
    } else {
      continue;
    }
    Fill(row, limit, int32_t(a), 0, -1, -1);
  }
}

}  // namespace ondrix
