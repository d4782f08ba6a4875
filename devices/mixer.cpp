#include "devices/mixer.h"

#include <cmath>
#include <cstring>

#include "host/audio.h"

namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kPacketFrames = 1024;  // 21 ms
constexpr uint32_t kPackets = 8;  // 170 ms: the most the sound lags behind the machine after a late host
constexpr uint32_t kCushionPackets = 2;
constexpr float kGain = 0.5f;
// The high-pass: y = x - previous x + kPole × previous y, a cutoff of about 4 Hz.
constexpr float kPole = 0.9995f;
constexpr float kAudible = 1.0f / 32768;  // a packet whose samples all stay below this is silence
constexpr HostWaveFormat kFormat = {kChannels, kHostMixerRate, 32};

struct HighPass {
  float input = 0;
  float output = 0;
  float Step(float x) {
    output = x - input + kPole * output;
    input = x;
    return output;
  }
};

// The host's side, not the machine.
bool enabled = false;
HostWave wave = kNoWave;
float packets[kPackets][kPacketFrames * kChannels];
HostWavePacket headers[kPackets];
float filling[kPacketFrames * kChannels];
uint32_t filled = 0;    // frames in `filling`
bool sounded = false;   // some sample of `filling` is audible
bool behind = false;    // the host had no packet free at the last write, and has none yet
HighPass highPass[kChannels];
std::vector<float>* recordLeft = nullptr;
std::vector<float>* recordRight = nullptr;

void Close() {
  if (wave == kNoWave) return;
  HostWaveReset(wave);
  for (HostWavePacket& header : headers)
    if (header.flags & HOST_WAVE_PREPARED) HostWaveUnprepare(wave, &header);
  HostWaveClose(wave);
  wave = kNoWave;
}

// A packet the host is done with, or null.
HostWavePacket* FreePacket() {
  for (uint32_t n = 0; n < kPackets; ++n) {
    HostWavePacket& header = headers[n];
    if ((header.flags & HOST_WAVE_PREPARED) && HostWaveIsDone(wave, &header)) HostWaveUnprepare(wave, &header);
    if (!(header.flags & HOST_WAVE_PREPARED)) {
      header = {};
      header.samples = reinterpret_cast<const uint8_t*>(packets[n]);
      return &header;
    }
  }
  return nullptr;
}

// True when the host has played every packet written.
bool Drained() {
  for (HostWavePacket& header : headers)
    if ((header.flags & HOST_WAVE_PREPARED) && !HostWaveIsDone(wave, &header)) return false;
  return true;
}

bool Write(const float* samples) {
  HostWavePacket* header = FreePacket();
  if (!header) return false;
  std::memcpy(const_cast<uint8_t*>(header->samples), samples, sizeof filling);
  header->length = sizeof filling;
  HostWavePrepare(wave, header);
  HostWaveWrite(wave, header);
  return true;
}

void Submit() {
  bool sound = sounded;
  filled = 0;
  sounded = false;
  if (!sound || !enabled) return;
  if (wave == kNoWave) wave = HostWaveOpen(kFormat);
  if (wave == kNoWave) return;
  // Sound after the host ran dry starts behind a little silence, which the slices' unevenness
  // then eats into instead of the sound.
  static const float kSilence[kPacketFrames * kChannels] = {};
  if (Drained())
    for (uint32_t n = 0; n < kCushionPackets; ++n) Write(kSilence);
  behind = !Write(filling);
}

}  // namespace

void MixerEnable(bool on) {
  enabled = on;
  behind = false;
  if (!on) Close();
}

void MixerPlay(const std::vector<float>& left, const std::vector<float>& right) {
  if (recordLeft) recordLeft->insert(recordLeft->end(), left.begin(), left.end());
  if (recordRight) recordRight->insert(recordRight->end(), right.begin(), right.end());
  for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
    float l = kGain * highPass[0].Step(left[i]);
    float r = kGain * highPass[1].Step(right[i]);
    filling[kChannels * filled] = l;
    filling[kChannels * filled + 1] = r;
    sounded = sounded || std::fabs(l) >= kAudible || std::fabs(r) >= kAudible;
    if (++filled == kPacketFrames) Submit();
  }
}

bool MixerIsListening() {
  if (recordLeft) return true;
  // Merely behind: the sound goes on as soon as a packet is free, so that only what found no
  // room is lost, never the sound of the time the host takes to play what it holds.
  if (behind && wave != kNoWave && FreePacket()) behind = false;
  return enabled && !behind;
}

void MixerRecord(std::vector<float>* left, std::vector<float>* right) {
  recordLeft = left;
  recordRight = right;
}

void MixerResetState() {
  Close();
  enabled = false;
  filled = 0;
  sounded = false;
  behind = false;
  for (HighPass& filter : highPass) filter = {};
  for (HostWavePacket& header : headers) header = {};
  recordLeft = recordRight = nullptr;
}
