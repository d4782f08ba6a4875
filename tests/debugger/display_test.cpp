// The debugger's screen, checked from the text the headless host recorded (position, text,
// colours) and from its window image; and the host's own text drawing underneath it.
//
// The golden picture of the whole screen lives in tests/fixtures/debugger. To look at it or
// renew it after a deliberate change:
//   VINTRA_WRITE_GOLDEN=1 build/tests/test_debugger --gtest_filter='DebuggerScreenGolden*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "debugger/display.h"
#include "frame/frame.h"
#include "host/draw.h"
#include "host/headless/headless.h"
#include "host/keys.h"
#include "host/png.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kLine = 16;
// Several tests write addresses derived from this one as literals ("BPM 300", 0x0302), so moving
// the program means changing those too.
constexpr uint16_t kProgram = 0x0300;

// The colours as the screen's description gives them.
constexpr HostColor kNavy = HostRgb(0x00, 0x00, 0x80);
constexpr HostColor kSilver = HostRgb(0xC0, 0xC0, 0xC0);
constexpr HostColor kYellow = HostRgb(0xFF, 0xFF, 0x00);
constexpr HostColor kTeal = HostRgb(0x00, 0x80, 0x80);
constexpr HostColor kMaroon = HostRgb(0x80, 0x00, 0x00);
constexpr HostColor kBlack = HostRgb(0x00, 0x00, 0x00);
constexpr HostColor kGrey = HostRgb(0x80, 0x80, 0x80);
constexpr HostColor kWhite = HostRgb(0xFF, 0xFF, 0xFF);

// A window image pixel (0x00RRGGBB) of a colour.
uint32_t Pixel(HostColor color) { return (color & 0xFF) << 16 | (color & 0xFF00) | (color >> 16 & 0xFF); }

// A pixel of the screen area of the window image, (0, 0) at its top-left corner.
uint32_t WindowPixel(int x, int y) {
  // The image is one flat array, row after row, so the row is multiplied by the full window width
  // before the column is added. Nothing checks the bounds; x and y must stay within the screen
  // area.
  return HeadlessGetWindowImage()[(kFrameScreenY + y) * kHeadlessWindowWidth + kFrameScreenX + x];
}

// Names a parameterised case after its `name`.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  // GoogleTest requires these names to be unique within a suite and made only of letters, digits
  // and underscores.
  return info.param.name;
}

// LDA #$00 / STA $0400 / BRK
const std::vector<uint8_t> kSmallProgram = {0xA9, 0x00, 0x8D, 0x00, 0x04, 0x00};

// Starts a machine with a small program in memory and lets each test drive the debugger through
// its entry points. A test sets registers and memory first, calls Begin(), types commands, then
// looks up what was drawn with Cell() or CodeLine(), or reads pixels with WindowPixel().
class DebuggerDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the machine starts, so that whatever reads the variable from then on finds the
    // test's own folder.
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    TestStartMachine(folder, MACHINE_APPLE2E);
    // These are globals and outlive a test; without the reset, a value left by one test would
    // reach the next in the same process.
    colorScheme = 0;
    memoryDumpShown = false;
    screenShown = false;
    const char* history[kDebuggerCommandLines] = {"", " ", " Vintra for Linux", " ", " "};
    for (int line = 0; line < kDebuggerCommandLines; ++line) std::strcpy(DebuggerCommandLines[line], history[line]);
    DebuggerInitialize();
    TestPoke(kProgram, kSmallProgram);
    // Default state: pc on the first instruction, an empty stack, and only the R and B bits set in
    // ps (0x30).
    Cpu().registers.pc = kProgram;
    Cpu().registers.sp = 0x01FF;
    Cpu().registers.ps = 0x30;
  }
  // GoogleTest runs this even after a failed ASSERT, so a test may stop early without leaving its
  // machine behind for the next one.
  void TearDown() override {
    DebuggerDestroy();
    FrameReleaseScreenDC();
    MemoryDestroy();
  }

  void Begin() {
    // Cleared first, so that later lookups see only what the debugger drew since it was entered.
    HeadlessClearDrawnText();
    DebuggerBegin();
  }

  // Types a command line and Enter, as the frame hands them over.
  static void Type(const std::string& line) {
    // Characters and keys arrive by separate routes: the text goes through DebuggerProcessChar,
    // while Enter is a key code for DebuggerProcessKey.
    for (char c : line) DebuggerProcessChar(c);
    DebuggerProcessKey(VK_RETURN);
  }

  // The text last drawn into the cell whose left edge is `left` on text line `line`.
  static std::optional<HeadlessText> Cell(int left, int line) {
    // The record is a log that keeps overdrawn text, so it is searched from the newest entry back.
    // A cell that was blanked still yields an entry, with empty text; nullopt means no text was
    // drawn at that position since the last clear.
    const std::vector<HeadlessText>& drawn = HeadlessGetDrawnText();
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
      if (it->hasCell && it->cell.left == left && it->cell.top == line * kLine) return *it;
    return std::nullopt;
  }

  // The code line last drawn for `address`.
  static std::optional<HeadlessText> CodeLine(uint16_t address) {
    // Four hex digits, a space and the terminator take six bytes. The rfind call with position 0
    // tests whether the text starts with this prefix. The cell bounds 0 to 342 keep out command
    // lines, whose text also starts at x 12 but in a cell whose left edge is 12.
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%04X ", address);
    const std::vector<HeadlessText>& drawn = HeadlessGetDrawnText();
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
      if (it->x == 12 && it->cell.left == 0 && it->cell.right == 342 && it->text.rfind(prefix, 0) == 0) return *it;
    return std::nullopt;
  }

  // Expects `text` in `foreground` on `background` in a cell.
  static void ExpectCell(int left, int line, const std::string& text, HostColor foreground, HostColor background) {
    std::optional<HeadlessText> cell = Cell(left, line);
    // Guards the dereferences below. A failed ASSERT leaves only this helper, so the calling test
    // goes on to its next check.
    ASSERT_TRUE(cell) << "nothing drawn at x " << left << ", line " << line;
    EXPECT_EQ(cell->text, text) << "x " << left << ", line " << line;
    EXPECT_EQ(cell->foreground, foreground) << "x " << left << ", line " << line << ": " << text;
    EXPECT_EQ(cell->background, background) << "x " << left << ", line " << line << ": " << text;
  }

  TestFolder folder;
};

