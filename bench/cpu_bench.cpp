// Emulated speed of the CPU: cycles per second of host time, shown as "emulated_MHz".
//
//   build/bench/cpu_bench
//
// Both programs run over flat RAM: they touch only RAM pages whose reads and writes take the
// same paths as in the machine's own memory map.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cpu/cpu.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "video/benchmark.h"

namespace {

constexpr uint32_t kRunCycles = 100000;  // one run as the machine's benchmark makes them

// Copies the 8 KB at $4000 to $6000 with (zp),Y, forever.
const std::vector<uint8_t> kBlockCopy = {
    0xA9, 0x40, 0x85, 0x01,        // $0800 LDA #$40   STA $01
    0xA9, 0x60, 0x85, 0x03,        // $0804 LDA #$60   STA $03
    0xA9, 0x00, 0x85, 0x00,        // $0808 LDA #$00   STA $00
    0x85, 0x02, 0xA8,              // $080C STA $02    TAY
    0xA2, 0x20,                    // $080F LDX #$20
    0xB1, 0x00, 0x91, 0x02,        // $0811 LDA ($00),Y  STA ($02),Y
    0xC8, 0xD0, 0xF9,              // $0815 INY        BNE $0811
    0xE6, 0x01, 0xE6, 0x03,        // $0818 INC $01    INC $03
    0xCA, 0xD0, 0xF2,              // $081C DEX        BNE $0811
    0x4C, 0x00, 0x08,              // $081F JMP $0800
};

void Measure(benchmark::State& state) {
  uint64_t cycles = 0;
  for (auto _ : state) cycles += CpuExecuteCycles(kRunCycles);
  state.counters["emulated_MHz"] = benchmark::Counter(double(cycles) / 1e6, benchmark::Counter::kIsRate);
}

void StartMachine(uint32_t machine) {
  MachineType = machine;
  MemoryInitializeFlat();
}

void BM_BenchmarkProgram(benchmark::State& state) {
  StartMachine(uint32_t(state.range(0)));
  CpuSetupBenchmark();
  Measure(state);
  if (CpuRegisters.pc < 0x0300 || CpuRegisters.pc > 0x0400) state.SkipWithError("the CPU left the test loop");
  MemoryDestroy();
}

void BM_BlockCopy(benchmark::State& state) {
  StartMachine(uint32_t(state.range(0)));
  for (size_t i = 0; i < kBlockCopy.size(); ++i) MemoryImage[0x0800 + i] = kBlockCopy[i];
  CpuRegisters.pc = 0x0800;
  CpuRegisters.sp = 0x01FF;
  Measure(state);
  MemoryDestroy();
}

}  // namespace

BENCHMARK(BM_BenchmarkProgram)->ArgName("apple2e")->Arg(MACHINE_APPLE2E)->Arg(MACHINE_APPLE2PLUS);
BENCHMARK(BM_BlockCopy)->ArgName("apple2e")->Arg(MACHINE_APPLE2E)->Arg(MACHINE_APPLE2PLUS);
BENCHMARK_MAIN();
