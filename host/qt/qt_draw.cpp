// The Qt host's drawing: the frame's one device context over the canvas, whose image the frame
// widget shows; a true-colour display without a palette.
#include <cstring>

#include "host/canvas/canvas.h"
#include "host/draw.h"
#include "host/qt/qt_parts.h"

namespace {

constexpr HostDC kWindowDC = 1;  // the one device context: the frame window's
constexpr int kTrueColorBits = 32;

}  // namespace

HostDC HostGetWindowDC() { return kWindowDC; }

void HostReleaseDC(HostDC) { CanvasSetViewportOrigin(0, 0); }

void HostSetViewportOrigin(HostDC, int x, int y) { CanvasSetViewportOrigin(x, y); }

void HostBlitIndexed(HostDC, int x, int y, int width, int height, const HostIndexedBitmap& source, int sourceX,
                     int sourceY) {
  CanvasBlitIndexed(x, y, width, height, source, sourceX, sourceY);
}

void HostFlush() { QtRepaintFrame(); }

HostFont HostCreateFont(const char* face, int height, int weight, HostCharset charset) {
  return CanvasCreateFont(face, height, weight, charset);
}

void HostDeleteFont(HostFont font) { CanvasDeleteFont(font); }

HostFont HostSelectFont(HostDC, HostFont font) { return CanvasSelectFont(font); }

void HostSetTextColor(HostDC, HostColor color) { CanvasSetTextColor(color); }

void HostSetBackgroundColor(HostDC, HostColor color) { CanvasSetBackgroundColor(color); }

void HostTextOut(HostDC, int x, int y, const HostRect* cell, const char* text, int length) {
  CanvasTextOut(x, y, cell, text, length, nullptr);
}

void HostFillRect(HostDC, const HostRect& rect, HostColor color) { CanvasFillRect(rect, color); }

void HostSetTextTransparent(HostDC, bool transparent) { CanvasSetTextTransparent(transparent); }

int HostGetTextWidth(HostDC, const char* text, int length) { return CanvasGetTextWidth(text, length); }

void HostDrawLine(HostDC, int x0, int y0, int x1, int y1, HostColor color) { CanvasDrawLine(x0, y0, x1, y1, color); }

// ---- The display's palette: none here ------------------------------------------------------

void HostGetDisplayInfo(HostDisplayInfo* info) { *info = {false, 0, 0, kTrueColorBits}; }

void HostGetSystemPalette(HostPaletteEntry* entries, int count) {
  if (count > 0) std::memset(entries, 0, sizeof(HostPaletteEntry) * size_t(count));
}

void HostRealizePalette(HostDC, const HostPaletteEntry*, int) {}
