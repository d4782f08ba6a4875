// The joystick: the paddle timers and their decay, the firmware's paddle loop, the keypad, the
// buttons and their latches, the host's joystick and the choice of source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "devices/joystick.h"
#include "host/headless/headless.h"
#include "host/joystick.h"
#include "host/keys.h"
#include "machine/input.h"
#include "machine/machine.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "shell/pacing.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint16_t kQuietPc = 0x0300;  // zeros after the power-on reset: no loop here
constexpr uint16_t kLoopPc = 0x0800;   // the firmware's loop bytes, for reads that count
const std::vector<uint8_t> kFirmwareLoop = {0x10, 0x04, 0xC8, 0xD0, 0xF8, 0x88};
// ReadStick and the other read loops stop here, so a timer that does not run down ends as a failed
// check and not as a test that hangs.
constexpr int kReadLimit = 1000;  // more set reads than any position can give
// An arbitrary non-zero start for the virtual clock. The tests move it only relative to this with
// HeadlessAdvanceClock.
constexpr uint32_t kStartTick = 1000;

constexpr uint16_t kButton0 = 0xC061;
constexpr uint16_t kButton1 = 0xC062;
constexpr uint16_t kButton2 = 0xC063;
constexpr uint16_t kPaddle0 = 0xC064;
constexpr uint16_t kPaddle1 = 0xC065;
constexpr uint16_t kTrigger = 0xC070;

// A button or trigger read comes after a slice's end, where the program polls the host's joystick.
uint8_t ReadIo(uint16_t address, uint16_t pc = kQuietPc) {
  if (address == kTrigger || (address >= kButton0 && address <= kButton2)) JoystickPollHost();
  // The low byte of the address picks the handler. The pc goes along because a paddle read is
  // judged by the code around it: with kLoopPc it counts as the firmware's loop, with kQuietPc as
  // ordinary code that falls by at most eight a step.
  return IoReadTable[address & 0xFF](pc, address, 0, 0);
}
// Bit 7 is the sign of the byte, which is what the firmware's BPL tests: set means the timer still
// runs or the button is pressed.
bool Bit7(uint8_t value) { return (value & 0x80) != 0; }
bool ReadsSet(uint16_t address) { return Bit7(ReadIo(address)); }

void Trigger() { ReadIo(kTrigger); }

// What the firmware's loop counts: set reads after a trigger until the first clear one.
int CountPaddle(uint16_t paddle) {
  // Starts the timers afresh, so a count does not depend on how far earlier reads or updates had
  // lowered them.
  Trigger();
  int count = 0;
  while (count < kReadLimit && Bit7(ReadIo(paddle, kLoopPc))) ++count;
  // The count leaves out the clear read that ends it, so a stick at 20 gives 20 and a stick at 0
  // gives 0. A timer that never clears gives 1000, which matches no expected position.
  return count;
}

struct Stick {
  int x, y;
  bool operator==(const Stick&) const = default;
};
// The braces are evaluated from left to right, so x is counted first and then y, each after its
// own trigger. With the PC joystick as the source, that makes two polls of the host.
Stick ReadStick() { return {CountPaddle(kPaddle0), CountPaddle(kPaddle1)}; }

// gtest uses this to print both sticks when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Stick& stick) {
  return out << "(" << stick.x << ", " << stick.y << ")";
}

// The stick at (x, y), through the mouse (x of 255, y of 255 scales to itself).
void PlaceStick(int x, int y) { JoystickSetMousePosition(x, 255, y, 255); }

// A key event as the frame hands it over.
struct Key {
  int code;
  // Tells apart keys that share a code: VK_LEFT without it is the keypad's 4 with NumLock off,
  // with it the arrow of the cursor block. For VK_MENU it marks the right Alt.
  bool extended = false;
  bool down = true;
  // The auto-repeat of a key already down, sent with down still true. The two keypad sources treat
  // it differently.
  bool repeat = false;
};
Key Down(int code) { return {code}; }
Key Up(int code) { return {code, false, false}; }
Key Repeat(int code) { return {code, false, true, true}; }
bool Send(const Key& key) { return JoystickProcessKey(key.code, key.extended, key.down, key.repeat); }

// Test names for the sources.
std::string SourceName(const ::testing::TestParamInfo<uint32_t>& info) {
  // Indexed by the source's own value, so the order here must follow the numbering of the
  // JOYSTICK_ constants.
  static const char* const kNames[] = {"Disabled", "PcJoystick", "Keypad", "CenteringKeypad", "Mouse"};
  return kNames[info.param];
}

// Starts an Apple IIe for each test with the firmware's loop bytes in RAM, the clock stopped and
// the joystick disabled. A test then picks a source, feeds it keys, mouse moves or scripted host
// readings, and looks at the result through the I/O tables as a program would.
class JoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestStartMachine(folder, MACHINE_APPLE2E);
    TestPoke(kLoopPc, kFirmwareLoop);
    // With the virtual clock, time stands still until a test advances it, which the tests of the
    // ten millisecond poll interval rely on.
    HeadlessUseVirtualClock(true, kStartTick);
    // JoystickType is a global, so it is set here whatever an earlier test left in it.
    JoystickType = JOYSTICK_DISABLED;
  }

  // Selects the source directly, as the shell does from the settings.
  static void Use(uint32_t type) { JoystickType = type; }

  TestFolder folder;
};

