// The pass/fail test: event limits and classes, link tests, the row order and the search for
// events the table lacks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/passfail.h"
#include "core/handles.h"
#include "core/thresholds.h"
#include "core/views.h"
#include "ondrix.h"
#include "test_analysis_synth.h"

namespace ondrix {
namespace {

// One pass/fail row cut down to what the tests compare. The braced rows in the tests rely on this
// field order: class, kind, severity, limit, value. Severity comes third here although the stored
// row holds it in Word1, before the kind in Word2.
struct Row {
  int cls, kind, severity;
  int32_t limit, value;
  bool operator==(const Row& o) const {
    return cls == o.cls && kind == o.kind && severity == o.severity && limit == o.limit &&
           value == o.value;
  }
};

// Lets a failed comparison print the fields of both rows by name instead of their raw bytes.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{class " << r.cls << " kind " << r.kind << " severity " << r.severity << " limit "
            << r.limit << " value " << r.value << "}";
}

// Both constants describe the same spacing in different units and must change together: a position
// of 5,000,000 (5 km) divided by 2000 is sample 2500.
constexpr uint32_t kSampleDistance = 2000000;  // 2 m per sample
constexpr int32_t kPerSample = 2000;           // 1e-6 km per sample

// Each test starts from a fresh handle with a straight, noise-free trace and an empty event table.
// Tests set limits and bits in the header, write events straight into the element with Add, call
// Run, and read the findings back through Rows.
class PassFail : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t error;
    h = OTDRInitLib(&error);
    r = LookupHandle(h);
    // 40 km of fibre falling 1/1000 dB per sample: 0.5 dB/km.
    std::vector<uint16_t> samples(20000);
    // The last sample is 40000 - 19999 = 20001, so the ramp never wraps in 16 bits.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(40000 - i);
    ASSERT_EQ(OTDRSetTrace(h, samples.data(), uint32_t(samples.size())), 0);
    ParameterBlock& p = r->Element.Parameters;
    p.StartValue = 0;
    // 20,000 samples of 2000 each, the whole trace.
    p.StopValue = 40000000;
    p.PulseWidth = 1000;
    p.WaveLength = 1550;
    p.Sections[0] = RefractiveSection{0, 0, 146800, 48400, kSampleDistance};
    p.Sections[1].StartIndex = kSectionEnd;
    r->Element.Scan.StartLevelWord = 40000;
    // The bits without any link test. Tests that need one overwrite this with 0x3000 plus its bit,
    // such as 0x3002 for the length or 0x3010 for the attenuation.
    H().TestBits = 0x3000;
  }
  void TearDown() override { OTDRFreeAll(); }

  PassFailHeader& H() { return r->Element.PassFail.Header; }
  // Appends an event and derives its sample and markers from the position. The reference points
  // into the element's own table, so a test can go on changing the event between runs.
  EventRecord& Add(int32_t position, uint32_t code, int16_t loss = 0, int32_t refl = 0) {
    uint16_t& n = r->Element.DataPoints.NumberOfEvents;
    EventRecord& e = r->Element.Events[n++];
    e = EventRecord{};
    e.Position = position;
    e.SampleIndex = position / kPerSample;
    e.Code = code;
    e.InsertionLoss = loss;
    e.Reflectance = refl;
    int32_t i = e.SampleIndex;
    int32_t markers[4] = {i - 100, i - 10, i + 10, i + 100};
    // The inner markers, 10 samples either side of the event, bound the fibre spans that the
    // attenuation test measures. Moving an event later means setting Position, SampleIndex and
    // these markers together.
    std::memcpy(e.SpliceMarkers, markers, sizeof markers);
    return e;
  }
  // FindNewEvents takes no handle and works on the bound trace, so the binding has to last for the
  // whole call. The answer is a class: 0 for a pass, 1 notice, 2 warning, 3 failure.
  int16_t Run() {
    CDataObj bind(r);
    return FindNewEvents(0);
  }
  // Rows of the last run, the summary row left out.
  std::vector<Row> Rows() const {
    std::vector<Row> out;
    const PassFailArea& a = r->Element.PassFail;
    for (int i = 0; i < a.RowCount; ++i) {
      const PassFailRowRecord& x = a.Rows[i];
      // Kind 0 marks the summary row. It is recognised by kind and not by place, so the result
      // holds in either row order.
      if (x.Word2 == 0) continue;
      out.push_back({x.Word0, x.Word2, x.Word1, int32_t(x.Long1), int32_t(x.Long2)});
    }
    return out;
  }

  OTDRHANDLE h = 0;
  TraceRecord* r = nullptr;
};

