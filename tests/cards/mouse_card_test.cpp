// The mouse card on both machines and both timing models: a program of the tests' own calls the
// page's entries as a program using the mouse does, through the table at $Cn12 with X = $Cn and
// Y = $n0, and reads the position and the button from the screen holes after scripted moves of
// the host's mouse; the vertical-blank, movement and button interrupts and SERVEMOUSE's answer;
// the calls the card refuses; a save state in the middle of a move; the slot's default.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cards/mouse/mouse_card.h"
#include "cards/slots.h"
#include "machine/input.h"
#include "machine/machine_state.h"
#include "machine/state_file.h"
#include "shell/settings.h"
#include "tests/firmware/firmware_fixture.h"
#include "video/scanner.h"

namespace {

constexpr uint32_t kSlot = 5;
constexpr uint8_t kPage = 0xC0 + kSlot;
constexpr uint16_t kPageAddress = kPage << 8;
constexpr uint16_t kProgram = 0x0300;
constexpr uint16_t kCarry = 0x0380;   // the status the call returned with
constexpr uint16_t kHandler = 0x0900;
constexpr uint16_t kIrqVector = 0x03FE;
constexpr uint32_t kCallLimit = 2000;  // cycles: far more than a call takes

enum Entry : uint8_t { kSetMouse, kServeMouse, kReadMouse, kClearMouse, kPosMouse, kClampMouse, kHomeMouse, kInitMouse };
constexpr uint8_t kEntryTable = 0x12;
constexpr uint8_t kClampX = 0, kClampY = 1;

// The slot's screen holes, and slot 0's, which hold CLAMPMOUSE's bounds.
constexpr uint16_t kXLow = 0x0478, kYLow = 0x04F8, kXHigh = 0x0578, kYHigh = 0x05F8, kStatus = 0x0778,
                   kMode = 0x07F8;

// Host positions on a window of 0-255: 65535 is 255 × 257, so k × 257 is position k exactly.
constexpr int32_t kStep = kMouseHostScale / 255;

using Bytes = std::vector<uint8_t>;

uint8_t Byte(uint16_t address) { return Memory().image[address]; }

struct Holes {
  int x, y;
  uint8_t status, mode;
};

Holes ReadHoles() {
  return {int16_t(Byte(kXLow + kSlot) | Byte(kXHigh + kSlot) << 8), int16_t(Byte(kYLow + kSlot) | Byte(kYHigh + kSlot) << 8),
          Byte(kStatus + kSlot), Byte(kMode + kSlot)};
}

// LDA $Cn12+entry; STA the JSR's low byte; LDA #a; LDX #$Cn; LDY #$n0; JSR $Cnxx; PHP; PLA;
// STA kCarry; then a loop.
Bytes CallProgram(Entry entry, uint8_t a) {
  return {0xAD, uint8_t(kEntryTable + entry), kPage, 0x8D, 0x0D, 0x03, 0xA9, a, 0xA2, kPage, 0xA0, uint8_t(kSlot << 4),
          0x20, 0x00, kPage, 0x08, 0x68, 0x8D, uint8_t(kCarry), uint8_t(kCarry >> 8), 0x4C, 0x14, 0x03};
}
constexpr uint16_t kProgramEnd = kProgram + 0x14;

class MouseCard : public FirmwareTest, public ::testing::WithParamInterface<TestModel> {
 protected:
  void Start() {
    SettingsWriteString("Configuration", "Slot 5", 1, "Mouse Card");  // the ][+'s is empty by default
    timing = GetParam().timing;
    FirmwareTest::Start(GetParam().machine);
    ASSERT_EQ(SlotsCard(kSlot), &kMouseCard);
  }

  // One instruction, with the input due taking effect first, as the pacing has it.
  static void Step() {
    InputApplyDue();
    firmware::UpdateDevices(CpuExecuteCycles(0));
  }
  static bool RunTo(uint16_t address, uint64_t limit) {
    uint64_t end = InputNow() + limit;
    while (Cpu().registers.pc != address && InputNow() < end) Step();
    return Cpu().registers.pc == address;
  }
  static void RunFor(uint64_t cycles) {
    for (uint64_t end = InputNow() + cycles; InputNow() < end;) Step();
  }

