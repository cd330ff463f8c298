/*
 * Declares a Qt scroll-area widget that offers the interface of an ActiveX control: properties and
 * methods reachable by name, and events as signals. Traces sit in numbered slots, and many calls
 * name their slot by a 16-bit index, while others carry no index. User input enters through the
 * overridden Qt event handlers, and the host hears of zoom, marker, menu and unit changes through
 * the signals. State is kept behind one private pointer, so this header shows the calls and not
 * the data they share. Settings can be saved and restored either as a binary stream or as a map
 * keyed by name.
 */
#pragma once
// Sweeplotx, the trace plot control: draws up to 4000 Ondrix traces with grid, event bar,
// markers A and B, zoom and offsets, and reports to its host through signals.
//
// Members and properties carry the dispatch names of sweeplot_ids.h; BOOL results are 1 or 0.
// Events are signals, delivered synchronously (connect them directly). Text out-parameters are
// caller-owned buffers written with fixed widths (SweeplotTextWidths).

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFont>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>

#include "sweeplot_ids.h"

#if defined(SWEEPLOT_BUILDING)
// Keeps the marked symbols visible outside the shared library when it is built with hidden
// visibility. On the class this also covers the vtable and Qt's meta-object, which hosts need for
// connect and qobject_cast.
#define SWEEPLOT_API __attribute__((visibility("default")))
#else
#define SWEEPLOT_API
#endif

// Enough for a pointer return type. A caller of BuildContextMenu must include the QMenu header
// before using or deleting the menu, because deleting an incomplete type is undefined behaviour.
class QMenu;

namespace sweeplot {
class SweeplotPrivate;
}

// Q_OBJECT needs moc to be run on this header; it generates the tables through which properties
// and Q_INVOKABLE methods are found by name at run time. Renaming a member therefore still
// compiles here, yet breaks hosts that call by name and the match with kSweeplotMembers. The
// properties declare no NOTIFY signal, so Qt's property system announces no change of value.
class SWEEPLOT_API CSweeplotCtrl : public QAbstractScrollArea {
  Q_OBJECT
  Q_PROPERTY(int KeepTraceDisplaySettings READ GetKeepTraceDisplaySettings WRITE SetKeepTraceDisplaySettings)
  Q_PROPERTY(short LengthUnits READ GetLengthUnits WRITE SetLengthUnits)
  Q_PROPERTY(int ShowEventBar READ GetShowEventBar WRITE SetShowEventBar)
  Q_PROPERTY(int AllowMarkerEdits READ GetAllowMarkerEdits WRITE SetAllowMarkerEdits)
  Q_PROPERTY(int Grid READ GetGrid WRITE SetGrid)
  Q_PROPERTY(int Dotted READ GetDotted WRITE SetDotted)
  Q_PROPERTY(int ScrollBar READ GetScrollBar WRITE SetScrollBar)
  Q_PROPERTY(QString CurrentTraceFile READ GetCurrentTraceFile WRITE SetCurrentTraceFile)
  Q_PROPERTY(int ShowOnlyCurrentTrace READ GetShowOnlyCurrentTrace WRITE SetShowOnlyCurrentTrace)
  Q_PROPERTY(int ScaleVisible READ GetScaleVisible WRITE SetScaleVisible)
  Q_PROPERTY(int OverViewType READ GetOverViewType WRITE SetOverViewType)
  Q_PROPERTY(short GridStyle READ GetGridStyle WRITE SetGridStyle)
  Q_PROPERTY(int ShowEventsBeforeHOffset READ GetShowEventsBeforeHOffset WRITE SetShowEventsBeforeHOffset)
  Q_PROPERTY(int PrepareOlePrinting READ GetPrepareOlePrinting WRITE SetPrepareOlePrinting)
  Q_PROPERTY(int PrepareOlePreview READ GetPrepareOlePreview WRITE SetPrepareOlePreview)
  Q_PROPERTY(int ShowEventNumbering READ GetShowEventNumbering WRITE SetShowEventNumbering)
  Q_PROPERTY(int IgnoreTraceLimitation READ GetIgnoreTraceLimitation WRITE SetIgnoreTraceLimitation)
  Q_PROPERTY(int AutoRedraw READ GetAutoRedraw WRITE SetAutoRedraw)
  Q_PROPERTY(short MaxLoadedTraces READ GetMaxLoadedTraces WRITE SetMaxLoadedTraces)
  Q_PROPERTY(short CurrentTraceHighlighted READ GetCurrentTraceHighlighted WRITE SetCurrentTraceHighlighted)
  // Stock properties; colours are OLE_COLOR (0x00BBGGRR, or 0x800000nn for system colour nn).
  Q_PROPERTY(uint BackColor READ GetBackColor WRITE SetBackColor)
  Q_PROPERTY(uint ForeColor READ GetForeColor WRITE SetForeColor)
  Q_PROPERTY(QFont Font READ GetFont WRITE SetFont)
  Q_PROPERTY(short BorderStyle READ GetBorderStyle WRITE SetBorderStyle)
  Q_PROPERTY(short Appearance READ GetAppearance WRITE SetAppearance)
  Q_PROPERTY(QString Caption READ GetCaption WRITE SetCaption)

