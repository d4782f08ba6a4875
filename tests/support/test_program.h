// A 6502 program of a test's own, assembled as bytes at kTestProgramOrigin, with the delays
// that time it to the cycle.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint16_t kTestProgramOrigin = 0x1000;  // below hi-res page 1; one page, so no branch crosses one

struct TestProgram {
  std::vector<uint8_t> bytes;

  uint16_t Here() const { return uint16_t(kTestProgramOrigin + bytes.size()); }
  TestProgram& Emit(const std::vector<uint8_t>& code) {
    bytes.insert(bytes.end(), code.begin(), code.end());
    return *this;
  }
  TestProgram& Absolute(uint8_t opcode, uint16_t address) {
    return Emit({opcode, uint8_t(address), uint8_t(address >> 8)});
  }
  // Code that spends exactly `cycles` (at least 2): loops of DEX/BNE, then NOPs and a BIT $00.
  TestProgram& Delay(uint32_t cycles) {
    constexpr uint32_t kLongestLoop = 5 * 255 + 1;
    while (cycles > kLongestLoop + 4) {
      Loop(255);
      cycles -= kLongestLoop;
    }
    uint32_t count = (cycles - 1) / 5;
    if (count > 0 && (cycles - 1) % 5 == 1) --count;  // one cycle left over cannot be spent
    if (count > 0) {
      Loop(uint8_t(count));
      cycles -= 5 * count + 1;
    }
    if (cycles % 2) {
      Emit({0x24, 0x00});  // BIT $00: 3 cycles
      cycles -= 3;
    }
    for (; cycles > 0; cycles -= 2) Emit({0xEA});
    return *this;
  }
  // LDX #count; DEX; BNE back: 5 × count + 1 cycles.
  void Loop(uint8_t count) { Emit({0xA2, count, 0xCA, 0xD0, 0xFD}); }
  TestProgram& End() { return Absolute(0x4C, Here()); }  // JMP to itself
};
