// vintra-cli run: the whole machine without a window, on programs of the tests' own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/png.h"
#include "tests/support/test_support.h"
#include "video/charset40.h"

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

// Clears the keyboard strobe at once, works for about 330,000 cycles and clears it again, as many
// programs do before their first prompt; then prints "READY>" on the first line and echoes
// every key it reads onto the second.
//   0300  8D 10 C0  STA $C010
//   0303  A2 00     LDX #$00
//   0305  A0 00     LDY #$00
//   0307  88        DEY
//   0308  D0 FD     BNE $0307
//   030A  CA        DEX
//   030B  D0 FA     BNE $0307
//   030D  8D 10 C0  STA $C010
//   0310  A2 00     LDX #$00
//   0312  BD 30 03  LDA $0330,X
//   0315  F0 07     BEQ $031E
//   0317  9D 00 04  STA $0400,X
//   031A  E8        INX
//   031B  4C 12 03  JMP $0312
//   031E  A2 00     LDX #$00
//   0320  AD 00 C0  LDA $C000
//   0323  10 FB     BPL $0320
//   0325  8D 10 C0  STA $C010
//   0328  9D 80 04  STA $0480,X
//   032B  E8        INX
//   032C  4C 20 03  JMP $0320
//   032F  EA        NOP
//   0330  "READY>", bit 7 set, then 00
std::vector<uint8_t> SlowPromptProgram() {
  std::vector<uint8_t> code = {0x8D, 0x10, 0xC0, 0xA2, 0x00, 0xA0, 0x00, 0x88, 0xD0, 0xFD, 0xCA, 0xD0,
                               0xFA, 0x8D, 0x10, 0xC0, 0xA2, 0x00, 0xBD, 0x30, 0x03, 0xF0, 0x07, 0x9D,
                               0x00, 0x04, 0xE8, 0x4C, 0x12, 0x03, 0xA2, 0x00, 0xAD, 0x00, 0xC0, 0x10,
                               0xFB, 0x8D, 0x10, 0xC0, 0x9D, 0x80, 0x04, 0xE8, 0x4C, 0x20, 0x03, 0xEA};
  for (const char* c = "READY>"; *c; ++c) code.push_back(uint8_t(*c | 0x80));
  code.push_back(0x00);
  return ProgramFile(code);
}

// Counts the cycles it runs: $11 goes up once every 2,055 cycles.
//   0300  E6 10     INC $10
//   0302  D0 FC     BNE $0300
//   0304  E6 11     INC $11
//   0306  4C 00 03  JMP $0300
std::vector<uint8_t> CountingProgram() { return ProgramFile({0xE6, 0x10, 0xD0, 0xFC, 0xE6, 0x11, 0x4C, 0x00, 0x03}); }

// Counts its loops in $10-$11; each loop reads across a page, which costs a cycle only in "Exact".
//   0300  A2 01     LDX #$01
//   0302  BD FF 20  LDA $20FF,X
//   0305  E6 10     INC $10
//   0307  D0 F9     BNE $0302
//   0309  E6 11     INC $11
//   030B  4C 02 03  JMP $0302
std::vector<uint8_t> CrossingProgram() {
  return ProgramFile({0xA2, 0x01, 0xBD, 0xFF, 0x20, 0xE6, 0x10, 0xD0, 0xF9, 0xE6, 0x11, 0x4C, 0x02, 0x03});
}

// A 16-sector disk whose boot sector stores what $C0EE reads (bit 7: write protected) at $10.
//   0800  01        one sector to load
//   0801  AD EE C0  LDA $C0EE
//   0804  85 10     STA $10
//   0806  4C 06 08  JMP $0806
std::vector<uint8_t> ProtectProbeDisk() {
  std::vector<uint8_t> disk(143360, 0);
  const uint8_t boot[] = {0x01, 0xAD, 0xEE, 0xC0, 0x85, 0x10, 0x4C, 0x06, 0x08};
  std::copy(std::begin(boot), std::end(boot), disk.begin());
  return disk;
}

// The second line of the text screen as --text prints it.
std::string SecondLine(const std::string& out) {
  size_t start = out.find('\n') + 1;
  return out.substr(start, out.find('\n', start) - start);
}

