// The Disk II of "Exact": the bit-level drive under the controller's registers, with WOZ images
// the tests build from tracks of their own: what goes in and what is refused, quarter tracks,
// weak bits, and a written track that reaches the file only when the disk stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "disk/bits.h"
#include "disk/disk.h"
#include "disk/image.h"
#include "disk/woz.h"
#include "host/host.h"
#include "machine/machine.h"
#include "machine/setup.h"
#include "machine/state_file.h"
#include "memory/io.h"
#include "memory/memory.h"
#include "tests/support/test_support.h"

namespace {

constexpr uint8_t kMotorOff = 0xE8;
constexpr uint8_t kMotorOn = 0xE9;
constexpr uint8_t kDrive1 = 0xEA;
constexpr uint8_t kData = 0xEC;
constexpr uint8_t kLatch = 0xED;
constexpr uint8_t kReadMode = 0xEE;
constexpr uint8_t kWriteMode = 0xEF;
constexpr uint16_t kPc = 0x0300;
constexpr uint32_t kCellCycles = 4;
constexpr uint32_t kNibbleCycles = 32;
constexpr uint32_t kSpinDownCycles = 20000 * 64;  // the drive's spin counter runs out

uint8_t Read(uint8_t reg) { return IoReadTable[reg](kPc, uint16_t(0xC000 | reg), 0, 0); }
void Write(uint8_t reg, uint8_t value) { IoWriteTable[reg](kPc, uint16_t(0xC000 | reg), 1, value); }
uint8_t PhaseOff(int phase) { return uint8_t(0xE0 + 2 * phase); }
uint8_t PhaseOn(int phase) { return uint8_t(0xE1 + 2 * phase); }

// The machine's cycle goes on by `cycles`, as the pacing counts it.
void Pass(uint32_t cycles) { Clock().totalCycles += cycles; }

// A track of a gap, a mark of `mark` after D5 AA and, when `weakZeros`, that many zero bits.
std::vector<uint8_t> TrackNibbles(uint8_t mark, int weakBytes = 0) {
  std::vector<uint8_t> nibbles(40, 0xFF);
  for (uint8_t n : {uint8_t(0xD5), uint8_t(0xAA), mark, uint8_t(0xDE), uint8_t(0xAA), uint8_t(0xEB)}) nibbles.push_back(n);
  nibbles.insert(nibbles.end(), size_t(weakBytes), 0x00);  // no flux change: the amplifier's noise
  nibbles.insert(nibbles.end(), 6000 - nibbles.size(), 0xFF);
  return nibbles;
}

WozTrack BitsTrack(const std::vector<uint8_t>& nibbles) {
  DiskBitTrack bits = DiskBitsFromNibbles(nibbles.data(), int(nibbles.size()));
  return {bits.bits, bits.bitCount, false};
}

// A WOZ 2 image: track 0 on quarter tracks 0 and 1 with mark $96, track 1 on quarter track 2 with
// mark $97 and weak bits after it.
WozImage TestWoz() {
  WozImage image;
  image.tracks = {BitsTrack(TrackNibbles(0x96)), BitsTrack(TrackNibbles(0x97, 16))};
  image.tmap[0] = image.tmap[1] = 0;
  image.tmap[2] = 1;
  image.meta = {{"title", "Bits Test"}, {"publisher", "The Tests"}};
  return image;
}

class BitDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VINTRA_CONFIG_DIR", folder.Path().c_str(), 1);
    TestStartMachine(folder, MACHINE_APPLE2E);
    CurrentMachine->timing = CPU_TIMING_EXACT;
    Clock().totalCycles = 0;
    DiskImageInitialize();
    DiskResetState();
  }
  void TearDown() override {
    DiskDestroy();
    DiskImageDestroy();
    CurrentMachine->timing = CPU_TIMING_SPECIFIED;
    MemoryDestroy();
  }

  std::string WriteWoz(const std::string& name, const WozImage& image) {
    std::string bytes = WozWrite(image);
    return folder.Write(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }

  // The nibbles the data register shows, polled every 4 cycles, over `cycles`: each new byte once.
  static std::vector<uint8_t> ReadBytes(uint32_t cycles) {
    std::vector<uint8_t> bytes;
    uint8_t last = 0;
    for (uint32_t t = 0; t < cycles; t += kCellCycles) {
      Pass(kCellCycles);
      uint8_t value = Read(kData);
      if ((value & 0x80) && value != last) bytes.push_back(value);
      last = value;
    }
    return bytes;
  }

  // The byte that follows D5 AA within `cycles`; 0 when none did.
  static uint8_t MarkAfterPrologue(uint32_t cycles) {
    std::vector<uint8_t> bytes = ReadBytes(cycles);
    for (size_t i = 0; i + 2 < bytes.size(); ++i)
      if (bytes[i] == 0xD5 && bytes[i + 1] == 0xAA) return bytes[i + 2];
    return 0;
  }

  static void Spin() {
    Read(kMotorOn);
    Read(kDrive1);
  }

  TestFolder folder;
};

