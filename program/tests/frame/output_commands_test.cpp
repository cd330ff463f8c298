// The output and batch commands run as a user runs them: through the main window's commands
// with real trace files, dialogs answered offscreen, and then what they produced opened: the
// spreadsheet export's files, every page of the print-several document, the batch's ASCII
// files, and the messages of a refused write or a copy that cannot run.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "tests/frame/FrameFixture.h"
#include "report/GraphReport.h"
#include "base/CommandIds.h"
#include "base/Cp1252.h"
#include "base/Profile.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "batch/ProcMultPages.h"
#include "editing/AdjustDialogs.h"
#include "otdr/ui/grid/flex_grid.h"
#include "processing/ExcelExport.h"
#include "processing/ExportDialogs.h"
#include "model/Project.h"
#include "widgets/PropertySheet.h"
#include "report/ReportDialogs.h"
#include "report/ReportPrinter.h"
#include "viewbase/ViewHints.h"

using namespace kalviro;

namespace {

// Binary mode keeps the CR LF pairs that SplitLines looks for. A file that cannot be opened reads
// as an empty string, so a missing output shows up as a failed comparison.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A closing CR LF adds no empty line, so "a\r\nb\r\n" gives two lines and the count can be
// compared with a grid's rows. An empty line in the middle is kept, and text after the last CR LF
// becomes a line of its own.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

// The list starts with one cell, so an empty row still has a cells[0]. Empty cells are kept to
// hold the columns in place: "a;;b" split at ";" gives "a", "" and "b".
std::vector<std::string> SplitCells(const std::string& row, char sep) {
  std::vector<std::string> cells(1);
  for (char c : row) {
    if (c == sep) cells.emplace_back();
    else cells.back() += c;
  }
  return cells;
}

// The text is compared whole, with the "&" of the shortcut key and any accents. Callers click the
// result directly, so a button's new caption has to be changed here in the tests as well.
QAbstractButton* ButtonText(QWidget* w, const QString& text) {
  for (auto* b : w->findChildren<QAbstractButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// What poppler's tools read from a PDF: its page count and the text of one page.
int PdfPageCount(const QString& pdf) {
  QProcess p;
  p.start("pdfinfo", {pdf});
  p.waitForFinished(30000);
  // The tool's line reads like "Pages:          2"; mid(6) drops the six characters of the label
  // and trimming leaves the number. Without such a line, as when the tool does not run, the count
  // is 0 and the page checks fail.
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  return 0;
}

std::string PdfPageText(const QString& pdf, int page) {
  QProcess p;
  // The same number for first and last page limits the output to that page, and the closing "-"
  // sends the text to standard output instead of to a file beside the PDF.
  p.start("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), "-layout", pdf, "-"});
  p.waitForFinished(30000);
  return p.readAllStandardOutput().toStdString();
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

class OutputCommandsTest : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    StartViews();
  }
  // The starter, the folder chooser and the print dialog are replaced outside the fixture object
  // and would outlive it. The starter's lambda holds this, so it has to go before the test object
  // does.
  void TearDown() override {
    SetSpreadsheetStarter(nullptr);
    CExportExcelDlg::ForgetChosenFolder();
    CExportExcelDlg::browse = nullptr;
    GraphReport().printDialog = nullptr;
    FrameFixture::TearDown();
  }
  // Out("") is the export folder with its closing slash. The tests expect exactly that form from
  // the starter and in macparam.csv.
  std::string Out(const std::string& name) const { return (Folder() + "/export/").toStdString() + name; }

  // A project of a direction-A and a direction-B trace of fibre 1, template A set, the
  // spreadsheet workbook in the data folder and the spreadsheet program replaced.
  bool MakeExportProject() {
    a_ = AddCopy("norte.sor", "A", 1);
    b_ = AddCopy("sul.sor", "B", 1, "exfo-maxtester730c.sor");
    // AddCopy gives null when the trace files are absent; false here lets the caller skip the
    // test, because GTEST_SKIP has to return from the test body itself.
    if (!a_ || !b_) return false;
    CProject* project = app->GetActiveProject();
    project->info.ProjectName = "Rota Norte";
    if (project->templateA != a_) project->SetTemplateTraceA(a_);
    // The project name was written straight into the project, so the views are told to refresh
    // before their grids are compared with the exported files.
    Update(HINT_ALL);
    const std::string data = profile().GetString("Global Settings", "DataDir");
    std::filesystem::create_directories(data);
    // Any content will do, because the replaced starter does not open the workbook. The temporary
    // stream closes at the end of the statement, so the file is complete before an export looks
    // for it.
    std::ofstream(data + "/VO2ruroz.xls") << "workbook";
    std::filesystem::create_directories(Out(""));
    SetSpreadsheetStarter([this](const std::string&, const std::vector<std::string>&,
                                 const std::string& folder) {
      started_.push_back(folder);
      // Sampled while the export is still under way: the export puts the switch back afterwards,
      // so its value during the run could not be seen once the command has returned.
      spliceDuringStart_ = Table()->MicroBendPage(false).spliceBoxesOnly != 0;
      return true;
    });
    profile().WriteString("Global Settings", "SpreadsheetProgram", "/bin/true");
    const std::string folder = Out("");
    // The folder is captured by value because browse is static and is called long after this
    // function's locals are gone.
    CExportExcelDlg::browse = [folder](const std::string&, const std::string&) { return folder; };
    return true;
  }
  // Runs the export command with the dialog answered by answer (before its Continue).
  void Export(std::function<void(CExportExcelDlg*)> answer) {
    // The answer has to be registered before Execute, which does not return until the modal dialog
    // is closed. The folder is chosen first through the replaced browse, then the test's own
    // choices are made, then Continue starts the export.
    OnNextModal([answer](QWidget* w) {
      auto* d = qobject_cast<CExportExcelDlg*>(w);
      ASSERT_NE(d, nullptr);
      ButtonText(d, QString::fromUtf8("&Diretório..."))->click();
      if (answer) answer(d);
      ButtonText(d, QString::fromUtf8("&Continuar >>"))->click();
    });
    Execute(cmd::kExportExcel);
  }

  CKLFile* a_ = nullptr;
  CKLFile* b_ = nullptr;
  std::vector<std::string> started_;
  bool spliceDuringStart_ = false;
};

TEST_F(OutputCommandsTest, SpreadsheetExportWritesTheTableViewsGrids) {
  if (!MakeExportProject()) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  Export(nullptr);
  // If the starter was not called, the first message box usually says why, so its text goes into
  // the failure output.
  ASSERT_EQ(started_.size(), 1u) << (prompts.boxes.empty() ? "" : prompts.boxes[0].text);
  EXPECT_EQ(started_[0], Out(""));

  // The event grid file holds the grid as the table view shows it, row by row.
  CEventGridPane& eventGrid = Table()->EventGridPage(false);
  otdr::ui::FlexGrid* grid = eventGrid.Grid();
  const std::vector<std::string> rows = SplitLines(ReadFile(Out("evntgrid.csv")));
  ASSERT_EQ(int(rows.size()), grid->GetRows());
  const char sep = ListSeparator();
  for (int r = 0; r < grid->GetRows(); ++r) {
    std::string expected;
    for (int c = 0; c < grid->GetCols(); ++c)
      expected += (c ? std::string(1, sep) : std::string()) + grid->GetTextMatrix(r, c).toStdString();
    // The grid gives UTF-8 while the file is in code page 1252, so the expected row is converted
    // before comparing: a "ç" is the two bytes C3 A7 in the grid's text and the single byte E7 in
    // the file.
    EXPECT_EQ(rows[size_t(r)], Utf8ToCp1252(expected)) << "row " << r;  // the workbook's code page
  }
  // One row per trace, named; the EXFO trace's worst reflection is its end's, -17.249 dB.
  std::map<std::string, std::vector<std::string>> traceRows;
  for (const std::string& row : rows) {
    const std::vector<std::string> cells = SplitCells(row, sep);
    if (cells[0] == "norte.sor" || cells[0] == "sul.sor") traceRows[cells[0]] = cells;
  }
  ASSERT_EQ(traceRows.size(), 2u);
  EXPECT_EQ(traceRows["sul.sor"][2], "-17.249");
  EXPECT_TRUE(std::filesystem::exists(Out("pfgrid.csv")));
  EXPECT_EQ(SplitLines(ReadFile(Out("pfgrid.csv"))).size(),
            size_t(Table()->EventGridPage(true).Grid()->GetRows()));

  // The limits file gives the workbook the grids' extents.
  const std::vector<std::string> limits = SplitLines(ReadFile(Out("_pflims_.csv")));
  ASSERT_EQ(limits.size(), 17u);
  // The tenth line is a number written as text and grows with the event grid: 5 locations would
  // give "11".
  EXPECT_EQ(limits[9], std::to_string(eventGrid.TraceGroup().GetLocationCount() + 6));
  EXPECT_EQ(limits[10], "8");  // two traces
  const std::string info = ReadFile(Out("projectinfo.csv"));
  // Searching backwards from position 0 can only match at the very start, so this checks that the
  // project name is the first line, and not just somewhere in the file.
  EXPECT_EQ(info.rfind("Project name: ,Rota Norte\r\n", 0), 0u);
  EXPECT_TRUE(Has(info, "Number of splices: ,"));
  const std::string data = profile().GetString("Global Settings", "DataDir");
  // The whole file is compared: it holds the export folder and nothing else, not even a line end.
  EXPECT_EQ(ReadFile(data + "/macparam.csv"), Out(""));
  // The micro-bending grids are written exactly when they hold fibres and locations.
  CMicroBendGridPane& micro = Table()->MicroBendPage(false);
  EXPECT_EQ(std::filesystem::exists(Out("micrbend.csv")),
            micro.FibreGroupCount() != 0 && micro.LocationRowCount() != 0);
}

TEST_F(OutputCommandsTest, SpreadsheetExportSwitchesSpliceBoxesOnlyForItsRun) {
  if (!MakeExportProject()) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  Export([](CExportExcelDlg* d) {
    // click() does nothing on a disabled button, so each box has to be enabled by the time its
    // turn comes; keep the radio button first.
    d->someRadio->click();
    d->microBox->click();
    d->spliceBox->click();
  });
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_TRUE(spliceDuringStart_);
  EXPECT_FALSE(Table()->MicroBendPage(false).spliceBoxesOnly);
  // Only the micro-bending grid was chosen.
  EXPECT_FALSE(std::filesystem::exists(Out("evntgrid.csv")));
  // The limits file is written even when the event grid is left out.
  EXPECT_TRUE(std::filesystem::exists(Out("_pflims_.csv")));
}

TEST_F(OutputCommandsTest, SpreadsheetExportReportsAFileItCouldNotWrite) {
  if (!MakeExportProject()) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  // A folder that is not empty stands where the file should go, so it can neither be opened for
  // writing nor removed by a plain delete.
  std::filesystem::create_directories(Out("projectinfo.csv/in-the-way"));
  prompts.boxes.clear();
  Export(nullptr);
  EXPECT_TRUE(started_.empty()) << "the workbook is not opened on partial data";
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, LoadStr(759) + "\n" + Out("projectinfo.csv"));
  // Files that could be written stay in the folder; the failure of one does not take the others
  // back.
  EXPECT_TRUE(std::filesystem::exists(Out("evntgrid.csv")));
  const std::string data = profile().GetString("Global Settings", "DataDir");
  EXPECT_FALSE(std::filesystem::exists(data + "/macparam.csv")) << "left pointing nowhere new";
}

class PrintSeveralToPdf : public OutputCommandsTest {
 protected:
  // The printer is the application's own, so the format and file name set here hold for the print
  // commands that follow. The replaced dialog answers true, which stands for the user's OK.
  QString ToPdf(const QString& name) {
    const QString path = Folder() + "/" + name + ".pdf";
    QPrinter& printer = report::ReportApplicationPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    GraphReport().printDialog = [](QPrinter&) { return true; };
    return path;
  }
  // Print several from the project, the filter dialog accepted.
  void PrintProject() {
    OnNextModal([this](QWidget* w) {
      auto* source = qobject_cast<CProcMultSourceDlg*>(w);
      ASSERT_NE(source, nullptr);
      source->ProjectRadio()->setChecked(true);
      // The filter dialog opens only after the source dialog is accepted, so its answer is
      // registered from inside the first one, just before that accept.
      OnNextModal([](QWidget* filters) { qobject_cast<QDialog*>(filters)->accept(); });
      source->accept();
    });
    Execute(cmd::kPrintSeveral);
  }
};

TEST_F(PrintSeveralToPdf, EveryReportIsAPageOfTheOneDocument) {
  CKLFile* a = AddCopy("norte.sor", "A", 1);
  CKLFile* b = AddCopy("sul.sor", "A", 2, "exfo-maxtester730c.sor");
  if (!a || !b) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  // A report of the trace information and the picture only: one page per trace.
  for (int s : {COtdrApp::kProjectInformation, COtdrApp::kEventTable, COtdrApp::kPassFailTable,
                COtdrApp::kEventGrid, COtdrApp::kPassFailGrid, COtdrApp::kMicroBendingGrid,
                COtdrApp::kTechniciansSummary, COtdrApp::kMarker})
    app->m_bReport[s] = false;
  const QString pdf = ToPdf("several");
  PrintProject();
  // Two reports are printed to one file name. If the second had started the file anew, only one
  // page would be left.
  ASSERT_EQ(PdfPageCount(pdf), 2);
  const std::string first = PdfPageText(pdf, 1), second = PdfPageText(pdf, 2);
  EXPECT_TRUE(Has(first, "norte.sor"));
  EXPECT_FALSE(Has(first, "sul.sor"));
  EXPECT_TRUE(Has(second, "sul.sor"));
  EXPECT_FALSE(Has(second, "norte.sor"));
  // The user is told where the reports are.
  ASSERT_FALSE(prompts.boxes.empty());
  EXPECT_EQ(prompts.boxes.back().text, Format(LoadStr(63502).c_str(), pdf.toStdString().c_str()));
}

TEST_F(PrintSeveralToPdf, AllSectionsKeepEveryReportInOrder) {
  CKLFile* a = AddCopy("norte.sor", "A", 1);
  CKLFile* b = AddCopy("sul.sor", "A", 2, "exfo-maxtester730c.sor");
  if (!a || !b) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  app->m_bReport[COtdrApp::kProjectInformation] = true;
  const QString pdf = ToPdf("several_all");
  PrintProject();
  const int pages = PdfPageCount(pdf);
  // The least possible is three pages: the project information and one page for each trace.
  ASSERT_GE(pages, 3);
  // Every page belongs to the report of the first trace until the second one's begins; the
  // project information is printed once, on the first page.
  int firstOfSecond = 0;
  for (int p = 1; p <= pages; ++p) {
    const std::string text = PdfPageText(pdf, p);
    ASSERT_FALSE(text.empty()) << "page " << p;
    // Zero means not found yet, so only the first page that names the second trace is kept. The
    // path is looked for with its label, because a bare file name could also stand in a list.
    if (!firstOfSecond && Has(text, "Traço: " + b->path)) firstOfSecond = p;
  }
  // The project information takes page 1 and the first trace needs at least page 2, so the second
  // trace can begin on page 3 at the earliest.
  ASSERT_GT(firstOfSecond, 2);
  for (int p = 2; p < firstOfSecond; ++p) EXPECT_FALSE(Has(PdfPageText(pdf, p), "Traço: " + b->path)) << p;
  bool firstTraced = false;
  for (int p = 1; p < firstOfSecond; ++p) firstTraced |= Has(PdfPageText(pdf, p), "Traço: " + a->path);
  EXPECT_TRUE(firstTraced);
}

class BatchRunTest : public OutputCommandsTest {
 protected:
  std::vector<std::string> RunWizard(bool* ran = nullptr) { return RunProcessMultiple({}, ran); }
  // Both traces are of direction A with different fibres, and f1 is the template and current
  // trace. The wizard's options are set through the profile before it runs; the empty output
  // folder is what the two ASCII tests are about.
  bool MakeTraces() {
    a_ = AddCopy("f1.sor", "A", 1);
    b_ = AddCopy("f2.sor", "A", 2, "exfo-maxtester730c.sor");
    if (!a_ || !b_) return false;
    CProject* project = app->GetActiveProject();
    if (project->templateA != a_) project->SetTemplateTraceA(a_);
    app->SetCurrentTrace(a_);
    profile().WriteInt("Process Multiple", "AsciiExport", 1);
    profile().WriteString("Process Multiple", "OutputDir", "");
    return true;
  }
};

TEST_F(BatchRunTest, AsciiExportWithoutFolderWritesBesideEachTraceAndListsFailures) {
  if (!MakeTraces()) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  profile().WriteInt("Process Multiple", "OneFile", 0);
  // f2's text file cannot be made: a folder stands in its place.
  std::filesystem::create_directories(CopyPath("f2.txt"));
  prompts.boxes.clear();
  const std::vector<std::string> rows = RunWizard();
  const std::string f1 = ReadFile(CopyPath("f1.txt"));
  EXPECT_TRUE(Has(f1, "f1.sor")) << "the trace's own folder";
  // An empty folder joined to "/f1.txt" would put the file in the root of the disk.
  EXPECT_FALSE(std::filesystem::exists("/f1.txt"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], a_->path);
  // There is one row per trace, in project order. Success shows the bare path; a failure adds the
  // reason and the file that could not be made.
  EXPECT_EQ(rows[1], b_->path + "  -  " + LoadStr(63503) + " " + CopyPath("f2.txt"));
  // The run's summary names the count.
  const std::string summary = Format(LoadStr(63504).c_str(), 1, 2);
  ASSERT_FALSE(prompts.boxes.empty());
  EXPECT_EQ(prompts.boxes.back().text, summary);
}

TEST_F(BatchRunTest, OneOutputFileWithoutFolderIsRefusedBeforeTheRun) {
  if (!MakeTraces()) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  profile().WriteInt("Process Multiple", "OneFile", 1);
  profile().WriteString("Process Multiple", "Filename", "all.txt");
  prompts.boxes.clear();
  // Starts as true so that the check below passes only if the refusal really sets it to false.
  bool ran = true;
  const std::vector<std::string> rows = RunWizard(&ran);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(rows.empty());
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 38);
  EXPECT_FALSE(a_->IsModified()) << "nothing ran";
}

TEST_F(BatchRunTest, CopyToBSaysWhyItCannotRun) {
  CKLFile* b = AddCopy("sul.sor", "B", 1);
  if (!b) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  CProject* project = app->GetActiveProject();
  // Cleared directly, so the first refusal is tested whatever template adding the trace may have
  // set.
  project->templateA = nullptr;
  prompts.boxes.clear();
  Execute(cmd::kCopyToB);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 63500);

