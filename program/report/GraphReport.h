// Printing from the program: the graph view's report host over the real views (graph plot,
// event table, trace test table and grid pages of the table view), the print and preview
// commands, and printing several traces one report each.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "report/ReportHost.h"
#include "report/ReportPrinter.h"
#include "views/TraceBrowse.h"

namespace kalviro {

class AppServices;

class CGraphReportHost : public report::CAppReportHost {
 public:
  CGraphReportHost();
  ~CGraphReportHost() override;

  CSweeplotCtrl* Plot() override;
  evtabula::CEvtabulaCtrl* EventTable() override;
  report::IReportTestTable* TestTable() override;
  report::IReportGrid* Grid(report::ReportGridPage page) override;
  void SaveDisplaySettings() override;
  void RestoreDisplaySettings(bool notify) override;
  void ApplyTraceDisplaySettings(CKLFile* trace) override;
  void ApplyPresentDisplaySettings() override;
  void ApplyDefaultDisplaySettings() override;
  const MarkerInfo& MarkerReadings() override;
  int32_t DocCurrentTraceIndex() override { return docCurrentIndex_; }
  void SetDocCurrentTraceIndex(int32_t index) override { docCurrentIndex_ = index; }

 private:
  struct Adapters;
  std::unique_ptr<Adapters> adapters_;
  MarkerInfo readings_{};
  int32_t docCurrentIndex_ = 0;
};

// The graph view's report (one for the program's run); its print dialog can be replaced.
report::CReportPrinter& GraphReport();

// Prints (or previews) the report of the graph view; nothing without a current trace or a
// graph view. The pages printed, -1 when the job did not start, 0 when nothing was done.
int PrintGraphView(bool preview);

// Printing several (command 32894): one report per trace of the active project that the
// filter lets through, or per chosen file. The reports printed.
int PrintSeveralFromProject(AppServices& app);
int PrintSeveralFromFiles(AppServices& app);

} // namespace kalviro
