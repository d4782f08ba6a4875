// The host's input: a ring of events in order of cycle and the keys held.
#include "machine/input.h"

#include <algorithm>

#include "cards/mouse/mouse_card.h"
#include "devices/joystick.h"
#include "devices/keyboard.h"
#include "machine/machine.h"

namespace {

// The sign is tested first because a negative code cast to size_t would become a huge index.
bool IsKeyCode(int keyCode) { return keyCode >= 0 && size_t(keyCode) < kInputKeyCodes; }

// Carries out one event at once, whatever its stamp; InputPush and InputApplyDue decide when that
// is. A held key outside the table is ignored.
void Apply(const InputEvent& event) {
  InputState& s = Input();
  switch (event.kind) {
    case InputKind::KeyHeld:
      if (IsKeyCode(event.code)) s.keysHeld[size_t(event.code)] = event.value != 0;
      break;
    case InputKind::KeyTyped: KeyboardKeyDown(event.code); break;
    case InputKind::Paddles: JoystickSetPaddles(event.code, event.value); break;
    case InputKind::Button: JoystickSetHostButton(event.code, event.value != 0); break;
    case InputKind::JoystickKey:
      JoystickApplyKey(event.code, event.value & kInputKeyExtended, event.value & kInputKeyDown,
                       event.value & kInputKeyRepeat);
      break;
    case InputKind::MouseButton: JoystickApplyMouseButton(event.code, event.value != 0); break;
    case InputKind::AllKeysUp: s.keysHeld.fill(false); break;
    case InputKind::CardMouseMove: MouseCardApplyMove(event.code, event.value); break;
    case InputKind::CardMouseButton: MouseCardApplyButton(event.value != 0); break;
  }
}

// The newest queued event; the queue must not be empty. With first 250 and count 10 it is slot 259
// % 256 = 3.
const InputEvent& Last() {
  const InputState& s = Input();
  return s.queue[(s.first + s.count - 1) % kInputQueueSize];
}

void PushNow(InputKind kind, int32_t code, int32_t value) { InputPush({InputNow(), kind, code, value}); }

}  // namespace

// The running pass's cycles are added only while it is under way.
uint64_t InputNow() { return Clock().totalCycles + (Clock().inPass ? Clock().sliceCycles : 0); }

bool InputPush(const InputEvent& event) {
  InputState& s = Input();
  // Keeps the ring sorted: after an event at 500, one at 400 is refused and another at 500 queues
  // behind it.
  if (s.count > 0 && event.cycle < Last().cycle) return false;
  // Only an empty queue lets a due event take effect here; otherwise it would overtake those still
  // waiting.
  if (s.count == 0 && event.cycle <= InputNow()) {
    Apply(event);
    return true;
  }
  if (s.count == kInputQueueSize) return false;
  s.queue[(s.first + s.count) % kInputQueueSize] = event;
  ++s.count;
  return true;
}

void InputKeyHeld(int keyCode, bool down) { PushNow(InputKind::KeyHeld, keyCode, down); }
void InputKeyTyped(int keyCode) { PushNow(InputKind::KeyTyped, keyCode, 0); }
void InputPaddles(int32_t x, int32_t y) { PushNow(InputKind::Paddles, x, y); }
void InputButton(int button, bool pressed) { PushNow(InputKind::Button, button, pressed); }
void InputJoystickKey(int keyCode, bool extended, bool down, bool repeat) {
  // Packs three flags into one value that Apply takes apart again: an extended key going down for
  // the first time gives 1 | 2 = 3.
  PushNow(InputKind::JoystickKey, keyCode,
          (extended ? kInputKeyExtended : 0) | (down ? kInputKeyDown : 0) | (repeat ? kInputKeyRepeat : 0));
}
void InputMouseButton(int button, bool down) { PushNow(InputKind::MouseButton, button, down); }
void InputAllKeysUp() { PushNow(InputKind::AllKeysUp, 0, 0); }
void InputCardMouseMove(int32_t x, int32_t y) { PushNow(InputKind::CardMouseMove, x, y); }
void InputCardMouseButton(bool down) { PushNow(InputKind::CardMouseButton, 0, down); }

void InputApplyDue() {
  InputState& s = Input();
  uint64_t now = InputNow();
  while (s.count > 0 && s.queue[s.first].cycle <= now) {
    // A copy, because the slot is free once the event leaves the ring and a push from Apply may
    // overwrite it.
    InputEvent event = s.queue[s.first];
    s.first = (s.first + 1) % kInputQueueSize;
    --s.count;
    Apply(event);  // after the event left the queue, so that what it pushes comes after it
  }
}

uint32_t InputCyclesBeforeNext(uint32_t limit) {
  const InputState& s = Input();
  if (s.count == 0) return limit;
  uint64_t due = s.queue[s.first].cycle, now = InputNow();
  // An event already due still allows one cycle, and the unsigned subtraction below cannot wrap.
  if (due <= now) return 1;
  // The minimum is taken in 64 bits, so a distant event is not cut short by the narrowing. Due at
  // 1000, now 900: a limit of 500 gives 100, a limit of 17 gives 17.
  return uint32_t(std::min<uint64_t>(due - now, limit));
}

// A code outside the table reads as not held.
bool InputIsKeyHeld(int keyCode) { return IsKeyCode(keyCode) && Input().keysHeld[size_t(keyCode)]; }
