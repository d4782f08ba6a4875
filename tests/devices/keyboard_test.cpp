// The keyboard: translation, latch and strobe, the key-down bit, the access count, Caps Lock
// and the reset keys.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/cpu.h"
#include "devices/keyboard.h"
#include "host/headless/headless.h"
#include "host/keys.h"
#include "machine/input.h"
#include "machine/machine.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

// These tests change the kind of the machine in the middle, as a new start would.
void BecomeMachine(uint32_t type) {
  MachineType = type;
  CurrentMachine->type = type;
}


constexpr uint16_t kQuietPc = 0x0300;  // the memory switches' look-ahead sees zeros here
constexpr uint16_t kRomResetVector = 0xFA62;  // TestRomImage's

constexpr uint32_t kIIe = MACHINE_APPLE2E;
constexpr uint32_t kIIPlus = MACHINE_APPLE2PLUS;

// Accesses to the I/O page as the CPU makes them.
uint8_t ReadIo(uint16_t address) { return IoReadTable[address & 0xFF](kQuietPc, address, 0, 0); }
void WriteIo(uint16_t address, uint8_t value) { IoWriteTable[address & 0xFF](kQuietPc, address, 1, value); }

// A CPU data write outside the I/O page.
void Store(uint16_t address, uint8_t value) {
  uint8_t page = uint8_t(address >> 8);
  Memory().pageFlags[page] = 0xFF;
  Memory().pageWriteTable[Memory().imageCurrent][page][address & 0xFF] = value;
}

// A key goes down on the host (and stays down) and reaches the keyboard.
void Press(int keyCode) {
  InputKeyHeld(keyCode, true);
  KeyboardKeyDown(keyCode);
}
void Release(int keyCode) { InputKeyHeld(keyCode, false); }
// Caps Lock pressed and released, the host's toggle left at `on`: on the //e only when the
// machine's lock is not `on` already, as each press flips it; on the ][+ always.
void PressCapsLock(bool on) {
  HeadlessSetKeyToggled(VK_CAPITAL, on);
  if (MachineIsApple2e() && KeyboardGetCapsLock() == on) return;
  Press(VK_CAPITAL);
  Release(VK_CAPITAL);
}

// ---- Translation --------------------------------------------------------------------------

enum Held { kNone, kShift, kCtrl, kShiftCtrl };
enum Caps { kCapsOff, kCapsOn };

struct KeyCase {
  uint32_t machine;
  Held held;
  Caps caps;
  int keyCode;
  uint8_t data;         // $C000 after the key-down
  uint8_t clearStrobe;  // then $C010, with the key still down
};

