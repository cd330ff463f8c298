/*
 * Gathers the events that several traces have at one cable location and derives the location's
 * sort key, title and mean figure from them. Events enter through AddEvent, one per trace file;
 * BuildTitle and ComputeAverage read what is stored at that moment, so they must run again after
 * the events change. CreateForEvent instead starts a location from a single event, placed on the
 * template trace's axis.
 */
#include "views/grids/EventLocationGroup.h"

#include <algorithm>

#include "views/grids/GridStrings.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/StrUtil.h"

namespace kalviro {
namespace {

constexpr int kMixedTitle = 905;

int TypeClass(int16_t type) {
  switch (type) {
    case OTDR_TYPE_REFLECTIVE: case OTDR_TYPE_FIBER_END: return 1;
    case kCompanionType: return 2;
    case OTDR_TYPE_NON_REFLECTIVE: return 3;
    case OTDR_TYPE_LANDMARK: return 4;
    default: return 0;
  }
}

} // namespace

CEventLocationGroup::CEventLocationGroup(int32_t position_, int16_t type_)
    : position(position_), type(type_), key(MakeKey(position_, type_)) {}

CEventLocationGroup::~CEventLocationGroup() = default;

// Zero padding to twenty digits makes text order equal number order for positions from 0 up.
// Position 1500 with a reflective type gives 00000000000000001500_1; its companion ends in _2 and
// so sorts after it.
std::string CEventLocationGroup::MakeKey(int32_t position, int16_t type) {
  return Format("%020ld_%d", static_cast<long>(position), TypeClass(type));
}

void CEventLocationGroup::AddEvent(CEvent* ev) {
  if (!ev || !ev->owner) return;
  eventsByTrace[ev->owner] = ev;
}

void CEventLocationGroup::BuildTitle() {
  title.clear();
  bool first = true;
  for (const auto& [file, ev] : eventsByTrace) {
    if (first) {
      title = ev->spliceBox;
      first = false;
    } else if (ev->spliceBox != title) {
      // An empty splice box name counts as a name too, so an empty one beside "A" also gives the
      // mixed title.
      title = GridStr(kMixedTitle);
      return;
    }
  }
}

void CEventLocationGroup::ComputeAverage(bool includeExtra) {
  int64_t sum = 0;
  int64_t count = static_cast<int64_t>(eventsByTrace.size());
  auto add = [&](const CEvent* ev) {
    switch (type) {
      case OTDR_TYPE_REFLECTIVE: case OTDR_TYPE_FIBER_END:
        if (ev->type == type) sum -= ev->reflectance;
        break;
      case OTDR_TYPE_NON_REFLECTIVE:
        if (ev->type == type) sum += ev->insertionLoss;
        break;
      case kCompanionType:
        if (ev->type == OTDR_TYPE_REFLECTIVE) sum += ev->insertionLoss;
        break;
      default: break;
    }
  };
  for (const auto& [file, ev] : eventsByTrace) add(ev);
  if (includeExtra) {
    for (const CEvent* ev : extraEvents) add(ev);
    count += static_cast<int64_t>(extraEvents.size());
  }
  // The division drops the fraction: reflectances of -40000 and -50001 sum to 90001 and give
  // 45000.
  if (sum != 0 && count != 0) mean = static_cast<int32_t>(sum / count);
}

CEventLocationGroup* CEventLocationGroup::CreateForEvent(CEvent* ev, bool mirrored) {
  const CProject* project = AppContext::Get().activeProject;
  const CKLFile* templ = project ? project->templateA : nullptr;
  if (!ev || !templ) return nullptr;
  int32_t fibreEnd = templ->fibreEnd;
  if (fibreEnd == -1 && ev->owner) fibreEnd = ev->owner->fibreEnd;
  if (fibreEnd == -1) return nullptr;
  // Mirroring counts from the far end: with offset 0 and fibre end 10000, an event at 3000 lands
  // at 7000. The 64-bit arithmetic cannot overflow before the clamp brings the result back into
  // range.
  int64_t pos = mirrored ? int64_t(templ->horizontalOffset) - ev->position + fibreEnd : ev->position;
  pos = std::clamp<int64_t>(pos, 0, INT32_MAX);
  // The caller owns the new group. The event itself is not entered in eventsByTrace; that takes a
  // call of AddEvent.
  auto* group = new CEventLocationGroup(static_cast<int32_t>(pos), ev->type);
  group->title = ev->spliceBox;
  group->originTrace = ev->owner;
  return group;
}

} // namespace kalviro
