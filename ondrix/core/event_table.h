// The exported event table: entries built from the merged view of events and landmarks, and
// entries turned back into stored events and landmarks.
#pragma once

#include <cstdint>

#include "core/events_link.h"
#include "ondrix.h"

namespace ondrix {

// Entry type of a stored event code, and the code stored for an entry type.
int16_t EntryTypeOfCode(uint32_t code);
uint32_t CodeOfEntryType(int16_t type);

// An exported entry with every marker "not set" (-1) and no losses.
void InitEventTableElement(OtdrEventTableElement* entry);

// Fills entries [first, first + count) of the merged table of the current record; the number of
// entries written (0xFFFF for a null table).
uint16_t BuildEventTable(OtdrEventTable* table, int first, int count);
// Merged entry index of the current record, or an initialised empty entry; false when absent.
bool ReadMergedEntry(int index, OtdrEventTableElement* entry);

// 0, or -1 position outside the trace, -2 a splice marker, -3 a reflectance marker outside it.
// Sets the entry's SampleIndex from its Position.
int16_t ValidateEventTableElement(OtdrEventTableElement* entry, const OtdrParameters& params);
// Stores the entry's landmark part and event part; a full store drops that part silently.
int16_t InsertEventTableElement(OtdrEventTableElement* entry);
// The stored parts of an entry; the landmark part exists when HasLandmarkPart.
bool HasLandmarkPart(const OtdrEventTableElement& entry);
bool HasEventPart(const OtdrEventTableElement& entry);
EventRecord EventFromEntry(const OtdrEventTableElement& entry);

// Text line of one entry (or the header) as OTDRFormatEventElementData gives it.
int16_t FormatEventElementData(OtdrEventTableElement* entry, char* out, int16_t size,
                               uint16_t precision, int16_t header);

extern const char kEventTableHeader[];

}  // namespace ondrix
