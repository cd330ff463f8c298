// Markers A and B and the readings record of MarkerMove, checked against Ondrix.
#include "sweeplot_test_support.h"

using namespace sweeplot;

namespace {

// Collects what the MarkerMove handler receives. The two vectors grow by one entry per signal, so
// an empty vector proves that nothing fired, while last holds just the newest record.
struct Moves {
  std::vector<int16_t> states;
  std::vector<int32_t> isA;
  MarkerInfo last{};
};

// The fixture builds a synthetic trace, attaches its handle to the control and checks the
// control's answers against direct Ondrix calls on that same handle. The handle belongs to the
// fixture, which frees it in TearDown. app_ is declared first, so it is constructed before the
// control and destroyed after it.
class SweeplotMarkerPair : public ::testing::Test {
 protected:
  void SetUp() override {
    trace_ = BuildTrace();
    c_.SetOndrixPointer(-1, int32_t(trace_.handle), QStringLiteral("synthetic"));
    // Connected after the trace is attached, so signals raised while attaching are not counted and
    // moves_ starts empty. The lambda has no receiver object, so Qt runs it directly inside the
    // emit.
    QObject::connect(&c_, &CSweeplotCtrl::MarkerMove,
                     [this](int16_t state, int32_t isA, int32_t, const MarkerInfo* info) {
                       moves_.states.push_back(state);
                       moves_.isA.push_back(isA);
                       // Copies the whole record, because the tests read it after the signal has
                       // returned and must not depend on the sender's pointer.
                       moves_.last = *info;
                     });
  }
  void TearDown() override { OTDRFreeLib(trace_.handle); }
  // Works because the handler runs inside SendMarkerInformation: by the time that call returns,
  // last holds the fresh record. The result is a copy, so two readings can be kept and compared.
  MarkerInfo Readings() {
    c_.SendMarkerInformation();
    return moves_.last;
  }
  // Draws once so that the scaling and the label rectangles are those of a real picture.
  void Draw(int w = 800, int h = 400) {
    img_ = QImage(w, h, QImage::Format_RGB32);
    Dc dc(&img_);
    SweeplotTestAccess::D(c_).OnDraw(dc, Rect{0, 0, w, h});
  }
  SweeplotAppGuard app_;
  BuiltTrace trace_;
  CSweeplotCtrl c_;
  Moves moves_;
  QImage img_;
};

// The reference to an array of 28 fixes the width at compile time, so a record field of another
// size will not compile here. The copy stops at the first zero byte, so the field has to be
// terminated.
std::string Text(const char (&field)[28]) { return std::string(field); }
// Takes thousandths of a decibel, the unit of the Ondrix results, and pads the number to seven
// characters. For example, 250 gives "  0.250 dB" with two leading spaces, and those spaces are
// part of the comparison.
std::string Db(double thousandths) { return QString::asprintf("%7.3lf dB", thousandths * 0.001).toStdString(); }

}  // namespace

TEST_F(SweeplotMarkerPair, DefaultPlacesAreTwoAndFourKmOrTheTraceStart) {
  // The argument is an is-A flag, not a number in a list: 1 names marker A and 0 names marker B.
  // Positions are in millimetres, so 2000000 is 2 km.
  EXPECT_EQ(c_.GetMarkerPosition(1), 2000000);
  EXPECT_EQ(c_.GetMarkerPosition(0), 4000000);
  EXPECT_EQ(c_.GetMarkerIndex(1), OTDRGetIndexFromPosition(trace_.handle, 2000000));
  // The same trace moved to start at 5 km.
  ASSERT_EQ(c_.SetTraceParameterData(0, 5000000, 15000000, 146800, 51500, 16000, 100, 1310, 1), 1);
  // c_ already has its markers, so a second control attaches the changed handle to get fresh
  // defaults. The trace now runs from 5 to 15 km; both 2 km and 4 km lie before its start, so both
  // markers land on 5 km.
  CSweeplotCtrl c;
  c.SetOndrixPointer(-1, int32_t(trace_.handle), QStringLiteral("late"));
  EXPECT_EQ(c.GetMarkerPosition(1), 5000000);
  EXPECT_EQ(c.GetMarkerPosition(0), 5000000);
  // Without a trace the calls still return defined values: A counts as active, a move is refused
  // with 0 and the index reads 0.
  CSweeplotCtrl empty;
  EXPECT_EQ(empty.GetActiveMarker(), 1);
  EXPECT_EQ(empty.MoveMarker(1, 0), 0);
  EXPECT_EQ(empty.GetMarkerIndex(0), 0);
}

