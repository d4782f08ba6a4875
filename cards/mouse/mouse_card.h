// The mouse card: a mouse for the machine's programs, which call the entry table of its page
// (firmware/mouse, our own) with X = $Cn and Y = $n0 and find the position and the button in the
// screen holes of slot n. The host's mouse reaches it as cycle-stamped input (machine/input.h:
// InputCardMouseMove, InputCardMouseButton) while the machine has the mouse on.
//
// The page talks to the card through its registers at $C080 + n × 16 (reads never change
// anything, so that the processor's extra reads of an indexed store are harmless):
//   $0-$3  read: the position the last command left, X low, X high, Y low, Y high;
//          write: the command's data (POS: X, Y; CLAMP: least low, high, greatest low, high)
//   $4     read: the status byte as the screen hole holds it
//   $5     read: the mode
//   $6     write: the command's argument (SET MODE: the mode; CLAMP: 0 X, 1 Y)
//   $7     write: a command (kMouseCommand*); read: its result, bit 7 refused, bits 0-2 the holes
//          the page copies the registers into (kMouseCopy*)
#pragma once

#include <cstdint>

#include "cards/card.h"

extern const CardType kMouseCard;

// The mode bits (SETMOUSE's A): the mouse on, and the interrupts it makes.
enum : uint8_t {
  kMouseModeOn = 0x01,
  kMouseModeMoveInterrupt = 0x02,
  kMouseModeButtonInterrupt = 0x04,
  kMouseModeVblInterrupt = 0x08,
  kMouseModeAll = 0x0F,
};

// The status byte ($0778 + n).
enum : uint8_t {
  kMouseStatusMoveCause = 0x02,  // the interrupt SERVEMOUSE took: movement,
  kMouseStatusButtonCause = 0x04,  // the button,
  kMouseStatusVblCause = 0x08,     // the vertical blank
  kMouseStatusMoved = 0x20,        // moved since the last read
  kMouseStatusWasDown = 0x40,      // the button down at the last read
  kMouseStatusDown = 0x80,         // the button down now
};

// The host's position is a fraction of the screen, 0 to kMouseHostScale on each axis, which the
// card scales into its clamp window.
constexpr int32_t kMouseHostScale = 65535;

// Whether a mouse card of the current machine has its mouse on: the frame captures the host's
// pointer for it then.
bool MouseCardIsOn();

// ---- For siblings ------------------------------------------------------------------------

// The commands of register $7.
enum : uint8_t {
  kMouseCommandSetMode = 1,
  kMouseCommandServe,
  kMouseCommandRead,
  kMouseCommandClear,
  kMouseCommandPos,
  kMouseCommandClamp,
  kMouseCommandHome,
  kMouseCommandInit,
};
// The result's bits: refused, and which registers the page copies into the holes.
enum : uint8_t {
  kMouseCopyPosition = 0x01,
  kMouseCopyStatus = 0x02,
  kMouseCopyMode = 0x04,
  kMouseRefused = 0x80,
};

// The host's move (a fraction of the screen, as above) and button, at their cycle, to every
// mouse card of the current machine (machine/input.cpp).
void MouseCardApplyMove(int32_t x, int32_t y);
void MouseCardApplyButton(bool down);

// The page, the same in every slot (generated from firmware/mouse at build time).
extern const uint8_t kMouseFirmware[kCardPageSize];
