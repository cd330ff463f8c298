/*
 * Runs the page around the main trace plot: it loads the display settings into the application and
 * document state, creates the plot from them and writes them back when the page goes. The plot's
 * signals call the handlers here, which pass zoom, marker, unit and landmark changes on to the
 * overview plots, the event table, the document and the current trace file. OnInitDialog publishes
 * the plot and the page in the shared views record, and the destructor withdraws them. Refresh
 * brings the plot back in line with the shared state after a change made elsewhere.
 */
#include "views/GraphPlotHost.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QResizeEvent>

#include <cstring>

#include "otdr/ui/frames.h"
#include "views/EventTablePane.h"
#include "views/EvtabulaX.h"
#include "views/GraphView.h"
#include "views/TraceOverview.h"
#include "views/ViewsShared.h"
#include "model/KLFile.h"
#include "model/LengthUnits.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"
#include "viewbase/ViewHints.h"

namespace kalviro {
namespace {

// In an OLE colour the high bit marks a system colour index instead of an RGB value. The literal
// is unsigned because it does not fit a positive int32_t; the cast keeps its bits.
constexpr int32_t kSystemWindowColour = static_cast<int32_t>(0x80000005u);

// A key the host hands on to the plot. When the plot ignores it, Qt gives the same event back
// to the host; recognising it there ends the round trip.
class ForwardedKey : public QKeyEvent {
 public:
  using QKeyEvent::QKeyEvent;
};

// Works on a copy because the original event belongs to Qt and ends with its handler. postEvent
// takes ownership of the copy and deletes it after delivery, so it must come from new and must not
// be touched after posting.
void ForwardKey(CSweeplotCtrl* plot, QKeyEvent* event) {
  if (!plot) return;
  // The time stamp goes along: the plot tells a held key's repeats from a release by it.
  auto* copy = new ForwardedKey(event->type(), event->key(), event->modifiers(), event->text(),
                                event->isAutoRepeat());
  copy->setTimestamp(event->timestamp());
  QCoreApplication::postEvent(plot, copy);
}

// Copies a reading up to its terminator; the copy always ends in one.
void CopyReading(char (&to)[28], const char (&from)[28]) {
  // strnlen stops at 28 when the source has no terminator. Then n is 28, only 27 characters are
  // copied, and the last byte stays 0 from the memset.
  const size_t n = strnlen(from, sizeof from);
  std::memset(to, 0, sizeof to);
  std::memcpy(to, from, std::min(n, sizeof to - 1));
}

} // namespace

CGraphPlotHost::CGraphPlotHost() : CViewPane(787, 0) {
  caption = frameCaption = LoadStr(864);
  OnCommand(57634, [this] { Copy(); });
}

// After OnDestroy created_ is 0, so the WriteSettings call here adds nothing. Each shared pointer
// is cleared only while it still names this page or its plot, so that a page registered later
// keeps its entry.
CGraphPlotHost::~CGraphPlotHost() {
  WriteSettings();
  ViewsShared& views = Views();
  if (views.graphPlot == &plot_) views.graphPlot = nullptr;
  if (views.graphPlotPage == this) views.graphPlotPage = nullptr;
  if (AppServices* app = App(); app && app->m_hGraphPlotPage == hwnd()) app->m_hGraphPlotPage = 0;
}

// The values go into the shared application and document state, not into members, so the plot must
// be set up from there afterwards. ViewBeforeHO belongs to the document and is skipped without
// one.
void CGraphPlotHost::ReadSettings() {
  AppServices* app = App();
  if (!app) return;
  const Profile& p = Profile::App();
  app->m_bDottedTrace = p.GetInt(section_, "DottedTrace", 0) != 0;
  app->m_bGrid = p.GetInt(section_, "Grid", 1) != 0;
  app->m_bEventBar = p.GetInt(section_, "EventBar", 1) != 0;
  app->m_bEventNumbering = p.GetInt(section_, "EventNumbering", 1) != 0;
  app->m_bZoomFromFile = p.GetInt(section_, "ZoomLoad", 0) != 0;
  app->m_bKeepZoom = p.GetInt(section_, "ZoomLoadFromView", 1) != 0;
  if (DocumentState* doc = Doc()) doc->m_bEventsBeforeOffset = p.GetInt(section_, "ViewBeforeHO", 0) != 0;
  // A value outside 1 to 10 falls back to 2 and is not moved to the nearest limit: both 0 and 11
  // give 2.
  const int32_t thickness = p.GetInt(section_, "CurrentTraceThickness", 2);
  app->m_nCurrentTraceThickness = thickness < 1 || thickness > 10 ? 2 : thickness;
}

// Uses the same keys as ReadSettings; a setting added to one must be added to the other. It writes
// all of them or, before set-up and after OnDestroy, none.
void CGraphPlotHost::WriteSettings() const {
  AppServices* app = App();
  DocumentState* doc = Doc();
  // Only while the document is there to give its part.
  if (!app || !doc || !created_) return;
  Profile& p = Profile::App();
  p.WriteInt(section_, "DottedTrace", app->m_bDottedTrace ? 1 : 0);
  p.WriteInt(section_, "Grid", app->m_bGrid ? 1 : 0);
  p.WriteInt(section_, "EventBar", app->m_bEventBar ? 1 : 0);
  p.WriteInt(section_, "EventNumbering", app->m_bEventNumbering ? 1 : 0);
  p.WriteInt(section_, "ZoomLoad", app->m_bZoomFromFile ? 1 : 0);
  p.WriteInt(section_, "ZoomLoadFromView", app->m_bKeepZoom ? 1 : 0);
  p.WriteInt(section_, "ViewBeforeHO", doc->m_bEventsBeforeOffset ? 1 : 0);
  p.WriteInt(section_, "CurrentTraceThickness", app->m_nCurrentTraceThickness);
}

// The settings are read first because the setters below copy them from the application state. When
// Create fails, created_ stays 0 and nothing is published, so no settings are written back either.
bool CGraphPlotHost::OnInitDialog() {
  ReadSettings();
  if (!plot_.Create(QString(), this, rect(), kPlotId)) return false;
  CSweeplotCtrl* c = plot_.Control();
  // With direct connections the handlers run inside the control's emit. OnMarkerMove depends on
  // that: it reads through the MarkerInfo pointer before the emitter goes on.
  connect(c, &CSweeplotCtrl::ZoomStateChanged, this, &CGraphPlotHost::OnZoomStateChanged, Qt::DirectConnection);
  connect(c, &CSweeplotCtrl::MarkerMove, this, &CGraphPlotHost::OnMarkerMove, Qt::DirectConnection);
  connect(c, &CSweeplotCtrl::MenuSelection, this, &CGraphPlotHost::OnMenuSelection, Qt::DirectConnection);
  connect(c, &CSweeplotCtrl::UnitsChanged, this, &CGraphPlotHost::OnUnitsChanged, Qt::DirectConnection);
  connect(c, &CSweeplotCtrl::LandmarkMoved, this, &CGraphPlotHost::OnLandmarkMoved, Qt::DirectConnection);

  AppServices* app = App();
  DocumentState* doc = Doc();
  plot_.SetScrollBar(1);
  plot_.SetBackColor(kSystemWindowColour);
  plot_.SetForeColor(0xFF0000);
  plot_.SetBorderStyle(1);
  plot_.SetScaleVisible(1);
  plot_.SetLengthUnits(DocUnit());
  if (app) {
    plot_.SetDotted(app->m_bDottedTrace);
    plot_.SetGrid(app->m_bGrid);
  }
  plot_.SetShowEventsBeforeHOffset(doc && doc->m_bEventsBeforeOffset);
  if (app) {
    plot_.SetKeepTraceDisplaySettings(app->m_bZoomFromFile);
    plot_.SetShowEventBar(app->m_bEventBar);
    plot_.SetShowEventNumbering(app->m_bEventNumbering);
    plot_.SetCurrentTraceHighlighted(static_cast<int16_t>(app->m_nCurrentTraceThickness));
  }
  plot_.SetAutoRedraw(0);
  if (parentWidget()) parentWidget()->setWindowTitle(QString::fromStdString(LoadStr(110)));
  if (doc) doc->m_bZoomed = false;
  plot_.Size(static_cast<int16_t>(width()), static_cast<int16_t>(height()));
  created_ = 1;
  if (app) app->m_hGraphPlotPage = hwnd();
  // Published last, when the plot is fully set up, because other views work on it through these
  // pointers.
  Views().graphPlot = &plot_;
  Views().graphPlotPage = this;
  return true;
}

// The settings must be written while created_ is still 1; clearing it first would make
// WriteSettings return at once.
void CGraphPlotHost::OnDestroy() {
  WriteSettings();
  created_ = 0;
  plot_.DestroyWindow();
}

void CGraphPlotHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  plot_.MoveWindow(rect());
}

