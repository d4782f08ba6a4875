// The slot bus: a card of the tests' own with a page, an expansion ROM, registers and a state of
// its own, in one slot or two, on both machines; the default cards; a save state's cards.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "cards/registry.h"
#include "cards/slots.h"
#include "cpu/cpu.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "machine/setup.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint16_t kProgram = 0x0300;
constexpr uint16_t kExpansion = 0xC800;
constexpr uint32_t kInternalExpansion = 0x1800;  // the ROM file's offset of the internal $C800
constexpr uint8_t kOpLdaAbsolute = 0xAD;
constexpr uint8_t kOpStaAbsolute = 0x8D;

// The card's page shows $A0 + slot, its ROM $10 × slot + the page's number within it, around
// the card's firmware, as cards' firmware goes:
//   Cn00  2C FF CF  BIT $CFFF    every other card lets go of $C800
//   Cn03  4C 00 C8  JMP $C800    (the fetches from $Cn00 gave it to this card)
//   Cn80  60        RTS
//   CnF0  90 1E     BCC $(n+1)10 into the next slot's page
//   C800  A9 nn     LDA #$nn     nn = $11 × slot
//   C802  85 1n     STA $10 + slot
//   C804  60        RTS
constexpr uint16_t kPageEntry = 0x00;
constexpr uint16_t kPageReturn = 0x80;
constexpr uint16_t kPageBranch = 0xF0;
constexpr uint16_t kBranchTarget = 0x110;  // from the page's start
constexpr uint8_t kResult = 0x10;  // + slot: the zero-page byte the ROM's code sets
uint8_t PageByte(uint32_t slot) { return uint8_t(0xA0 + slot); }
uint8_t RomByte(uint32_t slot, uint32_t offset) { return uint8_t(0x10 * slot + (offset >> 8)); }
uint8_t RomResult(uint32_t slot) { return uint8_t(0x11 * slot); }

struct TestCardBytes {
  uint8_t pages[kSlotCount][kCardPageSize];
  uint8_t roms[kSlotCount][kCardExpansionSize];
  TestCardBytes() {
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
      for (uint8_t& byte : pages[slot]) byte = PageByte(slot);
      for (uint32_t offset = 0; offset < kCardExpansionSize; ++offset) roms[slot][offset] = RomByte(slot, offset);
      const uint8_t entry[] = {0x2C, 0xFF, 0xCF, 0x4C, 0x00, 0xC8};
      std::copy(std::begin(entry), std::end(entry), pages[slot] + kPageEntry);
      pages[slot][kPageReturn] = 0x60;
      pages[slot][kPageBranch] = 0x90;
      pages[slot][kPageBranch + 1] = uint8_t(kBranchTarget - (kPageBranch + 2));
      const uint8_t code[] = {0xA9, RomResult(slot), 0x85, uint8_t(kResult + slot), 0x60};
      std::copy(std::begin(code), std::end(code), roms[slot]);
    }
  }
};
const TestCardBytes kBytes;

// Its one register: what was last written to any of its addresses, plus the register's number.
struct TestCardState {
  uint8_t latch;
};

uint8_t ReadLatch(uint16_t, uint16_t address, uint8_t, uint8_t) {
  return uint8_t(CardState<TestCardState>(CardSlotOf(address)).latch + (address & 0x0F));
}
uint8_t WriteLatch(uint16_t, uint16_t address, uint8_t, uint8_t value) {
  CardState<TestCardState>(CardSlotOf(address)).latch = value;
  return 0;
}
const uint8_t* Page(uint32_t slot) { return kBytes.pages[slot]; }
const uint8_t* Rom(uint32_t slot) { return kBytes.roms[slot]; }
std::string SaveLatch(uint32_t slot) { return std::string(1, char(CardState<TestCardState>(slot).latch)); }
bool LoadLatch(uint32_t slot, std::string_view data, std::string& message) {
  if (data.size() != 1) {
    message = "damaged";
    return false;
  }
  CardState<TestCardState>(slot).latch = uint8_t(data[0]);
  return true;
}

constexpr IoHandler RD = ReadLatch;
constexpr IoHandler WR = WriteLatch;
const CardType kTestCard = {
    "Test ROM Card",
    {RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD, RD},
    {WR, WR, WR, WR, WR, WR, WR, WR, WR, WR, WR, WR, WR, WR, WR, WR},
    Page, Rom, nullptr, nullptr, SaveLatch, LoadLatch,
};

// Runs one LDA or STA absolute of `address` through the processor.
void Access(uint8_t opcode, uint16_t address) {
  TestPoke(kProgram, {opcode, uint8_t(address), uint8_t(address >> 8)});
  Cpu().registers.pc = kProgram;
  CpuExecuteCycles(0);
}
void Load(uint16_t address) { Access(kOpLdaAbsolute, address); }
void Store(uint16_t address) { Access(kOpStaAbsolute, address); }

