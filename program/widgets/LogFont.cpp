#include "widgets/LogFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <QFontInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Profile.h"
#include "base/StrUtil.h"

namespace kalviro {

namespace {

// Logical units of the screen per inch, as the record counts them.
constexpr double kLogicalUnitsPerInch = 96.0;
// The largest size the font dialog lists, in points.
constexpr double kLargestListedPoints = 72.0;

// Pixels of the screen per logical unit of the record.
double PixelsPerLogicalUnit() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen ? screen->logicalDotsPerInchY() : kLogicalUnitsPerInch;
  return dpi > 0.0 ? dpi / kLogicalUnitsPerInch : 1.0;
}

} // namespace

void SetFaceName(LogFont& lf, const std::string& face) {
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  std::memcpy(lf.lfFaceName, face.data(), std::min(face.size(), sizeof lf.lfFaceName - 1));
}

int32_t LogicalHeight(const QFont& font) {
  const QFontInfo info(font);
  const double points = info.pointSizeF();
  if (points > 0.0) return -int32_t(std::lround(points * kLogicalUnitsPerInch / 72.0));
  return -int32_t(std::lround(info.pixelSize() / PixelsPerLogicalUnit()));
}

LogFont DefaultGuiFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  QFontInfo info(f);
  LogFont lf;
  lf.lfHeight = LogicalHeight(f);
  lf.lfWeight = info.bold() ? 700 : 400;
  lf.lfItalic = info.italic() ? 1 : 0;
  lf.lfCharSet = 1;  // the default character set
  SetFaceName(lf, info.family().toStdString());
  return lf;
}

bool LoadFontSettings(const std::string& section, LogFont* lf) {
  Profile& p = Profile::App();
  const std::string name = p.GetString(section, "FontName", "NULL");
  const std::string settings = p.GetString(section, "FontSettings", "NULL");
  *lf = DefaultGuiFont();
  if (name == "NULL" || settings == "NULL") return false;
  SetFaceName(*lf, name);
  long l[5] = {lf->lfHeight, lf->lfWidth, lf->lfEscapement, lf->lfOrientation, lf->lfWeight};
  int b[8] = {lf->lfItalic,   lf->lfUnderline,     lf->lfStrikeOut, lf->lfCharSet,
              lf->lfOutPrecision, lf->lfClipPrecision, lf->lfQuality, lf->lfPitchAndFamily};
  std::sscanf(settings.c_str(), "%ld,%ld,%ld,%ld,%ld,%d,%d,%d,%d,%d,%d,%d,%d", &l[0], &l[1], &l[2],
              &l[3], &l[4], &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
  int32_t* longs[5] = {&lf->lfHeight, &lf->lfWidth, &lf->lfEscapement, &lf->lfOrientation, &lf->lfWeight};
  for (int i = 0; i < 5; ++i) *longs[i] = static_cast<int32_t>(l[i]);
  uint8_t* bytes[8] = {&lf->lfItalic,   &lf->lfUnderline,     &lf->lfStrikeOut, &lf->lfCharSet,
                       &lf->lfOutPrecision, &lf->lfClipPrecision, &lf->lfQuality, &lf->lfPitchAndFamily};
  for (int i = 0; i < 8; ++i) *bytes[i] = static_cast<uint8_t>(b[i]);
  return true;
}

bool SaveFontSettings(const std::string& section, const LogFont& lf) {
  Profile& p = Profile::App();
  char face[33] = {};
  std::memcpy(face, lf.lfFaceName, sizeof lf.lfFaceName);
  p.WriteString(section, "FontName", face);
  const std::string settings =
      Format("%ld,%ld,%ld,%ld,%ld,%d,%d,%d,%d,%d,%d,%d,%d", static_cast<long>(lf.lfHeight),
             static_cast<long>(lf.lfWidth), static_cast<long>(lf.lfEscapement),
             static_cast<long>(lf.lfOrientation), static_cast<long>(lf.lfWeight), lf.lfItalic,
             lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet, lf.lfOutPrecision, lf.lfClipPrecision,
             lf.lfQuality, lf.lfPitchAndFamily);
  return p.WriteString(section, "FontSettings", settings);
}

namespace {

// The face, weight and style of the record, without a size.
QFont UnsizedFont(const LogFont& lf) {
  char face[33] = {};
  std::memcpy(face, lf.lfFaceName, sizeof lf.lfFaceName);
  QFont f(QString::fromLatin1(face));
  if (lf.lfWeight > 0) f.setWeight(lf.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
  f.setItalic(lf.lfItalic != 0);
  f.setUnderline(lf.lfUnderline != 0);
  f.setStrikeOut(lf.lfStrikeOut != 0);
  return f;
}

// The character height in logical units (0: the default size). A positive height is a cell
// height: the character height is the cell without its internal leading.
double CharacterHeight(const LogFont& lf, const QFont& unsized) {
  const double height = std::fabs(double(lf.lfHeight));
  if (lf.lfHeight <= 0) return height;
  QFont probe(unsized);
  probe.setPixelSize(100);
  const double cell = QFontMetricsF(probe).height();
  return cell > 0.0 ? height * 100.0 / cell : height;
}

} // namespace

QFont ToQFont(const LogFont& lf) {
  QFont f = UnsizedFont(lf);
  const double em = CharacterHeight(lf, f);
  if (em == 0.0) return f;
  f.setPixelSize(int(std::clamp<double>(std::lround(em * PixelsPerLogicalUnit()), 1, INT32_MAX / 2)));
  if (lf.lfWidth > 0) {
    // An average character width: the font is stretched to it.
    const double natural = QFontMetricsF(f).averageCharWidth();
    if (natural > 0.0)
      f.setStretch(std::clamp(int(std::lround(100.0 * lf.lfWidth * PixelsPerLogicalUnit() / natural)), 1, 4000));
  }
  return f;
}

bool IsDrawable(const LogFont& lf) {
  if (lf.lfWeight < 0 || lf.lfWeight > 1000 || lf.lfWidth < 0) return false;
  // The default size (0) is drawable; any other must be a size the dialog could offer.
  const double em = CharacterHeight(lf, UnsizedFont(lf));
  if (em == 0.0) return true;
  const double points = em * 72.0 / kLogicalUnitsPerInch;
  return points <= kLargestListedPoints && QFontInfo(ToQFont(lf)).pixelSize() >= 1;
}

} // namespace kalviro
