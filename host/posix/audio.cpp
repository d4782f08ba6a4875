// The real sound services: the wave devices as streams of one mixer on SDL2 audio, the PC
// speaker on Linux's input device for it, and the PC's I/O ports, which a program cannot reach
// here.
#include "host/audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

// The mixer's device: SDL takes float stereo at this rate and converts it to what the hardware
// plays; a callback asks for a chunk of this many frames at a time, little added latency.
constexpr uint16_t kDeviceChunkFrames = 512;
constexpr uint32_t kMixerChannels = 2;

// When set, the file to which closing a wave device appends the most sound it ever held queued,
// as "most_queued_ms=N later_ms=M" (M: from the first write after the first that found the queue
// empty, past the silence a stream is tried with at its start): the lag that sound builds up.
constexpr const char* kQueueReportVariable = "VINTRA_WAVE_QUEUE_REPORT";

constexpr const char* kPcSpeakerDevice = "/dev/input/by-path/platform-pcspkr-event-spkr";

// An open wave: one stream of the mixer. Its packets wait in order; the mixer takes the front
// one's frames, each held for as long as it lasts at the stream's rate, and marks it done once
// it has taken it whole.
struct Stream {
  HostWave id;
  HostWaveFormat format;
  uint32_t frameBytes;
  std::deque<HostWavePacket*> queue;
  uint32_t offset = 0;  // bytes of the front packet taken
  uint64_t phase = 0;   // the stream's rate times the mixer's frames since its last frame, short of kHostMixerRate
  uint64_t written = 0;
  uint64_t mostQueued = 0;       // bytes, just after a write
  uint64_t mostQueuedLater = 0;  // the same from the first write to an empty queue on
  bool drained = false;          // a write has found the queue empty
};

// The mixer, shared with SDL's audio thread: the streams change under the device's lock. They
// are never destroyed, since a program may end with a device still playing them.
SDL_AudioDeviceID device = 0;
std::vector<std::unique_ptr<Stream>>& streams = *new std::vector<std::unique_ptr<Stream>>;
HostWave lastId = kNoWave;

Stream* FindStream(HostWave wave) {
  for (std::unique_ptr<Stream>& stream : streams)
    if (stream->id == wave) return stream.get();
  return nullptr;
}

bool UsableFormat(const HostWaveFormat& format) {
  bool bits = format.bitsPerSample == 8 || format.bitsPerSample == 16 || format.bitsPerSample == 32;
  return bits && format.channels >= 1 && format.channels <= kMixerChannels && format.samplesPerSecond > 0 &&
         format.samplesPerSecond <= kHostMixerRate * 4;
}

// Channel `channel` of the frame at `bytes`, from -1 to 1.
float SampleAt(const HostWaveFormat& format, const uint8_t* bytes, uint32_t channel) {
  if (format.bitsPerSample == 8) return (float(bytes[channel]) - 128.0f) / 128.0f;
  if (format.bitsPerSample == 16) {
    int16_t value;
    std::memcpy(&value, bytes + 2 * channel, sizeof value);
    return float(value) / 32768.0f;
  }
  float value;
  std::memcpy(&value, bytes + 4 * channel, sizeof value);
  return value;
}

// Bytes written and not yet taken.
uint64_t Queued(const Stream& stream) {
  uint64_t bytes = 0;
  for (const HostWavePacket* packet : stream.queue) bytes += packet->length;
  return bytes - stream.offset;
}

void TakeFront(Stream& stream) {
  HostWavePacket* packet = stream.queue.front();
  packet->flags |= HOST_WAVE_DONE;
  stream.queue.pop_front();
  stream.offset = 0;
}

// Adds the stream's next `frames` frames into `out`; it stops where its packets end.
void MixStream(Stream& stream, float* out, uint32_t frames) {
  const HostWaveFormat& format = stream.format;
  uint32_t frame = 0;
  while (frame < frames && !stream.queue.empty()) {
    const HostWavePacket* packet = stream.queue.front();
    if (stream.offset + stream.frameBytes > packet->length) {
      TakeFront(stream);
      continue;
    }
    const uint8_t* bytes = packet->samples + stream.offset;
    float left = SampleAt(format, bytes, 0);
    out[kMixerChannels * frame] += left;
    out[kMixerChannels * frame + 1] += format.channels == 1 ? left : SampleAt(format, bytes, 1);
    ++frame;
    for (stream.phase += format.samplesPerSecond; stream.phase >= kHostMixerRate; stream.phase -= kHostMixerRate)
      stream.offset += stream.frameBytes;
  }
}

