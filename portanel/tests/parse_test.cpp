/*
 * Checks the functions that read and build protocol data, with no port and no instrument involved.
 * Most tests walk a table of inputs and expected results and print the input on failure, so a new
 * case is usually one more row. They cover the choice of answer mode, identity texts, the routing
 * of commands to mainframe applications, the validation of measurement parameters, and the parsing
 * of lengths and event tables.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "parse.h"

using namespace portanel;

// A '?' in the header, ahead of the argument, marks a query: "DISP:TEXT:DATA? 3" waits for an
// answer, while a quoted '?' further on must not make the library wait for one that never comes.
TEST(PortanelParse, AutoModeAnswersQueriesWhoseQuestionMarkComesFirst) {
  const struct {
    const char* command;
    int mode;
  } cases[] = {
      {"*OPC?\r\n", kModeEndMarker},
      {"DISP:TEXT:DATA? 3\r\n", kModeEndMarker},
      {"INIT\r\n", kModeNone},
      {"MMEM:CDIR \"WHAT?\"\r\n", kModeNone},  // the '?' is in the argument
      {"DISP:BRIG 5\r\n", kModeNone},
  };
  for (const auto& c : cases) EXPECT_EQ(resolveAutoMode(c.command, std::strlen(c.command)), c.mode) << c.command;
}

// The revision is read after the exact mark "SW_Rev.:", with a space allowed before the number.
// "SW_Rev:9.9" lacks the dot and gives 0.0, as does an identity without a revision.
TEST(PortanelParse, KindAndRevisionFromIdentity) {
  const struct {
    const char* identity;
    int kind;
    double revision;
    const char* text;
  } cases[] = {
      {"DL R7210 OTDR,SN 1,SW_Rev.:2.80", OTDR_KIND_HANDHELD, 2.8, "Tiva OTDR"},
      {"DL 6390 OTDR Bench,SN 2,SW_Rev.:3.05", OTDR_KIND_BENCH, 3.05, "6390 OTDR"},
      {"Orvanta R7220 FBL,SW_Rev.: 1.4", OTDR_KIND_FBL, 1.4, "6390 OTDR"},
      {"DL NRD5000 Netrondel, Mainframe,SW_Rev.:3.20", OTDR_KIND_MAINFRAME, 3.2, "Pelorin MF"},
      {"DL 6390 Netrondel, Mainframe", OTDR_KIND_BENCH, 0.0, "6390 OTDR"},  // tested in order
      {"ACME,SW_Rev:9.9", OTDR_KIND_UNKNOWN, 0.0, "6390 OTDR"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kindFromIdentity(c.identity), c.kind) << c.identity;
    EXPECT_DOUBLE_EQ(revisionFromIdentity(c.identity), c.revision) << c.identity;
    EXPECT_STREQ(kindText(kindFromIdentity(c.identity)), c.text);
  }
  // The name runs up to the first comma; without a comma the text is cut at 128 characters.
  EXPECT_EQ(nameFromIdentity("DL R7210 OTDR,SN 1"), "DL R7210 OTDR");
  EXPECT_EQ(nameFromIdentity(std::string(300, 'x').c_str()).size(), 128u);
}

// The digit is looked for four characters before the name. In "1 - MF,2 - OTDR" the text "OTDR"
// starts at index 11, so index 7 gives 2. In "xMF" that place would lie before the text, so the
// result is -1.
TEST(PortanelParse, ApplicationNumbersNeverReadBeforeTheAnswer) {
  EXPECT_EQ(applicationNumber("1 - MF,2 - OTDR", "MF"), 1);
  EXPECT_EQ(applicationNumber("1 - MF,2 - OTDR", "OTDR"), 2);
  EXPECT_EQ(applicationNumber("xMF", "MF"), -1);     // too near the start
  EXPECT_EQ(applicationNumber("abc MF", "MF"), -1);  // not a digit
  EXPECT_EQ(applicationNumber("1 - OTDR", "MF"), -1);
}

TEST(PortanelParse, RoutingFollowsTheHeaderMap) {
  RoutingMap map;
  // The first number is the OTDR application, the second the mainframe's own. Measurement headers
  // such as INIT therefore go to 2 and display or storage headers to 1, but MMEM:LOAD:FILE goes to
  // 2 while MMEM:CDIR goes to 1, so the first word alone does not decide.
  fillRoutingMap(map, 2, 1);
  const struct {
    const char* command;
    bool routed;
    int app;
  } cases[] = {
      {"SENS:FIB:REFR?\r\n", true, 2},
      {"INIT\r\n", true, 2},
      {"MMEM:LOAD:FILE? \"A\"\r\n", true, 2},
      {"MMEM:CDIR?\r\n", true, 1},
      {"SYST:COMM:SER:BAUD 57600\r\n", true, 1},
      {"DISP:BRIG?\r\n", true, 1},
      {"*IDN?\r\n", false, 0},
      {"*OPC?\r\n", false, 0},
      {"SYST:DATE 2024,1,2\r\n", false, 0},
      {"DISP:TEXT:DATA? 1\r\n", false, 0},
      {"A", false, 0},
  };
  for (const auto& c : cases) {
    // The number is compared only for routed commands; for the others the result is the false
    // return.
    int app = 0;
    EXPECT_EQ(findRoute(map, c.command, std::strlen(c.command), &app), c.routed) << c.command;
    if (c.routed) {
      EXPECT_EQ(app, c.app) << c.command;
    }
  }
  // The selection command itself must not be routed, or selecting an application would call for
  // another selection. The match ignores case and, as "xx syst:ERR?" shows, is not tied to the
  // start of the command.
  EXPECT_FALSE(routable("APPL2\n", 6));
  EXPECT_FALSE(routable("appl?", 5));
  EXPECT_FALSE(routable("xx syst:ERR?", 12));
  EXPECT_TRUE(routable("SENS:DET?", 9));

  // -1 is what applicationNumber() returns for a name that is missing from the answer.
  fillRoutingMap(map, -1, 1);  // an application the instrument does not name never routes
  int app = 0;
  EXPECT_FALSE(findRoute(map, "INIT\r\n", 6, &app));
}

namespace {

// A record that passes validation, so a case that changes one field gets that field's status.
// MaxSamples, MeasureMode, Averages and NoiseFloor hold values that validation rewrites, which the
// normalisation test relies on.
OtdrComParameters goodParameters() {
  OtdrComParameters p{};
  p.StartValue = 0;
  p.StopValue = 20000000;
  p.RefrIndex = 146800;
  p.ScatterCoeff = 52000;
  p.MaxSamples = 5000;
  p.PulseWidth = 100;
  p.WaveLength = 1550;
  p.Optimization = 2;
  p.ReflectThreshold = 500;
  p.NonReflThreshold = 100;
  p.FCThreshold = 0;
  p.EndThreshold = 3000;
  p.AverageTime = 30;
  p.MeasureMode = 3;
  p.AutoMeas = 2;
  p.Averages = 9;
  p.NoiseFloor = 9;
  return p;
}

}  // namespace

TEST(PortanelParse, ParameterValidation) {
  struct Case {
    const char* what;
    // A lambda without captures converts to this plain function pointer, so none of the rows may
    // capture anything.
    void (*change)(OtdrComParameters&);
    int16_t expected;
  } cases[] = {
      {"good", [](OtdrComParameters&) {}, 0},
      {"no span", [](OtdrComParameters& p) { p.StopValue = p.StartValue; }, -300},
      {"negative span", [](OtdrComParameters& p) { p.StopValue = -1; }, -300},
      {"span too long", [](OtdrComParameters& p) { p.StopValue = 400000001; }, -300},
      {"index low", [](OtdrComParameters& p) { p.RefrIndex = 99999; }, -301},
      {"index negative", [](OtdrComParameters& p) { p.RefrIndex = -146800; }, -301},
      {"scatter", [](OtdrComParameters& p) { p.ScatterCoeff = 70001; }, -302},
      {"pulse 0", [](OtdrComParameters& p) { p.PulseWidth = 0; }, -303},
      {"pulse long", [](OtdrComParameters& p) { p.PulseWidth = 50001; }, -303},
      {"wavelength", [](OtdrComParameters& p) { p.WaveLength = 1490; }, -304},
      {"auto", [](OtdrComParameters& p) { p.AutoMeas = 3; }, -305},
      {"optimisation", [](OtdrComParameters& p) { p.Optimization = 5; }, -306},
      {"reflective", [](OtdrComParameters& p) { p.ReflectThreshold = 65001; }, -307},
      {"non-reflective", [](OtdrComParameters& p) { p.NonReflThreshold = -1; }, -308},
      {"end", [](OtdrComParameters& p) { p.EndThreshold = 70000; }, -309},
      {"front connector", [](OtdrComParameters& p) { p.FCThreshold = 65001; }, -310},
      {"end checked before front connector", [](OtdrComParameters& p) { p.FCThreshold = p.EndThreshold = -5; }, -309},
  };
  for (const auto& c : cases) {
    // Validation writes into the record, so each row starts from a fresh one.
    OtdrComParameters p = goodParameters();
    c.change(p);
    EXPECT_EQ(validateParameters(p), c.expected) << c.what;
  }
}

// The sample count is raised to the next of 4000, 8000 and 16000, and anything larger comes down
// to 16000: 5000 becomes 8000, 65535 becomes 16000.
TEST(PortanelParse, ParameterValidationNormalisesAndDerives) {
  const struct {
    uint16_t in, out;
  } samples[] = {{100, 4000}, {4000, 4000}, {5000, 8000}, {8000, 8000}, {9000, 16000}, {65535, 16000}};
  for (const auto& s : samples) {
    OtdrComParameters p = goodParameters();
    p.MaxSamples = s.in;
    ASSERT_EQ(validateParameters(p), 0);
    // The unary plus hands googletest a promoted copy instead of a reference into the record.
    EXPECT_EQ(+p.MaxSamples, s.out) << s.in;
  }
  OtdrComParameters p = goodParameters();
  ASSERT_EQ(validateParameters(p), 0);
  EXPECT_EQ(+p.Averages, 0);
  EXPECT_EQ(+p.NoiseFloor, 1);
  EXPECT_EQ(+p.MeasureMode, 0);  // 3 is no valid mode of the record
  // The distance uses the normalised sample count: 5000 becomes 8000, and 20000000 / 8000 * 1000
  // gives 2500000. The unrounded 5000 would give 4000000.
  EXPECT_EQ(+p.SampleDistance, 20000000 / 8000 * 1000);
  // Works out to 1224180 once the fraction is cut off.
  EXPECT_EQ(+p.SampleSpacing, static_cast<int32_t>(2500000.0 * 146800 / 299792.458));
}

// A number without a unit, or with an unknown one, counts as millimetres: "1500" gives 1500 and "7
// parsecs" gives 7. The space before the unit is optional, and an empty text gives 0.
TEST(PortanelParse, LengthsInMillimetres) {
  const struct {
    const char* text;
    int32_t mm;
  } cases[] = {
      {"2.5 km", 2500000}, {"1500 m", 1500000}, {"1500", 1500},       {"1.2 kft", 365760},
      {"2.5000km\n", 2500000}, {"12 mm", 12},   {"1.5 cm", 15},       {"1 mi", 1609344},
      {"10 ft", 3048},     {"0.000km", 0},      {"", 0},              {"7 parsecs", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(parseLengthMm(c.text), c.mm) << c.text;
}

// A product such as 1.468 * 100000 may land a hair below the whole number in binary, where a plain
// cast would lose one. Real fractions are still cut, not rounded: 304.8 gives 304.
TEST(PortanelParse, RealsCutToWholeNumbersSurviveBinaryFractions) {
  EXPECT_EQ(cutWhole(1.468 * 100000.0), 146800);
  EXPECT_EQ(cutWhole(-45.2 * 1000.0), -45200);
  EXPECT_EQ(cutWhole(304.8), 304);
  EXPECT_EQ(clampToInt16(cutWhole(99999.0)), 32767);
}

// The block header announces 999 bytes, more than follow, and the rows are read all the same. A
// line starting with a tab is the reference text of the entry before it. The blank line ends the
// table, so event 5 is not counted.
TEST(PortanelParse, EventTable) {
  const std::string answer =
      "#3999\r\n"
      "1 R POS 0.0000 REFL -45.20 LOSS 0.50 ATT 0.000 CUM 0.000\n"
      "1 L POS 1.2000\n"
      "\tManhole 7\n"
      "2 N POS 2.5000 REFL 0.00 LOSS 0.12 ATT 0.350 CUM 1.300\n"
      "\t" + std::string(80, 'c') + "\n"
      "3 E POS 5.0000\n"
      "4 X\n"
      "\n"
      "5 R POS 9.0\n";
  OtdrEventTable t;
  // Junk bytes go in first, so a field the parser fails to set shows up. Row 3 has only a
  // position, yet its reflectance must read 0.
  std::memset(&t, 0x5a, sizeof t);
  parseEventTable(answer.data(), answer.size(), &t);
  EXPECT_EQ(+t.NumEvents, 4);
  EXPECT_EQ(+t.NumLandmarks, 1);
  // Events plus landmarks, 4 + 1, though the landmark keeps no slot: the last event sits at index
  // 3.
  EXPECT_EQ(+t.NumEntries, 5);
  EXPECT_EQ(+t.Entries[0].Type, OTDR_TYPE_REFLECTIVE);
  EXPECT_EQ(+t.Entries[0].EventNumber, 1);
  // Decibels are stored in thousandths, so -45.20 becomes -45200; positions go from kilometres to
  // millimetres, so 2.5000 becomes 2500000.
  EXPECT_EQ(+t.Entries[0].Reflectance, -45200);
  EXPECT_EQ(+t.Entries[0].InsertionLoss, 500);
  // The landmark's slot went to the next event, which keeps nothing of it.
  EXPECT_EQ(+t.Entries[1].Type, OTDR_TYPE_NON_REFLECTIVE);
  EXPECT_EQ(+t.Entries[1].LandmarkNumber, 0);
  EXPECT_EQ(+t.Entries[1].EventNumber, 2);
  EXPECT_EQ(+t.Entries[1].Position, 2500000);
  EXPECT_EQ(+t.Entries[1].Attenuation, 350);
  EXPECT_EQ(+t.Entries[1].CumulativeLoss, 1300);
  EXPECT_EQ(std::strlen(t.Entries[1].Reference), 51u);  // cut, terminated
  EXPECT_EQ(+t.Entries[2].Type, OTDR_TYPE_FIBER_END);
  EXPECT_EQ(+t.Entries[2].Position, 5000000);
  EXPECT_EQ(+t.Entries[2].Reflectance, 0);
  EXPECT_EQ(+t.Entries[3].Type, 0);  // an unknown letter
}

// Of 400 rows the first 300 are kept and the rest dropped. The same table is then used again, so
// the nonsense inputs also show that old counts are cleared.
TEST(PortanelParse, EventTableStopsAtItsSizeAndAtNonsense) {
  std::string many;
  for (int i = 0; i < 400; ++i) many += std::to_string(i + 1) + " R POS 1\n";
  OtdrEventTable t{};
  parseEventTable(many.data(), many.size(), &t);
  EXPECT_EQ(+t.NumEvents, 300);
  EXPECT_EQ(+t.NumEntries, 300);

  // Announces two length digits that do not follow.
  const char* notATable = "#2";
  parseEventTable(notATable, 2, &t);
  EXPECT_EQ(+t.NumEntries, 0);
  parseEventTable("x y z", 5, &t);
  EXPECT_EQ(+t.NumEvents, 0);
}
