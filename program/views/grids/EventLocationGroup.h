// The events of several traces of one cable at one location: one column of the event and
// test grids and a location row of the micro-bending grid. A reflective or end location has
// a companion of type 999 at the same position that carries the losses of the same events.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/Event.h"
#include "base/ObList.h"

namespace kalviro {

class CKLFile;

inline constexpr int16_t kCompanionType = 999;

class CEventLocationGroup : public MyCObject {
 public:
  CEventLocationGroup(int32_t position, int16_t type);
  ~CEventLocationGroup() override;

  const char* GetKey() const override { return key.c_str(); }
  // Enters ev under its trace file (replacing an event of the same file); an event without
  // trace file is ignored.
  void AddEvent(CEvent* ev);
  // "%020ld_%d" of the position and the class of the type (0 -> 0; 1, 4 -> 1; 999 -> 2;
  // 2 -> 3; 3 -> 4; others -> 0).
  static std::string MakeKey(int32_t position, int16_t type);
  // Title: the common splice box name of the events, "<misturado>" when they differ.
  void BuildTitle();
  // Mean of the events' figure (reflective and end: minus the reflectance; non-reflective:
  // the insertion loss; companion: the insertion loss of reflective events); left unchanged
  // when the sum or the count is 0.
  void ComputeAverage(bool includeExtra);
  // A new group for one event on the axis of the active project's template trace A; null
  // without template or without a known fibre end.
  static CEventLocationGroup* CreateForEvent(CEvent* ev, bool mirrored);

  uint8_t keep = 1;
  int32_t position;
  int32_t distanceFromPrevious = 0;
  int32_t distanceToLast = 0;
  int16_t type;
  int32_t mean = 0;
  std::string title;
  int32_t eventCount = 0;
  CEventLocationGroup* mainGroup = nullptr;
  CEventLocationGroup* companion = nullptr;
  std::map<CKLFile*, CEvent*> eventsByTrace;
  std::vector<CEvent*> extraEvents;
  std::string key;
  const CKLFile* originTrace = nullptr;  // the trace whose event made the location

};

} // namespace kalviro
