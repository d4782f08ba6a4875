// The disk at the level of its bits: a nibble track made into bits reads back through the data
// register as a program's read loop polls it, from any starting bit; weak bits read as noise that
// the head's generator makes again alike; the head keeps its angle between tracks of two lengths;
// the stepper moves the head on quarter tracks; bits written read back.
#include "disk/bits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kPollCycles = 7;  // LDA $C08C,X / BPL: a read every 7 cycles while waiting
constexpr uint32_t kTakeCycles = 9;  // from the read that took a byte to the next read

// A short track as the controller writes one: sync, an address field, sync, a data field.
std::vector<uint8_t> SomeNibbles() {
  std::vector<uint8_t> nibbles(16, 0xFF);
  for (uint8_t n : {0xD5, 0xAA, 0x96, 0xFF, 0xFE, 0xAA, 0xBB, 0xDE, 0xAA, 0xEB}) nibbles.push_back(n);
  nibbles.insert(nibbles.end(), 8, 0xFF);
  for (uint8_t n : {0xD5, 0xAA, 0xAD, 0x96, 0x97, 0x9A, 0xFF, 0xFF, 0xE5, 0xF2, 0xDE, 0xAA, 0xEB}) nibbles.push_back(n);
  nibbles.insert(nibbles.end(), 6, 0xFF);
  return nibbles;
}

// Reads `count` bytes as a program's loop does: polls until the top bit is set, takes the byte.
std::vector<uint8_t> ReadBytes(DiskBitHead& head, DiskBitTrack& track, size_t count) {
  std::vector<uint8_t> read;
  for (uint32_t polls = 0; read.size() < count && polls < 100000; ++polls) {
    DiskBitsTurn(head, track, kPollCycles);
    if (!(head.dataRegister & 0x80)) continue;
    read.push_back(head.dataRegister);
    DiskBitsTurn(head, track, kTakeCycles - kPollCycles);
  }
  return read;
}

// The nibbles from the first address mark on, as many as `nibbles` has from its first $D5.
std::vector<uint8_t> FromMark(const std::vector<uint8_t>& bytes, size_t count) {
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == 0xD5 && i + count <= bytes.size()) return {bytes.begin() + long(i), bytes.begin() + long(i + count)};
  return {};
}

TEST(DiskBits, ANibbleTrackReadsBackFromAnyStartingBit) {
  std::vector<uint8_t> nibbles = SomeNibbles();
  DiskBitTrack track = DiskBitsFromNibbles(nibbles.data(), int(nibbles.size()));
  EXPECT_EQ(track.bitCount, nibbles.size() * 8 + 2 * (16 + 8 + 6)) << "ten bits for each $FF of the gaps only";
  std::vector<uint8_t> fields(nibbles.begin() + 16, nibbles.end() - 6);  // both fields and the gap between
  for (uint32_t start = 0; start < 17; ++start) {
    SCOPED_TRACE(start);
    DiskBitHead head;
    head.bitPosition = start * 7;  // in the middle of the sync, out of step
    std::vector<uint8_t> read = ReadBytes(head, track, nibbles.size() * 2);
    EXPECT_EQ(FromMark(read, fields.size()), fields);
  }
}

// Nibbles without gaps: the $FF inside a field keeps its 8 bits, and every byte is taken once.
TEST(DiskBits, EveryByteIsTakenOnceByALoopThatTakesThemInTurn) {
  std::vector<uint8_t> nibbles = {0xD5, 0xAA, 0xAD, 0xFF, 0xFF, 0x96, 0xFF};
  DiskBitTrack track = DiskBitsFromNibbles(nibbles.data(), int(nibbles.size()));
  EXPECT_EQ(track.bitCount, 7u * 8) << "a field's $FF is data, not sync";
  DiskBitHead head;
  std::vector<uint8_t> read = ReadBytes(head, track, 14);
  std::vector<uint8_t> twice = nibbles;
  twice.insert(twice.end(), nibbles.begin(), nibbles.end());
  EXPECT_EQ(read, twice);
}

// A stretch without flux changes reads as noise: not zeros, different on every turn, and the same
// again for a head whose generator starts alike.
TEST(DiskBits, WeakBitsReadAsNoiseThatTheGeneratorMakesAlike) {
  DiskBitTrack track;
  track.bitCount = 4000;
  track.bits.assign(500, 0);
  DiskBitHead first, second;
  std::vector<uint8_t> one = ReadBytes(first, track, 200), two = ReadBytes(first, track, 200);
  EXPECT_EQ(one.size(), 200u) << "the noise makes bytes";
  EXPECT_NE(one, two) << "each turn reads other noise";
  EXPECT_EQ(ReadBytes(second, track, 200), one) << "the same generator, the same noise";
  DiskBitTrack dense = track;
  dense.bits.assign(500, 0x88);  // a one every four cells: no weak bits
  DiskBitHead a, b;
  b.random = 12345;
  EXPECT_EQ(ReadBytes(a, dense, 50), ReadBytes(b, dense, 50));
}

bool SameHead(const DiskBitHead& a, const DiskBitHead& b) {
  return a.bitPosition == b.bitPosition && a.cellTime == b.cellTime && a.dataRegister == b.dataRegister &&
         a.shift == b.shift && a.holdCells == b.holdCells && a.recentBits == b.recentBits && a.random == b.random;
}

