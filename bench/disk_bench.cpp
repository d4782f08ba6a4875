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
//
// BM_SectorLoader reads the 16 sectors of track 0 in "Exact" with the tests' own loader
// (tests/support/sector_loader.h), in physical order and in a 2:1 interleave, paced at the
// machine's own speed: with "Enhance Disk Speed" off the host takes the machine's time, with it on
// the pacing runs at full speed while the drive spins. Each prints
//   Time             host milliseconds a load (real time: the pacing sleeps),
//   emulated_ms      the machine's milliseconds from the loader's start to its end,
//   first_sector_ms  of them, the wait for the first sector.
//
// BM_ReaderLoop/Spinning and BM_ReaderLoop/Still run a read loop on the data register in
// "Exact" at full speed, with the drive's motor on (the bit stream turning under the head) and
// off: their emulated_MHz tell the cost of the bit-level drive.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "devices/speaker.h"
#include "disk/disk.h"
#include "disk/image.h"
#include "machine/machine.h"
#include "machine/setup.h"
#include "memory/memory.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "video/video.h"
#include "bench/whole_machine.h"
#include "tests/support/sector_loader.h"

namespace {

constexpr uint32_t kClockGranularity = 10;  // the fixed timing of vintra-cli run
constexpr uint32_t kCycleGranularity = 10'000;
constexpr uint64_t kBootLimit = 50'000'000;
constexpr double kCyclesPerMs = 1020.484;
constexpr const char* kMenu = "PRESS A KEY";

// A copy of the demo disk in a folder of its own, for the time of a benchmark.
class DemoDiskCopy {
 public:
  DemoDiskCopy() {
    folder_ = (std::filesystem::temp_directory_path() / "vintra-disk-bench-XXXXXX").string();
    if (!mkdtemp(folder_.data())) {
      folder_.clear();
      return;
    }
    path_ = folder_ + "/demo.dsk";
    std::error_code error;
    std::filesystem::copy_file(std::string(VINTRA_BIN_DIR) + "/MASTER.DSK", path_, error);
    if (error) path_.clear();
  }
  ~DemoDiskCopy() {
    std::error_code error;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
  }
  const std::string& Path() const { return path_; }  // empty when the copy failed

 private:
  std::string folder_, path_;
};

// A machine of its own for a benchmark, started as the program starts one, with `disk` in drive 1
// and the pacing at `speed`; its end stops it and selects the process's machine again.
class BenchMachine {
 public:
  BenchMachine(const std::string& disk, uint32_t timing, uint32_t speed, bool enhance) {
    MachineSelect(machine_.get());
    SettingsSetEnabled(false);
    ProgramDirectory = std::string(VINTRA_BIN_DIR) + "/";
    ShellStartProcess();
    inserted_ = DiskInsert(0, disk.c_str(), false);
    ShellBeginPass();
    MachineType = MACHINE_APPLE2E;
    CpuTiming = timing;
    EmulationSpeed = speed;
    SoundType = SOUND_DISABLED;
    EnhanceDiskSpeed = enhance;
    ShellStartSubsystems();
    ClockGranularity = kClockGranularity;
    CycleGranularity = kCycleGranularity;
    AppMode = MODE_RUNNING;
  }
  ~BenchMachine() {
    ShellStopSubsystems();
    ShellStopProcess();
    CpuTiming = CPU_TIMING_SPECIFIED;
    MachineSelect(&ProcessMachine());
  }
  bool Inserted() const { return inserted_; }

