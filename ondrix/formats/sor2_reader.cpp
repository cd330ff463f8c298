#include <cstdlib>
#include <cstring>

#include "analysis/orl.h"
#include "codec.h"
#include "core/handles.h"
#include "crc16.h"
#include "maker_blocks.h"
#include "sor2.h"
#include "own_records_block.h"

namespace ondrix {
int16_t ReadSorRev2Buffer(const uint8_t* data, size_t size, const char* path, uint32_t ignoreCRC) {
  ResetLoadState();
  COrlObj::InvalidateModel();

  // Checksum: SR-4731 files cover all but the stored value itself, started at 0xFFFF or, from
  // some makers, at 0; the library's earlier files all but the "Cksum" block.
  // A file whose Map cannot be read, or that is shorter than the blocks its Map lists, cannot
  // be loaded whatever its checksum says.
  {
    ByteReader head(data, size);
    MapHeader probe{};
    MapEntry listed[kMapEntries] = {};
    if (ReadMapRev2(head, &probe, listed) != 0 || MapExtent(&probe, listed) > size) return kCodecRead;
  }
  if (!ignoreCRC && !StoredChecksumAccepted(data, size, true)) return kCodecChecksum;

  // The library's trailer marks a file it wrote, whatever the trace's origin.
  bool own = false;
  if (size >= 16) {
    uint32_t magic;
    std::memcpy(&magic, data + size - 16, 4);
    if (magic == kRevisionTwoMagic) {
      uint16_t origin;
      std::memcpy(&origin, data + size - 12, 2);
      LastLoadOrigin = TrailerOriginCode(origin);
      own = true;
    }
  }

  ForeignFileLoad = !own;
  ByteReader in(data, size);
  MapHeader header{};
  MapEntry entries[kMapEntries] = {};
  if (ReadMapRev2(in, &header, entries) != 0) return kCodecRead;

  // The library's earlier files: an own file whose Map counts only the blocks after it and whose
  // general block begins with the three-byte language code "EN" and a zero byte.
  if (own && !MapCountsItself(&header, entries)) {
    int64_t gen = MapBlockOffset("GenParams", &header, entries);
    FileLegacyLayout = gen >= 0 && uint64_t(gen) + 13 <= size && data[gen + 12] == 0;
  }

  ResetTraceForLoad();
  CEventTableObj events;
  CLandmarkObj landmarks;

  // Offset of an admitted block, -1 when absent or too new, -2 when it reaches beyond the file.
  auto locate = [&](const char* name, uint16_t maxRevision, bool zeroRevisionAbsent) -> int64_t {
    int64_t off = MapBlockOffset(name, &header, entries);
    if (off < 0) return -1;
    uint16_t rev = MapBlockRevision(name, &header, entries);
    if (rev > maxRevision || (zeroRevisionAbsent && rev == 0)) return -1;
    if (off + int64_t(MapBlockSize(name, &header, entries)) > int64_t(size)) return -2;
    return off;
  };
  using Reader = int16_t (*)(ByteReader&);
  auto readRequired = [&](const char* name, Reader read) -> int16_t {
    int64_t off = locate(name, 299, false);
    if (off == -1) return kCodecMissingBlock;
    if (off < 0) return kCodecRead;
    in.Seek(static_cast<size_t>(off));
    return read(in) != 0 ? kCodecRead : 0;
  };

  int16_t rc;
  if ((rc = readRequired("SupParams", ReadSupParamsRev2)) != 0) return rc;
  if ((rc = readRequired("FxdParams", ReadFxdParamsRev2)) != 0) return rc;
  if ((rc = readRequired("GenParams", ReadGenParamsRev2)) != 0) return rc;

  CTraceObj trace(int16_t(0));
  int64_t off = locate("DataPts", 299, false);
  if (off == -2) return kCodecRead;
  if (off >= 0) {
    in.Seek(static_cast<size_t>(off));
    if (ReadDataPtsRev2(in) != 0) return kCodecRead;
  } else {
    trace.SetNumberOfPoints(16000);
  }
  // The key events are read from their block alone: a count that claims more than the block
  // holds refuses the file.
  off = locate("KeyEvents", 299, false);
  if (off == -2) return kCodecRead;
  ByteReader keyBlock(off >= 0 ? data + off : data, off >= 0 ? MapBlockSize("KeyEvents", &header, entries) : 0);
  // Before the event times become sample indexes: the sample distance and the events' zero of
  // another maker's file are those that put its reflective events on its reflections; the
  // library's own files carry their own and get an implausible distance repaired.
  if (own)
    RepairSampleDistance(false);
  else
    ApplyFileFrame(off >= 0 ? ReflectiveEventTimesRev2(keyBlock) : std::vector<int32_t>());

  events.Clear();
  uint16_t keyEvents = 0;
  if (off >= 0) {
    keyBlock.Seek(0);
    if (ReadKeyEventsRev2(keyBlock, &keyEvents, &events) != 0) return kCodecRead;
  }

  if (own) {
    off = locate("OVEvent", 200, false);
    if (off == -2) return kCodecRead;
    if (off >= 0) {
      in.Seek(static_cast<size_t>(off));
      if (ReadMakerEventsRev2(in, events.GetEvents(), keyEvents) != 0) return kCodecRead;
    }
    off = locate("Threshold", 0xFFFF, true);
    if (off == -2) return kCodecRead;
    if (off >= 0) {
      in.Seek(static_cast<size_t>(off));
      if (ReadThresholdRev2(in) != 0) return kCodecRead;
    }
    off = locate("OVSpecialInfo", 200, false);
    if (off == -2) return kCodecRead;
    if (off >= 0) {
      in.Seek(static_cast<size_t>(off));
      if (ReadSpecialInfoRev2(in) != 0) return kCodecRead;
    }
    off = locate("DLExtended", 0xFFFF, false);
    if (off == -2) return kCodecRead;
    if (off >= 0) {
      in.Seek(static_cast<size_t>(off));
      ExtendedFileBlock extended;
      if (extended.ReadBlock(in) != 0) return kCodecRead;
      if (extended.ToRecord() != 0) return kCodecNoData;
    }
  }

  off = locate("LnkParams", 299, false);
  if (off == -2) return kCodecRead;
  if (off >= 0) {
    in.Seek(static_cast<size_t>(off));
    if (ReadLnkParamsRev2(in, &landmarks, &events) != 0) return kCodecRead;
  }

  if (own) RepairSampleDistance(false);  // also where the own blocks brought one back

  // What the trace holds of the fields a save gives back as the file had them.
  MakerFileFields& kept = CurrentMakerFields();
  kept.LoadedHorizontalOffset = trace.GetElement()->DataPoints.HorizontalOffset;
  kept.LoadedAverageTime = trace.GetElement()->Parameters.AverageTime;
  kept.LoadedStartValue = trace.GetElement()->Parameters.StartValue;
  kept.LoadedHwWavelength = trace.GetElement()->Hardware.HwWavelength;
  if (path) CSupplierObj(int16_t(0)).SetFileName(FileNameOf(path));
  trace.SetTraceOrigin(static_cast<uint16_t>(LastLoadOrigin));
  trace.SetFileState(1);
  COrlObj().Prepare();  // a trace without events has no model; the load still succeeds
  return 0;
}

}  // namespace ondrix
