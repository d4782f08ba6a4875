// The debugger's command line, commands and stepping, driven through the keys and characters
// the frame window hands it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "devices/keyboard.h"
#include "frame/frame.h"
#include "host/draw.h"
#include "host/headless/headless.h"
#include "host/keys.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"
#include "video/video.h"

namespace {

constexpr uint16_t kProgram = 0x0800;  // NOPs from here to $08FF unless a test pokes others
constexpr uint16_t kTarget = 0x0810;   // the symbol TARGET
constexpr uint8_t kNop = 0xEA;
constexpr int kCommandLinesTop = 304;  // command line 4's top: only the five-line redraw reaches it
// The input line is the lowest of the five. The history rises above it, so four lines up from 368
// is 304, 16 pixels a line.
constexpr int kInputLineTop = 368;
// Bounds StepUntilStopped, so a run that misses its stop ends in a failed expectation on AppMode
// or pc instead of hanging the test program.
constexpr int kStepLimit = 1000000;

// A spot of the right-hand panel that only the full redraw's background fill paints.
constexpr HostRect kMarkerSpot = {342, 144, 356, 160};
constexpr HostColor kMarkerColor = HostRgb(0x12, 0x34, 0x56);
// The marker colour as a pixel of the headless window image, red in the highest of the three
// bytes. It must change together with kMarkerColor, or FullyRedrawn would report a redraw that did
// not happen.
constexpr uint32_t kMarkerPixel = 0x123456;

std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A command line as a test's name: its blanks as underscores.
std::string Named(const char* line) {
  std::string name = line;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

// Each test gets a fresh machine with the debugger open at kProgram. Tests type lines as a user
// would, then read the debugger's globals, the machine state and the headless host's record of
// what was drawn.
class DebuggerCore : public ::testing::Test {
 protected:
  // The order matters. The pass must have set up memory before NOPs are poked into it, and pc must
  // be in place before DebuggerBegin, which centres the code window on it. DebuggerBegin draws the
  // whole screen, so the drawing record is cleared last and a test sees just what its own commands
  // draw.
  void SetUp() override {
    SettingsSetEnabled(false);
    folder.Write("APPLE2E.SYM", Text("0810 TARGET\n"));
    TestStartPass(folder, MACHINE_APPLE2E);
    TestPoke(kProgram, std::vector<uint8_t>(0x100, kNop));
    Cpu().registers.pc = kProgram;
    DebuggerBegin();
    ClearDrawing();
  }
  // The virtual clock is switched off here because some tests turn it on and would otherwise leave
  // it to the next one. Memory goes last, since debugMemory points at its image.
  void TearDown() override {
    HeadlessUseVirtualClock(false);
    DebuggerDestroy();
    VideoDestroy();
    MemoryDestroy();
  }

  static void TypeCharacters(const std::string& text) {
    for (char c : text) DebuggerProcessChar(c);
  }
  // A command line as the user types it, Enter included.
  static void Type(const std::string& line) {
    // An empty line types nothing and just presses Enter, which the debugger takes as a request to
    // repeat the last command.
    TypeCharacters(line);
    DebuggerProcessKey(VK_RETURN);
  }
  // What the message loop does while the debugger steps.
  static void StepUntilStopped() {
    // The mode is tested before each step, so this does nothing when the command has already
    // ended, as a T with a count of one has.
    for (int i = 0; i < kStepLimit && AppMode == MODE_STEPPING; ++i) DebuggerStep();
  }
  // A command whose stepping the message loop carries on.
  static void TypeAndStep(const std::string& line) {
    Type(line);
    StepUntilStopped();
  }

  // Forgets what was drawn and paints the marker that only a full redraw covers.
  static void ClearDrawing() {
    // Three traces are reset: the text record, the blit record and the marker's pixels. Call it
    // right before the action under test; drawing left over from an earlier command would
    // otherwise satisfy the checks below.
    HeadlessClearDrawnText();
    HeadlessClearBlits();
    HostFillRect(FrameGetScreenDC(), kMarkerSpot, kMarkerColor);
  }
  static bool FullyRedrawn() {
    // Samples a point 4 pixels inside the marker, at (346, 148) of the frame's screen. The marker
    // is painted in screen coordinates but read back from the whole window, hence the offsets of
    // the screen within the frame.
    int x = kFrameScreenX + kMarkerSpot.left + 4, y = kFrameScreenY + kMarkerSpot.top + 4;
    return HeadlessGetWindowImage()[y * kHeadlessWindowWidth + x] != kMarkerPixel;
  }
  // Something above the command lines was drawn: the code window or the panels.
  static bool ScreenDrawn() {
    // This looks at text alone, so a fill or a blit without text does not count. A full redraw
    // counts here too; FullyRedrawn tells the two apart.
    for (const HeadlessText& text : HeadlessGetDrawnText())
      if (text.y < kCommandLinesTop) return true;
    return false;
  }
  static bool LineDrawnAt(int y) {
    for (const HeadlessText& text : HeadlessGetDrawnText())
      if (text.y == y) return true;
    return false;
  }
  // All five command lines, not just the input line that typing redraws.
  static bool CommandLinesDrawn() { return LineDrawnAt(kCommandLinesTop); }

  TestFolder folder;
};

// ---- The command line --------------------------------------------------------------------

TEST_F(DebuggerCore, TypedCharactersGoUpperCaseIntoTheInputLine) {
  DebuggerProcessChar(' ');  // a space on an empty line is the step key's, not a character
  // The literal is split after \x01 because the zeros that follow would otherwise be read as more
  // digits of the escape. The tab, the \x01 and the \x7F are dropped, the inner blank stays, and
  // what remains is BPM 300.
  TypeCharacters("bpm\t 3\x01" "00\x7F");
  EXPECT_STREQ(DebuggerCommandLines[0], "BPM 300");
  EXPECT_TRUE(LineDrawnAt(kInputLineTop));
  EXPECT_FALSE(CommandLinesDrawn());
  DebuggerProcessKey(VK_BACK);
  EXPECT_STREQ(DebuggerCommandLines[0], "BPM 30");
}

TEST_F(DebuggerCore, TheInputLineHoldsAtMost68Characters) {
  TypeCharacters(std::string(70, 'A'));
  EXPECT_EQ(std::string(DebuggerCommandLines[0]), std::string(68, 'A'));
}

TEST_F(DebuggerCore, EnterMovesTheLineIntoTheHistory) {
  Type("R A 1");
  Type("R X 2");
  EXPECT_STREQ(DebuggerCommandLines[0], "");
  EXPECT_STREQ(DebuggerCommandLines[1], "R X 2");
  EXPECT_STREQ(DebuggerCommandLines[2], "R A 1");
  EXPECT_STREQ(DebuggerCommandLines[3], " ");
  EXPECT_STREQ(DebuggerCommandLines[4], " Vintra for Linux");
}

TEST_F(DebuggerCore, EnterOnAnEmptyLineRepeatsTheLastCommand) {
  // The step count defaults to one, so T is over before Enter returns. The repeat also enters the
  // history as a T of its own, which lets a user go on stepping with Enter.
  Type("T");
  EXPECT_EQ(Cpu().registers.pc, kProgram + 1);
  Type("");
  EXPECT_EQ(Cpu().registers.pc, kProgram + 2);
  EXPECT_STREQ(DebuggerCommandLines[1], "T");
  EXPECT_STREQ(DebuggerCommandLines[2], "T");
}

TEST_F(DebuggerCore, EnterOnAnEmptyLineDoesNotRepeatABannerLine) {
  std::strcpy(DebuggerCommandLines[1], " T");
  Type("");
  EXPECT_EQ(Cpu().registers.pc, kProgram);
  EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG));
  EXPECT_STREQ(DebuggerCommandLines[1], "");
  EXPECT_STREQ(DebuggerCommandLines[2], " T");
}

