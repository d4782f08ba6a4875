// What the artwork in resources/ is painted with: an 8-bit picture over one colour table, and
// the few shapes the pictures are made of.
#pragma once

#include <cstdint>
#include <vector>

#include "host/draw.h"

// The colour table's entries the artwork uses; the others are black.
enum ResourceColor : uint8_t {
  RESOURCE_KEY = 0,  // the background: the frame shows its button face there, the icon nothing
  RESOURCE_BLACK,
  RESOURCE_WHITE,
  RESOURCE_FACE,    // RGB(192, 192, 192), which stands for the button face
  RESOURCE_SHADOW,  // RGB(128, 128, 128), the button shadow
  RESOURCE_LIGHT,   // RGB(223, 223, 223), the 3-D light
  RESOURCE_DARK,
  RESOURCE_UNLIT,
  RESOURCE_NAVY,
  RESOURCE_BLUE,
  RESOURCE_SKY,
  RESOURCE_DARK_GREEN,
  RESOURCE_GREEN,
  RESOURCE_LIME,
  RESOURCE_MAROON,
  RESOURCE_RED,
  RESOURCE_BRIGHT_RED,
  RESOURCE_YELLOW,
  RESOURCE_ORANGE,
  RESOURCE_TAN,
  RESOURCE_BROWN,
  RESOURCE_PURPLE,
  RESOURCE_STEEL,
  RESOURCE_PALE_STEEL,
  RESOURCE_BEIGE,
  RESOURCE_COLOR_COUNT
};

// The shared colour table (256 entries).
const HostRgbQuad* ResourceGetColors();

// A picture of `width` × `height` colour indices, top row first.
struct ResourceCanvas {
  int width;
  int height;
  std::vector<uint8_t> pixels;
};

// A canvas all of RESOURCE_KEY.
ResourceCanvas ResourceNewCanvas(int width, int height);
// Sets one pixel; pixels outside the canvas are left out.
void ResourcePaintPixel(ResourceCanvas& canvas, int x, int y, uint8_t color);
// Fills the pixels from (left, top) up to but not including (right, bottom).
void ResourcePaintRect(ResourceCanvas& canvas, int left, int top, int right, int bottom, uint8_t color);
// Fills the pixels whose centres lie inside the ellipse at (cx, cy) with radii rx, ry.
void ResourcePaintEllipse(ResourceCanvas& canvas, double cx, double cy, double rx, double ry, uint8_t color);
// Fills the pixels whose centres lie inside the polygon of `count` corners (x, y pairs).
void ResourcePaintPolygon(ResourceCanvas& canvas, const double* corners, int count, uint8_t color);
// A line one pixel wide from (x0, y0) to (x1, y1), both ends included.
void ResourcePaintLine(ResourceCanvas& canvas, int x0, int y0, int x1, int y1, uint8_t color);
// Sets the pixels marked '#' in `rows` (`count` strings), with the first row's first
// character at (x, y).
void ResourcePaintPattern(ResourceCanvas& canvas, int x, int y, const char* const* rows, int count, uint8_t color);
