// The kinds of card the machine knows, by name: the serial card, the Disk II, the clock card,
// the mouse card, the hard-disk card, and any a test registers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cards/card.h"
#include "machine/setup.h"

// What an empty slot is called where a card's name would stand (the settings hold "").
inline constexpr const char* kCardNoneName = "empty";

// The kind of card of that name, or null when there is none.
const CardType* CardFind(std::string_view name);
// Every kind, in the order the dialog lists them.
std::vector<const CardType*> CardTypes();
// The first slot of `cards` (names by slot, "" for none) that names a card the machine can have
// once only a second time, with the message saying so in `message`; 0 when there is none.
uint32_t CardFindRepeat(const std::string (&cards)[kSlotCount], std::string& message);
// The first slot of `cards` that may not hold its card: one the machine's own firmware uses (slot
// 3 on the //e) or a repeat as above, with the message naming it; 0 when there is none.
uint32_t CardFindRefused(const std::string (&cards)[kSlotCount], bool apple2e, std::string& message);
// Adds a kind (a test's own card) until CardUnregister; its name must be new.
void CardRegister(const CardType* type);
void CardUnregister(const CardType* type);
