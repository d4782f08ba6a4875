// Screens of every kind in the video memory of the main bank, for the pictures of the video suites.
#pragma once

#include <cstdint>

#include "machine/machine.h"

constexpr uint16_t kText = 0x0400;
constexpr uint16_t kHiRes = 0x2000;

inline uint16_t TextAddress(int column, int row) { return uint16_t((row & 7) * 128 + (row >> 3) * 40 + column); }

// The address of hi-res screen line y (0-191), column c, in page 1.
inline uint16_t HiResAddress(int y, int column) {
  return uint16_t(kHiRes + (y & 7) * 0x400 + ((y >> 3) & 7) * 0x80 + (y >> 6) * 0x28 + column);
}

inline void PokeText(int row, int column, const char* text, uint8_t highBits = 0x80) {
  for (int i = 0; text[i]; ++i) Memory().image[kText + TextAddress(column + i, row)] = uint8_t((text[i] & 0x7F) | highBits);
}

// Every character code, 40 to a row, then a line of words.
inline void FillCharacterCodes(uint8_t* text, int first) {
  for (int row = 0; row < 24; ++row)
    for (int column = 0; column < 40; ++column)
      text[kText + TextAddress(column, row)] = uint8_t(first + row * 40 + column);
}

inline void FillWords() {
  PokeText(18, 0, "THE QUICK BROWN FOX JUMPS OVER THE LAZY ");
  PokeText(19, 0, "DOG. the quick brown fox jumps over the ");
  PokeText(20, 0, "lazy dog! 0123456789 ()[]{}<>?/\\|@#$%^&*");
  PokeText(21, 0, "INVERSE TEXT", 0x00);
}

// Hi-res bands: violet, green, blue, orange, white, a diagonal, a dotted grid, and random bytes.
inline void FillHiResBands() {
  uint32_t seed = 1;
  for (int y = 0; y < 192; ++y) {
    for (int c = 0; c < 40; ++c) {
      uint8_t even = 0, odd = 0;
      switch (y / 24) {
        case 0: even = 0x55, odd = 0x2A; break;
        case 1: even = 0x2A, odd = 0x55; break;
        case 2: even = 0xD5, odd = 0xAA; break;
        case 3: even = 0xAA, odd = 0xD5; break;
        case 4: even = odd = 0x7F; break;
        case 5: {
          int dot = (y - 120) * 279 / 23;  // one lit dot per line, left to right
          even = odd = c == dot / 7 ? uint8_t(1 << (dot % 7)) : 0;
          break;
        }
        case 6: even = odd = (y % 4 == 0) ? 0x7F : 0x01; break;
        default: seed = seed * 1103515245u + 12345u, even = odd = uint8_t(seed >> 16); break;
      }
      Memory().image[HiResAddress(y, c)] = (c & 1) ? odd : even;
    }
  }
}
