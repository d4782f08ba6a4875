// The real joystick: SDL2's joystick 0, polled with SDL_JoystickUpdate before every read.
#include <SDL.h>

#include "host/joystick.h"

namespace {

constexpr int kAxisOffset = 32768;  // SDL's axes span -32768..32767
constexpr uint32_t kAxisMaximum = 65535;
constexpr int kButtonCount = 3;
constexpr int kAxisX = 0;
constexpr int kAxisY = 1;

bool subsystemTried = false;
bool subsystemReady = false;
SDL_Joystick* joystick = nullptr;

bool StartSubsystem() {
  if (!subsystemTried) {
    subsystemTried = true;
    // Our windows are not SDL's, so SDL never sees the focus that it would wait for otherwise.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // SDL would catch SIGINT and SIGTERM for an event queue nobody reads: they must end us.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    subsystemReady = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  }
  return subsystemReady;
}

void CloseJoystick() {
  if (joystick) SDL_JoystickClose(joystick);
  joystick = nullptr;
}

// The open joystick, opening the first one present if none is open; null when there is none.
SDL_Joystick* AttachedJoystick() {
  if (!StartSubsystem()) return nullptr;
  SDL_JoystickUpdate();  // also notices joysticks plugged in or pulled out since the last call
  if (joystick && !SDL_JoystickGetAttached(joystick)) CloseJoystick();
  if (!joystick && SDL_NumJoysticks() > 0) joystick = SDL_JoystickOpen(0);
  return joystick;
}

uint32_t ReadAxis(int axis) { return uint32_t(SDL_JoystickGetAxis(joystick, axis) + kAxisOffset); }

uint32_t ReadButtons() {
  int count = SDL_JoystickNumButtons(joystick);
  uint32_t buttons = 0;
  for (int i = 0; i < kButtonCount && i < count; ++i) {
    if (SDL_JoystickGetButton(joystick, i)) buttons |= 1u << i;
  }
  return buttons;
}

}  // namespace

bool PosixJoystickOpen(HostJoystickRange* range) {
  if (!AttachedJoystick()) return false;
  *range = {0, kAxisMaximum, 0, kAxisMaximum};
  return true;
}

bool PosixJoystickRead(uint32_t* x, uint32_t* y, uint32_t* buttons) {
  if (!AttachedJoystick()) return false;
  *x = ReadAxis(kAxisX);
  *y = ReadAxis(kAxisY);
  *buttons = ReadButtons();
  return true;
}
