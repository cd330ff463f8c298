/*
 * Converts between the events and landmarks stored in the current record and the entries of the
 * exported table, and prints an entry as a text line. On the way out, CEventLinkObj pairs events
 * with landmarks and BuildEntry turns one pair into one entry, with marker sample indexes changed
 * into positions. On the way in, an entry is split into a landmark part and an event part, which
 * are stored separately. ValidateEventTableElement has to run before InsertEventTableElement,
 * because it derives the SampleIndex that the insertion relies on.
 */
#include "core/event_table.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/measure.h"
#include "analysis/scale.h"

namespace ondrix {

const char kEventTableHeader[] =
    "  Event Type        Pos (km)   Refl.Loss   Ins.Loss   Atten   Cum.Loss   Reference";

namespace {

// Validation accepts either value as a marker that is not set; InitEventTableElement writes only
// this one.
constexpr int32_t kMarkerNotSet = -1;
constexpr int32_t kMarkerNotSetWide = INT32_MIN;  // 0x80000000

CScaleObj ElementScale(const TraceElement& element) {
  CScaleObj scale;
  scale.InitFromElement(element);
  return scale;
}

// Sample index of a marker position; a position outside the trace gives 0.
int32_t MarkerIndex(const CScaleObj& scale, int32_t position) {
  uint32_t index = 0;
  scale.PositionToIndex(position, &index);
  // Capped before the cast, so a large unsigned index cannot turn negative.
  return int32_t(std::min<uint32_t>(index, INT32_MAX));
}

// Kind 1 is an event alone, 2 a landmark alone, 3 both. The numbers are 1-based: event index 4
// gives EventNumber 5, and an absent side held as -1 gives 0. Only the array that the kind names
// is read, so the other index may be negative.
void BuildEntry(OtdrEventTableElement* entry, int kind, int16_t eventIndex, int16_t landmarkIndex,
                const EventRecord* events, const LandmarkRecord* landmarks, const CScaleObj& scale) {
  std::memset(entry, 0, sizeof *entry);
  entry->EventNumber = uint16_t(eventIndex + 1);
  entry->LandmarkNumber = uint16_t(landmarkIndex + 1);
  if (kind == 1 || kind == 3) {
    const EventRecord& e = events[eventIndex];
    entry->Type = EntryTypeOfCode(e.Code);
    entry->Position = e.Position;
    entry->SampleIndex = e.SampleIndex;
    entry->Attenuation = e.Attenuation;
    entry->CumulativeLoss = e.CumulativeLoss;
    entry->Reflectance = e.Reflectance;
    entry->InsertionLoss = e.InsertionLoss;
    entry->Flags = int16_t(e.Flags & 0xFFFF);
    for (int i = 0; i < 3; ++i) entry->ReflectanceMarkers[i] = scale.IndexToPosition(e.ReflMarkers[i]);
    for (int i = 0; i < 4; ++i) entry->SpliceMarkers[i] = scale.IndexToPosition(e.SpliceMarkers[i]);
    // Without the flag the box keeps the zeros from the memset above.
    if (e.Flags & kFlagSpliceBox) std::memcpy(entry->SpliceBox, e.SpliceBox, sizeof entry->SpliceBox);
  } else {
    entry->Type = OTDR_TYPE_LANDMARK;
  }
  // Runs after the event part on purpose to be noticed: for kind 3 the landmark's position
  // replaces the event's, while SampleIndex still comes from the event.
  if (kind == 2 || kind == 3) {
    const LandmarkRecord& l = landmarks[landmarkIndex];
    std::memcpy(entry->Reference, l.Text, sizeof entry->Reference);
    entry->Position = l.Position;
    entry->LandmarkValue1 = l.LandmarkValue1;
    entry->LandmarkValue2 = l.LandmarkValue2;
  }
}

int KindOf(const EventLandmarkPair& p) {
  if (p.Event >= 0 && p.Landmark >= 0) return 3;
  return p.Event >= 0 ? 1 : 2;
}

LandmarkRecord LandmarkFromEntry(OtdrEventTableElement* entry, int32_t position) {
  LandmarkRecord l{};
  // Terminates the text in the caller's entry itself, so at most 51 characters go on to
  // SetLandmarkText.
  entry->Reference[51] = '\0';
  l.Position = position;
  l.LandmarkValue1 = entry->LandmarkValue1;
  l.LandmarkValue2 = entry->LandmarkValue2;
  SetLandmarkText(l.Text, entry->Reference);
  return l;
}

}  // namespace

int16_t EntryTypeOfCode(uint32_t code) {
  switch (code) {
    case kCodeReflective: return OTDR_TYPE_REFLECTIVE;
    case kCodeBenchNonReflective:
    case kCodeLoss:
    case kCodeGain:
    case kCodeNonReflective: return OTDR_TYPE_NON_REFLECTIVE;
    case kCodeEnd: return OTDR_TYPE_FIBER_END;
    case kCodeOutOfRange: return OTDR_TYPE_OUT_OF_RANGE;
    default: return OTDR_TYPE_NONE;
  }
}

// Not a full inverse of EntryTypeOfCode: four codes share the non-reflective type, so a gain that
// is exported and inserted again comes back as kCodeLoss.
uint32_t CodeOfEntryType(int16_t type) {
  switch (type) {
    case OTDR_TYPE_REFLECTIVE: return kCodeReflective;
    case OTDR_TYPE_NON_REFLECTIVE: return kCodeLoss;
    // Passing through the reflective code matters: DeclareEnd clears the reflectance and the third
    // reflectance marker of an event with another code.
    case OTDR_TYPE_FIBER_END: return kCodeReflective;  // turned into the end afterwards
    case OTDR_TYPE_OUT_OF_RANGE: return kCodeOutOfRange;
    default: return kCodeNone;
  }
}

void InitEventTableElement(OtdrEventTableElement* entry) {
  std::memset(entry, 0, sizeof *entry);
  // Zero counts as a real position in validation, so the memset alone would not mark these as not
  // set.
  for (auto& m : entry->ReflectanceMarkers) m = kMarkerNotSet;
  for (auto& m : entry->SpliceMarkers) m = kMarkerNotSet;
}

uint16_t BuildEventTable(OtdrEventTable* table, int first, int count) {
  if (!table) return 0xFFFF;
  // Cleared first, so the early returns below leave a table that reports nothing.
  table->NumEvents = table->NumLandmarks = table->NumEntries = 0;
  CEventTableObj events;
  CLandmarkObj landmarks;
  if (events.GetNumberOfEvents() == 0 && landmarks.GetNumberOfLandmarks() == 0) return 0;
  CEventLinkObj link(&events, &landmarks);
  const int n = link.CountEntries(0);
  int last = first + count;
  // An end past the table, or a negative one, means up to the last entry. With n = 8, first 6 and
  // count 5 give 11, cut to 8, so entries 6 and 7 are filled; first 0 and count -1 give all 8.
  if (last < 0 || last > n - 1) last = n;
  if (first < 0 || first > last - 1) return 0;
  const CScaleObj scale = ElementScale(*events.GetElement());
  const EventLandmarkPair* pairs = link.GetPairs();
  // Entries keep their merged index and are not packed to the front: first 10 and count 5 fill
  // Entries[10] to Entries[14], and NumEntries is 5.
  for (int i = first; i < last; ++i)
    BuildEntry(&table->Entries[i], KindOf(pairs[i]), pairs[i].Event, pairs[i].Landmark,
               events.GetEvents(), landmarks.GetLandmarks(), scale);
  // These two are totals of the record, not counts within the requested range.
  table->NumEvents = events.GetNumberOfEvents();
  table->NumLandmarks = landmarks.GetNumberOfLandmarks();
  table->NumEntries = uint16_t(last - first);
  return table->NumEntries;
}

// Builds the whole merge again on each call; for a run of entries BuildEventTable does it once.
bool ReadMergedEntry(int index, OtdrEventTableElement* entry) {
  CEventTableObj events;
  CLandmarkObj landmarks;
  CEventLinkObj link(&events, &landmarks);
  const int n = link.CountEntries(0);
  if (index < 0 || index >= n) {
    InitEventTableElement(entry);
    return false;
  }
  const EventLandmarkPair& p = link.GetPairs()[index];
  BuildEntry(entry, KindOf(p), p.Event, p.Landmark, events.GetEvents(), landmarks.GetLandmarks(),
             ElementScale(*events.GetElement()));
  return true;
}

// SampleIndex is written between the position check and the marker checks: a result of -1 leaves
// the old index, while -2 and -3 come back with the new one. Splice markers are tested first, so
// -2 wins when both kinds are outside.
int16_t ValidateEventTableElement(OtdrEventTableElement* entry, const OtdrParameters& params) {
  const int64_t start = params.StartValue, stop = params.StopValue;
  if (entry->Position < start || entry->Position > stop) return -1;
  const int64_t d = int64_t(entry->Position) - start;
  // The index is d * k / s. Dividing s and k by the same factor keeps the ratio and the products
  // small: s = 40,000,000 becomes 400,000 with k = 10 in place of 1000.
  int64_t s = params.SampleDistance, k = 1000;
  if (s >= 40000000) {
    s /= 100;
    k = 10;
  } else if (s >= 4000000) {
    s /= 10;
    k = 100;
  }
  int64_t index = 0;
  // Whole and remaining parts are divided separately, and s / 2 rounds to the nearest sample: d =
  // 5 and s = 3000 give (5000 + 1500) / 3000 = 2.17, so index 2. A distance of zero or less skips
  // the division and leaves 0.
  if (s > 0)
    index = int64_t(double(k * (d / s)) + double(k * (d % s) + s / 2) / double(s));
  entry->SampleIndex = int32_t(std::min<int64_t>(index, INT32_MAX));
  auto outside = [&](int32_t v) {
    return v != kMarkerNotSet && v != kMarkerNotSetWide && (v < start || v > stop);
  };
  for (int32_t v : entry->SpliceMarkers)
    if (outside(v)) return -2;
  for (int32_t v : entry->ReflectanceMarkers)
    if (outside(v)) return -3;
  return 0;
}

// A landmark entry counts even with empty text, and an event entry with a reference text has both
// parts.
bool HasLandmarkPart(const OtdrEventTableElement& entry) {
  return entry.Type == OTDR_TYPE_LANDMARK || entry.Reference[0] != '\0';
}

bool HasEventPart(const OtdrEventTableElement& entry) {
  return entry.Type != OTDR_TYPE_NONE && entry.Type != OTDR_TYPE_LANDMARK;
}

// Markers are converted with the scale of the current record, so the entry must belong to that
// record.
EventRecord EventFromEntry(const OtdrEventTableElement& entry) {
  CDataObj view;
  const CScaleObj scale = ElementScale(*view.GetElement());
  EventRecord e{};
  e.Position = entry.Position;
  e.SampleIndex = entry.SampleIndex;
  e.Attenuation = entry.Attenuation;
  e.CumulativeLoss = entry.CumulativeLoss;
  e.Reflectance = entry.Reflectance;
  e.InsertionLoss = entry.InsertionLoss;
  e.Flags = uint32_t(int32_t(entry.Flags));
  e.Code = CodeOfEntryType(entry.Type);
  for (int i = 0; i < 3; ++i) e.ReflMarkers[i] = MarkerIndex(scale, entry.ReflectanceMarkers[i]);
  for (int i = 0; i < 4; ++i) e.SpliceMarkers[i] = MarkerIndex(scale, entry.SpliceMarkers[i]);
  return e;
}

int16_t InsertEventTableElement(OtdrEventTableElement* entry) {
  CEventTableObj events;
  CLandmarkObj landmarks;
  CEventLinkObj link(&events, &landmarks);
  const bool landmarkPart = HasLandmarkPart(*entry);
  const bool eventPart = HasEventPart(*entry);
  LandmarkRecord landmark{};
  if (landmarkPart) {
    // The landmark is placed from SampleIndex, not from Position, which puts it exactly on a
    // sample.
    int32_t position = ElementScale(*events.GetElement()).IndexToPosition(entry->SampleIndex);
    // An index beyond the samples has no position of its own: keep the entry's.
    if (position == kNoPosition) position = entry->Position;
    landmark = LandmarkFromEntry(entry, position);
  }
  // Both parts are built before either is stored, so both conversions see the record unchanged.
  const EventRecord event = eventPart ? EventFromEntry(*entry) : EventRecord{};
  if (landmarkPart) link.AddFreeLandmark(landmark);
  if (!eventPart) return 0;
  const int16_t stored = link.InsertEvent(event);
  // The end goes on the event just stored; a refused or unmeasurable event changes no other one.
  if (entry->Type == OTDR_TYPE_FIBER_END && stored == 0 &&
      events.GetCurrentEvent() < events.GetNumberOfEvents()) {
    // DeclareEnd cuts the table behind the event it marks, which is why the end is then read as
    // the last event.
    events.DeclareEnd(events.FindNearestEventIndex(event.Position));
    EventRecord& last = events.GetEvents()[events.GetNumberOfEvents() - 1];
    CMeasureObj measure;
    uint16_t loss = 0;
    measure.SpliceLoss(last.SampleIndex, last.SpliceMarkers, &loss, nullptr, nullptr);
    // Replaces the 30000 that DeclareEnd stored; loss starts at 0 in case the measurement writes
    // nothing.
    last.InsertionLoss = int16_t(loss);
  }
  return 0;
}

int16_t FormatEventElementData(OtdrEventTableElement* entry, char* out, int16_t size,
                               uint16_t precision, int16_t header) {
  if (size < 1) return OTDR_ERR_OUTPUT_SIZE;
  if (!out) return OTDR_ERR_NULL_POINTER;
  auto copyOut = [&](const std::string& line) {
    // A line that is too long is cut without an error: size 10 keeps 9 characters and the
    // terminator.
    size_t n = std::min<size_t>(line.size(), size_t(size) - 1);
    std::memcpy(out, line.data(), n);
    out[n] = '\0';
  };
  // The header needs neither an entry nor a valid precision, so it is handled before those checks.
  if (header == 1) {
    copyOut(kEventTableHeader);
    return 0;
  }
  if (!entry) return OTDR_ERR_NULL_POINTER;
  if (precision > 5) return OTDR_ERR_RANGE;
  // Also bounds the index into kNames below.
  if (entry->Type < OTDR_TYPE_REFLECTIVE || entry->Type > OTDR_TYPE_OUT_OF_RANGE)
    return OTDR_ERR_EVENT_TYPE;

  const int p = precision;
  // The format is built at run time: width 8 and precision 2 give "%8.2lf". A wider number is not
  // cut but pushes the later columns right.
  auto number = [p](double value, int width) {
    char format[16], text[64];
    std::snprintf(format, sizeof format, "%%%d.%dlf", width, p);
    std::snprintf(text, sizeof text, format, value);
    return std::string(text);
  };
  // Each head is as long as its column is wide without the decimals (6, 4 or 5), so dashes and
  // numbers line up.
  auto dashed = [p](const char* head) { return std::string(head) + std::string(size_t(p), '-'); };
  // strnlen copes with a text that fills the array without a terminator.
  const std::string reference(entry->Reference, strnlen(entry->Reference, sizeof entry->Reference));
  const std::string position = number(entry->Position / 1e6, p + 6);

  std::string line;
  if (entry->Type == OTDR_TYPE_LANDMARK) {
    char head[16];
    std::snprintf(head, sizeof head, "%-13s", "Landmark");
    line = head + position + "  " + reference;
  } else {
    static const char* const kNames[] = {"", "Reflective", "NonReflective", "", "End",
                                         "Out-of-Range"};
    const bool end = entry->Type == OTDR_TYPE_FIBER_END;
    // Changes the caller's entry, not just the printed line.
    if (end) entry->InsertionLoss = 0;
    char head[16];
    std::snprintf(head, sizeof head, "%-13s", kNames[entry->Type]);
    line = head + position;
    // The sign is turned for printing: a stored 45000 appears as -45 with the chosen decimals.
    // Zero leaves the column blank.
    line += entry->Reflectance == 0 ? std::string(size_t(p + 6), ' ')
                                    : number(-entry->Reflectance / 1000.0, p + 6);
    line += end ? dashed("    -.") : number(entry->InsertionLoss / 1000.0, p + 6);
    line += end ? dashed("  -.") : number(entry->Attenuation / 1000.0, p + 4);
    line += entry->CumulativeLoss == 0 ? dashed("   -.")
                                       : number(entry->CumulativeLoss / 1000.0, p + 5);
    if (!reference.empty()) line += "  " + reference;
  }
  copyOut(line);
  return 0;
}

}  // namespace ondrix
