// The demo disk's boot to its menu, with "Enhance Disk Speed" off: the machine's own cycles it
// takes (the boot ROM, the loader and the menu's sectors read as the disk turns) and the host's
// time, timed "As specified" (the nibble drive) and "Exact" (the bit-level drive).
//
//   build/bench/disk_bench
//
// Each prints
//   Time           host milliseconds a boot,
//   cycles         the machine's cycles from reset to the menu,
//   emulated_ms    those cycles at 1.023 MHz.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "devices/speaker.h"
#include "disk/disk.h"
#include "machine/machine.h"
#include "machine/setup.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "video/video.h"

namespace {

constexpr uint32_t kClockGranularity = 10;  // the fixed timing of vintra-cli run
constexpr uint32_t kCycleGranularity = 10'000;
constexpr uint64_t kBootLimit = 50'000'000;
constexpr double kCyclesPerMs = 1020.484;
constexpr const char* kMenu = "PRESS A KEY";

// Boots a copy of the demo disk in a machine of its own; the cycles to the menu, 0 when it
// never came.
uint64_t BootToMenu(uint32_t timing, const std::string& disk) {
  auto machine = std::make_unique<Machine>();
  MachineSelect(machine.get());
  SettingsSetEnabled(false);
  ProgramDirectory = std::string(VINTRA_BIN_DIR) + "/";
  ShellStartProcess();
  bool inserted = DiskInsert(0, disk.c_str(), false);
  ShellBeginPass();
  MachineType = MACHINE_APPLE2E;
  CpuTiming = timing;
  EmulationSpeed = kPacingFullSpeed;
  SoundType = SOUND_DISABLED;
  EnhanceDiskSpeed = false;
  ShellStartSubsystems();
  ClockGranularity = kClockGranularity;
  CycleGranularity = kCycleGranularity;
  AppMode = MODE_RUNNING;
  uint64_t cycles = 0;
  while (inserted && Clock().totalCycles < kBootLimit) {
    ShellRunSlice();
    if (VideoGetScreenText().find(kMenu) != std::string::npos) {
      cycles = Clock().totalCycles;
      break;
    }
  }
  ShellStopSubsystems();
  ShellStopProcess();
  MachineSelect(&ProcessMachine());
  return cycles;
}

void BM_DemoBoot(benchmark::State& state, uint32_t timing) {
  std::string folder = (std::filesystem::temp_directory_path() / "vintra-disk-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return state.SkipWithError("no temporary folder");
  std::string disk = folder + "/demo.dsk";
  std::error_code error;
  std::filesystem::copy_file(std::string(VINTRA_BIN_DIR) + "/MASTER.DSK", disk, error);
  uint64_t cycles = 0;
  for (auto _ : state) cycles = error ? 0 : BootToMenu(timing, disk);
  std::filesystem::remove_all(folder, error);
  if (cycles == 0) return state.SkipWithError("the demo never showed its menu");
  state.counters["cycles"] = double(cycles);
  state.counters["emulated_ms"] = double(cycles) / kCyclesPerMs;
}

}  // namespace

BENCHMARK_CAPTURE(BM_DemoBoot, Specified, CPU_TIMING_SPECIFIED)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemoBoot, Exact, CPU_TIMING_EXACT)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
