// Fixtures of the report tests: a project of real trace files shown in a real plot control and
// a real event table control, a host over them with a small trace test table page and grid
// pages, and helpers to print to PDF and to look at the pages.
#pragma once
#include <QApplication>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <evtabula/evtabula_ctrl.h>
#include <sweeplot/sweeplot_ctrl.h>

#include "tests/TestSupport.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "report/ReportHost.h"
#include "report/ReportPrinter.h"
#include "report/ReportSections.h"

namespace kalviro::test {

QApplication* ReportApp();
std::string SorFile(const char* name);
bool FileReadable(const std::string& path);
std::string OutputDir();

// A grid page: heading rows 0-5, one row per item, cells "r.c" unless set.
class FixtureGrid : public report::IReportGrid {
 public:
  FixtureGrid(int32_t items, int32_t groups, int32_t colsPerGroup, int32_t leadingCols);
  bool HasWindow() const override { return window; }
  int32_t Rows() const override { return rows; }
  int32_t Cols() const override { return cols; }
  std::string CellText(int32_t row, int32_t col) const override;
  uint32_t CellTextColour(int32_t row, int32_t col) const override;
  int32_t ItemCount() const override { return items; }
  int32_t GroupCount() const override { return int32_t(types.size()); }
  bool GroupEventType(int32_t g, int16_t* type) const override;

  bool window = true;
  int32_t items, rows, cols;
  std::vector<int16_t> types;
  std::map<std::pair<int32_t, int32_t>, std::string> texts;
  std::map<std::pair<int32_t, int32_t>, uint32_t> colours;
  // Cells read, in order (the drawing pass reads what it prints).
  mutable std::vector<std::pair<int32_t, int32_t>> reads;
};

// The trace test table page: the eight columns of the page and rows per trace.
class FixtureTestTable : public report::IReportTestTable {
 public:
  explicit FixtureTestTable(std::vector<CKLFile*>* tableTraces) : traces_(tableTraces) {}
  void FillFromTableView() override;
  void ShowTraceFile(CKLFile* file) override;
  int32_t ColumnCount() const override { return 8; }
  report::TestTableColumn Column(int32_t index) const override;
  int32_t RowCount() const override { return int32_t(rows.size()); }
  bool Row(int32_t index, report::TestTableRow* row) const override;

  std::vector<report::TestTableRow> rows;
  int32_t rowsPerTrace = 3;
  std::vector<int32_t> displayOrder{0, 1, 2, 3, 4, 5, 6, 7};
  int fills = 0, shows = 0;

 private:
  void AddRows(CKLFile* file);
  std::vector<CKLFile*>* traces_;
};

class FixtureHost : public report::IReportHost {
 public:
  report::ReportEnvironment Environment() override { return env; }
  void SetPrintFailed(bool failed) override { printFailed = failed; }
  CSweeplotCtrl* Plot() override { return plot; }
  evtabula::CEvtabulaCtrl* EventTable() override { return table; }
  report::IReportTestTable* TestTable() override { return testTable; }
  report::IReportGrid* Grid(report::ReportGridPage page) override;
  void SaveDisplaySettings() override;
  void RestoreDisplaySettings(bool notify) override;
  void ApplyTraceDisplaySettings(CKLFile* trace) override;
  void ApplyPresentDisplaySettings() override {}
  void ApplyDefaultDisplaySettings() override;
  const MarkerInfo& MarkerReadings() override { return readings; }
  int32_t DocCurrentTraceIndex() override { return docIndex; }
  void SetDocCurrentTraceIndex(int32_t index) override { docIndex = index; }
  void UpdateTitle() override { ++titleUpdates; }
  bool DrawPlot(QPainter* painter, const QRect& bounds, bool preview) override;
  void BlockPlaced(const report::ReportBlock& block) override { blocks.push_back(block); }

  report::ReportEnvironment env;
  bool printFailed = false;
  CSweeplotCtrl* plot = nullptr;
  evtabula::CEvtabulaCtrl* table = nullptr;
  report::IReportTestTable* testTable = nullptr;
  std::map<report::ReportGridPage, report::IReportGrid*> grids;
  MarkerInfo readings{};
  int32_t docIndex = 0;
  int titleUpdates = 0;
  std::vector<QRect> pictures;
  std::vector<report::ReportBlock> blocks;
  // Zoom remembered by SaveDisplaySettings; restore calls with their notify flag.
  int32_t savedZoom[5] = {};
  std::vector<bool> restores;
};

class ReportTest : public ProgramTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Adds a real trace file to the project, the plot and the event table; null when absent.
  CKLFile* AddTrace(const char* name, bool graph = true, bool table = true);
  // Prints the report to a PDF in the build folder; the number of pages printed.
  int PrintToPdf(const std::string& name, uint32_t fromPage = 1, uint32_t toPage = 0xFFFF);
  // Pages of a PDF file, counted from its page objects.
  static int PdfPageCount(const std::string& path);
  // Converts the PDF's pages to PNG files (<name>-<n>.png) beside it; false without pdftoppm.
  static bool PdfToPng(const std::string& pdf, int dpi = 80);
  std::vector<report::ReportBlock> BlocksOnPage(uint32_t page) const;
  // A print state of this fixture's host with the report's fonts at 600 dpi, selected in dc.
  std::unique_ptr<report::CReportPrintData> PrintData(report::Dc& dc);

  CProject* project_ = nullptr;
  std::unique_ptr<CSweeplotCtrl> plot_;
  std::unique_ptr<evtabula::CEvtabulaCtrl> table_;
  std::unique_ptr<FixtureTestTable> testTable_;
  FixtureGrid eventGrid_{4, 6, 1, 4};
  FixtureGrid microGrid_{5, 3, 7, 0};
  FixtureHost host_;
  std::unique_ptr<report::CReportPrinter> printer_;
  std::vector<CKLFile*> tableList_;
  std::string lastPdf_;
};

}  // namespace kalviro::test
