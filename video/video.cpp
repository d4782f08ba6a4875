/*
 * Turns the display switches into a mode word, answers the status and vertical-blank reads, and
 * draws cells by copying blocks from a tile atlas rendered in advance. A switch access updates the
 * mode, and when the look of the screen changes it asks for a full redraw; otherwise a cell
 * routine compares live video memory with the shadow and copies tiles just for what differs. The
 * regions have to point at the displayed page before a cell routine runs, and the shadow is
 * brought up to date after the cells are drawn. The atlas holds colours already chosen for the
 * colour or monochrome setting, so it is rebuilt when that changes.
 */
#include "machine/machine.h"
#include "machine/setup.h"
#include "video/video.h"

#include <cstring>
#include <memory>

#include "devices/keyboard.h"
#include "host/png.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "video/display.h"
#include "video/logo.h"
#include "video/palette.h"
#include "video/scanner.h"
#include "video/television.h"

int monochrome = 0;
bool scanLines = false;
VideoDisplay videoDisplay;

namespace {

// ---- The tile atlas ----------------------------------------------------------------------

constexpr int kGlyphHalfX = 256;    // glyphs at half width
constexpr int kLoResX = 384;        // lo-res blocks: colour n in rows 16n .. 16n+15
// A column is 14 pixels wide and 14 & 3 is 2, so an odd column begins halfway through the 4-pixel
// pattern. Its 14 pixels end at 399, just before kHiResX.
constexpr int kLoResOddX = 386;     // odd columns start 2 pixels in, keeping the mono pattern aligned
// Eight variants of 16 pixels each fill 400 to 527, which is why the double hi-res patterns begin
// at 528.
constexpr int kHiResX = 400;        // hi-res patterns: value v in rows 2v, 2v+1
constexpr int kDoubleHiResX = 528;  // double hi-res patterns: value v in rows 2v, 2v+1
constexpr int kTileWidth = 16;
constexpr int kHalfTileWidth = 8;
constexpr int kDoubleHiResWidth = 8;

// Hi-res dot colours: violet, blue, green, orange.
constexpr uint8_t kHiResColors[4] = {COLOR_MAGENTA, COLOR_BLUE, COLOR_GREEN, COLOR_ORANGE};

// Colour number (0-15) to palette index.
constexpr uint8_t kLoResColors[16] = {
    COLOR_BLACK,     COLOR_DEEP_RED, COLOR_DARK_BLUE, COLOR_MAGENTA, COLOR_DARK_GREEN, COLOR_DARK_GRAY,
    COLOR_BLUE,      COLOR_LIGHT_BLUE, COLOR_BROWN,   COLOR_ORANGE,  COLOR_LIGHT_GRAY, COLOR_PINK,
    COLOR_GREEN,     COLOR_YELLOW,   COLOR_AQUA,      COLOR_WHITE,
};
// Entry n is the lo-res colour whose number is n rotated left by one bit within 4 bits: entry 1 is
// lo-res 2 (dark blue), entry 8 wraps round to lo-res 1 (deep red).
constexpr uint8_t kDoubleHiResColors[16] = {
    COLOR_BLACK,   COLOR_DARK_BLUE, COLOR_DARK_GREEN, COLOR_BLUE,       COLOR_BROWN,   COLOR_LIGHT_GRAY,
    COLOR_GREEN,   COLOR_AQUA,      COLOR_DEEP_RED,   COLOR_MAGENTA,    COLOR_DARK_GRAY, COLOR_LIGHT_BLUE,
    COLOR_ORANGE,  COLOR_PINK,      COLOR_YELLOW,     COLOR_WHITE,
};

// 250 units of 64 cycles make a frame of 16000 cycles.
constexpr uint8_t kVblLength = 250;   // units of 64 cycles per frame
constexpr uint8_t kVblBlank = 22;     // the last units of a frame read as blank
constexpr uint32_t kVblUnitCycles = 64;

// ---- Video memory ------------------------------------------------------------------------

constexpr uint32_t kTextBase = 0x0400;
constexpr uint32_t kHiResBase = 0x2000;

// ---- Building the atlas ------------------------------------------------------------------

auto& Atlas() { return VideoGetDisplay().tileAtlas; }

// Fills charsetPixels first and then the atlas from it at the same coordinates.
// VideoBuildGlyphLines also reads those pixels, so this has to run before it.
void BuildGlyphs() {
  VideoDisplay& d = VideoGetDisplay();
  ResourceDrawCharset40(&d.charsetPixels[0][0]);
  uint8_t lit = monochrome ? COLOR_MONOCHROME : COLOR_WHITE;
  for (int y = 0; y < kCharsetHeight; ++y) {
    for (int x = 0; x < kCharsetWidth; ++x) {
      uint8_t pixel = d.charsetPixels[y][x] ? lit : COLOR_BLACK;
      d.tileAtlas[y][x] = pixel;
      if ((x & 1) == 0) d.tileAtlas[y][kGlyphHalfX + x / 2] = pixel;  // dots are 2 wide: keep one column
    }
  }
}

void BuildLoResBlocks() {
  for (int n = 0; n < 16; ++n) {
    for (int y = 16 * n; y < 16 * n + 16; ++y) {
      for (int k = 0; k < kTileWidth; ++k) {
        // Pixel k shows bit k & 3. For colour 1 the even tile lights pixels 0, 4, 8 and 12; the
        // odd column starts at k = 2, so its first lit pixel is its third, screen pixel 16 of the
        // pair, and the spacing of 4 goes on unbroken.
        bool monoLit = (n >> (k & 3)) & 1;
        Atlas()[y][kLoResX + k] = monochrome ? (monoLit ? COLOR_MONOCHROME : COLOR_BLACK) : kLoResColors[n];
      }
    }
  }
}

// The colour of hi-res dot k of byte v between the dots `left` and `right`, in a column of parity e.
uint8_t HiResDotColor(int v, int k, bool left, bool right, int e) {
  // Two lit dots side by side give white, and a lit dot alone gives a colour chosen by its place
  // on the line. Columns are 7 dots wide, so the dot's parity on the line is that of k + e; bit 7
  // picks the second colour of each pair.
  bool lit = (v >> k) & 1;
  int high = (v >> 7) & 1;
  if (lit) return (left || right) ? COLOR_WHITE : kHiResColors[2 * ((k + e) & 1) + high];
  // A dark dot between two lit ones takes their colour, hence k + 1. With v = 0x05 in an even
  // column, dots 0 and 2 are violet by index 0, and dot 1 gets index 2 * ((1 + 1 + 0) & 1) = 0
  // too, so the run is solid violet.
  if (left && right) return kHiResColors[2 * ((k + 1 + e) & 1) + high];
  return COLOR_BLACK;
}

// One dot becomes a block of 2 by 2 pixels, in the two atlas rows that belong to value v.
void PutHiResPair(int v, int x, uint8_t color) {
  auto& atlas = Atlas();
  atlas[2 * v][x] = atlas[2 * v][x + 1] = color;
  atlas[2 * v + 1][x] = atlas[2 * v + 1][x + 1] = color;
}

// Left edge of the tile for the neighbours' touching dots and the column's parity: left lit, right
// dark, odd column gives 400 + 64 + 16 = 480. BuildHiResMonochrome lays out its copies with the
// same spacing of 16, so the two must change together.
int HiResVariantX(int left, int right, int e) { return kHiResX + 32 * (2 * left + right) + 16 * e; }

// Dots at the ends of the byte depend on the bytes beside it, so each value is drawn for the four
// combinations of neighbouring dots and for both column parities. Bit 7 is no dot of its own; it
// only selects colours.
void BuildHiResColor(int v) {
  for (int variant = 0; variant < 8; ++variant) {
    int leftLit = variant >> 2, rightLit = (variant >> 1) & 1, e = variant & 1;
    for (int k = 0; k < 7; ++k) {
      bool left = k == 0 ? leftLit : (v >> (k - 1)) & 1;
      bool right = k == 6 ? rightLit : (v >> (k + 1)) & 1;
      PutHiResPair(v, HiResVariantX(leftLit, rightLit, e) + 2 * k, HiResDotColor(v, k, left, right, e));
    }
  }
}

// Every bit as two pixels; neighbours and the high bit change nothing.
void BuildHiResMonochrome(int v) {
  // The eight variants are filled alike so that VideoUpdateHiResCell can pick a tile without
  // asking whether the picture is monochrome. The pair for bit 7 falls at pixels 14 and 15, beyond
  // the 14 that a cell copies.
  for (int variant = 0; variant < 8; ++variant) {
    int x = kHiResX + 16 * variant;
    for (int bit = 0; bit < 8; ++bit) PutHiResPair(v, x + 2 * bit, ((v >> bit) & 1) ? COLOR_MONOCHROME : COLOR_BLACK);
  }
}

// In colour each nibble of the pattern becomes 4 pixels of one colour, the low nibble on the left.
// This holds only when the tile is placed at a screen x divisible by 4, which
// VideoUpdateDoubleHiResCell sees to.
void BuildDoubleHiRes(int v) {
  for (int k = 0; k < kDoubleHiResWidth; ++k) {
    uint8_t color = monochrome ? (((v >> k) & 1) ? COLOR_MONOCHROME : COLOR_BLACK)
                               : kDoubleHiResColors[k < 4 ? (v & 15) : (v >> 4)];
    Atlas()[2 * v][kDoubleHiResX + k] = Atlas()[2 * v + 1][kDoubleHiResX + k] = color;
  }
}

// ---- Drawing -----------------------------------------------------------------------------

// Copies `rows` rows of `width` bytes from the atlas at (ax, ay) to the screen at (x, y).
[[gnu::always_inline]] inline void CopyTile(int ax, int ay, int x, int y, int width, int rows) {
  VideoDisplay& d = VideoGetDisplay();
  for (int i = 0; i < rows; ++i) std::memcpy(d.rowTable[y + i] + x, &d.tileAtlas[ay + i][ax], size_t(width));
}

inline bool Bit(uint8_t value, int bit) { return (value >> bit) & 1; }

// The 8-pixel double hi-res pattern `pattern` for line i at (x, y).
[[gnu::always_inline]] inline void CopyDoubleHiRes(uint32_t pattern, int x, int y) {
  CopyTile(kDoubleHiResX, int(2 * pattern), x, y, kDoubleHiResWidth, 2);
}

const uint8_t* LiveMain(uint32_t address) { return MemoryGetMainPointer(uint16_t(address)); }
const uint8_t* LiveAux(uint32_t address) { return MemoryGetAuxPointer(uint16_t(address)); }

// ---- The switches ------------------------------------------------------------------------

// What each display switch address sets or clears. The ][+ has only the switches of its own
// display: 80STORE, 80 columns, the alternate character set and double hi-res change nothing there.
struct DisplaySwitch {
  uint8_t address;
  uint32_t flag;  // 0: the character set
  bool set;
  bool apple2eOnly;
};
// In the pairs listed the even address clears and the odd one sets, except $C05E and $C05F, where
// the even address turns double hi-res on.
constexpr DisplaySwitch kDisplaySwitches[] = {
    {0x00, VF_80STORE, false, true}, {0x01, VF_80STORE, true, true}, {0x0C, VF_80COL, false, true},
    {0x0D, VF_80COL, true, true},    {0x0E, 0, false, true},         {0x0F, 0, true, true},
    {0x50, VF_TEXT, false, false},   {0x51, VF_TEXT, true, false},   {0x52, VF_MIXED, false, false},
    {0x53, VF_MIXED, true, false},   {0x54, VF_PAGE2, false, false}, {0x55, VF_PAGE2, true, false},
    {0x56, VF_HIRES, false, false},  {0x57, VF_HIRES, true, false},  {0x5E, VF_DHIRES, true, true},
    {0x5F, VF_DHIRES, false, true},
};

void ApplyDisplaySwitch(uint8_t n) {
  bool apple2e = MachineIsApple2e();
  for (const DisplaySwitch& s : kDisplaySwitches) {
    // An address outside the table, or a //e switch on the ][+, falls through with nothing
    // changed.
    if (s.address != n || (s.apple2eOnly && !apple2e)) continue;
    if (s.flag == 0)
      Video().altCharsetOffset = s.set ? kAltCharsetOffset : 0;
    else if (s.set)
      Video().mode |= s.flag;
    else
      Video().mode &= ~s.flag;
  }
}

// Identifies what calls for a full redraw. 80STORE and the page are masked out because the page
// has its own rule in VideoFollowPage2. The flags stay below 0x80 and the character set adds 256,
// so the sum cannot confuse two states.
uint32_t DisplayKey() { return (Video().mode & ~uint32_t(VF_80STORE | VF_PAGE2)) + Video().altCharsetOffset; }

// The counter runs down, so the blank is the last 22 units of the frame, values 21 to 0, and lasts
// as long as the counter is held at 0.
bool InVerticalBlank() { return Video().vblCounter < kVblBlank; }

// Which flag each status address reports in bit 7.
uint8_t StatusBit(uint8_t n) {
  switch (n) {
    case 0x1A: return (Video().mode & VF_TEXT) != 0;
    case 0x1B: return (Video().mode & VF_MIXED) != 0;
    case 0x1E: return Video().altCharsetOffset != 0;
    case 0x1F: return (Video().mode & VF_80COL) != 0;
    case 0x7F: return (Video().mode & VF_DHIRES) != 0;
    default: return 0;
  }
}

}  // namespace

