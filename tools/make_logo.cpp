// make_logo: draws the program's logo picture and writes it as "VINTRA.BMP", a 560 × 384
// 8-bit indexed bitmap: a night sky over a glowing grid floor, a striped setting sun on the
// horizon, and the name "Vintra" in the machine's own character set, enlarged.
//
//   make_logo OUTPUT.BMP
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "video/charset40.h"

namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 384;
constexpr int kColors = 256;
constexpr int kHorizon = 240;  // the first row of the floor

struct Rgb {
  int red, green, blue;
};

// The palette: one run of entries per part of the picture, each a gradient.
struct Ramp {
  int first, count;
  Rgb from, to;
};
constexpr Ramp kSky = {1, 96, {8, 4, 36}, {214, 82, 170}};          // top to horizon
constexpr Ramp kFloor = {97, 32, {44, 12, 78}, {8, 3, 24}};         // horizon to bottom
constexpr Ramp kGrid = {129, 32, {110, 36, 150}, {246, 120, 255}};  // far to near
constexpr Ramp kSun = {161, 40, {255, 232, 112}, {255, 64, 140}};   // top to bottom
constexpr Ramp kTitleRamp = {201, 16, {255, 255, 255}, {120, 214, 255}};  // top to bottom
constexpr Ramp kStars = {217, 4, {110, 100, 160}, {255, 255, 255}};  // dim to bright
constexpr uint8_t kTitleShadow = 221;
constexpr Rgb kTitleShadowColor = {24, 8, 56};
constexpr Rgb kSkyBend = {60, 22, 128};  // the sky's gradient bends here, at mid height

// The sun: a half disc resting on the horizon, cut by bands of sky that widen downwards.
constexpr int kSunX = 280;
constexpr int kSunRadius = 112;
struct Band {
  int top, height;
};
constexpr Band kSunBands[] = {{176, 2}, {190, 3}, {204, 4}, {218, 5}, {231, 6}};

// The floor's grid: lines across at depths that close up towards the horizon, and lines
// running to the vanishing point on the horizon above the sun's centre.
constexpr int kGridRows = 9;
constexpr int kGridSpacing = 64;  // between the running lines, at the bottom row
constexpr int kGridRunningLines = 10;  // on each side of the centre line
constexpr int kGridFarGap = 7;         // rows below the horizon without running lines

// The name, in the character set's dots scaled up, with a shadow to its lower right.
constexpr const char* kName = "Vintra";
constexpr int kDotScale = 9;
constexpr int kDotColumns = 7;
constexpr int kDotRows = 8;
constexpr int kTitleTop = 34;
constexpr int kShadowOffset = 5;
constexpr int kCellPixels = 16;  // a glyph's cell in the character set picture
constexpr int kDotPixels = 2;    // each dot is 2 × 2 pixels there
constexpr uint8_t kNormalHighBit = 0x80;  // codes $A0-$FF: the normal characters

constexpr int kStarCount = 70;

int Mix(int a, int b, int step, int steps) { return steps ? a + (b - a) * step / steps : a; }

Rgb MixRgb(const Rgb& a, const Rgb& b, int step, int steps) {
  return {Mix(a.red, b.red, step, steps), Mix(a.green, b.green, step, steps), Mix(a.blue, b.blue, step, steps)};
}

void FillRamp(std::vector<Rgb>& palette, const Ramp& ramp) {
  for (int i = 0; i < ramp.count; ++i) palette[size_t(ramp.first + i)] = MixRgb(ramp.from, ramp.to, i, ramp.count - 1);
}

std::vector<Rgb> MakePalette() {
  std::vector<Rgb> palette(kColors, Rgb{0, 0, 0});
  // The sky bends through a deep violet at mid height, so that it darkens quickly upwards.
  Ramp upper = {kSky.first, kSky.count / 2, kSky.from, kSkyBend};
  Ramp lower = {kSky.first + kSky.count / 2, kSky.count - kSky.count / 2, kSkyBend, kSky.to};
  FillRamp(palette, upper);
  FillRamp(palette, lower);
  for (const Ramp& ramp : {kFloor, kGrid, kSun, kTitleRamp, kStars}) FillRamp(palette, ramp);
  palette[kTitleShadow] = kTitleShadowColor;
  return palette;
}

// The entry of a ramp for `position` of `range`.
uint8_t RampEntry(const Ramp& ramp, int position, int range) {
  int step = range > 1 ? position * (ramp.count - 1) / (range - 1) : 0;
  return uint8_t(ramp.first + step);
}

using Picture = std::vector<uint8_t>;

uint8_t& At(Picture& picture, int x, int y) { return picture[size_t(y) * kWidth + size_t(x)]; }

bool Inside(int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }

void DrawSky(Picture& picture) {
  for (int y = 0; y < kHorizon; ++y)
    for (int x = 0; x < kWidth; ++x) At(picture, x, y) = RampEntry(kSky, y, kHorizon);
}

