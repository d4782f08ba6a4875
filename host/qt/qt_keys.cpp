// The Qt host's keys: Qt's key events as virtual-key codes of a US layout, with the extended
// and repeat flags, the key-down and key-up messages they make, the characters they type, and
// the held keys and toggles they leave.
//
// A key is known by its physical place where the event tells it (the X keycode: the Linux
// input code + 8), so that any layout types as a US one; events without it (synthetic ones) are
// known by Qt's key.
#include <linux/input-event-codes.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <array>
#include <cstdint>
#include <map>

#include "host/host.h"
#include "host/keys.h"
#include "host/qt/qt_parts.h"
#include "host/window.h"

namespace {

constexpr int kKeyCodeCount = 256;  // virtual-key codes are one byte
constexpr quint32 kKeycodeOffset = 8;  // X keycodes are the Linux input codes + 8
constexpr quint32 kXLockMask = 0x02;   // Caps Lock in an X event's modifier state
constexpr quint32 kXNumLockMask = 0x10;  // Mod2, where X keeps Num Lock
constexpr int64_t kByQtKey = int64_t(1) << 40;  // identities of keys without a keycode
constexpr int64_t kOnKeypad = int64_t(1) << 41;

struct Key {
  int code;  // 0: no virtual key
  bool extended;
};

struct PlacedKey {
  int input;  // Linux input code
  Key key;
};

// The main block, function keys, the separate cursor and editing block and the keypad's keys
// that do not depend on Num Lock.
constexpr PlacedKey kPlacedKeys[] = {
    {KEY_ESC, {VK_ESCAPE, false}},        {KEY_1, {'1', false}},
    {KEY_2, {'2', false}},                {KEY_3, {'3', false}},
    {KEY_4, {'4', false}},                {KEY_5, {'5', false}},
    {KEY_6, {'6', false}},                {KEY_7, {'7', false}},
    {KEY_8, {'8', false}},                {KEY_9, {'9', false}},
    {KEY_0, {'0', false}},                {KEY_MINUS, {VK_OEM_MINUS, false}},
    {KEY_EQUAL, {VK_OEM_PLUS, false}},    {KEY_BACKSPACE, {VK_BACK, false}},
    {KEY_TAB, {VK_TAB, false}},           {KEY_Q, {'Q', false}},
    {KEY_W, {'W', false}},                {KEY_E, {'E', false}},
    {KEY_R, {'R', false}},                {KEY_T, {'T', false}},
    {KEY_Y, {'Y', false}},                {KEY_U, {'U', false}},
    {KEY_I, {'I', false}},                {KEY_O, {'O', false}},
    {KEY_P, {'P', false}},                {KEY_LEFTBRACE, {VK_OEM_4, false}},
    {KEY_RIGHTBRACE, {VK_OEM_6, false}},  {KEY_ENTER, {VK_RETURN, false}},
    {KEY_LEFTCTRL, {VK_CONTROL, false}},  {KEY_A, {'A', false}},
    {KEY_S, {'S', false}},                {KEY_D, {'D', false}},
    {KEY_F, {'F', false}},                {KEY_G, {'G', false}},
    {KEY_H, {'H', false}},                {KEY_J, {'J', false}},
    {KEY_K, {'K', false}},                {KEY_L, {'L', false}},
    {KEY_SEMICOLON, {VK_OEM_1, false}},   {KEY_APOSTROPHE, {VK_OEM_7, false}},
    {KEY_GRAVE, {VK_OEM_3, false}},       {KEY_LEFTSHIFT, {VK_SHIFT, false}},
    {KEY_BACKSLASH, {VK_OEM_5, false}},   {KEY_Z, {'Z', false}},
    {KEY_X, {'X', false}},                {KEY_C, {'C', false}},
    {KEY_V, {'V', false}},                {KEY_B, {'B', false}},
    {KEY_N, {'N', false}},                {KEY_M, {'M', false}},
    {KEY_COMMA, {VK_OEM_COMMA, false}},   {KEY_DOT, {VK_OEM_PERIOD, false}},
    {KEY_SLASH, {VK_OEM_2, false}},       {KEY_RIGHTSHIFT, {VK_SHIFT, false}},
    {KEY_KPASTERISK, {VK_MULTIPLY, false}}, {KEY_LEFTALT, {VK_MENU, false}},
    {KEY_SPACE, {VK_SPACE, false}},       {KEY_CAPSLOCK, {VK_CAPITAL, false}},
    {KEY_F1, {VK_F1, false}},             {KEY_F2, {VK_F2, false}},
    {KEY_F3, {VK_F3, false}},             {KEY_F4, {VK_F4, false}},
    {KEY_F5, {VK_F5, false}},             {KEY_F6, {VK_F6, false}},
    {KEY_F7, {VK_F7, false}},             {KEY_F8, {VK_F8, false}},
    {KEY_F9, {VK_F9, false}},             {KEY_F10, {VK_F10, false}},
    {KEY_NUMLOCK, {VK_NUMLOCK, true}},    {KEY_SCROLLLOCK, {VK_SCROLL, false}},
    {KEY_KPMINUS, {VK_SUBTRACT, false}},  {KEY_KPPLUS, {VK_ADD, false}},
    {KEY_F11, {VK_F11, false}},           {KEY_F12, {VK_F12, false}},
    {KEY_KPENTER, {VK_RETURN, true}},     {KEY_RIGHTCTRL, {VK_CONTROL, true}},
    {KEY_KPSLASH, {VK_DIVIDE, true}},     {KEY_RIGHTALT, {VK_MENU, true}},
    {KEY_HOME, {VK_HOME, true}},          {KEY_UP, {VK_UP, true}},
    {KEY_PAGEUP, {VK_PRIOR, true}},       {KEY_LEFT, {VK_LEFT, true}},
    {KEY_RIGHT, {VK_RIGHT, true}},        {KEY_END, {VK_END, true}},
    {KEY_DOWN, {VK_DOWN, true}},          {KEY_PAGEDOWN, {VK_NEXT, true}},
    {KEY_INSERT, {VK_INSERT, true}},      {KEY_DELETE, {VK_DELETE, true}},
    {KEY_PAUSE, {VK_PAUSE, false}},       {KEY_LEFTMETA, {VK_LWIN, true}},
    {KEY_RIGHTMETA, {VK_RWIN, true}},     {KEY_COMPOSE, {VK_APPS, true}},
};

// The keypad's keys that Num Lock changes: a number with it on, an editing key (not extended,
// unlike the separate block's) with it off. Qt's key tells which the event is.
struct PadKey {
  int input;
  int numberQtKey, editQtKey;
  int number, edit;
};
constexpr PadKey kPadKeys[] = {
    {KEY_KP7, Qt::Key_7, Qt::Key_Home, VK_NUMPAD7, VK_HOME},
    {KEY_KP8, Qt::Key_8, Qt::Key_Up, VK_NUMPAD8, VK_UP},
    {KEY_KP9, Qt::Key_9, Qt::Key_PageUp, VK_NUMPAD9, VK_PRIOR},
    {KEY_KP4, Qt::Key_4, Qt::Key_Left, VK_NUMPAD4, VK_LEFT},
    {KEY_KP5, Qt::Key_5, Qt::Key_Clear, VK_NUMPAD5, VK_CLEAR},
    {KEY_KP6, Qt::Key_6, Qt::Key_Right, VK_NUMPAD6, VK_RIGHT},
    {KEY_KP1, Qt::Key_1, Qt::Key_End, VK_NUMPAD1, VK_END},
    {KEY_KP2, Qt::Key_2, Qt::Key_Down, VK_NUMPAD2, VK_DOWN},
    {KEY_KP3, Qt::Key_3, Qt::Key_PageDown, VK_NUMPAD3, VK_NEXT},
    {KEY_KP0, Qt::Key_0, Qt::Key_Insert, VK_NUMPAD0, VK_INSERT},
    {KEY_KPDOT, Qt::Key_Period, Qt::Key_Delete, VK_DECIMAL, VK_DELETE},
};

struct NamedKey {
  int qtKey;
  Key key;
};

// The keypad's other keys by Qt's key, for events that carry the keypad modifier.
constexpr NamedKey kKeypadKeys[] = {
    {Qt::Key_Asterisk, {VK_MULTIPLY, false}}, {Qt::Key_Plus, {VK_ADD, false}},
    {Qt::Key_Minus, {VK_SUBTRACT, false}},    {Qt::Key_Slash, {VK_DIVIDE, true}},
    {Qt::Key_Enter, {VK_RETURN, true}},       {Qt::Key_Comma, {VK_DECIMAL, false}},
};

// Every other key by Qt's key: the characters a US layout's keys type, shifted or not, and the
// keys that type none. Letters, digits and function keys are counted out in QtKeyOf.
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Escape, {VK_ESCAPE, false}},       {Qt::Key_Tab, {VK_TAB, false}},
    {Qt::Key_Backtab, {VK_TAB, false}},         {Qt::Key_Backspace, {VK_BACK, false}},
    {Qt::Key_Return, {VK_RETURN, false}},       {Qt::Key_Enter, {VK_RETURN, true}},
    {Qt::Key_Insert, {VK_INSERT, true}},        {Qt::Key_Delete, {VK_DELETE, true}},
    {Qt::Key_Home, {VK_HOME, true}},            {Qt::Key_End, {VK_END, true}},
    {Qt::Key_Left, {VK_LEFT, true}},            {Qt::Key_Up, {VK_UP, true}},
    {Qt::Key_Right, {VK_RIGHT, true}},          {Qt::Key_Down, {VK_DOWN, true}},
    {Qt::Key_PageUp, {VK_PRIOR, true}},         {Qt::Key_PageDown, {VK_NEXT, true}},
    {Qt::Key_Clear, {VK_CLEAR, false}},         {Qt::Key_Pause, {VK_PAUSE, false}},
    {Qt::Key_Cancel, {VK_CANCEL, true}},        {Qt::Key_Shift, {VK_SHIFT, false}},
    {Qt::Key_Control, {VK_CONTROL, false}},     {Qt::Key_Alt, {VK_MENU, false}},
    {Qt::Key_AltGr, {VK_MENU, true}},           {Qt::Key_Meta, {VK_LWIN, true}},
    {Qt::Key_Super_L, {VK_LWIN, true}},         {Qt::Key_Super_R, {VK_RWIN, true}},
    {Qt::Key_Menu, {VK_APPS, true}},            {Qt::Key_CapsLock, {VK_CAPITAL, false}},
    {Qt::Key_NumLock, {VK_NUMLOCK, true}},      {Qt::Key_ScrollLock, {VK_SCROLL, false}},
    {Qt::Key_Space, {VK_SPACE, false}},         {Qt::Key_Exclam, {'1', false}},
    {Qt::Key_At, {'2', false}},                 {Qt::Key_NumberSign, {'3', false}},
    {Qt::Key_Dollar, {'4', false}},             {Qt::Key_Percent, {'5', false}},
    {Qt::Key_AsciiCircum, {'6', false}},        {Qt::Key_Ampersand, {'7', false}},
    {Qt::Key_Asterisk, {'8', false}},           {Qt::Key_ParenLeft, {'9', false}},
    {Qt::Key_ParenRight, {'0', false}},         {Qt::Key_Minus, {VK_OEM_MINUS, false}},
    {Qt::Key_Underscore, {VK_OEM_MINUS, false}}, {Qt::Key_Equal, {VK_OEM_PLUS, false}},
    {Qt::Key_Plus, {VK_OEM_PLUS, false}},       {Qt::Key_BracketLeft, {VK_OEM_4, false}},
    {Qt::Key_BraceLeft, {VK_OEM_4, false}},     {Qt::Key_BracketRight, {VK_OEM_6, false}},
    {Qt::Key_BraceRight, {VK_OEM_6, false}},    {Qt::Key_Backslash, {VK_OEM_5, false}},
    {Qt::Key_Bar, {VK_OEM_5, false}},           {Qt::Key_Semicolon, {VK_OEM_1, false}},
    {Qt::Key_Colon, {VK_OEM_1, false}},         {Qt::Key_Apostrophe, {VK_OEM_7, false}},
    {Qt::Key_QuoteDbl, {VK_OEM_7, false}},      {Qt::Key_Comma, {VK_OEM_COMMA, false}},
    {Qt::Key_Less, {VK_OEM_COMMA, false}},      {Qt::Key_Period, {VK_OEM_PERIOD, false}},
    {Qt::Key_Greater, {VK_OEM_PERIOD, false}},  {Qt::Key_Slash, {VK_OEM_2, false}},
    {Qt::Key_Question, {VK_OEM_2, false}},      {Qt::Key_QuoteLeft, {VK_OEM_3, false}},
    {Qt::Key_AsciiTilde, {VK_OEM_3, false}},
};