  // Calls `entry` with A = `a`; true when it returned with the carry set (refused).
  bool Call(Entry entry, uint8_t a = 0) {
    TestPoke(kProgram, CallProgram(entry, a));
    Cpu().registers.pc = kProgram;
    EXPECT_TRUE(RunTo(kProgramEnd, kCallLimit)) << "the call of entry " << int(entry) << " did not return";
    return Byte(kCarry) & AF_CARRY;
  }
  void Clamp(uint8_t axis, int least, int greatest) {
    TestPoke(kXLow, {uint8_t(least)});
    TestPoke(kXHigh, {uint8_t(least >> 8)});
    TestPoke(kYLow, {uint8_t(greatest)});
    TestPoke(kYHigh, {uint8_t(greatest >> 8)});
    EXPECT_FALSE(Call(kClampMouse, axis));
  }
  // The host's moves and button take effect a little later, at their own cycle.
  static void HostMove(int32_t x, int32_t y) { ASSERT_TRUE(InputPush({InputNow() + 10, InputKind::CardMouseMove, x, y})); }
  static void HostButton(bool down) { ASSERT_TRUE(InputPush({InputNow() + 10, InputKind::CardMouseButton, 0, down})); }
  Holes Read() {
    EXPECT_FALSE(Call(kReadMouse));
    return ReadHoles();
  }
};

void ExpectHoles(const Holes& h, int x, int y, uint8_t status, const char* what = "") {
  EXPECT_EQ(h.x, x) << what;
  EXPECT_EQ(h.y, y) << what;
  EXPECT_EQ(TestHex(h.status), TestHex(status)) << what;
}

TEST_P(MouseCard, ThePageHoldsTheBytesAProgramLooksForAndATableIntoItself) {
  Start();
  const uint8_t* page = Memory().image + kPageAddress;
  EXPECT_EQ(TestHex(page[0x05]), TestHex(0x38));
  EXPECT_EQ(TestHex(page[0x07]), TestHex(0x18));
  EXPECT_EQ(TestHex(page[0x0B]), TestHex(0x01));
  EXPECT_EQ(TestHex(page[0x0C]), TestHex(0x20));
  EXPECT_EQ(TestHex(page[0xFB]), TestHex(0xD6));
  for (int entry = kSetMouse; entry <= kInitMouse; ++entry) {
    EXPECT_GT(page[kEntryTable + entry], 0x19) << "entry " << entry << " lies past the table";
    for (int other = kSetMouse; other < entry; ++other) EXPECT_NE(page[kEntryTable + entry], page[kEntryTable + other]);
  }
}

TEST_P(MouseCard, TheEntriesMoveClampPlaceAndReadThePositionAndTheButtonInTheHoles) {
  Start();
  ASSERT_FALSE(Call(kInitMouse));
  ExpectHoles(ReadHoles(), 0, 0, 0x00);
  EXPECT_EQ(ReadHoles().mode, 0);

  HostMove(kMouseHostScale, kMouseHostScale);
  RunFor(100);
  ExpectHoles(Read(), 0, 0, 0x00, "the mouse is off: the host's moves do not reach it");

  ASSERT_FALSE(Call(kSetMouse, kMouseModeOn));
  EXPECT_EQ(ReadHoles().mode, kMouseModeOn);
  HostMove(kMouseHostScale, kMouseHostScale);
  RunFor(100);
  ExpectHoles(Read(), 1023, 1023, kMouseStatusMoved, "the default window, 0-1023");
  ExpectHoles(Read(), 1023, 1023, 0x00, "no move since the last read");

  Clamp(kClampX, 0, 255);
  Clamp(kClampY, 0, 255);
  ExpectHoles(Read(), 255, 255, 0x00, "the clamp keeps the position inside the window");
  HostMove(100 * kStep, 37 * kStep);
  RunFor(100);
  ExpectHoles(Read(), 100, 37, kMouseStatusMoved, "the host's place scaled into the window");

  Clamp(kClampX, -50, 50);
  Clamp(kClampY, 300, 555);
  HostMove(0, 255 * kStep);
  RunFor(100);
  ExpectHoles(Read(), -50, 555, kMouseStatusMoved, "a window below zero and above 255");

  TestPoke(kXLow + kSlot, {20});
  TestPoke(kXHigh + kSlot, {0});
  TestPoke(kYLow + kSlot, {uint8_t(400)});
  TestPoke(kYHigh + kSlot, {uint8_t(400 >> 8)});
  ASSERT_FALSE(Call(kPosMouse));
  ExpectHoles(Read(), 20, 400, 0x00, "POSMOUSE takes the slot's holes");
  ASSERT_FALSE(Call(kHomeMouse));
  ExpectHoles(Read(), -50, 300, 0x00, "HOMEMOUSE: the window's top left");

  HostButton(true);
  RunFor(100);
  ExpectHoles(Read(), -50, 300, kMouseStatusDown);
  ExpectHoles(Read(), -50, 300, kMouseStatusDown | kMouseStatusWasDown);
  HostButton(false);
  RunFor(100);
  ExpectHoles(Read(), -50, 300, kMouseStatusWasDown);
  ExpectHoles(Read(), -50, 300, 0x00);

  HostButton(true);
  HostMove(50 * kStep, 0);
  RunFor(100);
  ASSERT_FALSE(Call(kClearMouse));
  ExpectHoles(ReadHoles(), 0, 0, 0x00, "CLEARMOUSE");
  ExpectHoles(Read(), 0, 0, kMouseStatusDown, "the button is still down; the move was cleared");
}

TEST_P(MouseCard, BadCallsAreRefusedWithTheCarrySetAndChangeNothing) {
  Start();
  ASSERT_FALSE(Call(kInitMouse));
  ASSERT_FALSE(Call(kSetMouse, kMouseModeOn | kMouseModeButtonInterrupt));
  struct BadCall {
    const char* what;
    Entry entry;
    uint8_t a;
    int least, greatest;  // for CLAMPMOUSE
  };
  const BadCall kBad[] = {
      {"a mode above $0F", kSetMouse, 0x10, 0, 0},
      {"mode $FF", kSetMouse, 0xFF, 0, 0},
      {"a clamp of axis 2", kClampMouse, 2, 0, 100},
      {"a window whose least bound is above its greatest", kClampMouse, kClampX, 10, 9},
      {"SERVEMOUSE with no interrupt of the card's", kServeMouse, 0, 0, 0},
  };
  for (const BadCall& bad : kBad) {
    SCOPED_TRACE(bad.what);
    TestPoke(kXLow, {uint8_t(bad.least)});
    TestPoke(kXHigh, {uint8_t(bad.least >> 8)});
    TestPoke(kYLow, {uint8_t(bad.greatest)});
    TestPoke(kYHigh, {uint8_t(bad.greatest >> 8)});
    EXPECT_TRUE(Call(bad.entry, bad.a));
    EXPECT_EQ(ReadHoles().mode, kMouseModeOn | kMouseModeButtonInterrupt) << "the mode stays";
    HostMove(kMouseHostScale, kMouseHostScale);
    RunFor(100);
    EXPECT_EQ(Read().x, 1023) << "the window stays 0-1023";
    HostMove(0, 0);
    RunFor(100);
  }
  EXPECT_FALSE(Call(kSetMouse, kMouseModeAll)) << "the widest good mode";
  EXPECT_EQ(Cpu().irqLines, 0u);
}

// The handler calls SERVEMOUSE and, when the card answers that the interrupt was its own,
// counts it and keeps the status byte; then returns as the firmware's handler wants.
Bytes HandlerCode(uint16_t serve) {
  return {0xA2, kPage, 0xA0, uint8_t(kSlot << 4), 0x20, uint8_t(serve), uint8_t(serve >> 8),  // JSR SERVEMOUSE
          0xB0, 0x08,                                                                        // BCS not ours
          0xE6, 0x06,                                                                        // INC $06
          0xAD, uint8_t(kStatus + kSlot), uint8_t((kStatus + kSlot) >> 8), 0x85, 0x07,        // the status into $07
          0xA5, 0x45, 0x40};                                                                 // LDA $45; RTI
}
constexpr uint8_t kServed = 0x06, kServedStatus = 0x07;

TEST_P(MouseCard, TheVerticalBlankInterruptComesOnceAFrameAtTheBlankAndServeMouseTakesIt) {
  Start();
  uint16_t serve = kPageAddress | Byte(kPageAddress + kEntryTable + kServeMouse);
  TestPoke(kHandler, HandlerCode(serve));
  TestPoke(kIrqVector, {uint8_t(kHandler), uint8_t(kHandler >> 8)});
  TestPoke(kServed, {0, 0});
  ASSERT_FALSE(Call(kInitMouse));
  ASSERT_FALSE(Call(kSetMouse, kMouseModeOn | kMouseModeVblInterrupt));
  TestPoke(kProgram, {0x58, 0x4C, 0x01, 0x03});  // CLI; a loop
  Cpu().registers.pc = kProgram;

  constexpr int kFrames = 6;
  constexpr uint32_t kBlank = kScannerVisibleLines * kScannerCyclesPerLine;
  // The instruction under way, the entry's own cycles and the ROM's way to the program's handler
  // (on the //e past saving its memory configuration).
  constexpr uint32_t kEntryLatency = 160;
  constexpr double kAlignment = 8;  // the loop's instruction the blank falls in
  std::vector<uint64_t> entries;
  while (entries.size() < kFrames) {
    ASSERT_TRUE(RunTo(kHandler, 2 * kScannerCyclesPerFrame)) << "no interrupt within two frames";
    entries.push_back(InputNow());
    Step();
  }
  for (size_t k = 0; k < entries.size(); ++k) {
    uint32_t frameCycle = VideoScannerFrameCycle(entries[k]);
    EXPECT_GE(frameCycle, kBlank) << "entry " << k;
    EXPECT_LE(frameCycle, kBlank + kEntryLatency) << "entry " << k;
    if (k > 0) {
      EXPECT_NEAR(double(entries[k] - entries[k - 1]), kScannerCyclesPerFrame, kAlignment) << "entry " << k;
    }
  }
  ASSERT_TRUE(RunTo(kProgram + 1, 200));
  EXPECT_EQ(Byte(kServed), kFrames) << "SERVEMOUSE took every one as the card's";
  EXPECT_EQ(TestHex(Byte(kServedStatus) & 0x0E), TestHex(kMouseStatusVblCause));
  EXPECT_EQ(Cpu().irqLines, 0u) << "SERVEMOUSE let IRQ go";

  ASSERT_FALSE(Call(kSetMouse, kMouseModeOn));
  RunFor(2 * kScannerCyclesPerFrame);
  EXPECT_EQ(Cpu().irqLines, 0u) << "with the mode's bit off, no more interrupts";
}

TEST_P(MouseCard, MovesAndPressesInterruptWhenTheModeAsksAndOnlyThen) {
  struct Case {
    const char* what;
    uint8_t mode;
    bool move;  // else a press
    uint8_t cause;  // 0: no interrupt
  };
  const Case kCases[] = {
      {"a move, movement interrupts on", kMouseModeOn | kMouseModeMoveInterrupt, true, kMouseStatusMoveCause},
      {"a press, button interrupts on", kMouseModeOn | kMouseModeButtonInterrupt, false, kMouseStatusButtonCause},
      {"a move, only button interrupts on", kMouseModeOn | kMouseModeButtonInterrupt, true, 0},
      {"a press, only movement interrupts on", kMouseModeOn | kMouseModeMoveInterrupt, false, 0},
  };
  Start();
  uint16_t serve = kPageAddress | Byte(kPageAddress + kEntryTable + kServeMouse);
  TestPoke(kHandler, HandlerCode(serve));
  TestPoke(kIrqVector, {uint8_t(kHandler), uint8_t(kHandler >> 8)});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TestPoke(kServed, {0, 0});
    ASSERT_FALSE(Call(kInitMouse));
    ASSERT_FALSE(Call(kSetMouse, c.mode));
    TestPoke(kProgram, {0x58, 0x4C, 0x01, 0x03});  // CLI; a loop
    Cpu().registers.pc = kProgram;
    if (c.move)
      HostMove(kMouseHostScale / 2, kMouseHostScale / 3);
    else
      HostButton(true);
    RunFor(1000);
    EXPECT_EQ(Byte(kServed), c.cause ? 1 : 0);
    if (c.cause) {
      EXPECT_EQ(TestHex(Byte(kServedStatus) & 0x0E), TestHex(c.cause));
    }
    EXPECT_EQ(Cpu().irqLines, 0u);
    HostButton(false);
    RunFor(100);
    Cpu().registers.ps |= AF_INTERRUPT;
  }
}

