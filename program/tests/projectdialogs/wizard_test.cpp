// The new-project wizard by hand: first page, custom folders, manual assignment of real trace
// files through the trace file dialog, and the project the command builds from them.
#include "tests/projectdialogs/DialogsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "model/KLFile.h"
#include "model/Project.h"
#include "widgets/DialogUtil.h"
#include "projects/dialogs/NewProject.h"
#include "projects/dialogs/SorFileDlg.h"
#include "projects/dialogs/WizardPages.h"
#include "model/AppContext.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/StringTable.h"

using namespace kalviro;
namespace fs = std::filesystem;

namespace {

// Runs the new-project wizard the way a user would and then checks the project built from its
// pages. The first page leads to the automatic page or, for manual assignment, to the manual page,
// with the custom folders page in between when that is chosen. Finish leaves the values in the
// page objects, and BuildNewProject turns them into folders, copied traces and a saved project
// file. Profile values must be written before the wizard is constructed, and answers to prompts
// must be queued before the button that raises them. Some tests skip the sheet and fill the page
// objects directly.
class WizardTest : public DialogsTest {
 protected:
  struct Wizard : WizardOnSheet {
    QLineEdit* Name() { return Ctl<QLineEdit>(&first, 4297); }
    // This reads the control and not the page's ProjectDir, so a test sees what is displayed
    // before any page change.
    std::string Dir() { return Ctl<QLineEdit>(&first, 4296)->text().toStdString(); }
  };
  // The first page starts from these two values, so this has to be called before a Wizard is
  // constructed.
  void Remember(const std::string& dir, const std::string& name) {
    Profile::App().WriteString("ProjWizard", "LastDir", dir);
    Profile::App().WriteString("ProjWizard", "ProjectName", name);
  }
  // Adds the files (of one folder) on the manual page through the trace file dialog.
  void AddThroughDialog(CProjectWizardPage2_Manual& page, const std::vector<std::string>& paths) {
    // The paths are captured by value, so the handler has its own copy. It is queued before the
    // click below, since the click opens the dialog modally.
    OnNextModal([paths](QWidget* w) {
      auto* dlg = qobject_cast<CSorFileDlg*>(w);
      ASSERT_NE(dlg, nullptr);
      // Only the first path decides the folder, so the list must not be empty and all its files
      // must share that folder.
      dlg->SetFolder(FolderOf(paths.front()));
      std::string names;
      // Each name is quoted and followed by a space, the form in which the dialog takes several
      // files at once; the quotes keep a name with spaces in one piece.
      for (const std::string& p : paths) names += "\"" + FileNameOf(p) + "\" ";
      dlg->SetFileName(names);
      dlg->accept();
    });
    Ctl<QPushButton>(&page, 1055)->click();
  }
};

TEST_F(WizardTest, ANameTypedWithoutAFolderGoesToTheDataFolder) {
  // The data folder ends in a slash, so the expected results below append the name without adding
  // one.
  const std::string data = Work() + "/data/";
  Profile::App().WriteString("Global Settings", "DataDir", data);
  Remember("", "");
  Wizard w;
  EXPECT_EQ(w.Dir(), "");
  w.Name()->setFocus();
  // The name is typed key by key instead of set, so the page reacts as it does to a user and
  // rebuilds the folder on every change.
  QTest::keyClicks(w.Name(), "Rede");
  // Never the root folder: the program's data folder, then the name.
  EXPECT_EQ(w.Dir(), data + "Rede");
  QTest::keyClick(w.Name(), Qt::Key_Backspace);
  EXPECT_EQ(w.Dir(), data + "Red");
}

TEST_F(WizardTest, NameChangesRebuildTheFolder) {
  const std::string proj = Work() + "/Proj";
  // The last part of this folder is not the project name, so the first change appends the name to
  // it. Later changes replace the appended part: New Project1 becomes New Project1x and is not
  // added a second time.
  Remember(proj, "New Project");
  Wizard w;
  EXPECT_EQ(w.Dir(), proj);
  w.Name()->setFocus();
  // The caret goes to the end without selecting, so the typed characters extend the name instead
  // of replacing it.
  w.Name()->end(false);
  QTest::keyClicks(w.Name(), "1");
  EXPECT_EQ(w.Dir(), proj + "/New Project1");
  QTest::keyClicks(w.Name(), "x");
  EXPECT_EQ(w.Dir(), proj + "/New Project1x");
  // A colon is taken out of the name and the folder; the caret stays where it was.
  w.Name()->setCursorPosition(3);
  QTest::keyClicks(w.Name(), ":");
  EXPECT_EQ(w.first.ProjectName, "New Project1x");
  EXPECT_EQ(w.Name()->cursorPosition(), 3);
  EXPECT_EQ(w.Dir(), proj + "/New Project1x");
  Picture(&w.sheet, "wizard_first_page");
}

TEST_F(WizardTest, BundleSizeOutsideItsRangeIsPromptedButKept) {
  Remember(Work() + "/Proj", "P");
  fs::create_directories(Work() + "/Proj");
  Wizard w;
  // The bundle size edit belongs to this check box, which has to be on before a size is entered.
  Ctl<QCheckBox>(&w.first, 4308)->click();
  Ctl<QLineEdit>(&w.first, 4557)->setText("30");
  w.sheet.PressButton(PSBTN_NEXT);
  // The first box is checked because other prompts may follow it. The range error does not hold
  // the page: Next goes on to the automatic page and the member keeps 30.
  EXPECT_EQ(prompts.boxes.front().text, "Digite um número inteiro entre 1 e 24.");
  EXPECT_EQ(w.Active(), CProjectWizardPage2_Auto::kId);
  EXPECT_EQ(w.first.FibersPerBundle, 30);
}

TEST_F(WizardTest, ReplacingTheWholeName) {
  // Here the folder already ends in the project name, so a new name replaces that last part:
  // Proj/Old becomes Proj/N, not Proj/Old/N.
  Remember(Work() + "/Proj/Old", "Old");
  Wizard w;
  w.Name()->selectAll();
  QTest::keyClicks(w.Name(), "N");
  EXPECT_EQ(w.Dir(), Work() + "/Proj/N");
}

TEST_F(WizardTest, NextRefusesWhatIsMissing) {
  Remember("relative", "Test");
  {
    // The block destroys the wizard first, so the profile below is read after the wizard has gone.
    Wizard w;
    EXPECT_FALSE(w.sheet.Button(PSBTN_BACK)->isEnabled());
    w.sheet.PressButton(PSBTN_NEXT);
    ASSERT_EQ(prompts.boxes.size(), 1u);
    // The folder is not an absolute path, which gives prompt 79; once the name is deleted the
    // prompt is 78 instead.
    EXPECT_EQ(prompts.boxes.back().stringId, 79);
    EXPECT_EQ(prompts.boxes.back().helpId, 200101);
    w.Name()->selectAll();
    QTest::keyClick(w.Name(), Qt::Key_Delete);
    w.sheet.PressButton(PSBTN_NEXT);
    EXPECT_EQ(prompts.boxes.back().stringId, 78);
    EXPECT_EQ(w.Active(), CProjectWizardPage1::kId);
  }
  // The values are kept when the wizard is cancelled.
  EXPECT_EQ(Profile::App().GetString("ProjWizard", "ProjectName", "?"), "");
}

TEST_F(WizardTest, AnExistingProjectFileIsReplacedOnlyAfterYes) {
  const std::string dir = Work() + "/Proj/Test";
  fs::create_directories(dir);
  // The content does not matter; the prompt depends on a file with the project's name existing in
  // the folder.
  std::ofstream(dir + "/Test.prv") << "x";
  Remember(dir, "Test");
  Wizard w;
  Ctl<QRadioButton>(&w.first, 1014)->click();
  // The answer is queued before Next, because the question is raised and answered inside
  // PressButton. No keeps the first page, Yes moves on.
  prompts.boxAnswers = {IDNO};
  w.sheet.PressButton(PSBTN_NEXT);
  EXPECT_EQ(w.Active(), CProjectWizardPage1::kId);
  ASSERT_FALSE(prompts.boxes.empty());
  EXPECT_NE(prompts.boxes.back().text.find(dir + "/Test.prv"), std::string::npos);
  prompts.boxAnswers = {IDYES};
  w.sheet.PressButton(PSBTN_NEXT);
  EXPECT_EQ(w.Active(), CProjectWizardPage2_Auto::kId);
  EXPECT_EQ(w.first.ProjectDir, dir);
  // An open project with that file must be closed first.
  auto* open = new CProject;
  // The open project is recognised by its file path, which is the path the wizard would write to.
  // Going back and pressing Next makes the first page check again.
  open->filePath = dir + "/Test.prv";
  AppContext::Get().openProjects.push_back(open);
  w.sheet.PressButton(PSBTN_BACK);
  w.sheet.PressButton(PSBTN_NEXT);
  EXPECT_EQ(w.Active(), CProjectWizardPage1::kId);
  EXPECT_NE(prompts.boxes.back().text.find("Feche o projeto Test"), std::string::npos);
}

TEST_F(WizardTest, CustomFoldersPage) {
  Remember(Work() + "/Proj", "P");
  Wizard w;
  // These two settings choose the route: the check box inserts the custom folders page, and the
  // radio button makes the manual page follow it.
  Ctl<QCheckBox>(&w.first, 4337)->setChecked(true);
  Ctl<QRadioButton>(&w.first, 4335)->setChecked(true);
  w.sheet.PressButton(PSBTN_NEXT);
  ASSERT_EQ(w.Active(), CProjectWizardPageFolders::kId);
  auto* name = Ctl<QLineEdit>(&w.folders, 4297);
  auto* add = Ctl<QPushButton>(&w.folders, 1055);
  // Without a name there is nothing to add, so the button is disabled until the edit has text.
  EXPECT_FALSE(add->isEnabled());
  for (const char* n : {"AB", "ab", "Emendas"}) {
    name->setText(n);
    EXPECT_TRUE(add->isEnabled());
    add->click();
  }
  // Only AB gets an underscore appended; ab goes in unchanged, so letter case counts here.
  EXPECT_EQ(w.folders.ChosenNames(), (std::vector<std::string>{"AB_", "ab", "Emendas"}));
  EXPECT_EQ(w.folders.ChosenFolders()->topLevelItem(0)->text(1), "OTDR");
  w.folders.ChosenFolders()->topLevelItem(1)->setSelected(true);
  Ctl<QPushButton>(&w.folders, 4559)->click();
  EXPECT_EQ(w.folders.ChosenNames(), (std::vector<std::string>{"AB_", "Emendas"}));
  // After the removal the row that moves up takes the selection: Emendas was row 2 and is now row
  // 1.
  EXPECT_TRUE(w.folders.ChosenFolders()->topLevelItem(1)->isSelected());
  Picture(&w.sheet, "wizard_custom_folders");
  w.sheet.PressButton(PSBTN_NEXT);
  EXPECT_EQ(w.Active(), CProjectWizardPage2_Manual::kId);
  // The list becomes CustomFolders when the page is left. The manual page offers the names after
  // the two standard locations, hence an index of at least 2.
  EXPECT_EQ(w.folders.CustomFolders.size(), 2u);
  EXPECT_GE(w.manual.FolderList()->findText("AB_"), 2);
  // Going back empties the list, so Next without a new folder leaves no custom folder.
  w.sheet.PressButton(PSBTN_BACK);
  EXPECT_EQ(w.Active(), CProjectWizardPageFolders::kId);
  EXPECT_EQ(w.folders.ChosenFolders()->topLevelItemCount(), 0);
  w.sheet.PressButton(PSBTN_NEXT);
  // The second Next replaces the folders stored by the first one with the now empty list; nothing
  // is merged.
  EXPECT_TRUE(w.folders.CustomFolders.empty());
}

TEST_F(WizardTest, ManualAssignmentBuildsTheProject) {
  const std::string hp = Trace("hp-e6000-rev1.sor"), wt = Trace("wavetek-mts5100-je.sor"),
                    an = Trace("anritsu-mt9085.sor"), ny = Trace("noyes-ofl280-1550.sor");
  if (hp.empty() || wt.empty() || an.empty() || ny.empty()) GTEST_SKIP() << "test traces missing";
  AppContext& ctx = AppContext::Get();
  // The first ten colours all differ (0x01, 0x11, 0x21 and so on), so a trace given the wrong
  // palette entry is noticed below.
  for (size_t i = 0; i < ctx.traceColors.size(); ++i) ctx.traceColors[i] = 0x10 * (i % 10) + 1;
  Remember(Work(), "unused");
  // The folder the browse button will return is queued before the click. The typed name is then
  // appended to it, since it ends in Proj.
  browseAnswers = {Work() + "/Proj"};
  fs::create_directories(Work() + "/Proj");

  Wizard w;
  Ctl<QPushButton>(&w.first, 1055)->click();  // browse
  w.Name()->selectAll();
  QTest::keyClicks(w.Name(), "Rede Norte");
  EXPECT_EQ(w.Dir(), Work() + "/Proj/Rede Norte");
  Ctl<QRadioButton>(&w.first, 4335)->click();
  Ctl<QCheckBox>(&w.first, 4308)->click();
  EXPECT_TRUE(Ctl<QLineEdit>(&w.first, 4557)->isEnabled());
  Ctl<QLineEdit>(&w.first, 4557)->setText("4");
  Ctl<QCheckBox>(&w.first, 4337)->click();
  w.sheet.PressButton(PSBTN_NEXT);
  ASSERT_EQ(w.Active(), CProjectWizardPageFolders::kId);
  Ctl<QLineEdit>(&w.folders, 4297)->setText("Emendas");
  Ctl<QPushButton>(&w.folders, 1055)->click();
  w.sheet.PressButton(PSBTN_NEXT);
  ASSERT_EQ(w.Active(), CProjectWizardPage2_Manual::kId);
  EXPECT_TRUE(w.sheet.Button(PSBTN_FINISH)->isVisible());

  CProjectWizardPage2_Manual& m = w.manual;
  m.FiberSpin()->SetPos(3);
  // Setting the spin refills the fibre list at once, so fibres 1 to 3 can be selected right away.
  EXPECT_EQ(m.FiberList()->count(), 3);
  EXPECT_EQ(m.FiberList()->itemText(2), "Fibra003");
  // Both files go to the current selection, fibre 1 in the first location. The next calls change
  // the two combos first, because the dialog's files are assigned to what is selected there.
  AddThroughDialog(m, {hp, wt});
  m.FiberList()->setCurrentIndex(1);
  m.FolderList()->setCurrentIndex(1);
  AddThroughDialog(m, {an});
  // The path list shows only the selected combination of fibre and folder, so the two files added
  // before are not in it.
  EXPECT_EQ(m.PathList()->count(), 1);
  m.FiberList()->setCurrentIndex(2);
  // Custom folders follow the standard locations, so this one is looked up by its text instead of
  // a fixed index.
  m.FolderList()->setCurrentIndex(m.FolderList()->findText("Emendas"));
  AddThroughDialog(m, {ny});
  m.FolderList()->setCurrentIndex(0);
  m.FiberList()->setCurrentIndex(0);
  EXPECT_EQ(m.PathList()->count(), 2);
  Picture(&w.sheet, "wizard_manual_assignment");
  w.sheet.PressButton(PSBTN_FINISH);
  ASSERT_EQ(w.sheet.Result(), IDOK);
  // This is the index of the last used entry, not a count: four files fill entries 0 to 3.
  EXPECT_EQ(m.LastAssigned, 3);
  EXPECT_EQ(m.CurrentAssignment.Folder, "A");
  EXPECT_EQ(m.CurrentAssignment.Fiber, 1);

  prompts.boxAnswers.assign(10, IDYES);  // load traces whose checksum is wrong
  // The pages still hold their values after the sheet has finished, and the project is built from
  // them. The caller owns the result.
  std::unique_ptr<CProject> p(BuildNewProject(w.first, w.folders, w.manual, w.autoPage));
  ASSERT_NE(p, nullptr);
  const std::string base = Work() + "/Proj/Rede Norte/";
  EXPECT_EQ(p->label, "Rede Norte");
  EXPECT_EQ(p->info.ProjectName, "Rede Norte");
  EXPECT_EQ(p->info.StartTime, p->creationTime);
  EXPECT_EQ(p->filePath, base + "Rede Norte.prv");
  EXPECT_TRUE(fs::exists(p->filePath));
  EXPECT_EQ(p->fibersPerBundle, 4);
  EXPECT_EQ(p->totalFibers, 3);
  EXPECT_EQ(p->totalTraces, 4);
  // Three folders are in use: A, B and the custom one. Two of the four traces share folder A.
  EXPECT_EQ(p->totalFolders, 3);
  EXPECT_EQ(p->folderTables[0].at("Emendas"), kFolderCustom);
  EXPECT_EQ(GetProjectViewSettings().baseDirectory, base);
  struct Expect { std::string label, location, folder; int fibre; };
  // The rows stand in the order of assignment, which is also the order of the project's files and
  // of the palette colours.
  const Expect expected[] = {{"hp-e6000-rev1.sor", "A", "A", 1},
                             {"wavetek-mts5100-je.sor", "A", "A", 1},
                             {"anritsu-mt9085.sor", "B", "B", 2},
                             {"noyes-ofl280-1550.sor", "Emendas", "Emendas", 3}};
  ASSERT_EQ(p->files.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const CKLFile* f = p->files[i];
    SCOPED_TRACE(expected[i].label);
    EXPECT_EQ(f->label, expected[i].label);
    EXPECT_EQ(f->location, expected[i].location);
    EXPECT_EQ(f->fibre, expected[i].fibre);
    EXPECT_EQ(f->moduleKind, 0);
    // For the first row this is the base folder followed by OTDR/Medido/A/hp-e6000-rev1.sor: the
    // copy in the project, not the source.
    EXPECT_EQ(f->path, base + "OTDR/Medido/" + expected[i].folder + "/" + expected[i].label);
    EXPECT_TRUE(fs::exists(f->path));
    EXPECT_TRUE(f->IsLoaded());
    EXPECT_EQ(f->color, ctx.PaletteColor(static_cast<int>(i)));
    EXPECT_EQ(f->owner, p.get());
  }
  // The first file was copied and loaded, so it serves as the template.
  EXPECT_EQ(p->templateA, p->files[0]);
  // Copies of read-only sources are writable.
  EXPECT_NE(fs::status(p->files[0]->path).permissions() & fs::perms::owner_write, fs::perms::none);
  // The saved project reads back the same.
  CProject again;
  ASSERT_TRUE(again.Open(p->filePath, nullptr));
  EXPECT_EQ(again.label, "Rede Norte");
  ASSERT_EQ(again.files.size(), 4u);
  // The files are matched by label, so this part does not depend on the order in which they are
  // read back.
  for (const CKLFile* f : again.files) {
    if (f->label == "anritsu-mt9085.sor") {
      EXPECT_EQ(f->location, "B");
    }
    if (f->label == "noyes-ofl280-1550.sor") {
      EXPECT_EQ(f->fibre, 3);
    }
  }
  EXPECT_EQ(again.fibersPerBundle, 4);
  EXPECT_EQ(again.folderTables[0].count("Emendas"), 1u);
}

TEST_F(WizardTest, LoweringTheFibreCountAsksBeforeFreeingFibres) {
  Remember(Work() + "/Proj", "P");
  // The manual page starts with this number of fibres, so it is written before the wizard is
  // constructed.
  Profile::App().WriteInt("ProjWizard", "DefNumberFibers", 8);
  Wizard w;
  ASSERT_TRUE(w.ToManualPage());
  CProjectWizardPage2_Manual& m = w.manual;
  ASSERT_EQ(m.FiberList()->count(), 8);
  m.FiberList()->setCurrentIndex(6);
  // The -1 and empty arguments stand for the current selection, here entry 6, which is fibre 7.
  // The path need not exist, since assigning does not read the file.
  m.AddAssignment("/x/f7.sor", -1, "", -1);
  m.FolderList()->setCurrentIndex(1);
  m.FiberList()->setCurrentIndex(7);
  m.AddAssignment("/x/f8b.sor", -1, "", -1);
  // Fibre 5 survives the cut to 6, so the question comes from the files on fibres 7 and 8 and not
  // from the selection.
  m.FiberList()->setCurrentIndex(4);
  prompts.boxAnswers = {IDNO};
  m.FiberSpin()->SetPos(6);
  EXPECT_EQ(prompts.boxes.back().stringId, 82);
  // After No both the member and the edit go back to 8, so the display and the table agree.
  EXPECT_EQ(m.NumFibers, 8);
  EXPECT_EQ(Ctl<QLineEdit>(&m, 4341)->text(), "8");
  prompts.boxAnswers = {IDYES};
  m.FiberSpin()->SetPos(6);
  EXPECT_EQ(m.NumFibers, 6);
  // Yes frees the entries of both removed fibres, whatever their folder; -1 means that no entry is
  // used.
  EXPECT_EQ(m.HighestUsed(), -1);
  // Raising never asks; lowering below the selected fibre selects the last one.
  const size_t asked = prompts.boxes.size();
  m.FiberSpin()->SetPos(9);
  m.FiberList()->setCurrentIndex(4);
  // Entry 4 is fibre 5, which no longer exists among 3 fibres, so the selection falls back to
  // fibre 3. There is no question because no files are assigned.
  m.FiberSpin()->SetPos(3);
  EXPECT_EQ(prompts.boxes.size(), asked);
  EXPECT_EQ(m.FiberList()->currentText(), "Fibra003");
}

TEST_F(WizardTest, FinishNeedsTwoEntriesCountedUpToTheHighest) {
  Remember(Work() + "/Proj", "P");
  Wizard w;
  ASSERT_TRUE(w.ToManualPage());
  CProjectWizardPage2_Manual& m = w.manual;
  // This fills entry 0, the only one in use, so Finish is refused and the sheet stays open.
  m.AddAssignment("/x/a.sor", -1, "", -1);
  w.sheet.PressButton(PSBTN_FINISH);
  EXPECT_EQ(prompts.boxes.back().stringId, 61236);
  EXPECT_TRUE(w.sheet.isVisible());
  // Holes: a table with only entry 5 used is accepted.
  m.Assignments[0] = TraceAssignment();
  m.Assignments[5] = {0, "/x/b.sor", "A", 1};
  w.sheet.PressButton(PSBTN_FINISH);
  EXPECT_EQ(w.sheet.Result(), IDOK);
  EXPECT_EQ(m.LastAssigned, 5);
  // The first free entry takes the next file; the same file may go in twice.
  EXPECT_EQ(m.AddAssignment("/x/c.sor", 0, "A", 1), 0);
  EXPECT_EQ(m.Assignments[0].SourcePath, "/x/c.sor");
  // The return value is 0 again although the file lands in entry 1, so it is not the index of the
  // entry.
  EXPECT_EQ(m.AddAssignment("/x/c.sor", 0, "A", 1), 0);
  EXPECT_EQ(m.Assignments[1].SourcePath, "/x/c.sor");
}

TEST_F(WizardTest, ExcluirAndLimparTudoFreeTheShownCombination) {
  Remember(Work() + "/Proj", "P");
  Wizard w;
  ASSERT_TRUE(w.ToManualPage());
  CProjectWizardPage2_Manual& m = w.manual;
  // With the selection unchanged these three share one combination and take entries 0 to 2; the
  // file for location B takes entry 3.
  m.AddAssignment("/x/a.sor", -1, "", -1);
  m.AddAssignment("/x/a.sor", -1, "", -1);
  m.AddAssignment("/x/b.sor", -1, "", -1);
  m.AddAssignment("/x/other.sor", 0, "B", 1);
  // The entries were added directly and not through the button, so the visible list is refilled
  // before it is counted.
  m.RefillList();
  ASSERT_EQ(m.PathList()->count(), 3);
  m.PathList()->item(0)->setSelected(true);
  // This removes the selected row only: the same path is listed twice, and the count drops from 3
  // to 2. Entry 3 keeps its place, so the highest used index is unchanged.
  Ctl<QPushButton>(&m, 4247)->click();
  EXPECT_EQ(m.PathList()->count(), 2);
  EXPECT_EQ(m.HighestUsed(), 3);
  Ctl<QPushButton>(&m, 4248)->click();
  EXPECT_EQ(m.PathList()->count(), 0);
  EXPECT_EQ(m.HighestUsed(), 3);  // the entry of location B stays
  EXPECT_TRUE(m.Assignments[0].IsFree() && m.Assignments[1].IsFree() && m.Assignments[2].IsFree());
}

TEST_F(WizardTest, CopyFailuresAreListedAndNeverTemplate) {
  const std::string hp = Trace("hp-e6000-rev1.sor"), wt = Trace("wavetek-mts5100-je.sor");
  if (hp.empty() || wt.empty()) GTEST_SKIP() << "test traces missing";
  // The pages serve as plain value holders here, without a sheet; BuildNewProject reads their
  // members.
  CProjectWizardPage1 first;
  CProjectWizardPageFolders folders;
  CProjectWizardPage2_Manual manual;
  CProjectWizardPage2_Auto autoPage;
  PrimeAutoPage(autoPage);
  first.ProjectName = "Same";
  first.ProjectDir = Work() + "/Same";
  // With this type the files are taken from the manual page's table.
  first.AssignmentType = 1;
  // A trace already at its destination cannot be copied onto itself.
  const std::string inPlace = CopyAs(wt, "Same/OTDR/Medido/A/wavetek-mts5100-je.sor");
  manual.AddAssignment(inPlace, 0, "A", 1);
  manual.AddAssignment(hp, 0, LoadStr(IDS_LOCATION_B), 0);
  manual.AddAssignment(Work() + "/gone.sor", 0, "A", 2);
  // No Finish button has set this index, so it is set by hand; three entries give 2.
  manual.LastAssigned = manual.HighestUsed();
  prompts.boxAnswers.assign(10, IDYES);  // load traces whose checksum is wrong
  std::unique_ptr<CProject> p(BuildNewProject(first, folders, manual, autoPage));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->files.size(), 3u);
  ASSERT_FALSE(prompts.boxes.empty());
  bool listed = false;
  // The whole text is compared and ends after one path, so the missing source is not listed with
  // it. Other prompts may surround this one, so all boxes are searched.
  for (const auto& box : prompts.boxes)
    listed |= box.text == "A cópia dos seguintes arquivos falhou:\n\t" + inPlace + "\n";
  EXPECT_TRUE(listed);
  EXPECT_TRUE(p->files[0]->IsLoaded());       // still loaded from that path
  EXPECT_EQ(p->files[1]->location, "B");
  EXPECT_EQ(p->files[1]->fibre, 1);           // fibre 0 becomes 1
  EXPECT_FALSE(p->files[2]->IsLoaded());      // a missing source stays unloaded
  // File 0 is loaded but its copy failed, so the template is the next file, which was copied and
  // loaded.
  EXPECT_EQ(p->templateA, p->files[1]);
  // Every assigned file is counted, including the one that could not be loaded.
  EXPECT_EQ(p->totalTraces, 3);
}

