// The display switches on each machine: the ][+ has no 80STORE, 80 columns, alternate
// character set or double hi-res, and none of the display status reads; the //e has them all.
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "devices/keyboard.h"
#include "machine/machine.h"
#include "tests/video/video_fixture.h"

namespace {

std::string MachineName(uint32_t machine) { return machine == MACHINE_APPLE2E ? "Apple2e" : "Apple2Plus"; }

// ---- A program that probes for the //e's display --------------------------------------------

constexpr uint16_t kProgramStart = 0x0300;
constexpr uint16_t kMessage = 0x0360;
constexpr uint16_t kStatusCopies = 0x03A0;  // what the program read from $C01F, $C01E and $C07F
constexpr uint16_t kHiRes = 0x2000;
const std::string kLine = "PROBED FOR 80 COLUMNS: THIS IS 40";

// Turns on graphics and hi-res first (when asked), then the //e's switches, keeps their status
// reads, clears the text page and prints kLine on its first row, then loops at the address it
// returns in `end`.
std::vector<uint8_t> ProbeProgram(bool graphics, uint16_t* end) {
  std::vector<uint8_t> code;
  if (graphics)
    code = {
        0xAD, 0x50, 0xC0,  // LDA $C050   graphics
        0xAD, 0x57, 0xC0,  // LDA $C057   hi-res
    };
  const std::vector<uint8_t> probe = {
      0x8D, 0x0D, 0xC0,  // STA $C00D   80 columns
      0x8D, 0x0F, 0xC0,  // STA $C00F   the alternate character set
      0x8D, 0x01, 0xC0,  // STA $C001   80STORE
      0xAD, 0x5E, 0xC0,  // LDA $C05E   double hi-res
      0xAD, 0x1F, 0xC0,  // LDA $C01F   80 columns on?
      0x8D, 0xA0, 0x03,  // STA $03A0
      0xAD, 0x1E, 0xC0,  // LDA $C01E   the alternate set on?
      0x8D, 0xA1, 0x03,  // STA $03A1
      0xAD, 0x7F, 0xC0,  // LDA $C07F   double hi-res on?
      0x8D, 0xA2, 0x03,  // STA $03A2
      0xA9, 0xA0,        // LDA #$A0    a space
      0xA2, 0x00,        // LDX #$00
      0x9D, 0x00, 0x04,  // STA $0400,X
      0x9D, 0x00, 0x05,  // STA $0500,X
      0x9D, 0x00, 0x06,  // STA $0600,X
      0x9D, 0x00, 0x07,  // STA $0700,X
      0xE8,              // INX
      0xD0, 0xF1,        // BNE the first STA
      0xBD, 0x60, 0x03,  // LDA $0360,X the message
      0xF0, 0x06,        // BEQ the end
      0x9D, 0x00, 0x04,  // STA $0400,X row 0
      0xE8,              // INX
      0xD0, 0xF5,        // BNE the LDA
  };
  code.insert(code.end(), probe.begin(), probe.end());
  *end = uint16_t(kProgramStart + code.size());
  code.insert(code.end(), {0x4C, uint8_t(*end), uint8_t(*end >> 8)});  // JMP to itself
  return code;
}

// kLine as normal characters, ending in $00.
std::vector<uint8_t> MessageBytes() {
  std::vector<uint8_t> bytes;
  for (char c : kLine) bytes.push_back(uint8_t(c | 0x80));
  bytes.push_back(0x00);
  return bytes;
}

// The text screen the probe leaves: kLine on row 0 and spaces, 40 columns; in 80 columns every
// main character follows an empty auxiliary byte ($00, an inverse '@').
std::string ProbedScreen(bool wide) {
  std::string text;
  for (int row = 0; row < kTextRows; ++row) {
    std::string line = row == 0 ? kLine : "";
    line.resize(kTextColumns, ' ');
    for (char c : line) text += wide ? std::string("@") + c : std::string(1, c);
    text += '\n';
  }
  return text;
}

// Hi-res page 1: the main bytes light the top half, the auxiliary bytes the left half.
void FillHiResQuadrants() {
  for (int y = 0; y < 192; ++y) {
    for (int c = 0; c < kTextColumns; ++c) {
      uint16_t address = uint16_t(kHiRes + (y & 7) * 0x400 + ((y >> 3) & 7) * 0x80 + (y >> 6) * 0x28 + c);
      Memory().image[address] = y < 96 ? 0x7F : 0x00;
      Memory().auxBank[address] = c < kTextColumns / 2 ? 0x7F : 0x00;
    }
  }
}

struct ProbeCase {
  const char* name;  // also the golden picture's
  uint32_t machine;
  bool graphics;
  uint32_t mode;          // Video().mode afterwards
  uint32_t altCharset;    // altCharsetOffset afterwards
  bool statusOn;          // bit 7 of the three status reads
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

constexpr uint32_t k2eProbed = VF_80COL | VF_DHIRES | VF_80STORE;

const ProbeCase kProbeCases[] = {
    {"apple2plus_80column_probe", MACHINE_APPLE2PLUS, false, VF_TEXT, 0, false},
    {"apple2e_80column_probe", MACHINE_APPLE2E, false, VF_TEXT | k2eProbed, kAltCharsetOffset, true},
    {"apple2plus_hires_probe", MACHINE_APPLE2PLUS, true, VF_HIRES, 0, false},
    {"apple2e_double_hires_probe", MACHINE_APPLE2E, true, VF_HIRES | k2eProbed, kAltCharsetOffset, true},
};

class Probe : public VideoTest, public ::testing::WithParamInterface<ProbeCase> {
 protected:
  uint32_t Machine() const override { return GetParam().machine; }
};

TEST_P(Probe, ShowsTheMachinesOwnDisplay) {
  const ProbeCase& c = GetParam();
  uint16_t end = 0;
  std::vector<uint8_t> program = ProbeProgram(c.graphics, &end);
  TestPoke(kProgramStart, program);
  TestPoke(kMessage, MessageBytes());
  if (c.graphics) FillHiResQuadrants();
  Cpu().registers.pc = kProgramStart;
  CpuExecuteCycles(20000);
  ASSERT_EQ(Cpu().registers.pc, end) << "the program did not finish";

  EXPECT_EQ(Video().mode, c.mode);
  EXPECT_EQ(Video().altCharsetOffset, c.altCharset);
  uint8_t bit7 = c.statusOn ? 0x80 : 0x00;
  uint8_t character = KeyboardGetLastChar();
  EXPECT_EQ(Memory().image[kStatusCopies], uint8_t(character | bit7)) << "$C01F";
  EXPECT_EQ(Memory().image[kStatusCopies + 1], uint8_t(character | bit7)) << "$C01E";
  EXPECT_EQ(Memory().image[kStatusCopies + 2] & 0x80, bit7) << "$C07F";
  if (!c.graphics) {
    EXPECT_EQ(VideoGetScreenText(), ProbedScreen(c.mode & VF_80COL));
  }
  ExpectGolden(c.name);
}

INSTANTIATE_TEST_SUITE_P(BothMachines, Probe, ::testing::ValuesIn(kProbeCases),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

// ---- The switches and status reads one by one, through the I/O page (the debugger's path too)

class Machines : public VideoTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  uint32_t Machine() const override { return GetParam(); }
};

TEST_P(Machines, OnlyTheIIeHasItsDisplaySwitches) {
  bool apple2e = GetParam() == MACHINE_APPLE2E;
  struct Case {
    uint16_t on, off;
    uint32_t flag;  // 0: the character set
  };
  const Case cases[] = {
      {0xC00D, 0xC00C, VF_80COL}, {0xC05E, 0xC05F, VF_DHIRES}, {0xC001, 0xC000, VF_80STORE}, {0xC00F, 0xC00E, 0}};
  for (const Case& c : cases) {
    VideoRefreshScreen();
    Switch(c.on);
    uint32_t shown = c.flag ? Video().mode & c.flag : Video().altCharsetOffset;
    EXPECT_EQ(shown != 0, apple2e) << std::hex << c.on;
    EXPECT_EQ(VideoGetDisplay().redrawAll, apple2e && c.flag != VF_80STORE) << std::hex << c.on;
    Switch(c.off);
    EXPECT_EQ(Video().mode, uint32_t(VF_TEXT)) << std::hex << c.off;
    EXPECT_EQ(Video().altCharsetOffset, 0u) << std::hex << c.off;
  }
}

// 80STORE holds page 2 off on the //e; the ][+, which has no 80STORE, shows page 2.
TEST_P(Machines, Page2AfterC001DependsOnTheMachine) {
  Switch(0xC001);
  Switch(0xC055);
  EXPECT_EQ((Video().mode & VF_PAGE2) != 0, GetParam() == MACHINE_APPLE2PLUS);
}

TEST_P(Machines, DisplayStatusReadsTellOnlyOnTheIIe) {
  uint8_t bit7 = GetParam() == MACHINE_APPLE2E ? 0x80 : 0x00;
  KeyboardKeyDown('A');  // Caps Lock is on at start: $41
  struct Case {
    uint16_t set, status;
  };
  const Case cases[] = {{0xC051, 0xC01A}, {0xC053, 0xC01B}, {0xC00F, 0xC01E}, {0xC00D, 0xC01F}, {0xC05E, 0xC07F}};
  for (const Case& c : cases) {
    Switch(c.set);
    uint8_t n = uint8_t(c.status);
    uint8_t read = IoReadTable[n](0x0300, c.status, 0, 0);
    uint8_t expected = n == 0x7F ? bit7 : uint8_t(0x41 | bit7);  // $C07F: bit 7 over the floating bus
    EXPECT_EQ(n == 0x7F ? read & 0x80 : read, expected) << std::hex << c.status;
  }
}

INSTANTIATE_TEST_SUITE_P(BothMachines, Machines, ::testing::Values(MACHINE_APPLE2PLUS, MACHINE_APPLE2E),
                         [](const ::testing::TestParamInfo<uint32_t>& info) { return MachineName(info.param); });

// ---- Two machines side by side -------------------------------------------------------------

// The switches and the vertical blank belong to the machine they were changed on.
class TwoMachines : public VideoTest {
 protected:
  void TearDown() override {
    MachineSelect(&ProcessMachine());
    VideoTest::TearDown();
  }
  // Bit 7 of a status read.
  static bool Reads(uint16_t address) { return IoReadTable[uint8_t(address)](0x0300, address, 0, 0) & 0x80; }
  static constexpr uint32_t kFrameCycles = 250 * 64;  // a whole frame of the vertical-blank counter
};

TEST_F(TwoMachines, EachKeepsItsOwnDisplaySwitchesAndBlank) {
  Switch(0xC050);                      // graphics
  Switch(0xC00F);                      // the alternate character set
  VideoUpdateVbl(kFrameCycles, true);  // counted down into the blank, held there
  ::Machine other;  // the fixture's Machine() hides the type
  MachineSelect(&other);
  EXPECT_TRUE(Reads(0xC01A)) << "text";
  EXPECT_FALSE(Reads(0xC01E)) << "primary character set";
  EXPECT_FALSE(VideoIsGraphicsMode());
  EXPECT_TRUE(Reads(0xC019)) << "a new machine's frame starts in the blank";
  VideoUpdateVbl(0, false);  // a new frame
  Switch(0xC00D);            // 80 columns
  EXPECT_FALSE(Reads(0xC019));
  EXPECT_TRUE(Reads(0xC01F));

  MachineSelect(&ProcessMachine());
  EXPECT_FALSE(Reads(0xC01A)) << "graphics";
  EXPECT_TRUE(Reads(0xC01E)) << "alternate character set";
  EXPECT_FALSE(Reads(0xC01F)) << "40 columns";
  EXPECT_TRUE(VideoIsGraphicsMode());
  EXPECT_TRUE(Reads(0xC019)) << "still in the blank";

  MachineSelect(&other);
  EXPECT_FALSE(Reads(0xC019));
  EXPECT_TRUE(Reads(0xC01F));
}

// ---- A restart that changes the machine ------------------------------------------------------

class MachineRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    folder.Write("APPLE2E.ROM", TestRomImage());
    folder.Write("APPLE2.ROM", TestRomImage());
    ProgramDirectory = folder.Path();
    ShellStartProcess();
  }
  void TearDown() override {
    RestartRequested = false;
    ShellStopSubsystems();
  }
  void StartPass(uint32_t machine) {
    std::string ini = "[Configuration]\nComputer Emulation=" + std::to_string(machine) + "\n";
    folder.Write("user.ini", std::vector<uint8_t>(ini.begin(), ini.end()));
    ShellBeginPass();
    ShellStartSubsystems();
  }
  TestFolder folder;
};

TEST_F(MachineRestart, FromTheIIeToTheIIPlusLeavesNoIIeDisplay) {
  StartPass(MACHINE_APPLE2E);
  for (uint16_t address : {0xC050, 0xC057, 0xC05E, 0xC00D, 0xC00F, 0xC001}) Switch(address);
  ASSERT_EQ(Video().mode & k2eProbed, k2eProbed);
  RestartRequested = true;
  ShellStopSubsystems();
  StartPass(MACHINE_APPLE2PLUS);
  ASSERT_EQ(MachineType, uint32_t(MACHINE_APPLE2PLUS));
  EXPECT_EQ(Video().mode, uint32_t(VF_TEXT));
  EXPECT_EQ(Video().altCharsetOffset, 0u);
  for (uint16_t address : {0xC05E, 0xC00D, 0xC00F, 0xC001}) Switch(address);
  EXPECT_EQ(Video().mode, uint32_t(VF_TEXT));
  EXPECT_EQ(Video().altCharsetOffset, 0u);
}

}  // namespace
