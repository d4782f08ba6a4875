#include "cards/serial/serial_card.h"

#include "devices/serial.h"
#include "machine/machine.h"

namespace {

constexpr uint32_t kPageOffset = 0x200;  // the ROM file's page of slot 2

constexpr IoHandler UNC = IoReadUnclaimed;
constexpr IoHandler SSW = SerialIoSwitches;
constexpr IoHandler SRD = SerialIoReadData;
constexpr IoHandler SWD = SerialIoWriteData;
constexpr IoHandler SST = SerialIoStatus;
constexpr IoHandler SCM = SerialIoCommand;
constexpr IoHandler SCT = SerialIoControl;

const uint8_t* Page(uint32_t) { return Memory().rom + kPageOffset; }

void Update(uint32_t, uint32_t cycles) { SerialUpdate(cycles); }

}  // namespace

// clang-format off
const CardType kSerialCard = {
    "Serial Card",
//   x0   x1   x2   x3   x4   x5   x6   x7   x8   x9   xA   xB   xC   xD   xE   xF
    {UNC, SSW, SSW, UNC, UNC, UNC, UNC, UNC, SRD, SST, SCM, SCT, UNC, UNC, UNC, UNC},
    {UNC, UNC, UNC, UNC, UNC, UNC, UNC, UNC, SWD, SST, SCM, SCT, UNC, UNC, UNC, UNC},
    Page, nullptr, nullptr, Update, nullptr, nullptr, true,
};
// clang-format on
