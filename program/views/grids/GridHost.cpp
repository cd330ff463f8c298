/*
 * Connects the grid pages to the rest of the application: open table pages, the document,
 * application flags, the status bar, menus, the clipboard and the trace control. Pages call
 * GridHost(), which returns the installed host or a standalone one. Many methods first look for
 * AppServices or its document and fall back to the context's hooks, a member of the host or a
 * fixed value, so pages also work without a main window. A window listener keeps the page table
 * current as pages gain and lose their windows.
 */
#include "views/grids/GridHost.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPoint>
#include <QStatusBar>

#include "otdr/ui/dialogs.h"
#include "otdr/ui/messages.h"
#include "model/KLFile.h"
#include "model/AppContext.h"
#include "base/CommandIds.h"
#include "services/MainCommands.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"
#include "viewbase/ViewBase.h"
#include "views/grids/ViewPane.h"
#include "services/ProjectViewOps.h"

namespace kalviro {
namespace {

// Not owned: whoever installs a host keeps it alive, and the destructor clears this pointer if it
// still refers to that host.
CGridHost* g_host = nullptr;

DocumentState* Doc() {
  AppServices* app = AppServices::Get();
  return app ? app->Doc() : nullptr;
}

void FillMenu(QMenu* menu, const std::vector<PaneMenuItem>& items) {
  for (const PaneMenuItem& item : items) {
    if (item.separator) {
      menu->addSeparator();
    } else if (!item.popup.empty()) {
      // A submenu entry passes on only its text and children; its id, enabled and checked values
      // are not used.
      QMenu* sub = menu->addMenu(QString::fromStdString(item.text));
      FillMenu(sub, item.popup);
    } else {
      QAction* a = menu->addAction(QString::fromStdString(item.text));
      // The command id travels with the action, and TrackPopupMenu reads it back from the chosen
      // one.
      a->setData(item.id);
      a->setEnabled(item.enabled);
      // Only ticked items are made checkable; the menu is built anew for each display, so the tick
      // always comes from the item list.
      a->setCheckable(item.checked);
      a->setChecked(item.checked);
    }
  }
}

// The table view's grid and list pages are known by page id while they have a window.
bool IsGridPageTemplate(int16_t templateId) {
  return templateId == 4110 || templateId == 4111 || templateId == 4112 || templateId == 744 ||
         templateId == 830;
}
// The constant exists for its initialiser, which installs the listener during static
// initialisation, without any explicit call. Pages with other template ids are ignored.
const int kPageListener = CViewPane::AddWindowListener([](CViewPane* page, bool hasWindow) {
  if (!page || !IsGridPageTemplate(page->templateId)) return;
  if (hasWindow)
    GridHost().RegisterTablePage(page);
  else
    GridHost().UnregisterTablePage(page);
});

} // namespace

CGridHost::~CGridHost() {
  if (g_host == this) g_host = nullptr;
}

CGridHost& GridHost() {
  // Created on first use and kept until the program ends. Pages and flags stored in it stay there
  // when another host is installed.
  static CGridHost standalone;
  return g_host ? *g_host : standalone;
}

// Only the pointer changes: pages registered earlier remain with the previous host, so a host
// should be installed before the pages get their windows.
void SetGridHost(CGridHost* host) { g_host = host; }

CViewPane* CGridHost::TablePage(int32_t pageId) {
  const auto it = pages_.find(pageId);
  return it == pages_.end() ? nullptr : it->second;
}

void CGridHost::RegisterTablePage(CViewPane* page) {
  // A later page with the same id replaces the earlier one.
  if (page) pages_[page->pageId] = page;
}

void CGridHost::UnregisterTablePage(CViewPane* page) {
  // Searches by pointer rather than by page id: if a new page has already taken the id, removing
  // the old page must not remove the new one. The iterator comes from erase, as the erased one is
  // no longer valid.
  for (auto it = pages_.begin(); it != pages_.end();)
    it = it->second == page ? pages_.erase(it) : std::next(it);
}

void CGridHost::UpdateAllViews(uint32_t hint, uint32_t activate) {
  if (DocumentState* doc = Doc())
    doc->UpdateAllViews(nullptr, hint, activate);
  else
    AppContext::Get().Hooks().UpdateAllViews(hint);
}

// Without an open event table page nothing happens. With the document's jump flag set the view
// zooms to the event; otherwise, also when there is no document, it shows the full trace first and
// then moves the marker.
void CGridHost::GoToEvent(int32_t trace, int32_t element) {
  if (!EventTablePageExists()) return;
  if (ZoomToEventFlag()) {
    ZoomToEvent(-1, trace, element);
  } else {
    ZoomOutFull();
    MoveMarkerToEvent(-1, trace, element);
  }
}

bool CGridHost::ZoomToEventFlag() const {
  const DocumentState* doc = Doc();
  return doc && doc->m_bJumpToEvent;
}

bool CGridHost::DocEventsBeforeOffset() const {
  const DocumentState* doc = Doc();
  // The document's own setting wins here, whereas ShowEventsBeforeHOffset asks the hooks even when
  // a document is open.
  return doc ? doc->m_bEventsBeforeOffset : AppContext::Get().Hooks().ShowsEventsBeforeOffset();
}

int32_t CGridHost::AuxMinSpacing() const {
  const AppServices* app = AppServices::Get();
  // The fixed number serves only while there are no application services; AuxSlopeDifference below
  // works the same way.
  return app ? app->m_nAuxMinSpacing : 20;
}

double CGridHost::AuxSlopeDifference() const {
  const AppServices* app = AppServices::Get();
  return app ? app->m_dAuxSlopeDiff : 17.5;
}

// With application services the flag lives there, otherwise in flags_. SetAppFlag must map each
// flag to the same member, or a value set would not be read back. Nothing copies flags_ over when
// the services appear later.
bool CGridHost::GetAppFlag(AppFlag flag) const {
  if (const AppServices* app = AppServices::Get()) {
    switch (flag) {
      case kMacroAutoUpdate: return app->m_bAlwaysUpdateMacroBending;
      case kMacroUpdateRequested: return app->m_bMacroBendingUpdate;
      case kMacroUpdatePending: return app->m_bMacroBendingOutdated;
      case kDuplicatesFound: return app->m_bDuplicatesFound;
    }
  }
  return flags_[flag];
}

void CGridHost::SetAppFlag(AppFlag flag, bool value) {
  if (AppServices* app = AppServices::Get()) {
    switch (flag) {
      case kMacroAutoUpdate: app->m_bAlwaysUpdateMacroBending = value; return;
      case kMacroUpdateRequested: app->m_bMacroBendingUpdate = value; return;
      case kMacroUpdatePending: app->m_bMacroBendingOutdated = value; return;
      case kDuplicatesFound: app->m_bDuplicatesFound = value; return;
    }
  }
  flags_[flag] = value;
}

void CGridHost::SetStatusText(const std::string& text) {
  // Kept even when there is no status bar to show it.
  statusText_ = text;
  const AppServices* app = AppServices::Get();
  if (app && app->MainFrame() && app->MainFrame()->statusBar())
    app->MainFrame()->statusBar()->showMessage(QString::fromStdString(text));
}

// The namespace qualifier is needed: without it the method would call itself endlessly.
void CGridHost::SendMainCommand(uint32_t id) { kalviro::SendMainCommand(id); }

void CGridHost::ShowFiltersDialog() { SendMainCommand(cmd::kFilters); }

bool CGridHost::AddFileToViews(CKLFile* file, bool graph, bool table, bool update) {
  const AppServices* app = AppServices::Get();
  // With a project view the file is passed on as it is, null included, and its answer is returned.
  // On the fallback path below, true only means that a file was given.
  if (ProjectViewOps* pv = app ? app->ProjectView() : nullptr)
    return pv->AddFileToViews(file, graph, table, update);
  if (!file) return false;
  AppContext::Get().Hooks().AddFileToViews(file, graph, table, update);
  return true;
}

CKLFile* CGridHost::AddFileToProject(const std::string& path, CProject* project,
                                     int16_t moduleKind, const std::string& location,
                                     int32_t fibre, bool show, bool update) {
  const AppServices* app = AppServices::Get();
  ProjectViewOps* pv = app ? app->ProjectView() : nullptr;
  // Null also when there is no project view, so callers must be ready for a null file.
  return pv ? pv->AddFileToProject(path, project, moduleKind, location, fibre, show, update)
            : nullptr;
}

bool CGridHost::ShowEventsBeforeHOffset() const {
  return AppContext::Get().Hooks().ShowsEventsBeforeOffset();
}

// Without the control the file's trace answers itself.
int32_t CGridHost::EvtGetHorizontalOffset(CKLFile* file) {
  if (!file) return -1;
  // A file with a control handle is asked through the control; -1 above stands for no file at all.
  return file->Handle() ? OTDRGetHorizontalOffset(file->Handle()) : file->horizontalOffset;
}

int16_t CGridHost::EvtAddEvent(CKLFile* file, int32_t position, int16_t type,
                               const int32_t markers[7]) {
  if (!file || !file->Handle()) return -1;
  // The seven markers go over in two parts, from index 0 and from index 3. The array size in the
  // signature is not enforced by C++, so callers must supply all seven.
  return static_cast<int16_t>(OTDRSetEvent(file->Handle(), nullptr, static_cast<uint16_t>(type),
                                           position, markers, markers + 3));
}

int32_t CGridHost::PlotCurrentHorizontalOffset() const {
  const CKLFile* current = AppContext::Get().currentTrace;
  return current ? current->horizontalOffset : 0;
}

int CGridHost::RunPassFailParamsDialog(PassFailDialogValues&) { return otdr::ui::IDCANCEL; }

int CGridHost::RunSpliceBoxNaming(CTraceGroup*, int32_t, int32_t, bool) {
  return otdr::ui::IDCANCEL;
}

bool CGridHost::SetClipboardText(const std::string& utf8) {
  // Qt's clipboard needs an application object. Without one the result is false, which
  // CopyTextToClipboard turns into a message.
  QClipboard* clipboard = qApp ? QGuiApplication::clipboard() : nullptr;
  if (!clipboard) return false;
  clipboard->setText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  return true;
}

uint32_t CGridHost::TrackPopupMenu(const std::vector<PaneMenuItem>& items, const QPoint& screen,
                                   QWidget* owner) {
  QMenu menu(owner);
  FillMenu(&menu, items);
  const QAction* chosen = menu.exec(screen);
  // The menu is local and owns its actions, so the id is read before it goes out of scope. 0
  // reports a closed menu to RunPaneMenu.
  return chosen ? chosen->data().toUInt() : 0;
}

int CGridHost::RunModal(otdr::ui::Dialog& dialog) { return dialog.DoModal(); }

} // namespace kalviro
