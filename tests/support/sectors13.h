// Tracks of 13 sectors built field by field, for tests that need one the encoder would not
// write: other gaps, other orders, damaged fields.
#pragma once

#include <cstdint>
#include <vector>

#include "disk/nibble.h"

namespace sectors13 {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kVolume = 254;

inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

inline void AppendSync(Bytes& out, int count) { out.insert(out.end(), size_t(count), 0xFF); }

inline void AppendFourAndFour(Bytes& out, uint8_t value) {
  out.push_back(uint8_t(value >> 1 | 0xAA));
  out.push_back(uint8_t(value | 0xAA));
}

// D5 AA B5, volume, track, sector and their checksum, DE AA EB.
inline Bytes AddressField(int track, int sector) {
  Bytes out = {0xD5, 0xAA, 0xB5};
  for (int value : {int(kVolume), track, sector, kVolume ^ track ^ sector}) AppendFourAndFour(out, uint8_t(value));
  Append(out, {0xDE, 0xAA, 0xEB});
  return out;
}

// D5 AA AD, the 411 bytes of `sector`'s 256, DE AA EB.
inline Bytes DataField(const Bytes& sector) {
  Bytes out = {0xD5, 0xAA, 0xAD};
  Bytes field(kDataFieldSize13);
  DiskEncodeSector13(sector.data(), field.data());
  Append(out, field);
  Append(out, {0xDE, 0xAA, 0xEB});
  return out;
}

}  // namespace sectors13
