// Context menus and their commands, the offset commands and the clipboard copy.
#include "dialogs.h"
#include "sweeplot_private.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

#include <cstring>

namespace sweeplot {

namespace {

// Holds the one replacement for menu tracking. As a local static it is created on first use, so it
// can be set during start-up of other objects. The reference lets the setter and TrackMenu share
// the same object.
MenuTrackFn& MenuHook() {
  static MenuTrackFn fn;
  return fn;
}

// One row of a built-in menu. The position is the index into the host's overrides and not the row
// number, because separators take up rows too: SWP_CMD_ZOOM_OUT_FULL is in row 2 of kPlotMenu but
// has position 1.
struct BuiltIn {
  int position;  // -1: separator
  int command;
  int stringId;
};

// Hosts address items by these positions through SetContextMenuEntry. Renumbering a row would
// apply their texts and hide flags to a different command.
constexpr BuiltIn kPlotMenu[] = {
    {0, SWP_CMD_LOCK_MARKERS, 2090},          {-1, 0, 0},
    {1, SWP_CMD_ZOOM_OUT_FULL, 2089},         {2, SWP_CMD_ZOOM_OUT, 2091},
    {-1, 0, 0},                               {3, SWP_CMD_CLEAR_VERTICAL_OFFSET, 2110},
    {4, SWP_CMD_SET_HORIZONTAL_OFFSET, 2109}, {5, SWP_CMD_CLEAR_HORIZONTAL_OFFSET, 2111},
    {-1, 0, 0},                               {6, SWP_CMD_GRID, 2081},
    {7, SWP_CMD_DOTTED, 2080},                {8, SWP_CMD_LENGTH_UNITS, 2113},
    {-1, 0, 0},                               {9, SWP_CMD_COPY, 2083},
};

// Uses the same override set as kPlotMenu although the positions differ. An override at position 3
// changes SWP_CMD_CLEAR_VERTICAL_OFFSET in the plot menu and SWP_CMD_COPY here.
constexpr BuiltIn kOverviewMenu[] = {
    {0, SWP_CMD_ZOOM_OUT_FULL, 2089}, {-1, 0, 0}, {1, SWP_CMD_GRID, 2081},
    {2, SWP_CMD_DOTTED, 2080},        {-1, 0, 0}, {3, SWP_CMD_COPY, 2083},
};

// Position 11 has no row of its own, so the numbering goes from 10 to 12.
constexpr BuiltIn kMarkerMenu[] = {
    {0, SWP_CMD_ADD_REFLECTIVE_EVENT, 2099},    {1, SWP_CMD_ADD_NONREFLECTIVE_EVENT, 2100},
    {2, SWP_CMD_EVENT_COMMENT, 2116},           {3, SWP_CMD_DELETE_EVENT, 2102},
    {4, SWP_CMD_DECLARE_END, 2103},             {5, SWP_CMD_ADD_LANDMARK, 2104},
    {6, SWP_CMD_DELETE_LANDMARK, 2106},         {-1, 0, 0},
    {7, SWP_CMD_ANALYZE_REFLECTANCE, 2114},     {8, SWP_CMD_ANALYZE_INSERTION_LOSS, 2115},
    {9, SWP_CMD_ADJUST_REFR_INDEX, 2107},       {10, SWP_CMD_ADJUST_SCATTER_COEFF, 2108},
    {-1, 0, 0},                                 {12, SWP_CMD_LOCK_MARKERS, 2090},
    {13, SWP_CMD_SET_HORIZONTAL_OFFSET, 2098},
};

// The command's own text, reported with MenuSelection whatever the item shows.
QString CommandText(int command) {
  // Two texts differ from the built-in item labels: SWP_CMD_LENGTH_UNITS shows string 2113 but
  // reports 2082, and SWP_CMD_SET_HORIZONTAL_OFFSET shows 2098 in the marker menu but reports
  // 2109.
  switch (command) {
    case SWP_CMD_ZOOM_OUT_FULL: return LoadString(2089);
    case SWP_CMD_GRID: return LoadString(2081);
    case SWP_CMD_DOTTED: return LoadString(2080);
    case SWP_CMD_ADD_REFLECTIVE_EVENT: return LoadString(2099);
    case SWP_CMD_ADD_NONREFLECTIVE_EVENT: return LoadString(2100);
    case SWP_CMD_EVENT_COMMENT: return LoadString(2116);
    case SWP_CMD_DELETE_EVENT: return LoadString(2102);
    case SWP_CMD_DECLARE_END: return LoadString(2103);
    case SWP_CMD_ADD_LANDMARK: return LoadString(2104);
    case SWP_CMD_DELETE_LANDMARK: return LoadString(2106);
    case SWP_CMD_ADJUST_REFR_INDEX: return LoadString(2107);
    case SWP_CMD_ADJUST_SCATTER_COEFF: return LoadString(2108);
    case SWP_CMD_LOCK_MARKERS: return LoadString(2090);
    case SWP_CMD_SET_HORIZONTAL_OFFSET: return LoadString(2109);
    case SWP_CMD_ZOOM_OUT: return LoadString(2091);
    case SWP_CMD_CLEAR_VERTICAL_OFFSET: return LoadString(2110);
    case SWP_CMD_CLEAR_HORIZONTAL_OFFSET: return LoadString(2111);
    case SWP_CMD_LENGTH_UNITS: return LoadString(2082);
    case SWP_CMD_ANALYZE_REFLECTANCE: return LoadString(2114);
    case SWP_CMD_ANALYZE_INSERTION_LOSS: return LoadString(2115);
    case SWP_CMD_COPY: return LoadString(2083);
    default: return QString();
  }
}

// F1 on a highlighted item of an open menu asks the host for help on it.
class MenuHelpFilter : public QObject {
 public:
  // The menu is the filter's parent, so the filter is deleted along with it and menu_ does not
  // outlive the object it points to.
  MenuHelpFilter(QMenu* menu, CSweeplotCtrl* ctrl) : QObject(menu), menu_(menu), ctrl_(ctrl) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1) {
      // No item may be highlighted, in which case F1 does nothing here. The signal carries the
      // command id that BuildMenu stored in the item's data.
      if (QAction* a = menu_->activeAction()) emit ctrl_->ContextMenuHelp(a->data().toInt());
    }
    // The event is passed on in all cases, so the menu's own key handling still runs.
    return false;
  }

