// Blocks of the printed trace report: page frame, heading boxes, the reading blocks, the trace
// information with its instrument and parameter parts, and the distance texts.
#include "report.h"
#include "sweeplot_private.h"

#include <QPainter>

#include <cmath>
#include <cstring>

namespace sweeplot {

// ---- distance and time texts ------------------------------------------------------------------

double ConvertDistanceUnit(int32_t units) {
  // The factors are kilometres per display unit: a length in km is divided by them, a per-km
  // attenuation multiplied. An unknown code counts as km. An attenuation of 200 mdB/km becomes
  // 0.061 dB/kft with 0.3048 and 0.322 dB/mi with 1.60934.
  switch (units) {
    case 1: return 0.3048;
    case 2: return 1.60934;
    default: return 1.0;
  }
}

QString UnitNameForLength(int32_t units) {
  switch (units) {
    case 0: return QStringLiteral("km");
    case 1: return QStringLiteral("kft");
    case 2: return QStringLiteral("mi");
    default: return QStringLiteral("??");
  }
}

// Lengths come in millimetres. The text is a single value when low is not below value, otherwise a
// range with low first. Callers get the single form by passing the same number twice or 2147483647
// as low. With units 0, value 2500000 and low 500000 give "0.5000 - 2.5000 km".
QString FormatRangeText(int32_t units, int32_t value, int32_t low) {
  const bool single = low >= value;
  const double factor = ConvertDistanceUnit(units);
  // The unit is chosen by the magnitude of value; low is printed in the same unit.
  enum class U { Cm, M, Ft, Km, Kft, Mi, None } unit = U::None;
  // In metric display, values below 10 mm print in cm and those below 1000000 mm in m, so 1500
  // becomes 1.5 m. Imperial display changes from ft to kft at 1000 ft, since value / 0.3048 is
  // thousandths of a foot. Miles have no smaller unit.
  if (units == 0) unit = value < 10 ? U::Cm : value < 1000000 ? U::M : U::Km;
  else if (units == 1) unit = value / 0.3048 < 1000000.0 ? U::Ft : U::Kft;
  else if (units == 2) unit = U::Mi;
  auto inUnit = [&](double v) {
    switch (unit) {
      case U::Cm: return v / 10.0;
      case U::M: return v / 1000.0;
      case U::Ft: return v / 0.3048 / 1000.0;
      // Km, Kft and Mi share this step: millimetres become km, then km become the display unit, so
      // 609600 gives 2.0000 kft. For None the number is unused, because the switch below returns
      // an empty text.
      default: return v * 1e-6 / factor;
    }
  };
  const double a = inUnit(value), b = inUnit(low);
  switch (unit) {
    case U::Cm: return single ? QString::asprintf("%2.0f cm", a) : QString::asprintf("%.0f - %.0f cm", b, a);
    case U::M: return single ? QString::asprintf("%5.1f m", a) : QString::asprintf("%.1f - %.1f m", b, a);
    case U::Ft: return single ? QString::asprintf("%5.1f ft", a) : QString::asprintf("%.1f - %.1f ft", b, a);
    case U::Km: return single ? QString::asprintf("%8.4f km", a) : QString::asprintf("%.4f - %.4f km", b, a);
    case U::Kft: return single ? QString::asprintf("%8.4f kft", a) : QString::asprintf("%.4f - %.4f kft", b, a);
    case U::Mi: return single ? QString::asprintf("%8.4f mi", a) : QString::asprintf("%.4f - %.4f mi", b, a);
    default: return QString();
  }
}

QString ReportUnitHeaderText(int32_t units) {
  // ReportDrawEventTable splits this text at blanks and puts its words in columns 2 to 6. The
  // spacing therefore positions nothing, but the number and order of the five words must match
  // those columns.
  switch (units) {
    case 0: return QStringLiteral("                      km      dB       dB   dB/km      dB");
    case 1: return QStringLiteral("                     kft      dB       dB  dB/kft      dB");
    case 2: return QStringLiteral("                      mi      dB       dB   dB/mi      dB");
    default: return QString();
  }
}

QString ReportDateText(const std::tm& t) {
  // tm_mon counts from 0 and tm_year from 1900, so mday 5, mon 0, year 124 prints as 05/01/2024.
  return QString::asprintf("%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
}

QString ReportTimeText(const std::tm& t) {
  // Hours 0 and 12 both print as 12, the first with AM and the second with PM; hour 13 prints as
  // 01 with PM.
  const int hour = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
  return QString::asprintf("%02d:%02d:%02d %s", hour, t.tm_min, t.tm_sec, t.tm_hour < 12 ? "AM" : "PM");
}

QString ReportMeasurementDateText(uint32_t timeDate) {
  const std::time_t t = timeDate > 2147483647u ? 0 : std::time_t(timeDate);
  std::tm utc{};
  // Calendar fields are taken in UTC, so the line does not depend on the machine's time zone. The
  // print time in the page frame is local time instead.
  gmtime_r(&t, &utc);
  return LoadString(2145) + QStringLiteral("  ") + ReportDateText(utc) + QStringLiteral("  ") + ReportTimeText(utc);
}

void ReportPrintContext::ReportMeasureText(Dc& dc, const LogFont& font) {
  // The font stays selected in dc afterwards. All layout sizes are multiples of the lh and cw
  // taken here, so this must run before anything is measured or placed.
  dc.SelectFont(font);
  const TextMetrics tm = dc.GetTextMetrics();
  lh = tm.height + tm.externalLeading;
  cw = dc.GetTextExtent(QStringLiteral("0")).width();
}

namespace {

// A negative colour count means more colours than can be counted and is treated as colour. A count
// of 2 is a monochrome printer, where trace colours are replaced by black.
bool IsColour(const Dc& dc) { return dc.NumColors() < 0 || dc.NumColors() > 2; }

// Draws a block's rows: labels at the left edge, values right-aligned at the right edge.
void DrawRows(Dc* dc, const Rect& r, int32_t y0, int32_t lh,
              const std::vector<std::pair<QString, QString>>& rows) {
  // y is the bottom edge of a row's text, not its top. A row whose bottom lies outside r is
  // skipped while y still advances, so the remaining rows keep their places. A null dc draws
  // nothing.
  int32_t y = y0;
  for (const auto& row : rows) {
    if (dc && r.Contains(Point{r.left, y})) {
      dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
      dc->TextOut(r.left, y, row.first);
      dc->SetTextAlign(TA_RIGHT | TA_BOTTOM);
      dc->TextOut(r.right, y, row.second);
      dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
    }
    y += lh;
  }
}

// Empty parts are dropped before joining, so a missing middle part leaves no stray separator: "A",
// "", "C" gives "A, C".
QString JoinParts(std::initializer_list<QString> parts) {
  QStringList kept;
  for (const QString& p : parts)
    if (!p.isEmpty()) kept << p;
  return kept.join(QStringLiteral(", "));
}

QString Field(const char* bytes, size_t size) { return FromWindows1252(bytes, size); }

}  // namespace

// ---- page frame, titles, heading box ------------------------------------------------------------

int32_t SweeplotPrivate::ReportDrawPageFrame(Dc& dc, ReportPrintInfo& info) {
  // L.top moves down as the frame is drawn, while info.pageRect stays unchanged for the height
  // returned at the end. info.context must be set, and its fonts must have been measured.
  ReportPrintContext& ctx = *info.context;
  const int32_t lh = ctx.lh, cw = ctx.cw;
  Rect L = info.pageRect;
  // The frame lines are thicker than the block lines: at 600 dpi this is 12 units against a ctx.pw
  // of 4. The normal pen is selected again before returning.
  dc.SetPen(PS_SOLID, 2 * (dc.LogPixelsY() / 100), Rgb(0, 0, 0));
  auto line = [&](int32_t y) {
    dc.MoveTo(L.left, y);
    dc.LineTo(L.right, y);
  };
  line(L.top);
  L.top += lh / 2;
  if (ReportOption(RF_TITLE_HEADER)) {
    const Rect band{L.left + cw, L.top, L.right - cw, L.top + 2 * lh};
    ReportDrawLogoAndTitles(dc, band, ctx);
    L.top = band.bottom + lh;
    line(L.top - lh / 2);
  }
  dc.SetTextColor(Rgb(0, 0, 0));
  dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
  dc.TextOut(L.right - cw, L.top + lh, QString::asprintf("Page %4hu", static_cast<unsigned short>(info.currentPage)));
  std::tm local{};
  // printTime is taken once per job in ReportCreateFonts, so the pages of one job carry the same
  // time however long printing takes.
  const std::time_t t = ctx.printTime;
  localtime_r(&t, &local);
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
  dc.TextOut(L.left + cw, L.top + lh, ReportDateText(local) + QStringLiteral("   ") + ReportTimeText(local));
  L.top += lh + lh / 2;
  line(L.top);
  dc.SetPen(PS_SOLID, ctx.pw, Rgb(0, 0, 0));
  // The result is the distance from the page top to the first content position, three lines below
  // the last rule. With lh 100 it is 500 without the title band (50 + 150 + 300) and 800 with it.
  return L.top + 3 * lh - info.pageRect.top;
}

namespace {

// The maker's logo: 335 by 70 pixels.
QImage ReportLogo() {
  QImage logo(335, 70, QImage::Format_RGB32);
  logo.fill(Qt::white);
  QPainter p(&logo);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 70, 140));
  p.drawRoundedRect(QRectF(2, 8, 54, 54), 10, 10);
  p.setPen(QPen(Qt::white, 4));
  p.drawPolyline(QPolygonF({QPointF(10, 24), QPointF(22, 24), QPointF(26, 48), QPointF(32, 30),
                            QPointF(38, 36), QPointF(48, 40)}));
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(38);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0, 70, 140));
  p.drawText(QRect(66, 6, 269, 58), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ORVANTA"));
  return logo;
}

}  // namespace

