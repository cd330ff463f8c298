// Loads that repair or refuse what a file gets wrong, and saves that keep the file's place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "test_files_fixture.h"
#include "test_foreign_rev2.h"

using namespace ondrix;
using namespace ondrix_test;

namespace {

class Repairs : public ::testing::Test {
 protected:
  void SetUp() override { h = New(); }
  void TearDown() override { OTDRFreeAll(); }
  OTDRHANDLE New() {
    int16_t e;
    return OTDRInitLib(&e);
  }
  int16_t Load(OTDRHANDLE x, const std::vector<uint8_t>& bytes) {
    WriteBytes(path, bytes);
    return OTDRLoadTrace(x, path.c_str());
  }
  TraceElement& El(OTDRHANDLE x) { return LookupHandle(x)->Element; }
  OTDRHANDLE h = 0;
  TempDir dir;
  std::string path = dir.File("trace.sor");
};

// A data spacing twice what range and points give, whose half puts the events on the trace's
// reflections, is repaired before the events get their sample indexes, and a save keeps the
// events where they were.
TEST_F(Repairs, SampleDistanceIsRepairedBeforeTheEventsAreConverted) {
  ForeignRev2 f;
  f.spacing *= 2;
  f.reflections = {500, 1500};
  ASSERT_EQ(Load(h, f.Build()), 0);
  const TraceElement& e = El(h);
  uint32_t distance = e.Parameters.Sections[0].SampleDistance;
  ASSERT_NEAR(distance, 1000000.0, 10000.0);  // range / points, not twice that
  ASSERT_EQ(e.DataPoints.NumberOfEvents, 2);
  for (int i = 0; i < 2; ++i) {
    const EventRecord& ev = e.Events[i];
    EXPECT_EQ(ev.SampleIndex, std::lround(ev.Position * 1000.0 / distance)) << i;
    EXPECT_NEAR(ev.Position, f.events[i], 30.0) << i;
  }
  for (int32_t revision : {200, 0}) {
    std::string copy = dir.File("copy.sor");
    ASSERT_EQ(OTDRSaveTraceWithRevision(h, copy.c_str(), revision), 0);
    OTDRHANDLE back = New();
    ASSERT_EQ(OTDRLoadTrace(back, copy.c_str()), 0);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(El(back).Events[i].SampleIndex, e.Events[i].SampleIndex) << revision << " " << i;
      EXPECT_NEAR(El(back).Events[i].Position, e.Events[i].Position, 30.0) << revision << " " << i;
    }
  }
}

}  // namespace

