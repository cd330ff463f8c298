// Revision-1 blocks on their own: byte fixtures built here, read, taken over, written back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/handles.h"
#include "core/views.h"
#include "formats/sor1_blocks.h"
#include "ondrix.h"
#include "test_byte_builder.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

// Gives each test a new library handle and the record behind it. The blocks and views are handed
// no record, so they work on the one bound in SetUp, and expectations read the outcome through
// el(). Tests that touch neither the record nor these globals use plain TEST and skip this setup.
class RevOneBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t e;
    handle = OTDRInitLib(&e);
    rec = LookupHandle(handle);
    CDataObj bind(rec);
    // These three are globals that reading a file sets and later steps consult. They outlive a
    // test, so a revision left by one, such as the 1.0 at the end of SoftwareRevisionNumber, would
    // otherwise steer the next.
    FileSoftwareRevision = 0;
    LastUnitsCode = 0;
    LastKeyEventsRevision = 0;
  }
  void TearDown() override { OTDRFreeAll(); }
  TraceElement& el() { return rec->Element; }
  // A trace of 1.468 group index, 1 m per sample, 2 km.
  void Geometry(uint32_t points = 2000) {
    // Positions are in mm, sample distances in micrometres and the index is scaled by 100,000.
    // With the default 2,000 points of 1,000,000 the trace reaches 2,000,000 mm, which StopValue
    // repeats; another point count does not change StopValue.
    ParameterBlock& p = el().Parameters;
    p.StartValue = 0;
    p.StopValue = 2000000;
    p.PulseWidth = 100;
    p.WaveLength = 1310;
    p.Sections[0].RefrIndex = 146800;
    p.Sections[0].SampleDistance = 1000000;
    // The end mark in the second slot limits the section list to one entry.
    p.Sections[1].StartIndex = kSectionEnd;
    // The working copy must agree with the element's own block, since the code under test reads
    // and writes both.
    rec->WorkingParameters = p;
    std::vector<uint16_t> s(points, 20000);
    CTraceObj().SetTrace(s.data(), points);
  }
  OTDRHANDLE handle = 0;
  TraceRecord* rec = nullptr;
};

// ---- texts and the Map ----

TEST(RevOneText, ReadCStringBoundsAndPosition) {
  // The expected position matters as much as the result: a failed read still moves the reader, and
  // the caller goes on from there. The destination starts as "keep" to show that a failure leaves
  // it untouched.
  struct Case {
    std::vector<uint8_t> bytes;
    uint16_t limit;
    int16_t result;
    size_t after;
    std::string text;
  } cases[] = {
      {{'a', 'b', 0, 'z'}, 50, 0, 3, "ab"},
      {{'a', 'b', 'c', 'd'}, 3, 1, 4, "keep"},      // no NUL within 3: p + 3 + 1
      {{'a', 'b'}, 50, 1, 51, "keep"},              // end of file without terminator
      {std::vector<uint8_t>(31, 'x'), 32, 1, 33, "keep"},
  };
  // Turns the fourth case into the longest text a limit of 32 admits: 31 characters, with the NUL
  // as the 32nd byte. The reader then stops at 32, just behind the NUL.
  cases[3].bytes.push_back(0);
  cases[3].result = 0;
  cases[3].after = 32;
  cases[3].text = std::string(31, 'x');
  for (const Case& c : cases) {
    ByteReader in(c.bytes.data(), c.bytes.size());
    char dest[64] = "keep";
    EXPECT_EQ(ReadCString(dest, in, c.limit), c.result);
    EXPECT_EQ(in.Tell(), c.after);
    EXPECT_EQ(std::string(dest), c.text);
  }
}

// A text is given one blank where needed so that it fills an even number of bytes with its NUL:
// "ab" becomes three characters and four bytes, "abc" already takes four. An empty text therefore
// becomes a single blank.
TEST(RevOneText, OddLengthRule) {
  char out[50];
  OddLengthText(out, sizeof out, "ab", 42);
  EXPECT_STREQ(out, "ab ");
  OddLengthText(out, sizeof out, "abc", 42);
  EXPECT_STREQ(out, "abc");
  OddLengthText(out, sizeof out, "", 42);
  EXPECT_STREQ(out, " ");
  char full[52];
  std::string fifty(52, 'q');
  OddLengthText(full, sizeof full, fifty.c_str(), 52);  // a full field keeps 51 and a NUL
  EXPECT_EQ(std::strlen(full), 51u);
}