// HELP and ? fill the output lines with every command's name, drawn; an unknown command only
// moves into the history.
TEST_F(DebuggerCore, HelpListsEveryCommandOnTheOutputLines) {
  // The names are in ASCII order, which puts ? first, W? before WATCH and the backslash after ZAP.
  // The whole list is compared in sequence, so a new command needs its entry here at its sorted
  // place.
  const std::vector<std::string> commands = {
      "?",  "BA",  "BC",  "BD",   "BE",   "BENCH", "BPM", "BW",      "COLOR", "D",  "EXTBENCH", "GOTO", "HELP",
      "I",  "ICD", "IMD", "INPUT", "KEY", "MC",    "MD",  "MDB",     "MDC",   "ME", "MEB",      "MEMORY", "MF",
      "MONO", "MS", "O",  "P",    "PROFILE", "R", "RB",  "RC",      "RD",    "REGISTER", "RET", "RI", "RN", "RR",
      "RTS", "RV", "RZ",  "SB",   "SC",   "SD",    "SI",  "SN",      "SR",    "SV", "SYM",      "SZ", "T", "TF",
      "TL", "TRACE", "U", "W",    "W?",   "WATCH", "WC",  "ZAP",     "\\"};
  // HE is there because a unique prefix must work as the full name does.
  for (const char* line : {"HELP", "?", "HE"}) {
    // Resetting and beginning again puts the banner back, so the previous round's output is not
    // counted as this one's. Beginning also draws the command lines, so the text record has to be
    // cleared afterwards for CommandLinesDrawn to mean anything.
    DebuggerResetState();
    DebuggerBegin();
    HeadlessClearDrawnText();
    Type(line);
    std::vector<std::string> listed;
    for (int i = kDebuggerCommandLines - 1; i >= 1; --i) {
      std::string text = DebuggerCommandLines[i];
      EXPECT_EQ(text[0], ' ') << line << ": output lines begin with a blank, as the banner does";
      EXPECT_LE(text.size(), 59u) << line << ": wider than the screen shows: " << text;
      // Splits the line at runs of blanks. For the last word find returns npos: substr then takes
      // the rest of the line, and the next search starts at npos, finds nothing and ends the loop.
      for (size_t at = 0; (at = text.find_first_not_of(' ', at)) != std::string::npos;) {
        size_t end = text.find(' ', at);
        listed.push_back(text.substr(at, end - at));
        at = end;
      }
    }
    EXPECT_EQ(listed, commands) << line;
    EXPECT_TRUE(CommandLinesDrawn()) << line;
    EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG));
    Type("");
    EXPECT_EQ(Cpu().registers.pc, kProgram) << line << ": Enter on an empty line runs no listed command";
  }
  DebuggerResetState();
  DebuggerBegin();
  Type("HELPX");
  EXPECT_STREQ(DebuggerCommandLines[1], "HELPX");
  EXPECT_STREQ(DebuggerCommandLines[2], " ");
  EXPECT_STREQ(DebuggerCommandLines[3], " Vintra for Linux");
}

// ---- The parser --------------------------------------------------------------------------

