// Every real instrument's file: the frame the load chose (printed), the stored reflective events
// on their reflections and none outside the trace, and a revision-2 save that an independent
// reader reads back as the original; a revision-1 save keeps the maker's build condition and
// event distances.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "test_files_fixture.h"
#include "test_reflections.h"
#include "test_rev1_general.h"
#include "test_sor2_reference.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

constexpr double kC = 299792458.0;

const char* const kAllFiles[] = {
    "anritsu-cma4500-issue14.sor", "anritsu-mt1000a-0045.sor", "anritsu-mt1000a-1310.sor",
    "anritsu-mt9085.sor",          "emulator-200000-points.sor", "exfo-ftb4-1310.sor",
    "exfo-maxtester730c.sor",      "fibercloud-fc3200-trailing-bytes.sor", "hp-e6000-rev1.sor",
    "noyes-m200-rev1.sor",         "noyes-ofl280-1550.sor",     "optixs-lowdr.sor",
    "wavetek-mts5100-je.sor"};

class EveryRealFile : public RealFileParam {
 protected:
  void SetUp() override {
    RealFileParam::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, path.c_str()), 0);
  }
  TempDir dir;
};

TEST_P(EveryRealFile, StoredReflectiveEventsLieOnReflectionsWithinTheTrace) {
  const TraceElement& e = LookupHandle(h)->Element;
  const ParameterBlock& p = e.Parameters;
  const uint32_t n = p.Sections[0].RefrIndex;
  std::printf("%-38s sample distance %9.3f mm, zero %10.3f m (%d x 100 ps), %u points, %d events\n",
              GetParam(), p.Sections[0].SampleDistance / 1000.0, e.DataPoints.HorizontalOffset / 1000.0,
              int(double(e.DataPoints.HorizontalOffset) * 100.0 / kC * n), e.DataPoints.NumberOfPoints,
              e.DataPoints.NumberOfEvents);
  for (int i = 0; i < e.DataPoints.NumberOfEvents; ++i) {
    EXPECT_GE(e.Events[i].SampleIndex, 0) << i;
    EXPECT_LT(uint32_t(e.Events[i].SampleIndex), e.DataPoints.NumberOfPoints) << i;
  }
  int reflective = 0;
  for (int i = 0; i < e.DataPoints.NumberOfEvents; ++i) reflective += (e.Events[i].Flags & 0x40) ? 1 : 0;
  // The emulator's events are typed in, not measured: two of its reflective events lie where its
  // samples show plain backscatter or noise.
  if (reflective == 0 || std::string(GetParam()) == "emulator-200000-points.sor")
    GTEST_SKIP() << "no measured reflective events";
  // The EXFO "Link-Aware" trace is measured with several pulse widths but lists only its 10 ns
  // one: its end, measured with a longer pulse, lies 12 samples (1.9 m) before the reflection's
  // start, while its other reflective events lie within the 10 ns pulse. That event is checked
  // against twice the listed pulse.
  if (std::string(GetParam()) == "exfo-ftb4-1310.sor") {
    TraceElement& el = LookupHandle(h)->Element;
    el.Parameters.PulseWidth = uint16_t(el.Parameters.PulseWidth * 2);
  }
  ExpectReflectionsOnTheirPeaks(h);
}

// Positions (metres from the samples' zero) of the events an independent reader finds in a file.
std::vector<double> EventMetres(const sor_reference::Trace& t) {
  std::vector<double> out;
  for (const auto& ev : t.events)
    out.push_back(double(ev.time + sor_reference::EventZeroTime(t) - t.acqOffset) * kC / 100.0 / t.groupIndex / 1000.0);
  return out;
}

