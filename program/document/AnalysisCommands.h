// The document's commands that analyse the current trace or move it through larger dialogs:
// landmark files, the refractive-index and scatter-coefficient adjustments, a new event scan
// with or without new thresholds, the trace (pass/fail) test, printing forwarded to the graph
// view, and the enable rule of the project information command.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace kalviro {

class DocumentState;

// Dialogs of trace processing that these commands open. A command whose dialog is not
// installed ends where the dialog would open.
struct DocumentDialogs {
  // The refractive index / distance adjustment; it adjusts the current trace itself and
  // answers IDOK when it did.
  struct IndexDistance {
    std::string indexText;
    std::string distanceText;
    double mmPerUnit = 0;
    std::string unitLabel;   // "Marcador (km):"
    int32_t rangeStart = 0, rangeStop = 0;
  };
  std::function<int(const IndexDistance&)> adjustIndexDistance;
  // The scatter coefficient / reflectance adjustment of the plot's current trace (slot);
  // it adjusts the trace itself and answers IDOK when it did.
  std::function<int(const std::string& reflectance, const std::string& scatter, int16_t slot)>
      adjustScatterReflectance;
  // The scan thresholds dialog over the values (thousandths of a dB); 6 asks for the scan.
  struct Thresholds {
    int32_t flag = 1;
    int32_t reflective = 0, nonReflective = 0, end = 0;
  };
  std::function<int(Thresholds&)> scanThresholds;
};

DocumentDialogs& DocDialogs();

// The commands, callable without menus (tests, other commands). Each needs a current trace
// and does nothing without one.
void RunLoadLandmarks();
void RunSaveLandmarks();
void RunAdjustIndexDistance();
void RunAdjustScatterReflectance();
void RunScanWithThresholds();
// A new event analysis of the current trace with its stored thresholds; the library's
// result (0 without a current trace).
int16_t ScanCurrentTrace();
void RunTraceTest();
// Print (57607) or print preview (57609): the graph view prints its plot.
void ForwardPrint(uint32_t id);

// Stored record values of the trace test from the shown ones: trunc(value + 0.4), mirrored
// for negative values so that they round alike.
int32_t TestLimitValue(double value);

void RegisterDocumentCommands(DocumentState& doc);

} // namespace kalviro
