/*
 * Answers the questions and requests that the table view's grid and list pages put to their host.
 * Page, caption, font and file requests go to the view, while the event table and plot calls go to
 * controls that are looked up afresh on each call, since either may not exist. Where a control or
 * an optional dialog is missing, the call does nothing, returns a neutral value or falls back to
 * the CGridHost answer. The host keeps no state besides the view pointer, which has to stay valid
 * for as long as the host is used.
 */
#include "views/TableGridHost.h"
#include "otdr/ui/frames.h"

#include "views/EventTablePane.h"
#include "views/EvtabulaX.h"
#include "views/SweeplotX.h"
#include "views/TabView.h"
#include "views/ViewsShared.h"
#include "model/KLFile.h"

namespace kalviro {

std::deque<CKLFile*>& CTableGridHost::ShownFiles() { return view_->ShownFilesForPages(); }

// A page without a window counts as no page, so callers have a single null test for both cases.
CViewPane* CTableGridHost::TablePage(int32_t pageId) {
  CViewPane* page = view_->Page(pageId);
  return page && page->HasWindow() ? page : nullptr;
}

void CTableGridHost::SetTableFrameCaption(const std::string& caption) {
  CGridHost::SetTableFrameCaption(caption);
  // The base class has its turn first and in every case; the frame is skipped when the view has
  // none.
  if (otdr::ui::ChildFrame* frame = view_->GetParentFrame())
    frame->SetViewCaption(QString::fromStdString(caption));
}

void CTableGridHost::TableFontCommand() { view_->DoCommand(32846); }

bool CTableGridHost::EventTableControlExists() const { return EventTableWindow() != nullptr; }

bool CTableGridHost::ShowEventsBeforeHOffset() const {
  const CEvtabulaX* table = EventTableWindow();
  return table ? table->GetShowEventsBeforeHOffset() != 0 : CGridHost::ShowEventsBeforeHOffset();
}

int32_t CTableGridHost::EvtGetHorizontalOffset(CKLFile* file) {
  CEvtabulaX* table = EventTableWindow();
  // An eventTableIndex of -1 means the file has no slot in the event table, so the base class
  // answers for it just as it does for a missing control or file.
  if (!table || !file || file->eventTableIndex == -1) return CGridHost::EvtGetHorizontalOffset(file);
  return table->GetHorizontalOffset(static_cast<int16_t>(file->eventTableIndex));
}

// The array must hold seven values, because they are handed to the control one by one.
int16_t CTableGridHost::EvtAddEvent(CKLFile* file, int32_t position, int16_t type, const int32_t markers[7]) {
  CEvtabulaX* table = EventTableWindow();
  if (!table || !file || file->eventTableIndex == -1) return CGridHost::EvtAddEvent(file, position, type, markers);
  return table->AddEvent(static_cast<int16_t>(file->eventTableIndex), position, type, markers[0], markers[1],
                         markers[2], markers[3], markers[4], markers[5], markers[6]);
}

void CTableGridHost::HighlightClosestEvent(int32_t traceIndex, int32_t position, int32_t mode) {
  if (CEvtabulaX* table = EventTableWindow())
    table->HighlightClosestEvent(static_cast<int16_t>(traceIndex), position, static_cast<int16_t>(mode));
}

bool CTableGridHost::EventTablePageExists() const { return view_->EventTablePage().HasWindow(); }

// The control's interface takes 16-bit indices, so item, trace and element have to fit that range.
void CTableGridHost::ZoomToEvent(int32_t item, int32_t trace, int32_t element) {
  view_->EventTablePage().ZoomToEvent(static_cast<int16_t>(item), static_cast<int16_t>(trace),
                                      static_cast<int16_t>(element));
}

void CTableGridHost::MoveMarkerToEvent(int32_t item, int32_t trace, int32_t element) {
  view_->EventTablePage().MoveMarkerToEvent(static_cast<int16_t>(item), static_cast<int16_t>(trace),
                                            static_cast<int16_t>(element));
}

bool CTableGridHost::PlotControlExists() const { return GraphPlotWindow() != nullptr; }

void CTableGridHost::ReloadEventBarItems() {
  if (CSweeplotX* plot = GraphPlotWindow()) plot->ReloadEventBarItems();
}

void CTableGridHost::ZoomOutFull() {
  if (CSweeplotX* plot = GraphPlotWindow()) plot->ZoomOutFull();
}

// Returns -1 without a plot, which callers must not use as a trace index.
int32_t CTableGridHost::GetCurrentTraceIndex() const {
  const CSweeplotX* plot = GraphPlotWindow();
  return plot ? plot->GetCurrentTraceIndex() : -1;
}

void CTableGridHost::SetCurrentTraceIndex(int32_t index) {
  if (CSweeplotX* plot = GraphPlotWindow()) plot->SetCurrentTraceIndex(static_cast<int16_t>(index));
}

bool CTableGridHost::PlotShowsEventsBeforeOffset() const {
  const CSweeplotX* plot = GraphPlotWindow();
  // Without a plot the question passes to this class's own ShowEventsBeforeHOffset, which asks the
  // event table and only then the base class.
  return plot ? plot->GetShowEventsBeforeHOffset() != 0 : ShowEventsBeforeHOffset();
}

int32_t CTableGridHost::PlotCurrentHorizontalOffset() const {
  const CSweeplotX* plot = GraphPlotWindow();
  return plot ? plot->GetHorizontalOffset(plot->GetCurrentTraceIndex()) : CGridHost::PlotCurrentHorizontalOffset();
}

int CTableGridHost::RunPassFailParamsDialog(PassFailDialogValues& values) {
  // The dialog entries are optional hooks: an unset one leaves the request to the base class.
  const GridPageDialogs& dialogs = Views().gridDialogs;
  return dialogs.traceTestParameters ? dialogs.traceTestParameters(values, view_)
                                     : CGridHost::RunPassFailParamsDialog(values);
}

int CTableGridHost::RunSpliceBoxNaming(CTraceGroup* group, int32_t trace, int32_t location, bool clear) {
  const GridPageDialogs& dialogs = Views().gridDialogs;
  return dialogs.groupSpliceBoxNaming ? dialogs.groupSpliceBoxNaming(group, trace, location, clear)
                                      : CGridHost::RunSpliceBoxNaming(group, trace, location, clear);
}

} // namespace kalviro
