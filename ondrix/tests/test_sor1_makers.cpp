// Other makers' revision-1 files, built here byte by byte: markers, their special readings,
// checksums, and the refusals of damaged Maps and missing blocks.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formats/codec.h"
#include "formats/sor1.h"
#include "test_byte_builder.h"
#include "test_files_fixture.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

constexpr double kC = 299792458.0;
constexpr int32_t kGroup = 146800;

int32_t TimeOf(double mm) { return int32_t(mm * 100.0 / kC * kGroup); }

struct KeyEvent {
  int32_t time;
  int16_t leadIn, loss;
  int32_t reflectance;
  const char* code;
};

// A plain-layout file without the maker's trailer: one extra block per marker, named by it and
// placed first in the Map, then the standard blocks and the checksum (start 0xFFFF).
struct ForeignFile {
  std::vector<std::string> markers;
  uint16_t fixedRevision = 101, pointsRevision = 101, keyRevision = 101;
  bool withFixed = true, withPoints = true;
  uint32_t spacing = 489672;  // 1 m per sample at the group index
  std::vector<KeyEvent> events = {{TimeOf(200000), 0, 150, -45000, "1F9999"},
                                  {TimeOf(600000), 210, 320, 0, "0A9999"}};
  uint32_t points = 1000;
  int32_t userOffset = 0, acqOffset = 0, frontPanelOffset = 0;  // 100 ps
  std::vector<uint32_t> reflections;  // samples where a 5 dB reflection of 20 samples starts
  uint16_t Level(uint32_t i) const {
    uint16_t v = uint16_t(30000 - 7 * i);
    for (uint32_t r : reflections)
      if (i > r && i <= r + 20) v = uint16_t(v + 5000);
    return v;
  }

  std::vector<uint8_t> Build(uint16_t crcStart = 0xFFFF) const {
    struct Block {
      std::string name;
      uint16_t revision;
      Bytes body;
    };
    std::vector<Block> blocks;
    for (const std::string& m : markers) blocks.push_back({m, 100, Bytes().put<uint32_t>(7)});
    Bytes gen;
    gen.raw("EN").text("C1").text("F1").put<uint16_t>(1550).text("A").text("B").text("X").raw("CC");
    gen.put<int32_t>(userOffset).text("Op").text("Cm");
    blocks.push_back({"GenParams", 101, gen});
    Bytes sup;
    for (const char* t : {"Maker", "MF 1", "SN 2", "MOD", "MSN", "2.00", "other"}) sup.text(t);
    blocks.push_back({"SupParams", 101, sup});
    if (withFixed) {
      Bytes fx;
      // Other makers' blocks carry the acquisition offset at every revision.
      fx.put<uint32_t>(1000000000).raw("mt").put<uint16_t>(1550).put<int32_t>(acqOffset);
      fx.put<int16_t>(1).put<uint16_t>(100).put<uint32_t>(spacing).put<uint32_t>(points);
      fx.put<int32_t>(kGroup).put<uint16_t>(800).put<uint32_t>(70000).put<uint32_t>(uint32_t(TimeOf(1e6)));
      fx.put<int32_t>(frontPanelOffset).put<uint16_t>(1200).put<uint16_t>(1000).put<uint16_t>(0);
      fx.put<uint16_t>(200).put<uint16_t>(40000).put<uint16_t>(3000);
      blocks.push_back({"FxdParams", fixedRevision, fx});
    }
    if (withPoints) {
      Bytes dp;
      dp.put<uint32_t>(points).put<int16_t>(1).put<uint32_t>(points).put<uint16_t>(1000);
      for (uint32_t i = 0; i < points; ++i) dp.put<uint16_t>(uint16_t(65535 - Level(i)));
      blocks.push_back({"DataPts", pointsRevision, dp});
    }
    Bytes ke;
    ke.put<uint16_t>(uint16_t(events.size()));
    for (size_t i = 0; i < events.size(); ++i) {
      const KeyEvent& e = events[i];
      ke.put<uint16_t>(uint16_t(i + 1)).put(e.time).put(e.leadIn).put(e.loss).put(e.reflectance);
      ke.raw(e.code).raw("LS").text(" ");
    }
    ke.put<int32_t>(500).put<int32_t>(0).put<int32_t>(events.back().time).put<uint16_t>(32000);
    ke.put<int32_t>(0).put<int32_t>(events.back().time);
    blocks.push_back({"KeyEvents", keyRevision, ke});
    Bytes lm;
    lm.put<uint16_t>(1).put<uint16_t>(1).raw("MH").put(TimeOf(200000)).put<int16_t>(1);
    lm.put<int32_t>(0).put<int32_t>(0).put<uint16_t>(0).put<int32_t>(0).put<int32_t>(0).raw("mt");
    lm.put<uint16_t>(999).text("Pole");
    blocks.push_back({"LnkParams", 101, lm});
    blocks.push_back({"Cksum", 100, Bytes().put<uint16_t>(0)});

    Bytes map;
    uint32_t mapSize = 8;
    for (const Block& k : blocks) mapSize += uint32_t(k.name.size() + 7);
    map.put<uint16_t>(100).put(mapSize).put<uint16_t>(uint16_t(blocks.size() + 1));
    for (const Block& k : blocks) map.text(k.name).put(k.revision).put(uint32_t(k.body.b.size()));
    std::vector<uint8_t> file = map.b;
    for (const Block& k : blocks) file.insert(file.end(), k.body.b.begin(), k.body.b.end());
    uint16_t c = SlowCrc(file.data(), file.size() - 2, crcStart);
    file[file.size() - 2] = uint8_t(c);
    file[file.size() - 1] = uint8_t(c >> 8);
    return file;
  }
};

class ForeignFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    int16_t e;
    h = OTDRInitLib(&e);
  }
  void TearDown() override { OTDRFreeAll(); }
  int16_t Load(const std::vector<uint8_t>& bytes, bool ignoreCRC = false) {
    WriteBytes(path, bytes);
    return ignoreCRC ? OTDRLoadTraceIgnoreCRC(h, path.c_str()) : OTDRLoadTrace(h, path.c_str());
  }
  const TraceElement& El() { return LookupHandle(h)->Element; }
  OTDRHANDLE h = 0;
  TempDir dir;
  std::string path = dir.File("foreign.sor");
};

TEST(MakerMarkers, LastMatchInTheFirst200BytesWins) {
  struct Place {
    const char* text;
    size_t at;
  };
  struct Case {
    std::vector<Place> places;
    int32_t code;
  } cases[] = {
      {{}, 6},
      {{{"GNNParams", 0}}, 8},
      {{{"Anritsu", 40}}, 9},
      {{{"WaveMTSParam", 3}}, 10},
      {{{"ANDO", 199 - 4}}, 11},
      {{{"Exfo Key", 192}}, 13},
      {{{"ANDO", 20}, {"Anritsu", 150}}, 9},
      {{{"Anritsu", 20}, {"ANDO", 150}}, 11},
      {{{"Anritsu", 193}}, 9},  // ends at byte 199
      {{{"Anritsu", 194}}, 6},  // would end behind the 200 bytes
      {{{"Anritsu", 20}, {"ANDO", 197}}, 9},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b(400, 'x');
    for (const Place& p : c.places) std::memcpy(&b[p.at], p.text, std::strlen(p.text));
    EXPECT_EQ(ScanMakerMarkers(b.data(), b.size()), c.code) << c.places.size();
  }
  const uint8_t shortFile[] = {'A', 'N', 'D', 'O'};
  EXPECT_EQ(ScanMakerMarkers(shortFile, 3), 6);
  EXPECT_EQ(ScanMakerMarkers(shortFile, 4), 11);
}