TEST_F(SweeplotMarkerPair, MoveMarkerStaysOnTheTraceAndHonoursTheLock) {
  // The trace covers 0 to 10000000, so this is one millimetre past its end and the next call one
  // millimetre before its start. Both are refused with 0 rather than clamped, which the unchanged
  // 2 km position below confirms.
  EXPECT_EQ(c_.MoveMarker(1, 10000001), 0);
  EXPECT_EQ(c_.MoveMarker(1, -1), 0);
  EXPECT_EQ(c_.GetMarkerPosition(1), 2000000);
  EXPECT_EQ(c_.MoveMarker(0, 5000000), 1);
  // An accepted move also makes the moved marker the active one, as long as the markers are not
  // locked.
  EXPECT_EQ(c_.GetActiveMarker(), 0);
  EXPECT_EQ(c_.GetMarkerPosition(0), 5000000);
  // From here the lock is on and B is active. Moving A by 1 km must neither drag B along nor take
  // the active role from it.
  c_.LockMarkers(1);
  EXPECT_EQ(c_.MoveMarker(1, 1000000), 1);
  EXPECT_EQ(c_.GetMarkerPosition(1), 1000000);
  EXPECT_EQ(c_.GetMarkerPosition(0), 5000000) << "only the named marker moves";
  EXPECT_EQ(c_.GetActiveMarker(), 0) << "the lock keeps the active marker";
  EXPECT_TRUE(moves_.states.empty()) << "MoveMarker fires nothing";
}

TEST_F(SweeplotMarkerPair, SetMarkerOnANonReflectiveEventMakesASpliceMarker) {
  OtdrEventTableElement e{};
  ASSERT_GE(OTDRGetEventTableElement(trace_.handle, &e, 0), 1);
  ASSERT_EQ(e.Type, OTDR_TYPE_NON_REFLECTIVE);
  // Gives B the reflectance type first, so that the check below sees SetMarker on A really take
  // that type away.
  c_.SetMarkerType(0, 1);
  // The arguments are the is-A flag, the type (2 is splice, 1 is reflectance), the position, three
  // reflectance sub-markers and four splice sub-markers, here all taken from the event itself.
  ASSERT_EQ(c_.SetMarker(1, 2, e.Position, e.ReflectanceMarkers[0], e.ReflectanceMarkers[1],
                         e.ReflectanceMarkers[2], e.SpliceMarkers[0], e.SpliceMarkers[1], e.SpliceMarkers[2],
                         e.SpliceMarkers[3]),
            1);
  EXPECT_EQ(c_.IsMarkerSplice(1), 1);
  EXPECT_EQ(c_.IsMarkerReflex(0), 0) << "the other marker becomes plain";
  EXPECT_EQ(c_.GetActiveMarker(), 1);
  ASSERT_EQ(moves_.states.size(), 1u);
  EXPECT_EQ(moves_.states[0], 0);
  // The insertion loss is Ondrix's splice loss over those sub-markers.
  int32_t s[4];
  // The sub-markers are read back from the control instead of being taken from the event, so the
  // expected loss is computed over the places the control itself reports.
  c_.GetMarkerSplices(1, &s[0], &s[1], &s[2], &s[3]);
  int32_t loss = 0;
  FittedLineRecord before{}, after{};
  OTDRCalculateSpliceLoss(trace_.handle, OTDRGetIndexFromPosition(trace_.handle, e.Position), s, &loss,
                          reinterpret_cast<int32_t*>(&before), reinterpret_cast<int32_t*>(&after));
  EXPECT_EQ(Text(moves_.last.InsertionLoss), Db(loss));
  // A splice marker yields no reflectance, and a reading without a value is shown as dashes
  // instead of 0.000.
  EXPECT_EQ(Text(moves_.last.Reflectance), "---.--- dB");
}