// ---- The column beside the code window ---------------------------------------------------

struct StackCase {
  uint16_t sp;
  // Bytes from sp + 1 to $01FF, at most nine: $01F8 leaves 7, while $01F0 leaves 15 and is cut to
  // 9.
  int filledLines;
};

// GoogleTest finds this overload by argument type and uses it to show the parameter in its
// messages, instead of dumping raw bytes.
void PrintTo(const StackCase& c, std::ostream* out) { *out << "sp " << std::hex << c.sp; }

class DebuggerStack : public DebuggerDisplayTest, public ::testing::WithParamInterface<StackCase> {};

TEST_P(DebuggerStack, ShowsTheBytesAboveSpUpToThePageEnd) {
  // Each byte holds the complement of its low address byte, $01F9 holding $06 for example. The
  // values all differ, so a list shifted by one line would be noticed.
  for (unsigned address = 0x01E0; address <= 0x01FF; ++address) TestPoke(uint16_t(address), {uint8_t(~address)});
  Cpu().registers.sp = GetParam().sp;
  Begin();
  for (int line = 0; line < 9; ++line) {
    SCOPED_TRACE(line);
    if (line < GetParam().filledLines) {
      unsigned address = GetParam().sp + 1u + unsigned(line);
      char label[8], value[8];
      std::snprintf(label, sizeof label, "%04X", address);
      std::snprintf(value, sizeof value, "%02X", ~address & 0xFF);
      ExpectCell(356, line, label, kNavy, kTeal);
      ExpectCell(396, line, value, kMaroon, kTeal);
    } else {
      // Unused lines must be drawn with empty text, not skipped: ExpectCell fails if nothing was
      // drawn there, and old contents would otherwise stay visible.
      ExpectCell(356, line, "", kNavy, kTeal);
      ExpectCell(396, line, "", kMaroon, kTeal);
    }
  }
}

// An empty stack, one that fits the nine lines, and one with more bytes than lines.
INSTANTIATE_TEST_SUITE_P(Stack, DebuggerStack,
                         ::testing::Values(StackCase{0x01FF, 0}, StackCase{0x01F8, 7}, StackCase{0x01F0, 9}));