void SweeplotPrivate::ReportDrawLogoAndTitles(Dc& dc, const Rect& band, ReportPrintContext& ctx) {
  // The image is drawn on first use and kept for the life of the process. Text drawing needs the
  // running application object, which would not exist yet if this were initialised at program
  // start.
  static const QImage logo = ReportLogo();
  const int32_t h = band.Height();
  // The width follows from the band height, which keeps the proportions: a height of 200 gives 200
  // * 335 / 70 = 957.
  dc.StretchImage(Rect{band.left, band.top, band.left + h * logo.width() / logo.height(), band.bottom}, logo);
  // The caller goes on to print the page number and date in the font selected on entry, so that
  // font is put back after the titles.
  const QFont saved = dc.Font();
  const QString second = QStringLiteral(" ") + reportTitle2;
  dc.SelectFont(LogFont{-ctx.lh, 400, QStringLiteral("Arial")});
  const int32_t secondWidth = dc.GetTextExtent(second).width();
  dc.SetTextAlign(TA_LEFT | TA_BASELINE);
  dc.TextOut(band.right - secondWidth, band.bottom, second);
  dc.SelectFont(LogFont{-ctx.lh, 700, QStringLiteral("Arial")});
  const TextMetrics tm = dc.GetTextMetrics();
  // The font is requested with a negative height of lh, and its text cell can be taller than that.
  // The first title, placed by its top, is raised by the excess: a cell of 115 with lh 100 moves
  // it up 15.
  const int32_t internalLeading = std::max(0, tm.height - ctx.lh);
  const int32_t firstWidth = dc.GetTextExtent(reportTitle1).width();
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  // The wider title ends at the band's right edge. When the first title is the narrower one, it
  // starts at the same x as the second instead of being right-aligned.
  dc.TextOut(band.right - std::max(firstWidth, secondWidth), band.bottom - 2 * ctx.lh - internalLeading,
             reportTitle1);
  dc.SelectFont(saved);
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
}

