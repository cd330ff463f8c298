/*
 * Connects the report printer to the live views and runs the print jobs. The adapters read the
 * table view's pages at the moment of each call, and CGraphReportHost hands them out together with
 * the plot and event table controls. PrintGraphView prints or previews the current trace through
 * the one shared printer. The two print-several functions make one file after another current and
 * call PrintGraphView for each, inside a single ReportJobSession. They share their progress and
 * abort state through flags in AppServices, which they set before the loop and clear after it.
 */
#include "report/GraphReport.h"

#include <QApplication>

#include <cstring>

#include <evtabula/evtabula_ctrl.h>
#include <sweeplot/sweeplot_ctrl.h>

#include "otdr/ui/grid/flex_grid.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "projects/dialogs/FiltersDlg.h"
#include "projects/dialogs/SorFileDlg.h"
#include "report/ReportCore.h"
#include "model/AppContext.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"
#include "viewbase/ViewHints.h"
#include "viewbase/ViewBase.h"
#include "views/EvtabulaX.h"
#include "views/GraphView.h"
#include "views/SweeplotX.h"
#include "views/TabView.h"
#include "views/TraceDisplaySettings.h"
#include "views/ViewsShared.h"
#include "views/grids/EventGridPane.h"
#include "views/grids/EventLocationGroup.h"
#include "views/grids/MicroBendGridPane.h"
#include "views/grids/PassFailTablePane.h"
#include "services/ProjectViewOps.h"

namespace kalviro {
namespace {

enum : int { kEmptyProject = 134, kSorExt = 11, kBellcoreFilter = 14,
             kChooseFilesTitle = 337, kReportsWritten = 63502 };
constexpr int kOptionCurrentTraceOnly = 2;

// The trace test table page of the table view as the report reads it.
class TestTableAdapter : public report::IReportTestTable {
 public:
  // Looked up again on every call, so the adapter never holds a pointer to a pane whose view has
  // gone. Without a table view it is null, and the methods below do nothing or return zero, false
  // or an empty column.
  CPassFailTablePane* Pane() const {
    CTabView* table = TableView();
    return table ? &table->TestTablePage() : nullptr;
  }
  void FillFromTableView() override {
    if (CPassFailTablePane* p = Pane()) p->FillFromTableView();
  }
  void ShowTraceFile(CKLFile* file) override {
    if (CPassFailTablePane* p = Pane()) p->ShowTraceFile(file);
  }
  int32_t ColumnCount() const override {
    CPassFailTablePane* p = Pane();
    return p ? p->Columns().GetCount() : 0;
  }
  // A missing pane or column gives a default TestTableColumn. The cast is unchecked, so the list
  // must hold only CPassFailTableColumn objects. Format 0 means left aligned; other values count
  // as not left aligned.
  report::TestTableColumn Column(int32_t index) const override {
    report::TestTableColumn out;
    CPassFailTablePane* p = Pane();
    const auto* c = p ? static_cast<const CPassFailTableColumn*>(p->Columns().GetAt(index)) : nullptr;
    if (!c) return out;
    out.title = c->title;
    out.width = c->printWidth;
    out.leftAligned = c->format == 0;
    out.indent = c->printOffset;
    out.displayPosition = c->displayPosition;
    return out;
  }
  int32_t RowCount() const override {
    CPassFailTablePane* p = Pane();
    return p ? p->Rows().GetCount() : 0;
  }
  // Returns false and leaves *row untouched when there is no such row or no place to put it. The
  // location, value, limit and unit texts come from the row's own getters, so the report takes
  // them over as they are.
  bool Row(int32_t index, report::TestTableRow* row) const override {
    CPassFailTablePane* p = Pane();
    const auto* r = p ? static_cast<const CPassFailTableRow*>(p->Rows().GetAt(index)) : nullptr;
    if (!r || !row) return false;
    row->number = r->number;
    row->reason = r->reason;
    row->trace = r->file;
    row->location = r->GetLocationText();
    row->value = r->GetValueText();
    row->limit = r->GetLimitText();
    row->unit = r->GetUnitText();
    row->eventNumber = r->GetEventNumber();
    return true;
  }
};

// A grid page of the table view: its grid control and the lists it was built from.
class GridAdapter : public report::IReportGrid {
 public:
  explicit GridAdapter(report::ReportGridPage page) : page_(page) {}

