// Emulated speed of each processor: cycles per second of host time, shown in MHz as a plain
// number ("emulated_MHz=1396.0") on the console.
//
//   build/bench/cpu_bench [--benchmark_repetitions=3]
//
// The console is always this program's own; for machine-readable figures use
// --benchmark_out=FILE --benchmark_out_format=json.
//
// Both programs run over flat RAM: they touch only RAM pages whose reads and writes take the
// same paths as in the machine's own memory map. The "Exact" cases run them with the processor
// timed "Exact", every bus access made at its cycle. BM_MachineProgram runs the benchmark
// program on the whole machine instead: our firmware, the machine's memory map and its devices
// brought up to date after every 100 cycles, as the pacing's fine steps do.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "devices/joystick.h"
#include "disk/disk.h"
#include "machine/machine.h"
#include "machine/setup.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "shell/benchmark.h"
#include "video/video.h"
#include "bench/whole_machine.h"

namespace {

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

const char* const kMhzCounter = "emulated_MHz";

// The processors by benchmark name: the //e's 65C02 and the ][+'s 6502.
struct Processor {
  const char* name;
  uint32_t machine;
};
constexpr Processor kProcessors[] = {{"65C02", MACHINE_APPLE2E}, {"6502", MACHINE_APPLE2PLUS}};

uint32_t RunProcessor() { return CpuExecuteCycles(kBenchRunCycles); }

// The counter is divided by the state's measured time: emulated cycles per host second, in MHz.
void Measure(benchmark::State& state, uint32_t (*run)() = RunProcessor) {
  uint64_t cycles = 0;
  for (auto _ : state) cycles += run();
  state.counters[kMhzCounter] = benchmark::Counter(double(cycles) / 1e6, benchmark::Counter::kIsRate);
}

void StartMachine(uint32_t machine, uint32_t timing) {
  MachineType = machine;
  CpuTiming = timing;
  MemoryInitializeFlat();
  CpuTiming = CPU_TIMING_SPECIFIED;
}

void BM_BenchmarkProgram(benchmark::State& state, uint32_t machine, uint32_t timing) {
  StartMachine(machine, timing);
  CpuSetupBenchmark();
  Measure(state);
  if (Cpu().registers.pc < 0x0300 || Cpu().registers.pc > 0x0400) state.SkipWithError("the CPU left the test loop");
  MemoryDestroy();
}

void BM_MachineProgram(benchmark::State& state, uint32_t machine, uint32_t timing) {
  ProgramDirectory = VINTRA_BIN_DIR "/";
  MachineType = machine;
  CpuTiming = timing;
  MemoryInitialize();
  CpuTiming = CPU_TIMING_SPECIFIED;
  CpuSetupBenchmark();
  Measure(state, RunWholeMachine);
  if (Cpu().registers.pc < 0x0300 || Cpu().registers.pc > 0x0400) state.SkipWithError("the CPU left the test loop");
  MemoryDestroy();
}

void BM_BlockCopy(benchmark::State& state, uint32_t machine, uint32_t timing) {
  StartMachine(machine, timing);
  for (size_t i = 0; i < kBlockCopy.size(); ++i) Memory().image[0x0800 + i] = kBlockCopy[i];
  Cpu().registers.pc = 0x0800;
  Cpu().registers.sp = 0x01FF;
  Measure(state);
  MemoryDestroy();
}

// The console's own reporter writes every counter with an SI prefix and a rate with "/s"
// ("1.39604k/s"); this one writes emulated MHz as a plain number after the other columns.
class MhzConsoleReporter : public benchmark::ConsoleReporter {
 public:
  MhzConsoleReporter() : benchmark::ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    std::vector<Run> shown = runs;
    for (Run& run : shown) {
      auto mhz = run.counters.find(kMhzCounter);
      bool percentage = run.run_type == Run::RT_Aggregate && run.aggregate_unit == benchmark::kPercentage;
      if (mhz == run.counters.end() || percentage) continue;  // a coefficient of variation stays a percentage
      char text[64];
      std::snprintf(text, sizeof text, "%s=%.1f", kMhzCounter, mhz->second.value);
      run.report_label = run.report_label.empty() ? text : run.report_label + " " + text;
      run.counters.erase(mhz);
    }
    benchmark::ConsoleReporter::ReportRuns(shown);
  }
};

// The timing models by benchmark name suffix: "As specified" as the cases have always been named.
struct TimingModel {
  const char* suffix;
  uint32_t timing;
};
constexpr TimingModel kTimingModels[] = {{"", CPU_TIMING_SPECIFIED}, {"Exact", CPU_TIMING_EXACT}};

void RegisterBenchmarks() {
  for (const TimingModel& t : kTimingModels) {
    for (const Processor& p : kProcessors)
      benchmark::RegisterBenchmark((std::string("BM_BenchmarkProgram") + t.suffix + "/" + p.name).c_str(),
                                   BM_BenchmarkProgram, p.machine, t.timing);
    for (const Processor& p : kProcessors)
      benchmark::RegisterBenchmark((std::string("BM_BlockCopy") + t.suffix + "/" + p.name).c_str(), BM_BlockCopy,
                                   p.machine, t.timing);
    for (const Processor& p : kProcessors)
      benchmark::RegisterBenchmark((std::string("BM_MachineProgram") + t.suffix + "/" + p.name).c_str(),
                                   BM_MachineProgram, p.machine, t.timing);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RegisterBenchmarks();
  MhzConsoleReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
