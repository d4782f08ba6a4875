/*
 * Computes a CRC-32 one byte at a time from a 256-entry table built on the first call.
 */
#include "machine/crc32.h"

#include <array>

uint32_t Crc32(std::string_view bytes, uint32_t crc) {
  static const auto kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  // Undoes the inversion of the previous return, so a CRC passed back in continues the run.
  crc = ~crc;
  for (char byte : bytes) crc = kTable[(crc ^ uint8_t(byte)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