 public:
  explicit CSweeplotCtrl(QWidget* parent = nullptr);
  // Has to be defined in a source file where SweeplotPrivate is complete. Defaulting it in this
  // header would make unique_ptr delete an incomplete type, and the build would fail.
  ~CSweeplotCtrl() override;

  // --- properties -----------------------------------------------------------------------
  int32_t GetKeepTraceDisplaySettings() const;
  void SetKeepTraceDisplaySettings(int32_t v);
  int16_t GetLengthUnits() const;
  void SetLengthUnits(int16_t v);
  int32_t GetShowEventBar() const;
  void SetShowEventBar(int32_t v);
  int32_t GetAllowMarkerEdits() const;
  void SetAllowMarkerEdits(int32_t v);
  int32_t GetGrid() const;
  void SetGrid(int32_t v);
  int32_t GetDotted() const;
  void SetDotted(int32_t v);
  int32_t GetScrollBar() const;
  void SetScrollBar(int32_t v);
  QString GetCurrentTraceFile() const;
  void SetCurrentTraceFile(const QString& v);
  int32_t GetShowOnlyCurrentTrace() const;
  void SetShowOnlyCurrentTrace(int32_t v);
  int32_t GetScaleVisible() const;
  void SetScaleVisible(int32_t v);
  int32_t GetOverViewType() const;
  void SetOverViewType(int32_t v);
  int16_t GetGridStyle() const;
  void SetGridStyle(int16_t v);
  int32_t GetShowEventsBeforeHOffset() const;
  void SetShowEventsBeforeHOffset(int32_t v);
  int32_t GetPrepareOlePrinting() const;
  void SetPrepareOlePrinting(int32_t v);
  int32_t GetPrepareOlePreview() const;
  void SetPrepareOlePreview(int32_t v);
  int32_t GetShowEventNumbering() const;
  void SetShowEventNumbering(int32_t v);
  int32_t GetIgnoreTraceLimitation() const;
  void SetIgnoreTraceLimitation(int32_t v);
  int32_t GetAutoRedraw() const;
  void SetAutoRedraw(int32_t v);
  int16_t GetMaxLoadedTraces() const;
  void SetMaxLoadedTraces(int16_t v);
  int16_t GetCurrentTraceHighlighted() const;
  void SetCurrentTraceHighlighted(int16_t v);
  // The byte order is the reverse of Qt's QRgb, which is 0xAARRGGBB. Pure red is 0x000000FF here
  // and 0xFFFF0000 in Qt, so passing one for the other swaps red and blue. A system colour holds
  // an index in its low byte and has to be looked up first.
  uint32_t GetBackColor() const;
  void SetBackColor(uint32_t v);
  uint32_t GetForeColor() const;
  void SetForeColor(uint32_t v);
  QFont GetFont() const;
  // The property Font is distinct from QWidget's own font, since Qt property names are
  // case-sensitive. QWidget::setFont is a separate call from this one.
  void SetFont(const QFont& v);
  int16_t GetBorderStyle() const;
  void SetBorderStyle(int16_t v);
  int16_t GetAppearance() const;
  void SetAppearance(int16_t v);
  QString GetCaption() const;
  void SetCaption(const QString& v);