TEST_F(DebuggerDisplayTest, RegistersAndFlagsShowTheirValuesAndBits) {
  Cpu().registers.a = 0x12;
  Cpu().registers.x = 0x34;
  Cpu().registers.y = 0x56;
  Cpu().registers.sp = 0x01F0;
  Cpu().registers.ps = 0xB4;  // N, R, B and I set
  Begin();
  const char* labels[] = {"A", "X", "Y", "PC", "SP"};
  const char* values[] = {"12", "34", "56", "0300", "01F0"};
  for (int i = 0; i < 5; ++i) {
    ExpectCell(356, 13 + i, labels[i], kNavy, kTeal);
    ExpectCell(396, 13 + i, values[i], kMaroon, kTeal);
  }
  const char* letters = "NVRBDIZC";
  // In the order of the letters, bit 7 first: 0xB4 is 1011 0100.
  const bool set[] = {true, false, true, true, false, true, false, false};
  for (int k = 0; k < 8; ++k) {
    // Each flag has its own nine-pixel cell, from 356 for N to 419 for C, and a set flag differs
    // from a clear one only in its text colour.
    ExpectCell(356 + 9 * k, 18, std::string(1, letters[k]), set[k] ? kMaroon : kNavy, kTeal);
    EXPECT_EQ(Cell(356 + 9 * k, 18)->cell.right, 365 + 9 * k);
  }
}

// An empty string expects a cell that was drawn blank, not one that was left undrawn.
struct OperandCase {
  const char* name;
  std::vector<uint8_t> instruction;
  const char* pointer;  // label and value on line 10, "" for blank
  const char* pointerValue;
  const char* effective;  // label and value on line 11
  const char* effectiveValue;
};

void PrintTo(const OperandCase& c, std::ostream* out) { *out << c.name; }

class DebuggerOperands : public DebuggerDisplayTest, public ::testing::WithParamInterface<OperandCase> {};

TEST_P(DebuggerOperands, ShowPointerAndEffectiveAddressWithTheirContents) {
  // Replaces the start of the small program; pc already points here, so this is the instruction
  // whose operand the panel explains.
  TestPoke(kProgram, GetParam().instruction);
  TestPoke(0x00FF, {0x34});
  TestPoke(0x0000, {0x12});  // the pointer at $FF wraps to $00 for its high byte...
  TestPoke(0x0100, {0x99});  // ...while the word shown beside it is the one at $FF-$100
  TestPoke(0x1234, {0x66, 0x77, 0x88});
  TestPoke(0x0800, {0x21, 0x43});
  // Gives the indirect case its index: the pointer at $FF and $00 is $1234, plus 2 is $1236, which
  // holds $88. The other cases are not indexed, so y does not affect them.
  Cpu().registers.y = 2;
  Begin();
  ExpectCell(356, 10, GetParam().pointer, kNavy, kTeal);
  ExpectCell(396, 10, GetParam().pointerValue, kMaroon, kTeal);
  ExpectCell(356, 11, GetParam().effective, kNavy, kTeal);
  ExpectCell(396, 11, GetParam().effectiveValue, kMaroon, kTeal);
}

// The I/O page case stays blank because on an Apple II merely reading an address in $C000-$C0FF
// can switch hardware. The indirect jump shows its pointer $0800 and the word there, $4321, but no
// effective byte.
INSTANTIATE_TEST_SUITE_P(Operands, DebuggerOperands,
                         ::testing::Values(
                             // name             bytes                pointer  word    effective byte
                             OperandCase{"IndirectY", {0xB1, 0xFF}, "00FF", "9934", "1236", "88"},
                             OperandCase{"Absolute", {0xAD, 0x35, 0x12}, "", "", "1235", "77"},
                             OperandCase{"IoPage", {0xAD, 0x30, 0xC0}, "", "", "", ""},
                             OperandCase{"JumpIndirect", {0x6C, 0x00, 0x08}, "0800", "4321", "", ""},
                             OperandCase{"Implied", {0xEA}, "", "", "", ""}),
                         CaseName<OperandCase>);

// ---- The code window ---------------------------------------------------------------------

struct CodeColorCase {
  const char* name;
  uint16_t pc;
  const char* command;
  uint16_t line;  // the address of the code line checked
  HostColor foreground;
  HostColor background;
};

void PrintTo(const CodeColorCase& c, std::ostream* out) { *out << c.name; }

class DebuggerCodeColors : public DebuggerDisplayTest, public ::testing::WithParamInterface<CodeColorCase> {};

TEST_P(DebuggerCodeColors, FollowPcAndBreakpoints) {
  Cpu().registers.pc = GetParam().pc;
  Begin();
  // An empty command is not typed at all, since even a bare Enter would reach the debugger as
  // input.
  if (*GetParam().command) Type(GetParam().command);
  std::optional<HeadlessText> line = CodeLine(GetParam().line);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->foreground, GetParam().foreground) << line->text;
  EXPECT_EQ(line->background, GetParam().background) << line->text;
}

