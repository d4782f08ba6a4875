// The free firmware on both machines: the monitor with drive 1 empty, its commands and line
// editing, the slot 6 boot protocol with a boot sector of the tests' own, and programs that
// call the monitor's entry points.
#include <string>
#include <vector>

#include "disk/nibble.h"
#include "machine/input.h"
#include "machine/machine.h"
#include "shell/pacing.h"
#include "tests/firmware/firmware_fixture.h"

namespace {

using firmware::kDown;
using firmware::kEscape;
using firmware::kLeft;
using firmware::kRight;
using firmware::kUp;

constexpr uint32_t kBootLimitCycles = 5000000;  // boot, or giving up on an empty drive
constexpr uint32_t kRunCycles = 2000000;

constexpr uint32_t kMachines[] = {MACHINE_APPLE2E, MACHINE_APPLE2PLUS};

std::string MachineName(uint32_t machine) { return machine == MACHINE_APPLE2E ? "Apple2e" : "Apple2Plus"; }

// `lines`, each padded to the screen's width, on consecutive rows.
bool ScreenShowsRows(const std::vector<std::string>& lines) {
  std::string rows;
  for (const std::string& line : lines) rows += line + std::string(firmware::kColumns - line.size(), ' ') + "\n";
  return firmware::ScreenText().find(rows) != std::string::npos;
}

std::string RowsText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// Text as the screen and the firmware's routines take it (bit 7 set), ending in a zero.
std::vector<uint8_t> Ascii(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (char c : text) bytes.push_back(uint8_t(c | 0x80));
  bytes.push_back(0);
  return bytes;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The monitor waits at its prompt: a row "*" with the cursor (an inverse space) after it.
bool AtEmptyPrompt() {
  for (int row = 0; row < firmware::kRows; ++row)
    if (firmware::ScreenRow(row) == "*" + std::string(firmware::kColumns - 1, ' ') && firmware::ScreenCode(row, 1) == 0x20)
      return true;
  return false;
}

// ---- The ROM files ----------------------------------------------------------------------

TEST(RomFiles, AreTheLayoutsSizeAndIgnoreTheLoadersPatch) {
  for (const char* name : {"APPLE2E.ROM", "APPLE2.ROM"}) {
    std::vector<uint8_t> rom = firmware::ReadFile(firmware::BinPath(name));
    ASSERT_EQ(rom.size(), kMemoryRomSize) << name;
    // The loader writes LDA #$00 / NOP at $C64C: the boot ROM must already hold exactly that.
    EXPECT_EQ(rom[0x064C], 0xA9) << name;
    EXPECT_EQ(rom[0x064D], 0x00) << name;
    EXPECT_EQ(rom[0x064E], 0xEA) << name;
  }
}

// ---- The monitor, with drive 1 empty ------------------------------------------------------

class Monitor : public FirmwareTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void StartAtPrompt() {
    Start(GetParam());
    ASSERT_TRUE(firmware::RunUntil(AtEmptyPrompt, kBootLimitCycles)) << firmware::ScreenText();
  }
};

TEST_P(Monitor, OpensWithItsPromptWhenDrive1IsEmpty) {
  StartAtPrompt();
  EXPECT_TRUE(ScreenShowsRows({"VINTRA FREE FIRMWARE", "NO DISK TO START IN SLOT 6, DRIVE 1", "*"}))
      << firmware::ScreenText();
  EXPECT_FALSE(DiskIsSpinning()) << "the motor was left on";
}

TEST_P(Monitor, ScreenMatchesTheGoldenPicture) {
  StartAtPrompt();
  for (int i = 0; i < 16; ++i) Memory().image[0x0800 + i] = uint8_t(i * 17);
  firmware::Type("800.80F\n");
  firmware::ExpectGolden("monitor_" + MachineName(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(BothMachines, Monitor, ::testing::ValuesIn(kMachines),
                         [](const ::testing::TestParamInfo<uint32_t>& info) { return MachineName(info.param); });

// What is typed at the prompt, the rows that must follow on the screen, and bytes that must be
// in memory afterwards. Memory starts with kMemory at $0800, zeros elsewhere.
struct Byte {
  uint16_t address;
  uint8_t value;
};

struct CommandCase {
  const char* name;
  std::string keys;
  std::vector<std::string> rows;
  std::vector<Byte> memory;
};

void PrintTo(const CommandCase& command, std::ostream* out) { *out << command.name; }

const std::vector<uint8_t> kMemory = {0x5A, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD,
                                      0xEF, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC};

const CommandCase kCommandCases[] = {
    {"ExamineOneByte", "800\n", {"*800", "0800- 5A"}, {}},
    {"ExamineTwoAddresses", "800 80F\n", {"*800 80F", "0800- 5A", "080F- DC"}, {}},
    {"ExamineARangeEightToARow",
     "803.80A\n",
     {"*803.80A", "0803- 45 67 89 AB CD", "0808- EF 10 32"},
     {}},
    {"ARangeEndingBeforeItsStartShowsOneByte", "805.801\n", {"0805- 89"}, {}},
    {"EmptyLineShowsTheRestOfTheRow", "801\n\n", {"0801- 01", "*", "0802- 23 45 67 89 AB CD"}, {}},
    {"LowerCaseHexDigits", "80a\n", {"080A- 32"}, {}},
    {"ChangeBytes", "1000: A9 12 FF\n1000.1003\n", {"*1000.1003", "1000- A9 12 FF 00"},
     {{0x1000, 0xA9}, {0x1001, 0x12}, {0x1002, 0xFF}, {0x1003, 0x00}}},
    {"ChangeKeepsTheLastTwoDigits", "1000: 1234\n", {}, {{0x1000, 0x34}, {0x1001, 0x00}}},
    {"ChangeGoesOnWhereItStopped", "1000: 01\n: 02 03\n", {}, {{0x1000, 0x01}, {0x1001, 0x02}, {0x1002, 0x03}}},
    {"ChangeWithoutAddressFollowsTheLastShown", "801\n: 77\n", {}, {{0x0801, 0x01}, {0x0802, 0x77}}},
    // LDA #$5A / STA $1100 / RTS, run, then the monitor takes the next line.
    {"RunReturnsToTheMonitor", "1000: A9 5A 8D 00 11 60\n1000 G\n1100\n", {"*1100", "1100- 5A"},
     {{0x1100, 0x5A}}},
    {"UnknownCommandIsAnError", "800Q\n", {"*800Q", " ERR", "*"}, {}},
    {"BackspaceTakesBackACharacter", "80X\b0\n", {"*800", "0800- 5A"}, {}},
    {"BackspaceAtTheLineStartDoesNothing", "\b\b800\n", {"*800", "0800- 5A"}, {}},
    {"ReturnTakesOnlyWhatIsBeforeTheCursor", "800.80F" + std::string(4, kLeft) + "\n", {"*800", "0800- 5A"}, {}},
    {"RightArrowTakesTheCharacterUnderTheCursor",
     "800.807" + std::string(3, kLeft) + std::string(2, kRight) + "1\n",
     {"*800.801", "0800- 5A 01"},
     {}},
    {"UpArrowMovesToARowToCopyFrom",
     "1000: 08\n" + std::string(1, kUp) + std::string(4, kRight) + ".1001\n",
     {"*1000.1001", "1000- 08 00"},
     {}},
    {"DownArrowMovesBack", "1000: 08\n" + std::string(1, kUp) + std::string(1, kDown) + "800\n",
     {"*1000: 08", "*800", "0800- 5A"},
     {}},
    {"EscapeStartsTheLineAgain", "800" + std::string(1, kEscape) + "801\n", {"*800\\", "*801", "0801- 01"}, {}},
};

class MonitorCommand : public FirmwareTest,
                       public ::testing::WithParamInterface<std::tuple<uint32_t, CommandCase>> {};

TEST_P(MonitorCommand, ShowsAndChangesMemory) {
  const auto& [machine, command] = GetParam();
  Start(machine);
  ASSERT_TRUE(firmware::RunUntil(AtEmptyPrompt, kBootLimitCycles)) << firmware::ScreenText();
  TestPoke(0x0800, kMemory);
  firmware::Type(command.keys);
  EXPECT_TRUE(firmware::RunUntil(AtEmptyPrompt, kRunCycles)) << "no prompt after the command\n"
                                                             << firmware::ScreenText();
  EXPECT_TRUE(ScreenShowsRows(command.rows)) << "expected the rows" << RowsText(command.rows) << "\nin\n"
                                             << firmware::ScreenText();
  for (const Byte& b : command.memory)
    EXPECT_EQ(Memory().image[b.address], b.value) << "at $" << std::hex << b.address;
}

INSTANTIATE_TEST_SUITE_P(
    BothMachines, MonitorCommand, ::testing::Combine(::testing::ValuesIn(kMachines), ::testing::ValuesIn(kCommandCases)),
    [](const ::testing::TestParamInfo<std::tuple<uint32_t, CommandCase>>& info) {
      return MachineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

TEST_F(FirmwareTest, MonitorOutputScrollsAtTheBottom) {
  Start(MACHINE_APPLE2E);
  ASSERT_TRUE(firmware::RunUntil(AtEmptyPrompt, kBootLimitCycles));
  // Two messages, then each command line, its 16 rows of 8 bytes and a new prompt: rows 0-19
  // after the first; the second starts on row 19 and pushes 13 rows (its 16 and the prompt,
  // less the 4 below it) away.
  firmware::Type("1000.107F\n");
  ASSERT_TRUE(firmware::RunUntil(AtEmptyPrompt, kRunCycles));
  EXPECT_EQ(firmware::ScreenRow(0).substr(0, 20), "VINTRA FREE FIRMWARE") << firmware::ScreenText();
  firmware::Type("1080.10FF\n");
  ASSERT_TRUE(firmware::RunUntil(AtEmptyPrompt, kRunCycles));
  std::string zeros = " 00 00 00 00 00 00 00 00";
  EXPECT_EQ(firmware::ScreenRow(0).substr(0, 29), "1050-" + zeros) << firmware::ScreenText();
  EXPECT_EQ(firmware::ScreenRow(21).substr(0, 29), "10F0-" + zeros) << firmware::ScreenText();
  EXPECT_EQ(firmware::ScreenRow(22).substr(0, 29), "10F8-" + zeros) << firmware::ScreenText();
  EXPECT_EQ(firmware::ScreenRow(23).substr(0, 2), "* ") << firmware::ScreenText();
}

// ---- The boot protocol --------------------------------------------------------------------

constexpr int kDiskSize = kDiskTracks * kTrackDataSize;
// Where a DOS-order image keeps the physical sectors 1 and 2 of a track.
constexpr int kFileSectorOfPhysical1 = 7;
constexpr int kFileSectorOfPhysical2 = 14;

// Track 0, sector 0: recorded state at $0B00-$0B04, then the sectors 1 and 2 read through
// JMP ($3E) into $0900 and $0A00, each re-entering at $0801, then both printed through $FDED.
const std::vector<uint8_t> kBootSector = {
    0x01,              // 0800: the boot ROM loads this one sector itself
    0xA5, 0x27,        // 0801: LDA $27
    0xC9, 0x09,        // 0803: CMP #$09      the first entry?
    0xD0, 0x12,        // 0805: BNE $0819
    0x8E, 0x00, 0x0B,  // 0807: STX $0B00     X, $2B and ($3E) as the boot ROM left them
    0xA5, 0x2B,        // 080A: LDA $2B
    0x8D, 0x01, 0x0B,  // 080C: STA $0B01
    0xA5, 0x3E,        // 080F: LDA $3E
    0x8D, 0x02, 0x0B,  // 0811: STA $0B02
    0xA5, 0x3F,        // 0814: LDA $3F
    0x8D, 0x03, 0x0B,  // 0816: STA $0B03
    0xA5, 0x27,        // 0819: LDA $27
    0xC9, 0x0B,        // 081B: CMP #$0B      both sectors read?
    0xB0, 0x03,        // 081D: BCS $0822
    0x6C, 0x3E, 0x00,  // 081F: JMP ($003E)   read sector ($3D) into page ($27)
    0x8E, 0x04, 0x0B,  // 0822: STX $0B04     X at the last entry
    0xA0, 0x00,        // 0825: LDY #$00
    0xB9, 0x00, 0x09,  // 0827: LDA $0900,Y
    0xF0, 0x06,        // 082A: BEQ $0832
    0x20, 0xED, 0xFD,  // 082C: JSR $FDED
    0xC8,              // 082F: INY
    0xD0, 0xF5,        // 0830: BNE $0827
    0xA0, 0x00,        // 0832: LDY #$00
    0xB9, 0x00, 0x0A,  // 0834: LDA $0A00,Y
    0xF0, 0x06,        // 0837: BEQ $083F
    0x20, 0xED, 0xFD,  // 0839: JSR $FDED
    0xC8,              // 083C: INY
    0xD0, 0xF5,        // 083D: BNE $0834
    0x4C, 0x3F, 0x08,  // 083F: JMP $083F
};

// A sector: a message in screen characters, its zero, then bytes that vary in every bit.
std::vector<uint8_t> MessageSector(const std::string& message, int seed) {
  std::vector<uint8_t> sector(kSectorSize);
  for (int i = 0; i < kSectorSize; ++i) sector[i] = uint8_t(i * 37 + seed);
  for (size_t i = 0; i < message.size(); ++i) sector[i] = uint8_t(message[i] | 0x80);
  sector[message.size()] = 0;
  return sector;
}

// Loaders of the tests' own that go on through the boot ROM's sector reader, as disks do that
// take over from their boot sector. Each reads sector s of track t into page $10 + 16 × t + s
// and checks that byte i there is i + the page, as the test disk holds it in every sector; then
// it prints its marker ("BAD" if a byte differs) and stops.
struct LoaderCase {
  std::vector<uint8_t> bootSector;
  std::string marker;
  uint8_t lastTrack;  // the track the reader read last
};

uint8_t LoaderPage(int track, int sector) { return uint8_t(0x10 + 16 * track + sector); }

std::vector<uint8_t> LoaderDisk(const std::vector<uint8_t>& bootSector) {
  std::vector<uint8_t> disk(kDiskSize);
  for (int track = 0; track < kDiskTracks; ++track) {
    for (int sector = 0; sector < kSectorsPerTrack; ++sector) {
      int offset = (track * kSectorsPerTrack + DiskSectorOrders[ORDER_DOS * kSectorsPerTrack + sector]) * kSectorSize;
      for (int i = 0; i < kSectorSize; ++i) disk[offset + i] = uint8_t(i + LoaderPage(track, sector));
    }
  }
  std::copy(bootSector.begin(), bootSector.end(), disk.begin());
  return disk;
}

// Steps the head from the track in $40, where the reader leaves the track it read last, to the
// one it wants in $41, a half-track at a time, before each sector; reads tracks 1 and 2. Its
// bytes after the code: $08B4 "BAD", $08B8 its marker, then whether it was entered ($08CC),
// the track ($08CD), the sector ($08CE), the head's half-track ($08CF) and the one before ($08D0).
const std::vector<uint8_t> kNextTrackCode = {
    0x01,               // 0800: the boot ROM reads only this sector
    0xAD, 0xCC, 0x08,   // 0801: LDA $08CC
    0xF0, 0x1B,         // 0804: BEQ $0821        the boot ROM's entry
    0xEE, 0xCE, 0x08,   // 0806: INC $08CE        the reader came back: a sector is in
    0xAD, 0xCE, 0x08,   // 0809: LDA $08CE
    0xC9, 0x10,         // 080C: CMP #$10
    0x90, 0x14,         // 080E: BCC $0824
    0xA9, 0x00,         // 0810: LDA #$00         the track is done: the next one
    0x8D, 0xCE, 0x08,   // 0812: STA $08CE
    0xEE, 0xCD, 0x08,   // 0815: INC $08CD
    0xAD, 0xCD, 0x08,   // 0818: LDA $08CD
    0xC9, 0x03,         // 081B: CMP #$03
    0xB0, 0x66,         // 081D: BCS $0885        tracks 1 and 2 read
    0x90, 0x03,         // 081F: BCC $0824
    0xEE, 0xCC, 0x08,   // 0821: INC $08CC
    0xAD, 0xCD, 0x08,   // 0824: LDA $08CD
    0x85, 0x41,         // 0827: STA $41
    0x20, 0x45, 0x08,   // 0829: JSR $0845
    0xAD, 0xCE, 0x08,   // 082C: LDA $08CE
    0x85, 0x3D,         // 082F: STA $3D
    0xAD, 0xCD, 0x08,   // 0831: LDA $08CD        page $10 + 16 × track + sector
    0x0A,               // 0834: ASL A
    0x0A,               // 0835: ASL A
    0x0A,               // 0836: ASL A
    0x0A,               // 0837: ASL A
    0x0D, 0xCE, 0x08,   // 0838: ORA $08CE
    0x18,               // 083B: CLC
    0x69, 0x10,         // 083C: ADC #$10
    0x85, 0x27,         // 083E: STA $27
    0xA6, 0x2B,         // 0840: LDX $2B
    0x6C, 0x3E, 0x00,   // 0842: JMP ($003E)      read sector ($3D) of track ($41) into page ($27)
    0xA5, 0x40,         // 0845: LDA $40          the head is on the track the reader last read
    0x0A,               // 0847: ASL A
    0x8D, 0xCF, 0x08,   // 0848: STA $08CF        in half-tracks
    0xAD, 0xCF, 0x08,   // 084B: LDA $08CF
    0x8D, 0xD0, 0x08,   // 084E: STA $08D0
    0xA5, 0x41,         // 0851: LDA $41
    0x0A,               // 0853: ASL A
    0xCD, 0xCF, 0x08,   // 0854: CMP $08CF
    0xF0, 0x24,         // 0857: BEQ $087D
    0x90, 0x05,         // 0859: BCC $0860
    0xEE, 0xCF, 0x08,   // 085B: INC $08CF
    0xB0, 0x03,         // 085E: BCS $0863        always
    0xCE, 0xCF, 0x08,   // 0860: DEC $08CF
    0xAD, 0xCF, 0x08,   // 0863: LDA $08CF
    0x20, 0x7E, 0x08,   // 0866: JSR $087E
    0xBD, 0x81, 0xC0,   // 0869: LDA $C081,X      the next half-track's phase on
    0xA0, 0x00,         // 086C: LDY #$00
    0x88,               // 086E: DEY
    0xD0, 0xFD,         // 086F: BNE $086E
    0xAD, 0xD0, 0x08,   // 0871: LDA $08D0
    0x20, 0x7E, 0x08,   // 0874: JSR $087E
    0xBD, 0x80, 0xC0,   // 0877: LDA $C080,X      the last one's off
    0x4C, 0x4B, 0x08,   // 087A: JMP $084B
    0x60,               // 087D: RTS
    0x29, 0x03,         // 087E: AND #$03         X = slot × 16 + 2 × phase
    0x0A,               // 0880: ASL A
    0x05, 0x2B,         // 0881: ORA $2B
    0xAA,               // 0883: TAX
    0x60,               // 0884: RTS
    0xA9, 0x00,         // 0885: LDA #$00
    0x85, 0x06,         // 0887: STA $06
    0xA9, 0x20,         // 0889: LDA #$20         pages $20-$3F hold tracks 1 and 2
    0x85, 0x07,         // 088B: STA $07
    0xA8,               // 088D: TAY
    0x98,               // 088E: TYA              byte i of a page is i + the page
    0x18,               // 088F: CLC
    0x65, 0x07,         // 0890: ADC $07
    0xD1, 0x06,         // 0892: CMP ($06),Y
    0xD0, 0x0E,         // 0894: BNE $08A4
    0xC8,               // 0896: INY
    0xD0, 0xF5,         // 0897: BNE $088E
    0xE6, 0x07,         // 0899: INC $07
    0xA5, 0x07,         // 089B: LDA $07
    0xC9, 0x40,         // 089D: CMP #$40
    0x90, 0xED,         // 089F: BCC $088E
    0xA2, 0x04,         // 08A1: LDX #$04
    0x2C,               // 08A3: BIT $00A2: skips the LDX #$00
    0xA2, 0x00,         // 08A4: LDX #$00
    0xBD, 0xB4, 0x08,   // 08A6: LDA $08B4,X
    0xF0, 0x06,         // 08A9: BEQ $08B1
    0x20, 0xED, 0xFD,   // 08AB: JSR $FDED
    0xE8,               // 08AE: INX
    0xD0, 0xF5,         // 08AF: BNE $08A6
    0x4C, 0xB1, 0x08,   // 08B1: JMP $08B1
};

const LoaderCase kNextTrackLoader = {
    Join(Join(kNextTrackCode, Ascii("BAD")), Join(Ascii("TRACKS 1 AND 2 READ"), {0x00, 0x01, 0x00, 0x00, 0x00})),
    "TRACKS 1 AND 2 READ", 2};

// Reads the rest of track 0 in an order of its own, from sector 2 first and sector 8 next,
// each time on the track the reader last read ($40 into $41). It copies the zero page at its
// first entry to $0A00 and when it has read all to $0B00. Its bytes after the code: $0863
// "BAD", $0867 its marker, the requests made ($0874) and the sectors in order ($0875).
const std::vector<uint8_t> kOwnOrderCode = {
    0x01,               // 0800: the boot ROM reads only this sector
    0xAC, 0x74, 0x08,   // 0801: LDY $0874
    0xD0, 0x0C,         // 0804: BNE $0812
    0xA2, 0x00,         // 0806: LDX #$00         the boot ROM's entry: zero page to $0A00
    0xB5, 0x00,         // 0808: LDA $00,X
    0x9D, 0x00, 0x0A,   // 080A: STA $0A00,X
    0xE8,               // 080D: INX
    0xD0, 0xF8,         // 080E: BNE $0808
    0xF0, 0x08,         // 0810: BEQ $081A        always: sector 2 next, on the boot ROM's track
    0xA5, 0x40,         // 0812: LDA $40          then each time the track the reader last read
    0x85, 0x41,         // 0814: STA $41
    0xC0, 0x0F,         // 0816: CPY #$0F
    0xB0, 0x11,         // 0818: BCS $082B        sectors 1-15 read
    0xB9, 0x75, 0x08,   // 081A: LDA $0875,Y
    0x85, 0x3D,         // 081D: STA $3D
    0x09, 0x10,         // 081F: ORA #$10         page $10 + sector
    0x85, 0x27,         // 0821: STA $27
    0xEE, 0x74, 0x08,   // 0823: INC $0874
    0xA6, 0x2B,         // 0826: LDX $2B
    0x6C, 0x3E, 0x00,   // 0828: JMP ($003E)      read sector ($3D) of track ($41) into page ($27)
    0xA2, 0x00,         // 082B: LDX #$00         zero page to $0B00
    0xB5, 0x00,         // 082D: LDA $00,X
    0x9D, 0x00, 0x0B,   // 082F: STA $0B00,X
    0xE8,               // 0832: INX
    0xD0, 0xF8,         // 0833: BNE $082D
    0x86, 0x06,         // 0835: STX $06
    0xA9, 0x11,         // 0837: LDA #$11         pages $11-$1F hold sectors 1-15
    0x85, 0x07,         // 0839: STA $07
    0xA0, 0x00,         // 083B: LDY #$00
    0x98,               // 083D: TYA              byte i of a page is i + the page
    0x18,               // 083E: CLC
    0x65, 0x07,         // 083F: ADC $07
    0xD1, 0x06,         // 0841: CMP ($06),Y
    0xD0, 0x0E,         // 0843: BNE $0853
    0xC8,               // 0845: INY
    0xD0, 0xF5,         // 0846: BNE $083D
    0xE6, 0x07,         // 0848: INC $07
    0xA5, 0x07,         // 084A: LDA $07
    0xC9, 0x20,         // 084C: CMP #$20
    0x90, 0xED,         // 084E: BCC $083D
    0xA2, 0x04,         // 0850: LDX #$04
    0x2C,               // 0852: BIT $00A2: skips the LDX #$00
    0xA2, 0x00,         // 0853: LDX #$00
    0xBD, 0x63, 0x08,   // 0855: LDA $0863,X
    0xF0, 0x06,         // 0858: BEQ $0860
    0x20, 0xED, 0xFD,   // 085A: JSR $FDED
    0xE8,               // 085D: INX
    0xD0, 0xF5,         // 085E: BNE $0855
    0x4C, 0x60, 0x08,   // 0860: JMP $0860
};

const LoaderCase kOwnOrderLoader = {
    Join(Join(kOwnOrderCode, Ascii("BAD")),
         Join(Ascii("TRACK 0 READ"),
              {0x00, 0x02, 0x08, 0x0A, 0x0C, 0x0E, 0x01, 0x03, 0x05, 0x07, 0x09, 0x0B, 0x0D, 0x0F, 0x04, 0x06})),
    "TRACK 0 READ", 0};

// The zero page of the protocol: what the usual reader uses, and all a loader expects it to.
bool IsReaderZeroPage(int address) {
  return address == 0x26 || address == 0x27 || address == 0x2B || (address >= 0x3C && address <= 0x41);
}

struct BootCase {
  uint32_t machine;
  bool enhanceDiskSpeed;
};

void PrintTo(const BootCase& boot, std::ostream* out) {
  *out << MachineName(boot.machine) << (boot.enhanceDiskSpeed ? ", enhanced disk speed" : ", real disk speed");
}

class BootProtocol : public FirmwareTest, public ::testing::WithParamInterface<BootCase> {
 protected:
  void SetUp() override {
    FirmwareTest::SetUp();
    savedEnhance = EnhanceDiskSpeed;
    EnhanceDiskSpeed = GetParam().enhanceDiskSpeed;
  }
  void TearDown() override {
    FirmwareTest::TearDown();
    EnhanceDiskSpeed = savedEnhance;
  }

  // Boots a disk with the loader's boot sector and waits for its marker.
  void BootLoader(const LoaderCase& loader) {
    Start(GetParam().machine, folder.Write("loader.dsk", LoaderDisk(loader.bootSector)), false);
    ASSERT_TRUE(firmware::RunUntil([&] { return firmware::ScreenShows(loader.marker); }, kBootLimitCycles))
        << firmware::ScreenText();
    EXPECT_EQ(Memory().image[0x40], loader.lastTrack) << "$40: the track of the last address field read";
  }

  bool savedEnhance = true;
};

TEST_P(BootProtocol, BootSectorReadsTwoMoreSectorsThroughTheReader) {
  std::vector<uint8_t> sector1 = MessageSector("READ FROM SECTOR 1\r", 3);
  std::vector<uint8_t> sector2 = MessageSector("AND FROM SECTOR 2", 11);
  std::vector<uint8_t> disk(kDiskSize);
  std::copy(kBootSector.begin(), kBootSector.end(), disk.begin());
  std::copy(sector1.begin(), sector1.end(), disk.begin() + kFileSectorOfPhysical1 * kSectorSize);
  std::copy(sector2.begin(), sector2.end(), disk.begin() + kFileSectorOfPhysical2 * kSectorSize);
  std::string path = folder.Write("boot.dsk", disk);

  Start(GetParam().machine, path, false);
  ASSERT_TRUE(firmware::RunUntil([] { return firmware::ScreenShows("AND FROM SECTOR 2"); }, kBootLimitCycles))
      << firmware::ScreenText();
  EXPECT_EQ(firmware::ScreenRow(0).substr(0, 18), "READ FROM SECTOR 1");
  EXPECT_EQ(firmware::ScreenRow(1).substr(0, 17), "AND FROM SECTOR 2");
  EXPECT_EQ(Memory().image[0x0B00], 0x60) << "X at the first entry: the slot × 16";
  EXPECT_EQ(Memory().image[0x0B01], 0x60) << "$2B: the slot × 16";
  EXPECT_EQ(Memory().image[0x0B02], 0x5C) << "($3E): the sector reader";
  EXPECT_EQ(Memory().image[0x0B03], 0xC6) << "($3E): the sector reader";
  EXPECT_EQ(Memory().image[0x0B04], 0x60) << "X at the last entry";
  EXPECT_EQ(Memory().image[0x3D], 3) << "the next sector";
  EXPECT_EQ(DiskGetMarkSearchSteps() > 0, GetParam().enhanceDiskSpeed)
      << "the reader's seek loop has a shape the drive skips ahead for, with enhanced disk speed only";
  for (int i = 0; i < kSectorSize; ++i) {
    ASSERT_EQ(Memory().image[0x0800 + i], i < int(kBootSector.size()) ? kBootSector[i] : 0) << "byte " << i;
    ASSERT_EQ(Memory().image[0x0900 + i], sector1[i]) << "sector 1, byte " << i;
    ASSERT_EQ(Memory().image[0x0A00 + i], sector2[i]) << "sector 2, byte " << i;
  }
}

TEST_P(BootProtocol, GivesUpOnAMissingSector) {
  // The boot sector asks for sector 16, which no track has.
  std::vector<uint8_t> disk(kDiskSize);
  const std::vector<uint8_t> code = {
      0x01,              // 0800
      0xA9, 0x10,        // 0801: LDA #$10
      0x85, 0x3D,        // 0803: STA $3D
      0x6C, 0x3E, 0x00,  // 0805: JMP ($003E)
  };
  std::copy(code.begin(), code.end(), disk.begin());
  Start(GetParam().machine, folder.Write("missing.dsk", disk), false);
  EXPECT_TRUE(firmware::RunUntil(AtEmptyPrompt, kBootLimitCycles)) << firmware::ScreenText();
  EXPECT_TRUE(firmware::ScreenShows("NO DISK TO START IN SLOT 6, DRIVE 1")) << firmware::ScreenText();
  EXPECT_FALSE(DiskIsSpinning()) << "the motor was left on";
}

TEST_P(BootProtocol, LoaderStepsToTheNextTracksFromTheTrackTheReaderLastRead) {
  BootLoader(kNextTrackLoader);
}

TEST_P(BootProtocol, LoaderReadsTrack0InItsOwnOrderAndTheReaderKeepsToItsZeroPage) {
  BootLoader(kOwnOrderLoader);
  for (int address = 0; address < 0x100; ++address) {
    if (IsReaderZeroPage(address)) continue;
    EXPECT_EQ(Memory().image[0x0B00 + address], Memory().image[0x0A00 + address])
        << "the reader changed $" << std::hex << address;
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, BootProtocol,
                         ::testing::Values(BootCase{MACHINE_APPLE2E, true}, BootCase{MACHINE_APPLE2E, false},
                                           BootCase{MACHINE_APPLE2PLUS, true}, BootCase{MACHINE_APPLE2PLUS, false}),
                         [](const ::testing::TestParamInfo<BootCase>& info) {
                           return MachineName(info.param.machine) +
                                  (info.param.enhanceDiskSpeed ? "_EnhancedDisk" : "_RealDiskSpeed");
                         });

// ---- Programs that call the entry points --------------------------------------------------

constexpr uint16_t kProgramStart = 0x0800;

// A program file of the address/length kind: where it loads, how long it is, its bytes.
std::vector<uint8_t> ProgramFile(const std::vector<uint8_t>& code) {
  std::vector<uint8_t> file = {uint8_t(kProgramStart), uint8_t(kProgramStart >> 8), uint8_t(code.size()),
                               uint8_t(code.size() >> 8)};
  file.insert(file.end(), code.begin(), code.end());
  return file;
}

struct ProgramCase {
  const char* name;
  std::vector<uint8_t> code;
  std::vector<std::string> rows;  // from row 0 on
  int key = 0;                    // a key pressed once the program runs
};

// Where the tests put the host's joystick, on a range the paddles read as it stands.
constexpr uint32_t kStickX = 0xA4;
constexpr uint32_t kStickY = 0x10;
constexpr uint32_t kStickMaximum = 255;

void PrintTo(const ProgramCase& program, std::ostream* out) { *out << program.name; }

const ProgramCase kProgramCases[] = {
    {"ClearScreenCharOutAndPrintByte",
     Join(
         {
             0x20, 0x58, 0xFC,  // 0800: JSR $FC58   clear screen
             0xA2, 0x00,        // 0803: LDX #$00
             0xBD, 0x1B, 0x08,  // 0805: LDA $081B,X
             0xF0, 0x06,        // 0808: BEQ $0810
             0x20, 0xED, 0xFD,  // 080A: JSR $FDED   character out (keeps X)
             0xE8,              // 080D: INX
             0xD0, 0xF5,        // 080E: BNE $0805
             0xA9, 0x3C,        // 0810: LDA #$3C
             0x20, 0xDA, 0xFD,  // 0812: JSR $FDDA   print a byte
             0x20, 0x8E, 0xFD,  // 0815: JSR $FD8E   carriage return
             0x4C, 0x18, 0x08,  // 0818: JMP $0818
         },
         Ascii("VALUE=")),
     {"VALUE=3C", ""}},
    {"OutputScrolls",
     {
         0x20, 0x58, 0xFC,  // 0800: JSR $FC58
         0xA2, 0x00,        // 0803: LDX #$00
         0x8A,              // 0805: TXA
         0x20, 0xDA, 0xFD,  // 0806: JSR $FDDA   (keeps X)
         0x20, 0x8E, 0xFD,  // 0809: JSR $FD8E
         0xE8,              // 080C: INX
         0xE0, 0x1E,        // 080D: CPX #30
         0xD0, 0xF4,        // 080F: BNE $0805
         0x4C, 0x11, 0x08,  // 0811: JMP $0811
     },
     // 30 rows printed on 24: the first 7 scrolled away, the last row empty.
     {"07", "08", "09", "0A", "0B", "0C", "0D", "0E", "0F", "10", "11", "12", "13", "14", "15", "16", "17", "18",
      "19", "1A", "1B", "1C", "1D", ""}},
    {"ControlCharactersMoveTheCursor",
     Join(
         {
             0x20, 0x58, 0xFC,  // 0800: JSR $FC58
             0xA2, 0x00,        // 0803: LDX #$00
             0xBD, 0x13, 0x08,  // 0805: LDA $0813,X
             0xF0, 0x06,        // 0808: BEQ $0810
             0x20, 0xED, 0xFD,  // 080A: JSR $FDED
             0xE8,              // 080D: INX
             0xD0, 0xF5,        // 080E: BNE $0805
             0x4C, 0x10, 0x08,  // 0810: JMP $0810
         },
         // "ABC", back twice, "X", line feed, "Y": the line feed keeps the column.
         {0xC1, 0xC2, 0xC3, 0x88, 0x88, 0xD8, 0x8A, 0xD9, 0x00}),
     {"AXC", "  Y"}},
    {"ReadKeyAndPaddle",
     {
         0x20, 0x58, 0xFC,  // 0800: JSR $FC58
         0x20, 0x0C, 0xFD,  // 0803: JSR $FD0C   read a key
         0x20, 0xED, 0xFD,  // 0806: JSR $FDED
         0xA2, 0x00,        // 0809: LDX #$00
         0x20, 0x1E, 0xFB,  // 080B: JSR $FB1E   paddle 0
         0x98,              // 080E: TYA
         0x20, 0xDA, 0xFD,  // 080F: JSR $FDDA
         0x4C, 0x12, 0x08,  // 0812: JMP $0812
     },
     {"KA4"},  // the key, then kStickX
     'K'},
    {"CallsIntoRomWithoutCodeReturn",
     Join(
         {
             0x20, 0x58, 0xFC,  // 0800: JSR $FC58
             0x8D, 0x07, 0xC0,  // 0803: STA $C007   the //e's internal ROM at $C100-$C7FF
             0x20, 0x00, 0xC1,  // 0806: JSR $C100
             0x20, 0x00, 0xC3,  // 0809: JSR $C300
             0x20, 0x00, 0xC8,  // 080C: JSR $C800
             0x20, 0xFE, 0xCF,  // 080F: JSR $CFFE
             0x8D, 0x06, 0xC0,  // 0812: STA $C006   the slots' ROM again
             0x20, 0x00, 0xC2,  // 0815: JSR $C200   an empty slot
             0x20, 0x00, 0xF8,  // 0818: JSR $F800   an entry point the ROM lacks
             0xA2, 0x00,        // 081B: LDX #$00
             0xBD, 0x2B, 0x08,  // 081D: LDA $082B,X
             0xF0, 0x06,        // 0820: BEQ $0828
             0x20, 0xED, 0xFD,  // 0822: JSR $FDED
             0xE8,              // 0825: INX
             0xD0, 0xF5,        // 0826: BNE $081D
             0x4C, 0x28, 0x08,  // 0828: JMP $0828
         },
         Ascii("BACK")),
     {"BACK"}},
    {"BreakOpensTheMonitor",
     {
         0x20, 0x58, 0xFC,  // 0800: JSR $FC58
         0xEA,              // 0803: NOP
         0x00, 0x00,        // 0804: BRK
     },
     {"", "BRK AT 0804", "*"}},
};

class Program : public FirmwareTest, public ::testing::WithParamInterface<std::tuple<uint32_t, ProgramCase>> {
 protected:
  void SetUp() override {
    FirmwareTest::SetUp();
    HeadlessScriptJoystickRange(0, kStickMaximum, 0, kStickMaximum);
    HeadlessScriptJoystick(true, kStickX, kStickY, 0);
    JoystickType = JOYSTICK_PC;
    JoystickInitialize();
  }
};

TEST_P(Program, CallsTheEntryPoints) {
  const auto& [machine, program] = GetParam();
  Start(machine, folder.Write("program.prg", ProgramFile(program.code)), false);
  ASSERT_EQ(Cpu().registers.pc, kProgramStart) << "the program file was not loaded";
  firmware::Run(kRunCycles);
  if (program.key) {
    firmware::PressKey(program.key);
    firmware::Run(kRunCycles);
  }
  for (size_t row = 0; row < program.rows.size(); ++row) {
    const std::string& line = program.rows[row];
    EXPECT_EQ(firmware::ScreenRow(int(row)), line + std::string(firmware::kColumns - line.size(), ' '))
        << "row " << row << " of\n"
        << firmware::ScreenText();
  }
}

INSTANTIATE_TEST_SUITE_P(
    BothMachines, Program, ::testing::Combine(::testing::ValuesIn(kMachines), ::testing::ValuesIn(kProgramCases)),
    [](const ::testing::TestParamInfo<std::tuple<uint32_t, ProgramCase>>& info) {
      return MachineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

// ---- Interrupts ---------------------------------------------------------------------------

// The program points $03FE at its handler, writes auxiliary RAM on the //e (RAMWRT), loads A
// and waits with interrupts allowed. The handler finds A at $45 and writes it, and a count of
// its entries, to $0300-$0301 of main memory; then it takes A back from $45 and returns.
//   0800  A9 20     LDA #$20        0812  58        CLI
//   0802  8D FE 03  STA $03FE       0813  4C 13 08  JMP $0813
//   0805  A9 08     LDA #$08        ...
//   0807  8D FF 03  STA $03FF       0820  A5 45     LDA $45
//   080A  8D 05 C0  STA $C005       0822  8D 00 03  STA $0300
//   080D  A9 5A     LDA #$5A        0825  EE 01 03  INC $0301
//   080F  A2 00     LDX #$00        0828  A5 45     LDA $45
//   0811  EA        NOP             082A  40        RTI
const std::vector<uint8_t> kInterruptProgram = {
    0xA9, 0x20, 0x8D, 0xFE, 0x03, 0xA9, 0x08, 0x8D, 0xFF, 0x03, 0x8D, 0x05, 0xC0, 0xA9, 0x5A, 0xA2,
    0x00, 0xEA, 0x58, 0x4C, 0x13, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xA5, 0x45, 0x8D, 0x00, 0x03, 0xEE, 0x01, 0x03, 0xA5, 0x45, 0x40,
};
constexpr uint16_t kInterruptLoop = 0x0813;
constexpr uint32_t kInterruptCycles = 300;  // the line held for a few entries

class Interrupts : public FirmwareTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(Interrupts, AnIrqReachesTheProgramsHandlerWithASavedAt45) {
  Start(GetParam(), folder.Write("program.prg", ProgramFile(kInterruptProgram)), false);
  ASSERT_TRUE(firmware::RunToAddress(kInterruptLoop, kRunCycles));
  uint32_t writing = Memory().mode & MEMFLAG_RAMWRT;
  uint16_t sp = Cpu().registers.sp;
  CpuSetIrq(kCpuIrqTestSource, true);
  firmware::Run(kInterruptCycles);
  CpuSetIrq(kCpuIrqTestSource, false);
  firmware::Run(kInterruptCycles);
  EXPECT_EQ(*MemoryGetMainPointer(0x0300), 0x5A) << "A at $45, the handler's writes in main memory";
  EXPECT_GE(*MemoryGetMainPointer(0x0301), 1) << "entries";
  EXPECT_TRUE(Cpu().registers.pc >= kInterruptLoop && Cpu().registers.pc < kInterruptLoop + 3)
      << "back in the program at " << Cpu().registers.pc;
  EXPECT_EQ(Cpu().registers.a, 0x5A);
  EXPECT_EQ(Cpu().registers.sp, sp) << "the stack as before";
  EXPECT_EQ(Memory().mode & MEMFLAG_RAMWRT, writing) << "the program's memory choice back";
  EXPECT_EQ(writing != 0, GetParam() == MACHINE_APPLE2E);
}

// Without a handler ($03FF zero) an interrupt returns to the program at once, A as it was.
TEST_P(Interrupts, WithoutAHandlerAnIrqReturns) {
  std::vector<uint8_t> program = kInterruptProgram;
  program[0x06] = 0x00;  // LDA #$00 for $03FF
  Start(GetParam(), folder.Write("program.prg", ProgramFile(program)), false);
  ASSERT_TRUE(firmware::RunToAddress(kInterruptLoop, kRunCycles));
  uint8_t sp = uint8_t(Cpu().registers.sp);
  CpuSetIrq(kCpuIrqTestSource, true);
  firmware::Run(kInterruptCycles);
  CpuSetIrq(kCpuIrqTestSource, false);
  firmware::Run(kInterruptCycles);
  EXPECT_EQ(*MemoryGetMainPointer(0x0301), 0);
  EXPECT_EQ(Cpu().registers.a, 0x5A);
  EXPECT_EQ(uint8_t(Cpu().registers.sp), sp);
  EXPECT_TRUE(Cpu().registers.pc >= kInterruptLoop && Cpu().registers.pc < kInterruptLoop + 3);
}

INSTANTIATE_TEST_SUITE_P(BothMachines, Interrupts, ::testing::ValuesIn(kMachines),
                         [](const ::testing::TestParamInfo<uint32_t>& info) { return MachineName(info.param); });

// On the //e a program runs from the language card's RAM (a copy of $F000-$FFFF, the vectors
// with it, in main's card RAM and, with the auxiliary zero page, in the auxiliary one) with
// auxiliary RAM read and written, the 80-column store's page 2 and the slot ROMs of its case.
// Its handler at $0880 writes what it sees to main $0300-$0309 and turns the slot ROMs and the
// internal $C3 page on. After the return every switch is as it was and the program goes on with
// its registers and its stack.
//   0800  A9 80 8D FE 03  $03FE = $80   0860  (copied to $D000 of the card's RAM)
//   0805  A9 08 8D FF 03  $03FF = $08   D000  A2 A0 9A  LDX #$A0, TXS: the program's stack
//   080A  A9 C0 8D 00 01  $0100 = $C0   D003  8D 03 C0  STA $C003   RAMRD
//   080F  AD 81 C0 (x2)   ROM read,     D006  8D 05 C0  STA $C005   RAMWRT
//                         RAM written   D009  8D 01 C0  STA $C001   80STORE
//   0815  ($06) = $F000, Y = 0          D00C  8D 55 C0  STA $C055   page 2
//   081F  B1 06 91 06     copy a byte   D00F  A9 5A A2 77 A0 33   A, X, Y
//   0823  C8 D0 F9 E6 07 D0 F5          D015  58        CLI
//   082A  A2 1F BD 60 08 9D 00 D0 CA 10 F7   D016  4C 16 D0  JMP $D016
//         $0860-$087F to $D000
//   0835  AD 16 C0 30 06  both copies made: on to $0840 (main's only: JMP $0840)
//   083A  8D 09 C0        STA $C009     the auxiliary zero page, stack and card RAM
//   083D  4C 15 08        JMP $0815     the copies again
//   0840  AD 83 C0 (x2)   RAM read      (bank 1: $C089 and $C08B instead of $C081 and $C083)
//   0846  8D 07 C0 8D 0B C0   the internal ROM and slot 3's (or $C006 and $C00A: the slots')
//   084C  4C 00 D0        JMP $D000
//   0880  STX $0308, STY $0309, $45 to $0300, TSX, STX $0306 and LDX $0308, $C016 $C013 $C014
//         $C012 $C01C to $0301-$0305, STA $C006 and $C00A, INC $0307, LDA $45, RTI
struct AuxiliaryCase {
  const char* name;
  bool auxiliaryStack;
  bool bank1;
  bool internalRoms;
};
void PrintTo(const AuxiliaryCase& c, std::ostream* out) { *out << c.name; }

const AuxiliaryCase kAuxiliaryCases[] = {
    {"AuxiliaryStackBank2InternalRoms", true, false, true},
    {"MainStackBank1SlotRoms", false, true, false},
};

std::vector<uint8_t> AuxiliaryInterruptProgram(const AuxiliaryCase& c) {
  std::vector<uint8_t> code = {
      0xA9, 0x80, 0x8D, 0xFE, 0x03, 0xA9, 0x08, 0x8D, 0xFF, 0x03, 0xA9, 0xC0, 0x8D, 0x00, 0x01,
      0xAD, 0x81, 0xC0, 0xAD, 0x81, 0xC0, 0xA9, 0x00, 0x85, 0x06, 0xA9, 0xF0, 0x85, 0x07, 0xA0, 0x00,
      0xB1, 0x06, 0x91, 0x06, 0xC8, 0xD0, 0xF9, 0xE6, 0x07, 0xD0, 0xF5,
      0xA2, 0x1F, 0xBD, 0x60, 0x08, 0x9D, 0x00, 0xD0, 0xCA, 0x10, 0xF7,
      0xAD, 0x16, 0xC0, 0x30, 0x06, 0x8D, 0x09, 0xC0, 0x4C, 0x15, 0x08,
      0xAD, 0x83, 0xC0, 0xAD, 0x83, 0xC0, 0x8D, 0x07, 0xC0, 0x8D, 0x0B, 0xC0, 0x4C, 0x00, 0xD0,
  };
  if (!c.auxiliaryStack) code[0x35] = 0x4C, code[0x36] = 0x40, code[0x37] = 0x08;
  if (c.bank1) code[0x10] = code[0x13] = 0x89, code[0x41] = code[0x44] = 0x8B;
  if (!c.internalRoms) code[0x47] = 0x06, code[0x4A] = 0x0A;
  const std::vector<uint8_t> inCard = {
      0xA2, 0xA0, 0x9A, 0x8D, 0x03, 0xC0, 0x8D, 0x05, 0xC0, 0x8D, 0x01, 0xC0, 0x8D, 0x55, 0xC0,
      0xA9, 0x5A, 0xA2, 0x77, 0xA0, 0x33, 0x58, 0x4C, 0x16, 0xD0,
  };
  const std::vector<uint8_t> handler = {
      0x8E, 0x08, 0x03, 0x8C, 0x09, 0x03, 0xA5, 0x45, 0x8D, 0x00, 0x03, 0xBA, 0x8E, 0x06, 0x03,
      0xAE, 0x08, 0x03, 0xAD, 0x16, 0xC0, 0x8D, 0x01, 0x03, 0xAD, 0x13, 0xC0, 0x8D, 0x02, 0x03,
      0xAD, 0x14, 0xC0, 0x8D, 0x03, 0x03, 0xAD, 0x12, 0xC0, 0x8D, 0x04, 0x03, 0xAD, 0x1C, 0xC0,
      0x8D, 0x05, 0x03, 0x8D, 0x06, 0xC0, 0x8D, 0x0A, 0xC0, 0xEE, 0x07, 0x03, 0xA5, 0x45, 0x40,
  };
  code.resize(0x60, 0x00);
  code.insert(code.end(), inCard.begin(), inCard.end());
  code.resize(0x80, 0x00);
  code.insert(code.end(), handler.begin(), handler.end());
  return code;
}
constexpr uint16_t kCardLoop = 0xD016;
constexpr uint16_t kMainStackSave = 0x0100;
constexpr uint16_t kAuxStackSave = 0x0101;
constexpr uint8_t kMainStackPointer = 0xC0;
constexpr uint8_t kProgramStackPointer = 0xA0;
constexpr uint8_t kInterruptPushes = 3;  // the processor's: the address and the status
constexpr uint8_t kFirmwareRoom = 0x20;  // what the firmware may push around the handler

class AuxiliaryInterrupts : public FirmwareTest,
                            public ::testing::WithParamInterface<std::tuple<AuxiliaryCase, uint32_t>> {};

TEST_P(AuxiliaryInterrupts, TheHandlerFindsMainMemoryAndTheReturnPutsEverySwitchBack) {
  const auto& [c, timingModel] = GetParam();
  timing = timingModel;
  Start(MACHINE_APPLE2E, folder.Write("program.prg", ProgramFile(AuxiliaryInterruptProgram(c))), false);
  ASSERT_TRUE(firmware::RunToAddress(kCardLoop, kRunCycles)) << TestHex(Cpu().registers.pc);
  uint32_t mode = Memory().mode;
  uint32_t switchesOn = MEMFLAG_RAMRD | MEMFLAG_RAMWRT | MEMFLAG_LCREAD | MEMFLAG_80STORE | MEMFLAG_PAGE2 |
                        (c.auxiliaryStack ? uint32_t(MEMFLAG_ALTZP) : 0) | (c.bank1 ? 0 : uint32_t(MEMFLAG_LCBANK2)) |
                        (c.internalRoms ? MEMFLAG_SLOTC3ROM : MEMFLAG_SLOTCXROM);
  ASSERT_EQ(TestHex(mode & (switchesOn | MEMFLAG_ALTZP | MEMFLAG_LCBANK2 | MEMFLAG_SLOTC3ROM | MEMFLAG_SLOTCXROM)),
            TestHex(switchesOn));
  CpuSetIrq(kCpuIrqTestSource, true);
  firmware::Run(kInterruptCycles);
  CpuSetIrq(kCpuIrqTestSource, false);
  firmware::Run(kInterruptCycles);
  auto main = [](uint16_t address) { return TestHex(*MemoryGetMainPointer(address)); };
  EXPECT_GE(*MemoryGetMainPointer(0x0307), 1) << "entries";
  EXPECT_EQ(main(0x0300), TestHex(0x5A)) << "A at $45 of the main zero page";
  EXPECT_EQ(main(0x0308), TestHex(0x77)) << "the handler's X";
  EXPECT_EQ(main(0x0309), TestHex(0x33)) << "the handler's Y";
  const char* const seen[] = {"the auxiliary zero page", "auxiliary RAM read", "auxiliary RAM written",
                              "the card's RAM read", "page 2"};
  for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(*MemoryGetMainPointer(uint16_t(0x0301 + i)) & 0x80, 0) << seen[i] << " in the handler";
  uint8_t handlerStack = *MemoryGetMainPointer(0x0306);
  uint8_t mainStack = c.auxiliaryStack ? kMainStackPointer : kProgramStackPointer;
  EXPECT_TRUE(handlerStack < mainStack && handlerStack > mainStack - kFirmwareRoom)
      << "the handler runs on main's stack below " << TestHex(mainStack) << ", at " << TestHex(handlerStack);
  if (c.auxiliaryStack) {
    uint8_t auxStack = *MemoryGetAuxPointer(kAuxStackSave);
    EXPECT_TRUE(auxStack <= kProgramStackPointer - kInterruptPushes && auxStack > kProgramStackPointer - kFirmwareRoom)
        << "the auxiliary stack pointer at $0101 of the auxiliary stack page, below the processor's bytes: "
        << TestHex(auxStack);
  }
  EXPECT_EQ(main(kMainStackSave), TestHex(kMainStackPointer)) << "main's stack as it was";
  EXPECT_EQ(TestHex(Memory().mode), TestHex(mode)) << "every switch back";
  EXPECT_TRUE(Cpu().registers.pc >= kCardLoop && Cpu().registers.pc < kCardLoop + 3)
      << "back in the program at " << TestHex(Cpu().registers.pc);
  EXPECT_EQ(TestHex(Cpu().registers.a), TestHex(0x5A));
  EXPECT_EQ(TestHex(Cpu().registers.x), TestHex(0x77));
  EXPECT_EQ(TestHex(Cpu().registers.y), TestHex(0x33));
  EXPECT_EQ(TestHex(Cpu().registers.sp), TestHex(0x0100 + kProgramStackPointer)) << "the program's own stack";
}

INSTANTIATE_TEST_SUITE_P(Cases, AuxiliaryInterrupts,
                         ::testing::Combine(::testing::ValuesIn(kAuxiliaryCases),
                                            ::testing::Values(CPU_TIMING_SPECIFIED, CPU_TIMING_EXACT)),
                         [](const ::testing::TestParamInfo<std::tuple<AuxiliaryCase, uint32_t>>& info) {
                           bool exact = std::get<1>(info.param) == CPU_TIMING_EXACT;
                           return std::string(std::get<0>(info.param).name) + (exact ? "_Exact" : "_AsSpecified");
                         });

// ---- Reset --------------------------------------------------------------------------------

// A program that turns display (and on the //e memory) switches on, then jumps to the reset
// entry: the reset must turn them off again before it starts the disk.
struct SwitchesCase {
  uint32_t machine;
  std::vector<uint8_t> code;
};

void PrintTo(const SwitchesCase& c, std::ostream* out) { *out << MachineName(c.machine); }

const std::vector<uint8_t> kGraphicsOn = {
    0xAD, 0x50, 0xC0,  // LDA $C050   graphics
    0xAD, 0x53, 0xC0,  // LDA $C053   mixed
    0xAD, 0x55, 0xC0,  // LDA $C055   page 2
    0xAD, 0x57, 0xC0,  // LDA $C057   hi-res
};
const std::vector<uint8_t> k2eSwitchesOn = {
    0xAD, 0x5E, 0xC0,  // LDA $C05E   double hi-res
    0x8D, 0x0D, 0xC0,  // STA $C00D   80 columns
    0x8D, 0x0F, 0xC0,  // STA $C00F   the alternate character set
    0x8D, 0x07, 0xC0,  // STA $C007   the internal ROM at $C100-$C7FF, over the boot ROM
    0x8D, 0x0B, 0xC0,  // STA $C00B   slot 3's ROM
    0x8D, 0x09, 0xC0,  // STA $C009   auxiliary zero page and stack
    0x8D, 0x01, 0xC0,  // STA $C001   80STORE
};
const std::vector<uint8_t> kJumpToReset = {0x4C, 0x62, 0xFA};  // JMP $FA62

class ResetSwitches : public FirmwareTest, public ::testing::WithParamInterface<SwitchesCase> {};

TEST_P(ResetSwitches, AreTurnedOffBeforeTheDiskStarts) {
  Start(GetParam().machine, folder.Write("program.prg", ProgramFile(GetParam().code)), false);
  ASSERT_TRUE(firmware::RunUntil(AtEmptyPrompt, kBootLimitCycles)) << firmware::ScreenText();
  EXPECT_EQ(Video().mode, uint32_t(VF_TEXT));
  EXPECT_EQ(Video().altCharsetOffset, 0u);
  EXPECT_EQ(Memory().mode, kMemoryModePowerOn);
}

INSTANTIATE_TEST_SUITE_P(BothMachines, ResetSwitches,
                         ::testing::Values(SwitchesCase{MACHINE_APPLE2E, Join(Join(kGraphicsOn, k2eSwitchesOn), kJumpToReset)},
                                           SwitchesCase{MACHINE_APPLE2PLUS, Join(kGraphicsOn, kJumpToReset)}),
                         [](const ::testing::TestParamInfo<SwitchesCase>& info) { return MachineName(info.param.machine); });

// A program that sets the reset vector to $0900 (which prints "R" and stops) and waits.
const std::vector<uint8_t> kResetProgram = [] {
  std::vector<uint8_t> code = {
      0xA9, 0x00,        // 0800: LDA #$00
      0x8D, 0xF2, 0x03,  // 0802: STA $03F2
      0xA9, 0x09,        // 0805: LDA #$09
      0x8D, 0xF3, 0x03,  // 0807: STA $03F3
      0x49, 0xA5,        // 080A: EOR #$A5
      0x8D, 0xF4, 0x03,  // 080C: STA $03F4
      0x4C, 0x0F, 0x08,  // 080F: JMP $080F
  };
  code.resize(0x100);
  const std::vector<uint8_t> handler = {
      0xA9, 0xD2,        // 0900: LDA #'R'
      0x20, 0xED, 0xFD,  // 0902: JSR $FDED
      0x4C, 0x05, 0x09,  // 0905: JMP $0905
  };
  code.insert(code.end(), handler.begin(), handler.end());
  return code;
}();

void PressReset() {
  InputKeyHeld(VK_CONTROL, true);
  KeyboardKeyDown(VK_F12);
  InputKeyHeld(VK_CONTROL, false);
}

class Reset : public FirmwareTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(Reset, GoesToTheProgramsResetVector) {
  Start(GetParam(), folder.Write("program.prg", ProgramFile(kResetProgram)), false);
  firmware::Run(kRunCycles);
  PressReset();
  firmware::Run(kRunCycles);
  EXPECT_EQ(firmware::ScreenRow(0).substr(0, 1), "R") << firmware::ScreenText();
}

TEST_P(Reset, WithoutAVectorStartsTheDiskAgain) {
  Start(GetParam());
  ASSERT_TRUE(firmware::RunUntil(AtEmptyPrompt, kBootLimitCycles));
  firmware::Type("1000: 11\n");
  PressReset();
  EXPECT_TRUE(firmware::RunUntil([] { return !firmware::ScreenShows("1000: 11"); }, kRunCycles))
      << "the screen was not cleared";
  EXPECT_TRUE(firmware::RunUntil(AtEmptyPrompt, kBootLimitCycles)) << firmware::ScreenText();
  EXPECT_EQ(Memory().image[0x1000], 0x11) << "a reset keeps memory";
}

INSTANTIATE_TEST_SUITE_P(BothMachines, Reset, ::testing::ValuesIn(kMachines),
                         [](const ::testing::TestParamInfo<uint32_t>& info) { return MachineName(info.param); });

// ---- Programs that need the machine's BASIC ----------------------------------------------

const std::vector<std::string> kNeedsBasicRows = {
    "VINTRA FREE FIRMWARE",
    "THIS PROGRAM NEEDS THE MACHINE'S OWN",
    "FIRMWARE (ITS BASIC). PUT ITS ROM FILES",
    "APPLE2E.ROM AND APPLE2.ROM IN VINTRA'S",
    "FOLDER: SEE \"DATA FILES\" IN THE README.",
    "*",
};

// What a program may leave behind before it goes into the BASIC: a small window, inverse, and
// the output hook on a routine of its own (an RTS, which would swallow every character).
const std::vector<uint8_t> kScreenStateOfItsOwn = {
    0xA9, 0x0A,        // LDA #$0A
    0x85, 0x20,        // STA $20     the window from column 10,
    0x85, 0x21,        // STA $21       10 wide,
    0x85, 0x22,        // STA $22       rows 10
    0xA9, 0x0C,        // LDA #$0C
    0x85, 0x23,        // STA $23       and 11
    0xA9, 0x3F,        // LDA #$3F
    0x85, 0x32,        // STA $32     inverse
    0xA9, 0x60,        // LDA #$60
    0x8D, 0x00, 0x03,  // STA $0300   RTS
    0xA9, 0x00,        // LDA #$00
    0x85, 0x36,        // STA $36     the output hook at $0300
    0xA9, 0x03,        // LDA #$03
    0x85, 0x37,        // STA $37
};

struct BasicEntryCase {
  const char* name;
  std::vector<uint8_t> entry;
};

void PrintTo(const BasicEntryCase& c, std::ostream* out) { *out << c.name; }

const BasicEntryCase kBasicEntryCases[] = {
    {"ColdStart", {0x4C, 0x00, 0xE0}},             // JMP $E000
    {"WarmStart", {0x4C, 0x03, 0xE0}},             // JMP $E003
    {"CallIntoTheArea", {0x20, 0x23, 0xD1}},       // JSR $D123
    {"FirstByteOfTheArea", {0x4C, 0x00, 0xD0}},    // JMP $D000
    {"LastByteOfTheArea", {0x4C, 0xFF, 0xF7}},     // JMP $F7FF, just below the monitor's entry points
};

class NeedsBasic : public FirmwareTest, public ::testing::WithParamInterface<std::tuple<uint32_t, BasicEntryCase>> {};

TEST_P(NeedsBasic, SaysSoOnATextScreenAndOpensTheMonitor) {
  const auto& [machine, entry] = GetParam();
  std::vector<uint8_t> state = machine == MACHINE_APPLE2E ? Join(kGraphicsOn, k2eSwitchesOn) : kGraphicsOn;
  Start(machine, folder.Write("program.prg", ProgramFile(Join(Join(kScreenStateOfItsOwn, state), entry.entry))), false);
  ASSERT_TRUE(firmware::RunUntil(AtEmptyPrompt, kBootLimitCycles)) << firmware::ScreenText();
  for (size_t row = 0; row < kNeedsBasicRows.size(); ++row) {
    const std::string& line = kNeedsBasicRows[row];
    EXPECT_EQ(firmware::ScreenRow(int(row)), line + std::string(firmware::kColumns - line.size(), ' '))
        << "row " << row << " of\n"
        << firmware::ScreenText();
  }
  EXPECT_EQ(Video().mode, uint32_t(VF_TEXT));
  EXPECT_EQ(Video().altCharsetOffset, 0u);
  EXPECT_EQ(Memory().mode, kMemoryModePowerOn);
  EXPECT_EQ(Memory().image[0x20], 0) << "the window's left edge";
  EXPECT_EQ(Memory().image[0x21], firmware::kColumns) << "the window's width";
  EXPECT_EQ(Memory().image[0x22], 0) << "the window's top";
  EXPECT_EQ(Memory().image[0x23], firmware::kRows) << "the window's bottom";
}

INSTANTIATE_TEST_SUITE_P(
    BothMachines, NeedsBasic, ::testing::Combine(::testing::ValuesIn(kMachines), ::testing::ValuesIn(kBasicEntryCases)),
    [](const ::testing::TestParamInfo<std::tuple<uint32_t, BasicEntryCase>>& info) {
      return MachineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
