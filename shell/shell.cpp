#include "shell/shell.h"

#include "devices/joystick.h"
#include "devices/serial.h"
#include "devices/speaker.h"
#include "host/host.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "video/video.h"

uint32_t AppMode = MODE_LOGO;
uint32_t MachineType = MACHINE_APPLE2E;
std::string ProgramDirectory;
bool RestartRequested = false;

void ShellFindProgramDirectory() {
  ProgramDirectory = HostGetProgramPath();
  size_t slash = ProgramDirectory.rfind('/');
  if (slash != std::string::npos) ProgramDirectory.resize(slash + 1);
}

namespace {

constexpr const char* kConfiguration = "Configuration";
constexpr int kPerUser = 1;

// A flag setting read over its variable: any non-zero number is on.
void ReadFlag(const char* name, bool& flag) {
  uint32_t value = flag;
  SettingsReadNumber(kConfiguration, name, kPerUser, &value);
  flag = value != 0;
}

}  // namespace

void ShellReadConfiguration() {
  SettingsReadNumber(kConfiguration, "Computer Emulation", kPerUser, &MachineType);
  SettingsReadNumber(kConfiguration, "Joystick Emulation", kPerUser, &JoystickType);
  SettingsReadNumber(kConfiguration, "Sound Emulation", kPerUser, &SoundType);
  SerialReadPortSetting();
  SettingsReadNumber(kConfiguration, "Emulation Speed", kPerUser, &EmulationSpeed);
  ReadFlag("Enhance Disk Speed", EnhanceDiskSpeed);
  uint32_t mono = uint32_t(monochrome);
  SettingsReadNumber(kConfiguration, "Monochrome Video", kPerUser, &mono);
  monochrome = mono != 0;
}
