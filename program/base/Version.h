#pragma once

namespace kalviro {
// The program's version as the project file and reports carry it.
inline constexpr const char* kProgramVersionText = "3.0.0.0";
} // namespace kalviro
