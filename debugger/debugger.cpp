// The debugger's state, its command line and parser, the command table and its handlers, and
// stepping under breakpoints.
#include "debugger/debugger.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "cpu/cpu.h"
#include "debugger/disassembler.h"
#include "debugger/display.h"
#include "debugger/files.h"
#include "devices/keyboard.h"
#include "host/host.h"
#include "host/keys.h"
#include "machine/machine.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "shell/benchmark.h"
#include "shell/pacing.h"
#include "shell/shell.h"
#include "video/video.h"

// ---- State -------------------------------------------------------------------------------

uint32_t BenchStartTick = 0;

namespace {

// The command lines as the debugger starts: the banner among the history.
constexpr char kStartCommandLines[kDebuggerCommandLines][kDebuggerLineLength + 1] = {
    "",                    // the input line
    " ",                   // history, most recent first
    " Vintra for Linux",
    " ",
    " ",
};

}  // namespace

// Row 0 is the line being typed and the later rows are history, newest first. The text has to
// match kStartCommandLines, because DebuggerResetState copies that table over this one.
char DebuggerCommandLines[kDebuggerCommandLines][kDebuggerLineLength + 1] = {
    "", " ", " Vintra for Linux", " ", " ",  // the lines of kStartCommandLines
};
DebuggerArgument DebuggerArguments[kDebuggerArguments] = {};
// A slot with length 0 is free, whatever its enabled flag says. A disabled breakpoint keeps its
// length and so still occupies its slot.
DebuggerBreakpoint DebuggerBreakpoints[kDebuggerBreakpoints] = {};
// -1 marks a free slot; 0 cannot, since $0000 is an address that may be watched.
int32_t DebuggerWatches[kDebuggerWatches] = {-1, -1, -1, -1, -1};

// Instructions still to step: a positive count runs down to 0, a negative one has no limit, and 0
// makes the next DebuggerStep end the stepping.
int32_t stepCount = 0;
uint32_t stepCycles = 0;
// The pc at which stepping stops. -1 means none: a 16-bit pc widened to int32_t is never negative,
// so the comparison cannot match.
int32_t stopAddress = -1;
uint16_t stepStartPc = 0;
// The pc before the latest stepped instruction, which "R P L" puts back. Registers and memory are
// not restored with it.
uint16_t lastPc = 0;
// Counts the steps after which stepping went on. It paces the screen updates, tells EndStepping
// whether one took place, and is zeroed there.
uint32_t stepCounter = 0;
uint16_t codeTop = 0;
// Points into the machine's memory and is not owned here. It is null until DebuggerBegin sets it,
// so the handlers that write through it test it first.
uint8_t* debugMemory = nullptr;
uint16_t memoryDumpAddress = 0;
uint32_t colorScheme = 0;
bool profiling = false;
uint32_t opcodeCounts[256] = {};
bool breakpointsShown = false;
bool watchesShown = false;
bool memoryDumpShown = false;
bool screenShown = false;

