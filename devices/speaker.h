// The speaker: one bit toggled by every access to $C030-$C03F.
//
// Still minimal: the toggles are accepted and not yet heard.
#pragma once

#include <cstdint>

// $C030-$C03F read or write: toggles the speaker.
uint8_t SpeakerIoToggle(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);
