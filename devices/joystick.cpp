#include "devices/joystick.h"

#include "memory/io.h"

uint8_t JoystickIoReadButton(uint16_t, uint16_t, uint8_t, uint8_t) { return IoFloatingBus(0); }

uint8_t JoystickIoReadPaddle(uint16_t, uint16_t, uint8_t, uint8_t) { return IoFloatingBus(0); }

uint8_t JoystickIoTriggerPaddles(uint16_t, uint16_t, uint8_t write, uint8_t) { return write ? 0 : IoFloatingBus(0); }
