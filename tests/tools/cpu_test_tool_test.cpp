// vintra-cli cpu-test: a self-checking program of our own, its failing variant, and the
// command line's errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Loaded and started at $0400. Traps at $0437 when every check holds, at $043A otherwise.
//
//   0400  D8        CLD
//   0401  A2 FF     LDX #$FF
//   0403  9A        TXS
//   0404  F8        SED             ; decimal add: 19 + 28 = 47
//   0405  18        CLC
//   0406  A9 19     LDA #$19
//   0408  69 28     ADC #$28
//   040A  D8        CLD
//   040B  C9 47     CMP #$47
//   040D  D0 2B     BNE fail
//   040F  A9 00     LDA #$00        ; loop: 10 + 9 + ... + 1 = 55 = $37
//   0411  A2 0A     LDX #$0A
//   0413  86 10     loop: STX $10
//   0415  18        CLC
//   0416  65 10     ADC $10
//   0418  CA        DEX
//   0419  D0 F8     BNE loop
//   041B  C9 37     CMP #$37
//   041D  D0 1B     BNE fail
//   041F  A9 21     LDA #$21        ; subroutine: doubles A
//   0421  20 3D 04  JSR double
//   0424  C9 42     CMP #$42
//   0426  D0 12     BNE fail
//   0428  A9 5A     LDA #$5A        ; stack: a pushed byte comes back, sp returns to $FF
//   042A  48        PHA
//   042B  A9 00     LDA #$00
//   042D  68        PLA
//   042E  C9 5A     CMP #$5A
//   0430  D0 08     BNE fail
//   0432  BA        TSX
//   0433  E0 FF     CPX #$FF
//   0435  D0 03     BNE fail
//   0437  4C 37 04  success: JMP success
//   043A  4C 3A 04  fail: JMP fail
//   043D  0A        double: ASL A
//   043E  60        RTS
const std::vector<uint8_t> kSelfCheck = {
    0xD8, 0xA2, 0xFF, 0x9A, 0xF8, 0x18, 0xA9, 0x19, 0x69, 0x28, 0xD8, 0xC9, 0x47, 0xD0, 0x2B, 0xA9,
    0x00, 0xA2, 0x0A, 0x86, 0x10, 0x18, 0x65, 0x10, 0xCA, 0xD0, 0xF8, 0xC9, 0x37, 0xD0, 0x1B, 0xA9,
    0x21, 0x20, 0x3D, 0x04, 0xC9, 0x42, 0xD0, 0x12, 0xA9, 0x5A, 0x48, 0xA9, 0x00, 0x68, 0xC9, 0x5A,
    0xD0, 0x08, 0xBA, 0xE0, 0xFF, 0xD0, 0x03, 0x4C, 0x37, 0x04, 0x4C, 0x3A, 0x04, 0x0A, 0x60,
};
constexpr size_t kAdcOperand = 0x0409 - 0x0400;

// Counted by hand from the listing: 80 instructions up to and including the trapping JMP, and
// their cycles (the loop body, 13 cycles, runs 10 times).
constexpr const char* kSuccessCycles = "207";
constexpr const char* kSuccessInstructions = "80";

using Result = TestProgramResult;

class CpuTestTool : public ::testing::Test {
 protected:
  // Runs vintra-cli with `arguments` (already quoted for the shell).
  Result Run(const std::string& arguments) const { return TestRunProgram(VINTRA_CLI, arguments, folder); }

  std::string Program(const std::vector<uint8_t>& bytes, const char* name = "check.bin") const {
    return "'" + folder.Write(name, bytes) + "'";
  }

  TestFolder folder;
};

std::string Field(const std::string& text, const std::string& name) {
  std::smatch match;
  std::regex pattern("(^|\\s)" + name + "=(\\S+)");
  return std::regex_search(text, match, pattern) ? match[2].str() : "";
}

int LineCount(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

TEST_F(CpuTestTool, TheSelfCheckingProgramTrapsAtItsSuccessAddress) {
  Result r = Run("cpu-test " + Program(kSelfCheck) + " --cpu 6502 --load 0400 --pc 0400 --until-pc 0437");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Field(r.out, "pc"), "$0437");
  EXPECT_EQ(Field(r.out, "a"), "$5A");
  EXPECT_EQ(Field(r.out, "x"), "$FF");
  EXPECT_EQ(Field(r.out, "sp"), "$01FF");
  EXPECT_EQ(Field(r.out, "cycles"), kSuccessCycles);
  EXPECT_EQ(Field(r.out, "instructions"), kSuccessInstructions);
  EXPECT_EQ(r.err, "");
}

