/*
 * Moves the maker's special-information block between the trace record and the file, and converts
 * the display block to its 52-byte file form. Saving runs FromRecord, which gathers the record's
 * blocks into Body, then Build, which writes them. Loading runs ReadBlock or ReadRevisionTwo to
 * fill Body and Display, then ToRecord to store them. The global LastLoadOrigin picks the file
 * form, so it must be set before ReadBlock and stay the same until ToRecord. Body.Tail.Magic links
 * the two loading steps: unless it equals the object's own magic, ToRecord stores default view
 * settings and nothing else.
 */
#include "own_records_block.h"

#include <cstring>

#include "codec.h"
#include "core/views.h"
#include "crc16.h"
#include "rev1_maker.h"

namespace ondrix {

// The two conversions copy 32 bytes starting at ZoomA in one go, so ZoomA and what follows it must
// fill exactly the end of the structure.
static_assert(sizeof(DisplayBlock) - offsetof(DisplayBlock, ZoomA) == 32);

// Ten marker words take 2 bytes each, then 32 bytes follow unchanged: 20 + 32 = 52. An index above
// 65535 loses its upper half, so 70000 is stored as 4464.
void DisplayToFileForm(const DisplayBlock& in, uint8_t out[kDisplayFileForm]) {
  uint32_t words[10] = {in.MarkerA,         in.MarkerB,         in.MarkerActive,
                        in.SpliceMarkers[0], in.SpliceMarkers[1], in.SpliceMarkers[2],
                        in.SpliceMarkers[3], in.ReflMarkers[0],   in.ReflMarkers[1],
                        in.ReflMarkers[2]};
  for (int i = 0; i < 10; ++i) {
    uint16_t low = static_cast<uint16_t>(words[i]);
    std::memcpy(out + 2 * i, &low, 2);
  }
  std::memcpy(out + 20, &in.ZoomA, 32);
}

// Reverses DisplayToFileForm with the same word order. The upper 16 bits of the markers come back
// as zero, because the file does not hold them.
void DisplayFromFileForm(const uint8_t in[kDisplayFileForm], DisplayBlock* out) {
  uint32_t words[10];
  for (int i = 0; i < 10; ++i) {
    uint16_t low;
    std::memcpy(&low, in + 2 * i, 2);
    words[i] = low;
  }
  out->MarkerA = words[0];
  out->MarkerB = words[1];
  out->MarkerActive = words[2];
  for (int k = 0; k < 4; ++k) out->SpliceMarkers[k] = words[3 + k];
  for (int k = 0; k < 3; ++k) out->ReflMarkers[k] = words[7 + k];
  std::memcpy(&out->ZoomA, in + 20, 32);
}

}  // namespace ondrix

// ---- SpecialInfoFileBlock ----