TEST_F(SweeplotMarkerPair, ReflectanceMarkerWithoutItsPositionsUsesTheSplicesAndThePeak) {
  // Passing the trace start for all three reflectance sub-markers counts as giving no positions,
  // which starts the fallback checked below.
  const int32_t start = OTDRGetPositionFromIndex(trace_.handle, 0);
  ASSERT_EQ(c_.SetMarker(1, 1, 6000000, start, start, start, 5900000, 5990000, 6050000, 6100000), 1);
  EXPECT_EQ(c_.IsMarkerReflex(1), 1);
  int32_t r[3];
  c_.GetMarkerReflexes(1, &r[0], &r[1], &r[2]);
  // The first two reflectance sub-markers come from the first two splice positions, 5900000 and
  // 5990000. The third is not taken from the splices but searched for as the peak.
  EXPECT_EQ(r[0], 5900000);
  EXPECT_EQ(r[1], 5990000);
  // The peak within one pulse length: samples 6000 and 6001 are equal highest, the later wins.
  const std::vector<uint16_t> s = SyntheticSamples();
  ASSERT_EQ(s[6000], s[6001]);
  ASSERT_GT(s[6001], s[6002]);
  EXPECT_EQ(r[2], OTDRGetPositionFromIndex(trace_.handle, 6001));
  EXPECT_EQ(c_.LockMarkers(1), 1);
  EXPECT_EQ(c_.IsMarkerReflex(1), 0) << "locking makes both plain";
}

TEST_F(SweeplotMarkerPair, ReadingsMatchOndrixWhicheverMarkerIsActive) {
  c_.MoveMarker(1, 1000000);
  // B is moved last and so becomes the active marker, which is why ActivePosition is 3 km and
  // OtherPosition 1 km.
  c_.MoveMarker(0, 3000000);
  const MarkerInfo withB = Readings();
  EXPECT_EQ(withB.ActivePosition, 3000000);
  EXPECT_EQ(withB.OtherPosition, 1000000);
  EXPECT_EQ(Text(withB.ActiveLetter), "B");
  const OTDRHANDLE h = trace_.handle;
  // The positions go through the sample index and back, because the expected readings are computed
  // between samples and not between the requested millimetres.
  const int32_t p1 = OTDRGetPositionFromIndex(h, uint32_t(OTDRGetIndexFromPosition(h, 1000000)));
  const int32_t p2 = OTDRGetPositionFromIndex(h, uint32_t(OTDRGetIndexFromPosition(h, 3000000)));
  // The difference is in millimetres, so a factor of 1e-6 turns 2000000 into "2.000 km". Unlike
  // the decibel fields, this text has no padding.
  EXPECT_EQ(Text(withB.Distance), QString::asprintf("%.3lf km", (p2 - p1) * 1e-6).toStdString());
  EXPECT_EQ(Text(withB.TwoPointLoss), Db(OTDRTwoPointLoss(h, p1, p2)));
  EXPECT_EQ(Text(withB.TwoPointAttenuation),
            QString::asprintf("%7.3lf dB/km", OTDRTwoPointAttenuation(h, p1, p2) * 0.001).toStdString());
  // Ondrix returns the LSA attenuation with the opposite sign to the two-point one, hence the
  // negative factor: -200 is shown as "  0.200 dB/km".
  EXPECT_EQ(Text(withB.LsaAttenuation),
            QString::asprintf("%7.3lf dB/km", OTDRLsaAttenuation(h, p1, p2) * -0.001).toStdString());
  EXPECT_EQ(withB.NearestEntry, 0) << "the splice at 3 km";
  c_.SetActiveMarker(1);
  const MarkerInfo withA = Readings();
  EXPECT_EQ(withA.ActivePosition, 1000000);
  // Values measured between the markers must not depend on which one is active. In particular the
  // distance must not turn negative when A, the left marker, takes over.
  for (auto field : {&MarkerInfo::Distance, &MarkerInfo::TwoPointLoss, &MarkerInfo::TwoPointAttenuation,
                     &MarkerInfo::LsaAttenuation, &MarkerInfo::OpticalReturnLoss})
    EXPECT_EQ(Text(withA.*field), Text(withB.*field));
  // Kilofeet: attenuation per kilofoot.
  c_.SetLengthUnits(1);
  const MarkerInfo kft = Readings();
  // One kilofoot is 0.3048 km, so an attenuation per kilometre is multiplied by that, not divided:
  // 0.200 dB/km becomes 0.061 dB/kft.
  EXPECT_EQ(Text(kft.TwoPointAttenuation),
            QString::asprintf("%7.3lf dB/kft", OTDRTwoPointAttenuation(h, p1, p2) * 0.3048 * 0.001).toStdString());
}

