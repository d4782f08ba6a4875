// Types arbitrary characters and keys into the debugger of a running //e: every byte below $80
// is a typed character, $80-$8F one of the keys the debugger handles, and the bytes above type
// a command word, so that whole commands come up often. A command that starts stepping is
// stepped as the message loop would, and Escape ends it after a bound.
// The program's folder is a temporary one and no host device is opened, so the file commands
// and the I/O commands reach nothing real.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "devices/speaker.h"
#include "host/headless/headless.h"
#include "host/keys.h"
#include "memory/memory.h"
#include "shell/settings.h"
#include "shell/shell.h"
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

std::string folder;
char initialLines[kDebuggerCommandLines][kDebuggerLineLength + 1];

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

std::filesystem::path TemporaryRoot() {
  std::error_code ignored;
  if (std::filesystem::is_directory("/dev/shm", ignored)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

void WriteFile(const std::string& path, const void* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) std::abort();
  if (size && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);
}

// Firmware whose every byte tells its offset apart, resetting to $FA62.
std::vector<uint8_t> RomImage() {
  std::vector<uint8_t> rom(kMemoryRomSize);
  for (uint32_t i = 0; i < rom.size(); ++i) rom[i] = uint8_t(i * 7 + i / 256);
  rom[kRomResetOffset] = uint8_t(kResetVector);
  rom[kRomResetOffset + 1] = uint8_t(kResetVector >> 8);
  return rom;
}

// One machine for the whole run, in a folder removed at exit.
void StartOnce() {
  static const bool started = [] {
    std::string pattern = (TemporaryRoot() / "vintra-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder = pattern + "/";
    std::atexit(RemoveFolder);
    SettingsSetEnabled(false);
    HeadlessUseVirtualClock(true, 1, 10);  // EXTBENCH's wait for a new tick ends at once
    HeadlessUseRecordingWave(true);
    HeadlessScriptJoystick(false, 0, 0, 0);
    SoundType = SOUND_DISABLED;
    std::vector<uint8_t> rom = RomImage();
    WriteFile(folder + "APPLE2E.ROM", rom.data(), rom.size());
    WriteFile(folder + "APPLE2.ROM", rom.data(), rom.size());
    WriteFile(folder + "APPLE2E.SYM", kSymbols, std::strlen(kSymbols));
    ProgramDirectory = folder;
    MachineType = MACHINE_APPLE2E;
    MemoryInitialize();
    VideoInitialize();
    DebuggerInitialize();
    std::memcpy(initialLines, DebuggerCommandLines, sizeof initialLines);
    return true;
  }();
  (void)started;
}

// Each input starts from a freshly reset machine and a debugger as the program starts it.
void StartInput() {
  MemoryReset();
  DebuggerDestroy();
  profiling = false;
  std::memcpy(DebuggerCommandLines, initialLines, sizeof initialLines);
  stepCount = 0;
  stopAddress = -1;
  stepCounter = 0;
  colorScheme = 0;
  memoryDumpShown = false;
  memoryDumpAddress = 0;
  screenShown = false;
  BenchStartTick = 0;
  DebuggerInitialize();
  AppMode = MODE_RUNNING;
  DebuggerBegin();
  HeadlessClearMessageBoxes();
  HeadlessClearDrawnText();
  HeadlessClearBlits();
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