namespace {

constexpr uint32_t kColorScheme = 0;
constexpr uint32_t kMonochromeScheme = 1;
constexpr int kCodeWindowLines = 19;
constexpr uint32_t kRefreshInterval = 65536;  // stepped instructions between screen updates
constexpr uint16_t kStepScrollReach = 3;      // a pc this far past the start scrolls by one line
constexpr uint32_t kAddressSpace = 0x10000;
constexpr uint16_t kIoFirst = 0xC000;
constexpr uint16_t kIoLast = 0xC0FF;
constexpr uint16_t kStackPage = 0x0100;
constexpr uint8_t kNop = 0xEA;
constexpr uint8_t kPageNewer = 0x01;  // the image page is to be copied back to its bank
constexpr uint32_t kSingleImageSlot = 0;
constexpr uint32_t kMultiImageSlot = 2;
constexpr uint32_t kImageSize = 0x10000;
constexpr uint32_t kImagesWithWorkArea = 3;  // slot 0's module keeps two images' worth behind it
// strtok treats a run of these as one separator, so "R A=5", "R A 5" and "R A, 5" parse alike.
constexpr char kSeparators[] = " ,-=";
constexpr char kFlagLetters[] = "CZIDBRVN";  // letter position = bit number of ps
constexpr int kFirstPrintable = 0x21;
constexpr int kLastPrintable = 0x7E;

char* InputLine() { return DebuggerCommandLines[0]; }

bool IsIoAddress(uint32_t address) { return address >= kIoFirst && address <= kIoLast; }

// ---- Parsing -----------------------------------------------------------------------------

int HexDigit(char c) {
  // Gives 0-15 for a digit in either case and -1 for any other character, the terminator included,
  // so scans stop at the end of the string.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A hexadecimal number as the C library reads one (leading blanks, '+', "0x"); `*end` is left
// at `text` when there are no digits.
uint16_t ReadHex(const char* text, const char** end) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+') ++p;
  // The prefix is skipped when a digit follows it. A bare "0x" therefore reads as the number 0 and
  // leaves `*end` at the 'x'.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0) p += 2;
  if (HexDigit(*p) < 0) {
    *end = text;
    return 0;
  }
  uint32_t value = 0;
  // Excess high digits are shifted out and the return keeps the low 16 bits: "12345" gives $2345.
  for (; HexDigit(*p) >= 0; ++p) value = value << 4 | uint32_t(HexDigit(*p));
  *end = p;
  return uint16_t(value);
}

// "300" is $0300; "300L10" is $0300 with length $10; anything else after the number makes it 0.
void ConvertToken(const char* token, DebuggerArgument& argument) {
  // strncpy writes no terminator when the token fills the space, so the next line sets one. The
  // number is read from the whole token, not from this shortened copy.
  std::strncpy(argument.text, token, kDebuggerArgumentText - 1);
  argument.text[kDebuggerArgumentText - 1] = '\0';
  argument.value = 0;
  argument.length = 0;
  const char* end = nullptr;
  uint16_t value = ReadHex(token, &end);
  // The command word passes through here as well, so "BC" gets the value $BC. Handlers look at
  // argument 0 by its text and not by its value.
  if (*end == '\0') {
    argument.value = value;
  } else if (*end == 'L') {
    argument.value = value;
    const char* lengthEnd = nullptr;
    uint16_t length = ReadHex(end + 1, &lengthEnd);
    // A bad length leaves the address in place with length 0: "300LZ" is $0300 without a length.
    // Handlers then use a length of 1.
    if (*lengthEnd == '\0') argument.length = length;
  }
}

// Splits the input line into the argument table; returns the number of arguments.
int DebuggerParseLine() {
  // strtok overwrites separators with terminators, so it works on a copy and the input line stays
  // whole.
  char line[kDebuggerLineLength + 1];
  std::memcpy(line, InputLine(), sizeof line);
  int count = 0;
  for (char* token = std::strtok(line, kSeparators); token && count < kDebuggerArguments;
       token = std::strtok(nullptr, kSeparators))
    ConvertToken(token, DebuggerArguments[count++]);
  // Clearing the unused entries lets handlers read an argument that was not typed: CmdMemoryFill
  // and CmdOutput then find the value 0 instead of one from an earlier command.
  for (int i = count; i < kDebuggerArguments; ++i) DebuggerArguments[i] = {};
  // The command word is not counted: "ME 300 A9" gives 2, with the arguments at indexes 1 and 2.
  // An empty line gives 0, as does a command by itself.
  return count > 0 ? count - 1 : 0;
}

// ---- Address arguments -------------------------------------------------------------------

bool IsNumber(const DebuggerArgument& argument) { return argument.text[0] == '0' || argument.value != 0; }

// The address argument `i` gives: its value, or the symbol it names; false for an unknown name.
bool ArgumentAddress(int i, uint16_t* address) {
  const DebuggerArgument& argument = DebuggerArguments[i];
  // A number wins over a symbol of the same spelling: "FACE" is $FACE and is not looked up. Text
  // whose value came out as 0 is taken for a name unless it starts with '0'.
  if (IsNumber(argument)) {
    *address = argument.value;
    return true;
  }
  int32_t symbol = DebuggerFindSymbol(argument.text);
  // A symbol at address 0 is treated like an unknown one; $0000 has to be given as a number.
  if (symbol <= 0) return false;
  *address = uint16_t(symbol);
  return true;
}

// ---- Small helpers of the handlers -------------------------------------------------------

bool IsAll(const DebuggerArgument& argument) { return std::strcmp(argument.text, "*") == 0; }

// Argument `i` names slot 1-5 (returned 0-4), or -1.
int SlotNumber(int i, int slots) {
  // Slot numbers are typed from 1 while the tables count from 0: "BC 2" clears entry 1. Text that
  // is not a number has the value 0 and so yields -1.
  uint16_t number = DebuggerArguments[i].value;
  return number >= 1 && number <= slots ? number - 1 : -1;
}

// The range is half open: $0300 with length $10 covers $0300 to $030F. The end is computed in 32
// bits, so a range reaching $FFFF ends at $10000 and does not wrap to 0.
bool BreakpointCovers(const DebuggerBreakpoint& slot, int32_t address) {
  return slot.length != 0 && slot.enabled && address >= slot.start && address < int32_t(slot.start) + slot.length;
}

// Disabled breakpoints count too, which keeps their panel visible so that they can be enabled
// again.
bool AnyBreakpointLeft() {
  for (const DebuggerBreakpoint& slot : DebuggerBreakpoints)
    if (slot.length != 0) return true;
  return false;
}

bool AnyWatchLeft() {
  for (int32_t watch : DebuggerWatches)
    if (watch != -1) return true;
  return false;
}

// Debugger writes into the image must survive the page being banked out.
void WriteDebugMemory(uint16_t address, uint8_t value) {
  debugMemory[address] = value;
  Memory().pageFlags[address >> 8] = kPageNewer;
}

// This arms the stepping but executes nothing; each DebuggerStep call then carries out at most one
// instruction. stepStartPc is taken here because EndStepping compares the final pc with it.
void StartStepping(int32_t count, uint32_t cycles, int32_t stop) {
  stepCount = count;
  stepCycles = cycles;
  stopAddress = stop;
  stepStartPc = Cpu().registers.pc;
  AppMode = MODE_STEPPING;
}

void DrawCommandLines() {
  for (int line = kDebuggerCommandLines - 1; line >= 0; --line) DebuggerDrawCommandLine(line);
}

// ---- Command handlers --------------------------------------------------------------------
// Each gets the number of arguments and returns true to have the debugger screen redrawn.

using DebuggerCommandHandler = bool (*)(int argc);

// Without arguments it sets a one-byte breakpoint at the pc. Otherwise each argument that gives an
// address takes the first free slot, unknown names are passed over, and a full table ends the
// loop.
bool CmdBreakpointSet(int argc) {
  bool set = false;
  int arguments = argc > 0 ? argc : 1;
  for (int i = 1; i <= arguments; ++i) {
    uint16_t address = Cpu().registers.pc;
    if (argc > 0 && !ArgumentAddress(i, &address)) continue;
    DebuggerBreakpoint* slot = nullptr;
    for (DebuggerBreakpoint& candidate : DebuggerBreakpoints)
      if (!slot && candidate.length == 0) slot = &candidate;
    if (!slot) break;
    // Limits the range to the end of the address space: "BPM FFF0L20" has room for $10 bytes, so
    // the length becomes $10. At address 0 the room is $10000, but a parsed length is at most
    // $FFFF, so the cast loses nothing.
    uint32_t room = kAddressSpace - address;
    uint32_t length = DebuggerArguments[i].length;
    if (argc == 0 || length == 0) length = 1;
    *slot = {address, uint16_t(length < room ? length : room), true};
    set = true;
  }
  if (set) breakpointsShown = true;
  return set;
}

// Takes slot numbers or "*". When the last breakpoint goes, the panel is hidden and the display
// redrawn here; returning false then keeps EnterLine from drawing it a second time.
bool CmdBreakpointClear(int argc) {
  if (argc == 0 || !breakpointsShown) return false;
  for (int i = 1; i <= argc; ++i) {
    if (IsAll(DebuggerArguments[i])) {
      for (DebuggerBreakpoint& slot : DebuggerBreakpoints) slot = {};
    } else if (int n = SlotNumber(i, kDebuggerBreakpoints); n >= 0) {
      DebuggerBreakpoints[n] = {};
    }
  }
  if (AnyBreakpointLeft()) return true;
  breakpointsShown = false;
  DebuggerDisplay(true);
  return false;
}

// Setting the flag on a free slot has no effect: its length stays 0, so BreakpointCovers rejects
// it, and CmdBreakpointSet writes the flag anew when it fills the slot.
bool EnableBreakpoints(int argc, bool enabled) {
  if (argc == 0 || !breakpointsShown) return false;
  for (int i = 1; i <= argc; ++i) {
    if (IsAll(DebuggerArguments[i])) {
      for (DebuggerBreakpoint& slot : DebuggerBreakpoints) slot.enabled = enabled;
    } else if (int n = SlotNumber(i, kDebuggerBreakpoints); n >= 0) {
      DebuggerBreakpoints[n].enabled = enabled;
    }
  }
  return true;
}

bool CmdBreakpointDisable(int argc) { return EnableBreakpoints(argc, false); }

bool CmdBreakpointEnable(int argc) { return EnableBreakpoints(argc, true); }

// The setup may leave the pc elsewhere, so the code window is centred on it again before the
// redraw.
bool CmdBenchmark(int) {
  CpuSetupBenchmark();
  DebuggerCenterCode(Cpu().registers.pc);
  return true;
}

// Redraws by itself with the new scheme, hence the false result.
bool SetColorScheme(uint32_t scheme) {
  colorScheme = scheme;
  DebuggerDisplay(true);
  return false;
}

bool CmdBlackAndWhite(int) { return SetColorScheme(kMonochromeScheme); }

bool CmdColor(int) { return SetColorScheme(kColorScheme); }

// Sets where the dump starts and makes it visible; the redraw asked for by the result does the
// showing. Without a usable address the earlier dump stays as it was.
bool CmdMemoryDump(int argc) {
  uint16_t address = 0;
  if (argc < 1 || !ArgumentAddress(1, &address)) return false;
  memoryDumpAddress = address;
  memoryDumpShown = true;
  return true;
}

// Runs the machine from the debugger; the program's first speaker access ends the timing.
bool CmdExternalBenchmark(int) {
  // Leaving for MODE_RUNNING needs the same finishing work as DebuggerEnd: the profile is written
  // and the trace closed before the machine runs on.
  if (profiling) DebuggerWriteProfile();
  DebuggerCloseTrace();
  AppMode = MODE_RUNNING;
  VideoRedrawScreen();
  uint32_t start = HostGetTickCount();
  uint32_t now = start;
  while (now == start) now = HostGetTickCount();  // the edge of a tick, for a clean start
  BenchStartTick = now;
  Notifications().speakerToggled = false;  // an access before the start does not end it
  InputKeyTyped(VK_SPACE);
  PacingResync = true;
  return false;
}

// The argument is where to stop, not where to start: "GOTO 300" runs from the current pc until the
// pc is $0300. Without one, stepping lasts until a breakpoint or Escape.
bool CmdGo(int argc) {
  int32_t stop = -1;
  if (argc > 0) {
    const DebuggerArgument& argument = DebuggerArguments[1];
    int32_t symbol = argument.value != 0 ? argument.value : DebuggerFindSymbol(argument.text);
    stop = symbol > 0 ? symbol : 0;
  }
  // StepOnce counts down positive counts alone, so -1 never reaches 0. No step is made here; later
  // DebuggerStep calls do the running.
  StartStepping(-1, 0, stop);
  return false;
}

bool CmdInput(int argc) {
  uint16_t address = 0;
  if (argc < 1 || !ArgumentAddress(1, &address)) return false;
  // The tables are indexed by the low byte, so "INPUT C061" and "INPUT 61" call the same handler.
  // The access is made for its effect on the device; the value read is dropped.
  uint8_t low = uint8_t(address);
  IoReadTable[low](Cpu().registers.pc, low, 0, 0);
  return true;
}

bool CmdOutput(int argc) {
  uint16_t address = 0;
  if (argc < 1 || !ArgumentAddress(1, &address)) return false;
  uint8_t low = uint8_t(address);
  // The third parameter is 1 for a write, where CmdInput passes 0. Without a second argument the
  // byte written is 0.
  IoWriteTable[low](Cpu().registers.pc, low, 1, uint8_t(DebuggerArguments[2].value));
  return true;
}

bool CmdModuleCodeDump(int argc) {
  uint16_t address = 0;
  if (argc < 1 || !ArgumentAddress(1, &address)) return false;
  uint8_t* code = nullptr;
  uint32_t length = 0;
  CpuGetModuleCode(address, &code, &length);
  // Without module code for the address, the length is forced to 0 so that nothing is read through
  // the null pointer.
  if (!code) length = 0;
  DebuggerWriteOutput(code, length);
  return false;
}

bool CmdMemoryImageDump(int) {
  // Three images, 196608 bytes, are written when slot 0 is in use and that many remain from the
  // current image on. The second test keeps the dump inside the image memory; otherwise one image
  // of 65536 bytes goes out.
  bool withWorkArea =
      Cpu().moduleSlot == kSingleImageSlot && Memory().imageCurrent + kImagesWithWorkArea <= uint32_t(kMemoryImageCount);
  DebuggerWriteOutput(Memory().image, withWorkArea ? kImagesWithWorkArea * kImageSize : kImageSize);
  return false;
}

// KEY 8D types $8D; KEY Q, which is no number, types the letter's code.
bool CmdKey(int argc) {
  int code = VK_SPACE;
  if (argc > 0) {
    const DebuggerArgument& argument = DebuggerArguments[1];
    // Letters that are hexadecimal digits count as numbers: "KEY A" types code $0A, while "KEY Q"
    // has the value 0 and types the code of 'Q'.
    code = argument.value != 0 ? argument.value : uint8_t(argument.text[0]);
  }
  InputKeyTyped(code);
  return false;
}

// Stores the bytes from argument 2 on at consecutive addresses: "ME 300 A9 05" puts $A9 at $0300
// and $05 at $0301. Values are cut to their low byte, and addresses wrap from $FFFF to $0000.
bool CmdMemoryEnter(int argc) {
  uint16_t address = 0;
  if (argc < 2 || !debugMemory || !ArgumentAddress(1, &address)) return false;
  if (!IsNumber(DebuggerArguments[2])) return false;
  for (int k = 2; k <= argc; ++k) WriteDebugMemory(uint16_t(address + k - 2), uint8_t(DebuggerArguments[k].value));
  return true;
}

// The length comes with the address: "MF 300L10 FF" fills $0300 to $030F with $FF. Without a
// length one byte is filled, and without a value the fill is 0.
bool CmdMemoryFill(int argc) {
  uint16_t address = 0;
  if (argc < 1 || !debugMemory || !ArgumentAddress(1, &address)) return false;
  uint32_t length = DebuggerArguments[1].length ? DebuggerArguments[1].length : 1;
  uint8_t value = uint8_t(DebuggerArguments[2].value);
  for (uint32_t i = 0; i < length; ++i) {
    uint16_t at = uint16_t(address + i);
    // A fill may run across $C000-$C0FF; those addresses are skipped and the bytes on both sides
    // are still written.
    if (!IsIoAddress(at)) WriteDebugMemory(at, value);
  }
  return true;
}

bool CmdProfile(int) {
  // Opcodes are counted on every step whether or not profiling is on, so the counts so far have to
  // be dropped here. The flag decides whether a profile is written on leaving.
  std::memset(opcodeCounts, 0, sizeof opcodeCounts);
  profiling = true;
  return false;
}

// Registers go by the first letter of the argument, so "R P 300" and "R PC 300" both set the pc.
// The code window is centred afterwards, since the pc may have moved.
bool CmdRegister(int argc) {
  const DebuggerArgument& which = DebuggerArguments[1];
  const DebuggerArgument& value = DebuggerArguments[2];
  if (argc == 2 && which.text[0] == 'P' && value.text[0] == 'L') {
    Cpu().registers.pc = lastPc;  // undoes the last step
  } else {
    if (argc < 2 || !IsNumber(value)) return false;
    switch (which.text[0]) {
      case 'A': Cpu().registers.a = uint8_t(value.value); break;
      case 'X': Cpu().registers.x = uint8_t(value.value); break;
      case 'Y': Cpu().registers.y = uint8_t(value.value); break;
      case 'P': Cpu().registers.pc = value.value; break;
      // The stack pointer is held as a full address in page 1: "R S FF" stores $01FF. The page is
      // put back whatever was typed.
      case 'S': Cpu().registers.sp = uint16_t(kStackPage | uint8_t(value.value)); break;
      default: return false;
    }
  }
  DebuggerCenterCode(Cpu().registers.pc);
  return true;
}

// RC, SZ, ...: the command's second letter names the flag.
uint8_t FlagOfCommand() {
  // strchr also finds the terminator, which happens when the command has no second letter; the
  // test of *letter turns that into mask 0. For "RZ" the position is 1 and the mask $02.
  const char* letter = std::strchr(kFlagLetters, DebuggerArguments[0].text[1]);
  return letter && *letter ? uint8_t(1u << (letter - kFlagLetters)) : 0;
}

bool CmdFlagClear(int) {
  Cpu().registers.ps &= uint8_t(~FlagOfCommand());
  return true;
}

bool CmdFlagSet(int) {
  Cpu().registers.ps |= FlagOfCommand();
  return true;
}

// The count is hexadecimal, so "T 10" is 16 steps. The first is made at once and the rest by later
// DebuggerStep calls; "T 0" ends without executing any. EndStepping redraws, so the result is
// false.
bool StartTrace(int argc, uint32_t cycles) {
  int32_t count = argc > 0 ? DebuggerArguments[1].value : 1;
  StartStepping(count, cycles, -1);
  DebuggerStep();
  return false;
}

bool CmdTrace(int argc) { return StartTrace(argc, 0); }

bool CmdTraceLine(int argc) { return StartTrace(argc, 1); }

bool CmdTraceFile(int argc) {
  // The name arrives as the parser left it: upper-cased while typed, and cut at the first blank,
  // comma, '-' or '='.
  DebuggerOpenTrace(argc > 0 ? DebuggerArguments[1].text : nullptr);
  return false;
}

bool CmdUnassemble(int argc) {
  uint16_t address = 0;
  if (argc < 1 || !ArgumentAddress(1, &address)) return false;
  codeTop = address;
  return true;
}

// Each address takes the first free slot, and names that are not known are passed over. With the
// table full, further addresses are ignored.
bool CmdWatch(int argc) {
  bool set = false;
  for (int i = 1; i <= argc; ++i) {
    uint16_t address = 0;
    if (!ArgumentAddress(i, &address)) continue;
    if (IsIoAddress(address)) return false;  // reading a watch would touch a soft switch
    for (int32_t& watch : DebuggerWatches) {
      if (watch != -1) continue;
      watch = address;
      set = watchesShown = true;
      break;
    }
  }
  return set;
}

// Works like CmdBreakpointClear: true while watches remain, and after the last one the panel is
// hidden and the redraw done here.
bool CmdWatchClear(int argc) {
  if (argc == 0 || !watchesShown) return false;
  for (int i = 1; i <= argc; ++i) {
    if (IsAll(DebuggerArguments[i])) {
      for (int32_t& watch : DebuggerWatches) watch = -1;
    } else if (int n = SlotNumber(i, kDebuggerWatches); n >= 0) {
      DebuggerWatches[n] = -1;
    }
  }
  if (AnyWatchLeft()) return true;
  watchesShown = false;
  DebuggerDisplay(true);
  return false;
}

bool CmdZap(int) {
  // The length is read before the loop, because the first write replaces the opcode it depends on.
  // A three-byte instruction becomes three NOPs, so the code after it keeps its place and
  // alignment.
  int length = DebuggerInstructionLength(Cpu().registers.pc);
  for (int i = 0; i < length; ++i) {
    uint16_t at = uint16_t(Cpu().registers.pc + i);
    Memory().image[at] = kNop;
    Memory().pageFlags[at >> 8] = kPageNewer;
  }
  return true;
}

// With screenShown set, EnterLine draws no command lines over the machine's screen, and the next
// key in ProcessDebugKey brings the debugger back.
bool CmdShowScreen(int) {
  VideoRedrawScreen();
  screenShown = true;
  return false;
}

bool CmdHelp(int);

// ---- The command table -------------------------------------------------------------------

struct DebuggerCommand {
  const char* name;
  DebuggerCommandHandler handler;  // null: the command does nothing
};

// Sorted by name in byte order: the lookup stops at the first row past the command's letter.
// clang-format off
constexpr DebuggerCommand DebuggerCommandTable[] = {
    // name       handler
    {"?",         CmdHelp},
    {"BA",        CmdBreakpointSet},
    {"BC",        CmdBreakpointClear},
    {"BD",        CmdBreakpointDisable},
    {"BE",        CmdBreakpointEnable},
    {"BENCH",     CmdBenchmark},
    {"BPM",       CmdBreakpointSet},
    {"BW",        CmdBlackAndWhite},
    {"COLOR",     CmdColor},
    {"D",         CmdMemoryDump},
    {"EXTBENCH",  CmdExternalBenchmark},
    {"GOTO",      CmdGo},
    {"HELP",      CmdHelp},
    {"I",         CmdInput},
    {"ICD",       CmdModuleCodeDump},
    {"IMD",       CmdMemoryImageDump},
    {"INPUT",     CmdInput},
    {"KEY",       CmdKey},
    {"MC",        nullptr},
    {"MD",        CmdMemoryDump},
    {"MDB",       CmdMemoryDump},
    {"MDC",       CmdUnassemble},
    {"ME",        CmdMemoryEnter},
    {"MEB",       CmdMemoryEnter},
    {"MEMORY",    CmdMemoryDump},
    {"MF",        CmdMemoryFill},
    {"MONO",      CmdBlackAndWhite},
    {"MS",        nullptr},
    {"O",         CmdOutput},
    {"P",         nullptr},
    {"PROFILE",   CmdProfile},
    {"R",         CmdRegister},
    {"RB",        CmdFlagClear},
    {"RC",        CmdFlagClear},
    {"RD",        CmdFlagClear},
    {"REGISTER",  CmdRegister},
    {"RET",       nullptr},
    {"RI",        CmdFlagClear},
    {"RN",        CmdFlagClear},
    {"RR",        CmdFlagClear},
    {"RTS",       nullptr},
    {"RV",        CmdFlagClear},
    {"RZ",        CmdFlagClear},
    {"SB",        CmdFlagSet},
    {"SC",        CmdFlagSet},
    {"SD",        CmdFlagSet},
    {"SI",        CmdFlagSet},
    {"SN",        CmdFlagSet},
    {"SR",        CmdFlagSet},
    {"SV",        CmdFlagSet},
    {"SYM",       nullptr},
    {"SZ",        CmdFlagSet},
    {"T",         CmdTrace},
    {"TF",        CmdTraceFile},
    {"TL",        CmdTraceLine},
    {"TRACE",     CmdTrace},
    {"U",         CmdUnassemble},
    {"W",         CmdWatch},
    {"W?",        CmdWatch},
    {"WATCH",     CmdWatch},
    {"WC",        CmdWatchClear},
    {"ZAP",       CmdZap},
    {"\\",        CmdShowScreen},
};
// clang-format on
static_assert(sizeof DebuggerCommandTable / sizeof DebuggerCommandTable[0] == 63);

// What a command line shows of its text in the debugger's font, the leading blank included.
constexpr size_t kShownLineLength = 59;

// The output lines, read from the oldest down, list every command's name; each begins with a
// blank, as the banner does, so that Enter on an empty line does not run it.
bool CmdHelp(int) {
  std::string lines[kDebuggerCommandLines - 1];
  size_t line = 0;
  for (const DebuggerCommand& row : DebuggerCommandTable) {
    // The 1 is the blank put before each name. Once the last line is reached, the remaining names
    // go there even if it is full, and snprintf cuts the text to the row's size.
    bool full = lines[line].size() + 1 + std::strlen(row.name) > kShownLineLength;
    if (full && line + 1 < std::size(lines)) ++line;
    lines[line] += std::string(" ") + row.name;
  }
  // The first line goes to the highest row, the oldest, so the list reads downwards. Row 0 is left
  // alone, while the whole history, the HELP line included, is overwritten.
  for (size_t i = 0; i < std::size(lines); ++i)
    std::snprintf(DebuggerCommandLines[kDebuggerCommandLines - 1 - i], kDebuggerLineLength + 1, "%s",
                  lines[i].empty() ? " " : lines[i].c_str());
  return false;
}

// The row the command names: an exact name, else the only row it abbreviates; null otherwise.
const DebuggerCommand* FindCommand(const char* command) {
  // An exact name wins at once: "BE" is found although BENCH starts with it too. "BEN" fits BENCH
  // alone and finds it, while "B" fits several rows and finds none. An empty command stops at the
  // first row.
  size_t length = std::strlen(command);
  const DebuggerCommand* found = nullptr;
  int matches = 0;
  for (const DebuggerCommand& row : DebuggerCommandTable) {
    if (uint8_t(row.name[0]) > uint8_t(command[0])) break;
    if (std::strncmp(row.name, command, length) != 0) continue;
    found = &row;
    ++matches;
    // Reading at `length` stays within the name, since strncmp has just matched that many
    // characters of it.
    if (row.name[length] == '\0') return found;
  }
  return matches == 1 ? found : nullptr;
}

bool DebuggerExecuteLine(int argc) {
  const DebuggerCommand* command = FindCommand(DebuggerArguments[0].text);
  // Unknown or ambiguous commands and rows with a null handler all give false, so they cause no
  // full redraw.
  return command && command->handler && command->handler(argc);
}

// ---- Keys --------------------------------------------------------------------------------

void StepOneInstruction() {
  StartStepping(1, 0, -1);
  DebuggerStep();
}

void RemoveLastCharacter() {
  size_t length = std::strlen(InputLine());
  if (length > 0) InputLine()[length - 1] = '\0';
  DebuggerDrawCommandLine(0);
}

// The order matters: the line enters the history before it runs, so that CmdHelp can overwrite the
// history with its output, and the input is cleared after parsing has read it.
void EnterLine() {
  char* input = InputLine();
  // Enter on an empty line repeats the last command. Typed lines cannot start with a blank, since
  // DebuggerProcessChar refuses one there, so a leading blank marks output that must not be run.
  if (input[0] == '\0' && DebuggerCommandLines[1][0] != ' ') std::strcpy(input, DebuggerCommandLines[1]);
  // Copying starts at the oldest row so that each line is moved before it is overwritten. The last
  // copy puts the input into row 1.
  for (int line = kDebuggerCommandLines - 1; line >= 1; --line)
    std::strcpy(DebuggerCommandLines[line], DebuggerCommandLines[line - 1]);
  bool redraw = DebuggerExecuteLine(DebuggerParseLine());
  input[0] = '\0';
  if (redraw)
    DebuggerDisplay(false);
  else if (!screenShown && (AppMode == MODE_DEBUG || AppMode == MODE_STEPPING))
    DrawCommandLines();
}

// Instructions differ in length, so the window moves by one instruction at a time and not by a
// fixed number of bytes. The address wraps at both ends of memory.
void MoveCodeWindow(int lines, bool down) {
  for (int i = 0; i < lines; ++i)
    codeTop = down ? uint16_t(codeTop + DebuggerInstructionLength(codeTop)) : DebuggerPreviousInstruction(codeTop);
  DebuggerDisplay(false);
}

void ProcessDebugKey(int keyCode) {
  // The key that leaves the machine's screen is used up by that and does nothing else.
  if (screenShown) {
    screenShown = false;
    DebuggerDisplay(true);
    return;
  }
  switch (keyCode) {
    case VK_SPACE:
      // Space steps while the input is empty and belongs to the text otherwise;
      // DebuggerProcessChar makes the opposite test, so one press does not do both.
      if (InputLine()[0] == '\0') StepOneInstruction();
      break;
    case VK_BACK: RemoveLastCharacter(); break;
    case VK_RETURN: EnterLine(); break;
    case VK_PRIOR: MoveCodeWindow(kCodeWindowLines, false); break;
    case VK_NEXT: MoveCodeWindow(kCodeWindowLines, true); break;
    case VK_UP: MoveCodeWindow(1, false); break;
    case VK_DOWN: MoveCodeWindow(1, true); break;
    default: break;
  }
}

// ---- Stepping ----------------------------------------------------------------------------

// After the last step: the window scrolls by a line for a short step forward, else centres.
void EndStepping() {
  AppMode = MODE_DEBUG;
  uint32_t pc = Cpu().registers.pc;
  // From $0300, a stop at $0301 to $0303 scrolls one line; a longer jump, a backward one or an
  // unchanged pc centres. The sum is 32 bits wide, so a start near $FFFF does not wrap.
  if (pc > stepStartPc && pc <= uint32_t(stepStartPc) + kStepScrollReach)
    codeTop = uint16_t(codeTop + DebuggerInstructionLength(codeTop));
  else
    DebuggerCenterCode(Cpu().registers.pc);
  // From kRefreshInterval steps on, the machine's screen has been drawn during the run, so the
  // debugger asks for the same kind of redraw as when it is entered.
  DebuggerDisplay(stepCounter >= kRefreshInterval);
  stepCounter = 0;
}

// True while stepping goes on after this instruction.
bool StepOnce() {
  // The trace line and lastPc are taken before execution, while the registers still describe the
  // instruction about to run.
  DebuggerTraceInstruction();
  lastPc = Cpu().registers.pc;
  DebuggerExecuteInstruction();
  // The test comes after the execution and looks at the new pc. Stepping that starts on a
  // breakpoint therefore gets past it instead of stopping at once.
  if (int32_t(Cpu().registers.pc) == stopAddress || DebuggerCheckBreakpoint(Cpu().registers.pc, true)) {
    stepCount = 0;
    return false;
  }
  if (stepCount > 0) --stepCount;
  if (stepCount == 0) return false;
  ++stepCounter;
  // The first update, at step 65536, redraws the whole screen because the debugger's display is
  // there until then; later ones just refresh it.
  if (stepCounter % kRefreshInterval == 0) {
    if (stepCounter == kRefreshInterval)
      VideoRedrawScreen();
    else
      VideoRefreshScreen();
  }
  return true;
}

}  // namespace

