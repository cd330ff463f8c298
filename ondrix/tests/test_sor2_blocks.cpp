// Revision-2 block codecs one by one: the values and limits each block must keep.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/codec.h"
#include "formats/crc16.h"
#include "formats/maker_blocks.h"
#include "formats/sor2.h"
#include "test_files_fixture.h"

using namespace ondrix;

namespace {

// Gives the tests a fresh handle and short access to its record. The codecs take no handle: they
// work on the record bound last through CDataObj, so the helpers here must reach that same record.
class Sor2Blocks : public ::testing::Test {
 protected:
  void SetUp() override { h = NewBound(); }
  void TearDown() override {
    OTDRFreeAll();
    // This flag is a global that outlives the handles, so it is put back by hand to keep one test
    // from changing the file layout of the next.
    FileLegacyLayout = false;
  }
  // Also switches the current record. A test that calls it between writing and reading gets an
  // empty target, so what it then finds must have come from the block.
  OTDRHANDLE NewBound() {
    int16_t e;
    OTDRHANDLE x = OTDRInitLib(&e);
    Bind(x);
    return x;
  }
  // The CDataObj is gone at the end of this statement but the binding stays, which is what lets
  // El() and Rec() find the record through a default-built CDataObj.
  void Bind(OTDRHANDLE x) { CDataObj bind(LookupHandle(x)); }
  TraceElement& El() { return CDataObj().GetRecord()->Element; }
  TraceRecord& Rec() { return *CDataObj().GetRecord(); }
  // One section, n 146,800, 1 m per sample over the given range.
  void Range(int32_t stop, uint32_t points) {
    // Positions are in millimetres, so 20 km at 1 m per sample is a stop value of 20000000 with
    // 20001 points, both ends included.
    ParameterBlock& p = El().Parameters;
    p.StopValue = stop;
    p.PulseWidth = 100;
    p.Sections[0].RefrIndex = 146800;
    p.Sections[0].SampleDistance = 1000000;
    // Marks the end of the section list, so only section 0 applies.
    p.Sections[1].StartIndex = kSectionEnd;
    // The working copy must be taken after the fields above are set, or it would hold the old
    // range and index.
    Rec().WorkingParameters = p;
    El().DataPoints.NumberOfPoints = points;
  }
  OTDRHANDLE h = 0;
};

// ---- Map ----

TEST_F(Sor2Blocks, MapCountsOutsideOneToFiftyAreRefused) {
  for (int16_t count : {0, 1, 50, 51, -1}) {
    ByteWriter w;
    w.Put("Map", 4);
    MapHeader hd{200, 0, count};
    w.Put(hd);
    // Writes 60 entries whatever the count says, so a refusal can only come from the count and not
    // from running out of data.
    for (int i = 0; i < 60; ++i) {
      w.PutCString("Blk");
      w.Put(uint16_t(200));
      w.Put(uint32_t(10));
    }
    ByteReader in(w.Bytes().data(), w.Size());
    MapHeader got;
    MapEntry entries[kMapEntries];
    EXPECT_EQ(ReadMapRev2(in, &got, entries), (count >= 1 && count <= 50) ? 0 : 1) << count;
  }
}

TEST_F(Sor2Blocks, MapLookupStepsOverBlocksAndNeverFindsTheLast) {
  // Revision 200, map size 100, count 4. The first block therefore starts at 100.
  MapHeader hd{200, 100, 4};
  MapEntry e[kMapEntries] = {};
  const char* names[4] = {"GenParams", "Vendor Block", "DataPts", "Cksum"};
  uint32_t sizes[4] = {50, 300, 20, 8};
  for (int i = 0; i < 4; ++i) {
    std::strcpy(e[i].Name, names[i]);
    e[i].Revision = uint16_t(200 + i);
    e[i].Size = sizes[i];
  }
  EXPECT_EQ(MapBlockOffset("GenParams", &hd, e), 100);
  // 100 for the map, 50 for GenParams and 300 for the unknown vendor block give 450. Unknown names
  // must still add their size, or later blocks would be looked for too early.
  EXPECT_EQ(MapBlockOffset("DataPts", &hd, e), 450);
  EXPECT_EQ(MapBlockRevision("DataPts", &hd, e), 202);
  // A count of 4 takes in the map, so only the first three entries are searched and the fourth
  // stays out of reach. A missing name gives offset -1, but revision 0.
  EXPECT_EQ(MapBlockOffset("Cksum", &hd, e), -1);
  EXPECT_EQ(MapBlockRevision("KeyEvents", &hd, e), 0);
}

TEST_F(Sor2Blocks, CStringsWithoutTerminatorWithinTheLimit) {
  std::vector<uint8_t> b(80, 'x');
  b[10] = 0;
  char dest[64] = "keep";
  ByteReader in(b.data(), b.size());
  EXPECT_EQ(ReadCString(dest, in, 50), 0);
  EXPECT_EQ(std::strlen(dest), 10u);
  EXPECT_EQ(in.Tell(), 11u);
  std::strcpy(dest, "keep");
  EXPECT_EQ(ReadCString(dest, in, 50), 1);
  EXPECT_STREQ(dest, "keep");
  // With no NUL in reach the reader consumes the limit plus one byte, 51, before it fails. The
  // destination is left as it was, so callers may keep a default there.
  EXPECT_EQ(in.Tell(), 11u + 51);
}

// ---- fixed parameters ----

TEST_F(Sor2Blocks, FixedRangeThroughTheFileTimeUnit) {
  Range(50000000, 50001);
  ByteWriter w;
  ASSERT_EQ(WriteFxdParamsRev2(w), 0);
  ASSERT_EQ(w.Size(), 92u);
  int32_t range;
  // The range field follows 28 bytes up to the pulse count, 10 bytes for one pulse width and 12
  // bytes from group index to averaging time, so it sits at byte 50.
  std::memcpy(&range, &w.Bytes()[28 + 10 + 12], 4);
  // One-way travel time in units of 0.1 ns: 50000 m x 1.468 / 299792458 m/s is 244836.05 ns,
  // stored as 2448360.
  EXPECT_EQ(range, 2448360);
  Bind(NewBound());
  ByteReader in(w.Bytes().data(), w.Size());
  ASSERT_EQ(ReadFxdParamsRev2(in), 0);
  EXPECT_EQ(El().Parameters.StartValue, 0);
  // The dropped fraction of a time unit costs about 9 mm on the way back: 2448360 units are
  // 49999.9906 m, cut to 49999990.
  EXPECT_EQ(El().Parameters.StopValue, 49999990);
  EXPECT_EQ(El().DataPoints.NumberOfPoints, 50001u);
}

// An FxdParams block built by hand.
std::vector<uint8_t> Fxd(uint16_t wavelength, std::vector<uint16_t> pulses, std::vector<uint32_t> spacing,
                         std::vector<uint32_t> points, uint16_t backscatter, const int32_t window[4]) {
  ByteWriter w;
  w.Put("FxdParams", 10);
  w.Put(uint32_t(1));
  w.Put("mt", 2);
  w.Put(wavelength);
  w.Put(int32_t(0));
  w.Put(int32_t(0));
  // The count comes from the pulse list alone. Spacings and points are written as separate runs
  // after the widths, so the three vectors must have equal length or the fields that follow shift.
  w.Put(int16_t(pulses.size()));
  for (auto v : pulses) w.Put(v);
  for (auto v : spacing) w.Put(v);
  for (auto v : points) w.Put(v);
  w.Put(uint32_t(146800));
  w.Put(backscatter);
  w.Put(uint32_t(0));
  w.Put(uint16_t(0));
  w.Put(int32_t(0));
  w.Put(int32_t(10000));  // range distance
  w.Put(int32_t(0));
  for (int i = 0; i < 6; ++i) w.Put(uint16_t(0));
  w.Put("ST", 2);
  w.Put(window, 16);
  return w.Bytes();
}

TEST_F(Sor2Blocks, FixedWavelengthPulseAndBackscatter) {
  const int32_t full[4] = {0, 65535, 3000000, 0};
  struct Case {
    uint16_t wavelength, expectHw;
    std::vector<uint16_t> pulses;
    uint16_t backscatter;
    uint16_t pulse;
    uint32_t spacing;
    uint32_t scatter;
  } cases[] = {
      {1550, 15500, {100}, 790, 100, 1000, 49000},
      {13100, 13100, {100, 1000}, 490, 1000, 2000, 79000},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> spacing = {1000, 2000}, points = {4000, 8000};
    // Trims both lists to the number of pulse widths, so the one-width case yields a well-formed
    // block.
    spacing.resize(c.pulses.size());
    points.resize(c.pulses.size());
    std::vector<uint8_t> b = Fxd(c.wavelength, c.pulses, spacing, points, c.backscatter, full);
    ByteReader in(b.data(), b.size());
    ASSERT_EQ(ReadFxdParamsRev2(in), 0);
    EXPECT_EQ(El().Hardware.HwWavelength, c.expectHw);
    // With several widths the last one supplies pulse and spacing, 1000 and 2000 in the second
    // case, while the point count still comes from the first.
    EXPECT_EQ(El().Parameters.PulseWidth, c.pulse);
    EXPECT_EQ(El().Hardware.SampleSpacing, c.spacing);
    EXPECT_EQ(El().DataPoints.NumberOfPoints, 4000u);  // the first width's points
    EXPECT_EQ(El().Parameters.Sections[0].ScatterCoeff, c.scatter);
    // The full window is covered by no level step; wider than 2 km gives distance step 1.
    EXPECT_EQ(El().Display.ZoomC.ZoomStepY, 0);
    EXPECT_EQ(El().Display.ZoomC.ZoomStepX, 1);
  }
  // The window holds left distance, upper level, right distance and lower level, with distances in
  // 0.1 m. This one runs from 100 to 150 km, so its centre is 125 km, or 125000000 mm.
  const int32_t narrow[4] = {1000000, 30000, 1500000, 20000};
  std::vector<uint8_t> b = Fxd(1550, {100}, {1000}, {4000}, 800, narrow);
  ByteReader in(b.data(), b.size());
  ASSERT_EQ(ReadFxdParamsRev2(in), 0);
  EXPECT_EQ(El().Display.ZoomC.ZoomStepX, 4);
  EXPECT_EQ(El().Display.ZoomC.ZoomCentre, 125000000);
  // No pulse width: the time stamp is kept, the rest refused.
  b = Fxd(1550, {}, {}, {}, 800, full);
  ByteReader none(b.data(), b.size());
  EXPECT_EQ(ReadFxdParamsRev2(none), 104);
}

TEST_F(Sor2Blocks, FixedWindowFromZoomC) {
  Range(20000000, 20001);
  struct Case {
    ZoomState zoom;
    // The first case is the only one converted: ten 1 km steps around 5 km give 0 to 100000, and
    // ten 1 dB steps around 20000 give 25000 down to 15000. The others fall back to the full
    // window, whose right edge is the stop value, 20000000 mm / 100 = 200000.
    int32_t window[4];
  } cases[] = {
      {{5000000, 20000, 6, 3}, {0, 25000, 100000, 15000}},  // 1 km steps, 1 dB steps
      {{5000000, 20000, 6, 8}, {0, 65535, 200000, 0}},      // level step beyond the table
      {{5000000, 20000, 19, 3}, {0, 65535, 200000, 0}},     // distance step beyond the table
      {{1000000, 20000, 5, 3}, {0, 65535, 200000, 0}},      // left edge before 0
  };
  for (const Case& c : cases) {
    El().Display.ZoomC = c.zoom;
    ByteWriter w;
    ASSERT_EQ(WriteFxdParamsRev2(w), 0);
    int32_t window[4];
    // The window is the last field of the block, so it is found by counting 16 bytes back from the
    // end.
    std::memcpy(window, &w.Bytes()[92 - 16], 16);
    EXPECT_EQ(0, std::memcmp(window, c.window, 16)) << window[0] << " " << window[1] << " " << window[2] << " " << window[3];
  }
}

// ---- general and supplier ----

TEST_F(Sor2Blocks, GeneralUserOffsetAndOperator) {
  Range(10000000, 10001);
  El().DataPoints.HorizontalOffset = 1000000;
  struct Case {
    const char* op;
    const char* written;
  } cases[] = {{"ab", "ab "}, {"abc", "abc"}, {"", " "}};
  // Operator texts shorter than three characters get one space appended, so an empty one is
  // written as a single space rather than an empty string.
  for (const Case& c : cases) {
    std::strcpy(El().Info.Comments[4], c.op);
    ByteWriter w;
    ASSERT_EQ(WriteGenParamsRev2(w), 0);
    const std::vector<uint8_t>& b = w.Bytes();
    // Located from the end, because the texts before it vary in length: the fixed comment comes
    // last, with the operator text just before it, each with its NUL.
    size_t opAt = b.size() - std::strlen("Orvanta Emulation SW") - 1 - (std::strlen(c.written) + 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[opAt]), c.written);
    int32_t userOffset;
    std::memcpy(&userOffset, &b[opAt - 8], 4);
    // 1 km at index 1.468 takes 4896.72 ns, which is 48967 whole units of 0.1 ns. Reading it back
    // below gives 999995 mm, not 1000000.
    EXPECT_EQ(userOffset, 48967);
  }
  ByteWriter w;
  ASSERT_EQ(WriteGenParamsRev2(w), 0);
  // These globals survive from earlier loads and are set here so the result does not depend on
  // which tests ran before. The offset is cleared so that only the block can supply it.
  LastLoadOrigin = 0;
  FileUnitFactor = 1.0;
  El().DataPoints.HorizontalOffset = 0;
  ByteReader in(w.Bytes().data(), w.Size());
  ASSERT_EQ(ReadGenParamsRev2(in), 0);
  EXPECT_EQ(El().DataPoints.HorizontalOffset, 999995);
  EXPECT_STREQ(El().Info.Labels[2], "Orig. Location");
  EXPECT_EQ(El().Parameters.WaveLength, 0);  // 0 is no wavelength
}

