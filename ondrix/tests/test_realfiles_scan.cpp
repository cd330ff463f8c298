// Scanning other makers' real traces: the events each instrument stored in its file are found
// again, the fibre end is placed where the instrument put it, and the losses are measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/handles.h"
#include "core/record.h"
#include "ondrix.h"
#include "test_files_fixture.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

struct Expectation {
  const char* file;
  int found;       // stored events the scan must find again, of all the file stores
  bool endPlaced;  // the stored end lies on the trace's end
  const char* why;  // what keeps the scan from finding the others
};

const Expectation kFiles[] = {
    {"anritsu-cma4500-issue14.sor", 0, false, "NEW"},
    {"anritsu-mt1000a-0045.sor", 0, false, "NEW"},
    {"exfo-ftb4-1310.sor", 0, false, "NEW"},
    {"noyes-m200-rev1.sor", 0, false, "NEW"},
    {"optixs-lowdr.sor", 0, false, "NEW"},
    {"anritsu-mt1000a-1310.sor", 6, true, ""},
    {"anritsu-mt9085.sor", 3, true, ""},
    // Typed-in events: four splices of 0.03 to 0.11 dB lie only 5 to 9 dB above the noise
    // peaks, where the scan's thresholds are higher; a reflection and a splice lie on plain
    // backscatter; one event sits 40 samples behind another; the end lies in the noise 700
    // samples behind the end reflection.
    {"emulator-200000-points.sor", 4, false, "typed-in events near the noise or on plain backscatter"},
    // Three reflections stored behind the end lie on the receiver's recovery tail and in the noise.
    {"exfo-maxtester730c.sor", 3, true, "events stored behind the end"},
    {"fibercloud-fc3200-trailing-bytes.sor", 2, true, ""},
    {"hp-e6000-rev1.sor", 5, true, ""},
    // The second event lies within the receiver's response to the reflection 53 samples before it.
    {"noyes-ofl280-1550.sor", 2, true, "event inside a reflection's dead zone"},
    // Six splices of 0.003 to 0.035 dB at 41 m per sample are below what the scan takes for an
    // event.
    {"wavetek-mts5100-je.sor", 7, true, "splices of 0.035 dB and less"},
};

class RealFileScan : public ::testing::TestWithParam<Expectation> {
 protected:
  void TearDown() override { OTDRFreeAll(); }
};

// The larger of two samples and the pulse length, in samples.
int32_t Tolerance(const TraceElement& el) {
  const double metresPerSample = el.Parameters.Sections[0].SampleDistance / 1e6;
  const double pulseMetres =
      el.Parameters.PulseWidth * 1e-9 * 299792458.0 / (el.Parameters.Sections[0].RefrIndex / 1e5) / 2.0;
  return std::max<int32_t>(2, int32_t(std::ceil(pulseMetres / metresPerSample)));
}

int32_t EndIndex(const std::vector<EventRecord>& events) {
  for (const EventRecord& e : events)
    if (e.Code == 7) return e.SampleIndex;
  return -1;
}

std::string Indexes(const std::vector<EventRecord>& events) {
  std::string s;
  for (const EventRecord& e : events) s += " " + std::to_string(e.SampleIndex) + (e.Code == 7 ? "E" : "");
  return s;
}

