// The machine runs the same way twice: a program that reads the idle bus, the keyboard, a
// paddle and a button, fed keys and a stick stamped at fixed cycles, ends with the same memory
// and registers on two machines started alike, and a state saved halfway and loaded into a
// third machine goes on to the same end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "host/headless/headless.h"
#include "host/keys.h"
#include "machine/input.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "machine/state_file.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint16_t kProgram = 0x0800;
constexpr uint16_t kIdle = 0x0900;
constexpr uint64_t kHalf = 40000;  // cycles before the save, and after it
constexpr uint32_t kStep = 2000;   // the pacing's coarse step

// Loops over: the key latch (clearing the strobe when a key waits), the $C010 key-down bit,
// the paddle trigger's idle-bus byte, paddle 0's timer and buttons 2 and 0; each iteration's mix goes
// to $1000,X and into a running sum at $00.
const std::vector<uint8_t> kReader = {
    0xAD, 0x00, 0xC0,  // LDA $C000
    0x10, 0x03,        // BPL +3
    0x8D, 0x10, 0xC0,  // STA $C010
    0x4D, 0x10, 0xC0,  // EOR $C010
    0x4D, 0x70, 0xC0,  // EOR $C070
    0x4D, 0x64, 0xC0,  // EOR $C064
    0x4D, 0x63, 0xC0,  // EOR $C063
    0x4D, 0x61, 0xC0,  // EOR $C061
    0x9D, 0x00, 0x10,  // STA $1000,X
    0xE8,              // INX
    0x65, 0x00,        // ADC $00
    0x85, 0x00,        // STA $00
    0x4C, 0x00, 0x08,  // JMP $0800
};

// Before the save: a key typed, Shift, a second key and Alt (button 0) held, the stick moved.
// After it: the held keys let go, a third key, the stick moved again.
const std::vector<InputEvent> kEvents = {
    {5000, InputKind::KeyTyped, 'A', 0},      {8000, InputKind::KeyHeld, VK_SHIFT, 1},
    {9000, InputKind::KeyHeld, 'B', 1},       {9000, InputKind::KeyTyped, 'B', 0},
    {12000, InputKind::Paddles, 0, 40},       {15000, InputKind::JoystickKey, VK_MENU, kInputKeyDown},
    {50000, InputKind::KeyHeld, VK_SHIFT, 0}, {52000, InputKind::KeyHeld, 'B', 0},
    {55000, InputKind::JoystickKey, VK_MENU, 0}, {60000, InputKind::KeyTyped, 'C', 0},
    {66000, InputKind::Paddles, 200, 100},
};

// Runs as the pacing does: input due first, the processor stopped at the next event's cycle.
void RunCycles(uint64_t cycles) {
  uint64_t end = InputNow() + cycles;
  while (InputNow() < end) {
    InputApplyDue();
    uint32_t step = uint32_t(std::min<uint64_t>(kStep, end - InputNow()));
    uint32_t c = CpuExecuteCycles(InputCyclesBeforeNext(step));
    JoystickUpdate(c);
    Clock().totalCycles += c;
  }
}

// FNV-1a over RAM below the I/O page, the registers and the cycle count.
uint64_t Hash() {
  uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](uint64_t value) {
    hash ^= value;
    hash *= 1099511628211ull;
  };
  for (uint32_t a = 0; a < 0xC000; ++a) mix(Memory().image[a]);
  const CpuRegistersType& r = Cpu().registers;
  for (uint64_t value : {uint64_t(r.a), uint64_t(r.x), uint64_t(r.y), uint64_t(r.ps), uint64_t(r.pc), uint64_t(r.sp)})
    mix(value);
  mix(Clock().totalCycles);
  return hash;
}

StateFile Parsed(const std::string& bytes) {
  StateFile file;
  std::string message;
  EXPECT_TRUE(file.Parse(bytes, message)) << message;
  return file;
}

// Into the current machine, its memory started afresh.
void Load(const StateFile& file) {
  MemoryDestroy();
  MemoryInitialize();
  std::string message;
  ASSERT_TRUE(MachineLoadState(file, message)) << message;
}

