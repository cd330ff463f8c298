// The Process Multiple run from the last page's Next: project traces in list order, traces
// taken from the file system, an empty run, and the question of the command.
#include "tests/batch/BatchFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>

#include "batch/BatchCommands.h"
#include "batch/BatchProcess.h"
#include "batch/ProcMultPages.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "widgets/DialogUtil.h"
#include "widgets/PropertySheet.h"
#include "model/AppContext.h"
#include "base/Profile.h"

using namespace kalviro;
using namespace kalviro::test;

namespace {

// Runs the batch from the last page's Next and checks the result rows, the changed traces and the
// exported files. Settings go into the profile before a wizard is built, since the wizard starts
// from them. The run needs the application's current trace as its template: without one it
// processes nothing and the wizard can still be cancelled. The final test enters through the menu
// command instead, where a message box may come before the wizard.
class WizardRunTest : public BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    for (int i = 1; i <= 3; ++i) {
      traces_.push_back(AddTrace("hp-e6000-rev1.sor", "f" + std::to_string(i) + ".sor", "A", i));
      if (!traces_.back()) GTEST_SKIP() << "hp-e6000-rev1.sor is not in the test data";
    }
    // The middle trace is the template, so the list holds traces both before and after it.
    AppContext::Get().currentTrace = traces_[1];
  }
  // Goes from the first page to the last one.
  static void ToLastPage(ProcMultWizard& w) {
    // Three steps reach page 5 from the project page because the file page is passed over on the
    // way forward.
    for (int i = 0; i < 3; ++i) w.sheet->PressButton(PSBTN_NEXT);
  }
  std::vector<CKLFile*> traces_;
};

TEST_F(WizardRunTest, ProjectRunProcessesEveryTraceInListOrder) {
  Profile::App().WriteInt("Process Multiple", "ScatterCoef", 1);
  Profile::App().WriteInt("Process Multiple", "AsciiExport", 1);
  Profile::App().WriteString("Process Multiple", "OutputDir", Path("out"));
  std::filesystem::create_directories(Path("out"));
  // The value exists only on the template. Finding it in the first and third traces, read back
  // through their handles, shows that the run copied it; the template itself is left out of that
  // check.
  traces_[1]->parameters.ScatterCoeff = 47000;
  ProcMultWizard w(nullptr);
  ASSERT_TRUE(w.sheet->Create());
  w.sheet->show();
  ToLastPage(w);
  ASSERT_EQ(w.sheet->GetActivePage(), &w.page5);
  // On the last page Next starts the run instead of changing the page. Afterwards only Finish
  // leads out: Cancel and Back are hidden together with the page's options.
  ASSERT_TRUE(w.sheet->PressButton(PSBTN_NEXT));
  EXPECT_EQ(w.sheet->GetActivePage(), &w.page5) << "the wizard stays on its last page";
  QListWidget* rows = w.page5.ResultList();
  ASSERT_EQ(rows->count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rows->item(i)->text().toStdString(), traces_[i]->path);
  EXPECT_TRUE(w.sheet->Button(PSBTN_FINISH)->isEnabled());
  EXPECT_FALSE(w.sheet->Button(PSBTN_CANCEL)->isVisible());
  EXPECT_FALSE(w.sheet->Button(PSBTN_BACK)->isVisible());
  EXPECT_FALSE(Ctl<QCheckBox>(&w.page5, 1146)->isVisible());
  Picture(w.sheet, "procmult_results");
  for (CKLFile* f : {traces_[0], traces_[2]}) {
    OtdrParameters p{};
    OTDRGetParameters(f->Handle(), &p);
    EXPECT_EQ(p.ScatterCoeff, 47000);
    EXPECT_TRUE(f->IsModified());
  }
  // Without the OneFile setting each trace gets its own text file in the output folder, named
  // after the trace.
  for (const char* name : {"f1.txt", "f2.txt", "f3.txt"})
    EXPECT_TRUE(std::filesystem::exists(Path("out") + "/" + name)) << name;
  EXPECT_TRUE(w.sheet->PressButton(PSBTN_FINISH));
}

