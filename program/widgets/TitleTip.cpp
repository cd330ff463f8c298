/*
 * Shows a text in a floating window after a delay and takes it away again. Show stores the request
 * and starts the timer, and each tick calls Display, which decides from the pointer and the focus
 * whether the tip appears. While it is shown, Capture holds the mouse grab and a filter on the
 * whole application, so the tip sees moves, keys, clicks and wheel turns before their receivers
 * do. Hide undoes window, capture and timer together.
 */
#include "widgets/TitleTip.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace kalviro {
namespace {

QPoint g_lastPoint(0, 0);

bool ProgramHasFocus() { return QApplication::focusWidget() != nullptr; }

} // namespace

CTitleTip::CTitleTip()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("ZTitleTip"));
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setCursor(Qt::ArrowCursor);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);
  timer_.setInterval(kDelayMs);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

CTitleTip::~CTitleTip() { Capture(false); }

QPoint CTitleTip::LastPoint() { return g_lastPoint; }

bool CTitleTip::Create(QWidget* parent) {
  parent_ = parent;
  hide();
  return parent != nullptr;
}

void CTitleTip::Show(const QRect& rect, int x, int y, const QString& text) {
  // Each call starts the delay anew: calls 300 ms apart keep putting off a hidden tip.
  timer_.stop();
  pendingRect_ = rect;
  pendingX_ = x;
  pendingY_ = y;
  pendingText_ = text;
  if (isVisible()) {
    // Display leaves a visible tip as it is, so the old one has to be hidden before the new text
    // can appear.
    Hide();
    Display(pendingRect_, pendingX_, pendingY_, pendingText_);
  } else {
    timer_.start();
  }
}

void CTitleTip::Hide() {
  if (isVisible()) hide();
  Capture(false);
  timer_.stop();
}

void CTitleTip::OnTimer() {
  // Periodic: while shown each tick checks the pointer and the focus again.
  Display(pendingRect_, pendingX_, pendingY_, pendingText_);
}

QSize CTitleTip::GetTextSize(const QString& text) const {
  // An empty text has no line at all.
  if (text.isEmpty()) return QSize(0, 0);
  const QFontMetrics fm(parent_ ? parent_->font() : font());
  // "ab" and "cde" split by a line feed give the width of the wider line and twice the line
  // height.
  const QStringList lines = text.split(QLatin1Char('\n'));
  int width = 0;
  for (const QString& line : lines) width = std::max(width, fm.horizontalAdvance(line));
  return QSize(width, int(lines.size()) * fm.height());
}

void CTitleTip::Display(const QRect& rect, int x, int y, const QString& text) {
  // Tested before visibility, so a tick also closes a shown tip whose cell the pointer has left.
  if (!rect.contains(QCursor::pos())) {
    Hide();
    return;
  }
  if (isVisible()) return;
  if (!ProgramHasFocus()) {
    Hide();
    return;
  }
  itemRect_ = rect;
  const int base = text.isEmpty() ? 0 : x;
  if (parent_) setFont(parent_->font());
  const QSize size = GetTextSize(text);
  // A text of 80 by 16 at (200, 100) gives a window at (210, 110) of 90 by 26, with the text
  // starting 3 pixels inside.
  setGeometry(base + kOffset, y + kOffset, size.width() + kPadding, size.height() + kPadding);
  textRect_ = QRect(kMargin, kMargin, size.width(), size.height());
  text_ = text;
  show();
  // Comes after show() because Qt lets only visible widgets grab the mouse.
  if (!captured_) Capture(true);
}

void CTitleTip::Capture(bool on) {
  if (on == captured_) return;
  captured_ = on;
  if (on) {
    grabMouse();
    if (qApp) qApp->installEventFilter(this);
  } else {
    if (qApp) qApp->removeEventFilter(this);
    // Another widget may have taken the grab meanwhile; that one is left alone.
    if (QWidget::mouseGrabber() == this) releaseMouse();
  }
}

QWidget* CTitleTip::TargetAt(const QPoint& global) const {
  QWidget* target = QApplication::widgetAt(global);
  if (!target || target == this) target = parent_;
  return target;
}

void CTitleTip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::ToolTipText));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setFont(font());
  p.drawText(textRect_, Qt::AlignLeft | Qt::AlignTop, text_);
}

void CTitleTip::mouseMoveEvent(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  if (!itemRect_.contains(global)) {
    Hide();
    if (QWidget* target = TargetAt(global)) {
      auto* move = new QMouseEvent(QEvent::MouseMove, QPointF(target->mapFromGlobal(global)), event->globalPosition(),
                                   Qt::NoButton, event->buttons(), event->modifiers());
      // Posted, so the widget beneath handles it after this handler has returned. Qt deletes
      // posted events, hence the allocation with new.
      QApplication::postEvent(target, move);
    }
    return;
  }
  // Moving the tip can bring another move event for the same pointer position; such repeats end
  // here.
  if (global == g_lastPoint) return;
  g_lastPoint = global;
  move(global.x() + kOffset, global.y() + kOffset);
  update();
}

bool CTitleTip::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      // Hide also removes this filter, so the copy sent below does not pass through it a second
      // time.
      Hide();
      auto* key = static_cast<QKeyEvent*>(event);
      // A key meant for another widget goes to the owner as a copy and the original is swallowed.
      // A key already on its way to the owner passes unchanged, so it arrives once.
      if (parent_ && watched != parent_) {
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                       ushort(key->count()));
        QApplication::sendEvent(parent_, &copy);
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonPress: {
      auto* press = static_cast<QMouseEvent*>(event);
      const QPointF global = press->globalPosition();
      // Hidden first, so that TargetAt finds the widget beneath and not the tip.
      Hide();
      // The click reaches the window beneath the tip, as a click in its client area.
      QWidget* target = TargetAt(global.toPoint());
      if (!target) return true;
      QMouseEvent copy(QEvent::MouseButtonPress, QPointF(target->mapFromGlobal(global.toPoint())), global,
                       press->button(), press->buttons(), press->modifiers());
      QApplication::sendEvent(target, &copy);
      return true;
    }
    case QEvent::Wheel:
      Hide();
      return false;
    default:
      break;
  }
  // Any other event is a chance to notice that the focus is gone. Paint is left out, so the tip is
  // not hidden in the middle of painting.
  if (!ProgramHasFocus() && isVisible() && event->type() != QEvent::Paint) Hide();
  return false;
}

} // namespace kalviro
