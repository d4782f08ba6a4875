// The memory map: banks, soft switches, status reads, language card, resets and the ROM file.
#include <gtest/gtest.h>

#include <cstring>

#include "cards/slots.h"
#include "cpu/cpu.h"
#include "devices/keyboard.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

// Drives the emulated memory map the way the interpreter does and checks both what the address
// space shows and which bank holds the bytes. Store and Load stand in for CPU data accesses;
// ReadIo and WriteIo call the soft switch handlers, which change the mode and the page tables that
// Store uses next. The fixtures start a new machine for each of their tests and release its memory
// afterwards. The later tests do without a fixture and start memory themselves, to check ROM file
// loading and starts that fail.
constexpr uint16_t kQuietPc = 0x0300;  // the look-ahead sees zeros here: no deferral

// A CPU data write, as the interpreter routes it.
void Store(uint16_t address, uint8_t value) {
  // The page is marked before the target is looked up, so a store that hits ROM leaves a mark too.
  // A null target means no RAM takes the byte: page $C0 goes to the I/O handlers, and elsewhere
  // the value is dropped.
  uint8_t page = uint8_t(address >> 8);
  Memory().pageFlags[page] = 0xFF;
  uint8_t* target = Memory().pageWriteTable[Memory().imageCurrent][page];
  if (target)
    target[address & 0xFF] = value;
  else if (page == 0xC0)
    IoWriteTable[address & 0xFF](kQuietPc, address, 1, value);
}

// Reads the image directly, so looking at an address triggers no soft switch and gives no card the
// bus.
uint8_t Load(uint16_t address) { return Memory().image[address]; }

// A read or a write access to an I/O address.
uint8_t ReadIo(uint16_t address) { return IoReadTable[address & 0xFF](kQuietPc, address, 0, 0); }
void WriteIo(uint16_t address) { IoWriteTable[address & 0xFF](kQuietPc, address, 1, 0); }

// The ROM file keeps $D000 at offset 0x2000, after two 4 KB blocks for $C000-$CFFF (peripheral,
// then internal): 0xD000 - 0xB000 = 0x2000.
uint8_t RomAt(uint16_t address) { return TestRomByte(address - 0xB000u); }  // $D000-$FFFF

class MemoryMap : public ::testing::Test {
 protected:
  void SetUp() override { TestStartMachine(folder, MACHINE_APPLE2E); }
  void TearDown() override { MemoryDestroy(); }
  TestFolder folder;
};

class MemoryApple2Plus : public MemoryMap {
 protected:
  void SetUp() override { TestStartMachine(folder, MACHINE_APPLE2PLUS); }
};

TEST_F(MemoryMap, PowerOnReadsRomAndWritesLanguageCardBank2) {
  EXPECT_EQ(Memory().mode, 0x0610u);
  EXPECT_EQ(Load(0xD000), RomAt(0xD000));
  EXPECT_EQ(Load(0xE123), RomAt(0xE123));
  EXPECT_EQ(Cpu().registers.pc, 0xFA62);  // the reset vector of the test ROM
  // Reads come from ROM here while writes are enabled, so the write table points straight into the
  // bank. The byte is in mainBank at once, and Load still sees ROM until $C080 maps the RAM.
  Store(0xD000, 0x11);
  EXPECT_EQ(Load(0xD000), RomAt(0xD000));
  EXPECT_EQ(Memory().mainBank[0xD000], 0x11);
  ReadIo(0xC080);  // bank 2, read RAM
  EXPECT_EQ(Load(0xD000), 0x11);
}

TEST_F(MemoryMap, Bank1LivesAtC000OfTheBankAndTheUpper8KBAreShared) {
  ReadIo(0xC08B);  // bank 1, RAM read and write
  Store(0xD000, 0x22);
  Store(0xE000, 0x33);
  ReadIo(0xC083);  // bank 2, RAM read and write
  // $C000-$CFFF is I/O space, so the bank's own 4 KB there is free to hold bank 1. The switch to
  // bank 2 changed the source of page $D0, which forced the pending 0x22 out of the image to this
  // place.
  EXPECT_EQ(Memory().mainBank[0xC000], 0x22);
  EXPECT_EQ(Load(0xD000), 0x00);
  EXPECT_EQ(Load(0xE000), 0x33);
  Store(0xD000, 0x44);
  ReadIo(0xC08B);
  EXPECT_EQ(Load(0xD000), 0x22);
  EXPECT_EQ(Memory().mainBank[0xD000], 0x44);
}