// The line at $0302 is STA $0400, so a breakpoint on $0400 concerns it through its operand. Navy
// on yellow means a breakpoint applies to the pc line; yellow on navy marks one on another line.
INSTANTIATE_TEST_SUITE_P(
    Code, DebuggerCodeColors,
    ::testing::Values(
        // name                   pc      command      line    text     background
        CodeColorCase{"PcLine", 0x0300, "", 0x0300, kNavy, kSilver},
        CodeColorCase{"OtherLine", 0x0300, "", 0x0302, kSilver, kNavy},
        CodeColorCase{"BreakpointAtPc", 0x0300, "BPM 300", 0x0300, kNavy, kYellow},
        CodeColorCase{"BreakpointBelowPc", 0x0300, "BPM 302", 0x0302, kYellow, kNavy},
        // only the pc line counts its operand addresses
        CodeColorCase{"OperandBreakpointAway", 0x0300, "BPM 400", 0x0302, kSilver, kNavy},
        CodeColorCase{"OperandBreakpointAtPc", 0x0302, "BPM 400", 0x0302, kNavy, kYellow}),
    CaseName<CodeColorCase>);

TEST_F(DebuggerDisplayTest, CodeLinesAreClippedToTheCodeWindowFromItsLeftEdge) {
  Begin();
  std::optional<HeadlessText> line = CodeLine(kProgram);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->y, 9 * kLine);  // the pc shows on the tenth line
  EXPECT_EQ(line->cell.left, 0);
  EXPECT_EQ(line->cell.right, 342);
  EXPECT_EQ(line->cell.bottom, 10 * kLine);
  // The text starts at x 12, so x 2 holds no glyph and shows the plain background of the line.
  EXPECT_EQ(WindowPixel(2, 9 * kLine + 1), Pixel(kSilver));  // the inverted line's margin
  EXPECT_EQ(WindowPixel(2, 8 * kLine + 1), Pixel(kNavy));
}

// ---- The panels --------------------------------------------------------------------------

struct BreakpointCase {
  const char* name;
  std::vector<const char*> commands;
  int slot;  // 1-5
  const char* text;
  HostColor color;
};

void PrintTo(const BreakpointCase& c, std::ostream* out) { *out << c.name; }

class DebuggerBreakpointPanel : public DebuggerDisplayTest, public ::testing::WithParamInterface<BreakpointCase> {};

TEST_P(DebuggerBreakpointPanel, ShowsEachSlotsRange) {
  Begin();
  for (const char* command : GetParam().commands) Type(command);
  ExpectCell(456, 0, "Breakpoints", kNavy, kTeal);
  ExpectCell(456, GetParam().slot, GetParam().text, GetParam().color, kTeal);
}

// Addresses and lengths are hexadecimal, and a missing length means one byte: 300L10 covers 16
// bytes, 0300 to 030F. FFF0L40 would run past the top of memory and is cut at FFFF instead of
// wrapping. One BPM may take several ranges, each getting its own slot.
INSTANTIATE_TEST_SUITE_P(Breakpoints, DebuggerBreakpointPanel,
                         ::testing::Values(
                             // name            commands                slot  text            colour
                             BreakpointCase{"Range", {"BPM 300L10"}, 1, "1: 0300-030F", kYellow},
                             BreakpointCase{"OneByte", {"BPM 300"}, 1, "1: 0300", kYellow},
                             BreakpointCase{"ToTheTop", {"BPM FFF0L40"}, 1, "1: FFF0-FFFF", kYellow},
                             BreakpointCase{"Second", {"BPM 300 2000L2"}, 2, "2: 2000-2001", kYellow},
                             BreakpointCase{"Disabled", {"BPM 300 2000L2", "BD 2"}, 2, "2: 2000-2001", kNavy},
                             BreakpointCase{"Cleared", {"BPM 300 2000L2", "BC 1"}, 1, "", kNavy},
                             BreakpointCase{"Free", {"BPM 300"}, 2, "", kNavy}),
                         CaseName<BreakpointCase>);

TEST_F(DebuggerDisplayTest, WatchesShowTheirAddressAndByte) {
  TestPoke(0x2000, {0x5A});
  Begin();
  Type("W 2000");
  ExpectCell(456, 7, "Watches", kNavy, kTeal);
  ExpectCell(456, 8, "1: 2000", kNavy, kTeal);
  ExpectCell(520, 8, "5A", kMaroon, kTeal);
  // The next slot is unused, and both its address and its value cell must be drawn blank.
  ExpectCell(456, 9, "", kNavy, kTeal);
  ExpectCell(520, 9, "", kMaroon, kTeal);
}