// ---- Paddle timers -----------------------------------------------------------------------

TEST_F(JoystickTest, StartsCentred) { EXPECT_EQ(ReadStick(), (Stick{127, 127})); }

// The test indexes both lists with the same step, so they must have the same length.
struct DecayCase {
  const char* name;
  std::vector<int> readsPerStep;  // step 0 holds the trigger; JoystickUpdate after each step
  std::vector<int> setReads;      // of those reads, how many see bit 7 set (the first ones)
};
// gtest calls PrintTo to describe a parameter. Without it a struct like this would be shown as raw
// bytes.
void PrintTo(const DecayCase& c, std::ostream* out) { *out << c.name; }

// Stick x = 20: up to 8 per step by reads, the rest of the 8 by the update, nothing by the
// update that ends the trigger's step.
const DecayCase kDecayCases[] = {
    {"ReadsInTheTriggerStepStopAfterEight", {28, 13, 6}, {28, 13, 4}},
    {"UpdatesAloneTakeEightPerLaterStep", {0, 0, 0, 6}, {0, 0, 0, 4}},
    {"UpdateTakesWhatTheReadsLeft", {8, 3, 6}, {8, 3, 4}},
    {"ClearsInTheSecondStepAfterTheTrigger", {8, 0, 5}, {8, 0, 4}},
};

class PaddleDecayTest : public JoystickTest, public ::testing::WithParamInterface<DecayCase> {};

// Traced for {28, 13, 6}: the first 8 reads take 20 to 12 and the other 20 change nothing. The
// update ending the trigger's step takes nothing. In the next step 8 of the 13 reads take 12 to 4,
// leaving the update nothing to take, and in the last step 4 reads are set and the rest clear. For
// {8, 3, 6} the second step goes from 12 to 9 by reads and to 4 by its update.
TEST_P(PaddleDecayTest, TimerFallsByStepsOutsideTheFirmwareLoop) {
  const DecayCase& c = GetParam();
  // The source is still JOYSTICK_DISABLED. The mouse position is used here as a direct way to
  // place the stick.
  PlaceStick(20, 0);
  Trigger();
  for (size_t step = 0; step < c.readsPerStep.size(); ++step) {
    for (int read = 0; read < c.readsPerStep[step]; ++read) {
      // Set reads come first, and once the timer has reached 0 the rest of the step must stay
      // clear.
      EXPECT_EQ(ReadsSet(kPaddle0), read < c.setReads[step]) << "step " << step << ", read " << read;
    }
    JoystickUpdate(100);
  }
}