void SweeplotPrivate::ReportDrawTextBox(Dc& dc, ReportPrintContext& ctx, const Rect& box, const QString& text,
                                        int listPosition) {
  // Draws the top and bottom lines, the centred heading and the rule below it, without side lines.
  // On return the normal font, black text and left-bottom alignment are selected, which the row
  // drawing of the blocks relies on.
  const int32_t lh = ctx.lh, cw = ctx.cw, pw = ctx.pw;
  dc.SetPen(PS_SOLID, pw, Rgb(0, 0, 0));
  dc.MoveTo(box.left, box.top);
  dc.LineTo(box.right - 1, box.top);
  dc.MoveTo(box.left, box.bottom - 1);
  dc.LineTo(box.right - 1, box.bottom - 1);
  dc.SelectFont(ctx.boldFont);
  dc.SetTextColor(Rgb(0, 0, 0));
  dc.SetTextAlign(TA_CENTER | TA_BOTTOM);
  dc.TextOut((box.left + box.right) / 2, box.top + pw / 2 + lh, text);
  // listPosition is an index into ctx.listed, not a slot number. A value outside the list, such as
  // -1, leaves out the number cell. Slots count from 0 and print from 1.
  if (listPosition >= 0 && size_t(listPosition) < ctx.listed.size()) {
    const int32_t slot = ctx.listed[size_t(listPosition)];
    if (IsColour(dc)) dc.SetTextColor(colour[size_t(slot)]);
    dc.TextOut(box.left + cw, box.top + pw / 2 + lh, QString::number(slot + 1));
    dc.MoveTo(box.left + 2 * cw, box.top);
    dc.LineTo(box.left + 2 * cw, box.top + pw + lh);
  }
  // A box with no room below its heading gets no second rule, which would otherwise fall on or
  // under the bottom line.
  if (box.top + pw + lh < box.bottom - 1) {
    dc.MoveTo(box.left, box.top + pw + lh);
    dc.LineTo(box.right - 1, box.top + pw + lh);
  }
  dc.SetTextAlign(TA_LEFT | TA_BOTTOM);
  dc.SetTextColor(Rgb(0, 0, 0));
  dc.SelectFont(ctx.normalFont);
}

