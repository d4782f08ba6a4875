// Video: the display soft switches and status reads, the vertical-blank counter, the tile atlas
// and the five cell routines that draw every mode, and the change-tracked refresh.
//
// The 280 × 192 display is drawn at 560 × 384 into ScreenBuffer as 40 × 24 cells of 14 × 16
// pixels, each copied from pre-rendered tiles; a cell is redrawn only when its bytes differ
// from the shadow copy of what was last drawn. With "Color (TV)" the cells are decoded from the
// video signal instead (video/television.h), and with the scan lines every other pixel row of a
// redrawn cell takes its darker colours. The refresh copies the redrawn cells to the frame
// window in merged rectangles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/draw.h"
#include "video/scanner.h"

// Video().mode: the display flag word.
enum : uint32_t {
  VF_80COL = 0x01,    // 80-column text; with VF_DHIRES and VF_HIRES, double hi-res
  VF_DHIRES = 0x02,   // double hi-res enable
  VF_HIRES = 0x04,    // hi-res graphics (else lo-res)
  VF_80STORE = 0x08,  // 80STORE: VF_PAGE2 is forced off
  VF_MIXED = 0x10,    // the bottom 4 text rows shown as text
  VF_PAGE2 = 0x20,    // display page 2
  VF_TEXT = 0x40,     // text mode
};

constexpr int kScreenWidth = 560;
constexpr int kScreenHeight = 384;

constexpr uint32_t kAltCharsetOffset = 256;  // atlas rows of the alternate character set

// A shown line's mode as the beam drew it: the VF_* flags in bits 0-6, bit 7 for the alternate
// character set.
constexpr uint8_t kLineModeAltCharset = 0x80;

// Every shown line in `mode`.
constexpr std::array<uint8_t, kScannerVisibleLines> MakeLineModes(uint8_t mode) {
  std::array<uint8_t, kScannerVisibleLines> lines = {};
  lines.fill(mode);
  return lines;
}

// The video's part of the machine (machine/machine.h: Video()): the display switches and the
// vertical blank, and in "Exact" the beam's record: the mode each shown line was last drawn
// with, so that a switch written in the middle of a frame takes effect from that line on. What
// has been drawn of it is the program's (video/display.h).
struct VideoState {
  uint32_t mode = VF_TEXT;          // VF_*
  uint32_t altCharsetOffset = 0;    // 0 primary character set, kAltCharsetOffset alternate
  uint32_t vblCounter = 0;          // units of 64 cycles left in the frame; the last ones read as blank
  bool lastChangeGraphics = false;  // the last switch that changed the display left text mode
  std::array<uint8_t, kScannerVisibleLines> lineModes = MakeLineModes(VF_TEXT);  // "Exact" only
  uint64_t beamCycle = 0;           // the machine's cycle up to which lineModes is recorded
};

// The switches of `video` as a line's mode.
inline uint8_t VideoLineModeOf(const VideoState& video) {
  return uint8_t(video.mode | (video.altCharsetOffset ? kLineModeAltCharset : 0));
}

extern int monochrome;  // the "Monochrome Video" setting: the atlas is built in one colour
extern bool televisionColor;  // the "Television Color" setting: "Color (TV)", unless monochrome
extern bool scanLines;        // the "Scan Lines" setting: every other row of the screen darker

// ---- Operations --------------------------------------------------------------------------

// Start of each pass of the restart loop: buffers, logo, colour table, tiles, reset state.
void VideoInitialize();
// Releases the buffers and the logo.
void VideoDestroy();
// Machine reset: 40-column text, page 1, primary character set, everything redrawn.
void VideoResetState();
// After a display change or a change of the video choice or the scan lines: colour table, then tiles.
void VideoReinitialize();
// Builds the tile atlas for colour or monochrome from the colour table.
void VideoBuildTiles();
// Counts the vertical blank down by `cycles`; reloads it at 0 unless `hold`.
void VideoUpdateVbl(uint32_t cycles, bool hold);
// True when the last display switch that changed the mode left text mode.
bool VideoIsGraphicsMode();

// ---- Refresh -----------------------------------------------------------------------------

// Draws the changed cells and copies them to the frame window.
void VideoRefreshScreen();
// Redraws every cell.
void VideoRedrawScreen();
// Lets the displayed page follow VF_PAGE2 when it has lagged too long (or `force`).
void VideoCheckPageFlip(bool force);
// True once after a page flip made a refresh.
bool VideoHasRefreshed();
// True when the displayed video memory changed since the last refresh.
bool VideoIsDirty();

// ---- I/O handlers ------------------------------------------------------------------------