TEST_P(RealFileScan, FindsTheStoredEventsAndTheEnd) {
  const Expectation& x = GetParam();
  const std::string path = RealFile(x.file);
  if (!Exists(path)) GTEST_SKIP() << "test file absent: " << path;
  int16_t error = 0;
  OTDRHANDLE h = OTDRInitLib(&error);
  ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, path.c_str()), 0);
  const TraceElement& el = LookupHandle(h)->Element;
  const std::vector<EventRecord> stored(el.Events, el.Events + el.DataPoints.NumberOfEvents);
  const int32_t tolerance = Tolerance(el);

  auto table = std::make_unique<OtdrEventTable>();
  ASSERT_GE(OTDRScanTrace(h, table.get()), 0);
  const std::vector<EventRecord> found(el.Events, el.Events + el.DataPoints.NumberOfEvents);

  // Each stored event takes the nearest found event within the tolerance not taken yet.
  std::vector<bool> taken(found.size(), false);
  int matched = 0;
  for (const EventRecord& s : stored) {
    int best = -1;
    for (size_t k = 0; k < found.size(); ++k) {
      const int32_t d = std::abs(found[k].SampleIndex - s.SampleIndex);
      if (!taken[k] && d <= tolerance && (best < 0 || d < std::abs(found[best].SampleIndex - s.SampleIndex)))
        best = int(k);
    }
    if (best >= 0) {
      taken[size_t(best)] = true;
      ++matched;
    }
  }
  const int missed = int(stored.size()) - matched;
  const int extra = int(found.size()) - matched;
  const int32_t storedEnd = EndIndex(stored), foundEnd = EndIndex(found);
  OtdrTotalFiberInfo info{};
  ASSERT_EQ(OTDRGetTotalFiberInfo(h, &info), 0);
  std::printf("%-38s stored %2zu found %2d missed %2d extra %2d  end %6d/%6d (tolerance %d)  total loss %d\n",
              x.file, stored.size(), matched, missed, extra, storedEnd, foundEnd, tolerance, info.TotalLoss);
  std::printf("%-38s   stored:%s\n%-38s   found: %s\n", "", Indexes(stored).c_str(), "", Indexes(found).c_str());

  EXPECT_GE(matched, x.found) << x.why;
  if (x.endPlaced) {
    ASSERT_GE(storedEnd, 0);
    ASSERT_GE(foundEnd, 0);
    EXPECT_LE(std::abs(foundEnd - storedEnd), tolerance);
  }
  EXPECT_NE(info.TotalLoss, 0);
  EXPECT_NE(el.Scan.EndToEndLoss, 0);
  for (const EventRecord& e : found) {
    EXPECT_NE(e.Reflectance, 1) << "reflectance clamped at sample " << e.SampleIndex;
    if (e.Code != 7 && &e != &found.back()) {
      EXPECT_NE(e.CumulativeLoss == 0 && e.Attenuation == 0, true) << "unmeasured event at " << e.SampleIndex;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OtherMakers, RealFileScan, ::testing::ValuesIn(kFiles), [](const auto& info) {
  std::string n = info.param.file;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

}  // namespace

namespace {

// The trace test's search for events the table lacks drops events below the trace's
// non-reflective threshold on another maker's trace as on ours.
TEST(RealFileTraceTest, NewEventsAreAboveTheThreshold) {
  const std::string path = RealFile("anritsu-mt1000a-1310.sor");
  if (!Exists(path)) GTEST_SKIP() << "test file absent: " << path;
  int16_t error = 0;
  OTDRHANDLE h = OTDRInitLib(&error);
  ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, path.c_str()), 0);
  const int32_t threshold = LookupHandle(h)->Element.Scan.NonReflThreshold;
  ASSERT_GT(threshold, 0);
  OtdrPassFailTestParameters p{};
  p.FindNewEvents = 1;
  p.LimitNonReflectiveEvents = 500;
  ASSERT_EQ(OTDRSetPassFailTestParameters(h, &p), 0);
  auto table = std::make_unique<OtdrPassFailTable>();
  OTDRPassFailTest(h, table.get());
  int newEvents = 0;
  for (int i = 0; i < table->RowCount; ++i) {
    const OtdrPassFailRow& r = table->Rows[i];
    if (r.Kind != 200 || r.Position == 0) continue;  // the front reflection is no splice
    ++newEvents;
    EXPECT_GE(std::abs(r.Value), threshold) << "at " << r.Position;
  }
  std::printf("anritsu-mt1000a-1310.sor: %d new events beyond the front\n", newEvents);
  EXPECT_LE(newEvents, 1);
  OTDRFreeAll();
}

}  // namespace

namespace {

// A damaged trace whose constants ask for windows of tens of thousands of samples still scans;
// its speed is the benchmark's.
TEST(CraftedFile, DamagedTraceScans) {
  const std::string path = std::string(OTDR_TESTDATA_DIR) + "/crafted/slow-scan-200000.sor";
  if (!Exists(path)) GTEST_SKIP() << "test file absent: " << path;
  int16_t error = 0;
  OTDRHANDLE h = OTDRInitLib(&error);
  ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, path.c_str()), 0);
  auto table = std::make_unique<OtdrEventTable>();
  EXPECT_GT(OTDRScanTrace(h, table.get()), 0);
  EXPECT_GT(OTDRGetNumberOfEvents(h), 0);
  OTDRFreeAll();
}

}  // namespace
