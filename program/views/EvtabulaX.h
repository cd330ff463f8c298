// The program's window for the event table control: it creates the control by its class
// identifier and offers one method per dispatch member that the program uses. Without a
// window, gets answer 0 (empty text, -1 for indices) and the rest does nothing.
#pragma once
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>

#include "evtabula/evtabula_ctrl.h"

class QWidget;

namespace kalviro {

// An instance starts without a control and gets one through Create. The plot host and the graph
// view reach the table's instance through a shared pointer that can be null, so they test it
// before each use.
class CEvtabulaX {
 public:
  CEvtabulaX() = default;
  ~CEvtabulaX();
  // A copy would hold the same control, leaving two wrappers to answer for one window.
  CEvtabulaX(const CEvtabulaX&) = delete;
  CEvtabulaX& operator=(const CEvtabulaX&) = delete;

  // Creates the control in place (class identifier evtabula::kControlClassId); false when it
  // cannot be made.
  bool Create(const QString& windowName, QWidget* parent, const QRect& rect, int id);
  void DestroyWindow();
  // Turns false by itself when the control is deleted, even if its Qt parent does that, because
  // ctrl_ is a QPointer.
  bool HasWindow() const { return !ctrl_.isNull(); }
  // Borrowed and null without a control. A raw copy kept by the caller does not turn null when the
  // control goes, as ctrl_ does, so ask again instead of storing it.
  evtabula::CEvtabulaCtrl* Control() const { return ctrl_.data(); }
  void MoveWindow(const QRect& rect);

  // Properties.
  void SetBackColor(int32_t colour);                   // -501
  // Returned by value: changing the result leaves the control as it is until the font is handed
  // back through SetFont.
  QFont GetFont() const;                               // -512, the font object
  void SetFont(const QFont& font);                     // the font object changed
  int16_t GetColumns() const;                          // 1
  void SetPrecision(int16_t precision);                // 4
  int32_t GetLengthUnits() const;                      // 5
  void SetLengthUnits(int32_t units);
  void SetShowOnlyCurrentTrace(int32_t on);            // 6
  int32_t GetShowEventsBeforeHOffset() const;          // 7
  void SetShowEventsBeforeHOffset(int32_t on);
  int32_t GetAlwaysSortEvents() const;                 // 9
  void SetAlwaysSortEvents(int32_t on);
  void SetAutoReload(int32_t on);                      // 11
  QString GetColumnOrder() const;                      // 13
  void SetColumnOrder(const QString& order);

  // Methods.
  int16_t SetCurrentTraceIndex(int16_t index);         // 15
  int16_t DeleteAllTraces();                           // 16
  int16_t DeleteTrace(int16_t index);                  // 17
  QString GetTraceNameByIndex(int16_t index) const;    // 18
  // -1 means no current trace. The plot's landmark handler stops at that answer before it asks for
  // a name or a reload.
  int16_t GetCurrentTraceIndex() const;                // 19
  int16_t GetTraceCount() const;                       // 20
  // 21: the control reads *handle once; its long result read as short.
  int16_t SetOndrixPointer(int16_t index, int32_t* handle, const QString& name);
  int32_t Repaint(int32_t reload);                     // 23
  int32_t GetHorizontalOffset(int16_t index) const;    // 25
  int32_t SetPrecisionByColumn(int16_t column, int16_t precision);  // 26
  int32_t SetListItemSelected(int16_t trace, int16_t event, int32_t on);  // 28
  // Some methods name an event by its index, others (SetEventComment, DeleteEvent) by its position
  // along the trace. This one turns an index into the position that those need.
  int32_t GetEventPosition(int16_t trace, int16_t event) const;          // 29
  int16_t DeleteAllLandmarks(int16_t index);           // 30
  int16_t DeleteEventTable(int16_t index);             // 31
  int16_t GetEventSpliceMarkers(int16_t trace, int16_t event, int32_t* p1, int32_t* p2,
                                int32_t* p3, int32_t* p4) const;       // 32
  int16_t GetEventReflexMarkers(int16_t trace, int16_t event, int32_t* p1, int32_t* p2,
                                int32_t* p3) const;                    // 33
  int16_t GetEventType(int16_t trace, int16_t element, int16_t* type) const;  // 34
  int16_t AddEvent(int16_t trace, int32_t position, int16_t type, int32_t r1, int32_t r2,
                   int32_t r3, int32_t s1, int32_t s2, int32_t s3, int32_t s4);  // 36
  int16_t SetEventComment(int16_t trace, int32_t position, const QString& comment);  // 37
  int16_t DeleteEvent(int16_t trace, int32_t position);                 // 38
  int16_t AddLandmark(int16_t trace, int32_t position, const QString& text);  // 39
  QString GetEventComment(int16_t trace, int16_t element) const;        // 40
  int16_t FindEvent(int16_t trace, int32_t position, int32_t howClose) const;  // 41
  int16_t ScanTrace(int16_t trace, int32_t fullScan);  // 42
  int16_t SetScanTraceThresholds(int16_t trace, int32_t fc, int32_t reflective,
                                 int32_t nonReflective, int32_t end);  // 43
  int16_t GetScanTraceThresholds(int16_t trace, int32_t* fc, int32_t* reflective,
                                 int32_t* nonReflective, int32_t* end) const;  // 44
  int16_t AddCustomMenuEntry(int16_t menu, int16_t trigger, const QString& text, int32_t flags);  // 45
  int32_t SetContextMenuEntry(int16_t menu, int16_t position, const QString& text, int32_t hide);  // 47
  int16_t GetNumberOfEventItems(int16_t trace, int16_t options) const;  // 49
  int16_t DeleteLandmark(int16_t trace, int32_t position);              // 50
  void SetFocus();                                     // 51
  int32_t CopyToClipBoard();                           // 52
  // The plot host calls this at marker moves with the table's own current trace, not the plot's,
  // since the two controls number their traces separately. It leaves the call out while the moved
  // marker is a splice or reflex marker.
  int16_t HighlightClosestEvent(int16_t trace, int32_t position, int16_t options);  // 53
  int16_t SetTraceColourByIndex(int16_t index, int32_t colour);         // 55
  int16_t GetColumnSizing(int16_t column, int32_t* width) const;        // 57
  int16_t SetColumnSizing(int16_t column, int32_t width);               // 58
  int16_t GetSelectedItem(int16_t start, int16_t* trace, int16_t* event) const;  // 59
  int16_t GetEventLineCount() const;                   // 60
  // 61: thirteen buffers of 128 bytes each (null pointers skipped).
  int16_t GetEventLineText(int16_t line, char* const cells[13]) const;
  int32_t RestoreSortMode();                           // 62
  void GetSortingMethod(int16_t* column, int32_t* ascending) const;     // 63
  void SetSortingMethod(int16_t column, int32_t ascending);             // 64
  // The graph view passes 2 once the trace is on the plot and 1 when it has been taken off. The
  // index is the file's eventTableIndex, never its plotId.
  void SetTraceLoadedState(int16_t trace, int16_t state);               // 66
  // Takes the trace's name, not its index; GetTraceNameByIndex supplies it. Needed after a change
  // made outside the table, since the control keeps the rows it has already built.
  int32_t ReloadEvents(const QString& name);           // 67

 private:
  // The parent given to Create may delete the control as its child widget. A plain pointer would
  // then dangle, while this one becomes null and HasWindow answers false.
  QPointer<evtabula::CEvtabulaCtrl> ctrl_;
};

} // namespace kalviro
