// The report driver: section order, page breaks, page plan and forward layout, the controls'
// state around a job, and the job's preparation; printed to PDF files of real traces.
#include <QPrinter>
#include <QTimer>

#include "tests/report/ReportTestSupport.h"
#include "app/OtdrApp.h"

namespace kalviro::test {
namespace {

using report::ReportBlock;
using report::kStateEventTable;
using report::kStateMarkerBox;
using report::kStateProjectInfo;
using report::kStateTestTable;
using report::kStateTraceInfo;
using report::kStateTracePicture;

// AddTraces takes these from the front, so n may be 5 at most, and a file's place here is the
// trace index the tests expect, counted from 0.
constexpr const char* kTraces[] = {"hp-e6000-rev1.sor", "noyes-ofl280-1550.sor", "anritsu-mt9085.sor",
                                   "wavetek-mts5100-je.sor", "anritsu-mt1000a-1310.sor"};

// Expected positions are worked out from the line height instead of being fixed numbers, so the
// tests hold whatever height the font gives on the machine.
class ReportDriver : public ReportTest {
 protected:
  // Adds the first n traces of the list; false when one is absent.
  bool AddTraces(size_t n) {
    // Files added before a missing one stay loaded, so a caller has to skip its test on false.
    for (size_t i = 0; i < n; ++i)
      if (!AddTrace(kTraces[i])) return false;
    return true;
  }
  // A reference into the host's environment: a change holds for every later print of the same test
  // until it is set again.
  report::ReportSettings& Settings() { return host_.env.settings; }
  // Line height of the report font and the page's body top on the A4 sheet of PrintToPdf.
  int32_t LineHeight() {
    // Measured with a device context and print data of its own, apart from the job. The font has
    // to match the one the report prints with, or every position derived from it is off.
    report::Dc dc;
    report::CReportPrintData pd;
    pd.SelectPrintFont(dc, report::LogFont{-58, 400, QStringLiteral("Arial")});
    return pd.lineHeight;
  }
  int32_t BodyTop(bool logo = true) {
    const int32_t L = LineHeight();
    // The halves are integer divisions and are added one by one, because 2 * (L / 2) is not L for
    // an odd L. With L = 60 the header is 210 + 60 + 30 + 180 = 480 and the body starts at 756.
    // Without the logo it is 300 and 576, three lines higher.
    const int32_t header = (logo ? L / 2 + 3 * L : L / 2) + L + L / 2 + 3 * L;
    return 276 + header;  // the 10.3 inch area starts at 276 on A4 with 6 mm margins
  }
  std::vector<int32_t> States(uint32_t page) const {
    std::vector<int32_t> s;
    for (const ReportBlock& b : BlocksOnPage(page)) s.push_back(b.state);
    return s;
  }
};

TEST_F(ReportDriver, EverySectionOfOneTrace) {
  if (!AddTraces(1)) GTEST_SKIP() << "test file absent";
  // The settings are left as the fixture gives them, so this is the reference for the tests that
  // switch sections off.
  const int pages = PrintToPdf("report_one_trace");
  EXPECT_EQ(pages, 4);
  EXPECT_EQ(PdfPageCount(lastPdf_), pages);
  EXPECT_TRUE(PdfToPng(lastPdf_)) << "pdftoppm";
  // Page 1: the header and the project information only; page 2 starts with the trace.
  ASSERT_EQ(States(1), (std::vector<int32_t>{kStateProjectInfo}));
  const auto page2 = BlocksOnPage(2);
  // Stops the test before page2[0] and page2[1] are read from a list that is too short.
  ASSERT_GE(page2.size(), 4u);
  EXPECT_EQ(page2[0].state, kStateTraceInfo);
  EXPECT_EQ(page2[0].rect.top, BodyTop());
  EXPECT_EQ(BlocksOnPage(1)[0].rect.top, BodyTop());
  // Blocks in report order, two lines apart.
  EXPECT_EQ(States(2), (std::vector<int32_t>{kStateTraceInfo, kStateTracePicture, kStateMarkerBox,
                                             kStateEventTable, kStateTestTable}));
  const int32_t L = LineHeight();
  for (size_t i = 1; i < page2.size(); ++i) EXPECT_EQ(page2[i].rect.top, page2[i - 1].rect.bottom + 2 * L) << i;
  // The picture is half as high as it is wide, in integer division: a width of 3900 gives 1950.
  EXPECT_EQ(page2[1].rect.Height(), page2[1].rect.Width() / 2);
  // Grids: the event and test grids, then the micro-bending grid and the technician summary.
  EXPECT_EQ(host_.blocks.back().state, report::kStateTechSummary);
  // Pages count from 1, so the last block's page equals the page count. A blank page at the end
  // would break this.
  EXPECT_EQ(host_.blocks.back().page, uint32_t(pages));
  EXPECT_FALSE(host_.printFailed);
}

TEST_F(ReportDriver, SectionsSwitchedOff) {
  if (!AddTraces(1)) GTEST_SKIP() << "test file absent";
  Settings().projectInformation = false;
  PrintToPdf("report_no_project");
  ASSERT_FALSE(BlocksOnPage(1).empty());
  EXPECT_EQ(BlocksOnPage(1)[0].state, kStateTraceInfo);
  EXPECT_EQ(BlocksOnPage(1)[0].rect.top, BodyTop());

  // The project information is still off from the first half, so taking the parameters away as
  // well leaves the trace picture as the first block.
  Settings().parameter = false;
  Settings().logo = false;
  PrintToPdf("report_no_parameter");
  ASSERT_FALSE(BlocksOnPage(1).empty());
  EXPECT_EQ(BlocksOnPage(1)[0].state, kStateTracePicture);
  EXPECT_EQ(BlocksOnPage(1)[0].rect.top, BodyTop(false));
}

TEST_F(ReportDriver, SeparatePicturesStandInOneOrTwoColumns) {
  if (!AddTraces(5)) GTEST_SKIP() << "test file absent";
  // With the value 1 each trace gets a picture of its own, in place of one picture for all.
  Settings().traceBoxOptions = 1;
  // The other sections are switched off so that they cannot push the pictures to other places or
  // pages.
  Settings().projectInformation = Settings().parameter = false;
  Settings().eventTable = Settings().passFailTable = false;
  Settings().eventGrid = Settings().passFailGrid = Settings().microBendingGrid = Settings().techniciansSummary = false;
  struct Case {
    size_t traces;
    bool columns;
  } cases[] = {{3, false}, {4, true}, {5, true}};
  for (const Case& c : cases) {
    // All five files stay loaded, and only the first c.traces are marked as shown in the plot. The
    // number of pictures must follow the marks, not the number of files.
    for (size_t i = 0; i < project_->files.size(); ++i) project_->files[i]->inGraphView = i < c.traces;
    PrintToPdf("report_pictures_" + std::to_string(c.traces));
    std::vector<ReportBlock> pictures;
    for (const ReportBlock& b : host_.blocks) {
      EXPECT_NE(b.state, kStateMarkerBox) << "no marker block with separate pictures";
      if (b.state == kStateTracePicture) pictures.push_back(b);
    }
    ASSERT_EQ(pictures.size(), c.traces);
    const int32_t width = pictures[0].rect.Width();
    for (size_t i = 0; i < pictures.size(); ++i) {
      const ReportBlock& p = pictures[i];
      EXPECT_EQ(p.traceIndex, int32_t(i));
      EXPECT_EQ(p.rect.Height(), p.rect.Width() / 2);
      if (!c.columns) {
        EXPECT_EQ(p.rect.Width(), 3900);
        // Tops are compared only within a page, since the position starts again at the body top on
        // a new one.
        if (i > 0 && p.page == pictures[i - 1].page) {
          EXPECT_GT(p.rect.top, pictures[i - 1].rect.bottom);
        }
        continue;
      }
      EXPECT_EQ(p.rect.Width(), width);
      // 0.48 * 3900 is 1872, so two columns take 3744 and leave 156 for the gap between them.
      EXPECT_EQ(width, int32_t(0.48 * 3900));
      // The first picture is in the left column, so its left edge serves as the reference for the
      // others.
      const bool left = p.rect.left == pictures[0].rect.left;
      // Odd indexes are the right column: with five traces, 1 and 3 stand beside 0 and 2, and 4
      // has no partner.
      if (i % 2 == 1) {
        EXPECT_FALSE(left) << i;
        EXPECT_EQ(p.rect.top, pictures[i - 1].rect.top) << "the right picture shares the row";
      } else {
        EXPECT_TRUE(left) << i << " (an odd last trace stands alone in the left column)";
      }
    }
  }
  PdfToPng(lastPdf_);
}

TEST_F(ReportDriver, SectionNeedingTenLinesMovesToTheNextPage) {
  if (!AddTraces(1)) GTEST_SKIP() << "test file absent";
  Settings().projectInformation = Settings().trace = Settings().marker = Settings().passFailTable = false;
  Settings().eventGrid = Settings().passFailGrid = Settings().microBendingGrid = Settings().techniciansSummary = false;
  Settings().logo = false;
  // This print on the normal sheet only finds out where the event table starts; the sheets below
  // are cut to fit that position.
  PrintToPdf("report_room_probe");
  ASSERT_EQ(States(1), (std::vector<int32_t>{kStateTraceInfo, kStateEventTable}));
  const int32_t L = LineHeight();
  const int32_t tableTop = BlocksOnPage(1)[1].rect.top;
  // A sheet without margins whose page area ends 9.5 or 10.25 lines below the table's top.
  for (const auto& [lines, page] : {std::pair{9.5, 2u}, std::pair{10.25, 1u}}) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(OutputDir() + "/report_room.pdf"));
    // The page height below is divided by the same 600 to get inches, so the two must change
    // together.
    printer.setResolution(600);
    printer.setFullPage(false);
    // Without margins the area starts at 0 and not at 276, so that offset comes off. For a table
    // top of 1200 and L = 60 the sheet is 924 + 570 = 1494 dots high for 9.5 lines, and 924 + 615
    // = 1539 for 10.25.
    const int32_t bottom = tableTop - 276 + int32_t(lines * L);  // the same body top at y 0
    printer.setPageSize(QPageSize(QSizeF(8.27, bottom / 600.0), QPageSize::Inch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Emptied for each sheet, so that the search below finds only blocks of this run.
    host_.blocks.clear();
    report::RunReportJob(*printer_, printer, false, true);
    bool found = false;
    for (const ReportBlock& b : host_.blocks)
      if (b.state == kStateEventTable && !found) {
        // Only the first event table block counts, because on such a short sheet the table may go
        // on over further pages.
        found = true;
        EXPECT_EQ(b.page, page) << lines << " lines of room";
      }
    EXPECT_TRUE(found);
  }
}

TEST_F(ReportDriver, LongTablesContinueAndForwardLayoutMatchesPrinting) {
  if (!AddTraces(5)) GTEST_SKIP() << "test file absent";
  Settings().eventTableOptions = 1;  // one table per trace
  Settings().passFailTableOptions = 1;
  // Far more rows than a page has room for, which forces the page breaks this test is about.
  testTable_->rowsPerTrace = 60;
  const int pages = PrintToPdf("report_five_traces");
  ASSERT_GT(pages, 4);
  EXPECT_EQ(PdfPageCount(lastPdf_), pages);
  PdfToPng(lastPdf_);
  // A copy, because the single-page prints below fill host_.blocks anew.
  const std::vector<ReportBlock> all = host_.blocks;
  // The 60-row test tables run over pages: continuation blocks start at the body top.
  int continued = 0;
  for (size_t i = 1; i < all.size(); ++i)
    if (all[i].state == kStateTestTable && all[i - 1].state == kStateTestTable &&
        all[i].traceIndex == all[i - 1].traceIndex) {
      // Two test table blocks in a row with the same trace index are one table cut by a page
      // break; a new index would be the next trace's table.
      ++continued;
      EXPECT_EQ(all[i].page, all[i - 1].page + 1);
      EXPECT_EQ(all[i].rect.top, BodyTop());
      // 6456 is the bottom of the page area: 276 plus 10.3 inches at 600 dots, 6180. A block
      // ending more than one line above it would have had room for another row.
      EXPECT_GT(all[i - 1].rect.bottom, 6456 - LineHeight()) << "the page was full";
    }
  EXPECT_GT(continued, 0);
  // Each page printed alone (laid out from the first page without drawing) is the same page.
  for (uint32_t page : {2u, uint32_t(pages) - 1, uint32_t(pages)}) {
    std::vector<ReportBlock> expected;
    for (const ReportBlock& b : all)
      if (b.page == page) expected.push_back(b);
    // The result counts the pages put out, so it is 1 even when the pages before it had to be laid
    // out.
    EXPECT_EQ(PrintToPdf("report_single_page", page, page), 1) << page;
    ASSERT_EQ(host_.blocks.size(), expected.size()) << page;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(host_.blocks[i].state, expected[i].state);
      EXPECT_EQ(host_.blocks[i].traceIndex, expected[i].traceIndex);
      // Equal rectangles show that the pass without drawing advances by the same heights as the
      // drawing one; a section measuring differently would shift everything after it.
      EXPECT_EQ(host_.blocks[i].rect, expected[i].rect);
    }
  }
}

TEST_F(ReportDriver, ControlsAreRestoredAfterPrinting) {
  if (!AddTraces(3)) GTEST_SKIP() << "test file absent";
  host_.env.showAllEventTables = true;
  Settings().eventTableOptions = 1;
  table_->SetAlwaysSortEvents(0);
  // Of three traces, index 1 is neither the first nor the last, so controls left where a loop over
  // the traces starts or ends are noticed.
  table_->SetCurrentTraceIndex(1);
  plot_->SetCurrentTraceIndex(1);
  ASSERT_GT(PrintToPdf("report_restore"), 0);
  // Comparing the whole vector also checks the number of calls: exactly one restore, made with
  // true.
  EXPECT_EQ(host_.restores, std::vector<bool>{true}) << "zoom and markers put back, the views told";
  EXPECT_EQ(table_->GetAlwaysSortEvents(), 0);
  EXPECT_EQ(table_->GetShowOnlyCurrentTrace(), 0);
  EXPECT_EQ(plot_->GetShowOnlyCurrentTrace(), 0);
  EXPECT_EQ(host_.docIndex, 1) << "the user's current trace, read before the sections moved it";
  EXPECT_EQ(table_->GetCurrentTraceIndex(), 1);
  EXPECT_EQ(plot_->GetCurrentTraceIndex(), 1);
  EXPECT_GE(host_.titleUpdates, 2);
}

TEST_F(ReportDriver, PreparationFailsWhenTheDialogIsCancelled) {
  if (!AddTraces(1)) GTEST_SKIP() << "test file absent";
  int dialogs = 0;
  // The dialog always refuses and counts its calls, so the count shows later whether a job asked
  // at all.
  printer_->printDialog = [&](QPrinter&) {
    ++dialogs;
    return false;
  };
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(OutputDir() + "/report_cancelled.pdf"));
  EXPECT_EQ(report::RunReportJob(*printer_, printer, false, false), -1);
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(host_.printFailed);
  // Batch printing takes the printer of the first job without a dialog, and clears the flag.
  host_.env.batchPrinting = true;
  // The same refusing dialog is still installed, so a job that asked would fail here and raise the
  // count to 2.
  EXPECT_GT(report::RunReportJob(*printer_, printer, false, false), 0);
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(host_.printFailed);
  // A printer that cannot start (a file that cannot be written) fails the job as well.
  printer.setOutputFileName(QString::fromStdString(Path("no/such/folder/report.pdf")));
  // The job before has just cleared the flag, so finding it set below is due to this failure
  // alone.
  EXPECT_EQ(report::RunReportJob(*printer_, printer, false, true), -1);
  EXPECT_TRUE(host_.printFailed);
}

