#include "devices/joystick.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "host/host.h"
#include "host/joystick.h"
#include "host/keys.h"
#include "machine/input.h"
#include "machine/machine.h"
#include "memory/io.h"
#include "memory/memory.h"

uint32_t JoystickType = JOYSTICK_PC;

namespace {

constexpr int32_t kCentre = kJoystickCentre;
constexpr int32_t kEdge = 255;
constexpr uint32_t kDecayBudget = kJoystickDecayBudget;
constexpr uint32_t kButtonLatch = 5000;   // updates for which a short press stays visible
constexpr uint32_t kPollInterval = 10;    // milliseconds between two reads of the host's joystick
constexpr uint32_t kAxisShiftStart = 8;
constexpr uint32_t kAxisSpan = 256;       // the widest axis range after the shift
constexpr size_t kButtons = kJoystickButtons;
constexpr size_t kMouseButtons = kJoystickMouseButtons;
constexpr size_t kShiftButton = 2;  // reads pressed while no Shift key is down

// BPL +4; INY; BNE back to the read; DEY: the firmware's paddle loop, after its read.
constexpr std::array<uint8_t, 6> kFirmwareLoop = {0x10, 0x04, 0xC8, 0xD0, 0xF8, 0x88};

// ---- Keys --------------------------------------------------------------------------------

constexpr int kDirectionKeys = 9;  // flags 0-8 move the stick
constexpr int kKeyButton0 = 9;
constexpr int kKeyButton1 = 10;
constexpr int kKeyFlags = int(kJoystickKeyFlags);
constexpr int kNoFlag = -1;

struct KeypadKey {
  int numLockOn;   // the key code with Num Lock on
  int numLockOff;  // and with it off
  int32_t x, y;    // where a direction key puts the stick
};

// Indexed by key flag.
// clang-format off
constexpr KeypadKey kKeypad[kKeyFlags] = {
//   Num Lock on  Num Lock off  x        y          flag
    {VK_NUMPAD1,  VK_END,       0,       kEdge},    // 0
    {VK_NUMPAD2,  VK_DOWN,      kCentre, kEdge},    // 1
    {VK_NUMPAD3,  VK_NEXT,      kEdge,   kEdge},    // 2
    {VK_NUMPAD4,  VK_LEFT,      0,       kCentre},  // 3
    {VK_NUMPAD5,  VK_CLEAR,     kCentre, kCentre},  // 4
    {VK_NUMPAD6,  VK_RIGHT,     kEdge,   kCentre},  // 5
    {VK_NUMPAD7,  VK_HOME,      0,       0},        // 6
    {VK_NUMPAD8,  VK_UP,        kCentre, 0},        // 7
    {VK_NUMPAD9,  VK_PRIOR,     kEdge,   0},        // 8
    {VK_NUMPAD0,  VK_INSERT,    0,       0},        // 9: button 0
    {VK_DECIMAL,  VK_DELETE,    0,       0},        // 10: button 1
};
// clang-format on

// ---- State -------------------------------------------------------------------------------

// The host's side, not the machine: when its joystick was last read, and its calibration.
uint32_t lastPollTime = 0;
uint32_t xMinimum = 0;
uint32_t yMinimum = 0;
uint32_t xShift = kAxisShiftStart;
uint32_t yShift = kAxisShiftStart;

bool IsKeypadSource() { return JoystickType == JOYSTICK_KEYBOARD || JoystickType == JOYSTICK_KEYBOARD_CENTERING; }

// ---- The host's joystick -----------------------------------------------------------------

// The smallest right shift that brings the range to at most kAxisSpan.
uint32_t AxisShift(uint32_t minimum, uint32_t maximum) {
  uint32_t shift = 0;
  while (((maximum - minimum) >> shift) > kAxisSpan) ++shift;
  return shift;
}

bool Calibrate() {
  HostJoystickRange range;
  if (!HostJoystickOpen(&range)) return false;
  xMinimum = range.xMinimum;
  yMinimum = range.yMinimum;
  xShift = AxisShift(range.xMinimum, range.xMaximum);
  yShift = AxisShift(range.yMinimum, range.yMaximum);
  return true;
}

// Held buttons are read at every call so that their release is seen at once.
void PollPc() {
  JoystickState& s = Joystick();
  uint32_t now = HostGetTickCount();
  if (now - lastPollTime < kPollInterval && !s.pcButtons[0] && !s.pcButtons[1]) return;
  lastPollTime = now;
  uint32_t x, y, buttons;
  if (!HostJoystickRead(&x, &y, &buttons)) return;
  for (size_t i = 0; i < s.pcButtons.size(); ++i) {
    bool pressed = (buttons >> i) & 1;
    if (pressed != s.pcButtons[i]) InputButton(int(i), pressed);
  }
  InputPaddles(int32_t((x - xMinimum) >> xShift), int32_t((y - yMinimum) >> yShift));
}

// ---- Paddles -----------------------------------------------------------------------------

// A position left of or above the edge counts as the edge.
uint32_t TimerStart(int32_t position) { return uint32_t(std::max(position, 0)); }

void LowerTimers(uint32_t steps) {
  for (uint32_t& timer : Joystick().paddleTimers) timer -= std::min(timer, steps);
}

bool IsFirmwareLoop(uint16_t pc) {
  for (size_t i = 0; i < kFirmwareLoop.size(); ++i) {
    if (Memory().image[uint16_t(pc + i)] != kFirmwareLoop[i]) return false;
  }
  return true;
}

// ---- Keys --------------------------------------------------------------------------------

int KeyFlag(int keyCode) {
  for (int flag = 0; flag < kKeyFlags; ++flag) {
    if (kKeypad[flag].numLockOn == keyCode || kKeypad[flag].numLockOff == keyCode) return flag;
  }
  return kNoFlag;
}

// The stick at the average of the held direction keys; with none held it returns to the centre
// or stays.
void MoveStickToKeys(bool centering) {
  JoystickState& s = Joystick();
  int32_t sumX = 0, sumY = 0, held = 0;
  for (int flag = 0; flag < kDirectionKeys; ++flag) {
    if (!s.keys[flag]) continue;
    sumX += kKeypad[flag].x;
    sumY += kKeypad[flag].y;
    ++held;
  }
  if (held > 0) {
    s.stickX = sumX / held;
    s.stickY = sumY / held;
  } else if (centering) {
    s.stickX = kCentre;
    s.stickY = kCentre;
  }
}

// A key-up or an auto-repeat leaves the stick alone unless it returns to the centre.
void MoveStickAfterKey(bool down, bool repeat) {
  bool centering = JoystickType == JOYSTICK_KEYBOARD_CENTERING;
  if (!centering && (!down || repeat)) return;
  MoveStickToKeys(centering);
}

// ---- Buttons -----------------------------------------------------------------------------

bool IsButtonPressed(size_t button) {
  JoystickState& s = Joystick();
  bool pressed = s.buttonLatches[button] > 0 || s.pcButtons[button];
  if (button == kShiftButton) return pressed || !InputIsKeyHeld(VK_SHIFT);
  return pressed || s.mouseButtons[button] || s.keys[kKeyButton0 + button];
}

// The separate cursor block (extended) stays with the keyboard.
bool TakesKey(int keyCode, bool extended) {
  return keyCode == VK_MENU || (IsKeypadSource() && !extended && KeyFlag(keyCode) != kNoFlag);
}

}  // namespace