void CGraphPlotHost::keyPressEvent(QKeyEvent* event) {
  // A forwarded key that nobody took is dropped.
  if (dynamic_cast<ForwardedKey*>(event)) return event->accept();
  const Qt::KeyboardModifiers all = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;
  if ((event->modifiers() & all) == all && event->key() == Qt::Key_I) {
    const int16_t i = plot_.GetCurrentTraceIndex();
    const std::string name = i == -1 ? std::string() : plot_.GetTraceNameByIndex(i).toStdString();
    MessageBoxText(Format("Index = %d\nName = %s\nHorz Offset = %ld\nVert Offset = %ld", i, name.c_str(),
                          static_cast<long>(i == -1 ? 0 : plot_.GetHorizontalOffset(i)),
                          static_cast<long>(i == -1 ? 0 : plot_.GetVerticalOffset(i))),
                   std::string(), MB_OK);
  }
  // The copy waits in the event queue, so the plot sees it only after the base class has handled
  // the original.
  ForwardKey(plot_.Control(), event);
  CViewPane::keyPressEvent(event);
}

void CGraphPlotHost::keyReleaseEvent(QKeyEvent* event) {
  if (dynamic_cast<ForwardedKey*>(event)) return event->accept();
  // X11 and Wayland send a release before every repeated press of a held key: passing it on
  // would end the plot's accelerating marker step at each repeat.
  if (event->isAutoRepeat()) {
    CViewPane::keyReleaseEvent(event);
    return;
  }
  ForwardKey(plot_.Control(), event);
  CViewPane::keyReleaseEvent(event);
}

