// Other makers' trace files carry no cumulative loss per event: it is measured on the trace at
// load and after edits, while the rest of every stored event stays as the instrument wrote it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/detect.h"
#include "analysis/event_measure.h"
#include "core/events.h"
#include "core/views.h"
#include "test_files_fixture.h"
#include "test_sor2_reference.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

struct RealTrace {
  const char* name;
  bool revision2;
  bool startLevel;  // the trace holds the fibre's start, so a start level can be found
};

const RealTrace kTraces[] = {
    {"anritsu-mt1000a-1310.sor", true, true},
    {"anritsu-mt9085.sor", true, true},
    {"emulator-200000-points.sor", true, true},
    {"exfo-maxtester730c.sor", true, true},
    {"fibercloud-fc3200-trailing-bytes.sor", true, true},
    // The level fitted between its two close first events, carried back to its first sample
    // 44 m before the front panel, leaves the level range: no start level.
    {"noyes-ofl280-1550.sor", true, false},
    {"wavetek-mts5100-je.sor", true, true},
    {"hp-e6000-rev1.sor", false, true},
};

// A measured level may sit this far on the other side of the previous one (1/1000 dB): the
// backscatter noise of the fitted stretches and the start level's extrapolation to the front.
constexpr int32_t kLevelNoise = 100;
// The instruments' end-to-end losses come from their own event models (start reference, the
// end's own loss); on these files they lie 0.39 to 0.53 dB from the level the trace shows.
constexpr int32_t kEndToEndTolerance = 600;

class ForeignCumulative : public ::testing::TestWithParam<RealTrace> {
 protected:
  void SetUp() override {
    path = RealFile(GetParam().name);
    if (!Exists(path)) GTEST_SKIP() << "test file absent: " << path;
    int16_t e;
    h = OTDRInitLib(&e);
    ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, path.c_str()), 0);
  }
  void TearDown() override { OTDRFreeAll(); }
  const TraceElement& Element() const { return LookupHandle(h)->Element; }
  // The events up to the fibre end; those after it lie in the noise or are its echoes.
  int ToEnd() const {
    const TraceElement& el = Element();
    int n = el.DataPoints.NumberOfEvents;
    for (int i = 0; i < n; ++i)
      if (el.Events[i].Code == kCodeEnd) return i + 1;
    return n;
  }
  int32_t StoredEndToEnd() const {
    OtdrScanTraceInfo info{};
    EXPECT_EQ(OTDRGetScanTraceInfo(h, &info), 0);
    return info.EndToEndLoss;
  }
  std::string path;
  OTDRHANDLE h = 0;
};

TEST_P(ForeignCumulative, EventsCarryTheLossAlongTheFibre) {
  const TraceElement& el = Element();
  ASSERT_GT(el.DataPoints.TraceOrigin, 2);
  const int32_t noise = NoiseFloorOf(el);
  const uint16_t* s = el.DataPoints.Samples;
  const int n = ToEnd();
  ASSERT_GT(n, 0);
  std::string row = GetParam().name;
  int32_t previous = 0;
  for (int i = 0; i < n; ++i) {
    const EventRecord& ev = el.Events[i];
    row += " " + std::to_string(ev.CumulativeLoss);
    if (!GetParam().startLevel || ev.SampleIndex == 0) {
      EXPECT_EQ(ev.CumulativeLoss, 0) << i;
      continue;
    }
    // An event sitting in the noise has no backscatter before it to measure.
    if (s[ev.SampleIndex] <= noise) {
      EXPECT_EQ(ev.CumulativeLoss, 0) << i;
      continue;
    }
    EXPECT_NE(ev.CumulativeLoss, 0) << i;
    EXPECT_GE(ev.CumulativeLoss, -kLevelNoise) << i;
    EXPECT_GE(ev.CumulativeLoss, previous - kLevelNoise) << i;
    previous = ev.CumulativeLoss;
  }
  const int32_t end = el.Events[n - 1].CumulativeLoss;
  const int32_t stored = StoredEndToEnd();
  std::cout << row << " | end " << end << " stored " << stored << "\n";
  if (el.Events[n - 1].Code == kCodeEnd && end != 0 && stored != 0) {
    EXPECT_NEAR(end, stored, kEndToEndTolerance);
  }
}

TEST_P(ForeignCumulative, StoredEventsStayAsTheFileHoldsThem) {
  if (!GetParam().revision2) GTEST_SKIP() << "the reference reading covers revision 2";
  sor_reference::Trace ref = sor_reference::Read(ReadBytes(path));
  const TraceElement& el = Element();
  int64_t zero = sor_reference::EventZeroTime(ref);
  ASSERT_EQ(size_t(el.DataPoints.NumberOfEvents), std::min<size_t>(ref.events.size(), kMaxEvents));
  for (int i = 0; i < el.DataPoints.NumberOfEvents; ++i) {
    const auto& r = ref.events[size_t(i)];
    EXPECT_EQ(el.Events[i].Position, int32_t(double(r.time + zero) * 299792458.0 / 100.0 / ref.groupIndex)) << i;
    EXPECT_EQ(el.Events[i].InsertionLoss, r.loss) << i;
    EXPECT_EQ(el.Events[i].Reflectance, std::abs(r.reflectance)) << i;
  }
  EXPECT_EQ(StoredEndToEnd(), ref.endToEndLoss);
}