TEST_F(MemoryMap, LanguageCardSwitchesFollowTheirTable) {
  struct Row {
    uint8_t n;
    int bank;
    bool readRam;
    bool writeEnabled;
  };
  // Bit 3 of the address picks the bank and bit 2 makes no difference, so $C080 and $C084 act
  // alike. The low two bits choose the access: 0 reads RAM, 1 reads ROM and writes RAM, 2 reads
  // ROM, 3 reads and writes RAM. A single access is enough, and a write counts like a read.
  const Row rows[] = {
      {0x80, 2, true, false},  {0x84, 2, true, false},  {0x81, 2, false, true}, {0x85, 2, false, true},
      {0x82, 2, false, false}, {0x86, 2, false, false}, {0x83, 2, true, true},  {0x87, 2, true, true},
      {0x88, 1, true, false},  {0x8C, 1, true, false},  {0x89, 1, false, true}, {0x8D, 1, false, true},
      {0x8A, 1, false, false}, {0x8E, 1, false, false}, {0x8B, 1, true, true},  {0x8F, 1, true, true},
  };
  for (const Row& row : rows) {
    for (bool write : {false, true}) {
      SCOPED_TRACE(testing::Message() << "$C0" << std::hex << int(row.n) << (write ? " write" : " read"));
      uint16_t ramD100 = row.bank == 2 ? 0xD100 : 0xC100;  // where the bank keeps $D100
      uint16_t ramD200 = row.bank == 2 ? 0xD200 : 0xC200;
      // Each row starts from the same map. The page marks are cleared before the bank is filled,
      // so that no leftover mark makes the next switch copy an old image page over the planted
      // 0x5C.
      Memory().mode = 0x0000;  // some other state, with nothing pending in the image
      MemoryUpdatePaging(true, false);
      std::memset(Memory().pageFlags, 0, 256);
      std::memset(Memory().mainBank + 0xC000, 0, 0x2000);
      Memory().mainBank[ramD100] = 0x5C;
      uint16_t address = uint16_t(0xC000 | row.n);
      write ? WriteIo(address) : (void)ReadIo(address);
      EXPECT_EQ((Memory().mode & MEMFLAG_LCBANK2) != 0, row.bank == 2);
      EXPECT_EQ((Memory().mode & MEMFLAG_LCREAD) != 0, row.readRam);
      EXPECT_EQ((Memory().mode & MEMFLAG_LCWRITE) != 0, row.writeEnabled);
      // The shift isolates bit 7, since the lower bits of a status read carry the keyboard's last
      // character.
      EXPECT_EQ(ReadIo(0xC011) >> 7, row.bank == 2 ? 1 : 0);
      EXPECT_EQ(ReadIo(0xC012) >> 7, row.readRam ? 1 : 0);
      EXPECT_EQ(Load(0xD100), row.readRam ? 0x5C : RomAt(0xD100));
      Store(0xD200, 0xA5);
      // Where a store lands depends on what is read. With RAM mapped it goes to the image and the
      // bank may lag behind, so Load must be asked; with ROM mapped it goes straight to the bank,
      // out of Load's sight.
      bool reachedRam = row.readRam ? Load(0xD200) == 0xA5 : Memory().mainBank[ramD200] == 0xA5;
      EXPECT_EQ(reachedRam, row.writeEnabled);
      if (!row.readRam) {
        EXPECT_EQ(Load(0xD200), RomAt(0xD200));
      }
    }
  }
}

TEST_F(MemoryMap, WritesToRomMarkThePageButChangeNothing) {
  ReadIo(0xC082);  // ROM read, no write
  Memory().pageFlags[0xE0] = 0;
  Store(0xE000, 0x99);
  EXPECT_EQ(Memory().pageFlags[0xE0], 0xFF);
  EXPECT_EQ(Load(0xE000), RomAt(0xE000));
  // The store must not slip through to the language card RAM lying under the ROM.
  EXPECT_EQ(Memory().mainBank[0xE000], 0x00);
  Store(0xC400, 0x99);  // peripheral ROM space
  EXPECT_EQ(Memory().pageFlags[0xC4], 0xFF);
  EXPECT_EQ(Load(0xC400), TestRomByte(0x0400));
}

