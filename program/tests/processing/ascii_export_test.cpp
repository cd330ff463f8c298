// The ASCII export against files written byte for byte, from traces built through the
// library's exports and from real instruments' files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/processing/ProcessingFixture.h"
#include "processing/AsciiExport.h"

namespace kalviro::test {
namespace {

// Every test exports into its own temporary folder and compares bytes, so line ends, separators
// and trailing blanks all count. Traces come from MakeTrace with Line, where the sample value
// alone tells which sample a line was written from.
class AsciiExportTest : public ProcessingTest {
 protected:
  // Writes h with the sections and returns the file's bytes.
  std::string Export(OTDRHANDLE h, uint32_t sections, char sep = ',', int32_t unit = 0,
                     const char* name = "trace.sor") {
    const std::string path = Path("out.txt");
    // Tests call Export in loops on the same path; with the old file gone, the bytes read back can
    // only come from this call.
    std::filesystem::remove(path);
    EXPECT_EQ(WriteTraceAscii(h, sections, sep, path.c_str(), unit, 0, name), 1);
    return ReadBytes(path);
  }
  // Counts CR LF pairs, so empty lines count and a bare LF does not. The bound i + 1 < size also
  // holds for an empty text, where size - 1 would wrap round.
  static int CountLines(const std::string& text) {
    int n = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i)
      if (text[i] == '\r' && text[i + 1] == '\n') ++n;
    return n;
  }
  // Three events and a landmark with round values: samples are 10 m apart.
  static void SetEvents(OTDRHANDLE h) {
    auto table = std::make_unique<OtdrEventTable>();
    std::memset(table.get(), 0, sizeof(OtdrEventTable));
    auto add = [&](int16_t type, int32_t index, int16_t atten, int16_t loss, int32_t refl,
                   int32_t cum) {
      // NumEntries is raised while the slot is taken, so the number stored next is 1-based: the
      // first entry sits in slot 0 and gets number 1. The comments below are attached by these
      // numbers.
      OtdrEventTableElement& e = table->Entries[table->NumEntries++];
      e.EventNumber = static_cast<uint16_t>(table->NumEntries);
      e.Type = type;
      e.SampleIndex = index;
      // The library works out the position from the trace's span and sample count, so h must
      // already have been through MakeTrace.
      e.Position = OTDRGetPositionFromIndex(h, static_cast<uint32_t>(index));
      e.Attenuation = atten;
      e.InsertionLoss = loss;
      e.Reflectance = refl;
      e.CumulativeLoss = cum;
      for (int i = 0; i < 3; ++i) e.ReflectanceMarkers[i] = -1;
      for (int i = 0; i < 4; ++i) e.SpliceMarkers[i] = -1;
    };
    // Positions are in millimetres: index 100 at 10 m a sample is 1 km, or 1,000,000. This needs
    // the 1001 samples the caller passes. A failed ASSERT leaves only this helper, not the calling
    // test.
    ASSERT_EQ(OTDRGetPositionFromIndex(h, 100), 1000000);
    add(OTDR_TYPE_REFLECTIVE, 100, 200, 500, 45000, 700);
    add(OTDR_TYPE_NON_REFLECTIVE, 300, 210, 120, 0, 1320);
    // The end carries a loss, an attenuation and a negative cumulative loss on purpose: the export
    // has to print 0.000 for all three.
    add(OTDR_TYPE_FIBER_END, 800, 190, 300, 30000, -50);
    table->NumEvents = 3;
    ASSERT_EQ(OTDRSetEventTable(h, table.get()), 0);
    // Comments are attached before the landmark goes in. At 4.5 km it falls between the events at
    // 3 km and 8 km, so the export numbers it 3 and the end 4, yet "fim" must still follow the
    // end.
    ASSERT_EQ(OTDRSetEventComment(h, nullptr, 1, "conector"), 0);
    ASSERT_EQ(OTDRSetEventComment(h, nullptr, 3, "fim"), 0);
    ASSERT_EQ(OTDRSetLandmark(h, nullptr, 4500000, "poste 7"), 0);
  }
};

TEST_F(AsciiExportTest, ParametersInEachUnit) {
  TraceHandle h;
  ASSERT_TRUE(MakeTrace(h, Line(1000)));
  struct Case {
    int32_t unit;
    const char* label;
    const char* span;
  } cases[] = {{0, "km", "10.000"}, {1, "kft", "32.808"}, {2, "mi", "6.214"}, {7, "km", "10.000"}};
  for (const Case& c : cases) {
    const std::string u = c.label;
    const std::string expected = "Start[" + u + "],0.000\r\nSpan[" + u + "]," + c.span +
                                 "\r\nH-Offset[" + u + "],0.000\r\nPulsewidth[ns],100\r\n"
                                 "Wavelength[nm],1550\r\nRefrIndex,1.46800\r\n"
                                 "ScatterCoeff[dB],50.00\r\nAvg.Time,02:05\r\nOptimize,Dynamic\r\n\r\n";
    EXPECT_EQ(Export(h, kAsciiParameters, ',', c.unit), expected) << c.unit;
  }
}

TEST_F(AsciiExportTest, AveragingTimeAndOptimisationWords) {
  TraceHandle h;
  ASSERT_TRUE(MakeTrace(h, Line(1000)));
  struct Case {
    int32_t time;
    uint16_t mode;
    const char* text;
  } cases[] = {{125, 1, "Avg.Time\t02:05\r\nOptimize\tStandard"},
               {3600, 2, "Avg.Time\t60:00\r\nOptimize\tResolution"},
               {65000, 4, "Avg.Time\t1083:20\r\nOptimize\tLinearity"},
               {65001, 3, "Avg.Time\t00:00\r\nOptimize\tDynamic"}};
  for (const Case& c : cases) {
    OtdrParameters p = Parameters();
    p.AverageTime = c.time;
    p.Optimization = c.mode;
    ASSERT_EQ(OTDRSetParameters(h, &p), 0);
    OtdrParameters back{};
    OTDRGetParameters(h, &back);
    // Reading the time back proves that the library kept 65001, so the 00:00 in the text is the
    // export's doing.
    ASSERT_EQ(back.AverageTime, c.time);
    EXPECT_NE(Export(h, kAsciiParameters, '\t').find(c.text), std::string::npos) << c.time;
  }
}

// A real file: header with time stamp, parameters and event table, byte for byte; the file
// carries no cumulative losses, the ones shown are measured on its trace.
TEST_F(AsciiExportTest, RealFileHeaderParametersAndEvents) {
  const std::string sor = SampleTrace("hp-e6000-rev1.sor");
  if (sor.empty()) GTEST_SKIP() << "hp-e6000-rev1.sor not in the test data";
  TraceHandle h;
  ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, sor.c_str()), 0);
  // The expected text fixes the layout the other tests count on: three lines for time stamp and
  // file name, five texts, six instrument lines and an empty one, then ten parameter lines. A
  // non-reflective event leaves its reflectance field empty but keeps the separator.
  EXPECT_EQ(Export(h, kAsciiHeader | kAsciiParameters | kAsciiEventTable, ',', 0, "K1 AB.sor"),
            "Date/Time,Thursday, February 5, 1998 08:46:14\r\n"
            "Filename,K1 AB.sor\r\n"
            "\r\n"
            "Cable ID,K1 AB\r\n"
            // The file's texts without the blank its writer added to make their lengths odd.
            "Fiber ID,\r\n"
            "Orig. Location,\r\n"
            "Term. Location,\r\n"
            "Operator,HP\r\n"
            "Mainframe ID,E6000A \r\n"
            "Mainframe SN,3617G00108 \r\n"
            "Mainframe Rev,3.0\r\n"
            "Module ID,E6008A \r\n"
            "Module SN,DE37300051 \r\n"
            "Module Rev,A3717-00051\r\n"
            "\r\n"
            "Start[km],0.000\r\n"
            "Span[km],60.000\r\n"
            "H-Offset[km],0.000\r\n"
            "Pulsewidth[ns],1000\r\n"
            "Wavelength[nm],1310\r\n"
            "RefrIndex,1.47110\r\n"
            "ScatterCoeff[dB],51.50\r\n"
            "Avg.Time,00:00\r\n"
            "Optimize,Standard\r\n"
            "\r\n"
            "NonReflThr[dB],0.000\r\n"
            "ReflectThr[dB],0.00\r\n"
            "EOFThr[dB],5.00\r\n"
            "#No,Type,Pos[km],Reflect[dB],InsLoss[dB],Atten[dB/km],CumLoss[dB],Comment\r\n"
            "1,Reflect,0.000,-50.000,0.000,0.344,0.000,\r\n"
            "2,Non-Reflect,12.711,,0.209,0.342,4.773,\r\n"
            "3,Reflect,25.351,-51.514,0.087,0.344,9.334,\r\n"
            "4,Non-Reflect,38.047,,0.149,0.344,13.813,\r\n"
            "5,End,50.728,-16.726,0.000,0.000,18.328,\r\n"
            "\r\n");
}