constexpr int kFunctionKeyCount = 12;
constexpr uint32_t kOneStroke = KF_REPEAT_COUNT & 1;  // every key message counts one stroke

std::map<int64_t, Key> held;  // by the key's identity: what its key-down was
std::array<bool, kKeyCodeCount> toggled{};

bool IsKeyCode(int keyCode) { return keyCode >= 0 && keyCode < kKeyCodeCount; }

bool IsHeld(int keyCode) {
  for (const auto& [identity, key] : held)
    if (key.code == keyCode) return true;
  return false;
}

// A keypad key's virtual key: Qt's key says whether Num Lock made it a number; a key that says
// neither goes by the toggle seen.
int PadKeyOf(const PadKey& pad, int qtKey) {
  if (qtKey == pad.editQtKey) return pad.edit;
  if (qtKey == pad.numberQtKey || (pad.number == VK_DECIMAL && qtKey == Qt::Key_Comma)) return pad.number;
  return toggled[VK_NUMLOCK] ? pad.number : pad.edit;
}

Key PlacedKeyOf(quint32 keycode, int qtKey) {
  int input = int(keycode - kKeycodeOffset);
  for (const PlacedKey& placed : kPlacedKeys)
    if (placed.input == input) return placed.key;
  for (const PadKey& pad : kPadKeys)
    if (pad.input == input) return {PadKeyOf(pad, qtKey), false};
  return {0, false};
}

