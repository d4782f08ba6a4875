/*
 * Turns UTF-8 text into characters the machine can type and feeds them to the keyboard latch one
 * by one. KeyboardTranslatePaste checks a whole text without touching the queue, so a refusal
 * queues nothing. Its result goes to KeyboardQueuePaste, and KeyboardUpdatePaste then moves at
 * most one character a call from the queue in Paste() to the latch.
 */
#include "devices/paste.h"

#include <cstdint>
#include <cstdio>

#include "devices/keyboard.h"
#include "machine/machine.h"
#include "machine/setup.h"

namespace {

constexpr uint8_t kReturn = 0x0D;

struct PlainForm {
  uint32_t code;
  const char* plain;
};

// Characters that people paste from documents and that have a plain form on the keyboard.
constexpr PlainForm kPlainForms[] = {
    {0x00A0, " "},   {0x2007, " "},   {0x202F, " "},    // no-break spaces
    {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},    // hyphens and dashes
    {0x2013, "-"},   {0x2014, "-"},   {0x2015, "-"},   {0x2212, "-"},
    {0x2018, "'"},   {0x2019, "'"},   {0x201A, "'"},   {0x201B, "'"},   {0x2032, "'"},  // single quotes, prime
    {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},  {0x201F, "\""},  {0x2033, "\""},  // double quotes
    {0x2026, "..."},                                    // ellipsis
};

// Decodes the UTF-8 sequence at `at`; its length in bytes, or 0 when it is not UTF-8.
size_t Decode(const std::string& text, size_t at, uint32_t& code) {
  uint8_t lead = uint8_t(text[at]);
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x06 ? 2 : (lead >> 4) == 0x0E ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // The mask keeps the lead byte's payload: 5, 4 or 3 bits for lengths 2, 3 and 4. E2 80 93 gives
  // 2, then 0x80, then 0x2013, an en dash.
  code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    uint8_t next = uint8_t(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};  // shorter forms are not UTF-8
  // Indexed by length: C1 81 decodes to 0x41, below 0x80, and is refused. Surrogates are refused
  // too.
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

const char* PlainFormOf(uint32_t code) {
  for (const PlainForm& form : kPlainForms)
    if (form.code == code) return form.plain;
  return nullptr;
}

std::string Named(const std::string& character, uint32_t code) {
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", unsigned(code));
  return "'" + character + "' (" + number + ")";
}

}  // namespace

bool KeyboardTranslatePaste(const std::string& text, std::string& typed, std::string& refused) {
  // After a refusal `typed` still holds what was translated before the refused character.
  typed.clear();
  for (size_t at = 0; at < text.size();) {
    uint32_t code = 0;
    size_t length = Decode(text, at, code);
    if (length == 0) {
      char byte[16];
      std::snprintf(byte, sizeof byte, "byte $%02X", unsigned(uint8_t(text[at])));
      refused = std::string(byte) + " (not UTF-8 text)";
      return false;
    }
    // A CR without a newline after it stays 0x0D, which is Return as well.
    if (code == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
      at += 1;  // the newline that follows types the one Return
      continue;
    }
    const char* plain = code < 0x80 ? nullptr : PlainFormOf(code);
    if (code >= 0x80 && !plain) {
      refused = Named(text.substr(at, length), code);
      return false;
    }
    if (plain)
      typed += plain;
    else
      typed += char(code);
    at += length;
  }
  return true;
}

bool KeyboardQueuePaste(const std::string& typed) {
  std::deque<uint8_t>& pending = Paste().pending;
  // The subtraction cannot wrap while the queue stays within the limit, which this check
  // maintains.
  if (typed.size() > kKeyboardPasteLimit - pending.size()) return false;
  // The mask keeps bit 7 clear, as KeyboardPasteChar takes only characters below $80.
  for (char c : typed) pending.push_back(c == '\n' ? kReturn : uint8_t(c & 0x7F));
  return true;
}

void KeyboardUpdatePaste() {
  std::deque<uint8_t>& pending = Paste().pending;
  // The latch holds one character, so typing before the strobe clears would overwrite an unread
  // one.
  if (pending.empty() || KeyboardIsStrobeSet()) return;
  uint8_t character = pending.front();
  pending.pop_front();
  if (!MachineIsApple2e() && character >= 'a' && character <= 'z') character = uint8_t(character - 'a' + 'A');
  KeyboardPasteChar(character);
}

bool KeyboardIsPasting() { return !Paste().pending.empty(); }

void KeyboardResetPaste() { Paste() = PasteState{}; }
