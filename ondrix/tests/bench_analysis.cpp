// Cost of a whole scan (preparation, detection, event records, measurement) by trace length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "analysis/analysis.h"
#include "ondrix.h"
#include "test_analysis_synth.h"

namespace {

void BM_ScanTrace(benchmark::State& state) {
  synth::Setup s;
  s.points = int32_t(state.range(0));
  s.sampleDistance = 250000;  // 131 km at 524,288 points
  s.attenuation = 0.2;
  s.startLevel = 45000;
  // A few events spread over the fibre, all above the noise.
  for (int k = 1; k <= 8; ++k) {
    const int32_t at = int32_t(int64_t(s.points) * k / 10);
    if (k % 3 == 0) s.features.push_back({synth::Kind::Reflection, at, 8000});
    else s.features.push_back({synth::Kind::Loss, at, 400});
  }
  s.features.push_back({synth::Kind::End, int32_t(int64_t(s.points) * 95 / 100), 0});
  synth::Trace t;
  t.Load(s);
  for (auto _ : state) {
    t.Bind();
    if (ondrix::BeginTraceScan() == 0) ondrix::FinishTraceScan();
    benchmark::DoNotOptimize(t.Element().DataPoints.NumberOfEvents);
  }
  state.counters["events"] = t.Element().DataPoints.NumberOfEvents;
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_ScanTrace)->Arg(16384)->Arg(65536)->Arg(262144)->Arg(524288)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Files of 200,000 points: a normal trace and a damaged one whose constants ask for windows of
// tens of thousands of samples; both must scan in time linear in the points.
// A scan slower than `limitMs` on average marks the run as failed.
void ScanFile(benchmark::State& state, const char* relative, double limitMs) {
  const std::string path = std::string(OTDR_TESTDATA_DIR) + "/" + relative;
  int16_t error = 0;
  OTDRHANDLE h = OTDRInitLib(&error);
  if (!h || OTDRLoadTraceIgnoreCRC(h, path.c_str()) != 0) {
    state.SkipWithError(("cannot load " + path).c_str());
    if (h) OTDRFreeLib(h);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(OTDRScanTrace(h, nullptr));
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                    double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  if (ms > limitMs) state.SkipWithError(("a scan took " + std::to_string(ms) + " ms").c_str());
  state.counters["points"] = OTDRGetNumberOfPoints(h);
  state.counters["events"] = OTDRGetNumberOfEvents(h);
  OTDRFreeLib(h);
}

void BM_ScanNormalFile200000(benchmark::State& state) { ScanFile(state, "sor/emulator-200000-points.sor", 250); }
void BM_ScanDamagedFile200000(benchmark::State& state) { ScanFile(state, "crafted/slow-scan-200000.sor", 250); }
BENCHMARK(BM_ScanNormalFile200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanDamagedFile200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
