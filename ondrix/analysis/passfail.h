// The pass/fail test of one trace against the limits of its pass/fail area: a summary row and one
// row per exceeded limit, sorted by severity or by position. One library-wide evaluator; one run
// at a time.
#pragma once

#include <bitset>
#include <cstdint>

#include "core/record.h"

namespace ondrix {

// What a run knows of one trace.
struct TraceDescription {
  int32_t StartValue;
  int32_t StopValue;
  uint32_t SampleDistance;  // first refractive section
  uint32_t WaveLength;
  uint32_t PulseWidth;
  uint32_t RefrIndex;       // first refractive section
  uint32_t ScatterCoeff;    // first refractive section
  uint32_t NoiseFloor;      // hardware block
  uint32_t Optimization;
  int32_t Element;
  const uint16_t* Samples;  // null: no samples
  uint32_t Points;
  const EventRecord* Events;
  int32_t EventCount;
  int32_t Offset;           // horizontal offset the run measures from
};

struct PassFailRunInput {
  int16_t Element;
  const EventRecord* Events;
  int32_t EventCount;
  PassFailHeader* Header;
  PassFailRowRecord* Rows;  // 100 rows
  int32_t Offset;
  uint16_t* RowCount;
};

struct PassFailReference {
  int16_t Element;
  const EventRecord* Events;
  int32_t EventCount;
};

// Score 0..99 of how far a limit is exceeded: (1 - e^(-excess / divisor)) x scale, rounded.
int Score(double excess, double divisor, double scale);

class CPassFailTester {
 public:
  static constexpr int kMaxRows = 100;
  static constexpr int kMaxSpans = 100;

  // Class of the first row of the sorted table, or 1 when the run is refused or stopped.
  int16_t Run(const PassFailRunInput* input, const PassFailReference* reference);
  // The new row (or a scratch row when the row is dropped) for the caller to complete.
  PassFailRowRecord* AddRow(uint16_t cls, uint16_t kind, int score, uint32_t position);

  // Mode 1: the trace under test is freshly detected; mode 0: two measured traces.
  void SetMode(int mode) { mode_ = mode; }

  // Event tests.
  void TestEvents();
  void TestEvent(const EventRecord* e, const EventRecord* r, int i, int j);
  bool MatchEvent(int32_t position, int* out, int j);
  void MarkMatched(int i);
  bool IsMatched(int i) const;

  // Link tests.
  void TestLinkLength();
  void TestTotalLoss();
  void TestReturnLoss();
  void TestStartLevel();
  void TestAttenuation();
  int BuildAttenuationSpans();
  // Limits for the span starting at a sample index; null when the span is left out.
  const ThresholdSet* GetAttenuationLimits(int32_t start) const;

  int SpanCount() const { return spanCount_; }
  const int32_t* Span(int k) const { return spans_[k]; }
  const TraceDescription& A() const { return a_; }
  const TraceDescription& B() const { return b_; }

 private:
  bool CompareDescriptions();
  void TestNoEvents();
  void SortRows();
  // Index of the end event of a description, -1 when there is none.
  static int EndEvent(const TraceDescription& d);
  static uint16_t SampleAt(const TraceDescription& d, int32_t index);
  int32_t OffsetIndex() const;
  uint32_t DefaultTolerance() const;
  void Fill(PassFailRowRecord* row, uint32_t limit, int32_t value, int32_t refValue, int i, int j);

  int32_t rowCount_ = 0;
  int32_t spans_[kMaxSpans][2] = {};
  int spanCount_ = 0;
  uint32_t bits_ = 0;
  int mode_ = 1;
  PassFailRowRecord* rows_ = nullptr;
  PassFailRowRecord* last_ = nullptr;
  PassFailHeader* header_ = nullptr;
  PassFailRowRecord scratch_ = {};
  TraceDescription a_ = {};
  TraceDescription b_ = {};
  // As large as the array of freshly detected events.
  std::bitset<kMaxEvents> matched_;
};

CPassFailTester& PassFailTester();

// Runs the test for the current record's element; the rows and their count go into its pass/fail
// area. The class of the first row, or 1 when the run was refused.
int16_t FindNewEvents(int16_t element);

}  // namespace ondrix
