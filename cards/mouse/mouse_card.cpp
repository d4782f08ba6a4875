/*
 * Keeps one mouse per slot and lets the card's page drive it through registers. The page writes
 * data and an argument, then a command; Perform carries it out during that write, and the result
 * and the other registers can be read straight afterwards. The host's moves and button presses
 * change the live position and button at any time, but the page sees them only when a command
 * copies them into the registers. Interrupt causes gather in `pending`, and IRQ is held while any
 * is left, so code that changes `pending` must call UpdateIrq after it. The vertical blank comes
 * as a scheduler event that renews itself while the mode asks for it.
 */
#include "cards/mouse/mouse_card.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "cards/slots.h"
#include "cpu/cpu.h"
#include "machine/scheduler.h"
#include "machine/state_file.h"
#include "video/scanner.h"

namespace {

constexpr int16_t kDefaultLeast = 0;
constexpr int16_t kDefaultGreatest = 1023;
constexpr uint8_t kAxisX = 0;
constexpr uint8_t kAxisY = 1;
// The frame cycle the vertical blank starts at: the line after the last visible one.
constexpr uint32_t kVblFrameCycle = kScannerVisibleLines * kScannerCyclesPerLine;
// The mode's three interrupt bits have these same values, 0x02, 0x04 and 0x08, which lets SetMode
// mask one with the other.
constexpr uint8_t kCauses = kMouseStatusMoveCause | kMouseStatusButtonCause | kMouseStatusVblCause;

struct MouseState {
  int16_t x, y;               // the position
  int16_t least[2], greatest[2];  // the clamp window, by axis
  // Kept apart from x and y so that a host move between the page's reads of a low and a high byte
  // cannot mix two positions.
  int16_t shownX, shownY;     // the position registers 0-3 read, as the last command left it
  uint8_t data[4];            // what registers 0-3 were written
  // Stays until it is written again; SetMode and Clamp use it.
  uint8_t argument;
  uint8_t result;
  uint8_t mode;
  uint8_t status;             // the status byte registers 4 read
  uint8_t pending;            // the interrupt causes SERVEMOUSE has not taken, which hold IRQ
  bool down;                  // the host's button now
  // The button as the last Read command found it, which the next one reports as
  // kMouseStatusWasDown.
  bool downAtRead;
  bool moved;                 // since the last read
};

MouseState& State(uint32_t slot) { return CardState<MouseState>(slot); }

MouseState Initial() {
  // The values go by position, so they must follow the order of MouseState's fields.
  return {0, 0, {kDefaultLeast, kDefaultLeast}, {kDefaultGreatest, kDefaultGreatest}, 0, 0, {}, 0, 0, 0, 0, 0, false,
          false, false};
}

// Sets the slot's own IRQ source from `pending` as it stands, so calling it when nothing changed
// does no harm.
void UpdateIrq(uint32_t slot) { CpuSetIrq(CpuIrqSource(int(slot)), State(slot).pending != 0); }

void Interrupt(uint32_t slot, uint8_t cause) {
  State(slot).pending |= cause;
  UpdateIrq(slot);
}

// ---- The vertical blank ------------------------------------------------------------------

void VblStarts(uint64_t cycle, uint32_t slot);

// Puts the slot's one event at the first vertical blank after `after`. The earlier event is
// cancelled first, or a repeated SetMode would leave two running.
void ScheduleVbl(uint32_t slot, uint64_t after) {
  SchedulerSetHandler(kSchedulerMouseCard, VblStarts);
  SchedulerCancel(kSchedulerMouseCard, slot);
  // Goes back to the start of the frame, then forward to the blank. When `after` is the blank's
  // own cycle the result equals it, and the next line moves on a whole frame, so an event never
  // renews itself at the same cycle.
  uint64_t next = after - VideoScannerFrameCycle(after) + kVblFrameCycle;
  if (next <= after) next += kScannerCyclesPerFrame;
  SchedulerAdd(next, kSchedulerMouseCard, slot);
}

// Only a mouse card asking for them has the events: a machine that never does runs as without it.
void VblStarts(uint64_t cycle, uint32_t slot) {
  // An event may outlive the mode or the card that asked for it; it then ends here without
  // renewing itself. The card is tested first because the slot's state is a MouseState only under
  // a mouse card.
  if (SlotsCard(slot) != &kMouseCard || !(State(slot).mode & kMouseModeVblInterrupt)) return;
  Interrupt(slot, kMouseStatusVblCause);
  ScheduleVbl(slot, cycle);
}

// Whether `slot` holds a mouse card with its mouse on, the one the host's mouse reaches.
bool MouseOn(uint32_t slot) { return SlotsCard(slot) == &kMouseCard && (State(slot).mode & kMouseModeOn); }

// ---- Commands ----------------------------------------------------------------------------

int16_t Word(const MouseState& s, int first) { return int16_t(s.data[first] | s.data[first + 1] << 8); }

// std::clamp needs least <= greatest; Initial, Clamp and LoadState each keep to that.
void ClampPosition(MouseState& s) {
  s.x = std::clamp(s.x, s.least[kAxisX], s.greatest[kAxisX]);
  s.y = std::clamp(s.y, s.least[kAxisY], s.greatest[kAxisY]);
}

uint8_t SetMode(uint32_t slot) {
  MouseState& s = State(slot);
  // A refused mode changes nothing: the old mode, its causes and its event go on.
  if (s.argument > kMouseModeAll) return kMouseRefused;
  s.mode = s.argument;
  // With move and blank pending (0x0A), a new mode of 0x03 keeps only the move cause, 0x02.
  s.pending &= s.mode & kCauses;  // the causes the mode no longer asks for go (their bits are the same)
  UpdateIrq(slot);
  // The blank's bit works without kMouseModeOn: mode 0x08 alone still gives blank interrupts,
  // while moves and the button need the mouse on.
  if (s.mode & kMouseModeVblInterrupt)
    ScheduleVbl(slot, CpuAccessCycle());
  else
    SchedulerCancel(kSchedulerMouseCard, slot);
  return kMouseCopyMode;
}

uint8_t Serve(uint32_t slot) {
  MouseState& s = State(slot);
  // Nothing pending means that this card did not raise the interrupt, and the refusal tells the
  // page so.
  if (!s.pending) return kMouseRefused;
  // Replaces only the cause bits: a status of 0xA0 with the blank pending becomes 0xA8. Clearing
  // `pending` afterwards is what releases IRQ.
  s.status = uint8_t((s.status & ~kCauses) | s.pending);
  s.pending = 0;
  UpdateIrq(slot);
  return kMouseCopyStatus;
}

uint8_t Read(MouseState& s) {
  // Built before downAtRead and moved are overwritten below. A button pressed and held gives 0x80
  // at the first read and 0xC0 at the next; after its release one read gives 0x40. The cause bits
  // Serve left are dropped.
  s.status = uint8_t((s.down ? kMouseStatusDown : 0) | (s.downAtRead ? kMouseStatusWasDown : 0) |
                     (s.moved ? kMouseStatusMoved : 0));
  s.downAtRead = s.down;
  s.moved = false;
  s.shownX = s.x;
  s.shownY = s.y;
  return kMouseCopyPosition | kMouseCopyStatus;
}

// Leaves `down` alone, since that follows the host's button, and leaves pending interrupts for
// Serve.
uint8_t Clear(MouseState& s) {
  s.x = s.y = s.shownX = s.shownY = 0;
  s.status = 0;
  s.downAtRead = s.moved = false;
  return kMouseCopyPosition | kMouseCopyStatus;
}

// Changes the live position only. The result 0 has the page copy nothing, and the registers show
// the new position after the next Read. With the default window, an X of 2000 becomes 1023.
uint8_t Position(MouseState& s) {
  s.x = Word(s, 0);
  s.y = Word(s, 2);
  ClampPosition(s);
  return 0;
}

uint8_t Clamp(MouseState& s) {
  int16_t least = Word(s, 0), greatest = Word(s, 2);
  // Tested before anything is stored: the argument indexes arrays of two, and a reversed window
  // would break ClampPosition. A window of a single value is allowed.
  if (s.argument > kAxisY || least > greatest) return kMouseRefused;
  s.least[s.argument] = least;
  s.greatest[s.argument] = greatest;
  ClampPosition(s);
  return 0;
}

// Moves to the low end of both axes without setting `moved` or changing the registers.
uint8_t Home(MouseState& s) {
  s.x = s.least[kAxisX];
  s.y = s.least[kAxisY];
  return 0;
}

// Replaces the whole state, so the mode is 0 and nothing is pending by the time IRQ is updated and
// the blank's event cancelled.
uint8_t Init(uint32_t slot) {
  State(slot) = Initial();
  UpdateIrq(slot);
  SchedulerCancel(kSchedulerMouseCard, slot);
  return kMouseCopyPosition | kMouseCopyStatus | kMouseCopyMode;
}

uint8_t Perform(uint32_t slot, uint8_t command) {
  MouseState& s = State(slot);
  switch (command) {
    case kMouseCommandSetMode: return SetMode(slot);
    case kMouseCommandServe: return Serve(slot);
    case kMouseCommandRead: return Read(s);
    case kMouseCommandClear: return Clear(s);
    case kMouseCommandPos: return Position(s);
    case kMouseCommandClamp: return Clamp(s);
    case kMouseCommandHome: return Home(s);
    case kMouseCommandInit: return Init(slot);
    default: return kMouseRefused;
  }
}

// ---- Registers ---------------------------------------------------------------------------

uint8_t ReadPosition(uint16_t, uint16_t address, uint8_t, uint8_t) {
  const MouseState& s = State(CardSlotOf(address));
  // Bit 1 of the address picks Y over X and bit 0 the high byte: a shownX of 0x0123 reads as 23,
  // then 01.
  int16_t word = (address & 0x02) ? s.shownY : s.shownX;
  return uint8_t(uint16_t(word) >> ((address & 0x01) * 8));
}
uint8_t ReadStatus(uint16_t, uint16_t address, uint8_t, uint8_t) { return State(CardSlotOf(address)).status; }
uint8_t ReadMode(uint16_t, uint16_t address, uint8_t, uint8_t) { return State(CardSlotOf(address)).mode; }
uint8_t ReadResult(uint16_t, uint16_t address, uint8_t, uint8_t) { return State(CardSlotOf(address)).result; }

uint8_t WriteData(uint16_t, uint16_t address, uint8_t, uint8_t value) {
  State(CardSlotOf(address)).data[address & 0x03] = value;
  return 0;
}
uint8_t WriteArgument(uint16_t, uint16_t address, uint8_t, uint8_t value) {
  State(CardSlotOf(address)).argument = value;
  return 0;
}
uint8_t WriteCommand(uint16_t, uint16_t address, uint8_t, uint8_t value) {
  uint32_t slot = CardSlotOf(address);
  uint8_t result = Perform(slot, value);
  // Stored after Perform has returned, because Init overwrites the whole state, the result
  // included.
  State(slot).result = result;
  return 0;
}

// ---- The card ----------------------------------------------------------------------------

const uint8_t* Page(uint32_t) { return kMouseFirmware; }

// A reset turns the mouse off and lets IRQ go; a power-on also forgets the position and window.
void Reset(uint32_t slot, bool powerOn) {
  MouseState& s = State(slot);
  if (powerOn) s = Initial();
  // Needed for a reset without power-on, which keeps the position, the window and the button.
  s.mode = 0;
  s.pending = 0;
  UpdateIrq(slot);
  SchedulerCancel(kSchedulerMouseCard, slot);
}

std::string SaveState(uint32_t slot) {
  const MouseState& s = State(slot);
  StateFieldWriter w;
  // The window goes axis by axis, least before greatest. LoadState's `fields` must list the words
  // in this same order, and the bytes and flags below must match its order too.
  for (int16_t word : {s.x, s.y, s.least[0], s.greatest[0], s.least[1], s.greatest[1], s.shownX, s.shownY})
    w.U16(uint16_t(word));
  w.Bytes(s.data, sizeof s.data);
  for (uint8_t byte : {s.argument, s.result, s.mode, s.status, s.pending}) w.U8(byte);
  for (bool flag : {s.down, s.downAtRead, s.moved}) w.Bool(flag);
  return w.Data();
}

bool LoadState(uint32_t slot, std::string_view data, std::string& message) {
  StateFieldReader r(data);
  // Everything is read into a local copy, so a damaged state leaves the slot's own untouched.
  MouseState s = {};
  uint16_t words[8] = {};
  for (uint16_t& word : words) r.U16(word);
  r.Bytes(s.data, sizeof s.data);
  for (uint8_t* byte : {&s.argument, &s.result, &s.mode, &s.status, &s.pending}) r.U8(*byte);
  for (bool* flag : {&s.down, &s.downAtRead, &s.moved}) r.Bool(*flag);
  int16_t* fields[] = {&s.x, &s.y, &s.least[0], &s.greatest[0], &s.least[1], &s.greatest[1], &s.shownX, &s.shownY};
  for (size_t k = 0; k < std::size(words); ++k) *fields[k] = int16_t(words[k]);
  bool windowsHold = s.least[0] <= s.greatest[0] && s.least[1] <= s.greatest[1];
  // Bytes left over are refused as well as missing ones. The mode and the causes must be ones
  // SetMode and Interrupt could have produced, and the windows must not be reversed, for
  // ClampPosition's sake.
  if (!r.Ok() || r.Left() != 0 || s.mode > kMouseModeAll || (s.pending & ~kCauses) || !windowsHold) {
    message = "The save state is damaged: the mouse card's state does not hold what it should.";
    return false;
  }
  State(slot) = s;
  // ScheduleVbl, which otherwise sets the handler, may not have run yet in this process.
  SchedulerSetHandler(kSchedulerMouseCard, VblStarts);  // the state's events may be its
  return true;
}

constexpr IoHandler UNC = IoReadUnclaimed;
constexpr IoHandler POS = ReadPosition;
constexpr IoHandler STA = ReadStatus;
constexpr IoHandler MOD = ReadMode;
constexpr IoHandler RES = ReadResult;
constexpr IoHandler DAT = WriteData;
constexpr IoHandler ARG = WriteArgument;
constexpr IoHandler CMD = WriteCommand;

}  // namespace