TEST_F(MemoryMap, RamWriteSendsStoresToAuxiliaryRam) {
  WriteIo(0xC005);  // RAMWRT on, RAMRD off
  Store(0x2000, 0x44);
  // Reading main while writing auxiliary means the image cannot take the store, so it goes
  // directly to auxBank and the visible page stays as it was.
  EXPECT_EQ(Load(0x2000), 0x00);
  EXPECT_EQ(Memory().auxBank[0x2000], 0x44);
  EXPECT_EQ(Memory().mainBank[0x2000], 0x00);
  WriteIo(0xC003);  // RAMRD on
  EXPECT_EQ(Load(0x2000), 0x44);
  EXPECT_EQ(*MemoryGetAuxPointer(0x2000), 0x44);
  // The image may be newer than the bank it currently shows, so the pointer for that bank leads
  // into the image. The bank that is not shown is up to date in its own array.
  EXPECT_EQ(MemoryGetAuxPointer(0x2000), Memory().image + 0x2000);
  EXPECT_EQ(MemoryGetMainPointer(0x2000), Memory().mainBank + 0x2000);
  WriteIo(0xC002);  // RAMRD off
  EXPECT_EQ(Load(0x2000), 0x00);
}

TEST_F(MemoryMap, StoresOfTheSameBankStayInTheImageUntilTheMapChanges) {
  Store(0x3000, 0x12);
  EXPECT_EQ(Load(0x3000), 0x12);
  EXPECT_EQ(Memory().mainBank[0x3000], 0x00);  // newer in the image
  WriteIo(0xC003);                          // RAMRD: the page's source changes
  // The marked page is copied back to main RAM before the auxiliary page replaces it in the image;
  // without that the 0x12 would be lost.
  EXPECT_EQ(Memory().mainBank[0x3000], 0x12);
  EXPECT_EQ(Load(0x3000), 0x00);
  WriteIo(0xC002);
  EXPECT_EQ(Load(0x3000), 0x12);
}

TEST_F(MemoryMap, Store80WithPage2ShowsAuxiliaryTextPageAndHiresOnlyWithHires) {
  WriteIo(0xC003);  // RAMRD and RAMWRT on: 80STORE must override them
  WriteIo(0xC005);
  WriteIo(0xC001);  // 80STORE
  WriteIo(0xC054);  // PAGE2 off: main text page
  // Four different values tell the sources apart: 1 main text, 2 auxiliary text, 3 main hi-res, 4
  // auxiliary hi-res. They are planted behind the image's back, so the paging update below has to
  // reload it before Load can see them.
  Memory().mainBank[0x0400] = 0x01;
  Memory().auxBank[0x0400] = 0x02;
  Memory().mainBank[0x2000] = 0x03;
  Memory().auxBank[0x2000] = 0x04;
  MemoryUpdatePaging(true, false);
  EXPECT_EQ(Load(0x0400), 0x01);
  EXPECT_EQ(Load(0x2000), 0x04);  // RAMRD still rules hi-res without HIRES
  WriteIo(0xC055);                // PAGE2
  EXPECT_EQ(Load(0x0400), 0x02);
  // PAGE2 makes auxiliary RAM both source and target of the text page, so this store waits in the
  // image until $C054 switches the page back.
  Store(0x0401, 0x77);
  WriteIo(0xC054);
  EXPECT_EQ(Memory().auxBank[0x0401], 0x77);
  EXPECT_EQ(Memory().mainBank[0x0401], 0x00);
  WriteIo(0xC002);  // RAMRD off, PAGE2 off, HIRES on: hi-res page 1 from main
  WriteIo(0xC057);
  EXPECT_EQ(Load(0x2000), 0x03);
  WriteIo(0xC055);
  EXPECT_EQ(Load(0x2000), 0x04);
  EXPECT_EQ(Load(0x4000), 0x00);  // hi-res page 2 is not switched
}

