// The headless host's sound: the real wave device and PC speaker of host/posix, or a recording
// wave device that tests steer. Tones asked of the PC speaker are recorded either way.
#include "host/audio.h"
#include "host/headless/headless.h"
#include "host/headless/headless_parts.h"

namespace {

constexpr HostWave kRecordingWave = 1;

bool recording = false;
bool failOpen = false;
bool recordingOpen = false;
HostWaveFormat openFormat{};
uint32_t packetTime = 0;    // 0: packets finish only when a test plays them
uint32_t playingUntil = 0;  // host tick at which the last packet written ends, with a packet time

// Grows in step with endTicks and is cleared together with it; a packet's `position` minus 1
// indexes both.
std::vector<HeadlessWavePacket> recordedPackets;
std::vector<uint32_t> endTicks;  // beside recordedPackets

std::vector<uint32_t> beeps;

// True when tick `a` is at or after tick `b` on the wrapping clock.
bool Reached(uint32_t a, uint32_t b) { return int32_t(a - b) >= 0; }

// The recorded packet a written packet stands for, or nullptr.
HeadlessWavePacket* Recorded(const HostWavePacket* packet) {
  // Positions count from 1, so 0 means not recorded. The upper bound rejects a position left from
  // a longer recording that has since been cleared.
  if (!(packet->flags & HOST_WAVE_QUEUED) || packet->position == 0 || packet->position > recordedPackets.size())
    return nullptr;
  return &recordedPackets[size_t(packet->position - 1)];
}

// Marks the records only; a caller's packet gets HOST_WAVE_DONE when HostWaveIsDone next looks at
// it.
void FinishEveryPacket() {
  for (HeadlessWavePacket& packet : recordedPackets) packet.done = true;
}

void Record(HostWavePacket* packet) {
  uint32_t now = HostGetTickCount();
  // Packets queue behind each other. With a packet time of 10, one written at tick 100 ends at 110
  // and one written at 103 ends at 120; after a gap, one written at 150 starts at once and ends at
  // 160.
  uint32_t start = Reached(now, playingUntil) ? now : playingUntil;
  playingUntil = start + packetTime;
  // Copies the samples, so the caller may refill its buffer without changing the record.
  recordedPackets.push_back({std::vector<uint8_t>(packet->samples, packet->samples + packet->length), false});
  endTicks.push_back(playingUntil);
  packet->position = recordedPackets.size();
}

bool RecordedIsDone(HostWavePacket* packet) {
  HeadlessWavePacket* recorded = Recorded(packet);
  if (!recorded) return false;
  size_t index = size_t(packet->position - 1);
  // The clock is read last, and just for an unfinished packet with a packet time, because a read
  // can itself move the virtual clock on. Once set, `done` stays set even if the packet time
  // changes.
  if (!recorded->done && packetTime != 0 && Reached(HostGetTickCount(), endTicks[index])) recorded->done = true;
  return recorded->done;
}

}  // namespace

// Clears the forced open failure and the packet time as well, so set those after this call.
void HeadlessUseRecordingWave(bool enable) {
  recording = enable;
  failOpen = false;
  recordingOpen = false;
  openFormat = {};
  packetTime = 0;
  playingUntil = 0;
  recordedPackets.clear();
  endTicks.clear();
}

void HeadlessFailWaveOpen(bool fail) { failOpen = fail; }

void HeadlessSetWavePacketTime(uint32_t milliseconds) {
  packetTime = milliseconds;
  // The next packet is timed from now; packets already written keep their end ticks.
  playingUntil = HostGetTickCount();
}

void HeadlessPlayWavePackets(size_t count) {
  for (HeadlessWavePacket& packet : recordedPackets) {
    if (count == 0) return;
    // Finished packets don't use up `count`; a count above the number pending finishes them all.
    if (packet.done) continue;
    packet.done = true;
    --count;
  }
}

const std::vector<HeadlessWavePacket>& HeadlessGetWavePackets() { return recordedPackets; }

bool HeadlessIsWaveOpen() { return recordingOpen; }

const HostWaveFormat& HeadlessGetWaveFormat() { return openFormat; }

const std::vector<uint32_t>& HeadlessGetBeeps() { return beeps; }

void HeadlessClearBeeps() { beeps.clear(); }

HostWave HostWaveOpen(const HostWaveFormat& format) {
  if (!recording) return PosixWaveOpen(format);
  // One open at a time: a second fails until HostWaveClose, and openFormat keeps the format of the
  // last successful open.
  if (failOpen || recordingOpen) return kNoWave;
  recordingOpen = true;
  openFormat = format;
  return kRecordingWave;
}

void HostWavePrepare(HostWave wave, HostWavePacket* packet) {
  if (!recording) return PosixWavePrepare(wave, packet);
  // Dropping the queued and done bits makes a used packet ready for another write; its old
  // position is ignored while it isn't queued.
  packet->flags = (packet->flags | HOST_WAVE_PREPARED) & ~(HOST_WAVE_QUEUED | HOST_WAVE_DONE);
}

void HostWaveWrite(HostWave wave, HostWavePacket* packet) {
  if (!recording) return PosixWaveWrite(wave, packet);
  packet->flags = (packet->flags | HOST_WAVE_QUEUED) & ~HOST_WAVE_DONE;
  if (wave != kRecordingWave || !recordingOpen) {
    // A write without an open device counts as finished at once and isn't recorded, so a caller
    // waiting for the packet doesn't hang.
    packet->flags |= HOST_WAVE_DONE;
    return;
  }
  Record(packet);
}

bool HostWaveIsDone(HostWave wave, HostWavePacket* packet) {
  if (!recording) return PosixWaveIsDone(wave, packet);
  if (packet->flags & HOST_WAVE_DONE) return true;
  if (!(packet->flags & HOST_WAVE_QUEUED) || !RecordedIsDone(packet)) return false;
  // Kept in the packet itself, so later calls answer without the record or the clock.
  packet->flags |= HOST_WAVE_DONE;
  return true;
}

void HostWaveUnprepare(HostWave wave, HostWavePacket* packet) {
  if (!recording) return PosixWaveUnprepare(wave, packet);
  packet->flags &= ~HOST_WAVE_PREPARED;
}

// The device stays open and the records stay readable; they are just marked finished.
void HostWaveReset(HostWave wave) {
  if (!recording) return PosixWaveReset(wave);
  FinishEveryPacket();
}

void HostWaveClose(HostWave wave) {
  if (!recording) return PosixWaveClose(wave);
  FinishEveryPacket();
  recordingOpen = false;
}

void HostBeep(uint32_t frequency) {
  beeps.push_back(frequency);
  if (!recording) PosixBeep(frequency);
}

void HeadlessResetAudio() {
  HeadlessUseRecordingWave(false);
  // Needed separately, since HeadlessUseRecordingWave leaves the tones alone.
  beeps.clear();
}
