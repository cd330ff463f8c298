// Row texts: numbers, units, placeholders, the fibre end, the horizontal offset and its
// tolerance from the control's profile.
#include <QDir>
#include <QFile>
#include <QHeaderView>

#include <cstdio>

#include "support.h"

using evtest::CtrlTest;

namespace {

// Checks the text of each cell the control builds from an event table. A test typically makes a
// trace handle, hands it over with Adopt, has the list filled and reads lines back by a number
// that starts at 1. Row texts are formatted when rows are rebuilt, and Repaint by itself shows the
// texts already made, so the order of setters and rebuilds decides what a test sees. Later tests
// move the horizontal offset, which shifts locations, cumulative loss and numbering.
class EvtabulaRows : public CtrlTest {
 protected:
  // A reflective event, a non-reflective gain, a free landmark, a non-reflective event without
  // values and the fibre end.
  OTDRHANDLE Sample() {
    // The fields run position, type, attenuation, insertion loss, reflectance, cumulative loss and
    // text. The first entry therefore reads 1.000 km, 0.350, 0.500, -45.000 and 1.200: positions
    // are divided by a million, the rest by a thousand, and reflectance changes its sign.
    return evtest::MakeTableTrace({{1000000, 1, 350, 500, 45000, 1200},
                                   {2000000, 2, 340, -200, 0, 2500},
                                   {3000000, 3, 0, 0, 0, 0, "free lm"},
                                   {5000000, 2, 0, 0, 0, 0},
                                   {9000000, 4, 0, 0, 20000, 0}});
  }
};

using Cells = QStringList;

TEST_F(EvtabulaRows, CellsOfEveryEntryType) {
  ASSERT_EQ(Adopt(Sample(), QStringLiteral("C:\\data\\fibre1.sor")), 0);
  ctrl_->Repaint(1);
  ASSERT_EQ(ctrl_->GetEventLineCount(), 5);
  const QString dash = QStringLiteral("--.-----");
  const Cells expected[5] = {
      {"fibre1.sor", "1", "Reflect", "  1.000", "-45.000", " 0.500", " 0.350", " 1.200", "", "",
       dash, "", " 8.000"},
      {"fibre1.sor", "2", "Non-Reflect", "  2.000", "", "-0.200", " 0.340", " 2.500", "", "",
       " 1.000", "", " 7.000"},
      {"fibre1.sor", "3", "Landmark", "  3.000", "", "", "", "", "free lm", "", " 1.000", "",
       " 6.000"},
      {"fibre1.sor", "4", "Non-Reflect", "  5.000", "", dash, dash, dash, "", "", " 2.000", "",
       " 4.000"},
      {"fibre1.sor", "5", "End", "  9.000", "-20.000", dash, dash, dash, "", "", " 4.000", "",
       " 0.000"},
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Line(i + 1), expected[i]) << "line " << i + 1;
}

TEST_F(EvtabulaRows, PrecisionZeroAndUnits) {
  ASSERT_EQ(Adopt(Sample(), QStringLiteral("f.sor")), 0);
  struct Case {
    int16_t precision;
    int16_t units;
    const char* location;
    const char* attenuation;
    const char* distancePrev;
    // One kilometre is 3.281 kft or about 0.6 mi. Attenuation is per length and goes the other
    // way: 0.350 / 3.281 gives 0.107. Unit 7 is unknown and yields zeros with an empty unit name.
    // The dashes shorten with the precision.
    const char* title;
  } cases[] = {
      {0, 0, "      1", "     0", "--.", "Location (km)"},
      {3, 1, "  3.281", " 0.107", "--.-----", "Location (kft)"},
      {1, 2, "    0.6", "   0.6", "--.--", "Location (mi)"},
      {3, 7, "  0.000", " 0.000", "--.-----", "Location ()"},
  };
  for (const Case& c : cases) {
    ctrl_->SetLengthUnits(c.units);
    ctrl_->SetPrecision(c.precision);
    ctrl_->SetShowEventsBeforeHOffset(1);  // rows are formatted when rebuilt
    ctrl_->Repaint(1);
    const QStringList line = Line(1);
    // Stops here on a short line, since cells up to index 10 are read next.
    ASSERT_EQ(line.size(), 13);
    EXPECT_EQ(line[3], QString::fromLatin1(c.location)) << c.units << "/" << c.precision;
    EXPECT_EQ(line[6], QString::fromLatin1(c.attenuation)) << c.units << "/" << c.precision;
    EXPECT_EQ(line[10], QString::fromLatin1(c.distancePrev)) << c.units << "/" << c.precision;
    EXPECT_EQ(List()->headerItem()->text(3), QString::fromLatin1(c.title));
  }
  // Still the heading left by the last case, unit 7.
  EXPECT_EQ(List()->headerItem()->text(6), QStringLiteral("Attn. ()"));
  ctrl_->SetLengthUnits(2);
  // Headings follow the unit at once, with no Repaint between, unlike the row texts.
  EXPECT_EQ(List()->headerItem()->text(6), QStringLiteral("Attn. (dB/mi)"));
  ctrl_->SetPrecision(12);
  EXPECT_EQ(ctrl_->GetPrecision(), 8);
  ctrl_->SetPrecision(-3);
  EXPECT_EQ(ctrl_->GetPrecision(), 0);
}

TEST_F(EvtabulaRows, InformationTextFollowsTheFlags) {
  const OTDRHANDLE h = Sample();
  // The flags go onto the library's table before the handover, so the first row build already
  // finds them.
  ASSERT_EQ(int16_t(OTDRSetEventFlag(h, nullptr, 1000000, 0x1)), 0);
  ASSERT_EQ(int16_t(OTDRSetEventFlag(h, nullptr, 2000000, 0x2)), 0);
  ASSERT_EQ(int16_t(OTDRSetEventFlag(h, nullptr, 5000000, 0x10)), 0);
  // 0x13 combines 0x10, 0x2 and 0x1, the three flags used singly above. The row reads Added, so
  // 0x1 wins over the other two.
  ASSERT_EQ(int16_t(OTDRSetEventFlag(h, nullptr, 9000000, 0x13)), 0);
  Adopt(h, QStringLiteral("f.sor"));
  ctrl_->Repaint(1);
  EXPECT_EQ(Line(1)[9], QStringLiteral("Added"));
  EXPECT_EQ(Line(2)[9], QStringLiteral("Modified"));
  EXPECT_EQ(Line(3)[9], QString());
  EXPECT_EQ(Line(4)[9], QStringLiteral("Out-of-Range"));
  EXPECT_EQ(Line(5)[9], QStringLiteral("Added"));
}

TEST_F(EvtabulaRows, FibreEndNearTheLargestPositionIsNotTaken) {
  const int32_t nearMax = 0x7FFFFFFF - 50;
  Adopt(evtest::MakeTableTrace({{1000000, 2, 300, 100}, {4000000, 2, 300, 100}, {nearMax, 4}}),
        QStringLiteral("f.sor"));
  ctrl_->Repaint(1);
  EXPECT_EQ(Line(1)[12], QStringLiteral(" 3.000")) << "the largest position before it is the end";
  EXPECT_EQ(Line(3)[12], QStringLiteral("--.-----")) << "beyond the end";
}

TEST_F(EvtabulaRows, EmptyTableGivesNoRows) {
  Adopt(evtest::MakeTableTrace({}), QStringLiteral("empty.sor"));
  ctrl_->Repaint(1);
  EXPECT_EQ(ctrl_->GetEventLineCount(), 0);
  // Zero is a valid answer for an empty table. An unknown trace or option gives -1 instead.
  for (int16_t option : {0, 1, 2}) EXPECT_EQ(ctrl_->GetNumberOfEventItems(0, option), 0);
}

TEST_F(EvtabulaRows, ShowTraceNameIsTakenAtTheNextRowBuild) {
  Adopt(Sample(), QStringLiteral("f.sor"));
  ctrl_->SetShowTraceName(0);
  ctrl_->Repaint(1);
  EXPECT_EQ(Line(1)[0], QStringLiteral("f.sor"));
  // This setter rebuilds the rows and refills the list, so the name vanishes without another
  // Repaint.
  ctrl_->SetShowEventsBeforeHOffset(1);
  EXPECT_EQ(Line(1)[0], QString());
}

// A trace whose horizontal offset (5.5 km) lies behind its first two events, as a launch fibre
// puts it.
OTDRHANDLE TraceWithLaunchFibre() {
  const OTDRHANDLE h = evtest::MakeSampledTrace({{1000000, 2}, {5000000, 2}, {8000000, 2}});
  // Seen from 5.5 km, the three events lie at -4.5, -0.5 and 2.5 km.
  if (h) OTDRSetHorizontalOffset(h, 5500000, -1);
  return h;
}

TEST_F(EvtabulaRows, EntriesBeforeTheOffsetWindowAreNotNumbered) {
  const OTDRHANDLE h = TraceWithLaunchFibre();
  ASSERT_NE(h, 0u);
  ctrl_->SetShowEventsBeforeHOffset(0);
  Adopt(h, QStringLiteral("launch.sor"));
  ctrl_->Repaint(1);
  ASSERT_EQ(ctrl_->GetEventLineCount(), 1) << "entries before the offset are not shown";
  // The hidden entries take no number, so the event at 8 km is number 1. Once they are shown it
  // becomes number 3.
  EXPECT_EQ(Line(1)[1], QStringLiteral("1"));
  EXPECT_EQ(Line(1)[3], QStringLiteral("  2.500"));

  ctrl_->SetShowEventsBeforeHOffset(1);
  ASSERT_EQ(ctrl_->GetEventLineCount(), 3);
  EXPECT_EQ(Line(1)[1], QStringLiteral("1"));
  EXPECT_EQ(Line(1)[3], QStringLiteral(" -4.500"));
  EXPECT_EQ(Line(3)[1], QStringLiteral("3"));
}

TEST_F(EvtabulaRows, OffsetToleranceComesFromTheProfile) {
  // The control already exists at this point, so the tolerance must be read after construction for
  // the value to count. Closing the file puts the text on disk first.
  QFile ini(ProfilePath());
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[HOffset]\r\nA-HOffset-Tol.=1000000\r\n");
  ini.close();
  const OTDRHANDLE h = TraceWithLaunchFibre();
  ASSERT_NE(h, 0u);
  ctrl_->SetShowEventsBeforeHOffset(0);
  Adopt(h, QStringLiteral("launch.sor"));
  ctrl_->Repaint(1);
  ASSERT_EQ(ctrl_->GetEventLineCount(), 1);
  // The window now opens at 5.5 - 1.0 = 4.5 km. The event at 5 km falls inside and takes number 1,
  // yet stays hidden because it lies before the offset itself.
  EXPECT_EQ(Line(1)[1], QStringLiteral("2")) << "only the first event lies below offset - 1 km";
  EXPECT_EQ(ctrl_->SetListItemSelected(0, -1, 1), 1) << "-1 stands for the last event";
}

// A real trace with a launch fibre: its events count from the instrument's own start, so the
// end sits at the instrument's distance.
TEST_F(EvtabulaRows, RealTraceWithOffsetShowsTheInstrumentsDistances) {
  EVTABULA_REQUIRE_FILE(path, "noyes-ofl280-1550.sor");
  ctrl_->SetShowEventsBeforeHOffset(0);
  ASSERT_EQ(ctrl_->AddTrace(path), 0);
  ctrl_->Repaint(1);
  EXPECT_EQ(ctrl_->GetHorizontalOffset(0), 503385);
  // Entries before the offset are hidden here, and all three of this trace's entries still appear.
  ASSERT_EQ(ctrl_->GetEventLineCount(), 3);
  EXPECT_EQ(Line(3)[3], QStringLiteral("  3.734"));
}

TEST_F(EvtabulaRows, CumulativeLossIsCountedFromTheOffset) {
  const OTDRHANDLE h = evtest::MakeSampledTrace({{1000000, 2}, {5000000, 2}, {8000000, 2}});
  ASSERT_NE(h, 0u);
  const int32_t offset = 2500000;
  ASSERT_GE(OTDRSetHorizontalOffset(h, offset, -1), 0);
  OtdrEventTable table{};
  OTDRGetEventTable(h, &table);
  // The loss at the offset is the zero point, and it is subtracted from every entry's cumulative
  // loss below.
  const double atOffset = OTDRCumlativeLoss(h, offset);
  Adopt(h, QStringLiteral("s.sor"));
  ctrl_->SetShowEventsBeforeHOffset(1);
  ASSERT_EQ(ctrl_->GetEventLineCount(), 3);
  for (int i = 0; i < 3; ++i) {
    // The factor 0.001 matches the scale of the loss cells, and the format pads to six characters
    // as they do. A difference of zero or less, as can occur before the offset, shows dashes.
    const double value = (table.Entries[i].CumulativeLoss - atOffset) * 0.001;
    char text[32];
    std::snprintf(text, sizeof text, "%6.3f", value);
    EXPECT_EQ(Line(i + 1)[7], value <= 0 ? QStringLiteral("--.-----") : QString::fromLatin1(text));
  }
  EXPECT_EQ(Line(2)[3], QStringLiteral("  2.500")) << "location from the offset";
}

}  // namespace

