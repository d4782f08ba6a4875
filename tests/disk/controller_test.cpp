// The Disk II controller: head stepping, the data register, write-back into the image file,
// write protection, the lights, the speed-ups, and the user's side of the drives.
#include "disk/disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cpu/cpu.h"
#include "disk/image.h"
#include "disk/nibble.h"
#include "host/headless/headless.h"
#include "machine/machine.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "shell/pacing.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNibTrackSize = 6384;
constexpr int kNibFileSize = kDiskTracks * kNibTrackSize;  // 223,440
constexpr int kSectorTrackSize = 4096;
constexpr int kSectorFileSize = kDiskTracks * kSectorTrackSize;  // 143,360

// Register low bytes of slot 6.
constexpr uint8_t kMotorOff = 0xE8;
constexpr uint8_t kMotorOn = 0xE9;
constexpr uint8_t kDrive1 = 0xEA;
constexpr uint8_t kDrive2 = 0xEB;
constexpr uint8_t kData = 0xEC;
constexpr uint8_t kLatch = 0xED;
constexpr uint8_t kReadMode = 0xEE;
constexpr uint8_t kWriteMode = 0xEF;
uint8_t PhaseOn(int phase) { return uint8_t(0xE1 + 2 * phase); }

constexpr uint16_t kPc = 0x0300;      // where the tests' reads come from: no read loop there
constexpr uint16_t kLoopPc = 0x0900;  // where a test places a read loop
constexpr uint8_t kNoDisk = 0xFF;
constexpr uint32_t kUnit = 64;        // cycles per unit of the activity counters
// A light or a spinning disk runs out after 20000 units of 64 cycles, which is 1,280,000 cycles.
// The tests give DiskUpdate one cycle or one unit less to see the state just before the change.
constexpr uint32_t kActivity = 20000;

// Calls the I/O handler directly, without the CPU. The program counter matters for the data
// register: the look-ahead examines the code bytes at that address, so a test chooses between a
// plain read (kPc) and a read from within a loop (kLoopPc).
uint8_t Read(uint8_t reg, uint16_t pc = kPc) { return IoReadTable[reg](pc, uint16_t(0xC000 | reg), 0, 0); }
void Write(uint8_t reg, uint8_t value) { IoWriteTable[reg](kPc, uint16_t(0xC000 | reg), 1, value); }

// Phase-on accesses that walk the head one half-track at a time from `from` to `to`: the
// phase that pulls the head onto half-track p is p mod 4.
std::vector<uint8_t> Walk(int from, int to) {
  // Only builds the list; the caller plays it with Access and has to give the half-track the head
  // is really on. Walk(0, 4) passes half-tracks 1, 2, 3, 4, hence phases 1, 2, 3, 0 and registers
  // $E3, $E5, $E7, $E1. Equal ends give an empty list.
  std::vector<uint8_t> accesses;
  for (int p = from; p != to;) {
    p += to > from ? 1 : -1;
    accesses.push_back(PhaseOn(p & 3));
  }
  return accesses;
}

// The left side is taken by value, so the append changes a copy and both operands stay usable.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void Access(const std::vector<uint8_t>& registers) {
  for (uint8_t reg : registers) Read(reg);
}

// Motor on and drive 1 selected, as a program starts every disk access.
void Spin() {
  // The order counts for the lights: the motor alone lights no drive, and selecting a drive while
  // the motor is on does.
  Read(kMotorOn);
  Read(kDrive1);
}

// Stores `nibbles` through the latch in write mode; the number of stores that did not read $00.
int WriteNibbles(const std::vector<uint8_t>& nibbles) {
  // The store only fills the latch; the data read that follows puts it on the track and answers
  // $00. A value below $80 would not be stored. The nibbles stay in the track buffer afterwards,
  // so a caller that checks the file must first cause a write-back, such as a step to another
  // track.
  Read(kWriteMode);
  int failures = 0;
  for (uint8_t nibble : nibbles) {
    Write(kLatch, nibble);
    if (Read(kData) != 0x00) ++failures;
  }
  Read(kReadMode);
  return failures;
}

// ---- Image files the tests make ----------------------------------------------------------

using Fill = uint8_t (*)(int track, int offset);

// Every byte of a track differs from its neighbours and from the same offset of other tracks.
uint8_t Pattern(int track, int offset) { return uint8_t(0x80 | (offset * 7 + offset / 128 + track * 29)); }
// Each track holds one value only, which tells where the head is.
uint8_t TrackMark(int track, int) { return uint8_t(0x80 + track); }

// The image is laid out track after track without any header, so the quotient of the file offset
// by 6384 is the track and the remainder is the place in it. Byte 6385 is offset 1 of track 1.
std::vector<uint8_t> NibImage(Fill fill = Pattern) {
  std::vector<uint8_t> bytes(kNibFileSize);
  for (int i = 0; i < kNibFileSize; ++i) bytes[i] = fill(i / kNibTrackSize, i % kNibTrackSize);
  return bytes;
}

std::vector<uint8_t> SectorImage() {
  std::vector<uint8_t> bytes(kSectorFileSize);
  // Without the i / 4096 term all tracks would be alike, since 3 * 4096 is a multiple of 256. With
  // it, a track written to the wrong place shows in the comparison.
  for (int i = 0; i < kSectorFileSize; ++i) bytes[i] = uint8_t(i * 3 + i / 4096);
  return bytes;
}

// The bytes of a file as it is now on disk.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::string contents;
  // A file that cannot be read gives an empty vector, which never equals one of the full images,
  // so the comparison in the test fails rather than passing by accident.
  if (!HostFileReadAll(path.c_str(), contents)) return {};
  return std::vector<uint8_t>(contents.begin(), contents.end());
}

// Sets the file's modification time two days back, so that any write would show.
fs::file_time_type MakeOld(const std::string& path) {
  fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(48));
  // The time is read back from the file instead of being computed, because a file system may keep
  // it more coarsely than it was given.
  return fs::last_write_time(path);
}

class DiskController : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument makes setenv replace a value that is already in the environment. This has
    // to come before the machine starts.
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    TestStartMachine(folder, MACHINE_APPLE2E);
    // Zeros at kPc mean that a plain Read finds no BPL behind it, so the look-ahead for $D5 stays
    // out of tests that do not ask for it although EnhanceDiskSpeed is on.
    TestPoke(kPc, std::vector<uint8_t>(16, 0x00));
    EnhanceDiskSpeed = true;
    // WithoutTheSettingTheDiskTurnsWhileNobodyReads relies on both clocks starting at zero.
    Clock().totalCycles = 0;
    Clock().lastTimedAccessCycles = 0;
    DiskImageInitialize();
    DiskInitialize();
  }
  void TearDown() override {
    // Destroying the disks writes a dirty track back, so it comes before the image layer goes
    // away. Some tests have already called DiskDestroy themselves, so it has to bear a second
    // call.
    DiskDestroy();
    DiskImageDestroy();
    MemoryDestroy();
    // The forced open failures belong to the headless host, not to this fixture. They are lifted
    // here so that a test that ended early cannot make the next one fail.
    HeadlessFailFileOpen(HOST_FILE_READWRITE, false);
    HeadlessFailFileOpen(HOST_FILE_READ, false);
    HeadlessClearMessageBoxes();
  }

  // Inserts without a write-protect request. A refused image is reported but does not end the
  // test, and the path is returned so that the file can be compared later.
  std::string Insert(const std::string& name, const std::vector<uint8_t>& bytes, int drive = 0) {
    std::string path = folder.Write(name, bytes);
    EXPECT_TRUE(DiskInsert(drive, path.c_str(), false)) << name;
    return path;
  }

  // As a member it outlives TearDown, so the files still exist when DiskDestroy writes back a
  // dirty track.
  TestFolder folder;
};

// ---- Registers ---------------------------------------------------------------------------

TEST_F(DiskController, FixedValuesAndAnEmptyDrive) {
  EXPECT_EQ(Read(0xE0), 0xFF);
  EXPECT_EQ(Read(kDrive1), 0x00);
  EXPECT_EQ(Read(kDrive2), 0x00);
  EXPECT_EQ(Read(kData), kNoDisk);  // no MASTER.DSK beside the program
  // An empty drive answers $FF in write mode too, where a drive with a disk answers $00 after a
  // store.
  Read(kWriteMode);
  EXPECT_EQ(Read(kData), kNoDisk);
  Write(kLatch, 0x5A);
  // The latch reads back as stored even with its top bit clear; only putting it on the track asks
  // for $80 or more.
  EXPECT_EQ(Read(kLatch), 0x5A);
  for (uint8_t reg : {0xE1, 0xE2, 0xE7, 0xE8, 0xE9, 0xEF})
    EXPECT_TRUE(Read(reg) & 0x80) << "bit 7 of $C0" << std::hex << int(reg);
}

