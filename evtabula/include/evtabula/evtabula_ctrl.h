// Evtabulx, the event table control: lists the events and landmarks of Ondrix traces as a
// sortable report list and edits them on request.
//
// Properties and methods carry the names of the control's dispatch interface (dispatch ids in
// evtabula_ids.h); properties are Q_PROPERTY, methods Q_INVOKABLE (GetEventLineText, with its
// thirteen buffers, is a plain member), events are signals meant for direct connections: they
// are emitted synchronously from inside the member or the user action that causes them.
//
// Types follow the interface: short = int16_t, long = int32_t, BOOL = int32_t, OLE colours and
// COLORREF = 0x00BBGGRR in an int32_t/uint32_t, BSTR = QString (converted to Windows-1252 where
// the text reaches Ondrix). Trace indices are positions in the control's trace list; the trace
// index reported by events is the trace's slot index (see SetTraceLoadedState).
//
// Handles: a trace loaded by AddTrace belongs to the control and is freed by it; a handle given
// with SetOndrixPointer stays the caller's and must outlive its use by the control.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "evtabula_ids.h"

class QAction;
class QDialog;
class QMenu;
class QPainter;
class QTreeWidgetItem;

#if defined(EVTABULA_BUILDING)
#define EVTABULA_API Q_DECL_EXPORT
#else
#define EVTABULA_API Q_DECL_IMPORT
#endif

namespace evtabula {

class CEventTraceItem;
class CEventRowItem;
class CListItem;
class CEvtabulaListView;

class EVTABULA_API CEvtabulaCtrl : public QWidget {
  Q_OBJECT
  // Saved with the container (see SaveProperties), except where noted.
  Q_PROPERTY(int16_t Columns READ GetColumns WRITE SetColumns)
  Q_PROPERTY(QString ReportTitleList READ GetReportTitleList WRITE SetReportTitleList)  // not saved
  Q_PROPERTY(QString CurrentTraceFile READ GetCurrentTraceFile WRITE SetCurrentTraceFile)
  Q_PROPERTY(int16_t Precision READ GetPrecision WRITE SetPrecision)
  Q_PROPERTY(int16_t LengthUnits READ GetLengthUnits WRITE SetLengthUnits)
  Q_PROPERTY(int32_t ShowOnlyCurrentTrace READ GetShowOnlyCurrentTrace WRITE SetShowOnlyCurrentTrace)
  Q_PROPERTY(int32_t ShowEventsBeforeHOffset READ GetShowEventsBeforeHOffset
                 WRITE SetShowEventsBeforeHOffset)
  Q_PROPERTY(int32_t ShowTraceName READ GetShowTraceName WRITE SetShowTraceName)
  Q_PROPERTY(int32_t AlwaysSortEvents READ GetAlwaysSortEvents WRITE SetAlwaysSortEvents)
  Q_PROPERTY(int32_t IgnoreTraceLimitation READ GetIgnoreTraceLimitation
                 WRITE SetIgnoreTraceLimitation)
  Q_PROPERTY(int32_t AutoReload READ GetAutoReload WRITE SetAutoReload)            // not saved
  Q_PROPERTY(int16_t MaxLoadedTraces READ GetMaxLoadedTraces WRITE SetMaxLoadedTraces)  // not saved
  Q_PROPERTY(QString ColumnOrder READ GetColumnOrder WRITE SetColumnOrder)         // not saved
  // Stock properties.
  Q_PROPERTY(uint32_t BackColor READ GetBackColor WRITE SetBackColor)
  Q_PROPERTY(uint32_t ForeColor READ GetForeColor WRITE SetForeColor)
  Q_PROPERTY(int16_t BorderStyle READ GetBorderStyle WRITE SetBorderStyle)
  Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)
  Q_PROPERTY(int32_t Enabled READ GetEnabled WRITE SetEnabled)
  Q_PROPERTY(QFont Font READ GetFont WRITE SetFont)

 public:
  explicit CEvtabulaCtrl(QWidget* parent = nullptr);
  ~CEvtabulaCtrl() override;
  CEvtabulaCtrl(const CEvtabulaCtrl&) = delete;
  CEvtabulaCtrl& operator=(const CEvtabulaCtrl&) = delete;