struct TokenCase {
  // One word of a command line and what the parser makes of it: the text it stores, the 16-bit
  // value read as hexadecimal, and the length given after an L.
  const char* token;
  const char* text;
  uint16_t value;
  uint16_t length;
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter. Without
// it a failing case would be shown as raw bytes. The other PrintTo functions here serve the same
// purpose.
void PrintTo(const TokenCase& c, std::ostream* out) { *out << c.token; }

class ParserTest : public DebuggerCore, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(ParserTest, ATokenBecomesTextValueAndLength) {
  const TokenCase& c = GetParam();
  // No command begins with XX, so the line is parsed and nothing runs that could alter the
  // arguments before they are checked. Argument 0 is the command word and argument 1 the token.
  Type(std::string("XX ") + c.token);
  EXPECT_STREQ(DebuggerArguments[0].text, "XX");
  EXPECT_STREQ(DebuggerArguments[1].text, c.text);
  EXPECT_EQ(DebuggerArguments[1].value, c.value);
  EXPECT_EQ(DebuggerArguments[1].length, c.length);
}

// Values keep their low 16 bits, so 12345 becomes $2345. A bad digit makes the whole number zero,
// as in 30G, but a bad length as in 300L1X spoils only the length. Text is cut to 11 characters:
// the 13 letters lose L and M.
INSTANTIATE_TEST_SUITE_P(Tokens, ParserTest,
                         ::testing::Values(
                             //       token             text            value   length
                             TokenCase{"300",           "300",          0x0300, 0x00},
                             TokenCase{"300L10",        "300L10",       0x0300, 0x10},
                             TokenCase{"FFF0L40",       "FFF0L40",      0xFFF0, 0x40},
                             TokenCase{"0X1F",          "0X1F",         0x001F, 0x00},
                             TokenCase{"+2A",           "+2A",          0x002A, 0x00},
                             TokenCase{"12345",         "12345",        0x2345, 0x00},
                             TokenCase{"300L1X",        "300L1X",       0x0300, 0x00},
                             TokenCase{"30G",           "30G",          0x0000, 0x00},
                             TokenCase{"COUT",          "COUT",         0x0000, 0x00},
                             TokenCase{"ABCDEFGHIJKLM", "ABCDEFGHIJK",  0x0000, 0x00}));

TEST_F(DebuggerCore, TokensAreSplitAtRunsOfSeparatorsAndTheRestIsCleared) {
  // Fills arguments 1 to 6, so that the shorter second line has something to leave behind.
  // Argument 5 holds 9 here and must be empty and zero afterwards.
  Type("XX 5 6 7 8 9 A");
  Type("XX,1-2=3 ,- 4");
  EXPECT_STREQ(DebuggerArguments[0].text, "XX");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(DebuggerArguments[i].value, i);
  EXPECT_STREQ(DebuggerArguments[5].text, "");
  EXPECT_EQ(DebuggerArguments[5].value, 0);
  EXPECT_STREQ(DebuggerArguments[6].text, "");
}

// ---- Command lookup ----------------------------------------------------------------------

struct LookupCase {
  // A line and the state it must leave. The fields are chosen so that a wrongly matched command
  // would show up: a changed mode, colour scheme, pc, A register or memory panel.
  const char* line;
  uint32_t mode;
  uint32_t scheme;
  uint16_t pc;
  uint8_t a;
  bool dumpShown;
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << Named(c.line); }

class LookupTest : public DebuggerCore, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, AnyUniquePrefixNamesACommandAndNothingElseDoes) {
  const LookupCase& c = GetParam();
  HeadlessUseVirtualClock(true, 1000, 10);  // EXTBENCH waits for the tick to change
  // Kept so that a line which leaves pc alone can also be shown to leave the code window alone.
  uint16_t top = codeTop;
  Type(c.line);
  EXPECT_EQ(AppMode, c.mode);
  EXPECT_EQ(colorScheme, c.scheme);
  EXPECT_EQ(Cpu().registers.pc, c.pc);
  EXPECT_EQ(Cpu().registers.a, c.a);
  EXPECT_EQ(memoryDumpShown, c.dumpShown);
  if (c.pc == kProgram) {
    EXPECT_EQ(codeTop, top);  // MDC would have moved it
  }
}

// MO, EXT, TR and REG each begin one name only and run it. M, RE and B begin several and run
// nothing: RE could be REGISTER or RET. MD and R run although longer names begin with them,
// because an exact name wins. MONOX is longer than MONO and so matches nothing.
INSTANTIATE_TEST_SUITE_P(Commands, LookupTest,
                         ::testing::Values(
                             //         line        mode           scheme  pc            a     dump shown
                             LookupCase{"MO",       MODE_DEBUG,    1,      kProgram,     0x00, false},
                             LookupCase{"EXT",      MODE_RUNNING,  0,      kProgram,     0x00, false},
                             LookupCase{"TR",       MODE_DEBUG,    0,      kProgram + 1, 0x00, false},
                             LookupCase{"MD 300",   MODE_DEBUG,    0,      kProgram,     0x00, true},
                             LookupCase{"M 300",    MODE_DEBUG,    0,      kProgram,     0x00, false},
                             LookupCase{"R A 5",    MODE_DEBUG,    0,      kProgram,     0x05, false},
                             LookupCase{"REG A 5",  MODE_DEBUG,    0,      kProgram,     0x05, false},
                             LookupCase{"RE A 5",   MODE_DEBUG,    0,      kProgram,     0x00, false},
                             LookupCase{"B",        MODE_DEBUG,    0,      kProgram,     0x00, false},
                             LookupCase{"SYM",      MODE_DEBUG,    0,      kProgram,     0x00, false},
                             LookupCase{"RTS",      MODE_DEBUG,    0,      kProgram,     0x00, false},
                             LookupCase{"ZZ",       MODE_DEBUG,    0,      kProgram,     0x00, false},
                             LookupCase{"MONOX",    MODE_DEBUG,    0,      kProgram,     0x00, false}));

// BE is a command of its own although BENCH begins with it.
TEST_F(DebuggerCore, AnExactNameWinsOverLongerNames) {
  // Commands number the slots from 1 and the array from 0, so BD 1 and BE 1 act on
  // DebuggerBreakpoints[0].
  Type("BPM 300");
  Type("BD 1");
  EXPECT_FALSE(DebuggerBreakpoints[0].enabled);
  Type("BE 1");
  EXPECT_TRUE(DebuggerBreakpoints[0].enabled);
  EXPECT_EQ(Cpu().registers.pc, kProgram);  // BENCH would have moved it to its program
}

// ---- Breakpoints -------------------------------------------------------------------------

struct SlotCase {
  const char* line;
  std::vector<DebuggerBreakpoint> slots;  // the slots in use, from slot 1
};

void PrintTo(const SlotCase& c, std::ostream* out) { *out << Named(c.line); }

class BreakpointSetTest : public DebuggerCore, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(BreakpointSetTest, FillsTheLowestFreeSlots) {
  const SlotCase& c = GetParam();
  Type(c.line);
  // Goes through the unused slots as well. A length of zero marks a free slot, so a stray entry
  // beyond the expected ones is caught.
  for (int i = 0; i < kDebuggerBreakpoints; ++i) {
    SCOPED_TRACE(i);
    if (i < int(c.slots.size())) {
      EXPECT_EQ(DebuggerBreakpoints[i].start, c.slots[i].start);
      EXPECT_EQ(DebuggerBreakpoints[i].length, c.slots[i].length);
      EXPECT_TRUE(DebuggerBreakpoints[i].enabled);
    } else {
      EXPECT_EQ(DebuggerBreakpoints[i].length, 0);
    }
  }
  EXPECT_EQ(breakpointsShown, !c.slots.empty());
  EXPECT_EQ(ScreenDrawn(), !c.slots.empty());
}