// ---- The head ----------------------------------------------------------------------------

struct StepCase {
  const char* name;
  std::vector<uint8_t> accesses;  // from half-track 0
  // The track whose mark the data register must show after the accesses. It changes only when the
  // head reaches an even half-track p, to p / 2, and never goes above 34.
  int track;
};

// The cases that test a stop go on stepping afterwards, because one read could not tell where the
// head stopped. Half-tracks 68 to 79 all read as track 34, so after the push beyond 79 the walk
// returns to 66. Had the head reached 80, phase 2 would then be the opposite phase and the walk
// would end on another half-track.
const StepCase kStepCases[] = {
    {"phases 1, 2, 3, 0 step in two tracks", {0xE3, 0xE5, 0xE7, 0xE1}, 2},
    {"phases 3, 2, 1, 0 step out again", Walk(0, 8) + std::vector<uint8_t>{0xE7, 0xE5, 0xE3, 0xE1}, 2},
    {"each phase on, then off", {0xE3, 0xE2, 0xE5, 0xE4, 0xE7, 0xE6, 0xE1, 0xE0}, 2},
    {"phase-off accesses never move the head", {0xE2, 0xE4, 0xE6, 0xE0, 0xE2, 0xE4}, 0},
    {"the opposite phase does nothing (seen stepping in)", Walk(0, 2) + std::vector<uint8_t>{0xE1, 0xE7, 0xE1}, 2},
    {"the opposite phase does nothing (seen stepping out)", Walk(0, 2) + std::vector<uint8_t>{0xE1, 0xE3, 0xE1}, 0},
    {"stepping out at half-track 0 stays there", std::vector<uint8_t>{0xE7} + Walk(0, 2), 1},
    {"stepping in beyond 79 stays at 79", Walk(0, 79) + std::vector<uint8_t>{0xE1} + Walk(79, 66), 33},
    {"half-track 66 is track 33", Walk(0, 66), 33},
    {"half-track 68 is track 34", Walk(0, 68), 34},
    {"half-track 78 is track 34", Walk(0, 78), 34},
    {"half-track 79 keeps track 34", Walk(0, 79), 34},
    {"an odd half-track keeps the track stepped from (in)", Walk(0, 3), 1},
    {"an odd half-track keeps the track stepped from (out)", Walk(0, 6) + Walk(6, 5), 3},
};

TEST_F(DiskController, PhaseSequencesMoveTheHead) {
  std::string path = folder.Write("marks.nib", NibImage(TrackMark));
  for (const StepCase& c : kStepCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DiskInsert(0, path.c_str(), false));  // back to half-track 0, motor off
    // No motor-on access comes first: stepping and reading the data register both work while the
    // motor is off.
    Access(c.accesses);
    EXPECT_EQ(Read(kData), TrackMark(c.track, 0));
  }
}

TEST_F(DiskController, ResetStopsTheMotorAndKeepsTheHead) {
  Insert("marks.nib", NibImage(TrackMark));
  Spin();
  // Four half-tracks lead to track 2, whose only value is $82. Had the reset sent the head home,
  // the read below would give $80.
  Access(Walk(0, 4));
  DiskReset();
  EXPECT_FALSE(DiskIsSpinning());
  EXPECT_EQ(Read(kData), TrackMark(2, 0));
}

// ---- Reading -----------------------------------------------------------------------------

TEST_F(DiskController, ReadsReturnTheTrackInOrderAndWrap) {
  Insert("pattern.nib", NibImage());
  EXPECT_FALSE(Read(kReadMode) & 0x80) << "a writable file";
  Spin();
  // Ten reads more than a turn cross the wrap and leave the position at 10, which the check on the
  // next track needs. FAIL ends the test at the first wrong nibble, so an offset by one does not
  // print thousands of messages.
  for (int i = 0; i < kNibTrackSize + 10; ++i) {
    uint8_t nibble = Read(kData);
    if (nibble != Pattern(0, i % kNibTrackSize)) FAIL() << "nibble " << i << " read " << int(nibble);
  }
  Access(Walk(0, 2));  // the position carries over to the next track
  EXPECT_EQ(Read(kData), Pattern(1, 10));
}

// A ".iie" image in nibble form gives each track a length of its own.
std::vector<uint8_t> IieNibbleImage(const std::vector<int>& counts, Fill fill = Pattern) {
  // The header takes 88 bytes: 13 of signature, one byte for the form, then a two-byte length for
  // each track, low byte first. A length of 6000 is stored as $70, $17. Tracks beyond the list
  // keep the length 0 and thus have no nibbles.
  std::vector<uint8_t> bytes(88, 0);
  std::string signature = "SIMSYSTEM_IIE";
  std::copy(signature.begin(), signature.end(), bytes.begin());
  bytes[13] = 3;
  for (size_t t = 0; t < counts.size(); ++t) {
    bytes[14 + 2 * t] = uint8_t(counts[t]);
    bytes[15 + 2 * t] = uint8_t(counts[t] >> 8);
  }
  // The nibbles follow the header back to back, each track taking just its own length. They are
  // appended only after the header is complete.
  for (size_t t = 0; t < counts.size(); ++t)
    for (int i = 0; i < counts[t]; ++i) bytes.push_back(fill(int(t), i));
  return bytes;
}

TEST_F(DiskController, AShorterTrackReadsTheOldPositionOnceThenWraps) {
  Insert("short.iie", IieNibbleImage({6000, 100}));
  // This leaves the position at 5000, far beyond the 100 nibbles of track 1. The step does not
  // bring it into range; the read does, after it has returned the byte at 5000 once.
  for (int i = 0; i < 5000; ++i) Read(kData);
  Access(Walk(0, 2));
  EXPECT_EQ(Read(kData), Pattern(0, 5000)) << "left in the buffer from the longer track";
  EXPECT_EQ(Read(kData), Pattern(1, 0));
  EXPECT_EQ(Read(kData), Pattern(1, 1));
  // Track 2 has no entry in the list, so its length is 0.
  Access(Walk(2, 4));
  EXPECT_EQ(Read(kData), kNoDisk) << "a track with no nibbles reads as no disk";
}

// ---- Writing -----------------------------------------------------------------------------

TEST_F(DiskController, ALatchBelow80IsNeitherStoredNorAdvanced) {
  std::string path = Insert("latch.nib", NibImage());
  Spin();
  Read(kWriteMode);
  Write(kLatch, 0xC1);
  EXPECT_EQ(Read(kData), 0x00);
  // The top bit is clear: the data read still answers $00 but the position stays at 1. So $C2
  // lands at offset 1, directly after $C1, and the first read in read mode gives offset 2.
  Write(kLatch, 0x41);
  EXPECT_EQ(Read(kData), 0x00);
  Write(kLatch, 0xC2);
  EXPECT_EQ(Read(kData), 0x00);
  Read(kReadMode);
  EXPECT_EQ(Read(kData), Pattern(0, 2));
  Access(Walk(0, 2));

  std::vector<uint8_t> expected = NibImage();
  expected[0] = 0xC1;
  expected[1] = 0xC2;
  EXPECT_EQ(FileBytes(path), expected);
}

// What a program writes, as a whole track of nibbles: the 6384 of a sector track.
std::vector<uint8_t> NibbleTrack(int track, uint8_t seed) {
  std::vector<uint8_t> nibbles(kNibTrackSize);
  // The top bit is set in each value, since the controller would drop a lower one and the rest of
  // the track would shift.
  for (int i = 0; i < kNibTrackSize; ++i) nibbles[i] = uint8_t(0x80 | (i * 13 + seed + track));
  return nibbles;
}

struct WriteBackCase {
  const char* name;
  // Makes the controller write the dirty track back. A plain function pointer is enough because
  // the lambdas capture nothing; the folder is passed for the case that needs a second image.
  void (*trigger)(const TestFolder& folder);
};

