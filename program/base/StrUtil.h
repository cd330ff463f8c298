// Text helpers of the program: C-library style number reading, case-insensitive comparison,
// printf-style formatting and the list helpers used with key files and object lists.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <string_view>

namespace kalviro {

// atoi/atol/atof as the C library reads them in the "C" locale: leading blanks, an optional
// sign, then digits; anything else ends the number; no digits gives 0. Integers beyond the
// 32-bit range are clamped (the C functions leave that undefined).
int32_t AToI(std::string_view text);
inline int32_t AToL(std::string_view text) { return AToI(text); }
double AToF(std::string_view text);

// _stricmp: bytes compared after folding A-Z to lower case; -1, 0 or 1.
int StrICmp(std::string_view a, std::string_view b);
// Byte order as unsigned characters; -1, 0 or 1.
int StrCmpBytes(std::string_view a, std::string_view b);

// printf into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Removes every occurrence of c.
void StrRemoveChar(std::string& text, char c);
// Replaces every occurrence of find (not empty) by replacement; the inserted text is not
// searched again.
void StrReplaceAll(std::string& text, std::string_view find, std::string_view replacement);
// Appends the pieces of text between separators to pieces; n separators give n + 1 pieces
// (an empty text gives none). With trim each piece loses surrounding white space and every
// blank inside it.
void StrSplit(std::string_view text, std::list<std::string>& pieces, char separator, bool trim);
// Number of occurrences of c.
int StrCountChar(std::string_view text, char c);

// Leading and trailing white space removed (blank, tab, CR, LF, VT, FF).
std::string Trim(std::string_view text);

} // namespace kalviro
