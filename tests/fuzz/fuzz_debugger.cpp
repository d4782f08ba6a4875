// Types arbitrary characters and keys into the debugger of a running //e: every byte below $80
// is a typed character, $80-$8F one of the keys the debugger handles, and the bytes above type
// a command word, so that whole commands come up often. A command that starts stepping is
// stepped as the message loop would, and Escape ends it after a bound.
// The program's folder is a temporary one and no host device is opened, so the file commands
// and the I/O commands reach nothing real.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "debugger/files.h"
#include "devices/speaker.h"
#include "host/headless/headless.h"
#include "host/keys.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/fuzz/fuzz_folder.h"
#include "video/video.h"

namespace {

const int kKeys[] = {VK_RETURN, VK_BACK, VK_SPACE, VK_ESCAPE, VK_PRIOR, VK_NEXT, VK_UP, VK_DOWN, VK_F1, VK_TAB};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr uint8_t kFirstKeyByte = 0x80;
constexpr uint8_t kFirstWordByte = 0x90;
// Command names with their space, and arguments that reach the interesting cases.
const char* const kWords[] = {
    "BPM ",     "BA ",      "BC ",      "BD ",      "BE ",      "BENCH",    "BW",       "COLOR",    "D ",
    "EXTBENCH", "GOTO ",    "I ",       "ICD ",     "IMD",      "INPUT ",   "KEY ",     "MD ",      "MDC ",
    "ME ",      "MF ",      "MONO",     "O ",       "PROFILE",  "R ",       "RC",       "SZ",       "RR",
    "T ",       "TF ",      "TL ",      "TRACE ",   "U ",       "W ",       "WC ",      "ZAP",      "\\",
    "START",    "TARGET",   "COUT",     "L",        "*",        " 0",       "FFFF",     "C0",       "300L",
};
constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
constexpr int kStepBound = 1000;  // instructions a command may step before Escape ends it
constexpr uint32_t kRomResetOffset = 0xFFFC - 0xB000;  // $D000 is at offset $2000 of the file
constexpr uint16_t kResetVector = 0xFA62;
constexpr char kSymbols[] = "0300 START\n0810 TARGET\nFDED COUT\n";

char initialLines[kDebuggerCommandLines][kDebuggerLineLength + 1];

// Firmware whose every byte tells its offset apart, resetting to $FA62.
std::vector<uint8_t> RomImage() {
  std::vector<uint8_t> rom(kMemoryRomSize);
  for (uint32_t i = 0; i < rom.size(); ++i) rom[i] = uint8_t(i * 7 + i / 256);
  rom[kRomResetOffset] = uint8_t(kResetVector);
  rom[kRomResetOffset + 1] = uint8_t(kResetVector >> 8);
  return rom;
}

// One machine for the whole run, in the run's folder.
void StartOnce() {
  static const bool started = [] {
    const std::string& folder = fuzz::Folder();
    SettingsSetEnabled(false);
    HeadlessUseVirtualClock(true, 1, 10);  // EXTBENCH's wait for a new tick ends at once
    HeadlessUseRecordingWave(true);
    HeadlessScriptJoystick(false, 0, 0, 0);
    SoundType = SOUND_DISABLED;
    std::vector<uint8_t> rom = RomImage();
    fuzz::WriteFile(folder + "APPLE2E.ROM", rom.data(), rom.size());
    fuzz::WriteFile(folder + "APPLE2.ROM", rom.data(), rom.size());
    fuzz::WriteFile(folder + "APPLE2E.SYM", reinterpret_cast<const uint8_t*>(kSymbols), std::strlen(kSymbols));
    ProgramDirectory = folder;
    MachineType = MACHINE_APPLE2E;
    ShellStartSubsystems();
    std::memcpy(initialLines, DebuggerCommandLines, sizeof initialLines);
    DebuggerBegin();
    return true;
  }();
  (void)started;
}

// Each input starts from a freshly reset machine, stopped in the debugger with its start
// values (the screen is not drawn afresh: drawing is what costs most here).
void StartInput() {
  MemoryReset();
  DebuggerCloseTrace();
  std::memcpy(DebuggerCommandLines, initialLines, sizeof initialLines);
  for (DebuggerBreakpoint& slot : DebuggerBreakpoints) slot = {};
  for (int32_t& watch : DebuggerWatches) watch = -1;
  breakpointsShown = watchesShown = memoryDumpShown = screenShown = profiling = false;
  stepCount = 0;
  stopAddress = -1;
  stepCounter = 0;
  colorScheme = 0;
  memoryDumpAddress = 0;
  codeTop = Cpu().registers.pc;
  BenchStartTick = 0;
  AppMode = MODE_DEBUG;
  HeadlessClearMessageBoxes();
}

// What the message loop and the frame would do until the debugger has the keyboard again.
void Settle() {
  for (int i = 0; i < kStepBound && AppMode == MODE_STEPPING; ++i) DebuggerStep();
  if (AppMode == MODE_STEPPING) {
    DebuggerProcessKey(VK_ESCAPE);
    DebuggerStep();
  }
  if (AppMode == MODE_RUNNING) {  // EXTBENCH: the Debug command brings the debugger back
    BenchStartTick = 0;
    DebuggerBegin();
  }
  if (AppMode != MODE_DEBUG) std::abort();
  if (std::strlen(DebuggerCommandLines[0]) > size_t(kDebuggerInputLength)) std::abort();
  HeadlessClearDrawnText();  // the record would grow without bound
  HeadlessClearBlits();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartOnce();
  StartInput();
  for (size_t i = 0; i < size; ++i) {
    if (data[i] < kFirstKeyByte) {
      DebuggerProcessChar(char(data[i]));
    } else if (data[i] < kFirstWordByte) {
      DebuggerProcessKey(kKeys[(data[i] - kFirstKeyByte) % kKeyCount]);
    } else {
      for (const char* c = kWords[(data[i] - kFirstWordByte) % kWordCount]; *c; ++c) DebuggerProcessChar(*c);
    }
    Settle();
  }
  return 0;
}
