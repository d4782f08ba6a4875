// The debugger's screen: code window, registers, flags, stack, operand addresses, the optional
// breakpoint, watch and memory panels, and the five command lines, drawn as text cells into the
// frame's screen area.
#pragma once

#include <cstdint>

// Draws everything (with `full`, the backgrounds too).
void DebuggerDisplay(bool full);
// Draws command line 0-4.
void DebuggerDrawCommandLine(int line);
// Draws code line `line` for the instruction at `address`; returns its length.
int DebuggerDrawCodeLine(int line, uint16_t address);
// The debugger font, made by DebuggerInitialize and deleted by DebuggerDestroy.
void DebuggerCreateFont();
void DebuggerDeleteFont();
