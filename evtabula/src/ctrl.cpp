// The control object: construction, properties and the traces it holds.
#include <QFile>
#include <QHeaderView>
#include <QResizeEvent>
#include <QShowEvent>

#include "ctrl_data.h"
#include "text.h"

namespace evtabula {

// Data's in-class initialisers give the fields their first values. The two colour tables start at
// -1 because 0 is a real COLORREF, black, and would look like a slot in use. The list must exist
// before SetupListView and ResetProperties run.
CEvtabulaCtrl::CEvtabulaCtrl(QWidget* parent) : QWidget(parent), d_(std::make_unique<Data>()) {
  d_->colourKeys.fill(-1);
  d_->imageBases.fill(-1);
  d_->font = DefaultFont();
  // The window is made with the control, so rows can be built and shown at once; a trace file
  // named by CurrentTraceFile is loaded when the control is first shown (see showEvent).
  d_->list = new CEvtabulaListView(this);
  d_->list->setFont(d_->font);
  // Arms the deferred load in showEvent. AddTrace and SetOndrixPointer disarm it, so traces a
  // container adds before the first show are neither deleted nor joined by CurrentTraceFile.
  d_->freshWindow = 1;
  SetupListView();
  ResetProperties();
}

CEvtabulaCtrl::~CEvtabulaCtrl() {
  d_->listGuard = true;
  // The view goes first, while the rows and traces behind it still exist. Deleting it here also
  // takes it out of the widget's children, so Qt does not delete it again; the guard stays set
  // because the control is ending.
  delete d_->list;
  d_->list = nullptr;
  d_->images.clear();
  for (int32_t i = d_->traces.GetCount() - 1; i >= 0; --i) {
    auto* item = static_cast<CEventTraceItem*>(d_->traces.GetAt(i));
    // Only handles made by AddTrace are freed; one given with SetOndrixPointer has owned at 0 and
    // is left to its caller. This has to come before the trace records are removed, as they hold
    // the handles.
    if (item && item->owned && item->handle) OTDRFreeLib(item->handle);
  }
  d_->rows.RemoveAll(true);
  d_->traces.RemoveAll(true);
  d_->columns.RemoveAll(true);
}

void CEvtabulaCtrl::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event each time the widget becomes visible again, so the load is limited to
  // the first one.
  if (d_->shownOnce) return;
  d_->shownOnce = true;
  if (d_->freshWindow) {
    d_->freshWindow = 0;
    DeleteAllTraces();
    // "(None)" is the property's default and means no file. The result is dropped, so a file that
    // fails to load simply leaves the control without a trace.
    if (d_->currentTraceFile != QLatin1String("(None)")) AddTrace(d_->currentTraceFile);
  }
}

void CEvtabulaCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (d_->list) d_->list->setGeometry(rect());
}

QFont DefaultFont() {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPointSize(8);
  return font;
}

bool CEvtabulaCtrl::IsModified() const { return d_->modified; }
void CEvtabulaCtrl::SetModifiedFlag(bool modified) { d_->modified = modified; }

// ---- Properties -------------------------------------------------------------------------------

int16_t CEvtabulaCtrl::GetColumns() const { return d_->columnsProp; }
void CEvtabulaCtrl::SetColumns(int16_t value) {
  d_->columnsProp = std::min<int16_t>(value, kMaxColumnsProperty);
  SetModifiedFlag();
}

QString CEvtabulaCtrl::GetReportTitleList() const { return d_->reportTitleList; }

QString CEvtabulaCtrl::GetCurrentTraceFile() const { return d_->currentTraceFile; }
void CEvtabulaCtrl::SetCurrentTraceFile(const QString& value) {
  d_->currentTraceFile = value;
  if (d_->autoReload) RebuildList();
  SetModifiedFlag();
}

int16_t CEvtabulaCtrl::GetPrecision() const { return d_->precision; }
void CEvtabulaCtrl::SetPrecision(int16_t value) {
  // Out-of-range values are pulled to the nearest end: 12 becomes 8 and -1 becomes 0. The result
  // is then written over the precision of every column record, before any rebuild, so values set
  // for single columns are lost.
  d_->precision = std::clamp<int16_t>(value, 0, 8);
  for (int32_t i = 0; i < d_->columns.GetCount(); ++i)
    static_cast<CEventColumnItem*>(d_->columns.GetAt(i))->precision = d_->precision;
  SetModifiedFlag();
  if (d_->autoReload) RebuildList();
}

int16_t CEvtabulaCtrl::GetLengthUnits() const { return d_->lengthUnits; }
void CEvtabulaCtrl::SetLengthUnits(int16_t value) {
  d_->lengthUnits = value;
  d_->textUnits = value;
  // The column records are renewed even with AutoReload off; only the rebuild of the list depends
  // on it.
  BuildColumnItems();
  SetModifiedFlag();
  if (d_->autoReload) RebuildList();
}

