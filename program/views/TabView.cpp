#include "TabView.h"

#include <algorithm>

#include "GraphView.h"
#include "ViewsShared.h"
#include "projects/KLFile.h"
#include "projects/Project.h"
#include "shell/AppContext.h"
#include "shell/StrUtil.h"
#include "shell/StringTable.h"
#include "shell/windows/OtdrApp.h"
#include "shell/windows/ViewHints.h"

namespace kalviro {

CTabView::CTabView() : CShownTracesView(ViewKind::Table, kSection, kSlots) {}

CTabView::~CTabView() {
  for (CViewPane* page : std::initializer_list<CViewPane*>{&eventTablePage_, &microscopePage_, &powerMeterPage_})
    page->DestroyPage();
  shown_.clear();
}

QString CTabView::FrameCaptionOf(const CViewPane* page) const {
  return QString::fromStdString(LoadStr(921) + page->frameCaption);
}

std::vector<CViewPane*> CTabView::PagesToPlace() const {
  const AppContext& ctx = AppContext::Get();
  std::vector<CViewPane*> pages;
  auto* self = const_cast<CTabView*>(this);
  if (ctx.IsOtdrModuleShown()) pages.push_back(&self->eventTablePage_);
  if (ctx.moduleShown[kModuleFm]) pages.push_back(&self->microscopePage_);
  if (ctx.moduleShown[kModulePm]) pages.push_back(&self->powerMeterPage_);
  return pages;
}

void CTabView::OnUpdate(otdr::ui::View*, uint32_t hint, uint32_t activate) {
  ApplyLayoutHints(hint, true);
  if (hint & HINT_REFRESH_EVENT_TABLE) eventTablePage_.Refresh();
  constexpr uint32_t kPageBits = (0x1FFu * ACTIVATE_TABLE_FIRST) | ACTIVATE_TABLE_DUPLICATES;
  if (!(activate & kPageBits)) return;
  // The last bit present wins, even when its page has no tab (then none is chosen).
  int32_t tab = -1;
  for (int n = 0; n <= 8; ++n)
    if (activate & (ACTIVATE_TABLE_FIRST << n)) tab = FindTabOfPage(n);
  if (activate & ACTIVATE_TABLE_DUPLICATES) tab = FindTabOfPage(kTablePageDuplicates);
  ActivateTab(tab);
}

void CTabView::DefaultPlacement() {
  const QRect c = MdiClientRect();
  if (!c.isValid()) return;
  PlaceFrame(QRect(QPoint(c.left() + 300, c.top() + c.height() / 2), QPoint(c.right(), c.bottom())), false, false);
}

bool CTabView::AddTraceFile(CKLFile* file) {
  if (!file) return false;
  CEvtabulaX& table = eventTablePage_.Table();
  if (file->eventTableIndex == -1) {
    if (!EnsureTraceLoaded(file)) return false;
    file->LoadEvents(true);
    int32_t handle = static_cast<int32_t>(file->Handle());
    table.SetOndrixPointer(-1, &handle, QString::fromStdString(file->path));
    file->eventTableIndex = table.GetCurrentTraceIndex();
  } else {
    table.SetCurrentTraceIndex(static_cast<int16_t>(file->eventTableIndex));
  }
  table.SetTraceColourByIndex(static_cast<int16_t>(file->eventTableIndex), static_cast<int32_t>(file->GetColor()));
  MoveToFront(file);
  file->inTableView = true;
  if (file->eventTableIndex != -1)
    table.SetTraceLoadedState(static_cast<int16_t>(file->eventTableIndex), file->inGraphView ? 2 : 1);
  CGraphView* graph = GraphView();
  if (!graph || graph->GetTraceFileCount() == 0) {
    if (COtdrApp* app = App())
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
  std::erase(shown_, file);
  if (file->eventTableIndex != -1) {
    table.DeleteTrace(static_cast<int16_t>(file->eventTableIndex));
    file->eventTableIndex = -1;
  }
  // Deleting a slot moved the later ones: every file finds its slot again by its path.
  const int16_t count = table.GetTraceCount();
  for (CKLFile* f : shown_)
    for (int16_t i = 0; i < count; ++i)
      if (StrICmp(table.GetTraceNameByIndex(i).toStdString(), f->path) == 0) {
        f->eventTableIndex = i;
        break;
      }
  file->inTableView = false;
  return true;
}

bool CTabView::RemoveAllTraceFiles() {
  if (shown_.empty()) return false;
  eventTablePage_.Table().DeleteAllTraces();
  for (CKLFile* f : shown_) {
    f->eventTableIndex = -1;
    f->inTableView = false;
  }
  shown_.clear();
  return true;
}

} // namespace kalviro
