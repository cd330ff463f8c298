/*
 * Keeps a marker's place on the trace, measures splice loss and reflectance around it, and draws
 * it. A move, a stored event or a drag sets position_ and index_, then the sub-markers: sub_ holds
 * their offsets in samples from index_, while splice_ and reflex_ hold the same points as
 * positions for the library calls, so the two forms have to change together. The fitted lines that
 * come back supply the levels. Draw turns all this into pixels and records the label and handle
 * rectangles, so HitTest answers for the last drawing.
 */
#include "plot_marker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sweeplot {

// Returns how many samples are valid, 0 on failure. The buffer grows but is not shrunk, so a
// caller that reuses it has to go by the returned count, not by its size.
int32_t ReadSamples(OTDRHANDLE handle, std::vector<uint16_t>& into) {
  const int32_t n = OTDRGetNumberOfPoints(handle);
  if (n <= 0 || n > OTDR_MAX_POINTS) return 0;
  if (into.size() < size_t(n)) into.resize(size_t(n), 0);
  const int32_t got = OTDRGetTrace(handle, into.data());
  return got < 0 ? 0 : std::min(got, n);
}

std::vector<uint16_t> ReadSamples(OTDRHANDLE handle) {
  std::vector<uint16_t> samples;
  // The inner call fills the vector before the outer resize runs, which then cuts it to the
  // samples really read.
  samples.resize(size_t(ReadSamples(handle, samples)));
  return samples;
}

int32_t PulseLengthInSamples(OTDRHANDLE handle) {
  OtdrParameters p{};
  if (OTDRGetParameters(handle, &p) != 0) return 0;
  if (p.RefrIndex == 0 || p.SampleDistance == 0) return 0;
  // Light covers the pulse's length there and back, hence the factor 0.5; the 0.5 at the end
  // rounds to the nearest sample.
  const double v = p.PulseWidth * 299792458.0 / (p.RefrIndex * 0.01) * 0.5 / p.SampleDistance + 0.5;
  // Written as a negated test so that NaN is caught too; the upper bound keeps the cast in range.
  if (!(v > 0.0) || v > 1e9) return 0;
  return int32_t(v);
}

namespace {

// What a failed entry read leaves: unset sub-marker positions, no losses.
OtdrEventTableElement PresetEntry() {
  OtdrEventTableElement e;
  std::memset(&e, 0, sizeof e);
  for (int32_t& r : e.ReflectanceMarkers) r = -1;
  for (int32_t& s : e.SpliceMarkers) s = -1;
  return e;
}

// The library takes the fit as an array of 32-bit words, so the layout of FittedLineRecord must
// not be changed on its own.
int32_t* Words(FittedLineRecord& fit) { return reinterpret_cast<int32_t*>(&fit); }

int32_t SampleAt(const std::vector<uint16_t>& samples, int64_t i) {
  if (samples.empty()) return 0;
  i = std::clamp<int64_t>(i, 0, int64_t(samples.size()) - 1);
  return samples[size_t(i)];
}

}  // namespace

CPlotMarker::CPlotMarker(char letter, OTDRHANDLE handle, int32_t lengthUnits)
    : handle_(handle), letter_(letter), lengthUnits_(lengthUnits) {
  // Windows' double-click width is 4 pixels; the grab tolerance is 3/2 of it.
  grabTolerance_ = 4 * 3 / 2;
}

// The index is brought into the unsigned range first, so a negative one means the first sample.
int32_t CPlotMarker::PositionOf(int64_t index) const {
  if (index < 0) index = 0;
  return OTDRGetPositionFromIndex(handle_, uint32_t(std::min<int64_t>(index, UINT32_MAX)));
}

int32_t CPlotMarker::IndexOf(int32_t position) const {
  return OTDRGetIndexFromPosition(handle_, position);
}

