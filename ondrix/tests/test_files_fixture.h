// A trace with every part the own trace files carry, built in the record, and file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_own_trace.h"
#include "test_temp_dir.h"

namespace ondrix_test {

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::string RealFile(const char* name) {
  return std::string(OTDR_TESTDATA_DIR) + "/sor/" + name;
}

inline bool Exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// A test over real instruments' files, one file a run: a fresh handle, skipped where the file
// is absent.
class RealFileParam : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    path = RealFile(GetParam());
    if (!Exists(path)) GTEST_SKIP() << "test file absent: " << path;
    int16_t e;
    h = OTDRInitLib(&e);
  }
  void TearDown() override { OTDRFreeAll(); }
  std::string path;
  OTDRHANDLE h = 0;
};

// A test name of a file name: letters and digits kept, everything else '_'.
inline std::string RealFileTestName(const ::testing::TestParamInfo<const char*>& info) {
  std::string n = info.param;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

inline void FillOwnTrace(OTDRHANDLE h, uint32_t points = 4000) {
  ASSERT_TRUE(BuildOwnTrace(h, points));
}

// Checks what every own file of either revision gives back: samples, parameters, events at
// their places, landmarks, thresholds, pass/fail data, text slots, the record blocks and the
// origin. The caller checks what its revision carries of the events' flags and thresholds.
inline void ExpectTraceComesBack(const ondrix::TraceElement& d, const ondrix::TraceElement& s,
                                 const char* fileName) {
  ASSERT_EQ(d.DataPoints.NumberOfPoints, s.DataPoints.NumberOfPoints);
  EXPECT_EQ(0, std::memcmp(d.DataPoints.Samples, s.DataPoints.Samples, 2 * s.DataPoints.NumberOfPoints));
  EXPECT_EQ(0, std::memcmp(&d.Parameters, &s.Parameters, sizeof s.Parameters));
  ASSERT_EQ(d.DataPoints.NumberOfEvents, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.Events[i].Position, s.Events[i].Position) << i;
    EXPECT_EQ(d.Events[i].Code, s.Events[i].Code) << i;
    EXPECT_EQ(d.Events[i].Reflectance, s.Events[i].Reflectance) << i;
    EXPECT_EQ(0, std::memcmp(d.Events[i].SpliceMarkers, s.Events[i].SpliceMarkers, 16)) << i;
  }
  EXPECT_STREQ(d.Events[2].SpliceBox, "Box 4");
  ASSERT_EQ(d.DataPoints.NumberOfLandmarks, 2);
  EXPECT_EQ(d.Landmarks[0].LinkedEvent, 1);
  EXPECT_EQ(d.Landmarks[1].Position, s.Landmarks[1].Position);
  EXPECT_STREQ(d.Landmarks[1].Text, "Manhole");
  EXPECT_EQ(d.Landmarks[1].LandmarkValue1, 12345678);
  EXPECT_EQ(0, std::memcmp(&d.Thresholds, &s.Thresholds, sizeof s.Thresholds));
  EXPECT_EQ(0, std::memcmp(&d.PassFail.Header, &s.PassFail.Header, sizeof s.PassFail.Header));
  EXPECT_EQ(d.PassFail.RowCount, 1);
  EXPECT_EQ(0, std::memcmp(&d.TextSlots, &s.TextSlots, sizeof s.TextSlots));
  EXPECT_STREQ(d.Info.FileName, fileName);  // the loaded file's name
  ondrix::TraceInfoBlock info = d.Info;
  std::memcpy(info.FileName, s.Info.FileName, sizeof info.FileName);
  EXPECT_EQ(0, std::memcmp(&info, &s.Info, sizeof s.Info));
  EXPECT_EQ(0, std::memcmp(&d.Options, &s.Options, sizeof s.Options));
  EXPECT_EQ(0, std::memcmp(&d.Hardware, &s.Hardware, sizeof s.Hardware));
  EXPECT_EQ(d.DataPoints.HorizontalOffset, 1000000);
  EXPECT_EQ(d.Scan.StartLevelWord & 0xFFFF, 0x2345);
  EXPECT_EQ(d.DataPoints.TraceOrigin, 0);
  EXPECT_EQ(d.DataPoints.FileState, 1);
  EXPECT_EQ(s.DataPoints.FileState, 1);
  EXPECT_EQ(std::string(d.General.BuildCondition, 2), "BC");
}

}  // namespace ondrix_test
