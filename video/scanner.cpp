#include "video/scanner.h"

#include <algorithm>

#include "video/video.h"

namespace {

constexpr uint32_t kExtraHorizontalState = 0x00;  // the state before $40 that makes a line 65 long
constexpr uint32_t kFirstHorizontalState = 0x40;
constexpr uint32_t kFirstVisibleState = 0x58;
constexpr uint32_t kFirstVisibleCount = 0x100;  // the vertical count of frame line 0
constexpr uint32_t kLinesBeforeWrap = 256;      // after $1FF the count goes on at $0FA
constexpr uint32_t kCountAfterWrap = 0x0FA;
constexpr uint32_t kSumConstant = 0x0D;         // 1101, the adder's fixed input

constexpr uint32_t kBitV2 = 0x20;  // of the vertical count: VA VB VC V0 V1 V2 V3 V4 V5 from bit 0
constexpr uint32_t kBitV4 = 0x80;

constexpr uint16_t kTextPage1 = 0x0400;
constexpr uint16_t kTextPage2 = 0x0800;
constexpr uint16_t kHiResPage1 = 0x2000;
constexpr uint16_t kHiResPage2 = 0x4000;
constexpr uint16_t kBlankingA12 = 0x1000;  // the ][+'s hi-res address during horizontal blanking

uint32_t HorizontalCount(uint32_t cycle) {
  return cycle == 0 ? kExtraHorizontalState : kFirstHorizontalState + cycle - 1;
}

uint32_t VerticalCount(uint32_t line) {
  return line < kLinesBeforeWrap ? kFirstVisibleCount + line : kCountAfterWrap + (line - kLinesBeforeWrap);
}

}  // namespace

uint16_t VideoScannerAddress(uint32_t frameCycle, uint32_t videoMode, bool apple2e) {
  frameCycle %= kScannerCyclesPerFrame;
  uint32_t h = HorizontalCount(frameCycle % kScannerCyclesPerLine);
  uint32_t v = VerticalCount(frameCycle / kScannerCyclesPerLine);
  uint32_t sum = (kSumConstant + ((h >> 3) & 7) + 5 * ((v >> 6) & 3)) & 0x0F;  // V4 V3 V4 V3 is 5 × V4 V3
  uint16_t low = uint16_t(((v >> 3) & 7) << 7 | sum << 3 | (h & 7));
  bool page2 = (videoMode & VF_PAGE2) && !(videoMode & VF_80STORE);
  bool mixedText = (videoMode & VF_MIXED) && (v & kBitV4) && (v & kBitV2);
  bool hires = !(videoMode & VF_TEXT) && !mixedText && (videoMode & VF_HIRES);
  if (!hires) return uint16_t((page2 ? kTextPage2 : kTextPage1) | low);
  uint16_t address = uint16_t((page2 ? kHiResPage2 : kHiResPage1) | (v & 7) << 10 | low);
  if (!apple2e && h < kFirstVisibleState) address |= kBlankingA12;
  return address;
}

void VideoScannerMarkLines(uint8_t* lines, uint64_t from, uint64_t to, uint8_t value) {
  if (to <= from) return;
  if (to - from >= kScannerCyclesPerFrame) {
    std::fill(lines, lines + kScannerVisibleLines, value);
    return;
  }
  uint32_t frameCycle = VideoScannerFrameCycle(from);
  uint32_t line = (frameCycle + kScannerCyclesPerLine - kScannerFirstVisibleCycle) / kScannerCyclesPerLine;
  // The first fetch after `from`; a frame is a whole number of lines, so it may be the next frame's line 0.
  uint64_t fetch = from - frameCycle + line * kScannerCyclesPerLine + kScannerFirstVisibleCycle;
  for (line %= kScannerLinesPerFrame; fetch <= to; fetch += kScannerCyclesPerLine) {
    if (line < kScannerVisibleLines) lines[line] = value;
    line = (line + 1) % kScannerLinesPerFrame;
  }
}

bool VideoScannerInVerticalBlank(uint32_t frameCycle) {
  return (frameCycle % kScannerCyclesPerFrame) / kScannerCyclesPerLine >= kScannerVisibleLines;
}
