// The memory map: main and auxiliary RAM, the firmware ROM, and the flat 64 KB Memory().image the
// CPU reads directly.
//
// Reads never ask which bank an address lies in: Memory().image always shows what the CPU would
// see. Writes look up the page's target in Memory().pageWriteTable. A soft switch that changes the map
// copies the affected 256-byte pages between the image and the banks. With a paging CPU module
// loaded, a cache of up to 16 prebuilt images (one per memory mode) replaces the copying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// ---- Shared state ------------------------------------------------------------------------

constexpr int kMemoryImageCount = 16;
constexpr uint32_t kMemoryRomSize = 20480;  // the ROM file's layout, read from offset 0


// Memory().mode: the soft-switch state.
enum : uint32_t {
  MEMFLAG_80STORE = 0x001,    // PAGE2 picks main or aux RAM for the text page (and hi-res page 1 with HIRES)
  MEMFLAG_ALTZP = 0x002,      // $0000-$01FF and the language card from aux RAM
  MEMFLAG_RAMRD = 0x004,      // $0200-$BFFF read from aux RAM
  MEMFLAG_RAMWRT = 0x008,     // $0200-$BFFF written to aux RAM
  MEMFLAG_LCBANK2 = 0x010,    // language card $D000 bank 2 (bank 1 when clear)
  MEMFLAG_LCREAD = 0x020,     // language-card RAM read at $D000-$FFFF (ROM when clear)
  MEMFLAG_HIRES = 0x040,      // HIRES switch on
  MEMFLAG_PAGE2 = 0x080,      // PAGE2 switch on
  MEMFLAG_SLOTC3ROM = 0x100,  // slot 3's ROM at $C300 (with SLOTCXROM)
  MEMFLAG_SLOTCXROM = 0x200,  // peripheral ROM at $C100-$C7FF (internal ROM when clear)
  MEMFLAG_LCWRITE = 0x400,    // language-card RAM can be written
  // $C800-$CFFF, held by the slot bus (cards/slots.h) until $CFFF: the //e's internal ROM after
  // an access to its $C3 page, else the expansion ROM of the card in slot MEMFLAG_EXPANSION
  // (shifted down; 0: none, which shows the internal ROM's bytes).
  MEMFLAG_INTC8ROM = 0x800,
  MEMFLAG_EXPANSION = 0x7000,
};
constexpr uint32_t kMemoryExpansionShift = 12;
constexpr uint32_t kMemoryModePowerOn = MEMFLAG_LCWRITE | MEMFLAG_SLOTCXROM | MEMFLAG_LCBANK2;

// Frees a block that the memory took from the host's allocator.
struct MemoryBlockFree {
  void operator()(uint8_t* block) const;
};
using MemoryBlock = std::unique_ptr<uint8_t[], MemoryBlockFree>;

// The memory's part of the machine (machine/machine.h: Memory()). The plain pointers are what
// the CPU and the external CPU modules read; they point into the blocks this machine owns.
struct MemoryState {
  uint8_t* image = nullptr;  // the current image: 64 KB as the CPU sees them
  // One byte per CPU page: every CPU write sets it to $FF. Bit 0: the image page is newer than
  // its source bank (owned here); bit 1: changed since the last screen refresh (owned by video).
  uint8_t* pageFlags = nullptr;
  // Per image and page: the bank page the image shows, and where a CPU write goes (null: the
  // write is dropped, or handed to the I/O page for page $C0).
  uint8_t* pageSourceTable[kMemoryImageCount][256] = {};
  uint8_t* pageWriteTable[kMemoryImageCount][256] = {};
  uint32_t imageCurrent = 0;       // index of the current image
  uint32_t imageLast = 0;          // highest image index in use
  uint32_t pagingSwitchCount = 0;  // paging updates since the pacing last cleared it
  uint32_t mode = kMemoryModePowerOn;  // the soft switches: MEMFLAG_*
  uint8_t* mainBank = nullptr;  // 64 KB; language-card bank 1 lives at $C000-$CFFF
  uint8_t* auxBank = nullptr;
  uint8_t* rom = nullptr;  // kMemoryRomSize bytes in the ROM file's layout
  bool multiImageMode = false;
  bool flatMachine = false;  // 64 KB of flat RAM for CPU test programs: no banks to switch
  uint32_t imageModes[kMemoryImageCount] = {};  // the mode each cached image was built for
  bool pagingUpdatePending = false;  // a switch whose map update waits for the store after it
  // "Exact": the last access of $C080-$C08F was a read of an odd address, so another such read
  // enables writing the language card.
  bool cardWriteArmed = false;
  uint32_t replacementCursor = 0;    // the cached image a new mode replaces once all are in use
  uint32_t trimCursor = 0;           // the cached image MemoryTrimImages looks at next