TEST_F(AsciiExportTest, RealFileEventsInMilesAndWithOffset) {
  const std::string hp = SampleTrace("hp-e6000-rev1.sor");
  const std::string noyes = SampleTrace("noyes-ofl280-1550.sor");
  if (hp.empty() || noyes.empty()) GTEST_SKIP() << "sample traces not in the test data";
  TraceHandle a, b;
  ASSERT_EQ(OTDRLoadTraceIgnoreCRC(a, hp.c_str()), 0);
  ASSERT_EQ(OTDRLoadTraceIgnoreCRC(b, noyes.c_str()), 0);
  // Positions are divided by 1.609 and attenuations multiplied by it: 12.711 km becomes 7.898 mi,
  // and 0.342 dB/km becomes 0.550 dB/mi. Losses in dB stay as they are. With a blank as separator,
  // the empty reflectance shows as two blanks in a row.
  const std::string miles = Export(a, kAsciiEventTable, ' ', 2);
  EXPECT_NE(miles.find("#No Type Pos[mi] Reflect[dB] InsLoss[dB] Atten[dB/mi] CumLoss[dB] Comment\r\n"
                       "1 Reflect 0.000 -50.000 0.000 0.554 0.000 \r\n"
                       "2 Non-Reflect 7.898  0.209 0.550 4.773 \r\n"),
            std::string::npos);
  // Entries and points are measured from the horizontal offset (0.503 km), which is where the
  // instrument counts its events from: the end at the instrument's own 3.734 km. The trace starts
  // before the front panel, so no start level: no cumulative losses.
  const std::string offset =
      Export(b, kAsciiParameters | kAsciiEventTable | kAsciiDataPoints | (2u << 8));
  EXPECT_NE(offset.find("H-Offset[km],0.503\r\n"), std::string::npos);
  // The first data point at -0.547 is also counted from the offset: adding 0.503 puts it at about
  // -0.044 km on the trace.
  EXPECT_NE(offset.find("Comment\r\n1,Reflect,0.000,-46.671,-0.215,0.000,0.000,\r\n"
                        "2,Non-Reflect,0.011,,0.374,0.000,0.000,\r\n"
                        "3,End,3.734,-23.027,0.000,0.000,0.000,\r\n\r\n-0.5472450,43.382\r\n"),
            std::string::npos)
      << offset;
}