  // ---- Properties -------------------------------------------------------------------------
  int16_t GetColumns() const;
  void SetColumns(int16_t value);  // above 64 becomes 64
  QString GetReportTitleList() const;
  void SetReportTitleList(const QString& value);
  QString GetCurrentTraceFile() const;
  void SetCurrentTraceFile(const QString& value);
  int16_t GetPrecision() const;
  void SetPrecision(int16_t value);  // kept in 0..8
  int16_t GetLengthUnits() const;
  void SetLengthUnits(int16_t value);  // 0 km, 1 kft, 2 mi
  int32_t GetShowOnlyCurrentTrace() const;
  void SetShowOnlyCurrentTrace(int32_t value);
  int32_t GetShowEventsBeforeHOffset() const;
  void SetShowEventsBeforeHOffset(int32_t value);
  int32_t GetShowTraceName() const;
  void SetShowTraceName(int32_t value);
  int32_t GetAlwaysSortEvents() const;
  void SetAlwaysSortEvents(int32_t value);
  int32_t GetIgnoreTraceLimitation() const;
  void SetIgnoreTraceLimitation(int32_t value);
  int32_t GetAutoReload() const;
  void SetAutoReload(int32_t value);
  int16_t GetMaxLoadedTraces() const;
  void SetMaxLoadedTraces(int16_t value);  // above 999 becomes 999
  QString GetColumnOrder() const;
  void SetColumnOrder(const QString& value);

  uint32_t GetBackColor() const;
  void SetBackColor(uint32_t oleColour);
  uint32_t GetForeColor() const;
  void SetForeColor(uint32_t oleColour);
  int16_t GetBorderStyle() const;
  void SetBorderStyle(int16_t value);  // 0 none, 1 single line
  QString GetCaption() const;
  void SetCaption(const QString& value);
  int32_t GetEnabled() const;
  void SetEnabled(int32_t value);
  QFont GetFont() const;
  void SetFont(const QFont& font);

  // ---- Traces -----------------------------------------------------------------------------
  Q_INVOKABLE int16_t AddTrace(const QString& lpszTraceName);
  Q_INVOKABLE int16_t AddTraceIgnoreCRC(const QString& lpszTraceName);
  Q_INVOKABLE int32_t SetOndrixPointer(int16_t sIndex, int32_t* pOTDR,
                                       const QString& lpszTraceName);
  Q_INVOKABLE int16_t GetOndrixPointer(int16_t sIndex, int32_t* pOTDR);
  Q_INVOKABLE int16_t DeleteTrace(int16_t sIndex);
  Q_INVOKABLE int16_t DeleteAllTraces();
  Q_INVOKABLE int16_t SetCurrentTraceIndex(int16_t sIndex);
  Q_INVOKABLE int16_t GetCurrentTraceIndex();
  Q_INVOKABLE int16_t GetTraceCount();
  Q_INVOKABLE QString GetTraceNameByIndex(int16_t sIndex);
  Q_INVOKABLE int16_t SetTraceColourByIndex(int16_t sTraceIndex, int32_t clrColour);
  Q_INVOKABLE int32_t GetTraceColorByIndex(int16_t sIdx);
  Q_INVOKABLE void SetTraceLoadedState(int16_t sTrace, int16_t sLoadedType);
  Q_INVOKABLE int32_t GetHorizontalOffset(int16_t sIndex);
  Q_INVOKABLE int16_t GetNumberOfEventItems(int16_t sTraceIndex, int16_t sOptions);
  Q_INVOKABLE int32_t ReloadEvents(const QString& lpszTraceName);

  // ---- List display -----------------------------------------------------------------------
  Q_INVOKABLE int32_t Repaint(int32_t bReload);
  Q_INVOKABLE int32_t SetPrecisionByColumn(int16_t sColumn, int16_t sPrecision);
  Q_INVOKABLE int16_t GetColumnSizing(int16_t sColumnNumber, int32_t* lWidth);
  Q_INVOKABLE int16_t SetColumnSizing(int16_t sColumnNumber, int32_t lWidth);
  Q_INVOKABLE int32_t RestoreSortMode();
  Q_INVOKABLE void GetSortingMethod(int16_t* psCol, int32_t* pbAscending);
  Q_INVOKABLE void SetSortingMethod(int16_t sCol, int32_t bAscending);
  Q_INVOKABLE void SetFocus();
  Q_INVOKABLE int32_t SetListItemSelected(int16_t sTraceIndex, int16_t sEventIndex,
                                          int32_t bFlag);
  Q_INVOKABLE int16_t GetSelectedItem(int16_t sStartItem, int16_t* psTraceIndex,
                                      int16_t* psEventIndex);
  Q_INVOKABLE int16_t HighlightClosestEvent(int16_t sTraceIndex, int32_t lPosition,
                                            int16_t sOptions);
  Q_INVOKABLE int16_t GetEventLineCount();
  // Writes the cells of list line sLine (1-based) in display order, 128 bytes each, into the
  // thirteen caller-owned buffers (each at least 128 bytes; a null pointer is skipped). Texts
  // are Windows-1252, cut to 127 bytes. 0 when the line does not exist, else 1.
  int16_t GetEventLineText(int16_t sLine, char* Column1, char* Column2, char* Column3,
                           char* Column4, char* Column5, char* Column6, char* Column7,
                           char* Column8, char* Column9, char* Column10, char* Column11,
                           char* Column12, char* Column13);
  Q_INVOKABLE void Size(int16_t cx, int16_t cy);

