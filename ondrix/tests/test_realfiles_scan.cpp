// Scanning other makers' real traces: the events each instrument stored in its file are found
// again, the fibre end is placed where the instrument put it, and the losses are measured.
#include <gtest/gtest.h>

#include "test_param_name.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "analysis/measure.h"
#include "core/handles.h"
#include "core/record.h"
#include "ondrix.h"
#include "test_event_list.h"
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
    // The trace is blanked up to the reflection at sample 525, which the scan takes as its front;
    // 15090, 15215 and 15339 lie 125 samples (two and a half pulse lengths) apart.
    {"anritsu-cma4500-issue14.sor", 11, true, ""},
    {"anritsu-mt1000a-0045.sor", 7, true, ""},
    // The backscatter swings by about 0.1 dB from one sample to the next. Two stored splices of
    // 0.06 dB stand out of it by 4.2 and 2.3 standard errors, below what noise alone reaches on
    // this trace; two steps lie where the level falls 9 and 42 samples behind the stored places;
    // the end is placed 10 samples (1.6 m) behind the stored one.
    {"exfo-ftb4-1310.sor", 4, false, "small steps in a noisy trace"},
    {"noyes-m200-rev1.sor", 5, true, ""},
    // The trace starts before the front panel, with a blanked dead zone at its start.
    {"optixs-lowdr.sor", 3, true, ""},
    {"anritsu-mt1000a-1310.sor", 6, true, ""},
    {"anritsu-mt9085.sor", 3, true, ""},
    // Typed-in events: a reflection and a splice lie on plain backscatter; one event sits 40
    // samples behind another; the end lies in the noise 700 samples behind the end reflection.
    {"emulator-200000-points.sor", 7, false, "typed-in events near the noise or on plain backscatter"},
    // Three reflections stored behind the end lie on the receiver's recovery tail and in the noise.
    {"exfo-maxtester730c.sor", 3, true, "events stored behind the end"},
    {"fibercloud-fc3200-trailing-bytes.sor", 2, true, ""},
    {"hp-e6000-rev1.sor", 5, true, ""},
    // The second event, a 0.37 dB loss, lies 27 samples behind the tail of the reflection before
    // it, inside the receiver's window, on a shelf of the fibre level.
    {"noyes-ofl280-1550.sor", 3, true, ""},
    // Three stored splices where the fibre fitted either side steps by 0.016 dB or less, within
    // the noise (3 standard errors or less).
    {"wavetek-mts5100-je.sor", 10, true, "splices within the noise"},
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

// Places of the events; R marks a reflection, E the end.
std::string Indexes(const std::vector<EventRecord>& events) {
  std::string s;
  for (const EventRecord& e : events)
    s += " " + std::to_string(e.SampleIndex) + (e.Code == 7 ? "E" : e.Code == 5 ? "R" : "");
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
  std::string losses;  // stored/found insertion loss of each matched event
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
      losses += " " + std::to_string(s.InsertionLoss) + "/" + std::to_string(found[size_t(best)].InsertionLoss);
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
  std::printf("%-38s   end-to-end %d, offset %d, attenuation %d, losses/cumulative:", "", el.Scan.EndToEndLoss,
              el.DataPoints.HorizontalOffset, info.TotalAttenuation);
  for (const EventRecord& e : found) std::printf(" %d/%d", e.InsertionLoss, e.CumulativeLoss);
  std::printf("\n%-38s   matched losses stored/found:%s\n", "", losses.c_str());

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

INSTANTIATE_TEST_SUITE_P(OtherMakers, RealFileScan, ::testing::ValuesIn(kFiles), [](const auto& info) { return ParamName(info.param.file); });

}  // namespace

namespace {

// A stored event of a real file and the event the scan found for it (within the tolerance).
struct StoredAndFound {
  EventRecord stored{}, found{};
  int32_t firstFound = 0;  // sample index of the scan's first event
};

void ScanBeside(const char* file, int32_t storedIndex, StoredAndFound* out) {
  int16_t error = 0;
  OTDRHANDLE h = OTDRInitLib(&error);
  ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, RealFile(file).c_str()), 0);
  const TraceElement& el = LookupHandle(h)->Element;
  const EventRecord* stored = nullptr;
  for (uint32_t k = 0; k < el.DataPoints.NumberOfEvents; ++k)
    if (el.Events[k].SampleIndex == storedIndex) stored = &el.Events[k];
  ASSERT_NE(stored, nullptr);
  out->stored = *stored;
  const int32_t tolerance = Tolerance(el);
  ASSERT_GE(OTDRScanTrace(h, nullptr), 0);
  const EventRecord* found = nullptr;
  for (uint32_t k = 0; k < el.DataPoints.NumberOfEvents; ++k)
    if (std::abs(el.Events[k].SampleIndex - storedIndex) <= tolerance) found = &el.Events[k];
  ASSERT_NE(found, nullptr) << "the event was not found";
  out->found = *found;
  out->firstFound = el.Events[0].SampleIndex;
  OTDRFreeAll();
}