intptr_t CGraphPlotHost::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t) {
  if (msg == WM_ACTIVATE_PLOT) {
    CGraphView* view = GraphView();
    otdr::ui::ChildFrame* frame = view ? view->GetParentFrame() : nullptr;
    if (frame) {
      // A maximized frame stays maximized; in any other state, minimized included, it is shown at
      // its normal size before it becomes the active MDI child. The page takes the focus even when
      // no frame was found.
      if (frame->isMaximized()) frame->showMaximized();
      else frame->showNormal();
      if (otdr::ui::MainFrame* main = frame->GetMainFrame()) main->MDIActivate(frame);
    }
    setFocus();
    return 0;
  }
  // The command's id travels in wParam. The message brings no menu title, so a single blank stands
  // in for it.
  if (msg == WM_EVENT_EDIT) {
    OnMenuSelection(static_cast<int32_t>(wParam), QStringLiteral(" "));
    return 0;
  }
  return 0;
}

// Each property is compared first, so the plot is told only of real changes. The bool settings are
// cast because the plot answers 0 or 1 as int32_t.
void CGraphPlotHost::Refresh() {
  if (!HasWindow() || !plot_.HasWindow()) return;
  AppServices* app = App();
  DocumentState* doc = Doc();
  if (plot_.GetLengthUnits() != DocUnit()) plot_.SetLengthUnits(DocUnit());
  if (app) {
    if (plot_.GetDotted() != static_cast<int32_t>(app->m_bDottedTrace)) plot_.SetDotted(app->m_bDottedTrace);
    if (plot_.GetGrid() != static_cast<int32_t>(app->m_bGrid)) plot_.SetGrid(app->m_bGrid);
  }
  const int32_t before = doc && doc->m_bEventsBeforeOffset ? 1 : 0;
  if (plot_.GetShowEventsBeforeHOffset() != before) plot_.SetShowEventsBeforeHOffset(before);
  if (app) {
    if (plot_.GetKeepTraceDisplaySettings() != static_cast<int32_t>(app->m_bZoomFromFile))
      plot_.SetKeepTraceDisplaySettings(app->m_bZoomFromFile);
    if (plot_.GetShowEventBar() != static_cast<int32_t>(app->m_bEventBar)) plot_.SetShowEventBar(app->m_bEventBar);
    if (plot_.GetShowEventNumbering() != static_cast<int32_t>(app->m_bEventNumbering))
      plot_.SetShowEventNumbering(app->m_bEventNumbering);
    if (plot_.GetCurrentTraceHighlighted() != app->m_nCurrentTraceThickness)
      plot_.SetCurrentTraceHighlighted(static_cast<int16_t>(app->m_nCurrentTraceThickness));
  }
  // The lock goes to the main plot and both overviews without a comparison, so that their markers
  // are coupled or free together. A missing document counts as not coupled.
  const int32_t coupled = doc && doc->m_bCoupledMarkers ? 1 : 0;
  plot_.LockMarkers(coupled);
  for (int i = 0; i < 2; ++i)
    if (CSweeplotX* ov = OverviewPlot(i)) ov->LockMarkers(coupled);
  // Automatic redraw was switched off in OnInitDialog, so this one call shows all the changes
  // above together.
  plot_.Repaint();
}

