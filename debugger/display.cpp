// The debugger's screen: fixed text cells drawn opaquely, straight into the frame's screen area.
#include "debugger/display.h"

#include <cstdio>
#include <string>

#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "debugger/disassembler.h"
#include "frame/frame.h"
#include "host/draw.h"
#include "machine/machine.h"
#include "memory/memory.h"

namespace {

// ---- Colours -----------------------------------------------------------------------------

enum ColorIndex {
  // The values are row numbers in DebuggerColorTable, so a new colour needs its row at the same
  // position there, and kColorCount must stay last because it sizes the table.
  COLOR_CODE_BACKGROUND = 0,  // also the text of the pc line
  COLOR_CODE_TEXT = 1,        // also the background of the pc line
  COLOR_CODE_BREAKPOINT = 2,
  COLOR_PANEL_BACKGROUND = 3,
  COLOR_PANEL_VALUE = 4,      // also flags that are set
  COLOR_PANEL_LABEL = 5,      // also flags that are clear, disabled breakpoints
  COLOR_BREAKPOINT_ENABLED = 6,
  COLOR_COMMAND_TEXT = 7,
  kColorCount
};

constexpr int kColorSchemes = 2;
// The two schemes side by side: colorScheme 0 (colour) and 1 (monochrome), by colour index.
const HostColor DebuggerColorTable[kColorCount][kColorSchemes] = {
    //  colour                      monochrome
    {HostRgb(0x00, 0x00, 0x80), HostRgb(0x00, 0x00, 0x00)},  // 0 code background
    {HostRgb(0xC0, 0xC0, 0xC0), HostRgb(0xC0, 0xC0, 0xC0)},  // 1 code text
    {HostRgb(0xFF, 0xFF, 0x00), HostRgb(0xFF, 0xFF, 0xFF)},  // 2 code on a breakpoint
    {HostRgb(0x00, 0x80, 0x80), HostRgb(0x00, 0x00, 0x00)},  // 3 panel background
    {HostRgb(0x80, 0x00, 0x00), HostRgb(0xC0, 0xC0, 0xC0)},  // 4 panel values
    {HostRgb(0x00, 0x00, 0x80), HostRgb(0x80, 0x80, 0x80)},  // 5 panel labels
    {HostRgb(0xFF, 0xFF, 0x00), HostRgb(0xFF, 0xFF, 0xFF)},  // 6 enabled breakpoints
    {HostRgb(0xFF, 0xFF, 0xFF), HostRgb(0xFF, 0xFF, 0xFF)},  // 7 command-line text
};
constexpr HostColor kCommandBackground = HostRgb(0x00, 0x00, 0x00);

// Any nonzero colorScheme selects the monochrome column, so the index stays inside the two-column
// table whatever the variable holds.
HostColor Color(ColorIndex index) { return DebuggerColorTable[index][colorScheme == 0 ? 0 : 1]; }

// ---- Layout ------------------------------------------------------------------------------

constexpr int kLineHeight = 16;
// 19 lines of 16 pixels make 304, which is kPanelsBottom; changing the line count or height means
// moving the command lines too.
constexpr int kCodeLines = 19;
constexpr int kCodeLeft = 0;
constexpr int kCodeTextX = 12;
constexpr int kPanelLeft = 342;  // the code window ends here
constexpr int kScreenRight = 560;
constexpr int kPanelsBottom = 304;  // the command lines begin here

constexpr int kLabelLeft = 356;  // stack, operand addresses, registers: label then value
constexpr int kValueLeft = 396;
constexpr int kColumnRight = 456;
constexpr int kStackLines = 9;
constexpr int kPointerLine = 10;
constexpr int kEffectiveLine = 11;
constexpr int kRegistersLine = 13;
constexpr int kFlagsLine = 18;
constexpr int kFlagWidth = 9;
constexpr char kFlagLetters[] = "NVRBDIZC";  // bit 7 down to bit 0

constexpr int kSideLeft = 456;  // breakpoints, watches, memory
constexpr int kWatchValueLeft = 520;
constexpr int kBreakpointsLine = 0;
constexpr int kWatchesLine = 7;
constexpr int kMemoryLine = 14;
constexpr int kMemoryRows = 4;
constexpr int kMemoryBytesPerRow = 4;

constexpr int kCommandBottomY = 368;  // line 0; each older line one text line higher
constexpr int kPromptX = 1;
constexpr int kPromptRight = 12;
constexpr int kCommandTextX = 12;

constexpr uint16_t kStackTop = 0x01FF;
constexpr uint16_t kIoFirst = 0xC000;
constexpr uint16_t kIoLast = 0xC0FF;

constexpr char kFontFace[] = "Courier New";
constexpr int kFontHeight = 15;
constexpr int kFontWeight = 500;

// Holds kNoFont while no font exists; DebuggerCreateFont relies on that value to decide whether to
// make one.
HostFont font = kNoFont;

// ---- Drawing a cell ----------------------------------------------------------------------

int LineY(int line) { return line * kLineHeight; }

// Fills the cell from `left` to `right` on text line `line` and draws `text` at x = textX.
void DrawCell(HostDC dc, int line, int left, int right, int textX, const std::string& text, HostColor foreground,
              HostColor background) {
  // The rectangle covers the whole cell and not just the text, so an empty or shorter string also
  // wipes what the cell showed before.
  HostRect cell = {left, LineY(line), right, LineY(line) + kLineHeight};
  HostSetTextColor(dc, foreground);
  HostSetBackgroundColor(dc, background);
  HostTextOut(dc, textX, cell.top, &cell, text.c_str(), int(text.size()));
}

void DrawPanelCell(HostDC dc, int line, int left, int right, const std::string& text, ColorIndex color) {
  DrawCell(dc, line, left, right, left, text, Color(color), Color(COLOR_PANEL_BACKGROUND));
}

// A label and its value on one line of the column beside the code window.
void DrawLabelled(HostDC dc, int line, const std::string& label, const std::string& value) {
  DrawPanelCell(dc, line, kLabelLeft, kValueLeft, label, COLOR_PANEL_LABEL);
  DrawPanelCell(dc, line, kValueLeft, kColumnRight, value, COLOR_PANEL_VALUE);
}

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

// The mask keeps the result at four digits even when a caller's sum runs past $FFFF.
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

bool IsIoAddress(uint32_t address) { return address >= kIoFirst && address <= kIoLast; }

// Indexes the memory image directly instead of running a CPU read, so drawing a byte does not step
// the machine.
uint8_t ReadByte(uint16_t address) { return Memory().image[address]; }

// Low byte first, as the 6502 stores words; at $FFFF the high byte comes from $0000.
uint16_t ReadWord(uint16_t address) { return uint16_t(ReadByte(address) | ReadByte(uint16_t(address + 1)) << 8); }

// ---- The parts of the screen -------------------------------------------------------------

void DrawBackgrounds(HostDC dc) {
  // Covers the gaps that no cell repaints, such as the strip from x = 342 to 356. The command
  // lines need no fill here, since their cells span the full width.
  HostFillRect(dc, {kCodeLeft, 0, kPanelLeft, kPanelsBottom}, Color(COLOR_CODE_BACKGROUND));
  HostFillRect(dc, {kPanelLeft, 0, kScreenRight, kPanelsBottom}, Color(COLOR_PANEL_BACKGROUND));
}

void DrawCode(HostDC dc, int line, uint16_t address, const std::string& text) {
  // Operand addresses are tested only on the pc line, because DebuggerCheckBreakpoint takes them
  // from the instruction at pc, whatever address it is given.
  bool breakpoint = breakpointsShown && DebuggerCheckBreakpoint(address, address == Cpu().registers.pc);
  HostColor foreground = Color(breakpoint ? COLOR_CODE_BREAKPOINT : COLOR_CODE_TEXT);
  HostColor background = Color(COLOR_CODE_BACKGROUND);
  if (address == Cpu().registers.pc) {  // the pc line is shown inverted
    foreground = Color(COLOR_CODE_BACKGROUND);
    background = Color(breakpoint ? COLOR_CODE_BREAKPOINT : COLOR_CODE_TEXT);
  }
  DrawCell(dc, line, kCodeLeft, kPanelLeft, kCodeTextX, text, foreground, background);
}

void DrawCodeWindow() {
  uint16_t address = codeTop;
  // Each line starts where the previous instruction ended: with codeTop at $0300 and lengths 3 and
  // 2, the next lines show $0303 and $0305. The cast wraps the listing from $FFFF to $0000.
  for (int line = 0; line < kCodeLines; ++line) address = uint16_t(address + DebuggerDrawCodeLine(line, address));
}

void DrawStack(HostDC dc) {
  for (int line = 0; line < kStackLines; ++line) {
    uint32_t address = uint32_t(Cpu().registers.sp) + 1 + uint32_t(line);
    if (address > kStackTop)
      DrawLabelled(dc, line, "", "");
    else
      DrawLabelled(dc, line, Hex4(address), Hex2(ReadByte(uint16_t(address))));
  }
}

// The test for negative values comes first: -1 means that the instruction has no such address, and
// it must not reach the unsigned cast.
bool Displayable(int32_t address) { return address >= 0 && !IsIoAddress(uint32_t(address)); }

// The pointer line shows the 16-bit word stored at the pointer, the effective line the single byte
// at the target. An indirect JMP fills only the first, because a jump reports no effective
// address.
void DrawOperandAddresses(HostDC dc) {
  int32_t pointer = -1, effective = -1;
  DebuggerGetOperandAddresses(&pointer, &effective);
  if (Displayable(pointer))
    DrawLabelled(dc, kPointerLine, Hex4(uint32_t(pointer)), Hex4(ReadWord(uint16_t(pointer))));
  else
    DrawLabelled(dc, kPointerLine, "", "");
  if (Displayable(effective))
    DrawLabelled(dc, kEffectiveLine, Hex4(uint32_t(effective)), Hex2(ReadByte(uint16_t(effective))));
  else
    DrawLabelled(dc, kEffectiveLine, "", "");
}

void DrawRegisters(HostDC dc) {
  const CpuRegistersType& r = Cpu().registers;
  DrawLabelled(dc, kRegistersLine + 0, "A", Hex2(r.a));
  DrawLabelled(dc, kRegistersLine + 1, "X", Hex2(r.x));
  DrawLabelled(dc, kRegistersLine + 2, "Y", Hex2(r.y));
  DrawLabelled(dc, kRegistersLine + 3, "PC", Hex4(r.pc));
  DrawLabelled(dc, kRegistersLine + 4, "SP", Hex4(r.sp));
}

void DrawFlags(HostDC dc) {
  for (int k = 0; k < 8; ++k) {
    // k counts from the left while bits count from the right: k = 0 tests bit 7 (N) and k = 7
    // tests bit 0 (C).
    bool set = (Cpu().registers.ps >> (7 - k)) & 1;
    int left = kLabelLeft + k * kFlagWidth;
    DrawPanelCell(dc, kFlagsLine, left, left + kFlagWidth, std::string(1, kFlagLetters[k]),
                  set ? COLOR_PANEL_VALUE : COLOR_PANEL_LABEL);
  }
}

void DrawBreakpoints(HostDC dc) {
  DrawPanelCell(dc, kBreakpointsLine, kSideLeft, kScreenRight, "Breakpoints", COLOR_PANEL_LABEL);
  for (int slot = 0; slot < kDebuggerBreakpoints; ++slot) {
    const DebuggerBreakpoint& breakpoint = DebuggerBreakpoints[slot];
    std::string text;
    // A free slot keeps its text empty but is still drawn, so that a cleared breakpoint disappears
    // from the panel.
    if (breakpoint.length != 0) {
      char range[24];
      std::snprintf(range, sizeof range, "%d: %04X", slot + 1, breakpoint.start);
      text = range;
      // The end shown is inclusive: start $0300 with length $10 reads 0300-030F. A single address
      // gets no range.
      if (breakpoint.length > 1) text += "-" + Hex4(uint32_t(breakpoint.start) + breakpoint.length - 1);
    }
    bool enabled = breakpoint.length != 0 && breakpoint.enabled;
    DrawPanelCell(dc, kBreakpointsLine + 1 + slot, kSideLeft, kScreenRight, text,
                  enabled ? COLOR_BREAKPOINT_ENABLED : COLOR_PANEL_LABEL);
  }
}

void DrawWatches(HostDC dc) {
  DrawPanelCell(dc, kWatchesLine, kSideLeft, kScreenRight, "Watches", COLOR_PANEL_LABEL);
  for (int watch = 0; watch < kDebuggerWatches; ++watch) {
    int line = kWatchesLine + 1 + watch;
    std::string label, value;
    // Free watches hold -1, and both their cells are drawn empty to remove an earlier entry.
    if (DebuggerWatches[watch] >= 0) {
      char text[24];
      std::snprintf(text, sizeof text, "%d: %04X", watch + 1, unsigned(DebuggerWatches[watch]) & 0xFFFF);
      label = text;
      value = Hex2(ReadByte(uint16_t(DebuggerWatches[watch])));
    }
    DrawPanelCell(dc, line, kSideLeft, kWatchValueLeft, label, COLOR_PANEL_LABEL);
    DrawPanelCell(dc, line, kWatchValueLeft, kScreenRight, value, COLOR_PANEL_VALUE);
  }
}

void DrawMemory(HostDC dc) {
  // Without a debugMemory selection the panel falls back to the memory image, which the watches
  // and the stack read directly.
  const uint8_t* memory = debugMemory ? debugMemory : Memory().image;
  DrawPanelCell(dc, kMemoryLine, kSideLeft, kScreenRight, "Mem at " + Hex4(memoryDumpAddress), COLOR_PANEL_LABEL);
  uint16_t address = memoryDumpAddress;
  for (int row = 0; row < kMemoryRows; ++row) {
    std::string text;
    // The address runs on across the rows, 16 bytes in all, and wraps after $FFFF. "IO " is as
    // wide as two digits and a space, so the columns stay aligned.
    for (int i = 0; i < kMemoryBytesPerRow; ++i, address = uint16_t(address + 1))
      text += IsIoAddress(address) ? "IO " : Hex2(memory[address]) + " ";
    DrawPanelCell(dc, kMemoryLine + 1 + row, kSideLeft, kScreenRight, text, COLOR_PANEL_VALUE);
  }
}

// The font goes into the device context at every draw: what else uses the frame's context
// cannot take it away.
HostDC BeginDrawing() {
  HostDC dc = FrameGetScreenDC();
  HostSelectFont(dc, font);
  return dc;
}

}  // namespace

