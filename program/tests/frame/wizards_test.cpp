// The two-way average and subtraction wizards, scripted through the running program: their
// steps, refusals, the hand-over and the results of the commands they post. A picture of each
// page is saved in the build folder.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

#include "tests/frame/FrameFixture.h"
#include "app/ProcessingWizards.h"
#include "processing/TwoWay.h"
#include "model/Project.h"
#include "model/LengthUnits.h"
#include "base/Profile.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "app/OtdrDoc.h"

using namespace kalviro;

class WizardsTest : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    StartViews();
  }
  // Selects row of the trace in the event table, as the user does.
  void SelectRow(CKLFile* f, int16_t row) {
    Events().SetListItemSelected(static_cast<int16_t>(f->eventTableIndex), row, 1);
    Pump(5);
  }
  CKLFile* FileAt(const std::string& location) {
    for (CKLFile* f : app->GetActiveProject()->files)
      if (f->location == location) return f;
    return nullptr;
  }
  int LastBoxId() const { return prompts.boxes.empty() ? 0 : prompts.boxes.back().stringId; }
};

TEST_F(WizardsTest, TwoWayPairSteps) {
  CKLFile* b = AddCopy("B.sor", "B", 2);
  CKLFile* a = AddCopy("A.sor", "A", 2);
  CKLFile* a3 = AddCopy("A3.sor", "A", 3);
  if (!a || !b || !a3) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  app->SetCurrentTrace(a3);
  Execute(cmd::kTwoWay);
  CTwoWayWizardDlg* w = OpenTwoWayWizard();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(app->m_bProcessingWizardOpen, 1);
  // The lowest location-A fibre is current; the list part is hidden in single mode.
  EXPECT_EQ(Current(), a);
  EXPECT_EQ(w->windowTitle().toStdString(), LoadStr(381));
  EXPECT_EQ(w->TextControl()->text().toStdString(), LoadStr(374));
  EXPECT_EQ(w->OkButton()->text().toStdString(), LoadStr(16));
  EXPECT_FALSE(w->WavelengthList()->isVisible());
  SavePicture(w, "twoway_pair_1");

  // A landmark or no row is refused; the first event is taken.
  Events().SetListItemSelected(static_cast<int16_t>(a->eventTableIndex), 1, 0);
  w->OnNext();
  EXPECT_EQ(LastBoxId(), 378);
  EXPECT_EQ(w->m_pFirstTrace, nullptr);
  SelectRow(a, 1);
  w->OnNext();
  ASSERT_EQ(w->m_pFirstTrace, a);
  EXPECT_EQ(w->m_nFirstEvent, 1);
  EXPECT_EQ(w->TextControl()->text().toStdString(), LoadStr(375));
  EXPECT_EQ(w->OkButton()->text().toStdString(), LoadStr(17));
  // The partner from location B of the same fibre is made current.
  EXPECT_EQ(Current(), b);
  SavePicture(w, "twoway_pair_2");

  // The same trace twice is refused and the first choice stays.
  app->SetCurrentTrace(a);
  w->OnNext();
  EXPECT_EQ(LastBoxId(), 377);
  EXPECT_EQ(w->m_pFirstTrace, a);

  app->SetCurrentTrace(b);
  SelectRow(b, 1);
  w->OnNext();
  EXPECT_EQ(OpenTwoWayWizard(), nullptr);
  EXPECT_EQ(app->m_bProcessingWizardOpen, 0);
  EXPECT_EQ(Handover().pairFileA, a);
  EXPECT_EQ(Handover().pairFileB, b);
  // The posted command built the result beside A and filed it under "AB".
  Pump(50);
  EXPECT_TRUE(std::filesystem::exists(CopyPath("A_B.sor")));
  CKLFile* result = FileAt("AB");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->fibre, 2);
}

