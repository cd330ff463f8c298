// Other makers' revision-2 files: every one loads, and agrees with an independent reading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_byte_builder.h"
#include "test_files_fixture.h"
#include "test_sor2_reference.h"
#include "test_reflections.h"
#include "test_rev1_general.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

const char* const kRevision2Files[] = {
    "anritsu-mt1000a-1310.sor", "anritsu-mt9085.sor",     "emulator-200000-points.sor",
    "exfo-maxtester730c.sor",   "fibercloud-fc3200-trailing-bytes.sor", "noyes-ofl280-1550.sor",
    "wavetek-mts5100-je.sor"};

class RealFiles : public RealFileParam {};

TEST_P(RealFiles, LoadsAndAgreesWithTheStandardBlocks) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  sor_reference::Trace ref = sor_reference::Read(bytes);

  int16_t rc = OTDRLoadTrace(h, path.c_str());
  ASSERT_TRUE(rc == 0 || rc == OTDR_ERR_CHECKSUM) << rc;
  EXPECT_EQ(OTDRCheckCRC(h, path.c_str()), rc == OTDR_ERR_CHECKSUM ? 1 : 0);
  if (rc != 0) {
    ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, path.c_str()), 0);
  }
  EXPECT_EQ(OTDRCalculateFileCRC(path.c_str()), SlowCrc(bytes.data(), bytes.size() - 2));

  const TraceElement& e = LookupHandle(h)->Element;
  EXPECT_EQ(OTDRGetNumberOfPoints(h), int32_t(ref.dataPoints));
  size_t m = 0;
  for (size_t i = 1; i < ref.pulseWidths.size(); ++i)
    if (ref.pulseWidths[i] > ref.pulseWidths[m]) m = i;
  EXPECT_EQ(e.Parameters.PulseWidth, ref.pulseWidths[m]);
  EXPECT_EQ(e.Hardware.SampleSpacing, ref.spacings[m]);
  EXPECT_EQ(e.Parameters.Sections[0].RefrIndex, ref.groupIndex);
  EXPECT_EQ(e.Parameters.WaveLength, ref.nominalWavelength);
  uint16_t actual = ref.actualWavelength < 5000 ? uint16_t(ref.actualWavelength * 10) : ref.actualWavelength;
  EXPECT_EQ(e.Hardware.HwWavelength, actual);
  // The number of averages, and the averaging time in seconds from its 0.1 s.
  EXPECT_EQ(e.Hardware.HwAverages, ref.averages);
  EXPECT_EQ(e.General.FileAverages, ref.averages);
  EXPECT_EQ(e.Parameters.AverageTime, (ref.averagingTime + 5) / 10);

  size_t kept = std::min<size_t>(ref.events.size(), kMaxEvents);
  ASSERT_EQ(e.DataPoints.NumberOfEvents, kept);
  // The stored times count from the file's event zero; the trace's distance zero lies there too.
  int64_t zero = sor_reference::EventZeroTime(ref);
  EXPECT_EQ(OTDRGetHorizontalOffset(h), int32_t(double(zero) * 299792458.0 / 100.0 / ref.groupIndex));
  for (size_t i = 0; i < kept; ++i) {
    const auto& r = ref.events[i];
    int32_t position = int32_t(double(r.time + zero) * 299792458.0 / 100.0 / ref.groupIndex);
    EXPECT_EQ(e.Events[i].Position, position) << i;
    EXPECT_EQ(e.Events[i].InsertionLoss, r.loss) << i;
    EXPECT_EQ(e.Events[i].Reflectance, std::abs(r.reflectance)) << i;
  }

  // Samples of a single group in 1/1000 dB come back as 65,535 minus the stored value.
  if (ref.groups.size() == 1 && ref.groups[0].second == 1000) {
    size_t data = ref.blocks.at("DataPts").first + 8 + 4 + 2 + 6;
    std::vector<uint16_t> samples(ref.dataPoints);
    ASSERT_EQ(OTDRGetTrace(h, samples.data()), int32_t(ref.dataPoints));
    for (size_t i : {size_t(0), samples.size() / 2, samples.size() - 1}) {
      uint16_t raw = uint16_t(bytes[data + 2 * i] | bytes[data + 2 * i + 1] << 8);
      EXPECT_EQ(samples[i], 65535 - raw) << i;
    }
  }
  EXPECT_EQ(e.DataPoints.TraceOrigin, 6);
}

// The supplier text of a trace file of either revision: the first text of its supplier block.
std::string SupplierIn(const std::vector<uint8_t>& f, bool withNames) {
  if (!withNames) return std::string(reinterpret_cast<const char*>(&f[RevisionOneBlocks(f).at("SupParams")]));
  const char name[] = "SupParams";
  auto at = std::search(f.begin(), f.end(), name, name + sizeof name);
  // The Map names the block first; the block itself follows it.
  at = std::search(at + sizeof name, f.end(), name, name + sizeof name);
  if (at == f.end()) return {};
  return std::string(reinterpret_cast<const char*>(&*(at + sizeof name)));
}

