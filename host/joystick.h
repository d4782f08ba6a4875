// The host's game controller: the first joystick the system reports, polled on demand.
//
// Both axes are reported as unsigned counts from the range's minimum to its maximum, and the
// buttons as a bit mask (bit n: button n pressed). There are no events: the machine reads the
// stick when it needs it.
#pragma once

#include <cstdint>

struct HostJoystickRange {
  uint32_t xMinimum, xMaximum;
  uint32_t yMinimum, yMaximum;
};

// Opens the joystick if it is not open yet and reports the range of its axes; false when no
// joystick is present.
bool HostJoystickOpen(HostJoystickRange* range);
// Reads the joystick's position and buttons now; false when it cannot be read (none present,
// or it was unplugged), and the outputs are then left alone.
bool HostJoystickRead(uint32_t* x, uint32_t* y, uint32_t* buttons);

// ---- Within the host layer ---------------------------------------------------------------

// The real joystick on SDL2, which the hosts' Host forms above reach when nothing else stands
// in for it. Its axes span 0-65535.
bool PosixJoystickOpen(HostJoystickRange* range);
bool PosixJoystickRead(uint32_t* x, uint32_t* y, uint32_t* buttons);
