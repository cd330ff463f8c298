#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

// A new file beside the target, so that a failed save never replaces a good file.
FILE* CreateTemporary(const std::string& path, std::string* tempPath) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tempPath = path + ".~" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(tempPath->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      FILE* f = fdopen(fd, "wb");
      if (!f) {
        ::close(fd);
        ::unlink(tempPath->c_str());
      }
      return f;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

}  // namespace

int16_t WriteSorRev2(const char* path) {
  CEventTableObj events;
  CLandmarkObj landmarks;
  CTraceObj trace(int16_t(0));
  if (trace.GetNumberOfPoints() == 0) return kCodecNoData;
  if (!path || !*path) return kCodecCreate;
  // An existing file that may not be written stays as it is.
  if (::access(path, F_OK) == 0 && ::access(path, W_OK) != 0) return kCodecCreate;
  std::string tempPath;
  FILE* f = CreateTemporary(path, &tempPath);
  if (!f) return kCodecCreate;
  auto fail = [&]() -> int16_t {
    std::fclose(f);
    std::remove(tempPath.c_str());
    return kCodecWrite;
  };

  if (!IsOtherMakerCode(LastLoadOrigin)) ApplyGeneralDefaults();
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

  ByteWriter file;
  WriteMapRev2(file, BlockDirectory, 11);
  for (const ByteWriter& b : blocks) file.Put(b.Bytes().data(), b.Size());
  RunningCrc = Crc16Over(file.Bytes().data(), static_cast<uint32_t>(file.Size()), RunningCrc);
  file.Put("Cksum", 6);
  file.Put(RunningCrc);

  if (std::fwrite(file.Bytes().data(), file.Size(), 1, f) != 1 || std::fflush(f) != 0) return fail();
  if (std::fclose(f) != 0) {
    std::remove(tempPath.c_str());
    return kCodecWrite;
  }
  if (std::rename(tempPath.c_str(), path) != 0) {
    std::remove(tempPath.c_str());
    return kCodecWrite;
  }
  trace.SetFileState(1);
  return 0;
}

}  // namespace ondrix
