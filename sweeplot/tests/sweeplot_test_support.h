#pragma once
// Shared helpers of the plot control tests: the one QApplication, traces built through the
// Ondrix exports, the real trace files, and access to the control's internals.

#include <QApplication>
#include <QImage>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include "ondrix.h"
#include "sweeplot/sweeplot_ctrl.h"
#include "sweeplot_private.h"

struct SweeplotTestAccess {
  static sweeplot::SweeplotPrivate& D(CSweeplotCtrl& c) { return *c.d_; }
};

inline QApplication* SweeplotTestApp() {
  static int argc = 1;
  static char name[] = "sweeplot_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return a;
  }();
  return app;
}

// Declared first in a fixture, it makes the application before any widget member.
struct SweeplotAppGuard {
  SweeplotAppGuard() { SweeplotTestApp(); }
};

inline std::string SorPath(const char* file) {
  return std::string(OTDR_TESTDATA_DIR) + "/sor/" + file;
}

inline bool FileExists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

#define SWEEPLOT_REQUIRE_FILE(path)                                   \
  do {                                                                \
    if (!FileExists(path)) GTEST_SKIP() << "test file absent: " << path; \
  } while (0)

// A synthetic 10 km trace of 10,001 samples one metre apart: 40 dB at the start falling
// 0.35 dB/km, a 0.5 dB splice at 3 km, a reflection at 6 km, the fibre end at 8 km and
// noise at 5 dB after it. Owned by the caller (OTDRFreeLib).
struct BuiltTrace {
  OTDRHANDLE handle = 0;
  int32_t points = 0;
};

inline std::vector<uint16_t> SyntheticSamples(int32_t n = 10001) {
  std::vector<uint16_t> s(size_t(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    const double km = i / 1000.0;
    double level = 40.0 - 0.35 * km;
    if (km >= 3.0) level -= 0.5;
    if (km >= 8.0) level = 5.0 + 0.2 * std::sin(i * 0.7);
    if (i >= 6000 && i < 6004) level += 12.0;
    if (i >= 8000 && i < 8004) level = 30.0;
    s[size_t(i)] = uint16_t(std::lround(level * 1000.0));
  }
  return s;
}

inline BuiltTrace BuildTrace(bool withEvents = true, int32_t n = 10001) {
  BuiltTrace t;
  int16_t err = 0;
  t.handle = OTDRInitLib(&err);
  const std::vector<uint16_t> s = SyntheticSamples(n);
  OTDRSetTrace(t.handle, s.data(), uint32_t(n));
  OtdrParameters p{};
  p.StartValue = 0;
  p.StopValue = (n - 1) * 1000;
  p.RefrIndex = 146800;
  p.ScatterCoeff = 51500;
  p.MaxSamples = 16000;
  p.PulseWidth = 100;
  p.WaveLength = 1310;
  p.Optimization = 1;
  p.FCThreshold = 30000;
  p.EndThreshold = 5000;
  p.AverageTime = 30;
  p.MeasureMode = 16;
  p.AutoMeas = 1;
  p.SampleDistance = 0;
  p.SampleSpacing = 0;
  OTDRSetParameters(t.handle, &p);
  t.points = OTDRGetNumberOfPoints(t.handle);
  if (withEvents) {
    OTDRSetEvent(t.handle, nullptr, OTDR_TYPE_NON_REFLECTIVE, 3000000, nullptr, nullptr);
    OTDRSetEvent(t.handle, nullptr, OTDR_TYPE_REFLECTIVE, 6000000, nullptr, nullptr);
    OTDRSetEvent(t.handle, nullptr, OTDR_TYPE_FIBER_END, 8000000, nullptr, nullptr);
    OTDRRecalculateEventTable(t.handle, nullptr);
  }
  return t;
}

// A trace of the given samples spread over start..stop. Owned by the caller (OTDRFreeLib).
inline OTDRHANDLE TraceFromSamples(const std::vector<uint16_t>& s, int32_t start, int32_t stop) {
  int16_t err = 0;
  const OTDRHANDLE h = OTDRInitLib(&err);
  OTDRSetTrace(h, s.data(), uint32_t(s.size()));
  OtdrParameters p{};
  p.StartValue = start;
  p.StopValue = stop;
  p.RefrIndex = 146800;
  p.ScatterCoeff = 51500;
  p.PulseWidth = 100;
  p.WaveLength = 1310;
  p.Optimization = 1;
  p.MeasureMode = 16;
  p.AutoMeas = 1;
  OTDRSetParameters(h, &p);
  return h;
}

// Replaces a trace's events and landmarks: (type, position, insertion loss, flags, text).
struct EntryRow {
  int16_t type;
  int32_t position;
  int16_t insertionLoss = 0;
  int16_t flags = 0;
  const char* text = "";
  int32_t reflectance = 0;
};

inline void SetEntries(OTDRHANDLE h, const std::vector<EntryRow>& rows) {
  auto table = std::make_unique<OtdrEventTable>();
  std::memset(table.get(), 0, sizeof(OtdrEventTable));
  for (size_t i = 0; i < rows.size() && i < 300; ++i) {
    OtdrEventTableElement& e = table->Entries[i];
    e.Type = rows[i].type;
    e.Position = rows[i].position;
    e.SampleIndex = OTDRGetIndexFromPosition(h, rows[i].position);
    e.InsertionLoss = rows[i].insertionLoss;
    e.Flags = rows[i].flags;
    e.Reflectance = rows[i].reflectance;
    for (auto& m : e.ReflectanceMarkers) m = -1;
    for (auto& m : e.SpliceMarkers) m = -1;
    std::strncpy(e.Reference, rows[i].text, sizeof e.Reference - 1);
  }
  table->NumEntries = uint16_t(std::min<size_t>(rows.size(), 300));
  OTDRSetEventTable(h, table.get());
}

// A control shown offscreen at a fixed size, painted once.
inline void ShowAndPaint(CSweeplotCtrl& c, int w = 800, int h = 500) {
  c.resize(w, h);
  c.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&c));
  c.viewport()->repaint();
}

inline QImage Grab(CSweeplotCtrl& c) {
  c.viewport()->repaint();
  return c.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
