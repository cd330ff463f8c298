// Loading the 200,000-point trace file against only reading it and computing its CRC.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/crc16.h"
#include "ondrix.h"

namespace {

// A copy of the file with a valid checksum in a temporary folder, so the load runs to the end.
std::string SealedCopy() {
  // The path is kept for the whole process, so both benchmarks and the clean-up in main share one
  // copy. A missing source file leaves it empty, and the next call tries again.
  static std::string copy;
  if (!copy.empty()) return copy;
  std::string src = std::string(OTDR_TESTDATA_DIR) + "/sor/emulator-200000-points.sor";
  FILE* f = std::fopen(src.c_str(), "rb");
  if (!f) return {};
  std::vector<uint8_t> b;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
  std::fclose(f);
  // The checksum covers everything but the last two bytes, which then take it low byte first:
  // 0x1234 is stored as 34 12.
  uint16_t crc = ondrix::Crc16Over(b.data(), uint32_t(b.size() - 2), 0xFFFF);
  b[b.size() - 2] = uint8_t(crc);
  b[b.size() - 1] = uint8_t(crc >> 8);
  // mkdtemp writes the folder's name over the X characters, so this has to be a writable array.
  char dir[] = "/tmp/ondrix-bench-XXXXXX";
  if (!mkdtemp(dir)) return {};
  copy = std::string(dir) + "/emulator.sor";
  FILE* out = std::fopen(copy.c_str(), "wb");
  std::fwrite(b.data(), b.size(), 1, out);
  std::fclose(out);
  return copy;
}

void BM_ReadAndCrc(benchmark::State& state) {
  std::string path = SealedCopy();
  if (path.empty()) {
    state.SkipWithError("emulator-200000-points.sor absent");
    return;
  }
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::vector<uint8_t> b(static_cast<size_t>(size));
    size_t got = std::fread(b.data(), 1, b.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(ondrix::Crc16Over(b.data(), uint32_t(got - 2), 0xFFFF));
  }
}
BENCHMARK(BM_ReadAndCrc)->Unit(benchmark::kMicrosecond);

void BM_LoadTrace(benchmark::State& state) {
  std::string path = SealedCopy();
  if (path.empty()) {
    state.SkipWithError("emulator-200000-points.sor absent");
    return;
  }
  int16_t e;
  OTDRHANDLE h = OTDRInitLib(&e);
  for (auto _ : state) {
    // This load tests the checksum, hence the sealed copy. One handle serves all rounds, so each
    // load after the first meets a trace already held.
    if (OTDRLoadTrace(h, path.c_str()) != 0) {
      state.SkipWithError("load failed");
      break;
    }
  }
  OTDRFreeLib(h);
}
BENCHMARK(BM_LoadTrace)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // If no benchmark has made the copy, this call makes it only to delete it. The file goes first
  // because rmdir takes only an empty folder.
  std::string copy = SealedCopy();
  if (!copy.empty()) {
    std::remove(copy.c_str());
    rmdir(copy.substr(0, copy.rfind('/')).c_str());
  }
  return 0;
}