// The turn takes shortcuts (a whole track byte at a time, jumps along the track's path): a head
// turned by them is, after every turn, the head turned a cycle at a time, on a track with gaps out
// of step, a weak stretch and a length that is no whole number of bytes, from any starting bit.
TEST(DiskBits, ShortcutsOfTheTurnReadAsTheTurnCellByCell) {
  std::vector<uint8_t> nibbles = SomeNibbles();
  DiskBitTrack track = DiskBitsFromNibbles(nibbles.data(), int(nibbles.size()));
  for (uint32_t zero = 0; zero < 13; ++zero) DiskSetBitAt(track, 40 + zero, false);  // weak stretches in the gaps
  for (uint32_t zero = 0; zero < 45; ++zero) DiskSetBitAt(track, 270 + zero, false);
  track.bits[25] = 0xF0;  // a byte whose last cell alone is weak, then one whose first alone is
  track.bits[26] = 0xF8;
  track.bits[27] = 0x7F;
  for (uint32_t extra : {1u, 0u, 1u}) {  // three bits more: the track ends inside a byte
    if (track.bitCount % 8 == 0) track.bits.push_back(0);
    ++track.bitCount;
    DiskSetBitAt(track, track.bitCount - 1, extra != 0);
  }
  const DiskBitPath path = DiskBitsPathOf(track);
  for (uint32_t start : {0u, 5u, 41u, 123u}) {
    SCOPED_TRACE(start);
    DiskBitHead stepped, byBytes, alongPath;
    stepped.bitPosition = byBytes.bitPosition = alongPath.bitPosition = start;
    uint32_t draw = start + 1;
    for (int round = 0; round < 3000; ++round) {
      draw = draw * 1103515245 + 12345;
      // Mostly a poll's few cycles, now and then the wait of a loader busy elsewhere.
      uint32_t cycles = round % 97 == 0 ? 5000 + draw % 3000 : 1 + (draw >> 16) % 48;
      for (uint32_t cycle = 0; cycle < cycles; ++cycle) DiskBitsTurn(stepped, track, 1);
      DiskBitsTurn(byBytes, track, cycles);
      DiskBitsTurn(alongPath, track, cycles, &path);
      ASSERT_TRUE(SameHead(byBytes, stepped)) << "round " << round << ", a turn of " << cycles;
      ASSERT_TRUE(SameHead(alongPath, stepped)) << "round " << round << ", a turn of " << cycles;
    }
  }
}

TEST(DiskBits, TheHeadKeepsItsAngleOnATrackOfAnotherLength) {
  struct Case {
    uint32_t position, oldCount, newCount, expected;
  };
  const Case cases[] = {
      {0, 50000, 51200, 0},       {25000, 50000, 51200, 25600}, {49999, 50000, 51200, 51198},
      {51199, 51200, 50000, 49999}, {100, 0, 51200, 0},         {100, 50000, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DiskBitsSameAngle(c.position, c.oldCount, c.newCount), c.expected) << c.position << " of " << c.oldCount;
}

TEST(DiskBits, TheStepperMovesTheHeadOnQuarterTracks) {
  struct Case {
    int from;
    uint8_t phases;
    int to;
  };
  const Case cases[] = {
      {0, 0x1, 0},      // phase 0 holds track 0
      {0, 0x2, 2},      // phase 1 pulls to half track 1
      {0, 0x3, 1},      // phases 0 and 1 together: the quarter track between
      {2, 0x4, 4},      // phase 2 from half track 1 to track 1
      {6, 0x1, 8},      // phase 0's nearest magnet is ahead, at track 2
      {4, 0x1, 4},      // phase 0 as far behind as ahead: no move
      {0, 0x8, 0},      // phase 3 pulls below track 0: the stop
      {8, 0x8, 6},      // phase 3 from track 2 back half a track
      {6, 0x4, 4},      // phase 2's nearest magnet is behind
      {8, 0x5, 8},      // opposite magnets: no move
      {9, 0x7, 10},     // three: the middle one, phase 1 at 10
      {8, 0xF, 8},      // all four: no move
      {8, 0x0, 8},      // none
      {158, 0x1, 159},  // phase 0 at 160, past the last quarter track: the stop
  };
  for (const Case& c : cases)
    EXPECT_EQ(DiskBitsStep(c.from, c.phases), c.to) << "from " << c.from << " with phases " << int(c.phases);
}

// The controller shifts the data register out a bit a cell: bytes loaded every 32 cycles (as a
// write loop does) go onto the track and read back.
TEST(DiskBits, WrittenBytesReadBack) {
  DiskBitTrack track;
  track.bitCount = 8 * 40;
  track.bits.assign(40, 0);
  DiskBitHead head;
  head.writing = true;
  const std::vector<uint8_t> bytes = {0xFF, 0xD5, 0xAA, 0x96, 0xEB, 0xFF, 0xFF, 0xFF};
  for (uint8_t byte : bytes) {
    head.dataRegister = byte;
    DiskBitsTurn(head, track, 32);
  }
  EXPECT_EQ(head.bitPosition, 64u);
  head.writing = false;
  head.bitPosition = 0;
  std::vector<uint8_t> read = ReadBytes(head, track, bytes.size());
  EXPECT_EQ(read, bytes);
}

}  // namespace