// Comments follow their event; a landmark line keeps its unshifted position and is followed
// by an empty line; an end entry shows no loss and no attenuation.
TEST_F(AsciiExportTest, LandmarksCommentsAndEnd) {
  TraceHandle h;
  ASSERT_TRUE(MakeTrace(h, Line(1001)));
  SetEvents(h);
  // The offset of 1 km moves the events from 1, 3 and 8 km to 0, 2 and 7, while the landmark stays
  // at 4.500.
  ASSERT_EQ(OTDRSetHorizontalOffset(h, 1000000, -1), 0);
  const std::string text = Export(h, kAsciiEventTable);
  EXPECT_NE(text.find("\r\n1,Reflect,0.000,"), std::string::npos);
  EXPECT_NE(text.find(",conector\r\n2,Non-Reflect,2.000,,"), std::string::npos);
  EXPECT_NE(text.find(",\r\n3,Landmark,4.500,poste 7\r\n\r\n4,End,7.000,"), std::string::npos);
  EXPECT_NE(text.find(",0.000,0.000,0.000,fim\r\n\r\n"), std::string::npos);
}

TEST_F(AsciiExportTest, TraceWithoutEventsGetsHeadingOnly) {
  TraceHandle h;
  ASSERT_TRUE(MakeTrace(h, Line(1000)));
  const std::string text = Export(h, kAsciiEventTable);
  // Three threshold lines, the column heading and the closing empty line; the "t" checked next is
  // the last letter of "Comment".
  EXPECT_EQ(CountLines(text), 5);
  EXPECT_EQ(text.substr(text.size() - 5), "t\r\n\r\n");
}

