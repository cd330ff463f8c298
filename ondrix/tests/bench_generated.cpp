// How the scan does on the generated traces of the table: found, missed and extra events, the
// position and loss errors, per class of event. A measure, not a timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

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
      total.wrongKind += s.wrongKind;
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
  std::printf("extra %d, of the wrong kind %d, behind the end %d, ends placed %d of %d, traces %d\n", total.extra,
              total.wrongKind, total.beyondEnd, endsPlaced, ends, traces);
  state.counters["extra"] = total.extra;
  state.counters["wrong kind"] = total.wrongKind;
  state.counters["behind end"] = total.beyondEnd;
  state.counters["ends placed"] = endsPlaced;
}

BENCHMARK(BM_GeneratedTable)->Iterations(1)->Unit(benchmark::kMillisecond);

// Random fibres as instruments record them, none of them tuned for: pulse, sampling, dynamic
// range, saturation, spikes, events and the end drawn per trace. Each trace the scan gets wrong
// is listed with what it got wrong.
gen::Fibre RandomFibre(gen::Random& r, int k, std::vector<std::string>& names, bool wandering,
                       bool clippedFloor) {
  static const uint16_t pulses[] = {3, 5, 10, 20, 30, 50, 100, 300, 500, 1000, 2500, 5000, 10000, 20000};
  static const uint16_t waves[] = {850, 1310, 1550, 1625};
  auto pick = [&](double lo, double hi) { return lo + (hi - lo) * r.Uniform(); };
  gen::Fibre f{};
  f.pulseNs = pulses[int(r.Uniform() * 14) % 14];
  f.wavelength = f.pulseNs <= 5 ? 850 : waves[1 + int(r.Uniform() * 3) % 3];
  const double pulseM = f.pulseNs * gen::MetresPerNs();
  // 2 to 60 samples per pulse, 0.05 to 50 m per sample
  f.metresPerSample = std::clamp(pulseM / std::exp(pick(std::log(2.0), std::log(60.0))), 0.05, 50.0);
  const double att = gen::AttenuationOf(f.wavelength);
  f.dynamicDb = pick(12, 34);
  // The fibre ends before its backscatter sinks to 2-8 dB over the noise, in at most 500,000 points.
  const double reach = std::max((f.dynamicDb - pick(2, 8)) / att * 1000.0 / 2.0, 20 * pulseM);
  double length = std::min(reach * pick(0.3, 1.0), 400000.0 * f.metresPerSample);
  length = std::max(length, 30 * pulseM);
  f.points = int32_t(std::min(500000.0, length / f.metresPerSample * pick(1.1, 2.0)));
  f.points = std::max(f.points, 1000);
  f.frontReflection = true;
  f.spikesPerKSample = r.Uniform() < 0.3 ? pick(1, 30) : 0;
  f.saturationDb = r.Uniform() < 0.3 ? pick(3, 10) : 99;
  f.seed = 1000 + k;
  // Noise that wanders over 0.5 to 50 samples on seven traces in ten, as most instruments' does:
  // drawn apart from the rest, so that the fibres are those of white noise.
  gen::Random wander(f.seed * 7919 + 17);
  if (wandering && wander.Uniform() < 0.7)
    f.noiseTauSamples = std::exp(std::log(0.5) + (std::log(50.0) - std::log(0.5)) * wander.Uniform());
  f.clippedFloor = clippedFloor;
  const int count = int(pick(1, 10));
  double at = 6 * pulseM + pick(0, 0.1) * length;
  for (int e = 0; e < count && at < length - 6 * pulseM; ++e) {
    const double u = r.Uniform();
    if (u < 0.6) f.items.push_back({gen::Class::Splice, at, pick(0.05, 1.0), 0});
    else if (u < 0.75) f.items.push_back({gen::Class::Gain, at, pick(0.05, 0.4), 0});
    else f.items.push_back({gen::Class::Reflection, at, pick(0.1, 1.0), pick(30, 60)});
    at += std::max(8 * pulseM, pick(0.02, 0.3) * length);
  }
  // The end stays at least 4 dB above the noise, where an end can be told from it.
  double lost = 0;
  for (size_t e = 0; e < f.items.size(); ++e) {
    const gen::Item& it = f.items[e];
    if (f.dynamicDb - att * it.metres / 1000.0 - lost < 4.0 + 6 * pulseM * att / 1000.0) {
      f.items.resize(e);
      break;
    }
    lost += it.cls == gen::Class::Gain ? -it.lossDb : it.lossDb;
  }
  length = std::min(length, (f.dynamicDb - 4.0 - lost) / att * 1000.0);
  if (!f.items.empty()) length = std::max(length, f.items.back().metres + 6 * pulseM);
  if (r.Uniform() < 0.6) f.items.push_back({gen::Class::ReflectiveEnd, length, 0, pick(14, 45)});
  else f.items.push_back({gen::Class::NonReflectiveEnd, length, 0, 0});
  char name[96];
  std::snprintf(name, sizeof name, "r%03d-%uns-%.2fm-%udB-%dpts", k, f.pulseNs, f.metresPerSample,
                unsigned(f.dynamicDb), f.points);
  names.push_back(name);
  return f;
}

void BM_GeneratedRandom(benchmark::State& state) {
  gen::Random r(20261215);
  std::vector<std::string> names;
  std::vector<gen::Fibre> table;
  const int n = int(state.range(0));
  names.reserve(size_t(n));
  for (int k = 0; k < n; ++k) table.push_back(RandomFibre(r, k, names, state.range(1) != 0, state.range(1) == 2));
  for (int k = 0; k < n; ++k) table[size_t(k)].name = names[size_t(k)].c_str();
  int visible = 0, visibleFound = 0, extra = 0, behind = 0, ends = 0, endsPlaced = 0, wrongKind = 0;
  for (auto _ : state) {
    for (const gen::Fibre& f : table) {
      const gen::Run run = gen::ScanAndCompare(f);
      const gen::Score& s = run.score;
      int v = 0, vf = 0;
      for (int c = 0; c < int(gen::Class::Count); ++c) v += s.visible[c], vf += s.visibleFound[c];
      visible += v, visibleFound += vf, extra += s.extra, behind += s.beyondEnd, wrongKind += s.wrongKind;
      bool placed = false;
      if (run.trace.endIndex >= 0) {
        ++ends;
        placed = s.endFound && s.endError <= run.trace.pulseSamples * f.metresPerSample + 2 * f.metresPerSample;
        endsPlaced += placed;
      }
      if (vf < v || s.extra || s.wrongKind || (run.trace.endIndex >= 0 && !placed) || run.refused) {
        std::printf("%-36s visible %2d found %2d extra %2d end %s %.1f m%s\n", f.name, v, vf, s.extra,
                    placed ? "ok" : "BAD", s.endError, run.refused ? " REFUSED" : "");
        for (const std::string& note : s.notes) std::printf("      %s\n", note.c_str());
      }
    }
  }
  std::printf("random: visible %d found %d, extra %d, behind end %d, ends placed %d of %d, wrong kind %d\n",
              visible, visibleFound, extra, behind, endsPlaced, ends, wrongKind);
  state.counters["visible"] = visible;
  state.counters["found"] = visibleFound;
  state.counters["extra"] = extra;
  state.counters["wrong kind"] = wrongKind;
  state.counters["behind end"] = behind;
  state.counters["ends placed"] = endsPlaced;
}

// Second argument 1: the noise of most traces wanders over several samples; 2: besides, the
// instrument writes every sample at or below zero power as its floor value.
BENCHMARK(BM_GeneratedRandom)->Args({200, 0})->Args({200, 1})->Args({200, 2})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
