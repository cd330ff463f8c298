// The merged view of events and landmarks: a position-ordered list of (event, landmark) pairs
// in which an event may carry its comment (a landmark linked to it), and the edits that keep
// the two stores consistent.
#pragma once

#include <cstdint>

#include "core/events.h"
#include "core/landmarks.h"

namespace ondrix {

constexpr int kMaxMergedEntries = kMaxEvents + kMaxLandmarks;  // 300

// 0-based indexes into the two stores, -1 for none.
struct EventLandmarkPair {
  int16_t Event;
  int16_t Landmark;
};

class CEventLinkObj : public CDataObj {
 public:
  // Either store may be null.
  CEventLinkObj(CEventTableObj* events, CLandmarkObj* landmarks);
  CEventLinkObj(const CEventLinkObj&) = delete;
  CEventLinkObj& operator=(const CEventLinkObj&) = delete;

  // kind 1: entries with an event; 2: free landmarks; otherwise all entries.
  uint16_t CountEntries(int kind);
  // 0; 1 without an event store; 2 when the event store is full.
  int16_t InsertEvent(const EventRecord& record, bool measure = true);
  // 0; 1 when a store is missing or the landmark store is full; 2 when no event matches.
  int16_t AttachEventComment(const EventRecord& record, const char* text);
  // 0; 1 without a landmark store or with 100 landmarks.
  int16_t AddFreeLandmark(LandmarkRecord record);
  // Rebuilds the list when a store, its array or its count changed since the last build.
  void Refresh();
  int16_t BuildPairList();

  const EventLandmarkPair* GetPairs() const { return pairs_; }

 private:
  int16_t SeparateFreeLandmarks();

  CLandmarkObj* landmarks_;
  CLandmarkObj* cachedLandmarks_ = nullptr;
  const LandmarkRecord* cachedLandmarkArray_ = nullptr;
  CEventTableObj* events_;
  CEventTableObj* cachedEvents_ = nullptr;
  const EventRecord* cachedEventArray_ = nullptr;
  uint16_t entryCount_ = 0;
  uint16_t cachedEventCount_ = 0;
  uint16_t cachedLandmarkCount_ = 0;
  bool built_ = false;
  EventLandmarkPair pairs_[kMaxMergedEntries] = {};
};

}  // namespace ondrix
