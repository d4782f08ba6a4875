// The 6502/65C02 interpreter: cycle counts, instruction lengths, addressing and its wrap rules,
// flags and decimal arithmetic, the stack, BRK and RTI, the I/O page and the cycle budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Page 3 keeps programs clear of the page zero pointers and of the stack in page 1.
constexpr uint16_t kOrigin = 0x0300;
// The stack pointer is held as a full address in $0100 to $01FF, not as the bare low byte.
constexpr uint16_t kStackTop = 0x01FF;
constexpr uint32_t kE = MACHINE_APPLE2E;
constexpr uint32_t kPlus = MACHINE_APPLE2PLUS;
constexpr size_t kImageSize = 0x10000;

// The //e's cycle counts as the machine's timing table gives them (row: high nibble).
// clang-format off
constexpr uint8_t kExpectedCycles65C02[16][16] = {
//   x0 x1 x2 x3 x4 x5 x6 x7 x8 x9 xA xB xC xD xE xF
    { 7, 6, 2, 1, 5, 3, 5, 1, 3, 2, 2, 1, 6, 4, 6, 1},  // 0x
    { 3, 5, 5, 1, 5, 4, 6, 1, 2, 4, 2, 1, 6, 4, 6, 1},  // 1x
    { 6, 6, 2, 1, 3, 3, 5, 1, 4, 2, 2, 1, 4, 4, 6, 1},  // 2x
    { 3, 5, 5, 1, 4, 4, 6, 1, 2, 4, 2, 1, 4, 4, 6, 1},  // 3x
    { 6, 6, 2, 1, 3, 3, 5, 1, 3, 2, 2, 1, 3, 4, 6, 1},  // 4x
    { 3, 5, 5, 1, 4, 4, 6, 1, 2, 4, 3, 1, 8, 4, 6, 1},  // 5x
    { 6, 6, 2, 1, 3, 3, 5, 1, 4, 2, 2, 1, 6, 4, 6, 1},  // 6x
    { 3, 5, 5, 1, 4, 4, 6, 1, 2, 4, 4, 1, 6, 4, 6, 1},  // 7x
    { 3, 6, 2, 1, 3, 3, 3, 1, 2, 2, 2, 1, 4, 4, 4, 1},  // 8x
    { 3, 6, 5, 1, 4, 4, 4, 1, 2, 5, 2, 1, 4, 5, 5, 1},  // 9x
    { 2, 6, 2, 1, 3, 3, 3, 1, 2, 2, 2, 1, 4, 4, 4, 1},  // Ax
    { 3, 5, 5, 1, 4, 4, 4, 1, 2, 4, 2, 1, 4, 4, 4, 1},  // Bx
    { 2, 6, 2, 1, 3, 3, 5, 1, 2, 2, 2, 1, 4, 4, 6, 1},  // Cx
    { 3, 5, 5, 1, 4, 4, 6, 1, 2, 4, 3, 1, 4, 4, 6, 1},  // Dx
    { 2, 6, 2, 1, 3, 3, 5, 1, 2, 2, 2, 1, 4, 4, 6, 1},  // Ex
    { 3, 5, 5, 1, 4, 4, 6, 1, 2, 4, 4, 1, 4, 4, 6, 1},  // Fx
};
// clang-format on

// The opcodes the 65C02 adds; on the ][+ each is a one-byte, one-cycle no-operation.
const Bytes k65C02Opcodes = {0x12, 0x32, 0x52, 0x72, 0x92, 0xB2, 0xD2, 0xF2, 0x04, 0x0C, 0x14, 0x1C, 0x1A, 0x3A,
                             0x34, 0x3C, 0x89, 0x5A, 0x7A, 0xDA, 0xFA, 0x64, 0x74, 0x9C, 0x9E, 0x7C, 0x80};

// A linear search is enough for these 27 entries. The list covers the opcodes that cost something
// else on the ][+; other opcodes share one cycle count on both machines.
bool Is65C02Opcode(uint8_t opcode) {
  for (uint8_t added : k65C02Opcodes)
    if (added == opcode) return true;
  return false;
}

uint32_t ExpectedCycles(uint32_t machine, uint8_t opcode) {
  // $7C shows the difference: 6 cycles on the //e from row 7, column C, but 1 on the ][+. An
  // unlisted opcode such as $02 costs 2 on both, although it is one byte long on the ][+ and two
  // on the //e.
  if (machine == kPlus && Is65C02Opcode(opcode)) return 1;
  return kExpectedCycles65C02[opcode >> 4][opcode & 0x0F];
}

const char* MachineName(uint32_t machine) { return machine == kE ? "//e" : "][+"; }

// Flat RAM, the registers cleared and pc at kOrigin.
class Interpreter : public ::testing::Test {
 protected:
  void TearDown() override { MemoryDestroy(); }

  void Start(uint32_t machine) {
    // Tests that loop over both machines call Start repeatedly, so the image of the previous round
    // is released before a new one is made. On the first call the image is still null.
    if (Memory().image) MemoryDestroy();
    // The machine type selects the instruction behaviour that the later CpuInterpret calls show,
    // so it is set before anything runs.
    MachineType = machine;
    MemoryInitializeFlat();
    Clear();
  }

  // Tests call this between cases on one machine, so nothing a previous instruction wrote, flagged
  // or left in a register reaches the next case. It also zeroes the program, so it must come
  // before Load.
  void Clear() {
    std::memset(Memory().image, 0, kImageSize);
    std::memset(Memory().pageFlags, 0, 256);
    // The order is a, x, y, ps, pc, sp. Bit 5 of the status starts set, which is why most expected
    // values of ps below contain $20.
    Cpu().registers = {0, 0, 0, AF_RESERVED, kOrigin, kStackTop};
  }

  // A program may run past the top of memory: three bytes loaded at $FFFE need their last one at
  // $0000. Registers other than pc keep their values, so a test may set them before or after this.
  void Load(const Bytes& program, uint16_t at = kOrigin) {
    TestPoke(at, program);
    Cpu().registers.pc = at;
  }

  // This is a copy of the 64 KB, so later writes to the image do not change it and two snapshots
  // can be compared.
  Bytes Snapshot() const { return Bytes(Memory().image, Memory().image + kImageSize); }
};

// ---- Cycle counts and instruction lengths ------------------------------------------------

TEST_F(Interpreter, EveryOpcodeTakesItsFixedCycleCountOnBothMachines) {
  for (uint32_t machine : {kE, kPlus}) {
    Start(machine);
    for (int opcode = 0; opcode < 256; ++opcode) {
      // The previous opcode may have moved pc, pushed bytes or changed memory, so each one starts
      // from the cleared state.
      Clear();
      // Just the opcode is loaded and its operand bytes stay zero. With X and Y also zero, data
      // accesses land in page zero, away from the I/O page and its handlers.
      Load({uint8_t(opcode)});
      EXPECT_EQ(CpuInterpret(0), ExpectedCycles(machine, uint8_t(opcode)))
          << MachineName(machine) << " opcode " << TestHex(opcode);
    }
  }
}

