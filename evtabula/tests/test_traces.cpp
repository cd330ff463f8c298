// Traces entering and leaving the control: loading, adopting, limits, deleting, reloading.
#include <QFile>
#include <QSignalSpy>

#include "support.h"

using evtest::CtrlTest;
using evtest::Entry;

namespace {

// Checks how traces enter, change and leave the control, and who frees their handles. AddTrace
// loads a file into a handle the control owns and frees, while Adopt and SetOndrixPointer take a
// handle that stays the caller's. HandleAlive asks the library afterwards which of the two
// happened. Traces are addressed by their index in the control, but list rows carry a slot index
// that can differ after a deletion, and the tests follow both.
class EvtabulaTraces : public CtrlTest {};

// One event at 1 km and the end at 4 km, so each such trace counts two items.
OTDRHANDLE TwoEventTrace() {
  return evtest::MakeTableTrace({{1000000, 2, 300, 100}, {4000000, 4, 0, 0, 20000}});
}

// The library answers a negative number for a handle it no longer knows, and zero or more for a
// live one.
bool HandleAlive(int32_t handle) { return OTDRGetNumberOfEvents(static_cast<OTDRHANDLE>(handle)) >= 0; }

TEST_F(EvtabulaTraces, AddTraceLoadsARealFileAsOwnedTrace) {
  EVTABULA_REQUIRE_FILE(path, "noyes-ofl280-1550.sor");
  ASSERT_EQ(ctrl_->AddTrace(path), 0);
  EXPECT_EQ(ctrl_->GetTraceCount(), 1);
  EXPECT_EQ(ctrl_->GetCurrentTraceIndex(), 0);
  EXPECT_EQ(ctrl_->GetTraceNameByIndex(0), path);
  EXPECT_EQ(ctrl_->GetNumberOfEventItems(0, 0), 3);
  EXPECT_EQ(ctrl_->GetNumberOfEventItems(0, 1), 3);
  EXPECT_EQ(ctrl_->GetNumberOfEventItems(0, 2), 0);
  // Options 0 to 2 are known and 3 is not. An unknown option and an unknown trace index both give
  // -1, which keeps them apart from the valid count 0.
  EXPECT_EQ(ctrl_->GetNumberOfEventItems(0, 3), -1);
  EXPECT_EQ(ctrl_->GetNumberOfEventItems(1, 0), -1);
  // The list is rebuilt only when the container asks.
  EXPECT_EQ(ctrl_->GetEventLineCount(), 0);
  ctrl_->Repaint(1);
  EXPECT_EQ(ctrl_->GetEventLineCount(), 3);
  // The cell shows only the file name, while GetTraceNameByIndex keeps the full path.
  EXPECT_EQ(Line(1)[0], QStringLiteral("noyes-ofl280-1550.sor"));

  int32_t handle = 0;
  ASSERT_EQ(ctrl_->GetOndrixPointer(0, &handle), 0);
  EXPECT_TRUE(HandleAlive(handle));
  EXPECT_EQ(ctrl_->GetOndrixPointer(0, nullptr), -1);
  EXPECT_EQ(ctrl_->GetOndrixPointer(1, &handle), -1);
  ASSERT_EQ(ctrl_->DeleteTrace(0), 0);
  EXPECT_FALSE(HandleAlive(handle)) << "an owned handle is freed with its trace";
  EXPECT_EQ(ctrl_->GetTraceCount(), 0);
  EXPECT_EQ(ctrl_->GetCurrentTraceIndex(), -1);
  // Deleting removes the trace's lines at once, without a Repaint.
  EXPECT_EQ(ctrl_->GetEventLineCount(), 0);
}

TEST_F(EvtabulaTraces, AddTraceFailuresAddNothing) {
  // An empty name gives -1, while a missing file passes on the library's own error code.
  EXPECT_EQ(ctrl_->AddTrace(QString()), -1);
  EXPECT_EQ(ctrl_->AddTrace(dir_.filePath(QStringLiteral("missing.sor"))), OTDR_ERR_FILE);
  EXPECT_EQ(ctrl_->GetTraceCount(), 0);
}

TEST_F(EvtabulaTraces, ChecksumFailureIsIgnoredOnlyByAddTraceIgnoreCRC) {
  EVTABULA_REQUIRE_FILE(path, "noyes-ofl280-1550.sor");
  QFile source(path);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  QByteArray bytes = source.readAll();
  // Flipping one bit leaves the file's size and structure as they were, so only the checksum can
  // object.
  bytes[bytes.size() - 100] = char(bytes[bytes.size() - 100] ^ 0x01);  // one data point
  const QString damaged = dir_.filePath(QStringLiteral("damaged.sor"));
  QFile out(damaged);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(bytes);
  // Closing writes out the buffered bytes before the control opens the file.
  out.close();
  EXPECT_EQ(ctrl_->AddTrace(damaged), OTDR_ERR_CHECKSUM);
  EXPECT_EQ(ctrl_->GetTraceCount(), 0);
  EXPECT_EQ(ctrl_->AddTraceIgnoreCRC(damaged), 0);
  EXPECT_EQ(ctrl_->GetTraceCount(), 1);
  EXPECT_EQ(ctrl_->AddTrace(damaged), OTDR_ERR_CHECKSUM) << "the checksum test is on again";
}

TEST_F(EvtabulaTraces, SetOndrixPointerAppendsReplacesOrRefuses) {
  const OTDRHANDLE h = TwoEventTrace();
  ASSERT_NE(h, 0u);
  int32_t value = static_cast<int32_t>(h);
  EXPECT_EQ(ctrl_->SetOndrixPointer(-1, &value, QStringLiteral("a.sor")), 0);
  // Index 1 equals the present count, so it appends, and the return value is the index given to
  // the trace. The same handle may stand in several slots.
  EXPECT_EQ(ctrl_->SetOndrixPointer(1, &value, QStringLiteral("b.sor")), 1);
  EXPECT_EQ(ctrl_->SetOndrixPointer(2, &value, QStringLiteral("c.sor")), 2) << "index = count appends";
  EXPECT_EQ(ctrl_->GetTraceCount(), 3);
  EXPECT_EQ(ctrl_->SetOndrixPointer(-1, &value, QStringLiteral("d.sor")), 3);
  EXPECT_EQ(ctrl_->SetOndrixPointer(-1, &value, QStringLiteral("e.sor")), 4);
  EXPECT_EQ(ctrl_->SetOndrixPointer(2, &value, QStringLiteral("X:\\new\\c2.sor")), 2) << "replaces";
  EXPECT_EQ(ctrl_->GetTraceCount(), 5);
  EXPECT_EQ(ctrl_->GetTraceNameByIndex(2), QStringLiteral("X:\\new\\c2.sor"));
  // Replacing a trace also makes it the current one.
  EXPECT_EQ(ctrl_->GetCurrentTraceIndex(), 2);
  // With five traces, 5 would still append, but 7 would leave a gap and is refused.
  EXPECT_EQ(ctrl_->SetOndrixPointer(7, &value, QStringLiteral("f.sor")), -1);
  EXPECT_EQ(ctrl_->SetOndrixPointer(-1, nullptr, QStringLiteral("g.sor")), -1);
  EXPECT_EQ(ctrl_->GetTraceCount(), 5);
  // The short name is cut at the last backslash or slash.
  ctrl_->Repaint(1);
  ctrl_->SetShowOnlyCurrentTrace(1);
  ctrl_->Repaint(1);
  EXPECT_EQ(Line(1)[0], QStringLiteral("c2.sor"));
  // Adopted handles stay the caller's.
  ctrl_.reset();
  EXPECT_TRUE(HandleAlive(value));
}

TEST_F(EvtabulaTraces, ReplacingAnOwnedTraceFreesItsHandle) {
  EVTABULA_REQUIRE_FILE(path, "anritsu-mt9085.sor");
  ASSERT_EQ(ctrl_->AddTraceIgnoreCRC(path), 0);
  int32_t owned = 0;
  ctrl_->GetOndrixPointer(0, &owned);
  // Made while the owned handle still lives, so the two numbers differ and the checks below cannot
  // mix them up.
  int32_t adopted = static_cast<int32_t>(TwoEventTrace());
  EXPECT_EQ(ctrl_->SetOndrixPointer(0, &adopted, QStringLiteral("t.sor")), 0);
  EXPECT_FALSE(HandleAlive(owned));
  EXPECT_EQ(ctrl_->GetNumberOfEventItems(0, 0), 2);
  // The slot held an owned handle before. Ownership has to change along with the handle, or this
  // call would free the caller's.
  EXPECT_EQ(ctrl_->DeleteTrace(0), 0);
  EXPECT_TRUE(HandleAlive(adopted));
}

TEST_F(EvtabulaTraces, MaxLoadedTracesLimitsAddingButStopsAt999) {
  // 1200 is cut to 999. The limit of 2 set next is met by both ways of adding.
  ctrl_->SetMaxLoadedTraces(1200);
  EXPECT_EQ(ctrl_->GetMaxLoadedTraces(), 999);
  ctrl_->SetMaxLoadedTraces(2);
  const OTDRHANDLE h = TwoEventTrace();
  EXPECT_EQ(Adopt(h, QStringLiteral("a")), 0);
  EXPECT_EQ(Adopt(h, QStringLiteral("b")), 1);
  EXPECT_EQ(Adopt(h, QStringLiteral("c")), OTDR_ERR_HANDLES_FULL);
  EVTABULA_REQUIRE_FILE(path, "noyes-ofl280-1550.sor");
  EXPECT_EQ(ctrl_->AddTrace(path), OTDR_ERR_HANDLES_FULL);
  EXPECT_EQ(ctrl_->GetTraceCount(), 2);
  int32_t value = static_cast<int32_t>(h);
  EXPECT_EQ(ctrl_->SetOndrixPointer(1, &value, QStringLiteral("b2")), 1) << "replacing is not limited";
}

TEST_F(EvtabulaTraces, IgnoreTraceLimitationStopsAt4000) {
  ctrl_->SetIgnoreTraceLimitation(1);
  ctrl_->SetMaxLoadedTraces(1);
  // A trace without events adds no rows, so the loop exercises only the trace count.
  const OTDRHANDLE empty = evtest::MakeTableTrace({});
  // A maximum of 1 is set, yet 4000 traces go in, because the switch sets that maximum aside.
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(Adopt(empty, QStringLiteral("t")), i);
  EXPECT_EQ(Adopt(empty, QStringLiteral("t")), OTDR_ERR_HANDLES_FULL);
  EXPECT_EQ(ctrl_->GetTraceCount(), 4000);
}

TEST_F(EvtabulaTraces, DeletedTracesLeaveSlotIndicesUntilSetTraceLoadedState) {
  const OTDRHANDLE h = TwoEventTrace();
  for (const char* name : {"a", "b", "c"}) Adopt(h, QString::fromLatin1(name));
  ctrl_->Repaint(1);
  ASSERT_EQ(ctrl_->DeleteTrace(0), 0);
  // Adopting c made index 2 current, and removing a trace before it moves that down to 1.
  EXPECT_EQ(ctrl_->GetCurrentTraceIndex(), 1);
  EXPECT_EQ(ctrl_->GetTraceNameByIndex(0), QStringLiteral("b"));
  // Rows are found by slot index: the remaining traces still answer to 1 and 2, and only
  // trace indices below the count are taken.
  int16_t trace = -1, event = -1;
  // No row carries slot 0 any more, so nothing is selected and the call answers 0. Slot 1 belongs
  // to b, which now has trace index 0.
  EXPECT_EQ(ctrl_->SetListItemSelected(0, 1, 1), 0);
  EXPECT_EQ(ctrl_->SetListItemSelected(1, 1, 1), 1);
  EXPECT_GE(ctrl_->GetSelectedItem(-1, &trace, &event), 0);
  EXPECT_EQ(trace, 1);
  // Brings the slot back in line with the trace index, so b's rows answer to 0 from here on.
  ctrl_->SetTraceLoadedState(0, 2);
  ctrl_->SetTraceLoadedState(1, 7);
  EXPECT_EQ(ctrl_->SetListItemSelected(0, 2, 1), 1);
  ctrl_->GetSelectedItem(-1, &trace, &event);
  EXPECT_EQ(trace, 0);
  EXPECT_EQ(event, 2);
  EXPECT_EQ(ctrl_->DeleteTrace(5), -1);
}

TEST_F(EvtabulaTraces, DeleteAllTracesKeepsTheCurrentIndex) {
  const OTDRHANDLE h = TwoEventTrace();
  Adopt(h, QStringLiteral("a"));
  Adopt(h, QStringLiteral("b"));
  ctrl_->Repaint(1);
  EXPECT_EQ(ctrl_->DeleteAllTraces(), 0);
  EXPECT_EQ(ctrl_->GetTraceCount(), 0);
  EXPECT_EQ(ctrl_->GetEventLineCount(), 0);
  // The index stays at 1 although no trace is left, unlike DeleteTrace, which goes to -1 with the
  // last trace.
  EXPECT_EQ(ctrl_->GetCurrentTraceIndex(), 1);
  EXPECT_EQ(ctrl_->SetCurrentTraceIndex(0), -1);
}

TEST_F(EvtabulaTraces, ColoursCurrentTraceAndOffsetsByIndex) {
  const OTDRHANDLE h = TwoEventTrace();
  Adopt(h, QStringLiteral("a"));
  Adopt(h, QStringLiteral("b"));
  EXPECT_EQ(ctrl_->GetTraceColorByIndex(0), 0);
  EXPECT_EQ(ctrl_->SetTraceColourByIndex(1, 0x00FF00), 0);
  EXPECT_EQ(ctrl_->GetTraceColorByIndex(1), 0x00FF00);
  EXPECT_EQ(ctrl_->SetTraceColourByIndex(2, 1), -1);
  EXPECT_EQ(ctrl_->GetTraceColorByIndex(-1), -1);
  EXPECT_EQ(ctrl_->SetCurrentTraceIndex(0), 0);
  EXPECT_EQ(ctrl_->GetCurrentTraceIndex(), 0);
  EXPECT_EQ(ctrl_->GetTraceNameByIndex(9), QString());
  // An unknown index gives 0 here, not -1, so the result cannot be told from a trace without an
  // offset.
  EXPECT_EQ(ctrl_->GetHorizontalOffset(9), 0);
}

TEST_F(EvtabulaTraces, ReloadEventsRebuildsTheLastTraceOfThatName) {
  const OTDRHANDLE first = TwoEventTrace();
  const OTDRHANDLE second = TwoEventTrace();
  Adopt(first, QStringLiteral("C:\\T\\Same.SOR"));
  Adopt(second, QStringLiteral("c:\\t\\same.sor"));
  // With AutoReload off, the list can only be filled by ReloadEvents itself.
  ctrl_->SetAutoReload(0);
  // The landmarks go straight into the library's tables, so the control does not know of them
  // until it rebuilds.
  ASSERT_EQ(OTDRSetLandmark(second, nullptr, 2000000, "new"), 0);
  ASSERT_EQ(OTDRSetLandmark(first, nullptr, 3000000, "other"), 0);
  // Names match whatever their case. Both traces fit and the second is taken, so it has 2 + 1 = 3
  // items, the first still counts 2, and the list holds 5.
  EXPECT_EQ(ctrl_->ReloadEvents(QStringLiteral("C:\\t\\SAME.sor")), 1);
  EXPECT_EQ(ctrl_->GetNumberOfEventItems(1, 0), 3);
  EXPECT_EQ(ctrl_->GetNumberOfEventItems(0, 0), 2) << "only the last match is rebuilt";
  EXPECT_EQ(ctrl_->GetEventLineCount(), 5) << "and the list, though AutoReload is off";
  EXPECT_EQ(ctrl_->ReloadEvents(QStringLiteral("none.sor")), 0);
}

}  // namespace

