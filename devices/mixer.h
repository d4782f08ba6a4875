// The machine's side of the host's mixer (host/audio.h): the sound card's float stereo samples
// at kHostMixerRate, streamed as a wave device of their own, which the host plays mixed with the
// speaker's stream. The samples' constant part (the chips' output is 0 to 1) is taken out by a
// high-pass far below hearing, and they are scaled to leave the speaker room.
//
// The stream plays while the speaker's wave output is open (the speaker calls MixerEnable) and
// sends only packets that sound: a silent card opens nothing, and a machine without the card's
// sound plays the speaker's stream alone, as before. Packets the host has not played yet when
// all are queued are dropped; the samples go on from the moment a packet is free again. What the mixer keeps is the host's, outside the machine.
#pragma once

#include <vector>

// The speaker's wave output opened (true) or closed: the stream may open, or closes.
void MixerEnable(bool enabled);
// Plays the samples, the same count on each side.
void MixerPlay(const std::vector<float>& left, const std::vector<float>& right);
// False while nothing would be heard of the samples (the stream is not enabled, or the host has
// no packet free since one was dropped, as at full speed): a source may then skip making them.
bool MixerIsListening();

// ---- For tests ---------------------------------------------------------------------------

// Appends what MixerPlay is handed, as it is, to `left` and `right` (null: no longer).
void MixerRecord(std::vector<float>* left, std::vector<float>* right);
// Closes the stream and forgets its samples, as at process start.
void MixerResetState();