// Each marker as another maker puts it into the Map; the codes the load stores follow it.
TEST_F(ForeignFiles, MarkersDecideTheMakerCodes) {
  struct Case {
    std::vector<std::string> markers;
    int32_t code;
  } cases[] = {{{}, 6},           {{"GNNParams"}, 8}, {{"Anritsu"}, 9},
               {{"WaveMTSParam"}, 10}, {{"ANDO"}, 11},  {{"Exfo Key"}, 13},
               {{"ANDO", "Anritsu"}, 9}, {{"Anritsu", "ANDO"}, 11}};
  for (const Case& c : cases) {
    ForeignFile f;
    f.markers = c.markers;
    ASSERT_EQ(Load(f.Build()), 0) << c.code;
    EXPECT_EQ(LastFileMakerCode, c.code);
    EXPECT_EQ(LastLoadOrigin, c.code);
    EXPECT_EQ(El().DataPoints.TraceOrigin, c.code);
    // Without the maker's extended block the codes are 7, 7, 0 before the maker's is stored.
    uint32_t stored = c.code == 6 ? 7u : uint32_t(c.code);
    EXPECT_EQ(El().FileMakerCode, stored);
    EXPECT_EQ(El().AnalysisOriginCode, stored);
    EXPECT_EQ(El().ReanalysedFlag, 0u);
    EXPECT_EQ(El().DataPoints.NumberOfLandmarks, c.code == 8 ? 0 : 1) << c.code;
    EXPECT_EQ(El().DataPoints.NumberOfEvents, 2);
    ASSERT_EQ(El().DataPoints.NumberOfPoints, 1000u);
    EXPECT_EQ(El().DataPoints.Samples[123], f.Level(123));
  }
}

TEST_F(ForeignFiles, ParametersAndEvents) {
  ForeignFile f;
  ASSERT_EQ(Load(f.Build()), 0);
  const TraceElement& e = El();
  EXPECT_EQ(e.Parameters.WaveLength, 1550);
  EXPECT_EQ(e.Hardware.HwWavelength, 15500);
  EXPECT_EQ(e.Parameters.PulseWidth, 100);
  EXPECT_EQ(e.Hardware.SampleSpacing, f.spacing);
  EXPECT_EQ(e.Parameters.Sections[0].RefrIndex, uint32_t(kGroup));
  EXPECT_EQ(e.Parameters.Sections[0].SampleDistance, uint32_t(kC / kGroup * f.spacing * 0.001));
  EXPECT_EQ(e.Parameters.Sections[0].ScatterCoeff, 50000u);
  EXPECT_EQ(e.Hardware.HwAverages, 70000u & 0xFFFF);
  EXPECT_EQ(e.Info.TimeStamp, 1000000000u);
  EXPECT_STREQ(e.Info.Comments[0], "C1");
  EXPECT_STREQ(e.Info.Instrument, "MF 1");
  EXPECT_STREQ(e.Info.BoardRev, "");  // another supplier's texts are not split
  EXPECT_STREQ(e.Info.FileName, "foreign.sor");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(e.Events[i].Position, int32_t(double(f.events[i].time) * kC / 100.0 / kGroup)) << i;
    EXPECT_EQ(e.Events[i].InsertionLoss, f.events[i].loss) << i;
  }
  EXPECT_EQ(e.Events[0].Code, 5u);
  EXPECT_EQ(e.Events[0].Reflectance, 45000);
  EXPECT_EQ(e.Events[0].Attenuation, 210);  // from revision 1.4 on: the next event's lead-in
  EXPECT_EQ(e.Events[1].Code, 2u);
  EXPECT_EQ(e.Landmarks[0].LinkedEvent, 0);
  EXPECT_STREQ(e.Landmarks[0].Text, "Pole");
  EXPECT_EQ(std::string(e.General.BuildCondition, 2), "CC");  // the file's, not the default "BC"
}

