#include "machine/machine.h"
#include "machine/setup.h"
#include "memory/memory.h"

#include <cstring>
#include <string>

#include "cards/slots.h"
#include "cpu/cpu.h"
#include "devices/keyboard.h"
#include "host/host.h"
#include "memory/io.h"
#include "video/video.h"

namespace {

constexpr uint32_t kPageSize = 256;
constexpr uint32_t kBankSize = kMemoryBankSize;
constexpr uint32_t kImageSize = 65536;
constexpr uint32_t kPageFlagsSize = 256;
constexpr uint32_t kFirstCardPage = 0xC1;  // $C100-$CFFF: the slots' and the //e's own ROM
constexpr uint32_t kLastCardPage = 0xCF;
constexpr uint8_t kPageNewer = 0x01;        // Memory().pageFlags bit 0: the image page is newer than its source
// Modes differing only outside it differ in write targets only.
constexpr uint32_t kWriteOnlyBits = ~uint32_t(MEMFLAG_RAMWRT | MEMFLAG_LCWRITE);
constexpr uint32_t kLastImage = kMemoryImageCount - 1;
constexpr uint32_t kFirstCachedImage = 3;  // images 0-2 are image 0 and the slot-0 module's work area

// ROM offsets of the CPU's $C000-$FFFF.
constexpr uint32_t kRomSlotSpace = 0x0000;     // $C000-$CFFF of the peripheral cards
constexpr uint32_t kRomInternalSpace = 0x1000;  // the //e's internal $C000-$CFFF
constexpr uint32_t kRomSystemBase = 0xB000;     // $D000 is offset $2000
constexpr uint32_t kRomDiskPatch = 0x064C;      // slot 6's boot ROM at $C64C-$C64E
constexpr uint8_t kDiskPatchBytes[3] = {0xA9, 0x00, 0xEA};

constexpr uint16_t kResetVector = 0xFFFC;
constexpr uint8_t kOpStaAbsolute = 0x8D;

const char* const kNoMemoryText =
    "The emulator was unable to allocate the memory it requires.  Further execution is not possible.";
const char* const kNoRomText = "Unable to open the required firmware ROM data file.";

uint8_t* ImageAt(uint32_t index) { return Memory().imageBlock.get() + size_t(index) * kImageSize; }

uint8_t* BankPage(uint8_t* bank, uint32_t page) { return bank + page * kPageSize; }

uint8_t* BankOf(uint32_t flag) { return (Memory().mode & flag) ? Memory().auxBank : Memory().mainBank; }

// Takes a block into `owner`, with `view` on it; false when the host has no memory for it.
bool Allocate(MemoryBlock& owner, uint8_t*& view, size_t size) {
  owner.reset(static_cast<uint8_t*>(HostMemoryAllocate(size)));
  view = owner.get();
  return view != nullptr;
}

// A start that failed: nothing is left allocated, and the message says why.
const char* FailStart(const char* text) {
  MemoryDestroy();
  return text;
}

void MakeImageCurrent(uint32_t index) {
  Memory().imageCurrent = index;
  Memory().image = ImageAt(index);
}

// ---- MemoryUpdatePaging, step by step ----------------------------------------------------

// $00-$BF write to the image itself, $C0-$CF nowhere (page $C0 reaches the I/O page).
void SetFixedWriteTargets(uint8_t* image, uint8_t** writes) {
  // The targets of $02-$BF are refined by MapMainArea, but pages $00 and $01 keep the image as
  // target in every mode.
  for (uint32_t p = 0x00; p <= 0xBF; ++p) writes[p] = BankPage(image, p);
  for (uint32_t p = 0xC0; p <= 0xCF; ++p) writes[p] = nullptr;
}

// Only the sources follow ALTZP. Writes still land in the image and reach the chosen bank through
// WriteBackPage.
void MapStackPages(uint8_t** sources) {
  uint8_t* bank = BankOf(MEMFLAG_ALTZP);
  sources[0x00] = BankPage(bank, 0x00);
  sources[0x01] = BankPage(bank, 0x01);
}

void MapMainArea(uint8_t* image, uint8_t** sources, uint8_t** writes) {
  uint8_t* readBank = BankOf(MEMFLAG_RAMRD);
  bool sameBank = !(Memory().mode & MEMFLAG_RAMRD) == !(Memory().mode & MEMFLAG_RAMWRT);
  uint8_t* writeBank = BankOf(MEMFLAG_RAMWRT);
  for (uint32_t p = 0x02; p <= 0xBF; ++p) {
    sources[p] = BankPage(readBank, p);
    writes[p] = sameBank ? BankPage(image, p) : BankPage(writeBank, p);
  }
}

uint8_t* InternalPage(uint32_t p) { return Memory().rom + kRomInternalSpace + (p - 0xC0) * kPageSize; }

// What slot n's card shows at $Cn00; the source tables take no writes there.
uint8_t* CardPage(uint32_t slot) { return const_cast<uint8_t*>(SlotsPage(slot)); }

// $C800-$CFFF: the card's expansion ROM while it holds it, else the internal ROM's bytes.
const uint8_t* ExpansionRom(bool slotRom) {
  uint32_t mode = Memory().mode;
  if (!slotRom || (mode & MEMFLAG_INTC8ROM)) return nullptr;
  uint32_t owner = (mode & MEMFLAG_EXPANSION) >> kMemoryExpansionShift;
  return owner ? SlotsExpansionRom(owner) : nullptr;
}

void MapRomArea(uint8_t** sources) {
  bool slotRom = Memory().mode & MEMFLAG_SLOTCXROM;
  sources[0xC0] = slotRom ? Memory().rom + kRomSlotSpace : InternalPage(0xC0);
  for (uint32_t p = 0xC1; p <= 0xC7; ++p) sources[p] = slotRom ? CardPage(p - 0xC0) : InternalPage(p);
  // The ][+ has no switch for it: its ROM file's internal $C300 page shows where slot 3 is empty.
  bool slot3Rom = slotRom && (MachineIsApple2e() ? (Memory().mode & MEMFLAG_SLOTC3ROM) != 0 : SlotsCard(3) != nullptr);
  if (!slot3Rom) sources[0xC3] = InternalPage(0xC3);
  const uint8_t* expansion = ExpansionRom(slotRom);
  for (uint32_t p = 0xC8; p <= 0xCF; ++p)
    sources[p] = expansion ? const_cast<uint8_t*>(expansion) + (p - 0xC8) * kPageSize : InternalPage(p);
}

// $D000-$FFFF: ROM or language-card RAM; bank 1 of $D000-$DFFF lives at $C000-$CFFF of the bank.
void MapLanguageCard(uint8_t* image, uint8_t** sources, uint8_t** writes) {
  uint8_t* bank = BankOf(MEMFLAG_ALTZP);
  bool readRam = Memory().mode & MEMFLAG_LCREAD;
  bool writeRam = Memory().mode & MEMFLAG_LCWRITE;
  uint32_t bankOffset = (Memory().mode & MEMFLAG_LCBANK2) ? 0 : 0x10;
  for (uint32_t p = 0xD0; p <= 0xFF; ++p) {
    uint8_t* ramPage = BankPage(bank, p < 0xE0 ? p - bankOffset : p);
    sources[p] = readRam ? ramPage : Memory().rom + (p * kPageSize - kRomSystemBase);
    writes[p] = !writeRam ? nullptr : readRam ? BankPage(image, p) : ramPage;
  }
}

// 80STORE: PAGE2 picks the text page's bank (and hi-res page 1's with HIRES), reads and writes.
void MapDisplayPages(uint8_t* image, uint8_t** sources, uint8_t** writes) {
  if (!(Memory().mode & MEMFLAG_80STORE)) return;
  uint8_t* bank = BankOf(MEMFLAG_PAGE2);
  auto map = [&](uint32_t first, uint32_t last) {
    for (uint32_t p = first; p <= last; ++p) {
      sources[p] = BankPage(bank, p);
      writes[p] = BankPage(image, p);
    }
  };
  map(0x04, 0x07);
  if (Memory().mode & MEMFLAG_HIRES) map(0x20, 0x3F);
}

// Writes the image page back to `source` when it holds newer data. $C100-$CFFF is ROM, never
// written through, and a card's page there may be a constant of the program.
void WriteBackPage(uint32_t p, uint8_t* source) {
  bool rom = p >= kFirstCardPage && p <= kLastCardPage;
  if (source && !rom && ((Memory().pageFlags[p] & kPageNewer) || p <= 0x01))
    std::memcpy(source, BankPage(Memory().image, p), kPageSize);
  Memory().pageFlags[p] &= uint8_t(~kPageNewer);
}

// Loads the image pages from their sources; with an old map, only the pages whose source
// changed, after writing them back.
void MovePages(uint8_t* const* oldSources, uint8_t* const* sources) {
  for (uint32_t p = 0; p < 256; ++p) {
    if (oldSources) {
      if (sources[p] == oldSources[p]) continue;
      WriteBackPage(p, oldSources[p]);
    }
    std::memcpy(BankPage(Memory().image, p), sources[p], kPageSize);
  }
}

// Writes back every newer page of image 0 (and the stack pages) to its source.
void WriteBackImage() {
  for (uint32_t p = 0; p < 256; ++p) WriteBackPage(p, Memory().pageSourceTable[Memory().imageCurrent][p]);
}

void PerformPendingUpdate() {
  if (!Memory().pagingUpdatePending) return;
  Memory().pagingUpdatePending = false;
  MemorySelectImage();
}

// ---- The soft-switch handler's steps -----------------------------------------------------

// The map follows Memory().mode after a switch changed it.
void ApplySwitches() {
  ++Memory().pagingSwitchCount;
  Memory().pagingUpdatePending = false;
  if (Memory().multiImageMode) {
    MemorySelectImage();
  } else {
    MemoryUpdatePaging(false, false);
    if (Cpu().moduleSlot == 0) CpuFlushModuleCache();
  }
}

// The switches at power-on, with no first read of the language card's noted.
void SwitchesAtPowerOn() {
  Memory().mode = kMemoryModePowerOn;
  Memory().cardWriteArmed = false;
}

// Whether writing is enabled after an access of $C080-$C08F: "As specified" one access to an odd
// address enables it at once, "Exact" the second of two successive reads of odd addresses.
bool CardWriteAfter(uint8_t n, uint8_t write) {
  bool odd = (n & 0x01) != 0;
  if (!MachineIsExact()) return odd;
  bool armed = Memory().cardWriteArmed;
  Memory().cardWriteArmed = odd && !write;
  if (!odd) return false;
  return (Memory().mode & MEMFLAG_LCWRITE) || (armed && !write);
}

// $C080-$C08F, read or write alike for reading and the bank.
void SwitchLanguageCard(uint8_t n, uint8_t write) {
  bool writing = CardWriteAfter(n, write);
  Memory().mode &= ~uint32_t(MEMFLAG_LCWRITE | MEMFLAG_LCREAD | MEMFLAG_LCBANK2);
  if (writing) Memory().mode |= MEMFLAG_LCWRITE;
  if (!(n & 0x08)) Memory().mode |= MEMFLAG_LCBANK2;
  if (((n >> 1) & 1) == (n & 1)) Memory().mode |= MEMFLAG_LCREAD;
}

// The //e's switches: which flag an address sets or clears.
struct SwitchChange {
  uint8_t address;
  uint32_t flag;
  bool set;
};
// $C006 sets its flag and $C007 clears it, the reverse of the other pairs, because the flag stands
// for the peripheral ROM being visible.
constexpr SwitchChange kSwitchChanges[] = {
    {0x00, MEMFLAG_80STORE, false},  {0x01, MEMFLAG_80STORE, true},    //
    {0x02, MEMFLAG_RAMRD, false},    {0x03, MEMFLAG_RAMRD, true},      //
    {0x04, MEMFLAG_RAMWRT, false},   {0x05, MEMFLAG_RAMWRT, true},     //
    {0x06, MEMFLAG_SLOTCXROM, true}, {0x07, MEMFLAG_SLOTCXROM, false},  //
    {0x08, MEMFLAG_ALTZP, false},    {0x09, MEMFLAG_ALTZP, true},      //
    {0x0A, MEMFLAG_SLOTC3ROM, false}, {0x0B, MEMFLAG_SLOTC3ROM, true},  //
    {0x54, MEMFLAG_PAGE2, false},    {0x55, MEMFLAG_PAGE2, true},      //
    {0x56, MEMFLAG_HIRES, false},    {0x57, MEMFLAG_HIRES, true},      //
};

void SwitchApple2e(uint8_t n) {
  for (const SwitchChange& change : kSwitchChanges) {
    if (change.address != n) continue;
    if (change.set)
      Memory().mode |= change.flag;
    else
      Memory().mode &= ~change.flag;
  }
}

// True when the next instruction is STA $C0xx with xx in [first, last].
bool NextIsStoreTo(uint16_t pc, uint8_t first, uint8_t last) {
  uint8_t opcode = Memory().image[pc];
  uint8_t low = Memory().image[uint16_t(pc + 1)];
  uint8_t high = Memory().image[uint16_t(pc + 2)];
  return opcode == kOpStaAbsolute && high == 0xC0 && low >= first && low <= last;
}

// The common pairs (RAMWRT then RAMRD, language card then RAMRD/RAMWRT) update the map once.
bool ShouldDefer(uint16_t pc, uint8_t n) {
  // RAMWRT changes write targets only, so the next instruction is the same before and after the
  // update and pc needs no limit.
  if ((n == 0x04 || n == 0x05) && NextIsStoreTo(pc, 0x02, 0x03)) return true;
  // A language-card switch can replace the code at $D000-$FFFF, so it is put off only when pc is
  // below $C000. The store that follows reaches this handler under the old map too, as page $C0
  // never has a write target on the banked machine.
  return n >= 0x80 && n <= 0x8F && pc < 0xC000 && NextIsStoreTo(pc, 0x02, 0x05);
}

uint8_t SwitchResult(uint8_t write, uint8_t n) {
  if (write) return 0;
  bool page2Read = n == 0x54 || n == 0x55;
  return page2Read ? IoFloatingBus((Memory().mode & MEMFLAG_PAGE2) != 0) : IoIdleBus();
}

// Which flag each status address reports in bit 7 (inverted for $C015).
struct StatusBit {
  uint8_t address;
  uint32_t flag;
  bool whenClear;
};
constexpr StatusBit kStatusBits[] = {
    {0x11, MEMFLAG_LCBANK2, false},   {0x12, MEMFLAG_LCREAD, false}, {0x13, MEMFLAG_RAMRD, false},
    {0x14, MEMFLAG_RAMWRT, false},    {0x15, MEMFLAG_SLOTCXROM, true}, {0x16, MEMFLAG_ALTZP, false},
    {0x17, MEMFLAG_SLOTC3ROM, false}, {0x18, MEMFLAG_80STORE, false}, {0x1C, MEMFLAG_PAGE2, false},
    {0x1D, MEMFLAG_HIRES, false},
};

bool LoadRom() {
  std::string path = DataFilePath(MachineIsApple2e() ? "APPLE2E.ROM" : "APPLE2.ROM");
  int file = HostFileOpen(path.c_str(), HOST_FILE_READ);
  if (file < 0) return false;
  HostFileRead(file, 0, Memory().rom, kMemoryRomSize);  // a short file leaves the rest zero
  HostFileClose(file);
  std::memcpy(Memory().rom + kRomDiskPatch, kDiskPatchBytes, sizeof kDiskPatchBytes);
  return true;
}

// False as soon as one block cannot be had.
bool AllocateBlocks() {
  MemoryState& m = Memory();
  if (!Allocate(m.auxBankBlock, m.auxBank, kBankSize) || !Allocate(m.pageFlagsBlock, m.pageFlags, kPageFlagsSize) ||
      !Allocate(m.mainBankBlock, m.mainBank, kBankSize) || !Allocate(m.romBlock, m.rom, kMemoryRomSize) ||
      !Allocate(m.imageBlock, m.image, size_t(kMemoryImageCount) * kImageSize))
    return false;
  MakeImageCurrent(0);
  return true;
}

void ReleaseBlock(MemoryBlock& owner, uint8_t*& view) {
  owner.reset();
  view = nullptr;
}

}  // namespace

