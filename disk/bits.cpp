#include "disk/bits.h"

#include <cstdlib>

namespace {

constexpr uint8_t kSyncNibble = 0xFF;
constexpr uint8_t kFieldMark = 0xD5;    // the first of every address and data field's prologue
constexpr uint8_t kEpilogueEnd = 0xEB;  // the last of every field's epilogue
constexpr int kSyncZeros = 2;

// The controller's sequencer runs on the machine's own clock: a bit cell of the image's timing
// (in units of 125 ns) takes timing / 8 CPU cycles, 4 for the usual 4 µs.
constexpr uint32_t kUnitsPerCycle = 8;

constexpr int kMagnetSpacing = 2;   // quarter tracks between phase n and phase n + 1
constexpr int kMagnetCycle = 8;     // the four phases repeat every eight quarter tracks
constexpr uint8_t kWeakWindow = 0x0F;  // four bits without a flux change
constexpr uint32_t kWeakOnesInTen = 3;  // how often the amplifier's noise reads as a one
constexpr uint8_t kHoldCells = 2;

void AppendBits(DiskBitTrack& track, uint32_t value, int count) {
  for (int bit = count - 1; bit >= 0; --bit) {
    if (track.bitCount % 8 == 0) track.bits.push_back(0);
    if ((value >> bit) & 1) track.bits.back() |= uint8_t(0x80 >> (track.bitCount % 8));
    ++track.bitCount;
  }
}

uint32_t NextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// The bit the read amplifier gives for the track's `bit`: after more than three cells without a
// flux change it makes them up.
bool ReadBit(DiskBitHead& head, bool bit) {
  head.recentBits = uint8_t(((head.recentBits << 1) | (bit ? 1 : 0)) & kWeakWindow);
  if (head.recentBits != 0) return bit;
  return NextRandom(head.random) % 10 < kWeakOnesInTen;
}

void ShiftIn(DiskBitHead& head, bool bit) {
  head.shift = uint8_t((head.shift << 1) | (bit ? 1 : 0));
  if (head.shift & 0x80) {
    head.dataRegister = head.shift;
    head.shift = 0;  // zeros after the byte shift nothing in until the next byte's first one
    head.holdCells = kHoldCells;
  } else if (head.holdCells == 0 || --head.holdCells == 0) {
    head.dataRegister = head.shift;
  }
}

void PassCell(DiskBitHead& head, DiskBitTrack& track) {
  if (head.writing) {
    DiskSetBitAt(track, head.bitPosition, head.dataRegister & 0x80);
    head.dataRegister = uint8_t(head.dataRegister << 1);
  } else {
    ShiftIn(head, ReadBit(head, DiskBitAt(track, head.bitPosition)));
  }
  if (++head.bitPosition >= track.bitCount) head.bitPosition = 0;
}

// The nearest quarter track at which `phase`'s magnet sits, seen from `quarterTrack`.
int NearestMagnet(int quarterTrack, int phase) {
  int offset = (phase * kMagnetSpacing - quarterTrack) % kMagnetCycle;
  if (offset < 0) offset += kMagnetCycle;
  if (offset > kMagnetCycle / 2) offset -= kMagnetCycle;
  return quarterTrack + offset;
}

}  // namespace

DiskBitTrack DiskBitsFromNibbles(const uint8_t* nibbles, int count) {
  DiskBitTrack track;
  bool inGap = true;  // the track starts in a gap
  for (int i = 0; i < count; ++i) {
    uint8_t nibble = nibbles[i];
    if (nibble == kFieldMark) inGap = false;
    AppendBits(track, nibble, 8);
    if (inGap && nibble == kSyncNibble) AppendBits(track, 0, kSyncZeros);
    if (nibble == kEpilogueEnd) inGap = true;
  }
  return track;
}

std::vector<uint8_t> DiskBitsToNibbles(const DiskBitTrack& track, size_t limit) {
  std::vector<uint8_t> nibbles;
  uint8_t shift = 0;
  for (uint64_t passed = 0; passed < 2 * uint64_t(track.bitCount) && nibbles.size() < limit; ++passed) {
    shift = uint8_t((shift << 1) | (DiskBitAt(track, uint32_t(passed % track.bitCount)) ? 1 : 0));
    if (!(shift & 0x80)) continue;
    if (passed >= track.bitCount) nibbles.push_back(shift);
    shift = 0;
  }
  return nibbles;
}

bool DiskBitAt(const DiskBitTrack& track, uint32_t position) {
  if (position >= track.bitCount) return false;
  return (track.bits[position / 8] >> (7 - position % 8)) & 1;
}

void DiskSetBitAt(DiskBitTrack& track, uint32_t position, bool bit) {
  if (position >= track.bitCount) return;
  uint8_t mask = uint8_t(0x80 >> (position % 8));
  uint8_t& byte = track.bits[position / 8];
  byte = bit ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
}

int DiskBitsStep(int quarterTrack, uint8_t phases) {
  int sum = 0, count = 0;
  int pulls[4];
  for (int phase = 0; phase < 4; ++phase) {
    int magnet = NearestMagnet(quarterTrack, phase);
    // A magnet as far ahead as behind pulls the head neither way.
    if ((phases & (1 << phase)) && std::abs(magnet - quarterTrack) != kMagnetCycle / 2) pulls[count++] = magnet;
  }
  for (int i = 0; i < count; ++i) sum += pulls[i];
  // Two opposite magnets pull against each other; of three, the middle one wins.
  bool opposite = count == 2 && std::abs(pulls[0] - pulls[1]) == kMagnetCycle / 2;
  if (count == 0 || count == 4 || opposite) return quarterTrack;
  int target = sum / count;
  if (target < 0) return 0;
  return target >= kDiskQuarterTracks ? kDiskQuarterTracks - 1 : target;
}

uint32_t DiskBitsSameAngle(uint32_t position, uint32_t oldCount, uint32_t newCount) {
  if (oldCount == 0 || newCount == 0) return 0;
  uint32_t scaled = uint32_t(uint64_t(position) * newCount / oldCount);
  return scaled < newCount ? scaled : newCount - 1;
}

void DiskBitsTurn(DiskBitHead& head, DiskBitTrack& track, uint32_t cycles) {
  if (track.bitCount == 0 || head.bitTiming == 0) return;
  uint64_t time = uint64_t(head.cellTime) + uint64_t(cycles) * kUnitsPerCycle;
  for (; time >= head.bitTiming; time -= head.bitTiming) PassCell(head, track);
  head.cellTime = uint32_t(time);
}
