/*
 * Carries the zoom region and the two markers of a trace between the graph plot, the trace file's
 * display settings and a set of defaults. ReestablishTraceDisplay picks the source, either the
 * file's own settings, a record kept by the caller or the defaults, and then applies the record to
 * the plot and both overview plots. A record that did not come from the file is written back to
 * it, which marks the file as modified.
 */
#include "views/TraceDisplaySettings.h"

#include "views/SweeplotX.h"
#include "views/ViewsShared.h"
#include "model/KLFile.h"

namespace kalviro {

int16_t CTraceDisplaySettings::ReadFromPlot() {
  CSweeplotX* plot = GraphPlotWindow();
  // Without a plot the record keeps its former values and -1 is returned; otherwise the result is
  // that of GetMarkerSplices.
  if (!plot) return -1;
  int32_t isZoomed = 0;
  plot->GetZoomRegion(&isZoomed, &mmStart, &mmStop, &mdbStart, &mdbStop);
  zoomed = isZoomed != 0 ? 1 : 0;
  const int32_t active = plot->GetActiveMarker();
  activeIsA = active != 0 ? 1 : 0;
  // The splice test comes first, so type 2 wins over type 1; 0 means neither.
  markerType = plot->IsMarkerSplice(active) ? 2 : (plot->IsMarkerReflex(active) ? 1 : 0);
  // The plot numbers marker A as 1 and marker B as 0.
  positionA = plot->GetMarkerPosition(1);
  positionB = plot->GetMarkerPosition(0);
  plot->GetMarkerReflexes(active, &reflectance[0], &reflectance[1], &reflectance[2]);
  return plot->GetMarkerSplices(active, &splice[0], &splice[1], &splice[2], &splice[3]);
}

void CTraceDisplaySettings::ApplyToPlot(bool notify) {
  CSweeplotX* plot = GraphPlotWindow();
  if (!plot) return;
  // With activeIsA 0, positionA 2000000 and positionB 4000000, the active marker is number 0 at
  // 4000000 and the inactive one is number 1 at 2000000.
  const int32_t active = activeIsA ? 1 : 0;
  const int32_t inactive = activeIsA ? 0 : 1;
  const int32_t activePosition = activeIsA ? positionA : positionB;
  const int32_t inactivePosition = activeIsA ? positionB : positionA;
  if (zoomed)
    plot->SetZoomRegion(mmStart, mmStop, mdbStart, mdbStop);
  else
    plot->ZoomOutFull();
  plot->SetMarkerType(active, markerType);
  plot->MoveMarker(inactive, inactivePosition);
  plot->SetMarkerType(inactive, 0);
  plot->SetMarker(active, markerType, activePosition, reflectance[0], reflectance[1], reflectance[2],
                  splice[0], splice[1], splice[2], splice[3]);
  for (int i = 0; i < 2; ++i) {
    CSweeplotX* ov = OverviewPlot(i);
    if (!ov) continue;
    // The overviews get both markers as type 0 at their positions, without reflectance or splice
    // values.
    ov->SetMarker(inactive, 0, inactivePosition, 0, 0, 0, 0, 0, 0, 0);
    ov->SetMarker(active, 0, activePosition, 0, 0, 0, 0, 0, 0, 0);
    if (zoomed) ov->SetZoomRegion(mmStart, mmStop, mdbStart, mdbStop);
  }
  // Notification comes last, when the plots already hold the new zoom and markers.
  if (notify) {
    plot->SendMarkerInformation();
    plot->SendZoomInformation();
  }
}

void CTraceDisplaySettings::LoadFromTraceFile(const CKLFile* file) {
  if (!file) return;
  const OtdrDisplaySettings& ds = file->displaySettings;
  zoomed = ds.Zoomed != 0 ? 1 : 0;
  mmStart = ds.ZoomStart;
  mmStop = ds.ZoomStop;
  mdbStart = ds.LevelStart;
  mdbStop = ds.LevelStop;
  // The file stores 2 for marker B, and any other value is read as A; StoreToTraceFile writes back
  // 1 or 2.
  activeIsA = ds.ActiveMarker == 2 ? 0 : 1;
  markerType = ds.MarkerKind;
  positionA = ds.MarkerA;
  positionB = ds.MarkerB;
  for (int i = 0; i < 3; ++i) reflectance[i] = ds.ReflectanceMarkers[i];
  for (int i = 0; i < 4; ++i) splice[i] = ds.SpliceMarkers[i];
}

void CTraceDisplaySettings::StoreToTraceFile(CKLFile* file) const {
  if (!file) return;
  OtdrDisplaySettings& ds = file->displaySettings;
  ds.Zoomed = zoomed ? 1 : 0;
  ds.ZoomStart = mmStart;
  ds.ZoomStop = mmStop;
  ds.LevelStart = mdbStart;
  ds.LevelStop = mdbStop;
  ds.ActiveMarker = activeIsA ? 1 : 2;
  ds.MarkerKind = markerType;
  ds.MarkerA = positionA;
  ds.MarkerB = positionB;
  for (int i = 0; i < 3; ++i) ds.ReflectanceMarkers[i] = reflectance[i];
  for (int i = 0; i < 4; ++i) ds.SpliceMarkers[i] = splice[i];
  file->SetModified(true);
}

void CTraceDisplaySettings::Reset() {
  zoomed = 0;
  mmStart = 0;
  mmStop = 0x7FFFFFFF;
  mdbStart = 0;
  mdbStop = 0x7FFFFFFF;
  activeIsA = 1;
  markerType = 0;
  positionA = 2000000;
  positionB = 4000000;
  for (int32_t& r : reflectance) r = 0;
  for (int32_t& s : splice) s = 0;
}

void CTraceDisplaySettings::KeepMarkersInside(const CKLFile* trace) {
  if (!trace) return;
  // 64-bit values keep the doubled span below from overflowing: a span of 1500000000 doubles to
  // 3000000000, beyond int32_t.
  const int64_t start = trace->parameters.StartValue, stop = trace->parameters.StopValue;
  if (stop <= start) return;
  auto inside = [&](int32_t p) { return p >= start && p <= stop; };
  // One marker outside is enough to move both. For a trace from 0 to 3000000, the default B at
  // 4000000 lies outside, so A goes to 1000000 and B to 2000000.
  if (inside(positionA) && inside(positionB)) return;
  positionA = int32_t(start + (stop - start) / 3);
  positionB = int32_t(start + (stop - start) * 2 / 3);
}

void ReestablishTraceDisplay(CKLFile* current, bool fromFile, const CTraceDisplaySettings* kept) {
  CTraceDisplaySettings record;
  if (current && fromFile) {
    record.LoadFromTraceFile(current);
  } else {
    // A kept record is applied as it is, without the range check that the defaults get.
    if (current && kept) {
      record = *kept;
    } else {
      record.Reset();
      record.KeepMarkersInside(current);
    }
    // Does nothing when there is no current trace; the defaults then still reach the plot.
    record.StoreToTraceFile(current);
  }
  record.ApplyToPlot(true);
}

void SendPlotMarkerInformation() {
  CSweeplotX* plot = GraphPlotWindow();
  // A plot without traces sends nothing.
  if (plot && plot->GetTraceCount() > 0) plot->SendMarkerInformation();
}

} // namespace kalviro