// The first reflection behind the front has fibre before it even where the front lies behind a
// blanked stretch or the trace starts before the front panel: its loss is measured as the
// instrument measured it, within the 0.02 dB the scan's splices agree to and a sample's noise.
TEST(RealFileFirstReflection, MeasuredFromTheFibreBeforeIt) {
  struct Case {
    const char* file;
    int32_t storedIndex;
  };
  for (const Case& c : {Case{"anritsu-cma4500-issue14.sor", 769}, Case{"optixs-lowdr.sor", 399}}) {
    SCOPED_TRACE(c.file);
    if (!Exists(RealFile(c.file))) continue;
    StoredAndFound e;
    ScanBeside(c.file, c.storedIndex, &e);
    if (HasFatalFailure()) return;
    ASSERT_GT(e.stored.InsertionLoss, 0);
    EXPECT_EQ(e.found.Code, 5u);
    EXPECT_NEAR(e.found.InsertionLoss, e.stored.InsertionLoss, 30);
    EXPECT_LT(e.firstFound, e.found.SampleIndex) << "no front before it";
  }
}

// Events with neighbours close by: a gain whose range before it a dropped candidate had cut
// short, reflections a few pulses apart with the fibre between them free, a small reflection
// the detection took for a gain and a loss a few samples apart. Each loss is fitted on the free
// fibre beside the event and agrees with the instrument's within 0.03 dB.
TEST(RealFileLoss, MeasuredOnTheFreeFibreBesideCloseNeighbours) {
  struct Case {
    const char* file;
    int32_t storedIndex;
  };
  for (const Case& c : {Case{"anritsu-mt1000a-0045.sor", 8444}, Case{"noyes-m200-rev1.sor", 299},
                        Case{"noyes-m200-rev1.sor", 1073}, Case{"noyes-m200-rev1.sor", 1858},
                        Case{"anritsu-cma4500-issue14.sor", 15090}, Case{"wavetek-mts5100-je.sor", 708},
                        Case{"noyes-ofl280-1550.sor", 2732}}) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.storedIndex));
    if (!Exists(RealFile(c.file))) continue;
    StoredAndFound e;
    ScanBeside(c.file, c.storedIndex, &e);
    if (HasFatalFailure()) return;
    EXPECT_NEAR(e.found.InsertionLoss, e.stored.InsertionLoss, 30);
  }
}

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
    if (r.Kind != 200) continue;
    EXPECT_NE(r.Position, 0) << "the front reflection came back as a new event";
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

namespace {

// Every real file: what a scan leaves must hold together.
const char* const kAllFiles[] = {
    "anritsu-cma4500-issue14.sor", "anritsu-mt1000a-0045.sor", "anritsu-mt1000a-1310.sor",
    "anritsu-mt9085.sor", "emulator-200000-points.sor", "exfo-ftb4-1310.sor", "exfo-maxtester730c.sor",
    "fibercloud-fc3200-trailing-bytes.sor", "hp-e6000-rev1.sor", "noyes-m200-rev1.sor",
    "noyes-ofl280-1550.sor", "optixs-lowdr.sor", "wavetek-mts5100-je.sor"};

class RealFileAfterScan : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const std::string path = RealFile(GetParam());
    if (!Exists(path)) GTEST_SKIP() << "test file absent: " << path;
    int16_t error = 0;
    h = OTDRInitLib(&error);
    ASSERT_NE(h, OTDRHANDLE(0));
    ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, path.c_str()), 0);
  }
  void TearDown() override { OTDRFreeAll(); }
  const TraceElement& El() { return LookupHandle(h)->Element; }
  std::vector<EventRecord> Events() {
    return std::vector<EventRecord>(El().Events, El().Events + El().DataPoints.NumberOfEvents);
  }
  void ExpectNoNewEventAtTheFront();
  OTDRHANDLE h = 0;
};

