// The bus of the "Exact" model: an idle read returns the byte the video circuit fetches at the
// access's cycle, so that a program finds the beam and locks to it; the //e's $C019 follows the
// beam; the language card enables writing after two successive reads of odd addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "machine/input.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "machine/state_file.h"
#include "machine/setup.h"
#include "memory/memory.h"
#include "tests/support/test_program.h"
#include "tests/support/test_support.h"
#include "video/scanner.h"
#include "video/video.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kE = MACHINE_APPLE2E;
constexpr uint32_t kPlus = MACHINE_APPLE2PLUS;
constexpr uint16_t kOrigin = kTestProgramOrigin;
constexpr uint8_t kFirstResult = 0x06;
constexpr uint8_t kSecondResult = 0x07;
constexpr uint64_t kRunLimit = 400000;  // cycles: more than 20 frames

// The machine's frame, as its manuals give it: 65 cycles a line, 262 lines, the first 192 shown,
// the 40 columns of a line in its cycles 25-64.
constexpr uint32_t kLineCycles = 65;
constexpr uint32_t kFrameCycles = 17030;
constexpr uint32_t kVisibleCycles = 192 * kLineCycles;  // 12,480
constexpr uint32_t kFirstColumnCycle = 25;

const char* MachineName(uint32_t machine) { return machine == kE ? "//e" : "][+"; }

using Program = TestProgram;

// The idle reads the bus hook saw: their cycles and values.
uint16_t watched = 0;
std::vector<CpuBusAccess> reads;
void RecordWatched(const CpuBusAccess& access) {
  if (access.address == watched && !access.write) reads.push_back(access);
}

class ExactBus : public ::testing::Test {
 protected:
  void TearDown() override {
    CpuSetBusHook(nullptr);
    reads.clear();
    if (Memory().image) MemoryDestroy();
    Clock().totalCycles = 0;
    CurrentMachine->timing = CPU_TIMING_SPECIFIED;  // a test without a machine of its own may follow
  }

  void Start(uint32_t machine, uint32_t timing = CPU_TIMING_EXACT) {
    if (Memory().image) MemoryDestroy();
    CpuTiming = timing;
    TestStartMachine(folder_, machine);
    CpuTiming = CPU_TIMING_SPECIFIED;
    Clock().totalCycles = 0;  // the machine's cycle 0 begins a frame
  }

  // Runs `program` from kOrigin until it reaches its end, counting the cycles into the clock as
  // the pacing does, with the hook watching reads of `address` (none when 0).
  void Run(const Program& program, uint16_t address = 0) {
    ASSERT_LE(program.bytes.size(), 0x100u);
    TestPoke(kOrigin, program.bytes);
    Cpu().registers.pc = kOrigin;
    watched = address;
    if (address) CpuSetBusHook(RecordWatched);
    uint16_t end = uint16_t(program.Here() - 3);
    while (Cpu().registers.pc != end && InputNow() < kRunLimit) Clock().totalCycles += CpuExecuteCycles(1000);
    CpuSetBusHook(nullptr);
    EXPECT_EQ(TestHex(Cpu().registers.pc), TestHex(end)) << "the program ended";
  }

  TestFolder folder_;
};

// ---- The beam --------------------------------------------------------------------------------

// Hi-res line 100, in the screen's middle third: its first 16 columns are fetched in that line's
// 40 visible cycles only, never in a blanking. Columns 0-7 hold $C1-$C8, the rest of page 1 zero.
constexpr uint32_t kMarkerLine = 100;
constexpr uint16_t kMarkerAddress = 0x2000 + 0x400 * (kMarkerLine % 8) + 0x80 * (kMarkerLine / 8 % 8) + 0x28;
constexpr uint8_t kFirstMarker = 0xC1;
constexpr uint8_t kMarkers = 8;

struct Idle {
  uint32_t machine;
  uint16_t address;
};

class Beam : public ExactBus, public ::testing::WithParamInterface<Idle> {};

