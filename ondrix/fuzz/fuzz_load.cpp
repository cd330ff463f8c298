// libFuzzer target: a trace file held in memory goes through the load path of the exports
// (dispatch, checksum test, Map, every block reader, take-over into the record).
//
// At start-up it writes seeds the real files do not cover into the first corpus folder given:
// own files of revision 2 and of both revision-1 layouts, and a bench instrument's native file.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/handles.h"
#include "core/views.h"
#include "formats/codec.h"
#include "ondrix.h"
#include "tests/test_bench_fixture.h"
#include "tests/test_own_trace.h"

using namespace ondrix;

namespace {

void WriteSeed(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

void WriteSeeds(const std::string& folder) {
  int16_t error;
  OTDRHANDLE h = OTDRInitLib(&error);
  if (ondrix_test::BuildOwnTrace(h, 3000)) {
    for (int16_t revision : {int16_t(200), int16_t(0), int16_t(1)}) {
      std::string name = folder + "/seed-own-" + std::to_string(revision) + ".sor";
      OTDRSaveTraceWithRevision(h, name.c_str(), revision);
    }
  }
  OTDRFreeLib(h);
  WriteSeed(folder + "/seed-bench.trc", ondrix_test::BenchFixture().Sealed());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    const char* arg = (*argv)[i];
    struct stat st {};
    if (arg[0] != '-' && stat(arg, &st) == 0 && S_ISDIR(st.st_mode)) {
      WriteSeeds(arg);
      break;
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static OTDRHANDLE handle = [] {
    int16_t error;
    return OTDRInitLib(&error);
  }();
  TraceRecord* record = LookupHandle(handle);
  // Both checksum paths; the second load also meets whatever the first one left.
  for (uint32_t ignoreCRC : {0u, 1u}) {
    CDataObj bind(record);
    CTraceFileObj codec;
    codec.LoadTraceBuffer(data, size, "fuzz.sor", ignoreCRC);
    bind.SelectElement(0);
    const DataPointsHeader& dp = record->Element.DataPoints;
    if (dp.NumberOfPoints > kMaxPoints || dp.NumberOfEvents > kMaxEvents ||
        dp.NumberOfLandmarks > kMaxLandmarks)
      __builtin_trap();
  }
  // Whatever loaded is analysed again, as the user's scan command does with any opened file.
  if (std::getenv("FUZZ_SCAN")) {
    auto table = std::make_unique<OtdrEventTable>();
    OTDRScanTrace(handle, table.get());
  }
  return 0;
}
