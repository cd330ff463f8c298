// The batch of two-way averages over a project's fibres: pairing, the missing-pair listing and
// question, the output folder and the result files.
#include <algorithm>
#include <filesystem>

#include "tests/frame/FrameFixture.h"
#include "app/TwoWayBatch.h"
#include "processing/TwoWay.h"
#include "model/Project.h"
#include "services/ProjectViewOps.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"

using namespace kalviro;

// The views are started for each test because the copies are shown as they are added.
class BatchTest : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    StartViews();
  }
  // Fibres first..last of location A (and B unless skipped), the pair of the first handed
  // over with event 1 on both sides; false without test data.
  bool MakeFibres(int first, int last, int skipB = -1, const std::string& folderB = "") {
    CKLFile* pairA = nullptr;
    CKLFile* pairB = nullptr;
    for (int f = first; f <= last; ++f) {
      CKLFile* a = AddCopy("A" + std::to_string(f) + ".sor", "A", f);
      if (!a) return false;
      if (!pairA) pairA = a;
      // The A trace of this fibre is already in the project, so skipping here leaves a fibre with
      // only one direction.
      if (f == skipB) continue;
      CKLFile* b = AddCopy(folderB + "B" + std::to_string(f) + ".sor", "B", f);
      if (!b) return false;
      if (!pairB) pairB = b;
    }
    // The batch takes this pair as its model; the last fibre is set on the project separately.
    Handover().pairFileA = pairA;
    Handover().pairFileB = pairB;
    Handover().pairEventA = Handover().pairEventB = 1;
    app->GetActiveProject()->twoWayBatchLastFibre = last;
    return true;
  }
};

TEST_F(BatchTest, EveryFibreOfTheProjectIsAveraged) {
  if (!MakeFibres(1, 3)) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  const auto records = PairTwoWayBatch();
  // Three fibres with five wavelength slots each. The records run fibre by fibre, so index 5 is
  // the first slot of fibre 2 and index 10 that of fibre 3.
  ASSERT_EQ(records.size(), 15u);
  EXPECT_EQ(records[5].fibre, 2);
  EXPECT_EQ(records[10].a->fibre, 3);
  EXPECT_EQ(records[10].b->fibre, 3);
  EXPECT_EQ(records[1].a, nullptr);  // empty wavelength slots
  EXPECT_TRUE(MissingPairsText(records).empty());

  const auto written = AverageTwoWayBatch();
  EXPECT_TRUE(prompts.boxes.empty()) << (prompts.boxes.empty() ? "" : prompts.boxes[0].text);
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[0], CopyPath("A1_B1.sor"));
  EXPECT_EQ(written[2], CopyPath("A3_B3.sor"));
  int filed = 0;
  // The results are not only written but also filed in the project, under the joined location
  // "AB".
  for (CKLFile* f : app->GetActiveProject()->files) filed += f->location == "AB" ? 1 : 0;
  EXPECT_EQ(filed, 3);
  // A second run writes the first free numbered names.
  EXPECT_EQ(AverageTwoWayBatch().front(), CopyPath("A1_B1_1.sor"));
}

TEST_F(BatchTest, OtherFolderGetsResultsInABFolderBeside) {
  // The A copies lie in traces and the B copies in traces/other. With the two folders differing,
  // the results go to an AB folder next to traces, not into either of them.
  if (!MakeFibres(1, 2, -1, "other/")) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  const auto written = AverageTwoWayBatch();
  ASSERT_EQ(written.size(), 2u);
  const std::string folder = (Folder() + "/AB/").toStdString();
  EXPECT_EQ(written[0], folder + "A1_B1.sor");
  EXPECT_EQ(written[1], folder + "A2_B2.sor");
}

TEST_F(BatchTest, MissingPairsAreAskedAbout) {
  // Fibre 3 gets an A trace but no B trace, so one pair is missing and two are complete.
  if (!MakeFibres(1, 3, 3)) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  const uint32_t nm = Handover().pairFileA->parameters.WaveLength;
  // No: nothing is done.
  prompts.boxAnswers.push_back(IDNO);
  EXPECT_TRUE(AverageTwoWayBatch().empty());
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 52);
  // The listing names the missing side: the fibre with three digits padded to 12 places, the
  // location padded to 30, and the wavelength of the A trace in 5.
  EXPECT_NE(prompts.boxes[0].text.find(Format("\t%-12s%-30s%5d\n", "Fibra003", "B", int(nm))), std::string::npos);
  // Yes: the remaining fibres.
  prompts.boxAnswers.push_back(IDYES);
  // Fibre 3 is left out and fibres 1 and 2 are averaged.
  EXPECT_EQ(AverageTwoWayBatch().size(), 2u);
}

TEST_F(BatchTest, MissingListingStopsAfterTen) {
  // Eleven fibres, one more than the listing shows. Only the first slot of each has a wavelength,
  // and no record has a file, so each fibre gives one line with both directions missing.
  std::vector<TwoWayBatchRecord> records(11 * kTwoWayWavelengthSlots);
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].fibre = int32_t(1 + i / kTwoWayWavelengthSlots);
    records[i].wavelength = i % kTwoWayWavelengthSlots == 0 ? 1310 : 0;
  }
  const std::string text = MissingPairsText(records);
  // Ten lines for the fibres and the three line ends of the marker that closes a shortened
  // listing, 13 in all.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10 + 3);
  EXPECT_NE(text.find(LoadStr(880)), std::string::npos);  // both directions missing
  EXPECT_NE(text.find("Fibra010"), std::string::npos);
  EXPECT_EQ(text.find("Fibra011"), std::string::npos);
  const std::string marker = "\t: : : : : : :\n\t: : : : : : :\n\n";
  ASSERT_GT(text.size(), marker.size());
  EXPECT_EQ(text.substr(text.size() - marker.size()), marker);
}

TEST_F(BatchTest, NothingBelowFirstFibreAndOtherWavelengthsNeverPair) {
  if (!MakeFibres(2, 3)) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  // The pair handed over is of fibre 2, so a last fibre of 1 leaves an empty range: no records, no
  // files and no question.
  app->GetActiveProject()->twoWayBatchLastFibre = 1;
  EXPECT_TRUE(PairTwoWayBatch().empty());
  EXPECT_TRUE(AverageTwoWayBatch().empty());
  EXPECT_TRUE(prompts.boxes.empty());

  // A B trace of a wavelength that is no slot is never paired.
  const std::string other = TestTrace("hp-e6000-rev1.sor");
  if (other.empty()) return;
  // Fibre 4 is taken into the range, so that only the wavelength can keep its B trace from being
  // paired.
  app->GetActiveProject()->twoWayBatchLastFibre = 4;
  AddCopy("A4.sor", "A", 4);
  prompts.boxAnswers.push_back(IDYES);
  CKLFile* b4 = app->ProjectView()->AddFileToProject(other, app->GetActiveProject(), kModuleOtdr, "B", 4, false, false);
  ASSERT_NE(b4, nullptr);
  const auto records = PairTwoWayBatch();
  // Every slot is searched, since the trace must not turn up under another wavelength either.
  for (const auto& r : records) EXPECT_NE(r.b, b4);
}