TEST_F(Sor2Blocks, LongGeneralTextsKeepTheirTerminator) {
  ByteWriter w;
  w.Put("GenParams", 10);
  w.Put("EN", 2);
  std::string longText(49, 'c');
  w.PutCString(longText.c_str());
  w.PutCString("fiber");
  w.Put(uint16_t(655));
  // The block stops after the wavelength, and the reader is expected to accept it without the
  // fields that would follow.
  w.Put(uint16_t(1310));
  LastLoadOrigin = kOriginForeign;
  ByteReader in(w.Bytes().data(), w.Size());
  ASSERT_EQ(ReadGenParamsRev2(in), 0);
  // Only 41 of the 49 characters are kept. The reader must still step over the whole text, or
  // "fiber" and the two numbers behind it would be read from the wrong place.
  EXPECT_EQ(std::strlen(El().Info.Comments[0]), 41u);
  EXPECT_STREQ(El().Info.Comments[1], "fiber");
  EXPECT_EQ(El().General.FiberType, 655);
  EXPECT_EQ(El().Parameters.WaveLength, 1310);
}

TEST_F(Sor2Blocks, SupplierRevisionAndBoardTexts) {
  // The leading letter is skipped and parsing stops at the trailing one. A text without a number
  // gives 0.0 rather than an error.
  EXPECT_DOUBLE_EQ(ParseSoftwareRevision("V1.55b"), 1.55);
  EXPECT_DOUBLE_EQ(ParseSoftwareRevision("none"), 0.0);
  struct Case {
    const char* supplier;
    // Both cases store the same board text, but it is split at the newline into board and date
    // only for the first supplier name. For a foreign supplier both fields must stay empty.
    const char* board;
    const char* date;
  } cases[] = {{"Orvanta Technologies", "B4x7", "2024-01-31"}, {"Someone", "", ""}};
  for (const Case& c : cases) {
    ByteWriter w;
    w.Put("SupParams", 10);
    for (const char* s : {c.supplier, "OTDR", "SN", "MOD", "MN", "V2.1"}) w.PutCString(s);
    w.PutCString("B4x7\n2024-01-31");
    ByteReader in(w.Bytes().data(), w.Size());
    ASSERT_EQ(ReadSupParamsRev2(in), 0);
    EXPECT_STREQ(El().Info.BoardRev, c.board);
    EXPECT_STREQ(El().Info.CalDate, c.date);
    EXPECT_STREQ(El().Info.FirmwareRev, "V2.1");
    // Reading the supplier block also sets this global from the sixth text, so it carries over
    // into blocks read afterwards.
    EXPECT_DOUBLE_EQ(FileSoftwareRevision, 2.1);
  }
}