TEST_F(WizardsTest, TwoWayRefusesMismatchAndCancelLeavesNoHandOver) {
  CKLFile* a = AddCopy("A.sor", "A", 1);
  CKLFile* b = AddCopy("B.sor", "B", 1);
  if (!a || !b) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  Execute(cmd::kTwoWay);
  CTwoWayWizardDlg* w = OpenTwoWayWizard();
  ASSERT_NE(w, nullptr);
  app->SetCurrentTrace(a);
  SelectRow(a, 1);
  w->OnNext();
  ASSERT_EQ(w->m_pFirstTrace, a);
  // Another pulse width is refused unless allowed; another wavelength always.
  const uint16_t pulse = a->parameters.PulseWidth, nm = a->parameters.WaveLength;
  struct Case {
    uint16_t pulse, nm;
    bool allowed;
  };
  const Case cases[] = {{uint16_t(pulse + 10), nm, false}, {pulse, uint16_t(nm - 240), true}};
  for (const Case& c : cases) {
    b->parameters.PulseWidth = c.pulse;
    b->parameters.WaveLength = c.nm;
    w->PulseWidthBox()->setChecked(c.allowed);
    app->SetCurrentTrace(b);
    SelectRow(b, 1);
    prompts.boxes.clear();
    w->OnNext();
    ASSERT_EQ(LastBoxId(), 51);
    EXPECT_NE(prompts.boxes.back().text.find(std::to_string(c.pulse) + " ns"), std::string::npos);
    EXPECT_NE(prompts.boxes.back().text.find(std::to_string(c.nm) + " nm"), std::string::npos);
    EXPECT_EQ(OpenTwoWayWizard(), w);
  }
  w->CancelButton()->click();
  Pump(10);
  EXPECT_EQ(OpenTwoWayWizard(), nullptr);
  EXPECT_EQ(app->m_bProcessingWizardOpen, 0);
  EXPECT_EQ(Handover().pairFileA, nullptr);
  EXPECT_EQ(FileAt("AB"), nullptr);
}

TEST_F(WizardsTest, BatchWizardListsWavelengths) {
  // Without traces the list is empty and Next is disabled.
  Execute(cmd::kTwoWayBatchBar);
  CTwoWayWizardDlg* empty = OpenTwoWayWizard();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->WavelengthCount(), 0);
  EXPECT_FALSE(empty->OkButton()->isEnabled());
  empty->OnNext();  // not reachable by the user; the wizard stays as it is
  empty->CancelButton()->click();
  Pump(10);

  CKLFile* b = AddCopy("B.sor", "B", 1);
  CKLFile* a = AddCopy("A.sor", "A", 1);
  if (!a || !b) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  app->GetActiveProject()->totalFibers = 4;
  Execute(cmd::kTwoWayBatch);
  CTwoWayWizardDlg* w = OpenTwoWayWizard();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle().toStdString(), LoadStr(554));
  ASSERT_EQ(w->WavelengthCount(), 1);
  EXPECT_EQ(w->WavelengthAt(0), a->parameters.WaveLength);
  EXPECT_EQ(w->WavelengthList()->item(0)->text(), QString("%1nm").arg(a->parameters.WaveLength));
  EXPECT_EQ(w->LastFibreEdit()->text(), "4");
  SavePicture(w, "twoway_batch_1");
  w->SelectAll(false);
  EXPECT_FALSE(w->OkButton()->isEnabled());
  w->SelectAll(true);
  EXPECT_TRUE(w->OkButton()->isEnabled());

  // The first trace of a batch must be from location A.
  app->SetCurrentTrace(b);
  SelectRow(b, 1);
  w->OnNext();
  EXPECT_EQ(LastBoxId(), 49);
  app->SetCurrentTrace(a);
  SelectRow(a, 1);
  w->LastFibreEdit()->setText("1");
  w->OnNext();
  ASSERT_EQ(w->m_pFirstTrace, a);
  EXPECT_FALSE(w->WavelengthList()->isVisible());
  EXPECT_EQ(w->TextControl()->text().toStdString(), LoadStr(47));
  ASSERT_EQ(Handover().batchWavelengths.size(), 1u);
  SavePicture(w, "twoway_batch_2");
  app->SetCurrentTrace(b);
  SelectRow(b, 1);
  w->OnNext();
  EXPECT_EQ(OpenTwoWayWizard(), nullptr);
  EXPECT_EQ(app->GetActiveProject()->twoWayBatchLastFibre, 1);
  // The batch command ran on the posted command.
  Pump(50);
  EXPECT_TRUE(std::filesystem::exists(CopyPath("A_B.sor")));
  EXPECT_NE(FileAt("AB"), nullptr);
}

