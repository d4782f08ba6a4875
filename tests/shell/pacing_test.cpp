// Execution pacing on the headless host's virtual clock: passes, steps, waiting and refreshes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "host/headless/headless.h"
#include "host/keys.h"
#include "machine/input.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "shell/pacing.h"
#include "shell/shell.h"
#include "tests/cpu/test_module.h"
#include "tests/support/test_support.h"
#include "video/display.h"
#include "video/video.h"

namespace {

constexpr uint16_t kLoop = 0x0800;  // JMP $0800
constexpr uint32_t kStartTick = 100000;

class Pacing : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    HeadlessUseVirtualClock(true, kStartTick, 1);  // every tick read moves the clock on, so waits end
    StartMachine();
  }
  void TearDown() override {
    HeadlessUseVirtualClock(false);
    HeadlessReleaseAllKeys();
    VideoDestroy();
    MemoryDestroy();
  }

  void StartMachine() {
    JoystickType = JOYSTICK_DISABLED;  // the PC joystick would read the clock for its polls
    TestStartPass(folder, MACHINE_APPLE2E);
    VideoRedrawScreen();  // nothing left to refresh: no tick reads of its own in the slices
    TestPoke(kLoop, {0x4C, 0x00, 0x08});
    Cpu().registers.pc = kLoop;
    ClockGranularity = 10;
    CycleGranularity = 10000;
    PrecisionTiming = 1;
    EmulationSpeed = 10;
    EnhanceDiskSpeed = true;
    Calibrating = 0;
    AppMode = MODE_RUNNING;
    ShellRunSlice();  // the first call finds the schedule far behind and starts it
  }

  // How far the clock moved from one call's end to the next's: the slice's length.
  static uint32_t CallLength() {
    uint32_t before = HostGetTickCount();
    ShellRunSlice();
    return HostGetTickCount() - before;
  }

  TestFolder folder;
};

TEST_F(Pacing, TwentyThousandCyclesPerSliceRunAsTwoPasses) {
  struct Case {
    uint32_t granularity;
    uint32_t pass;
  };
  for (Case c : {Case{10000, 10000}, Case{20000, 10000}, Case{30000, 15000}}) {
    CycleGranularity = c.granularity;
    uint64_t before = Clock().totalCycles;
    ShellRunSlice();
    uint64_t ran = Clock().totalCycles - before;
    EXPECT_GE(ran, c.granularity) << c.granularity;
    EXPECT_LT(ran, c.granularity + 100) << c.granularity;
    EXPECT_GE(Clock().sliceCycles, c.pass) << "the last pass alone";
    EXPECT_LT(Clock().sliceCycles, c.pass + 100);
  }
}

TEST_F(Pacing, TheTargetAdvancesBySpeed) {
  struct Case {
    uint32_t speed;
    uint32_t calls;
    uint32_t milliseconds;
  };
  const Case cases[] = {
      {10, 10, 100},      // the machine's own speed: 10 ms per 10 ms slice
      {0, 10, 200},       // half speed
      {20, 10, 50},       // double speed
      {15, 1000, 7071},   // 7.071 ms each: 7 and 71 µs carried
      {30, 100, 250},     // four times
  };
  for (const Case& c : cases) {
    EmulationSpeed = c.speed;
    PacingResync = true;
    ShellRunSlice();  // restart the schedule at the new speed
    uint32_t start = HostGetTickCount();
    for (uint32_t i = 0; i < c.calls; ++i) ShellRunSlice();
    // The last wait's 1 ms sleep may end one tick past the target.
    EXPECT_NEAR(HostGetTickCount() - start, c.milliseconds, 1) << "speed " << c.speed;
  }
}

// The cycles run per second of the host's clock: "As specified" a round 1 MHz, "Exact" the
// machine's own clock, and the custom speeds scaled from it.
TEST_F(Pacing, EachTimingModelRunsAtItsClock) {
  struct Case {
    uint32_t timing;
    uint32_t speed;
    double cyclesPerSecond;
  };
  const Case cases[] = {
      {CPU_TIMING_SPECIFIED, 10, 1000000},
      {CPU_TIMING_EXACT, 10, 1020484},
      {CPU_TIMING_EXACT, 0, 1020484 / 2.0},
      {CPU_TIMING_EXACT, 20, 1020484 * 2.0},
  };
  constexpr uint32_t kSlices = 1000;
  for (const Case& c : cases) {
    CurrentMachine->timing = c.timing;
    EmulationSpeed = c.speed;
    PacingResync = true;
    ShellRunSlice();  // restart the schedule at the new clock
    uint32_t start = HostGetTickCount();
    uint64_t cycles = Clock().totalCycles;
    for (uint32_t i = 0; i < kSlices; ++i) ShellRunSlice();
    double seconds = (HostGetTickCount() - start) / 1000.0;
    double rate = (Clock().totalCycles - cycles) / seconds;
    EXPECT_NEAR(rate / c.cyclesPerSecond, 1.0, 0.001)
        << "timing " << c.timing << ", speed " << c.speed << ": " << rate << " cycles a second";
  }
}

