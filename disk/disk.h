// The Disk II controller in slot 6 ($C0E0-$C0EF).
//
// Still minimal: no drive holds a disk; the data register reads the idle bus.
#pragma once

#include <cstdint>

// Machine reset: stops the drives' motors.
void DiskReset();

// $C0E0-$C0E7: stepper phases off and on.
uint8_t DiskIoStepper(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0E8-$C0E9: motor off, on.
uint8_t DiskIoMotor(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0EA-$C0EB: drive 1, drive 2.
uint8_t DiskIoSelectDrive(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0EC: the data shift register; $C0ED: load the latch (write-protect sense).
uint8_t DiskIoData(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
uint8_t DiskIoLatch(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C0EE: read mode; $C0EF: write mode.
uint8_t DiskIoReadMode(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
uint8_t DiskIoWriteMode(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
