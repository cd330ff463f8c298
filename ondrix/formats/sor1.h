// Revision-1 trace files as a whole: the reader (the maker's own files of both layouts, other
// makers' files recognised by their markers, and the bench instrument's native file) and the
// writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ondrix {

// Loads a file held in memory into the current record; path is what the trace records as its
// file name (may be NULL). Codec codes: 0, 100, 101, 104, 105, or the bench reader's result.
int16_t ReadSorRev1Buffer(const uint8_t* data, size_t size, const char* path, uint32_t ignoreCRC);

// Saves the current record; flag 0 writes the layout with block names, any other value the
// plain layout, and 1 also turns out-of-range events into plain ones. 0, 1, 99, 104 or 106.
int16_t WriteSorRev1(const char* path, int32_t flag);

// Maker code of the last marker text found in the first 200 bytes (8, 9, 10, 11, 13), else 6.
int32_t ScanMakerMarkers(const uint8_t* data, size_t size);
// Origin code of the maker's own trailer (0..5, 1 for the older trailer), else 6.
int32_t RevOneTrailerOrigin(const uint8_t* data, size_t size);
// True when the file ends with the library's trailer in any of its three places.
bool HasRevOneTrailer(const uint8_t* data, size_t size);

}  // namespace ondrix
