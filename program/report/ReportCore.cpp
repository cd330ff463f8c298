/*
 * Carries settings between the application object and a report job, and supplies the measuring,
 * formatting and heading routines used while drawing. ReadReportEnvironment copies the application
 * state through ReportSettingsFromApp; StoreReportSettings is the way back and applies the same
 * range rules. The heading routines take lineHeight and digitWidth from CReportPrintData, which
 * SelectPrintFont sets, so a font has to be selected first. They change the font and text colour
 * of the shared device context, then put the font back and leave the colour black.
 */
#include "report/ReportCore.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstring>

#include "model/KLFile.h"
#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "base/StringTable.h"
#include "base/Version.h"
#include "services/AppServices.h"

namespace kalviro::report {

namespace {

// Replaces a value outside lo..hi by the fallback rather than by the nearest bound: with 1..15 and
// fallback 10, both 0 and 16 become 10. Both bounds are allowed values.
int32_t InRange(int32_t v, int32_t lo, int32_t hi, int32_t fallback) {
  return v < lo || v > hi ? fallback : v;
}

}  // namespace

// The section flags of the settings in the order of the application's flag array.
constexpr bool ReportSettings::*kSectionFlags[AppServices::kReportSections] = {
    &ReportSettings::logo,          &ReportSettings::projectInformation, &ReportSettings::parameter,
    &ReportSettings::trace,         &ReportSettings::marker,             &ReportSettings::eventTable,
    &ReportSettings::passFailTable, &ReportSettings::eventGrid,          &ReportSettings::passFailGrid,
    &ReportSettings::microBendingGrid, &ReportSettings::techniciansSummary,
};

ReportSettings ReportSettingsFromApp(const AppServices& app) {
  ReportSettings s;
  // The position in kSectionFlags is the index in m_bReport, so 0 is the logo and 5 the event
  // table. Reordering the table would attach stored flags to other sections, and a larger
  // kReportSections without new entries would leave null member pointers.
  for (int i = 0; i < AppServices::kReportSections; ++i) s.*kSectionFlags[i] = app.m_bReport[size_t(i)];
  s.customLogo = app.m_strCustomLogo;
  s.traceBoxOptions = InRange(app.m_nTraceBoxOptions, 0, 2, 0);
  s.eventTableOptions = InRange(app.m_nEventTableOptions, 0, 2, 0);
  s.passFailTableOptions = InRange(app.m_nPassFailTableOptions, 0, 2, 0);
  s.gridColsPerPage = InRange(app.m_nGridColsPerPage, 1, 15, 10);
  s.muffsPerPage = InRange(app.m_nMuffsPerPage, 1, 2, 1);
  // Passed on without a range check: zero means the graph view's traces, and any other value the
  // table view's.
  s.locForParams = app.m_nLocForParams;
  return s;
}

void StoreReportSettings(const ReportSettings& s, AppServices& app) {
  for (int i = 0; i < AppServices::kReportSections; ++i) app.m_bReport[size_t(i)] = s.*kSectionFlags[i];
  app.m_strCustomLogo = s.customLogo;
  app.m_nTraceBoxOptions = InRange(s.traceBoxOptions, 0, 2, 0);
  app.m_nEventTableOptions = InRange(s.eventTableOptions, 0, 2, 0);
  app.m_nPassFailTableOptions = InRange(s.passFailTableOptions, 0, 2, 0);
  app.m_nGridColsPerPage = InRange(s.gridColsPerPage, 1, 15, 10);
  app.m_nMuffsPerPage = InRange(s.muffsPerPage, 1, 2, 1);
  app.m_nLocForParams = s.locForParams;
}

double ProgramVersionNumber(const std::string& versionText) {
  int major = 0, minor = 0;
  if (std::sscanf(versionText.c_str(), "%d.%d", &major, &minor) < 1) return 0.0;
  return major + minor / 10.0;
}

// Copies values and plain pointers, so later changes to the application's settings do not reach a
// job that has already read them. The project and trace still belong to the application's model.
ReportEnvironment ReadReportEnvironment(const AppServices* app) {
  ReportEnvironment e;
  AppContext& ctx = AppContext::Get();
  e.activeProject = ctx.activeProject;
  e.currentTrace = ctx.currentTrace;
  e.lengthUnit = ctx.lengthUnit;
  e.programVersion = ProgramVersionNumber(ctx.versionText.empty() ? kProgramVersionText : ctx.versionText);
  if (app) {
    e.settings = ReportSettingsFromApp(*app);
    e.batchPrinting = app->m_bPrintingSeveral;
    e.currentTraceOnly = app->m_bPrintSeveralMode;
    e.zoomLoad = app->m_bZoomFromFile;
    e.zoomLoadFromView = app->m_bKeepZoom;
    e.showAllEventTables = app->m_bShowAllEventTables;
  }
  return e;
}

// ---- print state -----------------------------------------------------------------------

QFont CReportPrintData::SelectPrintFont(Dc& dc, const LogFont& font) {
  // The new font stays selected; the caller uses the returned one to restore the old. The metrics
  // are taken after SelectFont because they describe the font then in the device context.
  QFont previous = dc.Font();
  dc.SelectFont(font);
  const TextMetrics tm = dc.GetTextMetrics();
  lineHeight = tm.height + tm.externalLeading;
  digitWidth = dc.GetTextExtent(QStringLiteral("0")).width();
  return previous;
}

CKLFile* CReportPrintData::GetTrace(bool graph, size_t index) const {
  const auto& list = graph ? graphTraces : tableTraces;
  return index < list.size() ? list[index] : nullptr;
}

int32_t CReportPrintData::GetCurrentTraceIndex(bool graph) const {
  const auto& list = graph ? graphTraces : tableTraces;
  const auto it = std::find(list.begin(), list.end(), currentTrace);
  // A result of 0 does not prove that the current trace is in the list. For an empty list,
  // GetTrace turns this index into null.
  return it == list.end() ? 0 : int32_t(it - list.begin());
}

void CReportPrintData::SelectReportPen(Dc& dc) const { dc.SetPen(PS_SOLID, penWidth, Rgb(0, 0, 0)); }

// ---- shared routines -------------------------------------------------------------------

QString LoadResourceString(int id) { return QString::fromStdString(LoadStr(id)); }

double LengthUnitFactor(int16_t unit) {
  switch (unit) {
    case 1: return 0.3048;
    case 2: return 1.60934;
    default: return 1.0;
  }
}

QString LengthUnitName(int16_t unit) {
  switch (unit) {
    case 0: return QStringLiteral("km");
    case 1: return QStringLiteral("kft");
    case 2: return QStringLiteral("mi");
    default: return QStringLiteral("??");
  }
}

QString FormatReportTime(const QString& format, int64_t time, bool utc) {
  const std::time_t t = std::time_t(time);
  std::tm tm{};
  if (utc) gmtime_r(&t, &tm);
  else localtime_r(&t, &tm);
  QString out;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    // A "%" at the very end has no letter after it and is printed as it stands.
    if (c != QLatin1Char('%') || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    const QChar k = format[++i];
    auto two = [](int v) { return QString::asprintf("%02d", v); };
    switch (k.unicode()) {
      case 'd': out += two(tm.tm_mday); break;
      case 'm': out += two(tm.tm_mon + 1); break;
      case 'Y': out += QString::number(tm.tm_year + 1900); break;
      case 'y': out += two((tm.tm_year + 1900) % 100); break;
      case 'H': out += two(tm.tm_hour); break;
      // Twelve-hour clock: hours 0 and 12 both print as 12, and 13 prints as 01.
      case 'I': out += two(tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12); break;
      case 'M': out += two(tm.tm_min); break;
      case 'S': out += two(tm.tm_sec); break;
      case 'p': out += tm.tm_hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"); break;
      case '%': out += QLatin1Char('%'); break;
      // An unknown letter is kept together with its "%", so "%Q" comes out unchanged.
      default: out += QLatin1Char('%'); out += k; break;
    }
  }
  return out;
}

namespace {

bool IsSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

qsizetype NextSeparator(const QString& s, qsizetype from) {
  for (qsizetype i = std::max<qsizetype>(from, 0); i < s.size(); ++i)
    if (IsSeparator(s[i])) return i;
  return -1;
}

}  // namespace

// Works on text in place with the font now selected in dc, so the caller must select the drawing
// font first. Folders are dropped before characters are cut, which keeps the file name whole as
// long as possible.
int FitPathToWidth(const Dc& dc, QString& text, int32_t maxWidth) {
  if (TextWidth(dc, text) <= maxWidth) return 0;
  // Folder phase: "drive\a\b\name" -> "drive\...\b\name" -> "drive\...\name".
  qsizetype ellipsisEnd = -1;  // index just after the "\..." once inserted
  while (TextWidth(dc, text) > maxWidth) {
    if (ellipsisEnd < 0) {
      const qsizetype i = NextSeparator(text, 0);
      if (i < 0) break;
      const qsizetype j = NextSeparator(text, i + 1);
      if (j < 0) break;
      const QString marker = text[i] + QStringLiteral("...");
      text = text.left(i) + marker + text.mid(j);
      // For "C:\a\b\name", i is 2 and j is 4, giving "C:\...\b\name" with ellipsisEnd 6. The next
      // round removes the text from 6 up to the separator at 8, leaving "C:\...\name".
      ellipsisEnd = i + marker.size();
    } else {
      // The folder after the "\...": from the separator at ellipsisEnd to the next one.
      if (ellipsisEnd >= text.size() || !IsSeparator(text[ellipsisEnd])) break;
      const qsizetype j = NextSeparator(text, ellipsisEnd + 1);
      if (j < 0) break;
      text = text.left(ellipsisEnd) + text.mid(j);
    }
  }
  // Cut phase: the first n characters followed by "...".
  if (TextWidth(dc, text) > maxWidth) {
    const QString whole = text;
    qsizetype n = whole.size();
    while (TextWidth(dc, text) > maxWidth) {
      // Cuts from the unchanged copy, so the dots are not added twice. The first rounds may be
      // wider than the copy, since three dots replace one character; the loop goes on until the
      // result fits or no character is left.
      --n;
      if (n <= 0) return -1;
      text = whole.left(n) + QStringLiteral("...");
    }
  }
  return 1;
}

void HLine(Dc& dc, int32_t x0, int32_t x1, int32_t y) {
  dc.MoveTo(x0, y);
  dc.LineTo(x1, y);
}

void VLine(Dc& dc, int32_t x, int32_t y0, int32_t y1) {
  dc.MoveTo(x, y0);
  dc.LineTo(x, y1);
}

void TextAt(Dc& dc, int32_t x, int32_t y, unsigned align, const QString& text) {
  // The alignment stays set in the device context after the call.
  dc.SetTextAlign(align);
  dc.TextOut(x, y, text);
}

int32_t TextWidth(const Dc& dc, const QString& text) { return dc.GetTextExtent(text).width(); }

bool HasColours(const Dc& dc) { return dc.NumColors() < 0 || dc.NumColors() > 2; }

QString FieldText(const char* field, size_t size) {
  // Stops at size, so a field that fills its whole array without a terminator is not read past its
  // end.
  const size_t n = strnlen(field, size);
  return QString::fromStdString(Cp1252ToUtf8(std::string_view(field, n)));
}

void PrintTableHeading(Dc& dc, CReportPrintData& pd, const Rect& r, const CKLFile* trace, bool traceMark,
                       const QString& title) {
  const int32_t L = pd.lineHeight, C = pd.digitWidth, G = pd.penWidth;
  HLine(dc, r.left, r.right, r.top);
  // Texts stand on their bottom edge, half a pen width above the lower rule: with a line height of
  // 100 and a pen of 4, the text is at top + 102 and the rule at top + 104.
  const int32_t y0 = r.top + G / 2 + L;
  if (trace && HasColours(dc)) dc.SetTextColor(trace->GetColor());
  if (trace && traceMark) {
    // Closes off a cell two digit widths wide at the left; the number, counted from 1, is centred
    // in it at one digit width.
    VLine(dc, r.left + 2 * C, r.top, r.top + G + L);
    TextAt(dc, r.left + C, y0, TA_CENTER | TA_BOTTOM, QString::asprintf("%d", int(trace->eventTableIndex) + 1));
  }
  const QFont previous = dc.Font();
  dc.SelectFont(pd.boldFont);
  TextAt(dc, (r.left + r.right) / 2, y0, TA_CENTER | TA_BOTTOM, title);
  dc.SelectFont(previous);
  dc.SetTextColor(Rgb(0, 0, 0));
  HLine(dc, r.left, r.right, r.top + G + L);
}

void PrintSectionHeading(Dc& dc, CReportPrintData& pd, const Rect* r, const QString& title,
                         const CKLFile* trace, bool frameless) {
  const int32_t L = pd.lineHeight, p = pd.penWidth, d = pd.digitWidth;
  const int32_t yb = r->top + p / 2 + L;
  HLine(dc, r->left, r->right, r->top);
  if (!frameless) HLine(dc, r->left, r->right, r->bottom - 1);
  dc.SetTextColor(HasColours(dc) && trace ? trace->GetColor() : Rgb(0, 0, 0));
  const QFont previous = dc.Font();
  dc.SelectFont(pd.boldFont);
  QString text = title;
  // Measured after the bold font is selected, because that is the font it is drawn in. A pen width
  // and two digit widths stay free on both sides: for a box 1000 wide, a pen of 4 and digits of
  // 20, the title gets 912.
  FitPathToWidth(dc, text, (r->right - r->left) - 2 * (p + 2 * d));
  TextAt(dc, (r->left + r->right) / 2, yb, TA_CENTER | TA_BOTTOM, text);
  dc.SelectFont(previous);
  if (!frameless) {
    const int32_t yu = r->top + p + L;
    // Left out when the box is no taller than its heading, where this rule would fall on or below
    // the bottom one.
    if (yu < r->bottom - 1) HLine(dc, r->left, r->right, yu);
  }
  // Undoes the centring that TextAt left behind, so text drawn next starts from the left at its
  // bottom edge.
  dc.SetTextAlign(TA_BOTTOM);
  dc.SetTextColor(Rgb(0, 0, 0));
}

}  // namespace kalviro::report
