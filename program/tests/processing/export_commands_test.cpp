// The export commands driven offscreen through their dialogs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "tests/processing/ProcessingFixture.h"
#include "processing/ExcelExport.h"
#include "processing/ExportDialogs.h"
#include "processing/ProcessingCommands.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Profile.h"

namespace kalviro::test {
namespace {

// Runs action on the next modal dialog once it is shown.
void OnNextDialog(std::function<void(QDialog*)> action) {
  // Has to be called before the dialog is opened, because a modal dialog keeps its caller waiting.
  // The timer fires inside the dialog's own event loop, every 10 ms, until a modal dialog is
  // active.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      // Stopped before the action runs, since the action may spin the event loop again, for
      // example through a message box, and a running timer would then start it a second time. The
      // timer is inside its own signal here, so it is deleted later and not at once.
      timer->stop();
      timer->deleteLater();
      action(d);
    }
  });
  timer->start(10);
}

// Compares the whole label, including the '&' of a keyboard shortcut, so "&Diretório..." must be
// given with it. Returns null when no button matches.
QAbstractButton* Button(QDialog* d, const QString& text) {
  for (auto* b : d->findChildren<QAbstractButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

class ExportCommandsTest : public ProcessingTest {
 protected:
  void TearDown() override {
    // Both are plain pointers into the project, so they are cleared before it is destroyed.
    AppContext::Get().currentTrace = nullptr;
    AppContext::Get().activeProject = nullptr;
    project_.reset();
    ProcessingTest::TearDown();
  }
  // Null has two causes. A missing sample leads the caller to skip its test; a sample that is
  // present but does not load is recorded as a failure first, and that outweighs the skip. The
  // trace becomes the current one only after it has loaded.
  CKLFile* LoadTrace(const std::string& name) {
    const std::string sor = SampleTrace(name);
    if (sor.empty()) return nullptr;
    project_ = std::make_unique<CProject>();
    auto* f = new CKLFile;
    f->path = sor;
    f->label = "hp";
    f->owner = project_.get();
    project_->files.push_back(f);
    AppContext::Get().activeProject = project_.get();
    if (!f->Load(true)) {
      ADD_FAILURE() << "the trace library cannot load " << sor;  // a file that is there must load
      return nullptr;
    }
    AppContext::Get().currentTrace = f;
    return f;
  }
  std::unique_ptr<CProject> project_;
};

TEST_F(ExportCommandsTest, AsciiExportWritesFileAndRemembersOptions) {
  if (!LoadTrace("hp-e6000-rev1.sor")) GTEST_SKIP() << "hp-e6000-rev1.sor not in the test data";
  Profile::App().WriteInt("Export", "Trace", 0);
  Profile::App().WriteInt("Export", "Table", 0);
  const std::string out = Path("hp.txt");
  prompts_.fileAnswers.push_back(FileDialogResult{out});
  // The click on the trace information box turns that section off. With trace and table already
  // stored as 0, the parameters are what is left to write.
  OnNextDialog([](QDialog* d) {
    // Separator TAB, only the parameters.
    Button(d, QString::fromUtf8("Informações do traço"))->click();
    Button(d, QStringLiteral("TAB"))->click();
    Button(d, QStringLiteral("OK"))->click();
  });
  RunAsciiExportCommand();
  ASSERT_EQ(prompts_.fileDialogs.size(), 1u);
  EXPECT_TRUE(prompts_.fileDialogs[0].save);
  EXPECT_EQ(prompts_.fileDialogs[0].title, "Salvar como ASCII");
  // The suggested name is the trace's own path with the four characters of ".sor" replaced by
  // ".txt".
  EXPECT_EQ(prompts_.fileDialogs[0].initialName, SampleTrace("hp-e6000-rev1.sor").substr(
      0, SampleTrace("hp-e6000-rev1.sor").size() - 4) + ".txt");
  EXPECT_EQ(ReadBytes(out).rfind("Start[km]\t0.000\r\nSpan[km]\t60.000\r\n", 0), 0u);
  // The fallback values are the opposite of what is expected, 1 against 0 and 0 against 1, so a
  // key that was never stored fails the test.
  EXPECT_EQ(Profile::App().GetInt("Export", "Header", 1), 0);
  EXPECT_EQ(Profile::App().GetInt("Export", "Separator", 0), 1);
}

TEST_F(ExportCommandsTest, AsciiOptionsNeedOneSection) {
  if (!LoadTrace("hp-e6000-rev1.sor")) GTEST_SKIP() << "hp-e6000-rev1.sor not in the test data";
  for (const char* key : {"Header", "Param", "Trace", "Table"}) Profile::App().WriteInt("Export", key, 0);
  // This answer should stay unused: the empty list of file dialogs at the end shows that the
  // command never got as far as asking for a name.
  prompts_.fileAnswers.push_back(FileDialogResult{Path("x.txt")});
  OnNextDialog([](QDialog* d) {
    Button(d, QStringLiteral("OK"))->click();          // refused: stays open
    EXPECT_TRUE(d->isVisible());
    Button(d, QString::fromUtf8("Cancelar"))->click();
  });
  RunAsciiExportCommand();
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].stringId, 345);
  EXPECT_EQ(prompts_.boxes[0].helpId, 200051);
  EXPECT_TRUE(prompts_.fileDialogs.empty());
}

