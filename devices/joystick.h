// The joystick: paddles and buttons.
//
// Still minimal: no button is pressed and every paddle timer has run out.
#pragma once

#include <cstdint>

// $C061-$C063 read: a button (or Shift) in bit 7.
uint8_t JoystickIoReadButton(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C064-$C065 read: bit 7 set while the paddle's timer runs.
uint8_t JoystickIoReadPaddle(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C070 read or write: starts the paddle timers.
uint8_t JoystickIoTriggerPaddles(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