// Drops any measuring type and lets the sub-markers be placed afresh, so handles moved by hand are
// lost.
void CPlotMarker::MoveTo(int32_t position, int32_t index) {
  position_ = position;
  index_ = index;
  type_ = MARKER_PLAIN;
  if (OTDRGetNumberOfPoints(handle_) > 1) PlaceSubMarkers();
}

int32_t CPlotMarker::FindPeakIndex(int32_t start, const std::vector<uint16_t>& samples,
                                   int32_t p) const {
  const int64_t n = int64_t(samples.size());
  const int64_t end = std::min<int64_t>(int64_t(start) + std::max(p, 0), n);
  int32_t best = start;
  int32_t bestValue = -1;
  for (int64_t i = std::max<int64_t>(start, 0); i < end; ++i) {
    // Equal values replace the best, so the last of several equal peaks wins: 5, 9, 9, 3 gives the
    // second 9. With nothing to search, the result is start.
    if (samples[size_t(i)] >= bestValue) {
      bestValue = samples[size_t(i)];
      best = int32_t(i);
    }
  }
  return best;
}

void CPlotMarker::MeasureSplice(const std::vector<uint16_t>&) {
  int32_t loss = 0;
  fitBefore_ = {};
  fitAfter_ = {};
  // Reads splice_ and index_, so both have to be set before this is called. The loss and the fits
  // are cleared beforehand, so a call that writes nothing leaves zeros.
  OTDRCalculateSpliceLoss(handle_, index_, splice_.data(), &loss, Words(fitBefore_), Words(fitAfter_));
  insertionLoss_ = loss;
  sub_[SUB_S1].level = int32_t(fitBefore_.FirstLevel);
  sub_[SUB_S2].level = int32_t(fitBefore_.LastLevel);
  sub_[SUB_S3].level = int32_t(fitAfter_.FirstLevel);
  sub_[SUB_S4].level = int32_t(fitAfter_.LastLevel);
}

void CPlotMarker::MeasureReflectance(const std::vector<uint16_t>& samples, int32_t r3Index) {
  int32_t reflectance = 0;
  fitReflect_ = {};
  OTDRCalculateReturnLoss(handle_, index_, reflex_.data(), &reflectance, Words(fitReflect_));
  reflectance_ = reflectance;
  sub_[SUB_R1].level = int32_t(fitReflect_.FirstLevel);
  sub_[SUB_R2].level = int32_t(fitReflect_.LastLevel);
  // R3 marks the peak, which is not on the fitted line, so its level comes from the sample itself.
  sub_[SUB_R3].level = SampleAt(samples, r3Index);
}

