// Trace browse mode: the chosen files one at a time in a temporary project.
#include <QPushButton>

#include "tests/views/ViewsFixture.h"
#include "model/Project.h"
#include "base/StringTable.h"
#include "views/TraceBrowse.h"

using namespace kalviro;

namespace {

// Browse answers the file dialog in advance and then runs the real command, so the tests start
// from the same state as a user's choice of files. The dialog stays open when the call returns,
// and the tests operate it through its own methods.
class BrowseTest : public ViewsFixture {
 protected:
  // Starts browsing the test files (a name twice); null when they are absent.
  CTraceBrowseDlg* Browse(const std::vector<std::string>& names) {
    FileDialogResult chosen;
    for (const std::string& name : names) {
      const std::string path = TestTrace(name);
      if (path.empty()) return nullptr;
      chosen.paths.push_back(path);
    }
    chosen.path = chosen.paths.front();
    // Queued before the command starts, since the command asks for the files while it runs.
    prompts.fileAnswers.push_back(chosen);
    StartTraceBrowser();
    return Views().browseDlg;
  }
  // The temporary project is recognised by its label, and having no active project counts as not
  // browsing.
  bool InBrowseProject() const {
    CProject* p = app->GetActiveProject();
    return p && p->label == LoadStr(IDS_BROWSE_PROJECT);
  }
};

} // namespace

TEST_F(BrowseTest, StepsThroughTheChosenFilesInSortedOrder) {
  StartViews();
  // Three names with one repeated give two paths. Sorting puts hp-e6000 first although it was
  // chosen second, so the walk starts there with Previous off.
  CTraceBrowseDlg* dlg = Browse({"noyes-ofl280-1550.sor", "hp-e6000-rev1.sor", "noyes-ofl280-1550.sor"});
  if (!dlg) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  EXPECT_EQ(dlg->PathCount(), 2);
  EXPECT_TRUE(app->m_bBrowseMode);
  EXPECT_EQ(app->m_bTraceBrowserOpen, 1);
  EXPECT_TRUE(InBrowseProject());
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->path, TestTrace("hp-e6000-rev1.sor"));
  EXPECT_FALSE(dlg->PreviousButton()->isEnabled());
  EXPECT_TRUE(dlg->NextButton()->isEnabled());

  dlg->OnNext();
  ASSERT_NE(Current(), nullptr);
  EXPECT_EQ(Current()->path, TestTrace("noyes-ofl280-1550.sor"));
  // A step replaces the trace: the views and the temporary project hold one file at a time, not
  // the files walked through so far.
  EXPECT_EQ(Graph()->GetTraceFileCount(), 1);
  EXPECT_EQ(Table()->GetTraceFileCount(), 1);
  EXPECT_EQ(app->GetActiveProject()->files.size(), 1u);
  EXPECT_FALSE(dlg->NextButton()->isEnabled());
  EXPECT_TRUE(dlg->PreviousButton()->isEnabled());

  dlg->OnPrevious();
  EXPECT_EQ(Current()->path, TestTrace("hp-e6000-rev1.sor"));

  dlg->reject();  // Close
  EXPECT_FALSE(app->m_bBrowseMode);
  EXPECT_EQ(app->m_bTraceBrowserOpen, 0);
  EXPECT_FALSE(InBrowseProject());
  EXPECT_EQ(Graph()->GetTraceFileCount(), 0);
  // The dialog pointer is checked after pending events have run, while the mode flags above must
  // be right as soon as the dialog is closed.
  Pump(20);
  EXPECT_EQ(Views().browseDlg, nullptr);
}

TEST_F(BrowseTest, CancellingTheSaveQuestionKeepsTheTrace) {
  StartViews();
  CTraceBrowseDlg* dlg = Browse({"noyes-ofl280-1550.sor", "hp-e6000-rev1.sor"});
  if (!dlg) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  CKLFile* shown = Current();
  ASSERT_NE(shown, nullptr);
  shown->SetModified(true);
  // Taken in order: the first step is cancelled and stays on index 0, the second declines to save
  // and moves on to index 1.
  prompts.boxAnswers = {IDCANCEL, IDNO};
  dlg->OnNext();
  EXPECT_EQ(prompts.boxes.back().stringId, 302);
  EXPECT_EQ(Current(), shown);
  EXPECT_EQ(dlg->CurrentIndex(), 0);
  dlg->OnNext();
  EXPECT_EQ(dlg->CurrentIndex(), 1);
  dlg->reject();  // Close
}

TEST_F(BrowseTest, OneFileLeavesBothStepButtonsOff) {
  StartViews();
  CTraceBrowseDlg* dlg = Browse({"noyes-ofl280-1550.sor"});
  if (!dlg) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  EXPECT_FALSE(dlg->NextButton()->isEnabled());
  EXPECT_FALSE(dlg->PreviousButton()->isEnabled());
  // While it is open the command does not open a second one.
  StartTraceBrowser();
  // The count of file dialogs is still the one from Browse, so the second command ended before
  // asking for files.
  EXPECT_TRUE(prompts.fileDialogs.size() == 1u);
  dlg->reject();  // Close
}