void MemoryBlockFree::operator()(uint8_t* block) const { HostMemoryFree(block); }

// ---- Paging ------------------------------------------------------------------------------

void MemoryUpdatePaging(bool newImage, bool tablesOnly) {
  if (Memory().flatMachine) return;  // the flat RAM machine has no banks to switch
  uint8_t* image = Memory().image;
  uint8_t** sources = Memory().pageSourceTable[Memory().imageCurrent];
  uint8_t** writes = Memory().pageWriteTable[Memory().imageCurrent];
  if (newImage) SetFixedWriteTargets(image, writes);

  uint8_t* oldSources[256];
  bool keepOldMap = !newImage && !Memory().multiImageMode && !tablesOnly;
  if (keepOldMap) std::memcpy(oldSources, sources, sizeof oldSources);

  if (!tablesOnly) MapStackPages(sources);
  MapMainArea(image, sources, writes);
  if (!tablesOnly) MapRomArea(sources);
  MapLanguageCard(image, sources, writes);
  MapDisplayPages(image, sources, writes);
  if (!tablesOnly) MovePages(keepOldMap ? oldSources : nullptr, sources);
}

uint8_t* MemoryGetMainPointer(uint16_t address) {
  uint32_t page = address >> 8;
  bool shown = Memory().pageSourceTable[Memory().imageCurrent][page] == BankPage(Memory().mainBank, page);
  return shown ? Memory().image + address : Memory().mainBank + address;
}

