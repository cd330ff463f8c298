// Markers A and B of the current trace, their members and the readings record of MarkerMove.
#include "sweeplot_private.h"

#include <cstdlib>
#include <cstring>

namespace sweeplot {

// Replaces both markers, makes A active and clears the lock. Passing -1 for either position
// selects default positions for both. Without a trace it returns false and leaves existing markers
// alone.
bool SweeplotPrivate::CreateMarkers(int32_t posA, int32_t posB) {
  if (!HasTrace()) return false;
  DeleteMarkers();
  const OTDRHANDLE h = CurrentHandle();
  markerA = std::make_unique<CPlotMarker>('A', h, lengthUnitsDraw);
  markerB = std::make_unique<CPlotMarker>('B', h, lengthUnitsDraw);
  // The markers point at each other without owning; ownership stays with the two unique_ptr
  // fields, so they must be replaced as a pair.
  markerA->SetOther(markerB.get());
  markerB->SetOther(markerA.get());
  markerA->SetActive(true);
  markerB->SetActive(false);
  active = markerA.get();
  other = markerB.get();
  if (posA == -1 || posB == -1) {
    OtdrParameters p{};
    OTDRGetParameters(h, &p);
    // A trace that starts beyond a default position gets that marker at its start instead.
    posA = std::max(p.StartValue, 2000000);
    posB = std::max(p.StartValue, 4000000);
    // A trace that ends before 4 km shows both markers inside it, at a third and two thirds.
    if (p.StopValue > p.StartValue && posB > p.StopValue) {
      // The span is held in 64 bits so that doubling it cannot overflow. For a trace from 0 to
      // 3000000 the markers land at 1000000 and 2000000.
      const int64_t span = int64_t(p.StopValue) - p.StartValue;
      posA = int32_t(p.StartValue + span / 3);
      posB = int32_t(p.StartValue + span * 2 / 3);
    }
  }
  markerA->MoveTo(posA, OTDRGetIndexFromPosition(h, posA));
  markerB->MoveTo(posB, OTDRGetIndexFromPosition(h, posB));
  locked = 0;
  return true;
}

// Can also run when no markers exist, since resetting an empty unique_ptr does nothing.
void SweeplotPrivate::DeleteMarkers() {
  // The active and other fields name these objects; they go with them.
  active = other = nullptr;
  markerA.reset();
  markerB.reset();
}

// Keeps the marker flags and the active and other pointers in step, so change the active marker
// through here. A null marker or a missing pair changes nothing, and marker types are not touched.
void SweeplotPrivate::MakeActive(CPlotMarker* m) {
  if (!m || !markerA || !markerB) return;
  CPlotMarker* o = m == markerA.get() ? markerB.get() : markerA.get();
  m->SetActive(true);
  o->SetActive(false);
  active = m;
  other = o;
}

// The measuring type moves with the active role: if the active marker is a splice marker, the hit
// one becomes splice and the old one plain. The type must be copied before the old marker is
// reset.
void SweeplotPrivate::SwapToActive(CPlotMarker* hit) {
  if (!hit || hit == active || !active) return;
  CPlotMarker* previous = active;
  hit->SetType(previous->Type());
  previous->SetType(MARKER_PLAIN);
  MakeActive(hit);
}

// A stored vicinity of -1 means seven pixels at the current scale. At 0.5 pixels per sample that
// is 14 samples, returned as the position of sample 14. It does not check for a trace, so callers
// must.
int32_t SweeplotPrivate::EffectiveVicinity() const {
  if (markerVicinity != -1) return markerVicinity;
  const double pps = pixelsPerSample > 0.0 ? pixelsPerSample : 1.0;
  const int32_t k = Trunc32(7.0 / pps);
  return OTDRGetPositionFromIndex(CurrentHandle(), uint32_t(std::max(k, 0)));
}

// Returns the table index of the closest event, or -1 without a trace or events. There is no
// distance limit, so even a remote event is returned.
int SweeplotPrivate::FindNearestEvent(int32_t position) const {
  if (!HasTrace()) return -1;
  const OTDRHANDLE h = CurrentHandle();
  OtdrEventTableElement e{};
  // The return value of reading entry 0 serves as the number of entries to scan.
  const int16_t count = OTDRGetEventTableElement(h, &e, 0);
  if (count < 1) return -1;
  int best = -1;
  int64_t bestDistance = 0;
  for (int16_t i = 0; i < count; ++i) {
    if (OTDRGetEventTableElement(h, &e, i) < 0) break;
    const int64_t d = std::llabs(int64_t(e.Position) - position);
    // The strict comparison lets the earlier entry win a tie: for events at 1000 and 3000,
    // position 2000 gives the first.
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

namespace {

// Copies at most 27 Latin-1 bytes and zeroes the rest, so the field is terminated and longer text
// is cut. Taking the array by reference keeps sizeof at 28 rather than the size of a pointer.
void CopyText(char (&field)[28], const QString& text) {
  const QByteArray b = text.toLatin1();
  std::memset(field, 0, sizeof field);
  std::memcpy(field, b.constData(), std::min<size_t>(size_t(b.size()), sizeof field - 1));
}

const QString kNoValue = QStringLiteral("---.--- dB");

// Converts thousandths of a dB to text, so 1234 becomes 1.234 dB padded to a number width of
// seven.
QString Db(double thousandths) { return QString::asprintf("%7.3lf dB", thousandths * 0.001); }

}  // namespace

// Fills the record from the active marker, its partner and the nearest event. Without a trace or
// markers it returns with info untouched, which is why FireMarkerMove zeroes the record first.
void SweeplotPrivate::BuildMarkerInfo(MarkerInfo& info) const {
  if (!HasTrace() || !active || !other) return;
  const OTDRHANDLE h = CurrentHandle();
  const int32_t pA = active->Position();
  const int32_t pO = other->Position();
  info.ActivePosition = pA;
  info.OtherPosition = pO;
  const int32_t iA = OTDRGetIndexFromPosition(h, pA);
  const int32_t iO = OTDRGetIndexFromPosition(h, pO);
  // Ordering by sample index makes the two-point readings independent of which marker lies further
  // left.
  const int32_t iMin = std::min(iA, iO), iMax = std::max(iA, iO);
  info.NearestEntry = FindNearestEvent(pA);

  const char* unit = lengthUnits == 1 ? "kft" : lengthUnits == 2 ? "mi" : "km";
  // Scales a loss per kilometre to the chosen unit: 200 thousandths per km times 1.60934 prints as
  // 0.322 dB/mi.
  const double factor = lengthUnits == 1 ? 0.3048 : lengthUnits == 2 ? 1.60934 : 1.0;

  OtdrEventTableElement e{};
  int type = 0;
  if (info.NearestEntry >= 0 && OTDRGetEventTableElement(h, &e, int16_t(info.NearestEntry)) >= 1) type = e.Type;

  CopyText(info.ActiveLetter, active->GetLetter());
  int32_t hoff = OTDRGetHorizontalOffset(h);
  if (hoff < 0) hoff = 0;
  // Readings are taken at sample positions, not at the raw marker positions, so Distance can
  // differ slightly from the difference of the two reported positions.
  const int32_t p1 = OTDRGetPositionFromIndex(h, uint32_t(std::max(iMin, 0)));
  const int32_t p2 = OTDRGetPositionFromIndex(h, uint32_t(std::max(iMax, 0)));

  CopyText(info.Distance, FormatDistancePerDivision(Trunc32(double(p2) - p1)));
  CopyText(info.TwoPointLoss, Db(OTDRTwoPointLoss(h, p1, p2)));
  CopyText(info.TwoPointAttenuation,
           QString::asprintf("%7.3lf dB/%s", OTDRTwoPointAttenuation(h, p1, p2) * factor * 0.001, unit));
  // The sign is turned here, unlike in the two-point value: a result of -200 prints as 0.200
  // dB/km.
  CopyText(info.LsaAttenuation,
           QString::asprintf("%7.3lf dB/%s", OTDRLsaAttenuation(h, p1, p2) * factor * -0.001, unit));
  const int32_t orl = OTDRTwoPointOpticalReturnLoss(h, p1, p2);
  // A return loss of zero counts as no result and shows the placeholder.
  CopyText(info.OpticalReturnLoss, orl != 0 ? Db(orl) : kNoValue);

  QString insertion = kNoValue, reflectance = kNoValue;
  // A plain marker shows the values stored for the nearest event, while splice and reflectance
  // markers show their own results. Reflectance changes sign for display, so -45000 prints as
  // 45.000 dB.
  switch (active->Type()) {
    case MARKER_PLAIN:
      if (info.NearestEntry != -1) {
        if (type == OTDR_TYPE_REFLECTIVE) {
          insertion = Db(e.InsertionLoss);
          reflectance = Db(-double(e.Reflectance));
        } else if (type == OTDR_TYPE_NON_REFLECTIVE) {
          insertion = Db(e.InsertionLoss);
        } else if (type == OTDR_TYPE_FIBER_END) {
          reflectance = Db(-double(e.Reflectance));
        }
      }
      break;
    case MARKER_SPLICE: insertion = Db(active->InsertionLossResult()); break;
    case MARKER_REFLECTANCE:
      insertion = Db(active->InsertionLossResult());
      reflectance = Db(-double(active->ReflectanceResult()));
      break;
    default: break;
  }
  CopyText(info.InsertionLoss, insertion);
  CopyText(info.Reflectance, reflectance);

  // Cumulative loss from the horizontal offset up to the active marker.
  const int16_t events = OTDRGetNumberOfEvents(h);
  bool found = false;
  int64_t c = 0;
  for (int16_t i = 0; i < events; ++i) {
    OtdrEventTableElement x{};
    if (OTDRGetEventTableElement(h, &x, i) < 1) break;
    // When the marker stands exactly on an event, the loss stored in the table is preferred over
    // one computed from the trace. At the offset itself the result is zero by definition.
    if (x.Position == pA) {
      c = int64_t(x.CumulativeLoss) - OTDRCumlativeLoss(h, hoff);
      if (x.Position == hoff) c = 0;
      found = true;
      break;
    }
  }
  const int32_t atA = OTDRGetPositionFromIndex(h, uint32_t(std::max(iA, 0)));
  QString cumulative = kNoValue;
  // A marker before the horizontal offset has no cumulative loss and keeps the placeholder.
  if (int64_t(atA) - hoff >= 0) {
    if (!found) {
      c = OTDRCumlativeLoss(h, atA);
      // The loss up to the offset is taken away, unless the offset falls in sample 0. For example,
      // 5200 at the marker and 1200 at the offset leave 4.000 dB.
      if (hoff > 0 && OTDRGetIndexFromPosition(h, hoff) != 0) c -= OTDRCumlativeLoss(h, hoff);
    }
    // Zero and negative results also show the placeholder.
    if (c > 0) cumulative = Db(double(c));
  }
  CopyText(info.CumulativeLoss, cumulative);
}

// Emits the readings of the active marker, with 1 standing for marker A. The record lives on this
// stack frame, so a receiver must copy what it wants to keep after its handler returns.
void SweeplotPrivate::FireMarkerMove() {
  if (!HasTrace() || !active) return;
  MarkerInfo info;
  std::memset(&info, 0, sizeof info);
  BuildMarkerInfo(info);
  emit q->MarkerMove(int16_t(markerDrag), active == markerA.get() ? 1 : 0, active->Position(), &info);
}

}  // namespace sweeplot

using namespace sweeplot;

// Accepts positions from startPos to stopPos inclusive and returns 0 outside them. While the
// markers are locked the marker still moves, but the active role stays where it is.
int32_t CSweeplotCtrl::MoveMarker(int32_t bMarkerA, int32_t lPos) {
  auto& d = *d_;
  if (!d.HasTrace() || !d.markerA) return 0;
  if (lPos < d.startPos || lPos > d.stopPos) return 0;
  CPlotMarker* m = d.Marker(bMarkerA);
  if (!d.locked) d.MakeActive(m);
  m->MoveTo(lPos, OTDRGetIndexFromPosition(d.CurrentHandle(), lPos));
  if (d.autoRedraw) d.PaintNow();
  return 1;
}

int32_t CSweeplotCtrl::SetMarker(int32_t bIsMarkerA, int16_t eType, int32_t lPos, int32_t lRPos1, int32_t lRPos2,
                                 int32_t lRPos3, int32_t lSPos1, int32_t lSPos2, int32_t lSPos3, int32_t lSPos4) {
  auto& d = *d_;
  if (!d.HasTrace() || !d.markerA) return 0;
  OtdrEventTableElement entry;
  // Fields with no matching argument must read as zero when ApplySettings receives the entry.
  std::memset(&entry, 0, sizeof entry);
  entry.Position = lPos;
  entry.SampleIndex = OTDRGetIndexFromPosition(d.CurrentHandle(), lPos);
  entry.ReflectanceMarkers[0] = lRPos1;
  entry.ReflectanceMarkers[1] = lRPos2;
  entry.ReflectanceMarkers[2] = lRPos3;
  entry.SpliceMarkers[0] = lSPos1;
  entry.SpliceMarkers[1] = lSPos2;
  entry.SpliceMarkers[2] = lSPos3;
  entry.SpliceMarkers[3] = lSPos4;
  entry.Type = eType;
  // The marker has to be active before FireMarkerMove runs, because that reports whichever marker
  // is active.
  SetActiveMarker(bIsMarkerA);
  d.Marker(bIsMarkerA)->ApplySettings(entry);
  d.InvalidateIfAuto();
  d.FireMarkerMove();
  return 1;
}

// Does not look at the lock, so the active marker can be changed while locked, unlike in
// MoveMarker.
int32_t CSweeplotCtrl::SetActiveMarker(int32_t bIsMarkerA) {
  auto& d = *d_;
  if (!d.HasTrace() || !d.markerA) return 0;
  d.MakeActive(d.Marker(bIsMarkerA));
  d.InvalidateIfAuto();
  return 1;
}

// Answers 1, the value for marker A, when there is no trace or active marker.
int32_t CSweeplotCtrl::GetActiveMarker() const {
  if (!d_->HasTrace() || !d_->active) return 1;
  return d_->active == d_->markerA.get() ? 1 : 0;
}

// Locking turns both markers plain. Unlocking does not bring their earlier types back.
int32_t CSweeplotCtrl::LockMarkers(int32_t bLockOn) {
  auto& d = *d_;
  if (!d.HasTrace() || !d.markerA) return 0;
  d.locked = bLockOn;
  if (bLockOn) {
    d.markerA->SetType(MARKER_PLAIN);
    d.markerB->SetType(MARKER_PLAIN);
    d.InvalidateIfAuto();
  }
  return 1;
}

// Hands back the value given to LockMarkers unchanged, so test it for nonzero rather than for 1.
int32_t CSweeplotCtrl::IsMarkerLocked() const { return d_->locked; }

int32_t CSweeplotCtrl::GetMarkerPosition(int32_t bIsMarkerA) const {
  if (!d_->HasTrace() || !d_->markerA) return 0;
  return d_->Marker(bIsMarkerA)->Position();
}

int32_t CSweeplotCtrl::GetMarkerIndex(int32_t bIsMarkerA) const {
  if (!d_->HasTrace() || !d_->markerA) return 0;
  return d_->Marker(bIsMarkerA)->Index();
}

// The result is shifted by one, so index 0 comes back as 1. Subtract one before using it as an
// index.
int16_t CSweeplotCtrl::IsMarkerNearEvent(int32_t bMarkerA) const {
  if (!d_->HasTrace() || !d_->markerA) return 0;
  return int16_t(d_->Marker(bMarkerA)->FindNearEvent(d_->EffectiveVicinity()) + 1);
}

int16_t CSweeplotCtrl::IsMarkerNearLandmark(int32_t bIsMarkerA) const {
  if (!d_->HasTrace() || !d_->markerA) return 0;
  return int16_t(d_->Marker(bIsMarkerA)->FindNearLandmark(d_->EffectiveVicinity()) + 1);
}

// A null pointer skips that position. Without a trace the call returns -1 and writes nothing.
int16_t CSweeplotCtrl::GetMarkerReflexes(int32_t bIsMarkerA, int32_t* lPos1, int32_t* lPos2,
                                         int32_t* lPos3) const {
  if (!d_->HasTrace() || !d_->markerA) return -1;
  const auto& r = d_->Marker(bIsMarkerA)->ReflexPositions();
  if (lPos1) *lPos1 = r[0];
  if (lPos2) *lPos2 = r[1];
  if (lPos3) *lPos3 = r[2];
  return 0;
}

int16_t CSweeplotCtrl::GetMarkerSplices(int32_t bIsMarkerA, int32_t* lPos1, int32_t* lPos2, int32_t* lPos3,
                                        int32_t* lPos4) const {
  if (!d_->HasTrace() || !d_->markerA) return -1;
  const auto& s = d_->Marker(bIsMarkerA)->SplicePositions();
  if (lPos1) *lPos1 = s[0];
  if (lPos2) *lPos2 = s[1];
  if (lPos3) *lPos3 = s[2];
  if (lPos4) *lPos4 = s[3];
  return 0;
}

// SetMarkerType stores MARKER_REFLECTANCE, so SWEEPLOT_REFLEX must keep the same value for such a
// marker to be recognised. The splice test below depends on its constants in the same way.
int32_t CSweeplotCtrl::IsMarkerReflex(int32_t bIsMarkerA) const {
  if (!d_->HasTrace() || !d_->markerA) return 0;
  return d_->Marker(bIsMarkerA)->Type() == SWEEPLOT_REFLEX ? 1 : 0;
}

int32_t CSweeplotCtrl::IsMarkerSplice(int32_t bIsMarkerA) const {
  if (!d_->HasTrace() || !d_->markerA) return 0;
  return d_->Marker(bIsMarkerA)->Type() == SWEEPLOT_SPLICE ? 1 : 0;
}

// Types are 0 plain, 1 reflectance and 2 splice; other values return -2 and change nothing. A
// return of 0 means either success or that there was no trace.
int16_t CSweeplotCtrl::SetMarkerType(int32_t bIsMarkerA, int16_t sMarkerType) {
  auto& d = *d_;
  if (!d.HasTrace() || !d.markerA) return 0;
  CPlotMarker* m = d.Marker(bIsMarkerA);
  switch (sMarkerType) {
    case 0: m->SetType(MARKER_PLAIN); break;
    case 1: m->SetType(MARKER_REFLECTANCE); break;
    case 2: m->SetType(MARKER_SPLICE); break;
    default: return -2;
  }
  d.InvalidateIfAuto();
  return 0;
}

int32_t CSweeplotCtrl::DisableMarkerMove(int32_t bIsMarkerA, int32_t bDisable) {
  if (!d_->HasTrace() || !d_->markerA) return 0;
  d_->Marker(bIsMarkerA)->SetMoveDisabled(bDisable != 0);
  return 1;
}

int32_t CSweeplotCtrl::GetIsMarkerNearVicinity() const {
  if (!d_->HasTrace()) return 0;
  return d_->EffectiveVicinity();
}

// Returns the vicinity in force before the call, or 0 without a trace. A negative argument freezes
// that value: if the scale currently yields 1500, then 1500 is stored and later zooming no longer
// alters it.
int32_t CSweeplotCtrl::SetIsMarkerNearVicinity(int32_t lVicinity) {
  auto& d = *d_;
  const int32_t effective = d.HasTrace() ? d.EffectiveVicinity() : 0;
  if (lVicinity >= 0) d.markerVicinity = lVicinity;
  else if (d.HasTrace()) d.markerVicinity = effective;
  return effective;
}

// Sends the current readings on request, without a marker having moved. With no trace or active
// marker nothing is emitted.
void CSweeplotCtrl::SendMarkerInformation() { d_->FireMarkerMove(); }