// ---- Start and end -----------------------------------------------------------------------

void VideoInitialize() {
  VideoDisplay& d = VideoGetDisplay();
  // A zeroed shadow matches memory that holds zeros, so on its own it would leave such cells
  // undrawn; VideoResetState, called last, sets redrawAll to cover that.
  d.shadow = {};
  VideoLoadLogo();
  // The bits are stored bottom row first: the top row is the last one in memory, and the negative
  // pitch steps back towards the start of the buffer.
  d.screenBitmap = {d.screenBits + (kScreenHeight - 1) * kScreenWidth, -kScreenWidth, kScreenWidth, kScreenHeight,
                    d.colorTable};
  VideoBuildPalette();
  VideoInitializeCustomColors();
  VideoBuildTiles();
  VideoInitializeRefresh();
  VideoResetState();
}

void VideoDestroy() {
  VideoDestroyLogo();
  VideoDestroyPalette();
}

void VideoResetState() {
  VideoState& v = Video();
  v.mode = VF_TEXT;
  v.altCharsetOffset = 0;
  // Derived from the mode and the character set, so both have to be reset before this line.
  v.lineModes = MakeLineModes(VideoLineModeOf(v));
  // Recording starts again from here, so that the next VideoRecordBeam does not mark lines for the
  // time before the reset.
  v.beamCycle = CpuAccessCycle();
  VideoDisplay& d = VideoGetDisplay();
  d.displayedPage = 0;
  d.redrawAll = true;
}

