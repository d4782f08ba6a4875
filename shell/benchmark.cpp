#include "machine/machine.h"
#include "machine/setup.h"
#include "shell/benchmark.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "cpu/cpu.h"
#include "devices/joystick.h"
#include "disk/disk.h"
#include "host/host.h"
#include "memory/memory.h"
#include "video/logo.h"
#include "video/video.h"

namespace {

constexpr uint16_t kProgramStart = 0x0300;
constexpr uint16_t kStackTop = 0x01FF;
constexpr uint8_t kOpJmp = 0x4C;
constexpr uint16_t kLineSize = 16;
constexpr uint16_t kLastLinePosition = 11;  // from this position on, a line ends with its JMP

// Each runs with its own opcode as operand; the last 11 take a further $00 (an address $00xx).
constexpr uint8_t kOpcodes[] = {
    0x06, 0x16, 0x24, 0x45, 0x48, 0x65, 0x68, 0x76, 0x84, 0x85, 0x86,  // zero page and 1-byte
    0x91, 0x94, 0xA4, 0xA5, 0xA6, 0xB1, 0xB4, 0xC0, 0xC4, 0xC5, 0xE6,  //
    0x19, 0x6D, 0x8D, 0x99, 0x9D, 0xAD, 0xB9, 0xBD, 0xDD, 0xED, 0xEE,  // absolute
};
constexpr size_t kOpcodeCount = sizeof kOpcodes;
constexpr size_t kFirstAbsolute = kOpcodeCount - 11;

void Put(uint16_t& at, uint8_t byte) { Memory().image[at++] = byte; }

void PutJump(uint16_t& at, uint16_t target) {
  Put(at, kOpJmp);
  Put(at, uint8_t(target));
  Put(at, uint8_t(target >> 8));
}

// ---- The measurements --------------------------------------------------------------------

constexpr uint32_t kSettleMs = 500;
constexpr uint32_t kPhaseMs = 1000;
constexpr uint16_t kPatternA = 0x4000;
constexpr uint16_t kPatternB = 0x6000;
constexpr uint16_t kPatternSize = 0x2000;
constexpr uint16_t kPatternGroup = 4;
constexpr uint8_t kFillByte = 0x14;
constexpr uint8_t kOtherByte = 0xAA;
constexpr uint16_t kTextPage = 0x0400;
constexpr uint16_t kTextSize = 0x0400;
constexpr uint16_t kHiResPage = 0x2000;
constexpr uint16_t kHiResSize = 0x2000;
constexpr uint32_t kRunCycles = 100000;
constexpr uint16_t kLoopEnd = 0x0400;  // a correct CPU keeps pc in $0300-$0400
constexpr uint32_t kSearchLimit = 10000;
constexpr int kLoadedFrames = 10;      // game-like frames that also run the CPU
constexpr uint32_t kGameStepCycles = 103;

VideoBenchmarkResults lastResults = {0, 0, 0, 0};  // VideoGetBenchmarkResults

constexpr const char* kCaption = "Benchmarks";
constexpr const char* kProblemQuestion =
    "The emulator has detected a problem while running the CPU benchmark.  Would you like to gather more "
    "information?";
constexpr const char* kErrorFound =
    "The emulator experienced an error %u clock cycles into the CPU benchmark.  Prior to the error, the "
    "program counter was at $%04X.  After the error, it had jumped to $%04X.";
constexpr const char* kErrorNotFound =
    "The emulator was unable to locate the exact point of the error.  This probably means that the problem is "
    "external to the emulator, happening asynchronously, such as a problem in a timer interrupt handler.";
constexpr const char* kResults =
    "Pure Video FPS:\t%u hires, %u text\nPure CPU MHz:\t%u.%u%s\n\nEXPECTED AVERAGE VIDEO GAME\nPERFORMANCE: %u FPS";
constexpr unsigned kInformation = MB_ICONINFORMATION | MB_SETFOREGROUND;
constexpr unsigned kQuestion = MB_ICONQUESTION | MB_YESNO | MB_SETFOREGROUND;

// The benchmarks' boxes belong to the frame window.
int ShowBox(const char* text, unsigned style) { return HostMessageBox(text, kCaption, style, HostGetFrameWindow()); }

// Group k of pattern A holds $14 where bit 6 of k differs from bit 0, else $AA; B the opposite.
void WritePatterns() {
  for (uint16_t group = 0; group < kPatternSize / kPatternGroup; ++group) {
    bool differ = ((group >> 6) & 1) != (group & 1);
    std::memset(Memory().image + kPatternA + group * kPatternGroup, differ ? kFillByte : kOtherByte, kPatternGroup);
    std::memset(Memory().image + kPatternB + group * kPatternGroup, differ ? kOtherByte : kFillByte, kPatternGroup);
  }
}

// Waits for the tick to change and returns the new one: each phase starts on a tick's edge.
uint32_t StartPhase() {
  uint32_t start = HostGetTickCount();
  uint32_t now = start;
  while (now == start) now = HostGetTickCount();
  return now;
}

bool PhaseOver(uint32_t start) { return HostGetTickCount() - start >= kPhaseMs; }

// Frame f of four: odd ones fill the target with `fill`, 0 copies pattern B over it, 2 pattern A.
void DrawFrame(uint32_t frame, uint16_t target, uint16_t size, uint8_t fill) {
  switch (frame % 4) {
    case 0: std::memcpy(Memory().image + target, Memory().image + kPatternB, size); break;
    case 2: std::memcpy(Memory().image + target, Memory().image + kPatternA, size); break;
    default: std::memset(Memory().image + target, fill, size); break;
  }
  VideoRefreshScreen();
}

// A mode with its page filled and drawn whole, then a second of frames; returns their count.
uint32_t CountFrames(uint16_t target, uint16_t size, uint8_t fill) {
  std::memset(Memory().image + target, fill, size);
  VideoRedrawScreen();
  uint32_t frames = 0;
  for (uint32_t start = StartPhase(); !PhaseOver(start);) DrawFrame(frames++, target, size, fill);
  return frames;
}

uint32_t CountCpuRuns() {
  CpuSetupBenchmark();
  uint32_t runs = 0;
  for (uint32_t start = StartPhase(); !PhaseOver(start); ++runs) CpuExecuteCycles(kRunCycles);
  return runs;
}

bool InLoop() { return Cpu().registers.pc >= kProgramStart && Cpu().registers.pc <= kLoopEnd; }

// Runs the test program for ever more cycles until pc leaves the loop, and says where.
void FindCpuError() {
  uint16_t good = kProgramStart;
  for (uint32_t cycles = 0; cycles < kSearchLimit; ++cycles) {
    CpuSetupBenchmark();
    CpuExecuteCycles(cycles);
    if (InLoop()) {
      good = Cpu().registers.pc;
      continue;
    }
    char text[512];
    std::snprintf(text, sizeof text, kErrorFound, unsigned(cycles), unsigned(good), unsigned(Cpu().registers.pc));
    ShowBox(text, kInformation);
    return;
  }
  ShowBox(kErrorNotFound, kInformation);
}

// The first frames also run 100,000 cycles of the machine with its devices, as a game would.
uint32_t CountGameFrames() {
  std::memset(Memory().image + kHiResPage, kOtherByte, kHiResSize);
  VideoRedrawScreen();
  uint32_t frames = 0;
  for (uint32_t start = StartPhase(); !PhaseOver(start);) {
    if (frames < kLoadedFrames) {
      for (uint32_t ran = 0; ran < kRunCycles;) {
        uint32_t cycles = CpuExecuteCycles(kGameStepCycles);
        DiskUpdate(cycles);
        JoystickUpdate(cycles);
        VideoUpdateVbl(cycles, false);
        ran += cycles ? cycles : kGameStepCycles;  // a stopped CPU still ends the step
      }
    }
    DrawFrame(frames++, kHiResPage, kHiResSize, kOtherByte);
  }
  return frames;
}

}  // namespace