// The expected figures follow max * (1 - exp(-excess / scale)), rounded and held to 0..99. For
// example 70 * (1 - exp(-3)) = 66.5 gives 67, and an excess of 1e9 stops at 99 although the
// maximum is 100. Severities in the tables below add 100 for a warning and 200 for a failure.
TEST(PassFailScore, RoundsAndClamps) {
  EXPECT_EQ(Score(100, 1000, 100), 10);
  EXPECT_EQ(Score(3000, 1000, 70), 67);
  EXPECT_EQ(Score(-5, 1000, 100), 0);
  EXPECT_EQ(Score(1e9, 1000, 100), 99);
  EXPECT_EQ(Score(20000, 50000, 96), 32);
}

// In a limit set, entry 0 is the warning and entry 2 the failure, and 0 switches a limit off. A
// loss of 1500 against 500/1000 gives only the failure row: 500 too much scores 39, hence severity
// 239. A loss equal to its limit passes.
TEST_F(PassFail, EventLimitsAndClasses) {
  struct Case {
    const char* name;
    uint32_t code;
    int16_t loss;
    int32_t refl;
    uint32_t flags;
    ThresholdSet own;
    std::vector<Row> rows;
  } cases[] = {
      {"loss above the warning", 2, 600, 0, 0, {}, {{2, 10, 110, 500, 600}}},
      {"loss above the failure", 4, 1500, 0, 0, {}, {{3, 10, 239, 1000, 1500}}},
      {"loss within", 2, 500, 0, 0, {}, {}},
      {"reflective loss against the connector limits", 5, 600, 0, 0, {}, {}},
      {"reflective loss above the connector limit", 5, 800, 0, 0, {}, {{2, 10, 110, 700, 800}}},
      {"gain of a freshly detected run", 3, -1500, 0, 0, {}, {}},
      {"strong reflection", 5, 0, 25000, 0, {}, {{3, 12, 267, 28000, 25000}}},
      {"weak reflection", 5, 0, 29000, 0, {}, {}},
      {"end event: reflectance only", 7, 30000, 25000, 0, {}, {{3, 12, 267, 28000, 25000}}},
      {"non-reflective reflectance is not judged", 2, 0, 25000, 0, {}, {}},
      {"marked event", 2, 1500, 25000, 0x800, {}, {}},
      {"own limits", 2, 600, 0, 0x80, {{700, 0, 0, 0}}, {}},
      {"own limits exceeded", 2, 600, 0, 0x80, {{300, 0, 0, 0}}, {{2, 10, 126, 300, 600}}},
  };
  H().NonReflectiveLimits = {{500, 0, 1000, 0}};
  H().ConnectorLimits = {{700, 0, 0, 0}};
  // Reflectance limits are ten times coarser than the event's value: 2800 appears in the row as
  // 28000. The value is a magnitude, so a smaller number is the stronger reflection, and 25000
  // fails where 29000 passes.
  H().ReflectanceLimits = {{0, 0, 2800, 0}};
  for (const auto& c : cases) {
    // Every case reuses slot 0. Add clears the whole record, so no flags or own limits carry over
    // from the case before.
    r->Element.DataPoints.NumberOfEvents = 0;
    EventRecord& e = Add(5000000, c.code, c.loss, c.refl);
    e.Flags = c.flags;
    e.Thresholds[0] = c.own;
    int16_t answer = Run();
    EXPECT_EQ(Rows(), c.rows) << c.name;
    EXPECT_EQ(answer, c.rows.empty() ? 0 : c.rows[0].cls) << c.name;
  }
}

