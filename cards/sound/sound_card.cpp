#include "cards/sound/sound_card.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "devices/mixer.h"
#include "devices/psg.h"
#include "devices/via6522.h"
#include "host/audio.h"
#include "machine/machine.h"
#include "machine/machine_state.h"
#include "machine/scheduler.h"
#include "machine/state_file.h"

namespace {

constexpr uint32_t kSides = 2;
constexpr uint8_t kChipSelect = 0x80;  // address bit 7: the second 6522
constexpr uint8_t kRegisterMask = 0x0F;
// Port B's pins at the sound chip.
constexpr uint8_t kBusControl = 0x03;  // BC1 (bit 0) and BDIR (bit 1): PsgBusMode
constexpr uint8_t kChipRunning = 0x04;  // the reset line, active low
constexpr size_t kChipFieldsLimit = 1024;  // more than either chip's fields take

struct SoundSide {
  Via6522State via;
  PsgState psg;
};

// Both 6522s have run to `viaCycle` and both chips have rendered to `psgCycle`, cycles of the
// machine.
struct SoundCardState {
  SoundSide side[kSides];
  uint64_t viaCycle;
  uint64_t psgCycle;
};

SoundCardState& State(uint32_t slot) { return CardState<SoundCardState>(slot); }

// The host's side, not the machine: what the chips rendered since the slice began, for the
// mixer; a machine run without slices keeps the last second of it at most.
std::vector<float> rendered[kSides];
constexpr size_t kMostRendered = kHostMixerRate;
constexpr uint64_t kLongestRender = 1u << 30;  // clocks the chips are run for at once

uint64_t Now() { return CpuAccessCycle(); }

// The chips catch up with `cycle`; while nobody listens they skip to the same state without
// samples, and catch up only when their bus changes, so that an idle card costs next to nothing.
void RenderTo(SoundCardState& card, uint64_t cycle) {
  bool heard = MixerIsListening();
  while (cycle > card.psgCycle) {
    uint32_t clocks = uint32_t(std::min<uint64_t>(cycle - card.psgCycle, kLongestRender));
    for (uint32_t n = 0; n < kSides; ++n) {
      if (rendered[n].size() > kMostRendered) rendered[n].clear();
      if (heard)
        PsgRender(card.side[n].psg, clocks, rendered[n]);
      else
        PsgSkip(card.side[n].psg, clocks);
    }
    card.psgCycle += clocks;
  }
}

void AdvanceTo(SoundCardState& card, uint64_t cycle) {
  if (cycle <= card.viaCycle) return;
  uint32_t cycles = uint32_t(cycle - card.viaCycle);
  for (SoundSide& side : card.side) Via6522Advance(side.via, cycles);
  card.viaCycle = cycle;
}

// The IRQ line as the 6522s pull it, and the timers' next wake-up.
void Follow(uint32_t slot) {
  SoundCardState& card = State(slot);
  bool irq = false;
  uint32_t next = kViaNoInterrupt;
  for (const SoundSide& side : card.side) {
    irq = irq || Via6522IsIrq(side.via);
    next = std::min(next, Via6522GetCyclesToInterrupt(side.via));
  }
  CpuSetIrq(CpuIrqSource(int(slot)), irq);
  SchedulerCancel(kSchedulerSoundCard, slot);
  if (next != kViaNoInterrupt) SchedulerAdd(card.viaCycle + next, kSchedulerSoundCard, slot);
}

void TimerDue(uint64_t cycle, uint32_t slot) {
  AdvanceTo(State(slot), cycle);
  Follow(slot);
}

// The chip's bus as the 6522's ports drive it now; a read puts the chip's byte on port A.
void DriveChip(SoundSide& side) {
  uint8_t control = Via6522GetPortB(side.via);
  if (!(control & kChipRunning)) {
    PsgReset(side.psg);
    side.via.inputA = kPsgBusIdle;
    return;
  }
  side.via.inputA = PsgBus(side.psg, PsgBusMode(control & kBusControl), Via6522GetPortA(side.via));
}

// The 6522 that a page offset addresses.
SoundSide& SideAt(SoundCardState& card, uint8_t offset) { return card.side[(offset & kChipSelect) ? 1 : 0]; }

uint8_t PageRead(uint32_t slot, uint8_t offset) {
  SoundCardState& card = State(slot);
  AdvanceTo(card, Now());
  uint8_t value = Via6522Read(SideAt(card, offset).via, offset & kRegisterMask);
  Follow(slot);
  return value;
}

bool DrivesTheChip(uint8_t reg) {
  return reg == VIA_ORA || reg == VIA_ORB || reg == VIA_DDRA || reg == VIA_DDRB || reg == VIA_ORA_NH;
}

void PageWrite(uint32_t slot, uint8_t offset, uint8_t value) {
  SoundCardState& card = State(slot);
  uint64_t now = Now();
  AdvanceTo(card, now);
  SoundSide& side = SideAt(card, offset);
  uint8_t reg = offset & kRegisterMask;
  Via6522Write(side.via, reg, value);
  if (DrivesTheChip(reg)) {
    RenderTo(card, now);
    DriveChip(side);
  }
  Follow(slot);
}

void Reset(uint32_t slot, bool powerOn) {
  SchedulerSetHandler(kSchedulerSoundCard, TimerDue);
  SoundCardState& card = State(slot);
  uint64_t now = Now();
  if (powerOn) {
    card = SoundCardState{};
    for (SoundSide& side : card.side) {
      PsgSetRates(side.psg, MachineCyclesPerSecond(), kHostMixerRate);
      PsgReset(side.psg);
    }
    card.psgCycle = now;
  }
  RenderTo(card, now);
  card.viaCycle = now;
  for (SoundSide& side : card.side) {
    Via6522Reset(side.via);
    DriveChip(side);
  }
  Follow(slot);
}

// The 6522s catch up at their accesses and their timers' events; the slice's sound goes out.
void Update(uint32_t slot, uint32_t) {
  if (!MixerIsListening()) return;
  RenderTo(State(slot), Now());
  MixerPlay(rendered[0], rendered[1]);
  for (std::vector<float>& side : rendered) side.clear();
}

std::string SaveState(uint32_t slot) {
  const SoundCardState& card = State(slot);
  StateFieldWriter writer;
  writer.U64(card.viaCycle);
  writer.U64(card.psgCycle);
  for (const SoundSide& side : card.side) {
    writer.Text(Via6522SaveFields(side.via));
    writer.Text(PsgSaveFields(side.psg));
  }
  return writer.Data();
}

bool LoadState(uint32_t slot, std::string_view data, std::string& message) {
  StateFieldReader reader(data);
  SoundCardState card{};
  bool ok = reader.U64(card.viaCycle) && reader.U64(card.psgCycle);
  for (SoundSide& side : card.side) {
    std::string via, psg;
    ok = ok && reader.Text(via, kChipFieldsLimit) && reader.Text(psg, kChipFieldsLimit) &&
         Via6522LoadFields(via, side.via) && PsgLoadFields(psg, side.psg);
  }
  if (!ok || reader.Left() != 0) {
    message = "The save state is damaged: the sound card's chips do not hold what they should.";
    return false;
  }
  State(slot) = card;
  return true;
}

// Its page is its registers: it answers no I/O address.
constexpr IoHandler UNC = IoReadUnclaimed;

}  // namespace

// clang-format off
const CardType kSoundCard = {
    "Sound Card",
//   x0   x1   x2   x3   x4   x5   x6   x7   x8   x9   xA   xB   xC   xD   xE   xF
    {UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC},
    {UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC},
    nullptr, nullptr, Reset, Update, SaveState, LoadState, false, PageRead, PageWrite,
};
// clang-format on