// The program waits for a marker on the idle bus, then reads the bus again exactly one frame
// after the read that saw it: the same column's marker again, as the ][+'s demos lock to the
// beam. The first sighting falls in the marker's own cycle of line 100.
TEST_P(Beam, AProgramFindsTheBeamOnTheIdleBusAndLocksToIt) {
  const Idle& idle = GetParam();
  Start(idle.machine);
  Bytes markers;
  for (uint8_t i = 0; i < kMarkers; ++i) markers.push_back(uint8_t(kFirstMarker + i));
  TestPoke(kMarkerAddress, markers);
  Program p;
  for (uint16_t hiResPage1 : {0xC050, 0xC052, 0xC054, 0xC057}) p.Absolute(0xAD, hiResPage1);  // LDA
  p.Absolute(0xAD, idle.address).Emit({0xF0, 0xFB});  // LDA idle; BEQ wait: the read is LDA's last cycle
  p.Emit({0x85, kFirstResult});                         // STA $06
  p.Delay(kFrameCycles - 2 - 3 - 4);                    // after BEQ, STA and before the next read
  p.Absolute(0xAD, idle.address).Emit({0x85, kSecondResult}).End();
  Run(p, idle.address);

  std::string name = std::string(MachineName(idle.machine)) + " reading " + TestHex(idle.address);
  uint8_t first = Memory().image[kFirstResult];
  ASSERT_GE(first, kFirstMarker) << name;
  ASSERT_LT(first, kFirstMarker + kMarkers) << name;
  EXPECT_EQ(TestHex(Memory().image[kSecondResult]), TestHex(first)) << name << ": one frame later";
  const CpuBusAccess* sighting = nullptr;
  for (const CpuBusAccess& read : reads)
    if (read.value != 0 && !sighting) sighting = &read;
  ASSERT_NE(sighting, nullptr) << name;
  uint32_t column = uint32_t(first - kFirstMarker);
  EXPECT_EQ(sighting->cycle % kFrameCycles, kMarkerLine * kLineCycles + kFirstColumnCycle + column) << name;
  EXPECT_EQ(reads.back().cycle - sighting->cycle, kFrameCycles) << name;
}

INSTANTIATE_TEST_SUITE_P(ExactBus, Beam,
                         ::testing::Values(Idle{kPlus, 0xC050}, Idle{kPlus, 0xC05A}, Idle{kE, 0xC050},
                                           Idle{kE, 0xC05A}),
                         [](const ::testing::TestParamInfo<Idle>& info) {
                           return std::string(info.param.machine == kE ? "IIe_" : "IIPlus_") +
                                  TestHex(info.param.address).substr(1);
                         });

// A loop reads $C019 for more than two frames over a text page of varied bytes: bit 7 is set in
// the 192 shown lines and clear in the blanking, changing at each 12,480th and 17,030th cycle of
// a frame; the other bits are the byte the video circuit fetches.
TEST_F(ExactBus, TheIIesC019FollowsTheBeam) {
  Start(kE);
  Bytes text;
  for (uint32_t i = 0; i < 0x400; ++i) text.push_back(uint8_t(i * 37 + i / 256));
  TestPoke(0x0400, text);
  Program p;
  uint16_t loop = p.Here();
  p.Absolute(0xAD, 0xC019).Absolute(0x4C, loop);  // LDA $C019; JMP loop
  TestPoke(kOrigin, p.bytes);
  Cpu().registers.pc = kOrigin;
  watched = 0xC019;
  CpuSetBusHook(RecordWatched);
  while (InputNow() < 2 * kFrameCycles + kVisibleCycles + 1000) Clock().totalCycles += CpuExecuteCycles(1000);
  CpuSetBusHook(nullptr);

  ASSERT_FALSE(reads.empty());
  int blankStarts = 0, blankEnds = 0;
  for (size_t i = 0; i < reads.size(); ++i) {
    const CpuBusAccess& read = reads[i];
    uint32_t frameCycle = uint32_t(read.cycle % kFrameCycles);
    bool shown = frameCycle < kVisibleCycles;
    ASSERT_EQ((read.value & 0x80) != 0, shown) << "frame cycle " << frameCycle;
    uint8_t fetched = *MemoryGetMainPointer(VideoScannerAddress(frameCycle, Video().mode, true));
    ASSERT_EQ(TestHex(read.value & 0x7F), TestHex(fetched & 0x7F)) << "frame cycle " << frameCycle;
    if (i == 0 || (read.value & 0x80) == (reads[i - 1].value & 0x80)) continue;
    (shown ? blankEnds : blankStarts)++;
  }
  EXPECT_EQ(blankStarts, 3);
  EXPECT_EQ(blankEnds, 2);
}

// The ][+ has no $C019 of its own: "Exact" gives the idle bus, the fetched byte whole.
TEST_F(ExactBus, TheIIPlussC019IsTheIdleBus) {
  Start(kPlus);
  Bytes text(0x400, 0x5A);
  TestPoke(0x0400, text);
  Program p;
  p.Absolute(0xAD, 0xC019).Emit({0x85, kFirstResult}).End();
  Run(p);
  EXPECT_EQ(TestHex(Memory().image[kFirstResult]), TestHex(0x5A));
}