TEST_F(PassFail, PassingTraceGivesTheSummaryRowOnly) {
  H().NonReflectiveLimits = {{500, 0, 500, 0}};
  Add(5000000, 2, 100);
  Add(20000000, 7, 30000);
  static OtdrPassFailTable table;
  // The filler pattern proves that zeros found after the call were written by it.
  std::memset(&table, 0x5A, sizeof table);
  ASSERT_EQ(OTDRPassFailTest(h, &table), 0);
  EXPECT_EQ(table.RowCount, 1);
  EXPECT_EQ(table.Passed, 1);
  EXPECT_EQ(table.Rows[0].Class, 0);
  EXPECT_EQ(table.Rows[0].Kind, 0);
  // The summary row belongs to no event.
  EXPECT_EQ(table.Rows[0].EventIndex, -1);
  EXPECT_EQ(table.Rows[1].Class, 0);  // the rest is zeroed
}

TEST_F(PassFail, NoEventsAndStartPosition) {
  // Bit 0x1 asks for a finding when the event table is empty.
  H().TestBits = 0x3001;
  EXPECT_EQ(Run(), 2);
  EXPECT_EQ(Rows(), (std::vector<Row>{{2, 1002, 101, 0, 0}}));
  static OtdrPassFailTable table;
  EXPECT_EQ(OTDRPassFailTest(h, &table), OTDR_PASSFAIL_WARNING);
  EXPECT_EQ(table.RowCount, 2);
  EXPECT_EQ(table.Passed, 0);

  // Rows before the start position are dropped, the summary row stays.
  H().StartPosition = 5000000;
  // The no-events row counts as lying before 5 km, so it is dropped and the answer falls back to
  // 0.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(r->Element.PassFail.RowCount, 1);
  H().NonReflectiveLimits = {{500, 0, 1000, 0}};
  Add(4000000, 2, 1500);
  Add(6000000, 2, 1500);
  // Both events exceed the failure limit, but only the one at 6 km lies past the start position.
  EXPECT_EQ(Run(), 3);
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(r->Element.PassFail.Rows[0].Long0, 6000000u);
}

TEST_F(PassFail, SeverityAndPositionOrder) {
  H().NonReflectiveLimits = {{500, 0, 1000, 0}};
  Add(2000000, 2, 1105);  // failure, score 10: severity 210
  // 2300 over its own warning scores 90, yet the class outweighs the score: 190 still sorts below
  // the barely failed event's 210.
  EventRecord& own = Add(3000000, 2, 2800);
  own.Flags = 0x80;
  own.Thresholds[0] = {{500, 0, 0, 0}};  // warning only, score 90: severity 190
  EXPECT_EQ(Run(), 3);
  std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].severity, 210);
  EXPECT_EQ(rows[1].severity, 190);
  EXPECT_EQ(r->Element.PassFail.Rows[2].Word2, 0);

  // Position order: the summary row last, the answer the class of the earliest row.
  r->Element.Events[0].InsertionLoss = 700;  // warning at 2 km
  own.Flags = 0;                             // failure at 3 km
  H().TestBits |= 0x20000000;
  // The answer is 2 although a failure row exists, because in this order the first row decides.
  EXPECT_EQ(Run(), 2);
  const PassFailRowRecord* stored = r->Element.PassFail.Rows;
  EXPECT_EQ(stored[0].Long0, 2000000u);
  EXPECT_EQ(stored[1].Long0, 3000000u);
  EXPECT_EQ(stored[2].Word2, 0);
}