// ---- What the frame window and the shell call --------------------------------------------

void DebuggerInitialize() {
  for (DebuggerBreakpoint& slot : DebuggerBreakpoints) slot = {};
  for (int32_t& watch : DebuggerWatches) watch = -1;
  breakpointsShown = false;  // a new pass has none to show: no empty panels
  watchesShown = false;
  DebuggerLoadSymbols();
  DebuggerCreateFont();
}

void DebuggerDestroy() {
  // The profile and the trace are finished before the symbols are freed.
  if (profiling) DebuggerWriteProfile();
  DebuggerCloseTrace();
  DebuggerDeleteFont();
  DebuggerFreeSymbols();
  debugMemory = nullptr;  // a restart allocates the machine's memory anew
}

void DebuggerBegin() {
  if (Cpu().moduleSlot == kMultiImageSlot) MemorySetMultiImage(false);  // Memory().image is then the machine's
  // A pointer already set is kept, so entering the debugger again does not change it;
  // DebuggerDestroy clears it so that the next entry fetches a new one.
  if (!debugMemory) debugMemory = Memory().image;
  AppMode = MODE_DEBUG;
  DebuggerSetUndefinedLengths(MachineIsApple2e());
  DebuggerCenterCode(Cpu().registers.pc);
  DebuggerDisplay(true);
}