int32_t CEvtabulaCtrl::GetShowOnlyCurrentTrace() const { return d_->showOnlyCurrentTrace; }
void CEvtabulaCtrl::SetShowOnlyCurrentTrace(int32_t value) {
  d_->showOnlyCurrentTrace = value;
  SetModifiedFlag();
}

int32_t CEvtabulaCtrl::GetShowEventsBeforeHOffset() const { return d_->showEventsBeforeHOffset; }
void CEvtabulaCtrl::SetShowEventsBeforeHOffset(int32_t value) {
  d_->showEventsBeforeHOffset = value;
  SetModifiedFlag();
  // The setting affects which rows are built, so every trace's rows are made again at once, while
  // refreshing the list is left to AutoReload.
  for (int32_t i = 0; i < d_->traces.GetCount(); ++i)
    BuildTraceRows(static_cast<CEventTraceItem*>(d_->traces.GetAt(i)));
  if (d_->autoReload) RebuildList();
}

int32_t CEvtabulaCtrl::GetShowTraceName() const { return d_->showTraceName; }
void CEvtabulaCtrl::SetShowTraceName(int32_t value) {
  d_->showTraceName = value;
  SetModifiedFlag();
}

int32_t CEvtabulaCtrl::GetAlwaysSortEvents() const { return d_->alwaysSortEvents; }
void CEvtabulaCtrl::SetAlwaysSortEvents(int32_t value) {
  d_->alwaysSortEvents = value;
  if (d_->autoReload) RebuildList();
}

int32_t CEvtabulaCtrl::GetIgnoreTraceLimitation() const { return d_->ignoreTraceLimitation; }
void CEvtabulaCtrl::SetIgnoreTraceLimitation(int32_t value) { d_->ignoreTraceLimitation = value; }

int32_t CEvtabulaCtrl::GetAutoReload() const { return d_->autoReload; }
void CEvtabulaCtrl::SetAutoReload(int32_t value) {
  d_->autoReload = value;
  SetModifiedFlag();
}

int16_t CEvtabulaCtrl::GetMaxLoadedTraces() const { return d_->maxLoadedTraces; }
void CEvtabulaCtrl::SetMaxLoadedTraces(int16_t value) {
  d_->maxLoadedTraces = std::min<int16_t>(value, kMaxLoadedTracesLimit);
  SetModifiedFlag();
}

uint32_t CEvtabulaCtrl::GetBackColor() const { return d_->backColor; }
void CEvtabulaCtrl::SetBackColor(uint32_t oleColour) {
  // The colour is kept unresolved, so a system colour such as 0x80000005 reads back as that code
  // and not as an RGB value.
  d_->backColor = oleColour;
  ApplyColours();
  SetModifiedFlag();
}

uint32_t CEvtabulaCtrl::GetForeColor() const { return d_->foreColor; }
void CEvtabulaCtrl::SetForeColor(uint32_t oleColour) {
  d_->foreColor = oleColour;
  ApplyColours();
  SetModifiedFlag();
}

int16_t CEvtabulaCtrl::GetBorderStyle() const { return d_->borderStyle; }
void CEvtabulaCtrl::SetBorderStyle(int16_t value) {
  d_->borderStyle = value;
  if (d_->list) d_->list->setFrameShape(value ? QFrame::Box : QFrame::StyledPanel);
  SetModifiedFlag();
}

QString CEvtabulaCtrl::GetCaption() const { return d_->caption; }
void CEvtabulaCtrl::SetCaption(const QString& value) {
  d_->caption = value;
  SetModifiedFlag();
}

int32_t CEvtabulaCtrl::GetEnabled() const { return d_->enabled; }
void CEvtabulaCtrl::SetEnabled(int32_t value) {
  d_->enabled = value;
  setEnabled(value != 0);
  SetModifiedFlag();
}

QFont CEvtabulaCtrl::GetFont() const { return d_->font; }
void CEvtabulaCtrl::SetFont(const QFont& font) {
  d_->font = font;
  if (d_->autoReload) RebuildList();
  if (d_->list) d_->list->setFont(font);
  SetModifiedFlag();
}

void CEvtabulaCtrl::Size(int16_t cx, int16_t cy) { resize(cx, cy); }

// ---- Traces -----------------------------------------------------------------------------------

CEventTraceItem* CEvtabulaCtrl::TraceAt(int index) const {
  return static_cast<CEventTraceItem*>(d_->traces.GetAt(index));
}

bool CEvtabulaCtrl::TraceLimitReached() const {
  const int32_t count = d_->traces.GetCount();
  // IgnoreTraceLimitation swaps the limit for a fixed one; it does not remove it. With
  // MaxLoadedTraces at 2 and two traces held, 2 >= 2 refuses a third; a maximum of 0 refuses even
  // the first.
  if (d_->ignoreTraceLimitation) return count >= kIgnoredLimitTraces;
  return count >= d_->maxLoadedTraces;
}