void JoystickInitialize() {
  if (JoystickType == JOYSTICK_PC && !Calibrate()) JoystickType = JOYSTICK_KEYBOARD_CENTERING;
}

bool JoystickSetType(uint32_t type) {
  HostJoystickRange range;
  if (type == JOYSTICK_PC && !HostJoystickOpen(&range)) return false;
  JoystickType = type;
  if (type == JOYSTICK_PC && !Calibrate()) JoystickType = JOYSTICK_KEYBOARD_CENTERING;
  JoystickResetKeys();
  return true;
}

bool JoystickProcessKey(int keyCode, bool extended, bool down, bool repeat) {
  if (!TakesKey(keyCode, extended)) return false;
  InputJoystickKey(keyCode, extended, down, repeat);
  return true;
}

void JoystickApplyKey(int keyCode, bool extended, bool down, bool repeat) {
  JoystickState& s = Joystick();
  if (keyCode == VK_MENU) {
    s.keys[extended ? kKeyButton1 : kKeyButton0] = down;  // right Alt is the extended one
  } else {
    int flag = KeyFlag(keyCode);
    if (flag == kNoFlag) return;
    s.keys[flag] = down;
    if (flag >= kKeyButton0) {
      if (down) s.buttonLatches[flag - kKeyButton0] = kButtonLatch;
      return;
    }
  }
  MoveStickAfterKey(down, repeat);
}