// Each case is a separate way to the file. The two spin-down cases need DiskUpdate to pass the
// full 1,280,000 cycles, as neither the motor-off access nor the reset writes anything by itself.
const WriteBackCase kWriteBackCases[] = {
    {"the head leaves the track", [](const TestFolder&) { Access(Walk(0, 2)); }},
    {"another image is inserted",
     [](const TestFolder& folder) {
       std::string other = folder.Write("other.nib", NibImage(TrackMark));
       EXPECT_TRUE(DiskInsert(0, other.c_str(), false));
     }},
    {"the program ends", [](const TestFolder&) { DiskDestroy(); }},
    {"the disk stops spinning after motor-off",
     [](const TestFolder&) {
       Read(kMotorOff);
       DiskUpdate(kUnit * kActivity);
     }},
    {"the disk stops spinning after a machine reset",
     [](const TestFolder&) {
       DiskReset();
       DiskUpdate(kUnit * kActivity);
     }},
};

TEST_F(DiskController, AWrittenNibbleTrackReachesTheFile) {
  for (const WriteBackCase& c : kWriteBackCases) {
    SCOPED_TRACE(c.name);
    // A file of its own for each case keeps the result of one trigger from hiding a failure of the
    // next. The case after DiskDestroy also shows that a drive can be filled again afterwards.
    std::string path = Insert(std::string(c.name) + ".nib", NibImage());
    Spin();
    std::vector<uint8_t> track = NibbleTrack(0, 0x11);
    // 6384 stores are exactly one turn, so the whole track is replaced and the position comes back
    // to where it began.
    EXPECT_EQ(WriteNibbles(track), 0);
    c.trigger(folder);

    std::vector<uint8_t> expected = NibImage();
    std::copy(track.begin(), track.end(), expected.begin());
    EXPECT_EQ(FileBytes(path), expected);
  }
}

TEST_F(DiskController, WritesBeyondHalfTrack68LandOnTheLastTrack) {
  std::string path = Insert("last.nib", NibImage());
  Spin();
  // Half-track 78 would be track 39 by halving, but the image has only 35 tracks. The head is on
  // track 34, at file offset 34 * 6384 = 217,056.
  Access(Walk(0, 78));
  std::vector<uint8_t> track = NibbleTrack(34, 0x22);
  EXPECT_EQ(WriteNibbles(track), 0);
  // The walk has to reach half-track 66: down to 68 the head is still on track 34, and only track
  // 33 is another track that causes the write-back.
  Access(Walk(78, 66));

  std::vector<uint8_t> expected = NibImage();
  std::copy(track.begin(), track.end(), expected.begin() + 34 * kNibTrackSize);
  EXPECT_EQ(FileBytes(path), expected);
}

TEST_F(DiskController, NeitherMotorOffNorHalfAStepNorResetWritesBack) {
  std::string path = Insert("held.nib", NibImage());
  Spin();
  Access(Walk(0, 6));
  WriteNibbles({0xF1, 0xF2});
  Read(kMotorOff);
  // Half-track 7 is odd, so the controller stays on track 3 and the dirty buffer is kept. No
  // DiskUpdate runs either, so the disk never counts down to a stop.
  Access(Walk(6, 7));
  DiskReset();
  EXPECT_EQ(FileBytes(path), NibImage());

  // Half-track 8 is track 4. Leaving track 3 writes both nibbles, to offsets 19,152 and 19,153 of
  // the file.
  Access(Walk(7, 8));
  std::vector<uint8_t> expected = NibImage();
  expected[3 * kNibTrackSize] = 0xF1;
  expected[3 * kNibTrackSize + 1] = 0xF2;
  EXPECT_EQ(FileBytes(path), expected);
}

// The nibbles that carry `sectors` (4 KB) as track `track` of a DOS-order image.
std::vector<uint8_t> DosTrackNibbles(const std::vector<uint8_t>& sectors, int track) {
  // DiskNibblizeTrack takes the sectors from the shared DiskWorkBuffer, so they have to be put
  // there just before the call. Anything else that uses the buffer in between would replace them.
  std::copy(sectors.begin(), sectors.end(), DiskWorkBuffer);
  std::vector<uint8_t> nibbles(kTrackBufferSize);
  // The buffer starts at its largest size and is cut to the count the function returns, so that
  // WriteNibbles does not store the unused rest.
  nibbles.resize(size_t(DiskNibblizeTrack(nibbles.data(), ORDER_DOS, track)));
  return nibbles;
}

// Nothing shuts down here: the file must hold the track once the disk has stopped, as a kill
// of the program at that moment would leave it.
TEST_F(DiskController, EachSpinDownWritesBackADirtyTrackOnly) {
  constexpr int kTrack = 3;
  std::string path = Insert("spin.dsk", SectorImage());
  std::string idle = Insert("idle.nib", NibImage(), 1);
  fs::file_time_type idleTime = MakeOld(idle);
  Read(kMotorOn);
  Read(kDrive2);
  for (int i = 0; i < 100; ++i) Read(kData);  // drive 2 spins too, its track only read
  Read(kDrive1);
  // Each drive has a head of its own: only drive 1, now selected, moves to track 3, while drive 2
  // stays on track 0.
  Access(Walk(0, 2 * kTrack));

  std::vector<uint8_t> expected = SectorImage();
  // The second round makes the same track dirty again after a write-back, so it fails if the track
  // is written only the first time.
  for (int seed : {5, 9}) {
    SCOPED_TRACE(seed);
    std::vector<uint8_t> sectors(kSectorTrackSize);
    for (int i = 0; i < kSectorTrackSize; ++i) sectors[i] = uint8_t(i * seed + i / 256);
    Spin();
    EXPECT_EQ(WriteNibbles(DosTrackNibbles(sectors, kTrack)), 0);
    Read(kMotorOff);
    // One cycle short of 1,280,000 makes 19,999 full units, so the disk is still turning and the
    // file still holds the state of the round before. The next unit completes the countdown.
    DiskUpdate(kUnit * kActivity - 1);
    EXPECT_EQ(FileBytes(path), expected) << "still spinning";
    DiskUpdate(kUnit);
    // The expected image is carried from round to round. Only the 4096 bytes from 12,288 on, track
    // 3, may differ from the start.
    std::copy(sectors.begin(), sectors.end(), expected.begin() + kTrack * kSectorTrackSize);
    EXPECT_EQ(FileBytes(path), expected);
  }
  EXPECT_EQ(fs::last_write_time(idle), idleTime) << "a track only read is not written";
}

struct SectorCase {
  const char* file;
  int order;
};

const SectorCase kSectorCases[] = {
    {"dos.do", ORDER_DOS},
    {"prodos.po", ORDER_PRODOS},
};

// 4 KB of a track's sectors, and the nibbles that carry them in the file's order.
TEST_F(DiskController, ASectorTrackWrittenThroughTheRegisterReadsBackByteForByte) {
  constexpr int kTrack = 5;
  std::vector<uint8_t> sectors(kSectorTrackSize);
  // The i / 256 term gives each 256-byte sector other contents, since 11 * 256 alone is a multiple
  // of 256. Without it sectors put back in the wrong order would go unnoticed.
  for (int i = 0; i < kSectorTrackSize; ++i) sectors[i] = uint8_t(i * 11 + i / 256 + 1);

  for (const SectorCase& c : kSectorCases) {
    SCOPED_TRACE(c.file);
    std::copy(sectors.begin(), sectors.end(), DiskWorkBuffer);
    std::vector<uint8_t> nibbles(kTrackBufferSize);
    // The order must be that of the file. The same 4 KB made into nibbles in the other order would
    // come back with its sectors exchanged.
    nibbles.resize(size_t(DiskNibblizeTrack(nibbles.data(), c.order, kTrack)));

    std::string path = Insert(c.file, SectorImage());
    Spin();
    Access(Walk(0, 2 * kTrack));
    EXPECT_EQ(WriteNibbles(nibbles), 0);
    // From half-track 10 to 12, that is from track 5 to 6, which makes the controller decode the
    // nibbles and write the sectors.
    Access(Walk(2 * kTrack, 2 * kTrack + 2));

    std::vector<uint8_t> expected = SectorImage();
    std::copy(sectors.begin(), sectors.end(), expected.begin() + kTrack * kSectorTrackSize);
    EXPECT_EQ(FileBytes(path), expected);
  }
}

