// The event commands of the graph plot: what the plot's context menu, the Event menu (through
// WM_EVENT_EDIT) and the event table's menu ask for, performed on the current trace through
// the event table control, the trace library and the dialogs of trace processing.
#include <algorithm>

#include "views/EventTablePane.h"
#include "views/EvtabulaX.h"
#include "views/GraphPlotHost.h"
#include "views/TabView.h"
#include "views/ViewsShared.h"
#include "model/KLFile.h"
#include "model/LengthUnits.h"
#include "base/Prompts.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"
#include "viewbase/ViewHints.h"
#include "sweeplot_ids.h"

namespace kalviro {
namespace {

// Program-only command ids of the handler.
enum : int32_t { kDeleteComment = 20, kSpliceBox = 21, kClearSpliceBox = 22, kRescanEvent = 23 };

// Null without the application services or without a current trace.
CKLFile* CurrentFile() { return App() ? App()->GetCurrentTrace() : nullptr; }

} // namespace

// Formats a distance in the plot's unit as the end of a question: the prompts append it to their
// text, so the question mark belongs here.
std::string CGraphPlotHost::Distance(int32_t mm) const {
  CLengthUnits units;
  units.lengthUnit = static_cast<int16_t>(plot_.GetLengthUnits());
  return units.FormatDistance(mm, false) + "?";
}

// Brings the file object up to date after an edit made through the table control. The modified
// mark is set last, once trace and events are loaded, so that the edit is offered for saving.
void CGraphPlotHost::ReloadFile(CKLFile* file) {
  if (!file) return;
  file->Load(false);
  file->LoadEvents(true);
  file->SetModified(true);
}

void CGraphPlotHost::ReloadControls() {
  if (CEvtabulaX* table = EventTableWindow()) table->Repaint(1);
  plot_.ReloadEventBarItems();
  plot_.Repaint();
}

void CGraphPlotHost::FinalRefresh() {
  // This only schedules a repaint; Qt paints when control returns to the event loop.
  if (CSweeplotCtrl* c = plot_.Control()) c->viewport()->update();
  UpdateAll(HINT_ALL_PAGES);
}

// Finds the event at the active marker and collects what the event commands need. On failure it
// has already told the user why, so callers just return. The trace index is the table's, while the
// offset is read with the plot's own index; the two must not be swapped.
bool CGraphPlotHost::NearEvent(NearEntry* near, bool checkOffset) {
  near->table = EventTableWindow();
  near->trace = near->table ? near->table->GetCurrentTraceIndex() : -1;
  near->offset = plot_.GetHorizontalOffset(plot_.GetCurrentTraceIndex());
  const int16_t n = plot_.IsMarkerNearEvent(plot_.GetActiveMarker());
  // The plot counts events from 1 and uses 0 for none, whereas the table counts from 0: an answer
  // of 3 means index 2.
  if (n <= 0) {
    MessageBoxId(367, MB_OK | MB_ICONEXCLAMATION, 200054);
    return false;
  }
  near->index = static_cast<int16_t>(n - 1);
  near->position = near->table ? near->table->GetEventPosition(near->trace, near->index) : 0;
  // An event in front of the horizontal offset is refused: position 500 with offset 800 gives
  // -300.
  if (checkOffset && near->position - near->offset < 0) {
    MessageBoxId(389, MB_OK | MB_ICONEXCLAMATION, 200059);
    return false;
  }
  return true;
}

void CGraphPlotHost::OnMenuSelection(int32_t id, const QString&) {
  CKLFile* file = CurrentFile();
  if (!file) return;
  // The handlers called under this flag use the table without testing it again. AddOrModifyEvent
  // makes its own test and is called in either case.
  const bool haveTable = EventTableWindow() != nullptr;
  switch (id) {
    case SWP_CMD_GRID:
      // The plot has already switched its grid, so the setting is copied from it and not toggled
      // here.
      if (App()) App()->m_bGrid = plot_.GetGrid() != 0;
      break;
    case SWP_CMD_DOTTED:
      if (App()) App()->m_bDottedTrace = plot_.GetDotted() != 0;
      break;
    case SWP_CMD_ADD_REFLECTIVE_EVENT:
      AddOrModifyEvent(1);
      break;
    case SWP_CMD_ADD_NONREFLECTIVE_EVENT:
      AddOrModifyEvent(2);
      break;
    case SWP_CMD_EVENT_COMMENT:
      if (haveTable) EditComment();
      break;
    case kDeleteComment:
      if (haveTable) DeleteComment();
      break;
    case SWP_CMD_DELETE_EVENT:
      if (haveTable) DeleteEvent();
      break;
    case SWP_CMD_DECLARE_END:
      if (haveTable) DeclareEnd();
      break;
    case SWP_CMD_ADD_LANDMARK:
      if (haveTable) AddLandmark();
      break;
    case SWP_CMD_DELETE_LANDMARK:
      if (haveTable) DeleteLandmark();
      break;
    case SWP_CMD_ADJUST_REFR_INDEX:
      PostMainCommand(32844);
      break;
    case SWP_CMD_ADJUST_SCATTER_COEFF:
      PostMainCommand(32845);
      break;
    case SWP_CMD_LOCK_MARKERS: {
      const int32_t locked = plot_.IsMarkerLocked();
      // The plot's lock state is copied to the document and to both overview plots to keep them in
      // step. The marker page takes its check mark from the document flag.
      if (DocumentState* doc = Doc()) doc->m_bCoupledMarkers = locked != 0;
      for (int i = 0; i < 2; ++i)
        if (CSweeplotX* ov = OverviewPlot(i)) ov->LockMarkers(locked);
      break;
    }
    case SWP_CMD_SET_HORIZONTAL_OFFSET:
    case SWP_CMD_CLEAR_HORIZONTAL_OFFSET:
      OffsetChanged();
      break;
    case kSpliceBox:
    case kClearSpliceBox:
    case kRescanEvent:
      // Naming a splice box works without the table; the other two commands read or repaint it.
      if (id == kSpliceBox || haveTable) SpliceBoxCommand(id);
      break;
    default:
      // The plot has already done its part (zoom, units, analysis markers, copy).
      break;
  }
  // Each case ends here, so the views are refreshed even when the user cancelled a dialog.
  FinalRefresh();
}

// Prepares the event step dialog for a reflective (1) or non-reflective (2) event. It puts the
// active marker in place, copies its positions into an element and passes that on with newEvent =
// 1 for an addition, or 0 and the index of the event to modify. The event table itself is not
// changed here.
void CGraphPlotHost::AddOrModifyEvent(int16_t kind) {
  CEvtabulaX* table = EventTableWindow();
  DocumentState* doc = Doc();
  OtdrEventTableElement element{};
  int16_t nearIndex = -1;
  int32_t newEvent = 0;
  // The element starts zeroed, but 0 would be a position, so unset sub-markers are filled with -1.
  std::fill(std::begin(element.ReflectanceMarkers), std::end(element.ReflectanceMarkers), -1);
  std::fill(std::begin(element.SpliceMarkers), std::end(element.SpliceMarkers), -1);
  if (plot_.HasWindow() && table) {
    const int32_t active = plot_.GetActiveMarker();
    const int32_t h = plot_.GetHorizontalOffset(plot_.GetCurrentTraceIndex());
    const int32_t p = plot_.GetMarkerPosition(active);
    // Positions in front of the horizontal offset cannot hold an event.
    if (p - h < 0) {
      MessageBoxId(389, MB_OK | MB_ICONEXCLAMATION, 200059);
      return;
    }
    auto setKind = [&] {
      const bool already = kind == 1 ? plot_.IsMarkerReflex(active) : plot_.IsMarkerSplice(active);
      if (!already) plot_.SetMarkerType(active, kind);
    };
    const int16_t n = plot_.IsMarkerNearEvent(active);
    if (n == 0) {
      newEvent = 1;
      setKind();
    } else {
      const int16_t idx = static_cast<int16_t>(n - 1);
      const int16_t ti = table->GetCurrentTraceIndex();
      const int32_t e = table->GetEventPosition(ti, idx);
      // With the marker exactly on an event, the choice is to modify it or cancel. With the marker
      // merely near one, Yes modifies that event, No adds a new one at the marker and Cancel
      // stops. IDNO can therefore come only from the second box. Both prompts show the distance
      // from the offset, e - h.
      const int answer =
          e == p ? AskBox(370, LoadStr(370) + Distance(e - h), MB_OKCANCEL | MB_ICONEXCLAMATION, 0)
                 : AskBox(549, LoadStr(549) + Distance(e - h), MB_YESNOCANCEL | MB_ICONEXCLAMATION, 200095);
      if (answer == IDCANCEL) return;
      if (answer == IDNO) {
        newEvent = 1;
        setKind();
      } else {
        nearIndex = idx;
        int32_t r[3] = {0, 0, 0}, s[4] = {0, 0, 0, 0};
        // The event's own sub-markers: read from the trace the table shows, which is the
        // current trace (the plot's slot number is no index into the table).
        table->GetEventReflexMarkers(ti, idx, &r[0], &r[1], &r[2]);
        table->GetEventSpliceMarkers(ti, idx, &s[0], &s[1], &s[2], &s[3]);
        // Moves the marker onto the event together with its sub-markers, so the values read back
        // below are those of the event and not of the place where the marker stood.
        plot_.SetMarker(active, kind, e, r[0], r[1], r[2], s[0], s[1], s[2], s[3]);
      }
      // The zoom has to be saved before ZoomToEvent changes it.
      if (doc) Views().savedZoom = doc->m_zoomRegion;
      if (CEventTablePane* pane = Views().eventTablePage)
        pane->ZoomToEvent(-1, static_cast<int16_t>(CurrentFile()->eventTableIndex), idx);
      plot_.Repaint();
    }
    // Both paths meet here: new or existing, the element is filled from the marker.
    plot_.GetMarkerReflexes(active, &element.ReflectanceMarkers[0], &element.ReflectanceMarkers[1],
                            &element.ReflectanceMarkers[2]);
    plot_.GetMarkerSplices(active, &element.SpliceMarkers[0], &element.SpliceMarkers[1],
                           &element.SpliceMarkers[2], &element.SpliceMarkers[3]);
    element.Position = plot_.GetMarkerPosition(active);
    element.Type = static_cast<int16_t>(plot_.IsMarkerSplice(active) ? 2 : 1);
  }
  EventEditDialogs& dialogs = Views().dialogs;
  if (!dialogs.eventStep) return;
  // Without a plot window or table the element's type is still 0, and the requested kind takes its
  // place.
  const int16_t type = element.Type != 0 ? element.Type : kind;
  dialogs.eventStep(element, nearIndex, type, doc && doc->m_bJumpToEvent ? 1 : 0, newEvent,
                    LoadStr(363), LoadStr(type == 1 ? 362 : 361));
  // The dialog above received the old flag: the first call after it was cleared passes 0, later
  // ones 1.
  if (doc) doc->m_bJumpToEvent = true;
}

void CGraphPlotHost::EditComment() {
  NearEntry near;
  if (!NearEvent(&near, true)) return;
  // The present comment is the starting text of the dialog, and the same string holds the result
  // afterwards.
  std::string text = near.table->GetEventComment(near.trace, near.index).toStdString();
  CLengthUnits units;
  units.lengthUnit = static_cast<int16_t>(plot_.GetLengthUnits());
  // Distance() is not used here because this label ends in a full stop and not a question mark.
  const std::string label = LoadStr(550) + units.FormatDistance(near.position - near.offset, false) + ".";
  EventEditDialogs& dialogs = Views().dialogs;
  if (!dialogs.referenceText || dialogs.referenceText(text, label) != IDOK) return;
  // The comment goes to the event at its position (the control finds entries by position).
  near.table->SetEventComment(near.trace, near.position, QString::fromStdString(text));
  ReloadFile(CurrentFile());
  ReloadControls();
}

void CGraphPlotHost::DeleteComment() {
  NearEntry near;
  if (!NearEvent(&near, true)) return;
  // An event without a comment gets a message instead of the question.
  if (near.table->GetEventComment(near.trace, near.index).isEmpty()) {
    MessageBoxId(553, MB_OK | MB_ICONEXCLAMATION, 200096);
    return;
  }
  if (AskBox(551, LoadStr(551) + Distance(near.position - near.offset), MB_YESNO | MB_ICONEXCLAMATION, 0) != IDYES)
    return;
  // An empty string takes the comment away while the event itself stays.
  near.table->SetEventComment(near.trace, near.position, QString());
  ReloadFile(CurrentFile());
  ReloadControls();
}

void CGraphPlotHost::DeleteEvent() {
  NearEntry near;
  if (!NearEvent(&near, true)) return;
  if (AskBox(356, LoadStr(356) + Distance(near.position - near.offset), MB_YESNO | MB_ICONEXCLAMATION, 0) != IDYES)
    return;
  CKLFile* file = CurrentFile();
  near.table->DeleteEvent(near.trace, near.position);
  // The event under the marker is gone, so the marker loses its type too.
  plot_.SetMarkerType(plot_.GetActiveMarker(), 0);
  file->LoadEvents(true);
  file->SetModified(true);
  // With a trace handle the auxiliary markers are recalculated first, then the event table, and
  // then the events are loaded again. Without one, the load above is the final state. The values
  // 20 and 17.5 apply when there are no application services.
  if (file->Handle()) {
    AppServices* app = App();
    OTDRRecalculateAuxMarkers(file->Handle(), app ? app->m_nAuxMinSpacing : 20,
                              app ? app->m_dAuxSlopeDiff : 17.5, 0);
    OTDRRecalculateEventTable(file->Handle(), nullptr);
    // The file's events from the measured table, not from the one before.
    file->LoadEvents(true);
  }
  plot_.ReloadEventBarItems();
  plot_.Repaint();
  UpdateAll(HINT_ALL);
}

// Turns the event near the marker into the fibre end by deleting it and adding it again at the
// same position with the end type. The offset test is made on the marker here, hence the false
// passed to NearEvent.
void CGraphPlotHost::DeclareEnd() {
  NearEntry near;
  if (!NearEvent(&near, false)) return;
  if (plot_.GetMarkerPosition(plot_.GetActiveMarker()) - near.offset < 0) {
    MessageBoxId(389, MB_OK | MB_ICONEXCLAMATION, 200059);
    return;
  }
  CEvtabulaX* table = near.table;
  const int16_t ti = near.trace, idx = near.index;
  const int32_t e = near.position;
  int32_t r[3] = {0, 0, 0}, s[4] = {0, 0, 0, 0};
  // The sub-markers must be read before the deletion, as they are handed to the new event.
  table->GetEventReflexMarkers(ti, idx, &r[0], &r[1], &r[2]);
  table->GetEventSpliceMarkers(ti, idx, &s[0], &s[1], &s[2], &s[3]);
  int32_t start = 0, stop = 0, refr = 0, scatter = 0;
  int16_t samples = 0, pulse = 0, wave = 0, optimisation = 0;
  if (plot_.GetTraceParameterData(plot_.GetCurrentTraceIndex(), &start, &stop, &refr, &scatter, &samples, &pulse, &wave,
                                  &optimisation)) {
    // The last two splice markers may not lie beyond the end of the trace: 10500 with a stop of
    // 10000 becomes 10000. If the trace data cannot be read they stay as they are.
    s[2] = std::min(s[2], stop);
    s[3] = std::min(s[3], stop);
  }
  const int16_t before = table->GetNumberOfEventItems(ti, 1);
  table->DeleteEvent(ti, e);
  table->AddEvent(ti, e, OTDR_TYPE_FIBER_END, r[0], r[1], r[2], s[0], s[1], s[2], s[3]);
  const int16_t after = table->GetNumberOfEventItems(ti, 1);
  if (CKLFile* file = CurrentFile()) {
    // Equal counts mean that the one event deleted was replaced by the one added. Only then is the
    // bit with value 2 cleared in its flags, leaving the others: 7 becomes 5.
    if (after == before && file->Handle()) {
      const int16_t flags = OTDRGetEventFlag(file->Handle(), 0, e);
      OTDRSetEventFlag(file->Handle(), &file->eventTable, e, static_cast<int16_t>(flags & ~2));
    }
    file->SetFibreEnd(e);
    file->LoadEvents(true);
    // The trace changed: it must be offered for saving.
    file->SetModified(true);
    // The table is reloaded last, after the file object has the new end and events.
    table->ReloadEvents(QString::fromStdString(file->path));
  }
  table->Repaint(1);
  plot_.ReloadEventBarItems();
  plot_.Repaint();
}

// Adds a landmark at the marker or edits the one near it. Landmarks are stored relative to the
// horizontal offset, while p is a plot position: a marker at 1500 with offset 300 gives a landmark
// at 1200.
void CGraphPlotHost::AddLandmark() {
  CEvtabulaX* table = EventTableWindow();
  const int32_t active = plot_.GetActiveMarker();
  const int32_t h = plot_.GetHorizontalOffset(plot_.GetCurrentTraceIndex());
  const int16_t ti = table->GetCurrentTraceIndex();
  const int16_t m = plot_.IsMarkerNearLandmark(active);
  std::string text;
  int32_t p = plot_.GetMarkerPosition(active);
  if (m > 0) {
    // The offset is added so that p - h below yields the stored position again: 1200 + 300 = 1500,
    // and 1500 - 300 = 1200.
    p = table->GetEventPosition(ti, static_cast<int16_t>(m - 1)) + h;
    text = table->GetEventComment(ti, static_cast<int16_t>(m - 1)).toStdString();
  }
  plot_.SetMarkerType(active, 0);
  if (p - h < 0) {
    MessageBoxId(390, MB_OK | MB_ICONEXCLAMATION, 200060);
    return;
  }
  EventEditDialogs& dialogs = Views().dialogs;
  if (!dialogs.referenceText || dialogs.referenceText(text, std::string()) != IDOK) return;
  // Deleting before adding means that an edited landmark replaces the old one and does not join
  // it.
  table->DeleteLandmark(ti, p - h);
  table->AddLandmark(ti, p - h, QString::fromStdString(text));
  ReloadFile(CurrentFile());
  UpdateAll(HINT_ALL);
  ReloadControls();
}

void CGraphPlotHost::DeleteLandmark() {
  CEvtabulaX* table = EventTableWindow();
  const int32_t active = plot_.GetActiveMarker();
  const int16_t m = plot_.IsMarkerNearLandmark(active);
  if (m <= 0) {
    MessageBoxId(349, MB_OK | MB_ICONEXCLAMATION, 200069);
    return;
  }
  const int16_t ti = table->GetCurrentTraceIndex();
  // This position is already relative to the offset, so it goes into the prompt and the deletion
  // unchanged.
  const int32_t q = table->GetEventPosition(ti, static_cast<int16_t>(m - 1));
  if (AskBox(351, LoadStr(351) + Distance(q), MB_YESNO | MB_ICONEXCLAMATION, 0) != IDYES) return;
  table->DeleteLandmark(ti, q);
  plot_.SetMarkerType(active, 0);
  ReloadFile(CurrentFile());
  ReloadControls();
}

// Passes a new horizontal offset on from the plot, which already holds it. The offset is stored
// before the file is reloaded and the views are told.
void CGraphPlotHost::OffsetChanged() {
  if (CEvtabulaX* table = EventTableWindow()) table->Repaint(1);
  CLengthUnits units;
  units.lengthUnit = DocUnit();
  units.SetHorizontalOffset(-1, plot_.GetHorizontalOffset(plot_.GetCurrentTraceIndex()));
  if (CKLFile* file = CurrentFile()) ReloadFile(file);
  // The last row of the parameters page shows the offset, so that page must be filled again.
  UpdateAll(HINT_REFRESH_PARAMETERS);
  if (CTabView* view = TableView()) view->RefreshAfterOffsetChange();
}

void CGraphPlotHost::SpliceBoxCommand(int32_t id) {
  const int16_t n = plot_.IsMarkerNearEvent(plot_.GetActiveMarker());
  if (n <= 0) {
    MessageBoxId(367, MB_OK | MB_ICONEXCLAMATION, 200054);
    return;
  }
  CKLFile* file = CurrentFile();
  EventEditDialogs& dialogs = Views().dialogs;
  const auto index = static_cast<int16_t>(n - 1);
  if (id == kSpliceBox) {
    // The dialog needs both an event record in the file and an installed handler; if either is
    // missing, nothing happens.
    if (file->GetEventByIndex(index) && dialogs.spliceBoxNaming) dialogs.spliceBoxNaming(file, index);
    return;
  }
  CEvtabulaX* table = EventTableWindow();
  if (id == kClearSpliceBox) {
    if (file->GetEventByIndex(index) && dialogs.clearSpliceBox) dialogs.clearSpliceBox(file, index);
    // Repainted whether or not the dialog ran.
    table->Repaint(1);
    return;
  }
  // The file's records keep the positions of the trace itself.
  const int32_t position =
      table->GetEventPosition(static_cast<int16_t>(file->eventTableIndex), index);
  // The rescan is sent only if the file has an event record at that position; otherwise the
  // command ends without a message.
  if (file->FindEventAtPosition(position, false)) {
    SendMainCommand(33194);
    table->Repaint(1);
  }
}

} // namespace kalviro
