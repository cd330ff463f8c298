/*
 * Saves and loads the own events, thresholds and special information of a revision 2 file. The
 * writers take their values from the current trace's record and append to a ByteWriter; the
 * readers need the stream already standing at the block's name. A name that does not match makes
 * the event and threshold readers return 0 with nothing stored, so the load goes on without that
 * block. Events are copied field by field through a packed record, while SpecialInfoFileBlock does
 * the conversion for the special information.
 */
#include <algorithm>
#include <cstring>

#include "analysis/event_measure.h"
#include "codec.h"
#include "sor2.h"
#include "own_records_block.h"

namespace ondrix {
namespace {

constexpr char kEventName[] = "OVEvent";
constexpr char kThresholdName[] = "Threshold";
// Writer and reader both step through this order, so the third set in the file is Sets[3] and the
// fourth is Sets[2]. A change here must hold for both directions.
constexpr int kSetOrder[5] = {0, 1, 3, 2, 4};  // sets 1, 2, 4, 3, 5

#pragma pack(push, 1)
// File form of an event record; sample and marker indexes keep their low 16 bits.
struct MakerEventRecord {
  int32_t Position;
  uint16_t SampleIndex;
  int16_t Attenuation;
  int32_t CumulativeLoss;
  int32_t Reflectance;
  int16_t InsertionLoss;
  uint32_t Code;
  uint16_t ReflMarkers[3];
  uint16_t SpliceMarkers[4];
  ThresholdSet Thresholds[3];
  uint32_t Flags;

  MakerEventRecord() : Thresholds{}, Flags(0) {}
};

#pragma pack(pop)
// The fields before the markers take 22 bytes and the seven markers 14, which puts Thresholds at
// 36. Three sets of 8 bytes and the 4 of Flags then make 64.
static_assert(sizeof(MakerEventRecord) == 64);
static_assert(offsetof(MakerEventRecord, Thresholds) == 36);

}  // namespace

int16_t WriteMakerEventsRev2(ByteWriter& out, CEventTableObj* events) {
  if (!events) return 1;
  int count = std::min<int>(events->GetNumberOfEvents(), kMaxEvents);
  const EventRecord* ev = events->GetEvents();
  const uint16_t origin = events->GetElement()->DataPoints.TraceOrigin;
  out.Put(kEventName, sizeof kEventName);
  out.Put(static_cast<uint16_t>(count));
  for (int i = 0; i < count; ++i) {
    const EventRecord& e = ev[i];
    MakerEventRecord r;
    r.Position = e.Position;
    // A sample index of 70000 is written as 4464, and the reader takes it back as 4464.
    r.SampleIndex = static_cast<uint16_t>(e.SampleIndex);
    r.Attenuation = e.Attenuation;
    r.CumulativeLoss = CumulativeLossToSave(e, origin);
    r.Reflectance = e.Reflectance;
    r.InsertionLoss = e.InsertionLoss;
    r.Code = e.Code;
    for (int k = 0; k < 3; ++k) r.ReflMarkers[k] = static_cast<uint16_t>(e.ReflMarkers[k]);
    for (int k = 0; k < 4; ++k) r.SpliceMarkers[k] = static_cast<uint16_t>(e.SpliceMarkers[k]);
    std::memcpy(r.Thresholds, e.Thresholds, sizeof r.Thresholds);
    r.Flags = e.Flags;
    out.Put(r);
  }
  return 0;
}

int16_t ReadMakerEventsRev2(ByteReader& in, EventRecord* events, uint16_t) {
  if (!in.ExpectName(kEventName)) return 0;
  uint16_t count = in.Get<uint16_t>();
  // Records beyond the event array are not stored.
  int stored = std::min<int>(count, kMaxEvents);
  // A file that ends early stops the loop at the last whole record. Events not reached keep what
  // the array held before, and the event count is not changed here.
  for (int i = 0; i < stored && in.Remaining() >= sizeof(MakerEventRecord); ++i) {
    MakerEventRecord r;
    in.Read(&r, sizeof r);
    EventRecord& e = events[i];
    e.Position = r.Position;
    e.SampleIndex = r.SampleIndex;
    e.Attenuation = r.Attenuation;
    e.CumulativeLoss = r.CumulativeLoss;
    // INT32_MIN has no positive counterpart in 32 bits, so it becomes the largest value instead.
    e.Reflectance = r.Reflectance == INT32_MIN ? INT32_MAX : r.Reflectance;  // a magnitude
    e.InsertionLoss = r.InsertionLoss;
    e.Code = r.Code;
    for (int k = 0; k < 3; ++k) e.ReflMarkers[k] = r.ReflMarkers[k];
    for (int k = 0; k < 4; ++k) e.SpliceMarkers[k] = r.SpliceMarkers[k];
    std::memcpy(e.Thresholds, r.Thresholds, sizeof e.Thresholds);
    e.Flags = r.Flags;
  }
  return 0;
}

int16_t WriteThresholdRev2(ByteWriter& out) {
  CThresholdObj view;
  CommonThresholds t;
  if (view.GetCommonThresholds(&t) != 0) return 1;
  out.Put(kThresholdName, sizeof kThresholdName);
  for (int k : kSetOrder) out.Put(t.Sets[k]);
  return 0;
}

int16_t ReadThresholdRev2(ByteReader& in) {
  if (!in.ExpectName(kThresholdName)) return 0;
  CommonThresholds t{};
  for (int k : kSetOrder) in.Read(&t.Sets[k], sizeof(ThresholdSet));
  // A refused set of thresholds returns 1, which fails the whole load, unlike a name that does not
  // match.
  return CThresholdObj().SetCommonThresholds(&t) != 0 ? 1 : 0;
}

int16_t WriteSpecialInfoRev2(ByteWriter& out) {
  SpecialInfoFileBlock block(true);
  if (block.FromRecord() != 0) return kCodecNoData;
  block.Build(out, 0);
  return 0;
}

int16_t ReadSpecialInfoRev2(ByteReader& in) {
  SpecialInfoFileBlock block(true);
  // The record is changed only after the block was read; a block that cannot be read is passed
  // over with 0.
  if (!block.ReadRevisionTwo(in)) return 0;
  return block.ToRecord(1);
}

}  // namespace ondrix
