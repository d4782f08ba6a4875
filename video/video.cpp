#include "video/video.h"

#include "memory/io.h"

uint8_t VideoIoSwitch(uint16_t, uint16_t, uint8_t write, uint8_t) { return write ? 0 : IoFloatingBus(0); }

uint8_t VideoIoReadVbl(uint16_t, uint16_t, uint8_t, uint8_t) { return IoFloatingBus(0); }

uint8_t VideoIoReadStatus(uint16_t, uint16_t, uint8_t, uint8_t) { return IoFloatingBus(0); }