TEST_F(WizardRunTest, FileSystemTracesAreProcessedAndReleased) {
  Profile::App().WriteInt("Process Multiple", "SourceType", 1);
  Profile::App().WriteInt("Process Multiple", "AsciiExport", 1);
  // Sends the export into a single file, all.txt, so the text of the one readable trace is looked
  // for there.
  Profile::App().WriteInt("Process Multiple", "OneFile", 1);
  Profile::App().WriteString("Process Multiple", "Filename", Path("all.txt"));
  ProcMultWizard w(nullptr);
  ASSERT_TRUE(w.sheet->Create());
  w.sheet->SetActivePage(1);
  w.fileSys.List()->addItem(QString::fromStdString(traces_[0]->path));
  w.fileSys.List()->addItem(QString::fromStdString(Path("missing.sor")));
  w.sheet->PressButton(PSBTN_NEXT);
  w.sheet->PressButton(PSBTN_NEXT);
  w.sheet->PressButton(PSBTN_NEXT);
  ASSERT_EQ(w.sheet->GetActivePage(), &w.page5);
  w.sheet->PressButton(PSBTN_NEXT);
  EXPECT_EQ(w.page5.ResultList()->count(), 2) << "a file that cannot be read is listed too";
  const std::string text = ReadBytes(Path("all.txt"));
  EXPECT_NE(text.find("f1.sor"), std::string::npos);
  EXPECT_FALSE(traces_[0]->IsModified()) << "the project's own trace file is not touched";
}

// An empty list is a completed run with no rows, so Finish is enabled, unlike the run without a
// template below.
TEST_F(WizardRunTest, EmptyListEndsWithFinish) {
  Profile::App().WriteInt("Process Multiple", "SourceType", 1);
  ProcMultWizard w(nullptr);
  ASSERT_TRUE(w.sheet->Create());
  ToLastPage(w);
  w.sheet->PressButton(PSBTN_NEXT);
  EXPECT_EQ(w.page5.ResultList()->count(), 0);
  EXPECT_TRUE(w.sheet->Button(PSBTN_FINISH)->isEnabled());
}

TEST_F(WizardRunTest, WithoutTemplateNothingIsProcessed) {
  AppContext::Get().currentTrace = nullptr;
  ProcMultWizard w(nullptr);
  ASSERT_TRUE(w.sheet->Create());
  ToLastPage(w);
  w.sheet->PressButton(PSBTN_NEXT);
  EXPECT_EQ(w.page5.ResultList()->count(), 0);
  // The sheet is never shown here, so isVisible would be false for everything; isVisibleTo asks
  // only whether the widget itself is hidden below the given parent.
  EXPECT_TRUE(w.page5.ResultList()->isVisibleTo(&w.page5));
  EXPECT_TRUE(w.sheet->Button(PSBTN_CANCEL)->isVisibleTo(w.sheet)) << "the wizard can still be left";
}

TEST_F(WizardRunTest, CommandAsksWhenTheCurrentTraceIsNotTemplateA) {
  project_->templateA = traces_[0];
  // The answer must be queued before the command asks. No dialog script is registered for this
  // call, so after No it has to return without opening the wizard.
  prompts_.boxAnswers.push_back(IDNO);
  RunProcessMultiple(nullptr);
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].stringId, 61229);

  AppContext::Get().currentTrace = traces_[0];
  bool shown = false;
  OnNextModal([&](QWidget* w) {
    shown = true;
    Picture(w, "procmult_command");
    w->close();
  });
  RunProcessMultiple(nullptr);
  EXPECT_TRUE(shown);
  // The box list still holds the question from the first call, so an unchanged size of 1 means the
  // second call asked nothing.
  EXPECT_EQ(prompts_.boxes.size(), 1u) << "no question for template A";
}

} // namespace