uint32_t TurnCycles(const WozTrack& track) { return track.bitCount * kCellCycles; }

TEST_F(BitDrive, ReadsTheTrackOfEachQuarterTrackAndShowsTheMetaInTheTooltip) {
  WozImage image = TestWoz();
  ASSERT_TRUE(DiskInsert(0, WriteWoz("TEST.WOZ", image).c_str(), false));
  EXPECT_STREQ(DiskGetFullName(0), "Test.woz\nBits Test\nThe Tests");
  Spin();
  uint32_t turn = TurnCycles(image.tracks[0]) + 200;
  EXPECT_EQ(MarkAfterPrologue(turn), 0x96) << "quarter track 0";
  Read(PhaseOn(0));
  Read(PhaseOn(1));  // phases 0 and 1 hold the head half way: quarter track 1
  EXPECT_EQ(MarkAfterPrologue(turn), 0x96) << "quarter track 1 shows track 0 too";
  Read(PhaseOff(0));  // phase 1 alone: quarter track 2
  EXPECT_EQ(MarkAfterPrologue(turn), 0x97) << "quarter track 2";
}

// A copy-protection style check: the weak area reads differently on two turns, but two drives
// started alike read alike.
TEST_F(BitDrive, WeakBitsReadDifferentlyOnTwoTurnsButAlikeFromTheSameStart) {
  WozImage image = TestWoz();
  image.tmap[0] = 1;  // the weak track under the head from the start
  std::string path = WriteWoz("WEAK.WOZ", image);
  uint32_t turn = TurnCycles(image.tracks[1]);
  auto twoTurns = [&] {
    DiskResetState();
    Clock().totalCycles = 0;
    EXPECT_TRUE(DiskInsert(0, path.c_str(), false));
    Spin();
    std::vector<uint8_t> first = ReadBytes(turn), second = ReadBytes(turn);
    return std::make_pair(first, second);
  };
  auto [first, second] = twoTurns();
  EXPECT_NE(first, second) << "the weak bits read the same twice";
  auto [again, againSecond] = twoTurns();
  EXPECT_EQ(first, again);
  EXPECT_EQ(second, againSecond);
}

