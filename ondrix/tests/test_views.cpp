#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <tuple>
#include <string>

#include "core/handles.h"
#include "core/views.h"
#include "ondrix.h"

using namespace ondrix;

namespace {

class Views : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t e;
    a = OTDRInitLib(&e);
    b = OTDRInitLib(&e);
  }
  void TearDown() override { OTDRFreeAll(); }
  OTDRHANDLE a = 0, b = 0;
};

TEST_F(Views, BindingFollowsTheLastRecord) {
  TraceRecord* ra = LookupHandle(a);
  TraceRecord* rb = LookupHandle(b);
  { CDataObj v(ra); EXPECT_EQ(CParamObj().GetRecord(), ra); }
  { CDataObj v(rb); EXPECT_EQ(CParamObj().GetRecord(), rb); }
  { CDataObj v(ra); EXPECT_EQ(CParamObj().GetRecord(), ra); }
  OTDRFreeLib(a);
  EXPECT_EQ(CurrentRecord(), DefaultRecord());
}

TEST_F(Views, ParameterViewReadsWorkingCopyForNegativeIndex) {
  TraceRecord* r = LookupHandle(a);
  CParamObj p(r);
  r->Element.Parameters.StartValue = 5;
  r->WorkingParameters.StartValue = 9;
  EXPECT_EQ(p.GetStartValue(-1), 9);
  EXPECT_EQ(p.GetStartValue(0), 5);
  EXPECT_EQ(p.GetStartValue(1), 5);
}

TEST_F(Views, SetWavelengthSwapsSectionsByTemplateTag) {
  TraceRecord* r = LookupHandle(a);
  CParamObj p(r);
  auto setTag = [&](int k, uint16_t wl) { std::memcpy(r->Template.WavelengthRecords[k] + 154, &wl, 2); };
  setTag(0, 1310);
  setTag(1, 1545);  // within 20 nm of 1550
  r->WorkingParameters.WaveLength = 1550;
  r->WorkingParameters.Sections[0].RefrIndex = 146800;
  r->WavelengthStore[0][0].RefrIndex = 146700;
  EXPECT_EQ(p.SetWavelength(0, -1), 1);
  ASSERT_EQ(p.SetWavelength(1310, -1), 0);
  EXPECT_EQ(r->WavelengthStore[1][0].RefrIndex, 146800u);
  EXPECT_EQ(r->WorkingParameters.Sections[0].RefrIndex, 146700u);
  EXPECT_EQ(r->Element.Parameters.WaveLength, 0);  // negative index: the working copy only
  ASSERT_EQ(p.SetWavelength(1550, 0), 0);
  EXPECT_EQ(r->WorkingParameters.Sections[0].RefrIndex, 146800u);
  EXPECT_EQ(r->Element.Parameters.WaveLength, 1550);
  setTag(1, 1530);  // 20 nm away does not count
  r->WavelengthStore[1][0].RefrIndex = 1;
  ASSERT_EQ(p.SetWavelength(1310, -1), 0);
  ASSERT_EQ(p.SetWavelength(1550, -1), 0);
  EXPECT_NE(r->WorkingParameters.Sections[0].RefrIndex, 1u);
}

TEST_F(Views, SetStopValueInvalidatesTheAnalysisOnlyOnChange) {
  TraceRecord* r = LookupHandle(a);
  CParamObj p(r);
  r->Element.Parameters.StopValue = 100;
  r->Element.Scan.AnalysisValid = 7;
  p.SetStopValue(100, 0);
  EXPECT_EQ(r->Element.Scan.AnalysisValid, 7);
  r->Element.DataPoints.NumberOfEvents = 5;
  p.SetStopValue(200, 0);
  EXPECT_EQ(r->Element.Scan.AnalysisValid, 1);
  r->Element.DataPoints.NumberOfEvents = 0;
  p.SetStopValue(300, 0);
  EXPECT_EQ(r->Element.Scan.AnalysisValid, 0);
}

TEST_F(Views, TextSettersKeepTheTerminator) {
  CSupplierObj s(LookupHandle(a));
  EXPECT_EQ(s.SetComment(std::string(41, 'c').c_str(), 0), 0);
  EXPECT_EQ(s.SetComment(std::string(42, 'c').c_str(), 1), 1);
  EXPECT_EQ(std::strlen(s.GetInfoSection()->Comments[0]), 41u);
  EXPECT_EQ(s.SetFirmwareRevision("1234567"), 0);
  EXPECT_EQ(s.SetFirmwareRevision("12345678"), 1);
  EXPECT_STREQ(s.GetInfoSection()->FirmwareRev, "1234567");
  EXPECT_EQ(s.SetInstrument(std::string(22, 'i').c_str()), 1);
}