// ---- reading blocks --------------------------------------------------------------------------

std::vector<std::pair<QString, QString>> SweeplotPrivate::ReportTotalFiberRows(int slot) {
  // The buffers start zeroed and the call's result is not checked, so a field that is not filled
  // in prints as an empty value beside its label.
  char length[SWP_TOTALFIBER_OUT] = {}, loss[SWP_TOTALFIBER_OUT] = {}, att[SWP_TOTALFIBER_OUT] = {},
       orl[SWP_TOTALFIBER_OUT] = {}, events[SWP_TOTALFIBER_OUT] = {};
  q->GetTotalFiberInfo(int32_t(handle[size_t(slot)]), length, loss, att, orl, events);
  return {{QStringLiteral("Total Length: "), QString::fromLatin1(length)},
          {QStringLiteral("Total Loss: "), QString::fromLatin1(loss)},
          {QStringLiteral("Total Attenuation:"), QString::fromLatin1(att)},
          {QStringLiteral("Total Return Loss:"), QString::fromLatin1(orl)},
          {QStringLiteral("Number of Events:"), QString::fromLatin1(events)}};
}

int32_t SweeplotPrivate::ReportDrawTotalFiberBlock(Dc* dc, ReportPrintContext& ctx, Rect box, int listIndex) {
  const int32_t lh = ctx.lh, pw = ctx.pw;
  // One heading line and five rows. With lh 100 and pw 4 the height is 610, the first row ends at
  // 206 and the last at 606, just inside the box. A change in the number of rows must change this
  // sum as well.
  const int32_t height = 6 * lh + int32_t(1.5 * pw) + 4;
  const int32_t y0 = box.top + 2 * lh + int32_t(1.5 * pw);
  // The height is returned even when nothing is drawn. LayoutReportPages uses this to measure with
  // an empty box and a list index that may be -1, so the index test has to come before ctx.listed
  // is read.
  if (!dc || listIndex < 0 || size_t(listIndex) >= ctx.listed.size() || !box.Contains(Point{box.left, y0}))
    return height;
  ReportDrawTextBox(*dc, ctx, box, LoadString(2166), ctx.listedCount > 1 ? listIndex : 0);
  const Rect r{box.left + ctx.cw / 2, box.top + pw / 2, box.right - ctx.cw / 2, box.bottom - pw / 2};
  DrawRows(dc, r, y0, lh, ReportTotalFiberRows(ctx.listed[size_t(listIndex)]));
  return height;
}

std::vector<std::pair<QString, QString>> SweeplotPrivate::ReportMarkerRows() {
  const OTDRHANDLE h = CurrentHandle();
  const int32_t pA = markerA->Position(), pB = markerB->Position();
  const int32_t iA = OTDRGetIndexFromPosition(h, pA), iB = OTDRGetIndexFromPosition(h, pB);
  const bool noSamples = OTDRGetNumberOfPoints(h) <= 0;
  const double f = ConvertDistanceUnit(lengthUnitsDraw);
  const QString unit = UnitNameForLength(lengthUnitsDraw);
  // Two-point readings in ascending order of sample index (A first when equal).
  const int32_t first = iB < iA ? pB : pA, second = iB < iA ? pA : pB;
  // The subtraction is done in double because the difference of two int32 positions can exceed the
  // int32 range.
  const int32_t distance = Trunc32(std::fabs(double(pA) - pB));
  std::vector<std::pair<QString, QString>> rows;
  rows.push_back({QStringLiteral("A-B:"), FormatRangeText(lengthUnitsDraw, distance, distance)});
  rows.push_back({QStringLiteral("2pt. Loss:"),
                  noSamples ? QStringLiteral("-.--- dB")
                            : QString::asprintf("%.3f dB", OTDRTwoPointLoss(h, first, second) * 0.001)});
  // Two markers on the same sample span no length, so both attenuations print dashes. The
  // two-point loss above is still printed in that case.
  const bool noSpan = noSamples || iA == iB;
  rows.push_back({QStringLiteral("2pt. Attenuation:"),
                  noSpan ? QStringLiteral("-.--- dB/%1").arg(unit)
                         : QString::asprintf("%.3f dB/", OTDRTwoPointAttenuation(h, first, second) * f / 1000.0) + unit});
  // The sign is turned here, unlike for the two-point value: a result of -200 prints as 0.200
  // dB/km.
  rows.push_back({QStringLiteral("LSA-Attenuation:"),
                  noSpan ? QStringLiteral("-.--- dB/%1").arg(unit)
                         : QString::asprintf("%.3f dB/", -OTDRLsaAttenuation(h, first, second) * f / 1000.0) + unit});
  // The return loss is taken between positions, not sample indexes, and is called with the lower
  // position first. A result of 0 prints as dashes, which also covers equal positions and a trace
  // without samples.
  const int32_t orl = (noSamples || pA == pB) ? 0 : OTDRTwoPointOpticalReturnLoss(h, std::min(pA, pB), std::max(pA, pB));
  rows.push_back({QStringLiteral("2pt. ORL:"),
                  orl == 0 ? QStringLiteral("-.--- dB") : QString::asprintf("%.3f dB", orl * 0.001)});
  return rows;
}