TEST_F(MemoryMap, AltZpSwitchesZeroPageStackAndLanguageCard) {
  Memory().image[0x0150] = 0x77;  // a push: the image changes without a Memory().pageFlags mark
  Store(0x0010, 0x66);
  ReadIo(0xC083);
  Store(0xD000, 0x55);
  WriteIo(0xC009);  // ALTZP
  // The push left no mark, so the stack page has to be copied back on this switch whether marked
  // or not. The two stores below it did leave marks.
  EXPECT_EQ(Memory().mainBank[0x0150], 0x77);
  EXPECT_EQ(Memory().mainBank[0x0010], 0x66);
  EXPECT_EQ(Memory().mainBank[0xD000], 0x55);
  EXPECT_EQ(Load(0x0010), 0x00);
  EXPECT_EQ(Load(0xD000), 0x00);
  Store(0x0010, 0x88);
  WriteIo(0xC008);
  EXPECT_EQ(Memory().auxBank[0x0010], 0x88);
  EXPECT_EQ(Load(0x0010), 0x66);
}

TEST_F(MemoryMap, SlotRomSwitchesChooseThePeripheralOrInternalRom) {
  struct Case {
    uint16_t setFirst;  // writes applied from power-on
    uint16_t setSecond;
    uint32_t c100Offset, c300Offset;
  };
  // Offsets below 0x1000 are the peripheral ROM and those from 0x1000 the internal one: $C100 is
  // at 0x0100 or 0x1100.
  const Case cases[] = {
      {0, 0, 0x0100, 0x1300},            // power-on: slots, but the internal $C300
      {0xC00B, 0, 0x0100, 0x0300},       // SLOTC3ROM
      {0xC007, 0, 0x1100, 0x1300},       // internal ROM
      {0xC007, 0xC00B, 0x1100, 0x1300},  // SLOTC3ROM needs SLOTCXROM
  };
  SlotsInsert(1, nullptr);  // an empty slot shows the ROM file's page
  for (const Case& c : cases) {
    // Puts the switches back to their power-on state, so that no case inherits the writes of the
    // one before. A zero address in the table means no write.
    MemoryResetSoftSwitches();
    if (c.setFirst) WriteIo(c.setFirst);
    if (c.setSecond) WriteIo(c.setSecond);
    EXPECT_EQ(Load(0xC100), TestRomByte(c.c100Offset));
    EXPECT_EQ(Load(0xC300), TestRomByte(c.c300Offset));
    EXPECT_EQ(Load(0xC800), TestRomByte(0x1800));
    EXPECT_EQ(Load(0xCFFF), TestRomByte(0x1FFF));
  }
}

TEST_F(MemoryMap, StatusReadsReportTheirFlagInBit7) {
  struct Case {
    uint16_t address;
    uint32_t flag;
    bool inverted;
  };
  const Case cases[] = {
      {0xC011, MEMFLAG_LCBANK2, false},   {0xC012, MEMFLAG_LCREAD, false}, {0xC013, MEMFLAG_RAMRD, false},
      {0xC014, MEMFLAG_RAMWRT, false},    {0xC015, MEMFLAG_SLOTCXROM, true}, {0xC016, MEMFLAG_ALTZP, false},
      {0xC017, MEMFLAG_SLOTC3ROM, false}, {0xC018, MEMFLAG_80STORE, false}, {0xC01C, MEMFLAG_PAGE2, false},
      {0xC01D, MEMFLAG_HIRES, false},
  };
  for (const Case& c : cases) {
    for (bool set : {false, true}) {
      // The mode is set without a paging update: a status read depends on the flag alone, not on
      // the page tables.
      Memory().mode = set ? c.flag : 0;
      // $C015 reports the internal ROM, the opposite of its flag: with MEMFLAG_SLOTCXROM set, set
      // and inverted are both true and the expected bit is 0.
      uint8_t expected = (set != c.inverted) ? 0x80 : 0x00;
      EXPECT_EQ(ReadIo(c.address) & 0x80, expected) << std::hex << c.address << " set " << set;
      EXPECT_EQ(ReadIo(c.address) & 0x7F, KeyboardGetLastChar());
    }
  }
}

