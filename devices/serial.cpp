#include "devices/serial.h"

uint8_t SerialIoSwitches(uint16_t, uint16_t, uint8_t, uint8_t) { return 0; }

uint8_t SerialIoReadData(uint16_t, uint16_t, uint8_t, uint8_t) { return 0; }

uint8_t SerialIoWriteData(uint16_t, uint16_t, uint8_t, uint8_t) { return 0; }

uint8_t SerialIoStatus(uint16_t, uint16_t, uint8_t, uint8_t) { return 0; }

uint8_t SerialIoCommand(uint16_t, uint16_t, uint8_t, uint8_t) { return 0; }

uint8_t SerialIoControl(uint16_t, uint16_t, uint8_t, uint8_t) { return 0; }