// clang-format off
const CardType kMouseCard = {
    "Mouse Card",
//   x0   x1   x2   x3   x4   x5   x6   x7   x8   x9   xA   xB   xC   xD   xE   xF
    {POS, POS, POS, POS, STA, MOD, UNC, RES, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC},
    {DAT, DAT, DAT, DAT, UNC, UNC, ARG, CMD, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC},
    Page, nullptr, Reset, nullptr, SaveState, LoadState,
};
// clang-format on

bool MouseCardIsOn() {
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot)
    if (MouseOn(slot)) return true;
  return false;
}

void MouseCardApplyMove(int32_t x, int32_t y) {
  auto scaled = [](int32_t fraction, int16_t least, int16_t greatest) {
    // 64 bits, because a fraction of 65,535 times a window as wide as 65,535 does not fit in 32.
    // Adding half the scale rounds to the nearest: 32,768 in the window 0 to 1023 gives 512, and
    // 65,535 gives exactly 1023.
    int64_t f = std::clamp(fraction, 0, kMouseHostScale);
    return int16_t(least + (f * (greatest - least) + kMouseHostScale / 2) / kMouseHostScale);
  };
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot) {
    if (!MouseOn(slot)) continue;
    MouseState& s = State(slot);
    int16_t nx = scaled(x, s.least[kAxisX], s.greatest[kAxisX]), ny = scaled(y, s.least[kAxisY], s.greatest[kAxisY]);
    // A host move too small to change the scaled position sets no flag and makes no interrupt.
    if (nx == s.x && ny == s.y) continue;
    s.x = nx;
    s.y = ny;
    s.moved = true;
    if (s.mode & kMouseModeMoveInterrupt) Interrupt(slot, kMouseStatusMoveCause);
  }
}

void MouseCardApplyButton(bool down) {
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot) {
    if (!MouseOn(slot)) continue;
    MouseState& s = State(slot);
    // Worked out before `down` is overwritten. Only the change from up to down interrupts; a
    // release or a repeated press just updates the state.
    bool pressed = down && !s.down;
    s.down = down;
    if (pressed && (s.mode & kMouseModeButtonInterrupt)) Interrupt(slot, kMouseStatusButtonCause);
  }
}
