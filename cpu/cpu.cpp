#include "cpu/cpu.h"

#include <cstring>
#include <string>

#include "host/host.h"
#include "machine/machine.h"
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

uint32_t RunChunked(CpuModuleExecuteFn execute, uint32_t cycles) {
  if (cycles <= kMaxBudget) return Run(execute, cycles);
  uint32_t executed = 0;
  for (uint32_t remaining = cycles; remaining > 0;) {
    uint32_t budget = remaining < kMaxBudget ? remaining : kMaxBudget;
    executed += Run(execute, budget);
    remaining -= budget;
  }
  return executed;
}

}  // namespace

void CpuReset() {
  CpuUnloadModules();
  Cpu().registers.a = Cpu().registers.x = Cpu().registers.y = 0;
  Cpu().registers.ps = kStatusAfterReset;
  Cpu().registers.sp = kStackTop;
  if (!Memory().image) return;
  Cpu().registers.pc = uint16_t(Memory().image[kResetVector] | Memory().image[kResetVector + 1] << 8);
  LoadModules();
  for (int slot = kPagingSlot; slot >= kRunSlot; --slot)
    if (slots[slot].library) BindExports(slots[slot]);
}

void CpuUnloadModules() {
  for (int slot = kPagingSlot; slot >= kRunSlot; --slot) {
    void* library = slots[slot].library;
    bool sharedWithLower = slot == kStepSlot && library == slots[kRunSlot].library;
    if (library && !sharedWithLower) HostFreeLibrary(library);
  }
  for (ModuleSlot& slot : slots) slot = {};
}

uint32_t CpuExecuteCycles(uint32_t cycles) {
  uint32_t executed;
  if (cycles == 0) {
    flushPending = true;
    executed = Run(slots[kStepSlot].execute, 0);
  } else {
    if (flushPending) {
      flushPending = false;
      if (RunSlotHasOwnLibrary()) ClearWorkArea();
    }
    executed = RunChunked(slots[Cpu().moduleSlot].execute, cycles);
  }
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

// ---- For tests ---------------------------------------------------------------------------

void CpuResetState() {
  CpuUnloadModules();
  Cpu() = CpuState{};
  flushPending = false;
}