TEST_F(Interpreter, BranchesTakeThreeCyclesTakenOrNot) {
  struct Branch {
    // Each row pairs a branch with one status that takes it and one that does not; the two differ
    // in the single flag the branch tests.
    uint8_t opcode;
    uint8_t takenWhen;  // the status that makes it branch
    uint8_t notTakenWhen;
  };
  const Branch kBranches[] = {
      {0x10, 0x00, AF_SIGN},  {0x30, AF_SIGN, 0x00},  {0x50, 0x00, AF_OVERFLOW}, {0x70, AF_OVERFLOW, 0x00},
      {0x90, 0x00, AF_CARRY}, {0xB0, AF_CARRY, 0x00}, {0xD0, 0x00, AF_ZERO},     {0xF0, AF_ZERO, 0x00},
  };
  // Any nonzero offset would do, because it keeps the taken target apart from the next
  // instruction.
  constexpr uint8_t kOffset = 0x10;
  Start(kE);
  for (const Branch& branch : kBranches) {
    for (bool taken : {true, false}) {
      Clear();
      Load({branch.opcode, kOffset});
      Cpu().registers.ps = AF_RESERVED | (taken ? branch.takenWhen : branch.notTakenWhen);
      // The count is the same for both outcomes, so pc is what shows whether the branch was taken.
      EXPECT_EQ(CpuInterpret(0), 3u) << TestHex(branch.opcode) << (taken ? " taken" : " not taken");
      // The offset counts from the byte after the two-byte branch: $0300 + 2 + $10 gives $0312
      // when taken, and $0302 otherwise.
      EXPECT_EQ(Cpu().registers.pc, kOrigin + 2 + (taken ? kOffset : 0)) << TestHex(branch.opcode);
    }
  }
}

struct LengthCase {
  uint8_t opcode;
  // On the //e the length follows the operand the opcode consumes, even where the operand is then
  // ignored, as with the three-byte $5C.
  uint16_t lengthOn2e;  // always 1 on the ][+
  // When this is false, the comparison of registers and memory is skipped on the //e, where the
  // opcode does real work, but still made on the ][+.
  bool changesNothing;  // a no-operation on both machines
};

const LengthCase kLengthCases[] = {
    {0xEA, 1, true}, {0x02, 2, true}, {0x22, 2, true}, {0x42, 2, true},  {0x62, 2, true},
    {0x82, 2, true}, {0xC2, 2, true}, {0xE2, 2, true}, {0x44, 2, true},  {0x54, 2, true},
    {0xD4, 2, true}, {0xF4, 2, true}, {0x5C, 3, true}, {0xDC, 3, true},  {0xFC, 3, true},
    // The 65C02's own opcodes (JMP (abs,X) is left out: it leaves pc at its target).
    {0x12, 2, false}, {0x32, 2, false}, {0x52, 2, false}, {0x72, 2, false}, {0x92, 2, false},
    {0xB2, 2, false}, {0xD2, 2, false}, {0xF2, 2, false}, {0x04, 2, false}, {0x0C, 3, false},
    {0x14, 2, false}, {0x1C, 3, false}, {0x1A, 1, false}, {0x3A, 1, false}, {0x34, 2, false},
    {0x3C, 3, false}, {0x89, 2, false}, {0x5A, 1, false}, {0x7A, 1, false}, {0xDA, 1, false},
    {0xFA, 1, false}, {0x64, 2, false}, {0x74, 2, false}, {0x9C, 3, false}, {0x9E, 3, false},
    {0x80, 2, false},  // BRA with an offset of 0 lands on the next instruction
};

// Registers and memory set so that any effect would show: pointers and operands lead to $2010.
void PrepareObservableState() {
  // pc is set to kOrigin here, so this works for programs loaded at kOrigin and must follow Load.
  // N, V, Z and C are set in $E3 to show a cleared flag, and sp sits inside the stack page so that
  // both pushes and pulls would show.
  Cpu().registers = {0x5A, 0x03, 0x04, 0xE3, kOrigin, 0x01F0};
  // The zero page operand $10 points to $2010, the same address that the operand bytes $10 $20
  // spell in an absolute instruction. Both kinds of addressing therefore lead to prepared data.
  TestPoke(0x0010, {0x10, 0x20});
  TestPoke(0x2010, {0x81, 0x42, 0x24, 0x18});
}

TEST_F(Interpreter, NoOperationsAndThe65C02OpcodesHaveTheirLengthOnEachMachine) {
  for (uint32_t machine : {kE, kPlus}) {
    Start(machine);
    for (const LengthCase& c : kLengthCases) {
      Clear();
      // The same operand bytes serve one-, two- and three-byte opcodes; the length shows in where
      // pc stops, at $0301, $0302 or $0303.
      Load({c.opcode, 0x10, 0x20, 0xEA});
      // With the operand $10 the branch would land at $0312 and hide its length. An offset of 0
      // leaves pc at $0302, the same as for a plain two-byte instruction.
      if (c.opcode == 0x80) Memory().image[kOrigin + 1] = 0x00;
      PrepareObservableState();
      // Both copies are taken after the state is prepared, so the comparison sees the
      // instruction's effects and not the setup.
      CpuRegistersType before = Cpu().registers;
      Bytes memory = Snapshot();
      CpuInterpret(0);
      uint16_t length = machine == kE ? c.lengthOn2e : 1;
      EXPECT_EQ(Cpu().registers.pc, kOrigin + length) << MachineName(machine) << " opcode " << TestHex(c.opcode);
      // On the //e these opcodes store, load, push or set flags, so just their length is checked
      // here; their effects are covered by the program cases further down.
      if (!c.changesNothing && machine == kE) continue;
      EXPECT_EQ(Cpu().registers.a, before.a) << MachineName(machine) << " opcode " << TestHex(c.opcode);
      EXPECT_EQ(Cpu().registers.x, before.x) << MachineName(machine) << " opcode " << TestHex(c.opcode);
      EXPECT_EQ(Cpu().registers.y, before.y) << MachineName(machine) << " opcode " << TestHex(c.opcode);
      EXPECT_EQ(Cpu().registers.ps, before.ps) << MachineName(machine) << " opcode " << TestHex(c.opcode);
      EXPECT_EQ(Cpu().registers.sp, before.sp) << MachineName(machine) << " opcode " << TestHex(c.opcode);
      // Comparing the whole 64 KB also catches a stray push or a store to an unexpected address.
      // The snapshots are compared inside EXPECT_TRUE so that a failure does not print two arrays
      // of 65536 bytes.
      EXPECT_TRUE(Snapshot() == memory) << MachineName(machine) << " opcode " << TestHex(c.opcode) << " wrote memory";
    }
  }
}

TEST_F(Interpreter, OpcodesWithLowNibble3_7_B_FAreOneByteNoOperationsOnBothMachines) {
  for (uint32_t machine : {kE, kPlus}) {
    Start(machine);
    for (int opcode = 0; opcode < 256; ++opcode) {
      int low = opcode & 0x0F;
      // These four columns hold 64 opcodes, and they are the ones whose entries in the cycle table
      // are 1. The same condition could be read as both low bits being set.
      if (low != 0x3 && low != 0x7 && low != 0xB && low != 0xF) continue;
      Clear();
      // The bytes after the opcode would be consumed by a longer instruction, which would leave pc
      // beyond $0301.
      Load({uint8_t(opcode), 0x10, 0x20});
      PrepareObservableState();
      CpuRegistersType before = Cpu().registers;
      Bytes memory = Snapshot();
      CpuInterpret(0);
      // One byte is the length on either machine, unlike the other unassigned opcodes, which take
      // two or three bytes on the //e.
      EXPECT_EQ(Cpu().registers.pc, kOrigin + 1) << MachineName(machine) << " opcode " << TestHex(opcode);
      EXPECT_EQ(Cpu().registers.a, before.a) << TestHex(opcode);
      EXPECT_EQ(Cpu().registers.x, before.x) << TestHex(opcode);
      EXPECT_EQ(Cpu().registers.y, before.y) << TestHex(opcode);
      EXPECT_EQ(Cpu().registers.ps, before.ps) << TestHex(opcode);
      EXPECT_EQ(Cpu().registers.sp, before.sp) << TestHex(opcode);
      EXPECT_TRUE(Snapshot() == memory) << TestHex(opcode);
    }
  }
}