struct MemoryCase {
  const char* name;
  const char* command;
  const char* heading;
  // Four rows of four bytes, compared exactly as drawn, including the space after the last byte.
  std::vector<std::string> rows;
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

class DebuggerMemoryPanel : public DebuggerDisplayTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(DebuggerMemoryPanel, ShowsSixteenBytesWithTheIoPageBlanked) {
  // The pokes serve both cases. From $C0F8 the first eight bytes lie in the I/O page and read
  // "IO", and the other eight come from $C100. From $FFF8 the address wraps after $FFFF, so the
  // last eight come from $0000.
  TestPoke(0xC100, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
  TestPoke(0xFFF8, {0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF});
  TestPoke(0x0000, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
  Begin();
  Type(GetParam().command);
  ExpectCell(456, 14, GetParam().heading, kNavy, kTeal);
  for (int row = 0; row < 4; ++row) ExpectCell(456, 15 + row, GetParam().rows[size_t(row)], kMaroon, kTeal);
}

INSTANTIATE_TEST_SUITE_P(Memory, DebuggerMemoryPanel,
                         ::testing::Values(
                             MemoryCase{"IoPage", "D C0F8", "Mem at C0F8",
                                        {"IO IO IO IO ", "IO IO IO IO ", "11 22 33 44 ", "55 66 77 88 "}},
                             MemoryCase{"Wrap", "D FFF8", "Mem at FFF8",
                                        {"F8 F9 FA FB ", "FC FD FE FF ", "01 02 03 04 ", "05 06 07 08 "}}),
                         CaseName<MemoryCase>);

// ---- The command lines and what is drawn when --------------------------------------------

TEST_F(DebuggerDisplayTest, CommandLinesShowAPromptUnlessTheyBeginWithASpace) {
  Begin();
  Type("R A 5");
  ExpectCell(0, 23, ">", kWhite, kBlack);  // the empty input line
  // A prompted line is drawn as two cells, the ">" in 0 to 12 and the text in 12 to 560. A line
  // with a leading space uses a single cell from 0 to 560 and is shown without that space.
  EXPECT_EQ(Cell(0, 23)->x, 1);
  EXPECT_EQ(Cell(0, 23)->cell.right, 12);
  ExpectCell(12, 23, "", kWhite, kBlack);
  ExpectCell(12, 22, "R A 5", kWhite, kBlack);  // history line 1
  EXPECT_EQ(Cell(12, 22)->cell.right, 560);
  ExpectCell(0, 20, "Vintra for Linux", kWhite, kBlack);  // the banner, now line 3
  EXPECT_EQ(Cell(0, 20)->x, 0);
  EXPECT_EQ(Cell(0, 20)->cell.right, 560);
}

// The text lines drawn on since the last clear.
std::set<int> LinesDrawn() {
  // Blank text counts too, because a cell drawn empty is still a redraw. Several texts on one line
  // count once.
  std::set<int> lines;
  for (const HeadlessText& text : HeadlessGetDrawnText()) lines.insert(text.y / kLine);
  return lines;
}

TEST_F(DebuggerDisplayTest, TypingRedrawsOnlyTheInputLine) {
  Begin();
  HeadlessClearDrawnText();
  // Typed in lower case and expected in upper case below.
  DebuggerProcessChar('b');
  EXPECT_EQ(LinesDrawn(), std::set<int>{23});
  ExpectCell(12, 23, "B", kWhite, kBlack);
  HeadlessClearDrawnText();
  DebuggerProcessKey(VK_BACK);
  EXPECT_EQ(LinesDrawn(), std::set<int>{23});
  ExpectCell(12, 23, "", kWhite, kBlack);
}

TEST_F(DebuggerDisplayTest, ACommandWithoutRedrawDrawsTheFiveCommandLines) {
  Begin();
  HeadlessClearDrawnText();
  Type("PROFILE");
  // The extra parentheses keep the preprocessor from splitting the macro's arguments at the commas
  // inside the braces.
  EXPECT_EQ(LinesDrawn(), (std::set<int>{19, 20, 21, 22, 23}));
}

TEST_F(DebuggerDisplayTest, ARedrawingCommandDrawsEverythingButTheBackgrounds) {
  Begin();
  // The mark sits in the gap between the code window, which ends at 342, and the next column at
  // 356. No text cell covers it, so only a background fill could erase it.
  HostFillRect(FrameGetScreenDC(), {345, 300, 350, 304}, HostRgb(1, 2, 3));  // a mark in the panel background
  HeadlessClearDrawnText();
  Type("R A 7");
  EXPECT_EQ(WindowPixel(346, 301), Pixel(HostRgb(1, 2, 3)));
  ExpectCell(396, 13, "07", kMaroon, kTeal);
  ASSERT_TRUE(CodeLine(kProgram));
  EXPECT_EQ(LinesDrawn().size(), 24u);
}

TEST_F(DebuggerDisplayTest, MonoRedrawsEverythingInTheMonochromeColours) {
  Begin();
  // Both points lie in margins without glyphs: x 2 in the code window and x 345 in the gap beside
  // it.
  EXPECT_EQ(WindowPixel(2, 1), Pixel(kNavy));
  EXPECT_EQ(WindowPixel(345, 1), Pixel(kTeal));
  // Set before the switch so that a breakpoint line and a panel entry are there to be checked in
  // monochrome as well.
  Type("BPM 302");
  // Without this, the coloured text drawn earlier would fail the check that every recorded colour
  // belongs to the monochrome set.
  HeadlessClearDrawnText();
  Type("MONO");
  EXPECT_EQ(WindowPixel(2, 1), Pixel(kBlack));  // both backgrounds filled again
  EXPECT_EQ(WindowPixel(345, 1), Pixel(kBlack));
  EXPECT_EQ(LinesDrawn().size(), 24u);
  const std::set<HostColor> monochrome = {kBlack, kSilver, kWhite, kGrey};
  for (const HeadlessText& text : HeadlessGetDrawnText()) {
    EXPECT_TRUE(monochrome.count(text.foreground)) << text.text;
    EXPECT_TRUE(monochrome.count(text.background)) << text.text;
  }
  ExpectCell(356, 13, "A", kGrey, kBlack);
  ExpectCell(396, 13, "00", kSilver, kBlack);
  ExpectCell(456, 1, "1: 0302", kWhite, kBlack);
  std::optional<HeadlessText> pc = CodeLine(kProgram), breakpoint = CodeLine(0x0302);
  ASSERT_TRUE(pc && breakpoint);
  EXPECT_EQ(pc->foreground, kBlack);
  EXPECT_EQ(pc->background, kSilver);
  EXPECT_EQ(breakpoint->foreground, kWhite);
  EXPECT_EQ(breakpoint->background, kBlack);
  Type("COLOR");
  EXPECT_EQ(WindowPixel(345, 1), Pixel(kTeal));
  ExpectCell(356, 13, "A", kNavy, kTeal);
}

// ---- The screen as text ------------------------------------------------------------------

TEST_F(DebuggerDisplayTest, TheTextScreenShowsCodePanelsAndCommandLines) {
  Cpu().registers.a = 0x05;
  Begin();
  Type("BPM 300");
  std::vector<std::string> screen = HeadlessGetTextScreen();
  // An ASSERT, because the lines below index the screen directly.
  ASSERT_EQ(screen.size(), 24u);
  // Columns of 8 pixels, each character in the column of its centre: the code from column 2,
  // the column beside it from 45 (labels) and 50 (values), the side panels from 57.
  EXPECT_EQ(screen[9], "  0300  A900    " + std::string(9, ' ') + " LDA #$00");
  EXPECT_EQ(screen[0].substr(57), "Breakpoints");
  EXPECT_EQ(screen[1].substr(57), "1: 0300");
  // Starts at column 38, before the label, so that the blanks are checked too: seven up to column
  // 45 for "A", then four up to the value in column 50.
  EXPECT_EQ(screen[13].substr(38), "       A    05");
  EXPECT_EQ(screen[16].substr(38), "       PC   0300");
  // The flag cells are nine pixels apart, yet their centres, 360 to 423, still fall into eight
  // successive columns, 45 to 52.
  EXPECT_EQ(screen[18].substr(45), "NVRBDIZC");
  EXPECT_EQ(screen[23], ">");
  EXPECT_EQ(screen[22], "> BPM 300");
  EXPECT_EQ(screen[20], "Vintra for Linux");
}

// ---- The whole screen as a picture -------------------------------------------------------

class DebuggerScreenGolden : public DebuggerDisplayTest {};

TEST_F(DebuggerScreenGolden, MatchesTheFixture) {
  // LDX #$05 / DEX / BNE $0302 (pc, taken: an up arrow) / STA $0400 / BRK
  TestPoke(kProgram, {0xA2, 0x05, 0xCA, 0xD0, 0xFD, 0x8D, 0x00, 0x04, 0x00});
  // The branch at $0303 goes back to $0302: the next instruction is at $0305, and $FD is -3. It is
  // taken because Z is clear in the fixture's ps, which fits x being 4 after one DEX from 5.
  Cpu().registers.pc = 0x0303;
  Cpu().registers.x = 0x04;
  // Leaves four bytes on the stack, $01FC to $01FF, so the picture has both filled and blank stack
  // lines.
  Cpu().registers.sp = 0x01FB;
  Begin();
  Type("BPM 305");
  Type("BPM 2000L10");
  Type("W 400");
  Type("D 300");
  // Draws once more after the last command, so the pixels are read from the state that all four
  // commands left.
  DebuggerDisplay(true);
  std::vector<uint32_t> picture(560 * 384);
  for (int y = 0; y < 384; ++y)
    for (int x = 0; x < 560; ++x) picture[size_t(y * 560 + x)] = WindowPixel(x, y);
  std::string path = std::string(VINTRA_SOURCE_DIR) + "/tests/fixtures/debugger/screen.png";
  // Only the variable's presence counts, so even a value of 0 writes the file. The test then
  // reports itself as skipped, since nothing was compared.
  if (std::getenv("VINTRA_WRITE_GOLDEN")) {
    ASSERT_TRUE(HostWritePng(path.c_str(), 560, 384, picture.data())) << path;
    GTEST_SKIP() << "wrote " << path;
  }
  int width = 0, height = 0;
  std::vector<uint32_t> expected;
  ASSERT_TRUE(HostReadPng(path.c_str(), &width, &height, expected)) << "missing " << path;
  // The size is checked before the comparison, which indexes both pictures with the same i.
  ASSERT_EQ(width, 560);
  ASSERT_EQ(height, 384);
  size_t differing = 0;
  // The match is exact, with no tolerance. Differences are counted so that a failure gives one
  // number, not a message per pixel.
  for (size_t i = 0; i < picture.size(); ++i) differing += picture[i] != expected[i];
  EXPECT_EQ(differing, 0u) << "pixels differ from " << path;
}

// ---- The host's text drawing -------------------------------------------------------------

class HostTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dc = HostGetWindowDC();
    // Moves the drawing origin to the screen area, so that coordinates passed to the host match
    // those of WindowPixel().
    HostSetViewportOrigin(dc, kFrameScreenX, kFrameScreenY);
    // A fill also erases the text screen beneath it, so text left by an earlier test cannot show
    // up here.
    HostFillRect(dc, {0, 0, 560, 384}, kBlack);  // an empty text screen
    HeadlessClearDrawnText();
    font = HostCreateFont("Courier New", 15, 500, HOST_CHARSET_OEM);
    HostSelectFont(dc, font);
    HostSetTextColor(dc, kWhite);
    HostSetBackgroundColor(dc, kNavy);
  }
  void TearDown() override {
    // The font is deselected before it is deleted, so the device context never holds a deleted
    // font.
    HostSelectFont(dc, kNoFont);
    HostDeleteFont(font);
    // Undoes the directory change made by the missing-font test, even if that test fails.
    HeadlessSetFontDirectory("");
    HostSetViewportOrigin(dc, 0, 0);
  }

