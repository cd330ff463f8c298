// The bench instrument's native file: a big-endian fixture built here.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "formats/bench.h"

using namespace ondrix;

namespace {

struct BenchFixture {
  std::vector<uint8_t> f = std::vector<uint8_t>(10300, 0);
  BenchFixture() {
    f[0] = 0xFC;
    f[1] = 0x0D;
    for (int i = 0; i < 3; ++i) u16(2 + 2 * i, 0x8002);  // the third is the first sample
    u16(8, 0xFFFF);
    u16(10, 0x0000);
    u32(9730, 0);
    u32(9734, 2000000);
    u16(9738, 100);
    u16(9740, 1419);
    u32(9742, 1468000);
    f[9756] = 1;
    u16(9772, 1000);
    u32(9774, 0);
    u32(9778, 999000);
    u32(9790, 70000);
    text(9979, "13/00/98 10:20:30");
    text(9997, "6391A");
    text(10009, "SN42");
    text(10075, "first comment");
    text(10207, "MOD-7");
    entry(0, 2, 100, {});            // an end: not kept
    entry(1, 1, 102, {60, 99, 110, 120, 90, 115});
    entry(2, 6, 302, {});            // a landmark
    entry(3, 4, 502, {500, 510, 490, 495, 0, 0});
    entry(4, 0, 700, {});
    entry(5, 3, 4095, {});           // beyond the trace
    text(8194, "Manhole 1");
  }
  void u16(size_t at, uint16_t v) { f[at] = uint8_t(v >> 8); f[at + 1] = uint8_t(v); }
  void u32(size_t at, uint32_t v) { u16(at, uint16_t(v >> 16)); u16(at + 2, uint16_t(v)); }
  void text(size_t at, const char* s) { std::memcpy(f.data() + at, s, std::strlen(s)); }
  // Values a, b, c, d (12 bits) and f, g (16 bits) packed as the instrument does.
  void entry(int i, uint8_t type, uint16_t raw, std::vector<uint16_t> v) {
    v.resize(6, 0);
    uint8_t* e = f.data() + 8434 + 12 * i;
    e[0] = uint8_t(type << 4 | (raw >> 8));
    e[1] = uint8_t(raw);
    e[2] = uint8_t(v[0] >> 4);
    e[3] = uint8_t((v[0] & 0xF) << 4 | (v[1] & 0xF));
    e[4] = uint8_t(v[1] >> 4);
    e[5] = uint8_t(v[2] >> 4);
    e[6] = uint8_t((v[2] & 0xF) << 4 | (v[3] & 0xF));
    e[7] = uint8_t(v[3] >> 4);
    e[8] = uint8_t(v[4] >> 8);
    e[9] = uint8_t(v[4]);
    e[10] = uint8_t(v[5] >> 8);
    e[11] = uint8_t(v[5]);
  }
  int16_t Parse(BenchTrace* t) const { return ParseBenchFile(f.data(), f.size(), t); }
};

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

TEST(BenchFile, ParsesTheFixture) {
  BenchFixture b;
  ASSERT_TRUE(IsBenchFile(b.f.data(), b.f.size()));
  BenchTrace t;
  ASSERT_EQ(b.Parse(&t), 0);
  EXPECT_EQ(t.Skip, 2u);
  ASSERT_EQ(t.Samples.size(), 998u);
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
  EXPECT_EQ(e.Position, 102000);  // from the raw index, the skipped words included
  EXPECT_EQ(e.SpliceMarkers[0], 58);
  EXPECT_EQ(e.SpliceMarkers[1], 97);
  EXPECT_EQ(e.SpliceMarkers[2], 108);
  EXPECT_EQ(e.SpliceMarkers[3], 118);
  EXPECT_EQ(e.ReflMarkers[0], 88);
  EXPECT_EQ(e.ReflMarkers[1], 100);
  EXPECT_EQ(e.ReflMarkers[2], 113);
  const EventRecord& r = t.Events[1];
  EXPECT_EQ(r.Code, 5u);
  EXPECT_EQ(r.SpliceMarkers[1], 499);   // b - k above the index: index - 1
  EXPECT_EQ(r.SpliceMarkers[0], 496);   // at most marker 2 less 3
  EXPECT_EQ(r.SpliceMarkers[2], 501);   // c - k below the index: index + 1
  EXPECT_EQ(r.SpliceMarkers[3], 504);   // at least marker 3 plus 3
  EXPECT_EQ(r.ReflMarkers[0], 0);
  ASSERT_EQ(t.Landmarks.size(), 1u);
  EXPECT_EQ(t.Landmarks[0].Position, 302000);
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
  tm.tm_isdst = -1;
  EXPECT_EQ(t.TimeStamp, uint32_t(std::mktime(&tm)));
}

TEST(BenchFile, WavelengthChoice) {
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
    BenchTrace p;
    int16_t r = ParseBenchFile(ok.f.data(), n, &p);
    EXPECT_TRUE(r == 0 || r == 105);
  }
}

}  // namespace