TEST_F(AsciiExportTest, HeaderWithoutTimeStamp) {
  TraceHandle h;
  ASSERT_TRUE(MakeTrace(h, Line(1000)));
  // The zeroed time stamp drops the date, the file name and the empty line after them, so the text
  // starts at the first label. Labels and comments go out byte for byte: an empty label leaves a
  // bare separator, a comma is not quoted and \xe3 stays one byte.
  OtdrTraceInfo info{};
  const char* labels[5] = {"File", "Operador", "", "Cabo", "Nota"};
  const char* comments[5] = {"a.sor", "Jo\xe3o", "x", "", "com, virgula"};
  for (int i = 0; i < 5; ++i) {
    std::strcpy(info.Labels[i], labels[i]);
    std::strcpy(info.Comments[i], comments[i]);
  }
  ASSERT_EQ(OTDRSetTraceInfo(h, &info), 0);
  EXPECT_EQ(Export(h, kAsciiHeader),
            "File,a.sor\r\nOperador,Jo\xe3o\r\n,x\r\nCabo,\r\nNota,com, virgula\r\n"
            "Mainframe ID,\r\nMainframe SN,\r\nMainframe Rev,\r\nModule ID,\r\nModule SN,\r\n"
            "Module Rev,\r\n\r\n");
}

