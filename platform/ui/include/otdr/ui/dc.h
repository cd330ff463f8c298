#pragma once
// A small GDI-like device context over QPainter: the drawing code keeps the Windows rules
// (rectangles exclude right and bottom, LineTo leaves out its end point, text aligned to the
// top, bottom or baseline of its cell, LOGFONT heights, COLORREF 0x00BBGGRR, NOT-XOR lines).
// A Dc without a device measures text and keeps state but draws nothing.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

namespace otdr::ui {

using COLORREF = uint32_t;

inline constexpr COLORREF Rgb(int r, int g, int b) {
  return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
inline QColor ToQColor(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline COLORREF FromQColor(const QColor& c) { return Rgb(c.red(), c.green(), c.blue()); }

// System colours (the classic indices); OLE_COLOR values with the high byte 0x80 name them.
enum SysColor {
  COLOR_MENU = 4,
  COLOR_WINDOW = 5,
  COLOR_WINDOWTEXT = 8,
  COLOR_INACTIVEBORDER = 11,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
};
COLORREF GetSysColor(int index);
// OleTranslateColor: a system-colour OLE_COLOR to its colour, any other value unchanged.
COLORREF TranslateColor(uint32_t oleColor);

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

// GDI rectangle: covers left..right-1 and top..bottom-1.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool Intersects(const Rect& o) const {
    return !IsEmpty() && !o.IsEmpty() && left < o.right && o.left < right && top < o.bottom &&
           o.top < bottom;
  }
  Rect Normalized() const {
    Rect r = *this;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    return r;
  }
  Rect Inflated(int32_t dx, int32_t dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
  Rect Offset(int32_t dx, int32_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  QRect ToQRect() const { return QRect(left, top, right - left, bottom - top); }
  bool operator==(const Rect&) const = default;
};

enum PenStyle { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_NULL = 5 };
enum Rop2 { R2_COPYPEN = 13, R2_NOTXORPEN = 10 };
enum BkMode { TRANSPARENT = 1, OPAQUE = 2 };
enum TextAlignFlags : unsigned {
  TA_LEFT = 0,
  TA_TOP = 0,
  TA_RIGHT = 2,
  TA_CENTER = 6,
  TA_BOTTOM = 8,
  TA_BASELINE = 24,
};

// The LOGFONT fields the control uses. height > 0: cell height; height < 0: character height,
// both in device pixels. "Arial" and "MS Sans Serif" are drawn with Liberation Sans.
struct LogFont {
  int32_t height = 0;
  int32_t weight = 400;
  QString face = QStringLiteral("Arial");
};

struct TextMetrics {
  int32_t height = 0;  // ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t externalLeading = 0;
};

QFont MakeFont(const LogFont& lf);

class Dc {
 public:
  // Measures only.
  Dc();
  // Draws on a device; logPixels is the device's resolution (96 on the screen).
  explicit Dc(QPaintDevice* device, int logPixelsX = 96, int logPixelsY = 96);
  // Draws through a painter the caller owns and keeps active.
  Dc(QPainter* painter, int logPixelsX, int logPixelsY);
  ~Dc();
  Dc(const Dc&) = delete;
  Dc& operator=(const Dc&) = delete;

  bool IsPrinting() const { return printing_; }
  void SetPrinting(bool printing) { printing_ = printing; }
  int LogPixelsX() const { return logPixelsX_; }
  int LogPixelsY() const { return logPixelsY_; }
  // NUMCOLORS: -1 for more than 256 colours (every device here).
  int NumColors() const { return numColors_; }
  void SetNumColors(int n) { numColors_ = n; }
  bool HasDevice() const { return painter_ != nullptr; }
  QPainter* Painter() { return painter_; }

  void SetPen(int style, int width, COLORREF colour);
  void SetBrush(COLORREF colour);
  void SetNullBrush();
  void SetRop2(int rop);
  int Rop2() const { return rop_; }

  void MoveTo(int32_t x, int32_t y) { cur_ = {x, y}; }
  void LineTo(int32_t x, int32_t y);
  void SetPixel(int32_t x, int32_t y, COLORREF colour);
  void FillRect(const Rect& r, COLORREF colour);
  // Outline with the pen and fill with the brush, inside left..right-1, top..bottom-1.
  void Rectangle(const Rect& r);
  void Ellipse(const Rect& r);

  void SetTextColor(COLORREF c) { textColor_ = c; }
  COLORREF TextColor() const { return textColor_; }
  void SetBkColor(COLORREF c) { bkColor_ = c; }
  void SetBkMode(int mode) { bkMode_ = mode; }
  void SetTextAlign(unsigned align) { align_ = align; }
  void SelectFont(const LogFont& lf);
  void SelectFont(const QFont& f);
  const QFont& Font() const { return font_; }
  TextMetrics GetTextMetrics() const;
  QSize GetTextExtent(const QString& text) const;
  void TextOut(int32_t x, int32_t y, const QString& text);

  void DrawImage(int32_t x, int32_t y, const QImage& image);
  void StretchImage(const Rect& dest, const QImage& image);

  void SetClipRect(const Rect& r);
  void ClearClip();
  // Shifts every later drawing by (dx, dy): a bitmap that covers only part of a page.
  void Translate(int32_t dx, int32_t dy);

 private:
  void ApplyPen();
  std::unique_ptr<QPainter> owned_;
  QPainter* painter_ = nullptr;
  bool printing_ = false;
  int logPixelsX_ = 96;
  int logPixelsY_ = 96;
  int numColors_ = -1;
  int penStyle_ = PS_SOLID;
  int penWidth_ = 1;
  COLORREF penColour_ = 0;
  bool nullBrush_ = false;
  COLORREF brushColour_ = 0xFFFFFF;
  int rop_ = R2_COPYPEN;
  Point cur_;
  COLORREF textColor_ = 0;
  COLORREF bkColor_ = 0xFFFFFF;
  int bkMode_ = OPAQUE;
  unsigned align_ = TA_LEFT | TA_TOP;
  QFont font_;
};

}  // namespace otdr::ui
