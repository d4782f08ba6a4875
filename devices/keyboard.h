// The keyboard: host keys become the machine's one-character latch at $C000.
//
// Still minimal: no host key reaches the latch yet, so it always reads as empty.
#pragma once

#include <cstdint>

// $C000-$C00F read: the latched character, bit 7 set while the strobe is up.
uint8_t KeyboardIoReadData(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C010 read or write, $C011-$C01F write: clears the strobe.
uint8_t KeyboardIoClearStrobe(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// The latched character without the strobe bit, for the status reads.
uint8_t KeyboardGetLastChar();