const KeyCase kKeyCases[] = {
    // Letters: the //e follows Caps Lock, else Shift; the ][+ is always upper case.
    {kIIe, kNone, kCapsOff, 'A', 0xE1, 0xE1},
    {kIIe, kNone, kCapsOn, 'A', 0xC1, 0xC1},
    {kIIe, kShift, kCapsOff, 'A', 0xC1, 0xC1},
    {kIIe, kShift, kCapsOn, 'A', 0xC1, 0xC1},
    {kIIe, kNone, kCapsOff, 'Z', 0xFA, 0xFA},
    {kIIPlus, kNone, kCapsOff, 'A', 0xC1, 0xC1},
    {kIIPlus, kShift, kCapsOff, 'A', 0xC1, 0xC1},
    {kIIPlus, kNone, kCapsOn, 'A', 0xC1, 0xC1},
    {kIIe, kCtrl, kCapsOff, 'C', 0x83, 0x83},
    {kIIe, kShiftCtrl, kCapsOff, 'C', 0x83, 0x83},
    {kIIe, kCtrl, kCapsOn, 'C', 0x83, 0x83},
    {kIIPlus, kCtrl, kCapsOff, 'C', 0x83, 0x83},
    {kIIPlus, kShiftCtrl, kCapsOff, 'C', 0x83, 0x83},
    {kIIe, kCtrl, kCapsOff, 'Z', 0x9A, 0x9A},
    // $C1 folds onto the A row but is no letter, so nothing forces Shift, not even on the ][+.
    {kIIPlus, kNone, kCapsOff, 0xC1, 0xE1, 0xE1},
    // Digits: Caps Lock leaves them alone; Ctrl+2 is $00, which is no character.
    {kIIe, kNone, kCapsOn, '1', 0xB1, 0xB1},
    {kIIe, kShift, kCapsOff, '1', 0xA1, 0xA1},
    {kIIe, kShift, kCapsOff, '2', 0xC0, 0xC0},
    {kIIe, kCtrl, kCapsOff, '2', 0x00, 0x80},
    {kIIe, kShiftCtrl, kCapsOff, '2', 0x00, 0x80},
    {kIIe, kCtrl, kCapsOff, '6', 0x9E, 0x9E},
    {kIIe, kShift, kCapsOff, '6', 0xDE, 0xDE},
    {kIIe, kShift, kCapsOff, '0', 0xA9, 0xA9},
    {kIIe, kShift, kCapsOff, '8', 0xAA, 0xAA},
    {kIIe, kShift, kCapsOff, '9', 0xA8, 0xA8},
    {kIIPlus, kShift, kCapsOff, '3', 0xA3, 0xA3},
    // Punctuation, folded from $BA-$C0 and $DB-$DE.
    {kIIe, kNone, kCapsOff, VK_OEM_1, 0xBB, 0xBB},
    {kIIe, kShift, kCapsOff, VK_OEM_1, 0xBA, 0xBA},
    {kIIe, kShift, kCapsOff, VK_OEM_PLUS, 0xAB, 0xAB},
    {kIIe, kShift, kCapsOff, VK_OEM_COMMA, 0xBC, 0xBC},
    {kIIe, kCtrl, kCapsOff, VK_OEM_MINUS, 0x9F, 0x9F},
    {kIIe, kShift, kCapsOff, VK_OEM_MINUS, 0xDF, 0xDF},
    {kIIe, kNone, kCapsOff, VK_OEM_PERIOD, 0xAE, 0xAE},
    {kIIe, kShift, kCapsOff, VK_OEM_2, 0xBF, 0xBF},
    {kIIe, kNone, kCapsOff, VK_OEM_3, 0xE0, 0xE0},
    {kIIe, kShift, kCapsOff, VK_OEM_3, 0xFE, 0xFE},
    {kIIe, kShift, kCapsOff, VK_OEM_4, 0xFB, 0xFB},
    {kIIe, kCtrl, kCapsOff, VK_OEM_4, 0x9B, 0x9B},
    {kIIe, kShiftCtrl, kCapsOff, VK_OEM_4, 0x9B, 0x9B},
    {kIIe, kShift, kCapsOff, VK_OEM_5, 0xFC, 0xFC},
    {kIIPlus, kNone, kCapsOff, VK_OEM_6, 0xDD, 0xDD},
    {kIIe, kNone, kCapsOff, VK_OEM_7, 0xA7, 0xA7},
    {kIIe, kCtrl, kCapsOff, VK_OEM_7, 0xA7, 0xA7},
    {kIIe, kShift, kCapsOff, VK_OEM_7, 0xA2, 0xA2},
    {kIIe, kShiftCtrl, kCapsOff, VK_OEM_7, 0xA0, 0xA0},
    // The system keys share the bracket rows.
    {kIIe, kNone, kCapsOff, VK_LWIN, 0xDB, 0xDB},
    {kIIe, kShift, kCapsOff, VK_RWIN, 0xFC, 0xFC},
    {kIIe, kCtrl, kCapsOff, VK_APPS, 0x9D, 0x9D},
    // Editing keys and the arrows' cursor codes.
    {kIIe, kNone, kCapsOff, VK_BACK, 0x88, 0x88},
    {kIIe, kCtrl, kCapsOff, VK_BACK, 0xFF, 0xFF},
    {kIIe, kShiftCtrl, kCapsOff, VK_BACK, 0xFF, 0xFF},
    {kIIe, kCtrl, kCapsOff, VK_TAB, 0x89, 0x89},
    {kIIe, kShift, kCapsOff, VK_RETURN, 0x8D, 0x8D},
    {kIIPlus, kNone, kCapsOff, VK_ESCAPE, 0x9B, 0x9B},
    {kIIe, kShiftCtrl, kCapsOff, VK_SPACE, 0xA0, 0xA0},
    {kIIe, kNone, kCapsOff, VK_DELETE, 0xFF, 0xFF},
    {kIIe, kNone, kCapsOff, VK_LEFT, 0x88, 0x88},
    {kIIe, kCtrl, kCapsOff, VK_RIGHT, 0x95, 0x95},
    {kIIe, kNone, kCapsOff, VK_UP, 0x8B, 0x8B},
    {kIIe, kShift, kCapsOff, VK_DOWN, 0x8A, 0x8A},
    // The keypad: the same character whatever the modifiers; the separator types nothing.
    {kIIe, kNone, kCapsOff, VK_NUMPAD0, 0xB0, 0xB0},
    {kIIe, kShift, kCapsOff, VK_NUMPAD5, 0xB5, 0xB5},
    {kIIe, kShiftCtrl, kCapsOff, VK_NUMPAD9, 0xB9, 0xB9},
    {kIIe, kNone, kCapsOff, VK_MULTIPLY, 0xAA, 0xAA},
    {kIIe, kCtrl, kCapsOff, VK_MULTIPLY, 0xAA, 0xAA},
    {kIIe, kShift, kCapsOff, VK_MULTIPLY, 0xAA, 0xAA},
    {kIIe, kShiftCtrl, kCapsOff, VK_MULTIPLY, 0xAA, 0xAA},
    {kIIe, kShift, kCapsOff, VK_ADD, 0xAB, 0xAB},
    {kIIe, kCtrl, kCapsOff, VK_SUBTRACT, 0xAD, 0xAD},
    {kIIe, kNone, kCapsOff, VK_DECIMAL, 0xAE, 0xAE},
    {kIIe, kShiftCtrl, kCapsOff, VK_DIVIDE, 0xAF, 0xAF},
    {kIIe, kNone, kCapsOff, VK_SEPARATOR, 0x00, 0x80},
    {kIIe, kShiftCtrl, kCapsOff, VK_SEPARATOR, 0x00, 0x80},
    // Keys that type nothing, modifiers and locks included.
    {kIIe, kShift, kCapsOff, VK_SHIFT, 0x00, 0x80},
    {kIIe, kCtrl, kCapsOff, VK_CONTROL, 0x00, 0x80},
    {kIIe, kNone, kCapsOff, VK_MENU, 0x00, 0x80},
    {kIIe, kNone, kCapsOn, VK_CAPITAL, 0x00, 0x80},
    {kIIPlus, kNone, kCapsOn, VK_CAPITAL, 0x00, 0x80},
    {kIIe, kNone, kCapsOff, VK_CANCEL, 0x00, 0x80},  // no Ctrl: no reset on the //e
    {kIIe, kNone, kCapsOff, VK_PAUSE, 0x00, 0x80},
    {kIIe, kNone, kCapsOff, VK_CLEAR, 0x00, 0x80},
    {kIIe, kNone, kCapsOff, VK_PRIOR, 0x00, 0x80},
    {kIIe, kShift, kCapsOff, VK_NEXT, 0x00, 0x80},
    {kIIe, kNone, kCapsOff, VK_END, 0x00, 0x80},
    {kIIe, kCtrl, kCapsOff, VK_HOME, 0x00, 0x80},
    {kIIe, kNone, kCapsOff, VK_INSERT, 0x00, 0x80},
    {kIIe, kNone, kCapsOff, VK_NUMLOCK, 0x00, 0x80},
    {kIIe, kNone, kCapsOff, VK_SCROLL, 0x00, 0x80},
};

