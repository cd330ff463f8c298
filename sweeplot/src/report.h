#pragma once
// The printed trace report: the print context of one job, the page-layout information, and the
// texts shared by its blocks.

#include "dc.h"

#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>
#include <vector>

class QPrinter;

namespace sweeplot {

// Report option bits of PrintTrace.
enum ReportOption : int {
  REPORT_GRAPH = 1,
  REPORT_TRACE_INFO = 2,
  REPORT_TOTAL_FIBER = 4,
  REPORT_TITLE_HEADER = 8,
  REPORT_EVENT_TABLES = 16,
  REPORT_MARKERS = 32,
  REPORT_SMALL_PRINT = 64,
};

// Indexes of the control's seven report option flags, in their stored order.
enum ReportFlag { RF_SMALL_PRINT = 0, RF_TITLE_HEADER, RF_TRACE_INFO, RF_MARKERS, RF_TOTAL_FIBER, RF_EVENT_TABLES, RF_GRAPH };

inline constexpr int kReportResolution = 600;  // dots per inch of the report layout
inline constexpr int kReportMaxTraces = 10;     // traces with their own information blocks

struct ReportPrintContext {
  uint32_t listedCount = 0;
  std::vector<int32_t> listed;  // slot numbers, in slot order
  int16_t currentPosition = -1;
  std::time_t printTime = 0;
  LogFont normalFont;
  LogFont boldFont;
  int32_t lh = 0;  // line height: text height plus external leading of the normal font
  int32_t cw = 0;  // advance width of '0' in the normal font
  int32_t totalFiberHeight = -1;
  int32_t pw = 1;  // report pen width
  int32_t markerBandHeight = -1;
  // Entry k: where page k+1 starts: row cursor << 16 | state << 8 | previous group.
  std::vector<uint32_t> pageStarts{0x0A00};
  std::vector<int32_t> hiddenRows;  // per slot, carried across the pages of an event table
  // The blocks placed so far: (page number, layout state of the block).
  std::vector<std::pair<uint32_t, int>> placed;

  // Selects the font and takes the line height and the character width from it.
  void ReportMeasureText(Dc& dc, const LogFont& font);
};

struct ReportPrintInfo {
  uint32_t currentPage = 1;
  Rect pageRect;                 // printable area in device units
  int32_t physicalWidth = 0;     // the sheet, in device units
  int32_t physicalHeight = 0;
  int32_t offsetX = 0;           // printable area's offset on the sheet
  int32_t offsetY = 0;
  bool continuePrinting = true;
  uint32_t maxPage = 65535;
  ReportPrintContext* context = nullptr;
};

// Distance texts of the report.
double ConvertDistanceUnit(int32_t units);
QString UnitNameForLength(int32_t units);
QString FormatRangeText(int32_t units, int32_t value, int32_t low);
QString ReportUnitHeaderText(int32_t units);
// "%d/%m/%Y" and "%I:%M:%S %p" of calendar fields, independent of the locale.
QString ReportDateText(const std::tm& t);
QString ReportTimeText(const std::tm& t);

// One event-table row: its text and the mask of the columns that take its words.
struct ReportRow {
  QString text;
  uint16_t mask = 0;
};

// The words of an event-table row and the columns (0..7) they are drawn in.
std::vector<std::pair<int, QString>> ReportTableWords(const QString& text, uint16_t mask);
// Moves label tops (sorted ascending) apart to at least h inside top..lowest.
void SpreadLabels(std::vector<int32_t>& tops, int32_t h, int32_t top, int32_t lowest);
// "Measurement Date and Time:" line of a trace's time stamp (UTC; above 2^31-1 counts as 0).
QString ReportMeasurementDateText(uint32_t timeDate);

// Print job seams: the print dialog (answers false for Cancel; the printer may be set to a PDF
// file) and the check between pages (answers false to stop the job).
using PrintDialogFn = std::function<bool(QPrinter& printer)>;
void SetPrintDialogFunction(PrintDialogFn fn);
using PrintPageHook = std::function<void(uint32_t pagePrinted)>;
void SetPrintPageHook(PrintPageHook fn);
// The process-wide abort flag of print jobs.
bool& PrintAbortFlag();

}  // namespace sweeplot
