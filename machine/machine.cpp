/*
 * Holds the process's own machine, the pointer to the one selected, and settings kept outside
 * both, and locates data files.
 */
#include "machine/machine.h"

#include "machine/setup.h"

#include "host/host.h"

namespace {

Machine processMachine;

}  // namespace

Machine* CurrentMachine = &processMachine;

Machine& ProcessMachine() { return processMachine; }

void MachineSelect(Machine* machine) { CurrentMachine = machine; }

uint32_t MachineType = MACHINE_APPLE2E;
uint32_t CpuTiming = CPU_TIMING_SPECIFIED;
uint32_t DiskRomSectors = kDiskRom16;
std::string ProgramDirectory;
std::string SharedDataDirectory;
bool EnhanceDiskSpeed = true;

// The program's directory wins over the shared one; if neither has the file, the program's path is
// returned. Names are appended directly, so the directory strings must supply any separator.
std::string DataFilePath(const char* name) {
  std::string own = ProgramDirectory + name;
  if (SharedDataDirectory.empty() || HostFileExists(own.c_str())) return own;
  std::string shared = SharedDataDirectory + name;
  return HostFileExists(shared.c_str()) ? shared : own;
}