TEST_F(CpuTestTool, TheSameProgramPassesOnThe65C02) {
  Result r = Run("cpu-test " + Program(kSelfCheck) + " --cpu 65c02 --load 0400 --pc 0400 --until-pc 0437");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Field(r.out, "pc"), "$0437");
}

// "Exact" counts the cycles otherwise: the six branches not taken take 2 cycles, not 3, and
// the 65C02's decimal ADC one more.
TEST_F(CpuTestTool, TimingChoosesTheCyclesCounted) {
  struct TimingCase {
    const char* cpu;
    const char* timing;
    const char* cycles;
  };
  const TimingCase kCases[] = {{"6502", "specified", kSuccessCycles},
                               {"6502", "exact", "201"},
                               {"65c02", "exact", "202"}};
  for (const TimingCase& c : kCases) {
    Result r = Run("cpu-test " + Program(kSelfCheck) + " --cpu " + c.cpu + " --timing " + c.timing +
                   " --load 0400 --pc 0400 --until-pc 0437");
    EXPECT_EQ(r.exitCode, 0) << c.cpu << " " << c.timing << ": " << r.out << r.err;
    EXPECT_EQ(Field(r.out, "cycles"), c.cycles) << c.cpu << " " << c.timing;
    EXPECT_EQ(Field(r.out, "instructions"), kSuccessInstructions) << c.cpu << " " << c.timing;
  }
}

TEST_F(CpuTestTool, AFailedCheckTrapsAtTheFailureAddressAndExits1) {
  std::vector<uint8_t> broken = kSelfCheck;
  broken[kAdcOperand] = 0x29;  // 19 + 29 = 48, not 47
  Result r = Run("cpu-test " + Program(broken) + " --cpu 6502 --load 0400 --pc 0400 --until-pc 0437");
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_EQ(Field(r.out, "pc"), "$043A");
}

TEST_F(CpuTestTool, RunningOutOfCyclesExits1BeforeTheTrap) {
  Result r = Run("cpu-test " + Program(kSelfCheck) + " --cpu 6502 --load 0400 --pc 0400 --until-pc 0437 --max-cycles 100");
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(Field(r.out, "pc"), "$0437");
  EXPECT_NE(r.out.find("cycle limit"), std::string::npos) << r.out;
}

// Three nested loops that run for more than one of the runner's batches: `passes` outer passes of
// 256 middle passes of 256 inner ones, then a trap at $0413. Every branch costs 3 cycles.
//
//   0400  A9 nn     LDA #passes
//   0402  85 10     STA $10
//   0404  A0 00     outer: LDY #0
//   0406  A2 00     middle: LDX #0
//   0408  EA        inner: NOP
//   0409  CA        DEX
//   040A  D0 FC     BNE inner
//   040C  88        DEY
//   040D  D0 F7     BNE middle
//   040F  C6 10     DEC $10
//   0411  D0 F1     BNE outer
//   0413  4C 13 04  JMP $0413
std::vector<uint8_t> NestedLoops(uint8_t passes) {
  return {0xA9, passes, 0x85, 0x10, 0xA0, 0x00, 0xA2, 0x00, 0xEA, 0xCA, 0xD0,
          0xFC, 0x88, 0xD0, 0xF7, 0xC6, 0x10, 0xD0, 0xF1, 0x4C, 0x13, 0x04};
}

// Counted from the listing: an inner pass is 3 instructions in 7 cycles, a middle pass 3 + 256 × 3
// instructions in 7 + 256 × 7 cycles, an outer pass 3 + 256 × 771 in 10 + 256 × 1,799.
constexpr uint64_t kOuterPassCycles = 460554;
constexpr uint64_t kOuterPassInstructions = 197379;
constexpr uint64_t kSetUpCycles = 5;  // LDA #, STA zp
constexpr uint64_t kSetUpInstructions = 2;

TEST_F(CpuTestTool, CountsStayExactWhenTheTrapOrTheLimitComesAfterManyCycles) {
  struct CountCase {
    const char* what;
    uint8_t passes;
    uint64_t maxCycles;  // 0: the default
    int exitCode;
    uint64_t cycles;
    uint64_t instructions;
  };
  // Twelve passes: 5.5 million cycles, several batches whose ends fall inside instructions.
  const uint64_t twelvePasses = kSetUpCycles + 12 * kOuterPassCycles;
  const uint64_t twelvePassesInstructions = kSetUpInstructions + 12 * kOuterPassInstructions;
  const CountCase kCases[] = {
      {"trap after twelve passes", 12, 0, 0, twelvePasses + 3, twelvePassesInstructions + 1},
      {"limit at the end of the twelfth pass", 13, twelvePasses, 1, twelvePasses, twelvePassesInstructions},
      {"limit inside the twelfth pass's last branch", 13, twelvePasses - 1, 1, twelvePasses, twelvePassesInstructions},
      {"limit one cycle past the twelfth pass", 13, twelvePasses + 1, 1, twelvePasses + 2, twelvePassesInstructions + 1},
  };
  for (const CountCase& c : kCases) {
    std::string limit = c.maxCycles ? " --max-cycles " + std::to_string(c.maxCycles) : "";
    Result r = Run("cpu-test " + Program(NestedLoops(c.passes)) + " --cpu 6502 --load 0400 --pc 0400 --until-pc 0413" + limit);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.out << r.err;
    EXPECT_EQ(Field(r.out, "cycles"), std::to_string(c.cycles)) << c.what;
    EXPECT_EQ(Field(r.out, "instructions"), std::to_string(c.instructions)) << c.what;
  }
}

