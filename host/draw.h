// The host's drawing services: device contexts over the window image, blits of 8-bit indexed
// bitmaps through their colour table, the display's palette, and the colour dialog.
//
// A device context keeps what was selected into it (the viewport origin for now) until changed.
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
