// vintra-cli run --debug: the debugger entered after the run, command lines typed into it,
// and its screen printed as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

constexpr int kScreenLines = 24;
constexpr int kPcLine = 9;  // the code window is centred on pc
constexpr int kRegisterA = 13;
constexpr int kRegisterX = 14;
constexpr int kRegisterPc = 16;
constexpr int kInputLine = 23;

// A program file loaded at $0300 that writes a greeting and ends in a loop at $030E.
//   0300  A2 00     LDX #$00
//   0302  BD 11 03  LDA $0311,X
//   0305  F0 07     BEQ $030E
//   0307  9D 00 04  STA $0400,X
//   030A  E8        INX
//   030B  4C 02 03  JMP $0302
//   030E  4C 0E 03  JMP $030E
//   0311  "HI" with bit 7 set, then 00
std::vector<uint8_t> GreetingProgram() {
  std::vector<uint8_t> code = {0xA2, 0x00, 0xBD, 0x11, 0x03, 0xF0, 0x07, 0x9D, 0x00, 0x04, 0xE8,
                               0x4C, 0x02, 0x03, 0x4C, 0x0E, 0x03, 0xC8, 0xC9, 0x00};
  std::vector<uint8_t> file(4 + code.size());
  file[0] = 0x00;  // load address $0300, then the length
  file[1] = 0x03;
  file[2] = uint8_t(code.size());
  std::copy(code.begin(), code.end(), file.begin() + 4);
  return file;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Matches(const std::string& line, const char* pattern) { return std::regex_search(line, std::regex(pattern)); }

class RunDebugOption : public ::testing::Test {
 protected:
  TestProgramResult Run(const std::string& arguments) const {
    std::string program = folder.Write("hello.bin", GreetingProgram());
    return TestRunProgram(VINTRA_CLI, "run --disk1 '" + program + "' --cycles 50000 " + arguments, folder);
  }
  TestFolder folder;
};

TEST_F(RunDebugOption, PrintsTheCodeWindowAroundPcTheRegistersAndTheCommandLines) {
  TestProgramResult r = Run("--debug 'R A 5' --debug 'BPM 300L10' --registers");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), size_t(kScreenLines + 1)) << r.out;  // the screen, then --registers
  EXPECT_NE(lines[kPcLine].find("030E  4C0E03            JMP $030E"), std::string::npos) << lines[kPcLine];
  EXPECT_NE(lines[kPcLine - 1].find("030B  4C0203            JMP $0302"), std::string::npos) << lines[kPcLine - 1];
  EXPECT_NE(lines[1].find("1: 0300-030F"), std::string::npos) << lines[1];
  EXPECT_TRUE(Matches(lines[kRegisterA], "A +05$")) << lines[kRegisterA];
  EXPECT_TRUE(Matches(lines[kRegisterPc], "PC +030E$")) << lines[kRegisterPc];
  EXPECT_TRUE(Matches(lines[kInputLine - 1], "^> *BPM 300L10$")) << lines[kInputLine - 1];
  EXPECT_TRUE(Matches(lines[kInputLine - 2], "^> *R A 5$")) << lines[kInputLine - 2];
  EXPECT_EQ(lines[kInputLine], ">");
  EXPECT_EQ(lines[kScreenLines], "pc=$030E a=$05 x=$02 y=$00 sp=$01FF ps=$22");
}

// GOTO never reaches its stop in the loop: the limit ends it, and the next line still runs.
TEST_F(RunDebugOption, SteppingEndsAtTheInstructionLimit) {
  TestProgramResult r = Run("--debug GOTO --debug-steps 500 --debug 'R X 7'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), size_t(kScreenLines)) << r.out;
  EXPECT_TRUE(Matches(lines[kRegisterX], "X +07$")) << lines[kRegisterX];
  EXPECT_TRUE(Matches(lines[kInputLine - 1], "^> *R X 7$")) << lines[kInputLine - 1];
  EXPECT_TRUE(Matches(lines[kInputLine - 2], "^> *GOTO$")) << lines[kInputLine - 2];
}

// --rom-dir moves the debugger's files with the ROM files: the symbols are read from the same
// folder the trace, the profile and the dump are written to, and an existing profile keeps its mode.
TEST_F(RunDebugOption, TheDebuggersFilesAreReadAndWrittenInTheRomFolder) {
  TestFolder roms;
  std::string bin = std::filesystem::path(VINTRA_CLI).parent_path().string() + "/";
  for (const char* rom : {"APPLE2E.ROM", "APPLE2.ROM"}) std::filesystem::copy_file(bin + rom, roms.Path() + rom);
  roms.Write("APPLE2E.SYM", {'0', '3', '0', 'E', ' ', 'M', 'Y', 'L', 'O', 'O', 'P', '\n'});
  std::string profile = roms.Write("Profile.txt", {});
  std::filesystem::permissions(profile, std::filesystem::perms(0640));

  TestProgramResult r = Run("--rom-dir '" + roms.Path() + "' --debug PROFILE --debug TF --debug 'T 2' --debug IMD");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_GT(lines.size(), size_t(kPcLine));
  EXPECT_NE(lines[kPcLine].find("MYLOOP    JMP MYLOOP"), std::string::npos) << lines[kPcLine];
  for (const char* written : {"Trace.txt", "Profile.txt", "Output.bin"}) {
    EXPECT_TRUE(std::filesystem::exists(roms.Path() + written)) << written;
    EXPECT_FALSE(std::filesystem::exists(bin + written) &&
                 std::filesystem::last_write_time(bin + written) >= std::filesystem::last_write_time(roms.Path() + "APPLE2E.SYM"))
        << written << " went beside the program";
  }
  EXPECT_EQ(std::filesystem::status(profile).permissions(), std::filesystem::perms(0640));
}

TEST_F(RunDebugOption, BadLimitsExit2AndTheHelpNamesTheOptions) {
  EXPECT_EQ(Run("--debug T --debug-steps 0").exitCode, 2);
  EXPECT_EQ(Run("--debug-steps 5").exitCode, 2);
  TestProgramResult help = TestRunProgram(VINTRA_CLI, "run --help", folder);
  EXPECT_NE(help.out.find("--debug LINE"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--debug-steps N"), std::string::npos) << help.out;
}

}  // namespace
