#include "cards/disk2/disk2_card.h"

#include "disk/boot_rom.h"
#include "disk/disk.h"
#include "machine/machine.h"
#include "machine/setup.h"

namespace {

constexpr uint32_t kPageOffset = 0x600;  // the ROM file's page of slot 6: the boot firmware

constexpr IoHandler DST = DiskIoStepper;
constexpr IoHandler DMO = DiskIoMotor;
constexpr IoHandler DSL = DiskIoSelectDrive;
constexpr IoHandler DDA = DiskIoData;
constexpr IoHandler DLA = DiskIoLatch;
constexpr IoHandler DRM = DiskIoReadMode;
constexpr IoHandler DWM = DiskIoWriteMode;

const uint8_t* Page(uint32_t) { return Memory().rom + kPageOffset; }

// With 13 sectors chosen our page lies over the ROM file's from power-on; the program has told
// the user already when it is missing, and the file's page stays. The new image takes the page
// in again, as its source is the same.
void Reset(uint32_t, bool powerOn) {
  if (powerOn && DiskRomSectors == kDiskRom13 && DiskLoadBootRom13(Memory().rom + kPageOffset))
    MemoryUpdatePaging(true, false);
}

}  // namespace

// clang-format off
const CardType kDisk2Card = {
    "Disk II",
//   x0   x1   x2   x3   x4   x5   x6   x7   x8   x9   xA   xB   xC   xD   xE   xF
    {DST, DST, DST, DST, DST, DST, DST, DST, DMO, DMO, DSL, DSL, DDA, DLA, DRM, DWM},
    {DST, DST, DST, DST, DST, DST, DST, DST, DMO, DMO, DSL, DSL, DDA, DLA, DRM, DWM},
    Page, nullptr, Reset, nullptr, nullptr, nullptr, true,
};
// clang-format on
