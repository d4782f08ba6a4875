// The debugger's files: "APPLE2E.SYM" (read, found as every data file is) and, written into
// ProgramDirectory, the trace file, the profile "Profile.txt" and the dumps "Output.bin".
#pragma once

#include <cstdint>

struct DebuggerSymbol {
  uint16_t address;
  char name[13];  // 12 characters and the terminator
};

// Loads "APPLE2E.SYM" (its messages as the file demands); DebuggerFreeSymbols releases it.
void DebuggerLoadSymbols();
void DebuggerFreeSymbols();
// The symbols, sorted by address, and their count.
const DebuggerSymbol* DebuggerGetSymbols(int* count);
// The address of the symbol called `name`, compared without regard to case and from the last
// entry back; -1 when there is none.
int32_t DebuggerFindSymbol(const char* name);

// The trace, profile and output files are created or emptied in place. None of them overwrites
// a file the program reads or runs (a ROM, the boot disk, the symbol file, a CPU module, the
// program itself): such a name is refused with a line among the command lines.

// TF: opens the trace file `name` (or "Trace.txt" when null) in ProgramDirectory, closing an
// open one first; a name that would leave that folder opens nothing. DebuggerCloseTrace closes it.
void DebuggerOpenTrace(const char* name);
void DebuggerCloseTrace();
// One trace line for the instruction at pc, when a trace file is open.
void DebuggerTraceInstruction();
// Writes "Profile.txt" from opcodeCounts, and clears the counts once it is written.
void DebuggerWriteProfile();
// ICD and IMD: writes `length` bytes to "Output.bin".
void DebuggerWriteOutput(const uint8_t* bytes, uint32_t length);
