// The program's one document as the feature folders see it: the display state the views
// share (zoom region, jump to event, coupled markers), the length unit, the view activation
// and the measurement control. The application's document implements it.
#pragma once
#include <array>
#include <cstdint>

#include "otdr/ui/document.h"

namespace kalviro {

class CMeasurementControl;

class DocumentState : public otdr::ui::Document {
 public:
  virtual void ActivateProjectView() = 0;
  virtual void ActivateGraphView(int tab) = 0;
  virtual void ActivateTableView(int tab) = 0;
  virtual void ActivateMiscView(bool isA, int tab) = 0;
  // Window menu: the layout of the windows into the settings.
  virtual void SaveWindowLayout() = 0;
  // Measurement settings, start, progress, stop and the download of the measured trace.
  virtual CMeasurementControl* Measurement() const = 0;

  int16_t LengthUnit() const;
  void SetLengthUnit(int16_t unit);

  std::array<int32_t, 4> m_zoomRegion{0, 0x7FFFFFFF, 0, 0xFFFF};
  bool m_bZoomed = false;
  bool m_bJumpToEvent = false;
  int32_t m_nMeasureCountdown = 0;
  bool m_bEventsBeforeOffset = false;
  bool m_bCoupledMarkers = false;
};

} // namespace kalviro
