// Reading entries and editing events and landmarks through the control.
#include <QDir>
#include <QSignalSpy>

#include "support.h"

using evtest::CtrlTest;

namespace {

// Builds small traces in memory, adopts them into a control, then edits or reads their entries and
// checks return codes and results. Positions are in millimetres, so 2000000 is 2 km. Edits name an
// entry by its position and reads by a zero-based index, while FindEvent answers with a number
// counted from 1. The control answers -1 for a trace index that names nothing, whereas codes such
// as OTDR_ERR_POSITION come through from Ondrix. The list holds no rows until something rebuilds
// it, so a test that reads cells calls Repaint first or uses a call that rebuilds.
class EvtabulaEdit : public CtrlTest {
 protected:
  // Events at 1 and 2 km, a free landmark at 3 km, an event at 4 km.
  OTDRHANDLE Table() {
    // The landmark stands between events, and an index counts it: the event at 4 km has index 3
    // although only two events precede it.
    return evtest::MakeTableTrace({{1000000, 1, 300, 400, 40000, 100},
                                   {2000000, 2, 300, 150, 0, 600},
                                   {3000000, 3, 0, 0, 0, 0, "free"},
                                   {4000000, 2, 300, 120, 0, 700}});
  }
  // Kind 0 counts events and landmarks together, 4 for Table().
  int Entries(int trace = 0) { return ctrl_->GetNumberOfEventItems(int16_t(trace), 0); }
};

TEST_F(EvtabulaEdit, DeleteEventAndDeleteLandmarkFindTheirOwnEntries) {
  Adopt(Table(), QStringLiteral("t"));
  EXPECT_EQ(ctrl_->DeleteEvent(0, 3000000), -1) << "a free landmark is no event";
  EXPECT_EQ(ctrl_->DeleteLandmark(0, 2000000), -1) << "an event is no landmark";
  EXPECT_EQ(ctrl_->DeleteEvent(0, 1500000), -1);
  EXPECT_EQ(ctrl_->DeleteLandmark(0, 3000000), 0);
  EXPECT_EQ(Entries(), 3);
  EXPECT_EQ(ctrl_->DeleteEvent(0, 2000000), 0);
  EXPECT_EQ(Entries(), 2);
  EXPECT_EQ(ctrl_->GetEventLineCount(), 0) << "no list rebuild";
  EXPECT_EQ(ctrl_->DeleteEvent(3, 1000000), -1);
  EXPECT_EQ(ctrl_->DeleteLandmark(-1, 1000000), -1);
  EXPECT_EQ(ctrl_->DeleteEvent(0, 1000000), 0);
  EXPECT_EQ(ctrl_->DeleteEvent(0, 4000000), 0);
  EXPECT_EQ(ctrl_->DeleteEvent(0, 4000000), -1) << "an empty table";
}

TEST_F(EvtabulaEdit, CommentsGoOnEventsOnly) {
  Adopt(Table(), QStringLiteral("t"));
  EXPECT_EQ(ctrl_->SetEventComment(0, 3000000, QStringLiteral("x")), OTDR_ERR_NUMBER)
      << "a free landmark passes event number 0";
  // Nothing stands at 3.5 km, so the answer is -1; at 3 km an entry was found and the refusal
  // carried an Ondrix code.
  EXPECT_EQ(ctrl_->SetEventComment(0, 3500000, QStringLiteral("x")), -1);
  // The euro sign lies outside Latin-1, so a conversion through Latin-1 would not bring this text
  // back unchanged.
  const QString text = QStringLiteral("Emenda da caixa \u00e7\u00e3o \u20ac");
  EXPECT_EQ(ctrl_->SetEventComment(0, 2000000, text), 0);
  EXPECT_EQ(ctrl_->GetEventComment(0, 1), text);
  EXPECT_EQ(ctrl_->SetEventComment(0, 4000000, QString(60, QLatin1Char('c'))), OTDR_ERR_TEXT_TOO_LONG);
  ctrl_->Repaint(1);
  EXPECT_EQ(List()->topLevelItem(1)->text(8), text);
  EXPECT_EQ(ctrl_->GetEventComment(0, 9), QString());
  EXPECT_EQ(ctrl_->GetEventComment(4, 0), QString());
}

TEST_F(EvtabulaEdit, AddLandmarkPassesOndrixResults) {
  Adopt(Table(), QStringLiteral("t"));
  EXPECT_EQ(ctrl_->AddLandmark(0, 5000000, QStringLiteral("poste 12")), 0);
  EXPECT_EQ(Entries(), 5);
  EXPECT_EQ(ctrl_->AddLandmark(0, 5000000, QString(53, QLatin1Char('l'))), OTDR_ERR_TEXT_TOO_LONG);
  EXPECT_EQ(ctrl_->AddLandmark(0, 900000000, QStringLiteral("far")), OTDR_ERR_POSITION);
  EXPECT_EQ(ctrl_->AddLandmark(1, 5000000, QStringLiteral("x")), -1);
  EXPECT_EQ(ctrl_->GetEventLineCount(), 0) << "no list rebuild";
}

TEST_F(EvtabulaEdit, DeleteAllLandmarksKeepsEventComments) {
  EXPECT_EQ(ctrl_->DeleteAllLandmarks(-1), -1) << "no current trace";
  const OTDRHANDLE h = Table();
  // The comment on event number 1 brings a landmark of its own, so the table holds three. Only the
  // free ones at 3 and 6 km are deleted and counted, hence 2 below.
  ASSERT_EQ(OTDRSetEventComment(h, nullptr, 1, "kept"), 0);
  ASSERT_EQ(OTDRSetLandmark(h, nullptr, 6000000, "second"), 0);
  Adopt(h, QStringLiteral("t"));
  EXPECT_EQ(ctrl_->DeleteAllLandmarks(-1), 2);
  EXPECT_EQ(ctrl_->GetNumberOfEventItems(0, 2), 1) << "the comment's landmark stays";
  EXPECT_EQ(ctrl_->GetEventComment(0, 0), QStringLiteral("kept"));
  EXPECT_EQ(ctrl_->DeleteAllLandmarks(0), 0);
  EXPECT_EQ(ctrl_->DeleteAllLandmarks(1), -1);
}

TEST_F(EvtabulaEdit, DeleteEventTableCountsItsCallsAndReportsTheTrace) {
  const OTDRHANDLE h = evtest::MakeTableTrace({{1000000, 2, 300, 100},
                                               {2000000, 2, 300, 100},
                                               {2500000, 3, 0, 0, 0, 0, "a"},
                                               {3000000, 2, 300, 100},
                                               {3500000, 3, 0, 0, 0, 0, "b"}});
  Adopt(h, QStringLiteral("t"));
  QSignalSpy modified(ctrl_.get(), &evtabula::CEvtabulaCtrl::TraceModified);
  // The result counts removed entries, landmarks included: three events and two landmarks give 5.
  // The second call finds the current trace already empty and gives 0, which stays distinct from
  // -1 for an unknown trace.
  EXPECT_EQ(ctrl_->DeleteEventTable(0), 5);
  EXPECT_EQ(Entries(), 0);
  EXPECT_EQ(ctrl_->DeleteEventTable(-1), 0);
  EXPECT_EQ(ctrl_->DeleteEventTable(7), -1);
  ASSERT_EQ(modified.count(), 3);
  EXPECT_EQ(modified[0][0].value<int16_t>(), 0);
  EXPECT_EQ(modified[1][0].value<int16_t>(), -1) << "the argument as given";
  EXPECT_EQ(modified[2][0].value<int16_t>(), 7);
}

TEST_F(EvtabulaEdit, AddEventOnASampledTrace) {
  Adopt(evtest::MakeSampledTrace({{1000000, 2}, {5000000, 2}}), QStringLiteral("s"));
  EXPECT_EQ(ctrl_->AddEvent(0, 7000000, 2, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(Entries(), 3);
  // No Repaint precedes this: unlike DeleteEvent and AddLandmark, a successful AddEvent rebuilds
  // the list.
  ASSERT_EQ(ctrl_->GetEventLineCount(), 3);
  EXPECT_EQ(Line(3)[9], QStringLiteral("Added"));
  EXPECT_EQ(ctrl_->AddEvent(0, 8000000, 3, 0, 0, 0, 0, 0, 0, 0), OTDR_ERR_EVENT_TYPE);
  EXPECT_EQ(ctrl_->AddEvent(1, 8000000, 2, 0, 0, 0, 0, 0, 0, 0), -1);
}

TEST_F(EvtabulaEdit, ReadingEntries) {
  Adopt(Table(), QStringLiteral("t"));
  EXPECT_EQ(ctrl_->GetEventPosition(0, 1), 2000000);
  EXPECT_EQ(ctrl_->GetEventPosition(0, 4), -1);
  EXPECT_EQ(ctrl_->GetEventPosition(1, 0), -1);
  int16_t type = 9;
  EXPECT_EQ(ctrl_->GetEventType(0, 2, &type), 0);
  EXPECT_EQ(type, 3);
  // An index past the end is reported differently by each read: GetEventPosition gives -1, but
  // GetEventType gives 0 and writes type 0, so a caller has to look at the type.
  EXPECT_EQ(ctrl_->GetEventType(0, 4, &type), 0) << "the read's result for a missing entry";
  EXPECT_EQ(type, 0);
  EXPECT_EQ(ctrl_->GetEventType(2, 0, &type), -1);
  int32_t p[4] = {7, 7, 7, 7};
  // Reflex markers lie 3, 2 and 1 m before the event: 1000000 - 3000 = 997000. Splice markers lie
  // 20 and 10 m before it, on it and 10 m after it.
  EXPECT_EQ(ctrl_->GetEventReflexMarkers(0, 0, &p[0], &p[1], &p[2]), 0);
  EXPECT_EQ(std::vector<int32_t>(p, p + 3), std::vector<int32_t>({997000, 998000, 999000}));
  EXPECT_EQ(ctrl_->GetEventSpliceMarkers(0, 1, &p[0], &p[1], &p[2], &p[3]), 0);
  EXPECT_EQ(std::vector<int32_t>(p, p + 4),
            std::vector<int32_t>({1980000, 1990000, 2000000, 2010000}));
  EXPECT_EQ(ctrl_->GetEventSpliceMarkers(0, 8, &p[0], &p[1], &p[2], &p[3]), 0);
  EXPECT_EQ(std::vector<int32_t>(p, p + 4), std::vector<int32_t>({0, 0, 0, 0}));
  EXPECT_EQ(ctrl_->GetEventReflexMarkers(3, 0, &p[0], nullptr, nullptr), -1);
}

TEST_F(EvtabulaEdit, FindEvent) {
  Adopt(Table(), QStringLiteral("t"));
  // The distance must be smaller than howClose: 1000005 is 5 away and passes a limit of 10, while
  // 1000010 is exactly 10 away and fails. 1500000 is equally far from the entries at 1 and 2 km,
  // and the earlier one wins. Landmarks count too, so 3100000 finds number 3.
  struct Case {
    int32_t position, howClose;
    int16_t expected;
  } cases[] = {
      {1000000, 10, 1},    {1000005, 10, 1},    {1000010, 10, -1},  {1500000, 500000, -1},
      {1500000, 500001, 1}, {3100000, 2000000, 3}, {3900000, 200000, 4}, {9000000, 1000, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ctrl_->FindEvent(0, c.position, c.howClose), c.expected) << c.position << "/" << c.howClose;
  EXPECT_EQ(ctrl_->FindEvent(1, 1000000, 10), -1);
  Adopt(evtest::MakeTableTrace({}), QStringLiteral("empty"));
  EXPECT_EQ(ctrl_->FindEvent(1, 0, 1000), -1);
}

TEST_F(EvtabulaEdit, ScanThresholds) {
  Adopt(evtest::MakeSampledTrace({{1000000, 2}}), QStringLiteral("s"));
  EXPECT_EQ(ctrl_->SetScanTraceThresholds(0, 1000, 2000, 300, 4000), 0);
  int32_t v[4] = {};
  EXPECT_EQ(ctrl_->GetScanTraceThresholds(0, &v[0], &v[1], &v[2], &v[3]), 0);
  EXPECT_EQ(std::vector<int32_t>(v, v + 4), std::vector<int32_t>({1000, 2000, 300, 4000}));
  // A value out of range is refused with the code of its own threshold.
  EXPECT_EQ(ctrl_->SetScanTraceThresholds(0, 70000, 2000, 300, 4000), OTDR_ERR_FC_THRESHOLD);
  EXPECT_EQ(ctrl_->GetScanTraceThresholds(0, nullptr, &v[1], nullptr, nullptr), 0);
  EXPECT_EQ(ctrl_->SetScanTraceThresholds(1, 0, 0, 0, 0), -1);
  EXPECT_EQ(ctrl_->GetScanTraceThresholds(1, &v[0], &v[1], &v[2], &v[3]), -1);
}

TEST_F(EvtabulaEdit, ScanTraceMatchesOndrix) {
  EVTABULA_REQUIRE_FILE(path, "exfo-maxtester730c.sor");
  ASSERT_EQ(ctrl_->AddTraceIgnoreCRC(path), 0);
  int16_t error = 0;
  // The reference handle loads the same file and goes through the same steps as the control, first
  // a scan and then a recalculation. The order matters because each step works on the table the
  // previous one left.
  const OTDRHANDLE reference = OTDRInitLib(&error);
  ASSERT_EQ(OTDRLoadTraceIgnoreCRC(reference, QFile::encodeName(path).constData()), 0);
  const int16_t expected = OTDRScanTrace(reference, nullptr);
  OtdrEventTable table{};
  const int entries = OTDRGetEventTable(reference, &table);
  EXPECT_EQ(ctrl_->ScanTrace(0, 1), expected);
  EXPECT_EQ(Entries(), entries);
  EXPECT_EQ(ctrl_->GetEventLineCount(), entries);
  // A second argument of 0 recalculates the existing table instead of scanning anew.
  EXPECT_EQ(ctrl_->ScanTrace(0, 0), OTDRRecalculateEventTable(reference, nullptr));
  EXPECT_EQ(ctrl_->ScanTrace(1, 1), -1);
}

TEST_F(EvtabulaEdit, HorizontalOffsetOfTheCurrentTrace) {
  EXPECT_EQ(ctrl_->SetHorizontalOffset(1000), 0) << "no current trace";
  Adopt(evtest::MakeSampledTrace({{1000000, 2}, {5000000, 2}}), QStringLiteral("s"));
  EXPECT_EQ(ctrl_->SetHorizontalOffset(2000000), 1);
  EXPECT_EQ(ctrl_->GetHorizontalOffset(0), 2000000);
  EXPECT_EQ(ctrl_->SetHorizontalOffset(900000000), 1) << "TRUE whatever Ondrix answered";
  // The refused 900 km leaves the earlier offset in place, so the return value alone can't show
  // whether an offset was taken.
  EXPECT_EQ(ctrl_->GetHorizontalOffset(0), 2000000);
  // With the offset at 2 km the event at 1 km drops out of the list, and the one at 5 km is shown
  // relative to the offset: 5 - 2 = 3.000.
  ctrl_->SetShowEventsBeforeHOffset(0);
  ASSERT_EQ(ctrl_->GetEventLineCount(), 1);
  EXPECT_EQ(Line(1)[3], QStringLiteral("  3.000"));
}

// SaveTrace writes revision 1; a writer failure of any kind is a file failure.
TEST_F(EvtabulaEdit, SaveTraceWritesARevision1File) {
  EVTABULA_REQUIRE_FILE(path, "anritsu-mt9085.sor");
  ASSERT_EQ(ctrl_->AddTraceIgnoreCRC(path), 0);
  int32_t handle = 0;
  ctrl_->GetOndrixPointer(0, &handle);
  const QByteArray direct = QFile::encodeName(dir_.filePath(QStringLiteral("direct.sor")));
  // Writing the same trace directly tells what the writer does with this file; the control must
  // agree with it, turning each nonzero code into OTDR_ERR_FILE.
  const int16_t writer = OTDRSaveTraceWithRevision(OTDRHANDLE(handle), direct.constData(), 100);
  const QString copy = dir_.filePath(QStringLiteral("copy.sor"));
  const int16_t saved = ctrl_->SaveTrace(0, copy);
  EXPECT_EQ(saved, writer == 0 ? 0 : OTDR_ERR_FILE);
  if (saved == 0) {
    EXPECT_EQ(ctrl_->AddTraceIgnoreCRC(copy), 0);
    EXPECT_EQ(Entries(1), Entries(0));
  }
  EXPECT_EQ(ctrl_->SaveTrace(0, dir_.filePath(QStringLiteral("no/such/dir/x.sor"))), OTDR_ERR_FILE);
  // Index 2 names no trace even if the copy was loaded as trace 1.
  EXPECT_EQ(ctrl_->SaveTrace(2, copy), -1);
}

TEST_F(EvtabulaEdit, SetEditPendingReturnsThePreviousValue) {
  EXPECT_EQ(ctrl_->SetEditPending(1), 0);
  EXPECT_EQ(ctrl_->SetEditPending(0), 1);
}

}  // namespace