// The byte that `--dump main:ADDR:1` printed.
int DumpedByte(const std::string& out) {
  size_t colon = out.find("main ");
  if (colon == std::string::npos) return -1;
  return std::stoi(out.substr(out.find(':', colon) + 2, 2), nullptr, 16);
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
  EXPECT_NE(r.err.find("junk.po Unable to use the file because the disk image format is not recognized.\n"),
            std::string::npos)
      << "one line: " << r.err;
  r = Run("--disk1 " + Quoted(folder.Path() + "missing.dsk"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Unable to open the file"), std::string::npos) << r.err;
}

// --timing chooses the model for the run; without it the run takes "CPU Timing" from --settings,
// and "As specified" without settings.
TEST_F(RunCommand, TimingChoosesHowTheProcessorIsTimed) {
  std::string program = Quoted(folder.Write("cross.bin", CrossingProgram()));
  auto loops = [&](const std::string& options) {
    TestProgramResult r = Run("--disk1 " + program + " --cycles 300000 --dump main:0010:2 " + options);
    EXPECT_EQ(r.exitCode, 0) << options << ": " << r.err;
    return r.out;
  };
  std::string plain = loops("");
  EXPECT_EQ(loops("--timing specified"), plain);
  EXPECT_NE(loops("--timing exact"), plain);

  // With settings the pacing follows the host's calibration, so where a run passes its budget
  // moves by part of a slice: the loop counts are compared, "Exact" taking a cycle more a loop
  // (the page crossing) and so about 7 % fewer loops.
  TestFolder settings;
  auto withSetting = [&](const char* value, const std::string& options = "") {
    std::string text = std::string("[Configuration]\nCPU Timing=") + value + "\n";
    settings.Write("user.ini", std::vector<uint8_t>(text.begin(), text.end()));
    std::string out = loops("--settings " + Quoted(settings.Path()) + " --speed full " + options);
    unsigned low = 0, high = 0;
    EXPECT_EQ(std::sscanf(out.c_str(), "main 0010: %x %x", &low, &high), 2) << out;
    return double(high * 256 + low);
  };
  double specifiedSetting = withSetting("0");
  EXPECT_LT(withSetting("1"), specifiedSetting * 0.97) << "the setting's Exact";
  EXPECT_NEAR(withSetting("1", "--timing specified"), specifiedSetting, specifiedSetting * 0.01)
      << "--timing over the setting";
  EXPECT_EQ(Run("--timing fast").exitCode, 2);
  EXPECT_NE(Run("--timing fast").err.find("--timing must be specified or exact"), std::string::npos);
}

// --disk-rom 13 gives slot 6 the 13-sector boot ROM, through which a .d13 disk of the test's own
// boots; 16 does not boot it, nor 13 where DISK13.ROM is missing, which is told. Without it the
// run takes "Disk II ROM" from --settings, else 16.
TEST_F(RunCommand, DiskRomChoosesTheBootRomOfSlot6) {
  constexpr size_t kImage13Size = 35 * 13 * 256;
  std::vector<uint8_t> image(kImage13Size, 0);
  const std::vector<uint8_t> boot = {0x00, 0xA9, 0x5A, 0x8D, 0x81, 0x02, 0x4C, 0x06, 0x03};  // $0301: LDA #$5A, STA $0281, loop
  std::copy(boot.begin(), boot.end(), image.begin());
  std::string disk = Quoted(folder.Write("old.d13", image));
  auto booted = [&](const std::string& options) {
    TestProgramResult r = Run("--disk1 " + disk + " --cycles 3000000 --dump main:0281:1 " + options);
    EXPECT_EQ(r.exitCode, 0) << options << ": " << r.err;
    return r.out.find("main 0281: 5A") != std::string::npos;
  };
  EXPECT_TRUE(booted("--disk-rom 13"));
  EXPECT_FALSE(booted("--disk-rom 16"));
  EXPECT_FALSE(booted(""));

  TestFolder settings;
  std::string text = "[Configuration]\nDisk II ROM=13\n";
  settings.Write("user.ini", std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_TRUE(booted("--settings " + Quoted(settings.Path())));
  EXPECT_FALSE(booted("--settings " + Quoted(settings.Path()) + " --disk-rom 16"));

  TestFolder roms;
  std::string programFolder = std::string(VINTRA_CLI).substr(0, std::string(VINTRA_CLI).rfind('/') + 1);
  for (const char* name : {"APPLE2E.ROM", "APPLE2.ROM"}) {
    std::string bytes;
    ASSERT_TRUE(HostFileReadAll((programFolder + name).c_str(), bytes)) << name;
    roms.Write(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  TestProgramResult r = Run("--rom-dir " + Quoted(roms.Path()) + " --disk1 " + disk + " --disk-rom 13 --cycles 3000000 --dump main:0281:1");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Unable to use the 13-sector Disk II ROM"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("main 0281: 5A"), std::string::npos) << "16 sectors stayed";

  EXPECT_EQ(Run("--disk-rom 12").exitCode, 2);
  EXPECT_NE(Run("--disk-rom 12").err.find("--disk-rom must be 16 or 13"), std::string::npos);
}

TEST_F(RunCommand, AnswersSayWhatIsWrong) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"--cycles 10 --frob", "unknown option '--frob'"},
      {"--frob", "unknown option '--frob'"},
      {"--cycles 1000000000000000000", "the largest accepted is 999999999999999999"},
      {"--seconds 1000000000000", "the largest accepted is 999999999999.999999"},
      {"--machine 2plus --dump aux:0400:2", "the ][+ has no auxiliary memory"},
      {"--type 'CAF\xC3\xA9'", "cannot type '\xC3\xA9' (U+00E9)"},
  };
  for (const Case& c : cases) {
    TestProgramResult r = Run(std::string("--no-disk ") + c.arguments);
    EXPECT_EQ(r.exitCode, 2) << c.arguments;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
  }
}

TEST_F(RunCommand, TypographicTextIsTypedInItsPlainForm) {
  std::string program = folder.Write("echo.bin", EchoProgram());
  TestProgramResult r = Run("--disk1 " + Quoted(program) + " --type '\xE2\x80\x9C" "A\xE2\x80\x94" "B\xE2\x80\xA6\xE2\x80\x9D' --until '\"A-B...\"' --text");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 8), "\"A-B...\"");
}

