// Cost of a whole scan (preparation, detection, event records, measurement) by trace length.
#include <benchmark/benchmark.h>

#include "analysis/analysis.h"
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

}  // namespace

BENCHMARK_MAIN();