// The end of the fibre is one end event, the last; nothing lies behind it.
TEST_P(RealFileAfterScan, OneEndAndNothingBehindIt) {
  ASSERT_GE(OTDRScanTrace(h, nullptr), 0);
  const std::vector<EventRecord> ev = Events();
  ASSERT_FALSE(ev.empty());
  int ends = 0;
  for (const EventRecord& e : ev) ends += e.Code == 7;
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(ev.back().Code, 7u) << "events behind the fibre end";
}

// Total loss, attenuation and every section's attenuation are physically possible and agree with
// the end-to-end loss, whatever the horizontal offset.
TEST_P(RealFileAfterScan, TotalsAddUp) {
  ASSERT_GE(OTDRScanTrace(h, nullptr), 0);
  const int32_t endToEnd = El().Scan.EndToEndLoss;
  EXPECT_GT(endToEnd, 0);
  for (const EventRecord& e : Events()) {
    EXPECT_GE(e.Attenuation, 0) << "section after " << e.SampleIndex;
    EXPECT_GE(e.CumulativeLoss, 0) << "event at " << e.SampleIndex;
  }
  for (int32_t offset : {0, El().DataPoints.HorizontalOffset, El().Scan.FiberEndPosition / 2}) {
    ASSERT_GE(OTDRSetHorizontalOffset(h, offset, -1), 0);
    OtdrTotalFiberInfo info{};
    ASSERT_EQ(OTDRGetTotalFiberInfo(h, &info), 0);
    EXPECT_GT(info.TotalLoss, 0) << "offset " << offset;
    EXPECT_LE(info.TotalLoss, endToEnd) << "offset " << offset;
    EXPECT_GE(info.TotalAttenuation, 0) << "offset " << offset;
    // The attenuation is the loss over the length.
    if (info.TotalLength > 0) {
      EXPECT_NEAR(info.TotalAttenuation, double(info.TotalLoss) / info.TotalLength * 1e6, 5.0) << offset;
    }
  }
}

// The end's loss is the drop from the fibre into the noise: never more than the trace falls from
// the highest sample of the pulses before the end to its lowest level behind it (zero samples
// hold no level), and never the saturated value unless the trace itself spans that much.
TEST_P(RealFileAfterScan, EndLossWithinTheTracesSpan) {
  ASSERT_GE(OTDRScanTrace(h, nullptr), 0);
  const std::vector<EventRecord> ev = Events();
  ASSERT_FALSE(ev.empty());
  const EventRecord& end = ev.back();
  ASSERT_EQ(end.Code, 7u);
  const uint16_t* s = El().DataPoints.Samples;
  const int32_t n = int32_t(El().DataPoints.NumberOfPoints);
  ASSERT_GT(end.SampleIndex, 0);
  ASSERT_LT(end.SampleIndex, n);
  const int32_t reach = std::max(2 * Tolerance(El()), 10);
  int32_t fibre = 0;
  for (int32_t i = std::max(0, end.SampleIndex - reach); i < end.SampleIndex; ++i) fibre = std::max<int32_t>(fibre, s[i]);
  int32_t floor = fibre;
  for (int32_t i = end.SampleIndex; i < n; ++i)
    if (s[i] != 0) floor = std::min<int32_t>(floor, s[i]);
  const int32_t span = fibre - floor;
  std::printf("%s: end loss %d, span from the fibre to the floor %d\n", GetParam(), end.InsertionLoss, span);
  EXPECT_GE(end.InsertionLoss, 0);
  EXPECT_LE(end.InsertionLoss, span);
  if (span < int32_t(kLargestLoss)) {
    EXPECT_NE(end.InsertionLoss, int32_t(kLargestLoss)) << "saturated";
  }
}

// The search for new events never reports the front reflection.
TEST_P(RealFileAfterScan, FindNewEventsLeavesTheFrontAlone) {
  // Against the instrument's own table first (a trace may start before the front panel, and the
  // table may lack the front), then against the scan's.
  for (const bool scanned : {false, true}) {
    SCOPED_TRACE(scanned ? "after a scan" : "as loaded");
    if (scanned) {
      ASSERT_GE(OTDRScanTrace(h, nullptr), 0);
    }
    ExpectNoNewEventAtTheFront();
  }
}

