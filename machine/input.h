// The host's input as the machine sees it: events stamped with the cycle at which they take
// effect, applied between instructions, so that the same events at the same cycles make the
// machine do the same thing whatever the host's own state is meanwhile.
//
// The program pushes what the person does (InputKeyHeld, InputKeyTyped, InputPaddles,
// InputButton, InputJoystickKey, InputMouseButton, InputCardMouse*) at the machine's current cycle; such an event takes effect at once. An event
// stamped later (a replay, a test) waits in a bounded queue until the pacing reaches its cycle:
// the pacing runs the processor no further than the next queued event (InputCyclesBeforeNext)
// and applies what is due before every piece of execution (InputApplyDue). Inside an
// instruction the keyboard and the buttons read only the held keys kept here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

enum class InputKind : uint8_t {
  KeyHeld,   // code: the key; value: 1 down, 0 up
  KeyTyped,  // code: the key pressed, which the keyboard translates (KeyboardKeyDown)
  Paddles,   // code: paddle 0's position, value: paddle 1's (0-255)
  Button,    // code: the host joystick's button 0-2; value: 1 pressed, 0 released
  JoystickKey,  // code: a key the joystick took (JoystickProcessKey); value: kInputKey* bits
  MouseButton,  // code: mouse button 0 or 1; value: 1 down, 0 up
  AllKeysUp,    // the host's keyboard was lost: no key is held any longer
  CardMouseMove,    // code: x, value: y, fractions of the screen (cards/mouse: kMouseHostScale)
  CardMouseButton,  // value: 1 down, 0 up
};
constexpr InputKind kInputKindLast = InputKind::CardMouseButton;  // what a save state may hold

// The bits of a JoystickKey event's value.
constexpr int32_t kInputKeyExtended = 1;
constexpr int32_t kInputKeyDown = 2;
constexpr int32_t kInputKeyRepeat = 4;

struct InputEvent {
  uint64_t cycle = 0;  // the machine's cycle (InputNow) it takes effect at
  InputKind kind = InputKind::KeyHeld;
  int32_t code = 0;
  int32_t value = 0;
};

constexpr size_t kInputQueueSize = 256;  // events waiting for their cycle; more are refused
constexpr size_t kInputKeyCodes = 256;

// The part of the machine that is the host's input (machine/machine.h: Input()).
struct InputState {
  std::array<InputEvent, kInputQueueSize> queue{};  // a ring, in order of cycle
  uint32_t first = 0;
  uint32_t count = 0;
  std::array<bool, kInputKeyCodes> keysHeld{};
};

// The machine's current cycle, which the program's events are stamped with: the cycles of the
// passes done and of the one under way.
uint64_t InputNow();

// Hands in one event: applied at once when its cycle has come, queued otherwise. False (and
// nothing changes) when it is stamped before the last queued one or the queue is full.
bool InputPush(const InputEvent& event);
// The person's actions, stamped with InputNow.
void InputKeyHeld(int keyCode, bool down);
void InputKeyTyped(int keyCode);
void InputPaddles(int32_t x, int32_t y);
void InputButton(int button, bool pressed);
void InputJoystickKey(int keyCode, bool extended, bool down, bool repeat);
void InputMouseButton(int button, bool down);
void InputAllKeysUp();
// The host's mouse for the mouse card: its place as fractions of the screen, and its button.
void InputCardMouseMove(int32_t x, int32_t y);
void InputCardMouseButton(bool down);

// Applies every queued event whose cycle has come.
void InputApplyDue();
// At most `limit`: the cycles the processor may run before the next queued event is due (at
// least one, so that execution always moves on).
uint32_t InputCyclesBeforeNext(uint32_t limit);

// Whether the machine holds `keyCode` down, as the events told it (codes 0-255).
bool InputIsKeyHeld(int keyCode);