uint8_t Seen(uint16_t address) { return Memory().image[address]; }
uint8_t Internal(uint16_t address) { return TestRomByte(kInternalExpansion + (address - kExpansion)); }

class SlotBus : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    CardRegister(&kTestCard);
    TestStartMachine(folder, GetParam());
  }
  void TearDown() override {
    MemoryDestroy();
    SlotsResetState();
    CardUnregister(&kTestCard);
  }
  void ExpectExpansion(uint32_t slot, const char* when) {
    for (uint16_t address : {uint16_t(0xC900), uint16_t(0xCABC), uint16_t(0xCFFE)}) {
      uint8_t expected = slot ? RomByte(slot, address - kExpansion) : Internal(address);
      EXPECT_EQ(Seen(address), expected) << when << ", $" << std::hex << address;
    }
  }
  TestFolder folder;
};

TEST_P(SlotBus, TheDefaultsAreTheClockSerialSoundDiskIIAndHardDiskCardsAndOnTheIIeTheMouseCard) {
  const char* slot5 = GetParam() == MACHINE_APPLE2E ? "Mouse Card" : nullptr;
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot) {
    const char* expected = slot == 1   ? "Clock Card"
                           : slot == 2 ? "Serial Card"
                           : slot == 4 ? "Sound Card"
                           : slot == 5 ? slot5
                           : slot == 6 ? "Disk II"
                           : slot == 7 ? "Hard Disk Card"
                                       : nullptr;
    const CardType* card = SlotsCard(slot);
    if (expected)
      EXPECT_STREQ(card ? card->name : "", expected) << slot;
    else
      EXPECT_EQ(card, nullptr) << slot;
  }
  EXPECT_EQ(Seen(0xC65C), TestRomByte(0x065C));  // the boot page from the ROM file
}

TEST_P(SlotBus, ACardsPageAccessMapsItsRomAndCFFFReleasesIt) {
  SlotsInsert(1, &kTestCard);
  EXPECT_EQ(Seen(0xC1FF), PageByte(1));
  ExpectExpansion(0, "before any access");
  Load(0xC123);
  ExpectExpansion(1, "after LDA $C123");
  Load(0xC600);  // the Disk II has no expansion ROM: the test card keeps it
  ExpectExpansion(1, "after LDA $C600");
  Load(0xCFFF);
  ExpectExpansion(0, "after LDA $CFFF");
  Store(0xC1FF);
  ExpectExpansion(1, "after STA $C1FF");
  Store(0xCFFF);
  ExpectExpansion(0, "after STA $CFFF");
}

TEST_P(SlotBus, TwoCardsInTwoSlotsTakeTheRomInTurn) {
  SlotsInsert(1, &kTestCard);
  SlotsInsert(4, &kTestCard);
  EXPECT_EQ(Seen(0xC4FF), PageByte(4));
  Load(0xC400);
  ExpectExpansion(4, "slot 4");
  Load(0xC180);
  ExpectExpansion(1, "slot 1 after slot 4");
  Load(0xC4FF);
  ExpectExpansion(4, "slot 4 after slot 1");
  Load(0xCFFF);
  ExpectExpansion(0, "released");
}

// Runs JSR `target` from kProgram until it returns (at most a few hundred instructions).
void Call(uint16_t target) {
  constexpr uint16_t kReturn = kProgram + 3;
  TestPoke(kProgram, {0x20, uint8_t(target), uint8_t(target >> 8)});
  Cpu().registers.pc = kProgram;
  for (int i = 0; i < 300 && (i == 0 || Cpu().registers.pc != kReturn); ++i) CpuExecuteCycles(0);
  EXPECT_EQ(Cpu().registers.pc, kReturn) << "JSR $" << std::hex << target << " returns";
}

TEST_P(SlotBus, CodeRunningInACardsPageGivesItTheRom) {
  SlotsInsert(1, &kTestCard);
  SlotsInsert(4, &kTestCard);
  Call(0xC100 + kPageEntry);  // BIT $CFFF, then its next fetch takes the ROM back
  EXPECT_EQ(Seen(kResult + 1), RomResult(1));
  Call(0xC400 + kPageEntry);
  EXPECT_EQ(Seen(kResult + 4), RomResult(4));
  ExpectExpansion(4, "after the call into slot 4");
  Call(0xC100 + kPageReturn);  // a call alone, with no data access, takes it
  ExpectExpansion(1, "after JSR $C180");
}

