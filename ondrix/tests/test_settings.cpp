// Measurement settings files: writing, reading back, the read rules and the exports around them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "core/handles.h"
#include "core/settings_file.h"
#include "core/views.h"
#include "ondrix.h"
#include "test_rename_counter.h"

namespace ondrix {
namespace {

// Binary mode keeps the line ends as they are on disk, since the tests compare "\r\n" literally. A
// file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives a test its own temporary folder, a path in it where no file exists yet, and a fresh trace.
// Load and Save go straight to CSettingsFile and return its 0 or 1; the tests of the exports call
// the OTDR functions instead and get their error codes.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/ondrix_settings_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/a.set";
    h = NewTrace(&record);
  }
  void TearDown() override {
    OTDRFreeAll();
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // Opens one more trace and hands out its record. The caller need not release it, because
  // TearDown frees the handles together; the pointer must not be used after that.
  static OTDRHANDLE NewTrace(TraceRecord** out) {
    int16_t error;
    OTDRHANDLE handle = OTDRInitLib(&error);
    *out = LookupHandle(handle);
    return handle;
  }
  void Write(const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  int16_t Load(TraceRecord* r) {
    // CSettingsFile is not told which record to work on; the binding makes `r` the current one. It
    // has to stay in scope until the call has returned.
    CDataObj bind(r);
    return CSettingsFile().LoadSettings(path.c_str());
  }
  int16_t Save(TraceRecord* r) {
    CDataObj bind(r);
    return CSettingsFile().SaveSettings(path.c_str());
  }

  std::string dir, path;
  OTDRHANDLE h = 0;
  TraceRecord* record = nullptr;
};

// A minimal valid file of the per-wavelength layout, with one key replaced or added.
std::string SettingsText(const std::map<std::string, std::string>& over) {
  // The keys come out in the map's sorted order, not in the order a caller lists them. An override
  // with the value "<missing>" takes a default key out of the file.
  std::map<std::string, std::string> keys = {
      {"Start_value", "0"}, {"Stop_value", "10000000"}, {"Wave_length", "1310"}};
  for (const auto& [k, v] : over) keys[k] = v;
  std::string text = "[Setting]\r\n";
  for (const auto& [k, v] : keys)
    if (v != "<missing>") text += k + "=" + v + "\r\n";
  // These lines end in "\n" alone while those above end in "\r\n", so the reader has to accept
  // both. The section belongs to 1310 nm whatever Wave_length says, so a case that changes the
  // wavelength has no section to match it.
  text += "[RefractiveInfo_1310]\nRefractive_info0_Start_index=0\nRefractive_info0_Refractive_index=146800\n"
          "Refractive_info0_Sample_distance=2000000\n";
  return text;
}

// Saves a filled record, checks the text of selected lines, then loads the file into a second
// record and compares the fields. The text holds other units and words than the record: a
// reflective threshold of 2500 is written as 250, AutoMeas 1 as "manual" and Optimization 3 as
// "dynamic".
TEST_F(Settings, WrittenSettingsReadBack) {
  ParameterBlock& w = record->WorkingParameters;
  w.StartValue = 0;
  w.StopValue = 20000000;
  w.PulseWidth = 100;
  w.WaveLength = 1550;
  w.MaxSamples = 8000;
  w.AverageTime = 30;
  w.MeasureMode = 272;
  w.AutoMeas = 1;
  w.Optimization = 3;
  // The scatter coefficient is left 0 on purpose: the file gets 48400 in its place, and so does
  // the record that reads it.
  w.Sections[0] = RefractiveSection{0, 0, 146800, 0, 2000000};
  w.Sections[1] = RefractiveSection{5000, 10000000, 147000, 50000, 2000000};
  // The end mark closes the list, so the position 12345 behind it must not reach the file; the
  // loaded record has 0 there.
  w.Sections[2] = RefractiveSection{kSectionEnd, 12345, 0, 0, 0};
  record->Element.Scan.ReflectThreshold = 2500;
  record->Element.Scan.NonReflThreshold = 150;
  record->Element.Scan.FCThreshold = 30000;
  record->Element.Scan.EndThreshold = 5000;
  PassFailHeader& hd = record->Element.PassFail.Header;
  hd.NonReflectiveLimits.Values[2] = 400;
  hd.ReflectanceLimits.Values[2] = 3500;
  hd.ConnectorLimits.Values[2] = 800;
  hd.LinkLength = 20000000;
  hd.LinkTolerance = 20000;
  hd.LossLimits[2] = 12000;
  hd.AttenuationLimits.Values[2] = 350;
  // These two bit fields become keys of their own: 0x10 is written as Find_New_Events=1 and
  // 0x20000000 as Sort_PassFailTable_For=1.
  hd.OptionBits = 0x10;
  hd.TestBits = 0x20000000;
  ASSERT_EQ(Save(record), 0);

  std::string text = ReadAll(path);
  for (const char* line : {"[Setting]\r\nStart_value=0\r\nStop_value=20000000\r\n",
                           "Measurement_state=refresh\r\n", "Auto_measurement=manual\r\n",
                           "Optimization=dynamic\r\n", "Threshold_Reflective_Events=250\r\n",
                           "Threshold_Front_Connector=3000\r\n", "[RefractiveInfo_1550]\r\n",
                           "Refractive_info0_Scatter_coefficient=48400\r\n",
                           "Refractive_info1_Start_index=5000\r\n", "Sort_PassFailTable_For=1\r\n",
                           "Find_New_Events=1\r\n", "Limit_Link_Length=20000000\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find("Refractive_info2"), std::string::npos);

  TraceRecord* other;
  NewTrace(&other);
  // The target starts with the other sort bit set. Loading has to replace the field: merely adding
  // the new bit would give 0x30000000 instead of 0x20000000.
  other->Element.PassFail.Header.TestBits = 0x10000000;
  ASSERT_EQ(Load(other), 0);
  const ParameterBlock& r = other->WorkingParameters;
  EXPECT_EQ(r.StartValue, 0);
  EXPECT_EQ(r.StopValue, 20000000);
  EXPECT_EQ(r.PulseWidth, 100);
  EXPECT_EQ(r.WaveLength, 1550);
  EXPECT_EQ(r.MaxSamples, 8000);
  EXPECT_EQ(r.AverageTime, 30);
  EXPECT_EQ(r.MeasureMode, 272);
  EXPECT_EQ(r.AutoMeas, 1);
  EXPECT_EQ(r.Optimization, 3);
  RefractiveSection s0{0, 0, 146800, 48400, 2000000};
  EXPECT_EQ(std::memcmp(&r.Sections[0], &s0, sizeof s0), 0);
  EXPECT_EQ(std::memcmp(&r.Sections[1], &w.Sections[1], sizeof s0), 0);
  EXPECT_EQ(r.Sections[2].StartIndex, kSectionEnd);
  EXPECT_EQ(r.Sections[2].StartPosition, 0);
  const ScanTraceInfo& s = other->Element.Scan;
  EXPECT_EQ(s.ReflectThreshold, 2500);
  EXPECT_EQ(s.NonReflThreshold, 150);
  EXPECT_EQ(s.FCThreshold, 30000);
  EXPECT_EQ(s.EndThreshold, 5000);
  const PassFailHeader& o = other->Element.PassFail.Header;
  EXPECT_EQ(o.NonReflectiveLimits.Values[2], 400);
  EXPECT_EQ(o.ReflectanceLimits.Values[2], 3500);
  EXPECT_EQ(o.ConnectorLimits.Values[2], 800);
  EXPECT_EQ(o.LinkLength, 20000000u);
  EXPECT_EQ(o.LinkTolerance, 20000u);
  EXPECT_EQ(o.LossLimits[2], 12000u);
  EXPECT_EQ(o.AttenuationLimits.Values[2], 350);
  EXPECT_EQ(o.OptionBits, 0x10u);
  EXPECT_EQ(o.TestBits, 0x20000000u);
  // The element's own block is left to the caller.
  EXPECT_EQ(other->Element.Parameters.StopValue, 0);
}

// Puts one key at a time into an otherwise valid file and checks the field it ends up in. The
// getters widen to int64_t so that fields of different types fit one table.
TEST_F(Settings, SettingKeysFollowTheReadRules) {
  using Get = std::function<int64_t(const TraceRecord&)>;
  Get maxSamples = [](const TraceRecord& r) { return r.WorkingParameters.MaxSamples; };
  Get wave = [](const TraceRecord& r) { return r.WorkingParameters.WaveLength; };
  Get pulse = [](const TraceRecord& r) { return r.WorkingParameters.PulseWidth; };
  Get average = [](const TraceRecord& r) { return r.WorkingParameters.AverageTime; };
  Get mode = [](const TraceRecord& r) { return r.WorkingParameters.MeasureMode; };
  Get autoMeas = [](const TraceRecord& r) { return r.WorkingParameters.AutoMeas; };
  Get optimization = [](const TraceRecord& r) { return r.WorkingParameters.Optimization; };
  Get reflect = [](const TraceRecord& r) { return r.Element.Scan.ReflectThreshold; };
  Get nonRefl = [](const TraceRecord& r) { return r.Element.Scan.NonReflThreshold; };
  Get fc = [](const TraceRecord& r) { return r.Element.Scan.FCThreshold; };
  Get stop = [](const TraceRecord& r) { return r.WorkingParameters.StopValue; };
  // The rules differ by key. Pulse widths are clamped to 5 and 20000, and a wavelength outside the
  // range becomes 1310 or 1550 depending on the side. 5000 points go up to 8000, but 64000 falls
  // back to 16000, the value for a missing key. Reflective thresholds are stored times ten, so 250
  // gives 2500, and 6000 is refused as 0. The non-reflective 70000 is cut to 16 bits and leaves
  // 4464.
  struct Case { const char* key; const char* value; Get get; int64_t expected; } cases[] = {
      {"Data_Points", "5000", maxSamples, 8000},
      {"Data_Points", "64000", maxSamples, 16000},
      {"Data_Points", "4000", maxSamples, 4000},
      {"Data_Points", "<missing>", maxSamples, 16000},
      {"Wave_length", "1700", wave, 1550},
      {"Wave_length", "839", wave, 1310},
      {"Wave_length", "1625", wave, 1625},
      {"Pulse_width", "3", pulse, 5},
      {"Pulse_width", "20001", pulse, 20000},
      {"Pulse_width", "<missing>", pulse, 1000},
      {"Averaging_period", "-5", average, 0},
      {"Averaging_period", "180", average, 180},
      {"Measurement_state", "slow refresh", mode, 272},
      {"Measurement_state", "TDR", mode, 16},
      {"Auto_measurement", "manual", autoMeas, 1},
      {"Auto_measurement", "<missing>", autoMeas, 2},
      {"Optimization", "best resolution", optimization, 2},
      {"Optimization", "dynamic range", optimization, 3},
      {"Optimization", "linearity", optimization, 4},
      {"Optimization", "fast", optimization, 1},
      {"Threshold_Reflective_Events", "6000", reflect, 0},
      {"Threshold_Reflective_Events", "250", reflect, 2500},
      {"Threshold_Non_Reflective_Events", "70000", nonRefl, 70000 - 65536},
      {"Threshold_Front_Connector", "<missing>", fc, 30000},
      {"Stop_value", "<missing>", stop, 32000000},
      {"Stop_value", "-1", stop, 400000000},
  };
  for (const auto& c : cases) {
    // A new record per case, so that a value stored by an earlier row cannot make a later one
    // pass.
    TraceRecord* r;
    NewTrace(&r);
    Write(SettingsText({{c.key, c.value}}));
    // The result is not checked: a row such as Wave_length=1625 finds no refractive section for
    // its wavelength, yet its key must still have been read.
    Load(r);
    EXPECT_EQ(c.get(*r), c.expected) << c.key << "=" << c.value;
  }
}

// A load that finds no usable Start_value has to return 1 before it stores anything. The cases are
// an absent file, a negative start, and the key in a section other than [Setting].
TEST_F(Settings, MissingOrNegativeStartChangesNothing) {
  record->WorkingParameters.StopValue = 777;
  record->Element.Scan.FCThreshold = 55;
  // A byte copy taken after the marker values 777 and 55 are set. The three failed loads run on
  // the same record and are compared with it once at the end, so a change by one of them shows.
  TraceRecord before = *record;
  EXPECT_EQ(Load(record), 1);  // no file
  Write(SettingsText({{"Start_value", "-5"}}));
  EXPECT_EQ(Load(record), 1);
  Write("[Other]\r\nStart_value=0\r\n");
  EXPECT_EQ(Load(record), 1);
  EXPECT_EQ(std::memcmp(&before, record, sizeof before), 0);
}

// A result of 1 does not mean an untouched record. Without a wavelength section the load fails,
// but 600000000 has already been replaced by 100000000 for the start and 400000000 for the stop.
// With the section the same start is repaired and the load succeeds.
TEST_F(Settings, OutOfRangeRangeIsRepairedOnlyByAWavelengthSection) {
  Write("[Setting]\r\nStart_value=600000000\r\nStop_value=600000000\r\nWave_length=1310\r\n");
  EXPECT_EQ(Load(record), 1);
  EXPECT_EQ(record->WorkingParameters.StartValue, 100000000);
  EXPECT_EQ(record->WorkingParameters.StopValue, 400000000);
  Write(SettingsText({{"Start_value", "600000000"}}));
  EXPECT_EQ(Load(record), 0);
  EXPECT_EQ(record->WorkingParameters.StartValue, 100000000);
}

TEST_F(Settings, WavelengthSectionWithoutStartIndex) {
  Write("[Setting]\r\nStart_value=0\r\nWave_length=1310\r\n"
        "[RefractiveInfo_1310]\r\nRefractive_info0_Refractive_index=146000\r\n");
  // The stale start index shows that the load itself writes the end mark. A section without its
  // Start_index key counts as no section: entry 0 starts at 0, the list ends behind it and the
  // result is 1.
  record->WorkingParameters.Sections[1].StartIndex = 7;
  EXPECT_EQ(Load(record), 1);
  EXPECT_EQ(record->WorkingParameters.Sections[0].StartIndex, 0);
  EXPECT_EQ(record->WorkingParameters.Sections[1].StartIndex, kSectionEnd);
}

TEST_F(Settings, WavelengthSectionValues) {
  record->WorkingParameters.WaveLength = 1310;
  // Values already in the record, to tell a kept value from a default. The file names neither
  // scatter coefficient nor sample distance for section 0, so 50000 and 3000000 must survive,
  // while the index 250000 is replaced by 145800.
  record->WorkingParameters.Sections[0] = RefractiveSection{0, 0, 147000, 50000, 3000000};
  Write("[Setting]\r\nStart_value=0\r\nWave_length=1310\r\n[RefractiveInfo_1310]\r\n"
        "Refractive_info0_Start_index=0\r\nRefractive_info0_Refractive_index=250000\r\n"
        "Refractive_info1_Start_index=100\r\nRefractive_info1_Refractive_index=146000\r\n"
        "Refractive_info1_Start_position=-3\r\nRefractive_info2_Start_index=100\r\n");
  // The repeated start index 100 ends the list without failing the load: start indices have to
  // rise from one section to the next.
  EXPECT_EQ(Load(record), 0);
  const RefractiveSection* s = record->WorkingParameters.Sections;
  EXPECT_EQ(s[0].RefrIndex, 145800u);      // out of range
  EXPECT_EQ(s[0].ScatterCoeff, 50000u);    // 0 keeps the value
  EXPECT_EQ(s[0].SampleDistance, 3000000u);
  EXPECT_EQ(s[1].StartIndex, 100);
  EXPECT_EQ(s[1].StartPosition, -3);
  EXPECT_EQ(s[2].StartIndex, kSectionEnd);  // repeats the previous start index
}

TEST_F(Settings, EarlierLayoutSectionsInTheSettingSection) {
  // In this layout the refractive keys stand in [Setting] itself, with no section named after the
  // wavelength. A missing refractive index becomes 147110 here and a missing scatter coefficient
  // 48400.
  std::string head = "[Setting]\r\nStart_value=0\r\nStop_value=10000000\r\nWave_length=1310\r\n"
                     "Refractive_info0_Start_index=0\r\nRefractive_info0_Sample_distance=2000000\r\n";
  Write(head);
  EXPECT_EQ(Load(record), 0);
  const RefractiveSection& s0 = record->WorkingParameters.Sections[0];
  EXPECT_EQ(s0.RefrIndex, 147110u);
  EXPECT_EQ(s0.ScatterCoeff, 48400u);
  EXPECT_EQ(record->WorkingParameters.Sections[1].StartIndex, kSectionEnd);
  // The spacing is derived from distance and refractive index once the sections are accepted: 2 m
  // at 1.47110 gives 981412, with the fraction cut off.
  EXPECT_EQ(record->Element.Hardware.SampleSpacing,
            uint32_t(2000000.0 * 147110 * 1000 / 299792458.0));

  TraceRecord* r;
  NewTrace(&r);
  // An index of 99999 in the second section fails the load. The list is closed before that
  // section, and the spacing stays 0 because it is not derived after a failure.
  Write(head + "Refractive_info1_Start_index=10\r\nRefractive_info1_Refractive_index=99999\r\n");
  EXPECT_EQ(Load(r), 1);
  EXPECT_EQ(r->WorkingParameters.Sections[1].StartIndex, kSectionEnd);
  EXPECT_EQ(r->Element.Hardware.SampleSpacing, 0u);
}

TEST_F(Settings, CheckParameterKeysFollowTheReadRules) {
  using Get = std::function<int64_t(const PassFailHeader&)>;
  Get nonRefl = [](const PassFailHeader& h) { return h.NonReflectiveLimits.Values[2]; };
  Get refl = [](const PassFailHeader& h) { return h.ReflectanceLimits.Values[2]; };
  Get conn = [](const PassFailHeader& h) { return h.ConnectorLimits.Values[2]; };
  Get length = [](const PassFailHeader& h) { return h.LinkLength; };
  Get deviation = [](const PassFailHeader& h) { return h.LinkTolerance; };
  Get loss = [](const PassFailHeader& h) { return h.LossLimits[2]; };
  Get atten = [](const PassFailHeader& h) { return h.AttenuationLimits.Values[2]; };
  // The sort choice is a two-bit field at bit 28 that holds the file's value plus one: 0, 1 and 2
  // give 0x10000000, 0x20000000 and 0x30000000.
  Get sortBits = [](const PassFailHeader& h) { return h.TestBits & 0x30000000; };
  Get find = [](const PassFailHeader& h) { return h.OptionBits; };
  // A missing limit gets a default such as 500 or 3000, but a value out of range becomes 0, not
  // the nearest bound. The bounds themselves are accepted: 5000 stays and 5001 gives 0, and for
  // reflective events 100 stays and 99 gives 0.
  struct Case { const char* key; const char* value; Get get; int64_t expected; } cases[] = {
      {"Limit_Non_Reflective_Events", "<missing>", nonRefl, 500},
      {"Limit_Non_Reflective_Events", "5000", nonRefl, 5000},
      {"Limit_Non_Reflective_Events", "5001", nonRefl, 0},
      {"Limit_Reflective_Events", "<missing>", refl, 3000},
      {"Limit_Reflective_Events", "99", refl, 0},
      {"Limit_Reflective_Events", "100", refl, 100},
      {"Limit_Reflective_Events", "6501", refl, 0},
      {"Limit_Connector_Loss", "<missing>", conn, 1000},
      {"Limit_Connector_Loss", "-1", conn, 0},
      {"Limit_Link_Length", "500000000", length, 500000000},
      {"Limit_Link_Length", "500000001", length, 0},
      {"Limit_Link_Deviation", "50000001", deviation, 0},
      {"Limit_Link_Deviation", "-5", deviation, 0},
      {"Limit_Total_Link_Loss", "50000", loss, 50000},
      {"Limit_Total_Link_Loss", "50001", loss, 0},
      {"Limit_Attenuation", "5001", atten, 0},
      {"Limit_Attenuation", "300", atten, 300},
      {"Sort_PassFailTable_For", "0", sortBits, 0x10000000},
      {"Sort_PassFailTable_For", "1", sortBits, 0x20000000},
      {"Sort_PassFailTable_For", "2", sortBits, 0x30000000},
      {"Find_New_Events", "3", find, 0x10},
      {"Find_New_Events", "0", find, 0},
  };
  for (const auto& c : cases) {
    TraceRecord* r;
    NewTrace(&r);
    // Both fields start with their bits set, so that Sort 0 and Find 0 can pass only if the load
    // clears what was there.
    r->Element.PassFail.Header.TestBits = 0x30000000;
    r->Element.PassFail.Header.OptionBits = 0x10;
    std::string text = SettingsText({});
    // For "<missing>" the whole [Trace_Check_Parameter] section is left out, and the defaults have
    // to apply then too.
    if (std::string(c.value) != "<missing>")
      text += std::string("[Trace_Check_Parameter]\r\n") + c.key + "=" + c.value + "\r\n";
    Write(text);
    Load(r);
    EXPECT_EQ(c.get(r->Element.PassFail.Header), c.expected) << c.key << "=" << c.value;
  }
}

// Stored pass/fail rows were judged by the old limits, so a load that changes a limit empties
// them. The file has no limits of its own; the first load brings in the defaults, and the second
// finds the same values and leaves the rows.
TEST_F(Settings, ChangedLimitsDropTheStoredRows) {
  Write(SettingsText({}));
  record->Element.PassFail.RowCount = 3;
  ASSERT_EQ(Load(record), 0);
  EXPECT_EQ(record->Element.PassFail.RowCount, 0);
  record->Element.PassFail.RowCount = 3;
  ASSERT_EQ(Load(record), 0);  // same limits again: the rows stay
  EXPECT_EQ(record->Element.PassFail.RowCount, 3);
}

TEST_F(Settings, RewriteKeepsForeignKeysAndReplacesItsOwnSections) {
  // Start_value must be replaced at its place, with the foreign key before it and the comment line
  // kept. The wavelength and check sections are rewritten as a whole, so section 3 and Old_key,
  // which the record does not have, must vanish.
  Write("; kept\r\n[Setting]\r\nRefractive_info0_Start_index=0\r\nStart_value=9\r\n"
        "[RefractiveInfo_1310]\r\nRefractive_info3_Start_index=300\r\n"
        "[Trace_Check_Parameter]\r\nOld_key=1\r\n[Other]\r\nx=1\r\n");
  record->WorkingParameters.WaveLength = 1310;
  record->WorkingParameters.Sections[1].StartIndex = kSectionEnd;
  ASSERT_EQ(Save(record), 0);
  std::string text = ReadAll(path);
  EXPECT_NE(text.find("; kept\r\n"), std::string::npos);
  EXPECT_NE(text.find("Refractive_info0_Start_index=0\r\nStart_value=0\r\n"), std::string::npos);
  EXPECT_NE(text.find("[Other]\r\nx=1\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Refractive_info3"), std::string::npos);
  EXPECT_EQ(text.find("Old_key"), std::string::npos);
}

TEST_F(Settings, UnwritablePathIsReported) {
  path = dir + "/missing/a.set";
  EXPECT_EQ(Save(record), 1);
  // The export refuses a trace without samples before it tries the file, so samples are needed to
  // reach the file error.
  std::vector<uint16_t> samples(100, 1000);
  ASSERT_EQ(OTDRSetTrace(h, samples.data(), 100), 0);
  EXPECT_EQ(OTDRSaveTraceSettings(h, path.c_str()), OTDR_ERR_FILE);
}

// Parameters that pass the export's validation. SampleDistance is left at 0, as it is not the
// caller's to give.
OtdrParameters ValidParameters() {
  OtdrParameters p{};
  p.StartValue = 0;
  p.StopValue = 40000000;
  p.RefrIndex = 146800;
  p.ScatterCoeff = 48400;
  p.MaxSamples = 16000;
  p.PulseWidth = 1000;
  p.WaveLength = 1550;
  p.Optimization = 2;
  p.ReflectThreshold = 2000;
  p.NonReflThreshold = 100;
  p.FCThreshold = 20000;
  p.EndThreshold = 3000;
  p.AverageTime = 60;
  p.MeasureMode = 16;
  p.AutoMeas = 2;
  return p;
}

// Every export that writes a settings or landmark file: one replacement of the file per call,
// and a read-only file refused and left as it was.
struct FileWrite {
  const char* what;
  // Takes the handle and the path; an entry that works without a trace ignores the handle.
  std::function<int16_t(OTDRHANDLE, const char*)> write;
};

// The first entry needs samples and the last a landmark, so a test that runs the table has to set
// both on its trace beforehand.
const FileWrite kFileWrites[] = {
    {"trace settings", [](OTDRHANDLE h, const char* p) { return OTDRSaveTraceSettings(h, p); }},
    {"settings without a trace",
     [](OTDRHANDLE, const char* p) {
       OtdrParameters params = ValidParameters();
       OtdrPassFailTestParameters limits{};
       return OTDRSaveSettings(&params, &limits, p);
     }},
    {"landmarks", [](OTDRHANDLE h, const char* p) { return OTDRSaveLandmarks(h, 0, p); }},
};

TEST_F(Settings, EachSaveReplacesTheFileOnce) {
  std::vector<uint16_t> samples(1000, 1000);
  ASSERT_EQ(OTDRSetTrace(h, samples.data(), uint32_t(samples.size())), 0);
  ASSERT_EQ(OTDRSetLandmark(h, nullptr, 0, "a"), 0);
  // The watch has to stand before the first save. It reports renames onto a name, so a file
  // rewritten in place would count 0, and a save that replaced it once per section would count
  // more than 1.
  RenameCounter renames(dir);
  ASSERT_TRUE(renames.Ready());
  for (const FileWrite& w : kFileWrites) {
    SCOPED_TRACE(w.what);
    Write("[Other]\r\nkept=1\r\n");
    // Drains what earlier steps left in the queue, so that the next count covers this save alone.
    renames.Count("a.set");
    ASSERT_EQ(w.write(h, path.c_str()), OTDR_OK);
    EXPECT_EQ(renames.Count("a.set"), 1);
    // rfind with position 0 tests for a prefix: the foreign section has to stay at the head of the
    // file.
    EXPECT_EQ(ReadAll(path).rfind("[Other]\r\nkept=1\r\n", 0), 0u);
  }
}

// Replacing a file by a rename needs write permission on the folder, not on the file. The mode of
// the old file therefore has to be looked at before the save, or a 0444 file would be replaced
// without an error.
TEST_F(Settings, ReadOnlyFilesAreLeftAlone) {
  std::vector<uint16_t> samples(1000, 1000);
  ASSERT_EQ(OTDRSetTrace(h, samples.data(), uint32_t(samples.size())), 0);
  ASSERT_EQ(OTDRSetLandmark(h, nullptr, 0, "a"), 0);
  const std::string old = "; the user's own file\r\n[Setting]\r\nStart_value=5\r\n";
  for (const FileWrite& w : kFileWrites) {
    SCOPED_TRACE(w.what);
    ::unlink(path.c_str());
    // The file of the previous round is read-only and could not be opened for writing, which is
    // why it is removed first.
    Write(old);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(w.write(h, path.c_str()), OTDR_ERR_FILE);
    EXPECT_EQ(ReadAll(path), old);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
  }
  // The fixture's own handle is the one left: the save without a trace has to give back its
  // temporary record when it fails as well.
  EXPECT_EQ(HandleCount(), 1);
}

TEST_F(Settings, SettingsExportsWithoutATrace) {
  // These exports borrow a temporary record from the handle table. The count must be the same
  // after a failure and after a success, and the current record must be the default one again.
  int32_t handles = HandleCount();
  OtdrParameters out{};
  EXPECT_EQ(OTDRLoadSettings(&out, path.c_str()), OTDR_ERR_FILE);
  EXPECT_EQ(HandleCount(), handles);
  EXPECT_EQ(CurrentRecord(), DefaultRecord());

  OtdrParameters bad = ValidParameters();
  bad.RefrIndex = 99999;
  OtdrPassFailTestParameters limits{};
  EXPECT_EQ(OTDRSaveSettings(&bad, &limits, path.c_str()), OTDR_ERR_REFR_INDEX);
  // Validation comes before the file is touched, so refused parameters leave no file behind.
  EXPECT_NE(access(path.c_str(), F_OK), 0);

  OtdrParameters p = ValidParameters();
  limits.LimitNonReflectiveEvents = 300;
  limits.LimitTotalLinkLoss = 9000;
  limits.LimitLinkLength = 40000000;
  limits.FindNewEvents = 1;
  limits.SortFor = 1;
  ASSERT_EQ(OTDRSaveSettings(&p, &limits, path.c_str()), 0);
  EXPECT_EQ(HandleCount(), handles);
  ASSERT_EQ(OTDRLoadSettings(&out, path.c_str()), 0);
  EXPECT_EQ(HandleCount(), handles);
  EXPECT_EQ(out.StartValue, p.StartValue);
  EXPECT_EQ(out.StopValue, p.StopValue);
  EXPECT_EQ(out.RefrIndex, p.RefrIndex);
  EXPECT_EQ(out.ScatterCoeff, p.ScatterCoeff);
  EXPECT_EQ(out.MaxSamples, p.MaxSamples);
  EXPECT_EQ(out.PulseWidth, p.PulseWidth);
  EXPECT_EQ(out.WaveLength, p.WaveLength);
  EXPECT_EQ(out.Optimization, p.Optimization);
  EXPECT_EQ(out.ReflectThreshold, p.ReflectThreshold);
  EXPECT_EQ(out.NonReflThreshold, p.NonReflThreshold);
  EXPECT_EQ(out.FCThreshold, p.FCThreshold);
  EXPECT_EQ(out.EndThreshold, p.EndThreshold);
  EXPECT_EQ(out.AverageTime, p.AverageTime);
  EXPECT_EQ(out.AutoMeas, p.AutoMeas);
  EXPECT_EQ(out.SampleDistance, p.SampleDistance);  // derived by the validation

  // The limits travel to a trace that loads the file.
  ASSERT_EQ(OTDRLoadTraceSettings(h, path.c_str()), 0);
  OtdrPassFailTestParameters back{};
  ASSERT_EQ(OTDRGetPassFailTestParameters(h, &back), 0);
  EXPECT_EQ(back.LimitNonReflectiveEvents, 300);
  EXPECT_EQ(back.LimitTotalLinkLoss, 9000);
  EXPECT_EQ(back.LimitLinkLength, 40000000);
  EXPECT_EQ(back.FindNewEvents, 1);
  // SortFor 1 arrives as the same bits that the key Sort_PassFailTable_For=1 sets.
  EXPECT_EQ(record->Element.PassFail.Header.TestBits & 0x30000000u, 0x20000000u);
}

TEST_F(Settings, ExportRefusals) {
  EXPECT_EQ(OTDRSaveTraceSettings(h, path.c_str()), OTDR_ERR_NO_DATA);
  EXPECT_EQ(OTDRSaveTraceSettings(h + 99, path.c_str()), OTDR_ERR_HANDLE);
  EXPECT_EQ(OTDRLoadTraceSettings(h + 99, path.c_str()), OTDR_ERR_HANDLE);
  // Unlike saving, loading needs no samples, so the same empty trace gets as far as the absent
  // file.
  EXPECT_EQ(OTDRLoadTraceSettings(h, path.c_str()), OTDR_ERR_FILE);
  OtdrParameters p = ValidParameters();
  OtdrPassFailTestParameters limits{};
  std::string unwritable = dir + "/missing/a.set";
  EXPECT_EQ(OTDRSaveSettings(&p, &limits, unwritable.c_str()), OTDR_ERR_FILE);

  // A full handle table leaves no room for the temporary record.
  int16_t error;
  while (HandleCount() < 4000) ASSERT_NE(OTDRInitLib(&error), 0u);
  EXPECT_EQ(OTDRSaveSettings(&p, &limits, path.c_str()), OTDR_ERR_NO_MEMORY);
  EXPECT_EQ(OTDRLoadSettings(&p, path.c_str()), OTDR_ERR_NO_MEMORY);
  // The refused calls must not have added a handle. TearDown then frees the full table, so the
  // next test starts with room again.
  EXPECT_EQ(HandleCount(), 4000);
}

}  // namespace
}  // namespace ondrix
