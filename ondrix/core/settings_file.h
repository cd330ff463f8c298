// Measurement settings files and landmark files: private-profile (INI) files of their own that
// travel apart from trace files. Both work on the record the caller has bound.
#pragma once

#include <cstdint>

namespace ondrix {

class CSettingsFile {
 public:
  CSettingsFile() = default;

  // Working parameters, scan thresholds, refractive sections and pass/fail limits into the file;
  // 0, or 1 when the file could not be written.
  int16_t SaveSettings(const char* path);
  // 0; 1 when the file names no usable setting (nothing changed when its start value is missing or
  // negative; otherwise the values read so far are kept).
  int16_t LoadSettings(const char* path);

  // The free landmarks into the file; 0, or 1 when the file could not be written.
  int16_t SaveLandmarks(const char* path);
  // 0; 1 when the file names no landmarks; 2 when an entry has no valid position (the entries
  // before it are kept).
  int16_t LoadLandmarks(const char* path);
};

}  // namespace ondrix