  // --- trace slots ----------------------------------------------------------------------
  Q_INVOKABLE int16_t AddTrace(const QString& lpszTraceName);
  Q_INVOKABLE int16_t AddTraceIgnoreCRC(const QString& lpszTraceName);
  Q_INVOKABLE int16_t CreateEmptySlot(const QString& szTraceName);
  Q_INVOKABLE int16_t SetOndrixPointer(int16_t sIndex, int32_t lOTDRP, const QString& szName);
  Q_INVOKABLE int16_t GetOndrixPointer(int16_t sIndex, int32_t* pOTDR);
  Q_INVOKABLE int16_t DeleteTrace(int16_t sIndex);
  Q_INVOKABLE int16_t DeleteAllTraces();
  Q_INVOKABLE int16_t SetCurrentTraceIndex(int16_t sIndex);
  Q_INVOKABLE int16_t GetCurrentTraceIndex() const;
  Q_INVOKABLE int16_t GetTraceCount() const;
  Q_INVOKABLE QString GetTraceNameByIndex(int16_t sIndex) const;
  Q_INVOKABLE int16_t SetTraceColourByIndex(int16_t sTraceIndex, int32_t clrTraceColour);
  Q_INVOKABLE int32_t GetTraceColorByIndex(int16_t sIdx) const;
  Q_INVOKABLE void Size(int16_t cx, int16_t cy);

  // --- drawing and zoom -----------------------------------------------------------------
  Q_INVOKABLE int32_t ZoomOutFull();
  Q_INVOKABLE int16_t SetZoomRegion(int32_t mmStart, int32_t mmStop, int32_t mdbStart, int32_t mdbStop);
  Q_INVOKABLE void GetZoomRegion(int32_t* pbZoomed, int32_t* plmmStart, int32_t* plmmStop,
                                 int32_t* plmdbStart, int32_t* plmdbStop) const;
  Q_INVOKABLE void SendZoomInformation();
  // Takes sMdbStep before sMmStep, while SetZoomRegion takes its mm pair first. Both arguments are
  // int16_t, so a swapped call compiles without a warning.
  Q_INVOKABLE int32_t ZoomByStep(int16_t sMdbStep, int16_t sMmStep);
  Q_INVOKABLE int32_t ZoomOut();
  Q_INVOKABLE void Repaint();
  Q_INVOKABLE QString GetZoomStateStr() const;
  Q_INVOKABLE int32_t GetVerticalOffset(int16_t sIndex) const;
  // Has no slot argument, although GetVerticalOffset takes one. A host that must address a
  // particular slot uses SetVerticalOffsetEx; the horizontal calls are split the same way.
  Q_INVOKABLE int32_t SetVerticalOffset(int32_t lmdbOffset);
  Q_INVOKABLE int32_t GetHorizontalOffset(int16_t sIndex) const;
  Q_INVOKABLE int32_t SetHorizontalOffset(int32_t lmmPosition);

  // --- event bar ------------------------------------------------------------------------
  Q_INVOKABLE void DeleteEventBarItems();
  Q_INVOKABLE int32_t AddEventBarItem(int16_t sIndex, int32_t lPos, int16_t eType);
  Q_INVOKABLE int16_t ReloadEventBarItems();