TEST_F(SweeplotMarkerPair, MarkersOnOneSampleGiveZeroDistance) {
  // With both markers at 2 km the interval is empty, the degenerate case for anything computed
  // between them.
  c_.MoveMarker(1, 2000000);
  c_.MoveMarker(0, 2000000);
  const MarkerInfo info = Readings();
  EXPECT_EQ(Text(info.Distance), "0.000 km");
  const int32_t orl = OTDRTwoPointOpticalReturnLoss(trace_.handle, 2000000, 2000000);
  // A return loss of exactly 0 stands for no result and is shown as dashes. The expected text
  // follows whatever Ondrix returns for the empty interval.
  EXPECT_EQ(Text(info.OpticalReturnLoss), orl == 0 ? "---.--- dB" : Db(orl));
}

TEST_F(SweeplotMarkerPair, PlainMarkerShowsTheNearestEntrysValues) {
  SetEntries(trace_.handle, {{OTDR_TYPE_NON_REFLECTIVE, 3000000}, {OTDR_TYPE_LANDMARK, 5000000, 0, 0, "pole"}});
  // The table was changed directly through Ondrix, behind the control's back, so the control has
  // to reload its entries before it can find the nearest one.
  c_.ReloadEventBarItems();
  OtdrEventTableElement e{};
  OTDRGetEventTableElement(trace_.handle, &e, 0);
  // 1 m from entry 0 and almost 2 km from entry 1. The marker is plain, so the loss shown is the
  // one stored with the nearest entry, not a measurement.
  c_.MoveMarker(1, 3001000);
  MarkerInfo info = Readings();
  EXPECT_EQ(info.NearestEntry, 0);
  EXPECT_EQ(Text(info.InsertionLoss), Db(e.InsertionLoss));
  EXPECT_EQ(Text(info.Reflectance), "---.--- dB");
  // Now 1.9 km from the splice and 100 m from the landmark, so entry 1 is nearest. A landmark has
  // neither loss nor reflectance, and both fields fall back to dashes.
  c_.MoveMarker(1, 4900000);
  info = Readings();
  EXPECT_EQ(info.NearestEntry, 1);
  EXPECT_EQ(Text(info.InsertionLoss), "---.--- dB");
  EXPECT_EQ(Text(info.Reflectance), "---.--- dB");
}