// Mixed text with a newline, echoed byte by byte to $0400: every character in order, none lost;
// the ][+ keyboard has no lower case.
TEST_F(RunCommand, PastedTextReachesTheProgramInOrderOnBothMachines) {
  struct Case {
    const char* machine;
    const char* echoed;
  };
  const Case cases[] = {
      {"2e", "Ab9,.:;\"q\"!\rz-"},
      {"2plus", "AB9,.:;\"Q\"!\rZ-"},
  };
  std::string program = Quoted(folder.Write("echo.bin", EchoProgram()));
  std::string text = "'Ab9,.:;\xE2\x80\x9Cq\xE2\x80\x9D!\nz-'";
  for (const Case& c : cases) {
    std::string expected(c.echoed);
    TestProgramResult r = Run(std::string("--machine ") + c.machine + " --disk1 " + program + " --type " + text +
                              " --seconds 1 --dump main:0400:" + std::to_string(expected.size() + 1));
    ASSERT_EQ(r.exitCode, 0) << c.machine << ": " << r.err;
    std::string dump = "main 0400:";
    char byte[8];
    for (char e : expected) {
      std::snprintf(byte, sizeof byte, " %02X", unsigned(uint8_t(e) | 0x80));
      dump += byte;
    }
    dump += " 00";  // and nothing after
    EXPECT_NE(r.out.find(dump), std::string::npos) << c.machine << ": " << r.out;
  }
}

TEST_F(RunCommand, AScriptWaitsForThePromptBeforeItTypes) {
  std::string program = Quoted(folder.Write("prompt.bin", SlowPromptProgram()));
  TestProgramResult r = Run("--disk1 " + program + " --wait 'READY>' --type HELLO --wait HELLO --text");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SecondLine(r.out).substr(0, 5), "HELLO");

  // typed from the first cycle, the first key is cleared away with the strobe
  r = Run("--disk1 " + program + " --type HELLO --until HELLO --seconds 2 --text");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(SecondLine(r.out).substr(0, 4), "ELLO");
  EXPECT_NE(r.err.find("never showed 'HELLO'"), std::string::npos) << r.err;
}

TEST_F(RunCommand, AWaitThatNeverComesExits3AndNamesItsText) {
  std::string program = Quoted(folder.Write("prompt.bin", SlowPromptProgram()));
  TestProgramResult r = Run("--disk1 " + program + " --wait 'READY>' --type A --wait 'GONE' --type B --seconds 1 --text");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("never showed 'GONE'"), std::string::npos) << r.err;
  EXPECT_EQ(SecondLine(r.out).substr(0, 1), "A");
  EXPECT_EQ(SecondLine(r.out).find('B'), std::string::npos) << "nothing after the missing text is typed";
}

TEST_F(RunCommand, SecondsMayHaveAFraction) {
  std::string program = Quoted(folder.Write("count.bin", CountingProgram()));
  TestProgramResult quarter = Run("--disk1 " + program + " --seconds 0.25 --dump main:0011:1");
  TestProgramResult half = Run("--disk1 " + program + " --seconds 0.5 --dump main:0011:1");
  ASSERT_EQ(quarter.exitCode, 0) << quarter.err;
  ASSERT_EQ(half.exitCode, 0) << half.err;
  EXPECT_NEAR(DumpedByte(quarter.out), 250000 / 2055, 2);
  EXPECT_NEAR(DumpedByte(half.out), 500000 / 2055, 2);
  for (const char* bad : {"--seconds 0", "--seconds 2.", "--seconds .5", "--seconds 1.0000001", "--seconds 1,5"})
    EXPECT_EQ(Run(bad).exitCode, 2) << bad;
}

