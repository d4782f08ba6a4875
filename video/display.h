// The program's display of the machine's video, kept apart from the machine: the screen buffer
// the cells are drawn into, the tile atlas, the shadow copy of what was drawn, the refresh's
// bookkeeping, the colour table and the logo. None of it is needed
// to continue a machine: a machine brought in from elsewhere is shown by redrawing every cell.
//
// One VideoDisplay exists; the video files and their tests reach it through VideoGetDisplay().
#pragma once

#include <cstdint>
#include <vector>

#include "host/draw.h"
#include "video/charset40.h"
#include "video/video.h"

constexpr int kAtlasWidth = 536;
constexpr int kAtlasHeight = 512;
constexpr uint32_t kVideoTextSize = 0x0400;
constexpr uint32_t kVideoHiResSize = 0x2000;
constexpr int kDirtyRows = 32;  // cellDirty's rows per column; 24 used
constexpr int kColorTableSize = 256;
constexpr int kCustomColorCount = 16;

// The video memory of the displayed page, as the cell routines read it.
struct VideoRegions {
  const uint8_t* mainText = nullptr;
  const uint8_t* auxText = nullptr;
  const uint8_t* mainHiRes = nullptr;
  const uint8_t* auxHiRes = nullptr;
};

// What the cells showed when they were last drawn.
struct VideoShadow {
  uint8_t mainText[kVideoTextSize] = {};
  uint8_t auxText[kVideoTextSize] = {};
  uint8_t mainHiRes[kVideoHiResSize] = {};
  uint8_t auxHiRes[kVideoHiResSize] = {};
};

// The logo picture as loaded (logo.cpp).
struct VideoLogo {
  std::vector<uint8_t> pixels;  // 8-bit indices, top row first
  HostRgbQuad colors[kColorTableSize] = {};
  int colorCount = 0;           // the file's own colours
  HostIndexedBitmap bitmap = {};
  bool loaded = false;
};

struct VideoDisplay {
  // ---- The cells (video.cpp)
  bool redrawAll = true;                    // every cell routine redraws its cell
  uint32_t displayedPage = 0;               // the page the screen shows: 0 or 1 (may lag VF_PAGE2)
  uint32_t charsetRow = 0;                  // the machine's character set as atlas rows, taken per refresh
  VideoRegions regions;
  uint8_t* rowTable[kScreenHeight] = {};    // pixel row y of the surface being drawn
  uint8_t tileAtlas[kAtlasHeight][kAtlasWidth] = {};      // top row first
  uint8_t screenBits[kScreenWidth * kScreenHeight] = {};  // bottom-up: row y at (383 - y) × 560
  uint8_t charsetPixels[kCharsetHeight][kCharsetWidth] = {};
  HostIndexedBitmap screenBitmap = {};
  VideoShadow shadow;

  // ---- The television's picture (television.cpp)
  uint8_t glyphLines[kCharsetGlyphCount][kCellLines] = {};  // bit k: dot k of the glyph's line lit

  // ---- The refresh (refresh.cpp)
  uint8_t cellDirty[kTextColumns * kDirtyRows] = {};  // cells drawn by this refresh, by column
  uint8_t* cachedFirstRow = nullptr;  // the surface rowTable was built for
  long cachedPitch = 0;
  bool screenRefreshed = false;  // a page flip made a refresh (VideoHasRefreshed)
  uint32_t lastFlipCheck = 0;    // milliseconds of emulated time
  uint32_t lastFlipRefresh = 0;
  uint32_t lastPage1Tick = 0;    // host ticks

  // ---- The colour table (palette.cpp)
  HostRgbQuad colorTable[kColorTableSize] = {};
  uint32_t customColors[kCustomColorCount] = {};  // the colour dialog's custom colours
  HostPaletteEntry logicalPalette[kColorTableSize] = {};
  int logicalPaletteCount = 0;  // 0: no logical palette
  uint8_t scanLineColor[kColorTableSize] = {};  // what each colour shows as on a darker row

  VideoLogo logo;

  // ---- A frame of several modes (refresh.cpp)
  // "Exact": what each shown line was last drawn with (a line's mode, VF_PAGE2 the page drawn,
  // without VF_80STORE), and whether the last refresh drew lines in modes other than the current.
  uint8_t drawnLineModes[kScannerVisibleLines] = {};
  bool splitShown = false;
  uint8_t maskedRow[kScreenWidth] = {};  // where the lines a split cell row leaves alone are drawn
};

// The window's screen the display draws on, which the program hands in (FrameProvideScreen):
// `lock` gives a refresh its target, a device context, or kNoDC with firstRow and pitch set to a
// surface of the host's, and `unlock` ends it; `getDC` and `releaseDC` bracket the logo's
// drawing. Until one is handed in, a refresh draws into the screen buffer only, the logo nowhere.
struct VideoScreen {
  HostDC (*lock)(uint8_t** firstRow, long* pitch) = nullptr;
  void (*unlock)() = nullptr;
  HostDC (*getDC)() = nullptr;
  void (*releaseDC)() = nullptr;
};
void VideoSetScreen(const VideoScreen& screen);
const VideoScreen& VideoGetScreen();

extern VideoDisplay videoDisplay;
inline VideoDisplay& VideoGetDisplay() { return videoDisplay; }
