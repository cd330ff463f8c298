// The bench instrument's native file: a big-endian fixture built here.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "formats/bench.h"
#include "formats/codec.h"
#include "test_bench_fixture.h"
#include "test_files_fixture.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

// The decoder returns the indexes as the file stores them, still counting the words skipped at the
// start of the curve. Parsing takes the skip off later: with a skip of 2, raw index 102 becomes
// sample 100 and A, 60, becomes marker 58.
TEST(BenchFile, EntriesDecodeTwelveBitPairs) {
  BenchFixture b;
  BenchEntry e = DecodeBenchEntry(b.f.data() + 8434 + 12);
  EXPECT_EQ(e.Type, 1);
  EXPECT_EQ(e.RawIndex, 102);
  EXPECT_EQ(e.A, 60);
  EXPECT_EQ(e.B, 99);
  EXPECT_EQ(e.C, 110);
  EXPECT_EQ(e.D, 120);
  EXPECT_EQ(e.F, 90);
  EXPECT_EQ(e.G, 115);
}

// Parses the whole fixture without the library's handles, so what the parser itself derives is
// checked apart from what loading adds.
TEST(BenchFile, ParsesTheFixture) {
  BenchFixture b;
  ASSERT_TRUE(IsBenchFile(b.f.data(), b.f.size()));
  BenchTrace t;
  ASSERT_EQ(b.Parse(&t), 0);
  EXPECT_EQ(t.Skip, 2u);
  ASSERT_EQ(t.Samples.size(), 998u);
  // Adding 32,768 modulo 65,536 flips the top bit of the stored word, which puts signed words in
  // order on an unsigned scale: 80 00 would be the lowest level, 7F FF the highest.
  EXPECT_EQ(t.Samples[0], 2);       // 80 02 plus 32,768, wrapped
  EXPECT_EQ(t.Samples[1], 32767);   // FF FF
  EXPECT_EQ(t.Samples[2], 32768);   // 00 00
  EXPECT_EQ(t.SampleDistance, 1000000u);
  EXPECT_EQ(t.Wavelength, 1310);
  EXPECT_EQ(t.WavelengthCode, 1);
  EXPECT_EQ(t.RefrIndex, 146800u);
  EXPECT_EQ(t.Optimization, 3);
  EXPECT_EQ(t.Stop, 2000000);
  ASSERT_EQ(t.Events.size(), 2u);
  const EventRecord& e = t.Events[0];
  EXPECT_EQ(e.Code, 1u);
  EXPECT_EQ(e.SampleIndex, 100);
  // Position is the sample index times the sample distance over 1000: 100 * 1,000,000 / 1000 =
  // 100,000. The raw index 102 would give 102,000, and the difference of 2,000 is what the
  // horizontal offset carries.
  EXPECT_EQ(e.Position, 100000);  // on its sample: the stored index counts the skipped words
  EXPECT_EQ(t.HorizontalOffset, -2000);  // the instrument's zero lies two skipped words before
  EXPECT_EQ(e.SpliceMarkers[0], 58);
  EXPECT_EQ(e.SpliceMarkers[1], 97);
  EXPECT_EQ(e.SpliceMarkers[2], 108);
  EXPECT_EQ(e.SpliceMarkers[3], 118);
  EXPECT_EQ(e.ReflMarkers[0], 88);
  EXPECT_EQ(e.ReflMarkers[1], 100);
  EXPECT_EQ(e.ReflMarkers[2], 113);
  // The second event shows the limits that keep the markers in order around sample 500: 496, 499,
  // 501, 504. Each outer marker stays at least 3 samples from its inner one, even where the stored
  // values would cross the event.
  const EventRecord& r = t.Events[1];
  EXPECT_EQ(r.Code, 5u);
  EXPECT_EQ(r.SpliceMarkers[1], 499);   // b - k above the index: index - 1
  EXPECT_EQ(r.SpliceMarkers[0], 496);   // at most marker 2 less 3
  EXPECT_EQ(r.SpliceMarkers[2], 501);   // c - k below the index: index + 1
  EXPECT_EQ(r.SpliceMarkers[3], 504);   // at least marker 3 plus 3
  EXPECT_EQ(r.ReflMarkers[0], 0);
  ASSERT_EQ(t.Landmarks.size(), 1u);
  EXPECT_EQ(t.Landmarks[0].Position, 300000);
  EXPECT_STREQ(t.Landmarks[0].Text, "Manhole 1");
  EXPECT_STREQ(t.Instrument, "6391A");
  EXPECT_STREQ(t.SerialNumber, "SN42");
  EXPECT_STREQ(t.Comments[0], "first comment");
  EXPECT_STREQ(t.ModuleType, "MOD-7");
  EXPECT_EQ(t.Averages, 70000u);
  std::tm tm{};
  tm.tm_mon = 0;  // month 13 counts as 0
  tm.tm_mday = 1; // day 00 counts as 1
  tm.tm_year = 98;
  tm.tm_hour = 10;
  tm.tm_min = 20;
  tm.tm_sec = 30;
  // With -1, mktime decides itself whether daylight saving applies. The expected stamp is built in
  // local time like the parsed one, so the comparison does not depend on the machine's time zone.
  tm.tm_isdst = -1;
  EXPECT_EQ(t.TimeStamp, uint32_t(std::mktime(&tm)));
}