int16_t CEvtabulaCtrl::AddTrace(const QString& lpszTraceName) {
  if (lpszTraceName.isEmpty()) return -1;
  // Cleared before anything can fail, so even an unsuccessful attempt cancels the deferred load of
  // CurrentTraceFile. An empty name returns earlier and leaves it armed.
  d_->freshWindow = 0;
  if (TraceLimitReached()) return OTDR_ERR_HANDLES_FULL;
  int16_t error = 0;
  const OTDRHANDLE handle = OTDRInitLib(&error);
  // A null handle must never be reported as 0, which means success here. If the library left error
  // at 0, the caller gets OTDR_ERR_NO_MEMORY instead.
  if (!handle) return error < 0 ? error : int16_t(OTDR_ERR_NO_MEMORY);
  const QByteArray path = QFile::encodeName(lpszTraceName);
  const int16_t loaded = d_->ignoreChecksum ? OTDRLoadTraceIgnoreCRC(handle, path.constData())
                                            : OTDRLoadTrace(handle, path.constData());
  if (loaded < 0) {
    // No trace record holds the handle yet, so it has to be freed here or it would leak.
    OTDRFreeLib(handle);
    return loaded;
  }
  auto* item = new CEventTraceItem;
  item->fileName = lpszTraceName;
  item->shortName = ShortName(lpszTraceName);
  // Taken before the item is added, so it equals the item's position: with two traces held, the
  // new one gets 2. AddTrace returns 0 and not this index; GetCurrentTraceIndex gives it right
  // afterwards.
  item->slotIndex = d_->traces.GetCount();
  item->handle = handle;
  item->owned = 1;
  d_->traces.Add(item);
  d_->currentTrace = static_cast<int16_t>(item->slotIndex);
  BuildTraceRows(item);
  return 0;
}

int16_t CEvtabulaCtrl::AddTraceIgnoreCRC(const QString& lpszTraceName) {
  // The flag acts as a hidden argument to AddTrace and is cleared afterwards, so later plain loads
  // check the CRC again.
  d_->ignoreChecksum = 1;
  const int16_t result = AddTrace(lpszTraceName);
  d_->ignoreChecksum = 0;
  return result;
}

int32_t CEvtabulaCtrl::SetOndrixPointer(int16_t sIndex, int32_t* pOTDR,
                                        const QString& lpszTraceName) {
  d_->freshWindow = 0;
  if (!pOTDR) return -1;
  const auto handle = static_cast<OTDRHANDLE>(*pOTDR);
  const int32_t count = d_->traces.GetCount();
  // -1 or the current count appends; any other index replaces an existing trace. With three
  // traces, 3 and -1 append, 0 to 2 replace, and 5 fails with -1. Replacing skips the limit check,
  // since the count does not grow.
  if (sIndex != -1 && sIndex != count) {
    CEventTraceItem* item = TraceAt(sIndex);
    if (!item) return -1;
    // Passing the same handle again must not free it, as it stays in use, and its fibre end
    // remains valid.
    if (item->handle != handle) {
      // A trace the control loaded itself is its own to free; another trace needs its own end.
      if (item->owned && item->handle) OTDRFreeLib(item->handle);
      item->fibreEnd = -1;
    }
    item->fileName = lpszTraceName;
    item->shortName = ShortName(lpszTraceName);
    // From here on the caller frees the handle, even if AddTrace had created it and
    // GetOndrixPointer had handed it out.
    item->owned = 0;
    item->handle = handle;
    BuildTraceRows(item);
    d_->currentTrace = sIndex;
    return sIndex;
  }
  if (TraceLimitReached()) return OTDR_ERR_HANDLES_FULL;
  auto* item = new CEventTraceItem;
  item->fileName = lpszTraceName;
  item->shortName = ShortName(lpszTraceName);
  item->slotIndex = count;
  item->handle = handle;
  item->owned = 0;
  BuildTraceRows(item);
  d_->traces.Add(item);
  d_->currentTrace = static_cast<int16_t>(item->slotIndex);
  return item->slotIndex;
}

// Hands out the handle's value without giving up ownership: for a trace loaded by AddTrace it
// becomes invalid once that trace is deleted.
int16_t CEvtabulaCtrl::GetOndrixPointer(int16_t sIndex, int32_t* pOTDR) {
  CEventTraceItem* item = TraceAt(sIndex);
  if (!pOTDR || !item) return -1;
  *pOTDR = static_cast<int32_t>(item->handle);
  return 0;
}

