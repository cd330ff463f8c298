/*
 * Converts the event table between the trace record and the maker's event block, and derives
 * hardware thresholds from the measuring parameters. FromRecord and Build save the events;
 * ReadBlock and ToRecord load them. Marker indexes are stored as 16 bits, so ToRecord first
 * settles the event's sample index and then widens the markers around it. It finishes by measuring
 * a missing attenuation for the last event, which needs the samples to be loaded already. The mode
 * and range-class helpers also serve the special-information block.
 */
#include "rev1_maker.h"

#include <algorithm>
#include <cstring>

#include "analysis/event_measure.h"
#include "analysis/measure.h"
#include "analysis/scale.h"
#include "core/views.h"

namespace ondrix {

// Packs without gaps: index at 0, loss at 4, code at 8, three reflection markers from 10 and four
// splice markers from 16, up to byte 23. Markers are cut to their low 16 bits.
void EventToFileForm(const EventFileRecord& in, uint8_t out[kEventFileRecordBytes]) {
  std::memcpy(out, &in.SampleIndex, 4);
  std::memcpy(out + 4, &in.CumulativeLoss, 4);
  std::memcpy(out + 8, &in.Code, 2);
  for (int k = 0; k < 3; ++k) {
    uint16_t v = uint16_t(in.ReflMarkers[k]);
    std::memcpy(out + 10 + 2 * k, &v, 2);
  }
  for (int k = 0; k < 4; ++k) {
    uint16_t v = uint16_t(in.SpliceMarkers[k]);
    std::memcpy(out + 16 + 2 * k, &v, 2);
  }
}

void EventFromFileForm(const uint8_t in[kEventFileRecordBytes], EventFileRecord* out) {
  std::memcpy(&out->SampleIndex, in, 4);
  std::memcpy(&out->CumulativeLoss, in + 4, 4);
  std::memcpy(&out->Code, in + 8, 2);
  for (int k = 0; k < 3; ++k) {
    uint16_t v;
    std::memcpy(&v, in + 10 + 2 * k, 2);
    out->ReflMarkers[k] = v;
  }
  for (int k = 0; k < 4; ++k) {
    uint16_t v;
    std::memcpy(&v, in + 16 + 2 * k, 2);
    out->SpliceMarkers[k] = v;
  }
}

// Picks the index with these low 16 bits that lies nearest the event. For an event at 65600 and
// low 65500, the first try is 131036, more than 32768 too far, so the result is 65500. Up to 65536
// points the low half is already the full index.
uint32_t WidenMarkerIndex(uint16_t low, int64_t eventIndex, uint32_t points) {
  if (points <= 65536 || eventIndex < 0) return low;
  int64_t v = (eventIndex & ~int64_t(0xFFFF)) | low;
  if (v - eventIndex > 32768) v -= 65536;
  if (eventIndex - v > 32768) v += 65536;
  // Near either end of the trace the nearest candidate can fall outside it; one step of 65536
  // brings it back in.
  if (v < 0) v += 65536;
  if (v >= int64_t(points)) v -= 65536;
  return v < 0 ? low : uint32_t(v);
}

// Returns 1 for a trace without events. Count is then 0, and Build writes nothing at all, not even
// the name.
int16_t EventFileBlock::FromRecord() {
  const TraceElement& el = *CDataObj().GetElement();
  Count = std::min<uint16_t>(el.DataPoints.NumberOfEvents, kMaxEvents);
  Records.clear();
  if (Count == 0) return 1;
  Records.resize(Count);
  for (uint16_t i = 0; i < Count; ++i) {
    const EventRecord& ev = el.Events[i];
    EventFileRecord& r = Records[i];
    r.SampleIndex = uint32_t(ev.SampleIndex);
    r.CumulativeLoss = uint32_t(CumulativeLossToSave(ev, el.DataPoints.TraceOrigin));
    r.Code = uint16_t(ev.Code);
    for (int k = 0; k < 3; ++k) r.ReflMarkers[k] = uint32_t(ev.ReflMarkers[k]);
    for (int k = 0; k < 4; ++k) r.SpliceMarkers[k] = uint32_t(ev.SpliceMarkers[k]);
  }
  return 0;
}

void EventFileBlock::Build(ByteWriter& out, int32_t flag) const {
  if (Count == 0) return;
  PutBlockName(out, flag, kRevOneDLEvent);
  out.Put(Count);
  for (uint16_t i = 0; i < Count && i < Records.size(); ++i) {
    uint8_t form[kEventFileRecordBytes];
    EventToFileForm(Records[i], form);
    out.Put(form, sizeof form);
  }
}

int16_t EventFileBlock::ReadBlock(ByteReader& in) {
  in.ExpectName(RevOneBlockNameTable[kRevOneDLEvent]);
  Records.clear();
  Count = in.Get<uint16_t>();
  if (Count == 0) return 0;
  // The size is checked before the records are allocated. On failure Count returns to 0, so a
  // later ToRecord changes nothing.
  if (in.Remaining() < uint64_t(Count) * kEventFileRecordBytes) {
    Count = 0;
    return 99;
  }
  Records.resize(Count);
  for (EventFileRecord& r : Records) {
    uint8_t form[kEventFileRecordBytes];
    in.Read(form, sizeof form);
    EventFromFileForm(form, &r);
  }
  return 0;
}

// Fills the caller's events up to the smallest of the stored count, eventCount and kMaxEvents;
// events beyond that stay as they are. Positions and indexes are converted with the working
// parameters, which must therefore be in place first.
int16_t EventFileBlock::ToRecord(EventRecord* events, uint16_t eventCount, uint32_t isRevision221) {
  if (Count == 0) return 0;
  CDataObj view;
  const TraceElement& el = *view.GetElement();
  const ParameterBlock& work = *view.GetWorkingParameters();
  uint32_t points = el.DataPoints.NumberOfPoints;
  CScaleObj scale;
  scale.Init(work.StartValue, work.StopValue, int32_t(points), work.Sections);
  uint8_t kind = CHardwareObj().GetInstrumentKind();
  uint16_t n = std::min<uint16_t>({Count, eventCount, uint16_t(kMaxEvents)});
  n = std::min<uint16_t>(n, uint16_t(Records.size()));
  for (uint16_t i = 0; i < n; ++i) {
    const EventFileRecord& r = Records[i];
    EventRecord& ev = events[i];
    ev.Code = r.Code;
    if (isRevision221) {
      ev.SampleIndex = int32_t(r.SampleIndex);
      ev.Position = scale.IndexToPosition(ev.SampleIndex);
    } else {
      // Outside revision 221 the SampleIndex field of the file holds a position, and the index is
      // derived from it.
      ev.Position = int32_t(r.SampleIndex);
      uint32_t index = 0;
      scale.PositionToIndex(ev.Position, &index);
      ev.SampleIndex = int32_t(index);
    }
    for (int k = 0; k < 3; ++k)
      ev.ReflMarkers[k] = int32_t(WidenMarkerIndex(uint16_t(r.ReflMarkers[k]), ev.SampleIndex, points));
    for (int k = 0; k < 4; ++k)
      ev.SpliceMarkers[k] =
          int32_t(WidenMarkerIndex(uint16_t(r.SpliceMarkers[k]), ev.SampleIndex, points));
    ev.CumulativeLoss = int32_t(r.CumulativeLoss);
    // For these instrument kinds the splice markers from the file are replaced by ones spaced by
    // the pulse length l in samples. PulseWidth 100 and sample distance 40000 give l = 250, so an
    // event at 5000 gets 4500, 5000, 5375 and 5625. The limits keep them inside the trace, and a
    // zero distance gives l = 0.
    if (kind == 2 || kind == 4) {
      uint32_t sd = work.Sections[0].SampleDistance;
      int64_t l = sd ? int64_t(double(work.PulseWidth) * 100.0 / double(sd) * 1000.0) : 0;
      int64_t idx = ev.SampleIndex;
      ev.SpliceMarkers[0] = int32_t(std::max<int64_t>(0, idx - 2 * l));
      ev.SpliceMarkers[1] = int32_t(idx);
      ev.SpliceMarkers[2] = int32_t(std::min<int64_t>(idx + 3 * l / 2, int64_t(points) - 2));
      ev.SpliceMarkers[3] = int32_t(std::min<int64_t>(idx + 5 * l / 2, int64_t(points) - 1));
    }
  }
  RepairLastEventAttenuation(events, eventCount);
  return 0;
}

// Acts when the last event has zero attenuation, a code other than 7, and its third and fourth
// splice markers above the noise limit. In other cases the event is left unchanged.
void RepairLastEventAttenuation(EventRecord* events, uint16_t eventCount) {
  if (eventCount == 0 || eventCount > kMaxEvents) return;
  CTraceObj trace;
  const uint16_t* samples = trace.GetBuffer();
  uint32_t points = trace.GetNumberOfPoints();
  if (!trace.HasSamples() || points < 2) return;
  EventRecord& last = events[eventCount - 1];
  int32_t noise = CAnalysisObj().GetNoiseLevel() - 1800;
  auto above = [&](int64_t i) { return i >= 0 && i < int64_t(points) && samples[i] > noise; };
  if (last.Attenuation != 0 || last.Code == 7 || !above(last.SpliceMarkers[2]) ||
      !above(last.SpliceMarkers[3]))
    return;
  // Marker 3 as the file carried it: its low 16 bits, widened again on long traces.
  uint32_t s = WidenMarkerIndex(uint16_t(last.SpliceMarkers[2]), last.SampleIndex, points);
  uint32_t e = s + 200;
  uint32_t stop = std::min<uint32_t>(e, points - 1);  // not past points - 2
  if (s >= stop) return;
  uint16_t lowest = *std::min_element(samples + s, samples + stop);
  // The 200 samples from s must lie inside the trace and above the noise. The end then moves on to
  // the last sample before the signal drops: with s = 1000 and the first low sample at 1500, the
  // fit covers 1000 to 1499.
  if (!(e < points - 1 && lowest > noise)) return;
  while (e < points - 1 && samples[e] > noise) ++e;
  --e;
  int32_t attenuation = 0;
  if (CMeasureObj().LsaAttenuation(&attenuation, s, e, 0) == 0)
    last.Attenuation = int16_t(-attenuation);
}

// ---- hardware defaults ----

uint16_t AnalysisModeFor(int optimization, int rangeClass) {
  static const uint8_t kModes[4][9] = {{2, 2, 2, 1, 1, 1, 0, 0, 0},
                                       {3, 3, 2, 2, 2, 1, 1, 0, 0},
                                       {2, 2, 1, 1, 1, 0, 0, 0, 0},
                                       {2, 2, 2, 1, 1, 1, 1, 0, 0}};
  // An optimization outside 1 to 4 uses the first row, and the class is clamped to the nine
  // columns, so the lookup stays inside the table.
  int row = optimization >= 1 && optimization <= 4 ? optimization - 1 : 0;
  return kModes[row][std::clamp(rangeClass, 0, 8)];
}

// The limits double from 2,000,000 and are inclusive: 2,000,000 is class 0, 20,000,000 is class 4
// (up to 32,000,000), and above 256,000,000 it is class 8.
int RangeClassOf(uint32_t stop) {
  uint32_t limit = 2000000;
  for (int c = 0; c < 8; ++c, limit *= 2)
    if (stop <= limit) return c;
  return 8;
}

// Chooses two widths from tables by optimization and range class, fits them to the pulse length,
// and lets ComputeDefaultThresholds turn them into five hardware fields. The other fields are read
// from the record and stored back unchanged.
void RecomputeHardwareDefaults() {
  CTraceInfoObj info;
  const TraceElement& el = *info.GetElement();
  const ParameterBlock& work = *info.GetWorkingParameters();
  static const char* const kNewModules[] = {"R8617", "R8618", "R8619", "R862",
                                            "R9147", "R9148", "R9149"};
  char module[sizeof el.Info.ModuleType + 1] = {};
  std::memcpy(module, el.Info.ModuleType, sizeof el.Info.ModuleType);
  bool newModule = false;
  for (const char* m : kNewModules) newModule = newModule || std::strstr(module, m) != nullptr;

  int cls = RangeClassOf(uint32_t(work.StopValue));
  double r = double(work.Sections[0].RefrIndex), sd = double(work.Sections[0].SampleDistance);
  // Pulse length in samples. A zero refractive index or sample distance would divide by zero, so
  // it yields 0, and the widths then fall to their minimum.
  double pd = (r == 0 || sd == 0) ? 0.0
                                  : double(work.PulseWidth) * kSpeedOfLight / (2.0 * r * 10.0) / sd;
  int64_t p = pd > 0 && pd < 2e9 ? int64_t(pd) : 0;
  int opt = work.Optimization;
  uint16_t mode = AnalysisModeFor(opt, cls);

  static const uint8_t kA1[9] = {1, 1, 2, 2, 3, 4, 5, 6, 8};
  static const uint8_t kB1[9] = {2, 2, 3, 3, 3, 5, 6, 8, 10};
  static const uint8_t kA2[9] = {1, 1, 1, 2, 2, 2, 3, 4, 5};
  static const uint8_t kB2[9] = {2, 2, 2, 3, 3, 3, 4, 5, 6};
  static const uint8_t kA3[9] = {2, 2, 3, 3, 4, 6, 6, 6, 6};
  static const uint8_t kB3New[9] = {3, 3, 3, 3, 5, 7, 9, 10, 10};
  static const uint8_t kB3Old[9] = {3, 3, 3, 3, 3, 3, 3, 3, 3};
  const uint8_t* ta = kA1;
  const uint8_t* tb = kB1;
  if (opt == 2) {
    ta = kA2;
    tb = kB2;
  } else if (opt == 3) {
    ta = kA3;
    tb = newModule ? kB3New : kB3Old;
  }
  // A width above a quarter of the pulse becomes a third of it, rounded up: with p = 12, width 8
  // exceeds 3 and becomes 4. The cap of 255 keeps each width in one byte, as the packing wa * 256
  // + wb requires.
  auto width = [&](int64_t w, int64_t least) {
    if (w > p / 4) w = (p + 2) / 3;
    return std::clamp<int64_t>(w, least, 255);
  };
  int64_t wa = width(ta[cls], opt == 2 ? 1 : 2);
  int64_t wb = width(tb[cls], opt == 2 ? 2 : 3);

  HardwareBlock hw;
  info.GetHardwareBlock(&hw);
  // A noise floor above 20000 is counted down from 65535, so 64000 is passed on as 1535.
  uint16_t level = hw.NoiseFloor > 20000 ? uint16_t(65535 - hw.NoiseFloor) : hw.NoiseFloor;
  uint16_t out[5];
  info.ComputeDefaultThresholds(uint32_t(wa * 256 + wb), mode, level, work.WaveLength, out);
  hw.DetectionLimit = out[0];
  hw.Bandwidth = out[1];
  hw.NoiseFloor = out[2];
  hw.MaxAttenuation = out[3];
  hw.DetectionFactor = out[4];
  info.SetHardwareBlock(&hw);
}

}  // namespace ondrix
