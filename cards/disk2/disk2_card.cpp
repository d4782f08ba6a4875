#include "cards/disk2/disk2_card.h"

#include "disk/disk.h"
#include "machine/machine.h"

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

}  // namespace

// clang-format off
const CardType kDisk2Card = {
    "Disk II",
//   x0   x1   x2   x3   x4   x5   x6   x7   x8   x9   xA   xB   xC   xD   xE   xF
    {DST, DST, DST, DST, DST, DST, DST, DST, DMO, DMO, DSL, DSL, DDA, DLA, DRM, DWM},
    {DST, DST, DST, DST, DST, DST, DST, DST, DMO, DMO, DSL, DSL, DDA, DLA, DRM, DWM},
    Page, nullptr, nullptr, nullptr, nullptr, nullptr, true,
};
// clang-format on