CPlotMarker::Sections CPlotMarker::AutomaticSections(const std::vector<uint16_t>& samples, int64_t index) const {
  const int32_t p = PulseLengthInSamples(handle_);
  const int64_t last = int64_t(samples.size()) - 1;
  const int32_t pos = PositionOf(index);

  // The events on either side bound the fitted sections.
  OtdrEventTableElement before = PresetEntry();
  // The result of reading entry 0 also serves as the number of entries for the loop.
  int16_t count = OTDRGetEventTableElement(handle_, &before, 0);
  if (count < 0) count = 0;
  OtdrEventTableElement after = before;
  bool endedEarly = false;
  // Walks the table up to the first event past the marker, leaving the events on either side in
  // before and after. Landmarks are passed over for before. The early break relies on entries
  // sorted by position.
  for (int16_t i = 0; i < count; ++i) {
    OtdrEventTableElement e = PresetEntry();
    const int16_t r = OTDRGetEventTableElement(handle_, &e, i);
    after = e;
    if (r < 1) {
      endedEarly = true;
      break;
    }
    if (e.Type == OTDR_TYPE_LANDMARK) continue;
    if (e.Position > pos) {
      endedEarly = true;
      break;
    }
    before = e;
  }

  // Each fitted section spans eight pulse lengths beside the event, short of a neighbouring
  // event's own markers: the first splice marker stays near the event, not at the event before
  // it (often the trace's start). A neighbour's marker counts only where it has one: behind an
  // event before the marker, ahead of the event after it (unset markers read as -1 or 0).
  const int64_t eight = int64_t(8) * p;
  // With a pulse of 20 samples and the marker at 1000 the sections reach from 840 to 1160. If the
  // previous event's last splice marker is at 900 and the next event's first at 1100, they shrink
  // to 910 and 1090.
  int64_t left = index - eight;
  int64_t right = index + eight;
  if (count != 0 && endedEarly && before.SampleIndex != after.SampleIndex) {
    if (before.Type != 0 && before.SampleIndex < index && before.SpliceMarkers[3] > before.Position)
      left = std::max<int64_t>(left, int64_t(IndexOf(before.SpliceMarkers[3])) + 10);
    if (after.Type != 0 && after.SpliceMarkers[0] >= 0 && after.SpliceMarkers[0] < after.Position)
      right = std::min<int64_t>(right, int64_t(IndexOf(after.SpliceMarkers[0])) - 10);
  }
  Sections s;
  // The inner point sits a tenth of a pulse before the event and the far one two pulses after it,
  // at 998 and 1040 in the same example.
  s.inner = std::max<int64_t>(index - p / 10, 0);
  int64_t far = index + int64_t(2) * p;
  // Near the end of the trace far stops at last - 2 and right at last - 1, which leaves room
  // between them.
  if (far > last) far = last - 2;
  s.far = std::max<int64_t>(far, 0);
  // The clamps keep left at or before inner and right at or after far, even when a neighbour's
  // limit lies beyond them.
  s.left = std::clamp<int64_t>(left, 0, s.inner);
  if (right > last) right = last - 1;
  s.right = std::max<int64_t>({right, s.far, 0});
  s.peak = FindPeakIndex(int32_t(index), samples, p);
  return s;
}

void CPlotMarker::PlaceSubMarkers() {
  const std::vector<uint16_t> samples = ReadSamples(handle_);
  if (samples.empty()) return;
  const int64_t last = int64_t(samples.size()) - 1;
  const int64_t index = std::clamp<int64_t>(index_, 0, last);
  index_ = int32_t(index);
  const Sections s = AutomaticSections(samples, index);
  // Both measurements share the section before the event: R1 and R2 start where S1 and S2 are.
  reflex_ = {PositionOf(s.left), PositionOf(s.inner), PositionOf(s.peak)};
  splice_ = {PositionOf(s.left), PositionOf(s.inner), PositionOf(s.far), PositionOf(s.right)};
  sub_[SUB_S1].offset = int32_t(s.left - index);
  sub_[SUB_S2].offset = int32_t(s.inner - index);
  sub_[SUB_S3].offset = int32_t(s.far - index);
  sub_[SUB_S4].offset = int32_t(s.right - index);
  MeasureSplice(samples);

  // The offsets are taken back from the stored positions, so they agree with the library's own
  // rounding.
  for (int k = 0; k < 3; ++k) sub_[SUB_R1 + k].offset = IndexOf(reflex_[k]) - int32_t(index);
  MeasureReflectance(samples, IndexOf(reflex_[2]));
}

// Restores R1 <= R2 <= 0 <= R3 and S1 <= S2 <= 0 <= S3 <= S4. When two handles cross, the outer
// one wins: S1 dragged to -5 with S2 at -20 moves S2 to -5, and S4 dragged to 30 with S3 at 50
// pulls S3 to 30.
void CPlotMarker::OrderSubMarkers() {
  sub_[SUB_R1].offset = std::min(sub_[SUB_R1].offset, 0);
  sub_[SUB_R2].offset = std::min(sub_[SUB_R2].offset, 0);
  if (sub_[SUB_R1].offset > sub_[SUB_R2].offset) sub_[SUB_R2].offset = sub_[SUB_R1].offset;
  sub_[SUB_S1].offset = std::min(sub_[SUB_S1].offset, 0);
  sub_[SUB_S2].offset = std::min(sub_[SUB_S2].offset, 0);
  if (sub_[SUB_S1].offset > sub_[SUB_S2].offset) sub_[SUB_S2].offset = sub_[SUB_S1].offset;
  sub_[SUB_R3].offset = std::max(sub_[SUB_R3].offset, 0);
  sub_[SUB_S3].offset = std::max(sub_[SUB_S3].offset, 0);
  sub_[SUB_S4].offset = std::max(sub_[SUB_S4].offset, 0);
  if (sub_[SUB_S3].offset > sub_[SUB_S4].offset) sub_[SUB_S3].offset = sub_[SUB_S4].offset;
}