// The limits are the length plus or minus the tolerance, and an end exactly on one passes. The row
// shows the limit that was crossed, while the score uses the distance from the nominal length: an
// end at 10,020,000 shows 10,010,000 but scores 20,000. A tolerance of 0 is replaced by half the
// pulse's length in the fibre, and a length of 0 turns the test off.
TEST_F(PassFail, LinkLength) {
  struct Case { int32_t end; uint32_t length, tolerance; std::vector<Row> rows; } cases[] = {
      {10020000, 10000000, 10000, {{3, 22, 200 + Score(20000, 50000, 96), 10010000, 10020000}}},
      {9985000, 10000000, 10000, {{3, 22, 200 + Score(15000, 50000, 96), 9990000, 9985000}}},
      {10010000, 10000000, 10000, {}},
      // Tolerance from the pulse: 1000 ns at 1.468 is 102,109.
      {10102109, 10000000, 0, {}},
      {10102110, 10000000, 0, {{3, 22, 200 + Score(102110, 50000, 96), 10102109, 10102110}}},
      {10020000, 0, 10000, {}},
  };
  H().TestBits = 0x3002;
  for (const auto& c : cases) {
    r->Element.DataPoints.NumberOfEvents = 0;
    Add(5000000, 2, 100);
    Add(c.end, 7, 30000);
    H().LinkLength = c.length;
    H().LinkTolerance = c.tolerance;
    Run();
    EXPECT_EQ(Rows(), c.rows) << c.end;
  }
  // A trailing out-of-range event: the event before it is the end.
  Add(12000000, 8);
  H().LinkLength = 10000000;
  H().LinkTolerance = 10000;
  Run();
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(r->Element.PassFail.Rows[0].Long0, 10020000u);
  // Word3 is 2 while the end event sits at index 1 of the table, so it can't serve directly as an
  // index into Events.
  EXPECT_EQ(int16_t(r->Element.PassFail.Rows[0].Word3), 2);
}

// Compares the end event's cumulative loss with a warning of 30,000 and a failure of 32,000. The
// score comes from the excess over the limit that was crossed.
TEST_F(PassFail, TotalLoss) {
  H().TestBits = 0x3004;
  H().LossLimits[0] = 30000;
  H().LossLimits[2] = 32000;
  Add(5000000, 2, 100);
  EventRecord& end = Add(20000000, 7, 30000);
  end.CumulativeLoss = 33000;
  Run();
  EXPECT_EQ(Rows(), (std::vector<Row>{{3, 24, 200 + Score(1000, 50000, 96), 32000, 33000}}));
  end.CumulativeLoss = 31000;
  Run();
  EXPECT_EQ(Rows(), (std::vector<Row>{{2, 24, 100 + Score(1000, 50000, 96), 30000, 31000}}));

  // Counted from the horizontal offset: 1000 samples at 1/1000 dB each.
  r->Element.DataPoints.HorizontalOffset = 1000 * kPerSample;
  H().TestBits |= 0x200;
  end.CumulativeLoss = 31500;
  Run();
  EXPECT_EQ(Rows(), (std::vector<Row>{{2, 24, 100 + Score(500, 50000, 96), 30000, 30500}}));
  // Without the offset bit the offset is not used.
  H().TestBits &= ~0x200u;
  Run();
  EXPECT_EQ(Rows().at(0).value, 31500);
}

// This limit is a minimum: a level of 40,000 is 1000 short of 41,000 and warns, while a level
// equal to the limit passes.
TEST_F(PassFail, StartLevel) {
  H().TestBits = 0x3008;
  H().StartLevelLimit = 41000;
  Add(5000000, 2, 100);
  Run();
  EXPECT_EQ(Rows(), (std::vector<Row>{{2, 23, 117, 41000, 40000}}));
  H().StartLevelLimit = 40000;
  Run();
  EXPECT_TRUE(Rows().empty());
}