  void Draw(int x, int line, const std::string& text, const HostRect* cell = nullptr) {
    // A null cell means the text is neither clipped nor given a wider area to fill. The length is
    // passed separately, so an empty string is a valid call.
    HostTextOut(dc, x, line * kLine, cell, text.data(), int(text.size()));
  }

  // How many pixels of each row of a cell differ from the background, top row first.
  static std::vector<int> LitPerRow(const HostRect& cell) {
    // Counts against kNavy, the background colour chosen in SetUp, so the cell must have been
    // drawn with it. Any other colour counts, including the blended edge pixels of a smoothed
    // glyph.
    std::vector<int> lit;
    for (int y = cell.top; y < cell.bottom; ++y) {
      int count = 0;
      for (int x = cell.left; x < cell.right; ++x)
        count += WindowPixel(x, y) != Pixel(kNavy);
      lit.push_back(count);
    }
    return lit;
  }

  HostDC dc = kNoDC;
  HostFont font = kNoFont;
};

TEST_F(HostTextTest, RecordsEveryTextWithPositionCellAndColours) {
  HostRect cell = {0, 16, 342, 32};
  Draw(12, 1, "LDA", &cell);
  // Empty text without a cell changes nothing visible but must still be recorded.
  Draw(40, 2, "");
  const std::vector<HeadlessText>& drawn = HeadlessGetDrawnText();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].x, 12);
  EXPECT_EQ(drawn[0].y, 16);
  EXPECT_TRUE(drawn[0].hasCell);
  EXPECT_EQ(drawn[0].cell.right, 342);
  EXPECT_EQ(drawn[0].text, "LDA");
  EXPECT_EQ(drawn[0].foreground, kWhite);
  EXPECT_EQ(drawn[0].background, kNavy);
  EXPECT_FALSE(drawn[1].hasCell);
  EXPECT_EQ(drawn[1].text, "");
}

