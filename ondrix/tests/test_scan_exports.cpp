// The analysis exports on synthetic traces held by real handles.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ondrix.h"
#include "test_analysis_synth.h"

using namespace ondrix;

namespace {

class ScanExports : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t e;
    handle = OTDRInitLib(&e);
    ASSERT_NE(handle, 0u);
  }
  void TearDown() override { OTDRFreeAll(); }

  // A 16,384-point trace with a splice, a connector and a reflective end, filled as the
  // synthetic fixture does but behind the handle.
  void LoadScenario() {
    synth::Setup s;
    s.features = {{synth::Kind::Loss, 3000, 500},
                  {synth::Kind::Reflection, 7000, 15000},
                  {synth::Kind::ReflectiveEnd, 12000, 20000}};
    std::vector<uint16_t> samples = synth::Samples(s);
    ASSERT_EQ(OTDRSetTrace(handle, samples.data(), uint32_t(samples.size())), 0);
    TraceElement& el = LookupHandle(handle)->Element;
    ParameterBlock& p = el.Parameters;
    p.StopValue = int32_t(double(samples.size()) * s.sampleDistance / 1000.0);
    p.PulseWidth = s.pulseWidth;
    p.WaveLength = 1310;
    p.Sections[0] = {0, 0, s.refrIndex, s.scatter, s.sampleDistance};
    p.Sections[1].StartIndex = 0xFFFF;
    el.Hardware.NoiseFloor = s.noiseFloor;
    el.Hardware.Bandwidth = s.bandwidth;
    el.Hardware.MaxAttenuation = s.maxAttenuation;
    el.Hardware.DetectionFactor = s.detectionFactor;
    el.Hardware.FrontConnectorRefl = s.frontConnectorRefl;
    el.Scan.ReflectThreshold = s.reflectThreshold;
    el.Scan.NonReflThreshold = s.nonReflThreshold;
    el.Scan.EndThreshold = s.endThreshold;
  }

  std::unique_ptr<OtdrEventTable> Table() { return std::make_unique<OtdrEventTable>(); }
  OTDRHANDLE handle = 0;
};

TEST_F(ScanExports, WithoutSamplesNothingChanges) {
  ASSERT_EQ(OTDRSetLandmark(handle, nullptr, 0, "x"), 0);
  EXPECT_EQ(OTDRScanTrace(handle, nullptr), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRRecalculateEventTable(handle, nullptr), OTDR_ERR_NO_DATA);
  OtdrTotalFiberInfo info{};
  EXPECT_EQ(OTDRGetTotalFiberInfo(handle, &info), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRGetNumberOfLandmarks(handle), 1);
  EXPECT_EQ(OTDRRecalculateAuxMarkers(handle, 0, 0, 0), 0);
  EXPECT_EQ(OTDRScanTrace(0, nullptr), OTDR_ERR_HANDLE);
}

TEST_F(ScanExports, ScanFindsEventsDropsCommentsAndKeepsFreeLandmarks) {
  LoadScenario();
  auto first = Table();
  const int16_t n = OTDRScanTrace(handle, first.get());
  ASSERT_GT(n, 2);
  const int16_t events = OTDRGetNumberOfEvents(handle);
  ASSERT_GE(events, 3);
  OtdrScanTraceInfo scan{};
  ASSERT_EQ(OTDRGetScanTraceInfo(handle, &scan), 0);
  EXPECT_EQ(scan.AnalysisValid, 1);
  EXPECT_GT(scan.FiberEndPosition, 5900000);  // the end at sample 12,000 (6 km)

  ASSERT_GE(OTDRSetEventComment(handle, nullptr, 1, "splice"), 0);
  ASSERT_GE(OTDRSetLandmark(handle, nullptr, 1000000, "manhole"), 0);
  ASSERT_EQ(OTDRGetNumberOfLandmarks(handle), 2);
  auto second = Table();
  EXPECT_EQ(OTDRScanTrace(handle, second.get()), n + 1);  // the free landmark joins the table
  EXPECT_EQ(OTDRGetNumberOfLandmarks(handle), 1);
  EXPECT_EQ(OTDRGetNumberOfEvents(handle), events);  // a second scan finds the same events
}