TEST_F(SweeplotMarkerPair, ReflectiveEventShowsItsReflectanceNegated) {
  const std::string path = SorPath("exfo-maxtester730c.sor");
  SWEEPLOT_REQUIRE_FILE(path);
  CSweeplotCtrl c;
  MarkerInfo last{};
  QObject::connect(&c, &CSweeplotCtrl::MarkerMove,
                   [&](int16_t, int32_t, int32_t, const MarkerInfo* info) { last = *info; });
  ASSERT_EQ(c.AddTraceIgnoreCRC(QString::fromStdString(path)), 0);
  int32_t handle = 0;
  // Fetches the handle the control uses for slot 0. The control loaded this file itself, so the
  // test just borrows the handle and does not free it.
  c.GetOndrixPointer(0, &handle);
  OtdrEventTableElement e{};
  OTDRGetEventTableElement(OTDRHANDLE(handle), &e, 1);
  ASSERT_EQ(e.Type, OTDR_TYPE_REFLECTIVE);
  c.MoveMarker(1, e.Position);
  c.SendMarkerInformation();
  EXPECT_EQ(last.NearestEntry, 1);
  // The table holds reflectance as a positive number of thousandths and the reading shows it
  // negative: 45000 becomes "-45.000 dB". Insertion loss keeps its sign.
  EXPECT_EQ(Text(last.Reflectance), Db(-double(e.Reflectance)));
  EXPECT_EQ(Text(last.InsertionLoss), Db(e.InsertionLoss));
}

TEST_F(SweeplotMarkerPair, CumulativeLossCountsFromTheHorizontalOffset) {
  c_.MoveMarker(1, 5000000);
  // The loss is taken at the position of the marker's sample, not at the requested 5 km, so that
  // both sides of the comparison use the same point.
  const int32_t at = OTDRGetPositionFromIndex(trace_.handle, uint32_t(c_.GetMarkerIndex(1)));
  MarkerInfo info = Readings();
  const int32_t c0 = OTDRCumlativeLoss(trace_.handle, at);
  EXPECT_EQ(Text(info.CumulativeLoss), c0 > 0 ? Db(c0) : "---.--- dB");
  c_.SetHorizontalOffset(1000000);
  info = Readings();
  // With an offset, the loss accumulated up to the offset is subtracted. If 1000 is reached at the
  // marker and 200 at 1 km, 800 remains and shows as "  0.800 dB"; zero or less shows as dashes.
  const int32_t c1 = c0 - OTDRCumlativeLoss(trace_.handle, 1000000);
  EXPECT_EQ(Text(info.CumulativeLoss), c1 > 0 ? Db(c1) : "---.--- dB");
  c_.SetHorizontalOffset(6000000);
  EXPECT_EQ(Text(Readings().CumulativeLoss), "---.--- dB") << "the marker lies before the offset";
}

TEST_F(SweeplotMarkerPair, NearEventAndLandmarkUseTheVicinity) {
  SetEntries(trace_.handle, {{OTDR_TYPE_NON_REFLECTIVE, 3000000}, {OTDR_TYPE_LANDMARK, 5000000, 0, 0, "pole"}});
  // The vicinity is 1000 mm to either side. 3000999 is 999 mm from the event and counts as near;
  // 3001001 is 1001 mm away and does not.
  c_.SetIsMarkerNearVicinity(1000);
  c_.MoveMarker(1, 3000999);
  EXPECT_EQ(c_.IsMarkerNearEvent(1), 1);
  c_.MoveMarker(1, 3001001);
  EXPECT_EQ(c_.IsMarkerNearEvent(1), 0);
  c_.MoveMarker(1, 5000500);
  EXPECT_EQ(c_.IsMarkerNearEvent(1), 0) << "landmarks are not events";
  // The result is the entry's place counted from 1, so that 0 can mean that nothing is near: the
  // landmark at index 1 gives 2.
  EXPECT_EQ(c_.IsMarkerNearLandmark(1), 2);
  // Free landmarks are stored relative to the horizontal offset.
  c_.SetHorizontalOffset(1000000);
  // With an offset of 1 km, the landmark stored at 5 km stands at 6 km on the trace. The marker at
  // 5000500 is therefore no longer near it, until the move to 6 km.
  EXPECT_EQ(c_.IsMarkerNearLandmark(1), 0);
  c_.MoveMarker(1, 6000000);
  EXPECT_EQ(c_.IsMarkerNearLandmark(1), 2);
}

