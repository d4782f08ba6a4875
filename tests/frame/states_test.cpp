// Save states and rewind in the desktop: the screen menu's commands as the frame receives them
// from the host, on the headless host, with a counting program of the tests' own running in
// slices as the message loop runs them.
#include "frame/states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cpu/cpu.h"
#include "devices/joystick.h"
#include "disk/bits.h"
#include "disk/disk.h"
#include "disk/woz.h"
#include "frame/frame.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "machine/setup.h"
#include "memory/memory.h"
#include "shell/pacing.h"
#include "shell/rewind.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"
#include "video/video.h"

namespace {

constexpr uint16_t kLoop = 0x0300;
constexpr uint32_t kSliceCycles = 10000;
constexpr uint32_t kSlicesPerSecond = 102;  // about one emulated second

void Send(uint32_t id, uintptr_t wParam = 0) { FrameWndProc(HostMessage{id, wParam, 0, {}}); }

// What a state must bring back: the 64 KB the processor sees and its registers.
struct Seen {
  std::vector<uint8_t> memory;
  CpuRegistersType registers;
  bool operator==(const Seen& other) const {
    return memory == other.memory && std::memcmp(&registers, &other.registers, sizeof registers) == 0;
  }
  // For a failure's message: the first bytes that differ (address: this/other) and the pcs.
  std::string Diff(const Seen& other) const {
    std::string text;
    for (size_t i = 0; i < memory.size() && text.size() < 200; ++i)
      if (memory[i] != other.memory[i])
        text += std::to_string(i) + ":" + std::to_string(memory[i]) + "/" + std::to_string(other.memory[i]) + " ";
    return text + "pc " + std::to_string(registers.pc) + "/" + std::to_string(other.registers.pc);
  }
};

Seen Now() { return {std::vector<uint8_t>(Memory().image, Memory().image + 0x10000), Cpu().registers}; }

class StatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    HeadlessUseVirtualClock(true, 1000, 1);  // the pacing's waits see time pass
    JoystickType = JOYSTICK_DISABLED;  // the PC joystick would read the clock for its polls
    TestStartPass(folder, MACHINE_APPLE2E);
    ShellStartProcess();
    FrameRegisterClass();
    ASSERT_TRUE(FrameCreateWindow());
    // A counter of three bytes at $2000, lowest first: loop: INC $2000 / BNE loop / INC $2001 /
    // BNE loop / INC $2002 / JMP loop
    TestPoke(kLoop, {0xEE, 0x00, 0x20, 0xD0, 0xFB, 0xEE, 0x01, 0x20, 0xD0, 0xF6, 0xEE, 0x02, 0x20, 0x4C, 0x00, 0x03});
    Memory().pageFlags[kLoop >> 8] = 0xFF;  // as a processor write marks the page newer than its bank
    Cpu().registers.pc = kLoop;
    ClockGranularity = 10;
    CycleGranularity = kSliceCycles;
    PrecisionTiming = 1;
    EmulationSpeed = 10;
    Calibrating = 0;
    AppMode = MODE_RUNNING;
  }
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    CurrentMachine->timing = CPU_TIMING_SPECIFIED;
  }

  // Slices as the message loop runs them, each followed by the rewind ring's push.
  static void Run(uint32_t slices) {
    for (uint32_t i = 0; i < slices; ++i) {
      ShellRunSlice();
      StatesAfterSlice();
    }
  }

  TestFolder folder;
};

