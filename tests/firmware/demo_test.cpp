// The demo disk, booted with the built firmware on both machines: the menu, every part's screen
// against its golden picture in tests/fixtures/firmware, Escape back to the menu, and the disk
// test, which must change exactly the sector it says it writes. To look at the pictures or
// renew them after a deliberate change:
//   VINTRA_WRITE_GOLDEN=1 build/tests/test_firmware --gtest_filter='*Demo*'
// writes them into tests/fixtures/firmware instead of comparing; look at each before keeping it.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/headless/headless.h"
#include "tests/firmware/firmware_fixture.h"

namespace {

constexpr uint32_t kSettleLimit = 40000000;  // the disk test and the tune take a few million
constexpr uint32_t kSettleChunk = 20000;
constexpr int kQuietChunks = 10;             // a screen that keeps still this long is finished

constexpr uint32_t kIIe = MACHINE_APPLE2E;
constexpr uint32_t kIIPlus = MACHINE_APPLE2PLUS;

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
  ASSERT_TRUE(JoystickSetType(nullptr, JOYSTICK_PC));
  HeadlessAdvanceClock(1000);  // the joystick is read again only after a while of the host's clock
}

class DemoTest : public FirmwareTest {
 protected:
  // Boots the demo disk (a copy of the built one unless `disk` names another) to its menu.
  void Boot(uint32_t machine, const std::string& disk = "") {
    this->machine = machine;
    if (disk.empty())
      Start(machine, firmware::BinPath("MASTER.DSK"));
    else
      Start(machine, disk, false);
    ScriptJoystick(127, 127, 0);  // at rest, whatever an earlier test left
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
  HeadlessSetKeyDown(VK_CONTROL, true);
  firmware::PressKey('C');
  HeadlessSetKeyDown(VK_CONTROL, false);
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

class DemoParts : public DemoTest, public ::testing::WithParamInterface<Part> {};

TEST_P(DemoParts, ShowTheirScreenAndEscapeBringsTheMenuBack) {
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

INSTANTIATE_TEST_SUITE_P(Demo, DemoParts, ::testing::ValuesIn(kParts), [](const ::testing::TestParamInfo<Part>& info) {
  return std::string(MachineName(info.param.machine)) + "_" + info.param.name;
});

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

  std::vector<uint8_t> original;
};

TEST_F(DemoDiskTest, WritesItsSectorReadsItBackAndChangesNothingElse) {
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

}  // namespace
