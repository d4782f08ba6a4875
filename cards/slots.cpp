#include "cards/slots.h"

#include <algorithm>
#include <iterator>

#include "cards/registry.h"
#include "machine/machine.h"
#include "machine/setup.h"
#include "memory/memory.h"

namespace {

constexpr uint16_t kExpansionRelease = 0xCFFF;
constexpr uint32_t kFirstSlotPage = 0xC1;
constexpr uint32_t kLastSlotPage = 0xC7;
constexpr uint32_t kSlot3 = 3;
constexpr const char* kSlotsSection = "slots";
constexpr uint32_t kSectionVersion = 1;
constexpr size_t kCardNameLimit = 64;  // longer than any card's name

// Slot n's cards as the defaults have them: the clock card in 1, the serial card in 2, the sound
// card in 4, the Disk II in 6, the hard-disk card in 7.
const char* const kDefaultSlotCards[kSlotCount] = {"",        "Clock Card", "Serial Card", "", "Sound Card", "",
                                                   "Disk II", "Hard Disk Card"};
// The //e's default slot 5 holds the mouse card; the ][+'s is empty.
constexpr uint32_t kApple2eMouseSlot = 5;
constexpr const char* kApple2eMouseCard = "Mouse Card";

const char* DefaultSlotCard(uint32_t slot) {
  bool mouse = slot == kApple2eMouseSlot && MachineType == MACHINE_APPLE2E;
  return mouse ? kApple2eMouseCard : kDefaultSlotCards[slot];
}

constexpr uint8_t kOpRts = 0x60;

// What an empty slot shows where the ROM file's page is a card's: a call into it returns at once.
struct IdlePage {
  uint8_t bytes[kCardPageSize];
  constexpr IdlePage() : bytes() {
    for (uint8_t& byte : bytes) byte = kOpRts;
  }
};
constexpr IdlePage kIdle;
const uint8_t* const kIdlePage = kIdle.bytes;

CardSlot& SlotAt(uint32_t slot) { return Slots().slot[slot]; }

// The card's handlers for an empty slot: the idle bus.
const CardType kEmptySlot = {
    "",
    {IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed,
     IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed,
     IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed},
    {IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed,
     IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed,
     IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed, IoReadUnclaimed},
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

const CardType& TypeAt(uint32_t slot) {
  const CardType* type = SlotAt(slot).type;
  return type ? *type : kEmptySlot;
}

// On the //e, whether the internal ROM answers at $Cn00 instead of the card.
bool InternalPageShows(uint32_t slot) {
  if (!MachineIsApple2e()) return false;
  uint32_t mode = Memory().mode;
  return !(mode & MEMFLAG_SLOTCXROM) || (slot == kSlot3 && !(mode & MEMFLAG_SLOTC3ROM));
}

// The $C800 rule for an access to `address` ($C100-$CFFF).
void SelectExpansion(uint16_t address) {
  uint32_t mode = Memory().mode;
  uint32_t held = mode & (MEMFLAG_EXPANSION | MEMFLAG_INTC8ROM);
  if (address == kExpansionRelease) {
    held = 0;
  } else {
    uint32_t page = address >> 8;
    if (page > kLastSlotPage) return;  // $C800-$CFFE change nothing
    uint32_t slot = page & 0x07;
    if (InternalPageShows(slot)) {
      if (slot == kSlot3) held |= MEMFLAG_INTC8ROM;
    } else if (TypeAt(slot).expansionRom) {
      held = (held & MEMFLAG_INTC8ROM) | slot << kMemoryExpansionShift;
    } else {
      return;  // a card without an expansion ROM: the common case, firmware in its own page
    }
  }
  if (held != (mode & (MEMFLAG_EXPANSION | MEMFLAG_INTC8ROM))) MemorySetExpansion(held);
}

// "Exact": nothing drives the bus at an empty slot's page. Where the internal ROM shows instead,
// and at the ][+'s slot 3, whose ROM file has a page of its own there, the byte is the ROM's.
bool ReadsIdleBus(uint16_t address) {
  uint32_t page = address >> 8;
  if (!MachineIsExact() || page < kFirstSlotPage || page > kLastSlotPage) return false;
  uint32_t slot = page & 0x07;
  if (SlotAt(slot).type || InternalPageShows(slot)) return false;
  return MachineIsApple2e() || slot != kSlot3;
}

// The card whose page registers answer at `address`, or null: no card with registers shows there.
const CardType* PageRegisters(uint16_t address) {
  uint32_t page = address >> 8;
  if (page < kFirstSlotPage || page > kLastSlotPage) return nullptr;
  uint32_t slot = page & 0x07;
  const CardType* type = SlotAt(slot).type;
  if (!type || !type->pageRead || InternalPageShows(slot)) return nullptr;
  return type;
}

// After a data access at `address`, the processor's next fetch at `pc` selects its card again;
// an access in that very page (other than $CFFF's) has selected it already.
void FetchAfter(uint16_t pc, uint16_t address) {
  if ((pc >> 8) != (address >> 8) || address == kExpansionRelease) SlotsBusFetch(pc);
}

std::string Described(const std::string& name) {
  return name.empty() ? "no card" : "the card " + StateQuoted(name);
}

std::string CardSection(uint32_t slot) { return "slot " + std::to_string(slot); }

// The names in the file's section, slot by slot; false when it is damaged.
bool ReadNames(const StateSection& section, std::string (&names)[kSlotCount]) {
  StateFieldReader in(section.data);
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot) in.Text(names[slot], kCardNameLimit);
  return in.Ok() && in.Left() == 0;
}

// The card of each name the file gives, in `types`; false with a message when this program has
// no card of a name, or the file's cards could not sit in a machine together.
bool FindTypes(const std::string (&names)[kSlotCount], const CardType* (&types)[kSlotCount], std::string& message) {
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot) {
    types[slot] = names[slot].empty() ? nullptr : CardFind(names[slot]);
    if (names[slot].empty() || types[slot]) continue;
    message = "The save state was made with " + Described(names[slot]) + " in slot " + std::to_string(slot) +
              ", which this program does not have.";
    return false;
  }
  return CardFindRefused(names, MachineIsApple2e(), message) == 0;
}