// A program of the tests' own: motor on, drive 1, write mode, 256 nibbles from a table through
// the latch, read mode, then two phases that move the head to track 1.
TEST_F(DiskController, ANibbleProgramWritesThroughTheRegisters) {
  constexpr uint16_t kProgram = 0x0800;
  constexpr uint16_t kTable = 0x0A00;
  constexpr uint16_t kEnd = 0x0820;
  // X runs from 0 through 255 and wraps to 0, which ends the loop after 256 nibbles. The branch at
  // $0815 goes back 12 bytes from $0817 to $080B. The last two reads turn on phases 1 and 2,
  // moving the head to half-track 2 and so writing track 0 back. The final jump to itself holds
  // the program counter at kEnd.
  const std::vector<uint8_t> program = {
      0xAD, 0xE9, 0xC0,  // 0800 LDA $C0E9
      0xAD, 0xEA, 0xC0,  // 0803 LDA $C0EA
      0xAD, 0xEF, 0xC0,  // 0806 LDA $C0EF
      0xA2, 0x00,        // 0809 LDX #0
      0xBD, 0x00, 0x0A,  // 080B LDA $0A00,X
      0x8D, 0xED, 0xC0,  // 080E STA $C0ED
      0xAD, 0xEC, 0xC0,  // 0811 LDA $C0EC
      0xE8,              // 0814 INX
      0xD0, 0xF4,        // 0815 BNE $080B
      0xAD, 0xEE, 0xC0,  // 0817 LDA $C0EE
      0xAD, 0xE3, 0xC0,  // 081A LDA $C0E3
      0xAD, 0xE5, 0xC0,  // 081D LDA $C0E5
      0x4C, 0x20, 0x08,  // 0820 JMP $0820
  };
  std::vector<uint8_t> table(256);
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(0x80 | (i * 5));
  std::string path = Insert("program.nib", NibImage());
  TestPoke(kProgram, program);
  TestPoke(kTable, table);
  Cpu().registers.pc = kProgram;

  // A pass of the loop takes 17 cycles, so the 256 passes need about 4,350. The rest of the 20,000
  // is spent in the final jump.
  CpuExecuteCycles(20000);
  EXPECT_EQ(Cpu().registers.pc, kEnd);
  std::vector<uint8_t> expected = NibImage();
  std::copy(table.begin(), table.end(), expected.begin());
  EXPECT_EQ(FileBytes(path), expected);
}

// ---- What is only read, or protected, stays as it was -------------------------------------

TEST_F(DiskController, AnImageOnlyReadKeepsItsBytesAndModificationTime) {
  const struct {
    const char* file;
    std::vector<uint8_t> bytes;
  } images[] = {{"read.nib", NibImage()}, {"read.dsk", SectorImage()}, {"read.po", SectorImage()}};
  for (const auto& image : images) {
    SCOPED_TRACE(image.file);
    std::string path = folder.Write(image.file, image.bytes);
    fs::file_time_type old = MakeOld(path);
    ASSERT_TRUE(DiskInsert(0, path.c_str(), false));
    Spin();
    for (int track = 0; track < 4; ++track) {
      // 7000 reads are more than a turn of 6384, so the wrap is passed on each track before the
      // head leaves it. Neither the steps nor DiskDestroy may write a buffer that was only read.
      for (int i = 0; i < 7000; ++i) Read(kData);
      Access(Walk(2 * track, 2 * track + 2));
    }
    Read(kMotorOff);
    DiskDestroy();
    EXPECT_EQ(FileBytes(path), image.bytes);
    EXPECT_EQ(fs::last_write_time(path), old);
  }
}

struct ProtectionCase {
  const char* name;
  bool request;   // the drive's write-protect request
  bool readOnly;  // the file cannot be opened for writing
};

const ProtectionCase kProtectionCases[] = {
    {"write-protected drive", true, false},
    {"read-only file", false, true},
};

TEST_F(DiskController, AProtectedImageDropsWritesAndNeverChanges) {
  for (const ProtectionCase& c : kProtectionCases) {
    SCOPED_TRACE(c.name);
    std::string path = folder.Write(std::string(c.name) + ".nib", NibImage());
    fs::file_time_type old = MakeOld(path);
    // Only opens for reading and writing fail, and only during the insert. The image can then
    // still be opened for reading, and the drive must take it as protected.
    HeadlessFailFileOpen(HOST_FILE_READWRITE, c.readOnly);
    bool inserted = DiskInsert(0, path.c_str(), c.request);
    HeadlessFailFileOpen(HOST_FILE_READWRITE, false);
    // Checked after the failure is lifted, since a failed ASSERT leaves the test at once.
    ASSERT_TRUE(inserted);

    EXPECT_TRUE(Read(kReadMode) & 0x80);
    Spin();
    // A protected drive answers $00 like any other, so a program cannot tell from the data
    // register that its nibbles were dropped. It has to look at bit 7 in read mode, as checked
    // above.
    EXPECT_EQ(WriteNibbles(std::vector<uint8_t>(10, 0xC0)), 0);
    EXPECT_EQ(Read(kData), Pattern(0, 10)) << "dropped writes still advance";
    // Leaving the track and then destroying the disks are both moments of write-back. With the
    // nibbles dropped, neither may touch the file.
    Access(Walk(0, 2));
    DiskDestroy();
    EXPECT_EQ(FileBytes(path), NibImage());
    EXPECT_EQ(fs::last_write_time(path), old);
  }
}

// ---- Lights and spinning -----------------------------------------------------------------

std::pair<int, int> Lights() {
  // The controller is expected to report 0 for dark, 1 for lit and 2 for writing. Starting from -1
  // makes a value that was never filled in fail the comparison.
  int drive1 = -1, drive2 = -1;
  DiskGetLightStatus(&drive1, &drive2);
  return {drive1, drive2};
}

TEST_F(DiskController, LightsFollowTheMotorTheWritesAndTheCountdown) {
  using L = std::pair<int, int>;
  Read(kMotorOn);
  EXPECT_EQ(Lights(), L(0, 0)) << "the motor alone uses no drive yet";
  EXPECT_FALSE(DiskIsSpinning());
  Read(kDrive1);
  EXPECT_EQ(Lights(), L(1, 0));
  EXPECT_TRUE(DiskIsSpinning());

  Read(kWriteMode);
  EXPECT_EQ(Lights(), L(2, 0));
  // Twice the countdown passes without effect: in write mode the selected drive's writing state
  // does not run down.
  DiskUpdate(kUnit * 2 * kActivity);
  EXPECT_EQ(Lights(), L(2, 0)) << "held while writing";
  Read(kReadMode);
  // 19,999 units and 63 cycles, one cycle short of the full countdown that started with read mode.
  // The unit after it turns the light from writing to plain on, which then stays because the motor
  // runs.
  DiskUpdate(kUnit * (kActivity - 1) + kUnit - 1);
  EXPECT_EQ(Lights(), L(2, 0));
  DiskUpdate(kUnit);
  EXPECT_EQ(Lights(), L(1, 0));

  Read(kMotorOff);
  // DiskIsSpinning follows the motor switch at once, while the light runs through its own
  // countdown of 20000 units.
  EXPECT_FALSE(DiskIsSpinning());
  DiskUpdate(kUnit * (kActivity - 1));
  EXPECT_EQ(Lights(), L(1, 0)) << "the light stays on after motor-off";
  DiskUpdate(kUnit);
  EXPECT_EQ(Lights(), L(0, 0));
}

TEST_F(DiskController, SelectingOrSteppingWithTheMotorOnLightsTheDrive) {
  using L = std::pair<int, int>;
  Read(kDrive2);
  // Phase 0 off moves nothing, but it is a stepper access. The same access lights the selected
  // drive once the motor is on.
  Read(0xE0);
  EXPECT_EQ(Lights(), L(0, 0)) << "motor off";
  Read(kMotorOn);
  Read(0xE0);
  EXPECT_EQ(Lights(), L(0, 1));
  Read(kDrive1);
  EXPECT_EQ(Lights(), L(1, 1));
  DiskUpdate(kUnit * 2 * kActivity);
  EXPECT_EQ(Lights(), L(1, 1)) << "no countdown while the motor runs";

  Read(kDrive2);
  Read(kWriteMode);
  EXPECT_EQ(Lights(), L(1, 2));
  // The controller is still in write mode, so selecting drive 1 moves the writing state to it.
  // Drive 2 is no longer held and runs down from 2 to 1, but not to 0, because the motor is on.
  Read(kDrive1);
  DiskUpdate(kUnit * kActivity);
  EXPECT_EQ(Lights(), L(2, 1)) << "writing holds the selected drive's light only";
}