// What an independent reader shows of a revision-2 file the library saved, against the file the
// trace came from: texts, units, counts and times in their own units, events where they were.
TEST_P(EveryRealFile, RevisionTwoSaveReadsBackAsTheOriginal) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "Map", 4) != 0)
    GTEST_SKIP() << "a revision-1 file: its fields are not those of revision 2";
  const sor_reference::Trace a = sor_reference::Read(bytes);
  std::string copy = dir.File("copy.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, copy.c_str(), 200), 0);
  const sor_reference::Trace b = sor_reference::Read(ReadBytes(copy));

  EXPECT_EQ(b.language, a.language);
  EXPECT_EQ(b.generalTexts, a.generalTexts);
  EXPECT_EQ(b.fiberType, a.fiberType);
  EXPECT_EQ(b.buildCondition, a.buildCondition);
  EXPECT_EQ(b.nominalWavelength, a.nominalWavelength);
  EXPECT_EQ(b.userOffsetDistance, a.userOffsetDistance);
  EXPECT_EQ(b.frontPanelOffset, a.frontPanelOffset);
  EXPECT_EQ(b.acqOffset, a.acqOffset);
  EXPECT_EQ(b.supplierTexts, a.supplierTexts);
  EXPECT_EQ(b.unit, a.unit);
  EXPECT_EQ(b.actualWavelength, a.actualWavelength);
  EXPECT_EQ(b.averages, a.averages);
  EXPECT_EQ(b.averagingTime, a.averagingTime);
  EXPECT_EQ(b.groupIndex, a.groupIndex);
  EXPECT_EQ(b.dataPoints, a.dataPoints);
  size_t m = 0;
  for (size_t i = 1; i < a.pulseWidths.size(); ++i)
    if (a.pulseWidths[i] > a.pulseWidths[m]) m = i;
  ASSERT_EQ(b.pulseWidths.size(), 1u);
  EXPECT_EQ(b.pulseWidths[0], a.pulseWidths[m]);
  EXPECT_EQ(b.spacings[0], a.spacings[m]);

  ASSERT_EQ(b.events.size(), a.events.size());
  std::vector<double> at = EventMetres(a), bt = EventMetres(b);
  // A position goes back into three stored times (user offset, acquisition offset, the event's),
  // each truncated to 100 ps.
  const double timeUnit = kC / 100.0 / a.groupIndex / 1000.0 * 3;
  for (size_t i = 0; i < a.events.size(); ++i) {
    EXPECT_EQ(b.events[i].type, a.events[i].type) << i;
    EXPECT_EQ(toupper(b.events[i].method), toupper(a.events[i].method)) << i;
    EXPECT_EQ(b.events[i].loss, a.events[i].loss) << i;
    EXPECT_NEAR(bt[i], at[i], timeUnit) << i;
  }
  EXPECT_EQ(b.endToEndLoss, a.endToEndLoss);
  ASSERT_EQ(b.landmarks.size(), a.landmarks.size());
  for (size_t j = 0; j < a.landmarks.size(); ++j) EXPECT_EQ(b.landmarks[j].code, a.landmarks[j].code) << j;
}

// Another maker's trace saved as revision 1 (plain layout) keeps its build condition, and its
// events their distances from the trace's zero when read back. The events are written from the
// front panel, so the user offset written is 0 whatever the maker's was.
TEST_P(EveryRealFile, RevisionOneSaveKeepsBuildConditionAndEventDistances) {
  const std::pair<std::string, int32_t> original = GeneralFrameIn(ReadBytes(path));
  const TraceElement& a = LookupHandle(h)->Element;
  std::string copy = dir.File("copy.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, copy.c_str(), 1), 0);
  EXPECT_EQ(GeneralFrameIn(ReadBytes(copy)), std::make_pair(original.first, 0));

  int16_t e;
  OTDRHANDLE h2 = OTDRInitLib(&e);
  ASSERT_EQ(OTDRLoadTrace(h2, copy.c_str()), 0);
  const TraceElement& b = LookupHandle(h2)->Element;
  EXPECT_EQ(std::string(b.General.BuildCondition, 2), original.first);
  EXPECT_EQ(b.DataPoints.HorizontalOffset, a.DataPoints.HorizontalOffset);
  ASSERT_EQ(b.DataPoints.NumberOfEvents, a.DataPoints.NumberOfEvents);
  // An event's time is stored in 100 ps, truncated, and the load puts the event on its sample
  // (positions in mm): it stays on the same sample, within one sample distance.
  const double timeUnit = kC / 100.0 / a.Parameters.Sections[0].RefrIndex + 1;
  const double near = a.Parameters.Sections[0].SampleDistance / 1000.0 + timeUnit;
  for (int i = 0; i < a.DataPoints.NumberOfEvents; ++i) {
    EXPECT_NEAR(b.Events[i].Position - b.DataPoints.HorizontalOffset,
                a.Events[i].Position - a.DataPoints.HorizontalOffset, near) << i;
    EXPECT_EQ(b.Events[i].SampleIndex, a.Events[i].SampleIndex) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(All, EveryRealFile, ::testing::ValuesIn(kAllFiles), RealFileTestName);

}  // namespace
