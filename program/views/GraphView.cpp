/*
 * Keeps the list of shown trace files, their slots on the plot and the overview plots in step as
 * traces come and go. A slot is only an index that shifts when an earlier one is deleted, so
 * deleting a single slot is followed by a search that matches slots to files by path. The front of
 * the list is the file shown last, and it takes over when the current trace is removed.
 * ShiftTraces then arranges whatever the plot holds, reading the trace ends from the library to
 * choose a common distance zoom.
 */
#include "views/GraphView.h"

#include <algorithm>
#include <cmath>

#include "views/EvtabulaX.h"
#include "views/TraceOverview.h"
#include "views/ViewsShared.h"
#include "otdr/ui/busy.h"
#include "model/KLFile.h"
#include "model/AppContext.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "viewbase/ViewHints.h"

namespace kalviro {

CGraphView::CGraphView() : CShownTracesView(ViewKind::Graph, kSection, 3) {}

CGraphView::~CGraphView() {
  for (CViewPane* page : std::initializer_list<CViewPane*>{&plotPage_, &microscopePage_, &powerMeterPage_})
    page->DestroyPage();
  // The trace file objects stay with their projects; the plot only borrowed their handles.
  UnlistAll();
}

QString CGraphView::FrameCaptionOf(const CViewPane* page) const {
  return QString::fromStdString(LoadStr(865) + page->frameCaption);
}

std::vector<CViewPane*> CGraphView::PagesToPlace() const {
  // The plot page only; the module placeholders never get a tab here.
  if (!AppContext::Get().IsOtdrModuleShown()) return {};
  return {const_cast<CGraphPlotHost*>(&plotPage_)};
}

void CGraphView::OnUpdate(otdr::ui::View*, uint32_t hint, uint32_t activate) {
  ApplyLayoutHints(hint, true);
  if (hint & HINT_REFRESH_GRAPH_OTDR) plotPage_.Refresh();
  if (!(activate & (ACTIVATE_GRAPH_TRACE | ACTIVATE_GRAPH_FM | ACTIVATE_GRAPH_PM))) return;
  // The tests run in turn and the last match wins: with the trace and power meter bits both set,
  // the tab of page 4 is activated. The arguments are page numbers, which FindTabOfPage turns into
  // tab positions.
  int32_t tab = -1;
  if (activate & ACTIVATE_GRAPH_TRACE) tab = FindTabOfPage(0);
  if (activate & ACTIVATE_GRAPH_FM) tab = FindTabOfPage(3);
  if (activate & ACTIVATE_GRAPH_PM) tab = FindTabOfPage(4);
  ActivateTab(tab);
}

void CGraphView::DefaultPlacement() {
  const QRect client = MdiClientRect();
  if (!client.isValid()) return;
  // Takes the upper half of the client area, right of a 300 pixel strip. QRect counts both corner
  // points as inside, hence the -1: a 1200 by 800 area at the origin gives (300, 0) to (1199,
  // 399), a frame of 900 by 400.
  PlaceFrame(QRect(QPoint(client.left() + 300, client.top()),
                   QPoint(client.right(), client.top() + client.height() / 2 - 1)),
             false, false);
}

void CGraphView::ShowInOverviews(CKLFile* file) {
  for (int i = 0; i < 2; ++i) {
    CSweeplotX* ov = OverviewPlot(i);
    if (!ov) continue;
    // The old trace goes first, so that the new one lands in slot 0, which the colour call below
    // addresses. With a null file the overview simply stays empty.
    ov->DeleteTrace(0);
    if (!file) continue;
    ov->SetOndrixPointer(-1, static_cast<int32_t>(file->Handle()), QString::fromStdString(file->path));
    ov->SetTraceColourByIndex(0, static_cast<int32_t>(file->GetColor()));
  }
}

bool CGraphView::AddTraceFile(CKLFile* file) {
  if (!file) return false;
  CSweeplotX& plot = plotPage_.Plot();
  // A plotId of -1 means that the file has no slot yet; otherwise its existing slot is selected
  // and no second curve is added.
  if (file->plotId != -1) {
    plot.SetCurrentTraceIndex(static_cast<int16_t>(file->plotId));
  } else {
    if (!EnsureTraceLoaded(file)) return false;
    plot.SetOndrixPointer(-1, static_cast<int32_t>(file->Handle()), QString::fromStdString(file->path));
    // The index -1 above asks for a new slot, which becomes the plot's current one; reading the
    // current index back is how the file learns its number.
    file->plotId = plot.GetCurrentTraceIndex();
  }
  plot.SetTraceColourByIndex(static_cast<int16_t>(file->plotId), static_cast<int32_t>(file->GetColor()));
  ShowInOverviews(file);
  MoveToFront(file);
  if (file->inTableView && file->eventTableIndex != -1)
    if (CEvtabulaX* table = Views().eventTable) table->SetTraceLoadedState(static_cast<int16_t>(file->eventTableIndex), 2);
  file->inGraphView = true;
  if (AppServices* app = App())
    app->SetCurrentTrace(file);
  else
    AppContext::Get().currentTrace = file;
  if (!KeepPlotZoom()) ShiftTraces(true);
  return true;
}

bool CGraphView::RemoveTraceFile(CKLFile* file) {
  if (!file || !Lists(file)) return false;
  CSweeplotX& plot = plotPage_.Plot();
  // Taken off the list first, so that shown_.front() below is the next file and not the one being
  // removed.
  Unlist(file);
  if (file->plotId != -1) {
    plot.DeleteTrace(static_cast<int16_t>(file->plotId));
    file->plotId = -1;
  }
  AppContext& ctx = AppContext::Get();
  if (ctx.currentTrace == file) {
    CKLFile* front = shown_.empty() ? nullptr : shown_.front();
    ShowInOverviews(front);
    if (!front) {
      ctx.currentTrace = nullptr;
      if (AppServices* app = App()) app->UpdateTitle();
    } else {
      plot.SetCurrentTraceIndex(static_cast<int16_t>(front->plotId));
      plot.SetTraceColourByIndex(static_cast<int16_t>(front->plotId), static_cast<int32_t>(front->GetColor()));
      if (AppServices* app = App())
        app->SetCurrentTrace(front);
      else
        ctx.currentTrace = front;
    }
  }
  FindSlotsAgain();
  if (file->inTableView && file->eventTableIndex != -1)
    if (CEvtabulaX* table = Views().eventTable) table->SetTraceLoadedState(static_cast<int16_t>(file->eventTableIndex), 1);
  file->inGraphView = false;
  return true;
}

// Slot names are the paths given when the traces were added. With a, b and c in slots 0 to 2,
// deleting a leaves b in 0 and c in 1, and this loop stores those numbers. A file without a match
// keeps its old plotId.
void CGraphView::FindSlotsAgain() {
  CSweeplotX& plot = plotPage_.Plot();
  const int16_t count = plot.GetTraceCount();
  for (CKLFile* f : shown_)
    for (int16_t i = 0; i < count; ++i)
      if (StrICmp(plot.GetTraceNameByIndex(i).toStdString(), f->path) == 0) {
        f->plotId = i;
        break;
      }
}

void CGraphView::DropSlotOf(const std::string& path) {
  CSweeplotX& plot = plotPage_.Plot();
  // Works from the path alone, without a file object. The loop ends at the first hit because the
  // deletion moves the later slots.
  for (int16_t i = 0; i < plot.GetTraceCount(); ++i)
    if (StrICmp(plot.GetTraceNameByIndex(i).toStdString(), path) == 0) {
      plot.DeleteTrace(i);
      break;
    }
  FindSlotsAgain();
  for (int i = 0; i < 2; ++i)
    if (CSweeplotX* ov = OverviewPlot(i); ov && ov->GetTraceCount() > 0 &&
                                          StrICmp(ov->GetTraceNameByIndex(0).toStdString(), path) == 0)
      ov->DeleteTrace(0);
}

bool CGraphView::RemoveAllTraceFiles() {
  if (GetTraceFileCount() == 0) return false;
  plotPage_.Plot().DeleteAllTraces();
  // The marks are reset while the files are still listed; after UnlistAll there would be nothing
  // left to walk.
  for (CKLFile* f : shown_) {
    f->plotId = -1;
    f->inGraphView = false;
  }
  UnlistAll();
  ShowInOverviews(nullptr);
  AppContext::Get().currentTrace = nullptr;
  if (AppServices* app = App()) app->UpdateTitle();
  return true;
}

int32_t SpreadZoomEnd(int64_t farthest) {
  // One significant digit, raised by one unit of it, in tens of millimetres; at least 5 m.
  const int64_t m = farthest / 10;
  int64_t stop = 500;
  if (m > 0) {
    const double d = std::pow(10.0, std::trunc(std::log10(static_cast<double>(m))));
    // Example: 47,000,000 mm gives m = 4,700,000 and d = 1,000,000; 4.7 rounds to 5, one more
    // makes 6, and the result is 60,000,000 mm. For 3,000 mm the same steps give 400, which the
    // minimum lifts to 500, or 5,000 mm.
    stop = static_cast<int64_t>(std::trunc((std::trunc(static_cast<double>(m) / d + 0.5) + 1) * d));
    if (stop < 500) stop = 500;
  }
  return static_cast<int32_t>(std::min<int64_t>(stop * 10, INT32_MAX));
}

void ShiftTraces(bool spread) {
  otdr::ui::WaitCursor wait;
  CSweeplotX* plot = GraphPlotWindow();
  if (!plot) return;
  const int16_t n = plot->GetTraceCount();
  if (n <= 0) return;
  // Without spread only the vertical offsets are reset; the zoom stays as it is.
  if (!spread) {
    for (int16_t i = 0; i < plot->GetTraceCount(); ++i) plot->SetVerticalOffsetEx(i, 0);
    plot->Repaint();
    return;
  }
  const double level = AToF(Trim(plot->GetZoomStateStr().toStdString()));
  const int factor = n < 5 ? 2 : (n < 10 ? 4 : (n < 20 ? 5 : 7));
  // The offsets are centred on trace n / 2. With a level of 40 and four traces the step is 40000 *
  // 2 / 4 = 20000, and the traces get -40000, -20000, 0 and 20000. A single trace gets 0.
  const int64_t step = static_cast<int64_t>(std::trunc(level * 1000)) * factor / n;
  for (int16_t i = 0; i < n; ++i)
    plot->SetVerticalOffsetEx(i, static_cast<int32_t>((i - n / 2) * step));
  int64_t far = 0;
  for (int16_t i = 0; i < n; ++i) {
    int32_t handle = 0;
    plot->GetOndrixPointer(i, &handle);
    const auto h = static_cast<OTDRHANDLE>(handle);
    // Each count is limited to 0 to 300, so a negative answer adds nothing; the walk below also
    // stops after 300 entries or at the first one that cannot be read.
    const int32_t entries = std::clamp<int32_t>(OTDRGetNumberOfEvents(h), 0, 300) +
                            std::clamp<int32_t>(OTDRGetNumberOfLandmarks(h), 0, 300);
    // The first end-of-fibre entry; without one (or at 0) the farthest entry walked.
    int64_t end = 0, largest = 0;
    OtdrEventTableElement e{};
    for (int32_t k = 0; k < std::min(entries, 300); ++k) {
      if (OTDRGetEventTableElement(h, &e, static_cast<int16_t>(k)) < 1) break;
      largest = std::max<int64_t>(largest, e.Position);
      if (e.Type == OTDR_TYPE_FIBER_END) {
        end = e.Position;
        break;
      }
    }
    if (end == 0) end = largest;
    OtdrParameters params{};
    if (OTDRGetParameters(h, &params) == 0) end += static_cast<uint32_t>(params.SampleDistance) / 100u;
    far = std::max(far, end);
  }
  const int32_t zoomEnd = SpreadZoomEnd(far);
  plot->SetZoomRegion(0, zoomEnd, 0, 0x7FFFFFFF);
  // The overviews get the same distance range, so that all plots cover the farthest trace end.
  for (int i = 0; i < 2; ++i)
    if (CSweeplotX* ov = OverviewPlot(i)) ov->SetZoomRegion(0, zoomEnd, 0, 0x7FFFFFFF);
  plot->Repaint();
}

} // namespace kalviro