// $C00C-$C00F write, $C050-$C053 and $C05E-$C05F, and, after the memory's own work,
// $C000-$C001 and $C054-$C057. On the ][+ 80STORE, 80 columns, the alternate character set
// and double hi-res change nothing.
uint8_t VideoIoSwitch(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C019 read: bit 7 set during the vertical blank; in "Exact" the //e's, set outside it as the
// beam goes (the ][+'s bus is idle there).
uint8_t VideoIoReadVbl(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C01A-$C01B, $C01E-$C01F and $C07F read: display switch states in bit 7 (clear on the ][+).
uint8_t VideoIoReadStatus(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);

// ---- For sibling modules and tests -------------------------------------------------------

// The 560 × 384 picture the cells are drawn into, top row first, with the colour table.
const HostIndexedBitmap& VideoGetScreenBuffer();

// ---- For tools and tests -----------------------------------------------------------------

// The displayed text page as plain text: 24 lines of 40 or 80 characters (by VF_80COL), each
// ending in '\n'; inverse and flashing characters as their letters, mouse text as '#'.
std::string VideoGetScreenText();
// The ScreenBuffer as 560 × 384 pixels of 0x00RRGGBB, top row first.
std::vector<uint32_t> VideoGetScreenPicture();
// The screen as the machine shows it now, every cell drawn afresh into the ScreenBuffer, written
// to `path` as a 560 × 384 PNG file: `vintra-cli run --png` and the desktop's screenshots. The
// window's screen is left alone until its next refresh, which draws every cell. False when the
// file cannot be written.
bool VideoWriteScreenPng(const char* path);

// ---- For the refresh and the benchmarks ---------------------------------------------------

constexpr int kTextColumns = 40;
constexpr int kTextRows = 24;
constexpr int kCellWidth = 14;
constexpr int kCellHeight = 16;
constexpr int kCellLines = 8;               // emulated lines of a cell, two pixel rows each
constexpr uint32_t kHiResLineStep = 0x400;  // from one line of a cell to the next in a hi-res region

// The offset of cell row `row`'s first byte in a text region (and of its first line in a hi-res one).
constexpr int VideoRowOffset(int row) { return (row & 7) * 128 + (row >> 3) * kTextColumns; }

// What the cells are drawn with and into lives in VideoDisplay (video/display.h).
// Draw one cell (column, row, x = 14 × column, y = 16 × row, offset in a text region) from the
// atlas if its bytes differ from the shadow or redrawAll is set; true when it drew.
using CellUpdateRoutine = bool (*)(int column, int row, int x, int y, int offset);
bool VideoUpdateText40Cell(int column, int row, int x, int y, int offset);
bool VideoUpdateText80Cell(int column, int row, int x, int y, int offset);
bool VideoUpdateLoResCell(int column, int row, int x, int y, int offset);
bool VideoUpdateHiResCell(int column, int row, int x, int y, int offset);
bool VideoUpdateDoubleHiResCell(int column, int row, int x, int y, int offset);

// The cell routines of one way of drawing, by mode; text under graphics may carry colour.
struct VideoCellRoutines {
  CellUpdateRoutine text40, text80, coloredText40, coloredText80, loRes, hiRes, doubleHiRes;
};

// Points the cell routines at the video memory of the displayed page and the character set.
void VideoSetRegions();
// The same for `page` (0 or 1) and the character set's atlas rows `charsetRow`.
void VideoSetRegionsOf(uint32_t page, uint32_t charsetRow);
// Copies the regions the current mode compares into the shadow.
void VideoUpdateShadow();
// Copies what `mode`'s routines compare of cell row `row`, its lines firstLine to endLine - 1
// (0-8), from the regions into the shadow.
void VideoUpdateShadowLines(uint32_t mode, int row, int firstLine, int endLine);
// "Exact": records that the beam drew the lines it began since the last record, up to the
// machine's cycle now (CpuAccessCycle), in `mode` (a line's mode), the one in effect until now.
void VideoRecordBeam(uint8_t mode);
// The first row and pitch of the ScreenBuffer (row y at first + (383 - y) × pitch).
uint8_t* VideoGetScreenBits();
// Starts the refresh's own state afresh (VideoInitialize).
void VideoInitializeRefresh();
// The page-flip rule, run by the switches when VF_PAGE2 changed.
void VideoFollowPage2();

// ---- For tests ---------------------------------------------------------------------------

// Releases the logo and the logical palette, and puts the buffers, the atlas, the shadow, the
// switches, the vertical blank and the refresh back as at process start.
void VideoResetProcessState();