// ---- "Enhance Disk Speed" ----------------------------------------------------------------

constexpr uint8_t kBusyWait1[] = {0xA2, 0x11, 0xCA, 0xD0, 0xFD};
// LDY #$12, DEY, BNE back to the DEY; the first loop is the same with X and $11. Each is five
// bytes long, as are the five NOPs that replace it.
constexpr uint8_t kBusyWait2[] = {0xA0, 0x12, 0x88, 0xD0, 0xFD};
const std::vector<uint8_t> kFiveNops(5, 0xEA);

std::vector<uint8_t> Peek(uint16_t address, int count) {
  // Copies the bytes, so a later patch does not change what a test has already looked at. Address
  // and count together must stay within the memory image.
  return std::vector<uint8_t>(Memory().image + address, Memory().image + address + count);
}

TEST_F(DiskController, AStepperAccessPatchesTheDosDelayLoops) {
  const std::vector<uint8_t> wait1(std::begin(kBusyWait1), std::end(kBusyWait1));
  const std::vector<uint8_t> wait2(std::begin(kBusyWait2), std::end(kBusyWait2));
  // Only the last byte differs: the branch goes to itself instead of to the DEX. The patch must
  // therefore compare all five bytes.
  const std::vector<uint8_t> nearMiss = {0xA2, 0x11, 0xCA, 0xD0, 0xFE};

  EnhanceDiskSpeed = false;
  TestPoke(0xBA00, wait1);
  TestPoke(0xBA05, {0x60});
  TestPoke(0xBD9E, wait2);
  Read(0xE0);
  EXPECT_EQ(Peek(0xBA00, 5), wait1) << "only with the setting on";

  EnhanceDiskSpeed = true;
  // The three stepper reads of this test use phase-off and phase-on registers of phases 0 and 1,
  // so the patching does not hang on the head moving.
  Read(0xE2);
  EXPECT_EQ(Peek(0xBA00, 5), kFiveNops);
  EXPECT_EQ(Peek(0xBD9E, 5), kFiveNops);
  EXPECT_EQ(Memory().image[0xBA05], 0x60) << "the byte after the loop";

  TestPoke(0xBA00, nearMiss);
  Read(0xE1);
  EXPECT_EQ(Peek(0xBA00, 5), nearMiss);
}

// Track 0 has marks at 100 and 3000 and no other $D5; track 1 has none at all.
uint8_t MarkedTrack(int track, int offset) {
  if (track == 0 && (offset == 100 || offset == 3000)) return 0xD5;
  // Gives values from $96 to $C5 only, so $D5 can come from nowhere but the two chosen offsets.
  return uint8_t(0x96 + (offset + track) % 0x30);
}

struct ReadLoopCase {
  const char* name;
  std::vector<uint8_t> code;  // the bytes after LDA $C0EC
  // Whether the read may pass over the nibbles up to the next $D5.
  bool skips;
};

// Offsets are counted from the byte after the three-byte LDA. BPL with $FB goes from +2 back 5
// bytes to -3, the LDA itself; BNE with $F7 goes from +6 back 9 to the same place. $FA and $F5
// miss it, so those loops do something else with a nibble and must see each one.
const ReadLoopCase kReadLoopCases[] = {
    {"BPL; CMP #$D5", {0x10, 0xFB, 0xC9, 0xD5, 0xEA, 0xEA, 0xEA, 0xEA}, true},
    {"BPL; EOR #$D5", {0x10, 0xFB, 0x49, 0xD5, 0xEA, 0xEA, 0xEA, 0xEA}, true},
    {"then BNE back to the read", {0x10, 0xFB, 0xC9, 0xD5, 0xD0, 0xF7, 0xEA, 0xEA}, true},
    {"then BNE $F0", {0x10, 0xFB, 0xC9, 0xD5, 0xD0, 0xF0, 0xEA, 0xEA}, true},
    {"then BNE elsewhere", {0x10, 0xFB, 0xC9, 0xD5, 0xD0, 0xF5, 0xEA, 0xEA}, false},
    {"then BEQ and CMP #$AA", {0x10, 0xFB, 0xC9, 0xD5, 0xF0, 0x04, 0xC9, 0xAA}, false},
    {"then BEQ and CMP #$AB", {0x10, 0xFB, 0xC9, 0xD5, 0xF0, 0x04, 0xC9, 0xAB}, true},
    {"then BEQ and EOR #$AA", {0x10, 0xFB, 0xC9, 0xD5, 0xF0, 0x04, 0x49, 0xAA}, true},
    {"BPL elsewhere", {0x10, 0xFA, 0xC9, 0xD5, 0xEA, 0xEA, 0xEA, 0xEA}, false},
    {"CMP #$D4", {0x10, 0xFB, 0xC9, 0xD4, 0xEA, 0xEA, 0xEA, 0xEA}, false},
    {"LDA #$D5", {0x10, 0xFB, 0xA9, 0xD5, 0xEA, 0xEA, 0xEA, 0xEA}, false},
};

TEST_F(DiskController, AReadLoopWaitingForD5SkipsToTheNextMark) {
  std::string path = folder.Write("marked.nib", NibImage(MarkedTrack));
  for (const ReadLoopCase& c : kReadLoopCases) {
    SCOPED_TRACE(c.name);
    // Inserting the image again also puts the position back to 0, from which each case expects its
    // first nibble.
    ASSERT_TRUE(DiskInsert(0, path.c_str(), false));
    TestPoke(kLoopPc, c.code);
    EXPECT_EQ(Read(kData, kLoopPc), c.skips ? 0xD5 : MarkedTrack(0, 0));
    // Read from kPc, so without a skip. It shows where the first read left the position: 101
    // behind the mark at 100, or 1 if nothing was passed over.
    EXPECT_EQ(Read(kData), MarkedTrack(0, c.skips ? 101 : 1));
  }
}

TEST_F(DiskController, TheSkipWrapsStopsAfterOneTurnAndNeedsTheSetting) {
  const std::vector<uint8_t> loop = {0x10, 0xFB, 0xC9, 0xD5, 0xEA, 0xEA, 0xEA, 0xEA};
  Insert("marked.nib", NibImage(MarkedTrack));
  TestPoke(kLoopPc, loop);

  // 3001 reads pass the second mark and leave the position at 3001, so the next $D5 is found only
  // by wrapping to offset 100.
  for (int i = 0; i <= 3000; ++i) Read(kData);
  EXPECT_EQ(Read(kData, kLoopPc), 0xD5) << "the mark at 100, past the end of the track";
  EXPECT_EQ(Read(kData), MarkedTrack(0, 101));

  EnhanceDiskSpeed = false;
  EXPECT_EQ(Read(kData, kLoopPc), MarkedTrack(0, 102));
  EnhanceDiskSpeed = true;

  // The position 103 is carried over to track 1, which has no $D5. The search must end after one
  // turn instead of running forever.
  Access(Walk(0, 2));
  EXPECT_EQ(Read(kData, kLoopPc), MarkedTrack(1, 103)) << "no mark: one turn, back where it started";
  EXPECT_EQ(Read(kData), MarkedTrack(1, 104));
}

const std::vector<uint8_t> kSeekLoop = {0x10, 0xFB, 0xC9, 0xD5, 0xD0, 0xF7, 0xEA, 0xEA};  // BPL; CMP #$D5; BNE

uint8_t Zeros(int, int) { return 0x00; }
uint8_t Ones(int, int) { return 0xFF; }
// Track 1 of MarkedTrack has no $D5. The track argument is ignored, so all tracks hold the same
// nibbles.
uint8_t NoMarks(int, int offset) { return MarkedTrack(1, offset); }
// Marks at 4000 of track 0 and at 99 of track 1 only.
uint8_t OneMark(int track, int offset) {
  // The other nibbles come from NoMarks, so the tracks from 2 on have no mark at all.
  return (track == 0 && offset == 4000) || (track == 1 && offset == 99) ? 0xD5 : NoMarks(track, offset);
}

struct MarklessCase {
  const char* name;
  Fill fill;
};

