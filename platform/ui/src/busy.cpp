/*
 * Shows that the program is busy and holds back user input while work runs. Wait cursor calls nest
 * through one shared depth count. The two locks each install an application-wide event filter with
 * its own verdict: one blocks a window and its children, the other blocks everything except one
 * allowed widget. Destroying the filter lifts the block. The pump functions keep events flowing
 * while code waits, with or without an application object.
 */
#include "otdr/ui/busy.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>

#include "otdr/io/clock.h"

namespace otdr::ui {
namespace {
int g_waitDepth = 0;

QWidget* WidgetOf(QObject* target) { return qobject_cast<QWidget*>(target); }

// True for the ancestor itself too. The parent chain crosses window borders, so a dialog parented
// to the window counts as inside it; a null w gives false.
bool Contains(const QWidget* ancestor, const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (w == ancestor) return true;
  return false;
}
}  // namespace

void BeginWaitCursor() {
  if (g_waitDepth++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

// An unmatched call is ignored. After two begins, one end leaves the depth at 1 and the cursor
// stays; the second end restores it.
void EndWaitCursor() {
  if (g_waitDepth == 0) return;
  if (--g_waitDepth == 0) QApplication::restoreOverrideCursor();
}

int WaitCursorDepth() { return g_waitDepth; }

bool IsKeyInput(const QEvent* e) {
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
      return true;
    default:
      return false;
  }
}

bool IsMouseInput(const QEvent* e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

bool IsUserInput(const QEvent* e) {
  if (IsKeyInput(e) || IsMouseInput(e)) return true;
  switch (e->type()) {
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
      return true;
    default:
      return false;
  }
}

InputFilter::InputFilter(Verdict swallow) : swallow_(std::move(swallow)) {
  if (qApp) qApp->installEventFilter(this);
}

InputFilter::~InputFilter() {
  if (qApp) qApp->removeEventFilter(this);
}

bool InputFilter::eventFilter(QObject* target, QEvent* event) {
  // Only events from the window system are judged, so events the program sends itself pass.
  // Shortcut is the exception: Qt's shortcut handling sends it as a non-spontaneous event.
  if (!event->spontaneous() && event->type() != QEvent::Shortcut) return false;
  bool judged = IsUserInput(event) || event->type() == QEvent::Close;
  return judged && swallow_(target, event);
}

BusyLock::~BusyLock() { SetBusy(false); }

void BusyLock::SetBusy(bool busy) {
  if (busy == IsBusy()) return;
  if (!busy) {
    filter_.reset();
    if (window_) window_->unsetCursor();
    return;
  }
  // The verdict holds a guarded pointer, so once the window is destroyed it swallows nothing.
  QPointer<QWidget> window = window_;
  filter_ = std::make_unique<InputFilter>([window](QObject* target, QEvent* event) {
    if (!window) return false;
    // A shortcut's target can be an action rather than a widget, so the active window decides
    // instead of the parent chain.
    if (event->type() == QEvent::Shortcut) return QApplication::activeWindow() == window;
    QWidget* w = WidgetOf(target);
    // Close is swallowed for the window itself only; a child dialog can still be closed.
    return w && Contains(window, w) && (event->type() != QEvent::Close || w == window);
  });
  if (window_) window_->setCursor(Qt::WaitCursor);
}

InputLock::~InputLock() { Unlock(); }

void InputLock::Lock(QWidget* allowed) {
  allowed_ = allowed;
  QPointer<QWidget> keep = allowed;
  filter_ = std::make_unique<InputFilter>([keep](QObject* target, QEvent* event) {
    QWidget* w = WidgetOf(target);
    // Close requests are refused for every widget but the allowed widget's own window; once the
    // allowed widget is gone, they are refused for all.
    if (event->type() == QEvent::Close) return w && (!keep || w != keep->window());
    if (!keep) return true;
    if (IsKeyInput(event)) {
      QWidget* active = QApplication::activeWindow();
      // Keys pass when the active window is the allowed widget or one of its ancestors.
      for (QWidget* p = keep; p; p = p->parentWidget())
        if (p == active) return false;
      return true;
    }
    if (IsMouseInput(event) || event->type() == QEvent::ContextMenu) {
      // The pointer position decides, not the target. A context menu event carries no single-point
      // position here, so the cursor's is used.
      QPoint pos = QCursor::pos();
      if (auto* me = dynamic_cast<QSinglePointEvent*>(event)) pos = me->globalPosition().toPoint();
      QRect rect = keep->isWindow() ? keep->frameGeometry()
                                    : QRect(keep->mapToGlobal(QPoint(0, 0)), keep->size());
      return !rect.contains(pos);
    }
    return true;
  });
}

void InputLock::Unlock() {
  filter_.reset();
  allowed_ = nullptr;
}

void PumpEvents(int64_t ms) {
  if (!QCoreApplication::instance()) {
    io::sleepMs(ms);
    return;
  }
  auto real = std::chrono::duration_cast<std::chrono::milliseconds>(io::realDuration(ms)).count();
  QEventLoop loop;
  // A negative duration is clamped to 0, so the loop is asked to quit at the first chance.
  QTimer::singleShot(static_cast<int>(std::max<int64_t>(real, 0)), &loop, &QEventLoop::quit);
  loop.exec();
}

void InstallEventPumpAsIdle() {
  io::setIdleFunction(
      [](void*) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return 0;
      },
      nullptr);
}

}  // namespace otdr::ui
