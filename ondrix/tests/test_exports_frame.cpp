// The handle table and the exported symbol set, through the shared library itself.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "ondrix.h"

namespace {

// Exports this build provides; each must work, and nothing else may leave the library.
const std::set<std::string> kBuiltExports = {
    "OTDRFreeAll",          "OTDRFreeLib",           "OTDRGetDisplaySettings",
    "OTDRGetHardwareInfo",  "OTDRGetHorizontalOffset", "OTDRGetIndexFromPosition",
    "OTDRGetNearestPos2SetEvent", "OTDRGetNumberOfPoints", "OTDRGetParameters",
    "OTDRGetPositionFromIndex", "OTDRGetScanTraceInfo", "OTDRGetTrace",
    "OTDRGetTraceInfo",     "OTDRInitLib",           "OTDRNullifyDataPointsPointer",
    "OTDRSetDisplaySettings", "OTDRSetHardwareInfo",  "OTDRSetHorizontalOffset",
    "OTDRSetParameters",    "OTDRSetTrace",          "OTDRSetTraceInfo",
    "OTDRGetCommonThreshold", "OTDRSetCommonThreshold", "OTDRGetPassFailTestParameters",
    "OTDRSetPassFailTestParameters", "OTDRGetPassFailTable", "OTDRSetPassFailTable",
    "OTDRLoadTraceSettings", "OTDRSaveTraceSettings", "OTDRLoadSettings", "OTDRSaveSettings",
    "OTDRLoadTrace",        "OTDRLoadTraceIgnoreCRC", "OTDRSaveTrace", "OTDRSaveTraceWithRevision",
    "OTDRSaveNewTraceWithRevision", "OTDRCheckCRC",  "OTDRCalculateFileCRC",
    // Events, landmarks and measurements.
    "OTDRGetNumberOfEvents", "OTDRGetNumberOfLandmarks", "OTDRGetEventTable",
    "OTDRGetEventTableElement", "OTDRSetEvent", "OTDRDelEvent", "OTDRSetLandmark",
    "OTDRDelLandmark", "OTDRSetEventComment", "OTDRSetEventTable", "OTDRSetEventFlag",
    "OTDRGetEventFlag", "OTDRGetEventSpliceBox", "OTDRSetEventSpliceBox",
    "OTDRGetEventIndexFromPosition", "OTDRGetEvtPosTolerance", "OTDRFormatEventElementData",
    "OTDRCalculateSpliceLoss", "OTDRCalculateReturnLoss", "OTDRTwoPointLoss",
    "OTDRTwoPointAttenuation", "OTDRLsaAttenuation", "OTDRTwoPointOpticalReturnLoss",
    "OTDRCumlativeLoss",
    // The event analysis.
    "OTDRScanTrace", "OTDRRecalculateEventTable", "OTDRRecalculateAuxMarkers",
    "OTDRGetTotalFiberInfo",
    // Thresholds, pass/fail test, landmark files, two-way tables and trace arithmetic.
    "OTDRGetEventThreshold", "OTDRSetEventThreshold", "OTDRPassFailTest", "OTDRLoadLandmarks",
    "OTDRSaveLandmarks", "OTDRTwoWayTables", "OTDRGetEventFor2WayAvg", "OTDRSubtractTraces",
    "OTDRAdjustRefractiveIndex", "OTDRCorrectLength", "OTDRSetTemplateTrace",
    "OTDRGetTemplateTrace",
};

// Checks the library's handle table and its set of exported symbols from the outside. The table is
// shared by the whole process, so handles left by one test would use up room in the next; TearDown
// therefore empties it after each test. The tests follow a handle from OTDRInitLib through use to
// OTDRFreeLib or OTDRFreeAll, and check what the exports answer when the handle is unknown or has
// no samples.
class HandleTable : public ::testing::Test {
 protected:
  void TearDown() override { OTDRFreeAll(); }
};

// Lists the dynamic symbols with nm and compares their names with kBuiltExports. It needs no
// fixture because it opens no handle.
TEST(ExportedSymbols, MatchTheBuiltExportsAndTheOrdinalTable) {
  std::string cmd = std::string("nm -D --defined-only ") + ONDRIX_LIBRARY_FILE;
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> symbols;
  std::array<char, 512> line{};
  while (fgets(line.data(), line.size(), pipe)) {
    std::string s(line.data());
    // nm prints address, type and name, so the name follows the last space: "00001a20 T
    // OTDRInitLib" gives "OTDRInitLib". Without a space, npos + 1 wraps to 0 and the whole line is
    // taken.
    auto last = s.find_last_of(' ');
    std::string name = s.substr(last + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    symbols.insert(name);
  }
  // pclose returns the exit status of the command, so a failed nm stops the test here instead of
  // passing for a short symbol list.
  ASSERT_EQ(pclose(pipe), 0);
  // Set equality works both ways: a missing export fails, and so does an extra symbol that leaks
  // out of the library. A new export has to be added to kBuiltExports as well.
  EXPECT_EQ(symbols, kBuiltExports);
  std::set<std::string> declared;
  for (const auto& e : kOndrixExportOrdinals) declared.insert(e.Name);
  // This check runs one way only. The ordinal table may name exports that kBuiltExports lacks, but
  // not the reverse.
  for (const auto& name : kBuiltExports) EXPECT_TRUE(declared.count(name)) << name;
}

TEST_F(HandleTable, HoldsAtMost4000Handles) {
  std::vector<OTDRHANDLE> handles;
  // Starts at a value other than 0, so the first check below proves that a successful call writes
  // the code.
  int16_t error = 99;
  for (int i = 0; i < 4000; ++i) {
    OTDRHANDLE h = OTDRInitLib(&error);
    ASSERT_NE(h, 0u) << i;
    ASSERT_EQ(error, 0);
    handles.push_back(h);
  }
  // The 4001st request gets handle 0, and the reason arrives through the error argument.
  EXPECT_EQ(OTDRInitLib(&error), 0u);
  EXPECT_EQ(error, OTDR_ERR_HANDLES_FULL);
  // The full table changed nothing: every handle still answers.
  EXPECT_EQ(OTDRGetNumberOfPoints(handles.front()), 0);
  EXPECT_EQ(OTDRGetNumberOfPoints(handles.back()), 0);
  // Freeing one in the middle makes room for exactly one more.
  EXPECT_EQ(OTDRFreeLib(handles[2000]), 0);
  OTDRHANDLE again = OTDRInitLib(&error);
  EXPECT_NE(again, 0u);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(OTDRInitLib(&error), 0u);
  EXPECT_EQ(error, OTDR_ERR_HANDLES_FULL);
}

TEST_F(HandleTable, FreedHandleAnswersMinusOneEverywhere) {
  int16_t error;
  OTDRHANDLE h = OTDRInitLib(&error);
  OTDRHANDLE other = OTDRInitLib(&error);
  std::vector<uint16_t> samples(100, 5000);
  ASSERT_EQ(OTDRSetTrace(h, samples.data(), 100), 0);
  ASSERT_EQ(OTDRFreeLib(h), 0);
  // A second free of the same handle is reported with -1 and leaves the other handle registered,
  // as the check on it below shows.
  EXPECT_EQ(OTDRFreeLib(h), -1);
  // A new handle never reuses the freed id.
  EXPECT_NE(OTDRInitLib(&error), h);
  EXPECT_EQ(OTDRGetNumberOfPoints(other), 0);
  EXPECT_EQ(OTDRFreeAll(), 0);
  EXPECT_EQ(OTDRGetNumberOfPoints(other), -1);
  // Freeing an already empty table still counts as success.
  EXPECT_EQ(OTDRFreeAll(), 0);
}

// Every export of this build, called with the given handle, answers -1.
void ExpectAllRefuse(OTDRHANDLE h) {
  // Most calls below get real, zeroed buffers, so that the refusal comes from the handle and not
  // from a null argument.
  OtdrParameters p{};
  OtdrTraceInfo ti{};
  OtdrHardwareInfo hw{};
  OtdrScanTraceInfo si{};
  OtdrDisplaySettings ds{};
  uint16_t samples[4] = {};
  EXPECT_EQ(OTDRFreeLib(h), -1);
  EXPECT_EQ(OTDRNullifyDataPointsPointer(h), -1);
  EXPECT_EQ(OTDRGetParameters(h, &p), -1);
  EXPECT_EQ(OTDRSetParameters(h, &p), -1);
  EXPECT_EQ(OTDRGetNumberOfPoints(h), -1);
  EXPECT_EQ(OTDRGetTrace(h, samples), -1);
  EXPECT_EQ(OTDRSetTrace(h, samples, 4), -1);
  EXPECT_EQ(OTDRGetTraceInfo(h, &ti), -1);
  EXPECT_EQ(OTDRSetTraceInfo(h, &ti), -1);
  EXPECT_EQ(OTDRGetHardwareInfo(h, &hw), -1);
  EXPECT_EQ(OTDRSetHardwareInfo(h, &hw), -1);
  EXPECT_EQ(OTDRGetScanTraceInfo(h, &si), -1);
  EXPECT_EQ(OTDRGetDisplaySettings(h, &ds), -1);
  EXPECT_EQ(OTDRSetDisplaySettings(h, &ds), -1);
  EXPECT_EQ(OTDRGetHorizontalOffset(h), -1);
  EXPECT_EQ(OTDRSetHorizontalOffset(h, 0, -1), -1);
  EXPECT_EQ(OTDRGetPositionFromIndex(h, 0), -1);
  EXPECT_EQ(OTDRGetIndexFromPosition(h, 0), -1);
  EXPECT_EQ(OTDRGetNearestPos2SetEvent(h, 0), -1);
  OtdrTotalFiberInfo total{};
  EXPECT_EQ(OTDRScanTrace(h, nullptr), -1);
  EXPECT_EQ(OTDRRecalculateEventTable(h, nullptr), -1);
  EXPECT_EQ(OTDRRecalculateAuxMarkers(h, 0, 0.0, 0), -1);
  EXPECT_EQ(OTDRGetTotalFiberInfo(h, &total), -1);
  uint16_t thresholds[4] = {};
  OtdrPassFailTestParameters limits{};
  // Static, so it is zeroed once and shared by all calls of this function; anything written to it
  // would carry over to the next call.
  static OtdrPassFailTable passFail{};
  EXPECT_EQ(OTDRGetCommonThreshold(h, thresholds, 1), -1);
  EXPECT_EQ(OTDRSetCommonThreshold(h, thresholds, 1), -1);
  EXPECT_EQ(OTDRGetPassFailTestParameters(h, &limits), -1);
  EXPECT_EQ(OTDRSetPassFailTestParameters(h, &limits), -1);
  EXPECT_EQ(OTDRGetPassFailTable(h, &passFail), -1);
  EXPECT_EQ(OTDRSetPassFailTable(h, &passFail), -1);
  EXPECT_EQ(OTDRLoadTraceSettings(h, "/nonexistent/a.set"), -1);
  EXPECT_EQ(OTDRSaveTraceSettings(h, "/nonexistent/a.set"), -1);
  EXPECT_EQ(OTDRLoadTrace(h, "/nonexistent/x.sor"), -1);
  EXPECT_EQ(OTDRLoadTraceIgnoreCRC(h, "/nonexistent/x.sor"), -1);
  EXPECT_EQ(OTDRSaveTrace(h, "/nonexistent/x.sor"), -1);
  EXPECT_EQ(OTDRSaveTraceWithRevision(h, "/nonexistent/x.sor", 200), -1);
  EXPECT_EQ(OTDRSaveNewTraceWithRevision(h, "/nonexistent/x.sor", 200), -1);
  // Differs from its neighbours: an unknown handle gives 0 here, the same value as for a file
  // whose checksum matches.
  EXPECT_EQ(OTDRCheckCRC(h, "/nonexistent/x.sor"), 0);
  static OtdrEventTable table{};
  OtdrEventTableElement entry{};
  int32_t fit[7] = {}, value = 0;
  const int32_t markers[4] = {};
  char box[24] = {};
  EXPECT_EQ(OTDRGetNumberOfEvents(h), -1);
  EXPECT_EQ(OTDRGetNumberOfLandmarks(h), -1);
  // Some exports answer 0xFFFF, which is -1 in 16 unsigned bits. The comparison promotes to int,
  // where 65535 and -1 differ, so the expected value must be written this way.
  EXPECT_EQ(OTDRGetEventTable(h, &table), 0xFFFF);
  EXPECT_EQ(OTDRGetEventTableElement(h, &entry, 0), -1);
  EXPECT_EQ(OTDRSetEvent(h, &table, 2, 0, nullptr, nullptr), 0xFFFF);
  EXPECT_EQ(OTDRDelEvent(h, &table, 1), 0xFFFF);
  EXPECT_EQ(OTDRSetLandmark(h, &table, 0, "x"), -1);
  EXPECT_EQ(OTDRDelLandmark(h, &table, 1), 0xFFFF);
  EXPECT_EQ(OTDRSetEventComment(h, &table, 1, "x"), -1);
  EXPECT_EQ(OTDRSetEventTable(h, &table), -1);
  EXPECT_EQ(OTDRSetEventFlag(h, &table, 0, 1), 0xFFFF);
  EXPECT_EQ(OTDRGetEventFlag(h, 0, 0), -1);
  EXPECT_EQ(OTDRGetEventSpliceBox(h, 0, box), -1);
  EXPECT_EQ(OTDRSetEventSpliceBox(h, 0, "x"), -1);
  EXPECT_EQ(OTDRGetEventIndexFromPosition(h, 0), -1);
  EXPECT_EQ(OTDRGetEvtPosTolerance(h, 100), -1);
  EXPECT_EQ(OTDRCalculateSpliceLoss(h, 0, markers, &value, fit, fit), -1);
  EXPECT_EQ(OTDRCalculateReturnLoss(h, 0, markers, &value, fit), -1);
  EXPECT_EQ(OTDRTwoPointLoss(h, 0, 1), -1);
  EXPECT_EQ(OTDRTwoPointAttenuation(h, 0, 1), -1);
  EXPECT_EQ(OTDRLsaAttenuation(h, 0, 1), -1);
  EXPECT_EQ(OTDRTwoPointOpticalReturnLoss(h, 0, 1), -1);
  EXPECT_EQ(OTDRCumlativeLoss(h, 0), -1);
  uint32_t points = 0;
  EXPECT_EQ(OTDRGetEventThreshold(h, thresholds, 1, 0), -1);
  EXPECT_EQ(OTDRSetEventThreshold(h, thresholds, 1, 0), -1);
  EXPECT_EQ(OTDRPassFailTest(h, &passFail), -1);
  EXPECT_EQ(OTDRLoadLandmarks(h, &table, "/nonexistent/a.lmk"), -1);
  EXPECT_EQ(OTDRSaveLandmarks(h, 0, "/nonexistent/a.lmk"), -1);
  // The same bad handle fills all three places, so this does not show which of them is checked
  // first.
  EXPECT_EQ(OTDRTwoWayTables(h, h, h, 1, 1, 0, 0), -1);
  EXPECT_EQ(OTDRGetEventFor2WayAvg(h, 0, 1, 0), -1);
  EXPECT_EQ(OTDRSubtractTraces(h, h, h, -1, -1), -1);
  EXPECT_EQ(OTDRAdjustRefractiveIndex(h, &table, 146800, &value, &points, 0), -1);
  EXPECT_EQ(OTDRCorrectLength(h, 1, 1.0), -1);
  EXPECT_EQ(OTDRSetTemplateTrace(h, 1, 1), -1);
  // Another exception to -1: the template getter answers 0 for a handle it does not know.
  EXPECT_EQ(OTDRGetTemplateTrace(h, nullptr), 0);
}

TEST_F(HandleTable, NullAndUnknownHandlesAreRefused) {
  // 0 is what OTDRInitLib returns when the table is full, so a caller who misses that error is
  // refused by later calls.
  ExpectAllRefuse(0);
  // No handle is opened in this test, so a made-up nonzero value cannot match a registered one.
  ExpectAllRefuse(0xDEADBEEF);
}

TEST_F(HandleTable, NewTraceIsEmptyAndSampleExportsAnswerNoData) {
  int16_t error;
  OTDRHANDLE h = OTDRInitLib(&error);
  OtdrHardwareInfo hw{};
  ASSERT_EQ(OTDRGetHardwareInfo(h, &hw), 0);
  // The struct was zeroed before the call, so the 1 comes from the library: a new trace already
  // carries this default.
  EXPECT_EQ(hw.InstrumentKind, 1);
  OtdrDisplaySettings ds{};
  // The handle is registered this time, so the missing samples decide the answer, not the handle
  // check.
  EXPECT_EQ(OTDRGetDisplaySettings(h, &ds), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRSetDisplaySettings(h, &ds), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRGetHorizontalOffset(h), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRSetHorizontalOffset(h, 0, -1), OTDR_ERR_NO_DATA);
}

TEST_F(HandleTable, NullifiedSamplesKeepTheCountButAreNeverRead) {
  int16_t error;
  OTDRHANDLE h = OTDRInitLib(&error);
  std::vector<uint16_t> samples(3000, 1234);
  ASSERT_EQ(OTDRSetTrace(h, samples.data(), 3000), 0);
  ASSERT_EQ(OTDRNullifyDataPointsPointer(h), 0);
  EXPECT_EQ(OTDRGetNumberOfPoints(h), 3000);
  // Filled with 7, a value not found in the samples, so that a write by the refused read below
  // would show.
  std::vector<uint16_t> out(3000, 7);
  EXPECT_EQ(OTDRGetTrace(h, out.data()), OTDR_ERR_NO_DATA);
  EXPECT_EQ(out[0], 7);
  // New samples bring the trace back.
  ASSERT_EQ(OTDRSetTrace(h, samples.data(), 3000), 0);
  // On success the return value is the number of samples copied, so the buffer needs room for
  // OTDRGetNumberOfPoints entries.
  EXPECT_EQ(OTDRGetTrace(h, out.data()), 3000);
  EXPECT_EQ(out, samples);
}

}  // namespace
