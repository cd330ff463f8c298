// Other makers' revision-2 files: every one loads, and agrees with an independent reading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "test_files_fixture.h"
#include "test_sor2_reference.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

const char* const kRevision2Files[] = {
    "anritsu-mt1000a-1310.sor", "anritsu-mt9085.sor",     "emulator-200000-points.sor",
    "exfo-maxtester730c.sor",   "fibercloud-fc3200-trailing-bytes.sor", "noyes-ofl280-1550.sor",
    "wavetek-mts5100-je.sor"};

uint16_t BitwiseCrc(const std::vector<uint8_t>& b, size_t n) {
  uint16_t c = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    c ^= uint16_t(b[i] << 8);
    for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? uint16_t((c << 1) ^ 0x1021) : uint16_t(c << 1);
  }
  return c;
}

class RealFiles : public ::testing::TestWithParam<const char*> {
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

TEST_P(RealFiles, LoadsAndAgreesWithTheStandardBlocks) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  sor_reference::Trace ref = sor_reference::Read(bytes);

  int16_t rc = OTDRLoadTrace(h, path.c_str());
  ASSERT_TRUE(rc == 0 || rc == OTDR_ERR_CHECKSUM) << rc;
  EXPECT_EQ(OTDRCheckCRC(h, path.c_str()), rc == OTDR_ERR_CHECKSUM ? 1 : 0);
  if (rc != 0) {
    ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, path.c_str()), 0);
  }
  EXPECT_EQ(OTDRCalculateFileCRC(path.c_str()), BitwiseCrc(bytes, bytes.size() - 2));

  const TraceElement& e = LookupHandle(h)->Element;
  EXPECT_EQ(OTDRGetNumberOfPoints(h), int32_t(ref.dataPoints));
  size_t m = 0;
  for (size_t i = 1; i < ref.pulseWidths.size(); ++i)
    if (ref.pulseWidths[i] > ref.pulseWidths[m]) m = i;
  EXPECT_EQ(e.Parameters.PulseWidth, ref.pulseWidths[m]);
  EXPECT_EQ(e.Hardware.SampleSpacing, ref.spacings[m]);
  EXPECT_EQ(e.Parameters.Sections[0].RefrIndex, ref.groupIndex);
  EXPECT_EQ(e.Parameters.WaveLength, ref.nominalWavelength);
  uint16_t actual = ref.actualWavelength < 5000 ? uint16_t(ref.actualWavelength * 10) : ref.actualWavelength;
  EXPECT_EQ(e.Hardware.HwWavelength, actual);

  size_t kept = std::min<size_t>(ref.events.size(), 199);
  ASSERT_EQ(e.DataPoints.NumberOfEvents, kept);
  for (size_t i = 0; i < kept; ++i) {
    const auto& r = ref.events[i];
    int32_t position = int32_t(double(r.time) * 299792458.0 / 100.0 / ref.groupIndex);
    EXPECT_EQ(e.Events[i].Position, position) << i;
    EXPECT_EQ(e.Events[i].InsertionLoss, r.loss) << i;
    EXPECT_EQ(e.Events[i].Reflectance, std::abs(r.reflectance)) << i;
  }

  // Samples of a single group in 1/1000 dB come back as 65,535 minus the stored value.
  if (ref.groups.size() == 1 && ref.groups[0].second == 1000) {
    size_t data = ref.blocks.at("DataPts").first + 8 + 4 + 2 + 6;
    std::vector<uint16_t> samples(ref.dataPoints);
    ASSERT_EQ(OTDRGetTrace(h, samples.data()), int32_t(ref.dataPoints));
    for (size_t i : {size_t(0), samples.size() / 2, samples.size() - 1}) {
      uint16_t raw = uint16_t(bytes[data + 2 * i] | bytes[data + 2 * i + 1] << 8);
      EXPECT_EQ(samples[i], 65535 - raw) << i;
    }
  }
  EXPECT_EQ(e.DataPoints.TraceOrigin, 6);
}

// A real trace saved by the library loads back with the same points, samples and events.
TEST_P(RealFiles, SavedCopyLoadsBackTheSame) {
  ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, path.c_str()), 0);
  TempDir dir;
  std::string copy = dir.File("copy.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, copy.c_str(), 200), 0);
  int16_t e;
  OTDRHANDLE h2 = OTDRInitLib(&e);
  ASSERT_EQ(OTDRLoadTrace(h2, copy.c_str()), 0);
  const TraceElement& a = LookupHandle(h)->Element;
  const TraceElement& b = LookupHandle(h2)->Element;
  ASSERT_EQ(a.DataPoints.NumberOfPoints, b.DataPoints.NumberOfPoints);
  EXPECT_EQ(0, std::memcmp(a.DataPoints.Samples, b.DataPoints.Samples, 2 * a.DataPoints.NumberOfPoints));
  ASSERT_EQ(a.DataPoints.NumberOfEvents, b.DataPoints.NumberOfEvents);
  for (int i = 0; i < a.DataPoints.NumberOfEvents; ++i) {
    EXPECT_EQ(a.Events[i].Code, b.Events[i].Code) << i;
    EXPECT_EQ(a.Events[i].InsertionLoss, b.Events[i].InsertionLoss) << i;
  }
  EXPECT_EQ(0, std::memcmp(&a.Parameters, &b.Parameters, sizeof a.Parameters));
}

INSTANTIATE_TEST_SUITE_P(Revision2, RealFiles, ::testing::ValuesIn(kRevision2Files),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(RealFilesRevision1, RefusedUntilTheRevision1CodecExists) {
  std::string path = RealFile("hp-e6000-rev1.sor");
  if (!Exists(path)) GTEST_SKIP() << "test file absent: " << path;
  int16_t e;
  OTDRHANDLE h = OTDRInitLib(&e);
  EXPECT_EQ(OTDRLoadTrace(h, path.c_str()), OTDR_ERR_FILE);
  EXPECT_EQ(OTDRCheckCRC(h, path.c_str()), 0);
  EXPECT_EQ(OTDRGetNumberOfPoints(h), 0);
  OTDRFreeAll();
}

}  // namespace
