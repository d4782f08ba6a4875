// The 13-sector boot ROM laid over slot 6, on both machines: a ".d13" disk of the tests' own
// boots into its boot sector at $0301 with the whole sector decoded into page 3, from track 0
// wherever the head was; other sectors and a data field that fails its checksum are passed
// over; a disk of 16 sectors a track does not boot. And the loader that gives a slot card the
// page.
#include <cstdio>
#include <string>
#include <vector>

#include "disk/boot_rom.h"
#include "disk/nibble.h"
#include "machine/setup.h"
#include "shell/pacing.h"
#include "tests/firmware/firmware_fixture.h"
#include "tests/support/sectors13.h"

namespace {

using sectors13::Bytes;

constexpr size_t kSlot6Offset = 0x0600;  // of $C600 in the ROM file
constexpr uint16_t kBootPage = 0x0300;
constexpr uint16_t kBootEntry = 0x0301;
constexpr uint16_t kSlotShown = 0x0280;  // where the boot sector stores X
constexpr uint16_t kMarkShown = 0x0281;
constexpr uint16_t kLoop = 0x0309;
constexpr uint8_t kSlot16 = 0x60;
constexpr uint8_t kGoodMark = 0x5A;
constexpr uint8_t kBadMark = 0xA5;
constexpr uint32_t kBootLimit = 3000000;  // the head's way out and a few turns
constexpr size_t kImage13Size = 35 * 13 * 256;
constexpr size_t kNibbleTrackSize = 6656;
constexpr size_t kNibbleImageSize = 35 * kNibbleTrackSize;

// A boot sector that stores X and `mark` and loops; the rest of the page holds every byte value.
Bytes BootSector(uint8_t mark) {
  Bytes sector(256);
  for (size_t k = 0; k < sector.size(); ++k) sector[k] = uint8_t(k * 7 + 3);
  const Bytes code = {0x8E, 0x80, 0x02,  // STX $0280
                      0xA9, mark,        // LDA #mark
                      0x8D, 0x81, 0x02,  // STA $0281
                      0x4C, 0x09, 0x03};  // JMP $0309
  std::copy(code.begin(), code.end(), sector.begin() + 1);
  return sector;
}

Bytes PageAt(uint16_t address) { return Bytes(Memory().image + address, Memory().image + address + 256); }

// A machine, and "Enhance Disk Speed" on or off: off, the disk turns at its own pace and each
// track is turned from its start, so that the reader waits for sector 0 to come by.
struct Setup {
  uint32_t machine;
  bool enhanced;
};

class Disk13Boot : public FirmwareTest, public ::testing::WithParamInterface<Setup> {
 protected:
  void TearDown() override {
    FirmwareTest::TearDown();
    EnhanceDiskSpeed = savedEnhanced;
  }

  // The built page, through the loader a slot card uses, over slot 6 of both ROM files.
  void UseDisk13Rom() {
    folder.Write(kDiskBootRom13Name, firmware::ReadFile(firmware::BinPath(kDiskBootRom13Name)));
    ProgramDirectory = folder.Path();
    Bytes page(kDiskBootRomSize);
    ASSERT_TRUE(DiskLoadBootRom13(page.data())) << DiskBootRom13ErrorText();
    romPatches = {{kSlot6Offset, page}};
  }

  void Boot(const std::string& disk) {
    UseDisk13Rom();
    Start(GetParam().machine, disk, false);
    EnhanceDiskSpeed = GetParam().enhanced;
  }

  bool savedEnhanced = EnhanceDiskSpeed;

