#include "disk/nibble.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "disk/image.h"

uint8_t DiskSectorOrders[3 * kSectorsPerTrack] = {
//  physical sector:
//  0    1    2    3    4    5    6    7    8    9    10   11   12   13   14   15
    0x0, 0x8, 0x1, 0x9, 0x2, 0xA, 0x3, 0xB, 0x4, 0xC, 0x5, 0xD, 0x6, 0xE, 0x7, 0xF,  // ORDER_PRODOS
    0x0, 0x7, 0xE, 0x6, 0xD, 0x5, 0xC, 0x4, 0xB, 0x3, 0xA, 0x2, 0x9, 0x1, 0x8, 0xF,  // ORDER_DOS
    0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0, 0x0,  // ORDER_IIE, per image
};

namespace {

constexpr int kOrderCount = 3;

// The disk byte of each 6-bit value.
constexpr uint8_t kWriteTable[64] = {
//  +0    +1    +2    +3    +4    +5    +6    +7
    0x96, 0x97, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F, 0xA6,  // $00
    0xA7, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB2, 0xB3,  // $08
    0xB4, 0xB5, 0xB6, 0xB7, 0xB9, 0xBA, 0xBB, 0xBC,  // $10
    0xBD, 0xBE, 0xBF, 0xCB, 0xCD, 0xCE, 0xCF, 0xD3,  // $18
    0xD6, 0xD7, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE,  // $20
    0xDF, 0xE5, 0xE6, 0xE7, 0xE9, 0xEA, 0xEB, 0xEC,  // $28
    0xED, 0xEE, 0xEF, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6,  // $30
    0xF7, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,  // $38
};

constexpr uint8_t kLowSevenBits = 0x7F;
constexpr uint8_t kSixBitMask = 0xFC;  // a 6-bit value travels in bits 2-7

// Indexed by (disk byte AND $7F): the 6-bit value × 4, 0 for bytes that are no code.
constexpr std::array<uint8_t, 128> BuildReadTable() {
  std::array<uint8_t, 128> table{};
  for (int value = 0; value < 64; ++value) table[kWriteTable[value] & kLowSevenBits] = uint8_t(value << 2);
  return table;
}
constexpr std::array<uint8_t, 128> kReadTable = BuildReadTable();

// ---- Track layout ------------------------------------------------------------------------

constexpr uint8_t kSync = 0xFF;
constexpr uint8_t kPrologueFirst = 0xD5;
constexpr uint8_t kPrologueSecond = 0xAA;
constexpr uint8_t kAddressMark = 0x96;
constexpr uint8_t kDataMark = 0xAD;
constexpr uint8_t kEpilogue[3] = {0xDE, 0xAA, 0xEB};
constexpr uint8_t kVolume = 254;
constexpr uint8_t kFourAndFourBits = 0xAA;

constexpr int kGap1 = 48;
constexpr int kGap2 = 6;
constexpr int kGap3 = 27;
constexpr int kPrologueSize = 3;

// ---- Decoding a track --------------------------------------------------------------------

constexpr int kFieldSearches = 33;  // 16 address fields, 16 data fields and one spare
constexpr int kFieldCopySize = 416;  // the longest data field, 411 bytes, and its epilogue
constexpr int kAddressSectorAt = 4;  // the sector number's two bytes in an address field
constexpr uint8_t kOddEvenBits = 0x55;
constexpr int kNoSector = -1;

constexpr int kAuxiliaryCount = 86;  // the two low bits of three data bytes in each value
constexpr int kValueCount = kAuxiliaryCount + kSectorSize;  // 342
constexpr int kThirdGroupLast = 83;  // the third group ends with byte 255

uint8_t* Slot(int slot) { return DiskWorkBuffer + slot * kSectorSize; }
uint8_t* Scratch() { return DiskWorkBuffer + kTrackDataSize; }

uint8_t SwapLowBits(uint8_t b) { return uint8_t((b & 1) << 1 | (b >> 1 & 1)); }

// Bits 0 and 1 of a decoded byte, from two bits of an auxiliary value.
uint8_t LowBitsFrom(uint8_t auxiliary, int shift) { return uint8_t((auxiliary >> (shift + 1) & 1) | (auxiliary >> shift & 1) << 1); }

uint8_t* Put(uint8_t* out, uint8_t value, int count) {
  std::memset(out, value, size_t(count));
  return out + count;
}

uint8_t* PutPrologue(uint8_t* out, uint8_t mark) {
  *out++ = kPrologueFirst;
  *out++ = kPrologueSecond;
  *out++ = mark;
  return out;
}

uint8_t* PutFourAndFour(uint8_t* out, uint8_t value) {
  *out++ = uint8_t(value >> 1 | kFourAndFourBits);
  *out++ = uint8_t(value | kFourAndFourBits);
  return out;
}

uint8_t* PutEpilogue(uint8_t* out) {
  std::memcpy(out, kEpilogue, sizeof kEpilogue);
  return out + sizeof kEpilogue;
}

// The address field of `sector` and the gap behind it, up to the data field's prologue.
uint8_t* PutAddressField(uint8_t* out, uint8_t mark, int track, int sector) {
  out = PutPrologue(out, mark);
  out = PutFourAndFour(out, kVolume);
  out = PutFourAndFour(out, uint8_t(track));
  out = PutFourAndFour(out, uint8_t(sector));
  out = PutFourAndFour(out, uint8_t(kVolume ^ track ^ sector));
  out = PutEpilogue(out);
  out = Put(out, kSync, kGap2);
  return PutPrologue(out, kDataMark);
}

uint8_t* PutSector(uint8_t* out, const uint8_t* order, int track, int sector) {
  out = PutAddressField(out, kAddressMark, track, sector);
  DiskEncodeSector(order[sector], out);
  out = PutEpilogue(out + kDataFieldSize);
  return Put(out, kSync, kGap3);
}

bool ValidOrder(int order) { return order >= 0 && order < kOrderCount; }

// Moves `position` just behind the next prologue and returns its third byte, or -1 when the
// first `count` bytes (wrapping) hold no D5.
int FindPrologue(const uint8_t* buffer, int count, int& position) {
  const void* found = std::memchr(buffer + position, kPrologueFirst, size_t(count - position));
  if (!found) found = std::memchr(buffer, kPrologueFirst, size_t(position));
  if (!found) return -1;
  int at = int(static_cast<const uint8_t*>(found) - buffer);
  int mark = buffer[(at + 2) % count];  // the middle byte is not compared
  position = (at + kPrologueSize) % count;
  return mark;
}

void CopyField(const uint8_t* buffer, int count, int position) {
  uint8_t* field = Scratch();
  for (int copied = 0; copied < kFieldCopySize;) {
    int run = std::min(kFieldCopySize - copied, count - position);
    std::memcpy(field + copied, buffer + position, size_t(run));
    copied += run;
    position = 0;
  }
}

int AddressSector(const uint8_t* field, int sectors) {
  int sector = (field[kAddressSectorAt] & kOddEvenBits) << 1 | (field[kAddressSectorAt + 1] & kOddEvenBits);
  return sector < sectors ? sector : kNoSector;  // no slot for it: its data field is ignored
}

// What tells one encoding's fields apart on a track, and how its data fields decode.
struct TrackCode {
  uint8_t addressMark;
  int sectors;          // address fields of sector 0 to sectors - 1 have a slot
  const uint8_t* slots;  // the slot of each sector
  void (*decode)(const uint8_t* field, uint8_t* destination);
};

// Checksums are ignored. A data field counts only after an address field with a sector number
// that has a slot: an orphan data field would otherwise overwrite another sector's slot.
uint16_t DecodeTrack(const uint8_t* buffer, int nibbleCount, const TrackCode& code) {
  std::memset(DiskWorkBuffer, 0, kTrackDataSize);
  if (nibbleCount <= 0) return 0;
  uint16_t decoded = 0;
  int position = 0;
  int sector = kNoSector;
  for (int search = 0; search < kFieldSearches; ++search) {
    int mark = FindPrologue(buffer, nibbleCount, position);
    if (mark < 0) break;
    CopyField(buffer, nibbleCount, position);
    if (mark == code.addressMark) {
      sector = AddressSector(Scratch(), code.sectors);
    } else if (mark == kDataMark) {
      if (sector != kNoSector) {
        int slot = code.slots[sector] & (kSectorsPerTrack - 1);
        code.decode(Scratch(), Slot(slot));
        decoded = uint16_t(decoded | 1u << slot);
      }
      sector = kNoSector;
    }
  }
  return decoded;
}

}  // namespace

