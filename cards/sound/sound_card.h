// The sound card: two 6522s (devices/via6522.h) in the card's $Cn page, each driving a sound chip
// (devices/psg.h) through its ports, the first chip heard on the left, the second on the right.
//
// The card decodes address bit 7 to choose the 6522 ($Cn00-$Cn7F the first, $Cn80-$CnFF the
// second) and the low four bits for its register; bits 4-6 are not decoded, so each register
// shows eight times. Port A is the chip's data bus, port B's bits 0-2 its BC1, BDIR and reset
// (low: held in reset); a pin the 6522 does not drive reads low at the chip. Either 6522's IRQ
// pulls the processor's (the slot's source bit). The timers wake the card through the machine's
// scheduler at their next interrupt, and the chips run on the machine's clock, rendered up to
// each access that changes their bus and at the end of each time slice into the card's output
// (SoundCardTakeSamples), which the audio mixer plays.
#pragma once

#include <cstdint>
#include <vector>

#include "cards/card.h"

extern const CardType kSoundCard;

// The samples the card's chips rendered since the last call, the left chip's and the right
// chip's, as many of each, appended to `left` and `right`.
void SoundCardTakeSamples(std::vector<float>& left, std::vector<float>& right);
// The rate the card's chips render at (the mixer's).
constexpr uint32_t kSoundCardSampleRate = 48000;
