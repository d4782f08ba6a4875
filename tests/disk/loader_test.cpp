// The bit-level drive's timing as a loader sees it: the tests' own loader reads the 16 sectors of
// a track in physical order within about one turn after it found its first sector, and in a 2:1
// interleave within about two, and the nibbles it read are those of the sectors it asked for.
// The machine's cycles are counted, not the host's time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "disk/bits.h"
#include "disk/disk.h"
#include "disk/image.h"
#include "machine/machine.h"
#include "machine/setup.h"
#include "memory/memory.h"
#include "tests/support/sector_loader.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kSectorFileSize = 35 * 16 * 256;
constexpr uint32_t kStepCycles = 100;
constexpr uint64_t kRunLimit = 3'000'000;  // many turns
constexpr uint32_t kCellCycles = 4;

// Where the loader found its first sector and where it was done, in cycles from its start.
struct LoaderRun {
  uint64_t firstFound = 0;
  uint64_t done = 0;
};

class SectorLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    TestStartMachine(folder, MACHINE_APPLE2E);
    CurrentMachine->timing = CPU_TIMING_EXACT;
    EnhanceDiskSpeed = false;
    Clock().totalCycles = 0;
    DiskImageInitialize();
    DiskResetState();
    std::vector<uint8_t> bytes(kSectorFileSize);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 5 + i / 256);
    path = folder.Write("LOADER.DSK", bytes);
  }
  void TearDown() override {
    DiskDestroy();
    DiskImageDestroy();
    CurrentMachine->timing = CPU_TIMING_SPECIFIED;
    MemoryDestroy();
  }

  // The machine runs the loader in the pacing's fine steps until it is done.
  static LoaderRun Run(const LoaderOrder& order) {
    TestPoke(kLoaderAddress, SectorLoader(order));
    Cpu().registers.pc = kLoaderAddress;
    uint64_t start = Clock().totalCycles;
    LoaderRun run;
    while (!Memory().image[kLoaderDone] && Clock().totalCycles - start < kRunLimit) {
      uint32_t cycles = CpuExecuteCycles(kStepCycles);
      Clock().totalCycles += cycles;
      DiskUpdate(cycles);
      if (!run.firstFound && Memory().image[kLoaderFound]) run.firstFound = Clock().totalCycles - start;
    }
    if (Memory().image[kLoaderDone]) run.done = Clock().totalCycles - start;
    return run;
  }

  // A turn of track 0 under the bit-level drive: its nibbles made into bits, a cell each 4 cycles.
  uint64_t TurnCycles() const {
    DiskImage* image = nullptr;
    bool writeProtected = true;
    if (!DiskImageOpen(path.c_str(), &image, &writeProtected)) return 0;
    std::vector<uint8_t> nibbles(kTrackBufferSize);
    int count = 0;
    DiskImageReadTrack(image, 0, 0, nibbles.data(), &count);
    DiskImageClose(image);
    return uint64_t(DiskBitsFromNibbles(nibbles.data(), count).bitCount) * kCellCycles;
  }

  // The 343 nibbles after D5 AA AD that follow physical sector `sector`'s address field on the
  // image's track 0.
  std::vector<uint8_t> DataFieldOf(int sector) const {
    DiskImage* image = nullptr;
    bool writeProtected = true;
    if (!DiskImageOpen(path.c_str(), &image, &writeProtected)) return {};
    std::vector<uint8_t> nibbles(kTrackBufferSize);
    int count = 0;
    DiskImageReadTrack(image, 0, 0, nibbles.data(), &count);
    DiskImageClose(image);
    for (int i = 0; i + 8 < count; ++i) {
      bool address = nibbles[i] == 0xD5 && nibbles[i + 1] == 0xAA && nibbles[i + 2] == 0x96;
      if (!address || ((nibbles[i + 7] << 1 | 1) & nibbles[i + 8]) != sector) continue;
      for (int j = i + 9; j + 3 + 343 <= count; ++j)
        if (nibbles[j] == 0xD5 && nibbles[j + 1] == 0xAA && nibbles[j + 2] == 0xAD)
          return {nibbles.begin() + j + 3, nibbles.begin() + j + 3 + 343};
    }
    return {};
  }

  TestFolder folder;
  std::string path;
};

TEST_F(SectorLoading, PhysicalOrderTakesAboutOneTurnAndAnInterleaveOfTwoAboutTwo) {
  struct Case {
    int interleave;
    double fewestTurns, mostTurns;  // from the first sector found to the last read
  };
  // From the first sector's address field to the last one's data field in physical order: 15
  // sectors and one more's fields, a little less than a turn (0.984 of one); a sector missed
  // costs a whole turn more, a disk turning 5 % off its speed shows.
  const Case cases[] = {{1, 0.95, 1.05}, {2, 1.95, 2.05}};
  uint64_t turn = TurnCycles();
  ASSERT_GT(turn, 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.interleave);
    ASSERT_TRUE(DiskInsert(0, path.c_str(), false));
    for (uint16_t a = 0; a < 0x20; ++a) Memory().image[kLoaderBuffer + a * 0x100u] = 0;
    Memory().image[kLoaderFound] = Memory().image[kLoaderDone] = 0;
    LoaderRun run = Run(SectorOrder(c.interleave));
    ASSERT_NE(run.done, 0u) << "the loader did not finish";
    EXPECT_LE(run.firstFound, turn + 1000) << "the first sector comes within a turn";
    double turns = double(run.done - run.firstFound) / double(turn);
    EXPECT_GE(turns, c.fewestTurns);
    EXPECT_LE(turns, c.mostTurns);
    for (int sector = 0; sector < 16; ++sector) {
      const uint8_t* read = Memory().image + kLoaderBuffer + sector * kLoaderSectorRoom;
      EXPECT_EQ(std::vector<uint8_t>(read, read + 343), DataFieldOf(sector)) << "sector " << sector;
    }
    DiskEject(0);
  }
}

}  // namespace
