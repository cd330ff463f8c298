/*
 * Reads numbers from text, compares, formats and edits strings by plain bytes. The functions share
 * no state; the small helpers at the top fix what counts as white space and which letters are
 * folded, whatever the locale. The editing functions build their result in a new string and swap
 * it in at the end.
 */
#include "base/StrUtil.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace kalviro {
namespace {
// The range from tab to CR also takes in LF, VT and FF.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
} // namespace

int32_t AToI(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  int64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // The cap lies beyond both 32-bit limits, so a capped number still ends at a limit below,
    // while the next step of ten times the cap plus 9 fits easily in 64 bits. Thus 99999999999
    // gives 2147483647, and -2147483648 passes through unchanged.
    if (v > int64_t{1} << 32) v = int64_t{1} << 32;  // keeps going without overflow
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

double AToF(std::string_view text) {
  // A string_view need not end in a zero byte, which strtod relies on.
  const std::string s(text);
  return std::strtod(s.c_str(), nullptr);
}

// Bytes outside A-Z are compared as they are, so accented letters in UTF-8 are not folded. When
// one text begins the other, the shorter comes first: ab against ABC gives -1.
int StrICmp(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(Lower(a[i]));
    const auto cb = static_cast<unsigned char>(Lower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int StrCmpBytes(std::string_view a, std::string_view b) { return Sign(a.compare(b)); }

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The first vsnprintf only measures and uses up ap, so the second needs its own copy. For the
  // number 42 it reports 2; the buffer gets 3 bytes for the closing zero and is then cut back to
  // 2. A failed or empty result gives an empty string.
  va_copy(ap2, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), fmt, ap2);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  return out;
}

void StrRemoveChar(std::string& text, char c) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text)
    if (ch != c) out += ch;
  text.swap(out);
}

void StrReplaceAll(std::string& text, std::string_view find, std::string_view replacement) {
  // An empty find would match at the same position forever.
  if (text.empty() || find.empty()) return;
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t hit = text.find(find, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += replacement;
    // Searching goes on behind the match, so matches do not overlap: replacing aa by b in aaa
    // gives ba.
    pos = hit + find.size();
  }
  out.append(text, pos, std::string::npos);
  text.swap(out);
}

std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsSpace(text[b])) ++b;
  while (e > b && IsSpace(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

void StrSplit(std::string_view text, std::list<std::string>& pieces, char separator, bool trim) {
  if (text.empty()) return;
  size_t pos = 0;
  for (;;) {
    const size_t hit = text.find(separator, pos);
    std::string piece(text.substr(pos, hit == std::string_view::npos ? std::string_view::npos
                                                                      : hit - pos));
    if (trim) {
      piece = Trim(piece);
      // Trim has taken the white space at both ends; this removes inner blanks only, so an inner
      // tab stays. The piece " 1 310 " becomes 1310.
      StrRemoveChar(piece, ' ');
    }
    pieces.push_back(std::move(piece));
    if (hit == std::string_view::npos) break;
    // After a trailing separator pos equals the text's size, which substr accepts, so "a;" split
    // at the semicolon gives a and an empty piece.
    pos = hit + 1;
  }
}

int StrCountChar(std::string_view text, char c) {
  int n = 0;
  for (char ch : text)
    if (ch == c) ++n;
  return n;
}

} // namespace kalviro
