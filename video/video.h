// Video: the display soft switches and status reads.
//
// Still minimal: the switches are accepted and not yet shown; status reads return the bus.
#pragma once

#include <cstdint>

// $C00C-$C00F write, $C050-$C053 and $C05E-$C05F, and forwarded $C000-$C001, $C054-$C057.
uint8_t VideoIoSwitch(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C019 read: vertical blank in bit 7.
uint8_t VideoIoReadVbl(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C01A-$C01B, $C01E-$C01F and $C07F read: display switch states in bit 7.
uint8_t VideoIoReadStatus(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