void DebuggerEnd() {
  if (profiling) DebuggerWriteProfile();
  DebuggerCloseTrace();
}

void DebuggerProcessKey(int keyCode) {
  if (AppMode == MODE_STEPPING) {
    // Escape does not end the stepping itself: the next DebuggerStep finds the count 0 and goes to
    // EndStepping without executing anything.
    if (keyCode == VK_ESCAPE) stepCount = 0;
  } else if (AppMode == MODE_DEBUG) {
    ProcessDebugKey(keyCode);
  }
}

void DebuggerProcessChar(char character) {
  if (AppMode != MODE_DEBUG) return;
  char* input = InputLine();
  size_t length = std::strlen(input);
  bool printable = character >= kFirstPrintable && character <= kLastPrintable;
  if (!(printable || (character == ' ' && length > 0))) return;
  // Further characters are dropped once the input is full, which leaves room for the terminator
  // written below.
  if (length >= size_t(kDebuggerInputLength)) return;
  // Command names, register letters and the 'L' before a length are compared in upper case, so
  // text is converted as it is typed.
  input[length] = char(std::toupper(static_cast<unsigned char>(character)));
  input[length + 1] = '\0';
  DebuggerDrawCommandLine(0);
}

void DebuggerStep() {
  // One call makes at most one step. EndStepping follows in the same call when the count is
  // already 0 or StepOnce reports the end.
  if (stepCount != 0 && StepOnce()) return;
  EndStepping();
}

