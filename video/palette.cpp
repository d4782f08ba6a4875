#include "video/palette.h"

#include <algorithm>
#include <iterator>

#include "video/display.h"
#include "video/logo.h"
#include "video/television.h"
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

// ---- The television's colours and the scan lines' ----------------------------------------

// The television's colour for colour number n (bit p: phase p of the colour cycle lit among
// the 4 dots it looks at). Its brightness is the share of the phases lit. Its colour is made
// of the differences between phases half a cycle apart, phase 0 against phase 2 and phase 1
// against phase 3, each along its own axis of the colour plane, the axes a quarter turn apart:
// the red, green and blue of a colour-difference signal of gain 85 at hues 95° and 5°. So a
// colour and the one of the other phases add up to white, and the two patterns of alternate
// phases (5 and 10) are the same grey.
constexpr int kBrightnessPerPhase = 64;
constexpr int kPhase0Axis[3] = {97, -46, -15};  // red, green, blue
constexpr int kPhase1Axis[3] = {8, -38, 172};
constexpr int kCyclePhases = 4;

Rgb TelevisionColor(int n) {
  auto lit = [n](int phase) { return (n >> phase) & 1; };
  int brightness = 0;
  for (int phase = 0; phase < kCyclePhases; ++phase) brightness += kBrightnessPerPhase * lit(phase);
  auto channel = [&](int i) {
    int level = brightness + (lit(0) - lit(2)) * kPhase0Axis[i] + (lit(1) - lit(3)) * kPhase1Axis[i];
    return uint8_t(std::clamp(level, 0, 255));
  };
  return {channel(0), channel(1), channel(2)};
}

// The colours a cell can draw, whose darker forms follow the television's colours: the
// atlas's (its lo-res colours hold the hi-res and double hi-res ones) and the television's.
constexpr uint8_t kAtlasColors[] = {
    COLOR_BLACK, COLOR_DARK_GREEN, COLOR_DARK_BLUE, COLOR_LIGHT_GRAY, COLOR_DEEP_RED, COLOR_LIGHT_BLUE,
    COLOR_BROWN, COLOR_ORANGE,     COLOR_PINK,      COLOR_AQUA,       COLOR_MONOCHROME, COLOR_DARK_GRAY,
    COLOR_GREEN, COLOR_YELLOW,     COLOR_BLUE,      COLOR_MAGENTA,    COLOR_WHITE,
};
constexpr int kAtlasColorCount = int(sizeof kAtlasColors);
constexpr int kScanLineColorCount = kAtlasColorCount + kTelevisionColorCount;
constexpr int kScanLineShade = 160;  // of 256: a darker row's brightness
// The machine's colours in the logical palette when the television's and the darker ones follow.
constexpr int kAllMachineCount = COLOR_SCAN_LINE + kScanLineColorCount - kMachineFirst;

bool UsesTelevisionColors() { return VideoIsTelevision() || scanLines; }

void SetTelevisionColors() {
  for (int n = 0; n < kTelevisionColorCount; ++n) SetTableEntry(COLOR_TELEVISION + n, TelevisionColor(n));
}

// The colour whose darker form is the k-th of the scan lines' colours.
uint8_t ScanLineSource(int k) {
  return k < kAtlasColorCount ? kAtlasColors[k] : uint8_t(COLOR_TELEVISION + k - kAtlasColorCount);
}

// From the table's colours as they stand, the logical palette's included where there is one.
void SetScanLineColors() {
  VideoDisplay& d = VideoGetDisplay();
  for (int i = 0; i < kColorTableSize; ++i) d.scanLineColor[i] = uint8_t(i);
  for (int k = 0; k < kScanLineColorCount; ++k) {
    int dark = COLOR_SCAN_LINE + k;
    const HostRgbQuad& c = d.colorTable[ScanLineSource(k)];
    auto shade = [](uint8_t level) { return uint8_t(level * kScanLineShade / 256); };
    SetTableEntry(dark, {shade(c.red), shade(c.green), shade(c.blue)});
    d.scanLineColor[ScanLineSource(k)] = uint8_t(dark);
    if (dark < d.logicalPaletteCount) {
      const HostRgbQuad& e = d.colorTable[dark];
      d.logicalPalette[dark] = {e.red, e.green, e.blue, kPaletteNoCollapse};
    }
  }
}

// Colour n of the cube, red changing fastest; n wraps past the cube's 216 colours.
HostPaletteEntry CubeColor(int n) {
  return {kCubeLevel[n % kCubeLevels], kCubeLevel[n / kCubeLevels % kCubeLevels],
          kCubeLevel[n / (kCubeLevels * kCubeLevels) % kCubeLevels], kPaletteNoCollapse};
}

bool IsUsableLogoColor(const HostRgbQuad& c) { return c.red && c.green && c.blue; }

// The logical palette: the system's colours at both ends, the machine's `machineCount` colours
// after the low ones, then the logo's colours, with cube colours wherever the logo has none to give.
void MakeLogicalPalette(int size, int reserved, int machineCount) {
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
    } else if (inner < machineCount) {
      const HostRgbQuad& c = d.colorTable[kMachineFirst + inner];
      entry = {c.red, c.green, c.blue, kPaletteNoCollapse};
    } else if (const HostRgbQuad& c = logoColors[inner - machineCount]; IsUsableLogoColor(c)) {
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
  bool television = UsesTelevisionColors();
  if (television) SetTelevisionColors();

  HostDisplayInfo display = {};
  HostGetDisplayInfo(&display);
  // A palette too large for the colour table, or an empty one, is no palette to share.
  if (display.hasPalette && display.paletteSize >= 1 && display.paletteSize <= kMaxPaletteSize) {
    MakeLogicalPalette(display.paletteSize, display.reservedColors, television ? kAllMachineCount : kMachineCount);
    CopyPaletteToTable();
  } else {
    SetReservedColors();
  }
  if (television) SetScanLineColors();  // from the system's colours as well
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
