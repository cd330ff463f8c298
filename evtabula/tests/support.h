// Shared parts of the event table control's tests: the application, traces built through the
// Ondrix exports, real trace files and a fixture holding one control.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <initializer_list>
#include <memory>
#include <string>

#include "evtabula/evtabula_ctrl.h"
#include "ondrix.h"

namespace evtest {

QApplication* TestApp();

// One entry of a built event table.
struct Entry {
  int32_t position;
  int16_t type;
  int16_t attenuation = 0;   // 1/1000 dB/km
  int16_t loss = 0;          // 1/1000 dB
  int32_t reflectance = 0;   // 1/1000 dB, a positive magnitude
  int32_t cumulative = 0;    // 1/1000 dB
  const char* text = nullptr;  // landmark text
};

// A trace with parameters but no samples: Ondrix keeps the entries' values as given.
OTDRHANDLE MakeTableTrace(std::initializer_list<Entry> entries);
// A trace of `points` samples (1 m each, falling 1/1000 dB per sample) holding entries whose
// values Ondrix measures on the samples.
OTDRHANDLE MakeSampledTrace(std::initializer_list<Entry> entries, uint32_t points = 10000);

// Path of a real trace file; empty when the file is absent.
QString SorFile(const char* name);

#define EVTABULA_REQUIRE_FILE(var, name)                                     \
  const QString var = ::evtest::SorFile(name);                               \
  if (var.isEmpty()) GTEST_SKIP() << "test trace file " << name << " is absent"

class CtrlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adopts a handle as a new trace; the trace index.
  int Adopt(OTDRHANDLE handle, const QString& name);
  // The cells of list line n (1-based) in display order.
  QStringList Line(int n);
  QTreeWidget* List() const;
  QString ProfilePath() const;

  QTemporaryDir dir_;
  std::unique_ptr<evtabula::CEvtabulaCtrl> ctrl_;
};

}  // namespace evtest
