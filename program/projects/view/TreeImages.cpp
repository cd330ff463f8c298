/*
 * Draws the project tree's icons in code with QPainter, one picture per call. FixedTreeImage picks
 * a drawing by index, and ColorTreeImage turns a packed colour and a variant number into a trace
 * page. Each picture starts as a transparent 16 x 16 pixmap on which small helpers paint in
 * layers, so the order of their calls decides what covers what. Nothing is kept between calls.
 * QPixmap needs a running QGuiApplication, so neither entry point may be used before the
 * application object exists.
 */
#include "projects/view/TreeImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kalviro {
namespace {

constexpr int kSize = 16;

// A COLORREF keeps red in its lowest byte, the reverse of Qt's QRgb, so 0x000000FF gives pure red.
// The top byte is ignored and the colour is opaque.
QColor FromColorRef(uint32_t c) {
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

QPixmap Blank() {
  QPixmap pm(kSize, kSize);
  // A new QPixmap has undefined contents; without this fill, pixels that no helper paints would
  // show garbage.
  pm.fill(Qt::transparent);
  return pm;
}

// Leaves its font and pen set on the painter, so anything drawn afterwards must choose its own
// pen. The size is in pixels, not points, to suit the fixed pixel grid.
void Letter(QPainter& p, const QRect& box, const QString& text, const QColor& colour, int px) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(px);
  f.setBold(true);
  p.setFont(f);
  p.setPen(colour);
  p.drawText(box, Qt::AlignCenter, text);
}

// A folder, closed or open, with a letter on its face.
QPixmap Folder(bool open, const QColor& face, const QString& mark) {
  QPixmap pm = Blank();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor edge = face.darker(170);
  p.setPen(edge);
  p.setBrush(face.darker(115));
  // The outline makes a QPainter rectangle one pixel larger than its numbers, so the tab covers
  // rows 3 to 5 and the body drawn next overlaps its lower edge.
  p.drawRect(1, 3, 6, 2);  // tab
  if (open) {
    p.setBrush(face.darker(120));
    // The darker back goes first, so that the slanted front covers its lower part and the folder
    // looks open.
    p.drawRect(1, 4, 13, 10);
    QPainterPath front;
    front.moveTo(3, 7);
    front.lineTo(15, 7);
    front.lineTo(13, 14);
    front.lineTo(1, 14);
    front.closeSubpath();
    p.setBrush(face);
    p.drawPath(front);
  } else {
    p.setBrush(face);
    p.drawRect(1, 5, 13, 9);
  }
  // A single letter gets 9 pixels; two, as in "AB", get 7 to fit the same box.
  if (!mark.isEmpty()) Letter(p, QRect(2, 6, 12, 9), mark, QColor(40, 40, 40), mark.size() > 1 ? 7 : 9);
  return pm;
}

// A small module block with its name.
QPixmap Module(const QColor& colour, const QString& name) {
  QPixmap pm = Blank();
  QPainter p(&pm);
  p.setPen(colour.darker(160));
  p.setBrush(colour);
  // The outline straddles the edge, so running from 0.5 to 15.5 it just fills the 16 pixel width.
  p.drawRoundedRect(QRectF(0.5, 2.5, 15, 11), 2, 2);
  Letter(p, QRect(0, 3, 16, 11), name, Qt::white, name.size() > 2 ? 6 : 8);
  return pm;
}

// A project: a bound folder of pages; the active one carries a red mark.
QPixmap Project(bool active) {
  QPixmap pm = Blank();
  QPainter p(&pm);
  p.setPen(QColor(30, 50, 110));
  p.setBrush(QColor(70, 110, 200));
  p.drawRect(2, 1, 11, 13);
  p.setBrush(Qt::white);
  p.drawRect(4, 3, 7, 4);
  p.setPen(QColor(200, 220, 255));
  p.drawLine(4, 10, 11, 10);
  p.drawLine(4, 12, 11, 12);
  // Drawn last, so the mark lies over the corner of the cover.
  if (active) {
    p.setPen(QColor(120, 0, 0));
    p.setBrush(QColor(230, 30, 30));
    p.drawEllipse(QRectF(9.5, 8.5, 6, 6));
  }
  return pm;
}

// A trace document: a page with a folded corner.
void Page(QPainter& p, const QColor& fill) {
  QPainterPath page;
  page.moveTo(2, 0.5);
  page.lineTo(10.5, 0.5);
  page.lineTo(13.5, 3.5);
  page.lineTo(13.5, 15.5);
  page.lineTo(2, 15.5);
  page.closeSubpath();
  p.setPen(QColor(110, 110, 110));
  p.setBrush(fill);
  p.drawPath(page);
  // These two lines join the slanted edge of the path to form the folded triangle.
  p.drawLine(QPointF(10.5, 0.5), QPointF(10.5, 3.5));
  p.drawLine(QPointF(10.5, 3.5), QPointF(13.5, 3.5));
}

// The template mark: a small red "T" in the lower right corner.
void TemplateMark(QPainter& p) {
  // Without an outline the square fills exactly pixels 9 to 15. Letter sets a pen again, which the
  // text needs to be visible.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 0, 0));
  p.drawRect(9, 9, 7, 7);
  Letter(p, QRect(9, 9, 7, 7), QStringLiteral("T"), Qt::white, 7);
}

// A decaying trace line (a sweep) across the page.
void Sweep(QPainter& p, const QColor& colour, qreal width) {
  QPainterPath trace;
  trace.moveTo(3, 4);
  trace.lineTo(5, 6);
  trace.lineTo(6, 5);
  trace.lineTo(8, 8);
  trace.lineTo(9, 7);
  trace.lineTo(12, 12);
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // drawPath also fills open paths, so the brush left by Page would paint the area under the
  // sweep.
  p.setBrush(Qt::NoBrush);
  p.drawPath(trace);
}

// Table rows in the colour (shown in the table view only).
void Rows(QPainter& p, const QColor& colour) {
  p.setPen(QPen(colour, 1));
  for (int y = 4; y <= 13; y += 3) p.drawLine(4, y, 11, y);
}

// A null colour means a file in no view: it gets grey rows, and only variant 1 adds the template
// mark. With a colour, odd variants are templates, 2 and 3 show rows, and 4 and up are current.
// Variant 5 thus gives a yellowish page, a 2.2 wide sweep, a black frame and the "T" on top.
QPixmap FileImage(const QColor* colour, int variant) {
  QPixmap pm = Blank();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  const bool current = variant >= 4;
  Page(p, current ? QColor(255, 255, 210) : Qt::white);
  if (colour) {
    if (variant == 2 || variant == 3)
      Rows(p, *colour);
    else
      Sweep(p, *colour, current ? 2.2 : 1.4);
  } else {
    p.setPen(QColor(190, 190, 190));
    for (int y = 4; y <= 13; y += 3) p.drawLine(4, y, 11, y);
  }
  if (current) {
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 15, 15));
  }
  const bool isTemplate = colour ? (variant % 2) == 1 : variant == 1;
  if (isTemplate) TemplateMark(p);
  return pm;
}

} // namespace

