#include "cards/registry.h"

#include <algorithm>

#include "cards/disk2/disk2_card.h"
#include "cards/serial/serial_card.h"

namespace {

const CardType* const kBuiltInCards[] = {&kSerialCard, &kDisk2Card};

// The kinds a test added; the machine's own never change.
std::vector<const CardType*>& Registered() {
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
  for (const CardType* type : CardTypes())
    if (name == type->name) return type;
  return nullptr;
}

void CardRegister(const CardType* type) {
  if (!CardFind(type->name)) Registered().push_back(type);
}

void CardUnregister(const CardType* type) { std::erase(Registered(), type); }
