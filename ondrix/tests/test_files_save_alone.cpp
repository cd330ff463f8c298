// A trace's saved bytes depend on that trace alone: not on what another handle loaded, nor on
// the thread that loaded it or that saves.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "test_files_fixture.h"
#include "test_foreign_rev2.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

const char* const kRealFiles[] = {
    "anritsu-cma4500-issue14.sor", "anritsu-mt1000a-0045.sor", "anritsu-mt1000a-1310.sor",
    "anritsu-mt9085.sor",          "emulator-200000-points.sor", "exfo-ftb4-1310.sor",
    "exfo-maxtester730c.sor",      "fibercloud-fc3200-trailing-bytes.sor", "hp-e6000-rev1.sor",
    "noyes-m200-rev1.sor",         "noyes-ofl280-1550.sor",     "optixs-lowdr.sor",
    "wavetek-mts5100-je.sor"};

// Loads every real file present into a handle of its own.
int LoadEveryRealFile() {
  int loaded = 0;
  for (const char* name : kRealFiles) {
    std::string path = RealFile(name);
    if (!Exists(path)) continue;
    int16_t e;
    OTDRHANDLE other = OTDRInitLib(&e);
    if (OTDRLoadTraceIgnoreCRC(other, path.c_str()) == 0) ++loaded;
    OTDRFreeLib(other);
  }
  return loaded;
}

std::vector<uint8_t> Saved(OTDRHANDLE h, const TempDir& dir, int32_t revision) {
  std::string path = dir.File("saved.sor");
  EXPECT_EQ(OTDRSaveTraceWithRevision(h, path.c_str(), revision), 0) << revision;
  return ReadBytes(path);
}

TEST(SaveAlone, BytesDoNotDependOnOtherLoadsOrThreads) {
  TempDir dir;
  int16_t e;
  OTDRHANDLE own = OTDRInitLib(&e);
  FillOwnTrace(own, 4000);
  OTDRHANDLE foreign = OTDRInitLib(&e);
  std::string foreignPath = dir.File("foreign.sor");
  WriteBytes(foreignPath, ForeignRev2().Build());
  ASSERT_EQ(OTDRLoadTrace(foreign, foreignPath.c_str()), 0);

  for (OTDRHANDLE h : {own, foreign}) {
    for (int32_t revision : {200, 0, 1}) {
      // A first save may settle what every save sets in the trace; the second is the reference.
      Saved(h, dir, revision);
      const std::vector<uint8_t> alone = Saved(h, dir, revision);
      ASSERT_FALSE(alone.empty());
      for (const char* name : kRealFiles) {
        std::string path = RealFile(name);
        if (!Exists(path)) continue;
        OTDRHANDLE other = OTDRInitLib(&e);
        ASSERT_EQ(OTDRLoadTraceIgnoreCRC(other, path.c_str()), 0) << name;
        EXPECT_EQ(Saved(h, dir, revision), alone) << name << " " << revision;
        OTDRFreeLib(other);
      }
      // Loads on another thread, then a save there and one here.
      std::vector<uint8_t> there;
      std::thread worker([&] {
        LoadEveryRealFile();
        there = Saved(h, dir, revision);
      });
      worker.join();
      EXPECT_EQ(there, alone) << revision;
      EXPECT_EQ(Saved(h, dir, revision), alone) << revision;
    }
  }
  OTDRFreeAll();
}

}  // namespace
