/*
 * Maps a GDI-style drawing interface onto QPainter. A Dc either creates a painter for a device,
 * borrows one from the caller, or has none; without one it can still measure text, and drawing
 * calls do nothing. Pen, brush, raster mode, font and text settings are kept as members and
 * applied in the drawing calls, while pen changes also go to the painter at once through ApplyPen.
 * Fonts come from MakeFont, which turns GDI heights into pixel sizes.
 */
#include "otdr/ui/dc.h"

#include <QFontMetrics>
#include <QHash>
#include <QPen>

#include <cmath>

namespace otdr::ui {

COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return Rgb(255, 255, 255);
    case COLOR_WINDOWTEXT: return Rgb(0, 0, 0);
    case COLOR_INACTIVEBORDER: return Rgb(192, 192, 192);
    case COLOR_HIGHLIGHT: return Rgb(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return Rgb(255, 255, 255);
    case COLOR_BTNFACE: return Rgb(240, 240, 240);
    default: return Rgb(192, 192, 192);
  }
}

// A top byte of 0x80 marks a system colour index in the low 16 bits: 0x80000005 looks up index 5.
// Other values are plain colours whose top byte is dropped.
COLORREF TranslateColor(uint32_t oleColor) {
  if ((oleColor & 0xFF000000u) == 0x80000000u) return GetSysColor(int(oleColor & 0xFFFF));
  return oleColor & 0x00FFFFFFu;
}

namespace {

QFont BaseFont(int pixelSize, int weight) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(std::max(1, pixelSize));
  f.setWeight(weight >= 600 ? QFont::Bold : QFont::Normal);
  return f;
}

// Pixel size whose ascent + descent comes closest to a GDI cell height, cached by height.
int PixelSizeForCell(int cell) {
  static QHash<int, int> cache;
  auto it = cache.constFind(cell);
  if (it != cache.constEnd()) return *it;
  int best = std::max(1, int(std::lround(cell / 1.117)));
  // The upper bound moves with best, so after each fit two larger sizes are still tried. The last
  // size that fits wins; if none fits, the estimate stays. For a cell of 16 the estimate is 14 and
  // the search starts at 12.
  for (int p = std::max(1, best - 2); p <= best + 2; ++p) {
    QFontMetrics fm(BaseFont(p, 400));
    if (fm.ascent() + fm.descent() <= cell) best = p;
  }
  cache.insert(cell, best);
  return best;
}

}  // namespace

// A negative height gives the pixel size directly, so -11 means 11 pixels. A positive one is a
// cell height that must hold ascent plus descent, and zero falls back to 13 pixels.
QFont MakeFont(const LogFont& lf) {
  int pixels = 13;
  if (lf.height < 0) pixels = -lf.height;
  else if (lf.height > 0) pixels = PixelSizeForCell(lf.height);
  return BaseFont(pixels, lf.weight);
}

Dc::Dc() : font_(MakeFont(LogFont{-11, 400, QStringLiteral("MS Sans Serif")})) {}

Dc::Dc(QPaintDevice* device, int logPixelsX, int logPixelsY)
    : logPixelsX_(logPixelsX), logPixelsY_(logPixelsY),
      font_(MakeFont(LogFont{-11, 400, QStringLiteral("MS Sans Serif")})) {
  if (device) {
    owned_ = std::make_unique<QPainter>(device);
    painter_ = owned_.get();
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    ApplyPen();
  }
}

// The painter belongs to the caller. Its state is saved here and restored in the destructor, so
// pen, clip and translation changes made through this object don't outlast it.
Dc::Dc(QPainter* painter, int logPixelsX, int logPixelsY)
    : painter_(painter), logPixelsX_(logPixelsX), logPixelsY_(logPixelsY),
      font_(MakeFont(LogFont{-11, 400, QStringLiteral("MS Sans Serif")})) {
  if (painter_) {
    painter_->save();
    painter_->setRenderHint(QPainter::Antialiasing, false);
    ApplyPen();
  }
}

Dc::~Dc() {
  if (owned_) owned_->end();
  else if (painter_) painter_->restore();
}

void Dc::SetPen(int style, int width, COLORREF colour) {
  penStyle_ = style;
  penWidth_ = width < 1 ? 1 : width;
  penColour_ = colour;
  ApplyPen();
}

void Dc::ApplyPen() {
  if (!painter_) return;
  if (penStyle_ == PS_NULL) {
    painter_->setPen(Qt::NoPen);
    return;
  }
  QPen pen(ToQColor(penColour_));
  pen.setWidth(penWidth_);
  if (penWidth_ <= 1) {
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
  } else {
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
  }
  // Qt measures dash patterns in pen widths. Dividing by the width keeps dashes at 18 pixels and
  // gaps at 6: width 3 gives 6 and 2 units. Dots are not divided and grow with the pen.
  if (penStyle_ == PS_DOT) pen.setDashPattern({3.0, 3.0});
  else if (penStyle_ == PS_DASH) pen.setDashPattern({18.0 / penWidth_, 6.0 / penWidth_});
  painter_->setPen(pen);
}

void Dc::SetBrush(COLORREF colour) {
  nullBrush_ = false;
  brushColour_ = colour;
}

