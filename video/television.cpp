#include "video/television.h"

#include <array>
#include <cstring>

#include "video/display.h"
#include "video/palette.h"

bool televisionColor = false;

namespace {

constexpr int kCellDots = 14;
constexpr uint32_t kCellDotMask = (1u << kCellDots) - 1;
constexpr int kByteDots = 7;
constexpr uint8_t kDotBits = 0x7F;  // bits 0-6 of a byte, its dots
constexpr uint8_t kDelayBit = 0x80;
constexpr int kLastDot = 6;
constexpr int kCycleDots = 4;
constexpr int kWindowDots = 4;
constexpr uint32_t kWindowMask = (1u << kWindowDots) - 1;
constexpr int kLoResTopLines = 4;       // lines 0-3 show the low nibble, 4-7 the high one
constexpr uint32_t kLoResRepeat = 0x11111;  // a nibble's pattern repeated over 20 dots
constexpr int kGlyphPixels = 2;             // a glyph's dot is 2 × 2 pixels in the character set

// Each bit of a 7-bit value as two dots.
constexpr std::array<uint16_t, 128> kDoubled = [] {
  std::array<uint16_t, 128> doubled = {};
  for (int v = 0; v < 128; ++v)
    for (int k = 0; k < kByteDots; ++k)
      if ((v >> k) & 1) doubled[size_t(v)] |= uint16_t(3u << (2 * k));
  return doubled;
}();

// The colour number at a dot of `phase` whose window holds `window` (bit w: the dot w − 1
// places after it): every lit dot of the window lights its own phase.
constexpr std::array<std::array<uint8_t, 16>, kCycleDots> kColorNumbers = [] {
  std::array<std::array<uint8_t, 16>, kCycleDots> numbers = {};
  for (int phase = 0; phase < kCycleDots; ++phase)
    for (int window = 0; window < 16; ++window)
      for (int w = 0; w < kWindowDots; ++w)
        if ((window >> w) & 1)
          numbers[size_t(phase)][size_t(window)] |= uint8_t(1 << ((phase - 1 + w + kCycleDots) % kCycleDots));
  return numbers;
}();

// True when a byte of the cell's line, or of its neighbours on the line, differs from the
// shadow: the television's window reaches into both neighbours.
bool Differs(const uint8_t* now, const uint8_t* drawn, int column, uint32_t o) {
  uint32_t first = column > 0 ? o - 1 : o;
  uint32_t last = column < kTextColumns - 1 ? o + 1 : o;
  return std::memcmp(now + first, drawn + first, last - first + 1) != 0;
}

const VideoRegions& Regions() { return VideoGetDisplay().regions; }
const VideoShadow& Shadow() { return VideoGetDisplay().shadow; }

uint32_t GlyphLine(uint8_t code, int line) {
  const VideoDisplay& d = VideoGetDisplay();
  int set = int(d.charsetRow) / kCharsetCellSize * kCharsetGlyphsPerRow;  // the alternate set's first glyph, or 0
  return d.glyphLines[set + code][line];
}

// ---- What each mode sends: the dots of a cell's line (bit k: dot 14 × column + k) ---------
// At(offset, line) is the line's byte offset in its regions; phase is where the mode's dots lie
// in the colour cycle, against their place on the line.

struct Text40 {
  static constexpr int kPhase = 0;
  static uint32_t At(int offset, int) { return uint32_t(offset); }
  static bool Changed(int column, uint32_t o) { return Differs(Regions().mainText, Shadow().mainText, column, o); }
  static uint32_t Dots(int, uint32_t o, int line) { return kDoubled[GlyphLine(Regions().mainText[o], line)]; }
};

struct Text80 {
  static constexpr int kPhase = 1;
  static uint32_t At(int offset, int) { return uint32_t(offset); }
  static bool Changed(int column, uint32_t o) {
    return Differs(Regions().mainText, Shadow().mainText, column, o) ||
           Differs(Regions().auxText, Shadow().auxText, column, o);
  }
  static uint32_t Dots(int, uint32_t o, int line) {
    return GlyphLine(Regions().auxText[o], line) | GlyphLine(Regions().mainText[o], line) << kByteDots;
  }
};

struct LoRes {
  static constexpr int kPhase = 0;
  static uint32_t At(int offset, int) { return uint32_t(offset); }
  static bool Changed(int column, uint32_t o) { return Differs(Regions().mainText, Shadow().mainText, column, o); }
  static uint32_t Dots(int column, uint32_t o, int line) {
    uint8_t b = Regions().mainText[o];
    uint32_t pattern = line < kLoResTopLines ? b & 15u : uint32_t(b >> 4);
    return (pattern * kLoResRepeat >> (kCellDots * column % kCycleDots)) & kCellDotMask;
  }
};

struct HiRes {
  static constexpr int kPhase = 0;
  static uint32_t At(int offset, int line) { return uint32_t(offset) + uint32_t(line) * kHiResLineStep; }
  static bool Changed(int column, uint32_t o) { return Differs(Regions().mainHiRes, Shadow().mainHiRes, column, o); }
  static uint32_t Dots(int column, uint32_t o, int) {
    const uint8_t* memory = Regions().mainHiRes;
    uint8_t v = memory[o];
    uint32_t dots = kDoubled[v & kDotBits];
    if (!(v & kDelayBit)) return dots;
    uint32_t held = column > 0 ? (memory[o - 1] >> kLastDot) & 1u : 0u;
    return ((dots << 1) | held) & kCellDotMask;
  }
};

struct DoubleHiRes {
  static constexpr int kPhase = 1;
  static uint32_t At(int offset, int line) { return HiRes::At(offset, line); }
  static bool Changed(int column, uint32_t o) {
    return Differs(Regions().mainHiRes, Shadow().mainHiRes, column, o) ||
           Differs(Regions().auxHiRes, Shadow().auxHiRes, column, o);
  }
  static uint32_t Dots(int, uint32_t o, int) {
    return (Regions().auxHiRes[o] & kDotBits) | uint32_t(Regions().mainHiRes[o] & kDotBits) << kByteDots;
  }
};

// ---- Drawing -----------------------------------------------------------------------------

// Draws a line's 14 dots, both of its pixel rows, from `dots`: bit j is dot 14 × column − 1 + j.
// In colour each pixel is the colour number of its window; without, its own dot, white or black.
template <bool kColor>
void DrawLine(uint32_t dots, int firstPhase, int x, int y) {
  VideoDisplay& d = VideoGetDisplay();
  uint8_t* row = d.rowTable[y] + x;
  for (int k = 0; k < kCellDots; ++k) {
    if constexpr (kColor) {
      const auto& numbers = kColorNumbers[size_t((firstPhase + k) % kCycleDots)];
      row[k] = uint8_t(COLOR_TELEVISION + numbers[(dots >> k) & kWindowMask]);
    } else {
      row[k] = ((dots >> (k + 1)) & 1) ? COLOR_WHITE : COLOR_BLACK;
    }
  }
  std::memcpy(d.rowTable[y + 1] + x, row, kCellDots);
}

// The cell routine of a mode: each line whose dots, or its neighbours', changed is decoded
// from the cell's own dots, the last dot of the cell before and the first two of the next.
template <typename Mode, bool kColor>
bool UpdateCell(int column, int, int x, int y, int offset) {
  const VideoDisplay& d = VideoGetDisplay();
  int firstPhase = (kCellDots * column + Mode::kPhase) % kCycleDots;
  bool drew = false;
  for (int line = 0; line < kCellLines; ++line) {
    uint32_t o = Mode::At(offset, line);
    if (!d.redrawAll && !Mode::Changed(column, o)) continue;
    uint32_t before = column > 0 ? Mode::Dots(column - 1, o - 1, line) : 0;
    uint32_t after = column < kTextColumns - 1 ? Mode::Dots(column + 1, o + 1, line) : 0;
    uint32_t dots = before >> (kCellDots - 1) | Mode::Dots(column, o, line) << 1 | after << (kCellDots + 1);
    DrawLine<kColor>(dots, firstPhase, x, y + 2 * line);
    drew = true;
  }
  return drew;
}

}  // namespace

const VideoCellRoutines kTelevisionRoutines = {
    UpdateCell<Text40, false>, UpdateCell<Text80, false>, UpdateCell<Text40, true>,     UpdateCell<Text80, true>,
    UpdateCell<LoRes, true>,   UpdateCell<HiRes, true>,   UpdateCell<DoubleHiRes, true>,
};

void VideoBuildGlyphLines() {
  VideoDisplay& d = VideoGetDisplay();
  for (int glyph = 0; glyph < kCharsetGlyphCount; ++glyph) {
    int top = kCharsetCellSize * (glyph / kCharsetGlyphsPerRow);
    int left = kCharsetCellSize * (glyph % kCharsetGlyphsPerRow);
    for (int line = 0; line < kCellLines; ++line) {
      uint8_t dots = 0;
      for (int k = 0; k < kByteDots; ++k)
        if (d.charsetPixels[top + kGlyphPixels * line][left + kGlyphPixels * k]) dots |= uint8_t(1 << k);
      d.glyphLines[glyph][line] = dots;
    }
  }
}
