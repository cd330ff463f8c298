/*
 * Paints a 64 by 64 pixmap in code, so the icon needs no image file.
 */
#include "widgets/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kalviro {

QIcon AppIcon() {
  QPixmap pm(64, 64);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x12, 0x2f, 0x5c));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
  QPainterPath trace;
  // y grows downwards, so the line falls from left to right, except for the spike up to 22 at x
  // 38.
  trace.moveTo(8, 18);
  trace.lineTo(26, 28);
  trace.lineTo(26, 32);
  trace.lineTo(36, 37);
  trace.lineTo(38, 22);
  trace.lineTo(40, 40);
  trace.lineTo(48, 44);
  trace.lineTo(49, 56);
  trace.lineTo(58, 57);
  p.setPen(QPen(QColor(0x5f, 0xd3, 0x6b), 3.5));
  p.setBrush(Qt::NoBrush);
  p.drawPath(trace);
  return QIcon(pm);
}

} // namespace kalviro
