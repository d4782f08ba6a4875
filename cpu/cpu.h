// The CPU: the 6502/65C02 interpreter and the front end through which every caller runs it.
//
// Callers run the machine with CpuExecuteCycles, which chunks long runs, single-steps with a
// budget of 0, and hands the work to an external CPU module when one is loaded beside the
// program ("65C02C.so", "65C02.so", "6502.so", "65C02P.so"); without modules the built-in
// interpreter does everything. The interpreter times itself as the machine's timing model says
// (Machine::timing): "As specified" with a fixed count an opcode, or "Exact", where every bus
// access of an instruction is made in order, one a cycle, so that devices see it at its cycle.
//
// Interrupts: cards and devices pull the IRQ line (CpuSetIrq, one bit a source; the line is low
// while any bit is set) and the NMI line (CpuSetNmi; the processor acts on its edge). The front
// end takes them between instructions: NMI first, then IRQ when the I flag is clear, each in 7
// cycles that push pc and the status with B clear, set I (the 65C02 also clears D) and jump
// through $FFFA (NMI) or $FFFE (IRQ). A line changed inside an instruction (by a handler of the
// I/O page) ends the interpreter's run after that instruction; an external module runs its
// budget out first. After CLI or PLP clears I under a held IRQ one more instruction runs, as on the
// processors. In "Exact" the processor samples IRQ before an instruction's last cycle: a line
// pulled in that cycle (by a handler of the I/O page, or by an event due then or at the next
// instruction's first cycle) is taken one instruction later. Between instructions the front end
// also runs the scheduler's events that are due (machine/scheduler.h) and runs the processor no
// further than the next one.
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

constexpr uint64_t kCpuNoEvent = ~uint64_t(0);  // CpuState::eventCycle outside an event

// The processor's part of the machine (machine/machine.h: Cpu()).
struct CpuState {
  CpuRegistersType registers = {};
  // The slot that runs the machine: 0 in single-image mode, 2 in multi-image mode (set by memory).
  uint32_t moduleSlot = 0;
  // The interrupt lines and what the processor noted of them; saved with the machine.
  uint32_t irqLines = 0;          // one bit a source holding IRQ (CpuIrqSource)
  bool nmiLine = false;           // NMI held by its source
  bool nmiPending = false;        // NMI's edge came and the processor has not taken it yet
  bool interruptDelayed = false;  // CLI or PLP just cleared I: one more instruction first
  // The run under way, for CpuAccessCycle and the cut: never saved.
  bool stopRun = false;           // a line or an event changed: the interpreter stops soon
  uint32_t callCycles = 0;        // cycles of the current CpuExecuteCycles call before this run
  uint32_t accessOffset = 0;      // inside a device handler: the access's cycle in this run
  uint64_t eventCycle = kCpuNoEvent;  // while an event's function runs: the cycle it was due at
  // "Exact", within one run piece only (so never saved): a run is under way, and the free IRQ
  // line was pulled in it, at the cycle of the access that pulled it.
  bool inRun = false;
  bool irqPulledInRun = false;
  uint64_t irqPulledAt = 0;
};

// The IRQ source bits: slots 1-7 own bits 1-7; bit 31 is the tests' own.
constexpr uint32_t CpuIrqSource(int slot) { return 1u << slot; }
constexpr uint32_t kCpuIrqTestSource = 1u << 31;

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

// ---- Interrupt lines and the cycle --------------------------------------------------------

// Holds or releases IRQ for `source` (a CpuIrqSource bit or several).
void CpuSetIrq(uint32_t source, bool held);
// Holds or releases NMI; holding it when it was free is the edge the processor takes.
void CpuSetNmi(bool held);
// The machine's cycle now: inside a device handler the cycle of the access it answers ("Exact":
// that bus cycle; "As specified": the end of the instruction), between instructions the cycle
// the next one starts at. The pacing's cycles (InputNow) plus those of the call under way.
uint64_t CpuAccessCycle();

// ---- For tests ---------------------------------------------------------------------------

// Releases every loaded module and clears the registers, the slot, the lines and the
// scheduler's events, as at process start.
void CpuResetState();

// One bus access of "Exact": its cycle (CpuAccessCycle's count), address, value and direction.
struct CpuBusAccess {
  uint64_t cycle;
  uint16_t address;
  uint8_t value;
  bool write;
};
using CpuBusHook = void (*)(const CpuBusAccess& access);
// While a hook is set, "Exact" hands it every access (a slower loop of its own); null ends it.
void CpuSetBusHook(CpuBusHook hook);

// ---- Interpreter (used by the front end and the CPU test runner) ---------------------------------------------

// Runs at least one instruction, then more while the cycles spent are below `budget` (at most
// 65,535); returns the cycles spent. Single-image mode only: writes go through image 0's table.
uint32_t CpuInterpret(uint32_t budget);
// The same, adding the number of instructions it ran to `instructions`.
uint32_t CpuInterpretCounting(uint32_t budget, uint64_t& instructions);
// Enters the interrupt handler whose vector is at `vector` ($FFFA or $FFFE) from the registers,
// as the processor does between instructions; returns the cycles spent (7).
uint32_t CpuInterpretInterrupt(uint16_t vector);

// ---- The external module interface -------------------------------------------------------

using CpuModuleInitializeFn = void (*)(uint8_t* image, uint8_t* (*sourceTable)[256], uint8_t* (*writeTable)[256],
                                        uint32_t imageCurrent, uint32_t imageLast, CpuRegistersType* registers,
                                        const IoHandler* ioReadTable, const IoHandler* ioWriteTable,
                                        uint8_t* pageFlags);
using CpuModuleExecuteFn = uint32_t (*)(uint32_t budget);
using CpuModuleGetCodeFn = void (*)(uint16_t address, uint8_t** codePointer, uint32_t* codeLength);