TEST_F(WizardsTest, SubtractionSteps) {
  CKLFile* a = AddCopy("A.sor", "A", 1);
  CKLFile* b = AddCopy("B.sor", "B", 1);
  if (!a || !b) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  Profile::App().WriteInt("Subtract", "StartPosType", 1);
  Execute(cmd::kSubtract);
  CSubtractWizardDlg* w = OpenSubtractWizard();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle().toStdString(), LoadStr(387));
  EXPECT_EQ(w->TextControl()->text().toStdString(), LoadStr(388));
  EXPECT_EQ(w->StepStatic()->text().toStdString(), LoadStr(881));
  EXPECT_EQ(w->UnitStatic()->text(), "km");
  EXPECT_TRUE(w->KindButton(1)->isChecked());
  SavePicture(w, "subtract_1");
  // A second start while one is open does nothing.
  Execute(cmd::kSubtract);
  EXPECT_EQ(OpenSubtractWizard(), w);
  EXPECT_EQ(app->m_bProcessingWizardOpen, 1);

  w->KindButton(0)->setChecked(true);
  app->SetCurrentTrace(a);
  w->OnNext();
  ASSERT_EQ(w->m_pFirstTrace, a);
  EXPECT_EQ(w->m_nFirstStart, 0);
  EXPECT_EQ(w->TextControl()->text().toStdString(), LoadStr(385));
  EXPECT_EQ(w->StepStatic()->text().toStdString(), LoadStr(882));
  EXPECT_EQ(w->OkButton()->text().toStdString(), LoadStr(17));
  SavePicture(w, "subtract_2");
  w->OnNext();  // the same trace again
  EXPECT_EQ(LastBoxId(), 377);
  app->SetCurrentTrace(b);
  w->OnNext();
  EXPECT_EQ(OpenSubtractWizard(), nullptr);
  EXPECT_EQ(app->m_bProcessingWizardOpen, 0);
  EXPECT_EQ(Profile::App().GetInt("Subtract", "StartPosType", 9), 0);
  Pump(50);
  EXPECT_TRUE(std::filesystem::exists(CopyPath("A-B.sor")));
  EXPECT_NE(FileAt("S"), nullptr);
}

TEST_F(WizardsTest, SubtractionStartPositions) {
  CKLFile* a = AddCopy("A.sor", "A", 1);
  if (!a) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  app->Doc()->SetLengthUnit(kUnitMi);
  Execute(cmd::kSubtract);
  CSubtractWizardDlg* w = OpenSubtractWizard();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->UnitStatic()->text(), "mi");
  struct Case {
    int kind;
    const char* typed;
    int32_t expected;
  };
  const int32_t marker = Plot().GetMarkerPosition(Plot().GetActiveMarker());
  const Case cases[] = {{0, "1.5", 0}, {2, "1.5", marker}, {3, "1.5", 2414010}, {3, "0.25", 402335}};
  for (const Case& c : cases) {
    w->KindButton(c.kind)->setChecked(true);
    w->PositionEdit()->setText(c.typed);
    app->SetCurrentTrace(a);
    w->m_pFirstTrace = nullptr;
    w->OnNext();
    EXPECT_EQ(w->m_nFirstStart, c.expected) << c.kind << " " << c.typed;
  }
  // A typed position that is no number in range keeps the wizard in its step.
  for (const char* typed : {"abc", "-1", "10000"}) {
    w->KindButton(3)->setChecked(true);
    w->PositionEdit()->setText(typed);
    w->m_pFirstTrace = nullptr;
    prompts.boxes.clear();
    w->OnNext();
    EXPECT_EQ(w->m_pFirstTrace, nullptr) << typed;
    EXPECT_EQ(prompts.boxes.size(), 1u) << typed;
  }
  // Cancel after the first step: no hand-over, no result.
  w->CancelButton()->click();
  Pump(10);
  EXPECT_EQ(OpenSubtractWizard(), nullptr);
  EXPECT_EQ(Handover().pairFileA, nullptr);
  EXPECT_EQ(FileAt("S"), nullptr);
}