// A JMP absolute into a card's page and a branch into the next card's page make no data access
// there: in "Exact" the opcode fetch gives the card $C800-$CFFF as the machine does; "As specified"
// hears of calls, returns and indirect jumps only, and leaves $C800 as it was.
TEST_P(SlotBus, InExactAnOpcodeFetchFromACardsPageGivesItTheRom) {
  for (uint32_t timing : {CPU_TIMING_SPECIFIED, CPU_TIMING_EXACT}) {
    bool exact = timing == CPU_TIMING_EXACT;
    SCOPED_TRACE(exact ? "Exact" : "As specified");
    MemoryDestroy();
    CpuTiming = timing;
    TestStartMachine(folder, GetParam());
    CpuTiming = CPU_TIMING_SPECIFIED;
    SlotsInsert(4, &kTestCard);
    SlotsInsert(5, &kTestCard);
    TestPoke(kProgram, {0x4C, uint8_t(kPageBranch), 0xC4});  // JMP $C4F0
    Cpu().registers.pc = kProgram;
    Cpu().registers.ps = AF_RESERVED;  // carry clear: the branch is taken
    CpuExecuteCycles(0);
    ExpectExpansion(0, "after the JMP, before the fetch");
    CpuExecuteCycles(0);
    EXPECT_EQ(TestHex(Cpu().registers.pc), TestHex(0xC400 + kBranchTarget));
    ExpectExpansion(exact ? 4 : 0, "after the fetch at $C4F0");
    CpuExecuteCycles(0);  // LDA $A5
    ExpectExpansion(exact ? 5 : 0, "after the fetch at $C510");
  }
  CurrentMachine->timing = CPU_TIMING_SPECIFIED;  // a test without a machine of its own may follow
}

TEST_P(SlotBus, EachCardAnswersItsOwnRegistersWithItsOwnState) {
  SlotsInsert(1, &kTestCard);
  SlotsInsert(5, &kTestCard);
  IoWriteTable[0x93](0, 0xC093, 1, 0x40);
  IoWriteTable[0xDF](0, 0xC0DF, 1, 0x70);
  EXPECT_EQ(IoReadTable[0x91](0, 0xC091, 0, 0), 0x41);
  EXPECT_EQ(IoReadTable[0xD2](0, 0xC0D2, 0, 0), 0x72);
  // A slot without a card keeps the idle bus's answers.
  EXPECT_EQ(IoReadTable[0xA0](0, 0xC0A0, 0, 0), IoReadUnclaimed(0, 0xC0A0, 0, 0));
}

TEST_P(SlotBus, ACardInSlot3ShowsItsPageAndRomOnThePlusButNotBehindTheInternalRom) {
  SlotsInsert(3, &kTestCard);
  Load(0xC300);
  if (GetParam() == MACHINE_APPLE2PLUS) {
    EXPECT_EQ(Seen(0xC3FF), PageByte(3));
    ExpectExpansion(3, "the ][+ after LDA $C300");
    return;
  }
  // The //e's internal $C3 page shows (SLOTC3ROM off), and it holds the internal $C800 ROM.
  EXPECT_EQ(Seen(0xC3FF), TestRomByte(0x13FF));
  ExpectExpansion(0, "the //e after LDA $C300");
  SlotsInsert(1, &kTestCard);
  Load(0xC100);
  ExpectExpansion(0, "slot 1 while the internal ROM is held");
  Load(0xCFFF);
  Load(0xC100);
  ExpectExpansion(1, "slot 1 after $CFFF");
  Store(0xC00B);  // SLOTC3ROM on: the card's page
  EXPECT_EQ(Seen(0xC3FF), PageByte(3));
  Load(0xC300);
  ExpectExpansion(3, "slot 3 with SLOTC3ROM on");
}

INSTANTIATE_TEST_SUITE_P(Machines, SlotBus, ::testing::Values(MACHINE_APPLE2PLUS, MACHINE_APPLE2E),
                         [](const auto& info) { return info.param == MACHINE_APPLE2E ? "Apple2e" : "Apple2Plus"; });

using SlotBusApple2e = SlotBus;

TEST_P(SlotBusApple2e, WithIntcxromOnTheInternalRomShowsAndNoCardIsReached) {
  SlotsInsert(1, &kTestCard);
  Store(0xC007);  // INTCXROM on
  EXPECT_EQ(Seen(0xC1FF), TestRomByte(0x11FF));
  Load(0xC100);
  ExpectExpansion(0, "INTCXROM on, after LDA $C100");
  Store(0xC006);  // INTCXROM off
  EXPECT_EQ(Seen(0xC1FF), PageByte(1));
  Load(0xC100);
  ExpectExpansion(1, "INTCXROM off, after LDA $C100");
  Store(0xC007);  // the card keeps the ROM but the internal one shows over it
  ExpectExpansion(0, "INTCXROM on again");
  Store(0xC006);
  ExpectExpansion(1, "INTCXROM off again");
}

INSTANTIATE_TEST_SUITE_P(Apple2e, SlotBusApple2e, ::testing::Values(MACHINE_APPLE2E));