 private:
  QMenu* menu_;
  CSweeplotCtrl* ctrl_;
};

}  // namespace

// Passing an empty function brings back the normal tracking in TrackMenu.
void SetMenuTrackFunction(MenuTrackFn fn) { MenuHook() = std::move(fn); }

// Shows the menu and returns the chosen command id, or 0 if it was closed without a choice. With a
// hook installed the menu is not executed here, and the hook's result counts as the choice.
int TrackMenu(QMenu* menu, QPoint global) {
  if (MenuHook()) return MenuHook()(menu, global);
  QAction* chosen = menu->exec(global);
  return chosen ? chosen->data().toInt() : 0;
}

// Picks the item table, applies the host's texts and hide flags, sets the item states and appends
// the host's entries. The result is null without a trace or when the chosen menu is hidden, and
// which then stays -1. Otherwise which is 0 for the plot, 1 for the active marker and 2 for the
// overview. The menu is a child of the control.
QMenu* SweeplotPrivate::BuildMenu(QPoint point, int* which) {
  *which = -1;
  if (!HasTrace()) return nullptr;
  const Point p{point.x(), point.y()};
  int menuId;
  const BuiltIn* items;
  size_t itemCount;
  // The overview is tested first, so a marker under the point does not matter there. Outside it, a
  // hit on the active marker takes precedence over the plot menu.
  if (overViewType) {
    if (plotMenuHidden) return nullptr;
    menuId = SWP_MENU_PLOT;
    items = kOverviewMenu;
    itemCount = std::size(kOverviewMenu);
    *which = 2;
  } else if (active && active->HitTest(p) >= 0) {
    if (markerMenuHidden) return nullptr;
    menuId = SWP_MENU_MARKER;
    items = kMarkerMenu;
    itemCount = std::size(kMarkerMenu);
    *which = 1;
  } else {
    if (plotMenuHidden) return nullptr;
    menuId = SWP_MENU_PLOT;
    items = kPlotMenu;
    itemCount = std::size(kPlotMenu);
    *which = 0;
  }

  auto* menu = new QMenu(q);
  menu->installEventFilter(new MenuHelpFilter(menu, q));
  // Chosen by menu id and not by which, so the overview and the plot read the same overrides.
  const auto& ov = overrides[size_t(menuId)];
  for (size_t k = 0; k < itemCount; ++k) {
    const BuiltIn& b = items[k];
    if (b.position < 0) {
      menu->addSeparator();
      continue;
    }
    // Positions 10 and 11 of the marker menu together make the one item 32780.
    bool hide = ov[size_t(b.position)].hide;
    QString text = ov[size_t(b.position)].text;
    // Hiding either position hides the joint item. The text at 10 wins, and the one at 11 is used
    // if 10 has none.
    if (menuId == SWP_MENU_MARKER && b.position == 10) {
      hide = hide || ov[11].hide;
      if (text.isEmpty()) text = ov[11].text;
    }
    // A hidden item is left out altogether, while the separators around it stay.
    if (hide) continue;
    // An empty override text stands for the built-in label, so a host can hide and show an item
    // without supplying a text.
    if (text.isEmpty()) text = LoadString(b.stringId);
    QAction* a = menu->addAction(text);
    // The command id in the data ties the item to the state lookup below, the F1 help and the
    // result of TrackMenu.
    a->setData(b.command);
  }

  // Item states.
  const OTDRHANDLE h = CurrentHandle();
  const bool pending = editPending != 0;
  // Finds items by command, so a command that was hidden above is passed over without a special
  // case. A checked value of -1 leaves the item without a check mark; 0 and 1 make it checkable.
  auto state = [&](int command, bool enabled, int checked) {
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || a->data().toInt() != command) continue;
      a->setEnabled(enabled);
      if (checked >= 0) {
        a->setCheckable(true);
        a->setChecked(checked != 0);
      }
    }
  };
  if (*which == 2) {
    state(SWP_CMD_GRID, true, grid != 0);
    state(SWP_CMD_DOTTED, numPoints > 0, dotted != 0);
    state(SWP_CMD_ZOOM_OUT_FULL, zoomed != 0, -1);
    state(SWP_CMD_COPY, true, -1);
  } else if (*which == 0) {
    // Read from the trace, where the library keeps it. Clearing is offered when there is an offset
    // to clear, and the vertical one is tested the same way through vOffset.
    int32_t hoff = OTDRGetHorizontalOffset(h);
    state(SWP_CMD_GRID, true, grid != 0);
    state(SWP_CMD_DOTTED, true, dotted != 0);
    state(SWP_CMD_LOCK_MARKERS, !pending, locked != 0);
    state(SWP_CMD_ZOOM_OUT, zoomed != 0, -1);
    state(SWP_CMD_LENGTH_UNITS, !pending, -1);
    state(SWP_CMD_SET_HORIZONTAL_OFFSET, !pending, -1);
    state(SWP_CMD_CLEAR_HORIZONTAL_OFFSET, hoff != 0 && !pending, -1);
    state(SWP_CMD_CLEAR_VERTICAL_OFFSET, vOffset[size_t(current)] != 0 && !pending, -1);
    state(SWP_CMD_ZOOM_OUT_FULL, true, -1);
    state(SWP_CMD_COPY, true, -1);
  } else {
    // Zeroed first, so a query that fills in nothing leaves InstrumentKind at 0 and the commands
    // that need kind 1 stay disabled.
    OtdrHardwareInfo hw{};
    OTDRGetHardwareInfo(h, &hw);
    const bool ownInstrument = hw.InstrumentKind == 1;
    const int16_t events = OTDRGetNumberOfEvents(h);
    const int16_t landmarks = OTDRGetNumberOfLandmarks(h);
    const int type = active ? active->Type() : 0;
    state(SWP_CMD_LOCK_MARKERS, !pending, locked != 0);
    // The check mark shows which analysis the active marker is set to. Choosing the checked one
    // again switches it off in OnCommand.
    state(SWP_CMD_ANALYZE_REFLECTANCE, !pending, type == MARKER_REFLECTANCE);
    state(SWP_CMD_ANALYZE_INSERTION_LOSS, !pending, type == MARKER_SPLICE);
    for (int c : {SWP_CMD_ADD_REFLECTIVE_EVENT, SWP_CMD_ADD_NONREFLECTIVE_EVENT, SWP_CMD_EVENT_COMMENT,
                  SWP_CMD_DECLARE_END, SWP_CMD_ADD_LANDMARK, SWP_CMD_ADJUST_REFR_INDEX,
                  SWP_CMD_SET_HORIZONTAL_OFFSET})
      state(c, !pending && ownInstrument, -1);
    // Deleting needs something to delete, so this depends on the landmark count; the next two
    // depend on the event count. None of the three requires InstrumentKind 1.
    state(SWP_CMD_DELETE_LANDMARK, landmarks > 0 && !pending, -1);
    state(SWP_CMD_DELETE_EVENT, events > 0 && !pending, -1);
    state(SWP_CMD_ADJUST_SCATTER_COEFF, events > 0 && !pending, -1);
  }

  // The host's own entries of this menu.
  bool separated = false;
  // The index runs over the entries of both menus, because it becomes part of the command id. If
  // entries 0 and 2 belong to this menu, they get SWP_CMD_CUSTOM_FIRST and SWP_CMD_CUSTOM_FIRST +
  // 2.
  for (size_t i = 0; i < custom.size(); ++i) {
    const CustomMenuEntry& e = custom[i];
    if (e.menu != menuId) continue;
    // The dividing line is added with the first matching entry, so a menu without host entries
    // does not end in a stray separator.
    if (!separated) {
      menu->addSeparator();
      separated = true;
    }
    if (e.flags & MF_SEPARATOR) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(e.text);
    // OnCommand turns this id back into an index into custom. The list must not change between
    // building the menu and handling the choice, or another entry would be reported.
    a->setData(int(SWP_CMD_CUSTOM_FIRST + i));
    if (e.flags & (MF_GRAYED | MF_DISABLED)) a->setEnabled(false);
    if (e.flags & MF_CHECKED) {
      a->setCheckable(true);
      a->setChecked(true);
    }
  }
  return menu;
}

