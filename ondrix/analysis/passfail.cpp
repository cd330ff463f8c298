// The pass/fail run: trace descriptions, the row table and its order, and the entry that
// re-detects the events of a trace to find events its table lacks.
#include "analysis/passfail.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/analysis.h"
#include "analysis/numeric.h"
#include "core/thresholds.h"
#include "core/views.h"

namespace ondrix {
namespace {

// Freshly detected events of the find-new-events run: as many as the detection can hand over.
EventRecord g_detected[kMaxEvents];

// The description borrows the sample and event pointers without copying, so both must outlive the
// run that uses it. A null event list always gives a count of 0.
TraceDescription Describe(const TraceElement& el, int16_t element, const EventRecord* events,
                          int32_t count, int32_t offset) {
  const ParameterBlock& p = el.Parameters;
  const DataPointsHeader& dp = el.DataPoints;
  TraceDescription d{};
  d.StartValue = p.StartValue;
  d.StopValue = p.StopValue;
  d.SampleDistance = p.Sections[0].SampleDistance;
  d.WaveLength = p.WaveLength;
  d.PulseWidth = p.PulseWidth;
  d.RefrIndex = p.Sections[0].RefrIndex;
  d.ScatterCoeff = p.Sections[0].ScatterCoeff;
  d.NoiseFloor = el.Hardware.NoiseFloor;
  d.Optimization = p.Optimization;
  d.Element = element;
  d.Points = dp.NumberOfPoints;
  // Samples only when the buffer holds every point.
  d.Samples = dp.Samples && dp.NumberOfPoints <= dp.SampleCapacity ? dp.Samples : nullptr;
  d.Events = events;
  d.EventCount = events ? std::clamp(count, 0, kMaxEvents) : 0;
  d.Offset = offset;
  return d;
}

}  // namespace

// Saturating curve from 0 towards scale: an excess equal to divisor with scale 50 gives 0.632 * 50
// + 0.5 = 32.1, so 32. Negative results and NaN give 0. The cap of 99 keeps a score inside the
// band of 100 that AddRow gives each class.
int Score(double excess, double divisor, double scale) {
  double s = (1.0 - std::exp(-(excess / divisor))) * scale + 0.5;
  if (!(s >= 0.0)) return 0;
  return s >= 99.0 ? 99 : static_cast<int>(s);
}

CPassFailTester& PassFailTester() {
  static CPassFailTester tester;
  return tester;
}

// Never returns null: a row that is filtered out or does not fit is replaced by the scratch row,
// so callers can fill the result without checking.
PassFailRowRecord* CPassFailTester::AddRow(uint16_t cls, uint16_t kind, int score,
                                           uint32_t position) {
  scratch_ = PassFailRowRecord{};
  last_ = &scratch_;
  // Kind 0, the summary row, passes the start position filter.
  if (header_->StartPosition != 0 && kind != 0 && position < header_->StartPosition) return last_;
  if (rowCount_ >= kMaxRows) return last_;
  if (rowCount_ == kMaxRows - 1) {
    // The last slot tells that rows were left out; later rows of the run go nowhere.
    PassFailRowRecord& r = rows_[rowCount_++];
    r = PassFailRowRecord{};
    r.Word0 = 2;
    r.Word1 = 100;
    r.Word2 = 1000;
    r.Word3 = r.Word4 = 0xFFFF;
    return last_;
  }
  PassFailRowRecord& r = rows_[rowCount_++];
  r = PassFailRowRecord{};
  r.Word0 = cls;
  // Classes 2 and 3 are lifted above the lower ones, so sorting on Word1 ranks class before score:
  // score 40 becomes 140 in class 2 and 240 in class 3.
  r.Word1 = static_cast<uint16_t>(cls == 2 ? score + 100 : cls == 3 ? score + 200 : score);
  r.Word2 = kind;
  r.Long0 = position;
  r.Word3 = r.Word4 = 0xFFFF;
  last_ = &r;
  return last_;
}

// An index of -1 is stored as 0xFFFF, the same value AddRow writes for an index that was not set.
void CPassFailTester::Fill(PassFailRowRecord* row, uint32_t limit, int32_t value,
                           int32_t refValue, int i, int j) {
  row->Long1 = limit;
  row->Long2 = static_cast<uint32_t>(value);
  row->Long3 = static_cast<uint32_t>(refValue);
  row->Word3 = static_cast<uint16_t>(i);
  row->Word4 = static_cast<uint16_t>(j);
}

bool CPassFailTester::CompareDescriptions() {
  if (bits_ & pf::kNoRefSamples) return true;
  const TraceDescription& a = a_;
  const TraceDescription& b = b_;
  uint16_t kind = 0;
  if (a.WaveLength != b.WaveLength) kind = 3;
  else if (a.StartValue != b.StartValue) kind = 5;
  else if (a.StopValue != b.StopValue || a.StartValue >= a.StopValue) kind = 6;
  else if (a.PulseWidth != b.PulseWidth) kind = 4;
  else if (a.SampleDistance != b.SampleDistance) kind = 7;
  else if (a.Points != b.Points) kind = 14;
  else if (a.RefrIndex != b.RefrIndex) kind = 2;
  // Only the first difference found is reported, and it ends the run; the two differences below
  // add rows but let the comparison go on.
  if (kind) {
    AddRow(1, kind, 10, 0);
    return false;
  }
  if (a.ScatterCoeff != b.ScatterCoeff) AddRow(1, 1, 5, 0);
  if (a.Optimization != b.Optimization) AddRow(1, 9, 4, 0);
  return true;
}

void CPassFailTester::TestNoEvents() {
  if (a_.EventCount == 0) AddRow(2, 1002, 1, 0);
  if (!(bits_ & pf::kNoRefEvents) && b_.EventCount == 0) AddRow(2, 1002, 1, 0);
}

void CPassFailTester::SortRows() {
  const bool byPosition = (bits_ & pf::kSortByPosition) != 0;
  // Ties by position put the higher class first. Otherwise the order is Word1 descending, then
  // class descending, then position ascending.
  std::sort(rows_, rows_ + rowCount_, [byPosition](const PassFailRowRecord& x,
                                                   const PassFailRowRecord& y) {
    if (byPosition) {
      bool xs = x.Word0 == 0, ys = y.Word0 == 0;  // the summary row goes last
      if (xs != ys) return ys;
      if (x.Long0 != y.Long0) return x.Long0 < y.Long0;
      return x.Word0 > y.Word0;
    }
    if (x.Word1 != y.Word1) return x.Word1 > y.Word1;
    if (x.Word0 != y.Word0) return x.Word0 > y.Word0;
    return x.Long0 < y.Long0;
  });
}

int16_t CPassFailTester::Run(const PassFailRunInput* input, const PassFailReference* reference) {
  rowCount_ = 0;
  if (!input || !input->Header || !input->Rows || !input->RowCount) return 1;
  rows_ = input->Rows;
  header_ = input->Header;
  last_ = &scratch_;
  bits_ = header_->TestBits;
  if (!reference) bits_ |= pf::kNoRefSamples | pf::kNoRefEvents;

  CDataObj view;
  const TraceElement& el = *view.GetElement();
  a_ = Describe(el, input->Element, input->Events, input->EventCount, input->Offset);
  if (!(bits_ & pf::kNoRefSamples)) {
    // Both descriptions come from the same current trace, so the two sides differ only in their
    // element number and events.
    b_ = Describe(el, reference->Element, reference->Events, reference->EventCount,
                  input->Offset);
  } else {
    b_ = a_;
    b_.Samples = nullptr;
    b_.Points = 0;
    b_.Events = nullptr;
    b_.EventCount = 0;
    // Reference events can still take part when only the reference samples are switched off.
    if (!(bits_ & pf::kNoRefEvents) && reference && reference->Events) {
      b_.Events = reference->Events;
      b_.EventCount = std::clamp(reference->EventCount, 0, kMaxEvents);
    }
  }
  matched_.reset();

  if ((bits_ & pf::kBasic) && !CompareDescriptions()) return 1;
  // The summary row guarantees at least one row, which the read of rows_[0] at the end relies on.
  AddRow(0, 0, 0, 0);
  if (bits_ & pf::kBasic) TestNoEvents();
  if (bits_ & pf::kLinkLength) TestLinkLength();
  if (bits_ & pf::kTotalLoss) TestTotalLoss();
  if (bits_ & pf::kReturnLoss) TestReturnLoss();
  if (bits_ & pf::kStartLevel) TestStartLevel();
  TestEvents();
  if (bits_ & pf::kAttenuation) TestAttenuation();
  SortRows();
  *input->RowCount = static_cast<uint16_t>(rowCount_);
  // In score order this is the highest class found, provided scores stay within 0 to 99, or 0 when
  // only the summary row exists.
  return static_cast<int16_t>(rows_[0].Word0);
}

// Index of the last event, stepping back over a final one with code 8; -1 when the list is empty
// or holds just that event.
int CPassFailTester::EndEvent(const TraceDescription& d) {
  if (d.EventCount <= 0 || !d.Events) return -1;
  int k = d.EventCount - 1;
  if (d.Events[k].Code == 8) --k;
  return k;
}

uint16_t CPassFailTester::SampleAt(const TraceDescription& d, int32_t index) {
  if (!d.Samples || index < 0 || static_cast<uint32_t>(index) >= d.Points) return 0;
  return d.Samples[index];
}

int32_t CPassFailTester::OffsetIndex() const {
  if (a_.SampleDistance == 0) return 0;
  // SampleDistance is a thousand times finer than the positions, and 0.5 rounds to the nearest
  // sample: offset 1005, start 0 and distance 2000 give 502.5 + 0.5 = 503.
  return Trunc((double(a_.Offset) - a_.StartValue) / (a_.SampleDistance * 0.001) + 0.5);
}

uint32_t CPassFailTester::DefaultTolerance() const {
  if (a_.RefrIndex == 0) return 0;
  // Grows in proportion to the pulse width: 100 with an index of 146800 gives 10210 after
  // truncation.
  return static_cast<uint32_t>(Trunc(a_.PulseWidth * kLight * 0.05 / a_.RefrIndex));
}

void CPassFailTester::MarkMatched(int i) {
  // Indexes out of range are ignored, so a caller may pass -1 for an event without a partner.
  if (i >= 0 && i < kMaxEvents) matched_.set(static_cast<size_t>(i));
}

bool CPassFailTester::IsMatched(int i) const {
  return i >= 0 && i < kMaxEvents && matched_.test(static_cast<size_t>(i));
}

int16_t FindNewEvents(int16_t element) {
  CDataObj view;
  TraceElement& el = *view.GetElement();
  PassFailArea& area = el.PassFail;
  PassFailRunInput input{};
  input.Element = element;
  input.Events = el.Events;
  input.EventCount = std::min<int32_t>(el.DataPoints.NumberOfEvents, kMaxEvents);
  input.Header = &area.Header;
  input.Rows = area.Rows;
  input.Offset = (area.Header.TestBits & pf::kFromOffset) ? el.DataPoints.HorizontalOffset : 0;
  input.RowCount = &area.RowCount;
  // Cleared first, so that a failed preparation below leaves an empty table instead of the rows of
  // an earlier run.
  area.RowCount = 0;

  CPassFailTester& tester = PassFailTester();
  if (!(area.Header.OptionBits & pf::kFindNewEvents)) {
    tester.SetMode(1);
    return tester.Run(&input, nullptr);
  }
  // This changes the header stored with the trace, not a copy, so the bit stays cleared after the
  // run.
  area.Header.TestBits &= ~pf::kNoRefEvents;
  if (PrepareAnalysis(element) != 0) return 1;
  uint16_t count = BuildScanEvents(g_detected, element);
  count = scan::DetectEvents(g_detected, &count, 1, element);
  // The stored events become the reference and the detected ones the side under test. Build this
  // before input.EventCount is overwritten below, because it still holds the stored count here.
  PassFailReference reference{element, el.Events, input.EventCount};
  input.Events = g_detected;
  input.EventCount = std::min<int32_t>(count, kMaxEvents);
  tester.SetMode(1);
  return tester.Run(&input, &reference);
}

}  // namespace ondrix