// The count includes the map itself, so the loop starts at 1 and writes count - 1 entries; zero or
// negative counts give the bare 8-byte header. The size field stays 8 whatever follows.
Bytes MapBytes(int16_t count, uint32_t entrySize = 10, bool named = false) {
  Bytes m;
  if (named) m.text("Map");
  m.put<uint16_t>(named ? 110 : 100).put<uint32_t>(8).put<int16_t>(count);
  for (int i = 1; i < count; ++i) m.text("B" + std::to_string(i)).put<uint16_t>(101).put(entrySize);
  return m;
}

// The limits are 1, a map alone, and 50. At 50 the 49 entries of 10 bytes add up to 490 in a file
// of 489 bytes and still pass, so it is the single size, not the sum, that is held against the
// file.
TEST(RevOneMap, BlockCountLimits) {
  for (auto [count, ok] : {std::pair{51, false}, {0, false}, {-3, false}, {50, true}, {1, true}}) {
    Bytes m = MapBytes(int16_t(count));
    ByteReader in = m.in();
    RevOneMapBlock map;
    EXPECT_EQ(map.ReadBlock(in), ok ? 0 : 1) << count;
  }
}

TEST(RevOneMap, EntrySizesAgainstTheFile) {
  Bytes m = MapBytes(2);
  // One entry makes 8 + 9 = 17 bytes. A size of 17 is accepted although the map already fills the
  // file, 18 is refused, and 0x80000000 must not slip through as a negative number.
  size_t fileSize = m.b.size();
  for (auto [size, ok] : {std::pair{uint32_t(fileSize), true}, {uint32_t(fileSize + 1), false},
                          {0x80000000u, false}}) {
    Bytes f = MapBytes(2, size);
    ByteReader in = f.in();
    RevOneMapBlock map;
    EXPECT_EQ(map.ReadBlock(in), ok ? 0 : 1) << size;
  }
}

// A block of size 0 is listed but has no data, so its entry is renamed and a search for the old
// name gives -1. Searches compare just the given length: nine characters of "DLSpecialInfo"
// suffice. Offsets add up the sizes before the block, hence 0 + 20 behind the map for the
// checksum.
TEST(RevOneMap, EmptyEntriesAreNotFoundAndPrefixesMatch) {
  Bytes m;
  m.put<uint16_t>(100).put<uint32_t>(8).put<int16_t>(4);
  m.text("GenParams").put<uint16_t>(101).put<uint32_t>(0);
  m.text("DLSpecialInfo").put<uint16_t>(222).put<uint32_t>(20);
  m.text("Cksum").put<uint16_t>(100).put<uint32_t>(2);
  m.zeros(30);
  ByteReader in = m.in();
  RevOneMapBlock map;
  ASSERT_EQ(map.ReadBlock(in), 0);
  EXPECT_EQ(map.FindOffset("GenParams", 9), -1);
  EXPECT_STREQ(map.Entries[0].Name, "empty block");
  EXPECT_EQ(map.FindOffset("DLSpecial", 9), int32_t(map.Size));
  EXPECT_EQ(map.FindRevision("DLSpecial", 9), 222);
  EXPECT_EQ(map.FindOffset("Cksum", 5), int32_t(map.Size + 20));
  EXPECT_EQ(map.FindRevision("Missing", 7), 0);
}

TEST(RevOneMap, NamedMapSizeIsRaisedToItsEnd) {
  Bytes m = MapBytes(3, 10, true);  // Size 8 excludes the name and the entries
  m.zeros(20);
  ByteReader in = m.in();
  RevOneMapBlock map;
  ASSERT_EQ(map.ReadBlock(in), 0);
  // The name takes 4 bytes with its NUL, the header 8, and each of the two entries 3 for its name
  // and 6 for revision and size: 30 in all. Block offsets count from here, so keeping the stored 8
  // would place them inside the map.
  EXPECT_EQ(map.Size, 4u + 8 + 2 * (3 + 6));
}

