// Template trace creation and the dialogs of the direction commands, on real traces.
#include "tests/batch/BatchFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "batch/ABDialogs.h"
#include "batch/BatchProcess.h"
#include "batch/TemplateTrace.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "widgets/DialogUtil.h"
#include "model/AppContext.h"
#include "base/Profile.h"
#include "base/StringTable.h"

using namespace kalviro;
using namespace kalviro::test;

namespace {

constexpr const char* kSample = "hp-e6000-rev1.sor";

// The template knows a splice at a quarter of the length and the end; the two other traces have
// one more event at three eighths. Whether that extra event turns up in the template shows if
// their events were gathered. One of them lies at location B and the other at A, in this order in
// the project.
class TemplateTraceTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    templ_ = AddTrace(kSample, "t.sor", "A", 1);
    other1_ = AddTrace(kSample, "o1.sor", "B", 2);
    other2_ = AddTrace(kSample, "o2.sor", "A", 3);
    if (!templ_ || !other1_ || !other2_) GTEST_SKIP() << kSample << " is not in the test data";
    // Moved to a sample point, as positions are compared exactly.
    length_ = Snap(templ_->Handle(), templ_->fibreEnd);
    for (CKLFile* f : {templ_, other1_, other2_}) f->traceKind = 1;
    SetEvents(templ_, {{2, Snap(templ_->Handle(), length_ / 4)}, {4, length_}});
    // Away from the sample trace's own events, which the template's scan finds again.
    extra_ = Snap(templ_->Handle(), length_ / 8 * 3);
    for (CKLFile* f : {other1_, other2_}) {
      SetEvents(f, {{2, Snap(templ_->Handle(), length_ / 4)}, {2, extra_}, {4, length_}});
      // Events count from 1 in order of position, so number 2 is the extra one.
      OTDRSetEventComment(f->Handle(), nullptr, 2, "emenda 2");
    }
  }
  bool TemplateHasExtra() {
    for (const auto& e : Entries(templ_->Handle()))
      if (e.Position == extra_) return true;
    return false;
  }
  CKLFile *templ_ = nullptr, *other1_ = nullptr, *other2_ = nullptr;
  int32_t length_ = 0, extra_ = 0;
};

TEST_F(TemplateTraceTest, EventsOfLocationATracesAreGatheredAndBoxesNumbered) {
  // Two files are looked at besides the template. The first lies at B and gives nothing, the
  // second lies at A and brings the extra event.
  ASSERT_TRUE(CreateTemplateTrace(project_, templ_, 2, true));
  EXPECT_TRUE(TemplateHasExtra());
  EXPECT_EQ(project_->templateA, templ_);
  int k = 1;
  for (const auto& e : Entries(templ_->Handle())) {
    // Entries with event number 0 get no box and must not use up a number; the others run 1, 2, 3
    // without a gap.
    if (e.EventNumber == 0) continue;
    EXPECT_EQ(BoxOf(e), std::to_string(k)) << e.Position;
    ++k;
  }
  // k ends one above the last number, so at least two events were numbered.
  EXPECT_GE(k, 3);
}

TEST_F(TemplateTraceTest, OnlyTheFirstFilesOfTheWavelengthAreLookedAt) {
  ASSERT_TRUE(CreateTemplateTrace(project_, templ_, 1, true));
  EXPECT_FALSE(TemplateHasExtra()) << "the one file looked at lies at location B";
  // A missing project or trace is refused with false.
  EXPECT_FALSE(CreateTemplateTrace(nullptr, templ_, 1, true));
  EXPECT_FALSE(CreateTemplateTrace(project_, nullptr, 1, true));
}

