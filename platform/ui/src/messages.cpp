/*
 * Gives objects Windows-style handles, with sent and posted messages and timers, on top of the Qt
 * event loop. A single registry, guarded by one mutex, maps handles to windows and holds the queue
 * of posted messages. PostMessage stores a message and posts a Qt event; each such event makes the
 * PostQueue in the user-interface thread take the oldest message and pass it to SendMessage.
 * Windows are addressed by handle rather than pointer, so a message or tick for a destroyed window
 * is dropped.
 */
#include "otdr/ui/messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "otdr/io/clock.h"

namespace otdr::ui {
namespace {

struct Posted {
  Hwnd hwnd;
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
};

const QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Delivers one queued message per event it receives, always the oldest.
class PostQueue : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != kPostedEvent) return QObject::event(e);
    DeliverOne();
    return true;
  }
  bool DeliverOne();
};

struct Registry {
  std::mutex mutex;
  std::unordered_map<Hwnd, MessageWindow*> windows;
  Hwnd next = 0x10000;
  std::deque<Posted> queue;
  PostQueue* poster = nullptr;  // lives in the user-interface thread
};

Registry& registry() {
  static Registry r;
  return r;
}

bool PostQueue::DeliverOne() {
  Registry& r = registry();
  Posted m;
  {
    // The lock covers only the removal. SendMessage takes the same non-recursive mutex to look up
    // the handle, and a handler may post again, so holding it longer would deadlock.
    std::lock_guard lock(r.mutex);
    if (r.queue.empty()) return false;
    m = r.queue.front();
    r.queue.pop_front();
  }
  SendMessage(m.hwnd, m.msg, m.wParam, m.lParam);
  return true;
}

// Made on the user-interface thread by the first window (or the first post there) and
// deleted with the application object.
PostQueue* poster() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  QCoreApplication* app = QCoreApplication::instance();
  // Other threads get the existing object, or null if there is none yet. An object made there
  // would receive its events in the wrong thread.
  if (!r.poster && app && QThread::currentThread() == app->thread()) {
    r.poster = new PostQueue;
    r.poster->setParent(app);
    QObject::connect(r.poster, &QObject::destroyed, [] {
      Registry& reg = registry();
      std::lock_guard l(reg.mutex);
      reg.poster = nullptr;
      reg.queue.clear();
    });
  }
  return r.poster;
}

}  // namespace

MessageWindow::MessageWindow() {
  // Called before the lock is taken, because poster() locks the same mutex.
  poster();
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  hwnd_ = r.next++;
  // Zero means no window, so the counter skips it when it wraps.
  if (r.next == 0) r.next = 0x10000;
  r.windows[hwnd_] = this;
}

MessageWindow::~MessageWindow() {
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The handle goes first, so that messages can no longer find this object while its timers are
    // taken down.
    r.windows.erase(hwnd_);
  }
  for (auto& [id, timer] : timers_) {
    timer->stop();
    QObject::disconnect(timer.get(), nullptr, nullptr, nullptr);
    // The destructor may run inside a tick of this very timer, so the timer object must survive
    // until control returns to the event loop.
    timer.release()->deleteLater();
  }
}

uint32_t MessageWindow::SetTimer(uint32_t id, uint32_t ms) {
  if (id == 0) return 0;
  auto real = std::chrono::duration_cast<std::chrono::milliseconds>(io::realDuration(ms)).count();
  // A duration below one millisecond is truncated to 0 and raised to 1, since a zero interval
  // would fire on each pass of the event loop.
  int interval = static_cast<int>(std::clamp<int64_t>(real, 1, INT32_MAX));
  auto& slot = timers_[id];
  // The signal is connected only when the timer is created. Setting an existing id again just
  // restarts it with the new interval, without doubling the ticks.
  if (!slot) {
    slot = std::make_unique<QTimer>();
    Hwnd self = hwnd_;
    QObject::connect(slot.get(), &QTimer::timeout, [self, id] {
      if (MessageWindow* w = FromHandle(self); w && w->HasTimer(id)) w->WindowProc(WM_TIMER, id, 0);
    });
  }
  slot->start(interval);
  return id;
}

bool MessageWindow::KillTimer(uint32_t id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  // Stopped at once (no pending tick is delivered); deleted later because this may run inside
  // the timer's own tick.
  it->second->stop();
  QObject::disconnect(it->second.get(), nullptr, nullptr, nullptr);
  it->second.release()->deleteLater();
  timers_.erase(it);
  return true;
}

bool MessageWindow::HasTimer(uint32_t id) const { return timers_.count(id) != 0; }

bool IsWindow(Hwnd hwnd) { return FromHandle(hwnd) != nullptr; }

MessageWindow* FromHandle(Hwnd hwnd) {
  if (!hwnd) return nullptr;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.windows.find(hwnd);
  return it == r.windows.end() ? nullptr : it->second;
}

intptr_t SendMessage(Hwnd hwnd, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  MessageWindow* w = FromHandle(hwnd);
  return w ? w->WindowProc(msg, wParam, lParam) : 0;
}

bool PostMessage(Hwnd hwnd, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  PostQueue* p = poster();
  if (!p || !IsWindow(hwnd)) return false;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The message must be in the queue before its event is posted, or the user-interface thread
    // could handle the event and find nothing.
    r.queue.push_back({hwnd, msg, wParam, lParam});
  }
  QCoreApplication::postEvent(p, new QEvent(kPostedEvent));
  return true;
}

// Both ends of the range are included. The Qt events of removed messages stay behind and do
// nothing if they find the queue empty.
int RemovePostedMessages(Hwnd hwnd, uint32_t first, uint32_t last) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  size_t before = r.queue.size();
  std::erase_if(r.queue, [&](const Posted& m) { return m.hwnd == hwnd && m.msg >= first && m.msg <= last; });
  return static_cast<int>(before - r.queue.size());
}

void DeliverPostedMessages() {
  PostQueue* p = poster();
  if (!p) return;
  // Messages posted by the handlers during this loop are delivered too, so a handler that always
  // posts again would keep it running.
  while (p->DeliverOne()) {
  }
}

}  // namespace otdr::ui