void Dc::SetNullBrush() { nullBrush_ = true; }

void Dc::SetRop2(int rop) { rop_ = rop; }

void Dc::LineTo(int32_t x, int32_t y) {
  if (painter_ && penStyle_ != PS_NULL) {
    // Drawing the same line twice in this mode restores the pixels beneath it. The mode is set
    // back afterwards because fills and text share the painter.
    if (rop_ == R2_NOTXORPEN)
      painter_->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    if (cur_.x == x && cur_.y == y) {
      // Nothing: a zero-length GDI line draws no pixel.
    } else {
      painter_->drawLine(cur_.x, cur_.y, x, y);
    }
    if (rop_ == R2_NOTXORPEN) painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  // The current position moves even with a null pen or no painter, so the next segment starts in
  // the right place.
  cur_ = {x, y};
}

void Dc::SetPixel(int32_t x, int32_t y, COLORREF colour) {
  if (painter_) painter_->fillRect(x, y, 1, 1, ToQColor(colour));
}

void Dc::FillRect(const Rect& r, COLORREF colour) {
  if (painter_ && !r.IsEmpty()) painter_->fillRect(r.ToQRect(), ToQColor(colour));
}

void Dc::Rectangle(const Rect& r) {
  if (!painter_ || r.IsEmpty()) return;
  // The interior is filled before the raster mode is switched, so only the outline is combined
  // with the existing pixels.
  if (!nullBrush_) painter_->fillRect(r.ToQRect(), ToQColor(brushColour_));
  if (penStyle_ == PS_NULL) return;
  if (rop_ == R2_NOTXORPEN) painter_->setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  painter_->setBrush(Qt::NoBrush);
  // Qt draws a one-pixel outline one pixel beyond the given width and height, hence the minus one:
  // left 10 and width 10 cover columns 10 to 19. Wider pens are inset by half their width, so the
  // stroke stays inside the rectangle.
  if (penWidth_ <= 1) painter_->drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
  else painter_->drawRect(QRectF(r.left + penWidth_ / 2.0, r.top + penWidth_ / 2.0,
                                 r.Width() - penWidth_, r.Height() - penWidth_));
  if (rop_ == R2_NOTXORPEN) painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void Dc::Ellipse(const Rect& r) {
  if (!painter_ || r.IsEmpty()) return;
  painter_->setBrush(nullBrush_ ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brushColour_)));
  painter_->drawEllipse(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
  painter_->setBrush(Qt::NoBrush);
}

void Dc::SelectFont(const LogFont& lf) { font_ = MakeFont(lf); }

void Dc::SelectFont(const QFont& f) { font_ = f; }

TextMetrics Dc::GetTextMetrics() const {
  QFontMetrics fm(font_);
  TextMetrics tm;
  tm.ascent = fm.ascent();
  tm.descent = fm.descent();
  tm.height = tm.ascent + tm.descent;
  tm.externalLeading = std::max(0, fm.leading());
  return tm;
}

QSize Dc::GetTextExtent(const QString& text) const {
  QFontMetrics fm(font_);
  return QSize(fm.horizontalAdvance(text), fm.ascent() + fm.descent());
}

void Dc::TextOut(int32_t x, int32_t y, const QString& text) {
  if (!painter_) return;
  QFontMetrics fm(font_);
  const int width = fm.horizontalAdvance(text);
  int left = x;
  // The centre and baseline values share bits with the right and bottom ones, so they are compared
  // in full and tested first.
  if ((align_ & TA_CENTER) == TA_CENTER) left = x - width / 2;
  else if (align_ & TA_RIGHT) left = x - width;
  // drawText expects a baseline. With ascent 10, descent 3 and y 50, top alignment gives 60,
  // baseline alignment 50 and bottom alignment 47.
  int baseline = y + fm.ascent();
  if ((align_ & TA_BASELINE) == TA_BASELINE) baseline = y;
  else if (align_ & TA_BOTTOM) baseline = y - fm.descent();
  if (bkMode_ == OPAQUE)
    painter_->fillRect(QRect(left, baseline - fm.ascent(), width, fm.ascent() + fm.descent()),
                       ToQColor(bkColor_));
  // Text needs its own pen colour; save and restore keep the line pen set by ApplyPen in force.
  painter_->save();
  painter_->setFont(font_);
  painter_->setPen(ToQColor(textColor_));
  painter_->drawText(QPoint(left, baseline), text);
  painter_->restore();
}

void Dc::DrawImage(int32_t x, int32_t y, const QImage& image) {
  if (painter_) painter_->drawImage(QPoint(x, y), image);
}

void Dc::StretchImage(const Rect& dest, const QImage& image) {
  if (painter_ && !dest.IsEmpty()) painter_->drawImage(dest.ToQRect(), image);
}

void Dc::SetClipRect(const Rect& r) {
  if (painter_) painter_->setClipRect(r.ToQRect());
}

void Dc::Translate(int32_t dx, int32_t dy) {
  if (painter_) painter_->translate(dx, dy);
}

void Dc::ClearClip() {
  if (painter_) painter_->setClipping(false);
}

}  // namespace otdr::ui
