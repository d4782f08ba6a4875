#include "tests/support/test_reset.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "cards/slots.h"
#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "devices/mixer.h"
#include "devices/serial.h"
#include "devices/speaker.h"
#include "disk/disk.h"
#include "disk/image.h"
#include "frame/frame.h"
#include "frame/screenshot.h"
#include "frame/states.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "shell/benchmark.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/support/test_host.h"
#include "video/logo.h"
#include "video/palette.h"
#include "video/video.h"

namespace {

constexpr const char* kConfigVariable = "VINTRA_CONFIG_DIR";

// The settings folder the process was started with (read at the first reset, before any test);
// a test that wants its own sets it in its set-up, after the reset.
const std::optional<std::string>& StartConfigFolder() {
  static const std::optional<std::string> folder = [] {
    const char* value = std::getenv(kConfigVariable);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }();
  return folder;
}

void RestoreConfigFolder() {
  const std::optional<std::string>& folder = StartConfigFolder();
  if (folder)
    setenv(kConfigVariable, folder->c_str(), 1);
  else
    unsetenv(kConfigVariable);
}

}  // namespace

void TestResetAll() {
  RestoreConfigFolder();
  // What the stop would write outside the process goes first: a profile into a folder that may
  // be gone, the card's power-on line into a host serial port.
  profiling = false;
  SerialResetState();
  RestartRequested = false;  // the stop then closes the disks too
  ShellStopSubsystems();
  ShellResetState();

  DebuggerResetState();
  DiskResetState();
  DiskImageDestroy();
  CpuResetState();
  MemoryResetState();
  SlotsResetState();
  IoResetState();
  SpeakerResetState();
  MixerResetState();
  KeyboardResetState();
  JoystickResetState();
  VideoResetProcessState();
  VideoResetPaletteState();
  VideoDestroyLogo();
  VideoResetBenchmarkResults();
  FrameResetState();
  StatesResetState();
  ScreenshotFixTime(0);
  FrameProvideScreen();  // the video draws on the frame window's screen, as in the program
  PacingResetState();
  SettingsResetState();

  TestResetHost();  // last: the stop and the resets above still call it (a silent beep, fonts deleted)
}
