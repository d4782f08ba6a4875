// The disassembler: disassembly lines as exact text, symbols in operands and labels, the branch
// arrows at pc, the machine's undefined-opcode lengths, operand addresses and the jump rule,
// and the positioning of the code window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "debugger/debugger.h"
#include "debugger/disassembler.h"
#include "debugger/files.h"
#include "machine/machine.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Programs under test are poked here, and UseMachine points pc at it, so tests that look at the
// current instruction need not set pc themselves.
constexpr uint16_t kOrigin = 0x0300;
constexpr uint16_t kElsewhere = 0x0200;  // a pc away from the instruction under test
constexpr size_t kImageSize = 0x10000;
constexpr uint8_t kNop = 0xEA;

// One symbol to a line: hexadecimal address, blank, name. LOOP sits at $0320 so that D0 1E at
// $0300 reaches it ($0302 + $1E), and VERYLONGNAME is twelve characters so that it overflows the
// nine-character label column.
const char kSymbols[] =
    "0036 CSWL\n"
    "0320 LOOP\n"
    "0330 VERYLONGNAME\n"
    "FC58 HOME\n"
    "FDED COUT\n";

// Flat RAM, cleared; the registers cleared with pc at kOrigin; the //e's lengths; no symbols.
class DisassemblerTest : public ::testing::Test {
 protected:
  // ProgramDirectory must point at the temporary folder before LoadSymbols runs, because the
  // symbol file is written there and then loaded by the debugger.
  void SetUp() override {
    ProgramDirectory = folder_.Path();
    UseMachine(MACHINE_APPLE2E);
  }
  // The symbol table outlives the fixture object, so it is freed here. Otherwise names loaded by
  // one test would show up in a later test that expects plain hexadecimal.
  void TearDown() override {
    DebuggerFreeSymbols();
    MemoryDestroy();
  }

  // May be called again in the middle of a test to change machines. It starts by destroying the
  // current memory, so anything poked earlier is gone and has to be written again afterwards.
  void UseMachine(uint32_t machine) {
    MemoryDestroy();
    MachineType = machine;
    MemoryInitializeFlat();
    std::memset(Memory().image, 0, kImageSize);
    Cpu().registers = {};
    // sp holds the full stack address in page one, not just the low byte, so an empty stack is
    // $01FF.
    Cpu().registers.sp = 0x01FF;
    Cpu().registers.ps = AF_RESERVED;
    Cpu().registers.pc = kOrigin;
    // The undefined-opcode lengths are a debugger setting apart from MachineType, so both have to
    // be set to agree. A test can also flip this one alone.
    DebuggerSetUndefinedLengths(machine == MACHINE_APPLE2E);
    // The counters are global and the arrow tests compare them with exact values, so counts left
    // by an earlier test would make those fail.
    std::memset(opcodeCounts, 0, sizeof opcodeCounts);
    std::memset(DebuggerBreakpoints, 0, sizeof DebuggerBreakpoints);
    stepCycles = 0;
  }

  void LoadSymbols(const char* text) {
    folder_.Write("APPLE2E.SYM", Bytes(text, text + std::strlen(text)));
    DebuggerLoadSymbols();
  }

  // Repeats the pattern from `from` up to but not including `to`, cutting the last copy short if
  // it does not fit. The pattern must not be empty, since its size is the divisor. As `to` is 16
  // bits wide and exclusive, $FFFF itself cannot be filled and has to be set separately.
  static void Fill(uint16_t from, uint16_t to, const Bytes& pattern) {
    for (uint32_t a = from, i = 0; a < to; ++a, ++i) Memory().image[a] = pattern[i % pattern.size()];
  }

  // Returning a std::string makes EXPECT_EQ compare the characters rather than pointers.
  static std::string Line(uint16_t address, int* length = nullptr) { return DebuggerFormatInstruction(address, length); }

  TestFolder folder_;
};

// ---- Lines -------------------------------------------------------------------------------

struct LineCase {
  // Becomes the last part of the test's name through the lambda at the instantiation, so it must
  // be unique in its table and hold only letters, digits and underscores.
  const char* name;
  uint16_t address;
  Bytes bytes;
  const char* line;
};

