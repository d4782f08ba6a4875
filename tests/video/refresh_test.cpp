// The refresh: which cells reach the window in which rectangles, page flips, and the dirty test.
#include <cstring>
#include <vector>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "shell/pacing.h"
#include "tests/video/video_fixture.h"

namespace {

using Refresh = VideoTest;

constexpr uint16_t kText = 0x0400;

struct Rect {
  int x, y, width, height;
  bool operator==(const Rect&) const = default;
};

// Found by argument-dependent lookup, so a failed comparison prints rectangles such as (70,48
// 14x16) instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
}

// The rectangles the last refresh copied, in screen coordinates.
std::vector<Rect> Copies() {
  std::vector<Rect> rects;
  // Blits are logged in window coordinates, 5 pixels right of and below the screen's own; the
  // expected rectangles count from the screen's corner.
  for (const HeadlessBlit& b : HeadlessGetBlits()) rects.push_back({b.x - 5, b.y - 5, b.width, b.height});
  // Emptying the log makes each call return just the copies since the previous one.
  HeadlessClearBlits();
  return rects;
}

// Rows are interleaved: the low three bits of the row pick a 128-byte group, the rest a 40-byte
// slice in it. Row 23, column 0 gives 0x400 + 7 * 128 + 2 * 40 = 0x7D0.
uint16_t TextAddress(int column, int row) { return uint16_t(kText + (row & 7) * 128 + (row >> 3) * 40 + column); }

// Flipping bit 7 guarantees a different byte whatever the cell held. The page flags stay
// untouched, so the refresh has to find the change from the memory itself.
void Change(int column, int row) { Memory().image[TextAddress(column, row)] ^= 0x80; }

class RefreshSettled : public Refresh {
 protected:
  void SetUp() override {
    Refresh::SetUp();
    std::memset(Memory().image + kText, 0xA0, 0x400);
    VideoRedrawScreen();
    // Discards the copies of the full redraw, which would otherwise turn up in the test's first
    // result.
    Copies();
  }
};

TEST_F(RefreshSettled, NothingChangedCopiesNothingButClearsTheFlags) {
  std::memset(Memory().pageFlags, 0xFF, 256);
  VideoRefreshScreen();
  EXPECT_TRUE(Copies().empty());
  // Bit 1 alone is cleared, and for all 256 pages, not just those of the text screen.
  for (int page = 0; page < 256; ++page) EXPECT_EQ(Memory().pageFlags[page], 0xFD) << page;
  EXPECT_FALSE(VideoGetDisplay().redrawAll);
}

TEST_F(RefreshSettled, AFullRedrawIsOneRectangle) {
  VideoRedrawScreen();
  EXPECT_EQ(Copies(), (std::vector<Rect>{{0, 0, 560, 384}}));
}

