// vintra-cli run: the whole machine without a window, on programs of the tests' own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/png.h"
#include "resources/charset40.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint16_t kLoad = 0x0300;
constexpr const char* kGreeting = "HELLO FROM A TEST";

// A program file of the address/length kind: DiskBoot loads it and starts it.
std::vector<uint8_t> ProgramFile(const std::vector<uint8_t>& code) {
  std::vector<uint8_t> file(4 + code.size());
  file[0] = uint8_t(kLoad);
  file[1] = uint8_t(kLoad >> 8);
  file[2] = uint8_t(code.size());
  file[3] = uint8_t(code.size() >> 8);
  std::copy(code.begin(), code.end(), file.begin() + 4);
  return file;
}

// Writes the greeting on the first line of the text screen, then loops.
//   0300  A2 00     LDX #$00
//   0302  BD 11 03  LDA $0311,X
//   0305  F0 07     BEQ $030E
//   0307  9D 00 04  STA $0400,X
//   030A  E8        INX
//   030B  4C 02 03  JMP $0302
//   030E  4C 0E 03  JMP $030E
//   0311  the text, bit 7 set, then 00
std::vector<uint8_t> GreetingProgram() {
  std::vector<uint8_t> code = {0xA2, 0x00, 0xBD, 0x11, 0x03, 0xF0, 0x07, 0x9D, 0x00, 0x04,
                               0xE8, 0x4C, 0x02, 0x03, 0x4C, 0x0E, 0x03};
  for (const char* c = kGreeting; *c; ++c) code.push_back(uint8_t(*c | 0x80));
  code.push_back(0x00);
  return ProgramFile(code);
}

// Echoes every key it reads onto the first line of the text screen.
//   0300  A2 00     LDX #$00
//   0302  AD 00 C0  LDA $C000
//   0305  10 FB     BPL $0302
//   0307  8D 10 C0  STA $C010
//   030A  9D 00 04  STA $0400,X
//   030D  E8        INX
//   030E  4C 02 03  JMP $0302
std::vector<uint8_t> EchoProgram() {
  return ProgramFile({0xA2, 0x00, 0xAD, 0x00, 0xC0, 0x10, 0xFB, 0x8D, 0x10, 0xC0, 0x9D, 0x00, 0x04, 0xE8, 0x4C,
                      0x02, 0x03});
}

class RunCommand : public ::testing::Test {
 protected:
  TestProgramResult Run(const std::string& arguments) const {
    return TestRunProgram(VINTRA_CLI, "run " + arguments, folder);
  }
  std::string Quoted(const std::string& path) const { return "'" + path + "'"; }
  TestFolder folder;
};

// Which normal character (code $A0-$DF) the 14 × 16 cell at (column, row) of a picture shows.
char CellCharacter(const std::vector<uint32_t>& picture, int column, int row) {
  static std::vector<uint8_t> charset(kCharsetWidth * kCharsetHeight);
  ResourceDrawCharset40(charset.data());
  for (int code = 0xA0; code <= 0xDF; ++code) {
    bool same = true;
    for (int y = 0; y < 16 && same; ++y)
      for (int x = 0; x < 14 && same; ++x) {
        bool lit = charset[(16 * (code >> 4) + y) * kCharsetWidth + 16 * (code & 15) + x];
        same = lit == (picture[(16 * row + y) * 560 + 14 * column + x] != 0);
      }
    if (same) return char(code - 0x80);
  }
  return '?';
}

TEST_F(RunCommand, AProgramFileWritesTheScreenThatTextAndPictureShow) {
  std::string program = folder.Write("hello.bin", GreetingProgram());
  std::string png = folder.Path() + "screen.png";
  TestProgramResult r = Run("--disk1 " + Quoted(program) + " --cycles 100000 --text --png " + Quoted(png));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')).substr(0, 17), kGreeting);
  int width = 0, height = 0;
  std::vector<uint32_t> picture;
  ASSERT_TRUE(HostReadPng(png.c_str(), &width, &height, picture));
  ASSERT_EQ(width, 560);
  ASSERT_EQ(height, 384);
  std::string shown;
  for (int column = 0; column < 17; ++column) shown += CellCharacter(picture, column, 0);
  EXPECT_EQ(shown, kGreeting);
}

TEST_F(RunCommand, TypedTextReachesTheProgramExactlyAsGiven) {
  std::string program = folder.Write("echo.bin", EchoProgram());
  TestProgramResult r = Run("--disk1 " + Quoted(program) + " --type 'Hello, World' --until 'Hello, World' --text");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 12), "Hello, World") << "lower case survives Caps Lock";
}

TEST_F(RunCommand, UntilTextThatNeverShowsExits3) {
  std::string program = folder.Write("hello.bin", GreetingProgram());
  TestProgramResult r = Run("--disk1 " + Quoted(program) + " --until 'GOODBYE' --seconds 1");
  EXPECT_EQ(r.exitCode, 3);
  r = Run("--disk1 " + Quoted(program) + " --until 'FROM A' --seconds 1");
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(RunCommand, RegistersAndMemoryCanBeShown) {
  std::string program = folder.Write("hello.bin", GreetingProgram());
  TestProgramResult r = Run("--disk1 " + Quoted(program) + " --cycles 50000 --registers --dump main:0400:4 --dump aux:0400:2");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("pc=$030E"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("main 0400: C8 C5 CC CC"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("aux 0400: 00 00"), std::string::npos) << r.out;
}

TEST_F(RunCommand, AMissingRomFileExits1WithTheMessage) {
  TestFolder empty;
  TestProgramResult r = Run("--rom-dir " + Quoted(empty.Path()) + " --cycles 1000");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Unable to open the required firmware ROM data file."), std::string::npos) << r.err;
}

TEST_F(RunCommand, BadArgumentsAndUnusableDisksExit2) {
  std::string junk = folder.Write("junk.po", std::vector<uint8_t>(100, 0x11));
  const char* cases[] = {"--speed 41", "--machine 3", "--cycles 0", "--bogus", "--dump main:FFFF:2",
                         "--disk1", "--no-disk --disk1 x.dsk", "--cycles 5 --seconds 1"};
  for (const char* arguments : cases) EXPECT_EQ(Run(arguments).exitCode, 2) << arguments;
  TestProgramResult r = Run("--disk1 " + Quoted(junk));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Unable to use the file because the disk image format is not recognized."), std::string::npos)
      << r.err;
  r = Run("--disk1 " + Quoted(folder.Path() + "missing.dsk"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Unable to open the file"), std::string::npos) << r.err;
}

}  // namespace
