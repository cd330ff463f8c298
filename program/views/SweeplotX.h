// The program's window for the trace plot control: it creates the control by its class
// identifier and offers one method per dispatch member that the program uses. It adds no
// state and no logic: without a window, gets answer 0 (empty text) and the rest does nothing.
#pragma once
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>

#include "sweeplot/sweeplot_ctrl.h"

class QWidget;

namespace kalviro {

// Holds nothing but the guarded pointer, so an object can exist before its control does and can
// take a new one after DestroyWindow. The const methods are const for the wrapper alone: the
// control they reach is not const.
class CSweeplotX {
 public:
  CSweeplotX() = default;
  ~CSweeplotX();
  // A copy would point at the same control, and DestroyWindow on either would delete it for both.
  CSweeplotX(const CSweeplotX&) = delete;
  CSweeplotX& operator=(const CSweeplotX&) = delete;

  // Creates the control in place (class identifier SWEEPLOT_CLSID); false when it cannot be
  // made.
  bool Create(const QString& windowName, QWidget* parent, const QRect& rect, int id);
  void DestroyWindow();
  // Turns false by itself when the control is deleted elsewhere, for example along with its Qt
  // parent, since the QPointer then becomes null.
  bool HasWindow() const { return !ctrl_.isNull(); }
  // The pointer is borrowed, and null when there is no control. Do not keep it beyond
  // DestroyWindow; a raw copy is not reset as ctrl_ is.
  CSweeplotCtrl* Control() const { return ctrl_.data(); }
  void MoveWindow(const QRect& rect);

  // Properties (dispatch ids -501, -513, -504, 1..20).
  void SetBackColor(int32_t colour);
  void SetForeColor(int32_t colour);
  void SetBorderStyle(int16_t style);
  int32_t GetKeepTraceDisplaySettings() const;
  void SetKeepTraceDisplaySettings(int32_t on);
  int32_t GetLengthUnits() const;
  // Takes 32 bits like the getter but passes on 16, so values must lie in -32768 to 32767.
  void SetLengthUnits(int32_t units);
  int32_t GetShowEventBar() const;
  void SetShowEventBar(int32_t on);
  int32_t GetGrid() const;
  void SetGrid(int32_t on);
  int32_t GetDotted() const;
  void SetDotted(int32_t on);
  void SetScrollBar(int32_t on);
  QString GetCurrentTraceFile() const;
  void SetShowOnlyCurrentTrace(int32_t on);
  void SetScaleVisible(int32_t on);
  void SetOverViewType(int32_t on);
  int32_t GetShowEventsBeforeHOffset() const;
  void SetShowEventsBeforeHOffset(int32_t on);
  void SetPrepareOlePrinting();
  void SetPrepareOlePreview();
  int32_t GetShowEventNumbering() const;
  void SetShowEventNumbering(int32_t on);
  void SetAutoRedraw(int32_t on);
  void SetMaxLoadedTraces(int16_t count);
  int16_t GetCurrentTraceHighlighted() const;
  void SetCurrentTraceHighlighted(int16_t thickness);

