// The new-project command in the running program: the wizard's project becomes the active
// project, joins the recent list, and a cancelled wizard changes nothing.
#include "tests/app/AppFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <type_traits>

#include "model/KLFile.h"
#include "model/Project.h"
#include "widgets/DialogUtil.h"
#include "projects/dialogs/PrefPages.h"
#include "widgets/PropertySheet.h"
#include "projects/view/ProjectView.h"
#include "projects/dialogs/WizardPages.h"
#include "model/AppContext.h"
#include "base/CommandIds.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "app/MainFrame.h"

using namespace kalviro;
namespace fs = std::filesystem;

namespace {

// Runs action on the sheet once it is up.
template <class Sheet = CWizardSheet>
void OnWizard(std::type_identity_t<std::function<void(Sheet*)>> action) {
  // Must be called before the command is executed: Execute blocks while the modal sheet is up, so
  // the action has to come from a timer running in that inner event loop. The type_identity_t
  // parameter keeps Sheet from being deduced from the lambda, so it comes from the default or from
  // the explicit argument.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    // The cast gives null while no modal widget is up or when it is of another class, and the next
    // tick, 10 ms later, tries again.
    if (auto* sheet = qobject_cast<Sheet*>(QApplication::activeModalWidget())) {
      // Stops before the action runs, because the action can enter an event loop of its own, where
      // another tick would start it a second time. The timer is released with deleteLater since
      // its own signal is still being delivered.
      timer->stop();
      timer->deleteLater();
      action(sheet);
    }
  });
  timer->start();
}

// Each test starts the application, arms OnWizard and then executes a command through the main
// frame's router. Execute returns after the sheet has closed, so the checks below it see the final
// state.
class NewProjectCommand : public AppFixture {};

TEST_F(NewProjectCommand, TheBuiltProjectBecomesActive) {
  const std::string trace = SampleTrace();
  if (trace.empty()) GTEST_SKIP() << "no test trace";
  ASSERT_TRUE(Start());
  dismisser.reset();
  const std::string dir = Folder().toStdString() + "/Obra";
  profile().WriteString("ProjWizard", "LastDir", dir);
  profile().WriteString("ProjWizard", "ProjectName", "Obra");
  // With 1, Next leads from the first page to the manual assignment page.
  profile().WriteInt("ProjWizard", "AssignmentType", 1);
  // Kept for comparison: a wizard that built nothing could leave this project active, and a null
  // check alone would not notice.
  CProject* before = AppContext::Get().activeProject;
  // Capturing by reference works because the action runs inside Execute, while the locals of this
  // test are still alive.
  OnWizard<>([&](CWizardSheet* sheet) {
    sheet->PressButton(PSBTN_NEXT);
    auto* manual = dynamic_cast<CProjectWizardPage2_Manual*>(sheet->GetActivePage());
    ASSERT_NE(manual, nullptr);
    // No folder is named in the call, so the one selected in the folder list counts: the first
    // entry goes to A and, after the selection moves to index 1, the second goes to B.
    manual->AddAssignment(trace, -1, "", -1);
    manual->FolderList()->setCurrentIndex(1);
    manual->AddAssignment(trace, -1, "", -1);
    sheet->PressButton(PSBTN_FINISH);
  });
  app->MainFrame()->Router().Execute(cmd::kNewProjectWizard);
  CProject* project = AppContext::Get().activeProject;
  ASSERT_NE(project, nullptr);
  ASSERT_NE(project, before);
  EXPECT_EQ(project->label, "Obra");
  EXPECT_EQ(project->filePath, dir + "/Obra.prv");
  EXPECT_TRUE(fs::exists(project->filePath));
  ASSERT_EQ(project->files.size(), 2u);
  EXPECT_EQ(project->files[0]->location, "A");
  EXPECT_EQ(project->files[1]->location, "B");
  // Compares pointers: the template for A is the project's first file itself, not a copy of it.
  EXPECT_EQ(project->templateA, project->files[0]);
  // The newest project stands at the front of the recent list.
  EXPECT_EQ(app->RecentProjects()[0], QString::fromStdString(project->filePath));
}