// A real trace saved by the library, in either revision and twice over, loads back as the same
// trace: points, samples, parameters, events at their places and samples, origin, supplier, and
// what a rescan finds.
void ExpectSavedCopiesLoadBackTheSame(OTDRHANDLE h, const std::string& path, const std::string& supplier) {
  for (int32_t revision : {200, 0, 1}) {
    ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, path.c_str()), 0);
    const TraceElement& a = LookupHandle(h)->Element;
    TempDir dir;
    int16_t e;
    OTDRHANDLE h2 = OTDRInitLib(&e);
    const TraceElement& b = LookupHandle(h2)->Element;
    std::string copy = dir.File("copy.sor");
    ASSERT_EQ(OTDRSaveTraceWithRevision(h, copy.c_str(), revision), 0) << revision;
    ASSERT_EQ(OTDRLoadTrace(h2, copy.c_str()), 0) << revision;
    // A second save, from the trace that came back, changes nothing either.
    std::string again = dir.File("again.sor");
    ASSERT_EQ(OTDRSaveTraceWithRevision(h2, again.c_str(), revision), 0) << revision;
    ASSERT_EQ(OTDRLoadTrace(h2, again.c_str()), 0) << revision;
    EXPECT_EQ(SupplierIn(ReadBytes(again), revision != 1), supplier) << revision;
    const std::vector<uint8_t> originalBytes = ReadBytes(path);
    if (revision == 200 && originalBytes.size() > 4 && std::memcmp(originalBytes.data(), "Map", 4) == 0) {
      // The maker's fibre type and build condition stay, whatever file was loaded last.
      const sor_reference::Trace original = sor_reference::Read(originalBytes);
      const sor_reference::Trace saved = sor_reference::Read(ReadBytes(again));
      EXPECT_EQ(saved.fiberType, original.fiberType);
      EXPECT_EQ(saved.buildCondition, original.buildCondition);
    }
    if (revision == 1) {
      // The maker's build condition stays in a revision-1 save, too; the events are written
      // from the front panel, with a user offset of 0.
      const auto written = std::make_pair(GeneralFrameIn(originalBytes).first, 0);
      EXPECT_EQ(GeneralFrameIn(ReadBytes(copy)), written);
      EXPECT_EQ(GeneralFrameIn(ReadBytes(again)), written);
    }

    ASSERT_EQ(a.DataPoints.NumberOfPoints, b.DataPoints.NumberOfPoints);
    EXPECT_EQ(0, std::memcmp(a.DataPoints.Samples, b.DataPoints.Samples, 2 * a.DataPoints.NumberOfPoints));
    EXPECT_EQ(0, std::memcmp(&a.Parameters, &b.Parameters, sizeof a.Parameters)) << revision;
    EXPECT_EQ(b.DataPoints.TraceOrigin, a.DataPoints.TraceOrigin) << revision;
    EXPECT_EQ(b.DataPoints.HorizontalOffset, a.DataPoints.HorizontalOffset) << revision;
    EXPECT_EQ(0, std::memcmp(&b.Hardware, &a.Hardware, sizeof a.Hardware)) << revision;  // no defaults
    ASSERT_EQ(a.DataPoints.NumberOfEvents, b.DataPoints.NumberOfEvents) << revision;
    // Revision 2 keeps the events' positions whole; revision 1 keeps their times in 100 ps.
    double timeUnit = revision >= 200 ? 0.0 : 299792458.0 / a.Parameters.Sections[0].RefrIndex + 1;
    for (int i = 0; i < a.DataPoints.NumberOfEvents; ++i) {
      EXPECT_EQ(a.Events[i].Code, b.Events[i].Code) << revision << " " << i;
      EXPECT_NEAR(a.Events[i].Position, b.Events[i].Position, timeUnit) << revision << " " << i;
      EXPECT_EQ(a.Events[i].SampleIndex, b.Events[i].SampleIndex) << revision << " " << i;
      EXPECT_EQ(a.Events[i].InsertionLoss, b.Events[i].InsertionLoss) << revision << " " << i;
    }

    // Both are analysed as the same kind of trace.
    auto scanned = std::make_unique<OtdrEventTable>();
    auto scannedCopy = std::make_unique<OtdrEventTable>();
    ASSERT_GE(OTDRScanTrace(h, scanned.get()), 0);
    ASSERT_GE(OTDRScanTrace(h2, scannedCopy.get()), 0);
    ASSERT_EQ(scanned->NumEvents, scannedCopy->NumEvents) << revision;
    for (int i = 0; i < scanned->NumEntries; ++i) {
      EXPECT_EQ(scanned->Entries[i].Position, scannedCopy->Entries[i].Position) << revision << " " << i;
      EXPECT_EQ(scanned->Entries[i].SampleIndex, scannedCopy->Entries[i].SampleIndex) << revision << " " << i;
    }
    OTDRFreeLib(h2);
  }
}

TEST_P(RealFiles, SavedCopyLoadsBackTheSame) {
  ExpectSavedCopiesLoadBackTheSame(h, path, sor_reference::Read(ReadBytes(path)).supplierTexts.at(0));
}