int32_t SweeplotPrivate::ReportDrawMarkerBlock(Dc* dc, ReportPrintContext& ctx, Rect box) {
  const int32_t lh = ctx.lh, pw = ctx.pw;
  const int32_t height = 6 * lh + int32_t(1.5 * pw) + 4;
  const int32_t y0 = box.top + 2 * lh + int32_t(1.5 * pw);
  if (!dc || !HasTrace() || !markerA || !markerB || !box.Contains(Point{box.left, y0})) return height;
  ReportDrawTextBox(*dc, ctx, box, LoadString(2117), ctx.listedCount > 1 ? ctx.currentPosition : 0);
  const Rect r{box.left + ctx.cw / 2, box.top + pw / 2, box.right - ctx.cw / 2, box.bottom - pw / 2};
  DrawRows(dc, r, y0, lh, ReportMarkerRows());
  return height;
}

std::pair<QString, std::vector<std::pair<QString, QString>>> SweeplotPrivate::ReportMarkerEventRows() {
  const OTDRHANDLE h = CurrentHandle();
  // active is used without a check, so the caller must have tested it, as
  // ReportDrawMarkerEventBlock does. A plain marker reports the event nearest to it; other marker
  // types report their own results.
  CPlotMarker& m = *active;
  const QString x = m.GetLetter();
  const int32_t p = m.Position();
  int32_t hoff = OTDRGetHorizontalOffset(h);
  if (hoff < 0) hoff = 0;
  const bool noSamples = OTDRGetNumberOfPoints(h) <= 0;
  int32_t insertion = 0, reflectance = 0;
  QString reference = QStringLiteral(" %1:").arg(x);
  if (!noSamples) {
    if (m.Type() == MARKER_PLAIN) {
      if (OTDRGetNumberOfEvents(h) > 0) {
        OtdrEventTableElement e{};
        // The call returns the number of table entries while filling in entry 0. The loop below
        // treats a result under 1 as a failure and stops with the best entry found so far.
        const int16_t count = OTDRGetEventTableElement(h, &e, 0);
        int best = -1;
        int64_t bestDistance = 0;
        int hiddenBefore = 0;
        for (int16_t i = 0; i < count; ++i) {
          if (OTDRGetEventTableElement(h, &e, i) < 1) break;
          const int64_t d = std::llabs(int64_t(e.Position) - p);
          // Only a strictly smaller distance replaces the best entry, so of two equally near
          // events the earlier one in the table is reported.
          if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
          }
        }
        if (best >= 0) {
          OTDRGetEventTableElement(h, &e, int16_t(best));
          // Only the fields that belong to the event type are taken. The others stay 0 and print
          // as dashes, for example the insertion loss at a fibre end.
          switch (e.Type) {
            case OTDR_TYPE_REFLECTIVE:
              insertion = e.InsertionLoss;
              reflectance = e.Reflectance;
              break;
            case OTDR_TYPE_NON_REFLECTIVE: insertion = e.InsertionLoss; break;
            case OTDR_TYPE_FIBER_END: reflectance = e.Reflectance; break;
            default: break;
          }
          // With events before the offset hidden, number the entry as the event bar does.
          if (!showEventsBeforeHOffset) {
            OtdrEventTableElement x2{};
            for (int16_t i = 0; i < best; ++i)
              if (OTDRGetEventTableElement(h, &x2, i) >= 1 && x2.Position < hoff) ++hiddenBefore;
          }
          // With best 4 and two entries before the offset the text is #3, or #5 when those entries
          // are shown.
          reference = QString::asprintf(" #%d", best + 1 - hiddenBefore);
        }
      }
    } else {
      insertion = m.InsertionLossResult();
      reflectance = m.ReflectanceResult();
    }
  }
  int64_t cumulative = 0;
  if (!noSamples) {
    // Cumulative loss is counted from the horizontal offset: 5000 at the marker and 1200 at the
    // offset print as 3.800 dB. A marker before the offset prints dashes.
    cumulative = OTDRCumlativeLoss(h, p);
    if (hoff > 0) cumulative -= OTDRCumlativeLoss(h, hoff);
  }
  std::vector<std::pair<QString, QString>> rows;
  rows.push_back({LoadString(2124), FormatRangeText(lengthUnitsDraw, p - hoff, p - hoff)});
  rows.push_back({QStringLiteral("Ins. Loss at") + reference,
                  (noSamples || insertion == 0) ? QStringLiteral("-.--- dB")
                                                : QString::asprintf("%.3f dB", int16_t(insertion) * 0.001)});
  // Reflectance is stored with the opposite sign in thousandths of a dB, so 45000 prints as -45.00
  // dB.
  rows.push_back({QStringLiteral("Reflectance at") + reference,
                  (noSamples || reflectance == 0) ? QStringLiteral("-.-- dB")
                                                  : QString::asprintf("%.2f dB", reflectance * -0.001)});
  rows.push_back({QStringLiteral("Cum.Loss to %1:").arg(x),
                  (noSamples || int64_t(p) - hoff < 0) ? QStringLiteral("-.--- dB")
                                                       : QString::asprintf("%.3f dB", double(cumulative) * 0.001)});
  return {LoadString(2123) + x, rows};
}