// ---- Programs with their expected outcome ------------------------------------------------

struct Poke {
  uint16_t address;
  uint8_t value;
};

// A case names just the fields that matter to it and leaves the rest at these defaults. Designated
// initializers must follow the order of declaration, so moving or inserting a field affects how
// the tables can be written.
struct ProgramCase {
  const char* name = "";
  uint32_t machine = kE;
  Bytes program = {};
  uint16_t origin = kOrigin;
  std::vector<Poke> memory = {};
  uint8_t a = 0, x = 0, y = 0, ps = AF_RESERVED;
  uint16_t sp = kStackTop;
  // Each step is one instruction, so a case that runs a pair, such as a push and a pull, sets this
  // to 2.
  int steps = 1;
  // After the steps; a register without an expectation must be unchanged.
  uint16_t pc = 0;
  // An empty optional stands for the starting value and not for "don't care". An instruction that
  // changes N or Z therefore needs expectPs: loading $99 with ps $20 has to state $A0, while
  // loading $11 can leave it out.
  std::optional<uint8_t> expectA = {}, expectX = {}, expectY = {}, expectPs = {};
  std::optional<uint16_t> expectSp = {};
  // Just the listed addresses are compared. To prove that a store did not go elsewhere, a case
  // lists the other address with its old value, as with $0110 staying $00.
  std::vector<Poke> expectMemory = {};
};

// GoogleTest builds the test's name from this string, so each name must be unique within its suite
// and made of letters and digits.
std::string CaseName(const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; }
// GoogleTest finds this overload through the type's namespace. Without it, a failing case would be
// printed as raw bytes.
void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

// The fixture supplies the machine and its flat memory, and the second base supplies the case
// through GetParam. One test body then serves the four tables instantiated below.
class InterpreterProgram : public Interpreter, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(InterpreterProgram, EndsInTheExpectedState) {
  const ProgramCase& c = GetParam();
  Start(c.machine);
  Load(c.program, c.origin);
  // Preset bytes go in after the program, so they would win if the two overlapped. They are
  // written straight into the image, bypassing the handlers of the I/O page.
  for (const Poke& poke : c.memory) Memory().image[poke.address] = poke.value;
  // The registers are assigned as a whole after Load, which is why the origin is repeated here.
  Cpu().registers = {c.a, c.x, c.y, c.ps, c.origin, c.sp};
  // A budget of 0 executes one instruction per call, so the number of steps is exact whatever the
  // instructions cost.
  for (int i = 0; i < c.steps; ++i) CpuInterpret(0);
  // pc has no optional, so every case must give its final value; the default of 0 would otherwise
  // be compared.
  EXPECT_EQ(Cpu().registers.pc, c.pc);
  // Going through TestHex makes a mismatch print as hexadecimal instead of as a character.
  EXPECT_EQ(TestHex(Cpu().registers.a), TestHex(c.expectA.value_or(c.a)));
  EXPECT_EQ(TestHex(Cpu().registers.x), TestHex(c.expectX.value_or(c.x)));
  EXPECT_EQ(TestHex(Cpu().registers.y), TestHex(c.expectY.value_or(c.y)));
  EXPECT_EQ(TestHex(Cpu().registers.ps), TestHex(c.expectPs.value_or(c.ps)));
  EXPECT_EQ(Cpu().registers.sp, c.expectSp.value_or(c.sp));
  for (const Poke& poke : c.expectMemory)
    EXPECT_EQ(TestHex(Memory().image[poke.address]), TestHex(poke.value)) << "at $" << std::hex << poke.address;
}

// Effective addresses and where they wrap. $0010/$0110 and $2000/$2100 tell a wrap from a carry.
const ProgramCase kAddressingCases[] = {
    {.name = "ZeroPageXWrapsInPageZero", .program = {0xB5, 0xF0}, .memory = {{0x0010, 0x11}, {0x0110, 0x22}},
     .x = 0x20, .pc = 0x0302, .expectA = 0x11},
    {.name = "ZeroPageYWrapsInPageZero", .program = {0xB6, 0xF0}, .memory = {{0x0010, 0x11}, {0x0110, 0x22}},
     .y = 0x20, .pc = 0x0302, .expectX = 0x11},
    {.name = "StoreZeroPageXWrapsInPageZero", .program = {0x95, 0xF0}, .a = 0x5A, .x = 0x20, .pc = 0x0302,
     .expectMemory = {{0x0010, 0x5A}, {0x0110, 0x00}}},
    {.name = "AbsoluteXCarriesIntoTheHighByte", .program = {0xBD, 0xF0, 0x20},
     .memory = {{0x2110, 0x33}, {0x2010, 0x44}}, .x = 0x20, .pc = 0x0303, .expectA = 0x33},
    {.name = "AbsoluteXWrapsAt64K", .program = {0xBD, 0xF0, 0xFF}, .memory = {{0x0010, 0x11}}, .x = 0x20,
     .pc = 0x0303, .expectA = 0x11},
    {.name = "AbsoluteYWrapsAt64K", .program = {0xB9, 0xF0, 0xFF}, .memory = {{0x0010, 0x11}}, .y = 0x20,
     .pc = 0x0303, .expectA = 0x11},
    {.name = "OperandBytesWrapFromFFFFTo0000", .program = {0xAD, 0x34, 0x12}, .origin = 0xFFFE,
     .memory = {{0x1234, 0x99}}, .pc = 0x0001, .expectA = 0x99, .expectPs = 0xA0},
    {.name = "IndexedIndirectWrapsThePointerInPageZero", .program = {0xA1, 0xF0},
     .memory = {{0x0010, 0x00}, {0x0011, 0x20}, {0x0110, 0x00}, {0x0111, 0x21}, {0x2000, 0x77}, {0x2100, 0x66}},
     .x = 0x20, .pc = 0x0302, .expectA = 0x77},
    {.name = "IndexedIndirectPointerAtFFTakesItsHighByteFrom0100", .program = {0xA1, 0xFF},
     .memory = {{0x00FF, 0x00}, {0x0100, 0x21}, {0x0000, 0x20}, {0x2000, 0x77}, {0x2100, 0x66}}, .pc = 0x0302,
     .expectA = 0x66},
    {.name = "IndirectIndexedAddsYToThePointer", .program = {0xB1, 0x10},
     .memory = {{0x0010, 0xF8}, {0x0011, 0x20}, {0x2108, 0x55}, {0x2008, 0x44}}, .y = 0x10, .pc = 0x0302,
     .expectA = 0x55},
    {.name = "IndirectIndexedPointerAtFFTakesItsHighByteFrom0100", .program = {0xB1, 0xFF},
     .memory = {{0x00FF, 0x00}, {0x0100, 0x21}, {0x0000, 0x20}, {0x2001, 0x77}, {0x2101, 0x66}}, .y = 0x01,
     .pc = 0x0302, .expectA = 0x66},
    {.name = "IndirectIndexedWrapsAt64K", .program = {0xB1, 0x20},
     .memory = {{0x0020, 0xF0}, {0x0021, 0xFF}, {0x0010, 0x11}}, .y = 0x20, .pc = 0x0302, .expectA = 0x11},
    {.name = "ZeroPageIndirectPointerAtFFTakesItsHighByteFrom0100", .program = {0xB2, 0xFF},
     .memory = {{0x00FF, 0x00}, {0x0100, 0x21}, {0x0000, 0x20}, {0x2000, 0x77}, {0x2100, 0x66}}, .pc = 0x0302,
     .expectA = 0x66},
    {.name = "JumpIndirectHasNoPageWrapOnThe2e", .program = {0x6C, 0xFF, 0x10},
     .memory = {{0x10FF, 0x34}, {0x1100, 0x12}, {0x1000, 0x56}}, .pc = 0x1234},
    {.name = "JumpIndirectHasNoPageWrapOnThe2Plus", .machine = kPlus, .program = {0x6C, 0xFF, 0x10},
     .memory = {{0x10FF, 0x34}, {0x1100, 0x12}, {0x1000, 0x56}}, .pc = 0x1234},
    {.name = "JumpIndirectThroughFFFFTakesItsHighByteFrom0000", .program = {0x6C, 0xFF, 0xFF},
     .memory = {{0xFFFF, 0x34}, {0x0000, 0x12}}, .pc = 0x1234},
    {.name = "JumpIndexedIndirectAddsX", .program = {0x7C, 0x00, 0x10},
     .memory = {{0x1004, 0x78}, {0x1005, 0x56}}, .x = 0x04, .pc = 0x5678},
    {.name = "JumpIndexedIndirectWrapsAt64K", .program = {0x7C, 0xFF, 0xFF},
     .memory = {{0x0000, 0x34}, {0x0001, 0x12}}, .x = 0x01, .pc = 0x1234},
    {.name = "JumpIndexedIndirectIsOneByteOnThe2Plus", .machine = kPlus, .program = {0x7C, 0x00, 0x10},
     .memory = {{0x1004, 0x78}, {0x1005, 0x56}}, .x = 0x04, .pc = 0x0301},
    {.name = "BranchBackwardCountsFromTheNextInstruction", .program = {0xD0, 0xF0}, .pc = 0x02F2},
    {.name = "BranchForwardWrapsFromFFFFTo0000", .program = {0xF0, 0x10}, .origin = 0xFFF8, .ps = 0x22,
     .pc = 0x000A},
    {.name = "BranchBackwardWrapsFrom0000ToFFFF", .program = {0x90, 0xF0}, .origin = 0x0002, .pc = 0xFFF4},
    {.name = "BranchAlwaysOnThe2e", .program = {0x80, 0x10}, .pc = 0x0312},
};
// LDA $F0,X with X = $20 reaches $0110 and wraps to $0010, so it loads $11 and not $22. A pointer
// at $FF behaves differently: its high byte comes from $0100, giving $2100 and the value $66,
// where a wrap to $0000 would give $2000 and $77. Branches count from the next instruction: $0300
// + 2 - $10 is $02F2. At the top of memory, $FFF8 + 2 + $10 wraps to $000A.
INSTANTIATE_TEST_SUITE_P(Addressing, InterpreterProgram, ::testing::ValuesIn(kAddressingCases), CaseName);

