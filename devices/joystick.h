// The joystick: the game port's two paddles ($C064/$C065, started at $C070) and its three
// buttons ($C061-$C063), fed from the source that JoystickType names.
//
// The paddle timers do not count real cycles. $C070 loads them with the stick position; then
// each paddle read lowers them by one, up to a budget of 8 per step between two JoystickUpdate
// calls, and each JoystickUpdate after the trigger's own step takes what is left of the budget.
// The firmware's paddle loop is recognised by the code after its read and lowers them by one
// per read without limit, so that it counts the stick position exactly.
//
// The shell reads JoystickType from the settings and then calls JoystickInitialize; the pacing
// calls JoystickUpdate after every piece of CPU execution and JoystickPollHost after each slice;
// the host joystick's and the mouse's positions and buttons reach the machine as input events
// (machine/input.h); the frame window hands every key
// (down and up) to JoystickProcessKey before the keyboard sees it, and the mouse to
// JoystickSetMousePosition and JoystickSetMouseButton in mouse mode; the configuration dialog
// changes the source with JoystickSetType (through the shell, which tells the user why it was
// refused).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int32_t kJoystickCentre = 127;      // stick positions run from 0 to 255
constexpr uint32_t kJoystickDecayBudget = 8;  // timer steps one step of CPU execution may take
constexpr size_t kJoystickButtons = 3;
constexpr size_t kJoystickMouseButtons = 2;
constexpr size_t kJoystickKeyFlags = 11;  // the keypad's nine directions and its two buttons

// The part of the machine that is the paddles and buttons (machine/machine.h: Joystick()).
struct JoystickState {
  int32_t stickX = kJoystickCentre;
  int32_t stickY = kJoystickCentre;
  std::array<uint32_t, 2> paddleTimers{};
  uint32_t decayBudget = kJoystickDecayBudget;  // what is left of this step's timer steps
  bool justTriggered = false;                   // $C070 was touched in this step
  std::array<uint32_t, kJoystickButtons> buttonLatches{};  // updates a short press stays visible
  std::array<bool, kJoystickButtons> pcButtons{};          // held on the host's joystick
  std::array<bool, kJoystickMouseButtons> mouseButtons{};
  std::array<bool, kJoystickKeyFlags> keys{};  // the keypad keys held, by key flag
};

// JoystickType: the "Joystick Emulation" setting, the source of the stick and the buttons.
enum : uint32_t {
  JOYSTICK_DISABLED = 0,            // nothing moves the stick
  JOYSTICK_PC = 1,                  // the host's joystick
  JOYSTICK_KEYBOARD = 2,            // the numeric keypad; the stick stays where the keys left it
  JOYSTICK_KEYBOARD_CENTERING = 3,  // the numeric keypad; the stick returns to the centre
  JOYSTICK_MOUSE = 4,               // the mouse over the emulated screen
};
// Values the setting does not define act as JOYSTICK_DISABLED.
extern uint32_t JoystickType;

// At start-up, after the settings are read: calibrates the host's joystick when it is the
// source; with none present the source becomes JOYSTICK_KEYBOARD_CENTERING without a message.
void JoystickInitialize();
// Changes the source; false when the host's joystick is chosen and none can be read, and then
// nothing changes. The stick keeps its position; held keys are forgotten.
bool JoystickSetType(uint32_t type);
// One host key event (virtual-key code, its extended flag; down = 0 for a key-up, repeat for an
// auto-repeated key-down); true when the joystick took the key, which then goes no further and
// reaches the machine as an input event. The
// keypad acts only when it is the source, the Alt keys (buttons 0 and 1) always.
bool JoystickProcessKey(int keyCode, bool extended, bool down, bool repeat);
// Forgets every held key (the keyboard was lost, the machine reset).
void JoystickResetKeys();
// Mouse button 0 or 1 pressed or released (others are ignored).
void JoystickSetMouseButton(int button, bool down);
// Moves the stick to the mouse position (x of width, y of height) scaled to 0-255.
void JoystickSetMousePosition(int x, int width, int y, int height);
// True when the mouse is the source.
bool JoystickIsMouseMode();
// The program, at the end of every slice: reads the host's joystick when it is the source (at
// most every 10 ms, at every call while one of its buttons is held) and hands what it reads in
// as input events, so that no instruction waits on the host.
void JoystickPollHost();
// After every piece of CPU execution: ends the step for the paddle timers and the button
// latches. The timers fall by steps, not by cycles, so `cycles` is not needed.
void JoystickUpdate(uint32_t cycles);

// ---- I/O handlers ------------------------------------------------------------------------

// $C061-$C063 read: button 0, 1 or 2 in bit 7; button 2 also reads pressed while no Shift key
// is down.
uint8_t JoystickIoReadButton(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C064-$C065 read: bit 7 set while paddle 0 or 1's timer runs.
uint8_t JoystickIoReadPaddle(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C070 read or write: starts the paddle timers.
uint8_t JoystickIoTriggerPaddles(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);

// ---- For tests ---------------------------------------------------------------------------

// ---- For the machine's input (machine/input.h) -------------------------------------------

// What JoystickProcessKey took, at its cycle.
void JoystickApplyKey(int keyCode, bool extended, bool down, bool repeat);
// What JoystickSetMouseButton handed in, at its cycle.
void JoystickApplyMouseButton(int button, bool down);
// Both paddles' positions (0-255), from the host's joystick or the mouse.
void JoystickSetPaddles(int32_t x, int32_t y);
// The host joystick's button 0-2 pressed or released; a press stays visible for a while.
void JoystickSetHostButton(int button, bool pressed);

// JoystickType back to JOYSTICK_PC and the stick, the paddle timers, the buttons, the held keys
// and the host joystick's calibration as at process start.
void JoystickResetState();
