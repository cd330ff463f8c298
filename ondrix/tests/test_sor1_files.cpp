// Own revision-1 trace files of both layouts through the exports: round trips, bytes checked by
// hand, checksums, the writer's failure paths.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/events.h"
#include "formats/codec.h"
#include "test_byte_builder.h"
#include "test_files_fixture.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

// The layouts: the save revision is the flag of the revision-1 writer.
struct Layout {
  int16_t flag;
  bool named;
};
const Layout kLayouts[] = {{0, true}, {1, false}};

class RevOneOwnFiles : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    h = New();
    FillOwnTrace(h);
    LastLoadOrigin = kOriginHandheld;  // as after loading one of our files
  }
  // The front connector's reflectance that a load derives from a first event within 1 m.
  void MatchFrontConnector(OTDRHANDLE x) {
    El(x).Hardware.FrontConnectorRefl = uint16_t(El(x).Events[0].Reflectance);
  }
  void TearDown() override { OTDRFreeAll(); }
  static OTDRHANDLE New() {
    int16_t e;
    return OTDRInitLib(&e);
  }
  TraceElement& El(OTDRHANDLE x) { return LookupHandle(x)->Element; }
  int16_t Save(OTDRHANDLE x, const std::string& path) {
    return OTDRSaveTraceWithRevision(x, path.c_str(), GetParam().flag);
  }
  OTDRHANDLE h = 0;
  TempDir dir;
};

// Block names in file order with the revisions of each layout and, where fixed, the body size
// of the 4,000-point trace with 4 events.
struct BlockRow {
  const char* name;
  uint16_t plain, named;
  uint32_t body;
};
const BlockRow kBlocks[] = {{"GenParams", 101, 110, 0},          {"SupParams", 101, 110, 0},
                            {"FxdParams", 101, 110, 54},         {"DataPts", 101, 110, 6 + 2 * 4000 + 6},
                            {"KeyEvents", 101, 110, 0},          {"LnkParams", 101, 110, 0},
                            {"DLEvent", 221, 221, 2 + 24 * 4},   {"Threshold", 100, 100, 42 + 34},
                            {"DLExtended", 100, 100, 0},         {"DLSpecialInfo", 222, 222, 1506},
                            {"Cksum", 100, 110, 2}};

TEST_P(RevOneOwnFiles, SaveLoadSaveGivesIdenticalBytes) {
  MatchFrontConnector(h);
  std::string a = dir.File("own.sor");
  ASSERT_EQ(Save(h, a), 0);
  OTDRHANDLE h2 = New();
  ASSERT_EQ(OTDRLoadTrace(h2, a.c_str()), 0);
  TempDir other;
  std::string b = other.File("own.sor");
  ASSERT_EQ(Save(h2, b), 0);
  EXPECT_EQ(ReadBytes(a), ReadBytes(b));
}

TEST_P(RevOneOwnFiles, TraceComesBackWhole) {
  std::string a = dir.File("x.sor");
  ASSERT_EQ(Save(h, a), 0);
  OTDRHANDLE h2 = New();
  ASSERT_EQ(OTDRLoadTrace(h2, a.c_str()), 0);
  MatchFrontConnector(h);  // a first event within 1 m gives the front connector's reflectance
  const TraceElement& s = El(h);
  const TraceElement& d = El(h2);
  ExpectTraceComesBack(d, s, "x.sor");
  EXPECT_EQ(0, std::memcmp(&d.Display, &s.Display, sizeof s.Display));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.Events[i].SampleIndex, s.Events[i].SampleIndex) << i;
    EXPECT_EQ(d.Events[i].InsertionLoss, s.Events[i].InsertionLoss) << i;
    EXPECT_EQ(d.Events[i].CumulativeLoss, s.Events[i].CumulativeLoss) << i;
    EXPECT_EQ(0, std::memcmp(d.Events[i].ReflMarkers, s.Events[i].ReflMarkers, 12)) << i;
    EXPECT_EQ(d.Events[i].Flags & 0x1F80, s.Events[i].Flags & 0x1F80) << i;
  }
  // Only events with their own thresholds carry them in this revision.
  EXPECT_EQ(0, std::memcmp(d.Events[1].Thresholds, s.Events[1].Thresholds, 24));
  EXPECT_EQ(d.Events[0].Thresholds[0].Values[0], 0);
  EXPECT_EQ(d.General.FiberType, 652);
}