// Bad files, one fault each, keep the drive empty with WozParse's message.
TEST_F(BitDrive, RefusesDamagedWozFilesWithTheirMessage) {
  std::string good = WozWrite(TestWoz());
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string badCrc = good, cut = good.substr(0, good.size() - 100);
  badCrc[8] = char(badCrc[8] ^ 1);
  for (const Case& c : {Case{"crc", badCrc}, Case{"cut", cut}}) {
    std::string path = folder.Write(std::string(c.name) + ".woz", std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    WozImage parsed;
    std::string expected;
    ASSERT_FALSE(WozParse(c.bytes, parsed, expected)) << c.name;
    EXPECT_FALSE(DiskInsert(0, path.c_str(), false)) << c.name;
    EXPECT_STREQ(DiskGetFullName(0), "") << c.name;
    EXPECT_EQ(DiskInsertErrorText(path), path + "\n" + expected) << c.name;
  }
}

TEST_F(BitDrive, AsSpecifiedTurnsAWozImageAwayWithAMessageThatItNeedsExact) {
  CurrentMachine->timing = CPU_TIMING_SPECIFIED;
  std::string path = WriteWoz("TEST.WOZ", TestWoz());
  EXPECT_FALSE(DiskInsert(0, path.c_str(), false));
  std::string message = DiskInsertErrorText(path);
  EXPECT_NE(message.find("\"Exact\""), std::string::npos) << message;
  CurrentMachine->timing = CPU_TIMING_EXACT;
  EXPECT_TRUE(DiskInsert(0, path.c_str(), false));
}

// Writes three nibbles in write mode, 32 cycles apart, after five sync nibbles of 10 bits (a
// reader falls into step with them, whatever bits the write began on).
void WriteMark(uint8_t mark = 0xB7) {
  constexpr uint32_t kSyncCycles = 40;
  Read(kReadMode);
  Write(kWriteMode, 0xFF);
  Pass(kSyncCycles);
  for (int sync = 1; sync < 5; ++sync) {
    Write(kLatch, 0xFF);
    Pass(kSyncCycles);
  }
  for (uint8_t nibble : {uint8_t(0xD5), uint8_t(0xAA), mark}) {
    Write(kLatch, nibble);
    Pass(kNibbleCycles);
  }
  Read(kData);
  Read(kReadMode);
}

TEST_F(BitDrive, AWrittenTrackReachesTheFileOnlyWhenTheDiskStops) {
  WozImage image = TestWoz();
  std::string path = WriteWoz("TEST.WOZ", image);
  std::string before = WozWrite(image);
  ASSERT_TRUE(DiskInsert(0, path.c_str(), false));
  Spin();
  Pass(1000);
  WriteMark();
  Read(kMotorOff);
  Pass(kSpinDownCycles / 2);
  DiskUpdate(kSpinDownCycles / 2);
  std::string file;
  ASSERT_TRUE(HostFileReadAll(path.c_str(), file));
  EXPECT_EQ(file, before) << "the file changed while the disk still turned";
  Pass(kSpinDownCycles);
  DiskUpdate(kSpinDownCycles);
  ASSERT_TRUE(HostFileReadAll(path.c_str(), file));
  WozImage written;
  std::string message;
  ASSERT_TRUE(WozParse(file, written, message)) << message;
  const WozTrack* track = WozTrackAt(written, 0);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->bitCount, image.tracks[0].bitCount);
  std::vector<uint8_t> nibbles = DiskBitsToNibbles({track->data, track->bitCount}, 10000);
  std::vector<uint8_t> mark = {0xD5, 0xAA, 0xB7};
  EXPECT_NE(std::search(nibbles.begin(), nibbles.end(), mark.begin(), mark.end()), nibbles.end());
  const std::vector<uint8_t>& other = written.tracks[1].data;  // in whole blocks of the file
  ASSERT_GE(other.size(), image.tracks[1].data.size());
  EXPECT_TRUE(std::equal(image.tracks[1].data.begin(), image.tracks[1].data.end(), other.begin()))
      << "another track changed";
}

bool HoldsWrittenMark(const std::vector<uint8_t>& bytes, uint8_t written = 0xB7) {
  const std::vector<uint8_t> mark = {0xD5, 0xAA, written};
  return std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end()) != bytes.end();
}

// A reader polling a track, then a write on it: the next turn reads what was written. A state
// loaded after the write reads the bits it holds, without the write.
TEST_F(BitDrive, TheBitsUnderTheHeadReadAsTheyAreAfterAWriteAndAfterALoad) {
  WozImage image = TestWoz();
  ASSERT_TRUE(DiskInsert(0, WriteWoz("TEST.WOZ", image).c_str(), false));
  Spin();
  uint32_t turn = TurnCycles(image.tracks[0]) + 200;
  ASSERT_FALSE(HoldsWrittenMark(ReadBytes(turn)));
  std::string state = DiskSaveState();
  uint64_t savedAt = Clock().totalCycles;
  WriteMark();
  EXPECT_TRUE(HoldsWrittenMark(ReadBytes(turn))) << "the turn after the write";
  Clock().totalCycles = savedAt;
  std::string message;
  ASSERT_TRUE(DiskLoadState(state, kDiskStateVersion, message, nullptr)) << message;
  EXPECT_FALSE(HoldsWrittenMark(ReadBytes(turn))) << "the state from before the write";
}