// ADC and SBC, immediate. ps $20 is bit 5 alone; D is $08.
const ProgramCase kArithmeticCases[] = {
    // Binary
    {.name = "AdcSetsOverflowWhenTwoPositivesGiveANegative", .program = {0x69, 0x50}, .a = 0x50, .pc = 0x0302,
     .expectA = 0xA0, .expectPs = 0xE0},
    {.name = "AdcSetsCarryAndZeroOnAWrapToZero", .program = {0x69, 0x01}, .a = 0xFF, .pc = 0x0302, .expectA = 0x00,
     .expectPs = 0x23},
    {.name = "AdcOfTwoNegativesOverflowsToPositive", .program = {0x69, 0xFF}, .a = 0x80, .pc = 0x0302,
     .expectA = 0x7F, .expectPs = 0x61},
    {.name = "AdcAddsTheCarry", .program = {0x69, 0x01}, .a = 0x01, .ps = 0x21, .pc = 0x0302, .expectA = 0x03,
     .expectPs = 0x20},
    {.name = "SbcOfANegativeFromAPositiveOverflows", .program = {0xE9, 0xB0}, .a = 0x50, .ps = 0x21, .pc = 0x0302,
     .expectA = 0xA0, .expectPs = 0xE0},
    {.name = "SbcBelowZeroClearsCarry", .program = {0xE9, 0x01}, .a = 0x00, .ps = 0x21, .pc = 0x0302,
     .expectA = 0xFF, .expectPs = 0xA0},
    {.name = "SbcOfAPositiveFromANegativeOverflows", .program = {0xE9, 0x01}, .a = 0x80, .ps = 0x21, .pc = 0x0302,
     .expectA = 0x7F, .expectPs = 0x61},
    {.name = "SbcWithCarryClearBorrowsOne", .program = {0xE9, 0x03}, .a = 0x05, .pc = 0x0302, .expectA = 0x01,
     .expectPs = 0x21},
    // Decimal on the //e: N and Z from the result, V unchanged
    {.name = "DecimalAdc99Plus01GivesZeroWithCarryAndZ", .program = {0x69, 0x01}, .a = 0x99, .ps = 0x28,
     .pc = 0x0302, .expectA = 0x00, .expectPs = 0x2B},
    {.name = "DecimalAdcDropsTheHundreds", .program = {0x69, 0x46}, .a = 0x58, .ps = 0x29, .pc = 0x0302,
     .expectA = 0x05, .expectPs = 0x29},
    {.name = "DecimalAdcWithoutCarry", .program = {0x69, 0x34}, .a = 0x12, .ps = 0x28, .pc = 0x0302,
     .expectA = 0x46, .expectPs = 0x28},
    {.name = "DecimalAdcLeavesOverflowClear", .program = {0x69, 0x50}, .a = 0x50, .ps = 0x28, .pc = 0x0302,
     .expectA = 0x00, .expectPs = 0x2B},
    {.name = "DecimalAdcLeavesOverflowSetAndSetsN", .program = {0x69, 0x00}, .a = 0x79, .ps = 0x69, .pc = 0x0302,
     .expectA = 0x80, .expectPs = 0xE8},
    {.name = "DecimalAdcTakesInvalidDigitsAsTheirValue", .program = {0x69, 0x01}, .a = 0x0F, .ps = 0x28,
     .pc = 0x0302, .expectA = 0x16, .expectPs = 0x28},
    {.name = "DecimalAdcOfFFPlusFF", .program = {0x69, 0xFF}, .a = 0xFF, .ps = 0x29, .pc = 0x0302,
     .expectA = 0x31, .expectPs = 0x29},
    {.name = "DecimalSbc00Minus01Gives99AndClearsCarry", .program = {0xE9, 0x01}, .a = 0x00, .ps = 0x29,
     .pc = 0x0302, .expectA = 0x99, .expectPs = 0xA8},
    {.name = "DecimalSbcWithoutBorrow", .program = {0xE9, 0x12}, .a = 0x46, .ps = 0x29, .pc = 0x0302,
     .expectA = 0x34, .expectPs = 0x29},
    {.name = "DecimalSbcAcrossATen", .program = {0xE9, 0x13}, .a = 0x40, .ps = 0x29, .pc = 0x0302,
     .expectA = 0x27, .expectPs = 0x29},
    {.name = "DecimalSbcWithCarryClearBorrowsOne", .program = {0xE9, 0x34}, .a = 0x21, .ps = 0x28, .pc = 0x0302,
     .expectA = 0x86, .expectPs = 0xA8},
    {.name = "DecimalSbcToZeroSetsZ", .program = {0xE9, 0x12}, .a = 0x12, .ps = 0x29, .pc = 0x0302,
     .expectA = 0x00, .expectPs = 0x2B},
    {.name = "DecimalSbcOfInvalidDigitsKeepsTwoDecimalDigits", .program = {0xE9, 0xFF}, .a = 0x00, .ps = 0x29,
     .pc = 0x0302, .expectA = 0x35, .expectPs = 0x28},
    // Decimal on the ][+: N and Z unchanged
    {.name = "Apple2PlusDecimalAdcLeavesZAsItWas", .machine = kPlus, .program = {0x69, 0x01}, .a = 0x99,
     .ps = 0x28, .pc = 0x0302, .expectA = 0x00, .expectPs = 0x29},
    {.name = "Apple2PlusDecimalAdcLeavesZSet", .machine = kPlus, .program = {0x69, 0x34}, .a = 0x12, .ps = 0x2A,
     .pc = 0x0302, .expectA = 0x46, .expectPs = 0x2A},
    {.name = "Apple2PlusDecimalSbcLeavesNAsItWas", .machine = kPlus, .program = {0xE9, 0x01}, .a = 0x00,
     .ps = 0x29, .pc = 0x0302, .expectA = 0x99, .expectPs = 0x28},
    {.name = "Apple2PlusBinaryAdcSetsFlags", .machine = kPlus, .program = {0x69, 0x50}, .a = 0x50, .pc = 0x0302,
     .expectA = 0xA0, .expectPs = 0xE0},
};
// Decimal mode takes each nibble as its value, even above 9. $58 + $46 + 1 is 105, which leaves
// $05 and sets carry. $FF counts as 15 * 10 + 15 = 165, so $FF + $FF + 1 is 331 and leaves $31.
// For subtraction, $21 - $34 with a borrow is -14, which becomes $86 with carry clear. $99 + $01
// gives $00 on both machines, but ps becomes $2B on the //e and $29 on the ][+, where Z stays
// clear.
INSTANTIATE_TEST_SUITE_P(Arithmetic, InterpreterProgram, ::testing::ValuesIn(kArithmeticCases), CaseName);

