// The video scanner: the visible columns fetch the bytes the screen shows, in every mode and page,
// the horizontal blanking fetches the 24 bytes before a row's (the ][+ with A12 set in hi-res),
// mixed mode's text rows, 80STORE, and the vertical blanking.
#include "video/scanner.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "video/video.h"

namespace {

uint32_t At(uint32_t line, uint32_t cycle) { return line * kScannerCyclesPerLine + cycle; }

// Where the screen keeps line y's column c, as the display reads it.
uint16_t TextByte(uint32_t y, uint32_t c, uint16_t page) {
  uint32_t row = y / 8;
  return uint16_t(page + 0x80 * (row % 8) + 0x28 * (row / 8) + c);
}
uint16_t HiResByte(uint32_t y, uint32_t c, uint16_t page) {
  return uint16_t(page + 0x400 * (y % 8) + 0x80 * ((y / 8) % 8) + 0x28 * (y / 64) + c);
}

TEST(VideoScanner, TheVisibleColumnsFetchTheBytesTheScreenShows) {
  struct Mode {
    uint32_t mode;
    uint16_t page;
    bool hires;
  };
  const Mode modes[] = {
      {VF_TEXT, 0x400, false},          {VF_TEXT | VF_PAGE2, 0x800, false}, {0, 0x400, false},
      {VF_HIRES, 0x2000, true},         {VF_HIRES | VF_PAGE2, 0x4000, true},
      {VF_HIRES | VF_PAGE2 | VF_80STORE, 0x2000, true},
  };
  for (const Mode& m : modes)
    for (bool apple2e : {false, true})
      for (uint32_t y = 0; y < kScannerVisibleLines; ++y)
        for (uint32_t c = 0; c < 40; ++c) {
          uint16_t expected = m.hires ? HiResByte(y, c, m.page) : TextByte(y, c, m.page);
          ASSERT_EQ(VideoScannerAddress(At(y, kScannerFirstVisibleCycle + c), m.mode, apple2e), expected)
              << "mode " << m.mode << " line " << y << " column " << c;
        }
}

// A row's blanking fetches the 24 bytes before its first column, wrapping within its 128-byte
// group: for row 0 the screen holes $468-$47F.
TEST(VideoScanner, HorizontalBlankingFetchesTheBytesBeforeTheRow) {
  for (uint32_t cycle = 1; cycle < kScannerFirstVisibleCycle; ++cycle) {
    EXPECT_EQ(VideoScannerAddress(At(0, cycle), VF_TEXT, true), 0x468 + cycle - 1);
    EXPECT_EQ(VideoScannerAddress(At(64, cycle), VF_TEXT, true), 0x410 + cycle - 1) << "row 8 at $428";
    EXPECT_EQ(VideoScannerAddress(At(8, cycle), VF_TEXT, false), 0x4E8 + cycle - 1) << "row 1 at $480";
  }
  EXPECT_EQ(VideoScannerAddress(At(0, 0), VF_TEXT, true), 0x468) << "the extra state repeats the first";
}

TEST(VideoScanner, TheIIPlusSetsA12InHiResDuringHorizontalBlankingOnly) {
  for (uint32_t y : {0u, 77u, 191u}) {
    uint16_t iie = VideoScannerAddress(At(y, 5), VF_HIRES, true);
    EXPECT_EQ(VideoScannerAddress(At(y, 5), VF_HIRES, false), iie | 0x1000) << y;
    EXPECT_EQ(VideoScannerAddress(At(y, 5), VF_TEXT, false), VideoScannerAddress(At(y, 5), VF_TEXT, true));
    EXPECT_EQ(VideoScannerAddress(At(y, 30), VF_HIRES, false), VideoScannerAddress(At(y, 30), VF_HIRES, true));
  }
}

TEST(VideoScanner, MixedModeFetchesTextForTheBottomRows) {
  const uint32_t mixed = VF_HIRES | VF_MIXED;
  EXPECT_EQ(VideoScannerAddress(At(159, 25), mixed, true), HiResByte(159, 0, 0x2000));
  EXPECT_EQ(VideoScannerAddress(At(160, 25), mixed, true), 0x650) << "text row 20";
  EXPECT_EQ(VideoScannerAddress(At(191, 64), mixed | VF_PAGE2, true), TextByte(191, 39, 0x800));
  EXPECT_EQ(VideoScannerAddress(At(200, 25), mixed, true) & 0xE000, 0x2000) << "blanking lines 192-223 in hi-res";
  EXPECT_LT(VideoScannerAddress(At(230, 25), mixed, true), 0x0800) << "and 224 on in text";
}

TEST(VideoScanner, TheVerticalBlankIsTheLast70LinesOfEachFrame) {
  EXPECT_FALSE(VideoScannerInVerticalBlank(At(191, 64)));
  EXPECT_TRUE(VideoScannerInVerticalBlank(At(192, 0)));
  EXPECT_TRUE(VideoScannerInVerticalBlank(kScannerCyclesPerFrame - 1));
  EXPECT_FALSE(VideoScannerInVerticalBlank(kScannerCyclesPerFrame)) << "the next frame";
  EXPECT_EQ(VideoScannerAddress(kScannerCyclesPerFrame + At(3, 30), VF_TEXT, true), VideoScannerAddress(At(3, 30), VF_TEXT, true));
}

}  // namespace