TEST_F(Pacing, FullSpeedWaitsForNothing) {
  for (bool scrollLock : {false, true}) {
    EmulationSpeed = scrollLock ? 10 : 40;
    HeadlessSetKeyDown(VK_SCROLL, scrollLock);
    ShellRunSlice();
    EXPECT_TRUE(FullSpeed);
    EXPECT_TRUE(PacingBehind) << "at full speed the video treats the emulation as behind";
    EXPECT_LE(CallLength(), 3u) << "only the tick reads themselves";
  }
  HeadlessSetKeyDown(VK_SCROLL, false);
  EmulationSpeed = 10;
  ShellRunSlice();
  EXPECT_FALSE(FullSpeed);
}

// In both timing models: the nibble drive's and the bit-level drive's.
TEST_F(Pacing, ASpinningDiskWithEnhancedSpeedDoesNotWaitButIsNotFullSpeed) {
  for (uint32_t timing : {CPU_TIMING_SPECIFIED, CPU_TIMING_EXACT}) {
    SCOPED_TRACE(timing);
    CurrentMachine->timing = timing;
    EnhanceDiskSpeed = true;
    PacingResync = true;
    IoReadTable[0xE9](0, 0xC0E9, 0, 0);  // motor on
    IoReadTable[0xEA](0, 0xC0EA, 0, 0);  // drive 1 selected: it spins
    ShellRunSlice();
    EXPECT_LE(CallLength(), 3u);
    EXPECT_FALSE(FullSpeed);
    EnhanceDiskSpeed = false;
    ShellRunSlice();
    EXPECT_GE(CallLength(), 9u) << "without the enhancement the slice keeps real time";
  }
  CurrentMachine->timing = CPU_TIMING_SPECIFIED;
}

TEST_F(Pacing, InTheLogoStateTheScreenIsNeverRefreshed) {
  for (uint32_t mode : {MODE_LOGO, MODE_RUNNING}) {
    AppMode = mode;
    VideoRedrawScreen();
    HeadlessClearBlits();
    Memory().image[0x0400] ^= 0x80;
    Memory().pageFlags[0x04] = 0xFF;
    for (int i = 0; i < 6; ++i) ShellRunSlice();  // past one 50,000-cycle screen check
    EXPECT_EQ(HeadlessGetBlits().empty(), mode == MODE_LOGO) << "mode " << mode;
  }
}

// The cycles at which refreshes began, through a screen that records its locks.
std::vector<uint64_t> refreshCycles;
HostDC RecordRefresh(uint8_t**, long*) {
  refreshCycles.push_back(Clock().totalCycles + Clock().sliceCycles);
  return kNoDC;
}

constexpr uint64_t kFrameCycles = 17030;
constexpr uint64_t kLongestStep = 2000 + 7;  // a coarse step and the instruction that ends past it