// Flags of the other instructions, and the 65C02's additions.
const ProgramCase kInstructionCases[] = {
    {.name = "CmpEqualSetsCarryAndZero", .program = {0xC9, 0x20}, .a = 0x20, .pc = 0x0302, .expectPs = 0x23},
    {.name = "CmpSmallerClearsCarryAndTakesNFromTheDifference", .program = {0xC9, 0x20}, .a = 0x10, .ps = 0x21,
     .pc = 0x0302, .expectPs = 0xA0},
    {.name = "CpxAbsoluteLarger", .program = {0xEC, 0x00, 0x20}, .memory = {{0x2000, 0x10}}, .x = 0x30,
     .pc = 0x0303, .expectPs = 0x21},
    {.name = "CpyImmediateIsUnsigned", .program = {0xC0, 0x01}, .y = 0x00, .pc = 0x0302, .expectPs = 0xA0},
    {.name = "BitCopiesBits7And6AndTestsTheAnd", .program = {0x2C, 0x00, 0x20}, .memory = {{0x2000, 0xC0}},
     .a = 0x3F, .pc = 0x0303, .expectPs = 0xE2},
    {.name = "BitZeroPageXOnThe2e", .program = {0x34, 0x10}, .memory = {{0x0012, 0x80}}, .a = 0x80, .x = 0x02,
     .pc = 0x0302, .expectPs = 0xA0},
    {.name = "BitAbsoluteXOnThe2e", .program = {0x3C, 0x00, 0x20}, .memory = {{0x2002, 0x40}}, .a = 0x01,
     .x = 0x02, .pc = 0x0303, .expectPs = 0x62},
    {.name = "BitImmediateSetsOnlyZ", .program = {0x89, 0xC0}, .a = 0x01, .ps = 0x60, .pc = 0x0302,
     .expectPs = 0x62},
    {.name = "AslShiftsBit7IntoCarry", .program = {0x0A}, .a = 0x81, .pc = 0x0301, .expectA = 0x02,
     .expectPs = 0x21},
    {.name = "LsrAlwaysClearsN", .program = {0x4A}, .a = 0x01, .ps = 0xA0, .pc = 0x0301, .expectA = 0x00,
     .expectPs = 0x23},
    {.name = "RolTakesTheCarryIn", .program = {0x2A}, .a = 0x80, .ps = 0x21, .pc = 0x0301, .expectA = 0x01,
     .expectPs = 0x21},
    {.name = "RorTakesTheCarryIn", .program = {0x6A}, .a = 0x01, .ps = 0x21, .pc = 0x0301, .expectA = 0x80,
     .expectPs = 0xA1},
    {.name = "RorZeroPage", .program = {0x66, 0x10}, .memory = {{0x0010, 0x01}}, .pc = 0x0302, .expectPs = 0x23,
     .expectMemory = {{0x0010, 0x00}}},
    {.name = "AslAbsoluteXCrossesAPage", .program = {0x1E, 0xFF, 0x1F}, .memory = {{0x2000, 0x40}}, .x = 0x01,
     .pc = 0x0303, .expectPs = 0xA0, .expectMemory = {{0x2000, 0x80}}},
    {.name = "IncAbsoluteXWrapsToZero", .program = {0xFE, 0x00, 0x20}, .memory = {{0x2001, 0xFF}}, .x = 0x01,
     .pc = 0x0303, .expectPs = 0x22, .expectMemory = {{0x2001, 0x00}}},
    {.name = "DecZeroPageWrapsToFF", .program = {0xC6, 0x10}, .pc = 0x0302, .expectPs = 0xA0,
     .expectMemory = {{0x0010, 0xFF}}},
    {.name = "LdxSetsN", .program = {0xA2, 0x80}, .pc = 0x0302, .expectX = 0x80, .expectPs = 0xA0},
    {.name = "TaxSetsZ", .program = {0xAA}, .x = 0x12, .pc = 0x0301, .expectX = 0x00, .expectPs = 0x22},
    {.name = "TyaSetsN", .program = {0x98}, .y = 0x80, .pc = 0x0301, .expectA = 0x80, .expectPs = 0xA0},
    {.name = "TsxTakesTheLowByteAndSetsN", .program = {0xBA}, .sp = 0x0180, .pc = 0x0301, .expectX = 0x80,
     .expectPs = 0xA0},
    {.name = "TxsSetsNoFlag", .program = {0x9A}, .x = 0x00, .pc = 0x0301, .expectSp = 0x0100},
    {.name = "ClvAndSecAndSed", .program = {0xB8, 0x38, 0xF8}, .ps = 0x60, .steps = 3, .pc = 0x0303,
     .expectPs = 0x29},
    {.name = "CliAndCld", .program = {0x58, 0xD8}, .ps = 0x2C, .steps = 2, .pc = 0x0302, .expectPs = 0x20},
    {.name = "TsbSetsTheBitsOfA", .program = {0x04, 0x10}, .memory = {{0x0010, 0xF1}}, .a = 0x0F, .ps = 0x22,
     .pc = 0x0302, .expectPs = 0x20, .expectMemory = {{0x0010, 0xFF}}},
    {.name = "TsbAbsoluteSetsZWhenNoBitIsShared", .program = {0x0C, 0x00, 0x20}, .memory = {{0x2000, 0xF0}},
     .a = 0x0F, .pc = 0x0303, .expectPs = 0x22, .expectMemory = {{0x2000, 0xFF}}},
    {.name = "TrbClearsTheBitsOfA", .program = {0x14, 0x10}, .memory = {{0x0010, 0xF1}}, .a = 0x0F, .ps = 0x22,
     .pc = 0x0302, .expectPs = 0x20, .expectMemory = {{0x0010, 0xF0}}},
    {.name = "TrbAbsoluteSetsZWhenNoBitIsShared", .program = {0x1C, 0x00, 0x20}, .memory = {{0x2000, 0x30}},
     .a = 0x0F, .pc = 0x0303, .expectPs = 0x22, .expectMemory = {{0x2000, 0x30}}},
    {.name = "TsbIsAOneByteNoOperationOnThe2Plus", .machine = kPlus, .program = {0x04, 0x10},
     .memory = {{0x0010, 0xF1}}, .a = 0x0F, .pc = 0x0301, .expectMemory = {{0x0010, 0xF1}}},
    {.name = "StzInEveryMode", .program = {0x64, 0x10, 0x74, 0x10, 0x9C, 0x00, 0x20, 0x9E, 0x00, 0x20},
     .memory = {{0x0010, 0x55}, {0x0011, 0x55}, {0x2000, 0x55}, {0x2001, 0x55}}, .x = 0x01, .steps = 4,
     .pc = 0x030A, .expectMemory = {{0x0010, 0}, {0x0011, 0}, {0x2000, 0}, {0x2001, 0}}},
    {.name = "IncAccumulator", .program = {0x1A}, .a = 0xFF, .pc = 0x0301, .expectA = 0x00, .expectPs = 0x22},
    {.name = "DecAccumulator", .program = {0x3A}, .a = 0x00, .pc = 0x0301, .expectA = 0xFF, .expectPs = 0xA0},
    {.name = "PhxThenPly", .program = {0xDA, 0x7A}, .x = 0x80, .steps = 2, .pc = 0x0302, .expectY = 0x80,
     .expectPs = 0xA0, .expectMemory = {{0x01FF, 0x80}}},
    {.name = "PhyThenPlx", .program = {0x5A, 0xFA}, .x = 0x55, .y = 0x00, .steps = 2, .pc = 0x0302,
     .expectX = 0x00, .expectPs = 0x22},
    {.name = "OraZeroPageIndirect", .program = {0x12, 0x10}, .memory = {{0x0010, 0x00}, {0x0011, 0x20}, {0x2000, 0x0F}},
     .a = 0xF0, .pc = 0x0302, .expectA = 0xFF, .expectPs = 0xA0},
    {.name = "StaZeroPageIndirect", .program = {0x92, 0x10}, .memory = {{0x0010, 0x00}, {0x0011, 0x20}}, .a = 0x5A,
     .pc = 0x0302, .expectMemory = {{0x2000, 0x5A}}},
    {.name = "SbcZeroPageIndirect", .program = {0xF2, 0x10}, .memory = {{0x0010, 0x00}, {0x0011, 0x20}, {0x2000, 0x01}},
     .a = 0x10, .ps = 0x21, .pc = 0x0302, .expectA = 0x0F, .expectPs = 0x21},
    {.name = "StaZeroPageIndirectIsAOneByteNoOperationOnThe2Plus", .machine = kPlus, .program = {0x92, 0x10},
     .memory = {{0x0010, 0x00}, {0x0011, 0x20}}, .a = 0x5A, .pc = 0x0301, .expectMemory = {{0x2000, 0x00}}},
};
// TSB and TRB take Z from A AND the old memory byte, not from the result. With A = $0F, TSB on $F1
// shares bit 0 and clears Z, while on $F0 it sets Z; both store $FF. BIT immediate turns ps $60
// into $62, leaving N and V alone, whereas BIT absolute copies bits 7 and 6 of memory. CMP of $10
// with $20 gives the difference $F0, so N is set and carry is clear.
INSTANTIATE_TEST_SUITE_P(Instructions, InterpreterProgram, ::testing::ValuesIn(kInstructionCases), CaseName);