INSTANTIATE_TEST_SUITE_P(Paddles, PaddleDecayTest, ::testing::ValuesIn(kDecayCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JoystickTest, ReadingOnePaddleLowersBoth) {
  PlaceStick(20, 10);
  Trigger();
  for (int read = 0; read < 8; ++read) ReadIo(kPaddle0);
  // Ends the trigger's step, whose eight falls the reads above have used up. Without it paddle 1
  // would stay at 2 and the last read below would still be set.
  JoystickUpdate(100);
  // Paddle 1 fell from 10 to 2 with paddle 0's reads.
  EXPECT_TRUE(ReadsSet(kPaddle1));
  EXPECT_TRUE(ReadsSet(kPaddle1));
  EXPECT_FALSE(ReadsSet(kPaddle1));
}

TEST_F(JoystickTest, WriteToTriggerStartsTheTimersToo) {
  PlaceStick(3, 3);
  // The handler is called straight from the write table, as ReadIo does from the read table, so
  // the write itself has to start the timers.
  IoWriteTable[kTrigger & 0xFF](kQuietPc, kTrigger, 1, 0);
  int set = 0;
  while (set < kReadLimit && ReadsSet(kPaddle0)) ++set;
  // Three is below the eight falls a step allows, so ordinary reads bring the timer to 0 without a
  // JoystickUpdate.
  EXPECT_EQ(set, 3);
}

class NearMissLoopTest : public JoystickTest, public ::testing::WithParamInterface<size_t> {};

// Code that differs from the loop in one byte is ordinary code: stick 10 falls to 2 in the
// trigger's step and stays there, where the loop would count it down to 0.
TEST_P(NearMissLoopTest, CountsAsOrdinaryCode) {
  constexpr uint16_t kNearMissPc = 0x0900;
  std::vector<uint8_t> code = kFirmwareLoop;
  // Flipping one bit guarantees a byte that differs from the loop's, while the other five still
  // match.
  code[GetParam()] ^= 0x01;
  TestPoke(kNearMissPc, code);
  PlaceStick(10, 10);
  Trigger();
  // Twenty reads are more than the stick's 10, so code taken for the loop would read clear from
  // the eleventh on.
  for (int read = 0; read < 20; ++read) EXPECT_TRUE(Bit7(ReadIo(kPaddle0, kNearMissPc))) << "read " << read;
}

// One case per byte of the loop, from 0 to 5, since the end of the range is left out.
INSTANTIATE_TEST_SUITE_P(Paddles, NearMissLoopTest, ::testing::Range(size_t(0), kFirmwareLoop.size()),
                         [](const auto& info) { return "Byte" + std::to_string(info.param); });

TEST_F(JoystickTest, TriggerAndReadsAreTimedAccesses) {
  Clock().totalCycles = 123456;
  Clock().lastTimedAccessCycles = 0;
  Trigger();
  EXPECT_EQ(Clock().lastTimedAccessCycles, 123456u);
  // A different count from the trigger's, so the check below cannot pass on the value the trigger
  // left behind.
  Clock().totalCycles = 234567;
  ReadIo(kPaddle1);
  EXPECT_EQ(Clock().lastTimedAccessCycles, 234567u);
}

// ---- The firmware's paddle loop on the CPU -----------------------------------------------

constexpr uint16_t kProgram = 0x0300;
// The closing JMP, 18 bytes into the program, jumps to itself. Cycles left over in a step are
// spent there, so the pc can be checked after any slice. The six bytes before it are the same as
// kFirmwareLoop.
constexpr uint16_t kProgramEnd = 0x0312;
// LDX #0; LDA $C070; LDY #0; NOP; NOP; loop: LDA $C064,X; BPL end; INY; BNE loop; DEY;
// end: JMP end.
const std::vector<uint8_t> kPaddleProgram = {0xA2, 0x00, 0xAD, 0x70, 0xC0, 0xA0, 0x00, 0xEA, 0xEA, 0xBD, 0x64,
                                             0xC0, 0x10, 0x04, 0xC8, 0xD0, 0xF8, 0x88, 0x4C, 0x12, 0x03};

struct LoopCase {
  int position;
  // One pass of the loop takes 11 cycles, so with steps of 100 a count of 20 spans several
  // updates, none of which may lower the timer on its own. With steps of 2000 a count of 9 fits
  // into one step and shows that the limit of eight does not hold for the loop.
  uint32_t stepCycles;  // CPU cycles between two JoystickUpdate calls
};
void PrintTo(const LoopCase& c, std::ostream* out) { *out << "position " << c.position << ", steps of " << c.stepCycles; }

class FirmwareLoopTest : public JoystickTest, public ::testing::WithParamInterface<LoopCase> {};

// Y goes up once per set read: at 20, twenty reads are set, the next is clear and BPL leaves with
// Y = 20. At 255 Y just fits. DEY is reached only if a 256th set read wraps Y to 0, and turns it
// back into 255.
TEST_P(FirmwareLoopTest, CountsTheStickPositionIntoY) {
  const LoopCase& c = GetParam();
  PlaceStick(c.position, 0);
  TestPoke(kProgram, kPaddleProgram);
  Cpu().registers.pc = kProgram;
  // The limit on steps ends the test if the program never reaches its last JMP, and the ASSERT
  // after the loop reports that.
  for (int step = 0; step < kReadLimit && Cpu().registers.pc != kProgramEnd; ++step) {
    CpuExecuteCycles(c.stepCycles);
    JoystickUpdate(c.stepCycles);
  }
  ASSERT_EQ(Cpu().registers.pc, kProgramEnd);
  EXPECT_EQ(Cpu().registers.y, c.position);
}

INSTANTIATE_TEST_SUITE_P(Paddles, FirmwareLoopTest,
                         ::testing::Values(LoopCase{0, 100}, LoopCase{1, 100}, LoopCase{20, 100}, LoopCase{127, 100},
                                           LoopCase{128, 100}, LoopCase{254, 100}, LoopCase{255, 100},
                                           LoopCase{9, 2000}, LoopCase{200, 2000}, LoopCase{255, 2000}),
                         [](const auto& info) {
                           // The position alone is not unique, as 255 is run with both step
                           // lengths, and gtest requires distinct test names.
                           return "Position" + std::to_string(info.param.position) + "Step" +
                                  std::to_string(info.param.stepCycles);
                         });

// ---- The keypad --------------------------------------------------------------------------

struct KeypadCase {
  const char* name;
  uint32_t type;
  std::vector<Key> keys;
  Stick stick;
};
void PrintTo(const KeypadCase& c, std::ostream* out) { *out << c.name; }

// Recomputes the stick when a direction is pressed and leaves it there on release and on repeat.
constexpr uint32_t kStandard = JOYSTICK_KEYBOARD;
// Recomputes the stick on release and repeat too, and returns it to (127, 127) when no direction
// is held.
constexpr uint32_t kCentering = JOYSTICK_KEYBOARD_CENTERING;

// The stick is the average of the directions held, rounded down. 7 is (0, 0), 8 is (127, 0), 9 is
// (255, 0) and 4 is (0, 127), so 7 and 9 give 255 / 2 = 127 for x, and 7, 8 and 4 give 127 / 3 =
// 42 on both axes. Down and Left give x = 127 / 2 = 63 and y = (255 + 127) / 2 = 191. The middle
// key, 5 or Clear, counts as (127, 127).
const KeypadCase kKeypadCases[] = {
    {"CenteringSevenAndNine", kCentering, {Down(VK_NUMPAD7), Down(VK_NUMPAD9)}, {127, 0}},
    {"CenteringSevenAndNineReleased", kCentering,
     {Down(VK_NUMPAD7), Down(VK_NUMPAD9), Up(VK_NUMPAD7), Up(VK_NUMPAD9)}, {127, 127}},
    {"StandardSevenAndNine", kStandard, {Down(VK_NUMPAD7), Down(VK_NUMPAD9)}, {127, 0}},
    {"StandardSevenAndNineReleased", kStandard,
     {Down(VK_NUMPAD7), Down(VK_NUMPAD9), Up(VK_NUMPAD7), Up(VK_NUMPAD9)}, {127, 0}},
    {"NumLockOffCenteringHomeAndPageUp", kCentering, {Down(VK_HOME), Down(VK_PRIOR)}, {127, 0}},
    {"NumLockOffCenteringHomeAndPageUpReleased", kCentering,
     {Down(VK_HOME), Down(VK_PRIOR), Up(VK_HOME), Up(VK_PRIOR)}, {127, 127}},
    {"NumLockOffStandardHomeAndPageUpReleased", kStandard,
     {Down(VK_HOME), Down(VK_PRIOR), Up(VK_HOME), Up(VK_PRIOR)}, {127, 0}},
    {"CenteringFollowsTheKeyStillHeld", kCentering, {Down(VK_NUMPAD7), Down(VK_NUMPAD9), Up(VK_NUMPAD7)}, {255, 0}},
    {"StandardIgnoresTheRepeat", kStandard,
     {Down(VK_NUMPAD7), Down(VK_NUMPAD9), Up(VK_NUMPAD7), Repeat(VK_NUMPAD9)}, {127, 0}},
    {"CenteringFollowsTheRepeat", kCentering,
     {Down(VK_NUMPAD7), Down(VK_NUMPAD9), Up(VK_NUMPAD7), Repeat(VK_NUMPAD9)}, {255, 0}},
    {"AverageRoundsDown", kStandard, {Down(VK_NUMPAD7), Down(VK_NUMPAD8), Down(VK_NUMPAD4)}, {42, 42}},
    {"NumLockOffCorners", kStandard, {Down(VK_END), Up(VK_END), Down(VK_NEXT)}, {255, 255}},
    {"NumLockOffEdges", kStandard, {Down(VK_DOWN), Down(VK_LEFT)}, {63, 191}},
    {"NumLockOffEdgesOpposite", kStandard, {Down(VK_UP), Down(VK_RIGHT)}, {191, 63}},
    {"ClearCentres", kStandard, {Down(VK_NUMPAD1), Up(VK_NUMPAD1), Down(VK_CLEAR)}, {127, 127}},
    {"NumLockOnBottomRow", kStandard, {Down(VK_NUMPAD1), Down(VK_NUMPAD2), Down(VK_NUMPAD3)}, {127, 255}},
    {"NumLockOnMiddleRow", kStandard, {Down(VK_NUMPAD6), Up(VK_NUMPAD6), Down(VK_NUMPAD5), Down(VK_NUMPAD4)}, {63, 127}},
    {"CursorBlockArrowIsNotTheKeypad", kCentering, {Key{VK_LEFT, true}}, {127, 127}},
    {"ButtonKeysDoNotMoveTheStick", kStandard, {Down(VK_NUMPAD9), Down(VK_NUMPAD0), Down(VK_DECIMAL)}, {255, 0}},
    {"DisabledIgnoresTheKeypad", JOYSTICK_DISABLED, {Down(VK_NUMPAD7)}, {127, 127}},
    {"MouseIgnoresTheKeypad", JOYSTICK_MOUSE, {Down(VK_NUMPAD7)}, {127, 127}},
};

class KeypadTest : public JoystickTest, public ::testing::WithParamInterface<KeypadCase> {};

TEST_P(KeypadTest, MovesTheStick) {
  const KeypadCase& c = GetParam();
  Use(c.type);
  // Keys go in one after another and the stick is read once at the end, so the expected value
  // reflects the whole sequence. Whether a key was taken is left to KeyTakenTest.
  for (const Key& key : c.keys) Send(key);
  EXPECT_EQ(ReadStick(), c.stick);
}

INSTANTIATE_TEST_SUITE_P(Keypad, KeypadTest, ::testing::ValuesIn(kKeypadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TakenCase {
  const char* name;
  uint32_t type;
  Key key;
  // What JoystickProcessKey returns: true when the joystick used the key, false when it did not.
  bool taken;
};
void PrintTo(const TakenCase& c, std::ostream* out) { *out << c.name; }

// The extended flag decides for the direction keys: VK_UP without it is taken, with it it is not.
// Alt is taken with or without the flag and even with the joystick disabled, because it is a
// button whatever the source.
const TakenCase kTakenCases[] = {
    {"KeypadDigit", kStandard, Down(VK_NUMPAD7), true},
    {"KeypadDigitUp", kCentering, Up(VK_NUMPAD3), true},
    {"KeypadWithNumLockOff", kStandard, Down(VK_UP), true},
    {"KeypadClear", kCentering, Down(VK_CLEAR), true},
    {"KeypadZero", kStandard, Down(VK_NUMPAD0), true},
    {"KeypadInsert", kStandard, Down(VK_INSERT), true},
    {"KeypadDecimal", kCentering, Down(VK_DECIMAL), true},
    {"KeypadDelete", kCentering, Down(VK_DELETE), true},
    {"CursorBlockUp", kStandard, Key{VK_UP, true}, false},
    {"CursorBlockLeft", kCentering, Key{VK_LEFT, true}, false},
    {"CursorBlockHome", kStandard, Key{VK_HOME, true}, false},
    {"CursorBlockDelete", kStandard, Key{VK_DELETE, true}, false},
    {"KeypadEnter", kStandard, Key{VK_RETURN, true}, false},
    {"KeypadMultiply", kStandard, Down(VK_MULTIPLY), false},
    {"Letter", kCentering, Down('A'), false},
    {"KeypadWhenDisabled", JOYSTICK_DISABLED, Down(VK_NUMPAD7), false},
    {"KeypadWithTheMouse", JOYSTICK_MOUSE, Down(VK_NUMPAD7), false},
    {"KeypadWithThePcJoystick", JOYSTICK_PC, Down(VK_NUMPAD7), false},
    {"LeftAltWhenDisabled", JOYSTICK_DISABLED, Down(VK_MENU), true},
    {"RightAltWithTheMouse", JOYSTICK_MOUSE, Key{VK_MENU, true}, true},
    {"AltUpWithTheKeypad", kStandard, Up(VK_MENU), true},
};

class KeyTakenTest : public JoystickTest, public ::testing::WithParamInterface<TakenCase> {};

TEST_P(KeyTakenTest, TakesOnlyItsKeys) {
  const TakenCase& c = GetParam();
  Use(c.type);
  EXPECT_EQ(Send(c.key), c.taken);
}

INSTANTIATE_TEST_SUITE_P(Keypad, KeyTakenTest, ::testing::ValuesIn(kTakenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JoystickTest, ResetKeysForgetsHeldDirections) {
  Use(kCentering);
  Send(Down(VK_NUMPAD7));
  // Without this the 7 would still count as held and the 9 would give the average of the two,
  // (127, 0), in place of (255, 0).
  JoystickResetKeys();
  Send(Down(VK_NUMPAD9));
  EXPECT_EQ(ReadStick(), (Stick{255, 0}));
}

// ---- Buttons -----------------------------------------------------------------------------

class AltButtonTest : public JoystickTest, public ::testing::WithParamInterface<uint32_t> {};

// The left Alt is button 0 and the right one, marked by the extended flag, button 1. Each press is
// read once before the release, so no latched press is left to show up in the clear reads.
TEST_P(AltButtonTest, AltKeysAreButtonsWhateverTheSource) {
  HeadlessScriptJoystick(true, 127 << 8, 127 << 8, 0);  // a PC joystick at the centre, nothing pressed
  Use(GetParam());
  Send(Down(VK_MENU));
  EXPECT_TRUE(ReadsSet(kButton0));
  EXPECT_FALSE(ReadsSet(kButton1));
  Send(Up(VK_MENU));
  Send(Key{VK_MENU, true});
  EXPECT_FALSE(ReadsSet(kButton0));
  EXPECT_TRUE(ReadsSet(kButton1));
  Send(Key{VK_MENU, true, false});
  EXPECT_FALSE(ReadsSet(kButton1));
  // Alt moves no direction, so the stick is still at the centre with each of the sources.
  EXPECT_EQ(ReadStick(), (Stick{127, 127}));
}

INSTANTIATE_TEST_SUITE_P(Buttons, AltButtonTest,
                         ::testing::Values(JOYSTICK_DISABLED, JOYSTICK_PC, JOYSTICK_KEYBOARD,
                                           JOYSTICK_KEYBOARD_CENTERING, JOYSTICK_MOUSE),
                         SourceName);

// The key is pressed and released before anything reads the button, so what the first read sees
// can come only from the latch.
struct LatchCase {
  const char* name;
  int key;
  uint16_t button;
  uint32_t updates;  // between the release and the first read
  bool seen;
};
void PrintTo(const LatchCase& c, std::ostream* out) { *out << c.name; }

const LatchCase kLatchCases[] = {
    {"KeypadZero", VK_NUMPAD0, kButton0, 0, true},
    {"Insert", VK_INSERT, kButton0, 0, true},
    {"KeypadDecimal", VK_DECIMAL, kButton1, 0, true},
    {"Delete", VK_DELETE, kButton1, 0, true},
    {"JustBeforeTheLatchRunsOut", VK_NUMPAD0, kButton0, 4999, true},
    {"AfterTheLatchRanOut", VK_DECIMAL, kButton1, 5000, false},
};

class ButtonLatchTest : public JoystickTest, public ::testing::WithParamInterface<LatchCase> {};

TEST_P(ButtonLatchTest, PressBetweenTwoReadsIsSeenOnce) {
  const LatchCase& c = GetParam();
  Use(kStandard);
  Send(Down(c.key));
  Send(Up(c.key));
  // The latch runs out by the number of updates: after 4999 the press is still seen, after 5000 it
  // is gone.
  for (uint32_t i = 0; i < c.updates; ++i) JoystickUpdate(100);
  EXPECT_EQ(ReadsSet(c.button), c.seen);
  // The first read used up the latch, or it had already run out, so a short press is not reported
  // twice.
  EXPECT_FALSE(ReadsSet(c.button));
}

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonLatchTest, ::testing::ValuesIn(kLatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JoystickTest, HeldKeypadButtonReadsPressedUntilReleased) {
  Use(kCentering);
  Send(Down(VK_NUMPAD0));
  EXPECT_TRUE(ReadsSet(kButton0));
  EXPECT_TRUE(ReadsSet(kButton0));
  Send(Up(VK_NUMPAD0));
  // The reads above have already seen the press, so the release leaves nothing latched, unlike a
  // press that no read has seen.
  EXPECT_FALSE(ReadsSet(kButton0));
}

class ShiftButtonTest : public JoystickTest, public ::testing::WithParamInterface<uint32_t> {};

// Button 2 works the other way round from the Alt buttons: at rest it reads set, and holding Shift
// makes it read clear.
TEST_P(ShiftButtonTest, ButtonTwoReadsClearExactlyWhileShiftIsHeld) {
  // No scripted button is pressed, so with the PC joystick as the source a set button 2 comes from
  // Shift being up.
  HeadlessScriptJoystick(true, 127 << 8, 127 << 8, 0);
  Use(GetParam());
  EXPECT_TRUE(ReadsSet(kButton2));
  InputKeyHeld(VK_SHIFT, true);
  EXPECT_FALSE(ReadsSet(kButton2));
  InputKeyHeld(VK_SHIFT, false);
  EXPECT_TRUE(ReadsSet(kButton2));
}

INSTANTIATE_TEST_SUITE_P(Buttons, ShiftButtonTest,
                         ::testing::Values(JOYSTICK_DISABLED, JOYSTICK_PC, JOYSTICK_KEYBOARD,
                                           JOYSTICK_KEYBOARD_CENTERING, JOYSTICK_MOUSE),
                         SourceName);

TEST_F(JoystickTest, MouseButtonsAreButtonsZeroAndOne) {
  Use(JOYSTICK_MOUSE);
  // With Shift up button 2 would read set by itself. Holding it makes button 2 clear, so a press
  // wrongly taken from index 2 would show.
  InputKeyHeld(VK_SHIFT, true);
  JoystickSetMouseButton(1, true);
  JoystickSetMouseButton(2, true);   // no such button
  JoystickSetMouseButton(-1, true);  // nor this one
  EXPECT_FALSE(ReadsSet(kButton0));
  EXPECT_TRUE(ReadsSet(kButton1));
  EXPECT_FALSE(ReadsSet(kButton2));
  JoystickSetMouseButton(1, false);
  // Button 1 was read while pressed, so its release shows at once, and the two buttons do not
  // affect each other.
  JoystickSetMouseButton(0, true);
  EXPECT_TRUE(ReadsSet(kButton0));
  EXPECT_FALSE(ReadsSet(kButton1));
}

// ---- The mouse ---------------------------------------------------------------------------

struct MouseCase {
  int x, width, y, height;
  Stick stick;
};
void PrintTo(const MouseCase& c, std::ostream* out) {
  *out << c.x << " of " << c.width << ", " << c.y << " of " << c.height;
}

class MousePositionTest : public JoystickTest, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(MousePositionTest, ScalesToTheStick) {
  const MouseCase& c = GetParam();
  Use(JOYSTICK_MOUSE);
  JoystickSetMousePosition(c.x, c.width, c.y, c.height);
  EXPECT_EQ(ReadStick(), c.stick);
}

// 278 × 255 / 556 = 127.5, 100 × 255 / 556 = 45.9, 379 × 255 / 380 = 254.3.
INSTANTIATE_TEST_SUITE_P(Mouse, MousePositionTest,
                         ::testing::Values(MouseCase{278, 556, 190, 380, {127, 127}},
                                           MouseCase{0, 556, 379, 380, {0, 254}},
                                           MouseCase{100, 556, 380, 380, {45, 255}},
                                           MouseCase{10, 0, 10, 0, {127, 127}}),  // no area: ignored
                         [](const auto& info) {
                           const MouseCase& c = info.param;
                           return "X" + std::to_string(c.x) + "Of" + std::to_string(c.width) + "Y" +
                                  std::to_string(c.y) + "Of" + std::to_string(c.height);
                         });

// ---- The PC joystick ---------------------------------------------------------------------

struct RangeCase {
  uint32_t minimum, maximum;
  uint32_t raw;
  // The distance from the minimum, shifted right. For 1000 to 2023 the span is 1023: a shift of 1
  // leaves 511, a shift of 2 leaves 255, so raw 1200 gives 200 >> 2 = 50. The spans 256 and 257
  // sit on either side of the limit: raw 200 stays 200 with the first and becomes 100 with the
  // second.
  int position;
};
void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.minimum << "-" << c.maximum << ", raw " << c.raw; }

class PcRangeTest : public JoystickTest, public ::testing::WithParamInterface<RangeCase> {};

// The shift is the smallest that brings maximum - minimum to 256 or less.
TEST_P(PcRangeTest, CalibrationScalesTheAxes) {
  const RangeCase& c = GetParam();
  // The range and the axes are scripted before the source is chosen, so both are in place whenever
  // the joystick code asks for them.
  HeadlessScriptJoystickRange(c.minimum, c.maximum, 0, 65535);
  // The y axis spans 65535, which takes a shift of 8. The low byte of 255 is dropped, not rounded
  // up, so y must come out as 200.
  HeadlessScriptJoystick(true, c.raw, 200 * 256 + 255, 0);
  ASSERT_TRUE(JoystickSetType(JOYSTICK_PC));
  EXPECT_EQ(JoystickType, JOYSTICK_PC);
  EXPECT_EQ(ReadStick(), (Stick{c.position, 200}));
}

INSTANTIATE_TEST_SUITE_P(PcJoystick, PcRangeTest,
                         ::testing::Values(RangeCase{0, 65535, 20 * 256 + 255, 20},  // shift 8
                                           RangeCase{1000, 2023, 1200, 50},          // shift 2
                                           RangeCase{0, 256, 200, 200},              // shift 0
                                           RangeCase{0, 257, 200, 100},              // shift 1
                                           RangeCase{0, 512, 301, 150},              // shift 1
                                           RangeCase{100, 100, 100, 0}),             // shift 0
                         [](const auto& info) {
                           return "From" + std::to_string(info.param.minimum) + "To" +
                                  std::to_string(info.param.maximum);
                         });

class PcJoystickTest : public JoystickTest {
 protected:
  void SetUp() override {
    JoystickTest::SetUp();
    // Must come before JoystickInitialize, which switches to the centering keypad when the
    // joystick cannot be read.
    Script(10, 20, 0);
    JoystickType = JOYSTICK_PC;
    JoystickInitialize();
  }
  // Shifts the position up by 8 so that the scaling of a 16-bit axis brings it back: 10 is sent as
  // 2560 and read as 10.
  static void Script(int x, int y, uint32_t buttons) { HeadlessScriptJoystick(true, x << 8, y << 8, buttons); }
};

TEST_F(PcJoystickTest, ReadsAtMostEveryTenMilliseconds) {
  EXPECT_EQ(ReadStick(), (Stick{10, 20}));
  Script(30, 40, 0);
  HeadlessAdvanceClock(9);
  EXPECT_EQ(ReadStick(), (Stick{10, 20}));
  // Ten milliseconds after the last real reading. The accesses at nine did not read the host and
  // so must not have restarted the interval.
  HeadlessAdvanceClock(1);
  EXPECT_EQ(ReadStick(), (Stick{30, 40}));
}

TEST_F(PcJoystickTest, ReadsAtEveryAccessWhileAButtonIsHeld) {
  Script(10, 20, 1 << 1);
  // This poll sees button 1 down. The clock then stands still, so the new position can only arrive
  // because a held button lifts the ten millisecond limit.
  ReadIo(kButton1);
  Script(30, 40, 1 << 1);
  EXPECT_EQ(ReadStick(), (Stick{30, 40}));
}

TEST_F(PcJoystickTest, ButtonsReadThroughTheirBits) {
  // Shift keeps button 2 clear by itself, so its set read below must come from bit 2 of the
  // joystick.
  InputKeyHeld(VK_SHIFT, true);
  Script(10, 20, 1 << 0 | 1 << 2);
  EXPECT_TRUE(ReadsSet(kButton0));
  EXPECT_FALSE(ReadsSet(kButton1));
  EXPECT_TRUE(ReadsSet(kButton2));
}

TEST_F(PcJoystickTest, PressReleasedBeforeTheReadIsSeenOnce) {
  Script(10, 20, 1 << 2);
  InputKeyHeld(VK_SHIFT, true);
  Trigger();  // this poll sees the button pressed
  Script(10, 20, 0);
  // Lets the next poll read the host again and find the button up. The press seen after that comes
  // from the latch, and one read uses it up.
  HeadlessAdvanceClock(10);
  EXPECT_TRUE(ReadsSet(kButton2));
  EXPECT_FALSE(ReadsSet(kButton2));
}

TEST_F(PcJoystickTest, FailedReadKeepsPositionAndButtons) {
  Script(50, 60, 1 << 0);
  // Polls the host, which takes in the position and the button, and uses up the latched press.
  ReadIo(kButton0);
  // The reading now fails. If its zeros were used all the same, the stick would go to (0, 0) and
  // the button would be released.
  HeadlessScriptJoystick(false, 0, 0, 0);
  HeadlessAdvanceClock(10);
  EXPECT_EQ(ReadStick(), (Stick{50, 60}));
  EXPECT_TRUE(ReadsSet(kButton0));
  EXPECT_TRUE(ReadsSet(kButton0));  // still held, not only latched
}

// ---- Choosing the source -----------------------------------------------------------------

constexpr const char* kNoJoystickText =
    "The emulator is unable to read your PC joystick.  Ensure that your game port is configured properly, that "
    "the joystick is firmly plugged in, and that you have a joystick driver installed.";
constexpr const char* kMouseModeText =
    "To begin emulating a joystick with your mouse, move the mouse cursor over the emulated screen of a running "
    "program and click the left mouse button.  During the time the mouse is emulating a joystick, you will not be "
    "able to use it to perform mouse functions, and the mouse cursor will not be visible.  To end joystick "
    "emulation and regain the mouse cursor, click the left mouse button while pressing Ctrl.";

// Masks the icon out of a message box style, so the checks do not depend on its other flags.
constexpr unsigned kIconBits = 0xF0;

TEST_F(JoystickTest, InitializeWithoutAJoystickFallsBackSilently) {
  HeadlessScriptJoystick(false, 0, 0, 0);
  // Set directly, as if the settings had asked for a PC joystick that is no longer there.
  Use(JOYSTICK_PC);
  JoystickInitialize();
  EXPECT_EQ(JoystickType, JOYSTICK_KEYBOARD_CENTERING);
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

TEST_F(JoystickTest, InitializeLeavesOtherSourcesAlone) {
  HeadlessScriptJoystick(false, 0, 0, 0);
  Use(JOYSTICK_MOUSE);
  JoystickInitialize();
  EXPECT_EQ(JoystickType, JOYSTICK_MOUSE);
}

TEST_F(JoystickTest, ChoosingAMissingJoystickWarnsAndChangesNothing) {
  HeadlessScriptJoystick(false, 0, 0, 0);
  Use(kStandard);
  Send(Down(VK_NUMPAD7));
  EXPECT_FALSE(ShellSetJoystickType(nullptr, JOYSTICK_PC));
  EXPECT_EQ(JoystickType, kStandard);
  // An ASSERT, because the box is indexed right after it and an empty list must end the test
  // first.
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  const HeadlessMessageBox& box = HeadlessGetMessageBoxes()[0];
  EXPECT_EQ(box.text, kNoJoystickText);
  EXPECT_EQ(box.caption, "Configuration");
  EXPECT_EQ(box.style & kIconBits, unsigned(MB_ICONWARNING));
  Send(Down(VK_NUMPAD9));  // the held key was not forgotten
  // 7 and 9 are both held, so x is 255 / 2 = 127. Had the refused choice cleared the keys, the 9
  // alone would give 255.
  EXPECT_EQ(ReadStick(), (Stick{127, 0}));
}

TEST_F(JoystickTest, ChoosingTheMouseExplainsItOnce) {
  Use(kStandard);
  EXPECT_FALSE(JoystickIsMouseMode());
  EXPECT_TRUE(ShellSetJoystickType(nullptr, JOYSTICK_MOUSE));
  EXPECT_TRUE(JoystickIsMouseMode());
  // Choosing the source already in use succeeds and shows no second box, which the count below
  // confirms.
  EXPECT_TRUE(ShellSetJoystickType(nullptr, JOYSTICK_MOUSE));
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  const HeadlessMessageBox& box = HeadlessGetMessageBoxes()[0];
  EXPECT_EQ(box.text, kMouseModeText);
  EXPECT_EQ(box.caption, "Configuration");
  EXPECT_EQ(box.style & kIconBits, unsigned(MB_ICONINFORMATION));
}

TEST_F(JoystickTest, ChangingTheSourceKeepsTheStickAndForgetsTheKeys) {
  Use(kStandard);
  Send(Down(VK_NUMPAD7));
  EXPECT_TRUE(ShellSetJoystickType(nullptr, kCentering));
  // The new source does not centre the stick by itself: it stays where the 7 put it until a key
  // event arrives.
  EXPECT_EQ(ReadStick(), (Stick{0, 0}));
  Send(Down(VK_NUMPAD9));
  // The 7 was forgotten with the change. If it still counted, x would be 127.
  EXPECT_EQ(ReadStick(), (Stick{255, 0}));
  EXPECT_TRUE(ShellSetJoystickType(nullptr, JOYSTICK_DISABLED));
  EXPECT_EQ(ReadStick(), (Stick{255, 0}));
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

// ---- The real joystick -------------------------------------------------------------------

TEST(HostJoystickTest, WithoutAJoystickTheSourceFallsBackToTheKeypad) {
  HostJoystickRange range;
  // The result depends on the hardware of the machine running the test, so an attached joystick
  // skips it.
  if (PosixJoystickOpen(&range)) GTEST_SKIP() << "a joystick is attached to this machine";
  // Values a reading is unlikely to leave by chance, to show that a failed one does not write its
  // outputs.
  uint32_t x = 1, y = 2, buttons = 3;
  EXPECT_FALSE(HostJoystickRead(&x, &y, &buttons));
  EXPECT_EQ(x, 1u);
  EXPECT_EQ(buttons, 3u);
  JoystickType = JOYSTICK_PC;
  JoystickInitialize();
  EXPECT_EQ(JoystickType, JOYSTICK_KEYBOARD_CENTERING);
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

}  // namespace