// Written out by hand from the line layout: address, two blanks, the bytes padded to six,
// two blanks, the label padded to nine, a blank, the mnemonic, a blank, the operand.
const LineCase kLineCases[] = {
    {"Immediate", 0x0300, {0xA9, 0x00}, "0300  A900              LDA #$00"},
    {"AbsoluteSymbol", 0x0300, {0xAD, 0x58, 0xFC}, "0300  AD58FC            LDA HOME"},
    {"AbsoluteHex", 0x0300, {0xAD, 0x34, 0x12}, "0300  AD3412            LDA $1234"},
    {"ZeroPageSymbol", 0x0300, {0xA5, 0x36}, "0300  A536              LDA CSWL"},
    {"ZeroPageHex", 0x0300, {0xA5, 0x12}, "0300  A512              LDA $12"},
    {"AbsoluteXSymbol", 0x0300, {0x9D, 0x58, 0xFC}, "0300  9D58FC            STA HOME,X"},
    {"AbsoluteY", 0x0300, {0xB9, 0x34, 0x12}, "0300  B93412            LDA $1234,Y"},
    {"ZeroPageX", 0x0300, {0xB5, 0x12}, "0300  B512              LDA $12,X"},
    {"ZeroPageY", 0x0300, {0xB6, 0x12}, "0300  B612              LDX $12,Y"},
    {"RelativeHex", 0x0300, {0xD0, 0x10}, "0300  D010              BNE $312"},
    {"RelativeSymbol", 0x0300, {0xD0, 0x1E}, "0300  D01E              BNE LOOP"},
    {"RelativeBackward", 0x0300, {0xF0, 0xFE}, "0300  F0FE              BEQ $300"},
    {"ZeroPageIndirectXStaysHex", 0x0300, {0xA1, 0x36}, "0300  A136              LDA ($36,X)"},
    {"AbsoluteIndirectX", 0x0300, {0x7C, 0x58, 0xFC}, "0300  7C58FC            JMP ($FC58,X)"},
    {"ZeroPageIndirectY", 0x0300, {0xB1, 0x36}, "0300  B136              LDA ($36),Y"},
    {"ZeroPageIndirect", 0x0300, {0xB2, 0x36}, "0300  B236              LDA ($36)"},
    {"AbsoluteIndirect", 0x0300, {0x6C, 0x58, 0xFC}, "0300  6C58FC            JMP ($FC58)"},
    {"Implied", 0x0300, {0x60}, "0300  60                RTS "},
    {"AccumulatorForms", 0x0300, {0x1A}, "0300  1A                INA "},
    {"CallWithSymbol", 0x0300, {0x20, 0xED, 0xFD}, "0300  20EDFD            JSR COUT"},
    {"UndefinedTwoBytes", 0x0300, {0x02, 0x11}, "0300  0211              NOP "},
    {"UndefinedThreeBytes", 0x0300, {0x5C, 0x34, 0x12}, "0300  5C3412            NOP "},
    {"UndefinedOneByte", 0x0300, {0x03, 0x11}, "0300  03                NOP "},
    {"LabelFromSymbol", 0xFDED, {0x6C, 0x36, 0x00}, "FDED  6C3600  COUT      JMP ($0036)"},
    {"LongLabelPushesTheRest", 0x0330, {kNop}, "0330  EA      VERYLONGNAME NOP "},
    {"OperandWrapsPastTheTop", 0xFFFF, {0xAD, 0x34, 0x12}, "FFFF  AD3412            LDA $1234"},
};

class LineTest : public DisassemblerTest, public ::testing::WithParamInterface<LineCase> {};

// Checks the text and the reported length together. In the case at $FFFF the operand bytes lie at
// $0000 and $0001, so both the poke and the formatter have to wrap. Branch targets count from the
// next instruction: D0 10 at $0300 gives $0302 + $10 = $312, printed without a leading zero.
TEST_P(LineTest, ReadsAsWritten) {
  const LineCase& c = GetParam();
  LoadSymbols(kSymbols);
  TestPoke(c.address, c.bytes);
  Cpu().registers.pc = kElsewhere;
  int length = 0;
  EXPECT_EQ(Line(c.address, &length), c.line);
  EXPECT_EQ(length, DebuggerInstructionLength(c.address));
  EXPECT_EQ(Cpu().registers.pc, kElsewhere);  // only a branch at pc is executed
}

