#include "machine/machine.h"

#include "machine/setup.h"

namespace {

Machine processMachine;

}  // namespace

Machine* CurrentMachine = &processMachine;

Machine& ProcessMachine() { return processMachine; }

void MachineSelect(Machine* machine) { CurrentMachine = machine; }

uint32_t MachineType = MACHINE_APPLE2E;
uint32_t CpuTiming = CPU_TIMING_SPECIFIED;
std::string ProgramDirectory;
bool EnhanceDiskSpeed = true;