// A name has 32 bytes including its NUL, so 31 characters are the most that can be read.
TEST(RevOneMap, NamesOf31ReadAnd32Fail) {
  for (auto [len, ok] : {std::pair{31, true}, {32, false}}) {
    Bytes m;
    m.put<uint16_t>(100).put<uint32_t>(8).put<int16_t>(2).text(std::string(len, 'N'));
    m.put<uint16_t>(1).put<uint32_t>(2).zeros(4);
    ByteReader in = m.in();
    RevOneMapBlock map;
    EXPECT_EQ(map.ReadBlock(in), ok ? 0 : 1) << len;
  }
}

TEST(RevOneMap, BuildWritesWhatItReads) {
  MapEntry entries[2] = {{"GenParams", 101, 44}, {"Cksum", 100, 2}};
  RevOneMapBlock map;
  ASSERT_EQ(map.Build(entries, 2), 0);
  EXPECT_EQ(map.Count, 3);
  // Header 8, then 10 + 6 for the first name with its NUL, revision and size, and 6 + 6 for the
  // second: 36 bytes.
  EXPECT_EQ(map.Size, 8u + 16 + 12);
  ByteWriter s;
  map.Build(s, 1);
  EXPECT_EQ(s.Size(), map.Size);
  std::vector<uint8_t> file = s.Bytes();
  // Without this the reader would see 36 bytes and refuse the entry of 44, since the blocks
  // themselves are not written here.
  file.resize(100);
  ByteReader in(file.data(), file.size());
  RevOneMapBlock back;
  ASSERT_EQ(back.ReadBlock(in), 0);
  EXPECT_EQ(back.FindOffset("Cksum", 5), int32_t(map.Size + 44));

  // The layout with a name moves the revision to 110 and puts four bytes in front. Unlike in the
  // other blocks, that name counts in Size, so both must change together.
  map.UseNamedLayout();
  ByteWriter named;
  map.Build(named, 0);
  EXPECT_EQ(named.Size(), map.Size);
  EXPECT_EQ(std::memcmp(named.Bytes().data(), "Map\0\x6e\0", 6), 0);  // "Map", NUL, 110
}

// ---- general and supplier blocks ----

Bytes GenBody(const char* offsetBytes, size_t n) {
  // The language and build condition are two raw bytes without a NUL, while the texts carry one.
  // The offset comes with its length because its bytes may be zeros, which a plain C string would
  // cut off.
  Bytes g;
  g.raw("EN").text("cable").text("fibre").put<uint16_t>(1550).text("A").text("B").text("cc");
  g.raw("CC").raw(std::string(offsetBytes, n)).text("op").text("comment");
  return g;
}

// The offset is a signed 2-byte field in revision 100 and takes four bytes in 110, where all-ones
// is expected to give 0, not -1. The text checks behind it prove the width: a wrong one would
// shift the operator and comment.
TEST_F(RevOneBlocks, GeneralUserOffsetByRevision) {
  Bytes g = GenBody("\xFF\xFF", 2);
  ByteReader in = g.in();
  RevOneGenParamsBlock b;
  ASSERT_EQ(b.ReadBlock(in, 100), 0);
  EXPECT_EQ(b.UserOffset, -1);
  EXPECT_STREQ(b.Operator, "op");
  Bytes g4 = GenBody("\xFF\xFF\xFF\xFF", 4);
  ByteReader in4 = g4.in();
  RevOneGenParamsBlock b4;
  b4.ReadBlock(in4, 110);
  EXPECT_EQ(b4.UserOffset, 0);
  EXPECT_STREQ(b4.Comment, "comment");
}

TEST_F(RevOneBlocks, GeneralBlockToAndFromTheRecord) {
  Geometry();
  Bytes g;
  g.text("GenParams");  // a name in front of any block is accepted
  Bytes body = GenBody("\0\0\0\0", 4);
  g.b.insert(g.b.end(), body.b.begin(), body.b.end());
  ByteReader in = g.in();
  RevOneGenParamsBlock b;
  b.ReadBlock(in, 101);
  ASSERT_EQ(b.ToRecord(), 0);
  EXPECT_STREQ(el().Info.Comments[0], "cable");
  EXPECT_STREQ(el().Info.Comments[4], "op");
  EXPECT_STREQ(el().Info.Labels[2], "Orig. Location");
  EXPECT_EQ(el().Parameters.WaveLength, 1550);

  // Four characters get the padding blank, while the five of "fibre" read from the file stay as
  // they are.
  std::strcpy(el().Info.Comments[0], "abcd");
  RevOneGenParamsBlock w;
  ASSERT_EQ(w.FromRecord(), 0);
  EXPECT_STREQ(w.CableId, "abcd ");
  EXPECT_STREQ(w.FiberId, "fibre");
  ByteWriter s;
  w.Build(s, 1);
  EXPECT_EQ(s.Size(), w.BlockSize());
  EXPECT_EQ(std::memcmp(s.Bytes().data(), "EN", 2), 0);
  ByteReader back(s.Bytes().data(), s.Size());
  RevOneGenParamsBlock r;
  r.ReadBlock(back, 101);
  // The writer puts in its own comment and a blank cable code; the "comment" and "cc" read above
  // do not come back.
  EXPECT_STREQ(r.Comment, "Orvanta Emulation SW ");
  EXPECT_EQ(std::memcmp(r.BuildCondition, "CC", 2), 0);
  EXPECT_STREQ(r.CableCode, " ");
}