// Writes on two tracks, the disk turning all the while: the file holds neither yet, and a save
// state carries both. This machine loading it after writing both over again (a rewind) reads
// the state's writes only, and a fresh machine loading it reads both.
TEST_F(BitDrive, ASaveStateCarriesEveryTrackWrittenSinceTheDiskLastStopped) {
  WozImage image = TestWoz();
  image.tracks.push_back(BitsTrack(TrackNibbles(0x98)));
  image.tmap[4] = 2;  // a third track, written only after the state
  std::string path = WriteWoz("TEST.WOZ", image);
  ASSERT_TRUE(DiskInsert(0, path.c_str(), false));
  Spin();
  uint32_t turn = 2 * TurnCycles(image.tracks[1]);  // the first to fall into step where the head came to
  // From quarter track 2 (track 1, phase 1 on): two turns of track 1, then of track 0.
  auto readBothTracks = [turn] {
    std::vector<uint8_t> one = ReadBytes(turn);
    Read(PhaseOff(1));
    Read(PhaseOn(0));
    std::vector<uint8_t> zero = ReadBytes(turn);
    Read(PhaseOff(0));
    Read(PhaseOn(1));
    return std::make_pair(one, zero);
  };
  WriteMark();         // on track 0
  Read(PhaseOn(1));    // to quarter track 2
  WriteMark();         // on track 1
  std::string state = DiskSaveState();
  uint64_t savedAt = Clock().totalCycles;
  WriteMark(0xC3);  // both tracks written over after the state
  Read(PhaseOff(1));
  Read(PhaseOn(0));
  WriteMark(0xC3);
  Read(PhaseOff(0));
  Read(PhaseOn(1));
  auto toTrack2AndBack = [](const std::function<void()>& there) {  // quarter track 4, phase 2
    Read(PhaseOn(2));
    Read(PhaseOff(1));
    there();
    Read(PhaseOn(1));
    Read(PhaseOff(2));
  };
  toTrack2AndBack([] { WriteMark(0xC3); });
  Clock().totalCycles = savedAt;
  std::string message;
  ASSERT_TRUE(DiskLoadState(state, kDiskStateVersion, message, nullptr)) << message;
  auto [one, zero] = readBothTracks();
  EXPECT_TRUE(HoldsWrittenMark(one) && !HoldsWrittenMark(one, 0xC3)) << "track 1 after a rewind";
  EXPECT_TRUE(HoldsWrittenMark(zero) && !HoldsWrittenMark(zero, 0xC3)) << "track 0 after a rewind";
  toTrack2AndBack([turn] { EXPECT_FALSE(HoldsWrittenMark(ReadBytes(turn), 0xC3)) << "track 2 after a rewind"; });
  {  // the file still holds none of the writes
    auto fresh = std::make_unique<Machine>();
    MachineSelect(fresh.get());
    TestStartMachine(folder, MACHINE_APPLE2E);
    CurrentMachine->timing = CPU_TIMING_EXACT;
    Clock().totalCycles = savedAt;
    EXPECT_TRUE(DiskLoadState(state, kDiskStateVersion, message, nullptr)) << message;
    auto [freshOne, freshZero] = readBothTracks();
    EXPECT_TRUE(HoldsWrittenMark(freshOne)) << "track 1 in a fresh machine";
    EXPECT_TRUE(HoldsWrittenMark(freshZero)) << "track 0 in a fresh machine";
    MemoryDestroy();  // the fresh machine's files close without writing back
    MachineSelect(&ProcessMachine());
  }
}

std::string FileOf(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(HostFileReadAll(path.c_str(), bytes)) << path;
  return bytes;
}

// The indexes of the tracks in which two files differ, all of the longer's beyond the shorter's.
std::vector<size_t> TracksDiffering(const TestWozTracks& one, const TestWozTracks& other) {
  std::vector<size_t> differing;
  for (size_t index = 0; index < std::max(one.size(), other.size()); ++index)
    if (index >= one.size() || index >= other.size() || one[index] != other[index]) differing.push_back(index);
  return differing;
}