TEST_F(ReportDriver, WithoutCurrentTraceOnlyTheProjectAndGridsPrint) {
  if (!AddTraces(1)) GTEST_SKIP() << "test file absent";
  host_.env.currentTrace = nullptr;
  PrintToPdf("report_no_current");
  for (const ReportBlock& b : host_.blocks) EXPECT_TRUE(b.state == kStateProjectInfo || b.state >= 8) << b.state;
  // The loop above would pass with no blocks at all, so this check makes sure that something was
  // printed.
  EXPECT_FALSE(host_.blocks.empty());
}

TEST_F(ReportDriver, BatchPagesOfTheCurrentTraceOnly) {
  if (!AddTraces(3)) GTEST_SKIP() << "test file absent";
  // Three traces are loaded, but a batch page is to show just the current one.
  host_.env.currentTraceOnly = true;
  Settings().traceBoxOptions = Settings().eventTableOptions = Settings().passFailTableOptions = 2;
  Settings().projectInformation = false;
  Settings().marker = true;
  PrintToPdf("report_current_only");
  PdfToPng(lastPdf_);
  std::vector<int32_t> traces;
  for (const ReportBlock& b : host_.blocks)
    if (b.state == kStateTraceInfo || b.state == kStateEventTable) traces.push_back(b.traceIndex);
  // One trace information block and one event table, both with index 2, the third file counted
  // from 0.
  EXPECT_EQ(traces, (std::vector<int32_t>{2, 2})) << "the current trace is the last one added";
  // A count of 3 would mean that the test table had been filled for the other loaded traces too.
  EXPECT_EQ(testTable_->shows, 1);
}

}  // namespace
}  // namespace kalviro::test