uint8_t* MemoryGetAuxPointer(uint16_t address) {
  uint32_t page = address >> 8;
  bool shown = Memory().pageSourceTable[Memory().imageCurrent][page] == BankPage(Memory().auxBank, page);
  return shown ? Memory().image + address : Memory().auxBank + address;
}

// ---- The image cache ---------------------------------------------------------------------

void MemorySelectImage() {
  MemoryState& m = Memory();
  for (uint32_t i = 0; i <= m.imageLast; ++i) {
    bool exact = m.imageModes[i] == m.mode;
    bool writesOnly = m.imageLast >= kFirstCachedImage && ((m.imageModes[i] ^ m.mode) & kWriteOnlyBits) == 0;
    if (!exact && !writesOnly) continue;
    MakeImageCurrent(i);
    if (!exact) {
      m.imageModes[i] = m.mode;
      MemoryUpdatePaging(false, true);
    }
    CpuNotifyModule();
    return;
  }
  uint32_t index;
  if (m.imageLast < kLastImage) {
    index = ++m.imageLast;
  } else {
    index = m.replacementCursor > m.imageLast ? 0 : m.replacementCursor;
    m.replacementCursor = index + 1;
  }
  m.imageModes[index] = m.mode;
  MakeImageCurrent(index);
  MemoryUpdatePaging(true, false);
  CpuNotifyModule();
}

