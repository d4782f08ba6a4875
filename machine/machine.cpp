#include "machine/machine.h"

namespace {

Machine processMachine;

}  // namespace

Machine* CurrentMachine = &processMachine;

Machine& ProcessMachine() { return processMachine; }

void MachineSelect(Machine* machine) { CurrentMachine = machine; }