void SweeplotPrivate::FireMenuSelection(int32_t id, const QString& text) { emit q->MenuSelection(id, text); }

// Carries out a command and then reports it with MenuSelection. Unknown ids fall through to the
// host's entries and are ignored if they match none of them.
void SweeplotPrivate::OnCommand(int id) {
  switch (id) {
    case SWP_CMD_ZOOM_OUT_FULL:
      zoomed = 0;
      pictureValid = 0;
      InvalidateIfAuto();
      FireMenuSelection(id, CommandText(id));
      // Besides the selection, the host is told the new zoom state along with the limits of the
      // full view.
      FireZoomState(0, fullDistStart, fullDistStop, fullLevelBottom, fullLevelTop);
      return;
    case SWP_CMD_GRID:
    case SWP_CMD_DOTTED:
      if (id == SWP_CMD_GRID) grid = grid ? 0 : 1;
      else dotted = dotted ? 0 : 1;
      modified = true;
      pictureValid = 0;
      InvalidateIfAuto();
      FireMenuSelection(id, CommandText(id));
      return;
    // The control changes nothing for these commands. It passes the choice on, and acting on it is
    // left to the host.
    case SWP_CMD_ADD_REFLECTIVE_EVENT:
    case SWP_CMD_ADD_NONREFLECTIVE_EVENT:
    case SWP_CMD_EVENT_COMMENT:
    case SWP_CMD_DELETE_EVENT:
    case SWP_CMD_DECLARE_END:
    case SWP_CMD_ADD_LANDMARK:
    case SWP_CMD_DELETE_LANDMARK:
    case SWP_CMD_ADJUST_REFR_INDEX:
    case SWP_CMD_ADJUST_SCATTER_COEFF: FireMenuSelection(id, CommandText(id)); return;
    case SWP_CMD_LOCK_MARKERS:
      locked = locked ? 0 : 1;
      // Locked markers and an analysis type exclude each other: locking sets both markers to
      // plain, and starting an analysis below clears the lock. Unlocking leaves the types alone.
      if (locked && markerA && markerB) {
        markerA->SetType(MARKER_PLAIN);
        markerB->SetType(MARKER_PLAIN);
        InvalidateIfAuto();
      }
      FireMenuSelection(id, CommandText(id));
      return;
    case SWP_CMD_SET_HORIZONTAL_OFFSET:
      // Without an active marker the offset becomes 0. The helper sends MenuSelection itself, so
      // it must not be sent again here.
      SetHorizontalOffsetCmd(active ? active->Position() : 0, id);
      return;
    case SWP_CMD_CLEAR_HORIZONTAL_OFFSET: SetHorizontalOffsetCmd(0, id); return;
    case SWP_CMD_ZOOM_OUT:
      q->ZoomOut();
      FireMenuSelection(id, CommandText(id));
      return;
    case SWP_CMD_CLEAR_VERTICAL_OFFSET:
      // Needs a trace because current is used as an index below. Without one the command ends
      // without a signal.
      if (!HasTrace()) return;
      vOffset[size_t(current)] = 0;
      pictureValid = 0;
      InvalidateIfAuto();
      FireMenuSelection(id, CommandText(id));
      return;
    case SWP_CMD_LENGTH_UNITS: {
      CLengthUnitsDlg dlg(q);
      dlg.m_selection = lengthUnits;
      // Units change and UnitsChanged is sent just when the dialog is confirmed. MenuSelection
      // follows even after a cancel.
      if (dlg.DoModal() == 1) {
        q->SetLengthUnits(int16_t(dlg.m_selection));
        emit q->UnitsChanged(int16_t(dlg.m_selection));
      }
      FireMenuSelection(id, CommandText(id));
      return;
    }
    case SWP_CMD_ANALYZE_REFLECTANCE:
    case SWP_CMD_ANALYZE_INSERTION_LOSS: {
      const int type = id == SWP_CMD_ANALYZE_REFLECTANCE ? MARKER_REFLECTANCE : MARKER_SPLICE;
      if (active && other) {
        // Works as a switch. A marker of another type takes the chosen one and the lock is
        // released; a marker that already has it goes back to plain.
        if (active->Type() != type) {
          active->SetType(type);
          locked = 0;
        } else {
          active->SetType(MARKER_PLAIN);
        }
        // The second marker is reset in both cases, so at most one of the two carries an analysis.
        other->SetType(MARKER_PLAIN);
        InvalidateIfAuto();
      }
      FireMenuSelection(id, CommandText(id));
      return;
    }
    case SWP_CMD_COPY:
      CopyPlotToClipboard();
      FireMenuSelection(id, CommandText(id));
      return;
    default: break;
  }
  if (id >= SWP_CMD_CUSTOM_FIRST && id <= SWP_CMD_CUSTOM_LAST) {
    const size_t i = size_t(id - SWP_CMD_CUSTOM_FIRST);
    // An index beyond the list is ignored. The host receives its trigger and not the menu id,
    // widened without sign: a trigger of -1 arrives as 65535.
    if (i < custom.size()) FireMenuSelection(int32_t(uint16_t(custom[i].trigger)), custom[i].text);
  }
}

