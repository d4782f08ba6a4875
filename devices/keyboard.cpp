#include "devices/keyboard.h"

namespace {
uint8_t lastChar = 0;  // the latch; nothing sets it until host keys are wired in
bool strobe = false;
}  // namespace

uint8_t KeyboardIoReadData(uint16_t, uint16_t, uint8_t, uint8_t) { return uint8_t(lastChar | (strobe ? 0x80 : 0)); }

uint8_t KeyboardIoClearStrobe(uint16_t, uint16_t, uint8_t, uint8_t) {
  strobe = false;
  return lastChar;
}

uint8_t KeyboardGetLastChar() { return lastChar; }
