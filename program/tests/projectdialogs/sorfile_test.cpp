// The trace file dialog: preview text and thumbnails of real traces, the position row and the
// accepted thumbnail.
#include "tests/projectdialogs/DialogsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>

#include <filesystem>
#include <fstream>

#include "model/Project.h"
#include "widgets/DialogUtil.h"
#include "projects/dialogs/SorFileDlg.h"
#include "model/AppContext.h"
#include "base/Profile.h"
#include "base/StringTable.h"

using namespace kalviro;

namespace {

// Exercises the trace file dialog from its helpers up to a full modal run. The thumbnail and pulse
// text helpers are static and are tested without the fixture; the preview is loaded directly on a
// dialog that is not shown. The remaining tests prepare a folder, profile or project first, queue
// a handler with OnNextModal and then call DoModal, checking results after it returns. Tests that
// need real trace files skip themselves when those are missing.
class SorFileTest : public DialogsTest {};

TEST(ThumbnailTest, PointsOfTheSamples) {
  // A flat trace at 0 lies along row 63 (x 0 is never drawn).
  std::vector<uint16_t> flat(64, 0);
  const auto bits = CSorFileDlg::DrawThumbnail(flat.data(), 64);
  int set = 0;
  // The bitmap holds 64 rows of 8 bytes, one bit per pixel, with the leftmost pixel in the highest
  // bit. Pixel x 10 of row 63 is byte 63 * 8 + 1 = 505, mask 0x80 >> 2.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (bits[static_cast<size_t>(y * 8 + x / 8)] & (0x80 >> (x % 8))) {
        EXPECT_EQ(y, 63);
        ++set;
      }
  EXPECT_EQ(set, 62);  // columns 1 to 62, each once
  // The highest sample would land on row 0, which is skipped; half of it on row 32.
  const uint16_t two[2] = {100, 50};
  const auto b2 = CSorFileDlg::DrawThumbnail(two, 2);
  // Sample 1 of 2 falls on column 32, so the bit is the top one of byte 32 * 8 + 4 = 260.
  EXPECT_EQ(b2[32 * 8 + 32 / 8] & (0x80 >> (32 % 8)), 0x80 >> 0);
  // No samples, even with a null pointer, give a blank thumbnail.
  EXPECT_EQ(CSorFileDlg::DrawThumbnail(nullptr, 0), CSorFileDlg::Thumbnail{});
}

TEST(PulseTextTest, NanosecondsAndMicroseconds) {
  // Below 1000 the text stays in nanoseconds; from there the division drops the remainder, so 1999
  // gives 1 and not 2. The two trailing spaces belong to the text, and the escaped bytes are the
  // UTF-8 micro sign.
  const std::pair<int, const char*> cases[] = {
      {300, "300 ns  "}, {999, "999 ns  "}, {1000, "1 \xC2\xB5s  "}, {1999, "1 \xC2\xB5s  "},
      {20000, "20 \xC2\xB5s  "}};
  for (const auto& [ns, text] : cases) EXPECT_EQ(CSorFileDlg::PulseWidthText(ns), text);
}

TEST_F(SorFileTest, PreviewOfARealTrace) {
  const std::string hp = Trace("hp-e6000-rev1.sor");
  if (hp.empty()) GTEST_SKIP() << "test trace missing";
  CSorFileDlg dlg(true, "sor", "", 0, LoadStr(IDS_FILTER_BELLCORE), nullptr, false);
  ASSERT_TRUE(dlg.LoadPreview(hp));
  EXPECT_GT(CSorFileDlg::SampleCount(), 0);
  const std::string& text = dlg.PreviewText();
  // Several entries include the neighbouring line breaks or units, so the search also checks the
  // layout: the pulse width label, for example, must directly follow the km of the range.
  for (const char* label : {"Mainframe:\t", "\r\nRevisão:\t", "Módulo: \t", "\r\n\r\nMedido:\t",
                            "Escala:\t", " km  Largura de pulso:\t", "Comprim. onda:\t",
                            "Eventos:\t", " Eventos\r\nMarcos:\t", "\r\nNotas:\t"})
    EXPECT_NE(text.find(label), std::string::npos) << label;
  // Three line breaks in a row would mean two blank lines together; at most one is allowed.
  EXPECT_EQ(text.find("\r\n\r\n\r\n"), std::string::npos);
  // A failed load must also clear what the previous file left behind, both the text and the static
  // sample count. The checks on the earlier text therefore come before it.
  EXPECT_FALSE(dlg.LoadPreview(Work() + "/missing.sor"));
  EXPECT_EQ(dlg.PreviewText(), "");
  EXPECT_EQ(CSorFileDlg::SampleCount(), 0);
}

