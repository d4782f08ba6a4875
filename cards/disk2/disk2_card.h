// The Disk II controller (disk/disk.h) as a card: its registers at $C0n0-$C0nF and our boot
// firmware's page at $Cn00 (the ROM file's page of slot 6, or our DISK13.ROM when DiskRomSectors
// says 13). Its state is the machine's one disk state, so one machine has it in one slot at most.
#pragma once

#include "cards/card.h"

extern const CardType kDisk2Card;