// The span runs from sample 1010, the inner marker after the first event, to 4990, the one before
// the second. Its slope of 500 (1/1000 dB/km) passes against a warning of 500, as equality is no
// finding.
TEST_F(PassFail, Attenuation) {
  // The trace falls 0.5 dB/km.
  H().TestBits = 0x3010;
  struct Case { ThresholdSet limits; std::vector<Row> rows; } cases[] = {
      {{{350, 0, 450, 0}}, {{3, 21, 200 + Score(50, 1000, 40), 450, 500}}},
      {{{350, 0, 550, 0}}, {{2, 21, 100 + Score(150, 1000, 40), 350, 500}}},
      {{{0, 0, 0, 0}}, {}},
      {{{500, 0, 0, 0}}, {}},
  };
  Add(2000000, 2, 100);
  Add(10000000, 2, 100);
  for (const auto& c : cases) {
    H().AttenuationLimits = c.limits;
    Run();
    EXPECT_EQ(Rows(), c.rows);
  }
  H().AttenuationLimits = {{350, 0, 450, 0}};
  Run();
  EXPECT_EQ(r->Element.PassFail.Rows[0].Long0, uint32_t(1010 * kPerSample));
  {
    // The tester still holds the spans of the last run, so this check has to follow Run directly.
    CDataObj bind(r);
    EXPECT_EQ(PassFailTester().SpanCount(), 1);
  }

  // A span whose preceding event is marked is skipped; a span of fewer than 200 samples is not
  // judged.
  r->Element.Events[0].Flags = 0x800;
  Run();
  EXPECT_TRUE(Rows().empty());
  r->Element.Events[0].Flags = 0;
  r->Element.Events[1].Position = 2000000 + 300 * kPerSample;
  r->Element.Events[1].SampleIndex = 1300;
  // The span now runs from 1010 to 1209, which is 199 samples and one short of the minimum.
  r->Element.Events[1].SpliceMarkers[1] = 1209;
  Run();
  EXPECT_TRUE(Rows().empty());
}

// A rising trace has a negative attenuation of -500. Limits as low as 1 and 2 show that the sign
// is kept: judged by its size, the slope would fail.
TEST_F(PassFail, RisingTraceNeverFailsAttenuation) {
  std::vector<uint16_t> samples(20000);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(20000 + i);
  ASSERT_EQ(OTDRSetTrace(h, samples.data(), uint32_t(samples.size())), 0);
  H().TestBits = 0x3010;
  H().AttenuationLimits = {{1, 0, 2, 0}};
  Add(2000000, 2, 100);
  Add(10000000, 2, 100);
  Run();
  EXPECT_TRUE(Rows().empty());
}

// Return loss is better when larger, so the limit is a minimum. Only the range of the measured
// value is checked, as it depends on the whole trace: it fails against 200,000 and passes against
// 1.
TEST_F(PassFail, ReturnLossAgainstItsLimit) {
  H().TestBits = 0x3100;
  Add(100000, 5, 500, 40000);
  Add(20000000, 7, 30000, 30000);
  H().OrlLimits[2] = 200000;
  Run();
  std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].kind, 30);
  EXPECT_EQ(rows[0].limit, 200000);
  EXPECT_GT(rows[0].value, 0);
  EXPECT_LT(rows[0].value, 200000);
  H().OrlLimits[2] = 1;
  Run();
  EXPECT_TRUE(Rows().empty());
}

// 150 warnings compete for 100 rows. The table stops at its capacity, one row of kind 1000 tells
// that findings were left out, and the answer is still the warning class.
TEST_F(PassFail, RowTableOverflowKeepsAMarkerRow) {
  H().NonReflectiveLimits = {{500, 0, 0, 0}};
  for (int i = 0; i < 150; ++i) Add(1000000 + i * 100000, 2, 600);
  EXPECT_EQ(Run(), 2);
  const PassFailArea& a = r->Element.PassFail;
  EXPECT_EQ(a.RowCount, 100);
  int overflow = 0;
  for (int i = 0; i < a.RowCount; ++i) overflow += a.Rows[i].Word2 == 1000;
  EXPECT_EQ(overflow, 1);
}

