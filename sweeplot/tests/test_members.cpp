// Trace data, parameter, comment, fibre information, saving and menu-setup members.
#include "sweeplot_test_support.h"

#include <QTemporaryDir>

using namespace sweeplot;

namespace {

// The control and the direct Ondrix calls work on the same handle. A value written through one can
// therefore be read back through the other, which is how these tests check that a member really
// reaches the trace. The trace sits in slot 0, the one slot in use, so slot 1 and above serve as
// bad slots.
class SweeplotMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    SweeplotTestApp();
    trace_ = BuildTrace();
    c_.SetOndrixPointer(-1, int32_t(trace_.handle), QStringLiteral("synthetic"));
  }
  void TearDown() override { OTDRFreeLib(trace_.handle); }
  SweeplotAppGuard app_;
  BuiltTrace trace_;
  CSweeplotCtrl c_;
};

}  // namespace

TEST_F(SweeplotMembers, SetTraceDataChecksItsCountAndKeepsTheMarkers) {
  // The buffer really holds 256001 values, so the first refusal is due to the count and not to
  // missing data.
  std::vector<int32_t> values(256001, 30000);
  EXPECT_EQ(c_.SetTraceData(values.data(), 256001), 0);
  EXPECT_EQ(c_.SetTraceData(values.data(), 0), 0);
  EXPECT_EQ(c_.SetTraceData(nullptr, 10), 0);
  c_.LockMarkers(1);
  const int32_t a = c_.GetMarkerPosition(1), b = c_.GetMarkerPosition(0);
  // 70000 does not fit in 16 bits. What remains is 70000 - 65536 = 4464, the value expected in
  // both copies below.
  values.assign(10, 70000);
  ASSERT_EQ(c_.SetTraceData(values.data(), 10), 1);
  // Replacing the samples must not put the markers back at their default places or release the
  // lock.
  EXPECT_EQ(c_.GetMarkerPosition(1), a);
  EXPECT_EQ(c_.GetMarkerPosition(0), b);
  EXPECT_EQ(c_.IsMarkerLocked(), 1);
  // The low 16 bits of each value reach the slot's trace and the sample buffer.
  std::vector<uint16_t> stored(size_t(OTDRGetNumberOfPoints(trace_.handle)));
  ASSERT_EQ(stored.size(), 10u);
  OTDRGetTrace(trace_.handle, stored.data());
  EXPECT_EQ(stored[3], 4464);
  std::vector<int32_t> back(10);
  // A count of 0 asks for the whole trace; the return value says how many samples were written.
  EXPECT_EQ(c_.GetTraceData(back.data(), 0), 10);
  EXPECT_EQ(back[9], 4464);
  // A single sample is still an accepted trace, and the marker keeps its position even then.
  ASSERT_EQ(c_.SetTraceData(values.data(), 1), 1);
  EXPECT_EQ(c_.GetMarkerPosition(1), a);
}

TEST_F(SweeplotMembers, GetTraceDataShortensTheCurrentTrace) {
  std::vector<int32_t> out(size_t(trace_.points));
  EXPECT_EQ(c_.GetTraceData(out.data(), 0), trace_.points);
  // Asking for 5 more samples than exist is cut to the trace's length, which matters because the
  // buffer has room for exactly that many.
  EXPECT_EQ(c_.GetTraceData(out.data(), trace_.points + 5), trace_.points);
  EXPECT_EQ(out[100], SyntheticSamples()[100]);
  // Reading with a smaller count is not a plain read: it cuts the stored trace, so the following
  // call for the whole trace returns 100. The full reads above have to come first.
  EXPECT_EQ(c_.GetTraceData(out.data(), 100), 100);
  EXPECT_EQ(c_.GetTraceData(out.data(), 0), 100);
  CSweeplotCtrl empty;
  EXPECT_EQ(empty.GetTraceData(out.data(), 0), 0);
}