TEST_F(RunCommand, WriteProtectReachesTheDrive) {
  std::string disk = Quoted(folder.Write("probe.dsk", ProtectProbeDisk()));
  TestProgramResult open = Run("--disk1 " + disk + " --seconds 1 --dump main:0010:1");
  TestProgramResult locked = Run("--disk1 " + disk + " --write-protect1 --seconds 1 --dump main:0010:1");
  ASSERT_EQ(open.exitCode, 0) << open.err;
  ASSERT_EQ(locked.exitCode, 0) << locked.err;
  EXPECT_EQ(DumpedByte(open.out) & 0x80, 0) << open.out;
  EXPECT_EQ(DumpedByte(locked.out) & 0x80, 0x80) << locked.out;
}

// With --settings the first run calibrates and stores the results; later runs use them until
// the program's version changes.
// Copies the first byte of slot 5's page and of slot 6's to the text screen's first two cells.
//   0300  AD 00 C5  LDA $C500
//   0303  8D 00 04  STA $0400
//   0306  AD 00 C6  LDA $C600
//   0309  8D 01 04  STA $0401
//   030C  4C 0C 03  JMP $030C
std::vector<uint8_t> SlotPagesProgram() {
  return ProgramFile({0xAD, 0x00, 0xC5, 0x8D, 0x00, 0x04, 0xAD, 0x00, 0xC6, 0x8D, 0x01, 0x04, 0x4C, 0x0C, 0x03});
}

TEST_F(RunCommand, SlotPutsACardIntoASlotOverTheSetting) {
  constexpr const char* kBootPage = "C9";  // the Disk II's page starts with CMP #$20
  constexpr const char* kEmptyPage = "60";
  std::string program = Quoted(folder.Write("slots.bin", SlotPagesProgram()));
  auto pages = [&](const std::string& arguments) {
    TestProgramResult r = Run("--disk1 " + program + " --cycles 50000 --dump main:0400:2 " + arguments);
    EXPECT_EQ(r.exitCode, 0) << arguments << ": " << r.err;
    size_t at = r.out.find("main 0400: ");
    return at == std::string::npos ? r.out : r.out.substr(at + 11, 5);
  };
  EXPECT_EQ(pages(""), std::string(kEmptyPage) + " " + kBootPage);
  EXPECT_EQ(pages("--slot 5 'Disk II' --slot 6 empty"), std::string(kBootPage) + " " + kEmptyPage);
  TestFolder settings;
  std::string moved = "[Configuration]\nSlot 5=Disk II\nSlot 6=\n";
  settings.Write("user.ini", std::vector<uint8_t>(moved.begin(), moved.end()));
  std::string withSettings = "--settings " + Quoted(settings.Path());
  EXPECT_EQ(pages(withSettings), std::string(kBootPage) + " " + kEmptyPage);
  EXPECT_EQ(pages(withSettings + " --slot 5 empty --slot 6 'Disk II'"), std::string(kEmptyPage) + " " + kBootPage);

  const char* refused[][2] = {
      {"--slot 8 'Disk II'", "--slot needs a slot, 1 to 7, and a card: \"Serial Card\", \"Disk II\", \"Clock Card\", \"Sound Card\", \"Mouse Card\", \"Hard Disk Card\", or empty"},
      {"--slot 3", "--slot needs a slot, 1 to 7, and a card"},
      {"--slot 3 --text", "--slot needs a slot, 1 to 7, and a card"},
      {"--slot 5 'Disk II'", "--slot: The machine has one Disk II at most: slots 5 and 6 both name it."},
      {"--slot 3 'Clock Card'", "--slot: The //e's 80-column firmware uses slot 3: the Clock Card cannot go there."},
      {"--slot 3 'Disk 3'", "--slot: there is no card \"Disk 3\"; the cards are \"Serial Card\", \"Disk II\", \"Clock Card\", \"Sound Card\", \"Mouse Card\", \"Hard Disk Card\", or empty"},
  };
  for (const auto& c : refused) {
    TestProgramResult r = Run(std::string("--no-disk ") + c[0]);
    EXPECT_EQ(r.exitCode, 2) << c[0];
    EXPECT_NE(r.err.find(c[1]), std::string::npos) << c[0] << ": " << r.err;
  }
}

