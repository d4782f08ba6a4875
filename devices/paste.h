// Text pasted into the keyboard (vintra-cli run --type, the desktop's clipboard paste): UTF-8
// text turned into the characters the machine's keyboard can type, and the queue that types
// them one at a time, each once the program has read the last.
//
// Typographic quotes, dashes, the ellipsis and no-break spaces become their plain forms, and a
// CR LF pair one Return; any other character outside ASCII cannot be typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

// The part of the machine that is the paste queue (machine/machine.h: Paste()).
struct PasteState {
  std::deque<uint8_t> pending;  // characters still to be typed, first at the front
};

// Translates `text` into `typed`; true on success. Otherwise false, and `refused` names the
// first character that cannot be typed ("'é' (U+00E9)"), or the byte that is not UTF-8.
bool KeyboardTranslatePaste(const std::string& text, std::string& typed, std::string& refused);

// The most characters the paste queue holds: a paste is refused whole rather than make it longer.
constexpr size_t kKeyboardPasteLimit = size_t(1) << 20;

// Appends translated text to the paste queue; a newline types Return. Typed from the next
// KeyboardUpdatePaste on. False, with nothing queued, when the queue would then hold more than
// kKeyboardPasteLimit characters.
bool KeyboardQueuePaste(const std::string& typed);
// Called after every slice: while the strobe is clear, latches the next queued character (on
// the ][+ a lower-case letter as its upper case, as its keyboard has no lower case).
void KeyboardUpdatePaste();
// True while queued characters wait to be typed.
bool KeyboardIsPasting();
// Empties the paste queue.
void KeyboardResetPaste();
