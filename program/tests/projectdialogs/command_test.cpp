// The new-project command in the running program: the wizard's project becomes the active
// project, joins the recent list, and a cancelled wizard changes nothing.
#include "tests/app/AppFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTimer>

#include <filesystem>
#include <type_traits>

#include "projects/KLFile.h"
#include "projects/Project.h"
#include "projects/dialogs/DialogUtil.h"
#include "projects/dialogs/PrefPages.h"
#include "projects/dialogs/PropertySheet.h"
#include "projects/view/ProjectView.h"
#include "projects/dialogs/WizardPages.h"
#include "projects/AppContext.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"

using namespace kalviro;
namespace fs = std::filesystem;

namespace {

// Runs action on the sheet once it is up.
template <class Sheet = CWizardSheet>
void OnWizard(std::type_identity_t<std::function<void(Sheet*)>> action) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (auto* sheet = qobject_cast<Sheet*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      action(sheet);
    }
  });
  timer->start();
}

class NewProjectCommand : public AppFixture {};

TEST_F(NewProjectCommand, TheBuiltProjectBecomesActive) {
  const std::string trace = SampleTrace();
  if (trace.empty()) GTEST_SKIP() << "no test trace";
  ASSERT_TRUE(Start());
  dismisser.reset();
  const std::string dir = Folder().toStdString() + "/Obra";
  profile().WriteString("ProjWizard", "LastDir", dir);
  profile().WriteString("ProjWizard", "ProjectName", "Obra");
  profile().WriteInt("ProjWizard", "AssignmentType", 1);
  CProject* before = AppContext::Get().activeProject;
  OnWizard<>([&](CWizardSheet* sheet) {
    sheet->PressButton(PSBTN_NEXT);
    auto* manual = dynamic_cast<CProjectWizardPage2_Manual*>(sheet->GetActivePage());
    ASSERT_NE(manual, nullptr);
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
  EXPECT_EQ(project->templateA, project->files[0]);
  EXPECT_EQ(app->RecentProjects()[0], QString::fromStdString(project->filePath));
}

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
  const bool openLast = view->AutoOpenLastProject();
  OnWizard<CPropertySheet>([&](CPropertySheet* sheet) {
    ASSERT_EQ(sheet->GetPageCount(), 6);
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
