// The program: the message loop's busy and idle behaviour, and whole sessions through the
// entry point with the headless host's scripted queue (an empty queue reads as the end).
#include "machine/machine.h"
#include "shell/program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "devices/joystick.h"
#include "devices/paste.h"
#include "devices/serial.h"
#include "devices/speaker.h"
#include "disk/disk.h"
#include "frame/frame.h"
#include "host/headless/headless.h"
#include "host/keys.h"
#include "memory/memory.h"
#include "shell/calibration.h"
#include "shell/pacing.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"
#include "video/video.h"

namespace {

constexpr uint32_t kSliceMs = 10;
constexpr size_t kDiskSize = 143360;
constexpr uint16_t kProgram = 0x0300;
constexpr uint8_t kNop = 0xEA;

HostMessage Message(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0, const std::string& text = "") {
  return {id, wParam, lParam, text};
}

void Post(const HostMessage& m) { HostPostMessage(m.id, m.wParam, m.lParam, m.text); }

void DiscardQueue() {
  HostMessage rest;
  while (HostPeekMessage(&rest)) {
  }
}

// The slices run so far: each adds one slice's length to the emulated time.
uint32_t SlicesRun() { return ElapsedMilliseconds / kSliceMs; }

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    folder.Write("APPLE2E.ROM", TestRomImage());
    folder.Write("APPLE2.ROM", TestRomImage());
    folder.Write("MASTER.DSK", std::vector<uint8_t>(kDiskSize, 0));
    ProgramDirectory = folder.Path();
    HeadlessUseVirtualClock(true, 1000, 1);
    HeadlessScriptJoystick(true, 32768, 32768, 0);  // the PC joystick stays the source
  }

  // The timing as a calibration on this host would have stored it.
  void StoreCalibration() {
    ClockGranularity = kSliceMs;
    CycleGranularity = kSliceMs * 1000;
    PrecisionTiming = 1;
    ShellStoreCalibration();
  }

  // A pass up to its message loop, as the program starts one.
  void StartPass() {
    StoreCalibration();
    FrameRegisterClass();
    ShellStartProcess();
    ShellBeginPass();
    ShellStartSubsystems();
    ShellCalibrateIfNeeded();
    ASSERT_TRUE(FrameCreateWindow());
  }

  void StoreSettings(const std::string& text) {
    folder.Write("user.ini", std::vector<uint8_t>(text.begin(), text.end()));
  }

  TestFolder folder;
};

// ---- The message loop --------------------------------------------------------------------

TEST_F(Program, AQuitWhileBusyEndsAtOnceAndOneWhileIdleDrainsTheQueueFirst) {
  struct Case {
    const char* state;
    uint32_t mode;
    uint32_t calibrating;
    size_t left;  // messages still queued after the loop
  };
  const Case cases[] = {
      {"logo", MODE_LOGO, 0, 0},      {"paused", MODE_PAUSED, 0, 0},       {"debugger", MODE_DEBUG, 0, 0},
      {"running", MODE_RUNNING, 0, 2}, {"stepping", MODE_STEPPING, 0, 2}, {"calibrating", MODE_LOGO, 1, 2},
  };
  StartPass();
  for (const Case& c : cases) {
    AppMode = c.mode;
    Calibrating = c.calibrating;
    Post(Message(MSG_NULL));
    HostPostQuitMessage(0);
    Post(Message(MSG_NULL));
    Post(Message(MSG_NULL));
    ShellRunMessageLoop();
    EXPECT_EQ(HeadlessGetQueuedMessageCount(), c.left) << c.state;
    EXPECT_EQ(AppMode, c.mode) << c.state;
    DiscardQueue();
  }
  Calibrating = 0;
  EXPECT_EQ(SlicesRun(), 0u) << "messages were waiting all the time";
}