void MemorySetMultiImage(bool enable) {
  if (Memory().multiImageMode) {
    PerformPendingUpdate();
  } else {
    WriteBackImage();
  }
  // Images above 2 are rebuilt from their sources before use, so they need no decommitting.
  Memory().multiImageMode = enable;
  MakeImageCurrent(0);
  Memory().imageLast = 0;
  Memory().imageModes[0] = Memory().mode;
  if (!enable) MemoryUpdatePaging(true, false);
  Cpu().moduleSlot = enable ? 2 : 0;
  CpuNotifyModule();
  if (!enable) CpuFlushModuleCache();
}

void MemoryTrimImages() {
  MemoryState& m = Memory();
  if (!m.multiImageMode || m.imageLast < kFirstCachedImage) return;
  PerformPendingUpdate();
  uint32_t t = m.trimCursor;
  if (t != m.imageCurrent && m.imageCurrent != m.imageLast && t < m.imageLast) {
    uint32_t current = m.imageCurrent;
    uint32_t mode = m.mode;
    m.imageModes[t] = m.imageModes[m.imageLast];
    --m.imageLast;
    MakeImageCurrent(t);
    m.mode = m.imageModes[t];
    MemoryUpdatePaging(true, false);
    MakeImageCurrent(current);
    m.mode = mode;
    CpuNotifyModule();
  }
  if (++m.trimCursor >= m.imageLast) m.trimCursor = 0;
}