// An index outside 0 to 16 gives a null icon. A new case must be matched in kFixedTreeImages.
QIcon FixedTreeImage(int index) {
  const QColor yellow(240, 200, 80), green(150, 210, 120), blue(140, 180, 240), purple(190, 150, 220);
  switch (index) {
    case 0: return QIcon(Project(false));
    case 1: return QIcon(Project(true));
    case 2: return QIcon(Folder(false, yellow, QString()));
    case 3: return QIcon(Folder(true, yellow, QString()));
    case 4: return QIcon(Folder(false, green, QStringLiteral("A")));
    case 5: return QIcon(Folder(true, green, QStringLiteral("A")));
    case 6: return QIcon(Folder(false, blue, QStringLiteral("B")));
    case 7: return QIcon(Folder(true, blue, QStringLiteral("B")));
    case 8: return QIcon(Folder(false, purple, QStringLiteral("AB")));
    case 9: return QIcon(Folder(true, purple, QStringLiteral("AB")));
    case 10: return QIcon(Module(QColor(20, 110, 60), QStringLiteral("OT")));
    case 11: return QIcon(Module(QColor(160, 80, 0), QStringLiteral("W")));
    case 12: return QIcon(Module(QColor(0, 100, 160), QStringLiteral("FM")));
    case 13: return QIcon(Module(QColor(120, 0, 120), QStringLiteral("PM")));
    case 14: return QIcon(Module(QColor(90, 90, 90), QStringLiteral("PMD")));
    case 15: return QIcon(FileImage(nullptr, 0));
    case 16: return QIcon(FileImage(nullptr, 1));
    default: return QIcon();
  }
}

QIcon ColorTreeImage(uint32_t colorref, int variant) {
  // The check is needed because FileImage would draw any variant from 4 upwards as the current
  // trace.
  if (variant < 0 || variant > 5) return QIcon();
  const QColor colour = FromColorRef(colorref);
  return QIcon(FileImage(&colour, variant));
}

} // namespace kalviro
