// The printed report's shared state and routines: the "Printer" settings, the application
// state a job reads, the print state of one job with its page plan, the framework's print
// information, and the routines every section drawer uses (fonts and metrics, trace lists,
// texts, length units, section headings, path fitting).
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <QFont>
#include <QString>

#include "report/ReportDc.h"

class QPrinter;

namespace kalviro {
class CKLFile;
class CProject;
class AppServices;
}

namespace kalviro::report {

class IReportHost;

// The "Printer" settings of the report.
struct ReportSettings {
  bool logo = true;
  bool projectInformation = true;
  bool parameter = true;
  bool trace = true;
  bool marker = true;
  bool eventTable = true;
  bool passFailTable = true;
  bool eventGrid = true;
  bool passFailGrid = true;
  bool microBendingGrid = true;
  bool techniciansSummary = true;
  std::string customLogo;          // full path of a bitmap file; empty: the built-in logo
  int32_t traceBoxOptions = 0;     // 0 combined, 1 separate, 2 current trace only
  int32_t eventTableOptions = 0;
  int32_t passFailTableOptions = 0;
  int32_t gridColsPerPage = 10;    // 1..15
  int32_t muffsPerPage = 1;        // 1..2
  int32_t locForParams = 0;        // 0 graph view's traces, else the table view's
};

// The settings as the application keeps them, and back (options outside 0..2 become 0, grid
// columns outside 1..15 become 10, splice boxes outside 1..2 become 1).
ReportSettings ReportSettingsFromApp(const AppServices& app);
void StoreReportSettings(const ReportSettings& settings, AppServices& app);

// The application state a report job reads.
struct ReportEnvironment {
  ReportSettings settings;
  bool batchPrinting = false;      // no print dialog: the printer of the first job
  bool currentTraceOnly = false;   // print-several-files: one trace per job
  bool zoomLoad = false;           // apply a trace's own zoom and markers
  bool zoomLoadFromView = false;   // keep the plot's present ones
  bool showAllEventTables = false;
  CProject* activeProject = nullptr;
  CKLFile* currentTrace = nullptr;
  int16_t lengthUnit = 0;          // the document's: 0 km, 1 kft, 2 mi
  double programVersion = 0.0;     // major + minor / 10
};

// Reads it from the application object (null: defaults with the shared model state).
ReportEnvironment ReadReportEnvironment(const AppServices* app);
// The program's version as the report shows it: major plus a tenth of the minor part of
// "major.minor.x.y"; 0 when the text has no version.
double ProgramVersionNumber(const std::string& versionText);

// Section states of the page plan, in report order.
enum ReportState : int32_t {
  kStateEnd = 0,
  kStateTraceInfo = 1,
  kStateTracePicture = 2,
  kStateMarkerBox = 3,
  kStateEventTable = 4,
  kStateProjectInfo = 6,
  kStateTestTable = 7,
  kStateEventGrid = 8,
  kStateTestGrid = 9,
  kStateMicroBendGrid = 10,
  kStateTechSummary = 11,
};

// The composition state at the top of one page: state, trace index, six resume values
// (2 event table, 3 trace test table, 4 and 5 event and test grid, 6 and 7 micro-bending grid
// and technician summary, as numbered in the plan entry).
struct PagePlanEntry {
  std::array<int32_t, 8> v{};
  int32_t& State() { return v[0]; }
  int32_t& TraceIndex() { return v[1]; }
  int32_t& Resume(int k) { return v[size_t(k)]; }  // k = 2..7
};

// The print state of one job.
class CReportPrintData {
 public:
  std::vector<CKLFile*> graphTraces;   // shown in the graph view, project order (not owned)
  std::vector<CKLFile*> tableTraces;   // shown in the table view
  CKLFile* currentTrace = nullptr;
  int32_t printTime = 0;               // seconds since 1970
  LogFont normalFont;
  LogFont boldFont;
  int32_t lineHeight = 0;
  int32_t digitWidth = 0;
  int32_t penWidth = 1;
  int32_t markerBlockHeight = -1;
  std::vector<PagePlanEntry> pagePlan;

  // What the job reads besides its own state.
  ReportEnvironment env;
  IReportHost* host = nullptr;

  // Selects the font and takes its metrics: lineHeight := cell height + external leading,
  // digitWidth := width of "0". Returns the font selected before.
  QFont SelectPrintFont(Dc& dc, const LogFont& font);
  // graphTraces[index] (graph true) or tableTraces[index]; null beyond the list.
  CKLFile* GetTrace(bool graph, size_t index) const;
  // Position of the current trace in the list; 0 when the list is empty or lacks it.
  int32_t GetCurrentTraceIndex(bool graph) const;
  // Selects the report pen (solid black, penWidth).
  void SelectReportPen(Dc& dc) const;
};

// The framework's print information of one job.
struct CPrintInfo {
  bool preview = false;          // print preview (or batch: no print dialog)
  bool direct = false;           // no print dialog: the printer as configured
  bool continuePrinting = true;  // false: the current page is the last
  uint32_t currentPage = 1;      // 1-based
  uint32_t minPage = 1;
  uint32_t maxPage = 0xFFFF;
  uint32_t fromPage = 1;
  uint32_t toPage = 0xFFFF;
  uint32_t dialogFlags = 0;      // added print dialog flags
  Rect rectDraw;                 // drawing rectangle of the page, device units
  QPrinter* printer = nullptr;
  std::unique_ptr<CReportPrintData> userData;
};

// The report's layout resolution: pages are laid out at 600 dots per inch.
inline constexpr int kReportDpi = 600;

// The string table text of an id; empty when there is none.
QString LoadResourceString(int id);
// Kilometres per unit (0 km 1.0, 1 kft 0.3048, 2 mi 1.60934, else 1.0) and the unit's name
// ("km", "kft", "mi", else "??").
double LengthUnitFactor(int16_t unit);
QString LengthUnitName(int16_t unit);
// Formats a time with "%d", "%m", "%Y", "%y", "%H", "%I", "%M", "%S" and "%p" independently of
// the locale; utc chooses the break-down (else local time).
QString FormatReportTime(const QString& format, int64_t time, bool utc);

// Shortens a path-like text to maxWidth: 0 it fits, 1 shortened, -1 no shortening fits.
int FitPathToWidth(const Dc& dc, QString& text, int32_t maxWidth);
// The heading of a section box over *r (frameless: only the top rule and the title).
void PrintSectionHeading(Dc& dc, CReportPrintData& pd, const Rect* r, const QString& title,
                         const CKLFile* trace, bool frameless);

// The heading line of a table box: top rule, the trace's number at the left (traceMark), the
// title in bold, centred, in the trace's colour on a colour device, and the rule under it.
void PrintTableHeading(Dc& dc, CReportPrintData& pd, const Rect& r, const CKLFile* trace, bool traceMark,
                       const QString& title);

// Rules and text helpers of the drawers.
void HLine(Dc& dc, int32_t x0, int32_t x1, int32_t y);
void VLine(Dc& dc, int32_t x, int32_t y0, int32_t y1);
void TextAt(Dc& dc, int32_t x, int32_t y, unsigned align, const QString& text);
int32_t TextWidth(const Dc& dc, const QString& text);
// Whether the device shows colour (NUMCOLORS more than 2, or -1 for many).
bool HasColours(const Dc& dc);
// A UTF-8 text of the program as a QString.
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
// A Windows-1252 field of a trace record, up to its terminator or its size.
QString FieldText(const char* field, size_t size);

}  // namespace kalviro::report