// The date is written month, day, two-digit year; years below 70 lie in this century.
TEST(BenchFile, TimeStampDates) {
  // The rows sit on the edges of the rules: 69 gives 2069 but 70 gives 1970, and months 00 and 13
  // both fall back to January.
  struct Case {
    const char* text;
    int year, month, day;  // month 1..12
  } cases[] = {{"03/15/05 08:09:10", 2005, 3, 15}, {"03/15/98 08:09:10", 1998, 3, 15},
               {"12/31/69 08:09:10", 2069, 12, 31}, {"01/01/70 08:09:10", 1970, 1, 1},
               {"00/05/10 08:09:10", 2010, 1, 5},   {"13/05/10 08:09:10", 2010, 1, 5}};
  for (const Case& c : cases) {
    // The stamp for 2069 is past the range of signed 32-bit seconds, which ends in 2038; narrowed
    // to that type it would read back as 1933.
    std::time_t stamp = BenchTimeStamp(c.text);
    std::tm local{};
    ASSERT_NE(localtime_r(&stamp, &local), nullptr) << c.text;
    EXPECT_EQ(local.tm_year + 1900, c.year) << c.text;
    EXPECT_EQ(local.tm_mon + 1, c.month) << c.text;
    EXPECT_EQ(local.tm_mday, c.day) << c.text;
    EXPECT_EQ(local.tm_hour, 8) << c.text;
    EXPECT_EQ(local.tm_sec, 10) << c.text;
  }
}

TEST(BenchFile, WavelengthChoice) {
  // The stored values lie on both sides of each limit: below 1100 gives 850, from 1100 to 1419
  // gives 1310, and 1420 gives 1550. Only the 850 row has code 2.
  for (auto [stored, wl, code] : {std::tuple{1419, 1310, 1}, {1420, 1550, 1}, {1099, 850, 2}, {1100, 1310, 1}}) {
    BenchFixture b;
    b.u16(9740, uint16_t(stored));
    BenchTrace t;
    ASSERT_EQ(b.Parse(&t), 0);
    EXPECT_EQ(t.Wavelength, wl) << stored;
    EXPECT_EQ(t.WavelengthCode, code) << stored;
  }
}

TEST(BenchFile, StartNotZeroSkipsEightWords) {
  BenchFixture b;
  // A start other than 0 raises the skip from 2 words to 8, so the fixture's 1000 words leave 992
  // samples instead of 998. The stop moves along with the start: 5,000 + 2,000,000.
  b.u32(9730, 5000);
  BenchTrace t;
  ASSERT_EQ(b.Parse(&t), 0);
  EXPECT_EQ(t.Skip, 8u);
  EXPECT_EQ(t.Samples.size(), 992u);
  EXPECT_EQ(t.Stop, 2005000);
}

