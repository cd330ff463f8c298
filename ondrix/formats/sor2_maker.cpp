#include <algorithm>
#include <cstring>

#include "codec.h"
#include "sor2.h"
#include "special_info.h"

namespace ondrix {
namespace {

constexpr char kEventName[] = "OVEvent";
constexpr char kThresholdName[] = "Threshold";
constexpr char kSpecialName[] = "OVSpecialInfo";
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
static_assert(sizeof(MakerEventRecord) == 64);
static_assert(offsetof(MakerEventRecord, Thresholds) == 36);

// Options and zoom of a trace whose stored blocks cannot be trusted.
void DefaultOptionsAndDisplay(const ParameterBlock& pb, OptionsBlock* options, DisplayBlock* display) {
  options->ViewMode = 4;
  options->InstrumentKind = 1;
  options->Zoom.ZoomCentre =
      static_cast<int32_t>((static_cast<uint32_t>(pb.StopValue) - static_cast<uint32_t>(pb.StartValue)) / 2);
  options->Zoom.ZoomLevel = 25000;
  options->Zoom.ZoomStepX = 0;
  options->Zoom.ZoomStepY = 1;
  *display = DisplayBlock{};
  display->ZoomA = display->ZoomB = display->ZoomC = options->Zoom;
}

}  // namespace

int16_t WriteMakerEventsRev2(ByteWriter& out, CEventTableObj* events) {
  if (!events) return 1;
  int count = std::min<int>(events->GetNumberOfEvents(), kMaxEvents);
  const EventRecord* ev = events->GetEvents();
  out.Put(kEventName, sizeof kEventName);
  out.Put(static_cast<uint16_t>(count));
  for (int i = 0; i < count; ++i) {
    const EventRecord& e = ev[i];
    MakerEventRecord r;
    r.Position = e.Position;
    r.SampleIndex = static_cast<uint16_t>(e.SampleIndex);
    r.Attenuation = e.Attenuation;
    r.CumulativeLoss = e.CumulativeLoss;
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
  for (int i = 0; i < stored && in.Remaining() >= sizeof(MakerEventRecord); ++i) {
    MakerEventRecord r;
    in.Read(&r, sizeof r);
    EventRecord& e = events[i];
    e.Position = r.Position;
    e.SampleIndex = r.SampleIndex;
    e.Attenuation = r.Attenuation;
    e.CumulativeLoss = r.CumulativeLoss;
    e.Reflectance = r.Reflectance;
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
  return CThresholdObj().SetCommonThresholds(&t) != 0 ? 1 : 0;
}

int16_t WriteSpecialInfoRev2(ByteWriter& out) {
  SpecialBody b{};
  CHardwareObj hwView;
  CDisplayObj displayView;
  CTraceInfoObj infoView;
  CSupplierObj supplier;
  DisplayBlock display;
  if (hwView.GetOptionsBlock(&b.Options) != 0 || displayView.GetDisplayBlock(&display) != 0 ||
      infoView.GetHardwareBlock(&b.Hardware) != 0 || supplier.GetInfoBlock(&b.Info) != 0)
    return kCodecNoData;
  const TraceElement& e = *hwView.GetElement();
  b.Extras = e.Extras;
  std::memcpy(b.Extras.Bytes + 8, &e.DataPoints.HorizontalOffset, 4);

  CParamObj params;
  if (params.GetParameterBlock(&b.Parameters, 0) != 0) return kCodecNoData;
  // Every save refreshes the record's acquisition and special-information blocks.
  params.StoreAcquisitionBlock(&b.Parameters);
  infoView.SetSpecialInfoFromHardware(&b.Hardware);
  params.GetAcquisitionBlock(&b.Acquisition);
  infoView.GetSpecialInfo(&b.Special);

  b.Tail.StartKm = b.Parameters.StartValue / 1000000.0;
  b.Tail.StopKm = static_cast<uint32_t>(b.Parameters.StopValue) / 1000000.0;
  b.Tail.PulseWidth = b.Parameters.PulseWidth;
  b.Tail.WaveLength = b.Parameters.WaveLength;
  b.Tail.TimeStamp = b.Info.TimeStamp;
  std::memcpy(b.Tail.Comment, b.Info.Comments[0], sizeof b.Tail.Comment);
  b.Tail.Magic = kOwnTrailerMagic;
  b.Tail.Origin = e.DataPoints.TraceOrigin;
  b.StartLevel = static_cast<uint16_t>(e.Scan.StartLevelWord);
  DisplayToFileForm(display, b.Display);

  out.Put(kSpecialName, sizeof kSpecialName);
  out.Put(b);
  return 0;
}

int16_t ReadSpecialInfoRev2(ByteReader& in) {
  CParamObj params;
  CTraceInfoObj infoView;
  SpecialBody b{};
  params.GetParameterBlock(&b.Parameters, 0);
  infoView.GetHardwareBlock(&b.Hardware);
  ParameterBlock current = b.Parameters;
  if (!in.ExpectName(kSpecialName)) return 0;
  in.Read(&b, sizeof b);

  CHardwareObj hwView;
  CDisplayObj displayView;
  DisplayBlock display{};
  DisplayFromFileForm(b.Display, &display);
  bool trusted = b.Tail.Magic == kOwnTrailerMagic;
  if (!trusted) {
    hwView.GetOptionsBlock(&b.Options);
    DefaultOptionsAndDisplay(current, &b.Options, &display);
  }
  if (hwView.SetOptionsBlock(&b.Options) != 0) return kCodecNoData;
  if (displayView.SetDisplayBlock(&display) != 0) return kCodecNoData;
  if (b.Options.InstrumentKind >= 1 && b.Options.InstrumentKind <= 7)
    hwView.SetInstrumentKind(b.Options.InstrumentKind);
  if (!trusted) return 0;

  TraceElement& e = *params.GetElement();
  if (LastLoadOrigin == kOriginHandheld) {
    b.Parameters.Sections[0].StartIndex = 0;
    b.Parameters.Sections[0].StartPosition = b.Parameters.StartValue;
    b.Parameters.Sections[1].StartIndex = kSectionEnd;
  }
  e.Extras = b.Extras;
  if (params.SetParameterBlock(&b.Parameters, 0) != 0) return kCodecNoData;
  params.FetchParameters();
  params.SetAcquisitionBlock(&b.Acquisition);
  infoView.SetSpecialInfo(&b.Special);
  b.Hardware.HwField12 = b.Parameters.MeasureMode;
  e.Scan.StartLevelWord = static_cast<int32_t>((static_cast<uint32_t>(e.Scan.StartLevelWord) & 0xFFFF0000u) |
                                               b.StartLevel);
  if (infoView.SetHardwareBlock(&b.Hardware) != 0) return kCodecNoData;
  static const TraceInfoBlock kEmpty{};
  if (std::memcmp(&b.Info, &kEmpty, sizeof kEmpty) != 0) {
    if (CSupplierObj().SetInfoBlock(&b.Info) != 0) return kCodecNoData;
  }
  int32_t offset;
  std::memcpy(&offset, b.Extras.Bytes + 8, 4);
  CTraceObj(int16_t(0)).SetHorizontalOffset(offset);
  return 0;
}

}  // namespace ondrix