void CGraphPlotHost::Copy() {
  if (plot_.HasWindow()) plot_.CopyToClipBoard();
}

// Zoom changes reported with a non-zero overviewFlag are left alone. The others go to the
// overviews, the document, the trace's stored display settings and the file's copy of them.
void CGraphPlotHost::OnZoomStateChanged(int16_t overviewFlag, int16_t zoomed, int32_t mmStart,
                                        int32_t mmStop, int32_t mdbStart, int32_t mdbStop) {
  if (overviewFlag != 0) return;
  const int16_t current = plot_.GetCurrentTraceIndex();
  if (current != -1) Views().MarkChanged(current);
  for (int i = 0; i < 2; ++i) {
    CSweeplotX* ov = OverviewPlot(i);
    if (!ov) continue;
    if (zoomed == 1) {
      // The levels include the vertical offset that the trace has on the main plot, so it is taken
      // off for the overviews. With an offset of 1500, a range of 4000 to 9000 becomes 2500 to
      // 7500.
      const int32_t v = plot_.GetVerticalOffset(current);
      ov->SetZoomRegion(mmStart, mmStop, mdbStart - v, mdbStop - v);
    } else {
      ov->ZoomOutFull();
    }
  }
  if (DocumentState* doc = Doc()) {
    doc->m_bZoomed = zoomed != 0;
    doc->m_zoomRegion = {mmStart, mmStop, mdbStart, mdbStop};
  }
  if (current != -1) {
    int32_t handle = 0;
    plot_.GetOndrixPointer(current, &handle);
    // The whole record is read, five zoom fields are changed and it is written back, so the marker
    // data stored beside them survives.
    OtdrDisplaySettings ds{};
    OTDRGetDisplaySettings(static_cast<OTDRHANDLE>(handle), &ds);
    ds.Zoomed = static_cast<uint16_t>(zoomed);
    ds.ZoomStart = mmStart;
    ds.ZoomStop = mmStop;
    ds.LevelStart = mdbStart;
    ds.LevelStop = mdbStop;
    OTDRSetDisplaySettings(static_cast<OTDRHANDLE>(handle), &ds);
    // The file's copy follows, or the next marker move would write the old zoom back.
    CKLFile* file = App() ? App()->GetCurrentTrace() : nullptr;
    // The handles are compared because the application's current trace need not be the plot's;
    // another file's copy must not take this zoom.
    if (file && file->Handle() == static_cast<OTDRHANDLE>(handle)) {
      OtdrDisplaySettings& kept = file->displaySettings;
      kept.Zoomed = ds.Zoomed;
      kept.ZoomStart = ds.ZoomStart;
      kept.ZoomStop = ds.ZoomStop;
      kept.LevelStart = ds.LevelStart;
      kept.LevelStop = ds.LevelStop;
    }
  }
  if (CSweeplotCtrl* c = plot_.Control()) c->viewport()->update();
}