void VideoReinitialize() {
  VideoBuildPalette();
  VideoBuildTiles();
}

// Clears the picture as well as the atlas, so the cells need a full redraw afterwards; in
// VideoInitialize the reset of the state asks for it.
void VideoBuildTiles() {
  VideoDisplay& d = VideoGetDisplay();
  std::memset(d.tileAtlas, 0, sizeof d.tileAtlas);
  std::memset(d.screenBits, 0, sizeof d.screenBits);
  BuildGlyphs();
  VideoBuildGlyphLines();
  BuildLoResBlocks();
  for (int v = 0; v < 256; ++v) {
    // The setting is read while building, not while drawing, so a change of it shows only after
    // the tiles are built again.
    monochrome ? BuildHiResMonochrome(v) : BuildHiResColor(v);
    BuildDoubleHiRes(v);
  }
}

const HostIndexedBitmap& VideoGetScreenBuffer() { return VideoGetDisplay().screenBitmap; }

uint8_t* VideoGetScreenBits() { return VideoGetDisplay().screenBits; }

// ---- Switches, status and vertical blank ---------------------------------------------------

uint8_t VideoIoSwitch(uint16_t, uint16_t address, uint8_t, uint8_t) {
  // Only the low byte of the address counts; the write flag and the value are ignored, so a read
  // works the switch just as a write does.
  uint8_t n = uint8_t(address);
  // The three old values are taken before the switch acts, because each is compared with the new
  // state further down.
  uint32_t oldKey = DisplayKey();
  uint32_t oldPage2 = Video().mode & VF_PAGE2;
  uint8_t oldLineMode = VideoLineModeOf(Video());
  ApplyDisplaySwitch(n);
  // With 80STORE on, $C055 sets the page flag and this clears it at once, so the page comparison
  // below sees no change. Turning 80STORE on also drops a page 2 already chosen, and turning it
  // off does not bring it back.
  if (Video().mode & VF_80STORE) Video().mode &= ~uint32_t(VF_PAGE2);
  // The lines begun until now belong to the old mode, so that is what gets recorded. The test
  // comes after the 80STORE rule, or a page flag set for an instant would count as a change.
  if (MachineIsExact() && VideoLineModeOf(Video()) != oldLineMode) VideoRecordBeam(oldLineMode);
  if (DisplayKey() != oldKey) {
    VideoGetDisplay().redrawAll = true;
    // Updated only when the key changed: $C050 out of text mode makes this true, while repeating
    // it, or changing only the page, leaves it as it was.
    Video().lastChangeGraphics = !(Video().mode & VF_TEXT);
  }
  if ((Video().mode & VF_PAGE2) != oldPage2) VideoFollowPage2();
  // The machine's switches drive no bit; the model as specified shows the blank at $C050.
  if (n == 0x50 && !MachineIsExact()) return IoFloatingBus(InVerticalBlank());
  return IoIdleBus();
}