bool DebuggerCheckBreakpoint(uint16_t address, bool withOperands) {
  // The address itself comes first, then up to two operand addresses, with -1 for those that do
  // not apply. This lets a breakpoint on data stop the stepping as one on code does.
  int32_t candidates[3] = {address, -1, -1};
  if (withOperands) DebuggerGetOperandAddresses(&candidates[1], &candidates[2]);
  for (int32_t candidate : candidates) {
    if (candidate < 0) continue;
    for (const DebuggerBreakpoint& slot : DebuggerBreakpoints)
      if (BreakpointCovers(slot, candidate)) return true;
  }
  return false;
}

// No C++ exception can come out of the CPU (interpreter or module), so the step needs no guard.
void DebuggerExecuteInstruction() {
  // The opcode is counted before execution, because afterwards the pc no longer points at it.
  ++opcodeCounts[Memory().image[Cpu().registers.pc]];
  CpuExecuteCycles(stepCycles);
}

// ---- For tests ---------------------------------------------------------------------------

void DebuggerResetState() {
  // Cleared before the rest, so that no later DebuggerEnd or DebuggerDestroy writes a profile for
  // counts that were reset.
  profiling = false;  // a reset writes no profile
  DebuggerCloseTrace();
  DebuggerDeleteFont();
  DebuggerFreeSymbols();
  DebuggerSetUndefinedLengths(true);
  BenchStartTick = 0;
  // Copies whole rows, terminators and padding included, so nothing of earlier input or history
  // remains.
  std::memcpy(DebuggerCommandLines, kStartCommandLines, sizeof DebuggerCommandLines);
  for (DebuggerArgument& argument : DebuggerArguments) argument = {};
  for (DebuggerBreakpoint& slot : DebuggerBreakpoints) slot = {};
  for (int32_t& watch : DebuggerWatches) watch = -1;
  stepCount = 0;
  stepCycles = 0;
  stopAddress = -1;
  stepStartPc = 0;
  lastPc = 0;
  stepCounter = 0;
  codeTop = 0;
  debugMemory = nullptr;
  memoryDumpAddress = 0;
  colorScheme = 0;
  std::fill(std::begin(opcodeCounts), std::end(opcodeCounts), 0u);
  breakpointsShown = false;
  watchesShown = false;
  memoryDumpShown = false;
  screenShown = false;
}