// Slot 5's default follows --machine: the //e's holds the mouse card (its page's $38 at $C505),
// the ][+'s nothing, unless --slot puts it there.
TEST_F(RunCommand, TheMachineChosenDecidesSlot5sDefault) {
  const char* kCases[][2] = {
      {"", "38"},
      {"--machine 2plus", "not 38"},
      {"--machine 2plus --slot 5 'Mouse Card'", "38"},
      {"--machine 2e --slot 5 empty", "not 38"},
  };
  // LDA $C505; STA $0400; JMP $0306
  std::vector<uint8_t> code = {0xAD, 0x05, 0xC5, 0x8D, 0x00, 0x04, 0x4C, 0x06, 0x03};
  std::string program = Quoted(folder.Write("slot5.bin", ProgramFile(code)));
  for (const auto& c : kCases) {
    TestProgramResult r = Run("--disk1 " + program + " --cycles 50000 --dump main:0400:1 " + c[0]);
    ASSERT_EQ(r.exitCode, 0) << c[0] << ": " << r.err;
    bool mouse = r.out.find("main 0400: 38") != std::string::npos;
    EXPECT_EQ(mouse, std::string(c[1]) == "38") << c[0] << ": " << r.out;
  }
}

TEST_F(RunCommand, SettingsAreCalibratedOnceAndKept) {
  TestFolder settings;
  std::string arguments = "--settings " + Quoted(settings.Path()) + " --cycles 1000";
  ASSERT_EQ(Run(arguments).exitCode, 0);
  std::vector<uint8_t> stored = settings.Read("machine.ini");
  std::string text(stored.begin(), stored.end());
  ASSERT_NE(text.find("[Calibration]"), std::string::npos) << text;
  EXPECT_NE(text.find("Precision Timing="), std::string::npos) << text;
  EXPECT_EQ(text.find("Precision Timing=0\n"), std::string::npos) << text;

  auto withPrecision = [&](const std::string& version, const std::string& value) {
    std::string edited = text;
    size_t at = edited.find("Precision Timing=");
    edited.replace(at, edited.find('\n', at) - at, "Precision Timing=" + value);
    at = edited.find("CurrentVersion=");
    edited.replace(at, edited.find('\n', at) - at, "CurrentVersion=" + version);
    settings.Write("machine.ini", std::vector<uint8_t>(edited.begin(), edited.end()));
  };
  auto precision = [&] {
    std::vector<uint8_t> bytes = settings.Read("machine.ini");
    std::string now(bytes.begin(), bytes.end());
    size_t at = now.find("Precision Timing=") + 17;
    return now.substr(at, now.find('\n', at) - at);
  };
  std::string version = text.substr(text.find("CurrentVersion=") + 15);
  version = version.substr(0, version.find('\n'));
  withPrecision(version, "99999");
  ASSERT_EQ(Run(arguments).exitCode, 0);
  EXPECT_EQ(precision(), "99999") << "a valid calibration is kept";
  withPrecision("0.0.0-other", "99999");
  ASSERT_EQ(Run(arguments).exitCode, 0);
  EXPECT_NE(precision(), "99999") << "another version calibrates again";
}

}  // namespace

// A hard-disk image of 1,600 blocks whose block 0 writes "HD" and the X it started with at the
// top of the text screen, then waits.
std::vector<uint8_t> HardDiskBootImage() {
  std::vector<uint8_t> image(1600 * 512);
  const uint8_t kBoot[] = {0x01, 0xA9, 0xC8, 0x8D, 0x00, 0x04, 0xA9, 0xC4, 0x8D, 0x01, 0x04,
                           0x8E, 0x02, 0x04, 0x4C, 0x0E, 0x08};
  std::copy(std::begin(kBoot), std::end(kBoot), image.begin());
  return image;
}

TEST_F(RunCommand, Hd1StartsTheMachineFromTheHardDiskAndAnUnusableImageExits2) {
  std::string image = Quoted(folder.Write("boot.hdv", HardDiskBootImage()));
  for (const char* option : {"--hd1 ", "--hd2 "}) {
    TestProgramResult r = Run(std::string(option) + image + " --cycles 2000000 --dump main:0400:3");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    bool booted = r.out.find("C8 C4 70") != std::string::npos;
    EXPECT_EQ(booted, std::string(option) == "--hd1 ") << option << ": " << r.out;
  }
  std::string junk = folder.Write("junk.hdv", std::vector<uint8_t>(1000));
  TestProgramResult r = Run("--hd2 " + Quoted(junk) + " --cycles 1000");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("cannot be Hard Disk 2: its blocks are not whole: 1000 bytes are no multiple of 512."),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Run("--hd1").exitCode, 2);
}
