// The two-way average and the subtraction commands on real traces: the result files, their
// names, kinds and texts, and the failure messages.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "tests/processing/ProcessingFixture.h"
#include "processing/TwoWay.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "services/ProjectViewOps.h"
#include "viewbase/ViewBase.h"

namespace kalviro::test {
namespace {

// The arguments of one AddFileToProject call, kept for checking.
struct AddedFile {
  std::string path, location;
  int32_t fibre;
  bool show, update;
};

// Takes the place of the project view. It notes which files are to be added and returns null for
// them, so result files never enter the test project through it; the other operations do nothing.
class RecordingViews : public ProjectViewOps {
 public:
  std::vector<AddedFile> added;
  CKLFile* AddFileToProject(const std::string& path, CProject*, int16_t, const std::string& location,
                            int32_t fibre, bool show, bool update) override {
    added.push_back({path, location, fibre, show, update});
    return nullptr;
  }
  bool AddFileToViews(CKLFile*, bool, bool, bool) override { return true; }
  bool RemoveFileFromViews(CKLFile*, bool, bool, bool) override { return true; }
  void InsertProject(CProject*) override {}
  void DeleteProjectItem(CProject*) override {}
  void SelectFileItem(CKLFile*) override {}
};

class TwoWayTest : public ProcessingTest {
 protected:
  void SetUp() override {
    ProcessingTest::SetUp();
    project_ = std::make_unique<CProject>();
    // The handover is shared by the whole process and carries the chosen files and events to the
    // commands, so each test starts from an empty one.
    Handover() = ProcessingHandover();
  }
  void TearDown() override {
    // Cleared before the project goes, because it holds plain pointers to the project's files.
    Handover() = ProcessingHandover();
    project_.reset();
    ProcessingTest::TearDown();
  }
  // A copy of a real trace in the test folder as a file of the project.
  CKLFile* Copy(const std::string& sample, const std::string& name, int32_t fibre = 3) {
    const std::string from = SampleTrace(sample);
    if (from.empty()) return nullptr;
    std::filesystem::copy_file(from, Path(name));
    auto* f = new CKLFile;
    f->path = Path(name);
    f->label = name;
    f->fibre = fibre;
    f->owner = project_.get();
    project_->files.push_back(f);
    if (f->Load(true)) return f;
    ADD_FAILURE() << "the trace library cannot load " << from;  // a file that is there must load
    return nullptr;
  }
  static OtdrTraceInfo InfoOf(const std::string& path, OtdrHardwareInfo* hw) {
    // Opens the saved file with a handle of its own, so the checks see what reached the disk and
    // not what the command had in memory.
    TraceHandle h;
    EXPECT_EQ(OTDRLoadTrace(h, path.c_str()), 0);
    OtdrTraceInfo info{};
    OTDRGetTraceInfo(h, &info);
    OTDRGetHardwareInfo(h, hw);
    return info;
  }
  std::unique_ptr<CProject> project_;
  RecordingViews views_;
};

TEST_F(TwoWayTest, PairResultIsSavedBesideAAndFiledUnderAB) {
  CKLFile* a = Copy("noyes-ofl280-1550.sor", "A.sor");
  CKLFile* b = Copy("noyes-ofl280-1550.sor", "B.sor");
  if (!a || !b) GTEST_SKIP() << "noyes-ofl280-1550.sor not in the test data";
  Handover().pairFileA = a;
  Handover().pairFileB = b;
  // Both files are copies of one sample and are paired at the same event, so nothing about the
  // pair gives a reason to refuse it.
  Handover().pairEventA = Handover().pairEventB = 1;
  const std::string first = AverageTwoWayPair(&views_);
  EXPECT_TRUE(prompts_.boxes.empty());
  ASSERT_EQ(first, Path("A_B.sor"));
  // An earlier average is never overwritten: the name gets _1, then _2, and each run is filed as a
  // new entry.
  EXPECT_EQ(AverageTwoWayPair(&views_), Path("A_B_1.sor"));
  EXPECT_EQ(AverageTwoWayPair(&views_), Path("A_B_2.sor"));
  ASSERT_EQ(views_.added.size(), 3u);
  EXPECT_EQ(views_.added[0].location, "AB");
  EXPECT_EQ(views_.added[0].fibre, 3);
  EXPECT_TRUE(views_.added[0].show && views_.added[0].update);
  EXPECT_EQ(project_->folderTables[0]["AB"], 2);
  OtdrHardwareInfo hw{};
  const OtdrTraceInfo info = InfoOf(first, &hw);
  EXPECT_EQ(hw.InstrumentKind, 6);
  EXPECT_STREQ(info.Labels[0], "File");
  EXPECT_STREQ(info.Labels[1], "Trace A");
  EXPECT_STREQ(info.Labels[2], "Trace B");
  EXPECT_STREQ(info.Comments[0], "Two-Way Result");
  EXPECT_STREQ(info.Comments[1], "A");
  EXPECT_STREQ(info.Comments[2], "B");
  TraceHandle h;
  ASSERT_EQ(OTDRLoadTrace(h, first.c_str()), 0);
  // The average takes its number of points and its horizontal offset from trace A.
  EXPECT_EQ(OTDRGetNumberOfPoints(h), OTDRGetNumberOfPoints(a->Handle()));
  EXPECT_EQ(OTDRGetHorizontalOffset(h), OTDRGetHorizontalOffset(a->Handle()));
  EXPECT_GT(OTDRGetNumberOfEvents(h), 0);
}

TEST_F(TwoWayTest, DifferentWavelengthsAreRefused) {
  CKLFile* a = Copy("noyes-ofl280-1550.sor", "A.sor");
  CKLFile* b = Copy("hp-e6000-rev1.sor", "B.sor");
  if (!a || !b) GTEST_SKIP() << "sample traces not in the test data";
  Handover().pairFileA = a;
  Handover().pairFileB = b;
  Handover().pairEventA = Handover().pairEventB = 1;
  EXPECT_EQ(AverageTwoWayPair(&views_), "");
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  // The two samples may differ in more than wavelength, so any of these three refusals will do.
  // What matters is that there is exactly one message, no entry in the project and no file.
  EXPECT_TRUE(prompts_.boxes[0].stringId == 446 || prompts_.boxes[0].stringId == 444 ||
              prompts_.boxes[0].stringId == 447)
      << prompts_.boxes[0].stringId;
  EXPECT_TRUE(views_.added.empty());
  EXPECT_FALSE(std::filesystem::exists(Path("A_B.sor")));
}

TEST_F(TwoWayTest, SubtractionResultReplacesItsFileAndIsFiledUnderS) {
  CKLFile* a = Copy("noyes-ofl280-1550.sor", "A.sor");
  CKLFile* b = Copy("noyes-ofl280-1550.sor", "B.sor");
  if (!a || !b) GTEST_SKIP() << "noyes-ofl280-1550.sor not in the test data";
  Handover().pairFileA = a;
  Handover().pairFileB = b;
  Handover().subtractStartA = Handover().subtractStartB = 0;
  ASSERT_EQ(SubtractPair(&views_), Path("A-B.sor"));
  // Unlike the average, a second subtraction keeps the name "A-B.sor" and replaces the file. It is
  // still handed to the view again, which is why two entries are expected.
  EXPECT_EQ(SubtractPair(&views_), Path("A-B.sor"));
  ASSERT_EQ(views_.added.size(), 2u);
  EXPECT_EQ(views_.added[0].location, "S");
  EXPECT_FALSE(views_.added[0].update);
  OtdrHardwareInfo hw{};
  const OtdrTraceInfo info = InfoOf(Path("A-B.sor"), &hw);
  EXPECT_EQ(hw.InstrumentKind, 5);
  EXPECT_STREQ(info.Comments[0], "Subtract Result");
  // The same trace twice: the difference is flat at the library's base level.
  TraceHandle h;
  ASSERT_EQ(OTDRLoadTrace(h, Path("A-B.sor").c_str()), 0);
  // The buffer must hold every point before OTDRGetTrace fills it. Equal smallest and largest
  // samples then prove that the whole difference is one level.
  std::vector<uint16_t> s(static_cast<size_t>(OTDRGetNumberOfPoints(h)));
  ASSERT_GT(OTDRGetTrace(h, s.data()), 0);
  EXPECT_EQ(*std::min_element(s.begin(), s.end()), *std::max_element(s.begin(), s.end()));
}

TEST_F(TwoWayTest, SubtractionFailuresAreReported) {
  CKLFile* a = Copy("noyes-ofl280-1550.sor", "A.sor");
  if (!a) GTEST_SKIP() << "noyes-ofl280-1550.sor not in the test data";
  auto* empty = new CKLFile;  // no file behind it: cannot be loaded
  empty->path = Path("none.sor");
  empty->owner = project_.get();
  project_->files.push_back(empty);
  Handover().pairFileA = a;
  Handover().pairFileB = a;
  // A start of 2,000,000,000 lies far past the end of the trace, so nothing is left to subtract
  // and message 96 appears.
  Handover().subtractStartA = 2000000000;
  EXPECT_EQ(SubtractPair(&views_), "");
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].stringId, 96);
  EXPECT_EQ(prompts_.boxes[0].helpId, 200111);
  // The second failure comes from a file that cannot be loaded; it too must give an empty name and
  // add nothing to the project.
  Handover().pairFileB = empty;
  EXPECT_EQ(SubtractPair(&views_), "");
  EXPECT_TRUE(views_.added.empty());
}

