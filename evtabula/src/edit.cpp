// Reading and editing entries through Ondrix, the context menu and the clipboard copy.
#include <QEvent>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>
#include <cstring>
#include <memory>

#include "ctrl_data.h"
#include "evtabula/evtabula_dialogs.h"
#include "hooks.h"
#include "text.h"

namespace evtabula {

namespace {

// Reads and changes the event table of a trace through the OTDR calls, and serves the context menu
// and the clipboard copy. Methods that work on one trace look it up with TraceAt, give up if there
// is none, and then use its library handle; edits of an entry at a position go through FindEntryAt
// to get the number the library wants. Edits of entries finish with BuildTraceRows, and some also
// call RebuildList when autoReload is set. ShowContextMenu builds the menu from stock items,
// overrides and custom entries, and hands the chosen command id to OnMenuCommand.
enum EntryMatch { kAnyEntry = 0, kNotLandmark = 1, kLandmarkOnly = 2 };

struct BuiltinItem {
  int32_t id;
  int stringId;
};

// Indexed by the MENUPOS_ constants, as the overrides are, so a row must keep its place.
// OnMenuCommand also searches the table by id for the stock text it signals.
constexpr BuiltinItem kBuiltinItems[6] = {{ID_MODIFY_DELETE_EVENT, 215}, {ID_DECLARE_END, 216},
                                          {ID_DELETE_ALL_LANDMARKS, 217}, {ID_DELETE_EVENT, 3},
                                          {ID_LENGTH_UNITS, 212}, {ID_COPY_TO_CLIPBOARD, 213}};

// Menu-item flags of the system menu functions that a custom entry may carry.
constexpr uint16_t MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8, MF_SEPARATOR = 0x800;

constexpr int kCommandRole = 0;  // QAction::data holds the command id

// F1 on a highlighted item of the open menu asks for help on its command.
class MenuHelpFilter : public QObject {
 public:
  explicit MenuHelpFilter(std::function<void(int32_t)> help) : help_(std::move(help)) {}
  // F1 is swallowed even when no item with a command is highlighted. Separators carry no data and
  // so ask for no help.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
      if (auto* menu = qobject_cast<QMenu*>(watched))
        if (QAction* action = menu->activeAction(); action && action->data().isValid())
          help_(action->data().toInt());
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(int32_t)> help_;
};

}  // namespace

// Finds the first entry in table order that lies exactly at the position and passes the type
// filter. Returns 0 and fills entryOut, which must point to an OtdrEventTableElement; on -1
// entryOut is untouched. The filter matters where a landmark and an event share a position: with
// both at 5000, kNotLandmark skips the landmark and kLandmarkOnly skips the event.
int16_t CEvtabulaCtrl::FindEntryAt(CEventTraceItem* item, int32_t position, int typeMode,
                                   void* entryOut) {
  auto* out = static_cast<OtdrEventTableElement*>(entryOut);
  OtdrEventTableElement entry{};
  // The return value of this first read serves as the loop bound; a value below 1 means there is
  // nothing to search.
  const int16_t n = OTDRGetEventTableElement(item->handle, &entry, 0);
  if (n < 1) return -1;
  for (int16_t i = 0; i < n; ++i) {
    const int16_t read = OTDRGetEventTableElement(item->handle, &entry, i);
    if (read < 1) return -1;
    if (entry.Position != position) continue;
    if (typeMode == kNotLandmark && entry.Type == OTDR_TYPE_LANDMARK) continue;
    if (typeMode == kLandmarkOnly && entry.Type != OTDR_TYPE_LANDMARK) continue;
    *out = entry;
    return 0;
  }
  return -1;
}

// ---- Reading ----------------------------------------------------------------------------------

int32_t CEvtabulaCtrl::GetEventPosition(int16_t sTraceIndex, int16_t sEventIndex) {
  CEventTraceItem* item = TraceAt(sTraceIndex);
  if (!item) return -1;
  OtdrEventTableElement entry{};
  // A failed read gives -1, the same value as a missing trace.
  if (OTDRGetEventTableElement(item->handle, &entry, sEventIndex) < 1) return -1;
  return entry.Position;
}

int16_t CEvtabulaCtrl::GetEventType(int16_t sIndex, int16_t sElementIndex, int16_t* eType) {
  // Cleared before anything can fail, so no stale type is left behind. A null eType is an error,
  // unlike the null markers in the methods below.
  if (eType) *eType = 0;
  CEventTraceItem* item = TraceAt(sIndex);
  if (!item || !eType) return -1;
  OtdrEventTableElement entry{};
  const int16_t read = OTDRGetEventTableElement(item->handle, &entry, sElementIndex);
  if (read < 1) return read;
  *eType = entry.Type;
  return 0;
}

int16_t CEvtabulaCtrl::GetEventReflexMarkers(int16_t sIndex, int16_t sEventIndex, int32_t* lPos1,
                                             int32_t* lPos2, int32_t* lPos3) {
  // The array lets one loop clear the outputs and another fill them; a null pointer just leaves
  // out that marker. Clearing comes first so that a missing trace or a failed read leaves zeros.
  int32_t* out[3] = {lPos1, lPos2, lPos3};
  for (int32_t* p : out)
    if (p) *p = 0;
  CEventTraceItem* item = TraceAt(sIndex);
  if (!item) return -1;
  OtdrEventTableElement entry{};
  const int16_t read = OTDRGetEventTableElement(item->handle, &entry, sEventIndex);
  if (read < 1) return read;
  for (int k = 0; k < 3; ++k)
    if (out[k]) *out[k] = entry.ReflectanceMarkers[k];
  return 0;
}

int16_t CEvtabulaCtrl::GetEventSpliceMarkers(int16_t sIndex, int16_t sEventIndex, int32_t* lPos1,
                                             int32_t* lPos2, int32_t* lPos3, int32_t* lPos4) {
  // The same scheme as in GetEventReflexMarkers, with four markers.
  int32_t* out[4] = {lPos1, lPos2, lPos3, lPos4};
  for (int32_t* p : out)
    if (p) *p = 0;
  CEventTraceItem* item = TraceAt(sIndex);
  if (!item) return -1;
  OtdrEventTableElement entry{};
  const int16_t read = OTDRGetEventTableElement(item->handle, &entry, sEventIndex);
  if (read < 1) return read;
  for (int k = 0; k < 4; ++k)
    if (out[k]) *out[k] = entry.SpliceMarkers[k];
  return 0;
}

// Failure shows only as a null QString; there is no error code.
QString CEvtabulaCtrl::GetEventComment(int16_t sTraceIndex, int16_t sElementIndex) {
  CEventTraceItem* item = TraceAt(sTraceIndex);
  if (!item) return QString();
  OtdrEventTableElement entry{};
  if (OTDRGetEventTableElement(item->handle, &entry, sElementIndex) < 1) return QString();
  return FromCp1252(entry.Reference, sizeof entry.Reference);
}

// Finds the entry nearest to lPos and strictly closer than lHowClose, and returns its one-based
// number or -1. With lPos 1000, lHowClose 50 and entries at 960, 1030, 1050 and 1060, the first is
// 40 away, the second is 30 away and becomes the best, the third is exactly 50 away and does not
// count, and the fourth ends the loop. The result is 2.
int16_t CEvtabulaCtrl::FindEvent(int16_t sTraceIndex, int32_t lPos, int32_t lHowClose) {
  CEventTraceItem* item = TraceAt(sTraceIndex);
  if (!item) return -1;
  auto table = std::make_unique<OtdrEventTable>();
  std::memset(table.get(), 0, sizeof(OtdrEventTable));
  const uint16_t got = OTDRGetEventTable(item->handle, table.get());
  // 0xFFFF is taken as failure and counts as an empty table. The clamp limits the loop to
  // OTDR_MAX_TABLE_ENTRIES whatever NumEntries says.
  const int count = got == 0xFFFF ? 0 : std::min<int>(table->NumEntries, OTDR_MAX_TABLE_ENTRIES);
  int best = -1;
  int64_t bestDistance = 0;
  for (int i = 0; i < count; ++i) {
    // The trace's horizontal offset enters into the comparison here, whereas FindEntryAt compares
    // the stored Position.
    const int64_t position = TracePosition(table->Entries[i], item->horizontalOffset);
    // Stopping here relies on the table being sorted by position. The 64-bit sum cannot overflow
    // even when lPos is near the end of the 32-bit range.
    if (position > int64_t(lPos) + lHowClose) break;
    if (position < int64_t(lPos) - lHowClose) continue;
    const int64_t distance = std::llabs(position - lPos);
    // On a tie the earlier entry stays. With lHowClose 0 nothing matches, not even an entry
    // exactly at lPos.
    if (distance < lHowClose && (best < 0 || distance < bestDistance)) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<int16_t>(best < 0 ? -1 : best + 1);
}

int16_t CEvtabulaCtrl::GetScanTraceThresholds(int16_t sTraceIndex, int32_t* plFCThreshold,
                                              int32_t* plReflThreshold,
                                              int32_t* plNonReflThreshold,
                                              int32_t* plEndThreshold) {
  CEventTraceItem* item = TraceAt(sTraceIndex);
  if (!item) return -1;
  // Zeroed because the values are copied out whatever the library returns, so a caller must look
  // at the result first. Without a trace the outputs keep their old contents.
  OtdrParameters parameters{};
  const int16_t result = OTDRGetParameters(item->handle, &parameters);
  if (plFCThreshold) *plFCThreshold = parameters.FCThreshold;
  if (plReflThreshold) *plReflThreshold = parameters.ReflectThreshold;
  if (plNonReflThreshold) *plNonReflThreshold = parameters.NonReflThreshold;
  if (plEndThreshold) *plEndThreshold = parameters.EndThreshold;
  return result;
}

// ---- Editing ----------------------------------------------------------------------------------

int16_t CEvtabulaCtrl::AddEvent(int16_t sTraceIndex, int32_t lPos, int16_t eEventType,
                                int32_t lRPos1, int32_t lRPos2, int32_t lRPos3, int32_t lSPos1,
                                int32_t lSPos2, int32_t lSPos3, int32_t lSPos4) {
  CEventTraceItem* item = TraceAt(sTraceIndex);
  if (!item) return -1;
  const int32_t reflectance[3] = {lRPos1, lRPos2, lRPos3};
  const int32_t splice[4] = {lSPos1, lSPos2, lSPos3, lSPos4};
  const uint16_t result = OTDRSetEvent(item->handle, nullptr, static_cast<uint16_t>(eEventType),
                                       lPos, reflectance, splice);
  // Runs even if the library refused the event; the caller learns of that from the returned code.
  BuildTraceRows(item);
  if (d_->autoReload) RebuildList();
  return static_cast<int16_t>(result);
}

int16_t CEvtabulaCtrl::SetEventComment(int16_t sTraceIndex, int32_t lPos, const QString& szComment) {
  CEventTraceItem* item = TraceAt(sTraceIndex);
  if (!item) return -1;
  OtdrEventTableElement entry{};
  // Takes the first entry at lPos, be it an event or a landmark.
  if (FindEntryAt(item, lPos, kAnyEntry, &entry) != 0) return -1;
  // A named array keeps the converted bytes alive while the library reads them through constData.
  const QByteArray comment = ToCp1252(szComment);
  const int16_t result = OTDRSetEventComment(item->handle, nullptr,
                                             static_cast<int16_t>(entry.EventNumber),
                                             comment.constData());
  BuildTraceRows(item);
  return result;
}

int16_t CEvtabulaCtrl::DeleteEvent(int16_t sTraceIndex, int32_t lPos) {
  CEventTraceItem* item = TraceAt(sTraceIndex);
  if (!item) return -1;
  OtdrEventTableElement entry{};
  // The library deletes by EventNumber, so a landmark at the same position must not be the entry
  // found.
  if (FindEntryAt(item, lPos, kNotLandmark, &entry) != 0) return -1;
  const uint16_t result =
      OTDRDelEvent(item->handle, nullptr, static_cast<int16_t>(entry.EventNumber));
  BuildTraceRows(item);
  return static_cast<int16_t>(result);
}

int16_t CEvtabulaCtrl::AddLandmark(int16_t sTraceIndex, int32_t lPos, const QString& szComment) {
  CEventTraceItem* item = TraceAt(sTraceIndex);
  if (!item) return -1;
  const QByteArray text = ToCp1252(szComment);
  const int16_t result = OTDRSetLandmark(item->handle, nullptr, lPos, text.constData());
  BuildTraceRows(item);
  return result;
}

int16_t CEvtabulaCtrl::DeleteLandmark(int16_t sTraceIndex, int32_t lPos) {
  CEventTraceItem* item = TraceAt(sTraceIndex);
  if (!item) return -1;
  OtdrEventTableElement entry{};
  // The counterpart of DeleteEvent: only a landmark will do, as its LandmarkNumber is what the
  // library is given.
  if (FindEntryAt(item, lPos, kLandmarkOnly, &entry) != 0) return -1;
  const uint16_t result =
      OTDRDelLandmark(item->handle, nullptr, static_cast<int16_t>(entry.LandmarkNumber));
  BuildTraceRows(item);
  return static_cast<int16_t>(result);
}

// Works on one trace, -1 meaning the current one, and returns how many deletions succeeded. It
// does not reload the list, which is left to the caller.
int16_t CEvtabulaCtrl::DeleteAllLandmarks(int16_t sIndex) {
  CEventTraceItem* item = TraceAt(sIndex == -1 ? d_->currentTrace : sIndex);
  if (!item) return -1;
  int16_t deleted = 0;
  // Going backwards means that a deletion which closes up the table moves only entries already
  // visited. With landmarks at indexes 1 and 3 of four entries, 3 goes first and 1 is still in its
  // place.
  for (int i = item->entryCount - 1; i >= 0; --i) {
    OtdrEventTableElement entry{};
    if (OTDRGetEventTableElement(item->handle, &entry, static_cast<int16_t>(i)) < 1) continue;
    if (entry.Type != OTDR_TYPE_LANDMARK) continue;
    const auto result = static_cast<int16_t>(
        OTDRDelLandmark(item->handle, nullptr, static_cast<int16_t>(entry.LandmarkNumber)));
    if (result >= 0) ++deleted;
  }
  BuildTraceRows(item);
  return deleted;
}

// Returns the number of delete calls made, not of those that succeeded: 3 events and 2 landmarks
// give 5. An index of -1 means the current trace.
int16_t CEvtabulaCtrl::DeleteEventTable(int16_t sIndex) {
  CEventTraceItem* item = TraceAt(sIndex == -1 ? d_->currentTrace : sIndex);
  int16_t result = -1;
  if (item) {
    int calls = 0;
    // Number 1 is deleted again and again, which relies on the library renumbering the remaining
    // entries after each deletion.
    for (int k = 0; k < item->eventCount; ++k, ++calls) OTDRDelEvent(item->handle, nullptr, 1);
    for (int k = 0; k < item->landmarkCount; ++k, ++calls) OTDRDelLandmark(item->handle, nullptr, 1);
    BuildTraceRows(item);
    result = static_cast<int16_t>(calls);
  }
  // Signalled even when no trace was found, and with the index as passed, so -1 is not turned into
  // the current trace.
  emit TraceModified(sIndex);
  if (d_->autoReload) RebuildList();
  return result;
}

int16_t CEvtabulaCtrl::ScanTrace(int16_t sTraceIndex, int32_t bFullScan) {
  CEventTraceItem* item = TraceAt(sTraceIndex);
  if (!item) return -1;
  const int16_t result = bFullScan ? OTDRScanTrace(item->handle, nullptr)
                                   : OTDRRecalculateEventTable(item->handle, nullptr);
  BuildTraceRows(item);
  if (d_->autoReload) RebuildList();
  return result;
}

int16_t CEvtabulaCtrl::SetScanTraceThresholds(int16_t sTraceIndex, int32_t lFCThreshold,
                                              int32_t lReflectThreshold,
                                              int32_t lNonReflThreshold, int32_t lEndThreshold) {
  CEventTraceItem* item = TraceAt(sTraceIndex);
  if (!item) return -1;
  OtdrParameters parameters{};
  // The present set is read first because the library takes the whole structure back; with only
  // the four thresholds filled in, the other fields would go back as zero. No scan is started
  // here.
  OTDRGetParameters(item->handle, &parameters);
  parameters.FCThreshold = lFCThreshold;
  parameters.ReflectThreshold = lReflectThreshold;
  parameters.NonReflThreshold = lNonReflThreshold;
  parameters.EndThreshold = lEndThreshold;
  return OTDRSetParameters(item->handle, &parameters);
}

int32_t CEvtabulaCtrl::SetHorizontalOffset(int32_t lPosition) {
  CEventTraceItem* item = TraceAt(d_->currentTrace);
  if (!item) return 0;
  // The library's answer is not consulted: a result of 1 only says that there was a current trace.
  OTDRSetHorizontalOffset(item->handle, lPosition, -1);
  BuildTraceRows(item);
  return 1;
}

int16_t CEvtabulaCtrl::SaveTrace(int16_t sTraceIndex, const QString& szNewTraceName) {
  CEventTraceItem* item = TraceAt(sTraceIndex);
  if (!item) return -1;
  // A revision-1 trace file; any failure of the writer is a file failure.
  const QByteArray path = QFile::encodeName(szNewTraceName);
  const int16_t result = OTDRSaveTraceWithRevision(item->handle, path.constData(), 100);
  // A bad handle keeps its own code, so a caller can tell it from a file problem.
  if (result == OTDR_ERR_HANDLE) return result;
  return result != 0 ? int16_t(OTDR_ERR_FILE) : int16_t(OTDR_OK);
}

// Returns the old flag so that a caller can put it back. While the flag is nonzero,
// ShowContextMenu disables the modify, declare-end and delete-all-landmarks items.
int32_t CEvtabulaCtrl::SetEditPending(int32_t bFlag) {
  const int32_t previous = d_->editPending;
  d_->editPending = bFlag;
  return previous;
}

// ---- Menu set-up ------------------------------------------------------------------------------

int16_t CEvtabulaCtrl::AddCustomMenuEntry(int16_t sMenuID, int16_t sTriggerID,
                                          const QString& szItemText, int32_t lFlags) {
  // A full array is reported as -1 before the menu id is looked at; 0 is the only id accepted.
  if (d_->customCount >= kMaxCustomMenuEntries) return -1;
  if (sMenuID != 0) return -2;
  CustomMenuEntry& entry = d_->custom[static_cast<size_t>(d_->customCount)];
  entry.menuId = 0;
  // Stored unsigned, so a trigger of -1 is kept and later signalled as 65535.
  // DeleteCustomMenuEntry casts the same way to make its comparison hold.
  entry.triggerId = static_cast<uint16_t>(sTriggerID);
  entry.flags = static_cast<uint16_t>(lFlags & 0xFFFF);
  entry.text = szItemText;
  // The new count is also the one-based place of the entry just added.
  return ++d_->customCount;
}

int16_t CEvtabulaCtrl::DeleteCustomMenuEntry(int16_t sTriggerID) {
  for (int k = 0; k < d_->customCount; ++k) {
    if (d_->custom[static_cast<size_t>(k)].triggerId != static_cast<uint16_t>(sTriggerID)) continue;
    // Closing the gap keeps the used entries in the first customCount slots, which the menu ids
    // depend on. Deleting the second of three moves the third to index 1, clears index 2 and
    // returns 2.
    for (int j = k; j + 1 < d_->customCount; ++j)
      d_->custom[static_cast<size_t>(j)] = d_->custom[static_cast<size_t>(j + 1)];
    d_->custom[static_cast<size_t>(d_->customCount - 1)] = CustomMenuEntry{};
    return --d_->customCount;
  }
  return -1;
}

int32_t CEvtabulaCtrl::SetContextMenuEntry(int16_t sMenuID, int16_t sPosition,
                                           const QString& szNewText, int32_t bHide) {
  if (sMenuID != 0 || sPosition < 0 || sPosition > 7) return 0;
  MenuOverride& entry = d_->overrides[static_cast<size_t>(sPosition)];
  // An empty text brings back the stock string the next time the menu is built.
  entry.text = szNewText;
  entry.hide = bHide;
  return 1;
}

int32_t CEvtabulaCtrl::SetContextMenu(int16_t sMenuID, int32_t bShow) {
  if (sMenuID != 0) return 0;
  d_->contextMenuOff = bShow ? 0 : 1;
  return 1;
}

// ---- The context menu -------------------------------------------------------------------------

void CEvtabulaCtrl::OnRightButton(const QPoint& clientPos) {
  if (!d_->contextMenuOff) ShowContextMenu(clientPos);
}

void CEvtabulaCtrl::ShowContextMenu(const QPoint& clientPos) {
  CEventTraceItem* current = TraceAt(d_->currentTrace);
  if (!current) return;
  int events = 0, landmarks = 0;
  // The counts span all traces because the delete-all-landmarks command works through all of them.
  for (int32_t i = 0; i < d_->traces.GetCount(); ++i) {
    events += TraceAt(i)->eventCount;
    landmarks += TraceAt(i)->landmarkCount;
  }
  OtdrHardwareInfo hardware{};
  OTDRGetHardwareInfo(current->handle, &hardware);
  const bool kind6 = hardware.InstrumentKind == 6;

  QMenu menu(this);
  // Adds a stock item unless it is hidden. The id in its data is what identifies it later, so an
  // override text does not change what the item does.
  auto addBuiltin = [&](int position) {
    const MenuOverride& entry = d_->overrides[static_cast<size_t>(position)];
    if (entry.hide) return;
    const BuiltinItem& builtin = kBuiltinItems[position];
    QAction* action = menu.addAction(entry.text.isEmpty() ? LoadString(builtin.stringId) : entry.text);
    action->setData(builtin.id);
  };
  addBuiltin(MENUPOS_MODIFY_DELETE_EVENT);
  // Kind 6 gets a shorter menu, without the declare-end and delete-all-landmarks items and their
  // separators.
  if (!kind6) {
    addBuiltin(MENUPOS_DECLARE_END);
    menu.addSeparator();
    addBuiltin(MENUPOS_DELETE_ALL_LANDMARKS);
  }
  addBuiltin(MENUPOS_DELETE_EVENT);
  if (!kind6) menu.addSeparator();
  addBuiltin(MENUPOS_LENGTH_UNITS);
  addBuiltin(MENUPOS_COPY_TO_CLIPBOARD);
  if (d_->customCount > 0) {
    menu.addSeparator();
    for (int k = 0; k < d_->customCount; ++k) {
      const CustomMenuEntry& entry = d_->custom[static_cast<size_t>(k)];
      if (entry.menuId != 0) continue;
      // The separator flag wins over the others. Such an entry gets no data, so it is no command,
      // but it still uses up its index.
      if (entry.flags & MF_SEPARATOR) {
        menu.addSeparator();
        continue;
      }
      QAction* action = menu.addAction(entry.text);
      // The id encodes the array index, and OnMenuCommand subtracts the base to get it back. The
      // custom entries must therefore stay as they are while the menu is open.
      action->setData(ID_CUSTOM_ENTRY_FIRST + k);
      if (entry.flags & (MF_GRAYED | MF_DISABLED)) action->setEnabled(false);
      if (entry.flags & MF_CHECKED) {
        action->setCheckable(true);
        action->setChecked(true);
      }
    }
  }
  // With 0 events and 2 landmarks, the modify and delete-all items stay enabled unless an edit is
  // pending; with neither events nor landmarks both are disabled.
  for (QAction* action : menu.actions()) {
    if (!action->data().isValid()) continue;
    const int id = action->data().toInt();
    if ((id == ID_DECLARE_END && d_->editPending) ||
        (id == ID_DELETE_ALL_LANDMARKS && (landmarks == 0 || d_->editPending)) ||
        (id == ID_MODIFY_DELETE_EVENT && ((events == 0 && landmarks == 0) || d_->editPending)))
      action->setEnabled(false);
  }

  MenuHelpFilter help([this](int32_t id) { emit ContextMenuHelp(id); });
  menu.installEventFilter(&help);
  // The position is relative to the list's viewport if there is a list, otherwise to the control
  // itself.
  const QPoint global = d_->list ? d_->list->viewport()->mapToGlobal(clientPos) : mapToGlobal(clientPos);
  QAction* chosen = RunMenu(menu, global);
  menu.removeEventFilter(&help);
  // A replaced menu runner may hand back any action, so disabled ones and separators are refused
  // here. The action belongs to the menu, which still exists while the command runs.
  if (chosen && chosen->isEnabled() && chosen->data().isValid()) OnMenuCommand(chosen->data().toInt());
}

// Carries out the command, then tells the container. Stock commands end in MenuSelection with the
// stock text, even if an override was displayed or the units dialog was cancelled. Custom entries
// signal their own trigger id and text and return early.
void CEvtabulaCtrl::OnMenuCommand(int32_t id) {
  switch (id) {
    // These three do no work here; the signal after the switch is their whole effect.
    case ID_MODIFY_DELETE_EVENT:
    case ID_DECLARE_END:
    case ID_DELETE_EVENT:
      break;
    case ID_DELETE_ALL_LANDMARKS:
      for (int32_t i = 0; i < d_->traces.GetCount(); ++i) DeleteAllLandmarks(static_cast<int16_t>(i));
      // One reload after the loop is enough for all traces.
      if (d_->autoReload) RebuildList();
      break;
    case ID_LENGTH_UNITS: {
      CLengthUnitsDlg dialog(this);
      dialog.SetSelectedUnit(d_->lengthUnits);
      if (dialog.DoModal() == kIdOk) {
        SetLengthUnits(static_cast<int16_t>(dialog.SelectedUnit()));
        emit UnitsChanged(d_->lengthUnits);
      }
      break;
    }
    case ID_COPY_TO_CLIPBOARD:
      CopyTableToClipboard();
      break;
    default:
      // An id outside the range of custom entries is ignored without a signal.
      if (id >= ID_CUSTOM_ENTRY_FIRST && id < ID_CUSTOM_ENTRY_FIRST + d_->customCount) {
        const CustomMenuEntry& entry = d_->custom[static_cast<size_t>(id - ID_CUSTOM_ENTRY_FIRST)];
        emit MenuSelection(static_cast<int32_t>(entry.triggerId), entry.text);
      }
      return;
  }
  for (const BuiltinItem& builtin : kBuiltinItems)
    if (builtin.id == id) emit MenuSelection(id, LoadString(builtin.stringId));
}

// ---- Clipboard --------------------------------------------------------------------------------

int32_t CEvtabulaCtrl::CopyToClipBoard() {
  if (!d_->list) return 0;
  // The outcome is not passed on: 1 says that a copy was tried, and a failure has already been
  // shown to the user.
  CopyTableToClipboard();
  return 1;
}

// Puts the header and the rows on the clipboard as tab-separated text. The list must exist.
bool CEvtabulaCtrl::CopyTableToClipboard() {
  CEvtabulaListView* list = d_->list;
  QHeaderView* header = list->header();
  // The columns below Columns that the list has, in display order.
  std::vector<std::pair<int, int>> shown;  // display position, column
  const int columns = std::min<int>(d_->columnsProp, list->columnCount());
  // The display position comes first in the pair so that sorting gives the order on screen. If
  // column 2 of three was dragged to the front, the pairs sort to (0,2), (1,0), (2,1) and the
  // columns come out as 2, 0, 1.
  for (int c = 0; c < columns; ++c) shown.emplace_back(header->visualIndex(c), c);
  std::sort(shown.begin(), shown.end());

  // The round trip through a buffer of kLineTextCellSize bytes limits a cell to what that buffer
  // holds in Windows-1252.
  auto cell = [](const QString& text) {
    char buffer[kLineTextCellSize];
    CopyToCell(text, buffer, sizeof buffer);
    return FromCp1252(buffer, sizeof buffer);
  };
  QString text;
  // A tab follows the last cell too, so four columns give four tabs in each line.
  for (const auto& [position, column] : shown) text += cell(list->headerItem()->text(column)) + QLatin1Char('\t');
  text += QStringLiteral("\r\n");
  for (int i = 0; i < list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list->topLevelItem(i);
    for (const auto& [position, column] : shown) text += cell(item->text(column)) + QLatin1Char('\t');
    text += QStringLiteral("\r\n");
  }
  if (!WriteClipboard(text)) {
    // Shown through RunModal, so a replaced runner receives this warning like the other dialogs.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Evtabulx"), LoadString(211),
                    QMessageBox::Ok, this);
    RunModal(box);
    return false;
  }
  return true;
}

void CEvtabulaCtrl::AboutBox() {
  CEvtabulaAboutDlg dialog(this);
  RunModal(dialog);
}

}  // namespace evtabula