// After an event is deleted and the table measured again, the end row still reads 0 to the end.
TEST_F(EvtabulaRows, EndRowKeepsItsDistanceToTheEndAfterAnEventIsDeleted) {
  const QString folder = QString::fromStdString(std::string(OTDR_TESTDATA_DIR) + "/sor");
  const QStringList files = QDir(folder).entryList({"*.sor", "*.SOR", "*.trc"}, QDir::Files);
  if (files.isEmpty()) GTEST_SKIP() << "no real trace files in " << folder.toStdString();
  int tried = 0;
  for (const QString& name : files) {
    ctrl_->DeleteAllTraces();
    int16_t error = 0;
    const OTDRHANDLE h = OTDRInitLib(&error);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(OTDRLoadTraceIgnoreCRC(h, QFile::encodeName(folder + "/" + name).constData()), 0) << name.toStdString();
    Adopt(h, name);
    ctrl_->Repaint(1);
    // Finds the end row by its type text, because deleting an event shifts the line numbers. An
    // empty list means there is no such row.
    auto endRow = [&]() -> QStringList {
      for (int n = 1; n <= ctrl_->GetEventLineCount(); ++n)
        if (Line(n)[2] == QStringLiteral("End")) return Line(n);
      return {};
    };
    const QStringList before = endRow();
    OtdrEventTable table{};
    const int32_t entries = OTDRGetEventTable(h, &table);
    // Takes the first reflective or non-reflective event of the table. Landmarks and the end are
    // left alone.
    int32_t victim = -1;
    for (int32_t i = 0; i < entries && victim < 0; ++i)
      if (table.Entries[i].Type == 1 || table.Entries[i].Type == 2) victim = table.Entries[i].Position;
    if (before.isEmpty() || victim < 0) {
      // The control lets go of the trace before its handle is freed. The handle was only adopted,
      // so freeing it is left to the test.
      ctrl_->DeleteAllTraces();
      OTDRFreeLib(h);
      continue;
    }
    ++tried;
    ASSERT_GE(ctrl_->DeleteEvent(0, victim), 0) << name.toStdString();
    // The program measures the table again after a deletion, which may move the end.
    OTDRRecalculateAuxMarkers(h, 20, 17.5, 0);
    OTDRRecalculateEventTable(h, nullptr);
    // The table pane hands the trace over again.
    int32_t again = int32_t(h);
    ASSERT_EQ(ctrl_->SetOndrixPointer(0, &again, name), 0);
    ctrl_->Repaint(1);
    const QStringList after = endRow();
    // Has to stop on an empty row, since cell 12 is read next.
    ASSERT_FALSE(after.isEmpty()) << name.toStdString();
    EXPECT_EQ(after[12].toStdString(), before[12].toStdString()) << name.toStdString();
    EXPECT_EQ(after[12].trimmed().toStdString(), "0.000") << name.toStdString();
    ctrl_->DeleteAllTraces();
    OTDRFreeLib(h);
  }
  // Files without an end row or a deletable event are passed over, so this keeps the test from
  // succeeding with nothing tried.
  EXPECT_GT(tried, 0);
}