// Every waiting message is handled before a slice runs; each poll that finds none runs one
// slice, or two at full speed.
TEST_F(Program, SlicesRunOnlyWhenNoMessageWaitsTwoAPollAtFullSpeed) {
  struct Case {
    uint32_t speed;
    uint32_t slices;
  };
  constexpr uint32_t kEmptyPolls = 3;
  for (Case c : {Case{10, kEmptyPolls}, Case{40, 2 * kEmptyPolls}}) {
    StartPass();
    EmulationSpeed = c.speed;
    ElapsedMilliseconds = 0;
    AppMode = MODE_RUNNING;
    for (int i = 0; i < 5; ++i) Post(Message(MSG_NULL));
    HeadlessScheduleMessage(kEmptyPolls, Message(MSG_CLOSE));  // ends the pass
    ShellRunMessageLoop();
    EXPECT_EQ(SlicesRun(), c.slices) << "speed " << c.speed;
    EXPECT_FALSE(HostIsFrameWindowOpen());
  }
}

// A key pressed while the machine runs is in the keyboard latch when the next slice starts: the
// program's first read of $C000 in that slice sees it.
TEST_F(Program, AKeyPressedReachesTheLatchBeforeTheNextSlice) {
  constexpr uint16_t kSeen = 0x0010;
  StartPass();
  // $0300: LDA $C000, STA $10, JMP $0305 (reads the latch once: the slice is no polling wait)
  TestPoke(kProgram, {0xAD, 0x00, 0xC0, 0x85, uint8_t(kSeen), 0x4C, 0x05, 0x03});
  TestPoke(kSeen, {0});
  Cpu().registers.pc = kProgram;
  ElapsedMilliseconds = 0;
  AppMode = MODE_RUNNING;
  Post(Message(MSG_KEYDOWN, 'A', 1));
  HeadlessScheduleMessage(1, Message(MSG_QUIT));  // after one slice; the machine stays up
  ShellRunMessageLoop();
  EXPECT_EQ(SlicesRun(), 1u);
  EXPECT_EQ(Memory().image[kSeen], 0xC1) << "the key with the strobe, seen within the first slice";
}

// While stepping the loop calls the debugger's step, one instruction each, and no slice; a key
// that arrives in between is handled before the next step.
TEST_F(Program, SteppingStepsTheDebuggerBetweenMessagesUntilItStops) {
  struct Case {
    const char* command;
    int escapeAfterPolls;  // -1: no Escape
    uint16_t pc;           // where the stepping stopped
  };
  const Case cases[] = {
      {"T 5", -1, kProgram + 5},    // T steps the first itself, the loop the other four
      {"T 100", 2, kProgram + 3},   // Escape after two steps of the loop
  };
  for (const Case& c : cases) {
    StartPass();
    FrameExecuteButton(6);  // Debug: on the logo, the machine's reset first
    ASSERT_EQ(AppMode, uint32_t(MODE_DEBUG));
    TestPoke(kProgram, std::vector<uint8_t>(0x100, kNop));
    Cpu().registers.pc = kProgram;
    for (const char* p = c.command; *p; ++p) DebuggerProcessChar(*p);
    DebuggerProcessKey(VK_RETURN);
    ASSERT_EQ(AppMode, uint32_t(MODE_STEPPING)) << c.command;
    ElapsedMilliseconds = 0;
    Post(Message(MSG_NULL));
    if (c.escapeAfterPolls >= 0) HeadlessScheduleMessage(uint32_t(c.escapeAfterPolls), Message(MSG_KEYDOWN, VK_ESCAPE, 1));
    ShellRunMessageLoop();
    EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG)) << c.command;
    EXPECT_EQ(Cpu().registers.pc, c.pc) << c.command;
    EXPECT_EQ(SlicesRun(), 0u) << c.command;
    FrameWndProc(Message(MSG_CLOSE));
    DiscardQueue();  // the quit message of the close
  }
}

// The title says what the machine is doing after every message, step and slice: stepping, and
// no longer once Pause has stopped the stepping at the next step.
TEST_F(Program, TheTitleFollowsTheSteppingToItsEnd) {
  StartPass();
  FrameExecuteButton(6);  // Debug
  TestPoke(kProgram, std::vector<uint8_t>(0x100, kNop));
  Cpu().registers.pc = kProgram;
  for (const char* p = "T 100"; *p; ++p) DebuggerProcessChar(*p);
  Post(Message(MSG_KEYDOWN, VK_RETURN, 1));
  HeadlessScheduleMessage(2, Message(MSG_QUIT));  // two steps on: the stepping goes on
  ShellRunMessageLoop();
  ASSERT_EQ(AppMode, uint32_t(MODE_STEPPING));
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra [Stepping]");
  Post(Message(MSG_KEYDOWN, VK_PAUSE, 1));
  ShellRunMessageLoop();
  EXPECT_EQ(AppMode, uint32_t(MODE_DEBUG));
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra");
}

