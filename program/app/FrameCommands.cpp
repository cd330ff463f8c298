/*
 * Carries out the main frame's trace commands by passing the current trace or active project to
 * the project view, the document and the measuring library. RegisterFrameCommands binds each
 * command id to a handler and, for some, to an update function that enables or checks its item.
 * Handlers that change what is shown finish by refreshing all views, so the views read the new
 * state. The duplicate search, the removal and the scan are functions of their own that report
 * their outcome to the caller.
 */
#include "app/FrameCommands.h"

#include <cstring>
#include <vector>

#include "report/GraphReport.h"
#include "app/ProcessingWizards.h"
#include "app/TwoWayBatch.h"
#include "batch/ProcMultPages.h"
#include "editing/AdjustDialogs.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "projects/view/ProjectDialogs.h"
#include "projects/view/ProjectView.h"
#include "model/AppContext.h"
#include "base/Prompts.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "app/OtdrApp.h"
#include "app/OtdrDoc.h"
#include "widgets/ProgressWindow.h"
#include "viewbase/ViewHints.h"
#include "views/GraphView.h"
#include "views/SweeplotX.h"
#include "views/TabView.h"
#include "views/ViewsShared.h"
#include "views/grids/DuplicateFilesPage.h"

namespace kalviro {
namespace {

constexpr int kNoDuplicates = 33205;
constexpr int kProjectEmpty = 134;
constexpr int kScanning = 909;

// Gives null when there is no project view or it is of another type, so callers test the result
// before using it.
CProjectView* ProjectViewWindow(COtdrApp& app) { return dynamic_cast<CProjectView*>(app.m_pProjectView); }

CKLFile* Current() { return AppContext::Get().currentTrace; }

void RefreshAll(COtdrApp& app) { app.UpdateAllViews(HINT_ALL); }

// Command 32894: the source dialog of Process Multiple in its printing form keeps the choice
// in the application's process-from-project flag; then one report per trace of the project
// or per chosen file. The reports printed.
int RunPrintSeveral(AppServices& app) {
  CProcMultSourceDlg dlg(app.MainFrame());
  // The printing form has to be chosen before the dialog runs. Its answer is read from the
  // application flag afterwards, not from the dialog object.
  dlg.m_nPrinting = 1;
  if (dlg.DoModal() != otdr::ui::IDOK) return 0;
  return app.m_bProcessFromProject ? PrintSeveralFromProject(app) : PrintSeveralFromFiles(app);
}

// A template, so that it takes any view type with ShownFiles. A missing view counts as an empty
// one, which disables the commands that remove everything.
template <class V>
bool Lists(const V* view) {
  return view && !view->ShownFiles().empty();
}

} // namespace

bool FindDuplicatesCommand(COtdrApp& app) {
  // A result of an earlier search does not count for this one.
  app.m_bDuplicatesFound = false;
  // The search returns nothing and reports through m_bDuplicatesFound. The flag is copied to a
  // local before the views are updated, so the answer rests on this search alone.
  CDuplicateFilesTabView::FindDuplicateTraceFiles();
  const bool found = app.m_bDuplicatesFound;
  // The views are told even when nothing was found, and before the duplicates page is brought up.
  if (app.m_pDoc) app.m_pDoc->UpdateAllViews(nullptr, HINT_REFRESH_DUPLICATES, 0);
  if (found) {
    if (app.m_pDoc) app.m_pDoc->ActivateTableView(kTablePageDuplicates);
  } else {
    MessageBoxId(kNoDuplicates, MB_OK);
  }
  return found;
}

// Also answers false without a project view. The save question comes before any change, so a
// cancel leaves the trace, its project and the views as they were.
bool RemoveCurrentFromProject(COtdrApp& app) {
  CKLFile* current = Current();
  CProjectView* pv = ProjectViewWindow(app);
  if (!current || !pv) return false;
  if (current->IsModified()) {
    CSaveMultipleFilesDlg dialog(false, app.MainFrame());
    dialog.AddFile(current);
    if (dialog.DoModal() == otdr::ui::IDCANCEL) return false;
  }
  // The owner is read and marked while the trace still belongs to it, because the next call takes
  // the trace out of the project.
  if (CProject* owner = current->owner) owner->SetModified(true);
  pv->RemoveFileFromProject(current);
  RefreshAll(app);
  return true;
}

// Zero differs from -1: the scan was started, but no trace at location A or B could be read.
int ScanAllTraces(COtdrApp& app) {
  CProject* project = app.GetActiveProject();
  if (!project) return -1;
  if (project->files.empty()) {
    MessageBoxId(kProjectEmpty, MB_OK);
    return -1;
  }
  CScanThresholdsDlg dialog(app.MainFrame());
  dialog.m_nMode = 0;
  dialog.m_bReadProfile = 1;
  if (dialog.DoModal() != CScanThresholdsDlg::kScanResult) return -1;

  // Traces belong to the scan by their location text, which must equal one of the project's two
  // location names exactly.
  const auto inAorB = [project](const CKLFile* f) {
    return f->location == project->locationAName || f->location == project->locationBName;
  };
  // The range counts just the traces that will reach StepIt. With five files, two at A, two at B
  // and one elsewhere, the range is 4 and the bar takes 4 steps; if one of the four cannot be
  // read, the bar still fills and the result is 3.
  int count = 0;
  for (const CKLFile* f : project->files) count += f && inAorB(f) ? 1 : 0;
  CProgressDlg progress(LoadStr(kScanning), app.MainFrame(), false, false);
  progress.SetRange(0, count);
  int scanned = 0;
  // A copy: loading a trace may ask questions, and answers must not change what is visited.
  const std::vector<CKLFile*> files = project->files;
  for (CKLFile* file : files) {
    if (!file) continue;
    // Set before the location test, so the names of traces that are passed over also appear.
    progress.SetText(QString::fromStdString(file->label));
    if (!inAorB(file)) continue;
    // A trace not opened yet is opened for the scan; one that cannot be read is passed over.
    if (file->Load(false) && file->Handle()) {
      const OTDRHANDLE h = file->Handle();
      OtdrParameters p;
      std::memset(&p, 0, sizeof p);
      // The trace's present parameters are read first, so that writing the structure back changes
      // the three thresholds and keeps the other values.
      OTDRGetParameters(h, &p);
      p.ReflectThreshold = dialog.m_nReflective;
      p.NonReflThreshold = dialog.m_nNonReflective;
      p.EndThreshold = dialog.m_nEnd;
      // The file's own copy follows only when the library accepts the parameters (result 0), so it
      // does not record values that were refused.
      if (OTDRSetParameters(h, &p) == 0) file->parameters = p;
      OTDRScanTrace(h, nullptr);
      // The event list measures its distances from the new fibre end, and reading the events
      // again counts events and landmarks.
      file->fibreEnd = GetFiberEndPosition(h);
      file->LoadEvents(true);
      // The new events differ from those in the stored file, so the trace has to count as unsaved.
      file->SetModified(true);
      ++scanned;
    }
    progress.StepIt(file->label);
  }
  // The event bar items are reloaded before the repaint, so the plot does not draw those from
  // before the scan.
  if (CSweeplotX* plot = GraphPlotWindow()) {
    plot->ReloadEventBarItems();
    plot->Repaint();
  }
  RefreshAll(app);
  return scanned;
}

// Handlers keep the application pointer by value, so the application must outlive the frame's
// command table. The project view is looked up at each run rather than kept, so it may be created
// or replaced after registration.
void RegisterFrameCommands(CMainFrame& frame, COtdrApp& app) {
  using otdr::ui::CmdUI;
  COtdrApp* a = &app;

  // ---- view commands ----
  frame.OnCommand(cmd::kShowOnlyCurrent, [a] {
    if (CProjectView* pv = ProjectViewWindow(*a)) pv->ShowOnlyCurrentFile(true, true);
    RefreshAll(*a);
  });
  frame.OnCommand(cmd::kShowOnlyCurrentTable, [a] {
    // The current trace is noted before the views are emptied, since emptying them may change
    // which one is current. It is then added back to the table and made current again.
    CKLFile* current = Current();
    if (CProjectView* pv = ProjectViewWindow(*a)) {
      pv->RemoveAllFromViews(true, true);
      if (current) {
        pv->AddFileToViews(current, false, true, false);
        a->SetCurrentTrace(current);
      }
    }
    RefreshAll(*a);
  });
  // This handler and the next differ only in the third argument of RemoveFileFromViews: false
  // takes the trace out of the graph, true out of the table. The second argument of
  // RemoveAllFromViews makes the same choice below.
  frame.OnCommand(cmd::kRemoveFromGraph, [a] {
    if (CProjectView* pv = ProjectViewWindow(*a)) pv->RemoveFileFromViews(Current(), true, false, false);
    RefreshAll(*a);
  });
  frame.OnCommand(cmd::kRemoveFromTable, [a] {
    if (CProjectView* pv = ProjectViewWindow(*a)) pv->RemoveFileFromViews(Current(), true, true, false);
    RefreshAll(*a);
  });
  frame.OnCommand(cmd::kRemoveFromProject, [a] { RemoveCurrentFromProject(*a); });
  frame.OnCommand(cmd::kRemoveAllFromGraph, [a] {
    if (CProjectView* pv = ProjectViewWindow(*a)) pv->RemoveAllFromViews(true, false);
    RefreshAll(*a);
  });
  frame.OnCommand(cmd::kRemoveAllFromTable, [a] {
    if (CProjectView* pv = ProjectViewWindow(*a)) pv->RemoveAllFromViews(true, true);
    RefreshAll(*a);
  });
  const auto hasCurrent = [](CmdUI& ui) { ui.Enable(Current() != nullptr); };
  frame.OnUpdate(cmd::kShowOnlyCurrent, hasCurrent);
  frame.OnUpdate(cmd::kShowOnlyCurrentTable, hasCurrent);
  frame.OnUpdate(cmd::kRemoveFromProject, hasCurrent);
  // A current trace is not enough here: it must also be in the view it would be removed from.
  frame.OnUpdate(cmd::kRemoveFromGraph, [](CmdUI& ui) { ui.Enable(Current() && Current()->inGraphView); });
  frame.OnUpdate(cmd::kRemoveFromTable, [](CmdUI& ui) { ui.Enable(Current() && Current()->inTableView); });
  frame.OnUpdate(cmd::kRemoveAllFromGraph, [](CmdUI& ui) { ui.Enable(Lists(GraphView())); });
  frame.OnUpdate(cmd::kRemoveAllFromTable, [](CmdUI& ui) { ui.Enable(Lists(TableView())); });

  frame.OnCommand(cmd::kFindDuplicates, [a] { FindDuplicatesCommand(*a); });
  frame.OnCommand(cmd::kScanAll, [a] { ScanAllTraces(*a); });
  // No bar carries this id: the item stays enabled and unchecked and changes nothing.
  frame.OnCommand(cmd::kSelectionBar, [] {});
  frame.OnUpdate(cmd::kSelectionBar, [](CmdUI& ui) {
    ui.Enable(true);
    ui.SetCheck(0);
  });

  // ---- two-way average and subtraction ----
  frame.OnCommand(cmd::kTwoWay, [] { StartTwoWayWizard(false); });
  frame.OnCommand(cmd::kTwoWayBatch, [] { StartTwoWayWizard(true); });
  frame.OnCommand(cmd::kTwoWayBatchBar, [] { StartTwoWayWizard(true); });
  frame.OnCommand(cmd::kSubtract, [] { StartSubtractWizard(); });
  frame.OnCommand(kCmdTwoWayBatchResult, [] { AverageTwoWayBatch(); });

  // ---- printing ----
  frame.OnCommand(cmd::kPrint, [] { PrintGraphView(false); });
  frame.OnCommand(cmd::kPrintPreview, [] { PrintGraphView(true); });
  frame.OnCommand(cmd::kPrintSeveral, [a] { RunPrintSeveral(*a); });
  // Printing several is offered only while none of the three states holds: measuring, status
  // polling or browse mode.
  frame.OnUpdate(cmd::kPrintSeveral, [a](CmdUI& ui) {
    ui.Enable(!a->m_bMeasuring && !a->m_bStatusPolling && !a->m_bBrowseMode);
  });
}

} // namespace kalviro
