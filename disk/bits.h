// The disk at the level of its bits: tracks as bit streams (a WOZ image's, or made from the
// nibbles of the other formats), the head stepping on quarter tracks under the four stepper
// phases, and the controller's data register shifting bits in (and out, when writing) at each
// bit cell as the disk turns under the head.
//
//   DiskBitHead head;                                  // a plain struct: part of the machine
//   DiskBitTrack track = DiskBitsFromNibbles(nibbles, count);
//   DiskBitsTurn(head, track, cycles);                 // the disk turns for `cycles` CPU cycles
//   uint8_t value = head.dataRegister;                 // what a read of $C08C,X returns
//
// The read logic, modelled on the controller's documented behaviour: at each bit cell the shift
// register moves left and takes the bit read; once its top bit is set the byte is complete: the
// data register shows it for two bit cells (8 cycles: a read loop of 7 cycles sees it, one that
// takes the bytes one after another, 9 cycles or more, sees it once) while the shift register starts empty again, so that zeros after a byte are not shifted
// in until a one starts the next (the 10-bit sync bytes of the gaps bring a reader into step).
// With no flux change for more than three bit cells the read amplifier makes up bits: a run of
// zeros reads as random bits, from the head's own generator (seeded with the machine, saved with it).
// The sequencer runs on the machine's clock: a bit cell of the image's timing (in units of 125
// ns) lasts timing / 8 CPU cycles, 4 for the usual 4 µs, as the controller writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kDiskQuarterTracks = 160;
constexpr uint32_t kDiskBitTiming = 32;  // units of 125 ns a bit cell: 4 µs
// The controller's sequencer runs on the machine's own clock: a bit cell of the image's timing
// (in units of 125 ns) takes timing / 8 CPU cycles, 4 for the usual 4 µs.
constexpr uint32_t kDiskUnitsPerCycle = 8;

// One track's bits, the first in the top bit of the first byte.
struct DiskBitTrack {
  std::vector<uint8_t> bits;
  uint32_t bitCount = 0;
};

struct DiskBitHead {
  int quarterTrack = 0;          // 0-159
  uint32_t bitPosition = 0;      // under the head, on the current track
  uint32_t cellTime = 0;         // how far into the bit cell under way, in eighths of a cycle
  uint32_t bitTiming = kDiskBitTiming;  // of the image in the drive
  uint8_t dataRegister = 0;      // what the program reads (and, when writing, what goes out)
  uint8_t shift = 0;             // the bits of the byte coming in
  uint8_t holdCells = 0;         // how much longer the data register shows a complete byte
  uint8_t recentBits = 0;        // the last four bits read, for the weak bits
  bool writing = false;          // shifting the data register out instead of in
  uint32_t random = 0x2545F491;  // the weak bits' generator
};

// ---- Tracks ------------------------------------------------------------------------------

// The bits of a nibble track: 8 a nibble, and 10 for each $FF of a gap (two zeros after it), so
// that a reader falls into step as on a disk written by the controller.
DiskBitTrack DiskBitsFromNibbles(const uint8_t* nibbles, int count);
// The nibbles a reader finds in one turn of `track`, as the controller's read logic frames them
// (a turn first to fall into step): the way back from bits to a nibble image. At most `limit`.
std::vector<uint8_t> DiskBitsToNibbles(const DiskBitTrack& track, size_t limit);
// The bit at `position` (0 when the track is empty).
bool DiskBitAt(const DiskBitTrack& track, uint32_t position);
void DiskSetBitAt(DiskBitTrack& track, uint32_t position, bool bit);

// ---- The head ----------------------------------------------------------------------------

// Where the head goes from `quarterTrack` with the magnets of `phases` (bit n: phase n) on:
// each magnet sits every eight quarter tracks (phase n at 2n, 2n + 8, ...); the head moves to
// the nearest magnet that is on, half way between two adjacent ones, to the middle one of three,
// and stays where it is under none, all four or two opposite ones. A shortcut: the move is made at once, not over the
// milliseconds the arm takes.
int DiskBitsStep(int quarterTrack, uint8_t phases);
// The head's bit position on a track of `newCount` bits that was `position` of `oldCount`: the
// same angle of the disk.
uint32_t DiskBitsSameAngle(uint32_t position, uint32_t oldCount, uint32_t newCount);

// The states the read logic passes through on a turn of a track once it is in step with it (the
// data register, the shift register, the hold and the last four bits, at each bit position), and
// how many cells from each the path runs without a weak cell. Made once for a track and kept with
// it while its bits stay as they were, it lets DiskBitsTurn jump along the track wherever the
// head's read logic is on the path: the same result as cell by cell, at the cost of a lookup.
struct DiskBitPath {
  struct Cell {
    uint32_t state;
    uint32_t clearAhead;  // cells from here to the next weak cell or the track's end
  };
  std::vector<Cell> cells;  // bitCount + 1: the last is the state after the track's last cell
};
DiskBitPath DiskBitsPathOf(const DiskBitTrack& track);

// The disk turns under the head for `cycles` CPU cycles: each bit cell passing shifts a bit into
// the data register, or, when writing, the register's top bit onto the track. `path`, when
// given, is DiskBitsPathOf(track) for the track's bits as they are now.
void DiskBitsTurn(DiskBitHead& head, DiskBitTrack& track, uint64_t cycles, const DiskBitPath* path = nullptr);