TEST_F(TemplateTraceTest, TemplateAtLocationBGathersNothingButIsNumbered) {
  templ_->location = "B";
  // A limit of 4 exceeds the number of files in the project, so it is the template's location and
  // not the limit that keeps the extra event out.
  ASSERT_TRUE(CreateTemplateTrace(project_, templ_, 4, true));
  EXPECT_FALSE(TemplateHasExtra());
  int k = 1;
  for (const auto& e : Entries(templ_->Handle())) {
    if (e.EventNumber != 0) {
      EXPECT_EQ(BoxOf(e), std::to_string(k++));
    }
  }
  EXPECT_EQ(project_->templateA, templ_);
}

TEST_F(TemplateTraceTest, DialogAllowsOnlyTracesOfLocationAOrB) {
  // Neither of the project's two locations, which makes this trace one the dialog has to refuse.
  other2_->location = "Extra";
  project_->templateA = templ_;
  Profile::App().WriteInt("Template Trace", "Number Files", 7);
  {
    CTemplateTraceDlg dlg;
    // Registered before DoModal, which does not return until the dialog closes. The action runs
    // inside its event loop, so the references are still valid.
    OnNextModal([&](QWidget*) {
      EXPECT_TRUE(dlg.OkButton()->isEnabled());
      EXPECT_EQ(dlg.ChosenText()->text().toStdString(), templ_->path);
      EXPECT_EQ(Ctl<QLineEdit>(&dlg, 4515)->text(), QString("7"));
      Picture(&dlg, "template_trace_dialog");
      QTreeWidget* tree = dlg.Tree();
      tree->setCurrentItem(tree->topLevelItem(0));  // the project
      EXPECT_FALSE(dlg.OkButton()->isEnabled());
      EXPECT_EQ(dlg.ChosenText()->text(), QString::fromUtf8(LoadStr(563).c_str()));
      QTreeWidgetItem* custom = tree->findItems("o2.sor", Qt::MatchRecursive).value(0);
      ASSERT_NE(custom, nullptr);
      tree->setCurrentItem(custom);
      EXPECT_FALSE(dlg.OkButton()->isEnabled()) << "a custom location";
      tree->setCurrentItem(tree->findItems("o1.sor", Qt::MatchRecursive).value(0));
      EXPECT_TRUE(dlg.OkButton()->isEnabled());
      // One above the upper limit. The refusal asks a question, for which the answer is queued
      // before DoModal.
      Ctl<QLineEdit>(&dlg, 4515)->setText("101");
      dlg.OkButton()->click();  // refused: 1 to 100
      EXPECT_TRUE(dlg.isVisible());
      Ctl<QLineEdit>(&dlg, 4515)->setText("3");
      Ctl<QCheckBox>(&dlg, 4594)->setChecked(false);
      dlg.OkButton()->click();
    });
    prompts_.boxAnswers.push_back(IDOK);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_pChosenFile, other1_);
  }
  // Read after the dialog is gone: OK has stored the accepted 3 and not the refused 101, and the
  // cleared check box as 0.
  EXPECT_EQ(Profile::App().GetInt("Template Trace", "Number Files", 0), 3);
  EXPECT_EQ(Profile::App().GetInt("Template Trace", "Copy2Opposite", 1), 0);
}

TEST_F(TemplateTraceTest, CommandOnAnEmptyProjectSaysSo) {
  // The files are deleted by hand, so the list and the template pointer have to be emptied as
  // well, or TearDown would meet deleted files.
  for (CKLFile* f : project_->files) delete f;
  project_->files.clear();
  project_->templateA = nullptr;
  RunCreateTemplateTrace(nullptr);
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].stringId, 134);
}

struct OffsetCase {
  int16_t unit;
  const char* a;
  const char* b;
  const char* tolA;
  int32_t storedA, storedB, storedTolA;
  uint8_t flag;
};

