// A trace with every part the own trace files carry, built in the record (no test framework,
// so the fuzz target can build its seeds with it too).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/handles.h"
#include "core/text_slots.h"
#include "ondrix.h"

namespace ondrix_test {

// Position of sample index i: one sample per metre from 0.
constexpr int32_t kSampleMetre = 1000;

// Fills a registered trace with samples, parameters, information, events, landmarks, thresholds,
// pass/fail data, text slots and display settings; every value survives a save and a load.
// False when the trace refuses one of them.
inline bool BuildOwnTrace(OTDRHANDLE h, uint32_t points = 4000) {
  std::vector<uint16_t> samples(points);
  for (uint32_t i = 0; i < points; ++i) samples[i] = static_cast<uint16_t>(5000 + (i * 7) % 30000);
  if (OTDRSetTrace(h, samples.data(), points) != 0) return false;
  OtdrParameters p{};
  p.StopValue = int32_t(points - 1) * kSampleMetre;
  p.RefrIndex = 146800;
  p.ScatterCoeff = 49000;
  p.PulseWidth = 100;
  p.WaveLength = 1550;
  p.AutoMeas = 1;
  p.Optimization = 2;
  p.MeasureMode = 16;
  p.ReflectThreshold = 40000;
  p.NonReflThreshold = 200;
  p.EndThreshold = 3000;
  if (OTDRSetParameters(h, &p) != 0) return false;

  ondrix::TraceRecord* r = ondrix::LookupHandle(h);
  ondrix::TraceElement& e = r->Element;
  e.Parameters.Sections[0].SampleDistance = 1000000;
  e.Parameters.Sections[1].StartIndex = ondrix::kSectionEnd;
  r->WorkingParameters = e.Parameters;
  ondrix::TraceInfoBlock& ti = e.Info;
  ti.TimeStamp = 1700000000;
  std::strcpy(ti.FileName, "own.sor");
  std::strcpy(ti.Comments[0], "Cable 7");
  std::strcpy(ti.Comments[1], "Fiber 12");
  std::strcpy(ti.Comments[2], "Exchange");
  std::strcpy(ti.Comments[3], "Cabinet");
  std::strcpy(ti.Comments[4], "Ann");
  std::strcpy(ti.Instrument, "OTDR 9");
  std::strcpy(ti.SerialNumber, "SN123");
  std::strcpy(ti.ModuleType, "MOD-A");
  std::strcpy(ti.ModuleNumber, "M77");
  std::strcpy(ti.FirmwareRev, "2.31");
  std::strcpy(ti.BoardRev, "B4");
  std::strcpy(ti.CalDate, "2024-01-31");
  e.Hardware.HwWavelength = 15500;
  e.Hardware.HwAverages = 60;
  e.Hardware.NoiseFloor = 1200;
  e.Hardware.SampleSpacing = 9793;
  e.Hardware.HwField12 = 16;
  e.Options.ViewMode = 2;
  e.Options.InstrumentKind = 3;
  e.Display.MarkerA = 100;
  e.Display.MarkerB = 900;
  e.Display.ZoomC = ondrix::ZoomState{2000000, 20000, 6, 3};
  e.DataPoints.HorizontalOffset = 1000000;
  e.Scan.StartLevelWord = 0x12345;

  // Events at whole samples, so that positions and indexes agree.
  const int32_t index[4] = {0, 800, 1700, 3000};
  const uint32_t codes[4] = {5, 2, 5, 7};
  for (int i = 0; i < 4; ++i) {
    ondrix::EventRecord& ev = e.Events[i];
    ev.SampleIndex = index[i];
    ev.Position = index[i] * kSampleMetre;
    ev.Code = codes[i];
    ev.Attenuation = static_cast<int16_t>(180 + i);
    ev.InsertionLoss = static_cast<int16_t>(150 * i);
    ev.CumulativeLoss = 300 * i;
    ev.Reflectance = codes[i] == 5 ? 45000 + i : 0;
    ev.Flags = 0x20 | (i == 1 ? 0x80 | 0x400 : 0) | (i == 2 ? 0x1000 | 0x100 : 0);
    for (int k = 0; k < 3; ++k) ev.ReflMarkers[k] = index[i] + k;
    for (int k = 0; k < 4; ++k) ev.SpliceMarkers[k] = index[i] + 2 * k;
    ev.Thresholds[0].Values[0] = static_cast<uint16_t>(11 * (i + 1));
  }
  std::strcpy(e.Events[2].SpliceBox, "Box 4");
  e.DataPoints.NumberOfEvents = 4;
  e.Scan.EndToEndLoss = 4321;
  e.Scan.ReturnLoss = 32000;

  // An event comment and a free landmark at a position that survives the 100 ps time unit.
  ondrix::LandmarkRecord& l0 = e.Landmarks[0];
  l0.Position = e.Events[1].Position;
  std::strcpy(l0.Text, "Splice");
  l0.LinkedEvent = 1;
  std::memcpy(l0.LandmarkCode, "SP", 2);
  ondrix::LandmarkRecord& l1 = e.Landmarks[1];
  int32_t pos = 2500000;
  for (;; ++pos) {
    double t = static_cast<int32_t>(146800.0 * (pos * 100.0) / 299792458.0);
    if (static_cast<int32_t>(t * 299792458.0 / 100.0 / 146800.0 + 0.5) == pos) break;
  }
  l1.Position = pos;
  std::strcpy(l1.Text, "Manhole");
  l1.LinkedEvent = -1;
  l1.LandmarkValue1 = 12345678;
  l1.LandmarkValue2 = 7654321;
  std::memcpy(l1.LandmarkCode, "MH", 2);
  e.DataPoints.NumberOfLandmarks = 2;

  for (int k = 0; k < 5; ++k)
    for (int v = 0; v < 4; ++v) e.Thresholds.Sets[k].Values[v] = static_cast<uint16_t>(100 * k + v);
  e.PassFail.Header.TestBits = 0x7;
  e.PassFail.Header.LinkLength = 3000000;
  e.PassFail.Rows[0].Word0 = 2;
  e.PassFail.Rows[0].Long0 = 99;
  e.PassFail.RowCount = 1;
  if (ondrix::SetTextSlot(r, 2, "route north") < 0) return false;
  e.FileMakerCode = 0;
  e.AnalysisOriginCode = 7;
  return true;
}

}  // namespace ondrix_test
