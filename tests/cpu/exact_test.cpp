// "Exact" timing: every opcode's cycles as the processors' data sheets count them, page crossings
// and branches included, and the bus accesses of read-modify-writes, indexed stores and branches
// in order and at their cycles, as the soft switches see them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "machine/setup.h"
#include "memory/memory.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kOrigin = 0x0300;
constexpr uint16_t kStackTop = 0x01FF;
constexpr uint32_t kE = MACHINE_APPLE2E;
constexpr uint32_t kPlus = MACHINE_APPLE2PLUS;
constexpr size_t kImageSize = 0x10000;
// The operand bytes every opcode of the table test gets: $10F0 absolute, $F0 in page zero,
// whose pointer holds $10F0 as well. Index $08 stays on the page, $20 crosses it.
constexpr uint8_t kOperandLow = 0xF0;
constexpr uint8_t kOperandHigh = 0x10;
constexpr uint8_t kIndexOnPage = 0x08;
constexpr uint8_t kIndexCrossing = 0x20;

// clang-format off
// The 6502's cycles as its data sheet counts them, without page crossings and with branches not
// taken; 0 for an opcode the 6502 does not have (row: high nibble, column: low nibble).
constexpr uint8_t kPublished6502[16][16] = {
//   x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    { 7, 6, 0, 0, 0, 3, 5, 0, 3, 2, 2, 0, 0, 4, 6, 0},  // 0x
    { 2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0},  // 1x
    { 6, 6, 0, 0, 3, 3, 5, 0, 4, 2, 2, 0, 4, 4, 6, 0},  // 2x
    { 2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0},  // 3x
    { 6, 6, 0, 0, 0, 3, 5, 0, 3, 2, 2, 0, 3, 4, 6, 0},  // 4x
    { 2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0},  // 5x
    { 6, 6, 0, 0, 0, 3, 5, 0, 4, 2, 2, 0, 5, 4, 6, 0},  // 6x
    { 2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0},  // 7x
    { 0, 6, 0, 0, 3, 3, 3, 0, 2, 0, 2, 0, 4, 4, 4, 0},  // 8x
    { 2, 6, 0, 0, 4, 4, 4, 0, 2, 5, 2, 0, 0, 5, 0, 0},  // 9x
    { 2, 6, 2, 0, 3, 3, 3, 0, 2, 2, 2, 0, 4, 4, 4, 0},  // Ax
    { 2, 5, 0, 0, 4, 4, 4, 0, 2, 4, 2, 0, 4, 4, 4, 0},  // Bx
    { 2, 6, 0, 0, 3, 3, 5, 0, 2, 2, 2, 0, 4, 4, 6, 0},  // Cx
    { 2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0},  // Dx
    { 2, 6, 0, 0, 3, 3, 5, 0, 2, 2, 2, 0, 4, 4, 6, 0},  // Ex
    { 2, 5, 0, 0, 0, 4, 6, 0, 2, 4, 0, 0, 0, 4, 7, 0},  // Fx
};