// Puts the marker on a stored event. The stored positions become offsets, unusable reflectance
// markers are replaced, the offsets are put in order, and the positions are then worked out again
// from them before measuring.
void CPlotMarker::ApplySettings(const OtdrEventTableElement& entry) {
  position_ = entry.Position;
  index_ = entry.SampleIndex;
  for (int k = 0; k < 3; ++k) reflex_[k] = entry.ReflectanceMarkers[k];
  for (int k = 0; k < 4; ++k) splice_[k] = entry.SpliceMarkers[k];
  const std::vector<uint16_t> samples = ReadSamples(handle_);
  const int64_t last = int64_t(samples.size()) - 1;
  const int64_t index = index_;

  for (int k = 0; k < 4; ++k) sub_[SUB_S1 + k].offset = IndexOf(splice_[k]) - index_;
  std::array<int32_t, 3> ri{IndexOf(reflex_[0]), IndexOf(reflex_[1]), IndexOf(reflex_[2])};
  // Stored markers that coincide, are out of order or end below their section measure nothing:
  // the section comes from the splice markers and R3 from the peak, as for a trace without them.
  const bool spansRise = ri[0] >= 0 && ri[0] < ri[1] && ri[1] < ri[2] && ri[2] <= last &&
                         samples[size_t(ri[2])] > samples[size_t(ri[1])];
  // For an empty trace last is -1, so the range test fails before any sample is read.
  if (!spansRise) {
    reflex_[0] = splice_[0];
    reflex_[1] = splice_[1];
    // The peak lies within a pulse length, or up to the end of the event where S3 marks it.
    const int32_t pulse = PulseLengthInSamples(handle_);
    const int64_t eventEnd = IndexOf(splice_[2]);
    // For an event at 1000 with S3 at 1060 the reach is 61, so the search covers 1000 to 1060 with
    // S3 included; a longer pulse extends it.
    const int64_t reach = eventEnd > index ? std::min<int64_t>(eventEnd - index + 1, INT32_MAX) : 0;
    reflex_[2] = PositionOf(FindPeakIndex(index_, samples, int32_t(std::max<int64_t>(pulse, reach))));
    // Splice markers that bound no section either: the automatic section before the event.
    if (!samples.empty() && !(IndexOf(reflex_[0]) < IndexOf(reflex_[1]))) {
      const Sections a = AutomaticSections(samples, std::clamp<int64_t>(index_, 0, last));
      reflex_[0] = PositionOf(a.left);
      reflex_[1] = PositionOf(a.inner);
    }
    ri = {IndexOf(reflex_[0]), IndexOf(reflex_[1]), IndexOf(reflex_[2])};
  }
  for (int k = 0; k < 3; ++k) sub_[SUB_R1 + k].offset = ri[k] - index_;
  OrderSubMarkers();

  const int64_t lastOrZero = std::max<int64_t>(last, 0);
  // OrderSubMarkers may have changed the offsets, so the positions are rebuilt from them and held
  // inside the trace; the measuring calls read these arrays.
  reflex_[0] = PositionOf(std::max<int64_t>(index + sub_[SUB_R1].offset, 0));
  reflex_[1] = PositionOf(std::max<int64_t>(index + sub_[SUB_R2].offset, 0));
  const int64_t r3 = std::min<int64_t>(index + sub_[SUB_R3].offset, lastOrZero);
  reflex_[2] = PositionOf(r3);
  MeasureReflectance(samples, int32_t(r3));

  splice_[0] = PositionOf(std::max<int64_t>(index + sub_[SUB_S1].offset, 0));
  splice_[1] = PositionOf(std::max<int64_t>(index + sub_[SUB_S2].offset, 0));
  splice_[2] = PositionOf(std::min<int64_t>(index + sub_[SUB_S3].offset, lastOrZero));
  splice_[3] = PositionOf(std::min<int64_t>(index + sub_[SUB_S4].offset, lastOrZero));
  MeasureSplice(samples);

  if (entry.Type == OTDR_TYPE_REFLECTIVE || entry.Type == OTDR_TYPE_FIBER_END) type_ = MARKER_REFLECTANCE;
  else if (entry.Type == OTDR_TYPE_NON_REFLECTIVE) type_ = MARKER_SPLICE;
  else type_ = MARKER_PLAIN;
  // The other marker goes back to plain, so just one of the two shows sub-marker handles.
  if (other_) other_->SetType(MARKER_PLAIN);
}

