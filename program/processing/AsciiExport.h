// Plain-text export of one trace: its texts and instrument identity, measurement parameters,
// event table and a peak-keeping decimation of its samples. Works on an Ondrix handle only.
#pragma once
#include <cstdint>

#include <ondrix.h>

namespace kalviro {

// Bits of the sections mask; bits 8-15 hold the data-point count code.
enum AsciiSection : uint32_t {
  kAsciiHeader = 0x1,
  kAsciiParameters = 0x2,
  kAsciiEventTable = 0x4,
  kAsciiDataPoints = 0x8,
};

// Output points for a count code (1 all, 2 256, 3 512, 4 1024, 5 4096, else 512), capped at n.
int32_t AsciiPointCount(uint32_t code, int32_t samples);

// Writes the trace to path; separator is the field separator, unit 1 kft, 2 mi, else km.
// append non-zero appends after a heading with name; name is also the "Filename" value.
// Texts (name included) are Windows-1252 bytes, lines end with CR LF.
// 1 when the file was written; 0 when the trace has no samples or the file cannot be opened
// or written.
int32_t WriteTraceAscii(OTDRHANDLE handle, uint32_t sections, char separator, const char* path,
                        int32_t unit, int32_t append, const char* name);

// The export options dialog's choices as WriteTraceAscii takes them.
uint32_t AsciiSectionsFromOptions(bool header, bool parameters, bool eventTable, bool dataPoints,
                                  int pointsIndex);
char AsciiSeparatorFromIndex(int separatorIndex);

} // namespace kalviro