uint8_t VideoIoReadStatus(uint16_t, uint16_t address, uint8_t, uint8_t) {
  uint8_t n = uint8_t(address);
  // The ][+ has none of these reads: bit 7 stays clear, as in its other //e-only status reads.
  uint8_t on = MachineIsApple2e() ? StatusBit(n) : 0;
  // $C07F passes its bit through the floating bus, while the other addresses combine it with the
  // keyboard's last character. The shift binds tighter than the OR, so only the switch is moved to
  // bit 7.
  if (n == 0x7F) return IoFloatingBus(on);
  return uint8_t(KeyboardGetLastChar() | on << 7);
}

uint8_t VideoIoReadVbl(uint16_t, uint16_t, uint8_t, uint8_t) {
  // Outside "Exact" the answer comes from vblCounter, and bit 7 is set during the blank. In
  // "Exact" it is worked out from the cycle of this very access, with the opposite sense.
  if (!MachineIsExact()) return IoFloatingBus(InVerticalBlank());
  if (!MachineIsApple2e()) return IoIdleBus();
  return IoFloatingBus(!VideoScannerInVerticalBlank(VideoScannerFrameCycle(CpuAccessCycle())));
}

void VideoUpdateVbl(uint32_t cycles, bool hold) {
  uint32_t& counter = Video().vblCounter;
  if (counter) {
    // Whole units only: 100 cycles count as one unit, and a call with fewer than 64 counts nothing
    // down.
    uint32_t units = cycles / kVblUnitCycles;
    // The counter is unsigned, so the step is limited to what is left; 3 units left and 10 elapsed
    // gives 0 rather than a huge number.
    counter -= units < counter ? units : counter;
  } else if (!hold) {
    // The reload waits for the next call after the counter reached 0, and that call's cycles are
    // not taken off the new frame.
    counter = kVblLength;
  }
}

