// A snapshot of how the graph plot shows one trace: zoom window, active marker and its kind,
// the positions of markers A and B and the active marker's sub-markers. It is read from and
// applied to the graph plot, and kept with a trace file as its display settings.
#pragma once
#include <cstdint>

namespace kalviro {

class CKLFile;

class CTraceDisplaySettings {
 public:
  CTraceDisplaySettings() = default;
  virtual ~CTraceDisplaySettings() = default;

  // From the graph plot; GetMarkerSplices' result (-1 without plot).
  int16_t ReadFromPlot();
  // Onto the graph plot and the overview plots; with notify the plot reports its markers and
  // zoom through its events.
  void ApplyToPlot(bool notify);
  void LoadFromTraceFile(const CKLFile* file);
  void StoreToTraceFile(CKLFile* file) const;
  // The state of a trace that has none of its own.
  void Reset();
  // Markers A and B that fall outside the trace (its start to stop position) go to one third
  // and two thirds of it; null or a trace without length changes nothing.
  void KeepMarkersInside(const CKLFile* trace);

  int16_t zoomed = 0;
  int32_t mmStart = 0, mmStop = 0x7FFFFFFF;
  int32_t mdbStart = 0, mdbStop = 0x7FFFFFFF;
  int16_t activeIsA = 1;
  int16_t markerType = 0;  // 0 plain, 1 reflectance, 2 splice
  int32_t positionA = 0, positionB = 0;
  int32_t reflectance[3] = {0, 0, 0};
  int32_t splice[4] = {0, 0, 0, 0};
};

// The display record of the current trace after traces came or went: its own stored settings
// with fromFile, else `kept` (the plot's state from before) or the default state, stored into
// the trace; then shown with notification so every pane follows. Without a current trace the
// default state is shown.
void ReestablishTraceDisplay(CKLFile* current, bool fromFile, const CTraceDisplaySettings* kept);

// Has the graph plot report its markers again, so the readings follow its current trace.
void SendPlotMarkerInformation();

} // namespace kalviro