TEST_F(MemoryMap, SwitchReadsReturnTheBusWithBit7) {
  EXPECT_EQ(ReadIo(0xC054) & 0x80, 0x00);
  ReadIo(0xC055);
  EXPECT_EQ(ReadIo(0xC055) & 0x80, 0x80);
  EXPECT_EQ(ReadIo(0xC054) & 0x80, 0x00);  // reports PAGE2 as this read left it
  // PAGE2 is off by now, so the bit 7 expected from these two addresses does not come from it.
  EXPECT_EQ(ReadIo(0xC056) & 0x80, 0x80);
  EXPECT_EQ(ReadIo(0xC088) & 0x80, 0x80);
  EXPECT_EQ(IoWriteTable[0x55](kQuietPc, 0xC055, 1, 0), 0);
}

TEST_F(MemoryMap, AStoreToRamWriteBeforeAStoreToRamReadUpdatesTheMapOnce) {
  // STA $C005 executed at $0300, followed by STA $C003 at $0303.
  TestPoke(0x0303, {0x8D, 0x03, 0xC0});
  uint32_t switches = Memory().pagingSwitchCount;
  // The first argument is the address after the running instruction, where the handler looks
  // ahead. It finds STA $C003 there, so it changes the mode and leaves the page tables to that
  // store.
  IoWriteTable[0x05](0x0303, 0xC005, 1, 0);
  EXPECT_TRUE(Memory().mode & MEMFLAG_RAMWRT);
  EXPECT_EQ(Memory().pageWriteTable[0][0x20], Memory().image + 0x2000) << "the update is owed";
  EXPECT_EQ(Memory().pagingSwitchCount, switches);
  // The bytes at $0306 are zeros, so this handler finds no further switch and brings the tables up
  // to date for both changes.
  IoWriteTable[0x03](0x0306, 0xC003, 1, 0);
  EXPECT_EQ(Memory().pagingSwitchCount, switches + 1);
  EXPECT_EQ(Memory().pageSourceTable[0][0x20], Memory().auxBank + 0x2000);
  // Reads and writes now both belong to auxiliary RAM, so stores go through the image again. With
  // RAMWRT alone the target would have been auxBank itself.
  EXPECT_EQ(Memory().pageWriteTable[0][0x20], Memory().image + 0x2000);
}

TEST_F(MemoryMap, ALanguageCardAccessBeforeARamSwitchStoreIsDeferredBelowC000Only) {
  TestPoke(0x0303, {0x8D, 0x05, 0xC0});
  uint8_t result = IoReadTable[0x83](0x0303, 0xC083, 0, 0);
  EXPECT_EQ(result & 0x80, 0x80);
  EXPECT_EQ(Memory().pageSourceTable[0][0xD0], Memory().rom + 0x2000) << "deferred: still the ROM";
  // The second store settles the whole owed update, the language card pages included, not just its
  // own switch.
  IoWriteTable[0x05](0x0306, 0xC005, 1, 0);
  EXPECT_EQ(Memory().pageSourceTable[0][0xD0], Memory().mainBank + 0xD000);
  // The same pair running in ROM space is not deferred.
  MemoryResetSoftSwitches();
  ReadIo(0xC082);
  // With the program counter in $D000-$FFFF the next fetch may come from the very page being
  // switched, so the map has to be right when the handler returns.
  IoReadTable[0x83](0xD003, 0xC083, 0, 0);
  EXPECT_EQ(Memory().pageSourceTable[0][0xD0], Memory().mainBank + 0xD000);
}

TEST_F(MemoryMap, WarmResetKeepsRamAndRegistersPowerOnClearsThem) {
  WriteIo(0xC003);
  WriteIo(0xC005);
  Store(0x2000, 0x12);  // into the image, newer than aux RAM
  Cpu().registers.a = 0x42;
  Cpu().registers.pc = 0x1234;
  MemoryResetSoftSwitches();
  EXPECT_EQ(Memory().mode, 0x0610u);
  // The warm reset first saves the image's newer page to auxiliary RAM, then maps main RAM again,
  // which is why $2000 reads 0 below.
  EXPECT_EQ(Memory().auxBank[0x2000], 0x12);
  EXPECT_EQ(Load(0x2000), 0x00);
  EXPECT_EQ(Cpu().registers.a, 0x42);
  EXPECT_EQ(Cpu().registers.pc, 0x1234);
  Store(0x3000, 0x34);
  MemoryReset();
  EXPECT_EQ(Load(0x3000), 0x00);
  EXPECT_EQ(Memory().auxBank[0x2000], 0x00);
  EXPECT_EQ(Cpu().registers.a, 0x00);
  EXPECT_EQ(Cpu().registers.ps, 0x20);
  // The stack pointer is kept as a full address, page 1 included.
  EXPECT_EQ(Cpu().registers.sp, 0x01FF);
  EXPECT_EQ(Cpu().registers.pc, 0xFA62);
}

