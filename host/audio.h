// The host's sound: the wave output device, and the PC speaker.
//
// The wave device plays packets of PCM samples in the order they are written. It has no
// callback: the caller prepares a packet, writes it, and then asks now and then whether the
// device is done with it; once done (or after a reset) the packet may be unprepared and its
// samples reused. A packet's samples stay the caller's and must stay unchanged until it is done.
// Several devices may be open at once, each a stream of one mixer: the host plays their sum as
// float stereo at kHostMixerRate, a one-channel stream on both sides, each stream's samples held
// for as long as they last at its own rate.
//
// The PC speaker is reached in one of two ways: through its I/O ports (the system control port
// and the interval timer), which a host may refuse, or through the Beep service, a steady tone
// of a given frequency that plays until the next call.
#pragma once

#include <cstdint>

// ---- The wave output device ----------------------------------------------------------------

struct HostWaveFormat {
  uint32_t channels;  // 1 or 2 (left, right)
  uint32_t samplesPerSecond;
  uint32_t bitsPerSample;  // 8: unsigned samples, silence at $80; 16: signed little-endian; 32: float, -1 to 1
};

// The rate the host's mixer plays at, frames a second.
constexpr uint32_t kHostMixerRate = 48000;

// An open wave device; kNoWave is none.
using HostWave = uint32_t;
constexpr HostWave kNoWave = 0;

// A packet's flags, kept by the host.
enum : uint32_t {
  HOST_WAVE_PREPARED = 0x01,  // prepared and not yet unprepared
  HOST_WAVE_QUEUED = 0x02,    // written to the device
  HOST_WAVE_DONE = 0x04,      // the device has finished with it (played, or returned by a reset)
};

// A packet of samples: the caller fills in samples and length and clears the rest.
struct HostWavePacket {
  const uint8_t* samples;
  uint32_t length;  // in bytes
  uint32_t flags;
  uint64_t position;  // the host's: where in the device's stream the packet ends
};

// Opens the default wave output device at `format`; kNoWave when the host has none or it
// refuses the format.
HostWave HostWaveOpen(const HostWaveFormat& format);
// Readies a packet for writing.
void HostWavePrepare(HostWave wave, HostWavePacket* packet);
// Queues a prepared packet behind those already written. A packet the device cannot take is
// done at once.
void HostWaveWrite(HostWave wave, HostWavePacket* packet);
// True (and HOST_WAVE_DONE set) once the device is done with a written packet.
bool HostWaveIsDone(HostWave wave, HostWavePacket* packet);
// Clears HOST_WAVE_PREPARED; only for a packet that is done or was never written.
void HostWaveUnprepare(HostWave wave, HostWavePacket* packet);
// Stops playing and drops everything queued: every written packet is done.
void HostWaveReset(HostWave wave);
// Closes the device; what is still queued is dropped.
void HostWaveClose(HostWave wave);

// ---- The PC speaker -------------------------------------------------------------------------

// Reads or writes one of the PC's I/O ports; false when the host refuses the access.
bool HostPortRead(uint16_t port, uint8_t* value);
bool HostPortWrite(uint16_t port, uint8_t value);
// Plays a steady tone of `frequency` Hz on the PC speaker until the next call; 0 is silence.
void HostBeep(uint32_t frequency);

// ---- Within the host layer ---------------------------------------------------------------

// The real wave device (SDL2 audio) and the real PC speaker (Linux's input device for it),
// which the hosts' Host forms above reach when nothing else stands in for them.
HostWave PosixWaveOpen(const HostWaveFormat& format);
void PosixWavePrepare(HostWave wave, HostWavePacket* packet);
void PosixWaveWrite(HostWave wave, HostWavePacket* packet);
bool PosixWaveIsDone(HostWave wave, HostWavePacket* packet);
void PosixWaveUnprepare(HostWave wave, HostWavePacket* packet);
void PosixWaveReset(HostWave wave);
void PosixWaveClose(HostWave wave);
void PosixBeep(uint32_t frequency);
