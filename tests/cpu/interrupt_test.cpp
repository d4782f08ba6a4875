// Interrupts and the event scheduler: a timer card of the tests' own raises IRQ at a cycle and the
// handler runs after the instruction that samples it, with the stack and flags as the processors
// leave them, on both processors and in both timing models; NMI on its edge; BRK told from IRQ by the
// pushed B bit; events in order at their cycles.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "machine/scheduler.h"
#include "machine/setup.h"
#include "memory/memory.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kOrigin = 0x0300;
constexpr uint16_t kIrqHandler = 0x0500;
constexpr uint16_t kNmiHandler = 0x0600;
constexpr uint16_t kStackTop = 0x01FF;
constexpr size_t kImageSize = 0x10000;
constexpr uint8_t kNop = 0xEA;
constexpr uint8_t kCli = 0x58;
constexpr uint8_t kRti = 0x40;
constexpr uint8_t kIncZeroPage = 0xE6;
constexpr uint8_t kCounter = 0x10;  // the handlers count their entries here
constexpr uint32_t kNopCycles = 2;
constexpr uint32_t kEntryCycles = 7;

// The tests' timer card: at its cycle it pulls IRQ (data 1) or lets it go (data 0).
constexpr uint16_t kTimerHandler = kSchedulerTestHandlerFirst;
constexpr uint16_t kLogHandler = kSchedulerTestHandlerFirst + 1;

void TimerFires(uint64_t, uint32_t hold) { CpuSetIrq(kCpuIrqTestSource, hold != 0); }

// What the logging handler saw: its cycle, its data and the machine's cycle when it ran.
struct Fired {
  uint64_t cycle;
  uint32_t data;
  uint64_t now;
};
std::vector<Fired> fired;
void LogFires(uint64_t cycle, uint32_t data) { fired.push_back({cycle, data, CpuAccessCycle()}); }

// Flat RAM filled with NOPs; the handlers at their vectors; the clock advanced as the pacing does.
class Interrupts : public ::testing::Test {
 protected:
  void SetUp() override {
    SchedulerSetHandler(kTimerHandler, TimerFires);
    SchedulerSetHandler(kLogHandler, LogFires);
  }
  void TearDown() override {
    SchedulerSetHandler(kTimerHandler, nullptr);
    SchedulerSetHandler(kLogHandler, nullptr);
    fired.clear();
    if (Memory().image) MemoryDestroy();
    Cpu() = CpuState{};
    Scheduler() = SchedulerState{};
    Clock().totalCycles = 0;
  }

  void Start(const TestModel& m, uint8_t ps = AF_RESERVED) {
    if (Memory().image) MemoryDestroy();
    MachineType = m.machine;
    CpuTiming = m.timing;
    MemoryInitializeFlat();
    CpuTiming = CPU_TIMING_SPECIFIED;
    std::memset(Memory().image, kNop, kImageSize);
    std::memset(Memory().image, 0, 0x200);  // page zero and the stack
    TestPoke(0xFFFA, {uint8_t(kNmiHandler), uint8_t(kNmiHandler >> 8)});
    TestPoke(0xFFFE, {uint8_t(kIrqHandler), uint8_t(kIrqHandler >> 8)});
    Cpu() = CpuState{};
    Scheduler() = SchedulerState{};
    Cpu().registers = {0, 0, 0, ps, kOrigin, kStackTop};
    Clock().totalCycles = 0;
  }

  // Runs `cycles` in one call, as a pass of the pacing does, and counts them into the clock.
  uint32_t Run(uint32_t cycles) {
    uint32_t spent = CpuExecuteCycles(cycles);
    Clock().totalCycles += spent;
    return spent;
  }

  uint8_t Stack(uint16_t address) const { return Memory().image[address]; }
  uint16_t PushedReturn() const { return uint16_t(Stack(0x01FE) | Stack(0x01FF) << 8); }
  uint8_t PushedStatus() const { return Stack(0x01FD); }
};

// The timer pulls IRQ at a cycle of the NOPs (the fifth takes cycles 8 and 9): the NOP under way
// ends, then the 7 cycles of the entry push the address of the next NOP and the status, and the
// handler's NOPs take the rest. "As specified" the event runs at the end of the instruction its
// cycle falls in, and the entry follows. In "Exact" the processor samples the line at the end of
// an instruction's next-to-last cycle: a line pulled by then is taken after that instruction, one
// pulled in its last cycle (or at the next one's first) after the next instruction.
struct TimerCase {
  uint64_t cycle;
  uint16_t specifiedNop;  // the NOP whose address the entry pushes: 0 the first
  uint16_t exactNop;
};