TEST_F(StatesTest, SlotsSaveAndLoadBringBackMemoryAndRegisters) {
  Run(20);
  Send(MSG_USER_STATE_SLOT, 3);
  Send(MSG_USER_SAVE_STATE);
  Seen saved = Now();
  EXPECT_TRUE(HostFileExists((folder.Path() + "vintra/states/slot-3.vstate").c_str()));
  Run(20);
  ASSERT_FALSE(Now() == saved) << "the machine ran on";
  Send(MSG_USER_STATE_SLOT, 9);  // not a slot: the third stays chosen
  EXPECT_EQ(StatesSlot(), 3);
  Send(MSG_USER_LOAD_STATE);
  EXPECT_TRUE(Now() == saved) << Now().Diff(saved);
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

// A slot whose disk something else changed since: Load State asks; No leaves the machine and the
// file as they are, Yes loads.
TEST_F(StatesTest, LoadStateAsksWhenSomethingElseChangedTheDisk) {
  std::string disk = folder.Write("work.dsk", std::vector<uint8_t>(143360, 0));
  ASSERT_TRUE(DiskInsert(0, disk.c_str(), false));
  Run(20);
  Send(MSG_USER_SAVE_STATE);
  Seen saved = Now();
  Run(20);
  Seen before = Now();
  const std::vector<uint8_t> changed(143360, 0x96);
  folder.Write("work.dsk", changed);
  HeadlessScriptMessageBoxAnswer(IDNO);
  Send(MSG_USER_LOAD_STATE);
  EXPECT_TRUE(Now() == before) << "nothing loaded";
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u) << "the question, and no message after the no";
  EXPECT_NE(HeadlessGetMessageBoxes()[0].text.find("work.dsk in drive 1 was changed by something else"),
            std::string::npos)
      << HeadlessGetMessageBoxes()[0].text;
  EXPECT_EQ(folder.Read("work.dsk"), changed);
  HeadlessScriptMessageBoxAnswer(IDYES);
  Send(MSG_USER_LOAD_STATE);
  EXPECT_TRUE(Now() == saved) << Now().Diff(saved);
  EXPECT_EQ(HeadlessGetMessageBoxes().size(), 2u);
}