TEST_F(ScanExports, RecalculationKeepsTheEventsAndReturnsTheTable) {
  LoadScenario();
  ASSERT_GT(OTDRScanTrace(handle, nullptr), -1);
  const int16_t events = OTDRGetNumberOfEvents(handle);
  auto table = Table();
  EXPECT_EQ(OTDRRecalculateEventTable(handle, table.get()), events);
  EXPECT_EQ(OTDRGetNumberOfEvents(handle), events);
  EXPECT_EQ(OTDRRecalculateEventTable(handle, nullptr), 0);
}

TEST_F(ScanExports, AuxMarkersIgnoreTheirExtraArguments) {
  LoadScenario();
  ASSERT_GE(OTDRScanTrace(handle, nullptr), 0);
  ASSERT_EQ(OTDRRecalculateAuxMarkers(handle, 0, 0.0, 0), 0);
  const TraceElement& el = LookupHandle(handle)->Element;
  std::vector<EventRecord> before(el.Events, el.Events + el.DataPoints.NumberOfEvents);
  ASSERT_EQ(OTDRRecalculateAuxMarkers(handle, 123456, 42.5, 0xFFFFFFFF), 0);
  for (size_t k = 0; k < before.size(); ++k)
    for (int m = 0; m < 4; ++m) EXPECT_EQ(el.Events[k].SpliceMarkers[m], before[k].SpliceMarkers[m]);
}

TEST_F(ScanExports, TotalFiberInfoCountsEventsFromTheOffset) {
  LoadScenario();
  ASSERT_GE(OTDRScanTrace(handle, nullptr), 0);
  const int16_t events = OTDRGetNumberOfEvents(handle);
  OtdrTotalFiberInfo info{};
  ASSERT_EQ(OTDRGetTotalFiberInfo(handle, &info), 0);
  EXPECT_EQ(info.TotalNumOfEvents, events);
  OtdrScanTraceInfo scan{};
  OTDRGetScanTraceInfo(handle, &scan);
  EXPECT_EQ(info.TotalLength, scan.FiberEndPosition);
  EXPECT_GT(info.TotalLoss, 0);
  EXPECT_GT(info.TotalReturnLoss, 0);
  // An offset just behind the first event removes it from the count.
  OtdrEventTableElement first{};
  ASSERT_GT(OTDRGetEventTableElement(handle, &first, 0), 0);
  ASSERT_GE(OTDRSetHorizontalOffset(handle, first.Position + 1000, -1), 0);
  ASSERT_EQ(OTDRGetTotalFiberInfo(handle, &info), 0);
  EXPECT_EQ(info.TotalNumOfEvents, events - 1);
  EXPECT_EQ(info.TotalLength, scan.FiberEndPosition - first.Position - 1000);
}

}  // namespace

