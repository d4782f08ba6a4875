#include "devices/speaker.h"

#include "memory/io.h"

uint8_t SpeakerIoToggle(uint16_t, uint16_t, uint8_t write, uint8_t) { return write ? 0 : IoFloatingBus(0); }