// The stored events count from the user offset behind the front panel; a front panel offset
// places the front panel that far behind the first sample, at the acquisition offset.
TEST_F(ForeignFiles, EventsCountFromTheUserOffsetBehindTheFrontPanel) {
  struct Case {
    int32_t user, acq, front, zero;
  } cases[] = {{0, 0, 0, 0},
               {TimeOf(50000), 0, 0, TimeOf(50000)},
               {0, 0, TimeOf(20000), TimeOf(20000)},
               {TimeOf(50000), -TimeOf(40000), TimeOf(40000), TimeOf(50000)},
               {0, TimeOf(30000), 0, 0}};
  for (const Case& c : cases) {
    ForeignFile f;
    f.userOffset = c.user;
    f.acqOffset = c.acq;
    f.frontPanelOffset = c.front;
    ASSERT_EQ(Load(f.Build()), 0);
    const TraceElement& e = El();
    auto at = [&](int32_t time) { return int32_t(double(time + c.zero) * kC / 100.0 / kGroup); };
    for (int i = 0; i < 2; ++i) EXPECT_EQ(e.Events[i].Position, at(f.events[i].time)) << c.zero << " " << i;
    EXPECT_EQ(e.Scan.FiberEndPosition, at(f.events.back().time)) << c.zero;
    EXPECT_EQ(e.Landmarks[0].Position, e.Events[0].Position) << c.zero;  // linked to its event
    EXPECT_EQ(e.DataPoints.HorizontalOffset, c.zero ? at(0) : 0) << c.zero;
    // The first sample lies at the acquisition offset whatever the event frame.
    EXPECT_EQ(e.Parameters.StartValue, int32_t(double(c.acq) * kC / kGroup / 100.0)) << c.zero;
  }
}

TEST_F(ForeignFiles, ExfoTimesOfOldKeyEventBlocksAreHalved) {
  for (uint16_t revision : {uint16_t(100), uint16_t(101)}) {
    for (bool exfo : {true, false}) {
      ForeignFile f;
      f.keyRevision = revision;
      if (exfo) f.markers = {"Exfo Key"};
      ASSERT_EQ(Load(f.Build()), 0);
      int32_t time = exfo && revision < 101 ? f.events[1].time / 2 : f.events[1].time;
      EXPECT_EQ(El().Events[1].Position, int32_t(double(time) * kC / 100.0 / kGroup)) << revision << exfo;
    }
  }
}

TEST_F(ForeignFiles, AnritsuSentinelsAreCleared) {
  for (bool anritsu : {true, false}) {
    ForeignFile f;
    if (anritsu) f.markers = {"Anritsu"};
    f.events[0].reflectance = 2147483647;
    f.events[0].loss = -32767;
    f.events[1].leadIn = 32767;
    ASSERT_EQ(Load(f.Build()), 0);
    EXPECT_EQ(El().Events[0].Reflectance, anritsu ? 0 : 2147483647);
    EXPECT_EQ(El().Events[0].InsertionLoss, anritsu ? 0 : -32767);
    EXPECT_EQ(El().Events[0].Attenuation, anritsu ? 0 : 32767);
  }
}

// Another maker's samples are upside down at every revision; a data spacing twice what range
// and points give stays unless the samples show the events' reflections where its half puts
// them, in "GNNParams" files too.
TEST_F(ForeignFiles, SamplesAndSampleDistance) {
  ForeignFile f;
  f.pointsRevision = 100;
  f.fixedRevision = 100;
  ASSERT_EQ(Load(f.Build()), 0);
  EXPECT_EQ(El().DataPoints.Samples[7], f.Level(7));
  for (bool gnn : {false, true}) {
    for (bool reflection : {false, true}) {
      ForeignFile g;
      g.spacing *= 2;
      if (reflection) g.reflections = {200};  // the reflective event at 200 m, 1 m a sample
      if (gnn) g.markers = {"GNNParams"};
      ASSERT_EQ(Load(g.Build()), 0);
      uint32_t spacing = uint32_t(kC / kGroup * g.spacing * 0.001);
      uint32_t expected = reflection ? spacing / 2 : spacing;
      EXPECT_EQ(El().Parameters.Sections[0].SampleDistance, expected) << gnn << reflection;
      EXPECT_EQ(LookupHandle(h)->WorkingParameters.Sections[0].SampleDistance, expected);
    }
  }
  // A later save names the maker of the file it came from.
  std::string copy = dir.File("copy.sor");
  ASSERT_EQ(OTDRSaveTrace(h, copy.c_str()), 0);
  std::vector<uint8_t> b = ReadBytes(copy);
  EXPECT_NE(std::search(b.begin(), b.end(), "GNNettest", "GNNettest" + 10), b.end());
  ForeignFile none;
  none.withPoints = false;
  ASSERT_EQ(Load(none.Build()), 0);
  EXPECT_EQ(El().DataPoints.NumberOfPoints, 0u);
}