  // Template A of fibre 2 has no partner of direction B.
  CKLFile* a = AddCopy("norte.sor", "A", 2);
  project->SetTemplateTraceA(a);
  prompts.boxes.clear();
  Execute(cmd::kCopyToB);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  // The only B trace is of fibre 1, so the message has to name the fibre 2 template by its label.
  EXPECT_EQ(prompts.boxes[0].text, Format(LoadStr(63501).c_str(), a->label.c_str()));
  EXPECT_FALSE(b->IsModified());
}

TEST_F(BatchRunTest, EventCopyWarnsWhenAuxiliaryMarkersFailThePreferences) {
  if (!MakeTraces()) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  profile().WriteInt("Process Multiple", "AsciiExport", 0);
  profile().WriteInt("Process Multiple", "EventTable", 1);
  profile().WriteInt("Process Multiple", "ScanOrCurrent", 1);  // copy from the template
  struct Case {
    int32_t minSpacing;
    double slopePercent;
    bool warned;
  } cases[] = {
      {100000000, 17.5, true},  // no fit section is that long
      {0, 1e9, false},          // nothing can fail
  };
  // Both cases run on the same traces, so the second also shows that a warning from the first run
  // does not linger in the rows or the summary.
  for (const Case& c : cases) {
    app->m_nAuxMinSpacing = c.minSpacing;
    app->m_dAuxSlopeDiff = c.slopePercent;
    prompts.boxes.clear();
    const std::vector<std::string> rows = RunWizard();
    ASSERT_EQ(rows.size(), 2u);
    // The copied trace's row says it; the template itself gets no copy. One summary at the
    // end of the run instead of a box per trace.
    EXPECT_EQ(rows[0], a_->path);
    EXPECT_EQ(Has(rows[1], LoadStr(63522)), c.warned) << c.minSpacing;
    int warnings = 0;
    for (const auto& box : prompts.boxes) {
      EXPECT_NE(box.stringId, 32842);
      // Only the summary with the exact counts adds to the total: one trace warned of two, since
      // the template receives no copy.
      warnings += box.text == Format(LoadStr(63523).c_str(), 1, 2) ? 1 : 0;
    }
    EXPECT_EQ(warnings, c.warned ? 1 : 0) << c.minSpacing;
  }
}

