// The multifibre test file and its dialog, driven offscreen with scripted file dialogs.
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/instrumentui/InstrumentUiFixture.h"
#include "instrument/remote/MultiFibreTestDlg.h"
#include "instrument/ui/MeasurementSetupDlg.h"
#include "ondrix.h"
#include "model/Project.h"
#include "base/Cp1252.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"

using namespace kalviro;
namespace fs = std::filesystem;

namespace {

// The dialog runs against two real sibling folders. The program's file dialogs take their answers
// from prompts.fileAnswers in order, std::nullopt being a cancel, so a test queues one answer for
// each file dialog its button presses will open before it calls Run.
class MultiFibre : public InstrumentUiTest {
 protected:
  void SetUp() override {
    InstrumentUiTest::SetUp();
    StartProgram();
    one = Folder().toStdString() + "/one";
    two = Folder().toStdString() + "/two";
    fs::create_directories(one);
    fs::create_directories(two);
  }
  // A settings file with some content, so each has its own checksum.
  static std::string MakeSettings(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    // The name goes into the content, which is what makes the checksums differ. The temporary
    // stream closes at the end of this statement, so the file is complete when the path is
    // returned.
    std::ofstream(path, std::ios::binary) << "[Settings]\r\nName=" << name << "\r\n";
    return path;
  }
  static FileDialogResult Chosen(std::vector<std::string> paths) {
    FileDialogResult r;
    r.path = paths.front();
    r.paths = std::move(paths);
    return r;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the dialog with action, pressing nothing else.
  void Run(std::function<void(CMultiFibreTestDlg*)> action) {
    // The handler is registered before the command, because Command returns only after the dialog
    // has closed.
    WhenDialog<CMultiFibreTestDlg>([action](CMultiFibreTestDlg* d) {
      action(d);
      // A save may have closed the dialog already; one still open is closed here, or Command would
      // not return.
      if (d->isVisible()) d->reject();
    });
    Command(cmd::kMultiFibreTest);
  }
  static void Press(QWidget* d, int id) { DlgItem<QPushButton>(d, id)->click(); }

  std::string one, two;
};

using Rows = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(MultiFibreNames, AreShortenedAndKeptInTheirFolder) {
  EXPECT_EQ(ShortenPath("short.set"), "short.set");
  const std::string longPath = "/a/very/long/folder/name/that/goes/on/and/on/settings.set";
  const std::string shortened = ShortenPath(longPath);
  EXPECT_EQ(shortened.size(), 45u);
  // 30 leading characters, 3 dots and the 12 of the file name make 45; the whole path has 57.
  EXPECT_EQ(shortened, longPath.substr(0, 30) + "..." + "settings.set");
  for (const char* bad : {"", ".", "..", "../up.set", "sub/a.set", "c:\\x.set", "a\\b.set"})
    EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  EXPECT_TRUE(IsPlainFileName("A 1.set"));
}

TEST_F(MultiFibre, SavesTheAddedFilesInNameOrderWithTheirChecksums) {
  // Picked as c, a, b, so that the list's pick order and the file's name order can be told apart.
  const std::string c = MakeSettings(one, "c.set"), a = MakeSettings(one, "a.set"), b = MakeSettings(one, "b.set");
  const std::string met = one + "/test.met";
  prompts.fileAnswers = {Chosen({c, a, b}), Chosen({met})};
  Rows rows;
  Run([&](CMultiFibreTestDlg* d) {
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Configuração do teste de multifibra"));
    Press(d, CMultiFibreTestDlg::kAdd);
    rows = d->Rows();
    SavePicture(d, "remote_multifibre.png");
    Press(d, CMultiFibreTestDlg::kSave);
    EXPECT_FALSE(d->isVisible());
  });
  // Text 137 is the state of a file found in the folder; 138 marks a listed name that was not
  // accepted or not found there.
  const std::string found = LoadStr(137);
  EXPECT_EQ(rows, (Rows{{"c.set", found}, {"a.set", found}, {"b.set", found}}));
  ASSERT_EQ(prompts.fileDialogs.size(), 2u);
  EXPECT_TRUE(prompts.fileDialogs[0].flags & OFN_ALLOWMULTISELECT);
  EXPECT_EQ(prompts.fileDialogs[1].defaultExt, "met");

  const CProject* project = app->GetActiveProject();
  ASSERT_NE(project, nullptr);
  // The folder is written once as DIR_KL and the AF lines hold bare file names. The text is built
  // in UTF-8 and converted only for the comparison.
  std::string expected = "[INTERNAL_INFO]\r\nMETAFILEVERSION=1.00\r\nKalviro_Version=3.0.0.0\r\n"
                         "[PROJECT_INFO]\r\nProj_Name=" + project->label + "\r\nProj_File_Name=" +
                         project->filePath + "\r\n[SETTING_FILES]\r\nDIR_KL=" + one + "\r\n";
  int n = 0;
  for (const std::string& path : {a, b, c})
    expected += "AF" + std::to_string(++n) + "=" + fs::path(path).filename().string() + "\t" +
                std::to_string(OTDRCalculateFileCRC(path.c_str())) + "\r\n";
  EXPECT_EQ(Read(met), Utf8ToCp1252(expected));  // the file is Windows-1252
  // Were the checksums equal, the comparison above could not show a checksum written beside the
  // wrong name.
  EXPECT_NE(OTDRCalculateFileCRC(a.c_str()), OTDRCalculateFileCRC(b.c_str()));
}

TEST_F(MultiFibre, RefusesFilesAndTheFileFromAnotherFolder) {
  const std::string a = MakeSettings(one, "a.set"), other = MakeSettings(two, "x.set");
  // The first Add takes a.set; the second gets x.set from the other folder, is refused and asks
  // again, and nullopt cancels it. Save goes the same way with t.met.
  prompts.fileAnswers = {Chosen({a}), Chosen({other}), std::nullopt, Chosen({two + "/t.met"}), std::nullopt};
  Rows rows;
  Run([&](CMultiFibreTestDlg* d) {
    Press(d, CMultiFibreTestDlg::kAdd);
    Press(d, CMultiFibreTestDlg::kAdd);  // refused, then cancelled
    rows = d->Rows();
    Press(d, CMultiFibreTestDlg::kSave);  // refused, then cancelled
    EXPECT_TRUE(d->isVisible());
  });
  EXPECT_EQ(rows, (Rows{{"a.set", LoadStr(137)}}));
  EXPECT_EQ(Shown(182), 2);
  EXPECT_EQ(prompts.fileDialogs.size(), 5u);
  EXPECT_FALSE(fs::exists(two + "/t.met"));
}

TEST_F(MultiFibre, OpensTheFilesUpToTheFirstMissingKeyAndOnlyInsideItsFolder) {
  MakeSettings(one, "a.set");
  const std::string met = one + "/open.met";
  // AF4 is absent, so reading stops after AF3 and after.set is not listed. DIR_KL points
  // elsewhere, yet a.set is found beside the opened file. AF2 shows that a comma can separate name
  // and checksum as well as a tab.
  std::ofstream(met, std::ios::binary)
      << "[SETTING_FILES]\r\nDIR_KL=/elsewhere\r\nAF1=a.set\t123\r\nAF2=../../etc/passwd,9\r\n"
         "AF3=gone.set\t1\r\nAF5=after.set\t1\r\n";
  prompts.fileAnswers = {Chosen({met}), Chosen({one + "/again.met"})};
  Rows rows;
  Run([&](CMultiFibreTestDlg* d) {
    Press(d, CMultiFibreTestDlg::kOpen);
    rows = d->Rows();
    Press(d, CMultiFibreTestDlg::kSave);
  });
  EXPECT_EQ(rows, (Rows{{"a.set", LoadStr(137)}, {"../../etc/passwd", LoadStr(138)}, {"gone.set", LoadStr(138)}}));
  // Saved again, the listed plain names keep their folder; a name outside it is dropped.
  const std::string saved = Read(one + "/again.met");
  EXPECT_NE(saved.find("DIR_KL=" + one + "\r\n"), std::string::npos);
  EXPECT_NE(saved.find("AF1=a.set\t"), std::string::npos);
  // gone.set was AF3; with the old AF2 dropped, the numbers close up.
  EXPECT_NE(saved.find("AF2=gone.set\t0\r\n"), std::string::npos);  // missing: checksum 0
  EXPECT_EQ(saved.find("passwd"), std::string::npos);
}

TEST_F(MultiFibre, RemovesSelectedRowsAndClosesWhenSavingNothing) {
  const std::string a = MakeSettings(one, "a.set"), b = MakeSettings(one, "b.set");
  // Only the two Adds have answers, so the final Save with an empty list must close the dialog
  // without asking for a file.
  prompts.fileAnswers = {Chosen({a, b}), Chosen({a})};
  Rows rows;
  bool closed = false;
  Run([&](CMultiFibreTestDlg* d) {
    Press(d, CMultiFibreTestDlg::kAdd);
    Press(d, CMultiFibreTestDlg::kAdd);  // a is listed once
    auto* list = DlgItem<QTreeWidget>(d, CMultiFibreTestDlg::kList);
    EXPECT_EQ(list->topLevelItemCount(), 2);
    list->topLevelItem(0)->setSelected(true);
    Press(d, CMultiFibreTestDlg::kRemove);
    rows = d->Rows();
    // Removing a row must also drop its entry from m_files, which is keyed by file name.
    EXPECT_EQ(d->m_files.count("a.set"), 0u);
    list->selectAll();
    Press(d, CMultiFibreTestDlg::kRemove);
    Press(d, CMultiFibreTestDlg::kSave);
    closed = !d->isVisible();
    EXPECT_EQ(d->Result(), otdr::ui::IDCANCEL);
  });
  EXPECT_EQ(rows, (Rows{{"b.set", LoadStr(137)}}));
  EXPECT_TRUE(closed);
}

TEST_F(MultiFibre, CreatesASettingsFileThroughTheMeasurementSettings) {
  int creating = -1;
  int after = -1;
  Run([&](CMultiFibreTestDlg* d) {
    // Registered from inside the running dialog and before the press, since the click returns only
    // once the settings dialog has closed. The flag must fall back to 0 even though that dialog is
    // cancelled.
    WhenDialog<CMeasurementSetupDlg>([&creating, d](CMeasurementSetupDlg* setup) {
      creating = d->m_bCreatingSettings;
      setup->reject();
    });
    Press(d, CMultiFibreTestDlg::kCreate);
    after = d->m_bCreatingSettings;
  });
  EXPECT_EQ(creating, 1);
  EXPECT_EQ(after, 0);
}
