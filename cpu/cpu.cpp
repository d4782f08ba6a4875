#include "cpu/cpu.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/host.h"
#include "machine/input.h"
#include "machine/machine.h"
#include "machine/scheduler.h"
#include "machine/setup.h"
#include "memory/memory.h"


namespace {

constexpr int kSlotCount = 3;
constexpr int kRunSlot = 0;     // single-image mode
constexpr int kStepSlot = 1;    // single steps
constexpr int kPagingSlot = 2;  // multi-image mode
constexpr uint32_t kMaxBudget = 65535;
constexpr size_t kWorkAreaSize = 2 * 65536;  // the two images behind the current one
constexpr uint16_t kResetVector = 0xFFFC;
constexpr uint16_t kNmiVector = 0xFFFA;
constexpr uint16_t kIrqVector = 0xFFFE;
constexpr uint8_t kStatusAfterReset = AF_RESERVED;
constexpr uint16_t kStackTop = 0x01FF;
constexpr uint32_t kApple2PlusMarkedFirst = 0x40;  // the ][+ step module leaves $4000-$BFFF unmarked
constexpr uint32_t kApple2PlusMarkedCount = 0x80;

struct ModuleSlot {
  void* library;
  CpuModuleExecuteFn execute;
  CpuModuleGetCodeFn getCode;
  CpuModuleInitializeFn initialize;
};

// The loaded modules are the host's, not the machine's: they work on whichever machine is
// current, through the pointers InitializeModule hands them.
ModuleSlot slots[kSlotCount] = {};
bool flushPending = false;  // a single step ran: the run module's prepared code may be stale

// "Exact": a line pulled at a cycle is seen at an instruction boundary at least this many cycles
// later (the processor samples it at the end of the instruction's next-to-last cycle).
constexpr uint64_t kIrqSampleLead = 2;

void* LoadModule(const char* fileName) { return HostLoadLibrary(DataFilePath(fileName).c_str()); }

void LoadModules() {
  slots[kRunSlot].library = LoadModule("65C02C.so");
  if (MachineIsApple2e()) {
    slots[kStepSlot].library = LoadModule("65C02.so");
  } else {
    slots[kStepSlot].library = LoadModule("6502.so");
    if (!slots[kStepSlot].library) slots[kStepSlot].library = LoadModule("65C02.so");
  }
  slots[kPagingSlot].library = LoadModule("65C02P.so");
  if (!slots[kRunSlot].library) slots[kRunSlot].library = slots[kStepSlot].library;
}

void InitializeModule(const ModuleSlot& slot) {
  slot.initialize(Memory().image, Memory().pageSourceTable, Memory().pageWriteTable, Memory().imageCurrent, Memory().imageLast, &Cpu().registers,
                  IoReadTable, IoWriteTable, Memory().pageFlags);
}

void BindExports(ModuleSlot& slot) {
  slot.execute = reinterpret_cast<CpuModuleExecuteFn>(HostGetProcAddress(slot.library, "CpuExecute"));
  slot.getCode = reinterpret_cast<CpuModuleGetCodeFn>(HostGetProcAddress(slot.library, "CpuGetCode"));
  slot.initialize = reinterpret_cast<CpuModuleInitializeFn>(HostGetProcAddress(slot.library, "CpuInitialize"));
  if (slot.initialize) InitializeModule(slot);
}

// Slot 0 has a library of its own only when "65C02C.so" was found.
bool RunSlotHasOwnLibrary() {
  return slots[kRunSlot].library && slots[kRunSlot].library != slots[kStepSlot].library;
}

void ClearWorkArea() { std::memset(Memory().image + 65536, 0, kWorkAreaSize); }

uint32_t Run(CpuModuleExecuteFn execute, uint32_t budget) { return execute ? execute(budget) : CpuInterpret(budget); }

// Takes a pending NMI, or IRQ when I is clear, unless CLI or PLP asked for one more instruction
// first; returns the cycles spent.
uint32_t TakeInterrupt() {
  CpuState& cpu = Cpu();
  if (cpu.interruptDelayed) return 0;
  if (cpu.nmiPending) {
    cpu.nmiPending = false;
    return CpuInterpretInterrupt(kNmiVector);
  }
  if (cpu.irqLines != 0 && !(cpu.registers.ps & AF_INTERRUPT)) return CpuInterpretInterrupt(kIrqVector);
  return 0;
}

// "Exact": a line pulled at `pulledAt`, too late for the instruction that ends at `boundary` to
// sample it, waits for one more instruction (with I clear; a set I holds it off anyway).
void DelayLateIrq(uint64_t pulledAt, uint64_t boundary) {
  CpuState& cpu = Cpu();
  if (boundary < pulledAt + kIrqSampleLead && !(cpu.registers.ps & AF_INTERRUPT)) cpu.interruptDelayed = true;
}

// One piece of execution between instruction boundaries where the front end looks at the lines
// and the events: at most `budget`, to the next event, one instruction after a CLI or PLP.
uint32_t RunPiece(CpuModuleExecuteFn execute, uint32_t budget) {
  CpuState& cpu = Cpu();
  uint32_t limit = SchedulerCyclesBeforeNext(budget);
  if (cpu.interruptDelayed) {
    cpu.interruptDelayed = false;
    limit = 0;
  }
  cpu.stopRun = false;
  cpu.irqPulledInRun = false;
  cpu.inRun = true;
  uint32_t ran = Run(execute, limit);
  cpu.inRun = false;
  if (cpu.irqPulledInRun) DelayLateIrq(cpu.irqPulledAt, CpuAccessCycle() + ran);
  return ran;
}

// Runs for `cycles`, taking interrupts and running events at instruction boundaries.
uint32_t RunFor(CpuModuleExecuteFn execute, uint32_t cycles) {
  CpuState& cpu = Cpu();
  uint32_t executed = 0;
  while (executed < cycles) {
    SchedulerRunDue();
    cpu.callCycles = executed += TakeInterrupt();
    if (executed >= cycles) break;
    executed += RunPiece(execute, std::min(cycles - executed, kMaxBudget));
    cpu.callCycles = executed;
  }
  SchedulerRunDue();
  return executed;
}

// A single step: an interrupt's entry, when one is due, or one instruction.
uint32_t Step(CpuModuleExecuteFn execute) {
  SchedulerRunDue();
  uint32_t executed = TakeInterrupt();
  if (executed == 0) executed = RunPiece(execute, 0);
  Cpu().callCycles = executed;
  SchedulerRunDue();
  return executed;
}

}  // namespace