// ---- offsets --------------------------------------------------------------------------------

void SweeplotPrivate::SetHorizontalOffsetCmd(int32_t position, int command) {
  if (HasTrace()) {
    OTDRSetHorizontalOffset(CurrentHandle(), position, -1);
    // Must follow the offset change, so that the landmarks are entered again under the new offset.
    ReenterLandmarks();
  }
  pictureValid = 0;
  InvalidateIfAuto();
  FireMenuSelection(command, CommandText(command));
}

// Copies all landmarks out of the current trace, deletes them and sets them again at the positions
// and with the texts that were read. Copying has to finish first, because deleting destroys the
// source.
void SweeplotPrivate::ReenterLandmarks() {
  const OTDRHANDLE h = CurrentHandle();
  struct Free {
    int32_t position;
    // One byte longer than the reference. The zeroed struct thus terminates a text of full length.
    char text[OTDR_REFERENCE_LEN + 1];
  };
  std::vector<Free> landmarks;
  OtdrEventTableElement e{};
  // Asking for element 0 also returns the number of entries, which bounds the loop. An empty table
  // or an error gives a value below 1, and the loop does not run.
  const int16_t count = OTDRGetEventTableElement(h, &e, 0);
  for (int16_t i = 0; i < count; ++i) {
    if (OTDRGetEventTableElement(h, &e, i) < 1) break;
    if (e.Type != OTDR_TYPE_LANDMARK) continue;
    Free f{};
    f.position = e.Position;
    std::memcpy(f.text, e.Reference, OTDR_REFERENCE_LEN);
    landmarks.push_back(f);
  }
  // Landmark numbers close up after each deletion, so each one is looked up afresh.
  for (size_t n = 0; n < landmarks.size(); ++n) {
    const int16_t entries = OTDRGetEventTableElement(h, &e, 0);
    bool deleted = false;
    for (int16_t i = 0; i < entries && !deleted; ++i) {
      if (OTDRGetEventTableElement(h, &e, i) < 1) break;
      if (e.Type == OTDR_TYPE_LANDMARK) deleted = OTDRDelLandmark(h, nullptr, int16_t(e.LandmarkNumber)) == 0;
    }
    // If a pass deletes nothing, further passes would fare no better, so the deletion stops and
    // the copies are entered.
    if (!deleted) break;
  }
  for (const Free& f : landmarks) OTDRSetLandmark(h, nullptr, f.position, f.text);
  RebuildEventBar();
  InvalidateIfAuto();
  // Sent once for the whole operation, with zeros in place of a particular landmark, and also when
  // the trace has none.
  emit q->LandmarkMoved(0, 0);
}

