#include "shell/shell.h"

#include <map>
#include <string>
#include <utility>

#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "devices/joystick.h"
#include "devices/serial.h"
#include "devices/speaker.h"
#include "disk/disk.h"
#include "disk/image.h"
#include "frame/frame.h"
#include "host/host.h"
#include "memory/memory.h"
#include "shell/calibration.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "video/display.h"
#include "video/palette.h"
#include "video/video.h"

uint32_t AppMode = MODE_LOGO;
bool RestartRequested = false;

void ShellFindProgramDirectory() {
  ProgramDirectory = HostGetProgramPath();
  size_t slash = ProgramDirectory.rfind('/');
  if (slash != std::string::npos) ProgramDirectory.resize(slash + 1);
}

namespace {

constexpr const char* kConfiguration = "Configuration";
constexpr const char* kComputerValue = "Computer Emulation";
constexpr const char* kCpuTimingValue = "CPU Timing";
constexpr const char* kJoystickValue = "Joystick Emulation";
constexpr const char* kSoundValue = "Sound Emulation";
constexpr const char* kCustomSpeedValue = "Custom Speed";
constexpr const char* kSpeedValue = "Emulation Speed";
constexpr const char* kMonochromeValue = "Monochrome Video";
constexpr const char* kMonochromeColorValue = "Monochrome Color";
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr const char* kSerialPortValue = "Serial Port";
constexpr uint32_t kDialogPorts = 4;  // COM1-COM4, which the configuration dialog offers
constexpr const char* kCalibration = "Calibration";
constexpr const char* kPacketSizeValue = "Wave Packet Size";
constexpr const char* kPreferences = "Preferences";
constexpr const char* kStartingDirectory = "Starting Directory";
constexpr size_t kPathSize = 4096;  // the host's longest path, with its terminating zero

// A flag setting read over its variable: any non-zero number is on.
void ReadFlag(const char* name, bool& flag) {
  uint32_t value = flag;
  SettingsReadNumber(kConfiguration, name, SETTINGS_PER_USER, &value);
  flag = value != 0;
}

}  // namespace

void ShellReadConfiguration() {
  SettingsReadNumber(kConfiguration, kComputerValue, SETTINGS_PER_USER, &MachineType);
  uint32_t timing = CPU_TIMING_SPECIFIED;
  SettingsReadNumber(kConfiguration, kCpuTimingValue, SETTINGS_PER_USER, &timing);
  CpuTiming = timing == CPU_TIMING_EXACT ? CPU_TIMING_EXACT : CPU_TIMING_SPECIFIED;  // else "As specified"
  SettingsReadNumber(kConfiguration, kJoystickValue, SETTINGS_PER_USER, &JoystickType);
  SettingsReadNumber(kConfiguration, kSoundValue, SETTINGS_PER_USER, &SoundType);
  ShellReadSerialSettings();
  SettingsReadNumber(kConfiguration, kSpeedValue, SETTINGS_PER_USER, &EmulationSpeed);
  ReadFlag("Enhance Disk Speed", EnhanceDiskSpeed);
  uint32_t mono = uint32_t(monochrome);
  SettingsReadNumber(kConfiguration, kMonochromeValue, SETTINGS_PER_USER, &mono);
  monochrome = mono != 0;
}

bool ShellReadCustomSpeed() {
  uint32_t custom = 0;
  SettingsReadNumber(kConfiguration, kCustomSpeedValue, SETTINGS_PER_USER, &custom);
  return custom != 0;
}

void ShellWriteConfiguration(uint32_t computer, bool customSpeed) {
  SettingsWriteNumber(kConfiguration, kComputerValue, SETTINGS_PER_USER, computer);
  SettingsWriteNumber(kConfiguration, kJoystickValue, SETTINGS_PER_USER, JoystickType);
  SettingsWriteNumber(kConfiguration, kSoundValue, SETTINGS_PER_USER, SoundType);
  SettingsWriteNumber(kConfiguration, kSerialPortValue, SETTINGS_PER_USER, SerialGetPort());
  SettingsWriteNumber(kConfiguration, kCustomSpeedValue, SETTINGS_PER_USER, customSpeed ? 1 : 0);
  SettingsWriteNumber(kConfiguration, kSpeedValue, SETTINGS_PER_USER, EmulationSpeed);
  SettingsWriteNumber(kConfiguration, kMonochromeValue, SETTINGS_PER_USER, uint32_t(monochrome));
}

