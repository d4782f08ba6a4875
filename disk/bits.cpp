#include "disk/bits.h"

#include <bit>
#include <cstdlib>

namespace {

constexpr uint8_t kSyncNibble = 0xFF;
constexpr uint8_t kFieldMark = 0xD5;    // the first of every address and data field's prologue
constexpr uint8_t kEpilogueEnd = 0xEB;  // the last of every field's epilogue
constexpr int kSyncZeros = 2;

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

// The read logic's state, in locals while the disk turns (the track's bytes would otherwise
// make the compiler reload the head's at every bit).
struct ReadLogic {
  uint8_t shift, holdCells, recentBits, dataRegister;
  uint32_t random;
};

// The bit the read amplifier gives for the track's `bit`: after more than three cells without a
// flux change it makes them up.
bool ReadBit(ReadLogic& logic, bool bit) {
  logic.recentBits = uint8_t(((logic.recentBits << 1) | (bit ? 1 : 0)) & kWeakWindow);
  if (logic.recentBits != 0) return bit;
  return NextRandom(logic.random) % 10 < kWeakOnesInTen;
}

// Written without branches on the bits: a reader's polls fall at every place in a byte, so the
// host could not foresee them.
void ShiftIn(ReadLogic& logic, bool bit) {
  uint8_t shifted = uint8_t((logic.shift << 1) | (bit ? 1 : 0));
  bool complete = shifted & 0x80;
  uint8_t hold = logic.holdCells;
  uint8_t held = complete ? kHoldCells : uint8_t(hold - (hold != 0));
  logic.dataRegister = complete || held == 0 ? shifted : logic.dataRegister;
  logic.shift = complete ? 0 : shifted;  // zeros after the byte shift nothing in until the next byte's first one
  logic.holdCells = held;
}

// True when the eight track bits of `byte`, after the four of `recentBits`, hold a cell with no
// flux change for four cells: the amplifier makes a bit up there.
bool MakesWeakBits(uint8_t recentBits, uint8_t byte) {
  uint32_t zeros = ~((uint32_t(recentBits) << 8) | byte) & 0xFFF;
  return (zeros & (zeros >> 1) & (zeros >> 2) & (zeros >> 3) & 0xFF) != 0;
}

// The eight cells of a whole track byte at once, as ShiftIn would take them a bit at a time; false
// (nothing done) when the amplifier makes bits up within them. A byte completes at most once in
// eight cells: at the cell where the shift register's top one reaches the top, or, from an empty
// register, at the last cell when the byte's first bit is a one.
bool ReadByte(ReadLogic& logic, uint8_t byte) {
  if (MakesWeakBits(logic.recentBits, byte)) return false;
  constexpr int kCells = 8;
  int completeAt = 0;  // the cell (1-8) at which a byte completes; 0: none
  uint8_t complete = 0;
  if (logic.shift != 0) {
    completeAt = std::countl_zero(logic.shift);  // of the 8 bits: cells until its top one is at the top
    complete = uint8_t((logic.shift << completeAt) | (byte >> (kCells - completeAt)));
    logic.shift = uint8_t(byte & ((1u << (kCells - completeAt)) - 1));
  } else if (byte & 0x80) {
    completeAt = kCells;
    complete = byte;
    logic.shift = 0;
  } else {
    logic.shift = byte;
  }
  int cellsAfter = kCells - completeAt;
  bool holding = completeAt != 0 && cellsAfter < kHoldCells;
  logic.dataRegister = holding ? complete : logic.shift;
  logic.holdCells = holding ? uint8_t(kHoldCells - cellsAfter) : 0;
  logic.recentBits = byte & kWeakWindow;
  return true;
}

ReadLogic LogicOf(const DiskBitHead& head) {
  return {head.shift, head.holdCells, head.recentBits, head.dataRegister, head.random};
}

void SetLogic(DiskBitHead& head, const ReadLogic& logic) {
  head.shift = logic.shift;
  head.holdCells = logic.holdCells;
  head.recentBits = logic.recentBits;
  head.dataRegister = logic.dataRegister;
  head.random = logic.random;
}

// The read logic's state but the generator's in a word, as a path holds it.
uint32_t Packed(const ReadLogic& logic) {
  return uint32_t(logic.dataRegister) | uint32_t(logic.shift) << 8 | uint32_t(logic.holdCells) << 16 |
         uint32_t(logic.recentBits) << 24;
}

ReadLogic Unpacked(uint32_t state, uint32_t random) {
  return {uint8_t(state >> 8), uint8_t(state >> 16), uint8_t(state >> 24), uint8_t(state), random};
}

// Along the path from `position`: the cells of `cells` it may jump over, 0 when the read logic
// (`state`) is not on it.
uint64_t PathJump(const DiskBitPath& path, uint32_t state, uint32_t position, uint64_t cells) {
  if (position + 1 >= path.cells.size()) return 0;
  const DiskBitPath::Cell& at = path.cells[position];
  return at.state == state ? std::min<uint64_t>(cells, at.clearAhead) : 0;
}

// The read logic off the path: a whole track byte at a time where it can, else a bit. The cells
// taken.
uint32_t ReadOffPath(ReadLogic& logic, const DiskBitTrack& track, uint32_t position, uint64_t cells) {
  bool wholeByte = cells >= 8 && position % 8 == 0 && position + 8 <= track.bitCount;
  if (wholeByte && ReadByte(logic, track.bits[position / 8])) return 8;
  ShiftIn(logic, ReadBit(logic, DiskBitAt(track, position)));
  return 1;
}

// A reader in step polling the data register: all `cells` along the path in one jump; false
// (nothing done) when the head is not on the path or a weak cell comes first.
bool JumpAlongPath(DiskBitHead& head, const DiskBitPath& path, uint64_t cells) {
  uint32_t position = head.bitPosition;
  if (PathJump(path, Packed(LogicOf(head)), position, cells) < cells) return false;
  position += uint32_t(cells);
  SetLogic(head, Unpacked(path.cells[position].state, head.random));
  head.bitPosition = position + 1 == path.cells.size() ? 0 : position;
  return true;
}

// The read logic takes `cells` bit cells from the head's position on: along the path where it is
// on it, else as ReadOffPath does. Kept out of DiskBitsTurn, so that the jump stays short.
[[gnu::noinline]] void ReadCells(DiskBitHead& head, const DiskBitTrack& track, uint64_t cells, const DiskBitPath* path) {
  uint32_t state = Packed(LogicOf(head));
  uint32_t random = head.random;
  uint32_t position = head.bitPosition;
  while (cells > 0) {
    uint64_t taken = path ? PathJump(*path, state, position, cells) : 0;
    if (taken > 0) {
      state = path->cells[position + taken].state;
    } else {
      ReadLogic logic = Unpacked(state, random);
      taken = ReadOffPath(logic, track, position, cells);
      state = Packed(logic);
      random = logic.random;
    }
    position += uint32_t(taken);
    cells -= taken;
    if (position >= track.bitCount) position = 0;
  }
  SetLogic(head, Unpacked(state, random));
  head.bitPosition = position;
}

// When writing, each cell takes the data register's top bit onto the track.
void WriteCells(DiskBitHead& head, DiskBitTrack& track, uint64_t cells) {
  for (; cells > 0; --cells) {
    DiskSetBitAt(track, head.bitPosition, head.dataRegister & 0x80);
    head.dataRegister = uint8_t(head.dataRegister << 1);
    if (++head.bitPosition >= track.bitCount) head.bitPosition = 0;
  }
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

DiskBitPath DiskBitsPathOf(const DiskBitTrack& track) {
  DiskBitPath path;
  path.cells.resize(size_t(track.bitCount) + 1);
  ReadLogic logic{0, 0, 0, 0, 0};
  for (int turn = 0; turn < 2; ++turn) {  // a turn to fall into step, then the turn kept
    for (uint32_t position = 0; position < track.bitCount; ++position) {
      path.cells[position].state = Packed(logic);
      ShiftIn(logic, ReadBit(logic, DiskBitAt(track, position)));  // a made-up bit is never jumped over
    }
  }
  path.cells[track.bitCount].state = Packed(logic);
  uint32_t clear = 0;  // a weak cell ends a jump: its bit is the generator's, not the path's
  for (uint32_t position = track.bitCount; position-- > 0;) {
    uint8_t recentBits = Unpacked(path.cells[position].state, 0).recentBits;
    bool weak = ((recentBits << 1 | DiskBitAt(track, position)) & kWeakWindow) == 0;
    clear = weak ? 0 : clear + 1;
    path.cells[position].clearAhead = clear;
  }
  return path;
}

void DiskBitsTurn(DiskBitHead& head, DiskBitTrack& track, uint64_t cycles, const DiskBitPath* path) {
  if (track.bitCount == 0 || head.bitTiming == 0) return;
  uint64_t time = uint64_t(head.cellTime) + cycles * kDiskUnitsPerCycle;
  // The usual timing's division is a shift: it runs at every access to the drive.
  uint64_t cells = head.bitTiming == kDiskBitTiming ? time / kDiskBitTiming : time / head.bitTiming;
  head.cellTime = uint32_t(time - cells * head.bitTiming);
  if (cells == 0) return;
  if (head.writing)
    WriteCells(head, track, cells);
  else if (!path || !JumpAlongPath(head, *path, cells))
    ReadCells(head, track, cells, path);
}
