// Two machines side by side: the processor, the memory map and the idle bus's noise of one are
// never seen by the other, and selecting a machine again finds it as it was left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint16_t kQuietPc = 0xC800;  // no store follows it: the switches act at once
constexpr uint16_t kProgram = 0x1000;
constexpr uint16_t kTarget = 0x0300;
constexpr uint32_t kLoadAndStoreCycles = 6;  // LDA #, STA abs

void ThrowSwitch(uint16_t address) { IoWriteTable[address & 0xFF](kQuietPc, address, 1, 0); }

// LDA #value / STA kTarget, run on the current machine.
void RunStoreOf(uint8_t value) {
  const uint8_t program[] = {0xA9, value, 0x8D, uint8_t(kTarget), uint8_t(kTarget >> 8)};
  for (size_t i = 0; i < sizeof program; ++i) Memory().image[kProgram + i] = program[i];
  Cpu().registers.pc = kProgram;
  CpuInterpret(kLoadAndStoreCycles);
}

std::vector<uint8_t> Noise(size_t count) {
  std::vector<uint8_t> values;
  for (size_t i = 0; i < count; ++i) values.push_back(IoFloatingBus(0));
  return values;
}

class TwoMachines : public ::testing::Test {
 protected:
  void SetUp() override { TestStartMachine(folder, MACHINE_APPLE2E); }
  void TearDown() override { TestReleaseBothMachines(other); }

  TestFolder folder;
  Machine other;
};

TEST_F(TwoMachines, EachKeepsItsOwnRegistersRamAndSwitches) {
  RunStoreOf(0x11);
  ThrowSwitch(0xC005);  // RAMWRT on

  MachineSelect(&other);
  MemoryInitialize();
  EXPECT_EQ(Memory().mode, kMemoryModePowerOn);
  EXPECT_EQ(Memory().image[kTarget], 0x00);
  EXPECT_EQ(Cpu().registers.a, 0x00);
  RunStoreOf(0x22);
  ThrowSwitch(0xC009);  // ALTZP on

  MachineSelect(&ProcessMachine());
  EXPECT_EQ(Cpu().registers.a, 0x11);
  EXPECT_EQ(Memory().image[kTarget], 0x11);
  EXPECT_EQ(Memory().mode, kMemoryModePowerOn | MEMFLAG_RAMWRT);
  EXPECT_NE(Memory().mainBank, other.memory.mainBank);
  EXPECT_EQ(other.cpu.registers.a, 0x22);
  EXPECT_EQ(other.memory.image[kTarget], 0x22);
  EXPECT_EQ(other.memory.mode, kMemoryModePowerOn | MEMFLAG_ALTZP);
}

TEST_F(TwoMachines, AFlatMachineStaysFlatBesideABankedOne) {
  MemoryDestroy();
  MemoryInitializeFlat();
  MachineSelect(&other);
  MemoryInitialize();

  MachineSelect(&ProcessMachine());
  ThrowSwitch(0xC003);  // RAMRD on: a banked machine would read $0200-$BFFF from aux RAM
  EXPECT_EQ(Memory().pageSourceTable[0][0x02], Memory().mainBank + 0x200);
  EXPECT_EQ(Memory().pageWriteTable[0][0x02], Memory().image + 0x200);
}

// A ][+ beside a //e: each machine is the kind it was started as, whatever the setting says now;
// INC A ($1A) exists on the //e's 65C02 only (a one-byte no-operation on the 6502).
TEST_F(TwoMachines, AnIIPlusBesideAnIIeKeepsItsKind) {
  auto incrementA = [] {
    Memory().image[kProgram] = 0x1A;
    Cpu().registers.pc = kProgram;
    Cpu().registers.a = 0x10;
    CpuInterpret(2);
    return Cpu().registers.a;
  };
  MachineType = MACHINE_APPLE2PLUS;
  MachineSelect(&other);
  MemoryInitialize();
  MachineType = MACHINE_APPLE2E;
  EXPECT_FALSE(MachineIsApple2e());
  EXPECT_EQ(incrementA(), 0x10);
  StateFile state;
  std::string message;
  ASSERT_TRUE(state.Parse(MachineSaveState().Finish(), message)) << message;
  EXPECT_EQ(state.MachineType(), uint32_t(MACHINE_APPLE2PLUS)) << "a state names the machine's kind";

  MachineSelect(&ProcessMachine());
  EXPECT_TRUE(MachineIsApple2e());
  EXPECT_EQ(incrementA(), 0x11);
}

TEST_F(TwoMachines, TheIdleBusNoiseOfEachGoesOnWhereItLeftOff) {
  std::vector<uint8_t> expected;
  {
    Machine fresh;
    MachineSelect(&fresh);
    expected = Noise(128);
    MachineSelect(&ProcessMachine());
  }
  IoResetState();
  std::vector<uint8_t> first = Noise(64);
  MachineSelect(&other);
  std::vector<uint8_t> others = Noise(64);
  MachineSelect(&ProcessMachine());
  std::vector<uint8_t> second = Noise(64);

  EXPECT_EQ(first, std::vector<uint8_t>(expected.begin(), expected.begin() + 64));
  EXPECT_EQ(others, first);
  EXPECT_EQ(second, std::vector<uint8_t>(expected.begin() + 64, expected.end()));
}

}  // namespace