// ---- Save states ---------------------------------------------------------------------------

StateFile Saved() {
  StateFile file;
  std::string message;
  EXPECT_TRUE(file.Parse(MachineSaveState().Finish(), message)) << message;
  return file;
}

TEST_P(SlotBus, AStateKeepsTheCardsOwnDataAndTheRomItHeld) {
  SlotsInsert(1, &kTestCard);
  IoWriteTable[0x90](0, 0xC090, 1, 0x33);
  Load(0xC100);
  StateFile file = Saved();
  IoWriteTable[0x90](0, 0xC090, 1, 0x44);
  Load(0xCFFF);
  std::string message;
  ASSERT_TRUE(MachineLoadState(file, message)) << message;
  EXPECT_EQ(IoReadTable[0x90](0, 0xC090, 0, 0), 0x33);
  ExpectExpansion(1, "loaded");
}

// A state is the machine it was made of: its cards come back with it, whatever the slots hold.
TEST_P(SlotBus, AStateFromOtherCardsBringsItsCardsBack) {
  struct Case {
    uint32_t slot;
    const CardType* saved;
    const CardType* loading;
  };
  const Case cases[] = {{1, &kTestCard, nullptr}, {4, nullptr, &kTestCard}, {6, &kTestCard, CardFind("Disk II")}};
  for (const Case& c : cases) {
    const CardType* before = SlotsCard(c.slot);
    SlotsInsert(c.slot, c.saved);
    if (c.saved) IoWriteTable[0x80 + c.slot * 16](0, uint16_t(0xC080 + c.slot * 16), 1, 0x33);
    StateFile file = Saved();
    SlotsInsert(c.slot, c.loading);
    std::string message;
    ASSERT_TRUE(MachineLoadState(file, message)) << message;
    EXPECT_EQ(SlotsCard(c.slot), c.saved) << "slot " << c.slot;
    uint16_t page = uint16_t(0xC0FF + c.slot * 0x100);
    if (c.saved) {
      EXPECT_EQ(IoReadTable[0x80 + c.slot * 16](0, uint16_t(0xC080 + c.slot * 16), 0, 0), 0x33);
      EXPECT_EQ(Seen(page), PageByte(c.slot)) << "slot " << c.slot;
    } else {
      EXPECT_EQ(Seen(page), TestRomByte(page - 0xC000)) << "slot " << c.slot;
    }
    SlotsInsert(c.slot, before);
  }
}

TEST_P(SlotBus, AStateWithACardThisProgramLacksIsRefusedAndChangesNothing) {
  SlotsInsert(1, &kTestCard);
  StateFile file = Saved();
  SlotsInsert(1, nullptr);
  CardUnregister(&kTestCard);
  uint32_t mode = Memory().mode;
  std::string message;
  EXPECT_FALSE(MachineLoadState(file, message));
  CardRegister(&kTestCard);
  EXPECT_EQ(message,
            "The save state was made with the card \"Test ROM Card\" in slot 1, which this program does not have.");
  EXPECT_EQ(Memory().mode, mode);
  EXPECT_EQ(SlotsCard(1), nullptr);
}

TEST(SlotCardsSetting, TheMachineTakesTheNamedCardsAtItsStartAndLeavesUnknownOnesEmpty) {
  CardRegister(&kTestCard);
  SlotCards[2] = "";
  SlotCards[5] = "Test ROM Card";
  SlotCards[1] = "Disk II";  // and not in slot 6: the machine has one at most
  SlotCards[6] = "Disk II";
  SlotCards[7] = "No Such Card";
  TestFolder folder;
  TestStartMachine(folder, MACHINE_APPLE2E);
  EXPECT_EQ(SlotsCard(2), nullptr);
  ASSERT_NE(SlotsCard(1), nullptr);
  EXPECT_STREQ(SlotsCard(1)->name, "Disk II");
  EXPECT_EQ(SlotsCard(6), nullptr);
  // Empty, slot 4 shows the ROM file's page; slot 6 not the Disk II's boot page but returns.
  EXPECT_EQ(Seen(0xC4AB), TestRomByte(0x04AB));
  for (uint16_t address : {0xC600, 0xC65C, 0xC6FF}) EXPECT_EQ(Seen(address), 0x60) << std::hex << address;
  EXPECT_EQ(SlotsCard(5), &kTestCard);
  EXPECT_EQ(SlotsCard(7), nullptr);
  EXPECT_EQ(Seen(0xC5FF), PageByte(5));
  EXPECT_EQ(IoReadTable[0xA8](0, 0xC0A8, 0, 0), IoReadUnclaimed(0, 0xC0A8, 0, 0));  // no serial card
  MemoryDestroy();
  SlotsResetState();
  CardUnregister(&kTestCard);
}

}  // namespace