// A fixed pseudo-random sequence, so that every build draws the same stars.
uint32_t NextRandom(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

void DrawStars(Picture& picture) {
  uint32_t state = 0x5EED;
  for (int i = 0; i < kStarCount; ++i) {
    int x = int(NextRandom(state) % kWidth);
    int y = int(NextRandom(state) % (kHorizon - kSunRadius));
    uint8_t brightness = uint8_t(kStars.first + NextRandom(state) % kStars.count);
    // stars thin out towards the glow of the horizon
    if (NextRandom(state) % kHorizon < uint32_t(y)) continue;
    At(picture, x, y) = brightness;
  }
}

bool InSunBand(int y) {
  for (const Band& band : kSunBands)
    if (y >= band.top && y < band.top + band.height) return true;
  return false;
}

void DrawSun(Picture& picture) {
  for (int y = kHorizon - kSunRadius; y < kHorizon; ++y) {
    if (InSunBand(y)) continue;
    int dy = kHorizon - y;
    for (int x = kSunX - kSunRadius; x <= kSunX + kSunRadius; ++x) {
      int dx = x - kSunX;
      if (dx * dx + dy * dy > kSunRadius * kSunRadius) continue;
      At(picture, x, y) = RampEntry(kSun, y - (kHorizon - kSunRadius), kSunRadius);
    }
  }
}

void DrawFloor(Picture& picture) {
  const int depth = kHeight - kHorizon;
  for (int y = kHorizon; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) At(picture, x, y) = RampEntry(kFloor, y - kHorizon, depth);
  auto gridColor = [&](int y) { return RampEntry(kGrid, y - kHorizon, depth); };
  // lines across: the horizon itself, then rows spaced as the squares of their number
  for (int row = 0; row <= kGridRows; ++row) {
    int y = kHorizon + (depth - 1) * row * row / (kGridRows * kGridRows);
    for (int x = 0; x < kWidth; ++x) At(picture, x, y) = gridColor(y);
  }
  // running lines, two pixels wide near the viewer; they stop short of the horizon, where
  // they would run together
  for (int line = -kGridRunningLines; line <= kGridRunningLines; ++line) {
    for (int y = kHorizon + kGridFarGap; y < kHeight; ++y) {
      int x = kSunX + line * kGridSpacing * (y - kHorizon) / (depth - 1);
      int width = y - kHorizon > depth / 2 ? 2 : 1;
      for (int w = 0; w < width; ++w)
        if (Inside(x + w, y)) At(picture, x + w, y) = gridColor(y);
    }
  }
}

bool IsLit(const std::vector<uint8_t>& charset, char character, int dotX, int dotY) {
  int code = uint8_t(character) | kNormalHighBit;
  int x = (code & 15) * kCellPixels + dotX * kDotPixels;
  int y = (code >> 4) * kCellPixels + dotY * kDotPixels;
  return charset[size_t(y) * kCharsetWidth + size_t(x)] != 0;
}

// Every lit dot of the name as a kDotScale square at (left, top) + its place, in `color`, or
// (color 0) in the title's gradient.
void DrawName(Picture& picture, const std::vector<uint8_t>& charset, int left, int top, uint8_t color) {
  const int length = int(std::char_traits<char>::length(kName));
  const int height = kDotRows * kDotScale;
  for (int i = 0; i < length; ++i)
    for (int dotY = 0; dotY < kDotRows; ++dotY)
      for (int dotX = 0; dotX < kDotColumns; ++dotX) {
        if (!IsLit(charset, kName[i], dotX, dotY)) continue;
        int x0 = left + (i * kDotColumns + dotX) * kDotScale, y0 = top + dotY * kDotScale;
        for (int y = y0; y < y0 + kDotScale; ++y)
          for (int x = x0; x < x0 + kDotScale; ++x)
            if (Inside(x, y)) At(picture, x, y) = color ? color : RampEntry(kTitleRamp, y - top, height);
      }
}

void DrawTitle(Picture& picture) {
  std::vector<uint8_t> charset(size_t(kCharsetWidth) * kCharsetHeight);
  ResourceDrawCharset40(charset.data());
  const int width = int(std::char_traits<char>::length(kName)) * kDotColumns * kDotScale;
  const int left = (kWidth - width) / 2;
  DrawName(picture, charset, left + kShadowOffset, kTitleTop + kShadowOffset, kTitleShadow);
  DrawName(picture, charset, left, kTitleTop, 0);
}

void Put16(std::string& out, uint32_t value) {
  out += char(value & 0xFF);
  out += char(value >> 8 & 0xFF);
}

void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// The picture as a bottom-up 8-bit BMP file with its 256-entry colour table.
std::string BmpFile(const Picture& picture, const std::vector<Rgb>& palette) {
  constexpr uint32_t kFileHeader = 14, kInfoHeader = 40, kTableSize = kColors * 4;
  constexpr uint32_t kPixelsAt = kFileHeader + kInfoHeader + kTableSize;
  constexpr uint32_t kPixelBytes = kWidth * kHeight;  // rows of 560 bytes need no padding
  static_assert(kWidth % 4 == 0);
  std::string out = "BM";
  Put32(out, kPixelsAt + kPixelBytes);
  Put32(out, 0);
  Put32(out, kPixelsAt);
  Put32(out, kInfoHeader);
  Put32(out, kWidth);
  Put32(out, kHeight);  // positive: bottom row first
  Put16(out, 1);        // planes
  Put16(out, 8);        // bits per pixel
  Put32(out, 0);        // uncompressed
  Put32(out, kPixelBytes);
  Put32(out, 2835);  // 72 dots per inch, both ways
  Put32(out, 2835);
  Put32(out, kColors);
  Put32(out, 0);
  for (const Rgb& c : palette) {
    out += char(c.blue);
    out += char(c.green);
    out += char(c.red);
    out += char(0);
  }
  for (int y = kHeight - 1; y >= 0; --y)
    out.append(reinterpret_cast<const char*>(picture.data()) + size_t(y) * kWidth, kWidth);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_logo OUTPUT.BMP\n");
    return 2;
  }
  Picture picture(size_t(kWidth) * kHeight, 0);
  DrawSky(picture);
  DrawStars(picture);
  DrawSun(picture);
  DrawFloor(picture);
  DrawTitle(picture);
  std::string file = BmpFile(picture, MakePalette());
  std::ofstream out(argv[1], std::ios::binary);
  out.write(file.data(), std::streamsize(file.size()));
  if (!out) {
    std::fprintf(stderr, "make_logo: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