  // ---- Reading and editing entries --------------------------------------------------------
  Q_INVOKABLE int32_t GetEventPosition(int16_t sTraceIndex, int16_t sEventIndex);
  Q_INVOKABLE int16_t GetEventType(int16_t sIndex, int16_t sElementIndex, int16_t* eType);
  Q_INVOKABLE int16_t GetEventReflexMarkers(int16_t sIndex, int16_t sEventIndex, int32_t* lPos1,
                                            int32_t* lPos2, int32_t* lPos3);
  Q_INVOKABLE int16_t GetEventSpliceMarkers(int16_t sIndex, int16_t sEventIndex, int32_t* lPos1,
                                            int32_t* lPos2, int32_t* lPos3, int32_t* lPos4);
  Q_INVOKABLE QString GetEventComment(int16_t sTraceIndex, int16_t sElementIndex);
  Q_INVOKABLE int16_t FindEvent(int16_t sTraceIndex, int32_t lPos, int32_t lHowClose);
  Q_INVOKABLE int16_t GetScanTraceThresholds(int16_t sTraceIndex, int32_t* plFCThreshold,
                                             int32_t* plReflThreshold,
                                             int32_t* plNonReflThreshold,
                                             int32_t* plEndThreshold);
  Q_INVOKABLE int16_t AddEvent(int16_t sTraceIndex, int32_t lPos, int16_t eEventType,
                               int32_t lRPos1, int32_t lRPos2, int32_t lRPos3, int32_t lSPos1,
                               int32_t lSPos2, int32_t lSPos3, int32_t lSPos4);
  Q_INVOKABLE int16_t SetEventComment(int16_t sTraceIndex, int32_t lPos,
                                      const QString& szComment);
  Q_INVOKABLE int16_t DeleteEvent(int16_t sTraceIndex, int32_t lPos);
  Q_INVOKABLE int16_t AddLandmark(int16_t sTraceIndex, int32_t lPos, const QString& szComment);
  Q_INVOKABLE int16_t DeleteLandmark(int16_t sTraceIndex, int32_t lPos);
  Q_INVOKABLE int16_t DeleteAllLandmarks(int16_t sIndex);
  Q_INVOKABLE int16_t DeleteEventTable(int16_t sIndex);
  Q_INVOKABLE int16_t ScanTrace(int16_t sTraceIndex, int32_t bFullScan);
  Q_INVOKABLE int16_t SetScanTraceThresholds(int16_t sTraceIndex, int32_t lFCThreshold,
                                             int32_t lReflectThreshold,
                                             int32_t lNonReflThreshold, int32_t lEndThreshold);
  Q_INVOKABLE int32_t SetHorizontalOffset(int32_t lPosition);
  Q_INVOKABLE int16_t SaveTrace(int16_t sTraceIndex, const QString& szNewTraceName);
  Q_INVOKABLE int32_t SetEditPending(int32_t bFlag);

  // ---- Context menu and clipboard ---------------------------------------------------------
  Q_INVOKABLE int16_t AddCustomMenuEntry(int16_t sMenuID, int16_t sTriggerID,
                                         const QString& szItemText, int32_t lFlags);
  Q_INVOKABLE int16_t DeleteCustomMenuEntry(int16_t sTriggerID);
  Q_INVOKABLE int32_t SetContextMenuEntry(int16_t sMenuID, int16_t sPosition,
                                          const QString& szNewText, int32_t bHide);
  Q_INVOKABLE int32_t SetContextMenu(int16_t sMenuID, int32_t bShow);
  Q_INVOKABLE int32_t CopyToClipBoard();
  Q_INVOKABLE void AboutBox();

