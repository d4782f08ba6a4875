#include "video/benchmark.h"

#include <cstddef>

#include "cpu/cpu.h"
#include "memory/memory.h"

namespace {

constexpr uint16_t kProgramStart = 0x0300;
constexpr uint16_t kStackTop = 0x01FF;
constexpr uint8_t kOpJmp = 0x4C;
constexpr uint16_t kLineSize = 16;
constexpr uint16_t kLastLinePosition = 11;  // from this position on, a line ends with its JMP

// Each runs with its own opcode as operand; the last 11 take a further $00 (an address $00xx).
constexpr uint8_t kOpcodes[] = {
    0x06, 0x16, 0x24, 0x45, 0x48, 0x65, 0x68, 0x76, 0x84, 0x85, 0x86,  // zero page and 1-byte
    0x91, 0x94, 0xA4, 0xA5, 0xA6, 0xB1, 0xB4, 0xC0, 0xC4, 0xC5, 0xE6,  //
    0x19, 0x6D, 0x8D, 0x99, 0x9D, 0xAD, 0xB9, 0xBD, 0xDD, 0xED, 0xEE,  // absolute
};
constexpr size_t kOpcodeCount = sizeof kOpcodes;
constexpr size_t kFirstAbsolute = kOpcodeCount - 11;

void Put(uint16_t& at, uint8_t byte) { MemoryImage[at++] = byte; }

void PutJump(uint16_t& at, uint16_t target) {
  Put(at, kOpJmp);
  Put(at, uint8_t(target));
  Put(at, uint8_t(target >> 8));
}

}  // namespace

void CpuSetupBenchmark() {
  CpuRegisters.a = CpuRegisters.x = CpuRegisters.y = 0;
  CpuRegisters.pc = kProgramStart;
  CpuRegisters.sp = kStackTop;
  uint16_t at = kProgramStart;
  uint16_t line = kProgramStart;
  for (size_t i = 0; i < kOpcodeCount; ++i) {
    Put(at, kOpcodes[i]);
    Put(at, kOpcodes[i]);
    if (i >= kFirstAbsolute) Put(at, 0x00);
    bool last = i + 1 == kOpcodeCount;
    if (last || (at & (kLineSize - 1)) >= kLastLinePosition) {
      line = uint16_t(line + kLineSize);
      PutJump(at, last ? kProgramStart : line);
      at = line;
    }
  }
}
