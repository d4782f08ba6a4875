// The kinds of card the machine knows, by name: the serial card and the Disk II, and any a test
// registers.
#pragma once

#include <string_view>
#include <vector>

#include "cards/card.h"

// What an empty slot is called where a card's name would stand (the settings hold "").
inline constexpr const char* kCardNoneName = "empty";

// The kind of card of that name, or null when there is none.
const CardType* CardFind(std::string_view name);
// Every kind, in the order the dialog lists them.
std::vector<const CardType*> CardTypes();
// Adds a kind (a test's own card) until CardUnregister; its name must be new.
void CardRegister(const CardType* type);
void CardUnregister(const CardType* type);
