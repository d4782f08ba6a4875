// A loader of the tests' own, in 6502 bytes: it reads the 16 sectors of the track under the head
// of slot 6's drive 1 in the order it is given, each sector's 343 data-field nibbles as they come
// (no decoding between sectors, so that the next sector's address field is not missed), and
// leaves the motor on, as a loader going on to the next track would. Its speed is the disk's: in physical order about one turn after the first
// sector, in a 2:1 interleave about two.
//
//   TestPoke(kLoaderAddress, SectorLoader(SectorOrder(1)));
//   Cpu().registers.pc = kLoaderAddress;  ... run until Memory().image[kLoaderDone] != 0
//   the nibbles of physical sector s are at kLoaderBuffer + s * kLoaderSectorRoom
#pragma once

#include <array>
#include <cstdint>
#include <vector>

constexpr uint16_t kLoaderAddress = 0x0800;
constexpr uint16_t kLoaderOrder = 0x0B00;      // the 16 physical sectors in the order read
constexpr uint16_t kLoaderBuffer = 0x1000;
constexpr uint16_t kLoaderSectorRoom = 0x200;  // 343 nibbles a sector
constexpr uint8_t kLoaderPointer = 0xF0;       // and $F1
constexpr uint8_t kLoaderIndex = 0xF2;         // of the sector read next, in the order
constexpr uint8_t kLoaderScratch = 0xF3;
constexpr uint8_t kLoaderFound = 0xF4;         // the sectors whose address field was found
constexpr uint8_t kLoaderDone = 0xF5;          // 1 once all 16 are read

using LoaderOrder = std::array<uint8_t, 16>;

// Every `interleave`-th sector on each turn: 1 for 0, 1, 2 ..., 2 for 0, 2, ..., 14, 1, 3, ...
inline LoaderOrder SectorOrder(int interleave) {
  LoaderOrder order{};
  size_t next = 0;
  for (int start = 0; start < interleave; ++start)
    for (int sector = start; sector < 16; sector += interleave) order[next++] = uint8_t(sector);
  return order;
}

// The loader's code followed, at kLoaderOrder, by `order`: one block from kLoaderAddress.
inline std::vector<uint8_t> SectorLoader(const LoaderOrder& order) {
  constexpr uint8_t kBne = 0xD0, kBpl = 0x10;
  std::vector<uint8_t> code;
  auto here = [&code] { return uint16_t(kLoaderAddress + code.size()); };
  auto op = [&code](std::initializer_list<uint8_t> bytes) { code.insert(code.end(), bytes); };
  auto branch = [&](uint8_t opcode, uint16_t target) { op({opcode, uint8_t(target - (here() + 2))}); };
  auto poll = [&] {  // LDA $C08C,X / BPL: until a nibble comes
    uint16_t at = here();
    op({0xBD, 0x8C, 0xC0});
    branch(kBpl, at);
  };
  auto expect = [&](uint8_t nibble, uint16_t otherwise) {  // CMP #nibble / BNE otherwise
    op({0xC9, nibble});
    branch(kBne, otherwise);
  };
  op({0xA2, 0x60, 0xBD, 0x89, 0xC0, 0xBD, 0x8A, 0xC0, 0xBD, 0x8E, 0xC0});  // slot 6: motor on, drive 1, read
  op({0xA9, 0x00, 0x85, kLoaderIndex});
  uint16_t find = here();  // the address field of the next sector in the order
  for (uint8_t nibble : {0xD5, 0xAA, 0x96}) {
    poll();
    expect(nibble, find);
  }
  op({0xA0, 0x04});  // volume and track skipped
  uint16_t skip = here();
  poll();
  op({0x88});
  branch(kBne, skip);
  poll();
  op({0x38, 0x2A, 0x85, kLoaderScratch});  // SEC / ROL A / STA: the odd bits
  poll();
  op({0x25, kLoaderScratch, 0xA4, kLoaderIndex, 0xD9, uint8_t(kLoaderOrder), uint8_t(kLoaderOrder >> 8)});
  branch(kBne, find);  // another sector
  // The sector's room: ASL / ADC #>buffer / STA pointer+1, LDA #0 / STA pointer, INC found.
  op({0x0A, 0x69, uint8_t(kLoaderBuffer >> 8), 0x85, uint8_t(kLoaderPointer + 1), 0xA9, 0x00, 0x85, kLoaderPointer,
      0xE6, kLoaderFound});
  uint16_t data = here();
  for (uint8_t nibble : {0xD5, 0xAA, 0xAD}) {
    poll();
    expect(nibble, data);
  }
  op({0xA0, 0x00});
  uint16_t first = here();  // 256 nibbles: STA (pointer),Y / INY / BNE
  poll();
  op({0x91, kLoaderPointer, 0xC8});
  branch(kBne, first);
  op({0xE6, uint8_t(kLoaderPointer + 1)});
  uint16_t rest = here();  // and 87: CPY #87 / BNE
  poll();
  op({0x91, kLoaderPointer, 0xC8, 0xC0, 87});
  branch(kBne, rest);
  // INC index / LDA index / CMP #16 / BEQ over / JMP find
  op({0xE6, kLoaderIndex, 0xA5, kLoaderIndex, 0xC9, 16, 0xF0, 0x03, 0x4C, uint8_t(find), uint8_t(find >> 8)});
  op({0xE6, kLoaderDone});
  uint16_t halt = here();
  op({0x4C, uint8_t(halt), uint8_t(halt >> 8)});
  code.resize(kLoaderOrder - kLoaderAddress, 0);
  code.insert(code.end(), order.begin(), order.end());
  return code;
}
