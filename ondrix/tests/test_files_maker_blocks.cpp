// The maker's "Threshold" and special-information file blocks of revision-1 files.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/codec.h"
#include "formats/crc16.h"
#include "formats/maker_blocks.h"
#include "formats/own_records_block.h"
#include "test_files_fixture.h"

using namespace ondrix;

namespace {

// Round-trips the maker's blocks between two traces. A test gathers a block from the source with
// FromRecord, writes it with Build, parses the bytes into a second block with ReadBlock and stores
// that with ToRecord in the target, where the fields are compared. FromRecord and ToRecord take no
// handle, so the wanted trace must be bound first; SetUp leaves the source bound. LastLoadOrigin
// is state shared by the tests.
class MakerBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t e;
    source = OTDRInitLib(&e);
    target = OTDRInitLib(&e);
    ondrix_test::FillOwnTrace(source, 1000);
    Bind(source);
  }
  void TearDown() override {
    // Tests here set this global to 0 or 2 and SetUp does not set it, so without this line the
    // value would carry over into the next test.
    LastLoadOrigin = 1;
    OTDRFreeAll();
  }
  // The CDataObj is gone when Bind returns; the tests rely on the binding it made outlasting it.
  void Bind(OTDRHANDLE h) { CDataObj bind(LookupHandle(h)); }
  TraceElement& El(OTDRHANDLE h) { return LookupHandle(h)->Element; }
  OTDRHANDLE source = 0, target = 0;
};

TEST_F(MakerBlocks, ThresholdBlockCarriesCommonAndEventSets) {
  CEventTableObj events;
  ThresholdFileBlock block;
  ASSERT_EQ(block.FromRecord(&events), 0);
  ASSERT_EQ(block.Records().size(), 1u);  // event 2 (index 1) has its own sets
  EXPECT_EQ(block.Records()[0].EventNumber, 2);
  // 42 bytes of common part, its record count at offset 40, plus 34 for the single event record.
  EXPECT_EQ(block.BlockSize(), 42u + 34);
  ByteWriter w;
  block.Build(w, 0);
  ASSERT_EQ(w.Size(), 10 + block.BlockSize());
  uint16_t third;
  // Behind the 10 name bytes each common set takes 8, so offset 16 is the third set in file order,
  // which is set 4 or Sets[3].
  std::memcpy(&third, &w.Bytes()[10 + 16], 2);
  EXPECT_EQ(third, El(source).Thresholds.Sets[3].Values[0]);  // sets 1, 2, 4, 3, 5
  EXPECT_EQ(block.BlockChecksum(0xFFFF, 0), Crc16Over(w.Bytes().data(), uint32_t(w.Size()), 0xFFFF));

  Bind(target);
  ondrix_test::FillOwnTrace(target, 1000);
  El(target).Thresholds = CommonThresholds{};
  // Event 1 gets the flag wrongly on purpose: ToRecord has to clear it as well as set it on event
  // 2, the one with a record.
  El(target).Events[0].Flags |= 0x80;
  CEventTableObj targetEvents;
  ThresholdFileBlock back;
  ByteReader in(w.Bytes().data(), w.Size());
  ASSERT_EQ(back.ReadBlock(in), 0);
  ASSERT_EQ(back.ToRecord(&targetEvents), 0);
  EXPECT_EQ(0, std::memcmp(&El(target).Thresholds, &El(source).Thresholds, sizeof(CommonThresholds)));
  EXPECT_EQ(El(target).Events[0].Flags & 0x80, 0u);
  EXPECT_EQ(El(target).Events[1].Flags & 0x80, 0x80u);

  // A record count beyond the bytes present is refused.
  std::vector<uint8_t> b = w.Bytes();
  // 200 records of 34 bytes would need 6800 bytes, and only 34 follow the count.
  b[10 + 40] = 200;
  ByteReader bad(b.data(), b.size());
  EXPECT_EQ(back.ReadBlock(bad), 1);
}

TEST_F(MakerBlocks, SpecialInfoRevision222RoundTrip) {
  El(source).DataPoints.TraceOrigin = 2;
  // Does not fit in 16 bits: 70000 - 65536 leaves the 4464 expected after the round trip.
  El(source).Display.SpliceMarkers[0] = 70000;
  SpecialInfoFileBlock block;
  ASSERT_EQ(block.FromRecord(), 0);
  ByteWriter w;
  block.Build(w, 0);
  ASSERT_EQ(w.Size(), 14u + 1506);
  uint32_t magic;
  std::memcpy(&magic, &w.Bytes()[14 + 1498], 4);
  EXPECT_EQ(magic, 1234567890u);

  Bind(target);
  LastLoadOrigin = 2;
  SpecialInfoFileBlock back;
  ByteReader in(w.Bytes().data(), w.Size());
  ASSERT_EQ(back.ReadBlock(in, 222), 0);
  ASSERT_EQ(back.ToRecord(1), 0);
  const TraceElement& s = El(source);
  const TraceElement& d = El(target);
  EXPECT_EQ(d.DataPoints.HorizontalOffset, s.DataPoints.HorizontalOffset);
  EXPECT_EQ(0, std::memcmp(&d.Options, &s.Options, sizeof s.Options));
  EXPECT_EQ(0, std::memcmp(&d.Info, &s.Info, sizeof s.Info));
  EXPECT_EQ(0, std::memcmp(&d.Parameters, &s.Parameters, sizeof s.Parameters));
  EXPECT_EQ(d.Display.SpliceMarkers[0], 4464u);  // markers travel in 16 bits
  EXPECT_EQ(d.Hardware.HwField12, s.Parameters.MeasureMode);
}