const TimerCase kTimerCases[] = {
    {7, 4, 5},  // the fourth NOP's last cycle
    {8, 4, 5},  // the fifth NOP's first cycle, its next-to-last
    {9, 5, 6},  // the fifth NOP's last cycle
};

TEST_F(Interrupts, ATimersIrqIsTakenAfterTheInstructionThatSamplesIt) {
  constexpr uint32_t kRunCycles = 101;
  for (const TimerCase& c : kTimerCases) {
    for (const TestModel& m : kTestModels) {
      SCOPED_TRACE(TestModelName(m) + ", cycle " + std::to_string(c.cycle));
      uint16_t nop = m.timing == CPU_TIMING_EXACT ? c.exactNop : c.specifiedNop;
      Start(m, AF_RESERVED | AF_DECIMAL | AF_CARRY);
      ASSERT_TRUE(SchedulerAdd(c.cycle, kTimerHandler, 1));
      EXPECT_EQ(Run(kRunCycles), kRunCycles);
      EXPECT_EQ(TestHex(PushedReturn()), TestHex(kOrigin + nop));
      EXPECT_EQ(TestHex(PushedStatus()), TestHex(AF_RESERVED | AF_DECIMAL | AF_CARRY)) << "B clear";
      EXPECT_EQ(Cpu().registers.sp, 0x01FC);
      uint8_t ps = Cpu().registers.ps;
      EXPECT_TRUE(ps & AF_INTERRUPT);
      EXPECT_EQ((ps & AF_DECIMAL) != 0, m.machine == MACHINE_APPLE2PLUS) << "the 65C02 clears D";
      EXPECT_TRUE(ps & AF_CARRY);
      uint32_t inHandler = kRunCycles - nop * kNopCycles - kEntryCycles;
      EXPECT_EQ(TestHex(Cpu().registers.pc), TestHex(kIrqHandler + inHandler / kNopCycles));
    }
  }
}

TEST_F(Interrupts, AHeldIrqWaitsWhileIIsSetAndComesOneInstructionAfterCli) {
  for (const TestModel& m : kTestModels) {
    Start(m, AF_RESERVED | AF_INTERRUPT);
    CpuSetIrq(kCpuIrqTestSource, true);
    Run(20);
    EXPECT_EQ(TestHex(Cpu().registers.pc), TestHex(kOrigin + 10)) << TestModelName(m) << ": I set, the program runs on";
    EXPECT_EQ(Cpu().registers.sp, kStackTop) << TestModelName(m);
    TestPoke(uint16_t(kOrigin + 10), {kCli});
    Run(5);  // CLI, the NOP after it, then the entry
    EXPECT_EQ(TestHex(PushedReturn()), TestHex(kOrigin + 12)) << TestModelName(m);
    EXPECT_EQ(TestHex(Cpu().registers.pc & 0xFF00), TestHex(kIrqHandler)) << TestModelName(m);
  }
}

// The handler counts itself and returns; after RTI the line, still held, brings it back at once,
// and once released it does not.
TEST_F(Interrupts, RtiUnderAHeldIrqEntersAgainAndAReleasedLineEndsIt) {
  for (const TestModel& m : kTestModels) {
    Start(m);
    TestPoke(kIrqHandler, {kIncZeroPage, kCounter, kRti});
    CpuSetIrq(kCpuIrqTestSource, true);
    Run(3 * 20);  // 7 + 5 + 6 cycles an entry
    EXPECT_EQ(Memory().image[kCounter], 3) << TestModelName(m);
    CpuSetIrq(kCpuIrqTestSource, false);
    Run(40);
    EXPECT_EQ(Memory().image[kCounter], 4) << TestModelName(m) << ": the entry under way finishes, no other follows";
    EXPECT_EQ(Cpu().registers.sp, kStackTop) << TestModelName(m);
  }
}

TEST_F(Interrupts, NmiIsTakenOnItsEdgeEvenWithISet) {
  for (const TestModel& m : kTestModels) {
    Start(m, AF_RESERVED | AF_INTERRUPT);
    TestPoke(kNmiHandler, {kIncZeroPage, kCounter, kRti});
    CpuSetNmi(true);
    Run(100);
    EXPECT_EQ(Memory().image[kCounter], 1) << TestModelName(m) << ": a held line is one edge";
    EXPECT_EQ(Cpu().registers.sp, kStackTop) << TestModelName(m);
    EXPECT_TRUE(Cpu().registers.ps & AF_INTERRUPT) << TestModelName(m) << ": RTI gave I back";
    CpuSetNmi(false);
    CpuSetNmi(true);
    Run(100);
    EXPECT_EQ(Memory().image[kCounter], 2) << TestModelName(m);
  }
}

