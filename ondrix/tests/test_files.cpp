// Own trace files: save and load through the exports, bytes checked by hand (revision 2 here,
// the checksum and trailer rules of every revision and layout).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formats/codec.h"
#include "formats/crc16.h"
#include "test_byte_builder.h"
#include "test_files_fixture.h"
#include "test_sor2_reference.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

// Rewrites the stored checksum so that the file passes as one of ours again.
void Reseal(std::vector<uint8_t>& b) {
  uint16_t c = SlowCrc(b.data(), b.size() - 2);
  b[b.size() - 2] = uint8_t(c);
  b[b.size() - 1] = uint8_t(c >> 8);
}

class OwnFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t e;
    h = OTDRInitLib(&e);
    FillOwnTrace(h);
  }
  void TearDown() override { OTDRFreeAll(); }
  OTDRHANDLE New() {
    int16_t e;
    return OTDRInitLib(&e);
  }
  TraceElement& El(OTDRHANDLE x) { return LookupHandle(x)->Element; }
  OTDRHANDLE h = 0;
  TempDir dir;
};

TEST_F(OwnFiles, SaveLoadSaveGivesIdenticalBytes) {
  std::string a = dir.File("own.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), 200), 0);
  OTDRHANDLE h2 = New();
  ASSERT_EQ(OTDRLoadTrace(h2, a.c_str()), 0);
  TempDir other;
  std::string b = other.File("own.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h2, b.c_str(), 210), 0);
  EXPECT_EQ(ReadBytes(a), ReadBytes(b));
}

TEST_F(OwnFiles, TraceComesBackWhole) {
  std::string a = dir.File("x.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), 200), 0);
  OTDRHANDLE h2 = New();
  ASSERT_EQ(OTDRLoadTrace(h2, a.c_str()), 0);
  const TraceElement& s = El(h);
  const TraceElement& d = El(h2);
  ExpectTraceComesBack(d, s, "x.sor");
  // The maker's event block carries every event's flags and thresholds.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.Events[i].Flags, s.Events[i].Flags) << i;
    EXPECT_EQ(0, std::memcmp(d.Events[i].Thresholds, s.Events[i].Thresholds, 24)) << i;
  }
}

// A file of the library's earlier writer (three-byte language code, Map count without the Map,
// checksum without the "Cksum" name), kept as it was written, loads the same trace as a file
// written today.
TEST_F(OwnFiles, EarlierWriterFileLoadsTheSame) {
  const std::string earlier = std::string(ONDRIX_TEST_DATA_DIR) + "/own-trace-earlier-layout.sor";
  std::string now = dir.File("now.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, now.c_str(), 200), 0);
  OTDRHANDLE old = New();
  ASSERT_EQ(OTDRLoadTrace(old, earlier.c_str()), 0);
  ExpectTraceComesBack(El(old), El(h), "own-trace-earlier-layout.sor");
  OTDRHANDLE today = New();
  ASSERT_EQ(OTDRLoadTrace(today, now.c_str()), 0);
  TraceElement a = El(old), b = El(today);
  std::memcpy(a.Info.FileName, b.Info.FileName, sizeof a.Info.FileName);
  a.DataPoints.Samples = b.DataPoints.Samples;
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
  EXPECT_EQ(0, std::memcmp(El(old).DataPoints.Samples, b.DataPoints.Samples, 2 * b.DataPoints.NumberOfPoints));
}

TEST_F(OwnFiles, MapAndChecksumCheckedByHand) {
  TraceElement& e = El(h);
  e.DataPoints.NumberOfEvents = 0;
  e.DataPoints.NumberOfLandmarks = 0;
  std::string a = dir.File("small.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), 200), 0);
  std::vector<uint8_t> b = ReadBytes(a);
  ASSERT_GT(b.size(), 200u);
  EXPECT_EQ(0, std::memcmp(b.data(), "Map", 4));
  EXPECT_EQ(U16(b, 4), 200);
  // Without events and landmarks, "KeyEvents" and "LnkParams" are left out of the Map: standard
  // readers refuse an entry of size 0.
  EXPECT_EQ(U32(b, 6), 153u);
  EXPECT_EQ(U16(b, 10), 10);  // the Map counts itself
  const char* names[9] = {"GenParams", "SupParams",  "FxdParams",     "DataPts", "OVEvent",
                          "Threshold", "DLExtended", "OVSpecialInfo", "Cksum"};
  size_t at = 12, block = 153;
  for (const char* name : names) {
    ASSERT_STREQ(reinterpret_cast<const char*>(&b[at]), name);
    at += std::strlen(name) + 1;
    EXPECT_EQ(U16(b, at), 200);
    uint32_t size = U32(b, at + 2);
    at += 6;
    EXPECT_GT(size, 0u) << name;
    ASSERT_LE(block + size, b.size()) << name;
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[block]), name);
    if (!std::strcmp(name, "DataPts")) {
      EXPECT_EQ(size, 20u + 2 * 4000);
    }
    if (!std::strcmp(name, "OVSpecialInfo")) {
      EXPECT_EQ(size, 1520u);
    }
    if (!std::strcmp(name, "FxdParams")) {
      EXPECT_EQ(size, 92u);
    }
    if (!std::strcmp(name, "OVEvent")) {
      EXPECT_EQ(size, 10u);
    }
    block += size;
  }
  EXPECT_EQ(at, 153u);
  EXPECT_EQ(block, b.size());
  OTDRHANDLE back = New();
  ASSERT_EQ(OTDRLoadTrace(back, a.c_str()), 0);
  EXPECT_EQ(El(back).DataPoints.NumberOfEvents, 0);
  EXPECT_EQ(El(back).DataPoints.NumberOfLandmarks, 0);
  EXPECT_EQ(0, std::memcmp(&b[b.size() - 8], "Cksum", 6));
  EXPECT_EQ(U16(b, b.size() - 2), SlowCrc(b.data(), b.size() - 2));
  EXPECT_EQ(U32(b, b.size() - 16), 0x8530CCD2u);
  // The export checksum is variant A: everything but the last two bytes.
  EXPECT_EQ(OTDRCalculateFileCRC(a.c_str()), SlowCrc(b.data(), b.size() - 2));
  EXPECT_EQ(OTDRCheckCRC(New(), a.c_str()), 0);
}

// A file the library writes, read as the standard describes it by a reader of the test's own.
TEST_F(OwnFiles, StandardReaderDecodesWhatTheWriterWrites) {
  std::string a = dir.File("standard.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), 200), 0);
  std::vector<uint8_t> b = ReadBytes(a);
  sor_reference::Trace t = sor_reference::Read(b);
  const TraceElement& s = El(h);

  EXPECT_EQ(t.mapCount, t.mapEntries + 1);  // the count includes the Map
  size_t end = 0;
  for (const auto& [name, block] : t.blocks) end = std::max(end, block.first + block.second);
  EXPECT_EQ(end, b.size());
  EXPECT_EQ(U16(b, b.size() - 2), SlowCrc(b.data(), b.size() - 2));  // all before the checksum

  EXPECT_EQ(t.language, "EN");
  const std::vector<std::string> general = {"Cable 7", "Fiber 12", "Exchange", "Cabinet", " ", "Ann",
                                            "Orvanta Emulation SW"};
  EXPECT_EQ(t.generalTexts, general);
  EXPECT_EQ(t.fiberType, 652);
  EXPECT_EQ(t.nominalWavelength, 1550);
  EXPECT_EQ(t.actualWavelength, 15500);
  const std::vector<std::string> supplier = {"Orvanta Technologies", "OTDR 9", "SN123", "MOD-A", "M77",
                                             "4.0", "B4\n2024-01-31"};
  EXPECT_EQ(t.supplierTexts, supplier);
  EXPECT_EQ(t.averages, s.Hardware.HwAverages);
  EXPECT_EQ(t.averagingTime, s.Parameters.AverageTime * 10);  // 0.1 s
  EXPECT_EQ(t.groupIndex, 146800u);
  ASSERT_EQ(t.pulseWidths.size(), 1u);
  EXPECT_EQ(t.pulseWidths[0], 100);

  ASSERT_EQ(t.dataPoints, 4000u);
  ASSERT_EQ(t.groups.size(), 1u);
  EXPECT_EQ(t.groups[0], std::make_pair(uint32_t(4000), int16_t(1000)));
  size_t data = t.blocks.at("DataPts").first + 8 + 4 + 2 + 6;
  for (size_t i : {size_t(0), size_t(1234), size_t(3999)})
    EXPECT_EQ(U16(b, data + 2 * i), 65535 - s.DataPoints.Samples[i]) << i;

  // Event and landmark times count from the user offset; the user offset is the horizontal one.
  auto position = [&](int64_t time) { return double(time + t.userOffset) * 299792458.0 / 100.0 / 146800.0; };
  EXPECT_NEAR(position(0), s.DataPoints.HorizontalOffset, 21);
  const double timeUnit = 299792458.0 / 146800.0 + 1;
  ASSERT_EQ(t.events.size(), 4u);
  const char types[4] = {'1', '0', '2', '0'};
  const char methods[4] = {'F', 'F', 'F', 'E'};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(position(t.events[i].time), s.Events[i].Position, timeUnit) << i;
    EXPECT_EQ(t.events[i].loss, s.Events[i].InsertionLoss) << i;
    EXPECT_EQ(t.events[i].reflectance, -s.Events[i].Reflectance) << i;
    EXPECT_EQ(t.events[i].type, types[i]) << i;
    EXPECT_EQ(t.events[i].method, methods[i]) << i;
    EXPECT_NEAR(position(t.events[i].markers[1]), s.Events[i].SpliceMarkers[1] * kSampleMetre, timeUnit) << i;
  }
  EXPECT_EQ(t.endToEndLoss, 4321);
  EXPECT_NEAR(position(t.fiberEndTime), s.Events[3].Position, timeUnit);
  ASSERT_EQ(t.landmarks.size(), 2u);
  EXPECT_EQ(t.landmarks[0].comment, "Splice ");  // even texts get a blank
  EXPECT_EQ(t.landmarks[0].relatedEvent, 2);
  EXPECT_EQ(t.landmarks[1].comment, "Manhole");
  EXPECT_EQ(t.landmarks[1].code, "MH");
  // A free landmark is kept as its distance from the zero; the file has it where it lies.
  EXPECT_NEAR(position(t.landmarks[1].time), s.Landmarks[1].Position + s.DataPoints.HorizontalOffset, timeUnit);
}

// The checksum and trailer rules of each revision and layout.
struct SavedForm {
  int16_t revision;   // 200, or the revision-1 layout flag
  size_t checksumOf;  // bytes at the end the stored checksum does not cover
  size_t originBack;  // place of the trailer's origin word, from the end
};
const SavedForm kForms[] = {{200, 2, 12}, {0, 2, 12}, {1, 2, 6}};

class OwnFileForms : public OwnFiles, public ::testing::WithParamInterface<SavedForm> {
 protected:
  void Seal(std::vector<uint8_t>& b, size_t uncovered, uint16_t start = 0xFFFF) {
    uint16_t c = SlowCrc(b.data(), b.size() - uncovered, start);
    b[b.size() - 2] = uint8_t(c);
    b[b.size() - 1] = uint8_t(c >> 8);
  }
};

TEST_P(OwnFileForms, ChecksumRules) {
  const SavedForm& form = GetParam();
  std::string a = dir.File("flip.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), form.revision), 0);
  std::vector<uint8_t> b = ReadBytes(a);
  EXPECT_EQ(U16(b, b.size() - 2), SlowCrc(b.data(), b.size() - form.checksumOf));
  b[b.size() / 2] ^= 0x10;
  WriteBytes(a, b);
  OTDRHANDLE h2 = New();
  EXPECT_EQ(OTDRLoadTrace(h2, a.c_str()), OTDR_ERR_CHECKSUM);
  EXPECT_EQ(El(h2).DataPoints.NumberOfPoints, 0u);  // refused before anything was read
  // The test answers only for files that begin with "Map": revision 2 and the named layout.
  EXPECT_EQ(OTDRCheckCRC(h2, a.c_str()), form.revision == 1 ? 0 : 1);
  EXPECT_EQ(OTDRLoadTraceIgnoreCRC(h2, a.c_str()), 0);
  EXPECT_EQ(El(h2).DataPoints.NumberOfPoints, 4000u);
  // Every revision accepts the CRC of all but the last two bytes, also one started at 0.
  b[b.size() / 2] ^= 0x10;
  Seal(b, 2);
  WriteBytes(a, b);
  EXPECT_EQ(OTDRLoadTrace(h2, a.c_str()), 0);
  // Revision 2 also accepts the range of the library's earlier files: all but the last 8 bytes.
  Seal(b, 8);
  WriteBytes(a, b);
  EXPECT_EQ(OTDRLoadTrace(h2, a.c_str()), form.revision >= 200 ? 0 : OTDR_ERR_CHECKSUM);
  Seal(b, 2, 0);
  WriteBytes(a, b);
  EXPECT_EQ(OTDRLoadTrace(h2, a.c_str()), 0);
  EXPECT_EQ(OTDRCheckCRC(h2, a.c_str()), 0);  // no question about a file that is fine
  // A stored 0 is never accepted.
  b[b.size() - 2] = b[b.size() - 1] = 0;
  WriteBytes(a, b);
  EXPECT_EQ(OTDRLoadTrace(h2, a.c_str()), OTDR_ERR_CHECKSUM);
}

TEST_P(OwnFileForms, TrailerOriginWord) {
  const SavedForm& form = GetParam();
  std::string a = dir.File("origin.sor");
  struct Case {
    uint16_t word;
    uint16_t origin;
  } cases[] = {{0, 0}, {2, 2}, {4, 4}, {5, 5}, {6, 6}, {7, 1}, {9, 9}, {12, 1}, {13, 13}, {14, 1}};
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), form.revision), 0);
  std::vector<uint8_t> base = ReadBytes(a);
  for (const Case& c : cases) {
    std::vector<uint8_t> b = base;
    b[b.size() - form.originBack] = uint8_t(c.word);
    b[b.size() - form.originBack + 1] = uint8_t(c.word >> 8);
    Seal(b, form.checksumOf);
    WriteBytes(a, b);
    OTDRHANDLE h2 = New();
    ASSERT_EQ(OTDRLoadTrace(h2, a.c_str()), 0);
    EXPECT_EQ(El(h2).DataPoints.TraceOrigin, c.origin) << c.word;
    EXPECT_EQ(LastLoadOrigin, c.origin);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, OwnFileForms, ::testing::ValuesIn(kForms), [](const auto& info) {
  return info.param.revision >= 200 ? std::string("Revision2")
                                    : std::string(info.param.revision == 0 ? "NamedRevision1" : "PlainRevision1");
});

TEST_F(OwnFiles, LoadLeavesNothingOfThePreviousTrace) {
  std::string a = dir.File("foreign.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), 200), 0);
  // Without the trailer the file counts as another maker's: its maker blocks are not taken.
  std::vector<uint8_t> b = ReadBytes(a);
  b[b.size() - 16] ^= 0xFF;
  Reseal(b);
  WriteBytes(a, b);
  OTDRHANDLE h2 = New();
  FillOwnTrace(h2, 1000);
  ASSERT_EQ(OTDRLoadTrace(h2, a.c_str()), 0);
  const TraceElement& d = El(h2);
  EXPECT_EQ(d.DataPoints.TraceOrigin, 6);
  EXPECT_EQ(d.DataPoints.NumberOfPoints, 4000u);
  EXPECT_EQ(d.DataPoints.NumberOfEvents, 4);
  EXPECT_EQ(d.Events[1].Flags & 0x480, 0u);  // flags of the key-event block only
  const CommonThresholds none{};
  EXPECT_EQ(0, std::memcmp(&d.Thresholds, &none, sizeof none));
  EXPECT_EQ(d.PassFail.RowCount, 0);
  EXPECT_EQ(d.PassFail.Header.TestBits, 0u);
  EXPECT_EQ(d.TextSlots.Count, 0u);
  EXPECT_EQ(d.Events[2].SpliceBox[0], 0);
  EXPECT_EQ(d.FileMakerCode, 0u);
}

TEST_F(OwnFiles, FailedSavesLeaveTheOldFileAndNoTemporary) {
  std::string a = dir.File("keep.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), 200), 0);
  std::vector<uint8_t> before = ReadBytes(a);
  // Points without samples: the data block cannot be built.
  OTDRHANDLE h2 = New();
  FillOwnTrace(h2, 500);
  ASSERT_EQ(OTDRNullifyDataPointsPointer(h2), 0);
  EXPECT_EQ(OTDRSaveTraceWithRevision(h2, a.c_str(), 200), 106);
  EXPECT_EQ(ReadBytes(a), before);
  // No points at all: refused before the file system is touched.
  OTDRHANDLE empty = New();
  EXPECT_EQ(OTDRSaveTraceWithRevision(empty, a.c_str(), 200), 104);
  EXPECT_EQ(OTDRSaveNewTraceWithRevision(empty, dir.File("new.sor").c_str(), 200), OTDR_ERR_FILE);
  EXPECT_FALSE(Exists(dir.File("new.sor")));
  EXPECT_EQ(ReadBytes(a), before);
  EXPECT_EQ(std::system(("test $(ls -A '" + dir.Path() + "' | wc -l) -eq 1").c_str()), 0);
}

TEST_F(OwnFiles, SaveIntoAMissingFolderCreatesNothing) {
  EXPECT_EQ(OTDRSaveTraceWithRevision(h, dir.File("no/such.sor").c_str(), 200), 99);
  EXPECT_EQ(OTDRSaveNewTraceWithRevision(h, dir.File("no/such.sor").c_str(), 200), OTDR_ERR_FILE);
}

TEST_F(OwnFiles, SaveNewTraceCreatesTheMissingSampleBuffer) {
  ASSERT_EQ(OTDRNullifyDataPointsPointer(h), 0);
  std::string a = dir.File("new.sor");
  ASSERT_EQ(OTDRSaveNewTraceWithRevision(h, a.c_str(), 200), 0);
  EXPECT_GE(El(h).DataPoints.SampleCapacity, 4096u);
  OTDRHANDLE h2 = New();
  ASSERT_EQ(OTDRLoadTrace(h2, a.c_str()), 0);
  EXPECT_EQ(El(h2).DataPoints.NumberOfPoints, 4000u);
  EXPECT_EQ(El(h2).DataPoints.Samples[17], 0);
}

TEST_F(OwnFiles, RevisionDispatch) {
  std::string a = dir.File("rev.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), 200), 0);
  std::vector<uint8_t> b = ReadBytes(a);
  OTDRHANDLE h2 = New();
  struct Case {
    const char* head;
    uint16_t revision;
    int16_t result;
  } cases[] = {{"Map", 200, 0}, {"Maq", 200, OTDR_ERR_FILE}, {"Map", 199, OTDR_ERR_FIXED_PARAMS}, {"Map", 300, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> x = b;
    std::memcpy(x.data(), c.head, 3);
    x[4] = uint8_t(c.revision);
    x[5] = uint8_t(c.revision >> 8);
    WriteBytes(a, x);
    EXPECT_EQ(OTDRLoadTraceIgnoreCRC(h2, a.c_str()), c.result) << c.head << c.revision;
  }
  // Only three bytes name the Map: any fourth byte still means revision 2.
  b[3] = 'X';
  EXPECT_TRUE(IsSorRev2Buffer(b.data(), b.size()));
  // Below 200 the revision is the layout flag of a revision-1 file: 0 with block names.
  struct Save {
    int16_t revision;
    const char* head;
  } saves[] = {{199, "\x64\0"}, {-1, "\x64\0"}, {1, "\x64\0"}, {0, "Map\0\x6e\0"}, {210, "Map\0\xc8\0"}};
  for (const Save& s : saves) {
    std::string r = dir.File("r.sor");
    ASSERT_EQ(OTDRSaveTraceWithRevision(h, r.c_str(), s.revision), 0) << s.revision;
    std::vector<uint8_t> head = ReadBytes(r);
    size_t n = s.head[0] == 'M' ? 6 : 2;
    EXPECT_EQ(std::memcmp(head.data(), s.head, n), 0) << s.revision;
  }
}

TEST_F(OwnFiles, MissingFileAndPathNames) {
  OTDRHANDLE h2 = New();
  EXPECT_EQ(OTDRLoadTrace(h2, dir.File("none.sor").c_str()), OTDR_ERR_FILE);
  EXPECT_EQ(OTDRLoadTrace(h2, nullptr), OTDR_ERR_FILE);
  EXPECT_EQ(OTDRLoadTrace(h2, dir.Path().c_str()), OTDR_ERR_FILE);
  EXPECT_EQ(OTDRGetNumberOfPoints(h2), 0);
  std::string a = dir.File("trace-name.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, a.c_str(), 200), 0);
  ASSERT_EQ(OTDRLoadTrace(h2, a.c_str()), 0);
  EXPECT_STREQ(El(h2).Info.FileName, "trace-name.sor");
  // A name of 50 characters or more is refused by the record; the stored name stays.
  std::string longName = dir.File(std::string(60, 'n') + ".sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, longName.c_str(), 200), 0);
  ASSERT_EQ(OTDRLoadTrace(h2, longName.c_str()), 0);
  EXPECT_STREQ(El(h2).Info.FileName, "own.sor");
}

}  // namespace

// Texts of even length are written with a blank that makes them odd; they come back as they
// were typed, in either revision; a free landmark keeps its distance from the zero.
TEST_F(OwnFiles, EvenTextsComeBackWithoutTheirPaddingBlank) {
  OtdrTraceInfo info{};
  ASSERT_EQ(OTDRGetTraceInfo(h, &info), 0);
  std::strcpy(info.Comments[0], "Cabo 12A");
  std::strcpy(info.Comments[4], "Ana Lu");
  ASSERT_EQ(OTDRSetTraceInfo(h, &info), 0);
  ASSERT_GE(OTDRSetEventComment(h, nullptr, 3, "Emenda 1"), 0);
  int32_t at = -1;
  for (int k = 0; k < El(h).DataPoints.NumberOfLandmarks; ++k)
    if (std::string(El(h).Landmarks[k].Text) == "Manhole") at = El(h).Landmarks[k].Position;
  ASSERT_GE(at, 0);
  for (int32_t revision : {100, 200}) {
    SCOPED_TRACE(revision);
    const std::string path = dir.File("texts" + std::to_string(revision) + ".sor");
    ASSERT_EQ(OTDRSaveTraceWithRevision(h, path.c_str(), revision), 0);
    OTDRHANDLE back = New();
    ASSERT_EQ(OTDRLoadTrace(back, path.c_str()), 0);
    OtdrTraceInfo read{};
    ASSERT_EQ(OTDRGetTraceInfo(back, &read), 0);
    EXPECT_STREQ(read.Comments[0], "Cabo 12A");
    EXPECT_STREQ(read.Comments[4], "Ana Lu");
    std::vector<std::string> texts;
    int32_t manhole = -1;
    const TraceElement& e = El(back);
    for (int k = 0; k < e.DataPoints.NumberOfLandmarks; ++k) {
      texts.push_back(e.Landmarks[k].Text);
      if (texts.back() == "Manhole") manhole = e.Landmarks[k].Position;
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Emenda 1"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Splice"), texts.end());
    EXPECT_EQ(manhole, at);
  }
}
