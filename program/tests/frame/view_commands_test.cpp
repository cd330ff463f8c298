// The main frame's view commands, the duplicate search and the command states, through the
// running program.
#include <algorithm>

#include "tests/frame/FrameFixture.h"
#include "app/FrameCommands.h"
#include "otdr/ui/grid/flex_grid.h"
#include "model/Project.h"
#include "services/ProjectViewOps.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "base/StrUtil.h"
#include "viewbase/ViewHints.h"
#include "views/grids/EventGridPane.h"

using namespace kalviro;

namespace {

template <class V>
bool Shows(const V* view, const CKLFile* f) {
  const auto& files = view->ShownFiles();
  return std::find(files.begin(), files.end(), f) != files.end();
}

} // namespace

class ViewCommandsTest : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    StartViews();
  }
};

TEST_F(ViewCommandsTest, OnlyCurrentAndRemovalCommands) {
  CKLFile* a = AddCopy("A.sor", "A", 1);
  CKLFile* b = AddCopy("B.sor", "B", 1);
  if (!a || !b) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  app->SetCurrentTrace(b);

  // Both views hold both; only the current one stays.
  Execute(cmd::kShowOnlyCurrent);
  EXPECT_FALSE(Shows(Graph(), a) || Shows(Table(), a));
  EXPECT_TRUE(Shows(Graph(), b) && Shows(Table(), b));

  // The table view only: the graph view is empty.
  app->ProjectView()->AddFileToViews(a, true, true, true);
  app->SetCurrentTrace(b);
  Execute(cmd::kShowOnlyCurrentTable);
  EXPECT_TRUE(Graph()->ShownFiles().empty());
  ASSERT_EQ(Table()->ShownFiles().size(), 1u);
  EXPECT_EQ(Table()->ShownFiles().front(), b);
  EXPECT_EQ(Current(), b);
  EXPECT_FALSE(Enabled(cmd::kRemoveFromGraph));  // not in the graph view
  EXPECT_TRUE(Enabled(cmd::kRemoveFromTable));
  EXPECT_FALSE(Enabled(cmd::kRemoveAllFromGraph));

  // Leaving the graph view keeps the table view; leaving the table view leaves both.
  app->ProjectView()->AddFileToViews(b, true, true, true);
  app->SetCurrentTrace(b);
  ASSERT_TRUE(Enabled(cmd::kRemoveFromGraph));
  Execute(cmd::kRemoveFromGraph);
  EXPECT_FALSE(Shows(Graph(), b));
  EXPECT_TRUE(Shows(Table(), b));
  app->ProjectView()->AddFileToViews(b, true, true, true);
  app->SetCurrentTrace(b);
  Execute(cmd::kRemoveFromTable);
  EXPECT_FALSE(Shows(Graph(), b) || Shows(Table(), b));

  // Remove all: from the graph view, then from both.
  app->ProjectView()->AddFileToViews(a, true, true, true);
  app->ProjectView()->AddFileToViews(b, true, true, true);
  ASSERT_TRUE(Enabled(cmd::kRemoveAllFromGraph));
  Execute(cmd::kRemoveAllFromGraph);
  EXPECT_TRUE(Graph()->ShownFiles().empty());
  EXPECT_EQ(Table()->ShownFiles().size(), 2u);
  Execute(cmd::kRemoveAllFromTable);
  EXPECT_TRUE(Table()->ShownFiles().empty());
  EXPECT_FALSE(Enabled(cmd::kRemoveAllFromTable));
}

TEST_F(ViewCommandsTest, RemoveFromProjectAsksOnlyForModifiedTrace) {
  CKLFile* a = AddCopy("A.sor", "A", 1);
  CKLFile* b = AddCopy("B.sor", "B", 1);
  if (!a || !b) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  CProject* project = app->GetActiveProject();

  // Modified: Cancel at the save question keeps it.
  app->SetCurrentTrace(b);
  b->SetModified(true);
  const size_t asked = prompts.boxes.size();
  prompts.boxAnswers.push_back(IDCANCEL);
  Execute(cmd::kRemoveFromProject);
  EXPECT_EQ(prompts.boxes.size(), asked + 1);
  EXPECT_NE(std::find(project->files.begin(), project->files.end(), b), project->files.end());

  // Unmodified: removed without any question.
  b->SetModified(false);
  app->SetCurrentTrace(b);
  Execute(cmd::kRemoveFromProject);
  EXPECT_EQ(prompts.boxes.size(), asked + 1);
  EXPECT_EQ(std::find(project->files.begin(), project->files.end(), b), project->files.end());
  EXPECT_NE(Current(), b);
}

TEST_F(ViewCommandsTest, DuplicateSearch) {
  CKLFile* a = AddCopy("A.sor", "A", 1);
  if (!a) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  // One trace: no duplicates, the message and no page.
  prompts.boxes.clear();
  Execute(cmd::kFindDuplicates);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 33205);
  EXPECT_FALSE(Table()->DuplicatesPage().hasTab);

  // A second copy has the same measurement time: the duplicates page comes forward.
  AddCopy("A2.sor", "B", 1);
  prompts.boxes.clear();
  EXPECT_TRUE(FindDuplicatesCommand(*app));
  Pump(10);
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_TRUE(Table()->DuplicatesPage().hasTab);
  ASSERT_NE(Table()->DuplicatesPage().Grid(), nullptr);
  EXPECT_GE(Table()->DuplicatesPage().Grid()->GetRows(), 2);

  // The earlier result does not make a later search on a project without duplicates jump.
  Execute(cmd::kNewProject);
  AddCopy("C.sor", "A", 1);
  prompts.boxes.clear();
  EXPECT_FALSE(FindDuplicatesCommand(*app));
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 33205);
}