// Drives the tester directly with two descriptions that both have zero events. The three rows are
// one finding for each side plus the summary; without an input the run answers 1.
TEST_F(PassFail, TwoTraceRunOverOneElement) {
  CDataObj bind(r);
  PassFailArea& area = r->Element.PassFail;
  area.Header.TestBits = 0x1;
  PassFailRunInput in{0, r->Element.Events, 0, &area.Header, area.Rows, 0, &area.RowCount};
  PassFailReference ref{0, r->Element.Events, 0};
  CPassFailTester& t = PassFailTester();
  // Both descriptions come from one element and agree; each side without events gets its row.
  EXPECT_EQ(t.Run(&in, &ref), 2);
  EXPECT_EQ(area.RowCount, 3);
  EXPECT_EQ(t.Run(nullptr, &ref), 1);
}

// A synthetic trace scanned by the analysis: its events are the stored table.
class FindNew : public PassFail {
 protected:
  // Replaces the fixture's ramp with a trace holding a loss, a reflection and an end, then scans
  // it so that the detected events become the stored table. The hardware values and thresholds
  // must be in place before BeginTraceScan, and the binding has to cover both scan calls.
  void ScanSynthetic() {
    synth::Setup s;
    s.features = {{synth::Kind::Loss, 3000, 500},
                  {synth::Kind::Reflection, 6000, 10000},
                  {synth::Kind::End, 11000, 0}};
    std::vector<uint16_t> samples = synth::Samples(s);
    ASSERT_EQ(OTDRSetTrace(h, samples.data(), uint32_t(samples.size())), 0);
    CDataObj bind(r);
    ParameterBlock& p = r->Element.Parameters;
    p.StopValue = int32_t(samples.size() * s.sampleDistance / 1000);
    p.PulseWidth = s.pulseWidth;
    p.Sections[0] = {0, 0, s.refrIndex, s.scatter, s.sampleDistance};
    HardwareBlock& hw = r->Element.Hardware;
    hw.NoiseFloor = s.noiseFloor;
    hw.Bandwidth = s.bandwidth;
    hw.MaxAttenuation = s.maxAttenuation;
    hw.DetectionFactor = s.detectionFactor;
    r->Element.Scan.ReflectThreshold = s.reflectThreshold;
    r->Element.Scan.NonReflThreshold = s.nonReflThreshold;
    r->Element.Scan.EndThreshold = s.endThreshold;
    ASSERT_EQ(BeginTraceScan(), 0);
    FinishTraceScan();
    ASSERT_GE(r->Element.DataPoints.NumberOfEvents, 3);
    H().TestBits = 0x3000;
    // Turns on the comparison of the stored table with freshly detected events, whose findings
    // have kind 200. The tests above leave this bit clear.
    H().OptionBits = 0x10;
  }
  int NewEventRows() const {
    int n = 0;
    for (const Row& row : Rows()) n += row.kind == 200;
    return n;
  }
};

TEST_F(FindNew, StoredTableWithEveryEventHasNoNewEvents) {
  ScanSynthetic();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(NewEventRows(), 0);
  // The run changes the header's test bits, so a test that runs twice must not expect to find
  // 0x2000 still set.
  EXPECT_EQ(H().TestBits & 0x2000u, 0u);  // cleared for good
  EXPECT_EQ(H().TestBits & 0x1000u, 0x1000u);
}

TEST_F(FindNew, MissingEventIsReported) {
  ScanSynthetic();
  uint16_t& n = r->Element.DataPoints.NumberOfEvents;
  // Taken before the move, which overwrites the first record. The ranges overlap, hence memmove.
  int32_t missing = r->Element.Events[0].Position;
  std::memmove(&r->Element.Events[0], &r->Element.Events[1], (n - 1) * sizeof(EventRecord));
  --n;
  EXPECT_EQ(Run(), 3);
  ASSERT_EQ(NewEventRows(), 1);
  const PassFailRowRecord& row = r->Element.PassFail.Rows[0];
  EXPECT_EQ(row.Word0, 3);
  EXPECT_EQ(row.Word2, 200);
  EXPECT_EQ(row.Long0, uint32_t(missing));
}

