// The image cache: multi-image mode must show what single-image mode shows, in every mode.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

// The look-ahead finds no store after it here: $C800 always shows ROM offset $1800, whose
// test bytes are not $8D.
constexpr uint16_t kQuietPc = 0xC800;

struct Access {
  uint16_t address;
  bool write;
};

// Every address of a memory soft switch the CPU can reach, by how it is reached.
std::vector<Access> SwitchAccesses() {
  std::vector<Access> accesses;
  for (uint16_t a = 0xC000; a <= 0xC00B; ++a) accesses.push_back({a, true});
  for (uint16_t a = 0xC054; a <= 0xC057; ++a) accesses.push_back({a, false}), accesses.push_back({a, true});
  for (uint16_t a = 0xC080; a <= 0xC08F; ++a) accesses.push_back({a, false}), accesses.push_back({a, true});
  return accesses;
}

std::vector<Access> RandomSequence(size_t length, unsigned seed) {
  std::vector<Access> choices = SwitchAccesses();
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(0, choices.size() - 1);
  std::vector<Access> sequence;
  for (size_t i = 0; i < length; ++i) sequence.push_back(choices[pick(random)]);
  return sequence;
}

void Perform(const Access& access) {
  uint8_t n = uint8_t(access.address);
  const IoHandler* table = access.write ? IoWriteTable : IoReadTable;
  table[n](kQuietPc, access.address, access.write, 0);
}

// Distinct contents in both banks, so that every source shows through differently.
void FillBanks() {
  for (uint32_t i = 0; i < 65536; ++i) {
    Memory().mainBank[i] = uint8_t(i * 3 + (i >> 8));
    Memory().auxBank[i] = uint8_t(i * 5 + (i >> 8) + 0x80);
  }
  MemoryUpdatePaging(true, false);
}

std::vector<uint8_t> Visible() { return std::vector<uint8_t>(Memory().image, Memory().image + 65536); }

class ImageCache : public ::testing::Test {
 protected:
  void SetUp() override {
    TestStartMachine(folder, MACHINE_APPLE2E);
    FillBanks();
  }
  void TearDown() override { MemoryDestroy(); }

  // What single-image mode shows after each access of the sequence.
  std::vector<std::vector<uint8_t>> SingleImageViews(const std::vector<Access>& sequence) {
    std::vector<std::vector<uint8_t>> views;
    for (const Access& access : sequence) {
      Perform(access);
      views.push_back(Visible());
    }
    return views;
  }

  TestFolder folder;
};

TEST_F(ImageCache, MultiImageModeShowsWhatSingleImageModeShows) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::vector<Access> sequence = RandomSequence(400, seed);
    MemoryResetSoftSwitches();
    std::vector<std::vector<uint8_t>> expected = SingleImageViews(sequence);

    MemoryResetSoftSwitches();
    MemorySetMultiImage(true);
    std::set<uint32_t> modes;
    uint32_t highestImage = 0;
    for (size_t i = 0; i < sequence.size(); ++i) {
      Perform(sequence[i]);
      modes.insert(Memory().mode);
      highestImage = std::max(highestImage, Memory().imageLast);
      ASSERT_TRUE(Visible() == expected[i]) << "after access " << i << " mode " << std::hex << Memory().mode;
    }
    EXPECT_GT(modes.size(), 16u) << "the sequence must overflow the cache";
    EXPECT_EQ(highestImage, 15u);
    MemorySetMultiImage(false);
    EXPECT_TRUE(Visible() == expected.back());
  }
}

TEST_F(ImageCache, TrimmingKeepsEveryImageTrue) {
  std::vector<Access> sequence = RandomSequence(600, 7);
  MemoryResetSoftSwitches();
  std::vector<std::vector<uint8_t>> expected = SingleImageViews(sequence);

  MemoryResetSoftSwitches();
  MemorySetMultiImage(true);
  bool trimmed = false;
  for (size_t i = 0; i < sequence.size(); ++i) {
    Perform(sequence[i]);
    if (i % 5 == 4) {
      uint32_t before = Memory().imageLast;
      MemoryTrimImages();
      trimmed |= Memory().imageLast < before;
      ASSERT_TRUE(Visible() == expected[i]) << "after trimming at " << i;
    }
    ASSERT_TRUE(Visible() == expected[i]) << "after access " << i;
  }
  EXPECT_TRUE(trimmed);
}