namespace kalviro::test {
namespace {

// The views' part of a host, for the application's part under test.
class AppHost : public report::CAppReportHost {
 public:
  // The controls are null on purpose: what the test calls on the base class has to work without
  // any view.
  CSweeplotCtrl* Plot() override { return nullptr; }
  evtabula::CEvtabulaCtrl* EventTable() override { return nullptr; }
  report::IReportTestTable* TestTable() override { return nullptr; }
  report::IReportGrid* Grid(report::ReportGridPage) override { return nullptr; }
  void SaveDisplaySettings() override {}
  void RestoreDisplaySettings(bool) override {}
  void ApplyTraceDisplaySettings(CKLFile*) override {}
  void ApplyPresentDisplaySettings() override {}
  void ApplyDefaultDisplaySettings() override {}
  // Returns a reference, so the readings have to be a member that lives as long as the host.
  const MarkerInfo& MarkerReadings() override { return readings; }
  int32_t DocCurrentTraceIndex() override { return 0; }
  void SetDocCurrentTraceIndex(int32_t) override {}
  MarkerInfo readings{};
};

TEST_F(ReportTest, ApplicationPartOfTheHost) {
  // The host is not handed this object, yet the values set here must turn up in its environment.
  COtdrApp app;
  app.m_nEventTableOptions = 1;
  app.m_bPrintingSeveral = true;
  AppHost host;
  const report::ReportEnvironment env = host.Environment();
  EXPECT_EQ(env.settings.eventTableOptions, 1);
  EXPECT_TRUE(env.batchPrinting);
  EXPECT_EQ(env.activeProject, project_);
  EXPECT_DOUBLE_EQ(env.programVersion, 3.0);
  // The failure goes the other way, from the host into the application's abort flag.
  host.SetPrintFailed(true);
  EXPECT_TRUE(app.m_bAbortPrinting);
  EXPECT_FALSE(host.DrawPlot(nullptr, QRect(0, 0, 10, 10), false)) << "no plot";
}

TEST_F(ReportTest, PreviewRendersTheReport) {
  if (!AddTrace("hp-e6000-rev1.sor")) GTEST_SKIP() << "test file absent";
  // The preview is modal and does not return until it is closed, so a timer started beforehand has
  // to close it from inside the dialog's own event loop.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer] {
    // Null until the dialog is up; the timer then simply tries again 10 ms later.
    if (QWidget* w = QApplication::activeModalWidget()) {
      // Stopped before the window closes, so that no further tick closes another one. The timer is
      // in the middle of its own signal here, hence deleteLater instead of delete.
      timer->stop();
      timer->deleteLater();
      w->close();
    }
  });
  timer->start(10);
  EXPECT_TRUE(report::ShowReportPreview(*printer_, nullptr));
  EXPECT_FALSE(host_.pictures.empty()) << "the preview composed the pages";
}

}  // namespace
}  // namespace kalviro::test