namespace ondrix {
namespace {


#pragma pack(push, 1)
// Parameters of the handheld line's block.
struct CompactParameters {
  int32_t StartValue;
  int32_t StopValue;
  uint16_t PulseWidth;
  uint16_t WaveLength;
  uint8_t Unused[8];
  uint32_t RefrIndex;
  uint32_t ScatterCoeff;
  uint32_t SampleDistance;
  uint16_t AverageTime;
  uint16_t MaxSamples;
  uint16_t MeasureMode;
  uint8_t AutoMeas;
  uint8_t Optimization;
  uint8_t AcqExtra;
  uint8_t Unused2;
};
#pragma pack(pop)
static_assert(sizeof(CompactParameters) == 42);

// The centre is half the length of the range, without the start added: 0 to 20,000,000 gives
// 10,000,000. The unsigned subtraction keeps the length right for a StopValue stored past the
// signed limit, and the halved result fits an int32_t again.
ZoomState CentredZoom(const ParameterBlock& p) {
  ZoomState z{};
  z.ZoomCentre = static_cast<int32_t>((static_cast<uint32_t>(p.StopValue) - static_cast<uint32_t>(p.StartValue)) / 2);
  z.ZoomLevel = 25000;
  z.ZoomStepX = 0;
  z.ZoomStepY = 1;
  return z;
}

// The field may be filled to its last byte without a NUL, so it is copied into a zeroed buffer one
// byte longer before strstr searches it.
bool FirmwareHas20(const TraceInfoBlock& info) {
  char text[sizeof info.FirmwareRev + 1] = {};
  std::memcpy(text, info.FirmwareRev, sizeof info.FirmwareRev);
  return std::strstr(text, "2.0") != nullptr;
}

}  // namespace

// The flag selects name and magic together. The trailer's magic starts at zero, so an object that
// has read nothing takes the default path in ToRecord.
SpecialInfoFileBlock::SpecialInfoFileBlock(bool revisionTwo)
    : name_(revisionTwo ? "OVSpecialInfo" : "DLSpecialInfo"),
      magic_(revisionTwo ? kRevisionTwoMagic : kSpecialInfoMagic) {
  Body.Tail.Magic = 0;
}

// Also changes the record: its acquisition and special blocks are first rebuilt from the
// parameters and the hardware block, then fetched into Body. Swapping those pairs would save the
// old contents. A block that cannot be fetched ends the call with 104, leaving Body partly filled.
int16_t SpecialInfoFileBlock::FromRecord() {
  CHardwareObj hwView;
  CDisplayObj displayView;
  CTraceInfoObj infoView;
  CSupplierObj supplier;
  CParamObj params;
  if (hwView.GetOptionsBlock(&Body.Options) != 0 || displayView.GetDisplayBlock(&Display) != 0 ||
      infoView.GetHardwareBlock(&Body.Hardware) != 0 || supplier.GetInfoBlock(&Body.Info) != 0)
    return 104;
  const TraceElement& e = *hwView.GetElement();
  Body.Extras = e.Extras;
  // Bytes 8 to 11 of the extras carry the horizontal offset in the file. ToRecord takes it from
  // the same place.
  std::memcpy(Body.Extras.Bytes + 8, &e.DataPoints.HorizontalOffset, 4);
  if (params.GetParameterBlock(&Body.Parameters, 0) != 0) return 104;
  params.StoreAcquisitionBlock(&Body.Parameters);
  infoView.SetSpecialInfoFromHardware(&Body.Hardware);
  params.GetAcquisitionBlock(&Body.Acquisition);
  infoView.GetSpecialInfo(&Body.Special);
  DisplayToFileForm(Display, Body.Display);
  SpecialTail& t = Body.Tail;
  t.StartKm = Body.Parameters.StartValue / 1000000.0;
  // The cast keeps a stop value past the signed limit positive. Dividing by 1,000,000 gives
  // kilometres, so 20,000,000 becomes 20.0.
  t.StopKm = static_cast<uint32_t>(Body.Parameters.StopValue) / 1000000.0;
  t.PulseWidth = Body.Parameters.PulseWidth;
  t.WaveLength = Body.Parameters.WaveLength;
  t.TimeStamp = Body.Info.TimeStamp;
  std::memcpy(t.Comment, Body.Info.Comments[0], sizeof t.Comment);
  t.Magic = magic_;
  t.Origin = e.DataPoints.TraceOrigin;
  // Just the low 16 bits travel; ToRecord merges them back under the upper half it finds in the
  // record.
  Body.StartLevel = static_cast<uint16_t>(e.Scan.StartLevelWord);
  return 0;
}

void SpecialInfoFileBlock::Build(ByteWriter& out, uint32_t flag) const {
  if (flag == 0) out.PutCString(name_);
  out.Put(Body);
}

// Reads one of three layouts, chosen by selector and LastLoadOrigin. If none applies, nothing
// after the name is read, the display is cleared and the magic stays as it was, which on a fresh
// object leads ToRecord to its defaults.
int16_t SpecialInfoFileBlock::ReadBlock(ByteReader& in, uint32_t selector) {
  CParamObj params;
  CTraceInfoObj infoView;
  // Parameters and hardware are prefilled from the record because some forms lack them or carry
  // just part of them.
  params.GetParameterBlock(&Body.Parameters, 0);
  infoView.GetHardwareBlock(&Body.Hardware);
  Body.Hardware.PulseSplitIndex = 0;
  Body.Hardware.Bandwidth = 0;
  in.ExpectName(name_);
  uint8_t display[kDisplayFileForm] = {};

  // DLSpecialInfo 222 carries both blocks, older DLSpecialInfo the special record only,
  // DLSpecial the acquisition block and (revision 210) the special record.
  carriesAcquisition_ = selector == 222 || (selector < 100 && (LastLoadOrigin == 1 || LastLoadOrigin == 2));
  // ToRecord uses these two flags for origins 1 and 2, to decide whether to store the block that
  // was read or rebuild it.
  carriesSpecial_ = selector >= 100 || selector == 2;
  if (selector >= 100) {
    in.Read(&Body.Options, sizeof Body.Options);
    in.Read(display, sizeof display);
    in.Read(&Body.Special, sizeof Body.Special);
    in.Read(&Body.Hardware, sizeof Body.Hardware);
    in.Read(&Body.Extras, sizeof Body.Extras);
    in.Read(&Body.Info, sizeof Body.Info);
    // Revisions other than 222 end after the info block. These three fields are cleared instead of
    // keeping what was read for them.
    if (selector != 222) {
      Body.Hardware.Bandwidth = 0;
      Body.Hardware.PulseSplitIndex = 0;
      Body.Special.ConstantZero = 0;
    } else {
      in.Read(&Body.Acquisition, sizeof Body.Acquisition);
      in.Read(&Body.Parameters, sizeof Body.Parameters);
      in.Read(&Body.Tail, sizeof Body.Tail);
      in.Read(&Body.StartLevel, sizeof Body.StartLevel);
      if (LastLoadOrigin == kOriginOwnOld && FirmwareHas20(Body.Info)) {
        // Older firmware stored a wrong analysis mode: derive it from the range.
        const ParameterBlock& p = Body.Parameters;
        uint32_t d = static_cast<uint32_t>(int64_t(p.StopValue) - p.StartValue / 2);
        // With start 0, stop 20,000,000 and optimization 1, the range class is 4 and the mode is
        // 1, so Bandwidth becomes 2700.
        uint16_t mode = AnalysisModeFor(p.Optimization, RangeClassOf(d));
        Body.Special.ConstantOne = mode;
        Body.Hardware.Bandwidth = mode == 0 ? 700 : mode == 2 ? 5200 : mode == 3 ? 12000 : 2700;
      }
    }
    // The shorter revisions have no trailer, so the magic is set here; without it ToRecord would
    // drop the blocks just read.
    Body.Tail.Magic = magic_;
  } else if (LastLoadOrigin == 1 || LastLoadOrigin == 2) {
    in.Read(&Body.Options, sizeof Body.Options);
    in.Read(display, sizeof display);
    in.Read(&Body.Acquisition, sizeof Body.Acquisition);
    const AcquisitionBlock& a = Body.Acquisition;
    ParameterBlock& p = Body.Parameters;
    // This form has no parameter block, so the parameters are taken from the acquisition block.
    // Fields not assigned here, such as the sections after the first, keep the record's values.
    p.StartValue = a.StartValue;
    p.StopValue = a.StopValue;
    p.PulseWidth = a.PulseWidth;
    p.WaveLength = a.WaveLength;
    p.AverageTime = a.AverageTime;
    p.Sections[0].StartIndex = a.Sections[0].StartIndex;
    p.Sections[0].StartPosition = a.Sections[0].StartPosition;
    p.Sections[0].RefrIndex = a.Sections[0].RefrIndex;
    p.Sections[0].ScatterCoeff = a.Sections[0].ScatterCoeff;
    p.Sections[0].SampleDistance = a.Sections[0].SampleDistance;
    p.Optimization = a.Optimization;
    p.AutoMeas = a.AutoMeas;
    p.AcqExtra = a.AcqExtra;
    p.MaxSamples = 16000;
    p.MeasureMode = a.ModeCode == 10 ? 272 : 16;
    if (selector == 2) {
      in.Read(&Body.Special, sizeof Body.Special);
      const SpecialInfoRecord& s = Body.Special;
      uint32_t packed;
      // The four bytes at offset 14 are copied out with memcpy since the record is packed and they
      // need not be aligned for a uint32_t.
      std::memcpy(&packed, reinterpret_cast<const uint8_t*>(&s) + 14, 4);
      uint16_t out[5];
      infoView.ComputeDefaultThresholds(packed, s.ConstantOne, s.NoiseFloor, s.Wavelength, out);
      HardwareBlock& hw = Body.Hardware;
      hw.DetectionLimit = out[0];
      hw.Bandwidth = out[1];
      hw.NoiseFloor = out[2];
      hw.MaxAttenuation = out[3];
      hw.DetectionFactor = out[4];
      // The hardware block holds ten times the wavelength: 1550 becomes 15500.
      hw.HwWavelength = static_cast<uint16_t>(s.Wavelength * 10);
      hw.HwAverages = s.AveragesLow;
      hw.SaturationWord = s.SaturationWord;
      hw.HwWord3 = s.HwWord3;
      hw.FrontConnectorRefl = s.FrontConnectorRefl;
      hw.SampleSpacing = s.SampleSpacing;
      hw.HwField12 = s.HwField12;
      hw.HwField13 = s.HwField13;
      hw.HwField15 = s.HwField15;
    }
    in.Read(&Body.Tail, sizeof Body.Tail);
    Body.StartLevel = Body.Tail.Origin;  // the older forms end with the detector word
    // Origin has just been saved as the start level, so it can now take the load origin. Reversing
    // the two lines would lose the detector word.
    Body.Tail.Origin = static_cast<uint16_t>(LastLoadOrigin);
    Body.Tail.Magic = magic_;
  } else if (LastLoadOrigin == kOriginHandheld) {
    // The handheld form has neither options nor display. The options come from the record, with
    // the zoom centred on the prefilled parameters, and a display with zero markers goes into the
    // local buffer so that the common ending handles it like one read from the file.
    CHardwareObj hwView;
    hwView.GetOptionsBlock(&Body.Options);
    Body.Options.ViewMode = 4;
    Body.Options.InstrumentKind = 1;
    Body.Options.Zoom = CentredZoom(Body.Parameters);
    DisplayBlock zoomOnly{};
    zoomOnly.ZoomA = zoomOnly.ZoomB = zoomOnly.ZoomC = Body.Options.Zoom;
    DisplayToFileForm(zoomOnly, display);
    in.Read(&Body.Hardware, sizeof Body.Hardware);
    // A zero spacing is computed from the first section's refractive index and sample distance.
    // These are the prefilled values, as the compact parameters come later in the file.
    if (Body.Hardware.SampleSpacing == 0) {
      const RefractiveSection& s0 = Body.Parameters.Sections[0];
      Body.Hardware.SampleSpacing =
          TruncToU32(double(s0.RefrIndex) * 1000.0 * double(s0.SampleDistance) / kSpeedOfLight);
    }
    in.Read(&Body.Extras, sizeof Body.Extras);
    if (selector != 0)
      in.Read(&Body.Info, sizeof Body.Info);
    else
      Body.Info = TraceInfoBlock{};
    // The compact block describes a single section, so its values fill section 0 and kSectionEnd
    // in section 1 closes the list.
    CompactParameters c{};
    in.Read(&c, sizeof c);
    ParameterBlock& p = Body.Parameters;
    p.StartValue = c.StartValue;
    p.StopValue = c.StopValue;
    p.PulseWidth = c.PulseWidth;
    p.WaveLength = c.WaveLength;
    p.Sections[0].StartIndex = 0;
    p.Sections[0].StartPosition = c.StartValue;
    p.Sections[0].RefrIndex = c.RefrIndex;
    p.Sections[0].ScatterCoeff = c.ScatterCoeff;
    p.Sections[0].SampleDistance = c.SampleDistance;
    p.Sections[1].StartIndex = kSectionEnd;
    p.AverageTime = c.AverageTime;
    p.MaxSamples = c.MaxSamples;
    p.MeasureMode = c.MeasureMode;
    p.AutoMeas = c.AutoMeas;
    p.Optimization = c.Optimization;
    p.AcqExtra = c.AcqExtra;
    Body.Hardware.PulseSplitIndex = 0;
    in.Read(&Body.Tail, sizeof Body.Tail);
    Body.StartLevel = Body.Tail.Origin;
    Body.Tail.Origin = static_cast<uint16_t>(LastLoadOrigin);
    Body.Tail.Magic = magic_;
  }
  // Both copies are set from the same bytes: Body.Display for writing the block again, Display for
  // ToRecord.
  std::memcpy(Body.Display, display, sizeof display);
  DisplayFromFileForm(display, &Display);
  return 0;
}

// Reads the whole body in one piece and, unlike ReadBlock, leaves the magic as the file has it, so
// the check in ToRecord decides whether the contents are used.
bool SpecialInfoFileBlock::ReadRevisionTwo(ByteReader& in) {
  CParamObj().GetParameterBlock(&Body.Parameters, 0);
  CTraceInfoObj().GetHardwareBlock(&Body.Hardware);
  if (!in.ExpectName(name_)) return false;
  in.Read(&Body, sizeof Body);
  DisplayFromFileForm(Body.Display, &Display);
  return true;
}

// Options and display are stored first, in either case. With a wrong magic they are defaults and
// the call ends there with 0, leaving parameters, hardware and info in the record alone. A 104
// later on does not undo what was already stored.
int16_t SpecialInfoFileBlock::ToRecord(uint32_t isRevision222) {
  CHardwareObj hwView;
  CDisplayObj displayView;
  CParamObj params;
  CTraceInfoObj infoView;
  bool trusted = Body.Tail.Magic == magic_;
  if (!trusted) {
    displayView.GetDisplayBlock(&Display);
    hwView.GetOptionsBlock(&Body.Options);
    params.GetParameterBlock(&Body.Parameters, 0);
    Body.Options.Zoom = CentredZoom(Body.Parameters);
    Body.Options.ViewMode = 4;
    Body.Options.InstrumentKind = 1;
    Body.StartLevel = 0;
    Display = DisplayBlock{};
    Display.ZoomA = Display.ZoomB = Display.ZoomC = Body.Options.Zoom;
  }
  if (hwView.SetOptionsBlock(&Body.Options) != 0 || displayView.SetDisplayBlock(&Display) != 0) return 104;
  if (Body.Options.InstrumentKind >= 1 && Body.Options.InstrumentKind <= 7)
    hwView.SetInstrumentKind(Body.Options.InstrumentKind);
  if (!trusted) return 0;

  TraceElement& e = *params.GetElement();
  if (LastLoadOrigin == kOriginHandheld) {
    Body.Parameters.Sections[0].StartIndex = 0;
    Body.Parameters.Sections[0].StartPosition = Body.Parameters.StartValue;
    Body.Parameters.Sections[1].StartIndex = kSectionEnd;
  }
  e.Extras = Body.Extras;
  if (params.SetParameterBlock(&Body.Parameters, 0) != 0) return 104;
  params.FetchParameters();
  HardwareBlock& hw = Body.Hardware;
  if (isRevision222) {
    params.SetAcquisitionBlock(&Body.Acquisition);
    infoView.SetSpecialInfo(&Body.Special);
  } else {
    // Zero limits are replaced before the hardware block serves as the source for the special
    // information, so both receive the defaults.
    if (hw.MaxAttenuation == 0) hw.MaxAttenuation = 1500;
    if (hw.DetectionFactor == 0) hw.DetectionFactor = 150;
    if (LastLoadOrigin == 1 || LastLoadOrigin == 2) {
      // A form without one of the two blocks gets it rebuilt from the blocks it does carry.
      if (carriesAcquisition_)
        params.SetAcquisitionBlock(&Body.Acquisition);
      else
        params.StoreAcquisitionBlock(&Body.Parameters);
      if (carriesSpecial_)
        infoView.SetSpecialInfo(&Body.Special);
      else
        infoView.SetSpecialInfoFromHardware(&hw);
    } else {
      params.StoreAcquisitionBlock(&Body.Parameters);
      infoView.SetSpecialInfoFromHardware(&hw);
    }
  }
  // Set after the special information was built, which therefore still sees the field as it was
  // read.
  hw.HwField12 = Body.Parameters.MeasureMode;
  // Replaces the low half and keeps the high half: 0x00050010 with a start level of 0x0020 gives
  // 0x00050020.
  e.Scan.StartLevelWord =
      static_cast<int32_t>((static_cast<uint32_t>(e.Scan.StartLevelWord) & 0xFFFF0000u) | Body.StartLevel);
  if (infoView.SetHardwareBlock(&hw) != 0) return 104;
  static const TraceInfoBlock kEmpty{};
  // An all-zero info block, as ReadBlock leaves for the handheld form with selector 0, is skipped
  // so that it does not wipe the info already in the record.
  if (std::memcmp(&Body.Info, &kEmpty, sizeof kEmpty) != 0 && CSupplierObj().SetInfoBlock(&Body.Info) != 0)
    return 104;
  int32_t offset;
  std::memcpy(&offset, Body.Extras.Bytes + 8, 4);
  CTraceObj(int16_t(0)).SetHorizontalOffset(offset);
  return 0;
}

}  // namespace ondrix
