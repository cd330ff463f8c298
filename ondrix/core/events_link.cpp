/*
 * Merges the event store and the landmark store into one position-ordered list of index pairs, and
 * keeps the landmarks' event links right while either store is edited. The edits first refresh the
 * list, then change a store and mark the list stale, so that the next refresh rebuilds it. A
 * rebuild is not read-only: it can shift landmark positions, drop a repeated link and move a
 * comment onto its event. Links are event indexes, so an event inserted past this code would leave
 * the later comments on the wrong events.
 */
#include "core/events_link.h"

#include <cstring>

namespace ondrix {

namespace {

// Positions move by one millimetre without overflowing at the top of the range.
int32_t NextPosition(int32_t p) { return int32_t(uint32_t(p) + 1u); }
// The offset is added to a free landmark's position before it is compared with an event's:
// position 990 with offset 10 gives 1000. The unsigned sum wraps instead of overflowing.
uint32_t Key(int32_t position, int32_t offset) { return uint32_t(position) + uint32_t(offset); }

}  // namespace

// Both stores are held as plain pointers and must outlive this object. Nothing is merged yet; the
// first Refresh does that.
CEventLinkObj::CEventLinkObj(CEventTableObj* events, CLandmarkObj* landmarks)
    : CDataObj(int16_t(0)), landmarks_(landmarks), events_(events) {}

// Compares only pointers and counts, so a changed position or link inside the same array goes
// unnoticed. Code that makes such a change has to clear built_ itself.
void CEventLinkObj::Refresh() {
  bool due = !built_ || events_ != cachedEvents_ || landmarks_ != cachedLandmarks_;
  if (events_ && (events_->GetEvents() != cachedEventArray_ ||
                  events_->GetNumberOfEvents() != cachedEventCount_))
    due = true;
  if (landmarks_ && (landmarks_->GetLandmarks() != cachedLandmarkArray_ ||
                     landmarks_->GetNumberOfLandmarks() != cachedLandmarkCount_))
    due = true;
  if (!due) return;
  cachedEvents_ = events_;
  cachedLandmarks_ = landmarks_;
  cachedEventArray_ = events_ ? events_->GetEvents() : nullptr;
  cachedLandmarkArray_ = landmarks_ ? landmarks_->GetLandmarks() : nullptr;
  // The build also records the two counts that the next staleness test compares.
  BuildPairList();
  built_ = true;
}

// Merges two sequences that must already be in ascending position order. Without a landmark store
// the list holds just the events and the result is 1.
int16_t CEventLinkObj::BuildPairList() {
  const int32_t offset = element_->DataPoints.HorizontalOffset;
  entryCount_ = 0;

  const EventRecord* ev = nullptr;
  int nEvents = 0;
  if (events_) {
    ev = events_->GetEvents();
    nEvents = events_->GetNumberOfEvents();
  }
  cachedEventCount_ = uint16_t(nEvents);

  LandmarkRecord* lm = nullptr;
  int nLandmarks = 0;
  if (landmarks_) {
    lm = landmarks_->GetLandmarks();
    nLandmarks = landmarks_->GetNumberOfLandmarks();
    // Equal positions are pulled apart, and a second comment on the same event becomes free.
    int32_t prevPosition = -1;
    int16_t prevLinked = -1;
    // Only neighbours are compared: positions 500 and 500 become 500 and 501, and links 3 and 3
    // become 3 and -1.
    for (int i = 0; i < nLandmarks; ++i) {
      if (lm[i].Position == prevPosition) lm[i].Position = NextPosition(lm[i].Position);
      if (lm[i].LinkedEvent == prevLinked) lm[i].LinkedEvent = -1;
      prevPosition = lm[i].Position;
      prevLinked = lm[i].LinkedEvent;
    }
  }
  cachedLandmarkCount_ = uint16_t(nLandmarks);

  auto nextFree = [&](int from) {
    for (int i = from; i < nLandmarks; ++i)
      if (lm[i].LinkedEvent == -1) return i;
    return -1;
  };
  auto nextComment = [&](int from) {
    for (int i = from; i < nLandmarks; ++i)
      if (lm[i].LinkedEvent != -1) return i;
    return -1;
  };

  // Three cursors walk the stores, with -1 for exhausted. The comment cursor advances only on a
  // match, so comments have to lie in the order of their events.
  int e = nEvents > 0 ? 0 : -1;
  int freeLm = nextFree(0);
  int comment = nextComment(0);
  while ((e >= 0 || freeLm >= 0) && entryCount_ < kMaxMergedEntries) {
    // The comparison is strict, so at equal keys the event comes first. With offset 10 and an
    // event at 1000, a free landmark at 980 goes before it and one at 990 after it.
    if (e < 0 || (freeLm >= 0 && uint32_t(ev[e].Position) > Key(lm[freeLm].Position, offset))) {
      pairs_[entryCount_++] = {int16_t(-1), int16_t(freeLm)};
      freeLm = nextFree(freeLm + 1);
    } else {
      if (comment >= 0 && lm[comment].LinkedEvent == e) {
        pairs_[entryCount_++] = {int16_t(e), int16_t(comment)};
        // A comment takes its event's position as it is, without the offset that applies to free
        // landmarks.
        if (lm[comment].Position != ev[e].Position) lm[comment].Position = ev[e].Position;
        comment = nextComment(comment + 1);
      } else {
        pairs_[entryCount_++] = {int16_t(e), int16_t(-1)};
      }
      e = e + 1 < nEvents ? e + 1 : -1;
    }
  }
  return SeparateFreeLandmarks();
}

// Moves a free landmark on by one when it falls on the comment next to it. With offset 10, a
// comment at 1000 and a free landmark at 990 collide, and the landmark goes to 991. Two free or
// two linked neighbours are left alone.
int16_t CEventLinkObj::SeparateFreeLandmarks() {
  if (!landmarks_) return 1;
  const int32_t offset = element_->DataPoints.HorizontalOffset;
  LandmarkRecord* lm = landmarks_->GetLandmarks();
  int n = landmarks_->GetNumberOfLandmarks();
  for (int i = 1; i < n; ++i) {
    LandmarkRecord& prev = lm[i - 1];
    LandmarkRecord& cur = lm[i];
    bool prevFree = prev.LinkedEvent == -1;
    bool curFree = cur.LinkedEvent == -1;
    if (!prevFree && curFree && uint32_t(prev.Position) == Key(cur.Position, offset))
      cur.Position = NextPosition(cur.Position);
    else if (prevFree && !curFree && Key(prev.Position, offset) == uint32_t(cur.Position))
      prev.Position = NextPosition(prev.Position);
  }
  return 0;
}

// With three events, one of them commented, and two free landmarks, kind 1 gives 3, kind 2 gives 2
// and other kinds give 5.
uint16_t CEventLinkObj::CountEntries(int kind) {
  Refresh();
  if (kind != 1 && kind != 2) return entryCount_;
  uint16_t n = 0;
  for (uint16_t i = 0; i < entryCount_; ++i)
    if ((pairs_[i].Event >= 0) == (kind == 1)) ++n;
  return n;
}

int16_t CEventLinkObj::InsertEvent(const EventRecord& record, bool measure) {
  if (!events_) return 1;
  Refresh();
  if (!landmarks_) return events_->InsertEvent(record, measure);
  if (events_->InsertEvent(record, measure) != 0) return 2;
  // The store leaves its cursor on the new event; comments of the events behind it follow them.
  int16_t placed = int16_t(element_->DataPoints.CurrentEvent);
  LandmarkRecord* lm = landmarks_->GetLandmarks();
  uint16_t n = landmarks_->GetNumberOfLandmarks();
  // For an event placed at index 2, links 1, 2 and 3 become 1, 3 and 4; free landmarks keep -1.
  for (uint16_t i = 0; i < n; ++i)
    if (lm[i].LinkedEvent != -1 && lm[i].LinkedEvent >= placed) ++lm[i].LinkedEvent;
  built_ = false;
  Refresh();
  return 0;
}

int16_t CEventLinkObj::AttachEventComment(const EventRecord& record, const char* text) {
  if (!events_ || !landmarks_) return 1;
  Refresh();
  DataPointsHeader& dp = element_->DataPoints;
  // The lookup reports its match through the current-event cursor, so the caller's cursor is saved
  // here and put back after a match.
  uint16_t saved = dp.CurrentEvent;
  if (events_->SelectEventByRecord(&record) != 0) return 2;
  int16_t n = int16_t(dp.CurrentEvent);
  dp.CurrentEvent = saved;
  const int32_t position = events_->GetEvents()[n].Position;

  LandmarkRecord* lm = landmarks_->GetLandmarks();
  uint16_t count = landmarks_->GetNumberOfLandmarks();
  for (uint16_t i = 0; i < count; ++i) {
    // An existing comment is reused, with new text and link, if it belongs to the event or lies at
    // its position. A free landmark at that position is not taken over.
    if (lm[i].LinkedEvent == n || (lm[i].Position == position && lm[i].LinkedEvent != -1)) {
      lm[i].LinkedEvent = n;
      SetLandmarkText(lm[i].Text, text);
      built_ = false;
      return 0;
    }
  }
  LandmarkRecord fresh{};
  fresh.Position = position;
  SetLandmarkText(fresh.Text, text);
  fresh.LinkedEvent = n;
  built_ = false;
  return landmarks_->InsertLandmark(fresh);
}

int16_t CEventLinkObj::AddFreeLandmark(LandmarkRecord record) {
  if (!landmarks_) return 1;
  Refresh();
  // The record is a copy, so any link the caller left in it is dropped without touching the
  // original.
  record.LinkedEvent = -1;
  built_ = false;
  return landmarks_->InsertLandmark(record);
}

}  // namespace ondrix