const MarklessCase kMarklessCases[] = {{"zeros", Zeros}, {"$FF bytes", Ones}, {"nibbles without $D5", NoMarks}};

// Every read of the loop would look a whole turn ahead for nothing; one turn tells that the
// track has no mark, and the loop reads what it read without the look-ahead.
TEST_F(DiskController, AReadLoopOnATrackWithoutMarksLooksOverItOnce) {
  // Both passes together make 4000 reads, less than a turn, so the expected offset pass * kReads +
  // i needs no wrap.
  constexpr int kReads = 2000;
  TestPoke(kLoopPc, kSeekLoop);
  for (const MarklessCase& c : kMarklessCases) {
    SCOPED_TRACE(c.name);
    Insert(std::string(c.name) + ".nib", NibImage(c.fill));
    for (int pass = 0; pass < 2; ++pass) {  // the second after the track was loaded again
      uint64_t before = DiskGetMarkSearchSteps();
      for (int i = 0; i < kReads; ++i) {
        uint8_t nibble = Read(kData, kLoopPc);
        if (nibble != c.fill(0, pass * kReads + i)) FAIL() << "pass " << pass << ", read " << i << ": " << int(nibble);
      }
      // The whole pass may cost one turn of 6384 steps. A search at each of the 2000 reads would
      // cost 12,768,000.
      EXPECT_LE(DiskGetMarkSearchSteps() - before, uint64_t(kNibTrackSize)) << "pass " << pass;
      // Leaving track 0 and coming back loads it anew. That makes the controller forget that the
      // track had no mark, so the second pass may spend a turn of its own. The position stays as
      // it was.
      Access(Walk(0, 2) + Walk(2, 0));
    }
  }
}

TEST_F(DiskController, AMarkIsStillFoundWhereverItCameFrom) {
  TestPoke(kLoopPc, kSeekLoop);
  Insert("one.iie", IieNibbleImage({kNibTrackSize, 100}, OneMark));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Read(kData, kLoopPc), 0xD5) << "the only mark, turn " << i;
    // Moves on to 4002, so the next round has to search nearly a whole turn before it meets the
    // same mark again.
    EXPECT_EQ(Read(kData), OneMark(0, 4001));
  }

  Insert("none.nib", NibImage(Zeros));
  EXPECT_EQ(Read(kData, kLoopPc), 0x00) << "a turn for nothing";
  // The turn above has just found no mark on the track. Storing $D5 must cancel that finding, or
  // the loop would never be shown the new mark. The first read took offset 0, so the mark goes to
  // offset 1 and the position to 2.
  Read(kWriteMode);
  Write(kLatch, 0xD5);
  Read(kData);
  Read(kReadMode);
  EXPECT_EQ(Read(kData, kLoopPc), 0xD5) << "a mark written at 1, found a turn later";
  EXPECT_EQ(Read(kData), 0x00);

  // What one track taught does not hold for the next.
  Insert("marks.nib", NibImage(OneMark));
  Access(Walk(0, 4));
  EXPECT_EQ(Read(kData, kLoopPc), NoMarks(2, 0));
  // Track 1, with the position at 1 and the mark at 99. Had the empty turn on track 2 still
  // counted, this read would return offset 1 instead.
  Access(Walk(4, 2));
  EXPECT_EQ(Read(kData, kLoopPc), 0xD5);

  // From beyond the end of a shorter track a turn misses the track's last nibble.
  Insert("short.iie", IieNibbleImage({6000, 100}, OneMark));
  // The position 5000 lies outside track 1. A turn of 100 steps spends its first one there, so it
  // looks at offsets 0 to 98 and stops on 99 unexamined. Such a turn must not count as proof that
  // the track has no mark.
  for (int i = 0; i < 5000; ++i) Read(kData);
  Access(Walk(0, 2));
  EXPECT_EQ(Read(kData, kLoopPc), 0xD5) << "stopped on the last nibble, not examined";
  EXPECT_EQ(Read(kData, kLoopPc), 0xD5) << "the next turn examines it";
}

TEST_F(DiskController, TheLookAheadWrapsAtTheTopOfMemory) {
  Insert("marked.nib", NibImage(MarkedTrack));
  // Two of the code bytes lie at $FFFE and $FFFF and the rest of the loop goes on from $0000, so
  // the look-ahead has to wrap its addresses at 16 bits.
  TestPoke(0xFFFE, {0x10, 0xFB, 0xC9, 0xD5, 0xEA, 0xEA, 0xEA, 0xEA});
  EXPECT_EQ(Read(kData, 0xFFFE), 0xD5);
}

TEST_F(DiskController, WithoutTheSettingTheDiskTurnsWhileNobodyReads) {
  EnhanceDiskSpeed = false;
  Insert("pattern.nib", NibImage());
  Spin();
  // Takes offset 0, leaves the position at 1 and marks the coming piece as one with a data access.
  EXPECT_EQ(Read(kData), Pattern(0, 0));
  Clock().totalCycles = 5000;
  // Because of that access this piece does not turn the disk, although its 351 cycles would be
  // enough for ten nibbles.
  DiskUpdate(32 * 10 + 31);
  EXPECT_EQ(Clock().lastTimedAccessCycles, 0u) << "a data access happened during that piece";
  // The disk turns one nibble for each 32 cycles. The 31 cycles over do not make another, so the
  // position goes from 1 to 11.
  DiskUpdate(32 * 10 + 31);
  EXPECT_EQ(Clock().lastTimedAccessCycles, 5000u);
  EXPECT_EQ(Read(kData), Pattern(0, 11));

  // An empty piece uses up the note of the read above, so that the next one turns the disk.
  DiskUpdate(0);
  DiskUpdate(32 * (kNibTrackSize - 4));
  EXPECT_EQ(Read(kData), Pattern(0, 8)) << "12 + 6380 wraps to 8";

  // With the setting on, the disk moves only when it is read, so the 100 nibbles' worth of cycles
  // change nothing.
  EnhanceDiskSpeed = true;
  DiskUpdate(0);
  DiskUpdate(32 * 100);
  EXPECT_EQ(Read(kData), Pattern(0, 9));
}

TEST_F(DiskController, AStoppedDiskDoesNotTurn) {
  EnhanceDiskSpeed = false;
  Insert("pattern.nib", NibImage());
  // The data register works without the motor, but no Spin came before, so the cycles below must
  // not turn the disk.
  EXPECT_EQ(Read(kData), Pattern(0, 0));
  DiskUpdate(0);
  DiskUpdate(32 * 10);
  EXPECT_EQ(Read(kData), Pattern(0, 1));
}

// ---- Display names -----------------------------------------------------------------------

struct NameCase {
  std::string file;
  std::string base, full;
};

// A name without lower-case letters is recased from three characters on, so "AB" stays and "ABC"
// becomes "Abc"; one small letter, as in "GAMES.dsk", leaves it alone. The base name drops the
// last extension, unless the dot comes first, and ends after 15 characters. The full name ends
// after 127, so the small letter at the end of the last name comes too late to be seen.
const NameCase kNameCases[] = {
    {"MASTER.DSK", "Master", "Master.dsk"},
    {"Games.dsk", "Games", "Games.dsk"},
    {"GAMES.dsk", "GAMES", "GAMES.dsk"},
    {"AB", "AB", "AB"},
    {"A", "A", "A"},
    {"ABC", "Abc", "Abc"},
    {"12", "12", "12"},
    {"DISK 2.DO", "Disk 2", "Disk 2.do"},
    {"ARCHIVE.2.DSK", "Archive.2", "Archive.2.dsk"},
    {".DSK", ".dsk", ".dsk"},
    {"ABCDEFGHIJKLMNOPQRSTUV.DSK", "Abcdefghijklmno", "Abcdefghijklmnopqrstuv.dsk"},
    {std::string(130, 'X'), "X" + std::string(14, 'x'), "X" + std::string(126, 'x')},
    {std::string(128, 'Z') + "a", "Z" + std::string(14, 'z'), "Z" + std::string(126, 'z')},  // judged on 127
};

TEST_F(DiskController, DisplayNamesComeFromTheFileName) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.file);
    Insert(c.file, SectorImage(), 1);
    EXPECT_EQ(DiskGetBaseName(1), c.base);
    EXPECT_EQ(DiskGetFullName(1), c.full);
  }
}