// The number starts at the first digit, and just the first eight characters are looked at. In
// "abcdefgh12" the digit is the ninth, giving 0; in "abcdefg12" the cut leaves "abcdefg1", giving
// 1.
TEST_F(RevOneBlocks, SoftwareRevisionNumber) {
  struct { const char* text; double value; } cases[] = {
      {"v2.31b", 2.31}, {"none", 0.0}, {"3.0", 3.0}, {"abcdefgh12", 0.0}, {"abcdefg12", 1.0}};
  for (auto c : cases) {
    RevOneSupParamsBlock b;
    std::strcpy(b.SoftwareRevision, c.text);
    ASSERT_EQ(b.ToRecord(false), 0);
    EXPECT_DOUBLE_EQ(FileSoftwareRevision, c.value) << c.text;
  }
}

// The text is split at its line feed into board revision and date. For this library's own supplier
// name that happens only when the flag says the file is its own. Nothing is cleared between cases,
// so the empty expectations also show that ToRecord blanks both fields when it does not split.
TEST_F(RevOneBlocks, BoardRevisionAndCalibrationDate) {
  struct { const char* supplier; bool own; const char* other; const char* board; const char* date; } cases[] = {
      {"Delvane", false, "B12\n2020-01-31", "B12", "2020-01-31"},
      {"Orvanta Technologies ", false, "B12\n2020-01-31", "", ""},
      {"Orvanta Technologies ", true, "B12\n2020-01-31", "B12", "2020-01-31"},
      {"UNKNOWN", true, "B12\n2020-01-31 ", "B12", "2020-01-31"},  // the writer's padding blank
      {"Delvane", false, "ABCDEFGHIJKLMN\nx", "", ""},            // line feed beyond 13
  };
  for (auto c : cases) {
    RevOneSupParamsBlock b;
    std::strcpy(b.SupplierName, c.supplier);
    std::strcpy(b.OtherInfo, c.other);
    ASSERT_EQ(b.ToRecord(c.own), 0);
    EXPECT_STREQ(el().Info.BoardRev, c.board) << c.supplier;
    EXPECT_STREQ(el().Info.CalDate, c.date) << c.supplier;
  }
}

// "B12", the line feed and the date make 14 characters, so a blank is added. The software revision
// written is the fixed "3.0", not the record's firmware revision.
TEST_F(RevOneBlocks, SupplierBlockFromTheRecord) {
  std::strcpy(el().Info.Instrument, "OTDR-X");
  std::strcpy(el().Info.BoardRev, "B12");
  std::strcpy(el().Info.CalDate, "2020-01-31");
  std::strcpy(el().Info.FirmwareRev, "9.9");
  RevOneSupParamsBlock b;
  ASSERT_EQ(b.FromRecord(1), 0);
  EXPECT_STREQ(b.SupplierName, "Orvanta Technologies ");
  EXPECT_STREQ(b.MainframeId, "OTDR-X ");
  EXPECT_STREQ(b.SoftwareRevision, "3.0");
  EXPECT_STREQ(b.OtherInfo, "B12\n2020-01-31 ");
  // Read back as an own file: both texts return unchanged.
  ByteWriter s;
  b.Build(s, 0);
  ByteReader in(s.Bytes().data(), s.Size());
  RevOneSupParamsBlock r;
  r.ReadBlock(in, 101);
  // Wiped so that the texts below can come only from the block. The date loses its padding blank
  // on the way back, but the instrument name keeps it.
  std::memset(&el().Info, 0, sizeof el().Info);
  r.ToRecord(true);
  EXPECT_STREQ(el().Info.BoardRev, "B12");
  EXPECT_STREQ(el().Info.CalDate, "2020-01-31");
  EXPECT_STREQ(el().Info.Instrument, "OTDR-X ");
}