Key QtKeyOf(int qtKey, bool keypad) {
  if (keypad) {
    for (const PadKey& pad : kPadKeys) {
      if (qtKey == pad.numberQtKey) return {pad.number, false};
      if (qtKey == pad.editQtKey) return {pad.edit, false};
    }
    for (const NamedKey& named : kKeypadKeys)
      if (named.qtKey == qtKey) return named.key;
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return {'A' + (qtKey - Qt::Key_A), false};
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return {'0' + (qtKey - Qt::Key_0), false};
  if (qtKey >= Qt::Key_F1 && qtKey < Qt::Key_F1 + kFunctionKeyCount) return {VK_F1 + (qtKey - Qt::Key_F1), false};
  for (const NamedKey& named : kNamedKeys)
    if (named.qtKey == qtKey) return named.key;
  return {0, false};
}

bool IsControlDown(const QKeyEvent& event) { return IsHeld(VK_CONTROL) || (event.modifiers() & Qt::ControlModifier); }

bool IsAltDown(const QKeyEvent& event) { return IsHeld(VK_MENU) || (event.modifiers() & Qt::AltModifier); }

Key KeyOf(const QKeyEvent& event) {
  Key key = {0, false};
  if (event.nativeScanCode() > kKeycodeOffset) key = PlacedKeyOf(event.nativeScanCode(), event.key());
  if (key.code == 0) key = QtKeyOf(event.key(), event.modifiers() & Qt::KeypadModifier);
  if (key.code == VK_PAUSE && IsControlDown(event)) key = {VK_CANCEL, true};  // Ctrl+Pause is Break
  return key;
}

int64_t IdentityOf(const QKeyEvent& event) {
  if (event.nativeScanCode() != 0) return event.nativeScanCode();
  return kByQtKey | event.key() | ((event.modifiers() & Qt::KeypadModifier) ? kOnKeypad : 0);
}

// X tells the lock keys' state with every event (as it was before the event).
void ReadLockState(const QKeyEvent& event) {
  if (event.nativeScanCode() == 0 || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  toggled[VK_CAPITAL] = event.nativeModifiers() & kXLockMask;
  toggled[VK_NUMLOCK] = event.nativeModifiers() & kXNumLockMask;
}

void FlipToggle(int keyCode) {
  if (keyCode == VK_CAPITAL || keyCode == VK_NUMLOCK || keyCode == VK_SCROLL) toggled[keyCode] = !toggled[keyCode];
}

// A key message's flags; a key-up's key was down before, as a repeat's was.
uint32_t KeyFlags(const Key& key, bool alt, bool repeat, bool up) {
  uint32_t flags = kOneStroke | (key.extended ? KF_EXTENDED : 0) | (alt ? KF_ALTDOWN : 0);
  if (repeat || up) flags |= KF_REPEAT;
  if (up) flags |= KF_UP;
  return flags;
}

// The characters a key-down types, Latin-1 only; Delete types none here.
void PostCharacters(const QKeyEvent& event, int keyCode, uint32_t flags) {
  if (keyCode == VK_DELETE) return;
  for (QChar character : event.text()) {
    char16_t code = character.unicode();
    if (code != 0 && code <= 0xFF) HostPostMessage(MSG_CHAR, code, flags);
  }
}

}  // namespace

// An Alt combination (without Ctrl, which makes it an ordinary key) and F10 are system keys.
void QtKeysHandle(const QKeyEvent& event) {
  bool down = event.type() == QEvent::KeyPress;
  if (!down && event.isAutoRepeat()) return;  // a held key stays held: no key-up between repeats
  ReadLockState(event);
  int64_t identity = IdentityOf(event);
  auto known = held.find(identity);
  bool wasDown = known != held.end();
  Key key = !down && wasDown ? known->second : KeyOf(event);
  if (key.code == 0) {
    if (down) PostCharacters(event, 0, kOneStroke);
    return;
  }
  bool repeat = down && (event.isAutoRepeat() || wasDown);
  if (down) {
    held[identity] = key;
    if (!repeat) FlipToggle(key.code);
  }
  bool alt = IsAltDown(event);
  bool system = (alt && !IsControlDown(event)) || key.code == VK_F10;
  if (!down) held.erase(identity);
  uint32_t flags = KeyFlags(key, alt, repeat, !down);
  uint32_t id = down ? (system ? MSG_SYSKEYDOWN : MSG_KEYDOWN) : (system ? MSG_SYSKEYUP : MSG_KEYUP);
  HostPostMessage(id, uintptr_t(key.code), intptr_t(flags));
  if (down && !system) PostCharacters(event, key.code, flags);
}

void QtKeysReleaseAll() {
  for (const auto& [identity, key] : held)
    HostPostMessage(MSG_KEYUP, uintptr_t(key.code), intptr_t(KeyFlags(key, false, false, true) | KF_FOCUS_LOST));
  held.clear();
}

void QtKeysForgetHeld() { held.clear(); }

void QtKeysReset() {
  held.clear();
  toggled.fill(false);
}

bool HostIsKeyDown(int keyCode) { return IsKeyCode(keyCode) && IsHeld(keyCode); }

bool HostIsKeyToggled(int keyCode) { return IsKeyCode(keyCode) && toggled[keyCode]; }
