/*
 * Supplies the colour table and the shape routines that the artwork is painted with. Shapes work
 * out which pixels they cover and pass them to ResourcePaintPixel, which does the clipping and the
 * only write into an existing canvas. Canvases hold indices, not colours; the table from
 * ResourceGetColors gives them their meaning.
 */
#include "resources/painter.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kColorTableSize = 256;

struct Rgb {
  uint8_t red, green, blue;
};

// By ResourceColor.
constexpr Rgb kColors[RESOURCE_COLOR_COUNT] = {
    {255, 0, 255},    // key
    {0, 0, 0},        // black
    {255, 255, 255},  // white
    {192, 192, 192},  // face
    {128, 128, 128},  // shadow
    {223, 223, 223},  // light
    {64, 64, 64},     // dark
    {88, 88, 80},     // unlit lamp
    {0, 0, 128},      // navy
    {32, 80, 208},    // blue
    {112, 176, 255},  // sky
    {0, 96, 0},       // dark green
    {0, 168, 0},      // green
    {0, 255, 0},      // lime
    {112, 0, 0},      // maroon
    {208, 0, 0},      // red
    {255, 0, 0},      // bright red
    {255, 224, 0},    // yellow
    {255, 144, 0},    // orange
    {232, 200, 152},  // tan
    {128, 80, 32},    // brown
    {144, 64, 208},   // purple
    {104, 120, 152},  // steel
    {160, 176, 208},  // pale steel
    {216, 208, 176},  // beige
};

const HostRgbQuad* BuildColors() {
  static HostRgbQuad table[kColorTableSize] = {};
  // The initializer follows HostRgbQuad's order, blue first, unlike Rgb. Entries from
  // RESOURCE_COLOR_COUNT up keep their zeros, which is black.
  for (int i = 0; i < RESOURCE_COLOR_COUNT; ++i) table[i] = {kColors[i].blue, kColors[i].green, kColors[i].red, 0};
  return table;
}

}  // namespace

const HostRgbQuad* ResourceGetColors() {
  static const HostRgbQuad* table = BuildColors();
  return table;
}

ResourceCanvas ResourceNewCanvas(int width, int height) {
  return {width, height, std::vector<uint8_t>(size_t(width) * size_t(height), RESOURCE_KEY)};
}

void ResourcePaintPixel(ResourceCanvas& canvas, int x, int y, uint8_t color) {
  if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return;
  // Rows follow each other without padding: in a canvas 41 wide, (3, 2) is at 2 * 41 + 3 = 85.
  canvas.pixels[size_t(y) * size_t(canvas.width) + size_t(x)] = color;
}

void ResourcePaintRect(ResourceCanvas& canvas, int left, int top, int right, int bottom, uint8_t color) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) ResourcePaintPixel(canvas, x, y, color);
}

void ResourcePaintEllipse(ResourceCanvas& canvas, double cx, double cy, double rx, double ry, uint8_t color) {
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) ResourcePaintPixel(canvas, x, y, color);
    }
  }
}

// Even-odd rule on the pixel centres.
void ResourcePaintPolygon(ResourceCanvas& canvas, const double* corners, int count, uint8_t color) {
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      double px = x + 0.5, py = y + 0.5;
      bool inside = false;
      // `j` trails `i` by one corner and starts at the last, so the closing edge is tested too and
      // the corners need not repeat the first.
      for (int i = 0, j = count - 1; i < count; j = i++) {
        double xi = corners[2 * i], yi = corners[2 * i + 1], xj = corners[2 * j], yj = corners[2 * j + 1];
        // An edge counts only if its ends lie on different sides of the pixel's row. That skips
        // horizontal edges, so yj - yi is never zero here, and counts a corner shared by two edges
        // consistently.
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
      }
      if (inside) ResourcePaintPixel(canvas, x, y, color);
    }
  }
}

void ResourcePaintLine(ResourceCanvas& canvas, int x0, int y0, int x1, int y1, uint8_t color) {
  // Stepping along the longer axis moves one pixel at a time there, so the line has no gaps; a
  // single point is handled apart because it would divide by zero.
  int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  if (steps == 0) {
    ResourcePaintPixel(canvas, x0, y0, color);
    return;
  }
  for (int i = 0; i <= steps; ++i) {
    // Rounded to the nearest pixel; the numerators stay positive for the halves to round alike.
    int x = x0 + ((x1 - x0) * i * 2 + steps * (x1 >= x0 ? 1 : -1)) / (2 * steps);
    // Halves round away from the start in either direction: from y0 = 0 to y1 = 2 in 4 steps, i =
    // 1 gives (4 + 4) / 8 = 1, and to y1 = -2 it gives -1.
    int y = y0 + ((y1 - y0) * i * 2 + steps * (y1 >= y0 ? 1 : -1)) / (2 * steps);
    ResourcePaintPixel(canvas, x, y, color);
  }
}

// Each row ends at its own terminator, so lengths may differ; characters other than '#' leave the
// canvas as it was.
void ResourcePaintPattern(ResourceCanvas& canvas, int x, int y, const char* const* rows, int count, uint8_t color) {
  for (int row = 0; row < count; ++row)
    for (int column = 0; rows[row][column]; ++column)
      if (rows[row][column] == '#') ResourcePaintPixel(canvas, x + column, y + row, color);
}
