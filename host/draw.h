// The host's drawing services: device contexts over the window image, blits of 8-bit indexed
// bitmaps through their colour table, the display's palette, and the colour dialog.
//
// A device context keeps what was selected into it (viewport origin, font, text colours) until
// changed, also across a release: the frame window's device context is its own.
#pragma once

#include <cstdint>

using HostDC = int;  // 0 means none
constexpr HostDC kNoDC = 0;

// A colour as the machine's tables hold it.
struct HostRgbQuad {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;
};

// An 8-bit indexed bitmap: row y of the picture (from the top) is at topRow + y × pitch, so a
// bottom-up bitmap has a negative pitch.
struct HostIndexedBitmap {
  const uint8_t* topRow;
  long pitch;
  int width;
  int height;
  const HostRgbQuad* colors;  // 256 entries
};

// The frame window's device context, and its release.
HostDC HostGetWindowDC();
void HostReleaseDC(HostDC dc);
// Where (0, 0) of the drawing calls lies in the window.
void HostSetViewportOrigin(HostDC dc, int x, int y);
// Copies the rectangle at (sourceX, sourceY) of `source`, `width` × `height` pixels, to (x, y).
void HostBlitIndexed(HostDC dc, int x, int y, int width, int height, const HostIndexedBitmap& source, int sourceX,
                     int sourceY);
// Makes every drawing call made so far reach the window.
void HostFlush();

// ---- Fonts, text and fills ----------------------------------------------------------------

// A colour with red in the low byte, green in the next and blue in the third.
using HostColor = uint32_t;
constexpr HostColor HostRgb(uint8_t red, uint8_t green, uint8_t blue) {
  return HostColor(red) | HostColor(green) << 8 | HostColor(blue) << 16;
}

// A rectangle from (left, top) up to but not including (right, bottom).
struct HostRect {
  int left;
  int top;
  int right;
  int bottom;
};

using HostFont = int;  // 0 means none
constexpr HostFont kNoFont = 0;

// What the bytes of a text stand for: Latin-1, or the OEM set (the PC's, whose $18 and $19 are
// the up and down arrows).
enum HostCharset { HOST_CHARSET_ANSI = 0, HOST_CHARSET_OEM = 255 };
constexpr int kHostFontNormal = 400;

// A font of face `face` (substituted: "Courier New", "Arial", "Small Fonts", others as "Arial")
// whose cell, ascent plus descent, is `height` pixels; a weight above 550 is bold. A font whose
// face file is missing still measures its text and fills its cells, but draws no glyphs.
HostFont HostCreateFont(const char* face, int height, int weight, HostCharset charset);
void HostDeleteFont(HostFont font);
// Selects `font` into `dc` and returns the one it replaces (kNoFont: the host's default font).
HostFont HostSelectFont(HostDC dc, HostFont font);
void HostSetTextColor(HostDC dc, HostColor color);
void HostSetBackgroundColor(HostDC dc, HostColor color);
// Draws `length` bytes of `text` with its cell's top-left corner at (x, y) in the selected
// font and text colour, opaquely: with `cell`, the whole rectangle is filled with the
// background colour and the text is clipped to it; without, the text's own cell is filled.
void HostTextOut(HostDC dc, int x, int y, const HostRect* cell, const char* text, int length);
// Fills `rect` with `color`.
void HostFillRect(HostDC dc, const HostRect& rect, HostColor color);
// While set, HostTextOut draws only the glyphs: nothing is filled, and a given cell only clips.
void HostSetTextTransparent(HostDC dc, bool transparent);
// How wide `length` bytes of `text` are in the font selected into `dc`, in pixels.
int HostGetTextWidth(HostDC dc, const char* text, int length);
// A line one pixel wide in `color` from (x0, y0) up to but not including (x1, y1).
void HostDrawLine(HostDC dc, int x0, int y0, int x1, int y1, HostColor color);

// ---- The display's palette ---------------------------------------------------------------

struct HostPaletteEntry {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  uint8_t flags;  // kPaletteNoCollapse, or 0
};
constexpr uint8_t kPaletteNoCollapse = 0x04;

struct HostDisplayInfo {
  bool hasPalette;     // a palette display (256 colours or fewer)
  int paletteSize;     // N
  int reservedColors;  // S, the system's own colours, half at each end
  int bitsPerPixel;    // planes × bits per pixel
};

void HostGetDisplayInfo(HostDisplayInfo* info);
// The first `count` colours of the display's palette (palette displays only).
void HostGetSystemPalette(HostPaletteEntry* entries, int count);
// Puts a logical palette into the display's palette for drawing through `dc`.
void HostRealizePalette(HostDC dc, const HostPaletteEntry* entries, int count);

// ---- The colour dialog -------------------------------------------------------------------

// Shows the colour dialog (solid colours only) starting at `*color` (red in the low byte) with
// 16 custom colours the user may change; true with `*color` set when the user chose one.
bool HostChooseColor(uint32_t* color, uint32_t customColors[16]);
