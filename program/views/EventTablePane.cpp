/*
 * Hosts the event table control in a pane and turns what happens in it into changes of the
 * document, the graph plot and the two overview plots. OnInitDialog makes the control and connects
 * its signals, OnPageCreated then restores the saved settings into it, and OnDestroy stores them
 * before the control goes. A selected or double-clicked entry ends in MoveMarkerToEvent or
 * ZoomToEvent, as the document's m_bJumpToEvent decides. WM_SELECT_EVENT takes the opposite path,
 * from a position to a row. The plot, the document and the current file are looked up when needed,
 * and each may be null.
 */
#include "views/EventTablePane.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <vector>

#include "otdr/ui/frames.h"
#include "views/GraphPlotHost.h"
#include "views/SweeplotX.h"
#include "views/TabView.h"
#include "views/TraceOverview.h"
#include "views/ViewsShared.h"
#include "otdr/ui/busy.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/LengthUnits.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"
#include "viewbase/ViewHints.h"
#include "viewbase/ViewBase.h"
#include "services/ProjectViewOps.h"

namespace kalviro {
namespace {

// The top bit is set, so the literal exceeds INT32_MAX and is written unsigned and cast. The table
// wrapper casts it back to uint32_t, so the same 32 bits reach the control.
constexpr int32_t kSystemWindowColour = static_cast<int32_t>(0x80000005u);
// The largest of these that does not exceed a span is the zoom's end when the span starts at 0.
constexpr int32_t kRoundSpans[] = {50000000, 20000000, 10000000, 5000000, 2000000, 1000000, 500000,
                                   200000,   100000,   50000,    20000,    10000,   5000,   2000,
                                   1000,     500,      200,      100};
// Samples the zoom reads (512,000 bytes).
constexpr size_t kZoomSamples = 256000;

CKLFile* CurrentFile() { return App() ? App()->GetCurrentTrace() : nullptr; }

// trunc(log10 x), with x not above 0 read as 1e-10.
int Decade(double x) { return static_cast<int>(std::trunc(std::log10(x > 0 ? x : 1e-10))); }

} // namespace

// Registers the pane and its table before any control exists; until OnInitDialog has run, calls
// through the table get the wrapper's fallback answers. The page handle stays 0 until
// OnPageCreated has applied the settings.
CEventTablePane::CEventTablePane() : CViewPane(4114, 0) {
  caption = frameCaption = LoadStr(806);
  helpId = 115235;
  Views().eventTable = &table_;
  Views().eventTablePage = this;
  if (AppServices* app = App()) app->m_hEventTablePage = 0;
  OnCommand(57634, [this] { Copy(); });
}

// The flag for showing all tables belongs to the application and is written here from its current
// value; SaveControlSettings covers only what the control itself knows.
CEventTablePane::~CEventTablePane() {
  if (AppServices* app = App()) {
    Profile::App().WriteInt(section_, "ShowAllEventTables", app->m_bShowAllEventTables ? 1 : 0);
    if (app->m_hEventTablePage == hwnd()) app->m_hEventTablePage = 0;
  }
  // Cleared only while they still point at this pane, so a pane registered later keeps its entries
  // when this one is destroyed.
  if (Views().eventTable == &table_) Views().eventTable = nullptr;
  if (Views().eventTablePage == this) Views().eventTablePage = nullptr;
}

bool CEventTablePane::OnInitDialog() {
  if (!table_.Create(QString(), this, rect(), kControlId)) return false;
  evtabula::CEvtabulaCtrl* c = table_.Control();
  // A direct connection runs the handler inside the emitting call. OnEventSelectionChange relies
  // on this: a selection change caused by its own highlighting must arrive while
  // followingSelection_ is still set, and a queued one would come after the rollback.
  connect(c, &evtabula::CEvtabulaCtrl::UnitsChanged, this, &CEventTablePane::OnUnitsChanged, Qt::DirectConnection);
  connect(c, &evtabula::CEvtabulaCtrl::EventSelectionChange, this, &CEventTablePane::OnEventSelectionChange,
          Qt::DirectConnection);
  connect(c, &evtabula::CEvtabulaCtrl::EventDblClck, this, &CEventTablePane::OnEventDblClick, Qt::DirectConnection);
  connect(c, &evtabula::CEvtabulaCtrl::MenuSelection, this, &CEventTablePane::OnMenuSelection, Qt::DirectConnection);
  connect(c, &evtabula::CEvtabulaCtrl::TraceModified, this, &CEventTablePane::OnTraceModified, Qt::DirectConnection);
  return true;
}

void CEventTablePane::OnPageCreated() {
  AppServices* app = App();
  DocumentState* doc = Doc();
  Profile& p = Profile::App();
  // 1.
  const bool showAll = p.GetInt(section_, "ShowAllEventTables", 0) != 0;
  if (app) app->m_bShowAllEventTables = showAll;
  const bool before = p.GetInt("Trace", "ViewBeforeHO", 0) != 0;
  if (doc) doc->m_bEventsBeforeOffset = before;
  // 2.
  table_.SetAutoReload(0);
  table_.SetBackColor(kSystemWindowColour);
  table_.SetPrecision(3);
  table_.SetShowEventsBeforeHOffset(before ? 1 : 0);
  // The control's switch has the opposite sense of the saved flag: showing all tables means 0
  // here.
  table_.SetShowOnlyCurrentTrace(showAll ? 0 : 1);
  table_.SetLengthUnits(DocUnit());
  // 3. The trace the graph plot shows now.
  if (CSweeplotX* plot = GraphPlotWindow()) {
    const int16_t current = plot->GetCurrentTraceIndex();
    if (current != -1) {
      int32_t handle = 0;
      // Whatever index the trace has in the plot, it goes into slot 0 of the table, under the name
      // the plot gives it.
      plot->GetOndrixPointer(current, &handle);
      table_.SetOndrixPointer(0, &handle, plot->GetTraceNameByIndex(current));
    }
  }
  // 4.
  table_.AddCustomMenuEntry(0, 10, QString::fromStdString(LoadStr(2088)), 0);
  table_.SetContextMenuEntry(0, 0, QString(), 1);
  table_.SetPrecisionByColumn(3, 3);
  table_.SetPrecisionByColumn(9, 3);
  table_.SetPrecisionByColumn(11, 3);
  // 5.-7.
  const int16_t columns = table_.GetColumns();
  // Keys count from 1 and columns from 0, so column 0 is stored as ColumnSize1;
  // SaveControlSettings uses the same shift. A missing, empty or "-1" entry leaves the control's
  // own width alone.
  for (int16_t i = 0; i < columns; ++i) {
    const std::string size = p.GetString(section_, Format("ColumnSize%d", i + 1), "-1");
    if (!size.empty() && size != "-1") table_.SetColumnSizing(i, AToI(size));
  }
  const std::string order = p.GetString(section_, "Column Order", "");
  if (!order.empty()) table_.SetColumnOrder(QString::fromStdString(order));
  const std::string sorting = p.GetString(section_, "Sorting", "000003 000003");
  // The text holds two six-character numbers with a space between, so the second starts at offset
  // 7. The default "000003 000003" gives column 3 and, since the second number is not zero, 1 for
  // ascending. The length test keeps substr from throwing on a shorter stored text.
  table_.SetSortingMethod(static_cast<int16_t>(AToI(sorting)),
                          sorting.size() > 7 && AToI(std::string_view(sorting).substr(7)) != 0 ? 1 : 0);
  // 8.
  if (app) app->m_hEventTablePage = hwnd();
  table_.Repaint(1);
  setupDone_ = true;
}

// Must run while the control exists. Without the early return the wrapper's fallbacks would
// replace the stored sorting with zeros and the column order with an empty text.
void CEventTablePane::SaveControlSettings() {
  if (!table_.HasWindow()) return;
  Profile& p = Profile::App();
  int16_t column = 0;
  int32_t ascending = 0;
  table_.GetSortingMethod(&column, &ascending);
  // The fixed width matters to OnPageCreated, which reads the second number from offset 7. An
  // int16_t column takes at most six characters even when negative, so the offset holds.
  p.WriteString(section_, "Sorting", Format("%06d %06d", column, ascending));
  p.WriteString(section_, "Column Order", table_.GetColumnOrder().toStdString());
  const int16_t columns = table_.GetColumns();
  for (int16_t i = 0; i < columns; ++i) {
    int32_t width = 0;
    table_.GetColumnSizing(i, &width);
    p.WriteString(section_, Format("ColumnSize%d", i + 1), Format("%d", width));
  }
}

// Saving comes first because the column widths, order and sorting can be read only from the living
// control.
void CEventTablePane::OnDestroy() {
  SaveControlSettings();
  table_.DestroyWindow();
}

void CEventTablePane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize may come before the control is made; MoveWindow then does nothing, and Create later
  // takes the rectangle of that moment.
  table_.MoveWindow(rect());
}