TEST_F(ImageCache, ANewModeTakesTheNextImageThenTheReplacementCursor) {
  MemorySetMultiImage(true);
  EXPECT_EQ(Cpu().moduleSlot, 2u);
  EXPECT_EQ(Memory().imageCurrent, 0u);
  // Five read switches stepped in Gray-code order: every step reaches a mode not seen before.
  const uint16_t clearOrSet[5][2] = {
      {0xC002, 0xC003}, {0xC008, 0xC009}, {0xC000, 0xC001}, {0xC054, 0xC055}, {0xC056, 0xC057}};
  std::vector<uint32_t> images;
  for (uint32_t k = 1, previous = 0; k <= 18; ++k) {
    uint32_t gray = k ^ (k >> 1);
    int bit = __builtin_ctz(gray ^ previous);
    uint16_t address = clearOrSet[bit][(gray >> bit) & 1];
    IoWriteTable[address & 0xFF](kQuietPc, address, 1, 0);
    images.push_back(Memory().imageCurrent);
    previous = gray;
  }
  EXPECT_EQ(images, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2}));
  EXPECT_EQ(Memory().imageLast, 15u);
  // Step 18 (Gray code 27: RAMRD, ALTZP, PAGE2, HIRES) rebuilt image 2 for its mode.
  EXPECT_EQ(Memory().mode, kMemoryModePowerOn | MEMFLAG_RAMRD | MEMFLAG_ALTZP | MEMFLAG_PAGE2 | MEMFLAG_HIRES);
  EXPECT_EQ(Memory().image[0x2000], Memory().auxBank[0x2000]);
  EXPECT_EQ(Memory().image[0x0010], Memory().auxBank[0x0010]);
  EXPECT_EQ(Memory().image[0x0400], Memory().auxBank[0x0400]);
}

TEST_F(ImageCache, AModeDifferingOnlyInWriteBitsReusesAnImageOnceFourAreInUse) {
  MemorySetMultiImage(true);
  IoWriteTable[0x03](kQuietPc, 0xC003, 1, 0);  // image 1: RAMRD
  IoWriteTable[0x05](kQuietPc, 0xC005, 1, 0);  // RAMWRT too: only writes differ, but only two images exist
  EXPECT_EQ(Memory().imageCurrent, 2u);
  IoWriteTable[0x09](kQuietPc, 0xC009, 1, 0);  // image 3
  EXPECT_EQ(Memory().imageLast, 3u);
  // Back to RAMRD + RAMWRT: the first image that differs only in write bits is image 1 (RAMRD).
  IoWriteTable[0x08](kQuietPc, 0xC008, 1, 0);
  EXPECT_EQ(Memory().imageCurrent, 1u);
  EXPECT_EQ(Memory().pageWriteTable[1][0x20], Memory().image + 0x2000);  // read and write aux: the image itself
  IoWriteTable[0x04](kQuietPc, 0xC004, 1, 0);                 // RAMWRT off: image 1 again
  EXPECT_EQ(Memory().imageCurrent, 1u);
  EXPECT_EQ(Memory().pageWriteTable[1][0x20], Memory().mainBank + 0x2000);
  EXPECT_EQ(Memory().pageSourceTable[1][0x20], Memory().auxBank + 0x2000);
  EXPECT_EQ(Memory().imageLast, 3u);
}

TEST_F(ImageCache, LeavingMultiImageModeRebuildsImageZeroForTheCurrentMode) {
  MemorySetMultiImage(true);
  IoWriteTable[0x03](kQuietPc, 0xC003, 1, 0);
  EXPECT_EQ(Memory().imageCurrent, 1u);
  MemorySetMultiImage(false);
  EXPECT_FALSE(Memory().multiImageMode);
  EXPECT_EQ(Memory().imageCurrent, 0u);
  EXPECT_EQ(Memory().imageLast, 0u);
  EXPECT_EQ(Cpu().moduleSlot, 0u);
  EXPECT_EQ(Memory().image[0x2000], Memory().auxBank[0x2000]);
  EXPECT_EQ(Memory().pageSourceTable[0][0x20], Memory().auxBank + 0x2000);
}

TEST_F(ImageCache, TrimmingDoesNothingInSingleImageModeOrWithFewImages) {
  uint32_t mode = Memory().mode;
  MemoryTrimImages();
  EXPECT_EQ(Memory().imageLast, 0u);
  MemorySetMultiImage(true);
  IoWriteTable[0x03](kQuietPc, 0xC003, 1, 0);
  IoWriteTable[0x09](kQuietPc, 0xC009, 1, 0);
  EXPECT_EQ(Memory().imageLast, 2u);
  MemoryTrimImages();
  EXPECT_EQ(Memory().imageLast, 2u);
  EXPECT_NE(Memory().mode, mode);
}

}  // namespace