TEST_F(ViewCommandsTest, CommandStates) {
  // Without a current trace the trace commands are greyed; the others are enabled.
  for (uint32_t id : {cmd::kShowOnlyCurrent, cmd::kShowOnlyCurrentTable, cmd::kRemoveFromProject,
                      cmd::kRemoveFromGraph, cmd::kRemoveFromTable})
    EXPECT_FALSE(Enabled(id)) << id;
  for (uint32_t id : {cmd::kFindDuplicates, cmd::kSelectionBar, cmd::kPrint, cmd::kPrintPreview,
                      cmd::kPrintSeveral, cmd::kPrintSetup, cmd::kTwoWay, cmd::kTwoWayBatch,
                      cmd::kTwoWayBatchBar, cmd::kSubtract})
    EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_EQ(app->MainFrame()->Router().Update(cmd::kSelectionBar).checked(), 0);
  Execute(cmd::kSelectionBar);
  EXPECT_EQ(app->MainFrame()->Router().Update(cmd::kSelectionBar).checked(), 0);
  // Printing several is greyed while a measurement runs and in browse mode.
  app->m_bMeasuring = true;
  EXPECT_FALSE(Enabled(cmd::kPrintSeveral));
  app->m_bMeasuring = false;
  app->m_bBrowseMode = true;
  EXPECT_FALSE(Enabled(cmd::kPrintSeveral));
  app->m_bBrowseMode = false;
}

// Real traces saved under another name, whose total length then lies a few millimetres short
// of the end event: the macro-bending grid shown from the window menu gives the end's
// distance to the end as 0, never "-0.0000".
TEST_F(ViewCommandsTest, MacroBendingGridShowsNoNegativeZeroDistanceToTheEnd) {
  for (const char* name : {"anritsu-mt9085.sor", "noyes-ofl280-1550.sor", "hp-e6000-rev1.sor"}) {
    SCOPED_TRACE(name);
    Execute(cmd::kNewProject);  // one trace at a time
    CKLFile* f = AddCopy(name, "A", 1, name);
    if (!f) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
    app->SetCurrentTrace(f);
    const std::string saved = CopyPath(std::string("saved-") + name);
    prompts.fileAnswers.push_back(FileDialogResult{saved, 3});
    Execute(cmd::kFileSaveAs);
    ASSERT_EQ(f->path, saved);
    Execute(cmd::kActivateTableFirst + 4);
    const otdr::ui::FlexGrid* g = Table()->MicroBendPage(false).Grid();
    ASSERT_NE(g, nullptr);
    ASSERT_GT(g->GetCols(), 1);
    EXPECT_EQ(g->GetTextMatrix(3, 0).toStdString(), "Dist. fim");
    for (int32_t c = 1; c < g->GetCols(); ++c)
      EXPECT_EQ(g->GetTextMatrix(3, c).trimmed().indexOf("-0.0000"), -1) << c;
    const QString last = g->GetTextMatrix(3, g->GetCols() - 1).trimmed();
    EXPECT_TRUE(last.startsWith("0.000") && last.endsWith(" km")) << last.toStdString();
  }
}

// Another maker's trace carries no cumulative losses of its own; the event grid shown from the
// window menu gives its total loss up to the fibre end as the library measures it on the trace,
// not 0.000 (the EXFO file stores reflections behind its end, in the noise).
TEST_F(ViewCommandsTest, EventGridShowsTheMeasuredTotalLossOfAForeignTrace) {
  const char* const names[] = {"anritsu-mt1000a-1310.sor", "exfo-maxtester730c.sor"};
  int fibre = 1;
  std::vector<CKLFile*> files;
  for (const char* name : names) {
    CKLFile* f = AddCopy(name, "A", fibre++, name);
    if (!f) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
    files.push_back(f);
  }
  CProject* project = app->GetActiveProject();
  if (project->templateA != files[0]) project->SetTemplateTraceA(files[0]);
  Update(HINT_ALL);
  Execute(cmd::kActivateTableFirst + CEventGridPane::kEventGridPage);
  const otdr::ui::FlexGrid* g = Table()->EventGridPage(false).Grid();
  ASSERT_NE(g, nullptr);
  for (CKLFile* f : files) {
    int32_t row = -1;
    for (int32_t r = 0; r < g->GetRows(); ++r)
      if (g->GetTextMatrix(r, 0).toStdString() == f->label) row = r;
    ASSERT_GE(row, 0) << f->label;

    // The loss from the first event to the fibre end, from the library's own table of the file.
    int16_t error = 0;
    OTDRHANDLE h = OTDRInitLib(&error);
    ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, f->path.c_str()), 0);
    const int16_t n = OTDRGetNumberOfEvents(h);
    ASSERT_GT(n, 1);
    OtdrEventTableElement first{}, end{};
    ASSERT_GT(OTDRGetEventTableElement(h, &first, 0), 0);
    for (int16_t i = 0; i < n; ++i) {
      ASSERT_GT(OTDRGetEventTableElement(h, &end, i), 0);
      if (end.Type == OTDR_TYPE_FIBER_END) break;
    }
    OTDRFreeLib(h);
    ASSERT_EQ(end.Type, OTDR_TYPE_FIBER_END) << f->label;
    ASSERT_NE(end.CumulativeLoss, 0) << f->label;
    const int32_t total = end.CumulativeLoss - first.CumulativeLoss;
    const QString shown = g->GetTextMatrix(row, 1).trimmed();
    EXPECT_EQ(shown.toStdString(), Format("%.3f", total * 0.001)) << f->label;
    EXPECT_GT(shown.toDouble(), 1.0) << f->label;
  }
}
