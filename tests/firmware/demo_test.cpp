// The demo disk, booted with the built firmware on both machines: the menu, every part's screen
// against its golden picture in tests/fixtures/firmware, Escape back to the menu, and the disk
// test, which must change exactly the sector it says it writes. The same boot and screens on a
// boot ROM of the tests' own that keeps only the usual boot protocol, and a walk through the
// demo's code for every way it goes into the firmware. To look at the pictures or
// renew them after a deliberate change:
//   VINTRA_WRITE_GOLDEN=1 build/tests/test_firmware --gtest_filter='*Demo*'
// writes them into tests/fixtures/firmware instead of comparing; look at each before keeping it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "debugger/disassembler.h"
#include "devices/speaker.h"
#include "host/audio.h"
#include "disk/woz.h"
#include "host/headless/headless.h"
#include "machine/input.h"
#include "machine/machine.h"
#include "shell/pacing.h"
#include "tests/firmware/firmware_fixture.h"

namespace {

constexpr uint32_t kSettleLimit = 40000000;  // the disk test and the tune take a few million
constexpr uint32_t kSettleChunk = 20000;
constexpr int kQuietChunks = 10;             // a screen that keeps still this long is finished

constexpr uint32_t kIIe = MACHINE_APPLE2E;
constexpr uint32_t kIIPlus = MACHINE_APPLE2PLUS;

constexpr uint16_t kBootEntry = 0x0801;  // where the boot ROM enters the boot sector

constexpr size_t kTrackSize = 16 * 256;
constexpr size_t kTestTrack = 34;
// The disk test writes physical sector 1, which a DOS-order image keeps as its sector 7.
constexpr size_t kTestSectorOffset = kTestTrack * kTrackSize + 7 * 256;

const char* MachineName(uint32_t machine) { return machine == kIIe ? "2e" : "2plus"; }

// Both banks of text page 1 and hi-res page 1: what every screen of the demo is drawn in.
std::vector<uint8_t> VideoMemory() {
  std::vector<uint8_t> bytes;
  for (auto [first, end] : {std::pair{0x0400, 0x0800}, std::pair{0x2000, 0x4000}}) {
    for (int address = first; address < end; ++address) {
      bytes.push_back(*MemoryGetMainPointer(uint16_t(address)));
      bytes.push_back(*MemoryGetAuxPointer(uint16_t(address)));
    }
  }
  return bytes;
}

// The menu as it should read; the //e-only parts say so on the ][+.
std::vector<std::string> MenuRows(uint32_t machine) {
  std::string needs = machine == kIIe ? "" : "  (NEEDS A //E)";
  return {
      "       VINTRA DEMONSTRATION DISK        ",
      "",
      " EACH KEY SHOWS ONE PART OF THE MACHINE:",
      "",
      "   1  40-COLUMN TEXT AND CHARACTER SETS",
      "   2  80-COLUMN TEXT" + needs,
      "   3  LO-RES COLOUR BARS",
      "   4  HI-RES COLOURS AND LINES",
      "   5  DOUBLE HI-RES" + needs,
      "   6  MIXED GRAPHICS AND TEXT",
      "   7  A SHORT TUNE",
      "   8  PADDLES AND BUTTONS",
      "   9  KEYBOARD",
      "   0  DISK TEST (WRITES TRACK 34)",
      "",
      "",
      " THE DISK TEST WRITES ONE SECTOR OF",
      " TRACK 34, WHICH NOTHING ELSE ON THIS",
      " DISK USES.",
      "",
      "",
      " PRESS A KEY:",
      "",
      "   ESCAPE RETURNS HERE FROM EACH PART   ",
  };
}

std::string TrimRight(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The host's joystick at (x, y) of 0-255 on each axis, with `buttons` (bit n: button n) held.
void ScriptJoystick(uint32_t x, uint32_t y, uint32_t buttons) {
  constexpr uint32_t kAxisMaximum = 65535;
  HeadlessScriptJoystickRange(0, kAxisMaximum, 0, kAxisMaximum);
  HeadlessScriptJoystick(true, x << 8, y << 8, buttons);
  ASSERT_TRUE(JoystickSetType(JOYSTICK_PC));
  HeadlessAdvanceClock(1000);  // the joystick is read again only after a while of the host's clock
}

class DemoTest : public FirmwareTest {
 protected:
  // Boots the demo disk (a copy of the built one unless `disk` names another) to its menu.
  void Boot(uint32_t machine, const std::string& disk = "") {
    StartDisk(machine, disk);
    ReachMenu();
  }

  // Starts the machine with the disk in drive 1, before the firmware has run.
  void StartDisk(uint32_t machine, const std::string& disk = "") {
    this->machine = machine;
    if (disk.empty())
      Start(machine, firmware::BinPath("MASTER.DSK"));
    else
      Start(machine, disk, false);
    ScriptJoystick(127, 127, 0);  // at rest, whatever an earlier test left
  }

  void ReachMenu() {
    ASSERT_TRUE(Settle()) << "the demo never came to wait for a key";
    ExpectMenu();
  }

  // Runs until the program polls the keyboard and the screen has kept still for a while.
  static bool Settle() {
    std::vector<uint8_t> before = VideoMemory();
    int quiet = 0;
    for (uint32_t run = 0; run < kSettleLimit && quiet < kQuietChunks; run += kSettleChunk) {
      KeyboardGetPollCount();
      firmware::Run(kSettleChunk);
      bool polled = KeyboardGetPollCount() != 0;
      std::vector<uint8_t> after = VideoMemory();
      quiet = polled && after == before ? quiet + 1 : 0;
      before = std::move(after);
    }
    return quiet == kQuietChunks;
  }

  void Press(int keyCode, bool shift = false) {
    firmware::PressKey(keyCode, shift);
    ASSERT_TRUE(Settle()) << "no still screen after key " << keyCode;
  }

  void ExpectMenu() {
    std::vector<std::string> rows = MenuRows(machine);
    for (int row = 0; row < firmware::kRows; ++row)
      EXPECT_EQ(TrimRight(firmware::ScreenRow(row)), TrimRight(rows[row])) << "menu row " << row;
  }

  // Lays the tests' own boot ROM (tests/firmware/bare_boot.s) over our slot 6 ROM, and its
  // second part into the empty BASIC area at $D000.
  void UseBareBootRom() {
    constexpr size_t kRomPage = 256;
    constexpr size_t kSlotPageOffset = 0x0600;
    constexpr size_t kBasicAreaOffset = 0x2000;
    std::vector<uint8_t> rom = firmware::ReadFile(VINTRA_BARE_BOOT_ROM);
    ASSERT_EQ(rom.size(), 3 * kRomPage) << VINTRA_BARE_BOOT_ROM;
    romPatches = {{kSlotPageOffset, {rom.begin(), rom.begin() + kRomPage}},
                  {kBasicAreaOffset, {rom.begin() + kRomPage, rom.end()}}};
  }

  std::string Golden(const std::string& part) const { return std::string("demo_") + MachineName(machine) + "_" + part; }

  uint32_t machine = kIIe;
};

// ---- The menu and the parts ----------------------------------------------------------------

struct Part {
  uint32_t machine;
  int key;
  const char* name;                  // of the golden picture, after demo_<machine>_
  std::function<void()> act;         // what the test does once the part is shown, if anything
};

void PrintTo(const Part& part, std::ostream* out) { *out << MachineName(part.machine) << "_" << part.name; }

// A scripted joystick: paddle 0 at 200, paddle 1 at 64, button 0 held.
void HoldJoystick() { ScriptJoystick(200, 64, 1); }

// Keys of every kind: a letter, a digit, a shifted symbol, Return, an arrow, a control key.
void TypeKeys() {
  firmware::PressKey('A');
  firmware::PressKey('1');
  firmware::PressKey('4', true);
  firmware::PressKey(VK_RETURN);
  firmware::PressKey(VK_LEFT);
  InputKeyHeld(VK_CONTROL, true);
  firmware::PressKey('C');
  InputKeyHeld(VK_CONTROL, false);
}

const Part kParts[] = {
    // machine  key  picture         what happens in the part
    {kIIe,      '1', "text40",       nullptr},
    {kIIe,      '2', "text80",       nullptr},
    {kIIe,      '3', "lores",        nullptr},
    {kIIe,      '4', "hires",        nullptr},
    {kIIe,      '5', "double_hires", nullptr},
    {kIIe,      '6', "mixed",        nullptr},
    {kIIe,      '7', "tune",         nullptr},
    {kIIe,      '8', "paddles",      HoldJoystick},
    {kIIe,      '9', "keyboard",     TypeKeys},
    {kIIe,      '0', "disk_test",    nullptr},
    {kIIPlus,   '1', "text40",       nullptr},
    {kIIPlus,   '2', "text80",       nullptr},
    {kIIPlus,   '3', "lores",        nullptr},
    {kIIPlus,   '4', "hires",        nullptr},
    {kIIPlus,   '5', "double_hires", nullptr},
    {kIIPlus,   '6', "mixed",        nullptr},
    {kIIPlus,   '7', "tune",         nullptr},
    {kIIPlus,   '8', "paddles",      HoldJoystick},
    {kIIPlus,   '9', "keyboard",     TypeKeys},
    {kIIPlus,   '0', "disk_test",    nullptr},
};

class DemoParts : public DemoTest, public ::testing::WithParamInterface<Part> {
 protected:
  void ShowPart() {
    const Part& part = GetParam();
    Boot(part.machine);
    Press(part.key);
    if (part.act) {
      part.act();
      ASSERT_TRUE(Settle());
    }
    firmware::ExpectGolden(Golden(part.name));
    Press(VK_ESCAPE);
    ExpectMenu();
  }
};

TEST_P(DemoParts, ShowTheirScreenAndEscapeBringsTheMenuBack) { ShowPart(); }

std::string PartName(const ::testing::TestParamInfo<Part>& info) {
  return std::string(MachineName(info.param.machine)) + "_" + info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoParts, ::testing::ValuesIn(kParts), PartName);

// The same on a boot ROM that leaves all memory but the boot protocol's bytes holding garbage
// (below): every part draws all it shows.
class DemoPartsOnBareBootRom : public DemoParts {
 protected:
  void SetUp() override {
    DemoParts::SetUp();
    UseBareBootRom();
  }
};

TEST_P(DemoPartsOnBareBootRom, ShowTheSameScreens) { ShowPart(); }

INSTANTIATE_TEST_SUITE_P(Demo, DemoPartsOnBareBootRom, ::testing::ValuesIn(kParts), PartName);

class DemoMenu : public DemoTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(DemoMenu, AppearsAfterTheBootAndIgnoresOtherKeys) {
  Boot(GetParam());
  firmware::ExpectGolden(Golden("menu"));
  Press('Q');
  Press(VK_ESCAPE);
  ExpectMenu();
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoMenu, ::testing::Values(kIIe, kIIPlus),
                         [](const ::testing::TestParamInfo<uint32_t>& info) { return MachineName(info.param); });

// "Color (TV)": the //e's graphics parts as a colour television shows them.
class DemoOnTelevision : public DemoTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    televisionColor = true;  // before the start, which builds the colours and draws
  }
};

