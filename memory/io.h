// The I/O page $C000-$C0FF: every address is a soft switch or a device register.
//
// The CPU calls the handler of IoReadTable for every data read from $C0xx (immediate operands
// included) and that of IoWriteTable for every write that page $C0's write target (none) hands
// on. Both tables are indexed by the address's low byte and never change; $C090-$C0FF reach the
// card in the address's slot (cards/slots.h).
#pragma once

#include <cstdint>

// The idle bus's noise: an additive generator, each value the sum of those 3 and 31 before it,
// seeded the way the C library seeds rand() at process start, so the bus shows what it always did.
constexpr uint32_t kIoNoiseLag = 31;
struct IoNoise {
  uint32_t ring[kIoNoiseLag];  // the last kIoNoiseLag values
  uint32_t next;      // where the next value goes in the ring
};
IoNoise IoNoiseSeeded();

// The part of the machine that is the I/O page (machine/machine.h: Io()).
struct IoState {
  IoNoise noise = IoNoiseSeeded();
};

// pc: the address of the instruction after the accessing one; address: $C000-$C0FF;
// write: 0 read, 1 write; value: the byte written (0 on reads). Returns the byte read.
using IoHandler = uint8_t (*)(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);

extern const IoHandler IoReadTable[256];
extern const IoHandler IoWriteTable[256];

// The handler of every address that no device claims: what an idle slot's bus returns.
uint8_t IoReadUnclaimed(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);

// The bits a register does not drive, with bit 7 set when `highBit` is non-zero: noise, or in
// "Exact" the byte the video circuit fetches at the access's cycle.
uint8_t IoFloatingBus(int highBit);
// A read that nothing drives: IoFloatingBus(1), or in "Exact" the video circuit's byte whole.
uint8_t IoIdleBus();

// ---- For tests ---------------------------------------------------------------------------

// Starts the floating bus's noise over from the sequence a new machine has.
void IoResetState();
