// The serial card (devices/serial.h) as a card: its registers at $C0n8-$C0nB, the switches at
// $C0n1-$C0n2, the ROM file's page of slot 2 at $Cn00. Its state is the machine's one serial
// state, so one machine has it in one slot at most.
#pragma once

#include "cards/card.h"

extern const CardType kSerialCard;