// The 65C02's, as its data sheet counts them; its no-operations included (the one-byte ones of
// the columns 3, 7, B and F take one cycle).
constexpr uint8_t kPublished65C02[16][16] = {
//   x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    { 7, 6, 2, 1, 5, 3, 5, 1, 3, 2, 2, 1, 6, 4, 6, 1},  // 0x
    { 2, 5, 5, 1, 5, 4, 6, 1, 2, 4, 2, 1, 6, 4, 6, 1},  // 1x
    { 6, 6, 2, 1, 3, 3, 5, 1, 4, 2, 2, 1, 4, 4, 6, 1},  // 2x
    { 2, 5, 5, 1, 4, 4, 6, 1, 2, 4, 2, 1, 4, 4, 6, 1},  // 3x
    { 6, 6, 2, 1, 3, 3, 5, 1, 3, 2, 2, 1, 3, 4, 6, 1},  // 4x
    { 2, 5, 5, 1, 4, 4, 6, 1, 2, 4, 3, 1, 8, 4, 6, 1},  // 5x
    { 6, 6, 2, 1, 3, 3, 5, 1, 4, 2, 2, 1, 6, 4, 6, 1},  // 6x
    { 2, 5, 5, 1, 4, 4, 6, 1, 2, 4, 4, 1, 6, 4, 6, 1},  // 7x
    { 3, 6, 2, 1, 3, 3, 3, 1, 2, 2, 2, 1, 4, 4, 4, 1},  // 8x
    { 2, 6, 5, 1, 4, 4, 4, 1, 2, 5, 2, 1, 4, 5, 5, 1},  // 9x
    { 2, 6, 2, 1, 3, 3, 3, 1, 2, 2, 2, 1, 4, 4, 4, 1},  // Ax
    { 2, 5, 5, 1, 4, 4, 4, 1, 2, 4, 2, 1, 4, 4, 4, 1},  // Bx
    { 2, 6, 2, 1, 3, 3, 5, 1, 2, 2, 2, 1, 4, 4, 6, 1},  // Cx
    { 2, 5, 5, 1, 4, 4, 6, 1, 2, 4, 3, 1, 4, 4, 7, 1},  // Dx
    { 2, 6, 2, 1, 3, 3, 5, 1, 2, 2, 2, 1, 4, 4, 6, 1},  // Ex
    { 2, 5, 5, 1, 4, 4, 6, 1, 2, 4, 4, 1, 4, 4, 7, 1},  // Fx
};
// clang-format on

// The opcodes that take a cycle more when their index crosses a page: the loads, compares and
// arithmetic of abs,X, abs,Y and (zp),Y on both; on the 65C02 also BIT abs,X and the shifts and
// rotates of abs,X.
const Bytes kPageCrossing6502 = {0x11, 0x19, 0x1D, 0x31, 0x39, 0x3D, 0x51, 0x59, 0x5D, 0x71, 0x79, 0x7D,
                                 0xB1, 0xB9, 0xBC, 0xBD, 0xBE, 0xD1, 0xD9, 0xDD, 0xF1, 0xF9, 0xFD};
const Bytes kPageCrossing65C02Extra = {0x3C, 0x1E, 0x3E, 0x5E, 0x7E};
const Bytes kBranches = {0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0};
// ADC and SBC in every mode: the 65C02 takes a cycle more in decimal mode.
const Bytes kDecimalArithmetic = {0x61, 0x65, 0x69, 0x6D, 0x71, 0x72, 0x75, 0x79, 0x7D,
                                  0xE1, 0xE5, 0xE9, 0xED, 0xF1, 0xF2, 0xF5, 0xF9, 0xFD};

bool Contains(const Bytes& set, uint8_t opcode) {
  for (uint8_t member : set)
    if (member == opcode) return true;
  return false;
}

bool IsBranch(uint32_t machine, uint8_t opcode) {
  return Contains(kBranches, opcode) || (machine == kE && opcode == 0x80);
}

const char* MachineName(uint32_t machine) { return machine == kE ? "//e" : "][+"; }

// The accesses the bus hook saw, with their cycles counted from the start of the instruction.
std::vector<CpuBusAccess> busLog;
void Record(const CpuBusAccess& access) { busLog.push_back(access); }

// Flat RAM, the processor timed "Exact", the registers cleared and pc at kOrigin.
class Exact : public ::testing::Test {
 protected:
  void TearDown() override {
    CpuSetBusHook(nullptr);
    busLog.clear();
    if (Memory().image) MemoryDestroy();
  }

  void Start(uint32_t machine, uint32_t timing = CPU_TIMING_EXACT) {
    if (Memory().image) MemoryDestroy();
    MachineType = machine;
    CpuTiming = timing;
    MemoryInitializeFlat();
    CpuTiming = CPU_TIMING_SPECIFIED;
    Clear();
  }

