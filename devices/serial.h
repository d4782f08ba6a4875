// The serial card in slot 2 ($C0A1-$C0AB).
//
// Still minimal: no port is open; the registers read as an idle card with nothing received.
#pragma once

#include <cstdint>

// $C0A1-$C0A2 read: the card's DIP switches.
uint8_t SerialIoSwitches(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0A8: the data register, read and write.
uint8_t SerialIoReadData(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
uint8_t SerialIoWriteData(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0A9 status, $C0AA command, $C0AB control.
uint8_t SerialIoStatus(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
uint8_t SerialIoCommand(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
uint8_t SerialIoControl(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
