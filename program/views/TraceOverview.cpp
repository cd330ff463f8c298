/*
 * Mirrors the graph plot in a small overview control and sends zoom changes made there back to it.
 * On creation the pane configures its plot, then copies the current trace, both markers and the
 * document's zoom region into it. Later marker moves arrive as messages, while a zoom in the
 * overview updates the graph plot, the document and then the views. The grid and dotted settings
 * are read at creation and written back on destruction.
 */
#include "views/TraceOverview.h"

#include <QResizeEvent>

#include "views/ViewsShared.h"
#include "model/KLFile.h"
#include "model/TreeItems.h"
#include "base/Profile.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"
#include "viewbase/ViewHints.h"

namespace kalviro {

CTraceOverview::CTraceOverview() : CViewPane(746, 3) {
  caption = LoadStr(830);
  frameCaption = LoadStr(112);
  helpId = 115239;
  OnCommand(57634, [this] { Copy(); });
}

CTraceOverview::~CTraceOverview() {
  ViewsShared& views = Views();
  // Other views reach the page through these shared slots, so a slot still naming this page must
  // be emptied before the object goes.
  for (CTraceOverview*& page : views.overview)
    if (page == this) page = nullptr;
}

bool CTraceOverview::OnInitDialog() {
  if (!plot_.Create(QString(), this, rect(), kPlotId)) return false;
  // The direct connection runs the handler inside the control's signal, so graph and document are
  // updated before the emitting call returns.
  connect(plot_.Control(), &CSweeplotCtrl::ZoomStateChanged, this, &CTraceOverview::OnZoomStateChanged,
          Qt::DirectConnection);
  const Profile& p = Profile::App();
  plot_.SetOverViewType(1);
  plot_.SetScrollBar(0);
  plot_.SetBackColor(static_cast<int32_t>(0x80000005u));
  plot_.SetForeColor(0xFF0000);
  plot_.SetBorderStyle(1);
  plot_.SetScaleVisible(0);
  plot_.SetShowEventBar(0);
  plot_.SetLengthUnits(DocUnit());
  plot_.SetCurrentTraceHighlighted(1);
  plot_.SetMaxLoadedTraces(1);
  plot_.SetDotted(p.GetInt(section_, "DottedTrace", 0) != 0);
  plot_.SetGrid(p.GetInt(section_, "Grid", 0) != 0);

  CSweeplotX* graph = GraphPlotWindow();
  CKLFile* current = App() ? App()->GetCurrentTrace() : nullptr;
  if (graph && graph->GetTraceCount() > 0 && current && current->moduleKind == kModuleOtdr) {
    DocumentState* doc = Doc();
    const int32_t coupled = doc && doc->m_bCoupledMarkers ? 1 : 0;
    plot_.SetOndrixPointer(-1, static_cast<int32_t>(current->Handle()), QString::fromStdString(current->path));
    plot_.LockMarkers(coupled);
    const int32_t a = graph->GetActiveMarker();
    // The inactive marker goes first, so the last one moved is the active marker: with a = 1,
    // marker 0 is moved and then marker 1.
    plot_.MoveMarker(a ? 0 : 1, graph->GetMarkerPosition(a ? 0 : 1));
    plot_.MoveMarker(a, graph->GetMarkerPosition(a));
    if (coupled) plot_.SetActiveMarker(a);
    if (doc && doc->m_bZoomed)
      plot_.SetZoomRegion(doc->m_zoomRegion[0], doc->m_zoomRegion[1], doc->m_zoomRegion[2],
                          doc->m_zoomRegion[3]);
  }
  return true;
}

void CTraceOverview::OnDestroy() {
  Profile& p = Profile::App();
  // The settings are read from the control, so they must be saved before its window is destroyed.
  p.WriteInt(section_, "Grid", plot_.GetGrid());
  p.WriteInt(section_, "DottedTrace", plot_.GetDotted());
  plot_.DeleteTrace(plot_.GetCurrentTraceIndex());
  plot_.DestroyWindow();
}

void CTraceOverview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  plot_.MoveWindow(rect());
}

void CTraceOverview::Refresh() {
  if (!HasWindow() || !plot_.HasWindow()) return;
  plot_.SetLengthUnits(DocUnit());
  plot_.Repaint();
}

void CTraceOverview::Copy() {
  if (plot_.HasWindow()) plot_.CopyToClipBoard();
}

intptr_t CTraceOverview::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // A nonzero wParam selects marker 1, zero marker 0; lParam carries the position.
  if (msg == WM_OVERVIEW_MARKER) plot_.MoveMarker(wParam != 0 ? 1 : 0, static_cast<int32_t>(lParam));
  return 0;
}

void CTraceOverview::OnZoomStateChanged(int16_t overviewFlag, int16_t zoomed, int32_t mmStart,
                                        int32_t mmStop, int32_t mdbStart, int32_t mdbStop) {
  CSweeplotX* graph = GraphPlotWindow();
  if (overviewFlag == 0 || !graph) return;
  const int32_t v = graph->GetVerticalOffset(graph->GetCurrentTraceIndex());
  // The graph's current trace may be shifted vertically, so its offset is added for the graph
  // alone: mdbStart 1000 with offset 500 gives 1500 there, while the document keeps 1000.
  graph->SetZoomRegion(mmStart, mmStop, mdbStart + v, mdbStop + v);
  if (DocumentState* doc = Doc()) {
    doc->m_bZoomed = zoomed != 0;
    doc->m_zoomRegion = {mmStart, mmStop, mdbStart, mdbStop};
  }
  UpdateAll(HINT_REFRESH_GRAPH_OTDR);
}

} // namespace kalviro
