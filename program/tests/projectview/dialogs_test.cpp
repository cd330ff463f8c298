// The save-several-files dialog, the add-custom-folder dialog and the font dialog, driven
// through their buttons.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "tests/projectview/ProjectViewFixture.h"
#include "projects/view/ProjectDialogs.h"
#include "widgets/FontDlg.h"

using namespace kalviro;

namespace {

class ProjectViewDialogs : public ProjectViewFixture {
 protected:
  // Loaded traces that save into the test's folder.
  std::vector<CKLFile*> SavableFiles(int n) {
    std::vector<CKLFile*> out;
    for (int i = 0; i < n; ++i) {
      // The label stays "s0.sor" while the path becomes "saved0.sor" below; the list dialog is
      // expected to show the label.
      CKLFile* f = AddLoadedFile(Active(), "s" + std::to_string(i) + ".sor", "A", 1);
      if (!f) return {};
      // The data were loaded from the shared sample above; from here on a save goes to the test's
      // folder and leaves the sample alone.
      f->path = Folder().toStdString() + "/saved" + std::to_string(i) + ".sor";
      // Set so that a test can tell a successful save by the mark being cleared.
      f->SetModified(true);
      out.push_back(f);
    }
    return out;
  }
  static bool Exists(const CKLFile* f) { return QFile::exists(QString::fromStdString(f->path)); }
};

}  // namespace

// With a single file DoModal asks in a message box instead of showing the list, so the answer
// comes from prompts.boxAnswers and no WhenDialog is needed. Yes and No both end with IDOK; only
// the file on disk tells them apart.
TEST_F(ProjectViewDialogs, OneFileIsOnlyAskedAbout) {
  ASSERT_TRUE(Start());
  auto files = SavableFiles(1);
  if (files.empty()) GTEST_SKIP() << "no readable trace in " << OTDR_TESTDATA_DIR;
  // IDNO has to come first: after an IDYES round the file would exist and the check for IDNO would
  // fail.
  for (int answer : {IDNO, IDYES}) {
    CSaveMultipleFilesDlg dialog;
    dialog.AddFile(files[0]);
    // A null file must not count as a second one, which would bring up the list dialog.
    dialog.AddFile(nullptr);
    prompts.boxAnswers = {answer};
    EXPECT_EQ(dialog.DoModal(), otdr::ui::IDOK);
    EXPECT_EQ(Exists(files[0]), answer == IDYES);
    EXPECT_EQ(prompts.boxes.back().text, "Deseja salvar as alterações feitas em\n\n" + files[0]->path);
  }
  EXPECT_FALSE(files[0]->IsModified());
}