TEST_F(SweeplotMembers, LevelAtAPositionIsTheRawSample) {
  const std::vector<uint16_t> s = SyntheticSamples();
  // The samples are 1 m apart and start at 0, so 2500000 mm is sample 2500.
  EXPECT_EQ(c_.GetmdbFromPosition(2500000), s[2500]);
  EXPECT_EQ(c_.GetmdbFromPosition(0), s[0]);
  c_.SetVerticalOffset(3000);
  // The vertical offset shifts the drawing, not the reported level, so the result stays the raw
  // sample.
  EXPECT_EQ(c_.GetmdbFromPosition(2500000), s[2500]);
  // One millimetre past the end. Samples are unsigned, so -1 cannot be mistaken for a level.
  EXPECT_EQ(c_.GetmdbFromPosition(10000001), -1);
  EXPECT_EQ(c_.GetmdbFromPosition(-1), -1);
  CSweeplotCtrl empty;
  EXPECT_EQ(empty.GetmdbFromPosition(0), -1);
}

TEST_F(SweeplotMembers, ParameterGroupsRoundTripThroughOndrix) {
  // After the slot come start, stop, refractive index, scatter coefficient, sample limit, pulse,
  // wavelength and option, in the order in which the getter below returns them.
  ASSERT_EQ(c_.SetTraceParameterData(0, 0, 10000000, 146000, 52000, 16000, 300, 1550, 2), 1);
  int32_t start, stop, refr, scatter;
  int16_t maxSamples, pulse, wave, opt;
  ASSERT_EQ(c_.GetTraceParameterData(0, &start, &stop, &refr, &scatter, &maxSamples, &pulse, &wave, &opt), 1);
  EXPECT_EQ(refr, 146000);
  EXPECT_EQ(scatter, 52000);
  EXPECT_EQ(pulse, 300);
  EXPECT_EQ(wave, 1550);
  EXPECT_EQ(opt, 2);
  // The first of the two trailing zeros is the sample distance. It is not stored as 0 but worked
  // out again, which the check for a positive value below relies on.
  ASSERT_EQ(c_.SetMeasurementData(0, 60, 16, 2, 0, 0), 1);
  int32_t avg = 0, sd = 0, spacing = 0;
  int16_t mode = 0, autoMeas = 0;
  ASSERT_EQ(c_.GetMeasurementData(0, &avg, &mode, &autoMeas, &sd, &spacing), 1);
  EXPECT_EQ(avg, 60);
  EXPECT_EQ(autoMeas, 2);
  EXPECT_GT(sd, 0) << "a zero sample distance is derived again";
  // Every output pointer may be null; the call still reports success for a slot that exists.
  EXPECT_EQ(c_.GetMiscParameterData(0, nullptr, nullptr, nullptr, nullptr), 1);
  // Bad values are refused by Ondrix, bad slots by the control.
  EXPECT_EQ(c_.SetTraceParameterData(0, 0, 10000000, 5, 52000, 16000, 300, 1550, 2), 0);
  EXPECT_EQ(c_.SetTraceParameterData(1, 0, 1, 146000, 52000, 1, 1, 1, 1), 0);
  EXPECT_EQ(c_.GetMeasurementData(-1, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(c_.SetMiscParameterData(3, 1, 1, 1, 1), 0);
}

TEST_F(SweeplotMembers, CommentsAndInstrumentTextsHaveFixedTerminatedWidths) {
  ASSERT_EQ(c_.SetTraceComment(0, 2, QStringLiteral("Operator"), QStringLiteral("Caf\u00e9 link")), 1);
  // The buffers are 4 bytes longer than the documented width and filled with 'x', so a write past
  // the width shows up as a changed byte.
  char label[SWP_LABEL_OUT + 4], comment[SWP_COMMENT_OUT + 4];
  std::memset(label, 'x', sizeof label);
  std::memset(comment, 'x', sizeof comment);
  ASSERT_EQ(c_.GetTraceComment(0, 2, label, comment), 1);
  EXPECT_STREQ(label, "Operator");
  // The text is written in a one-byte encoding: the accented letter is the single byte E9, not the
  // two bytes of UTF-8.
  EXPECT_STREQ(comment, "Caf\xe9 link");
  EXPECT_EQ(label[SWP_LABEL_OUT], 'x') << "nothing beyond the width";
  // A full-width label is cut inside the caller's 15 bytes, terminated.
  ASSERT_EQ(c_.SetTraceComment(0, 0, QStringLiteral("ABCDEFGHIJKLMNOPQR"), QString()), 1);
  c_.GetTraceComment(0, 0, label, comment);
  EXPECT_EQ(std::string(label), "ABCDEFGHIJKLMN");
  EXPECT_EQ(c_.GetTraceComment(0, 5, label, comment), 0);
  EXPECT_EQ(c_.SetTraceComment(0, -1, QString(), QString()), 0);
  EXPECT_EQ(c_.GetTraceComment(2, 0, label, comment), 0);

  int32_t time = -1;
  // One guard byte follows the field. As the field was filled with 'x', a zero in its last
  // position shows that the call wrote up to the full width but not beyond.
  char serial[SWP_SERIAL_OUT + 1];
  std::memset(serial, 'x', sizeof serial);
  ASSERT_EQ(c_.GetTraceInfo(0, &time, nullptr, serial, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(serial[SWP_SERIAL_OUT], 'x');
  EXPECT_EQ(serial[SWP_SERIAL_OUT - 1], '\0');
}

TEST_F(SweeplotMembers, TotalFiberTextsFollowTheLengthUnits) {
  // A flat 10 km fibre ending at its last sample.
  std::vector<uint16_t> flat(size_t(trace_.points), 30000);
  OTDRSetTrace(trace_.handle, flat.data(), uint32_t(flat.size()));
  SetEntries(trace_.handle, {{OTDR_TYPE_FIBER_END, 10000000}});
  OtdrTotalFiberInfo info{};
  ASSERT_EQ(OTDRGetTotalFiberInfo(trace_.handle, &info), 0);
  ASSERT_EQ(info.TotalLength, 10000000);
  c_.SetLengthUnits(2);
  char length[SWP_TOTALFIBER_OUT], loss[SWP_TOTALFIBER_OUT], att[SWP_TOTALFIBER_OUT], orl[SWP_TOTALFIBER_OUT],
      events[SWP_TOTALFIBER_OUT];
  EXPECT_EQ(c_.GetTotalFiberInfo(int32_t(trace_.handle), length, loss, att, orl, events), 1);
  // 10 km divided by 1.609344 is 6.214 miles, padded to seven characters. In kilofeet, further
  // down, 10 / 0.3048 gives 32.808.
  EXPECT_STREQ(length, "  6.214 mi");
  // A total loss of exactly 0 is shown as dashes. This text has a leading space, which the dashes
  // in the marker readings do not have.
  const QByteArray expectedLoss = info.TotalLoss == 0
                                      ? QByteArray(" ---.--- dB")
                                      : QString::asprintf("%7.3lf dB", info.TotalLoss * 0.001).toLatin1();
  EXPECT_STREQ(loss, expectedLoss.constData());
  EXPECT_STREQ(events, QString::asprintf("%7d", int(info.TotalNumOfEvents)).toLatin1().constData());
  c_.SetLengthUnits(1);
  c_.GetTotalFiberInfo(int32_t(trace_.handle), length, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(length, " 32.808 kft");
  // This member takes an Ondrix handle, not a slot number, and 0 is not accepted as a handle.
  EXPECT_EQ(c_.GetTotalFiberInfo(0, length, loss, att, orl, events), 0);
}

TEST_F(SweeplotMembers, SavingWithARevisionIsOneShot) {
  QTemporaryDir dir;
  const QString rev2 = dir.filePath(QStringLiteral("rev2.sor"));
  ASSERT_EQ(c_.SaveTraceWithRevision(0, rev2, 200), 0);
  // The requested revision applies to one save. Afterwards the field is back at -1, so the next
  // plain SaveTrace is not affected by it.
  EXPECT_EQ(SweeplotTestAccess::D(c_).saveRevision, -1);
  int16_t err = 0;
  // The file is loaded through a separate handle, so the point count comes from the file and not
  // from the trace still in memory. This handle is the test's own to free.
  const OTDRHANDLE back = OTDRInitLib(&err);
  EXPECT_EQ(OTDRLoadTrace(back, QFile::encodeName(rev2).constData()), 0);
  EXPECT_EQ(OTDRGetNumberOfPoints(back), trace_.points);
  OTDRFreeLib(back);
  // The two failures differ: a slot that does not exist gives the control's -1, a folder that does
  // not exist gives Ondrix's file error.
  EXPECT_EQ(c_.SaveTrace(1, rev2), -1);
  EXPECT_EQ(c_.SaveTrace(0, dir.filePath(QStringLiteral("no/such/folder/x.sor"))), OTDR_ERR_FILE);
}

TEST_F(SweeplotMembers, MarkerTypeNumberingDiffersFromTheStoredType) {
  // Here 0 is plain, 1 reflectance and 2 splice, and success is returned as 0, whereas many other
  // members return 1.
  EXPECT_EQ(c_.SetMarkerType(1, 1), 0);
  EXPECT_EQ(c_.IsMarkerReflex(1), 1);
  EXPECT_EQ(c_.IsMarkerSplice(1), 0);
  EXPECT_EQ(c_.SetMarkerType(0, 2), 0);
  EXPECT_EQ(c_.IsMarkerSplice(0), 1);
  // An unknown type returns -2 and leaves the marker as it was, so A is still a reflectance marker
  // on the next line.
  EXPECT_EQ(c_.SetMarkerType(1, 3), -2);
  EXPECT_EQ(c_.IsMarkerReflex(1), 1);
  EXPECT_EQ(c_.SetMarkerType(1, 0), 0);
  EXPECT_EQ(c_.IsMarkerReflex(1), 0);
  CSweeplotCtrl empty;
  // Without a trace the call returns 0 even for the type refused above, so a 0 does not prove that
  // the type was valid.
  EXPECT_EQ(empty.SetMarkerType(1, 3), 0);
  EXPECT_EQ(empty.IsMarkerReflex(1), 0);
  EXPECT_EQ(empty.DisableMarkerMove(1, 1), 0);
  int32_t r = 5;
  EXPECT_EQ(empty.GetMarkerReflexes(1, &r, nullptr, nullptr), -1);
}

TEST_F(SweeplotMembers, SubMarkerPositionsAreReported) {
  int32_t r[3], s[4];
  ASSERT_EQ(c_.GetMarkerReflexes(1, &r[0], &r[1], &r[2]), 0);
  ASSERT_EQ(c_.GetMarkerSplices(1, &s[0], &s[1], &s[2], &s[3]), 0);
  const int32_t a = c_.GetMarkerPosition(1);
  // Two sub-markers stand to the left of the marker and two to the right. The second may coincide
  // with the marker, the others may not.
  EXPECT_LT(s[0], a);
  EXPECT_LE(s[1], a);
  EXPECT_GT(s[2], a);
  EXPECT_GT(s[3], s[2]);
  // The first two reflectance sub-markers share the places of the first two splice ones, the same
  // rule the fallback for missing positions follows.
  EXPECT_EQ(r[0], s[0]);
  EXPECT_EQ(r[1], s[1]);
}

TEST_F(SweeplotMembers, VicinityDefaultsToSevenPixelsAndCanBeFrozen) {
  auto& d = SweeplotTestAccess::D(c_);
  // The scale is set by hand instead of by drawing, so the result is exact: 7 pixels / 0.5 pixels
  // per sample = 14 samples.
  d.pixelsPerSample = 0.5;  // 14 samples in 7 pixels
  EXPECT_EQ(c_.GetIsMarkerNearVicinity(), OTDRGetPositionFromIndex(trace_.handle, 14));
  // -1 does not switch the vicinity off. It fixes the present value, so the new scale below, which
  // would give 7 samples, no longer changes it.
  EXPECT_EQ(c_.SetIsMarkerNearVicinity(-1), OTDRGetPositionFromIndex(trace_.handle, 14));
  d.pixelsPerSample = 1.0;
  EXPECT_EQ(c_.GetIsMarkerNearVicinity(), OTDRGetPositionFromIndex(trace_.handle, 14)) << "frozen";
  c_.SetIsMarkerNearVicinity(5000);
  EXPECT_EQ(c_.GetIsMarkerNearVicinity(), 5000);
  CSweeplotCtrl empty;
  EXPECT_EQ(empty.GetIsMarkerNearVicinity(), 0);
}

TEST_F(SweeplotMembers, OffsetsOfASlotAreCheckedAndStored) {
  EXPECT_EQ(c_.SetVerticalOffsetEx(0, 70000), 0);
  EXPECT_EQ(c_.SetVerticalOffsetEx(0, -3000), 1);
  EXPECT_EQ(c_.GetVerticalOffset(0), -3000);
  EXPECT_EQ(c_.SetVerticalOffsetEx(1, 0), 0);
  EXPECT_EQ(c_.SetHorizontalOffsetEx(0, 2000000), 1);
  EXPECT_EQ(c_.GetHorizontalOffset(0), 2000000);
  // A slot that does not exist reads as 0, the same as a slot without an offset.
  EXPECT_EQ(c_.GetHorizontalOffset(1), 0);
  EXPECT_EQ(c_.SetHorizontalOffsetEx(-1, 0), 0);
  // The return value is the previous state, so switching on returns 0 and switching off again
  // returns 1.
  EXPECT_EQ(c_.SetEditPending(1), 0);
  EXPECT_EQ(c_.SetEditPending(0), 1);
}

TEST_F(SweeplotMembers, EventTableCopiesFromAnotherTrace) {
  BuiltTrace source = BuildTrace(false);
  SetEntries(source.handle, {{OTDR_TYPE_NON_REFLECTIVE, 1500000},
                             {OTDR_TYPE_LANDMARK, 2500000, 0, 0, "manhole"},
                             {OTDR_TYPE_FIBER_END, 9000000}});
  // The member takes a pointer to a variable holding the handle as a 32-bit number, not the handle
  // itself.
  int32_t id = int32_t(source.handle);
  ASSERT_EQ(c_.CopyEventTableFromAPIPointer(0, &id), 0);
  OtdrEventTableElement e{};
  // The return value is the number of entries in the table, whichever entry was asked for.
  ASSERT_EQ(OTDRGetEventTableElement(trace_.handle, &e, 0), 3);
  EXPECT_EQ(e.Position, 1500000);
  OTDRGetEventTableElement(trace_.handle, &e, 1);
  EXPECT_EQ(e.Type, OTDR_TYPE_LANDMARK);
  EXPECT_STREQ(e.Reference, "manhole");
  // The event bar is reloaded by the copy itself, so the caller needs no separate
  // ReloadEventBarItems.
  EXPECT_EQ(SweeplotTestAccess::D(c_).eventBarCount, 3);
  // Copying a trace onto itself keeps its entries.
  id = int32_t(trace_.handle);
  // Source and target are the same table here. Emptying the target before reading the source would
  // lose the entries.
  ASSERT_EQ(c_.CopyEventTableFromAPIPointer(0, &id), 0);
  EXPECT_EQ(OTDRGetEventTableElement(trace_.handle, &e, 0), 3);
  int32_t unknown = 0x7FFF0000;
  EXPECT_EQ(c_.CopyEventTableFromAPIPointer(0, &unknown), -2);
  EXPECT_EQ(c_.CopyEventTableFromAPIPointer(1, &id), -1);
  OTDRFreeLib(source.handle);
}

TEST_F(SweeplotMembers, CustomEntriesAndOverridesAreChecked) {
  // The entries alternate between the two menus, yet the returned count runs on from 1 to 8: both
  // menus share one list, and the ninth entry is refused for either.
  for (int16_t i = 0; i < 8; ++i) EXPECT_EQ(c_.AddCustomMenuEntry(i % 2, int16_t(100 + i), QStringLiteral("e"), 0), i + 1);
  EXPECT_EQ(c_.AddCustomMenuEntry(0, 200, QStringLiteral("ninth"), 0), -1);
  EXPECT_EQ(c_.DeleteCustomMenuEntry(103), 7);
  EXPECT_EQ(c_.DeleteCustomMenuEntry(103), -1);
  // Deleting closes the gap. Trigger 103 stood at index 3, so 104 moves down into its place.
  EXPECT_EQ(SweeplotTestAccess::D(c_).custom[3].trigger, 104);
  // The list has a free place again after the deletion, so -2 is about the menu number 2 and not
  // about a full list.
  EXPECT_EQ(c_.AddCustomMenuEntry(2, 1, QStringLiteral("x"), 0), -2);
  // Positions 0 to 19 can be overridden; 20 is the first one refused.
  EXPECT_EQ(c_.SetContextMenuEntry(1, 19, QStringLiteral("x"), 0), 1);
  EXPECT_EQ(c_.SetContextMenuEntry(1, 20, QStringLiteral("x"), 0), 0);
  EXPECT_EQ(c_.SetContextMenuEntry(2, 0, QStringLiteral("x"), 0), 0);
  EXPECT_EQ(c_.SetContextMenu(1, 0), 1);
  EXPECT_EQ(c_.SetContextMenu(-1, 0), 0);
}
