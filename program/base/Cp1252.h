// Windows-1252 <-> UTF-8 for the program's files. The program keeps its texts in UTF-8;
// files that Windows programs read (.prv and other key files) are Windows-1252.
#pragma once
#include <string>
#include <string_view>

namespace kalviro {

// Every byte maps to a code point (the five bytes Windows leaves undefined map to the C1
// controls of the same value), so decoding never fails and encoding back is exact.
std::string Cp1252ToUtf8(std::string_view bytes);

// Characters without a Windows-1252 byte become '?'; *lossy tells whether that happened.
// Malformed UTF-8 bytes are taken as Windows-1252 bytes themselves.
std::string Utf8ToCp1252(std::string_view utf8, bool* lossy = nullptr);

} // namespace kalviro
