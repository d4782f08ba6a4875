/*
 * Paints two pictures, 32 and 16 pixels square, as colour indices on a canvas and turns them into
 * 32-bit pixels that are kept for the life of the program. Other sizes are made from these by
 * repeating pixels, so no edge is ever blended.
 */
#include "resources/icon.h"

#include <cstddef>
#include <vector>

#include "resources/painter.h"

namespace {

constexpr int kLarge = 32;
constexpr int kSmall = 16;
constexpr uint32_t kOpaque = 0xFF000000u;

// A monitor with a green prompt and cursor on a keyboard.
void PaintLarge(ResourceCanvas& c) {
  // Later shapes cover earlier ones, so each outline is a larger shape painted before its filling.
  ResourcePaintRect(c, 3, 1, 29, 22, RESOURCE_BROWN);
  ResourcePaintRect(c, 4, 2, 28, 21, RESOURCE_BEIGE);
  ResourcePaintRect(c, 6, 4, 26, 18, RESOURCE_DARK);
  ResourcePaintRect(c, 7, 5, 25, 17, RESOURCE_BLACK);
  // Two lines of the prompt: one with typed text, one with the cursor.
  const char* const prompt[] = {"##", ".#", ".#", ".#", "##"};
  ResourcePaintPattern(c, 9, 5, prompt, 5, RESOURCE_LIME);
  ResourcePaintRect(c, 13, 7, 17, 8, RESOURCE_LIME);
  ResourcePaintRect(c, 18, 7, 21, 8, RESOURCE_LIME);
  ResourcePaintPattern(c, 9, 12, prompt, 5, RESOURCE_LIME);
  ResourcePaintRect(c, 13, 12, 16, 17, RESOURCE_LIME);  // the cursor
  ResourcePaintRect(c, 22, 19, 26, 20, RESOURCE_RED);   // the power lamp
  const double keyboard[] = {4, 23, 28, 23, 31, 31, 1, 31};
  ResourcePaintPolygon(c, keyboard, 4, RESOURCE_BROWN);
  const double top[] = {5, 24, 27, 24, 29.5, 30, 2.5, 30};
  ResourcePaintPolygon(c, top, 4, RESOURCE_BEIGE);
  // The row terms cancel out, so all three rows have keys at x = 6, 8 ... 24, at y = 25, 27 and
  // 29. The space bar then fills the gaps in the last row.
  for (int row = 0; row < 3; ++row)
    for (int key = 0; key < 10; ++key) ResourcePaintRect(c, 6 - row + key * 2 + row, 25 + row * 2, 7 - row + key * 2 + row, 26 + row * 2, RESOURCE_DARK);
  ResourcePaintRect(c, 10, 29, 22, 30, RESOURCE_DARK);  // the space bar
}

void PaintSmall(ResourceCanvas& c) {
  ResourcePaintRect(c, 1, 0, 15, 11, RESOURCE_BROWN);
  ResourcePaintRect(c, 2, 1, 14, 10, RESOURCE_BEIGE);
  ResourcePaintRect(c, 3, 2, 13, 9, RESOURCE_BLACK);
  const char* const prompt[] = {"##.##", ".#.##", "##.##"};
  ResourcePaintPattern(c, 5, 4, prompt, 3, RESOURCE_LIME);  // a prompt and the cursor
  ResourcePaintRect(c, 0, 12, 16, 16, RESOURCE_BROWN);
  ResourcePaintRect(c, 1, 13, 15, 15, RESOURCE_BEIGE);
  for (int key = 0; key < 6; ++key) ResourcePaintPixel(c, 2 + key * 2, 13, RESOURCE_DARK);
  ResourcePaintRect(c, 5, 14, 11, 15, RESOURCE_DARK);
}

std::vector<uint32_t> Build(int size, void (*paint)(ResourceCanvas&)) {
  ResourceCanvas canvas = ResourceNewCanvas(size, size);
  paint(canvas);
  const HostRgbQuad* colors = ResourceGetColors();
  std::vector<uint32_t> pixels;
  for (uint8_t index : canvas.pixels) {
    const HostRgbQuad& c = colors[index];
    // The test is on the index, not the colour: RESOURCE_BLACK stays opaque at 0xFF000000 while
    // the background becomes 0.
    pixels.push_back(index == RESOURCE_KEY ? 0 : kOpaque | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue);
  }
  return pixels;
}

}  // namespace

const uint32_t* ResourceGetIcon(int size) {
  // The first call builds both pictures, whatever size it asks for; the vectors never change
  // afterwards, so the returned pointers stay valid and callers must not free them.
  static const std::vector<uint32_t> large = Build(kLarge, PaintLarge);
  static const std::vector<uint32_t> small = Build(kSmall, PaintSmall);
  if (size == kLarge) return large.data();
  if (size == kSmall) return small.data();
  return nullptr;
}

std::vector<uint32_t> ResourceGetIconAt(int size) {
  // Compares the widths each artwork can fill: at 48, 32 against 48 picks the small one, tripled;
  // at 40 both reach 32 and the large one wins.
  int art = size / kLarge * kLarge >= size / kSmall * kSmall ? kLarge : kSmall;
  int factor = size / art;
  // An odd remainder leaves its extra transparent pixel at the right and bottom: size 49 gives
  // factor 3 and margin 0.
  int margin = (size - art * factor) / 2;
  const uint32_t* pixels = ResourceGetIcon(art);
  std::vector<uint32_t> icon(size_t(size) * size_t(size), 0);
  for (int y = 0; y < art * factor; ++y)
    for (int x = 0; x < art * factor; ++x)
      icon[size_t(y + margin) * size_t(size) + size_t(x + margin)] = pixels[(y / factor) * art + x / factor];
  return icon;
}
