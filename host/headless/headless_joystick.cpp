// The headless host's joystick: the real one on SDL2, until a test scripts one in its place.
#include "host/headless/headless.h"
#include "host/headless/headless_parts.h"
#include "host/joystick.h"

namespace {

// One flag routes both calls: until HeadlessScriptJoystick sets it, opening and reading go to the
// Posix functions, and afterwards they answer from the scripted values until
// HeadlessResetJoystick.
constexpr uint32_t kScriptedAxisMaximum = 65535;  // what the real joystick reports

bool scripted = false;
bool scriptedPresent = false;
uint32_t scriptedX = 0;
uint32_t scriptedY = 0;
uint32_t scriptedButtons = 0;
HostJoystickRange scriptedRange = {0, kScriptedAxisMaximum, 0, kScriptedAxisMaximum};

}  // namespace

void HeadlessScriptJoystick(bool present, uint32_t x, uint32_t y, uint32_t buttons) {
  scripted = true;
  scriptedPresent = present;
  scriptedX = x;
  scriptedY = y;
  scriptedButtons = buttons;
}

// Sets the range without switching to the scripted joystick, so it shows only once
// HeadlessScriptJoystick has run too.
void HeadlessScriptJoystickRange(uint32_t xMinimum, uint32_t xMaximum, uint32_t yMinimum, uint32_t yMaximum) {
  scriptedRange = {xMinimum, xMaximum, yMinimum, yMaximum};
}

bool HostJoystickOpen(HostJoystickRange* range) {
  if (!scripted) return PosixJoystickOpen(range);
  // A joystick scripted as absent fails here, leaving `range` untouched, and does not fall back to
  // the real one.
  if (!scriptedPresent) return false;
  *range = scriptedRange;
  return true;
}

bool HostJoystickRead(uint32_t* x, uint32_t* y, uint32_t* buttons) {
  if (!scripted) return PosixJoystickRead(x, y, buttons);
  if (!scriptedPresent) return false;
  *x = scriptedX;
  *y = scriptedY;
  *buttons = scriptedButtons;
  return true;
}

void HeadlessResetJoystick() {
  scripted = false;
  scriptedPresent = false;
  scriptedX = scriptedY = 0;
  scriptedButtons = 0;
  scriptedRange = {0, kScriptedAxisMaximum, 0, kScriptedAxisMaximum};
}