// An address without a length, or with L0, covers one byte, since zero would mean a free slot.
// FFF0L40 is cut at the top of memory: $10000 - $FFF0 leaves $10 bytes. BPM alone takes kProgram,
// where pc stands. A name that is not known is passed over, and a sixth address finds no slot.
INSTANTIATE_TEST_SUITE_P(
    Lines, BreakpointSetTest,
    ::testing::Values(
        //      line                  slots {start, length}
        SlotCase{"BPM 300L0",         {{0x0300, 1, true}}},
        SlotCase{"BPM 300L10",        {{0x0300, 0x10, true}}},
        SlotCase{"BPM FFF0L40",       {{0xFFF0, 0x10, true}}},
        SlotCase{"BPM",               {{kProgram, 1, true}}},
        SlotCase{"BA TARGET",         {{kTarget, 1, true}}},
        SlotCase{"BPM NOSUCH 400",    {{0x0400, 1, true}}},
        SlotCase{"BPM 1 2 3 4 5 6",   {{1, 1, true}, {2, 1, true}, {3, 1, true}, {4, 1, true}, {5, 1, true}}},
        SlotCase{"BPM NOSUCH",        {}}));

TEST_F(DebuggerCore, ASlotCoversItsRangeUpToTheTopOfMemory) {
  // The end of a range is exclusive: $0300 + $10 is $0310, which no longer hits. The second range
  // is cut at $FFFF and must not wrap round to $0000.
  Type("BPM 300L10 FFF0L40");
  EXPECT_FALSE(DebuggerCheckBreakpoint(0x02FF, false));
  EXPECT_TRUE(DebuggerCheckBreakpoint(0x0300, false));
  EXPECT_TRUE(DebuggerCheckBreakpoint(0x030F, false));
  EXPECT_FALSE(DebuggerCheckBreakpoint(0x0310, false));
  EXPECT_TRUE(DebuggerCheckBreakpoint(0xFFFF, false));
  EXPECT_FALSE(DebuggerCheckBreakpoint(0x0000, false));
}

TEST_F(DebuggerCore, AFullTableTakesNoMoreAndAsksForNoRedraw) {
  Type("BPM 1 2 3 4 5");
  ClearDrawing();
  Type("BPM 7");
  for (int i = 0; i < kDebuggerBreakpoints; ++i) EXPECT_EQ(DebuggerBreakpoints[i].start, i + 1);
  EXPECT_FALSE(ScreenDrawn());
  EXPECT_TRUE(CommandLinesDrawn());
  // Freeing slot 2 leaves a hole in the middle of the table, and the next breakpoint goes there,
  // at index 1.
  Type("BC 2");
  Type("BPM 7");
  EXPECT_EQ(DebuggerBreakpoints[1].start, 7);
}

// Once the panel is hidden nothing draws over the place where it stood, so the background has to
// be painted again. That is why this is a full redraw, while the clear of one slot below is not.
TEST_F(DebuggerCore, ClearingEveryBreakpointHidesThePanelWithAFullRedraw) {
  Type("BPM 300 400");
  ClearDrawing();
  Type("BC *");
  for (const DebuggerBreakpoint& slot : DebuggerBreakpoints) EXPECT_EQ(slot.length, 0);
  EXPECT_FALSE(breakpointsShown);
  EXPECT_TRUE(FullyRedrawn());
}

TEST_F(DebuggerCore, ClearingANumberOutsideOneToFiveChangesNothing) {
  Type("BPM 300 400");
  ClearDrawing();
  // A number out of range still redraws the panels but leaves both slots as they were. BC 1
  // afterwards shows that the same command does work with a valid number.
  Type("BC 7");
  EXPECT_EQ(DebuggerBreakpoints[0].length, 1);
  EXPECT_EQ(DebuggerBreakpoints[1].length, 1);
  EXPECT_TRUE(breakpointsShown);
  EXPECT_TRUE(ScreenDrawn());
  EXPECT_FALSE(FullyRedrawn());
  Type("BC 1");
  EXPECT_EQ(DebuggerBreakpoints[0].length, 0);
  EXPECT_EQ(DebuggerBreakpoints[1].length, 1);
}

TEST_F(DebuggerCore, DisabledBreakpointsDoNotHit) {
  Type("BPM 300 400");
  // Disabling keeps the slots and their addresses, so BE 2 brings back the second breakpoint
  // without its address being typed again.
  Type("BD *");
  EXPECT_FALSE(DebuggerCheckBreakpoint(0x0300, false));
  EXPECT_FALSE(DebuggerCheckBreakpoint(0x0400, false));
  Type("BE 2");
  EXPECT_FALSE(DebuggerCheckBreakpoint(0x0300, false));
  EXPECT_TRUE(DebuggerCheckBreakpoint(0x0400, false));
}

// The instruction after a NOP at kProgram; stepping stops before it touches the breakpoint.
struct OperandCase {
  const char* name;
  std::vector<uint8_t> instruction;
  const char* breakpoint;
  uint16_t stop;
};

void PrintTo(const OperandCase& c, std::ostream* out) { *out << c.name; }

class OperandBreakpointTest : public DebuggerCore, public ::testing::WithParamInterface<OperandCase> {};

TEST_P(OperandBreakpointTest, SteppingStopsBeforeTheAccessOrAtTheTarget) {
  const OperandCase& c = GetParam();
  // The leading NOP is the step that T 5 takes at once; the tested instruction is the next to run.
  // T 5 would go five instructions, so ending at the expected pc shows that the breakpoint stopped
  // the run and not the count.
  TestPoke(kProgram + 1, c.instruction);
  Type(c.breakpoint);
  TypeAndStep("T 5");
  EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG));
  EXPECT_EQ(Cpu().registers.pc, c.stop);
}

// Operands are stored low byte first, so ED FD is $FDED. A load or store stops on its own address,
// before it touches memory, and $0405 lies inside 400L10. For JSR and JMP the operand is a
// destination, not an access, so the jump is made and the stop comes at its target.
INSTANTIATE_TEST_SUITE_P(
    Instructions, OperandBreakpointTest,
    ::testing::Values(
        //          name             instruction         breakpoint   stops at
        OperandCase{"LdaAbsolute",   {0xAD, 0xED, 0xFD}, "BPM FDED",  kProgram + 1},
        OperandCase{"StaInRange",    {0x8D, 0x05, 0x04}, "BPM 400L10", kProgram + 1},
        OperandCase{"JsrTarget",     {0x20, 0xED, 0xFD}, "BPM FDED",  0xFDED},
        OperandCase{"JmpTarget",     {0x4C, 0x00, 0x09}, "BPM 900",   0x0900}));

// ---- Watches -----------------------------------------------------------------------------