void CPlotMarker::DragTo(Dc& dc, const PlotArea& plot, int32_t position, int32_t index) {
  if (dragPart_ == -1) return;
  if (dragPart_ >= 0 && dragPart_ < SUB_COUNT) {
    // For a dragged handle the new offset is counted from the marker, which itself stays put;
    // position is not used.
    sub_[dragPart_].offset = index - index_;
    OrderSubMarkers();
  } else if (dragPart_ == kPartLine) {
    position_ = position;
    index_ = index;
  }
  const std::vector<uint16_t> samples = ReadSamples(handle_);
  const int64_t last = int64_t(samples.size()) - 1;
  // Callers may pass an index outside the trace, so it is corrected here; an empty trace gives 0.
  index_ = int32_t(std::clamp<int64_t>(index_, 0, std::max<int64_t>(last, 0)));
  // A plain marker gets fresh automatic sections at each step. A measuring one keeps its offsets,
  // so handles set by hand travel along with the line.
  if (type_ == MARKER_PLAIN) {
    PlaceSubMarkers();
  } else if (!samples.empty()) {
    const int64_t i = index_;
    auto low = [&](int s) { return PositionOf(std::max<int64_t>(i + sub_[s].offset, 0)); };
    auto high = [&](int s) {
      const int64_t k = i + sub_[s].offset;
      // An end point at or past the last sample falls back to the one before it: with last at 999,
      // 1010 becomes 998.
      return PositionOf(k < last ? std::max<int64_t>(k, 0) : std::max<int64_t>(last - 1, 0));
    };
    reflex_ = {low(SUB_R1), low(SUB_R2), high(SUB_R3)};
    splice_ = {low(SUB_S1), low(SUB_S2), high(SUB_S3), high(SUB_S4)};
    MeasureSplice(samples);
    MeasureReflectance(samples, IndexOf(reflex_[2]));
  }
  Draw(dc, plot, lengthUnits_, true, true);
}

void CPlotMarker::EndDrag(Dc& dc, const PlotArea& plot, int32_t position, int32_t index) {
  if (dragPart_ == -1) return;
  // DragTo needs dragPart_ still set, as it returns at once for -1.
  DragTo(dc, plot, position, index);
  dragPart_ = -1;
}