 private:
  std::unique_ptr<Machine> machine_ = std::make_unique<Machine>();
  bool inserted_ = false;
};

// Boots a copy of the demo disk in a machine of its own; the cycles to the menu, 0 when it
// never came.
uint64_t BootToMenu(uint32_t timing, const std::string& disk) {
  BenchMachine machine(disk, timing, kPacingFullSpeed, false);
  while (machine.Inserted() && Clock().totalCycles < kBootLimit) {
    ShellRunSlice();
    if (VideoGetScreenText().find(kMenu) != std::string::npos) return Clock().totalCycles;
  }
  return 0;
}

// Where the loader found its first sector and where it was done, in the machine's cycles.
struct LoaderCycles {
  uint64_t firstFound = 0;
  uint64_t done = 0;
};

// The loader reads track 0 of `disk` in "Exact", paced at the machine's own speed, in a machine
// of its own; done stays 0 when it never finished.
LoaderCycles RunSectorLoader(const std::string& disk, const LoaderOrder& order, bool enhance) {
  BenchMachine machine(disk, CPU_TIMING_EXACT, kPacingMachineSpeed, enhance);
  std::vector<uint8_t> code = SectorLoader(order);
  std::copy(code.begin(), code.end(), Memory().image + kLoaderAddress);
  Cpu().registers.pc = kLoaderAddress;
  uint64_t start = Clock().totalCycles;
  LoaderCycles cycles;
  while (machine.Inserted() && Clock().totalCycles - start < kBootLimit) {
    ShellRunSlice();
    if (!cycles.firstFound && Memory().image[kLoaderFound]) cycles.firstFound = Clock().totalCycles - start;
    if (Memory().image[kLoaderDone]) {
      cycles.done = Clock().totalCycles - start;
      break;
    }
  }
  return cycles;
}

void BM_SectorLoader(benchmark::State& state, int interleave, bool enhance) {
  DemoDiskCopy disk;
  LoaderCycles cycles;
  for (auto _ : state)
    cycles = disk.Path().empty() ? LoaderCycles{} : RunSectorLoader(disk.Path(), SectorOrder(interleave), enhance);
  if (cycles.done == 0) return state.SkipWithError("the loader never finished");
  state.counters["emulated_ms"] = double(cycles.done) / kCyclesPerMs;
  state.counters["first_sector_ms"] = double(cycles.firstFound) / kCyclesPerMs;
}

void BM_DemoBoot(benchmark::State& state, uint32_t timing) {
  DemoDiskCopy disk;
  uint64_t cycles = 0;
  for (auto _ : state) cycles = disk.Path().empty() ? 0 : BootToMenu(timing, disk.Path());
  if (cycles == 0) return state.SkipWithError("the demo never showed its menu");
  state.counters["cycles"] = double(cycles);
  state.counters["emulated_ms"] = double(cycles) / kCyclesPerMs;
}

constexpr uint16_t kLoop = 0x0300;

// LDX #$60, the motor on or not, then LDA $C08C,X / BPL until a byte comes, forever: a reader
// waiting on the disk, as a loader's inner loop is.
std::vector<uint8_t> ReaderLoop(bool spinning) {
  std::vector<uint8_t> code = {0xA2, 0x60};
  if (spinning) code.insert(code.end(), {0xBD, 0x89, 0xC0, 0xBD, 0x8A, 0xC0});  // motor on, drive 1
  uint16_t loop = uint16_t(kLoop + code.size());
  code.insert(code.end(), {0xBD, 0x8C, 0xC0, 0x10, 0xFB, 0x4C, uint8_t(loop), uint8_t(loop >> 8)});
  return code;
}

void BM_ReaderLoop(benchmark::State& state, bool spinning) {
  DemoDiskCopy disk;
  ProgramDirectory = std::string(VINTRA_BIN_DIR) + "/";
  MachineType = MACHINE_APPLE2E;
  CpuTiming = CPU_TIMING_EXACT;
  MemoryInitialize();
  DiskImageInitialize();
  DiskInitialize();
  bool inserted = !disk.Path().empty() && DiskInsert(0, disk.Path().c_str(), false);
  std::vector<uint8_t> code = ReaderLoop(spinning);
  for (size_t i = 0; i < code.size(); ++i) Memory().image[kLoop + i] = code[i];
  Cpu().registers.pc = kLoop;
  uint64_t cycles = 0;
  for (auto _ : state) cycles += RunWholeMachine();
  state.counters["emulated_MHz"] = benchmark::Counter(double(cycles) / 1e6, benchmark::Counter::kIsRate);
  bool inLoop = Cpu().registers.pc >= kLoop && Cpu().registers.pc < kLoop + code.size();
  bool spun = DiskIsSpinning();
  DiskDestroy();
  DiskImageDestroy();
  MemoryDestroy();
  CpuTiming = CPU_TIMING_SPECIFIED;
  if (!inserted) return state.SkipWithError("the demo disk did not go in");
  if (!inLoop) return state.SkipWithError("the CPU left the read loop");
  if (spun != spinning) return state.SkipWithError("the drive's motor was not as the case asks");
}

}  // namespace

BENCHMARK_CAPTURE(BM_ReaderLoop, Spinning, true);
BENCHMARK_CAPTURE(BM_ReaderLoop, Still, false);
BENCHMARK_CAPTURE(BM_SectorLoader, Physical, 1, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_SectorLoader, Interleave2, 2, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_SectorLoader, PhysicalEnhanced, 1, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SectorLoader, Interleave2Enhanced, 2, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DemoBoot, Specified, CPU_TIMING_SPECIFIED)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemoBoot, Exact, CPU_TIMING_EXACT)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
