// The slot bus: slots 1-7 each hold a card (cards/card.h) or nothing, and the bus takes the
// machine's accesses to them.
//
// The I/O page's $C090-$C0FF reach the cards' registers through SlotsIoRead and SlotsIoWrite;
// $Cn00-$CnFF show the card in slot n's page; $C800-$CFFF show the expansion ROM of the card that
// holds it. An access to a card's $Cn page (a data access, or code running there) gives that card
// $C800-$CFFF and an access to $CFFF releases it; on the //e, with the internal ROM at $C100-$CFFF (INTCXROM) no card is reached,
// and an access to the internal $C3 page holds the internal $C800 ROM until $CFFF. Which cards
// sit in which slots is handed in through SlotCards (machine/setup.h) before the machine starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cards/card.h"
#include "machine/setup.h"
#include "machine/state_file.h"

constexpr uint32_t kSlotFirst = 1;
constexpr uint32_t kSlotLast = 7;

// A slot: the card in it (null: empty) and the card's state.
struct CardSlot {
  const CardType* type = nullptr;
  alignas(std::max_align_t) uint8_t state[kCardStateSize] = {};
};

// The slots' part of the machine (machine/machine.h: Slots()): plain data, copied with it. A new
// one holds the default cards, which SlotsInstall replaces with SlotCards' at the start.
struct SlotsState {
  SlotsState();
  CardSlot slot[kSlotCount];
};

// ---- Operations --------------------------------------------------------------------------

// Machine start: puts the cards SlotCards names into the slots, each with a cleared state; a
// name no card has, a second one of a card the machine has once only, or a card in a slot the
// machine's own firmware uses (cards/registry.h: CardFindRefused) leaves its slot empty.
void SlotsInstall();
// Takes every card out (the flat RAM machine of the CPU tests).
void SlotsEmptyAll();
// Puts `type` (null: none) into `slot` with a cleared state and shows its page.
void SlotsInsert(uint32_t slot, const CardType* type);
// The card in `slot`, or null.
const CardType* SlotsCard(uint32_t slot);
// A power-on (true) or warm reset: every card's reset.
void SlotsReset(bool powerOn);
// Once per time slice: every card's update with the cycles the slice ran.
void SlotsUpdate(uint32_t cycles);

// ---- The bus -----------------------------------------------------------------------------

// $C090-$C0FF: the I/O page's handlers for the slots' registers.
uint8_t SlotsIoRead(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
uint8_t SlotsIoWrite(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
// A data read of $C100-$CFFF (after the $C800 rule, the byte the CPU sees; in "Exact" an empty
// slot's page is the idle bus; a card with page registers answers its page) and a data write;
// `pc` is where the next instruction is fetched from, which selects a card in its turn.
uint8_t SlotsBusRead(uint16_t pc, uint16_t address);
void SlotsBusWrite(uint16_t pc, uint16_t address, uint8_t value);
// A call, return or indirect jump to `pc`: fetches from a card's page select the card. In "Exact"
// the CPU tells of every opcode fetch from a card's page. "As specified" tells only of those
// jumps and after the accesses above (a card's firmware lets go of the others' ROM with an access
// to $CFFF, after which its own fetches take it), which is where running code changes cards; a
// JMP absolute, a branch or code running into a card's page is not heard there.
void SlotsBusFetch(uint16_t pc);

// ---- For the memory ----------------------------------------------------------------------

// The page the card in `slot` shows at $Cn00. An empty slot (or a card without a page of its
// own) shows the ROM file's page for the slot, unless that page is a card's (the Disk II's boot
// page in slot 6): then a page of RTS.
const uint8_t* SlotsPage(uint32_t slot);
// The expansion ROM of the card in `slot`, or null when it has none.
const uint8_t* SlotsExpansionRom(uint32_t slot);

// ---- Save states -------------------------------------------------------------------------

// A section naming each slot's card, and one of each card's own data.
void SlotsSaveState(StateWriter& writer);
// Puts the file's cards into the slots where they differ from this machine's (a state is the
// machine it was made of) and reads the cards' data; false with a message, and the slots as they
// were, when the file names a card this program does not have or its data is damaged. A file
// without the section is taken as is.
bool SlotsLoadState(const StateFile& file, std::string& message);

// SlotCards at the defaults: the clock card in slot 1, the serial card in slot 2, the sound card
// in slot 4, the Disk II in slot 6, the hard-disk card in slot 7, and the mouse card in slot 5
// when MachineType is the //e.
void SlotsUseDefaults();

// ---- For tests ---------------------------------------------------------------------------

// Every slot empty and SlotCards back at its defaults, as at process start.
void SlotsResetState();