// A custom folder the user names "TwoWay" (Enter in the name field adds it), the project name
// of the project information, and damaged project files handed over as the command line does.
TEST_F(NewProjectCommand, ProjectKeepsEveryNameTheUserTyped) {
  const std::string trace = SampleTrace();
  if (trace.empty()) GTEST_SKIP() << "no test trace";
  ASSERT_TRUE(Start());
  dismisser.reset();
  const std::string dir = Folder().toStdString() + "/Rota";
  profile().WriteString("ProjWizard", "LastDir", dir);
  profile().WriteString("ProjWizard", "ProjectName", "Rota");
  profile().WriteInt("ProjWizard", "AssignmentType", 1);
  // Puts the page for custom folders between the first page and the manual one, so this test
  // presses Next twice before it assigns files.
  profile().WriteInt("ProjWizard", "CustomDirs", 1);
  std::vector<std::string> chosen;
  OnWizard<>([&](CWizardSheet* sheet) {
    sheet->PressButton(PSBTN_NEXT);
    auto* folders = dynamic_cast<CProjectWizardPageFolders*>(sheet->GetActivePage());
    ASSERT_NE(folders, nullptr);
    auto* name = Ctl<QLineEdit>(folders, 4297);
    name->setFocus();
    name->setText("TwoWay");
    // Return in a dialog normally presses the default button, so the page must take the key itself
    // to add the folder.
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_EQ(sheet->GetActivePage(), folders) << "Enter adds the folder, the wizard stays";
    // Copied while the sheet is still up and checked after Execute has returned.
    chosen = folders->ChosenNames();
    sheet->PressButton(PSBTN_NEXT);
    auto* manual = dynamic_cast<CProjectWizardPage2_Manual*>(sheet->GetActivePage());
    ASSERT_NE(manual, nullptr);
    manual->AddAssignment(trace, -1, "", -1);
    // findText gives -1 for a missing name, which would clear the selection; the location check
    // further down then shows whether the folder was found.
    manual->FolderList()->setCurrentIndex(manual->FolderList()->findText("_TwoWay"));
    manual->AddAssignment(trace, -1, "", -1);
    sheet->PressButton(PSBTN_FINISH);
  });
  prompts.boxAnswers.assign(4, IDYES);
  app->MainFrame()->Router().Execute(cmd::kNewProjectWizard);
  // A name the project file would read back as the two-way results folder is kept apart.
  EXPECT_EQ(chosen, std::vector<std::string>{"_TwoWay"});
  CProject* project = AppContext::Get().activeProject;
  ASSERT_NE(project, nullptr);
  ASSERT_EQ(project->files.size(), 2u);
  EXPECT_EQ(project->files[1]->location, "_TwoWay");
  // Differs from the label "Rota" and holds a dash outside ASCII, so the reopened file must bring
  // back both the separate field and its encoding.
  project->info.ProjectName = "Rota Sul – trecho 2";
  ASSERT_TRUE(project->Save(""));
  // A copy, because the project is not to be touched again once the close command has run.
  const std::string path = project->filePath;
  app->MainFrame()->Router().Execute(cmd::kCloseProject);

  // Drops the boxes of the wizard run, so the check for an empty list below speaks for the opening
  // alone.
  prompts.boxes.clear();
  prompts.fileAnswers.push_back(FileDialogResult{path});
  app->MainFrame()->Router().Execute(cmd::kOpenProject);
  CProject* again = AppContext::Get().activeProject;
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->filePath, path);
  EXPECT_EQ(again->info.ProjectName, "Rota Sul – trecho 2");
  // The typed name must come back as a folder of its own, and no "AB" entry may appear in its
  // place.
  EXPECT_EQ(again->folderTables[0].count("_TwoWay"), 1u);
  EXPECT_EQ(again->folderTables[0].count("AB"), 0u);
  ASSERT_EQ(again->files.size(), 2u);
  EXPECT_EQ(again->files[1]->location, "_TwoWay");
  EXPECT_FALSE(again->IsModified()) << "opening is no change";
  // front() is evaluated only when the check fails, and then there is a box to read.
  EXPECT_TRUE(prompts.boxes.empty()) << prompts.boxes.front().text;

  // Damaged files handed over (the command line's road): the user is told.
  const std::string utf16("\xFF\xFE[\0O\0r\0v\0", 10);
  // The byte strings carry explicit lengths because they contain zeros, at which a plain C string
  // would end: 12 bytes for the binary case and 10 for the UTF-16 one, which is a two-byte mark
  // and four characters.
  const std::pair<const char*, std::string> damaged[] = {
      {"/vazio.prv", ""}, {"/binario.prv", std::string("\x00\x01\x02\xFF garbage", 12)},
      {"/utf16.prv", utf16}};
  for (const auto& [name, bytes] : damaged) {
    const std::string file = Folder().toStdString() + name;
    // Binary mode keeps the bytes as they are on every platform, and the temporary stream is
    // closed before the file is opened below.
    std::ofstream(file, std::ios::binary) << bytes;
    // Cleared in each round, so that exactly one box per damaged file can be required.
    prompts.boxes.clear();
    app->OpenDocumentFile(file);
    ASSERT_EQ(prompts.boxes.size(), 1u) << name;
    EXPECT_EQ(prompts.boxes[0].text, Format(LoadStr(IDS_PROJECT_DAMAGED).c_str(), file.c_str()));
    // A failed opening must leave the project opened before it active.
    EXPECT_EQ(AppContext::Get().activeProject, again);
  }
}

// Compares the active project by pointer and the open ones by number, so a project that was added
// but not activated would be noticed too.
TEST_F(NewProjectCommand, CancelChangesNothing) {
  ASSERT_TRUE(Start());
  dismisser.reset();
  CProject* before = AppContext::Get().activeProject;
  const size_t open = AppContext::Get().openProjects.size();
  OnWizard<>([](CWizardSheet* sheet) { sheet->PressButton(PSBTN_CANCEL); });
  app->MainFrame()->Router().Execute(cmd::kNewProjectWizard);
  EXPECT_EQ(AppContext::Get().activeProject, before);
  EXPECT_EQ(AppContext::Get().openProjects.size(), open);
}

TEST_F(NewProjectCommand, PreferencesReachTheProjectView) {
  ASSERT_TRUE(Start());
  dismisser.reset();
  auto* view = dynamic_cast<CProjectView*>(app->ProjectView());
  ASSERT_NE(view, nullptr);
  // Remembered because the click below toggles the box; the test then holds whichever way the
  // option was set at the start.
  const bool openLast = view->AutoOpenLastProject();
  // The preferences are a CPropertySheet, so the type is given explicitly in place of the wizard
  // default.
  OnWizard<CPropertySheet>([&](CPropertySheet* sheet) {
    ASSERT_EQ(sheet->GetPageCount(), 9);
    // Pages count from 0, so this is the third of the nine.
    ASSERT_TRUE(sheet->SetActivePage(2));
    auto* page = dynamic_cast<CPrefProj*>(sheet->GetActivePage());
    ASSERT_NE(page, nullptr);
    Ctl<QCheckBox>(page, 4544)->click();
    sheet->PressButton(PSBTN_OK);
  });
  app->MainFrame()->Router().Execute(cmd::kPreferences);
  EXPECT_NE(view->AutoOpenLastProject(), openLast);
}

}  // namespace