TEST_F(MemoryApple2Plus, TheApple2PlusHasOnlyTheLanguageCard) {
  for (uint16_t address : {0xC001, 0xC003, 0xC005, 0xC007, 0xC009, 0xC00B}) WriteIo(address);
  ReadIo(0xC055);
  ReadIo(0xC057);
  // These accesses leave the mode at its power-on value, so the store below stays in main RAM.
  EXPECT_EQ(Memory().mode, 0x0610u);
  Store(0x2000, 0x21);
  EXPECT_EQ(Load(0x2000), 0x21);
  EXPECT_EQ(Memory().auxBank[0x2000], 0x00);
  EXPECT_EQ(Load(0xC300), TestRomByte(0x1300));
  EXPECT_EQ(Load(0xC600), TestRomByte(0x0600));
  ReadIo(0xC08B);
  // $C08B selects bank 1, so MEMFLAG_LCBANK2 is gone, while the slot ROM flag remains from
  // power-on.
  EXPECT_EQ(Memory().mode, uint32_t(MEMFLAG_SLOTCXROM | MEMFLAG_LCREAD | MEMFLAG_LCWRITE));
}

TEST(MemoryRomFile, EachMachineLoadsItsOwnFileAndTheDiskBootBytesArePatched) {
  TestFolder folder;
  // The two images differ in their reset vector, so the program counter after the start tells
  // which file was loaded.
  std::vector<uint8_t> plus = TestRomImage(0x1111);
  std::vector<uint8_t> enhanced = TestRomImage(0x2222);
  folder.Write("APPLE2.ROM", plus);
  folder.Write("APPLE2E.ROM", enhanced);
  ProgramDirectory = folder.Path();
  for (uint32_t machine : {MACHINE_APPLE2PLUS, MACHINE_APPLE2E}) {
    // Both the directory and the machine type must be set before MemoryInitialize, which chooses
    // the file by them.
    MachineType = machine;
    MemoryInitialize();
    EXPECT_EQ(Cpu().registers.pc, machine == MACHINE_APPLE2E ? 0x2222 : 0x1111);
    // The unchanged neighbours at 0x064B and 0x064F show that the patch covers exactly three
    // bytes, LDA #$00 and NOP in 6502 code.
    EXPECT_EQ(Memory().rom[0x064B], TestRomByte(0x064B));
    EXPECT_EQ(Memory().rom[0x064C], 0xA9);
    EXPECT_EQ(Memory().rom[0x064D], 0x00);
    EXPECT_EQ(Memory().rom[0x064E], 0xEA);
    EXPECT_EQ(Memory().rom[0x064F], TestRomByte(0x064F));
    MemoryDestroy();
  }
}

TEST(MemoryRomFile, AShortFileLoadsAndTheRestReadsAsZero) {
  TestFolder folder;
  std::vector<uint8_t> rom = TestRomImage();
  // The last byte kept is at offset 0x2FFF, and 0x2FFF + 0xB000 = $DFFF. The reset vector at $FFFC
  // lies beyond the end, so the processor starts with a program counter of 0.
  rom.resize(0x3000);  // up to $DFFF
  folder.Write("APPLE2E.ROM", rom);
  ProgramDirectory = folder.Path();
  MachineType = MACHINE_APPLE2E;
  MemoryInitialize();
  EXPECT_EQ(Load(0xDFFF), RomAt(0xDFFF));
  EXPECT_EQ(Load(0xE000), 0x00);
  EXPECT_EQ(Load(0xFFFC), 0x00);
  EXPECT_EQ(Cpu().registers.pc, 0x0000);
  MemoryDestroy();
}

