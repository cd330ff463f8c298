// A real revision-1 file through the block readers, checked against a plain reading here.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/handles.h"
#include "core/views.h"
#include "formats/sor1_blocks.h"
#include "ondrix.h"

using namespace ondrix;

namespace {

// Copies the bytes out instead of casting the pointer, because the fields sit at arbitrary offsets
// and may be unaligned. There is no bounds check and the value is taken in the host's byte order,
// so callers must pass an offset that leaves sizeof(T) bytes.
template <class T>
T At(const std::vector<uint8_t>& f, size_t at) {
  T v{};
  std::memcpy(&v, f.data() + at, sizeof v);
  return v;
}

// Offsets of the blocks from the Map, read the plain way.
std::map<std::string, size_t> Blocks(const std::vector<uint8_t>& f) {
  std::map<std::string, size_t> out;
  // The 32-bit value at 2 is the map's own size, which is also where the first block after it
  // begins. Entries start at 8, after the 16-bit count at 6.
  size_t at = 8, offset = At<uint32_t>(f, 2);
  int count = At<uint16_t>(f, 6);
  // Starts at 1 because the count includes the map itself, which has no entry: a count of 6 means
  // five entries.
  for (int i = 1; i < count; ++i) {
    std::string name(reinterpret_cast<const char*>(f.data() + at));
    at += name.size() + 1;
    // After the name's NUL come a 2-byte revision and a 4-byte size, hence the +2 here and the
    // step of 6 below.
    uint32_t size = At<uint32_t>(f, at + 2);
    at += 6;
    out[name] = offset;
    // Blocks lie back to back in map order, so a block's offset is the map size plus the sizes of
    // those listed before it.
    offset += size;
  }
  return out;
}

TEST(RevOneRealFile, BlocksOfTheHpFile) {
  std::string path = std::string(OTDR_TESTDATA_DIR) + "/sor/hp-e6000-rev1.sor";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << "no test file " << path;
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(f.size(), 1000u);
  std::map<std::string, size_t> blocks = Blocks(f);

  int16_t e;
  TraceRecord* rec = LookupHandle(OTDRInitLib(&e));
  CDataObj bind(rec);
  FileSoftwareRevision = 0;

  RevOneInput file(f.data(), f.size());
  RevOneMapBlock map;
  ASSERT_EQ(map.ReadBlock(file), 0);
  // The same loop guards the lambda below: a negative offset cast to size_t would become a huge
  // seek position, so the offsets must be proved here first.
  for (const char* name : {"GenParams", "SupParams", "FxdParams", "DataPts", "KeyEvents"}) {
    ASSERT_EQ(map.FindOffset(name, uint16_t(std::strlen(name))), int32_t(blocks.at(name))) << name;
    EXPECT_EQ(map.FindRevision(name, uint16_t(std::strlen(name))), 101) << name;
  }
  auto seek = [&](const char* name) { file.Seek(size_t(map.FindOffset(name, uint16_t(std::strlen(name))))); };
  RevOneGenParamsBlock gen;
  RevOneSupParamsBlock sup;
  RevOneFxdParamsBlock fxd;
  RevOneDataPtsBlock pts;
  RevOneKeyEventsBlock keys;
  seek("SupParams");
  ASSERT_EQ(sup.ReadBlock(file, 101), 0);
  seek("GenParams");
  ASSERT_EQ(gen.ReadBlock(file, 101), 0);
  seek("FxdParams");
  ASSERT_EQ(fxd.ReadBlock(file, 101), 0);
  seek("DataPts");
  ASSERT_EQ(pts.ReadBlock(file, 101), 0);
  seek("KeyEvents");
  ASSERT_EQ(keys.ReadBlock(file, 101, 6), 0);
  // The blocks are first parsed into their own objects and only now moved into the bound record.
  // FxdParams goes in before KeyEvents because the event positions checked below depend on its
  // group index.
  ASSERT_EQ(gen.ToRecord(), 0);
  ASSERT_EQ(sup.ToRecord(true), 0);
  ASSERT_EQ(fxd.ToRecord(0), 0);
  ASSERT_EQ(pts.ToRecord(1), 0);
  uint16_t count = 0;
  ASSERT_EQ(keys.ToRecord(rec->Element.Events, &count), 0);
  const TraceElement& el = rec->Element;

  // Fixed parameters, read the plain way (revision 101: the 14-byte head).
  size_t fx = blocks.at("FxdParams");
  uint16_t wavelength = At<uint16_t>(f, fx + 6);
  int16_t pulses = At<int16_t>(f, fx + 12);
  // The fixed offsets below hold for one pulse width only: width at 14, spacing at 16, points at
  // 20, group index at 24. With two widths the spacings would already start at 18.
  ASSERT_EQ(pulses, 1);
  uint16_t pulse = At<uint16_t>(f, fx + 14);
  uint32_t spacing = At<uint32_t>(f, fx + 16);
  int32_t group = At<int32_t>(f, fx + 24);
  EXPECT_EQ(el.Parameters.PulseWidth, pulse);
  // A value below 5000 is taken as nanometres and scaled to tenths, so 1310 becomes 13100; larger
  // values are kept as they are.
  EXPECT_EQ(el.Hardware.HwWavelength, wavelength < 5000 ? wavelength * 10 : wavelength);
  EXPECT_EQ(el.Parameters.Sections[0].RefrIndex, uint32_t(group));
  EXPECT_EQ(el.Parameters.Sections[0].SampleDistance,
            uint32_t(kSpeedOfLight / group * spacing * 0.001));
  // General block: language code, cable and fibre names, then the nominal wavelength.
  size_t gp = blocks.at("GenParams") + 2;
  // The two texts have variable length, so the wavelength can be found only by stepping over both,
  // NUL included.
  for (int text = 0; text < 2; ++text) gp += std::strlen(reinterpret_cast<const char*>(f.data() + gp)) + 1;
  EXPECT_EQ(el.Parameters.WaveLength, At<uint16_t>(f, gp));

  // Samples: one group, stored upside down.
  size_t dp = blocks.at("DataPts");
  uint32_t total = At<uint32_t>(f, dp);
  // One group whose count equals the total means the samples form a single run from dp + 12, after
  // the 10 bytes up to the group's count and its 2-byte scale factor.
  ASSERT_EQ(At<int16_t>(f, dp + 4), 1);
  ASSERT_EQ(At<uint32_t>(f, dp + 6), total);
  ASSERT_EQ(el.DataPoints.NumberOfPoints, total);
  // Checks samples 0, 97, 194 and so on, which spreads the check over the trace without comparing
  // each point.
  for (uint32_t i = 0; i < total; i += 97)
    ASSERT_EQ(el.DataPoints.Samples[i], 65535 - At<uint16_t>(f, dp + 12 + 2 * i)) << i;

  // Key events: times into positions with the group index, losses, reflectances.
  size_t ke = blocks.at("KeyEvents");
  uint16_t events = At<uint16_t>(f, ke);
  ASSERT_GT(events, 0);
  ASSERT_EQ(el.DataPoints.NumberOfEvents, events);
  size_t at = ke + 2;
  for (uint16_t i = 0; i < events; ++i) {
    int32_t time = At<int32_t>(f, at + 2);
    int16_t loss = At<int16_t>(f, at + 8);
    int32_t refl = At<int32_t>(f, at + 10);
    const EventRecord& ev = el.Events[i];
    // The product is formed in double, as a 32-bit time multiplied by the speed of light would
    // overflow an int; the cast then drops the fraction.
    EXPECT_EQ(ev.Position, int32_t(double(time) * kSpeedOfLight / 100.0 / group)) << i;
    EXPECT_EQ(ev.InsertionLoss, loss) << i;
    EXPECT_EQ(ev.Reflectance, refl < 0 ? -refl : refl) << i;
    // An event is 22 fixed bytes followed by a NUL-terminated comment, so the next one can be
    // found only by measuring that text.
    at += 22;
    at += std::strlen(reinterpret_cast<const char*>(f.data() + at)) + 1;
  }
  EXPECT_STREQ(el.Info.Instrument, "E6000A ");
  OTDRFreeAll();
}

// Every prefix of the file, and the file with one byte changed at a time in its head, goes
// through the block readers without reading past the bytes present (checked under ASan).
TEST(RevOneRealFile, PrefixesAndDamagedHeadsReadCleanly) {
  std::string path = std::string(OTDR_TESTDATA_DIR) + "/sor/hp-e6000-rev1.sor";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << "no test file " << path;
  std::vector<uint8_t> whole((std::istreambuf_iterator<char>(in)), {});
  int16_t e;
  TraceRecord* rec = LookupHandle(OTDRInitLib(&e));
  CDataObj bind(rec);
  // Results are dropped because damaged input may be refused or accepted; what counts is that no
  // read leaves the buffer. All runs share one record, so later runs start from what earlier ones
  // left in it.
  auto readAll = [&](const uint8_t* data, size_t size) {
    RevOneInput file(data, size);
    RevOneMapBlock map;
    if (map.ReadBlock(file) != 0) return;
    for (const char* name : {"GenParams", "SupParams", "FxdParams", "DataPts", "KeyEvents", "LnkParams"}) {
      int32_t at = map.FindOffset(name, uint16_t(std::strlen(name)));
      if (at < 0) continue;
      // The offset comes from a map that may itself be damaged, so it can point past the end of
      // the data, and the reader has to cope with that.
      file.Seek(size_t(at));
      std::string n(name);
      // ToRecord runs here even when ReadBlock failed, so a partly read general or supplier block
      // must still be convertible.
      if (n == "GenParams") { RevOneGenParamsBlock b; b.ReadBlock(file, 101); b.ToRecord(); }
      if (n == "SupParams") { RevOneSupParamsBlock b; b.ReadBlock(file, 101); b.ToRecord(true); }
      if (n == "FxdParams") { RevOneFxdParamsBlock b; if (!b.ReadBlock(file, 101)) b.ToRecord(0); }
      if (n == "DataPts") { RevOneDataPtsBlock b; if (!b.ReadBlock(file, 101)) b.ToRecord(1); }
      if (n == "KeyEvents") {
        RevOneKeyEventsBlock b;
        uint16_t c = 0;
        if (!b.ReadBlock(file, 101, 9)) b.ToRecord(rec->Element.Events, &c);
      }
      if (n == "LnkParams") { RevOneLnkParamsBlock b; if (!b.ReadBlock(file, 101)) b.ToRecord(1); }
    }
  };
  // Lengths below 1200 are all tried, so a cut can fall inside any field there; from 1200 on the
  // step is 61: 1200, 1261, 1322.
  for (size_t n = 0; n <= whole.size(); n += (n < 1200 ? 1 : 61)) {
    std::vector<uint8_t> prefix(whole.begin(), whole.begin() + n);  // exact size for ASan
    readAll(prefix.data(), prefix.size());
  }
  for (size_t at = 0; at < 1200; ++at) {
    // As the high byte of a signed field 0xFF gives a negative number and 0x7F a very large one,
    // while 0x00 ends a text early.
    for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x7F)}) {
      std::vector<uint8_t> damaged = whole;
      damaged[at] = v;
      readAll(damaged.data(), damaged.size());
    }
  }
  OTDRFreeAll();
}

}  // namespace