TEST_F(MakerBlocks, SpecialInfoOlderRevisionDefaults) {
  SpecialInfoFileBlock block;
  ASSERT_EQ(block.FromRecord(), 0);
  ByteWriter w;
  block.Build(w, 0);
  Bind(target);
  El(target).Hardware.MaxAttenuation = 0;
  LastLoadOrigin = 1;
  SpecialInfoFileBlock back;
  // The reader ends after 670 body bytes, so a ReadBlock that went on to later items would run out
  // of data.
  ByteReader in(w.Bytes().data(), 14 + 670);  // revision 220: the first six items only
  ASSERT_EQ(back.ReadBlock(in, 220), 0);
  // Zeros put in between reading and storing make ToRecord supply its defaults, 1500 and 150. The
  // target's own attenuation was zeroed above, so 1500 cannot be a leftover.
  back.Body.Hardware.MaxAttenuation = 0;
  back.Body.Hardware.DetectionFactor = 0;
  ASSERT_EQ(back.ToRecord(0), 0);
  EXPECT_EQ(El(target).Hardware.Bandwidth, 0);
  EXPECT_EQ(El(target).Hardware.PulseSplitIndex, 0);
  EXPECT_EQ(El(target).Hardware.MaxAttenuation, 1500);
  EXPECT_EQ(El(target).Hardware.DetectionFactor, 150);
}

TEST_F(MakerBlocks, OldFirmwareGetsItsAnalysisModeFromTheRange) {
  TraceElement& s = El(source);
  std::strcpy(s.Info.FirmwareRev, "V2.0a");
  s.Parameters.Optimization = 2;
  s.Parameters.StartValue = 0;
  s.Parameters.StopValue = 10000000;
  SpecialInfoFileBlock block;
  ASSERT_EQ(block.FromRecord(), 0);
  ByteWriter w;
  block.Build(w, 1);
  LastLoadOrigin = 1;
  Bind(target);
  SpecialInfoFileBlock back;
  ByteReader in(w.Bytes().data(), w.Size());
  ASSERT_EQ(back.ReadBlock(in, 222), 0);
  // Checked on the block before any ToRecord, so the mode must already be settled once ReadBlock
  // returns.
  EXPECT_EQ(back.Body.Special.ConstantOne, 2);  // range class 3, mode 2
  EXPECT_EQ(back.Body.Hardware.Bandwidth, 5200);
}

TEST_F(MakerBlocks, HandheldFormKeepsOrReplacesTraceInformation) {
  // Hardware, extras, trace information, compact parameters and the tail, without a name.
  ByteWriter w;
  HardwareBlock hw{};
  hw.HwWavelength = 13100;
  w.Put(hw);
  w.Put(SpecialInfoExtras{});
  TraceInfoBlock info{};
  std::strcpy(info.Comments[0], "from the block");
  w.Put(info);
  uint8_t compact[42] = {};
  int32_t stop = 20000000;
  std::memcpy(compact + 4, &stop, 4);
  w.Put(compact, 42);
  uint8_t tail[72] = {};
  // Offset 70 is the last word of the 72-byte tail; it comes back in the low 16 bits of
  // StartLevelWord.
  tail[70] = 9;  // detector word
  w.Put(tail, 72);
  LastLoadOrigin = 0;
  for (uint32_t selector : {0u, 1u}) {
    Bind(target);
    // Set anew in each pass, so the final text shows whether ToRecord replaced it.
    std::strcpy(El(target).Info.Comments[0], "kept");
    SpecialInfoFileBlock block;
    ByteReader in(w.Bytes().data(), w.Size());
    if (selector == 0) {  // revision 100: no trace information in the block
      std::vector<uint8_t> b = w.Bytes();
      // Hardware and extras fill the first 66 bytes and trace information the next 488; cutting
      // those out leaves the compact parameters directly behind the extras.
      b.erase(b.begin() + 66, b.begin() + 66 + 488);
      ByteReader shortIn(b.data(), b.size());
      ASSERT_EQ(block.ReadBlock(shortIn, 0), 0);
    } else {
      ASSERT_EQ(block.ReadBlock(in, 1), 0);
    }
    ASSERT_EQ(block.ToRecord(0), 0);
    EXPECT_STREQ(El(target).Info.Comments[0], selector ? "from the block" : "kept");
    EXPECT_EQ(El(target).Parameters.StopValue, stop);
    EXPECT_EQ(El(target).Options.ViewMode, 4);
    EXPECT_EQ(El(target).Scan.StartLevelWord & 0xFFFF, 9);
    EXPECT_EQ(El(target).Hardware.HwWavelength, 13100);
  }
}

}  // namespace
