// The I/O page: the two handler tables, the unclaimed addresses and the floating bus.
#include <gtest/gtest.h>

#include <set>

#include "cards/clock/clock_card.h"
#include "cards/harddisk/harddisk_card.h"
#include "cards/mouse/mouse_card.h"
#include "cards/slots.h"
#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "devices/serial.h"
#include "devices/speaker.h"
#include "disk/disk.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "video/video.h"

namespace {

// Sample size for the tests of random answers: large enough that the measured shares stay well
// inside their bounds and that rare values turn up.
constexpr int kDraws = 20000;

// Both ends are inclusive. A null handler stands for the hard-disk card's register at the
// address's low four bits, which the table test fills in.
struct Range {
  int first, last;
  IoHandler read, write;
};

// The map of the page, typed from the machine's address list.
const Range kPageMap[] = {
    {0x00, 0x0B, KeyboardIoReadData, MemoryIoSoftSwitch},
    {0x0C, 0x0F, KeyboardIoReadData, VideoIoSwitch},
    {0x10, 0x10, KeyboardIoClearStrobe, KeyboardIoClearStrobe},
    {0x11, 0x18, MemoryIoReadStatus, KeyboardIoClearStrobe},
    {0x19, 0x19, VideoIoReadVbl, KeyboardIoClearStrobe},
    {0x1A, 0x1B, VideoIoReadStatus, KeyboardIoClearStrobe},
    {0x1C, 0x1D, MemoryIoReadStatus, KeyboardIoClearStrobe},
    {0x1E, 0x1F, VideoIoReadStatus, KeyboardIoClearStrobe},
    {0x20, 0x2F, IoReadUnclaimed, IoReadUnclaimed},
    {0x30, 0x3F, SpeakerIoToggle, SpeakerIoToggle},
    {0x40, 0x4F, IoReadUnclaimed, IoReadUnclaimed},
    {0x50, 0x53, VideoIoSwitch, VideoIoSwitch},
    {0x54, 0x57, MemoryIoSoftSwitch, MemoryIoSoftSwitch},
    {0x58, 0x5D, IoReadUnclaimed, IoReadUnclaimed},
    {0x5E, 0x5F, VideoIoSwitch, VideoIoSwitch},
    {0x60, 0x60, IoReadUnclaimed, IoReadUnclaimed},
    {0x61, 0x63, JoystickIoReadButton, IoReadUnclaimed},
    {0x64, 0x65, JoystickIoReadPaddle, IoReadUnclaimed},
    {0x66, 0x6F, IoReadUnclaimed, IoReadUnclaimed},
    {0x70, 0x70, JoystickIoTriggerPaddles, JoystickIoTriggerPaddles},
    {0x71, 0x7E, IoReadUnclaimed, IoReadUnclaimed},
    {0x7F, 0x7F, VideoIoReadStatus, IoReadUnclaimed},
    {0x80, 0x8F, MemoryIoSoftSwitch, MemoryIoSoftSwitch},
    {0x90, 0x90, kClockCard.read[0], kClockCard.write[0]},  // the clock card's, in slot 1
    {0x91, 0x94, kClockCard.read[1], IoReadUnclaimed},
    {0x95, 0xA0, IoReadUnclaimed, IoReadUnclaimed},
    {0xA1, 0xA2, SerialIoSwitches, IoReadUnclaimed},
    {0xA3, 0xA7, IoReadUnclaimed, IoReadUnclaimed},
    {0xA8, 0xA8, SerialIoReadData, SerialIoWriteData},
    {0xA9, 0xA9, SerialIoStatus, SerialIoStatus},
    {0xAA, 0xAA, SerialIoCommand, SerialIoCommand},
    {0xAB, 0xAB, SerialIoControl, SerialIoControl},
    {0xAC, 0xCF, IoReadUnclaimed, IoReadUnclaimed},
    {0xD0, 0xD3, kMouseCard.read[0], kMouseCard.write[0]},  // the mouse card's, in the //e's slot 5
    {0xD4, 0xD4, kMouseCard.read[4], IoReadUnclaimed},
    {0xD5, 0xD5, kMouseCard.read[5], IoReadUnclaimed},
    {0xD6, 0xD6, IoReadUnclaimed, kMouseCard.write[6]},
    {0xD7, 0xD7, kMouseCard.read[7], kMouseCard.write[7]},
    {0xD8, 0xDF, IoReadUnclaimed, IoReadUnclaimed},
    {0xE0, 0xE7, DiskIoStepper, DiskIoStepper},
    {0xE8, 0xE9, DiskIoMotor, DiskIoMotor},
    {0xEA, 0xEB, DiskIoSelectDrive, DiskIoSelectDrive},
    {0xEC, 0xEC, DiskIoData, DiskIoData},
    {0xED, 0xED, DiskIoLatch, DiskIoLatch},
    {0xEE, 0xEE, DiskIoReadMode, DiskIoReadMode},
    {0xEF, 0xEF, DiskIoWriteMode, DiskIoWriteMode},
    {0xF0, 0xFF, nullptr, nullptr},  // the hard-disk card's registers, each its own
};

// Calls the handler directly instead of going through IoReadTable, so a card sitting in the slot
// cannot answer in its place.
uint8_t Unclaimed(int n) { return IoReadUnclaimed(0, uint16_t(0xC000 + n), 0, 0); }

constexpr int kFirstSlotAddress = 0x90;

// The handler an address reaches: from $C090 on, through the card in its slot (the default ones).
IoHandler Owner(const IoHandler* table, IoHandler slotHandler, bool write, int n) {
  // Below the slot addresses the table entry itself is the owner, and no card is looked up.
  if (n < kFirstSlotAddress) return table[n];
  // From $C090 on, an entry other than the slot dispatcher is compared as it stands; only the
  // dispatcher needs to be followed to a card.
  if (table[n] != slotHandler) return table[n];
  // For $C0D4 the slot is 5 and the low four bits are 4, so a read resolves to the mouse card's
  // read[4], as the map expects.
  const CardType* card = SlotsCard(CardSlotOf(uint16_t(0xC000 + n)));
  // An empty slot counts as unclaimed, which lets the map name IoReadUnclaimed for its addresses.
  if (!card) return IoReadUnclaimed;
  return write ? card->write[n & 0x0F] : card->read[n & 0x0F];
}

// Only compares handler pointers and calls none of them, so walking the whole page throws no
// switch.
TEST(IoPage, EveryAddressReachesItsOwner) {
  int covered = 0;
  for (const Range& range : kPageMap) {
    // The count runs on across the ranges: 0x00 to 0x0B adds 12. A lone gap or overlap in the map
    // therefore moves the total away from 256.
    for (int n = range.first; n <= range.last; ++n, ++covered) {
      // For $C0F3 the null entry becomes the hard-disk card's read[3].
      IoHandler read = range.read ? range.read : kHardDiskCard.read[n & 0x0F];
      IoHandler write = range.write ? range.write : kHardDiskCard.write[n & 0x0F];
      EXPECT_EQ(Owner(IoReadTable, SlotsIoRead, false, n), read) << "read $C0" << std::hex << n;
      EXPECT_EQ(Owner(IoWriteTable, SlotsIoWrite, true, n), write) << "write $C0" << std::hex << n;
    }
  }
  EXPECT_EQ(covered, 256) << "the map above must name every address once";
}

TEST(IoPage, Slot2AnswersWithItsIdleValues) {
  const uint8_t idle[16] = {0x58, 0xFC, 0x5B, 0xFF, 0x58, 0xFC, 0x5B, 0xFF,
                            0x0B, 0x10, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  // Repeating the sweep shows that these answers are fixed, unlike the random ones of the other
  // slots.
  for (int round = 0; round < 3; ++round)
    for (int n = 0xA0; n <= 0xAF; ++n) EXPECT_EQ(Unclaimed(n), idle[n & 0x0F]) << std::hex << n;
  // The same rule answers writes.
  EXPECT_EQ(IoWriteTable[0xA0](0, 0xC0A0, 1, 0x12), 0x58);
}

TEST(IoPage, Slots3And4AnswerSpacesAndTheirOwnAddress) {
  for (int n : {0xB0, 0xB9, 0xCF}) {
    // The mask clears bit 3 of the address's low byte: 0xB9 may answer 0xB1 and 0xCF may answer
    // 0xC7, while 0xB0 stays itself.
    std::set<uint8_t> allowed = {0xA0, uint8_t(n & 0xF7), 0x00, 0xFF};
    int spaces = 0;
    for (int i = 0; i < kDraws; ++i) {
      uint8_t value = Unclaimed(n);
      EXPECT_TRUE(allowed.count(value)) << std::hex << n << ": " << int(value);
      spaces += value == 0xA0;
    }
    // About 18,750 spaces are expected from 20,000 draws, and the floor is 18,000.
    EXPECT_GT(spaces, kDraws * 9 / 10);  // r >= 16: 240 of 256
  }
}

TEST(IoPage, Slot5NeverShows40Or90AtItsEdges) {
  // The first and last address of the slot allow three values; the inner address $C0D5 below
  // allows five.
  for (int n : {0xD0, 0xDF}) {
    for (int i = 0; i < kDraws; ++i) {
      uint8_t value = Unclaimed(n);
      EXPECT_TRUE(value == 0xC0 || value == 0x80 || value == 0x00) << std::hex << int(value);
    }
  }
  // Set equality checks both directions: no other value appears, and each of the five is drawn at
  // least once.
  std::set<uint8_t> seen;
  for (int i = 0; i < kDraws; ++i) seen.insert(Unclaimed(0xD5));
  EXPECT_EQ(seen, (std::set<uint8_t>{0xC0, 0x80, 0x40, 0x90, 0x00}));
}

TEST(IoPage, TheFloatingBusIsMostlySpacesWithTheChosenBit7) {
  // Held without bit 7, so one list serves both settings of the high bit.
  const std::set<uint8_t> others = {0x00, 0x2D, 0x30, 0x32, 0x34, 0x35, 0x39, 0x43, 0x60, 0x7F};
  for (int highBit : {0, 1}) {
    int spaces = 0;
    for (int i = 0; i < kDraws; ++i) {
      uint8_t value = IoFloatingBus(highBit);
      EXPECT_EQ(value & 0x80, highBit ? 0x80 : 0x00);
      // Dropping bit 7 turns 0xA0 and 0x20 into the same space.
      uint8_t low = value & 0x7F;
      if (low == 0x20)
        ++spaces;
      else
        EXPECT_TRUE(others.count(low)) << int(value);
    }
    // r <= 170 gives a space: 171 of 256, about two in three.
    EXPECT_GT(spaces, kDraws * 62 / 100);
    // The expected count is about 13,359, between the bounds of 12,400 and 14,400.
    EXPECT_LT(spaces, kDraws * 72 / 100);
  }
  // $C020 lies outside the slots, and its reads show the floating bus with bit 7 set.
  for (int i = 0; i < 1000; ++i) {
    uint8_t value = Unclaimed(0x20);
    // The space is tested apart because 0x20 is not in the list of other values.
    EXPECT_TRUE(value == 0xA0 || others.count(value & 0x7F)) << int(value);
    EXPECT_EQ(value & 0x80, 0x80);
  }
}

}  // namespace