// Track 0 written, a state saved, track 1 written and the disk stopped, so that its file takes
// both: loading the state in this machine (a rewind) reads track 0 as written and track 1 as it
// was, and once the disk stops again the file holds the disk of the state's moment. Going on back
// to a state from before both writes brings the first file back. The disk turning all the while
// since the first write, or stopping once between it and the state.
TEST_F(BitDrive, ALoadedStateTakesBackTheWozTracksWrittenAfterItThoughTheFileTookThem) {
  WozImage image = TestWoz();
  uint32_t turn = 2 * TurnCycles(image.tracks[1]);  // the first to fall into step where the head came to
  auto stop = [] {
    Read(kMotorOff);
    Pass(kSpinDownCycles);
    DiskUpdate(kSpinDownCycles);
  };
  auto load = [](const std::string& state, uint64_t savedAt) {
    Clock().totalCycles = savedAt;
    std::string message;
    EXPECT_TRUE(DiskLoadState(state, kDiskStateVersion, message, nullptr)) << message;
  };
  // From quarter track 0 with the phases off: a turn of track 0, then of track 1, and back.
  auto readBothTracks = [turn] {
    std::vector<uint8_t> zero = ReadBytes(turn);
    Read(PhaseOn(1));
    std::vector<uint8_t> one = ReadBytes(turn);
    Read(PhaseOff(1));
    Read(PhaseOn(0));
    Read(PhaseOff(0));
    return std::make_pair(zero, one);
  };
  for (bool stoppedBeforeState : {false, true}) {
    SCOPED_TRACE(stoppedBeforeState ? "the disk stopped before the state" : "the disk turning since the first write");
    DiskResetState();
    Clock().totalCycles = 0;
    std::string path = WriteWoz(stoppedBeforeState ? "STOPPED.WOZ" : "TURNING.WOZ", image);
    std::string first = FileOf(path);
    ASSERT_TRUE(DiskInsert(0, path.c_str(), false));
    Spin();
    std::string beforeWrites = DiskSaveState();
    uint64_t beforeWritesAt = Clock().totalCycles;
    WriteMark();  // on track 0
    if (stoppedBeforeState) {
      stop();
      Spin();
    }
    std::string fileAtState = FileOf(path);
    std::string state = DiskSaveState();
    uint64_t stateAt = Clock().totalCycles;
    Read(PhaseOn(1));  // to quarter track 2
    WriteMark(0xC3);   // on track 1
    stop();
    TestWozTracks bothWritten = TestWozTracksOf(FileOf(path));
    TestWozTracks expected = TestWozTracksOf(first);
    ASSERT_TRUE(bothWritten[1] != expected[1]) << "the file took track 1's write";
    expected[0] = bothWritten[0];

    load(state, stateAt);
    auto [zero, one] = readBothTracks();
    EXPECT_TRUE(HoldsWrittenMark(zero)) << "track 0 as written before the state";
    EXPECT_FALSE(HoldsWrittenMark(one, 0xC3)) << "track 1 as it was before its write";
    stop();
    EXPECT_EQ(TracksDiffering(TestWozTracksOf(FileOf(path)), expected), std::vector<size_t>{})
        << "the file once the disk stopped again";
    if (stoppedBeforeState) {
      EXPECT_TRUE(FileOf(path) == fileAtState) << "the file as it was when the state was made";
    }

    load(beforeWrites, beforeWritesAt);
    auto [zeroBefore, oneBefore] = readBothTracks();
    EXPECT_FALSE(HoldsWrittenMark(zeroBefore)) << "track 0 before any write";
    EXPECT_FALSE(HoldsWrittenMark(oneBefore, 0xC3)) << "track 1 before any write";
    stop();
    EXPECT_TRUE(FileOf(path) == first) << "the file as it was before both writes";
  }
}

// A track of bits as WOZ 2.1 flux timings: each one bit a flux change, its timing the cells since
// the one before in ticks of 125 ns.
WozTrack FluxOf(const WozTrack& bits) {
  WozTrack flux;
  flux.flux = true;
  uint32_t cells = 0;
  for (uint32_t position = 0; position < bits.bitCount; ++position) {
    ++cells;
    if (!((bits.data[position / 8] >> (7 - position % 8)) & 1)) continue;
    flux.data.push_back(uint8_t(cells * kWozStandardBitTiming));  // at most 3 cells apart here
    cells = 0;
  }
  flux.bitCount = uint32_t(flux.data.size());
  return flux;
}

// A flux track written: the file written back at spin-down is valid, the quarter track shows a
// track of bits through TMAP holding the write and the rest of the track as it read, its FLUX
// entry gone (and with it the chunk, no flux track being left); the other track is as it was.
TEST_F(BitDrive, AWrittenFluxTrackGoesBackAsATrackOfBits) {
  WozImage image = TestWoz();
  image.tracks[1] = FluxOf(image.tracks[1]);
  image.tmap[2] = kWozNoTrack;
  image.flux[2] = 1;
  std::string path = WriteWoz("FLUX.WOZ", image);
  ASSERT_TRUE(DiskInsert(0, path.c_str(), false));
  Spin();
  Read(PhaseOn(1));  // quarter track 2: the flux track
  uint32_t turn = TurnCycles(TestWoz().tracks[1]) + 200;
  ASSERT_EQ(MarkAfterPrologue(turn), 0x97) << "the flux track reads as its bits";
  WriteMark();
  Read(kMotorOff);
  Pass(2 * kSpinDownCycles);
  DiskUpdate(2 * kSpinDownCycles);
  std::string file;
  ASSERT_TRUE(HostFileReadAll(path.c_str(), file));
  WozImage written;
  std::string message;
  ASSERT_TRUE(WozParse(file, written, message)) << message;
  EXPECT_EQ(written.flux[2], kWozNoTrack);
  EXPECT_EQ(written.tmap[2], 1);
  EXPECT_EQ(file.find("FLUX"), std::string::npos);
  const WozTrack* track = WozTrackAt(written, 2);
  ASSERT_NE(track, nullptr);
  EXPECT_FALSE(track->flux);
  std::vector<uint8_t> nibbles = DiskBitsToNibbles({track->data, track->bitCount}, 10000);
  EXPECT_TRUE(HoldsWrittenMark(nibbles));
  const std::vector<uint8_t> mark = {0xD5, 0xAA, 0x97};
  EXPECT_NE(std::search(nibbles.begin(), nibbles.end(), mark.begin(), mark.end()), nibbles.end());
  ASSERT_NE(WozTrackAt(written, 0), nullptr);
  EXPECT_TRUE(std::equal(image.tracks[0].data.begin(), image.tracks[0].data.end(), WozTrackAt(written, 0)->data.begin()));
}

