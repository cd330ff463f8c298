// Processing of one trace in a Process Multiple run: the options of the run, the record of one
// trace to process and the steps applied to it with values taken from a template trace.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <ondrix.h>

#include "base/ObList.h"

namespace kalviro {

class CKLFile;

// Step bits of a run.
enum ProcMultStep : uint32_t {
  kStepTraceInfo = 0x1,
  kStepZoomMarker = 0x2,
  kStepHorizontalOffset = 0x4,
  kStepEventTable = 0x8,
  kStepPassFail = 0x10,
  kStepRefractiveIndex = 0x20,
  kStepScatter = 0x40,
  kStepFibreLength = 0x80,
  kStepAscii = 0x100,
};

// The options of the run, reset and filled by the run before its first trace.
struct ProcMultOptions {
  std::string fileName;       // the one output file: a bare name or a path
  std::string outputFolder;   // gains a trailing separator at the first export
  uint32_t steps = 0;
  uint32_t commentMask = 0;   // bits 0-4: label/comment pairs 1-5
  int32_t offsetTolerance = 0;
  uint32_t eventSource = 0;   // 0 scan, else copy from the template
  uint32_t replaceEvents = 0;
  uint8_t useTemplateThresholds = 0;
  uint8_t lengthMode = 0;     // 1 apply the length correction, 0 undo it
  uint8_t oneOutputFile = 0;
  uint32_t asciiSections = 0;
  char separator = 0;
  uint32_t fibreNumberComment = 0;
};
ProcMultOptions& GetProcMultOptions();

// A step of one trace whose change the library did not store.
struct RefusedStep {
  uint32_t step = 0;   // its ProcMultStep bit
  int16_t result = 0;  // the library's answer
};

// State of the program that the batch, the wizard and the template dialog share.
struct BatchState {
  uint8_t auxMarkerFailed = 0;      // set by the auxiliary-marker check of the last trace
  std::string asciiFailed;          // the ASCII file the last trace could not be written to
  std::vector<RefusedStep> refused; // the steps of the last trace that the library refused
  bool documentationWizard = false; // the documentation wizard is running
  int32_t documentationStepOffset = 0;
  int32_t normalizeLengths = 0;     // the template dialog's last choice, kept in memory
};
BatchState& Batch();

// One trace of a run. A project trace uses its file's handle; a trace taken from the file
// system has a handle and a trace file object of its own, released with the entry.
class CTraceListEntry : public MyCObject {
 public:
  CTraceListEntry() = default;
  ~CTraceListEntry() override;
  CTraceListEntry(const CTraceListEntry&) = delete;
  CTraceListEntry& operator=(const CTraceListEntry&) = delete;
  const char* GetKey() const override { return path.c_str(); }

  std::string path;
  OTDRHANDLE handle = 0;
  uint8_t ownsHandle = 0;
  CKLFile* file = nullptr;
  uint8_t ownsFile = 0;
};

// Whether the auxiliary markers of at least one event of the trace fail the criteria of the
// "Aux. Markers" preferences: a fit section before or after an event shorter than minSpacing
// samples, or fibre slopes before and after it that differ by more than slopePercent of the
// steeper one. The library recomputes the markers without judging them; this judges them.
bool AuxMarkersFailCriteria(OTDRHANDLE handle, int32_t minSpacing, double slopePercent);

// Applies the run's steps to entry with the values of templ (templB: the template of the other
// direction, used by the event copy of the documentation wizard). 1 when the steps ran; 0
// without template or entry; -1 without an active project, or when the trace information step
// finds no trace file or handle.
int16_t ProcessTraceBatch(CKLFile* templ, CTraceListEntry* entry, CKLFile* templB);

// Stores a change of a trace's parameters. The library keeps a record only when every field
// lies in its range, and a loaded trace may hold fields outside it (a damaged scatter
// coefficient, a span of 0, a 65.535 dB threshold): those are first given the values the
// analysis already works with, so only the fields that change are really changed. The
// library's answer; on 0 the stored record is left in stored when given.
int16_t StoreParameterChange(OTDRHANDLE handle, const std::function<void(OtdrParameters&)>& change,
                             OtdrParameters* stored = nullptr);

// Gives the fields of p that the library would refuse the values the analysis works with;
// points: the trace's number of samples.
void MendParameters(OtdrParameters& p, int32_t points);

// Name of a step for the run's result list and summary.
std::string StepName(uint32_t step);

// Target of the ASCII export of one trace (the output folder already ends with a separator).
// An empty output folder stands for the trace's own folder.
std::string AsciiTargetFor(const ProcMultOptions& options, const std::string& tracePath);
// The run cannot place its one output file: a bare file name without an output folder.
bool AsciiTargetUnplaced(bool oneOutputFile, const std::string& fileName,
                         const std::string& outputFolder);

} // namespace kalviro