// The registers that drive nothing of their own and the empty slots' pages ($C400 and $C700 with
// the defaults, $C500 with the //e's mouse card taken out) return the fetched byte whole in "Exact", on a text page of varied
// bytes, bit 7 included.
TEST_F(ExactBus, UndrivenReadsReturnTheFetchedByte) {
  struct Undriven {
    uint16_t address;
    const char* what;
  };
  const Undriven kUndriven[] = {
      {0xC030, "the speaker"},          {0xC070, "the paddles' trigger"},   {0xC0E9, "the drive's motor on"},
      {0xC0E8, "the drive's motor off"}, {0xC0E3, "a stepper phase"},        {0xC0EF, "the drive's write mode"},
      {0xC400, "slot 4's page"},         {0xC5A7, "slot 5's page"},          {0xC7FF, "slot 7's page"},
  };
  SlotCards[7] = "";  // an empty slot 7, as the hard-disk card's page is driven
  for (uint32_t machine : {kPlus, kE})
    for (const Undriven& u : kUndriven) {
      std::string name = std::string(MachineName(machine)) + " reading " + TestHex(u.address) + ", " + u.what;
      SlotCards[5] = "";
      Start(machine);
      uint32_t page = u.address >> 8;
      if (page >= 0xC1 && page <= 0xC7) SlotsInsert(page & 0x07, nullptr);  // the slot empty, whatever the defaults
      Bytes text;
      for (uint32_t i = 0; i < 0x400; ++i) text.push_back(uint8_t(i * 37 + i / 256));
      TestPoke(0x0400, text);
      Program p;
      uint16_t loop = p.Here();
      p.Absolute(0xAD, u.address).Absolute(0x4C, loop);  // LDA address; JMP loop
      TestPoke(kOrigin, p.bytes);
      Cpu().registers.pc = kOrigin;
      watched = u.address;
      CpuSetBusHook(RecordWatched);
      while (InputNow() < kFrameCycles) Clock().totalCycles += CpuExecuteCycles(1000);
      CpuSetBusHook(nullptr);

      EXPECT_GT(reads.size(), 1000u) << name;
      std::string mismatch;
      int highBits = 0;
      for (const CpuBusAccess& read : reads) {
        uint32_t frameCycle = uint32_t(read.cycle % kFrameCycles);
        uint8_t fetched = *MemoryGetMainPointer(VideoScannerAddress(frameCycle, Video().mode, machine == kE));
        if (read.value != fetched && mismatch.empty())
          mismatch = TestHex(read.value) + " for " + TestHex(fetched) + " at frame cycle " + std::to_string(frameCycle);
        highBits += read.value >> 7;
      }
      EXPECT_EQ(mismatch, "") << name;
      EXPECT_GT(highBits, 0) << name;
      EXPECT_LT(size_t(highBits), reads.size()) << name;
      reads.clear();
    }
}

// ---- The language card -----------------------------------------------------------------------

// Each program starts with LDA $C082 (ROM read, writing off), then makes its accesses; the table
// gives whether the card then writes: "Exact" on each processor, and "As specified", where one
// access to an odd address enables writing.
struct CardCase {
  const char* name;
  Bytes program;
  bool exactPlus;
  bool exactE;
  bool specified;
};