TEST_F(StatesTest, SaveAsWritesTheFileTheDialogChose) {
  Run(10);
  std::string path = folder.Path() + "mine.vstate";
  HeadlessScriptFileDialogAnswer(true, path);
  Send(MSG_USER_SAVE_STATE_AS);
  Seen saved = Now();
  EXPECT_EQ(HeadlessGetFileDialogTitle(), "Save State As");
  Run(10);
  HeadlessScriptFileDialogAnswer(true, path);
  Send(MSG_USER_LOAD_STATE_FROM);
  EXPECT_TRUE(Now() == saved);
  HeadlessScriptFileDialogAnswer(false);
  Send(MSG_USER_SAVE_STATE_AS);  // cancelled: nothing written, nothing said
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

struct BadFile {
  const char* name;
  std::string bytes;  // empty: no file at all
  const char* says;   // part of the message
};

class StatesBadFileTest : public StatesTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(StatesBadFileTest, ShowsTheMessageAndChangesNothing) {
  Run(10);
  std::string good = MachineSaveState().Finish();
  std::string bytes = GetParam().bytes;
  if (bytes == "truncated") bytes = good.substr(0, good.size() / 2);
  if (bytes == "flipped") (bytes = good)[good.size() / 2] ^= 0x40;
  if (!bytes.empty()) folder.Write("slot-1.vstate", std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::string path = folder.Path() + "slot-1.vstate";
  Seen before = Now();
  HeadlessScriptFileDialogAnswer(true, path);
  Send(MSG_USER_LOAD_STATE_FROM);
  EXPECT_TRUE(Now() == before);
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_NE(HeadlessGetMessageBoxes()[0].text.find(GetParam().says), std::string::npos)
      << HeadlessGetMessageBoxes()[0].text;
}

INSTANTIATE_TEST_SUITE_P(States, StatesBadFileTest,
                         ::testing::Values(BadFile{"Missing", "", "save state"},
                                           BadFile{"Foreign", "not a state at all, just text", "save state"},
                                           BadFile{"Truncated", "truncated", "save state"},
                                           BadFile{"Damaged", "flipped", "save state"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatesTest, RewindHeldStepsBackTenSecondsToTheStateOfThatMoment) {
  // Up to the push at about two seconds, which a save state of that moment records.
  size_t count = 0;
  while (Clock().totalCycles < 2 * kSlicesPerSecond * kSliceCycles || StatesRewindRing().Count() == count) {
    count = StatesRewindRing().Count();
    Run(1);
  }
  size_t atTwoSeconds = StatesRewindRing().Count();
  std::string saved = MachineSaveState().Finish();
  Seen seen = Now();
  Run(10 * kSlicesPerSecond);  // to about twelve seconds
  size_t steps = StatesRewindRing().Count() - atTwoSeconds + 1;  // the first step gives the newest
  ASSERT_GE(steps, 20u) << "ten seconds at two snapshots a second";

  Send(MSG_USER_REWIND, 1);  // takes the first step at once
  for (size_t step = 1; step < steps; ++step) {
    HeadlessAdvanceClock(kRewindStepMs / 2);
    StatesRewindTick();  // too soon: no step
    HeadlessAdvanceClock(kRewindStepMs / 2);
    StatesRewindTick();
  }
  Send(MSG_USER_REWIND, 0);
  EXPECT_TRUE(Now() == seen) << Now().Diff(seen);
  EXPECT_EQ(MachineSaveState().Finish(), saved) << "every module as the state of that moment holds it";
  EXPECT_EQ(StatesRewindRing().Count(), atTwoSeconds) << "the snapshots after it are dropped";
  Run(60);
  EXPECT_EQ(StatesRewindRing().Count(), atTwoSeconds + 1) << "and it runs on from there";
}

// Writes `count` nibbles of `value` under drive 1's head through the controller, as a program
// does, and stops the motor: the drive writes the track back once its disk has stopped.
void WriteNibblesOnDrive1(uint8_t value, int count) {
  DiskIoSelectDrive(0, 0xC0EA, 0, 0);
  DiskIoMotor(0, 0xC0E9, 0, 0);
  DiskIoLatch(0, 0xC0ED, 1, value);
  DiskIoWriteMode(0, 0xC0EF, 0, 0);
  for (int i = 0; i < count; ++i) DiskIoData(0, 0xC0EC, 0, 0);
  DiskIoReadMode(0, 0xC0EE, 0, 0);
  DiskIoMotor(0, 0xC0E8, 0, 0);
}

// Holds rewind for `steps` snapshots.
void RewindSteps(size_t steps) {
  Send(MSG_USER_REWIND, 1);  // takes the first step at once
  for (size_t step = 1; step < steps; ++step) {
    HeadlessAdvanceClock(kRewindStepMs);
    StatesRewindTick();
  }
  Send(MSG_USER_REWIND, 0);
}

constexpr size_t kNibImageSize = 35 * 6656;

// The machine's own write since a snapshot goes back with it, without a question.
TEST_F(StatesTest, RewindBringsTheDiskBackAsItWasAtTheSnapshot) {
  const std::vector<uint8_t> blank(kNibImageSize, 0xFF);
  std::string disk = folder.Write("work.nib", blank);
  ASSERT_TRUE(DiskInsert(0, disk.c_str(), false));
  Run(2 * kSlicesPerSecond);
  WriteNibblesOnDrive1(0x96, 300);
  Run(2 * kSlicesPerSecond);  // the disk stops, and the track goes into the file
  std::vector<uint8_t> written = folder.Read("work.nib");
  ASSERT_EQ(std::count(written.begin(), written.end(), 0x96), 300);
  RewindSteps(6);  // to about a second before the write
  EXPECT_EQ(folder.Read("work.nib"), blank);
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
  WriteNibblesOnDrive1(0x97, 10);
  Run(2 * kSlicesPerSecond);
  std::vector<uint8_t> now = folder.Read("work.nib");
  EXPECT_EQ(std::count(now.begin(), now.end(), 0x97), 10) << "the machine writes on from there";
  EXPECT_EQ(std::count(now.begin(), now.end(), 0x96), 0);
}

// A disk changed by something else since a snapshot: rewind asks, and a no stops it there with
// the file as it is and the history started again from the machine as it stands.
TEST_F(StatesTest, RewindAsksWhenSomethingElseChangedTheDisk) {
  std::string disk = folder.Write("work.dsk", std::vector<uint8_t>(143360, 0));
  ASSERT_TRUE(DiskInsert(0, disk.c_str(), false));
  Run(3 * kSlicesPerSecond);
  ASSERT_GE(StatesRewindRing().Count(), 5u);
  const std::vector<uint8_t> changed(143360, 0x96);
  folder.Write("work.dsk", changed);
  Seen before = Now();
  HeadlessScriptMessageBoxAnswer(IDNO);
  Send(MSG_USER_REWIND, 1);
  Send(MSG_USER_REWIND, 0);
  EXPECT_TRUE(Now() == before) << "nothing loaded";
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_NE(HeadlessGetMessageBoxes()[0].text.find("was changed by something else"), std::string::npos);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].style & MB_YESNO, unsigned(MB_YESNO));
  EXPECT_EQ(folder.Read("work.dsk"), changed);
  EXPECT_EQ(StatesRewindRing().Count(), 1u) << "only the machine as it stands";
  Run(kSlicesPerSecond);
  Send(MSG_USER_REWIND, 1);
  Send(MSG_USER_REWIND, 0);
  EXPECT_FALSE(Now() == before) << "the new history rewinds";
}

// "Exact": drive 1 writes under its head for a slice of the machine's running, whatever the data
// register shifts out, and goes back to reading.
void WriteBitsOnDrive1() {
  DiskIoMotor(0, 0xC0E9, 0, 0);
  DiskIoSelectDrive(0, 0xC0EA, 0, 0);
  DiskIoWriteMode(0, 0xC0EF, 1, 0xFF);
  ShellRunSlice();
  DiskIoReadMode(0, 0xC0EE, 0, 0);
}

// A WOZ disk's track written before a snapshot and another after it, the disk stopped so that
// its file took both: rewinding to the snapshot brings the second back as it was without a
// question, and the file takes it once the disk stops again.
TEST_F(StatesTest, RewindBringsAWozDiskBackAsItWasThoughItsFileTookTheWritesSince) {
  CurrentMachine->timing = CPU_TIMING_EXACT;
  WozImage image;
  for (uint8_t fill : {uint8_t(0x96), uint8_t(0x97)}) {
    std::vector<uint8_t> nibbles(6000, fill);
    DiskBitTrack bits = DiskBitsFromNibbles(nibbles.data(), int(nibbles.size()));
    image.tracks.push_back({bits.bits, bits.bitCount, false});
  }
  image.tmap[0] = 0;
  image.tmap[2] = 1;
  const std::string first = WozWrite(image);
  std::string disk = folder.Write("work.woz", std::vector<uint8_t>(first.begin(), first.end()));
  ASSERT_TRUE(DiskInsert(0, disk.c_str(), false));
  auto workTracks = [this] {
    std::vector<uint8_t> bytes = folder.Read("work.woz");
    return TestWozTracksOf(std::string(bytes.begin(), bytes.end()));
  };
  Run(kSlicesPerSecond);
  WriteBitsOnDrive1();       // on track 0
  Run(3 * kSlicesPerSecond);  // the rewind lands here
  DiskIoStepper(0, 0xC0E3, 0, 0);  // phase 1: quarter track 2, track 1
  WriteBitsOnDrive1();
  DiskIoMotor(0, 0xC0E8, 0, 0);
  Run(2 * kSlicesPerSecond);  // the disk stops, and its file takes both tracks
  auto bothWritten = workTracks();
  auto expected = TestWozTracksOf(first);
  ASSERT_TRUE(bothWritten[0] != expected[0] && bothWritten[1] != expected[1]) << "the file took both writes";
  expected[0] = bothWritten[0];
  RewindSteps(7);  // to about a second and a half before the second write
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
  DiskIoMotor(0, 0xC0E8, 0, 0);
  Run(2 * kSlicesPerSecond);
  auto now = workTracks();
  EXPECT_TRUE(now[0] == expected[0]) << "track 0 as written before the snapshot";
  EXPECT_TRUE(now[1] == expected[1]) << "track 1 as it was before its write";
}

TEST_F(StatesTest, RewindEndsWhenTheWindowLosesTheFocus) {
  Run(2 * kSlicesPerSecond);
  Send(MSG_USER_REWIND, 1);
  ASSERT_TRUE(StatesRewinding());
  Send(MSG_ACTIVATE, 0);
  EXPECT_FALSE(StatesRewinding()) << "the machine runs on from the snapshot shown";
}

}  // namespace
