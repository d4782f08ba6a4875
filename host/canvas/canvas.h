// The canvas both hosts draw into: the frame window's 32-bit image and the state of its one
// device context (viewport origin, font, text colours, transparency). It fills, draws lines,
// blits 8-bit indexed bitmaps, keeps the full-screen 8-bit surface and draws text with FreeType
// in the substitutes of the faces the machine asks for. The headless host records what is drawn
// on top of it; the desktop host shows the image in its window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/draw.h"
#include "host/window.h"

// ---- The image ---------------------------------------------------------------------------

constexpr int kCanvasWindowWidth = 620;  // the frame window's client area
constexpr int kCanvasWindowHeight = 399;
constexpr int kCanvasLargestWidth = kHostFullScreenWidth;  // the full-screen picture
constexpr int kCanvasLargestHeight = kHostFullScreenHeight;

// The image, CanvasGetWidth() × CanvasGetHeight() pixels of 0x00RRGGBB, top row first.
uint32_t* CanvasGetPixels();
int CanvasGetWidth();
int CanvasGetHeight();
// Gives the image a new size (the window's, or full screen's) and clears it; sizes beyond the
// full-screen picture are cut to it.
void CanvasSetSize(int width, int height);
// Clears the whole image, or `rect` of it (image coordinates), to black.
void CanvasClear();
void CanvasClearRect(const HostRect& rect);
// The smallest rectangle (image coordinates) holding all that was drawn since the last call,
// empty when nothing was; a window then shows only that again.
HostRect CanvasTakeChanged();

// ---- Drawing (coordinates of the device context: the viewport origin is added) -----------

void CanvasSetViewportOrigin(int x, int y);
void CanvasGetViewportOrigin(int* x, int* y);
// Copies the rectangle at (sourceX, sourceY) of `source` to (x, y), clipped to both.
void CanvasBlitIndexed(int x, int y, int width, int height, const HostIndexedBitmap& source, int sourceX, int sourceY);
void CanvasFillRect(const HostRect& rect, HostColor color);
// A line one pixel wide from (x0, y0) up to but not including (x1, y1).
void CanvasDrawLine(int x0, int y0, int x1, int y1, HostColor color);

// ---- The full-screen surface (image coordinates, no origin) ------------------------------

// Lends `rect` of the 8-bit surface of the full-screen picture: its first byte and the bytes a
// row; false when `rect` does not lie within the picture. The host decides when it may be lent.
bool CanvasLockSurface(const HostRect& rect, uint8_t** firstRow, long* pitch);
// Shows the rectangle last locked through `colors` at the same place of the image and forgets
// it; nothing when none is locked.
void CanvasUnlockSurface(const HostRgbQuad* colors);
// Clears the surface to 0 and forgets the locked rectangle.
void CanvasClearSurface();

// ---- Fonts and text ----------------------------------------------------------------------

// As HostCreateFont, HostDeleteFont and HostSelectFont of host/draw.h.
HostFont CanvasCreateFont(const char* face, int height, int weight, HostCharset charset);
void CanvasDeleteFont(HostFont font);
HostFont CanvasSelectFont(HostFont font);
void CanvasSetTextColor(HostColor color);
void CanvasSetBackgroundColor(HostColor color);
void CanvasSetTextTransparent(bool transparent);

// One character of a text as drawn: its pen position, its advance and the code point its byte
// stood for (the OEM set's arrows as U+2190-U+2193, bytes without a glyph as U+FFFD).
struct CanvasPlacedCharacter {
  int x;
  int width;
  char32_t code;
};
// What one CanvasTextOut drew, for a host that keeps a record of it.
struct CanvasTextRun {
  HostRect clip;       // the cell given, else the text's own cell (drawing coordinates)
  bool opaque;         // the clip was filled with the background colour first
  int height;          // the font's cell height
  int columnWidth;     // the width of the font's "0"
  HostColor foreground, background;
  std::vector<CanvasPlacedCharacter> characters;
};
// As HostTextOut; `run` (may be null) receives what was drawn.
void CanvasTextOut(int x, int y, const HostRect* cell, const char* text, int length, CanvasTextRun* run);
int CanvasGetTextWidth(const char* text, int length);
// The folder the font files are taken from (a trailing '/'); empty: the system's fonts folder.
void CanvasSetFontDirectory(const std::string& folder);

// ---- State -------------------------------------------------------------------------------

// Back to the start: the window's size, black, origin (0, 0), the full-screen surface cleared,
// every font deleted and the font library closed, the system's fonts folder, black text on
// white, opaque.
void CanvasReset();
