#pragma once
// One clock for every wait of the instrument code. Durations are nominal milliseconds;
// the time scale maps them to real time (0.05 makes a 6 s time-out last 300 ms), so
// end-to-end tests of slow protocols run in seconds. The scale comes from the
// environment variable OTDR_TIME_SCALE at first use, or from setTimeScale().
//
// Waiting loops call the idle function between short slices; the client pumps its
// user interface there. A negative idle result ends the wait with that result.

#include <chrono>
#include <cstdint>

namespace otdr::io {

int64_t nowMs();  // nominal milliseconds since first use, monotonic
double timeScale();
void setTimeScale(double scale);  // ignored unless 0 < scale <= 1000
std::chrono::microseconds realDuration(int64_t nominalMs);

using IdleFunction = int (*)(void* context);
void setIdleFunction(IdleFunction fn, void* context);
int callIdle();  // 0 without a function

// Waits ms nominal milliseconds, calling the idle function; 0, or a negative idle result.
int waitMs(int64_t ms);
// Plain sleep (no idle calls), scaled.
void sleepMs(int64_t ms);
// Waits until fd reports one of events, at most ms (negative: no limit), calling the idle
// function between slices. 1 ready (or error/hang-up pending), 0 time-out, negative idle result.
int waitFd(int fd, short events, int64_t ms);

}  // namespace otdr::io