bool VideoIsGraphicsMode() { return Video().lastChangeGraphics; }

void VideoRecordBeam(uint8_t mode) {
  VideoState& v = Video();
  uint64_t now = CpuAccessCycle();
  if (now < v.beamCycle) v.lineModes.fill(mode);  // the clock was set back: no line is known to be older
  // Covers the span since the previous record; moving beamCycle up to now afterwards makes the
  // next span start where this one ended, so a line keeps the mode it was begun in.
  VideoScannerMarkLines(v.lineModes.data(), v.beamCycle, now, mode);
  v.beamCycle = now;
}

// ---- The text screen as text -------------------------------------------------------------

namespace {

constexpr char kMouseTextChar = '#';

// What a screen code shows, as the character set draws it.
char ScreenCodeChar(uint8_t code) {
  if (code >= 0xA0) return char(code - 0x80);                 // normal
  if (code >= 0x80) return char(code - 0x40);                 // normal upper case "@A-Z[\]^_"
  bool alternate = Video().altCharsetOffset != 0;
  if (alternate && code >= 0x60) return char(code);           // inverse lower case
  if (alternate && code >= 0x40) return kMouseTextChar;
  // The low 6 bits name the character: 0x01 and, in the primary set, 0x41 both become 0x41 'A',
  // while 0x31 stays '1'.
  uint8_t c = code & 0x3F;                                    // inverse (or flashing) upper case and symbols
  return char(c < 0x20 ? c + 0x40 : c);
}

}  // namespace