TEST_F(DebuggerCore, AWatchOnTheIoPageEndsTheCommandWithoutRedraw) {
  Type("W C030");
  // A free watch holds -1. The array is of a signed 32-bit type, so this cannot be mistaken for
  // one of the 16-bit addresses.
  for (int32_t watch : DebuggerWatches) EXPECT_EQ(watch, -1);
  EXPECT_FALSE(ScreenDrawn());
  // 300 is stored before the I/O address is met; C030 then ends the command, so 400 is not reached
  // and the second slot stays free.
  Type("W 300 C030 400");
  EXPECT_EQ(DebuggerWatches[0], 0x0300);
  EXPECT_EQ(DebuggerWatches[1], -1);
}

TEST_F(DebuggerCore, WatchesFillTheLowestFreeSlotsAndClearAgain) {
  Type("WATCH TARGET 1 2 3 4 5");
  // The line names six addresses, TARGET and 1 to 5, but the table takes the first five. Clearing
  // slot 1 leaves the others where they are, so address 1 remains at index 1; the 7 is out of
  // range and ignored.
  const int32_t expected[] = {kTarget, 1, 2, 3, 4};
  for (int i = 0; i < kDebuggerWatches; ++i) EXPECT_EQ(DebuggerWatches[i], expected[i]);
  EXPECT_TRUE(watchesShown);
  Type("WC 1 7");
  EXPECT_EQ(DebuggerWatches[0], -1);
  EXPECT_EQ(DebuggerWatches[1], 1);
  ClearDrawing();
  Type("WC *");
  for (int32_t watch : DebuggerWatches) EXPECT_EQ(watch, -1);
  EXPECT_FALSE(watchesShown);
  EXPECT_TRUE(FullyRedrawn());
}

// ---- Memory ------------------------------------------------------------------------------

struct FillCase {
  // A fill command and the inclusive range it must change. When first is greater than last, the
  // range runs over the top of memory and on from $0000.
  const char* line;
  uint32_t first;  // the range that must hold `value`
  uint32_t last;
  uint8_t value;
};

void PrintTo(const FillCase& c, std::ostream* out) { *out << Named(c.line); }

class MemoryFillTest : public DebuggerCore, public ::testing::WithParamInterface<FillCase> {};

TEST_P(MemoryFillTest, FillsTheRangeAndSkipsTheIoPage) {
  const FillCase& c = GetParam();
  constexpr uint8_t kBefore = 0x55;
  // None of the cases fills with $55, so a byte written outside the range, or missed inside it,
  // shows up.
  std::memset(Memory().image, kBefore, 0x10000);
  Type(c.line);
  for (uint32_t a = 0; a < 0x10000; ++a) {
    // For FFFE to 0001 the second form applies: an address is inside if it is at or above the
    // first or at or below the last, which gives FFFE, FFFF, 0000 and 0001.
    bool inside = c.first <= c.last ? a >= c.first && a <= c.last : a >= c.first || a <= c.last;
    bool io = a >= 0xC000 && a <= 0xC0FF;
    uint8_t expected = inside && !io ? c.value : kBefore;
    if (Memory().image[a] != expected) {
      ADD_FAILURE() << std::hex << "at $" << a << ": " << int(Memory().image[a]);
      // Stops at the first wrong byte; a badly wrong fill would otherwise report thousands of
      // failures.
      break;
    }
  }
}

// The last address is start + length - 1, so 2000L2000 ends at $3FFF. Without a length one byte is
// filled, and without a value the fill is zero. BFF0L20 runs into the I/O page, where $C000 to
// $C00F must keep their old contents.
INSTANTIATE_TEST_SUITE_P(Lines, MemoryFillTest,
                         ::testing::Values(
                             //       line                first    last     value
                             FillCase{"MF 2000L2000 0",   0x2000,  0x3FFF,  0x00},
                             FillCase{"MF BFF0L20 FF",    0xBFF0,  0xC00F,  0xFF},
                             FillCase{"MF 300 7",         0x0300,  0x0300,  0x07},
                             FillCase{"MF 300L3",         0x0300,  0x0302,  0x00},
                             FillCase{"MF FFFEL4 9",      0xFFFE,  0x0001,  0x09}));

TEST_F(DebuggerCore, MemoryEnterWritesBytesFromTheAddressAndMarksThePages) {
  // Cleared first so that the 1 found later must come from the command.
  Memory().pageFlags[0x03] = 0;
  Memory().pageFlags[0x00] = 0;
  // The bytes cross from page 3 into page 4, and 1C2 is stored as its low byte C2. The MEB line
  // below does the same over the top of memory, from $FFFF to $0000.
  Type("ME 3FF A9 1C2");
  EXPECT_EQ(Memory().image[0x03FF], 0xA9);
  EXPECT_EQ(Memory().image[0x0400], 0xC2);
  EXPECT_EQ(Memory().pageFlags[0x03], 1);
  Type("MEB FFFF 1 2");
  EXPECT_EQ(Memory().image[0xFFFF], 1);
  EXPECT_EQ(Memory().image[0x0000], 2);
  Type("ME 500 Q 3");  // the first byte must be a number
  Type("ME 500");
  EXPECT_EQ(Memory().image[0x0500], 0);
  EXPECT_EQ(Memory().image[0x0501], 0);
}

TEST_F(DebuggerCore, ZapReplacesTheInstructionAtPcWithNops) {
  // LDA $0400 takes three bytes, so three NOPs must replace it. The RTS after it shows that the
  // length came from the opcode and no more was overwritten.
  TestPoke(kProgram, {0xAD, 0x00, 0x04, 0x60});
  Type("ZAP");
  EXPECT_EQ(Memory().image[kProgram], kNop);
  EXPECT_EQ(Memory().image[kProgram + 1], kNop);
  EXPECT_EQ(Memory().image[kProgram + 2], kNop);
  EXPECT_EQ(Memory().image[kProgram + 3], 0x60);
}

TEST_F(DebuggerCore, TheMemoryPanelAndTheCodeWindowFollowTheirCommands) {
  Type("D TARGET");
  EXPECT_EQ(memoryDumpAddress, kTarget);
  EXPECT_TRUE(memoryDumpShown);
  EXPECT_TRUE(ScreenDrawn());
  Type("U 1234");
  EXPECT_EQ(codeTop, 0x1234);
  Type("MDC NOSUCH");
  EXPECT_EQ(codeTop, 0x1234);
}

