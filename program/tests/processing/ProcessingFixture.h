// Shared set-up of the processing tests: an offscreen application, settings and files in a
// temporary folder, scripted prompts, and traces built through the library's exports.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <string>
#include <vector>

#include <ondrix.h>

#include "tests/TestSupport.h"

namespace kalviro::test {

QApplication* ProcessingApp();

// A trace handle freed at the end of its scope.
class TraceHandle {
 public:
  TraceHandle();
  ~TraceHandle();
  TraceHandle(const TraceHandle&) = delete;
  TraceHandle& operator=(const TraceHandle&) = delete;
  OTDRHANDLE get() const { return h_; }
  operator OTDRHANDLE() const { return h_; }

 private:
  OTDRHANDLE h_ = 0;
};

// The program test's temporary folder, settings and scripted prompts, with an application.
class ProcessingTest : public ProgramTest {
 protected:
  void SetUp() override;

  // A real trace file of the shared test data; empty when it is absent.
  static std::string SampleTrace(const std::string& name);

  // Parameters of a 10 km trace at 1550 nm with n samples.
  static OtdrParameters Parameters();
  // Fills h with Parameters() and the samples; false when the library refused them.
  static bool MakeTrace(OTDRHANDLE h, const std::vector<uint16_t>& samples);
  // A falling backscatter line with a step of loss dB at mm (samples over 10 km).
  static std::vector<uint16_t> Line(int n, double lossAt = -1, int stepMilliDb = 0);
};

} // namespace kalviro::test
