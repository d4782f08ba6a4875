// The hard-disk card on both machines and timing models, through programs of the tests' own that
// call its page's entries as a ProDOS-style system does: the block entry's status, read, write
// and format with the errors such a system expects, the SmartPort entry for the interface and
// both units, images of 32 MB, 800 KB and 2IMG files read and written in place, the card booting
// a boot block of our own with the free firmware, and its registers through a save state.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cards/harddisk/harddisk_card.h"
#include "cards/harddisk/harddisk_image.h"
#include "cards/slots.h"
#include "machine/machine_state.h"
#include "machine/state_file.h"
#include "tests/firmware/firmware_fixture.h"

namespace {

// The slot number fixes other constants here: the card's page is $C000 + 7 × $100 = $C700, and a
// unit byte carries the slot in bits 4-6. A change of slot must change kPage too, which is written
// out and not derived.
constexpr uint32_t kSlot = 7;
constexpr uint16_t kPage = 0xC700;
// Program, results and list share one stretch of memory, so a program must end below kResults, 64
// bytes on. The longest that Run builds is a SmartPort call: 6 bytes, 14 that store the results
// and 3 of the final loop, 23 in all.
constexpr uint16_t kProgram = 0x0300;
constexpr uint16_t kResults = 0x0340;  // A, X, Y and the status after the call
constexpr uint16_t kList = 0x0380;     // a SmartPort call's parameter list
constexpr uint16_t kBuffer = 0x2000;
constexpr uint32_t kCallLimit = 100000;
constexpr uint8_t kCarry = 0x01;
constexpr uint32_t kFullBlocks = 65536;  // a file of 32 MB: the card uses 65,535 of them
constexpr uint32_t kFloppyBlocks = 1600;  // 800 KB

// Bit 7 of the unit byte picks the second unit: for slot 7 the units are $70 and $F0.
constexpr uint8_t kDrive2 = 0x80;
constexpr uint8_t kUnitSlot = kSlot << 4;

// The values go as they are into $42, the first byte of a block call. The error cases use 4 as the
// first number past them.
enum BlockCommand : uint8_t { kStatus = 0, kRead = 1, kWrite = 2, kFormat = 3 };

// What a call leaves in the registers: carry set means it failed and A holds the error; X and Y
// are the low and high byte of a count, of blocks for a status call or of bytes moved.
struct CallResult {
  uint8_t a, x, y;
  bool carry;
};

// The byte `index` of the pattern of block `block` (`salt` tells a written block from the file's).
uint8_t PatternByte(uint32_t block, uint32_t index, uint8_t salt = 0) {
  // The sum wraps at 256. The block >> 8 term tells apart blocks that lie 256 apart, for which
  // block * 13 gives the same byte: byte 0 is 39 for block 3 and 40 for block 259. Blocks 0, 32767
  // and 65534 begin with 0, 114 and 229.
  return uint8_t(index * 7 + block * 13 + (block >> 8) + salt);
}

std::vector<uint8_t> Pattern(uint32_t block, uint8_t salt = 0) {
  std::vector<uint8_t> bytes(kHardDiskBlockSize);
  for (uint32_t i = 0; i < kHardDiskBlockSize; ++i) bytes[i] = PatternByte(block, i, salt);
  return bytes;
}

// A 2IMG header of ProDOS order (format 1) for `blocks` blocks after it, with the fields a test
// may change.
struct Header {
  // The defaults describe data that begins right after the header. Block count and length stay 0
  // until GoodHeader fills them, so that a test starts from a header that is taken and spoils one
  // field.
  uint32_t headerSize = kHardDisk2mgHeaderSize;
  uint32_t version = 1;
  uint32_t format = 1;
  uint32_t flags = 0;
  uint32_t blocks = 0;
  uint32_t offset = kHardDisk2mgHeaderSize;
  uint32_t length = 0;
};

// Writes the low `count` bytes of `value`, lowest first, over bytes that must exist already: 1600
// in 4 bytes becomes 40 06 00 00. Higher bytes of `value` are dropped.
void PutLittle(std::vector<uint8_t>& bytes, size_t at, uint32_t value, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// Lays the fields out at their fixed offsets without checking them, so that wrong headers can be
// built as well. The last field ends at byte 31; the rest of the 64 bytes stays zero from the
// vector's construction.
std::vector<uint8_t> HeaderBytes(const Header& h) {
  std::vector<uint8_t> bytes(kHardDisk2mgHeaderSize);
  std::memcpy(bytes.data(), "2IMGTEST", 8);
  PutLittle(bytes, 8, h.headerSize, 2);
  PutLittle(bytes, 10, h.version, 2);
  PutLittle(bytes, 12, h.format, 4);
  PutLittle(bytes, 16, h.flags, 4);
  PutLittle(bytes, 20, h.blocks, 4);
  PutLittle(bytes, 24, h.offset, 4);
  PutLittle(bytes, 28, h.length, 4);
  return bytes;
}

// Block count and data length have to agree, or the image is refused: 1600 blocks go with 819,200
// bytes. A test that changes one of them alone makes a bad header.
Header GoodHeader(uint32_t blocks) {
  Header h;
  h.blocks = blocks;
  h.length = blocks * kHardDiskBlockSize;
  return h;
}

// Opens the file anew for each call, so it sees what has reached the file and not what the card
// holds. Bytes past the end of the file stay zero, and a short file then shows up as a mismatch
// with the pattern.
std::vector<uint8_t> ReadAt(const std::string& path, uint64_t offset, size_t size) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(size);
  in.seekg(std::streamoff(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
  return bytes;
}

void WriteAt(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  // Opening for input as well keeps the contents; a stream opened for output alone would empty the
  // file. It also means that the file must exist already.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(std::streamoff(offset));
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Runs each test once per machine and timing model. A test starts the machine, inserts images and
// then makes calls, each of which is a small 6502 program run to its end.
class HardDisk : public FirmwareTest, public ::testing::WithParamInterface<TestModel> {
 protected:
  void SetUp() override {
    FirmwareTest::SetUp();
    // Set before the test body calls StartMachine, and after the base's SetUp so that nothing done
    // there can replace it.
    timing = GetParam().timing;
  }
  void TearDown() override {
    // The units are reached through free functions and do not belong to the fixture, so an image
    // left in one could meet the next test. Ejecting is done for both, whether they hold an image
    // or not.
    for (int unit = 0; unit < kHardDiskUnitCount; ++unit) HardDiskEject(unit);
    FirmwareTest::TearDown();
  }

  void StartMachine() { ASSERT_NO_FATAL_FAILURE(Start(GetParam().machine)); }

  // A file `name` of `blocks` blocks after `prefix` (a 2IMG header, or nothing), its blocks zero
  // but for the patterns in `patterned`.
  std::string MakeImage(const std::string& name, uint32_t blocks, const std::vector<uint8_t>& prefix = {},
                        const std::vector<uint32_t>& patterned = {}) {
    std::string path = folder.Write(name, prefix);
    // Growing the file fills it with zeros, so a 32 MB image needs no buffer of that size. Block 0
    // begins at prefix.size(): byte 64 after a 2IMG header, byte 0 without one.
    std::filesystem::resize_file(path, prefix.size() + uint64_t(blocks) * kHardDiskBlockSize);
    for (uint32_t block : patterned) WriteAt(path, prefix.size() + uint64_t(block) * kHardDiskBlockSize, Pattern(block));
    return path;
  }

  // Returns void because the ASSERT macros leave the function they stand in with a plain return.
  void Insert(int unit, const std::string& path) {
    std::string message;
    ASSERT_TRUE(HardDiskInsert(unit, path, message)) << message;
  }

  // Runs the program at kProgram (which ends by storing A, X, Y and the status at kResults).
  CallResult Run(const std::vector<uint8_t>& call) {
    std::vector<uint8_t> program = call;
    // The addresses $0340-$0343 are written out in these bytes and must follow kResults when it
    // moves.
    const uint8_t kStore[] = {0x08, 0x8D, 0x40, 0x03, 0x8E, 0x41, 0x03, 0x8C, 0x42, 0x03, 0x68, 0x8D, 0x43, 0x03};
    program.insert(program.end(), std::begin(kStore), std::end(kStore));
    // The program ends in a jump to its own address, so the processor stays there once the results
    // are stored. A block call has 3 + 14 bytes before it, which puts `end` at $0311.
    uint16_t end = uint16_t(kProgram + program.size());
    program.insert(program.end(), {0x4C, uint8_t(end), uint8_t(end >> 8)});
    TestPoke(kProgram, program);
    Cpu().registers.pc = kProgram;
    // Each call starts with an empty stack, whatever a call before it left there.
    Cpu().registers.sp = 0xFF;
    // An EXPECT, since an ASSERT cannot stand in a function that returns a value. When the limit
    // is reached first, the failure is recorded and the result is whatever kResults held.
    EXPECT_TRUE(firmware::RunToAddress(end, kCallLimit)) << "the call did not come back after its bytes";
    const uint8_t* r = Memory().image + kResults;
    return {r[0], r[1], r[2], (r[3] & kCarry) != 0};
  }

  // The last byte of the card's page is the low byte of the block entry's address. The SmartPort
  // entry lies three bytes after it, so both calls take their address from here.
  uint16_t BlockEntry() const { return uint16_t(kPage + kHardDiskFirmware[0xFF]); }

  // A block call as a ProDOS-style system makes it: the six bytes at $42-$47, then JSR.
  CallResult BlockCall(uint8_t command, uint8_t unit, uint16_t block, uint16_t buffer = kBuffer) {
    // Buffer and block number go low byte first: block 799 ($031F) is stored as 1F 03. The same
    // six bytes are compared after the call, since a system may use them again.
    TestPoke(0x42, {command, unit, uint8_t(buffer), uint8_t(buffer >> 8), uint8_t(block), uint8_t(block >> 8)});
    uint16_t entry = BlockEntry();
    CallResult result = Run({0x20, uint8_t(entry), uint8_t(entry >> 8)});
    std::vector<uint8_t> zeroPage(Memory().image + 0x42, Memory().image + 0x48);
    EXPECT_EQ(zeroPage, std::vector<uint8_t>({command, unit, uint8_t(buffer), uint8_t(buffer >> 8), uint8_t(block),
                                               uint8_t(block >> 8)}))
        << "the block call keeps $42-$47";
    return result;
  }

  // A SmartPort call: JSR to the entry, the command byte and the list's address after it.
  CallResult SmartPortCall(uint8_t command, const std::vector<uint8_t>& list) {
    TestPoke(kList, list);
    uint16_t entry = uint16_t(BlockEntry() + 3);
    // The three bytes after the JSR are data. The card has to move the return address past them;
    // otherwise the processor would run the command byte as an instruction and Run would not find
    // its end.
    return Run({0x20, uint8_t(entry), uint8_t(entry >> 8), command, uint8_t(kList), uint8_t(kList >> 8)});
  }

  // A copy, so that it stays as it was when a later call fills the buffer again.
  std::vector<uint8_t> BufferBytes(size_t size = kHardDiskBlockSize) const {
    return std::vector<uint8_t>(Memory().image + kBuffer, Memory().image + kBuffer + size);
  }
};

// The parameter list of a SmartPort read or write. The block number has three bytes, one more than
// in a block call: 1599 becomes 3F 06 00. `count` should be 3; it is a parameter so that a test
// can pass a wrong one.
std::vector<uint8_t> BlockList(uint8_t count, uint8_t unit, uint32_t block, uint16_t buffer = kBuffer) {
  return {count, unit, uint8_t(buffer), uint8_t(buffer >> 8), uint8_t(block), uint8_t(block >> 8), uint8_t(block >> 16)};
}

// No image is inserted: a scan must recognise the card by its page alone, with both units empty.
TEST_P(HardDisk, ThePageHoldsTheBytesABlockDeviceScanLooksFor) {
  StartMachine();
  EXPECT_EQ(SlotsCard(kSlot), &kHardDiskCard) << "the default slot 7";
  const uint8_t* page = Memory().image + kPage;
  EXPECT_EQ(page[0x01], 0x20);
  EXPECT_EQ(page[0x03], 0x00);
  EXPECT_EQ(page[0x05], 0x03);
  EXPECT_EQ(page[0x07], 0x00) << "a SmartPort device";
  EXPECT_EQ(page[0xFB], 0x00) << "no extended calls";
  EXPECT_EQ(page[0xFC] | page[0xFD] << 8, 0) << "the block count comes from a status call";
  EXPECT_EQ(page[0xFE] & 0x0F, 0x0F) << "status, read, write and format";
}

TEST_P(HardDisk, BlockCallsReadAndWriteAcrossA32MegabyteImage) {
  StartMachine();
  // The file has 65,536 blocks, but a count in X and Y ends at 65,535, so the last block the card
  // reaches is 65,534 and the file's last one stays out of reach.
  const uint32_t kBlocks[] = {0, 32767, kHardDiskMaxBlocks - 1};  // the first, a middle and the last
  std::string path = MakeImage("big.hdv", kFullBlocks, {}, {0, 32767, kHardDiskMaxBlocks - 1});
  Insert(0, path);

  CallResult status = BlockCall(kStatus, kUnitSlot, 0);
  EXPECT_FALSE(status.carry);
  EXPECT_EQ(status.a, 0);
  EXPECT_EQ(status.x | status.y << 8, int(kHardDiskMaxBlocks)) << "the block count";

  for (uint32_t block : kBlocks) {
    SCOPED_TRACE("block " + std::to_string(block));
    CallResult read = BlockCall(kRead, kUnitSlot, uint16_t(block));
    EXPECT_FALSE(read.carry);
    EXPECT_EQ(read.a, 0);
    EXPECT_EQ(BufferBytes(), Pattern(block));

    // The salt makes the new bytes differ from those in the file and from those the read just left
    // in the buffer; without it a write that did nothing would pass.
    TestPoke(kBuffer, Pattern(block, 0x5A));
    CallResult write = BlockCall(kWrite, kUnitSlot, uint16_t(block));
    EXPECT_FALSE(write.carry);
    EXPECT_EQ(write.a, 0);
    // Checked while the image is still inserted: the write must be in the file when the call
    // returns, not at the eject.
    EXPECT_EQ(ReadAt(path, uint64_t(block) * kHardDiskBlockSize, kHardDiskBlockSize), Pattern(block, 0x5A));
  }
}

TEST_P(HardDisk, BlockCallsGiveTheErrorsASystemExpects) {
  StartMachine();
  Header locked = GoodHeader(kFloppyBlocks);
  // Bit 31 of the flags is what locks the image.
  locked.flags = 0x80000000u;
  Insert(0, MakeImage("locked.2mg", kFloppyBlocks, HeaderBytes(locked), {5}));
  struct Case {
    const char* what;
    uint8_t command, unit;
    uint16_t block;
    uint8_t error;
  };
  // The image has blocks 0-1599, so block 1600 is the first past its end. Unit 2 stays empty
  // throughout, which gives the last two cases.
  const Case kCases[] = {
      {"a write to a locked image", kWrite, kUnitSlot, 5, 0x2B},
      {"a format of a locked image", kFormat, kUnitSlot, 0, 0x2B},
      {"the status of a locked image", kStatus, kUnitSlot, 0, 0x2B},
      {"a read of a block past the end", kRead, kUnitSlot, uint16_t(kFloppyBlocks), 0x27},
      {"a command the interface lacks", 4, kUnitSlot, 0, 0x27},
      {"the status of unit 2 without an image", kStatus, kUnitSlot | kDrive2, 0, 0x28},
      {"a read of unit 2 without an image", kRead, kUnitSlot | kDrive2, 0, 0x28},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Filled anew for each case, so that a call which fails but still touches the buffer is caught
    // in its own case.
    TestPoke(kBuffer, Pattern(1, 0x77));
    CallResult result = BlockCall(c.command, c.unit, c.block);
    EXPECT_TRUE(result.carry);
    EXPECT_EQ(result.a, c.error);
    EXPECT_EQ(BufferBytes(), Pattern(1, 0x77)) << "the buffer is left alone";
  }
  // X comes from one status call and Y from another. Their order does not matter, as both give the
  // same count, even though each also reports the lock as an error.
  EXPECT_EQ(BlockCall(kStatus, kUnitSlot, 0).x | BlockCall(kStatus, kUnitSlot, 0).y << 8, int(kFloppyBlocks))
      << "a locked image's status still counts its blocks";
  EXPECT_FALSE(BlockCall(kRead, kUnitSlot, 5).carry) << "a locked image reads";
  EXPECT_EQ(BufferBytes(), Pattern(5));
}

TEST_P(HardDisk, AWriteChangesTheFileInTheWrittenBlockOnly) {
  StartMachine();
  std::vector<uint8_t> header = HeaderBytes(GoodHeader(kFloppyBlocks));
  std::string path = MakeImage("floppy.2mg", kFloppyBlocks, header, {0, 799, kFloppyBlocks - 1});
  // Taken before the image is inserted, so that a change made by the insertion itself would show
  // as well.
  std::vector<uint8_t> expected = firmware::ReadFile(path);
  Insert(1, path);
  TestPoke(kBuffer, Pattern(799, 0x33));
  CallResult write = BlockCall(kWrite, kUnitSlot | kDrive2, 799);
  EXPECT_FALSE(write.carry);
  std::vector<uint8_t> written = Pattern(799, 0x33);
  // Block 799 begins at 64 + 799 × 512 = 409,152. Only these 512 bytes are replaced in the
  // expected copy, and the whole file is compared, header and neighbouring blocks included.
  std::copy(written.begin(), written.end(), expected.begin() + long(header.size() + 799 * kHardDiskBlockSize));
  EXPECT_TRUE(firmware::ReadFile(path) == expected) << "only block 799, after the header, changed";
}

TEST_P(HardDisk, SmartPortCallsReachTheInterfaceAndBothUnits) {
  StartMachine();
  Header locked = GoodHeader(kFloppyBlocks);
  locked.flags = 0x80000000u;
  std::string first = MakeImage("first.po", kFullBlocks, {}, {100});
  std::string second = MakeImage("second.2mg", kFloppyBlocks, HeaderBytes(locked), {kFloppyBlocks - 1});
  Insert(0, first);
  Insert(1, second);

  // Unit 0 is the interface itself. The list holds the parameter count, the unit, the buffer's
  // address and a status code; X and Y give the number of bytes returned.
  CallResult host = SmartPortCall(0x00, {3, 0, uint8_t(kBuffer), uint8_t(kBuffer >> 8), 0});
  EXPECT_FALSE(host.carry);
  EXPECT_EQ(host.x | host.y << 8, 8);
  EXPECT_EQ(Memory().image[kBuffer], 2) << "two units";

  struct StatusCase {
    uint8_t unit;
    uint8_t status;
    uint32_t blocks;
  };
  // The two status bytes differ in two bits: the locked unit has bit 6 clear and bit 2 set. The
  // block count follows in three bytes, 40 06 00 for 1600.
  for (const StatusCase& c : {StatusCase{1, 0xF8, kHardDiskMaxBlocks}, StatusCase{2, 0xBC, kFloppyBlocks}}) {
    SCOPED_TRACE("unit " + std::to_string(c.unit));
    CallResult status = SmartPortCall(0x00, {3, c.unit, uint8_t(kBuffer), uint8_t(kBuffer >> 8), 0});
    EXPECT_FALSE(status.carry);
    EXPECT_EQ(status.x | status.y << 8, 4);
    EXPECT_EQ(BufferBytes(4), std::vector<uint8_t>({c.status, uint8_t(c.blocks), uint8_t(c.blocks >> 8), 0}));
    CallResult info = SmartPortCall(0x00, {3, c.unit, uint8_t(kBuffer), uint8_t(kBuffer >> 8), 3});
    EXPECT_FALSE(info.carry);
    EXPECT_EQ(info.x, 25) << "the device information block";
    // The name takes bytes 5-20, 16 characters without a terminator, which is why the length is
    // given; the byte after it, 21, is the device type.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Memory().image + kBuffer + 5), 16), "VINTRA HARD DISK");
    EXPECT_EQ(Memory().image[kBuffer + 21], 0x02) << "a hard disk";
  }

  CallResult read = SmartPortCall(0x01, BlockList(3, 2, kFloppyBlocks - 1));
  EXPECT_FALSE(read.carry);
  EXPECT_EQ(read.x | read.y << 8, int(kHardDiskBlockSize));
  EXPECT_EQ(BufferBytes(), Pattern(kFloppyBlocks - 1));
  EXPECT_FALSE(SmartPortCall(0x01, BlockList(3, 1, 100)).carry);
  EXPECT_EQ(BufferBytes(), Pattern(100));
  // The data is made from block 100's pattern but written to block 65,534, the last one the card
  // reaches.
  TestPoke(kBuffer, Pattern(100, 0x44));
  EXPECT_FALSE(SmartPortCall(0x02, BlockList(3, 1, kHardDiskMaxBlocks - 1)).carry);
  EXPECT_EQ(ReadAt(first, uint64_t(kHardDiskMaxBlocks - 1) * kHardDiskBlockSize, kHardDiskBlockSize), Pattern(100, 0x44));
  EXPECT_FALSE(SmartPortCall(0x03, {1, 1}).carry) << "format";
  EXPECT_FALSE(SmartPortCall(0x05, {1, 0}).carry) << "init";

  struct ErrorCase {
    const char* what;
    uint8_t command;
    std::vector<uint8_t> list;
    uint8_t error;
  };
  // Each list is wrong in one respect. The codes are not those of the block entry: a block past
  // the end is $2D here and $27 there, and a unit without an image is $2F here, checked below, and
  // $28 there. The extended call is the read command with bit 6 set.
  const ErrorCase kErrors[] = {
      {"a wrong parameter count", 0x01, BlockList(2, 1, 0), 0x04},
      {"a unit past the two", 0x01, BlockList(3, 3, 0), 0x28},
      {"a read of the interface", 0x01, BlockList(3, 0, 0), 0x11},
      {"a block past the end", 0x01, BlockList(3, 2, kFloppyBlocks), 0x2D},
      {"a write to the locked unit", 0x02, BlockList(3, 2, 0), 0x2B},
      {"a character device's command", 0x06, {1, 1}, 0x01},
      {"an extended call", 0x41, BlockList(3, 1, 0), 0x01},
      {"a status code the units lack", 0x00, {3, 1, uint8_t(kBuffer), uint8_t(kBuffer >> 8), 2}, 0x21},
  };
  for (const ErrorCase& c : kErrors) {
    SCOPED_TRACE(c.what);
    CallResult result = SmartPortCall(c.command, c.list);
    EXPECT_TRUE(result.carry);
    EXPECT_EQ(result.a, c.error);
  }
  // Ejected while the machine is up: the next call must notice it. Unit 2 still exists, so its
  // error differs from the $28 of unit 3.
  HardDiskEject(1);
  CallResult offline = SmartPortCall(0x01, BlockList(3, 2, 0));
  EXPECT_TRUE(offline.carry);
  EXPECT_EQ(offline.a, 0x2F) << "a unit without an image is offline";
}

// A boot block of our own: it stores the X it was started with and a mark, then waits.
std::vector<uint8_t> BootBlock() {
  std::vector<uint8_t> block(kHardDiskBlockSize);
  // The block is loaded at $0800 and kBootWait is the address of byte 9, where the last three
  // bytes begin; they hold that address again. A byte added before them moves both.
  const uint8_t kCode[] = {0x01, 0x8E, 0x00, 0x03, 0xA9, 0xA5, 0x8D, 0x01, 0x03, 0x4C, 0x09, 0x08};
  std::copy(std::begin(kCode), std::end(kCode), block.begin());
  return block;
}
constexpr uint16_t kBootWait = 0x0809;

TEST_P(HardDisk, TheCardBootsItsBlockZeroWithTheFreeFirmware) {
  StartMachine();
  std::string path = MakeImage("boot.hdv", kFloppyBlocks);
  WriteAt(path, 0, BootBlock());
  Insert(0, path);
  ASSERT_TRUE(firmware::RunToAddress(kBootWait, 3000000)) << "the boot block did not run";
  EXPECT_EQ(Memory().image[0x0300], kUnitSlot) << "X = slot × 16";
  EXPECT_EQ(Memory().image[0x0301], 0xA5);
}

// A block 0 of zeros must count as not bootable, just like an empty unit; BootBlock begins with 1
// instead.
TEST_P(HardDisk, WithoutAnImageTheScanGoesOnToTheDiskInSlot6) {
  StartMachine();
  std::string blank = MakeImage("blank.hdv", kFloppyBlocks);
  // The empty unit has to come first, as nothing ejects the image between the two rounds.
  for (const std::string& image : {std::string(), blank}) {
    SCOPED_TRACE(image.empty() ? "no image" : "a blank block 0");
    if (!image.empty()) Insert(0, image);
    // Starts the scan over. Reaching $C700 first and $C600 after it shows that the scan went
    // through the card and did not pass it by.
    MemoryReset();
    ASSERT_TRUE(firmware::RunToAddress(kPage, 200000)) << "the scan did not start the card";
    ASSERT_TRUE(firmware::RunToAddress(0xC600, 200000)) << "the card did not hand the scan on";
  }
}

TEST_P(HardDisk, ASaveStateHoldsTheCardsRegistersAndNotTheImage) {
  StartMachine();
  std::string path = MakeImage("state.hdv", kFloppyBlocks, {}, {3, 4});
  Insert(0, path);
  BlockCall(kRead, kUnitSlot, 3);
  std::string message;
  StateFile file;
  std::string saved = MachineSaveState().Finish();
  ASSERT_TRUE(file.Parse(saved, message)) << message;
  BlockCall(kRead, kUnitSlot, 4);
  // The read of block 4 ends like that of block 3, with no error and 512 bytes. This call on the
  // empty unit fails, so the registers differ from the saved ones and the load has something to
  // restore.
  BlockCall(kStatus, kUnitSlot | kDrive2, 0);
  ASSERT_TRUE(MachineLoadState(file, message)) << message;
  // The card answers as after the read of block 3: no error, X and Y the block's 512 bytes.
  uint16_t io = uint16_t(0xC080 + kUnitSlot);
  EXPECT_EQ(kHardDiskCard.read[0](0, io, 0, 0), 0);
  // Registers 7 and 9 hold the low and high byte of the count: 512 is 0 and 2.
  EXPECT_EQ(kHardDiskCard.read[7](0, uint16_t(io + 7), 0, 0) | kHardDiskCard.read[9](0, uint16_t(io + 9), 0, 0) << 8,
            int(kHardDiskBlockSize));
  // The limit is 1600 × 512 / 4 = 204,800 bytes, so a state that took in the image's 819,200 bytes
  // would fail unless it were packed well.
  EXPECT_LT(saved.size(), size_t(kFloppyBlocks) * kHardDiskBlockSize / 4) << "the image stays a file";
  EXPECT_FALSE(kHardDiskCard.loadState(kSlot, "\x01\x02", message));
  EXPECT_EQ(message, "The save state is damaged: the hard-disk card's registers do not hold what they should.");
}

INSTANTIATE_TEST_SUITE_P(AllModels, HardDisk, ::testing::ValuesIn(kTestModels), [](const auto& info) {
  // GoogleTest takes letters, digits and underscores in these names and needs each to be unique,
  // so machine and timing are both part of it.
  std::string machine = info.param.machine == MACHINE_APPLE2E ? "Apple2e" : "Apple2Plus";
  return machine + (info.param.timing == CPU_TIMING_EXACT ? "Exact" : "AsSpecified");
});

// ---- Images ------------------------------------------------------------------------------

class HardDiskImages : public ::testing::Test {
 protected:
  TestFolder folder;
};

TEST_F(HardDiskImages, The2mgHeaderIsCheckedAgainstTheFile) {
  constexpr uint32_t kBlocks = 1600;
  // No file is written here: the parser gets the header's bytes and the file's size as a number,
  // 64 + 1600 × 512 = 819,264.
  constexpr uint64_t kFileSize = kHardDisk2mgHeaderSize + uint64_t(kBlocks) * kHardDiskBlockSize;
  struct Case {
    const char* what;
    void (*change)(Header&);
    const char* message;  // empty: taken
    bool locked;
  };
  // The numbers in the messages follow from the changed field. An offset of 819,264 puts the end
  // at 819,264 + 819,200 = 1,638,464, and a length one block short is 818,688.
  const Case kCases[] = {
      {"a good header", [](Header&) {}, "", false},
      {"a locked image", [](Header& h) { h.flags = 0x80000000u; }, "", true},
      {"the data's offset past the end", [](Header& h) { h.offset = uint32_t(kFileSize); },
       "its 2IMG header places the blocks at bytes 819264-1638464, but the file has 819264 bytes", false},
      {"a length that is not the blocks'", [](Header& h) { h.length -= kHardDiskBlockSize; },
       "its 2IMG header gives 1600 blocks but 818688 bytes of data", false},
      {"DOS order", [](Header& h) { h.format = 0; },
       "its 2IMG header says it holds DOS 3.3 sector order; a hard disk takes ProDOS-order blocks only", false},
      {"nibbles", [](Header& h) { h.format = 2; },
       "its 2IMG header says it holds nibbles; a hard disk takes ProDOS-order blocks only", false},
      {"a version to come", [](Header& h) { h.version = 2; },
       "its 2IMG header (version 2, 64 bytes) is not one this version reads", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Header header = GoodHeader(kBlocks);
    c.change(header);
    HardDiskLayout layout;
    std::string message;
    // The temporary vector lives until the end of this statement, so its bytes may be used during
    // the call but not after it.
    bool taken = HardDiskParse2mg(HeaderBytes(header).data(), kFileSize, layout, message);
    EXPECT_EQ(taken, *c.message == 0);
    if (!taken) {
      EXPECT_EQ(message, c.message);
      continue;
    }
    EXPECT_EQ(layout.blockCount, kBlocks);
    EXPECT_EQ(layout.dataOffset, kHardDisk2mgHeaderSize);
    EXPECT_EQ(layout.locked, c.locked);
  }
}

TEST_F(HardDiskImages, AnImageTheCardCannotTakeIsToldAndTheUnitKeepsItsImage) {
  std::string good = folder.Write("good.po", std::vector<uint8_t>(kHardDiskBlockSize * 4));
  std::string message;
  ASSERT_TRUE(HardDiskInsert(0, good, message)) << message;
  std::vector<uint8_t> badHeader = HeaderBytes(GoodHeader(8));  // 8 blocks promised, none there
  std::string big = folder.Write("big.hdv", {});
  // One block more than the 65,536 of the largest image the tests above insert, and so just over
  // the limit.
  std::filesystem::resize_file(big, uint64_t(kHardDiskMaxBlocks + 2) * kHardDiskBlockSize);
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case kCases[] = {
      {folder.Write("bad.2mg", badHeader),
       "its 2IMG header places the blocks at bytes 64-4160, but the file has 64 bytes"},
      {folder.Write("odd.po", std::vector<uint8_t>(1000)), "its blocks are not whole: 1000 bytes are no multiple of 512"},
      {folder.Write("empty.hdv", {}), "its blocks are not whole: 0 bytes are no multiple of 512"},
      {big, "it is larger than the 32 MB a hard disk can have"},
      {folder.Path() + "missing.hdv", "it cannot be opened"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(HardDiskInsert(0, c.path, message));
    EXPECT_EQ(message, "The image \"" + c.path + "\" cannot be Hard Disk 1: " + c.reason + ".");
    EXPECT_EQ(HardDiskPath(0), good) << "the unit keeps its image";
  }
  // The path is that of the image unit 1 has held throughout. One file in both units is refused,
  // and unit 2 stays empty.
  EXPECT_FALSE(HardDiskInsert(1, good, message));
  EXPECT_EQ(message, "The image \"" + good + "\" cannot be Hard Disk 2: Hard Disk 1 holds it already.");
  EXPECT_EQ(HardDiskPath(1), "");
  // This fixture has no TearDown that ejects, so the test empties the unit itself.
  HardDiskEject(0);
  EXPECT_EQ(HardDiskPath(0), "");
}

}  // namespace