namespace {

// A refused scan keeps the events it cannot replace, but they are no valid analysis any more.
TEST_F(ScanExports, ARefusedScanKeepsTheEventsAndClearsTheValidFlag) {
  LoadScenario();
  ASSERT_EQ(OTDRScanTrace(handle, nullptr), 0);
  const int16_t events = OTDRGetNumberOfEvents(handle);
  ASSERT_GE(events, 3);
  LookupHandle(handle)->Element.Parameters.PulseWidth = 0;  // nothing to size the windows by
  EXPECT_EQ(OTDRScanTrace(handle, nullptr), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRGetNumberOfEvents(handle), events);
  OtdrScanTraceInfo scan{};
  ASSERT_EQ(OTDRGetScanTraceInfo(handle, &scan), 0);
  EXPECT_EQ(scan.AnalysisValid, 0);
}

// A trace without the instrument's analysis constants: our own is damaged and refused, another
// maker's is analysed with the stand-in constants.
TEST_F(ScanExports, MissingConstantsAreRefusedOnlyOnOwnTraces) {
  struct Case {
    uint16_t origin;
    int16_t result;
  };
  for (const Case& c : {Case{0, OTDR_ERR_NO_DATA}, Case{2, OTDR_ERR_NO_DATA}, Case{8, 0}}) {
    for (int field = 0; field < 3; ++field) {
      LoadScenario();
      TraceElement& el = LookupHandle(handle)->Element;
      el.DataPoints.TraceOrigin = c.origin;
      if (field == 0) el.Hardware.Bandwidth = 0;
      if (field == 1) el.Hardware.MaxAttenuation = 0;
      if (field == 2) el.Hardware.DetectionFactor = 0;
      const int16_t r = OTDRScanTrace(handle, nullptr);
      EXPECT_EQ(r < 0 ? r : 0, c.result) << "origin " << c.origin << " field " << field;
      OtdrScanTraceInfo scan{};
      ASSERT_EQ(OTDRGetScanTraceInfo(handle, &scan), 0);
      EXPECT_EQ(scan.AnalysisValid, c.result == 0 ? 1 : 0) << "origin " << c.origin << " field " << field;
      if (c.result == 0) {
        EXPECT_GT(OTDRGetNumberOfEvents(handle), 0);
      }
    }
  }
}

// Other makers' files carry none of the instrument's analysis constants; they are re-analysed
// with an unnamed maker's defaults and the end of the fibre is found again.
TEST_F(ScanExports, OtherMakersFilesAreReanalysed) {
  struct Case {
    const char* file;
    double endKm;  // the file's own end event
  };
  const Case cases[] = {{"exfo-maxtester730c.sor", 3.739},
                        {"hp-e6000-rev1.sor", 50.728},
                        {"anritsu-mt1000a-1310.sor", 8.816}};
  int checked = 0;
  for (const Case& c : cases) {
    const std::string path = std::string(OTDR_TESTDATA_DIR) + "/sor/" + c.file;
    if (!std::filesystem::exists(path)) continue;  // a missing file is passed over, a refused one fails
    int16_t r = OTDRLoadTrace(handle, path.c_str());
    if (r == OTDR_ERR_CHECKSUM) r = OTDRLoadTraceIgnoreCRC(handle, path.c_str());
    ASSERT_EQ(r, 0) << "cannot read " << path;
    auto table = Table();
    ASSERT_GT(OTDRScanTrace(handle, table.get()), 0) << c.file;
    OtdrScanTraceInfo scan{};
    ASSERT_EQ(OTDRGetScanTraceInfo(handle, &scan), 0);
    EXPECT_NEAR(scan.FiberEndPosition / 1e6, c.endKm, 0.05) << c.file;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "none of the files is in " << OTDR_TESTDATA_DIR;
}

}  // namespace

namespace {

struct Values {
  int32_t index, reflectance, cumulative;
  int16_t loss, attenuation;
};

std::vector<Values> ValuesOf(OTDRHANDLE h) {
  const TraceElement& el = LookupHandle(h)->Element;
  std::vector<Values> out;
  for (int i = 0; i < el.DataPoints.NumberOfEvents; ++i) {
    const EventRecord& e = el.Events[i];
    out.push_back({e.SampleIndex, e.Reflectance, e.CumulativeLoss, e.InsertionLoss, e.Attenuation});
  }
  return out;
}

// What the views run after an event is deleted or added.
void Remeasure(OTDRHANDLE h) {
  ASSERT_EQ(OTDRRecalculateAuxMarkers(h, 20, 17.5, 0), 0);
  ASSERT_EQ(OTDRRecalculateEventTable(h, nullptr), 0);
}

}  // namespace

// Another maker's stored events keep their values when one of them is deleted and when one is
// added; the added one is measured.
TEST_F(ScanExports, EditsKeepTheOtherMakersValues) {
  LoadScenario();
  ASSERT_EQ(OTDRScanTrace(handle, nullptr), 0);
  TraceElement& el = LookupHandle(handle)->Element;
  // An instrument's file: fit ranges of single points and values of its own.
  el.DataPoints.TraceOrigin = 6;
  for (int i = 0; i < el.DataPoints.NumberOfEvents; ++i) {
    EventRecord& e = el.Events[i];
    for (int32_t& m : e.SpliceMarkers) m = e.SampleIndex;
    for (int32_t& m : e.ReflMarkers) m = e.SampleIndex;
    e.InsertionLoss = int16_t(100 + i);
    e.CumulativeLoss = 0;
    if (e.Reflectance) e.Reflectance = 45900;
  }
  el.Scan.EndToEndLoss = 9000;
  const std::vector<Values> before = ValuesOf(handle);
  ASSERT_GE(before.size(), 3u);
  const Values splice = before[1];
  ASSERT_NEAR(splice.index, 3000, 30);
  // Every event but the splice (index 1 before the edit) keeps its values; `added` says
  // whether the splice is in `now` again.
  auto expectKept = [&](const std::vector<Values>& now, bool added) {
    for (size_t k = 0, j = 0; k < before.size(); ++k, ++j) {
      if (k == 1) {
        if (!added) --j;
        continue;
      }
      EXPECT_EQ(now[j].loss, before[k].loss) << k;
      EXPECT_EQ(now[j].reflectance, before[k].reflectance) << k;
      EXPECT_EQ(now[j].attenuation, before[k].attenuation) << k;
    }
  };

  ASSERT_EQ(OTDRDelEvent(handle, nullptr, 2), 0);
  Remeasure(handle);
  std::vector<Values> after = ValuesOf(handle);
  ASSERT_EQ(after.size(), before.size() - 1);
  expectKept(after, false);

  // The splice put back by hand is measured: 0.5 dB.
  const int32_t refl[3] = {-1, -1, -1};
  ASSERT_GE(OTDRSetEvent(handle, nullptr, 2, int32_t(int64_t(splice.index) * 500), refl, nullptr), 0);
  Remeasure(handle);
  after = ValuesOf(handle);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_NEAR(after[1].loss, 500, 60);
  EXPECT_NE(after[1].cumulative, 0);
  expectKept(after, true);
  OtdrTotalFiberInfo info{};
  ASSERT_EQ(OTDRGetTotalFiberInfo(handle, &info), 0);
  EXPECT_EQ(info.TotalLoss, 9000);
  EXPECT_GT(info.TotalReturnLoss, 20000);
}

// On our own scan an event added by hand where the trace has none leaves the others' values
// within the measurement's repeatability.
TEST_F(ScanExports, AddedEventKeepsTheOwnValues) {
  LoadScenario();
  ASSERT_EQ(OTDRScanTrace(handle, nullptr), 0);
  const std::vector<Values> before = ValuesOf(handle);
  const int32_t refl[3] = {-1, -1, -1};
  ASSERT_GE(OTDRSetEvent(handle, nullptr, 2, 5000 * 500, refl, nullptr), 0);
  Remeasure(handle);
  const std::vector<Values> after = ValuesOf(handle);
  ASSERT_EQ(after.size(), before.size() + 1);
  for (size_t k = 0, j = 0; k < after.size(); ++k) {
    if (std::abs(after[k].index - 5000) <= 2) {
      EXPECT_NEAR(after[k].loss, 0, 60);
      continue;
    }
    EXPECT_NEAR(after[k].loss, before[j].loss, 30) << k;
    EXPECT_NEAR(after[k].reflectance, before[j].reflectance, 300) << k;
    EXPECT_NEAR(after[k].cumulative, before[j].cumulative, 60) << k;
    ++j;
  }
}
