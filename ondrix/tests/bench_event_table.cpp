// Replacing the whole event table of a long trace: every stored event re-measures the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ondrix.h"

namespace {

constexpr uint32_t kPoints = 524288;
constexpr int kEvents = 200;
constexpr int32_t kSpacing = 2600;  // samples between events
constexpr int32_t kMillimetres = 500;  // per sample

// 0.5 m per sample (262 km), 0.125 dB/km of fibre and a 0.02 dB splice every 1.3 km (every fifth
// one a reflection). 0 when the trace cannot be set up.
OTDRHANDLE LongTrace() {
  std::vector<uint16_t> s(kPoints);
  for (uint32_t i = 0; i < kPoints; ++i) {
    // The cap at kEvents stops a 201st step at sample 522600, for which the table holds no event.
    // The level stays inside 16 bits: the last sample is 50000 - 32767 - 4000 = 13233.
    int32_t level = 50000 - int32_t(i / 16) - 20 * std::min<int32_t>(int32_t(i) / kSpacing, kEvents);
    s[i] = uint16_t(level);
  }
  // Peaks of one sample at events 1, 6, 11 and so on, the same ones TwoHundredEvents marks
  // reflective with its zero-based k % 5 == 0. The peak sits one sample behind the step, where the
  // third reflectance marker points.
  for (int k = 1; k <= kEvents; k += 5) s[k * kSpacing + 1] += 6000;
  int16_t error = 0;
  OTDRHANDLE h = OTDRInitLib(&error);
  if (!h || OTDRSetTrace(h, s.data(), kPoints) != 0) return 0;
  OtdrParameters p{};
  p.StopValue = int32_t(kPoints - 1) * kMillimetres;
  p.RefrIndex = 146800;
  p.ScatterCoeff = 50000;
  p.MaxSamples = 64000;
  p.PulseWidth = 1000;
  p.WaveLength = 1550;
  p.Optimization = 1;
  p.MeasureMode = 16;
  p.AutoMeas = 1;
  p.SampleDistance = kMillimetres * 1000;
  if (OTDRSetParameters(h, &p) != 0) return 0;
  OtdrHardwareInfo hw{};
  // Reading the stored values first keeps the other hardware fields as they are when the struct is
  // written back.
  OTDRGetHardwareInfo(h, &hw);
  hw.NoiseFloor = 5000;
  hw.Bandwidth = 1000;
  if (OTDRSetHardwareInfo(h, &hw) != 0) return 0;
  return h;
}

std::unique_ptr<OtdrEventTable> TwoHundredEvents() {
  auto t = std::make_unique<OtdrEventTable>();
  for (int k = 0; k < kEvents; ++k) {
    const int32_t s = (k + 1) * kSpacing;
    OtdrEventTableElement& e = t->Entries[k];
    e.Type = (k % 5 == 0) ? OTDR_TYPE_REFLECTIVE : OTDR_TYPE_NON_REFLECTIVE;
    e.SampleIndex = s;
    e.Position = s * kMillimetres;
    // With 2600 samples between events the outer markers of neighbours do not cross: those of
    // event 1 end at 3800, those of event 2 begin at 4000. The last one, 520000 + 1200, still lies
    // inside the 524288 points.
    const int32_t splice[4] = {s - 1200, s - 10, s + 10, s + 1200};
    for (int m = 0; m < 4; ++m) e.SpliceMarkers[m] = splice[m] * kMillimetres;
    const int32_t refl[3] = {s - 1200, s - 10, s + 1};
    for (int m = 0; m < 3; ++m) e.ReflectanceMarkers[m] = refl[m] * kMillimetres;
  }
  t->NumEntries = kEvents;
  return t;
}

void BM_SetEventTable200On524288(benchmark::State& state) {
  OTDRHANDLE h = LongTrace();
  if (!h) {
    state.SkipWithError("trace not set up");
    return;
  }
  auto table = TwoHundredEvents();
  for (auto _ : state) {
    benchmark::DoNotOptimize(OTDRSetEventTable(h, table.get()));
  }
  // The loop does not look at the return value, so the count shows whether the whole table was
  // stored.
  if (OTDRGetNumberOfEvents(h) != kEvents) state.SkipWithError("events were lost");
  OTDRFreeLib(h);
}
BENCHMARK(BM_SetEventTable200On524288)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