// Redraws everything from the current state. The backgrounds must come first, as they would
// otherwise cover the cells.
void DebuggerDisplay(bool full) {
  HostDC dc = BeginDrawing();
  // A hidden panel is simply skipped below, so its old text stays on screen until a draw with full
  // set.
  if (full) DrawBackgrounds(dc);
  DrawCodeWindow();
  DrawStack(dc);
  DrawOperandAddresses(dc);
  DrawRegisters(dc);
  DrawFlags(dc);
  if (breakpointsShown) DrawBreakpoints(dc);
  if (watchesShown) DrawWatches(dc);
  if (memoryDumpShown) DrawMemory(dc);
  for (int line = kDebuggerCommandLines - 1; line >= 0; --line) DebuggerDrawCommandLine(line);
  HostFlush();
}

void DebuggerDrawCommandLine(int line) {
  if (line < 0 || line >= kDebuggerCommandLines) return;
  HostDC dc = BeginDrawing();
  const char* text = DebuggerCommandLines[line];
  int row = (kCommandBottomY - kLineHeight * line) / kLineHeight;
  HostColor color = Color(COLOR_COMMAND_TEXT);
  if (text[0] == ' ') {  // history entries such as the banner carry no prompt
    // The leading space is only a marker: it is dropped, and the text starts at the left edge
    // instead of after the prompt.
    DrawCell(dc, row, 0, kScreenRight, 0, text + 1, color, kCommandBackground);
  } else {
    DrawCell(dc, row, 0, kPromptRight, kPromptX, ">", color, kCommandBackground);
    DrawCell(dc, row, kPromptRight, kScreenRight, kCommandTextX, text, color, kCommandBackground);
  }
  HostFlush();
}

// Returns the instruction's length so that DrawCodeWindow can find the next line's address. Unlike
// DebuggerDrawCommandLine it does not flush, which is left to the caller.
int DebuggerDrawCodeLine(int line, uint16_t address) {
  int length = 1;
  std::string text = DebuggerFormatInstruction(address, &length);
  DrawCode(BeginDrawing(), line, address, text);
  return length;
}

void DebuggerCreateFont() {
  // Repeated calls keep the existing font, so initializing again does not create a second one.
  if (font == kNoFont) font = HostCreateFont(kFontFace, kFontHeight, kFontWeight, HOST_CHARSET_OEM);
}

void DebuggerDeleteFont() {
  HostDeleteFont(font);
  // Resetting the handle lets a later DebuggerCreateFont make a new font and keeps BeginDrawing
  // from selecting the deleted one.
  font = kNoFont;
}