int16_t CEvtabulaCtrl::DeleteTrace(int16_t sIndex) {
  CEventTraceItem* item = TraceAt(sIndex);
  if (!item) return -1;
  if (item->owned && item->handle) OTDRFreeLib(item->handle);
  item->handle = 0;
  // The rows are taken out while the trace record still exists, because they are found through it.
  RemoveRowsOf(item, true);
  d_->traces.RemoveAt(sIndex, true);
  // The last remaining trace becomes current, whichever was deleted: 1 after removing one of
  // three, -1 when none is left.
  d_->currentTrace = static_cast<int16_t>(d_->traces.GetCount() - 1);
  if (d_->autoReload) RebuildList();
  return 0;
}

int16_t CEvtabulaCtrl::DeleteAllTraces() {
  if (d_->list) {
    // Marks the clearing as the control's own change, not a user's action. The list is emptied
    // before the rows it shows are removed.
    d_->listGuard = true;
    d_->list->clear();
    d_->listGuard = false;
  }
  d_->rows.RemoveAll(true);
  for (int32_t i = d_->traces.GetCount() - 1; i >= 0; --i) {
    CEventTraceItem* item = TraceAt(i);
    if (item && item->owned && item->handle) OTDRFreeLib(item->handle);
  }
  d_->traces.RemoveAll(true);
  if (d_->autoReload) RebuildList();
  return 0;
}

int16_t CEvtabulaCtrl::SetCurrentTraceIndex(int16_t sIndex) {
  if (!TraceAt(sIndex)) return -1;
  d_->currentTrace = sIndex;
  SetModifiedFlag();
  if (d_->autoReload) RebuildList();
  return 0;
}

int16_t CEvtabulaCtrl::GetCurrentTraceIndex() { return d_->currentTrace; }
int16_t CEvtabulaCtrl::GetTraceCount() { return static_cast<int16_t>(d_->traces.GetCount()); }

QString CEvtabulaCtrl::GetTraceNameByIndex(int16_t sIndex) {
  CEventTraceItem* item = TraceAt(sIndex);
  return item ? item->fileName : QString();
}

int16_t CEvtabulaCtrl::SetTraceColourByIndex(int16_t sTraceIndex, int32_t clrColour) {
  CEventTraceItem* item = TraceAt(sTraceIndex);
  if (!item) return -1;
  item->colour = static_cast<uint32_t>(clrColour);
  return 0;
}

int32_t CEvtabulaCtrl::GetTraceColorByIndex(int16_t sIdx) {
  CEventTraceItem* item = TraceAt(sIdx);
  // -1 cannot be mistaken for a COLORREF, whose high byte is zero.
  return item ? static_cast<int32_t>(item->colour) : -1;
}

void CEvtabulaCtrl::SetTraceLoadedState(int16_t sTrace, int16_t sLoadedType) {
  CEventTraceItem* item = TraceAt(sTrace);
  if (!item) return;
  // 2 sets the mark and 1 clears it; any other value leaves it alone but still updates the slot
  // index below.
  if (sLoadedType == 2) item->loadedMark = 1;
  else if (sLoadedType == 1) item->loadedMark = 0;
  // Brings the index reported by events in line with the list position. DeleteTrace itself does
  // not renumber: after removing the first of three, the others stand at 0 and 1 with slots 1 and
  // 2.
  item->slotIndex = sTrace;
  // A scroll area paints its contents on the viewport, so that is the widget to update.
  if (d_->list) d_->list->viewport()->update();
}

int32_t CEvtabulaCtrl::GetHorizontalOffset(int16_t sIndex) {
  CEventTraceItem* item = TraceAt(sIndex);
  return item ? item->horizontalOffset : 0;
}

int16_t CEvtabulaCtrl::GetNumberOfEventItems(int16_t sTraceIndex, int16_t sOptions) {
  CEventTraceItem* item = TraceAt(sTraceIndex);
  if (!item) return -1;
  // The counts come from the trace record, not from a new read of the trace: 0 for all entries, 1
  // for events, 2 for landmarks.
  switch (sOptions) {
    case 0: return static_cast<int16_t>(item->entryCount);
    case 1: return static_cast<int16_t>(item->eventCount);
    case 2: return static_cast<int16_t>(item->landmarkCount);
    default: return -1;
  }
}

int32_t CEvtabulaCtrl::ReloadEvents(const QString& lpszTraceName) {
  CEventTraceItem* found = nullptr;
  for (int32_t i = 0; i < d_->traces.GetCount(); ++i) {
    CEventTraceItem* item = TraceAt(i);
    // The search runs on after a match, so if a file is loaded twice the later trace is the one
    // rebuilt. Names are compared in full, without regard to case.
    if (item && item->fileName.compare(lpszTraceName, Qt::CaseInsensitive) == 0) found = item;
  }
  if (!found) return 0;
  BuildTraceRows(found);
  // Runs whatever AutoReload says, since the caller asked for the reload explicitly.
  RebuildList();
  return 1;
}

}  // namespace evtabula