// The state is the machine: a slot whose card differs from the file's takes the file's card.
void TakeTypes(const CardType* const (&types)[kSlotCount]) {
  bool changed = false;
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot) {
    if (SlotAt(slot).type == types[slot]) continue;
    SlotAt(slot) = CardSlot{types[slot]};
    changed = true;
  }
  if (changed) MemoryShowSlots();
}

bool LoadCards(const StateFile& file, std::string& message) {
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot) {
    const CardType& type = TypeAt(slot);
    const StateSection* section = file.Find(CardSection(slot));
    if (!type.loadState || !section) continue;
    if (!type.loadState(slot, section->data, message)) return false;
  }
  return true;
}

}  // namespace

std::string SlotCards[kSlotCount] = {DefaultSlotCard(0), DefaultSlotCard(1), DefaultSlotCard(2), DefaultSlotCard(3),
                                     DefaultSlotCard(4), DefaultSlotCard(5), DefaultSlotCard(6), DefaultSlotCard(7)};

SlotsState::SlotsState() {
  for (uint32_t n = kSlotFirst; n <= kSlotLast; ++n) slot[n].type = CardFind(DefaultSlotCard(n));
}

void* CardStateRoom(uint32_t slot) { return SlotAt(slot).state; }

void SlotsInstall() {
  std::string cards[kSlotCount];
  std::copy(std::begin(SlotCards), std::end(SlotCards), std::begin(cards));
  std::string message;
  while (uint32_t refused = CardFindRefused(cards, MachineIsApple2e(), message)) cards[refused] = "";
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot) SlotAt(slot) = CardSlot{CardFind(cards[slot])};
}

void SlotsEmptyAll() {
  for (uint32_t slot = 0; slot < kSlotCount; ++slot) SlotAt(slot) = CardSlot{};
}