TEST(Keyboard, EveryKeyCaseGivesItsCharacterAtC000AndC010) {
  for (const KeyCase& c : kKeyCases) {
    HeadlessReleaseAllKeys();
    // Caps Lock off in the module first, so that on the ][+ only its own rule makes capitals.
    BecomeMachine(kIIe);
    PressCapsLock(false);
    BecomeMachine(c.machine);
    PressCapsLock(c.caps == kCapsOn);
    InputKeyHeld(VK_SHIFT, c.held == kShift || c.held == kShiftCtrl);
    InputKeyHeld(VK_CONTROL, c.held == kCtrl || c.held == kShiftCtrl);
    Press(c.keyCode);
    SCOPED_TRACE(testing::Message() << "machine " << c.machine << ", held " << c.held << ", caps " << c.caps
                                    << ", key $" << std::hex << c.keyCode);
    EXPECT_EQ(ReadIo(0xC000), c.data);
    EXPECT_EQ(ReadIo(0xC010), c.clearStrobe);
  }
}

TEST(Keyboard, AModifierPressedBeforeTheProgramReadsLosesTheKey) {
  BecomeMachine(kIIe);
  PressCapsLock(false);
  for (int modifier : {VK_SHIFT, VK_CONTROL}) {
    Press('A');
    Release('A');
    ASSERT_EQ(ReadIo(0xC000), 0xE1);
    Press(modifier);
    EXPECT_EQ(ReadIo(0xC000), 0x00) << "modifier $" << std::hex << modifier;
    EXPECT_EQ(KeyboardGetLastChar(), 0x00);
    Release(modifier);
  }
}