// A known maker code decides by itself; code 0 falls back on the last origin, where 2 gives this
// library's own name and 6 the unknown one. Names of even length end in a blank, as the odd-length
// rule asks.
TEST(RevOneSupplier, NamesByMakerAndLastOrigin) {
  EXPECT_STREQ(RevOneSupplierName(8, 0), "GNNettest");
  EXPECT_STREQ(RevOneSupplierName(9, 6), "Anritsu");
  EXPECT_STREQ(RevOneSupplierName(10, 6), "WAVETEK");
  EXPECT_STREQ(RevOneSupplierName(11, 6), "Ando ");
  EXPECT_STREQ(RevOneSupplierName(13, 6), "EXFO ");
  EXPECT_STREQ(RevOneSupplierName(0, 2), "Orvanta Technologies ");
  EXPECT_STREQ(RevOneSupplierName(0, 6), "UNKNOWN");
  EXPECT_STREQ(RevOneSupplierName(7, 3), "UNKNOWN");
}

// ---- fixed parameters ----

TEST_F(RevOneBlocks, FixedParametersRoundTrip) {
  Geometry();
  ParameterBlock& p = el().Parameters;
  p.StartValue = -20000;
  p.StopValue = 2000000;
  p.Sections[0].ScatterCoeff = 50000;
  rec->WorkingParameters = p;
  el().Hardware.HwWavelength = 13100;
  el().Hardware.HwAverages = 70000;
  el().Hardware.NoiseFloor = 100;
  el().Info.TimeStamp = 1234567;
  el().Scan.ReflectThreshold = 0x12345;
  RevOneFxdParamsBlock w;
  ASSERT_EQ(w.FromRecord(), 0);
  // 20 m at index 1.468 is 979.3 units of 100 ps, cut to 979. One unit is about 20.4 mm, so
  // reading back gives -19,992, the 8 mm being lost to the two truncations.
  EXPECT_EQ(w.AcqOffset, -979);
  EXPECT_EQ(w.BackscatterCoeff, 800);
  // The file holds 65,535 less the stored floor, and ToRecord turns it round again.
  EXPECT_EQ(w.NoiseFloorLevel, 65435);
  EXPECT_EQ(w.ReflectanceThreshold, 0x2345);
  EXPECT_EQ(w.BlockSize(), 54u);
  ByteWriter s;
  w.Build(s, 0);
  // Flag 0 puts the block's name in front, here 10 bytes that BlockSize leaves out; flag 1 writes
  // the body alone.
  EXPECT_EQ(s.Size(), 54u + 10);

  ByteReader in(s.Bytes().data(), s.Size());
  RevOneFxdParamsBlock r;
  ASSERT_EQ(r.ReadBlock(in, 101), 0);
  ASSERT_EQ(r.ToRecord(6), 0);
  // p refers to the element's own parameters, so it already shows what ToRecord stored; the
  // working copy is checked separately below.
  EXPECT_EQ(p.StartValue, -19992);
  EXPECT_EQ(p.Sections[0].StartPosition, -19992);
  EXPECT_EQ(p.Sections[0].ScatterCoeff, 50000u);
  EXPECT_EQ(p.Sections[1].StartIndex, kSectionEnd);
  EXPECT_EQ(el().Hardware.HwWavelength, 13100);
  EXPECT_EQ(el().Hardware.HwAverages, 4464u);  // low 16 bits of 70,000
  EXPECT_EQ(el().Hardware.NoiseFloor, 100);
  EXPECT_EQ(el().Info.TimeStamp, 1234567u);
  EXPECT_EQ(rec->WorkingParameters.StartValue, -19992);
  EXPECT_EQ(p.Optimization, 1);
}

