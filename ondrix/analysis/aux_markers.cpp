// Splice markers of the stored events: the fit ranges before and after each event, chosen again
// after events were added or moved by hand.
#include <algorithm>
#include <cmath>

#include "analysis/analysis.h"
#include "analysis/numeric.h"
#include "core/views.h"

namespace ondrix {

namespace {

// Walks the events in order and rewrites their markers in place: 0 and 1 bound the fit range
// before an event, 2 and 3 the one after it. The walk runs forward, so an event sees its left
// neighbour's markers as already updated, but marker 1 of its right neighbour still as stored.
struct AuxMarkers {
  EventRecord* ev;
  int32_t n;
  int32_t points;
  double l = 0;
  double h = 2;

  int32_t S(int32_t i) const { return ev[i].SampleIndex; }
  int32_t& M(int32_t i, int k) { return ev[i].SpliceMarkers[k]; }
  bool Ordinary(int32_t i) const { return ev[i].Code != 0 && ev[i].Code != 7 && ev[i].Code != 8; }

  void FitNeighbour(int32_t k) {
    if (k < 1 || k >= n || ev[k].Code == 5) return;
    if (M(k, 0) < M(k - 1, 2)) M(k, 0) = M(k - 1, 2);
    // A neighbour placed by hand has no markers yet when its left neighbour is fitted: a range
    // of it that ends before this event is no limit, else the range after it would collapse.
    if (k < n - 1 && M(k, 3) > M(k + 1, 1) && M(k + 1, 1) > M(k, 2)) M(k, 3) = M(k + 1, 1);
  }

  void HandPlaced(int32_t i) {
    const int32_t s = S(i);
    const int32_t span = M(i, 2) - s;
    int32_t g = 0;
    if (i > 0 && ev[i - 1].Code == 5) g = Trunc(2 * l);
    else if (i > 0 && (ev[i - 1].Code == 2 || ev[i - 1].Code == 3)) g = M(i - 1, 2) - S(i - 1);
    if (g > 600) g = span;
    if (i > 0) {
      while (s < S(i - 1) + g) {
        if (g <= l * 0.1 + 1.0) break;
        g = Trunc(g - l * 0.1);
        if (g < 3 || g > 299) break;
      }
    }
    int32_t start = M(i, 0);
    // Leaves 3.5 l more than g behind the previous event. With l = 20, g = 40 and that event at
    // 1000, the range starts at 1110; for an event at 1050 that is too late, and the check below
    // makes it 1038.
    if (i > 0 && ev[i - 1].Code == 5) start = Trunc(S(i - 1) + g + l * 3.5);
    else if (i > 0 && (ev[i - 1].Code == 2 || ev[i - 1].Code == 3)) start = S(i - 1) + 2;
    const int32_t computed = start;
    if (start > s) start = s - 12;
    if (i > 0 && computed < S(i - 1)) {
      start = s - 12;
      if (start < S(i - 1)) start = s - 11;
    }
    M(i, 0) = std::max(start, 0);
    M(i, 1) = (h * 1.5 + M(i, 0) + 1.0 < s) ? Trunc(s - h * 0.5) : s;
    const bool nextOrdinary = i < n - 1 && Ordinary(i + 1);
    int32_t s2 = s + 12;
    if (nextOrdinary && s2 < S(i + 1) - 20) s2 = Trunc(s2 + h * 0.1 + 1.0);
    M(i, 2) = (nextOrdinary && S(i + 1) < s2) ? s + 10 : s2;
    int32_t end = M(i, 2) + 600;
    if (nextOrdinary && S(i + 1) - h * 0.5 < end) end = Trunc(S(i + 1) - h * 0.6);
    if (i + 2 < n && ev[i + 1].Code == 8 && ev[i + 2].Code != 7 && S(i + 2) - h < end)
      end = Trunc(S(i + 2) - h * 0.6);
    // Replaces the limit outright, so before a code 7 the range may run longer than 600 samples.
    if (i < n - 1 && ev[i + 1].Code == 7) end = Trunc(S(i + 1) - h);
    // The order matters: this lift can overshoot the trace's last sample or the next event, so
    // both limits are applied after it.
    end = std::max(end, M(i, 2) + 2);
    end = std::min(end, points - 1);
    if (i < n - 1 && S(i + 1) < end) end = Trunc(S(i + 1) - h * 0.6);
    M(i, 3) = end;
    // Overrides the start worked out above: where the previous event's after range begins ahead of
    // this range's end, both ranges begin at the same sample.
    if (i > 0 && M(i - 1, 2) < M(i, 1)) M(i, 0) = M(i - 1, 2);
    if (i < n - 1 && M(i, 2) < M(i + 1, 1)) M(i, 3) = M(i + 1, 1);
  }

  void Run() {
    for (int32_t i = 0; i < n; ++i) {
      const uint32_t flags = ev[i].Flags;
      const int32_t s = S(i);
      if (flags & 0x2) {
        if (i > 0 && !(ev[i - 1].Flags & 0x2)) FitNeighbour(i - 1);
        if (i > 0 && i < n - 1 && !(ev[i + 1].Flags & 0x2)) FitNeighbour(i + 1);
      } else if (flags & 0x1) {
        if (ev[i].Code == 8) {
          for (int k = 0; k < 4; ++k) M(i, k) = s;
        } else if (ev[i].Code != 5) {
          // A first event keeps its markers when the range before ends on it and the range after
          // starts behind it and ends short of the second event.
          const bool fits = i == 0 && n >= 2 && M(i, 1) == s && M(i, 3) < S(1) && M(i, 2) > s;
          if (!fits) HandPlaced(i);
        }
      } else if (i > 0) {
        int32_t from = M(i - 1, 2);
        while (i < n - 1 && from + 20 > S(i + 1)) {
          --from;
          if (from < S(i - 1)) break;
        }
        // The 0 for the last event fails the test below, so its marker 3 stays.
        const int32_t e = i < n - 1 ? M(i + 1, 1) : 0;
        if (e - s > 110) M(i, 3) = e;
        if (s - from > 110) M(i, 0) = from;
        FitNeighbour(i);
      }
    }
  }
};

}  // namespace

void RecalculateAuxMarkers() {
  CDataObj view;
  TraceElement& el = *view.GetElement();
  AuxMarkers a{el.Events, int32_t(std::min<uint32_t>(el.DataPoints.NumberOfEvents, kMaxEvents)),
               int32_t(el.DataPoints.NumberOfPoints)};
  const RefractiveSection& s0 = el.Parameters.Sections[0];
  const uint16_t pw = el.Parameters.PulseWidth;
  // A trace without bandwidth, index or sample distance gets the narrowest ranges.
  double p = el.Hardware.Bandwidth ? Trunc(500000.0 / el.Hardware.Bandwidth + 0.5) : 0.0;
  // A response shorter than the pulse is added to it, a longer one stands alone: 100 with a pulse
  // of 1000 gives 1100, while 2000 stays 2000.
  if (p < pw) p += pw;
  if (s0.RefrIndex && s0.SampleDistance) {
    a.l = Trunc(p * kLight / (double(s0.RefrIndex) * 0.01) / 2.0 / double(s0.SampleDistance) + 0.5) +
          double(el.Hardware.DetectionLimit % 100);
    a.h = double(int32_t(a.l) / 2);
    a.h = std::max(a.h, double(Trunc(15000000.0 / double(s0.SampleDistance) + 0.5)));
  }
  a.h = std::max(a.h, 2.0);
  a.Run();
}

}  // namespace ondrix
