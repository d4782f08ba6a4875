// The rewind ring's memory and speed over a minute of synthetic snapshots: 200 KB states of
// which about 2 % of the bytes, scattered, change each half second, pushed 120 times.
//
//   build/bench/rewind_bench
//
// BM_RewindPush pushes the 120 into an empty ring; BM_RewindStepBack steps back through all of
// them from the newest. With VINTRA_REWIND_STATES naming a folder of save states (the machine's
// own, as bench/measure_rewind.sh makes them: a minute of the demo's hi-res part, one a half
// second), BM_RewindMachineStates pushes those instead. Each prints
//   bytes_held   what the ring holds after the 120 pushes (BM_RewindStepBack: at its last step),
//   items/s      pushes or steps back a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/setup.h"
#include "shell/rewind.h"

namespace {

constexpr uint64_t kCyclesPerSecond = kExactCyclesPerSecond;  // the machine's clock
constexpr uint64_t kHalfSecond = kCyclesPerSecond / 2;
constexpr size_t kSnapshotSize = 200 * 1024;
constexpr size_t kChangedPerPush = kSnapshotSize / 50;  // 2 %
constexpr int kPushes = 120;                            // 60 seconds

const std::vector<std::string>& Snapshots() {
  static const std::vector<std::string> snapshots = [] {
    std::vector<std::string> all;
    std::string state(kSnapshotSize, '\0');
    uint32_t seed = 1;
    for (size_t i = 0; i < state.size(); ++i) state[i] = char(i * 7 + i / 256);
    for (int push = 0; push < kPushes; ++push) {
      for (size_t c = 0; c < kChangedPerPush; ++c) {
        seed = seed * 1103515245u + 12345u;
        state[(seed >> 4) % kSnapshotSize] = char(seed >> 24);
      }
      all.push_back(state);
    }
    return all;
  }();
  return snapshots;
}

void PushAll(RewindRing& ring) {
  for (int i = 0; i < kPushes; ++i) ring.Push(uint64_t(i) * kHalfSecond, Snapshots()[size_t(i)]);
}

void BM_RewindPush(benchmark::State& state) {
  Snapshots();
  size_t held = 0;
  for (auto _ : state) {
    RewindRing ring(kCyclesPerSecond);
    PushAll(ring);
    held = ring.MemoryUse();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPushes);
  state.counters["bytes_held"] = double(held);
}

void BM_RewindStepBack(benchmark::State& state) {
  Snapshots();
  size_t held = 0;
  int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RewindRing ring(kCyclesPerSecond);
    PushAll(ring);
    state.ResumeTiming();
    RewindSnapshot back;
    while (ring.StepBack(back)) ++steps;
    held = ring.MemoryUse();
  }
  state.SetItemsProcessed(steps);
  state.counters["bytes_held"] = double(held);
}

// The save states in `folder`, in the order of their names.
std::vector<std::string> StatesIn(const std::string& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) names.push_back(entry.path());
  std::sort(names.begin(), names.end());
  std::vector<std::string> states;
  for (const auto& name : names) {
    std::ifstream file(name, std::ios::binary);
    states.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return states;
}

void BM_RewindMachineStates(benchmark::State& state, const std::vector<std::string>* states) {
  size_t held = 0, largest = 0;
  for (auto _ : state) {
    RewindRing ring(kCyclesPerSecond);
    for (size_t i = 0; i < states->size(); ++i) ring.Push(uint64_t(i) * kHalfSecond, (*states)[i]);
    held = ring.MemoryUse();
  }
  for (const std::string& one : *states) largest = std::max(largest, one.size());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(states->size()));
  state.counters["bytes_held"] = double(held);
  state.counters["states"] = double(states->size());
  state.counters["state_bytes"] = double(largest);
}

}  // namespace

BENCHMARK(BM_RewindPush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RewindStepBack)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  static std::vector<std::string> states;
  if (const char* folder = std::getenv("VINTRA_REWIND_STATES")) {
    states = StatesIn(folder);
    benchmark::RegisterBenchmark("BM_RewindMachineStates", BM_RewindMachineStates, &states)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
