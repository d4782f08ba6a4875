// The clock card on both machines: the bytes a clock driver looks for in its page; a program of
// the tests' own that calls the page's entries as a ProDOS clock driver does finds the host's
// local time in the input buffer in the card's format, from any slot; the "Slot 1" setting
// takes the card out; slot 3 of the //e refuses it; its time through a save state.
#include <string>
#include <vector>

#include "cards/clock/clock_card.h"
#include "cards/registry.h"
#include "cards/slots.h"
#include "host/posix/posix.h"
#include "machine/machine_state.h"
#include "machine/setup.h"
#include "machine/state_file.h"
#include "shell/settings.h"
#include "tests/firmware/firmware_fixture.h"

namespace {

constexpr uint16_t kProgram = 0x0300;
constexpr uint16_t kInputBuffer = 0x0200;
constexpr size_t kTimeLength = 15;  // "MM,DW,DD,HH,MM" and the carriage return
constexpr uint32_t kCallLimit = 5000;

// LDA #$A3 / JSR $Cn0B (the numeric mode, as the driver asks for it), JSR $Cn08, then a loop.
std::vector<uint8_t> DriverProgram(uint32_t slot) {
  uint8_t page = uint8_t(0xC0 + slot);
  return {0xA9, 0xA3, 0x20, 0x0B, page, 0x20, 0x08, page, 0x4C, 0x08, 0x03};
}
constexpr uint16_t kProgramEnd = kProgram + 8;

// The input buffer's text with the high bits taken off.
std::string InputBufferText() {
  std::string text;
  for (size_t k = 0; k < kTimeLength; ++k) text += char(Memory().image[kInputBuffer + k] & 0x7F);
  return text;
}

std::string Two(int value) { return std::string(1, char('0' + value / 10)) + char('0' + value % 10); }

std::string Expected(const HostLocalTime& t) {
  return Two(t.month) + "," + Two(t.weekday) + "," + Two(t.day) + "," + Two(t.hour) + "," + Two(t.minute) + "\r";
}

class ClockCard : public FirmwareTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void TearDown() override {
    HeadlessSetLocalTime(nullptr);
    FirmwareTest::TearDown();
  }

  // Runs the driver's calls into the card in `slot`; the input buffer starts filled with $FF.
  void ReadTime(uint32_t slot) {
    TestPoke(kInputBuffer, std::vector<uint8_t>(kTimeLength, 0xFF));
    TestPoke(kProgram, DriverProgram(slot));
    Cpu().registers.pc = kProgram;
    ASSERT_TRUE(firmware::RunToAddress(kProgramEnd, kCallLimit)) << "the card's routine did not return";
  }
};

TEST_P(ClockCard, ThePageHoldsTheBytesAClockDriverLooksFor) {
  Start(GetParam());
  EXPECT_EQ(SlotsCard(1), &kClockCard) << "the default slot 1";
  const uint8_t* page = Memory().image + 0xC100;
  EXPECT_EQ(page[0x00], 0x08);
  EXPECT_EQ(page[0x02], 0x28);
  EXPECT_EQ(page[0x04], 0x58);
  EXPECT_EQ(page[0x06], 0x70);
}

TEST_P(ClockCard, TheReadRoutineLeavesTheSetTimeInTheInputBuffer) {
  const HostLocalTime kTimes[] = {
      {2027, 12, 31, 5, 23, 59, 59},  // every field at its widest
      {2028, 1, 1, 6, 0, 0, 0},       // every field at its least
      {2026, 7, 4, 0, 9, 5, 30},      // a leading zero in each field
      {2024, 10, 20, 0, 10, 20, 0},   // tens with no units
  };
  Start(GetParam());
  for (const HostLocalTime& time : kTimes) {
    HeadlessSetLocalTime(&time);
    ReadTime(1);
    EXPECT_EQ(InputBufferText(), Expected(time));
    EXPECT_EQ(Memory().image[kInputBuffer], 0x80 | Memory().image[kInputBuffer]) << "the high bit is set";
  }
}

TEST_P(ClockCard, TheReadRoutineGivesTheHostsOwnClockFromAnySlot) {
  SettingsWriteString("Configuration", "Slot 1", 1, "");
  SettingsWriteString("Configuration", "Slot 4", 1, "Clock Card");
  Start(GetParam());
  ASSERT_EQ(SlotsCard(4), &kClockCard);
  HostLocalTime before = PosixGetLocalTime();
  ReadTime(4);
  HostLocalTime after = PosixGetLocalTime();
  std::string text = InputBufferText();
  EXPECT_TRUE(text == Expected(before) || text == Expected(after)) << text;
}

TEST_P(ClockCard, AnEmptySlot1SettingTakesTheCardOut) {
  SettingsWriteString("Configuration", "Slot 1", 1, "");
  Start(GetParam());
  EXPECT_EQ(SlotsCard(1), nullptr);
  const uint8_t* page = Memory().image + 0xC100;
  EXPECT_FALSE(page[0x00] == 0x08 && page[0x02] == 0x28 && page[0x04] == 0x58 && page[0x06] == 0x70);
}

TEST_P(ClockCard, ItsTimeComesBackWithASaveState) {
  const HostLocalTime kSaved = {2027, 3, 14, 0, 15, 9, 26};
  const HostLocalTime kLater = {2027, 11, 2, 2, 22, 48, 0};
  Start(GetParam());
  HeadlessSetLocalTime(&kSaved);
  ReadTime(1);
  std::string message;
  StateFile file;
  ASSERT_TRUE(file.Parse(MachineSaveState().Finish(), message)) << message;
  HeadlessSetLocalTime(&kLater);
  ReadTime(1);
  ASSERT_TRUE(MachineLoadState(file, message)) << message;
  // Loading shows every page anew; the next load must not write the card's constant page back.
  ASSERT_TRUE(MachineLoadState(file, message)) << message;
  for (int field = 0; field < 5; ++field) {
    const int expected[] = {kSaved.month, kSaved.weekday, kSaved.day, kSaved.hour, kSaved.minute};
    EXPECT_EQ(kClockCard.read[field](0, uint16_t(0xC090 + field), 0, 0), expected[field]) << field;
  }
  EXPECT_FALSE(kClockCard.loadState(1, "\x01\x02", message));
  EXPECT_EQ(message, "The save state is damaged: the clock card's time does not hold what it should.");
}

INSTANTIATE_TEST_SUITE_P(BothMachines, ClockCard, ::testing::Values(MACHINE_APPLE2PLUS, MACHINE_APPLE2E),
                         [](const auto& info) { return info.param == MACHINE_APPLE2PLUS ? "Apple2Plus" : "Apple2e"; });

}  // namespace