// A paste shows in the title while the program reads it, and leaves it once all is typed.
TEST_F(Program, TheTitleShowsAPasteUntilItIsTyped) {
  StartPass();
  TestPoke(kProgram, {0x2C, 0x10, 0xC0, 0x4C, 0x00, 0x03});  // BIT $C010 / JMP $0300: reads every key
  Cpu().registers.pc = kProgram;
  AppMode = MODE_RUNNING;
  FrameWndProc(Message(MSG_USER_PASTE, 0, 0, "ABC"));
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra [Pasting]");
  Post(Message(MSG_NULL));
  HeadlessScheduleMessage(5, Message(MSG_QUIT));
  ShellRunMessageLoop();
  EXPECT_FALSE(KeyboardIsPasting()) << SlicesRun() << " slices";
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra");
}

// ---- Whole sessions ----------------------------------------------------------------------

TEST_F(Program, AFirstStartCalibratesBeforeTheWindowOpens) {
  HeadlessSetBusyWaitCost(250);
  ASSERT_EQ(ShellRunProgram(nullptr), 0);
  EXPECT_EQ(HeadlessGetShownDialogs(), std::vector<std::string>{"CALIBRATION_DIALOG"});
  EXPECT_EQ(HeadlessGetOpenDialogCount(), 0) << "closed again";
  EXPECT_FALSE(HeadlessGetWindowState().waitCursor);
  EXPECT_TRUE(ShellCheckCalibration()) << "stored";
  EXPECT_TRUE(HostIsFrameWindowOpen());
  // an empty store: an Apple //e at speed 10, enhanced disk speed, sound 3, joystick 1
  EXPECT_EQ(HeadlessGetWindowState().title, "Vintra");
  EXPECT_EQ(MachineType, uint32_t(MACHINE_APPLE2E));
  EXPECT_EQ(EmulationSpeed, 10u);
  EXPECT_TRUE(EnhanceDiskSpeed);
  EXPECT_EQ(SoundType, 3u);
  EXPECT_EQ(JoystickType, uint32_t(JOYSTICK_PC));
}

TEST_F(Program, AStartWithTheCalibrationStoredShowsNoCalibrationWindow) {
  StoreCalibration();
  ASSERT_EQ(ShellRunProgram(nullptr), 0);
  EXPECT_TRUE(HeadlessGetShownDialogs().empty());
  EXPECT_TRUE(HostIsFrameWindowOpen());
}

// A restart (the configuration dialog's request) reads the configuration again and keeps the
// disks.
TEST_F(Program, ARestartReadsTheConfigurationAgainAndKeepsTheDisks) {
  StoreCalibration();
  StoreSettings("[Configuration]\nComputer Emulation=0\nEmulation Speed=25\nSound Emulation=0\n");
  folder.Write("OTHER.DSK", std::vector<uint8_t>(kDiskSize, 0));
  Post(Message(MSG_DROPFILES, 0, HostMakePoint(590, 110), folder.Path() + "OTHER.DSK"));  // on DRIVE1
  Post(Message(MSG_USER_RESTART));
  ASSERT_EQ(ShellRunProgram(nullptr), 0);
  // the second pass is still up: the headless queue ended it without closing the window
  EXPECT_TRUE(HostIsFrameWindowOpen());
  EXPECT_FALSE(RestartRequested);
  EXPECT_EQ(AppMode, uint32_t(MODE_LOGO));
  EXPECT_STREQ(DiskGetBaseName(0), "Other") << "drive 1 kept through the restart";
  EXPECT_EQ(HeadlessGetWindowState().title, "Apple ][+ Emulator");
  EXPECT_EQ(MachineType, uint32_t(MACHINE_APPLE2PLUS));
  EXPECT_EQ(EmulationSpeed, 25u);
  EXPECT_EQ(SoundType, 0u);
}