  void Clear() {
    std::memset(Memory().image, 0, kImageSize);
    Cpu().registers = {0, 0, 0, AF_RESERVED, kOrigin, kStackTop};
  }

  // The cycles of `opcode` with the table test's operands, X and Y at `index`, status `ps`.
  uint32_t Cycles(uint8_t opcode, uint8_t index, uint8_t ps = AF_RESERVED) {
    Clear();
    TestPoke(kOrigin, {opcode, kOperandLow, kOperandHigh});
    TestPoke(kOperandLow, {kOperandLow, kOperandHigh});
    Cpu().registers.x = Cpu().registers.y = index;
    Cpu().registers.ps = ps;
    return CpuInterpret(0);
  }

  // Runs the program at kOrigin for `instructions` with the bus hook on; the log's cycles are
  // made relative to the first access.
  std::vector<CpuBusAccess> Log(const Bytes& program, int instructions) {
    TestPoke(kOrigin, program);
    Cpu().registers.pc = kOrigin;
    busLog.clear();
    CpuSetBusHook(Record);
    uint32_t spent = 0;
    for (int i = 0; i < instructions; ++i) spent += CpuInterpret(0);
    CpuSetBusHook(nullptr);
    EXPECT_EQ(spent, busLog.size()) << "one access a cycle";
    std::vector<CpuBusAccess> log = busLog;
    for (size_t i = 0; i < log.size(); ++i) log[i].cycle = uint64_t(i);
    return log;
  }
};

// "R $1234" or "W $1234": an access as the expected lists write it.
struct Access {
  char kind;
  uint16_t address;
};

std::string Describe(const std::vector<Access>& accesses) {
  std::string text;
  for (const Access& a : accesses) text += std::string(1, a.kind) + " " + TestHex(a.address) + ", ";
  return text;
}

std::string Describe(const std::vector<CpuBusAccess>& log) {
  std::string text;
  for (const CpuBusAccess& a : log) text += std::string(a.write ? "W " : "R ") + TestHex(a.address) + ", ";
  return text;
}

// ---- Cycle counts ----------------------------------------------------------------------------

TEST_F(Exact, EveryOpcodeTakesItsPublishedCyclesWithAndWithoutAPageCrossing) {
  for (uint32_t machine : {kE, kPlus}) {
    Start(machine);
    const uint8_t (&published)[16][16] = machine == kE ? kPublished65C02 : kPublished6502;
    for (int code = 0; code < 256; ++code) {
      uint8_t opcode = uint8_t(code);
      uint32_t base = published[opcode >> 4][opcode & 0x0F];
      if (base == 0 || IsBranch(machine, opcode)) continue;
      bool crossingCosts =
          Contains(kPageCrossing6502, opcode) || (machine == kE && Contains(kPageCrossing65C02Extra, opcode));
      EXPECT_EQ(Cycles(opcode, kIndexOnPage), base) << MachineName(machine) << " " << TestHex(opcode) << " on the page";
      EXPECT_EQ(Cycles(opcode, kIndexCrossing), base + (crossingCosts ? 1 : 0))
          << MachineName(machine) << " " << TestHex(opcode) << " crossing a page";
    }
  }
}

// The 6502's undefined opcodes keep the cycles "As specified" gives them.
TEST_F(Exact, The6502sUndefinedOpcodesTakeTheCyclesAsSpecified) {
  std::vector<uint32_t> specified(256);
  Start(kPlus, CPU_TIMING_SPECIFIED);
  for (int code = 0; code < 256; ++code) specified[size_t(code)] = Cycles(uint8_t(code), kIndexOnPage);
  Start(kPlus);
  for (int code = 0; code < 256; ++code) {
    if (kPublished6502[code >> 4][code & 0x0F] != 0) continue;
    EXPECT_EQ(Cycles(uint8_t(code), kIndexOnPage), specified[size_t(code)]) << TestHex(code);
  }
}