// Returns the part that BeginDrag takes and DragTo uses as an index into sub_, so the numbers in
// the tables have to match the sub-marker order. Outer handles come first, so where two overlap
// the outer one can be pulled away again; the line comes last, because it would cover handles
// close to it.
int CPlotMarker::HitTest(Point p) const {
  if (type_ == MARKER_SPLICE) {
    static constexpr int order[4][2] = {{SUB_S1, 3}, {SUB_S4, 6}, {SUB_S2, 4}, {SUB_S3, 5}};
    for (const auto& o : order)
      if (sub_[o[0]].grab.Contains(p)) return o[1];
  } else if (type_ == MARKER_REFLECTANCE) {
    static constexpr int order[3][2] = {{SUB_R1, 0}, {SUB_R3, 2}, {SUB_R2, 1}};
    for (const auto& o : order)
      if (sub_[o[0]].grab.Contains(p)) return o[1];
  }
  // visible_ is 0 while the line is outside the plot; the marker can then still be grabbed by its
  // label.
  if (visible_ && std::abs(p.x - screenX_) <= grabTolerance_) return kPartLine;
  if (labelRect_.Contains(p)) return kPartLine;
  return -1;
}

int CPlotMarker::FindNearEvent(int32_t vicinity) const {
  if (OTDRGetNumberOfEvents(handle_) <= 0) return -1;
  OtdrEventTableElement e = PresetEntry();
  const int16_t count = OTDRGetEventTableElement(handle_, &e, 0);
  int result = -1;
  int64_t best = vicinity;
  for (int16_t i = 0; i < count; ++i) {
    if (OTDRGetEventTableElement(handle_, &e, i) < 1) break;
    if (e.Type == OTDR_TYPE_LANDMARK) continue;
    // Stops at the first event too far to the right, which relies on a table sorted by position.
    if (int64_t(e.Position) > int64_t(position_) + vicinity) break;
    const int64_t d = std::llabs(int64_t(e.Position) - position_);
    // At equal distance the later event wins: for position 5000 and vicinity 300, events at 4800
    // and 5200 give the second.
    if (int64_t(e.Position) >= int64_t(position_) - vicinity && d <= best) {
      best = d;
      result = i;
    }
  }
  return result;
}

int CPlotMarker::FindNearLandmark(int32_t vicinity) const {
  if (OTDRGetNumberOfLandmarks(handle_) <= 0) return -1;
  const int32_t hoffRaw = OTDRGetHorizontalOffset(handle_);
  const int64_t hoff = hoffRaw > 0 ? hoffRaw : 0;
  // Distances are compared without the horizontal offset: position 12000 with an offset of 2000 is
  // looked for at 10000.
  const int64_t reference = int64_t(position_) - hoff;
  OtdrEventTableElement e = PresetEntry();
  const int16_t count = OTDRGetEventTableElement(handle_, &e, 0);
  int result = -1;
  int64_t best = int64_t(vicinity);
  uint16_t previousEventNumber = 0;
  bool havePrevious = false;
  for (int16_t i = 0; i < count; ++i) {
    if (OTDRGetEventTableElement(handle_, &e, i) < 1) break;
    const uint16_t eventNumber = e.EventNumber;
    // The number is remembered before landmarks are told apart, so an entry links to whatever
    // precedes it, another landmark included.
    const bool linkedToPrevious = havePrevious && previousEventNumber == eventNumber;
    previousEventNumber = eventNumber;
    havePrevious = true;
    if (e.Type != OTDR_TYPE_LANDMARK) continue;
    int64_t p;
    // A landmark numbered 0 is taken as already relative, so one at 10050 is 50 away from 10000. A
    // linked one has the offset taken off first, so 12050 gives the same. Others are skipped.
    if (eventNumber == 0) p = e.Position;
    else if (linkedToPrevious) p = int64_t(e.Position) - hoff;
    else continue;
    const int64_t d = std::llabs(p - reference);
    if (d <= vicinity && d <= best) {
      best = d;
      result = i;
    }
  }
  return result;
}

