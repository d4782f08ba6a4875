// The headless host's fonts, text and fills: the canvas draws them, and every text is recorded
// and what the screen shows is kept as text.
#include <map>
#include <string>
#include <vector>

#include "host/canvas/canvas.h"
#include "host/draw.h"
#include "host/headless/headless.h"
#include "host/headless/headless_parts.h"
#include "host/headless/headless_window.h"

namespace {

// A character of the text screen, keyed by the x of its centre.
struct ScreenCharacter {
  int column;
  char32_t code;
};

// Holds each text drawn, in order, even if it was clipped away or painted over since.
std::vector<HeadlessText> drawnText;
// One map for each line, ordered by centre, so that a span can be erased by its bounds and a line
// read from left to right. A character drawn at the same centre replaces the older one.
std::map<int, ScreenCharacter> textScreen[kHeadlessTextLines];

// Encodes codes up to 0xFFFF in one to three bytes: 0xE9 becomes 0xC3 0xA9.
std::string Utf8(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
  return out;
}

// Puts a drawn character into the text screen when its centre lies inside the run's clip.
void RecordCharacter(const CanvasTextRun& run, const CanvasPlacedCharacter& character, int y) {
  const HostRect& clip = run.clip;
  // The centre alone decides: a character cut by the clip still counts as shown while its centre
  // is inside.
  int centreX = character.x + character.width / 2, centreY = y + run.height / 2;
  if (centreX < clip.left || centreX >= clip.right || centreY < clip.top || centreY >= clip.bottom) return;
  if (centreX < 0 || centreY < 0 || centreX >= kHeadlessTextWidth) return;
  int line = centreY / kHeadlessTextLineHeight;
  if (line >= kHeadlessTextLines) return;
  // With columns 8 wide, a character at x 16 of width 8 has centre 20 and column 2. Without a
  // column width the column is 0, and HeadlessGetTextScreen sets such characters side by side.
  int column = run.columnWidth > 0 ? centreX / run.columnWidth : 0;
  textScreen[line][centreX] = {column, character.code};
}

}  // namespace

void HostTextOut(HostDC, int x, int y, const HostRect* cell, const char* text, int length) {
  CanvasTextRun run;
  CanvasTextOut(x, y, cell, text, length, &run);
  drawnText.push_back({x, y, cell != nullptr, cell ? *cell : HostRect{},
                       std::string(text, size_t(length > 0 ? length : 0)), run.foreground, run.background});
  // Opaque text wipes its background first; done after the loop, this would erase the run's own
  // characters.
  if (run.opaque) HeadlessEraseText(run.clip);
  for (const CanvasPlacedCharacter& character : run.characters) RecordCharacter(run, character, y);
}

void HostFillRect(HostDC, const HostRect& rect, HostColor color) {
  HeadlessEraseText(rect);
  CanvasFillRect(rect, color);
}

void HeadlessEraseText(const HostRect& rect) {
  for (int line = 0; line < kHeadlessTextLines; ++line) {
    // A line goes only when its middle is inside the rectangle, so one that touches just its edge
    // leaves the text.
    int centreY = line * kHeadlessTextLineHeight + kHeadlessTextLineHeight / 2;
    if (centreY < rect.top || centreY >= rect.bottom) continue;
    auto& characters = textScreen[line];
    // The left edge is included and the right one not; `rect.left` must not exceed `rect.right`,
    // or the range would be reversed.
    characters.erase(characters.lower_bound(rect.left), characters.lower_bound(rect.right));
  }
}

const std::vector<HeadlessText>& HeadlessGetDrawnText() { return drawnText; }

void HeadlessClearDrawnText() { drawnText.clear(); }

std::vector<std::string> HeadlessGetTextScreen() {
  std::vector<std::string> lines;
  for (const auto& characters : textScreen) {
    std::string line;
    int next = 0;  // the column the next character may take
    for (const auto& [centre, character] : characters) {
      // A column already taken moves the character right: columns 0, 0 and 5 land at 0, 1 and 5,
      // with three spaces before the last.
      int column = character.column > next ? character.column : next;
      line.append(size_t(column - next), ' ');
      line += Utf8(character.code);
      next = column + 1;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Blank lines are kept as empty strings, so an index in the result is the line's number on
    // screen.
    lines.push_back(line);
  }
  return lines;
}

void HeadlessSetFontDirectory(const std::string& folder) { CanvasSetFontDirectory(folder); }

void HeadlessResetText() {
  drawnText.clear();
  for (auto& characters : textScreen) characters.clear();
}