TEST(BenchFile, ShortOrInconsistentFilesAreRefused) {
  BenchFixture ok;
  BenchTrace t;
  std::vector<uint8_t> cut(ok.f.begin(), ok.f.begin() + kBenchMinimumSize - 1);
  EXPECT_EQ(ParseBenchFile(cut.data(), cut.size(), &t), 105);
  // The word count comes from the file and has to be checked before samples are read. After the
  // skip of 2, a count of 3 would leave a single sample, and 0 would go below zero.
  for (uint16_t words : {uint16_t(4097), uint16_t(0xFFFF), uint16_t(3), uint16_t(0)}) {
    BenchFixture b;
    b.u16(9772, words);
    BenchTrace bt;
    EXPECT_EQ(b.Parse(&bt), 105) << words;
  }
  BenchFixture wrongModel;
  wrongModel.text(9997, "6390");
  EXPECT_EQ(wrongModel.Parse(&t), 105);
  // Every prefix is refused or parsed without reading past it (checked under the sanitizers).
  for (size_t n = 0; n <= ok.f.size(); n += 97) {
    // The odd step of 97 makes cuts at both even and odd lengths, starting with the empty file.
    // Each cut gets a new output object, so nothing carries over from the one before.
    BenchTrace p;
    int16_t r = ParseBenchFile(ok.f.data(), n, &p);
    EXPECT_TRUE(r == 0 || r == 105);
  }
}

}  // namespace

namespace {

// Each test gets its own library handle and temporary folder, and TearDown frees all handles. El
// looks the handle up on every call, so it shows what the latest load left. The path is built from
// dir, which must therefore be declared before it.
class BenchLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t e;
    h = OTDRInitLib(&e);
  }
  void TearDown() override { OTDRFreeAll(); }
  const TraceElement& El() { return LookupHandle(h)->Element; }
  OTDRHANDLE h = 0;
  TempDir dir;
  std::string path = dir.File("bench.trc");
};

TEST_F(BenchLoad, FillsTheTraceThroughTheExports) {
  BenchFixture b;
  WriteBytes(path, b.Sealed());
  ASSERT_EQ(OTDRLoadTrace(h, path.c_str()), 0);
  const TraceElement& e = El();
  EXPECT_EQ(LastLoadOrigin, 3);
  EXPECT_EQ(e.DataPoints.TraceOrigin, 3);
  EXPECT_EQ(e.DataPoints.FileState, 1);
  ASSERT_EQ(e.DataPoints.NumberOfPoints, 998u);
  EXPECT_EQ(e.DataPoints.Samples[1], 32767);
  EXPECT_EQ(e.Parameters.StopValue, 2000000);
  EXPECT_EQ(e.Parameters.PulseWidth, 100);
  EXPECT_EQ(e.Parameters.WaveLength, 1310);
  EXPECT_EQ(e.Parameters.Optimization, 3);
  EXPECT_EQ(e.Parameters.AutoMeas, 1);
  EXPECT_EQ(e.Parameters.Sections[0].RefrIndex, 146800u);
  EXPECT_EQ(e.Parameters.Sections[0].ScatterCoeff, 48400u);
  EXPECT_EQ(e.Parameters.Sections[0].SampleDistance, 1000000u);
  EXPECT_EQ(e.Parameters.Sections[1].StartIndex, kSectionEnd);
  // Loading fills the working parameters too. memcmp compares the whole block, padding included,
  // so the two must match byte for byte.
  EXPECT_EQ(0, std::memcmp(&LookupHandle(h)->WorkingParameters, &e.Parameters, sizeof e.Parameters));
  // The hardware block keeps the wavelength as stored, 1419, while the parameters above hold the
  // nominal 1310 chosen from it.
  EXPECT_EQ(e.Hardware.HwWavelength, 1419);
  EXPECT_EQ(e.Hardware.HwField13, 1);
  // This field keeps only the low 16 bits of the count: 70,000 becomes 4,464. The parser's own
  // result holds the full number.
  EXPECT_EQ(e.Hardware.HwAverages, 70000u & 0xFFFF);
  EXPECT_EQ(e.Options.InstrumentKind, 1);
  ASSERT_EQ(e.DataPoints.NumberOfEvents, 2);
  // Measured by the analysis: the positions follow the sample indexes.
  EXPECT_EQ(e.Events[0].SampleIndex, 100);
  EXPECT_EQ(e.Events[0].Position, 100000);
  EXPECT_EQ(e.Events[1].SampleIndex, 500);
  EXPECT_EQ(e.Scan.AnalysisValid, 1);
  ASSERT_EQ(e.DataPoints.NumberOfLandmarks, 1);
  EXPECT_EQ(e.Landmarks[0].Position, 300000);  // on its sample, as the events
  EXPECT_EQ(OTDRGetHorizontalOffset(h), -2000);
  EXPECT_STREQ(e.Landmarks[0].Text, "Manhole 1");
  EXPECT_STREQ(e.Info.Instrument, "6391A");
  EXPECT_STREQ(e.Info.SerialNumber, "SN42");
  EXPECT_STREQ(e.Info.Comments[0], "first comment");
  EXPECT_STREQ(e.Info.ModuleType, "MOD-7");
  EXPECT_STREQ(e.Info.CalDate, "");
  EXPECT_STREQ(e.Info.FileName, "bench.trc");
  // Exactly two characters are compared, so the field needs no terminating zero.
  EXPECT_EQ(std::string(e.General.BuildCondition, 2), "BC");
}