  // ---- Container side ---------------------------------------------------------------------
  // The saved properties (format version 1.0): the extent, the stock properties and the
  // control's own, in their fixed order. Saving and loading clear the modified flag.
  QByteArray SaveProperties();
  // Loads saved properties; a stream of another version leaves every property at its default.
  // False (and the defaults) when the data cannot be read.
  bool LoadProperties(const QByteArray& data);
  // Every saved property back to its default (as for a newly inserted control).
  void ResetProperties();
  bool IsModified() const;
  void SetModifiedFlag(bool modified = true);
  // Draws the list's client area into a container's painter at bounds.
  void OnDraw(QPainter* painter, const QRect& bounds);

  // The private profile the control reads its offset tolerance from ("HOffset" /
  // "A-HOffset-Tol."): by default evtabulx.ini in the user's configuration folder.
  static void SetProfileFileName(const QString& path);
  static QString ProfileFileName();

 signals:
  void InitTrace(int16_t sIndex, int16_t sFlags);  // declared, never emitted
  void EventSelectionChange(int16_t sListItemIndex, int16_t sTraceIndex, int16_t sElementIndex);
  void EventSelected(int16_t sListItemIndex, int16_t sTraceIndex,
                     int16_t sEventIndex);  // declared, never emitted
  void UnitsChanged(int16_t sUnit);
  void CloseTrace(int16_t sTraceIndex);  // declared, never emitted
  void MenuSelection(int32_t lMenuID, const QString& csMenuTitle);
  void ContextMenuHelp(int32_t lMenuID);
  void EventDblClck(int16_t sListItemIndex, int16_t sTraceIndex, int16_t sEventIndex);
  void TraceModified(int16_t sTrace);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class CListItem;
  friend class CEvtabulaListView;
  struct Data;

  int16_t AddTraceLoaded(const QString& name);
  CEventTraceItem* TraceAt(int index) const;
  bool TraceLimitReached() const;
  void BuildTraceRows(CEventTraceItem* item);
  void RemoveRowsOf(CEventTraceItem* item, bool fromList);
  void BuildColumnItems();
  void SetupListView();
  void RebuildColumns();
  int32_t RebuildList();
  int32_t Refresh();
  void BuildImageList(uint32_t colour);
  int GetRowImage(const CEventRowItem* row, int column);
  int ImageBaseOf(uint32_t colour) const;
  QString GetColumnTitle(int n) const;
  int PrecisionOfColumn(int column) const;
  void ApplyColours();
  void OnHeaderClicked(int column);
  void OnSectionResized(int column, int oldWidth, int newWidth);
  void SyncItemState(CListItem* item);
  void SyncAllItemStates();
  void OnItemDoubleClicked(QTreeWidgetItem* item);
  void OnRightButton(const QPoint& clientPos);
  void ShowContextMenu(const QPoint& clientPos);
  void OnMenuCommand(int32_t id);
  bool CopyTableToClipboard();
  int16_t FindEntryAt(CEventTraceItem* item, int32_t position, int typeMode, void* entryOut);
  void DoPropExchange(int mode, const QByteArray* in, QByteArray* out);

  std::unique_ptr<Data> d_;
};

// ---- Creating objects by class identifier -----------------------------------------------------
// Creates the control (kControlClassId or kControlProgId) or its property page (kPropPageClassId
// or kPropPageProgId); nullptr for any other identifier. Identifiers are compared without
// regard to case; braces around a class identifier are optional.
EVTABULA_API QWidget* CreateEvtabulaObject(const QString& classId, QWidget* parent = nullptr);

// ---- Seams for containers and tests -----------------------------------------------------------
// Runs the control's modal dialogs and message boxes; returns the dialog's result (IDOK 1,
// IDCANCEL 2, IDYES 6, IDNO 7). The default shows the dialog with exec(). Pass {} to restore.
using ModalRunner = std::function<int(QDialog& dialog)>;
EVTABULA_API void SetModalRunner(ModalRunner runner);
// Tracks the context menu at a screen point and returns the chosen action, or nullptr. The
// default is QMenu::exec.
using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;
EVTABULA_API void SetMenuRunner(MenuRunner runner);
// Puts a text on the clipboard; false when the clipboard cannot be opened. The default uses
// the application's clipboard.
using ClipboardWriter = std::function<bool(const QString& text)>;
EVTABULA_API void SetClipboardWriter(ClipboardWriter writer);

}  // namespace evtabula