TEST_F(WizardTest, NothingIsCreatedWithoutAssignments) {
  CProjectWizardPage1 first;
  CProjectWizardPageFolders folders;
  CProjectWizardPage2_Manual manual;
  CProjectWizardPage2_Auto autoPage;
  first.ProjectName = "Empty";
  first.ProjectDir = Work() + "/Empty";
  first.AssignmentType = 1;
  // With -1 there is nothing to build, and the function returns before it creates the folder.
  manual.LastAssigned = -1;
  EXPECT_EQ(BuildNewProject(first, folders, manual, autoPage), nullptr);
  EXPECT_FALSE(fs::exists(Work() + "/Empty"));
  // A base folder that cannot be made is reported.
  manual.AddAssignment("/x/a.sor", 0, "A", 1);
  manual.LastAssigned = 0;
  // The parent folders are missing too, so creating the base folder fails.
  first.ProjectDir = Work() + "/no/such/parent/P";
  EXPECT_EQ(BuildNewProject(first, folders, manual, autoPage), nullptr);
  // rfind with position 0 compares only the start of the text, so whatever follows the message
  // does not matter.
  EXPECT_EQ(prompts.boxes.back().text.rfind("Não foi possível criar o diretório\n", 0), 0u);
}

TEST_F(WizardTest, AssignedTracePathsFollowTheProjectsNames) {
  CProject project;
  project.SetDefaults();
  // A direction name replaces the letter in the path: location B becomes the folder Volta, while A
  // has no such name here and stays A.
  project.directionIdB = "Volta";
  std::string base = "/p/Test";
  // The source is split at its backslashes, leaving t001.sor, and the lower-case a gives the
  // folder A.
  EXPECT_EQ(CProjectWizardPage2_Manual::BuildAssignedTracePath(base, 0, true, "a", "C:\\Medidas\\t001.sor", true, &project),
            "/p/Test/OTDR/Medido/A/t001.sor");
  // The base is passed as a variable because the call adds the missing trailing slash to it; the
  // next call starts from the changed value.
  EXPECT_EQ(base, "/p/Test/");
  // With both flags false the path goes under Planejado and stops at the folder, without a file
  // name.
  EXPECT_EQ(CProjectWizardPage2_Manual::BuildAssignedTracePath(base, 0, false, "B", "/m/t.sor", false, &project),
            "/p/Test/OTDR/Planejado/Volta");
  // Kind 1 gives no path at all, and neither does an empty base folder below; callers get an empty
  // string in both cases.
  EXPECT_EQ(CProjectWizardPage2_Manual::BuildAssignedTracePath(base, 1, true, "A", "/m/t.sor", true, &project), "");
  std::string empty;
  EXPECT_EQ(CProjectWizardPage2_Manual::BuildAssignedTracePath(empty, 0, true, "A", "/m/t.sor", true, &project), "");
}

}  // namespace