void ShellReadMonochromeColor() {
  monochromeColor = kWhite;
  SettingsReadNumber(kConfiguration, kMonochromeColorValue, SETTINGS_PER_USER, &monochromeColor);
}

void ShellChooseMonochromeColor() {
  uint32_t color = monochromeColor;
  if (!HostChooseColor(&color, VideoGetDisplay().customColors)) return;
  VideoSetMonochromeColor(color);
  // The logo and the debugger own the screen area; the new colour shows when they give it back.
  if (AppMode != MODE_LOGO && AppMode != MODE_DEBUG) VideoRedrawScreen();
  SettingsWriteNumber(kConfiguration, kMonochromeColorValue, SETTINGS_PER_USER, monochromeColor);
}

namespace {

// Runs `start` with WavePacketSize read from the store, and stores what it leaves there.
template <typename Start>
auto WithStoredPacketSize(Start start) {
  uint32_t stored = 0;
  SettingsReadNumber(kCalibration, kPacketSizeValue, SETTINGS_PER_MACHINE, &stored);
  WavePacketSize = stored;
  auto result = start();
  if (WavePacketSize != stored)
    SettingsWriteNumber(kCalibration, kPacketSizeValue, SETTINGS_PER_MACHINE, WavePacketSize);
  return result;
}

}  // namespace

void ShellReadSerialSettings() {
  uint32_t port = SerialGetPort();
  SettingsReadNumber(kConfiguration, kSerialPortValue, SETTINGS_PER_USER, &port);
  SerialUsePort(port);
  std::map<uint32_t, std::string> devices;
  auto readDevice = [&](uint32_t number) {
    std::string name = "COM" + std::to_string(number) + " Device";
    char path[kPathSize];
    if (SettingsReadString(kPreferences, name.c_str(), SETTINGS_PER_USER, path, sizeof path)) devices[number] = path;
  };
  for (uint32_t number = 1; number <= kDialogPorts; ++number) readDevice(number);
  if (port > kDialogPorts) readDevice(port);
  SerialSetDevices(std::move(devices));
}

void ShellStartSpeaker() {
  WithStoredPacketSize([] {
    SpeakerInitialize();
    return true;
  });
}

bool ShellSetSoundType(HostWindow owner, uint32_t type) {
  return WithStoredPacketSize([&] { return SpeakerSetType(owner, type); });
}

bool ShellSelectDisk(int drive) {
  char stored[kPathSize] = "";
  if (!SettingsReadString(kPreferences, kStartingDirectory, SETTINGS_PER_USER, stored, sizeof stored))
    stored[0] = 0;
  std::string directory = stored;
  bool inserted = DiskSelect(drive, directory);
  if (directory != stored)
    SettingsWriteString(kPreferences, kStartingDirectory, SETTINGS_PER_USER, directory.c_str());
  return inserted;
}

void ShellStartProcess() {
  FrameProvideScreen();
  DiskImageInitialize();
  DiskInitialize();
}

void ShellStopProcess() {
  DiskDestroy();
  DiskImageDestroy();
}

void ShellBeginPass() {
  RestartRequested = false;
  AppMode = MODE_LOGO;
  ShellReadConfiguration();
  ShellReadMonochromeColor();
}

void ShellStartSubsystems() {
  DebuggerInitialize();
  JoystickInitialize();
  MemoryInitialize();
  VideoInitialize();
}

void ShellCalibrateIfNeeded() {
  if (ShellCheckCalibration()) return;
  ShellMeasureTimer();
  ShellCalibrate();
  ShellStoreCalibration();
  // the calibration program ran in the machine's memory
  MemoryDestroy();
  MemoryInitialize();
}

void ShellResetMachine() {
  MemoryReset();
  DiskBoot();
  VideoResetState();
  SerialReset();
  JoystickResetKeys();
}

void ShellStopSubsystems() {
  DebuggerDestroy();
  if (!RestartRequested) ShellStopProcess();
  SerialDestroy();
  CpuUnloadModules();
  MemoryDestroy();
  SpeakerDestroy();
  VideoDestroy();
}

void ShellResetState() {
  AppMode = MODE_LOGO;
  MachineType = MACHINE_APPLE2E;
  CpuTiming = CPU_TIMING_SPECIFIED;
  ProgramDirectory.clear();
  RestartRequested = false;
}
