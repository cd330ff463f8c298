/*
 * Keeps one nominal clock by dividing steady-clock time by a scale, and builds the waits on it. A
 * single mutex-guarded state holds the scale, the base points and the idle function. The waits
 * compute a nominal end time, then alternate idle calls with short slices of sleep or polling
 * until the end passes or an idle call returns a negative result.
 */
#include "otdr/io/clock.h"

#include <poll.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace otdr::io {
namespace {

using Steady = std::chrono::steady_clock;

// Longest stretch between two idle calls, nominal ms.
constexpr int64_t kSliceMs = 10;

struct ClockState {
  std::mutex mutex;
  Steady::time_point realBase = Steady::now();
  int64_t nominalBase = 0;
  double scale = 1.0;
  IdleFunction idle = nullptr;
  void* idleContext = nullptr;

  ClockState() {
    if (const char* env = std::getenv("OTDR_TIME_SCALE")) {
      char* end = nullptr;
      double s = std::strtod(env, &end);
      if (end != env && s > 0.0 && s <= 1000.0) scale = s;
    }
  }
};

ClockState& state() {
  static ClockState s;
  return s;
}

// The caller holds the mutex. At scale 0.05, 300 real ms since the base count as 300 / 0.05 = 6000
// nominal ms.
int64_t nominalNowLocked(ClockState& s) {
  auto real = std::chrono::duration<double, std::milli>(Steady::now() - s.realBase).count();
  return s.nominalBase + static_cast<int64_t>(real / s.scale);
}

}  // namespace

int64_t nowMs() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return nominalNowLocked(s);
}

double timeScale() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.scale;
}

void setTimeScale(double scale) {
  if (!(scale > 0.0 && scale <= 1000.0)) return;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Rebases at the old scale first; otherwise the time already elapsed would be rescaled and
  // nowMs() would jump.
  s.nominalBase = nominalNowLocked(s);
  s.realBase = Steady::now();
  s.scale = scale;
}

std::chrono::microseconds realDuration(int64_t nominalMs) {
  if (nominalMs <= 0) return std::chrono::microseconds(0);
  double us = static_cast<double>(nominalMs) * 1000.0 * timeScale();
  return std::chrono::microseconds(static_cast<int64_t>(std::ceil(us)));
}

void setIdleFunction(IdleFunction fn, void* context) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.idle = fn;
  s.idleContext = context;
}

int callIdle() {
  IdleFunction fn;
  void* ctx;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    fn = s.idle;
    ctx = s.idleContext;
  }
  // Runs with the mutex released, so the idle function can call nowMs() or setTimeScale() without
  // deadlock.
  return fn ? fn(ctx) : 0;
}

int waitMs(int64_t ms) {
  const int64_t end = nowMs() + ms;
  for (;;) {
    int r = callIdle();
    if (r < 0) return r;
    int64_t left = end - nowMs();
    if (left <= 0) return 0;
    std::this_thread::sleep_for(realDuration(left < kSliceMs ? left : kSliceMs));
  }
}

void sleepMs(int64_t ms) { std::this_thread::sleep_for(realDuration(ms)); }

int waitFd(int fd, short events, int64_t ms) {
  const bool unlimited = ms < 0;
  const int64_t end = unlimited ? 0 : nowMs() + ms;
  for (;;) {
    int64_t slice = kSliceMs;
    if (!unlimited) {
      int64_t left = end - nowMs();
      if (left < 0) left = 0;
      if (left < slice) slice = left;
    }
    pollfd p{fd, events, 0};
    auto real = realDuration(slice);
    // Nanosecond resolution keeps scaled slices below 1 ms: 10 ms at scale 0.05 is 500 µs, or
    // 500000 ns.
    timespec ts{static_cast<time_t>(real.count() / 1000000), static_cast<long>((real.count() % 1000000) * 1000)};
    int n = ppoll(&p, 1, &ts, nullptr);
    if (n > 0) return 1;
    if (n < 0 && errno != EINTR) return 1;  // let the caller's read or write see the error
    int r = callIdle();
    if (r < 0) return r;
    if (!unlimited && nowMs() >= end) return 0;
  }
}

}  // namespace otdr::io