TEST_F(BitDrive, AWriteProtectedWozImageIsNeverWritten) {
  WozImage image = TestWoz();
  image.info.writeProtected = true;
  std::string path = WriteWoz("LOCKED.WOZ", image);
  std::string before = WozWrite(image);
  ASSERT_TRUE(DiskInsert(0, path.c_str(), false));
  Spin();
  Read(kLatch);
  EXPECT_NE(Read(kReadMode) & 0x80, 0) << "the drive senses the protection";
  WriteMark();
  Read(kMotorOff);
  Pass(2 * kSpinDownCycles);
  DiskUpdate(2 * kSpinDownCycles);
  DiskEject(0);
  std::string file;
  ASSERT_TRUE(HostFileReadAll(path.c_str(), file));
  EXPECT_EQ(file, before);
}

}  // namespace

namespace {

// A state saved in the middle of a read brings the head, its bits and the weak bits' draws back:
// the same bytes come after it as after the save.
TEST_F(BitDrive, ASaveStateTakesTheHeadAndItsTrackAlong) {
  WozImage image = TestWoz();
  image.tmap[0] = 1;
  ASSERT_TRUE(DiskInsert(0, WriteWoz("WEAK.WOZ", image).c_str(), false));
  Spin();
  Read(PhaseOn(0));
  ReadBytes(5000);
  std::string state = DiskSaveState();
  uint64_t savedAt = Clock().totalCycles;
  std::vector<uint8_t> after = ReadBytes(TurnCycles(image.tracks[1]));
  Read(PhaseOff(0));
  Read(PhaseOn(1));  // the head elsewhere before the load
  ReadBytes(5000);
  Clock().totalCycles = savedAt;
  std::string message;
  ASSERT_TRUE(DiskLoadState(state, kDiskStateVersion, message, nullptr)) << message;
  EXPECT_EQ(ReadBytes(TurnCycles(image.tracks[1])), after);
}

// A section of version 2 (drives without a bit-level head) still loads; it is too short for 3.
TEST_F(BitDrive, ADiskSectionOfTheVersionBeforeStillLoads) {
  StateFieldWriter out;
  out.U8(0);
  for (int i = 0; i < 4; ++i) out.Bool(false);  // motor, write mode, latch, data accessed
  for (int drive = 0; drive < kDiskDriveCount; ++drive) {
    out.Bool(false);  // no disk
    for (int i = 0; i < 2; ++i) out.U32(0);  // half track, nibble position
    out.Bool(false);
    out.Bool(false);
    for (int i = 0; i < 2; ++i) out.U32(0);  // the counters
    out.Bool(false);
    for (int i = 0; i < 2; ++i) out.U32(0);  // no buffer, no changed tracks
  }
  std::string message;
  EXPECT_TRUE(DiskLoadState(out.Data(), 2, message, nullptr)) << message;
  EXPECT_FALSE(DiskLoadState(out.Data(), 3, message, nullptr));
}

// A section of version 4 carries, of a WOZ disk, only the tracks written since its file took
// them: loaded over the disk, they go in as before. Read as version 5 it does not hold what it
// should.
TEST_F(BitDrive, ADiskSectionOfVersion4PutsItsWrittenTracksOverTheFile) {
  std::string path = WriteWoz("TEST.WOZ", TestWoz());
  ASSERT_TRUE(DiskInsert(0, path.c_str(), false));
  const DiskDriveFile& file = CurrentMachine->diskFiles.drives[0];
  WozTrack written = BitsTrack(TrackNibbles(0xB7));  // track 0 with another mark
  StateFieldWriter out;
  out.U8(0);
  for (int i = 0; i < 4; ++i) out.Bool(false);  // motor, write mode, latch, data accessed
  for (int drive = 0; drive < kDiskDriveCount; ++drive) {
    out.Bool(drive == 0);
    if (drive == 0) {
      out.Text(file.path);
      out.U64(file.leftSize);
      out.U64(file.leftHash);
    }
    for (int i = 0; i < 2; ++i) out.U32(0);  // half track, nibble position
    out.Bool(false);
    out.Bool(false);
    for (int i = 0; i < 2; ++i) out.U32(0);  // the counters
    if (drive == 0) out.U64(Disk().drives[0].insertedHash);
    out.Bool(false);
    for (int i = 0; i < 2; ++i) out.U32(0);  // no buffer, no changed tracks
    // The head on quarter track 0 with no bits yet, at 4 µs a cell.
    for (uint32_t value : {0u, 0u, 0u, uint32_t(kWozStandardBitTiming), 1u, uint32_t(-1), 0u}) out.U32(value);
    for (int i = 0; i < 4; ++i) out.U8(0);
    out.Bool(false);
    out.U64(0);
    out.U32(drive == 0 ? 1 : 0);  // the tracks written since the file took them
    if (drive == 0) {
      out.U32(0);
      out.U32(written.bitCount);
      out.Bytes(written.data.data(), written.data.size());
    }
  }
  out.U8(0);  // the phases
  std::string message;
  EXPECT_FALSE(DiskLoadState(out.Data(), kDiskStateVersion, message, nullptr));
  ASSERT_TRUE(DiskLoadState(out.Data(), 4, message, nullptr)) << message;
  Spin();
  EXPECT_EQ(MarkAfterPrologue(TurnCycles(written) + 200), 0xB7);
}

}  // namespace

