/*
 * Saves the current trace as a revision-1 file. Each block object takes its values from the record
 * and is built into memory, and its size goes into a list of Map entries in the same order. The
 * Map is built from that list, the checksum is run over the finished bytes, and only then is
 * everything written to a temporary file that replaces the target at the end. Flag 0 gives the
 * layout with block names.
 */
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "codec.h"
#include "crc16.h"
#include "maker_blocks.h"
#include "rev1_maker.h"
#include "sor1.h"
#include "sor1_blocks.h"
#include "own_records_block.h"

namespace ondrix {

int16_t WriteSorRev1(const char* path, int32_t flag) {
  CTraceObj trace;
  CEventTableObj events;
  CLandmarkObj landmarks;
  if (trace.GetNumberOfPoints() == 0) return kCodecNoData;
  SaveTarget target;
  // From here on an early return has to go through DiscardTemporary, as the build and write
  // failures below do.
  FILE* f = CreateTemporaryBeside(path, &target);
  if (!f) return kCodecCreate;

  // Every block is converted and built before the first byte is written: the Map needs their
  // sizes and the checksum block their bytes.
  const bool named = flag == 0;
  const uint16_t standard = named ? 110 : 101;
  struct BlockBytes {
    MapEntry entry;
    ByteWriter bytes;
  };
  std::vector<BlockBytes> blocks;
  // The order of the add calls is the order of the blocks in the file and in the Map. The size is
  // measured on the built bytes, so it includes whatever Build adds for the flag.
  auto add = [&](RevOneBlock name, uint16_t revision, auto& holder) {
    BlockBytes p{};
    std::strcpy(p.entry.Name, RevOneBlockNameTable[name]);
    p.entry.Revision = revision;
    holder.Build(p.bytes, flag);
    p.entry.Size = uint32_t(p.bytes.Size());
    blocks.push_back(std::move(p));
  };
  // Failures of required blocks are only collected here; the one test after the Map is built
  // covers them all.
  bool failed = false;
  RevOneGenParamsBlock gen;
  failed |= gen.FromRecord() != 0;
  add(kRevOneGenParams, standard, gen);
  RevOneSupParamsBlock sup;
  failed |= sup.FromRecord(int32_t(CTraceObj().GetTraceOrigin())) != 0;
  add(kRevOneSupParams, standard, sup);
  RevOneFxdParamsBlock fxd;
  failed |= fxd.FromRecord() != 0;
  add(kRevOneFxdParams, standard, fxd);
  // Samples, events, landmarks and the maker's event block are left out when there are none.
  RevOneDataPtsBlock points;
  if (points.FromRecord() == 0) add(kRevOneDataPts, standard, points);
  RevOneKeyEventsBlock keys;
  if (keys.FromRecord(&events, flag) == 0) add(kRevOneKeyEvents, standard, keys);
  RevOneLnkParamsBlock marks;
  if (marks.FromRecord(&landmarks) == 0) add(kRevOneLnkParams, standard, marks);
  EventFileBlock makerEvents;
  if (makerEvents.FromRecord() == 0) add(kRevOneDLEvent, 221, makerEvents);
  ThresholdFileBlock thresholds;
  failed |= thresholds.FromRecord(&events) != 0;
  add(kRevOneThreshold, 100, thresholds);
  ExtendedFileBlock extended;
  failed |= extended.FromRecord() != 0;
  add(kRevOneDLExtended, 100, extended);
  SpecialInfoFileBlock special;
  failed |= special.FromRecord() != 0;
  add(kRevOneDLSpecialInfo, 222, special);

  std::vector<MapEntry> entries;
  for (const BlockBytes& p : blocks) entries.push_back(p.entry);
  MapEntry checksumEntry{};
  std::strcpy(checksumEntry.Name, RevOneBlockNameTable[kRevOneCksum]);
  checksumEntry.Revision = named ? 110 : 100;
  // The name takes 5 characters and a terminator, 6 bytes, in front of the 2-byte checksum.
  checksumEntry.Size = named ? 2 + 6 : 2;
  entries.push_back(checksumEntry);
  RevOneMapBlock map;
  failed |= map.Build(entries.data(), uint16_t(entries.size())) != 0;
  if (failed) return DiscardTemporary(f, target, kCodecBlockBuild);
  // The layout must be chosen before the Map is built into head, because the checksum runs over
  // those bytes.
  if (named) map.UseNamedLayout();
  ByteWriter head;
  map.Build(head, flag);

  // Dry run: the CRC of every byte in front of the checksum word, the name "Cksum" excepted,
  // which the checksum block chains itself.
  uint16_t crc = Crc16Over(head.Bytes().data(), uint32_t(head.Size()), 0xFFFF);
  // Each result seeds the next call, so this loop must visit the blocks in the order in which they
  // are written below.
  for (const BlockBytes& p : blocks) crc = Crc16Over(p.bytes.Bytes().data(), uint32_t(p.bytes.Size()), crc);
  RawChecksumBlock checksum;
  checksum.SetChecksum(crc);

  int16_t rc = WriteBytes(f, head);
  for (const BlockBytes& p : blocks)
    if (rc == 0) rc = WriteBytes(f, p.bytes);
  if (rc == 0) rc = checksum.WriteBlock(f, uint32_t(flag));
  if (rc != 0) return DiscardTemporary(f, target, kCodecWrite);
  if (CommitTemporary(f, target) != 0) return kCodecWrite;
  // Reached only after the temporary file has taken the target's place, so a failed save leaves
  // the trace's file state as it was.
  trace.SetFileState(1);
  return 0;
}

}  // namespace ondrix