// One pulse makes 54 bytes with the full head, and each further pulse adds 10. Widths, spacings
// and point counts are three separate lists, not one record per pulse. Without the full head the
// 4-byte offset before the pulse count is left out.
Bytes FxdBody(bool fullHead, std::vector<uint16_t> pulses, uint16_t wl, uint16_t backscatter,
              uint16_t noise) {
  Bytes f;
  f.put<uint32_t>(1000).raw("mt").put<uint16_t>(wl);
  if (fullHead) f.put<int32_t>(0);
  f.put<int16_t>(int16_t(pulses.size()));
  for (uint16_t pw : pulses) f.put(pw);
  for (size_t i = 0; i < pulses.size(); ++i) f.put<uint32_t>(uint32_t(50000 * (i + 1)));
  for (size_t i = 0; i < pulses.size(); ++i) f.put<uint32_t>(uint32_t(1000 * (i + 1)));
  f.put<int32_t>(146800).put(backscatter).put<uint32_t>(1).put<uint32_t>(97933).put<int32_t>(0);
  f.put(noise).put<uint16_t>(1000).put<uint16_t>(0).put<uint16_t>(1).put<uint16_t>(2).put<uint16_t>(3);
  return f;
}

// Wavelengths may come in nm or tenths of nm: 1,310 is multiplied by 10, 13,100 is kept. A noise
// value above 30,000 is inverted, so 30,001 gives 35,534, while 30,000 itself is taken as it
// stands.
TEST_F(RevOneBlocks, FixedParameterConversions) {
  struct { uint16_t wl, hw; uint16_t bs; uint32_t scatter; uint16_t noise, floor; } cases[] = {
      {1310, 13100, 800, 50000, 30001, 35534},
      {13100, 13100, 480, 78000, 30000, 30000},
  };
  for (auto c : cases) {
    Bytes f = FxdBody(true, {100, 1000}, c.wl, c.bs, c.noise);
    ByteReader in = f.in();
    RevOneFxdParamsBlock r;
    ASSERT_EQ(r.ReadBlock(in, 101), 0);
    ASSERT_EQ(r.ToRecord(6), 0);
    EXPECT_EQ(el().Hardware.HwWavelength, c.hw);
    EXPECT_EQ(el().Parameters.Sections[0].ScatterCoeff, c.scatter);
    EXPECT_EQ(el().Hardware.NoiseFloor, c.floor);
    EXPECT_EQ(el().Parameters.PulseWidth, 1000);    // the largest pulse
    EXPECT_EQ(el().Hardware.SampleSpacing, 100000u);  // its data spacing
    EXPECT_EQ(el().DataPoints.NumberOfPoints, 1000u);  // the first pulse's count
  }
}

TEST_F(RevOneBlocks, OldOwnFixedBlockHasNoOffset) {
  Bytes f = FxdBody(false, {100}, 1310, 800, 0);
  ByteReader in = f.in();
  RevOneFxdParamsBlock r;
  ASSERT_EQ(r.ReadBlock(in, 100), 0);
  EXPECT_EQ(r.AcqOffset, 0);
  // FxdBody wrote 50,000 here, but a block of this revision reports no spacing, so ToRecord has to
  // derive the distance another way.
  EXPECT_EQ(r.DataSpacings[0], 0u);
  ASSERT_EQ(r.ToRecord(1), 0);
  // The 1,000 points enclose 999 gaps, which makes the distance about 2.002 m rather than 2 m.
  EXPECT_EQ(el().Parameters.StartValue, 0);
  // 97,933 (100 ps) is 2 km: the distance comes from range and points.
  EXPECT_EQ(el().Parameters.Sections[0].SampleDistance,
            uint32_t(double(el().Parameters.StopValue) * 1000.0 / 999));
}

// A block without pulses can be read but not taken over: the refusal comes from ToRecord, as 104.
// A count too large for the file is already stopped by ReadBlock.
TEST_F(RevOneBlocks, FixedBlockCountsAgainstTheFile) {
  Bytes none = FxdBody(true, {}, 1310, 800, 0);
  ByteReader in0 = none.in();
  RevOneFxdParamsBlock b0;
  ASSERT_EQ(b0.ReadBlock(in0, 101), 0);
  EXPECT_EQ(b0.ToRecord(6), 104);
  Bytes f = FxdBody(true, {100}, 1310, 800, 0);
  // The count follows 4 + 2 + 2 + 4 bytes of head. At 10 bytes a pulse, 32,767 of them would need
  // 327,670 bytes in a file of 54.
  std::memcpy(f.b.data() + 12, "\xFF\x7F", 2);  // 32,767 pulses announced
  ByteReader in = f.in();
  RevOneFxdParamsBlock b;
  EXPECT_EQ(b.ReadBlock(in, 101), 1);
}

}  // namespace