void MixCallback(void*, Uint8* bytes, int length) {
  float* out = reinterpret_cast<float*>(bytes);
  uint32_t frames = uint32_t(length) / (kMixerChannels * sizeof(float));
  std::fill(out, out + kMixerChannels * frames, 0.0f);
  for (std::unique_ptr<Stream>& stream : streams) MixStream(*stream, out, frames);
  for (uint32_t i = 0; i < kMixerChannels * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

bool OpenDevice() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT and SIGTERM must still end the program
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec wanted{};
  wanted.freq = int(kHostMixerRate);
  wanted.format = AUDIO_F32SYS;
  wanted.channels = uint8_t(kMixerChannels);
  wanted.samples = kDeviceChunkFrames;
  wanted.callback = MixCallback;
  device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void CloseDevice() {
  SDL_CloseAudioDevice(device);
  device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

uint32_t BytesPerSecond(const HostWaveFormat& format) {
  return format.samplesPerSecond * format.channels * (format.bitsPerSample / 8);
}

uint32_t ToMs(uint64_t bytes, uint32_t bytesPerSecond) { return uint32_t(bytes * 1000 / bytesPerSecond); }

void ReportMostQueued(const Stream& stream) {
  const char* path = std::getenv(kQueueReportVariable);
  if (!path || !*path) return;
  if (FILE* file = std::fopen(path, "a")) {
    uint32_t rate = BytesPerSecond(stream.format);
    std::fprintf(file, "most_queued_ms=%u later_ms=%u\n", ToMs(stream.mostQueued, rate), ToMs(stream.mostQueuedLater, rate));
    std::fclose(file);
  }
}

// Every packet the stream still holds is done.
void DropQueue(Stream& stream) {
  while (!stream.queue.empty()) TakeFront(stream);
}

constexpr int kSpeakerUnopened = -2;
int speakerFile = kSpeakerUnopened;

// The PC speaker's input device, opened on first use; -1 when it is missing or not writable.
int PcSpeaker() {
  if (speakerFile == kSpeakerUnopened) speakerFile = open(kPcSpeakerDevice, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  return speakerFile;
}

}  // namespace

HostWave PosixWaveOpen(const HostWaveFormat& format) {
  if (!UsableFormat(format)) return kNoWave;
  if (device == 0 && !OpenDevice()) return kNoWave;
  auto stream = std::make_unique<Stream>();
  stream->id = ++lastId;
  stream->format = format;
  stream->frameBytes = format.channels * (format.bitsPerSample / 8);
  SDL_LockAudioDevice(device);
  streams.push_back(std::move(stream));
  SDL_UnlockAudioDevice(device);
  return lastId;
}

void PosixWavePrepare(HostWave, HostWavePacket* packet) {
  packet->flags = (packet->flags | HOST_WAVE_PREPARED) & ~(HOST_WAVE_QUEUED | HOST_WAVE_DONE);
}

void PosixWaveWrite(HostWave wave, HostWavePacket* packet) {
  packet->flags = (packet->flags | HOST_WAVE_QUEUED) & ~HOST_WAVE_DONE;
  Stream* stream = FindStream(wave);
  if (!stream || packet->length < stream->frameBytes) {
    packet->flags |= HOST_WAVE_DONE;
    return;
  }
  SDL_LockAudioDevice(device);
  if (stream->written > 0 && stream->queue.empty()) stream->drained = true;  // not the first
  stream->queue.push_back(packet);
  stream->written += packet->length;
  packet->position = stream->written;
  uint64_t queued = Queued(*stream);
  stream->mostQueued = std::max(stream->mostQueued, queued);
  if (stream->drained) stream->mostQueuedLater = std::max(stream->mostQueuedLater, queued);
  SDL_UnlockAudioDevice(device);
}

bool PosixWaveIsDone(HostWave wave, HostWavePacket* packet) {
  if (!(packet->flags & HOST_WAVE_QUEUED)) return false;
  if (!FindStream(wave)) {
    packet->flags |= HOST_WAVE_DONE;
    return true;
  }
  SDL_LockAudioDevice(device);
  bool done = (packet->flags & HOST_WAVE_DONE) != 0;
  SDL_UnlockAudioDevice(device);
  return done;
}

void PosixWaveUnprepare(HostWave, HostWavePacket* packet) { packet->flags &= ~HOST_WAVE_PREPARED; }

void PosixWaveReset(HostWave wave) {
  Stream* stream = FindStream(wave);
  if (!stream) return;
  SDL_LockAudioDevice(device);
  DropQueue(*stream);
  SDL_UnlockAudioDevice(device);
}

void PosixWaveClose(HostWave wave) {
  Stream* stream = FindStream(wave);
  if (!stream) return;
  ReportMostQueued(*stream);
  SDL_LockAudioDevice(device);
  DropQueue(*stream);
  std::erase_if(streams, [wave](const std::unique_ptr<Stream>& s) { return s->id == wave; });
  SDL_UnlockAudioDevice(device);
  if (streams.empty()) CloseDevice();
}

void PosixBeep(uint32_t frequency) {
  int file = PcSpeaker();
  if (file < 0) return;
  input_event events[2]{};
  events[0].type = EV_SND;
  events[0].code = SND_TONE;
  events[0].value = int(frequency > INT_MAX ? INT_MAX : frequency);
  events[1].type = EV_SYN;
  events[1].code = SYN_REPORT;
  ssize_t n;
  do {
    n = write(file, events, sizeof events);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno != EAGAIN) {  // the device went away: silent from now on
    close(file);
    speakerFile = -1;
  }
}

// Programs here cannot reach the PC's I/O ports: every access is refused, and the speaker falls
// back to the Beep service.
bool HostPortRead(uint16_t, uint8_t*) { return false; }

bool HostPortWrite(uint16_t, uint8_t) { return false; }
