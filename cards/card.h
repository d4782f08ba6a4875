// A card: what a slot of the machine holds. Each kind of card is a folder cards/NAME/ with its
// state (a plain struct, kept in the slot) and one constant CardType table of its functions;
// cards/slots.h puts them in slots and takes the bus to them, and cards/registry.cpp lists the
// kinds by name.
//
//   struct MyState { uint8_t latch; };                     // plain data, copied with the machine
//   uint8_t MyRead(uint16_t, uint16_t address, uint8_t, uint8_t) {
//     return CardState<MyState>(CardSlotOf(address)).latch;
//   }
//   extern const CardType kMyCard = {"My Card", {MyRead, ...}, {...}, ...};
//
// A card's I/O handlers are the I/O page's own kind (memory/io.h) and learn their slot from the
// address; every other function is handed the slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "memory/io.h"

constexpr uint32_t kCardRegisterCount = 16;      // $C080 + slot × 16
constexpr uint32_t kCardPageSize = 256;          // $Cn00-$CnFF
constexpr uint32_t kCardExpansionSize = 0x800;   // $C800-$CFFF
constexpr size_t kCardStateSize = 1024;          // the room a slot has for its card's state

struct CardType {
  const char* name;  // as shown, saved in the settings and in save states
  IoHandler read[kCardRegisterCount];   // the I/O addresses' reads, by register
  IoHandler write[kCardRegisterCount];  // and writes
  // The 256 bytes at $Cn00, or null: the ROM file's bytes for that slot, as an empty slot shows.
  const uint8_t* (*page)(uint32_t slot);
  // The 2 KB at $C800 while the card holds it, or null: the card has no expansion ROM.
  const uint8_t* (*expansionRom)(uint32_t slot);
  // At a power-on (true) or a warm reset of the machine; null: nothing to do.
  void (*reset)(uint32_t slot, bool powerOn);
  // Once per time slice with the cycles it ran; null: the card keeps no time.
  void (*update)(uint32_t slot, uint32_t cycles);
  // The card's own save-state data, and reading it back (false with a message when damaged);
  // null when the machine saves the card's state elsewhere or it has none.
  std::string (*saveState)(uint32_t slot);
  bool (*loadState)(uint32_t slot, std::string_view data, std::string& message);
  // The card's state is one of the machine's own (the serial card's, the Disk II's) instead of
  // the slot's: the machine has it in one slot at most.
  bool onePerMachine = false;
  // Registers in $Cn00-$CnFF, by the page's offset, or null: the page is bytes, read as memory.
  // Only a card with them takes its page's accesses through the bus's slower path.
  uint8_t (*pageRead)(uint32_t slot, uint8_t offset) = nullptr;
  void (*pageWrite)(uint32_t slot, uint8_t offset, uint8_t value) = nullptr;
};

// The slot, 1-7, whose I/O address ($C090-$C0FF) this is.
constexpr uint32_t CardSlotOf(uint16_t address) { return ((address >> 4) & 0x0F) - 8; }

// The room of the state in `slot` (machine/machine.h: the current machine's slots).
void* CardStateRoom(uint32_t slot);

// The state of the card in `slot` as the card's own struct.
template <typename State>
State& CardState(uint32_t slot) {
  static_assert(std::is_trivially_copyable_v<State> && sizeof(State) <= kCardStateSize &&
                alignof(State) <= alignof(std::max_align_t));
  return *static_cast<State*>(CardStateRoom(slot));
}