// Pushes the unit and both display flags from the document and the application into the control
// again. Without a document, events before the offset are not shown; without the application
// object, only the current trace is.
void CEventTablePane::Refresh() {
  if (!HasWindow() || !table_.HasWindow()) return;
  DocumentState* doc = Doc();
  AppServices* app = App();
  table_.SetLengthUnits(DocUnit());
  table_.SetShowEventsBeforeHOffset(doc && doc->m_bEventsBeforeOffset ? 1 : 0);
  table_.SetShowOnlyCurrentTrace(app && app->m_bShowAllEventTables ? 0 : 1);
  table_.Repaint(1);
}

void CEventTablePane::SetFont(const LogFont* lf) {
  if (!lf) return;
  paneFont_ = *lf;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int dpi = screen ? static_cast<int>(screen->logicalDotsPerInchY()) : 96;
  // Pixels become points in whole numbers: a height of -13 at 96 dpi gives 936 / 96, cut to 9.
  // Taking the absolute value treats positive and negative heights alike.
  const int points = std::abs(lf->lfHeight * -72 / (dpi > 0 ? dpi : 96));
  QFont font = table_.GetFont();
  font.setFamily(QString::fromStdString(FieldText(lf->lfFaceName, sizeof lf->lfFaceName)));
  // The font object's size is a currency value: the point size times 10,000.
  const double size = AToF(Format("%ld0000", static_cast<long>(points))) / 10000.0;
  // A height that comes to 0 points keeps the size the control's font already has, as QFont
  // accepts only sizes above 0.
  if (size > 0) font.setPointSizeF(size);
  font.setBold(lf->lfWeight >= 700);
  font.setItalic(lf->lfItalic != 0);
  font.setUnderline(lf->lfUnderline != 0);
  font.setStrikeOut(lf->lfStrikeOut != 0);
  // Runs after setBold so that an exact weight, such as 600, replaces the plain bold or normal
  // choice. A weight of 0 leaves that choice in place.
  if (lf->lfWeight > 0 && lf->lfWeight <= 1000) font.setWeight(static_cast<QFont::Weight>(lf->lfWeight));
  table_.SetFont(font);
  if (table_.HasWindow()) table_.Repaint(1);
}