TEST_F(DebuggerCore, InputAndOutputReachTheIoPageByTheLowByte) {
  ASSERT_TRUE(Video().mode & VF_TEXT);
  // On the Apple II the access itself throws the switch: $C050 turns text off and $C051 turns it
  // on. The second command gives just 51, so the I/O page has to be supplied by the debugger.
  Type("I C050");
  EXPECT_FALSE(Video().mode & VF_TEXT);
  Type("O 51 0");
  EXPECT_TRUE(Video().mode & VF_TEXT);
}

// ---- Registers and flags -----------------------------------------------------------------

struct RegisterCase {
  const char* line;
  CpuRegistersType after;  // from a = 1, x = 2, y = 3, ps = $20, pc = kProgram, sp = $01FF
};

void PrintTo(const RegisterCase& c, std::ostream* out) { *out << Named(c.line); }

class RegisterTest : public DebuggerCore, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(RegisterTest, SetsTheNamedRegister) {
  const RegisterCase& c = GetParam();
  // Each register starts with a different value and all six are compared, so a command that sets
  // the wrong one is noticed.
  Cpu().registers = {1, 2, 3, 0x20, kProgram, 0x01FF};
  Type(c.line);
  EXPECT_EQ(Cpu().registers.a, c.after.a);
  EXPECT_EQ(Cpu().registers.x, c.after.x);
  EXPECT_EQ(Cpu().registers.y, c.after.y);
  EXPECT_EQ(Cpu().registers.ps, c.after.ps);
  EXPECT_EQ(Cpu().registers.pc, c.after.pc);
  EXPECT_EQ(Cpu().registers.sp, c.after.sp);
}

// S stays in page 1, so 80 becomes $0180, and A takes the low byte of 1FF. R A 0 and R A Q both
// parse to the value zero, yet the first must clear A and the second leave it alone. The flag
// commands start from $20: SC gives $21, SN gives $A0, and RC on a clear carry changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, RegisterTest,
    ::testing::Values(
        //           line          a     x     y     ps    pc        sp
        RegisterCase{"R S 80",     {0x01, 0x02, 0x03, 0x20, kProgram, 0x0180}},
        RegisterCase{"R Q 1",      {0x01, 0x02, 0x03, 0x20, kProgram, 0x01FF}},
        RegisterCase{"R A 1FF",    {0xFF, 0x02, 0x03, 0x20, kProgram, 0x01FF}},
        RegisterCase{"R A 0",      {0x00, 0x02, 0x03, 0x20, kProgram, 0x01FF}},
        RegisterCase{"R A Q",      {0x01, 0x02, 0x03, 0x20, kProgram, 0x01FF}},
        RegisterCase{"R X",        {0x01, 0x02, 0x03, 0x20, kProgram, 0x01FF}},
        RegisterCase{"REGISTER X 7F", {0x01, 0x7F, 0x03, 0x20, kProgram, 0x01FF}},
        RegisterCase{"R Y 44",     {0x01, 0x02, 0x44, 0x20, kProgram, 0x01FF}},
        RegisterCase{"R PC 1234",  {0x01, 0x02, 0x03, 0x20, 0x1234,   0x01FF}},
        RegisterCase{"SC",         {0x01, 0x02, 0x03, 0x21, kProgram, 0x01FF}},
        RegisterCase{"SZ",         {0x01, 0x02, 0x03, 0x22, kProgram, 0x01FF}},
        RegisterCase{"SI",         {0x01, 0x02, 0x03, 0x24, kProgram, 0x01FF}},
        RegisterCase{"SD",         {0x01, 0x02, 0x03, 0x28, kProgram, 0x01FF}},
        RegisterCase{"SB",         {0x01, 0x02, 0x03, 0x30, kProgram, 0x01FF}},
        RegisterCase{"SV",         {0x01, 0x02, 0x03, 0x60, kProgram, 0x01FF}},
        RegisterCase{"SN",         {0x01, 0x02, 0x03, 0xA0, kProgram, 0x01FF}},
        RegisterCase{"RR",         {0x01, 0x02, 0x03, 0x00, kProgram, 0x01FF}},
        RegisterCase{"RC",         {0x01, 0x02, 0x03, 0x20, kProgram, 0x01FF}}));

TEST_F(DebuggerCore, FlagCommandsClearTheBitTheySet) {
  // The letters stand in bit order, C for bit 0 up to N for bit 7, so the index is also the bit.
  // With D, bit 3, $FF becomes $F7. Starting from all ones shows that the other bits are kept.
  const char* const letters = "CZIDBRVN";
  for (int bit = 0; bit < 8; ++bit) {
    Cpu().registers.ps = 0xFF;
    Type(std::string("R") + letters[bit]);
    EXPECT_EQ(Cpu().registers.ps, uint8_t(0xFF & ~(1 << bit))) << letters[bit];
  }
}

TEST_F(DebuggerCore, RegisterPcLastUndoesTheLastStep) {
  // A jump is used because the address before it cannot be worked out from the new pc; the
  // debugger has to have remembered it.
  TestPoke(kProgram, {0x4C, 0x00, 0x20});  // JMP $2000
  Type("T");
  ASSERT_EQ(Cpu().registers.pc, 0x2000);
  ClearDrawing();
  Type("R P L");
  EXPECT_EQ(Cpu().registers.pc, kProgram);
  EXPECT_TRUE(ScreenDrawn());
}

// ---- KEY ---------------------------------------------------------------------------------

struct KeyCase {
  const char* line;
  uint8_t latched;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << Named(c.line); }

class KeyTest : public DebuggerCore, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, TypesIntoTheMachineAndStaysInTheDebugger) {
  Type(GetParam().line);
  EXPECT_EQ(KeyboardGetLastChar(), GetParam().latched);
  EXPECT_TRUE(KeyboardIsStrobeSet());
  EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG));
}

// A hexadecimal number is taken as a character code, so 41 is A, and the high bit is dropped, so
// 8D is latched as $0D. Q is no number and stands for itself. Without an argument a space is
// typed.
INSTANTIATE_TEST_SUITE_P(Lines, KeyTest,
                         ::testing::Values(
                             //     line       latched
                             KeyCase{"KEY",    0x20},
                             KeyCase{"KEY 41", 'A'},
                             KeyCase{"KEY Q",  'Q'},
                             KeyCase{"KEY 8D", 0x0D}));

