// A CPU module of the tests' own: it records how the front end calls it.
// Built twice: with CpuExecute, and (TEST_MODULE_NO_EXECUTE) without it.
#include <cstdint>

#include "cpu/cpu.h"  // the module interface's types only; a module links nothing of the program
#include "tests/cpu/test_module.h"

namespace {
TestModuleLog moduleLog;
uint8_t code[3] = {0xEA, 0xEA, 0x60};
}  // namespace

extern "C" {

__attribute__((visibility("default"))) TestModuleLog* TestModuleGetLog() { return &moduleLog; }

__attribute__((visibility("default"))) void CpuInitialize(uint8_t* image, uint8_t* (*)[256], uint8_t* (*)[256],
                                                          uint32_t imageCurrent, uint32_t imageLast,
                                                          CpuRegistersType* registers, const IoHandler*,
                                                          const IoHandler*, uint8_t* pageFlags) {
  ++moduleLog.initializeCalls;
  moduleLog.image = image;
  moduleLog.imageCurrent = imageCurrent;
  moduleLog.imageLast = imageLast;
  moduleLog.registers = registers;
  moduleLog.pageFlags = pageFlags;
}

#ifndef TEST_MODULE_NO_EXECUTE
__attribute__((visibility("default"))) uint32_t CpuExecute(uint32_t budget) {
  if (moduleLog.executeCalls < kTestModuleMaxCalls) moduleLog.budgets[moduleLog.executeCalls] = budget;
  ++moduleLog.executeCalls;
  return budget == 0 ? kTestModuleStepCycles : budget;
}
#endif

__attribute__((visibility("default"))) void CpuGetCode(uint16_t address, uint8_t** codePointer, uint32_t* codeLength) {
  moduleLog.codeAddress = address;
  *codePointer = code;
  *codeLength = sizeof code;
}
}