void CEventTablePane::Copy() {
  if (table_.HasWindow()) table_.CopyToClipBoard();
}

// wParam carries the trace slot and lParam the position to look for. The table's frame is
// activated first, then the focus goes to the pane and on to the table; with no entry near the
// position, the selection stays but the focus still moves.
intptr_t CEventTablePane::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg != WM_SELECT_EVENT) return 0;
  if (CTabView* view = TableView()) {
    if (otdr::ui::ChildFrame* frame = view->GetParentFrame())
      if (otdr::ui::MainFrame* main = frame->GetMainFrame()) main->MDIActivate(frame);
  }
  setFocus();
  if (table_.HasWindow()) {
    const auto trace = static_cast<int16_t>(wParam);
    // FindEvent answers the row's own number (entry index + 1), -1 when no entry is close.
    const int16_t n = table_.FindEvent(trace, static_cast<int32_t>(lParam), 10);
    if (n >= 1) table_.SetListItemSelected(trace, n, 1);
    table_.SetFocus();
    if (evtabula::CEvtabulaCtrl* c = table_.Control()) c->update();
  }
  return 0;
}

// The new unit is stored before the views are updated. If the refreshed table then reports the
// same unit again, the comparison returns at once and the update does not go round in circles.
void CEventTablePane::OnUnitsChanged(int16_t units) {
  DocumentState* doc = Doc();
  if (!doc || doc->LengthUnit() == units) return;
  doc->SetLengthUnit(units);
  UpdateAll(HINT_ALL);
  Profile::App().WriteInt("Global Settings", "LengthUnits", units);
  if (CSweeplotX* plot = GraphPlotWindow()) plot->SendMarkerInformation();
}