namespace {

constexpr uint32_t kShortTrackBits = 50'000;
constexpr uint32_t kLongTrackBits = 51'200;
constexpr uint32_t kWeakGapBits = 320;
constexpr int kDataNibbles = 343;

// A track built bit by bit: sync bytes of 10 bits, an address field, a data field and a gap
// of zero bits (weak bits), each mark's end noted where it falls.
class BitStream {
 public:
  void Bits(uint32_t value, int count) {  // at most 32
    for (int i = count - 1; i >= 0; --i) {
      if (bits_.size() * 8 <= count_) bits_.push_back(0);
      if ((value >> i) & 1) bits_[count_ / 8] |= uint8_t(0x80 >> (count_ % 8));
      ++count_;
    }
  }
  void Zeros(uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) Bits(0, 1);
  }
  void Nibble(uint8_t nibble) { Bits(nibble, 8); }
  void Sync(int count) {
    for (int i = 0; i < count; ++i) Bits(0xFF << 2, 10);
  }
  void SyncTo(uint32_t position) {
    while (count_ + 10 <= position) Sync(1);
    Bits(0xFFFF, int(position - count_));
  }
  void OddEven(uint8_t value) {
    Nibble(uint8_t((value >> 1) | 0xAA));
    Nibble(uint8_t(value | 0xAA));
  }
  // D5 AA `mark`, noting the bit after it.
  uint32_t Prologue(uint8_t mark) {
    for (uint8_t n : {uint8_t(0xD5), uint8_t(0xAA), mark}) Nibble(n);
    return count_;
  }
  void Epilogue() {
    for (uint8_t n : {uint8_t(0xDE), uint8_t(0xAA), uint8_t(0xEB)}) Nibble(n);
  }
  uint32_t Count() const { return count_; }
  WozTrack Track() const { return {bits_, count_, false}; }

 private:
  std::vector<uint8_t> bits_;
  uint32_t count_ = 0;
};

// Where a sector's marks end on a built track.
struct SectorMarks {
  uint32_t address = 0;  // the bit after D5 AA `addressMark`
  uint32_t data = 0;     // the bit after D5 AA AD
  uint32_t weak = 0;     // the first bit of the weak gap
};

constexpr int kSyncsBeforeData = 6;

// A track of `bitCount` bits: syncs to `start`, one sector with address mark `addressMark`, a gap
// of weak bits after its data field, syncs to the end.
WozTrack BuiltTrack(uint32_t bitCount, uint32_t start, uint8_t addressMark, SectorMarks& marks) {
  BitStream stream;
  stream.SyncTo(start);
  marks.address = stream.Prologue(addressMark);
  for (uint8_t value : {uint8_t(254), uint8_t(0), uint8_t(0), uint8_t(254)}) stream.OddEven(value);
  stream.Epilogue();
  stream.Sync(kSyncsBeforeData);
  marks.data = stream.Prologue(0xAD);
  for (int i = 0; i < kDataNibbles; ++i) stream.Nibble(0x96);
  stream.Epilogue();
  marks.weak = stream.Count();
  stream.Zeros(kWeakGapBits);
  stream.SyncTo(bitCount);
  return stream.Track();
}

