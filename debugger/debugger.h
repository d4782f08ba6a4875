// The debugger: a machine-language monitor built into the emulator.
//
// While AppMode is MODE_DEBUG the machine is stopped, the debugger's screen replaces the
// emulated one and every key goes to its command line; while it is MODE_STEPPING the message
// loop calls DebuggerStep, which runs one instruction at a time and checks breakpoints and the
// stop address. The frame window reaches it only through the calls of the first section.
//
// The debugger is four modules: this one (state, command line, commands, stepping),
// disassembler.h (instruction lengths and text), display.h (its screen) and files.h (the symbol,
// trace, profile and output files).
#pragma once

#include <cstdint>

// ---- What the frame window and the shell call --------------------------------------------

// Every start of the emulator: breakpoints and watches cleared, the symbol file loaded, the font made.
void DebuggerInitialize();
// The frame's destruction: the profile written if profiling, the trace closed, everything freed.
void DebuggerDestroy();
// The Debug command: the machine stops and the debugger's screen shows.
void DebuggerBegin();
// The Run command leaving the debugger: the profile written if profiling, the trace closed.
void DebuggerEnd();
// A key-down (virtual-key code) in MODE_DEBUG, or Escape in MODE_STEPPING.
void DebuggerProcessKey(int keyCode);
// A typed character in MODE_DEBUG.
void DebuggerProcessChar(char character);
// One step of MODE_STEPPING, when no host message waits.
void DebuggerStep();
// True when a breakpoint covers `address` (and, with `withOperands`, the operand addresses of
// the instruction at pc).
bool DebuggerCheckBreakpoint(uint16_t address, bool withOperands);
// Counts the opcode at pc and runs it (CpuExecuteCycles with stepCycles).
void DebuggerExecuteInstruction();

// Host tick at which the EXTBENCH timing run started; 0 when none runs (the speaker reports it).
extern uint32_t BenchStartTick;

// ---- For tests ---------------------------------------------------------------------------

// Closes the trace (writing no profile), frees the symbols and the font, and puts the command
// lines, breakpoints, watches, stepping, panels and counts of all four modules back as at
// process start.
void DebuggerResetState();

// ---- The debugger's state, for its other modules -----------------------------------------

constexpr int kDebuggerCommandLines = 5;       // line 0 the input line, 1-4 the history
constexpr int kDebuggerLineLength = 80;
constexpr int kDebuggerInputLength = 68;
constexpr int kDebuggerArguments = 40;
constexpr int kDebuggerBreakpoints = 5;
constexpr int kDebuggerWatches = 5;
constexpr int kDebuggerArgumentText = 12;      // 11 characters and the terminator

struct DebuggerArgument {
  char text[kDebuggerArgumentText];
  uint16_t value;
  uint16_t length;
};

struct DebuggerBreakpoint {
  uint16_t start;
  uint16_t length;  // 0: a free slot
  bool enabled;
};

extern char DebuggerCommandLines[kDebuggerCommandLines][kDebuggerLineLength + 1];
extern DebuggerArgument DebuggerArguments[kDebuggerArguments];
extern DebuggerBreakpoint DebuggerBreakpoints[kDebuggerBreakpoints];
extern int32_t DebuggerWatches[kDebuggerWatches];  // -1: free

extern int32_t stepCount;     // instructions still to step; -1 unbounded
extern uint32_t stepCycles;   // what CpuExecuteCycles gets per step: 0 (T, GOTO, space) or 1 (TL)
extern int32_t stopAddress;   // GOTO's target, -1 none
extern uint16_t stepStartPc;
extern uint16_t lastPc;
extern uint32_t stepCounter;  // instructions stepped since the screen was last drawn
extern uint16_t codeTop;      // the address on the code window's first line
extern uint8_t* debugMemory;  // the memory the memory panel and ME/MF use
extern uint16_t memoryDumpAddress;
extern uint32_t colorScheme;  // 0 colour, 1 monochrome
extern bool profiling;
extern uint32_t opcodeCounts[256];
extern bool breakpointsShown;
extern bool watchesShown;
extern bool memoryDumpShown;
extern bool screenShown;      // the emulated screen shows in place of the debugger
