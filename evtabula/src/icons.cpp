// The pictures of the row icons. Each is drawn in four colours: a dark-red background, figures
// in pure blue and details in pure red and black; the three key colours are then mapped to the
// inactive-border grey (red), the trace colour (blue) and the window colour (dark red). The
// flagged pictures (an entry out of range of the test) show the figure in the window colour on
// a block of the trace colour.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include "ctrl_data.h"

namespace evtabula {

namespace {

// Turns a bitmap id and a trace colour into a row icon. MakeRowIcon has DrawBitmap paint a 16 by
// 16 image, for which PictureOf picks the figure and DrawFigure draws it, and then replaces the
// key colours pixel by pixel. These constants tie the two stages together: drawing must use
// exactly these colours, because a pixel of any other value passes through the replacement
// unchanged, as black does on purpose.
const QColor kDarkRed(128, 0, 0);  // COLORREF 0x000080
const QColor kBlue(0, 0, 255);     // COLORREF 0xFF0000
const QColor kRed(255, 0, 0);      // COLORREF 0x0000FF
const QColor kBlack(0, 0, 0);

enum class Figure {
  TraceLoaded, TraceNotLoaded, Dot, Loss, Gain, Break, Reflective, Landmark, End, Other,
  OutOfRange, Cross
};

// The square cap extends a stroke by half its width past both end points, and the mitre join keeps
// corners sharp.
void Line(QPainter& p, const QColor& c, std::initializer_list<QPoint> points, int width = 2) {
  p.setPen(QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  const std::vector<QPoint> v(points);
  p.drawPolyline(v.data(), static_cast<int>(v.size()));
}

// Without a pen the polygon gets no outline. The brush is reset so that later outline calls on the
// same painter are not filled.
void Fill(QPainter& p, const QColor& c, std::initializer_list<QPoint> points) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  const std::vector<QPoint> v(points);
  p.drawPolygon(v.data(), static_cast<int>(v.size()));
  p.setBrush(Qt::NoBrush);
}

// Draws on a 16 by 16 grid. The colour fg is blue for a plain picture and dark red for a flagged
// one; red and black details do not depend on it.
void DrawFigure(QPainter& p, Figure figure, const QColor& fg) {
  switch (figure) {
    case Figure::TraceLoaded:
      p.fillRect(2, 1, 12, 14, fg);
      p.setPen(QPen(kBlack, 1));
      // With a one-pixel pen drawRect covers one pixel more than its size, so 11 by 13 frames the
      // 12 by 14 block exactly.
      p.drawRect(2, 1, 11, 13);
      Line(p, kBlack, {{4, 4}, {6, 5}, {7, 3}, {8, 8}, {11, 10}}, 1);
      break;
    case Figure::TraceNotLoaded:
      // The red sheet ends up grey, which sets a trace that is not loaded apart from a loaded one.
      p.fillRect(2, 1, 12, 14, kRed);
      p.setPen(QPen(fg, 1));
      p.drawRect(2, 1, 11, 13);
      Line(p, fg, {{4, 4}, {6, 5}, {7, 3}, {8, 8}, {11, 10}}, 1);
      break;
    case Figure::Dot:
      Fill(p, fg, {{8, 4}, {12, 8}, {8, 12}, {4, 8}});
      break;
    case Figure::Loss:
      Line(p, fg, {{1, 4}, {7, 4}, {8, 11}, {14, 11}});
      break;
    case Figure::Gain:
      Line(p, fg, {{1, 11}, {7, 11}, {8, 4}, {14, 4}});
      break;
    case Figure::Break:
      Line(p, fg, {{1, 7}, {5, 7}});
      Fill(p, fg, {{7, 1}, {11, 1}, {9, 6}, {12, 6}, {6, 15}, {8, 8}, {5, 8}});
      break;
    case Figure::Reflective:
      Line(p, fg, {{1, 12}, {5, 12}, {7, 2}, {9, 12}, {14, 12}});
      break;
    case Figure::Landmark:
      Line(p, kBlack, {{4, 2}, {4, 14}}, 1);
      Line(p, kBlack, {{2, 14}, {7, 14}}, 1);
      Fill(p, fg, {{5, 2}, {13, 5}, {5, 8}});
      break;
    case Figure::End:
      Line(p, fg, {{1, 4}, {8, 4}, {8, 12}});
      Line(p, kBlack, {{9, 12}, {10, 11}, {11, 13}, {12, 11}, {13, 13}, {14, 12}}, 1);
      break;
    case Figure::Other:
      p.setPen(QPen(fg, 2));
      // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc starts
      // at the bottom, runs over the right and the top and ends at the left; with the stem and the
      // dot below it forms a question mark.
      p.drawArc(QRect(5, 2, 6, 6), -90 * 16, 270 * 16);
      Line(p, fg, {{8, 8}, {8, 10}});
      p.fillRect(7, 12, 2, 2, fg);
      break;
    case Figure::OutOfRange:
      Line(p, fg, {{1, 8}, {9, 8}});
      Fill(p, fg, {{9, 3}, {14, 8}, {9, 13}});
      break;
    case Figure::Cross:
      Line(p, fg, {{3, 3}, {12, 12}});
      Line(p, fg, {{12, 3}, {3, 12}});
      break;
  }
}

struct Picture {
  Figure figure;
  bool flagged;
};

// An id that is not listed falls back to the question mark, so a wrong id still gives a visible
// icon.
Picture PictureOf(int bitmapId) {
  switch (bitmapId) {
    case 239: return {Figure::TraceLoaded, false};
    case 249: return {Figure::TraceNotLoaded, false};
    case 209: return {Figure::Dot, false};
    case 203: return {Figure::Loss, false};
    case 206: return {Figure::Gain, false};
    case 204: return {Figure::Break, false};
    case 208: return {Figure::Reflective, false};
    case 207: return {Figure::Landmark, false};
    case 205: return {Figure::End, false};
    case 210: return {Figure::Other, false};
    case 223: return {Figure::OutOfRange, false};
    case 224: return {Figure::Cross, false};
    case 231: return {Figure::Loss, true};
    case 227: return {Figure::Gain, true};
    case 225: return {Figure::Break, true};
    case 230: return {Figure::Reflective, true};
    case 228: return {Figure::Cross, true};
    case 226: return {Figure::End, true};
    default: return {Figure::Other, false};
  }
}

QImage DrawBitmap(int bitmapId) {
  QImage image(16, 16, QImage::Format_RGB32);
  // A new QImage has undefined contents, so the background must be filled before drawing.
  image.fill(kDarkRed);
  QPainter p(&image);
  // Smoothed edges would blend the key colours into shades that the replacement in MakeRowIcon
  // does not match.
  p.setRenderHint(QPainter::Antialiasing, false);
  const Picture picture = PictureOf(bitmapId);
  if (picture.flagged) {
    p.fillRect(0, 0, 16, 16, kBlue);
    DrawFigure(p, picture.figure, kDarkRed);
  } else {
    DrawFigure(p, picture.figure, kBlue);
  }
  return image;
}

}  // namespace

QIcon MakeRowIcon(int bitmapId, uint32_t traceColour) {
  // Read when the icon is made; an existing icon does not follow a later palette change.
  const QColor window = QGuiApplication::palette().color(QPalette::Base);
  const QColor trace = FromColorRef(traceColour);
  QColor grey = FromColorRef(0xC8D0D4);  // the inactive-border colour
  // Grey must stand out from its surroundings. If the trace colour is 0xC8D0D4 on a white window,
  // the grey becomes 0x808080; if the window itself has that value, it becomes 0xC0C0C0.
  if (grey.rgb() == window.rgb() || grey.rgb() == trace.rgb()) {
    grey = FromColorRef(0x808080);
    if (grey.rgb() == window.rgb()) grey = FromColorRef(0xC0C0C0);
  }
  QImage image = DrawBitmap(bitmapId);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // The top byte of an RGB32 pixel carries no colour, but QColor::rgb gives it as 0xFF, so it
      // is set before comparing.
      const QRgb c = line[x] | 0xFF000000u;
      // Each pixel is tested once on its drawn colour. With a pure red trace colour, a blue pixel
      // becomes red and is not then turned grey.
      if (c == kRed.rgb()) line[x] = grey.rgb();
      else if (c == kBlue.rgb()) line[x] = trace.rgb();
      else if (c == kDarkRed.rgb()) line[x] = window.rgb();
    }
  }
  return QIcon(QPixmap::fromImage(image));
}

}  // namespace evtabula