TEST_P(DemoOnTelevision, ShowsThePartsColoursAsTheSignalCarriesThem) {
  auto part = std::find_if(std::begin(kParts), std::end(kParts),
                           [](const Part& p) { return p.machine == kIIe && p.name == GetParam(); });
  ASSERT_NE(part, std::end(kParts));
  Boot(kIIe);
  Press(part->key);
  firmware::ExpectGolden(Golden("tv_" + GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoOnTelevision, ::testing::Values("lores", "hires", "double_hires", "mixed"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// ---- What the live parts read ------------------------------------------------------------

TEST_F(DemoTest, PaddlesShowTheStickAndTheButtons) {
  Boot(kIIe);
  Press('8');
  HoldJoystick();
  ASSERT_TRUE(Settle());
  // 200 fills 25 of the 32 cells of paddle 0's bar (one per 8 positions), 64 fills 8 of paddle 1's.
  EXPECT_EQ(TrimRight(firmware::ScreenRow(4)), " PADDLE 0:  200");
  EXPECT_EQ(firmware::ScreenRow(5).substr(4, 32), std::string(25, ' ') + std::string(7, '.'));
  EXPECT_EQ(TrimRight(firmware::ScreenRow(6)), " PADDLE 1:   64");
  EXPECT_EQ(firmware::ScreenRow(7).substr(4, 32), std::string(8, ' ') + std::string(24, '.'));
  EXPECT_EQ(TrimRight(firmware::ScreenRow(9)), " BUTTON 0:  PRESSED");
  EXPECT_EQ(TrimRight(firmware::ScreenRow(10)), " BUTTON 1:  UP");
}

TEST_F(DemoTest, KeyboardShowsEachKeyWithItsCode) {
  Boot(kIIPlus);
  Press('9');
  TypeKeys();
  ASSERT_TRUE(Settle());
  const char* expected[] = {
      // key                   code   decimal
      " A                       $C1   193",
      " 1                       $B1   177",
      " $                       $A4   164",
      " RETURN (CTRL-M)         $8D   141",
      " LEFT ARROW (CTRL-H)     $88   136",
      " CTRL-C                  $83   131",
  };
  for (int i = 0; i < 6; ++i) EXPECT_EQ(TrimRight(firmware::ScreenRow(6 + i)), expected[i]) << "key " << i;
}

// ---- The disk test -------------------------------------------------------------------------

class DemoDiskTest : public DemoTest {
 protected:
  // A copy of the demo disk whose track 34 holds bytes of the test's own, so that a write that
  // strays into a neighbouring sector shows.
  std::string PrepareDisk() {
    original = firmware::ReadFile(firmware::BinPath("MASTER.DSK"));
    for (size_t i = 0; i < kTrackSize; ++i) original[kTestTrack * kTrackSize + i] = uint8_t(i * 13 + i / 256);
    return folder.Write("DEMO.DSK", original);
  }

  // The image file once the drive has let go of it.
  std::vector<uint8_t> DiskAfterwards() {
    DiskDestroy();
    return folder.Read("DEMO.DSK");
  }

  // Boots the //e, runs the disk test, and finds in the file only its sector changed, as it says.
  void ExpectTheTestSectorWrittenAlone() {
    Boot(kIIe, PrepareDisk());
    Press('0');
    EXPECT_EQ(TrimRight(firmware::ScreenRow(12)), " DISK TEST PASSED.");
    std::vector<uint8_t> after = DiskAfterwards();
    ASSERT_EQ(after.size(), original.size());
    for (size_t i = 0; i < after.size(); ++i) {
      bool inSector = i >= kTestSectorOffset && i < kTestSectorOffset + 256;
      uint8_t expected = inSector ? uint8_t(255 - (i - kTestSectorOffset)) : original[i];
      ASSERT_EQ(after[i], expected) << "at offset " << i;
    }
  }

  std::vector<uint8_t> original;
};

TEST_F(DemoDiskTest, WritesItsSectorReadsItBackAndChangesNothingElse) { ExpectTheTestSectorWrittenAlone(); }

// ---- On the bit-level drive ----------------------------------------------------------------

// In "Exact" the drive reads the demo disk's tracks as bits, at the time the disk turns under the
// head: the boot, the menu and the disk test's write and read back all go through it.
class DemoDiskTestExact : public DemoDiskTest {
 protected:
  void SetUp() override {
    DemoDiskTest::SetUp();
    timing = CPU_TIMING_EXACT;
  }
};

TEST_F(DemoDiskTestExact, BootsWritesItsSectorAndReadsItBack) { ExpectTheTestSectorWrittenAlone(); }

TEST_F(DemoDiskTestExact, BootsOnTheIIPlusToo) { Boot(kIIPlus, PrepareDisk()); }

constexpr uint32_t kSpinDownLimit = 3000000;  // the drive turns on for about a second after motor-off

// A WOZ image of the demo disk's nibble tracks, each on its quarter track and the one on either side.
std::string DemoWoz(const std::string& dsk) {
  DiskImage* image = nullptr;
  bool writeProtected = true;
  if (!DiskImageOpen(dsk.c_str(), &image, &writeProtected)) return "";
  WozImage woz;
  std::vector<uint8_t> nibbles(kTrackBufferSize);
  for (int track = 0; track < kDiskTracks; ++track) {
    int count = 0;
    DiskImageReadTrack(image, track, track * 2, nibbles.data(), &count);
    DiskBitTrack bits = DiskBitsFromNibbles(nibbles.data(), count);
    woz.tracks.push_back({bits.bits, bits.bitCount, false});
    for (int quarter = track * 4 - 1; quarter <= track * 4 + 1; ++quarter)
      if (quarter >= 0) woz.tmap[size_t(quarter)] = uint8_t(track);
  }
  DiskImageClose(image);
  return WozWrite(woz);
}

TEST_F(DemoDiskTestExact, AWozImageOfTheDemoBootsAndTakesTheDiskTestsWriteWhenTheDiskStops) {
  StartDisk(kIIe);
  std::string woz = DemoWoz(PrepareDisk());
  ASSERT_FALSE(woz.empty());
  std::string path = folder.Write("DEMO.WOZ", std::vector<uint8_t>(woz.begin(), woz.end()));
  ASSERT_TRUE(DiskInsert(0, path.c_str(), false));
  ShellResetMachine();
  ReachMenu();
  Press('0');
  EXPECT_EQ(TrimRight(firmware::ScreenRow(12)), " DISK TEST PASSED.");
  std::string written;
  ASSERT_NE(Disk().drives[0].spinCounter, 0u) << "the disk should still turn after the test";
  ASSERT_TRUE(HostFileReadAll(path.c_str(), written));
  EXPECT_TRUE(written == woz) << "the file changed while the disk turned";
  ASSERT_TRUE(firmware::RunUntil([] { return Disk().drives[0].spinCounter == 0; }, kSpinDownLimit));
  ASSERT_TRUE(HostFileReadAll(path.c_str(), written));
  EXPECT_TRUE(written != woz) << "the disk has stopped: its file holds the written track";
  WozImage parsed;
  std::string message;
  EXPECT_TRUE(WozParse(written, parsed, message)) << message;
}

// ---- Two machines in one process -----------------------------------------------------------

// One machine of a pair: the demo with a key pressed at a fixed point, run in fixed chunks, so
// that it does the same whether it runs alone or takes turns with another machine.
struct DemoRun {
  int key;
  std::string disk;  // its own copy of the demo disk
  std::vector<uint8_t> memory;  // main and auxiliary RAM and the registers, at the end
  std::vector<uint8_t> diskAfter;
};

constexpr int kPairChunks = 250;
constexpr int kPairKeyChunk = 75;
constexpr uint32_t kPairChunk = 20000;

// Starts the current machine (a fresh one beside the process's own) with `run`'s disk in drive 1.
void StartBeside(const DemoRun& run) {
  MemoryInitialize();
  ASSERT_TRUE(DiskInsert(0, run.disk.c_str(), false));
  ShellResetMachine();
}

void RunChunk(int chunk, const DemoRun& run) {
  if (chunk == kPairKeyChunk) KeyboardKeyDown(run.key);
  firmware::Run(kPairChunk);
}

// What the run leaves: its memory and registers, and its disk once the drive has let it go.
void Finish(DemoRun& run, const TestFolder& folder) {
  run.memory.clear();
  for (int address = 0; address < 0xC000; ++address) {
    run.memory.push_back(*MemoryGetMainPointer(uint16_t(address)));
    run.memory.push_back(*MemoryGetAuxPointer(uint16_t(address)));
  }
  const CpuRegistersType& r = Cpu().registers;
  for (uint32_t value : {uint32_t(r.a), uint32_t(r.x), uint32_t(r.y), uint32_t(r.ps), uint32_t(r.pc), uint32_t(r.sp)})
    run.memory.push_back(uint8_t(value));
  DiskEject(0);
  run.diskAfter = folder.Read(run.disk.substr(folder.Path().size()));
  MemoryDestroy();
}

// One machine shows the hi-res part while the other runs the disk test, taking turns a chunk at
// a time: each ends with the memory, registers and disk it ends with alone.
TEST_F(DemoDiskTest, TwoMachinesSideBySideEachEndAsAlone) {
  StartDisk(kIIe);  // the process's machine: only the program's start, the pair runs beside it
  std::vector<uint8_t> demo = firmware::ReadFile(firmware::BinPath("MASTER.DSK"));
  DemoRun hires{'4', folder.Write("HIRES.DSK", demo), {}, {}};
  DemoRun disk{'0', folder.Write("WRITE.DSK", demo), {}, {}};
  DemoRun hiresBeside = hires, diskBeside = disk;
  hiresBeside.disk = folder.Write("HIRES2.DSK", demo);
  diskBeside.disk = folder.Write("WRITE2.DSK", demo);

  for (DemoRun* alone : {&hires, &disk}) {
    Machine machine;
    MachineSelect(&machine);
    StartBeside(*alone);
    for (int chunk = 0; chunk < kPairChunks; ++chunk) RunChunk(chunk, *alone);
    Finish(*alone, folder);
    MachineSelect(&ProcessMachine());
  }
  {
    Machine first, second;
    DemoRun* runs[] = {&hiresBeside, &diskBeside};
    Machine* machines[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
      MachineSelect(machines[i]);
      StartBeside(*runs[i]);
    }
    for (int chunk = 0; chunk < kPairChunks; ++chunk)
      for (int i = 0; i < 2; ++i) {
        MachineSelect(machines[i]);
        RunChunk(chunk, *runs[i]);
      }
    for (int i = 0; i < 2; ++i) {
      MachineSelect(machines[i]);
      Finish(*runs[i], folder);
    }
    MachineSelect(&ProcessMachine());
  }

  EXPECT_NE(disk.diskAfter, demo) << "the disk test wrote its sector";
  EXPECT_EQ(hires.diskAfter, demo);
  EXPECT_NE(hires.memory, disk.memory);
  EXPECT_TRUE(hiresBeside.memory == hires.memory) << "the hi-res machine ends elsewhere beside the other";
  EXPECT_TRUE(diskBeside.memory == disk.memory) << "the disk machine ends elsewhere beside the other";
  EXPECT_TRUE(diskBeside.diskAfter == disk.diskAfter);
  EXPECT_TRUE(hiresBeside.diskAfter == hires.diskAfter);
}

TEST_F(DemoDiskTest, ReportsAWriteProtectedDiskAndLeavesItAlone) {
  HeadlessFailFileOpen(HOST_FILE_READWRITE, true);  // the image opens read-only
  Boot(kIIPlus, PrepareDisk());
  HeadlessFailFileOpen(HOST_FILE_READWRITE, false);
  Press('0');
  EXPECT_EQ(TrimRight(firmware::ScreenRow(12)), " THE DISK IS WRITE-PROTECTED.");
  EXPECT_EQ(TrimRight(firmware::ScreenRow(14)), " DISK TEST FAILED.");
  EXPECT_EQ(DiskAfterwards(), original);
}

TEST_F(DemoDiskTest, GivesUpOnATrackWithoutSectors) {
  Boot(kIIe, PrepareDisk());
  // A nibble image of nothing but sync bytes: no address field ever comes by.
  std::string blank = folder.Write("BLANK.NIB", std::vector<uint8_t>(kDiskTracks * kTrackBufferSize, 0xFF));
  ASSERT_TRUE(DiskInsert(0, blank.c_str(), false));
  Press('0');
  EXPECT_EQ(TrimRight(firmware::ScreenRow(12)), " SECTOR 1 OF TRACK 34 WAS NOT FOUND.");
  EXPECT_EQ(TrimRight(firmware::ScreenRow(14)), " DISK TEST FAILED.");
}

// ---- On a boot ROM that keeps only the usual protocol --------------------------------------

constexpr uint32_t kBootLimit = 20000000;
constexpr uint8_t kSlot16 = 0x60;
constexpr uint16_t kSlotReader = 0xC65C;
constexpr uint16_t kReaderVector = 0x3E;  // where only our own boot ROM leaves the reader's address

// The demo on bare_boot.s, which fills every byte outside the boot protocol's with garbage.
class DemoOnBareBootRom : public DemoTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    UseBareBootRom();
  }
};

TEST_P(DemoOnBareBootRom, BootsToTheMenu) {
  StartDisk(GetParam());
  ASSERT_TRUE(firmware::RunToAddress(kBootEntry, kBootLimit)) << "the boot ROM never entered the boot sector";
  EXPECT_EQ(Cpu().registers.x, kSlot16);
  uint16_t vector = uint16_t(Memory().image[kReaderVector] | Memory().image[kReaderVector + 1] << 8);
  EXPECT_NE(vector, kSlotReader) << "the boot ROM left the reader's address where a boot sector may not look";
  ReachMenu();
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoOnBareBootRom, ::testing::Values(kIIe, kIIPlus),
                         [](const ::testing::TestParamInfo<uint32_t>& info) { return MachineName(info.param); });

// ---- The tune's pitch ------------------------------------------------------------------------

// The pitch loop of the tune (firmware/demo/sound.s): a half period is 26 cycles and 5 more for
// each turn its row of the table asks for.
constexpr uint32_t kToneOverheadCycles = 26;
constexpr uint32_t kPitchLoopCycles = 5;
constexpr const char* kTuneNames = "G4C5E5G5E5C5D5F5A5G5E5C5";
constexpr size_t kTuneNotes = 12;
constexpr size_t kNoteSize = 5;  // the name's two characters, the pitch, the half periods' word
constexpr uint8_t kLowLevel = 0x50;  // the wave's two levels
constexpr uint8_t kHighLevel = 0xAF;
constexpr int kTuneSliceLimit = 1000;  // ten seconds of the machine; the tune takes under three

struct TuneNote {
  std::string name;
  uint32_t halfPeriodCycles;  // as the loop makes it from the row's pitch
  uint32_t halfPeriods;
};

// The tune's table, found in the demo's memory by its notes' names.
std::vector<TuneNote> TuneTable() {
  const uint8_t* memory = MemoryGetMainPointer(0);
  for (size_t at = 0; at + kTuneNotes * kNoteSize < 0xC000; ++at) {
    std::vector<TuneNote> notes;
    for (size_t n = 0; n < kTuneNotes; ++n) {
      const uint8_t* row = memory + at + n * kNoteSize;
      if ((row[0] & 0x7F) != kTuneNames[2 * n] || (row[1] & 0x7F) != kTuneNames[2 * n + 1]) break;
      notes.push_back({std::string(kTuneNames + 2 * n, 2), kToneOverheadCycles + kPitchLoopCycles * row[2],
                       uint32_t(row[3] | row[4] << 8)});
    }
    if (notes.size() == kTuneNotes) return notes;
  }
  return {};
}

// The sample positions of every level change in the packets from `first` on: one a toggle.
std::vector<size_t> TogglesInWave(size_t first) {
  std::vector<uint8_t> wave;
  const std::vector<HeadlessWavePacket>& packets = HeadlessGetWavePackets();
  for (size_t p = first; p < packets.size(); ++p) wave.insert(wave.end(), packets[p].samples.begin(), packets[p].samples.end());
  auto isLevel = [](uint8_t sample) { return sample == kLowLevel || sample == kHighLevel; };
  std::vector<size_t> toggles;
  for (size_t i = 1; i < wave.size(); ++i)
    if (isLevel(wave[i - 1]) && isLevel(wave[i]) && wave[i] != wave[i - 1]) toggles.push_back(i);
  return toggles;
}

struct TuneCase {
  uint32_t machine;
  uint32_t timing;
  double pitchRatio;  // the tune's pitch heard against the machine's
  double tolerance;   // of that ratio
};

void PrintTo(const TuneCase& c, std::ostream* out) {
  *out << MachineName(c.machine) << (c.timing == CPU_TIMING_EXACT ? "_exact" : "_specified");
}

// "Exact" plays the tune true. "As specified" plays a sample per 32 cycles at 30,994 Hz, every
// tone 2.8 % flat against the machine's clock, less steadily: its toggles fall on the pacing's
// steps and each pass drops its last part of a sample.
constexpr double kSpecifiedPitchRatio = 30994.0 * 32 / kExactCyclesPerSecond;
const TuneCase kTuneCases[] = {
    {kIIe, CPU_TIMING_EXACT, 1.0, 0.001},
    {kIIPlus, CPU_TIMING_EXACT, 1.0, 0.001},
    {kIIe, CPU_TIMING_SPECIFIED, kSpecifiedPitchRatio, 0.003},
};

class DemoTune : public DemoTest, public ::testing::WithParamInterface<TuneCase> {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    HeadlessUseVirtualClock(true, kClockStart, 1);  // every tick read moves it on, so the pacing's waits end
    HeadlessUseRecordingWave(true);
    HeadlessSetWavePacketTime(1);  // played long before the next is due: no sample is dropped
    timing = GetParam().timing;  // the model the machine starts with
  }
  void TearDown() override {
    SpeakerDestroy();
    HeadlessUseRecordingWave(false);
    DemoTest::TearDown();
  }

  // Plays the tune through the pacing, as the program runs the machine; false when it never ends.
  bool PlayTune() {
    ClockGranularity = 10;
    CycleGranularity = 10000;
    EmulationSpeed = kPacingMachineSpeed;
    Calibrating = 0;
    AppMode = MODE_RUNNING;
    KeyboardKeyDown('7');
    for (int slice = 0; slice < kTuneSliceLimit; ++slice) {
      ShellRunSlice();
      if (firmware::ScreenShows("THE TUNE IS OVER.")) return true;
    }
    return false;
  }
};

// Each note's pitch, from its first toggle to its last in the recorded wave, against the pitch
// its row of the table gives on the machine: 1,020,484 cycles a second over two half periods.
TEST_P(DemoTune, PlaysEachNoteAtThePitchOfItsRow) {
  const TuneCase& c = GetParam();
  Boot(c.machine);
  ShellStartSpeaker();
  std::vector<TuneNote> notes = TuneTable();
  ASSERT_EQ(notes.size(), kTuneNotes) << "the tune's table is not in memory";
  size_t firstPacket = HeadlessGetWavePackets().size();
  ASSERT_TRUE(PlayTune()) << "the tune never ended";
  std::vector<size_t> toggles = TogglesInWave(firstPacket);
  size_t expected = 0;
  for (const TuneNote& note : notes) expected += note.halfPeriods;
  ASSERT_EQ(toggles.size(), expected) << "one toggle a half period, none lost";

  double sampleRate = HeadlessGetWaveFormat().samplesPerSecond;
  size_t first = 0;
  for (const TuneNote& note : notes) {
    size_t last = first + note.halfPeriods - 1;
    double halfPeriodSamples = double(toggles[last] - toggles[first]) / (note.halfPeriods - 1);
    double heard = sampleRate / (2 * halfPeriodSamples);
    double machine = double(kExactCyclesPerSecond) / (2 * note.halfPeriodCycles);
    EXPECT_NEAR(heard / machine, c.pitchRatio, c.tolerance)
        << note.name << ": heard " << heard << " Hz, the machine plays " << machine << " Hz";
    std::printf("%s %.3f Hz heard, %.3f Hz on the machine: %+.3f %%\n", note.name.c_str(), heard, machine,
                (heard / machine - 1) * 100);
    first = last + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoTune, ::testing::ValuesIn(kTuneCases),
                         [](const ::testing::TestParamInfo<TuneCase>& info) {
                           std::ostringstream name;
                           PrintTo(info.param, &name);
                           return name.str();
                         });

// ---- The demo's code and the firmware -------------------------------------------------------

// The monitor's entry points that the reference manuals of both machines document for programs.
struct EntryPoint {
  uint16_t address;
  const char* name;
};

const EntryPoint kDocumentedEntries[] = {
    {0xF800, "PLOT"},   {0xF819, "HLINE"},   {0xF828, "VLINE"},   {0xF832, "CLRSCR"},  {0xF836, "CLRTOP"},
    {0xF864, "SETCOL"}, {0xF871, "SCRN"},    {0xF941, "PRNTAX"},  {0xF948, "PRBLNK"},  {0xFB1E, "PREAD"},
    {0xFB2F, "INIT"},   {0xFB39, "SETTXT"},  {0xFB40, "SETGR"},   {0xFB4B, "SETWND"},  {0xFBC1, "BASCALC"},
    {0xFBDD, "BELL1"},  {0xFC22, "VTAB"},    {0xFC42, "CLREOP"},  {0xFC58, "HOME"},    {0xFC9C, "CLREOL"},
    {0xFCA8, "WAIT"},   {0xFD0C, "RDKEY"},   {0xFD1B, "KEYIN"},   {0xFD35, "RDCHAR"},  {0xFD67, "GETLNZ"},
    {0xFD6A, "GETLN"},  {0xFD8B, "CROUT1"},  {0xFD8E, "CROUT"},   {0xFDDA, "PRBYTE"},  {0xFDE3, "PRHEX"},
    {0xFDED, "COUT"},   {0xFDF0, "COUT1"},   {0xFE80, "SETINV"},  {0xFE84, "SETNORM"}, {0xFE89, "SETKBD"},
    {0xFE93, "SETVID"}, {0xFF3A, "BELL"},    {0xFF3F, "IOREST"},  {0xFF4A, "IOSAVE"},  {0xFF58, "IORTS"},
    {0xFF65, "MON"},    {0xFF69, "MONZ"},
};

bool IsDocumentedEntry(uint16_t address) {
  return std::any_of(std::begin(kDocumentedEntries), std::end(kDocumentedEntries),
                     [address](const EntryPoint& entry) { return entry.address == address; });
}

constexpr uint16_t kFirmwareStart = 0xC100;  // below: RAM and the I/O page
// The zero-page bytes a boot sector sets for the slot's sector reader.
const uint8_t kReaderInputs[] = {0x26, 0x27, 0x3D, 0x41};

constexpr uint8_t kOpJsr = 0x20;
constexpr uint8_t kOpJmp = 0x4C;
constexpr uint8_t kOpJmpIndirect = 0x6C;
constexpr uint8_t kOpRts = 0x60;
constexpr uint8_t kOpRti = 0x40;
constexpr uint8_t kOpBrk = 0x00;

bool IsBranch(uint8_t op) { return (op & 0x1F) == 0x10; }
bool IsImmediate(uint8_t op) { return (op & 0x1F) == 0x09 || op == 0xA0 || op == 0xA2 || op == 0xC0 || op == 0xE0; }

// What ld65's map says of the demo: its segments and the addresses of its exported names.
struct DemoMap {
  std::map<std::string, std::pair<uint16_t, uint16_t>> segments;  // name → first and last address
  std::map<std::string, uint16_t> exports;

  bool In(const std::string& segment, uint32_t address) const {
    auto found = segments.find(segment);
    return found != segments.end() && address >= found->second.first && address <= found->second.second;
  }
};

uint16_t HexWord(const std::string& digits) { return uint16_t(std::stoul(digits, nullptr, 16)); }

DemoMap ReadDemoMap() {
  std::ifstream in(VINTRA_DEMO_MAP);
  DemoMap map;
  const std::regex segment(R"(^(\w+)\s+([0-9A-F]{6})\s+([0-9A-F]{6})\s+[0-9A-F]{6}\s+[0-9A-F]{5}\s*$)");
  const std::regex exported(R"((\w+)\s+([0-9A-F]{6})\s+R\w+)");
  std::string section;
  for (std::string line; std::getline(in, line);) {
    if (line.find("list") != std::string::npos && line.back() == ':') {
      section = line;
      continue;
    }
    std::smatch match;
    if (section == "Segment list:" && std::regex_match(line, match, segment)) {
      map.segments[match[1]] = {HexWord(match[2]), HexWord(match[3])};
    } else if (section == "Exports list by name:") {
      for (std::sregex_iterator it(line.begin(), line.end(), exported), end; it != end; ++it)
        map.exports[(*it)[1]] = HexWord((*it)[2]);
    }
  }
  return map;
}

// The demo's code, walked from its entries along every branch, jump and call, as it lies in
// memory: where it calls or jumps into the firmware, where it jumps through a pointer, which
// zero-page bytes outside its own it uses, and how many bytes of its code the walk covered.
struct CodeWalk {
  std::map<uint16_t, uint16_t> firmwareTargets;  // instruction → target
  std::map<uint16_t, uint16_t> indirectJumps;    // instruction → pointer
  std::map<uint16_t, uint8_t> foreignZeroPage;   // instruction → zero-page byte
  std::set<uint16_t> covered;                    // every byte of an instruction or of inline text
};

CodeWalk WalkDemoCode(const DemoMap& map) {
  auto byte = [](uint32_t address) { return Memory().image[uint16_t(address)]; };
  auto word = [&](uint32_t address) { return uint16_t(byte(address) | byte(address + 1) << 8); };
  auto isCode = [&](uint32_t address) { return map.In("BOOT", address) || map.In("CODE", address); };
  const uint16_t printInline = map.exports.at("print_inline");

  CodeWalk walk;
  std::vector<uint16_t> pending = {kBootEntry, map.segments.at("CODE").first};
  for (const auto& [name, address] : map.exports)
    if (map.In("CODE", address)) pending.push_back(address);
  std::set<uint16_t> visited;
  while (!pending.empty()) {
    uint32_t address = pending.back();
    pending.pop_back();
    while (isCode(address) && visited.insert(uint16_t(address)).second) {
      uint8_t op = byte(address);
      int length = DebuggerInstructionLength(uint16_t(address));
      for (int i = 0; i < length; ++i) walk.covered.insert(uint16_t(address + i));
      uint16_t operand = length == 3 ? word(address + 1) : byte(address + 1);
      uint32_t next = address + length;
      if (op == kOpJsr || op == kOpJmp) {
        if (operand >= kFirmwareStart) walk.firmwareTargets[uint16_t(address)] = operand;
        pending.push_back(operand);
        if (op == kOpJmp) break;
        if (operand == printInline) {  // the row, the column, the text, a zero byte
          next += 2;
          while (byte(next) != 0) ++next;
          for (uint32_t i = address + length; i <= next; ++i) walk.covered.insert(uint16_t(i));
          ++next;
        }
      } else if (op == kOpJmpIndirect) {
        walk.indirectJumps[uint16_t(address)] = operand;
        break;
      } else if (op == kOpRts || op == kOpRti || op == kOpBrk) {
        break;
      } else if (IsBranch(op)) {
        pending.push_back(uint16_t(next + int8_t(operand)));
      } else if (length > 1 && !IsImmediate(op) && operand < 0x100 && !map.In("ZEROPAGE", operand)) {
        walk.foreignZeroPage[uint16_t(address)] = uint8_t(operand);
      }
      address = next;
    }
  }
  return walk;
}

TEST_F(DemoTest, CallsTheFirmwareOnlyAtDocumentedEntriesAndOwnsItsPointers) {
  Boot(kIIPlus);
  DemoMap map = ReadDemoMap();
  ASSERT_TRUE(map.segments.count("CODE") && map.segments.count("BOOT") && map.segments.count("ZEROPAGE"))
      << "no segments read from " << VINTRA_DEMO_MAP;
  CodeWalk walk = WalkDemoCode(map);

  for (const auto& [instruction, target] : walk.firmwareTargets) {
    EXPECT_TRUE(IsDocumentedEntry(target)) << "the code at " << TestHex(instruction) << " goes to " << TestHex(target)
                            << ", which is no documented entry point";
  }
  for (const auto& [instruction, pointer] : walk.indirectJumps) {
    bool own = map.In("ZEROPAGE", pointer) || map.In("BOOT", pointer) || map.In("BSS", pointer);
    EXPECT_TRUE(own) << "the jump at " << TestHex(instruction) << " goes through " << TestHex(pointer)
                     << ", which the demo does not set itself";
  }
  for (const auto& [instruction, zeroPage] : walk.foreignZeroPage) {
    const uint8_t* end = std::end(kReaderInputs);
    bool readerInput = std::find(std::begin(kReaderInputs), end, zeroPage) != end;
    EXPECT_TRUE(readerInput && map.In("BOOT", instruction))
        << "the code at " << TestHex(instruction) << " uses zero-page byte " << TestHex(zeroPage)
        << ", which is not the demo's";
  }
  // Every byte of the program's code was walked: no call can hide in a part the walk missed.
  auto [first, last] = map.segments.at("CODE");
  for (uint32_t address = first; address <= last; ++address)
    EXPECT_TRUE(walk.covered.count(uint16_t(address))) << "the walk did not reach " << TestHex(address);
}

}  // namespace