TEST_F(DiskController, AFailedInsertLeavesTheDriveEmpty) {
  Insert("Games.dsk", NibImage());
  std::string text = folder.Write("notes.txt", {'h', 'i'});
  // A file of unknown format empties the drive that held Games.dsk. This differs from a file
  // refused because it is in the other drive, which leaves the image in place.
  EXPECT_FALSE(DiskInsert(0, text.c_str(), false));
  EXPECT_STREQ(DiskGetFullName(0), "");
  EXPECT_STREQ(DiskGetBaseName(0), "");
  Spin();
  EXPECT_EQ(Read(kData), kNoDisk);
  // Drives are numbered 0 and 1 in the calls, so 2 must be refused as out of range.
  EXPECT_FALSE(DiskInsert(2, text.c_str(), false));
}

// ---- One file, one drive ----------------------------------------------------------------

std::string InDriveText(const std::string& path, int drive) {
  // The number is the one the user sees, one more than the index in the calls: drive index 0 is
  // named 1.
  return "The file " + path + " is already in drive " + std::to_string(drive) + ".";
}

struct AliasCase {
  const char* name;
  std::string (*make)(const std::string& folder, const std::string& original);  // another name of the file
};

const AliasCase kAliasCases[] = {
    {"another path",
     [](const std::string& folder, const std::string& original) {
       // The folder must exist, as the system resolves "sub/.." only through a real directory.
       fs::create_directory(folder + "sub");
       return folder + "sub/../" + fs::path(original).filename().string();
     }},
    {"a symbolic link",
     [](const std::string& folder, const std::string& original) {
       std::string link = folder + "symbolic.nib";
       fs::create_symlink(original, link);
       return link;
     }},
    {"a hard link",
     [](const std::string& folder, const std::string& original) {
       std::string link = folder + "hard.nib";
       // A hard link is a full name of its own with nothing to resolve. Only the identity of the
       // file itself, not a cleaned-up path, shows that the two are the same.
       fs::create_hard_link(original, link);
       return link;
     }},
};

TEST_F(DiskController, TheFileInOneDriveIsRefusedForTheOtherByAnyName) {
  for (const AliasCase& c : kAliasCases) {
    SCOPED_TRACE(c.name);
    TestFolder files;
    std::string original = files.Write("Disk.nib", NibImage());
    std::string other = files.Write("Other.nib", NibImage(TrackMark));
    ASSERT_TRUE(DiskInsert(0, original.c_str(), false));
    ASSERT_TRUE(DiskInsert(1, other.c_str(), false));
    std::string alias = c.make(files.Path(), original);
    HeadlessClearMessageBoxes();

    EXPECT_FALSE(DiskInsert(1, alias.c_str(), false));
    // DiskInsert shows nothing by itself; the message comes from this separate call. That is why
    // just one box is expected after both.
    DiskShowInsertError(alias.c_str());
    ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
    EXPECT_EQ(HeadlessGetMessageBoxes()[0].text, InDriveText(alias, 1));
    EXPECT_EQ(HeadlessGetMessageBoxes()[0].caption, "Vintra");
    EXPECT_EQ(HeadlessGetMessageBoxes()[0].style, unsigned(MB_ICONWARNING | MB_OK | MB_SETFOREGROUND));

    EXPECT_STREQ(DiskGetFullName(1), "Other.nib") << "the refused drive keeps its image";
    Read(kMotorOn);
    Read(kDrive2);
    EXPECT_EQ(Read(kData), TrackMark(0, 0));
    Spin();
    EXPECT_EQ(Read(kData), Pattern(0, 0)) << "the first drive still reads";
    // The read above took offset 0, so the two nibbles land at offsets 1 and 2.
    EXPECT_EQ(WriteNibbles({0xC1, 0xC2}), 0);
    Access(Walk(0, 2));
    std::vector<uint8_t> expected = NibImage();
    expected[1] = 0xC1;
    expected[2] = 0xC2;
    EXPECT_EQ(FileBytes(original), expected) << "and writes";

    EXPECT_TRUE(DiskInsert(0, alias.c_str(), false)) << "the same drive takes it again";
    EXPECT_STREQ(DiskGetFullName(1), "Other.nib");
    // The folder of this round is deleted when the round ends, so the disk state is reset while
    // its files still exist.
    DiskResetState();
  }
}

// ---- Start, boot -------------------------------------------------------------------------

TEST_F(DiskController, StartInsertsTheBootDiskWritableAndSilentlyWithout) {
  EXPECT_STREQ(DiskGetFullName(0), "");
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());

  // SetUp has already started the disks without a boot image, so they are ended and started again
  // once the file is there.
  DiskDestroy();
  folder.Write("MASTER.DSK", NibImage());
  DiskInitialize();
  EXPECT_STREQ(DiskGetBaseName(0), "Master");
  EXPECT_STREQ(DiskGetFullName(0), "Master.dsk");
  EXPECT_FALSE(Read(kReadMode) & 0x80);
  EXPECT_EQ(Read(kData), Pattern(0, 0));
}

TEST_F(DiskController, BootLoadsAProgramFileAndStopsTheMotor) {
  Insert("disk.nib", NibImage());
  Spin();
  DiskBoot();
  EXPECT_TRUE(DiskIsSpinning()) << "a disk image is not loaded";

  // The first two bytes are the load address, $0800, and the next two the length, 4, both low byte
  // first. The four bytes after them are the program, and boot also sets the program counter to
  // the load address.
  Insert("hello.prg", {0x00, 0x08, 0x04, 0x00, 0xAA, 0xBB, 0xCC, 0xDD});
  Spin();
  DiskBoot();
  EXPECT_FALSE(DiskIsSpinning());
  EXPECT_EQ(Peek(0x0800, 4), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
  EXPECT_EQ(Cpu().registers.pc, 0x0800);
  EXPECT_EQ(Read(kData), kNoDisk) << "a program file has no tracks";
}

TEST_F(DiskController, BootIgnoresAProgramInDrive2) {
  Insert("hello.prg", {0x00, 0x08, 0x04, 0x00, 0xAA, 0xBB, 0xCC, 0xDD}, 1);
  // Known contents, so that a program loaded from the wrong drive would show.
  TestPoke(0x0800, {0x00, 0x00, 0x00, 0x00});
  DiskBoot();
  EXPECT_EQ(Peek(0x0800, 4), (std::vector<uint8_t>(4, 0x00)));
}

// ---- The file dialog and the insert error ------------------------------------------------

std::string StoredStartingDirectory() {
  char buffer[4096];
  // The text "(none)" tells a setting that was never written from one that holds an empty string.
  if (!SettingsReadString("Preferences", "Starting Directory", 1, buffer, sizeof buffer)) return "(none)";
  return buffer;
}

TEST_F(DiskController, SelectInsertsTheChosenFileAndRemembersItsFolder) {
  std::string games = folder.Write("Games.dsk", NibImage());
  // The answer is set before the call: accepted or not, the chosen path, and the state of the
  // read-only box.
  HeadlessScriptFileDialogAnswer(true, games, false);
  ShellSelectDisk(1);
  EXPECT_EQ(HeadlessGetFileDialogTitle(), "Select Disk Image For Drive 2");
  EXPECT_EQ(HeadlessGetFileDialogDirectory(), "");
  EXPECT_EQ(HeadlessGetFileDialogFilters(),
            (std::vector<std::string>{"All Images|*.apl;*.bin;*.d13;*.do;*.dsk;*.iie;*.nib;*.po;*.woz",
                                      "Disk Images (*.bin,*.d13,*.do,*.dsk,*.iie,*.nib,*.po,*.woz)|*.bin;*.d13;*.do;*.dsk;*.iie;*.nib;*.po;*.woz",
                                      "All Files|*.*"}));
  EXPECT_STREQ(DiskGetFullName(1), "Games.dsk");
  EXPECT_EQ(StoredStartingDirectory(), folder.Path());

  HeadlessScriptFileDialogAnswer(false);
  ShellSelectDisk(1);
  EXPECT_EQ(HeadlessGetFileDialogDirectory(), folder.Path());
  EXPECT_STREQ(DiskGetFullName(1), "Games.dsk") << "cancel leaves the drive alone";
  Read(kDrive2);
  EXPECT_EQ(Read(kData), Pattern(0, 0));
  EXPECT_TRUE(HeadlessGetMessageBoxes().empty());
}

TEST_F(DiskController, SelectAppendsDskToANameWithoutExtension) {
  // The folder name has a dot of its own, which must not be taken for the extension of the file.
  fs::create_directory(folder.Path() + "v1.0");
  folder.Write("v1.0/GAME.DSK", NibImage());
  HeadlessScriptFileDialogAnswer(true, folder.Path() + "v1.0/GAME", false);
  ShellSelectDisk(0);
  EXPECT_EQ(HeadlessGetFileDialogTitle(), "Select Disk Image For Drive 1");
  // The recased name shows that the extension was added in capitals: "GAME.dsk" would have kept
  // its case.
  EXPECT_STREQ(DiskGetFullName(0), "Game.dsk");
  EXPECT_EQ(StoredStartingDirectory(), folder.Path() + "v1.0/");
}

TEST_F(DiskController, SelectWithTheReadOnlyBoxWriteProtects) {
  std::string path = folder.Write("Games.dsk", NibImage());
  HeadlessScriptFileDialogAnswer(true, path, true);
  ShellSelectDisk(0);
  EXPECT_TRUE(Read(kReadMode) & 0x80);
}

TEST_F(DiskController, SelectKeepsAStoredFolderThatDiffersOnlyInCase) {
  std::string upper = folder.Path();
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // If the folder's path had no small letters, both spellings would be equal and the test would
  // prove nothing.
  ASSERT_NE(upper, folder.Path());
  SettingsWriteString("Preferences", "Starting Directory", 1, upper.c_str());
  HeadlessScriptFileDialogAnswer(true, folder.Write("Games.dsk", NibImage()), false);
  ShellSelectDisk(0);
  EXPECT_EQ(HeadlessGetFileDialogDirectory(), upper);
  EXPECT_STREQ(DiskGetFullName(0), "Games.dsk");
  // The chosen folder equals the stored one apart from case, so the setting keeps its old
  // spelling.
  EXPECT_EQ(StoredStartingDirectory(), upper);
}

TEST_F(DiskController, SelectOfAFileThatFailsShowsWhyAndEmptiesTheDrive) {
  Insert("Games.dsk", NibImage());
  std::string missing = folder.Path() + "missing.dsk";
  HeadlessScriptFileDialogAnswer(true, missing, false);
  ShellSelectDisk(0);
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].text, "Unable to open the file " + missing + ".");
  EXPECT_STREQ(DiskGetFullName(0), "");
  // A folder is remembered only after a successful insert.
  EXPECT_EQ(StoredStartingDirectory(), "(none)");
}

