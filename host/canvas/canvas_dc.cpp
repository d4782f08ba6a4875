// The drawing calls that both hosts answer alike: the frame's one device context over the
// canvas. Each host keeps the calls it answers its own way (blits, text, fills, flush, palette).
#include "host/canvas/canvas.h"
#include "host/draw.h"

namespace {

constexpr HostDC kWindowDC = 1;  // the one device context: the frame window's

}  // namespace

HostDC HostGetWindowDC() { return kWindowDC; }

void HostReleaseDC(HostDC) { CanvasSetViewportOrigin(0, 0); }

void HostSetViewportOrigin(HostDC, int x, int y) { CanvasSetViewportOrigin(x, y); }

HostFont HostCreateFont(const char* face, int height, int weight, HostCharset charset) {
  return CanvasCreateFont(face, height, weight, charset);
}

void HostDeleteFont(HostFont font) { CanvasDeleteFont(font); }

HostFont HostSelectFont(HostDC, HostFont font) { return CanvasSelectFont(font); }

void HostSetTextColor(HostDC, HostColor color) { CanvasSetTextColor(color); }

void HostSetBackgroundColor(HostDC, HostColor color) { CanvasSetBackgroundColor(color); }

void HostSetTextTransparent(HostDC, bool transparent) { CanvasSetTextTransparent(transparent); }

int HostGetTextWidth(HostDC, const char* text, int length) { return CanvasGetTextWidth(text, length); }

void HostDrawLine(HostDC, int x0, int y0, int x1, int y1, HostColor color) { CanvasDrawLine(x0, y0, x1, y1, color); }