TEST_F(RefreshSettled, ChangedCellsMergeAsTheRulesSay) {
  struct Cell {
    int column, row;
  };
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    std::vector<Rect> copies;
  };
  // The cases share one screen: each refresh settles its changes, and the next case starts from
  // there. A cell is 14x16 pixels, so column 5, row 3 lands at (70, 48). The order of the
  // rectangles counts too, as the vectors are compared element by element.
  const Case cases[] = {
      {"one cell: the column pass", {{5, 3}}, {{70, 48, 14, 16}}},
      {"column 39 alone", {{39, 7}}, {{546, 112, 14, 16}}},
      {"column 39 joins an open run", {{37, 2}, {38, 2}, {39, 2}}, {{518, 32, 42, 16}}},
      {"a run of two", {{10, 0}, {11, 0}}, {{140, 0, 28, 16}}},
      {"a run grows down while first, middle and last columns follow",
       {{2, 4}, {3, 4}, {4, 4}, {2, 5}, {3, 5}, {4, 5}, {2, 6}, {4, 6}},
       {{28, 64, 42, 32}, {28, 96, 14, 16}, {56, 96, 14, 16}}},
      {"single cells of a column merge down", {{8, 9}, {8, 10}, {8, 11}}, {{112, 144, 14, 48}}},
      {"the bottom row", {{0, 23}}, {{0, 368, 14, 16}}},
      {"a column run into the bottom row", {{6, 22}, {6, 23}}, {{84, 352, 14, 32}}},
      {"a run to the right edge", {{30, 12}, {31, 12}, {32, 12}, {33, 12}, {34, 12}, {35, 12}, {36, 12}, {37, 12},
        {38, 12}, {39, 12}}, {{420, 192, 140, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Cell& cell : c.cells) Change(cell.column, cell.row);
    VideoRefreshScreen();
    EXPECT_EQ(Copies(), c.copies);
  }
}

TEST_F(RefreshSettled, ACheckerboardIsCopiedCellByCell) {
  // A checkerboard of changes: every cell alone in its row and column runs.
  for (int r = 0; r < 24; ++r)
    for (int c = r & 1; c < 40; c += 2) Change(c, r);
  VideoRefreshScreen();
  std::vector<Rect> copies = Copies();
  // 24 rows with 20 changed cells each, no two sharing an edge, so nothing can merge.
  EXPECT_EQ(copies.size(), 480u);
  for (const Rect& rect : copies) EXPECT_EQ(rect.width * rect.height, 14 * 16);
}

// ---- Page flips --------------------------------------------------------------------------

class PageFlip : public RefreshSettled {
 protected:
  void SetUp() override {
    RefreshSettled::SetUp();
    // These are globals that outlive a test, so they are set here and the two flags reset in
    // TearDown.
    PacingBehind = false;
    FullSpeed = false;
    ElapsedMilliseconds = 1000;
  }
  void TearDown() override {
    PacingBehind = false;
    FullSpeed = false;
    HeadlessUseVirtualClock(false);
    RefreshSettled::TearDown();
  }
};

TEST_F(PageFlip, KeepingUpThePageFollowsAtOnce) {
  Switch(0xC055);
  EXPECT_EQ(VideoGetDisplay().displayedPage, 1u);
  EXPECT_TRUE(VideoHasRefreshed());
  EXPECT_FALSE(VideoHasRefreshed()) << "the flag is cleared by the query";
  Switch(0xC054);
  EXPECT_EQ(VideoGetDisplay().displayedPage, 0u);
}

TEST_F(PageFlip, LaggingPage2WaitsForTheCheck) {
  PacingBehind = true;
  Switch(0xC055);
  EXPECT_EQ(VideoGetDisplay().displayedPage, 0u);
  EXPECT_FALSE(VideoHasRefreshed());
  // Exactly 500 ms is still too early. The check at 1500 must not restart the wait, or the one at
  // 1501 would see just 1 ms gone by.
  ElapsedMilliseconds += 500;
  VideoCheckPageFlip(false);
  EXPECT_EQ(VideoGetDisplay().displayedPage, 0u) << "not more than 500 ms since the last check";
  ElapsedMilliseconds += 1;
  VideoCheckPageFlip(false);
  EXPECT_EQ(VideoGetDisplay().displayedPage, 1u);
  EXPECT_TRUE(VideoHasRefreshed());
  // Back to page 1 is always shown; page 2 again waits, unless forced.
  Switch(0xC054);
  EXPECT_EQ(VideoGetDisplay().displayedPage, 0u);
  Switch(0xC055);
  EXPECT_EQ(VideoGetDisplay().displayedPage, 0u);
  // No time has passed since the switch; the forced check skips the wait.
  VideoCheckPageFlip(true);
  EXPECT_EQ(VideoGetDisplay().displayedPage, 1u);
}

TEST_F(PageFlip, AtFullSpeedASecondReturnToPage1Within20MsIsIgnored) {
  FullSpeed = true;
  HeadlessUseVirtualClock(true, 5000);
  Switch(0xC055);
  Switch(0xC054);
  EXPECT_EQ(VideoGetDisplay().displayedPage, 0u);
  Switch(0xC055);
  // The return at 5000 was shown, so the one at 5010 is dropped. The one at 5020 counts 20 ms from
  // the shown return, not 10 from the dropped one, and 20 is already enough.
  HeadlessAdvanceClock(10);
  Switch(0xC054);
  EXPECT_EQ(VideoGetDisplay().displayedPage, 1u) << "ignored for the display";
  HeadlessAdvanceClock(10);
  Switch(0xC055);
  Switch(0xC054);
  EXPECT_EQ(VideoGetDisplay().displayedPage, 0u);
}

TEST_F(PageFlip, TheRefreshShowsTheDisplayedPagesMemory) {
  Memory().image[0x0800] = 0x00;  // page 2, cell (0, 0): inverse '@'
  Switch(0xC055);
  EXPECT_EQ(VideoGetDisplay().displayedPage, 1u);
  // Pixel (13, 15) is the bottom right of the 14x16 cell, where page 1 holds a space.
  EXPECT_EQ(Pixel(13, 15), COLOR_WHITE) << "the inverse glyph's corner is lit";
}

// ---- What the pacing asks ------------------------------------------------------------------

TEST_F(RefreshSettled, DirtyMeansTheShownPagesWereWritten) {
  EXPECT_FALSE(VideoIsDirty());
  // The index is the high byte of the address: 0x08 stands for 0x0800-0x08FF, and 0x07 below for
  // the last quarter of text page 1.
  Memory().pageFlags[0x08] = 0xFF;  // text page 2 is not shown
  Memory().pageFlags[0x20] = 0xFF;  // hi-res page 1 is not shown in text mode
  EXPECT_FALSE(VideoIsDirty());
  Memory().pageFlags[0x07] = 0xFF;
  EXPECT_TRUE(VideoIsDirty());
  VideoRefreshScreen();
  Switch(0xC050);
  Switch(0xC057);
  // Settles the screen after the mode switches, so that the hi-res flag set next is what makes it
  // dirty.
  VideoRefreshScreen();
  Memory().pageFlags[0x20] = 0xFF;
  EXPECT_TRUE(VideoIsDirty());
  VideoRefreshScreen();
  Switch(0xC053);
  VideoRefreshScreen();
  EXPECT_TRUE(VideoIsDirty()) << "mixed mode is always dirty";
}

}  // namespace
