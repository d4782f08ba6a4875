#include "disk/disk.h"

#include "memory/io.h"

uint8_t DiskIoStepper(uint16_t, uint16_t, uint8_t write, uint8_t) { return write ? 0 : IoFloatingBus(0); }

uint8_t DiskIoMotor(uint16_t, uint16_t, uint8_t write, uint8_t) { return write ? 0 : IoFloatingBus(0); }

uint8_t DiskIoSelectDrive(uint16_t, uint16_t, uint8_t write, uint8_t) { return write ? 0 : IoFloatingBus(0); }

uint8_t DiskIoData(uint16_t, uint16_t, uint8_t write, uint8_t) { return write ? 0 : 0xFF; }  // an empty drive reads $FF

uint8_t DiskIoLatch(uint16_t, uint16_t, uint8_t write, uint8_t) { return write ? 0 : IoFloatingBus(0); }

uint8_t DiskIoReadMode(uint16_t, uint16_t, uint8_t write, uint8_t) { return write ? 0 : IoFloatingBus(0); }

uint8_t DiskIoWriteMode(uint16_t, uint16_t, uint8_t write, uint8_t) { return write ? 0 : IoFloatingBus(0); }

// No drive exists yet, so there is no motor to stop.
void DiskReset() {}