void CEventTablePane::OnEventSelectionChange(int16_t listItem, int16_t trace, int16_t element) {
  CSweeplotX* plot = GraphPlotWindow();
  CKLFile* file = CurrentFile();
  if (element == -1 || !table_.HasWindow() || !plot || !file || followingSelection_) return;
  const QString name = table_.GetTraceNameByIndex(table_.GetCurrentTraceIndex());
  // Only the current file may steer the plot: when the table's current trace has another name,
  // compared without regard to case, the selection changes nothing outside the list.
  if (StrICmp(name.toStdString(), file->path) != 0) return;
  // The rollback restores the flag on every way out. It is set before the file is added or a
  // marker moved, as either may bring a selection change back into this handler.
  const QScopedValueRollback<bool> following(followingSelection_, true);
  // The slot reported by the control is replaced by the current file's own slot, which the
  // position and marker lookups below use.
  trace = static_cast<int16_t>(file->eventTableIndex);
  if (!file->inGraphView)
    if (ProjectViewOps* pv = App() ? App()->ProjectView() : nullptr) pv->AddFileToViews(file, true, false, true);
  DocumentState* doc = Doc();
  if (doc && doc->m_bJumpToEvent)
    ZoomToEvent(listItem, trace, element);
  else
    MoveMarkerToEvent(listItem, trace, element);
  table_.HighlightClosestEvent(trace, 0, 2);
  if (CSweeplotX* p = GraphPlotWindow()) {
    p->SendZoomInformation();
    p->SendMarkerInformation();
  }
}

// Unlike a plain selection, a double click keeps the slot the control reported, adds the files of
// that slot to the views, and afterwards tries to open the splice box naming for the event at the
// active marker.
void CEventTablePane::OnEventDblClick(int16_t listItem, int16_t trace, int16_t element) {
  otdr::ui::WaitCursor wait;
  if (element == -1 || !table_.HasWindow() || !GraphPlotWindow()) return;
  if (!parentWidget() || !parentWidget()->parentWidget()) return;
  // The project that holds the trace of that slot: its files of the slot come into both views.
  if (ProjectViewOps* pv = App() ? App()->ProjectView() : nullptr) {
    for (CProject* project : AppContext::Get().openProjects) {
      // Matches are gathered before the first is added, so project->files is not being walked
      // while AddFileToViews runs. The first project with a match ends the search.
      std::vector<CKLFile*> matching;
      for (CKLFile* f : project->files)
        if (f && f->eventTableIndex == trace) matching.push_back(f);
      if (matching.empty()) continue;
      for (CKLFile* f : matching) pv->AddFileToViews(f, true, true, false);
      break;
    }
  }
  DocumentState* doc = Doc();
  if (doc && doc->m_bJumpToEvent)
    ZoomToEvent(listItem, trace, element);
  else
    MoveMarkerToEvent(listItem, trace, element);
  table_.HighlightClosestEvent(trace, table_.GetEventPosition(trace, element), 0);
  CSweeplotX* plot = GraphPlotWindow();
  if (!plot) return;
  // The answer counts from 1 and 0 means no event near the marker, so 3 stands for event index 2
  // below.
  const int16_t n = plot->IsMarkerNearEvent(plot->GetActiveMarker());
  if (n == 0) {
    MessageBoxId(367, MB_OK | MB_ICONEXCLAMATION, 200054);
    return;
  }
  CKLFile* file = CurrentFile();
  if (!file) {
    MessageBoxId(780, MB_OK);
    return;
  }
  const auto index = static_cast<int16_t>(n - 1);
  if (file->GetEventByIndex(index) && Views().dialogs.spliceBoxNaming)
    Views().dialogs.spliceBoxNaming(file, index);
}