void JoystickResetKeys() { Joystick().keys.fill(false); }

void JoystickSetMouseButton(int button, bool down) {
  if (button >= 0 && size_t(button) < kMouseButtons) InputMouseButton(button, down);
}

void JoystickSetMousePosition(int x, int width, int y, int height) {
  if (width <= 0 || height <= 0) return;
  InputPaddles(x * kEdge / width, y * kEdge / height);
}

bool JoystickIsMouseMode() { return JoystickType == JOYSTICK_MOUSE; }

void JoystickPollHost() {
  if (JoystickType == JOYSTICK_PC) PollPc();
}

void JoystickSetPaddles(int32_t x, int32_t y) {
  Joystick().stickX = x;
  Joystick().stickY = y;
}

void JoystickApplyMouseButton(int button, bool down) {
  if (button >= 0 && size_t(button) < kMouseButtons) Joystick().mouseButtons[button] = down;
}

void JoystickSetHostButton(int button, bool pressed) {
  if (button < 0 || size_t(button) >= kButtons) return;
  JoystickState& s = Joystick();
  if (pressed && !s.pcButtons[button]) s.buttonLatches[button] = kButtonLatch;
  s.pcButtons[button] = pressed;
}

void JoystickUpdate(uint32_t) {
  JoystickState& s = Joystick();
  if (s.justTriggered) {
    s.justTriggered = false;
  } else {
    LowerTimers(s.decayBudget);
  }
  s.decayBudget = kDecayBudget;
  for (uint32_t& latch : s.buttonLatches) {
    if (latch > 0) --latch;
  }
}

// ---- I/O handlers ------------------------------------------------------------------------

uint8_t JoystickIoReadButton(uint16_t, uint16_t address, uint8_t, uint8_t) {
  size_t button = size_t((address & 0x03) - 1);  // $C061-$C063
  if (button >= kButtons) return IoFloatingBus(0);
  bool pressed = IsButtonPressed(button);
  Joystick().buttonLatches[button] = 0;
  return IoFloatingBus(pressed);
}

uint8_t JoystickIoReadPaddle(uint16_t pc, uint16_t address, uint8_t, uint8_t) {
  JoystickState& s = Joystick();
  bool running = s.paddleTimers[address & 1] != 0;
  Clock().lastTimedAccessCycles = Clock().totalCycles;
  if (IsFirmwareLoop(pc)) {
    LowerTimers(1);
    s.decayBudget = 0;
  } else if (s.decayBudget > 0) {
    LowerTimers(1);
    --s.decayBudget;
  }
  return IoFloatingBus(running);
}

uint8_t JoystickIoTriggerPaddles(uint16_t, uint16_t, uint8_t, uint8_t) {
  JoystickState& s = Joystick();
  Clock().lastTimedAccessCycles = Clock().totalCycles;
  s.paddleTimers[0] = TimerStart(s.stickX);
  s.paddleTimers[1] = TimerStart(s.stickY);
  s.decayBudget = kDecayBudget;
  s.justTriggered = true;
  return IoIdleBus();
}

// ---- For tests ---------------------------------------------------------------------------

void JoystickResetState() {
  JoystickType = JOYSTICK_PC;
  Joystick() = JoystickState{};
  lastPollTime = 0;
  xMinimum = 0;
  yMinimum = 0;
  xShift = kAxisShiftStart;
  yShift = kAxisShiftStart;
}
