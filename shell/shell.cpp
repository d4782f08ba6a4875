#include "shell/shell.h"

#include "host/host.h"

uint32_t AppMode = MODE_LOGO;
uint32_t MachineType = MACHINE_APPLE2E;
std::string ProgramDirectory;
bool RestartRequested = false;

void ShellFindProgramDirectory() {
  ProgramDirectory = HostGetProgramPath();
  size_t slash = ProgramDirectory.rfind('/');
  if (slash != std::string::npos) ProgramDirectory.resize(slash + 1);
}
