// The clock card: the host's local time for the machine's programs, as ProDOS-style clock drivers
// read it. Its page (firmware/clock, our own) identifies it and holds the read routine at $Cn08,
// which takes the time through the card's registers: a write to $C0n0 takes the host's time of
// that moment, and $C0n0-$C0n4 read its month, day of the week (0 Sunday), day, hour and minute.
#pragma once

#include <cstdint>

#include "cards/card.h"

extern const CardType kClockCard;

// ---- For siblings ------------------------------------------------------------------------

// The page, the same in every slot (generated from firmware/clock at build time).
extern const uint8_t kClockFirmware[kCardPageSize];