// The checksum is tested even when the caller ignores checksums; a stored 0 never passes.
// Each wavelength gets the instrument's scatter coefficient for it.
TEST_F(BenchLoad, ScatterCoefficientOfEachWavelength) {
  // All three files are loaded into the same handle, so each load must replace the coefficient
  // left by the one before.
  for (auto [stored, scatter] : {std::pair{850, 31000u}, {1310, 48400u}, {1550, 51500u}}) {
    BenchFixture b;
    b.u16(9740, uint16_t(stored));
    WriteBytes(path, b.Sealed());
    ASSERT_EQ(OTDRLoadTrace(h, path.c_str()), 0) << stored;
    EXPECT_EQ(El().Parameters.Sections[0].ScatterCoeff, scatter) << stored;
  }
}

TEST_F(BenchLoad, ChecksumAndLayoutRefusals) {
  BenchFixture ok;
  std::vector<uint8_t> flipped = ok.Sealed();
  // One changed bit in the data leaves the stored checksum stale; the next case keeps the data and
  // clears the checksum itself, the last two bytes.
  flipped[500] ^= 1;
  std::vector<uint8_t> zero = ok.Sealed();
  zero[zero.size() - 2] = zero[zero.size() - 1] = 0;
  BenchFixture tooMany;
  tooMany.u16(9772, 4097);
  std::vector<uint8_t> cut = ok.Sealed();
  cut.resize(kBenchMinimumSize - 2);
  BenchFixture shortOne;
  shortOne.f.resize(kBenchMinimumSize - 1);
  // The expected codes show the order of the tests: checksum first, layout second. The cut file is
  // also too short but fails on its checksum, while the short and oversized-count files are sealed
  // correctly and so get as far as the layout error.
  struct Case {
    std::vector<uint8_t> bytes;
    int16_t result;
  } cases[] = {{flipped, OTDR_ERR_CHECKSUM},
               {zero, OTDR_ERR_CHECKSUM},
               {tooMany.Sealed(), OTDR_ERR_FILE},
               {cut, OTDR_ERR_CHECKSUM},
               {shortOne.Sealed(), OTDR_ERR_FILE}};
  for (const Case& c : cases) {
    WriteBytes(path, c.bytes);
    EXPECT_EQ(OTDRLoadTrace(h, path.c_str()), c.result) << c.bytes.size();
    EXPECT_EQ(OTDRLoadTraceIgnoreCRC(h, path.c_str()), c.result) << c.bytes.size();
  }
}

}  // namespace