TEST_F(ProjectViewDialogs, SeveralFilesAreSavedAsChecked) {
  ASSERT_TRUE(Start());
  auto files = SavableFiles(3);
  if (files.empty()) GTEST_SKIP() << "no readable trace in " << OTDR_TESTDATA_DIR;
  // press plays the user on the open dialog, and saved[i] says whether files[i] must exist
  // afterwards. Each case starts with all three files checked, so unchecking item 1 gives {true,
  // false, true}.
  struct Case {
    const char* what;
    std::function<void(CSaveMultipleFilesDlg*)> press;
    int result;
    std::vector<bool> saved;
  };
  const Case cases[] = {
      {"uncheck the second, Sim",
       [](CSaveMultipleFilesDlg* d) {
         d->List()->item(1)->setCheckState(Qt::Unchecked);
         d->Button(otdr::ui::IDOK)->click();
       },
       otdr::ui::IDOK, {true, false, true}},
      {"Desfazer seleção de tudo, Sim",
       [](CSaveMultipleFilesDlg* d) {
         // Nothing is left checked, yet Sim still ends with IDOK and writes no file.
         d->Button(CSaveMultipleFilesDlg::kNone)->click();
         d->Button(otdr::ui::IDOK)->click();
       },
       otdr::ui::IDOK, {false, false, false}},
      {"Não", [](CSaveMultipleFilesDlg* d) { d->Button(otdr::ui::IDNO)->click(); }, otdr::ui::IDNO,
       {false, false, false}},
      {"Cancelar", [](CSaveMultipleFilesDlg* d) { d->Button(otdr::ui::IDCANCEL)->click(); },
       otdr::ui::IDCANCEL, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files from an earlier case would count as saved in this one; the first case leaves
    // saved0.sor and saved2.sor behind.
    for (CKLFile* f : files) QFile::remove(QString::fromStdString(f->path));
    CSaveMultipleFilesDlg dialog;
    for (CKLFile* f : files) dialog.AddFile(f);
    WhenDialog([&](QDialog* d) {
      auto* save = qobject_cast<CSaveMultipleFilesDlg*>(d);
      ASSERT_NE(save, nullptr);
      EXPECT_EQ(save->windowTitle(), "Salvamento de vários arquivos");
      ASSERT_EQ(save->List()->count(), 3);
      EXPECT_EQ(save->List()->item(2)->text(), "s2.sor");
      EXPECT_EQ(save->List()->item(2)->checkState(), Qt::Checked);
      c.press(save);
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
    std::vector<bool> saved;
    for (CKLFile* f : files) saved.push_back(Exists(f));
    EXPECT_EQ(saved, c.saved);
  }
  // With several files the list dialog does all the asking, so no case may bring up a message box.
  EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(ProjectViewDialogs, AFailedSaveIsReportedAndCancels) {
  ASSERT_TRUE(Start());
  auto files = SavableFiles(2);
  if (files.empty()) GTEST_SKIP() << "no readable trace in " << OTDR_TESTDATA_DIR;
  // The folder does not exist, so this write fails, while files[0] keeps a path that can be
  // written.
  files[1]->path = Folder().toStdString() + "/no such folder/x.sor";
  prompts.boxAnswers = {IDCANCEL};  // the write failure's Retry/Cancel box
  CSaveMultipleFilesDlg dialog;
  for (CKLFile* f : files) dialog.AddFile(f);
  WhenDialog([](QDialog* d) { qobject_cast<CSaveMultipleFilesDlg*>(d)->Button(otdr::ui::IDOK)->click(); });
  // Sim was pressed, but one failed save turns the result into IDCANCEL, which keeps a caller from
  // going on and losing the changes. The file already written stays on disk, and the failed one
  // stays modified.
  EXPECT_EQ(dialog.DoModal(), otdr::ui::IDCANCEL);
  ASSERT_EQ(dialog.FailedFiles(), std::vector<CKLFile*>{files[1]});
  EXPECT_TRUE(Exists(files[0]));
  EXPECT_TRUE(files[1]->IsModified());
  // Box 0 is the write failure itself; box 1 names the path that was not saved.
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[0].caption, "File IO Error");
  EXPECT_NE(prompts.boxes[1].text.find(files[1]->path), std::string::npos);
}

TEST_F(ProjectViewDialogs, TheCustomFolderDialogOffersOnlyOtdr) {
  ASSERT_TRUE(Start());
  // Stored before the dialog is built; the loop at the end expects FM to be 0 still.
  profile().WriteInt(CAddCustomFolderDlg::kSection, "FM", 0);
  CAddCustomFolderDlg dialog;
  WhenDialog([](QDialog* d) {
    auto* dlg = qobject_cast<CAddCustomFolderDlg*>(d);
    ASSERT_NE(dlg, nullptr);
    ASSERT_EQ(dlg->ModuleList()->count(), 1);
    EXPECT_EQ(dlg->ModuleList()->item(0)->text(), "OTDR");
    EXPECT_EQ(dlg->ModuleList()->item(0)->checkState(), Qt::Checked);
    QPushButton* ok = dlg->Button(otdr::ui::IDOK);
    EXPECT_FALSE(ok->isEnabled());  // no name yet
    // The OK button follows every change of the name: "Po" enables it, and two Backspaces empty
    // the field and disable it again.
    QTest::keyClicks(dlg->NameEdit(), "Po");
    EXPECT_TRUE(ok->isEnabled());
    QTest::keyClick(dlg->NameEdit(), Qt::Key_Backspace);
    QTest::keyClick(dlg->NameEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(dlg->NameEdit(), "Poste 12");
    // Unchecks OTDR. OK depends on the name alone, so the dialog still closes with IDOK and
    // m_modules[0] comes out false.
    dlg->Button(CAddCustomFolderDlg::kNone)->click();
    ok->click();
  });
  ASSERT_EQ(dialog.DoModal(), otdr::ui::IDOK);
  EXPECT_EQ(dialog.m_name, "Poste 12");
  EXPECT_FALSE(dialog.m_modules[0]);
  const char* keys[] = {"OTDR", "WDM", "PMD", "FM", "PM"};
  const int expected[] = {0, 0, 0, 0, 1};
  // The default of -1 tells a key that was never written from a stored 0, so this also shows that
  // all five keys are present although the list offered only OTDR.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(profile().GetInt(CAddCustomFolderDlg::kSection, keys[i], -1), expected[i]) << keys[i];
}

// Uses StartView rather than Start because the second half sends the font command to the view.
TEST_F(ProjectViewDialogs, TheFontDialogAnswersOkCancelAndDefault) {
  StartView();
  struct Case {
    const char* what;
    int result;
  };
  for (const Case& c : {Case{"OK", 1}, Case{"Cancel", 2}, Case{"Padrão", 6}}) {
    SCOPED_TRACE(c.what);
    LogFont start;
    start.lfHeight = -13;
    SetFaceName(start, "Liberation Sans");
    CFontDlg dialog(&start, 1, nullptr);
    WhenDialog([&c](QDialog* d) {
      auto* font = qobject_cast<CFontDlg*>(d);
      ASSERT_NE(font, nullptr);
      EXPECT_EQ(font->windowTitle(), "Fonte");
      // The default button ends the dialog with a code of its own, 6, so that a caller can tell it
      // from OK (1) and Cancel (2).
      if (c.result == 6) font->DefaultButton()->click();
      else if (c.result == 1) font->accept();
      else font->reject();
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
    // OK without a change has to hand back the starting font exactly, including the negative
    // height.
    if (c.result == 1) {
      EXPECT_EQ(dialog.m_lf.lfHeight, -13);
      EXPECT_STREQ(dialog.m_lf.lfFaceName, "Liberation Sans");
    }
  }
  // The view's font command: "Padrão" takes 16 high, 6 wide, normal Arial.
  WhenDialog([](QDialog* d) { qobject_cast<CFontDlg*>(d)->DefaultButton()->click(); });
  View()->DoCommand(pvcmd::kFont);
  EXPECT_EQ(View()->TreeFont().lfHeight, 16);
  EXPECT_EQ(View()->TreeFont().lfWidth, 6);
  EXPECT_EQ(View()->TreeFont().lfWeight, 400);
  EXPECT_STREQ(View()->TreeFont().lfFaceName, "Arial");
  // Cancel changes nothing.
  WhenDialog([](QDialog* d) { d->reject(); });
  View()->DoCommand(pvcmd::kFont);
  // Still the 16 that "Padrão" set above.
  EXPECT_EQ(View()->TreeFont().lfHeight, 16);
}
