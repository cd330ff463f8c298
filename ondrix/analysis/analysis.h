// The scan of a trace: preparation of the analysis context, detection, event records, their
// measurement, and storing the result in the current trace. Everything works on the record that
// the calling export bound; one analysis runs at a time.
#pragma once

#include "analysis/event_measure.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "analysis/context.h"
#include "analysis/detect.h"
#include "core/record.h"
#include "ondrix.h"

namespace ondrix {

// Working storage shared by the stages.
EventRecord* ScanEventArray();  // 200 records
int32_t& SaturationLevel();     // a peak above it is saturated; 0: no such level

// ---- pipeline ----
// Loads the context from the current element and runs the detection; 1 when the trace cannot be
// analysed (maker, instrument kind, or a value that the analysis divides by is 0).
int16_t PrepareAnalysis(int16_t element);
int16_t ScanTraceStages(int16_t element);
// The scan's event records from the candidate list, placed on their features, without measuring
// them: what the scan measures and what the trace test's search for new events compares.
uint16_t BuildScanEvents(EventRecord* events, int16_t element);

// ---- stages ----
void RemoveBogusEvents();
void RemoveCandidate(int32_t k, int32_t count);
uint16_t BuildEventRecords(EventRecord* events, int16_t element);
void RefineReflectiveStarts(EventRecord* events, int32_t count);
// Fewest samples of a fit range a line can be fitted to with a residual left, and fewest
// samples of fibre that measure one side of an event.
constexpr int32_t kMinLineSamples = 3;
// Fewest samples of straight fibre a placement fit side needs.
constexpr int32_t kMinFitSamples = 8;
constexpr int32_t kMinSideSamples = 8;
// Fewest samples of fibre between two close steps that still give a level.
constexpr int32_t kMinStretchSamples = 4;
// The most samples a fit range of the scan takes.
constexpr int32_t kMaxRangeSamples = 600;
// A fall of the level by more than this within a window (besides the fibre's) is no fibre,
// 1/1000 dB.
constexpr int32_t kFallDb = 1000;
// A sample this far above the top of the noise stands clear of it (1/1000 dB): noise alone, four
// times its top's power, hardly ever reaches there.
constexpr int32_t kClearOfNoise = 3000;
// The slowest receiver taken for a pulse: its time constant in pulse lengths.
constexpr double kSlowestReceiverPulses = 2.0;
// One-way pulse length in samples, unrounded; 0 when the trace gives no spacing or index.
double PulseLengthInSamples(const AnalysisContext& c);
// One-way pulse length in samples, at least 1.
int32_t PulseSamples(const AnalysisContext& c);
// The receiver's time constant, samples: as measured on the trace, or else from the detection's
// response length.
double ReceiverTau(const AnalysisContext& c);
// Samples from a reflection's start to its peak at most: a reflected pulse peaks within its own
// length of its start, and two merged ones within two, as slowly as the receiver follows.
int32_t LongestRise(const AnalysisContext& c);
// Samples after a step's ramp of light has passed until the receiver (time constant tau, samples)
// has caught up with it to within `noiseLevels`: fed the ramp of a pulse `pulse` samples long, a
// first-order receiver trails it by tau / pulse (1 - e^(-pulse / tau)) of the step's light as the
// ramp ends, and that lag decays with tau. A big loss's lag outlasts its ramp by several time
// constants. 0 where the receiver is unknown or never trails by more than the noise.
int32_t ReceiverLagSamples(double stepLevels, double noiseLevels, double pulse, double tau);
// A step's size at `at`, levels (positive: a loss): the fibre line before it there, less the mean
// of samples [a, b] behind it carried back to `at` along that line's slope.
double StepBehindLine(const FittedLine& before, int64_t at, const uint16_t* s, int32_t n, int32_t a, int32_t b);
// Sets the fit ranges of events[first..] on the free fibre between each and its neighbours;
// `reach`: the last sample that events[first] is known to change besides its edge (-1: none).
void FitRangesOnFreeFibre(EventRecord* events, int32_t count, int32_t first = 0, int32_t reach = -1);
// Samples of free fibre after events[k] to fit a line to, and where that fibre starts.
int32_t FreeSamplesAfter(const EventRecord* events, int32_t count, int32_t k, int32_t reach);
int32_t SettledAfter(const EventRecord* events, int32_t count, int32_t k, int32_t reach);
// Levels (5,000 log10 of the power) per neper of the power.
constexpr double kLevelsPerNeper = 5000.0 / std::numbers::ln10;
// The light a level difference (levels) stands for above the lower level, as a share of that
// level's light.
inline double ShareAbove(double levels) { return std::pow(10.0, levels / 5000.0) - 1.0; }
// A sample (or a mean of samples) this many of its noise deviations off a fibre line has left it.
constexpr double kDepartureSigmas = 4.0;
// The level has left the line where this many samples in a row lie off it on one side: a
// single spike has not.
constexpr int32_t kDepartureRun = 3;
// A reflection's foot: the first sample this many noise deviations above the backscatter line; a
// reflection whose peak stands no higher is none.
constexpr double kFootSigmas = 4.0;
// The steepest fibre, 1/1000 dB per km: multimode fibre at 850 nm falls about 3 dB/km.
constexpr uint32_t kMultimodeMaxAttenuation = 4000;
// The steepest fibre's fall over one sample of this spacing (1e-9 km), 1/1000 dB.
inline double SteepestFibreFall(uint32_t sampleSpacing) {
  return double(kMultimodeMaxAttenuation) * double(sampleSpacing) / 1e9;
}
// The level the scan lifts samples deep in its noise to: they carry no information.
inline int32_t SampleFloor(int32_t noiseLevel) { return noiseLevel > 4500 ? noiseLevel - 4000 : 500; }
// Median absolute deviation of normal noise to its standard deviation.
constexpr double kMadToDeviation = 1.4826;
// The first of [from, to] where the trace leaves the fibre line fitted on [a, b] (clear of the
// noise): several samples in a row off it, on one side, by more than its noise allows; -1: nowhere.
// With `side` -1 or 1, only leaving below or above the line counts. With `sinkWithin` 0 or more,
// only leaving from which the trace reaches the noise within `sinkWithin` samples (from the first
// off the line on) counts: the trace falls into the noise there, where noise wandering off the
// line comes back to it.
int32_t WhereTraceLeavesLine(const uint16_t* samples, int32_t n, int32_t noise, int32_t a, int32_t b, int32_t from,
                             int32_t to, int side = 0, int32_t sinkWithin = -1);
// Moves each loss and gain to where the backscatter level starts to change; joins a step found
// twice. Returns the new count.
int32_t PlaceStepEvents(EventRecord* events, int32_t count);
// Where the ghost of a reflection starting at sample `index` lies: twice its distance from the
// front panel, for one behind the front; -1 for the front's.
int32_t GhostPlaceOf(int32_t index);
// GhostPlaceOf a reflective event `e`; -1 for any other event.
int32_t GhostPlace(const EventRecord& e);
// The highest sample of event `e`, from its start to its end.
int32_t HighestSample(const EventRecord& e);
// Whether event `e` holds the receiver at its ceiling, for half a pulse at least (two samples):
// clipped, where a top that only reaches the trace's highest level is not.
bool HeldOnCeiling(const EventRecord& e);
// Whether sample `index` lies within `tolerance` of twice the distance (from the front panel)
// of one of the first `count` events that is a reflection behind the front and no ghost itself: a
// ghost's place, light of that reflection sent out once more by the front panel. With `top` (a
// level), only reflections whose peak stands above it count: a ghost never rises to its source.
bool AtGhostPlace(const EventRecord* events, int32_t count, int32_t index, int32_t tolerance, int32_t top = -1);
// That ghost's place, or -1 where `index` lies at none.
int32_t GhostPlaceNear(const EventRecord* events, int32_t count, int32_t index, int32_t tolerance, int32_t top = -1);
// Whether reflection `events[k]` stands over the fibre before it by more than any ghost of the
// reflections before it whose ghost may lie within `tolerance` of it can (beyond the fibre's
// noise): then it is no ghost, whatever its place. A ghost's light is reflected twice more, once
// by its source.
bool HigherThanAnyGhost(const EventRecord* events, int32_t k, int32_t tolerance);
// A reflection at twice an earlier reflection's distance is a ghost. Right behind a step or a
// reflection found before it, or right before a step found behind it, the ghost goes; where the
// fibre steps by a loss or gain across it, starting before the ghost rises or once the trace is
// back on the fibre behind it, the ghost becomes that step, placed on its edge. Returns the new
// count.
int32_t StepsUnderGhosts(EventRecord* events, int32_t count);
// A receiver with a slow part lets a step's edge settle for pulses after its fast part. A step of
// the same kind found within two pulses behind another's edge, where the level changes clearly
// more slowly from its place on than between that edge's end and it, is that edge still
// settling: a new step would make it change faster. It joins the step before it, whose fibre
// after it then starts past it. Returns the new count.
int32_t StepsOnAnEdgesTail(EventRecord* events, int32_t count);
// A reflection whose peak the detection's thresholds missed is found as a step: the trace rises
// over the fibre for a pulse where the step's edge starts. The pulse's start is fitted as a step's
// edge with a reflected pulse on it; where the trace there stands above the fibre on both sides
// by more than the fibre's own unevenness (a step's edge never does), the step becomes that
// reflection. A gain and a loss less than a pulse and a half apart are tried as one reflection.
// Returns the new count.
int32_t ReflectionsFoundAsSteps(EventRecord* events, int32_t count);
// A loss found within a window behind a reflection's top held at the receiver's ceiling, where
// the trace still stands above the fibre before that reflection by more than that fibre's noise
// and falls by more than fibre can within a window, is the clipped pulse's own fall: no fibre
// shows there yet, and a loss read from the clipped top is none of the fibre's. It joins the
// reflection, whose fibre after it is the loss's. Returns the new count.
int32_t LossesOnAClippedFall(EventRecord* events, int32_t count);
// Joins reflections that start less than a pulse apart; returns the new count.
int32_t MergeReflectionsWithinAPulse(EventRecord* events, int32_t count);
// A reflection is the pulse's light sent back: it stands out of the fibre for a pulse. One that
// leaves the fibre at its level and stands out for half a pulse or less, or (on a pulse of a few
// samples) falls back faster than the receiver lets light go, is a spike of the noise, no event
// (IsImpulse). The fibre is that before it, or where a step leaves too little of it, that after
// it. DropImpulses drops such reflections, not the front or an end; returns the new count.
int32_t DropImpulses(EventRecord* events, int32_t count);
bool IsImpulse(const EventRecord& event);
// Moves each reflection to where the trace leaves the backscatter before it.
void PlaceReflections(EventRecord* events, int32_t count);
int32_t RefineEventStart(int32_t a, int32_t b, int32_t peak, uint32_t sampleSpacing,
                         uint32_t pulseWidth, const uint16_t* samples, int32_t index,
                         int32_t* newIndex, int32_t pointCount);

// The receiver's time constant measured on the falling sides of the trace's reflections that
// stay below its ceiling (samples; 0 when none allows it), and how many reflections gave it.
struct ReceiverResponse {
  double tauSamples = 0;
  int32_t reflections = 0;
};
ReceiverResponse MeasureReceiverResponse(const uint16_t* samples, int32_t n, double pulseSamples);

// Noise estimators for other makers' traces.
uint16_t NoiseByMinimum(const uint16_t* samples, int32_t n);
uint16_t NoiseByWindow(const uint16_t* samples, int32_t n);
// Noise floor the measurements compare with: the hardware word for our own traces; for other
// makers' traces the word only when it agrees with the trace's own noise, which they often
// leave at 0 or fill with a level above the whole trace.
uint16_t NoiseFloorOf(const TraceElement& el);

// Measurement and storing of the scan's events: one implementation serves the scan and the
// event edits (event_measure.h); these names are kept for the analysis code.
namespace scan {
inline int32_t& StartLevelValue() { return ondrix::StartLevelValue; }
inline uint16_t DetectEvents(EventRecord* events, uint16_t* count, uint16_t mode, int16_t element) {
  return ondrix::DetectEvents(events, count, mode, element);
}
inline int16_t DetectAndStoreEvents(EventRecord* events, uint16_t* count, uint16_t mode,
                                    int16_t element) {
  return ondrix::DetectAndStoreEvents(events, count, mode, element);
}
inline void SetFiberEndInfo(const EventRecord* events, uint16_t count, int16_t element) {
  ondrix::SetFiberEndInfo(events, count, element);
}
}  // namespace scan

// ---- what the exports call (the export has found the handle, checked the samples and bound the
// record) ----
// OTDRScanTrace, first half: clears the events, marks the analysis invalid and prepares the
// analysis. 1 when the trace is refused (the export answers -13). The export then deletes the
// landmarks that are comments of events and calls FinishTraceScan.
int16_t BeginTraceScan();
// OTDRScanTrace, second half: builds, measures and stores the events; marks the analysis valid.
void FinishTraceScan();
// OTDRRecalculateEventTable: re-measures the stored events (mode 0). Non-zero: answer -13.
int16_t RecalculateStoredEvents();
// OTDRRecalculateAuxMarkers: recomputes the four splice markers of every stored event.
void RecalculateAuxMarkers();
// OTDRGetTotalFiberInfo without the two parts that need other stores: length (from the offset to
// the fibre end), loss, attenuation and the event count at or after the offset. The export fills
// TotalReturnLoss from the return-loss model and, when TotalLength is 0, takes the length from the
// merged event table.
void FillTotalFiberInfo(OtdrTotalFiberInfo* out);

}  // namespace ondrix
