/*
 * Keeps a snapshot of the host's local time in the slot's state and hands it out one byte per
 * register. A write to register 0 replaces all five fields together, while a read returns what is
 * stored, so a program writes first and then reads fields that belong to one moment.
 */
#include "cards/clock/clock_card.h"

#include <string>

#include "host/host.h"
#include "machine/state_file.h"

namespace {

enum ClockField : uint8_t { kMonth, kWeekday, kDay, kHour, kMinute, kFieldCount };

// The time the last write to $C0n0 took, field by field.
struct ClockState {
  uint8_t field[kFieldCount];
};

ClockState& State(uint32_t slot) { return CardState<ClockState>(slot); }

// The register number is the index, so $C0n3 gives the hour. The table puts this handler on
// registers 0 to 4 only, which keeps the index inside the array.
uint8_t ReadField(uint16_t, uint16_t address, uint8_t, uint8_t) {
  return State(CardSlotOf(address)).field[address & 0x0F];
}

uint8_t TakeTime(uint16_t, uint16_t address, uint8_t, uint8_t) {
  HostLocalTime now = HostGetLocalTime();
  State(CardSlotOf(address)) = {{uint8_t(now.month), uint8_t(now.weekday), uint8_t(now.day), uint8_t(now.hour),
                                 uint8_t(now.minute)}};
  return 0;
}

const uint8_t* Page(uint32_t) { return kClockFirmware; }

std::string SaveState(uint32_t slot) {
  StateFieldWriter writer;
  writer.Bytes(State(slot).field, kFieldCount);
  return writer.Data();
}

bool LoadState(uint32_t slot, std::string_view data, std::string& message) {
  StateFieldReader reader(data);
  // Filled aside, so a record that is too short or too long leaves the slot's time as it was.
  ClockState state = {};
  if (!reader.Bytes(state.field, kFieldCount) || reader.Left() != 0) {
    message = "The save state is damaged: the clock card's time does not hold what it should.";
    return false;
  }
  State(slot) = state;
  return true;
}

constexpr IoHandler UNC = IoReadUnclaimed;
constexpr IoHandler FLD = ReadField;
constexpr IoHandler TAK = TakeTime;

}  // namespace

// clang-format off
const CardType kClockCard = {
    "Clock Card",
//   x0   x1   x2   x3   x4   x5   x6   x7   x8   x9   xA   xB   xC   xD   xE   xF
    {FLD, FLD, FLD, FLD, FLD, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC},
    {TAK, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC},
    Page, nullptr, nullptr, nullptr, SaveState, LoadState,
};
// clang-format on
