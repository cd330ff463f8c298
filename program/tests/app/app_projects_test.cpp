// Open projects, the current trace and the recent lists.
#include <QFile>

#include "tests/app/AppFixture.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "app/OtdrDoc.h"
#include "viewbase/ViewBase.h"

using namespace kalviro;

namespace {

// Opens, switches and closes projects through the app and the main frame's commands, and checks
// the list of open projects, the active one and the recent lists after each step. The open
// projects live in the shared AppContext, which OpenCount reads, while the active project and the
// recent lists are asked of app. SavedProject writes a file to open and can run before or after
// Start(). Profile entries and command line arguments must be in place before Start(), which takes
// them in.
class AppProjects : public AppFixture {
 protected:
  // A saved project file with the given label.
  std::string SavedProject(const std::string& name) {
    // The name goes into the file name alone; the project written there keeps its defaults.
    const std::string path = Folder().toStdString() + "/" + name + ".prv";
    CProject p;
    p.SetDefaults();
    EXPECT_TRUE(p.Save(path));
    return path;
  }
  size_t OpenCount() const { return AppContext::Get().openProjects.size(); }
};

}  // namespace

TEST_F(AppProjects, LookUpByIndexAndPath) {
  ASSERT_TRUE(Start());
  EXPECT_EQ(app->GetOpenProject(-1), nullptr);
  // One project is open after the start, so 0 is the only valid index; -1 and 1 lie just outside
  // and give null instead of failing.
  EXPECT_EQ(app->GetOpenProject(1), nullptr);
  EXPECT_EQ(app->GetOpenProject(0), app->GetActiveProject());
  const std::string path = SavedProject("Rota");
  ASSERT_TRUE(app->OpenProject(path));
  // The whole path is put in capitals, folders included, so the lookup must ignore case throughout
  // and cannot depend on a file of that exact name existing.
  QString other = QString::fromStdString(path).toUpper();
  EXPECT_EQ(app->FindOpenProject(other.toStdString()), app->GetActiveProject());
}

TEST_F(AppProjects, OpeningAProjectReplacesTheUnsavedStartProjectOnly) {
  ASSERT_TRUE(Start());
  CProject* start = app->GetActiveProject();
  const std::string a = SavedProject("A"), b = SavedProject("B");
  ASSERT_TRUE(app->OpenProject(a));
  EXPECT_EQ(OpenCount(), 1u);
  // The start project was dropped from the list, so its old pointer is only compared here, not
  // followed.
  EXPECT_NE(app->GetActiveProject(), start);
  EXPECT_EQ(app->GetActiveProject()->filePath, a);
  EXPECT_EQ(app->RecentProjects()[0].toStdString(), a);

  ASSERT_TRUE(app->OpenProject(b));  // a saved project stays open
  EXPECT_EQ(OpenCount(), 2u);
  CProject* pb = app->GetActiveProject();
  // The same file again, its name in other letters: no second copy; it becomes active.
  ASSERT_TRUE(app->OpenProject(QString::fromStdString(a).toUpper().toStdString()));
  EXPECT_EQ(OpenCount(), 2u);
  EXPECT_EQ(app->GetActiveProject()->filePath, a);

  // Closing a project that is not active keeps the active one.
  CProject* pa = app->GetActiveProject();
  EXPECT_TRUE(app->CloseProject(pb));
  EXPECT_EQ(app->GetActiveProject(), pa);
  // Closing the last one leaves a new empty default project.
  EXPECT_TRUE(app->CloseProject(pa));
  // The list does not stay empty: closing the last project puts a fresh one in its place, so
  // GetActiveProject() can be used right after.
  ASSERT_EQ(OpenCount(), 1u);
  EXPECT_TRUE(app->GetActiveProject()->filePath.empty());
  EXPECT_EQ(app->GetActiveProject()->label, LoadStr(IDS_DEFAULT_PROJECT));
  EXPECT_FALSE(app->CloseProject(nullptr));
}