TEST_F(AsciiExportTest, DataPointsDecimateKeepingPeaks) {
  TraceHandle h;
  ASSERT_TRUE(MakeTrace(h, Line(1000)));  // sample i = 5000 + 2 i
  const std::string text = Export(h, kAsciiDataPoints | (2u << 8));
  // Code 2 in the second byte asks for 256 points; the extra line is the empty one that closes the
  // section.
  EXPECT_EQ(CountLines(text), 256 + 1);
  // Lines at i = 1, 4, 8, ...: the block's largest sample; x steps by 10 km / 256.
  EXPECT_EQ(text.rfind("0.0000000,5.002\r\n0.0390625,5.008\r\n0.0781250,5.016\r\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(AsciiExportTest, PointCountsAreCappedBySamples) {
  struct Case {
    int samples;
    uint32_t code;
    int lines;
  } cases[] = {{4000, 5, 3999}, {800, 4, 799}, {1000, 1, 999}, {1000, 0, 512}, {1000, 9, 512},
               {300, 3, 299}};
  for (const Case& c : cases) {
    TraceHandle h;
    ASSERT_TRUE(MakeTrace(h, Line(c.samples)));
    EXPECT_EQ(CountLines(Export(h, kAsciiDataPoints | (c.code << 8))), c.lines + 1) << c.samples;
  }
}

TEST_F(AsciiExportTest, AllPointsLineKHoldsSampleKPlusOne) {
  TraceHandle h;
  ASSERT_TRUE(MakeTrace(h, Line(1000)));
  const std::string text = Export(h, kAsciiDataPoints | (1u << 8), '\t');
  // Sample i is 5000 + 2 i, so 5.004 on the line at 0.01 km is sample 2. The last line, at 9.98
  // km, holds sample 999, which is why 1000 samples give 999 lines.
  EXPECT_NE(text.find("\r\n0.0100000\t5.004\r\n0.0200000\t5.006\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n9.9800000\t6.998\r\n\r\n"), std::string::npos);
}

TEST_F(AsciiExportTest, AppendWritesHeadingAndCreatesMissingFile) {
  TraceHandle h;
  ASSERT_TRUE(MakeTrace(h, Line(1000)));
  const std::string path = Path("batch.txt");
  // The sixth argument, 1, appends. Each call writes two line ends, the name as given with a colon
  // and an empty line before its sections, even at the top of a new file.
  ASSERT_EQ(WriteTraceAscii(h, kAsciiParameters, ',', path.c_str(), 0, 1, "/x/a.sor"), 1);
  ASSERT_EQ(WriteTraceAscii(h, kAsciiParameters, ',', path.c_str(), 0, 1, "/x/b.sor"), 1);
  const std::string text = ReadBytes(path);
  EXPECT_EQ(text.rfind("\r\n\r\n/x/a.sor:\r\n\r\nStart[km],0.000\r\n", 0), 0u);
  EXPECT_NE(text.find("Optimize,Dynamic\r\n\r\n\r\n\r\n/x/b.sor:\r\n\r\nStart[km]"), std::string::npos);
}

TEST_F(AsciiExportTest, FailuresLeaveNoFile) {
  TraceHandle empty;
  const std::string path = Path("none.txt");
  // A handle fresh from OTDRInitLib holds no trace, so the export must fail before it creates the
  // file.
  EXPECT_EQ(WriteTraceAscii(empty, 0xF | (2u << 8), ',', path.c_str(), 0, 0, "n"), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  // This handle number was not obtained from the library. Append mode, which otherwise creates a
  // missing file, must not do so here either.
  EXPECT_EQ(WriteTraceAscii(0x7FFFFFF0u, 0xF, ',', path.c_str(), 0, 1, "n"), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  TraceHandle h;
  ASSERT_TRUE(MakeTrace(h, Line(1000)));
  EXPECT_EQ(WriteTraceAscii(h, 0xF, ',', Path("no/such/dir/x.txt").c_str(), 0, 0, "n"), 0);
}

TEST_F(AsciiExportTest, OptionsBecomeSectionsAndSeparator) {
  // The four flags become bits 1, 2, 4 and 8, and the list index plus one goes into the second
  // byte: index 4 gives 5 * 256. Indexes out of range, such as -1 and 7, are treated as index 0,
  // all points.
  EXPECT_EQ(AsciiSectionsFromOptions(true, true, true, true, 0), 0xFu + 256);
  EXPECT_EQ(AsciiSectionsFromOptions(true, false, false, false, 4), 1u + 5 * 256);
  EXPECT_EQ(AsciiSectionsFromOptions(false, true, true, false, -1), 6u + 256);
  EXPECT_EQ(AsciiSectionsFromOptions(false, false, false, true, 7), 8u + 256);
  EXPECT_EQ(AsciiSeparatorFromIndex(0), ',');
  EXPECT_EQ(AsciiSeparatorFromIndex(1), '\t');
  EXPECT_EQ(AsciiSeparatorFromIndex(2), ' ');
  EXPECT_EQ(AsciiSeparatorFromIndex(-1), ',');
}

TEST_F(AsciiExportTest, RealFileHeaderAndCounts) {
  const std::string sor = SampleTrace("noyes-ofl280-1550.sor");
  if (sor.empty()) GTEST_SKIP() << "noyes-ofl280-1550.sor not in the test data";
  TraceHandle h;
  ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, sor.c_str()), 0);
  OtdrTraceInfo info{};
  OTDRGetTraceInfo(h, &info);
  const std::string text = Export(h, 0xF | (3u << 8), ',', 0, "noyes");
  // The time stamp is compared as a signed number, so zero and values with the top bit set count
  // as none, here and in the header count below.
  if (static_cast<int32_t>(info.TimeDate) > 0)
    EXPECT_EQ(text.rfind("Date/Time,", 0), 0u);
  else
    EXPECT_EQ(text.find("Date/Time"), std::string::npos);
  // Every line ends with CR LF: no bare LF.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << i;
    }
  }
  const int32_t n = OTDRGetNumberOfPoints(h);
  const int points = std::min(512, n);
  OtdrEventTable table{};
  const int entries = OTDRGetNumberOfEvents(h) > 0 ? OTDRGetEventTable(h, &table) : 0;
  int landmarks = 0;
  for (int i = 0; i < entries; ++i) landmarks += table.Entries[i].Type == OTDR_TYPE_LANDMARK;
  // With a time stamp the header is 3 + 5 + 6 + 1 = 15 lines.
  const int header = (static_cast<int32_t>(info.TimeDate) > 0 ? 3 : 0) + 5 + 6 + 1;
  // Ten lines of parameters, then three thresholds and a heading, one line for each entry, a
  // further empty line after each landmark, and a closing empty line for both the table and the
  // points.
  EXPECT_EQ(CountLines(text), header + 10 + (4 + entries + landmarks + 1) + points + 1);
}

} // namespace
} // namespace kalviro::test