TEST_F(SweeplotMarkerPair, OuterSubMarkersPushTheInnerOnes) {
  c_.SetMarkerType(1, 2);
  auto& d = SweeplotTestAccess::D(c_);
  Draw();
  // Sub-marker offsets are counted in samples relative to the marker's own index, so the drag
  // targets below are written as index plus offset.
  CPlotMarker& a = *d.markerA;
  const int32_t index = a.Index();
  Dc measure;
  const int32_t s2 = a.SubMarkerAt(SUB_S2).offset;
  a.BeginDrag(SUB_S1);
  // The outer S1 pushes the inner S2 ahead of it. If S2 stood at -10, S1 goes to -5 and S2 follows
  // to -5. The next check limits the push: S2 may not pass the marker at offset 0.
  a.DragTo(measure, d.plot, 0, index + s2 + 5);  // S1 right of S2
  a.CancelDrag();
  EXPECT_EQ(a.SubMarkerAt(SUB_S1).offset, a.SubMarkerAt(SUB_S2).offset);
  EXPECT_LE(a.SubMarkerAt(SUB_S2).offset, 0);
  const int32_t s1 = a.SubMarkerAt(SUB_S1).offset;
  a.BeginDrag(SUB_S2);
  // The reverse does not push: S2 aimed 20 samples left of S1 stops at S1. With S1 at -5 the
  // target is -25 and S2 ends at -5. CancelDrag ends the drag without undoing the new offsets.
  a.DragTo(measure, d.plot, 0, index + s1 - 20);  // S2 left of S1
  a.CancelDrag();
  EXPECT_EQ(a.SubMarkerAt(SUB_S2).offset, s1);
  EXPECT_EQ(a.Index(), index) << "the marker itself stays";
}

TEST_F(SweeplotMarkerPair, LabelsAvoidEachOtherAndOffPlotMarkersShowArrows) {
  // B goes first and A second, so A ends up active. They are 10 m apart on a 10 km trace, less
  // than one pixel in an 800 pixel picture, so their labels would overlap.
  c_.MoveMarker(0, 2010000);
  c_.MoveMarker(1, 2000000);
  Draw();
  auto& d = SweeplotTestAccess::D(c_);
  const Rect active = d.markerA->LabelRect(), other = d.markerB->LabelRect();
  // The active marker's label keeps its place and the other is put below it with a gap of 3
  // pixels.
  EXPECT_EQ(other.top, active.top + active.Height() + 3);
  // Zoomed to 6..8 km, marker A at 2 km is left of the plot.
  c_.SetZoomRegion(6000000, 8000000, 0, 65535);
  // Visibility and label rectangles are worked out while drawing, so the new zoom does not show in
  // them before a second picture is drawn.
  Draw();
  EXPECT_FALSE(d.markerA->Visible());
  const Rect arrow = d.markerA->LabelRect();
  EXPECT_LT(arrow.left, 40);
  EXPECT_GT(arrow.top, 0);
}

