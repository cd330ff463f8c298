/*
 * Keeps a list of shown trace files in step with the slots of the event table control and turns
 * update bits into page refreshes and tab changes. Adding a file loads it if needed, gives it a
 * slot and moves it to the front of the list; removing one deletes its slot and looks up the
 * others' slots again, as their numbers may have moved. PagesToPlace supplies the pages that the
 * base class puts into tabs, while the duplicates page joins later through AddDuplicatesPage.
 */
#include "views/TabView.h"

#include <algorithm>

#include "views/GraphView.h"
#include "views/ViewsShared.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "viewbase/ViewHints.h"

namespace kalviro {

CTabView::CTabView() : CShownTracesView(ViewKind::Table, kSection, kSlots), gridHost_(this) {
  SetGridHost(&gridHost_);
}

CTabView::~CTabView() {
  for (CViewPane* page : std::initializer_list<CViewPane*>{&eventTablePage_, &microscopePage_, &powerMeterPage_})
    page->DestroyPage();
  // The grid pages end with the view, talking to the standalone host from here on.
  if (&GridHost() == &gridHost_) SetGridHost(nullptr);
  UnlistAll();
}

CViewPane* CTabView::Page(int32_t pageId) {
  for (CViewPane* page : std::initializer_list<CViewPane*>{
           &eventTablePage_, &testTablePage_, &eventGridPage_, &testGridPage_, &microBendPage_, &summaryPage_,
           &testOverviewPage_, &microscopePage_, &powerMeterPage_, &duplicatesPage_})
    if (page->pageId == pageId) return page;
  return nullptr;
}

// The list itself is handed out, so a sort by the caller changes the shown order. Adding or
// erasing through it would leave shownPaths_ out of step.
std::deque<CKLFile*>& CTabView::ShownFilesForPages() {
  PruneVanished();
  return shown_;
}

void CTabView::RefreshAfterOffsetChange() {
  eventGridPage_.Refresh();
  testGridPage_.Refresh();
  if (testTablePage_.HasWindow()) testTablePage_.FillList();
}

QString CTabView::FrameCaptionOf(const CViewPane* page) const {
  return QString::fromStdString(LoadStr(921) + page->frameCaption);
}

// The order here becomes the tab order. At most 7 + 1 + 1 = 9 pages are returned for 11 slots,
// which leaves room for the duplicates page.
std::vector<CViewPane*> CTabView::PagesToPlace() const {
  const AppContext& ctx = AppContext::Get();
  std::vector<CViewPane*> pages;
  auto* self = const_cast<CTabView*>(this);
  if (ctx.IsOtdrModuleShown())
    pages = {&self->eventTablePage_, &self->testTablePage_, &self->eventGridPage_, &self->testGridPage_,
             &self->microBendPage_, &self->summaryPage_, &self->testOverviewPage_};
  if (ctx.moduleShown[kModuleFm]) pages.push_back(&self->microscopePage_);
  if (ctx.moduleShown[kModulePm]) pages.push_back(&self->powerMeterPage_);
  return pages;
}

void CTabView::OnUpdate(otdr::ui::View*, uint32_t hint, uint32_t activate) {
  // Runs first, so a rebuild asked for by the same hint is done before pages are refreshed and tab
  // numbers looked up.
  ApplyLayoutHints(hint, true);
  if (hint & HINT_REFRESH_EVENT_TABLE) eventTablePage_.Refresh();
  if (hint & HINT_REFRESH_TEST_TABLE) testTablePage_.Refresh();
  if (hint & HINT_REFRESH_EVENT_GRID) eventGridPage_.Refresh();
  if (hint & HINT_REFRESH_TEST_GRID) testGridPage_.Refresh();
  if (hint & HINT_REFRESH_MACROBENDING) microBendPage_.Refresh();
  if (hint & HINT_REFRESH_TEST_OVERVIEW) testOverviewPage_.Refresh();
  if (hint & HINT_REFRESH_DUPLICATES) {
    AddDuplicatesPage();
    duplicatesPage_.Refresh();
  }
  constexpr uint32_t kPageBits = (0x1FFu * ACTIVATE_TABLE_FIRST) | ACTIVATE_TABLE_DUPLICATES;
  if (!(activate & kPageBits)) return;
  // The last bit present wins, even when its page has no tab (then none is chosen).
  int32_t tab = -1;
  // With the bits for n = 2 and n = 5 both set, tab first takes page 2's tab and then page 5's, or
  // -1 if page 5 has none.
  for (int n = 0; n <= 8; ++n)
    if (activate & (ACTIVATE_TABLE_FIRST << n)) tab = FindTabOfPage(n);
  if (activate & ACTIVATE_TABLE_DUPLICATES) tab = FindTabOfPage(kTablePageDuplicates);
  ActivateTab(tab);
}

void CTabView::AddDuplicatesPage() {
  AppServices* app = App();
  if (duplicatesPage_.hasTab || !app || !app->m_bDuplicatesFound) return;
  // 1. Into the first empty slot unless a slot up to there holds it.
  size_t slot = 0;
  while (slot < slots_.size() && slots_[slot] && slots_[slot] != &duplicatesPage_) ++slot;
  if (slot < slots_.size() && !slots_[slot]) {
    slots_[slot] = &duplicatesPage_;
    duplicatesPage_.shown = 0;
  }
  // 2. Every slot taken by other pages.
  if (slot >= slots_.size()) {
    currentTab_ = 0;
    ShowCurrentPage(false);
    return;
  }
  // 3.
  MakePageWindow(&duplicatesPage_);
  if (duplicatesPage_.HasWindow()) {
    duplicatesPage_.tabIndex = tabs_->InsertItem(tabs_->GetItemCount(), QString::fromStdString(duplicatesPage_.caption));
    PlacePage(&duplicatesPage_);
    duplicatesPage_.shown = 1;
    if (font_) duplicatesPage_.SetFont(&logFont_);
    duplicatesPage_.hasTab = 1;
  }
  // 4.
  currentTab_ = 0;
  ShowCurrentPage(false);
}

void CTabView::DefaultPlacement() {
  const QRect c = MdiClientRect();
  if (!c.isValid()) return;
  // A client area of 1000 by 600 gives a frame at 300,300 sized 700 by 300. At a width of 300 or
  // less the rectangle is invalid and PlaceFrame sets no geometry.
  PlaceFrame(QRect(QPoint(c.left() + 300, c.top() + c.height() / 2), QPoint(c.right(), c.bottom())), false, false);
}

bool CTabView::AddTraceFile(CKLFile* file) {
  if (!file) return false;
  CEvtabulaX& table = eventTablePage_.Table();
  // An index of -1 means the file has no slot yet. A file that cannot be loaded is refused before
  // the list or the control is changed.
  if (file->eventTableIndex == -1) {
    if (!EnsureTraceLoaded(file)) return false;
    file->LoadEvents(true);
    int32_t handle = static_cast<int32_t>(file->Handle());
    table.SetOndrixPointer(-1, &handle, QString::fromStdString(file->path));
    // The slot number is taken from the control's current trace after the call above.
    file->eventTableIndex = table.GetCurrentTraceIndex();
  } else {
    table.SetCurrentTraceIndex(static_cast<int16_t>(file->eventTableIndex));
  }
  table.SetTraceColourByIndex(static_cast<int16_t>(file->eventTableIndex), static_cast<int32_t>(file->GetColor()));
  MoveToFront(file);
  file->inTableView = true;
  // State 2 marks a trace that the graph view shows too, state 1 one that it does not.
  if (file->eventTableIndex != -1)
    table.SetTraceLoadedState(static_cast<int16_t>(file->eventTableIndex), file->inGraphView ? 2 : 1);
  // While the graph view shows traces, the current trace is left alone; otherwise the added file
  // becomes it.
  CGraphView* graph = GraphView();
  if (!graph || graph->GetTraceFileCount() == 0) {
    if (AppServices* app = App())
      app->SetCurrentTrace(file);
    else
      AppContext::Get().currentTrace = file;
  }
  CProject* project = AppContext::Get().activeProject;
  if (project && !project->templateA && file->location == project->locationAName)
    project->SetTemplateTraceA(file);
  return true;
}

bool CTabView::RemoveTraceFile(CKLFile* file) {
  if (!file || !Lists(file)) return false;
  CEvtabulaX& table = eventTablePage_.Table();
  Unlist(file);
  if (file->eventTableIndex != -1) {
    table.DeleteTrace(static_cast<int16_t>(file->eventTableIndex));
    file->eventTableIndex = -1;
  }
  FindSlotsAgain();
  file->inTableView = false;
  return true;
}

// The comparison ignores case, and the first matching slot is taken. With slots 0, 1 and 2,
// deleting 1 moves the last trace, and its file's index goes from 2 to 1.
void CTabView::FindSlotsAgain() {
  CEvtabulaX& table = eventTablePage_.Table();
  const int16_t count = table.GetTraceCount();
  for (CKLFile* f : shown_)
    for (int16_t i = 0; i < count; ++i)
      if (StrICmp(table.GetTraceNameByIndex(i).toStdString(), f->path) == 0) {
        f->eventTableIndex = i;
        break;
      }
}

// Works from the path alone, because PruneVanished calls it for files whose objects may be gone.
void CTabView::DropSlotOf(const std::string& path) {
  CEvtabulaX& table = eventTablePage_.Table();
  for (int16_t i = 0; i < table.GetTraceCount(); ++i)
    if (StrICmp(table.GetTraceNameByIndex(i).toStdString(), path) == 0) {
      table.DeleteTrace(i);
      break;
    }
  FindSlotsAgain();
}

bool CTabView::RemoveAllTraceFiles() {
  if (GetTraceFileCount() == 0) return false;
  eventTablePage_.Table().DeleteAllTraces();
  // The count above has pruned the list, so these pointers belong to open projects and can be
  // written through.
  for (CKLFile* f : shown_) {
    f->eventTableIndex = -1;
    f->inTableView = false;
  }
  UnlistAll();
  return true;
}

} // namespace kalviro
