// Trace slots: loading, adopting, deleting, colours and limits.
#include "sweeplot_test_support.h"

#include <QTemporaryDir>

using sweeplot::SweeplotPrivate;

namespace {

// The test bodies keep their controls as locals while the fixture keeps the handles. A control
// only borrows what it is given through Adopt, so the library handles are released in one place,
// here.
class SweeplotSlots : public ::testing::Test {
 protected:
  void SetUp() override { SweeplotTestApp(); }
  void TearDown() override {
    // Runs after the test body has returned, so the controls declared there are already destroyed
    // when their handles are freed.
    for (OTDRHANDLE h : handles_) OTDRFreeLib(h);
  }
  // Slot -1 appends a new slot, and an existing index replaces what that slot shows. The handle is
  // recorded before the expectation is checked, so it is still freed when adopting fails.
  OTDRHANDLE Adopt(CSweeplotCtrl& c, int16_t slot, const QString& name) {
    BuiltTrace t = BuildTrace(false, 2001);
    handles_.push_back(t.handle);
    EXPECT_EQ(c.SetOndrixPointer(slot, int32_t(t.handle), name), 0);
    return t.handle;
  }
  std::vector<OTDRHANDLE> handles_;
};

}  // namespace

TEST_F(SweeplotSlots, RealFileWithWrongChecksumLoadsOnlyIgnoringIt) {
  const std::string path = SorPath("exfo-maxtester730c.sor");  // its checksum does not match
  SWEEPLOT_REQUIRE_FILE(path);
  CSweeplotCtrl c;
  EXPECT_EQ(c.AddTrace(QString::fromStdString(path)), OTDR_ERR_CHECKSUM);
  EXPECT_EQ(c.GetTraceCount(), 0);
  EXPECT_EQ(c.GetCurrentTraceIndex(), -1);
  // An assertion rather than an expectation, because everything below reads slot 0.
  ASSERT_EQ(c.AddTraceIgnoreCRC(QString::fromStdString(path)), 0);
  EXPECT_EQ(c.GetTraceCount(), 1);
  EXPECT_EQ(c.GetCurrentTraceIndex(), 0);
  EXPECT_EQ(c.GetTraceNameByIndex(0), QString::fromStdString(path));
  EXPECT_EQ(c.GetCurrentTraceFile(), QString::fromStdString(path));
  // Fresh markers at 2 and 4 km, A active.
  EXPECT_EQ(c.GetMarkerPosition(1), 2000000);
  // Marker number 1 is A and number 0 is B. Positions are in millimetres, so 4000000 is 4 km.
  EXPECT_EQ(c.GetMarkerPosition(0), 4000000);
  EXPECT_EQ(c.GetActiveMarker(), 1);
  // The buffer holds the trace's samples.
  int32_t handle = 0;
  ASSERT_EQ(c.GetOndrixPointer(0, &handle), 0);
  std::vector<uint16_t> expect(static_cast<size_t>(OTDRGetNumberOfPoints(OTDRHANDLE(handle))));
  OTDRGetTrace(OTDRHANDLE(handle), expect.data());
  std::vector<int32_t> got(expect.size());
  ASSERT_EQ(c.GetTraceData(got.data(), 0), int32_t(expect.size()));
  // A stride of 997 spot-checks the copy (samples 0, 997, 1994 and so on) without comparing each
  // point.
  for (size_t i = 0; i < expect.size(); i += 997) EXPECT_EQ(got[i], expect[i]);
}

TEST_F(SweeplotSlots, LoadFailuresLeaveTheControlAsItWas) {
  CSweeplotCtrl c;
  EXPECT_EQ(c.AddTrace(QString()), -1);
  EXPECT_EQ(c.AddTrace(QStringLiteral("/nonexistent/x.sor")), OTDR_ERR_FILE);
  EXPECT_EQ(c.GetTraceCount(), 0);
  c.SetMaxLoadedTraces(0);
  // The same missing file gave a file error above. With no slot allowed, the limit decides the
  // answer instead.
  EXPECT_EQ(c.AddTrace(QStringLiteral("/nonexistent/x.sor")), OTDR_ERR_HANDLES_FULL);
  EXPECT_EQ(c.CreateEmptySlot(QStringLiteral("e")), OTDR_ERR_HANDLES_FULL);
}

TEST_F(SweeplotSlots, MaxLoadedTracesIsCappedAt72AndLimitsOnlyOwnSlots) {
  CSweeplotCtrl c;
  // A value above the cap is accepted but stored as 72, not refused.
  c.SetMaxLoadedTraces(100);
  EXPECT_EQ(c.GetMaxLoadedTraces(), 72);
  c.SetMaxLoadedTraces(2);
  EXPECT_EQ(c.CreateEmptySlot(QStringLiteral("one")), 0);
  EXPECT_EQ(c.CreateEmptySlot(QStringLiteral("two")), 1);
  EXPECT_EQ(c.CreateEmptySlot(QStringLiteral("three")), OTDR_ERR_HANDLES_FULL);
  // Adopted traces are not limited by it.
  Adopt(c, -1, QStringLiteral("lent"));
  // Two own slots and one adopted trace make three, although the limit is 2.
  EXPECT_EQ(c.GetTraceCount(), 3);
  c.SetIgnoreTraceLimitation(1);
  // The result 3 is the index of the new slot, not an error: slots 0 to 2 were taken. With the
  // limitation ignored, a third own slot is allowed.
  EXPECT_EQ(c.CreateEmptySlot(QString()), 3);
}