void CGraphPlotHost::OnMarkerMove(int16_t, int32_t isMarkerA, int32_t position, const MarkerInfo* info) {
  ViewsShared& views = Views();
  MarkerReadings& r = views.markers;
  // Without info the earlier readings stay, and the coupled branch below then works with the other
  // marker's last known position.
  if (info) {
    r.nearestEntry = info->NearestEntry;
    r.activePosition = info->ActivePosition;
    r.otherPosition = info->OtherPosition;
    // The order of these pointers fixes which index in the shared texts holds which reading, so it
    // must match what the readers of that array expect. Each field must be exactly 28 characters
    // long, or the initializer does not compile.
    const char(*texts[MarkerReadings::kTexts])[28] = {
        &info->ActiveLetter,  &info->Distance,      &info->TwoPointLoss,
        &info->TwoPointAttenuation, &info->LsaAttenuation, &info->InsertionLoss,
        &info->Reflectance,   &info->CumulativeLoss, &info->OpticalReturnLoss};
    for (int i = 0; i < MarkerReadings::kTexts; ++i) CopyReading(r.texts[i], *texts[i]);
  }
  for (int i = 0; i < 2; ++i)
    if (CTraceOverview* ov = OverviewWindow(i))
      otdr::ui::SendMessage(ov->hwnd(), WM_OVERVIEW_MARKER, isMarkerA ? 1 : 0, position);
  DocumentState* doc = Doc();
  // Coupled markers move together, so the overviews need the second marker too. If A moves to 5000
  // while B stands at 8000, they receive (1, 5000) above and (0, 8000) here. The active marker is
  // switched only when a different marker moved than last time.
  if (doc && doc->m_bCoupledMarkers) {
    if (static_cast<int16_t>(isMarkerA ? 1 : 0) != views.previousMarker)
      for (int i = 0; i < 2; ++i)
        if (CSweeplotX* ov = OverviewPlot(i)) ov->SetActiveMarker(isMarkerA);
    for (int i = 0; i < 2; ++i)
      if (CTraceOverview* ov = OverviewWindow(i))
        otdr::ui::SendMessage(ov->hwnd(), WM_OVERVIEW_MARKER, isMarkerA ? 0 : 1, r.otherPosition);
  }
  CEvtabulaX* table = EventTableWindow();
  if (table && plot_.HasWindow() && !plot_.IsMarkerSplice(isMarkerA) && !plot_.IsMarkerReflex(isMarkerA))
    table->HighlightClosestEvent(table->GetCurrentTraceIndex(), position, 3);
  CKLFile* file = App() ? App()->GetCurrentTrace() : nullptr;
  // The file's record is filled completely from the plot and handed to the library in one piece,
  // zoom fields included. That is why OnZoomStateChanged keeps those fields of the copy up to
  // date.
  if (file && KeepDisplaySettings()) {
    file->SetModified(true);
    OtdrDisplaySettings& ds = file->displaySettings;
    const int32_t active = plot_.GetActiveMarker();
    ds.MarkerA = plot_.GetMarkerPosition(1);
    ds.MarkerB = plot_.GetMarkerPosition(0);
    ds.ActivePosition = plot_.GetMarkerPosition(active);
    // The plot answers non-zero for marker A and 0 for B, while the record stores 1 for A and 2
    // for B.
    ds.ActiveMarker = active ? 1 : 2;
    ds.MarkerKind = plot_.IsMarkerReflex(active) ? 1 : (plot_.IsMarkerSplice(active) ? 2 : 0);
    // Both sets are cleared first, so only the set that matches MarkerKind holds positions and
    // none remain from an earlier kind.
    std::memset(ds.ReflectanceMarkers, 0, sizeof ds.ReflectanceMarkers);
    std::memset(ds.SpliceMarkers, 0, sizeof ds.SpliceMarkers);
    if (ds.MarkerKind == 1)
      plot_.GetMarkerReflexes(active, &ds.ReflectanceMarkers[0], &ds.ReflectanceMarkers[1],
                              &ds.ReflectanceMarkers[2]);
    else if (ds.MarkerKind == 2)
      plot_.GetMarkerSplices(active, &ds.SpliceMarkers[0], &ds.SpliceMarkers[1], &ds.SpliceMarkers[2],
                             &ds.SpliceMarkers[3]);
    OTDRSetDisplaySettings(file->Handle(), &ds);
  }
  // Stored only now, because the coupled branch above compares against the marker of the previous
  // move.
  views.previousMarker = static_cast<int16_t>(isMarkerA ? 1 : 0);
  UpdateAll(HINT_REFRESH_MARKER);
}

// A report of the unit that the document already has ends here. Otherwise the document must take
// the new unit before the pages update: Refresh compares the plot with the document and would set
// the plot back to the old one.
void CGraphPlotHost::OnUnitsChanged(int16_t units) {
  if (DocUnit() == units) return;
  plot_.SendMarkerInformation();
  Profile::App().WriteInt("Global Settings", "LengthUnits", units);
  if (DocumentState* doc = Doc()) doc->SetLengthUnit(units);
  UpdateAll(HINT_ALL_PAGES);
}

// Ignores both positions and rebuilds the rows of the table's current trace. The reload comes
// before the repaint, so that the fresh rows are the ones drawn.
void CGraphPlotHost::OnLandmarkMoved(int32_t, int32_t) {
  CEvtabulaX* table = EventTableWindow();
  if (!table) return;
  const int16_t i = table->GetCurrentTraceIndex();
  if (i == -1) return;
  table->SetCurrentTraceIndex(i);
  // The control keeps the rows it built when the trace came; the landmark now stands elsewhere.
  table->ReloadEvents(table->GetTraceNameByIndex(i));
  table->Repaint(1);
  Views().MarkChanged(i);
}

} // namespace kalviro
