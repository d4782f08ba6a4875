/*
 * Finds out how coarse the host's clock is, runs the search for the emulator's pacing values, and
 * keeps the results in the settings. The values live in globals shared with the pacing code:
 * ClockGranularity, CycleGranularity, PrecisionTiming and the Calibrating flag.
 * ShellCheckCalibration loads a stored set and tells whether it can be used; ShellStoreCalibration
 * saves the current one. The search itself happens in ShellRunSlice, which ShellCalibrate calls
 * until Calibrating drops to zero.
 */
#include "machine/machine.h"
#include "shell/calibration.h"

#include <cstring>

#include "cpu/cpu.h"
#include "host/host.h"
#include "host/window.h"
#include "memory/memory.h"
#include "shell/pacing.h"
#include "shell/settings.h"

namespace {

constexpr size_t kVersionBufferSize = 20;
constexpr const char* kVersion = VINTRA_VERSION;
constexpr uint32_t kStartGranularity = 50;
constexpr uint32_t kSmallestStep = 10;
constexpr uint32_t kFineEnough = 20;
constexpr int kMeasurements = 40;
constexpr uint32_t kCyclesPerMillisecond = 1000;
constexpr uint32_t kSettleMs = 1000;

// 86 × ROL $3E3E,X at $0000-$0101, then JMP $0000.
constexpr uint16_t kProgramLength = 0x0102;
constexpr uint8_t kRolAbsoluteX = 0x3E;
constexpr uint8_t kJumpBack[3] = {0x4C, 0x00, 0x00};

// "CALIBRATION_DIALOG": the small window that asks the user to wait, with the program's icon.
constexpr int kIconControl = 101;
constexpr int kStaticControl = -1;
constexpr HostDialogControl kCalibrationControls[] = {
    {kIconControl, HOST_CONTROL_ICON, "VINTRA_ICON", 6, 10, 18, 20, 0},
    {kStaticControl, HOST_CONTROL_TEXT, "Calibrating emulator; please wait...", 30, 17, 118, 8, 0},
};
constexpr HostDialogTemplate kCalibrationDialog = {
    "CALIBRATION_DIALOG", "Vintra", 40, 40, 150, 43, "MS Sans Serif", 8,
    kCalibrationControls, int(sizeof kCalibrationControls / sizeof kCalibrationControls[0]),
};

void WriteCalibrationProgram() {
  // One byte value serves as the opcode and both address bytes, so a plain fill makes whole
  // instructions: $0102 is 258 bytes, or 86 times 3. With X at most $FF the writes reach $3F3D,
  // well clear of the program.
  std::memset(Memory().image, kRolAbsoluteX, kProgramLength);
  std::memcpy(Memory().image + kProgramLength, kJumpBack, sizeof kJumpBack);
  Cpu().registers.pc = 0x0000;
}

void WriteVersionMark(int perUser) { SettingsWriteString("", "CurrentVersion", perUser, kVersion); }

constexpr const char* kSystemMark = "RunningOnOS";

void WriteSystemMark(int perUser) { SettingsWriteNumber("", kSystemMark, perUser, HostGetVersion()); }

}  // namespace

// Once both marks match, the reads go straight into the pacing globals, so a false result can
// leave some of them changed.
bool ShellCheckCalibration() {
  char version[kVersionBufferSize];
  uint32_t system = 0;
  if (!SettingsReadString("", "CurrentVersion", SETTINGS_PER_MACHINE, version, sizeof version)) return false;
  if (!SettingsReadNumber("", kSystemMark, SETTINGS_PER_MACHINE, &system)) return false;
  if (std::strcmp(version, kVersion) != 0 || system != HostGetVersion()) return false;
  // a value that cannot be read fails the check as a zero does: a store cut short after the
  // marks (they are written first) calibrates again
  bool read = SettingsReadNumber("Calibration", "Clock Granularity", SETTINGS_PER_MACHINE, &ClockGranularity);
  // The call stands before "&& read" so that it still runs when an earlier read failed.
  read = SettingsReadNumber("Calibration", "Cycle Granularity", SETTINGS_PER_MACHINE, &CycleGranularity) && read;
  read = SettingsReadNumber("Calibration", "Precision Timing", SETTINGS_PER_MACHINE, &PrecisionTiming) && read;
  return read && ClockGranularity && CycleGranularity && PrecisionTiming;
}

void ShellMeasureTimer() {
  ClockGranularity = kStartGranularity;
  uint32_t t0 = HostGetTickCount();
  for (int i = 0; i < kMeasurements && ClockGranularity >= kFineEnough; ++i) {
    uint32_t tick;
    do {
      tick = HostGetTickCount();
    } while (!(tick > t0));
    uint32_t d = tick - t0;
    // The estimate only goes down, and steps under 10 ms are ignored. Steps of 16 ms give 16,
    // which ends the loop; a clock that moves by 1 ms leaves it at 50 after all 40 rounds.
    if (d >= kSmallestStep && d <= ClockGranularity) ClockGranularity = d;
    t0 = tick;
  }
  // A granularity of 16 ms gives 16,000 cycles.
  CycleGranularity = ClockGranularity * kCyclesPerMillisecond;
}

// The window is drawn when shown; nothing is dispatched while the search runs.
void ShellCalibrate() {
  HostDialog window = HostShowModelessDialog(kCalibrationDialog);
  HostSetWaitCursor(true);
  HostSleep(kSettleMs);
  // This sets Calibrating, without which the loop below would end at once.
  ShellBeginCalibration();
  while (Calibrating) ShellRunSlice();
  HostSetWaitCursor(false);
  HostCloseDialog(window);
}

void ShellBeginCalibration() {
  WriteCalibrationProgram();
  Calibrating = 1;
  PrecisionTiming = 1;
}

void ShellStoreCalibration() {
  WriteVersionMark(SETTINGS_PER_MACHINE);
  WriteVersionMark(SETTINGS_PER_USER);
  WriteSystemMark(SETTINGS_PER_MACHINE);
  WriteSystemMark(SETTINGS_PER_USER);
  SettingsWriteNumber("Calibration", "Clock Granularity", SETTINGS_PER_MACHINE, ClockGranularity);
  SettingsWriteNumber("Calibration", "Cycle Granularity", SETTINGS_PER_MACHINE, CycleGranularity);
  SettingsWriteNumber("Calibration", "Precision Timing", SETTINGS_PER_MACHINE, PrecisionTiming);
}

// A zero mark differs from any non-zero host version, so the next check fails although the stored
// values remain.
void ShellRequestCalibration() { SettingsWriteNumber("", kSystemMark, SETTINGS_PER_MACHINE, 0); }
