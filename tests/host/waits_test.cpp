// The POSIX host's waits on the real clock: never shorter than asked, however they are made
// (spun, slept, or slept and spun), and not cut short by a signal. How late they return is a
// figure of bench/wait_bench, not of a test: a shared machine may run late at any time.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <csignal>
#include <cstdint>
#include <ctime>

#include "host/posix/posix.h"

namespace {

constexpr int64_t kNanosecondsPerMillisecond = 1000000;
constexpr int kRepeats = 20;
constexpr uint32_t kSignalIntervalMicroseconds = 1000;
constexpr uint32_t kLongWaitMilliseconds = 50;
constexpr int64_t kPromptNanoseconds = 1000 * kNanosecondsPerMillisecond;  // a wrong sleep is far longer

int64_t GetMonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t UnitsToNanoseconds(uint32_t units) { return int64_t(units) * kPosixBusyWaitUnitNanoseconds; }

// How long one busy wait of `units` took on the monotonic clock.
int64_t TimeBusyWait(uint32_t units) {
  int64_t start = GetMonotonicNanoseconds();
  PosixBusyWait(units);
  return GetMonotonicNanoseconds() - start;
}

volatile sig_atomic_t signalsCaught = 0;

void CountSignal(int) { signalsCaught = signalsCaught + 1; }

// SIGALRM every millisecond while it lives, through a handler that lets interrupted sleeps
// fail with EINTR.
class AlarmEveryMillisecond {
 public:
  AlarmEveryMillisecond() {
    signalsCaught = 0;
    struct sigaction action{};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous);
    itimerval every{{0, kSignalIntervalMicroseconds}, {0, kSignalIntervalMicroseconds}};
    setitimer(ITIMER_REAL, &every, nullptr);
  }
  ~AlarmEveryMillisecond() {
    itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
  }

 private:
  struct sigaction previous{};
};

TEST(PosixBusyWait, NeverReturnsBeforeItsDeadline) {
  const uint32_t below = uint32_t(5000 / kPosixBusyWaitUnitNanoseconds);  // spun only
  // none, spun only, just long enough to sleep first, a calibrated step's, longer than a tick step
  for (uint32_t units : {0u, 1u, below, below + 1, 300u, 30000u}) {
    for (int i = 0; i < kRepeats; ++i) {
      int64_t took = TimeBusyWait(units);
      ASSERT_GE(took, UnitsToNanoseconds(units)) << units << " units, wait " << i;
    }
  }
}

TEST(PosixBusyWait, ASignalDoesNotEndItEarly) {
  const uint32_t units = uint32_t(kLongWaitMilliseconds * kNanosecondsPerMillisecond / kPosixBusyWaitUnitNanoseconds);
  int64_t took = 0;
  {
    AlarmEveryMillisecond alarm;
    took = TimeBusyWait(units);
  }
  EXPECT_GT(signalsCaught, 0) << "the wait was never interrupted";
  EXPECT_GE(took, UnitsToNanoseconds(units));
}

// The tick count reads `tick` once the call returns, for targets in the current step, the next
// and a few steps on, and after signals.
TEST(PosixSleepUntilTick, ReturnsOnceTheTickCountReachesItsTick) {
  for (uint32_t ahead : {1u, 9u, 10u, 11u, 35u}) {
    uint32_t tick = PosixGetTickCount() + ahead;
    PosixSleepUntilTick(tick);
    uint32_t now = PosixGetTickCount();
    EXPECT_GE(int32_t(now - tick), 0) << ahead << " ms ahead: woke at " << now << " for " << tick;
  }
  AlarmEveryMillisecond alarm;
  uint32_t tick = PosixGetTickCount() + kLongWaitMilliseconds;
  PosixSleepUntilTick(tick);
  EXPECT_GE(int32_t(PosixGetTickCount() - tick), 0) << "after signals";
  EXPECT_GT(signalsCaught, 0);
}

// A tick the count has passed, also by almost 2^31 ms, is no reason to sleep.
TEST(PosixSleepUntilTick, APassedTickReturnsAtOnce) {
  for (uint32_t behind : {0u, 1u, 10u, 0x7FFFFFF0u}) {
    int64_t start = GetMonotonicNanoseconds();
    PosixSleepUntilTick(PosixGetTickCount() - behind);
    EXPECT_LT(GetMonotonicNanoseconds() - start, kPromptNanoseconds) << behind << " ms behind";
  }
}

}  // namespace
