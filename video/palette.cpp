#include "video/palette.h"

#include <algorithm>
#include <iterator>

#include "video/display.h"
#include "video/logo.h"
#include "video/video.h"

uint32_t monochromeColor = 0xFFFFFF;

namespace {

constexpr int kTableSize = kColorTableSize;
constexpr int kMaxPaletteSize = kColorTableSize;
constexpr uint32_t kWhite = 0xFFFFFF;

struct Rgb {
  uint8_t red, green, blue;
};

// The colours the machine needs that the system's reserved colours lack; entry 16, the
// monochrome colour, follows them.
constexpr int kMachineFirst = COLOR_DEEP_RED;
constexpr int kMachineCount = 7;  // entries 10..16
constexpr Rgb kMachineColors[kMachineCount - 1] = {
    //  red  green  blue
    {208, 0, 48},     // 10 deep red
    {96, 160, 255},   // 11 light blue
    {128, 80, 0},     // 12 brown
    {255, 128, 0},    // 13 orange
    {255, 144, 128},  // 14 pink
    {64, 255, 144},   // 15 aqua
};

// The system's 20 reserved colours as a display without a palette shows them: ten at each end.
constexpr int kReservedHalf = 10;
constexpr int kUpperReservedFirst = kTableSize - kReservedHalf;  // 246
constexpr Rgb kReservedColors[2 * kReservedHalf] = {
    //  red  green  blue         index
    {0, 0, 0},        // 0
    {128, 0, 0},      // 1
    {0, 128, 0},      // 2
    {128, 128, 0},    // 3
    {0, 0, 128},      // 4
    {128, 0, 128},    // 5
    {0, 128, 128},    // 6
    {192, 192, 192},  // 7
    {192, 220, 192},  // 8
    {166, 202, 240},  // 9
    {255, 251, 240},  // 246
    {160, 160, 164},  // 247
    {128, 128, 128},  // 248
    {255, 0, 0},      // 249
    {0, 255, 0},      // 250
    {255, 255, 0},    // 251
    {0, 0, 255},      // 252
    {255, 0, 255},    // 253
    {0, 255, 255},    // 254
    {255, 255, 255},  // 255
};

// The levels of the colour cube that fills the logical palette where the logo has no colour.
constexpr int kCubeLevels = 6;
constexpr uint8_t kCubeLevel[kCubeLevels] = {32, 64, 96, 160, 192, 224};

Rgb FromColorValue(uint32_t color) { return {uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16)}; }

uint32_t ToColorValue(const HostRgbQuad& quad) {
  return uint32_t(quad.red) | uint32_t(quad.green) << 8 | uint32_t(quad.blue) << 16;
}

void SetTableEntry(int index, Rgb color) {
  VideoGetDisplay().colorTable[index] = {color.blue, color.green, color.red, 0};
}

void SetMachineColors() {
  for (int i = 0; i < kMachineCount - 1; ++i) SetTableEntry(kMachineFirst + i, kMachineColors[i]);
  SetTableEntry(COLOR_MONOCHROME, FromColorValue(monochromeColor));
}

void SetReservedColors() {
  for (int i = 0; i < kReservedHalf; ++i) {
    SetTableEntry(i, kReservedColors[i]);
    SetTableEntry(kUpperReservedFirst + i, kReservedColors[kReservedHalf + i]);
  }
}

// Colour n of the cube, red changing fastest; n wraps past the cube's 216 colours.
HostPaletteEntry CubeColor(int n) {
  return {kCubeLevel[n % kCubeLevels], kCubeLevel[n / kCubeLevels % kCubeLevels],
          kCubeLevel[n / (kCubeLevels * kCubeLevels) % kCubeLevels], kPaletteNoCollapse};
}

bool IsUsableLogoColor(const HostRgbQuad& c) { return c.red && c.green && c.blue; }

// The logical palette: the system's colours at both ends, the machine's colours after the low
// ones, then the logo's colours, with cube colours wherever the logo has none to give.
void MakeLogicalPalette(int size, int reserved) {
  HostRgbQuad logoColors[kMaxPaletteSize] = {};
  if (VideoGetLogo()) {
    HostRgbQuad fileColors[kMaxPaletteSize];
    int count = std::min(VideoGetLogoColors(fileColors), size);
    std::copy(fileColors, fileColors + count, logoColors);
  }

  VideoDisplay& d = VideoGetDisplay();
  HostGetSystemPalette(d.logicalPalette, size);
  int half = std::clamp(reserved / 2, 0, size / 2);
  int cubeIndex = 0;
  for (int i = 0; i < size; ++i) {
    HostPaletteEntry& entry = d.logicalPalette[i];
    int inner = i - half;  // position among the entries between the system's colours
    if (i < half || i >= size - half) {
      entry.flags = 0;
    } else if (inner < kMachineCount) {
      const HostRgbQuad& c = d.colorTable[kMachineFirst + inner];
      entry = {c.red, c.green, c.blue, kPaletteNoCollapse};
    } else if (const HostRgbQuad& c = logoColors[inner - kMachineCount]; IsUsableLogoColor(c)) {
      entry = {c.red, c.green, c.blue, kPaletteNoCollapse};
    } else {
      entry = CubeColor(cubeIndex++);
    }
  }
  d.logicalPaletteCount = size;
}

void CopyPaletteToTable() {
  VideoDisplay& d = VideoGetDisplay();
  for (int i = 0; i < d.logicalPaletteCount; ++i) {
    const HostPaletteEntry& entry = d.logicalPalette[i];
    d.colorTable[i] = {entry.blue, entry.green, entry.red, 0};
  }
}

}  // namespace

void VideoBuildPalette() {
  VideoDestroyPalette();
  SetMachineColors();

  HostDisplayInfo display = {};
  HostGetDisplayInfo(&display);
  // A palette too large for the colour table, or an empty one, is no palette to share.
  if (display.hasPalette && display.paletteSize >= 1 && display.paletteSize <= kMaxPaletteSize) {
    MakeLogicalPalette(display.paletteSize, display.reservedColors);
    CopyPaletteToTable();
  } else {
    SetReservedColors();
  }
}

void VideoRealizePalette(HostDC dc) {
  VideoDisplay& d = VideoGetDisplay();
  if (d.logicalPaletteCount) HostRealizePalette(dc, d.logicalPalette, d.logicalPaletteCount);
}

void VideoSetMonochromeColor(uint32_t color) {
  monochromeColor = color;
  VideoBuildPalette();
  VideoBuildTiles();
}

void VideoInitializeCustomColors() {
  VideoDisplay& d = VideoGetDisplay();
  for (int k = 0; k < kCustomColorCount; ++k) d.customColors[k] = ToColorValue(d.colorTable[k + 1]);
}

void VideoDestroyPalette() { VideoGetDisplay().logicalPaletteCount = 0; }

const HostRgbQuad* VideoGetColorTable() { return VideoGetDisplay().colorTable; }

// ---- For tests ---------------------------------------------------------------------------

void VideoResetPaletteState() {
  VideoDisplay& d = VideoGetDisplay();
  std::fill(std::begin(d.colorTable), std::end(d.colorTable), HostRgbQuad{});
  monochromeColor = kWhite;
  std::fill(std::begin(d.customColors), std::end(d.customColors), 0u);
  std::fill(std::begin(d.logicalPalette), std::end(d.logicalPalette), HostPaletteEntry{});
  d.logicalPaletteCount = 0;
}
