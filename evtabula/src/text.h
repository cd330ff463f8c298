// Windows-1252 texts at the Ondrix boundary, the control's string table and number formats.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace evtabula {

// Every byte maps to a character (the five bytes Windows leaves undefined map to the C1
// controls of the same value); `size` bounds fields that may lack a terminator.
QString FromCp1252(const char* bytes, size_t size);
// Characters without a Windows-1252 byte become '?'.
QByteArray ToCp1252(const QString& text);
// Copies text into a buffer of `size` bytes as Windows-1252, cut to size - 1 bytes, terminated.
void CopyToCell(const QString& text, char* buffer, size_t size);

// The control's string table; an unknown id gives an empty text.
QString LoadString(int id);

// printf's "%<width>.<precision>f" in the C locale, whatever the process locale.
QString FormatFixed(double value, int width, int precision);
// The dash placeholder of a number with `precision` decimals: "--." and then `precision`
// groups alternating "--" and "-".
QString DashPlaceholder(int precision);
// A value rounded to four decimals the way "%.4f" and reading back does.
double RoundTo4(double value);

// The part of a path after its last backslash or slash.
QString ShortName(const QString& path);

}  // namespace evtabula