// ---- clipboard ------------------------------------------------------------------------------

void SweeplotPrivate::CopyPlotToClipboard() {
  const Rect savedBounds = bounds;
  const PlotArea savedPlot = plot;
  const Rect area{0, 0, 800, 600};
  bounds = area;
  plot.margin = 2;
  plot.SetRect(area);
  QImage bitmap(800, 600, QImage::Format_RGB32);
  bitmap.fill(ToQColor(GetSysColor(COLOR_WINDOW)));
  // The cached picture belongs to the on-screen size. It is marked stale so that it is not reused
  // for the image.
  bitmapsCreated = 0;
  pictureValid = 0;
  {
    // The block ends the life of the Dc before the image is passed to the clipboard.
    Dc dc(&bitmap);
    OnDraw(dc, area);
  }
  // A failure is shown to the user and does not end the method, since the geometry still has to be
  // restored.
  if (!PutImageOnClipboard(bitmap)) ShowMessage(q, LoadString(2112), MB_ICONEXCLAMATION);
  bounds = savedBounds;
  plot = savedPlot;
  // Whatever was cached during the copy has the size of the image, so it is dropped and the next
  // paint starts afresh.
  picture = QImage();
  bitmapsCreated = 0;
  pictureValid = 0;
}

}  // namespace sweeplot