// ---- Soft switches -----------------------------------------------------------------------

uint8_t MemoryIoSoftSwitch(uint16_t pc, uint16_t address, uint8_t write, uint8_t value) {
  uint8_t n = uint8_t(address);
  uint32_t old = Memory().mode;
  if (n >= 0x80 && n <= 0x8F)
    SwitchLanguageCard(n, write);
  else if (MachineIsApple2e())
    SwitchApple2e(n);

  if (ShouldDefer(pc, n)) {
    Memory().pagingUpdatePending = true;
    return write ? 0 : IoIdleBus();
  }
  if (Memory().mode != old || Memory().pagingUpdatePending) ApplySwitches();
  if (n <= 0x01 || (n >= 0x54 && n <= 0x57)) VideoIoSwitch(pc, address, write, value);
  return SwitchResult(write, n);
}

void MemorySetExpansion(uint32_t held) {
  Memory().mode = (Memory().mode & ~uint32_t(MEMFLAG_EXPANSION | MEMFLAG_INTC8ROM)) | held;
  ApplySwitches();
}

void MemoryShowSlots() {
  if (!Memory().image || Memory().flatMachine) return;
  MemoryUpdatePaging(false, false);
  if (Cpu().moduleSlot == 0) CpuFlushModuleCache();
}