// Stored reflectance markers that span no rise (all at one sample, or reversed) fall back to the
// splice markers and the peak, as markers without positions do.
TEST_F(SweeplotMarkerPair, ReflectanceMarkersThatSpanNoRiseFallBackToThePeak) {
  const int32_t at = 5990000;
  struct Case {
    const char* what;
    int32_t r1, r2, r3;
    bool storedKept;
  } cases[] = {
      {"coinciding", at, at, at, false},
      {"reversed", 5995000, 5900000, 5990000, false},
      {"spanning the rise", 5900000, 5990000, 6001000, true},
  };
  for (const Case& k : cases) {
    // The same marker is set again in each pass. The four splice positions stay fixed, because a
    // rejected range takes its first two places from them.
    ASSERT_EQ(c_.SetMarker(1, 1, 6000000, k.r1, k.r2, k.r3, 5900000, 5990000, 6050000, 6100000), 1) << k.what;
    int32_t r[3];
    c_.GetMarkerReflexes(1, &r[0], &r[1], &r[2]);
    if (k.storedKept) {
      EXPECT_EQ(r[0], k.r1) << k.what;
      EXPECT_EQ(r[2], k.r3) << k.what;
    } else {
      EXPECT_EQ(r[0], 5900000) << k.what;
      EXPECT_EQ(r[1], 5990000) << k.what;
      EXPECT_EQ(r[2], OTDRGetPositionFromIndex(trace_.handle, 6001)) << k.what;
    }
    // The reflection stands 12 dB above the fibre: a real reading, never 0.
    EXPECT_GT(SweeplotTestAccess::D(c_).markerA->ReflectanceResult(), 1000) << k.what;
  }
}

TEST(SweeplotRealMarkers, ReflectanceAtEachReflectiveEventOfARealFileIsMeasured) {
  const std::string path = SorPath("anritsu-mt9085.sor");
  SWEEPLOT_REQUIRE_FILE(path);
  // There is no fixture here to create the application object, and a Qt widget needs one before it
  // is constructed.
  SweeplotTestApp();
  CSweeplotCtrl c;
  ASSERT_EQ(c.AddTraceIgnoreCRC(QString::fromStdString(path)), 0);
  int32_t h = 0;
  c.GetOndrixPointer(0, &h);
  // The file's coefficient (30 dB at 1310 nm) is one no fibre has: the reading uses the usual
  // one, which moves every reflectance by the difference (and puts the end's -4 dB at -14.9 dB,
  // a cleaved end's Fresnel reflection).
  OtdrParameters p{};
  ASSERT_EQ(OTDRGetParameters(OTDRHANDLE(h), &p), 0);
  // Both coefficients are in thousandths of a decibel. The file holds 30000 and the reading uses
  // 49400, so the shift is 19400.
  const int32_t shift = OndrixScatterCoeffUsed(p.ScatterCoeff, p.WaveLength) - p.ScatterCoeff;
  EXPECT_EQ(shift, 19400);
  int checked = 0;
  for (int16_t i = 0; i < 300; ++i) {
    OtdrEventTableElement e{};
    // The call returns the number of entries and less than 1 for an index past the end, so the
    // loop stops there; 300 is just an upper bound.
    if (OTDRGetEventTableElement(OTDRHANDLE(h), &e, i) < 1) break;
    // An entry with reflectance 0 has no instrument value to compare with and is left out.
    if (e.Type != OTDR_TYPE_REFLECTIVE || e.Reflectance == 0) continue;
    ASSERT_EQ(c.SetMarker(1, 1, e.Position, e.ReflectanceMarkers[0], e.ReflectanceMarkers[1],
                          e.ReflectanceMarkers[2], e.SpliceMarkers[0], e.SpliceMarkers[1], e.SpliceMarkers[2],
                          e.SpliceMarkers[3]),
              1);
    const int32_t measured = SweeplotTestAccess::D(c).markerA->ReflectanceResult();
    EXPECT_NE(measured, 0) << "entry " << i;
    // The file's markers coincide; the reading agrees with the instrument's within 1 dB once the
    // coefficient is put right.
    EXPECT_NEAR(measured, e.Reflectance + shift, 1000) << "entry " << i;
    ++checked;
  }
  // Makes sure that the loop compared something; with no usable entry the checks inside it would
  // pass without having run.
  EXPECT_GT(checked, 0);
}