TEST_F(OutputCommandsTest, FibreEndFollowsTheAdjustedIndex) {
  CKLFile* f = AddCopy("norte.sor", "A", 1);
  if (!f) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  app->SetCurrentTrace(f);
  f->LoadEvents(false);
  const int32_t before = f->fibreEnd;
  // The fibre end has to be above zero, or the check that it became smaller would say nothing.
  ASSERT_GT(before, 0);
  MoveActiveMarker(Events().GetEventPosition(0, 1));
  bool shown = false;
  OnNextModal([&shown](QWidget* w) {
    auto* d = qobject_cast<CAdjustIndexDistDlg*>(w);
    ASSERT_NE(d, nullptr);
    shown = true;
    // The trace measures time, and distance is time times the speed of light over the index. Going
    // from 1.47 to 1.50, for example, would turn 1000 m into 980 m.
    d->StepIndex(300);  // a larger index: the fibre is shorter
    d->okButton->click();
  });
  Execute(cmd::kAdjustIndex);
  // Stays false if no dialog opened or a dialog of another type did, and then the checks on the
  // result are not reached.
  ASSERT_TRUE(shown);
  EXPECT_LT(f->fibreEnd, before);
  EXPECT_EQ(f->fibreEnd, GetFiberEndPosition(f->Handle()));
  // The distances stored with the events must follow the new end: with the end at 980 and an event
  // at 400, 580 is left.
  for (const auto& ev : f->events) EXPECT_EQ(ev->distanceToEnd, f->fibreEnd - ev->position);
}