  // --- trace data, parameters, comments -------------------------------------------------
  Q_INVOKABLE int32_t SetTraceData(const int32_t* plTraceArray, int32_t sNumPoints);
  // Returns the number of samples written (32-bit: traces may hold more than 32,767).
  Q_INVOKABLE int32_t GetTraceData(int32_t* plTraceData, int32_t sNumPoints);
  Q_INVOKABLE int32_t GetmdbFromPosition(int32_t lPos) const;
  Q_INVOKABLE int32_t SetTraceParameterData(int16_t sTraceIndex, int32_t lStartValue, int32_t lStopValue,
                                            int32_t lRefrIndex, int32_t lScatterCoeff, int16_t sMaxSamples,
                                            int16_t sPulseWidth, int16_t sWaveLength, int16_t sOptimization);
  Q_INVOKABLE int32_t SetMeasurementData(int16_t sTraceIndex, int32_t lAverageTime, int16_t sMeasureMode,
                                         int16_t sAutoMeas, int32_t lSampleDistance, int32_t lSampleSpacing);
  Q_INVOKABLE int32_t SetMiscParameterData(int16_t sTraceIndex, int32_t lAverages, int16_t sNoiseFloor,
                                           int16_t sRLFrontConnector, int16_t sStitchIndex);
  // Returns the values in the order and widths that SetTraceParameterData takes them, so a host
  // can read the group, change one value and write the whole group back. The measurement and misc
  // pairs are matched in the same way. Several neighbouring arguments share a type, so the
  // compiler does not notice a swap.
  Q_INVOKABLE int32_t GetTraceParameterData(int16_t sTraceIndex, int32_t* lStartValue, int32_t* lStopValue,
                                            int32_t* lRefrIndex, int32_t* lScatterCoeff, int16_t* sMaxSamples,
                                            int16_t* sPulseWidth, int16_t* sWaveLength,
                                            int16_t* sOptimization);
  Q_INVOKABLE int32_t GetMeasurementData(int16_t sTraceIndex, int32_t* lAverageTime, int16_t* sMeasureMode,
                                         int16_t* sAutoMeas, int32_t* lSampleDistance, int32_t* lSampleSpacing);
  Q_INVOKABLE int32_t GetMiscParameterData(int16_t sTraceIndex, int32_t* lAverages, int16_t* sNoiseFloor,
                                           int16_t* sRLFrontConnector, int16_t* sStitchIndex);
  // szLabel receives 15 bytes, szComment 41 bytes.
  Q_INVOKABLE int32_t GetTraceComment(int16_t sTraceIndex, int16_t sCommentIndex, char* szLabel,
                                      char* szComment);
  // Accepts strings of any length, while GetTraceComment hands back 15 and 41 bytes. A comment of
  // 60 characters therefore cannot come back whole through that call.
  Q_INVOKABLE int32_t SetTraceComment(int16_t sTraceIndex, int16_t sCommentIndex, const QString& szLabel,
                                      const QString& szComment);
  // Each non-null buffer receives its field's full width (22, 16, 12, 12, 12, 8, 12 bytes).
  Q_INVOKABLE int32_t GetTraceInfo(int16_t sTraceIndex, int32_t* lTimeDate, char* szInstrument,
                                   char* szSerial, char* szCalDate, char* szModuleType, char* szModuleNum,
                                   char* szFirmRev, char* szBoardRev);
  // Each non-null buffer receives 50 bytes.
  Q_INVOKABLE int32_t GetTotalFiberInfo(int32_t pOTDR, char* szTotalLength, char* szTotalLoss,
                                        char* szTotalAttenuation, char* szTotalReturnLoss,
                                        char* szTotalNumOfEvents);
  Q_INVOKABLE int16_t SaveTrace(int16_t sTraceIndex, const QString& pszTraceName);
  Q_INVOKABLE int16_t SaveTraceWithRevision(int16_t sTraceIndex, const QString& pszTraceName,
                                            int16_t sRevision);
  Q_INVOKABLE int32_t SetHorizontalOffsetEx(int16_t sIndex, int32_t lmmOffset);
  Q_INVOKABLE int32_t SetVerticalOffsetEx(int16_t sIndex, int32_t lmdbOffset);
  Q_INVOKABLE int16_t CopyEventTableFromAPIPointer(int16_t sIndex, const int32_t* pOndrix);
  Q_INVOKABLE int32_t SetEditPending(int32_t bFlag);