// The stack, subroutines, BRK and RTI.
const ProgramCase kStackCases[] = {
    {.name = "PushAt0100StoresThereAndWrapsTo01FF", .program = {0x48}, .a = 0x5A, .sp = 0x0100, .pc = 0x0301,
     .expectSp = 0x01FF, .expectMemory = {{0x0100, 0x5A}}},
    {.name = "PullAt01FFReads0100", .program = {0x68}, .memory = {{0x0100, 0x77}}, .pc = 0x0301, .expectA = 0x77,
     .expectSp = 0x0100},
    {.name = "JsrPushesTheAddressOfItsLastByte", .program = {0x20, 0x34, 0x12}, .pc = 0x1234, .expectSp = 0x01FD,
     .expectMemory = {{0x01FF, 0x03}, {0x01FE, 0x02}}},
    {.name = "RtsReturnsAfterTheJsr", .program = {0x20, 0x34, 0x12}, .memory = {{0x1234, 0x60}}, .steps = 2,
     .pc = 0x0303},
    {.name = "BrkPushesTheAddressAfterItsSignatureByteAndTheStatusWithBAndBit5",
     .program = {0x00, 0xEA}, .memory = {{0xFFFE, 0x00}, {0xFFFF, 0x40}}, .ps = 0x89, .pc = 0x4000,
     .expectPs = 0xBD, .expectSp = 0x01FC, .expectMemory = {{0x01FF, 0x03}, {0x01FE, 0x02}, {0x01FD, 0xB9}}},
    {.name = "BrkOnThe2PlusPushesTheSame", .machine = kPlus, .program = {0x00, 0xEA},
     .memory = {{0xFFFE, 0x00}, {0xFFFF, 0x40}}, .ps = 0x89, .pc = 0x4000, .expectPs = 0xBD, .expectSp = 0x01FC,
     .expectMemory = {{0x01FF, 0x03}, {0x01FE, 0x02}, {0x01FD, 0xB9}}},
    {.name = "RtiAfterBrkResumesAfterTheSignatureByte", .program = {0x00, 0xEA},
     .memory = {{0xFFFE, 0x00}, {0xFFFF, 0x40}, {0x4000, 0x40}}, .ps = 0x89, .steps = 2, .pc = 0x0302,
     .expectPs = 0xB9},
    {.name = "RtiPullsAllEightBits", .program = {0x40}, .memory = {{0x01FD, 0x00}, {0x01FE, 0x34}, {0x01FF, 0x12}},
     .ps = 0xFF, .sp = 0x01FC, .pc = 0x1234, .expectPs = 0x00, .expectSp = 0x01FF},
    {.name = "PhpPushesBAndBit5AndSetsBit5", .program = {0x08}, .ps = 0x01, .pc = 0x0301, .expectPs = 0x21,
     .expectSp = 0x01FE, .expectMemory = {{0x01FF, 0x31}}},
    {.name = "PhpKeepsBOfTheStatus", .program = {0x08}, .ps = 0x1E, .pc = 0x0301, .expectPs = 0x3E,
     .expectSp = 0x01FE, .expectMemory = {{0x01FF, 0x3E}}},
    {.name = "PlpPullsAllEightBits", .program = {0x28}, .memory = {{0x01FF, 0xCB}}, .sp = 0x01FE, .pc = 0x0301,
     .expectPs = 0xCB, .expectSp = 0x01FF},
    {.name = "PlpOfZeroClearsBit5", .program = {0x28}, .memory = {{0x01FF, 0x00}}, .ps = 0xFF, .sp = 0x01FE,
     .pc = 0x0301, .expectPs = 0x00, .expectSp = 0x01FF},
};
// JSR at $0300 pushes $0302, the address of its own last byte, and RTS adds one to reach $0303.
// BRK also pushes $0302, but there it is the return address itself, so RTI resumes at $0302
// without adding. From ps $89, BRK pushes $B9, with B and bit 5 set, and goes on with $BD, which
// adds the interrupt flag and keeps D. A push at $0100 moves sp to $01FF, and a pull at $01FF
// reads $0100.
INSTANTIATE_TEST_SUITE_P(Stack, InterpreterProgram, ::testing::ValuesIn(kStackCases), CaseName);