namespace {

// Googletest names a suite after its fixture class, so this empty class gives the tests below a
// suite of their own.
class EvtabulaTraceMends : public CtrlTest {};

// A replaced trace measures its own fibre end.
TEST_F(EvtabulaTraceMends, ReplacedTraceTakesItsOwnFibreEnd) {
  const OTDRHANDLE far = evtest::MakeTableTrace({{1000000, 2, 300, 100}, {9000000, 4}});
  const OTDRHANDLE near = evtest::MakeTableTrace({{1000000, 2, 300, 100}, {4000000, 4}});
  Adopt(far, QStringLiteral("t"));
  ctrl_->Repaint(1);
  EXPECT_EQ(Line(1)[12], QStringLiteral(" 8.000"));
  int32_t value = static_cast<int32_t>(near);
  ASSERT_EQ(ctrl_->SetOndrixPointer(0, &value, QStringLiteral("t")), 0);
  ctrl_->Repaint(1);
  EXPECT_EQ(Line(1)[12], QStringLiteral(" 3.000"));
}

// Deleting a trace takes exactly its own items out of a sorted list.
TEST_F(EvtabulaTraceMends, DeleteTraceRemovesItsOwnItemsWhateverTheOrder) {
  Adopt(evtest::MakeTableTrace({{1000000, 2, 300, 100}, {3000000, 2, 300, 100}, {5000000, 2, 300, 100}}),
        QStringLiteral("a"));
  Adopt(evtest::MakeTableTrace({{2000000, 2, 300, 100}, {4000000, 2, 300, 100}}),
        QStringLiteral("b"));
  ctrl_->SetAutoReload(0);
  // Sorts by location, descending. The kilometres run 5, 4, 3, 2, 1 and the traces a, b, a, b, a,
  // so removing a block of neighbouring lines would take some of b's.
  ctrl_->SetSortingMethod(3, 0);
  ctrl_->Repaint(1);
  ASSERT_EQ(ctrl_->GetEventLineCount(), 5);
  ASSERT_EQ(ctrl_->DeleteTrace(0), 0);
  ASSERT_EQ(ctrl_->GetEventLineCount(), 2);
  EXPECT_EQ(Line(1).mid(0, 2), QStringList({"b", "2"}));
  EXPECT_EQ(Line(2).mid(0, 2), QStringList({"b", "1"}));
  List()->topLevelItem(1)->setSelected(true);
  // Starts at -5, a value no expected result has, so an output left unwritten fails.
  int16_t trace = -5, event = -5;
  EXPECT_EQ(ctrl_->GetSelectedItem(-1, &trace, &event), 1);
  EXPECT_EQ(trace, 1) << "the remaining trace keeps its slot index";
  EXPECT_EQ(event, 1);
}

}  // namespace