// Typed lengths are stored as whole numbers of position units. With unit 0 a typed 0.5 becomes
// 500000, one unit of length being 1000000. With unit 2, the mile, 0.1 x 1609344 = 160934.4 is
// stored as 160934. The flag is 0 for an offset of 0.5 and 1 when both offsets are 0.
TEST_F(TemplateTraceTest, CopyEventsToBStoresTheValuesInPositionUnits) {
  const OffsetCase cases[] = {
      {0, "0.5", "0", "0.1", 500000, 0, 100000, 0},
      {2, "0", "0", "0.1", 0, 0, 160934, 1},
  };
  for (const OffsetCase& c : cases) {
    AppContext::Get().lengthUnit = c.unit;
    CCopyEventsToBDlg dlg;
    OnNextModal([&](QWidget*) {
      // All four fields are filled in, because the dialog of the second case may open with the
      // values the first one stored.
      dlg.Edit(4596)->setText(c.a);
      dlg.Edit(1149)->setText(c.b);
      dlg.Edit(4597)->setText(c.tolA);
      dlg.Edit(1150)->setText("0");
      dlg.accept();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    Profile& p = Profile::App();
    EXPECT_EQ(p.GetInt("HOffset", "A-HOffset", -1), c.storedA);
    EXPECT_EQ(p.GetInt("HOffset", "B-HOffset", -1), c.storedB);
    EXPECT_EQ(p.GetInt("HOffset", "A-HOffset-Tol.", -1), c.storedTolA);
    EXPECT_EQ(dlg.m_bResult, c.flag);
  }
}

TEST_F(TemplateTraceTest, CopyEventsToBRefusesAnOffsetAboveTen) {
  CCopyEventsToBDlg dlg;
  prompts_.boxAnswers.push_back(IDOK);
  OnNextModal([&](QWidget*) {
    dlg.Edit(4596)->setText("12");
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open";
    Picture(&dlg, "copy_events_to_b");
    // The refused accept leaves the dialog running, and DoModal would not return without this.
    dlg.reject();
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.m_bResult, 1);
  EXPECT_EQ(Profile::App().GetInt("HOffset", "A-HOffset", -1), -1) << "nothing written";
}

TEST_F(TemplateTraceTest, CopyToBMakesThePartnerTemplateB) {
  // Same fibre number as the template but at location B, which makes it the partner the command
  // has to find.
  CKLFile* partner = AddTrace(kSample, "tb.sor", "B", 1);
  ASSERT_NE(partner, nullptr);
  // Reduced to its end event, so any further entry must have come from template A.
  SetEvents(partner, {{4, length_}});
  project_->templateA = templ_;
  OnNextModal([](QWidget* w) {
    auto* dlg = qobject_cast<CCopyEventsToBDlg*>(w);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->Edit(4597)->text(), QString("0.1"));
    dlg->LeadOut(true)->setChecked(true);
    dlg->accept();
  });
  RunCopyToB(nullptr);
  EXPECT_EQ(project_->templateB, partner);
  // The lead-out ticked in the dialog is stored in the project and not just used for this run.
  EXPECT_EQ(project_->leadoutA, 1);
  EXPECT_GT(Entries(partner->Handle()).size(), 1u) << "template A's events arrive mirrored";
  EXPECT_TRUE(partner->IsModified());
}

TEST_F(TemplateTraceTest, ProcessABStopsOnCancelAndOtherwiseCopies) {
  project_->templateA = templ_;
  OnNextModal([](QWidget* w) {
    Picture(w, "process_ab_traces");
    // Closing the window counts as cancel, and the command must stop before it touches a trace.
    w->close();
  });
  RunProcessABTraces(nullptr);
  EXPECT_FALSE(other2_->IsModified());
  OnNextModal([](QWidget* w) { qobject_cast<CProcessABTracesDlg*>(w)->accept(); });
  RunProcessABTraces(nullptr);
  // Location A has a template, so its trace is processed. The trace at B would need template B,
  // which this project does not have.
  EXPECT_TRUE(other2_->IsModified());
  EXPECT_FALSE(other1_->IsModified()) << "no template B";
}

} // namespace