// "CPU Timing" 1 is "Exact"; without it, and with any other value, the machine runs "As specified".
TEST_F(Program, TheCpuTimingSettingChoosesHowTheMachinesProcessorIsTimed) {
  struct TimingCase {
    const char* line;
    uint32_t timing;
  };
  const TimingCase kCases[] = {{"", CPU_TIMING_SPECIFIED},
                               {"CPU Timing=0\n", CPU_TIMING_SPECIFIED},
                               {"CPU Timing=1\n", CPU_TIMING_EXACT},
                               {"CPU Timing=7\n", CPU_TIMING_SPECIFIED}};
  for (const TimingCase& c : kCases) {
    StoreSettings(std::string("[Configuration]\n") + c.line);
    ShellReadConfiguration();
    EXPECT_EQ(CpuTiming, c.timing) << c.line;
  }
  StoreCalibration();
  StoreSettings("[Configuration]\nSound Emulation=0\nCPU Timing=1\n");
  ASSERT_EQ(ShellRunProgram(nullptr), 0);
  EXPECT_EQ(ProcessMachine().timing, CPU_TIMING_EXACT) << "the machine the program started";
}

TEST_F(Program, TheCommandLinesDiskImageGoesToTheFirstPassOnly) {
  StoreCalibration();
  const std::string missing = folder.Path() + "NOSUCH.DSK";
  Post(Message(MSG_USER_RESTART));
  ASSERT_EQ(ShellRunProgram(missing.c_str()), 0);
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u) << "the missing image reported once";
  EXPECT_NE(HeadlessGetMessageBoxes()[0].text.find("NOSUCH.DSK"), std::string::npos);
}

TEST_F(Program, ADiskImageOnTheCommandLineBootsOnceTheWindowExists) {
  StoreCalibration();
  folder.Write("OTHER.DSK", std::vector<uint8_t>(kDiskSize, 0));
  HeadlessScheduleMessage(2, Message(MSG_CLOSE));  // while it runs
  const std::string disk = folder.Path() + "OTHER.DSK";
  ASSERT_EQ(ShellRunProgram(disk.c_str()), 0);
  EXPECT_EQ(AppMode, uint32_t(MODE_RUNNING)) << "booted";
  EXPECT_EQ(SlicesRun(), 2u);
  EXPECT_FALSE(HostIsFrameWindowOpen());
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

// Run from its build folder the program registers itself for the user as the handler of disk
// images; installed, the package's own entry and types do that, and no second copy is written.
class Registration : public Program, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    Program::SetUp();
    const char* saved = std::getenv("XDG_DATA_HOME");
    savedData = saved ? saved : "";
    setenv("XDG_DATA_HOME", (folder.Path() + "data").c_str(), 1);
  }
  void TearDown() override { setenv("XDG_DATA_HOME", savedData.c_str(), 1); }
  std::string savedData;
};

TEST_P(Registration, OnlyTheBuildFoldersProgramRegistersItselfForTheUser) {
  bool installed = GetParam();
  SharedDataDirectory = installed ? folder.Path() + "share/vintra/" : "";
  StoreCalibration();
  ASSERT_EQ(ShellRunProgram(nullptr), 0);
  EXPECT_EQ(HostFileExists((folder.Path() + "data/applications/vintra.desktop").c_str()), !installed);
  EXPECT_EQ(HostFileExists((folder.Path() + "data/mime/packages/vintra.xml").c_str()), !installed);
}

INSTANTIATE_TEST_SUITE_P(Program, Registration, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Installed" : "InTheBuild"; });

TEST_F(Program, MoreThanOneArgumentIsAUsageError) {
  struct Case {
    std::vector<const char*> arguments;
    int exitCode;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {{"vintra", "--help"}, 0, "usage: vintra [DISK-IMAGE]\n", ""},
      {{"vintra", "a.dsk", "b.dsk"}, 2, "", "usage: vintra [DISK-IMAGE]\n"},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    for (const char* a : c.arguments) argv.push_back(const_cast<char*>(a));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int exitCode = ShellMain(int(argv.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, c.exitCode) << c.arguments[1];
    EXPECT_EQ(out, c.out) << c.arguments[1];
    EXPECT_EQ(err, c.err) << c.arguments[1];
    EXPECT_FALSE(HostIsFrameWindowOpen()) << "nothing started";
  }
}

}  // namespace