  // Finds the grid control for page_. The four pages live in two kinds of pane, and the flag
  // passed on picks the test grid or the technician summary among them. A pane whose window has
  // not been created gives null, just like a missing table view, so the callers below need a
  // single check.
  otdr::ui::FlexGrid* Control() const {
    CTabView* table = TableView();
    if (!table) return nullptr;
    switch (page_) {
      case report::ReportGridPage::EventGrid:
      case report::ReportGridPage::TestGrid: {
        CEventGridPane& p = table->EventGridPage(page_ == report::ReportGridPage::TestGrid);
        return p.HasWindow() ? p.Grid() : nullptr;
      }
      case report::ReportGridPage::MicroBendGrid:
      case report::ReportGridPage::TechnicianSummary: {
        CMicroBendGridPane& p = table->MicroBendPage(page_ == report::ReportGridPage::TechnicianSummary);
        return p.HasWindow() ? p.Grid() : nullptr;
      }
    }
    return nullptr;
  }
  bool HasWindow() const override { return Control() != nullptr; }
  int32_t Rows() const override {
    otdr::ui::FlexGrid* g = Control();
    return g ? g->GetRows() : 0;
  }
  int32_t Cols() const override {
    otdr::ui::FlexGrid* g = Control();
    return g ? g->GetCols() : 0;
  }
  // QString::toStdString gives UTF-8, so the report receives the cell text in that encoding.
  std::string CellText(int32_t row, int32_t col) const override {
    otdr::ui::FlexGrid* g = Control();
    return g ? g->GetTextMatrix(row, col).toStdString() : std::string();
  }
  // Returns 0 without a grid, which cannot be told from a cell whose colour value is 0.
  uint32_t CellTextColour(int32_t row, int32_t col) const override {
    otdr::ui::FlexGrid* g = Control();
    return g ? g->GetCell(otdr::ui::flexcpForeColor, row, col).toUInt() : 0;
  }
  // Counts traces for the two event pages and fibre groups for the two micro bend pages. It reads
  // the pane's lists rather than the grid, so unlike Rows and Cols it does not depend on the
  // grid's window.
  int32_t ItemCount() const override {
    CTabView* table = TableView();
    if (!table) return 0;
    if (IsEventGrid()) return table->EventGridPage(page_ == report::ReportGridPage::TestGrid).TraceGroup().GetTraceCount();
    return table->MicroBendPage(page_ == report::ReportGridPage::TechnicianSummary).FibreGroupCount();
  }
  int32_t GroupCount() const override {
    CTabView* table = TableView();
    if (!table) return 0;
    if (IsEventGrid())
      return table->EventGridPage(page_ == report::ReportGridPage::TestGrid).TraceGroup().GetLocationCount();
    return table->MicroBendPage(page_ == report::ReportGridPage::TechnicianSummary).LocationRowCount();
  }
  // The index g refers to the locations that GroupCount counts for the same page. On a missing
  // view or group the result is false and *type keeps its old value.
  bool GroupEventType(int32_t g, int16_t* type) const override {
    CTabView* table = TableView();
    if (!table || !type) return false;
    const CEventLocationGroup* group =
        IsEventGrid()
            ? table->EventGridPage(page_ == report::ReportGridPage::TestGrid).TraceGroup().GetLocationGroup(g)
            : table->MicroBendPage(page_ == report::ReportGridPage::TechnicianSummary).LocationRow(g);
    if (!group) return false;
    *type = group->type;
    return true;
  }

