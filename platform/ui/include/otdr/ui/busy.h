#pragma once
// Keeping the user out while the program waits: the wait cursor, filters that swallow user
// input, and pumping events for a while on the user-interface thread.

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

class QEvent;
class QWidget;

namespace otdr::ui {

// The application-wide wait cursor, counted: Begin/End pair up; Restore shows it again after
// something replaced it.
void BeginWaitCursor();
void EndWaitCursor();
int WaitCursorDepth();

class WaitCursor {
 public:
  WaitCursor() { BeginWaitCursor(); }
  ~WaitCursor() { EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Keys, mouse buttons and moves, wheel, shortcuts, context menus, touch and tablet input.
bool IsUserInput(const QEvent* event);
bool IsKeyInput(const QEvent* event);
bool IsMouseInput(const QEvent* event);

// While it lives, user input for which the verdict answers true is swallowed. Only input
// from the window system is judged; events the program sends itself pass.
class InputFilter : public QObject {
 public:
  using Verdict = std::function<bool(QObject* target, QEvent* event)>;
  explicit InputFilter(Verdict swallow);
  ~InputFilter() override;

 protected:
  bool eventFilter(QObject* target, QEvent* event) override;

 private:
  Verdict swallow_;
};

// The communication-busy state of a main window: while busy the window and everything in it
// take no input and cannot be closed, and show the wait cursor; other top-level windows (the
// instrument dialogs) stay usable. The window itself is never disabled.
class BusyLock {
 public:
  explicit BusyLock(QWidget* window) : window_(window) {}
  ~BusyLock();
  void SetBusy(bool busy);
  bool IsBusy() const { return filter_ != nullptr; }

 private:
  QPointer<QWidget> window_;
  std::unique_ptr<InputFilter> filter_;
};

// Input lock: while locked, keyboard input passes only while the allowed window (or one of
// its parents) is the active window, mouse input only inside the allowed window's rectangle;
// closing other windows is refused. Without an allowed window everything is swallowed.
class InputLock {
 public:
  ~InputLock();
  void Lock(QWidget* allowed);
  void Unlock();
  bool IsLocked() const { return filter_ != nullptr; }

 private:
  QPointer<QWidget> allowed_;
  std::unique_ptr<InputFilter> filter_;
};

// Handles events for ms nominal milliseconds of the program's clock, then returns.
void PumpEvents(int64_t ms);
// Waits of the program's clock (instrument answers, busy ports) keep the windows alive.
void InstallEventPumpAsIdle();

}  // namespace otdr::ui
