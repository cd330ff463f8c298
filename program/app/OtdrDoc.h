// The program's one document: the display state the views share, the view activation
// functions, the window layout commands, turning a file given to the program into a project
// or a trace of the active project, and the document title.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "otdr/ui/document.h"

namespace kalviro {

class CMeasurementControl;

class COtdrDoc : public otdr::ui::Document {
 public:
  COtdrDoc();
  ~COtdrDoc() override;

  bool OnNewDocument();
  // A ".prv" path opens a project, any other path adds a trace to the active project.
  bool OnOpenDocument(const std::string& path);
  void OnCloseDocument();
  void UpdateTitle();

  void ActivateProjectView();
  void ActivateGraphView(int tab);
  void ActivateTableView(int tab);
  void ActivateMiscView(bool isA, int tab);

  // Window menu 32821: the layout of the windows into the settings.
  void SaveWindowLayout();

  int16_t LengthUnit() const;
  void SetLengthUnit(int16_t unit);

  std::array<int32_t, 4> m_zoomRegion{0, 0x7FFFFFFF, 0, 0xFFFF};
  bool m_bZoomed = false;
  bool m_bJumpToEvent = false;
  int32_t m_nMeasureCountdown = 0;
  bool m_bEventsBeforeOffset = false;
  bool m_bCoupledMarkers = false;
  // Measurement settings, start, progress, stop and the download of the measured trace.
  std::unique_ptr<CMeasurementControl> m_pMeasure;

 private:
  void RegisterCommands();
};

} // namespace kalviro
