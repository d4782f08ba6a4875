// The speaker: a single bit that every access to $C030-$C03F toggles, heard in one of four ways.
//
// SoundType chooses how the toggles are heard: not at all, as clicks of the PC speaker driven
// through the host's I/O port, as the steady tone the toggles of a slice measure played on the
// PC speaker, or as a square wave of 8-bit samples streamed to the host's wave device. Toggle
// positions are cycles within the current pass of the pacing loop: Clock().sliceCycles, or in
// "Exact" the access's own cycle. The wave plays a sample per 32 cycles at the machine's clock:
// 30,994 Hz "As specified", 31,890 Hz (1,020,484 / 32) in "Exact", chosen when it opens.
//
// The shell loads SoundType from the settings; the frame window starts the speaker when
// its window is created (ShellStartSpeaker) (which may lower the type, silently) and SpeakerDestroy when it goes;
// the pacing loop calls SpeakerUpdate at the end of every pass and asks SpeakerGetQuietCycles,
// SpeakerIsWaveBusy and SpeakerNeedsExactTiming how finely to step the CPU; the configuration
// dialog changes the type with SpeakerSetType (through the shell, which tells the user why it was
// lowered). Each access notes the host tick of the first one
// since the program last read the notifications, at which the debugger's EXTBENCH run ends.
#pragma once

#include <cstdint>

// The part of the machine that is the speaker (machine/machine.h: Speaker()).
// Positions are Clock().sliceCycles within the current pass; the tone measurement serves the
// PC speaker, the samples the wave device. The wave's packets are counted here as packets of the
// smallest size, whatever size the host's are, so that the pacing's steps while sound is pending
// (SpeakerIsWaveBusy) hang on the machine alone.
struct SpeakerState {
  uint8_t outputLevel = 0x50;  // the wave's level: each toggle turns it into its complement, $AF, and back
  uint32_t fillPosition = 0;   // samples of finished passes in the packet being counted
  uint32_t lastToggle = 0;     // Clock().sliceCycles at the pass's last toggle
  uint32_t toggles = 0;        // in the current pass; with the wave device, in the packet being counted
  uint32_t intervalSum = 0;    // cycles between the pass's toggles
  uint32_t previousInterval = 0;
  uint32_t intervalBefore = 0;
  uint32_t irregularity = 0;  // grows with irregular toggling; above a threshold every toggle clicks
  uint32_t quietCycles = 0;   // of the passes since the last one that toggled
  uint32_t lastEstimate = 0;  // Hz measured in the previous slice; 0: none
  bool steady = false;        // the previous slice's toggles spanned the whole slice
  uint32_t toneToggles = 0;   // toggles since the tone last changed
};

// SoundType: the "Sound Emulation" setting.
enum : uint32_t {
  SOUND_DISABLED = 0,    // "Disabled": toggles are not heard
  SOUND_DIRECT = 1,      // "PC Speaker (direct)": each toggle flips the PC speaker
  SOUND_TRANSLATED = 2,  // "PC Speaker (translated)": a slice's toggles become a steady tone
  SOUND_WAVE = 3,        // "Sound Card": a square wave streamed to the wave device
};
extern uint32_t SoundType;
// The calibration's "Wave Packet Size" (0: none stored), which the program reads before the
// speaker starts and stores back after (ShellStartSpeaker): opening the wave device brings it
// within the sizes the stream can use.
extern uint32_t WavePacketSize;

// Opens what SoundType needs. Without a wave device SOUND_WAVE becomes SOUND_TRANSLATED, and
// SOUND_DIRECT too when the host refuses port access. Shows no message.
void SpeakerInitialize();
// Closes the wave device and frees its buffers, or silences the PC speaker.
void SpeakerDestroy();
// Changes the type (0-3, the configuration dialog's "Sound" list). False when the type had to be
// lowered to SOUND_TRANSLATED; the type then stays there.
bool SpeakerSetType(uint32_t type);
// End of every pass of a time slice, after Clock().totalCycles has advanced, with the pass's cycles:
// streams the pass's samples or turns its toggles into a tone.
void SpeakerUpdate(uint32_t cycles);
// Cycles of the passes since the last one that toggled the speaker; 1,000,000 while a wave
// device is open. The pacing takes more than 50,000 as silence.
uint32_t SpeakerGetQuietCycles();
// True while wave output has samples pending, as the machine counts them: toggle positions must
// then be exact to about a sample, so the CPU runs in short steps.
bool SpeakerIsWaveBusy();
// True when PC speaker output needs the CPU run in fine steps: direct mode, or irregular
// toggling in translated mode.
bool SpeakerNeedsExactTiming();

// ---- I/O handlers ------------------------------------------------------------------------

// $C030-$C03F read or write: toggles the speaker; returns a floating-bus byte with bit 7 set.
uint8_t SpeakerIoToggle(uint16_t pc, uint16_t address, uint8_t write, uint8_t value);

// ---- For tests ---------------------------------------------------------------------------

// Closes the wave device and frees its buffers, silences a tone that plays, and puts SoundType
// (SOUND_WAVE), WavePacketSize, the stream and the tone measurement back as at process start.
void SpeakerResetState();