// ---- key events and landmarks ----

TEST_F(Sor2Blocks, KeyEventCodesAndTimes) {
  Range(20000000, 20001);
  struct Case {
    uint32_t code, flags;
    int32_t reflectance;
    char type, method;
    // The written type is '2' for the row with flag 0x100, '1' for the other rows with a
    // reflectance and '0' for those without. Flags do not come back unchanged: the two rows with
    // code 7 differ only in reflectance, and the reflective one returns with 0x40 added, 0x6A
    // against 0x2A.
    uint32_t backCode, backFlags;
  } cases[] = {
      {5, 0x100, 40000, '2', 'F', 5, 0x160},
      {5, 0x0, 40000, '1', 'F', 5, 0x60},
      {2, 0x1, 0, '0', 'A', 2, 0x21},
      {7, 0x2, 0, '0', 'D', 7, 0x2A},
      {7, 0x2, 30000, '1', 'D', 7, 0x6A},
      {8, 0x0, 0, '0', 'F', 8, 0x0},
  };
  for (const Case& c : cases) {
    CEventTableObj events;
    EventRecord& e = El().Events[0];
    e = EventRecord{};
    e.Position = 10000000;
    e.Code = c.code;
    e.Flags = c.flags;
    e.Reflectance = c.reflectance;
    events.SetNumberOfEvents(1);
    ByteWriter w;
    ASSERT_EQ(WriteKeyEventsRev2(w, &events), 0);
    const std::vector<uint8_t>& b = w.Bytes();
    int32_t time;
    // 12 bytes of name and count, then the event's 2-byte number, come before the time. 10 km at
    // index 1.468 is 489672 units of 0.1 ns, which converts back to 9999998 mm.
    std::memcpy(&time, &b[12 + 2], 4);
    EXPECT_EQ(time, 489672);
    EXPECT_EQ(b[12 + 14], c.type) << c.code;
    EXPECT_EQ(b[12 + 15], c.method) << c.code;
    // A global that loading a supplier block changes and TearDown leaves alone, so it is set
    // before the read to make the outcome independent of test order.
    FileSoftwareRevision = 2.0;
    ByteReader in(b.data(), b.size());
    uint16_t count = 0;
    ASSERT_EQ(ReadKeyEventsRev2(in, &count, &events), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(El().Events[0].Position, 9999998);
    EXPECT_EQ(El().Events[0].Code, c.backCode) << c.code;
    EXPECT_EQ(El().Events[0].Flags, c.backFlags) << c.code;
  }
}

TEST_F(Sor2Blocks, KeyEventsFillTheStore) {
  Range(20000000, 20001);
  ByteWriter w;
  w.Put("KeyEvents", 10);
  w.Put(uint16_t(250));
  // One event takes 44 bytes: 42 fixed and a one-space comment with its NUL. The cut further down
  // relies on this size.
  for (int i = 0; i < 250; ++i) {
    uint8_t fixed[42] = {};
    fixed[14] = '0';
    fixed[15] = 'F';
    w.Put(fixed, 42);
    w.PutCString(" ");
  }
  uint8_t summary[22] = {};
  w.Put(summary, 22);
  CEventTableObj events;
  ByteReader in(w.Bytes().data(), w.Size());
  uint16_t count = 0;
  ASSERT_EQ(ReadKeyEventsRev2(in, &count, &events), 0);
  // The store holds 200 events, so of the 250 read 50 are reported as not loaded. Too many events
  // is not an error.
  EXPECT_EQ(count, kMaxEvents);
  EXPECT_EQ(events.GetNumberOfEvents(), kMaxEvents);
  EXPECT_EQ(CurrentMakerFields().EventsNotLoaded, 50);  // the trace knows the rest was not loaded
  // A count beyond what the block holds is no event table.
  ByteReader cut(w.Bytes().data(), w.Size() - 22 - 50 * 44);  // 200 events held, 250 claimed
  // The 200 events present would just fill the store, so this shows that the claimed count is
  // checked against the block's data and not only against the store's size.
  EXPECT_NE(ReadKeyEventsRev2(cut, &count, &events), 0);
  // A block with another name is read as no events.
  ByteReader other(reinterpret_cast<const uint8_t*>("DataPts\0"), 8);
  // Returns 0 like a normal read, so the flag below is what tells a caller that the block was
  // missing.
  ASSERT_EQ(ReadKeyEventsRev2(other, &count, &events), 0);
  EXPECT_EQ(KeyEventsNameMissing, 1);
}

TEST_F(Sor2Blocks, LandmarkValuesOutsideTheGlobeAreReset) {
  Range(20000000, 20001);
  CLandmarkObj landmarks;
  CEventTableObj events;
  LandmarkRecord& l = El().Landmarks[0];
  l = LandmarkRecord{};
  l.LandmarkValue1 = 400000000;
  l.LandmarkValue2 = 5;
  l.LinkedEvent = -1;
  std::strcpy(l.Text, "ab");
  landmarks.SetNumberOfLandmarks(1);
  ByteWriter w;
  ASSERT_EQ(WriteLnkParamsRev2(w, &landmarks, &events), 0);
  // Checked straight after writing: the writer resets the out-of-range value in the record itself,
  // not just in the file. Saving a trace can thus change it.
  EXPECT_EQ(El().Landmarks[0].LandmarkValue1, 0);
  // Short landmark texts are padded with a space as the operator text is. The offsets skip 12
  // bytes of name and count.
  EXPECT_STREQ(reinterpret_cast<const char*>(&w.Bytes()[12 + 32]), "ab ");
  uint16_t related;
  std::memcpy(&related, &w.Bytes()[12 + 8], 2);
  // A landmark with no linked event, -1 in the record, is written with 1 here.
  EXPECT_EQ(related, 1);
}

// ---- data points ----

std::vector<uint8_t> DataPts(uint32_t n, std::vector<std::pair<std::vector<uint16_t>, int16_t>> groups) {
  ByteWriter w;
  w.Put("DataPts", 8);
  // The total is passed in separately from the groups, so a test can claim more points than the
  // groups deliver.
  w.Put(n);
  w.Put(int16_t(groups.size()));
  for (auto& [points, factor] : groups) {
    w.Put(uint32_t(points.size()));
    w.Put(factor);
    // Samples are stored upside down, so the vectors here hold the values expected after reading,
    // before the scale factor is applied.
    for (uint16_t v : points) w.Put(uint16_t(65535 - v));
  }
  return w.Bytes();
}

TEST_F(Sor2Blocks, DataPointGroupsAndScaleFactors) {
  LastLoadOrigin = 1;
  struct Case {
    std::vector<uint8_t> block;
    int16_t result;
    std::vector<uint16_t> samples;
  } cases[] = {
      {DataPts(3, {{{0, 1000, 65535}, 1000}}), 0, {0, 1000, 65535}},
      {DataPts(2, {{{60000, 30000}, 2000}}), 0, {65534, 65534 - 60000}},
      {DataPts(3, {{{1000}, 500}, {{1000, 2000}, 2000}}), 0, {500, 2000, 4000}},
      {DataPts(4, {{{1, 2, 3}, 1000}}), 1, {}},  // groups shorter than the count
  };
  for (const Case& c : cases) {
    ByteReader in(c.block.data(), c.block.size());
    ASSERT_EQ(ReadDataPtsRev2(in), c.result);
    if (c.result != 0) continue;
    ASSERT_EQ(El().DataPoints.NumberOfPoints, c.samples.size());
    for (size_t i = 0; i < c.samples.size(); ++i) EXPECT_EQ(El().DataPoints.Samples[i], c.samples[i]) << i;
  }
  // No groups: nothing changes.
  std::vector<uint8_t> empty = DataPts(7, {});
  ByteReader in(empty.data(), empty.size());
  ASSERT_EQ(ReadDataPtsRev2(in), 0);
  // The 3 is left from the third case. Neither the refused block claiming 4 points nor this one
  // claiming 7 may touch the count.
  EXPECT_EQ(El().DataPoints.NumberOfPoints, 3u);
}

TEST_F(Sor2Blocks, DataPointLimit) {
  // The accepted size must run first: the final check shows that the refused block, one point
  // larger, left the earlier count in place.
  for (uint32_t n : {kMaxPoints, kMaxPoints + 1}) {
    std::vector<uint8_t> b = DataPts(n, {{std::vector<uint16_t>(n, 7), 1000}});
    ByteReader in(b.data(), b.size());
    EXPECT_EQ(ReadDataPtsRev2(in), n > kMaxPoints ? 102 : 0) << n;
  }
  EXPECT_EQ(El().DataPoints.NumberOfPoints, kMaxPoints);
}

// ---- maker blocks ----

TEST_F(Sor2Blocks, MakerEventsKeepLow16BitsOfIndexes) {
  CEventTableObj events;
  EventRecord& e = El().Events[0];
  e = EventRecord{};
  e.SpliceMarkers[3] = 70000;
  e.Flags = 0x1234;
  events.SetNumberOfEvents(1);
  ByteWriter w;
  ASSERT_EQ(WriteMakerEventsRev2(w, &events), 0);
  EXPECT_EQ(w.Size(), 10u + 64);
  e = EventRecord{};
  ByteReader in(w.Bytes().data(), w.Size());
  ASSERT_EQ(ReadMakerEventsRev2(in, El().Events, 1), 0);
  // 70000 - 65536 = 4464: the index is stored in 16 bits and the upper part is lost, without the
  // write or the read reporting an error.
  EXPECT_EQ(El().Events[0].SpliceMarkers[3], 4464);
  EXPECT_EQ(El().Events[0].Flags, 0x1234u);
}

TEST_F(Sor2Blocks, ExtendedBlockMaskAndSections) {
  ExtendedFileBlock empty;
  ASSERT_EQ(empty.FromRecord(), 0);
  // The mask tells which sections follow. In an empty record three of the eight are left out, and
  // the fixed ones that remain add up to 188 bytes with the 4-byte head.
  EXPECT_EQ(empty.Mask(), 0xE9);
  EXPECT_EQ(empty.BlockSize(), 4u + 90 + 76 + 14 + 4);

  ondrix_test::FillOwnTrace(h, 500);
  ExtendedFileBlock full;
  ASSERT_EQ(full.FromRecord(), 0);
  EXPECT_EQ(full.Mask(), 0xFF);
  uint32_t names = 4 + 2 + 6;  // "Box 4" with index and NUL
  // Adds up to 668: the three optional sections take 32, 50 and 262 bytes, and four filled entries
  // of 32 bytes are added to the 76-byte section.
  EXPECT_EQ(full.BlockSize(), 4u + 90 + (4 + 28) + 50 + (4 + 258) + (76 + 32 * 4) + 14 + names);

  // Three text slots: 4 + 3 x 258 bytes without a size word.
  TextSlotArea& slots = El().TextSlots;
  slots.Count = 3;
  ExtendedFileBlock three;
  ASSERT_EQ(three.FromRecord(), 0);
  // One slot takes 4 + 258 = 262 bytes and three take 778, so the block grows from 668 to 1184.
  EXPECT_EQ(three.BlockSize(), full.BlockSize() - 262 + 778);
  ByteWriter w;
  three.Build(w, 0);
  // BlockSize leaves out the 11 bytes written ahead of the body, so these are added for the whole
  // length.
  EXPECT_EQ(w.Size(), 11 + three.BlockSize());
  // The checksum is computed without the caller building the bytes, so it must follow the same
  // layout as Build. A section changed in only one of them shows up here.
  EXPECT_EQ(three.BlockChecksum(0xFFFF, 0), Crc16Over(w.Bytes().data(), uint32_t(w.Size()), 0xFFFF));

  // The reader steps through all sections to the block's end; a block revision of 150 is refused.
  ExtendedFileBlock back;
  ByteReader in(w.Bytes().data(), w.Size());
  ASSERT_EQ(back.ReadBlock(in), 0);
  EXPECT_EQ(in.Tell(), w.Size());
  std::vector<uint8_t> bad = w.Bytes();
  // Bytes 11 and 12 are the block's revision, directly after the name; 150 is stored low byte
  // first.
  bad[11] = 150;
  bad[12] = 0;
  ByteReader badIn(bad.data(), bad.size());
  ExtendedFileBlock refused;
  EXPECT_EQ(refused.ReadBlock(badIn), -1);
}

TEST_F(Sor2Blocks, ExtendedBlockCountsAboveTheirArraysAreRefused) {
  // An empty record would leave the rows section out of the block, so the trace is filled first to
  // have a row count to damage.
  ondrix_test::FillOwnTrace(h, 500);
  ExtendedFileBlock block;
  ASSERT_EQ(block.FromRecord(), 0);
  ByteWriter w;
  block.Build(w, 1);
  // Offsets inside the body: revision, mask, pass/fail (90), rows (size, count).
  const size_t rowCount = 4 + 90 + 2;
  std::vector<uint8_t> b = w.Bytes();
  b[rowCount] = 101;
  ByteReader in(b.data(), b.size());
  ExtendedFileBlock rows;
  EXPECT_EQ(rows.ReadBlock(in), -1);
}

TEST_F(Sor2Blocks, ThresholdSetsSwapThreeAndFour) {
  for (int k = 0; k < 5; ++k) El().Thresholds.Sets[k].Values[0] = uint16_t(k + 1);
  ByteWriter w;
  ASSERT_EQ(WriteThresholdRev2(w), 0);
  ASSERT_EQ(w.Size(), 50u);
  // Sets 3 and 4 trade places in the file. The order is checked on the raw bytes, since a round
  // trip alone would also pass if neither side swapped.
  const uint16_t order[5] = {1, 2, 4, 3, 5};
  for (int k = 0; k < 5; ++k) {
    uint16_t v;
    std::memcpy(&v, &w.Bytes()[10 + 8 * k], 2);
    EXPECT_EQ(v, order[k]);
  }
  // Cleared so that the values checked below can only come from the block, with the reader undoing
  // the swap.
  El().Thresholds = CommonThresholds{};
  ByteReader in(w.Bytes().data(), w.Size());
  ASSERT_EQ(ReadThresholdRev2(in), 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(El().Thresholds.Sets[k].Values[0], k + 1);
}

}  // namespace