  // The blocks behind the pointers above.
  MemoryBlock imageBlock;  // kMemoryImageCount images of 64 KB
  MemoryBlock pageFlagsBlock;
  MemoryBlock mainBankBlock;
  MemoryBlock auxBankBlock;
  MemoryBlock romBlock;
};

// ---- Operations --------------------------------------------------------------------------

// Allocates the banks, loads the ROM file for MachineType and performs the power-on reset, and
// returns nullptr. When memory cannot be had or the ROM file cannot be opened, it leaves nothing
// allocated and returns the message that tells the user why; the program shows it and ends.
const char* MemoryInitialize();
// Leaves multi-image mode and releases every block.
void MemoryDestroy();
// Power-on reset: RAM cleared, switches at their power-on state, the CPU reset.
void MemoryReset();
// Warm reset: the switches at their power-on state; RAM and CPU registers kept.
void MemoryResetSoftSwitches();
// Rebuilds the current image's tables for Memory().mode and moves the pages whose source changed.
void MemoryUpdatePaging(bool newImage, bool tablesOnly);
// The image cache: make an image for Memory().mode current; enter or leave multi-image mode;
// drop one image that is not in use.
void MemorySelectImage();
void MemorySetMultiImage(bool enable);
void MemoryTrimImages();
// A pointer to the live byte of main or auxiliary RAM at `address`.
uint8_t* MemoryGetMainPointer(uint16_t address);
uint8_t* MemoryGetAuxPointer(uint16_t address);

// I/O handlers: the memory soft switches ($C000-$C00B writes, $C054-$C057, $C080-$C08F) and
// the status reads ($C011-$C018, $C01C-$C01D). The language card's reading and bank follow
// every access; its writing one access to an odd address "As specified", and in "Exact" two
// successive reads of odd addresses (a write clears the first), any even address ending it.
uint8_t MemoryIoSoftSwitch(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
uint8_t MemoryIoReadStatus(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);

// ---- For sibling modules and tests -------------------------------------------------------

// The slot bus: which ROM holds $C800-$CFFF (MEMFLAG_INTC8ROM and MEMFLAG_EXPANSION), applied to
// the map as a soft switch is.
void MemorySetExpansion(uint32_t held);
// After a card went into a slot or left it: its page shown (single-image mode).
void MemoryShowSlots();

// Sets up a machine of 64 KB flat RAM for CPU test programs: every page reads and writes the
// image, and only data reads of $C000-$C0FF reach the I/O page. Released by MemoryDestroy.
// Returns nullptr, or as MemoryInitialize the message of a failed allocation.
const char* MemoryInitializeFlat();

// Save states: the banks brought up to date with what the CPU wrote into the current image, so
// that they hold the whole memory; the machine runs on unchanged.
void MemoryWriteBackImage();
// Loading a state: the banks' bytes (main, and aux on the //e) and the soft switches replaced,
// single-image mode, and the tables and the image rebuilt from them.
void MemoryRestore(uint32_t mode, const uint8_t* mainBytes, const uint8_t* auxBytes);
// The size of each bank, as saved.
inline constexpr size_t kMemoryBankSize = 65536;

// ---- For tests ---------------------------------------------------------------------------

// Releases every block and puts the switches, the image cache and the counters back as at
// process start; safe when the memory was never started.
void MemoryResetState();
