#include "widgets/LogFont.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <cstdio>
#include <cstring>

#include "base/Profile.h"
#include "base/StrUtil.h"

namespace kalviro {

void SetFaceName(LogFont& lf, const std::string& face) {
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  std::memcpy(lf.lfFaceName, face.data(), std::min(face.size(), sizeof lf.lfFaceName - 1));
}

LogFont DefaultGuiFont() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  QFontInfo info(f);
  LogFont lf;
  lf.lfHeight = -info.pixelSize();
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

QFont ToQFont(const LogFont& lf) {
  char face[33] = {};
  std::memcpy(face, lf.lfFaceName, sizeof lf.lfFaceName);
  QFont f(QString::fromLatin1(face));
  if (lf.lfHeight < 0)
    f.setPixelSize(-lf.lfHeight);
  else if (lf.lfHeight > 0)
    f.setPixelSize(lf.lfHeight);  // cell height: close enough for display
  if (lf.lfWeight > 0) f.setWeight(lf.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
  f.setItalic(lf.lfItalic != 0);
  f.setUnderline(lf.lfUnderline != 0);
  f.setStrikeOut(lf.lfStrikeOut != 0);
  return f;
}

} // namespace kalviro
