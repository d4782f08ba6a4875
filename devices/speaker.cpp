// The speaker: toggles of $C030-$C03F streamed as a square wave to the wave device, or played
// on the PC speaker as clicks or as the tone that each slice's toggles measure.
#include "devices/speaker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/mixer.h"
#include "host/audio.h"
#include "host/host.h"
#include "machine/machine.h"
#include "memory/io.h"

uint32_t SoundType = SOUND_WAVE;
uint32_t WavePacketSize = 0;

namespace {

// ---- The wave stream ----------------------------------------------------------------------

constexpr uint32_t kBufferCount = 8;  // buffer 0 is never queued: it takes the samples nobody hears
constexpr uint32_t kBufferSize = 8192;
constexpr uint32_t kSampleEnd = kBufferSize - 1;  // sample positions clamp here
constexpr uint32_t kCycleShift = 5;  // 32 cycles to a sample
constexpr uint32_t kCycleMask = (1u << kCycleShift) - 1;
// "As specified" keeps its historical rate; "Exact" plays a sample per 32 of the machine's own
// cycles, so that a tone sounds at the pitch the machine gives it.
constexpr uint32_t kSpecifiedSampleRate = 30994;
constexpr uint32_t kExactSampleRate = kExactCyclesPerSecond >> kCycleShift;  // 31,890 Hz
constexpr uint32_t kMinPacketSize = 2048;
constexpr uint8_t kSilence = 0x80;
constexpr uint32_t kCalibrationMs = 250;  // two smallest packets slower than this: use the largest
constexpr uint32_t kQuietWithWave = 1000000;
constexpr HostWaveFormat kSpecifiedWaveFormat = {1, kSpecifiedSampleRate, 8};
constexpr HostWaveFormat kExactWaveFormat = {1, kExactSampleRate, 8};


struct WaveBuffers {
  uint8_t samples[kBufferCount][kBufferSize];
  HostWavePacket packets[kBufferCount];
};

// The host's side, not the machine: the wave device, its buffers and how full the current one is.
HostWave wave = kNoWave;
WaveBuffers* buffers = nullptr;
uint32_t currentBuffer = 0;  // 0: no buffer is free, the samples are dropped
uint32_t packetSize = kMinPacketSize;
uint32_t bufferFill = 0;      // samples of finished passes in the current buffer
bool bufferSounded = false;   // a toggle since the current buffer was started
// "Exact": the cycles of finished passes short of a whole sample, which start the next pass so
// that no pass's remainder is lost; "As specified" drops them (0).
uint32_t carriedCycles = 0;

// ---- The PC speaker -----------------------------------------------------------------------

constexpr uint16_t kSystemControlPort = 0x61;
constexpr uint16_t kTimerChannel2Port = 0x42;
constexpr uint16_t kTimerControlPort = 0x43;
constexpr uint8_t kSpeakerDataBit = 0x02;
constexpr uint8_t kSpeakerToneBits = 0x03;      // timer 2 gate and speaker data: the timer drives it
constexpr uint8_t kTimer2SquareWave = 0xB6;     // channel 2, low byte then high byte, square wave
constexpr uint32_t kTimerClock = 1193180;       // Hz
constexpr uint32_t kClickFrequency = 37;        // Hz, cut off at once

constexpr uint32_t kFastInterval = 250;  // cycles; a toggle sooner than this is irregular
constexpr uint32_t kIntervalJump = 250;  // cycles an interval may differ from the last two
constexpr uint32_t kIrregularityStep = 2;
constexpr uint32_t kIrregularityMax = 35;
constexpr uint32_t kClickAbove = 2;        // irregularity above which every toggle clicks
constexpr uint32_t kSilenceAbove = 4;      // irregularity above which the tone stops
constexpr uint32_t kToneChange = 50;       // Hz an estimate may stray from the playing tone
constexpr uint32_t kToneTogglesAbove = 4;  // toggles a lone slice needs to be heard as a tone

// The host's side, not the machine: whether its port may be driven, and the tone it plays.
bool portAccess = false;
uint32_t playingTone = 0;  // Hz; 0: silent

uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// ---- PC speaker primitives ----------------------------------------------------------------

uint8_t ReadSystemControl() {
  uint8_t value = 0;
  HostPortRead(kSystemControlPort, &value);
  return value;
}

void Click() {
  if (portAccess) {
    HostPortWrite(kSystemControlPort, ReadSystemControl() ^ kSpeakerDataBit);
    return;
  }
  HostBeep(kClickFrequency);
  HostBeep(0);
}

void StartTone(uint32_t frequency) {
  if (!portAccess) {
    HostBeep(frequency);
    return;
  }
  uint32_t divisor = kTimerClock / std::max(frequency, 1u);
  HostPortWrite(kTimerControlPort, kTimer2SquareWave);
  HostPortWrite(kTimerChannel2Port, uint8_t(divisor));
  HostPortWrite(kTimerChannel2Port, uint8_t(divisor >> 8));
  HostPortWrite(kSystemControlPort, ReadSystemControl() | kSpeakerToneBits);
}

void StopTone() {
  if (portAccess)
    HostPortWrite(kSystemControlPort, ReadSystemControl() & uint8_t(~kSpeakerToneBits));
  else
    HostBeep(0);
}

// Flips the speaker bit twice, leaving it as it was; false when the host refuses the port.
bool ProbePort() {
  uint8_t value = 0;
  return HostPortRead(kSystemControlPort, &value) && HostPortWrite(kSystemControlPort, value ^ kSpeakerDataBit) &&
         HostPortWrite(kSystemControlPort, value);
}

// ---- The wave stream ----------------------------------------------------------------------

// Queues the current buffer with `length` samples (none while it is buffer 0), recycles the
// packets the device is done with, and makes the highest-numbered free buffer current.
void SpeakerSubmitPacket(uint32_t length) {
  if (currentBuffer != 0) {
    HostWavePacket& packet = buffers->packets[currentBuffer];
    packet = {};
    packet.samples = buffers->samples[currentBuffer];
    packet.length = length;
    HostWavePrepare(wave, &packet);
    HostWaveWrite(wave, &packet);
  }
  currentBuffer = 0;
  for (uint32_t i = 0; i < kBufferCount; ++i) {
    HostWavePacket& packet = buffers->packets[i];
    if ((packet.flags & HOST_WAVE_PREPARED) && HostWaveIsDone(wave, &packet)) {
      HostWaveUnprepare(wave, &packet);
      packet.flags = 0;
    }
    if (!(packet.flags & HOST_WAVE_PREPARED)) currentBuffer = i;
  }
}

// Writes the output level into the current buffer at positions [from, to).
void WriteLevel(uint32_t from, uint32_t to) {
  if (from < to) std::memset(buffers->samples[currentBuffer] + from, Speaker().outputLevel, to - from);
}

uint32_t UsablePacketSize() {
  WavePacketSize = std::clamp(WavePacketSize, kMinPacketSize, kBufferSize);
  return WavePacketSize;
}

// Queues a smallest packet of silence; returns its buffer.
uint32_t QueueSilence() {
  uint32_t buffer = currentBuffer;
  std::memset(buffers->samples[buffer], kSilence, kMinPacketSize);
  SpeakerSubmitPacket(kMinPacketSize);
  return buffer;
}

// A buffer already recycled was done too.
bool IsFinished(uint32_t buffer) {
  HostWavePacket& packet = buffers->packets[buffer];
  return !(packet.flags & HOST_WAVE_PREPARED) || HostWaveIsDone(wave, &packet);
}

// A device that cannot play two smallest packets in time gets the largest for this run; the
// stored size stays, so the next start measures again.
void CalibratePacketSize() {
  if (packetSize != kMinPacketSize || currentBuffer == 0) return;
  uint32_t first = QueueSilence();
  uint32_t second = QueueSilence();
  uint32_t start = HostGetTickCount();
  while (!(IsFinished(first) && IsFinished(second))) {
    if (HostGetTickCount() - start >= kCalibrationMs) {
      packetSize = kBufferSize;
      return;
    }
    HostSleep(1);
  }
}

// The host's audio library may throw from inside the open; that leaves no device too.
HostWave OpenDevice() {
  try {
    return HostWaveOpen(MachineIsExact() ? kExactWaveFormat : kSpecifiedWaveFormat);
  } catch (...) {
    return kNoWave;
  }
}

void OpenWave() {
  wave = OpenDevice();
  if (wave == kNoWave) return;
  buffers = static_cast<WaveBuffers*>(HostMemoryAllocate(sizeof(WaveBuffers)));
  if (!buffers) {
    HostWaveClose(wave);
    wave = kNoWave;
    return;
  }
  currentBuffer = 0;
  SpeakerSubmitPacket(0);
  packetSize = UsablePacketSize();
  CalibratePacketSize();
  MixerEnable(true);
}

void CloseWave() {
  SpeakerState& s = Speaker();
  MixerEnable(false);
  HostWaveReset(wave);
  for (HostWavePacket& packet : buffers->packets)
    if (packet.flags & HOST_WAVE_PREPARED) HostWaveUnprepare(wave, &packet);
  HostWaveClose(wave);
  HostMemoryFree(buffers);
  buffers = nullptr;
  wave = kNoWave;
  currentBuffer = 0;
  bufferFill = 0;
  bufferSounded = false;
  carriedCycles = 0;
  // The samples not yet queued went with the buffers: played after a change of sound type
  // they would only click.
  s.fillPosition = 0;
  s.toggles = 0;
  s.lastToggle = 0;
}

// The sample of the current packet that a cycle of the pass falls in.
uint32_t SampleAt(uint32_t cycle) { return ((carriedCycles + cycle) >> kCycleShift) + bufferFill; }

void ToggleWave(uint32_t cycle) {
  SpeakerState& s = Speaker();
  uint32_t start = SampleAt(s.lastToggle);
  uint32_t end = SampleAt(cycle);
  ++s.toggles;
  bufferSounded = true;
  if (end <= start) end = start + 1;  // the sample at start still takes the old level
  if (end > kSampleEnd) end = kSampleEnd;
  WriteLevel(start, end);
  s.outputLevel = uint8_t(~s.outputLevel);
  s.lastToggle = cycle;
}

// True when a packet filled to `fill` has no room for two more passes of `samples`.
bool PacketIsDue(uint32_t fill, uint32_t samples, uint32_t size) { return fill + 2 * samples >= size; }

// The machine's count of the packet, which a state saves: the host's packet may be larger.
void CountPacket(uint32_t samples) {
  SpeakerState& s = Speaker();
  if (s.toggles == 0 && s.fillPosition == 0) return;
  if (PacketIsDue(s.fillPosition, samples, kMinPacketSize)) {
    s.toggles = 0;
    s.fillPosition = 0;
  } else {
    s.fillPosition += samples;
  }
}

void StreamPass(uint32_t samples) {
  if (!bufferSounded && bufferFill == 0) {  // silence is not streamed
    currentBuffer = 0;
    SpeakerSubmitPacket(0);
    return;
  }
  uint32_t n = std::min(samples, kSampleEnd - bufferFill);
  WriteLevel(SampleAt(Speaker().lastToggle), bufferFill + n);
  if (PacketIsDue(bufferFill, n, packetSize)) {
    SpeakerSubmitPacket(bufferFill + n);
    bufferSounded = false;
    bufferFill = 0;
  } else {
    bufferFill += n;
  }
}

void UpdateWave(uint32_t cycles) {
  uint32_t samples = (carriedCycles + cycles) >> kCycleShift;
  CountPacket(samples);
  StreamPass(samples);
  carriedCycles = MachineIsExact() ? (carriedCycles + cycles) & kCycleMask : 0;
  Speaker().lastToggle = 0;
}

// ---- The PC speaker -----------------------------------------------------------------------

bool IsIrregular(uint32_t interval) {
  SpeakerState& s = Speaker();
  if (interval < kFastInterval) return true;
  return s.previousInterval != 0 && s.intervalBefore != 0 && Distance(interval, s.previousInterval) > kIntervalJump &&
         Distance(interval, s.intervalBefore) > kIntervalJump;
}

bool ClicksEveryToggle() { return Speaker().irregularity > kClickAbove || SoundType == SOUND_DIRECT; }

void TogglePcSpeaker(uint32_t cycle) {
  SpeakerState& s = Speaker();
  if (ClicksEveryToggle()) Click();
  if (s.lastToggle != 0) {
    ++s.toggles;
    uint32_t interval = cycle - s.lastToggle;
    if (portAccess && IsIrregular(interval))
      s.irregularity = std::min(s.irregularity + kIrregularityStep, kIrregularityMax);
    s.intervalBefore = s.previousInterval;
    s.previousInterval = interval;
    s.intervalSum += interval;
  }
  s.lastToggle = cycle;
}

// Measures the slice's tone and follows it once two slices agree that it is steady.
void FollowTone(uint32_t cycles) {
  SpeakerState& s = Speaker();
  uint64_t measured = uint64_t(s.toggles) * MachineCyclesPerSecond() / s.intervalSum;
  uint32_t frequency = uint32_t(std::min<uint64_t>(measured, UINT32_MAX));
  if (s.lastEstimate != 0 && s.steady && Distance(frequency, playingTone) > kToneChange) {
    StartTone(frequency);
    playingTone = frequency;
    s.toneToggles = 0;
  }
  s.lastEstimate = frequency;
  s.steady = s.intervalSum + 2 * (s.intervalSum / s.toggles) >= cycles;
  s.toneToggles += s.toggles;
}

// A slice without measurable toggles: the tone ends, or a lone measured slice is heard once.
void EndTone() {
  SpeakerState& s = Speaker();
  if (playingTone != 0) {
    StopTone();
    playingTone = 0;
    s.steady = false;
    s.toneToggles = 0;
    s.lastEstimate = 0;
    return;
  }
  if (s.lastEstimate == 0) return;
  if (s.toneToggles > kToneTogglesAbove) {
    StartTone(s.lastEstimate);
    playingTone = s.lastEstimate;  // the next silent slice stops it
  } else {
    Click();
  }
  s.steady = false;
  s.toneToggles = 0;
  s.lastEstimate = 0;
}

void UpdatePcSpeaker(uint32_t cycles) {
  SpeakerState& s = Speaker();
  if (ClicksEveryToggle()) {
    s.lastEstimate = 0;
    if (playingTone != 0 && s.irregularity > kSilenceAbove) {
      StopTone();
      playingTone = 0;
    }
  } else if (s.toggles != 0 && s.intervalSum != 0) {
    FollowTone(cycles);
  } else {
    EndTone();
  }
  s.lastToggle = 0;
  s.previousInterval = 0;
  s.intervalBefore = 0;
  s.quietCycles = s.toggles != 0 ? 0 : s.quietCycles + cycles;
  s.toggles = 0;
  s.intervalSum = 0;
  if (s.irregularity > 0) --s.irregularity;
}

// Where in the pass a toggle falls: "Exact" knows the access's own cycle, "As specified" only
// the start of the pacing's step.
uint32_t PassCycle() {
  if (!MachineIsExact() || !Clock().inPass) return Clock().sliceCycles;
  return uint32_t(CpuAccessCycle() - Clock().totalCycles);
}

}  // namespace

