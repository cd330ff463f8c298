/*
 * Converts text between Unicode and Windows-1252, looks up the control's fixed strings and formats
 * numbers for the columns. Both conversions share one table for the bytes 0x80 to 0x9F, the only
 * range where a byte and its code point differ. The number functions go through std::to_chars and
 * std::from_chars, so the process locale has no influence on them.
 */
#include "text.h"

#include <QHash>

#include <array>
#include <charconv>
#include <cstring>

namespace evtabula {

namespace {

// Code points of the bytes 0x80..0x9F.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

QString FromCp1252(const char* bytes, size_t size) {
  QString out;
  if (!bytes) return out;
  // Stops at the first zero byte or at size, whichever comes first, so an unterminated field is
  // not read past its end.
  const size_t n = strnlen(bytes, size);
  out.reserve(static_cast<qsizetype>(n));
  for (size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out.append(QChar(b >= 0x80 && b <= 0x9F ? kHigh[b - 0x80] : char16_t(b)));
  }
  return out;
}

QByteArray ToCp1252(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      out.append(static_cast<char>(u));
      continue;
    }
    char byte = '?';
    for (size_t i = 0; i < kHigh.size(); ++i)
      if (kHigh[i] == u) {
        byte = static_cast<char>(0x80 + i);
        break;
      }
    out.append(byte);
  }
  return out;
}

void CopyToCell(const QString& text, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  const QByteArray bytes = ToCp1252(text);
  // One byte is kept for the terminator: "Break" in a buffer of 4 becomes "Bre". With one byte per
  // character the cut cannot split one.
  const size_t n = std::min(static_cast<size_t>(bytes.size()), size - 1);
  std::memcpy(buffer, bytes.constData(), n);
  buffer[n] = '\0';
}

QString LoadString(int id) {
  static const QHash<int, const char*> table = {
      {1, "Orvanta Evtabula Control"},
      {2, "Orvanta Evtabula Property Page"},
      {3, "Delete Event"},
      {200, "General"},
      {201,
       "Trace Name|No.   |Event Type          |Location|Refl.|Ins.L.|Attn.|Cum.L.|Comment|"
       "Information|Dist. Prev.|Splice-Box|Dist. End."},
      {205, "Break"},
      {206, "Reflect"},
      {207, "Landmark"},
      {208, "End"},
      {209, "None"},
      {210, "Non-Reflect"},
      {211, "Clipboard open error."},
      {212, "Length Units..."},
      {213, "Copy to Clipboard"},
      {215, "Modify / Delete Event"},
      {216, "Declare End"},
      {217, "Delete All Landmarks"},
      {220, "End-of-Scan"},
      {221, "Added"},
      {222, "Modified"},
      {223, "Out-of-Range"},
      {224, "Trace Name"},
      {225, "No."},
      {226, "Event Type"},
      {227, "Location"},
      {228, "Refl."},
      {229, "Ins.L."},
      {230, "Attn."},
      {231, "Cum.L."},
      {232, "Comment"},
      {233, "Information"},
      {234, "Dist.Prev."},
      {235, "Splice-Box"},
      {236, "Dist. End"},
  };
  const auto it = table.find(id);
  return it == table.end() ? QString() : QString::fromLatin1(it.value());
}

// Pads on the left but never cuts: 1.5 with width 6 and precision 3 gives " 1.500". The buffer
// holds the largest double, with 309 integer digits, and still leaves room for decimals; if a
// result does not fit, the text is only blanks.
QString FormatFixed(double value, int width, int precision) {
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::fixed, precision);
  QString text = QString::fromLatin1(buffer, result.ec == std::errc() ? result.ptr - buffer : 0);
  if (text.size() < width) text.prepend(QString(width - text.size(), QLatin1Char(' ')));
  return text;
}

// Precision 0 gives "--." alone; precision 3 adds groups of two, one and two dashes.
QString DashPlaceholder(int precision) {
  QString text = QStringLiteral("--.");
  for (int i = 0; i < precision; ++i) text += (i % 2 == 0) ? QStringLiteral("--") : QStringLiteral("-");
  return text;
}

// Reading the printed digits back gives the double nearest to the decimal text: 1.23456 becomes
// 1.2346. A value that cannot be printed is returned unchanged.
double RoundTo4(double value) {
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
  if (result.ec != std::errc()) return value;
  double back = 0.0;
  std::from_chars(buffer, result.ptr, back);
  return back;
}

QString ShortName(const QString& path) {
  // Without a separator both searches give -1, so the cut starts at 0 and the whole path is
  // returned.
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return path.mid(cut + 1);
}

}  // namespace evtabula