TEST_F(DiskController, TheInsertErrorTellsAMissingFileFromAnUnknownFormat) {
  std::string unknown = folder.Write("notes.txt", {'h', 'i'});
  std::string missing = folder.Path() + "missing.dsk";
  // A name this long must appear whole in the message, so the text may not be cut to a fixed
  // length.
  std::string longMissing = folder.Path() + std::string(5000, 'd') + ".dsk";
  std::string huge = folder.Write("huge.dsk", {});
  // One byte above the limit, the smallest file that is too large.
  std::filesystem::resize_file(huge, kDiskImageLargestFile + 1);  // sparse: takes no room
  EXPECT_FALSE(DiskInsert(0, huge.c_str(), false));
  DiskShowInsertError(unknown.c_str());
  DiskShowInsertError(missing.c_str());
  DiskShowInsertError(longMissing.c_str());
  DiskShowInsertError(huge.c_str());

  const std::vector<HeadlessMessageBox>& boxes = HeadlessGetMessageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[3].text, huge + "\nUnable to use the file because it is too large for a disk image (the largest is 16 MB).");
  EXPECT_EQ(boxes[0].text, unknown + "\nUnable to use the file because the disk image format is not recognized.");
  EXPECT_EQ(boxes[1].text, "Unable to open the file " + missing + ".");
  EXPECT_EQ(boxes[2].text, "Unable to open the file " + longMissing + ".");
  for (const HeadlessMessageBox& box : boxes) {
    EXPECT_EQ(box.caption, "Vintra");
    EXPECT_EQ(box.style, unsigned(MB_ICONWARNING | MB_OK | MB_SETFOREGROUND));
  }
}

// The frame owns the message while it is open; before it exists the box stands alone.
TEST_F(DiskController, TheInsertErrorIsOwnedByTheFrame) {
  std::string missing = folder.Path() + "missing.dsk";
  DiskShowInsertError(missing.c_str());
  ASSERT_TRUE(HostCreateFrameWindow("Vintra", 0, 0, 620, 399));
  DiskShowInsertError(missing.c_str());
  const std::vector<HeadlessMessageBox>& boxes = HeadlessGetMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, nullptr);
  // Without this check two null pointers would compare equal and the test would pass with no
  // owner.
  ASSERT_NE(HostGetFrameWindow(), nullptr);
  EXPECT_EQ(boxes[1].owner, HostGetFrameWindow());
}

// The drive button shows one message, and nothing of the refused file is remembered.
TEST_F(DiskController, SelectOfTheOtherDrivesFileSaysSoOnce) {
  std::string shared = Insert("Shared.nib", NibImage(), 1);
  Insert("Mine.nib", NibImage(TrackMark), 0);
  HeadlessScriptFileDialogAnswer(true, shared, false);
  ShellSelectDisk(0);
  ASSERT_EQ(HeadlessGetMessageBoxes().size(), 1u);
  EXPECT_EQ(HeadlessGetMessageBoxes()[0].text, InDriveText(shared, 2));
  EXPECT_STREQ(DiskGetFullName(0), "Mine.nib");
  EXPECT_EQ(StoredStartingDirectory(), "(none)");
  Spin();
  EXPECT_EQ(Read(kData), TrackMark(0, 0));
}

// ---- Two machines ------------------------------------------------------------------------

// A second machine beside the process's own: its controller, heads, track buffers and the files in
// its drives are its own.
class DiskTwoMachines : public DiskController {
 protected:
  void TearDown() override {
    // The base class takes down the selected machine. A test that ended early may have left the
    // other one selected, so the process's own is chosen first.
    MachineSelect(&ProcessMachine());
    DiskController::TearDown();
  }
  Machine other;
};

TEST_F(DiskTwoMachines, EachMachineKeepsItsOwnControllerAndDrives) {
  std::string path = Insert("marks.nib", NibImage(TrackMark));
  Spin();
  Access(Walk(0, 4));
  // The latch takes the store while still in read mode. The data read in write mode then puts $FA
  // at offset 0 and moves the position to 1.
  Write(kLatch, 0xFA);
  Read(kWriteMode);
  Read(kData);  // a dirty nibble in this machine's buffer of track 2, not yet in the file

  MachineSelect(&other);
  EXPECT_STREQ(DiskGetFullName(0), "") << "the other machine's drive is empty";
  ASSERT_TRUE(DiskInsert(0, path.c_str(), false)) << "the same file may go into another machine's drive";
  EXPECT_FALSE(DiskIsSpinning());
  EXPECT_EQ(Read(kLatch), 0x00);
  EXPECT_EQ(Read(kData), TrackMark(0, 0)) << "the other machine's head is on track 0, in read mode";
  Spin();
  Access(Walk(0, 4));
  std::vector<uint8_t> turn;
  for (int i = 0; i < kNibTrackSize; ++i) turn.push_back(Read(kData));
  EXPECT_EQ(turn, std::vector<uint8_t>(kNibTrackSize, TrackMark(2, 0))) << "track 2 as the file holds it";
  // Takes this machine's head to track 6. Its buffer of track 2 was only read, so leaving it must
  // not write the file.
  Access(Walk(4, 12));

  MachineSelect(&ProcessMachine());
  EXPECT_TRUE(DiskIsSpinning());
  EXPECT_EQ(Read(kLatch), 0xFA);
  Read(kReadMode);
  // From position 1, these 6383 reads reach the end of the track, so the next one is at offset 0
  // again.
  for (int i = 0; i < kNibTrackSize - 1; ++i) Read(kData);
  EXPECT_EQ(Read(kData), 0xFA) << "the nibble this machine wrote, a turn later";

  MachineSelect(&other);
  EXPECT_EQ(Read(kData), TrackMark(6, 0));
  EXPECT_EQ(FileBytes(path), NibImage(TrackMark)) << "neither machine has left track 2 with the write";
}

}  // namespace
