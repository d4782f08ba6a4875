// A hard-disk block read as a ProDOS-style system makes it: the block call into the card's page,
// the firmware moving the block from the card's data register into memory, and the card reading
// the block from a 32 MB image file, on the //e in both timing models.
//
//   taskset -c 3 build/bench/harddisk_bench
//
// Each prints
//   Time           host time of one block read (call and return),
//   cycles         the machine's cycles it takes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cards/harddisk/harddisk_card.h"
#include "cpu/cpu.h"
#include "machine/machine.h"
#include "machine/setup.h"
#include "memory/memory.h"
#include "bench/whole_machine.h"

namespace {

constexpr uint16_t kProgram = 0x0300;
constexpr uint16_t kCounter = 0x00FF;
constexpr uint64_t kImageBytes = 32ull << 20;
constexpr uint32_t kCallLimit = 100000;

// Reads block ($46) of unit 1 into $2000, the block one further each time round, and counts the
// reads at $FF.
std::vector<uint8_t> ReadLoop() {
  uint16_t entry = uint16_t(0xC700 + kHardDiskFirmware[0xFF]);
  return {0xA9, 0x01, 0x85, 0x42,  // LDA #1 / STA $42: read
          0xA9, 0x70, 0x85, 0x43,  // LDA #$70 / STA $43: unit 1 of slot 7
          0xA9, 0x00, 0x85, 0x44,  // the buffer: $2000
          0xA9, 0x20, 0x85, 0x45,
          0xE6, 0x46,              // INC $46: the next block
          0x20, uint8_t(entry), uint8_t(entry >> 8),
          0xE6, uint8_t(kCounter),  // INC $FF
          0x4C, uint8_t(kProgram), uint8_t(kProgram >> 8)};
}

// Runs the machine in the pacing's fine steps until the counter moves on; the cycles it took.
uint64_t OneRead() {
  uint8_t before = Memory().image[kCounter];
  uint64_t cycles = 0;
  while (Memory().image[kCounter] == before && cycles < kCallLimit) {
    uint32_t c = CpuExecuteCycles(kBenchFineStep);
    Clock().totalCycles += c;
    cycles += c;
  }
  return cycles;
}

void BM_BlockRead(benchmark::State& state, uint32_t timing) {
  std::string folder = (std::filesystem::temp_directory_path() / "vintra-hd-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return state.SkipWithError("no temporary folder");
  std::string image = folder + "/volume.hdv";
  std::ofstream(image, std::ios::binary).close();
  std::error_code error;
  std::filesystem::resize_file(image, kImageBytes, error);
  ProgramDirectory = std::string(VINTRA_BIN_DIR) + "/";
  MachineType = MACHINE_APPLE2E;
  CpuTiming = timing;
  MemoryInitialize();
  std::string message;
  bool inserted = !error && HardDiskInsert(0, image, message);
  std::vector<uint8_t> code = ReadLoop();
  for (size_t i = 0; i < code.size(); ++i) Memory().image[kProgram + i] = code[i];
  Cpu().registers.pc = kProgram;
  uint64_t cycles = 0, reads = 0;
  for (auto _ : state) {
    cycles += OneRead();
    ++reads;
  }
  bool failed = Memory().image[kCounter] == 0 || cycles >= reads * kCallLimit;
  HardDiskEject(0);
  MemoryDestroy();
  CpuTiming = CPU_TIMING_SPECIFIED;
  std::filesystem::remove_all(folder, error);
  if (!inserted) return state.SkipWithError(message.c_str());
  if (failed) return state.SkipWithError("the block call did not come back");
  state.counters["cycles"] = double(cycles) / double(reads);
}

}  // namespace

BENCHMARK_CAPTURE(BM_BlockRead, Specified, CPU_TIMING_SPECIFIED)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BlockRead, Exact, CPU_TIMING_EXACT)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