// The sample distance the samples confirm gives the events their sample indexes; a save keeps
// them there.
TEST_F(ForeignFiles, SampleDistanceIsRepairedBeforeTheEventsAreConverted) {
  ForeignFile f;
  f.spacing *= 2;
  f.reflections = {200};
  ASSERT_EQ(Load(f.Build()), 0);
  const TraceElement& e = El();
  double distance = e.Parameters.Sections[0].SampleDistance;
  ASSERT_NEAR(distance, 1000000.0, 10000.0);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(e.Events[i].SampleIndex, std::lround(e.Events[i].Position * 1000.0 / distance)) << i;
  std::string copy = dir.File("copy.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, copy.c_str(), 200), 0);
  int16_t rc;
  OTDRHANDLE back = OTDRInitLib(&rc);
  ASSERT_EQ(OTDRLoadTrace(back, copy.c_str()), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(LookupHandle(back)->Element.Events[i].SampleIndex, e.Events[i].SampleIndex) << i;
    EXPECT_NEAR(LookupHandle(back)->Element.Events[i].Position, e.Events[i].Position, 30.0) << i;
  }
}

TEST_F(ForeignFiles, Checksums) {
  ForeignFile f;
  std::vector<uint8_t> b = f.Build();
  b[b.size() - 1] ^= 1;
  EXPECT_EQ(Load(b), OTDR_ERR_CHECKSUM);
  EXPECT_EQ(El().DataPoints.NumberOfPoints, 0u);
  EXPECT_EQ(Load(b, true), 0);
  EXPECT_EQ(Load(f.Build(0)), 0);  // the checksum of older files starts at 0
}

TEST_F(ForeignFiles, DamagedMapsAndMissingBlocks) {
  ForeignFile f;
  std::vector<uint8_t> good = f.Build();
  auto withCount = [&](uint16_t count) {
    std::vector<uint8_t> b = good;
    std::memcpy(&b[6], &count, 2);
    return b;
  };
  EXPECT_EQ(Load(withCount(0), true), OTDR_ERR_FILE);
  EXPECT_EQ(Load(withCount(51), true), OTDR_ERR_FILE);
  std::vector<uint8_t> big = good;
  uint32_t huge = uint32_t(big.size() + 1);
  std::memcpy(&big[8 + 10 + 2], &huge, 4);  // GenParams larger than the file
  EXPECT_EQ(Load(big, true), OTDR_ERR_FILE);
  std::vector<uint8_t> beyond = good;
  uint32_t most = uint32_t(beyond.size() - 100);
  std::memcpy(&beyond[8 + 10 + 2], &most, 4);  // the blocks behind it then lie beyond the end
  EXPECT_EQ(Load(beyond, true), OTDR_ERR_FILE);

  ForeignFile noFixed;
  noFixed.withFixed = false;
  EXPECT_EQ(Load(noFixed.Build()), OTDR_ERR_FIXED_PARAMS);
  ForeignFile newFixed;
  newFixed.fixedRevision = 111;
  EXPECT_EQ(Load(newFixed.Build()), OTDR_ERR_FIXED_PARAMS);
  ForeignFile newEvents;
  newEvents.keyRevision = 111;
  ASSERT_EQ(Load(newEvents.Build()), 0);
  EXPECT_EQ(El().DataPoints.NumberOfEvents, 0);
}

}  // namespace
