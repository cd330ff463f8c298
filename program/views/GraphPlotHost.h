// The graph view's page with the main trace plot control: its set-up from the program's
// display settings, the handlers of the plot's events (zoom, marker move, context-menu
// commands, unit change, landmark drag) and the event commands that the plot's context menu,
// the Event menu and the event table share.
#pragma once
#include <QString>

#include <cstdint>

#include "views/SweeplotX.h"
#include "views/EvtabulaX.h"
#include "viewbase/ViewPane.h"

struct MarkerInfo;

namespace kalviro {

class CKLFile;

class CGraphPlotHost : public CViewPane {
  Q_OBJECT
 public:
  static constexpr int kPlotId = 4422;

  CGraphPlotHost();
  ~CGraphPlotHost() override;

  CSweeplotX& Plot() { return plot_; }

  void Refresh() override;
  void Copy() override;
  void SetFont(const LogFont*) override {}

  // Event sinks of the plot.
  void OnZoomStateChanged(int16_t overviewFlag, int16_t zoomed, int32_t mmStart, int32_t mmStop,
                          int32_t mdbStart, int32_t mdbStop);
  void OnMarkerMove(int16_t state, int32_t isMarkerA, int32_t position, const MarkerInfo* info);
  // Runs an event command on the current trace (context menu of the plot, WM_EVENT_EDIT).
  void OnMenuSelection(int32_t id, const QString& title);
  void OnUnitsChanged(int16_t units);
  void OnLandmarkMoved(int32_t oldPosition, int32_t newPosition);

 protected:
  bool OnInitDialog() override;
  void OnDestroy() override;
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void ReadSettings();
  void WriteSettings() const;
  // The trace reload after an edit: the file's part and the controls' part.
  void ReloadFile(CKLFile* file);
  void ReloadControls();
  void FinalRefresh();
  // Distance text of a question: the position in the plot's unit followed by "?".
  std::string Distance(int32_t mm) const;
  // The event near the active marker as the event table sees it.
  struct NearEntry {
    CEvtabulaX* table = nullptr;
    int16_t trace = -1;   // the table's current trace
    int32_t offset = 0;   // the plot's horizontal offset of its current trace
    int16_t index = -1;   // merged-table index of the event
    int32_t position = 0;
  };
  // The near-event guard of the event commands (with checkOffset also not before the
  // offset); false after its message.
  bool NearEvent(NearEntry* near, bool checkOffset);
  void AddOrModifyEvent(int16_t type);
  void EditComment();
  void DeleteComment();
  void DeleteEvent();
  void DeclareEnd();
  void AddLandmark();
  void DeleteLandmark();
  void OffsetChanged();
  void SpliceBoxCommand(int32_t id);

  CSweeplotX plot_;
  std::string section_;  // never given a value: the settings sit directly under the program's key
  uint8_t created_ = 0;
};


} // namespace kalviro
