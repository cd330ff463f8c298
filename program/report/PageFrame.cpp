// The page header of every report page (rules, title block, date, time and page number) and
// the report's two built-in pictures.
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "report/ReportSections.h"

namespace kalviro::report {

namespace {

// Draws the top of a report page and supplies the pictures that the report carries in code.
// PrintPageFrame works downwards from the page's upper edge, calls PrintTitleBlock when the logo
// setting is on, and returns the height taken up to where the page's content can start. The event
// pictures form one strip, and EventPictureIndex turns an event type into a position in it.
constexpr int kVersionLabelId = 251;
constexpr int kProgramTitleId = 128;

// Cell height less the character height of the selected font.
int32_t InternalLeading(const Dc& dc) {
  // Never below 0, as it is taken off a text position in PrintTitleBlock.
  const TextMetrics tm = dc.GetTextMetrics();
  return std::max(0, tm.height - dc.Font().pixelSize());
}

}  // namespace

QImage BuiltInLogo() {
  // A 3:1 badge: the maker's trace mark and name.
  QImage img(360, 120, QImage::Format_RGB32);
  // A new QImage has undefined pixels, so it is filled before painting; the areas around the badge
  // and the text stay white.
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor navy(0x12, 0x2f, 0x5c);
  p.setPen(Qt::NoPen);
  p.setBrush(navy);
  p.drawRoundedRect(QRectF(4, 4, 112, 112), 18, 18);
  QPainterPath trace;
  trace.moveTo(16, 34);
  trace.lineTo(46, 50);
  trace.lineTo(46, 56);
  trace.lineTo(66, 66);
  trace.lineTo(68, 38);
  trace.lineTo(71, 70);
  trace.lineTo(90, 80);
  trace.lineTo(92, 60);
  trace.lineTo(94, 100);
  trace.lineTo(106, 102);
  p.setPen(QPen(QColor(0x5f, 0xd3, 0x6b), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(trace);
  QFont name(QStringLiteral("Liberation Sans"));
  name.setPixelSize(50);
  name.setBold(true);
  p.setFont(name);
  p.setPen(navy);
  p.drawText(QRect(126, 8, 232, 64), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("ORVANTA"));
  QFont sub(QStringLiteral("Liberation Sans"));
  sub.setPixelSize(24);
  p.setFont(sub);
  p.drawText(QRect(128, 70, 232, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Technologies"));
  return img;
}

QImage EventTypePictures() {
  // Five 10 x 10 pictures: 0 other, 1 reflective, 2 non-reflective, 3 landmark, 4 end.
  static const char* const kRows[10] = {
      // 0         1         2         3         4
      "          "  "    #     "  "#         "  " #        "  "     #    ",
      " ######## "  "    #     "  " ##       "  " ####     "  "     #    ",
      " #      # "  "   ###    "  "   ##     "  " ######   "  "#    #    ",
      " #      # "  "   # #    "  "    #     "  " ####     "  " ##  #    ",
      " #      # "  "## # #    "  "    #     "  " #        "  "   ###    ",
      " #      # "  "  ## #    "  "    #     "  " #        "  "     #    ",
      " #      # "  "     ##   "  "    ##    "  " #        "  "     #    ",
      " #      # "  "       ## "  "      ##  "  " #        "  "     ##   ",
      " ######## "  "         #"  "        ##"  "####      "  "     # ## ",
      "          "  "          "  "          "  "          "  "     #   #",
  };
  // In a one-bit image setPixel takes an index into the colour table, so 0 is white and 1 is black
  // here.
  QImage img(50, 10, QImage::Format_Mono);
  img.setColor(0, qRgb(255, 255, 255));
  img.setColor(1, qRgb(0, 0, 0));
  img.fill(0);
  // The five strings of a row join into one of 50 characters, so column x of picture t is
  // character 10 * t + x. Every string must stay 10 characters long or the pictures after it
  // shift.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 50; ++x)
      if (kRows[y][x] == '#') img.setPixel(x, y, 1);
  return img;
}

// Type 999 shares picture 2 with type 2. Other values outside 0 to 4 give -1, which the drawing
// code must skip.
int EventPictureIndex(int32_t type) {
  if (type == 999) return 2;
  return type >= 0 && type <= 4 ? int(type) : -1;
}

void PrintTitleBlock(Dc& dc, const Rect* b, CReportPrintData& pd) {
  const int32_t L = pd.lineHeight;
  // Logo: the built-in one or the chosen bitmap file; one that cannot be read gives none.
  QImage logo = pd.env.settings.customLogo.empty() ? BuiltInLogo()
                                                   : QImage(Q(pd.env.settings.customLogo));
  if (!logo.isNull() && logo.height() > 0) {
    const int32_t h = b->bottom - b->top;
    // The width follows from the image's proportions, not from the block: the built-in 360 x 120
    // logo at height 200 becomes 600 wide. The product is taken in 64 bits so that a large bitmap
    // cannot overflow it.
    const int32_t w = int32_t(int64_t(h) * logo.width() / logo.height());
    dc.StretchImage(Rect{b->left, b->top, b->left + w, b->top + h}, logo);
  }
  const QFont previous = dc.Font();
  dc.SelectFont(LogFont{-L, 400, QStringLiteral("Arial")});
  const QString version =
      LoadResourceString(kVersionLabelId) + QStringLiteral(": ") + QString::asprintf("%.2lf", pd.env.programVersion);
  // Each width is measured while its own font is selected, the version in regular and the title in
  // bold.
  const int32_t vw = TextWidth(dc, version);
  TextAt(dc, b->right - vw, b->bottom, TA_BASELINE | TA_LEFT, version);
  dc.SelectFont(LogFont{-L, 700, QStringLiteral("Arial")});
  const QString title = LoadResourceString(kProgramTitleId);
  const int32_t tw = TextWidth(dc, title);
  // The title starts at the left end of the wider text. With vw = 500 and tw = 300 both start 500
  // from the right edge; with vw = 300 and tw = 500 the version starts further right.
  const int32_t w = std::max(vw, tw);
  // TA_TOP places the top of the character cell, so the leading is taken off to bring the letters
  // themselves to two lines above the block's bottom.
  TextAt(dc, b->right - w, b->bottom - 2 * L - InternalLeading(dc), TA_TOP | TA_LEFT, title);
  dc.SelectFont(previous);
  dc.SetTextAlign(TA_TOP | TA_LEFT);
}

// info.userData must be set, as it is used unchecked. With R.top = 0 and L = 100 the logo block
// spans 50 to 250, the rules lie at 300 and 500, and 800 is returned; without the logo it is 500.
int32_t PrintPageFrame(Dc& dc, CPrintInfo& info) {
  CReportPrintData& pd = *info.userData;
  const Rect& R = info.rectDraw;
  const int32_t L = pd.lineHeight, d = pd.digitWidth;
  // The header's rules scale with the resolution in whole steps of 100 dpi: 600 dpi gives a pen of
  // 12.
  dc.SetPen(PS_SOLID, 2 * (dc.LogPixelsY() / 100), Rgb(0, 0, 0));
  HLine(dc, R.left, R.right, R.top);
  int32_t y = R.top + L / 2;
  if (pd.env.settings.logo) {
    const Rect block{R.left + d, y, R.right - d, y + 2 * L};
    PrintTitleBlock(dc, &block, pd);
    y += 3 * L;
    HLine(dc, R.left, R.right, y - L / 2);
  }
  const int32_t yt = y + L;
  TextAt(dc, R.right - d, yt, TA_RIGHT | TA_BOTTOM,
         QString::asprintf("Page %4hu", static_cast<unsigned short>(info.currentPage)));
  TextAt(dc, R.left + d, yt, TA_LEFT | TA_BOTTOM,
         FormatReportTime(QStringLiteral("%d/%m/%Y"), pd.printTime, false) + QStringLiteral("   ") +
             FormatReportTime(QStringLiteral("%I:%M:%S %p"), pd.printTime, false));
  y += L + L / 2;
  HLine(dc, R.left, R.right, y);
  // The header changed the pen, so the report's own is selected again for what follows on the
  // page.
  pd.SelectReportPen(dc);
  dc.SetTextAlign(TA_BOTTOM);
  return y + 3 * L - R.top;
}

}  // namespace kalviro::report