TEST(Keyboard, FunctionKeysAndCodesPastTheTableChangeNothing) {
  BecomeMachine(kIIe);
  PressCapsLock(false);
  Press('A');
  Release('A');
  std::vector<int> codes;
  for (int code = VK_F1; code <= VK_F12; ++code) codes.push_back(code);  // F12 without Ctrl: no reset
  for (int code = 0xF0; code <= 0xFF; ++code) codes.push_back(code);
  for (int code : codes) {
    Press(code);  // and kept down
    EXPECT_EQ(ReadIo(0xC000), 0xE1) << "key $" << std::hex << code;
  }
  // The key-down bit still asks about the A key, which is up.
  EXPECT_EQ(ReadIo(0xC010), 0x61);
}

// ---- The strobe and the key-down bit ------------------------------------------------------

class KeyboardStrobe : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReleaseAllKeys();
    BecomeMachine(kIIe);
    PressCapsLock(false);
  }
};

TEST_F(KeyboardStrobe, C010TellsWhetherTheLastKeyIsStillDownAndClearsTheStrobeEitherWay) {
  Press('A');
  EXPECT_EQ(ReadIo(0xC010), 0xE1);
  EXPECT_EQ(ReadIo(0xC000), 0x61);  // strobe gone, character kept
  EXPECT_EQ(ReadIo(0xC010), 0xE1);
  Release('A');
  EXPECT_EQ(ReadIo(0xC010), 0x61);

  Press('B');
  Release('B');
  EXPECT_EQ(ReadIo(0xC000), 0xE2);
  EXPECT_EQ(ReadIo(0xC010), 0x62);
  EXPECT_EQ(ReadIo(0xC000), 0x62);
}

TEST_F(KeyboardStrobe, TheKeyDownBitFollowsOnlyTheLastKey) {
  Press('A');
  Press('B');
  Release('B');
  EXPECT_EQ(ReadIo(0xC010), 0x62) << "A is still down, but B was the last key";
}

TEST_F(KeyboardStrobe, AWriteToC015ClearsTheStrobeLikeAReadOfC010) {
  Press('A');
  Release('A');
  WriteIo(0xC015, 0xFF);
  EXPECT_EQ(ReadIo(0xC000), 0x61);
  EXPECT_EQ(KeyboardGetLastChar(), 0x61);
}

TEST_F(KeyboardStrobe, ANewKeyOverwritesAnUnreadOne) {
  Press('A');
  Press('B');
  EXPECT_EQ(ReadIo(0xC000), 0xE2);
  EXPECT_EQ(ReadIo(0xC010), 0xE2);
  EXPECT_EQ(ReadIo(0xC000), 0x62);  // nothing queued behind it
}

TEST_F(KeyboardStrobe, EveryKeyboardRegisterAccessIsCountedUntilTheCountIsTaken) {
  KeyboardGetPollCount();
  Press('A');  // key-downs are no accesses
  ReadIo(0xC000);
  ReadIo(0xC007);
  ReadIo(0xC00F);
  ReadIo(0xC010);
  ReadIo(0xC011);  // a memory status read: it shows the latch but is not the keyboard's
  WriteIo(0xC010, 0);
  WriteIo(0xC01F, 0);
  EXPECT_EQ(KeyboardGetPollCount(), 6u);
  EXPECT_EQ(KeyboardGetPollCount(), 0u);
  ReadIo(0xC000);
  EXPECT_EQ(KeyboardGetPollCount(), 1u);
}

// ---- Caps Lock ----------------------------------------------------------------------------

TEST(KeyboardCapsLock, StartsOnAndFollowsTheHostsToggleAtEachCapsLockKeyOnTheIIe) {
  BecomeMachine(kIIe);
  EXPECT_TRUE(KeyboardGetCapsLock());
  Press('A');
  EXPECT_EQ(ReadIo(0xC000), 0xC1);

  HeadlessSetKeyToggled(VK_CAPITAL, false);  // no key-down yet: the module keeps its state
  Press('A');
  EXPECT_EQ(ReadIo(0xC000), 0xC1);

  Press(VK_CAPITAL);
  EXPECT_FALSE(KeyboardGetCapsLock());
  EXPECT_EQ(ReadIo(0xC000), 0x00);
  Press('A');
  EXPECT_EQ(ReadIo(0xC000), 0xE1);

  PressCapsLock(true);
  EXPECT_TRUE(KeyboardGetCapsLock());
  Press('A');
  EXPECT_EQ(ReadIo(0xC000), 0xC1);
}

