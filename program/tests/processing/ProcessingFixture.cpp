/*
 * Builds what the processing tests share: one application per process, library handles, and
 * synthetic traces of 10 km. A test takes a handle, turns a computed sample line into a trace
 * through it, and passes it to the code under test. Real files are looked up by name, and an empty
 * path lets the test skip.
 */
#include "tests/processing/ProcessingFixture.h"

#include <clocale>
#include <filesystem>

namespace kalviro::test {

QApplication* ProcessingApp() {
  static QApplication* app = [] {
    // QApplication keeps references to argc and argv, so both must outlive it.
    static int argc = 1;
    static char name[] = "processing_tests";
    static char* argv[] = {name, nullptr};
    auto* a = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // Comes after the constructor, which on Unix adopts the environment's locale and could turn
    // decimal points into commas.
    std::setlocale(LC_NUMERIC, "C");
    return a;
  }();
  return app;
}

TraceHandle::TraceHandle() {
  int16_t error = 0;
  h_ = OTDRInitLib(&error);
}
TraceHandle::~TraceHandle() {
  if (h_) OTDRFreeLib(h_);
}

void ProcessingTest::SetUp() {
  ProcessingApp();
  ProgramTest::SetUp();
}

std::string ProcessingTest::SampleTrace(const std::string& name) {
  const std::string path = std::string(OTDR_TESTDATA_DIR) + "/sor/" + name;
  return std::filesystem::exists(path) ? path : std::string();
}

OtdrParameters ProcessingTest::Parameters() {
  OtdrParameters p{};
  p.StartValue = 0;
  p.StopValue = 10000000;
  p.RefrIndex = 146800;
  p.ScatterCoeff = 50000;
  p.MaxSamples = 16000;
  p.PulseWidth = 100;
  p.WaveLength = 1550;
  p.Optimization = 3;
  p.ReflectThreshold = 40000;
  p.NonReflThreshold = 100;
  p.FCThreshold = 30000;
  p.EndThreshold = 3000;
  p.AverageTime = 125;
  p.MeasureMode = 16;
  p.AutoMeas = 1;
  return p;
}

bool ProcessingTest::MakeTrace(OTDRHANDLE h, const std::vector<uint16_t>& samples) {
  OtdrParameters p = Parameters();
  if (OTDRSetTrace(h, samples.data(), static_cast<uint32_t>(samples.size())) != 0) return false;
  return OTDRSetParameters(h, &p) == 0;
}

std::vector<uint16_t> ProcessingTest::Line(int n, double lossAt, int stepMilliDb) {
  std::vector<uint16_t> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double km = 10.0 * i / n;
    // Levels are thousandths of a dB: at 5 km, 5000 + 1000 = 6000.
    double level = 5000 + 200.0 * km;  // 0.2 dB/km downwards
    if (lossAt >= 0 && km >= lossAt) level += stepMilliDb;
    s[static_cast<size_t>(i)] = static_cast<uint16_t>(level);
  }
  return s;
}

} // namespace kalviro::test
