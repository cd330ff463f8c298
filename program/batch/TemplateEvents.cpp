#include "batch/TemplateEvents.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "views/grids/TraceGroup.h"

namespace kalviro {
namespace {

struct Entry {
  int16_t index = -1;
  OtdrEventTableElement e{};
};

// Entries of the merged table; read again before every step because the walks insert.
int EntryCount(OTDRHANDLE h) {
  if (!h) return 0;
  const int events = std::max<int>(0, OTDRGetNumberOfEvents(h));
  const int landmarks = std::max<int>(0, OTDRGetNumberOfLandmarks(h));
  return std::min<int>(events + landmarks, OTDR_MAX_TABLE_ENTRIES);
}

bool ReadEntry(OTDRHANDLE h, int index, OtdrEventTableElement& out) {
  out = OtdrEventTableElement{};
  return OTDRGetEventTableElement(h, &out, static_cast<int16_t>(index)) > 0;
}

// Walks the entries of h in table order; the callback sees each one.
void ForEachEntry(OTDRHANDLE h, const std::function<void(const Entry&)>& visit) {
  for (int i = 0; i < EntryCount(h); ++i) {
    Entry entry;
    entry.index = static_cast<int16_t>(i);
    if (!ReadEntry(h, i, entry.e)) break;
    visit(entry);
  }
}

// The entry of h nearest to position among those accepted; on equal distances the lower
// index wins.
std::optional<Entry> Nearest(OTDRHANDLE h, int32_t position,
                             const std::function<bool(int16_t type)>& accept) {
  std::optional<Entry> best;
  int64_t bestDistance = 0;
  ForEachEntry(h, [&](const Entry& entry) {
    if (!accept(entry.e.Type)) return;
    const int64_t d = std::llabs(static_cast<int64_t>(entry.e.Position) - position);
    if (!best || d < bestDistance) {
      best = entry;
      bestDistance = d;
    }
  });
  return best;
}

int64_t Distance(const Entry& b, int64_t position) { return std::llabs(b.e.Position - position); }

// Texts of an entry: the fields may fill their arrays without a terminator.
std::string Comment(const OtdrEventTableElement& e) {
  return std::string(e.Reference, strnlen(e.Reference, sizeof e.Reference));
}
std::string SpliceBox(const OtdrEventTableElement& e) {
  return std::string(e.SpliceBox, strnlen(e.SpliceBox, sizeof e.SpliceBox));
}

// The comment and splice box of entry b of target, addressed by b's own event number so
// that free landmarks before it do not shift the address onto another event.
void GiveCommentAndBox(OTDRHANDLE target, const Entry& b, const OtdrEventTableElement& from,
                       bool comment) {
  if (b.e.EventNumber == 0) return;
  OTDRSetEventSpliceBox(target, static_cast<int16_t>(b.e.EventNumber - 1), SpliceBox(from).c_str());
  const std::string text = Comment(from);
  if (comment && !text.empty())
    OTDRSetEventComment(target, nullptr, static_cast<int16_t>(b.e.EventNumber), text.c_str());
}

// Fibre end of a template: its own, else the project's template A's; -1 when neither is known.
int32_t TemplateEnd(const CKLFile* templ, const CProject* project) {
  if (templ->fibreEnd != -1) return templ->fibreEnd;
  if (project && project->templateA && project->templateA->fibreEnd != -1)
    return project->templateA->fibreEnd;
  return -1;
}

} // namespace

int32_t FindFirstEndEvent(OTDRHANDLE handle) {
  int32_t found = -1;
  bool done = false;
  ForEachEntry(handle, [&](const Entry& entry) {
    if (!done && entry.e.Type == OTDR_TYPE_FIBER_END) {
      found = entry.e.Position;
      done = true;
    }
  });
  return found;
}

// Both copies insert one event at a time rather than writing a whole table: each lookup must see
// the events placed before it, an inserted event keeps its "added" mark and the target keeps its
// own marks, comments and splice boxes, all of which a replaced table would clear or alter.
void CopyTemplateEvents(CKLFile* target, CKLFile* templ, int32_t tolerance) {
  if (!target || !templ || !target->Handle() || !templ->Handle()) return;
  const OTDRHANDLE th = target->Handle();
  const int64_t hoff = OTDRGetHorizontalOffset(th);
  const int64_t tolA = OffsetTolerance();
  ForEachEntry(templ->Handle(), [&](const Entry& t) {
    const OtdrEventTableElement& e = t.e;
    if (e.Position < hoff - tolA) return;
    const auto b = Nearest(th, e.Position, [](int16_t) { return true; });
    if (b && Distance(*b, e.Position) <= tolerance) {
      if (e.Type != b->e.Type &&
          (e.Type == OTDR_TYPE_FIBER_END || e.Type == OTDR_TYPE_REFLECTIVE) && b->e.EventNumber > 0) {
        OTDRDelEvent(th, &target->eventTable, static_cast<int16_t>(b->e.EventNumber));
        OTDRSetEvent(th, &target->eventTable, static_cast<uint16_t>(e.Type), b->e.Position,
                     e.ReflectanceMarkers, e.SpliceMarkers);
        if (e.Type == OTDR_TYPE_FIBER_END) target->SetFibreEnd(b->e.Position);
      }
      // The replaced event sits at the same position: read its entry again for its number.
      const auto now = Nearest(th, b->e.Position, [](int16_t) { return true; });
      if (now) GiveCommentAndBox(th, *now, e, true);
      return;
    }
    if (target->fibreEnd == -1 || e.Position >= target->fibreEnd) return;
    OTDRSetEvent(th, nullptr, static_cast<uint16_t>(e.Type), e.Position, e.ReflectanceMarkers,
                 e.SpliceMarkers);
    const int32_t k = OTDRGetEventIndexFromPosition(th, e.Position);
    if (k < 0 || k >= OTDR_MAX_EVENTS) return;
    const std::string text = Comment(e);
    if (!text.empty()) OTDRSetEventComment(th, nullptr, static_cast<int16_t>(k + 1), text.c_str());
    OTDRSetEventSpliceBox(th, static_cast<int16_t>(k), SpliceBox(e).c_str());
  });
}

void CopyTemplateEventsMirrored(CKLFile* target, CKLFile* templ) {
  CProject* project = AppContext::Get().activeProject;
  if (!target || !templ || !project || !target->Handle() || !templ->Handle()) return;
  int64_t tolM = templ->eventFindTolerance;
  if (tolM <= 0) tolM = 8 * (templ->parameters.SampleDistance / 1000);
  const int64_t endT = TemplateEnd(templ, project);
  if (endT == -1) return;
  const OTDRHANDLE th = target->Handle();
  const int64_t tolA = OffsetTolerance();
  const int64_t hoff = OTDRGetHorizontalOffset(th);
  int32_t endTarget = FindFirstEndEvent(th);
  const int32_t front = templ->FindEventNearOffset(static_cast<int32_t>(tolA));
  auto mirror = [&](int64_t p) -> int32_t {
    const int64_t m = hoff + endT - p;
    return static_cast<int32_t>(std::clamp<int64_t>(m, 0, std::numeric_limits<int32_t>::max()));
  };
  auto eventType = [](int16_t t) { return t >= OTDR_TYPE_REFLECTIVE && t <= OTDR_TYPE_FIBER_END; };
  ForEachEntry(templ->Handle(), [&](const Entry& t) {
    const OtdrEventTableElement& e = t.e;
    if (!eventType(e.Type)) return;
    const int32_t m = mirror(e.Position);
    const auto b = Nearest(th, m, eventType);
    if (b && Distance(*b, m) <= tolM) {
      GiveCommentAndBox(th, *b, e, true);
      return;
    }
    if (endTarget != -1 && m > endTarget) return;
    // Mirrored sub-markers run the other way along the fibre: their order is reversed. A
    // marker that is not set stays unset.
    std::array<int32_t, 3> refl{-1, -1, -1};
    std::array<int32_t, 4> splice{-1, -1, -1, -1};
    for (int k = 0; k < 3; ++k)
      if (MarkerSet(e.ReflectanceMarkers[k])) refl[2 - k] = mirror(e.ReflectanceMarkers[k]);
    for (int k = 0; k < 4; ++k)
      if (MarkerSet(e.SpliceMarkers[k])) splice[3 - k] = mirror(e.SpliceMarkers[k]);
    const bool withRefl = e.Type == OTDR_TYPE_REFLECTIVE || e.Type == OTDR_TYPE_FIBER_END;
    const int32_t* reflArg = withRefl ? refl.data() : nullptr;
    if (endTarget == -1 && front != -1 && e.Type == OTDR_TYPE_REFLECTIVE &&
        std::llabs(static_cast<int64_t>(e.Position) - front) <= tolA) {
      // The template's front connector is where the target's fibre ends.
      OTDRSetEvent(th, nullptr, OTDR_TYPE_FIBER_END, m, reflArg, splice.data());
      target->LoadEvents(true);
      endTarget = FindFirstEndEvent(th);
    } else if (m >= hoff) {
      const uint16_t type = e.Type == OTDR_TYPE_FIBER_END ? uint16_t{OTDR_TYPE_REFLECTIVE} : static_cast<uint16_t>(e.Type);
      OTDRSetEvent(th, nullptr, type, m, reflArg, splice.data());
    }
  });
}

void CopyTemplateSpliceBoxes(CKLFile* target, CKLFile* templ, int32_t tolerance) {
  CProject* project = AppContext::Get().activeProject;
  if (!target || !templ || !project || !target->Handle() || !templ->Handle()) return;
  const int64_t endT = TemplateEnd(templ, project);
  if (endT == -1) return;
  const OTDRHANDLE th = target->Handle();
  const bool showBefore = AppContext::Get().Hooks().ShowsEventsBeforeOffset();
  const int64_t tolA = OffsetTolerance();
  ForEachEntry(templ->Handle(), [&](const Entry& t) {
    const OtdrEventTableElement& e = t.e;
    if (e.Type < OTDR_TYPE_REFLECTIVE || e.Type > OTDR_TYPE_FIBER_END) return;
    const int64_t hoffT = OTDRGetHorizontalOffset(templ->Handle());
    if (!showBefore && e.Position < hoffT - tolA) return;
    const int64_t m64 = OTDRGetHorizontalOffset(th) + endT - e.Position;
    const int32_t m = static_cast<int32_t>(std::clamp<int64_t>(
        m64, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    const auto b = Nearest(th, m, [&](int16_t type) {
      if (e.Type == OTDR_TYPE_FIBER_END) return type == OTDR_TYPE_REFLECTIVE;
      if (e.Type == OTDR_TYPE_REFLECTIVE)
        return type == OTDR_TYPE_REFLECTIVE || type == OTDR_TYPE_FIBER_END;
      return type == e.Type;
    });
    if (b && Distance(*b, m) <= tolerance) GiveCommentAndBox(th, *b, e, false);
  });
}

} // namespace kalviro