// Id 10 is the trigger of the entry added in OnPageCreated. Deleting an event and declaring the
// end are posted to the graph plot page, while the removal of all landmarks is followed up here.
void CEventTablePane::OnMenuSelection(int32_t id, const QString&) {
  switch (id) {
    case 10:
      if (CTabView* view = TableView()) view->DoCommand(32846);
      break;
    case evtabula::ID_DELETE_EVENT:
      if (AppServices* app = App()) otdr::ui::PostMessage(app->m_hGraphPlotPage, WM_EVENT_EDIT, EDIT_DELETE_EVENT, 0);
      break;
    case evtabula::ID_DECLARE_END:
      if (AppServices* app = App()) otdr::ui::PostMessage(app->m_hGraphPlotPage, WM_EVENT_EDIT, EDIT_DECLARE_END, 0);
      break;
    case evtabula::ID_DELETE_ALL_LANDMARKS:
      if (CSweeplotX* plot = GraphPlotWindow()) {
        const int16_t current = plot->GetCurrentTraceIndex();
        if (current != -1) Views().MarkChanged(current);
        // The landmarks left the trace: the file must be offered for saving.
        if (CKLFile* file = CurrentFile()) {
          // Events are read again before the plot rebuilds its event bar, so that the bar is not
          // built from the file's old list.
          file->LoadEvents(true);
          file->SetModified(true);
        }
        plot->ReloadEventBarItems();
        plot->Repaint();
      }
      break;
    default:
      break;
  }
}

void CEventTablePane::OnTraceModified(int16_t trace) { Views().MarkChanged(trace); }

void CEventTablePane::PlaceMarkerOnEvent(int16_t trace, int16_t element, int32_t position, int16_t type) {
  CSweeplotX* plot = GraphPlotWindow();
  if (!plot) return;
  const int32_t active = plot->GetActiveMarker();
  int32_t handle = 0;
  plot->GetOndrixPointer(plot->GetCurrentTraceIndex(), &handle);
  OtdrHardwareInfo hw{};
  OTDRGetHardwareInfo(static_cast<OTDRHANDLE>(handle), &hw);
  // Instrument kind 6 gets marker type 0 whatever the event is. hw starts zeroed, so if the query
  // fills in nothing, the event's own type is used.
  const auto markerType = static_cast<int16_t>(hw.InstrumentKind == 6 ? 0 : type);
  // Zeros stand in for any sub-marker the table does not fill in, so SetMarker gets defined
  // values.
  int32_t r[3] = {0, 0, 0}, s[4] = {0, 0, 0, 0};
  table_.GetEventReflexMarkers(trace, element, &r[0], &r[1], &r[2]);
  table_.GetEventSpliceMarkers(trace, element, &s[0], &s[1], &s[2], &s[3]);
  plot->SetMarker(active, markerType, position, r[0], r[1], r[2], s[0], s[1], s[2], s[3]);
  plot->Repaint();
  for (int i = 0; i < 2; ++i)
    if (CSweeplotX* ov = OverviewPlot(i)) {
      ov->MoveMarker(active, position);
      ov->Repaint();
    }
}

void CEventTablePane::MoveMarkerToEvent(int16_t, int16_t trace, int16_t element) {
  CSweeplotX* plot = GraphPlotWindow();
  if (!table_.HasWindow() || !plot) return;
  const int32_t position = table_.GetEventPosition(trace, element);
  const int32_t offset = plot->GetHorizontalOffset(plot->GetCurrentTraceIndex());
  const int32_t active = plot->GetActiveMarker();
  int16_t type = 0;
  table_.GetEventType(trace, element, &type);
  if (type == OTDR_TYPE_OUT_OF_RANGE || type == OTDR_TYPE_LANDMARK) {
    // Landmarks are relative to the horizontal offset: position 1,000 with an offset of 200 puts
    // the marker at 1,200, while an out-of-range entry at 1,000 stays there. Both get marker type
    // 0 and no sub-markers.
    const int32_t at = type == OTDR_TYPE_LANDMARK ? position + offset : position;
    plot->SetMarkerType(active, 0);
    plot->MoveMarker(active, at);
    plot->Repaint();
    for (int i = 0; i < 2; ++i)
      if (CSweeplotX* ov = OverviewPlot(i)) {
        ov->MoveMarker(active, at);
        ov->Repaint();
      }
    return;
  }
  PlaceMarkerOnEvent(trace, element, position, type);
}

