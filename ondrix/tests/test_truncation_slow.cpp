// Every prefix of real and own trace files loads or is refused cleanly (run under ASan/UBSan).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>

#include "formats/codec.h"
#include "test_bench_fixture.h"
#include "test_files_fixture.h"
#include "test_sor2_reference.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

class Truncation : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t e;
    h = OTDRInitLib(&e);
    record = LookupHandle(h);
  }
  void TearDown() override { OTDRFreeAll(); }

  // Loads the first n bytes from the end of a buffer of exactly n bytes, so that any read
  // behind them is caught.
  int16_t LoadPrefix(const std::vector<uint8_t>& file, size_t n, uint32_t ignoreCRC) {
    std::memcpy(buffer.get() + capacity - n, file.data(), n);
    CDataObj bind(record);
    CTraceFileObj codec;
    int16_t rc = codec.LoadTraceBuffer(buffer.get() + capacity - n, n, "prefix.sor", ignoreCRC);
    bind.SelectElement(0);
    return rc;
  }

  // Every prefix from `from` on in steps of `step` (the last whole file included).
  void Sweep(const std::vector<uint8_t>& file, size_t from, size_t step, int16_t whole = 0) {
    capacity = file.size();
    buffer = std::make_unique<uint8_t[]>(capacity);
    const std::set<int16_t> allowed = {0, 100, 101, 102, 104, 105};
    for (size_t n = from; n <= file.size(); n += step) {
      int16_t rc = LoadPrefix(file, n, 1);
      ASSERT_TRUE(allowed.count(rc)) << n << " gave " << rc;
      // A loaded trace never claims more samples than it has.
      const DataPointsHeader& dp = record->Element.DataPoints;
      ASSERT_TRUE(dp.Samples == nullptr || dp.NumberOfPoints <= dp.SampleCapacity) << n;
      ASSERT_LE(dp.NumberOfEvents, kMaxEvents) << n;
      ASSERT_LE(dp.NumberOfLandmarks, kMaxLandmarks) << n;
      if (n % 97 == 0) {
        ASSERT_TRUE(allowed.count(LoadPrefix(file, n, 0))) << n;
      }
    }
    EXPECT_EQ(LoadPrefix(file, file.size(), 1), whole);
  }

  // The file with one byte of its head changed at a time, loaded without the checksum test.
  void DamageHead(const std::vector<uint8_t>& file, size_t head) {
    capacity = file.size();
    buffer = std::make_unique<uint8_t[]>(capacity);
    const std::set<int16_t> allowed = {0, 100, 101, 102, 104, 105};
    std::vector<uint8_t> damaged = file;
    for (size_t at = 0; at < std::min(head, file.size()); ++at) {
      for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x7F), uint8_t(file[at] ^ 0x80)}) {
        damaged[at] = v;
        int16_t rc = LoadPrefix(damaged, damaged.size(), 1);
        ASSERT_TRUE(allowed.count(rc)) << at << " gave " << rc;
      }
      damaged[at] = file[at];
    }
  }

  OTDRHANDLE h = 0;
  TraceRecord* record = nullptr;
  std::unique_ptr<uint8_t[]> buffer;
  size_t capacity = 0;
};

class TruncatedRealFile : public Truncation, public ::testing::WithParamInterface<const char*> {};

TEST_P(TruncatedRealFile, EveryPrefixLoadsOrIsRefused) {
  std::string path = RealFile(GetParam());
  if (!Exists(path)) GTEST_SKIP() << "test file absent: " << path;
  std::vector<uint8_t> file = ReadBytes(path);
  Sweep(file, 0, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, TruncatedRealFile,
                         ::testing::Values("anritsu-mt1000a-1310.sor", "anritsu-mt9085.sor",
                                           "exfo-maxtester730c.sor",
                                           "fibercloud-fc3200-trailing-bytes.sor",
                                           "noyes-ofl280-1550.sor", "wavetek-mts5100-je.sor",
                                           "hp-e6000-rev1.sor"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

// The 200,000-point file: every prefix up to the end of its samples; behind them each prefix
// reads all 200,000 points, so every 61st prefix there.
TEST_F(Truncation, LargeFileEveryPrefixToTheSamplesThenSteps) {
  std::string path = RealFile("emulator-200000-points.sor");
  if (!Exists(path)) GTEST_SKIP() << "test file absent: " << path;
  std::vector<uint8_t> file = ReadBytes(path);
  auto data = sor_reference::Read(file).blocks.at("DataPts");
  size_t end = data.first + data.second;
  ASSERT_LT(end, file.size());
  std::vector<uint8_t> head(file.begin(), file.begin() + std::ptrdiff_t(end + 1));
  Sweep(head, 0, 1, kCodecRead);  // shorter than its Map says: refused, whatever its checksum
  Sweep(file, end + 1, 61);
}

// Own files of both revisions and both revision-1 layouts: every prefix, and damaged heads.
TEST_F(Truncation, OwnFilesEveryPrefixAndDamagedHeads) {
  FillOwnTrace(h, 3000);
  TempDir dir;
  for (int16_t revision : {int16_t(200), int16_t(0), int16_t(1)}) {
    std::string a = dir.File("own.sor");
    ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), revision), 0);
    std::vector<uint8_t> file = ReadBytes(a);
    Sweep(file, 0, 1);
    DamageHead(file, 1200);
  }
}

TEST_F(Truncation, RevisionOneRealFileDamagedHead) {
  std::string path = RealFile("hp-e6000-rev1.sor");
  if (!Exists(path)) GTEST_SKIP() << "test file absent: " << path;
  DamageHead(ReadBytes(path), 1200);
}

// The bench file: every prefix as it is, then every prefix long enough to be one with its
// checksum made right, and damaged fields with the checksum made right.
TEST_F(Truncation, BenchFileEveryPrefixAndDamagedFields) {
  BenchFixture bench;
  std::vector<uint8_t> file = bench.Sealed();
  Sweep(file, 0, 1);
  capacity = file.size();
  buffer = std::make_unique<uint8_t[]>(capacity);
  const std::set<int16_t> allowed = {0, 100, 105};
  for (size_t n = kBenchModelOffset; n <= file.size(); ++n) {
    BenchFixture cut;
    cut.f.resize(n);
    std::vector<uint8_t> sealed = cut.Sealed();
    int16_t rc = LoadPrefix(sealed, n, 0);
    ASSERT_TRUE(allowed.count(rc)) << n << " gave " << rc;
  }
  for (size_t at : {size_t(2), size_t(9731), size_t(9735), size_t(9743), size_t(9772), size_t(9773),
                    size_t(9775), size_t(9779), size_t(8434), size_t(8435), size_t(8446)}) {
    for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80)}) {
      BenchFixture damaged;
      damaged.f[at] = v;
      std::vector<uint8_t> sealed = damaged.Sealed();
      int16_t rc = LoadPrefix(sealed, sealed.size(), 0);
      ASSERT_TRUE(allowed.count(rc)) << at << " gave " << rc;
      ASSERT_LE(record->Element.DataPoints.NumberOfEvents, kMaxEvents);
    }
  }
}

}  // namespace