  void ExpectBooted(uint8_t mark, const Bytes& sector) {
    ASSERT_TRUE(firmware::RunToAddress(kLoop, kBootLimit)) << "the boot sector never ran; pc " << Cpu().registers.pc;
    EXPECT_EQ(Memory().image[kSlotShown], kSlot16);
    EXPECT_EQ(Memory().image[kMarkShown], mark);
    EXPECT_EQ(PageAt(kBootPage), sector);
  }
};

TEST_P(Disk13Boot, DiskOfThirteenSectorsBootsAt0301) {
  Bytes image(kImage13Size, 0);
  Bytes sector = BootSector(kGoodMark);
  std::copy(sector.begin(), sector.end(), image.begin());
  Boot(folder.Write("game.d13", image));
  ExpectBooted(kGoodMark, sector);
}

// The head starts on track 20, whose sector 0 holds another boot sector: the ROM must step
// back to track 0 before it reads.
TEST_P(Disk13Boot, HeadIsBroughtBackToTrack0) {
  constexpr int kStartTrack = 20;
  Bytes image(kImage13Size, 0);
  Bytes sector = BootSector(kGoodMark), elsewhere = BootSector(kBadMark);
  std::copy(sector.begin(), sector.end(), image.begin());
  std::copy(elsewhere.begin(), elsewhere.end(), image.begin() + kStartTrack * 13 * 256);
  Boot(folder.Write("game.d13", image));
  DiskDriveState& drive = Disk().drives[0];
  drive.halfTrack = 2 * kStartTrack;
  drive.track = kStartTrack;
  drive.trackLoaded = false;
  ExpectBooted(kGoodMark, sector);
  EXPECT_EQ(drive.halfTrack, 0);
}

// Track 0 of a nibble image: sector 5, then sector 0 with a checksum that fails, then sector 0
// again, whole. Only the last is the boot sector.
TEST_P(Disk13Boot, OnlySector0WithAGoodChecksumIsTaken) {
  Bytes track;
  auto appendSector = [&track](int sector, Bytes data) {
    sectors13::AppendSync(track, 64);
    sectors13::Append(track, sectors13::AddressField(0, sector));
    sectors13::AppendSync(track, 6);
    sectors13::Append(track, data);
  };
  appendSector(5, sectors13::DataField(BootSector(kBadMark)));
  Bytes bad = sectors13::DataField(BootSector(kBadMark));
  constexpr size_t kChecksumAt = 3 + kDataFieldSize13 - 1;
  bad[kChecksumAt] = bad[kChecksumAt] == 0xFF ? 0xFE : 0xFF;
  appendSector(0, bad);
  appendSector(0, sectors13::DataField(BootSector(kGoodMark)));
  track.resize(kNibbleTrackSize, 0xFF);
  Bytes image(kNibbleImageSize, 0xFF);
  std::copy(track.begin(), track.end(), image.begin());
  Boot(folder.Write("game.nib", image));
  ExpectBooted(kGoodMark, BootSector(kGoodMark));
}

// The demo disk has 16 sectors a track: no D5 AA B5 comes by, and the ROM keeps looking.
TEST_P(Disk13Boot, DiskOfSixteenSectorsDoesNotBoot) {
  Boot(folder.Write("MASTER.DSK", firmware::ReadFile(firmware::BinPath("MASTER.DSK"))));
  EXPECT_FALSE(firmware::RunToAddress(kBootEntry, kBootLimit));
  uint16_t pc = Cpu().registers.pc;
  EXPECT_EQ(pc >> 8, 0xC6) << "pc " << pc;
  EXPECT_TRUE(DiskIsSpinning());
}

INSTANTIATE_TEST_SUITE_P(Disk13, Disk13Boot,
                         ::testing::Values(Setup{MACHINE_APPLE2E, true}, Setup{MACHINE_APPLE2E, false},
                                           Setup{MACHINE_APPLE2PLUS, true}, Setup{MACHINE_APPLE2PLUS, false}),
                         [](const ::testing::TestParamInfo<Setup>& info) {
                           return std::string(info.param.machine == MACHINE_APPLE2E ? "2e" : "2plus") +
                                  (info.param.enhanced ? "_enhanced" : "_at_the_disks_pace");
                         });

// The "Disk II ROM" setting at the machine's start: 13 shows DISK13.ROM at $C600 and a .d13
// disk boots through it; 16, or 13 without the file (which is told), shows the ROM file's page.
struct RomChoice {
  const char* setting;  // the user.ini line, or empty for none
  bool fileThere;
  bool shows13;
};

class Disk13Setting : public FirmwareTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void StartWith(const RomChoice& choice, const std::string& disk) {
    if (choice.fileThere) folder.Write(kDiskBootRom13Name, Built());
    std::string settings = "[Configuration]\n" + std::string(choice.setting) + "\n";
    if (*choice.setting) folder.Write("user.ini", Bytes(settings.begin(), settings.end()));
    HeadlessClearMessageBoxes();
    Start(GetParam(), disk, false);
  }
  static Bytes Built() { return firmware::ReadFile(firmware::BinPath(kDiskBootRom13Name)); }
  bool savedEnhanced = EnhanceDiskSpeed;
};