VideoBenchmarkResults VideoGetBenchmarkResults() { return lastResults; }

void VideoRunBenchmarks() {
  HostSleep(kSettleMs);
  WritePatterns();
  Video().mode = VF_TEXT;
  uint32_t textFrames = CountFrames(kTextPage, kTextSize, kFillByte);
  Video().mode = VF_HIRES;
  uint32_t hiResFrames = CountFrames(kHiResPage, kHiResSize, kFillByte);
  uint32_t runs = CountCpuRuns();
  if (!InLoop() && ShowBox(kProblemQuestion, kQuestion) == IDYES)
    FindCpuError();
  uint32_t gameFrames = CountGameFrames();
  lastResults = {textFrames, hiResFrames, runs, gameFrames};
  VideoDrawLogo();
  char text[512];
  std::snprintf(text, sizeof text, kResults, unsigned(hiResFrames), unsigned(textFrames), unsigned(runs / 10),
                unsigned(runs % 10), MachineIsApple2e() ? "" : " (6502)", unsigned(gameFrames));
  ShowBox(text, kInformation);
}

void VideoResetBenchmarkResults() { lastResults = {0, 0, 0, 0}; }

void CpuSetupBenchmark() {
  Cpu().registers.a = Cpu().registers.x = Cpu().registers.y = 0;
  Cpu().registers.pc = kProgramStart;
  Cpu().registers.sp = kStackTop;
  uint16_t at = kProgramStart;
  uint16_t line = kProgramStart;
  for (size_t i = 0; i < kOpcodeCount; ++i) {
    Put(at, kOpcodes[i]);
    Put(at, kOpcodes[i]);
    if (i >= kFirstAbsolute) Put(at, 0x00);
    bool last = i + 1 == kOpcodeCount;
    if (last || (at & (kLineSize - 1)) >= kLastLinePosition) {
      line = uint16_t(line + kLineSize);
      PutJump(at, last ? kProgramStart : line);
      at = line;
    }
  }
}
