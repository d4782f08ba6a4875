// The machine's save state in one process: a state saved from one machine and loaded into a
// second one gives it the same memory, switches, registers and idle-bus noise, and a state
// that fails to load leaves the machine as it was.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "machine/scheduler.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint16_t kQuietPc = 0xC800;  // no store follows it: the switches act at once
constexpr uint16_t kProgram = 0x1000;

void ThrowSwitch(uint16_t address) {
  (address & 1 ? IoWriteTable : IoReadTable)[address & 0xFF](kQuietPc, address, address & 1, 0);
}

// Runs LDA #value / STA address on the current machine, through the processor's own writes.
void RunStoreOf(uint8_t value, uint16_t address) {
  const uint8_t program[] = {0xA9, value, 0x8D, uint8_t(address), uint8_t(address >> 8)};
  for (size_t i = 0; i < sizeof program; ++i) Memory().image[kProgram + i] = program[i];
  Memory().pageFlags[kProgram >> 8] = 0xFF;  // marked as the processor's own writes mark a page
  Cpu().registers.pc = kProgram;
  CpuInterpret(6);
}

std::vector<uint8_t> Noise(size_t count) {
  std::vector<uint8_t> values;
  for (size_t i = 0; i < count; ++i) values.push_back(IoFloatingBus(0));
  return values;
}

// What the processor sees of $0000-$FFFF, and main and auxiliary RAM below $C000.
std::vector<uint8_t> Seen() {
  std::vector<uint8_t> bytes(Memory().image, Memory().image + 0x10000);
  for (uint32_t a = 0; a < 0xC000; ++a) {
    bytes.push_back(*MemoryGetMainPointer(uint16_t(a)));
    bytes.push_back(*MemoryGetAuxPointer(uint16_t(a)));
  }
  return bytes;
}

StateFile Parsed(const std::string& bytes) {
  StateFile file;
  std::string message;
  EXPECT_TRUE(file.Parse(bytes, message)) << message;
  return file;
}

class MachineState : public ::testing::Test {
 protected:
  void SetUp() override {
    TestStartMachine(folder, MACHINE_APPLE2E);
    ThrowSwitch(0xC08B);
    ThrowSwitch(0xC08B);  // language-card bank 1, read and write
    RunStoreOf(0x5A, 0xD123);
    RunStoreOf(0x11, 0x0345);
    ThrowSwitch(0xC005);  // RAMWRT: the next store goes to auxiliary RAM
    RunStoreOf(0x22, 0x0345);
    Noise(5);
  }
  void TearDown() override { TestReleaseBothMachines(other); }

  TestFolder folder;
  Machine other;
};

TEST_F(MachineState, ASecondMachineLoadsWhatTheFirstSaved) {
  StateFile file = Parsed(MachineSaveState().Finish());
  std::vector<uint8_t> seen = Seen();
  uint32_t mode = Memory().mode;
  CpuRegistersType registers = Cpu().registers;

  MachineSelect(&other);
  MemoryInitialize();
  std::string message;
  ASSERT_TRUE(MachineLoadState(file, message)) << message;
  EXPECT_EQ(Memory().mode, mode);
  EXPECT_EQ(Memory().image[0xD123], 0x5A);
  EXPECT_EQ(*MemoryGetMainPointer(0x0345), 0x11);
  EXPECT_EQ(*MemoryGetAuxPointer(0x0345), 0x22);
  EXPECT_TRUE(Seen() == seen) << "the memory differs";
  EXPECT_EQ(Cpu().registers.pc, registers.pc);
  EXPECT_EQ(Cpu().registers.a, registers.a);
  std::vector<uint8_t> loadedNoise = Noise(16);

  MachineSelect(&ProcessMachine());
  EXPECT_EQ(Noise(16), loadedNoise) << "the idle bus goes on from where it was saved";
}

TEST_F(MachineState, AStateThatFailsLateChangesNothing) {
  StateFile saved = Parsed(MachineSaveState().Finish());
  StateWriter writer(MACHINE_APPLE2E);
  for (const StateSection& section : saved.Sections())
    writer.AddSection(section.name, section.version,
                      section.name == "clock" ? section.data.substr(1) : section.data);  // the last to be read
  StateFile damaged = Parsed(writer.Finish());

  MachineSelect(&other);
  MemoryInitialize();
  RunStoreOf(0x33, 0x0345);
  std::vector<uint8_t> seen = Seen();
  CpuRegistersType registers = Cpu().registers;
  std::string message;
  EXPECT_FALSE(MachineLoadState(damaged, message));
  EXPECT_EQ(message, "The save state is damaged: its section \"clock\" does not hold what it should.");
  EXPECT_TRUE(Seen() == seen) << "the memory changed";
  EXPECT_EQ(Memory().mode, kMemoryModePowerOn);
  EXPECT_EQ(Cpu().registers.pc, registers.pc);
}

