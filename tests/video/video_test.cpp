// Video modes: the display switches, status reads, vertical blank and the cell routines' pixels.
#include <cstring>
#include <vector>

#include "devices/keyboard.h"
#include "machine/machine.h"
#include "tests/video/video_fixture.h"
#include "video/charset40.h"

namespace {

using VideoModes = VideoTest;

constexpr uint16_t kHiRes = 0x2000;
constexpr uint16_t kText = 0x0400;

// Text is on after a reset, so the graphics switch is needed as well as the hi-res one.
void ShowHiRes() {
  Switch(0xC050);  // graphics
  Switch(0xC057);  // hi-res
}

TEST_F(VideoModes, AfterAResetTheScreenIs40ColumnTextPage1Primary) {
  Switch(0xC050);
  Switch(0xC00F);
  Switch(0xC055);
  // The refresh clears redrawAll, which the switches above have set, so the last check proves that
  // VideoResetState sets it again.
  VideoRefreshScreen();
  VideoResetState();
  EXPECT_EQ(Video().mode, VF_TEXT);
  EXPECT_EQ(Video().altCharsetOffset, 0u);
  EXPECT_EQ(VideoGetDisplay().displayedPage, 0u);
  EXPECT_TRUE(VideoGetDisplay().redrawAll);
}

// The same switch, $C055, is tried with 80STORE on and then off, so the first result cannot come
// from a page switch that does nothing at all.
TEST_F(VideoModes, Store80KeepsPage2Off) {
  Switch(0xC001);  // 80STORE (through the memory's switch handler)
  Switch(0xC055);
  EXPECT_EQ(Video().mode & VF_PAGE2, 0u);
  EXPECT_EQ(VideoGetDisplay().displayedPage, 0u);
  Switch(0xC000);
  Switch(0xC055);
  EXPECT_EQ(Video().mode & VF_PAGE2, VF_PAGE2);
}

TEST_F(VideoModes, OnlyModeChangesSetRedrawAll) {
  struct Case {
    uint16_t address;
    bool redraws;
  };
  // The order matters, because each case starts in the mode the one before it left. The first
  // $C051 goes from graphics back to text and redraws; the last one finds text already on and does
  // not.
  const Case cases[] = {
      {0xC055, false}, {0xC054, false}, {0xC050, true}, {0xC051, true}, {0xC00F, true}, {0xC00E, true},
      {0xC05E, true},  {0xC05F, true},  {0xC053, true}, {0xC052, true}, {0xC00D, true}, {0xC00C, true},
      {0xC001, false}, {0xC000, false}, {0xC051, false},  // already in text mode
  };
  for (const Case& c : cases) {
    VideoRefreshScreen();
    ASSERT_FALSE(VideoGetDisplay().redrawAll);
    Switch(c.address);
    EXPECT_EQ(VideoGetDisplay().redrawAll, c.redraws) << std::hex << c.address;
  }
}

TEST_F(VideoModes, SwitchesReturnTheBusAndC050TellsTheVerticalBlank) {
  // The counter falls by one for each 64 in the first argument. 64 * 228 + 63 makes 228 whole
  // units, which leaves 250 - 228 = 22; the next 64 leaves 21, and only then does bit 7 of $C019
  // rise.
  VideoUpdateVbl(0, false);  // a new frame: 250 units
  EXPECT_EQ(IoReadTable[0x19](0, 0xC019, 0, 0) & 0x80, 0x00);
  EXPECT_EQ(IoReadTable[0x50](0, 0xC050, 0, 0) & 0x80, 0x00);
  EXPECT_EQ(IoReadTable[0x51](0, 0xC051, 0, 0) & 0x80, 0x80);
  VideoUpdateVbl(64 * 228 + 63, true);  // 22 units left: not yet blank
  EXPECT_EQ(IoReadTable[0x19](0, 0xC019, 0, 0) & 0x80, 0x00);
  VideoUpdateVbl(64, true);
  EXPECT_EQ(IoReadTable[0x19](0, 0xC019, 0, 0) & 0x80, 0x80);
  EXPECT_EQ(IoReadTable[0x50](0, 0xC050, 0, 0) & 0x80, 0x80);
  // 1000 units are far more than the 21 left. A counter that wrapped below zero would become large
  // again and end the blank, so bit 7 must still be set after one more unit.
  VideoUpdateVbl(64 * 1000, true);  // down to 0, and held there
  VideoUpdateVbl(64, true);
  EXPECT_EQ(IoReadTable[0x19](0, 0xC019, 0, 0) & 0x80, 0x80);
  VideoUpdateVbl(64, false);  // reloaded
  EXPECT_EQ(IoReadTable[0x19](0, 0xC019, 0, 0) & 0x80, 0x00);
}

TEST_F(VideoModes, StatusReadsGiveTheLatchedCharacterAndTheirFlag) {
  KeyboardKeyDown('A');  // Caps Lock is on at start: $41
  struct Case {
    uint16_t set;
    uint16_t status;
  };
  // Bits 0-6 of a status read hold the latched key and bit 7 the flag: $41 with the flag off, $41
  // + $80 = $C1 with it on. Text is the only one of these modes on at the start, so only $C01A
  // gives $C1 before its switch is touched.
  const Case cases[] = {{0xC051, 0xC01A}, {0xC053, 0xC01B}, {0xC00F, 0xC01E}, {0xC00D, 0xC01F}};
  for (const Case& c : cases) {
    EXPECT_EQ(IoReadTable[c.status & 0xFF](0, c.status, 0, 0), c.set == 0xC051 ? 0xC1 : 0x41) << std::hex << c.status;
    Switch(c.set);
    EXPECT_EQ(IoReadTable[c.status & 0xFF](0, c.status, 0, 0), 0xC1) << std::hex << c.status;
    // The off switch lies one address below the on switch, such as $C050 below $C051.
    Switch(uint16_t(c.set - 1));
    EXPECT_EQ(IoReadTable[c.status & 0xFF](0, c.status, 0, 0), 0x41) << std::hex << c.status;
  }
  EXPECT_EQ(IoReadTable[0x7F](0, 0xC07F, 0, 0) & 0x80, 0x00);
  Switch(0xC05E);
  EXPECT_EQ(IoReadTable[0x7F](0, 0xC07F, 0, 0) & 0x80, 0x80);
}

TEST_F(VideoModes, AHiResDotTakesItsColourFromItsScreenColumn) {
  struct Case {
    uint8_t value;
    uint16_t address;
    int dot;
    int color;
  };
  // A byte holds seven dots, bit 0 leftmost, so bit b of column c is dot 7 * c + b. Bit 0 of
  // column 1 is thus dot 7, and the same value $01 changes from violet to green there.
  const Case cases[] = {
      {0x01, kHiRes, 0, COLOR_MAGENTA},     // even dot: violet
      {0x81, kHiRes, 0, COLOR_BLUE},        // with the high bit: blue
      {0x01, kHiRes + 1, 7, COLOR_GREEN},   // dot 7 is odd: green
      {0x81, kHiRes + 1, 7, COLOR_ORANGE},  // and orange
  };
  ShowHiRes();
  for (const Case& c : cases) {
    // The screen is cleared for each case, since a dot left lit by an earlier one could change the
    // colour of its neighbours.
    std::memset(Memory().image + kHiRes, 0, 0x2000);
    Memory().image[c.address] = c.value;
    VideoRedrawScreen();
    EXPECT_EQ(Dot(c.dot, 0), c.color) << std::hex << int(c.value) << " at " << c.address;
    EXPECT_EQ(Dot(c.dot + 1, 0), COLOR_BLACK);
    EXPECT_EQ(Dot(c.dot, 1), COLOR_BLACK);  // the next screen line is another line of memory
  }
}

// In $03 bits 0 and 1 touch, so both dots are white. In $05 at column 2, bits 0 and 2 are dots 2 *
// 7 = 14 and 16; both are even, and the unlit dot 15 takes their violet.
TEST_F(VideoModes, AdjacentDotsAreWhiteAndAGapBetweenTwoIsFilled) {
  ShowHiRes();
  Memory().image[kHiRes] = 0x03;
  Memory().image[kHiRes + 2] = 0x05;  // dots 14 and 16, with 15 between them
  VideoRedrawScreen();
  EXPECT_EQ(Dot(0, 0), COLOR_WHITE);
  EXPECT_EQ(Dot(1, 0), COLOR_WHITE);
  EXPECT_EQ(Dot(2, 0), COLOR_BLACK);
  for (int dot = 14; dot <= 16; ++dot) EXPECT_EQ(Dot(dot, 0), COLOR_MAGENTA) << dot;
  EXPECT_EQ(Dot(17, 0), COLOR_BLACK);
}

TEST_F(VideoModes, AChangedNeighbourBitRedrawsTheLine) {
  ShowHiRes();
  Memory().image[kHiRes] = 0x40;      // dot 6 lit
  Memory().image[kHiRes + 1] = 0x01;  // dot 7 lit beside it: both white
  Memory().image[kHiRes + 3] = 0x01;  // dot 21
  VideoRedrawScreen();
  EXPECT_EQ(Dot(7, 0), COLOR_WHITE);
  EXPECT_EQ(Dot(21, 0), COLOR_GREEN);
  Memory().image[kHiRes] = 0x00;      // of columns 0 and 1 only column 0 changes
  Memory().image[kHiRes + 3] = 0x40;  // dot 27, and dot 28 beside it in column 4
  Memory().image[kHiRes + 4] = 0x01;
  // This must be a refresh and not a full redraw, which would hide a missed neighbour. The byte of
  // column 1 is still $01, yet its dot 7 has to turn from white to green because dot 6 went out.
  VideoRefreshScreen();
  EXPECT_EQ(Dot(7, 0), COLOR_GREEN) << "column 1 must be redrawn for its left neighbour's bit 6";
  EXPECT_EQ(Dot(27, 0), COLOR_WHITE);
  EXPECT_EQ(Dot(28, 0), COLOR_WHITE);
}

TEST_F(VideoModes, LoResBlocksShowBothNibbles) {
  Switch(0xC050);
  // The low nibble, $F, fills the upper eight pixel rows and the high nibble, $1, the lower eight.
  // A cell is 14 pixels wide, so x = 13 is its last column and x = 14 belongs to the next cell.
  Memory().image[kText] = 0x1F;
  VideoRedrawScreen();
  for (int y : {0, 7}) EXPECT_EQ(Pixel(0, y), COLOR_WHITE);
  for (int y : {8, 15}) EXPECT_EQ(Pixel(13, y), COLOR_DEEP_RED);
  EXPECT_EQ(Pixel(14, 0), COLOR_BLACK);
}

TEST_F(VideoModes, MonochromeLoResShowsTheColoursBitPattern) {
  monochrome = 1;
  // SetUp started the video with monochrome at 0, so the tiles have to be built again after the
  // change.
  VideoBuildTiles();
  Switch(0xC050);
  Memory().image[kText] = 0x05;
  Memory().image[kText + 1] = 0x05;
  VideoRedrawScreen();
  // Row 3 lies in the upper block, so the low nibble counts: 5 is binary 0101, every second pixel
  // lit. The pattern runs on unbroken across the cell border at x = 14.
  for (int x = 0; x < 28; ++x) EXPECT_EQ(Pixel(x, 3), (x & 1) ? COLOR_BLACK : COLOR_MONOCHROME) << x;
  ShowHiRes();
  Memory().image[kHiRes] = 0x81;  // the high bit changes nothing
  VideoRedrawScreen();
  EXPECT_EQ(Dot(0, 0), COLOR_MONOCHROME);
  EXPECT_EQ(Dot(1, 0), COLOR_BLACK);
}

// The half-width glyph pixels of code g, row `row`, as the character set draws them.
std::vector<uint8_t> HalfGlyphRow(uint8_t g, int row) {
  static std::vector<uint8_t> charset(kCharsetWidth * kCharsetHeight);
  ResourceDrawCharset40(charset.data());
  std::vector<uint8_t> pixels;
  // The sheet has 16 glyphs to a row in cells of 16 × 16 pixels, and every second pixel is taken
  // to halve the width. Code $C1 is in sheet row 12, column 1, so its pixels start at x = 16, y =
  // 192 + row.
  for (int i = 0; i < 7; ++i)
    pixels.push_back(charset[(16 * (g >> 4) + row) * kCharsetWidth + 16 * (g & 15) + 2 * i] ? COLOR_WHITE : COLOR_BLACK);
  return pixels;
}

TEST_F(VideoModes, In80ColumnsTheAuxiliaryByteIsTheLeftHalf) {
  Switch(0xC00D);
  Memory().auxBank[kText] = 0xC1;  // 'A'
  Memory().image[kText] = 0xD7;    // 'W'
  VideoRedrawScreen();
  bool glyphsDiffer = false;
  for (int row = 0; row < 16; ++row) {
    std::vector<uint8_t> left, right;
    for (int x = 0; x < 7; ++x) left.push_back(Pixel(x, row)), right.push_back(Pixel(7 + x, row));
    EXPECT_EQ(left, HalfGlyphRow(0xC1, row)) << row;
    EXPECT_EQ(right, HalfGlyphRow(0xD7, row)) << row;
    // Two glyphs may share some rows, so one differing row out of the 16 is enough. With equal
    // glyphs, swapped halves would pass unnoticed.
    glyphsDiffer |= HalfGlyphRow(0xC1, row) != HalfGlyphRow(0xD7, row);
  }
  EXPECT_TRUE(glyphsDiffer) << "the test needs two glyphs that differ";
}

TEST_F(VideoModes, DoubleHiResNeedsHiResDoubleAnd80Columns) {
  ShowHiRes();
  Switch(0xC05E);
  Memory().auxBank[kHiRes] = 0x0F;  // dots 0-3: colour 15
  Memory().image[kHiRes] = 0x00;
  VideoRedrawScreen();
  EXPECT_EQ(Dot(0, 0), COLOR_BLACK) << "without 80 columns the same memory is drawn as hi-res";
  Switch(0xC00D);
  VideoRedrawScreen();
  for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(x, 0), COLOR_WHITE) << x;
  EXPECT_EQ(Pixel(4, 0), COLOR_BLACK);
  // Dots 4-7 straddle the auxiliary and main byte: aux bits 4-6 and main bit 0.
  Memory().auxBank[kHiRes] = 0x70;
  Memory().image[kHiRes] = 0x01;
  VideoRefreshScreen();
  // Row 1 is the second screen row of the same line of memory, so this also shows that a double
  // hi-res line is two rows high.
  for (int x = 4; x < 8; ++x) EXPECT_EQ(Pixel(x, 1), COLOR_WHITE) << x;
  EXPECT_EQ(Pixel(0, 1), COLOR_BLACK);
}

TEST_F(VideoModes, MixedModeDrawsTheLastFourRowsAsText) {
  ShowHiRes();
  Switch(0xC053);
  std::memset(Memory().image + kHiRes, 0x7F, 0x2000);  // every dot lit: white
  // Hi-res memory is lit everywhere and the text page holds only spaces, so a black pixel can come
  // only from text. Row 20 of 24 starts at y = 320: y = 307 is still graphics and y = 323 is text.
  std::memset(Memory().image + kText, 0xA0, 0x400);     // spaces
  VideoRedrawScreen();
  EXPECT_EQ(Pixel(100, 16 * 19 + 3), COLOR_WHITE);
  EXPECT_EQ(Pixel(100, 16 * 20 + 3), COLOR_BLACK);
}

}  // namespace