void DiskEncodeSector(int slot, uint8_t* field) {
  const uint8_t* d = Slot(slot & (kSectorsPerTrack - 1));
  uint8_t v[kValueCount];
  for (int j = 0; j < kAuxiliaryCount; ++j) {
    int a = SwapLowBits(d[j] & 3) * 4 + SwapLowBits(d[j + kAuxiliaryCount] & 3) * 16;
    if (j <= kThirdGroupLast) a += SwapLowBits(d[j + 2 * kAuxiliaryCount] & 3) * 64;
    v[j] = uint8_t(a);
  }
  std::memcpy(v + kAuxiliaryCount, d, kSectorSize);

  uint8_t previous = 0;
  for (int k = 0; k < kValueCount; ++k) {
    field[k] = kWriteTable[(v[k] ^ previous) >> 2];
    previous = v[k];
  }
  field[kValueCount] = kWriteTable[previous >> 2];  // the checksum
}

void DiskDecodeSector(const uint8_t* field, uint8_t* destination) {
  uint8_t v[kValueCount];
  uint8_t previous = 0;
  for (int k = 0; k < kValueCount; ++k) {
    previous = uint8_t(kReadTable[field[k] & kLowSevenBits] ^ previous);
    v[k] = previous;
  }
  for (int j = 0; j < kAuxiliaryCount; ++j) {
    uint8_t a = v[j];
    destination[j] = uint8_t((v[kAuxiliaryCount + j] & kSixBitMask) | LowBitsFrom(a, 2));
    destination[j + kAuxiliaryCount] = uint8_t((v[2 * kAuxiliaryCount + j] & kSixBitMask) | LowBitsFrom(a, 4));
    if (j <= kThirdGroupLast)
      destination[j + 2 * kAuxiliaryCount] = uint8_t((v[3 * kAuxiliaryCount + j] & kSixBitMask) | LowBitsFrom(a, 6));
  }
}

