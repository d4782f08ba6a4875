// The headless host's keys: a table of held keys and toggles that the tests set directly.
#include <array>

#include "host/headless/headless.h"
#include "host/headless/headless_parts.h"

namespace {

constexpr int kKeyCodeCount = 256;  // virtual-key codes are one byte

std::array<bool, kKeyCodeCount> keyDown{};
std::array<bool, kKeyCodeCount> keyToggled{};

bool IsKeyCode(int keyCode) { return keyCode >= 0 && keyCode < kKeyCodeCount; }

}  // namespace

void HeadlessSetKeyDown(int keyCode, bool down) {
  if (IsKeyCode(keyCode)) keyDown[keyCode] = down;
}

void HeadlessSetKeyToggled(int keyCode, bool on) {
  if (IsKeyCode(keyCode)) keyToggled[keyCode] = on;
}

void HeadlessReleaseAllKeys() { keyDown.fill(false); }

bool HostIsKeyDown(int keyCode) { return IsKeyCode(keyCode) && keyDown[keyCode]; }

bool HostIsKeyToggled(int keyCode) { return IsKeyCode(keyCode) && keyToggled[keyCode]; }

void HeadlessResetKeys() {
  keyDown.fill(false);
  keyToggled.fill(false);
}