void CEventTablePane::ZoomToEvent(int16_t, int16_t trace, int16_t element) {
  CSweeplotX* plot = GraphPlotWindow();
  if (!table_.HasWindow() || !plot) return;
  CLengthUnits units;
  units.lengthUnit = DocUnit();
  // 1.
  std::vector<uint16_t> data(kZoomSamples);
  // Clamping turns a negative answer into 0 and a count above the buffer into its size, so points
  // can serve as the limit for reading data.
  const int32_t points = std::clamp<int32_t>(units.GetTraceData(-1, data.data(), data.size()), 0,
                                             static_cast<int32_t>(data.size()));
  const int32_t pulse = units.GetPulseLengthInPoints(-1);
  const int16_t current = plot->GetCurrentTraceIndex();
  const int32_t v = plot->GetVerticalOffset(current);
  const int32_t active = plot->GetActiveMarker();
  const int32_t position = table_.GetEventPosition(trace, element);
  int16_t type = 0;
  table_.GetEventType(trace, element, &type);
  // Sample index to position on the current trace, held to its samples (long traces have
  // more than 65,535 of them).
  CKLFile* file = CurrentFile();
  const OTDRHANDLE handle = file ? file->Handle() : 0;
  const int32_t total = handle ? OTDRGetNumberOfPoints(handle) : 0;
  // Takes a 64-bit index so that a sum such as first + q cannot overflow before it is clamped.
  // Without a handle or samples every index maps to 0.
  auto positionOf = [handle, total](int64_t index) -> int32_t {
    if (!handle || total <= 0) return 0;
    return OTDRGetPositionFromIndex(handle, static_cast<uint32_t>(std::clamp<int64_t>(index, 0, total - 1)));
  };
  int32_t start = 0, stop = 0, bottom = 0, top = 0;
  if (type == OTDR_TYPE_LANDMARK || type == OTDR_TYPE_OUT_OF_RANGE) {
    // 2. A landmark is kept as its distance from the trace's zero; an out-of-range entry is
    // an event and lies where it is.
    const int32_t at = type == OTDR_TYPE_LANDMARK ? position + plot->GetHorizontalOffset(current) : position;
    plot->SetMarkerType(active, 0);
    plot->MoveMarker(active, at);
    for (int i = 0; i < 2; ++i)
      if (CSweeplotX* ov = OverviewPlot(i)) ov->MoveMarker(active, at);
    // The window is a twentieth of the samples read: 60,000 points give q = 3,000, and a marker at
    // sample 10,000 shows 8,500 to 11,500. Near the start it is not centred; sample 1,000 shows 0
    // to 3,000.
    const int32_t q = points / 20;
    const int32_t i = units.PositionToIndex(at);
    const int32_t first = i < q / 2 ? 0 : i - q / 2;
    start = positionOf(first);
    stop = positionOf(static_cast<int64_t>(first) + q);
    const int32_t level = plot->GetmdbFromPosition(at);
    bottom = std::max(level - 4000, 0) + v;
    top = level + 4000 + v;
  } else {
    // 3.
    PlaceMarkerOnEvent(trace, element, position, type);
    int32_t r[3] = {0, 0, 0}, s[4] = {0, 0, 0, 0};
    table_.GetEventReflexMarkers(trace, element, &r[0], &r[1], &r[2]);
    table_.GetEventSpliceMarkers(trace, element, &s[0], &s[1], &s[2], &s[3]);
    // A non-reflective event spans its outer splice markers. Others are mirrored about the
    // position: with r[0] at 900 and the event at 1,000 the span ends at 1,100. An event at 0 ends
    // at the last splice marker instead.
    int64_t spanStart = type == OTDR_TYPE_NON_REFLECTIVE ? s[0] : r[0];
    int64_t spanEnd = type == OTDR_TYPE_NON_REFLECTIVE ? s[3] : 2LL * position - r[0];
    if (position == 0) spanEnd = s[3];
    // Markers without any width say nothing about the extent, so the span runs from the previous
    // entry, or 0 for the first, to the next one. A negative answer for the next means there is
    // none.
    if (spanStart == spanEnd) {
      spanStart = element > 0 ? table_.GetEventPosition(trace, static_cast<int16_t>(element - 1)) : 0;
      const int32_t next = table_.GetEventPosition(trace, static_cast<int16_t>(element + 1));
      spanEnd = next < 0 ? position : next;
    }
    // 4.
    int64_t w = spanEnd - spanStart;
    // Narrow spans are widened around the event: a pulse of 50 gives 1,000, so an event at 4,000
    // gets 3,500 to 4,500.
    if (w < 20LL * pulse) {
      w = 20LL * pulse;
      spanStart = position - w / 2;
      spanEnd = spanStart + w;
    }
    if (spanStart < 0) {
      spanStart = 0;
      spanEnd = w;
      // The first fit wins, so kRoundSpans must stay in descending order. A width of 3,500 ends at
      // 2,000; one below 100 stays as it is.
      for (int32_t round : kRoundSpans)
        if (round <= w) {
          spanEnd = round;
          break;
        }
    }
    // 5.
    const int32_t iL = units.PositionToIndex(static_cast<int32_t>(std::clamp<int64_t>(spanStart, INT32_MIN, INT32_MAX)));
    const int32_t iR = units.PositionToIndex(static_cast<int32_t>(std::clamp<int64_t>(spanEnd, INT32_MIN, INT32_MAX)));
    const int32_t pL = positionOf(iL);
    const int32_t pR = positionOf(iR);
    const int64_t centre = pL + (static_cast<int64_t>(pR) - pL) / 2;
    const double x = static_cast<double>((static_cast<int64_t>(pR) - pL) / 10);
    // Rounds a tenth of the span up to one leading digit. For 23,000, x is 2,300, e is 3 and m is
    // 2, so step is 3,000 and the view is 30,000 wide. Adding 1 to m keeps the view wider than the
    // span, and an x of 0 ends at the minimum step of 500.
    const int e = Decade(x);
    const double m = std::trunc((x > 0 ? x : 1e-10) / std::pow(10.0, e) + 0.5);
    int64_t step = static_cast<int64_t>(std::trunc((m + 1) * std::pow(10.0, e)));
    if (step < 500) step = 500;
    int64_t zoomStart = centre - 5 * step, zoomStop = centre + 5 * step;
    // 6.
    int32_t least = 65535, greatest = 0;
    // Samples past those read cannot be scanned. The limits then keep their starting values, 65535
    // and 0, and sorting them below yields the full sample range.
    if (iR <= points)
      for (int32_t i = std::max(iL, 0); i < std::min(iR, points); ++i) {
        least = std::min<int32_t>(least, data[static_cast<size_t>(i)]);
        greatest = std::max<int32_t>(greatest, data[static_cast<size_t>(i)]);
      }
    // A span from the first sample starts the view at 0 with the width unchanged. The highest
    // level still comes from the span, but the lowest is taken from the samples after it, up to
    // the last splice marker.
    if (iL == 0) {
      zoomStart = 0;
      zoomStop = 10 * step;
      least = 65535;
      const int32_t last = units.PositionToIndex(s[3]);
      if (iR < last && iR <= points)
        for (int32_t i = std::max(iR, 0); i < std::min(last, points); ++i)
          least = std::min<int32_t>(least, data[static_cast<size_t>(i)]);
    }
    // 7.
    const int64_t a = static_cast<int64_t>(least) + v, b = static_cast<int64_t>(greatest) + v;
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    const double y = static_cast<double>(hi - lo) * 0.1;
    // Heights get more room than widths. A range of 30,000 gives y = 3,000 and k = 3 + 4 = 7, so
    // vstep is 7,000 and the view 70,000 high. With 65,535, k would be 11 and becomes 20, giving
    // 200,000.
    const int ey = Decade(y);
    int64_t k = static_cast<int64_t>(std::trunc((y > 0 ? y : 1e-10) / std::pow(10.0, ey) + 0.5)) + 4;
    if (k > 10) k = 20;
    int64_t vstep = static_cast<int64_t>(std::trunc(static_cast<double>(k) * std::pow(10.0, ey)));
    if (vstep < 10) vstep = 10;
    const int64_t middle = (lo + hi) / 2;
    auto narrow = [](int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); };
    start = narrow(zoomStart);
    stop = narrow(zoomStop);
    bottom = narrow(middle - 5 * vstep);
    top = narrow(middle + 5 * vstep);
  }
  // 8.
  plot->SetZoomRegion(start, stop, bottom, top);
  plot->Repaint();
  for (int i = 0; i < 2; ++i)
    if (CSweeplotX* ov = OverviewPlot(i)) {
      ov->SetZoomRegion(start, stop, bottom, top);
      ov->Repaint();
    }
  // The document keeps the same four limits the plots received, so this must follow the last
  // change to them.
  if (DocumentState* doc = Doc()) {
    doc->m_bZoomed = true;
    doc->m_zoomRegion = {start, stop, bottom, top};
  }
}

} // namespace kalviro