uint8_t MemoryIoReadStatus(uint16_t, uint16_t address, uint8_t, uint8_t) {
  uint8_t n = uint8_t(address);
  uint8_t character = KeyboardGetLastChar();
  for (const StatusBit& status : kStatusBits) {
    if (status.address != n) continue;
    bool set = (Memory().mode & status.flag) != 0;
    return uint8_t((character & 0x7F) | (set != status.whenClear ? 0x80 : 0x00));
  }
  return character;
}

// ---- Start, resets and end ---------------------------------------------------------------

const char* MemoryInitialize() {
  CurrentMachine->type = MachineType;
  CurrentMachine->timing = CpuTiming;
  Memory().flatMachine = false;
  if (!AllocateBlocks()) return FailStart(kNoMemoryText);
  if (!LoadRom()) return FailStart(kNoRomText);
  Memory().replacementCursor = Memory().trimCursor = 0;
  Memory().pagingUpdatePending = false;
  SlotsInstall();
  MemoryReset();
  return nullptr;
}

void MemoryReset() {
  MemorySetMultiImage(false);
  std::memset(Memory().pageSourceTable, 0, sizeof Memory().pageSourceTable);
  std::memset(Memory().pageWriteTable, 0, sizeof Memory().pageWriteTable);
  std::memset(Memory().mainBank, 0, kBankSize);
  std::memset(Memory().auxBank, 0, kBankSize);
  CpuReset();
  SwitchesAtPowerOn();
  MemoryUpdatePaging(true, false);
  SlotsReset(true);
  Cpu().registers.pc = uint16_t(Memory().image[kResetVector] | Memory().image[kResetVector + 1] << 8);
}

void MemoryResetSoftSwitches() {
  MemorySetMultiImage(false);
  SwitchesAtPowerOn();
  MemoryUpdatePaging(false, false);
  SlotsReset(false);
}

void MemoryDestroy() {
  if (Memory().multiImageMode) MemorySetMultiImage(false);
  MemoryState& m = Memory();
  ReleaseBlock(m.auxBankBlock, m.auxBank);
  ReleaseBlock(m.pageFlagsBlock, m.pageFlags);
  ReleaseBlock(m.mainBankBlock, m.mainBank);
  ReleaseBlock(m.romBlock, m.rom);
  ReleaseBlock(m.imageBlock, m.image);
  Memory().imageCurrent = 0;
  Memory().imageLast = 0;
  std::memset(Memory().pageSourceTable, 0, sizeof Memory().pageSourceTable);
  std::memset(Memory().pageWriteTable, 0, sizeof Memory().pageWriteTable);
}

const char* MemoryInitializeFlat() {
  CurrentMachine->type = MachineType;
  CurrentMachine->timing = CpuTiming;
  if (!AllocateBlocks()) return FailStart(kNoMemoryText);
  SlotsEmptyAll();  // no cards: every page is RAM
  Memory().flatMachine = true;
  SwitchesAtPowerOn();
  for (uint32_t p = 0; p < 256; ++p) {
    Memory().pageSourceTable[0][p] = BankPage(Memory().mainBank, p);
    Memory().pageWriteTable[0][p] = BankPage(Memory().image, p);
  }
  return nullptr;
}

// ---- Save states -------------------------------------------------------------------------

void MemoryWriteBackImage() {
  // In multi-image mode the writes reach the banks themselves.
  if (!Memory().multiImageMode && !Memory().flatMachine) WriteBackImage();
}

void MemoryRestore(uint32_t mode, const uint8_t* mainBytes, const uint8_t* auxBytes) {
  MemorySetMultiImage(false);
  std::memcpy(Memory().mainBank, mainBytes, kBankSize);
  if (auxBytes) std::memcpy(Memory().auxBank, auxBytes, kBankSize);
  Memory().mode = mode;
  Memory().pagingUpdatePending = false;
  MemoryUpdatePaging(true, false);
  // Every page is shown anew.
  std::memset(Memory().pageFlags, 0xFF, kPageFlagsSize);
}

// ---- For tests ---------------------------------------------------------------------------

void MemoryResetState() {
  if (!Memory().imageBlock) Memory().multiImageMode = false;  // no images to write back
  MemoryDestroy();
  Memory() = MemoryState{};
}