TEST_F(Views, InstrumentKindPassFailRowsAndHeader) {
  TraceRecord* r = LookupHandle(a);
  CHardwareObj hw(r);
  EXPECT_EQ(hw.GetInstrumentKind(), 1);
  EXPECT_EQ(hw.SetInstrumentKind(8), 2);
  EXPECT_EQ(hw.SetInstrumentKind(7), 0);
  EXPECT_EQ(hw.GetInstrumentKind(), 7);

  CPassFailObj pf;
  PassFailRowRecord rows[101] = {};
  EXPECT_EQ(pf.SetResultRows(rows, 3), 0);
  EXPECT_EQ(pf.GetResultRowCount(), 3);
  EXPECT_EQ(pf.SetResultRows(rows, 101), 0);
  EXPECT_EQ(pf.GetResultRowCount(), 0);
  pf.SetResultRows(rows, 3);
  PassFailHeader header{};
  pf.SetTestParameters(&header, -1, 0);  // identical header keeps the rows
  EXPECT_EQ(pf.GetResultRowCount(), 3);
  header.TestBits = 1;
  pf.SetTestParameters(&header, -1, 1);
  EXPECT_EQ(pf.GetResultRowCount(), 3);
  header.TestBits = 3;
  pf.SetTestParameters(&header, -1, 0);
  EXPECT_EQ(pf.GetResultRowCount(), 0);
}

TEST_F(Views, DefaultThresholdsForImportedTraces) {
  TraceRecord* r = LookupHandle(a);
  CTraceInfoObj info(r);
  r->WorkingParameters.PulseWidth = 1000;
  r->WorkingParameters.Sections[0].RefrIndex = 146800;
  r->WorkingParameters.Sections[0].SampleDistance = 1000000;
  uint16_t out[5];
  ASSERT_EQ(info.ComputeDefaultThresholds(0, 0, 1000, 1310, out), 0);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 700);
  EXPECT_EQ(out[3], 1500);
  EXPECT_EQ(out[4], 100);
  // m = 4*1/(0+2) + 0 + 1/1 = 3
  EXPECT_EQ(out[2], uint16_t(1000 + int(std::log10(3.0) * 2150.0 * (1.0 + std::exp(-3.0 / 22.0)))));
  ASSERT_EQ(info.ComputeDefaultThresholds(0x320A05, 2, 0, 1320, out), 0);
  EXPECT_EQ(out[0], 40);  // largest byte 0x32 = 50, lowered to 40
  EXPECT_EQ(out[1], 5200);
  EXPECT_EQ(out[3], 1500);
  EXPECT_EQ(out[4], 150);
  // p = 1000*100*c/(2*146800*1e6) = 102.1 -> n = 102*50/100 = 51; a=5, b=10
  uint32_t m = 4 * 10 / (51 + 2) + 51 + 5 / 10;
  EXPECT_EQ(out[2], uint16_t(int(std::log10(double(m)) * 2150.0 * (1.0 + std::exp(-double(m) / 22.0)))));
  for (auto [wl, att, fac] : {std::tuple{1550, 1000, 150}, {1650, 1250, 150}, {1625, 1500, 150}}) {
    info.ComputeDefaultThresholds(0, 0, 0, uint16_t(wl), out);
    EXPECT_EQ(out[3], att);
    EXPECT_EQ(out[4], fac);
  }
  // A damaged record: a pulse spanning more samples than 32 bits hold still gives a level.
  r->WorkingParameters.PulseWidth = 65535;
  r->WorkingParameters.Sections[0].SampleDistance = 1;
  ASSERT_EQ(info.ComputeDefaultThresholds(0xFF0505, 0, 0, 1310, out), 0);
  EXPECT_GT(out[2], 0);
}

TEST_F(Views, SelectElementAllocatesPendingBufferAndRefreshesWorkingCopy) {
  TraceRecord* r = LookupHandle(a);
  CTraceObj t(r);
  EXPECT_EQ(t.SelectElement(1), 1);
  r->Element.DataPoints.NumberOfPoints = 100;
  r->SampleBufferToggle = 1;
  r->Element.Parameters.StopValue = 4242;
  ASSERT_EQ(t.SelectElement(0), 0);
  EXPECT_NE(r->Element.DataPoints.Samples, nullptr);
  EXPECT_EQ(r->SampleBufferToggle, 0);
  EXPECT_EQ(r->WorkingParameters.StopValue, 4242);
  uint16_t out[100];
  EXPECT_EQ(t.CopyDataPoints(out, 1), 1);
}

}  // namespace
