// The keyboard: host key-downs become the machine's one-character latch at $C000.
//
// There is no queue: a new key overwrites the latch whether or not the program read it. The
// frame window and the debugger feed key-downs as input events (machine/input.h), which call
// KeyboardKeyDown at their cycle; Shift, Ctrl and the $C010 key-down bit read the keys the
// events hold down, never the host's. Caps Lock (//e) and the
// reset keys are handled there too, a change of Caps Lock noted down for the frame's status area
// (MachineNotifications).
#pragma once

#include <cstdint>

// The part of the machine that is the keyboard (machine/machine.h: Keyboard()).
struct KeyboardState {
  uint8_t latchedChar = 0;  // without the strobe bit
  bool strobe = false;
  int lastKeyCode = 0;  // unmasked host key code, for the key-down bit of $C010
  bool capsLock = true;
  uint32_t pollCount = 0;  // register accesses since KeyboardGetPollCount last asked
};

// Handles one host key-down (virtual-key code, auto-repeats included).
void KeyboardKeyDown(int keyCode);
// The latched character without the strobe bit, for the status reads.
uint8_t KeyboardGetLastChar();
// Keyboard register accesses since the last call; the count restarts at 0.
uint32_t KeyboardGetPollCount();
// The //e's Caps Lock state, for the frame's indicator.
bool KeyboardGetCapsLock();

// $C000-$C00F read: the latched character, bit 7 set while the strobe is up.
uint8_t KeyboardIoReadData(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// $C010 read, $C010-$C01F write: clears the strobe; bit 7 tells whether the last key is still down.
uint8_t KeyboardIoClearStrobe(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);

// ---- For vintra-cli ----------------------------------------------------------------------

// Puts `character` (below $80) into the latch with the strobe up, as a paste does: exactly that
// character, whatever Caps Lock and the modifier keys say.
void KeyboardPasteChar(uint8_t character);
// True while the latched character waits for the program to clear the strobe.
bool KeyboardIsStrobeSet();

// ---- For tests ---------------------------------------------------------------------------

// Empties the latch and the paste queue, lowers the strobe, zeroes the access count, turns
// Caps Lock back on and forgets the held keys and the queued input, as at process start.
void KeyboardResetState();