int32_t SweeplotPrivate::ReportDrawMarkerEventBlock(Dc* dc, ReportPrintContext& ctx, Rect box) {
  const int32_t lh = ctx.lh, pw = ctx.pw;
  const int32_t height = 4 * lh + int32_t(1.5 * pw) + 3;
  const int32_t y0 = box.top + 2 * lh + int32_t(1.5 * pw);
  // The layout passes a box of the marker block's height, so that both boxes of the marker band
  // end on the same line.
  if (!dc || !HasTrace() || !active || !box.Contains(Point{box.left, y0})) return height;
  const auto content = ReportMarkerEventRows();
  ReportDrawTextBox(*dc, ctx, box, content.first, ctx.listedCount > 1 ? ctx.currentPosition : 0);
  const Rect r{box.left + ctx.cw / 2, box.top + pw / 2, box.right - ctx.cw / 2, box.bottom - pw / 2};
  DrawRows(dc, r, y0, lh, content.second);
  return height;
}

// ---- trace information -----------------------------------------------------------------------

int32_t SweeplotPrivate::ReportDrawInstrumentBlock(Dc* dc, ReportPrintContext& ctx, Rect* box, int slot) {
  const int32_t lh = ctx.lh, cw = ctx.cw;
  const OTDRHANDLE h = handle[size_t(slot)];
  OtdrTraceInfo info{};
  OTDRGetTraceInfo(h, &info);
  OtdrHardwareInfo hw{};
  OTDRGetHardwareInfo(h, &hw);
  QString labels[5], comments[5];
  int pairs = 0;
  for (int i = 0; i < 5; ++i) {
    labels[i] = Field(info.Labels[i], sizeof info.Labels[i]);
    comments[i] = Field(info.Comments[i], sizeof info.Comments[i]);
    if (!labels[i].isEmpty() || !comments[i].isEmpty()) ++pairs;
  }
  // Label and comment pairs that are both empty take no line; the two extra lines are the
  // instrument and module rows. The height varies from 2 to 7 lines, so it has to be measured for
  // each slot.
  const int32_t height = (pairs + 2) * lh;
  const Rect& r = *box;
  if (!dc || !r.Contains(Point{r.left, r.top})) return height;

  int32_t widest = 0;
  // Widths depend on the font selected in dc, so the normal font must be active here.
  // ReportDrawTextBox leaves it selected.
  for (const QString& l : labels) widest = std::max(widest, dc->GetTextExtent(l).width());
  const int32_t wM = dc->GetTextExtent(LoadString(2142)).width();
  const int32_t wO = dc->GetTextExtent(LoadString(2143)).width();
  const bool colonColumn = widest != 0;
  // k is the x offset of the colons. When no label is set, the comments start at the left edge
  // instead, and only the two fixed rows use the column. A comment without a label keeps its place
  // in the value column but gets no colon.
  const int32_t k = colonColumn ? std::max({widest, wM, wO}) : std::max(wM, wO);
  dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
  int32_t y = r.top;
  auto inside = [&](int32_t baseline) { return r.Contains(Point{r.left, baseline}); };
  for (int i = 0; i < 5; ++i) {
    if (labels[i].isEmpty() && comments[i].isEmpty()) continue;
    if (inside(y)) {
      if (colonColumn) {
        dc->TextOut(r.left, y, labels[i]);
        if (!labels[i].isEmpty()) dc->TextOut(r.left + k, y, QStringLiteral(":"));
        dc->TextOut(r.left + k + 2 * cw, y, comments[i]);
      } else {
        dc->TextOut(r.left, y, comments[i]);
      }
    }
    y += lh;
  }
  const QString instrument = Field(info.Instrument, sizeof info.Instrument);
  if (inside(y)) {
    dc->TextOut(r.left, y, LoadString(2142));
    dc->TextOut(r.left + k, y, QStringLiteral(":"));
    dc->TextOut(r.left + k + 2 * cw, y,
                JoinParts({instrument, Field(info.Serial, sizeof info.Serial), Field(info.FirmRev, sizeof info.FirmRev)}));
  }
  y += lh;
  if (inside(y)) {
    QString fibre = LoadString(2165);
    // Code 3 decides the text alone. Code 2 does so only if the instrument name contains neither
    // of the two numbers tested below; otherwise the text loaded above stays.
    if (hw.HwByte30 == 3) fibre = LoadString(2163);
    else if (hw.HwByte30 == 2 && !instrument.contains(QLatin1String("6390")) && !instrument.contains(QLatin1String("8610")))
      fibre = LoadString(2164);
    dc->TextOut(r.left, y, LoadString(2143));
    dc->TextOut(r.left + k, y, QStringLiteral(":"));
    dc->TextOut(r.left + k + 2 * cw, y,
                JoinParts({Field(info.ModuleType, sizeof info.ModuleType), Field(info.ModuleNum, sizeof info.ModuleNum),
                           Field(info.BoardRev, sizeof info.BoardRev)}) +
                    QStringLiteral(" (") + fibre + QStringLiteral(")"));
  }
  return height;
}