// The host's own lock starts off and the machine's on, so they may disagree: every press of the
// key flips the machine's lock, from the first, whatever the host's toggle then says.
TEST(KeyboardCapsLock, EveryPressFlipsTheIIesLockWhateverTheHostsToggle) {
  BecomeMachine(kIIe);
  bool expected = true;
  for (bool hostToggle : {true, false, true, true}) {
    HeadlessSetKeyToggled(VK_CAPITAL, hostToggle);
    Press(VK_CAPITAL);
    Release(VK_CAPITAL);
    expected = !expected;
    EXPECT_EQ(KeyboardGetCapsLock(), expected) << "host toggle " << hostToggle;
    Press('A');
    EXPECT_EQ(ReadIo(0xC000), expected ? 0xC1 : 0xE1);
  }
}

TEST(KeyboardCapsLock, TheIIPlusIgnoresTheCapsLockKey) {
  BecomeMachine(kIIPlus);
  PressCapsLock(false);
  EXPECT_TRUE(KeyboardGetCapsLock());
  EXPECT_EQ(ReadIo(0xC000), 0x00);  // still typed, as nothing
  BecomeMachine(kIIe);
  Press('A');
  EXPECT_EQ(ReadIo(0xC000), 0xC1);
}

// ---- The reset keys -----------------------------------------------------------------------

struct ResetCase {
  uint32_t machine;
  int keyCode;
  bool ctrl;
  uint16_t pc;         // after the key
  bool switchesReset;  // the memory switches back at power-on
  uint8_t data;        // $C000 after the key; 'A' was typed before it
};

// The language card's RAM is read before the key, and holds the vector $2000 at $FFFC.
constexpr uint16_t kRamVector = 0x2000;
constexpr uint16_t kUntouchedPc = 0x1234;

const ResetCase kResetCases[] = {
    {kIIe, VK_F12, true, kRomResetVector, true, 0xE1},
    {kIIe, VK_F12, false, kUntouchedPc, false, 0xE1},
    {kIIe, VK_CANCEL, true, kRomResetVector, true, 0x00},
    {kIIe, VK_CANCEL, false, kUntouchedPc, false, 0x00},
    {kIIPlus, VK_F12, false, kRamVector, false, 0xC1},
    {kIIPlus, VK_F12, true, kRamVector, false, 0xC1},
    {kIIPlus, VK_CANCEL, false, kRamVector, false, 0x00},
};

TEST(KeyboardReset, ResetKeysLoadPcFromFFFCAndKeepRamAndRegisters) {
  for (const ResetCase& c : kResetCases) {
    SCOPED_TRACE(testing::Message() << "machine " << c.machine << ", key $" << std::hex << c.keyCode
                                    << (c.ctrl ? " with Ctrl" : ""));
    TestFolder folder;
    TestStartMachine(folder, c.machine);
    HeadlessReleaseAllKeys();
    InputAllKeysUp();
    PressCapsLock(false);
    Press('A');
    Release('A');

    ReadIo(0xC083);  // language card bank 2, RAM read and write
    Store(0xFFFC, uint8_t(kRamVector));
    Store(0xFFFD, uint8_t(kRamVector >> 8));
    ASSERT_EQ(Memory().image[0xFFFC] | Memory().image[0xFFFD] << 8, kRamVector);
    Store(0x0800, 0xA5);
    uint32_t modeBefore = Memory().mode;
    ASSERT_NE(modeBefore, kMemoryModePowerOn);
    Cpu().registers = {0x11, 0x22, 0x33, 0xC5, kUntouchedPc, 0x01E0};

    InputKeyHeld(VK_CONTROL, c.ctrl);
    Press(c.keyCode);

    EXPECT_EQ(Cpu().registers.pc, c.pc);
    EXPECT_EQ(Cpu().registers.a, 0x11);
    EXPECT_EQ(Cpu().registers.x, 0x22);
    EXPECT_EQ(Cpu().registers.y, 0x33);
    EXPECT_EQ(Cpu().registers.ps, 0xC5);
    EXPECT_EQ(Cpu().registers.sp, 0x01E0);
    EXPECT_EQ(Memory().image[0x0800], 0xA5);
    EXPECT_EQ(Memory().mode, c.switchesReset ? kMemoryModePowerOn : modeBefore);
    EXPECT_EQ(ReadIo(0xC000), c.data);
    MemoryDestroy();
  }
}

}  // namespace