// The measured losses belong to the trace in memory: a saved copy is byte for byte what the
// trace without them saves, in either revision, and loads back with them measured again.
TEST_P(ForeignCumulative, SavedFilesDoNotCarryTheMeasuredLosses) {
  TraceElement& el = LookupHandle(h)->Element;
  const int n = el.DataPoints.NumberOfEvents;
  const std::vector<EventRecord> measured(el.Events, el.Events + n);
  TempDir dir;
  for (int32_t revision : {200, 1}) {
    const std::string with = dir.File("with.sor"), without = dir.File("without.sor");
    ASSERT_EQ(OTDRSaveTraceWithRevision(h, with.c_str(), revision), 0) << revision;
    for (int i = 0; i < n; ++i) el.Events[i].CumulativeLoss = 0;
    ASSERT_EQ(OTDRSaveTraceWithRevision(h, without.c_str(), revision), 0) << revision;
    EXPECT_EQ(ReadBytes(with), ReadBytes(without)) << revision;
    ASSERT_EQ(OTDRLoadTrace(h, with.c_str()), 0) << revision;
    ASSERT_EQ(el.DataPoints.NumberOfEvents, n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(el.Events[i].CumulativeLoss, measured[size_t(i)].CumulativeLoss) << i;
  }
}

// An event added by hand before the end re-measures the table (and places every event on its
// sample): the stored events keep their losses, reflectances and kinds, those before the new one
// their cumulative losses, and the end its stored end-to-end loss.
TEST_P(ForeignCumulative, AnEditKeepsTheMeasuredLosses) {
  const TraceElement& el = Element();
  const int n = el.DataPoints.NumberOfEvents;
  const int end = ToEnd() - 1;
  if (end < 1) GTEST_SKIP() << "no stretch before the end";
  const std::vector<EventRecord> before(el.Events, el.Events + n);
  const int32_t stored = StoredEndToEnd();
  const int32_t at = (before[size_t(end) - 1].Position + before[size_t(end)].Position) / 2;
  auto table = std::make_unique<OtdrEventTable>();
  OTDRSetEvent(h, table.get(), OTDR_TYPE_NON_REFLECTIVE, at, nullptr, nullptr);
  ASSERT_EQ(el.DataPoints.NumberOfEvents, n + 1);
  for (int i = 0, j = 0; i < n + 1; ++i) {
    const EventRecord& ev = el.Events[i];
    if (ev.Flags & kFlagAdded) continue;
    const EventRecord& was = before[size_t(j++)];
    if (was.Flags & (kFlagAdded | kFlagModified)) continue;  // the file says changed by hand: ours to measure
    EXPECT_EQ(ev.InsertionLoss, was.InsertionLoss) << i;
    EXPECT_EQ(ev.Reflectance, was.Reflectance) << i;
    EXPECT_EQ(ev.Attenuation, was.Attenuation) << i;
    EXPECT_EQ(ev.Code, was.Code) << i;
    if (j <= end) {
      EXPECT_EQ(ev.CumulativeLoss, was.CumulativeLoss) << i;
    } else {
      EXPECT_EQ(ev.CumulativeLoss != 0, was.CumulativeLoss != 0) << i;
    }
  }
  // (An end followed by further events is no end of the table's, with or without this edit.)
  if (end == n - 1) {
    EXPECT_EQ(StoredEndToEnd(), stored);
  }
}

// Some makers store a reflective end on the first sample of its rise. The loss up to it is the
// fibre's level just before the rise, carried on from the fibre fitted before it, however coarse
// the samples (on one file the fibre falls 8/1000 dB a sample). An end on that sample read the
// reflection's level instead: 4.5 dB too little on one file, -14.5 dB on another.
TEST_P(ForeignCumulative, AnEndOnItsRiseReadsTheFibreBeforeIt) {
  TraceElement& el = LookupHandle(h)->Element;
  const int end = ToEnd() - 1;
  if (!GetParam().startLevel || end < 1 || el.Events[end].Code != kCodeEnd) GTEST_SKIP() << "no end to measure";
  const uint16_t* s = el.DataPoints.Samples;
  const int32_t n = int32_t(el.DataPoints.NumberOfPoints), at = el.Events[end].SampleIndex;
  int32_t rise = at;
  while (rise + 1 < n && rise < at + 10 && s[rise] <= s[at] + 1000) ++rise;
  if (s[rise] <= s[at] + 1000) GTEST_SKIP() << "no reflection at the end";
  CDataObj bind(LookupHandle(h));
  auto lossAt = [&](int32_t index) {
    el.Events[end].SampleIndex = index;
    MeasureStoredCumulativeLosses();
    return el.Events[end].CumulativeLoss;
  };
  // The sample before the rise is one reading of a fibre whose noise may be large near the end.
  const double noise = FitLineOver(std::max(rise - 26, 0), rise - 1, s, n).deviation;
  const int32_t before = lossAt(rise - 1), on = lossAt(rise);
  EXPECT_GT(before, 0);
  EXPECT_GE(on, before - kLevelNoise - 4.0 * noise) << "end on sample " << rise;
}

INSTANTIATE_TEST_SUITE_P(AllMakers, ForeignCumulative, ::testing::ValuesIn(kTraces),
                         [](const ::testing::TestParamInfo<RealTrace>& info) {
                           std::string name = info.param.name;
                           name = name.substr(0, name.find('.'));
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