std::string VideoGetScreenText() {
  // The text comes from live memory of the displayed page, not from the shadow or the picture, so
  // it is current even before a refresh.
  VideoSetRegions();
  bool wide = Video().mode & VF_80COL;
  const VideoRegions& regions = VideoGetDisplay().regions;
  std::string text;
  for (int row = 0; row < kTextRows; ++row) {
    int rowOffset = VideoRowOffset(row);
    for (int column = 0; column < kTextColumns; ++column) {
      // In 80 columns the auxiliary byte is the left character of each pair, so it is added before
      // the main one.
      if (wide) text += ScreenCodeChar(regions.auxText[rowOffset + column]);
      text += ScreenCodeChar(regions.mainText[rowOffset + column]);
    }
    text += '\n';
  }
  return text;
}

std::vector<uint32_t> VideoGetScreenPicture() {
  const VideoDisplay& d = VideoGetDisplay();
  const HostIndexedBitmap& screenBitmap = d.screenBitmap;
  std::vector<uint32_t> pixels;
  pixels.reserve(size_t(kScreenWidth) * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y) {
    // The pitch is negative, so adding y times it walks down the picture from the top row.
    const uint8_t* row = screenBitmap.topRow + y * screenBitmap.pitch;
    for (int x = 0; x < kScreenWidth; ++x) {
      const HostRgbQuad& c = d.colorTable[row[x]];
      pixels.push_back(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
    }
  }
  return pixels;
}

// Borrows the normal redraw: the window's screen is set aside, the cells are drawn, and the screen
// is put back before the file is written, so a failed write leaves the window connected.
bool VideoWriteScreenPng(const char* path) {
  VideoScreen window = VideoGetScreen();
  VideoSetScreen({});  // the cells go into the ScreenBuffer alone, also in full screen
  VideoRedrawScreen();
  VideoSetScreen(window);
  VideoGetDisplay().redrawAll = true;  // what was drawn has yet to reach the window
  std::vector<uint32_t> picture = VideoGetScreenPicture();
  return HostWritePng(path, kScreenWidth, kScreenHeight, picture.data());
}

// ---- Regions and shadow ------------------------------------------------------------------

void VideoSetRegions() { VideoSetRegionsOf(VideoGetDisplay().displayedPage, Video().altCharsetOffset); }

void VideoSetRegionsOf(uint32_t page, uint32_t charsetRow) {
  VideoDisplay& d = VideoGetDisplay();
  // Shifting by the page doubles the base addresses: text at $0400 or $0800, hi-res at $2000 or
  // $4000.
  d.regions = {LiveMain(kTextBase << page), LiveAux(kTextBase << page), LiveMain(kHiResBase << page),
               LiveAux(kHiResBase << page)};
  // Added to a glyph's atlas row by the text routines, so the alternate set is reached without
  // changing the tiles.
  d.charsetRow = charsetRow;
}

namespace {

// Calls copy(shadow, live, hiRes) for each region that `mode`'s routines compare.
template <typename Copy>
void ForEachComparedRegion(uint32_t mode, Copy copy) {
  VideoDisplay& d = VideoGetDisplay();
  VideoShadow& shadow = d.shadow;
  const VideoRegions& regions = d.regions;
  // This list has to include each region that the mode's cell routines compare. If one were left
  // out, its shadow would go stale, and a byte changed from 1 to 2 and back to 1 would match it
  // and leave the 2 on the screen.
  copy(shadow.mainText, regions.mainText, false);
  if (mode & VF_HIRES) copy(shadow.mainHiRes, regions.mainHiRes, true);
  if (mode & VF_DHIRES) copy(shadow.auxHiRes, regions.auxHiRes, true);
  if (mode & VF_80COL) copy(shadow.auxText, regions.auxText, false);
}

}  // namespace

void VideoUpdateShadow() {
  ForEachComparedRegion(Video().mode, [](uint8_t* shadow, const uint8_t* live, bool hiRes) {
    std::memcpy(shadow, live, hiRes ? kVideoHiResSize : kVideoTextSize);
  });
}

void VideoUpdateShadowLines(uint32_t mode, int row, int firstLine, int endLine) {
  uint32_t rowOffset = uint32_t(VideoRowOffset(row));
  ForEachComparedRegion(mode, [&](uint8_t* shadow, const uint8_t* live, bool hiRes) {
    // A text byte serves all 8 lines of its cell, so the row is copied whole whatever lines were
    // asked for.
    if (!hiRes) return (void)std::memcpy(shadow + rowOffset, live + rowOffset, kTextColumns);
    for (int line = firstLine; line < endLine; ++line) {
      uint32_t o = rowOffset + uint32_t(line) * kHiResLineStep;
      std::memcpy(shadow + o, live + o, kTextColumns);
    }
  });
}

// ---- The cell routines -------------------------------------------------------------------

bool VideoUpdateText40Cell(int, int, int x, int y, int offset) {
  const VideoDisplay& d = VideoGetDisplay();
  uint8_t g = d.regions.mainText[offset];
  // The cell routines only read the shadow. It has to keep the old bytes until the neighbouring
  // cells have been compared too, since the hi-res routines also look at the bytes beside their
  // own.
  if (g == d.shadow.mainText[offset] && !d.redrawAll) return false;
  // The low nibble of the code is the glyph's column in the atlas and the high nibble its row:
  // 0xC1 lies at x = 16, y = 192, or y = 448 in the alternate set.
  CopyTile(kTileWidth * (g & 15), 16 * (g >> 4) + int(d.charsetRow), x, y, kCellWidth, kCellHeight);
  return true;
}

bool VideoUpdateText80Cell(int, int, int x, int y, int offset) {
  const VideoDisplay& d = VideoGetDisplay();
  uint8_t a = d.regions.auxText[offset];
  uint8_t g = d.regions.mainText[offset];
  if (a == d.shadow.auxText[offset] && g == d.shadow.mainText[offset] && !d.redrawAll) return false;
  int rowOffset = int(d.charsetRow);
  // Each character is half a cell wide, so the half-width glyphs are used, auxiliary byte on the
  // left: 0xC1 is taken from x = 256 + 8 = 264.
  CopyTile(kGlyphHalfX + kHalfTileWidth * (a & 15), 16 * (a >> 4) + rowOffset, x, y, kCellWidth / 2, kCellHeight);
  CopyTile(kGlyphHalfX + kHalfTileWidth * (g & 15), 16 * (g >> 4) + rowOffset, x + kCellWidth / 2, y,
           kCellWidth / 2, kCellHeight);
  return true;
}

bool VideoUpdateLoResCell(int column, int, int x, int y, int offset) {
  const VideoDisplay& d = VideoGetDisplay();
  uint8_t b = d.regions.mainText[offset];
  if (b == d.shadow.mainText[offset] && !d.redrawAll) return false;
  int ax = (column & 1) ? kLoResOddX : kLoResX;
  // The low nibble is the upper block and the high nibble the lower one: 0x2F draws colour 15 from
  // atlas row 240 above colour 2 from row 32.
  CopyTile(ax, 16 * (b & 15), x, y, kCellWidth, kCellHeight / 2);
  CopyTile(ax, 16 * (b >> 4), x, y + kCellHeight / 2, kCellWidth, kCellHeight / 2);
  return true;
}

bool VideoUpdateHiResCell(int column, int, int x, int y, int offset) {
  const VideoDisplay& d = VideoGetDisplay();
  const uint8_t* memory = d.regions.mainHiRes;
  const uint8_t* last = d.shadow.mainHiRes;
  bool drew = false;
  for (int i = 0; i < kCellLines; ++i) {
    uint32_t o = uint32_t(offset) + uint32_t(i) * kHiResLineStep;
    uint8_t v = memory[o];
    // Beyond either end of the line the neighbour counts as dark, which also keeps the reads
    // inside the row.
    uint8_t left = column > 0 ? memory[o - 1] : 0;
    uint8_t right = column < kTextColumns - 1 ? memory[o + 1] : 0;
    // Of the bytes beside it only the touching dots matter, bit 6 on the left and bit 0 on the
    // right, so a neighbour that changes elsewhere does not cause a redraw here.
    bool same = v == last[o] && (column == 0 || Bit(left, 6) == Bit(last[o - 1], 6)) &&
                (column == kTextColumns - 1 || Bit(right, 0) == Bit(last[o + 1], 0));
    if (same && !d.redrawAll) continue;
    CopyTile(HiResVariantX(Bit(left, 6), Bit(right, 0), column & 1), 2 * v, x, y + 2 * i, kCellWidth, 2);
    drew = true;
  }
  return drew;
}

bool VideoUpdateDoubleHiResCell(int column, int, int x, int y, int offset) {
  const VideoDisplay& d = VideoGetDisplay();
  const VideoShadow& shadow = d.shadow;
  const uint8_t* aux = d.regions.auxHiRes;
  const uint8_t* main = d.regions.mainHiRes;
  // Colours span 4 dots but a column has 14, so two columns share 28 dots, or 7 groups, and the
  // middle group crosses the boundary between them. An even cell draws 16 pixels from x, an odd
  // one 16 from x - 2, which keeps the tiles on multiples of 4.
  bool odd = column & 1;
  bool drew = false;
  for (int i = 0; i < kCellLines; ++i) {
    uint32_t o = uint32_t(offset) + uint32_t(i) * kHiResLineStep;
    uint8_t a = aux[o], m = main[o];
    // The shared group takes bits from both columns, so a change in the partner's adjoining byte
    // redraws this cell as well. An odd column has a byte before it and an even one, at most 38, a
    // byte after it, so neither read leaves the row.
    bool changed = a != shadow.auxHiRes[o] || m != shadow.mainHiRes[o] || d.redrawAll ||
                   (odd ? main[o - 1] != shadow.mainHiRes[o - 1] : aux[o + 1] != shadow.auxHiRes[o + 1]);
    if (!changed) continue;
    int lineY = y + 2 * i;
    if (odd) {
      uint8_t previousMain = main[o - 1];
      // Bits 5 and 6 of the previous main byte begin the shared group and bits 0 and 1 of this
      // auxiliary byte finish it. The even cell draws the same four pixels from the same bits, so
      // the order of the two cells does not matter.
      CopyDoubleHiRes(((previousMain >> 5) & 3) + ((a & 0x3F) << 2), x - 2, lineY);
      CopyDoubleHiRes(((a >> 6) & 1) + ((m & 0x7F) << 1), x + 6, lineY);
    } else {
      uint8_t nextAux = aux[o + 1];
      CopyDoubleHiRes((a & 0x7F) + ((m & 1) << 7), x, lineY);
      // Main bits 1 to 6 fill 6 dots, and the next column's first two auxiliary bits complete the
      // pattern of 8.
      CopyDoubleHiRes(((m >> 1) & 0x3F) + ((nextAux & 3) << 6), x + 8, lineY);
    }
    drew = true;
  }
  return drew;
}

// ---- For tests ---------------------------------------------------------------------------

void VideoResetProcessState() {
  // Comes first, while the display still holds what has to be released; the steps after it
  // overwrite that state.
  VideoDestroy();
  Video() = VideoState{};
  monochrome = 0;
  televisionColor = false;
  scanLines = false;
  // In place: the display is too large for a temporary on the stack.
  std::destroy_at(&videoDisplay);
  // Rebuilt in the same storage, so the display keeps its address while its members return to
  // their initial values.
  std::construct_at(&videoDisplay);
}
