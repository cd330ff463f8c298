// The new-project wizard with automatic assignment: the page, its directory list and the
// assignment of real trace files found by the file mask.
#include "tests/projectdialogs/DialogsFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <fstream>

#include "model/KLFile.h"
#include "model/Project.h"
#include "widgets/DialogUtil.h"
#include "projects/dialogs/NewProject.h"
#include "projects/dialogs/WizardPages.h"
#include "model/AppContext.h"
#include "base/PathUtil.h"
#include "base/Profile.h"

using namespace kalviro;
namespace fs = std::filesystem;

namespace {

// Puts the wizard's starting state into the profile before each test. The wizard is built later,
// inside the test bodies, so it finds the folder, the name and the kind of assignment already
// stored.
class AutoWizardTest : public DialogsTest {
 protected:
  using Wizard = WizardOnSheet;
  void SetUp() override {
    DialogsTest::SetUp();
    // This folder becomes the project folder itself: the built files are expected below Proj/Auto,
    // with no further level for the project name.
    Profile::App().WriteString("ProjWizard", "LastDir", Work() + "/Proj/Auto");
    Profile::App().WriteString("ProjWizard", "ProjectName", "Auto");
    // With 0, Next on the first page leads to the automatic page. The command tests write 1 and
    // land on the manual page instead.
    Profile::App().WriteInt("ProjWizard", "AssignmentType", 0);
    fs::create_directories(Work() + "/Proj");
  }
};

// Follows one run from the mask to the built project. Under the default mask the first letter of a
// name gives the direction and the digits of the extension give the fibre, so AOTDR0001.002 is
// fibre 2 seen from A.
TEST_F(AutoWizardTest, FileMaskAssignmentOfRealTraces) {
  const std::string hp = Trace("hp-e6000-rev1.sor"), wt = Trace("wavetek-mts5100-je.sor"),
                    an = Trace("anritsu-mt9085.sor");
  if (hp.empty() || wt.empty() || an.empty()) GTEST_SKIP() << "test traces missing";
  CopyAs(hp, "src/AOTDR0001.001");
  CopyAs(wt, "src/BOTDR0001.001");
  CopyAs(an, "src/AOTDR0001.002");
  CopyAs(an, "src/COTDR0001.003");      // fails the mask test
  CopyAs(hp, "src/sub/BOTDR0002.002");  // found only with sub-folders
  CopyAs(wt, "src/AOTDR0001.007");      // counts for the fibre number
  // The name fits the mask with fibre 9, so it raises the highest number although the content
  // cannot be loaded. The temporary stream closes at the end of the statement, so the file is
  // complete before the wizard scans the folder.
  std::ofstream(Work() + "/src/AOTDR0009.009") << "not a trace";  // highest number, no trace
  // Must be set before the wizard is built, as the automatic page shows these two settings in its
  // folder edit and its sub-folder box.
  GetProjectViewSettings().startDirectory = Work() + "/src";
  GetProjectViewSettings().useSubfolders = true;
  fs::create_directories(Work() + "/Proj");

  Wizard w;
  w.sheet.PressButton(PSBTN_NEXT);
  ASSERT_EQ(w.sheet.GetActivePage()->DialogId(), CProjectWizardPage2_Auto::kId);
  CProjectWizardPage2_Auto& a = w.autoPage;
  EXPECT_EQ(Ctl<QLineEdit>(&a, 4339)->text().toStdString(), Work() + "/src");
  EXPECT_TRUE(Ctl<QCheckBox>(&a, 4338)->isChecked());
  // The default mask gives "A" for the direction sign, "TraceDat" for eight free characters and
  // "003" for three digits.
  EXPECT_EQ(a.ExampleText(), "ATraceDat.003");
  // Directories first, then files, each by name.
  QListWidget* list = a.DirList();
  // A hard stop, because item() returns null past the end and the lines below dereference it.
  ASSERT_GE(list->count(), 4);
  EXPECT_EQ(list->item(0)->text(), ".");
  EXPECT_EQ(list->item(1)->text(), "..");
  EXPECT_EQ(list->item(2)->text(), "sub");
  EXPECT_EQ(list->item(3)->text(), "AOTDR0001.001");
  Picture(&w.sheet, "wizard_automatic_assignment");
  w.sheet.PressButton(PSBTN_FINISH);
  ASSERT_EQ(w.sheet.Result(), IDOK);
  EXPECT_EQ(Profile::App().GetString("ProjectView", "AutoCreateDirA", ""), "A");

  // The answers have to be queued before the build, which asks while it loads the traces.
  prompts.boxAnswers.assign(10, IDYES);  // load traces whose checksum is wrong
  // The build reads its input from the page objects after the sheet has closed, so the wizard must
  // stay alive until here. The unique_ptr takes over the new project.
  std::unique_ptr<CProject> p(BuildNewProject(w.first, w.folders, w.manual, w.autoPage));
  ASSERT_NE(p, nullptr);
  // The highest number counts the file that is not a trace.
  EXPECT_EQ(p->totalFibers, 9);
  ASSERT_FALSE(prompts.boxes.empty());
  // Five are left of the seven files: COTDR0001.003 fails the mask and AOTDR0009.009 is no trace.
  EXPECT_EQ(prompts.boxes[0].text, "5 arquivos foram encontrados como resultado da máscara de arquivo.");
  ASSERT_EQ(p->files.size(), 5u);
  // Keyed by file name, which works because the five names differ; equal names would overwrite
  // each other here.
  std::map<std::string, std::pair<std::string, int>> got;
  for (const CKLFile* f : p->files) {
    got[f->label] = {f->location, f->fibre};
    EXPECT_TRUE(f->IsLoaded()) << f->label;
    // The files lie in the folder of their direction. The source sub-folder is not carried over:
    // src/sub/BOTDR0002.002 ends up directly in Medido/B.
    EXPECT_EQ(f->path, Work() + "/Proj/Auto/OTDR/Medido/" + f->location + "/" + f->label);
  }
  EXPECT_EQ(got["AOTDR0001.001"], (std::pair<std::string, int>{"A", 1}));
  EXPECT_EQ(got["BOTDR0001.001"], (std::pair<std::string, int>{"B", 1}));
  EXPECT_EQ(got["AOTDR0001.002"], (std::pair<std::string, int>{"A", 2}));
  EXPECT_EQ(got["BOTDR0002.002"], (std::pair<std::string, int>{"B", 2}));
  EXPECT_EQ(got["AOTDR0001.007"], (std::pair<std::string, int>{"A", 7}));
  // Uses count() because operator[] would insert the missing name.
  EXPECT_EQ(got.count("COTDR0001.003"), 0u);
  EXPECT_TRUE(fs::is_directory(Work() + "/Proj/Auto/OTDR/Medido/B"));
  EXPECT_EQ(GetProjectViewSettings().startDirectory, Work() + "/src");
}

// Drives the scan and the assignment directly on a manual page that belongs to no sheet.
TEST_F(AutoWizardTest, FibresAboveTheCountAreSkippedAndSubFoldersNeedTheOption) {
  const std::string hp = Trace("hp-e6000-rev1.sor");
  if (hp.empty()) GTEST_SKIP() << "test trace missing";
  CopyAs(hp, "src2/AOTDR0001.003");
  CopyAs(hp, "src2/AOTDR0001.005");
  CopyAs(hp, "src2/deep/AOTDR0001.001");
  CProjectWizardPage2_Manual m;
  // The result is the highest fibre number, 5 from AOTDR0001.005, not the number of files. The
  // path works with and without a closing slash, and the file in "deep" has number 1 and so does
  // not raise the result.
  EXPECT_EQ(m.ScanDirectory(Work() + "/src2/", false), 5);
  EXPECT_EQ(m.ScanDirectory(Work() + "/src2", true), 5);
  // With a limit of 4 the file for fibre 5 is passed over and fibre 3 is left. LastAssigned is an
  // index, so 0 means one entry.
  m.AutoAssign(Work() + "/src2/", false, 4, "A", "B");
  EXPECT_EQ(m.LastAssigned, 0);
  EXPECT_EQ(m.Assignments[0].Fiber, 3);
  EXPECT_EQ(m.Assignments[0].Folder, "A");
  EXPECT_EQ(m.Assignments[0].ModuleKind, 0);
  m.AutoAssign(Work() + "/src2", true, 4, "A", "B");
  // Entry 0 is from the first run; the second run appends fibre 3 again as entry 1 and the file
  // from "deep" as entry 2. Repeated files are not merged.
  EXPECT_EQ(m.LastAssigned, 2);  // entries of the earlier run stay and count
  EXPECT_EQ(FileNameOf(m.Assignments[2].SourcePath), "AOTDR0001.001");
  // The value 6 comes back for a file that does not exist, and a real trace must give something
  // else.
  EXPECT_EQ(CProjectWizardPage2_Manual::ProbeTraceKind(Work() + "/nothing.sor"), 6);
  EXPECT_NE(CProjectWizardPage2_Manual::ProbeTraceKind(hp), 6);
}

TEST_F(AutoWizardTest, PageControls) {
  fs::create_directories(Work() + "/tree/Sub");
  GetProjectViewSettings().startDirectory = Work() + "/tree/Sub";
  Wizard w;
  w.sheet.PressButton(PSBTN_NEXT);
  ASSERT_EQ(w.sheet.GetActivePage()->DialogId(), CProjectWizardPage2_Auto::kId);
  CProjectWizardPage2_Auto& a = w.autoPage;
  // "..": up one folder; a folder: into it.
  a.OpenEntry("..");
  EXPECT_EQ(a.SourceDir, Work() + "/tree");
  a.OpenEntry("Sub");
  EXPECT_EQ(a.SourceDir, Work() + "/tree/Sub");
  a.OpenEntry(".");
  EXPECT_EQ(a.SourceDir, Work() + "/tree/Sub");
  // From here on the path is plain text in Windows form. The ".." entry is put into the list by
  // hand before each step, so the result does not depend on a real folder.
  a.SourceDir = "C:\\Proj\\Sub";
  a.DirEntries.RemoveAll(true);
  auto* dots = new DirectoryEntry;
  dots->EntryName = "..";
  dots->IsDirectory = 1;
  a.DirEntries.Add(dots);
  a.OpenEntry("..");
  EXPECT_EQ(a.SourceDir, "C:\\Proj");
  a.DirEntries.Add([] { auto* e = new DirectoryEntry; e->EntryName = ".."; e->IsDirectory = 1; return e; }());
  a.OpenEntry("..");
  // The root keeps its backslash, since "C:" alone would mean the current folder of that drive.
  EXPECT_EQ(a.SourceDir, "C:\\");
  // Browse.
  a.SourceDir = Work() + "/tree/Sub/";
  // The answer must be waiting before the click, which asks for the folder at once. The start
  // folder is handed over without the closing slash of SourceDir.
  browseAnswers = {Work() + "/tree"};
  Ctl<QPushButton>(&a, 1055)->click();
  EXPECT_EQ(a.SourceDir, Work() + "/tree");
  EXPECT_EQ(browsed.back().second, Work() + "/tree/Sub");
  // The mask edit and its example; "Padrão" restores the defaults.
  Ctl<QLineEdit>(&a, 4329)->setText(">>%%.sor");
  // The edit holds both masks in one text, split at the dot. In the example the number follows the
  // length of the digit run: two signs give 02, three give 003.
  EXPECT_EQ(a.NameMask, ">>%%");
  EXPECT_EQ(a.ExtMask, "sor");
  EXPECT_EQ(a.ExampleText(), "B02.sor");
  Ctl<QPushButton>(&a, 4562)->click();
  EXPECT_EQ(a.ExampleText(), "ATraceDat.003");
  // The same identifier for A and B is refused.
  Ctl<QLineEdit>(&a, 4564)->setText("a");
  w.sheet.PressButton(PSBTN_FINISH);
  EXPECT_EQ(prompts.boxes.back().stringId, 66);
  EXPECT_EQ(prompts.boxes.back().helpId, 200016);
  EXPECT_TRUE(w.sheet.isVisible());
  // Back goes to the first page without custom folders.
  w.sheet.PressButton(PSBTN_BACK);
  EXPECT_EQ(w.sheet.GetActivePage()->DialogId(), CProjectWizardPage1::kId);
}

}  // namespace