std::vector<std::array<QString, 4>> SweeplotPrivate::ReportParameterRows(int slot) {
  const OTDRHANDLE h = handle[size_t(slot)];
  OtdrParameters p{};
  OTDRGetParameters(h, &p);
  QString range;
  // The stop position is read as unsigned, so values above 2147483647 do not turn negative.
  // Positions are in millimetres: 0 to 50000000 prints as 0.0-50.0 km.
  const uint32_t stop = uint32_t(p.StopValue);
  switch (lengthUnitsDraw) {
    case 2: range = QString::asprintf("%.1lf-%.2lf mi", p.StartValue / 1609344.0, stop / 1609344.0); break;
    case 1: range = QString::asprintf("%.1lf-%.0lf kft", p.StartValue / 304800.0, stop / 304800.0); break;
    default: range = QString::asprintf("%.1lf-%.1lf km", p.StartValue * 1e-6, stop * 1e-6); break;
  }
  QString optimize;
  switch (p.Optimization) {
    case 2: optimize = LoadString(2131); break;
    case 3: optimize = LoadString(2132); break;
    case 4: optimize = LoadString(2133); break;
    case 5: optimize = LoadString(2134); break;
    default: optimize = LoadString(2130); break;
  }
  const unsigned pulse = p.PulseWidth;
  const QString micro = QString(QChar(0xB5)) + QStringLiteral("s");
  QString pulseText;
  // 999 prints in ns, 1000 as 1 and 1500 as 1.500 microseconds; the decimals appear only when the
  // pulse is not a whole number of microseconds.
  if (pulse < 1000) pulseText = QString::asprintf("%u ns", pulse);
  else if (pulse % 1000 == 0) pulseText = QString::asprintf("%u ", pulse / 1000) + micro;
  else pulseText = QString::asprintf("%.3f ", pulse * 0.001) + micro;
  // The sample distance is stored in thousandths of a position unit and rounded to the nearest
  // one: 1499 gives 1 and 1500 gives 2.
  const uint32_t sd = (uint32_t(p.SampleDistance) + 500u) / 1000u;
  std::vector<std::array<QString, 4>> rows = {
      {QStringLiteral("Range:"), range, QStringLiteral("Optimize:"), optimize},
      {QStringLiteral("Pulsewidth:"), pulseText, QStringLiteral("Sample Distance:"),
       FormatDistancePerDivision(int32_t(sd))},
      {QStringLiteral("Wavelength:"), QString::asprintf("%u nm", unsigned(p.WaveLength)), QStringLiteral("Averaging Time:"),
       QString::asprintf("%3d:%02d", p.AverageTime / 60, p.AverageTime % 60)},
      // The coefficient the measurements use: a damaged stored one is replaced by the usual one.
      {QStringLiteral("Scatter Coeff.:"),
       QString::asprintf("%.3lf", OndrixScatterCoeffUsed(p.ScatterCoeff, p.WaveLength) * 0.001) + QStringLiteral("dB"),
       QStringLiteral("Refractive Index:"), QString::asprintf("%.5lf", uint32_t(p.RefrIndex) * 1e-5)},
  };
  // A trace without samples has no offset (Ondrix answers with a failure code then).
  const int32_t hoff = OTDRGetNumberOfPoints(h) > 0 ? OTDRGetHorizontalOffset(h) : 0;
  // An offset adds a fifth row with an empty right half, so the parameter block's height depends
  // on the trace.
  if (hoff != 0) rows.push_back({LoadString(2141) + QStringLiteral(":"), FormatDistancePerDivision(hoff), QString(), QString()});
  return rows;
}