TEST_F(SweeplotSlots, CreateEmptySlotStoresDefaultParameters) {
  CSweeplotCtrl c;
  ASSERT_EQ(c.CreateEmptySlot(QStringLiteral("empty")), 0);
  // The starting values of the checked outputs differ from the expected ones, so an output the
  // call failed to write shows up.
  int32_t start = -1, stop = -1, refr = 0, scatter = 0;
  int16_t maxSamples = 0, pulse = 0, wave = 0, opt = 0;
  // Success is 1 here, unlike the members that answer 0.
  ASSERT_EQ(c.GetTraceParameterData(0, &start, &stop, &refr, &scatter, &maxSamples, &pulse, &wave, &opt), 1);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(stop, 1);
  EXPECT_EQ(refr, 147180);
  EXPECT_EQ(scatter, 51500);
  EXPECT_EQ(pulse, 1000);
  EXPECT_EQ(wave, 1310);
  EXPECT_EQ(c.GetCurrentTraceIndex(), 0);
}

TEST_F(SweeplotSlots, SetOndrixPointerAppendsOrReplacesWithoutFreeing) {
  CSweeplotCtrl c;
  const OTDRHANDLE h1 = Adopt(c, -1, QStringLiteral("first"));
  EXPECT_EQ(c.GetTraceCount(), 1);
  // Slot 0 exists, so this replaces its trace and the count stays at 1.
  const OTDRHANDLE h2 = Adopt(c, 0, QStringLiteral("second"));
  EXPECT_EQ(c.GetTraceCount(), 1);
  EXPECT_EQ(c.GetTraceNameByIndex(0), QStringLiteral("second"));
  int32_t h = 0;
  c.GetOndrixPointer(0, &h);
  EXPECT_EQ(OTDRHANDLE(h), h2);
  EXPECT_GT(OTDRGetNumberOfPoints(h1), 0) << "the replaced host handle stays valid";
  // An adopted slot is marked as not owned, in line with the replaced handle h1 still being
  // usable.
  EXPECT_EQ(SweeplotTestAccess::D(c).owned[0], 0);
  // The nonzero start value shows that a failed lookup writes 0 to the output instead of leaving
  // it alone.
  h = 77;
  EXPECT_EQ(c.GetOndrixPointer(5, &h), -1);
  EXPECT_EQ(h, 0);
}

TEST_F(SweeplotSlots, ControlDestroyedWithAdoptedHandlesLeavesThemValid) {
  OTDRHANDLE lent = 0;
  {
    // The inner scope ends the control's life before the handle is checked. It holds one adopted
    // and one own slot, so its destructor has to tell them apart.
    CSweeplotCtrl c;
    lent = Adopt(c, -1, QStringLiteral("lent"));
    c.CreateEmptySlot(QStringLiteral("own"));
  }
  EXPECT_GT(OTDRGetNumberOfPoints(lent), 0);
}

TEST_F(SweeplotSlots, DeleteTraceMovesLaterSlotsDownAndClearsTheirOffsets) {
  CSweeplotCtrl c;
  for (int i = 0; i < 5; ++i) Adopt(c, -1, QStringLiteral("t%1").arg(i));
  for (int16_t i = 0; i < 5; ++i) {
    // Offsets 1000 to 5000 and colours 0x100 to 0x104 make each slot recognisable after the move.
    c.SetVerticalOffsetEx(i, 1000 * (i + 1));
    c.SetTraceColourByIndex(i, 0x100 + i);
  }
  c.SetCurrentTraceIndex(3);
  ASSERT_EQ(c.DeleteTrace(1), 0);
  EXPECT_EQ(c.GetTraceCount(), 4);
  EXPECT_EQ(c.GetVerticalOffset(0), 1000);
  // Offsets do not travel with their traces: t2 had 3000 in slot 2 but has 0 once it sits in slot
  // 1.
  for (int16_t i = 1; i < 4; ++i) EXPECT_EQ(c.GetVerticalOffset(i), 0) << i;
  EXPECT_EQ(c.GetTraceNameByIndex(1), QStringLiteral("t2"));
  // The colour does travel, since 0x102 was given to slot 2.
  EXPECT_EQ(c.GetTraceColorByIndex(1), 0x102);
  // The current number stays; it now shows the trace that moved into it.
  EXPECT_EQ(c.GetCurrentTraceIndex(), 3);
  EXPECT_EQ(c.GetTraceNameByIndex(3), QStringLiteral("t4"));
  // Four slots remain, numbered 0 to 3, so 4 is the first index past the end.
  EXPECT_EQ(c.DeleteTrace(4), -1);
  EXPECT_EQ(c.DeleteTrace(-1), -1);
}