void SpeakerInitialize() {
  if (SoundType == SOUND_WAVE && wave == kNoWave) OpenWave();
  if (wave != kNoWave) return;
  if (SoundType == SOUND_WAVE) SoundType = SOUND_TRANSLATED;
  portAccess = ProbePort();
  if (!portAccess && SoundType == SOUND_DIRECT) SoundType = SOUND_TRANSLATED;
}

void SpeakerDestroy() {
  if (wave != kNoWave)
    CloseWave();
  else
    StopTone();
}

bool SpeakerSetType(uint32_t type) {
  if (SoundType != SOUND_DISABLED) SpeakerDestroy();
  SoundType = type;
  if (type == SOUND_DISABLED) return true;
  SpeakerInitialize();
  return SoundType == type;
}

void SpeakerUpdate(uint32_t cycles) {
  if (wave != kNoWave)
    UpdateWave(cycles);
  else
    UpdatePcSpeaker(cycles);
}

uint32_t SpeakerGetQuietCycles() { return wave != kNoWave ? kQuietWithWave : Speaker().quietCycles; }

bool SpeakerIsWaveBusy() {
  const SpeakerState& s = Speaker();
  return SoundType == SOUND_WAVE && (s.toggles != 0 || s.fillPosition != 0);
}

bool SpeakerNeedsExactTiming() {
  return SoundType == SOUND_DIRECT || (SoundType == SOUND_TRANSLATED && Speaker().irregularity != 0);
}

uint8_t SpeakerIoToggle(uint16_t, uint16_t, uint8_t, uint8_t) {
  Clock().lastTimedAccessCycles = Clock().totalCycles;
  MachineNotifications& n = Notifications();
  if (!n.speakerToggled) {
    n.speakerToggled = true;
    n.speakerToggleTick = HostGetTickCount();
  }
  uint32_t cycle = PassCycle();
  if (wave != kNoWave)
    ToggleWave(cycle);
  else if (SoundType != SOUND_DISABLED)
    TogglePcSpeaker(cycle);
  return IoIdleBus();
}

// ---- For tests ---------------------------------------------------------------------------

void SpeakerResetState() {
  if (wave != kNoWave) CloseWave();
  if (playingTone != 0) StopTone();
  SoundType = SOUND_WAVE;
  WavePacketSize = 0;
  currentBuffer = 0;
  packetSize = kMinPacketSize;
  bufferFill = 0;
  bufferSounded = false;
  carriedCycles = 0;
  portAccess = false;
  playingTone = 0;
  Speaker() = SpeakerState{};
}