void RealFileAfterScan::ExpectNoNewEventAtTheFront() {
  OtdrPassFailTestParameters p{};
  p.FindNewEvents = 1;
  ASSERT_EQ(OTDRSetPassFailTestParameters(h, &p), 0);
  auto table = std::make_unique<OtdrPassFailTable>();
  OTDRPassFailTest(h, table.get());
  const double pulse = El().Parameters.PulseWidth * 299792458.0 / (El().Parameters.Sections[0].RefrIndex * 20.0);
  for (int i = 0; i < table->RowCount; ++i)
    if (table->Rows[i].Kind == 200) {
      EXPECT_GT(double(table->Rows[i].Position), pulse) << "front as a new event";
    }
}

// A scanned event deleted and added again by hand without markers (as the plot control's event
// copy does) is measured from the trace around it, and the later events keep their losses. A
// trace with no such event gets one added on plain fibre halfway to the end: it measures no
// loss to speak of and its cumulative loss lies between its neighbours'.
TEST_P(RealFileAfterScan, HandAddedEventIsMeasured) {
  ASSERT_GE(OTDRScanTrace(h, nullptr), 0);
  const std::vector<EventRecord> before = Events();
  ASSERT_GE(before.size(), 2u);
  int k = -1;
  for (size_t i = 1; i + 1 < before.size(); ++i)
    if (before[i].Code != 7 && before[i].Code != 8 && std::abs(before[i].InsertionLoss) >= 100) {
      k = int(i);
      break;
    }
  if (k < 0) {
    const EventRecord& end = before.back();
    const int32_t position = end.Position / 2;
    ASSERT_EQ(OTDRSetEvent(h, nullptr, 2, position, nullptr, nullptr), 0);
    const std::vector<EventRecord> after = Events();
    ASSERT_EQ(after.size(), before.size() + 1);
    size_t added = 0;
    while (added < after.size() && !(after[added].Flags & 1)) ++added;
    ASSERT_LT(added, after.size());
    ASSERT_GT(added, 0u);
    std::printf("%s: added on plain fibre: loss %d, cumulative %d (neighbours %d, %d)\n", GetParam(),
                after[added].InsertionLoss, after[added].CumulativeLoss, after[added - 1].CumulativeLoss,
                after[added + 1].CumulativeLoss);
    // Two line fits over a short, noisy trace differ by a tenth of a dB or two.
    EXPECT_LE(std::abs(after[added].InsertionLoss), 200);
    EXPECT_GE(after[added].CumulativeLoss, after[added - 1].CumulativeLoss - 200);
    EXPECT_LE(after[added].CumulativeLoss, after[added + 1].CumulativeLoss + 200);
    return;
  }
  const uint16_t type = before[size_t(k)].Code == 5 ? 1 : 2;
  ASSERT_EQ(OTDRDelEvent(h, nullptr, int16_t(k + 1)), 0);
  ASSERT_EQ(OTDRSetEvent(h, nullptr, type, before[size_t(k)].Position, nullptr, nullptr), 0);
  const std::vector<EventRecord> after = Events();
  ASSERT_EQ(after.size(), before.size());
  const EventRecord& added = after[size_t(k)];
  std::printf("%s: loss %d (scan %d), cumulative %d (scan %d)\n", GetParam(), added.InsertionLoss,
              before[size_t(k)].InsertionLoss, added.CumulativeLoss, before[size_t(k)].CumulativeLoss);
  EXPECT_NE(added.InsertionLoss, 0);
  EXPECT_NEAR(added.InsertionLoss, before[size_t(k)].InsertionLoss,
              std::max(100.0, 0.5 * std::abs(before[size_t(k)].InsertionLoss)));
  EXPECT_NEAR(added.CumulativeLoss, before[size_t(k)].CumulativeLoss, 200);
  for (size_t i = size_t(k) + 1; i < after.size(); ++i)
    EXPECT_NEAR(after[i].CumulativeLoss, before[i].CumulativeLoss, 500) << "event " << i;
}

// Re-measuring a loaded file with nothing edited keeps the losses its file gave.
TEST_P(RealFileAfterScan, RemeasureKeepsTheFilesLosses) {
  const std::vector<EventRecord> loaded = Events();
  ASSERT_GE(OTDRRecalculateEventTable(h, nullptr), 0);
  const std::vector<EventRecord> again = Events();
  ASSERT_EQ(again.size(), loaded.size());
  for (size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].InsertionLoss, loaded[i].InsertionLoss) << "event " << i;
    EXPECT_EQ(again[i].Reflectance, loaded[i].Reflectance) << "event " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(AllFiles, RealFileAfterScan, ::testing::ValuesIn(kAllFiles), [](const auto& info) { return ParamName(info.param); });

}  // namespace
