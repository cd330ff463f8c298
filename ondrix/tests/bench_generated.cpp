// How the scan does on the generated traces of the table: found, missed and extra events, the
// position and loss errors, per class of event. A measure, not a timing.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "test_trace_generator.h"

namespace {

void BM_GeneratedTable(benchmark::State& state) {
  const std::vector<gen::Fibre> table = gen::Table();
  gen::Score total;
  int traces = 0, endsPlaced = 0, ends = 0;
  for (auto _ : state) {
    total = gen::Score{};
    traces = endsPlaced = ends = 0;
    for (const gen::Fibre& f : table) {
      const gen::Run r = gen::ScanAndCompare(f);
      const gen::Score& s = r.score;
      ++traces;
      if (r.trace.endIndex >= 0) {
        ++ends;
        if (s.endFound && s.endError <= r.trace.pulseSamples * f.metresPerSample + 2 * f.metresPerSample)
          ++endsPlaced;
      }
      int found = 0, missed = 0;
      for (int c = 0; c < int(gen::Class::Count); ++c) {
        total.found[c] += s.found[c];
        total.missed[c] += s.missed[c];
        total.visible[c] += s.visible[c];
        total.visibleFound[c] += s.visibleFound[c];
        total.positionError[c] += s.positionError[c];
        total.lossError[c] += s.lossError[c];
        found += s.found[c];
        missed += s.missed[c];
      }
      total.extra += s.extra;
      total.beyondEnd += s.beyondEnd;
      std::printf("%-28s found %3d missed %3d extra %3d behind end %3d  end %s (%.1f m)%s\n", f.name, found,
                  missed, s.extra, s.beyondEnd, s.endFound ? "placed" : "MISSED", s.endError,
                  r.refused ? "  REFUSED" : "");
    }
  }
  std::printf("\n%-20s %6s %6s %8s %8s %10s %10s\n", "class", "found", "missed", "visible", "vis.fnd",
              "pos.err m", "loss.err dB");
  for (int c = 0; c < int(gen::Class::Count); ++c) {
    const int n = total.found[c];
    std::printf("%-20s %6d %6d %8d %8d %10.2f %10.3f\n", gen::ClassName(gen::Class(c)), n, total.missed[c],
                total.visible[c], total.visibleFound[c], n ? total.positionError[c] / n : 0.0,
                n ? total.lossError[c] / n : 0.0);
    const std::string key = gen::ClassName(gen::Class(c));
    state.counters[key + " found"] = n;
    state.counters[key + " missed"] = total.missed[c];
  }
  std::printf("extra %d, behind the end %d, ends placed %d of %d, traces %d\n", total.extra, total.beyondEnd,
              endsPlaced, ends, traces);
  state.counters["extra"] = total.extra;
  state.counters["behind end"] = total.beyondEnd;
  state.counters["ends placed"] = endsPlaced;
}

BENCHMARK(BM_GeneratedTable)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