TEST_F(SweeplotSlots, DeletingTheLastSlotEmptiesTheControl) {
  CSweeplotCtrl c;
  c.CreateEmptySlot(QStringLiteral("a"));
  // One own and one adopted slot, so that deleting all of them covers both kinds.
  Adopt(c, -1, QStringLiteral("b"));
  ASSERT_EQ(c.DeleteAllTraces(), 0);
  EXPECT_EQ(c.GetTraceCount(), 0);
  EXPECT_EQ(c.GetCurrentTraceIndex(), -1);
  EXPECT_EQ(c.GetMarkerPosition(1), 0);
  EXPECT_EQ(c.GetTraceNameByIndex(0), QString());
  EXPECT_EQ(SweeplotTestAccess::D(c).markerA, nullptr);
}

TEST_F(SweeplotSlots, ColoursWaitForTheirSlotAndFollowTheCurrentTrace) {
  CSweeplotCtrl c;
  EXPECT_EQ(c.GetTraceColorByIndex(0), 0xFF0000);
  EXPECT_EQ(c.GetTraceColorByIndex(7), 0x000000);
  EXPECT_EQ(c.GetTraceColorByIndex(8), 0x808080);
  // The result tells the cases apart: 1 when the slot does not exist yet and the colour is kept
  // for it, 0 when an existing slot is recoloured, -1 when the index is outside 0 to 71.
  EXPECT_EQ(c.SetTraceColourByIndex(5, 0x123456), 1);
  EXPECT_EQ(c.SetTraceColourByIndex(72, 1), -1);
  EXPECT_EQ(c.SetTraceColourByIndex(-1, 1), -1);
  // Six traces fill slots 0 to 5, so the last one picks up the waiting colour.
  for (int i = 0; i < 6; ++i) Adopt(c, -1, QStringLiteral("t"));
  EXPECT_EQ(c.GetTraceColorByIndex(5), 0x123456);
  // The current slot's colour becomes the stock foreground colour.
  EXPECT_EQ(c.SetTraceColourByIndex(5, 0x00AA00), 0);
  EXPECT_EQ(c.GetForeColor(), 0x00AA00u);
}

TEST_F(SweeplotSlots, NoneAsCurrentTraceFileLoadsNothingAtCreation) {
  const std::string path = SorPath("noyes-ofl280-1550.sor");  // its checksum is right
  SWEEPLOT_REQUIRE_FILE(path);
  struct Case {
    QString file;
    int expectedCount;
  } cases[] = {{QStringLiteral("(None)"), 0}, {QStringLiteral("(none)"), 0},
               {QString::fromStdString(path), 1}};
  // The real path has to load one trace. Without that case, a control that never loaded anything
  // would pass the two "none" spellings as well.
  for (const Case& k : cases) {
    CSweeplotCtrl c;
    c.SetCurrentTraceFile(k.file);
    c.resize(200, 100);
    c.show();
    EXPECT_EQ(c.GetTraceCount(), k.expectedCount) << k.file.toStdString();
  }
}

TEST_F(SweeplotSlots, KeepTraceDisplaySettingsRestoresZoomAndMarkerPositions) {
  BuiltTrace t = BuildTrace();
  handles_.push_back(t.handle);
  // The stored markers avoid 2 and 4 km, where fresh markers go, so defaults cannot pass for
  // restored values.
  OtdrDisplaySettings ds{};
  ds.ActiveMarker = 1;
  ds.MarkerA = 1500000;
  ds.MarkerB = 2500000;
  ds.ZoomStart = 1000000;
  ds.ZoomStop = 3000000;
  ds.LevelStart = 30000;
  ds.LevelStop = 40000;
  ds.Zoomed = 1;
  ASSERT_EQ(OTDRSetDisplaySettings(t.handle, &ds), 0);
  CSweeplotCtrl c;
  // Switched on before the trace is adopted, because the stored settings are taken over as the
  // trace comes in.
  c.SetKeepTraceDisplaySettings(1);
  c.SetOndrixPointer(-1, int32_t(t.handle), QStringLiteral("kept"));
  EXPECT_EQ(c.GetMarkerPosition(1), 1500000);
  EXPECT_EQ(c.GetMarkerPosition(0), 2500000);
  int32_t zoomed = 0, start = 0, stop = 0, bottom = 0, top = 0;
  c.GetZoomRegion(&zoomed, &start, &stop, &bottom, &top);
  EXPECT_EQ(zoomed, 1);
  EXPECT_EQ(start, 1000000);
  EXPECT_EQ(stop, 3000000);
  EXPECT_EQ(bottom, 30000);
  EXPECT_EQ(top, 40000);
}