TEST_F(Exact, BranchesTakeTwoCyclesOneMoreTakenAndAnotherToAnotherPage) {
  struct BranchCase {
    const char* name;
    uint8_t offset;  // from $0302: $10 stays on page $03, $F0 goes back to $02F2
    bool taken;
    uint32_t cycles;
  };
  const BranchCase kCases[] = {
      {"not taken", 0x10, false, 2}, {"taken", 0x10, true, 3}, {"taken to another page", 0xF0, true, 4}};
  constexpr uint8_t kAllFlags = AF_SIGN | AF_OVERFLOW | AF_ZERO | AF_CARRY;
  for (uint32_t machine : {kE, kPlus}) {
    Start(machine);
    for (uint8_t opcode : kBranches) {
      bool takenWhenClear = (opcode & 0x20) == 0;  // BPL, BVC, BCC, BNE
      for (const BranchCase& c : kCases) {
        Clear();
        TestPoke(kOrigin, {opcode, c.offset});
        Cpu().registers.ps = uint8_t(AF_RESERVED | (c.taken == takenWhenClear ? 0 : kAllFlags));
        EXPECT_EQ(CpuInterpret(0), c.cycles) << MachineName(machine) << " " << TestHex(opcode) << " " << c.name;
        uint16_t next = uint16_t(kOrigin + 2 + (c.taken ? int8_t(c.offset) : 0));
        EXPECT_EQ(TestHex(Cpu().registers.pc), TestHex(next)) << MachineName(machine) << " " << TestHex(opcode) << " " << c.name;
      }
    }
    if (machine != kE) continue;
    for (const BranchCase& c : kCases) {
      if (!c.taken) continue;
      Clear();
      TestPoke(kOrigin, {0x80, c.offset});  // BRA
      EXPECT_EQ(CpuInterpret(0), c.cycles) << "BRA " << c.name;
    }
  }
}

TEST_F(Exact, DecimalArithmeticTakesACycleMoreOnThe65C02Only) {
  for (uint32_t machine : {kE, kPlus}) {
    Start(machine);
    const uint8_t (&published)[16][16] = machine == kE ? kPublished65C02 : kPublished6502;
    for (uint8_t opcode : kDecimalArithmetic) {
      uint32_t base = published[opcode >> 4][opcode & 0x0F];
      if (base == 0) continue;  // (zp) is the 65C02's
      EXPECT_EQ(Cycles(opcode, kIndexOnPage, AF_RESERVED | AF_DECIMAL), base + (machine == kE ? 1 : 0))
          << MachineName(machine) << " " << TestHex(opcode);
    }
  }
}

TEST_F(Exact, JmpIndirectThroughXxFFWrapsOnThe6502AndNotOnThe65C02) {
  for (uint32_t machine : {kE, kPlus}) {
    Start(machine);
    TestPoke(kOrigin, {0x6C, 0xFF, 0x10});  // JMP ($10FF)
    TestPoke(0x10FF, {0x34, 0x12});
    TestPoke(0x1000, {0x78});
    EXPECT_EQ(CpuInterpret(0), machine == kE ? 6u : 5u) << MachineName(machine);
    EXPECT_EQ(TestHex(Cpu().registers.pc), TestHex(machine == kE ? 0x1234 : 0x7834)) << MachineName(machine);
  }
}

// "As specified" keeps its fixed table: the same programs take its counts there.
TEST_F(Exact, AsSpecifiedKeepsItsFixedCounts) {
  Start(kE, CPU_TIMING_SPECIFIED);
  EXPECT_EQ(Cycles(0xBD, kIndexCrossing), 4u) << "LDA abs,X crossing a page";
  EXPECT_EQ(Cycles(0xFE, kIndexOnPage), 6u) << "INC abs,X";
  Clear();
  TestPoke(kOrigin, {0xD0, 0xF0});
  EXPECT_EQ(CpuInterpret(0), 3u) << "BNE taken to another page";
}