TEST_F(TwoWayTest, SpliceBoxesFollowTheirEvents) {
  CKLFile* a = Copy("noyes-ofl280-1550.sor", "A.sor");
  if (!a) GTEST_SKIP() << "noyes-ofl280-1550.sor not in the test data";
  TraceHandle copy;
  // The second handle is loaded from the same file and does not see the box set on the first, so a
  // box found in it later must have been copied there.
  ASSERT_EQ(OTDRLoadTrace(copy, a->path.c_str()), 0);
  // Entries before the horizontal offset are passed over: the box is on the fibre end.
  ASSERT_EQ(OTDRSetEventSpliceBox(a->Handle(), 2, "Caixa 7"), 0);
  AppContext::Get().Hooks();
  CopySpliceBoxFlags(copy, a->Handle(), 1000);
  // The table's field is read as 24 bytes, which may lack a terminator; the zeroed 25th byte ends
  // the string.
  char name[25] = {};
  OtdrEventTable table{};
  const int n = OTDRGetEventTable(copy, &table);
  int withBox = 0;
  for (int i = 0; i < n; ++i) {
    std::memcpy(name, table.Entries[i].SpliceBox, 24);
    if (name[0]) {
      ++withBox;
      EXPECT_STREQ(name, "Caixa 7");
      // The box was set at index 2, and the event found there carries number 3. The count after
      // the loop makes sure that no other event received it.
      EXPECT_EQ(table.Entries[i].EventNumber, 3);
    }
  }
  EXPECT_EQ(withBox, 1);
}

} // namespace
} // namespace kalviro::test