// ---- Stepping ----------------------------------------------------------------------------

TEST_F(DebuggerCore, SpaceOnAnEmptyLineStepsOneInstruction) {
  DebuggerProcessKey(VK_SPACE);
  EXPECT_EQ(Cpu().registers.pc, kProgram + 1);
  EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG));
  // With text on the line the space belongs to the command being typed, so the key must not step.
  TypeCharacters("R");
  DebuggerProcessKey(VK_SPACE);
  EXPECT_EQ(Cpu().registers.pc, kProgram + 1);
}

// The first step happens at once; the message loop carries on with the rest.
TEST_F(DebuggerCore, TraceStepsItsCount) {
  Type("T 3");
  EXPECT_EQ(Cpu().registers.pc, kProgram + 1);
  EXPECT_EQ(AppMode, uint32_t(MODE_STEPPING));
  StepUntilStopped();
  EXPECT_EQ(Cpu().registers.pc, kProgram + 3);
  // lastPc is the address of the instruction run last: the third NOP, at $0802, while pc already
  // stands at $0803.
  EXPECT_EQ(lastPc, kProgram + 2);
  EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG));
  Type("T 0");
  EXPECT_EQ(Cpu().registers.pc, kProgram + 3);
  TypeAndStep("TL 2");
  EXPECT_EQ(stepCycles, 1u);
  EXPECT_GT(Cpu().registers.pc, kProgram + 3);
}

TEST_F(DebuggerCore, TraceStopsAtABreakpoint) {
  // Numbers are hexadecimal, so T 10 asks for 16 steps and would end at $0810. The breakpoint
  // stops it after five, and the steps still due are dropped rather than left in stepCount.
  Type("BPM 805");
  TypeAndStep("T 10");
  EXPECT_EQ(Cpu().registers.pc, 0x0805);
  EXPECT_EQ(stepCount, 0);
}

TEST_F(DebuggerCore, GotoASymbolRunsUntilPcReachesIt) {
  Type("GOTO TARGET");
  EXPECT_EQ(AppMode, uint32_t(MODE_STEPPING));
  EXPECT_EQ(stopAddress, kTarget);
  StepUntilStopped();
  EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG));
  EXPECT_EQ(Cpu().registers.pc, kTarget);
}

TEST_F(DebuggerCore, GotoAnUnknownNameRunsUntilPcReachesZero) {
  // An unknown name has the value zero, which becomes the stop address. The jump takes the program
  // there so that the run can end.
  TestPoke(kProgram, {0x4C, 0x00, 0x00});  // JMP $0000
  Type("GOTO NOSUCH");
  EXPECT_EQ(stopAddress, 0);
  StepUntilStopped();
  EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG));
  EXPECT_EQ(Cpu().registers.pc, 0x0000);
}

TEST_F(DebuggerCore, EscapeEndsAGotoAndOtherKeysDoNot) {
  // The program jumps to itself, so it reaches no new address that could end the run. GOTO without
  // an argument sets -1, which matches no pc and leaves Escape as the way out.
  TestPoke(kProgram, {0x4C, 0x00, 0x08});  // JMP $0800
  Type("GOTO");
  EXPECT_EQ(stopAddress, -1);
  DebuggerStep();
  DebuggerProcessKey(VK_SPACE);
  DebuggerProcessKey(VK_RETURN);
  DebuggerStep();
  EXPECT_EQ(AppMode, uint32_t(MODE_STEPPING));
  DebuggerProcessKey(VK_ESCAPE);
  DebuggerStep();
  EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG));
  EXPECT_EQ(Cpu().registers.pc, kProgram);
}

// The emulated screen is brought up to date only every 65536 instructions, and a stop after
// that many redraws the debugger in full.
TEST_F(DebuggerCore, LongRunsRedrawTheMachineScreenEvery65536Instructions) {
  TestPoke(kProgram, {0x4C, 0x00, 0x08});  // JMP $0800
  Type("GOTO");
  VideoRedrawScreen();  // brought up to date: a mere refresh would copy nothing now
  HeadlessClearBlits();
  // Stops one call short of the interval. The blit record is still empty here, and the single step
  // after the loop must fill it.
  for (int i = 0; i < 65535; ++i) DebuggerStep();
  EXPECT_TRUE(HeadlessGetBlits().empty());
  DebuggerStep();
  EXPECT_FALSE(HeadlessGetBlits().empty());
  ClearDrawing();
  DebuggerProcessKey(VK_ESCAPE);
  DebuggerStep();
  EXPECT_TRUE(FullyRedrawn());
  EXPECT_EQ(stepCounter, 0u);
}

TEST_F(DebuggerCore, AShortRunRedrawsWithoutTheBackgrounds) {
  // Contrasts with the long run above: after a few steps the text is drawn again but the marker
  // survives.
  TypeAndStep("T 5");
  EXPECT_TRUE(ScreenDrawn());
  EXPECT_FALSE(FullyRedrawn());
}

// A step a few bytes forward scrolls the code window by one line; a jump centres it.
TEST_F(DebuggerCore, AfterSteppingTheCodeWindowScrollsOrCentres) {
  Type("U 800");
  Type("T");
  EXPECT_EQ(codeTop, kProgram + 1);
  TestPoke(kProgram + 1, {0x4C, 0x00, 0x04});  // JMP $0400, with zeros (BRK) all around
  Type("T");
  // Nine lines are shown above pc. The zeros around $0400 disassemble as one-byte lines, so nine
  // lines are nine bytes and the top is $03F7.
  EXPECT_EQ(codeTop, 0x0400 - 9);
}

TEST_F(DebuggerCore, ProfileCountsSteppedOpcodes) {
  // A count left from before, so that the zero below shows PROFILE clearing the table and not a
  // table that was empty anyway. The 2 afterwards includes the step T takes at once as well as the
  // one from the loop.
  opcodeCounts[kNop] = 50;
  Type("PROFILE");
  EXPECT_TRUE(profiling);
  EXPECT_EQ(opcodeCounts[kNop], 0u);
  TypeAndStep("T 2");
  EXPECT_EQ(opcodeCounts[kNop], 2u);
}

// ---- Keys that move the code window, and the emulated screen -------------------------------

