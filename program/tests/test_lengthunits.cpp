/*
 * Tests how stored trace values become the texts and numbers shown to the user, in metric, feet
 * and mile units. The formatters of CLengthUnits use the object's own lengthUnit, while the free
 * conversion functions take the unit from the application context. Texts about a trace are found
 * by its plot id among the files of the open projects, or through the current trace, so the tests
 * register a project and a file first. Most of them write the parameters straight into the file
 * object and need no trace on disk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <unistd.h>

#include "tests/TestSupport.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "model/LengthUnits.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"

namespace kalviro {
namespace {

// The unit shown depends on the size, and the limits belong to the smaller unit: 1000000 mm is
// still 1000.00 m, one more gives km, and 304800 mm is still 1000.00 ft. Zero has its own choice,
// km, ft or mi. An unknown unit gives an empty text.
TEST(program_LengthUnits, FormatDistanceInEveryUnit) {
  struct Case { int unit; int32_t mm; const char* text; };
  const Case cases[] = {
      {0, 1000000, "1000.00 m"}, {0, 1000001, "1.000 km"}, {0, 0, "0.000 km"},
      {0, 500, "50.00 cm"},      {0, -2500000, "-2.500 km"},
      {1, 0, "0.00 ft"},         {1, 100, "3.94 in"},      {1, 1000000, "3.281 kft"},
      {1, 304800, "1000.00 ft"},
      {2, 0, "0.00 mi"},         {2, 16093400, "10.00 mi"}, {2, 500000, "0.311 mi"},
      {2, 10000, "10.94 yd"},    {2, 500, "19.7 in"},
      {3, 1000, ""},
  };
  for (const Case& c : cases) {
    CLengthUnits u;
    u.lengthUnit = static_cast<int16_t>(c.unit);
    EXPECT_EQ(u.FormatDistance(c.mm, false), c.text) << c.unit << " " << c.mm;
  }
}

// The scale is the number of millimetres in one shown unit, so text times scale gives the distance
// back, up to rounding. Unlike FormatDistance it stays in metres for 500 mm. In miles the smaller
// units are derived from 1609340: divided by 1760 for the yard and by 63360 for the inch, hence
// 25.39993... and not 25.4.
TEST(program_LengthUnits, FormatDistancePartsNamesTheShownUnit) {
  struct Case { int unit; int32_t mm; const char* text; const char* name; double scale; };
  const Case cases[] = {
      {0, 2000000, "2.000", "km", 1000000}, {0, 500, "0.500", "m", 1000},
      {1, 1000000, "3.281", "kft", 304800}, {1, 100, "3.937", "in", 25.4},
      {1, 0, "0.000", "ft", 304.8},
      {2, 0, "0.000", "mi", 1609340},       {2, 10000, "10.936", "yd", 914.3977272727273},
      {2, 500, "19.685", "in", 25.399936868686865},
  };
  for (const Case& c : cases) {
    CLengthUnits u;
    u.lengthUnit = static_cast<int16_t>(c.unit);
    double scale = -1;
    std::string name = "?";
    EXPECT_EQ(u.FormatDistanceParts(c.mm, &scale, &name, false), c.text) << c.unit << " " << c.mm;
    EXPECT_EQ(name, c.name);
    EXPECT_DOUBLE_EQ(scale, c.scale);
  }
  // An unknown unit must leave both outputs as they were; the odd starting values -1 and ? make a
  // write visible.
  CLengthUnits bad;
  bad.lengthUnit = 5;
  double scale = -1;
  std::string name = "?";
  EXPECT_EQ(bad.FormatDistanceParts(100, &scale, &name, false), "");
  EXPECT_EQ(scale, -1);
  EXPECT_EQ(name, "?");
}

using program_LengthUnitsTrace = test::ProgramTest;

// The averaging time a real instrument's file stores (in 0.1 s) reaches the parameter pane's
// text instead of "Ilimitado": 3,000 is five minutes, 10 one second.
TEST_F(program_LengthUnitsTrace, AveragingTimeOfRealFiles) {
  struct Case { const char* file; const char* text; };
  for (const Case& c : {Case{"noyes-ofl280-1550.sor", "5:00 min."}, Case{"exfo-maxtester730c.sor", "1 sec."}}) {
    const std::string path = std::string(OTDR_TESTDATA_DIR) + "/sor/" + c.file;
    if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no trace file " << path;
    AppContext& app = AppContext::Get();
    auto* project = new CProject();
    app.openProjects.push_back(project);
    auto* f = new CKLFile();
    f->plotId = 5;
    f->path = path;
    project->files.push_back(f);
    prompts_.boxAnswers.push_back(IDYES);  // a wrong checksum is loaded anyway
    ASSERT_TRUE(f->Load(false)) << c.file;
    CLengthUnits u;
    EXPECT_EQ(u.FormatAveragingTime(5), c.text) << c.file;
    // The next pass uses plot id 5 again, so this project has to leave the list first, or two
    // traces would answer to one id. Taking it out before the delete also leaves no dangling
    // pointer in the list.
    app.openProjects.pop_back();
    delete project;
  }
}

TEST_F(program_LengthUnitsTrace, ParameterFormattersInEveryUnit) {
  AppContext& app = AppContext::Get();
  auto* project = new CProject();
  app.openProjects.push_back(project);
  auto* f = new CKLFile();
  f->plotId = 3;
  // The range is in millimetres but the sample distance in micrometres. 16093400 mm is 16.1 km,
  // 52.8 kft shown as 53, and 10.00 mi; 4000000 µm is 4 m, 13.12 ft or 4.37 yd.
  f->parameters.StartValue = 0;
  f->parameters.StopValue = 16093400;
  f->parameters.RefrIndex = 146800;
  f->parameters.ScatterCoeff = 49500;
  f->parameters.WaveLength = 1550;
  f->parameters.Optimization = 2;
  f->parameters.SampleDistance = 4000000;  // 4 m
  project->files.push_back(f);

  CLengthUnits u;
  struct Case { int unit; const char* range; const char* sample; };
  const Case units[] = {{0, "0.0-16.1 km", "4.00 m"},
                        {1, "0.0-53 kft", "13.12 ft"},
                        {2, "0.0-10.00 mi", "4.37 yd"}};
  for (const Case& c : units) {
    u.lengthUnit = static_cast<int16_t>(c.unit);
    EXPECT_EQ(u.FormatRange(3), c.range);
    EXPECT_EQ(u.FormatSampleDistance(3), c.sample);
  }
  EXPECT_EQ(u.FormatRefractiveIndex(3), "1.46800");
  EXPECT_EQ(u.FormatScatterCoef(3), "49.50 dB");
  EXPECT_EQ(u.FormatScatterCoefShort(3), "49.5");
  EXPECT_EQ(u.FormatWavelength(3), "1550 nm");
  EXPECT_EQ(u.FormatOptimization(3), "Resolução");

  // A stored coefficient far from the usual one for the wavelength: the analysis takes the
  // usual one, the texts say so and the adjustment starts from it.
  struct Scatter { int32_t stored; uint16_t nm; const char* text; const char* shortText; const char* used; };
  const std::string note51 = Format(LoadStr(IDS_USUAL_SCATTER_COEF).c_str(), 51.7);
  const std::string note49 = Format(LoadStr(IDS_USUAL_SCATTER_COEF).c_str(), 49.4);
  // These strings must outlive the loop below, because the cases keep only pointers into them.
  const std::string minus50 = "-50.00 dB " + note51;
  const std::string thirty = "30.00 dB " + note49;
  // Coefficients are stored in thousandths of a dB. -50000 at 1550 nm is replaced by 51.7 and
  // 30000 at 1310 nm by 49.4 in the analysis, while 43800 is near enough to be used as it is and
  // gets no note.
  for (const Scatter& c : {Scatter{-50000, 1550, minus50.c_str(), "-50.0", "51.7"},
                           Scatter{30000, 1310, thirty.c_str(), "30.0", "49.4"},
                           Scatter{51700, 1550, "51.70 dB", "51.7", "51.7"},
                           Scatter{43800, 1550, "43.80 dB", "43.8", "43.8"}}) {
    f->parameters.ScatterCoeff = c.stored;
    f->parameters.WaveLength = c.nm;
    EXPECT_EQ(u.FormatScatterCoef(3), c.text) << c.stored;
    EXPECT_EQ(u.FormatScatterCoefShort(3), c.shortText);
    EXPECT_EQ(u.FormatScatterCoefUsedShort(3), c.used);
    // The note opens a bracket in the long text, so a text without one must go with an empty note.
    EXPECT_EQ(u.ScatterCoefNote(3).empty(), std::string(c.text).find('(') == std::string::npos);
  }
  EXPECT_EQ(u.ScatterCoefNote(99), "");

  struct Pulse { uint16_t ns; const char* text; };
  // From 1000 ns on the width is shown in µs, with decimals only when it is not a whole number:
  // 2500 gives 2.500 but 1000 gives 1.
  for (const Pulse& p : {Pulse{999, "999 ns"}, Pulse{1000, "1 µs"}, Pulse{2500, "2.500 µs"}}) {
    f->parameters.PulseWidth = p.ns;
    EXPECT_EQ(u.FormatPulseWidth(3), p.text);
  }
  struct Avg { int32_t s; const char* text; const char* shortText; };
  // The field holds whole seconds here: 185 is 3 minutes and 5 seconds. Zero stands for no limit
  // in the long text, while the short one, padded to six characters, shows it as 0:00.
  for (const Avg& a : {Avg{0, "Ilimitado", "  0:00"}, Avg{59, "59 sec.", "  0:59"},
                       Avg{180, "3:00 min.", "  3:00"}, Avg{185, "3:05 min.", "  3:05"}}) {
    f->parameters.AverageTime = a.s;
    EXPECT_EQ(u.FormatAveragingTime(3), a.text);
    EXPECT_EQ(u.FormatAveragingTimeShort(3), a.shortText);
  }
  // No trace with the id: empty texts, "N/D", -1 and 0.
  EXPECT_EQ(u.FormatRange(4), "");
  EXPECT_EQ(u.FormatMeasuredDate(4), "N/D");
  int32_t start = 7, stop = 7;
  // A failed call still sets its output to 0, so the 7 must be gone. The next call shows that an
  // output the caller does not want may be null.
  EXPECT_EQ(u.GetTraceRange(4, &start, &stop), -1);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(u.GetTraceRange(3, &start, nullptr), 0);
  TraceParameterRecord rec;
  EXPECT_EQ(u.GetTraceParameters(3, nullptr), -1);
  EXPECT_EQ(u.GetTraceParameters(3, &rec), 0);
  EXPECT_EQ(rec.WaveLength, 1550);
  EXPECT_EQ(u.GetTraceFileKind(4), 0);
  f->parameters.RefrIndex = 0;
  EXPECT_EQ(u.GetPulseLengthInPoints(3), 0);  // no division by zero
}

TEST_F(program_LengthUnitsTrace, CommentsAndLabelsOfTheCurrentTrace) {
  AppContext& app = AppContext::Get();
  CLengthUnits u;
  EXPECT_EQ(u.SetTraceComment("x", 0), -1);  // no current trace
  auto* project = new CProject();
  app.openProjects.push_back(project);
  auto* f = new CKLFile();
  project->files.push_back(f);
  app.currentTrace = f;
  const std::string longText(60, 'c');
  EXPECT_EQ(u.SetTraceComment(longText, 4), 0);
  EXPECT_EQ(u.GetTraceComment(4), std::string(41, 'c'));  // cut, terminator kept
  EXPECT_EQ(u.SetTraceLabel("Emenda ç", 0), 0);
  EXPECT_EQ(u.GetTraceLabel(0), "Emenda ç");
  // The caller works with UTF-8, but the field keeps one Latin-1 byte per character, so ç, the
  // eighth character, sits at index 7 as 0xE7.
  EXPECT_EQ(static_cast<unsigned char>(f->traceInfo.Labels[0][7]), 0xE7);
  EXPECT_EQ(u.SetTraceLabel("x", 5), -1);
  EXPECT_TRUE(f->IsModified());
  std::memcpy(f->traceInfo.Instrument, "OTDR-X", 6);
  std::memcpy(f->traceInfo.Serial, "123", 3);
  // No terminator fits, so reading has to stop at the field's size, which yields eight letters.
  std::memset(f->traceInfo.FirmRev, 'F', sizeof f->traceInfo.FirmRev);  // unterminated
  EXPECT_EQ(u.FormatInstrument(), "OTDR-X, 123, FFFFFFFF");
  // Seconds since 1 January 1970: 90000 is one day and one hour, shown month first and with no
  // shift to local time. A value with the top bit set, as in the next case, is no valid date.
  f->traceInfo.TimeDate = 86400 + 3600;
  EXPECT_EQ(u.FormatMeasuredDate(-1), "01/02/70 01:00:00");
  f->traceInfo.TimeDate = 0x80000000u;
  EXPECT_EQ(u.FormatMeasuredDate(-1), "N/D");
}

TEST_F(program_LengthUnitsTrace, ApplicationConversions) {
  AppContext& app = AppContext::Get();
  app.lengthUnit = 2;
  EXPECT_DOUBLE_EQ(LengthToUnits(1609340), 1.0);
  EXPECT_EQ(GetAttenuationUnitName(), "dB/mi");
  app.lengthUnit = 1;
  // In feet the large unit is the kft of 304800 mm: 1.5 * 304800 = 457200. Attenuation is held per
  // millimetre, so 0.25 / 1000000 * 304800 = 0.0762 dB/kft.
  EXPECT_EQ(UnitsToLength(1.5), 457200);
  EXPECT_DOUBLE_EQ(LengthToUnits(1000), 0.0033);  // four decimals
  EXPECT_DOUBLE_EQ(AttenuationToUnits(0.25 / 1000000), 0.0762);
  EXPECT_EQ(GetLengthUnitName(), "kft");
  app.lengthUnit = 0;
  // The exact variant skips the rounding to four decimals, which would turn 0.001234 into 0.0012.
  EXPECT_DOUBLE_EQ(LengthToUnitsExact(1234), 0.001234);
  // Without a document there is no unit to convert to, so numbers come out as 0 and names empty.
  // An unknown unit also converts to 0.
  app.hasDocument = false;
  EXPECT_EQ(LengthToUnits(1000000), 0.0);
  EXPECT_EQ(GetLengthUnitName(), "");
  app.hasDocument = true;
  app.lengthUnit = 9;
  EXPECT_EQ(UnitsToLength(2.0), 0);
}

} // namespace
} // namespace kalviro