TEST_F(Interpreter, StackPushesLeavePageFlagsAloneWhileStoresMarkThePage) {
  Start(kE);
  // Both instructions write to page 1, so the page is the same and just the kind of write differs.
  // The push goes to $01FF and must leave the flag at 0; the store to $0150 then sets it to $FF.
  Load({0x48, 0x8D, 0x50, 0x01});  // PHA; STA $0150
  CpuInterpret(0);
  EXPECT_EQ(Memory().pageFlags[0x01], 0x00);
  CpuInterpret(0);
  EXPECT_EQ(Memory().pageFlags[0x01], 0xFF);
}

// ---- The cycle budget --------------------------------------------------------------------

TEST_F(Interpreter, ABudgetOfZeroRunsExactlyOneInstruction) {
  Start(kE);
  Load({0xEA, 0xEA, 0xEA});
  // The budget is compared after an instruction has run, so even 0 lets the first one complete and
  // returns its two cycles.
  EXPECT_EQ(CpuInterpret(0), 2u);
  EXPECT_EQ(Cpu().registers.pc, kOrigin + 1);
}

TEST_F(Interpreter, ARunStopsAtTheFirstInstructionThatReachesTheBudget) {
  struct BudgetCase {
    uint32_t budget;
    // The returned count is the cycles really spent, which a caller needs to account for the
    // overrun.
    uint32_t cycles;
    int instructions;
  };
  // Four-cycle instructions: the last one may overrun the budget by up to three cycles.
  const BudgetCase kCases[] = {{1, 4, 1}, {4, 4, 1}, {5, 8, 2}, {8, 8, 2}, {10, 12, 3}, {400, 400, 100}};
  constexpr uint16_t kLdaAbsoluteLength = 3;
  Start(kE);
  for (const BudgetCase& c : kCases) {
    // This also puts pc back to kOrigin, which the pokes below do not do.
    Clear();
    // The 200 loads fill $0300 to $0557, twice the 100 instructions that the largest budget
    // executes, so a run never reaches the zero bytes behind them.
    for (uint16_t i = 0; i < 200; ++i) TestPoke(uint16_t(kOrigin + i * kLdaAbsoluteLength), {0xAD, 0x00, 0x20});
    EXPECT_EQ(CpuInterpret(c.budget), c.cycles) << "budget " << c.budget;
    EXPECT_EQ(Cpu().registers.pc, kOrigin + c.instructions * kLdaAbsoluteLength) << "budget " << c.budget;
  }
}

TEST_F(Interpreter, TheStatusIsWrittenBackWithBits2To5AsTheyWere) {
  Start(kE);
  Load({0xA9, 0x00, 0xA9, 0x80});  // LDA #$00; LDA #$80
  // Bit 5 is left clear on purpose. The status starts at $1D, becomes $1F after loading zero and
  // $9D after loading $80, so N and Z follow the value while bits 2 to 5 and carry stay as they
  // were.
  Cpu().registers.ps = AF_BREAK | AF_DECIMAL | AF_INTERRUPT | AF_CARRY;
  CpuInterpret(0);
  EXPECT_EQ(TestHex(Cpu().registers.ps), TestHex(AF_BREAK | AF_DECIMAL | AF_INTERRUPT | AF_ZERO | AF_CARRY));
  CpuInterpret(0);
  EXPECT_EQ(TestHex(Cpu().registers.ps), TestHex(AF_SIGN | AF_BREAK | AF_DECIMAL | AF_INTERRUPT | AF_CARRY));
}

// ---- The I/O page, over flat RAM ---------------------------------------------------------

// Slot 2's idle values answer reads of $C0A0-$C0A7 and $C0AC-$C0AF whatever RAM holds there.
constexpr uint8_t kIdleC0A0 = 0x58;
// Reads at offsets 0, 5 and 6 expect three different bytes, so a mode that forgets its index or
// adds the wrong one gives a visible mismatch.
constexpr uint8_t kIdleC0A5 = 0xFC;
constexpr uint8_t kIdleC0A6 = 0x5B;

TEST_F(Interpreter, DataReadsOfPageC0GoThroughTheReadTableInEveryMode) {
  struct ReadCase {
    const char* mode;
    Bytes program;
    uint8_t expected;
  };
  // Pointer $10 holds $C0A0; X = 6, Y = 5.
  const ReadCase kCases[] = {
      {"abs", {0xAD, 0xA0, 0xC0}, kIdleC0A0},     {"abs,X", {0xBD, 0xA0, 0xC0}, kIdleC0A6},
      {"abs,Y", {0xB9, 0xA0, 0xC0}, kIdleC0A5},   {"(zp,X)", {0xA1, 0x0A}, kIdleC0A0},
      {"(zp),Y", {0xB1, 0x10}, kIdleC0A5},        {"(zp)", {0xB2, 0x10}, kIdleC0A0},
  };
  Start(kE);
  for (const ReadCase& c : kCases) {
    Clear();
    Load(c.program);
    // In flat RAM the bytes at $C0A0 to $C0A6 are zero after Clear, so a load that bypassed the
    // read table would return $00 and fail.
    TestPoke(0x0010, {0xA0, 0xC0});
    // X = 6 leads abs,X to $C0A6, and turns the zero page operand $0A into the pointer at $10. Y =
    // 5 leads abs,Y and (zp),Y to $C0A5.
    Cpu().registers.x = 6;
    Cpu().registers.y = 5;
    CpuInterpret(0);
    EXPECT_EQ(TestHex(Cpu().registers.a), TestHex(c.expected)) << c.mode;
  }
}

TEST_F(Interpreter, AnImmediateOperandOnPageC0IsReadThroughTheTableButTheOpcodeIsNot) {
  Start(kE);
  // The image holds $00 at $C0A5, and the value expected in A is the table's instead. The opcode
  // at $C0A4 has to come from the image, or the LDA would not be executed.
  Load({0xA9, 0x00}, 0xC0A4);  // LDA #, its operand at $C0A5
  CpuInterpret(0);
  EXPECT_EQ(TestHex(Cpu().registers.a), TestHex(kIdleC0A5));
  EXPECT_EQ(Cpu().registers.pc, 0xC0A6);
}

TEST_F(Interpreter, AReadModifyWriteOnPageC0ModifiesWhatTheReadHandlerReturned) {
  Start(kE);
  Load({0xEE, 0xA5, 0xC0});  // INC $C0A5; flat RAM keeps the written byte
  CpuInterpret(0);
  // The image holds $00 before the instruction. Incrementing that would leave $01, so $FD shows
  // that the handler's $FC was the value modified.
  EXPECT_EQ(TestHex(Memory().image[0xC0A5]), TestHex(kIdleC0A5 + 1));
  // The write half of the instruction marks its page like an ordinary store.
  EXPECT_EQ(Memory().pageFlags[0xC0], 0xFF);
}