TEST_F(SorFileTest, ThumbnailsOfAFolderAndTheAcceptedOne) {
  const std::string hp = Trace("hp-e6000-rev1.sor"), ny = Trace("noyes-ofl280-1550.sor");
  if (ny.empty() || hp.empty()) GTEST_SKIP() << "test traces missing";
  // The folder gets t100.sor to t144.sor and one .trc file, 46 traces in all, plus two files below
  // that are not traces.
  for (int i = 0; i < 45; ++i) CopyAs(hp, "many/t" + std::to_string(100 + i) + ".sor");
  CopyAs(ny, "many/other.trc");
  std::ofstream(Work() + "/many/broken.sor") << "not a trace";
  std::ofstream(Work() + "/many/notes.txt") << "text";
  // The thumbnails need this setting; the position row test, which does not write it, finds an
  // empty list and a disabled limit box.
  Profile::App().WriteInt("File", "ShowPreview", 1);
  CSorFileDlg dlg(true, "sor", "", OFN_FILEMUSTEXIST, LoadStr(IDS_FILTER_BELLCORE), nullptr, false);
  dlg.initialDir = Work() + "/many";
  dlg.limitTo40 = 1;
  int thumbnails = -1, limited = -1, all = -1;
  std::string preview;
  OnNextModal([&](QWidget*) {
    QListWidget* t = dlg.Thumbnails();
    limited = t->count();
    // other.trc comes ahead of the t1xx copies, and broken.sor gets no item because it does not
    // load.
    EXPECT_EQ(t->item(0)->text(), "other.trc");
    Ctl<QCheckBox>(&dlg, 4225)->click();  // no limit: every trace of the folder
    // The same folder is set again before counting, so the count is taken from a list filled
    // without the limit: 46 instead of 40.
    dlg.SetFolder(dlg.Folder());
    thumbnails = t->count();
    dlg.SetTypeIndex(1);                   // all files: the text file does not load
    all = t->count();
    dlg.SetTypeIndex(0);
    // Typing a name selects its thumbnail and loads its preview; a name that is not in the folder
    // clears the selection again.
    dlg.SetFileName("t105.sor");
    preview = Ctl<QPlainTextEdit>(&dlg, 2016)->toPlainText().toStdString();
    EXPECT_EQ(t->selectedItems().size(), 1);
    Picture(&dlg, "trace_file_dialog");
    dlg.SetFileName("nothing.sor");
    EXPECT_TRUE(t->selectedItems().isEmpty());
    // other.trc is item 0, so t100 is item 1 and item 3 is t102.sor, the path checked after the
    // dialog closes.
    dlg.AcceptThumbnail(3);
    // If the thumbnail was not accepted the dialog is closed here, so DoModal returns and the test
    // fails instead of hanging.
    if (!dlg.Accepted()) dlg.reject();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(limited, 40);
  EXPECT_EQ(thumbnails, 46);
  EXPECT_EQ(all, 46);
  EXPECT_NE(preview.find("Mainframe:"), std::string::npos);
  ASSERT_EQ(dlg.GetPathNames().size(), 1u);
  EXPECT_EQ(dlg.GetPathName(), Work() + "/many/t102.sor");
  EXPECT_EQ(dlg.limitTo40, 0);
  // The type index is stored counted from 1, so index 0 is kept as 1 and cannot be confused with
  // the fallback 0.
  EXPECT_EQ(Profile::App().GetInt("File", "FilesOfType", 0), 1);
}

TEST_F(SorFileTest, PreviewOffAndThePositionRow) {
  auto* project = new CProject;
  project->SetDefaults();
  // Ten fibres in bundles of 4 give three bundles: fibre 10 lies in bundle (10 - 1) / 4 + 1 = 3,
  // as the last combo entry shows.
  project->totalFibers = 10;
  project->fibersPerBundle = 4;
  project->folderTables[0]["Emendas"] = 5;
  project->folderTables[4]["Emendas"] = 5;
  AppContext::Get().openProjects.push_back(project);
  AppContext::Get().activeProject = project;
  // Only kinds 0, 2 and 4 are shown, so a combo index is not a module kind: entry 1 is kind 2 and
  // entry 2 is kind 4.
  AppContext::Get().moduleShown = {true, false, true, false, true};
  CSorFileDlg dlg(true, "sor", "", 0, LoadStr(IDS_FILTER_BELLCORE), nullptr, false);
  dlg.location = "localização b";
  dlg.fibre = 6;
  OnNextModal([&](QWidget*) {
    EXPECT_EQ(dlg.Thumbnails()->count(), 0);
    EXPECT_FALSE(Ctl<QCheckBox>(&dlg, 4225)->isEnabled());
    auto* modules = Ctl<QComboBox>(&dlg, 1029);
    ASSERT_EQ(modules->count(), 3);
    EXPECT_EQ(modules->itemText(1), "PMD");
    EXPECT_EQ(modules->currentIndex(), 0);
    auto* locations = Ctl<QComboBox>(&dlg, 4441);
    ASSERT_EQ(locations->count(), 3);
    EXPECT_EQ(locations->currentIndex(), 1);
    auto* fibres = Ctl<QComboBox>(&dlg, 4469);
    ASSERT_EQ(fibres->count(), 10);
    EXPECT_EQ(fibres->itemText(0), "Feixe001, Fibra001");
    EXPECT_EQ(fibres->itemText(9), "Feixe003, Fibra010");
    // The fibre number counts from 1 and the combo from 0: fibre 6 selects entry 5, and entry 8
    // comes back as fibre 9.
    EXPECT_EQ(fibres->currentIndex(), 5);
    fibres->setCurrentIndex(8);
    locations->setCurrentIndex(2);
    modules->setCurrentIndex(2);
    dlg.reject();
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // The position row is handed back even after Cancel, while the list of chosen paths stays empty.
  EXPECT_EQ(dlg.fibre, 9);
  EXPECT_EQ(dlg.location, "Emendas");
  EXPECT_EQ(dlg.moduleKind, 4);
  EXPECT_TRUE(dlg.GetPathNames().empty());
}

}  // namespace
