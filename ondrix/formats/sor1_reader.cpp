#include <algorithm>
#include <cstring>

#include "analysis/orl.h"
#include "bench.h"
#include "codec.h"
#include "crc16.h"
#include "maker_blocks.h"
#include "rev1_maker.h"
#include "sor1.h"
#include "sor1_blocks.h"
#include "own_records_block.h"

namespace ondrix {
namespace {

struct MakerMarker {
  const char* Text;
  int32_t Code;
};
// In the order in which they are compared at each position.
constexpr MakerMarker kMakerMarkers[] = {{"GNNParams", kMakerGnNettest},
                                         {"Anritsu", kMakerAnritsu},
                                         {"ANDO", kMakerAndo},
                                         {"WaveMTSParam", kMakerWavetek},
                                         {"Exfo Key", kMakerExfo}};
constexpr size_t kMarkerScanBytes = 200;

// Offset of a block of the Map: -1 when it has no entry, -2 when it reaches beyond the file.
int64_t LocateBlock(const RevOneMapBlock& map, const char* name, size_t fileSize) {
  uint16_t n = uint16_t(std::strlen(name));
  int32_t offset = map.FindOffset(name, n);
  if (offset < 0) return -1;
  if (uint64_t(offset) + map.FindSize(name, n) > fileSize) return -2;
  return offset;
}

uint16_t RevisionOf(const RevOneMapBlock& map, const char* name) {
  return map.FindRevision(name, uint16_t(std::strlen(name)));
}

// The offset and size words at bytes 8..15 of the special extras are cleared where the file's
// special block does not set them.
void ClearSpecialOffsetWords() {
  CTraceObj trace;
  trace.SetHorizontalOffset(0);
  std::memset(trace.GetElement()->Extras.Bytes + 12, 0, 4);
}

}  // namespace

int32_t ScanMakerMarkers(const uint8_t* data, size_t size) {
  size_t n = std::min(size, kMarkerScanBytes);
  int32_t code = kOriginForeign;
  for (size_t at = 0; at < n; ++at) {
    for (const MakerMarker& m : kMakerMarkers) {
      size_t len = std::strlen(m.Text);
      if (at + len <= n && std::memcmp(data + at, m.Text, len) == 0) code = m.Code;
    }
  }
  return code;
}

namespace {
bool MagicAt(const uint8_t* data, size_t size, size_t back) {
  if (size < back) return false;
  uint32_t magic;
  std::memcpy(&magic, data + size - back, 4);
  return magic == kSpecialInfoMagic;
}
}  // namespace

bool HasRevOneTrailer(const uint8_t* data, size_t size) {
  return MagicAt(data, size, 16) || MagicAt(data, size, 10) || MagicAt(data, size, 8);
}

int32_t RevOneTrailerOrigin(const uint8_t* data, size_t size) {
  auto magicAt = [&](size_t back) { return MagicAt(data, size, back); };
  auto originAt = [&](size_t back) {
    uint16_t origin;
    std::memcpy(&origin, data + size - back, 2);
    return TrailerOriginCode(origin);
  };
  if (magicAt(16)) return originAt(12);
  if (magicAt(10)) return originAt(6);
  if (magicAt(8)) return kOriginOwnOld;
  return kOriginForeign;
}

int16_t ReadSorRev1Buffer(const uint8_t* data, size_t size, const char* path, uint32_t ignoreCRC) {
  ResetLoadState();
  if (IsBenchFile(data, size)) {
    LastLoadOrigin = kOriginBench;
    return ReadBenchTrace(data, size, path);
  }
  COrlObj::InvalidateModel();
  LastLoadOrigin = ScanMakerMarkers(data, size);

  // A file too short for its Map, or shorter than the blocks its Map lists, cannot be loaded
  // whatever its checksum says.
  {
    ByteReader head(data, size);
    RevOneMapBlock probe;
    if (probe.ReadBlock(head) != 0) return kCodecRead;
    uint64_t end = probe.Size;
    for (const MapEntry& entry : probe.Entries) end += entry.Size;
    if (end > size) return kCodecRead;
  }
  // Checksum: the CRC of all but the last two bytes, started at 0xFFFF or, in older files, at 0.
  if (!ignoreCRC && !StoredChecksumAccepted(data, size, false)) return kCodecChecksum;
  LastFileMakerCode = LastLoadOrigin;
  // The library's trailer marks a file it wrote, also one that keeps another maker's origin.
  const bool own = HasRevOneTrailer(data, size);
  ForeignFileLoad = !own;
  LastLoadOrigin = RevOneTrailerOrigin(data, size);

  ByteReader in(data, size);
  RevOneMapBlock map;
  if (map.ReadBlock(in) != 0) return kCodecRead;
  ResetTraceForLoad();

  // Positions the reader on an admitted block: 0; 1 when the block is absent or newer than
  // maxRevision; 105 when it reaches beyond the file.
  auto seekBlock = [&](const char* name, uint16_t maxRevision) -> int16_t {
    int64_t at = LocateBlock(map, name, size);
    if (at == -2) return kCodecRead;
    if (at < 0 || RevisionOf(map, name) > maxRevision) return 1;
    in.Seek(size_t(at));
    return 0;
  };
  auto required = [&](const char* name) -> int16_t {
    int16_t rc = seekBlock(name, 110);
    return rc == 1 ? int16_t(kCodecMissingBlock) : rc;
  };

  RevOneSupParamsBlock sup;
  RevOneGenParamsBlock gen;
  RevOneFxdParamsBlock fxd;
  RevOneDataPtsBlock points;
  RevOneKeyEventsBlock keys;
  RevOneLnkParamsBlock marks;
  EventFileBlock makerEvents;
  ThresholdFileBlock thresholds;
  ExtendedFileBlock extended;
  SpecialInfoFileBlock special;

  int16_t rc;
  if ((rc = required("SupParams")) != 0) return rc;
  if (sup.ReadBlock(in, 101) != 0) return kCodecRead;
  if ((rc = required("GenParams")) != 0) return rc;
  if (gen.ReadBlock(in, own ? RevisionOf(map, "GenParams") : 101) != 0) return kCodecRead;
  if ((rc = required("FxdParams")) != 0) return rc;
  uint16_t fixedRevision = RevisionOf(map, "FxdParams");
  if (fixedRevision == 110 || (!own && fixedRevision <= 100)) fixedRevision = 101;
  if (fxd.ReadBlock(in, fixedRevision) != 0) return kCodecRead;

  // The optional blocks.
  bool hasPoints = false;
  if ((rc = seekBlock("DataPts", 110)) == kCodecRead) return rc;
  if (rc == 0) {
    if (points.ReadBlock(in, 101) != 0) return kCodecRead;
    hasPoints = true;
  }
  if ((rc = seekBlock("KeyEvents", 110)) == kCodecRead) return rc;
  if (rc == 0) {
    LastKeyEventsRevision = RevisionOf(map, "KeyEvents");
    if (keys.ReadBlock(in, 101, LastFileMakerCode) != 0) return kCodecRead;
  }
  if (own) {
    if ((rc = seekBlock("DLEvent", 221)) == kCodecRead) return rc;
    if (rc == 0 && makerEvents.ReadBlock(in) != 0) return kCodecRead;
  }
  if ((rc = seekBlock("Threshold", 0xFFFF)) == kCodecRead) return rc;
  if (rc == 0 && thresholds.ReadBlock(in) != 0) return kCodecRead;
  if ((rc = seekBlock("DLExtended", 0xFFFF)) == kCodecRead) return rc;
  if (rc == 0 && extended.ReadBlock(in) != 0) return kCodecRead;
  if ((rc = seekBlock("LnkParams", 110)) == kCodecRead) return rc;
  if (rc == 0 && marks.ReadBlock(in, 101) != 0) return kCodecRead;

  if (gen.ToRecord() != 0 || sup.ToRecord(own) != 0 || fxd.ToRecord(LastLoadOrigin) != 0)
    return kCodecNoData;
  // Kept by the caller for another maker's trace only.
  std::memcpy(CTraceObj().GetElement()->General.BuildCondition, gen.BuildCondition, 2);
  // What the record keeps shortened or not at all, kept as the file has it for a later save.
  MakerFileFields& kept = CurrentMakerFields();
  kept.Valid = 1;
  std::memcpy(kept.Language, gen.LanguageCode, 2);
  CopyBoundedText(kept.CableCode, gen.CableCode, sizeof gen.CableCode);
  CopyBoundedText(kept.Comment, gen.Comment, sizeof gen.Comment);
  CopyBoundedText(kept.Instrument, sup.MainframeId, sizeof sup.MainframeId);
  CopyBoundedText(kept.SerialNumber, sup.MainframeSerial, sizeof sup.MainframeSerial);
  CopyBoundedText(kept.ModuleType, sup.ModuleId, sizeof sup.ModuleId);
  CopyBoundedText(kept.ModuleNumber, sup.ModuleSerial, sizeof sup.ModuleSerial);
  CopyBoundedText(kept.SoftwareRevision, sup.SoftwareRevision, sizeof sup.SoftwareRevision);
  CopyBoundedText(kept.Other, sup.OtherInfo, sizeof sup.OtherInfo);
  std::memcpy(kept.DistanceUnit, fxd.DistanceUnits, 2);
  kept.AcqOffset = fxd.AcqOffset;
  kept.AcqOffsetDistance = kept.Valid ? CTraceObj().GetElement()->Parameters.StartValue : 0;  // none in revision 1
  kept.FrontPanelOffset = fxd.FrontPanelOffset;
  kept.ActualWavelength = fxd.ActualWavelength;
  // Other makers' events count from the user offset behind the front panel; the library's own
  // files store them in the samples' frame.
  if (!own) {
    FileFrontPanelTime = FrontPanelTime(fxd.AcqOffset, fxd.FrontPanelOffset);
    KeyEventTimeShift = AddFileTimes(gen.UserOffset, FileFrontPanelTime);
    FileUserOffsetTime = gen.UserOffset;
    FileAcqOffsetTime = fxd.AcqOffset;
    FileFrontPanelOffset = fxd.FrontPanelOffset;
  }
  CTraceObj trace;
  if (!hasPoints) trace.SetNumberOfPoints(16000);

  // The maker's special block, in one of its three forms, decides the origin of an own file.
  uint16_t specialRevision = 0;
  const uint16_t infoRevision = RevisionOf(map, "DLSpecialInfo");
  bool ownBlocks = own;  // the maker's own blocks are taken over
  if (own) {
    if ((rc = seekBlock("DLTivaSpecial", 0xFFFF)) == kCodecRead) return rc;
    if (rc == 0) {
      LastLoadOrigin = kOriginHandheld;
      specialRevision = RevisionOf(map, "DLTivaSpecial");
      if (special.ReadBlock(in, specialRevision == 101 ? 1 : 0) != 0) return kCodecRead;
    } else if ((rc = seekBlock("DLSpecialInfo", 0xFFFF)) != 1) {
      if (rc == kCodecRead) return rc;
      if (infoRevision <= 222) {
        specialRevision = infoRevision;
        if (special.ReadBlock(in, infoRevision) != 0) return kCodecRead;
      }
    } else if ((rc = seekBlock("DLSpecial", 0xFFFF)) != 1) {
      if (rc == kCodecRead) return rc;
      LastLoadOrigin = kOriginOwnOld;
      uint16_t revision = RevisionOf(map, "DLSpecial");
      if (revision == 200 || revision == 210) {
        specialRevision = revision;
        if (special.ReadBlock(in, revision == 200 ? 1 : 2) != 0) return kCodecRead;
      }
    } else {
      LastLoadOrigin = kOriginForeign;
      ownBlocks = false;
    }
  }
  // Another maker's trace keeps its maker's name through later saves; so does a file with the
  // trailer but none of the maker's special blocks.
  if (!ownBlocks) {
    TraceInfoBlock& info = CSupplierObj().GetElement()->Info;
    CopyBoundedText(info.SecondName, sup.SupplierName, sizeof info.SecondName);
    info.SecondName[sizeof info.SecondName - 1] = 0;
  }
  HardwareBlock hardware{};
  if (ownBlocks && specialRevision != 0) {
    if (special.ToRecord(infoRevision == 222) != 0) return kCodecNoData;
    if (infoRevision != 222) ClearSpecialOffsetWords();
    CTraceInfoObj().GetHardwareBlock(&hardware);
  } else {
    ClearSpecialOffsetWords();
    // The distance zero of another maker's trace is where its events count from.
    if (KeyEventTimeShift != 0)
      trace.SetHorizontalOffset(FileTimeToPosition(KeyEventTimeShift, uint32_t(fxd.GroupIndex), false));
  }

  // Samples: the maker's own revision-100 files store them as they are, all others upside down.
  uint16_t pointsRevision = hasPoints ? RevisionOf(map, "DataPts") : 0;
  bool ownOrigin = LastLoadOrigin == kOriginHandheld || LastLoadOrigin == kOriginOwnOld;
  int inverted = -1;
  if (pointsRevision == 101 || pointsRevision == 110 || (pointsRevision <= 100 && !ownOrigin))
    inverted = 1;
  else if (pointsRevision == 100)
    inverted = 0;
  if (inverted >= 0 && points.ToRecord(uint32_t(inverted)) != 0) return kCodecNoData;

  // Before the event times become sample indexes: the sample distance and the events' zero of
  // another maker's file are those that put its reflective events on its reflections; the
  // library's own files get an implausible distance repaired.
  if (own) {
    RepairSampleDistance(LastFileMakerCode == kMakerGnNettest ||
                         extended.CarriedMakerCode() == uint32_t(kMakerGnNettest));
  } else {
    std::vector<int32_t> reflective;
    for (const RevOneKeyEvent& k : keys.Events)
      if (k.EventCodeText[0] == '1' || k.EventCodeText[0] == '2') reflective.push_back(k.PropagationTime);
    ApplyFileFrame(reflective);
  }

  CEventTableObj events;
  CLandmarkObj landmarks;
  events.Clear();
  uint16_t eventCount = 0;
  if (keys.ToRecord(events.GetEvents(), &eventCount, &events) != 0) return kCodecNoData;
  if (ownBlocks &&
      makerEvents.ToRecord(events.GetEvents(), eventCount, RevisionOf(map, "DLEvent") == 221) != 0)
    return kCodecNoData;
  if (LastLoadOrigin != kOriginOwnOld) FileSoftwareRevision = 1.5;
  if (LastFileMakerCode != kMakerGnNettest &&
      marks.ToRecord(&landmarks, &events, LastLoadOrigin) != 0)
    return kCodecNoData;
  if (thresholds.ToRecord(&events) != 0 || extended.ToRecord() != 0) return kCodecNoData;
  if (IsOtherMakerCode(LastFileMakerCode)) {
    SetFileMakerCode(uint32_t(LastFileMakerCode));
    SetAnalysisOriginCode(uint32_t(LastFileMakerCode));
  }

  uint32_t maker = 0;
  GetFileMakerCode(&maker);
  if (own) RepairSampleDistance(maker == kMakerGnNettest);
  if (LastLoadOrigin == kOriginOwnOld && hardware.Bandwidth == 0) RecomputeHardwareDefaults();
  if (LastFileMakerCode != kOriginForeign) LastLoadOrigin = LastFileMakerCode;
  kept.LoadedHorizontalOffset = trace.GetElement()->DataPoints.HorizontalOffset;
  kept.LoadedAverageTime = trace.GetElement()->Parameters.AverageTime;
  kept.LoadedStartValue = trace.GetElement()->Parameters.StartValue;
  kept.LoadedHwWavelength = trace.GetElement()->Hardware.HwWavelength;
  if (path) CSupplierObj().SetFileName(FileNameOf(path));
  trace.SetTraceOrigin(uint16_t(LastLoadOrigin));
  trace.SetFileState(1);
  COrlObj().Prepare();  // a trace without events has no model; the load still succeeds
  return 0;
}

}  // namespace ondrix
