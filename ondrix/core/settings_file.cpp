/*
 * Carries a measurement setup between the bound record and an INI file. Saving gathers the working
 * parameters, scan thresholds and pass/fail header, queues them as keys in one ProfileWriter and
 * ends with its Commit. Loading overlays the file's values on copies of those blocks, forces
 * numbers into the accepted ranges and writes the copies back. Refractive sections are looked for
 * first in the general section and then in one named after the wavelength, so the wavelength has
 * to be settled before that second read.
 */
#include "settings_file.h"

#include <cstdio>
#include <cstring>

#include "ini/private_profile.h"
#include "settings_file_io.h"
#include "thresholds.h"
#include "views.h"

namespace ondrix {
namespace {

constexpr const char* kSetting = "Setting";
constexpr const char* kCheck = "Trace_Check_Parameter";
constexpr uint32_t kMaxRange = 500000000;
constexpr int kTextSize = 100;  // texts are read with at most 99 characters

// The result is unsigned, so a negative number shows up as a very large one. Callers cast back to
// int32_t where the sign matters, or let an upper bound reject it.
uint32_t ReadInt(const char* section, const char* key, int32_t def, const char* path) {
  return ini::GetPrivateProfileInt(section, key, def, path);
}

// Matches a case-sensitive substring, not the whole value. The default is what gets searched when
// the key is missing, so callers pass one that does not contain the word.
bool TextContains(const char* section, const char* key, const char* def, const char* word,
                  const char* path) {
  char text[kTextSize];
  ini::GetPrivateProfileString(section, key, def, text, sizeof text, path);
  return std::strstr(text, word) != nullptr;
}

// Codes from 272 up share one text, which is why they are tested before the switch. LoadSettings
// looks only for "refresh" and turns every other text into mode 16.
const char* MeasureModeText(uint16_t mode) {
  if (mode >= 272) return "refresh";
  switch (mode) {
    case 10: return "2kHz";
    case 11: return "PowerMeter";
    case 12: return "Pulsegenerator";
    case 13: return "CW_Mode";
    case 14: return "reflectance";
    case 15: return "TDR";
    default: return "averaging";
  }
}

// The default branch also serves code 1, the value LoadSettings assigns when it finds none of the
// other three words.
const char* OptimizationText(uint8_t code) {
  switch (code) {
    case 2: return "resolution";
    case 3: return "dynamic";
    case 4: return "linearity";
    default: return "standard";
  }
}

// For i = 2 and "Start_index" the key becomes Refractive_info2_Start_index. Reader and writer both
// build their keys here, so the spelling cannot drift apart.
void SectionKey(char* out, size_t size, int i, const char* what) {
  std::snprintf(out, size, "Refractive_info%d_%s", i, what);
}

// Stops at the first start index above 65534, the end marker, or after kMaxSections entries when
// the list is full and carries no marker.
void WriteSections(ProfileWriter& w, const char* section, const ParameterBlock& p) {
  char key[64];
  for (int i = 0; i < kMaxSections && p.Sections[i].StartIndex <= 65534; ++i) {
    const RefractiveSection& s = p.Sections[i];
    SectionKey(key, sizeof key, i, "Start_index");
    w.Unsigned(section, key, s.StartIndex);
    SectionKey(key, sizeof key, i, "Start_position");
    w.Signed(section, key, s.StartPosition);
    SectionKey(key, sizeof key, i, "Refractive_index");
    w.Signed(section, key, static_cast<int32_t>(s.RefrIndex));
    SectionKey(key, sizeof key, i, "Scatter_coefficient");
    // A zero coefficient is written as 48400, the same number ReadSections assumes for a missing
    // key in the earlier layout.
    w.Signed(section, key, s.ScatterCoeff ? static_cast<int32_t>(s.ScatterCoeff) : 48400);
    SectionKey(key, sizeof key, i, "Sample_distance");
    w.Signed(section, key, static_cast<int32_t>(s.SampleDistance));
  }
}

// The layouts differ in how gaps are filled. kEarlier has fixed defaults and ends the list at an
// unacceptable section; kPerWavelength reads 0 as "not given" and keeps what the block already
// holds.
enum class Layout { kEarlier, kPerWavelength };

// Reads the refractive sections of one INI section into w. The list ends at the first missing
// start index or one that repeats the previous; a list that ends before its first section, or
// (earlier layout) a section outside the setting's range, marks the read invalid.
void ReadSections(const char* section, Layout layout, ParameterBlock& w, bool& valid,
                  const char* path) {
  char key[64];
  for (int i = 0; i < kMaxSections; ++i) {
    RefractiveSection& s = w.Sections[i];
    SectionKey(key, sizeof key, i, "Start_index");
    // The default of 65535 lies above the last usable index, so a missing key ends the list just
    // like a stored end marker.
    uint32_t index = ReadInt(section, key, 65535, path);
    // The i > 0 test comes first because section 0 has no predecessor to compare with.
    if (i > 0 && index == w.Sections[i - 1].StartIndex) index = kSectionEnd;
    if (index > 65534) {
      // A setting must keep at least one section, so section 0 is restored to index 0 and the list
      // closed behind it. Its refractive index, scatter coefficient and distance stay as they were
      // in the block.
      if (i == 0) {
        w.Sections[0].StartIndex = 0;
        w.Sections[1].StartIndex = kSectionEnd;
        valid = false;
      } else {
        s.StartIndex = kSectionEnd;
      }
      s.StartPosition = 0;
      return;
    }
    s.StartIndex = static_cast<uint16_t>(index);
    SectionKey(key, sizeof key, i, "Start_position");
    int32_t position;
    uint32_t refr, scatter, distance;
    if (layout == Layout::kEarlier) {
      position = static_cast<int32_t>(ReadInt(section, key, 0, path));
      SectionKey(key, sizeof key, i, "Refractive_index");
      refr = ReadInt(section, key, 147110, path);
      SectionKey(key, sizeof key, i, "Scatter_coefficient");
      scatter = ReadInt(section, key, 48400, path);
      SectionKey(key, sizeof key, i, "Sample_distance");
      distance = ReadInt(section, key, 4528621, path);
      // The position must lie inside the range already loaded into w, so the start and stop values
      // have to be set before this runs. With a range of 0 to 32000000, a section at 40000000 is
      // refused.
      bool acceptable = position >= 0 && position >= w.StartValue && position <= w.StopValue &&
                        refr >= 100000 && refr <= 200000 && scatter >= 20000 && scatter <= 80000;
      if (!acceptable) {
        // The list ends before the unusable section.
        valid = false;
        if (i == 0) {
          s.StartIndex = 0;
          w.Sections[1].StartIndex = kSectionEnd;
        } else {
          s.StartIndex = kSectionEnd;
        }
        s.StartPosition = 0;
        return;
      }
    } else {
      position = static_cast<int32_t>(ReadInt(section, key, 0, path));
      SectionKey(key, sizeof key, i, "Refractive_index");
      refr = ReadInt(section, key, 0, path);
      // The fallback comes before the range check, so a kept value is checked too: a file value of
      // 0 with 146800 in the block gives 146800, and 0 with 0 gives 145800.
      if (refr == 0) refr = s.RefrIndex;
      if (refr < 100000 || refr > 200000) refr = 145800;
      SectionKey(key, sizeof key, i, "Scatter_coefficient");
      scatter = ReadInt(section, key, 0, path);
      if (scatter == 0) scatter = s.ScatterCoeff;
      SectionKey(key, sizeof key, i, "Sample_distance");
      distance = ReadInt(section, key, 0, path);
      if (distance == 0) distance = s.SampleDistance;
    }
    // The fields are stored only after the checks, so a refused section never leaves its index,
    // coefficient or distance in the block.
    s.StartPosition = position;
    s.RefrIndex = refr;
    s.ScatterCoeff = scatter;
    s.SampleDistance = distance;
  }
}

}  // namespace

int16_t CSettingsFile::SaveSettings(const char* path) {
  CParamObj params;
  ParameterBlock w;
  params.GetWorkingParameters(&w);
  const ScanTraceInfo s = *params.GetAnalysisSection();
  PassFailHeader h;
  CPassFailObj().GetTestParameters(&h);

  ProfileWriter out(path);
  out.Unsigned(kSetting, "Start_value", static_cast<uint32_t>(w.StartValue));
  out.Unsigned(kSetting, "Stop_value", static_cast<uint32_t>(w.StopValue));
  out.Unsigned(kSetting, "Pulse_width", w.PulseWidth);
  out.Unsigned(kSetting, "Wave_length", w.WaveLength);
  out.Unsigned(kSetting, "Data_Points", w.MaxSamples);
  out.Unsigned(kSetting, "Averaging_period", w.AverageTime);
  out.Text(kSetting, "Measurement_state", MeasureModeText(w.MeasureMode));
  out.Text(kSetting, "Auto_measurement", w.AutoMeas == 1 ? "manual" : "auto");
  out.Text(kSetting, "Optimization", OptimizationText(w.Optimization));
  // Stored at a tenth of the internal value, which LoadSettings multiplies by 10 again: 45000 is
  // written as 4500.
  out.Signed(kSetting, "Threshold_Reflective_Events",
             static_cast<uint16_t>(s.ReflectThreshold / 10));
  out.Signed(kSetting, "Threshold_Non_Reflective_Events", static_cast<uint16_t>(s.NonReflThreshold));
  out.Signed(kSetting, "Threshold_Front_Connector", static_cast<uint16_t>(s.FCThreshold) / 10);
  out.Signed(kSetting, "Fiber_Break_Threshold", static_cast<uint16_t>(s.EndThreshold));

  char section[32];
  // The wavelength is part of the section name, for example RefractiveInfo_1550. LoadSettings
  // builds the same name from the wavelength it has accepted.
  std::snprintf(section, sizeof section, "RefractiveInfo_%u", w.WaveLength);
  out.Section(section, "");
  WriteSections(out, section, w);

  out.Section(kCheck, nullptr);
  // Only element 2 of each limit set travels in the file. Loading puts it back there and leaves
  // the other elements of the set alone.
  out.Unsigned(kCheck, "Limit_Non_Reflective_Events", h.NonReflectiveLimits.Values[2]);
  out.Unsigned(kCheck, "Limit_Reflective_Events", h.ReflectanceLimits.Values[2]);
  out.Unsigned(kCheck, "Limit_Connector_Loss", h.ConnectorLimits.Values[2]);
  out.Unsigned(kCheck, "Limit_Link_Length", h.LinkLength);
  out.Signed(kCheck, "Limit_Link_Deviation", static_cast<int32_t>(h.LinkTolerance));
  out.Signed(kCheck, "Limit_Total_Link_Loss", static_cast<int32_t>(h.LossLimits[2]));
  out.Unsigned(kCheck, "Limit_Attenuation", h.AttenuationLimits.Values[2]);
  out.Unsigned(kCheck, "Find_New_Events", (h.OptionBits & pf::kFindNewEvents) ? 1 : 0);
  out.Unsigned(kCheck, "Sort_PassFailTable_For", (h.TestBits & pf::kSortByPosition) ? 1 : 0);
  return out.Commit();
}

int16_t CSettingsFile::LoadSettings(const char* path) {
  CParamObj params;
  ParameterBlock w;
  params.GetWorkingParameters(&w);
  ScanTraceInfo s = *params.GetAnalysisSection();
  // Turns false when a range value had to be replaced or a section list was unusable. It steers
  // the section reads and the return value; the remaining settings are stored either way.
  bool valid = true;

  // Serves as the test for a usable file: the default of -1 makes a missing key negative, and the
  // return below happens before anything in the record has changed.
  int32_t start = static_cast<int32_t>(ReadInt(kSetting, "Start_value", -1, path));
  if (start < 0) return 1;
  if (start > static_cast<int32_t>(kMaxRange)) {
    start = 100000000;
    valid = false;
  }
  w.StartValue = start;
  uint32_t stop = ReadInt(kSetting, "Stop_value", 32000000, path);
  // The comparison is unsigned, so a negative stop value also lands above the limit and is
  // replaced.
  if (stop > kMaxRange) {
    stop = 400000000;
    valid = false;
  }
  w.StopValue = static_cast<int32_t>(stop);

  uint16_t pulse = static_cast<uint16_t>(ReadInt(kSetting, "Pulse_width", 1000, path));
  w.PulseWidth = pulse < 5 ? 5 : pulse > 20000 ? 20000 : pulse;
  uint16_t wave = static_cast<uint16_t>(ReadInt(kSetting, "Wave_length", 0, path));
  // A missing wavelength reads as 0 and becomes 1310, while 1700 becomes 1550. Values from 840 to
  // 1685 pass unchanged.
  w.WaveLength = wave < 840 ? 1310 : wave > 1685 ? 1550 : wave;
  uint16_t points = static_cast<uint16_t>(ReadInt(kSetting, "Data_Points", 16000, path));
  // Rounds up to one of three sizes, with 16000 as the ceiling: 5000 becomes 8000, and 4000 stays
  // 4000.
  w.MaxSamples = points > 8000 ? 16000 : points > 4000 ? 8000 : 4000;
  int16_t average = static_cast<int16_t>(ReadInt(kSetting, "Averaging_period", 0, path));
  w.AverageTime = average < 0 ? 0 : static_cast<uint16_t>(average);
  w.MeasureMode =
      TextContains(kSetting, "Measurement_state", "averaging", "refresh", path) ? 272 : 16;
  // The codes mirror SaveSettings, where 1 is written as "manual" and other values as "auto".
  w.AutoMeas = TextContains(kSetting, "Auto_measurement", "auto", "manual", path) ? 1 : 2;
  if (TextContains(kSetting, "Optimization", "standard", "resolution", path))
    w.Optimization = 2;
  else if (TextContains(kSetting, "Optimization", "standard", "dynamic", path))
    w.Optimization = 3;
  else if (TextContains(kSetting, "Optimization", "standard", "linearity", path))
    w.Optimization = 4;
  else
    w.Optimization = 1;

  uint16_t reflect = static_cast<uint16_t>(ReadInt(kSetting, "Threshold_Reflective_Events", 0, path));
  // 6000 is a special case that stores 0; other values are scaled up, so 4500 becomes 45000.
  s.ReflectThreshold = reflect == 6000 ? 0 : reflect * 10;
  s.NonReflThreshold =
      static_cast<uint16_t>(ReadInt(kSetting, "Threshold_Non_Reflective_Events", 0, path));
  s.FCThreshold =
      static_cast<uint16_t>(ReadInt(kSetting, "Threshold_Front_Connector", 3000, path)) * 10;
  s.EndThreshold = static_cast<int32_t>(ReadInt(kSetting, "Fiber_Break_Threshold", 0, path));
  *params.GetAnalysisSection() = s;

  // Close the list behind the first section before reading, so that sections of the previous setup
  // do not survive when the read below is skipped.
  w.Sections[1].StartIndex = kSectionEnd;
  w.Sections[2].StartIndex = kSectionEnd;
  if (valid) ReadSections(kSetting, Layout::kEarlier, w, valid, path);
  if (valid) {
    const RefractiveSection& s0 = w.Sections[0];
    // Derived from section 0 as just read, hence only after a valid read. The conversion drops the
    // fraction.
    params.GetHardwareSection()->SampleSpacing = static_cast<uint32_t>(
        double(s0.SampleDistance) * double(s0.RefrIndex) * 1000.0 / kSpeedOfLight);
  }

  // The refractive index and scatter coefficient belong to the wavelength: take those kept for
  // it, unless none are kept.
  ParameterBlock* work = &params.GetRecord()->WorkingParameters;
  // work points into the record, so after this call its sections are those SetWavelength has
  // swapped in for the new wavelength. The index -1 leaves the element's own wavelength untouched.
  if (w.WaveLength != work->WaveLength) params.SetWavelength(w.WaveLength, -1);
  if (work->Sections[0].RefrIndex) w.Sections[0].RefrIndex = work->Sections[0].RefrIndex;
  if (work->Sections[0].ScatterCoeff) w.Sections[0].ScatterCoeff = work->Sections[0].ScatterCoeff;

  char section[32];
  std::snprintf(section, sizeof section, "RefractiveInfo_%u", w.WaveLength);
  // A positive index for section 0 shows that the file has data for this wavelength. That read
  // then decides the return value, whatever the earlier checks found.
  if (static_cast<int32_t>(ReadInt(section, "Refractive_info0_Refractive_index", 0, path)) > 0) {
    valid = true;
    ReadSections(section, Layout::kPerWavelength, w, valid, path);
  }
  params.SetWorkingParameters(&w);

  CPassFailObj passFail;
  PassFailHeader h;
  passFail.GetTestParameters(&h);
  // An out-of-range limit becomes 0 instead of being clamped. For Limit_Reflective_Events, with a
  // range of 100 to 6500, both 50 and 7000 give 0, while a missing key gives 3000.
  auto limit = [&](const char* key, int32_t def, uint32_t max, uint32_t min = 0) {
    uint32_t v = ReadInt(kCheck, key, def, path);
    return v >= min && v <= max ? v : 0u;
  };
  h.NonReflectiveLimits.Values[2] =
      static_cast<uint16_t>(limit("Limit_Non_Reflective_Events", 500, 5000));
  h.ReflectanceLimits.Values[2] =
      static_cast<uint16_t>(limit("Limit_Reflective_Events", 3000, 6500, 100));
  h.ConnectorLimits.Values[2] = static_cast<uint16_t>(limit("Limit_Connector_Loss", 1000, 5000));
  h.LinkLength = limit("Limit_Link_Length", 0, kMaxRange);
  h.LinkTolerance = limit("Limit_Link_Deviation", 0, 50000000);
  h.LossLimits[2] = limit("Limit_Total_Link_Loss", 0, 50000);
  uint16_t attenuation = static_cast<uint16_t>(ReadInt(kCheck, "Limit_Attenuation", 0, path));
  h.AttenuationLimits.Values[2] = attenuation <= 5000 ? attenuation : 0;
  if (ReadInt(kCheck, "Find_New_Events", 0, path))
    h.OptionBits |= pf::kFindNewEvents;
  else
    h.OptionBits &= ~pf::kFindNewEvents;
  uint32_t sort = ReadInt(kCheck, "Sort_PassFailTable_For", 0, path);
  // Setting one sort bit clears the other so that the two stay exclusive. A number other than 0 or
  // 1 leaves both as they were.
  if (sort == 0) {
    h.TestBits = (h.TestBits | pf::kSortBySeverity) & ~pf::kSortByPosition;
  } else if (sort == 1) {
    h.TestBits = (h.TestBits | pf::kSortByPosition) & ~pf::kSortBySeverity;
  }
  // The last argument is keepRows: with 0, a changed header drops the stored result rows, which
  // were judged against the old limits.
  passFail.SetTestParameters(&h, -1, 0);

  params.SetWorkingParameters(&w);
  return valid ? 0 : 1;
}

}  // namespace ondrix
