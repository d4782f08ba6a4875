/*
 * Finds kinds of card by name and decides which slots may not hold the card they name. Lookups go
 * through CardTypes, which puts the built-in kinds before the registered ones. The two checks
 * return a slot to be emptied or refused, and 0 when the choice stands.
 */
#include "cards/registry.h"

#include <algorithm>

#include "cards/clock/clock_card.h"
#include "cards/disk2/disk2_card.h"
#include "cards/harddisk/harddisk_card.h"
#include "cards/mouse/mouse_card.h"
#include "cards/serial/serial_card.h"
#include "cards/sound/sound_card.h"

namespace {

constexpr uint32_t kApple2eFirmwareSlot = 3;  // the //e's own 80-column firmware answers at $C300

const CardType* const kBuiltInCards[] = {&kSerialCard, &kDisk2Card, &kClockCard,
                                         &kSoundCard, &kMouseCard, &kHardDiskCard};

// The kinds a test added; the machine's own never change.
std::vector<const CardType*>& Registered() {
  // Made at its first use, so a lookup while other files' globals are still being built finds a
  // finished list.
  static std::vector<const CardType*> registered;
  return registered;
}

}  // namespace

std::vector<const CardType*> CardTypes() {
  std::vector<const CardType*> types(std::begin(kBuiltInCards), std::end(kBuiltInCards));
  types.insert(types.end(), Registered().begin(), Registered().end());
  return types;
}

const CardType* CardFind(std::string_view name) {
  // The list is a temporary copy, but the pointers in it lead to the card types themselves and
  // stay good after it is gone.
  for (const CardType* type : CardTypes())
    if (name == type->name) return type;
  return nullptr;
}

uint32_t CardFindRepeat(const std::string (&cards)[kSlotCount], std::string& message) {
  for (uint32_t slot = 1; slot < kSlotCount; ++slot) {
    const CardType* type = CardFind(cards[slot]);
    // Empty slots and unknown names are passed over.
    if (!type || !type->onePerMachine) continue;
    for (uint32_t earlier = 1; earlier < slot; ++earlier) {
      if (cards[earlier] != cards[slot]) continue;
      message = "The machine has one " + cards[slot] + " at most: slots " + std::to_string(earlier) + " and " +
                std::to_string(slot) + " both name it.";
      // Gives the later slot: with the serial card in 2 and 5 it returns 5, so a caller that
      // empties the slot keeps the first card.
      return slot;
    }
  }
  return 0;
}

uint32_t CardFindRefused(const std::string (&cards)[kSlotCount], bool apple2e, std::string& message) {
  // Comes before the repeats, so slot 3 is the first to be reported.
  if (apple2e && !cards[kApple2eFirmwareSlot].empty()) {
    message = "The //e's 80-column firmware uses slot 3: the " + cards[kApple2eFirmwareSlot] + " cannot go there.";
    return kApple2eFirmwareSlot;
  }
  return CardFindRepeat(cards, message);
}

void CardRegister(const CardType* type) {
  // A name already known is ignored. Only the pointer is kept, so the type must last until
  // CardUnregister.
  if (!CardFind(type->name)) Registered().push_back(type);
}

void CardUnregister(const CardType* type) { std::erase(Registered(), type); }