  // Methods (dispatch ids 21..93).
  int32_t SetTraceData(const int32_t* samples, int32_t count);
  // Returns -1 when there is no control, as do the two delete calls and GetCurrentTraceIndex
  // below.
  int16_t SetCurrentTraceIndex(int16_t index);
  void Size(int16_t width, int16_t height);
  int16_t DeleteTrace(int16_t index);
  int16_t DeleteAllTraces();
  int16_t GetCurrentTraceIndex() const;
  // Gives 0 without a control, so a loop over the trace indexes ends before its first turn.
  int16_t GetTraceCount() const;
  int32_t ZoomOutFull();
  int16_t SetZoomRegion(int32_t mmStart, int32_t mmStop, int32_t mdbStart, int32_t mdbStop);
  int32_t SetEditPending(int32_t on);
  QString GetTraceNameByIndex(int16_t index) const;
  int32_t ZoomOut();
  void Repaint();
  QString GetZoomStateStr() const;
  int32_t GetVerticalOffset(int16_t index) const;
  int32_t SetHorizontalOffset(int32_t position);
  int32_t SetVerticalOffset(int32_t offset);
  int32_t GetHorizontalOffset(int16_t index) const;
  // Positions are neither checked nor converted here; the control alone decides what an odd value
  // does, and its answer is returned as it is.
  int32_t MoveMarker(int32_t isMarkerA, int32_t position);
  int16_t IsMarkerNearEvent(int32_t isMarkerA) const;
  int32_t SetActiveMarker(int32_t isMarkerA);
  int32_t LockMarkers(int32_t on);
  int32_t GetMarkerPosition(int32_t isMarkerA) const;
  int16_t IsMarkerNearLandmark(int32_t isMarkerA) const;
  int32_t CopyToClipBoard();
  int32_t GetActiveMarker() const;
  int16_t GetOndrixPointer(int16_t index, int32_t* handle) const;
  int32_t SetMarker(int32_t isMarkerA, int16_t type, int32_t position, int32_t r1, int32_t r2,
                    int32_t r3, int32_t s1, int32_t s2, int32_t s3, int32_t s4);
  // Without a control this returns 0 and leaves the outputs unwritten; the same holds for
  // GetMarkerSplices.
  int16_t GetMarkerReflexes(int32_t isMarkerA, int32_t* p1, int32_t* p2, int32_t* p3) const;
  int16_t GetMarkerSplices(int32_t isMarkerA, int32_t* p1, int32_t* p2, int32_t* p3,
                           int32_t* p4) const;
  int32_t GetmdbFromPosition(int32_t position) const;
  int32_t IsMarkerReflex(int32_t isMarkerA) const;
  int32_t IsMarkerSplice(int32_t isMarkerA) const;
  int16_t SetMarkerType(int32_t isMarkerA, int16_t type);
  int16_t ReloadEventBarItems();
  int32_t DisableMarkerMove(int32_t isMarkerA, int32_t disable);
  int32_t SetTraceParameterData(int16_t index, int32_t start, int32_t stop, int32_t refrIndex,
                                int32_t scatter, int16_t maxSamples, int16_t pulseWidth,
                                int16_t waveLength, int16_t optimization);
  int32_t GetTraceParameterData(int16_t index, int32_t* start, int32_t* stop, int32_t* refrIndex,
                                int32_t* scatter, int16_t* maxSamples, int16_t* pulseWidth,
                                int16_t* waveLength, int16_t* optimization) const;
  // Returns -1 without a control, as do SetTraceColourByIndex and SetOndrixPointer;
  // SetTraceParameterData returns 0 instead.
  int16_t CreateEmptySlot(const QString& name);
  // Each text comes back in a 50-byte field of the control, cut at its terminator.
  int32_t GetTotalFiberInfo(int32_t handle, QString* length, QString* loss, QString* attenuation,
                            QString* returnLoss, QString* events) const;
  // Gives no sign when there is no control; check HasWindow where that matters.
  void SendMarkerInformation();
  int32_t IsMarkerLocked() const;
  void SendZoomInformation();
  int16_t SetTraceColourByIndex(int16_t index, int32_t colour);
  int32_t SetContextMenu(int16_t menu, int32_t enable);
  int32_t SetVerticalOffsetEx(int16_t index, int32_t offset);
  int16_t SetOndrixPointer(int16_t index, int32_t handle, const QString& name);
  void GetZoomRegion(int32_t* zoomed, int32_t* mmStart, int32_t* mmStop, int32_t* mdbStart,
                     int32_t* mdbStop) const;

 private:
  // Qt sets this pointer to null when the control is destroyed, and the forwarding methods rely on
  // that null test. It does not own the control, so dropping it deletes nothing.
  QPointer<CSweeplotCtrl> ctrl_;
};

} // namespace kalviro