TEST_F(ExportCommandsTest, AsciiFailureShowsMessage) {
  if (!LoadTrace("hp-e6000-rev1.sor")) GTEST_SKIP() << "hp-e6000-rev1.sor not in the test data";
  // The folder does not exist, so the file cannot be created and the failure comes after both
  // dialogs were answered.
  prompts_.fileAnswers.push_back(FileDialogResult{Path("missing/dir/x.txt")});
  OnNextDialog([](QDialog* d) { Button(d, QStringLiteral("OK"))->click(); });
  RunAsciiExportCommand();
  ASSERT_EQ(prompts_.boxes.size(), 1u);
  EXPECT_EQ(prompts_.boxes[0].stringId, 341);
}

TEST_F(ExportCommandsTest, SpreadsheetDialogControlsAndChoice) {
  // The chosen folder outlives a single dialog, so it is forgotten before the test and again after
  // it, to keep "picked" out of other tests.
  CExportExcelDlg::ForgetChosenFolder();
  CExportExcelDlg::browse = [this](const std::string&, const std::string&) { return Path("picked"); };
  CExportExcelDlg dlg;
  OnNextDialog([&](QDialog*) {
    // Starting state: with all tables selected, the boxes for single tables are off limits and the
    // splice option for all tables is open. Ticking one table below turns this round.
    EXPECT_TRUE(dlg.allRadio->isChecked());
    EXPECT_FALSE(dlg.eventBox->isEnabled());
    EXPECT_FALSE(dlg.spliceBox->isEnabled());
    EXPECT_TRUE(dlg.spliceAllBox->isEnabled());
    dlg.microBox->setEnabled(true);
    dlg.microBox->setChecked(true);  // selects "one or more" and enables splice boxes only
    EXPECT_TRUE(dlg.someRadio->isChecked());
    EXPECT_TRUE(dlg.spliceBox->isEnabled());
    EXPECT_FALSE(dlg.spliceAllBox->isEnabled());
    dlg.spliceBox->setChecked(true);
    dlg.eventBox->setChecked(true);
    Button(&dlg, QString::fromUtf8("&Diretório..."))->click();
    dlg.grab().save(QStringLiteral(SCREENSHOT_DIR "/export_excel_dialog.png"));
    Button(&dlg, QString::fromUtf8("&Continuar >>"))->click();
  });
  ASSERT_EQ(dlg.DoModal(), otdr::ui::IDOK);
  const SpreadsheetChoice c = dlg.Choice();
  EXPECT_FALSE(c.allTables);
  EXPECT_TRUE(c.eventGrid && c.microBend && c.spliceBoxesOnly);
  EXPECT_FALSE(c.testGrid || c.techSummary || c.spliceBoxesOnlyAll);
  EXPECT_EQ(c.folder, Path("picked"));
  EXPECT_TRUE(c.folderChosen);
  CExportExcelDlg::ForgetChosenFolder();
}

TEST_F(ExportCommandsTest, LongFoldersAreShownShortened) {
  const std::string longFolder = "/home/usuario/" + std::string(70, 'x') + "/exportacoes";
  // The first ten characters, "/home/usua", then dots and the last folder with its slash. The
  // short path in the next check comes back unchanged.
  EXPECT_EQ(CExportExcelDlg::ShortFolderText(longFolder), "/home/usua.../exportacoes");
  EXPECT_EQ(CExportExcelDlg::ShortFolderText("/tmp/a"), "/tmp/a");
}

TEST_F(ExportCommandsTest, OptionsDialogPicture) {
  CExportOptionsDlg dlg;
  dlg.m_bHeader = dlg.m_bParameters = 1;
  // Separator 1 is the TAB button, the same number the export test finds stored, and data points 2
  // is the button "512".
  dlg.m_nSeparator = 1;
  dlg.m_nDataPoints = 2;
  OnNextDialog([&](QDialog*) {
    EXPECT_TRUE(Button(&dlg, QStringLiteral("TAB"))->isChecked());
    EXPECT_TRUE(Button(&dlg, QStringLiteral("512"))->isChecked());
    dlg.grab().save(QStringLiteral(SCREENSHOT_DIR "/export_options_dialog.png"));
    Button(&dlg, QString::fromUtf8("Cancelar"))->click();
  });
  EXPECT_EQ(dlg.DoModal(), otdr::ui::IDCANCEL);
}

} // namespace
} // namespace kalviro::test
