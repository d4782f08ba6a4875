// Full screen refreshes per second: every cell redrawn from the atlas, or decoded as a
// television does ("Color (TV)"), and the whole screen copied into the headless host's window
// image; and the refreshes of frames split in two modes by the beam ("Exact").
//
//   build/bench/video_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "machine/machine.h"
#include "memory/io.h"
#include "machine/setup.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "video/scanner.h"
#include "video/video.h"

namespace {

void Switch(uint16_t address) {
  uint8_t n = uint8_t(address);
  if (n < 0x10)
    IoWriteTable[n](0, address, 1, 0);
  else
    IoReadTable[n](0, address, 0, 0);
}

// Video memory full of varied bytes, so that every kind of tile is used.
void FillVideoMemory() {
  uint32_t seed = 12345;
  for (uint32_t address = 0x0400; address < 0x6000; ++address) {
    seed = seed * 1103515245u + 12345u;
    uint8_t value = uint8_t(seed >> 16);
    Memory().image[address] = value;
    Memory().auxBank[address] = uint8_t(value ^ 0x5A);
  }
}

// The picture's settings besides the mode: the tile atlas's colours, "Color (TV)", scan lines.
struct Look {
  bool television = false, scanLines = false;
};

void Refreshes(benchmark::State& state, std::initializer_list<uint16_t> switches, Look look = {}) {
  MachineType = MACHINE_APPLE2E;
  televisionColor = look.television;
  scanLines = look.scanLines;
  MemoryInitializeFlat();
  VideoInitialize();
  FillVideoMemory();
  for (uint16_t address : switches) Switch(address);
  for (auto _ : state) VideoRedrawScreen();
  state.counters["refreshes"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  VideoDestroy();
  MemoryDestroy();
}

void BM_Text40(benchmark::State& state) { Refreshes(state, {0xC051}); }
void BM_HiRes(benchmark::State& state) { Refreshes(state, {0xC050, 0xC057}); }
void BM_DoubleHiRes(benchmark::State& state) { Refreshes(state, {0xC050, 0xC057, 0xC05E, 0xC00D}); }
void BM_HiResScanLines(benchmark::State& state) { Refreshes(state, {0xC050, 0xC057}, {.scanLines = true}); }
void BM_TelevisionText40(benchmark::State& state) { Refreshes(state, {0xC051}, {.television = true}); }
void BM_TelevisionLoRes(benchmark::State& state) { Refreshes(state, {0xC050, 0xC056}, {.television = true}); }
void BM_TelevisionHiRes(benchmark::State& state) { Refreshes(state, {0xC050, 0xC057}, {.television = true}); }
void BM_TelevisionDoubleHiRes(benchmark::State& state) {
  Refreshes(state, {0xC050, 0xC057, 0xC05E, 0xC00D}, {.television = true});
}

// "Exact": a frame split at line 100 by two switches a frame, text in the blanking and graphics
// above line 100; each refresh draws the frame line by line and redraws the rows that changed mode.
void BM_ExactSplitFrame(benchmark::State& state) {
  MachineType = MACHINE_APPLE2E;
  televisionColor = scanLines = false;
  CpuTiming = CPU_TIMING_EXACT;
  MemoryInitializeFlat();
  CpuTiming = CPU_TIMING_SPECIFIED;
  VideoInitialize();
  FillVideoMemory();
  Switch(0xC057);
  for (auto _ : state) {
    uint64_t frame = Clock().totalCycles;
    Clock().totalCycles = frame + 100 * kScannerCyclesPerLine;
    Switch(0xC050);
    Clock().totalCycles = frame + 200 * kScannerCyclesPerLine;
    Switch(0xC051);
    Clock().totalCycles = frame + kScannerCyclesPerFrame;
    VideoRefreshScreen();
  }
  state.counters["refreshes"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  VideoDestroy();
  MemoryDestroy();
  CurrentMachine->timing = CPU_TIMING_SPECIFIED;
  Clock().totalCycles = 0;
}

}  // namespace

BENCHMARK(BM_Text40);
BENCHMARK(BM_HiRes);
BENCHMARK(BM_DoubleHiRes);
BENCHMARK(BM_HiResScanLines);
BENCHMARK(BM_TelevisionText40);
BENCHMARK(BM_TelevisionLoRes);
BENCHMARK(BM_TelevisionHiRes);
BENCHMARK(BM_TelevisionDoubleHiRes);
BENCHMARK(BM_ExactSplitFrame);
BENCHMARK_MAIN();