// ---- Bus accesses ----------------------------------------------------------------------------

TEST_F(Exact, EachInstructionMakesItsAccessesInOrderOneACycle) {
  struct BusCase {
    const char* name;
    uint32_t machine;
    Bytes program;  // at $0300
    uint8_t x;
    std::vector<Access> accesses;
  };
  const BusCase kCases[] = {
      {"6502 INC abs writes the old value back first", kPlus, {0xEE, 0x34, 0x12}, 0,
       {{'R', 0x0300}, {'R', 0x0301}, {'R', 0x0302}, {'R', 0x1234}, {'W', 0x1234}, {'W', 0x1234}}},
      {"65C02 INC abs reads twice", kE, {0xEE, 0x34, 0x12}, 0,
       {{'R', 0x0300}, {'R', 0x0301}, {'R', 0x0302}, {'R', 0x1234}, {'R', 0x1234}, {'W', 0x1234}}},
      {"6502 ASL zp,X", kPlus, {0x16, 0x80}, 0x05,
       {{'R', 0x0300}, {'R', 0x0301}, {'R', 0x0080}, {'R', 0x0085}, {'W', 0x0085}, {'W', 0x0085}}},
      {"6502 INC abs,X on the page", kPlus, {0xFE, 0x34, 0x12}, 0x01,
       {{'R', 0x0300}, {'R', 0x0301}, {'R', 0x0302}, {'R', 0x1235}, {'R', 0x1235}, {'W', 0x1235}, {'W', 0x1235}}},
      {"65C02 ROL abs,X on the page skips the fix-up", kE, {0x3E, 0x34, 0x12}, 0x01,
       {{'R', 0x0300}, {'R', 0x0301}, {'R', 0x0302}, {'R', 0x1235}, {'R', 0x1235}, {'W', 0x1235}}},
      {"6502 STA abs,X on the page", kPlus, {0x9D, 0xF0, 0x10}, 0x08,
       {{'R', 0x0300}, {'R', 0x0301}, {'R', 0x0302}, {'R', 0x10F8}, {'W', 0x10F8}}},
      {"6502 STA abs,X across a page reads the unmended address", kPlus, {0x9D, 0xF0, 0x10}, 0x20,
       {{'R', 0x0300}, {'R', 0x0301}, {'R', 0x0302}, {'R', 0x1010}, {'W', 0x1110}}},
      {"65C02 STA abs,X across a page reads its last byte again", kE, {0x9D, 0xF0, 0x10}, 0x20,
       {{'R', 0x0300}, {'R', 0x0301}, {'R', 0x0302}, {'R', 0x0302}, {'W', 0x1110}}},
      {"6502 LDA abs,X across a page", kPlus, {0xBD, 0xF0, 0x10}, 0x20,
       {{'R', 0x0300}, {'R', 0x0301}, {'R', 0x0302}, {'R', 0x1010}, {'R', 0x1110}}},
      {"branch not taken", kPlus, {0xF0, 0x10}, 0, {{'R', 0x0300}, {'R', 0x0301}}},
      {"branch taken", kE, {0xD0, 0x10}, 0, {{'R', 0x0300}, {'R', 0x0301}, {'R', 0x0302}}},
      {"branch taken to another page", kPlus, {0xD0, 0xF0}, 0,
       {{'R', 0x0300}, {'R', 0x0301}, {'R', 0x0302}, {'R', 0x03F2}}},
      {"65C02 branch taken to another page", kE, {0xD0, 0xF0}, 0,
       {{'R', 0x0300}, {'R', 0x0301}, {'R', 0x0302}, {'R', 0x03F2}}},
      {"JSR", kE, {0x20, 0x00, 0x20}, 0,
       {{'R', 0x0300}, {'R', 0x0301}, {'R', 0x01FF}, {'W', 0x01FF}, {'W', 0x01FE}, {'R', 0x0302}}},
  };
  for (const BusCase& c : kCases) {
    Start(c.machine);
    Cpu().registers.x = c.x;
    std::vector<CpuBusAccess> log = Log(c.program, 1);
    std::vector<CpuBusAccess> expected;
    for (const Access& a : c.accesses) expected.push_back({0, a.address, 0, a.kind == 'W'});
    bool same = log.size() == expected.size();
    for (size_t i = 0; same && i < log.size(); ++i)
      same = log[i].address == expected[i].address && log[i].write == expected[i].write;
    EXPECT_TRUE(same) << c.name << "\n  expected " << Describe(c.accesses) << "\n  made     " << Describe(log);
  }
}

