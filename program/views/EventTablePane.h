// The table view's first page: the event table control with its settings under "EventTable",
// the handlers of its events (unit change, selection, double click, menu, trace modified),
// the selection of an event from elsewhere (WM_SELECT_EVENT), and the two ways of bringing
// the graph plot to a listed event: moving the active marker onto it or zooming around it.
#pragma once
#include <QString>

#include <cstdint>
#include <string>

#include "views/EvtabulaX.h"
#include "viewbase/ViewPane.h"

namespace kalviro {

class CEventTablePane : public CViewPane {
  Q_OBJECT
 public:
  static constexpr int kControlId = 4408;

  CEventTablePane();
  ~CEventTablePane() override;

  CEvtabulaX& Table() { return table_; }

  void OnPageCreated() override;
  void Refresh() override;
  void SetFont(const LogFont* lf) override;
  void Copy() override;

  // The graph plot's active marker onto an entry of the list, or the plot zoomed around it.
  void MoveMarkerToEvent(int16_t listItem, int16_t trace, int16_t element);
  void ZoomToEvent(int16_t listItem, int16_t trace, int16_t element);

  // Event sinks of the control.
  void OnUnitsChanged(int16_t units);
  void OnEventSelectionChange(int16_t listItem, int16_t trace, int16_t element);
  void OnEventDblClick(int16_t listItem, int16_t trace, int16_t element);
  void OnMenuSelection(int32_t id, const QString& title);
  void OnTraceModified(int16_t trace);

 protected:
  bool OnInitDialog() override;
  void OnDestroy() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SaveControlSettings();
  // The marker of the graph plot placed on an event with its sub-markers (not for landmarks
  // and the end of the scan); the overview plots' markers follow to position.
  void PlaceMarkerOnEvent(int16_t trace, int16_t element, int32_t position, int16_t type);

  CEvtabulaX table_;
  LogFont paneFont_{};
  std::string section_ = "EventTable";
  bool setupDone_ = false;
  // Set while a selection moves the plot's marker: the plot's report of that move highlights
  // the row again, which the list reports as a selection change that must not be followed.
  bool followingSelection_ = false;
};

} // namespace kalviro