void CPlotMarker::Draw(Dc& dc, const PlotArea& plot, int32_t lengthUnits, bool withLabel, bool withSub) {
  lengthUnits_ = lengthUnits;
  dc.SetRop2(R2_COPYPEN);
  const bool printing = dc.IsPrinting();
  // Print sizes grow with resolution: at 600 dots per inch ux is 6 and the marker line is 12 dots
  // wide.
  const int ux = printing ? std::max(1, dc.LogPixelsX() / 100) : 1;
  const int uy = printing ? std::max(1, dc.LogPixelsY() / 100) : 1;
  const int g = printing ? 3 * uy : 1;
  const int lineWidth = 2 * ux;
  const int subWidth = 2 * uy;

  const int32_t x = plot.XOfPosition(position_);
  // Set again further down when the line is drawn with its label.
  if (withSub) visible_ = 0;
  const int32_t L = plot.bounds.left, T = plot.bounds.top, R = plot.bounds.right, B = plot.bounds.bottom;

  // Label style.
  if (!printing) {
    dc.SelectFont(LogFont{-11, 400, QStringLiteral("MS Sans Serif")});
    if (active_) {
      dc.SetBkColor(GetSysColor(COLOR_HIGHLIGHT));
      dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      dc.SetBkColor(GetSysColor(COLOR_WINDOW));
      dc.SetTextColor(Rgb(0, 0, 0));
    }
  } else {
    dc.SetBkColor(Rgb(255, 255, 255));
    dc.SetTextColor(active_ ? COLORREF(0x000080) : Rgb(0, 0, 0));
  }

  // The inactive marker gives way by moving its label down. It compares with the other label as
  // last drawn, so the active marker has to be drawn first for the result to fit.
  auto overlapShift = [&](Rect box) {
    if (!active_ && other_ && box.Intersects(other_->labelRect_)) {
      const int cy = box.Height();
      box = box.Offset(0, cy + 3 * g);
    }
    return box;
  };
  auto fillBox = [&](const Rect& box) {
    if (printing && active_) {
      dc.SetPen(PS_SOLID, 1, Rgb(0, 0, 0));
      dc.SetBrush(Rgb(255, 255, 255));
      dc.Rectangle(box.Inflated(ux, uy));
    } else {
      dc.FillRect(box, Rgb(255, 255, 255));
    }
  };

  // A marker outside the plot gets an arrow label at the nearer edge and no line.
  if (x > R || x < L) {
    const QString text = x > R ? QStringLiteral("->%1").arg(QChar(letter_))
                               : QStringLiteral("%1<-").arg(QChar(letter_));
    const QSize ext = dc.GetTextExtent(text);
    const int cx = ext.width(), cy = ext.height();
    Rect box = x > R ? Rect{R - 5 * g - cx, T + 2 * cy, R - 2 * g, T + 3 * cy}
                     : Rect{L + 2 * g, T + 2 * cy, L + 5 * g + cx, T + 3 * cy};
    box = overlapShift(box);
    fillBox(box);
    dc.SetTextAlign(x > R ? (TA_RIGHT | TA_BOTTOM) : (TA_LEFT | TA_BOTTOM));
    dc.TextOut(x > R ? R - 3 * g : L + 3 * g, box.bottom, text);
    labelRect_ = box;
  } else if (withLabel) {
    int32_t hoff = OTDRGetHorizontalOffset(handle_);
    if (hoff < 0) hoff = 0;
    // The distance shown counts from the horizontal offset: 12345678 with an offset of 2000000
    // reads 10.346 km.
    const double d = double(position_) - hoff;
    QString number;
    const char* unit = "km";
    switch (lengthUnits) {
      case 1: number = QString::asprintf("%.3lf", d * 3.280839895013123e-6); unit = "kft"; break;
      case 2: number = QString::asprintf("%.3lf", d * 6.213727366498067e-7); unit = "mi"; break;
      default: number = QString::asprintf("%.3lf", d * 1e-6); unit = "km"; break;
    }
    // The label runs toward the middle of the plot, with the marker's letter at the end that sits
    // over the line.
    const bool leftHalf = x < L + (R - L) / 2;
    const QString letter = QString(QChar(letter_));
    const QString text = leftHalf ? QStringLiteral("%1 %2 %3").arg(letter, number, QLatin1String(unit))
                                  : QStringLiteral("%1 %2 %3").arg(number, QLatin1String(unit), letter);
    const QSize ext = dc.GetTextExtent(text);
    const int cx = ext.width(), cy = ext.height();
    const int w = dc.GetTextExtent(letter).width();
    Rect box = leftHalf ? Rect{x - w / 2, T + g, x - w / 2 + cx, T + g + cy}
                        : Rect{x + w / 2 - cx, T + g, x + w / 2, T + g + cy};
    box = overlapShift(box);
    fillBox(box);
    dc.SetTextAlign(leftHalf ? (TA_LEFT | TA_BOTTOM) : (TA_RIGHT | TA_BOTTOM));
    dc.TextOut(leftHalf ? box.left : box.right, box.bottom, text);
    labelRect_ = box;
    visible_ = 1;
    screenX_ = x;
    dc.SetPen(PS_SOLID, lineWidth, Rgb(0, 0, 0));
    dc.MoveTo(x, box.bottom);
    dc.LineTo(x, B);
  } else {
    const QString letter = QString(QChar(letter_));
    const int cy = dc.GetTextExtent(letter).height();
    dc.SetTextAlign(TA_CENTER | TA_TOP);
    dc.TextOut(x, T + 1, letter);
    dc.SetPen(PS_SOLID, lineWidth, Rgb(0, 0, 0));
    dc.MoveTo(x, T + cy);
    dc.LineTo(x, B);
  }

  if (!withSub) return;
  dc.SetPen(PS_SOLID, subWidth, Rgb(0, 0, 0));
  const int rx = 4 * ux, ry = 4 * uy;
  auto subPoint = [&](int s) {
    return Point{plot.XOfSample(int64_t(index_) + sub_[s].offset), plot.YOfLevel(sub_[s].level)};
  };
  auto circle = [&](int s, Point c) {
    // The grab area reaches 8 pixels each way, twice the radius drawn on screen. It is set even
    // when the circle itself is outside the plot and skipped.
    sub_[s].grab = Rect{c.x - 8, c.y - 8, c.x + 8, c.y + 8};
    if (c.x < L || c.x > R) return;
    if (dragPart_ == s) dc.SetBrush(Rgb(0, 0, 0));
    else dc.SetNullBrush();
    dc.Ellipse(Rect{c.x - rx, c.y - ry, c.x + rx + 1, c.y + ry + 1});
  };
  // The line runs between the samples the fit covered, while the circles sit at the handles' own x
  // with the levels of the fit.
  auto fitted = [&](const FittedLineRecord& fit, int s1, int s2) {
    const Point a{plot.XOfSample(fit.FirstIndex), plot.YOfLevel(sub_[s1].level)};
    const Point b{plot.XOfSample(fit.LastIndex), plot.YOfLevel(sub_[s2].level)};
    if (a.x <= R && b.x >= L) {
      dc.MoveTo(a.x, a.y);
      dc.LineTo(b.x, b.y);
    }
    circle(s1, Point{subPoint(s1).x, a.y});
    circle(s2, Point{subPoint(s2).x, b.y});
  };
  // Cleared first so that handles of a former type can no longer be hit.
  for (auto& s : sub_) s.grab = Rect{};
  if (type_ == MARKER_REFLECTANCE) {
    fitted(fitReflect_, SUB_R1, SUB_R2);
    circle(SUB_R3, subPoint(SUB_R3));
  } else if (type_ == MARKER_SPLICE) {
    fitted(fitBefore_, SUB_S1, SUB_S2);
    fitted(fitAfter_, SUB_S3, SUB_S4);
  }
  // A dragged handle selects a black brush, which must not carry over to later drawing.
  dc.SetNullBrush();
}

}  // namespace sweeplot