TEST_P(MouseCard, ASaveStateInTheMiddleOfAMoveGoesOnAsTheMachineWould) {
  Start();
  ASSERT_FALSE(Call(kInitMouse));
  Clamp(kClampX, 0, 255);
  Clamp(kClampY, 0, 255);
  ASSERT_FALSE(Call(kSetMouse, kMouseModeOn | kMouseModeVblInterrupt));
  // A program reading the mouse over and over with interrupts held off: SEI, then JSR READMOUSE
  // and again.
  uint16_t read = kPageAddress | Byte(kPageAddress + kEntryTable + kReadMouse);
  TestPoke(kProgram,
           {0x78, 0xA2, kPage, 0xA0, uint8_t(kSlot << 4), 0x20, uint8_t(read), uint8_t(read >> 8), 0x4C, 0x01, 0x03});
  Cpu().registers.pc = kProgram;
  // A drag across the window: the button down, then a move every 2,000 cycles.
  uint64_t start = InputNow() + 100;
  ASSERT_TRUE(InputPush({start, InputKind::CardMouseButton, 0, 1}));
  for (int32_t k = 1; k <= 40; ++k)
    ASSERT_TRUE(InputPush({start + uint64_t(k) * 2000, InputKind::CardMouseMove, k * 6 * kStep, k * 3 * kStep}));
  RunFor(41000);  // halfway
  Holes halfway = ReadHoles();
  EXPECT_GT(halfway.x, 0);
  EXPECT_LT(halfway.x, 240);
  std::string message;
  StateFile file;
  ASSERT_TRUE(file.Parse(MachineSaveState().Finish(), message)) << message;

  RunFor(50000);
  Holes straight = ReadHoles();
  uint32_t straightIrq = Cpu().irqLines;
  ExpectHoles(straight, 240, 120, straight.status);
  EXPECT_TRUE(straight.status & kMouseStatusDown);
  EXPECT_EQ(straightIrq, CpuIrqSource(kSlot)) << "the vertical blank's interrupt, which nothing serves with I set";

  ASSERT_TRUE(MachineLoadState(file, message)) << message;
  ExpectHoles(ReadHoles(), halfway.x, halfway.y, halfway.status);
  RunFor(50000);
  Holes resumed = ReadHoles();
  ExpectHoles(resumed, straight.x, straight.y, straight.status);
  EXPECT_EQ(Cpu().irqLines, straightIrq);
  EXPECT_FALSE(kMouseCard.loadState(kSlot, "\x01\x02", message));
  EXPECT_EQ(message, "The save state is damaged: the mouse card's state does not hold what it should.");
}

INSTANTIATE_TEST_SUITE_P(BothMachinesAndTimings, MouseCard, ::testing::ValuesIn(kTestModels), [](const auto& info) {
  return std::string(info.param.machine == MACHINE_APPLE2E ? "Apple2e" : "Apple2Plus") +
         (info.param.timing == CPU_TIMING_EXACT ? "Exact" : "AsSpecified");
});

// The default slot 5 (no setting): the //e's holds the mouse card, the ][+'s nothing (the suite
// above puts one into a ][+).
class MouseCardDefault : public FirmwareTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(MouseCardDefault, IsInTheIIesSlot5AndNotInTheIIPluss) {
  Start(GetParam());
  EXPECT_EQ(SlotsCard(kSlot), GetParam() == MACHINE_APPLE2E ? &kMouseCard : nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothMachines, MouseCardDefault, ::testing::Values(MACHINE_APPLE2PLUS, MACHINE_APPLE2E),
                         [](const auto& info) { return info.param == MACHINE_APPLE2PLUS ? "Apple2Plus" : "Apple2e"; });

}  // namespace