TEST_P(RevOneOwnFiles, MapAndChecksumCheckedByHand) {
  const bool named = GetParam().named;
  std::string a = dir.File("m.sor");
  ASSERT_EQ(Save(h, a), 0);
  std::vector<uint8_t> b = ReadBytes(a);
  size_t at = 0;
  if (named) {
    ASSERT_EQ(0, std::memcmp(b.data(), "Map", 4));
    at = 4;
  }
  EXPECT_EQ(U16(b, at), named ? 110 : 100);
  uint32_t mapSize = U32(b, at + 2);
  ASSERT_EQ(U16(b, at + 6), 12);
  at += 8;
  size_t block = mapSize;
  for (const BlockRow& row : kBlocks) {
    ASSERT_STREQ(reinterpret_cast<const char*>(&b[at]), row.name);
    at += std::strlen(row.name) + 1;
    EXPECT_EQ(U16(b, at), named ? row.named : row.plain) << row.name;
    uint32_t size = U32(b, at + 2);
    at += 6;
    ASSERT_LE(block + size, b.size()) << row.name;
    if (named) {
      EXPECT_STREQ(reinterpret_cast<const char*>(&b[block]), row.name);
    }
    size_t name = named ? std::strlen(row.name) + 1 : 0;
    if (row.body) {
      EXPECT_EQ(size, name + row.body) << row.name;
    }
    block += size;
  }
  EXPECT_EQ(at, mapSize);
  EXPECT_EQ(block, b.size());
  if (named) {
    EXPECT_EQ(0, std::memcmp(&b[b.size() - 8], "Cksum", 6));
  }
  EXPECT_EQ(U32(b, b.size() - (named ? 16 : 10)), 1234567890u);  // the trailer's magic
  EXPECT_EQ(U16(b, b.size() - 2), SlowCrc(b.data(), b.size() - 2));
  EXPECT_EQ(OTDRCalculateFileCRC(a.c_str()), U16(b, b.size() - 2));
  EXPECT_EQ(OTDRCheckCRC(New(), a.c_str()), 0);
}

TEST_P(RevOneOwnFiles, WithoutEventsAndLandmarksNineBlocks) {
  El(h).DataPoints.NumberOfEvents = 0;
  El(h).DataPoints.NumberOfLandmarks = 0;
  std::string a = dir.File("bare.sor");
  ASSERT_EQ(Save(h, a), 0);
  std::vector<uint8_t> b = ReadBytes(a);
  EXPECT_EQ(U16(b, GetParam().named ? 10 : 6), 9);  // the Map and 8 blocks
  OTDRHANDLE h2 = New();
  ASSERT_EQ(OTDRLoadTrace(h2, a.c_str()), 0);
  EXPECT_EQ(OTDRGetNumberOfEvents(h2), 0);
  EXPECT_EQ(OTDRGetNumberOfLandmarks(h2), 0);
  EXPECT_EQ(OTDRGetNumberOfPoints(h2), 4000);
}

// Marker indexes beyond 65,535 travel as 16 bits in the maker blocks; a load gives them back whole.
TEST_P(RevOneOwnFiles, LongTraceKeepsMarkerIndexes) {
  FillOwnTrace(h, 100000);
  TraceElement& e = El(h);
  e.Display.MarkerA = 90000;
  e.Display.MarkerB = 70123;
  e.Display.SpliceMarkers[1] = 99999;
  e.Events[3].SampleIndex = 80000;
  e.Events[3].Position = 80000 * kSampleMetre;
  for (int k = 0; k < 4; ++k) e.Events[3].SpliceMarkers[k] = 79990 + 5 * k;
  const DisplayBlock display = e.Display;
  for (bool withEvents : {true, false}) {
    if (!withEvents) e.DataPoints.NumberOfEvents = 0;
    for (int16_t revision : {GetParam().flag, int16_t(200)}) {
      std::string a = dir.File("long.sor");
      ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), revision), 0);
      OTDRHANDLE h2 = New();
      ASSERT_EQ(OTDRLoadTrace(h2, a.c_str()), 0);
      EXPECT_EQ(0, std::memcmp(&El(h2).Display, &display, sizeof display)) << revision << withEvents;
      if (withEvents) {
        EXPECT_EQ(El(h2).Events[3].SampleIndex, 80000);
        EXPECT_EQ(El(h2).Events[3].SpliceMarkers[3], 80005);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RevOneOwnFiles, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return info.param.named ? "Named" : "Plain"; });

class RevOneSaves : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t e;
    h = OTDRInitLib(&e);
    FillOwnTrace(h);
  }
  void TearDown() override { OTDRFreeAll(); }
  TraceElement& El(OTDRHANDLE x) { return LookupHandle(x)->Element; }
  OTDRHANDLE Load(const std::string& path) {
    int16_t e;
    OTDRHANDLE x = OTDRInitLib(&e);
    EXPECT_EQ(OTDRLoadTrace(x, path.c_str()), 0);
    return x;
  }
  OTDRHANDLE h = 0;
  TempDir dir;
};