void SlotsInsert(uint32_t slot, const CardType* type) {
  SlotAt(slot) = CardSlot{type};
  MemoryShowSlots();
}

const CardType* SlotsCard(uint32_t slot) { return SlotAt(slot).type; }

void SlotsReset(bool powerOn) {
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot)
    if (TypeAt(slot).reset) TypeAt(slot).reset(slot, powerOn);
}

void SlotsUpdate(uint32_t cycles) {
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot)
    if (TypeAt(slot).update) TypeAt(slot).update(slot, cycles);
}

// ---- The bus -----------------------------------------------------------------------------

uint8_t SlotsIoRead(uint16_t pc, uint16_t address, uint8_t write, uint8_t value) {
  return TypeAt(CardSlotOf(address)).read[address & 0x0F](pc, address, write, value);
}

uint8_t SlotsIoWrite(uint16_t pc, uint16_t address, uint8_t write, uint8_t value) {
  return TypeAt(CardSlotOf(address)).write[address & 0x0F](pc, address, write, value);
}

uint8_t SlotsBusRead(uint16_t pc, uint16_t address) {
  SelectExpansion(address);
  uint8_t value;
  if (const CardType* type = PageRegisters(address))
    value = type->pageRead(address >> 8 & 0x07, uint8_t(address));
  else
    value = ReadsIdleBus(address) ? IoIdleBus() : Memory().image[address];
  FetchAfter(pc, address);
  return value;
}

void SlotsBusWrite(uint16_t pc, uint16_t address, uint8_t value) {
  SelectExpansion(address);
  if (const CardType* type = PageRegisters(address)) type->pageWrite(address >> 8 & 0x07, uint8_t(address), value);
  FetchAfter(pc, address);
}

void SlotsBusFetch(uint16_t pc) {
  uint32_t page = pc >> 8;
  if (page >= kFirstSlotPage && page <= kLastSlotPage) SelectExpansion(pc);
}

// ---- For the memory ----------------------------------------------------------------------

const uint8_t* SlotsPage(uint32_t slot) {
  const CardType& type = TypeAt(slot);
  if (type.page) return type.page(slot);
  const uint8_t* filePage = Memory().rom + slot * kCardPageSize;
  for (const CardType* other : CardTypes())
    if (other->page && other->page(slot) == filePage) return kIdlePage;
  return filePage;
}

const uint8_t* SlotsExpansionRom(uint32_t slot) {
  const CardType& type = TypeAt(slot);
  return type.expansionRom ? type.expansionRom(slot) : nullptr;
}

// ---- Save states -------------------------------------------------------------------------

void SlotsSaveState(StateWriter& writer) {
  StateFieldWriter names;
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot) names.Text(TypeAt(slot).name);
  writer.AddSection(kSlotsSection, kSectionVersion, names.Data());
  for (uint32_t slot = kSlotFirst; slot <= kSlotLast; ++slot)
    if (TypeAt(slot).saveState) writer.AddSection(CardSection(slot), kSectionVersion, TypeAt(slot).saveState(slot));
}

bool SlotsLoadState(const StateFile& file, std::string& message) {
  const StateSection* section = file.Find(kSlotsSection);
  if (!section) return true;
  std::string names[kSlotCount];
  if (section->version != kSectionVersion || !ReadNames(*section, names)) {
    message = "The save state is damaged: its section " + StateQuoted(kSlotsSection) + " does not hold what it should.";
    return false;
  }
  const CardType* types[kSlotCount] = {};
  if (!FindTypes(names, types, message)) return false;
  SlotsState before = Slots();
  TakeTypes(types);
  if (LoadCards(file, message)) return true;
  Slots() = before;
  MemoryShowSlots();
  return false;
}

// ---- For tests ---------------------------------------------------------------------------

void SlotsUseDefaults() {
  for (uint32_t slot = 0; slot < kSlotCount; ++slot) SlotCards[slot] = DefaultSlotCard(slot);
}

void SlotsResetState() {
  Slots() = SlotsState{};
  SlotsUseDefaults();
}