namespace {

// Fills every event slot of the own test trace, events on whole samples.
void FillEveryEventSlot(TraceElement& e) {
  for (int i = 4; i < kMaxEvents; ++i) {
    EventRecord& ev = e.Events[i];
    ev = e.Events[1];
    ev.SampleIndex = 3100 + 4 * i;
    ev.Position = ev.SampleIndex * kSampleMetre;
    for (int k = 0; k < 3; ++k) ev.ReflMarkers[k] = ev.SampleIndex + k;
    for (int k = 0; k < 4; ++k) ev.SpliceMarkers[k] = ev.SampleIndex + 2 * k;
    ev.Flags &= ~0x1000u;  // no splice box
  }
  e.DataPoints.NumberOfEvents = kMaxEvents;
}

TEST_F(Repairs, AFullEventStoreAndItsLandmarksComeBack) {
  FillOwnTrace(h, 4000);
  TraceElement& s = El(h);
  FillEveryEventSlot(s);
  for (int32_t revision : {200, 0, 1}) {
    std::string copy = dir.File("full.sor");
    ASSERT_EQ(OTDRSaveTraceWithRevision(h, copy.c_str(), revision), 0) << revision;
    OTDRHANDLE back = New();
    ASSERT_EQ(OTDRLoadTrace(back, copy.c_str()), 0) << revision;
    const TraceElement& d = El(back);
    ASSERT_EQ(d.DataPoints.NumberOfEvents, kMaxEvents) << revision;
    EXPECT_EQ(d.Events[kMaxEvents - 1].SampleIndex, s.Events[kMaxEvents - 1].SampleIndex) << revision;
    EXPECT_EQ(d.Events[kMaxEvents - 1].Position, s.Events[kMaxEvents - 1].Position) << revision;
    ASSERT_EQ(d.DataPoints.NumberOfLandmarks, 2) << revision;
    EXPECT_STREQ(d.Landmarks[1].Text, "Manhole") << revision;
    OTDRFreeLib(back);
  }
}

// A load that cannot take a block over whole is refused, not reported as done.
TEST_F(Repairs, FixedBlockWithoutPulsesIsRefused) {
  ForeignRev2 f;
  f.pulses = 0;
  EXPECT_EQ(Load(h, f.Build()), OTDR_ERR_FILE);

  // Revision 1: the own test trace with its pulse count set to 0.
  FillOwnTrace(h, 4000);
  std::string saved = dir.File("plain.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, saved.c_str(), 0), 0);
  std::vector<uint8_t> b = ReadBytes(saved);
  const char name[] = "FxdParams";
  auto at = std::search(b.begin() + 12, b.end(), name, name + sizeof name);  // behind the Map
  at = std::search(at + 1, b.end(), name, name + sizeof name);
  ASSERT_NE(at, b.end());
  size_t count = size_t(at - b.begin()) + sizeof name + 12;
  ASSERT_EQ(U16(b, count), 1);
  b[count] = 0;
  uint16_t c = SlowCrc(b.data(), b.size() - 2);
  b[b.size() - 2] = uint8_t(c);
  b[b.size() - 1] = uint8_t(c >> 8);
  OTDRHANDLE other = New();
  EXPECT_EQ(Load(other, b), OTDR_ERR_FILE);
}

// A load that fails after it began to fill the trace leaves the trace that was there.
TEST_F(Repairs, FailedLoadLeavesTheTraceAsItWas) {
  FillOwnTrace(h, 4000);
  std::string good = dir.File("good.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, good.c_str(), 200), 0);
  ASSERT_EQ(OTDRLoadTrace(h, good.c_str()), 0);
  const TraceElement before = El(h);
  std::vector<uint16_t> samples(before.DataPoints.Samples, before.DataPoints.Samples + 4000);
  ForeignRev2 noPulses;
  noPulses.pulses = 0;
  ForeignRev2 damaged;
  damaged.dataName = "DataPtX";
  for (const ForeignRev2* f : {&noPulses, &damaged}) {
    EXPECT_EQ(Load(h, f->Build()), OTDR_ERR_FILE);
    TraceElement after = El(h);
    ASSERT_EQ(after.DataPoints.NumberOfPoints, 4000u);
    EXPECT_EQ(0, std::memcmp(after.DataPoints.Samples, samples.data(), 2 * samples.size()));
    after.DataPoints.Samples = before.DataPoints.Samples;
    EXPECT_EQ(0, std::memcmp(&after, &before, sizeof before));
  }
}

// A data block whose name is damaged is refused, whatever an earlier load found.
TEST_F(Repairs, DamagedDataBlockNameGivesOneAnswer) {
  ForeignRev2 damaged;
  damaged.dataName = "DataPtX";
  ForeignRev2 foreignKeys;
  foreignKeys.keyName = "KeyEventX";
  ForeignRev2 good;
  for (const ForeignRev2* before : {&foreignKeys, &good, &foreignKeys}) {
    OTDRHANDLE first = New();
    Load(first, before->Build());
    EXPECT_EQ(Load(h, damaged.Build()), OTDR_ERR_FILE);
  }
  EXPECT_EQ(Load(h, good.Build()), 0);
}

}  // namespace

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A save over an existing file keeps its permission bits; one through a symbolic link writes
// the file the link names and leaves the link.
TEST_F(Repairs, SavesKeepTheFilesPlace) {
  FillOwnTrace(h, 4000);
  for (int32_t revision : {200, 0}) {
    std::string file = dir.File("kept.sor");
    ASSERT_EQ(OTDRSaveTraceWithRevision(h, file.c_str(), revision), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_EQ(OTDRSaveTraceWithRevision(h, file.c_str(), revision), 0);
    EXPECT_EQ(ModeOf(file), mode_t(0640)) << revision;

    ::mkdir(dir.File("real").c_str(), 0755);
    std::string real = dir.File("real/target.sor");
    std::vector<uint8_t> before = {1, 2, 3};
    WriteBytes(real, before);
    for (const std::string& to : {real, std::string("real/target.sor")}) {  // absolute, relative
      std::string link = dir.File("link.sor");
      ::unlink(link.c_str());
      ASSERT_EQ(::symlink(to.c_str(), link.c_str()), 0);
      ASSERT_EQ(OTDRSaveTraceWithRevision(h, link.c_str(), revision), 0) << to;
      struct stat st {};
      ASSERT_EQ(::lstat(link.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << to;
      EXPECT_EQ(ReadBytes(real), ReadBytes(file)) << revision << " " << to;
      WriteBytes(real, before);
    }
  }
}

// A named pipe is neither read nor written: the calls answer at once.
TEST_F(Repairs, NamedPipesAreRefused) {
  std::string pipe = dir.File("pipe.sor");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(OTDRLoadTrace(h, pipe.c_str()), OTDR_ERR_FILE);
  EXPECT_EQ(OTDRLoadTraceIgnoreCRC(h, pipe.c_str()), OTDR_ERR_FILE);
  EXPECT_EQ(OTDRCheckCRC(h, pipe.c_str()), 0);
  EXPECT_EQ(OTDRCalculateFileCRC(pipe.c_str()), 0);
  FillOwnTrace(h, 4000);
  EXPECT_NE(OTDRSaveTraceWithRevision(h, pipe.c_str(), 200), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A stored reflectance of INT32_MIN has no magnitude in 32 bits: it loads as the largest one
// and the return-loss model is built without overflowing.
TEST_F(Repairs, MostNegativeReflectanceLoadsAsTheLargest) {
  FillOwnTrace(h, 4000);
  std::string file = dir.File("crafted.sor");
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, file.c_str(), 200), 0);
  std::vector<uint8_t> b = ReadBytes(file);
  const char name[] = "OVEvent";
  auto at = std::search(b.begin() + 12, b.end(), name, name + sizeof name);
  at = std::search(at + 1, b.end(), name, name + sizeof name);  // the block, behind the Map
  ASSERT_NE(at, b.end());
  size_t reflectance = size_t(at - b.begin()) + sizeof name + 2 + 12;  // event 0
  int32_t most = INT32_MIN;
  std::memcpy(&b[reflectance], &most, 4);
  uint16_t c = SlowCrc(b.data(), b.size() - 2);
  b[b.size() - 2] = uint8_t(c);
  b[b.size() - 1] = uint8_t(c >> 8);
  OTDRHANDLE other = New();
  ASSERT_EQ(Load(other, b), 0);
  EXPECT_EQ(El(other).Events[0].Reflectance, INT32_MAX);
  OtdrTotalFiberInfo info{};
  EXPECT_EQ(OTDRGetTotalFiberInfo(other, &info), 0);
}

}  // namespace

namespace {

// Files of a save that was killed before it ended ("<target>.~<pid>-<n>" of a process that no
// longer runs) are cleared by the next save of that target; those of a running process, of
// another target and other names stay.
TEST_F(Repairs, TemporariesOfKilledSavesAreClearedByTheNextSave) {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string stale = path + ".~" + std::to_string(gone) + "-3";
  const std::vector<std::string> kept = {path + ".~1-0", path + ".~" + std::to_string(gone) + "-x",
                                         dir.File("other.sor.~" + std::to_string(gone) + "-0"),
                                         path + ".~" + std::to_string(gone)};
  for (const std::string& f : kept) WriteBytes(f, {1});
  WriteBytes(stale, {1});
  FillOwnTrace(h, 4000);
  ASSERT_EQ(OTDRSaveTraceWithRevision(h, path.c_str(), 200), 0);
  EXPECT_FALSE(Exists(stale));
  for (const std::string& f : kept) EXPECT_TRUE(Exists(f)) << f;
  EXPECT_EQ(OTDRLoadTrace(h, path.c_str()), 0);
}

// An empty or truncated file is refused as unreadable before any checksum is compared, so that
// no one is asked whether to load it with a wrong checksum.
TEST_F(Repairs, EmptyAndTruncatedFilesAreUnreadableNotWrongChecksums) {
  FillOwnTrace(h, 4000);
  for (int32_t revision : {200, 0, 1}) {
    std::string saved = dir.File("whole.sor");
    ASSERT_EQ(OTDRSaveTraceWithRevision(h, saved.c_str(), revision), 0);
    std::vector<uint8_t> whole = ReadBytes(saved);
    for (size_t size : {size_t(0), size_t(1), size_t(7), size_t(40), whole.size() / 2, whole.size() - 9}) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(size));
      OTDRHANDLE other = New();
      EXPECT_EQ(Load(other, cut), OTDR_ERR_FILE) << revision << " " << size;
      EXPECT_EQ(OTDRLoadTraceIgnoreCRC(other, path.c_str()), OTDR_ERR_FILE) << revision << " " << size;
    }
  }
}

}  // namespace