TEST_F(HostTextTest, TheTextScreenKeepsWhatTheLatestDrawingLeft) {
  HostRect cell = {0, 16, 342, 32};
  Draw(12, 1, "HELLO", &cell);
  Draw(0, 2, "AB");
  // A character belongs to the 8-pixel column of its centre: the first one at x 12 has its centre
  // at 16, hence column 2 and two leading blanks.
  EXPECT_EQ(HeadlessGetTextScreen()[1], "  HELLO");
  EXPECT_EQ(HeadlessGetTextScreen()[2], "AB");
  Draw(12, 1, "BYE", &cell);  // the cell is filled again: nothing of HELLO stays
  Draw(8, 2, "C");            // without a cell only its own width is covered
  EXPECT_EQ(HeadlessGetTextScreen()[1], "  BYE");
  EXPECT_EQ(HeadlessGetTextScreen()[2], "AC");
  HostFillRect(dc, {0, 16, 560, 32}, kBlack);
  EXPECT_EQ(HeadlessGetTextScreen()[1], "");
}

TEST_F(HostTextTest, TextIsClippedToItsCell) {
  // Paints a strip wider than the cell, so that anything drawn beyond the cell's right edge at 28
  // would change the maroon.
  HostFillRect(dc, {0, 48, 60, 64}, kMaroon);
  HostRect cell = {0, 48, 28, 64};
  Draw(12, 3, "WWWW", &cell);  // W centres at 16, 24, 32, 40
  // Only the centres at 16 and 24 lie left of 28, so two of the four characters remain.
  EXPECT_EQ(HeadlessGetTextScreen()[3], "  WW");
  for (int y = 48; y < 64; ++y) EXPECT_EQ(WindowPixel(30, y), Pixel(kMaroon)) << y;
  EXPECT_EQ(WindowPixel(2, 50), Pixel(kNavy));
  std::vector<int> lit = LitPerRow(cell);
  int total = 0;
  for (int count : lit) total += count;
  // Only requires that something was drawn, as the exact count depends on the font's glyph shapes.
  EXPECT_GT(total, 0);
}