TEST_F(Interpreter, ReadsOfC100AndOtherPagesComeFromTheImage) {
  Start(kE);
  // $BFFF and $C100 are the neighbours of the I/O page on either side, so a range check that is
  // off by one would send one of these loads to the read table.
  Load({0xAD, 0x00, 0xC1, 0xAE, 0xFF, 0xBF});  // LDA $C100; LDX $BFFF
  Memory().image[0xC100] = 0x77;
  Memory().image[0xBFFF] = 0x66;
  CpuInterpret(0);
  CpuInterpret(0);
  EXPECT_EQ(TestHex(Cpu().registers.a), TestHex(0x77));
  EXPECT_EQ(TestHex(Cpu().registers.x), TestHex(0x66));
}

// ---- The I/O page, with the machine's memory map -----------------------------------------

constexpr uint8_t kSta = 0x8D;
constexpr uint8_t kLda = 0xAD;
constexpr uint8_t kNop = 0xEA;

// Unlike the flat fixture, this one starts a complete machine, so the soft switches change its
// memory map. The instructions are still run through CpuInterpret directly, without the front
// end's slots.
class InterpreterMachine : public ::testing::Test {
 protected:
  void TearDown() override { MemoryDestroy(); }

  void Start(uint32_t machine) {
    // Tests start several machines or cases in a row, and the old memory has to be released before
    // the next start.
    if (Memory().image) MemoryDestroy();
    TestStartMachine(folder, machine);
  }

  // The program is placed at kOrigin and run one instruction at a time. Registers other than pc,
  // and the switches of the machine, carry over from one call to the next.
  void Run(const Bytes& program, int instructions) {
    TestPoke(kOrigin, program);
    Cpu().registers.pc = kOrigin;
    for (int i = 0; i < instructions; ++i) CpuInterpret(0);
  }

  TestFolder folder;
};

TEST_F(InterpreterMachine, LanguageCardSwitchesAnswerStoresAndLoadsOnBothMachines) {
  // The mode word holds other switches as well, so just these three bits are compared.
  constexpr uint32_t kCardBits = MEMFLAG_LCREAD | MEMFLAG_LCWRITE | MEMFLAG_LCBANK2;
  for (uint32_t machine : {kE, kPlus}) {
    Start(machine);
    // One instruction is executed. The NOP behind it gives the memory's look-ahead a next
    // instruction that touches no switch.
    Run({kSta, 0x8B, 0xC0, kNop}, 1);  // bank 1, read RAM, write enabled
    EXPECT_EQ(Memory().mode & kCardBits, MEMFLAG_LCREAD | MEMFLAG_LCWRITE) << MachineName(machine);
    // This continues from the state of the previous line. A load from $C080 turns write enable off
    // and selects bank 2, so both bits have to change while the read bit stays set.
    Run({kLda, 0x80, 0xC0, kNop}, 1);  // bank 2, read RAM, write protected
    EXPECT_EQ(Memory().mode & kCardBits, MEMFLAG_LCREAD | MEMFLAG_LCBANK2) << MachineName(machine);
  }
}

TEST_F(InterpreterMachine, StoresToC000AndC001Switch80StoreOnlyOnThe2e) {
  // TAX saves the first reading of $C018 in X, because the second load overwrites A. That lets one
  // run of five instructions report the switch both after it is turned on and after it is turned
  // off.
  const Bytes kProgram = {kSta, 0x01, 0xC0, kLda, 0x18, 0xC0,   // STA $C001; LDA $C018
                          0xAA,                                   // TAX
                          kSta, 0x00, 0xC0, kLda, 0x18, 0xC0};  // STA $C000; LDA $C018
  struct MachineCase {
    uint32_t machine;
    // Bit 7 of $C018 carries the switch's state, so the other bits are masked out. On the ][+ the
    // store to $C001 has no effect and the bit stays 0.
    uint8_t bit7AfterSet;
  };
  for (MachineCase c : {MachineCase{kE, 0x80}, MachineCase{kPlus, 0x00}}) {
    Start(c.machine);
    Run(kProgram, 5);
    EXPECT_EQ(Cpu().registers.x & 0x80, c.bit7AfterSet) << MachineName(c.machine) << ": $C018 after STA $C001";
    EXPECT_EQ(Cpu().registers.a & 0x80, 0) << MachineName(c.machine) << ": $C018 after STA $C000";
  }
}

TEST_F(InterpreterMachine, AReadModifyWriteOnC000ReachesTheWriteHandler) {
  Start(kE);
  // The first store turns the switch on, so that finding it off afterwards can be put down to the
  // INC. Its value does not matter, since the address written selects the state.
  Run({kSta, 0x01, 0xC0, 0xEE, 0x00, 0xC0}, 2);  // STA $C001; INC $C000
  EXPECT_EQ(Memory().mode & MEMFLAG_80STORE, 0u);
}

TEST_F(InterpreterMachine, AStoreToC100IsDroppedAndCallsNoHandler) {
  Start(kE);
  // The byte is read after the start, when the ROM is mapped. Its complement is then stored, which
  // differs from it in every bit, so a store that got through could not go unnoticed.
  uint8_t rom = Memory().image[0xC100];
  Run({kSta, 0x01, 0xC0, 0xA9, uint8_t(~rom), kSta, 0x00, 0xC1}, 3);  // STA $C001; LDA #~rom; STA $C100
  EXPECT_EQ(Memory().image[0xC100], rom);
  // The page is marked as written although the byte is dropped, so the flag records the store and
  // not a change of contents.
  EXPECT_EQ(Memory().pageFlags[0xC1], 0xFF);
  // $C100 shares its low byte with $C000, whose handler would turn the switch off. The first
  // instruction turned it on, so finding it still on shows that the store did not reach that
  // handler.
  EXPECT_NE(Memory().mode & MEMFLAG_80STORE, 0u) << "the store reached $C000's handler";
}

// The memory's look-ahead defers the map update when the instruction at the pc it is handed
// stores to a RAM switch: a wrong pc shows as an update done at once.
TEST_F(InterpreterMachine, HandlersReceiveTheAddressOfTheNextInstruction) {
  struct NextCase {
    const char* name;
    Bytes program;
    // True when the second instruction stores to a RAM switch, so the map is expected to be still
    // unchanged after the first.
    bool deferred;
  };
  const NextCase kCases[] = {
      {"load, then STA $C004", {kLda, 0x8B, 0xC0, kSta, 0x04, 0xC0}, true},
      {"load, then NOP", {kLda, 0x8B, 0xC0, kNop, kNop, kNop}, false},
      {"store, then STA $C005", {kSta, 0x8B, 0xC0, kSta, 0x05, 0xC0}, true},
      {"store, then NOP", {kSta, 0x8B, 0xC0, kNop, kNop, kNop}, false},
  };
  // The index into the ROM is the address less $B000, here $2000. This byte has to differ from the
  // RAM byte below, or the two outcomes could not be told apart.
  const uint8_t kRomAtD000 = TestRomByte(0xD000 - 0xB000);
  constexpr uint8_t kBank1RamAtD000 = 0x00;
  for (const NextCase& c : kCases) {
    // Starting afresh for each case maps the ROM at $D000 again and clears the switches of the
    // previous one.
    Start(kE);
    // Just the first instruction runs. The second one, at $0303, is there for the look-ahead to
    // inspect and is not executed.
    Run(c.program, 1);
    // The mode bit is set at once in both outcomes, so it shows that the switch was reached but
    // says nothing about the map.
    EXPECT_NE(Memory().mode & MEMFLAG_LCREAD, 0u) << c.name;
    // The byte at $D000 tells the outcomes apart: still the ROM's while the update is deferred,
    // and bank 1's $00 once it is done.
    EXPECT_EQ(TestHex(Memory().image[0xD000]), TestHex(c.deferred ? kRomAtD000 : kBank1RamAtD000)) << c.name;
  }
}

}  // namespace
