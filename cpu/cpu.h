// The CPU: the 6502/65C02 interpreter and the front end through which every caller runs it.
//
// Callers run the machine with CpuExecuteCycles, which chunks long runs, single-steps with a
// budget of 0, and hands the work to an external CPU module when one is loaded beside the
// program ("65C02C.so", "65C02.so", "6502.so", "65C02P.so"); without modules the built-in
// interpreter does everything.
#pragma once

#include <cstdint>

#include "memory/io.h"

struct CpuRegistersType {
  uint8_t a;
  uint8_t x;
  uint8_t y;
  uint8_t ps;   // bit 7 N, 6 V, 5 (1 after reset), 4 B, 3 D, 2 I, 1 Z, 0 C
  uint16_t pc;
  uint16_t sp;  // the full stack address, $0100-$01FF
};

enum : uint8_t {
  AF_CARRY = 0x01,
  AF_ZERO = 0x02,
  AF_INTERRUPT = 0x04,
  AF_DECIMAL = 0x08,
  AF_BREAK = 0x10,
  AF_RESERVED = 0x20,
  AF_OVERFLOW = 0x40,
  AF_SIGN = 0x80,
};

// The processor's part of the machine (machine/machine.h: Cpu()).
struct CpuState {
  CpuRegistersType registers = {};
  // The slot that runs the machine: 0 in single-image mode, 2 in multi-image mode (set by memory).
  uint32_t moduleSlot = 0;
};

// ---- Front end ---------------------------------------------------------------------------

// Unloads and reloads the CPU modules and resets the registers (pc from the word at $FFFC).
void CpuReset();
// Runs the CPU for `cycles` (0: exactly one instruction); returns the cycles executed.
uint32_t CpuExecuteCycles(uint32_t cycles);
// Releases every loaded module.
void CpuUnloadModules();
// Hands the memory tables to the running slot's module again after they changed.
void CpuNotifyModule();
// Hands every loaded module the current machine's memory, tables and registers: the modules
// are the host's, so after MachineSelect they would still work on the machine selected before.
void CpuModulesFollowMachine();
// Clears the single-image module's work area after a paging change.
void CpuFlushModuleCache();
// True when a paging module (slot 2) is loaded.
bool CpuHasPagingModule();
// The block of code the single-image module prepared for `address`, or null and 0.
void CpuGetModuleCode(uint16_t address, uint8_t** codePointer, uint32_t* codeLength);

// ---- For tests ---------------------------------------------------------------------------

// Releases every loaded module and clears the registers and the slot, as at process start.
void CpuResetState();

// ---- Interpreter (used by the front end and the CPU test runner) ---------------------------------------------

// Runs at least one instruction, then more while the cycles spent are below `budget` (at most
// 65,535); returns the cycles spent. Single-image mode only: writes go through image 0's table.
uint32_t CpuInterpret(uint32_t budget);
// The same, adding the number of instructions it ran to `instructions`.
uint32_t CpuInterpretCounting(uint32_t budget, uint64_t& instructions);

// ---- The external module interface -------------------------------------------------------

using CpuModuleInitializeFn = void (*)(uint8_t* image, uint8_t* (*sourceTable)[256], uint8_t* (*writeTable)[256],
                                        uint32_t imageCurrent, uint32_t imageLast, CpuRegistersType* registers,
                                        const IoHandler* ioReadTable, const IoHandler* ioWriteTable,
                                        uint8_t* pageFlags);
using CpuModuleExecuteFn = uint32_t (*)(uint32_t budget);
using CpuModuleGetCodeFn = void (*)(uint16_t address, uint8_t** codePointer, uint32_t* codeLength);
