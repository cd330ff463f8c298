// The font record the program keeps and stores (the Windows LOGFONT, 60 bytes), its storage
// in the settings and its conversion to a QFont.
#pragma once
#include <cstdint>
#include <string>

#include <QFont>

namespace kalviro {

#pragma pack(push, 1)
struct LogFont {
  // Logical units of the screen, 96 to the inch: negative the character height, positive the
  // cell height (character and internal leading), 0 the default size.
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = 0;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};
#pragma pack(pop)
static_assert(sizeof(LogFont) == 60, "LogFont size");
static_assert(offsetof(LogFont, lfItalic) == 20 && offsetof(LogFont, lfFaceName) == 28,
              "LogFont layout");

// The face name, cut to 31 bytes and terminated.
void SetFaceName(LogFont& lf, const std::string& face);

// The character height of a font in the record's logical units (negative).
int32_t LogicalHeight(const QFont& font);

// The system's default user-interface font as a record.
LogFont DefaultGuiFont();

// Reads "FontName" and "FontSettings" of section; false (and the default GUI font) when
// either is missing. Members the settings text does not supply keep the default's values.
bool LoadFontSettings(const std::string& section, LogFont* lf);
// Writes both values; true when the second was written.
bool SaveFontSettings(const std::string& section, const LogFont& lf);

// The font the record describes: the height from logical units to points (72 to 96), a
// positive height taken as the cell height, a width as the average character width.
QFont ToQFont(const LogFont& lf);

// Whether the record gives a font the views can draw with: a known height no larger than the
// largest size the font dialog offers, a weight in range.
bool IsDrawable(const LogFont& lf);

} // namespace kalviro
