/*
 * Lines up the events of several traces in shared locations, so that a grid can show traces as
 * rows and locations as columns. Reset comes first, then SetTraces, then Build; Build appends to
 * what is there, so each new Build needs a Reset before it. Build seeds the locations from the
 * reference trace, assigns every trace's accepted events to the nearest fitting location or a new
 * one, then works out titles, distances and averages. The getters afterwards index rowTraces by
 * row and locations by column.
 */
#include "views/grids/TraceGroup.h"

#include <cmath>
#include <map>
#include <limits>

#include "views/grids/GridHost.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Profile.h"

namespace kalviro {
namespace {

bool IsReflectiveOrEnd(int16_t type) {
  return type == OTDR_TYPE_REFLECTIVE || type == OTDR_TYPE_FIBER_END;
}

int32_t HorizontalOffsetOf(const CKLFile* file) {
  return OTDRGetHorizontalOffset(file->Handle());
}

} // namespace

int32_t OffsetTolerance() { return Profile::App().GetInt("HOffset", "A-HOffset-Tol.", 10000); }

CTraceGroup::CTraceGroup() = default;
CTraceGroup::~CTraceGroup() = default;

// Clears the results and takes new filter flags; traces and reference stay as they were.
void CTraceGroup::Reset(uint8_t onlyFailed, uint8_t spliceOnly, uint8_t nonSplice, uint8_t all) {
  locations.RemoveAll(true);
  rowTraces.clear();
  figures_.clear();
  onlyFailedEvents = onlyFailed;
  spliceBoxesOnly = spliceOnly;
  nonSpliceOnly = nonSplice;
  averageAll = all;
}

// An empty list changes nothing. Without a given reference, the first file that
// OTDRGetTemplateTrace answers for is taken; if there is none, reference stays null and Build
// produces no locations.
void CTraceGroup::SetTraces(const std::vector<CKLFile*>& files, CKLFile* ref) {
  if (files.empty()) return;
  traces = files;
  reference = ref;
  if (reference) return;
  for (CKLFile* f : traces)
    if (f && OTDRGetTemplateTrace(f->Handle(), nullptr)) {
      reference = f;
      return;
    }
}

// A reflective or end event gets two locations at the same position, linked to each other both
// ways. Unsorted adding is meant for seeding in bulk and must be followed by a sort before
// anything is added in order.
CEventLocationGroup* CTraceGroup::AddLocation(int32_t position, int16_t type, bool sorted) {
  auto* group = new CEventLocationGroup(position, type);
  if (sorted) locations.AddSorted(group, false, false, false);
  else locations.Add(group);
  if (IsReflectiveOrEnd(type)) {
    auto* companion = new CEventLocationGroup(position, kCompanionType);
    companion->mainGroup = group;
    group->companion = companion;
    if (sorted) locations.AddSorted(companion, false, false, false);
    else locations.Add(companion);
  }
  return group;
}

// Only locations of the same type compete, and the tolerance is inclusive. With tolerance 500, an
// event at 10300 joins the location at 10000 (distance 300) rather than 10900 (600); at 11500 it
// would open a new one. On a tie the earlier location wins.
CEventLocationGroup* CTraceGroup::FindOrAddLocationGroup(CEvent* ev) {
  if (!ev) return nullptr;
  CEventLocationGroup* nearest = nullptr;
  int64_t best = std::numeric_limits<int64_t>::max();
  for (int32_t i = 0; i < locations.GetCount(); ++i) {
    auto* g = static_cast<CEventLocationGroup*>(locations.GetAt(i));
    if (g->type != ev->type) continue;
    const int64_t d = std::llabs(int64_t(g->position) - ev->position);
    if (d < best) {
      best = d;
      nearest = g;
    }
  }
  const int64_t tolerance = ev->owner ? ev->owner->eventFindTolerance : 0;
  if (nearest && best <= tolerance) return nearest;
  return AddLocation(ev->position, ev->type, true);
}

void CTraceGroup::Build() {
  const CProject* project = AppContext::Get().activeProject;
  if (!project) return;
  if (project->files.empty()) {
    reference = nullptr;
    return;
  }
  if (!reference) return;
  const int64_t tolerance = OffsetTolerance();
  const bool beforeOffset = GridHost().DocEventsBeforeOffset();

  // Seeds: the reference's events, landmarks aside.
  const int64_t refOffset = HorizontalOffsetOf(reference);
  for (const auto& ev : reference->events) {
    if (ev->type == OTDR_TYPE_LANDMARK) continue;
    // The reference's events may lie slightly before its offset: with offset 100000 and tolerance
    // 10000, position 95000 is kept and 85000 is not.
    if (!beforeOffset && ev->position - refOffset + tolerance < 0) continue;
    AddLocation(ev->position, ev->type, false);
  }
  locations.Sort(false, false, false);

  for (CKLFile* t : traces) {
    if (!t) continue;
    const int64_t offset = HorizontalOffsetOf(t);
    rowTraces.push_back(t);
    // Reflectances are stored as magnitudes below 0 dB: the worst (strongest) reflection has
    // the smallest one; 0 stands for none measured.
    int64_t worst = 0, lossSum = 0, lossCount = 0;
    for (const auto& evp : t->events) {
      CEvent* e = evp.get();
      if (!beforeOffset && e->position - offset < 0) continue;
      // Each flag that is set narrows the choice. With both splice flags set no event can pass,
      // since one wants a splice box and the other none.
      const bool taken = !(onlyFailedEvents && e->passFailMarks == 0) &&
                         !(spliceBoxesOnly && e->spliceBox.empty()) &&
                         !(nonSpliceOnly && !e->spliceBox.empty());
      if (taken) {
        CEventLocationGroup* g = FindOrAddLocationGroup(e);
        g->AddEvent(e);
        if (IsReflectiveOrEnd(e->type) && g->companion) g->companion->AddEvent(e);
        if (IsReflectiveOrEnd(e->type) && e->reflectance > 0 && (worst == 0 || e->reflectance < worst))
          worst = e->reflectance;
        if (e->type == OTDR_TYPE_REFLECTIVE || e->type == OTDR_TYPE_NON_REFLECTIVE) {
          lossSum += e->insertionLoss;
          ++lossCount;
        }
      } else if (averageAll) {
        CEventLocationGroup* g = FindOrAddLocationGroup(e);
        // A filtered event is kept apart from eventsByTrace, so it does not raise the location's
        // event count.
        g->extraEvents.push_back(e);
        if (IsReflectiveOrEnd(g->type) && g->companion) g->companion->extraEvents.push_back(e);
      }
    }
    TraceFigures& fig = figures_[t];
    // The sign is put back here: magnitudes 40000 and 14500 give worst 14500 and a figure of
    // -14500. With none measured it stays 0.
    fig.largestReflectance = static_cast<int32_t>(-worst);
    fig.meanInsertionLoss = 0;
    if (lossSum != 0 && lossCount != 0)
      fig.meanInsertionLoss = static_cast<int32_t>(std::trunc(double(lossSum / lossCount) + 0.5));
  }

  // Titles, distances, counts and means, in key order. The traces of a grid may have events
  // of their own between the shared ones: each trace's distance from previous runs to its
  // own event in the nearest earlier location, and a location shows their mean.
  const int32_t n = locations.GetCount();
  const auto* last = n > 0 ? static_cast<CEventLocationGroup*>(locations.GetAt(n - 1)) : nullptr;
  std::map<const CKLFile*, int32_t> previousOf;
  for (int32_t i = 0; i < n; ++i) {
    auto* g = static_cast<CEventLocationGroup*>(locations.GetAt(i));
    // A companion repeats its main location's figures, which must therefore have been worked out
    // earlier in this loop.
    if (const CEventLocationGroup* main = g->mainGroup) {
      g->title = main->title;
      g->eventCount = main->eventCount;
      g->distanceFromPrevious = main->distanceFromPrevious;
      g->distanceToLast = main->distanceToLast;
    } else {
      g->BuildTitle();
      g->eventCount = static_cast<int32_t>(g->eventsByTrace.size());
      int64_t fromSum = 0, fromCount = 0;
      for (const auto& [trace, ev] : g->eventsByTrace) {
        if (const auto it = previousOf.find(trace); it != previousOf.end()) {
          // Traces without an earlier event are left out of the mean. Steps from 1000 to 3000 and
          // from 1100 to 3300 are 2000 and 2200, giving 2100; the first location gets 0.
          fromSum += int64_t(ev->position) - it->second;
          ++fromCount;
        }
      }
      for (const auto& [trace, ev] : g->eventsByTrace) previousOf[trace] = ev->position;
      g->distanceFromPrevious = fromCount ? static_cast<int32_t>(fromSum / fromCount) : 0;
      g->distanceToLast = static_cast<int32_t>(int64_t(last->position) - g->position);
    }
    g->ComputeAverage(averageAll != 0);
  }
  // Removes locations that no accepted event joined, such as unused seeds. Going backwards keeps
  // the indexes still to be visited valid.
  for (int32_t i = n - 1; i >= 0; --i)
    if (static_cast<CEventLocationGroup*>(locations.GetAt(i))->eventCount == 0)
      locations.RemoveAt(i, true);
}

CKLFile* CTraceGroup::GetTraceFile(int32_t row) const {
  return row >= 0 && row < GetTraceCount() ? rowTraces[row] : nullptr;
}

CEventLocationGroup* CTraceGroup::GetLocationGroup(int32_t column) const {
  return column >= 0 && column < locations.GetCount()
             ? static_cast<CEventLocationGroup*>(locations.GetAt(column)) : nullptr;
}

// Null means a row or column out of range, or a trace with no event at that location.
CEvent* CTraceGroup::GetEventAt(int32_t row, int32_t column) const {
  CKLFile* file = GetTraceFile(row);
  const CEventLocationGroup* g = GetLocationGroup(column);
  if (!file || !g) return nullptr;
  const auto it = g->eventsByTrace.find(file);
  return it == g->eventsByTrace.end() ? nullptr : it->second;
}

// A file that Build has not processed gets default figures rather than an error.
TraceFigures CTraceGroup::FiguresOf(const CKLFile* file) const {
  const auto it = figures_.find(file);
  return it == figures_.end() ? TraceFigures{} : it->second;
}

} // namespace kalviro