int32_t SweeplotPrivate::ReportDrawParameterBlock(Dc* dc, ReportPrintContext& ctx, Rect box, int slot) {
  const auto rows = ReportParameterRows(slot);
  const int32_t height = int32_t(rows.size()) * ctx.lh;
  if (!dc) return height;
  const int32_t w = box.Width();
  // Two columns of 4/9 of the width with a gap of 1/9: for a width of 900 they span 0 to 400 and
  // 500 to 900. The left column's test decides for the whole row.
  const Rect firstColumn{box.left, box.top, box.left + 4 * w / 9, box.bottom};
  int32_t y = box.top;
  for (const auto& row : rows) {
    if (firstColumn.Contains(Point{box.left, y})) {
      dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
      dc->TextOut(box.left, y, row[0]);
      dc->TextOut(box.right - 4 * w / 9, y, row[2]);
      dc->SetTextAlign(TA_RIGHT | TA_BOTTOM);
      dc->TextOut(box.left + 4 * w / 9, y, row[1]);
      dc->TextOut(box.right, y, row[3]);
      dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
    }
    y += ctx.lh;
  }
  return height;
}

int32_t SweeplotPrivate::ReportDrawMeasurementBlock(Dc* dc, ReportPrintContext& ctx, Rect box, int listIndex) {
  const int32_t lh = ctx.lh, cw = ctx.cw, pw = ctx.pw;
  // listIndex is not checked here; the layout compares it with the number of listed traces before
  // calling.
  const int32_t slot = ctx.listed[size_t(listIndex)];
  const int32_t xm = (box.left + box.right) / 2;
  int32_t y = box.top + 2 * lh + int32_t(1.5 * pw);
  OtdrTraceInfo info{};
  OTDRGetTraceInfo(handle[size_t(slot)], &info);
  if (dc && box.Contains(Point{xm, y}))
    ReportDrawTextBox(*dc, ctx, box, LoadString(2144) + QStringLiteral(": ") + name[size_t(slot)], listIndex);
  // Without the trace information the block is just pw + lh high. A box of that height does not
  // contain y, so the heading above is not drawn either and the block leaves no output.
  if (!ReportOption(RF_TRACE_INFO)) return pw + lh;
  const Rect n{box.left + cw / 2, box.top + pw / 2, box.right - cw / 2, box.bottom - pw / 2};
  if (dc && n.Contains(Point{xm, y})) {
    dc->SetTextAlign(TA_LEFT | TA_BOTTOM);
    dc->TextOut(n.left, y, ReportMeasurementDateText(info.TimeDate));
  }
  y += lh;
  Rect identity{n.left, y, n.right, n.bottom};
  y += ReportDrawInstrumentBlock(dc, ctx, &identity, slot) + lh;
  Rect parameters{n.left, y, n.right, n.bottom};
  // On wide boxes the parameters are limited to 90 characters and centred, which keeps values near
  // their labels: a width of 100 cw is inset by 5 cw on both sides.
  if (parameters.Width() > 90 * cw) {
    const int32_t inset = (parameters.Width() - 90 * cw) / 2;
    parameters.left += inset;
    parameters.right -= inset;
  }
  y += ReportDrawParameterBlock(dc, ctx, parameters, slot);
  // y is one line past the bottom of the last row, so one lh is taken off. With lh 100, pw 4, no
  // labels and four parameter rows, y is 1006, the last row ends at 906 and the height is 909.
  return y - box.top - lh + 3;
}

}  // namespace sweeplot
