// The host's waits on the real clock: how late they return and how much processor time they
// cost, per wait.
//
//   build/bench/wait_bench [--benchmark_repetitions=3]
//
// BM_BusyWait/UNITS waits UNITS units of the busy wait, as one fine step of the pacing does
// (a calibrated step waits some hundreds). BM_SleepUntilTick waits for the next step of the
// tick count, as the end of an early slice does. Each prints
//   late_us   mean microseconds by which a wait returned after its deadline,
//   cpu_us    mean processor time (user and system) of a wait, in microseconds,
//   cpu_pct   that time as a share of the time waited: 100 would be a spinning core.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <ctime>

#include "host/posix/posix.h"

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
constexpr int64_t kNanosecondsPerMicrosecond = 1000;
constexpr int64_t kNanosecondsPerMillisecond = 1000000;
constexpr int64_t kTickStepMilliseconds = 10;  // the tick count moves in 10 ms steps

int64_t GetMonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

// The process's user and system time, as the operating system accounts it.
int64_t GetProcessorNanoseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto nanoseconds = [](const timeval& t) { return int64_t(t.tv_sec) * kNanosecondsPerSecond + t.tv_usec * kNanosecondsPerMicrosecond; };
  return nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime);
}

struct Totals {
  int64_t late = 0;
  int64_t waited = 0;
  int64_t processorStart = GetProcessorNanoseconds();
};

void Report(benchmark::State& state, const Totals& totals) {
  double waits = double(state.iterations());
  double processor = double(GetProcessorNanoseconds() - totals.processorStart);
  state.counters["late_us"] = double(totals.late) / waits / kNanosecondsPerMicrosecond;
  state.counters["cpu_us"] = processor / waits / kNanosecondsPerMicrosecond;
  state.counters["cpu_pct"] = totals.waited ? 100.0 * processor / double(totals.waited) : 0.0;
}

void BM_BusyWait(benchmark::State& state) {
  uint32_t units = uint32_t(state.range(0));
  int64_t length = int64_t(units) * kPosixBusyWaitUnitNanoseconds;
  Totals totals;
  for (auto _ : state) {
    int64_t start = GetMonotonicNanoseconds();
    PosixBusyWait(units);
    int64_t waited = GetMonotonicNanoseconds() - start;
    totals.late += waited - length;
    totals.waited += waited;
  }
  Report(state, totals);
}
BENCHMARK(BM_BusyWait)->Arg(1)->Arg(10)->Arg(100)->Arg(200)->Arg(300)->Arg(1000)->UseRealTime();

void BM_SleepUntilTick(benchmark::State& state) {
  Totals totals;
  for (auto _ : state) {
    uint32_t next = PosixGetTickCount() + 1;  // reached at the start of the next step
    int64_t start = GetMonotonicNanoseconds();
    PosixSleepUntilTick(next);
    int64_t end = GetMonotonicNanoseconds();
    int64_t milliseconds = end / kNanosecondsPerMillisecond;
    int64_t step = milliseconds - milliseconds % kTickStepMilliseconds;  // the step it woke in
    totals.late += end - step * kNanosecondsPerMillisecond;
    totals.waited += end - start;
  }
  Report(state, totals);
}
BENCHMARK(BM_SleepUntilTick)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