TEST_F(Interrupts, NmiComesBeforeAnIrqDueAtTheSameTime) {
  for (const TestModel& m : kTestModels) {
    Start(m);
    CpuSetIrq(kCpuIrqTestSource, true);
    CpuSetNmi(true);
    Run(1);
    EXPECT_EQ(TestHex(Cpu().registers.pc), TestHex(kNmiHandler)) << TestModelName(m);
  }
}

// BRK pushes B set and the address after its signature byte; an IRQ pushes B clear and the
// address of the next instruction. A handler tells them apart by the pushed B bit.
TEST_F(Interrupts, BrkAndIrqPushTheirBBitAndReturnAddress) {
  struct EntryCase {
    const char* name;
    bool brk;
    uint16_t pushedReturn;
    uint8_t pushedBreak;
  };
  const EntryCase kCases[] = {{"BRK", true, kOrigin + 2, AF_BREAK}, {"IRQ", false, kOrigin, 0}};
  for (const TestModel& m : kTestModels) {
    for (const EntryCase& c : kCases) {
      Start(m);
      if (c.brk)
        TestPoke(kOrigin, {0x00, 0xAA});
      else
        CpuSetIrq(kCpuIrqTestSource, true);
      EXPECT_EQ(CpuExecuteCycles(0), kEntryCycles) << TestModelName(m) << " " << c.name;
      EXPECT_EQ(TestHex(Cpu().registers.pc), TestHex(kIrqHandler)) << TestModelName(m) << " " << c.name;
      EXPECT_EQ(TestHex(PushedReturn()), TestHex(c.pushedReturn)) << TestModelName(m) << " " << c.name;
      EXPECT_EQ(TestHex(PushedStatus()), TestHex(AF_RESERVED | c.pushedBreak)) << TestModelName(m) << " " << c.name;
    }
  }
}

// ---- The scheduler ---------------------------------------------------------------------------

TEST_F(Interrupts, EventsRunInOrderOfCycleAtTheEndOfTheirInstruction) {
  for (const TestModel& m : kTestModels) {
    Start(m);
    fired.clear();
    SchedulerAdd(31, kLogHandler, 3);
    SchedulerAdd(7, kLogHandler, 1);
    SchedulerAdd(20, kLogHandler, 2);
    SchedulerAdd(20, kLogHandler, 22);  // the same cycle: after the one added before it
    Run(40);
    ASSERT_EQ(fired.size(), 4u) << TestModelName(m);
    const uint32_t kData[] = {1, 2, 22, 3};
    const uint64_t kRanAt[] = {8, 20, 20, 32};  // the NOPs end on even cycles
    for (size_t i = 0; i < fired.size(); ++i) {
      EXPECT_EQ(fired[i].data, kData[i]) << TestModelName(m) << " event " << i;
      EXPECT_EQ(fired[i].now, kRanAt[i]) << TestModelName(m) << " event " << i;
    }
    EXPECT_EQ(Scheduler().count, 0u);
  }
}

TEST_F(Interrupts, TheSchedulerRefusesWhatItCannotHoldAndCancelsByHandlerAndData) {
  Start(kTestModels[0]);
  EXPECT_FALSE(SchedulerAdd(5, kSchedulerHandlerIds, 0)) << "an id out of range";
  for (uint32_t i = 0; i < kSchedulerCapacity; ++i) ASSERT_TRUE(SchedulerAdd(100 + i, kLogHandler, i % 2));
  EXPECT_FALSE(SchedulerAdd(5, kLogHandler, 0)) << "full";
  SchedulerCancel(kLogHandler, 1);
  EXPECT_EQ(Scheduler().count, kSchedulerCapacity / 2);
  Run(200);
  EXPECT_EQ(fired.size(), kSchedulerCapacity / 2);
  for (const Fired& f : fired) EXPECT_EQ(f.data, 0u);
}

// A handler that schedules itself for now runs again at the next boundary, not in a loop.
void Again(uint64_t, uint32_t) {
  fired.push_back({0, 0, CpuAccessCycle()});
  if (fired.size() < 3) SchedulerAdd(CpuAccessCycle(), kLogHandler + 1, 0);
}

TEST_F(Interrupts, AnEventThatAddsItselfForNowRunsAtTheNextBoundary) {
  Start(kTestModels[1]);
  SchedulerSetHandler(kLogHandler + 1, Again);
  SchedulerAdd(0, kLogHandler + 1, 0);
  Run(10);
  SchedulerSetHandler(kLogHandler + 1, nullptr);
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_LT(fired[0].now, fired[1].now);
  EXPECT_LT(fired[1].now, fired[2].now);
}

}  // namespace
