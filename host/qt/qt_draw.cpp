// The Qt host's own drawing calls over the canvas, whose image the frame widget shows (the calls
// both hosts answer alike are in host/canvas/canvas_dc.cpp); a true-colour display, no palette.
#include <cstring>

#include "host/canvas/canvas.h"
#include "host/draw.h"
#include "host/qt/qt_parts.h"

namespace {

constexpr int kTrueColorBits = 32;

}  // namespace

void HostBlitIndexed(HostDC, int x, int y, int width, int height, const HostIndexedBitmap& source, int sourceX,
                     int sourceY) {
  CanvasBlitIndexed(x, y, width, height, source, sourceX, sourceY);
}

void HostFlush() { QtPresentFrame(); }

void HostTextOut(HostDC, int x, int y, const HostRect* cell, const char* text, int length) {
  CanvasTextOut(x, y, cell, text, length, nullptr);
}

void HostFillRect(HostDC, const HostRect& rect, HostColor color) { CanvasFillRect(rect, color); }

// ---- The display's palette: none here ------------------------------------------------------

void HostGetDisplayInfo(HostDisplayInfo* info) { *info = {false, 0, 0, kTrueColorBits}; }

void HostGetSystemPalette(HostPaletteEntry* entries, int count) {
  if (count > 0) std::memset(entries, 0, sizeof(HostPaletteEntry) * size_t(count));
}

void HostRealizePalette(HostDC, const HostPaletteEntry*, int) {}
