/*
 * Checks the ordering and lifetime rules of window messages and timers. A recording window stores
 * what it receives and can run a hook from inside its handler, which is how nested sends and timer
 * restarts are produced. Sent messages are checked at once; posted messages and ticks arrive only
 * when the test pumps the event loop. One test also changes the clock scale, which is shared
 * state, and puts it back before its checks.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <functional>
#include <thread>

#include "otdr/io/clock.h"
#include "otdr/ui/messages.h"
#include "qt_app.h"

using namespace otdr::ui;

namespace {

// Each message is stored before the hook runs. The result is wParam + lParam, so a sender can tell
// that its own call was answered: 5 and 7 give 12.
class Recorder : public MessageWindow {
 public:
  std::vector<std::pair<uint32_t, uintptr_t>> got;
  std::function<void(uint32_t, uintptr_t)> hook;
  intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    got.emplace_back(msg, wParam);
    if (hook) hook(msg, wParam);
    return static_cast<intptr_t>(wParam) + lParam;
  }
};

// Does not wait for events that are not due yet. The repeated passes let messages posted by a
// handler during one pass be delivered in a later one.
void Drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Handles events until done; the test's own time limit stops a wait that never ends.
void PumpUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

}  // namespace

TEST(ui_Messages, SentRunsBeforeTheSenderContinuesPostedAfterTheCurrentCommand) {
  TestApp();
  Recorder target, sender;
  std::vector<std::string> order;
  target.hook = [&](uint32_t msg, uintptr_t) { order.push_back(msg == WM_USER + 13 ? "sent" : "posted"); };
  sender.hook = [&](uint32_t, uintptr_t) {
    // Posted before the send below, yet expected last: posting only queues, while sending runs the
    // target's handler on the spot.
    PostMessage(target.hwnd(), WM_USER + 11, 1, 0);
    EXPECT_EQ(SendMessage(target.hwnd(), WM_USER + 13, 5, 7), 12);
    order.push_back("command returns");
  };
  SendMessage(sender.hwnd(), WM_COMMAND, 1, 0);
  // Nothing has pumped the event loop yet, so the posted message must still be missing here.
  EXPECT_EQ(order, (std::vector<std::string>{"sent", "command returns"}));
  Drain();
  EXPECT_EQ(order, (std::vector<std::string>{"sent", "command returns", "posted"}));
}

TEST(ui_Messages, PostedMessagesKeepTheirOrderAndAGoneTargetIsANoOp) {
  TestApp();
  Recorder a;
  auto* b = new Recorder;
  // The handle is kept apart from the object because b can no longer be asked for it after the
  // delete.
  Hwnd bh = b->hwnd();
  for (uintptr_t i = 1; i <= 5; ++i) {
    PostMessage(a.hwnd(), WM_USER, i, 0);
    PostMessage(bh, WM_USER, i, 0);
  }
  delete b;
  EXPECT_FALSE(IsWindow(bh));
  // A live Recorder would answer 1 here (1 + 0), so 0 shows that no handler ran.
  EXPECT_EQ(SendMessage(bh, WM_USER, 1, 0), 0);
  EXPECT_FALSE(PostMessage(bh, WM_USER, 1, 0));
  Drain();
  ASSERT_EQ(a.got.size(), 5u);
  for (uintptr_t i = 0; i < 5; ++i) EXPECT_EQ(a.got[i].second, i + 1);
}

TEST(ui_Messages, QueuedMessagesCanBeRemovedAndPostedFromAnotherThread) {
  TestApp();
  Recorder a;
  PostMessage(a.hwnd(), WM_TIMER, 1, 0);
  PostMessage(a.hwnd(), WM_USER + 1, 2, 0);
  PostMessage(a.hwnd(), WM_TIMER, 3, 0);
  // The two arguments bound a range of message numbers. Both timer messages go, and the WM_USER +
  // 1 queued between them stays.
  EXPECT_EQ(RemovePostedMessages(a.hwnd(), WM_TIMER, WM_TIMER), 2);
  std::thread worker([h = a.hwnd()] { PostMessage(h, WM_USER + 2, 4, 0); });
  // Joining first makes sure the worker's message is queued before Drain looks for it.
  worker.join();
  Drain();
  ASSERT_EQ(a.got.size(), 2u);
  EXPECT_EQ(a.got[0].first, WM_USER + 1);
  EXPECT_EQ(a.got[1].first, WM_USER + 2);
}

TEST(ui_Timers, TicksCarryTheIdAndAKilledTimerDeliversNoPendingTick) {
  TestApp();
  Recorder w;
  // Id 0 is refused and reported as 0; a timer that was started returns its own id, as on the next
  // line.
  EXPECT_EQ(w.SetTimer(0, 10), 0u);
  EXPECT_EQ(w.SetTimer(2, 5), 2u);
  QElapsedTimer clock;
  clock.start();
  while (w.got.empty() && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ASSERT_FALSE(w.got.empty());
  EXPECT_EQ(w.got[0], std::make_pair(uint32_t{WM_TIMER}, uintptr_t{2}));

  // The period passes several times while nothing is handled; the kill comes first.
  w.got.clear();
  // At 5 ms per tick about twelve periods pass while no event is handled, so a tick may well be
  // pending when the timer is killed.
  QThread::msleep(60);
  EXPECT_TRUE(w.KillTimer(2));
  EXPECT_FALSE(w.KillTimer(2));
  Drain();
  // A second wait of four periods would expose a timer that was still running after the kill.
  QThread::msleep(20);
  Drain();
  EXPECT_TRUE(w.got.empty());
}

TEST(ui_Timers, AHandlerCanKillAndRestartItsOwnTimer) {
  TestApp();
  Recorder w;
  int ticks = 0;
  w.hook = [&](uint32_t msg, uintptr_t id) {
    if (msg != WM_TIMER) return;
    ++ticks;
    // Kills the timer from inside its own tick. The first and second ticks start it again with a 1
    // ms period, the third does not, so the count must stop at 3.
    w.KillTimer(id);
    if (ticks < 3) w.SetTimer(static_cast<uint32_t>(id), 1);
  };
  w.SetTimer(1, 1);
  PumpUntil([&] { return ticks >= 3; });
  // A tick the restarts left behind would come before a later, longer timer's.
  bool later = false;
  QTimer::singleShot(50, [&] { later = true; });
  PumpUntil([&] { return later; });
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(w.HasTimer(1));
}

TEST(ui_Timers, PeriodsFollowTheClockScale) {
  TestApp();
  double saved = otdr::io::timeScale();
  // The scale applies beyond this test, so the old value is saved above and restored before the
  // expectations.
  otdr::io::setTimeScale(0.01);
  Recorder w;
  // 10 s nominal, 100 ms real: it comes before a plain 5 s timer started after it, and not
  // before its nominal period has passed.
  const int64_t start = otdr::io::nowMs();
  w.SetTimer(3, 10000);
  // -1 means not fired yet. The timer repeats, so the hook keeps only the time of the first tick.
  int64_t firedAt = -1;
  w.hook = [&](uint32_t msg, uintptr_t) {
    if (msg == WM_TIMER && firedAt < 0) firedAt = otdr::io::nowMs();
  };
  bool plainFired = false;
  QTimer plain;
  plain.setSingleShot(true);
  QObject::connect(&plain, &QTimer::timeout, [&] { plainFired = true; });
  plain.start(5000);
  // Either timer ends the wait, so a timer that ignored the scale shows up as a failed check and
  // not as an endless loop.
  PumpUntil([&] { return !w.got.empty() || plainFired; });
  otdr::io::setTimeScale(saved);
  EXPECT_FALSE(w.got.empty());
  EXPECT_FALSE(plainFired);
  // A coarse timer may come 5 % early, and a real millisecond of rounding is 100 nominal.
  EXPECT_GE(firedAt - start, 9000);
}