// Both layouts load to the same trace; flag 1 also turns out-of-range events into plain ones.
TEST_F(RevOneSaves, BothLayoutsLoadToTheSameTrace) {
  El(h).Events[2].Code = kCodeOutOfRange;
  TempDir d0, d1, d2;
  std::string named = d0.File("t.sor"), plain = d2.File("t.sor"), converted = d1.File("t.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, named.c_str(), 0), 0);
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, plain.c_str(), 2), 0);
  EXPECT_EQ(El(h).Events[2].Code, uint32_t(kCodeOutOfRange));
  ASSERT_EQ(OTDRSaveTrace(h, converted.c_str()), 0);
  EXPECT_EQ(El(h).Events[2].Code, uint32_t(kCodeLoss));  // changed in the trace by the save

  auto Stripped = [&](OTDRHANDLE x) {
    TraceElement e = El(x);
    EXPECT_EQ(e.DataPoints.NumberOfPoints, 4000u);
    e.DataPoints.Samples = nullptr;
    return e;
  };
  OTDRHANDLE a = Load(named), b = Load(plain), c = Load(converted);
  EXPECT_EQ(El(a).Events[2].Code, uint32_t(kCodeOutOfRange));
  EXPECT_EQ(El(c).Events[2].Code, uint32_t(kCodeLoss));
  TraceElement ea = Stripped(a), eb = Stripped(b), ec = Stripped(c);
  EXPECT_EQ(0, std::memcmp(&ea, &eb, sizeof ea));
  // The converted event reads as a plain detected one.
  ec.Events[2].Code = kCodeOutOfRange;
  ec.Events[2].Flags &= ~uint32_t(kFlagDetected);
  EXPECT_EQ(0, std::memcmp(&ea, &ec, sizeof ea));
  EXPECT_EQ(0, std::memcmp(El(a).DataPoints.Samples, El(b).DataPoints.Samples, 8000));
  EXPECT_EQ(0, std::memcmp(&LookupHandle(a)->WorkingParameters, &LookupHandle(b)->WorkingParameters,
                           sizeof(ParameterBlock)));
}

// The supplier name follows the trace's maker code and its own origin, never the origin of
// whatever file was loaded last.
TEST_F(RevOneSaves, SupplierNames) {
  struct Case {
    uint32_t maker;
    int32_t origin;
    const char* name;
  } cases[] = {{0, 0, "Orvanta Technologies "}, {0, 2, "Orvanta Technologies "}, {0, 6, "UNKNOWN"},
               {0, 9, "UNKNOWN"}, {8, 1, "GNNettest"}, {9, 6, "Anritsu"}, {10, 1, "WAVETEK"},
               {11, 1, "Ando "}, {13, 1, "EXFO "}};
  std::string a = dir.File("s.sor");
  for (const Case& c : cases) {
    El(h).FileMakerCode = c.maker;
    El(h).DataPoints.TraceOrigin = uint16_t(c.origin);
    LastLoadOrigin = c.origin <= 2 ? kOriginForeign : kOriginHandheld;  // says the opposite
    ASSERT_EQ(OTDRSaveTrace(h, a.c_str()), 0);
    std::vector<uint8_t> b = ReadBytes(a);
    size_t sup = U32(b, 2) + U32(b, 8 + 10 + 2);  // behind the Map and the general block
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[sup]), c.name) << c.maker << " " << c.origin;
  }
}

TEST_F(RevOneSaves, FailurePaths) {
  std::string a = dir.File("keep.sor");
  ASSERT_EQ(OTDRSaveTrace(h, a.c_str()), 0);
  std::vector<uint8_t> before = ReadBytes(a);
  // No points: refused before the file system is touched.
  int16_t e;
  OTDRHANDLE empty = OTDRInitLib(&e);
  EXPECT_EQ(OTDRSaveTraceWithRevision(empty, a.c_str(), 1), 104);
  EXPECT_EQ(OTDRSaveTrace(empty, a.c_str()), OTDR_ERR_FILE);
  EXPECT_EQ(ReadBytes(a), before);
  // A folder that does not exist.
  EXPECT_EQ(OTDRSaveTraceWithRevision(h, dir.File("no/such.sor").c_str(), 0), 99);
  // A write that fails half-way: the old file stays and no temporary is left.
  FillOwnTrace(h, 100000);
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit was{};
  getrlimit(RLIMIT_FSIZE, &was);
  rlimit small = was;
  small.rlim_cur = 50000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int16_t rc = OTDRSaveTraceWithRevision(h, a.c_str(), 0);
  setrlimit(RLIMIT_FSIZE, &was);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(rc, 106);
  EXPECT_EQ(ReadBytes(a), before);
  EXPECT_EQ(std::system(("test $(ls -A '" + dir.Path() + "' | wc -l) -eq 1").c_str()), 0);
  // Points without samples: the data block is left out, the rest is written.
  ASSERT_EQ(OTDRNullifyDataPointsPointer(h), 0);
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), 0), 0);
  std::vector<uint8_t> b = ReadBytes(a);
  EXPECT_EQ(std::search(b.begin(), b.end(), "DataPts", "DataPts" + 7), b.end());
  // An own file without samples loads with 16,000 points (whose buffer the load export adds).
  OTDRHANDLE back = Load(a);
  EXPECT_EQ(OTDRGetNumberOfPoints(back), 16000);
  EXPECT_EQ(OTDRGetNumberOfEvents(back), 4);
}

}  // namespace
