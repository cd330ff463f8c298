/*
 * Carries the acquisition settings between the trace and the fixed block, whose header and tail
 * enclose three arrays with one value for each pulse width. The reader notes the file's own values
 * in the maker fields, and the writer puts them back while the trace still holds what the load
 * made of them; otherwise it computes new ones. The reader also sets the start, stop, point count
 * and sample distance that the point and event readers rely on, so it has to run before them.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "codec.h"
#include "sor2.h"

namespace ondrix {
namespace {

constexpr char kFxdName[] = "FxdParams";

#pragma pack(push, 1)
// Ends with the number of pulse widths because the arrays behind it vary in length; the tail can
// only be read after stepping over them.
struct FxdHeader {
  uint32_t TimeStamp;
  char Unit[2];
  uint16_t Wavelength;  // 0.1 nm
  int32_t AcqOffset;
  int32_t AcqOffsetDistance;
  int16_t PulseCount;
};
struct FxdTail {
  uint32_t GroupIndex;
  uint16_t Backscatter;
  uint32_t Averages;
  uint16_t AveragingTime;
  int32_t AcqRange;
  int32_t AcqRangeDistance;
  int32_t FrontPanelOffset;
  uint16_t NoiseFloor;
  uint16_t NoiseFloorScale;
  uint16_t PowerOffset;
  uint16_t LossThreshold;
  uint16_t ReflThreshold;
  uint16_t EndThreshold;
  char TraceType[2];
  int32_t Window[4];  // left, top, right, bottom
};
#pragma pack(pop)
static_assert(sizeof(FxdHeader) == 18);
static_assert(sizeof(FxdTail) == 54);

// Distance per zoom step X (1e-6 km) and level per zoom step Y (1/1000 dB).
constexpr int64_t kDistanceSteps[19] = {0,      50000000, 20000000, 10000000, 5000000,
                                        2000000, 1000000, 500000,   200000,   100000,
                                        50000,  20000,    10000,    5000,     2000,
                                        1000,   500,      200,      100};
// From index 1 on both tables fall, so the reader finds the finest fitting step by searching from
// the back. A window is ten steps wide and ten steps high.
constexpr int64_t kLevelSteps[8] = {10000, 5000, 2000, 1000, 500, 200, 100, 50};

}  // namespace

// The hardware, parameter and display blocks are all fetched before the first byte is put, so a
// failure leaves the output as it was.
int16_t WriteFxdParamsRev2(ByteWriter& out) {
  CTraceInfoObj hwView;
  HardwareBlock hw;
  if (hwView.GetHardwareBlock(&hw) != 0) return kCodecNoData;
  CParamObj params;
  ParameterBlock pb;
  if (params.GetParameterBlock(&pb, 0) != 0) return kCodecNoData;
  CDisplayObj displayView;
  DisplayBlock display;
  if (displayView.GetDisplayBlock(&display) != 0) return kCodecNoData;
  const TraceElement& e = *params.GetElement();

  uint32_t n = pb.Sections[0].RefrIndex;
  FxdHeader h{};
  h.TimeStamp = e.Info.TimeStamp;
  std::memcpy(h.Unit, DistanceUnitToWrite(), 2);
  const MakerFileFields& kept = CurrentMakerFields();
  // The maker's wavelength unit and its offsets while the trace holds what the load made of them.
  h.Wavelength = kept.Valid && hw.HwWavelength == kept.LoadedHwWavelength ? kept.ActualWavelength : hw.HwWavelength;
  h.AcqOffset = n == 0 ? 0 : TruncToI32(double(pb.StartValue) * 100.0 / kSpeedOfLight * double(n));
  h.AcqOffsetDistance = pb.StartValue;
  int32_t frontPanel = 0;
  // The offsets are tied to the start: once it has moved, the computed pair above stands and the
  // front panel offset is 0.
  if (kept.Valid && pb.StartValue == kept.LoadedStartValue) {
    h.AcqOffset = kept.AcqOffset;
    h.AcqOffsetDistance = kept.AcqOffsetDistance;
    frontPanel = kept.FrontPanelOffset;
  }
  // With a count of one, the single pulse, spacing and point values put below have the layout of
  // the reader's three arrays.
  h.PulseCount = 1;
  uint16_t pulse = pb.PulseWidth;
  uint32_t spacing = static_cast<int32_t>(hw.SampleSpacing) >= 1
                         ? hw.SampleSpacing
                         : TruncToU32(double(pb.Sections[0].SampleDistance) * double(n) * 1000.0 /
                                      kSpeedOfLight);
  uint32_t points = e.DataPoints.NumberOfPoints;

  FxdTail t{};
  t.GroupIndex = n;
  // The reader undoes this: a coefficient of 50000 is stored as 800 and comes back as 50000.
  // Results below 20000 are raised there by 60000, so a stored 400 becomes 70000.
  t.Backscatter = static_cast<uint16_t>(pb.Sections[0].ScatterCoeff / 100 + 300);
  // The number of averages, and the averaging time in 0.1 s: the file's own value while the
  // trace's averaging time (seconds) is what the load made of it.
  t.Averages = hw.HwAverages;
  t.AveragingTime = kept.Valid && pb.AverageTime == kept.LoadedAverageTime
                        ? kept.AveragingTime
                        : static_cast<uint16_t>(std::min<uint32_t>(pb.AverageTime * 10u, 65535u));
  // Unsigned, so that a span beyond the signed range survives: from -1000000000 to 2000000000
  // gives 3000000000.
  uint32_t d = static_cast<uint32_t>(pb.StopValue) - static_cast<uint32_t>(pb.StartValue);
  t.AcqRange = n == 0 ? 0 : TruncToI32(double(d) * 100.0 / kSpeedOfLight * double(n));
  t.AcqRangeDistance = static_cast<int32_t>(d / 100);
  t.FrontPanelOffset = frontPanel;
  t.NoiseFloor = static_cast<uint16_t>(65535 - hw.NoiseFloor);
  t.NoiseFloorScale = 1000;
  t.PowerOffset = 0;
  t.LossThreshold = static_cast<uint16_t>(e.Scan.NonReflThreshold);
  t.ReflThreshold = static_cast<uint16_t>(e.Scan.ReflectThreshold);
  t.EndThreshold = static_cast<uint16_t>(e.Scan.EndThreshold);
  std::memcpy(t.TraceType, "ST", 2);

  // Display window from zoom C, or the whole trace when the zoom does not fit.
  const ZoomState& z = display.ZoomC;
  int64_t x = z.ZoomCentre, y = z.ZoomLevel;
  bool fits = z.ZoomStepY < 8 && z.ZoomStepX < 19;
  if (fits) {
    int64_t D = kDistanceSteps[z.ZoomStepX], L = kLevelSteps[z.ZoomStepY];
    // The window must lie inside the range and the 16-bit levels. Centre 5000000 with step 1000000
    // gives 0 to 100000, level 20000 with step 1000 gives 25000 down to 15000, and the reader gets
    // the same steps and centre back from these.
    fits = x - 5 * D >= 0 && x + 5 * D <= int64_t(uint32_t(t.AcqRangeDistance)) * 100 &&
           y - 5 * L >= 0 && y + 5 * L <= 65535;
    if (fits) {
      t.Window[0] = static_cast<int32_t>((x - 5 * D) / 100);
      t.Window[1] = static_cast<int32_t>(y + 5 * L);
      t.Window[2] = static_cast<int32_t>((x + 5 * D) / 100);
      t.Window[3] = static_cast<int32_t>(y - 5 * L);
    }
  }
  if (!fits) {
    t.Window[0] = 0;
    t.Window[1] = 65535;
    t.Window[2] = t.AcqRangeDistance;
    t.Window[3] = 0;
  }

  out.Put(kFxdName, sizeof kFxdName);
  out.Put(h);
  out.Put(pulse);
  out.Put(spacing);
  out.Put(points);
  out.Put(t);
  return 0;
}

int16_t ReadFxdParamsRev2(ByteReader& in) {
  if (!in.ExpectName(kFxdName)) return 1;
  FxdHeader h{};
  in.Read(&h, sizeof h);
  std::vector<uint16_t> pulses;
  std::vector<uint32_t> spacings, counts;
  if (h.PulseCount > 0) {
    size_t p = static_cast<size_t>(h.PulseCount);
    // Each pulse width takes 10 bytes, 2 for itself and 4 each for spacing and point count.
    // Checking first keeps a false count from sizing the arrays.
    if (p * 10 > in.Remaining()) return 1;  // more pulse widths than the block can hold
    pulses.resize(p);
    spacings.resize(p);
    counts.resize(p);
    in.Read(pulses.data(), p * 2);
    in.Read(spacings.data(), p * 4);
    in.Read(counts.data(), p * 4);
  }
  FxdTail t{};
  in.Read(&t, sizeof t);

  CTraceInfoObj hwView;
  HardwareBlock hw;
  if (hwView.GetHardwareBlock(&hw) != 0) return kCodecNoData;
  CParamObj params;
  ParameterBlock pb;
  if (params.GetParameterBlock(&pb, 0) != 0) return kCodecNoData;
  CSupplierObj(int16_t(0)).SetTimeStamp(h.TimeStamp);

  // Set before the positions are worked out, as the distances used in place of missing times are
  // multiplied by it.
  FileUnitFactor = DistanceUnitFactor(h.Unit);
  MakerFileFields& kept = CurrentMakerFields();
  std::memcpy(kept.DistanceUnit, h.Unit, 2);
  kept.AveragingTime = t.AveragingTime;
  kept.AcqOffset = h.AcqOffset;
  kept.AcqOffsetDistance = h.AcqOffsetDistance;
  kept.FrontPanelOffset = t.FrontPanelOffset;
  kept.ActualWavelength = h.Wavelength;

  // Has to come before the spacing, averages and noise floor are filled in, since it works on the
  // same hardware block.
  ResetHardwareForFixedBlock(&hw, h.Wavelength);

  // Without a pulse width the arrays are empty, and the code below reads their first elements.
  if (h.PulseCount <= 0) return kCodecNoData;
  size_t m = 0;
  // Finds the widest pulse, the first one among equals: 100, 300, 300 gives index 1.
  for (size_t i = 1; i < pulses.size(); ++i)
    if (pulses[i] > pulses[m]) m = i;
  pb.PulseWidth = pulses[m];
  hw.SampleSpacing = spacings[m];
  CTraceObj trace(int16_t(0));
  trace.SetNumberOfPoints(counts[0]);

  const double c = kSpeedOfLight, f = FileUnitFactor;
  int32_t gi = static_cast<int32_t>(t.GroupIndex);
  pb.StartValue = (h.AcqOffset != 0 && gi != 0) ? TruncToI32(double(h.AcqOffset) * c / gi / 100.0)
                                                 : TruncToI32(double(h.AcqOffsetDistance) * f);
  // The range counts from the acquisition offset, so the two times are added, in floating point,
  // where the sum cannot overflow 32 bits.
  pb.StopValue = (t.AcqRange != 0 && gi != 0)
                     ? TruncToI32((double(t.AcqRange) + double(h.AcqOffset)) * c / gi / 100.0)
                     : TruncToI32(double(t.AcqRangeDistance) * f);

  // The events count from the front panel, which some makers place behind the first sample.
  int32_t acqTime = h.AcqOffset != 0 ? h.AcqOffset : PositionToFileTime(pb.StartValue, uint32_t(gi));
  FileFrontPanelTime = FrontPanelTime(acqTime, t.FrontPanelOffset);
  FileAcqOffsetTime = acqTime;
  FileFrontPanelOffset = t.FrontPanelOffset;

  RefractiveSection& s0 = pb.Sections[0];
  s0.StartIndex = 0;
  s0.StartPosition = pb.StartValue;
  s0.RefrIndex = static_cast<uint32_t>(gi);
  int32_t scatter = (int32_t(static_cast<int16_t>(t.Backscatter)) - 300) * 100;
  if (scatter < 20000) scatter += 60000;
  s0.ScatterCoeff = static_cast<uint32_t>(scatter);
  s0.SampleDistance = gi == 0 ? 0 : TruncToU32(c / gi * double(spacings[0]) * 0.001);
  // Taken before the fallback below, so it stays 0 when the file's spacing gave no distance.
  FileSpacingDistance = s0.SampleDistance;
  // The range is shared among the gaps between points, one fewer than the points: 1001 points over
  // 5000000 give a distance of 5000000.
  if (s0.SampleDistance == 0 && counts[0] > 1)
    s0.SampleDistance = TruncToU32((double(pb.StopValue) - double(pb.StartValue)) * 1000.0 /
                                   (double(counts[0]) - 1.0));
  if (hw.SampleSpacing == 0)
    hw.SampleSpacing = TruncToU32(double(gi) * 1000.0 * double(s0.SampleDistance) / c);
  pb.Sections[1].StartIndex = kSectionEnd;

  TraceElement& e = *params.GetElement();
  // The number another maker's file states; the library's own files carry it in the hardware
  // block's averages.
  if (LastLoadOrigin == kOriginForeign) e.General.FileAverages = t.Averages;
  // The number of averages, and the averaging time in seconds from its 0.1 s; the library's
  // earlier files stored five times the averages in the time field.
  hw.HwAverages = FileLegacyLayout ? t.AveragingTime / 5 : t.Averages;
  const uint16_t averagingSeconds = FileLegacyLayout ? 0 : static_cast<uint16_t>((t.AveragingTime + 5) / 10);
  // Values above 30000 are taken as inverted, the way the writer stores them: 55535 becomes 10000,
  // while 12000 is kept.
  hw.NoiseFloor = t.NoiseFloor <= 30000 ? t.NoiseFloor : static_cast<uint16_t>(65535 - t.NoiseFloor);

  ScanTraceInfo& scan = e.Scan;
  scan.NonReflThreshold = t.LossThreshold;
  scan.ReflectThreshold = t.ReflThreshold;
  scan.EndThreshold = t.EndThreshold;
  if (t.ReflThreshold == 60000 && FileSoftwareRevision < 1.6 && LastLoadOrigin == kOriginOwnOld)
    scan.ReflectThreshold = 0;

  pb.AverageTime = averagingSeconds;
  pb.AutoMeas = 1;
  pb.Optimization = 1;
  pb.AcqExtra = 0;
  if (params.SetParameterBlock(&pb, 0) != 0) return kCodecNoData;
  params.FetchParameters();
  if (hwView.SetHardwareBlock(&hw) != 0) return kCodecNoData;

  CDisplayObj displayView;
  DisplayBlock display;
  if (displayView.GetDisplayBlock(&display) != 0) return kCodecNoData;
  int64_t left = t.Window[0], top = t.Window[1], right = t.Window[2], bottom = t.Window[3];
  // Edges in reversed order wrap to very large unsigned sizes, which match no step in the searches
  // and leave the coarsest ones, 0 for the level and 1 for the distance.
  uint32_t height = static_cast<uint32_t>(top - bottom), width = static_cast<uint32_t>(right - left);
  ZoomState& z = display.ZoomC;
  z.ZoomStepY = 0;
  for (int i = 7; i >= 1; --i)
    if (height <= kLevelSteps[i] * 10) {
      z.ZoomStepY = static_cast<uint16_t>(i);
      break;
    }
  z.ZoomStepX = 1;
  for (int i = 18; i >= 2; --i)
    if (width <= kDistanceSteps[i] / 10) {
      z.ZoomStepX = static_cast<uint16_t>(i);
      break;
    }
  z.ZoomCentre = static_cast<int32_t>(((left + right) / 2) * 100);
  z.ZoomLevel = static_cast<uint16_t>((top + bottom) / 2);
  if (displayView.SetDisplayBlock(&display) != 0) return kCodecNoData;
  return 0;
}

}  // namespace ondrix