// The bit cells that pass, polled at each, until D5 AA `mark` has come in; 0 when it did not
// within `limit` cells. A loader's way of timing the disk.
uint32_t CellsToMark(uint8_t mark, uint32_t limit) {
  uint8_t last = 0, window[3] = {};
  for (uint32_t cells = 1; cells <= limit; ++cells) {
    Pass(kCellCycles);
    uint8_t value = Read(kData);
    if ((value & 0x80) && value != last) {
      window[0] = window[1];
      window[1] = window[2];
      window[2] = value;
      if (window[0] == 0xD5 && window[1] == 0xAA && window[2] == mark) return cells;
    }
    last = value;
  }
  return 0;
}

// Track 0 (quarter track 0) of 50,000 bits with its sector half way round, track 1 (quarter
// track 2) of 51,200 with its sector further on.
struct LengthsDisk {
  WozImage image;
  SectorMarks shortMarks, longMarks;
};

LengthsDisk TwoLengthsWoz() {
  LengthsDisk disk;
  disk.image.tracks = {BuiltTrack(kShortTrackBits, 25'000, 0x96, disk.shortMarks),
                       BuiltTrack(kLongTrackBits, 30'000, 0x97, disk.longMarks)};
  disk.image.tmap[0] = 0;
  disk.image.tmap[2] = 1;
  return disk;
}

// The head keeps its angle when it steps between tracks of two lengths: the cells from a mark on
// one to the next mark on the other follow the ratio of the lengths, not the bit count.
TEST_F(BitDrive, TheHeadKeepsItsAngleBetweenTracksOf50000And51200Bits) {
  LengthsDisk disk = TwoLengthsWoz();
  ASSERT_TRUE(DiskInsert(0, WriteWoz("LENGTHS.WOZ", disk.image).c_str(), false));
  Spin();
  ASSERT_NE(CellsToMark(0x96, 2 * kShortTrackBits), 0u);
  Read(PhaseOn(1));  // to quarter track 2
  uint32_t cells = CellsToMark(0x97, 2 * kLongTrackBits);
  double sameAngle = double(disk.shortMarks.address) * kLongTrackBits / kShortTrackBits;
  double expected = double(disk.longMarks.address) - sameAngle;
  EXPECT_NEAR(double(cells), expected, 16.0) << "the same bit position would give "
                                              << disk.longMarks.address - disk.shortMarks.address;
}

// A protection-like loader: a turn of each track is its own number of bits, the cells between the
// address and data marks are those written (sync bytes of 10 bits count as 10), and the weak gap
// reads differently on two turns while the data field before it reads the same.
TEST_F(BitDrive, ALoaderCountsTheBitsBetweenMarksAndSeesTheWeakGapChange) {
  LengthsDisk disk = TwoLengthsWoz();
  ASSERT_TRUE(DiskInsert(0, WriteWoz("LENGTHS.WOZ", disk.image).c_str(), false));
  Spin();
  struct Case {
    uint8_t mark;
    uint32_t bitCount;
    const SectorMarks& marks;
  };
  for (const Case& c : {Case{0x96, kShortTrackBits, disk.shortMarks}, Case{0x97, kLongTrackBits, disk.longMarks}}) {
    if (c.mark == 0x97) Read(PhaseOn(1));
    ASSERT_NE(CellsToMark(c.mark, 2 * c.bitCount), 0u);
    EXPECT_EQ(CellsToMark(0xAD, c.bitCount), c.marks.data - c.marks.address) << "track of " << c.bitCount;
    uint32_t readCells = c.marks.weak - c.marks.data + kWeakGapBits;
    std::vector<std::vector<uint8_t>> turns;
    for (int turn = 0; turn < 2; ++turn) {
      uint32_t toAddress = CellsToMark(c.mark, c.bitCount);
      uint32_t toData = CellsToMark(0xAD, c.bitCount);
      if (turn > 0) {
        EXPECT_EQ(readCells + toAddress + toData, c.bitCount) << "one turn, mark to mark";
      }
      turns.push_back(ReadBytes(readCells * kCellCycles));  // the data mark still shows first
    }
    ASSERT_GE(turns[0].size(), size_t(kDataNibbles));
    EXPECT_EQ(turns[0][1], 0x96);
    EXPECT_TRUE(std::equal(turns[0].begin(), turns[0].begin() + 2, turns[1].begin()));
    EXPECT_NE(turns[0], turns[1]) << "the weak gap read the same twice on the track of " << c.bitCount;
  }
}

}  // namespace