  // --- markers --------------------------------------------------------------------------
  Q_INVOKABLE int32_t MoveMarker(int32_t bMarkerA, int32_t lPos);
  // The positions after lPos come in two groups, three lRPos and then four lSPos, matching the
  // three outputs of GetMarkerReflexes and the four of GetMarkerSplices. eType uses the setter
  // numbering, 1 reflectance and 2 splice, and not the SweeplotMarkers values.
  Q_INVOKABLE int32_t SetMarker(int32_t bIsMarkerA, int16_t eType, int32_t lPos, int32_t lRPos1,
                                int32_t lRPos2, int32_t lRPos3, int32_t lSPos1, int32_t lSPos2,
                                int32_t lSPos3, int32_t lSPos4);
  Q_INVOKABLE int32_t SetActiveMarker(int32_t bIsMarkerA);
  Q_INVOKABLE int32_t GetActiveMarker() const;
  // Takes no marker argument, so the lock is one state for both markers, and IsMarkerLocked
  // likewise asks about no particular one. DisableMarkerMove is the call that singles out A or B.
  Q_INVOKABLE int32_t LockMarkers(int32_t bLockOn);
  Q_INVOKABLE int32_t IsMarkerLocked() const;
  Q_INVOKABLE int32_t GetMarkerPosition(int32_t bIsMarkerA) const;
  Q_INVOKABLE int32_t GetMarkerIndex(int32_t bIsMarkerA) const;
  Q_INVOKABLE int16_t IsMarkerNearEvent(int32_t bMarkerA) const;
  Q_INVOKABLE int16_t IsMarkerNearLandmark(int32_t bIsMarkerA) const;
  Q_INVOKABLE int16_t GetMarkerReflexes(int32_t bIsMarkerA, int32_t* lPos1, int32_t* lPos2, int32_t* lPos3) const;
  Q_INVOKABLE int16_t GetMarkerSplices(int32_t bIsMarkerA, int32_t* lPos1, int32_t* lPos2, int32_t* lPos3,
                                       int32_t* lPos4) const;
  Q_INVOKABLE int32_t IsMarkerReflex(int32_t bIsMarkerA) const;
  Q_INVOKABLE int32_t IsMarkerSplice(int32_t bIsMarkerA) const;
  // Do not pass SweeplotMarkers values: SWEEPLOT_SPLICE is 1, which this call reads as
  // reflectance. To make a marker a splice pass 2; its stored type is then 1.
  Q_INVOKABLE int16_t SetMarkerType(int32_t bIsMarkerA, int16_t sMarkerType);
  Q_INVOKABLE int32_t DisableMarkerMove(int32_t bIsMarkerA, int32_t bDisable);
  Q_INVOKABLE int32_t GetIsMarkerNearVicinity() const;
  Q_INVOKABLE int32_t SetIsMarkerNearVicinity(int32_t lVicinity);
  Q_INVOKABLE void SendMarkerInformation();

  // --- context menus --------------------------------------------------------------------
  Q_INVOKABLE int16_t AddCustomMenuEntry(int16_t sMenuID, int16_t sTriggerID, const QString& szItemText,
                                         int32_t lFlags);
  // Identifies the entry by trigger id alone, with no menu argument. Hosts should give entries in
  // the plot and marker menus different trigger ids, or this call cannot tell them apart.
  Q_INVOKABLE int16_t DeleteCustomMenuEntry(int16_t sTriggerID);
  // Addresses an entry by its position in the menu, not by command id. The flag also has the
  // opposite sense to SetContextMenu: nonzero hides here and shows there.
  Q_INVOKABLE int32_t SetContextMenuEntry(int16_t sMenuID, int16_t sPosition, const QString& szNewText,
                                          int32_t bHide);
  Q_INVOKABLE int32_t SetContextMenu(int16_t sMenuID, int32_t bShow);

