/*
 * Connects the main frame's command ids to actions on the current trace, the project view and the
 * document. The handlers look up the project view and the current trace when a command runs, not
 * when it is registered, and the commands that change what is shown end by refreshing the views.
 * Update handlers decide from the same state whether an item is enabled. The duplicate search and
 * the removal from the project can also be called directly and report their outcome as a bool.
 */
#include "FrameCommands.h"

#include "GraphReport.h"
#include "ProcessingWizards.h"
#include "TwoWayBatch.h"
#include "projects/KLFile.h"
#include "projects/Project.h"
#include "projects/view/ProjectDialogs.h"
#include "projects/view/ProjectView.h"
#include "shell/AppContext.h"
#include "shell/Prompts.h"
#include "shell/windows/CommandIds.h"
#include "shell/windows/MainFrame.h"
#include "shell/windows/OtdrApp.h"
#include "shell/windows/OtdrDoc.h"
#include "shell/windows/ViewHints.h"
#include "views/GraphView.h"
#include "views/TabView.h"
#include "views/ViewsShared.h"
#include "views/grids/DuplicateFilesPage.h"

namespace kalviro {
namespace {

constexpr int kNoDuplicates = 33205;

// Null when the app has no project view or the window is of another class, so callers test the
// result before using it.
CProjectView* ProjectViewWindow(COtdrApp& app) { return dynamic_cast<CProjectView*>(app.m_pProjectView); }

CKLFile* Current() { return AppContext::Get().currentTrace; }

void RefreshAll(COtdrApp& app) { app.UpdateAllViews(HINT_ALL); }

// False for a missing view as well as for an empty one, so the remove-all items are disabled in
// both cases.
template <class V>
bool Lists(const V* view) {
  return view && !view->ShownFiles().empty();
}

} // namespace

bool FindDuplicatesCommand(COtdrApp& app) {
  // A result of an earlier search does not count for this one.
  app.m_bDuplicatesFound = false;
  CDuplicateFilesTabView::FindDuplicateTraceFiles();
  const bool found = app.m_bDuplicatesFound;
  // Sent when nothing was found too, so views still holding an earlier result are told of the new
  // one.
  if (app.m_pDoc) app.m_pDoc->UpdateAllViews(nullptr, HINT_REFRESH_DUPLICATES, 0);
  if (found) {
    if (app.m_pDoc) app.m_pDoc->ActivateTableView(kTablePageDuplicates);
  } else {
    MessageBoxId(kNoDuplicates, MB_OK);
  }
  return found;
}

bool RemoveCurrentFromProject(COtdrApp& app) {
  CKLFile* current = Current();
  CProjectView* pv = ProjectViewWindow(app);
  if (!current || !pv) return false;
  if (current->IsModified()) {
    CSaveMultipleFilesDlg dialog(false, app.MainFrame());
    dialog.AddFile(current);
    // Cancel leaves before anything has changed; any other answer goes on to the removal.
    if (dialog.DoModal() == otdr::ui::IDCANCEL) return false;
  }
  // The project is marked before the removal, while the trace can still be asked for its owner.
  if (CProject* owner = current->owner) owner->SetModified(true);
  pv->RemoveFileFromProject(current);
  RefreshAll(app);
  return true;
}

void RegisterFrameCommands(CMainFrame& frame, COtdrApp& app) {
  using otdr::ui::CmdUI;
  // The handlers copy this pointer and run after this function has returned, so the app must
  // outlive them.
  COtdrApp* a = &app;

  // ---- view commands ----
  frame.OnCommand(cmd::kShowOnlyCurrent, [a] {
    if (CProjectView* pv = ProjectViewWindow(*a)) pv->ShowOnlyCurrentFile(true, true);
    RefreshAll(*a);
  });
  frame.OnCommand(cmd::kShowOnlyCurrentTable, [a] {
    // Taken before the views are emptied, so the trace added back is the one current at the click
    // even if emptying them changes it. Without one the views stay empty.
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
  frame.OnCommand(cmd::kRemoveFromGraph, [a] {
    if (CProjectView* pv = ProjectViewWindow(*a)) pv->RemoveFileFromViews(Current(), true, false, false);
    RefreshAll(*a);
  });
  frame.OnCommand(cmd::kRemoveFromTable, [a] {
    // Differs from the graph command only in the second flag, which is true for the table.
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
  // Having a current trace is not enough: one shown only in the table enables the next item but
  // not this one.
  frame.OnUpdate(cmd::kRemoveFromGraph, [](CmdUI& ui) { ui.Enable(Current() && Current()->inGraphView); });
  frame.OnUpdate(cmd::kRemoveFromTable, [](CmdUI& ui) { ui.Enable(Current() && Current()->inTableView); });
  frame.OnUpdate(cmd::kRemoveAllFromGraph, [](CmdUI& ui) { ui.Enable(Lists(GraphView())); });
  frame.OnUpdate(cmd::kRemoveAllFromTable, [](CmdUI& ui) { ui.Enable(Lists(TableView())); });

  frame.OnCommand(cmd::kFindDuplicates, [a] { FindDuplicatesCommand(*a); });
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
  frame.OnUpdate(cmd::kPrintSeveral, [a](CmdUI& ui) {
    // One set flag disables the item: with only polling on, the test is true && false && true,
    // which gives false.
    ui.Enable(!a->m_bMeasuring && !a->m_bStatusPolling && !a->m_bBrowseMode);
  });
}

} // namespace kalviro