int DiskNibblizeTrack(uint8_t* buffer, int order, int track) {
  if (!DiskWorkBuffer || !ValidOrder(order)) return 0;
  const uint8_t* slots = DiskSectorOrders + order * kSectorsPerTrack;
  uint8_t* out = Put(buffer, kSync, kGap1);
  for (int sector = 0; sector < kSectorsPerTrack; ++sector) out = PutSector(out, slots, track, sector);
  return int(out - buffer);
}

uint16_t DiskDenibblizeTrack(const uint8_t* buffer, int order, int nibbleCount) {
  if (!DiskWorkBuffer) return 0;
  if (!ValidOrder(order)) {
    std::memset(DiskWorkBuffer, 0, kTrackDataSize);
    return 0;
  }
  const TrackCode code = {kAddressMark, kSectorsPerTrack, DiskSectorOrders + order * kSectorsPerTrack, DiskDecodeSector};
  return DecodeTrack(buffer, nibbleCount, code);
}

// ---- The 5-and-3 encoding ----------------------------------------------------------------

namespace {

constexpr uint8_t kAddressMark13 = 0xB5;
constexpr size_t kFiveBitCodes = 32;

// A valid disk byte of this code has its top bit set and no two zero bits side by side (what
// the older controller's read logic needs); of the 34 such bytes, the marks' $AA and $D5 are
// left out. Value v is the v-th of the others in ascending order.
constexpr bool IsFiveAndThreeByte(int b) {
  int zeros = ~b & 0xFF;
  return (b & 0x80) && (zeros & zeros >> 1) == 0 && b != kPrologueSecond && b != kPrologueFirst;
}

constexpr std::array<uint8_t, kFiveBitCodes> BuildFiveAndThreeWriteTable() {
  std::array<uint8_t, kFiveBitCodes> table{};
  size_t value = 0;
  for (int b = 0x80; b <= 0xFF; ++b)
    if (IsFiveAndThreeByte(b) && value < table.size()) table[value++] = uint8_t(b);
  return table;
}
constexpr std::array<uint8_t, kFiveBitCodes> kFiveAndThreeWrite = BuildFiveAndThreeWriteTable();
static_assert(kFiveAndThreeWrite[0] == 0xAB && kFiveAndThreeWrite[kFiveBitCodes - 1] == 0xFF, "the codes run from $AB to $FF");

// Indexed by (disk byte AND $7F): the 5-bit value, 0 for bytes that are no code.
constexpr std::array<uint8_t, 128> BuildFiveAndThreeReadTable() {
  std::array<uint8_t, 128> table{};
  for (size_t value = 0; value < kFiveAndThreeWrite.size(); ++value)
    table[kFiveAndThreeWrite[value] & kLowSevenBits] = uint8_t(value);
  return table;
}
constexpr std::array<uint8_t, 128> kFiveAndThreeRead = BuildFiveAndThreeReadTable();

// The sector at each place around the track: each sector is ten places on from the one before,
// so that the writer has time between two sectors it takes one after the other.
constexpr uint8_t kSectorAtPlace13[kSectorsPerTrack13] = {0, 10, 7, 4, 1, 11, 8, 5, 2, 12, 9, 6, 3};
constexpr uint8_t kSlotOfSector13[kSectorsPerTrack13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// A sector's 256 bytes as 410 five-bit values: the top five bits of every byte (the primary
// values, one a byte) and their low three bits (the secondary values). Bytes 0-254 go in 51
// groups of five; group g's values sit at index i = 50 - g of each 51-value part: byte k of the
// group (k < 5) has its top bits at primary[51k + i]; bytes 0-2 have their low bits in the top
// three bits of secondary[51k + i], whose two low bits are bit 2 - k of bytes 3 and 4. Byte 255
// has its top bits at primary[255] and its low bits at secondary[153].
constexpr int kGroups = 51;
constexpr int kGroupBytes = 5;
constexpr int kSecondaryCount = 3 * kGroups + 1;              // 154
constexpr int kFiveBitCount = kSectorSize + kSecondaryCount;  // 410
constexpr int kLastByte = kSectorSize - 1;
constexpr uint8_t kThreeBits = 0x07;
constexpr int kTopBitsShift = 3;

void SplitFiveAndThree(const uint8_t* d, uint8_t* primary, uint8_t* secondary) {
  for (int g = 0; g < kGroups; ++g) {
    const uint8_t* b = d + g * kGroupBytes;
    int i = kGroups - 1 - g;
    for (int k = 0; k < kGroupBytes; ++k) primary[k * kGroups + i] = uint8_t(b[k] >> kTopBitsShift);
    for (int k = 0; k < 3; ++k) {
      int bit = 2 - k;
      secondary[k * kGroups + i] = uint8_t((b[k] & kThreeBits) << 2 | (b[3] >> bit & 1) << 1 | (b[4] >> bit & 1));
    }
  }
  primary[kLastByte] = uint8_t(d[kLastByte] >> kTopBitsShift);
  secondary[kSecondaryCount - 1] = uint8_t(d[kLastByte] & kThreeBits);
}

void JoinFiveAndThree(const uint8_t* primary, const uint8_t* secondary, uint8_t* d) {
  for (int g = 0; g < kGroups; ++g) {
    uint8_t* b = d + g * kGroupBytes;
    int i = kGroups - 1 - g;
    uint8_t low3 = 0, low4 = 0;
    for (int k = 0; k < 3; ++k) {
      uint8_t s = secondary[k * kGroups + i];
      b[k] = uint8_t(primary[k * kGroups + i] << kTopBitsShift | s >> 2);
      low3 = uint8_t(low3 << 1 | (s >> 1 & 1));
      low4 = uint8_t(low4 << 1 | (s & 1));
    }
    b[3] = uint8_t(primary[3 * kGroups + i] << kTopBitsShift | low3);
    b[4] = uint8_t(primary[4 * kGroups + i] << kTopBitsShift | low4);
  }
  d[kLastByte] = uint8_t(primary[kLastByte] << kTopBitsShift | (secondary[kSecondaryCount - 1] & kThreeBits));
}

// The values in the order they are written: the secondary ones from the last to the first, then
// the primary ones from the first.
void FiveBitValues(const uint8_t* d, uint8_t* values) {
  uint8_t secondary[kSecondaryCount];
  SplitFiveAndThree(d, values + kSecondaryCount, secondary);
  std::reverse_copy(secondary, secondary + kSecondaryCount, values);
}

uint8_t* PutSector13(uint8_t* out, int track, int sector) {
  out = PutAddressField(out, kAddressMark13, track, sector);
  DiskEncodeSector13(Slot(kSlotOfSector13[sector]), out);
  out = PutEpilogue(out + kDataFieldSize13);
  return Put(out, kSync, kGap3);
}

}  // namespace

void DiskEncodeSector13(const uint8_t* data, uint8_t* field) {
  uint8_t values[kFiveBitCount];
  FiveBitValues(data, values);
  uint8_t previous = 0;
  for (int k = 0; k < kFiveBitCount; ++k) {
    field[k] = kFiveAndThreeWrite[values[k] ^ previous];
    previous = values[k];
  }
  field[kFiveBitCount] = kFiveAndThreeWrite[previous];  // the checksum
}

void DiskDecodeSector13(const uint8_t* field, uint8_t* destination) {
  uint8_t values[kFiveBitCount];
  uint8_t previous = 0;
  for (int k = 0; k < kFiveBitCount; ++k) {
    previous = uint8_t(kFiveAndThreeRead[field[k] & kLowSevenBits] ^ previous);
    values[k] = previous;
  }
  uint8_t secondary[kSecondaryCount];
  std::reverse_copy(values, values + kSecondaryCount, secondary);
  JoinFiveAndThree(values + kSecondaryCount, secondary, destination);
}

int DiskNibblizeTrack13(uint8_t* buffer, int track) {
  if (!DiskWorkBuffer) return 0;
  uint8_t* out = Put(buffer, kSync, kGap1);
  for (uint8_t sector : kSectorAtPlace13) out = PutSector13(out, track, sector);
  return int(out - buffer);
}

uint16_t DiskDenibblizeTrack13(const uint8_t* buffer, int nibbleCount) {
  if (!DiskWorkBuffer) return 0;
  const TrackCode code = {kAddressMark13, kSectorsPerTrack13, kSlotOfSector13, DiskDecodeSector13};
  return DecodeTrack(buffer, nibbleCount, code);
}