void PushEvents() {
  for (const InputEvent& event : kEvents) ASSERT_TRUE(InputPush(event));
}

class Determinism : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    TestStartMachine(folder, GetParam());
    JoystickType = JOYSTICK_DISABLED;  // only the events move the stick
    TestPoke(kProgram, kReader);
    Memory().pageFlags[kProgram >> 8] = 0xFF;  // marked as the processor's own writes mark a page, so it is saved
    Cpu().registers.pc = kProgram;
    start = Parsed(MachineSaveState().Finish());
  }
  void TearDown() override {
    for (Machine* machine : {&second, &third}) {
      MachineSelect(machine);
      MemoryDestroy();
    }
    MachineSelect(&ProcessMachine());
    MemoryDestroy();
  }

  TestFolder folder;
  StateFile start;
  Machine second;
  Machine third;
};

TEST_P(Determinism, TheSameStartAndInputGiveTheSameRunAndASavedStateGoesOnAlike) {
  PushEvents();
  RunCycles(kHalf);
  StateFile half = Parsed(MachineSaveState().Finish());  // two events still wait in the queue
  RunCycles(kHalf);
  uint64_t first = Hash();

  MachineSelect(&second);
  Load(start);
  PushEvents();
  for (int key : {int(VK_SHIFT), int(VK_CONTROL), int('A'), int('B'), int('C')}) HeadlessSetKeyDown(key, true);  // the host's own keys do not count
  RunCycles(kHalf);  // the paddles' timers fall by the pacing's steps: the same run takes the same steps
  RunCycles(kHalf);
  EXPECT_EQ(Hash(), first) << "a second machine from the same start with the same input";
  HeadlessReleaseAllKeys();

  MachineSelect(&third);
  Load(half);
  RunCycles(kHalf);
  EXPECT_EQ(Hash(), first) << "a machine loaded from the state saved halfway";

  MachineSelect(&second);
  Load(start);
  RunCycles(kHalf);
  RunCycles(kHalf);
  EXPECT_NE(Hash(), first) << "without the input the program does something else";
}

// The processor loops on a JMP to itself, which reads no key.
TEST_P(Determinism, AnEventWaitsForItsCycleAndTheQueueKeepsItsOrderAndBound) {
  TestPoke(kIdle, {0x4C, uint8_t(kIdle), uint8_t(kIdle >> 8)});
  Cpu().registers.pc = kIdle;
  ASSERT_TRUE(InputPush({3000, InputKind::KeyTyped, 'A', 0}));
  EXPECT_FALSE(InputPush({2999, InputKind::KeyTyped, 'B', 0})) << "stamped before the last one queued";
  RunCycles(2000);
  EXPECT_FALSE(KeyboardIsStrobeSet());
  EXPECT_EQ(InputCyclesBeforeNext(kStep), 3000 - InputNow());
  RunCycles(2000);
  EXPECT_TRUE(KeyboardIsStrobeSet());
  EXPECT_EQ(KeyboardGetLastChar(), 'A');

  for (size_t i = 0; i < kInputQueueSize; ++i) ASSERT_TRUE(InputPush({10000 + i, InputKind::KeyHeld, 'Q', 1}));
  EXPECT_FALSE(InputPush({20000, InputKind::KeyHeld, 'Q', 0})) << "the queue is full";
  EXPECT_FALSE(InputIsKeyHeld('Q'));
  RunCycles(10000);
  EXPECT_TRUE(InputIsKeyHeld('Q'));
  EXPECT_TRUE(InputPush({20000, InputKind::KeyHeld, 'Q', 0})) << "room again once the events are applied";
}

INSTANTIATE_TEST_SUITE_P(BothMachines, Determinism, ::testing::Values(MACHINE_APPLE2PLUS, MACHINE_APPLE2E),
                         [](const auto& info) { return info.param == MACHINE_APPLE2E ? "Apple2e" : "Apple2Plus"; });

}  // namespace
