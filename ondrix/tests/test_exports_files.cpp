// The trace-file exports of the shared library, used as a caller would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ondrix.h"

namespace {

// Exercises saving, loading and checksum checking of trace files on real files in a scratch
// directory. Each test starts with a fresh directory and one registered handle without samples,
// and MakeTrace fills a handle when a test needs data. TearDown frees the handles, including extra
// ones a test opened, then deletes the directory.
class FileExports : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/ondrix-exports-XXXXXX";
    dir = mkdtemp(tmpl);
    int16_t e;
    h = OTDRInitLib(&e);
  }
  void TearDown() override {
    OTDRFreeAll();
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  void MakeTrace(OTDRHANDLE x, uint32_t points) {
    std::vector<uint16_t> s(points);
    // Neighbouring samples differ by one, so a shifted or lost sample shows up in a comparison.
    // 5000 points run from 30000 down to 25001.
    for (uint32_t i = 0; i < points; ++i) s[i] = uint16_t(30000 - i);
    ASSERT_EQ(OTDRSetTrace(x, s.data(), points), 0);
    OtdrParameters p{};
    // The last index times 1000: 5000 points give 4999000, which the load test expects back.
    p.StopValue = int32_t(points - 1) * 1000;
    p.RefrIndex = 146800;
    p.ScatterCoeff = 50000;
    p.PulseWidth = 30;
    p.WaveLength = 1310;
    p.AutoMeas = 1;
    p.Optimization = 1;
    p.MeasureMode = 16;
    ASSERT_EQ(OTDRSetParameters(x, &p), 0);
  }
  std::string File(const char* name) { return dir + "/" + name; }
  std::string dir;
  OTDRHANDLE h = 0;
};

TEST_F(FileExports, SaveAndLoadThroughTheLibrary) {
  MakeTrace(h, 5000);
  std::string a = File("a.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), 200), 0);
  int16_t e;
  OTDRHANDLE h2 = OTDRInitLib(&e);
  ASSERT_EQ(OTDRLoadTrace(h2, a.c_str()), 0);
  ASSERT_EQ(OTDRGetNumberOfPoints(h2), 5000);
  std::vector<uint16_t> in(5000), out(5000);
  ASSERT_EQ(OTDRGetTrace(h, in.data()), 5000);
  ASSERT_EQ(OTDRGetTrace(h2, out.data()), 5000);
  EXPECT_EQ(in, out);
  OtdrParameters p{};
  ASSERT_EQ(OTDRGetParameters(h2, &p), 0);
  EXPECT_EQ(p.StopValue, 4999000);
  EXPECT_EQ(p.RefrIndex, 146800);
  EXPECT_EQ(p.WaveLength, 1310);
  EXPECT_EQ(OTDRCheckCRC(h2, a.c_str()), 0);
}

TEST_F(FileExports, ChecksumExports) {
  MakeTrace(h, 1000);
  std::string a = File("c.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), 200), 0);
  std::ifstream f(a, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), {});
  b[300] ^= 1;
  // The temporary stream closes at the end of this statement, so the changed bytes are on disk
  // before the load below.
  std::ofstream(a, std::ios::binary).write(b.data(), std::streamsize(b.size()));
  EXPECT_EQ(OTDRLoadTrace(h, a.c_str()), OTDR_ERR_CHECKSUM);
  EXPECT_EQ(OTDRCheckCRC(h, a.c_str()), 1);
  EXPECT_EQ(OTDRLoadTraceIgnoreCRC(h, a.c_str()), 0);

  std::string two = File("two.bin");
  std::ofstream(two, std::ios::binary).write("ab", 2);
  // The last two bytes are left out of the sum, so a two-byte file yields the bare start value
  // 0xFFFF.
  EXPECT_EQ(OTDRCalculateFileCRC(two.c_str()), 0xFFFF);
  std::string nine = File("nine.bin");
  std::ofstream(nine, std::ios::binary).write("123456789xx", 11);
  // 0x29B1 is the well-known CRC-16 check value for "123456789"; the trailing "xx" does not count.
  EXPECT_EQ(OTDRCalculateFileCRC(nine.c_str()), 0x29B1);
  EXPECT_EQ(OTDRCalculateFileCRC(""), 0);
  EXPECT_EQ(OTDRCalculateFileCRC(nullptr), 0);
  EXPECT_EQ(OTDRCalculateFileCRC(File("missing").c_str()), 0);
  EXPECT_EQ(OTDRCheckCRC(h, ""), 0);
  // 0 is also the answer for a file too short to hold a trace, so it does not prove a match.
  EXPECT_EQ(OTDRCheckCRC(h, two.c_str()), 0);
}

TEST_F(FileExports, SaveCodesAndMissingFiles) {
  // Without samples the writer's own code comes back from the revision export only.
  EXPECT_EQ(OTDRSaveTraceWithRevision(h, File("e.sor").c_str(), 200), 104);
  EXPECT_EQ(OTDRSaveNewTraceWithRevision(h, File("e.sor").c_str(), 200), OTDR_ERR_FILE);
  // A refused save must not leave a file behind.
  EXPECT_NE(access(File("e.sor").c_str(), F_OK), 0);
  EXPECT_EQ(OTDRLoadTrace(h, File("none.sor").c_str()), OTDR_ERR_FILE);
  EXPECT_EQ(OTDRGetNumberOfPoints(h), 0);  // still registered
}

}  // namespace
