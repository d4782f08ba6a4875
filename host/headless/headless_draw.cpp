// The headless host's drawing: a window image in memory, a record of every blit, a palette
// display on request, and a colour dialog that answers from a script.
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "host/draw.h"
#include "host/headless/headless.h"
#include "host/headless/headless_parts.h"
#include "host/headless/headless_window.h"
#include "host/window.h"

namespace {

constexpr HostDC kWindowDC = 1;  // the one device context: the frame window's
constexpr int kMaxPalette = 256;

// Large enough for the full-screen picture; the window's own is kHeadlessWindowWidth wide.
uint32_t windowImage[kHostFullScreenWidth * kHostFullScreenHeight];
int imageWidth = kHeadlessWindowWidth;
int imageHeight = kHeadlessWindowHeight;
int originX = 0;
int originY = 0;
std::vector<HeadlessBlit> blits;

HostDisplayInfo display = {false, 0, 0, 32};
HostPaletteEntry systemPalette[kMaxPalette];
HostPaletteEntry realized[kMaxPalette];
int realizedCount = 0;

struct ColorAnswer {
  bool chosen;
  uint32_t color;
};
std::deque<ColorAnswer> colorAnswers;
uint32_t colorDialogStart = 0;

uint32_t ToPixel(const HostRgbQuad& c) { return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue; }

// Clips a blit to the window and the source; false when nothing is left.
bool Clip(int& x, int& y, int& width, int& height, int& sx, int& sy, const HostIndexedBitmap& source) {
  // Moves both starts past what lies before 0 and shortens the run to what both can hold.
  auto cut = [](int& position, int& sourcePosition, int& size, int limit, int sourceLimit) {
    int before = std::max(-position, -sourcePosition);
    if (before > 0) {
      position += before;
      sourcePosition += before;
      size -= before;
    }
    size = std::min({size, limit - position, sourceLimit - sourcePosition});
  };
  cut(x, sx, width, imageWidth, source.width);
  cut(y, sy, height, imageHeight, source.height);
  return width > 0 && height > 0;
}

// The bits per pixel of a palette display: as few as hold its colours, at most 8.
constexpr int kMaxPaletteBits = 8;
int PaletteBits(int paletteSize) {
  int bits = 1;
  while (bits < kMaxPaletteBits && (1 << bits) < paletteSize) ++bits;
  return bits;
}

}  // namespace

HostDC HostGetWindowDC() { return kWindowDC; }

void HostReleaseDC(HostDC) {
  originX = originY = 0;
}

void HostSetViewportOrigin(HostDC, int x, int y) {
  originX = x;
  originY = y;
}

void HostBlitIndexed(HostDC, int x, int y, int width, int height, const HostIndexedBitmap& source, int sourceX,
                     int sourceY) {
  HeadlessEraseText({x, y, x + width, y + height});
  x += originX;
  y += originY;
  blits.push_back({x, y, width, height});
  if (!Clip(x, y, width, height, sourceX, sourceY, source)) return;
  uint32_t colors[256];
  for (int i = 0; i < 256; ++i) colors[i] = ToPixel(source.colors[i]);
  for (int row = 0; row < height; ++row) {
    const uint8_t* from = source.topRow + (sourceY + row) * source.pitch + sourceX;
    uint32_t* to = windowImage + (y + row) * imageWidth + x;
    for (int column = 0; column < width; ++column) to[column] = colors[from[column]];
  }
}

void HostFlush() {}

const uint32_t* HeadlessGetWindowImage() { return windowImage; }

uint32_t* HeadlessWindowPixels() { return windowImage; }

int HeadlessGetWindowImageWidth() { return imageWidth; }

int HeadlessGetWindowImageHeight() { return imageHeight; }

void HeadlessSetWindowImageSize(int width, int height) {
  imageWidth = width;
  imageHeight = height;
  HeadlessClearWindowImage();
}

void HeadlessClearWindowImage() { std::memset(windowImage, 0, sizeof windowImage); }

void HeadlessShowSurface(const uint8_t* surface, long pitch, const HostRect& rect, const HostRgbQuad* colors) {
  for (int y = std::max(rect.top, 0); y < rect.bottom && y < imageHeight; ++y)
    for (int x = std::max(rect.left, 0); x < rect.right && x < imageWidth; ++x)
      windowImage[y * imageWidth + x] = ToPixel(colors[surface[y * pitch + x]]);
}

void HeadlessGetViewportOrigin(int* x, int* y) {
  *x = originX;
  *y = originY;
}

const std::vector<HeadlessBlit>& HeadlessGetBlits() { return blits; }

void HeadlessClearBlits() { blits.clear(); }

void HeadlessSetPaletteDisplay(bool enable, int paletteSize, int reservedColors, const HostPaletteEntry* system) {
  int copied = paletteSize < 0 ? 0 : paletteSize > kMaxPalette ? kMaxPalette : paletteSize;
  display = enable ? HostDisplayInfo{true, paletteSize, reservedColors, PaletteBits(paletteSize)}
                   : HostDisplayInfo{false, 0, 0, 32};
  std::memset(systemPalette, 0, sizeof systemPalette);
  if (enable && system) std::memcpy(systemPalette, system, sizeof(HostPaletteEntry) * size_t(copied));
}

void HostGetDisplayInfo(HostDisplayInfo* info) { *info = display; }

void HostGetSystemPalette(HostPaletteEntry* entries, int count) {
  std::memcpy(entries, systemPalette, sizeof(HostPaletteEntry) * size_t(count < kMaxPalette ? count : kMaxPalette));
}

void HostRealizePalette(HostDC, const HostPaletteEntry* entries, int count) {
  realizedCount = count < kMaxPalette ? count : kMaxPalette;
  std::memcpy(realized, entries, sizeof(HostPaletteEntry) * size_t(realizedCount));
}

const HostPaletteEntry* HeadlessGetRealizedPalette(int* count) {
  *count = realizedCount;
  return realized;
}

void HeadlessScriptColorAnswer(bool chosen, uint32_t color) { colorAnswers.push_back({chosen, color}); }

uint32_t HeadlessGetColorDialogStart() { return colorDialogStart; }

bool HostChooseColor(uint32_t* color, uint32_t[16]) {
  colorDialogStart = *color;
  if (colorAnswers.empty()) return false;  // an unscripted dialog is cancelled
  ColorAnswer answer = colorAnswers.front();
  colorAnswers.pop_front();
  if (answer.chosen) *color = answer.color;
  return answer.chosen;
}

void HeadlessResetDrawing() {
  imageWidth = kHeadlessWindowWidth;
  imageHeight = kHeadlessWindowHeight;
  std::memset(windowImage, 0, sizeof windowImage);
  originX = originY = 0;
  blits.clear();
  HeadlessSetPaletteDisplay(false);
  std::memset(realized, 0, sizeof realized);
  realizedCount = 0;
  colorAnswers.clear();
  colorDialogStart = 0;
}