TEST_F(HostTextTest, OemArrowsPointUpAndDown) {
  HostRect up = {0, 64, 20, 80}, down = {0, 80, 20, 96};
  // In the OEM character set the codes 0x18 and 0x19 are arrows, not control characters.
  Draw(0, 4, "\x18", &up);
  Draw(0, 5, "\x19", &down);
  EXPECT_EQ(HeadlessGetTextScreen()[4], "↑");
  EXPECT_EQ(HeadlessGetTextScreen()[5], "↓");
  // The head is the widest part of an arrow: above its middle for up, below for down.
  auto headAboveMiddle = [](const std::vector<int>& lit) {
    // Finds the first, last and widest lit rows; on a tie the upper row wins. The middle is
    // compared in doubled form to avoid halves: with rows 3 to 11 lit and the widest at 5, 10 < 14
    // puts the head above the middle, while a widest row of 9 gives 18 and does not.
    int first = -1, last = -1, widest = -1;
    for (int row = 0; row < int(lit.size()); ++row) {
      if (!lit[size_t(row)]) continue;
      if (first < 0) first = row;
      last = row;
      if (widest < 0 || lit[size_t(row)] > lit[size_t(widest)]) widest = row;
    }
    EXPECT_GE(first, 0) << "nothing drawn";
    return 2 * widest < first + last;
  };
  EXPECT_TRUE(headAboveMiddle(LitPerRow(up)));
  EXPECT_FALSE(headAboveMiddle(LitPerRow(down)));
}

TEST_F(HostTextTest, AFontWithoutItsFileDrawsNoGlyphButStillRecords) {
  TestFolder empty;
  // Set before the font is created, so that the new font is looked up in the empty folder. Its
  // face, size and charset equal the fixture's font, leaving the directory as the only difference.
  HeadlessSetFontDirectory(empty.Path());
  HostFont missing = HostCreateFont("Courier New", 15, 500, HOST_CHARSET_OEM);
  HostSelectFont(dc, missing);
  HostRect cell = {0, 96, 100, 112};
  Draw(12, 6, "WWW", &cell);
  EXPECT_EQ(HeadlessGetDrawnText().back().text, "WWW");
  EXPECT_EQ(HeadlessGetTextScreen()[6], "  WWW");
  // The cell is still filled with the background colour, so every row must count zero lit pixels.
  std::vector<int> lit = LitPerRow(cell);
  for (size_t row = 0; row < lit.size(); ++row) EXPECT_EQ(lit[row], 0) << row;
  // Selects the fixture's font again before deleting this one, which is still in use by the device
  // context.
  HostSelectFont(dc, font);
  HostDeleteFont(missing);
}

}  // namespace