void CpuReset() {
  CpuUnloadModules();
  Cpu().registers.a = Cpu().registers.x = Cpu().registers.y = 0;
  Cpu().registers.ps = kStatusAfterReset;
  Cpu().registers.sp = kStackTop;
  Cpu().nmiPending = Cpu().interruptDelayed = false;  // the lines stay as their sources hold them
  if (!Memory().image) return;
  Cpu().registers.pc = uint16_t(Memory().image[kResetVector] | Memory().image[kResetVector + 1] << 8);
  LoadModules();
  for (int slot = kPagingSlot; slot >= kRunSlot; --slot)
    if (slots[slot].library) BindExports(slots[slot]);
}

void CpuUnloadModules() {
  for (int slot = kPagingSlot; slot >= kRunSlot; --slot) {
    void* library = slots[slot].library;
    // A handle shared by the run and step slots is freed once, when the loop reaches the run slot.
    bool sharedWithLower = slot == kStepSlot && library == slots[kRunSlot].library;
    if (library && !sharedWithLower) HostFreeLibrary(library);
  }
  for (ModuleSlot& slot : slots) slot = {};
}

uint32_t CpuExecuteCycles(uint32_t cycles) {
  uint32_t executed;
  Cpu().callCycles = 0;
  if (cycles == 0) {
    flushPending = true;
    executed = Step(slots[kStepSlot].execute);
  } else {
    if (flushPending) {
      flushPending = false;
      if (RunSlotHasOwnLibrary()) ClearWorkArea();
    }
    executed = RunFor(slots[Cpu().moduleSlot].execute, cycles);
  }
  Cpu().callCycles = 0;  // the caller counts them into the pacing's cycles now
  if (!MachineIsApple2e() && slots[kStepSlot].execute)
    std::memset(Memory().pageFlags + kApple2PlusMarkedFirst, 0xFF, kApple2PlusMarkedCount);
  return executed;
}

void CpuNotifyModule() {
  const ModuleSlot& slot = slots[Cpu().moduleSlot];
  if (slot.library && slot.initialize) InitializeModule(slot);
}

void CpuModulesFollowMachine() {
  for (int slot = kPagingSlot; slot >= kRunSlot; --slot)
    if (slots[slot].library && slots[slot].initialize) InitializeModule(slots[slot]);
}

void CpuFlushModuleCache() {
  if (RunSlotHasOwnLibrary()) ClearWorkArea();
}

bool CpuHasPagingModule() { return slots[kPagingSlot].library != nullptr; }

void CpuGetModuleCode(uint16_t address, uint8_t** codePointer, uint32_t* codeLength) {
  *codePointer = nullptr;
  *codeLength = 0;
  if (slots[kRunSlot].getCode) slots[kRunSlot].getCode(address, codePointer, codeLength);
}

void CpuSetIrq(uint32_t source, bool held) {
  uint32_t lines = held ? Cpu().irqLines | source : Cpu().irqLines & ~source;
  if (lines != Cpu().irqLines) Cpu().stopRun = true;
  bool pulled = Cpu().irqLines == 0 && lines != 0;
  Cpu().irqLines = lines;
  // A line pulled from outside a run or an event counts as pulled before the boundary.
  if (!pulled || !MachineIsExact()) return;
  if (Cpu().eventCycle != kCpuNoEvent) {
    DelayLateIrq(Cpu().eventCycle, CpuAccessCycle());
  } else if (Cpu().inRun) {
    Cpu().irqPulledInRun = true;
    Cpu().irqPulledAt = CpuAccessCycle();
  }
}

void CpuSetNmi(bool held) {
  if (held && !Cpu().nmiLine) {
    Cpu().nmiPending = true;
    Cpu().stopRun = true;
  }
  Cpu().nmiLine = held;
}

uint64_t CpuAccessCycle() { return InputNow() + Cpu().callCycles + Cpu().accessOffset; }

// ---- For tests ---------------------------------------------------------------------------

void CpuResetState() {
  CpuUnloadModules();
  Cpu() = CpuState{};
  Scheduler() = SchedulerState{};
  flushPending = false;
}