TEST_F(MachineState, TheInterruptLinesAndTheWaitingEventsGoWithTheState) {
  CpuSetIrq(CpuIrqSource(4), true);
  CpuSetNmi(true);
  ASSERT_TRUE(SchedulerAdd(123456789, kSchedulerTestHandlerFirst, 77));
  StateFile file = Parsed(MachineSaveState().Finish());

  MachineSelect(&other);
  MemoryInitialize();
  std::string message;
  ASSERT_TRUE(MachineLoadState(file, message)) << message;
  EXPECT_EQ(Cpu().irqLines, CpuIrqSource(4));
  EXPECT_TRUE(Cpu().nmiLine);
  EXPECT_TRUE(Cpu().nmiPending);
  ASSERT_EQ(Scheduler().count, 1u);
  EXPECT_EQ(Scheduler().events[0].cycle, 123456789u);
  EXPECT_EQ(Scheduler().events[0].handler, kSchedulerTestHandlerFirst);
  EXPECT_EQ(Scheduler().events[0].data, 77u);
  MachineSelect(&ProcessMachine());
  Cpu() = CpuState{Cpu().registers, Cpu().moduleSlot};
  Scheduler() = SchedulerState{};
}

// A state made before the processor had interrupt lines: its cpu section is of version 1, the
// registers alone. It loads, with the lines free.
TEST_F(MachineState, AStateWithoutTheInterruptLinesLoadsWithThemFree) {
  StateFile saved = Parsed(MachineSaveState().Finish());
  StateWriter writer(MACHINE_APPLE2E);
  constexpr size_t kRegisterBytes = 1 + 1 + 1 + 1 + 2 + 2;
  for (const StateSection& section : saved.Sections())
    writer.AddSection(section.name, section.name == "cpu" ? 1 : section.version,
                      section.name == "cpu" ? section.data.substr(0, kRegisterBytes) : section.data);
  StateFile old = Parsed(writer.Finish());
  CpuRegistersType registers = Cpu().registers;

  MachineSelect(&other);
  MemoryInitialize();
  CpuSetIrq(CpuIrqSource(2), true);
  std::string message;
  ASSERT_TRUE(MachineLoadState(old, message)) << message;
  EXPECT_EQ(Cpu().registers.pc, registers.pc);
  EXPECT_EQ(Cpu().irqLines, 0u);
  MachineSelect(&ProcessMachine());
}

TEST_F(MachineState, AnEventOfAnUnknownHandlerIdIsADamagedSection) {
  ASSERT_TRUE(SchedulerAdd(10, kSchedulerTestHandlerFirst, 0));
  StateFile saved = Parsed(MachineSaveState().Finish());
  Scheduler() = SchedulerState{};
  StateWriter writer(MACHINE_APPLE2E);
  constexpr size_t kFirstHandlerAt = 4 + 8;  // after the count and the first event's cycle
  for (const StateSection& section : saved.Sections()) {
    std::string data = section.data;
    if (section.name == "scheduler") data[kFirstHandlerAt] = char(kSchedulerHandlerIds);
    writer.AddSection(section.name, section.version, data);
  }
  StateFile damaged = Parsed(writer.Finish());

  MachineSelect(&other);
  MemoryInitialize();
  std::string message;
  EXPECT_FALSE(MachineLoadState(damaged, message));
  EXPECT_EQ(message, "The save state is damaged: its section \"scheduler\" does not hold what it should.");
  EXPECT_EQ(Scheduler().count, 0u);
  MachineSelect(&ProcessMachine());
}

// "Exact"'s record of the mode each shown line was drawn in goes with the state; a state made
// before it (video section version 1: the switches and the vertical blank) loads with every
// line in the state's mode.
TEST_F(MachineState, TheBeamsLinesGoWithTheStateAndAnOlderVideoSectionLoadsWithEveryLineInItsMode) {
  ThrowSwitch(0xC050);
  ThrowSwitch(0xC057);
  Video().lineModes.fill(VF_TEXT);
  for (size_t line = 100; line < Video().lineModes.size(); ++line) Video().lineModes[line] = VF_HIRES;
  Video().beamCycle = 123456;
  VideoState saved = Video();
  StateFile file = Parsed(MachineSaveState().Finish());
  StateWriter writer(MACHINE_APPLE2E);
  constexpr size_t kVersion1Bytes = 4 + 4 + 4 + 1;
  for (const StateSection& section : file.Sections())
    writer.AddSection(section.name, section.name == "video" ? 1 : section.version,
                      section.name == "video" ? section.data.substr(0, kVersion1Bytes) : section.data);
  StateFile old = Parsed(writer.Finish());

  MachineSelect(&other);
  MemoryInitialize();
  std::string message;
  ASSERT_TRUE(MachineLoadState(file, message)) << message;
  EXPECT_TRUE(Video().lineModes == saved.lineModes);
  EXPECT_EQ(Video().beamCycle, saved.beamCycle);
  ASSERT_TRUE(MachineLoadState(old, message)) << message;
  EXPECT_EQ(Video().mode, saved.mode);
  EXPECT_TRUE(Video().lineModes == MakeLineModes(VideoLineModeOf(saved)));
  MachineSelect(&ProcessMachine());
}

}  // namespace