TEST_F(OutputCommandsTest, PrintSetupFindsLogosWhateverTheCaseOfTheirExtension) {
  const std::string folder = (Folder() + "/logos").toStdString();
  std::filesystem::create_directories(folder);
  QImage logo(8, 4, QImage::Format_RGB32);
  logo.fill(Qt::darkBlue);
  ASSERT_TRUE(logo.save(QString::fromStdString(folder + "/EMPRESA.BMP"), "BMP"));
  ASSERT_TRUE(logo.save(QString::fromStdString(folder + "/filial.Bmp"), "BMP"));
  // A file that is no picture must stay out of the list.
  std::ofstream(folder + "/leia.txt") << "x";
  profile().WriteString("Printer", "Logo Dir", folder);
  QStringList listed;
  OnNextModal([&listed](QWidget* w) {
    auto* d = qobject_cast<CPrintSetupDlg*>(w);
    ASSERT_NE(d, nullptr);
    // Entry 0 is not one of the folder's files, so the list is read from 1.
    for (int i = 1; i < d->logoCombo->count(); ++i) listed << d->logoCombo->itemText(i);
    d->logoCombo->setCurrentText(QStringLiteral("EMPRESA.BMP"));
    ButtonText(d, QStringLiteral("OK"))->click();
  });
  Execute(cmd::kPrintSetup);
  // Sorted so that the test does not depend on the order in which the folder is read.
  listed.sort();
  EXPECT_EQ(listed, (QStringList{"EMPRESA.BMP", "filial.Bmp"}));
  // The stored path keeps the file's own upper and lower case, which a case-sensitive file system
  // needs to find it again.
  EXPECT_EQ(app->m_strCustomLogo, folder + "/EMPRESA.BMP");
}