TEST_P(Disk13Setting, ChoosesThePageOfSlot6) {
  const RomChoice choices[] = {
      {"Disk II ROM=13", true, true},
      {"Disk II ROM=16", true, false},
      {"", true, false},
      {"Disk II ROM=14", true, false},
      {"Disk II ROM=13", false, false},
  };
  Bytes image(kImage13Size, 0);
  Bytes sector = BootSector(kGoodMark);
  std::copy(sector.begin(), sector.end(), image.begin());
  std::string disk = folder.Write("game.d13", image);
  for (const RomChoice& choice : choices) {
    SCOPED_TRACE(std::string(choice.setting) + (choice.fileThere ? "" : ", no DISK13.ROM"));
    StartWith(choice, disk);
    EXPECT_EQ(DiskRomSectors, choice.shows13 ? kDiskRom13 : kDiskRom16);
    EXPECT_EQ(PageAt(0xC600) == Built(), choice.shows13);
    bool told = choice.setting == std::string("Disk II ROM=13") && !choice.fileThere;
    std::vector<std::string> boxes;
    for (const auto& box : HeadlessGetMessageBoxes()) boxes.push_back(box.text);
    EXPECT_EQ(boxes, told ? std::vector<std::string>{DiskBootRom13ErrorText()} : std::vector<std::string>{});
    if (choice.shows13) {
      EnhanceDiskSpeed = true;
      ASSERT_TRUE(firmware::RunToAddress(kLoop, kBootLimit)) << "the boot sector never ran; pc " << Cpu().registers.pc;
      EXPECT_EQ(PageAt(kBootPage), sector);
    }
    ShellStopSubsystems();
    started = false;
    EnhanceDiskSpeed = savedEnhanced;
    std::remove((folder.Path() + kDiskBootRom13Name).c_str());
    std::remove((folder.Path() + "user.ini").c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Disk13, Disk13Setting, ::testing::Values(MACHINE_APPLE2E, MACHINE_APPLE2PLUS),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return std::string(info.param == MACHINE_APPLE2E ? "2e" : "2plus");
                         });

// The loader takes only a file of one page, and leaves the page alone otherwise.
TEST(Disk13Rom, LoaderTakesOnlyAFileOfOnePage) {
  TestFolder folder;
  ProgramDirectory = folder.Path();
  Bytes page(kDiskBootRomSize, 0xEE);
  EXPECT_FALSE(DiskLoadBootRom13(page.data()));
  for (size_t size : {kDiskBootRomSize - 1, kDiskBootRomSize + 1}) {
    folder.Write(kDiskBootRom13Name, Bytes(size, 0x11));
    EXPECT_FALSE(DiskLoadBootRom13(page.data())) << size;
  }
  EXPECT_EQ(page, Bytes(kDiskBootRomSize, 0xEE));
  EXPECT_NE(DiskBootRom13ErrorText().find("13-sector Disk II ROM"), std::string::npos);
  Bytes built = firmware::ReadFile(firmware::BinPath(kDiskBootRom13Name));
  ASSERT_EQ(built.size(), kDiskBootRomSize);
  EXPECT_EQ(built[0xFF], 0xFF) << "the page says 13 sectors a track";
  folder.Write(kDiskBootRom13Name, built);
  EXPECT_TRUE(DiskLoadBootRom13(page.data()));
  EXPECT_EQ(page, built);
}

}  // namespace