TEST_F(AppProjects, ProjectCommandsOfTheMainFrame) {
  ASSERT_TRUE(Start());
  otdr::ui::CommandRouter& r = app->MainFrame()->Router();
  const std::string path = SavedProject("Cabo");
  // The answer is queued before the command runs, because the file dialog is answered from this
  // list while Execute is still working.
  prompts.fileAnswers.push_back(FileDialogResult{path, 1});
  r.Execute(cmd::kOpenProject);
  ASSERT_EQ(prompts.fileDialogs.size(), 1u);
  EXPECT_EQ(prompts.fileDialogs[0].filter, "Project Files (*.prv)|*.prv|All files (*.*)|*.*||");
  EXPECT_EQ(app->GetActiveProject()->filePath, path);
  r.Execute(cmd::kNewProject);
  // The active project has a file, so the new one is added beside it rather than replacing it: 1 +
  // 1 = 2. Closing the new one makes the remaining project active again.
  EXPECT_EQ(OpenCount(), 2u);
  EXPECT_TRUE(app->GetActiveProject()->filePath.empty());
  r.Execute(cmd::kCloseProject);
  EXPECT_EQ(OpenCount(), 1u);
  EXPECT_EQ(app->GetActiveProject()->filePath, path);
}

TEST_F(AppProjects, RecentEntriesWhoseFileIsGoneAreDropped) {
  // Written before Start(), as the recent lists are filled from the profile when the program
  // starts.
  profile().WriteString("Recent File List", "File1", (Folder() + "/gone.sor").toStdString());
  profile().WriteString("Recent Project List", "File1", (Folder() + "/gone.prv").toStdString());
  ASSERT_TRUE(Start());
  ASSERT_EQ(app->RecentFiles().Count(), 1);
  otdr::ui::CommandRouter& r = app->MainFrame()->Router();
  EXPECT_TRUE(r.Update(cmd::kRecentFileFirst).enabled());
  // The entry is offered although its file is gone; choosing it is what finds that out and removes
  // it, without a message box.
  r.Execute(cmd::kRecentFileFirst);
  EXPECT_EQ(app->RecentFiles().Count(), 0);
  EXPECT_FALSE(r.Update(cmd::kRecentFileFirst).enabled());
  r.Execute(cmd::kRecentProjectFirst);
  EXPECT_EQ(app->RecentProjects().Count(), 0);
  EXPECT_TRUE(app->GetActiveProject()->files.empty());
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(AppProjects, ATraceGivenOnTheCommandLineOpensIntoTheFirstProject) {
  const std::string trace = SampleTrace();
  if (trace.empty()) GTEST_SKIP() << "no trace files in " << OTDR_TESTDATA_DIR;
  ASSERT_TRUE(Start({QString::fromStdString(trace)}));
  CProject* p = app->GetActiveProject();
  // This must stop the test on failure, since files[0] is read next.
  ASSERT_EQ(p->files.size(), 1u) << "the trace library cannot load " << trace;
  CKLFile* f = p->files[0];
  EXPECT_EQ(f->path, trace);
  EXPECT_EQ(f->location, "A");
  EXPECT_EQ(f->fibre, 1);
  EXPECT_EQ(f->moduleKind, kModuleOtdr);
  EXPECT_EQ(app->GetCurrentTrace(), f);
  EXPECT_EQ(app->RecentFiles()[0].toStdString(), trace);
  EXPECT_TRUE(app->m_pDoc->GetTitle().contains(QString::fromStdString(f->label)));

  // The recent file is shown again, not loaded a second time; in other letters it is another
  // file.
  app->OpenRecentFile(0);
  // Still one file: the recent path equals that of the loaded trace, so no second copy joins the
  // project.
  EXPECT_EQ(p->files.size(), 1u);
  otdr::ui::CommandRouter& r = app->MainFrame()->Router();
  EXPECT_TRUE(r.Update(cmd::kFileSave).enabled());
  EXPECT_TRUE(r.Update(cmd::kFileSaveAll).enabled());
}