TEST_F(CpuTestTool, AddressesMayBeWrittenPlainWithDollarOrWith0x) {
  for (const char* spelling : {"0400", "$0400", "0x0400", "0X400", "$400"}) {
    std::string address = std::string("'") + spelling + "'";
    Result r = Run("cpu-test " + Program(kSelfCheck) + " --cpu 6502 --load " + address + " --pc " + address +
                   " --until-pc '$0437'");
    EXPECT_EQ(r.exitCode, 0) << spelling << ": " << r.out << r.err;
    EXPECT_EQ(Field(r.out, "pc"), "$0437") << spelling;
  }
}

TEST_F(CpuTestTool, AProgramLoadedHigherRunsWhereItIsLoaded) {
  // A program that branches to itself at once: trap at its first byte.
  Result r = Run("cpu-test " + Program({0xD0, 0xFE}) + " --cpu 6502 --load FFFE --pc FFFE --until-pc FFFE");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(Field(r.out, "pc"), "$FFFE");
}

TEST_F(CpuTestTool, BadArgumentsAndUnreadableFilesExit2WithOneLine) {
  std::string program = Program(kSelfCheck);
  std::string good = " --load 0400 --pc 0400 --until-pc 0437";
  struct BadCase {
    const char* what;
    std::string arguments;
  };
  const BadCase kCases[] = {
      {"no arguments", ""},
      {"no file", "--cpu 6502" + good},
      {"missing --cpu", program + good},
      {"unknown cpu", program + " --cpu z80" + good},
      {"missing --until-pc", program + " --cpu 6502 --load 0400 --pc 0400"},
      {"option without a value", program + " --cpu 6502" + good + " --max-cycles"},
      {"unknown option", program + " --cpu 6502 --speed 3" + good},
      {"address not hexadecimal", program + " --cpu 6502 --load 04G0 --pc 0400 --until-pc 0437"},
      {"address above FFFF", program + " --cpu 6502 --load 10000 --pc 0400 --until-pc 0437"},
      {"empty address", program + " --cpu 6502 --load 0x --pc 0400 --until-pc 0437"},
      {"bad cycle count", program + " --cpu 6502" + good + " --max-cycles ten"},
      {"zero cycle count", program + " --cpu 6502" + good + " --max-cycles 0"},
      {"unknown timing", program + " --cpu 6502" + good + " --timing fast"},
      {"two files", program + " " + program + " --cpu 6502" + good},
      {"missing file", "'" + folder.Path() + "absent.bin' --cpu 6502" + good},
      {"a folder", "'" + folder.Path() + "' --cpu 6502" + good},
      {"runs past FFFF", program + " --cpu 6502 --load FFF0 --pc FFF0 --until-pc FFF0"},
      {"larger than 64 KB", Program(std::vector<uint8_t>(0x10001), "big.bin") + " --cpu 6502 --load 0 --pc 0 --until-pc 0"},
  };
  for (const BadCase& c : kCases) {
    Result r = Run("cpu-test " + c.arguments);
    EXPECT_EQ(r.exitCode, 2) << c.what << ": " << r.out << r.err;
    EXPECT_EQ(LineCount(r.err), 1) << c.what << ": " << r.err;
    EXPECT_EQ(r.err.rfind("vintra-cli cpu-test: ", 0), 0u) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
  }
}

TEST_F(CpuTestTool, TheProgramNamesItsCommands) {
  struct UsageCase {
    const char* arguments;
    int exitCode;
    bool usageOnStdout;
  };
  const UsageCase kCases[] = {{"--help", 0, true}, {"", 2, false}, {"frobnicate", 2, false}};
  for (const UsageCase& c : kCases) {
    Result r = Run(c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << "'" << c.arguments << "'";
    if (c.usageOnStdout) EXPECT_NE(r.out.find("cpu-test"), std::string::npos) << r.out;
    else EXPECT_NE(r.err, "") << "'" << c.arguments << "'";
  }
}

}  // namespace
