/*
 * Draws the start-up window in code, without an image file: gradient, sample trace, title, maker
 * line and border, in that order, so the text lies over the trace. The constructor fixes the size,
 * which ShowNow needs to centre the window.
 */
#include "app/Splash.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "base/StringTable.h"

namespace kalviro {

CSplashWnd::CSplashWnd() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(480, 280);
}

void CSplashWnd::ShowNow() {
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
  // Paints within this call; show alone leaves painting to the event loop, which may not be
  // running yet.
  repaint();
}

void CSplashWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, height());
  sky.setColorAt(0, QColor(0x12, 0x2f, 0x5c));
  sky.setColorAt(1, QColor(0x06, 0x10, 0x24));
  p.fillRect(rect(), sky);
  // A trace as the instrument draws it: slope, a splice step, a connector peak, the end.
  QPainterPath trace;
  // y grows downwards, so the splice step is a drop from 0.48 to 0.52 of the height at one x.
  const double w = width(), h = height();
  trace.moveTo(20, h * 0.35);
  trace.lineTo(w * 0.35, h * 0.48);
  trace.lineTo(w * 0.35, h * 0.52);
  trace.lineTo(w * 0.55, h * 0.60);
  trace.lineTo(w * 0.56, h * 0.42);
  trace.lineTo(w * 0.575, h * 0.62);
  trace.lineTo(w * 0.78, h * 0.70);
  trace.lineTo(w * 0.79, h * 0.55);
  trace.lineTo(w * 0.80, h * 0.92);
  trace.lineTo(w - 20, h * 0.94);
  p.setPen(QPen(QColor(0x5f, 0xd3, 0x6b), 2));
  p.drawPath(trace);
  p.setPen(Qt::white);
  QFont title(QStringLiteral("Liberation Sans"), 22, QFont::Bold);
  p.setFont(title);
  p.drawText(QRect(24, 20, width() - 48, 40), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromStdString(LoadStr(IDS_APP_TITLE)));
  QFont maker(QStringLiteral("Liberation Sans"), 11);
  p.setFont(maker);
  p.drawText(QRect(24, 58, width() - 48, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromStdString(LoadStr(IDS_MAKER)));
  p.setPen(QColor(0x40, 0x60, 0x90));
  // The outline reaches one pixel past the rectangle's size, so 479 by 279 fits the 480 by 280
  // window.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace kalviro
