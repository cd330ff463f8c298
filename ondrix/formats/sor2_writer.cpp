#include <cstdio>
#include <cstring>
#include <string>

#include "codec.h"
#include "crc16.h"
#include "maker_blocks.h"
#include "sor2.h"

namespace ondrix {
namespace {

constexpr const char* kBlockNames[11] = {"GenParams", "SupParams",  "FxdParams",    "DataPts",
                                         "KeyEvents", "LnkParams",  "OVEvent",      "Threshold",
                                         "DLExtended", "OVSpecialInfo", "Cksum"};

}  // namespace

int16_t WriteSorRev2(const char* path) {
  CEventTableObj events;
  CLandmarkObj landmarks;
  CTraceObj trace(int16_t(0));
  if (trace.GetNumberOfPoints() == 0) return kCodecNoData;
  SaveTarget target;
  FILE* f = CreateTemporaryBeside(path, &target);
  if (!f) return kCodecCreate;
  auto fail = [&]() { return DiscardTemporary(f, target, kCodecWrite); };

  // Another maker's trace keeps its general block (fibre type, build condition); the origin is
  // the saved trace's own, not that of whatever file was loaded last.
  if (!IsForeignOrigin(trace.GetTraceOrigin())) ApplyGeneralDefaults();
  std::memset(BlockDirectory, 0, sizeof BlockDirectory);
  for (int i = 0; i < 11; ++i) {
    std::strcpy(BlockDirectory[i].Name, kBlockNames[i]);
    BlockDirectory[i].Revision = 200;
  }
  BlockDirectory[10].Size = 8;
  RunningCrc = 0xFFFF;

  // Every block is built before the first byte is written: the Map needs their sizes.
  ByteWriter blocks[10];
  if (WriteGenParamsRev2(blocks[0]) || WriteSupParamsRev2(blocks[1]) ||
      WriteFxdParamsRev2(blocks[2]) || WriteDataPtsRev2(blocks[3]) ||
      WriteKeyEventsRev2(blocks[4], &events) || WriteLnkParamsRev2(blocks[5], &landmarks, &events) ||
      WriteMakerEventsRev2(blocks[6], &events) || WriteThresholdRev2(blocks[7]))
    return fail();
  ExtendedFileBlock extended;
  if (extended.FromRecord() != 0) return fail();
  extended.Build(blocks[8], 0);
  if (WriteSpecialInfoRev2(blocks[9]) != 0) return fail();
  for (int i = 0; i < 10; ++i) BlockDirectory[i].Size = static_cast<uint32_t>(blocks[i].Size());

  // A block without bytes (no events, no landmarks) is left out of the Map: standard readers
  // refuse an entry of size 0.
  MapEntry listed[11];
  int16_t count = 0;
  for (int i = 0; i < 11; ++i)
    if (BlockDirectory[i].Size != 0) listed[count++] = BlockDirectory[i];
  ByteWriter file;
  WriteMapRev2(file, listed, count);
  for (const ByteWriter& b : blocks) file.Put(b.Bytes().data(), b.Size());
  // The checksum covers everything before it, the checksum block's name included.
  file.Put("Cksum", 6);
  RunningCrc = Crc16Over(file.Bytes().data(), static_cast<uint32_t>(file.Size()), RunningCrc);
  file.Put(RunningCrc);

  if (WriteBytes(f, file) != 0) return fail();
  if (CommitTemporary(f, target) != 0) return kCodecWrite;
  trace.SetFileState(1);
  return 0;
}

}  // namespace ondrix
