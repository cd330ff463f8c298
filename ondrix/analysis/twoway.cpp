// Two-way tables, trace subtraction and refractive-index rescaling.
#include "analysis/twoway.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/analysis.h"
#include "analysis/numeric.h"
#include "analysis/scale.h"
#include "core/landmarks.h"
#include "core/parameters.h"
#include "core/text_slots.h"
#include "core/views.h"

namespace ondrix {
namespace {

// A two-way list takes up slot kinds 1 to 4. Reader and writer share this count, so their buffers
// and slot loops must change together.
constexpr int kListSlots = 4;
// Every stored slot keeps its terminator, so a slot carries 255 bytes of the list.
constexpr size_t kSlotText = kTextSlotSize - 1;

// Text of slot kind, up to the whole 256 bytes (a slot written elsewhere may be full).
size_t RawSlot(const TraceRecord* record, int kind, const char** text) {
  // The search ends at the first zero tag or after kTextSlots entries, and the first slot with a
  // matching tag wins. Without a match the result is 0 and *text stays as the caller set it. A
  // full slot has no terminator, so callers must go by the returned length.
  const TextSlotArea& area = record->Element.TextSlots;
  uint32_t count = std::min<uint32_t>(area.Count, kTextSlots);
  for (uint32_t i = 0; i < count && area.Tags[i] != 0; ++i) {
    if (area.Tags[i] == kind) {
      *text = area.Slots[i];
      return strnlen(area.Slots[i], kTextSlotSize);
    }
  }
  return 0;
}

}  // namespace

// Joins the four slots into one string before parsing, because an item may be cut at a slot
// boundary: "12" ending one slot and "34," opening the next read as 1234. Fields are decimal
// numbers separated by commas, and -1 marks an entry without a position.
void ReadTwoWayList(const TraceRecord* record, int32_t items[kTwoWayItems]) {
  std::fill(items, items + kTwoWayItems, -1);
  // Sized for four completely full slots plus the terminator, since RawSlot may return all
  // kTextSlotSize bytes of each.
  char text[kListSlots * kTextSlotSize + 1];
  size_t length = 0;
  for (int kind = 1; kind <= kListSlots; ++kind) {
    const char* chunk = nullptr;
    size_t n = RawSlot(record, kind, &chunk);
    if (n) std::memcpy(text + length, chunk, n);
    length += n;
  }
  text[length] = '\0';
  const char* p = text;
  for (int k = 0; k < kTwoWayItems && *p; ++k) {
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    // An empty, unreadable or out-of-range field keeps its -1 but still uses up its place, so
    // "100,,300," gives 100, -1, 300 and later numbers don't shift.
    if (end != p && v >= INT32_MIN && v <= INT32_MAX) items[k] = static_cast<int32_t>(v);
    const char* comma = std::strchr(p, ',');
    if (!comma) break;
    p = comma + 1;
  }
}

// Writes each item with a trailing comma into one string and cuts that string every 255
// characters, without regard to item borders; ReadTwoWayList undoes the cut by joining. Items left
// out at the end read back as -1.
void WriteTwoWayList(TraceRecord* record, const int32_t items[kTwoWayItems]) {
  char text[kListSlots * kSlotText + 1] = {};
  size_t length = 0;
  for (int k = 0; k < kTwoWayItems; ++k) {
    // The longest item, "-2147483648,", needs 12 characters and a terminator, so 16 bytes are
    // enough.
    char item[16];
    int n = std::snprintf(item, sizeof item, "%d,", items[k]);
    // Only whole items: what does not fit into the four slots is left out.
    if (length + size_t(n) > kListSlots * kSlotText) break;
    std::memcpy(text + length, item, size_t(n));
    length += size_t(n);
  }
  // All four slots are written each time, so a shorter list leaves no old text behind. With 300
  // characters, slot 1 gets 255, slot 2 gets 45, and slots 3 and 4 get empty strings.
  for (int kind = 1; kind <= kListSlots; ++kind) {
    char chunk[kSlotText + 1] = {};
    size_t from = size_t(kind - 1) * kSlotText;
    if (from < length) std::memcpy(chunk, text + from, std::min(kSlotText, length - from));
    SetTextSlot(record, kind, chunk);
  }
}

// Returns the number of the first list entry near position, counted from 1 as SetTwoWayPosition
// expects, or -1 for a null record or no match.
int16_t FindTwoWayPosition(const TraceRecord* record, int32_t position) {
  if (!record) return -1;
  int32_t items[kTwoWayItems];
  ReadTwoWayList(record, items);
  // The window is one sample distance to either side, limits excluded: SampleDistance 5000 gives
  // 5, so position 100 matches entries from 96 to 104.
  const int64_t tol = record->Element.Parameters.Sections[0].SampleDistance / 1000;
  for (int k = 0; k < kTwoWayItems; ++k) {
    if (items[k] == -1) continue;
    if (int64_t(position) - tol < items[k] && items[k] < int64_t(position) + tol)
      return static_cast<int16_t>(k + 1);
  }
  return -1;
}

// Entry n counts from 1. Any other n, such as the -1 of a failed search or 0, changes no entry,
// yet the list is still written back in full.
void SetTwoWayPosition(TraceRecord* record, int32_t position, int n) {
  int32_t items[kTwoWayItems];
  ReadTwoWayList(record, items);
  if (n >= 1 && n <= kTwoWayItems) items[n - 1] = position;
  WriteTwoWayList(record, items);
}

namespace {

// Copies of the inputs: the result trace may be one of them, and the inputs stay unchanged.
EventRecord g_eventsA[kMaxEvents];
// Both buffers are shared by every call of MergeTwoWay, so two merges must not run at the same
// time.
EventRecord g_eventsB[kMaxEvents];

// A position that the scale can't convert yields sample 0.
int32_t IndexOn(const CScaleObj& scale, int32_t position) {
  uint32_t index = 0;
  if (!scale.PositionToIndex(position, &index)) return 0;
  return static_cast<int32_t>(index);
}

}  // namespace

// Merges two tables taken from opposite ends of a fibre. From the reference events it walks A
// forward and B backward, compares distances from the reference, and writes one entry per matched
// pair or single event, on A's position scale. Returns the number of entries.
int16_t MergeTwoWay(const TraceRecord* a, const TraceRecord* b, TraceRecord* r, int refEventA,
                    int refEventB, int32_t tolerance, int32_t flags) {
  const TraceElement& ea = a->Element;
  const TraceElement& eb = b->Element;
  // The counts are taken here because r may be a or b, and its NumberOfEvents is overwritten
  // during the walk.
  const int nA = std::min<int>(ea.DataPoints.NumberOfEvents, kMaxEvents);
  const int nB = std::min<int>(eb.DataPoints.NumberOfEvents, kMaxEvents);
  std::memcpy(g_eventsA, ea.Events, size_t(nA) * sizeof(EventRecord));
  std::memcpy(g_eventsB, eb.Events, size_t(nB) * sizeof(EventRecord));
  const EventRecord* A = g_eventsA;
  const EventRecord* B = g_eventsB;
  const uint32_t indexA = ea.Parameters.Sections[0].RefrIndex;
  const uint32_t indexB = eb.Parameters.Sections[0].RefrIndex;

  int64_t tol = tolerance;
  // Without a given tolerance, events match within eight of A's sample distances plus a share for
  // the shorter pulse. The division by 1000 comes first, so SampleDistance 5900 contributes 5 * 8
  // = 40.
  if (tol < 1) {
    uint32_t pulse = std::min(ea.Parameters.PulseWidth, eb.Parameters.PulseWidth);
    tol = int64_t(ea.Parameters.Sections[0].SampleDistance / 1000) * 8;
    if (indexA) tol += TruncWide(pulse * kLight / 10.0 / indexA);
  }

  // B's positions on A's refractive index.
  int32_t pB[kMaxEvents];
  // Equal travel times give distances in inverse proportion to the index: with indexB 150000 and
  // indexA 120000, B's 10000 becomes 12500.
  for (int j = 0; j < nB; ++j) {
    pB[j] = B[j].Position;
    if (indexA != indexB && indexA != 0)
      pB[j] = Trunc(double(indexB) * double(B[j].Position) / double(indexA));
  }
  // The reference numbers count from 1 and must name existing events, because pA(rA) and pB[rB]
  // are read directly.
  const int rA = refEventA - 1, rB = refEventB - 1;
  auto pA = [&](int i) { return int64_t(A[i].Position); };
  auto dA = [&](int i) { return pA(i) - pA(rA); };
  // B is measured from the far end, so its distance grows as j falls: a reference at 20000 and an
  // event at 15000 give 5000, comparable with an A event 5000 past A's reference.
  auto dB = [&](int j) { return int64_t(pB[rB]) - pB[j]; };

  CScaleObj scaleA;
  scaleA.InitFromElement(ea);
  CLandmarkObj landmarks(r);
  EventRecord* out = r->Element.Events;
  // The walk can use at most the events of A and the first refEventB events of B, and the output
  // table holds kMaxEvents.
  const int limit = std::min(nA + refEventB, kMaxEvents);
  int i = rA, j = rB, k = 0;
  while (j >= 0 && k < limit) {
    // Events with code 8 get no entry on either side. Each skip goes back to the loop condition,
    // so j is checked again before B[j] is read.
    if (B[j].Code == 8) {
      --j;
      continue;
    }
    if (i < nA && A[i].Code == 8) {
      ++i;
      continue;
    }
    EventRecord rec;
    char text[kLandmarkTextSize] = {};
    int listNumber = 0;
    bool advancedA = false;
    if (i < nA && std::llabs(dA(i) - dB(j)) < tol) {
      const EventRecord& x = A[i];
      const EventRecord& y = B[j];
      rec = EventRecord{};
      // The mean of both directions, summed in 32 bits so that two large 16-bit losses can't
      // overflow. The last event of a trace counts as no loss unless the caller sets bit value 1
      // for B or 2 for A.
      int32_t loss = (int32_t(x.InsertionLoss) + y.InsertionLoss) / 2;
      if (j == nB - 1 && !(flags & 1)) loss = 0;
      if (i == nA - 1 && !(flags & 2)) loss = 0;
      rec.InsertionLoss = static_cast<int16_t>(loss);
      // B's event is mirrored onto A's axis and averaged with A's: with A's reference at 0, B's at
      // 20000 and B's event at 14990, the mirror is 5010; with A's event at 5000 the entry lies at
      // 5005.
      rec.Position = static_cast<int32_t>((int64_t(pB[rB]) - pB[j] + pA(rA) + pA(i)) / 2);
      rec.SampleIndex = IndexOn(scaleA, rec.Position);
      std::snprintf(text, sizeof text, "   A(%d) - B(%d)", i, j);
      int32_t attenuation = 0;
      // Attenuation belongs to the fibre after an event. Seen from B, that same stretch is stored
      // with B[j - 1]. If both stretches are about equally long the values are averaged, otherwise
      // the shorter one decides.
      if (i < nA - 1 && j > 0) {
        int64_t segA = pA(i + 1) - pA(i), segB = int64_t(pB[j]) - pB[j - 1];
        if (std::llabs(segA - segB) < tol)
          attenuation = (int32_t(x.Attenuation) + B[j - 1].Attenuation) / 2;
        else
          attenuation = segA < segB ? x.Attenuation : B[j - 1].Attenuation;
      } else if (j == 0 && i < nA - 1) {
        attenuation = x.Attenuation;
      }
      rec.Attenuation = static_cast<int16_t>(attenuation);
      std::memcpy(rec.SpliceMarkers, x.SpliceMarkers, sizeof rec.SpliceMarkers);
      // With a reflectance on both sides the smaller number is kept, with one side only that value
      // is used, and with none the entry gets code 2. Code 7 on A's event overrides all of these.
      if (x.Reflectance != 0 && y.Reflectance != 0) {
        rec.Reflectance = std::min(x.Reflectance, y.Reflectance);
        rec.Code = 5;
        std::memcpy(rec.ReflMarkers, x.ReflMarkers, sizeof rec.ReflMarkers);
      } else if (x.Reflectance != 0 || y.Reflectance != 0) {
        const EventRecord& z = x.Reflectance != 0 ? x : y;
        rec.Reflectance = z.Reflectance;
        rec.Code = 5;
        std::memcpy(rec.ReflMarkers, z.ReflMarkers, sizeof rec.ReflMarkers);
      } else {
        rec.Code = 2;
      }
      if (x.Code == 7) rec.Code = 7;
      listNumber = FindTwoWayPosition(a, x.Position);
      ++i;
      --j;
      advancedA = true;
    } else if (i < nA && dA(i) < dB(j)) {
      rec = A[i];
      // Only A saw this event, so its loss is averaged with zero. If B's current event has code 5
      // and lies within twice the tolerance, the full absolute loss stays: with tol 50 and a gap
      // of 70, -300 becomes 300 instead of -150.
      bool seenReflective = B[j].Code == 5 && std::llabs(dA(i) - dB(j)) < 2 * tol;
      rec.InsertionLoss = static_cast<int16_t>(seenReflective ? std::abs(int32_t(rec.InsertionLoss))
                                                              : rec.InsertionLoss / 2);
      rec.CumulativeLoss = 0;
      std::snprintf(text, sizeof text, "   A(%d) - 0", i);
      listNumber = FindTwoWayPosition(a, A[i].Position);
      ++i;
      advancedA = true;
    } else {
      rec = B[j];
      // The same rule for an event only B saw, tested against the A event just passed. This branch
      // also takes B's events when A has run out.
      bool seenReflective =
          i > 0 && A[i - 1].Code == 5 && std::llabs(dA(i - 1) - dB(j)) < 2 * tol;
      rec.InsertionLoss = static_cast<int16_t>(seenReflective ? std::abs(int32_t(rec.InsertionLoss))
                                                              : rec.InsertionLoss / 2);
      rec.Position = static_cast<int32_t>(pA(rA) + pB[rB] - pB[j]);
      rec.SampleIndex = IndexOn(scaleA, rec.Position);
      rec.CumulativeLoss = 0;
      rec.Attenuation = j > 0 ? B[j - 1].Attenuation : 0;
      std::snprintf(text, sizeof text, "   B(%d) - 0", j);
      --j;
    }
    // Markers copied from an input refer to that input's samples, so all of them are moved to the
    // entry's own sample.
    for (int32_t& m : rec.ReflMarkers) m = rec.SampleIndex;
    for (int32_t& m : rec.SpliceMarkers) m = rec.SampleIndex;
    rec.Flags = 0;
    out[k] = rec;
    r->Element.DataPoints.NumberOfEvents = static_cast<uint16_t>(k + 1);
    LandmarkRecord comment{};
    comment.Position = rec.Position;
    std::memcpy(comment.Text, text, sizeof text);
    comment.LinkedEvent = static_cast<int16_t>(k);
    landmarks.InsertLandmark(comment);
    // A's list number carries over: the result's list holds the merged position under the number
    // A's event had. Entries from B alone pass 0 and change nothing.
    SetTwoWayPosition(r, rec.Position, listNumber);
    ++k;
    // Once an entry has used A's last event the walk ends, and B's remaining events get no entry.
    if (advancedA && i >= nA) break;
  }
  // Every entry's cumulative loss is the one before it, that entry's own loss and the fibre
  // between them, whichever side saw the entries; so it grows along the whole table.
  for (int n = 1; n < k; ++n) {
    const EventRecord& before = out[n - 1];
    const int64_t span = int64_t(out[n].Position) - before.Position;
    // The first entry starts at 0. With 100 before, a loss of 50, attenuation 200 and a span of
    // 5000000, the next value is 150 + 1000 = 1150.
    int64_t cumulative = int64_t(before.CumulativeLoss) + before.InsertionLoss;
    if (before.Attenuation != 0 && span > 0)
      cumulative = TruncWide(double(cumulative) + double(before.Attenuation) * double(span) / 1000000.0);
    out[n].CumulativeLoss = static_cast<int32_t>(cumulative);
  }
  scan::SetFiberEndInfo(out, static_cast<uint16_t>(k), 0);
  return static_cast<int16_t>(k);
}

// Lines both traces up at their start positions and stores the sample differences in r. Returns 0
// on success, -7 if the ranges can't be compared, and -13 for unusable samples, lack of memory or
// a failed SetTrace.
int16_t SubtractTraces(const TraceRecord* a, const TraceRecord* b, TraceRecord* r, int32_t startA,
                       int32_t startB) {
  const ParameterBlock& pa = a->Element.Parameters;
  const ParameterBlock& pb = b->Element.Parameters;
  // A start of -1 stands for the trace's own StartValue.
  const int64_t sA = startA == -1 ? pa.StartValue : startA;
  const int64_t sB = startB == -1 ? pb.StartValue : startB;
  const int64_t eA = pa.StopValue, eB = pb.StopValue;
  const int64_t nA = a->Element.DataPoints.NumberOfPoints;
  const int64_t nB = b->Element.DataPoints.NumberOfPoints;
  const double dA = pa.Sections[0].SampleDistance, dB = pb.Sections[0].SampleDistance;
  const int64_t lo = std::max(sA, sB), hi = std::min(eA, eB);
  if (lo >= hi || dA == 0 || dB == 0) return -7;
  // Positions become sample indexes: 2000 at SampleDistance 500 is sample 4000.
  const int64_t a0 = TruncWide(double(sA) * 1000.0 / dA), b0 = TruncWide(double(sB) * 1000.0 / dB);
  const int64_t a1 = TruncWide(double(eA) * 1000.0 / dA), b1 = TruncWide(double(eB) * 1000.0 / dB);
  if (a0 < 0 || b0 < 0) return -7;
  if (b1 - b0 < 1 || a1 - a0 < 1) return -7;
  const double spanA = double(a1 - a0), spanB = double(b1 - b0);
  // The ranges may differ in sample count by a fifth: 1000 samples in A allow 800 to 1200 in B.
  if (spanB > 1.2 * spanA || spanB < 0.8 * spanA) return -7;

  const uint16_t* sa = a->Element.DataPoints.Samples;
  const uint16_t* sb = b->Element.DataPoints.Samples;
  if (!sa || !sb || nA > a->Element.DataPoints.SampleCapacity ||
      nB > b->Element.DataPoints.SampleCapacity)
    return -13;
  // The two extra bytes keep the request above zero when a trace has no points.
  uint16_t* diff = static_cast<uint16_t*>(std::malloc(size_t(std::min(nA, nB)) * sizeof(uint16_t) + 2));
  if (!diff) return -13;
  int64_t k = 0;
  while (k < nA && k < nB && a0 + k < nA && b0 + k < nB) {
    // The absolute difference sits on a base of 25000, so equal samples give 25000, and 30000
    // against 28000 gives 27000. Which trace was higher is not kept, and sums above 65535 are cut
    // to fit the sample type.
    int32_t d = std::abs(int32_t(sa[a0 + k]) - int32_t(sb[b0 + k])) + 25000;
    diff[k] = static_cast<uint16_t>(std::min(d, 65535));
    // The end sample of whichever range finishes first is still included.
    bool last = a0 + k == a1 || b0 + k == b1;
    ++k;
    if (last) break;
  }
  OtdrParameters params;
  // The parameters are read from a before SetTrace changes r, which matters when both are the same
  // record.
  FillParameters(*a, &params);
  CTraceObj result(r);
  int16_t rc = result.SetTrace(diff, uint32_t(k));
  std::free(diff);
  if (rc != 0) return -13;
  params.StartValue = 0;
  params.StopValue = static_cast<int32_t>(hi - lo);
  // With unequal sample distances the overlap is spread evenly over the stored samples: 10000 over
  // 4000 samples gives 2500.
  if (dA != dB && k > 0) params.SampleDistance = Trunc(double(hi - lo) * 1000.0 / double(k));
  // Parameters that fail validation are not stored, and the call still returns 0 with the new
  // samples in r.
  if (ValidateParameters(&params, uint32_t(k)) == 0) StoreParameters(*r, params);
  return 0;
}

namespace {

// A distance on the new scale: every distance is a travel time divided by the index.
int32_t Rescaled(int64_t distance, double ratio) {
  return static_cast<int32_t>(std::clamp<int64_t>(TruncWide(double(distance) * ratio), INT32_MIN, INT32_MAX));
}

}  // namespace

// The samples are times: a new index keeps every one of them and changes only the distance
// each stands for. Every distance of the trace scales by the ratio of the indexes; losses and
// reflectances are what they were.
int16_t RescaleToRefractiveIndex(int32_t newIndex, int32_t* position, uint32_t* points,
                                 int32_t allowHalving) {
  static_cast<void>(allowHalving);  // no sample is ever dropped
  CTraceObj trace;
  TraceRecord& record = *trace.GetRecord();
  TraceElement& el = record.Element;
  DataPointsHeader& dp = el.DataPoints;
  const uint32_t oldIndex = el.Parameters.Sections[0].RefrIndex;
  // Nothing is written for these cases, and *position and *points keep the caller's values.
  if (newIndex <= 0 || uint32_t(newIndex) == oldIndex || oldIndex == 0) return 0;
  const int eventCount = std::min<int>(dp.NumberOfEvents, kMaxEvents);
  if (eventCount == 0) return -1;
  const double ratio = double(oldIndex) / double(newIndex);

  // This scale must be set up before the parameters change, because the event loop compares old
  // positions with old sample positions.
  CScaleObj before;
  before.InitFromElement(el);
  *points = dp.NumberOfPoints;

  // Rounded to the nearest unit and kept at 1 or more, since a sample distance of 0 would leave no
  // usable scale.
  const uint32_t distance =
      static_cast<uint32_t>(std::clamp<int64_t>(TruncWide(double(el.Parameters.Sections[0].SampleDistance) * ratio + 0.5), 1, UINT32_MAX));
  // Both parameter blocks change together, so that they agree on index and sample distance.
  for (ParameterBlock* p : {&el.Parameters, &record.WorkingParameters}) {
    p->StartValue = Rescaled(p->StartValue, ratio);
    p->StopValue = Rescaled(p->StopValue, ratio);
    for (RefractiveSection& section : p->Sections) section.StartPosition = Rescaled(section.StartPosition, ratio);
    p->Sections[0].RefrIndex = uint32_t(newIndex);
    p->Sections[0].SampleDistance = distance;
  }
  CScaleObj after;
  after.InitFromElement(el);

  // The fibre end found by the scan is one of the events: it stays with it.
  int endEvent = -1;
  // The match is by old position, so it must be found before the loop below moves the events. The
  // first event at that position is taken.
  for (int i = 0; i < eventCount && endEvent < 0; ++i)
    if (el.Events[i].Position == el.Scan.FiberEndPosition) endEvent = i;
  // An event on its sample stays on it; one between samples keeps its place between them.
  for (int i = 0; i < eventCount; ++i) {
    EventRecord& e = el.Events[i];
    // Taking the new position from the sample index avoids a rounding gap between event and
    // sample. Attenuation is per distance and so goes the other way: with a ratio of 1.25, 200
    // becomes 160.
    const bool onSample = e.SampleIndex >= 0 && before.IndexToPosition(e.SampleIndex) == e.Position;
    e.Position = onSample ? after.IndexToPosition(e.SampleIndex) : Rescaled(e.Position, ratio);
    // The loss of a section is the same over a distance that changed.
    e.Attenuation = static_cast<int16_t>(std::clamp<int64_t>(
        TruncWide(double(e.Attenuation) / ratio + (e.Attenuation < 0 ? -0.5 : 0.5)), INT16_MIN, INT16_MAX));
  }
  // Comments lie on their events; a free landmark keeps its distance from the zero, which
  // scales with every other distance.
  LandmarkRecord* landmarks = el.Landmarks;
  // This has to follow the event loop, because linked landmarks take over positions that are
  // already rescaled.
  for (int n = 0; n < std::min<int>(dp.NumberOfLandmarks, kMaxLandmarks); ++n) {
    LandmarkRecord& l = landmarks[n];
    l.Position = l.LinkedEvent >= 0 && l.LinkedEvent < eventCount ? el.Events[l.LinkedEvent].Position
                                                                 : Rescaled(l.Position, ratio);
  }
  el.Scan.FiberEndPosition =
      endEvent >= 0 ? el.Events[endEvent].Position : Rescaled(el.Scan.FiberEndPosition, ratio);
  // The offset is rescaled first and then added to the value the caller passed in *position.
  dp.HorizontalOffset = Rescaled(dp.HorizontalOffset, ratio);
  *position = static_cast<int32_t>(
      std::clamp<int64_t>(int64_t(dp.HorizontalOffset) + *position, INT32_MIN, INT32_MAX));
  return 0;
}

// Finds the event nearest to position among those whose code suits type: 5 or 7 for types 1 and 4,
// 2 for type 2. Returns an index counted from 0, or -1, which is also the answer for any other
// type.
int16_t EventFor2WayAvg(const TraceRecord* record, int32_t position, int16_t type,
                        int32_t tolerance) {
  const TraceElement& e = record->Element;
  const int n = std::min<int>(e.DataPoints.NumberOfEvents, kMaxEvents);
  int best = -1;
  int64_t bestDistance = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t code = e.Events[i].Code;
    bool fits = ((type == 1 || type == 4) && (code == 5 || code == 7)) || (type == 2 && code == 2);
    if (!fits) continue;
    int64_t d = std::llabs(int64_t(e.Events[i].Position) - position);
    if (d > tolerance) continue;
    // A distance equal to the tolerance still counts, and on a tie the earlier event stays. For
    // position 1000 and tolerance 50, events at 960 and 1030 are 40 and 30 away, so the second
    // wins.
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return static_cast<int16_t>(best);
}

}  // namespace ondrix
