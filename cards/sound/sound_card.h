// The sound card: two 6522s (devices/via6522.h) in the card's $Cn page, each driving a sound chip
// (devices/psg.h) through its ports, the first chip heard on the left, the second on the right.
//
// The card decodes address bit 7 to choose the 6522 ($Cn00-$Cn7F the first, $Cn80-$CnFF the
// second) and the low four bits for its register; bits 4-6 are not decoded, so each register
// shows eight times. Port A is the chip's data bus, port B's bits 0-2 its BC1, BDIR and reset
// (low: held in reset); a pin the 6522 does not drive reads low at the chip. Either 6522's IRQ
// pulls the processor's (the slot's source bit). The timers wake the card through the machine's
// scheduler at their next interrupt, and the chips run on the machine's clock, rendered at the
// host mixer's rate up to each access that changes their bus and at the end of each time slice,
// when the slice's samples go to the mixer (devices/mixer.h). While the mixer does not listen
// the chips skip their time instead, to the same state, and only when their bus changes.
#pragma once

#include "cards/card.h"

extern const CardType kSoundCard;