using namespace sweeplot;

void CSweeplotCtrl::OnCommand(int commandId) { d_->OnCommand(commandId); }

// Same menu as BuildMenu, with the menu kind discarded. The result can be null.
QMenu* CSweeplotCtrl::BuildContextMenu(QPoint point) {
  int which = -1;
  return d_->BuildMenu(point, &which);
}

// Accepting the event keeps it from travelling on to the parent widget. No menu is opened from
// here.
void CSweeplotCtrl::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

// Returns 1 in every case; a clipboard failure shows up as the message box in CopyPlotToClipboard.
int32_t CSweeplotCtrl::CopyToClipBoard() {
  d_->CopyPlotToClipboard();
  return 1;
}

// Returns the new number of entries, -1 when the list is full or -2 for an unknown menu. The full
// list is tested first, so it wins if both apply.
int16_t CSweeplotCtrl::AddCustomMenuEntry(int16_t sMenuID, int16_t sTriggerID, const QString& szItemText,
                                          int32_t lFlags) {
  auto& d = *d_;
  if (d.custom.size() >= size_t(kCustomEntries)) return -1;
  if (sMenuID != SWP_MENU_PLOT && sMenuID != SWP_MENU_MARKER) return -2;
  // The flags are kept in 16 bits; higher bits are dropped.
  d.custom.push_back(CustomMenuEntry{sMenuID, sTriggerID, uint16_t(lFlags & 0xFFFF), szItemText});
  return int16_t(d.custom.size());
}

// Removes the first entry with this trigger, in whichever menu it is, and returns how many remain.
// A result of 0 is thus a success that emptied the list, and -1 means not found.
int16_t CSweeplotCtrl::DeleteCustomMenuEntry(int16_t sTriggerID) {
  auto& d = *d_;
  for (auto it = d.custom.begin(); it != d.custom.end(); ++it) {
    if (it->trigger == sTriggerID) {
      // Later entries move down by one and their command ids with them, so a menu built earlier no
      // longer matches the list.
      d.custom.erase(it);
      return int16_t(d.custom.size());
    }
  }
  return -1;
}

// Text and hide flag are replaced together on each call. To hide an item and keep its own text,
// the host has to pass that text again.
int32_t CSweeplotCtrl::SetContextMenuEntry(int16_t sMenuID, int16_t sPosition, const QString& szNewText,
                                           int32_t bHide) {
  if ((sMenuID != SWP_MENU_PLOT && sMenuID != SWP_MENU_MARKER) || sPosition < 0 ||
      sPosition >= kOverridePositions)
    return 0;
  ContextMenuOverride& o = d_->overrides[size_t(sMenuID)][size_t(sPosition)];
  o.text = szNewText;
  o.hide = bHide != 0;
  return 1;
}

int32_t CSweeplotCtrl::SetContextMenu(int16_t sMenuID, int32_t bShow) {
  // The flag is stored inverted, as hidden. The plot flag also covers the overview, which shares
  // this menu id.
  if (sMenuID == SWP_MENU_PLOT) d_->plotMenuHidden = bShow ? 0 : 1;
  else if (sMenuID == SWP_MENU_MARKER) d_->markerMenuHidden = bShow ? 0 : 1;
  else return 0;
  return 1;
}
