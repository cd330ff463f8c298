/*
 * Connects the main window's menu commands to the project dialogs, the preferences, the help and
 * the filter tool bar. Filter changes travel through the shared FilterHooks, which pass them on to
 * the project view if there is one at that moment.
 */
#include "projects/dialogs/ProjectDialogCommands.h"

#include <QToolBar>

#include "model/Project.h"
#include "model/AppContext.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"
#include "viewbase/ViewHints.h"
#include "widgets/DialogUtil.h"
#include "projects/dialogs/FilterToolBar.h"
#include "projects/dialogs/FiltersDlg.h"
#include "widgets/Help.h"
#include "projects/dialogs/NewProject.h"
#include "projects/dialogs/PrefPages.h"
#include "projects/dialogs/ProjInfoSheet.h"
#include "services/ProjectViewOps.h"

namespace kalviro {

void RegisterProjectDialogCommands(MainWindow& frame, AppServices* app) {
  using otdr::ui::CmdUI;
  // The filters reach both views through the project view while its window exists.
  auto projectView = [] {
    // Looked up on each call rather than captured, so a hook called without running services or a
    // project view does nothing.
    AppServices* running = AppServices::Get();
    return running ? running->ProjectView() : nullptr;
  };
  ProjectViewFilterHooks& hooks = FilterHooks();
  // A hook that is already set is kept, so registering again does not replace it.
  if (!hooks.applyFilters)
    hooks.applyFilters = [projectView](bool graph, bool table) {
      if (ProjectViewOps* view = projectView()) view->ApplyFilters(graph, table);
    };
  if (!hooks.removeAllFromViews)
    hooks.removeAllFromViews = [projectView](bool graph, bool table) {
      if (ProjectViewOps* view = projectView()) view->RemoveAllFromViews(graph, table);
    };
  frame.OnCommand(cmd::kFilters, [&frame] {
    CFilterToolBar* bar = GetFilterToolBar();
    // Stores the bar's controls before the dialog is created, and even when no project is active.
    if (bar) bar->StoreControls();
    if (!AppContext::Get().activeProject) return;
    CFiltersDlg dlg(&frame);
    // OK with a loadOption of 0 applies nothing. Otherwise graph and table are both filtered, and
    // then the bar is refreshed.
    if (dlg.DoModal() == otdr::ui::IDOK && dlg.loadOption != 0) {
      if (FilterHooks().applyFilters) FilterHooks().applyFilters(true, true);
      if (bar) bar->UpdateControls();
    }
  });
  frame.OnCommand(cmd::kNewProjectWizard, [&frame, app] { OnNewProjectWizard(app, &frame); });
  frame.OnCommand(cmd::kProjectInfo, [&frame] {
    if (CProject* p = AppContext::Get().activeProject) RunProjectInfoSheet(*p, &frame);
  });
  frame.OnCommand(cmd::kPreferences, [&frame, app] {
    // Without services the preferences still open, but no views are refreshed.
    if (RunPreferences(app, &frame) && app) app->UpdateAllViews(HINT_ALL);
  });
  frame.OnCommand(cmd::kHelpContents, [] { ShowHtmlHelp(0xFFFFFFFFu, 1); });
  frame.OnCommand(cmd::kHelpIndex, [] { ShowHtmlHelp(0xFFFFFFFFu, 2); });
  frame.OnCommand(cmd::kHelpSearch, [] { ShowHtmlHelp(0xFFFFFFFFu, 3); });
  frame.OnCommand(cmd::kHelp, [] { ShowHtmlHelp(0xFFFFFFFFu, 1); });
  frame.OnCommand(cmd::kAppAbout, [&frame] {
    CAboutDlg dlg(&frame);
    dlg.DoModal();
  });
  frame.OnUpdate(cmd::kAppAbout, [](CmdUI& ui) { ui.SetText(Q(LoadStr(IDS_APP_CAPTION))); });
  // Help buttons of message boxes open help only where the help files are.
  if (HelpFilesPresent()) otdr::ui::SetHelpFunction([](int id) { AppWinHelp(static_cast<uint32_t>(id), 1); });
}

bool CreateFilterToolBar(MainWindow& frame) {
  auto* bar = new CFilterToolBar;
  if (!bar->Create(frame.FilterBar(), frame.Actions(), frame.font())) {
    // A bar that could not be created is deleted here and gets no commands; the caller only sees
    // false.
    delete bar;
    return false;
  }
  bar->RegisterCommands(frame);
  return true;
}

} // namespace kalviro