TEST_F(Exact, TheReadModifyWritesValuesAreTheOldValueThenTheNewOne) {
  Start(kPlus);
  TestPoke(0x1234, {0x41});
  std::vector<CpuBusAccess> log = Log({0xEE, 0x34, 0x12}, 1);  // INC $1234
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(TestHex(log[3].value), TestHex(0x41));
  EXPECT_EQ(TestHex(log[4].value), TestHex(0x41));
  EXPECT_EQ(TestHex(log[5].value), TestHex(0x42));
}

TEST_F(Exact, TheHooksCyclesCountOnFromInstructionToInstruction) {
  Start(kE);
  TestPoke(kOrigin, {0xEA, 0xAD, 0x00, 0x10});  // NOP; LDA $1000
  CpuSetBusHook(Record);
  EXPECT_EQ(CpuInterpret(6), 6u);
  CpuSetBusHook(nullptr);
  ASSERT_EQ(busLog.size(), 6u);
  for (size_t i = 0; i < busLog.size(); ++i) EXPECT_EQ(busLog[i].cycle, busLog[0].cycle + i) << "access " << i;
  EXPECT_EQ(TestHex(busLog[5].address), TestHex(0x1000));
}

// The soft switches see the dummy reads: on the ][+ `STA $C0F0,X` with X = $9B stores to $C18B,
// and the 6502's read of the unmended $C08B first switches the language card to read its RAM,
// bank 1, write enabled. The 65C02 reads its last byte again instead, and "As specified" makes no
// such read.
TEST(ExactMachine, TheIndexedStoresDummyReadReachesTheSoftSwitches) {
  constexpr uint32_t kCardBits = MEMFLAG_LCREAD | MEMFLAG_LCWRITE | MEMFLAG_LCBANK2;
  struct SwitchCase {
    uint32_t machine;
    uint32_t timing;
    bool switched;
  };
  const SwitchCase kCases[] = {{kPlus, CPU_TIMING_EXACT, true},
                               {kE, CPU_TIMING_EXACT, false},
                               {kPlus, CPU_TIMING_SPECIFIED, false}};
  for (const SwitchCase& c : kCases) {
    TestFolder folder;
    CpuTiming = c.timing;
    TestStartMachine(folder, c.machine);
    CpuTiming = CPU_TIMING_SPECIFIED;
    uint32_t before = Memory().mode & kCardBits;
    TestPoke(kOrigin, {0xA2, 0x9B, 0x9D, 0xF0, 0xC0});  // LDX #$9B; STA $C0F0,X
    Cpu().registers.pc = kOrigin;
    CpuInterpret(0);
    CpuInterpret(0);
    uint32_t after = Memory().mode & kCardBits;
    std::string name = std::string(MachineName(c.machine)) + (c.timing == CPU_TIMING_EXACT ? " Exact" : " As specified");
    if (c.switched)
      EXPECT_EQ(after, MEMFLAG_LCREAD | MEMFLAG_LCWRITE) << name;
    else
      EXPECT_EQ(after, before) << name;
    MemoryDestroy();
  }
}

}  // namespace
