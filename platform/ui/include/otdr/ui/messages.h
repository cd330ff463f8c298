#pragma once
// Window handles, sent and posted messages, and timers by id.
//
// A window that takes part registers itself and gets a 32-bit handle. SendMessage calls the
// window's procedure at once and returns its answer; PostMessage queues the message (first in,
// first out) and the user-interface thread delivers it later; a message whose window is gone
// by then is dropped. Timers belong to a window and are named by the caller's id; a killed
// timer delivers no tick that was still pending.

#include <cstdint>
#include <map>
#include <memory>

class QTimer;

namespace otdr::ui {

using Hwnd = uint32_t;  // 0 is no window

enum : uint32_t {
  WM_CLOSE = 0x0010,
  WM_COPYDATA = 0x004A,
  WM_COMMAND = 0x0111,
  WM_TIMER = 0x0113,
  WM_USER = 0x0400,
};

// The record WM_COPYDATA carries in lParam.
struct CopyData {
  uint32_t dwData = 0;
  uint32_t cbData = 0;
  const void* lpData = nullptr;
};

class MessageWindow {
 public:
  MessageWindow();
  virtual ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  Hwnd hwnd() const { return hwnd_; }

  // The window procedure: every sent and posted message, and WM_TIMER with the id in wParam.
  virtual intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) = 0;

  // Starts (or restarts with the new period) timer id; the period is nominal milliseconds of
  // the program's clock. Answers id, or 0 when id is 0.
  uint32_t SetTimer(uint32_t id, uint32_t ms);
  // False when the timer does not run.
  bool KillTimer(uint32_t id);
  bool HasTimer(uint32_t id) const;

 private:
  Hwnd hwnd_;
  std::map<uint32_t, std::unique_ptr<QTimer>> timers_;
};

bool IsWindow(Hwnd hwnd);
MessageWindow* FromHandle(Hwnd hwnd);

// 0 when the window does not exist.
intptr_t SendMessage(Hwnd hwnd, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
// False when the window does not exist now. Safe from any thread.
bool PostMessage(Hwnd hwnd, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
// Drops the queued messages first..last of the window; answers how many.
int RemovePostedMessages(Hwnd hwnd, uint32_t first, uint32_t last);
// Delivers every queued message now (tests, and loops that must see their own posts).
void DeliverPostedMessages();

}  // namespace otdr::ui
