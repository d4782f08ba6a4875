// The canvas's image: its size, the viewport origin, fills, lines, blits and the full-screen
// surface, shown through its colours.
#include "host/canvas/canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/canvas/canvas_parts.h"

namespace {

constexpr int kColorCount = 256;  // an indexed bitmap's colour table

// Large enough for the full-screen picture; the window's own uses the first rows' worth.
uint32_t image[kCanvasLargestWidth * kCanvasLargestHeight];
int imageWidth = kCanvasWindowWidth;
int imageHeight = kCanvasWindowHeight;
int originX = 0;
int originY = 0;
uint8_t surface[kCanvasLargestWidth * kCanvasLargestHeight];  // the full-screen picture's, a byte a pixel
HostRect lockedRect = {0, 0, 0, 0};
HostRect changed = {0, 0, 0, 0};  // what was drawn since CanvasTakeChanged, image coordinates

uint32_t ToPixel(const HostRgbQuad& c) { return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue; }

// Clips a blit to the image and the source; false when nothing is left.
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

// `rect` in image coordinates cut to the image.
HostRect InsideImage(const HostRect& rect) {
  return {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, imageWidth),
          std::min(rect.bottom, imageHeight)};
}

bool IsEmpty(const HostRect& r) { return r.right <= r.left || r.bottom <= r.top; }

void ChangedAll() { changed = {0, 0, imageWidth, imageHeight}; }

// Sets every pixel of `area` (image coordinates, already cut to the image) to `pixel`.
void Fill(const HostRect& area, uint32_t pixel) {
  if (area.right <= area.left) return;
  CanvasMarkChanged(area);
  for (int y = area.top; y < area.bottom; ++y)
    std::fill_n(image + y * imageWidth + area.left, area.right - area.left, pixel);
}

}  // namespace

uint32_t* CanvasGetPixels() { return image; }

int CanvasGetWidth() { return imageWidth; }

int CanvasGetHeight() { return imageHeight; }

void CanvasSetSize(int width, int height) {
  imageWidth = std::clamp(width, 0, kCanvasLargestWidth);
  imageHeight = std::clamp(height, 0, kCanvasLargestHeight);
  CanvasClear();
}

void CanvasClear() {
  std::memset(image, 0, sizeof image);
  ChangedAll();
}

void CanvasClearRect(const HostRect& rect) { Fill(InsideImage(rect), 0); }

void CanvasSetViewportOrigin(int x, int y) {
  originX = x;
  originY = y;
}

void CanvasGetViewportOrigin(int* x, int* y) {
  *x = originX;
  *y = originY;
}

void CanvasBlitIndexed(int x, int y, int width, int height, const HostIndexedBitmap& source, int sourceX,
                       int sourceY) {
  x += originX;
  y += originY;
  if (!Clip(x, y, width, height, sourceX, sourceY, source)) return;
  CanvasMarkChanged({x, y, x + width, y + height});
  uint32_t colors[kColorCount];
  for (int i = 0; i < kColorCount; ++i) colors[i] = ToPixel(source.colors[i]);
  for (int row = 0; row < height; ++row) {
    const uint8_t* from = source.topRow + (sourceY + row) * source.pitch + sourceX;
    uint32_t* to = image + (y + row) * imageWidth + x;
    for (int column = 0; column < width; ++column) to[column] = colors[from[column]];
  }
}

uint32_t CanvasPixel(HostColor color) { return (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF); }

HostRect CanvasImageRect(const HostRect& rect) {
  return InsideImage({rect.left + originX, rect.top + originY, rect.right + originX, rect.bottom + originY});
}

void CanvasFillRect(const HostRect& rect, HostColor color) { Fill(CanvasImageRect(rect), CanvasPixel(color)); }

// Steps along the major axis and rounds the minor one, leaving out the end point.
void CanvasDrawLine(int x0, int y0, int x1, int y1, HostColor color) {
  int dx = x1 - x0, dy = y1 - y0;
  int steps = std::max(std::abs(dx), std::abs(dy));
  auto along = [steps](int start, int delta, int i) {
    int numerator = 2 * delta * i + steps, denominator = 2 * steps;  // rounds half up
    return start + (numerator >= 0 ? numerator / denominator : -((-numerator + denominator - 1) / denominator));
  };
  uint32_t pixel = CanvasPixel(color);
  for (int i = 0; i < steps; ++i) {
    int x = along(x0, dx, i) + originX, y = along(y0, dy, i) + originY;
    if (x >= 0 && x < imageWidth && y >= 0 && y < imageHeight) {
      image[y * imageWidth + x] = pixel;
      CanvasMarkChanged({x, y, x + 1, y + 1});
    }
  }
}

bool CanvasLockSurface(const HostRect& rect, uint8_t** firstRow, long* pitch) {
  bool inside = rect.left >= 0 && rect.top >= 0 && rect.left <= rect.right && rect.top <= rect.bottom &&
                rect.right <= kCanvasLargestWidth && rect.bottom <= kCanvasLargestHeight;
  if (!inside) return false;
  lockedRect = rect;
  *firstRow = surface + rect.top * kCanvasLargestWidth + rect.left;
  *pitch = kCanvasLargestWidth;
  return true;
}

// Only the pixels that differ count as drawn: a refresh locks the whole screen and draws a few cells.
void CanvasUnlockSurface(const HostRgbQuad* colors) {
  HostRect area = InsideImage(lockedRect);
  HostRect differing = {area.right, area.bottom, area.left, area.top};
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      uint32_t pixel = ToPixel(colors[surface[y * kCanvasLargestWidth + x]]);
      if (image[y * imageWidth + x] == pixel) continue;
      image[y * imageWidth + x] = pixel;
      differing = {std::min(differing.left, x), std::min(differing.top, y), std::max(differing.right, x + 1),
                   std::max(differing.bottom, y + 1)};
    }
  if (!IsEmpty(differing)) CanvasMarkChanged(differing);
  lockedRect = {0, 0, 0, 0};
}

void CanvasClearSurface() {
  std::memset(surface, 0, sizeof surface);
  lockedRect = {0, 0, 0, 0};
}

HostRect CanvasTakeChanged() {
  HostRect taken = changed;
  changed = {0, 0, 0, 0};
  return taken;
}

void CanvasMarkChanged(const HostRect& area) {
  if (IsEmpty(changed)) {
    changed = area;
    return;
  }
  changed = {std::min(changed.left, area.left), std::min(changed.top, area.top), std::max(changed.right, area.right),
             std::max(changed.bottom, area.bottom)};
}

void CanvasReset() {
  imageWidth = kCanvasWindowWidth;
  imageHeight = kCanvasWindowHeight;
  CanvasClear();
  originX = originY = 0;
  CanvasClearSurface();
  CanvasResetText();
}
