// The headless host's drawing: the canvas's image and device context, with a record of every
// blit, a palette display on request, and a colour dialog that answers from a script.
#include <cstring>
#include <deque>
#include <vector>

#include "host/canvas/canvas.h"
#include "host/draw.h"
#include "host/headless/headless.h"
#include "host/headless/headless_parts.h"
#include "host/headless/headless_window.h"
#include "host/window.h"

namespace {

// The Host functions pass pixels to the canvas and otherwise read or write the file-level state
// below, which the Headless functions set beforehand and read back afterwards. A blit also updates
// the text screen, so that text painted over by an image no longer counts as shown. The palette
// calls change no pixels: the system palette is handed out and the realized one stored. This state
// lasts until HeadlessResetDrawing, so a scripted answer left unused waits for the next colour
// dialog.
constexpr int kMaxPalette = 256;

std::vector<HeadlessBlit> blits;

HostDisplayInfo display = {false, 0, 0, 32};
HostPaletteEntry systemPalette[kMaxPalette];
HostPaletteEntry realized[kMaxPalette];
int realizedCount = 0;

struct ColorAnswer {
  bool chosen;
  uint32_t color;
};
std::deque<ColorAnswer> colorAnswers;
uint32_t colorDialogStart = 0;

// The bits per pixel of a palette display: as few as hold its colours, at most 8.
constexpr int kMaxPaletteBits = 8;
// 2 colours or fewer give 1 bit, 16 give 4, 17 give 5, and anything above 128 gives 8.
int PaletteBits(int paletteSize) {
  int bits = 1;
  while (bits < kMaxPaletteBits && (1 << bits) < paletteSize) ++bits;
  return bits;
}

}  // namespace

void HostBlitIndexed(HostDC, int x, int y, int width, int height, const HostIndexedBitmap& source, int sourceX,
                     int sourceY) {
  // The text screen uses drawing coordinates, so the erased rectangle leaves out the viewport
  // origin, while the recorded blit has it added: x 10 with origin 5 is recorded as 15.
  HeadlessEraseText({x, y, x + width, y + height});
  int originX = 0, originY = 0;
  CanvasGetViewportOrigin(&originX, &originY);
  blits.push_back({x + originX, y + originY, width, height});
  CanvasBlitIndexed(x, y, width, height, source, sourceX, sourceY);
}

void HostFlush() {}

const uint32_t* HeadlessGetWindowImage() { return CanvasGetPixels(); }

int HeadlessGetWindowImageWidth() { return CanvasGetWidth(); }

int HeadlessGetWindowImageHeight() { return CanvasGetHeight(); }

const std::vector<HeadlessBlit>& HeadlessGetBlits() { return blits; }

void HeadlessClearBlits() { blits.clear(); }

void HeadlessSetPaletteDisplay(bool enable, int paletteSize, int reservedColors, const HostPaletteEntry* system) {
  // Only the copy is limited to the table; the display info reports paletteSize as given.
  int copied = paletteSize < 0 ? 0 : paletteSize > kMaxPalette ? kMaxPalette : paletteSize;
  display = enable ? HostDisplayInfo{true, paletteSize, reservedColors, PaletteBits(paletteSize)}
                   : HostDisplayInfo{false, 0, 0, 32};
  // Clearing first leaves zeros, not an earlier display's colours, in the entries that `system`
  // does not fill.
  std::memset(systemPalette, 0, sizeof systemPalette);
  if (enable && system) std::memcpy(systemPalette, system, sizeof(HostPaletteEntry) * size_t(copied));
}

void HostGetDisplayInfo(HostDisplayInfo* info) { *info = display; }

void HostGetSystemPalette(HostPaletteEntry* entries, int count) {
  std::memcpy(entries, systemPalette, sizeof(HostPaletteEntry) * size_t(count < kMaxPalette ? count : kMaxPalette));
}

void HostRealizePalette(HostDC, const HostPaletteEntry* entries, int count) {
  realizedCount = count < kMaxPalette ? count : kMaxPalette;
  std::memcpy(realized, entries, sizeof(HostPaletteEntry) * size_t(realizedCount));
}

// Entries from `count` on may still hold colours of an earlier, longer palette.
const HostPaletteEntry* HeadlessGetRealizedPalette(int* count) {
  *count = realizedCount;
  return realized;
}

void HeadlessScriptColorAnswer(bool chosen, uint32_t color) { colorAnswers.push_back({chosen, color}); }

uint32_t HeadlessGetColorDialogStart() { return colorDialogStart; }

bool HostChooseColor(uint32_t* color, uint32_t[16]) {
  // Recorded before the answer is looked up, so a cancelled dialog leaves its start colour too.
  colorDialogStart = *color;
  if (colorAnswers.empty()) return false;  // an unscripted dialog is cancelled
  ColorAnswer answer = colorAnswers.front();
  colorAnswers.pop_front();
  if (answer.chosen) *color = answer.color;
  return answer.chosen;
}

void HeadlessResetDrawing() {
  CanvasReset();
  blits.clear();
  HeadlessSetPaletteDisplay(false);
  std::memset(realized, 0, sizeof realized);
  realizedCount = 0;
  colorAnswers.clear();
  colorDialogStart = 0;
}
