// The debugger's shared state. Its commands, display and files come with the debugger itself.
#pragma once

#include <cstdint>

// Host tick at which the EXTBENCH timing run started; 0 when none runs.
extern uint32_t BenchStartTick;

// Start of each pass of the restart loop. The debugger itself (and the symbol file it loads
// here) comes later; until then there is nothing to start.
void DebuggerInitialize();
