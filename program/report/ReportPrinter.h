// The report printing driver: the graph view's four print overrides (prepare, begin, one page,
// end), the page plan that lets every page resume where the previous one stopped, and the
// print job loop and preview that stand in for the framework's.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "report/ReportCore.h"

class QPainter;
class QPrinter;
class QWidget;

namespace kalviro::report {

class IReportHost;

class CReportPrinter {
 public:
  explicit CReportPrinter(IReportHost* host) : host_(host) {}

  // False cancels the job (print dialog cancelled, no printer); sets or clears the print
  // failed flag.
  bool OnPreparePrinting(CPrintInfo& info);
  void OnBeginPrinting(Dc& dc, CPrintInfo& info);
  // Composes page info.currentPage; at the report's end clears info.continuePrinting and sets
  // info.maxPage to the page.
  void OnPrint(Dc& dc, CPrintInfo& info);
  void OnEndPrinting(Dc& dc, CPrintInfo& info);

  // The print dialog of the preparation (accepts or cancels); by default the system's.
  std::function<bool(QPrinter&)> printDialog;

  IReportHost* Host() const { return host_; }
  // The event table's sort mode remembered at the start of the last job that had traces.

 private:
  // Composes one page from its plan entry; true at a page break, false at the report's end.
  bool Compose(Dc& dc, CPrintInfo& info, PagePlanEntry& e, int32_t bodyTop, bool draw);

  IReportHost* host_;
  int32_t savedAlwaysSort_ = 0;
  int32_t blocksComposed_ = 0;  // blocks laid out or drawn, for the look-ahead after the project page
};

// The centred 6.5 x 10.3 inch page area in printable-area coordinates of a page whose sheet
// is physical (device units) with the printable area at offset; drawRect is the framework's.
Rect ReportPageArea(int32_t dpiX, int32_t dpiY, int32_t physicalWidth, int32_t physicalHeight,
                    int32_t offsetX, int32_t offsetY, const Rect& drawRect);

// While a session is open on a printer, every report job on that printer goes into one
// document: the first job opens it, each later job begins on a new page, and the session's
// end closes it. Without it each job would start its output afresh, and a file printer would
// keep only the last report.
class ReportJobSession {
 public:
  explicit ReportJobSession(QPrinter& printer);
  ~ReportJobSession();
  ReportJobSession(const ReportJobSession&) = delete;
  ReportJobSession& operator=(const ReportJobSession&) = delete;

  // Ends the document (also done by the destructor).
  void End();
  // Jobs that printed at least one page.
  int Jobs() const { return jobs_; }
  // The file the document went to; empty for a printer or when nothing was printed.
  std::string OutputFile() const;

  // The open session of printer, null for none.
  static ReportJobSession* Of(const QPrinter& printer);
  // The painter of the document, begun at the first call; null when the printer refuses.
  QPainter* Begin();
  // Called by a job before its first page.
  void StartJob();

 private:
  QPrinter& printer_;
  std::unique_ptr<QPainter> painter_;
  int jobs_ = 0;
  std::string outputFile_;
};

// One print job on printer (pages laid out at 600 dpi): preparation, pages fromPage..toPage
// until the report ends, end. direct: no print dialog. The number of pages printed, or -1
// when the job did not start.
int RunReportJob(CReportPrinter& report, QPrinter& printer, bool preview, bool direct,
                 uint32_t fromPage = 1, uint32_t toPage = 0xFFFF);
// The application's printer: the print setup chooses it, print jobs of the report use it.
QPrinter& ReportApplicationPrinter();

// The print preview window of the report (modal); false when the job cannot start.
bool ShowReportPreview(CReportPrinter& report, QWidget* parent);

}  // namespace kalviro::report