TEST_F(DebuggerCore, PageAndArrowKeysMoveTheCodeWindowByInstructions) {
  // One line down must skip all three bytes, to $0803. A page is 19 lines, here one-byte NOPs, so
  // it goes on to $0816. Upwards from $0820 the same counts give $081F and then $080C.
  TestPoke(kProgram, {0xAD, 0x00, 0x04});  // a 3-byte instruction among NOPs
  Type("U 800");
  DebuggerProcessKey(VK_DOWN);
  EXPECT_EQ(codeTop, kProgram + 3);
  DebuggerProcessKey(VK_NEXT);
  EXPECT_EQ(codeTop, kProgram + 3 + 19);
  Type("U 820");
  ClearDrawing();
  DebuggerProcessKey(VK_UP);
  EXPECT_EQ(codeTop, 0x081F);
  EXPECT_TRUE(ScreenDrawn());
  DebuggerProcessKey(VK_PRIOR);
  EXPECT_EQ(codeTop, 0x081F - 19);
}

TEST_F(DebuggerCore, TheEmulatedScreenShowsUntilTheNextKey) {
  TypeCharacters("\\");
  // Typing the backslash has already drawn the input line, so the record is cleared before Enter.
  // What is found afterwards comes from showing the emulated screen, and the command lines must
  // not be drawn over it.
  ClearDrawing();
  DebuggerProcessKey(VK_RETURN);
  EXPECT_TRUE(screenShown);
  EXPECT_FALSE(HeadlessGetBlits().empty());
  EXPECT_FALSE(CommandLinesDrawn());
  ClearDrawing();
  DebuggerProcessKey(VK_SPACE);
  EXPECT_FALSE(screenShown);
  EXPECT_EQ(Cpu().registers.pc, kProgram);  // the key only brought the debugger back
  EXPECT_TRUE(FullyRedrawn());
}

TEST_F(DebuggerCore, ColourSchemeCommandsRedrawInFull) {
  Type("BW");
  EXPECT_EQ(colorScheme, 1u);
  EXPECT_TRUE(FullyRedrawn());
  ClearDrawing();
  Type("COLOR");
  EXPECT_EQ(colorScheme, 0u);
  EXPECT_TRUE(FullyRedrawn());
}

TEST_F(DebuggerCore, BenchSetsUpItsProgramAndShowsIt) {
  Type("BENCH");
  EXPECT_EQ(Cpu().registers.pc, 0x0300);
  EXPECT_EQ(Cpu().registers.sp, 0x01FF);
  EXPECT_TRUE(ScreenDrawn());
}

// ---- EXTBENCH and the files --------------------------------------------------------------

TEST_F(DebuggerCore, ExtbenchRunsTheMachineFromATickEdge) {
  Type("PROFILE");
  TypeCharacters("EXTBENCH");
  // The clock is made virtual after the letters are typed, so the readings counted are those Enter
  // causes: 5000 first, then 5010, where the tick has changed and the run begins.
  HeadlessUseVirtualClock(true, 5000, 10);
  DebuggerProcessKey(VK_RETURN);
  EXPECT_EQ(AppMode, uint32_t(MODE_RUNNING));
  EXPECT_EQ(BenchStartTick, 5010u);  // the first reading after the one it started from
  EXPECT_TRUE(PacingResync);
  EXPECT_EQ(KeyboardGetLastChar(), 0x20);
  EXPECT_TRUE(HostFileExists((folder.Path() + "Profile.txt").c_str()));
}

TEST_F(DebuggerCore, ImdWritesTheImageWithTheWorkAreaAndIcdNoCode) {
  // The sizes below hold for module slot 0, so the test stops here if another is selected. The
  // image file is three times 64K, 196608 bytes. ICD writes to the same Output.bin and leaves it
  // empty in place of the image.
  ASSERT_EQ(Cpu().moduleSlot, 0u);
  Memory().image[0x1234] = 0x5A;
  Type("IMD");
  std::vector<uint8_t> image = folder.Read("Output.bin");
  ASSERT_EQ(image.size(), 3u * 65536);
  EXPECT_EQ(image[0x1234], 0x5A);
  Type("ICD 300");
  EXPECT_TRUE(HostFileExists((folder.Path() + "Output.bin").c_str()));
  EXPECT_TRUE(folder.Read("Output.bin").empty());
}

TEST_F(DebuggerCore, TraceFileGetsALinePerSteppedInstruction) {
  // The file must hold three lines and not five: the first step of T 3 is logged like the later
  // two, and the T 2 typed after DebuggerEnd adds nothing.
  Type("TF");
  TypeAndStep("T 3");
  DebuggerEnd();  // closes it
  TypeAndStep("T 2");
  std::vector<uint8_t> lines = folder.Read("Trace.txt");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), uint8_t('\n')), 3);
}

// ---- Entering and leaving ----------------------------------------------------------------

TEST_F(DebuggerCore, BeginStopsTheMachineAndCentresOnPc) {
  AppMode = MODE_RUNNING;
  // The pointer and the mode are set wrong on purpose, so that DebuggerBegin has to put both
  // right.
  debugMemory = nullptr;
  Cpu().registers.pc = 0x0400;  // zeros (BRK) all around
  ClearDrawing();
  DebuggerBegin();
  EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG));
  EXPECT_EQ(debugMemory, Memory().image);
  EXPECT_EQ(codeTop, 0x0400 - 9);
  EXPECT_TRUE(FullyRedrawn());
}

TEST_F(DebuggerCore, KeysAndCharactersOutsideTheDebuggerAreIgnored) {
  // The mode alone decides: the debugger was begun in SetUp, yet while the machine runs its keys
  // neither fill the input line nor step.
  AppMode = MODE_RUNNING;
  TypeCharacters("T");
  DebuggerProcessKey(VK_SPACE);
  EXPECT_STREQ(DebuggerCommandLines[0], "");
  EXPECT_EQ(Cpu().registers.pc, kProgram);
}

TEST_F(DebuggerCore, InitializeClearsBreakpointsAndWatches) {
  Type("BPM 300");
  Type("W 300");
  // Destroying and initializing again must not carry old entries over. TearDown destroys once
  // more, which pairs with the DebuggerInitialize here.
  DebuggerDestroy();
  DebuggerInitialize();
  for (const DebuggerBreakpoint& slot : DebuggerBreakpoints) EXPECT_EQ(slot.length, 0);
  for (int32_t watch : DebuggerWatches) EXPECT_EQ(watch, -1);
}

}  // namespace