 private:
  bool IsEventGrid() const {
    return page_ == report::ReportGridPage::EventGrid || page_ == report::ReportGridPage::TestGrid;
  }
  report::ReportGridPage page_;
};

// Taking both arrays by reference with their size makes a different length a compile error. All 28
// bytes are copied, whatever follows the terminator included.
void CopyText(char (&to)[28], const char (&from)[28]) { std::memcpy(to, from, sizeof to); }

// Lets the pending window messages through between two reports.
void PumpMessages() { QApplication::processEvents(QEventLoop::AllEvents, 50); }

// Where a print-several run wrote its document, when it went to a file.
void TellWhereReportsWent(const report::ReportJobSession& session) {
  const std::string file = session.OutputFile();
  // An empty name means that no file was written, so no message appears. The loaded string serves
  // as the format and needs one place for the file name.
  if (!file.empty())
    MessageBoxText(Format(LoadStr(kReportsWritten).c_str(), file.c_str()), std::string(),
                   MB_OK | MB_ICONASTERISK);
}

void SetCurrentTraceOptions(AppServices& app) {
  app.m_nTraceBoxOptions = kOptionCurrentTraceOnly;
  app.m_nEventTableOptions = kOptionCurrentTraceOnly;
  app.m_nPassFailTableOptions = kOptionCurrentTraceOnly;
}

} // namespace

// Kept out of the class definition, which then needs only a forward declaration. The adapters live
// as long as the host, and saved is the single slot shared by SaveDisplaySettings and
// RestoreDisplaySettings.
struct CGraphReportHost::Adapters {
  TestTableAdapter testTable;
  GridAdapter eventGrid{report::ReportGridPage::EventGrid};
  GridAdapter testGrid{report::ReportGridPage::TestGrid};
  GridAdapter microBend{report::ReportGridPage::MicroBendGrid};
  GridAdapter summary{report::ReportGridPage::TechnicianSummary};
  CTraceDisplaySettings saved;
};

CGraphReportHost::CGraphReportHost() : adapters_(std::make_unique<Adapters>()) {}
// Must be defined here, where Adapters is complete, because the unique_ptr has to delete it.
CGraphReportHost::~CGraphReportHost() = default;

CSweeplotCtrl* CGraphReportHost::Plot() {
  CSweeplotX* plot = GraphPlotWindow();
  return plot ? plot->Control() : nullptr;
}

evtabula::CEvtabulaCtrl* CGraphReportHost::EventTable() {
  CEvtabulaX* table = EventTableWindow();
  return table ? table->Control() : nullptr;
}

// The host keeps ownership of the returned adapter, so callers must not delete it. Null means that
// there is no table view.
report::IReportTestTable* CGraphReportHost::TestTable() {
  return TableView() ? &adapters_->testTable : nullptr;
}

// Returns null also when the page exists but has no grid window, so a caller with a non-null
// result has a grid to read at that moment. The adapter stays owned by the host.
report::IReportGrid* CGraphReportHost::Grid(report::ReportGridPage page) {
  GridAdapter* grid = nullptr;
  switch (page) {
    case report::ReportGridPage::EventGrid: grid = &adapters_->eventGrid; break;
    case report::ReportGridPage::TestGrid: grid = &adapters_->testGrid; break;
    case report::ReportGridPage::MicroBendGrid: grid = &adapters_->microBend; break;
    case report::ReportGridPage::TechnicianSummary: grid = &adapters_->summary; break;
  }
  return grid && grid->HasWindow() ? grid : nullptr;
}

// There is only one slot: a second save overwrites the first, so save and restore pairs cannot be
// nested.
void CGraphReportHost::SaveDisplaySettings() { adapters_->saved.ReadFromPlot(); }

void CGraphReportHost::RestoreDisplaySettings(bool notify) { adapters_->saved.ApplyToPlot(notify); }

// Works on a local object and leaves the saved settings alone, so a later RestoreDisplaySettings
// still brings back what was stored before.
void CGraphReportHost::ApplyTraceDisplaySettings(CKLFile* trace) {
  CTraceDisplaySettings s;
  s.LoadFromTraceFile(trace);
  s.ApplyToPlot(false);
}

void CGraphReportHost::ApplyPresentDisplaySettings() {
  CTraceDisplaySettings s;
  s.ReadFromPlot();
  s.ApplyToPlot(false);
}

void CGraphReportHost::ApplyDefaultDisplaySettings() {
  CTraceDisplaySettings s;
  s.Reset();
  // Runs after Reset and before ApplyToPlot, so that the default settings are fitted to the
  // current trace before the plot receives them.
  s.KeepMarkersInside(AppContext::Get().currentTrace);
  s.ApplyToPlot(false);
}

// Copies the views' marker values into the member readings_ and returns a reference to it. The
// next call overwrites the contents, so a caller that needs them longer must copy them.
const MarkerInfo& CGraphReportHost::MarkerReadings() {
  const kalviro::MarkerReadings& r = Views().markers;
  readings_.NearestEntry = r.nearestEntry;
  readings_.ActivePosition = r.activePosition;
  readings_.OtherPosition = r.otherPosition;
  // The order must match the index order of r.texts: text 0 goes to ActiveLetter, text 1 to
  // Distance, and so on to text 8. If kTexts grew without a new entry here, the extra pointers
  // would be null and the copy loop would write through them.
  char(*texts[MarkerReadings::kTexts])[28] = {
      &readings_.ActiveLetter, &readings_.Distance,       &readings_.TwoPointLoss,
      &readings_.TwoPointAttenuation, &readings_.LsaAttenuation, &readings_.InsertionLoss,
      &readings_.Reflectance,  &readings_.CumulativeLoss, &readings_.OpticalReturnLoss};
  for (int i = 0; i < kalviro::MarkerReadings::kTexts; ++i) CopyText(*texts[i], r.texts[i]);
  return readings_;
}

// Both objects are created on the first call and live until the program ends. The host is declared
// first because the printer takes its address; statics are destroyed in reverse order, so the
// printer goes before its host.
report::CReportPrinter& GraphReport() {
  static CGraphReportHost host;
  static report::CReportPrinter printer(&host);
  return printer;
}

// Returns 0 when there is no current trace or graph view. A preview gives 1 or -1, and a print
// gives the result of RunReportJob; the print-several loops count a report only when the result is
// above 0.
int PrintGraphView(bool preview) {
  AppServices* app = AppServices::Get();
  if (!app || !AppContext::Get().currentTrace || !GraphView()) return 0;
  if (preview) return report::ShowReportPreview(GraphReport(), app->MainFrame()) ? 1 : -1;
  return report::RunReportJob(GraphReport(), report::ReportApplicationPrinter(), false, false);
}

// ---- print several ------------------------------------------------------------------------

int PrintSeveralFromProject(AppServices& app) {
  // The flags are set before the first check, so every way out of this function must go through
  // finish, or the program would stay in print-several mode.
  app.m_bPrintSeveralMode = true;
  SetCurrentTraceOptions(app);
  app.m_bAbortPrinting = false;
  int printed = 0;
  CProject* project = app.GetActiveProject();
  ProjectViewOps* pv = app.ProjectView();
  // Captures printed by reference, so it returns the count at the moment it is called, 0 for the
  // early exits.
  auto finish = [&app, &printed] {
    app.m_bPrintingSeveral = false;
    app.m_bPrintSeveralMode = false;
    return printed;
  };
  if (!project || !pv) return finish();
  if (project->files.empty()) {
    MessageBoxId(kEmptyProject, MB_OK);
    return finish();
  }
  CFiltersDlg filters(app.MainFrame());
  filters.printSelection = true;
  if (filters.DoModal() != otdr::ui::IDOK) return finish();
  project->filter.Prepare();
  // A copy, because adding files to views and handling messages inside the loop could change the
  // project's list and invalidate its iterators. Only the pointers are copied, not the files.
  const std::vector<CKLFile*> files = project->files;
  // All reports go into one document, in project order.
  report::ReportJobSession session(report::ReportApplicationPrinter());
  for (CKLFile* file : files) {
    if (!file) continue;
    const int16_t pass = project->filter.Test(file, true, true);
    // Only the filter results 1 and 2 let a file through to printing.
    if (pass != 1 && pass != 2) continue;
    pv->AddFileToViews(file, true, true, true);
    // PrintGraphView works on the current trace, so the file must be in the views, made current
    // and shown alone, and the views refreshed, before it is called.
    app.SetCurrentTrace(file);
    SendMainCommand(cmd::kShowOnlyCurrent);
    app.UpdateAllViews(HINT_ALL);
    if (PrintGraphView(false) > 0) ++printed;
    // Set after a report, so it is on from the second printed file onwards.
    app.m_bPrintingSeveral = true;
    // Switched off after the first report, so that the project information is not repeated for
    // every file in the document.
    app.m_bReport[AppServices::kProjectInformation] = false;
    if (app.m_bAbortPrinting) break;
    // Handles waiting window events for at most about 50 ms, which keeps the program responsive
    // between reports.
    PumpMessages();
  }
  // The document is ended before the message names its file, so the user is not sent to one still
  // being written.
  session.End();
  TellWhereReportsWent(session);
  return finish();
}

// Adds the chosen files to the active project and prints each one that could be added, without a
// filter. The early returns come before any flag is set, so unlike in PrintSeveralFromProject they
// need no cleanup. Project information is switched off from the start and so is not requested for
// the first report either.
int PrintSeveralFromFiles(AppServices& app) {
  ProjectViewOps* pv = app.ProjectView();
  CProject* project = app.GetActiveProject();
  if (!pv || !project) return 0;
  CSorFileDlg dialog(true, LoadStr(kSorExt), std::string(),
                     OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_READONLY_HIDDEN,
                     LoadStr(kBellcoreFilter), app.MainFrame(), false);
  dialog.title = LoadStr(kChooseFilesTitle);
  if (dialog.DoModal() != otdr::ui::IDOK) return 0;
  SetCurrentTraceOptions(app);
  app.m_bPrintingSeveral = false;
  app.m_bPrintSeveralMode = true;
  app.m_bAbortPrinting = false;
  app.m_bReport[AppServices::kProjectInformation] = false;
  int printed = 0;
  report::ReportJobSession session(report::ReportApplicationPrinter());
  for (const std::string& path : dialog.GetPathNames()) {
    CKLFile* file = pv->AddFileToProject(path, project, kModuleOtdr, "A", 1, true, true);
    // A file that could not be added is passed over and the run goes on with the next path.
    if (file) {
      app.SetCurrentTrace(file);
      SendMainCommand(cmd::kShowOnlyCurrent);
      if (PrintGraphView(false) > 0) ++printed;
    }
    app.m_bPrintingSeveral = true;
    if (app.m_bAbortPrinting) break;
    PumpMessages();
  }
  session.End();
  TellWhereReportsWent(session);
  app.m_bPrintingSeveral = false;
  app.m_bPrintSeveralMode = false;
  // The added files stay in the project after printing, so it has to count as changed. This also
  // holds when the run was aborted part way.
  project->SetModified(true);
  return printed;
}

} // namespace kalviro
