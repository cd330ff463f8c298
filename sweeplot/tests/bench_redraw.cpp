// Redraw cost of the plot: a full repaint of an offscreen control, 1280 x 450, with many traces of
// many points, drawn as lines (BM_Redraw/<traces>/<points>) or as dots (BM_RedrawDotted).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <clocale>
#include <cmath>
#include <memory>
#include <vector>

#include "ondrix.h"
#include "sweeplot/sweeplot_ctrl.h"

namespace {

QApplication* App() {
  static int argc = 1;
  static char name[] = "sweeplot_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return a;
  }();
  return app;
}

// A 40 km fibre: backscatter falling 0.35 dB/km with noise, a few reflections and the noise floor
// after the end; each trace a little lower than the one before.
OTDRHANDLE MakeTrace(int32_t points, int k) {
  int16_t err = 0;
  const OTDRHANDLE h = OTDRInitLib(&err);
  std::vector<uint16_t> s(static_cast<size_t>(points), 0);
  uint32_t noise = 12345u + uint32_t(k);
  for (int32_t i = 0; i < points; ++i) {
    const double km = 40.0 * i / points;
    noise = noise * 1103515245u + 12345u;
    const double jitter = double((noise >> 16) % 400) - 200.0;
    double level = 45000.0 - 350.0 * km - 100.0 * k;
    if (km > 35.0) level = 8000.0 + 4.0 * jitter;
    if (std::fmod(km, 7.3) < 0.02) level += 9000.0;
    s[size_t(i)] = uint16_t(std::lround(std::max(0.0, level + jitter)));
  }
  OTDRSetTrace(h, s.data(), uint32_t(points));
  OtdrParameters p{};
  p.StartValue = 0;
  p.StopValue = 40000000;
  p.RefrIndex = 146800;
  p.ScatterCoeff = 51500;
  p.PulseWidth = 100;
  p.WaveLength = 1550;
  p.Optimization = 1;
  p.MeasureMode = 16;
  p.AutoMeas = 1;
  OTDRSetParameters(h, &p);
  return h;
}

void Redraw(benchmark::State& state, bool dotted) {
  App();
  const int traces = int(state.range(0));
  const int32_t points = int32_t(state.range(1));
  std::vector<OTDRHANDLE> handles;
  {
    CSweeplotCtrl c;
    c.SetCurrentTraceHighlighted(2);
    c.SetScaleVisible(1);
    c.SetDotted(dotted ? 1 : 0);
    for (int k = 0; k < traces; ++k) {
      handles.push_back(MakeTrace(points, k));
      c.SetOndrixPointer(-1, int32_t(handles.back()), QStringLiteral("trace %1").arg(k));
      c.SetTraceColourByIndex(int16_t(k), int32_t(0x101010u * uint32_t(k % 12) + 0x2000A0u));
    }
    c.resize(1280, 450);
    c.show();
    QApplication::processEvents();
    for (auto _ : state) {
      c.Repaint();  // the curves are drawn again, as after a zoom step or a resize
      c.viewport()->repaint();
    }
  }
  for (OTDRHANDLE h : handles) OTDRFreeLib(h);
  state.SetLabel(std::to_string(traces) + " traces of " + std::to_string(points) + " points");
}

void BM_Redraw(benchmark::State& state) { Redraw(state, false); }
void BM_RedrawDotted(benchmark::State& state) { Redraw(state, true); }

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({1, 2000})->Args({1, 200000})->Args({72, 2000})->Args({72, 200000})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Redraw)->Apply(Sizes);
BENCHMARK(BM_RedrawDotted)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