TEST_F(FindNew, StoredEventsInTheNoiseEndTheWalk) {
  ScanSynthetic();
  // Low enough that a loss of 5000 would surely give a row if either added event were judged.
  H().NonReflectiveLimits = {{100, 0, 200, 0}};
  const uint16_t* s = r->Element.DataPoints.Samples;
  int32_t quiet = -1;
  // Looks well past the fibre end at 11,000 for a sample under the noise floor.
  for (int32_t i = 14000; i < 16000 && quiet < 0; ++i)
    if (s[i] < r->Element.Hardware.NoiseFloor) quiet = i;
  ASSERT_GE(quiet, 0);
  uint16_t& n = r->Element.DataPoints.NumberOfEvents;
  for (int k = 0; k < 2; ++k) {
    EventRecord& e = r->Element.Events[n++];
    e = EventRecord{};
    e.Code = 2;
    e.InsertionLoss = 5000;
    e.SampleIndex = quiet + 20 + k * 400;
    e.Position = e.SampleIndex * 500;
    // The first event's marker lies on the quiet sample and ends the walk there. The second has
    // its marker on its own sample, 400 further on, and must not be judged either.
    e.SpliceMarkers[1] = k == 0 ? quiet : e.SampleIndex;
  }
  Run();
  for (const Row& row : Rows()) EXPECT_NE(row.value, 5000) << row;
}

// Uses a separate element, t, in place of the fixture's r. The last of the 180 reflections lies at
// 500 + 179 * 300 = 54,200, inside the 65,536 points.
TEST_F(FindNew, MoreThanOneHundredDetectedEventsStayInTheirArray) {
  synth::Setup s;
  s.points = 65536;
  s.attenuation = 0.2;
  for (int i = 0; i < 180; ++i) s.features.push_back({synth::Kind::Reflection, 500 + i * 300, 6000});
  std::vector<uint16_t> samples = synth::Samples(s);
  synth::Trace t;
  t.Load(s, samples);
  ASSERT_EQ(BeginTraceScan(), 0);
  FinishTraceScan();
  ASSERT_GT(t.Element().DataPoints.NumberOfEvents, 150);
  t.Element().DataPoints.NumberOfEvents = 3;  // the stored table lacks nearly all of them
  t.Element().PassFail.Header.TestBits = 0x3000;
  t.Element().PassFail.Header.OptionBits = 0x10;
  EXPECT_EQ(FindNewEvents(0), 3);
  const PassFailArea& a = t.Element().PassFail;
  ASSERT_EQ(a.RowCount, 100);
  int fresh = 0, overflow = 0;
  for (int i = 0; i < a.RowCount; ++i) {
    fresh += a.Rows[i].Word2 == 200;
    overflow += a.Rows[i].Word2 == 1000;
  }
  // 100 rows less the overflow marker and the summary leave 98 for new events.
  EXPECT_EQ(fresh, 98);
  EXPECT_EQ(overflow, 1);
}

TEST_F(FindNew, RefusedTraceAnswersNotice) {
  H().OptionBits = 0x10;
  r->Element.Options.InstrumentKind = 2;  // the analysis refuses it
  Add(5000000, 2, 100);
  EXPECT_EQ(Run(), 1);
  static OtdrPassFailTable table;
  // A value no run would give here, to show that a notice leaves the caller's table untouched.
  table.RowCount = 77;
  EXPECT_EQ(OTDRPassFailTest(h, &table), OTDR_PASSFAIL_NOTICE);
  EXPECT_EQ(table.RowCount, 77);
  EXPECT_EQ(OTDRPassFailTest(h + 77, &table), OTDR_ERR_HANDLE);
}

}  // namespace
}  // namespace ondrix