const CardCase kCardCases[] = {
    {"two reads of an odd address", {0xAD, 0x83, 0xC0, 0xAD, 0x83, 0xC0}, true, true, true},
    {"reads of two odd addresses", {0xAD, 0x81, 0xC0, 0xAD, 0x8B, 0xC0}, true, true, true},
    {"one read", {0xAD, 0x83, 0xC0}, false, false, true},
    {"a read, then a write", {0xAD, 0x83, 0xC0, 0x8D, 0x83, 0xC0}, false, false, true},
    {"a write, then a read", {0x8D, 0x83, 0xC0, 0xAD, 0x83, 0xC0}, false, false, true},
    {"two writes", {0x8D, 0x83, 0xC0, 0x8D, 0x83, 0xC0}, false, false, true},
    {"a read, an even read, a read", {0xAD, 0x83, 0xC0, 0xAD, 0x80, 0xC0, 0xAD, 0x83, 0xC0}, false, false, true},
    {"two reads, then an even read", {0xAD, 0x83, 0xC0, 0xAD, 0x83, 0xC0, 0xAD, 0x80, 0xC0}, false, false, false},
    {"two reads, then an even write", {0xAD, 0x83, 0xC0, 0xAD, 0x83, 0xC0, 0x8D, 0x82, 0xC0}, false, false, false},
    {"two reads, then odd writes keep it", {0xAD, 0x83, 0xC0, 0xAD, 0x83, 0xC0, 0x8D, 0x83, 0xC0}, true, true, true},
    // STA $C083,X (X = 0): the dummy read of the effective address, then the write.
    {"STA $C083,X alone", {0xA2, 0x00, 0x9D, 0x83, 0xC0}, false, false, true},
    {"a read, then STA $C083,X", {0xAD, 0x83, 0xC0, 0xA2, 0x00, 0x9D, 0x83, 0xC0}, true, true, true},
    // STA $C0F3,X (X = $90) stores to $C183: the 6502 reads the unmended $C083 first, the 65C02
    // its own last byte.
    {"a read, then STA $C0F3,X across a page", {0xAD, 0x83, 0xC0, 0xA2, 0x90, 0x9D, 0xF3, 0xC0}, true, false, true},
    // INC $C083: the 6502 reads and writes twice, the 65C02 reads twice and writes.
    {"INC $C083", {0xEE, 0x83, 0xC0}, false, true, true},
};

// Reading RAM or ROM and the bank follow every access in "Exact" as they do "As specified".
TEST_F(ExactBus, TheLanguageCardWritesAfterTwoSuccessiveOddReadsInExact) {
  constexpr uint32_t kReadAndBank = MEMFLAG_LCREAD | MEMFLAG_LCBANK2;
  for (uint32_t machine : {kPlus, kE})
    for (const CardCase& c : kCardCases) {
      uint32_t readAndBank = 0;
      for (uint32_t timing : {CPU_TIMING_SPECIFIED, CPU_TIMING_EXACT}) {
        Start(machine, timing);
        Program p;
        p.Absolute(0xAD, 0xC082).Emit(c.program).End();
        Run(p);
        bool exact = timing == CPU_TIMING_EXACT;
        bool expected = !exact ? c.specified : machine == kE ? c.exactE : c.exactPlus;
        std::string name = std::string(MachineName(machine)) + (exact ? " Exact: " : " As specified: ") + c.name;
        EXPECT_EQ((Memory().mode & MEMFLAG_LCWRITE) != 0, expected) << name;
        if (exact)
          EXPECT_EQ(TestHex(Memory().mode & kReadAndBank), TestHex(readAndBank)) << name;
        else
          readAndBank = Memory().mode & kReadAndBank;
      }
    }
}

// Writing enabled by two reads reaches the card's RAM: the byte stored at $D000 reads back.
TEST_F(ExactBus, TwoReadsOfC08BLetAStoreReachTheCardsRam) {
  for (uint32_t machine : {kPlus, kE}) {
    Start(machine);
    Program p;
    p.Absolute(0xAD, 0xC08B).Absolute(0xAD, 0xC08B);  // RAM read, bank 1, writing
    p.Emit({0xA9, 0x5A}).Absolute(0x8D, 0xD000).Absolute(0xAD, 0xD000).Emit({0x85, kFirstResult}).End();
    Run(p);
    EXPECT_EQ(TestHex(Memory().image[kFirstResult]), TestHex(0x5A)) << MachineName(machine);
  }
}

// The first of the two reads goes with a save state: a state saved after it and loaded into a
// machine started afresh enables writing at the next odd read.
TEST_F(ExactBus, AStateSavedBetweenTheTwoReadsKeepsTheFirst) {
  for (uint32_t machine : {kPlus, kE}) {
    Start(machine);
    Program first;
    first.Absolute(0xAD, 0xC082).Absolute(0xAD, 0xC08B).End();
    Run(first);
    ASSERT_EQ(Memory().mode & MEMFLAG_LCWRITE, 0u) << MachineName(machine);
    StateFile state;
    std::string message;
    ASSERT_TRUE(state.Parse(MachineSaveState().Finish(), message)) << message;
    Start(machine);
    ASSERT_TRUE(MachineLoadState(state, message)) << message;
    Program second;
    second.Absolute(0xAD, 0xC08B).End();
    Run(second);
    EXPECT_NE(Memory().mode & MEMFLAG_LCWRITE, 0u) << MachineName(machine) << ": the second read";
  }
}

}  // namespace