  // --- clipboard, dialogs ---------------------------------------------------------------
  Q_INVOKABLE int32_t CopyToClipBoard();
  Q_INVOKABLE void AboutBox();

  // --- printed report -------------------------------------------------------------------
  // Prints the trace report on a printer the user picks; sOptions: 1 graph, 2 trace
  // information, 4 total fibre information, 8 title header, 16 event tables, 32 marker
  // measurements, 64 small print. 0 when printed or cancelled, -1 when the job cannot start.
  Q_INVOKABLE int16_t PrintTrace(const QString& szTitleStr1, const QString& szTitleStr2, int16_t sOptions);

  // --- saved properties -----------------------------------------------------------------
  // Binary property stream (version, extent, stock properties, then the saved entries in
  // their fixed order) and the same set as a property bag keyed by name.
  QByteArray SaveProperties() const;
  // The stream identifies its entries by position, so inserting or reordering one shifts what
  // follows and makes streams already saved by hosts unreadable or misread. The property bag finds
  // entries by name and does not depend on order. Check the result; LoadPropertyBag returns none.
  bool LoadProperties(const QByteArray& stream);
  QVariantMap SavePropertyBag() const;
  void LoadPropertyBag(const QVariantMap& bag);
  bool IsModified() const;
  void SetModified(bool modified);

  // Draws the control into a host's device at bounds (device units; dpi of that device), as the
  // host's print or print preview does: with PrepareOlePrinting set the print path runs once.
  void DrawTo(QPainter* painter, const QRect& bounds, int logPixelsX, int logPixelsY);

  // Runs a context-menu command as if chosen from a menu (command ids of sweeplot_ids.h).
  void OnCommand(int commandId);
  // Builds the menu that a right-button release at point (viewport coordinates) would show;
  // null when none would. The caller owns it; each action's data() is its command id.
  QMenu* BuildContextMenu(QPoint point);

 signals:
  // The last four arguments stand in the order SetZoomRegion takes them, so a handler can pass
  // them straight to a second control to keep it in step. Delivery is synchronous, so hosts that
  // mirror two controls both ways need a guard against re-entry.
  void ZoomStateChanged(int16_t sZoomState, int16_t sZoomStep, int32_t mmStart, int32_t mmStop,
                        int32_t mdbStart, int32_t mdbStop);
  // info points to the control's readings record, valid only while the handler runs.
  void MarkerMove(int16_t sMarkerState, int32_t bIsMarkerA, int32_t lPosition, const MarkerInfo* info);
  // lMenuID is a SweeplotCommand value. For a custom entry it is 32793 + i, so 32795 reports entry
  // 2.
  void MenuSelection(int32_t lMenuID, const QString& csMenuTitle);
  void UnitsChanged(int16_t sUnits);
  void LandmarkMoved(int32_t lOldPosition, int32_t lNewPosition);
  void ContextMenuHelp(int32_t lMenuID);
  void DblClick();

 protected:
  // QAbstractScrollArea receives the viewport's events here first and passes them on to handlers
  // such as paintEvent and mousePressEvent. Positions in them are viewport coordinates, and
  // painting has to open its QPainter on viewport(), not on the control.
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Qt delivers press, release, double-click, release, so mousePressEvent has already run once
  // when this is called.
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Qt sends a key release to the widget that has the focus at that moment. If focus leaves while
  // a key is down, keyReleaseEvent may not come, so state held between press and release has to be
  // ended here.
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool event(QEvent* event) override;
  // Called when a scroll bar moves, with the shift in dx and dy. The base version repaints the
  // viewport, so an override has to schedule that repaint itself or call the base.
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class sweeplot::SweeplotPrivate;
  friend struct SweeplotTestAccess;
  // The class's one data member. New state goes into SweeplotPrivate, which leaves the size of
  // this class unchanged for hosts already built. A const method can still alter what it points
  // to, because unique_ptr does not pass constness on.
  std::unique_ptr<sweeplot::SweeplotPrivate> d_;
};
