// The disassembler: instruction lengths, disassembly lines with symbols, operand addresses,
// and the positioning of the code window.
#pragma once

#include <cstdint>
#include <string>

// The length (1-3) of the addressing mode of the opcode at `address`.
int DebuggerInstructionLength(uint16_t address);
// One disassembly line for the instruction at `address`; `length` receives its length.
std::string DebuggerFormatInstruction(uint16_t address, int* length);
// A symbol's name for exactly `address`, else "$%02X" (length 2) or "$%04X" (length 3), else "".
const char* DebuggerGetAddressText(uint16_t address, int length);
// The pointer address and the effective address of the instruction at pc, each -1 when none.
void DebuggerGetOperandAddresses(int32_t* pointer, int32_t* effective);
// Sets codeTop so that `address` shows on the code window's tenth line.
void DebuggerCenterCode(uint16_t address);
// The start of the instruction shown just above the line whose address is `top`.
uint16_t DebuggerPreviousInstruction(uint16_t top);
// The machine's undefined-opcode lengths: the //e's 2- and 3-byte ones, or 1 on the ][+.
void DebuggerSetUndefinedLengths(bool apple2e);
// The mnemonic of `opcode` as the opcode table gives it.
const char* DebuggerGetMnemonic(uint8_t opcode);