INSTANTIATE_TEST_SUITE_P(Disassembler, LineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both $FDED and $FC58 have names in kSymbols, but the table is not loaded here, so the label
// column stays blank and the operand is a number.
TEST_F(DisassemblerTest, WithoutSymbolsOperandsAndLabelsAreHexadecimal) {
  TestPoke(0xFDED, {0x20, 0x58, 0xFC});
  EXPECT_EQ(Line(0xFDED), "FDED  2058FC            JSR $FC58");
}

// ---- Branch arrows -----------------------------------------------------------------------

struct ArrowCase {
  const char* name;
  Bytes bytes;
  uint8_t ps;
  // A taken branch ends in a blank and an arrow character, \x18 for a backward target and \x19 for
  // a forward one. A branch not taken has neither, not even the trailing blank.
  const char* line;
};

// Offsets are signed and count from $0302: $FE is -2 and gives $300, the branch itself, which
// counts as backward; $F0 is -16 and gives $2F2; $10 gives $312.
const ArrowCase kArrowCases[] = {
    {"BackwardTaken", {0xD0, 0xFE}, AF_RESERVED, "0300  D0FE              BNE $300 \x18"},
    {"NotTaken", {0xD0, 0xFE}, AF_RESERVED | AF_ZERO, "0300  D0FE              BNE $300"},
    {"ForwardTaken", {0xF0, 0x10}, AF_RESERVED | AF_ZERO, "0300  F010              BEQ $312 \x19"},
    {"ForwardNotTaken", {0xF0, 0x10}, AF_RESERVED, "0300  F010              BEQ $312"},
    {"AlwaysTaken", {0x80, 0xF0}, AF_RESERVED, "0300  80F0              BRA $2F2 \x18"},
};

class ArrowTest : public DisassemblerTest, public ::testing::WithParamInterface<ArrowCase> {};

// The formatter finds out whether the branch is taken by executing it, so it must put the
// registers back. a, x and y get distinct nonzero values so that a cleared or swapped register
// would show.
TEST_P(ArrowTest, ShowsWhereTheBranchAtPcGoes) {
  const ArrowCase& c = GetParam();
  TestPoke(kOrigin, c.bytes);
  Cpu().registers.ps = c.ps;
  Cpu().registers.a = 0x12;
  Cpu().registers.x = 0x34;
  Cpu().registers.y = 0x56;
  CpuRegistersType before = Cpu().registers;

  EXPECT_EQ(Line(kOrigin), c.line);

  EXPECT_EQ(Cpu().registers.pc, before.pc);
  EXPECT_EQ(Cpu().registers.ps, before.ps);
  EXPECT_EQ(Cpu().registers.a, before.a);
  EXPECT_EQ(Cpu().registers.x, before.x);
  EXPECT_EQ(Cpu().registers.y, before.y);
  EXPECT_EQ(Cpu().registers.sp, before.sp);
  EXPECT_EQ(opcodeCounts[c.bytes[0]], 1u);  // the look-ahead counts in the profile
}

INSTANTIATE_TEST_SUITE_P(Disassembler, ArrowTest, ::testing::ValuesIn(kArrowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With the zero flag clear this BNE would be taken and earn an arrow if pc stood on it. pc is at
// $0300, so the line has no arrow and the profile count stays at zero.
TEST_F(DisassemblerTest, BranchAwayFromPcIsNotExecuted) {
  TestPoke(0x0310, {0xD0, 0xFE});
  EXPECT_EQ(Line(0x0310), "0310  D0FE              BNE $310");
  EXPECT_EQ(opcodeCounts[0xD0], 0u);
}

// ---- Lengths -----------------------------------------------------------------------------

struct LengthCase {
  uint8_t opcode;
  int apple2eLength;
  int apple2PlusLength;
};

const LengthCase kLengthCases[] = {
    {0x02, 2, 1},  // undefined, 2 bytes
    {0x44, 2, 1},
    {0x5C, 3, 1},  // undefined, 3 bytes
    {0xFC, 3, 1},
    {0x03, 1, 1},  // undefined, 1 byte
    {0xA9, 2, 2},  // defined opcodes keep their length
    {0xAD, 3, 3},
};

// MachineType stays the //e throughout. Only the length setting changes between the two checks,
// which shows that it alone decides how long an undefined opcode is.
TEST_F(DisassemblerTest, UndefinedOpcodeLengthsFollowTheMachine) {
  for (const LengthCase& c : kLengthCases) {
    TestPoke(kOrigin, {c.opcode, 0x11, 0x22});
    DebuggerSetUndefinedLengths(true);
    // The opcode is converted to int because a uint8_t would be streamed as a character, not a
    // number.
    EXPECT_EQ(DebuggerInstructionLength(kOrigin), c.apple2eLength) << std::hex << int(c.opcode);
    DebuggerSetUndefinedLengths(false);
    EXPECT_EQ(DebuggerInstructionLength(kOrigin), c.apple2PlusLength) << std::hex << int(c.opcode);
  }
}

// The bytes after the opcode must not appear in the line: with a length of 1 they belong to the
// next instruction.
TEST_F(DisassemblerTest, UndefinedOpcodesOnTheApple2PlusAreOneByteLines) {
  UseMachine(MACHINE_APPLE2PLUS);
  TestPoke(kOrigin, {0x02, 0x11});
  int length = 0;
  EXPECT_EQ(Line(kOrigin, &length), "0300  02                NOP ");
  EXPECT_EQ(length, 1);
  TestPoke(kOrigin, {0x5C, 0x34, 0x12});
  EXPECT_EQ(Line(kOrigin, &length), "0300  5C                NOP ");
  EXPECT_EQ(length, 1);
}

// The interpreter knows the //e's instruction lengths on its own: every opcode that does not
// jump must leave pc where the disassembler says the next instruction begins.
TEST_F(DisassemblerTest, LengthsAgreeWithTheApple2eInterpreter) {
  // These load pc from an operand, a vector or the stack, so where they end says nothing about
  // their length. The relative branches stay in, since offset 0 makes taken and not taken end at
  // the same address.
  const Bytes jumps = {0x00, 0x20, 0x40, 0x4C, 0x60, 0x6C, 0x7C};
  for (int opcode = 0; opcode < 256; ++opcode) {
    if (std::find(jumps.begin(), jumps.end(), opcode) != jumps.end()) continue;
    // Memory and registers are reset for each opcode because the one before may have stored to
    // memory, pushed on the stack or changed the registers.
    std::memset(Memory().image, 0, kImageSize);
    TestPoke(kOrigin, {uint8_t(opcode), 0x00, 0x00});  // a branch of offset 0 lands on the next one
    Cpu().registers = {};
    Cpu().registers.sp = 0x01FF;
    Cpu().registers.pc = kOrigin;
    // Even a budget of zero cycles executes one instruction, and the comparison below depends on
    // it being exactly one.
    CpuExecuteCycles(0);
    EXPECT_EQ(Cpu().registers.pc - kOrigin, DebuggerInstructionLength(kOrigin)) << std::hex << opcode;
  }
}

// $FF is undefined yet reads NOP just like the real one at $EA, so the mnemonic cannot be used to
// tell whether an opcode is defined.
TEST_F(DisassemblerTest, MnemonicsOfThe65C02Additions) {
  EXPECT_STREQ(DebuggerGetMnemonic(0x1A), "INA");
  EXPECT_STREQ(DebuggerGetMnemonic(0x3A), "DEA");
  EXPECT_STREQ(DebuggerGetMnemonic(0x80), "BRA");
  EXPECT_STREQ(DebuggerGetMnemonic(0x9C), "STZ");
  EXPECT_STREQ(DebuggerGetMnemonic(0xEA), "NOP");
  EXPECT_STREQ(DebuggerGetMnemonic(0xFF), "NOP");
}

// ---- Address text ------------------------------------------------------------------------

struct AddressTextCase {
  uint16_t address;
  // The instruction length chooses the form when no symbol matches: 3 gives four digits ($0012), 2
  // gives at least two ($12, $312), and 0 or 1 gives an empty string. A symbol wins whatever the
  // length.
  int length;
  const char* text;
};

const AddressTextCase kAddressTextCases[] = {
    {0xFDED, 3, "COUT"}, {0xFDED, 0, "COUT"}, {0x0036, 2, "CSWL"}, {0x1234, 3, "$1234"}, {0x0012, 3, "$0012"},
    {0x0012, 2, "$12"},  {0x0312, 2, "$312"}, {0x1234, 0, ""},     {0x1234, 1, ""},
};

TEST_F(DisassemblerTest, AddressTextIsTheSymbolElseHexadecimalByLength) {
  LoadSymbols(kSymbols);
  for (const AddressTextCase& c : kAddressTextCases)
    EXPECT_STREQ(DebuggerGetAddressText(c.address, c.length), c.text) << std::hex << c.address << " " << c.length;
}

// Symbols lie 40 bytes apart, from $0028 to $EA60 (1500 * 40 = 60000), so the addresses fit in 16
// bits. The address just after each symbol must find nothing, which rules out a lookup that
// settles for the nearest entry.
TEST_F(DisassemblerTest, AddressTextFindsEverySymbolOfALargeTable) {
  std::string text;
  char line[32];
  for (int i = 1; i <= 1500; ++i) {
    std::snprintf(line, sizeof line, "%04X S%d\n", i * 40, i);
    text += line;
  }
  LoadSymbols(text.c_str());
  for (int i = 1; i <= 1500; ++i) {
    std::snprintf(line, sizeof line, "S%d", i);
    // ASSERT rather than EXPECT, so a broken lookup ends the test at the first miss instead of
    // reporting thousands.
    ASSERT_STREQ(DebuggerGetAddressText(uint16_t(i * 40), 3), line);
    ASSERT_STREQ(DebuggerGetAddressText(uint16_t(i * 40 + 1), 0), "");
  }
}

// ---- Operand addresses -------------------------------------------------------------------

struct OperandCase {
  const char* name;
  Bytes bytes;
  uint8_t x, y;
  // The pointer is the address of the cell that holds the target, and effective is the address
  // that is read or written. -1 means there is none, and the type is wider than 16 bits so that
  // this differs from $FFFF.
  int32_t pointer, effective;
};

// Page zero holds $34 $12 at $00-$01, $78 $56 at $12-$13 and $BC at $FF.
const OperandCase kOperandCases[] = {
    {"ZeroPageXWrapsInPageZero", {0xB5, 0xFF}, 2, 0, -1, 0x0001},
    {"ZeroPageYWrapsInPageZero", {0xB6, 0xFF}, 0, 3, -1, 0x0002},
    {"ZeroPage", {0xA5, 0x12}, 0, 0, -1, 0x0012},
    {"Absolute", {0xAD, 0x34, 0x12}, 0, 0, -1, 0x1234},
    {"AbsoluteXWraps", {0xBD, 0xF0, 0xFF}, 0x20, 0, -1, 0x0010},
    {"AbsoluteY", {0xB9, 0x34, 0x12}, 0, 3, -1, 0x1237},
    {"IndirectYPointerWrapsInPageZero", {0xB1, 0xFF}, 0, 1, 0x00FF, 0x34BD},
    {"IndirectY", {0x91, 0x12}, 0, 2, 0x0012, 0x567A},
    {"IndirectX", {0xA1, 0x10}, 2, 0, 0x0012, 0x5678},
    {"IndirectXPointerWraps", {0xA1, 0xFE}, 1, 0, 0x00FF, 0x34BC},
    {"ZeroPageIndirect", {0xB2, 0x12}, 0, 0, 0x0012, 0x5678},
    {"JumpIndirectKeepsItsPointer", {0x6C, 0x34, 0x12}, 0, 0, 0x1234, -1},
    {"JumpIndexedIndirectKeepsItsPointer", {0x7C, 0x34, 0x12}, 2, 0, 0x1236, -1},
    {"JumpTargetIsNoAccess", {0x4C, 0xED, 0xFD}, 0, 0, -1, -1},
    {"CallTargetIsNoAccess", {0x20, 0xED, 0xFD}, 0, 0, -1, -1},
    {"Immediate", {0xA9, 0x12}, 0, 0, -1, -1},
    {"Implied", {0xE8}, 0, 0, -1, -1},
    {"Relative", {0xD0, 0x10}, 0, 0, -1, -1},
    {"Undefined", {0x5C, 0x34, 0x12}, 0, 0, -1, -1},
};

class OperandTest : public DisassemblerTest, public ::testing::WithParamInterface<OperandCase> {};

// Page zero is set up so that a pointer at $FF takes its low byte $BC from $FF and its high byte
// $34 from $00, giving $34BC. With y = 1, B1 FF therefore reaches $34BD. Absolute indexing wraps
// at 64K instead: $FFF0 + $20 is $0010.
TEST_P(OperandTest, PointerAndEffectiveAddress) {
  const OperandCase& c = GetParam();
  TestPoke(0x0000, {0x34, 0x12});
  TestPoke(0x0012, {0x78, 0x56});
  TestPoke(0x00FF, {0xBC});
  TestPoke(kOrigin, c.bytes);
  Cpu().registers.x = c.x;
  Cpu().registers.y = c.y;
  // No case expects 0, so an output that the call fails to write is caught.
  int32_t pointer = 0, effective = 0;
  // Takes no address: it decodes the instruction at pc, with the current x and y. pc is still
  // kOrigin from SetUp.
  DebuggerGetOperandAddresses(&pointer, &effective);
  EXPECT_EQ(pointer, c.pointer);
  EXPECT_EQ(effective, c.effective);
}

INSTANTIATE_TEST_SUITE_P(Disassembler, OperandTest, ::testing::ValuesIn(kOperandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A breakpoint stops stepping before an instruction that reads or writes its address, but not
// before a jump or call to it: there it stops once pc arrives.
struct StopCase {
  const char* name;
  Bytes program;
  uint16_t stop;
};

// The leading NOP puts the interesting instruction at $0301, so stopping before it can be told
// apart from never having started. The call and the jump run and stop at $FDED, while the read
// stops with pc still at $0301.
const StopCase kStopCases[] = {
    {"CallStopsOnArrival", {0xEA, 0x20, 0xED, 0xFD}, 0xFDED},
    {"JumpStopsOnArrival", {0xEA, 0x4C, 0xED, 0xFD}, 0xFDED},
    {"ReadStopsBefore", {0xEA, 0xAD, 0xED, 0xFD}, 0x0301},
};

class StopTest : public DisassemblerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopTest, BreakpointOnCout) {
  const StopCase& c = GetParam();
  TestPoke(kOrigin, c.program);
  TestPoke(0x0304, {0x4C, 0x04, 0x03});  // a loop, should nothing stop the run
  // An RTS, so that a call which is wrongly not stopped returns to the loop at $0304.
  TestPoke(0xFDED, {0x60});
  DebuggerBreakpoints[0] = {0xFDED, 1, true};
  breakpointsShown = true;
  stepCount = -1;
  stepCycles = 0;
  stopAddress = -1;
  stepStartPc = Cpu().registers.pc;
  AppMode = MODE_STEPPING;
  // The limit ends the test even if the breakpoint never fires. AppMode is then still
  // MODE_STEPPING and the check below fails.
  for (int i = 0; i < 100 && AppMode == MODE_STEPPING; ++i) DebuggerStep();
  EXPECT_EQ(AppMode, MODE_DEBUG);
  EXPECT_EQ(Cpu().registers.pc, c.stop);
}

INSTANTIATE_TEST_SUITE_P(Disassembler, StopTest, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The code window ---------------------------------------------------------------------

constexpr uint16_t kTarget = 0x0800;

// The address that `lines` instructions after `from` begins.
uint16_t Advance(uint16_t from, int lines) {
  // The cast wraps the address at 64K, as pc does.
  for (int i = 0; i < lines; ++i) from = uint16_t(from + DebuggerInstructionLength(from));
  return from;
}

// Nine lines go above the address, so with one-byte instructions the window begins nine bytes
// before it.
TEST_F(DisassemblerTest, CentringOneByteInstructionsStartsNineBytesUp) {
  Fill(0x0700, 0x0900, {kNop});
  DebuggerCenterCode(kTarget);
  EXPECT_EQ(codeTop, kTarget - 9);
}

// Nine instructions of three bytes make 27, so the top is $07E5. Walking forward nine lines from
// there must land exactly on the target, not inside an instruction.
TEST_F(DisassemblerTest, CentringPutsTheAddressOnTheTenthLine) {
  Fill(kTarget - 48, kTarget, {0xAD, 0x00, 0x00});  // sixteen 3-byte instructions end at the target
  DebuggerCenterCode(kTarget);
  EXPECT_EQ(codeTop, kTarget - 27);
  EXPECT_EQ(Advance(codeTop, 9), kTarget);
}

// An undefined opcode met on the way restarts the walk one byte further on, each time.
TEST_F(DisassemblerTest, CentringSkipsPastUndefinedOpcodes) {
  for (uint32_t machine : {MACHINE_APPLE2E, MACHINE_APPLE2PLUS}) {
    // Rebuilds and clears memory, so the filling has to come after it on each pass.
    UseMachine(machine);
    Fill(0x0700, 0x0900, {kNop});
    Memory().image[kTarget - 5] = 0x03;
    DebuggerCenterCode(kTarget);
    EXPECT_EQ(codeTop, kTarget - 4) << machine;
  }
}

TEST_F(DisassemblerTest, CentringNearZeroStartsAtTheTopOfMemory) {
  Fill(0x0000, 0x0100, {kNop});
  Fill(0xFF00, 0xFFFF, {kNop});
  Memory().image[0xFFFF] = kNop;
  DebuggerCenterCode(0x0010);
  // The walk begins 48 bytes above the address: $0010 - $30 wraps to $FFE0, and the window stays
  // there.
  EXPECT_EQ(codeTop, 0xFFE0);
}

// A walk that steps over the address and past $FFFF ends there instead of going round again.
TEST_F(DisassemblerTest, CentringEndsWhereTheWalkPassesTheTopOfMemory) {
  Fill(0xFF00, 0xFFFD, {kNop});
  // This instruction covers $FFFD-$FFFF, so the walk steps from $FFFD to beyond $FFFF without ever
  // landing on the requested address.
  TestPoke(0xFFFD, {0xAD, 0x00, 0x00});  // runs over $FFFF
  DebuggerCenterCode(0xFFFF);
  EXPECT_EQ(codeTop, 0xFFF5);  // the last nine: $FFF5-$FFFD
}

struct PreviousCase {
  const char* name;
  uint16_t top;
  // Repeated over the 48 bytes above the top line. Its size must divide 48, so that the last
  // instruction ends right before the top. When empty, memory stays cleared.
  Bytes filler;
  uint16_t previous;
};

// In the last case 48 bytes above $0010 would wrap below zero, and the expected answer is simply
// one byte back, $000F.
const PreviousCase kPreviousCases[] = {
    {"OneByteInstructions", kTarget, {kNop}, kTarget - 1},
    {"ThreeByteInstructions", kTarget, {0xAD, 0x00, 0x00}, kTarget - 3},
    {"TwoByteInstructions", kTarget, {0xA9, 0x00}, kTarget - 2},
    {"NothingAboveNearZero", 0x0010, {}, 0x000F},  // the window starts above the top line
};

class PreviousTest : public DisassemblerTest, public ::testing::WithParamInterface<PreviousCase> {};

// The previous instruction has to be found by decoding forward from higher up, since instruction
// lengths cannot be read backwards. The filler gives that walk a known alignment.
TEST_P(PreviousTest, InstructionAboveTheTopLine) {
  const PreviousCase& c = GetParam();
  if (!c.filler.empty()) Fill(uint16_t(c.top - 48), c.top, c.filler);
  EXPECT_EQ(DebuggerPreviousInstruction(c.top), c.previous);
}

INSTANTIATE_TEST_SUITE_P(Disassembler, PreviousTest, ::testing::ValuesIn(kPreviousCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
