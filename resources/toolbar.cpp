#include "resources/toolbar.h"

#include <cmath>
#include <numbers>

#include "resources/painter.h"

namespace {

// ---- Glyphs ------------------------------------------------------------------------------

const char* const kQuestionMark[] = {
    "..#####..",  //
    ".#######.",  //
    "###...###",  //
    "##.....##",  //
    ".......##",  //
    "......###",  //
    ".....###.",  //
    "....###..",  //
    "...###...",  //
    "...##....",  //
    "...##....",  //
    ".........",  //
    "...##....",  //
    "...##....",  //
};

const char* const kDigitOne[] = {
    "..#..",  //
    ".##..",  //
    "..#..",  //
    "..#..",  //
    "..#..",  //
    "..#..",  //
    ".###.",  //
};

const char* const kDigitTwo[] = {
    ".###.",  //
    "#...#",  //
    "....#",  //
    "...#.",  //
    "..#..",  //
    ".#...",  //
    "#####",  //
};

const char* const kCapsLetters[] = {
    "###.###.###.###",  //
    "#...#.#.#.#.#..",  //
    "#...###.###.###",  //
    "#...#.#.#.....#",  //
    "###.#.#.#...###",  //
};

template <size_t N>
void Pattern(ResourceCanvas& canvas, int x, int y, const char* const (&rows)[N], uint8_t color) {
  ResourcePaintPattern(canvas, x, y, rows, int(N), color);
}

// ---- The buttons (41 × 41; the centre of what shows is near (20, 20)) -------------------

// A blue disc with a white question mark.
void PaintHelp(ResourceCanvas& c) {
  ResourcePaintEllipse(c, 20.5, 20.5, 15.7, 15.7, RESOURCE_NAVY);
  ResourcePaintEllipse(c, 20.5, 20.5, 14.6, 14.6, RESOURCE_BLUE);
  ResourcePaintEllipse(c, 13.5, 13, 3.5, 2.2, RESOURCE_SKY);  // the shine at the upper left
  Pattern(c, 16, 14, kQuestionMark, RESOURCE_WHITE);
}

// A green triangle pointing right: go.
void PaintRun(ResourceCanvas& c) {
  const double outer[] = {11, 7, 11, 34, 34, 20.5};
  const double inner[] = {13, 10.5, 13, 30.5, 30, 20.5};
  ResourcePaintPolygon(c, outer, 3, RESOURCE_DARK_GREEN);
  ResourcePaintPolygon(c, inner, 3, RESOURCE_GREEN);
  ResourcePaintLine(c, 14, 12, 14, 29, RESOURCE_LIME);  // light on the left edge
}

// A floppy disk with a label showing the drive's number; the lower rows are left for the
// disk's name, which the frame writes there.
void PaintDrive(ResourceCanvas& c, const char* const* digit) {
  ResourcePaintRect(c, 8, 2, 33, 27, RESOURCE_BLACK);
  ResourcePaintRect(c, 9, 3, 32, 26, RESOURCE_DARK);
  ResourcePaintRect(c, 31, 5, 33, 8, RESOURCE_KEY);            // the write-protect notch
  ResourcePaintRect(c, 12, 3, 29, 12, RESOURCE_WHITE);          // the label
  ResourcePaintRect(c, 12, 11, 29, 12, RESOURCE_SKY);           // its ruled line
  ResourcePaintPattern(c, 18, 4, digit, 7, RESOURCE_NAVY);
  ResourcePaintEllipse(c, 20.5, 17.5, 3.5, 3.5, RESOURCE_SHADOW);  // the hub
  ResourcePaintEllipse(c, 20.5, 17.5, 1.6, 1.6, RESOURCE_BLACK);
  ResourcePaintRect(c, 19, 22, 23, 27, RESOURCE_BROWN);          // the head window
}

// A monitor whose screen has arrows pointing out to its corners.
void PaintFullScreen(ResourceCanvas& c) {
  ResourcePaintRect(c, 5, 6, 36, 30, RESOURCE_BLACK);
  ResourcePaintRect(c, 6, 7, 35, 29, RESOURCE_STEEL);
  ResourcePaintRect(c, 8, 9, 33, 27, RESOURCE_NAVY);
  ResourcePaintRect(c, 17, 30, 24, 33, RESOURCE_DARK);  // the stand
  ResourcePaintRect(c, 12, 33, 29, 35, RESOURCE_BLACK);
  // Four arrows from the middle to the corners of the screen.
  const int corners[4][2] = {{9, 10}, {31, 10}, {9, 25}, {31, 25}};
  for (const auto& corner : corners) {
    int x = corner[0], y = corner[1];
    int dx = x < 20 ? 1 : -1, dy = y < 18 ? 1 : -1;
    ResourcePaintLine(c, x, y, x + 5 * dx, y + 5 * dy, RESOURCE_WHITE);
    ResourcePaintLine(c, x, y, x + 3 * dx, y, RESOURCE_WHITE);
    ResourcePaintLine(c, x, y, x, y + 3 * dy, RESOURCE_WHITE);
  }
  ResourcePaintRect(c, 17, 16, 24, 20, RESOURCE_SKY);
}

// A painter's palette with five blobs of paint.
void PaintColor(ResourceCanvas& c) {
  ResourcePaintEllipse(c, 20.5, 20.5, 16.7, 13.7, RESOURCE_BROWN);
  ResourcePaintEllipse(c, 20.5, 20.5, 15.7, 12.7, RESOURCE_TAN);
  ResourcePaintEllipse(c, 13.5, 26, 3, 2.5, RESOURCE_BROWN);  // the thumb hole
  ResourcePaintEllipse(c, 13.5, 26, 2.2, 1.7, RESOURCE_KEY);
  ResourcePaintEllipse(c, 12, 16, 3.2, 3.2, RESOURCE_RED);
  ResourcePaintEllipse(c, 19.5, 11.5, 3.2, 3.2, RESOURCE_YELLOW);
  ResourcePaintEllipse(c, 27.5, 13, 3.2, 3.2, RESOURCE_GREEN);
  ResourcePaintEllipse(c, 31, 21, 3.2, 3.2, RESOURCE_BLUE);
  ResourcePaintEllipse(c, 24.5, 27.5, 3.2, 3.2, RESOURCE_PURPLE);
}

// A beetle: a red shell with black spots, a black head, six legs and two feelers.
void PaintDebug(ResourceCanvas& c) {
  for (int side = -1; side <= 1; side += 2) {
    auto leg = [&](int y0, int x1, int y1) { ResourcePaintLine(c, 20 + side * 6, y0, 20 + side * x1, y1, RESOURCE_BLACK); };
    leg(18, 14, 14);
    leg(24, 15, 24);
    leg(30, 14, 35);
    ResourcePaintLine(c, 20 + side * 2, 9, 20 + side * 6, 3, RESOURCE_BLACK);  // a feeler
  }
  ResourcePaintEllipse(c, 20.5, 11.5, 5, 4.5, RESOURCE_BLACK);  // the head
  ResourcePaintEllipse(c, 20.5, 24, 9.7, 11.7, RESOURCE_BLACK);
  ResourcePaintEllipse(c, 20.5, 24, 8.7, 10.7, RESOURCE_RED);
  ResourcePaintRect(c, 20, 13, 21, 36, RESOURCE_BLACK);  // where the wing cases meet
  const double spots[][2] = {{16, 19}, {25, 19}, {15, 27}, {26, 27}, {18, 32}, {23, 32}};
  for (const auto& spot : spots) ResourcePaintEllipse(c, spot[0], spot[1], 1.8, 1.8, RESOURCE_BLACK);
  ResourcePaintPixel(c, 17, 10, RESOURCE_WHITE);  // the eyes
  ResourcePaintPixel(c, 23, 10, RESOURCE_WHITE);
}

// A gear wheel of eight teeth around a hole.
void PaintSetup(ResourceCanvas& c) {
  constexpr int kTeeth = 8;
  constexpr double kCentre = 20.5, kTip = 16, kRoot = 12, kHole = 4.5;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      double dx = x + 0.5 - kCentre, dy = y + 0.5 - kCentre;
      double r = std::sqrt(dx * dx + dy * dy);
      double turn = std::atan2(dy, dx) / (2 * std::numbers::pi) * kTeeth;
      bool tooth = turn + 0.225 - std::floor(turn + 0.225) < 0.45;  // a tooth straight up
      double edge = tooth ? kTip : kRoot;
      if (r > edge || r < kHole) continue;
      bool rim = r > edge - 1.2 || r < kHole + 1.2;
      bool lit = dx + dy < 0;  // the upper left catches the light
      ResourcePaintPixel(c, x, y, rim ? RESOURCE_DARK : lit ? RESOURCE_PALE_STEEL : RESOURCE_STEEL);
    }
  }
  ResourcePaintEllipse(c, kCentre, kCentre, kHole + 1.2, kHole + 1.2, RESOURCE_DARK);
  ResourcePaintEllipse(c, kCentre, kCentre, kHole, kHole, RESOURCE_KEY);
}