TEST_P(RealFiles, StoredReflectionsLieOnTheirPeaks) {
  // The emulator's events are typed in: two of its reflective events lie where its samples show
  // plain backscatter or noise. The fibercloud file stores no reflective event.
  std::string name = GetParam();
  if (name == "emulator-200000-points.sor" || name == "fibercloud-fc3200-trailing-bytes.sor")
    GTEST_SKIP() << "no measured reflective events";
  ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, path.c_str()), 0);
  ExpectReflectionsOnTheirPeaks(h);
}

INSTANTIATE_TEST_SUITE_P(Revision2, RealFiles, ::testing::ValuesIn(kRevision2Files), RealFileTestName);

TEST(RealFilesRevision1, HpFileAgreesWithAPlainReading) {
  std::string path = RealFile("hp-e6000-rev1.sor");
  if (!Exists(path)) GTEST_SKIP() << "test file absent: " << path;
  std::vector<uint8_t> f = ReadBytes(path);
  std::map<std::string, size_t> blocks = RevisionOneBlocks(f);
  int16_t e;
  OTDRHANDLE h = OTDRInitLib(&e);
  int16_t rc = OTDRLoadTrace(h, path.c_str());
  ASSERT_TRUE(rc == 0 || rc == OTDR_ERR_CHECKSUM) << rc;
  if (rc != 0) {
    ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, path.c_str()), 0);
  }
  EXPECT_EQ(OTDRCheckCRC(h, path.c_str()), 0);  // only revision-2 files answer 1
  const TraceElement& el = LookupHandle(h)->Element;

  // Fixed parameters of revision 101: the 14-byte head, one pulse.
  size_t fx = blocks.at("FxdParams");
  ASSERT_EQ(At<int16_t>(f, fx + 12), 1);
  uint16_t actual = At<uint16_t>(f, fx + 6);
  uint32_t spacing = At<uint32_t>(f, fx + 16);
  int32_t group = At<int32_t>(f, fx + 24);
  EXPECT_EQ(el.Parameters.PulseWidth, At<uint16_t>(f, fx + 14));
  EXPECT_EQ(el.Hardware.SampleSpacing, spacing);
  EXPECT_EQ(el.Parameters.Sections[0].RefrIndex, uint32_t(group));
  EXPECT_EQ(el.Parameters.Sections[0].SampleDistance, uint32_t(299792458.0 / group * spacing * 0.001));
  EXPECT_EQ(el.Hardware.HwWavelength, actual < 5000 ? actual * 10 : actual);
  // General block: language code, cable and fibre names, then the nominal wavelength.
  size_t gp = blocks.at("GenParams") + 2;
  for (int text = 0; text < 2; ++text) gp += std::strlen(reinterpret_cast<const char*>(f.data() + gp)) + 1;
  EXPECT_EQ(el.Parameters.WaveLength, At<uint16_t>(f, gp));

  // Samples: one group, stored upside down.
  size_t dp = blocks.at("DataPts");
  uint32_t total = At<uint32_t>(f, dp);
  ASSERT_EQ(At<int16_t>(f, dp + 4), 1);
  ASSERT_EQ(OTDRGetNumberOfPoints(h), int32_t(total));
  std::vector<uint16_t> samples(total);
  ASSERT_EQ(OTDRGetTrace(h, samples.data()), int32_t(total));
  for (uint32_t i = 0; i < total; i += 97)
    ASSERT_EQ(samples[i], 65535 - At<uint16_t>(f, dp + 12 + 2 * i)) << i;

  // Key events: times into positions with the group index, losses and reflectances.
  size_t ke = blocks.at("KeyEvents");
  uint16_t events = At<uint16_t>(f, ke);
  ASSERT_GT(events, 0);
  ASSERT_EQ(OTDRGetNumberOfEvents(h), events);
  size_t at = ke + 2;
  for (uint16_t i = 0; i < events; ++i) {
    const EventRecord& ev = el.Events[i];
    EXPECT_EQ(ev.Position, int32_t(double(At<int32_t>(f, at + 2)) * 299792458.0 / 100.0 / group)) << i;
    EXPECT_EQ(ev.InsertionLoss, At<int16_t>(f, at + 8)) << i;
    EXPECT_EQ(ev.Reflectance, std::abs(At<int32_t>(f, at + 10))) << i;
    at += 22;
    at += std::strlen(reinterpret_cast<const char*>(f.data() + at)) + 1;
  }
  EXPECT_STREQ(el.Info.Instrument, "E6000A ");
  // The trailer makes it an own file, but without the maker's special block it counts as one
  // without origin.
  EXPECT_EQ(el.DataPoints.TraceOrigin, 6);
  EXPECT_STREQ(el.Info.FileName, "hp-e6000-rev1.sor");
  ExpectReflectionsOnTheirPeaks(h);
  ExpectSavedCopiesLoadBackTheSame(h, path, SupplierIn(f, false));
  OTDRFreeAll();
}

}  // namespace