// INC $0400; JMP back: the screen changes all the time. Below full speed each frame's picture
// is drawn within a step of the frame's end (coarse steps begin in this test at speed 20); above
// the machine's speed as many a second as the display shows (the headless host's 60); at full
// speed at most one in 50,000 cycles.
TEST_F(Pacing, EveryFrameIsShownAtItsEndAsFastAsTheDisplayShows) {
  struct Case {
    uint32_t speed;
    int slices;                 // one second of real time
    uint64_t fewest, most;      // pictures shown in it
    uint64_t widestFrameGap;    // frames from one picture to the next
  };
  const Case cases[] = {
      {10, 100, 58, 59, 1},  // 1,000,000 cycles: every one of the 58.7 frames
      {0, 50, 29, 30, 1},    // half speed: every frame still
      {20, 200, 59, 61, 2},  // double speed: 117 frames, one for each of the display's 60
  };
  TestPoke(0x0900, {0xEE, 0x00, 0x04, 0x4C, 0x00, 0x09});
  VideoScreen saved = VideoGetScreen();
  for (const Case& c : cases) {
    Cpu().registers.pc = 0x0900;
    EmulationSpeed = c.speed;
    PacingResync = true;
    ShellRunSlice();
    refreshCycles.clear();
    VideoSetScreen({RecordRefresh});
    for (int i = 0; i < c.slices; ++i) ShellRunSlice();
    VideoSetScreen(saved);
    EXPECT_GE(refreshCycles.size(), c.fewest) << "speed " << c.speed;
    EXPECT_LE(refreshCycles.size(), c.most) << "speed " << c.speed;
    for (size_t i = 0; i < refreshCycles.size(); ++i) {
      uint64_t frame = refreshCycles[i] / kFrameCycles;
      EXPECT_LT(refreshCycles[i] - frame * kFrameCycles, kLongestStep) << "speed " << c.speed << ": within a step";
      if (i == 0) continue;
      uint64_t gap = frame - refreshCycles[i - 1] / kFrameCycles;
      EXPECT_GE(gap, 1u) << "speed " << c.speed << ": one picture a frame";
      EXPECT_LE(gap, c.widestFrameGap) << "speed " << c.speed << " at " << refreshCycles[i];
    }
  }
  EmulationSpeed = 40;
  ShellRunSlice();
  refreshCycles.clear();
  VideoSetScreen({RecordRefresh});
  for (int i = 0; i < 100; ++i) ShellRunSlice();
  VideoSetScreen(saved);
  EXPECT_FALSE(refreshCycles.empty());
  for (size_t i = 1; i < refreshCycles.size(); ++i)
    EXPECT_GE(refreshCycles[i] - refreshCycles[i - 1], 50000u) << "full speed keeps the screen check's step";
}

// The step sizes the CPU is asked for, through a CPU module that records its budgets.
// INX; LDA $C000; BPL back (9 cycles a round); then STX $00 and JMP to itself: $00 counts the
// rounds before the key.
TEST_F(Pacing, AKeyStampedInsideASliceTakesEffectAtItsCycle) {
  constexpr uint16_t kCounter = 0x0900;
  TestPoke(kCounter, {0xE8, 0xAD, 0x00, 0xC0, 0x10, 0xFA, 0x86, 0x00, 0x4C, 0x08, 0x09});
  auto roundsBefore = [&](uint64_t delay) {
    Cpu().registers.x = 0;
    Cpu().registers.pc = kCounter;
    IoReadTable[0x10](kLoop, 0xC010, 0, 0);  // the last run's key read
    EXPECT_TRUE(InputPush({InputNow() + delay, InputKind::KeyTyped, 'A', 0}));
    ShellRunSlice();
    return int(Memory().image[0x0000]);
  };
  int early = roundsBefore(905);
  EXPECT_EQ(roundsBefore(905 + 9), early + 1) << "one round later";
  EXPECT_EQ(roundsBefore(905 + 18), early + 2) << "two rounds later";
  EXPECT_EQ(InputNow(), Clock().totalCycles) << "between slices the next pass has not begun";
}

class PacingSteps : public Pacing {
 protected:
  void SetUp() override {
    const char* modules = std::getenv("VINTRA_TEST_MODULE_DIR");
    std::filesystem::copy_file(std::string(modules ? modules : ".") + "/test_cpu_module.so",
                               folder.Path() + "65C02C.so");
    Pacing::SetUp();
    void* library = HostLoadLibrary((folder.Path() + "65C02C.so").c_str());
    log = reinterpret_cast<TestModuleGetLogFn>(HostGetProcAddress(library, "TestModuleGetLog"))();
    HostFreeLibrary(library);
  }

  // The first step of the next slice.
  uint32_t FirstBudget() {
    log->executeCalls = 0;
    std::memset(log->budgets, 0, sizeof log->budgets);
    ShellRunSlice();
    return log->budgets[0];
  }

  TestModuleLog* log = nullptr;
};

TEST_F(PacingSteps, ATimedAccessMeansFineStepsAndQuietMeansCoarse) {
  for (uint16_t address : {0xC070, 0xC030}) {  // a paddle trigger, a speaker toggle
    IoReadTable[address & 0xFF](0, address, 0, 0);
    EXPECT_EQ(FirstBudget(), 100u) << std::hex << address;
    for (int i = 0; i < 160; ++i) ShellRunSlice();  // 1,600,000 cycles without one
    EXPECT_EQ(FirstBudget(), 2000u) << std::hex << address;
  }
}

}  // namespace