// The machine only says why it could not start; the program shows it and ends (below).
TEST(MemoryStart, AFailedStartSaysWhyShowsNothingAndLeavesNothingAllocated) {
  const char* noRom = "Unable to open the required firmware ROM data file.";
  const char* noMemory =
      "The emulator was unable to allocate the memory it requires.  Further execution is not possible.";
  // After a failed start the pointers must be null again, so that a later start in the same
  // process begins from nothing.
  auto expectReleased = [] {
    const MemoryState& m = Memory();
    EXPECT_TRUE(!m.mainBank && !m.auxBank && !m.rom && !m.pageFlags && !m.image && !m.imageBlock);
  };
  TestFolder folder;
  ProgramDirectory = folder.Path();
  MachineType = MACHINE_APPLE2E;
  EXPECT_STREQ(MemoryInitialize(), noRom);
  expectReleased();
  folder.Write("APPLE2E.ROM", TestRomImage());
  // The number of allocations that succeed before one fails: none, or some that then have to be
  // released.
  for (int succeeding : {0, 2, 4}) {
    SCOPED_TRACE(succeeding);
    HeadlessFailAllocationsAfter(succeeding);
    EXPECT_STREQ(MemoryInitialize(), noMemory);
    expectReleased();
    // The countdown was used up by the start above, so it is set again for the flat one.
    HeadlessFailAllocationsAfter(succeeding);
    EXPECT_STREQ(MemoryInitializeFlat(), noMemory);
    expectReleased();
  }
  // -1 ends the simulated failures; the start that follows proves that the failed ones left
  // nothing in its way.
  HeadlessFailAllocationsAfter(-1);
  EXPECT_EQ(MemoryInitialize(), nullptr);
  EXPECT_EQ(Cpu().registers.pc, 0xFA62) << "TestRomImage's reset vector: the start went through";
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
  MemoryDestroy();
}

using MemoryStartDeathTest = ::testing::Test;

TEST(MemoryStartDeathTest, AMissingOrUnreadableRomFileEndsTheProcess) {
  TestFolder folder;
  ProgramDirectory = folder.Path();
  MachineType = MACHINE_APPLE2E;
  // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program.
  // The expected text is a regular expression matched against the child's stderr, hence the
  // escaped full stops.
  EXPECT_EXIT(ShellStartMemory(), ::testing::ExitedWithCode(1),
              "Vintra: Unable to open the required firmware ROM data file\\.");
  folder.Write("APPLE2E.ROM", TestRomImage());
  EXPECT_EXIT(
      {
        HeadlessFailFileOpen(HOST_FILE_READ, true);
        ShellStartMemory();
      },
      ::testing::ExitedWithCode(1), "Unable to open the required firmware ROM data file\\.");
}

TEST(MemoryStartDeathTest, AnAllocationFailureEndsTheProcess) {
  TestFolder folder;
  folder.Write("APPLE2E.ROM", TestRomImage());
  ProgramDirectory = folder.Path();
  MachineType = MACHINE_APPLE2E;
  for (int succeeding : {0, 2, 4}) {
    EXPECT_EXIT(
        {
          HeadlessFailAllocationsAfter(succeeding);
          ShellStartMemory();
        },
        ::testing::ExitedWithCode(1),
        "Vintra: The emulator was unable to allocate the memory it requires\\.  Further execution is not possible\\.");
  }
}

TEST(MemoryStartDeathTest, TheMessagesUseTheErrorIcon) {
  TestFolder folder;
  ProgramDirectory = folder.Path();
  MachineType = MACHINE_APPLE2E;
  // The box is shown in the dying child; check its record there.
  EXPECT_EXIT(
      {
        std::atexit([] {
          // ShellStartMemory ends the process, so the check runs at exit and reports through
          // stderr, which the parent can match. Testing the size first keeps boxes[0] from being
          // read when no box was recorded.
          const auto& boxes = HeadlessGetMessageBoxes();
          bool ok = boxes.size() == 1 && boxes[0].caption == "Vintra" && (boxes[0].style & MB_ICONERROR);
          std::fprintf(stderr, ok ? "recorded-ok\n" : "recorded-wrong\n");
        });
        ShellStartMemory();
      },
      ::testing::ExitedWithCode(1), "recorded-ok");
}

}  // namespace