// ---- The status pictures -----------------------------------------------------------------

// A round lamp with a glint.
void PaintLight(ResourceCanvas& c, uint8_t lamp) {
  ResourcePaintEllipse(c, 4.5, 4.5, 4.4, 4.4, RESOURCE_DARK);
  ResourcePaintEllipse(c, 4.5, 4.5, 3.4, 3.4, lamp);
  if (lamp != RESOURCE_UNLIT) ResourcePaintPixel(c, 3, 3, RESOURCE_WHITE);
}

// A small lamp and the word CAPS, lit or not.
void PaintCaps(ResourceCanvas& c, bool on) {
  ResourcePaintRect(c, 2, 2, 9, 7, RESOURCE_DARK);
  ResourcePaintRect(c, 3, 3, 8, 6, on ? RESOURCE_YELLOW : RESOURCE_UNLIT);
  Pattern(c, 12, 2, kCapsLetters, on ? RESOURCE_BLACK : RESOURCE_SHADOW);
}

struct Picture {
  int width, height;
  void (*paint)(ResourceCanvas& canvas);
};

// By ResourceBitmapId.
const Picture kPictures[RESOURCE_BITMAP_COUNT] = {
    {kResourceButtonSize, kResourceButtonSize, PaintHelp},
    {kResourceButtonSize, kResourceButtonSize, PaintRun},
    {kResourceButtonSize, kResourceButtonSize, [](ResourceCanvas& c) { PaintDrive(c, kDigitOne); }},
    {kResourceButtonSize, kResourceButtonSize, [](ResourceCanvas& c) { PaintDrive(c, kDigitTwo); }},
    {kResourceButtonSize, kResourceButtonSize, PaintFullScreen},
    {kResourceButtonSize, kResourceButtonSize, PaintColor},
    {kResourceButtonSize, kResourceButtonSize, PaintDebug},
    {kResourceButtonSize, kResourceButtonSize, PaintSetup},
    {kResourceLightSize, kResourceLightSize, [](ResourceCanvas& c) { PaintLight(c, RESOURCE_UNLIT); }},
    {kResourceLightSize, kResourceLightSize, [](ResourceCanvas& c) { PaintLight(c, RESOURCE_LIME); }},
    {kResourceLightSize, kResourceLightSize, [](ResourceCanvas& c) { PaintLight(c, RESOURCE_BRIGHT_RED); }},
    {kResourceCapsWidth, kResourceCapsHeight, [](ResourceCanvas& c) { PaintCaps(c, false); }},
    {kResourceCapsWidth, kResourceCapsHeight, [](ResourceCanvas& c) { PaintCaps(c, true); }},
};

ResourceCanvas canvases[RESOURCE_BITMAP_COUNT];
HostIndexedBitmap bitmaps[RESOURCE_BITMAP_COUNT];
bool built = false;

}  // namespace

void ResourceBuildBitmaps() {
  if (built) return;
  for (int i = 0; i < RESOURCE_BITMAP_COUNT; ++i) {
    const Picture& picture = kPictures[i];
    canvases[i] = ResourceNewCanvas(picture.width, picture.height);
    picture.paint(canvases[i]);
    bitmaps[i] = {canvases[i].pixels.data(), picture.width, picture.width, picture.height, ResourceGetColors()};
  }
  built = true;
}

const HostIndexedBitmap& ResourceGetBitmap(ResourceBitmapId id) {
  ResourceBuildBitmaps();
  return bitmaps[id];
}
